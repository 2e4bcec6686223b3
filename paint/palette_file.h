// Swatch files: the program's palette file (.kpl), colour-set text (.pcs
// with CR line ends, .txt with CR LF) and Adobe colour swatches (.aco,
// version 1), read into and written from a plain array of colour entries.
//
// A colour entry is 32 bits, stored little-endian: the low 24 bits are the
// colour as 0x00RRGGBB, the top byte K the colour space it came from (0 RGB,
// 1 HSB, 2 grey, 3 CMYK; only .aco files set it).
//
// Palette file (.kpl), little-endian:
//
//    0  "KPAL"              4  4·n + 12
//    8  cell width, cell height, columns, rows (a byte each)
//   12  n (int32)          16  0          20  n entries of 4 bytes
//
// Colour-set text: the lines "ROWS %d", "COLS %d", "WIDTH %d", "HEIGHT %d",
// "TEXTHEIGHT 0", "SPACING 1", then one "R:%03d, G:%03d, B:%03d" a colour;
// read without regard to case, a colour counted when its line ends.
//
// Adobe colour swatches: 16-bit big-endian words: version, count, then per
// colour the space and four values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kp {

using TSwatchColor = uint32_t;
inline constexpr uint8_t kSwatchRGB = 0, kSwatchHSB = 1, kSwatchGrey = 2, kSwatchCMYK = 3;

// Palette kinds by extension (case-insensitive).
inline constexpr int32_t kPaletteNone = 0, kPaletteKpl = 1, kPalettePcs = 2, kPaletteTxt = 3,
                         kPaletteAco = 4;
int32_t GetPaletteKind(const std::string& path);

struct TSwatchLayout {
  int32_t CellWidth = 0, CellHeight = 0;
  int32_t Columns = 0, Rows = 0;
};
// Cell width and height to 8..64, columns and rows to 1..64.
void ClampSwatchLayout(TSwatchLayout& layout);

// The readers: the number of entries read (entries holds them), −1 when the
// file is missing, cannot be opened or (.kpl, colour-set text) is not of
// its kind. announced is the number of colours the file promises. The .kpl
// and colour-set readers set the layout (clamped) from what the file gives.
int32_t ReadPaletteFile(const std::string& path, std::vector<TSwatchColor>& entries,
                        int32_t& announced, TSwatchLayout& layout);
int32_t ReadColorSetFile(const std::string& path, std::vector<TSwatchColor>& entries,
                         int32_t& announced, TSwatchLayout& layout);
// 0 for another version than 1 (with the warning "Invalid ACO version!").
int32_t ReadAcoFile(const std::string& path, std::vector<TSwatchColor>& entries, int32_t& announced);

// Reads a file of any kind: the number of usable entries at the front of
// entries; 0 when none, negative when the file could not be read; warns
// about failures and missing colours and, for CMYK colours of an .aco file,
// asks whether to drop them.
int32_t LoadPaletteFile(const std::string& path, int32_t& kind, std::vector<TSwatchColor>& entries,
                        TSwatchLayout& layout);

// The writers: a new version of the file, put in place only when all was
// written; false when it cannot be made or a write comes up short (the old
// file then stays). An .aco file cannot count more than 65,535 colours.
bool SavePaletteFile(const std::string& path, const TSwatchColor* entries, int32_t n,
                     const TSwatchLayout& layout);
bool SaveColorSetFile(const std::string& path, const TSwatchColor* entries, int32_t n,
                      const TSwatchLayout& layout, bool crlf);
// Every colour as RGB; K is not stored.
bool SaveAcoFile(const std::string& path, const TSwatchColor* entries, int32_t n);

int32_t CountColorsOfKind(const TSwatchColor* entries, int32_t n, uint8_t kind);
// Moves the entries of other kinds to the front in their order; returns how
// many there are.
int32_t RemoveColorsOfKind(TSwatchColor* entries, int32_t n, uint8_t kind);

}  // namespace kp
