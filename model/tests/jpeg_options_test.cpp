// The JPEG options model: how it opens from the settings, the class and the
// quality kept in step, the bent trackbar, and what OK and Cancel store.
#include <gtest/gtest.h>

#include <cmath>

#include "raster/app_profile.h"
#include "testing/raster/default_profile.h"
#include "model/jpeg_options.h"

namespace kp {
namespace {

using test::DefaultProfile;

// Checks the JPEG options model against the settings profile it reads when built and writes back
// in StoreSettings. Class and quality are two views of one choice: selecting a class fills in its
// quality, while typing or dragging a quality selects the nearest class. A quality that equals no
// class's own is reported as class 4, custom. The last test covers the curve between the linear
// quality position and the track.
TEST(JpegOptionsModel, OpensFromTheSettings) {
  CAppProfile profile = DefaultProfile();
  ASSERT_EQ(profile.jpegQType, 1);
  struct Row {
    int32_t qtype, quality, smooth;
    bool progressive;
    int32_t shownClass;
    float shownQuality;
    int32_t resultClass;
  } rows[] = {
      {1, 90, 0, false, 1, 90, 1},     // the defaults: JpegClassHigh and 90
      {3, 90, 20, true, 3, 50, 3},     // a class shows its own quality
      {4, 83, 0, false, 1, 83, 4},     // custom: the nearest class
      {4, 82, 0, false, 2, 82, 4},     // 82 < 82.5
      {4, 100, 0, false, 0, 100, 0},   // custom equal to a class quality
      {4, 5, 0, false, 3, 10, 4},      // below the field's range
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.quality);
    profile.jpegQType = r.qtype;
    profile.jpegQuality = r.quality;
    profile.jpegValSmooth = r.smooth;
    profile.jpegUseProgressive = r.progressive;
    TJpegOptionsModel model(profile);
    EXPECT_EQ(model.QualityClass(), r.shownClass);
    EXPECT_FLOAT_EQ(model.Quality.Value(), r.shownQuality);
    EXPECT_FALSE(model.Monochrome);
    EXPECT_EQ(model.Progressive, r.progressive);
    EXPECT_EQ(model.Options().QualityClass, r.resultClass);
    EXPECT_EQ(model.Options().Smoothing, r.smooth);
  }
}

// The borders lie halfway between the class qualities 100, 90, 75 and 50, at 95, 82.5 and 62.5,
// and a quality exactly on a border goes to the better class. Asking for the quality of a class
// outside 0 to 3 gives 90 with these settings.
TEST(JpegOptionsModel, ClassOfQualityTakesTheMidpoints) {
  const CAppProfile profile = DefaultProfile();
  const struct {
    double quality;
    int32_t cls;
  } rows[] = {{100, 0}, {95, 0}, {94.9, 1}, {83, 1}, {82.5, 1}, {82, 2}, {62.5, 2}, {62, 3}, {0, 3}};
  for (const auto& r : rows) EXPECT_EQ(ClassOfQuality(profile, r.quality), r.cls) << r.quality;
  EXPECT_EQ(ClassQuality(profile, 0), 100);
  EXPECT_EQ(ClassQuality(profile, 1), 90);
  EXPECT_EQ(ClassQuality(profile, 2), 75);
  EXPECT_EQ(ClassQuality(profile, 3), 50);
  EXPECT_EQ(ClassQuality(profile, 4), 90);
  EXPECT_EQ(ClassQuality(profile, -1), 90);
}

TEST(JpegOptionsModel, TypedQualitySelectsItsClassAndOkStoresIt) {
  // The shown class is the nearest of the four, the stored one is 4 unless the quality matches
  // exactly: 82 shows 2 and stores 4, 75 shows and stores 2.
  struct Row {
    float typed;
    int32_t shownClass, storedClass, storedQuality;
  } rows[] = {{83, 1, 4, 83}, {82, 2, 4, 82}, {75, 2, 2, 75}, {100, 0, 0, 100}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.typed);
    CAppProfile profile = DefaultProfile();
    TJpegOptionsModel model(profile);
    int shown = 0;
    model.OnControlsChanged = [&] { ++shown; };
    model.Quality.Num.SetValue(r.typed);
    EXPECT_EQ(model.QualityClass(), r.shownClass);
    EXPECT_GT(shown, 0);
    // The track holds the bent position and not the linear one, so a typed value has to pass
    // through the filter to place it.
    EXPECT_FLOAT_EQ(model.Quality.Track, JpegTrackInFilter(model.Quality.Num.GetPosition()));
    model.StoreSettings();
    EXPECT_EQ(profile.jpegQType, r.storedClass);
    EXPECT_EQ(profile.jpegQuality, r.storedQuality);
  }
}

