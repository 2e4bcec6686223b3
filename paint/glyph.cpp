#include "paint/glyph.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H
#include <hb-ft.h>
#include <hb.h>

#include <array>
#include <cstring>
#include <string>

#include "paint/font_faces.h"
#include "raster/codepage.h"
#include "raster/host.h"
#include "raster/pixelops.h"

namespace kp {

namespace {

// 26.6 to whole pixels, rounded.
int32_t RoundPixels(FT_Pos v) { return static_cast<int32_t>((v + 32) >> 6); }

// FreeType's 256 levels → the 65 levels of the classic engine → bytes.
constexpr std::array<uint8_t, 256> kLevelToByte = [] {
  std::array<uint8_t, 256> t{};
  for (int v = 0; v < 256; ++v)
    t[static_cast<size_t>(v)] = kGlyphGrayTable[static_cast<size_t>((v * 64 + 127) / 255)];
  return t;
}();

// The first code point of UTF-8 text; '?' when there is none.
uint32_t FirstCodePoint(const std::string& s) {
  if (s.empty()) return '?';
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const size_t n = s.size();
  if (p[0] < 0x80) return p[0];
  if ((p[0] & 0xE0) == 0xC0 && n >= 2) return ((p[0] & 0x1Fu) << 6) | (p[1] & 0x3Fu);
  if ((p[0] & 0xF0) == 0xE0 && n >= 3)
    return ((p[0] & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
  if ((p[0] & 0xF8) == 0xF0 && n >= 4)
    return ((p[0] & 0x07u) << 18) | ((p[1] & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6) |
           (p[3] & 0x3Fu);
  return '?';
}

}  // namespace

struct CFontGlyph::Face {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  hb_font_t* shaper = nullptr;  // made on the first vertical form
  TFontFaceMatch match;
  // Height of the em box's centre above the baseline: an upright glyph of
  // a vertical face is centred on it in its column.
  int32_t emCentre = 0;
  // Height of the em box's top above the baseline (26.6): where the top of
  // an upright glyph's cell stands when the face's own vertical metrics
  // cannot be trusted for it.
  FT_Pos emTop = 0;
  // The em height (26.6).
  FT_Pos em = 0;
  std::unordered_map<uint32_t, uint32_t> verticalGlyphs;

  ~Face() {
    if (shaper) hb_font_destroy(shaper);
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }

  // The glyph a vertical column shows for a character: its 'vert'
  // alternate where the face has one.
  FT_UInt VerticalGlyph(uint32_t cp, std::string_view lang) {
    auto it = verticalGlyphs.find(cp);
    if (it != verticalGlyphs.end()) return it->second;
    FT_UInt glyph = FT_Get_Char_Index(face, cp);
    if (!shaper) shaper = hb_ft_font_create_referenced(face);
    hb_buffer_t* buffer = hb_buffer_create();
    if (shaper && hb_buffer_allocation_successful(buffer)) {
      hb_buffer_add_utf32(buffer, &cp, 1, 0, 1);
      hb_buffer_set_direction(buffer, HB_DIRECTION_TTB);
      if (!lang.empty())
        hb_buffer_set_language(buffer,
                               hb_language_from_string(lang.data(), static_cast<int>(lang.size())));
      hb_buffer_guess_segment_properties(buffer);
      hb_shape(shaper, buffer, nullptr, 0);
      unsigned count = 0;
      const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
      if (count == 1) glyph = info[0].codepoint;
    }
    hb_buffer_destroy(buffer);
    verticalGlyphs.emplace(cp, glyph);
    return glyph;
  }
};

CFontGlyph::CFontGlyph(void* owner, const TFont& font) : owner_(owner), vertical_(font.IsVertical()) {
  CopyFontAttributes(font_, font);
}

CFontGlyph::~CFontGlyph() = default;

bool CFontGlyph::Open() {
  if (opened_) return face_ != nullptr;
  opened_ = true;
  auto f = std::make_unique<Face>();
  if (!MatchFontFace(font_.FaceName(), font_.Charset, font_.IsBold(), font_.IsItalic(), f->match))
    return false;
  if (FT_Init_FreeType(&f->library) != 0) {
    f->library = nullptr;
    return false;
  }
  if (FT_New_Face(f->library, f->match.File.c_str(), f->match.Index, &f->face) != 0) {
    f->face = nullptr;
    return false;
  }
  if (!FT_IS_SCALABLE(f->face)) return false;
  // The em height in pixels: the magnitude of the logical font's height.
  const FT_UInt em = static_cast<FT_UInt>(-font_.Height());
  if (FT_Set_Pixel_Sizes(f->face, 0, em) != 0) return false;
  f->emCentre = RoundPixels(
      FT_MulFix(f->face->ascender + f->face->descender, f->face->size->metrics.y_scale) / 2);
  // The ideographic em box's top: the typographic ascender, which such
  // faces set one em above their typographic descender; else the ascender.
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(f->face, FT_SFNT_OS2));
  const FT_Long top = os2 && os2->version != 0xFFFF && os2->sTypoAscender > os2->sTypoDescender
                          ? os2->sTypoAscender
                          : f->face->ascender;
  f->emTop = FT_MulFix(top, f->face->size->metrics.y_scale);
  f->em = static_cast<FT_Pos>(em) * 64;
  face_ = std::move(f);
  return true;
}

const std::string& CFontGlyph::FaceFamily() const {
  static const std::string none;
  return face_ ? face_->match.Family : none;
}

bool CFontGlyph::GetTextMetrics(TTextMetrics& tm) {
  tm = {};
  if (!Open()) return false;
  FT_Face face = face_->face;
  const FT_Fixed yScale = face->size->metrics.y_scale;
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
    tm.Ascent = RoundPixels(FT_MulFix(os2->usWinAscent, yScale));
    tm.Descent = RoundPixels(FT_MulFix(os2->usWinDescent, yScale));
    // The line gap beyond what the Windows ascent and descent already take
    // over the typographic ones.
    const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
    FT_Long gap = 0;
    if (hhea) {
      gap = hhea->Line_Gap - ((FT_Long{os2->usWinAscent} + os2->usWinDescent) -
                              (FT_Long{hhea->Ascender} - hhea->Descender));
      if (gap < 0) gap = 0;
    }
    tm.ExternalLeading = RoundPixels(FT_MulFix(gap, yScale));
  } else {
    const FT_Size_Metrics& m = face->size->metrics;
    tm.Ascent = RoundPixels(m.ascender);
    tm.Descent = RoundPixels(-m.descender);
    const int32_t extra = RoundPixels(m.height - (m.ascender - m.descender));
    tm.ExternalLeading = extra > 0 ? extra : 0;
  }
  tm.Height = tm.Ascent + tm.Descent;
  return true;
}

uint32_t CFontGlyph::ToUnicode(int32_t code) {
  if (code >= 0 && code < 0x80) return static_cast<uint32_t>(code);
  auto it = unicode_.find(code);
  if (it != unicode_.end()) return it->second;
  std::string bytes;
  if (code > 0xFF) bytes.push_back(static_cast<char>((code >> 8) & 0xFF));
  bytes.push_back(static_cast<char>(code & 0xFF));
  const uint32_t cp = FirstCodePoint(CodePageToUtf8(bytes, CharsetCodePage(font_.Charset)));
  unicode_.emplace(code, cp);
  return cp;
}

bool CFontGlyph::GetGlyph(int32_t code, GuardedPtr<uint8_t>& bitmap, int64_t& length) {
  code_ = code;
  metrics_ = {};
  bitmap.reset();
  length = 0;
  if (!Open()) return false;
  FT_Face face = face_->face;
  const uint32_t cp = ToUnicode(code);
  const bool verticalForm = vertical_ && code > 0xFF;
  const FT_UInt index = verticalForm ? face_->VerticalGlyph(cp, CharsetLanguage(font_.Charset))
                                     : FT_Get_Char_Index(face, cp);
  if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0) return false;
  FT_GlyphSlot slot = face->glyph;
  if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return false;
  if (face_->match.SyntheticItalic) FT_GlyphSlot_Oblique(slot);
  if (face_->match.SyntheticBold) FT_GlyphSlot_Embolden(slot);
  if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return false;
  const FT_Bitmap& bm = slot->bitmap;
  if (bm.width > static_cast<unsigned>(maxSide_) || bm.rows > static_cast<unsigned>(maxSide_))
    return false;
  const int32_t w = static_cast<int32_t>(bm.width), h = static_cast<int32_t>(bm.rows);

