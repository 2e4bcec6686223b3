#include "raster/codepage.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "raster/language.h"

namespace kp {

namespace {

const char* IconvName(int codePage) {
  switch (codePage) {
    case 932: return "CP932";
    case 936: return "CP936";
    case 949: return "CP949";
    case 950: return "CP950";
    case 874: return "CP874";
    case 1250: return "CP1250";
    case 1251: return "CP1251";
    case 1252: return "CP1252";
    case 1253: return "CP1253";
    case 1254: return "CP1254";
    case 1255: return "CP1255";
    case 1256: return "CP1256";
    case 1257: return "CP1257";
    case 1258: return "CP1258";
    default: return nullptr;
  }
}

// Length of the UTF-8 sequence that starts with byte b (1 for a stray byte,
// so that the caller always moves on).
size_t Utf8SequenceLength(unsigned char b) {
  if (b < 0xC0) return 1;
  if (b < 0xE0) return 2;
  if (b < 0xF0) return 3;
  if (b < 0xF8) return 4;
  return 1;
}

// Runs iconv over the whole input. On an invalid or unmappable sequence it
// writes "?" and skips `skip(pos)` bytes of input.
template <typename Skip>
std::string Convert(const char* to, const char* from, std::string_view in, Skip skip) {
  std::string out;
  if (in.empty()) return out;
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    // iconv without the table: keep ASCII, mark the rest.
    for (unsigned char c : in) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out;
  }
  out.resize(in.size() * 4 + 16);
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  size_t used = 0;
  while (srcLeft > 0) {
    if (out.size() - used < 16) out.resize(out.size() * 2);
    char* dst = out.data() + used;
    size_t dstLeft = out.size() - used;
    size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    used = out.size() - dstLeft;
    if (r != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) {
      out.resize(out.size() * 2);
      continue;
    }
    // EILSEQ or EINVAL (cut sequence at the end): one "?" for the character.
    if (out.size() - used < 1) out.resize(out.size() * 2);
    out[used++] = '?';
    size_t n = skip(static_cast<unsigned char>(*src));
    if (n > srcLeft) n = srcLeft;
    src += n;
    srcLeft -= n;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);  // reset the shift state
  }
  // Flush any shift state (none of the code pages has one; harmless).
  char* dst = out.data() + used;
  size_t dstLeft = out.size() - used;
  iconv(cd, nullptr, nullptr, &dst, &dstLeft);
  used = out.size() - dstLeft;
  iconv_close(cd);
  out.resize(used);
  return out;
}

}  // namespace

int BuildCodePage() {
  return ProcessLanguage() == TLanguage::Chinese ? kCodePageChinese : kCodePageJapanese;
}

bool IsLeadByte(uint8_t byte, int codePage) {
  if (!IconvName(codePage)) codePage = BuildCodePage();
  switch (codePage) {
    case 932: return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    case 936:
    case 949:
    case 950: return byte >= 0x81 && byte <= 0xFE;
    default: return false;
  }
}

std::string Utf8ToCodePage(std::string_view utf8, int codePage) {
  const char* name = IconvName(codePage);
  if (!name) name = IconvName(BuildCodePage());
  return Convert(name, "UTF-8", utf8, Utf8SequenceLength);
}

std::string CodePageToUtf8(std::string_view bytes, int codePage) {
  const char* name = IconvName(codePage);
  if (!name) name = IconvName(BuildCodePage());
  // A byte the code page does not know is skipped alone; a lead byte
  // whose trail is missing or wrong becomes one "?" and the trail is read
  // again as a character of its own.
  return Convert("UTF-8", name, bytes, [](unsigned char) { return size_t{1}; });
}

std::string_view FieldBytes(const void* field, size_t fieldSize) {
  const char* p = static_cast<const char*>(field);
  const void* zero = std::memchr(p, 0, fieldSize);
  return std::string_view(p, zero ? static_cast<size_t>(static_cast<const char*>(zero) - p)
                                  : fieldSize);
}

}  // namespace kp
