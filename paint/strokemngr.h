// The stroke manager: the default brush engine. It takes the input points of
// a stroke (canvas coordinates, pressure 0..1), keeps the last three in an
// interpolator that smooths them, and turns the newest segment into evenly
// spaced dabs that the brush renderer draws into the document's work image.
// The spacing runs on from one segment to the next, so dabs do not bunch at
// the input points. It tracks the rectangles the dabs touched.
//
// Stepping works on 32-bit floats throughout, so that a replayed stroke
// places its dabs exactly where the recorded one did.
#pragma once

#include <cstdint>

#include "paint/paint_document.h"
#include "paint/stroke.h"
#include "paint/stroke_records.h"
#include "raster/dynbuf.h"
#include "raster/geometry.h"

namespace kp {

class CPenRender;

// The last three points: plain (mode 0), or smoothed (mode 1, the middle
// point replaced by the mean of its neighbours).
class CInterpolate {
 public:
  static constexpr int32_t kPoints = 3;

  CInterpolate() { DynBufInit(buffer_); }
  ~CInterpolate() { DynBufFree(buffer_); }
  CInterpolate(const CInterpolate&) = delete;
  CInterpolate& operator=(const CInterpolate&) = delete;

  uint8_t Mode() const { return mode_; }
  // Stores the mode; true when it changed. The buffer follows at the next
  // Reset.
  bool SetMode(uint8_t mode);
  // Three zeroed entries, count 0; false when the memory cannot be had (or
  // the mode is not 0 or 1).
  bool Reset();
  bool IsReady() const { return mode_ <= 1 && buffer_.Data != nullptr; }
  // The first point after a reset fills every entry (pressure 0: the first
  // pressure is not kept); later points shift in as entry 0, and in mode 1
  // entry 1 becomes the mean of entries 0 and 2. False when not ready.
  bool Push(const TStrokePoint& point);
  bool GetPoint(TStrokePoint& point, int32_t index) const;
  bool Newest(TStrokePoint& point) const { return GetPoint(point, 0); }
  // The segment to draw: from entry 1 to 0 (mode 0) or 2 to 1 (mode 1).
  bool SegmentEnd(TStrokePoint& point) const;
  bool SegmentStart(TStrokePoint& point) const;
  int32_t Count() const { return count_; }

 private:
  TStrokePoint* Entries() const { return static_cast<TStrokePoint*>(buffer_.Data); }

  uint8_t mode_ = 1;
  TDynBuf buffer_;
  int32_t count_ = 0;
};

class CStrokeMngr {
 public:
  // A segment with a coordinate that is not finite, or longer than this
  // many pixels, draws nothing (a replayed record can hold anything).
  static constexpr float kMaxSegmentLength = 65536.0f;

  CStrokeMngr(TStroke* stroke, CPenRender* renderer);
  ~CStrokeMngr() = default;
  CStrokeMngr(const CStrokeMngr&) = delete;
  CStrokeMngr& operator=(const CStrokeMngr&) = delete;

  // ---- binding ----
  // Stores the stroke and hands it to the renderer.
  void SetStroke(TStroke* stroke);
  // Stores the renderer, untouched: a stroke binds it to its session when
  // it begins and steps (one handed over outside a stroke may be gone by
  // then).
  void SetRender(CPenRender* renderer) { renderer_ = renderer; }
  // Stores the target and the document, takes the stroke session from the
  // document (StrokeSessionOf for the manager's layer) and binds the
  // renderer to it.
  void SetTarget(const TStrokeTarget& target, IPaintDocument* document);
  // Stores the target alone: the session stays as the stroke began.
  void SetTarget(const TStrokeTarget& target) { target_ = target; }
  TStroke* Stroke() const { return stroke_; }
  CPenRender* Render() const { return renderer_; }
  IPaintDocument* Paper() const { return document_; }
  const TStrokeTarget& Target() const { return target_; }
  // What the stroke took from its document at its begin.
  const TStrokeSession& Session() const { return session_; }

  // ---- parameters ----
  uint8_t GetSmoothing() const { return interpolator_.Mode(); }
  bool SetSmoothing(uint8_t mode) { return interpolator_.SetMode(mode); }
  void SetParams(const TStrokeParams& params) { params_ = params; }
  void GetParams(TStrokeParams& params) const { params = params_; }
  const TStrokeParams& Params() const { return params_; }
  // Flags off, opacity 1000, gamma 100, spacing 100, thresholds 0.
  void InitParams() { params_ = TStrokeParams{}; }
  float ParamOpacity() const { return params_.Opacity / 1000.0f; }
  int32_t ParamOpacityRaw() const { return params_.Opacity; }
  // Stores trunc(value × 1000); true when it changed.
  bool SetParamOpacity(float value);
  float ParamGamma() const { return params_.Gamma / 100.0f; }
  void SetParamGammaRaw(int32_t value) { params_.Gamma = value; }
  void SetParamGamma(float value);
  float ParamSpacing() const { return params_.Spacing / 1000.0f; }
  // Stores percent × 10; true when it changed.
  bool SetParamSpacingPercent(int32_t percent);
  // SetParamSpacingPercent(trunc(value × 100 + 0.5)).
  bool SetParamSpacing(float value);

