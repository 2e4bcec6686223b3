#include "kit/loupe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "kit/ui_colors.h"

namespace kp {
namespace {

// A source whose every pixel is different and half of them translucent.
void FillPattern(TMTC& s) {
  const int w = s.Width, h = s.Height;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      *PixelAddress32(s, x, y) = (((x + y) & 1) ? 0x80000000u : 0xFF000000u) |
                                 static_cast<uint32_t>(x * 7) << 16 | static_cast<uint32_t>(y * 5) << 8 | 0x33;
}

TEST(LoupeModel, CanvasBackgroundWithoutGridShowsTheSamplesUnchanged) {
  TLoupeModel loupe;
  loupe.SetGrid(false);
  loupe.SetBackground(lbCanvas);
  loupe.SetSize(24, 24);
  TMTC source(40, 40);
  FillPattern(source);
  loupe.ShowImage(source, 20, 20, 0);
  const TTC& s = loupe.Surface();
  // Magnification 1, no turn: inner pixel (x, y) shows source (x − 12 + 20, …).
  for (int y = 2; y < 22; ++y)
    for (int x = 2; x < 22; ++x) ASSERT_EQ(s.GetPixel(x, y), source.GetPixel(x + 8, y + 8)) << x << "," << y;
  // The border stays.
  EXPECT_EQ(s.GetPixel(0, 5), UIColors().BtnShadow);
  EXPECT_EQ(s.GetPixel(1, 5), UIColors().WindowFrame);
}

TEST(LoupeModel, BackgroundsCompositeTranslucentSamples) {
  TMTC source(40, 40);
  FillPattern(source);
  TLoupeModel none, checker;
  for (TLoupeModel* l : {&none, &checker}) {
    l->SetGrid(false);
    l->SetSize(24, 24);
  }
  checker.SetBackground(lbTransparent);
  none.ShowImage(source, 20, 20, 0);
  checker.ShowImage(source, 20, 20, 0);
  // A translucent sample at (3, 2) becomes opaque; over white it is lighter
  // than over the checker's 0xC8 cell (cell (0, 0): even).
  const uint32_t overWhite = none.Surface().GetPixel(3, 2), overChecker = checker.Surface().GetPixel(3, 2);
  EXPECT_EQ(overWhite >> 24, 0xFFu);
  EXPECT_EQ(overChecker >> 24, 0xFFu);
  EXPECT_GT(overWhite & 0xFF, overChecker & 0xFF);
  // Opaque samples stay as they are.
  EXPECT_EQ(none.Surface().GetPixel(2, 2), source.GetPixel(10, 10));
}

TEST(LoupeModel, NewMagnificationOrGridClearsToTheGreyFace) {
  TLoupeModel loupe;
  loupe.SetGrid(false);
  loupe.SetSize(24, 24);
  int invalidated = 0;
  loupe.OnInvalidate = [&] { ++invalidated; };
  TMTC source(40, 40);
  FillPattern(source);
  loupe.ShowImage(source, 20, 20, 0);
  EXPECT_NE(loupe.Surface().GetPixel(12, 12), 0xFFCCCCCCu);
  loupe.SetMagnification(1.0f);  // unchanged: nothing
  EXPECT_EQ(invalidated, 1);
  loupe.SetMagnification(0.5f);
  EXPECT_EQ(loupe.Surface().GetPixel(12, 12), 0xFFCCCCCCu);
  EXPECT_EQ(invalidated, 2);
  // The grid's lines fade from 128 at the edges to nothing at the centre.
  loupe.SetGrid(true);
  const uint32_t nearEdge = loupe.Surface().GetPixel(12, 3), nearCentre = loupe.Surface().GetPixel(12, 11);
  EXPECT_LT(nearEdge & 0xFF, nearCentre & 0xFF);
  EXPECT_LT(nearCentre & 0xFF, 0xCCu);
  // Never below 4 × 4.
  loupe.SetSize(1, 0);
  EXPECT_EQ(loupe.Surface().Width, 4);
  EXPECT_EQ(loupe.Surface().Height, 4);
}

// A 68 × 68 navigator showing a document.
class PreviewModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    nav.SetDocumentShown(true);
    nav.SetBounds(68, 68);
    nav.OnAngleChange = [this](float a) { angles.push_back(a); };
    nav.OnCenterChange = [this](int32_t x, int32_t y) { centres.push_back({x, y}); };
    nav.OnRenderImage = [this](TMTC& image, int32_t w, int32_t h) {
      ++renders;
      ASSERT_EQ(image.Width, w);
      ASSERT_EQ(image.Height, h);
      image.Fill(0xFF102030u);
    };
  }
  TPreviewModel nav;
  std::vector<float> angles;
  std::vector<TPoint> centres;
  int renders = 0;
};

TEST_F(PreviewModelTest, LayoutWithAndWithoutTheSizeLimit) {
  int resizes = 0;
  nav.OnResize = [&] { ++resizes; };
  nav.SetImageSize(256, 128);
  EXPECT_EQ(resizes, 1);
  EXPECT_FLOAT_EQ(nav.Scale(), 0.25f);
  EXPECT_EQ(nav.Box(), (TRectLTRB{0, 16, 68, 52}));
  EXPECT_EQ(nav.ImageWidth(), 64);
  EXPECT_EQ(nav.ImageHeight(), 32);
  EXPECT_EQ(nav.ScaledImage().Width, 64);
  EXPECT_EQ(nav.ScaledImage().Height, 32);
  nav.SetImageSize(256, 128);  // unchanged
  nav.SetMaxSize(4, 40);       // too small: ignored
  EXPECT_EQ(resizes, 1);

  nav.SetLimitSize(true);  // maximum 32 × 32
  EXPECT_EQ(resizes, 2);
  EXPECT_FLOAT_EQ(nav.Scale(), 0.125f);
  EXPECT_EQ(nav.Box(), (TRectLTRB{16, 24, 52, 44}));
  EXPECT_EQ(nav.ScaledImage().Width, 32);
  EXPECT_EQ(nav.ScaledImage().Height, 16);
  // An image side below 1 leaves the layout.
  nav.SetImageSize(0, 128);
  EXPECT_EQ(nav.Box(), (TRectLTRB{16, 24, 52, 44}));
}

