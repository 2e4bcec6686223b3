// TStroke: the settings of one drawing tool for a brush stroke (pen kind,
// colours, width, opacity, pressure response, falloff kind, tone and
// gradation use) and the running state of the stroke being drawn: the last
// eight input points, the bounds touched, step and dab counters, the
// travelled distance, colours picked up from the canvas and two sampling
// windows.
//
// Owners: the tool window (the current tool's stroke, version 2), each
// document window (version 0, for replaying an older event stream) and the
// event player (version 0). The document's stroke operations drive it; the
// stroke engines read it.
//
// Settings go through setters with their own rules (clamps, and whether a
// change "marks changed": stores the value and sets Changed when it differs,
// which the player reads to refresh the tool window's panels). The running
// state is plain data that the engines read and write.
#pragma once

#include <cstdint>

#include "paint/paint_document.h"
#include "paint/pentc.h"
#include "raster/dib.h"
#include "raster/geometry.h"

namespace kp {

// Pen kinds.
enum : uint8_t {
  kPenPen = 0,
  kPenWatercolor = 1,
  kPenBlur = 2,
  kPenEraser = 3,
  kPenBlur2 = 4,
  kPenAirbrush = 5,
  kPenRubPen = 6,
  kPenDarken = 7,
  kPenLighten = 8,
};
inline constexpr int32_t kPenKindCount = 9;
// The name of a pen kind in key names ("pen", "wc", …); nullptr outside 0..8.
const char* PenKindName(int32_t kind);

// One input point: canvas coordinates and pressure 0..1.
struct TStrokePoint {
  float x = 0, y = 0, p = 0;
  friend bool operator==(const TStrokePoint&, const TStrokePoint&) = default;
};

// min x, max x, min y, max y.
struct TFloatBounds {
  float MinX = 0, MaxX = 0, MinY = 0, MaxY = 0;
  friend bool operator==(const TFloatBounds&, const TFloatBounds&) = default;
};

struct TSegmentLayer;

class TStroke {
 public:
  static constexpr int32_t kHistory = 8;

  // Defaults: no tone, gradation, smoothing-off or keep-alpha; gamma 1, pen
  // kind 0, falloff kind 3, colour black, second colour white, opacity 1,
  // the version given, no sampling yet (SampleCounter −1); every other
  // number 0.
  explicit TStroke(int32_t version);
  virtual ~TStroke() = default;
  TStroke(const TStroke&) = delete;
  TStroke& operator=(const TStroke&) = delete;

  // ---- settings ----
  uint32_t Color() const { return color_; }
  uint32_t SubColor() const { return subColor_; }
  float Opacity() const { return opacity_; }
  uint8_t FalloffKind() const { return falloffKind_; }
  bool UseTone() const { return useTone_; }
  bool UseGradation() const { return useGradation_; }
  bool KeepAlpha() const { return keepAlpha_; }
  bool Changed() const { return changed_; }
  int32_t LayerIndex() const { return layerIndex_; }
  uint8_t PenKind() const { return penKind_; }
  bool PressureSize() const { return pressureSize_; }
  bool PressureOpacity() const { return pressureOpacity_; }
  bool PressureEdge() const { return pressureEdge_; }
  float MinSize() const { return minSize_; }  // percent of Width at zero pressure
  float Width() const { return width_; }      // dab radius, px
  float Gamma() const { return gamma_; }
  float Effect() const { return effect_; }
  float Env() const { return env_; }
  float Speed() const { return speed_; }
  float Spacing() const { return spacing_; }  // the stroke's own spacing, fraction of Width

  // Marks changed.
  virtual void SetColor(uint32_t colour);
  virtual void SetLayerIndex(int32_t index) { layerIndex_ = index; }
  // Stores, never marks changed.
  virtual void SetColorQuiet(uint32_t colour) { color_ = colour; }
  virtual void SetSubColor(uint32_t colour) { subColor_ = colour; }
  // Clamped to 0.01..1 (NaN gives 0.01); never marks changed.
  virtual void SetOpacity(float value);
  // Store the flag, Changed when it differs. Result: whether it differed.
  // The session that paints with the stroke chooses its plot routines
  // again (TDrawingContext::SelectStrokePlotProcs) when it needs to.
  virtual bool SetUseTone(bool flag);
  virtual bool SetUseGradation(bool flag);
  // As above but never marks changed.
  virtual bool SetKeepAlpha(bool flag);
  virtual bool CanUseTone() const;
  virtual bool CanUseGradation() const;

