// The tool window's options panel without a window: which control is shown,
// enabled and where for the current tool (LayoutToolOptions, a pure
// function of the tool and the selected brush's capability bytes), how each
// control's change reaches the selected brush (TToolOptionsModel: written
// only where the brush's capability allows it and only when the value
// differs, then saved at once with the "DrawToolAutoSave" setting), the seed
// tools' settings both ways, the gradation attributes, the item names,
// saving the options, the glyph labels' drags and what the panel shows
// while a document replays its record (the replayed stroke's parameters,
// read only).
//
// The Qt panel (app/tool_options_panel.h) binds its edits to the value
// models here, mirrors the toggles and lays its controls out from the
// layout this model answers.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "kit/num_mngr.h"

namespace kp {

class CAppProfile;
class CPenShapeObj;
class TAirMapDropDownModel;
class TAspectRotationModel;
class TGradientListView;
class TPaintParam;
class TPenMethodListView;

// ---- layout ----------------------------------------------------------------------------------

// The controls the layout decides on. Groups stand for an edit with its
// glyph label and unit label.
enum class TOptionControl : uint8_t {
  OptDens,         // EdtOptDens
  OptDensUnit,     // its "%" label
  OptDensGlyph,    // its glyph label (glyph 44)
  AntiAlias,       // the antialiasing toggle
  ToolName,        // EdtToolName
  NewItem,         // "new tool item"
  DeleteItem,      // "delete tool item"
  BrushList,       // the options brush list
  ShapeDropDown,   // TSubPaintDropDown
  AirMapDropDown,  // TAirMapDropDown
  Aspect,          // TAspectRotation
  Gamma,           // the pressure-gamma control
  BrushSpace,      // EdtBrushSpace with its glyph and unit
  BrushEfct1,
  BrushEfct2,
  BrushEfct3,
  PressureOpacity,
  RadiusLabel,     // the nib glyph label with the unit label
  NibRadius,       // EdtNibRadius
  NibShpScl,       // EdtNibShpScl
  NibMinRad,       // EdtNibMinRad with its glyph and unit
  PressureSize,
  SaveButton,
  GradList,
  GradPreview,
  GradType,        // the three type buttons
  GradReverse,
  GradRepeat,      // EdtGradRep with its glyph and its "times" label
  GradInfinite,
  GradIndividual,
  SeedRange,       // EdtSeedRange
  SeedUseAll,      // ChkSeedUseAll
  MoveOK,          // BtnMoveOK
  Count
};
inline constexpr size_t kOptionControlCount = static_cast<size_t>(TOptionControl::Count);

struct TOptionPlace {
  bool visible = false;
  bool enabled = true;
  // Shown but not edited (the playback display).
  bool readOnly = false;
  // Placed: the rectangle and anchors below apply; otherwise the control
  // stays where the form put it.
  bool placed = false;
  int32_t left = 0, top = 0, width = 0, height = 0;
  bool anchorRight = false;  // anchored top and right, else top and left
};

// What the layout depends on: the tool, the selected brush's capability
// bytes (A = parameter bits 0..7, B = 8..15, C = 16..23), its bitmap nib,
// its kind's class and air-map kind, the setting, the gradation and the
// panel.
struct TToolOptionsFacts {
  int32_t tool = 0;
  uint8_t capA = 0, capB = 0, capC = 0;
  bool bitmapNib = false;
  uint8_t kindClass = 0;
  uint8_t airMapKind = 0;
  bool autoSave = false;
  // The current gradation is the set's built-in (two-colour) entry.
  bool builtinGradation = false;
  int32_t panelWidth = 0;
  // ChkSeedUseAll's left edge plus its width.
  int32_t seedUseAllRight = 0;
  // The arrow keys move a layer or the selection now (the button that ends
  // that is live only then).
  bool keyboardMoveRunning = false;
};

// The facts of a tool with the brush's parameters (null: none selected).
TToolOptionsFacts ToolOptionsFactsOf(int32_t tool, const TPaintParam* brush, bool autoSave);

struct TToolOptionsLayout {
  std::array<TOptionPlace, kOptionControlCount> controls{};
  // The radius unit label: "%" for a bitmap nib, "px" otherwise.
  std::string radiusUnit;
  // The options view's popup (PopOption) is offered.
  bool optionMenu = false;
  // The options view's caption: the tool's name.
  std::string caption;
  bool brushTool = false, gradationTool = false, seedTool = false, moveTool = false;

