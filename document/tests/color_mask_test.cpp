#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "document/color_mask.h"
#include "document/layer.h"
#include "document/mask.h"
#include "raster/blockvmtc.h"
#include "raster/dib.h"
#include "testing/raster/fake_host.h"

using namespace kp;

namespace {

// The weight as the selection defines it, in single precision.
int32_t ReferenceWeight(int32_t d, int32_t range) {
  const double t = 2.0 * range * range;
  const float x = static_cast<float>(1.5 - d / t);
  if (x <= 0.0f) return 0;
  if (x >= 0.5f) return 255;
  return static_cast<int32_t>(512.0f * x);
}

uint32_t Rgb(int32_t r, int32_t g, int32_t b, uint32_t a = 255) {
  return a << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

}  // namespace

TEST(ColorRange, Weight) {
  // Range 50: T = 5000, so 255 up to D = 5000 and 0 from D = 7500.
  struct Case {
    uint32_t pixel;  // against black
    int32_t range, weight;
  };
  const Case cases[] = {
      {Rgb(0, 0, 0), 50, 255},
      {Rgb(0, 50, 50), 50, 255},     // D = 5000
      {Rgb(1, 50, 50), 50, 255},     // D = 5001: 255.9
      {Rgb(75, 25, 0), 50, 128},     // D = 6250: x = 0.25
      {Rgb(4, 10, 80), 50, 100},     // D = 6516
      {Rgb(49, 50, 50), 50, 10},     // D = 7401
      {Rgb(50, 50, 50), 50, 0},      // D = 7500
      {Rgb(255, 255, 255), 255, 0},  // D = 1.5 T exactly
      {Rgb(1, 1, 0), 1, 255},        // D = T = 2
      {Rgb(1, 1, 1), 1, 0},          // D = 3 = 1.5 T
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ColorRangeWeight(c.pixel, Rgb(0, 0, 0), c.range), c.weight) << std::hex << c.pixel;
  }
  // Alpha never counts, the colour's own neither.
  EXPECT_EQ(ColorRangeWeight(Rgb(4, 10, 80, 0), Rgb(0, 0, 0, 77), 50), 100);

  // The integer ends of the fast path agree with the float definition for
  // every distance of a sweep, at small and large ranges.
  for (int32_t range : {1, 2, 3, 50, 127, 255})
    for (int32_t r = 0; r < 256; r += 5)
      for (int32_t g = 0; g < 256; ++g)
        for (int32_t b : {0, 17, 200}) {
          const int32_t d = r * r + g * g + b * b;
          ASSERT_EQ(ColorRangeWeight(Rgb(r, g, b), Rgb(0, 0, 0), range), ReferenceWeight(d, range))
              << range << " " << d;
        }
}

