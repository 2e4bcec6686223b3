// The preset lists of the tool window's panels: kinds of the kit's item
// list view (kit/item_list_view.h) over the preset sets of paint/:
// swatches (TSwatchListView), nibs (TPenNibListView), gradations
// (TGradientListView) and tones (TToneListView); the brush list is in
// brush_list_view.h. Each answers the item questions from its set, draws
// its item pictures and builds the three item primitives from the set's
// operations and the preset editors (preset_services.h). The modified flag
// lives in the set.
//
// The swatch list owns its set; the others refer to sets the tool window
// owns (SetManager binds, DetachManager releases).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "paint/gradset.h"
#include "paint/nibset.h"
#include "paint/swatch.h"
#include "paint/toneset.h"
#include "raster/dib.h"
#include "kit/item_list_view.h"
#include "model/preset_services.h"

namespace kp {

// The cell sizes of the swatch list (square icons).
inline constexpr TkPListView::TCellTable kSwatchCellTable = {
    {{12, 12}, {16, 16}, {24, 24}, {20, 20}, {24, 24}, {24, 24}, {20, 20}}};

// A list whose items come from a preset set: the modified flag and the
// kind's popup (a list of the same kind over the same set in a popup
// window, made through the host, IListViewHost::MakePopup).
class TPresetListView : public TkPListView {
 public:
  // The kind's words in the popup's menu.
  virtual TPresetKind PresetKind() const = 0;
  bool CreatePopup() override;
  // The popup's rows read the list again after its selection changed.
  void PopupItemChanged() override;
  std::function<void(TkPListView&)> OnManagerChange;
  // Set on a popup's list by the popup whose control rows follow it.
  std::function<void()> OnPopupControlsUpdate;

 protected:
  // The shared ends of New and Edit: a copy of the current item appended
  // (New only), the kind's editor, the current item selected again. New
  // answers the editor's OK or the copy's result, as the kind has it.
  bool NewThroughEditor(bool (IPresetEditors::*run)(), bool answerEditor, bool refresh);
  bool EditThroughEditor(bool (IPresetEditors::*run)());
  // SetOptions of the kinds whose images always have margin and frame.
  void SetOptionsFramed(uint16_t options);
  // The popup's list, bound to the same set and set up as the popup wants
  // it; null when there is nothing to show.
  virtual std::unique_ptr<TkPListView> BuildPopupList() = 0;
  void ManagerChanged() {
    if (OnManagerChange) OnManagerChange(*this);
  }
  // The shared ends of the item operations: select the neighbour that keeps
  // the selection on the same item after index was deleted while c was
  // current.
  void SelectAfterDelete(int32_t index, int32_t c, bool refresh);
};

// A preset list bound to a set of type Set: the modified flag lives in the
// set, and the shared Add, Store and Delete patterns run on it.
template <class Set>
class TSetListView : public TPresetListView {
 public:
  Set* Manager() const { return set_; }
  bool GetModified() const override { return set_ ? set_->Modified() : TkPListView::GetModified(); }
  void SetModified(bool value) override {
    if (set_)
      set_->SetModified(value);
    else
      TkPListView::SetModified(value);
  }

 protected:
  // The set appends the item; item index = set index + shift is selected.
  template <class Item>
  bool AddToSet(std::unique_ptr<Item> item, int32_t shift, bool refresh) {
    if (!set_) return false;
    const int32_t i = set_->Add(std::move(item));
    if (i < 0) return false;
    SetModified(true);
    SelectItem(i + shift, refresh);
    return true;
  }
  // An invalid index appends; a fixed one refuses; otherwise the set
  // inserts before setIndex and item index is selected.
  template <class Item>
  bool StoreInSet(int32_t index, int32_t setIndex, std::unique_ptr<Item> item, int32_t shift, bool refresh) {
    if (!IsValidIndex(index)) return AddToSet(std::move(item), shift, refresh);
    if ((GetItemFlags(index) & lifFixed) || !set_ || setIndex < 0) return false;
    if (set_->Insert(setIndex, std::move(item)) != setIndex) return false;
    SetModified(true);
    SelectItem(index, refresh);
    return true;
  }
  // The shared delete: the selection stays on the same item or moves to
  // its neighbour.
  bool DeleteFromSet(int32_t index, int32_t setIndex, bool refresh) {
    if (!CanDeleteItem(index) || !set_) return false;
    const int32_t c = GetCurrentIndex();
    if (!set_->Delete(setIndex)) return false;
    SetModified(true);
    SelectAfterDelete(index, c, refresh);
    return true;
  }

