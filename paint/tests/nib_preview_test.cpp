#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>

#include "paint/nib_preview.h"
#include "paint/paint_param.h"
#include "paint/pen_icon_bitmaps.h"
#include "paint/pen_icons.h"
#include "paint/stroke.h"
#include "raster/memory.h"

using namespace kp;

namespace {

// A 10 × 10 bitmap nib inked on its left half (the nib image holds 0 for
// full ink).
std::unique_ptr<TChannel> LeftHalf() {
  auto c = TChannel::CreateSize(10, 10);
  for (int32_t y = 0; y < 10; ++y)
    for (int32_t x = 0; x < 10; ++x) *PixelAddress8(*c, x, y) = x < 5 ? 0 : 255;
  return c;
}

}  // namespace

// ---- nib previews -----------------------------------------------------------------------------

TEST(NibPreview, DescriptionsFromNibsOwnTheirBytes) {
  TOwnedNibInfo owned;
  EXPECT_FALSE(NibInfoFromPenShape(nullptr, owned));

  CPenShapeObj bitmap;
  bitmap.SetParams(nullptr, nullptr, nullptr);
  ASSERT_TRUE(bitmap.SetBitmap(*LeftHalf(), true));
  ASSERT_TRUE(bitmap.SetScale(150));
  ASSERT_TRUE(NibInfoFromPenShape(&bitmap, owned));
  const TNibInfo& info = owned.Info();
  EXPECT_TRUE(info.Bitmap);
  EXPECT_EQ(info.BitmapWidth, 10);
  EXPECT_EQ(info.BitmapHeight, 10);
  EXPECT_EQ(info.BitmapScale, 1.5f);
  EXPECT_EQ(info.Size, 7.5f);
  ASSERT_NE(info.BitmapBytes, nullptr);
  EXPECT_EQ(info.BitmapBytes[0], 255);
  EXPECT_EQ(info.BitmapBytes[9], 0);
  FreeNibInfo(owned);
  EXPECT_EQ(owned.Info().BitmapBytes, nullptr);
  EXPECT_FALSE(owned.Info().Bitmap);
  EXPECT_EQ(owned.Info().BitmapWidth, 0);

  CPenShapeObj round;
  TNibDefinition d;
  GetBuiltInNib(6, d);  // circle profile, 25 px, minimum 0.6
  round.SetDefinition(d);
  ASSERT_TRUE(NibInfoFromPenShape(&round, owned));
  EXPECT_EQ(owned.Info().Size, 25.0f);
  EXPECT_EQ(owned.Info().Curve, 3);
  EXPECT_FLOAT_EQ(owned.Info().MinSize, 0.6f);
  EXPECT_FALSE(owned.Info().Bitmap);
  EXPECT_EQ(owned.Info().BitmapScale, 1.0f);

  // A parameter set's description only points at its own bytes.
  TPaintParam p(9);
  p.SetBitmapNib(LeftHalf().get());
  TNibInfo borrowed;
  p.GetNibInfo(borrowed);
  EXPECT_EQ(borrowed.BitmapBytes, p.Values.BitmapBytes.get());
}

// ---- icons ------------------------------------------------------------------------------------

TEST(PenIcons, OnePictureAPenKindAndTheExtra) {
  EXPECT_EQ(PenKindIcon(4), PenKindIcon(2));
  EXPECT_EQ(PenKindIcon(9), nullptr);
  EXPECT_EQ(PenKindIcon(128 + 1), PenKindIcon(1));
  std::set<const TMTC*> pictures;
  for (int32_t kind = 0; kind < 9; ++kind) {
    const TMTC* icon = PenKindIcon(kind);
    ASSERT_NE(icon, nullptr) << kind;
    EXPECT_EQ(icon->Width, 32);
    EXPECT_EQ(icon->Height, 32);
    pictures.insert(icon);
  }
  EXPECT_EQ(pictures.size(), 8u);
  ASSERT_NE(PaintKindIconBase(0), nullptr);
  EXPECT_EQ(pictures.count(PaintKindIconBase(0)), 0u);
  EXPECT_EQ(PaintKindIconBase(1), nullptr);
  EXPECT_EQ(GetPaintKindIcon(15), PaintKindIconBase(0));
  EXPECT_EQ(GetPaintKindIcon(14), PenKindIcon(kPenRubPen));
  EXPECT_EQ(GetPaintKindIcon(5), PenKindIcon(kPenBlur));

  // The files are stored bottom-up; the pictures stand upright: the
  // pencil's line lies near the bottom.
  const TMTC& pencil = *PenKindIcon(kPenPen);
  EXPECT_LT(pencil.GetPixel(16, 24) & 0xFF, 0x80u);
  EXPECT_EQ(pencil.GetPixel(16, 3), 0xFFF6F4EEu);
  for (int32_t i = 0; i < kPenIconBitmapCount; ++i) {
    auto image = LoadEmbeddedBitmap(kPenIconBitmaps[i], kPenIconBitmapSize);
    ASSERT_NE(image, nullptr) << i;
    EXPECT_EQ(image->Width, 32);
  }
  EXPECT_EQ(LoadEmbeddedBitmap(kPenIconBitmaps[0], 100), nullptr);
}

TEST(PenIcons, AStoreThatCannotBeBuiltIsTriedAgain) {
  FreePenIcons();
  {
    ScopedMemoryLimits limits(1000);
    EXPECT_EQ(PenKindIcon(0), nullptr);
  }
  EXPECT_NE(PenKindIcon(0), nullptr);
}
