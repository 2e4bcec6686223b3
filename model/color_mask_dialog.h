// The colour-range dialog (TextId::ColorMaskCaption) without a window.
//
// TColorMaskModel holds the part of the source the dialog looks at (the
// region: the layer's block, or the displayed image, narrowed to the part
// the selection leaves open), a working image of that region scaled into
// the preview box, the picked colours (TColorRangeList) and the preview's
// mask of the working image. Picks come from the preview picture or from
// the source view (TPreviewLayerModel, through its crop and zoom); the mode
// comes from the radio group or, while it stands on TextId::ColorMaskModeNew, from Shift
// (add) and Ctrl (subtract); Shift and Ctrl together, or TextId::ColorMaskModeMove, move the
// view instead of picking. A range change recomputes after 500 ms of quiet
// (IClock, across the clock's wrap); the view's timer only ticks.
//
// On OK the dialog hands back the colour list and the parameter record;
// ColorRangeSelect (model/selection_commands.h) applies them at full
// resolution as one recorded step.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "document/color_mask.h"
#include "raster/dib.h"
#include "raster/geometry.h"
#include "model/dialog_memory.h"
#include "model/preview_frame.h"

namespace kp {

class CLayerData;
class TFlowImage;
class TPaper;
enum class TextId : uint16_t;

// The source view of the dialog: the active layer's pixels or the displayed
// image, in canvas coordinates (the layer's window origin added to the crop
// for the layer). Its paint box sits at (0, 26), the frame's width and its
// height less 48.
class TPreviewLayerModel : public TPreviewFrameModel {
 public:
  static constexpr int32_t kPaintBoxTop = 26, kHeightLess = 48;

  // Binds the paper's canvas with the layer and the target (0 layer, 1 the
  // displayed image); the zoom fits the canvas. False without paper, work
  // image, layer or canvas.
  bool BindSource(TPaper* paper, TFlowImage* flow, int32_t layerIndex, int32_t target);
  void SetTarget(int32_t target);
  int32_t Target() const { return target_; }
  int32_t SourceWidth() const override;
  int32_t SourceHeight() const override;
  // A paint-box point as a canvas point; false outside the view.
  bool SourcePointAt(int32_t x, int32_t y, TPoint& canvas) const;
  // After a new paint box size the view takes the zoom's size again.
  void RenderPreview() override;

 protected:
  bool FillCrop() override;

 private:
  int32_t target_ = kColorRangeTargetLayer;
  bool canvasBound_ = false;
  bool refitting_ = false;
};

class TColorMaskModel {
 public:
  // The preview box `_PreviewS`.
  static constexpr int32_t kPreviewBoxWidth = 240, kPreviewBoxHeight = 240;
  static constexpr uint32_t kQuietTime = 500;  // ms after the last range change
  // Radio items.
  static constexpr int32_t kRadioNew = 0, kRadioAdd = 1, kRadioSubtract = 2, kRadioMove = 3;
  // Display modes: grey, colour over white, colour over black.
  static constexpr int32_t kDisplayGray = 0, kDisplayWhite = 1, kDisplayBlack = 2;
  // The cursors over the preview and the view: the program's slots 28 to
  // 30 and the hand.
  enum class TCursor : int32_t { Hand = 0, New = 28, Add = 29, Subtract = 30 };

  explicit TColorMaskModel(TColorMaskMemory& memory);

  // Binds the document, the work image and the layer: the region, the
  // preview size, the working image, the stroke's colour as the first entry,
  // the remembered range, display and target, and a first full recompute.
  // False when the layer has no pixels or the working image cannot be had.
  bool Setup(TPaper& paper, TFlowImage& flow, int32_t layerIndex, int32_t boxWidth = kPreviewBoxWidth,
             int32_t boxHeight = kPreviewBoxHeight);

  // ---- geometry ----
  // The source's part shown (block coordinates for the layer, canvas ones
  // for the displayed image).
  const TRectXYWH& Region() const { return region_; }
  // The preview's size in the box (each side at least 1) and its place.
  TRasterSize PreviewSize() const { return {work_.Width, work_.Height}; }
  TPoint PreviewOrigin() const;
  // The preview size of a region in a box: the region's shape fitted into
  // the box, each side at least 1.
  static TRasterSize FitPreviewSize(int32_t regionWidth, int32_t regionHeight, int32_t boxWidth,
                                    int32_t boxHeight);