  // The end of binding a set: the pressed index (−1 without an item 0,
  // else the current item with option 0x0001, else 0), the drop button, the
  // items, OnManagerChange.
  void FinishBinding() {
    if (!IsValidIndex(0))
      SetPressedIndex(-1);
    else
      SetPressedIndex((Options() & lvoHasCurrent) ? GetCurrentIndex() : 0);
    DrawDropButton();
    RefreshItems(true);
    ManagerChanged();
  }
  // Unbinds the set and answers it; nothing is pressed.
  Set* UnbindManager() {
    Set* handed = std::exchange(set_, nullptr);
    SetPressedIndex(-1);
    RefreshItems(true);
    DrawDropButton();
    return handed;
  }

  Set* set_ = nullptr;
};

// ---- swatches -------------------------------------------------------------------------

class TSwatchListView : public TSetListView<TSwatchMngr> {
 public:
  TSwatchListView();
  ~TSwatchListView() override;

  TPresetKind PresetKind() const override { return TPresetKind::Swatch; }
  // Takes the set over and frees the present one; null does nothing, and so
  // does the set the view has already.
  void SetManager(std::unique_ptr<TSwatchMngr> set);
  // Binds a set someone else owns (the popup's list over its view's set);
  // DetachManager must run before that set is freed.
  void LendManager(TSwatchMngr* set);
  // Hands the set to the caller (null for a lent one, which its owner
  // keeps) and puts a new empty set in its place.
  std::unique_ptr<TSwatchMngr> DetachManager();

  // Opaque black: the selected colour while there is no current item.
  uint32_t DefaultColor = 0xFF000000u;
  // Supplies the colour to store (the tool window's current colour).
  std::function<void(TSwatchListView&, uint32_t&)> OnGetColor;

  uint32_t GetItemColor(int32_t index) const;
  void SetItemColor(int32_t index, uint32_t colour);
  uint32_t GetSelectedColor() const;
  bool InsertColor(int32_t index, uint32_t colour, bool refresh);
  uint32_t GetStoreColor();

  void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) override;
  bool SetCellSize(TRasterSize size) override;
  int32_t GetCount() const override;
  uint8_t GetItemFlags(int32_t index) override { return lifNoRename; }
  std::string GetItemText(int32_t index) override;
  void DrawItemImage(TMemoryGraphic& surface, const TRectLTRB& rect, int32_t index,
                     uint8_t state) override;
  bool NewItem(bool refresh) override;
  bool DeleteItem(int32_t index, bool refresh) override;
  bool CopyItemTo(TkPListView& targetView, TTargetIndex target, TSourceIndex source,
                  bool refresh) override;
  bool EditItem(int32_t index) override;
  bool StorePressedItem(int32_t index, bool refresh) override;
  bool CopyPressedItemToView(TkPListView& view, int32_t index, bool refresh) override;

 protected:
  std::unique_ptr<TkPListView> BuildPopupList() override;

 private:
  void WriteLayout();
  std::unique_ptr<TSwatchMngr> own_;
};

// ---- nibs -----------------------------------------------------------------------------

class TPenNibListView : public TSetListView<CPenShapeMngr> {
 public:
  TPenNibListView();
  ~TPenNibListView() override;

  TPresetKind PresetKind() const override { return TPresetKind::Nib; }
  void SetManager(CPenShapeMngr* set);
  CPenShapeMngr* DetachManager();

  // The nib of item index; null when not valid.
  CPenShapeObj* GetShape(int32_t index) const;
  CPenShapeObj* GetSelectedShape() const;
  const CPenShapeObj& BuiltinShape() const { return *builtin_; }
  void SetBuiltinShape(const CPenShapeObj& nib, bool select);
  bool BuiltinShown() const { return builtinShown_; }
  bool BuiltinSelected() const { return builtinSelected_; }
  void SetBuiltinItem(bool show);
  bool AddShape(std::unique_ptr<CPenShapeObj> nib, bool refresh);
  bool StoreShape(int32_t index, std::unique_ptr<CPenShapeObj> nib, bool refresh);
  // Draw the size of a nib shown reduced.
  bool ShowSize = true;

  int32_t GetCount() const override;
  uint8_t GetItemFlags(int32_t index) override;
  std::string GetItemText(int32_t index) override;
  int32_t GetCurrentIndex() const override;
  void SetCurrentIndex(int32_t index) override;
  bool CanDeleteItem(int32_t index) override;
  void DrawItemImage(TMemoryGraphic& surface, const TRectLTRB& rect, int32_t index,
                     uint8_t state) override;
  bool NewItem(bool refresh) override;
  bool DeleteItem(int32_t index, bool refresh) override;
  bool CopyItemTo(TkPListView& targetView, TTargetIndex target, TSourceIndex source,
                  bool refresh) override;
  bool EditItem(int32_t index) override;

