#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "document/maskmngr.h"
#include "testing/raster/fake_host.h"

using namespace kp;

namespace {

constexpr int32_t kW = 12, kH = 8;  // the canvas

std::unique_ptr<CMaskMngr> MakeMasks() {
  auto masks = std::make_unique<CMaskMngr>(16, 24);
  masks->SetCanvasSize(kW, kH);
  return masks;
}

// A flat channel of w × h with the value v(x, y).
std::unique_ptr<TChannel> Coverage(int32_t w, int32_t h, const std::function<uint8_t(int32_t, int32_t)>& v) {
  auto ch = TChannel::CreateSize(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) *PixelAddress8(*ch, x, y) = v(x, y);
  return ch;
}

// Selects the whole canvas with the value v(x, y) at position i.
void SelectCanvas(CMaskMngr& masks, int32_t i, const std::function<uint8_t(int32_t, int32_t)>& v) {
  auto ch = Coverage(kW, kH, v);
  std::unique_ptr<CMaskData> old;
  ASSERT_TRUE(masks.ApplySelection(i, *ch, kCombineReplace, old, {0, 0}, {kW, kH}));
}

// The value at canvas (x, y), 0 where the channel does not reach.
int32_t At(const CMaskData& mask, int32_t x, int32_t y) {
  const int32_t v = mask.ValueAtCanvas(x, y);
  return v < 0 ? 0 : v;
}

uint8_t OldValue(int32_t x, int32_t y) { return static_cast<uint8_t>((x * 20 + y * 7) % 256); }

}  // namespace

TEST(MaskMngr, StartsWithOneNamedMask) {
  fakes::ScopedFakeHost host;
  auto masks = MakeMasks();
  EXPECT_EQ(masks->Count(), 1);
  EXPECT_EQ(masks->Current, 0);
  EXPECT_EQ(masks->Mask(0)->Name, "マスク1");
  EXPECT_FALSE(masks->Mask(0)->HasMask());
  EXPECT_EQ(masks->LastNonEmpty(), -1);

  const int32_t first = masks->Mask(0)->SerialId();
  EXPECT_EQ(masks->NewMask(-1), 0);
  EXPECT_EQ(masks->Mask(0)->Name, "マスク2");
  EXPECT_EQ(masks->Mask(1)->SerialId(), first);
  EXPECT_EQ(masks->Mask(1)->Index(), 1);

  EXPECT_EQ(masks->SetCurrent(2), 2);
  EXPECT_EQ(masks->Count(), 3);
  EXPECT_TRUE(masks->Mask(2)->Name.empty());
  EXPECT_EQ(masks->SetCurrent(7), 2);
  EXPECT_EQ(masks->Mask(9), nullptr);
  EXPECT_EQ(CombineModeName(2), "選択範囲から取り除く(&R)");
  EXPECT_EQ(CombineModeName(4), "");
}

