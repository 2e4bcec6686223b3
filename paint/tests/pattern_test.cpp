// Patterns: where bitmap patterns and tones are read against the image,
// inversion, scale ranges, tiled and raw previews, and tones whose generator
// refuses them or is not theirs.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "paint/pattern.h"

namespace kp {
namespace {

// Inside 64 × 64 the largest value is 63 + 189 + 1 = 253, so nothing wraps and nothing is 0. A 0
// from ValueAt therefore cannot be mistaken for a card pixel.
uint8_t Card(int32_t x, int32_t y) { return static_cast<uint8_t>(x + 3 * y + 1); }

// A 64 × 64 bitmap pattern holding Card.
std::unique_ptr<CPat8> CardPattern() {
  auto p = std::make_unique<CPat8>(64, 64);
  for (int32_t y = 0; y < 64; ++y)
    for (int32_t x = 0; x < 64; ++x) *p->PixelPtr(x, y) = Card(x, y);
  p->SetValid(true);
  return p;
}

SToneAttr Tone(uint32_t kind, float resolution, float lineCount, float density, float angle) {
  SToneAttr a;
  a.Kind = kind;
  a.Resolution = resolution;
  a.LineCount = lineCount;
  a.Density = density;
  a.Angle = angle;
  a.Softness = 8;
  a.Name = "tone";
  return a;
}

// Takes 20 × 20 samples from −9 to 29 through ValueAt, so two patterns compare equal only if
// origin and inversion act alike too, not just the stored pixels.
std::vector<uint8_t> Values(const CPatObj& p) {
  std::vector<uint8_t> v;
  for (int32_t y = -9; y < 30; y += 2)
    for (int32_t x = -9; x < 30; x += 2) v.push_back(p.ValueAt(x, y));
  return v;
}

TEST(Pattern, BitmapIsReadAtPixelPlusOriginWrappingBothWays) {
  auto p = CardPattern();
  p->OriginX = 10;
  EXPECT_EQ(p->ValueAt(0, 0), Card(10, 0));
  EXPECT_EQ(p->ValueAt(-1, 0), Card(9, 0));
  EXPECT_EQ(p->ValueAt(54, 0), Card(0, 0));
  // −75 + 10 = −65, and the C++ remainder of that by 64 is −1. The wrap has to turn it into 63, or
  // the read would fall before the row.
  EXPECT_EQ(p->ValueAt(-75, -1), Card(63, 63));
  EXPECT_EQ(p->ValueAt(3, 64 * 5 + 2), Card(13, 2));
  // Pixel plus origin no longer fits 32 bits here. No value is compared: the calls only have to
  // return without a signed overflow or a read outside the pixels.
  p->OriginY = INT32_MAX;
  p->ValueAt(INT32_MAX, INT32_MAX);
  p->ValueAt(INT32_MIN, INT32_MIN);

  // Inverted answers 255 − v.
  p->OriginX = p->OriginY = 0;
  *p->PixelPtr(0, 0) = 0;
  *p->PixelPtr(1, 0) = 200;
  p->Inverted = 1;
  EXPECT_EQ(p->ValueAt(0, 0), 255);
  EXPECT_EQ(p->ValueAt(1, 0), 55);
  // PixelPtr does not wrap as ValueAt does: column 64 is outside and gives null.
  EXPECT_EQ(p->PixelPtr(64, 0), nullptr);

  // A pattern without pixels is never sampled nor divided by.
  CPat8 none(0, 0);
  EXPECT_EQ(none.ValueAt(5, 5), 0);
  // Marking it valid has no effect while there are no pixels.
  none.SetValid(true);
  EXPECT_FALSE(none.Valid);
  // A channel smaller than the nominal size is not read past.
  auto small = CardPattern();
  TChannel four(4, 4);
  four.Fill(9);
  // The channel is replaced but the nominal 64 stays, so wrapping still happens at 64, and
  // positions from 4 to 63 have no pixel and answer 0.
  ASSERT_TRUE(small->SetChannel(four));
  EXPECT_EQ(small->Width, 64);
  EXPECT_EQ(small->ValueAt(3, 3), 9);
  EXPECT_EQ(small->ValueAt(40, 3), 0);
}

TEST(Pattern, ToneIsReadAtPixelMinusOrigin) {
  CPat8Tone tone;
  const SToneAttr attr = Tone(0, 300, 40, 30, 25);
  // Without a generator passed in, the tone makes and owns one. The false does not keep it from
  // running, as there are no stored pixels to take instead.
  ASSERT_TRUE(tone.Generate(&attr, nullptr, false, nullptr));
  ASSERT_TRUE(tone.OwnsMaker());
  const CToneMaker& maker = *tone.Maker();
  tone.OriginX = 10;
  // A tone subtracts its origin, 10 − 10 = 0, where a bitmap pattern adds it. Sharing one formula
  // between the two would shift one of them the wrong way.
  EXPECT_EQ(tone.ValueAt(10, 0), maker.ToneValueAt(0, 0));
  for (int32_t y = -5; y < 20; y += 3)
    for (int32_t x = -5; x < 40; x += 3) ASSERT_EQ(tone.ValueAt(x, y), maker.ToneValueAt(x - 10, y));
  const std::vector<uint8_t> plain = Values(tone);
  tone.Inverted = 1;
  const std::vector<uint8_t> inverted = Values(tone);
  for (size_t i = 0; i < plain.size(); ++i) EXPECT_EQ(inverted[i], 255 - plain[i]);
  // The channel holds the tone from the image origin.
  EXPECT_EQ(tone.Channel()->GetPixel(7, 9), maker.ToneValueAt(7, 9));
  EXPECT_TRUE(tone.Valid);
  EXPECT_EQ(tone.Attr().Name, "tone");
}

TEST(Pattern, SizesAndScaleRanges) {
  struct Case {
    std::unique_ptr<CPatObj> pattern;
    int32_t minimum, maximum;
  };
  // Tones with stored pixels: their attributes are taken as they are.
  TChannel stored(64, 64);
  stored.Fill(0);
  auto tone = [&](float resolution, float lineCount) {
    auto t = std::make_unique<CPat8Tone>();
    const SToneAttr a = Tone(0, resolution, lineCount, 50, 0);
    // With pixels supplied, even a line count of 0 or a NaN resolution is accepted, which
    // RefusedToneKeepsWhatItHad shows being turned down when the generator has to run.
    EXPECT_TRUE(t->Generate(&a, nullptr, false, &stored));
    return t;
  };
  // Limits are in percent. A bitmap's minimum keeps its shorter side at 10 pixels: 1000 / 40 = 25.
  // For 1500 that would be below 1, hence the floor. A tone divides by its pitch, resolution /
  // line count: 350 / 6 gives 58 and 12750 / 6 gives 2125.
  Case cases[] = {
      {std::make_unique<CPat8>(100, 40), 25, 200},
      {std::make_unique<CPat8>(3, 500), 333, 333},  // crossed: the minimum wins
      {std::make_unique<CPat8>(2000, 1500), 1, 200},  // above 1000 pixels: still 1 %
      {tone(300, 60), 70, 2550},         // pitch 5: 3.5 .. 127.5 pixels
      {tone(600, 100), 58, 2125},        // pitch 6
      {std::make_unique<CPat8>(0, 40), 100, 100},  // no size to divide by
      {tone(300, 0), 100, 100},          // a line count of 0 has no pitch
      {tone(0, 60), 100, 100},
      {tone(std::nanf(""), 60), 100, 100},
  };
  for (const Case& c : cases) {
    // Starting at −1 shows up a path that returns without writing its outputs.
    int32_t lo = -1, hi = -1;
    c.pattern->GetScaleRange(lo, hi);
    EXPECT_EQ(lo, c.minimum) << c.pattern->Width << "x" << c.pattern->Height;
    EXPECT_EQ(hi, c.maximum) << c.pattern->Width << "x" << c.pattern->Height;
  }
  int32_t w, h;
  // A generated tone reports 100 × 100 even though the channel stored here is 64 × 64; one never
  // generated reports 64.
  cases[3].pattern->GetSize(w, h);
  EXPECT_EQ(w, 100);
  EXPECT_EQ(h, 100);
  CPat8Tone ungenerated;
  ungenerated.GetSize(w, h);
  EXPECT_EQ(w, 64);
  cases[0].pattern->GetSize(w, h);
  EXPECT_EQ(w, 100);
  EXPECT_EQ(h, 40);
}

// DrawTiled hands each rectangle to the virtual DrawTile, so recording them there tests the walk
// without any painting.
class TileRecorder : public CPat8 {
 public:
  using CPat8::CPat8;
  std::vector<TRectXYWH> tiles;
  void DrawTile(TMTC&, const TRectXYWH& rect) override { tiles.push_back(rect); }
};

TEST(Pattern, DrawTiledWalksPatternSizedTiles) {
  TMTC image(100, 200);
  TileRecorder p(64, 64);
  // Tiles start at the rectangle's own corner, not on a grid of the image, and the last is cut:
  // 130 = 64 + 64 + 2.
  p.DrawTiled(image, {10, 20, 50, 130});
  EXPECT_EQ(p.tiles, (std::vector<TRectXYWH>{{10, 20, 50, 64}, {10, 84, 50, 64}, {10, 148, 50, 2}}));
  p.tiles.clear();
  // Clipping leaves x 0 to 100 and y 190 to 200. The walk starts from that clipped corner, so the
  // widths are 64 and 36.
  p.DrawTiled(image, {-30, 190, 200, 40});  // clipped to the image first
  EXPECT_EQ(p.tiles, (std::vector<TRectXYWH>{{0, 190, 64, 10}, {64, 190, 36, 10}}));
  // A step of width 0 would never move forward, so such a pattern must draw nothing at all.
  TileRecorder flat(0, 64);
  flat.DrawTiled(image, {0, 0, 10, 10});
  EXPECT_TRUE(flat.tiles.empty());
}

TEST(Pattern, PreviewsDrawGreyInverted) {
  // A bitmap tile is the raw channel: no origin, no inversion; alpha stays.
  auto p = CardPattern();
  p->OriginX = 5;
  p->Inverted = 1;
  TMTC image(70, 70);
  image.Fill(0x40000000);
  p->DrawTiled(image, {0, 0, 70, 70});
  for (const TPoint q : {TPoint{0, 0}, TPoint{63, 10}, TPoint{64, 3}, TPoint{69, 69}}) {
    // Neither OriginX = 5 nor Inverted enters the expected value. At (64, 3) the card repeats from
    // column 0: 255 − 10 = 245, and the factor 0x010101 puts it into all three colour bytes.
    const uint8_t v = static_cast<uint8_t>(255 - Card(q.x % 64, q.y % 64));
    EXPECT_EQ(image.GetPixel(q.x, q.y), 0x40000000u | v * 0x010101u) << q.x << "," << q.y;
  }

  // A tone's Draw repeats its own channel in bands of 64: grey with alpha
  // 255, 0 as a transparent pixel, then R, G, B inverted.
  CPat8Tone tone;
  // A pitch of 7 / 1 = 7 does not divide 64, so a Draw that ran on past column 64 instead of
  // repeating the channel can show up.
  const SToneAttr attr = Tone(1, 7, 1, 50, 0);
  ASSERT_TRUE(tone.Generate(&attr, nullptr, true, nullptr));
  TMTC drawn(70, 150);
  drawn.Fill(0x12345678);
  tone.Draw(drawn, {0, 0, 70, 150});
  int32_t zeros = 0;
  for (int32_t y = 0; y < 150; ++y) {
    for (int32_t x = 0; x < 70; ++x) {
      const uint8_t v = tone.Channel()->GetPixel(x % 64, y % 64);
      zeros += v == 0;
      ASSERT_EQ(drawn.GetPixel(x, y), v ? 0xFF000000u | (255 - v) * 0x010101u : 0x00FFFFFFu) << x << "," << y;
    }
  }
  // Makes sure that the transparent case in the loop was really met.
  EXPECT_GT(zeros, 0);
  // Its tile preview reads the generator: alpha stays.
  drawn.Fill(0x80000000);
  tone.DrawTiled(drawn, {3, 4, 20, 10});
  // The generator is asked for image position (5, 6), not for the offset (2, 2) within the tile.
  EXPECT_EQ(drawn.GetPixel(5, 6), 0x80000000u | (255 - tone.Maker()->ToneValueAt(5, 6)) * 0x010101u);
  EXPECT_EQ(drawn.GetPixel(2, 6), 0x80000000u);
}

TEST(Pattern, RefusedToneKeepsWhatItHad) {
  CPat8Tone tone;
  const SToneAttr good = Tone(0, 300, 40, 30, 25);
  ASSERT_TRUE(tone.Generate(&good, nullptr, true, nullptr));
  const CToneMaker* maker = tone.Maker();
  const std::vector<uint8_t> before = Values(tone);
  // In turn: no lines, a pitch of 2 / 1 = 2 pixels, an angle of 95, and a NaN resolution. NaN
  // makes every less-than or greater-than test false, so a check that only looks for values
  // outside a range would let it through.
  const SToneAttr refused[] = {Tone(0, 300, 0, 30, 25), Tone(0, 2, 1, 30, 25), Tone(0, 300, 40, 30, 95),
                               Tone(0, std::nanf(""), 40, 30, 25)};
  for (const SToneAttr& a : refused) {
    EXPECT_FALSE(tone.Generate(&a, nullptr, true, nullptr));
    EXPECT_EQ(tone.Maker(), maker);
    EXPECT_EQ(Values(tone), before);
    // The attributes have to survive along with generator and pixels, so a refusal must not leave
    // a mix of old and new.
    EXPECT_FLOAT_EQ(tone.Attr().LineCount, 40);
  }
  EXPECT_FALSE(tone.Generate(nullptr, nullptr, true, nullptr));

  // A tone never generated has no generator to sample: it reads and draws
  // nothing.
  CPat8Tone fresh;
  // The first Generate failing must not leave a generator behind; the reads and the tile below
  // then have nothing to sample.
  EXPECT_FALSE(fresh.Generate(&refused[0], nullptr, true, nullptr));
  EXPECT_EQ(fresh.Maker(), nullptr);
  EXPECT_FALSE(fresh.Valid);
  EXPECT_EQ(fresh.ValueAt(3, 3), 0);
  TMTC image(8, 8);
  image.Fill(0x11111111);
  fresh.DrawTile(image, {0, 0, 8, 8});
  EXPECT_EQ(image.GetPixel(4, 4), 0x11111111u);
}

TEST(Pattern, StoredPixelsAreTakenWithoutRegeneration) {
  TChannel stored(32, 16);
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 32; ++x) *PixelAddress8(stored, x, y) = Card(x, y);
  // Declared before the tone and so destroyed after it, which matters because the tone only
  // borrows it.
  CToneMaker shared;
  CPat8Tone tone;
  const SToneAttr attr = Tone(0, 300, 40, 30, 25);
  ASSERT_TRUE(tone.Generate(&attr, &shared, false, &stored));
  EXPECT_FALSE(shared.IsReady());  // not run
  EXPECT_EQ(tone.Maker(), &shared);
  EXPECT_FALSE(tone.OwnsMaker());
  EXPECT_EQ(tone.Channel()->Width, 32);
  EXPECT_EQ(tone.Width, 64);
  EXPECT_EQ(tone.Channel()->GetPixel(31, 15), Card(31, 15));
  EXPECT_TRUE(tone.Valid);
}

TEST(Pattern, CopiesKeepPixelsAndOwnOrShareTheGenerator) {
  auto p = CardPattern();
  p->Inverted = 1;
  p->Name = "card";
  p->OriginX = 4;
  auto copy = CPat8::CreateCopy(*p);
  EXPECT_NE(copy->Id, p->Id);
  EXPECT_TRUE(copy->Valid);
  EXPECT_EQ(copy->Name, "card");
  // Equal samples cover the copied origin and inversion as well as the pixels.
  EXPECT_EQ(Values(*copy), Values(*p));

  CPat8Tone owning;
  const SToneAttr attr = Tone(3, 300, 30, 40, 10);
  ASSERT_TRUE(owning.Generate(&attr, nullptr, true, nullptr));
  auto ownCopy = CPat8Tone::CreateCopy(owning);
  EXPECT_TRUE(ownCopy->OwnsMaker());
  EXPECT_NE(ownCopy->Maker(), owning.Maker());
  EXPECT_FLOAT_EQ(ownCopy->Attr().LineCount, 30);
  EXPECT_EQ(ownCopy->Channel()->GetPixel(5, 5), owning.Channel()->GetPixel(5, 5));
  // The pixels were copied, but ValueAt asks the generator, so the copy answers 0 until Generate
  // has run on it.
  EXPECT_EQ(ownCopy->ValueAt(5, 5), 0);  // its generator is not configured yet
  ASSERT_TRUE(ownCopy->Generate(&attr, nullptr, true, nullptr));
  EXPECT_EQ(Values(*ownCopy), Values(owning));

  CToneMaker shared;
  CPat8Tone sharing;
  ASSERT_TRUE(sharing.Generate(&attr, &shared, true, nullptr));
  auto shareCopy = CPat8Tone::CreateCopy(sharing);
  // A copy of a sharing tone points to the same generator and does not own it either, so that
  // generator must outlive both.
  EXPECT_EQ(shareCopy->Maker(), &shared);
  EXPECT_FALSE(shareCopy->OwnsMaker());
}

}  // namespace
}  // namespace kp
