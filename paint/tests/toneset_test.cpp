// The tone set in memory: ApplyTone over the working copy, the working copy
// at an item's scale (and when none can be made), the delete rules, the
// built-in dot patterns, the change handler, and the tool window's set.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "paint/toneset.h"
#include "paint/tool_window.h"
#include "raster/host.h"
#include "raster/memory.h"
#include "testing/paint/fake_tool_window.h"
#include "testing/raster/fake_host.h"

namespace kp {
namespace {

std::unique_ptr<TChannel> Filled(int32_t w, int32_t h, uint8_t (*value)(int32_t, int32_t)) {
  auto c = std::make_unique<TChannel>(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) *PixelAddress8(*c, x, y) = value(x, y);
  return c;
}

SToneAttr Tone(float pitch, float density, float angle = 0) {
  SToneAttr a;
  a.Kind = 1;
  a.Resolution = pitch;
  a.LineCount = 1;
  a.Density = density;
  a.Angle = angle;
  a.Name = "dots";
  return a;
}

TEST(ToneSet, ApplyToneScalesCoverageByTheWorkingCopy) {
  CToneMngr set;
  EXPECT_EQ(set.ApplyTone(3, 3, 128), 128);  // nothing current: passed through
  const auto pixels = Filled(2, 1, [](int32_t x, int32_t) -> uint8_t { return x == 0 ? 255 : 0; });
  ASSERT_EQ(set.AddPattern(*pixels, 100, nullptr), 0);
  EXPECT_EQ(set.ApplyTone(0, 0, 128), 128);  // added, not yet current
  ASSERT_EQ(set.SetCurrentIndex(0), 0);
  EXPECT_EQ(set.ApplyTone(0, 0, 128), 128);
  EXPECT_EQ(set.ApplyTone(1, 0, 128), 0);
  EXPECT_EQ(set.ApplyTone(2, 7, 200), 200);
  set.PatternOffsetX = 1;
  EXPECT_EQ(set.ApplyTone(0, 0, 128), 0);
  EXPECT_EQ(set.ApplyTone(INT32_MAX, INT32_MIN, 128), 128);
  // The item's inversion and origin reach the working copy.
  set.PatternOffsetX = 0;
  auto* item = static_cast<CPat8*>(set.GetItem(0));
  item->Inverted = 1;
  item->OriginX = 1;
  set.GetWorkingPattern();
  EXPECT_EQ(set.ApplyTone(0, 0, 128), 128);
  EXPECT_EQ(set.WorkingCopy()->Scale, 100);
}

TEST(ToneSet, DeletingKeepsTheCurrentItemCurrent) {
  CToneMngr set;
  for (int i = 0; i < 5; ++i) {
    const auto c = Filled(1, 1, [](int32_t, int32_t) -> uint8_t { return 9; });
    ASSERT_EQ(set.AddPattern(*c, 100, nullptr), i);
    set.GetItem(i)->Name = std::to_string(i);
  }
  auto current = [&] { return set.Current() ? set.Current()->Name : std::string("none"); };
  set.SetCurrentIndex(3);
  set.SetModified(false);

  ASSERT_TRUE(set.Delete(0));  // before the current one
  EXPECT_EQ(set.CurrentIndex(), 2);
  EXPECT_EQ(current(), "3");
  EXPECT_TRUE(set.Modified());
  ASSERT_TRUE(set.Delete(2));  // the current one: the next takes its place
  EXPECT_EQ(set.CurrentIndex(), 2);
  EXPECT_EQ(current(), "4");
  EXPECT_EQ(set.WorkingCopy()->Name, "4");
  ASSERT_TRUE(set.Delete(2));  // the current and last: the new last
  EXPECT_EQ(set.CurrentIndex(), 1);
  EXPECT_EQ(current(), "2");
  set.SetCurrentIndex(0);
  ASSERT_TRUE(set.Delete(1));  // after the current one
  EXPECT_EQ(current(), "1");
  EXPECT_FALSE(set.Delete(1));
  EXPECT_FALSE(set.Delete(-1));
  ASSERT_TRUE(set.Delete(0));
  EXPECT_EQ(set.CurrentIndex(), -1);
  EXPECT_EQ(set.WorkingCopy(), nullptr);
  EXPECT_EQ(set.SetCurrentIndex(4), -1);

  // Inserting before the current item keeps it current.
  for (int i = 0; i < 2; ++i) set.AddPattern(*Filled(1, 1, [](int32_t, int32_t) -> uint8_t { return 1; }), 100, nullptr);
  set.SetCurrentIndex(1);
  CPatObj* was = set.Current();
  EXPECT_EQ(set.Insert(0, std::make_unique<CPat8>(2, 2)), 0);
  EXPECT_EQ(set.CurrentIndex(), 2);
  EXPECT_EQ(set.Current(), was);
  EXPECT_EQ(set.Insert(9, std::make_unique<CPat8>(2, 2)), -1);
}

TEST(ToneSet, ScaledToneWorksAtTheScaledPitch) {
  CToneMngr set;
  ASSERT_EQ(set.AddTone(Tone(6, 50), true, nullptr), 0);
  set.GetItem(0)->Scale = 200;
  set.SetCurrentIndex(0);
  auto* working = static_cast<CPat8Tone*>(set.WorkingCopy());
  ASSERT_NE(working, nullptr);
  EXPECT_TRUE(working->IsTone());
  EXPECT_FLOAT_EQ(working->Attr().Resolution, 12);
  EXPECT_FLOAT_EQ(set.Maker().Pitch(), 12);
  EXPECT_EQ(working->Scale, 100);
  EXPECT_EQ(working->Name, "dots");
  bool differsAtSix = false;
  for (int32_t y = 0; y < 24; ++y) {
    for (int32_t x = 0; x < 24; ++x) {
      EXPECT_EQ(set.ApplyTone(x, y, 255), set.ApplyTone(x + 12, y, 255));
      EXPECT_EQ(set.ApplyTone(x, y, 255), set.ApplyTone(x, y + 12, 255));
      differsAtSix |= set.ApplyTone(x, y, 255) != set.ApplyTone(x + 6, y, 255);
    }
  }
  EXPECT_TRUE(differsAtSix);
  // The item itself keeps the pixels it was made with.
  EXPECT_EQ(set.GetItem(0)->Channel()->GetPixel(3, 3), 255);
  EXPECT_EQ(set.GetItem(0)->Channel()->GetPixel(9, 9), 255);
}

TEST(ToneSet, StoredTonePixelsAreKeptAndTheWorkingCopyRegenerated) {
  CToneMngr set;
  const auto stored = Filled(64, 64, [](int32_t x, int32_t y) -> uint8_t { return static_cast<uint8_t>(x * y); });
  ASSERT_EQ(set.AddTone(Tone(6, 50), false, stored.get()), 0);
  EXPECT_EQ(set.GetItem(0)->Channel()->GetPixel(7, 5), 35);
  EXPECT_EQ(set.GetItem(0)->Name, "dots");
  set.SetCurrentIndex(0);
  EXPECT_EQ(set.ApplyTone(3, 3, 255), 255);  // the centre of a pitch-6 dot
  EXPECT_EQ(set.ApplyTone(0, 0, 255), 0);
}

TEST(ToneSet, AddingAToneLeavesTheWorkingCopyAsItWas) {
  CToneMngr set;
  set.AddTone(Tone(9, 30, 20), true, nullptr);
  set.SetCurrentIndex(0);
  std::vector<uint8_t> before;
  for (int32_t x = 0; x < 200; ++x) before.push_back(set.ApplyTone(x, x / 3, 255));
  ASSERT_EQ(set.AddTone(Tone(4, 70, 45), true, nullptr), 1);
  for (int32_t x = 0; x < 200; ++x) EXPECT_EQ(set.ApplyTone(x, x / 3, 255), before[x]) << x;
  EXPECT_EQ(set.AddTone(Tone(1, 50), true, nullptr), -1);  // refused: nothing added
  EXPECT_EQ(set.Count(), 2);
}

TEST(ToneSet, BitmapWorkingCopyIsAreaAveragedAtItsScale) {
  CToneMngr set;
  // 2 × 2 blocks of 0 and 255, in a 4 × 4 checker.
  const auto blocks = Filled(4, 4, [](int32_t x, int32_t y) -> uint8_t { return (x / 2 + y / 2) % 2 ? 255 : 0; });
  const TPoint origin{1, 2};
  ASSERT_EQ(set.AddPattern(*blocks, 50, &origin), 0);
  set.SetCurrentIndex(0);
  const CPat8* working = set.WorkingCopy();
  ASSERT_NE(working, nullptr);
  EXPECT_EQ(working->Width, 2);
  EXPECT_EQ(working->Height, 2);
  EXPECT_EQ(working->Channel()->GetPixel(0, 0), 0);
  EXPECT_EQ(working->Channel()->GetPixel(1, 0), 255);
  EXPECT_EQ(working->Channel()->GetPixel(0, 1), 255);
  EXPECT_EQ(working->OriginX, 1);
  EXPECT_EQ(working->OriginY, 2);
  EXPECT_EQ(set.ApplyTone(0, 0, 200), 200);  // reads (1, 0) of the copy
  // Scale 1 of a 4 × 4 pattern: one pixel, the mean.
  set.GetItem(0)->Scale = 1;
  set.GetWorkingPattern();
  ASSERT_NE(set.WorkingCopy(), nullptr);
  EXPECT_EQ(set.WorkingCopy()->Width, 1);
  EXPECT_EQ(set.WorkingCopy()->Channel()->GetPixel(0, 0), 127);
}

TEST(ToneSet, NoWorkingCopyWhenNoneCanBeMade) {
  CToneMngr set;
  const auto c = Filled(64, 64, [](int32_t x, int32_t) -> uint8_t { return x % 2 ? 255 : 0; });
  set.AddPattern(*c, 100, nullptr);
  // Scales whose size is nothing or beyond a channel (the product taken in
  // 64 bits).
  for (int32_t scale : {0, -50, 60000, INT32_MAX, INT32_MIN}) {
    set.GetItem(0)->Scale = scale;
    set.SetCurrentIndex(0);
    EXPECT_EQ(set.WorkingCopy(), nullptr) << scale;
    EXPECT_EQ(set.ApplyTone(1, 0, 77), 77) << scale;
  }
  // Tones the generator refuses: a line count of 0 (taken into the set with
  // its stored pixels), a pitch below 3 at the item's scale.
  SToneAttr noLines = Tone(6, 50);
  noLines.LineCount = 0;
  ASSERT_EQ(set.AddTone(noLines, false, c.get()), 1);
  set.SetCurrentIndex(1);
  EXPECT_EQ(set.WorkingCopy(), nullptr);
  EXPECT_EQ(set.ApplyTone(0, 0, 77), 77);
  ASSERT_EQ(set.AddTone(Tone(6, 50), true, nullptr), 2);
  set.GetItem(2)->Scale = 40;  // pitch 2.4
  set.SetCurrentIndex(2);
  EXPECT_EQ(set.WorkingCopy(), nullptr);
  // Out of memory for the copy.
  set.GetItem(0)->Scale = 200;
  {
    fakes::ScopedFakePaintHost host;  // takes the allocation failure's log line
    ScopedMemoryLimits limits(uint64_t{128} * 128 - 1);
    set.SetCurrentIndex(0);
    EXPECT_EQ(set.WorkingCopy(), nullptr);
    EXPECT_EQ(set.ApplyTone(0, 0, 77), 77);
  }
  // A good item makes one again.
  set.SetCurrentIndex(0);
  ASSERT_NE(set.WorkingCopy(), nullptr);
  EXPECT_EQ(set.WorkingCopy()->Width, 128);
  EXPECT_EQ(set.ApplyTone(0, 0, 77), 0);
}

TEST(ToneSet, BuiltInDotPatterns) {
  CToneMngr set;
  set.AddBuiltIns();
  ASSERT_EQ(set.Count(), 2);
  EXPECT_EQ(set.CurrentIndex(), 0);
  struct Expect {
    int32_t step, radius;
  };
  const Expect built[] = {{8, 2}, {16, 3}};
  for (int32_t i = 0; i < 2; ++i) {
    const CPatObj& p = *set.GetItem(i);
    EXPECT_TRUE(p.Valid);
    EXPECT_EQ(p.Width, 64);
    EXPECT_EQ(p.Height, 64);
    const int32_t step = built[i].step;
    const int32_t first = static_cast<int32_t>(step * 0.70710678f);  // the pixel under the first dot's centre
    int32_t dots = 0;
    for (int32_t y = 0; y < 64; ++y) {
      for (int32_t x = 0; x < 64; ++x) {
        const uint8_t v = p.Channel()->GetPixel(x, y);
        if ((x - first) % step == 0 && (y - first) % step == 0 && x >= first && y >= first) {
          EXPECT_EQ(v, 255) << x << "," << y;
          ++dots;
        }
        // The grid fits the pattern: it tiles seamlessly.
        EXPECT_EQ(v, p.Channel()->GetPixel((x + step) % 64, y)) << x << "," << y;
      }
    }
    EXPECT_EQ(dots, (64 / step) * (64 / step));
    EXPECT_EQ(p.Channel()->GetPixel(first + step / 2, first + step / 2), 0);
    // The dot's radius: the pixel radius + 1 away from the centre is bare.
    EXPECT_EQ(p.Channel()->GetPixel(first + built[i].radius + 1, first), 0);
    EXPECT_GT(p.Channel()->GetPixel(first + built[i].radius - 1, first), 0);
  }
  // A set that already has a current item keeps it.
  set.SetCurrentIndex(1);
  set.AddBuiltIns();
  EXPECT_EQ(set.CurrentIndex(), 1);
  EXPECT_EQ(set.Count(), 4);
  EXPECT_EQ(set.MakeDotPattern(300, 64, 8, 2), nullptr);  // larger than the work buffer
  EXPECT_EQ(set.MakeDotPattern(0.5f, 64, 8, 2), nullptr);
}

TEST(ToneSet, ChangesReachTheHandler) {
  CToneMngr set;
  int calls = 0;
  set.SetChangeHandler([&](CPatMngrBase& s) {
    EXPECT_EQ(&s, &set);
    ++calls;
  });
  set.SetModified(false);
  EXPECT_EQ(calls, 1);  // always
  set.SetFileName("a.kts");
  EXPECT_EQ(calls, 2);
  set.SetFileName("a.kts");
  EXPECT_EQ(calls, 2);  // unchanged
  set.AddDotPattern(64, 64, 8, 2);
  EXPECT_TRUE(set.Modified());
  EXPECT_EQ(calls, 3);
  const int before = calls;
  set.SetCurrentIndex(0);
  EXPECT_GT(calls, before);
  EXPECT_EQ(set.DeleteAll(), 1);
  EXPECT_EQ(set.CurrentIndex(), -1);
  EXPECT_EQ(set.Count(), 0);
}

TEST(ToneSet, ToolWindowAnswersAToneSetEvenWithoutOne) {
  // Nothing installed: the engine's empty tone set, which passes coverage.
  CToneMngr& fallback = ToolWindow().ToneManager();
  EXPECT_EQ(&fallback, &EmptyToneSet());
  EXPECT_EQ(fallback.Count(), 0);
  EXPECT_EQ(fallback.ApplyTone(5, 5, 99), 99);
  EXPECT_EQ(ToolWindow().GradationManager(), nullptr);
  EXPECT_EQ(ToolWindow().CurrentGradationSlots(), nullptr);

  fakes::ScopedFakePaintHost host;
  EXPECT_EQ(&ToolWindow().ToneManager(), &EmptyToneSet());
  CToneMngr tools;
  host.toolWindow.tones = &tools;
  EXPECT_EQ(&ToolWindow().ToneManager(), &tools);
}

}  // namespace
}  // namespace kp