TEST(ColorRange, RecordsAreLittleEndianAndChecked) {
  TColorRangeEntry entry{0x80A1B2C3u, 0, 77};
  uint8_t bytes[8];
  std::memset(bytes, 0xEE, sizeof bytes);
  entry.Write(bytes);
  const uint8_t expected[8] = {0xC3, 0xB2, 0xA1, 0x80, 0, 77, 0, 0};
  EXPECT_EQ(std::memcmp(bytes, expected, 8), 0);

  TColorRangeParams params{3, 1};
  uint8_t record[20];
  std::memset(record, 0xEE, sizeof record);
  params.Write(record);
  const uint8_t expectedRecord[20] = {3, 0, 0, 0, 1};
  EXPECT_EQ(std::memcmp(record, expectedRecord, 20), 0);

  const std::vector<TColorRangeEntry> list{{0xFF102030u, 1, 50}, {0xFF405060u, 0, 9},
                                           {0x00000000u, 1, 255}};
  const std::vector<uint8_t> listBytes = ColorListBytes(list);
  ASSERT_EQ(listBytes.size(), 24u);
  TColorRangeParams read;
  std::vector<TColorRangeEntry> readList;
  ASSERT_TRUE(ReadColorRange(record, listBytes, read, readList));
  EXPECT_EQ(read.Count, 3);
  EXPECT_EQ(read.Target, 1);
  ASSERT_EQ(readList.size(), 3u);
  EXPECT_EQ(readList[1].Color, 0xFF405060u);
  EXPECT_EQ(readList[1].Add, 0);
  EXPECT_EQ(readList[1].Range, 9);

  // Recorded values that cannot be applied are refused whole: short bytes,
  // a count outside 0..256 or beyond the list, an unknown target, a range
  // of 0.
  struct Bad {
    const char* what;
    int32_t count, target;
    size_t listSize;
    int32_t zeroRangeAt;
    size_t recordSize;
  };
  const Bad bad[] = {
      {"short record", 3, 1, 24, -1, 19},
      {"short list", 3, 1, 23, -1, 20},
      {"negative count", -1, 1, 24, -1, 20},
      {"count 257", 257, 1, 257 * 8, -1, 20},
      {"count beyond the list", 4, 1, 24, -1, 20},
      {"target 2", 3, 2, 24, -1, 20},
      {"target -1", 3, -1, 24, -1, 20},
      {"range 0", 3, 0, 24, 2, 20},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.what);
    std::vector<TColorRangeEntry> entries(std::max<size_t>(b.listSize / 8 + 1, 3));
    if (b.zeroRangeAt >= 0) entries[size_t(b.zeroRangeAt)].Range = 0;
    std::vector<uint8_t> bytesOut = ColorListBytes(entries);
    bytesOut.resize(b.listSize);
    uint8_t rec[20];
    TColorRangeParams{b.count, b.target}.Write(rec);
    TColorRangeParams p{9, 9};
    std::vector<TColorRangeEntry> out(1);
    EXPECT_FALSE(ReadColorRange({rec, b.recordSize}, bytesOut, p, out));
    EXPECT_EQ(p.Count, 9);
    EXPECT_EQ(out.size(), 1u);
  }
  // 256 colours and none are fine.
  std::vector<TColorRangeEntry> many(256);
  EXPECT_TRUE(ColorRangeValid({256, 0}, many));
  EXPECT_TRUE(ColorRangeValid({0, 0}, {}));
}

// CColorMask over a small source: list order, subtracting, transparent
// pixels, the alpha boost, the mask's limits and the three counters, the
// same from a tiled block and from a flat raster.
TEST(ColorRange, ApplyOverAnImage) {
  fakes::ScopedFakeHost host;
  const uint32_t pixels[6] = {
      Rgb(200, 0, 0),        // red: selected fully by the red entry
      Rgb(80, 10, 4, 128),   // weight 100 from black, alpha 128 → 149
      Rgb(0, 0, 0, 1),       // alpha 1: unselected, left alone
      Rgb(0, 0, 255),        // blue: far from everything
      Rgb(200, 0, 0),        // red again, outside the mask
      Rgb(0, 0, 0),          // black: added then taken off
  };
  TMTC flat(3, 2);
  for (int32_t i = 0; i < 6; ++i) *PixelAddress32(flat, i % 3, i / 3) = pixels[i];
  CBlockVMTC tiled(3, 2);
  ASSERT_TRUE(tiled.CopyFromTMTCRect(flat, {0, 0}, {0, 0, 3, 2}, 255));

  // The mask leaves out (1, 1) of the source: mask channel (x + 1, y + 2).
  CMaskData mask(0, 5, 5);
  mask.Channel->FillRect({0, 0, 5, 5}, 255);
  mask.Channel->SetPixel(2, 3, 0);

  const TColorRangeEntry list[3] = {
      {Rgb(200, 0, 0), 1, 50},
      {Rgb(0, 0, 0), 1, 50},
      {Rgb(0, 0, 0), 0, 1},  // subtracts black exactly
  };
  for (const bool fromTiles : {true, false}) {
    SCOPED_TRACE(fromTiles ? "tiled" : "flat");
    TChannel target(3, 2);
    target.Fill(0);
    target.FillRect({2, 0, 1, 1}, 9);  // a value already there under (2, 0)
    CColorMask builder;
    ASSERT_TRUE(fromTiles ? builder.Setup({3, 0}, tiled, {1, 2}, &mask, target)
                          : builder.Setup({3, 0}, flat, false, {1, 2}, &mask, target));
    ASSERT_TRUE(builder.Apply(list, 3));
    EXPECT_EQ(target.GetPixel(0, 0), 255);
    EXPECT_EQ(target.GetPixel(1, 0), 149);
    EXPECT_EQ(target.GetPixel(2, 0), 9);
    EXPECT_EQ(target.GetPixel(0, 1), 0);
    EXPECT_EQ(target.GetPixel(1, 1), 0);  // outside the mask
    EXPECT_EQ(target.GetPixel(2, 1), 0);  // 255 − 255
    EXPECT_EQ(builder.SelectedCount, 2);
    EXPECT_EQ(builder.UnselectedCount, 3);
    EXPECT_EQ(builder.FullCount, 1);
  }

  // The displayed image counts as opaque: (1, 0) is then fully black-ish.
  TChannel target(3, 2);
  target.Fill(0);
  CColorMask builder;
  ASSERT_TRUE(builder.Setup({3, 1}, flat, true, {0, 0}, nullptr, target));
  ASSERT_TRUE(builder.Apply(list, 2));
  EXPECT_EQ(target.GetPixel(1, 0), 100);
  EXPECT_EQ(target.GetPixel(2, 0), 255);  // alpha 1 read as 255: black
  EXPECT_EQ(builder.UnselectedCount, 1);

  // A target of another size is refused.
  TChannel small(2, 2);
  EXPECT_FALSE(builder.Setup({3, 0}, tiled, {0, 0}, nullptr, small));
  EXPECT_FALSE(builder.Apply(list, 3));
}

