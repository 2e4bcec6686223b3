// The preset file editor without a window (TPresetFileModel): preset files
// edited side by side, apart from the sets the tool window uses. The editor
// owns ten sets, a left and a right one of each of the five preset kinds;
// the left ones start with the kind's default file, the right ones empty.
// One page shows one kind: two lists of the kind's class bound to the two
// sets, a preview under each and the sets' file names above them.
//
// A page switch makes both new lists before it binds them or lets go of the
// old ones: when either cannot be made, the other is freed unbound, and the
// page, its lists and every set stay as they were. The swatch lists only
// borrow their sets (the editor keeps owning them).
//
// The menu of the two menu buttons is shared: the button pressed names the
// list the menu works on. Each side remembers the display mode last chosen
// on it and takes it to the next page, adjusted to what the page's list
// shows (a nib list shows small icons as its list, a swatch list both icon
// modes as its large list). Closing discards the sets, saved or not.
//
// The Qt form (dialogs/preset_file_dialog.h) shows the model.
#pragma once

#include <cstdint>
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "paint/gradset.h"
#include "paint/nib_preview.h"
#include "paint/nibset.h"
#include "paint/penmethod.h"
#include "paint/swatch.h"
#include "paint/toneset.h"
#include "raster/geometry.h"
#include "kit/item_list_view.h"
#include "kit/menu_entries.h"
#include "model/preset_previews.h"

namespace kp {

// The pages, in the order of the page list.
enum TPresetFilePage : uint8_t {
  pfpBrush = 0, pfpNib = 1, pfpSwatch = 2, pfpGradation = 3, pfpTone = 4, pfpNone = 255
};
inline constexpr int32_t kPresetFilePages = 5;

class TPresetFileModel {
 public:
  static constexpr int32_t kLeft = 0, kRight = 1;
  // The lists' options and the display mode a new list starts with.
  static constexpr uint16_t kListOptions = 0x0181;
  static constexpr uint8_t kNewListMode = lvmList;

  // Makes an unbound list of the page's class for a side (null or an
  // exception: it cannot be made). The default makes the page's own class.
  using TListMaker = std::function<std::unique_ptr<TkPListView>(uint8_t page, int32_t side)>;

  // The ten sets (the left ones load their defaults, building the kind's
  // built-in items where no default file can be read), both remembered
  // modes small list, then the brush page.
  explicit TPresetFileModel(TListMaker maker = {});
  // The lists are unbound before they go, then the previews and the sets.
  ~TPresetFileModel();
  TPresetFileModel(const TPresetFileModel&) = delete;
  TPresetFileModel& operator=(const TPresetFileModel&) = delete;

  // The page's caption (PresetFilePage*).
  static std::string PageCaption(int32_t page);
  // Where the lists and previews lie in the form (client coordinates).
  static TRectXYWH ListBox(int32_t side);
  static TRectXYWH PreviewBox(int32_t side);

  // Shows page k; the current page changes nothing. False when the page's
  // lists could not both be made (nothing changed then).
  bool SetPage(uint8_t page);
  uint8_t Page() const { return page_; }
  void SetListMaker(TListMaker maker) { maker_ = std::move(maker); }

  // ---- what the form shows ----
  TkPListView* List(int32_t side) const { return ValidSide(side) ? lists_[side].get() : nullptr; }
  TPresetPreview* Preview(int32_t side) const {
    return ValidSide(side) ? previews_[side].get() : nullptr;
  }
  uint8_t RememberedMode(int32_t side) const { return ValidSide(side) ? modes_[side] : 0; }
  // The file name and the modified flag of the side's set on this page.
  std::string Path(int32_t side) const;
  bool PathModified(int32_t side) const;
  // Whether a set of any page or side was changed since the editor made it
  // and not saved since.
  bool AnySetModified() const;

  // ---- the sets ----
  CPenMethodMngr& BrushSet(int32_t side) const { return *brushes_[Side(side)]; }
  CPenShapeMngr& NibSet(int32_t side) const { return *nibs_[Side(side)]; }
  TSwatchMngr& SwatchSet(int32_t side) const { return *swatches_[Side(side)]; }
  CGradMngr& GradationSet(int32_t side) const { return *gradations_[Side(side)]; }
  CToneMngr& ToneSet(int32_t side) const { return *tones_[Side(side)]; }

  // ---- the menu (its entries are the preset editors', TPresetEditorMenuItem) ----
  TPopupMenuModel& Menu() { return menu_; }
  // Before the menu opens from a side's button (−1: no button down): the
  // menu works on that side's list; what may be chosen, shown and checked.
  void PopupPopup(int32_t side);
  int32_t MenuSide() const { return menuSide_; }
  // One entry chosen, on the menu's list.
  void MenuClick(int32_t item);

  // The wheel at a point of the form: the list under it scrolls; true when
  // it took the wheel.
  bool FormMouseWheel(uint32_t shift, int32_t delta, TPoint point);

  // Both sides show their lists again: each preview its list's current item,
  // each path its set's file name and flag.
  void UpdateSides();

  // The lists are about to be freed (the form drops their widgets) and new
  // ones are in place (the form makes widgets for them).
  std::function<void()> OnListsLeaving;
  std::function<void()> OnListsChanged;
  // The paths or the previews changed.
  std::function<void()> OnStateChange;

 private:
  static bool ValidSide(int32_t side) { return side == kLeft || side == kRight; }
  static int32_t Side(int32_t side) { return side == kRight ? kRight : kLeft; }
  std::unique_ptr<TkPListView> MakeList(uint8_t page, int32_t side);
  // Whether the list is of the page's class (false for null).
  static bool IsPageList(uint8_t page, TkPListView* list);
  // Binds a new list of the page's class to the side's set of the page.
  void BindList(uint8_t page, int32_t side, TkPListView& list);
  // Unbinds a list from the set it shows (the set stays the editor's).
  static void UnbindList(TkPListView& list);
  std::unique_ptr<TPresetPreview> MakePreview(uint8_t page) const;
  uint8_t AdjustedMode(uint8_t page, uint8_t mode) const;
  void UpdateSide(int32_t side);
  void UpdatePopupItems(TkPListView* list);
  void LoadSet(int32_t side, int32_t item);
  void SaveSet(int32_t side);
  void StateChanged() {
    if (OnStateChange) OnStateChange();
  }

  TListMaker maker_;
  std::unique_ptr<CPenMethodMngr> brushes_[2];
  std::unique_ptr<CPenShapeMngr> nibs_[2];
  std::unique_ptr<TSwatchMngr> swatches_[2];
  std::unique_ptr<CGradMngr> gradations_[2];
  std::unique_ptr<CToneMngr> tones_[2];
  // The nib page's previews show these (a bitmap nib's own bytes).
  TOwnedNibInfo nibInfo_[2];
  std::unique_ptr<TPresetPreview> previews_[2];
  std::unique_ptr<TkPListView> lists_[2];
  uint8_t page_ = pfpNone;
  uint8_t modes_[2] = {lvmListSmall, lvmListSmall};
  // The sets' modified flags, left then right, by page.
  std::array<bool, 2 * kPresetFilePages> ModifiedFlags() const;
  std::array<bool, 2 * kPresetFilePages> modifiedAtStart_{};
  TPopupMenuModel menu_;
  int32_t menuSide_ = -1;
};

}  // namespace kp
