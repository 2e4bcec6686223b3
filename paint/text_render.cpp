#include "paint/text_render.h"

#include <algorithm>

#include "paint/glyph.h"
#include "raster/codepage.h"
#include "raster/pixelops.h"

namespace kp {

namespace {

// A glyph bitmap (size.Width bytes a row, size.Height rows) composited into
// the channel with its top-left at (x0, y0), turned clockwise for a vertical
// face; coverage combines as a union. The part inside the channel goes to
// drawn; false when no part is inside.
bool CompositeGlyph(TChannel& target, const uint8_t* bitmap, const TRasterSize& size, int64_t x0,
                    int64_t y0, bool turned, TRectLTRB& drawn) {
  const int64_t stride = size.Width, rows = size.Height;
  const int64_t w = turned ? rows : stride, h = turned ? stride : rows;
  const int64_t left = std::max<int64_t>(x0, 0), top = std::max<int64_t>(y0, 0);
  const int64_t right = std::min<int64_t>(x0 + w, target.Width);
  const int64_t bottom = std::min<int64_t>(y0 + h, target.Height);
  if (left >= right || top >= bottom) return false;
  for (int64_t y = top; y < bottom; ++y) {
    uint8_t* out = PixelAddress8(target, 0, static_cast<int32_t>(y));
    const int64_t i = y - y0;
    if (!turned) {
      const uint8_t* src = bitmap + i * stride;
      for (int64_t x = left; x < right; ++x) BlendByte(out[x], 255, src[x - x0]);
    } else {
      // Destination (column j, row i) takes source (column i, row rows − 1 − j).
      for (int64_t x = left; x < right; ++x)
        BlendByte(out[x], 255, bitmap[(rows - 1 - (x - x0)) * stride + i]);
    }
  }
  drawn = {static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right),
           static_cast<int32_t>(bottom)};
  return true;
}

}  // namespace

int32_t RenderText(TRenderTextParams& p) {
  p.Result = {};
  CFontGlyph glyph(p.Owner, p.Font);
  const bool vertical = glyph.IsVertical();
  TTextMetrics tm;
  if (!CDibCore::IsReady(p.Target) || !glyph.GetTextMetrics(tm)) return -1;
  p.LogFont = MakeLogFontRecord(p.Font);

  // Pen positions in 64 bits: spacing and leading of ±999 over a long text
  // must not wrap around into the channel.
  const int64_t lineAdvance = int64_t{tm.Height} + tm.ExternalLeading + p.Leading;
  int64_t lineX = p.X, lineY = p.Y, penX = p.X, penY = p.Y;
  TChannel& target = *p.Target;
  target.Fill(0);
  int32_t count = 0;
  TRectLTRB bounds{};

  const auto* text = reinterpret_cast<const uint8_t*>(p.Text.data());
  const size_t n = p.Text.size();
  size_t at = 0;
  while (at < n && text[at] != 0) {
    int32_t code = text[at++];
    // A lead byte at the end of the text stands alone: the end is never
    // taken for a trail byte.
    if (IsLeadByte(static_cast<uint8_t>(code)) && at < n && text[at] != 0) code = (code << 8) | text[at++];
    if (code == 13) {
      if (vertical)
        lineX -= lineAdvance;  // columns run right to left
      else
        lineY += lineAdvance;
      penX = lineX;
      penY = lineY;
      if (at < n && text[at] == 10) ++at;
      continue;
    }

    GuardedPtr<uint8_t> bitmap;
    int64_t length = 0;
    if (!glyph.GetGlyph(code, bitmap, length)) continue;
    const TGlyphMetrics m = glyph.Metrics();
    bool bold = false;
    if (length > 0) {
      TRasterSize size;
      glyph.GetBitmapSize(length, size);
      if (glyph.IsBold() && MakeGlyphBold(size, bitmap)) bold = true;
      const int64_t x0 = vertical ? penX + m.OriginY - m.BlackBoxY : penX + m.OriginX;
      const int64_t y0 = vertical ? penY + m.OriginX : penY - m.OriginY;
      TRectLTRB drawn;
      if (CompositeGlyph(target, bitmap.get(), size, x0, y0, vertical, drawn)) {
        if (count == 0)
          bounds = drawn;
        else
          UnionLTRB(bounds, drawn);
        ++count;
      }
      bitmap.reset();
    }
    const int64_t along = m.CellIncX + int64_t{p.Spacing} + (bold ? 1 : 0);
    const int64_t across = m.CellIncY + int64_t{p.Leading};
    if (!vertical) {
      if (m.CellIncX > 0) penX += along;
      if (m.CellIncY > 0) penY += across;
    } else {
      if (m.CellIncX > 0) penY += along;
      if (m.CellIncY > 0) penX += across;
    }
  }
  if (count > 0) LTRBToXYWH(bounds, p.Result);
  return count;
}

}  // namespace kp
