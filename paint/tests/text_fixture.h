// Text tests run on the fonts of the program's packages alone: fontconfig
// reads the tests' own configuration (the Debian font folders and the
// program's aliases), whatever the machine has installed besides.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "paint/font.h"
#include "paint/font_faces.h"
#include "paint/text_render.h"
#include "raster/codepage.h"
#include "raster/dib.h"

namespace kp::testing_text {

class TextTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("FONTCONFIG_FILE", KP_TEST_FONTCONFIG_FILE, 1);
    ASSERT_TRUE(ReloadFontConfiguration());
  }
};

inline TFont MakeFont(std::string name, int32_t points, uint8_t style = 0,
                      uint8_t charset = kShiftJisCharset) {
  TFont f;
  f.Name = std::move(name);
  f.Size = points;
  f.Style = style;
  f.Charset = charset;
  return f;
}

// CP932 bytes of UTF-8 text.
inline std::string Sjis(std::string_view utf8) { return Utf8ToCodePage(utf8, 932); }

struct Rendered {
  int32_t count = 0;
  TRectXYWH rect;
  TLogFontRecord record;
};

inline Rendered Render(TChannel& channel, const TFont& font, std::string_view bytes, int32_t x,
                       int32_t y, int32_t spacing = 0, int32_t leading = 0) {
  TRenderTextParams p;
  p.Font = font;
  p.Text = bytes;
  p.Target = &channel;
  p.X = x;
  p.Y = y;
  p.Spacing = spacing;
  p.Leading = leading;
  Rendered r;
  r.count = RenderText(p);
  r.rect = p.Result;
  r.record = p.LogFont;
  return r;
}

// The ink of a channel: the bounds of its non-zero pixels and those pixels,
// row by row.
struct Ink {
  TRectXYWH box;
  std::vector<uint8_t> pixels;
  bool operator==(const Ink& o) const {
    return box.w == o.box.w && box.h == o.box.h && pixels == o.pixels;
  }
};

inline Ink InkOf(const TChannel& c) {
  int32_t l = c.Width, t = c.Height, r = -1, b = -1;
  for (int32_t y = 0; y < c.Height; ++y)
    for (int32_t x = 0; x < c.Width; ++x)
      if (c.GetPixel(x, y)) {
        l = std::min(l, x);
        r = std::max(r, x);
        t = std::min(t, y);
        b = std::max(b, y);
      }
  Ink ink;
  if (r < 0) return ink;
  ink.box = {l, t, r - l + 1, b - t + 1};
  for (int32_t y = t; y <= b; ++y)
    for (int32_t x = l; x <= r; ++x) ink.pixels.push_back(c.GetPixel(x, y));
  return ink;
}

// The ink turned 90° clockwise (position kept).
inline Ink TurnedClockwise(const Ink& in) {
  Ink out;
  out.box = {in.box.x, in.box.y, in.box.h, in.box.w};
  out.pixels.resize(in.pixels.size());
  for (int32_t y = 0; y < out.box.h; ++y)
    for (int32_t x = 0; x < out.box.w; ++x)
      out.pixels[static_cast<size_t>(y * out.box.w + x)] =
          in.pixels[static_cast<size_t>((in.box.h - 1 - x) * in.box.w + y)];
  return out;
}

}  // namespace kp::testing_text
