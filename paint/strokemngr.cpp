/*
 * Turns the input points of a stroke into dabs and records the canvas area they touch. Begin or
 * Reset zeroes the counters and takes the document's session, then BeginPoint restarts the
 * interpolator; after that, a point pushed with AddPoint is followed by a Step, which walks the
 * newest segment and hands positions to DabAt. The step counter lives across segments, which keeps
 * the spacing even through the joins.
 */
#include "paint/strokemngr.h"

#include <algorithm>
#include <cmath>

#include "paint/penrender.h"
#include "raster/blockvmtc.h"

namespace kp {

namespace {

int32_t ClampCoordinate(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

bool Finite(const TStrokePoint& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.p);
}

// The event version up to which a replayed watercolour keeps the stroke's
// own pressure-opacity flag.
constexpr int32_t kLastVersionWithStrokePressureOpacity = 33;

}  // namespace

// ---- CInterpolate ----

bool CInterpolate::SetMode(uint8_t mode) {
  if (mode == mode_) return false;
  mode_ = mode;
  return true;
}

bool CInterpolate::Reset() {
  count_ = 0;
  if (mode_ > 1) return false;
  if (!DynBufAlloc(buffer_, static_cast<int32_t>(sizeof(TStrokePoint)), kPoints)) return false;
  for (int32_t i = 0; i < kPoints; ++i) Entries()[i] = {};
  return true;
}

// Example in mode 1 with x = 0, 8, 16: the first push gives 0, 0, 0; the second gives 8, 4, 0 and
// a segment from 0 to 4; the third shifts to 16, 8, 4, then the mean turns the 8 into 10 and the
// segment runs from 4 to 10.
bool CInterpolate::Push(const TStrokePoint& point) {
  if (!IsReady()) return false;
  TStrokePoint* e = Entries();
  if (count_ == 0) {
    for (int32_t i = 0; i < kPoints; ++i) e[i] = {point.x, point.y, 0};
  } else {
    for (int32_t i = kPoints - 1; i > 0; --i) e[i] = e[i - 1];
    e[0] = point;
    if (mode_ == 1)
      e[1] = {(e[0].x + e[2].x) * 0.5f, (e[0].y + e[2].y) * 0.5f, (e[0].p + e[2].p) * 0.5f};
  }
  count_ += 1;
  return true;
}

bool CInterpolate::GetPoint(TStrokePoint& point, int32_t index) const {
  if (!IsReady() || index < 0 || index >= kPoints) return false;
  point = Entries()[index];
  return true;
}

bool CInterpolate::SegmentEnd(TStrokePoint& point) const {
  if (mode_ > 1) return false;
  return GetPoint(point, mode_ == 0 ? 0 : 1);
}

// In either mode a push moves the entry that SegmentEnd returned into the one returned here, so
// successive segments join without a gap.
bool CInterpolate::SegmentStart(TStrokePoint& point) const {
  if (mode_ > 1) return false;
  return GetPoint(point, mode_ == 0 ? 1 : 2);
}

// ---- CStrokeMngr: binding and parameters ----

CStrokeMngr::CStrokeMngr(TStroke* stroke, CPenRender* renderer) : stroke_(stroke), renderer_(renderer) {}

void CStrokeMngr::SetStroke(TStroke* stroke) {
  stroke_ = stroke;
  if (renderer_) renderer_->SetStroke(stroke);
}

void CStrokeMngr::SetTarget(const TStrokeTarget& target, IPaintDocument* document) {
  target_ = target;
  document_ = document;
  TakeSession();
}

void CStrokeMngr::TakeSession() {
  session_ = StrokeSessionOf(document_, layerIndex_);
  // The renderer's eraser takes the blend row of the stroke's own layer.
  renderSession_ = stroke_ && stroke_->LayerIndex() != layerIndex_
                       ? StrokeSessionOf(document_, stroke_->LayerIndex())
                       : session_;
  BindRender();
}

void CStrokeMngr::BindRender() {
  if (renderer_) renderer_->SetSession(renderSession_);
}

bool CStrokeMngr::SetParamOpacity(float value) {
  const int32_t v = SaturateToInt32(value * 1000.0f);
  if (v == params_.Opacity) return false;
  params_.Opacity = v;
  return true;
}

void CStrokeMngr::SetParamGamma(float value) { params_.Gamma = SaturateToInt32(value * 100.0f); }

bool CStrokeMngr::SetParamSpacingPercent(int32_t percent) {
  const int32_t v = MulWrap(percent, 10);
  if (v == params_.Spacing) return false;
  params_.Spacing = v;
  return true;
}

bool CStrokeMngr::SetParamSpacing(float value) {
  return SetParamSpacingPercent(SaturateToInt32(value * 100.0f + 0.5f));
}

// ---- one stroke ----

bool CStrokeMngr::Begin(int32_t layer, const TStrokeTarget& target, IPaintDocument* document,
                        TStroke* stroke) {
  target_ = target;
  document_ = document;
  // Needs document_ already stored, since a negative layer is looked up there.
  ResetCounters(layer);
  stroke_ = stroke;
  if (renderer_) renderer_->SetStroke(stroke);
  TakeSession();
  return true;
}

bool CStrokeMngr::Reset(int32_t layer) {
  ResetCounters(layer);
  TakeSession();
  return true;
}

void CStrokeMngr::ResetCounters(int32_t layer) {
  // A step counter of 0 is a multiple of whatever interval Step computes, so the first step of a
  // stroke gets a dab.
  stepCounter_ = 0;
  dabCounter_ = 0;
  lastAxis_ = -1;
  segmentRect_ = {};
  strokeRect_ = {};
  if (layer < 0) {
    if (document_) layerIndex_ = document_->CurrentLayerIndex();
  } else if (document_ && layer <= document_->LastLayerIndex()) {
    layerIndex_ = layer;
  }
}

// After the restart the point fills all three entries, so both segment ends coincide and a Step at
// this stage returns 0. The restart has to come before the push for this.
bool CStrokeMngr::BeginPoint(const TStrokePoint& point) {
  if (!interpolator_.Reset()) return false;
  AddPoint(point);
  if (stroke_) stroke_->SetDistance(0);
  RefreshSettings();
  if (!renderer_) return false;
  if (session_.Playing) renderer_->SetPenShape(document_->CurrentPenShape(), false, false, false);
  if (target_.Image)
    renderer_->BeginStroke(*target_.Image, point.x + static_cast<float>(target_.OriginX),
                           point.y + static_cast<float>(target_.OriginY), point.p);
  return true;
}

void CStrokeMngr::RefreshSettings() {
  if (stroke_) SetParamOpacity(stroke_->GetEffectiveOpacity());
  if (renderer_) renderer_->UpdateColors();
}

// ---- stepping ----

int32_t CStrokeMngr::Step() {
  if (!renderer_ || !stroke_) return 0;
  TStrokePoint a, b;
  if (!interpolator_.SegmentEnd(a) || !interpolator_.SegmentStart(b)) return 0;
  if (!Finite(a) || !Finite(b)) return 0;
  // Marks the segment start, still in canvas coordinates. The first dab restarts the segment rect,
  // so this box stays in it only when the segment places no dab.
  AddDirtyPoint(RoundToInt(b.x), RoundToInt(b.y), 8, true);
  // The renderer paints for this stroke (a renderer shared with another
  // document's manager was bound to that one's stroke meanwhile).
  BindRender();

  // Canvas to layer-block coordinates.
  const TPoint origin = session_.Origin;
  a.x += static_cast<float>(origin.x);
  a.y += static_cast<float>(origin.y);
  b.x += static_cast<float>(origin.x);
  b.y += static_cast<float>(origin.y);
  // The pressure is the base, the gamma the exponent.
  const float gamma = ParamGamma();
  // Gamma bends the two end pressures; between them the pressure runs linearly. A gamma of 2 turns
  // 0.5 into 0.25.
  a.p = std::pow(a.p, gamma);
  b.p = std::pow(b.p, gamma);

  const float dx = a.x - b.x, dy = a.y - b.y, dp = a.p - b.p;
  const float adx = std::fabs(dx), ady = std::fabs(dy);
  const float length = std::max(adx, ady);
  if (length == 0.0f) return 0;
  // A replayed point far away would step for ever.
  if (!(length <= kMaxSegmentLength)) return 0;
  float ix, iy, ip;
  // A segment shorter than a pixel is a single step that covers the whole difference; dividing by
  // the length would stretch it to a full pixel.
  if (length < 1.0f) {
    ix = dx;
    iy = dy;
    ip = dp;
    xMajor_ = adx >= ady ? 1 : 0;
  } else if (adx < ady) {
    xMajor_ = 0;
    ix = dx / ady;
    iy = dy / ady;
    ip = dp / ady;
  } else {
    xMajor_ = 1;
    ix = dx / adx;
    iy = dy / adx;
    ip = dp / adx;
  }
  float x = b.x + 0.25f, y = b.y + 0.25f, p = b.p;

  const float s = renderer_->NibSize();
  float m, r, sa, sb;
  // The dab size is m + r × p: with s = 20 and m = 4, a pressure of 0.5 gives 12. Without pressure
  // size r is 0, so the size stays s.
  if (params_.PressureSize) {
    m = renderer_->MinNibSize(s);
    r = s - m;
    sa = m + r * a.p;
    sb = m + r * b.p;
  } else {
    m = s;
    r = 0;
    sa = sb = s;
  }

  // A length of 2.5 gives 3 steps; the loop places a dab before it advances, so they fall 0, 1 and
  // 2 pixels along the longer axis.
  int64_t n = static_cast<int64_t>(std::ceil(length));
  const float d = 4.0f * Hypot(dx, dy) / length;
  // A spacing of 0 (from a brush file or a packet) would give k = 0.
  int32_t k = std::max(1, SaturateToInt32(std::ceil(renderer_->DabInterval(s, ParamSpacing()))));
  if (sa < static_cast<float>(params_.DenseThreshold) || sb < static_cast<float>(params_.DenseThreshold))
    k = 1;
  // More steps with smaller increments cover the same distance: 4 steps in thirds become 12. k is
  // left alone, so dabs placed every k steps also come closer together.
  if (sa < static_cast<float>(params_.SubStepThreshold) || sb < static_cast<float>(params_.SubStepThreshold)) {
    const float parts = std::min(sa, sb) <= 0.7f ? 3.0f : 2.0f;
    n *= static_cast<int64_t>(parts);
    ix /= parts;
    iy /= parts;
    ip /= parts;
  }

  int32_t drawn = 0;
  bool first = true;
  for (int64_t i = 0; i < n; ++i) {
    const float factor = params_.PressureOpacity ? p : 1.0f;
    const float size = m + r * p;
    // With k = 4 and 6 steps behind it, a segment gets its first dab on its third step, when the
    // counter reaches 8.
    if (stepCounter_ % k == 0) {
      if (DabAt(x, y, size, factor)) ++drawn;
      // The dirty rects are in canvas coordinates, so the block origin added above is taken off
      // again.
      const int32_t cx = SubWrap(RoundToInt(x), origin.x), cy = SubWrap(RoundToInt(y), origin.y);
      const TPoint e = renderer_->DabExtent(size);
      AddDirtyBox(cx, cy, e.x, e.y, first);
      first = false;
      dabCounter_ += 1;
    }
    // Repeated float addition decides the exact dab positions; computing b + i × step instead
    // would round differently and shift replayed strokes.
    x += ix;
    y += iy;
    p += ip;
    lastAxis_ = xMajor_;
    lastX_ = x;
    lastY_ = y;
    p = ClampFloat(p, 0.0f, 1.0f);
    stroke_->AddDistance(d * p);
    stepCounter_ += 1;
  }
  return drawn;
}

// The point's third field carries coverage, not pressure: opacity 500 with factor 0.5 gives 0.25.
// A missing target makes the result false.
bool CStrokeMngr::DabAt(float x, float y, float size, float factor) {
  // A replayed opacity above 1000 would give coverage above 255.
  const TStrokePoint point{x, y, ClampFloat(static_cast<float>(params_.Opacity) * factor / 1000.0f, 0.0f, 1.0f)};
  TStroke& stroke = *stroke_;
  // Puts the stroke's own flag back on leaving, whichever return is taken, since the watercolour
  // branch changes it just for this dab.
  struct TRestorePressureOpacity {
    TStroke& stroke;
    bool saved;
    ~TRestorePressureOpacity() { stroke.SetPressureOpacityQuiet(saved); }
  } restore{stroke, stroke.PressureOpacity()};
  const TPenMethodKind& mode = renderer_->GetModeRecord();
  if (mode.Mode == CPenRender::kModeWatercolor &&
      !(session_.Playing && session_.PlaybackVersion <= kLastVersionWithStrokePressureOpacity))
    stroke.SetPressureOpacityQuiet(params_.PressureOpacity != 0);
  if (mode.Mode == CPenRender::kModeBlur) renderer_->SetBlurSource(session_.LayerPixels, size);
  renderer_->SetYMajor(xMajor_ == 0);
  if (renderer_->DrawsIntoChannel())
    return target_.Channel && renderer_->DrawChannelDab(*target_.Channel, point, 255, size);
  return target_.Image && renderer_->DrawDab(*target_.Image, point, renderer_->PaintColor(), size);
}

// ---- dirty rects ----

void CStrokeMngr::AddDirtyBox(int32_t x, int32_t y, int32_t rx, int32_t ry, bool restart) {
  const TRectLTRB box{ClampCoordinate(int64_t{x} - rx - 2), ClampCoordinate(int64_t{y} - ry - 2),
                      ClampCoordinate(int64_t{x} + rx + 2), ClampCoordinate(int64_t{y} + ry + 2)};
  if (dabCounter_ == 0) {
    segmentRect_ = strokeRect_ = box;
    return;
  }
  if (restart)
    segmentRect_ = box;
  else
    UnionLTRB(segmentRect_, box);
  UnionLTRB(strokeRect_, box);
}

void CStrokeMngr::EvenRectFromLTRB(const TRectLTRB& ltrb, TRectXYWH& rect) {
  // Clearing bit 0 rounds down for negatives too: l = -3 and r = 5 give x = -4, right = 6 and a
  // width of 10.
  const int64_t x = ltrb.l & ~int64_t{1}, y = ltrb.t & ~int64_t{1};
  const int64_t right = (int64_t{ltrb.r} + 1) & ~int64_t{1};
  const int64_t bottom = (int64_t{ltrb.b} + 1) & ~int64_t{1};
  rect = {ClampCoordinate(x), ClampCoordinate(y), ClampCoordinate(right - x), ClampCoordinate(bottom - y)};
}

void CStrokeMngr::ClearChannel(const TRectXYWH* rect, bool force) {
  TChannel* channel = target_.Channel;
  if (!channel || !channel->IsValid()) return;
  if (!force && !(renderer_ && renderer_->DrawsIntoChannel())) return;
  if (rect)
    channel->FillRect(*rect, 0);
  else
    channel->Fill(0);
}

void CStrokeMngr::Finish() {
  if (renderer_) renderer_->RestoreNibScale();
}

// ---- the managed stroke procedure ----

void StrokeProcManaged(IPaintDocument& document, const TStrokeTarget& target, TStroke& stroke) {
  // Step draws what the interpolator already holds, so the point has to be added before this call.
  // The one-argument SetTarget keeps the session taken at the start.
  CStrokeMngr* manager = document.StrokeManager();
  if (!manager) return;
  manager->SetTarget(target);
  manager->SetStroke(&stroke);
  manager->Step();
}

}  // namespace kp