TEST(ColorRange, BuildFromALayerOrTheImage) {
  fakes::ScopedFakeHost host;
  CLayerData layer(0);
  layer.Pixels = std::make_unique<CBlockVMTC>(6, 4);
  layer.Pixels->Fill(Rgb(0, 0, 255));
  layer.Pixels->SetPixel(5, 3, Rgb(10, 200, 10));
  layer.WindowX = 2;  // canvas (x, y) at block (x + 2, y + 1)
  layer.WindowY = 1;
  TMTC composite(4, 3);
  composite.Fill(Rgb(10, 200, 10, 0));
  const std::vector<TColorRangeEntry> green{{Rgb(10, 200, 10), 1, 20}};

  TChannel target;
  int64_t selected = -1;
  ASSERT_TRUE(BuildColorMask(layer, composite, target, selected, green, {1, 0}, nullptr));
  EXPECT_EQ(target.Width, 6);
  EXPECT_EQ(selected, 1);
  EXPECT_EQ(target.GetPixel(5, 3), 255);

  // The image, read as opaque, all green.
  ASSERT_TRUE(BuildColorMask(layer, composite, target, selected, green, {1, 1}, nullptr));
  EXPECT_EQ(target.Width, 4);
  EXPECT_EQ(selected, 12);

  // A mask whose content misses the block: nothing to select in.
  CMaskData mask(0, 20, 20);
  mask.Channel->SetPixel(19, 19, 255);
  EXPECT_FALSE(BuildColorMask(layer, composite, target, selected, green, {1, 0}, &mask));
  // One that holds canvas (3, 2), which is block (5, 3).
  mask.Channel->SetPixel(19, 19, 0);
  mask.Channel->SetPixel(3, 2, 255);
  ASSERT_TRUE(BuildColorMask(layer, composite, target, selected, green, {1, 0}, &mask));
  EXPECT_EQ(selected, 1);
  EXPECT_EQ(target.GetPixel(5, 3), 255);

  // Values that cannot be applied.
  EXPECT_FALSE(BuildColorMask(layer, composite, target, selected, green, {2, 0}, nullptr));
  EXPECT_FALSE(BuildColorMask(layer, composite, target, selected, green, {1, 2}, nullptr));
}

