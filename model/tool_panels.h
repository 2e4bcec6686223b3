// The logic of the tool window's layer, information and colour panels that
// needs no window: the layer density's percent and byte forms and the
// density drag (live changes while the value is dragged, one recorded change
// when it ends), the colour view's component edits by colour space, its
// picker layouts with a remembered space per layout and the Alt cycles, and
// the information panel's colour readout.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "kit/color_manager.h"
#include "kit/menu_entries.h"
#include "model/command_table.h"

namespace kp {

class TNumMngr;

// ---- layer density -------------------------------------------------------------------------
// Percent 0..100 to the layer's byte: integer part of p × 255 / 100 + 0.5,
// clamped (values that are not numbers give 0).
uint8_t DensityPercentToByte(float percent);
// The byte to percent: integer part of b × 100 / 255 + 0.5, clamped to 0..100.
int32_t DensityByteToPercent(int32_t density);

// The interval of the density timer and the quiet time a live change waits
// for (milliseconds).
inline constexpr uint32_t kDensityTimerInterval = 500;

// What the density drag needs of the tool window and its bound document.
class IDensityDragHost {
 public:
  virtual ~IDensityDragHost() = default;
  // A document is bound and may be edited.
  virtual bool CanEditDensity() = 0;
  virtual bool PlaybackMode() = 0;
  // The current layer's density.
  virtual uint8_t LayerDensity() = 0;
  // TPaper::SetLayerDensity on the current layer (record or not).
  virtual void SetLayerDensity(uint8_t density, bool record) = 0;
  // The density put back into the layer with no refresh and no record.
  virtual void StoreLayerDensity(uint8_t density) = 0;
  // The document window's view redrawn (layer list changed or not).
  virtual void RedrawDocument(bool layerListChanged) = 0;
  virtual void RedrawLayerList() = 0;
  virtual void SetDensityTimer(bool enabled) = 0;
  virtual void DisplayAntiOff() = 0;
  virtual void DisplayAntiRestore() = 0;
  virtual void SetWaitCursor(bool wait) = 0;
};

// Idle ↔ drag: Start enters it (edit focus or the popup slider opening), End
// leaves it. While it runs the value changes reach the layer live,
// unrecorded, once the value has rested for the timer's interval; End
// records one change from the density before the drag to the final value,
// or none when they are equal.
class TLayerDensityDrag {
 public:
  explicit TLayerDensityDrag(IDensityDragHost& host) : host_(host) {}

  bool Active() const { return active_; }
  uint8_t StartDensity() const { return startDensity_; }

  void Start();
  // The value changed at the clock's time now.
  void Change(uint32_t now);
  // A tick of the timer at now with the edit's value in percent.
  void Tick(uint32_t now, float percent);
  // The drag ends with the edit's value.
  void End(float percent);

 private:
  IDensityDragHost& host_;
  bool active_ = false;
  uint8_t startDensity_ = 255;
  uint32_t changedAt_ = 0;
};

// ---- colour components ---------------------------------------------------------------------
// How the three numeric edits of the colour view show a colour space.
struct TColorComponentRanges {
  const char* labels[3];
  // The first edit: its range, whether it wraps (into 0..360) and its step.
  float firstMin, firstMax;
  bool firstWraps;
  float firstStep;
  // The maximum of the second and the third edit (their minimum is 0).
  float restMax;
};

// False for a space outside 0..8 (the edits are then left alone).
bool ColorComponentRanges(uint8_t space, TColorComponentRanges& ranges);
// Labels, ranges, wrapping and steps of the three edits for a space.
bool ApplyColorComponentRanges(uint8_t space, TNumMngr& first, TNumMngr& second, TNumMngr& third);
// The three values shown for a colour: R, G, B × 255; or the hue in
// degrees and the other two × 100 (each + 0.5, integer part).
bool ColorComponentValues(const TPickerColor& colour, uint8_t space, float values[3]);
// The edits' values as the space's components (hue in radians, 0..1 for
// the rest), as TColorManager::SetBySpace takes them after the space's
// family order (R G B, H S V or H S L).
bool ComponentsFromEdits(uint8_t space, const float edits[3], float components[3]);

// ---- picker layouts and spaces -----------------------------------------------------------
// The four layouts: 0 area and slider, 1 sliders, 2 hue circle and area,
// 3 hue circle and slider (the picker kinds).
inline constexpr int32_t kColorLayoutCount = 4;
// The caption of a space in a layout's menus ("H/SV" or "HSV"); empty
// outside the tables.
std::string ColorSpaceCaption(int32_t layout, uint8_t space);
// The space an Alt-click on the layout's button moves to (kind 2: HSV ↔ HSL;
// 3: SHV → VHS → SHL → LHS → SHV; 1: RGB → HSV → HSL → RGB; 0 none); a space
// outside the cycle stays.
uint8_t NextColorSpaceOfCycle(int32_t layout, uint8_t space);

// The layout in use and the space remembered for each layout.
class TColorLayoutMemory {
 public:
  TColorLayoutMemory();
  int32_t Layout() const { return layout_; }
  uint8_t RememberedSpace(int32_t layout) const;
  // Choosing a layout with the picker in space current: false when it is
  // already the layout; otherwise the current space is remembered for the
  // layout left and space is the one to show in the chosen layout.
  bool Choose(int32_t layout, uint8_t current, uint8_t& space);
  // The layout was set directly (the start-up's stored layout).
  void SetLayout(int32_t layout) { layout_ = layout; }

 private:
  int32_t layout_ = 0;
  std::array<uint8_t, kColorLayoutCount> spaces_{};
};

// ---- information panel -------------------------------------------------------------------
// The colour readout: Show answers whether the labels and the box need a
// repaint (not for the colour already shown).
class TInfoColorReadout {
 public:
  bool Shown() const { return shown_; }
  uint32_t Color() const { return colour_; }
  bool Show(uint32_t colour);
  void Clear() { shown_ = false; }

 private:
  bool shown_ = false;
  uint32_t colour_ = 0;
};

// ---- the layer and mask lists' popups --------------------------------------------------------
// Their items follow the main window's commands (caption, enabled state and
// check mark from the command table over a snapshot of the state; a click
// runs the command); the display items set the list's mode.
// A menu item bound to one of the main window's actions: the item shows the
// action's caption and state and runs it.
struct TBoundMenuAction {
  std::string caption;
  bool enabled = false, checked = false;
  std::function<void()> trigger;
};
struct TListMenuHooks {
  std::function<TCommandState()> snapshot;
  std::function<bool(std::string_view command)> run;
  std::function<void(uint8_t mode)> setDisplayMode;
  // The action a command's item is bound to; false when it has none (the
  // item then follows the command table and runs through run).
  std::function<bool(std::string_view command, TBoundMenuAction& bound)> boundAction;
  // After a bound item ran.
  std::function<void()> afterAction;
};
// The menu ids: commands 1 + their place in the menu, display items 1000 +
// mode.
inline constexpr int32_t kListMenuDisplayId = 1000;
// The layer list's popup. The transparency items need an editable document
// with layers of their own transparency (alphaItems), the transform and
// visibility items an editable one (editItems): the kit's menus have no
// submenus, so those groups stand between separators.
void BuildLayerListMenu(TPopupMenuModel& menu, const TListMenuHooks& hooks, uint8_t mode,
                        bool alphaItems, bool editItems);
void BuildMaskListMenu(TPopupMenuModel& menu, const TListMenuHooks& hooks, uint8_t mode);

}  // namespace kp
