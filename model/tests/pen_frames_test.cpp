// The brush editor's two pages without a window, through real parameter
// sets: the mapping both ways, the kind's labels and enabling, the icon,
// the values a page does not show, the radius curve, the bitmap nib's
// scale range and the distribution buttons.
#include "model/pen_frames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "document/layer.h"
#include "document/paper_state.h"
#include "files/image_library.h"
#include "raster/app_profile.h"
#include "raster/language.h"
#include "raster/memory.h"
#include "testing/document/paper_fixture.h"
#include "testing/raster/fake_host.h"
#include "testing/raster/temp_dir.h"

namespace kp {
namespace {

// Lists the pixels row by row so that two pictures can be compared in a single check. Width and
// height are not in the list, only the number of pixels.
std::vector<uint32_t> PenFramePixels(const TMTC& image) {
  std::vector<uint32_t> out;
  for (int32_t y = 0; y < image.Height; ++y)
    for (int32_t x = 0; x < image.Width; ++x) out.push_back(image.GetPixel(x, y));
  return out;
}

// A w × h picture whose grey falls from left to right.
std::unique_ptr<TMTC> RampPicture(int32_t w, int32_t h) {
  auto picture = std::make_unique<TMTC>(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      // Column 0 is white and the last column black. With w = 40, column 20 gives 255 - 20 * 255 /
      // 39 = 125. The max keeps a one-column picture from dividing by zero; it is plain white.
      const uint32_t g = static_cast<uint32_t>(255 - x * 255 / std::max(1, w - 1));
      *PixelAddress32(*picture, x, y) = 0xFF000000u | g << 16 | g << 8 | g;
    }
  return picture;
}

// Shared ground for both pages: a fake host that answers dialogs and collects warnings, a
// temporary folder, and Japanese texts, because the labels and warnings are compared word for
// word.
class PenFrames : public ::testing::Test {
 protected:
  // The profile is shared by the whole program and loading a picture changes its folder, so each
  // test begins from a known one.
  void SetUp() override { AppProfile().loadPath = "/start/"; }
  std::string SavePng(const TMTC& picture, const std::string& name) {
    TBitmapInfoHeader header;
    GuardedPtr<uint8_t> bits;
    // EXPECT is used because gtest's ASSERT macros return without a value and so do not compile in
    // a function that returns a string.
    EXPECT_TRUE(picture.ExportDib32(72, {0, 0, picture.Width, picture.Height}, header, bits));
    const std::string path = dir.File(name);
    EXPECT_EQ(PngSaveImage(path, header, bits.get()), 0);
    return path;
  }