TEST(MaskMngr, ListOperationsHandOwnership) {
  fakes::ScopedFakeHost host;
  auto masks = MakeMasks();
  SelectCanvas(*masks, 0, [](int32_t x, int32_t) { return x < 4 ? 255 : 0; });
  EXPECT_EQ(masks->LastNonEmpty(), 0);
  const int32_t serial = masks->Mask(0)->SerialId();

  EXPECT_EQ(masks->DuplicateMask(0), 0);
  EXPECT_EQ(masks->Count(), 2);
  EXPECT_NE(masks->Mask(0)->SerialId(), serial);
  EXPECT_EQ(masks->Mask(1)->SerialId(), serial);
  EXPECT_EQ(At(*masks->Mask(0), 3, 3), 255);

  std::unique_ptr<CMaskData> old;
  ASSERT_TRUE(masks->ClearMask(1, old));
  ASSERT_TRUE(old);
  EXPECT_EQ(old->SerialId(), serial);
  EXPECT_FALSE(masks->Mask(1)->HasMask());
  EXPECT_EQ(masks->Mask(1)->Name, "マスク1");

  // Swap the old object back in; the empty one comes out.
  ASSERT_TRUE(masks->SwapMaskObject(1, old));
  EXPECT_EQ(masks->Mask(1)->SerialId(), serial);
  EXPECT_FALSE(old->HasMask());

  EXPECT_EQ(masks->MoveMask(0, 1), 0);
  EXPECT_EQ(masks->Mask(0)->SerialId(), serial);
  EXPECT_EQ(masks->MoveMask(1, 1), -1);

  masks->Current = 1;
  std::unique_ptr<CMaskData> taken;
  ASSERT_TRUE(masks->TakeMask(1, taken));
  EXPECT_EQ(masks->Current, 0);
  EXPECT_EQ(masks->InsertMaskAt(1, std::move(taken)), 1);
  EXPECT_EQ(masks->InsertMask(5, std::make_unique<CMaskData>(5)), -1);

  ASSERT_TRUE(masks->CopyMaskOver(1, 0, old));
  EXPECT_NE(masks->Mask(1)->SerialId(), serial);
  EXPECT_EQ(At(*masks->Mask(1), 0, 0), 255);

  // ReplaceMask with a position outside the list appends.
  EXPECT_FALSE(masks->ReplaceMask(9, std::make_unique<CMaskData>(9)));
  EXPECT_EQ(masks->Count(), 3);
  EXPECT_EQ(masks->Clear(), 3);
  EXPECT_EQ(masks->Current, -1);
}

// The combine modes on small channels: the old mask covers the canvas with
// OldValue; the new coverage is a 5 × 4 block at canvas (9, 6), reaching
// beyond the canvas, with the value 100 + x.
TEST(MaskMngr, CombineModesTable) {
  fakes::ScopedFakeHost host;
  const TPoint offset{-9, -6};
  auto src = Coverage(5, 4, [](int32_t x, int32_t) { return static_cast<uint8_t>(100 + x); });
  auto inSrc = [](int32_t x, int32_t y) { return x >= 9 && x < 14 && y >= 6 && y < 10; };
  auto srcAt = [&](int32_t x, int32_t y) { return inSrc(x, y) ? 100 + x - 9 : 0; };
  auto inOld = [](int32_t x, int32_t y) { return x >= 0 && x < kW && y >= 0 && y < kH; };
  struct Case {
    uint8_t mode;
    TRectLTRB bounds;
    std::function<int32_t(int32_t, int32_t)> expected;
  } cases[] = {
      {kCombineReplace, {9, 6, 14, 10}, srcAt},
      {kCombineAdd, {0, 0, 14, 10},
       [&](int32_t x, int32_t y) { return std::max(inOld(x, y) ? OldValue(x, y) : 0, srcAt(x, y)); }},
      {kCombineSubtract, {0, 0, kW, kH},
       [&](int32_t x, int32_t y) {
         return inOld(x, y) ? std::min<int32_t>(OldValue(x, y), 255 - srcAt(x, y)) : 0;
       }},
      {kCombineIntersect, {0, 0, 14, 10},
       [&](int32_t x, int32_t y) {
         return inOld(x, y) ? static_cast<int32_t>(MulDiv255(OldValue(x, y), srcAt(x, y))) : 0;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << int(c.mode));
    auto masks = MakeMasks();
    SelectCanvas(*masks, 0, OldValue);
    masks->Mask(0)->Name = "元";
    const CMaskData* before = masks->Mask(0);
    std::unique_ptr<CMaskData> result = masks->MakeCombined(0, *src, c.mode, offset, {5, 4});
    ASSERT_TRUE(result);
    EXPECT_EQ(masks->Mask(0), before) << "the mask at the position is not touched";
    TRectLTRB bounds;
    result->MaskBounds(bounds);
    EXPECT_EQ(bounds, c.bounds);
    for (int32_t y = -1; y < 11; ++y)
      for (int32_t x = -1; x < 15; ++x) ASSERT_EQ(At(*result, x, y), c.expected(x, y)) << x << "," << y;
    // The selection entry keeps the name and hands back the old mask.
    std::unique_ptr<CMaskData> old;
    ASSERT_TRUE(masks->ApplySelection(0, *src, c.mode, old, offset, {5, 4}));
    EXPECT_EQ(old.get(), before);
    EXPECT_EQ(masks->Mask(0)->Name, "元");
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x) ASSERT_EQ(At(*masks->Mask(0), x, y), c.expected(x, y));
  }
  auto masks = MakeMasks();
  EXPECT_FALSE(masks->MakeCombined(0, *src, 4, offset, {5, 4}));
}