TEST(ColorRange, PickingRules) {
  fakes::ScopedFakeHost host;
  TColorRangeList list;
  list.Reset(0x00123456u, 50);  // the stroke's colour
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Entries()[0].Color, 0x00123456u);
  EXPECT_EQ(list.Entries()[0].Add, 1);
  EXPECT_TRUE(list.Full());

  using P = TColorRangeList::TPick;
  const uint32_t red = Rgb(255, 0, 0), blue = Rgb(0, 0, 255);
  // A fully transparent pixel does nothing.
  EXPECT_EQ(list.Pick(Rgb(255, 0, 0, 0), TColorRangeList::kModeAdd, 50), P::Ignored);
  EXPECT_EQ(list.Count(), 1);
  // New replaces the list.
  EXPECT_EQ(list.Pick(red, TColorRangeList::kModeNew, 40), P::Picked);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Entries()[0].Range, 40);
  // Add, then the same colour again: it moves to the end with the range now
  // set; the other alpha does not make it another colour.
  EXPECT_EQ(list.Pick(blue, TColorRangeList::kModeAdd, 40), P::Picked);
  EXPECT_EQ(list.Pick((red & 0x00FFFFFFu) | 0x7F000000u, TColorRangeList::kModeAdd, 60), P::Picked);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Entries()[0].Color, blue);
  EXPECT_EQ(list.Entries()[1].Range, 60);
  EXPECT_TRUE(list.Full());
  // Subtracting the same colour is another entry.
  EXPECT_EQ(list.Pick(red, TColorRangeList::kModeSubtract, 60), P::Picked);
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Entries()[2].Add, 0);
  list.SetNewestRange(99);
  EXPECT_EQ(list.Entries()[2].Range, 99);

  // 256 colours at most; the 257th is refused with the message.
  for (int32_t i = list.Count(); i < kColorRangeMaxColors; ++i)
    ASSERT_EQ(list.Pick(Rgb(0, i, 1), TColorRangeList::kModeAdd, 50), P::Picked);
  EXPECT_EQ(list.Pick(Rgb(1, 2, 3), TColorRangeList::kModeAdd, 50), P::Full);
  EXPECT_EQ(list.Count(), kColorRangeMaxColors);
  ASSERT_EQ(host.messages.warnings.size(), 1u);
  EXPECT_EQ(host.messages.warnings[0], "これ以上色を追加できません！");
  // A colour already listed still moves to the end at 256.
  EXPECT_EQ(list.Pick(blue, TColorRangeList::kModeAdd, 50), P::Picked);
  EXPECT_EQ(list.Entries().back().Color, blue);
  EXPECT_EQ(list.Count(), kColorRangeMaxColors);
}

// The preview follows the list: whole after a change that takes a colour
// out, only the newest colour on top after an added one.
TEST(ColorRange, PreviewRecompute) {
  fakes::ScopedFakeHost host;
  TMTC image(2, 1);
  *PixelAddress32(image, 0, 0) = Rgb(255, 0, 0);
  *PixelAddress32(image, 1, 0) = Rgb(0, 0, 255);
  TChannel channel(2, 1);
  channel.Fill(0);
  CColorMask preview;
  ASSERT_TRUE(preview.Setup({}, image, false, {0, 0}, nullptr, channel));
  TColorRangeList list;
  list.Reset(Rgb(255, 0, 0), 10);
  ASSERT_TRUE(list.Recompute(preview, channel));
  EXPECT_FALSE(list.Recompute(preview, channel));  // nothing changed
  EXPECT_EQ(channel.GetPixel(0, 0), 255);
  EXPECT_EQ(channel.GetPixel(1, 0), 0);
  list.Pick(Rgb(0, 0, 255), TColorRangeList::kModeAdd, 10);
  EXPECT_FALSE(list.Full());
  ASSERT_TRUE(list.Recompute(preview, channel));
  EXPECT_EQ(channel.GetPixel(0, 0), 255);
  EXPECT_EQ(channel.GetPixel(1, 0), 255);
  list.Pick(Rgb(255, 0, 0), TColorRangeList::kModeSubtract, 10);
  ASSERT_TRUE(list.Recompute(preview, channel));
  EXPECT_EQ(channel.GetPixel(0, 0), 0);
  list.Pick(Rgb(255, 0, 0), TColorRangeList::kModeNew, 10);
  ASSERT_TRUE(list.Recompute(preview, channel));
  EXPECT_EQ(channel.GetPixel(0, 0), 255);
  EXPECT_EQ(channel.GetPixel(1, 0), 0);
}
