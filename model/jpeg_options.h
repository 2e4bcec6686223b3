// The JPEG options dialog without a window: the quality class and the
// numeric quality kept in step, the smoothing, monochrome and progressive
// options, and what OK stores in the settings.
//
// The dialog opens from the fileIO settings: a stored class 0..3 shows that
// class with its quality; a custom class (4) shows the stored quality and
// the class nearest to it. The four class qualities come from the settings
// (jpegQVHigh, jpegQHigh, jpegQStd, jpegQLow); the boundaries between
// classes are the midpoints of neighbouring qualities.
//
// The quality's trackbar is bent so that the qualities above 55 get most of
// its travel: a value position p (0..1 over 10..100) sits at the track
// position p·5 / (13 − 8p), and a track position t reads back as
// t·13 / (8t + 5). The model keeps the trackbar in track positions.
#pragma once

#include <cstdint>
#include <functional>

#include "files/image_library.h"
#include "model/filter_dialog_model.h"

namespace kp {

class CAppProfile;

// The dialog's result, handed to the JPEG writer.
struct TJpegOptions {
  int32_t QualityClass = 1;  // 0 highest, 1 high, 2 standard, 3 low, 4 custom
  int32_t Quality = 90;      // 0..100
  int32_t Smoothing = 0;     // 0..100
  bool Monochrome = false;
  bool Progressive = false;
};

// The writer's 20-byte record of the options.
TJpegWriterOptions JpegWriterOptionsOf(const TJpegOptions& options);

// The quality of a class: 0 jpegQVHigh, 2 jpegQStd, 3 jpegQLow, any other
// jpegQHigh.
int32_t ClassQuality(const CAppProfile& profile, int32_t qualityClass);
// The class 0..3 whose quality lies nearest (midpoints go to the higher).
int32_t ClassOfQuality(const CAppProfile& profile, double quality);

// The quality trackbar's bend and its inverse (positions 0..1).
float JpegTrackInFilter(float valuePosition);
float JpegTrackOutFilter(float trackPosition);

class TJpegOptionsModel {
 public:
  // The class box's items: TextId::JpegClassHighest, TextId::JpegClassHigh,
  // TextId::JpegClassStandard, TextId::JpegClassLow.
  static constexpr int32_t kClassCount = 4;

  // Opens from the profile's fileIO settings; monochrome always starts off.
  explicit TJpegOptionsModel(CAppProfile& profile);

  // ---- the controls ----
  int32_t QualityClass() const { return class_; }
  TValuePair Quality;    // 10..100; Track is the bent track position
  TValuePair Smoothing;  // 0..100
  bool Monochrome = false;
  bool Progressive = false;

  // The user's changes: each ends in ValueChange with its sender.
  void SelectClass(int32_t index);
  void MoveQualityTrack(float trackPosition);
  void MoveSmoothingTrack(float trackPosition);
  void SetMonochrome(bool on);
  void SetProgressive(bool on);

  TControlId ClassId() const { return &class_; }
  TControlId MonochromeId() const { return &Monochrome; }
  TControlId ProgressiveId() const { return &Progressive; }
  // The one change handler; ignored while it runs.
  void ValueChange(TControlId sender);

  // The result, computed after every change.
  const TJpegOptions& Options() const { return options_; }
  // OK: jpegQType, jpegQuality, jpegValSmooth, jpegUseSmooth and
  // jpegUseProgressive from the controls (monochrome is not kept).
  void StoreSettings();

  // The model changed its controls: the view shows them again.
  std::function<void()> OnControlsChanged;

 private:
  void ComputeOptions();
  int32_t CurrentClassOfQuality() const;

  CAppProfile& profile_;
  int32_t class_ = 1;
  bool busy_ = false;
  TJpegOptions options_;
};

}  // namespace kp
