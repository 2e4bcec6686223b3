// Flips, rotation and scaling.
#include <gtest/gtest.h>

#include <vector>

#include "filters/transform.h"
#include "raster/layerblend.h"
#include "testing/raster/fake_host.h"
#include "testing/filters/filter_layer.h"

using namespace kp;
using kp::testing::FilterLayer;

namespace {

// Checks flips, rotation and scaling by comparing whole pixel buffers: a turn or a mirrored scale
// must equal the matching flip, and a wide layer must give what a narrow one gives. RunOn restores
// the source, binds the context again with the keep-alpha flag it already had, expects a true
// answer and returns the pixels. A test can therefore call Bind with the flag once and have it
// hold for the RunOn calls after it. Tests about the answer itself, or about a mask, call the
// routines directly.
std::vector<uint32_t> RunOn(FilterLayer& f, TFltRoutine routine, const void* record, int32_t size) {
  f.Restore();
  f.Bind(nullptr, f.ctx.KeepAlpha);
  EXPECT_TRUE(routine(f.ctx, record, size));
  return f.Pixels();
}

// The angle is in degrees, and the other fields keep their defaults.
SFltRotate Rotate(float angle) {
  SFltRotate r;
  r.Angle = angle;
  return r;
}

// Sizes are in pixels. A negative one mirrors that axis, and zero leaves nothing of the content.
SFltScale Scale(int32_t w, int32_t h) {
  SFltScale r;
  r.Width = w;
  r.Height = h;
  return r;
}

}  // namespace

TEST(Transform, WholeTurnsCopyAndHalfTurnsTurn) {
  fakes::ScopedFakeHost host;
  FilterLayer f;
  f.Make(23, 17, [](int32_t x, int32_t y) { return kp::testing::NoisePixel(1, x, y) | 0xFF000000u; });
  const std::vector<uint32_t> source = f.Pixels();
  const auto turned = RunOn(f, Flt4Rot180, nullptr, 0);
  // Makes sure the source is not its own half turn; otherwise the two loops below could not tell a
  // copy from a turn.
  EXPECT_NE(turned, source);
  EXPECT_EQ(turned[0], source.back());
  for (float a : {360.0f, -720.0f, 0.0f}) {
    const SFltRotate r = Rotate(a);
    EXPECT_EQ(RunOn(f, Flt4Rotate, &r, 8), source) << a;
  }
  // 540 is a full turn plus 180, and -180 ends in the same place as 180. The match is exact, so no
  // resampling blur is tolerated.
  for (float a : {180.0f, -180.0f, 540.0f}) {
    const SFltRotate r = Rotate(a);
    EXPECT_EQ(RunOn(f, Flt4Rotate, &r, 8), turned) << a;
  }
}

TEST(Transform, ScalesToTheSizeAndItsMirrorsAreTheFlips) {
  fakes::ScopedFakeHost host;
  FilterLayer f;
  f.Make(21, 14, [](int32_t x, int32_t y) { return kp::testing::NoisePixel(1, x, y) | 0xFF000000u; });
  const std::vector<uint32_t> source = f.Pixels();
  const auto lr = RunOn(f, Flt4FlipLR, nullptr, 0), tb = RunOn(f, Flt4FlipTB, nullptr, 0),
             turned = RunOn(f, Flt4Rot180, nullptr, 0);
  // Index 20 is the last pixel of the first 21-pixel row; below, 21 * 13 is the first pixel of the
  // last of 14 rows.
  EXPECT_EQ(lr[0], source[20]);
  EXPECT_EQ(tb[0], source[21 * 13]);
  const struct {
    int32_t w, h;
    // A reference to one of the buffers above, which must outlive the table.
    const std::vector<uint32_t>& want;
  } cases[] = {{21, 14, source}, {-21, 14, lr}, {21, -14, tb}, {-21, -14, turned}};
  for (const auto& c : cases) {
    const SFltScale r = Scale(c.w, c.h);
    EXPECT_EQ(RunOn(f, Flt4Zoom, &r, 16), c.want) << c.w << "x" << c.h;
  }
  const SFltScale zero = Scale(0, 14);
  for (uint32_t p : RunOn(f, Flt4Zoom, &zero, 16)) ASSERT_EQ(p >> 24, 0u);
}

TEST(Transform, MaskedFlipTakesContentOnlyFromInside) {
  fakes::ScopedFakeHost host;
  FilterLayer f;
  f.Make(20, 10, [](int32_t x, int32_t) { return x < 10 ? 0xFFFF0000u : 0xFF0000FFu; });
  // The mask's box spans the layer, but its right part is only a sliver:
  // what mirrors in from outside the mask is transparent.
  f.SetMask([](int32_t x, int32_t y) -> uint8_t { return x < 10 || (x == 19 && y == 0) ? 255 : 0; });
  ASSERT_TRUE(Flt4FlipLR(f.ctx, nullptr, 0));
  // Column x takes its content from column 19 - x. For x from 0 to 9 that is 19 to 10, which the
  // mask leaves out below row 0, so these pixels turn transparent. In row 0 the single masked
  // pixel at column 19 does carry its blue across.
  for (int32_t y = 1; y < 10; ++y)
    for (int32_t x = 0; x < 10; ++x) ASSERT_EQ(f.At(x, y) >> 24, 0u) << x << "," << y;
  EXPECT_EQ(f.At(0, 0), 0xFF0000FFu);
  EXPECT_EQ(f.At(19, 0), 0xFFFF0000u);
  EXPECT_EQ(f.At(15, 5), 0xFF0000FFu);  // outside the mask: unchanged
}