  TOptionPlace& operator[](TOptionControl c) { return controls[static_cast<size_t>(c)]; }
  const TOptionPlace& operator[](TOptionControl c) const { return controls[static_cast<size_t>(c)]; }
};

bool IsSeedOptionTool(int32_t tool);  // 3, 22, 28
bool IsMoveOptionTool(int32_t tool);  // 24..27, 29, 30
TToolOptionsLayout LayoutToolOptions(const TToolOptionsFacts& facts);

// The layout of the playback display from the replayed parameters: the
// groups each flag offers, the nib size by the kind of nib, the opacity
// edit and antialiasing toggle moved to the view's right edge; every
// editing-only control hidden; everything read only.
TToolOptionsLayout PlaybackOptionsLayout(const TPaintParam& replayed, int32_t viewWidth);

// ---- the glyph labels ------------------------------------------------------------------------

// The value models the glyph labels edit.
enum class TLabelTarget : uint8_t {
  ToolDens,
  BrushSpace,
  BrushEfct1,
  BrushEfct2,
  BrushEfct3,
  NibRadius,
  NibShpScl,
  NibMinRad,
  GradRep,
  DispScale,
  DispRot,
  LyrDens,
};

// The display scale's popup slider: 100 % in the middle. p is the value's
// linear position over 6.25 .. 1600 %, t the slider's; both held to 0..1.
// With snap the factor goes to the nearer fixed zoom step (ties up).
float DispScaleInFilter(float p);
float DispScaleOutFilter(float t, bool snap);
// The rotation slider: with snap the position goes to the nearest 1/24.
float DispRotOutFilter(float t, bool snap);

// What a label drag does beside the value.
class ILabelDragHost {
 public:
  virtual ~ILabelDragHost() = default;
  virtual void DisplayAntiOff() {}
  virtual void DisplayAntiRestore() {}
  virtual void LayerDensityStart() {}
  virtual void LayerDensityEnd() {}
  // The Shift key state differs from "ForceDispParam".
  virtual bool SnapDisplayValues() const { return false; }
};

// One glyph label bound to its value model; the drags work only with
// "EnableLabelDrag", the double click only with "EnableLabelDblClick".
class TLabelDrag {
 public:
  TLabelDrag(const CAppProfile& profile, TLabelTarget target, TNumMngr& model,
             ILabelDragHost* host = nullptr)
      : profile_(profile), target_(target), model_(&model), host_(host) {}
  TLabelTarget Target() const { return target_; }
  // The label of the nib size edits the scale while it is shown.
  void Retarget(TLabelTarget target, TNumMngr& model) {
    target_ = target;
    model_ = &model;
  }
  // The label's start position (0..1 through the model's in filter); false
  // (position untouched) when label drags are off.
  bool BeginDrag(float& position);
  void Drag(float position);
  void EndDrag();
  // The model goes back to its default; false when double clicks are off.
  bool DblClick();

 private:
  const CAppProfile& profile_;
  TLabelTarget target_;
  TNumMngr* model_;
  ILabelDragHost* host_;
  bool dragging_ = false;
};

// ---- the model -------------------------------------------------------------------------------

// The senders of a parameter change.
enum class TOptionSender : uint8_t {
  ToolDens,
  BrushSpace,
  BrushEfct1,
  BrushEfct2,
  BrushEfct3,
  Gamma,
  NibRadius,
  NibShpScl,
  NibMinRad,
  PressureOpacity,
  PressureSize,
  AntiAlias,
  Aspect,
  AirMap,
  BrushList,
};

// What the panel's changes ask of the tool window; the defaults are quiet.
class IToolOptionsHost {
 public:
  virtual ~IToolOptionsHost() = default;
  virtual int32_t CurrentTool() const { return 0; }
  // A tool selection is running (it sets the tool opacity itself).
  virtual bool ToolSelectionRunning() const { return false; }
  // The arrow keys move a layer or the selection of the bound document.
  virtual bool KeyboardMoveRunning() const { return false; }
  // The layout changed: the panel places its controls again.
  virtual void OptionsLaidOut(const TToolOptionsLayout&) {}
  // The toggles, names and other values not bound to a value model changed.
  virtual void OptionValuesShown() {}
  virtual void ApplyToolParams() {}
  // The brush outline follows the nib size.
  virtual void BrushSizeChanged() {}
  // The brush-set dock view's list is redrawn.
  virtual void RedrawBrushSetList() {}
  // The selected brush's parameters go into the current stroke.
  virtual void ParamsToStroke() {}
};

class TToolOptionsModel {
 public:
  // The tool opacity's value model is the tool window's (shared with the
  // edit under the group buttons).
  TToolOptionsModel(CAppProfile& profile, TNumMngr& toolDens, IToolOptionsHost* host = nullptr);
  TToolOptionsModel(const TToolOptionsModel&) = delete;
  TToolOptionsModel& operator=(const TToolOptionsModel&) = delete;

