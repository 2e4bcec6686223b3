/*
 * Answers lookups about paint kinds from one constant table and a few small index maps, and keeps
 * the editable values of one parameter set. The lookups reach the table through Row, which turns
 * an unknown kind into a null row and so into each function's empty or none answer. In a parameter
 * set SetKind is the common reset: the constructor and Assign run it first and then fill in values
 * over the defaults. The bitmap nib is spread over a flag, the bytes and two sizes that have to
 * agree, so the derived sizes and scales ask HoldsBitmapNib before they use them.
 */
#include "paint/paint_param.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>

#include "paint/pen_icons.h"
#include "paint/penmethod.h"
#include "paint/stroke.h"
#include "raster/texts.h"

namespace kp {

namespace {

// Parameter flags from ranges of ids.
constexpr uint32_t Ids(std::initializer_list<std::pair<int32_t, int32_t>> ranges) {
  // Both ends of a range are included: {2, 2} with {7, 13} sets bit 2 and bits 7 to 13, which
  // gives 0x3F84. An id has to stay below 32, the width of the result.
  uint32_t bits = 0;
  for (const auto& [first, last] : ranges)
    for (int32_t id = first; id <= last; ++id) bits |= ParamBit(id);
  return bits;
}

// Leaves out the effect ids 4 to 6 and the edge id 20.
constexpr uint32_t kBrushFlags = Ids({{0, 3}, {7, 19}, {21, 21}});
// The same set plus id 4, for brush kinds that use the first effect value.
constexpr uint32_t kBrushEffectFlags = Ids({{0, 4}, {7, 19}, {21, 21}});

// One row per paint kind. LegacySlot and MethodType exclude each other: a legacy row has no method
// type and a brush-set row has no legacy slot, with kNoSlot marking the absent one.
struct TKindRow {
  TextId Name;
  uint8_t Class;
  uint8_t PenKind;
  uint8_t MapKind;
  uint8_t LegacySlot;
  uint8_t MethodType;  // 255: not a pen method
  uint8_t MethodFlag;  // pencil flag for type 0, dodge flag for type 6
  uint32_t Flags;
  uint8_t Curve;
};

// A row's position is its kind number, and the switches and slot maps below name kinds by that
// number, so rows can't be reordered or inserted without changing those too. Rows 4 and 5 share
// legacy slot 4. The array has a fixed size, so a row left out would be filled with zeros and
// still compile.
constexpr TKindRow kKinds[kPaintKindCount] = {
    {TextId::ToolPencil, 1, kPenPen, 0, 0, kNoSlot, 0, Ids({{2, 2}, {7, 13}}), 7},
    {TextId::ToolEraser, 1, kPenEraser, 0, 1, kNoSlot, 0, Ids({{2, 2}, {7, 9}, {12, 13}, {20, 20}}), 7},
    {TextId::ToolWatercolor, 1, kPenWatercolor, 0, 2, kNoSlot, 0, Ids({{2, 2}, {4, 13}, {20, 20}}), 7},
    {TextId::ToolAirbrush, 1, kPenAirbrush, 1, 3, kNoSlot, 0, Ids({{2, 3}, {7, 13}, {16, 16}}), 0},
    {TextId::ToolBlur, 1, kPenBlur, 0, 4, kNoSlot, 0, Ids({{2, 2}, {4, 4}, {7, 7}, {9, 9}, {11, 13}}), 0},
    {TextId::ToolBlur, 0, kPenBlur2, 0, 4, kNoSlot, 0, Ids({{2, 2}, {4, 4}, {7, 7}, {9, 9}, {12, 13}}), 7},
    {TextId::ToolFinger, 1, kPenRubPen, 1, 5, kNoSlot, 0, Ids({{2, 3}, {7, 9}, {11, 13}, {16, 16}}), 5},
    {TextId::ToolBurn, 1, kPenDarken, 1, 6, kNoSlot, 0, Ids({{2, 4}, {7, 9}, {11, 13}, {16, 16}}), 5},
    {TextId::ToolDodge, 1, kPenLighten, 1, 7, kNoSlot, 0, Ids({{2, 4}, {7, 9}, {11, 13}, {16, 16}}), 5},
    {TextId::ToolPencil, 2, kPenPen, 2, kNoSlot, 0, 1, kBrushFlags, 0},
    {TextId::ToolEraser, 2, kPenEraser, 2, kNoSlot, 3, 0, kBrushFlags, 0},
    {TextId::ToolWatercolor, 2, kPenWatercolor, 2, kNoSlot, 1, 0, Ids({{0, 19}, {21, 21}}), 0},
    {TextId::ToolAirbrush, 2, kPenAirbrush, 2, kNoSlot, 0, 0, kBrushFlags, 0},
    {TextId::ToolBlur, 2, kPenBlur, 2, kNoSlot, 2, 0, kBrushEffectFlags, 0},
    {TextId::ToolFinger, 2, kPenRubPen, 2, kNoSlot, 5, 0, kBrushFlags, 0},
    {TextId::ToolSmudge, 2, kPenRubPen, 2, kNoSlot, 4, 0, kBrushFlags, 0},
    {TextId::ToolBurn, 2, kPenDarken, 2, kNoSlot, 6, 0, kBrushEffectFlags, 0},
    {TextId::ToolDodge, 2, kPenLighten, 2, kNoSlot, 6, 1, kBrushEffectFlags, 0},
};

// Legacy slot → kind.
constexpr TPaintKind kLegacySlotKinds[8] = {0, 1, 2, 3, 4, 6, 7, 8};
// Pen kind → kind.
constexpr TPaintKind kPenKindKinds[kPenKindCount] = {0, 2, 4, 1, 5, 3, 6, 7, 8};

// Drops the top bit before the lookup, so 0x89 reads row 9. The masked value lies in 0..127, which
// leaves only the upper bound to check.
const TKindRow* Row(TPaintKind kind) {
  const int32_t k = kind & 0x7F;
  return k < kPaintKindCount ? &kKinds[k] : nullptr;
}

// Preset → stroke falloff kind, → profile kind.
constexpr uint8_t kCurveStrokeFalloff[kCurveCount] = {3, 0, 0, 1, 0, 2, 4, 255};
// Presets 2 and 3 both give profile kind 0, and kProfileCurve turns 0 back into 3, so preset 2
// does not survive the way there and back. Presets 0, 1, 3, 4, 5 and 6 do.
constexpr uint8_t kCurveProfile[kCurveCount] = {3, 4, 0, 0, 1, 2, 5, 255};
// airMap 0..5 → preset; profile kind 0..6 → preset.
constexpr uint8_t kAirMapCurve[6] = {2, 3, 5, 0, 6, 7};
constexpr uint8_t kProfileCurve[7] = {3, 4, 5, 0, 1, 6, 7};

// These adapters fix the profile kind, so that each curve becomes a function of the distance alone
// and fits the table below.
float CurveLinear(float x) { return ProfileCurve(kProfileLinear, x); }
float CurvePower(float x) { return ProfileCurve(kProfilePower, x); }
float CurveConstant(float) { return 1.0f; }
float CurveCircle(float x) { return ProfileCurve(kProfileCircle, x); }
float CurveParabola(float x) { return ProfileCurve(kProfileParabola, x); }
float CurveSmooth(float x) { return ProfileCurve(kProfileSmooth, x); }
float CurveInverseCircle(float x) { return ProfileCurve(kProfileInverseCircle, x); }

// Indexed by preset. The last entry repeats the constant for preset 7, so every index below
// kCurveCount has a function to call.
constexpr TFalloffCurve kCurveFunctions[kCurveCount] = {
    CurveLinear, CurvePower, CurveConstant, CurveCircle, CurveParabola, CurveSmooth, CurveInverseCircle,
    CurveConstant,
};

// The effect labels; the parameter set's own list differs in one text.
void EffectLabel(TPaintKind kind, int32_t index, std::string& text, TextId reach) {
  // Set first, so that kinds without a case, and indexes a case does not name, keep the default
  // label.
  text = Text(TextId::EffectDefault);
  // Each group holds legacy kinds with their brush-set counterpart, for example 2 with 11 and 7
  // with 16. The mask matches the one in Row.
  switch (kind & 0x7F) {
    case 2:
    case 11:
      if (index == 0) text = Text(TextId::EffectSmudge);
      if (index == 1) text = Text(TextId::EffectBlurEffect);
      if (index == 2) text = Text(reach);
      break;
    case 4:
    case 5:
    case 13:
      // Every index other than 0 gets the second label, index 2 included; the burn and dodge cases
      // work the same way.
      text = Text(index == 0 ? TextId::EffectBlurStrength : TextId::EffectBlur);
      break;
    case 7:
    case 16:
      text = Text(index == 0 ? TextId::EffectExposure : TextId::EffectBurn);
      break;
    case 8:
    case 17:
      text = Text(index == 0 ? TextId::EffectExposure : TextId::EffectDodge);
      break;
    default:
      break;
  }
}

template <class T>
bool Store(T& field, const T& value) {
  // Exact comparison: a float that differs in its last bit counts as a change. A NaN equals
  // nothing, so it is stored and reported as a change each time, while 0 and -0 compare equal and
  // leave the field alone.
  if (field == value) return false;
  field = value;
  return true;
}

}  // namespace

// ---- kind tables -----------------------------------------------------------------------------

const char* PaintKindName(TPaintKind kind) {
  const TKindRow* row = Row(kind);
  return row ? Text(row->Name) : "";
}

uint8_t GetPaintKindClass(TPaintKind kind) {
  const TKindRow* row = Row(kind);
  return row ? row->Class : 0;
}

uint32_t GetPaintKindFlags(TPaintKind kind) {
  const TKindRow* row = Row(kind);
  return row ? row->Flags : 0;
}

uint8_t GetPaintKindMapKind(TPaintKind kind) {
  const TKindRow* row = Row(kind);
  return row ? row->MapKind : 0;
}

uint8_t GetPaintKindPenKind(TPaintKind kind) {
  const TKindRow* row = Row(kind);
  return row ? row->PenKind : kNoSlot;
}

uint8_t GetPaintKindDefaultCurve(TPaintKind kind) {
  const TKindRow* row = Row(kind);
  return row ? row->Curve : kCurveNone;
}

uint8_t GetLegacySlot(TPaintKind kind) {
  const TKindRow* row = Row(kind);
  return row ? row->LegacySlot : kNoSlot;
}

TPaintKind PaintKindOfLegacySlot(int32_t slot) {
  return slot >= 0 && slot < 8 ? kLegacySlotKinds[slot] : kNoSlot;
}

// Class 2 with method index 3 gives 9 + 3 = 12. Any other class ignores the method index and goes
// by the slot: slot 5 gives kind 6. Kind 5 can't come out of here, because its slot 4 answers kind
// 4.
TPaintKind PaintKindOfSlot(int32_t kindClass, int32_t penMethodIndex, int32_t legacySlot) {
  if (kindClass == 2)
    return penMethodIndex >= 0 && penMethodIndex < kPaintKindCount - kFirstBrushKind
               ? static_cast<TPaintKind>(kFirstBrushKind + penMethodIndex)
               : kNoSlot;
  return PaintKindOfLegacySlot(legacySlot);
}

// A slot outside 0..7 becomes kNoSlot, which Row masks to 127; that is past the table, so the
// answer is kNoSlot again.
uint8_t GetToolPenKind(int32_t slot) { return GetPaintKindPenKind(PaintKindOfLegacySlot(slot)); }

uint8_t PenMethodIndexOfKind(TPaintKind kind) {
  const int32_t k = kind & 0x7F;
  return k >= kFirstBrushKind && k < kPaintKindCount ? static_cast<uint8_t>(k - kFirstBrushKind) : kNoSlot;
}

uint8_t GetPenMethodIndex(const CPenMethodObj& penMethod) {
  // Left unset on purpose of the call below: it is written only when that returns true, and read
  // only then.
  TPaintKind kind;
  return GetPenMethodPaintKind(kind, penMethod) ? PenMethodIndexOfKind(kind) : kNoSlot;
}

bool PaintKindOfPenMethodKind(TPaintKind& kind, const TPenMethodKind& record) {
  // The reverse of InitPenMethodKind, so the two have to change together with the MethodType and
  // MethodFlag columns. Modes 0 and 6 each cover two kinds and need a second field to tell them
  // apart: mode 0 with a nonzero Channel is kind 9, with zero it is kind 12.
  switch (record.Mode) {
    case 0: kind = record.Channel != 0 ? 9 : 12; return true;
    case 1: kind = 11; return true;
    case 2: kind = 13; return true;
    case 3: kind = 10; return true;
    case 4: kind = 15; return true;
    case 5: kind = 14; return true;
    case 6: kind = record.SubMode != 0 ? 17 : 16; return true;
    default: return false;
  }
}

bool GetPenMethodPaintKind(TPaintKind& kind, const CPenMethodObj& penMethod) {
  return PaintKindOfPenMethodKind(kind, penMethod.Params().Kind);
}

bool InitPenMethodKind(TPenMethodKind& record, TPaintKind kind) {
  // Cleared before the checks, so that a refused kind leaves no values of an earlier one behind.
  record = TPenMethodKind{};
  const TKindRow* row = Row(kind);
  if (!row || row->MethodType == kNoSlot) return false;
  record.Mode = row->MethodType;
  // The table has one flag column, and the mode decides which field takes it: kind 9 becomes Mode
  // 0 with Channel 1, kind 17 becomes Mode 6 with SubMode 1. Other modes leave both fields
  // cleared.
  if (row->MethodType == 0) record.Channel = row->MethodFlag;
  if (row->MethodType == 6) record.SubMode = row->MethodFlag;
  return true;
}

bool PaintKindOfPenKind(TPaintKind& kind, int32_t penKind) {
  // The argument is signed and indexes an array directly, so both ends are checked. The answer is
  // a legacy kind, never one of the brush set.
  if (penKind < 0 || penKind >= kPenKindCount) return false;
  kind = kPenKindKinds[penKind];
  return true;
}

const TMTC* GetPaintKindIcon(TPaintKind kind) {
  const TKindRow* row = Row(kind);
  if (!row) return nullptr;
  // Kinds 14 and 15 have the same pen kind, so a lookup by pen kind would give both one picture;
  // kind 15 is picked out first.
  if ((kind & 0x7F) == 15) return PaintKindIconBase(0);
  return PenKindIcon(row->PenKind);
}

// ---- blend modes -------------------------------------------------------------------------------

bool GetBlendModeName(TBlendMode mode, std::string& name) {
  // Emptied first, so that a refused mode does not leave the caller's old text in place.
  name.clear();
  // Has to come before BlendModeRow, so that only a mode within the table is turned into a row.
  if (ModeIndex(mode) >= kBlendModeCount) return false;
  name = Text(BlendRowParam(BlendModeRow(mode)).Name);
  return true;
}

// ---- curves ------------------------------------------------------------------------------------

uint8_t CurveToStrokeFalloff(uint8_t curve) { return curve < kCurveCount ? kCurveStrokeFalloff[curve] : 255; }
uint8_t CurveToFalloffKind(uint8_t curve) { return curve < kCurveCount ? kCurveProfile[curve] : 255; }

uint8_t CurveOfAirMap(int32_t airMap) {
  return airMap >= 0 && airMap < 6 ? kAirMapCurve[airMap] : kCurveNone;
}

uint8_t CurveOfFalloffKind(int32_t kind) {
  return kind >= 0 && kind < 7 ? kProfileCurve[kind] : kCurveNone;
}

TFalloffCurve DensityCurveFunction(uint8_t curve) {
  return curve < kCurveCount ? kCurveFunctions[curve] : CurveConstant;
}

// Shares its body with the member of the same name; only the text for index 2 of kinds 2 and 11
// differs.
void GetEffectLabel(TPaintKind kind, int32_t index, std::string& text) {
  EffectLabel(kind, index, text, TextId::EffectReach);
}

// ---- bitmap nib helpers ------------------------------------------------------------------------

void CalcNibScaleRange(float& minScale, float& maxScale, const TRasterSize& size) {
  // The shorter side sets the minimum and the longer side the maximum. A 100 × 200 bitmap gets 4 /
  // 100 = 0.04 and 512 / 200 = 2.56. A 2 × 1000 bitmap gets 2.0 and 0.512, which cross, so both
  // end as 2.0.
  const int32_t shorter = std::min(size.Width, size.Height), longer = std::max(size.Width, size.Height);
  minScale = shorter > 0 ? static_cast<float>(std::max(4.0 / shorter, 0.01)) : 0.01f;
  maxScale = longer > 0 ? static_cast<float>(std::min(512.0 / longer, 5.0)) : 5.0f;
  // As the nib itself does: when the limits cross (a thin bitmap), the
  // minimum wins and the range is that one scale.
  maxScale = std::max(maxScale, minScale);
}

GuardedPtr<uint8_t> ChannelToNibBytes(const TChannel& channel) {
  if (!channel.IsValid() || channel.Width <= 0 || channel.Height <= 0) return nullptr;
  // The sides are widened before they are multiplied: 65536 × 65536 would not fit in 32 bits.
  auto bytes = GuardedAllocArray<uint8_t>(static_cast<uint64_t>(channel.Width) * static_cast<uint64_t>(channel.Height));
  if (!bytes) return bytes;
  uint8_t* out = bytes.get();
  for (int32_t y = 0; y < channel.Height; ++y) {
    // The address is asked for anew on each row, so the output is packed without gaps however the
    // channel spaces its rows.
    const uint8_t* row = PixelAddress8(channel, 0, y);
    // Image value 0 becomes 255, full ink, and 100 becomes 155.
    for (int32_t x = 0; x < channel.Width; ++x) *out++ = static_cast<uint8_t>(255 - row[x]);
  }
  return bytes;
}

// ---- TPaintParam -------------------------------------------------------------------------------

TPaintParam::TPaintParam(TPaintKind kind) { SetKind(kind); }

std::unique_ptr<TPaintParam> TPaintParam::CreateCopy(const TPaintParam& source, bool& ok) {
  auto param = std::make_unique<TPaintParam>(source.Kind);
  // The constructor has already applied the kind's defaults; Assign resets them again and then
  // copies. The caller owns the result.
  ok = param->Assign(source);
  return param;
}

std::unique_ptr<TPaintParam> TPaintParam::CreateFromPenSetting(const TPenSettingR& record, bool& ok,
                                                               TPaintKind kind) {
  // The set is handed back even when ok is false, so the caller has to look at ok before using the
  // values.
  auto param = std::make_unique<TPaintParam>(kind);
  ok = param->FromPenSetting(record);
  return param;
}

std::unique_ptr<TPaintParam> TPaintParam::CreateFromPenMethod(const CPenMethodObj& penMethod, bool& ok) {
  TPaintKind kind;
  if (!GetPenMethodPaintKind(kind, penMethod)) {
    ok = false;
    // Built with new because make_unique can't reach the private constructor. That constructor
    // skips SetKind, so the members keep their initial zeros and PenShapeId its -1.
    return std::unique_ptr<TPaintParam>(new TPaintParam(TZeroed{}));
  }
  auto param = std::make_unique<TPaintParam>(kind);
  ok = param->FromPenMethod(penMethod);
  return param;
}

void TPaintParam::SetKind(TPaintKind kind) {
  // Compares the kind unmasked, unlike Row: 0x89 is refused here, so the kind stored below is a
  // plain 0..17.
  const TKindRow* row = kind < kPaintKindCount ? &kKinds[kind] : nullptr;
  if (!row) return;
  Kind = kind;
  KindClass = row->Class;
  Flags = row->Flags;
  MapKind = row->MapKind;
  // Every value back to the kind's defaults: no texture, no bitmap nib.
  TPaintParamR& v = Values;
  // Each pointer is released together with its flag, so that no flag outlives the data it stands
  // for.
  v.Texture.reset();
  v.HasTexture = false;
  v.BitmapBytes.reset();
  v.HasBitmapNib = false;
  v.BitmapWidth = v.BitmapHeight = 0;
  v.Opacity = 1.0f;
  v.Spacing = 0.1f;
  v.Effect1 = v.Effect2 = v.Effect3 = 0;
  v.Gamma = 1.0f;
  v.PressureOpacity = v.PressureSize = v.UseGradation = v.UseTone = false;
  v.Width = 1.0f;
  v.MinSize = 0;
  v.Extra1 = v.Extra2 = 0;
  v.Aspect = 1.0f;
  v.Rotation = 0;
  v.Curve = row->Curve;
  v.Hardness = v.MinDensity = 0;
  v.BitmapScale = 1.0f;
  v.Edge = v.NoAntiAlias = false;
  // Replaces any name given earlier, so a caller that wants its own name has to set it after the
  // kind.
  v.Name = Text(row->Name);
}

bool TPaintParam::Assign(const TPaintParam& source) {
  // Has to come first, because it resets every value and would wipe out anything copied before it.
  // For the same reason the source must be a different object: its values are read only after this
  // reset.
  SetKind(source.Kind);
  const TPaintParamR& s = source.Values;
  TPaintParamR& v = Values;
  v.Name = s.Name;
  v.Opacity = s.Opacity;
  v.Spacing = s.Spacing;
  v.Effect1 = s.Effect1;
  v.Effect2 = s.Effect2;
  v.Effect3 = s.Effect3;
  v.Gamma = s.Gamma;
  v.PressureOpacity = s.PressureOpacity;
  v.PressureSize = s.PressureSize;
  v.UseGradation = s.UseGradation;
  v.UseTone = s.UseTone;
  v.Width = s.Width;
  v.MinSize = s.MinSize;
  v.Extra1 = s.Extra1;
  v.Extra2 = s.Extra2;
  v.Aspect = s.Aspect;
  v.Rotation = s.Rotation;
  v.Curve = s.Curve;
  v.Hardness = s.Hardness;
  v.MinDensity = s.MinDensity;
  v.Edge = s.Edge;
  v.NoAntiAlias = s.NoAntiAlias;
  // Makes a copy, so the two sets never share an image and either may be destroyed first.
  SetTexture(s.HasTexture ? s.Texture.get() : nullptr);
  // Asks for the complete nib and not just the flag, since the bytes and both sizes are needed for
  // the copy.
  if (source.HoldsBitmapNib()) {
    SetBitmapBytes(s.BitmapBytes.get(), s.BitmapWidth, s.BitmapHeight);
    v.BitmapScale = s.BitmapScale;
  } else {
    SetBitmapNib(nullptr);
    // The source's scale is not carried over without a nib; the copy goes back to 100 %.
    v.BitmapScale = 1.0f;
  }
  // SetKind leaves this id alone, so it needs its own copy.
  PenShapeId = source.PenShapeId;
  return true;
}

// ---- setters ----

bool TPaintParam::SetName(const std::string& name) { return Store(Values.Name, name); }
// Values are stored as given, without range checks; a caller that needs limits has to apply them
// first. The result lets it skip work when nothing changed.
bool TPaintParam::SetOpacity(float v) { return Store(Values.Opacity, v); }
bool TPaintParam::SetSpacing(float v) { return Store(Values.Spacing, v); }
// This and the next two setters fill Effect1, Effect2 and Effect3 in that order; what a value
// means to the user depends on the kind, as the effect labels show.
bool TPaintParam::SetEffect(float v) { return Store(Values.Effect1, v); }
bool TPaintParam::SetEnv(float v) { return Store(Values.Effect2, v); }
bool TPaintParam::SetSpeed(float v) { return Store(Values.Effect3, v); }
bool TPaintParam::SetGamma(float v) { return Store(Values.Gamma, v); }
bool TPaintParam::SetPressureOpacity(bool v) { return Store(Values.PressureOpacity, v); }
bool TPaintParam::SetPressureSize(bool v) { return Store(Values.PressureSize, v); }
bool TPaintParam::SetUseGradation(bool v) { return Store(Values.UseGradation, v); }
bool TPaintParam::SetUseTone(bool v) { return Store(Values.UseTone, v); }
bool TPaintParam::SetWidth(float v) { return Store(Values.Width, v); }
bool TPaintParam::SetMinSize(float v) { return Store(Values.MinSize, v); }
bool TPaintParam::SetAspect(float v) { return Store(Values.Aspect, v); }
bool TPaintParam::SetRotation(float v) { return Store(Values.Rotation, v); }
// Takes a preset 0..7, not a profile kind; convert one with CurveOfFalloffKind first.
bool TPaintParam::SetFalloffKind(uint8_t curve) { return Store(Values.Curve, curve); }
bool TPaintParam::SetHardness(float v) { return Store(Values.Hardness, v); }
bool TPaintParam::SetMinDensity(float v) { return Store(Values.MinDensity, v); }
// Stored even without a bitmap nib, but GetNibSize uses it only while one is held.
bool TPaintParam::SetNibScale(float v) { return Store(Values.BitmapScale, v); }
bool TPaintParam::SetEdge(bool v) { return Store(Values.Edge, v); }
bool TPaintParam::SetNibOption(bool noAntiAlias) { return Store(Values.NoAntiAlias, noAntiAlias); }

// ---- texture and bitmap nib ----

void TPaintParam::SetTexture(const TMTC* image) {
  // The old texture is freed before the new image is read, so the image must not be this set's own
  // texture.
  Values.Texture.reset();
  Values.HasTexture = false;
  if (!image) return;
  // A copy that throws, for instance for lack of memory, is swallowed here: the set then simply
  // has no texture and GetIcon falls back to the kind's picture.
  try {
    auto copy = TMTC::CreateCopy(*image);
    if (copy->IsValid()) {
      Values.Texture = std::move(copy);
      Values.HasTexture = true;
    }
  } catch (const std::exception&) {
  }
}

const TMTC* TPaintParam::GetIcon() const {
  // A pointer to the own texture lasts only until the texture is next replaced or reset, by
  // SetTexture, SetKind or Assign, or until the set is destroyed.
  if (Values.HasTexture && Values.Texture && Values.Texture->IsValid()) return Values.Texture.get();
  return GetPaintKindIcon(Kind);
}

void TPaintParam::SetBitmapNib(const TChannel* channel) {
  TPaintParamR& v = Values;
  v.BitmapBytes.reset();
  v.BitmapWidth = v.BitmapHeight = 0;
  v.HasBitmapNib = false;
  if (!channel) return;
  v.BitmapBytes = ChannelToNibBytes(*channel);
  // The size is noted even when no bytes could be made; the flag below follows the bytes, so
  // HoldsBitmapNib still answers false.
  v.BitmapWidth = channel->Width;
  v.BitmapHeight = channel->Height;
  v.HasBitmapNib = v.BitmapBytes != nullptr;
}

void TPaintParam::SetBitmapBytes(const uint8_t* bytes, int32_t width, int32_t height) {
  TPaintParamR& v = Values;
  // Frees the old bytes before the new ones are read, so the argument must not point into this
  // set's own bitmap.
  v.BitmapBytes.reset();
  v.BitmapWidth = v.BitmapHeight = 0;
  v.HasBitmapNib = false;
  if (!bytes || width <= 0 || height <= 0) return;
  // Computed in 64 bits, since the product of two valid sides can exceed 32.
  const uint64_t count = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  v.BitmapBytes = GuardedAllocArray<uint8_t>(count);
  v.BitmapWidth = width;
  v.BitmapHeight = height;
  if (!v.BitmapBytes) return;
  std::memcpy(v.BitmapBytes.get(), bytes, count);
  // Set last, once the bytes are in place; a failed allocation returns earlier with the flag still
  // false.
  v.HasBitmapNib = true;
}

bool TPaintParam::HoldsBitmapNib() const {
  // The values are public and can be changed one by one, so every part is tested and not only the
  // flag.
  return Values.HasBitmapNib && Values.BitmapBytes && Values.BitmapWidth > 0 && Values.BitmapHeight > 0;
}

// ---- derived values ----

float TPaintParam::GetParamWidth() const { return HoldsBitmapNib() ? 0.0f : Values.Width; }

float TPaintParam::GetNibSize() const {
  if (!HoldsBitmapNib()) return Values.Width;
  // Half the longer side, which makes it a radius like Width: a 64 × 48 bitmap at scale 0.5 gives
  // 64 × 0.5 × 0.5 = 16.
  return static_cast<float>(std::max(Values.BitmapWidth, Values.BitmapHeight) * static_cast<double>(Values.BitmapScale) * 0.5);
}

float TPaintParam::GetMinRadius() const {
  if (!HoldsBitmapNib()) return 0.1f;
  // The scale limit comes from the shorter side but the radius from the longer one: for 64 × 48
  // the scale is 4 / 48, about 0.083, and the radius about 2.67.
  return static_cast<float>(std::max(Values.BitmapWidth, Values.BitmapHeight) * static_cast<double>(GetMinScale()) * 0.5);
}

float TPaintParam::GetMaxRadius() const {
  if (!HoldsBitmapNib()) return 200.0f;
  // For 64 × 48 the scale 512 / 64 = 8 is held at 5, so the radius is 160.
  return static_cast<float>(std::max(Values.BitmapWidth, Values.BitmapHeight) * static_cast<double>(GetMaxScale()) * 0.5);
}

float TPaintParam::GetMinScale() const {
  if (!HoldsBitmapNib()) return 0.01f;
  float low, high;
  // Both limits are worked out together because the maximum depends on the minimum when they
  // cross; only one is kept here.
  CalcNibScaleRange(low, high, {Values.BitmapWidth, Values.BitmapHeight});
  return low;
}

float TPaintParam::GetMaxScale() const {
  if (!HoldsBitmapNib()) return 5.0f;
  float low, high;
  CalcNibScaleRange(low, high, {Values.BitmapWidth, Values.BitmapHeight});
  return high;
}

// ---- labels ----

void TPaintParam::GetEffectLabel(int32_t index, std::string& text) const {
  EffectLabel(Kind, index, text, TextId::EffectReachLong);
}

void TPaintParam::GetEffectHint(int32_t index, std::string& text) const {
  std::string label;
  // Calls the member and not the free function of the same name, so the hint carries the longer
  // text for index 2 of kinds 2 and 11.
  GetEffectLabel(index, label);
  text = FormatText(TextId::EffectHint, {label, label});
}

}  // namespace kp
