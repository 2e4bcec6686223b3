// The popup menus of the tool window's preset lists without a window: the
// option view's menu over the selected tool's option set (PopOption), the
// swatch list's (PopSwatch) and the brush list's (PopBrush); the new and
// delete buttons beside the lists and the drops of swatches onto the swatch
// buttons. The set operations go through the installed IPresetSetOps
// (preset_services.h), the questions through raster/prompter.h.
#pragma once

#include <cstdint>
#include <functional>

#include "kit/menu_entries.h"
#include "model/preset_services.h"

namespace kp {

class TkPListView;
class TSwatchListView;

// The menu ids of the three menus; a display item is lmDisplay + its mode.
enum TListMenuId : int32_t {
  lmItemNew = 1, lmItemDuplicate, lmItemDelete, lmItemEdit,
  lmSetRevert, lmSetAppend, lmSetSaveAs, lmSetOpen, lmDoubleClickEdits
};
inline constexpr int32_t lmDisplay = 100;

// The set the option view's list edits: the brush set for a tool whose
// paint kind is of a brush set, the gradation set for the gradation tool,
// none otherwise (a selection tool, say).
struct TOptionSetTarget {
  bool hasSet = false;
  TPresetKind kind = TPresetKind::Brush;
  // The option view's brush list or the gradation list.
  TkPListView* list = nullptr;
};

// What the option view's menu asks of the window that shows it.
struct TOptionMenuHooks {
  // The option set now (asked at every popup and every click).
  std::function<TOptionSetTarget()> target;
  // The double-click-edits setting and its change (the lists' option bit
  // follows).
  std::function<bool()> doubleClickEdits;
  std::function<void(bool)> setDoubleClickEdits;
};

// PopOption: the menu keeps its captions between popups (before the first
// they name "item" and "set"); a popup without an option set leaves every
// entry as it was and a click then does nothing.
class TOptionListMenu {
 public:
  explicit TOptionListMenu(TOptionMenuHooks hooks);
  TPopupMenuModel& Menu() { return menu_; }
  // PopOptionPopup: the captions with the set's words, the enabling from the
  // list's own checks and the set's file, the tick of the setting.
  void Popup();
  // MenuOptionClick.
  void Click(int32_t id);

 private:
  TMenuEntry& Entry(int32_t id) { return *menu_.Find(id); }
  TOptionMenuHooks hooks_;
  TPopupMenuModel menu_;
};

// PopSwatch over the tool window's swatch list, built as it drops.
void BuildSwatchListMenu(TPopupMenuModel& menu, TSwatchListView& list);
// PopBrush over the brush-list view's list, built as it drops.
void BuildBrushListMenu(TPopupMenuModel& menu, TkPListView& list);

// ---- the buttons beside the lists ----------------------------------------------------------

// FBtnToolNewClick: with an option set whose list may insert at its end,
// storeCurrent stores the tool's settings as a new item there; then relayout
// runs in either case. False when nothing was stored.
bool OptionNewButtonClick(const TOptionSetTarget& target, const std::function<bool()>& storeCurrent,
                          const std::function<void()>& relayout);
// FBtnToolDelClick: with an option set whose list may delete its current
// item, asks (unless alt) and deletes on Yes; then relayout in every case.
bool OptionDeleteButtonClick(const TOptionSetTarget& target, bool alt, const std::function<void()>& relayout);

// FBtnSwtNewClick: the colour (0xAARRGGBB) as a new swatch at the end.
bool SwatchNewButtonClick(TSwatchListView& list, uint32_t colour);
// The drops onto the swatch buttons: a swatch of any swatch list copied to
// the end of the tool window's list; a swatch of that list deleted.
bool SwatchNewAccepts(TSwatchListView& list, TkPListView* source);
bool SwatchNewDrop(TSwatchListView& list, TkPListView* source);
bool SwatchDeleteAccepts(TSwatchListView& list, TkPListView* source);
bool SwatchDeleteDrop(TSwatchListView& list, TkPListView* source);

}  // namespace kp
