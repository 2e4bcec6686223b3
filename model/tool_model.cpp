/*
 * Answers fixed questions about tools and drawing modes from constant tables, turns shortcut keys
 * into calls on a target, and keeps the tool window's current selection. The query functions hold
 * no state: they check the number's range and read one row, so table order is the numbering the
 * rest relies on. TToolModel builds on them. Selecting a tool saves the tool and opacity being
 * left under their group, switches the drawing mode, then tells the host what to show. Host calls
 * can come back into the model, so flags for a running selection and a running mode change turn
 * the nested calls away.
 */
#include "model/tool_model.h"

#include "raster/host.h"
#include "raster/texts.h"

namespace kp {

namespace {

// Negative on purpose: PaintKindOfTool tests for a value below zero, and 0 is a real paint kind
// (tool 1 has it).
constexpr int8_t kToolNoKind = -1;

// One tool's facts; its position in kToolRows is the tool number. The name functions test only the
// sign of baseTool, while next holds a tool number and must stay inside the same group for cycling
// to work.
struct TToolRow {
  TextId name;
  int8_t baseTool;  // a version-3 tool's base tool (its name), else -1
  const char* menuItem;
  uint8_t group, next;
  bool opacity;
  uint8_t mode;
  int8_t paintKind;
  uint8_t opacityCategory;
};

// Reordering rows renumbers the tools, so next, baseTool, kGroupDefaultTool and kToolOfKind would
// all have to follow. Group 1, for example, cycles 2, 3, 4 and back to 2. A mode of 0 stands for
// the shape drop-down's choice, and an empty menu name means the tool has no menu item.
constexpr TToolRow kToolRows[kToolCount] = {
    {TextId::ToolPencil, -1, "MenuPencil4", 0, 1, true, 0, 9, 0},
    {TextId::ToolPencil, 0, "MenuPencil1", 0, 0, true, 0, 0, 0},
    {TextId::ToolEraser, -1, "MenuEraser4", 1, 3, true, 0, 10, 0},
    {TextId::ToolSeedEraser, -1, "MenuSeedEraser", 1, 4, true, 13, kToolNoKind, 0},
    {TextId::ToolEraser, 2, "MenuEraser1", 1, 2, true, 0, 1, 0},
    {TextId::ToolWatercolor, -1, "MenuWaterColor4", 2, 6, true, 0, 11, 0},
    {TextId::ToolWatercolor, 5, "MenuWaterColor1", 2, 5, true, 0, 2, 0},
    {TextId::ToolAirbrush, -1, "MenuAirBrush4", 3, 8, true, 0, 12, 0},
    {TextId::ToolAirbrush, 7, "MenuAirBrush1", 3, 7, true, 0, 3, 0},
    {TextId::ToolBlur, -1, "MenuBlur4", 4, 10, true, 0, 13, 0},
    {TextId::ToolFinger, -1, "MenuFingerTip4", 4, 11, true, 0, 14, 0},
    {TextId::ToolSmudge, -1, "MenuSpread4", 4, 12, true, 0, 15, 0},
    {TextId::ToolBlur, 9, "MenuBlur1", 4, 13, true, 0, 4, 0},
    {TextId::ToolFinger, 10, "MenuFingerTip1", 4, 9, true, 0, 6, 0},
    {TextId::ToolBurn, -1, "MenuBurn4", 5, 15, true, 0, 16, 0},
    {TextId::ToolDodge, -1, "MenuDodge4", 5, 16, true, 0, 17, 0},
    {TextId::ToolBurn, 14, "MenuBurn1", 5, 17, true, 0, 7, 0},
    {TextId::ToolDodge, 15, "MenuDodge1", 5, 14, true, 0, 8, 0},
    {TextId::ToolFillRectangle, -1, "MenuFillRectangle", 6, 19, true, 8, kToolNoKind, 11},
    {TextId::ToolFillEllipse, -1, "MenuFillEllipse", 6, 20, true, 9, kToolNoKind, 11},
    {TextId::ToolFillPolygon, -1, "MenuFillPolygon", 6, 21, true, 10, kToolNoKind, 11},
    {TextId::ToolFillLasso, -1, "MenuFillLasso", 6, 18, true, 11, kToolNoKind, 11},
    {TextId::ToolSeedFill, -1, "MenuSeedFill", 7, 23, true, 12, kToolNoKind, 4},
    {TextId::ToolGradation, -1, "MenuGradient", 7, 22, true, 7, kToolNoKind, 19},
    {TextId::ToolSelectRectangle, -1, "MenuSelectRectangle", 8, 25, false, 14, kToolNoKind, 16},
    {TextId::ToolSelectEllipse, -1, "MenuSelectEllipse", 8, 26, false, 15, kToolNoKind, 16},
    {TextId::ToolSelectPolygon, -1, "MenuSelectPolygon", 8, 27, false, 16, kToolNoKind, 17},
    {TextId::ToolSelectLasso, -1, "MenuSelectLasso", 8, 24, false, 17, kToolNoKind, 17},
    {TextId::ToolMagicWand, -1, "", 9, 28, false, 20, kToolNoKind, 18},
    {TextId::ToolLayerMove, -1, "MenuLayerMove", 10, 30, false, 21, kToolNoKind, 8},
    {TextId::ToolLayerMoveWithSelection, -1, "MenuLayerMoveWithSelection", 10, 29, false, 23,
     kToolNoKind, 8},
    {TextId::ToolTextDraw, -1, "MenuFillText", 11, 32, true, 25, kToolNoKind, 14},
    {TextId::ToolTextSelect, -1, "MenuSelectText", 11, 31, false, 26, kToolNoKind, 15},
    {TextId::ToolCrop, -1, "", 12, 33, false, 27, kToolNoKind, 20},
    {TextId::ToolColorPick, -1, "", 13, 34, false, 28, kToolNoKind, 9},
    {TextId::ToolGrab, -1, "MenuGrabberPosition", 14, 35, false, 29, kToolNoKind, 2},
    {TextId::ToolGrab, -1, "MenuGrabberRotation", 14, 35, false, 30, kToolNoKind, 1},
    {TextId::ToolZoom, -1, "", 15, 37, false, 31, kToolNoKind, 5},
};

// Indexed by group; each entry must be a tool whose row names that group, because the model starts
// from these values without checking them.
constexpr uint8_t kGroupDefaultTool[kToolGroupCount] = {0,  2,  5,  7,  9,  14, 18, 22,
                                                        24, 28, 29, 31, 33, 34, 35, 37};

// Indexed by drawing mode, in step with kModeIndex: the pair of family and index must be unique,
// or ModeOfFamilyIndex would return the lower mode for both.
constexpr TToolFamily kModeFamily[kDrawingModeCount] = {
    kFreehandFamily, kShapeFamily,  kShapeFamily,  kShapeFamily,  kShapeFamily,  kShapeFamily,
    kViewFamily,     kDragFamily,   kFillFamily,   kFillFamily,   kFillFamily,   kFillFamily,
    kSeedFamily,     kSeedFamily,   kSelectFamily, kSelectFamily, kSelectFamily, kSelectFamily,
    kDragFamily,     kDragFamily,   kSeedFamily,   kDragFamily,   kDragFamily,   kDragFamily,
    kDragFamily,     kTextFamily,   kTextFamily,   kDragFamily,   kPickFamily,   kViewFamily,
    kViewFamily,     kZoomFamily,   kZoomFamily};
// Indices need not be dense within a family: the drag modes use 0 to 4 and 6 to 8, the seed modes
// 2 to 4.
constexpr uint8_t kModeIndex[kDrawingModeCount] = {0, 3, 4, 0, 1, 2, 2, 3, 0, 2, 1, 3, 2, 4, 0, 2, 1,
                                                   3, 1, 7, 3, 0, 6, 2, 8, 0, 1, 4, 0, 0, 1, 0, 1};

// The reverse of the paintKind column. Kinds 4 and 5 both give tool 12, whose own kind is 4, so
// going from kind 5 to its tool and back yields 4.
constexpr uint8_t kToolOfKind[18] = {1, 4, 6, 8, 12, 12, 13, 16, 17, 0, 2, 5, 7, 9, 10, 11, 14, 15};

bool IsTool(int32_t tool) { return tool >= 0 && tool < kToolCount; }
bool IsMode(int32_t mode) { return mode >= 0 && mode < kDrawingModeCount; }

// Shared by the five XxxIndexOfMode queries. The range check must come first, since mode indexes
// the table directly, and index is written only on success.
bool IndexInFamilyOf(int32_t& index, int32_t mode, TToolFamily family) {
  if (!IsMode(mode) || kModeFamily[mode] != family) return false;
  index = kModeIndex[mode];
  return true;
}

}  // namespace

// ---- tools ---------------------------------------------------------------------------------

std::string ToolName(int32_t tool) {
  if (!IsTool(tool)) return {};
  const TToolRow& row = kToolRows[tool];
  std::string name = Text(row.name);
  // Both versions of a tool share one base text, so the suffix is what tells them apart: tool 1
  // reads as the pencil's name, " - " and the version text.
  if (row.baseTool >= 0) {
    name += " - ";
    name += Text(TextId::ToolVersion3);
  }
  return name;
}

uint8_t GroupOfTool(int32_t tool) { return IsTool(tool) ? kToolRows[tool].group : 0; }
uint8_t NextToolInCycle(int32_t tool) { return IsTool(tool) ? kToolRows[tool].next : 0; }
uint8_t DefaultToolOfGroup(int32_t group) {
  return group >= 0 && group < kToolGroupCount ? kGroupDefaultTool[group] : 0;
}
bool ToolHasOpacity(int32_t tool) { return IsTool(tool) && kToolRows[tool].opacity; }
uint8_t ModeOfTool(int32_t tool) { return IsTool(tool) ? kToolRows[tool].mode : 0; }
uint8_t ModeOfShape(int32_t value) {
  return value >= 0 && value < kShapeModeCount ? static_cast<uint8_t>(value) : 0;
}

// Reports failure separately from the kind because 0 is a valid answer.
bool PaintKindOfTool(int32_t& kind, int32_t tool) {
  if (!IsTool(tool) || kToolRows[tool].paintKind < 0) return false;
  kind = kToolRows[tool].paintKind;
  return true;
}

uint8_t ToolOfPaintKind(int32_t kind) { return kind >= 0 && kind < 18 ? kToolOfKind[kind] : 0; }

uint8_t OpacityCategoryOfTool(int32_t tool) {
  return IsTool(tool) ? kToolRows[tool].opacityCategory : 0;
}

std::string_view ToolMenuItemName(int32_t tool) {
  return IsTool(tool) ? std::string_view(kToolRows[tool].menuItem) : std::string_view();
}

bool ToolOfMenuItem(int32_t& tool, std::string_view item) {
  // Tools 28, 33, 34 and 37 have an empty menu name, so without this test an empty item would
  // match tool 28.
  if (item.empty()) return false;
  for (int32_t t = 0; t < kToolCount; ++t)
    if (item == kToolRows[t].menuItem) {
      tool = t;
      return true;
    }
  return false;
}

// J and K share group 7, L and M share group 8, and groups 14 and 15 have no letter. E, R and X
// must stay out of this switch, since HandleToolShortcutKey asks here first and would never reach
// their own cases.
int32_t GroupOfShortcutKey(int key) {
  switch (key) {
    case 'A': return 0;
    case 'S': return 1;
    case 'D': return 2;
    case 'F': return 3;
    case 'G': return 4;
    case 'H': return 5;
    case 'P': return 6;
    case 'J':
    case 'K': return 7;
    case 'L':
    case 'M': return 8;
    case 'W': return 9;
    case 'V': return 10;
    case 'T': return 11;
    case 'C': return 12;
    case 'I': return 13;
    default: return -1;
  }
}

// ---- drawing modes and families --------------------------------------------------------

TToolFamily FamilyOfMode(int32_t mode) { return IsMode(mode) ? kModeFamily[mode] : kFreehandFamily; }
int32_t IndexInFamily(int32_t mode) { return IsMode(mode) ? kModeIndex[mode] : 0; }

// Reverse lookup by scanning both tables: seed index 3 gives mode 20, while drag index 5 belongs
// to no mode and gives kNoDrawingMode. Callers must test for that value before using it as a mode.
uint8_t ModeOfFamilyIndex(TToolFamily family, int32_t index) {
  for (int32_t m = 0; m < kDrawingModeCount; ++m)
    if (kModeFamily[m] == family && kModeIndex[m] == index) return static_cast<uint8_t>(m);
  return kNoDrawingMode;
}

bool IsLockedWhilePlaying(TToolFamily family) {
  return family != kIdleFamily && !IsViewFamily(family);
}

bool ViewIndexOfMode(int32_t& index, int32_t mode) { return IndexInFamilyOf(index, mode, kViewFamily); }
bool SeedIndexOfMode(int32_t& index, int32_t mode) { return IndexInFamilyOf(index, mode, kSeedFamily); }
bool DragIndexOfMode(int32_t& index, int32_t mode) { return IndexInFamilyOf(index, mode, kDragFamily); }
bool FillIndexOfMode(int32_t& index, int32_t mode) { return IndexInFamilyOf(index, mode, kFillFamily); }
bool SelectIndexOfMode(int32_t& index, int32_t mode) {
  return IndexInFamilyOf(index, mode, kSelectFamily);
}

bool ShapeKindOfMode(int32_t& kind, int32_t mode) {
  // Entry 0 only fills the place of mode 0, which the range check below refuses.
  static constexpr int32_t kKinds[6] = {-1, 3, 4, 0, 2, 1};
  if (mode < 1 || mode > 5) return false;
  kind = kKinds[mode];
  return true;
}

// ---- shortcut keys -----------------------------------------------------------------------

bool HandleToolShortcutKey(IToolShortcutTarget& target, int key, int32_t modifiers) {
  const bool shift = (modifiers & kModShift) != 0;
  const bool alt = (modifiers & kModAlt) != 0;
  const bool ctrl = (modifiers & kModCtrl) != 0;
  const bool letter = key >= 'A' && key <= 'Z';
  const bool digit = key >= '0' && key <= '9';
  // Alt with a bracket key is let through here because it selects a layer further down.
  if ((letter && ctrl) || ((letter || digit) && alt)) return false;
  if (key == toolkey::Tab) {
    if (ctrl) return false;
    target.ToggleFloatingPanels();
    return true;
  }
  // While playback is shown only plain digits count. Key '3' sets a wait of 8; '6' to '9' are
  // consumed without effect so they cannot fall through to the opacity.
  if (target.PlaybackDisplay()) {
    if (!digit || ctrl || shift) return false;
    static constexpr int32_t kWaits[6] = {0, 1, 4, 8, 16, 32};
    if (key <= '5') target.SetEventWait(kWaits[key - '0']);
    return true;
  }
  if (const int32_t group = GroupOfShortcutKey(key); group >= 0) {
    // A dropped variant menu suppresses cycling, so the key then selects the group's remembered
    // tool.
    const bool cycle = (target.ToolFindNext() || shift) && !target.GroupMenuDropped(group);
    target.SelectToolOfGroup(group, cycle);
    return true;
  }
  switch (key) {
    case 'E': return target.StepOptionList(-1);
    case 'R': return target.StepOptionList(1);
    case 'X':
      if (!shift) return false;
      target.SwapColors();
      return true;
    case toolkey::BracketOpen:
    case toolkey::BracketClose: {
      const bool up = key == toolkey::BracketClose;
      // Ctrl wins over Alt. The key counts as consumed even when no document is there to act on.
      if (ctrl) {
        if (target.HasDocument()) target.MoveCurrentLayer(up);
      } else if (alt) {
        if (target.HasDocument()) target.SelectVisibleLayer(up);
      } else {
        target.NibSizeStep(up, shift);
      }
      return true;
    }
    default: break;
  }
  if (digit && !ctrl && !shift) {
    // '0' stands for 100 percent and '1' to '9' for 10 to 90, so '4' sets 40.
    target.SetToolOpacityValue(key == '0' ? 100.0f : 10.0f * float(key - '0'));
    return true;
  }
  return false;
}

// ---- TToolModel ------------------------------------------------------------------------

TToolModel::TToolModel(IToolModelHost* host) : host_(host ? host : &quiet_) {
  for (int32_t g = 0; g < kToolGroupCount; ++g) {
    groupTool_[g] = kGroupDefaultTool[g];
    groupOpacity_[g] = 100;
  }
}

bool TToolModel::SetToolOfGroup(int32_t group, uint8_t tool) {
  // Rejecting a tool of another group keeps groupTool_ valid, since SelectToolOfGroup and
  // SwitchToolSet select its entries unchecked.
  if (group < 0 || group >= kToolGroupCount || !IsTool(tool) || GroupOfTool(tool) != group) return false;
  groupTool_[group] = tool;
  return true;
}

uint8_t TToolModel::ToolOfGroup(int32_t group) const {
  return group >= 0 && group < kToolGroupCount ? groupTool_[group] : 0;
}

float TToolModel::OpacityOfGroup(int32_t group) const {
  return group >= 0 && group < kToolGroupCount ? groupOpacity_[group] : 100.0f;
}

void TToolModel::SelectTool(int32_t tool) {
  // Choosing the current tool again is a no-op, so nothing is re-announced to the host. A call
  // made by the host during a selection is dropped, not queued.
  if (!IsTool(tool) || tool == tool_ || selecting_) return;
  // While the tool set switches, the tool being left belongs to the other
  // set's group.
  const uint8_t leaving = switchingSet_ ? setGroup_[toolSet_ ^ 1] : setGroup_[toolSet_];
  // Saved before tool_ and opacity_ change. Leaving the pencil at 40 for a selection tool stores
  // 40 for group 0 and shows 100; coming back restores the 40.
  groupTool_[leaving] = tool_;
  groupOpacity_[leaving] = opacity_;
  selecting_ = true;
  const bool enabled = ToolHasOpacity(tool);
  // Must be worked out before tool_ is overwritten, or the two groups would always compare equal.
  const bool groupChanged = GroupOfTool(tool_) != GroupOfTool(tool);
  tool_ = static_cast<uint8_t>(tool);
  uint8_t mode = ModeOfTool(tool);
  if (mode == 0) mode = ModeOfShape(host_->ShapeValue());
  SetDrawingMode(mode, true);
  const uint8_t group = GroupOfTool(tool);
  setGroup_[toolSet_] = group;
  groupTool_[group] = tool_;
  host_->ToolButtonChanged(group, tool);
  if (int32_t kind = 0; PaintKindOfTool(kind, tool)) {
    host_->PaintKindSelected(kind);
    if (host_->AutoFreeHand()) {
      // Setting the drop-down may call back into ShapeChanged, which does nothing during a
      // selection, so the mode is set directly on the next line.
      host_->SetShapeValue(0);
      SetDrawingMode(ModeOfShape(0), true);
    }
  }
  if (!enabled)
    opacity_ = 100;
  else if (groupChanged)
    opacity_ = groupOpacity_[group];
  host_->ToolOpacityShown(opacity_, enabled);
  host_->LayoutToolOptions();
  selecting_ = false;
}

void TToolModel::SelectToolOfGroup(int32_t group, bool cycle) {
  if (group < 0 || group >= kToolGroupCount) return;
  // Cycling applies only when the group is already the active one; from another group the first
  // call just returns to its remembered tool.
  if (cycle && group == setGroup_[toolSet_] && !selecting_)
    SelectTool(NextToolInCycle(groupTool_[group]));
  else
    SelectTool(groupTool_[group]);
}

// The old mode is left while mode_ still holds it, and the new one is entered after it is stored.
// Asking for the current mode still runs both host calls, so the handlers are bound again.
bool TToolModel::SetDrawingMode(uint8_t mode, bool notifyLeave) {
  const bool changed = mode != mode_;
  if (changingMode_ || !IsMode(mode)) return changed;
  changingMode_ = true;
  host_->LeaveDrawingMode(notifyLeave);
  mode_ = mode;
  host_->EnterDrawingMode(mode);
  changingMode_ = false;
  return changed;
}

// Only the lowest bit counts. toolSet_ changes before SelectTool so that the new tool is recorded
// for the new set, while switchingSet_ makes the tool being left go to the old set's group.
void TToolModel::SwitchToolSet(int32_t set) {
  set &= 1;
  if (set == toolSet_) return;
  switchingSet_ = true;
  toolSet_ = static_cast<uint8_t>(set);
  SelectTool(groupTool_[setGroup_[toolSet_]]);
  switchingSet_ = false;
}

void TToolModel::ShapeChanged(int32_t value) {
  // SelectTool sets the mode itself, so a drop-down change it causes must not set it a second
  // time.
  if (selecting_) return;
  SetDrawingMode(ModeOfShape(value), true);
}

}  // namespace kp