TEST(MaskMngr, CombineEdgeCases) {
  fakes::ScopedFakeHost host;
  // Adding outside the old mask enlarges it to the union; mode 1 then fits
  // the result to its content (at least the canvas size).
  auto masks = MakeMasks();
  SelectCanvas(*masks, 0, [](int32_t, int32_t) { return 50; });
  auto dot = Coverage(2, 2, [](int32_t, int32_t) { return 200; });
  std::unique_ptr<CMaskData> old;
  ASSERT_TRUE(masks->ApplySelection(0, *dot, kCombineAdd, old, {-20, -3}, {2, 2}));
  TRectLTRB bounds;
  masks->Mask(0)->MaskBounds(bounds);
  EXPECT_EQ(bounds, (TRectLTRB{0, 0, 22, kH}));
  EXPECT_EQ(At(*masks->Mask(0), 21, 4), 200);
  EXPECT_EQ(At(*masks->Mask(0), 15, 4), 0);
  EXPECT_EQ(At(*masks->Mask(0), 11, 7), 50);

  // Subtracting full coverage everywhere leaves zeros of the old size; the
  // old mask is unchanged.
  masks = MakeMasks();
  SelectCanvas(*masks, 0, OldValue);
  auto full = Coverage(kW + 4, kH + 4, [](int32_t, int32_t) { return 255; });
  ASSERT_TRUE(masks->ApplySelection(0, *full, kCombineSubtract, old, {2, 2}, {kW + 4, kH + 4}));
  EXPECT_EQ(masks->Mask(0)->Channel->Width(), kW);
  TRectLTRB content;
  EXPECT_FALSE(masks->Mask(0)->ContentBounds(content));
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x) ASSERT_EQ(At(*old, x, y), OldValue(x, y));

  // Subtract and intersect need a mask with a channel; add falls back to
  // a copy of the coverage.
  masks = MakeMasks();
  EXPECT_FALSE(masks->MakeCombined(0, *dot, kCombineSubtract, {0, 0}, {2, 2}));
  EXPECT_FALSE(masks->MakeCombined(0, *dot, kCombineIntersect, {0, 0}, {2, 2}));
  std::unique_ptr<CMaskData> added = masks->MakeCombined(0, *dot, kCombineAdd, {-3, 0}, {2, 2});
  ASSERT_TRUE(added);
  EXPECT_EQ(added->OffsetX, -3);
  EXPECT_EQ(At(*added, 4, 1), 200);
}

// A selection aimed at a position outside the list used to be appended, with
// no old mask to hand back, which the selection then dereferenced.
TEST(MaskMngr, ApplySelectionRefusesAnInvalidPosition) {
  fakes::ScopedFakeHost host;
  auto masks = MakeMasks();
  auto ch = Coverage(kW, kH, [](int32_t, int32_t) { return 255; });
  std::unique_ptr<CMaskData> old = std::make_unique<CMaskData>(0);
  for (int32_t i : {1, 5, -1}) {
    EXPECT_FALSE(masks->ApplySelection(i, *ch, kCombineReplace, old, {0, 0}, {kW, kH}));
    EXPECT_FALSE(old);
    EXPECT_EQ(masks->Count(), 1);
  }
}