TEST(Transform, AroundScaledContentProtectedAlphaTakesTheNeutralColourElseTransparent) {
  fakes::ScopedFakeHost host;
  FilterLayer f;
  f.Make(40, 40, [](int32_t, int32_t) { return 0xFF336699u; });
  const uint32_t neutral = BlendRowNeutralColor(f.ctx.BlendRow) & 0x00FFFFFFu;
  SFltScale half = Scale(20, 20);
  auto plain = RunOn(f, Flt4Zoom, &half, 16);
  // Index 0 is the corner, which the half-size image does not reach; 20 * 40 + 20 is the pixel at
  // (20, 20), which it covers.
  EXPECT_EQ(plain[0] >> 24, 0u);
  EXPECT_EQ(plain[20 * 40 + 20], 0xFF336699u);
  // Protected alpha is set in both places, the context here and the record on the next line. Both
  // are cleared again before the last run.
  f.Bind(nullptr, true);
  half.KeepAlpha = 1;
  auto kept = RunOn(f, Flt4Zoom, &half, 16);
  EXPECT_EQ(kept[0], 0xFF000000u | neutral);
  EXPECT_EQ(kept[20 * 40 + 20], 0xFF336699u);
  // At 45 degrees the corners of the square come free: they lie about 28 pixels from the centre,
  // while the turned square reaches only 20 in that direction.
  SFltRotate r = Rotate(45);
  r.KeepAlpha = 1;
  kept = RunOn(f, Flt4Rotate, &r, 8);
  EXPECT_EQ(kept[0], 0xFF000000u | neutral);
  f.Bind(nullptr, false);
  r.KeepAlpha = 0;
  plain = RunOn(f, Flt4Rotate, &r, 8);
  EXPECT_EQ(plain[0] >> 24, 0u);
  EXPECT_EQ(plain[20 * 40 + 20], 0xFF336699u);
}

// With Version 0 the answer is true even when the routine refuses the record, so the pixels are
// what tells the two cases apart.
TEST(Transform, FirstGenerationFormsAnswerTrue) {
  fakes::ScopedFakeHost host;
  FilterLayer f;
  f.Make(30, 20, [](int32_t x, int32_t y) { return kp::testing::NoisePixel(1, x, y); });
  SFltRotate r = Rotate(30);
  r.Version = 0;
  r.KeepAlpha = 1;  // refused inside, answered true
  EXPECT_TRUE(Flt4Rotate(f.ctx, &r, 8));
  EXPECT_TRUE(f.Unchanged());
  r.KeepAlpha = 0;
  EXPECT_TRUE(Flt4Rotate(f.ctx, &r, 8));
  EXPECT_FALSE(f.Unchanged());
  // Needed so that the last check sees the scaling alone and not what the rotation left behind.
  f.Restore();
  SFltScale s = Scale(45, 11);
  s.Version = 0;
  EXPECT_TRUE(Flt4Zoom(f.ctx, &s, 16));
  EXPECT_FALSE(f.Unchanged());
}

// A pattern near the right edge of a 32,768-px layer (16.16 positions past
// 2^31) gives the same pixels as the same pattern near the left edge.
TEST(Transform, WideLayersRotateAndScaleLikeNarrowOnes) {
  fakes::ScopedFakeHost host;
  // kRight is 32708, so the 40-pixel pattern ends at column 32747 and leaves 20 free columns on
  // its right, as kLeft leaves 20 on its left.
  constexpr int32_t kWide = 32768, kLeft = 20, kRight = kWide - 60;
  // Returns a closure holding its own copy of x0. The noise is taken at x - x0, so both sides get
  // the same 40 columns.
  auto pattern = [](int32_t x0) {
    return [x0](int32_t x, int32_t y) { return x >= x0 && x < x0 + 40 ? kp::testing::NoisePixel(4, x - x0, y) : 0u; };
  };
  auto box = [](int32_t x0) {
    return [x0](int32_t x, int32_t) -> uint8_t { return x >= x0 && x < x0 + 40 ? 255 : 0; };
  };
  const SFltRotate rot = Rotate(33);
  const SFltScale zoom = Scale(29, 9);
  // Indexed by side, then by routine; each entry collects 40 * 12 = 480 pixels.
  std::vector<uint32_t> results[2][2];
  for (int side = 0; side < 2; ++side) {
    const int32_t x0 = side ? kRight : kLeft;
    FilterLayer f;
    f.Make(kWide, 12, pattern(x0));
    f.SetMask(box(x0));
    const void* records[2] = {&rot, &zoom};
    TFltRoutine routines[2] = {Flt4Rotate, Flt4Zoom};
    for (int k = 0; k < 2; ++k) {
      f.Restore();
      f.Bind();
      ASSERT_TRUE(routines[k](f.ctx, records[k], k ? 16 : 8));
      // Reads relative to x0, so the two sides line up and can be compared directly.
      for (int32_t y = 0; y < 12; ++y)
        for (int32_t x = 0; x < 40; ++x) results[side][k].push_back(f.At(x0 + x, y));
    }
  }
  EXPECT_EQ(results[0][0], results[1][0]);
  EXPECT_EQ(results[0][1], results[1][1]);
}