  if (!verticalForm) {
    metrics_ = {w, h, slot->bitmap_left, slot->bitmap_top,
                static_cast<int32_t>(slot->advance.x >> 6), static_cast<int32_t>(slot->advance.y >> 6)};
  } else {
    // The upright glyph sits at (left, top) from the vertical pen (the top
    // of its cell on the column's centre line); FreeType places that pen
    // at (horiBearingX − vertBearingX, horiBearingY + vertBearingY) from
    // the horizontal origin. Turned counter-clockwise, the glyph's metrics
    // are those that put it back there after the layout's clockwise turn,
    // with the column's centre line at the em centre above the baseline.
    //
    // Some faces carry vertical metrics that put single glyphs far from
    // where the rest of the face stands (a top bearing that is the glyph's
    // height, or hints that move the vertical origin): a glyph whose
    // vertical origin lies more than an eighth of an em (and a pixel) from
    // the em box's top stands on that top, as in a line across the page.
    const FT_Glyph_Metrics& m = slot->metrics;
    const int32_t left = slot->bitmap_left - RoundPixels(m.horiBearingX - m.vertBearingX);
    FT_Pos origin = m.horiBearingY + m.vertBearingY;
    const FT_Pos off = origin - face_->emTop;
    if ((off < 0 ? -off : off) > face_->em / 8 + 64) origin = face_->emTop;
    const int32_t top = RoundPixels(origin) - slot->bitmap_top;
    metrics_ = {h, w, top, face_->emCentre + left + w, static_cast<int32_t>(m.vertAdvance >> 6), 0};
  }
  if (w == 0 || h == 0) return true;  // no ink: the pen still advances
  if (bm.pixel_mode != FT_PIXEL_MODE_GRAY) return false;

