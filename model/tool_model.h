// The tool model the tool window, the document window and the main window
// share: the 38 tools with their groups, Alt-click cycle, drawing modes,
// paint kinds and opacity categories; the 33 drawing modes with their
// families; the tool window's shortcut keys (HandleToolShortcutKey); and the
// tool window's selection state (TToolModel: current tool and mode, the two
// tool sets, per-group tool and opacity, the re-entry guards).
//
// Tools 1, 4, 6, 8, 12, 13, 16 and 17 are the version-3 variants of tools 0,
// 2, 5, 7, 9, 10, 14 and 15. Tool 36 is reached by its menu item only: the
// cycle of group 14 goes 36 → 35 → 35. Each drawing mode belongs to a tool
// family (TToolFamily), which routes the document window's input.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kp {

inline constexpr int32_t kToolCount = 38, kToolGroupCount = 16, kDrawingModeCount = 33;
inline constexpr int32_t kShapeModeCount = 6;

// The tool families: which tool object and which of the canvas input's
// handlers a drawing mode's input reaches (model/tools/tool_set.h). The idle
// binding is a family of its own whose handlers do nothing.
enum TToolFamily : int8_t {
  kIdleFamily = -1,
  kFreehandFamily,  // a stroke from the press to the release
  kZoomFamily,
  kPickFamily,      // the colour pick
  kViewFamily,      // the grab, the view rotation and its pointer
  kSeedFamily,      // the one-click fills, the wand and the seed eraser
  kDragFamily,      // the moves, the gradation and the crop
  kShapeFamily,     // shape strokes
  kFillFamily,      // figure fills
  kSelectFamily,    // figure selections
  kTextFamily,
};
inline constexpr int32_t kToolFamilyCount = kTextFamily + 1;
// The zoom, pick and view families: they change only the view and the
// colours, so they act while the document plays, and the right button
// takes their temporary tools.
inline bool IsViewFamily(TToolFamily family) {
  return family == kZoomFamily || family == kPickFamily || family == kViewFamily;
}
// The shape, fill and selection families, which draw a figure.
inline bool IsFigureFamily(TToolFamily family) {
  return family == kShapeFamily || family == kFillFamily || family == kSelectFamily;
}
// ModeOfFamilyIndex's answer for a pair that names no mode.
inline constexpr uint8_t kNoDrawingMode = 255;
// Drawing modes other code names.
inline constexpr uint8_t kModeFreehandStroke = 0, kModeBrushSizeDrag = 6, kModeMoveSelection = 18;
inline constexpr uint8_t kModeGrab = 29, kModeViewRotation = 30, kModeZoomIn = 31, kModeZoomOut = 32;
// Tools other code names.
inline constexpr uint8_t kToolPencil = 0, kToolSeedFill = 22, kToolGradation = 23;
inline constexpr uint8_t kToolCrop = 33, kToolGrab = 35, kToolViewRotation = 36;

// ---- tools ---------------------------------------------------------------------------------
// The tool's name in the process language; version-3 tools are composed
// (TextId::ToolPencil with its variant); empty outside 0..37.
std::string ToolName(int32_t tool);
// (The shape drop-down's names: ShapeModeName, model/option_pickers.h.)
// 0 outside 0..37 (the caller's tool is always one of them).
uint8_t GroupOfTool(int32_t tool);
uint8_t NextToolInCycle(int32_t tool);
uint8_t DefaultToolOfGroup(int32_t group);
// Whether the tool-opacity control is enabled for the tool.
bool ToolHasOpacity(int32_t tool);
// The tool's drawing mode; 0 means the shape drop-down's (ModeOfShape).
uint8_t ModeOfTool(int32_t tool);
uint8_t ModeOfShape(int32_t value);
// The TPaintParam kind of a brush tool; false for the other tools.
bool PaintKindOfTool(int32_t& kind, int32_t tool);
// The tool of a paint kind 0..17 (0 outside).
uint8_t ToolOfPaintKind(int32_t kind);
// The key of the settings the tool's opacity is stored under.
uint8_t OpacityCategoryOfTool(int32_t tool);
// The tool window's menu item of the tool ("MenuPencil4"); empty for tools
// without one. ToolOfMenuItem is its reverse.
std::string_view ToolMenuItemName(int32_t tool);
bool ToolOfMenuItem(int32_t& tool, std::string_view item);
// The group's shortcut letter ('A'..'Z'), -1 for a key that selects none.
int32_t GroupOfShortcutKey(int key);

// ---- drawing modes and families --------------------------------------------------------
// The freehand family outside 0..32.
TToolFamily FamilyOfMode(int32_t mode);
int32_t IndexInFamily(int32_t mode);
uint8_t ModeOfFamilyIndex(TToolFamily family, int32_t index);
// Every family but the view families refuses its presses while the document
// plays (the idle binding has none).
bool IsLockedWhilePlaying(TToolFamily family);
// Each gives the mode's index when the mode belongs to its family (view,
// seed, drag, fill, select); ShapeKindOfMode the figure kind of the
// shape-stroke modes 1..5. False (index untouched) otherwise.
bool ViewIndexOfMode(int32_t& index, int32_t mode);
bool SeedIndexOfMode(int32_t& index, int32_t mode);
bool DragIndexOfMode(int32_t& index, int32_t mode);
bool FillIndexOfMode(int32_t& index, int32_t mode);
bool SelectIndexOfMode(int32_t& index, int32_t mode);
bool ShapeKindOfMode(int32_t& kind, int32_t mode);

