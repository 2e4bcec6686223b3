// The one-number dialogs: the value form and its members (the event log's
// line count, the gradation editor's split count, the free rotation, the
// selection grow and shrink) and the two-number maximum-size form of the
// navigator.
//
// Each number is a TNumMngr beside a trackbar position; a change of either
// moves the other once (a re-entry guard stops the echo). The runners take
// a show function (the view's modal run: true on OK) and copy the result
// back only on OK.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "kit/num_mngr.h"

namespace kp {

enum class TextId : uint16_t;

enum class TValueFormKind : uint8_t { Value, LogCount, Split, Rotation, SelExt };

// The fixed look and range of one member.
struct TValueFormLayout {
  TextId Caption, Label, Unit;
  const char* Format;
  float Minimum, Maximum, Initial, Center;
  bool UseCenter, WrapAround;
  float WrapMin, WrapMax;
  int32_t TrackWidth, TrackHeight;  // the trackbar's box; a square is a dial
};
const TValueFormLayout& ValueFormLayout(TValueFormKind kind);

// x + 0.5 truncated, as the runners round; NaN gives 0 and values beyond the
// 32-bit range its limits.
int32_t TruncHalfUp(double x);

// One number with its trackbar.
class TValueTrackPair {
 public:
  TValueTrackPair();
  TValueTrackPair(const TValueTrackPair&) = delete;
  TValueTrackPair& operator=(const TValueTrackPair&) = delete;

  TNumMngr Num;
  float Track() const { return track_; }
  // The trackbar moved to position: the number follows.
  void TrackMoved(float position);
  // Called after the trackbar's position changed from the number.
  std::function<void()> OnTrackChanged;

 private:
  void NumChanged();
  float track_ = 0;
  bool updating_ = false;
};

class TValueDialogModel {
 public:
  explicit TValueDialogModel(TValueFormKind kind);
  TValueFormKind Kind() const { return kind_; }
  const TValueFormLayout& Layout() const { return ValueFormLayout(kind_); }
  std::string Caption;  // the form's caption (the selection forms take the caller's)
  TValueTrackPair Value;

 private:
  TValueFormKind kind_;
};

// TextId::ForceCaption: width and height, 16..256 each.
class TForceDialogModel {
 public:
  TForceDialogModel();
  TValueTrackPair Width, Height;
};

using TShowValueDialog = std::function<bool(TValueDialogModel&)>;
using TShowForceDialog = std::function<bool(TForceDialogModel&)>;

// 0..50 lines, opening at count.
bool RunLogCountModel(int32_t& count, const TShowValueDialog& show);
// 2 .. the smaller of 16 and limit, opening at 2 whatever count holds. A
// limit below 1 (the gradation cannot take a point) gives false without the
// dialog; a limit of 1 or 2 gives a range of one value.
bool RunSplitModel(int32_t& count, int32_t limit, const TShowValueDialog& show);
// The angle as typed, wrapped into −180..180 (190 is −170); opens at 0.
bool RunRotationModel(float& angle, const TShowValueDialog& show);
// The selection grow or shrink by count pixels (1..32) under caption.
bool RunSelExtModel(int32_t& count, const std::string& caption, const TShowValueDialog& show);
bool RunForceModel(int32_t& width, int32_t& height, const TShowForceDialog& show);

}  // namespace kp