TEST(MaskMngr, CombineMasks) {
  fakes::ScopedFakeHost host;
  auto masks = MakeMasks();
  SelectCanvas(*masks, 0, [](int32_t x, int32_t) { return x < 6 ? 255 : 0; });
  ASSERT_EQ(masks->NewMask(1), 1);
  std::unique_ptr<CMaskData> old;
  // The target has no channel: subtract and intersect refuse, add copies.
  EXPECT_FALSE(masks->CombineMasks(1, 0, kCombineSubtract, old));
  EXPECT_FALSE(masks->CombineMasks(1, 1, kCombineAdd, old)) << "a source without a channel";
  ASSERT_TRUE(masks->CombineMasks(1, 0, kCombineAdd, old));
  EXPECT_EQ(masks->Mask(1)->Name, "マスク2");
  EXPECT_EQ(At(*masks->Mask(1), 5, 5), 255);
  // Both have channels: intersect with a shifted copy.
  masks->Mask(1)->OffsetX = -3;  // its 255 columns now lie at canvas 3..8
  ASSERT_TRUE(masks->CombineMasks(0, 1, kCombineIntersect, old));
  EXPECT_EQ(masks->Mask(0)->Name, "マスク1");
  EXPECT_EQ(At(*masks->Mask(0), 2, 2), 0);
  EXPECT_EQ(At(*masks->Mask(0), 4, 2), 255);
  EXPECT_EQ(At(*masks->Mask(0), 7, 2), 0);
}

TEST(MaskMngr, InvertInPlaceOrExtended) {
  fakes::ScopedFakeHost host;
  auto masks = MakeMasks();
  SelectCanvas(*masks, 0, [](int32_t x, int32_t) { return x < 6 ? 255 : 10; });
  std::unique_ptr<CMaskData> old;
  const CMaskData* before = masks->Mask(0);
  ASSERT_TRUE(masks->InvertMask(0, old));
  EXPECT_FALSE(old) << "a mask that fits the canvas inverts in place";
  EXPECT_EQ(masks->Mask(0), before);
  EXPECT_EQ(At(*before, 0, 0), 0);
  EXPECT_EQ(At(*before, 11, 0), 245);

  // A channel that reaches beyond the canvas is first extended to the union
  // of canvas and channel: canvas pixels it did not cover become 255.
  auto part = Coverage(10, 5, [](int32_t, int32_t) { return 255; });
  ASSERT_TRUE(masks->ApplySelection(0, *part, kCombineReplace, old, {-5, -4}, {10, 5}));
  TRectLTRB bounds;
  EXPECT_FALSE(masks->FitsCanvas(*masks->Mask(0), bounds));
  ASSERT_TRUE(masks->InvertMask(0, old));
  ASSERT_TRUE(old);
  masks->Mask(0)->MaskBounds(bounds);
  EXPECT_EQ(bounds, (TRectLTRB{0, 0, 15, 9}));
  EXPECT_EQ(At(*masks->Mask(0), 0, 0), 255);
  EXPECT_EQ(At(*masks->Mask(0), 5, 4), 0);
  EXPECT_EQ(At(*masks->Mask(0), 14, 8), 0);
  EXPECT_EQ(At(*masks->Mask(0), 11, 7), 0);
  EXPECT_EQ(At(*masks->Mask(0), 4, 7), 255);

  CMaskMngr empty;
  EXPECT_FALSE(empty.InvertMask(0, old));
}

