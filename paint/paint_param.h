// Tool parameters: TPaintParam is the editable parameter set of one drawing
// tool kind (a paint kind): opacity, spacing, three effect values, pressure
// behaviour, nib geometry and falloff, an optional icon texture and an
// optional bitmap nib. It is the currency between the tool window, the
// brush set (pen methods), the nib set, the per-pen settings and the
// stroke; every brush reaches the renderer through its conversions, which
// fix the rounding on each way.
//
// Also here: the tables of the 18 paint kinds (kinds 0..8 are the legacy
// tool kinds kept as per-pen settings, kinds 9..17 the brush-set kinds kept
// as pen methods), the parameter ids and flags, the density curve presets,
// the effect labels and the display name of a blend mode.
//
// Kind lookups mask the kind with 0x7F; a kind beyond 17 has no row and the
// lookups answer empty or none.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "paint/grademap.h"
#include "paint/nib.h"
#include "paint/pen_setting.h"
#include "paint/stroke_records.h"
#include "raster/blendmodes.h"
#include "raster/dib.h"
#include "raster/draw_surface.h"
#include "raster/memory.h"

namespace kp {

class CPenMethodObj;
class TStroke;
struct TNibInfo;

// ---- paint kinds -------------------------------------------------------------------------------

using TPaintKind = uint8_t;
inline constexpr int32_t kPaintKindCount = 18;
inline constexpr TPaintKind kFirstBrushKind = 9;  // kinds 9..17 live in the brush set
inline constexpr uint8_t kNoSlot = 255;           // legacy slot, pen method index or pen kind: none

// Parameter ids; bit n of a kind's flags is set when the kind offers
// parameter n.
enum : int32_t {
  kParamName = 0,
  kParamTexture = 1,
  kParamOpacity = 2,
  kParamSpacing = 3,
  kParamEffect1 = 4,
  kParamEffect2 = 5,
  kParamEffect3 = 6,
  kParamGamma = 7,
  kParamPressureOpacity = 8,
  kParamPressureSize = 9,
  kParamUseGradation = 10,
  kParamUseTone = 11,
  kParamWidth = 12,
  kParamMinSize = 13,
  kParamAspect = 14,
  kParamRotation = 15,
  kParamCurve = 16,
  kParamHardness = 17,
  kParamMinDensity = 18,
  kParamBitmapScale = 19,
  kParamEdge = 20,
  kParamNoAntiAlias = 21,
};
inline constexpr uint32_t ParamBit(int32_t id) { return 1u << id; }

// The kind's name (UTF-8; empty beyond 17).
const char* PaintKindName(TPaintKind kind);
// 2 for the brush-set kinds, 1 for the legacy kinds of the tool window, 0
// for kind 5 (and beyond 17).
uint8_t GetPaintKindClass(TPaintKind kind);
uint32_t GetPaintKindFlags(TPaintKind kind);
// The density curve drop-down: 0 none, 1 five presets, 2 seven presets.
uint8_t GetPaintKindMapKind(TPaintKind kind);
// The TStroke pen kind 0..8 of a kind; 255 beyond 17.
uint8_t GetPaintKindPenKind(TPaintKind kind);
// The kind's default density curve preset.
uint8_t GetPaintKindDefaultCurve(TPaintKind kind);
// The legacy slot 0..7 of kinds 0..8 (kinds 4 and 5 share slot 4); 255 for
// the brush-set kinds.
uint8_t GetLegacySlot(TPaintKind kind);
// Slots 0..7 → kinds 0, 1, 2, 3, 4, 6, 7, 8; 255 for other slots.
TPaintKind PaintKindOfLegacySlot(int32_t slot);
// Class 2: kind 9 + pen method index; otherwise the kind of the legacy slot.
TPaintKind PaintKindOfSlot(int32_t kindClass, int32_t penMethodIndex, int32_t legacySlot);
// The stroke pen kind of a legacy slot's kind; 255 for other slots.
uint8_t GetToolPenKind(int32_t slot);
// 0..8 for kinds 9..17, else 255.
uint8_t PenMethodIndexOfKind(TPaintKind kind);
// The same for a pen method through its kind record; 255 when its type is
// not one of 0..6.
uint8_t GetPenMethodIndex(const CPenMethodObj& penMethod);
// The kind 9..17 of a pen method type with its flags; false, kind
// untouched, for a type above 6.
bool PaintKindOfPenMethodKind(TPaintKind& kind, const TPenMethodKind& record);
bool GetPenMethodPaintKind(TPaintKind& kind, const CPenMethodObj& penMethod);
// Clears the record and sets the type and flag of kinds 9..17; false (the
// record cleared) for other kinds.
bool InitPenMethodKind(TPenMethodKind& record, TPaintKind kind);
// Pen kind 0..8 → kind 0, 2, 4, 1, 5, 3, 6, 7, 8; false, kind untouched,
// otherwise.
bool PaintKindOfPenKind(TPaintKind& kind, int32_t penKind);
// The picture of the kind (shared, never freed by the caller): its pen
// kind's; the stretch brush (15) has its own; null beyond 17.
const TMTC* GetPaintKindIcon(TPaintKind kind);

// ---- blend modes -------------------------------------------------------------------------------

// The display name of a blend mode 0..21 (the name of its blend-table row);
// empty for any other value.
bool GetBlendModeName(TBlendMode mode, std::string& name);

// ---- density curve presets ---------------------------------------------------------------------

// Presets 0..7 (7: none). Each names a curve of the distance x from the dab
// centre (0) to its edge (1):
//   0: 1 − x   1: (1 − x)^(ln 0.3 / ln 0.5)   2: 1   3: sqrt(1 − x²)
//   4: 1 − x²   5: 2x³ − 3x² + 1   6: 1 − sqrt(1 − (1 − x)²)   7: 1
inline constexpr uint8_t kCurveCount = 8;
inline constexpr uint8_t kCurveNone = 7;
// The stroke falloff kind of a preset (255 for 7 and beyond).
uint8_t CurveToStrokeFalloff(uint8_t curve);
// The profile kind of a preset's TFalloffParams (255 for 7 and beyond).
uint8_t CurveToFalloffKind(uint8_t curve);
// The preset of an airMap value 0..5, and of a profile kind 0..6; any other
// value gives preset 7, so that preset 7 comes back from the 127 written
// for it and from profile kind 255.
uint8_t CurveOfAirMap(int32_t airMap);
uint8_t CurveOfFalloffKind(int32_t kind);
// The curve of a preset; presets 2, 7 and every other value give the
// constant 1.
TFalloffCurve DensityCurveFunction(uint8_t curve);

// ---- effect labels -----------------------------------------------------------------------------

// The short label of effect index 0..2 of a kind (TextId::EffectDefault unless the kind
// names it).
void GetEffectLabel(TPaintKind kind, int32_t index, std::string& text);

// ---- bitmap nib helpers ------------------------------------------------------------------------

// The scale limits of a bitmap nib of the size: min = max(4 / shorter side,
// 0.01) (0.01 when that side is 0), max = min(512 / longer side, 5) (5
// when that side is 0).
void CalcNibScaleRange(float& minScale, float& maxScale, const TRasterSize& size);
// A new block of width × height bytes, rows top to bottom, x fastest, each
// 255 minus the channel's value (255 full ink); null when the memory
// cannot be had or the channel is empty.
GuardedPtr<uint8_t> ChannelToNibBytes(const TChannel& channel);

// ---- the parameter set -------------------------------------------------------------------------

// The stored values of a parameter set.
struct TPaintParamR {
  std::string Name;
  bool HasTexture = false;
  std::unique_ptr<TMTC> Texture;  // icon image of the brush
  float Opacity = 0;              // 0..1
  float Spacing = 0;              // fraction of the nib size
  float Effect1 = 0, Effect2 = 0, Effect3 = 0;  // 0..100
  float Gamma = 0;                // pressure gamma (1 linear)
  bool PressureOpacity = false, PressureSize = false, UseGradation = false, UseTone = false;
  float Width = 0;                // largest nib radius, px
  float MinSize = 0;              // smallest radius as a fraction of Width
  // The two thresholds of a pen method's stroke record, carried through.
  float Extra1 = 0, Extra2 = 0;
  float Aspect = 0;               // 1 circular
  float Rotation = 0;             // degrees
  uint8_t Curve = 0;              // density curve preset
  float Hardness = 0, MinDensity = 0;  // 0..1
  bool HasBitmapNib = false;
  // BitmapWidth × BitmapHeight bytes, rows in order, 255 full ink (the
  // inverse of the nib image).
  GuardedPtr<uint8_t> BitmapBytes;
  int32_t BitmapWidth = 0, BitmapHeight = 0;
  float BitmapScale = 0;          // 1 = 100 %
  bool Edge = false;              // pressure changes the edge
  bool NoAntiAlias = false;       // the nib edge is not anti-aliased
};

class TPaintParam {
 public:
  // PenShapeId −1, then SetKind(kind). A kind beyond 17 leaves every value
  // zero (kind 0 without its defaults).
  explicit TPaintParam(TPaintKind kind);
  ~TPaintParam() = default;
  TPaintParam(const TPaintParam&) = delete;
  TPaintParam& operator=(const TPaintParam&) = delete;