TEST(JpegOptionsModel, ChoosingAClassSetsItsQuality) {
  CAppProfile profile = DefaultProfile();
  // Changed before the model is built, so the 40 below must come from the profile and not from a
  // fixed table.
  profile.jpegQLow = 40;
  TJpegOptionsModel model(profile);
  model.SelectClass(3);
  EXPECT_FLOAT_EQ(model.Quality.Value(), 40);
  model.SetProgressive(true);
  model.SetMonochrome(true);
  model.Smoothing.Num.SetValue(30);
  // The smoothing track is straight: 30 of 100 sits at 0.3.
  EXPECT_FLOAT_EQ(model.Smoothing.Track, 0.3f);
  const TJpegOptions& o = model.Options();
  EXPECT_EQ(o.QualityClass, 3);
  EXPECT_EQ(o.Quality, 40);
  EXPECT_EQ(o.Smoothing, 30);
  EXPECT_TRUE(o.Monochrome);
  EXPECT_TRUE(o.Progressive);
  model.StoreSettings();
  EXPECT_EQ(profile.jpegQType, 3);
  EXPECT_EQ(profile.jpegQuality, 40);
  EXPECT_EQ(profile.jpegValSmooth, 30);
  // No call sets this flag directly; it follows from a smoothing value above zero.
  EXPECT_TRUE(profile.jpegUseSmooth);
  EXPECT_TRUE(profile.jpegUseProgressive);

  const TJpegWriterOptions w = JpegWriterOptionsOf(o);
  // The writer's flags use −1 for on, so code that compares them with 1 would miss them.
  EXPECT_EQ(w.Progressive, -1);
  EXPECT_EQ(w.Monochrome, -1);
  EXPECT_EQ(w.SmoothingOn, -1);
  EXPECT_EQ(w.Quality, 40);
  EXPECT_EQ(w.Smoothing, 30);
}

TEST(JpegOptionsModel, WithoutOkNothingIsStored) {
  CAppProfile profile = DefaultProfile();
  const CAppProfile before = profile;
  {
    // The inner scope destroys the model before the checks, so they also show that its destruction
    // stores nothing.
    TJpegOptionsModel model(profile);
    model.Quality.Num.SetValue(33);
    model.SelectClass(0);
    model.SetProgressive(true);
    model.Smoothing.Num.SetValue(50);
  }
  EXPECT_EQ(profile.jpegQType, before.jpegQType);
  EXPECT_EQ(profile.jpegQuality, before.jpegQuality);
  EXPECT_EQ(profile.jpegValSmooth, before.jpegValSmooth);
  EXPECT_EQ(profile.jpegUseProgressive, before.jpegUseProgressive);
}

TEST(JpegOptionsModel, TheBentTrackbar) {
  CAppProfile profile = DefaultProfile();
  TJpegOptionsModel model(profile);
  model.MoveQualityTrack(0.5f);
  // Quality runs from 10 to 100, so 75 is the linear position 65 / 90 = 0.722. The middle of the
  // track thus lies well above the middle of the range.
  EXPECT_NEAR(model.Quality.Value(), 75.0f, 1e-3f);
  EXPECT_EQ(model.QualityClass(), 2);
  EXPECT_EQ(model.Options().Quality, 75);
  // 55 sits at 28 % of the track.
  EXPECT_NEAR(JpegTrackInFilter(0.5f), 0.2777778f, 1e-6f);
  // Both orders are checked because a value goes from quality to track and back again; if the
  // filters were not inverses, it would drift.
  for (int i = 0; i <= 100; ++i) {
    const float p = static_cast<float>(i) / 100.0f;
    EXPECT_NEAR(JpegTrackOutFilter(JpegTrackInFilter(p)), p, 1e-6f) << p;
    EXPECT_NEAR(JpegTrackInFilter(JpegTrackOutFilter(p)), p, 1e-6f) << p;
  }
  EXPECT_FLOAT_EQ(JpegTrackInFilter(0), 0);
  EXPECT_FLOAT_EQ(JpegTrackInFilter(1), 1);
  // A track drag rounds the quality half up in the result.
  model.MoveQualityTrack(JpegTrackInFilter((82.5f - 10.0f) / 90.0f));
  EXPECT_EQ(model.Options().Quality, 83);
  EXPECT_EQ(model.QualityClass(), 1);
  model.MoveSmoothingTrack(0.255f);
  // 0.255 of 100 is 25.5, which also rounds up.
  EXPECT_EQ(model.Options().Smoothing, 26);
}

}  // namespace
}  // namespace kp
