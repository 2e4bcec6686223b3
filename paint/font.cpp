#include "paint/font.h"

#include <cstdlib>
#include <cstring>

#include "raster/codepage.h"
#include "raster/geometry.h"

namespace kp {

int32_t MulDivRound(int32_t a, int32_t b, int32_t c) {
  if (c == 0) return -1;
  const int64_t p = int64_t{a} * b;
  int64_t q = p / c;
  const int64_t r = p % c;
  // Round the remainder half away from zero.
  if (2 * std::llabs(r) >= std::llabs(int64_t{c})) q += ((p < 0) != (c < 0)) ? -1 : 1;
  if (q > INT32_MAX || q < INT32_MIN) return -1;
  return static_cast<int32_t>(q);
}

int32_t TFont::Height() const {
  return -MulDivRound(ClampInt(Size, kMinFontPoints, kMaxFontPoints), kPixelsPerInch, 72);
}

void CopyFontAttributes(TFont& destination, const TFont& source) {
  destination.Charset = source.Charset;
  destination.Color = source.Color;
  destination.Name = source.Name;
  destination.Size = source.Size;
  destination.Style = source.Style;
}

TLogFontRecord MakeLogFontRecord(const TFont& font) {
  TLogFontRecord r;
  r.Height = font.Height();
  r.Weight = font.IsBold() ? 700 : 400;
  r.Italic = font.IsItalic() ? 1 : 0;
  r.Underline = (font.Style & fsUnderline) ? 1 : 0;
  r.StrikeOut = (font.Style & fsStrikeOut) ? 1 : 0;
  r.Charset = font.Charset;
  const std::string bytes = Utf8ToCodePage(font.Name);
  // At most 31 bytes and the terminator, never half a double-byte character.
  size_t n = 0;
  while (n < bytes.size()) {
    const size_t step =
        IsLeadByte(static_cast<uint8_t>(bytes[n])) && n + 1 < bytes.size() ? 2 : 1;
    if (n + step > sizeof(r.FaceName) - 1) break;
    n += step;
  }
  std::memcpy(r.FaceName, bytes.data(), n);
  return r;
}

TFont FontFromLogFontRecord(const TLogFontRecord& record) {
  TFont font;
  font.Name = CodePageToUtf8(FieldBytes(record.FaceName, sizeof(record.FaceName)));
  font.Charset = record.Charset;
  // |height| pixels at 96 per inch, in points; 64 bits so that the most
  // negative height does not overflow.
  const int64_t pixels = std::llabs(int64_t{record.Height});
  const int64_t points = (pixels * 72 + 48) / 96;
  font.Size = static_cast<int32_t>(
      points < kMinFontPoints ? kMinFontPoints : points > kMaxFontPoints ? kMaxFontPoints : points);
  font.Style = static_cast<uint8_t>((record.Weight >= 600 ? fsBold : 0) |
                                    (record.Italic ? fsItalic : 0) |
                                    (record.Underline ? fsUnderline : 0) |
                                    (record.StrikeOut ? fsStrikeOut : 0));
  return font;
}

std::string_view CharsetLanguage(uint8_t charset) {
  switch (charset) {
    case kAnsiCharset: return "en";
    case kDefaultCharset: return BuildCodePage() == kCodePageChinese ? "zh-cn" : "ja";
    case kShiftJisCharset: return "ja";
    case kHangulCharset:
    case kJohabCharset: return "ko";
    case kGb2312Charset: return "zh-cn";
    case kBig5Charset: return "zh-tw";
    case 161: return "el";
    case 162: return "tr";
    case 163: return "vi";
    case 177: return "he";
    case 178: return "ar";
    case 186: return "lt";
    case 204: return "ru";
    case 222: return "th";
    case 238: return "cs";
    default: return "";
  }
}

int CharsetCodePage(uint8_t charset) {
  switch (charset) {
    case kShiftJisCharset: return 932;
    case kGb2312Charset: return 936;
    case kBig5Charset: return 950;
    case kHangulCharset: return 949;
    default: return BuildCodePage();
  }
}

namespace {

std::array<std::string, 256>& CharsetNameTable() {
  static std::array<std::string, 256> table;
  return table;
}
bool charsetNamesReady = false;

}  // namespace

void InitCharsetNames() {
  auto& t = CharsetNameTable();
  for (auto& name : t) name = "その他";
  t[0] = "欧文";
  t[2] = "シンボル";
  t[77] = "MAC_CHARSET";
  t[128] = "日本語";
  t[129] = "ハングル";
  t[130] = "ハングル";
  t[134] = "簡体字中国語";
  t[136] = "繁体字中国語";
  t[161] = "ギリシャ語";
  t[162] = "トルコ語";
  t[163] = "ベトナム語";
  t[177] = "ヘブライ語";
  t[178] = "アラビア語";
  t[186] = "バルト言語";
  t[204] = "キリル言語";
  t[222] = "タイ語";
  t[238] = "中央ヨーロッパ言語";
  t[255] = "OEM_CHARSET";
  charsetNamesReady = true;
}

const std::string& CharsetName(uint8_t charset) {
  if (!charsetNamesReady) InitCharsetNames();
  return CharsetNameTable()[charset];
}

}  // namespace kp