  // A set of the source's kind, then ok := Assign(source).
  static std::unique_ptr<TPaintParam> CreateCopy(const TPaintParam& source, bool& ok);
  // A set of the kind, then ok := FromPenSetting(record).
  static std::unique_ptr<TPaintParam> CreateFromPenSetting(const TPenSettingR& record, bool& ok,
                                                           TPaintKind kind);
  // A set of the pen method's kind and ok := FromPenMethod; for a pen method
  // of unknown type ok is false and every value is zero.
  static std::unique_ptr<TPaintParam> CreateFromPenMethod(const CPenMethodObj& penMethod, bool& ok);

  // The kind's row, no texture and no bitmap nib, every value the kind's
  // default, the name the kind's name; PenShapeId stays. A kind beyond 17
  // is not taken: nothing changes.
  void SetKind(TPaintKind kind);
  // SetKind(source.Kind), then every value of the source (texture and
  // bitmap copied) and its PenShapeId. True.
  bool Assign(const TPaintParam& source);

  // ---- setters: each assigns only when the value differs (floats compared
  // exactly) and does nothing else; none clamps. True when it assigned.
  bool SetName(const std::string& name);
  bool SetOpacity(float v);
  bool SetSpacing(float v);
  bool SetEffect(float v);
  bool SetEnv(float v);
  bool SetSpeed(float v);
  bool SetGamma(float v);
  bool SetPressureOpacity(bool v);
  bool SetPressureSize(bool v);
  bool SetUseGradation(bool v);
  bool SetUseTone(bool v);
  bool SetWidth(float v);
  bool SetMinSize(float v);
  bool SetAspect(float v);
  bool SetRotation(float v);
  bool SetFalloffKind(uint8_t curve);  // the density curve preset
  bool SetHardness(float v);
  bool SetMinDensity(float v);
  bool SetNibScale(float v);
  bool SetEdge(bool v);
  bool SetNibOption(bool noAntiAlias);

