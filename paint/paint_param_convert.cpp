// The conversions of a parameter set to and from the stroke, pen methods,
// nibs and the per-pen settings. The rounding on each way is fixed: values
// go into the integer records as trunc(v × scale) or trunc(v × scale + 0.5),
// computed in double precision, and come back as int / scale.

#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>

#include "paint/nib_preview.h"
#include "paint/paint_param.h"
#include "paint/penmethod.h"
#include "paint/stroke.h"
#include "raster/geometry.h"

namespace kp {

namespace {

// int / scale as a float (the quotient rounded once).
float Quotient(int32_t v, double scale) { return static_cast<float>(v / scale); }

// trunc(v × scale + bias), saturated (NaN gives 0).
int32_t Scaled(float v, double scale, double bias) {
  // The float is widened to double before the product, so the bias decides borderline cases: 0.29f
  // is slightly below 0.29, and at scale 100 it gives 28 with bias 0 but 29 with bias 0.5.
  // Truncation goes towards zero, so -1 at scale 1 with bias 0.5 gives 0.
  return SaturateToInt32(static_cast<double>(v) * scale + bias);
}

}  // namespace

// ---- in ----------------------------------------------------------------------------------------

bool TPaintParam::FromStroke(const TStroke* stroke) {
  // A null stroke is refused before anything changes. After that the kind is set first, so the
  // stroke's own values are the last ones written. ApplyToStroke is the way back and must keep the
  // same pairing of fields, with Env in Effect2 and Speed in Effect3.
  if (!stroke) return false;
  TPaintKind kind = Kind;
  PaintKindOfPenKind(kind, stroke->PenKind());  // another pen kind keeps the kind
  SetKind(kind);
  TPaintParamR& v = Values;
  v.Opacity = stroke->GetEffectiveOpacity();
  v.Effect1 = stroke->Effect();
  v.Effect2 = stroke->Env();
  v.Effect3 = stroke->Speed();
  v.Gamma = stroke->Gamma();
  v.Edge = stroke->PressureEdge();
  v.PressureSize = stroke->PressureSize();
  v.PressureOpacity = stroke->PressureOpacity();
  v.Width = stroke->Width();
  // 25 in the stroke becomes 0.25 here; ApplyToStroke multiplies by 100 again.
  v.MinSize = static_cast<float>(stroke->MinSize() / 100.0);  // a percent in the stroke
  v.Spacing = stroke->Spacing();
  return true;
}

// Shared first step of FromPenMethod and FromStrokeParams. An unknown kind record returns false
// before the set is touched. Width, minimum size and curve are not in these records; the callers
// take them from the nib through FromPenShape.
bool TPaintParam::FromKindAndStrokeRecords(const TPenMethodKind& kindRecord, const TStrokeParams& params) {
  TPaintKind kind;
  if (!PaintKindOfPenMethodKind(kind, kindRecord)) return false;
  SetKind(kind);
  TPaintParamR& v = Values;
  v.PressureSize = params.PressureSize != 0;
  v.PressureOpacity = params.PressureOpacity != 0;
  v.Extra1 = static_cast<float>(params.DenseThreshold);
  v.Extra2 = static_cast<float>(params.SubStepThreshold);
  // Opacity and spacing are held in thousandths, gamma in hundredths: 750 gives 0.75 and a gamma
  // of 150 gives 1.5.
  v.Opacity = Quotient(params.Opacity, 1000);
  v.Spacing = Quotient(params.Spacing, 1000);
  v.Gamma = Quotient(params.Gamma, 100);
  v.Effect1 = kindRecord.Effect1;
  v.Effect2 = kindRecord.Effect2;
  v.Effect3 = kindRecord.Effect3;
  return true;
}

// Only a failing kind leaves the set unchanged. A missing nib also returns false, but by then the
// kind, stroke values, name, flags and texture have already been taken over.
bool TPaintParam::FromPenMethod(const CPenMethodObj& penMethod) {
  const TPenMethodParams& params = penMethod.Params();
  if (!FromKindAndStrokeRecords(params.Kind, params.Stroke)) return false;
  Values.Name = penMethod.Name();
  Values.UseGradation = params.Flags.UseGradation != 0;
  Values.UseTone = params.Flags.UseTone != 0;
  SetTexture(penMethod.HasTexture() ? penMethod.Texture() : nullptr);
  return FromPenShape(penMethod.Nib());
}

bool TPaintParam::FromStrokeParams(const CGradeMapObj& gradeMap, const CPenShapeObj* penShape,
                                   const TStrokeParams& params, const TPenMethodKind& kindRecord) {
  if (!FromKindAndStrokeRecords(kindRecord, params)) return false;
  // The result is kept rather than returned at once, because the grade map has to be applied even
  // without a nib. It must come after FromPenShape, which fills the same curve, hardness and
  // minimum density from the nib's own falloff; here the grade map's values win.
  const bool result = FromPenShape(penShape);
  const TFalloffParams& falloff = gradeMap.Params();
  Values.Curve = CurveOfFalloffKind(falloff.Kind);
  Values.Hardness = Quotient(falloff.Hardness, 1000);
  Values.MinDensity = Quotient(falloff.MinDensity, 1000);
  return result;
}

bool TPaintParam::FromPenShape(const CPenShapeObj* penShape) {
  if (!penShape) return false;
  TPaintParamR& v = Values;
  v.NoAntiAlias = penShape->Option() != 0;
  const TNibGeometry& geometry = penShape->Geometry();
  // Minimum size and aspect are in thousandths, rotation in tenths: 250 gives 0.25 and 450 gives
  // 45.
  v.MinSize = Quotient(geometry.MinSize, 1000);
  v.Aspect = Quotient(geometry.Aspect, 1000);
  v.Rotation = Quotient(geometry.Rotation, 10);
  const TFalloffParams& falloff = penShape->Falloff();
  v.Curve = CurveOfFalloffKind(falloff.Kind);
  v.Hardness = Quotient(falloff.Hardness, 1000);
  v.MinDensity = Quotient(falloff.MinDensity, 1000);
  // The nib's records give no edge setting. Clearing it keeps an earlier value from steering
  // ToFalloffParams, where the edge chooses between the circle and linear profiles for map kind 0.
  v.Edge = false;
  if (penShape->IsBitmap()) {
    // Width stays: a bitmap nib's size is its scale.
    SetBitmapNib(penShape->Bitmap());
    // The scale is a percent in the nib and a factor here, so 150 becomes 1.5.
    v.BitmapScale = Quotient(penShape->ScalePercent(), 100);
  } else {
    // The size is in hundredths, so 1250 gives a width of 12.5. The held bitmap is dropped and its
    // scale put back to 1, so that no bitmap setting outlives the change to a parametric nib.
    v.Width = Quotient(geometry.Size, 100);
    SetBitmapNib(nullptr);
    v.BitmapScale = 1.0f;
  }
  // Remembered so that ToPenShape can give the same id to the nib it fills.
  PenShapeId = penShape->Id();
  return true;
}

// No kind is read from the record; the current one is set again and the values are then written
// over it.
bool TPaintParam::FromPenSetting(const TPenSettingR& record) {
  SetKind(Kind);
  TPaintParamR& v = Values;
  v.Opacity = record.Opaque;
  v.Spacing = record.PenSpacing;
  v.Effect1 = record.Effect;
  v.Effect2 = record.Env;
  v.Effect3 = record.Speed;
  v.Gamma = record.Gamma;
  v.PressureOpacity = record.IfTransparency != 0;
  v.PressureSize = record.IfSize != 0;
  v.UseGradation = record.UseGradation != 0;
  v.UseTone = record.UseTone != 0;
  v.Width = record.Width;
  // Both hold the minimum size as a fraction of the width.
  v.MinSize = record.Min;
  // At most one of the two is read, and the curve wins if both flags are set. The other value is
  // left alone.
  if (HasFlag(kParamCurve))
    v.Curve = CurveOfAirMap(record.AirMap);
  else if (HasFlag(kParamEdge))
    v.Edge = record.IfEdge != 0;
  return true;
}

// ---- out ---------------------------------------------------------------------------------------

bool TPaintParam::ApplyToStroke(TStroke* stroke) const {
  if (!stroke) return false;
  const TPaintParamR& v = Values;
  stroke->SetPenKind(GetPaintKindPenKind(Kind));
  stroke->SetOpacity(v.Opacity);
  stroke->SetEffect(v.Effect1);
  stroke->SetEnv(v.Effect2);
  stroke->SetGamma(v.Gamma);
  stroke->SetPressureEdge(v.Edge);
  stroke->SetPressureSize(v.PressureSize);
  stroke->SetPressureOpacity(v.PressureOpacity);
  stroke->SetMinSize(static_cast<float>(v.MinSize * 100.0));  // a percent in the stroke
  stroke->SetSpacing(v.Spacing);
  stroke->SetSpeed(v.Effect3);
  stroke->SetWidth(v.Width);
  if (HasFlag(kParamCurve))
    stroke->SetFalloffKind(CurveToStrokeFalloff(v.Curve));  // not a change the panels show
  else if (HasFlag(kParamEdge))
    stroke->SetPressureEdge(v.Edge);
  // A stroke that cannot use gradation or tone keeps its own setting. The stroke is asked only
  // after its new pen kind has been set above.
  if (stroke->CanUseGradation()) stroke->SetUseGradation(v.UseGradation);
  if (stroke->CanUseTone()) stroke->SetUseTone(v.UseTone);
  return true;
}

// Opacity and gamma are truncated while spacing and the two thresholds are rounded. Spacing goes
// through whole percents: 0.126 becomes 13 and is stored as 130. The multiplication by ten is done
// in 64 bits, so a saturated percent is clamped instead of overflowing.
bool TPaintParam::ToStrokeParams(TStrokeParams& record) const {
  const TPaintParamR& v = Values;
  record = TStrokeParams{};
  record.PressureOpacity = v.PressureOpacity ? 1 : 0;
  record.PressureSize = v.PressureSize ? 1 : 0;
  // Truncation shows here: 0.7f lies just below 0.7 and is stored as 699.
  record.Opacity = Scaled(v.Opacity, 1000, 0);
  // Whole percents, stored in thousandths.
  record.Spacing = static_cast<int32_t>(std::clamp<int64_t>(int64_t{Scaled(v.Spacing, 100, 0.5)} * 10, INT32_MIN, INT32_MAX));
  record.Gamma = Scaled(v.Gamma, 100, 0);
  record.DenseThreshold = Scaled(v.Extra1, 1, 0.5);
  record.SubStepThreshold = Scaled(v.Extra2, 1, 0.5);
  return true;
}

bool TPaintParam::ToPenMethodKind(TPenMethodKind& record) const {
  if (!InitPenMethodKind(record, Kind)) return false;
  // The record's effects are unsigned 16-bit, so the rounded value is clamped before the cast,
  // which would otherwise wrap: 70000 gives 65535, and -3 or NaN gives 0.
  auto effect = [](float e) { return static_cast<uint16_t>(std::clamp(Scaled(e, 1, 0.5), 0, 0xFFFF)); };
  record.Effect1 = effect(Values.Effect1);
  record.Effect2 = effect(Values.Effect2);
  record.Effect3 = effect(Values.Effect3);
  return true;
}

bool TPaintParam::ToNibGeometry(TNibGeometry& geometry) const {
  InitNibGeometry(geometry, 10.0f);
  const TPaintParamR& v = Values;
  // One size field serves both nib types: a bitmap nib passes its scale as a percent (1.5 gives
  // 150), a parametric nib its width.
  SetNibGeometrySize(geometry, HoldsBitmapNib() ? static_cast<float>(v.BitmapScale * 100.0) : v.Width);
  SetNibGeometryMinSize(geometry, v.MinSize);
  SetNibGeometryAspect(geometry, v.Aspect);
  SetNibGeometryRotation(geometry, v.Rotation);
  return true;
}

bool TPaintParam::ToNibOption(TNibOption& option) const {
  option = Values.NoAntiAlias ? 1 : 0;
  return true;
}

bool TPaintParam::ToFalloffParams(TFalloffParams& record) const {
  const TPaintParamR& v = Values;
  CGradeMapObj::InitParams(record);
  CGradeMapObj::SetHardness(record, v.Hardness);
  CGradeMapObj::SetMinDensity(record, v.MinDensity);
  if (v.Curve != 2 && v.Curve != kCurveNone) {
    record.Kind = CurveToFalloffKind(v.Curve);
    return true;
  }
  // No profile is constant: the map kind chooses a stand-in and the
  // conversion reports that it is one.
  switch (MapKind) {
    case 1:
      // The fixed 0.9 replaces the set's own hardness, which was written above.
      if (v.Curve == 2) {
        record.Kind = kProfileLinear;
        CGradeMapObj::SetHardness(record, 0.9f);
      } else {
        record.Kind = CurveToFalloffKind(kCurveNone);
      }
      break;
    case 0:
      if (v.Edge) {
        record.Kind = kProfileCircle;
      } else {
        record.Kind = kProfileLinear;
        CGradeMapObj::SetHardness(record, 0.9f);
      }
      break;
    default:
      record.Kind = kProfileLinear;
      break;
  }
  return false;
}

bool TPaintParam::ToPenShape(CPenShapeObj* penShape) const {
  if (!penShape) return false;
  penShape->ResetToParametric();
  TNibGeometry geometry;
  TNibOption option;
  TFalloffParams falloff;
  // The steps run from left to right and stop at the first false, and SetParams is reached only
  // when all three records have been filled.
  bool result = ToNibGeometry(geometry) && ToNibOption(option) && ToFalloffParams(falloff);
  if (result) penShape->SetParams(&falloff, &geometry, &option);
  if (result && HoldsBitmapNib()) {
    const TPaintParamR& v = Values;
    std::unique_ptr<TChannel> channel;
    // A failed allocation is turned into an empty channel, so it ends in the same false result as
    // an invalid one.
    try {
      channel = TChannel::CreateSize(v.BitmapWidth, v.BitmapHeight);
    } catch (const std::exception&) {
      channel.reset();
    }
    if (channel && channel->IsValid()) {
      // The held bytes are packed without gaps and read straight through, so they must number at
      // least width × height. The channel's rows are addressed one by one and need not be
      // adjacent.
      const uint8_t* in = v.BitmapBytes.get();
      for (int32_t y = 0; y < channel->Height; ++y) {
        uint8_t* row = PixelAddress8(*channel, 0, y);
        // The held bytes are the inverse of the channel's: 0 becomes 255 and 255 becomes 0.
        for (int32_t x = 0; x < channel->Width; ++x) row[x] = static_cast<uint8_t>(255 - *in++);
      }
      result = penShape->TakeBitmap(std::move(channel), false);
      // A scale outside the bitmap's limits is refused; the nib keeps 100 %
      // held to them.
      if (result) penShape->SetScale(Scaled(v.BitmapScale, 100, 0.5));
    } else {
      result = false;
    }
  }
  penShape->SetId(PenShapeId);
  return result;
}

bool TPaintParam::ToPenMethod(CPenMethodObj& penMethod) const {
  CPenShapeObj* own = penMethod.Nib();
  if (!own) return false;
  // The nib is built aside: a step that fails leaves the brush's own nib
  // (a bitmap nib above all) as it was.
  std::unique_ptr<CPenShapeObj> nib;
  try {
    nib = std::make_unique<CPenShapeObj>();
  } catch (const std::exception&) {
    return false;
  }
  TPenMethodKind kind;
  TStrokeParams stroke;
  // All conversions that can fail on the set's values are finished before the pen method is
  // touched.
  if (!ToPenShape(nib.get()) || !ToPenMethodKind(kind) || !ToStrokeParams(stroke)) return false;
  TPenMethodFlags flags;
  flags.UseGradation = Values.UseGradation ? 1 : 0;
  flags.UseTone = Values.UseTone ? 1 : 0;
  // The old nib's name is read before AttachPenShape hands over the new one; the pointer to the
  // old nib must not be used after that call.
  nib->SetName(own->Name());
  penMethod.AttachPenShape(std::move(nib));
  if (!penMethod.SetParams(&kind, &flags, &stroke)) return false;
  penMethod.SetTexture(Values.HasTexture ? Values.Texture.get() : nullptr);
  penMethod.SetName(Values.Name);
  return true;
}

// Mirror of FromPenSetting, with the same pairing of fields. The record is not cleared first:
// AirMap and IfEdge are written only for a kind with the matching flag and otherwise keep what the
// caller had there.
bool TPaintParam::ToPenSetting(TPenSettingR& record) const {
  const TPaintParamR& v = Values;
  record.Opaque = v.Opacity;
  record.PenSpacing = v.Spacing;
  record.Effect = v.Effect1;
  record.Env = v.Effect2;
  record.Speed = v.Effect3;
  record.Gamma = v.Gamma;
  record.IfTransparency = v.PressureOpacity ? 1 : 0;
  record.IfSize = v.PressureSize ? 1 : 0;
  record.UseGradation = v.UseGradation ? 1 : 0;
  record.UseTone = v.UseTone ? 1 : 0;
  record.Width = v.Width;
  record.Min = v.MinSize;
  if (HasFlag(kParamCurve))
    record.AirMap = CurveToStrokeFalloff(v.Curve) & 0x7F;  // preset 7 is written as 127
  else if (HasFlag(kParamEdge))
    record.IfEdge = v.Edge ? 1 : 0;
  return true;
}

// The pixels are not copied. BitmapBytes points into this set, so the info may be used only while
// the set still holds that bitmap.
void TPaintParam::GetNibInfo(TNibInfo& info) const {
  const TPaintParamR& v = Values;
  info.Size = v.Width;
  info.MinSize = v.MinSize;
  info.Aspect = v.Aspect;
  info.Rotation = v.Rotation;
  info.Curve = v.Curve;
  info.Hardness = v.Hardness;
  info.MinDensity = v.MinDensity;
  info.Bitmap = v.HasBitmapNib;
  info.BitmapBytes = v.BitmapBytes.get();
  info.BitmapWidth = v.BitmapWidth;
  info.BitmapHeight = v.BitmapHeight;
  info.BitmapScale = v.BitmapScale;
  info.NoAntiAlias = v.NoAntiAlias;
}

}  // namespace kp