  // ---- picking ----
  // A point of the preview box; true when a colour was picked (and the
  // preview recomputed).
  bool PickInPreview(int32_t x, int32_t y);
  // A point of the view's paint box (through its crop and zoom).
  bool PickInView(int32_t x, int32_t y);
  // The source pixel at a canvas point (alpha 255 for the displayed image);
  // 0 outside.
  uint32_t SourcePixelAt(TPoint canvas) const;

  // ---- modes ----
  void SetRadio(int32_t item);
  int32_t Radio() const { return radio_; }
  // Shift and Ctrl as now held (key down or up); ignored on TextId::ColorMaskModeMove.
  void KeysChanged(bool shift, bool ctrl);
  // 0 new, 1 add, 2 subtract.
  int32_t Mode() const { return mode_; }
  bool MoveMode() const { return move_; }
  // TextId::ColorMaskLabelNew, TextId::ColorMaskLabelAdd or TextId::ColorMaskLabelSubtract.
  TextId ModeLabel() const;
  TCursor Cursor() const;

  // ---- range ----
  int32_t Range() const { return range_; }
  // The range field or trackbar changed (1..255): the newest colour takes
  // it and the quiet time starts.
  void RangeChanged(int32_t range);
  bool TimerEnabled() const { return timerEnabled_; }
  // The timer's tick: true when the quiet time was over and the preview
  // was recomputed.
  bool TimerTick();

  // ---- display and target ----
  void SetDisplay(int32_t display);
  int32_t Display() const { return display_; }
  // The view's combo box: the working image follows the new source.
  bool SetTarget(int32_t target);
  int32_t Target() const { return target_; }

  // TextId::ColorMaskResetButton: mode new, range 50, the stroke's colour alone.
  void ResetClick();

  // ---- results ----
  // Recomputes when the list changed; renders the preview picture. True
  // when the mask was computed anew.
  bool Recompute();
  const TColorRangeList& Colors() const { return colors_; }
  // The newest colour (`_PreviewC`).
  uint32_t NewestColor() const;
  const TMTC& WorkImage() const { return work_; }
  const TChannel& PreviewMask() const { return mask_; }
  const TMTC& PreviewImage() const { return preview_; }
  int32_t Recomputes() const { return recomputes_; }
  TPreviewLayerModel& View() { return view_; }
  // OK: the remembered settings are stored.
  void Confirm();
  std::vector<TColorRangeEntry> List() const { return colors_.Entries(); }
  TColorRangeParams Params() const { return colors_.Params(target_); }

  // The preview picture changed.
  std::function<void()> OnInvalidate;
  // The timer is to run or stop.
  std::function<void(bool enabled)> OnTimerEnabled;

 private:
  bool BuildWorkImage();
  void RenderPreviewImage();
  void ResetColors();
  bool Pick(uint32_t pixel);
  void SetTimer(bool enabled);
  void UpdateMode();

  TColorMaskMemory& memory_;
  TPaper* paper_ = nullptr;
  TFlowImage* flow_ = nullptr;
  const CLayerData* layer_ = nullptr;
  int32_t layerIndex_ = -1;
  int32_t boxWidth_ = kPreviewBoxWidth, boxHeight_ = kPreviewBoxHeight;
  TRectXYWH region_{};
  TMTC work_, preview_;
  TChannel mask_;
  CColorMask builder_;
  TColorRangeList colors_;
  TPreviewLayerModel view_;
  int32_t radio_ = kRadioNew, mode_ = kRadioNew;
  bool move_ = false, shift_ = false, ctrl_ = false;
  int32_t range_ = kColorRangeDefaultRange;
  int32_t display_ = kDisplayGray;
  int32_t target_ = kColorRangeTargetLayer;
  uint32_t lastChange_ = 0;
  bool timerEnabled_ = false;
  int32_t recomputes_ = 0;
};

}  // namespace kp