TEST(MaskMngr, CropAndFit) {
  fakes::ScopedFakeHost host;
  auto masks = MakeMasks();
  // 30 × 20 with its top-left at canvas (−5, −5); content at canvas (20, 2).
  auto big = Coverage(30, 20, [](int32_t x, int32_t y) {
    return static_cast<uint8_t>((x == 25 && y == 7) || (x == 6 && y == 6) ? 255 : 0);
  });
  std::unique_ptr<CMaskData> old;
  ASSERT_TRUE(masks->ApplySelection(0, *big, kCombineReplace, old, {5, 5}, {30, 20}));
  ASSERT_TRUE(masks->ExceedsCanvas(0));

  ASSERT_TRUE(masks->FitToContent(0, old));
  TRectLTRB bounds;
  masks->Mask(0)->MaskBounds(bounds);
  // Content (1, 1)..(21, 3): at least the canvas size from its top-left.
  EXPECT_EQ(bounds, (TRectLTRB{1, 1, 21, 1 + kH}));
  EXPECT_EQ(At(*masks->Mask(0), 20, 2), 255);
  EXPECT_EQ(At(*masks->Mask(0), 1, 1), 255);

  ASSERT_TRUE(masks->CropToCanvas(0, old));
  masks->Mask(0)->MaskBounds(bounds);
  EXPECT_EQ(bounds, (TRectLTRB{0, 0, kW, kH}));
  EXPECT_EQ(At(*masks->Mask(0), 1, 1), 255);
  EXPECT_FALSE(masks->CropToCanvas(0, old)) << "it fits now";
  EXPECT_FALSE(masks->FitToContent(0, old));

  // An all-zero mask beyond the canvas is cropped.
  auto zero = Coverage(30, 20, [](int32_t, int32_t) { return 0; });
  ASSERT_TRUE(masks->ApplySelection(0, *zero, kCombineReplace, old, {5, 5}, {30, 20}));
  ASSERT_TRUE(masks->FitToContent(0, old));
  masks->Mask(0)->MaskBounds(bounds);
  EXPECT_EQ(bounds, (TRectLTRB{0, 0, kW, kH}));
}

TEST(MaskMngr, ZoomForAResampledCanvas) {
  fakes::ScopedFakeHost host;
  for (int32_t method : {1, 2}) {
    SCOPED_TRACE(method);
    CMaskMngr masks(16, 24);
    masks.SetCanvasSize(100, 100);
    auto ch = Coverage(50, 40, [](int32_t, int32_t) { return 255; });
    std::unique_ptr<CMaskData> old;
    ASSERT_TRUE(masks.ApplySelection(0, *ch, kCombineReplace, old, {-10, -4}, {50, 40}));
    std::unique_ptr<CMaskData> zoomed = masks.MakeZoomed(0, {200, 200}, method);
    ASSERT_TRUE(zoomed);
    EXPECT_EQ(zoomed->Channel->Width(), 100);
    EXPECT_EQ(zoomed->Channel->Height(), 80);
    EXPECT_EQ(zoomed->OffsetX, -20);
    EXPECT_EQ(zoomed->OffsetY, -8);
    EXPECT_EQ(zoomed->Name, "マスク1");
    EXPECT_EQ(zoomed->Channel->GetPixel(99, 79), 255);
    EXPECT_EQ(zoomed->Thumbnail->Width, 24);
    EXPECT_FALSE(masks.MakeZoomed(0, {200, 200}, 3));
  }
}