  // ---- texture and bitmap nib ----
  // Drops the texture; with an image keeps a copy (HasTexture when the copy
  // exists).
  void SetTexture(const TMTC* image);
  // The own texture when there is one, else the kind's picture.
  const TMTC* GetIcon() const;
  // Drops the bitmap nib; with a channel keeps ChannelToNibBytes of it and
  // its size (HasBitmapNib when the bytes exist).
  void SetBitmapNib(const TChannel* channel);
  // Drops the bitmap nib, then copies width × height bytes (HasBitmapNib
  // when the copy exists).
  void SetBitmapBytes(const uint8_t* bytes, int32_t width, int32_t height);
  // A bitmap nib with its bytes is held.
  bool HoldsBitmapNib() const;

  // ---- derived values ----
  // Width, or 0 with a bitmap nib.
  float GetParamWidth() const;
  // Width; a bitmap nib: longer side × BitmapScale × 0.5.
  float GetNibSize() const;
  // 0.1 and 200 for a parametric nib; a bitmap nib: longer side × the
  // minimum or maximum scale × 0.5.
  float GetMinRadius() const;
  float GetMaxRadius() const;
  // The bitmap nib's scale limits, else 0.01 and 5.
  float GetMinScale() const;
  float GetMaxScale() const;

  // ---- labels ----
  // The effect label of the own kind (index 2 of kinds 2 and 11 reads
  // TextId::EffectReachLong here).
  void GetEffectLabel(int32_t index, std::string& text) const;
  // TextId::EffectHint with the label in both places: the tool window's hint.
  void GetEffectHint(int32_t index, std::string& text) const;