  // Each marks changed. A pen kind outside 0..8 is stored as it comes (a
  // replayed byte may be anything): the per-kind queries then answer "no
  // fixed spacing, no pressure size, no tone, no gradation" and the engines
  // draw nothing.
  void SetPenKind(uint8_t kind);
  void SetMinSize(float percent);
  // Compares the value with the stored width (marks changed when they
  // differ), then stores it clamped to 0.1..200: setting 500 twice marks
  // changed twice.
  void SetWidth(float value);
  void SetPressureSize(bool flag);
  void SetPressureOpacity(bool flag);
  // Stores without marking changed (the stroke manager swaps it for one
  // watercolour dab).
  void SetPressureOpacityQuiet(bool flag) { pressureOpacity_ = flag; }
  void SetPressureEdge(bool flag);
  // When the value differs: stores it clamped to 0.01..6 and sets Changed.
  void SetGamma(float value);
  void SetEffect(float value);
  void SetEnv(float value);
  void SetSpeed(float value);
  // Clamped to 0.02..2; never marks changed.
  void SetSpacing(float value);
  void SetChanged(bool flag) { changed_ = flag; }
  // Stores the kind only (TDrawingContext::SelectFalloff also rebuilds the
  // context's table).
  void SetFalloffKind(uint8_t kind) { falloffKind_ = kind; }

  // ---- queries ----
  // Opacity when the document painted keeps alpha layers (or there is
  // none); otherwise 1.
  float GetEffectiveOpacity() const;
  // trunc(effective opacity × 255) when the document painted keeps alpha
  // layers (or there is none); otherwise 255.
  uint8_t GetOpacityByte() const;
  // Whether the document the stroke paints keeps alpha layers; set by
  // ResetForStroke and by the session that paints with the stroke.
  bool AlphaLayers() const { return alphaLayers_; }
  void SetAlphaLayers(bool flag) { alphaLayers_ = flag; }
  // The pen kind's fixed spacing when it has one, else Spacing; at least
  // 0.02.
  float GetSpacing() const;
  // m + pressure × (Width − m), m = Width × MinSize / 100, when pressure may
  // change the size and PressureSize is set; otherwise Width.
  float EffectiveWidth(float pressure) const;
  bool AllowsPressureSize() const;
  void GetNewestPoint(TStrokePoint& point) const { point = Points[0]; }
  // False for an index outside 0..7.
  bool GetPoint(TStrokePoint& point, int32_t index) const;

  // ---- the stroke ----
  // ResetForStroke, then StartKindEffect. The point is in the image's
  // coordinates.
  void BeginStroke(IPaintDocument* document, const TMTC& image, float x, float y, float pressure);
  // The same on the target's image, the canvas point moved by its origin.
  void BeginStrokeOnFlow(IPaintDocument* document, const TStrokeTarget& target, float x, float y,
                         float pressure);
  // Counters and distance 0, AlphaLayers from the document (true without
  // one), NeutralColor from the blend row of layer LayerIndex, StrokeBounds
  // empty, every history point (x, y, 0).
  void ResetForStroke(IPaintDocument* document, float x, float y, float pressure);
  // The pen kind's start: watercolour pick-up, finger's first window,
  // darken and lighten power tables (in the document's drawing context).
  void StartKindEffect(IPaintDocument* document, const TMTC& image, float x, float y, float pressure);
  // Points 0..6 move to 1..7, the new point is point 0 and, unless
  // NoSmoothing, point 1 becomes the mean of points 0 and 2.
  void PushPoint(float x, float y, float pressure);
  // Points 2 and 1 directly (older-format playback).
  void SetSegment(float x2, float y2, float p2, float x1, float y1, float p1);
  // SegmentBounds := the boxes of points 1 and 2 grown by Width + 2; both
  // are added to StrokeBounds.
  void UpdateSegmentBounds();
  // The bounds as (x, y, w, h) on even pixels: left and top floor with bit 0
  // cleared, right and bottom (ceil + 1) with bit 0 cleared. An empty box
  // (the state after ResetForStroke) gives an empty rect.
  void SegmentRect(TRectXYWH& rect) const { EvenRectOf(SegmentBounds, rect); }
  void StrokeRect(TRectXYWH& rect) const { EvenRectOf(StrokeBounds, rect); }
  static void EvenRectOf(const TFloatBounds& bounds, TRectXYWH& rect);
  void IncStep() { StepCount += 1; }
  // The classic segment renderer (paint/classic_stroke.cpp): walks from
  // (x2, y2) to (x1, y1) a pixel at a time along the longer axis and places
  // a dab of the pen kind at every m-th step into the image (watercolour,
  // blur, eraser) or the coverage channel (pen, second blur); other kinds
  // only step. Pressures come raised to the gamma and held to 0..1. A
  // segment with a non-finite value or longer than 65,536 px changes
  // nothing.
  void RenderSegment(TMTC& image, TChannel& channel, float x2, float y2, float p2, float x1,
                     float y1, float p1, const TSegmentLayer& layer);
  void SetDistance(float value) { Distance = value; }
  void AddDistance(float delta) { Distance += delta; }

