/*
 * Loads and saves lists of swatch colours in a binary format marked KPAL, in colour-set text and
 * in ACO. In memory a colour is 32 bits, with its kind in the top byte and red, green and blue
 * below. LoadPaletteFile picks a reader by the extension; the reader returns how many colours it
 * stored, or a negative number on failure, and reports how many the file announced, from which the
 * loader chooses its warnings. The vector may be longer than that result, so callers must go by
 * the returned count. The savers write to a stream and commit it last, after every write has
 * succeeded.
 */
#include "paint/palette_file.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>

#include "paint/preset_file.h"
#include "raster/color.h"
#include "raster/files.h"
#include "raster/geometry.h"
#include "raster/host.h"
#include "raster/memory.h"
#include "raster/prompter.h"
#include "raster/sysutil.h"
#include "raster/texts.h"

namespace kp {
namespace {


// Makes room for n entries (the new ones zero) within the memory limits.
bool SizeEntries(std::vector<TSwatchColor>& entries, int64_t n) {
  // A count of zero fails too, so callers that accept an empty palette have to handle it
  // themselves. Assigning drops whatever the vector held before.
  if (n <= 0 || !FitsMemoryLimits(static_cast<uint64_t>(n) * sizeof(TSwatchColor))) return false;
  try {
    entries.assign(static_cast<size_t>(n), 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// Red 0x12, green 0x34 and blue 0x56 give 0x123456 below the kind byte. Each byte is widened
// before its shift, so a large kind does not run into a sign bit.
TSwatchColor Entry(const uint8_t rgb[3], uint8_t kind) {
  return static_cast<TSwatchColor>(kind) << 24 | static_cast<TSwatchColor>(rgb[0]) << 16 |
         static_cast<TSwatchColor>(rgb[1]) << 8 | rgb[2];
}

uint8_t Red(TSwatchColor c) { return static_cast<uint8_t>(c >> 16); }
uint8_t Green(TSwatchColor c) { return static_cast<uint8_t>(c >> 8); }
uint8_t Blue(TSwatchColor c) { return static_cast<uint8_t>(c); }

uint16_t BigEndian16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

// ---- colour-set text ----

// What one token of a colour-set line gives.
enum TToken { tkNone, tkRows, tkCols, tkWidth, tkHeight, tkRed, tkGreen, tkBlue };

// Only the text is put in upper case, so the word must already be. A text that ends early differs
// at its zero byte, which stops the loop before it reads further.
bool StartsWithNoCase(const char* text, const char* word) {
  for (; *word; ++text, ++word)
    if (std::toupper(static_cast<unsigned char>(*text)) != *word) return false;
  return true;
}

// Scans one token at text (not at a zero byte); returns the characters it
// consumed (at least 1) and what it gave.
int32_t ScanColorSetToken(const char* text, TToken& token, int32_t& value) {
  token = tkNone;
  const char* p = text;
  const int32_t spaces = SkipSpaces(p);
  // Only spaces were left. As the text did not start at a zero byte, at least one was skipped and
  // the caller still advances.
  if (*p == '\0') return spaces;
  struct Word {
    const char* word;
    TToken token;
  };
  // TEXTHEIGHT and SPACING are listed so that their numbers are consumed along with them, though
  // they give nothing. The space or colon is part of the word.
  static const Word kWords[] = {
      {"ROWS ", tkRows},   {"R:", tkRed},           {"COLS ", tkCols},    {"WIDTH ", tkWidth},
      {"HEIGHT ", tkHeight}, {"TEXTHEIGHT ", tkNone}, {"SPACING ", tkNone}, {"G:", tkGreen},
      {"B:", tkBlue},
  };
  if (*p == ',') return spaces + 1;
  for (const Word& w : kWords) {
    if (!StartsWithNoCase(p, w.word)) continue;
    const int32_t length = static_cast<int32_t>(std::strlen(w.word));
    int32_t consumed = 0;
    // For " G:128" this returns 1 + 2 + 3 = 6 characters and the value 128.
    if (ParseDecimal(p + length, value, consumed)) {
      token = w.token;
      return spaces + length + consumed;
    }
    return spaces + length + IndexOfChar(p + length, ' ');
  }
  // An unknown word is passed over. The minimum of 1 keeps the reader's loop moving when the
  // search for a space gives less.
  return spaces + std::max(IndexOfChar(p, ' '), 1);
}

}  // namespace

int32_t GetPaletteKind(const std::string& path) {
  const size_t dot = path.find_last_of('.');
  const size_t slash = path.find_last_of('/');
  // A dot before the last slash belongs to a directory: in "sets.v2/list" the dot is at 4 and the
  // slash at 7, so the file has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return kPaletteNone;
  std::string ext = path.substr(dot);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == ".kpl") return kPaletteKpl;
  if (ext == ".pcs") return kPalettePcs;
  if (ext == ".txt") return kPaletteTxt;
  if (ext == ".aco") return kPaletteAco;
  return kPaletteNone;
}

// The upper limit of 64 also lets each value fit the single header byte that SavePaletteFile gives
// it.
void ClampSwatchLayout(TSwatchLayout& layout) {
  layout.CellWidth = std::clamp(layout.CellWidth, 8, 64);
  layout.CellHeight = std::clamp(layout.CellHeight, 8, 64);
  layout.Columns = std::clamp(layout.Columns, 1, 64);
  layout.Rows = std::clamp(layout.Rows, 1, 64);
}

// The 20-byte header holds the mark, a length that is not checked here, four layout bytes from
// offset 8 and the count at offset 12. The layout is changed only when the entries have been read.
int32_t ReadPaletteFile(const std::string& path, std::vector<TSwatchColor>& entries,
                        int32_t& announced, TSwatchLayout& layout) {
  announced = 0;
  TMyFile file;
  if (!file.OpenRead(path)) return -1;
  uint8_t head[20];
  if (!file.ReadExact(head, sizeof head) || std::memcmp(head, "KPAL", 4) != 0) return -1;
  int32_t n;
  std::memcpy(&n, head + 12, 4);
  announced = n;
  // The count sizes nothing beyond what the file holds.
  const int64_t held = std::max<int64_t>(file.Size() - 20, 0) / 4;
  // A file of 420 bytes that announces 1000 colours holds (420 - 20) / 4 = 100, so 100 are read
  // and the loader reports 900 missing. A positive count with no entries behind it returns 0
  // rather than failing.
  const int64_t room = std::min<int64_t>(n, held);
  if (n <= 0 || (room > 0 && !SizeEntries(entries, room))) return -1;
  if (room == 0) entries.clear();
  if (room > 0 && !file.ReadExact(entries.data(), room * 4)) return -1;
  layout.CellWidth = head[8];
  layout.CellHeight = head[9];
  layout.Columns = head[10];
  layout.Rows = head[11];
  ClampSwatchLayout(layout);
  return static_cast<int32_t>(room);
}

int32_t ReadColorSetFile(const std::string& path, std::vector<TSwatchColor>& entries,
                         int32_t& announced, TSwatchLayout& layout) {
  announced = 0;
  TMyFile file;
  if (!file.OpenRead(path)) return -1;
  const int64_t size = file.Size();
  // The extra byte is for the closing zero, which lets the text be scanned as C strings.
  if (size < 0 || !FitsMemoryLimits(static_cast<uint64_t>(size) + 1)) return -1;
  GuardedPtr<char> text = GuardedAllocArray<char>(static_cast<uint64_t>(size) + 1);
  if (!text || !file.ReadExact(text.get(), size)) return -1;
  char* t = text.get();
  t[size] = '\0';
  // With its break turned into a zero byte, each line is a string of its own and a token cannot
  // run on into the next line.
  for (int64_t i = 0; i < size; ++i)
    if (t[i] == '\r' || t[i] == '\n') t[i] = '\0';
  if (!SizeEntries(entries, 256)) return -1;
  int32_t count = 0, components = 0;
  int32_t rows = -1, cols = -1, width = -1, height = -1;
  for (int64_t p = 0; p < size;) {
    // A zero byte ends the colour being gathered. The second zero of a CR LF pair, or an empty
    // line, finds no components and counts nothing.
    if (t[p] == '\0') {
      ++p;
      if (components > 0) {
        ++count;
        components = 0;
      }
      continue;
    }
    TToken token;
    int32_t value = 0;
    p += ScanColorSetToken(t + p, token, value);
    int shift = -1;
    switch (token) {
      case tkRows: rows = value; break;
      case tkCols: cols = value; break;
      case tkWidth: width = value; break;
      case tkHeight: height = value; break;
      case tkRed: shift = 16; break;
      case tkGreen: shift = 8; break;
      case tkBlue: shift = 0; break;
      case tkNone: break;
    }
    if (shift < 0) continue;
    // Room is needed only at a colour's first component, since the later ones go into the same
    // entry. The vector starts at 256 entries and grows by 64.
    if (components == 0 && count >= static_cast<int32_t>(entries.size())) {
      try {
        entries.resize(entries.size() + 64, 0);
      } catch (const std::bad_alloc&) {
        return -1;
      }
    }
    TSwatchColor& e = entries[count];
    // Only the component's own byte is replaced: G:128 has shift 8, clears 0xFF00 and sets 0x8000.
    // Values keep their low eight bits, so 256 becomes 0, and a component repeated in a line
    // overwrites the earlier one.
    e = (e & ~(TSwatchColor{0xFF} << shift)) | static_cast<TSwatchColor>(value & 0xFF) << shift;
    ++components;
  }
  announced = count;
  // A file without colours leaves the caller's layout alone, and a size that is absent (still -1)
  // or not positive keeps the caller's value.
  if (count > 0) {
    if (width > 0) layout.CellWidth = width;
    if (height > 0) layout.CellHeight = height;
    if (cols > 0) layout.Columns = cols;
    if (rows > 0) layout.Rows = rows;
    ClampSwatchLayout(layout);
  }
  return count;
}

// Only a file that cannot be opened gives -1. A short header, another version or a count of zero
// gives 0.
int32_t ReadAcoFile(const std::string& path, std::vector<TSwatchColor>& entries, int32_t& announced) {
  announced = 0;
  TMyFile file;
  if (!file.OpenRead(path)) return -1;
  uint8_t head[4];
  if (!file.ReadExact(head, sizeof head)) return 0;
  if (BigEndian16(head) != 1) {
    ShowWarning(Text(TextId::AcoVersionWarning));
    return 0;
  }
  const int32_t count = BigEndian16(head + 2);
  if (!SizeEntries(entries, count)) return 0;
  announced = count;
  int32_t stored = 0;
  for (int32_t i = 0; i < count; ++i) {
    uint8_t r[10];
    // A file that is cut short keeps the colours read so far; the loader sees the difference from
    // the announced count.
    if (!file.ReadExact(r, sizeof r)) break;
    const int32_t w1 = BigEndian16(r + 2), w2 = BigEndian16(r + 4), w3 = BigEndian16(r + 6),
                  w4 = BigEndian16(r + 8);
    uint8_t rgb[3];
    uint8_t kind;
    switch (r[1]) {
      case 0:
        rgb[0] = static_cast<uint8_t>(w1 * 255 / 65535);
        rgb[1] = static_cast<uint8_t>(w2 * 255 / 65535);
        rgb[2] = static_cast<uint8_t>(w3 * 255 / 65535);
        kind = kSwatchRGB;
        break;
      case 1: {
        THSVColor hsv;
        // Hue is divided by 65536 because it is a circle: 32768 gives 180 degrees and the largest
        // word stays below 360. Saturation and value are divided by 65535, so their largest word
        // reaches the full 255.
        hsv.H = FixedDiv(w1, 65536) * 360;
        hsv.S = FixedDiv(w2, 65535) * 255;
        hsv.V = FixedDiv(w3, 65535) * 255;
        HSVToRGB(hsv, rgb);
        kind = kSwatchHSB;
        break;
      }
      case 2: {
        // The words are inverted: 0 gives 0xFF0000, which is 255 in 16.16 fixed point, and 65535
        // gives 0.
        auto ink = [](int32_t w) { return 0xFF0000 - FixedDiv(w, 65535) * 255; };
        CMYKToRGB(ink(w1), ink(w2), ink(w3), ink(w4), rgb);
        kind = kSwatchCMYK;
        break;
      }
      case 8: {
        // Grey in hundredths of a percent: above 10000 it would pass 255.
        const uint8_t v = static_cast<uint8_t>(std::min(w1 * 255 / 10000, 255));
        rgb[0] = rgb[1] = rgb[2] = v;
        kind = kSwatchGrey;
        break;
      }
      default:
        // An unknown colour space is skipped without advancing stored, so the kept colours stay
        // adjacent and the gap shows up as missing items.
        continue;
    }
    entries[stored++] = Entry(rgb, kind);
  }
  return stored;
}

int32_t LoadPaletteFile(const std::string& path, int32_t& kind, std::vector<TSwatchColor>& entries,
                        TSwatchLayout& layout) {
  // The kind is set for the caller even when loading then fails; an unknown extension leaves the
  // result at -1 and ends in the load warning.
  kind = GetPaletteKind(path);
  int32_t announced = 0, result = -1;
  switch (kind) {
    case kPaletteKpl: result = ReadPaletteFile(path, entries, announced, layout); break;
    case kPalettePcs:
    case kPaletteTxt: result = ReadColorSetFile(path, entries, announced, layout); break;
    case kPaletteAco: result = ReadAcoFile(path, entries, announced); break;
    default: break;
  }
  if (result < 0) {
    ShowWarning(Text(TextId::PaletteLoadFailed));
    return result;
  }
  if (result == 0) {
    ShowWarning(Text(TextId::PaletteFormatUnsupported));
    return 0;
  }
  if (result < announced) ShowWarning(PresetItemsMissingText(announced - result, Text(TextId::PaletteWord)));
  if (kind == kPaletteAco) {
    const int32_t cmyk = CountColorsOfKind(entries.data(), result, kSwatchCMYK);
    if (cmyk > 0) {
      const std::string question = FormatText(TextId::CmykPaletteQuestion, {result, cmyk});
      // Removal only lowers the count, possibly to 0 if every colour was CMYK; the vector keeps
      // its length.
      if (AskConfirm(question, kButtonYes | kButtonNo) == kResultYes)
        result = RemoveColorsOfKind(entries.data(), result, kSwatchCMYK);
    }
  }
  return result;
}

bool SavePaletteFile(const std::string& path, const TSwatchColor* entries, int32_t n,
                     const TSwatchLayout& layout) {
  // The length field is 32 bits wide, so the sum is checked in 64 bits before it is narrowed.
  if (n < 0 || int64_t{n} * 4 + 12 > UINT32_MAX) return false;
  auto out = SafeCreateFileStream(path, fmCreate);
  if (!out) return false;
  uint8_t head[20] = {'K', 'P', 'A', 'L'};
  // Counts the bytes after the first eight: the other 12 of the header plus four for each colour.
  const uint32_t rest = static_cast<uint32_t>(n) * 4 + 12;
  std::memcpy(head + 4, &rest, 4);
  // The casts keep only the low byte, so the layout should already have been through
  // ClampSwatchLayout.
  head[8] = static_cast<uint8_t>(layout.CellWidth);
  head[9] = static_cast<uint8_t>(layout.CellHeight);
  head[10] = static_cast<uint8_t>(layout.Columns);
  head[11] = static_cast<uint8_t>(layout.Rows);
  std::memcpy(head + 12, &n, 4);
  return out->WriteExact(head, sizeof head) && out->WriteExact(entries, int64_t{n} * 4) &&
         out->Commit();
}

bool SaveColorSetFile(const std::string& path, const TSwatchColor* entries, int32_t n,
                      const TSwatchLayout& layout, bool crlf) {
  auto out = SafeCreateFileStream(path, fmCreate);
  if (!out) return false;
  // ReadColorSetFile accepts either ending, as it treats CR and LF alike.
  const char* end = crlf ? "\r\n" : "\r";
  char line[64];
  auto put = [&](int length) { return length > 0 && out->WriteExact(line, length); };
  if (!put(std::snprintf(line, sizeof line, "ROWS %d%s", layout.Rows, end)) ||
      !put(std::snprintf(line, sizeof line, "COLS %d%s", layout.Columns, end)) ||
      !put(std::snprintf(line, sizeof line, "WIDTH %d%s", layout.CellWidth, end)) ||
      !put(std::snprintf(line, sizeof line, "HEIGHT %d%s", layout.CellHeight, end)) ||
      !put(std::snprintf(line, sizeof line, "TEXTHEIGHT %d%s", 0, end)) ||
      !put(std::snprintf(line, sizeof line, "SPACING %d%s", 1, end)))
    return false;
  // A colour is written as "R:005, G:128, B:255". The kind byte is not saved, so it reads back as
  // 0.
  for (int32_t i = 0; i < n; ++i)
    if (!put(std::snprintf(line, sizeof line, "R:%3.3d, G:%3.3d, B:%3.3d%s", Red(entries[i]),
                           Green(entries[i]), Blue(entries[i]), end)))
      return false;
  return out->Commit();
}

bool SaveAcoFile(const std::string& path, const TSwatchColor* entries, int32_t n) {
  if (n < 0 || n > kMaxPresetFileItems) return false;
  auto out = SafeCreateFileStream(path, fmCreate);
  if (!out) return false;
  auto word = [&](uint32_t v) {
    const uint8_t b[2] = {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
    return out->WriteExact(b, 2);
  };
  if (!word(1) || !word(static_cast<uint32_t>(n))) return false;
  for (int32_t i = 0; i < n; ++i) {
    const TSwatchColor c = entries[i];
    // Each colour takes five words: the RGB space, three components and an unused zero. The factor
    // 65535 / 255 is exactly 257, so 128 becomes 32896 and ReadAcoFile turns it back into 128.
    // Other kinds are saved as plain RGB.
    if (!word(0) || !word(Red(c) * 65535u / 255) || !word(Green(c) * 65535u / 255) ||
        !word(Blue(c) * 65535u / 255) || !word(0))
      return false;
  }
  return out->Commit();
}

int32_t CountColorsOfKind(const TSwatchColor* entries, int32_t n, uint8_t kind) {
  int32_t count = 0;
  for (int32_t i = 0; i < n; ++i)
    if (entries[i] >> 24 == kind) ++count;
  return count;
}

// Packs the kept colours to the front in their old order. The write position never passes the read
// position, so nothing unread is overwritten; entries past the returned count are leftovers.
int32_t RemoveColorsOfKind(TSwatchColor* entries, int32_t n, uint8_t kind) {
  int32_t kept = 0;
  for (int32_t i = 0; i < n; ++i)
    if (entries[i] >> 24 != kind) entries[kept++] = entries[i];
  return kept;
}

}  // namespace kp