TEST_F(PreviewModelTest, QuadrilateralAndEqualValuesDoNothing) {
  nav.SetImageSize(256, 128);
  nav.SetViewSize(41, 21);
  nav.SetCenter(128, 64);
  // Centre (128, 64) × 0.25 from the inner top-left (2, 18); half view 20 × 10.
  EXPECT_FLOAT_EQ(nav.ViewQuad()[0].x, 2 + 32 - 5);
  EXPECT_FLOAT_EQ(nav.ViewQuad()[0].y, 18 + 16 - 2.5f);
  EXPECT_FLOAT_EQ(nav.ViewQuad()[2].x, 2 + 32 + 5);
  // The view size alone leaves the quadrilateral until the centre is set.
  nav.SetViewSize(81, 21);
  EXPECT_FLOAT_EQ(nav.ViewQuad()[0].x, 2 + 32 - 5);
  nav.SetZoom(2.0f);
  EXPECT_FLOAT_EQ(nav.Factor(), 0.125f);
  EXPECT_FLOAT_EQ(nav.ViewQuad()[0].x, 2 + 32 - 5);
  int invalidated = 0;
  nav.OnInvalidate = [&] { ++invalidated; };
  const size_t centresBefore = centres.size();
  nav.SetCenter(128, 64);
  nav.SetZoom(2.0f);
  nav.SetAngle(0);
  EXPECT_EQ(invalidated, 0);
  EXPECT_EQ(centres.size(), centresBefore);
  EXPECT_TRUE(angles.empty());
  nav.SetAngle(0.5f);
  EXPECT_EQ(angles, std::vector<float>{0.5f});
  EXPECT_EQ(invalidated, 1);
}

TEST_F(PreviewModelTest, RenderAsksForTheImageOnlyWithADocument) {
  nav.SetImageSize(256, 128);
  nav.RefreshView(TPreviewModel::kDirtyImage | TPreviewModel::kDirtyQuad);
  EXPECT_EQ(renders, 1);
  EXPECT_EQ(nav.Display().GetPixel(10, 30), 0xFF102030u);
  EXPECT_EQ(nav.Display().GetPixel(10, 5), UIColors().BtnFace);
  EXPECT_EQ(nav.Display().GetPixel(10, 16) & 0xFFFFFF, UIColors().BtnShadow & 0xFFFFFF);  // the screen shows no alpha
  nav.SetDocumentShown(false);
  nav.RefreshView(TPreviewModel::kDirtyImage);
  EXPECT_EQ(renders, 1);
  EXPECT_EQ(nav.Display().GetPixel(10, 30), UIColors().BtnFace);
}

TEST_F(PreviewModelTest, DragMovesTheCentreAndPressesOutsideAreIgnored) {
  nav.SetImageSize(256, 128);
  EXPECT_FALSE(nav.HitTest(10, 10));
  nav.LeftDown(10, 10, false);
  EXPECT_FALSE(nav.Dragging());
  nav.LeftDown(12, 28, false);
  EXPECT_TRUE(nav.Dragging());
  EXPECT_EQ(centres.back(), (TPoint{40, 40}));
  nav.MouseMove(22, 38, false);
  EXPECT_EQ(centres.back(), (TPoint{80, 80}));
  nav.RightDown(30, 30);  // a gesture is under way
  EXPECT_FALSE(nav.Rotating());
  nav.ButtonUp();
  EXPECT_FALSE(nav.Dragging());
}

TEST_F(PreviewModelTest, AltClickResetsTheAngleAndARotationStartsNearZero) {
  nav.SetImageSize(256, 128);
  nav.SetDragDistance(4, 4);
  nav.SetAngle(1.0f);
  angles.clear();
  // Alt and a click without moving beyond the drag distance: angle 0.
  nav.LeftDown(50, 30, true);
  EXPECT_TRUE(nav.Rotating());
  nav.MouseMove(53, 30, true);  // 3 pixels: not yet
  EXPECT_FALSE(nav.RotationStarted());
  nav.ButtonUp();
  EXPECT_EQ(angles, std::vector<float>{0.0f});
  // A right press, then a move past the distance: the angle is the press
  // angle less the pointer's, close to 0, whatever the view had before.
  nav.SetAngle(2.0f);
  angles.clear();
  EXPECT_TRUE(nav.RightDown(60, 34));
  nav.MouseMove(60, 39, true);
  EXPECT_TRUE(nav.RotationStarted());
  ASSERT_EQ(angles.size(), 1u);
  EXPECT_FLOAT_EQ(angles[0], nav.AngleAt(60, 34) - nav.AngleAt(60, 39));
  EXPECT_LT(std::fabs(angles[0]), 0.25f);
  nav.ButtonUp();
  EXPECT_EQ(angles.size(), 1u);  // a started rotation keeps its angle
}

}  // namespace
}  // namespace kp
