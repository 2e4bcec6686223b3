// The preview frame of the filter dialogs, without a window.
//
// The frame shows a zoomable, pannable part of one layer: the crop (the
// visible source pixels), the view (the crop scaled to the zoom) and the
// paint image (the whole picture: face colour, a one-pixel frame around the
// view, a checkerboard under transparent pixels). The zoom is a TNumMngr in
// percent whose range starts at the zoom that fits the whole layer (at most
// 100) and ends at 1600; the zoom trackbar is bent so that 100 % sits in
// its middle (TrackInFilter and TrackOutFilter, exact inverses).
//
// TPreviewFilterModel shows the crop with the dialog's filter applied
// through the run object (CFlt4Core::RenderPreviewInto), which leaves the
// layer exactly as it was, a canvas preview included. While the picture is
// dragged or the zoom trackbar held, the unfiltered work image is shown
// with a nearest-neighbour stretch; the release draws the full picture.
//
// The Qt frame (dialogs/preview_frame_widget.h) hands over the mouse, runs
// the 100 ms pan timer while asked (OnTimerEnabled) and shows PaintImage()
// whenever OnInvalidate fires.
#pragma once

#include <cstdint>
#include <functional>

#include "raster/dib.h"
#include "raster/geometry.h"
#include "kit/num_mngr.h"

namespace kp {

class CFlt4Core;
class CLayerData;
class TFlowImage;
class TPaper;

class TPreviewFrameModel {
 public:
  // The paint box of the designed frame: 208 × 208 above the zoom row.
  static constexpr int32_t kPaintBoxSize = 208;
  static constexpr int32_t kPanInterval = 100;  // ms between pan renders

  TPreviewFrameModel();
  virtual ~TPreviewFrameModel();
  TPreviewFrameModel(const TPreviewFrameModel&) = delete;
  TPreviewFrameModel& operator=(const TPreviewFrameModel&) = delete;

  // The paint box's size (each side at least 1): the paint image follows,
  // the view is clamped into it, and the picture is rendered again.
  void SetPaintBoxSize(int32_t width, int32_t height);
  int32_t PaintBoxWidth() const { return paintWidth_; }
  int32_t PaintBoxHeight() const { return paintHeight_; }

  // Binds a layer of the paper with the paper's work image, sets the zoom
  // range (which renders once) and centres the crop on the part the current
  // mask leaves to filter. False without paper, work image or layer, for a
  // layer without pixels (width or height 0: nothing is bound then), or
  // when the mask leaves nothing of the layer.
  virtual bool BindPreview(TPaper* paper, TFlowImage* flow, int32_t layerIndex);
  // The bound layer's size, else the paint box less its frame.
  virtual int32_t SourceWidth() const;
  virtual int32_t SourceHeight() const;
  // Crop, view and paint image rebuilt, then OnInvalidate. Nothing while no
  // work image is bound.
  virtual void RenderPreview();

  // ---- geometry ----
  int32_t ViewWidth() const { return view_.Width; }
  int32_t ViewHeight() const { return view_.Height; }
  int32_t CropWidth() const { return crop_.Width; }
  int32_t CropHeight() const { return crop_.Height; }
  int32_t CropLeft() const { return cropLeft_; }
  int32_t CropTop() const { return cropTop_; }
  // The view centred in the paint box.
  int32_t ViewLeft() const;
  int32_t ViewTop() const;
  // Clamped into 0 .. source − crop (the lower bound first, so a crop wider
  // than the source gives source − crop); 0 without a layer.
  void SetCropLeft(int32_t x);
  void SetCropTop(int32_t y);
  void SetViewWidth(int32_t w);
  void SetViewHeight(int32_t h);

  // ---- zoom ----
  TNumMngr& Zoom() { return zoom_; }
  const TNumMngr& Zoom() const { return zoom_; }
  // The trackbar's linear position of the zoom (0..1 over its range); the
  // view sets its trackbar from it after every change.
  float TrackPosition() const { return trackPosition_; }
  bool TrackCenterLine() const { return centerLine_; }
  // The trackbar moved to a linear position (its out-filtered position).
  void TrackChanged(float position);
  // The trackbar's bend: a linear position into a thumb position, and back.
  void TrackInFilter(float& position) const;
  void TrackOutFilter(float& position) const;
  void TrackMouseDown() { trackDragging_ = true; }
  void TrackMouseUp();

  // ---- panning (paint-box pixels) ----
  void MouseDown(int32_t x, int32_t y, bool left);
  void MouseMove(int32_t x, int32_t y, bool leftDown);
  void MouseUp();
  // The pan timer's tick.
  void TimerTick() { RenderPreview(); }
  bool TimerEnabled() const { return timerEnabled_; }
  bool Dragging() const { return dragging_; }
  bool TrackDragging() const { return trackDragging_; }

  // The document window's smooth display: off, the view is stretched by
  // nearest neighbour.
  void SetSmoothDisplay(bool smooth) { smooth_ = smooth; }

  const TMTC& PaintImage() const { return paint_; }
  const TMTC& Crop() const { return crop_; }
  // Renders that reached the picture (tests and the view).
  int32_t RenderCount() const { return renders_; }

  std::function<void()> OnInvalidate;
  std::function<void(bool enabled)> OnTimerEnabled;
  // The zoom changed: the view sets its trackbar and label.
  std::function<void()> OnZoomChanged;

 protected:
  // Step 2 of a render: the crop's pixels into the crop raster. False
  // leaves the picture as it is.
  virtual bool FillCrop();
  bool CopyCropFromWork();
  TMTC& CropRaster() { return crop_; }
  bool Bound() const { return layer_ != nullptr; }
  TRectLTRB CropRect() const;
  void CentreCropOn(const TRectLTRB& rect);
  void ZoomChanged(bool fromTrack);
  void SetTimer(bool enabled);

  TPaper* paper_ = nullptr;
  TFlowImage* flow_ = nullptr;
  CLayerData* layer_ = nullptr;
  int32_t layerIndex_ = -1;

 private:
  void ComposePicture();

  TNumMngr zoom_;
  TMTC paint_, view_, crop_;
  int32_t paintWidth_ = kPaintBoxSize, paintHeight_ = kPaintBoxSize;
  int32_t cropLeft_ = 0, cropTop_ = 0;
  int32_t dragX_ = 0, dragY_ = 0;
  float trackPosition_ = 0.5f;
  bool centerLine_ = true;
  bool dragging_ = false, trackDragging_ = false, updating_ = false;
  bool timerEnabled_ = false;
  bool smooth_ = true;
  int32_t renders_ = 0;
};

class TPreviewFilterModel : public TPreviewFrameModel {
 public:
  // Binds the run object's layer (BindPreview), centres the crop on its
  // affected rectangle and binds the dialog's record. False (the record
  // left unbound) when the object is missing or not ready, or the binding
  // fails.
  bool BindFilter(CFlt4Core* core, const void* params, int32_t size);
  // Nothing while no run object is bound.
  void RenderPreview() override;
  bool ParamsBound() const { return paramsBound_; }

 protected:
  bool FillCrop() override;

 private:
  CFlt4Core* core_ = nullptr;
  const void* params_ = nullptr;
  int32_t paramsSize_ = 0;
  bool paramsBound_ = false;
  TMTC filtered_;
};

}  // namespace kp