  // ---- one stroke ----
  // SetTarget, Reset (layer), SetStroke; true. The session is taken here,
  // once: the points and the dabs of the stroke ask the document nothing.
  bool Begin(int32_t layer, const TStrokeTarget& target, IPaintDocument* document, TStroke* stroke);
  // Counters 0, last axis −1, dirty rects empty. A negative layer takes the
  // document's current layer, 0..last is taken, anything else leaves the
  // layer index as it was; the session is taken again for the layer.
  bool Reset(int32_t layer);
  // The first point: the interpolator restarts with it (false when that
  // fails), Distance 0 and the settings refreshed, the playing document's
  // nib taken without copying, and the renderer's stroke start on the work
  // image. No dab is drawn for the first point.
  bool BeginPoint(const TStrokePoint& point);
  // Parameter opacity := the stroke's effective opacity, renderer colours
  // := the stroke's.
  void RefreshSettings();
  bool AddPoint(const TStrokePoint& point) { return interpolator_.Push(point); }
  bool NewestPoint(TStrokePoint& point) const { return interpolator_.Newest(point); }
  // Draws the newest segment; the number of dabs drawn.
  int32_t Step();
  // The dirty rects as (x, y, w, h) on even pixels.
  void SegmentRect(TRectXYWH& rect) const { EvenRectFromLTRB(segmentRect_, rect); }
  void StrokeRect(TRectXYWH& rect) const { EvenRectFromLTRB(strokeRect_, rect); }
  // x = left with bit 0 cleared, w = ((right + 1) with bit 0 cleared) − x;
  // y and h likewise.
  static void EvenRectFromLTRB(const TRectLTRB& ltrb, TRectXYWH& rect);
  // With a channel that the renderer draws into (or forced): the channel
  // := 0 inside the rect (block coordinates), or everywhere for nullptr.
  void ClearChannel(const TRectXYWH* rect, bool force);
  // The renderer's nib scale back as at stroke start.
  void Finish();

  // ---- state ----
  int32_t LayerIndex() const { return layerIndex_; }
  int32_t StepCounter() const { return stepCounter_; }
  int32_t DabCounter() const { return dabCounter_; }
  bool XMajor() const { return xMajor_ != 0; }
  int32_t LastAxis() const { return lastAxis_; }
  float LastX() const { return lastX_; }
  float LastY() const { return lastY_; }
  const TRectLTRB& SegmentDirtyRect() const { return segmentRect_; }
  const TRectLTRB& StrokeDirtyRect() const { return strokeRect_; }
  const CInterpolate& Interpolator() const { return interpolator_; }

 private:
  bool DabAt(float x, float y, float size, float factor);
  // Reset without taking the session.
  void ResetCounters(int32_t layer);
  // The session for the manager's layer, and the renderer bound to it (for
  // the stroke's layer).
  void TakeSession();
  void BindRender();
  void AddDirtyBox(int32_t x, int32_t y, int32_t rx, int32_t ry, bool restart);
  void AddDirtyPoint(int32_t x, int32_t y, int32_t radius, bool restart) {
    AddDirtyBox(x, y, radius, radius, restart);
  }

  IPaintDocument* document_ = nullptr;
  TStrokeSession session_;
  TStrokeSession renderSession_;
  TStrokeTarget target_;
  TStroke* stroke_;
  CPenRender* renderer_;
  TStrokeParams params_;
  CInterpolate interpolator_;
  TRectLTRB segmentRect_;
  TRectLTRB strokeRect_;
  int32_t layerIndex_ = -1;
  float lastX_ = 0, lastY_ = 0;
  int32_t stepCounter_ = 0;
  int32_t dabCounter_ = 0;
  uint8_t xMajor_ = 0;
  int32_t lastAxis_ = -1;
};

// Procedure 2: the document's stroke manager takes the target and the
// stroke and steps the newest segment (the session stays as the stroke
// began). Nothing without a manager.
void StrokeProcManaged(IPaintDocument& document, const TStrokeTarget& target, TStroke& stroke);

}  // namespace kp
