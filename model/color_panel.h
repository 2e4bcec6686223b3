// The colour view of the tool window as a model: the tool colours (the one
// source of the two colours), the view's own twin cell, the picker in one of
// four layouts with a remembered space per layout, and the three component
// edits. Every change lands in the tool colours first and is then copied to
// the cell, the picker, the edits and the settings (UpdateColorPanel); a
// guard keeps the change events of the controls written there from coming
// back in.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "kit/color_cells.h"
#include "kit/color_pickers.h"
#include "kit/menu_entries.h"
#include "kit/num_mngr.h"
#include "model/tool_panels.h"
#include "model/tool_services.h"

namespace kp {

class CAppProfile;

class TColorPanelModel {
 public:
  // The cell is the view's (the cell control owns it).
  TColorPanelModel(TToolColors& colors, CAppProfile& profile, TTwinColorCell& cell);
  TColorPanelModel(const TColorPanelModel&) = delete;
  TColorPanelModel& operator=(const TColorPanelModel&) = delete;

  TToolColors& ToolColors() { return colors_; }
  TTwinColorCell& Cell() { return cell_; }
  TNumMngr& Component(int32_t index) { return nums_[static_cast<size_t>(index)]; }
  TCustomColorPicker* Picker() const { return picker_; }
  const TColorLayoutMemory& Layouts() const { return layouts_; }
  bool Busy() const { return busy_; }

  // The picker the view shows (not owned); its change event is the view's
  // to route to PickerChanged.
  void SetPicker(TCustomColorPicker* picker) { picker_ = picker; }
  // Puts a picker of the layout in the view with the space (the view's
  // ChangePickerKind); returns the new picker or null when it failed.
  std::function<TCustomColorPicker*(int32_t layout, uint8_t space)> replacePicker;
  // The chosen layout's button is to be shown pressed.
  std::function<void(int32_t layout)> pressLayoutButton;
  // The colours went to the tool colours and the settings: the current
  // stroke and the gradations follow (0xAARRGGBB, alpha 255).
  std::function<void(uint32_t front, uint32_t back)> toolColorsChanged;

  // ---- ChangeColor by sender ----
  void StrokeChanged(uint32_t mainColour, uint32_t subColour);
  // The tool window's own cell: its back square was made active (true) or
  // the front.
  void ToolCellActivated(bool back);
  void CellChanged();
  void PickerChanged();
  void ComponentChanged();

  // ---- layouts and spaces ----
  // A layout chosen by its button (fromButton; alt, dropped: the click's
  // state) or by the menu.
  void ChooseLayout(int32_t layout, bool fromButton, bool alt, bool dropped);
  // The picker's space (the space menus).
  void SetColorSpace(uint8_t space);
  void ToggleLiveGradient();

  // The tool colours into the cell, the picker, the edits, the settings and
  // the stroke.
  void UpdateColorPanel();
  // The swatch list's pick and the colour a new swatch takes.
  void PickSwatchColor(uint32_t colour);
  uint32_t NewSwatchColor() const { return colors_.Active() | 0xFF000000u; }

 private:
  class Guard;
  TPickerColor Precise(const TPickerColor& shown, uint32_t colour) const;

  TToolColors& colors_;
  CAppProfile& profile_;
  TTwinColorCell& cell_;
  std::array<TNumMngr, 3> nums_;
  TCustomColorPicker* picker_ = nullptr;
  TColorLayoutMemory layouts_;
  bool busy_ = false;
};

// The popup of the four layout buttons: the spaces the picker supports (the
// captions of its layout), the current one ticked. Ids 200 + space.
void BuildColorSpaceMenu(TColorPanelModel& panel, TPopupMenuModel& menu);
// The colour view's popup: the four layouts (ids 100 + layout, the current
// ticked), the spaces with their accelerators, and the live gradient (id
// 300).
void BuildColorViewMenu(TColorPanelModel& panel, TPopupMenuModel& menu);

}  // namespace kp
