// The glyph rasteriser: one character's anti-aliased coverage bitmap from a
// font, on FreeType, with the face chosen by fontconfig (paint/font_faces.h).
//
// A CFontGlyph serves one layout: it opens the matched face file on first
// use and keeps it until it is destroyed. Character codes are those of the
// text's bytes: a byte, or lead × 256 + trail for a double-byte character,
// read in the code page of the font's character set.
//
// Bitmaps come as the classic engine delivered them: 8-bit gray, top row
// first, rows padded to a multiple of 4 bytes, the font engine's 65 levels
// mapped through kGlyphGrayTable.
//
// A vertical face ("@" in front of the name) answers a double-byte
// character with its vertical form (the 'vert' alternate where the face has
// one: punctuation, brackets, the long vowel mark) turned 90° counter-
// clockwise, with the vertical advance as its cell increment, so that the
// layout's clockwise turn stands it upright in its column; single-byte
// characters come unturned and lie on their side in a column.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "paint/font.h"
#include "raster/geometry.h"
#include "raster/memory.h"

namespace kp {

// Metrics of the last glyph, in pixels.
struct TGlyphMetrics {
  int32_t BlackBoxX = 0, BlackBoxY = 0;  // the bitmap's size (unpadded)
  int32_t OriginX = 0, OriginY = 0;      // top-left of the bitmap from the pen; y up
  int32_t CellIncX = 0, CellIncY = 0;    // advance of the pen
};

// The face's text metrics, in pixels.
struct TTextMetrics {
  int32_t Height = 0;  // ascent + descent
  int32_t Ascent = 0;
  int32_t Descent = 0;
  int32_t ExternalLeading = 0;
};

// Glyphs larger than this on a side count as glyphs that cannot be fetched.
inline constexpr int32_t kMaxGlyphSide = 4096;

class CFontGlyph {
 public:
  // Copies the font; the face is matched and opened on first use.
  CFontGlyph(void* owner, const TFont& font);
  ~CFontGlyph();
  CFontGlyph(const CFontGlyph&) = delete;
  CFontGlyph& operator=(const CFontGlyph&) = delete;

  void* Owner() const { return owner_; }
  const TFont& Font() const { return font_; }
  bool IsBold() const { return font_.IsBold(); }
  bool IsVertical() const { return vertical_; }
  int32_t CurrentCode() const { return code_; }
  const TGlyphMetrics& Metrics() const { return metrics_; }

  // Matches and opens the face at the font's em height; false when no face
  // can be had.
  bool Open();
  // The face's text metrics: from its OS/2 table (Windows ascent and
  // descent, external leading from the line gap), or FreeType's size
  // metrics when it has none. False when the face cannot be opened.
  bool GetTextMetrics(TTextMetrics& metrics);
  // The glyph of a character code: bitmap and its byte length (0 and no
  // bitmap for a character without ink). False when the glyph cannot be
  // fetched or its bitmap cannot be had; the metrics hold the glyph's.
  bool GetGlyph(int32_t code, GuardedPtr<uint8_t>& bitmap, int64_t& length);
  // Row stride (black-box width rounded up to 4) and rows of a bitmap of
  // length bytes.
  void GetBitmapSize(int64_t length, TRasterSize& size) const;

  // The family the face was matched to (after Open).
  const std::string& FaceFamily() const;
  // The largest bitmap side accepted: kMaxGlyphSide unless lowered (tests).
  void SetMaxGlyphSide(int32_t side) { maxSide_ = side; }

 private:
  struct Face;
  uint32_t ToUnicode(int32_t code);

  void* owner_;
  TFont font_;
  int32_t code_ = 0;
  bool vertical_;
  TGlyphMetrics metrics_;
  std::unique_ptr<Face> face_;
  bool opened_ = false;
  int32_t maxSide_ = kMaxGlyphSide;
  std::unordered_map<int32_t, uint32_t> unicode_;
};

// Emulated bold: the bitmap (size.Width = stride, size.Height rows) one
// column wider, each pixel also written one column to the right with
// ChannelMaxWrite, so the glyph is smeared one pixel. On success the bitmap
// and size are replaced. Out of memory writes "makeFontBold: out of memory!"
// to the debug log and leaves both as they were (false).
bool MakeGlyphBold(TRasterSize& size, GuardedPtr<uint8_t>& bitmap);

}  // namespace kp