// Zooming every mask used to stop at the first failure with the earlier
// masks already replaced. The sizes are computed in 64 bits: a mask of 4000
// pixels on a canvas of 1000 scaled to 10,000 (4000 × 10 × 65536 passes 32
// bits) is refused rather than given a wrapped size.
TEST(MaskMngr, ZoomAllIsAllOrNothing) {
  fakes::ScopedFakeHost host;
  CMaskMngr masks(16, 24);
  masks.SetCanvasSize(1000, 1000);
  auto wide = Coverage(4000, 2, [](int32_t, int32_t) { return 255; });
  std::unique_ptr<CMaskData> old;
  ASSERT_EQ(masks.NewMask(1), 1);
  ASSERT_TRUE(masks.ApplySelection(1, *wide, kCombineReplace, old, {0, 0}, {4000, 2}));
  const int32_t first = masks.Mask(0)->SerialId(), second = masks.Mask(1)->SerialId();

  // The empty mask at 0 zooms (to an empty mask); the wide one cannot.
  ASSERT_TRUE(masks.MakeZoomed(0, {10000, 10000}, 1));
  EXPECT_FALSE(masks.MakeZoomed(1, {10000, 10000}, 1));
  EXPECT_FALSE(masks.ZoomAll({10000, 10000}, 1));
  EXPECT_EQ(masks.Mask(0)->SerialId(), first);
  EXPECT_EQ(masks.Mask(1)->SerialId(), second);
  EXPECT_EQ(masks.Mask(1)->Channel->Width(), 4000);
  EXPECT_FALSE(masks.MakeZoomedManager({10000, 10000}, 1));

  ASSERT_TRUE(masks.ZoomAll({500, 500}, 2));
  EXPECT_NE(masks.Mask(0)->SerialId(), first);
  EXPECT_EQ(masks.Mask(0)->Name, "マスク1");
  EXPECT_FALSE(masks.Mask(0)->HasMask());
  EXPECT_EQ(masks.Mask(1)->Channel->Width(), 2000);
  EXPECT_EQ(masks.Mask(1)->Name, "マスク2");

  masks.SetCanvasSize(500, 500);  // as the document does after resampling
  masks.Current = 1;
  std::unique_ptr<CMaskMngr> zoomed = masks.MakeZoomedManager({1000, 1000}, 1);
  ASSERT_TRUE(zoomed);
  EXPECT_EQ(zoomed->Count(), 2);
  EXPECT_EQ(zoomed->Current, 1);
  EXPECT_EQ(zoomed->CanvasSize(), (TRasterSize{1000, 1000}));
  EXPECT_EQ(zoomed->Mask(1)->Channel->Width(), 4000);
  EXPECT_EQ(zoomed->Mask(1)->Index(), 1);
}

TEST(MaskMngr, OutlineOfTheSelection) {
  fakes::ScopedFakeHost host;
  auto masks = MakeMasks();
  EXPECT_FALSE(masks->BuildOutline({kW, kH}, -1)) << "no channel";
  SelectCanvas(*masks, 0, [](int32_t x, int32_t y) { return x == 5 && y == 7 ? 255 : 0; });
  ASSERT_TRUE(masks->BuildOutline({kW, kH}, -1));
  EXPECT_TRUE(masks->OutlineReady());
  EXPECT_EQ(masks->OutlineFor, 0);
  EXPECT_EQ(masks->Outline.LeftEdges.At(0), (TPoint{5, 7}));
  EXPECT_EQ(masks->Outline.RightEdges.At(0), (TPoint{6, 7}));
  EXPECT_EQ(masks->Outline.TopEdges.At(0), (TPoint{5, 7}));
  EXPECT_EQ(masks->Outline.BottomEdges.At(0), (TPoint{5, 8}));
  masks->StepOutline();
  EXPECT_EQ(masks->Outline.Pattern, 102);

  // Traced over the mask's own size, placed by the outline's offset.
  masks->Mask(0)->OffsetX = 2;  // the channel starts at canvas (−2, 0)
  ASSERT_TRUE(masks->BuildOutlineLocal(0));
  EXPECT_EQ(masks->Outline.LeftEdges.At(0), (TPoint{5, 7}));
  EXPECT_EQ(masks->GetOutlineOffset(), (TPoint{-2, 0}));
  // Over the canvas the pixel lies at (3, 7).
  ASSERT_TRUE(masks->BuildOutline({kW, kH}, 0));
  EXPECT_EQ(masks->Outline.LeftEdges.At(0), (TPoint{3, 7}));
  EXPECT_EQ(masks->GetOutlineOffset(), (TPoint{0, 0}));

  EXPECT_TRUE(masks->ClearOutline());
  EXPECT_FALSE(masks->OutlineReady());
  EXPECT_FALSE(masks->ClearOutline());
}