  // Borrowed parts (each may be null).
  void SetBrushList(TPenMethodListView* list) { brushList_ = list; }
  // The panel's gradation list and the tool window's other one.
  void SetGradationLists(TGradientListView* panel, TGradientListView* other) {
    gradList_ = panel;
    gradOther_ = other;
  }
  void SetAspectControl(TAspectRotationModel* aspect) { aspect_ = aspect; }
  void SetAirMap(TAirMapDropDownModel* airMap) { airMap_ = airMap; }
  TPenMethodListView* BrushList() const { return brushList_; }
  TGradientListView* GradationList() const { return gradList_; }

  // ---- value models ----
  TNumMngr& ToolDens() { return toolDens_; }
  TNumMngr NumBrushSpace, NumBrushEfct1, NumBrushEfct2, NumBrushEfct3;
  TNumMngr NumNibRadius, NumNibShpScl, NumNibMinRad, NumBrushPresG;
  TNumMngr NumGradRep, NumSeedRange;
  TNumMngr& EffectModel(int32_t index);

  // ---- toggles and texts the panel mirrors ----
  bool PressureOpacity = false, PressureSize = false, AntiAlias = true;
  bool GradInfinite = false, GradReverse = false, GradIndividual = false;
  bool GradIndividualEnabled = true;
  uint8_t GradType = 0;  // 0 linear, 1 radial, 2 circular, 3 none down
  bool SeedUseAll = false;
  // EdtToolName's text.
  std::string ItemName;
  // The pressure-gamma control's gamma.
  float Gamma = 1;
  // The panel's width and ChkSeedUseAll's right edge, for the layout.
  int32_t PanelWidth = 0, SeedUseAllRight = 0;

  // The toggles' changes: set the state, then the change handler.
  void SetPressureOpacity(bool down);
  void SetPressureSize(bool down);
  void SetAntiAlias(bool down);
  void SetGamma(float gamma);
  void SetSeedUseAll(bool checked);
  void SetGradType(uint8_t type);
  void SetGradReverse(bool down);
  void SetGradInfinite(bool down);
  void SetGradIndividual(bool down);

  // ---- handlers ----
  // A control's change reaches the selected brush; from the brush list the
  // controls are loaded instead. Ignored in the playback display and while
  // a change runs; the layout follows.
  void PaintParamChange(TOptionSender sender);
  // Lays the panel out for the current tool; with relayout the tool
  // parameters are applied afterwards. Nothing in the playback display.
  void Relayout(bool relayout = true);
  const TToolOptionsLayout& Layout() const { return layout_; }
  TToolOptionsFacts Facts() const;
  // The seed tools' settings from the controls, and back.
  void SeedParamChange();
  void LoadSeedParams();
  // The antialiasing toggle: the seed settings for the seed tools, the
  // brush otherwise.
  void ToolAntiAliasChange();
  // The gradation attributes from the controls, and back.
  void GradAttrChange();
  void ShowGradationAttributes();
  // The list that did not send takes the sender's item.
  void SyncGradationLists(TGradientListView* sender);
  // A list's selection puts the item's name into the name edit.
  void ToolNameFromList(bool brushList);
  // The name edit renames the selected brush or the current gradation.
  void ToolNameEdited(const std::string& name);
  // Saves the selected brush; class-2 kinds apply the tool parameters,
  // the others copy them into the current stroke.
  void OptionSave();
  // The nib popup: a chosen nib goes to the brush; closing keeps the index
  // and applies the tool parameters.
  void NibChosen(const CPenShapeObj* nib);
  void NibPopupClosed(int32_t index);
  int32_t NibPopupIndex() const { return nibPopupIndex_; }

  // ---- the playback display ----
  bool PlaybackDisplay() const { return playbackDisplay_; }
  void SetPlaybackDisplay(bool on) { playbackDisplay_ = on; }
  // The replayed parameters into the controls (skipped while it runs).
  void ShowPlaybackValues(const TPaintParam& replayed);

 private:
  void LoadFromBrush();
  void BrushSizeChanged();
  TNumMngr& ModelOf(TOptionSender sender);

  CAppProfile& profile_;
  TNumMngr& toolDens_;
  IToolOptionsHost quiet_;
  IToolOptionsHost* host_;
  TPenMethodListView* brushList_ = nullptr;
  TGradientListView* gradList_ = nullptr;
  TGradientListView* gradOther_ = nullptr;
  TAspectRotationModel* aspect_ = nullptr;
  TAirMapDropDownModel* airMap_ = nullptr;
  TToolOptionsLayout layout_;
  int32_t nibPopupIndex_ = -1;
  bool playbackDisplay_ = false;
  bool paramBusy_ = false, layoutBusy_ = false, seedBusy_ = false, gradBusy_ = false,
       nameBusy_ = false, playbackBusy_ = false;
};

}  // namespace kp
