/*
 * Keeps one quality setting in three forms, a class, a number and a bent trackbar position, and
 * turns them into the options the JPEG writer takes. A user's change sets its own control and then
 * goes to ValueChange, which derives the other forms from the sender, recomputes the result and
 * tells the view. The busy flag stops the changes made during that update from starting another
 * one. The profile is read when the model opens and written back by StoreSettings.
 */
#include "model/jpeg_options.h"

#include <cmath>

#include "raster/app_profile.h"
#include "model/scoped_flag.h"

namespace kp {

namespace {

// x rounded half up; the controls keep their values inside 0..100.
int32_t JpegRoundHalfUp(float x) {
  // Written as a negated test so that a NaN also gives 0 and never reaches the cast. 99.5 passes
  // both tests and rounds up to 100.
  if (!(x >= 0.0f)) return 0;
  if (x >= 100.0f) return 100;
  return static_cast<int32_t>(std::floor(static_cast<double>(x) + 0.5));
}

}  // namespace

TJpegWriterOptions JpegWriterOptionsOf(const TJpegOptions& options) {
  TJpegWriterOptions out;
  out.Progressive = options.Progressive ? -1 : 0;
  out.Monochrome = options.Monochrome ? -1 : 0;
  out.SmoothingOn = options.Smoothing > 0 ? -1 : 0;
  out.Quality = options.Quality;
  out.Smoothing = options.Smoothing;
  return out;
}

int32_t ClassQuality(const CAppProfile& profile, int32_t qualityClass) {
  switch (qualityClass) {
    case 0: return profile.jpegQVHigh;
    case 2: return profile.jpegQStd;
    case 3: return profile.jpegQLow;
    default: return profile.jpegQHigh;
  }
}

int32_t ClassOfQuality(const CAppProfile& profile, double quality) {
  // Comparing twice the quality with the sum of two neighbours avoids halving. With neighbours 90
  // and 75, a quality of 82.5 gives 165 >= 165 and so takes the higher class.
  const double twice = 2.0 * quality;
  if (twice >= static_cast<double>(profile.jpegQVHigh) + profile.jpegQHigh) return 0;
  if (twice >= static_cast<double>(profile.jpegQHigh) + profile.jpegQStd) return 1;
  if (twice >= static_cast<double>(profile.jpegQStd) + profile.jpegQLow) return 2;
  return 3;
}

// Quality 55 is p = 0.5 and sits at 2.5 / 9, about 0.278. For p in 0..1 the divisor stays between
// 13 and 5.
float JpegTrackInFilter(float p) { return static_cast<float>(p * 5.0 / (13.0 - 8.0 * p)); }
float JpegTrackOutFilter(float t) { return static_cast<float>(t * 13.0 / (8.0 * t + 5.0)); }

TJpegOptionsModel::TJpegOptionsModel(CAppProfile& profile) : profile_(profile) {
  const TScopedFlag busy(busy_);
  Quality.Num.SetRange(75, RangeMin(10), RangeMax(100));
  Quality.Num.SetValueDefault(75);
  Smoothing.Num.SetRange(0, RangeMin(0), RangeMax(100));
  // Any stored type outside 0..3, the custom 4 included, falls back to the stored number and
  // derives the class from it.
  if (profile_.jpegQType >= 0 && profile_.jpegQType < kClassCount) {
    class_ = profile_.jpegQType;
    Quality.Num.SetValue(static_cast<float>(ClassQuality(profile_, class_)));
  } else {
    Quality.Num.SetValue(static_cast<float>(profile_.jpegQuality));
    class_ = CurrentClassOfQuality();
  }
  Smoothing.Num.SetValue(static_cast<float>(profile_.jpegValSmooth));
  Progressive = profile_.jpegUseProgressive;
  Monochrome = false;
  Quality.Track = JpegTrackInFilter(Quality.Num.GetPosition());
  Smoothing.Track = Smoothing.Num.GetPosition();
  ComputeOptions();
  // Set after the opening values are in place. Both handlers capture this, so the model must stay
  // at its address while they are in use.
  Quality.Num.OnChange = [this](TNumMngr&) { ValueChange(Quality.NumId()); };
  Smoothing.Num.OnChange = [this](TNumMngr&) { ValueChange(Smoothing.NumId()); };
}

int32_t TJpegOptionsModel::CurrentClassOfQuality() const {
  return ClassOfQuality(profile_, Quality.Num.GetValue());
}

void TJpegOptionsModel::SelectClass(int32_t index) {
  // The busy test comes before the assignment, so a view that echoes a change back during an
  // update can't overwrite class_.
  if (busy_ || index < 0 || index >= kClassCount) return;
  class_ = index;
  ValueChange(ClassId());
}

void TJpegOptionsModel::MoveQualityTrack(float trackPosition) {
  if (busy_) return;
  Quality.Track = trackPosition;
  ValueChange(Quality.TrackId());
}

void TJpegOptionsModel::MoveSmoothingTrack(float trackPosition) {
  if (busy_) return;
  Smoothing.Track = trackPosition;
  ValueChange(Smoothing.TrackId());
}

void TJpegOptionsModel::SetMonochrome(bool on) {
  Monochrome = on;
  ValueChange(MonochromeId());
}

void TJpegOptionsModel::SetProgressive(bool on) {
  Progressive = on;
  ValueChange(ProgressiveId());
}

void TJpegOptionsModel::ValueChange(TControlId sender) {
  if (busy_) return;
  {
    const TScopedFlag busy(busy_);
    if (sender == ClassId()) {
      Quality.Num.SetValue(static_cast<float>(ClassQuality(profile_, class_)));
      Quality.Track = JpegTrackInFilter(Quality.Num.GetPosition());
    } else if (sender == Quality.NumId()) {
      class_ = CurrentClassOfQuality();
      Quality.Track = JpegTrackInFilter(Quality.Num.GetPosition());
    } else if (sender == Quality.TrackId()) {
      Quality.Num.SetPosition(JpegTrackOutFilter(Quality.Track));
      class_ = CurrentClassOfQuality();
    } else if (sender == Smoothing.NumId()) {
      Smoothing.Track = Smoothing.Num.GetPosition();
    } else if (sender == Smoothing.TrackId()) {
      Smoothing.Num.SetPosition(Smoothing.Track);
    } else if (sender != MonochromeId() && sender != ProgressiveId()) {
      return;
    }
    ComputeOptions();
  }
  // Called after the guarded block, so a change the view makes from here is handled as a new one.
  if (OnControlsChanged) OnControlsChanged();
}

void TJpegOptionsModel::ComputeOptions() {
  const float q = Quality.Num.GetValue();
  // class_ holds the nearest class even for a custom quality; the exact comparison decides which
  // is reported. If class_ stands for 75, a value of 75.4 reports 4 although Quality rounds to 75.
  options_.QualityClass = q != static_cast<float>(ClassQuality(profile_, class_)) ? 4 : class_;
  options_.Quality = JpegRoundHalfUp(q);
  options_.Smoothing = JpegRoundHalfUp(Smoothing.Num.GetValue());
  options_.Monochrome = Monochrome;
  options_.Progressive = Progressive;
}

void TJpegOptionsModel::StoreSettings() {
  // Monochrome and Progressive are public and can be set without ValueChange, so the result is
  // computed afresh before it is stored.
  ComputeOptions();
  profile_.jpegQType = options_.QualityClass;
  profile_.jpegQuality = options_.Quality;
  profile_.jpegValSmooth = options_.Smoothing;
  profile_.jpegUseSmooth = options_.Smoothing > 0;
  profile_.jpegUseProgressive = Progressive;
}

}  // namespace kp
