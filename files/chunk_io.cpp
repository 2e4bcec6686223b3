/*
 * Helpers for the framing of chunked files: they check magics and sizes, convert names between
 * UTF-8 and their stored form, and pad or cut a stream. ReadChunkString and ChunkNameArea are the
 * two directions of the same name area. Nothing is kept between calls; the stream's position is
 * the only state that moves.
 */
#include "files/chunk_io.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <vector>

#include "raster/codepage.h"
#include "raster/memory.h"

namespace kp {

uint8_t CheckChunkMagic(const uint8_t magic[4], const char* expected) {
  return std::memcmp(magic, expected, 4) == 0 ? frOk : frWrongMagic;
}

uint8_t CheckChunkHeader(const uint8_t* head, const char* magic, uint32_t size) {
  if (CheckChunkMagic(head, magic) != frOk) return frWrongMagic;
  return HeadU32(head + 4) == size ? frOk : frWrongSize;
}

uint8_t ReadChunkString(TStream& stream, uint32_t length, std::string& text) {
  text.clear();
  if (length == 0) return frOk;
  // The claimed length is checked against the stream before anything is
  // allocated for it.
  if (stream.Remaining() < int64_t{length}) return frShortRead;
  GuardedPtr<char> area = GuardedAllocArray<char>(length);
  if (!area) return frOutOfMemory;
  if (!stream.ReadExact(area.get(), length)) return frShortRead;
  text = CodePageToUtf8(FieldBytes(area.get(), length));
  return frOk;
}

std::string ChunkNameArea(std::string_view utf8, uint16_t& nameLength) {
  std::string bytes = Utf8ToCodePage(utf8);
  // A zero inside the name would end it early when read back.
  if (const size_t zero = bytes.find('\0'); zero != std::string::npos) bytes.resize(zero);
  // With the zero added below, the longest name is 65535 bytes, the most nameLength can hold.
  if (bytes.size() > 65534) bytes.resize(65534);
  bytes.push_back('\0');
  nameLength = static_cast<uint16_t>(bytes.size());
  // The padding is not part of nameLength: a name of 5 bytes gives nameLength 6 and an area of 8
  // bytes.
  bytes.resize((bytes.size() + 3) & ~size_t{3}, '\0');
  return bytes;
}

bool FileExists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

bool WriteAlignZeros(TStream& stream, uint32_t& zeros) {
  const int64_t position = stream.Position();
  // At position 10 this gives 2 zeros, at 8 none: the outer mask turns a full 4 into 0.
  zeros = position < 0 ? 0 : static_cast<uint32_t>((4 - (position & 3)) & 3);
  return position >= 0 && stream.WriteZeros(zeros);
}

void CutBack(TStream& stream, int64_t position) {
  if (position < 0) return;
  stream.SetPosition(position);
  stream.SetSize(position);
}

std::string FileNameOf(std::string_view path) {
  const size_t slash = path.find_last_of('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace kp