  // ---- sampling windows ----
  // SampleCounter := 0, sample cell := (trunc x, trunc y), both windows
  // reset, window 0 filled around (x, y). Result: the fill's success.
  bool ResetSampleWindows(const TMTC& image, float x, float y, float pressure, float radius);
  bool BeginSmudge(const TMTC& image, float x, float y, float pressure) {
    return ResetSampleWindows(image, x, y, pressure, width_);
  }
  // When the truncated position left the sample cell: SampleCounter := 1
  // and window 0 refilled there; true. Otherwise false.
  bool UpdateSampleWindow(const TMTC& image, float x, float y, float radius);
  // When it left the cell: SampleCounter += 1 and window (SampleCounter and
  // 1) refilled; true.
  bool UpdateSampleWindowAlt(const TMTC& image, float x, float y, float radius);
  bool UpdateSampleWindowAt(const TMTC& image, float x, float y) {
    return UpdateSampleWindowAlt(image, x, y, width_);
  }
  // Window 0 or 1; nullptr for another index.
  CPenTC* GetSampleWindow(int32_t index);
  // The window filled before the newest one; nullptr while SampleCounter < 1.
  CPenTC* PreviousSampleWindow();

  // The watercolour's pick-up: the 11 × 11 pixels around the truncated
  // point (clamped to the image) averaged into SampledColor and the mix
  // channels; MixColor starts there and moves toward Color by
  // 255 − trunc(Effect × 255 / 100).
  void SampleStartColor(const TMTC& image, float x, float y, float pressure);
  // The shared power table for the darken (1 + Effect × 0.002) and lighten
  // (its inverse) pens.
  void StartDarken(int32_t* power) const;
  void StartLighten(int32_t* power) const;

  // ---- running state ----
  TFloatBounds SegmentBounds;
  TFloatBounds StrokeBounds;
  TStrokePoint Points[kHistory];  // point 0 is the newest
  bool NoSmoothing = false;
  // Set (with NoSmoothing) while the program itself produces the stroke.
  bool Scripted = false;
  int32_t StepCount = 0;
  // Pressure-weighted travelled distance: 4 × step length × pressure a step.
  float Distance = 0;
  int32_t DabCount = 0;
  // Recording generation (0, 1, 2 or 4).
  int32_t Version = 0;
  int32_t SampleCellX = 0, SampleCellY = 0;
  uint32_t NeutralColor = 0;
  int32_t SampleCounter = -1;
  CPenTC SampleWindows[2];
  uint32_t SampledColor = 0;
  uint32_t MixColor = 0;
  uint32_t WorkColor = 0;
  float MixRed = 0, MixGreen = 0, MixBlue = 0;

 private:
  TPoint SampleCellOf(float x, float y) const;

  uint32_t subColor_ = 0xFFFFFF;
  float opacity_ = 1;
  uint8_t falloffKind_ = 3;
  bool useTone_ = false;
  bool useGradation_ = false;
  bool keepAlpha_ = false;
  bool alphaLayers_ = true;
  bool changed_ = false;
  uint32_t color_ = 0;
  int32_t layerIndex_ = 0;
  uint8_t penKind_ = 0;
  bool pressureSize_ = false;
  bool pressureOpacity_ = false;
  bool pressureEdge_ = false;
  float minSize_ = 0;
  float width_ = 0;
  float gamma_ = 1;
  float effect_ = 0;
  float env_ = 0;
  float speed_ = 0;
  float spacing_ = 0;
};

// The 11 × 11 pixels around (trunc x, trunc y), clamped to the image,
// averaged (each channel sum / 121) into a colour 0x00RRGGBB.
uint32_t AverageColor11(const TMTC& image, float x, float y);
// An opacity byte from a percent-like float: trunc(v × 255 / 100) held to
// 0..255 (NaN gives 0).
int32_t PercentToByte(float v);

}  // namespace kp