  fakes::ScopedFakeHost host;
  test::TempDir dir;
  ScopedLanguage japanese{TLanguage::Japanese};
  int changes = 0;
};

// ---- the pen method page -------------------------------------------------------------------

TEST_F(PenFrames, MethodPageMapsEachKindBothWaysWithItsLabels) {
  struct Row {
    int32_t row;
    const char* labels[3];
    bool enabled[3];
  };
  // The captions are checked for disabled effects as well: a kind names all three fields even when
  // it uses one or none.
  const Row rows[] = {
      {0, {"効果(&1)", "効果(&2)", "効果(&3)"}, {false, false, false}},
      {2, {"のばし効果(&1)", "ぼかし効果(&2)", "影響距離(&3)"}, {true, true, true}},
      {4, {"ぼかし強度(&1)", "ぼかし(&2)", "ぼかし(&3)"}, {true, false, false}},
      {7, {"露出量(&1)", "焼き込み(&2)", "焼き込み(&3)"}, {true, false, false}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.row);
    const TPaintKind kind = TPenMethodFrameModel::RowToPenMethodKind(r.row);
    TPaintParam p(kind);
    p.SetName("mine");
    // Each number differs from the others, so two fields swapped on the way to the controls would
    // show up.
    p.SetOpacity(0.37f);
    p.SetSpacing(0.25f);
    p.SetEffect(11);
    p.SetEnv(22);
    p.SetSpeed(33);
    p.SetGamma(0.5f);
    p.SetPressureOpacity(true);
    p.SetPressureSize(false);

    TPenMethodFrameModel frame;
    changes = 0;
    // Connected before loading, so an event fired by the load itself would be counted.
    frame.OnChange = [this] { ++changes; };
    ASSERT_TRUE(frame.LoadFromParams(&p));
    EXPECT_EQ(changes, 0) << "loading is no change";
    EXPECT_EQ(frame.KindRow(), r.row);
    EXPECT_EQ(frame.GetKind(), kind);
    EXPECT_EQ(frame.Name(), "mine");
    // The brush stores fractions and the control shows percent: 0.37 becomes 37.
    EXPECT_FLOAT_EQ(frame.Density.Num.GetValue(), 37);
    EXPECT_FLOAT_EQ(frame.Density.Track, frame.Density.Num.GetPosition()) << "the slider in step";
    EXPECT_FLOAT_EQ(frame.Space.Num.GetValue(), 25);
    EXPECT_FLOAT_EQ(frame.Effects[1].Num.GetValue(), 22);
    EXPECT_FLOAT_EQ(frame.Gamma.GetValue(), 0.5f);
    EXPECT_TRUE(frame.PressureDensity());
    EXPECT_FALSE(frame.PressureSize());
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(frame.EffectCaption(i), r.labels[i]) << i;
      EXPECT_EQ(frame.EffectEnabled(i), r.enabled[i]) << i;
    }
    EXPECT_EQ(frame.EffectGlyph(), PaintKindGlyphType(kind));

    // Through the controls and back.
    frame.TrackMoved(frame.Density, 0.5f);
    EXPECT_EQ(changes, 1);
    frame.Space.Num.SetValue(40);
    // Setting the number moves the slider, just as moving the slider above set the number; both
    // must hold the same position.
    EXPECT_FLOAT_EQ(frame.Space.Track, frame.Space.Num.GetPosition());
    for (TPenFrameValue& e : frame.Effects) e.Num.SetValue(77);
    frame.CurveChanged(2);
    frame.SetName("renamed");
    frame.SetPressureSize(true);
    // One event each for the slider, the spacing, the curve, the name and the pressure switch, and
    // three for the effects. Effects the kind does not use report as well.
    EXPECT_EQ(changes, 8);
    ASSERT_TRUE(frame.SaveToParams(&p));
    EXPECT_EQ(p.Kind, kind);
    EXPECT_EQ(p.Values.Name, "renamed");
    // The slider was put at the middle, and what number that means is up to the control, so the
    // expected opacity is read back from it.
    EXPECT_FLOAT_EQ(p.Values.Opacity, frame.Density.Num.GetValue() / 100);
    EXPECT_FLOAT_EQ(p.Values.Spacing, 0.4f);
    EXPECT_FLOAT_EQ(p.Values.Effect1, r.enabled[0] ? 77 : 11) << "only the kind's effects are written";
    EXPECT_FLOAT_EQ(p.Values.Effect2, r.enabled[1] ? 77 : 22);
    EXPECT_FLOAT_EQ(p.Values.Effect3, r.enabled[2] ? 77 : 33);
    // CurveChanged(2) above set the gamma, so it is stored as it is and not as a percentage.
    EXPECT_FLOAT_EQ(p.Values.Gamma, 2);
    EXPECT_TRUE(p.Values.PressureSize);
  }
  TPenMethodFrameModel frame;
  // Without a brush both directions refuse instead of touching anything.
  EXPECT_FALSE(frame.LoadFromParams(nullptr));
  EXPECT_FALSE(frame.SaveToParams(nullptr));
  TPaintParam legacy(3);
  EXPECT_FALSE(frame.LoadFromParams(&legacy)) << "the tool window's own kinds have no row";
  // The bit 0x80 on top of the kind does not keep it from finding its row.
  EXPECT_EQ(TPenMethodFrameModel::PenMethodKindToRow(0x80 | 13), 4);
  EXPECT_EQ(TPenMethodFrameModel::KindRowName(8), "覆い焼き");
}

TEST_F(PenFrames, SavingKeepsWhatNoControlShowsUntilTheKindChanges) {
  // A single brush goes through every save below, so each step starts from what the previous one
  // left.
  TPaintParam p(11);
  // Values neither page shows, and values a percent control cannot show
  // exactly.
  p.SetUseGradation(true);
  p.SetUseTone(true);
  p.SetEdge(true);
  p.Values.Extra1 = 0.25f;
  p.Values.Extra2 = 0.75f;
  p.SetOpacity(0.123456f);
  p.SetSpacing(0.0777f);
  TPenMethodFrameModel frame;
  ASSERT_TRUE(frame.LoadFromParams(&p));
  // The one control that is touched. The saves must write this effect and leave the rest of the
  // brush as it was.
  frame.Effects[0].Num.SetValue(12);
  ASSERT_TRUE(frame.SaveToParams(&p));
  EXPECT_FLOAT_EQ(p.Values.Effect1, 12);
  EXPECT_TRUE(p.Values.UseGradation);
  EXPECT_TRUE(p.Values.UseTone);
  EXPECT_TRUE(p.Values.Edge);
  EXPECT_EQ(p.Values.Extra1, 0.25f);
  EXPECT_EQ(p.Values.Extra2, 0.75f);
  EXPECT_EQ(p.Values.Opacity, 0.123456f) << "an untouched control leaves its value alone";
  EXPECT_EQ(p.Values.Spacing, 0.0777f);
  // Moved away and back: the control's value is written.
  frame.Density.Num.SetValue(50);
  // Saving 50 first matters: otherwise the brush would still hold the loaded opacity, and the
  // check below would pass even if nothing were written.
  frame.SaveToParams(&p);
  frame.Density.Num.SetValue(12.3456f);
  frame.SaveToParams(&p);
  EXPECT_FLOAT_EQ(p.Values.Opacity, 0.123456f);

  // A new kind: its defaults first, then what the controls show.
  frame.SelectKindRow(TPenMethodFrameModel::PenMethodKindToRow(16));
  frame.Space.Num.SetValue(30);
  ASSERT_TRUE(frame.SaveToParams(&p));
  // A fresh brush of the same kind supplies the expected values, so the test does not repeat the
  // kind's defaults as numbers.
  TPaintParam defaults(16);
  EXPECT_EQ(p.Kind, 16);
  EXPECT_EQ(p.Values.UseGradation, defaults.Values.UseGradation);
  EXPECT_EQ(p.Values.Edge, defaults.Values.Edge);
  EXPECT_EQ(p.Values.Extra1, defaults.Values.Extra1);
  EXPECT_EQ(p.Values.Width, defaults.Values.Width) << "the nib too, for the nib page to write";
  // Set after the new kind was selected and kept on saving, because the defaults go in before the
  // controls' values; the other order would wipe it out.
  EXPECT_FLOAT_EQ(p.Values.Spacing, 0.3f);
  EXPECT_FLOAT_EQ(p.Values.Effect1, 12) << "the new kind's effect 1 from its control";
  EXPECT_EQ(p.Values.Effect2, defaults.Values.Effect2) << "a hidden effect takes the kind's default";
}

TEST_F(PenFrames, GammaStepsFinerBelowOne) {
  TPenMethodFrameModel frame;
  EXPECT_FLOAT_EQ(frame.Gamma.GetValue(), 1);
  // At exactly 1 the direction decides the step: 0.01 downwards and 0.05 upwards.
  frame.Gamma.StepDown(nullptr, false);
  EXPECT_FLOAT_EQ(frame.Gamma.GetValue(), 0.99f);
  frame.Gamma.SetValue(1);
  frame.Gamma.StepUp(nullptr, false);
  EXPECT_FLOAT_EQ(frame.Gamma.GetValue(), 1.05f);
  frame.Gamma.SetValue(100);
  // 6 is the upper limit, so 100 is held there.
  EXPECT_FLOAT_EQ(frame.Gamma.GetValue(), 6);
}

TEST_F(PenFrames, AnOwnIconIsLoadedShownRemovedAndSavedAsNone) {
  TPaintParam p(9);
  TPenMethodFrameModel frame;
  frame.OnChange = [this] { ++changes; };
  ASSERT_TRUE(frame.LoadFromParams(&p));
  EXPECT_FALSE(frame.OwnIcon());
  EXPECT_FALSE(frame.IconRemoveEnabled());
  ASSERT_TRUE(frame.IconImage());
  const std::vector<uint32_t> kindIcon = PenFramePixels(*GetPaintKindIcon(9));
  // With no icon of its own, the brush shows the one of its kind.
  EXPECT_EQ(PenFramePixels(*frame.IconImage()), kindIcon);
  EXPECT_EQ(frame.IconDisplay()->Width, 84);
  EXPECT_EQ(frame.IconDisplay()->Height, 60);

  // An unreadable file: the warning, nothing changes.
  const std::string bad = dir.File("broken.png");
  // The stream is a temporary that closes at the end of the statement, so the file is complete
  // before it is opened.
  std::ofstream(bad) << "nope";
  host.fileDialogs.answers = {bad};
  EXPECT_FALSE(frame.LoadIcon());
  ASSERT_EQ(host.messages.warnings.size(), 1u);
  EXPECT_EQ(host.messages.warnings[0], "画像ファイルを開くことができませんでした！\r    path = " + bad);
  EXPECT_FALSE(frame.OwnIcon());
  // A failed load must leave no trace: no event, and the kind's icon still in place.
  EXPECT_EQ(changes, 0);

  const auto picture = RampPicture(200, 50);
  host.fileDialogs.answers = {SavePng(*picture, "icon.png")};
  ASSERT_TRUE(frame.LoadIcon());
  EXPECT_EQ(host.fileDialogs.calls[0].kind, 1);
  // calls[0] is the dialog of the failed attempt, so it opened in the folder given by SetUp.
  EXPECT_EQ(host.fileDialogs.calls[0].folder, "/start/");
  EXPECT_EQ(AppProfile().loadPath, dir.Path() + "/") << "the folder the file came from";
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(frame.OwnIcon());
  EXPECT_TRUE(frame.IconRemoveEnabled());
  // The picture is kept at its full size; only the display copy is scaled to the box of 84 × 60.
  EXPECT_EQ(frame.IconImage()->Width, 200);
  // Fitted: 84 × 21 in the middle of the box, grey text above and below.
  EXPECT_EQ(frame.IconDisplay()->GetPixel(40, 5), UIColors().GrayText);
  // 200 × 50 is scaled by 0.42 to 84 × 21, which leaves about 19 rows free above it. Row 30 is
  // inside the picture, row 5 is not.
  EXPECT_NE(frame.IconDisplay()->GetPixel(40, 30), UIColors().GrayText);
  frame.SaveToParams(&p);
  ASSERT_TRUE(p.Values.HasTexture);
  EXPECT_EQ(PenFramePixels(*p.GetIcon()), PenFramePixels(*picture));
  // The saved icon loads back as the brush's own.
  TPenMethodFrameModel again;
  again.LoadFromParams(&p);
  // The ownership survives saving and loading, so a reloaded icon can still be removed.
  EXPECT_TRUE(again.OwnIcon());

  frame.RemoveIcon();
  EXPECT_EQ(changes, 2);
  EXPECT_FALSE(frame.OwnIcon());
  EXPECT_FALSE(frame.IconRemoveEnabled());
  EXPECT_EQ(PenFramePixels(*frame.IconImage()), kindIcon);
  // Another kind shows its own icon while the brush has none.
  frame.SelectKindRow(6);
  // Row 6 is kind 15. The icon shown follows the selected row at once, before anything is saved.
  EXPECT_EQ(PenFramePixels(*frame.IconImage()), PenFramePixels(*GetPaintKindIcon(15)));
  frame.SaveToParams(&p);
  // Saving without an own icon clears both the flag and the picture that the earlier save had
  // stored.
  EXPECT_FALSE(p.Values.HasTexture);
  EXPECT_FALSE(p.Values.Texture);
}

// ---- the nib page --------------------------------------------------------------------------

TEST_F(PenFrames, NibPageMapsBothWays) {
  TPaintParam p(9);
  p.SetWidth(12.5f);
  p.SetMinSize(0.3f);
  // An aspect of 0.6 appears as a flattening of 100 - 60 = 40, and saving turns it back the same
  // way.
  p.SetAspect(0.6f);
  p.SetRotation(-45);
  p.SetFalloffKind(5);
  p.SetHardness(0.2f);
  p.SetMinDensity(0.1f);
  p.SetNibOption(true);
  TPenNibFrameModel frame;
  frame.OnChange = [this] { ++changes; };
  ASSERT_TRUE(frame.LoadFromParams(&p));
  EXPECT_EQ(changes, 0);
  EXPECT_FALSE(frame.IsBitmap());
  EXPECT_EQ(frame.UnitText(), "px");
  EXPECT_FLOAT_EQ(frame.Radius.Num.GetValue(), 12.5f);
  EXPECT_FLOAT_EQ(frame.MinRadius.Num.GetValue(), 30);
  EXPECT_FLOAT_EQ(frame.Aspect.Num.GetValue(), 40) << "flattening is 100 − aspect";
  EXPECT_FLOAT_EQ(frame.Degree.Num.GetValue(), -45);
  EXPECT_EQ(frame.Map().Kind(), 5);
  EXPECT_FLOAT_EQ(frame.Map().Flat(), 0.2f);
  EXPECT_FLOAT_EQ(frame.Map().Add(), 0.1f);
  EXPECT_FLOAT_EQ(frame.Flat.GetValue(), 20);
  // The result is the button's position, not its kind: kind 5 is third in the order, so 2.
  EXPECT_EQ(frame.DownButton(), 2) << "kinds 6, 1, 5, 0, 4, 3";
  // The page shows the option the other way round: SetNibOption(true) reads as no smoothing, and
  // switching smoothing on saves NoAntiAlias as false.
  EXPECT_FALSE(frame.AntiAlias());

  // 270 - 360 = -90: a value out of range is turned round, not cut off at 180.
  frame.Degree.Num.SetValue(270);
  EXPECT_FLOAT_EQ(frame.Degree.Num.GetValue(), -90) << "angles wrap into −180..180";
  frame.TrackMoved(frame.Aspect, 0.5f);
  frame.Flat.SetValue(60);
  EXPECT_FLOAT_EQ(frame.Map().Flat(), 0.6f) << "the map follows";
  frame.DistributionClicked(0);
  EXPECT_EQ(frame.Map().Kind(), 6);
  EXPECT_FLOAT_EQ(frame.Map().Flat(), 0.6f) << "a button keeps flat and add";
  frame.SetAntiAlias(true);
  frame.SizeTrackMoved(0.5f);
  EXPECT_NEAR(frame.Radius.Num.GetValue(), 20, 1e-3);
  // Degree, aspect, flat, distribution button, smoothing and size: one event each. The flat field
  // also moves the map, and that must not add a second one.
  EXPECT_EQ(changes, 6);
  ASSERT_TRUE(frame.SaveToParams(&p));
  EXPECT_NEAR(p.Values.Width, 20, 1e-3);
  // A round nib stores its size in Width and leaves the bitmap scale at 1.
  EXPECT_FLOAT_EQ(p.Values.BitmapScale, 1);
  EXPECT_FALSE(p.HoldsBitmapNib());
  EXPECT_FLOAT_EQ(p.Values.MinSize, 0.3f);
  EXPECT_FLOAT_EQ(p.Values.Aspect, (100 - frame.Aspect.Num.GetValue()) / 100);
  EXPECT_FLOAT_EQ(p.Values.Rotation, -90);
  EXPECT_EQ(p.Values.Curve, 6);
  EXPECT_FLOAT_EQ(p.Values.Hardness, 0.6f);
  EXPECT_FLOAT_EQ(p.Values.MinDensity, 0.1f);
  EXPECT_FALSE(p.Values.NoAntiAlias);

  // The map dragged to another kind puts its button down and moves the values.
  frame.Map().SetParams(3, 0.25f, 0.5f);
  // Kind 3 comes last in the button order, at position 5. The fields follow the map here, the
  // opposite way to the flat field above.
  EXPECT_EQ(frame.DownButton(), 5);
  EXPECT_FLOAT_EQ(frame.Flat.GetValue(), 25);
  EXPECT_FLOAT_EQ(frame.Add.GetValue(), 50);
  // Kind 2 has no button.
  p.SetFalloffKind(2);
  frame.LoadFromParams(&p);
  EXPECT_EQ(frame.DownButton(), -1);
  // All six buttons are up, so the one for kind 3 from the step before has been released.
  for (int i = 0; i < 6; ++i) EXPECT_FALSE(frame.DistributionButton(i)->Down()) << i;
  EXPECT_FALSE(frame.LoadFromParams(nullptr));
  EXPECT_FALSE(frame.SaveToParams(nullptr));
}

TEST_F(PenFrames, RadiusSliderPutsTwentyPixelsAtTheMiddle) {
  const struct {
    // The track is not linear in the radius: on a straight scale from 0.1 to 200 the middle would
    // be about 100, not 20.
    float radius, track;
  } cases[] = {{0.1f, 0}, {20, 0.5f}, {200, 1}};
  for (const auto& c : cases) {
    TPenNibFrameModel frame;
    frame.Radius.Num.SetValue(c.radius);
    EXPECT_NEAR(frame.SizeTrack(), c.track, 1e-5) << c.radius;
    // Moves the radius away first, so the check after the slider cannot pass on the value set
    // above.
    frame.Radius.Num.SetValue(5);
    frame.SizeTrackMoved(c.track);
    EXPECT_NEAR(frame.Radius.Num.GetValue(), c.radius, 1e-3) << c.track;
  }
}

TEST_F(PenFrames, BitmapNibScaleRangeFromAnImageAndFromStoredBytes) {
  // Expected limits in percent, taken straight from the picture and after a round trip through the
  // brush. The lower is 400 / shorter side, the upper 51200 / longer side: 256 × 128 gives 3.125
  // and 200. For 7 × 1000 they are 57.1 and 51.2, which cross, so both become the lower limit.
  const struct {
    int32_t w, h;
    float fromImage[2], readBack[2];
  } cases[] = {
      {256, 128, {3.125f, 200}, {4, 200}},
      // The limits cross for a thin picture: the one scale both ways.
      {1, 2000, {400, 400}, {400, 400}},
      // A range rounding would cross stays exact.
      {7, 1000, {400.0f / 7, 400.0f / 7}, {400.0f / 7, 400.0f / 7}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.w);
    TPaintParam p(9);
    TPenNibFrameModel frame;
    ASSERT_TRUE(frame.LoadFromParams(&p));
    const auto picture = RampPicture(c.w, c.h);
    ASSERT_TRUE(frame.SetBitmapImage(picture.get()));
    EXPECT_TRUE(frame.IsBitmap());
    EXPECT_EQ(frame.UnitText(), "%");
    EXPECT_FLOAT_EQ(frame.Scale.Num.ValueMin(), c.fromImage[0]);
    EXPECT_FLOAT_EQ(frame.Scale.Num.ValueMax(), c.fromImage[1]);
    // A new bitmap nib starts at 100 percent if its range allows; for the two thin pictures the
    // only scale allowed is above that.
    EXPECT_FLOAT_EQ(frame.Scale.Num.GetValue(), std::clamp(100.0f, c.fromImage[0], c.fromImage[1]));
    ASSERT_TRUE(frame.SaveToParams(&p));
    ASSERT_TRUE(p.HoldsBitmapNib());
    // The size of a bitmap nib is in its scale, so the width is stored as 1.
    EXPECT_FLOAT_EQ(p.Values.Width, 1);
    EXPECT_EQ(p.Values.BitmapBytes.get()[0], 0) << "white: no density";
    // Bytes hold density, the reverse of grey: the last column is black and gives 255. A picture
    // one pixel wide has only its white column, hence 0.
    EXPECT_EQ(p.Values.BitmapBytes.get()[c.w * c.h - 1], c.w > 1 ? 255 : 0);
    TPenNibFrameModel again;
    ASSERT_TRUE(again.LoadFromParams(&p));
    EXPECT_TRUE(again.IsBitmap());
    // Reading back rounds the lower limit up to a whole percent, so 3.125 becomes 4. For 7 × 1000
    // rounding 57.14 up to 58 and down to 57 would cross, so it is left out.
    EXPECT_FLOAT_EQ(again.Scale.Num.ValueMin(), c.readBack[0]);
    EXPECT_FLOAT_EQ(again.Scale.Num.ValueMax(), c.readBack[1]);
    EXPECT_FLOAT_EQ(again.Radius.Num.GetValue(), 0.1f) << "a bitmap nib has no radius";
    // Grey is turned into density on saving and back on loading, so equal displays show that the
    // two steps cancel out.
    EXPECT_EQ(PenFramePixels(*again.ShapeDisplay()), PenFramePixels(*frame.ShapeDisplay()));
  }
}

TEST_F(PenFrames, BitmapNibLoadsCreatesAndGoesBackToOnePixel) {
  TPaintParam p(9);
  p.SetWidth(30);
  TPenNibFrameModel frame;
  frame.OnChange = [this] { ++changes; };
  frame.LoadFromParams(&p);
  EXPECT_FALSE(frame.ShapeRemoveEnabled());
  EXPECT_FALSE(frame.CreateEnabled());
  // There is no active document yet, so there is no picture to make a nib from.
  EXPECT_FALSE(frame.CreateShape());

  host.fileDialogs.answers = {SavePng(*RampPicture(40, 20), "nib.png")};
  ASSERT_TRUE(frame.LoadShape());
  EXPECT_EQ(host.fileDialogs.calls.back().kind, 1);
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(frame.ShapeRemoveEnabled());
  EXPECT_EQ(frame.Bitmap()->Width, 40);
  EXPECT_EQ(frame.ShapeDisplay()->Width, 150);
  EXPECT_EQ(frame.ShapeDisplay()->Height, 88);
  frame.ShapeBoxResized(4, 40);
  EXPECT_EQ(frame.ShapeDisplay()->Width, 150) << "too small a box is left alone";
  frame.ShapeBoxResized(60, 40);
  // The drawing is 4 pixels narrower than its box: 60 - 4 = 56. A box 4 wide would leave nothing
  // to draw on.
  EXPECT_EQ(frame.ShapeDisplay()->Width, 56);
  // The slider drives the scale linearly while the nib is a bitmap.
  frame.SizeTrackMoved(1);
  EXPECT_FLOAT_EQ(frame.Scale.Num.GetValue(), frame.Scale.Num.ValueMax());
  // The slider is shared, but with a bitmap nib it works on the scale alone, so the 30 from the
  // brush stays.
  EXPECT_FLOAT_EQ(frame.Radius.Num.GetValue(), 30) << "the radius rests";

  // Stored bytes become 255 − byte.
  const uint8_t bytes[6] = {0, 10, 255, 128, 1, 200};
  ASSERT_TRUE(frame.SetBitmapBytes(bytes, 3, 2));
  // The bytes run row by row at width 3: (1, 0) is byte 1, 255 - 10 = 245, and (2, 1) is byte 5,
  // 255 - 200 = 55.
  EXPECT_EQ(frame.Bitmap()->GetPixel(1, 0), 245);
  EXPECT_EQ(frame.Bitmap()->GetPixel(2, 1), 55);

  frame.RemoveShape();
  EXPECT_FALSE(frame.IsBitmap());
  EXPECT_EQ(frame.UnitText(), "px");
  // Removing the bitmap gives a round nib of radius 1; the earlier 30 does not return.
  EXPECT_FLOAT_EQ(frame.Radius.Num.GetValue(), 1);
  EXPECT_FALSE(frame.ShapeRemoveEnabled());
  frame.SaveToParams(&p);
  EXPECT_FALSE(p.HoldsBitmapNib());
  EXPECT_FLOAT_EQ(p.Values.Width, 1);

  // A picture whose grey channel cannot be had leaves the nib as it was.
  const auto big = RampPicture(100, 100);
  {
    // The picture is made before the limit applies, since its own 100 × 100 pixels already need
    // far more than 1000 bytes. The block ends the limit before the file dialog test below.
    ScopedMemoryLimits limits(1000);
    EXPECT_FALSE(frame.SetBitmapImage(big.get()));
  }
  EXPECT_FALSE(frame.IsBitmap());

  // An unreadable file: the warning once, nothing changes.
  host.fileDialogs.answers = {dir.File("missing.png")};
  // The count is compared with this value because several steps above have already fired events.
  const int before = changes;
  EXPECT_FALSE(frame.LoadShape());
  EXPECT_EQ(host.messages.warnings.size(), 1u);
  EXPECT_EQ(changes, before);
}

// Uses a real document instead of a stored brush, with the fake host in place for anything the
// frame asks of it.
class PenFramesDocument : public testing::PaperTest {
 protected:
  fakes::ScopedFakeHost host;
};

TEST_F(PenFramesDocument, CreateTakesTheDocumentsCompositeUpToDate) {
  NewDocument(30, 20);
  // A reference into the document: the loop writes straight to the layer's pixels and tells
  // nobody, so the composite is stale until CreateShape brings it up to date.
  CLayerData& layer = *TPaperState::Of(*paper).LayerAt(0);
  for (int32_t y = 0; y < 20; ++y)
    for (int32_t x = 0; x < 30; ++x) layer.Pixels->SetPixel(x, y, x < 15 ? 0xFF000000u : 0xFFFFFFFFu);
  TPenNibFrameModel frame;
  int changes = 0;
  frame.OnChange = [&changes] { ++changes; };
  // Hands over a plain pointer. The fixture keeps the document, and the frame, a local of this
  // test, is gone before it.
  frame.SetActiveDocument(paper.get());
  EXPECT_TRUE(frame.CreateEnabled());
  ASSERT_TRUE(frame.CreateShape());
  EXPECT_EQ(changes, 1);
  ASSERT_TRUE(frame.IsBitmap());
  EXPECT_EQ(frame.Bitmap()->Width, 30);
  // The nib picture holds grey, not density: black reads 0 here, and turning it into density is
  // left to saving.
  EXPECT_EQ(frame.Bitmap()->GetPixel(0, 0), 0) << "black: full density";
  EXPECT_EQ(frame.Bitmap()->GetPixel(29, 19), 255);
  // For 30 × 20 the lower limit is 400 / 20 = 20, so the starting scale of 100 fits without being
  // moved.
  EXPECT_FLOAT_EQ(frame.Scale.Num.GetValue(), 100);
}

}  // namespace
}  // namespace kp
