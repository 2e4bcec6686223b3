/*
 * Converts a font description between TFont, in points and UTF-8, and the logical-font record, in
 * pixels and code-page bytes, and maps character sets to languages, code pages and display names.
 * A trip through the record loses the colour and whatever part of the name was cut. The display
 * names sit in static tables, one per language, filled by InitCharsetNames or by the first
 * CharsetName call in that language.
 */
#include "paint/font.h"

#include <cstdlib>
#include <cstring>

#include "raster/codepage.h"
#include "raster/geometry.h"
#include "raster/texts.h"

namespace kp {

// The division truncates toward zero, so the remainder decides whether to go one step further out:
// 11 × 96 / 72 gives 14 with remainder 48, and 2 × 48 ≥ 72 makes it 15. A quotient outside 32 bits
// also yields −1, which a caller cannot tell from a true −1.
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
  // The clamp keeps the result between −1 and −1332, so the height is never 0 or positive.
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
    // A lead byte that ends the string has no partner and counts as a single byte, which keeps n
    // within bytes.size().
    const size_t step =
        IsLeadByte(static_cast<uint8_t>(bytes[n])) && n + 1 < bytes.size() ? 2 : 1;
    // With 30 bytes taken, a double-byte character would need 32, so the name ends at 30.
    if (n + step > sizeof(r.FaceName) - 1) break;
    n += step;
  }
  // The record starts out zeroed, so the bytes after n already hold the terminator.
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
  // Adding 48, half the divisor, rounds to the nearest point: 15 pixels give 1128 / 96 = 11, the
  // size whose height is 15.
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

// One table per language, each filled on first use.
struct TCharsetNames {
  std::array<std::string, 256> names;
  bool ready = false;
};
TCharsetNames& CharsetNameTable(TLanguage language) {
  static TCharsetNames tables[kLanguageCount];
  return tables[static_cast<size_t>(language) % kLanguageCount];
}

void FillCharsetNames(TLanguage language) {
  TCharsetNames& table = CharsetNameTable(language);
  auto& t = table.names;
  auto text = [language](TextId id) { return std::string(TextIn(language, id)); };
  // The fallback goes into every slot first; the assignments below then replace the codes that
  // have a name.
  for (auto& name : t) name = text(TextId::CharsetOther);
  t[0] = text(TextId::CharsetLatin);
  t[2] = text(TextId::CharsetSymbol);
  t[77] = "MAC_CHARSET";
  t[128] = text(TextId::CharsetJapanese);
  t[129] = text(TextId::CharsetHangul);
  t[130] = text(TextId::CharsetHangul);
  t[134] = text(TextId::CharsetSimplifiedChinese);
  t[136] = text(TextId::CharsetTraditionalChinese);
  t[161] = text(TextId::CharsetGreek);
  t[162] = text(TextId::CharsetTurkish);
  t[163] = text(TextId::CharsetVietnamese);
  t[177] = text(TextId::CharsetHebrew);
  t[178] = text(TextId::CharsetArabic);
  t[186] = text(TextId::CharsetBaltic);
  t[204] = text(TextId::CharsetCyrillic);
  t[222] = text(TextId::CharsetThai);
  t[238] = text(TextId::CharsetCentralEurope);
  t[255] = "OEM_CHARSET";
  table.ready = true;
}

}  // namespace

void InitCharsetNames() {
  for (int l = 0; l < kLanguageCount; ++l) FillCharsetNames(static_cast<TLanguage>(l));
}

// The reference points into a static table, so it outlives the call, but a later InitCharsetNames
// assigns the string anew. An 8-bit code cannot index past the 256 names.
const std::string& CharsetName(uint8_t charset) {
  const TLanguage language = ProcessLanguage();
  if (!CharsetNameTable(language).ready) FillCharsetNames(language);
  return CharsetNameTable(language).names[charset];
}

}  // namespace kp
