/*
 * Works out which tool option controls are shown and where, converts label drags to values, and
 * keeps the panel's values in step with the brush, the gradation and the profile. A change in a
 * number model or setter goes to PaintParamChange, GradAttrChange or SeedParamChange, which writes
 * to the matching store. The other direction, from store to panel, runs under the same busy flags,
 * since setting a number model can fire its change handler. An accepted brush change ends in
 * Relayout, which gathers facts, computes a layout, hands it to the host and has the tool
 * parameters applied.
 */
#include "model/tool_options.h"

#include <algorithm>
#include <cmath>

#include "document/paper_view.h"
#include "paint/gradation.h"
#include "paint/gradset.h"
#include "paint/paint_param.h"
#include "raster/app_profile.h"
#include "model/brush_list_view.h"
#include "model/nib_shape_editor.h"
#include "model/option_pickers.h"
#include "model/preset_list_views.h"
#include "model/scoped_flag.h"
#include "model/tool_model.h"
#include "model/tool_services.h"

namespace kp {

namespace {

// Splits the capability flags into bytes; callers pass 0 to 2. Flags of 0x201004 give 0x04, 0x10
// and 0x20: opacity, nib radius and anti-aliasing.
uint8_t CapByte(const TPaintParam& p, int32_t byte) {
  return static_cast<uint8_t>((p.Flags >> (8 * byte)) & 0xFFu);
}

// NaN is caught first because std::clamp would pass it through, and the snapping code converts the
// result to an integer.
float Clamp01(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }

// The opacity edit's two labels follow it with its anchors.
void PlaceOpacityLabels(TToolOptionsLayout& layout) {
  // Reads the edit's place, so it must run after the edit is placed. An edit at 131 with width 37
  // puts the unit at 169 and the glyph at 113.
  const TOptionPlace& edit = layout[TOptionControl::OptDens];
  TOptionPlace& unit = layout[TOptionControl::OptDensUnit];
  TOptionPlace& glyph = layout[TOptionControl::OptDensGlyph];
  unit.placed = glyph.placed = true;
  unit.left = edit.left + edit.width + 1;
  unit.top = edit.top + 1;
  unit.width = 12;
  unit.height = 16;
  glyph.left = edit.left - 18;
  glyph.top = edit.top;
  glyph.width = glyph.height = 16;
  unit.anchorRight = glyph.anchorRight = edit.anchorRight;
}

void Place(TOptionPlace& place, int32_t left, int32_t top, int32_t width, int32_t height,
           bool anchorRight) {
  place.placed = true;
  place.left = left;
  place.top = top;
  place.width = width;
  place.height = height;
  place.anchorRight = anchorRight;
}

// Edit, unit and glyph are switched together so that no label is left standing without its edit.
void ShowOpacity(TToolOptionsLayout& layout, bool visible) {
  for (TOptionControl c : {TOptionControl::OptDens, TOptionControl::OptDensUnit, TOptionControl::OptDensGlyph})
    layout[c].visible = visible;
}

}  // namespace

// ---- layout ----------------------------------------------------------------------------------

bool IsSeedOptionTool(int32_t tool) { return tool == 3 || tool == 22 || tool == 28; }
bool IsMoveOptionTool(int32_t tool) { return (tool >= 24 && tool <= 27) || tool == 29 || tool == 30; }

// A null brush leaves the brush facts at their defaults. The caller fills in the panel's width and
// the gradation and move facts afterwards.
TToolOptionsFacts ToolOptionsFactsOf(int32_t tool, const TPaintParam* brush, bool autoSave) {
  TToolOptionsFacts facts;
  facts.tool = tool;
  facts.autoSave = autoSave;
  if (brush) {
    facts.capA = CapByte(*brush, 0);
    facts.capB = CapByte(*brush, 1);
    facts.capC = CapByte(*brush, 2);
    facts.bitmapNib = brush->HoldsBitmapNib();
    facts.kindClass = brush->KindClass;
    facts.airMapKind = brush->MapKind;
  }
  return facts;
}

// A pure function of the facts: it starts from a fresh layout each time, so nothing carries over
// from the previous tool. Position and visibility are set separately, and a hidden control may
// still have a place.
TToolOptionsLayout LayoutToolOptions(const TToolOptionsFacts& f) {
  TToolOptionsLayout layout;
  int32_t kind = 0;
  const bool brush = PaintKindOfTool(kind, f.tool);
  const bool gradation = f.tool == kToolGradation;
  const bool seed = IsSeedOptionTool(f.tool);
  const bool move = IsMoveOptionTool(f.tool);
  layout.brushTool = brush;
  layout.gradationTool = gradation;
  layout.seedTool = seed;
  layout.moveTool = move;
  // Capabilities count only for a brush tool.
  const uint8_t a = brush ? f.capA : 0, b = brush ? f.capB : 0, c = brush ? f.capC : 0;
  // Class 2 is the brush kind whose items can be renamed, added and deleted here; other brush
  // tools still show their list.
  const bool brushSet = brush && f.kindClass == 2;
  const int32_t w = f.panelWidth;

  TOptionPlace& opacity = layout[TOptionControl::OptDens];
  TOptionPlace& antiAlias = layout[TOptionControl::AntiAlias];
  if (brush) {
    // Beside the opacity: the nib size's row below holds its unit.
    Place(antiAlias, w - 18, 1, 18, 16, true);
    // With a panel 200 wide, the edit spans 131 to 168, its unit 169 to 181 and the anti-alias
    // button 182 to 200, so the three fit side by side.
    Place(opacity, w - 69, 1, 37, 16, true);
  } else if (gradation) {
    Place(opacity, w - 69, 1, 37, 16, true);
  } else if (seed) {
    // The seed tools put anti-aliasing after the use-all box, whose right edge depends on its
    // caption, and push the opacity to the second row.
    Place(antiAlias, f.seedUseAllRight + 4, 1, 18, 16, false);
    Place(opacity, 20, 19, 37, 16, false);
  } else {
    Place(opacity, 20, 1, 37, 16, false);
  }
  PlaceOpacityLabels(layout);
  // Besides gradation and capable brushes, the opacity shows for tools 18 to 22 and 31. The seed
  // eraser (3) and the wand (28) get a place for it above but keep it hidden.
  ShowOpacity(layout, gradation || (brush && (a & 0x04)) || (f.tool >= 18 && f.tool <= 22) ||
                          f.tool == 31);

  TOptionPlace& name = layout[TOptionControl::ToolName];
  name.visible = brush || gradation;
  // The name can be edited only where the item can be renamed: not for a built-in gradation, nor
  // for a brush outside class 2.
  name.enabled = !(gradation && f.builtinGradation) && !(brush && f.kindClass != 2);
  layout[TOptionControl::NewItem].visible = layout[TOptionControl::DeleteItem].visible =
      gradation || brushSet;

  // The capability bytes were zeroed for tools that are not brushes, so the bit tests from here on
  // need no further check of the tool.
  antiAlias.visible = seed || (c & 0x20);
  layout[TOptionControl::BrushList].visible = brush;
  layout[TOptionControl::ShapeDropDown].visible = brush;
  TOptionPlace& airMap = layout[TOptionControl::AirMapDropDown];
  airMap.visible = brush;
  airMap.enabled = f.airMapKind != 0 || (c & 0x10);
  layout[TOptionControl::Aspect].visible = (b & 0x10) != 0;
  layout[TOptionControl::Gamma].visible = (a & 0x80) != 0;
  layout[TOptionControl::BrushSpace].visible = (a & 0x08) != 0;
  layout[TOptionControl::BrushEfct1].visible = (a & 0x10) != 0;
  layout[TOptionControl::BrushEfct2].visible = (a & 0x20) != 0;
  layout[TOptionControl::BrushEfct3].visible = (a & 0x40) != 0;
  layout[TOptionControl::PressureOpacity].visible = brush;
  // One label serves two edits. The bitmap test below makes them exclusive: a plain nib shows its
  // radius in px, a bitmap nib its scale in percent.
  layout[TOptionControl::RadiusLabel].visible = (b & 0x10) || (c & 0x08);
  layout[TOptionControl::NibRadius].visible = (b & 0x10) && !f.bitmapNib;
  layout[TOptionControl::NibShpScl].visible = (c & 0x08) && f.bitmapNib;
  layout.radiusUnit = f.bitmapNib ? "%" : "px";
  layout[TOptionControl::NibMinRad].visible = (b & 0x20) != 0;
  layout[TOptionControl::PressureSize].visible = (b & 0x02) != 0;
  TOptionPlace& save = layout[TOptionControl::SaveButton];
  save.visible = brush;
  // With automatic saving on, PaintParamChange stores each change itself, leaving the button
  // nothing to do.
  save.enabled = !f.autoSave;

  for (TOptionControl g : {TOptionControl::GradList, TOptionControl::GradPreview, TOptionControl::GradType,
                           TOptionControl::GradReverse, TOptionControl::GradRepeat,
                           TOptionControl::GradInfinite, TOptionControl::GradIndividual})
    layout[g].visible = gradation;
  layout[TOptionControl::SeedRange].visible = layout[TOptionControl::SeedUseAll].visible = seed;
  layout[TOptionControl::MoveOK].visible = move;
  layout[TOptionControl::MoveOK].enabled = move && f.keyboardMoveRunning;

  layout.optionMenu = gradation || brushSet;
  layout.caption = ToolName(f.tool);
  return layout;
}

// Layout for a replayed brush. It goes by that brush's own capability bits and never asks for the
// current tool, which may be a different one while the record plays.
TToolOptionsLayout PlaybackOptionsLayout(const TPaintParam& p, int32_t viewWidth) {
  TToolOptionsLayout layout;
  const uint8_t a = CapByte(p, 0), b = CapByte(p, 1), c = CapByte(p, 2);
  Place(layout[TOptionControl::OptDens], viewWidth - 69, 1, 37, 16, true);
  PlaceOpacityLabels(layout);
  Place(layout[TOptionControl::AntiAlias], viewWidth - 18, 1, 18, 16, true);
  ShowOpacity(layout, (a & 0x04) != 0);
  layout[TOptionControl::BrushSpace].visible = (a & 0x08) != 0;
  layout[TOptionControl::BrushEfct1].visible = (a & 0x10) != 0;
  layout[TOptionControl::BrushEfct2].visible = (a & 0x20) != 0;
  layout[TOptionControl::BrushEfct3].visible = (a & 0x40) != 0;
  layout[TOptionControl::Gamma].visible = (a & 0x80) != 0;
  layout[TOptionControl::PressureOpacity].visible = (b & 0x01) != 0;
  layout[TOptionControl::PressureSize].visible = (b & 0x02) != 0;
  layout[TOptionControl::NibMinRad].visible = (b & 0x20) != 0;
  layout[TOptionControl::Aspect].visible = true;
  TOptionPlace& airMap = layout[TOptionControl::AirMapDropDown];
  airMap.visible = true;
  airMap.enabled = p.MapKind == 1 || p.MapKind == 2;
  // The nib size: the bitmap's scale, else the radius when there is one.
  if (p.HoldsBitmapNib()) {
    layout[TOptionControl::NibShpScl].visible = true;
    layout.radiusUnit = "%";
  } else if (b & 0x10) {
    layout[TOptionControl::NibRadius].visible = true;
    layout.radiusUnit = "px";
  }
  layout[TOptionControl::RadiusLabel].visible =
      layout[TOptionControl::NibShpScl].visible || layout[TOptionControl::NibRadius].visible;
  layout[TOptionControl::AntiAlias].visible = (c & 0x20) != 0;
  // Nothing is edited while the record plays.
  for (TOptionPlace& place : layout.controls) place.readOnly = true;
  return layout;
}

// ---- the glyph labels ------------------------------------------------------------------------

float DispScaleInFilter(float p) {
  const double x = 15.9375 * Clamp01(p) + 0.0625;
  return static_cast<float>((16 * x - 1) / (15 * x + 15));
}

// The inverse of DispScaleInFilter: dial 0.5 gives (7.5 + 1) / (16 - 7.5) = 1. After clamping the
// divisor is at least 1, so it cannot reach zero.
float DispScaleOutFilter(float t, bool snap) {
  const double s = Clamp01(t);
  double x = (15 * s + 1) / (16 - 15 * s);
  if (snap) {
    // Each search starts just beyond x, on the side away from its direction, so that a scale lying
    // exactly on a zoom step can be found again rather than skipped.
    TRatio lower{static_cast<int32_t>(std::ceil(x * 10000)) + 1, 10000};
    ZoomStepOut(lower);
    TRatio upper{static_cast<int32_t>(std::floor(x * 10000)) - 1, 10000};
    ZoomStepIn(upper);
    const double lo = static_cast<double>(lower.num) / lower.den;
    const double up = static_cast<double>(upper.num) / upper.den;
    // Takes the nearer neighbour, and the upper one on a tie: between 1 and 2, an x of 1.5 gives 3
    // >= 3 and so 2.
    x = 2 * x >= lo + up ? up : lo;
  }
  return static_cast<float>((x - 0.0625) / 15.9375);
}

// Snaps to the nearest twenty-fourth of the range: 0.3 becomes floor(7.2 + 0.5) / 24 = 7/24.
// Without snapping the value is returned as it came, not clamped.
float DispRotOutFilter(float t, bool snap) {
  if (!snap) return t;
  return static_cast<float>(std::floor(24.0 * Clamp01(t) + 0.5) / 24.0);
}

// Hands the caller the start position in dial units, already passed through the target's filter.
// When dragging is disabled, position stays untouched and no host call is made, so nothing needs
// undoing.
bool TLabelDrag::BeginDrag(float& position) {
  if (!profile_.EnableLabelDrag) return false;
  float p = model_->GetPosition();
  switch (target_) {
    case TLabelTarget::NibRadius:
      p = NibRadiusInFilter(p);
      break;
    case TLabelTarget::DispScale:
      // Paired with DisplayAntiRestore in EndDrag; a drag of the scale or rotation has to end
      // there, or the display setting stays off.
      if (host_) host_->DisplayAntiOff();
      p = DispScaleInFilter(p);
      break;
    case TLabelTarget::DispRot:
      if (host_) host_->DisplayAntiOff();
      break;
    case TLabelTarget::LyrDens:
      if (host_) host_->LayerDensityStart();
      break;
    default:
      break;
  }
  position = p;
  dragging_ = true;
  return true;
}

void TLabelDrag::Drag(float position) {
  if (!dragging_) return;
  // Asked on every move, so a change of the snapping setting takes effect in the middle of a drag.
  const bool snap = host_ && host_->SnapDisplayValues();
  float p = position;
  switch (target_) {
    case TLabelTarget::NibRadius:
      p = NibRadiusOutFilter(position);
      break;
    case TLabelTarget::DispScale:
      p = DispScaleOutFilter(position, snap);
      break;
    case TLabelTarget::DispRot:
      p = DispRotOutFilter(position, snap);
      break;
    default:
      break;
  }
  model_->SetPosition(p);
}

void TLabelDrag::EndDrag() {
  if (!dragging_) return;
  // Cleared before the host is called, so a repeated EndDrag cannot restore the display or close
  // the density change twice.
  dragging_ = false;
  if (!host_) return;
  if (target_ == TLabelTarget::DispScale || target_ == TLabelTarget::DispRot) host_->DisplayAntiRestore();
  if (target_ == TLabelTarget::LyrDens) host_->LayerDensityEnd();
}

// Has its own profile switch, independent of dragging, and leaves a running drag's state alone.
bool TLabelDrag::DblClick() {
  if (!profile_.EnableLabelDblClick) return false;
  model_->ResetToDefault();
  return true;
}

// ---- the model -------------------------------------------------------------------------------

TToolOptionsModel::TToolOptionsModel(CAppProfile& profile, TNumMngr& toolDens, IToolOptionsHost* host)
    : profile_(profile), toolDens_(toolDens), host_(host ? host : &quiet_) {
  // Ranges and defaults are set before any handler is bound, so the set-up does not count as a
  // user's change.
  NumBrushSpace.SetRange(10, RangeMin(1), RangeMax(200));
  NumBrushSpace.SetValueDefault(10);
  for (TNumMngr* effect : {&NumBrushEfct1, &NumBrushEfct2, &NumBrushEfct3})
    effect->SetRange(0, RangeMin(0), RangeMax(100));
  // The radius steps by 1, by 0.1 below 1 px.
  NumNibRadius.SetRange(1, RangeMin(kNibRadiusMin), RangeMax(kNibRadiusMax));
  NumNibRadius.SetValueDefault(1);
  NumNibRadius.SetUseCenter(true);
  NumNibRadius.SetValueCenter(1);
  NumNibRadius.SetAmountLow(0.1f);
  NumNibRadius.SetAmountHigh(1);
  NumNibShpScl.SetRange(100, RangeMin(kNibScaleMin), RangeMax(kNibScaleMax));
  NumNibShpScl.SetValueDefault(100);
  NumNibMinRad.SetRange(0, RangeMin(0), RangeMax(100));
  NumBrushPresG.SetRange(1, RangeMin(0.05f), RangeMax(6));
  NumBrushPresG.SetValueDefault(1);
  NumBrushPresG.SetAmount(0.05f);
  NumBrushPresG.SetUseCenter(true);
  NumBrushPresG.SetValueCenter(1);
  NumBrushPresG.SetAmountLow(0.05f);
  NumBrushPresG.SetAmountHigh(0.05f);
  NumGradRep.SetRange(1, RangeMin(1), RangeMax(500));
  NumGradRep.SetValueDefault(1);
  NumGradRep.SetUseCenter(true);
  NumGradRep.SetValueCenter(50);
  NumSeedRange.SetRange(1, RangeMin(1), RangeMax(500));
  NumSeedRange.SetValueDefault(1);

  // The handlers capture this, so the model must stay at its address while they are bound.
  // NumBrushPresG gets no handler here because it only mirrors Gamma, which SetGamma reports.
  const auto bind = [this](TNumMngr& model, TOptionSender sender) {
    model.OnChange = [this, sender](TNumMngr&) { PaintParamChange(sender); };
  };
  bind(NumBrushSpace, TOptionSender::BrushSpace);
  bind(NumBrushEfct1, TOptionSender::BrushEfct1);
  bind(NumBrushEfct2, TOptionSender::BrushEfct2);
  bind(NumBrushEfct3, TOptionSender::BrushEfct3);
  bind(NumNibRadius, TOptionSender::NibRadius);
  bind(NumNibShpScl, TOptionSender::NibShpScl);
  bind(NumNibMinRad, TOptionSender::NibMinRad);
  NumGradRep.OnChange = [this](TNumMngr&) { GradAttrChange(); };
  NumSeedRange.OnChange = [this](TNumMngr&) { SeedParamChange(); };
  // The tool opacity keeps what its owner does on a change.
  std::function<void(TNumMngr&)> previous = toolDens_.OnChange;
  // The owner's handler is copied first and captured by value, since the assignment replaces the
  // original. It runs before the brush is written.
  toolDens_.OnChange = [this, previous](TNumMngr& model) {
    if (previous) previous(model);
    PaintParamChange(TOptionSender::ToolDens);
  };
}

// Out-of-range indices fall to the nearest end: negative ones give the first effect, 2 and above
// the third.
TNumMngr& TToolOptionsModel::EffectModel(int32_t index) {
  return index <= 0 ? NumBrushEfct1 : index == 1 ? NumBrushEfct2 : NumBrushEfct3;
}

void TToolOptionsModel::SetPressureOpacity(bool down) {
  PressureOpacity = down;
  PaintParamChange(TOptionSender::PressureOpacity);
}

void TToolOptionsModel::SetPressureSize(bool down) {
  PressureSize = down;
  PaintParamChange(TOptionSender::PressureSize);
}

// The same flag serves brushes and seed tools, so ToolAntiAliasChange chooses the store from the
// current tool.
void TToolOptionsModel::SetAntiAlias(bool down) {
  AntiAlias = down;
  ToolAntiAliasChange();
}

void TToolOptionsModel::SetGamma(float gamma) {
  Gamma = gamma;
  PaintParamChange(TOptionSender::Gamma);
}

void TToolOptionsModel::SetSeedUseAll(bool checked) {
  SeedUseAll = checked;
  SeedParamChange();
}

void TToolOptionsModel::SetGradType(uint8_t type) {
  GradType = std::min<uint8_t>(type, 3);
  GradAttrChange();
}

void TToolOptionsModel::SetGradReverse(bool down) {
  GradReverse = down;
  GradAttrChange();
}

void TToolOptionsModel::SetGradInfinite(bool down) {
  GradInfinite = down;
  GradAttrChange();
}

void TToolOptionsModel::SetGradIndividual(bool down) {
  // An entry that cannot have attributes of its own keeps the flag off, whatever the button asks.
  GradIndividual = down && GradIndividualEnabled;
  GradAttrChange();
}

void TToolOptionsModel::BrushSizeChanged() { host_->BrushSizeChanged(); }

// Writes the one value named by sender from the panel to the current brush; only BrushList runs
// the other way and loads the panel. Each case first tests the brush's capability bit, so a
// control the brush does not use cannot alter it.
void TToolOptionsModel::PaintParamChange(TOptionSender sender) {
  // Cases below set other number models, whose handlers lead back here; paramBusy_ stops that
  // echo. During playback the panel shows replayed values, which must not reach the brush.
  if (playbackDisplay_ || paramBusy_) return;
  {
    TScopedFlag guard(paramBusy_);
    // Decides the automatic save at the end, so it may become true only when a value really was
    // written.
    bool changed = false;
    if (TPenMethodListView* list = brushList_) {
      const TPaintParam& p = list->GetPaintParam();
      const TPaintParamR& v = p.Values;
      const uint8_t a = CapByte(p, 0), b = CapByte(p, 1), c = CapByte(p, 2);
      // Each write only where the value differs from the brush's.
      const auto writeFloat = [&](int32_t index, float value, float current) {
        if (value == current) return false;
        list->SetFloatParam(index, value);
        return true;
      };
      const auto writeByte = [&](int32_t index, uint8_t value, uint8_t current) {
        if (value == current) return false;
        list->SetIntParam(index, value);
        return true;
      };
      switch (sender) {
        // The write comes before the question to the host, so during a tool selection the opacity
        // still reaches the brush and only the save is skipped.
        case TOptionSender::ToolDens:
          // A tool selection sets the opacity itself: that is no change of
          // the brush's to save.
          if ((a & 0x04) && writeFloat(kParamOpacity, toolDens_.GetValue() / 100.0f, v.Opacity) &&
              !host_->ToolSelectionRunning())
            changed = true;
          break;
        case TOptionSender::BrushSpace:
          // The panel shows percent and the brush stores a fraction: 25 is written as 0.25. The
          // effect values below are stored unscaled.
          if (a & 0x08) changed = writeFloat(kParamSpacing, NumBrushSpace.GetValue() / 100.0f, v.Spacing);
          break;
        case TOptionSender::BrushEfct1:
          if (a & 0x10) changed = writeFloat(kParamEffect1, NumBrushEfct1.GetValue(), v.Effect1);
          break;
        case TOptionSender::BrushEfct2:
          if (a & 0x20) changed = writeFloat(kParamEffect2, NumBrushEfct2.GetValue(), v.Effect2);
          break;
        case TOptionSender::BrushEfct3:
          if (a & 0x40) changed = writeFloat(kParamEffect3, NumBrushEfct3.GetValue(), v.Effect3);
          break;
        case TOptionSender::Gamma:
          if (a & 0x80) {
            changed = writeFloat(kParamGamma, Gamma, v.Gamma);
            NumBrushPresG.SetValue(Gamma);
          }
          break;
        case TOptionSender::NibRadius:
          if ((b & 0x10) && !p.HoldsBitmapNib()) {
            const float radius = NumNibRadius.GetValue();
            changed = writeFloat(kParamWidth, radius, v.Width);
            // The nib editor and the host follow even when the stored width was already equal,
            // which keeps all views of the size together.
            if (aspect_) aspect_->SetRadius(radius);
            BrushSizeChanged();
          }
          break;
        case TOptionSender::NibShpScl:
          if ((c & 0x08) && p.HoldsBitmapNib()) {
            const float scale = NumNibShpScl.GetValue();
            changed = writeFloat(kParamBitmapScale, scale / 100.0f, v.BitmapScale);
            if (aspect_) aspect_->SetBitmapScale(scale);
            BrushSizeChanged();
          }
          break;
        case TOptionSender::NibMinRad:
          if (b & 0x20) {
            const float minimum = NumNibMinRad.GetValue();
            changed = writeFloat(kParamMinSize, minimum / 100.0f, v.MinSize);
            if (aspect_) aspect_->SetMinRadius(minimum);
          }
          break;
        case TOptionSender::PressureOpacity:
          if (b & 0x01) changed = writeByte(kParamPressureOpacity, PressureOpacity, v.PressureOpacity);
          break;
        case TOptionSender::PressureSize:
          if (b & 0x02) changed = writeByte(kParamPressureSize, PressureSize, v.PressureSize);
          break;
        case TOptionSender::AntiAlias:
          if (c & 0x20) {
            // The brush stores the opposite sense, so the button being down writes 0.
            // LoadFromBrush negates it again.
            changed = writeByte(kParamNoAntiAlias, !AntiAlias, v.NoAntiAlias);
            if (aspect_) aspect_->SetShape(AntiAlias);
          }
          break;
        case TOptionSender::Aspect:
          // One edit in the nib editor can change several parameters at once, so the results are
          // joined with |= and a later unchanged value cannot cancel an earlier change.
          if (aspect_) {
            if (p.HoldsBitmapNib()) {
              if (c & 0x08) changed |= writeFloat(kParamBitmapScale, aspect_->BitmapScale() / 100.0f, v.BitmapScale);
            } else if (b & 0x10) {
              changed |= writeFloat(kParamWidth, aspect_->Radius(), v.Width);
            }
            if (b & 0x20) changed |= writeFloat(kParamMinSize, aspect_->MinRadius() / 100.0f, v.MinSize);
            // The editor's aspect runs against the stored one: 70 in the editor is written as (100
            // - 70) / 100 = 0.3.
            if (b & 0x40)
              changed |= writeFloat(kParamAspect, (100.0f - aspect_->GetAspect()) / 100.0f, v.Aspect);
            if (b & 0x80) changed |= writeFloat(kParamRotation, aspect_->GetAngle(), v.Rotation);
            // Copies the editor's values to the number edits; the handlers this fires end at
            // paramBusy_.
            NumNibRadius.SetValue(aspect_->Radius());
            NumNibShpScl.SetValue(aspect_->BitmapScale());
            NumNibMinRad.SetValue(aspect_->MinRadius());
            BrushSizeChanged();
          }
          break;
        case TOptionSender::AirMap:
          if (airMap_) {
            const uint8_t preset = airMap_->Preset();
            if (p.MapKind == 1) {
              changed = writeByte(kParamCurve, preset, v.Curve);
            } else if (p.MapKind == 2) {
              changed |= writeByte(kParamCurve, preset, v.Curve);
              changed |= writeFloat(kParamHardness, airMap_->GetFlat() / 100.0f, v.Hardness);
              changed |= writeFloat(kParamMinDensity, airMap_->GetAdd() / 100.0f, v.MinDensity);
              if (aspect_) aspect_->DrawPreview();
            } else if (c & 0x10) {
              // Without a map the drop-down stands for a hard or soft edge flag: preset 2 writes 0
              // and any other writes 1, which LoadFromBrush shows again as preset 3.
              changed = writeByte(kParamEdge, preset != 2, v.Edge);
            }
          }
          break;
        case TOptionSender::BrushList:
          // A newly chosen brush fills the panel. Since changed stays false, merely choosing it
          // does not save it.
          LoadFromBrush();
          host_->RedrawBrushSetList();
          BrushSizeChanged();
          break;
      }
    }
    // A brush change ends the choice that NibPopupClosed remembered; -1 means none.
    nibPopupIndex_ = -1;
    if (profile_.DrawToolAutoSave && changed && brushList_) brushList_->SaveCurrentItem();
  }
  // Runs after paramBusy_ is released, and also when there is no brush list, so the layout and the
  // applied parameters follow each accepted call.
  Relayout(true);
}

// Needs a brush list and must run under paramBusy_, as it does from PaintParamChange. Otherwise
// the first number set would write the old panel values of other controls into the newly chosen
// brush.
void TToolOptionsModel::LoadFromBrush() {
  const TPaintParam& p = brushList_->GetPaintParam();
  const TPaintParamR& v = p.Values;
  // The limits depend on the brush's bitmap, so the range is renewed before the scale is set again
  // below.
  NumNibShpScl.SetRange(v.BitmapScale * 100.0f, RangeMin(p.GetMinScale() * 100.0f),
                        RangeMax(p.GetMaxScale() * 100.0f));
  if (aspect_) {
    aspect_->SetAspectEnabled((CapByte(p, 1) & 0x40) != 0);
    aspect_->SetNibBitmap(p.HoldsBitmapNib(), {v.BitmapWidth, v.BitmapHeight}, v.BitmapScale * 100.0f);
    aspect_->SetNibParams(!v.NoAntiAlias, v.Width, v.MinSize * 100.0f, 100.0f - v.Aspect * 100.0f,
                          v.Rotation, v.Hardness * 100.0f, v.MinDensity * 100.0f);
  }
  toolDens_.SetValue(v.Opacity * 100.0f);
  ItemName = v.Name;
  NumBrushSpace.SetValue(v.Spacing * 100.0f);
  NumBrushEfct1.SetValue(v.Effect1);
  NumBrushEfct2.SetValue(v.Effect2);
  NumBrushEfct3.SetValue(v.Effect3);
  Gamma = v.Gamma;
  NumBrushPresG.SetValue(v.Gamma);
  if (aspect_) aspect_->DrawPreview();
  NumNibRadius.SetValue(v.Width);
  NumNibShpScl.SetValue(v.BitmapScale * 100.0f);
  NumNibMinRad.SetValue(v.MinSize * 100.0f);
  PressureOpacity = v.PressureOpacity;
  PressureSize = v.PressureSize;
  AntiAlias = !v.NoAntiAlias;
  if (airMap_) {
    airMap_->SetMapKind(p.MapKind);
    if (p.MapKind == 0) {
      // The reverse of the edge case in PaintParamChange: with no map, presets 3 and 2 stand for
      // the edge flag on and off.
      airMap_->SetPreset(v.Edge ? 3 : 2);
    } else {
      airMap_->SetPreset(v.Curve);
      airMap_->SetFlat(v.Hardness * 100.0f);
      airMap_->SetAdd(v.MinDensity * 100.0f);
    }
  }
  host_->OptionValuesShown();
}

// Collects what LayoutToolOptions needs from the host, the lists and the profile. The brush counts
// only while a brush tool is current, although the list keeps its brush under other tools.
TToolOptionsFacts TToolOptionsModel::Facts() const {
  const int32_t tool = host_->CurrentTool();
  int32_t kind = 0;
  const TPaintParam* brush =
      brushList_ && PaintKindOfTool(kind, tool) ? &brushList_->GetPaintParam() : nullptr;
  TToolOptionsFacts facts = ToolOptionsFactsOf(tool, brush, profile_.DrawToolAutoSave);
  if (gradList_) {
    const CGradMngr* set = gradList_->Manager();
    facts.builtinGradation = set && set->IsTwoColorEntry(gradList_->GetCurrentIndex());
  }
  facts.panelWidth = PanelWidth;
  facts.seedUseAllRight = SeedUseAllRight;
  facts.keyboardMoveRunning = host_->KeyboardMoveRunning();
  return facts;
}

// With false it only recomputes and shows the layout. With true it also reloads the item's name
// and the seed settings and has the host apply the tool parameters.
void TToolOptionsModel::Relayout(bool relayout) {
  if (playbackDisplay_) return;
  if (!relayout) {
    layout_ = LayoutToolOptions(Facts());
    host_->OptionsLaidOut(layout_);
    return;
  }
  // Loading names and seed values calls the host, which may ask for a new layout; the flag keeps
  // that from recursing.
  if (layoutBusy_) return;
  {
    TScopedFlag guard(layoutBusy_);
    layout_ = LayoutToolOptions(Facts());
    if (layout_.brushTool) ToolNameFromList(true);
    else if (layout_.gradationTool) ToolNameFromList(false);
    if (layout_.seedTool) LoadSeedParams();
    host_->OptionsLaidOut(layout_);
  }
  // Left until the flag is released, so a layout request made by the host while applying is not
  // lost.
  host_->ApplyToolParams();
}

// Stores the three seed options for the current tool and does nothing for other tools. The range
// is rounded to the nearest whole number: 12.4 gives 12 and 12.5 gives 13.
void TToolOptionsModel::SeedParamChange() {
  if (seedBusy_) return;
  TScopedFlag guard(seedBusy_);
  const int32_t tool = host_->CurrentTool();
  // The range is held to 1..500: the rounding cannot leave an int.
  const auto limit = static_cast<int32_t>(std::trunc(static_cast<double>(NumSeedRange.GetValue()) + 0.5));
  // The seed eraser and the seed fill share one set of settings, so a change under one shows under
  // the other; the wand keeps its own.
  if (tool == 3 || tool == kToolSeedFill) {
    profile_.fillLimit = limit;
    profile_.fillTarget = SeedUseAll ? 1 : 0;
    profile_.fillAntiAlias = AntiAlias;
  } else if (tool == 28) {
    profile_.wandLimit = limit;
    profile_.wandTarget = SeedUseAll ? 1 : 0;
    profile_.wandAntiAlias = AntiAlias;
  }
}

void TToolOptionsModel::LoadSeedParams() {
  const int32_t tool = host_->CurrentTool();
  if (!IsSeedOptionTool(tool)) return;
  {
    // NumSeedRange is set first, and its handler would store SeedUseAll and AntiAlias while they
    // still hold the previous tool's values. The flag prevents that.
    TScopedFlag guard(seedBusy_);
    const bool wand = tool == 28;
    NumSeedRange.SetValue(static_cast<float>(wand ? profile_.wandLimit : profile_.fillLimit));
    SeedUseAll = (wand ? profile_.wandTarget : profile_.fillTarget) != 0;
    AntiAlias = wand ? profile_.wandAntiAlias : profile_.fillAntiAlias;
  }
  host_->OptionValuesShown();
}

void TToolOptionsModel::ToolAntiAliasChange() {
  if (IsSeedOptionTool(host_->CurrentTool()))
    SeedParamChange();
  else
    PaintParamChange(TOptionSender::AntiAlias);
}

// Rebuilds the whole attribute record from the panel on each change, so all the panel's fields
// must be current before it is called. The repeat count is cut, not rounded: 3.7 gives 3.
void TToolOptionsModel::GradAttrChange() {
  if (gradBusy_ || !gradList_ || playbackDisplay_) return;
  TScopedFlag guard(gradBusy_);
  TGradAttr attributes;
  // Gives the fields that the panel does not show a defined value before the record is handed
  // over.
  InitGradAttr(attributes);
  attributes.OwnAttr = GradIndividual ? 1 : 0;
  attributes.RepeatCount = static_cast<int32_t>(std::trunc(NumGradRep.GetValue()));
  attributes.RepeatMode = GradInfinite ? kGradRepeatEndless : kGradRepeatCounted;
  attributes.Shape = GradType;
  attributes.ColorMap = GradReverse ? kGradMapBackAndForth : kGradMapOneWay;
  gradList_->SetGradationOptions(attributes);
}

void TToolOptionsModel::ShowGradationAttributes() {
  if (!gradList_) return;
  {
    // Setting NumGradRep fires GradAttrChange, which would write the half-loaded panel back to the
    // gradation; gradBusy_ blocks it.
    TScopedFlag guard(gradBusy_);
    TGradAttr attributes;
    gradList_->GetGradationOptions(attributes);
    const CGradMngr* set = gradList_->Manager();
    // A two-colour entry cannot have its own attributes. This is worked out first because the next
    // line depends on it; without a set the option stays enabled.
    GradIndividualEnabled = !(set && set->IsTwoColorEntry(gradList_->GetCurrentIndex()));
    GradIndividual = GradIndividualEnabled && attributes.OwnAttr != 0;
    NumGradRep.SetValue(static_cast<float>(attributes.RepeatCount));
    GradInfinite = attributes.RepeatMode == kGradRepeatEndless;
    GradType = std::min<uint8_t>(attributes.Shape, 3);
    GradReverse = attributes.ColorMap == kGradMapBackAndForth;
  }
  host_->OptionValuesShown();
}

// Carries the selection from the list that sent the change to the other one. A null or unknown
// sender moves neither list, but the attributes and the layout are still refreshed.
void TToolOptionsModel::SyncGradationLists(TGradientListView* sender) {
  if (sender && sender == gradList_ && gradOther_)
    gradOther_->SetCurrentIndex(gradList_->GetCurrentIndex());
  else if (sender && sender == gradOther_ && gradList_)
    gradList_->SetCurrentIndex(gradOther_->GetCurrentIndex());
  ShowGradationAttributes();
  Relayout(true);
}

void TToolOptionsModel::ToolNameFromList(bool brushList) {
  // ToolNameEdited holds this flag while it writes, so a relayout caused by the renaming does not
  // overwrite the text being typed.
  if (nameBusy_) return;
  {
    TScopedFlag guard(nameBusy_);
    if (brushList && brushList_)
      ItemName = brushList_->GetPaintParam().Values.Name;
    else if (!brushList && gradList_)
      ItemName = gradList_->GetItemText(gradList_->GetCurrentIndex());
  }
  host_->OptionValuesShown();
}

void TToolOptionsModel::ToolNameEdited(const std::string& name) {
  if (nameBusy_ || playbackDisplay_) return;
  TScopedFlag guard(nameBusy_);
  ItemName = name;
  // Goes by the layout last computed, not by asking the host for the tool, so the name goes to the
  // kind of item the panel is showing.
  if (layout_.brushTool) {
    TPenMethodListView* list = brushList_;
    // Only items of a brush set can be renamed, and an unchanged name is neither written nor
    // saved.
    if (!list || !list->BrushSetMode() || list->GetPaintParam().Values.Name == name) return;
    list->SetParamName(false, name);
    if (profile_.DrawToolAutoSave) list->SaveCurrentItem();
  } else if (gradList_) {
    gradList_->SetItemText(gradList_->GetCurrentIndex(), name);
  }
}

// Saves whether or not a value differs. Class 2 brushes then go through the full parameter
// application, others only pass their parameters to the stroke.
void TToolOptionsModel::OptionSave() {
  TPenMethodListView* list = brushList_;
  if (!list || playbackDisplay_) return;
  list->SaveCurrentItem();
  if (list->PaintClass() == 2)
    host_->ApplyToolParams();
  else
    host_->ParamsToStroke();
}

void TToolOptionsModel::NibChosen(const CPenShapeObj* nib) {
  if (brushList_ && nib && !playbackDisplay_) brushList_->SetPenShape(nib);
}

// The index lasts until the next PaintParamChange, which sets it back to -1.
void TToolOptionsModel::NibPopupClosed(int32_t index) {
  nibPopupIndex_ = index;
  host_->ApplyToolParams();
}

// Shows a replayed brush without touching the brush list. PaintParamChange tests playbackDisplay_,
// not playbackBusy_, so the playback display must already be on, or the values set here would be
// written into the current brush.
void TToolOptionsModel::ShowPlaybackValues(const TPaintParam& replayed) {
  if (playbackBusy_) return;
  {
    TScopedFlag guard(playbackBusy_);
    const TPaintParamR& v = replayed.Values;
    const bool bitmap = replayed.HoldsBitmapNib();
    if (airMap_) {
      airMap_->SetMapKind(replayed.MapKind);
      if (replayed.MapKind == 1 || replayed.MapKind == 2)
        airMap_->SetPreset(v.Curve);
      else if (replayed.Flags & ParamBit(kParamEdge))
        airMap_->SetPreset(v.Edge ? 3 : 2);
      airMap_->SetFlat(v.Hardness * 100.0f);
      airMap_->SetAdd(v.MinDensity * 100.0f);
    }
    toolDens_.SetValue(v.Opacity * 100.0f);
    // Only the size control that the playback layout shows is updated: the scale, with its limits,
    // for a bitmap nib, the radius otherwise.
    if (bitmap)
      NumNibShpScl.SetRange(v.BitmapScale * 100.0f, RangeMin(replayed.GetMinScale() * 100.0f),
                            RangeMax(replayed.GetMaxScale() * 100.0f));
    else
      NumNibRadius.SetValue(replayed.GetParamWidth());
    if (aspect_) {
      aspect_->SetNibBitmap(bitmap, {v.BitmapWidth, v.BitmapHeight}, v.BitmapScale * 100.0f);
      aspect_->SetNibParams(!v.NoAntiAlias, replayed.GetParamWidth(), v.MinSize * 100.0f,
                            100.0f - v.Aspect * 100.0f, v.Rotation, v.Hardness * 100.0f,
                            v.MinDensity * 100.0f);
    }
    NumNibMinRad.SetValue(v.MinSize * 100.0f);
    NumBrushSpace.SetValue(v.Spacing * 100.0f);
    NumBrushEfct1.SetValue(v.Effect1);
    NumBrushEfct2.SetValue(v.Effect2);
    NumBrushEfct3.SetValue(v.Effect3);
    Gamma = v.Gamma;
    NumBrushPresG.SetValue(v.Gamma);
    PressureOpacity = v.PressureOpacity;
    PressureSize = v.PressureSize;
    AntiAlias = !v.NoAntiAlias;
  }
  host_->OptionValuesShown();
}

}  // namespace kp
