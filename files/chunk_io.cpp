#include "files/chunk_io.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <vector>

#include "raster/codepage.h"
#include "raster/memory.h"

namespace kp {

const char kSavingTitle[] = "%s保存中 (%s)";
const char kLoadingTitle[] = "%sロード中 (%s)";
const char kSavingDetail[] = "%sを保存しています...";
const char kLoadingDetail[] = "%sをロードしています...";
const char kWordImage[] = "画像";
const char kWordThumbnail[] = "サムネイル";
const char kWordLayer[] = "レイヤ";
const char kWordMask[] = "マスク";
const char kWordEventData[] = "イベントデータ";
const char kWordEvent[] = "イベント";
const char kPartSaveFailed[] = "%s (\"%s\") の保存に失敗しました! (err=%d)";
const char kPartLoadFailed[] = "%sの読み込みに失敗しました! (err=%d)";
const char kLoadErrorsFound[] = "読み込み中にエラーが検出されました! (err=%d)";
const char kEventSectionDropped[] =
    "イベントデータ部の読み込みに失敗しました!\rイベントは破棄されました。";
const char kUnknownChunks[] = "%d個の未知のデータブロックを無視しました!  (id = %s)";
const char kBadEventPacket[] = "イベントパケットが不正です!";
const char kEndMarkerStays[] = "Alert: failed to remove EventFin!";
const char kCannotAppendEvents[] =
    "イベント追記モードに移行できませんでした!\r以降のイベントは記録されません...";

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
  if (bytes.size() > 65534) bytes.resize(65534);
  bytes.push_back('\0');
  nameLength = static_cast<uint16_t>(bytes.size());
  bytes.resize((bytes.size() + 3) & ~size_t{3}, '\0');
  return bytes;
}

bool FileExists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

bool WriteAlignZeros(TStream& stream, uint32_t& zeros) {
  const int64_t position = stream.Position();
  zeros = position < 0 ? 0 : static_cast<uint32_t>((4 - (position & 3)) & 3);
  return position >= 0 && stream.WriteZeros(zeros);
}

void CutBack(TStream& stream, int64_t position) {
  if (position < 0) return;
  stream.SetPosition(position);
  stream.SetSize(position);
}

std::string FormatText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text;
  if (n > 0) {
    std::vector<char> buffer(static_cast<size_t>(n) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    text.assign(buffer.data(), static_cast<size_t>(n));
  }
  va_end(args);
  return text;
}

std::string FileNameOf(std::string_view path) {
  const size_t slash = path.find_last_of('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace kp
