// The engine's font description and the records around it.
//
// TFont is what the text tool hands the glyph rasteriser: a face name in
// UTF-8 ("@" in front for the vertical-writing form of a face), a Windows
// character set, a size in points at 96 pixels per inch, the styles and a
// colour. Text events carry the same description as the 60-byte logical-font
// record, which lies in memory exactly as it is stored.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kp {

// Styles, as a set of bits.
enum : uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

// Character sets the program names.
inline constexpr uint8_t kAnsiCharset = 0;
inline constexpr uint8_t kDefaultCharset = 1;
inline constexpr uint8_t kSymbolCharset = 2;
inline constexpr uint8_t kShiftJisCharset = 128;
inline constexpr uint8_t kHangulCharset = 129;
inline constexpr uint8_t kJohabCharset = 130;
inline constexpr uint8_t kGb2312Charset = 134;
inline constexpr uint8_t kBig5Charset = 136;

// The point sizes the text window accepts.
inline constexpr int32_t kMinFontPoints = 1;
inline constexpr int32_t kMaxFontPoints = 999;

struct TFont {
  // Text is laid out on the document's pixel grid: 96 pixels per inch.
  static constexpr int32_t kPixelsPerInch = 96;

  std::string Name;               // UTF-8; "@" first for a vertical face
  uint8_t Charset = kDefaultCharset;
  int32_t Size = 12;              // points
  uint8_t Style = 0;              // fsBold | fsItalic | fsUnderline | fsStrikeOut
  uint32_t Color = 0;             // 0x00BBGGRR

  bool IsBold() const { return (Style & fsBold) != 0; }
  bool IsItalic() const { return (Style & fsItalic) != 0; }
  // The face is the vertical-writing form ("@" first).
  bool IsVertical() const { return !Name.empty() && Name[0] == '@'; }
  // The name without a leading "@".
  std::string_view FaceName() const {
    return IsVertical() ? std::string_view(Name).substr(1) : std::string_view(Name);
  }
  // The logical font's height: −MulDiv(size, 96, 72), with the size held to
  // 1..999 points; its magnitude is the em height in pixels.
  int32_t Height() const;
};

// Character set, colour, name, size and style of source into destination.
void CopyFontAttributes(TFont& destination, const TFont& source);

// Windows' MulDiv: a × b / c rounded to nearest (halves away from zero) in
// 64 bits; −1 when c is 0.
int32_t MulDivRound(int32_t a, int32_t b, int32_t c);

// The logical-font record of text events, 60 bytes as stored
// (little-endian): five int32, eight bytes, the face name.
struct TLogFontRecord {
  int32_t Height = 0;       // −MulDiv(points, 96, 72)
  int32_t Width = 0;
  int32_t Escapement = 0;
  int32_t Orientation = 0;
  int32_t Weight = 400;     // 400 regular, 700 bold
  uint8_t Italic = 0;
  uint8_t Underline = 0;
  uint8_t StrikeOut = 0;
  uint8_t Charset = 0;
  uint8_t OutPrecision = 0;
  uint8_t ClipPrecision = 0;
  uint8_t Quality = 0;
  uint8_t PitchAndFamily = 0;
  char FaceName[32] = {};   // build's code page, zero-terminated, "@" for vertical
};
static_assert(sizeof(TLogFontRecord) == 60, "stored layout of the logical-font record");
static_assert(offsetof(TLogFontRecord, Weight) == 16);
static_assert(offsetof(TLogFontRecord, Italic) == 20);
static_assert(offsetof(TLogFontRecord, Charset) == 23);
static_assert(offsetof(TLogFontRecord, FaceName) == 28);
static_assert(std::endian::native == std::endian::little, "the record is stored as it lies");

// The record of a font: the name converted to the build's code page ("?"
// for what it lacks) and cut to 31 bytes at a character boundary.
TLogFontRecord MakeLogFontRecord(const TFont& font);
// The font a stored record describes. The record comes from files and
// packets: a name without a terminator ends at its 32 bytes, the size is
// held to 1..999 points, a weight of 600 or more is bold.
TFont FontFromLogFontRecord(const TLogFontRecord& record);

// The language fontconfig matches a character set by ("en", "ja", "ko",
// "zh-cn", "zh-tw", "el", "tr", "ru", "th", "cs", …); the default character
// set stands for the build's language; "" when the set names none (symbol,
// OEM).
std::string_view CharsetLanguage(uint8_t charset);
// The code page in which a character set's double-byte codes are read:
// 932, 936, 950, 949, else the build's.
int CharsetCodePage(uint8_t charset);

// The character-set names the text window shows, TextId::CharsetOther for every code the
// table does not name. Filled at start-up (CharsetName fills it on first use
// as well).
void InitCharsetNames();
const std::string& CharsetName(uint8_t charset);

// The font engine's 65 gray levels (0..64) as bytes: entry i = i × 255 >> 6.
inline constexpr std::array<uint8_t, 65> kGlyphGrayTable = [] {
  std::array<uint8_t, 65> t{};
  for (int i = 0; i < 65; ++i) t[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 255 >> 6);
  return t;
}();

}  // namespace kp
