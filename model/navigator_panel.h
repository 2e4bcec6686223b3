// The navigator and loupe panels of the tool window as models: the display
// scale and rotation values, the re-entry guards that keep the values, the
// navigator picture, the grabber and the bound document window in step
// whichever of them moves, the zoom buttons, the popup sliders' position
// filters, the two panels' menus and their stored values.
//
// Each update names its sender. The model drives the navigator picture's
// model directly (its centre and angle events come back as navigator
// changes); the grabber and the document window are reached through
// INavigatorTargets.
#pragma once

#include <cstdint>
#include <functional>

#include "raster/geometry.h"
#include "kit/menu_entries.h"
#include "kit/num_mngr.h"

namespace kp {

class CAppProfile;
class TLoupeModel;
class TPreviewModel;

// Who changed the view.
enum class TViewSender : uint8_t {
  kToolWindow,      // binding a document
  kDocumentWindow,  // the active document window
  kScaleEdit,       // NumDispScale
  kRotationEdit,    // NumDispRot
  kGrabber,
  kNavigator,
};

// The grabber and the bound document window, as the panel reaches them.
class INavigatorTargets {
 public:
  virtual ~INavigatorTargets() = default;
  // A document window is bound.
  virtual bool HasDocument() const = 0;
  // The tool window writes the replay's values into its controls.
  virtual bool WritingPlaybackValues() const { return false; }
  // The bound window: zoom to num/den about its view centre (no window
  // sizing), turn its view to degrees keeping its centre, scroll a canvas
  // point to the middle of its view, and the canvas point at that middle.
  virtual void ZoomDocument(int32_t numerator, int32_t denominator) = 0;
  virtual void RotateDocument(float degrees) = 0;
  virtual void ScrollDocumentTo(int32_t x, int32_t y) = 0;
  virtual TPoint DocumentViewCentre() const = 0;
  // The grabber control (without one: scale 1, rotation 0, setters quiet).
  virtual float GrabberScale() const = 0;
  virtual void SetGrabberScale(float scale) = 0;
  virtual float GrabberRotation() const = 0;
  virtual void SetGrabberRotation(float degrees) = 0;
  // The scale reached the nib-shape display and the brush outline.
  virtual void DisplayScaleApplied(float factor) {}
};

class TNavigatorPanelModel {
 public:
  static constexpr float kMinFactor = 1.0f / 16.0f, kMaxFactor = 16.0f;

  // Wires the navigator's centre and angle events and the two values'
  // change events.
  TNavigatorPanelModel(TPreviewModel& navigator, INavigatorTargets& targets);
  ~TNavigatorPanelModel();
  TNavigatorPanelModel(const TNavigatorPanelModel&) = delete;
  TNavigatorPanelModel& operator=(const TNavigatorPanelModel&) = delete;

  // Percent, 6.25 .. 1600.
  TNumMngr& NumDispScale() { return scale_; }
  // Degrees, −999 .. 999 wrapped into −180 .. 180.
  TNumMngr& NumDispRot() { return rotation_; }
  TPreviewModel& Navigator() { return navigator_; }

  // The bound window's visible size and its canvas size (nothing from the
  // navigator itself).
  void SetNavigatorViewSize(TViewSender sender, int32_t width, int32_t height);
  void SetNavigatorCanvasSize(TViewSender sender, int32_t width, int32_t height);
  // A canvas point at the middle of the view: from the navigator it scrolls
  // the bound window there and the navigator takes the window's centre.
  void SetViewCentre(TViewSender sender, int32_t x, int32_t y);
  // The scale as a factor, kept within 1/16 .. 16.
  void SetDisplayScale(TViewSender sender, float factor);
  // Radians. From the document window, the tool window and the navigator
  // the angle is the view's rotation, shown negated.
  void SetDisplayRotation(TViewSender sender, float radians);
  // The grabber moved: what differs from the values goes on.
  void SyncFromGrabber();
  // The zoom buttons: one fixed ratio up or down from the shown value.
  void ZoomButtonClick(bool in);

  // The guards, for the tests.
  uint8_t Guards() const { return guards_; }

  // ---- the popup sliders' position filters ----
  // The scale value's linear position (0 at 6.25 %, 1 at 1600 %) to the
  // slider's position (100 % in the middle) and back; snap: the Shift state
  // differs from ForceDispParam, and the value goes to a fixed ratio (ties
  // to the larger).
  static void DispScaleInFilter(float& position);
  static void DispScaleOutFilter(float& position, bool snap);
  // The rotation's position snapped to 1/24 (15 degrees).
  static void DispRotOutFilter(float& position, bool snap);
  // The nearer fixed ratio around a factor (ties: the larger).
  static float SnapDisplayScale(float factor);

 private:
  void ScaleEdited(TNumMngr& manager);
  void RotationEdited(TNumMngr& manager);

  TPreviewModel& navigator_;
  INavigatorTargets& targets_;
  TNumMngr scale_, rotation_;
  uint8_t guards_ = 0;
};

// The sliders snap when the Shift state differs from ForceDispParam.
inline bool DisplayParamSnaps(bool shift, bool forceDispParam) { return shift != forceDispParam; }

// ---- stored values ----------------------------------------------------------------------------

// NavigatorContains: maximum width in the low 16 bits, height in the high
// ones (each signed); the limit is on when the width is above 16 and the
// height at least 16.
struct TNavigatorLimit {
  bool on = false;
  int32_t width = 0, height = 0;
};
TNavigatorLimit DecodeNavigatorContains(int32_t stored);
int32_t EncodeNavigatorContains(bool limit, int32_t width, int32_t height);
// The loupe's magnification from LoupeMagnification (below 1: 200 %) and
// back.
float DecodeLoupeMagnification(int32_t stored);
int32_t EncodeLoupeMagnification(float magnification);
// The event log's capacity from EventCapacity (negative: 5).
int32_t DecodeEventCapacity(int32_t stored);

// Applies the stored navigator limit and counter-rotation, and the loupe's
// magnification and centre line.
void RestoreNavigatorSettings(TPreviewModel& navigator, const CAppProfile& profile);
void RestoreLoupeSettings(TLoupeModel& loupe, const CAppProfile& profile);

// ---- the menus ------------------------------------------------------------------------------

// Asks for a width and a height (the maximum-size dialog); false: cancelled.
using TAskSize = std::function<bool(int32_t& width, int32_t& height)>;
// Asks for a number (the log-count dialog); false: cancelled.
using TAskCount = std::function<bool(int32_t& count)>;

// The navigator's menu, its ticks from the navigator's state; the choices
// change the navigator and keep NavigatorContains and
// PreviewCounterRotate current.
void BuildNavigatorMenu(TPopupMenuModel& menu, TPreviewModel& navigator, CAppProfile& profile,
                        TAskSize askSize);
// The loupe's menu: magnification, centre line and LoupeStroking.
void BuildLoupeMenu(TPopupMenuModel& menu, TLoupeModel& loupe, CAppProfile& profile);

class TEventListView;
// The event log's menu: clear (with entries) and the capacity, kept in
// EventCapacity.
void BuildEventLogMenu(TPopupMenuModel& menu, TEventListView& log, CAppProfile& profile,
                       TAskCount askCount);

// The loupe's place: the pointer's canvas point, held while a stroke runs
// (hold) when LoupeStroking is on.
class TLoupeTracker {
 public:
  TPoint Update(int32_t x, int32_t y, bool hold, bool stroking);
  TPoint Position() const { return position_; }

 private:
  TPoint position_{};
};

}  // namespace kp