  // ---- conversions (each returns whether it succeeded) ----
  // From the stroke: its kind, opacity, effects, gamma, pressure flags,
  // width, minimum size (percent there) and spacing.
  bool FromStroke(const TStroke* stroke);
  // From a pen method's kind record, parameters, name, texture and own
  // nib; false for a type above 6 or a pen method without a nib.
  bool FromPenMethod(const CPenMethodObj& penMethod);
  // As FromPenMethod from the two records (name, texture and the use flags
  // stay the kind's), then the nib, then curve, hardness and minimum
  // density from the grade map.
  bool FromStrokeParams(const CGradeMapObj& gradeMap, const CPenShapeObj* penShape,
                        const TStrokeParams& params, const TPenMethodKind& kindRecord);
  // Nib geometry, falloff, option and (bitmap nibs) the bitmap and its
  // scale; a parametric nib also sets Width. PenShapeId := the nib's id.
  bool FromPenShape(const CPenShapeObj* penShape);
  // The kind's defaults, then the record's values. MIN is a fraction in the
  // record, as MinSize is here.
  bool FromPenSetting(const TPenSettingR& record);

  // Into the stroke through its setters (which hold their ranges).
  bool ApplyToStroke(TStroke* stroke) const;
  bool ToStrokeParams(TStrokeParams& record) const;
  // False for the legacy kinds 0..8 (the record cleared).
  bool ToPenMethodKind(TPenMethodKind& record) const;
  // Into the pen method's nib and parameter block, then its texture and
  // name. The nib is built aside and replaces the pen method's only when
  // every step succeeded, so a failure leaves the pen method as it was.
  bool ToPenMethod(CPenMethodObj& penMethod) const;
  bool ToNibGeometry(TNibGeometry& geometry) const;
  bool ToNibOption(TNibOption& option) const;
  // False for the curves 2 and 7, which no profile kind holds: the record
  // then gets the stand-in the map kind chooses.
  bool ToFalloffParams(TFalloffParams& record) const;
  // The nib reset to a parametric one of 10 px, then the three records and
  // (with a bitmap nib) the bitmap at its scale, and the id. False, the nib
  // left parametric, when a record cannot be made.
  bool ToPenShape(CPenShapeObj* penShape) const;
  bool ToPenSetting(TPenSettingR& record) const;
  // A description of the nib that points at this set's own bitmap bytes.
  void GetNibInfo(TNibInfo& info) const;

  // ---- previews ----
  bool DrawNibPreview(IDrawSurface& surface, uint32_t colour, float zoom, bool useCurve,
                      uint32_t secondColour) const;
  // The icon scaled into the rectangle, whose alpha then becomes the
  // surface background's. False for an empty rectangle or without an icon.
  bool DrawIcon(IDrawSurface& surface, const TRectLTRB& rect) const;
  // A fixed S-shaped stroke with a pressure ramp, laid by the brush
  // renderer with these parameters (nib, spacing, opacity, the pressure
  // flags) into a channel of the rectangle's size and blended into the
  // rectangle in the colour (0x00RRGGBB; window text by default). The
  // same pixels every time; false for an empty rectangle or one larger
  // than 4096 on a side.
  bool DrawPreview(IDrawSurface& surface, const TRectLTRB& rect, uint32_t colour = 0) const;
  // The two halves of DrawPreview, for lists that keep their pictures: the
  // stroke's coverage of a w × h box (null for an empty box or one larger
  // than 4096 on a side), and its blend into a rectangle in a colour.
  std::unique_ptr<TChannel> RenderPreview(int32_t w, int32_t h) const;
  static void BlendPreview(IDrawSurface& surface, const TRectLTRB& rect, const TChannel& coverage,
                           uint32_t colour);
  // Every value the preview stroke depends on, as bytes: sets with equal
  // keys lay the same stroke.
  std::string PreviewKey() const;

  TPaintKind Kind = 0;
  uint8_t KindClass = 0;
  uint32_t Flags = 0;
  uint8_t MapKind = 0;
  TPaintParamR Values;
  // The nib the nib values were last read from or written to; −1 at first.
  int32_t PenShapeId = -1;

 private:
  struct TZeroed {};
  explicit TPaintParam(TZeroed) {}
  bool HasFlag(int32_t id) const { return (Flags & ParamBit(id)) != 0; }
  bool FromKindAndStrokeRecords(const TPenMethodKind& kindRecord, const TStrokeParams& params);
};

}  // namespace kp