// ---- the tool window's shortcut keys -------------------------------------------------
// Virtual keys of the shortcuts.
namespace toolkey {
inline constexpr int Tab = 9, BracketOpen = 219, BracketClose = 221;
}

// What the shortcut keys act on; the defaults do nothing and show nothing.
class IToolShortcutTarget {
 public:
  virtual ~IToolShortcutTarget() = default;
  // The tool window shows the playback display.
  virtual bool PlaybackDisplay() const { return false; }
  // The playback wait setting ("eventWait").
  virtual void SetEventWait(int32_t wait) {}
  // Tab: the floating panels shown when hidden, hidden when shown.
  virtual void ToggleFloatingPanels() {}
  // The setting "ToolFindNext".
  virtual bool ToolFindNext() const { return false; }
  // The group's button has its variant menu dropped.
  virtual bool GroupMenuDropped(int32_t group) const { return false; }
  virtual void SelectToolOfGroup(int32_t group, bool cycle) {}
  // E / R: the brush list's, else the gradation list's previous or next
  // item; false when neither list is shown.
  virtual bool StepOptionList(int32_t delta) { return false; }
  virtual void SwapColors() {}
  // A document is bound.
  virtual bool HasDocument() const { return false; }
  // Ctrl+[ / ]: the current layer one place down or up in the layer list.
  virtual void MoveCurrentLayer(bool up) {}
  // Alt+[ / ]: the nearest visible layer below or above, wrapping.
  virtual void SelectVisibleLayer(bool up) {}
  // [ / ]: the brush size a step down or up (the minimum radius with Shift).
  virtual void NibSizeStep(bool up, bool minRadius) {}
  // The tool-opacity control's value in percent.
  virtual void SetToolOpacityValue(float percent) {}
};

// The tool window's shortcut handler: key is a virtual key, modifiers
// kModShift | kModAlt | kModCtrl. True when the key was consumed.
bool HandleToolShortcutKey(IToolShortcutTarget& target, int key, int32_t modifiers);

// ---- the tool window's selection state -------------------------------------------------

// What a selection changes outside the model; the defaults are quiet.
class IToolModelHost {
 public:
  virtual ~IToolModelHost() = default;
  // Before the drawing mode is stored: the bound document window leaves its
  // handler table (with notifyLeave the old family's leave handler runs).
  virtual void LeaveDrawingMode(bool notifyLeave) {}
  // After it was stored: the window updates its cursor and binds the new
  // family's table.
  virtual void EnterDrawingMode(uint8_t mode) {}
  // The shape drop-down's value (0..5) and setting it.
  virtual int32_t ShapeValue() const { return 0; }
  virtual void SetShapeValue(int32_t value) {}
  // The setting "AutoFreeHand".
  virtual bool AutoFreeHand() const { return false; }
  // The group's button shows the tool and is down.
  virtual void ToolButtonChanged(int32_t group, int32_t tool) {}
  // A brush tool was selected: the brush list follows the paint kind, the
  // stroke procedure follows its class.
  virtual void PaintKindSelected(int32_t kind) {}
  // The opacity control shows the value, enabled or not.
  virtual void ToolOpacityShown(float percent, bool enabled) {}
  // The options panel is laid out again.
  virtual void LayoutToolOptions() {}
};

class TToolModel {
 public:
  explicit TToolModel(IToolModelHost* host = nullptr);
  void SetHost(IToolModelHost* host) { host_ = host; }

  uint8_t CurrentTool() const { return tool_; }
  uint8_t DrawingMode() const { return mode_; }
  uint8_t ToolSet() const { return toolSet_; }
  uint8_t GroupOfToolSet(int32_t set) const { return setGroup_[set & 1]; }
  uint8_t CurrentGroup() const { return setGroup_[toolSet_]; }
  uint8_t ToolOfGroup(int32_t group) const;
  float OpacityOfGroup(int32_t group) const;
  // The tool-opacity control's value (NumToolDens, percent).
  float ToolOpacity() const { return opacity_; }
  void SetToolOpacity(float percent) { opacity_ = percent; }
  bool ToolOpacityEnabled() const { return ToolHasOpacity(tool_); }
  // The group remembered per display state (0 edit, 1 playback).
  uint8_t GroupOfDisplay(int32_t display) const { return displayGroup_[display & 1]; }
  void SetGroupOfDisplay(int32_t display, uint8_t group) { displayGroup_[display & 1] = group; }
  bool SelectionInProgress() const { return selecting_; }

  void SelectTool(int32_t tool);
  void SelectToolOfGroup(int32_t group, bool cycle);
  // The group's remembered tool, without selecting it; false when the tool
  // is not one of the group's.
  bool SetToolOfGroup(int32_t group, uint8_t tool);
  // Stores the mode and rebinds the bound window; true when it changed.
  // A call during a mode change does nothing.
  bool SetDrawingMode(uint8_t mode, bool notifyLeave);
  void SwitchToolSet(int32_t set);
  // The shape drop-down changed.
  void ShapeChanged(int32_t value);

 private:
  IToolModelHost quiet_;
  IToolModelHost* host_;
  uint8_t tool_ = 0, mode_ = 0, toolSet_ = 0;
  std::array<uint8_t, 2> setGroup_{0, 1};
  std::array<uint8_t, 2> displayGroup_{0, 14};
  std::array<uint8_t, kToolGroupCount> groupTool_{};
  std::array<float, kToolGroupCount> groupOpacity_{};
  float opacity_ = 100;
  bool selecting_ = false, switchingSet_ = false, changingMode_ = false;
};

}  // namespace kp
