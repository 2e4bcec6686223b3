/*
 * Keeps one light in step across its number fields, the two light views and the filter's parameter
 * record. Changes are reported to ValueChange under the address of the control, and ControlChanged
 * uses that address to decide which other displays to update. ReadControls builds the record from
 * the fields, so it has to run before the record is handed to the top view or compared with the
 * shown one. Loading a kind's preset sets fields, record and views in one pass. The last values
 * are kept in whole degrees and turned back into a record without the dialog.
 */
#include "model/lighting_dialog.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "document/layer.h"
#include "filters/flt4core.h"

namespace kp {

namespace {

constexpr double kLightingRadians = std::numbers::pi / 180.0;

void OpenLightNum(TNumMngr& num, float minimum, float maximum, float value) {
  num.SetRange(value, RangeMin(minimum), RangeMax(maximum));
  num.SetAmount(1);
}

}  // namespace

TLightingModel::TLightingModel(DialogMemory& memory, IClock* clock)
    : TFilterDialogModel(clock), memory_(memory) {
  InitParamArrayHeader(params_, 1, SFltLight::kSize);
  InitParamArrayHeader(shown_, 1, SFltLight::kSize);
  ClearLightRecord(light_);
  ClearLightRecord(shownLight_);
  OpenLightNum(Intensity.Num, kLightIntensityMin, kLightIntensityMax, 100);
  OpenLightNum(Range.Num, kLightRangeMin, kLightRangeMax, 100);
  OpenLightNum(Level.Num, kLightLevelMin, kLightLevelMax, 0);
  for (TValuePair* pair : {&Intensity, &Range, &Level}) pair->Track = pair->Num.GetPosition();
  OpenLightNum(X, -1, 1, 0);
  OpenLightNum(Y, -1, 1, 0);
  OpenLightNum(Height, kLightHeightMin, kLightHeightMax, 50);
  OpenLightNum(Angle, -999, 999, 0);
  Angle.SetWrapMin(-180);
  Angle.SetWrapMax(180);
  Angle.SetWrapAround(true);
  OpenLightNum(Tilt, 0, 90, 0);
  OpenLightNum(Spread, 0, kLightSpreadMax, 0);
  // Connected last, so the opening values above reach no handler. The handlers hold this and the
  // addresses of members, so the model must stay where it was constructed.
  for (TValuePair* pair : {&Intensity, &Range, &Level})
    pair->Num.OnChange = [this, pair](TNumMngr&) { ValueChange(pair->NumId()); };
  for (TNumMngr* num : {&X, &Y, &Height, &Angle, &Tilt, &Spread})
    num->OnChange = [this, num](TNumMngr&) { ValueChange(num); };
  Top.OnChange = [this] { ValueChange(&Top); };
  Side.OnChange = [this] { ValueChange(&Side); };
}

// An index outside the list is dropped before Kind changes. The preset itself is loaded by the
// Kind branch of ControlChanged.
void TLightingModel::SelectKind(int32_t kind) {
  if (kind < 0 || kind > 2) return;
  Kind = kind;
  ValueChange(&Kind);
}

// The alpha byte is forced to opaque: 0x00FF8000 is kept as 0xFFFF8000.
void TLightingModel::SetLightColor(uint32_t argb) {
  LightColor = argb | 0xFF000000u;
  ValueChange(&LightColor);
}

void TLightingModel::SetAmbient(uint32_t argb) {
  Ambient = argb | 0xFF000000u;
  ValueChange(&Ambient);
}

// The top view takes its thumbnail first; an empty affected area refuses the setup before the base
// class has seen the core.
bool TLightingModel::Setup(CFlt4Core* core) {
  if (!core || !Top.SetSource(*core)) return false;
  return TFilterDialogModel::Setup(core);
}

// The pointer must be to an SFltParamArray, as the cast is unchecked. The light is decoded into
// shownLight_, which ParamsChanged compares with light_.
void TLightingModel::SetShownParams(const void* params) {
  const auto& p = *static_cast<const SFltParamArray*>(params);
  std::copy(std::begin(p.Params), std::end(p.Params), std::begin(shown_.Params));
  ReadPayloadElement(p, shownLight_);
}

// Compares the record as ReadControls last left it; a field edited since then does not count yet.
bool TLightingModel::ParamsChanged() const {
  return TFilterDialogModel::ParamsChanged() || params_.Params[0] != shown_.Params[0] ||
         params_.Params[1] != shown_.Params[1] || !SameLightParams(light_, shownLight_);
}

void TLightingModel::ReadControls() {
  // Clearing first means a point light carries no tilt, angle or spread from the fields, whatever
  // they still hold.
  ClearLightRecord(light_);
  params_.Params[0] = Ambient | 0xFF000000u;
  // A negative level survives as a bit pattern: -20 is stored as 0xFFFFFFEC, and the cast to
  // int32_t before Top.SetParams gives -20 again.
  params_.Params[1] = static_cast<uint32_t>(RoundHalfAway(Level.Value()));
  light_.Kind = Kind;
  light_.Intensity = RoundHalfAway(Intensity.Value());
  light_.Color = LightColor | 0xFF000000u;
  light_.Range = RoundHalfAway(Range.Value());
  // The record counts the place from 0 to 1 with 0.5 as the middle, and the field reaches beyond
  // both ends: positions 0, 0.25, 0.5, 0.75 and 1 give -0.5, 0, 0.5, 1 and 1.5.
  light_.X = X.GetPosition() * 2 - 0.5f;
  light_.Y = Y.GetPosition() * 2 - 0.5f;
  light_.Height = RoundHalfAway(Height.GetValue());
  if (Kind != 0) {
    light_.Tilt = static_cast<float>(Tilt.GetValue() * kLightingRadians);
    // The record's angle runs against the field's: 90 degrees becomes about -1.571 radians.
    light_.Angle = static_cast<float>(-Angle.GetValue() * kLightingRadians);
    light_.Spread = RoundHalfAway(Spread.GetValue());
  }
  // The payload set anew clears the words: they follow it.
  const uint32_t ambient = params_.Params[0], level = params_.Params[1];
  SetPayloadElement(params_, light_);
  params_.Params[0] = ambient;
  params_.Params[1] = level;
}

void TLightingModel::ShowSideValues() {
  // The side view takes factors where the fields hold percent: an intensity of 300 is passed as 3.
  Side.SetValues(Height.GetPosition(), Intensity.Value() / 100, Range.Value() / 100, Tilt.GetValue(),
                 Spread.GetValue());
  Intensity.Track = Intensity.Num.GetPosition();
  Range.Track = Range.Num.GetPosition();
}

void TLightingModel::SetKind(int32_t kind, bool redraw) {
  Kind = kind;
  const TLightPreset& preset = LightPresets[kind >= 0 && kind <= 2 ? kind : 0];
  // The lower limit has to change before the preset's spread is set below, since the point kind
  // needs a spread of 0 and the directional kinds have a minimum of their own.
  Spread.SetValueMin(kind == 1 || kind == 2 ? kLightSpreadMin : 0);
  LightColor = preset.Color;
  Height.SetValue(static_cast<float>(preset.Height));
  Intensity.Num.SetValue(static_cast<float>(preset.Intensity));
  Range.Num.SetValue(static_cast<float>(preset.Range));
  Angle.SetValue(static_cast<float>(preset.AngleDegrees));
  Tilt.SetValue(static_cast<float>(preset.TiltDegrees));
  Spread.SetValue(static_cast<float>(preset.Spread));
  // Top is given light_ and the two words, so they are refreshed from the new fields first. Place,
  // ambient colour and level are not part of a preset and keep their current values.
  ReadControls();
  Top.SetParams(light_, params_.Params[0], static_cast<int32_t>(params_.Params[1]), redraw);
  Side.SetKind(kind);
  ShowSideValues();
}

void TLightingModel::InitControls() {
  // At least one pixel each way, so the ranges below are not empty without a layer or with a
  // window of no size.
  int32_t w = 1, h = 1;
  if (const CLayerData* layer = Core() ? Core()->Layer() : nullptr) {
    w = std::max(layer->WindowWidth, 1);
    h = std::max(layer->WindowHeight, 1);
  }
  X.SetRange(0, RangeMin(static_cast<float>(-w)), RangeMax(static_cast<float>(w)));
  Y.SetRange(0, RangeMin(static_cast<float>(-h)), RangeMax(static_cast<float>(h)));
  Ambient = kDefaultAmbientColor;
  Level.Num.SetValue(0);
  // No redraw here: the top view is drawn once, by the SetParams call below.
  SetKind(0, false);
  ReadControls();
  Top.SetParams(light_, params_.Params[0], static_cast<int32_t>(params_.Params[1]), true);
  Level.Track = Level.Num.GetPosition();
  SetPreviewChecked(memory_.Lighting.Preview);
}

// Each branch passes the new value on to the displays that did not send it. The result says when
// the preview is due: later for values that can be dragged, now for a chosen kind or colour and
// the defaults. An unknown sender asks for none.
uint8_t TLightingModel::ControlChanged(TControlId sender) {
  if (sender == &Top) {
    // The view counts the place from -1 to 1, so 0.5 there is position 0.75 here; the X and Y
    // branches below use the inverse.
    X.SetPosition(Top.PosX() * 0.5f + 0.5f);
    Y.SetPosition(Top.PosY() * 0.5f + 0.5f);
    Angle.SetValue(Top.Angle());
    Tilt.SetValue(Top.Tilt());
    Spread.SetValue(Top.Spread());
    Side.SetValues(Side.Distance(), Intensity.Value() / 100, Range.Value() / 100, Tilt.GetValue(),
                   Spread.GetValue());
    return kPreviewLater;
  }
  if (sender == &X) {
    Top.SetPosX((X.GetPosition() - 0.5f) * 2);
    return kPreviewLater;
  }
  if (sender == &Y) {
    Top.SetPosY((Y.GetPosition() - 0.5f) * 2);
    return kPreviewLater;
  }
  if (sender == &Angle) {
    Top.SetAngle(Angle.GetValue());
    return kPreviewLater;
  }
  if (sender == Level.NumId() || sender == Level.TrackId()) {
    // A moved track sets the number first; the track is then read back from it, so both show the
    // position the number accepted.
    if (sender == Level.TrackId()) Level.Num.SetPosition(Level.Track);
    Top.SetBrightness(RoundHalfAway(Level.Value()));
    Level.Track = Level.Num.GetPosition();
    return kPreviewLater;
  }
  if (sender == &Height) {
    Top.SetHeight(RoundHalfAway(Height.GetValue()));
    Side.SetDistance(Height.GetPosition());
    return kPreviewLater;
  }
  for (TValuePair* pair : {&Intensity, &Range}) {
    if (sender != pair->NumId() && sender != pair->TrackId()) continue;
    if (sender == pair->TrackId()) pair->Num.SetPosition(pair->Track);
    // The top view gets whole percent and the side view the unrounded factor: 149.6 is passed as
    // 150 and as 1.496.
    const int32_t rounded = RoundHalfAway(pair->Value());
    if (pair == &Intensity) {
      Top.SetIntensity(rounded);
      Side.SetIntensity(pair->Value() / 100);
    } else {
      Top.SetRange(rounded);
      Side.SetRange(pair->Value() / 100);
    }
    pair->Track = pair->Num.GetPosition();
    return kPreviewLater;
  }
  if (sender == &Tilt) {
    Top.SetTilt(Tilt.GetValue());
    Side.SetPitch(Tilt.GetValue());
    return kPreviewLater;
  }
  if (sender == &Spread) {
    Top.SetSpread(Spread.GetValue());
    Side.SetDiffuse(Spread.GetValue());
    return kPreviewLater;
  }
  if (sender == &Side) {
    Height.SetPosition(Side.Distance());
    Tilt.SetValue(Side.Pitch());
    Spread.SetValue(Side.Diffuse());
    Intensity.Track = Intensity.Num.GetPosition();
    Range.Track = Range.Num.GetPosition();
    // The top view is refreshed from the whole record here, so the record must first take in the
    // height, tilt and spread just set.
    ReadControls();
    Top.SetParams(light_, params_.Params[0], static_cast<int32_t>(params_.Params[1]), true);
    return kPreviewLater;
  }
  if (sender == &Kind) {
    SetKind(Kind, true);
    return kPreviewNow;
  }
  if (sender == &LightColor) {
    Top.SetColor(LightColor | 0xFF000000u);
    return kPreviewNow;
  }
  if (sender == &Ambient) {
    Top.SetAmbient(Ambient | 0xFF000000u);
    return kPreviewNow;
  }
  if (sender == DefaultsId()) {
    // The opening state, the point light chosen in the list too.
    SetKind(0, true);
    return kPreviewNow;
  }
  return kNoPreview;
}

void TLightingModel::StoreLastValues() {
  TLightingMemory& m = memory_.Lighting;
  m.Ambient = Ambient | 0xFF000000u;
  m.Color = LightColor | 0xFF000000u;
  m.Level = RoundHalfAway(Level.Value());
  m.Kind = Kind;
  m.Intensity = RoundHalfAway(Intensity.Value());
  m.Range = RoundHalfAway(Range.Value());
  m.X = X.GetPosition() * 2 - 0.5f;
  m.Y = Y.GetPosition() * 2 - 0.5f;
  m.Height = RoundHalfAway(Height.GetValue());
  const bool directional = Kind == 1 || Kind == 2;
  m.Tilt = directional ? RoundHalfAway(Tilt.GetValue()) : 0;
  // Stored with the record's sign, in whole degrees: 44.6 in the field is kept as -45.
  m.Angle = directional ? -RoundHalfAway(Angle.GetValue()) : 0;
  m.Spread = directional ? RoundHalfAway(Spread.GetValue()) : 0;
  m.Preview = PreviewChecked();
}

// Does the work of ReadControls from the remembered values. The angle was negated when stored and
// is only converted here: a field of 45 was kept as -45 and gives about -0.785 radians. The old
// contents of params are lost whatever the result.
bool LoadLastLighting4(const DialogMemory& memory, SFltParamArray& params) {
  const TLightingMemory& m = memory.Lighting;
  SFltLight light;
  ClearLightRecord(light);
  light.Kind = m.Kind;
  light.Intensity = m.Intensity;
  light.Color = m.Color;
  light.Range = m.Range;
  light.X = m.X;
  light.Y = m.Y;
  light.Height = m.Height;
  if (m.Kind != 0) {
    light.Tilt = static_cast<float>(m.Tilt * kLightingRadians);
    light.Angle = static_cast<float>(m.Angle * kLightingRadians);
    light.Spread = m.Spread;
  }
  params = SFltParamArray{};
  return MakeLightingParams(params, m.Ambient, m.Level, light);
}

}  // namespace kp