  const int64_t stride = (int64_t{metrics_.BlackBoxX} + 3) & ~int64_t{3};
  const int64_t bytes = stride * metrics_.BlackBoxY;
  bitmap = GuardedAllocArray<uint8_t>(static_cast<uint64_t>(bytes), true);
  if (!bitmap) return false;
  const unsigned char* top =
      bm.pitch >= 0 ? bm.buffer : bm.buffer + static_cast<ptrdiff_t>(h - 1) * -bm.pitch;
  uint8_t* out = bitmap.get();
  for (int32_t y = 0; y < h; ++y) {
    const unsigned char* row = top + static_cast<ptrdiff_t>(y) * bm.pitch;
    if (!verticalForm) {
      uint8_t* dst = out + y * stride;
      for (int32_t x = 0; x < w; ++x) dst[x] = kLevelToByte[row[x]];
    } else {
      // Turned counter-clockwise: source (x, y) → (y, w − 1 − x).
      for (int32_t x = 0; x < w; ++x) out[(w - 1 - x) * stride + y] = kLevelToByte[row[x]];
    }
  }
  length = bytes;
  return true;
}

void CFontGlyph::GetBitmapSize(int64_t length, TRasterSize& size) const {
  const int64_t stride = (int64_t{metrics_.BlackBoxX} + 3) & ~int64_t{3};
  size.Width = static_cast<int32_t>(stride);
  size.Height = stride > 0 ? static_cast<int32_t>(length / stride) : 0;
}

bool MakeGlyphBold(TRasterSize& size, GuardedPtr<uint8_t>& bitmap) {
  const int64_t w = size.Width, rows = size.Height;
  if (!bitmap || w <= 0 || rows <= 0) return false;
  GuardedPtr<uint8_t> bold = GuardedAllocArray<uint8_t>(static_cast<uint64_t>((w + 1) * rows), true);
  if (!bold) {
    DebugLog().Write("makeFontBold: out of memory!");
    return false;
  }
  for (int64_t y = 0; y < rows; ++y) {
    const uint8_t* src = bitmap.get() + y * w;
    uint8_t* dst = bold.get() + y * (w + 1);
    std::memcpy(dst, src, static_cast<size_t>(w));
    for (int64_t x = 0; x < w; ++x) ChannelMaxWrite(dst + x + 1, 255, src[x]);
  }
  bitmap = std::move(bold);
  size.Width = static_cast<int32_t>(w + 1);
  return true;
}

}  // namespace kp