 protected:
  std::unique_ptr<TkPListView> BuildPopupList() override;

 private:
  int32_t Shift() const { return builtinShown_ ? 1 : 0; }
  bool builtinShown_ = true;
  std::unique_ptr<CPenShapeObj> builtin_;
  bool builtinSelected_ = true;
  TMemoryGraphic preview_;
};

// ---- gradations -----------------------------------------------------------------------

class TGradientListView : public TSetListView<CGradMngr> {
 public:
  TGradientListView();
  ~TGradientListView() override;

  TPresetKind PresetKind() const override { return TPresetKind::Gradation; }
  void SetManager(CGradMngr* set);
  CGradMngr* DetachManager();

  // Stops following the main colour take a, those following the sub colour
  // b (both 0x00BBGGRR); false without a set or with an empty one.
  bool SetAllColors(uint32_t a, uint32_t b);
  void GetDefaultAttr(TGradAttr& attributes) const;
  void SetDrawAttr(const TGradAttr& attributes);
  CGradObj* GetGradation(int32_t index) const;
  // The item takes the gradation's attributes and stops (not its name).
  bool SetGradation(int32_t index, const CGradObj& gradation);
  CGradObj* GetCurrentGradation() const;
  bool SetCurrentGradation(const CGradObj& gradation);
  CGradObj* GetWorkGradation() const;
  CColorSlotGroup* GetWorkStops() const;
  // The current gradation's stops; null without one.
  CColorSlotGroup* GetColorSlots() const;
  void SetGradationOptions(const TGradAttr& attributes);
  void GetGradationOptions(TGradAttr& attributes) const;
  bool AddGradation(std::unique_ptr<CGradObj> gradation, bool refresh);
  bool StoreGradation(int32_t index, std::unique_ptr<CGradObj> gradation, bool refresh);

  int32_t GetCount() const override;
  uint8_t GetItemFlags(int32_t index) override;
  std::string GetItemText(int32_t index) override;
  void SetItemText(int32_t index, const std::string& text) override;
  int32_t GetCurrentIndex() const override;
  void SetCurrentIndex(int32_t index) override;
  void SetOptions(uint16_t options) override;
  bool CanMoveItem(int32_t target, int32_t source) override;
  bool CanCopyFrom(int32_t target, TkPListView* sourceView, int32_t sourceIndex) override;
  bool CanDeleteItem(int32_t index) override;
  void DrawItemImage(TMemoryGraphic& surface, const TRectLTRB& rect, int32_t index,
                     uint8_t state) override;
  bool NewItem(bool refresh) override;
  bool DeleteItem(int32_t index, bool refresh) override;
  bool CopyItemTo(TkPListView& targetView, TTargetIndex target, TSourceIndex source,
                  bool refresh) override;
  bool EditItem(int32_t index) override;

 protected:
  std::unique_ptr<TkPListView> BuildPopupList() override;

 private:
  TMTC image_;
  TGradAttr defaults_;
};

// ---- tones ----------------------------------------------------------------------------

class TToneListView : public TSetListView<CToneMngr> {
 public:
  TToneListView();
  ~TToneListView() override;

  TPresetKind PresetKind() const override { return TPresetKind::Tone; }
  void SetManager(CToneMngr* set);
  CToneMngr* DetachManager();

  CPatObj* GetPattern(int32_t index) const;
  CPatObj* GetCurrentPattern() const;
  CPat8* GetWorkPattern() const;
  bool SetCurrentPattern(const CPat8& pattern);
  void SetToneParams(int32_t offsetX, int32_t offsetY, int32_t scale, bool invert);
  bool AddPattern(std::unique_ptr<CPatObj> pattern, bool refresh);
  bool StorePattern(int32_t index, std::unique_ptr<CPatObj> pattern, bool refresh);

  int32_t GetCount() const override;
  uint8_t GetItemFlags(int32_t index) override { return 0; }
  std::string GetItemText(int32_t index) override;
  void SetItemText(int32_t index, const std::string& text) override;
  int32_t GetCurrentIndex() const override;
  void SetCurrentIndex(int32_t index) override;
  void SetOptions(uint16_t options) override;
  bool CanDeleteItem(int32_t index) override;
  void DrawItemImage(TMemoryGraphic& surface, const TRectLTRB& rect, int32_t index,
                     uint8_t state) override;
  bool NewItem(bool refresh) override;
  bool DeleteItem(int32_t index, bool refresh) override;
  bool CopyItemTo(TkPListView& targetView, TTargetIndex target, TSourceIndex source,
                  bool refresh) override;
  bool EditItem(int32_t index) override;

 protected:
  std::unique_ptr<TkPListView> BuildPopupList() override;

 private:
  TMTC image_;
};

}  // namespace kp
