// A text renderer for the kit's tests: every character is a cell of fixed
// size, drawn as a filled box, so pictures with text are exact and need no
// fonts. Measuring answers the cells' extent.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "kit/text_renderer.h"

namespace kp::testing {

class FixedCellTextRenderer final : public ITextRenderer {
 public:
  static constexpr int32_t kCellWidth = 10, kCellHeight = 16;

  // The characters (UTF-8 code points) of a text.
  static int32_t Cells(std::string_view text) {
    return static_cast<int32_t>(std::count_if(text.begin(), text.end(), [](char c) {
      return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
  }

  bool DrawText(const TTextTarget& target, std::string_view text, const TRectLTRB& rect,
                uint32_t format, uint32_t colour, const TFont& font) override {
    ++Draws;
    LastFont = font;
    if (!target.Bits || Fail) return false;
    const int32_t cells = Cells(text);
    for (int32_t i = 0; i < cells; ++i) {
      // A box one pixel inside the cell.
      const int32_t x0 = rect.l + i * kCellWidth + 1, y0 = rect.t + 1;
      for (int32_t y = y0; y < y0 + kCellHeight - 2; ++y)
        for (int32_t x = x0; x < x0 + kCellWidth - 2; ++x) {
          if (x < 0 || y < 0 || x >= target.Width || y >= target.Height) continue;
          if (!(format & kDtNoClip) && (x >= rect.r || y >= rect.b)) continue;
          target.Bits[static_cast<ptrdiff_t>(y) * target.Width + x] = 0xFF000000u | colour;
        }
    }
    return true;
  }

  bool MeasureText(std::string_view text, TRectLTRB& rect, uint32_t, const TFont& font) override {
    LastFont = font;
    if (Fail) return false;
    rect.r = rect.l + Cells(text) * kCellWidth;
    rect.b = rect.t + kCellHeight;
    return true;
  }

  bool Fail = false;  // every call fails
  int Draws = 0;
  TFont LastFont;
};

}  // namespace kp::testing
