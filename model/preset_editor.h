// The preset editors without a window: the base every editor of a preset
// set shares (TPresetEditorModel: the item list of the set, the path label
// with its "*", the editor menu of the drop-down button with its rules, the
// list's display mode kept in the "window" settings, the wheel, the Apply
// rule) and the brush and nib editor (TBrushEditorModel), which edits the
// brush set or the nib set through two pages, the pen method page and the
// nib page, on a working parameter set.
//
// The editors work on the live sets: an applied change is part of the set
// at once and marks it modified. They reach what they edit through a small
// context (TBrushEditorContext) that their launcher fills; the Qt dialog
// (dialogs/brush_editor_dialog.h) shows the model.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "raster/geometry.h"
#include "kit/menu_entries.h"
#include "model/brush_list_view.h"
#include "model/preset_list_views.h"
#include "model/preset_previews.h"

namespace kp {

class TPaper;

// ---- the base ----------------------------------------------------------------------------

// What the base asks of the item list of the edited set.
class IPresetEditorList {
 public:
  virtual ~IPresetEditorList() = default;
  virtual int32_t Count() = 0;
  virtual int32_t CurrentIndex() = 0;
  // Whether the item source may be copied to target (count: the end).
  virtual bool CanReplaceItem(int32_t target, int32_t source) = 0;
  virtual bool CanDeleteItem(int32_t index) = 0;
  virtual bool CopyItem(int32_t target, int32_t source) = 0;
  virtual bool DeleteItem(int32_t index) = 0;
  // Bit n set: display mode n is allowed.
  virtual uint16_t AllowedModes() = 0;
  virtual uint8_t DisplayMode() = 0;
  virtual void SetDisplayMode(uint8_t mode) = 0;
  // The set is modified.
  virtual bool Modified() = 0;
  // True when the wheel was handled (the pointer over the list).
  virtual bool MouseWheel(uint32_t shift, int32_t delta, TPoint point) = 0;
  virtual void RefreshItems() = 0;
  virtual void SelectItem(int32_t index) = 0;
};

// The list interface over one of the kit's item lists.
class TItemListEditorList final : public IPresetEditorList {
 public:
  explicit TItemListEditorList(TkPListView& view) : view_(view) {}
  int32_t Count() override { return view_.GetCount(); }
  int32_t CurrentIndex() override { return view_.GetCurrentIndex(); }
  bool CanReplaceItem(int32_t target, int32_t source) override {
    return view_.CanReplaceItem(target, &view_, source);
  }
  bool CanDeleteItem(int32_t index) override { return view_.CanDeleteItem(index); }
  bool CopyItem(int32_t target, int32_t source) override { return view_.CopyItem(target, source, true); }
  bool DeleteItem(int32_t index) override { return view_.DeleteItem(index, true); }
  uint16_t AllowedModes() override { return view_.AllowedModeSet(); }
  uint8_t DisplayMode() override { return view_.DisplayMode(); }
  void SetDisplayMode(uint8_t mode) override { view_.SetDisplayMode(mode); }
  bool Modified() override { return view_.GetModified(); }
  bool MouseWheel(uint32_t shift, int32_t delta, TPoint point) override {
    return view_.DoMouseWheel(shift, delta, point);
  }
  void RefreshItems() override { view_.RefreshItems(true); }
  void SelectItem(int32_t index) override { view_.SelectItem(index, true); }
  TkPListView& View() const { return view_; }

 private:
  TkPListView& view_;
};

// The entries of the editor menu, in their order; the value is the entry's
// index and id.
enum TPresetEditorMenuItem : int32_t {
  pemDuplicate, pemDelete, pemSeparator1,
  pemDispText, pemDispIconS, pemDispIconM, pemDispIconL, pemDispListS, pemDispListM, pemDispListL,
  pemSeparator2, pemSetRevert, pemSetAppend, pemSetSave, pemSetOpen,
};
// The display mode of a display entry; −1 for the other entries.
int32_t PresetEditorMenuMode(int32_t item);
// The caption of a display entry (pemDispText .. pemDispListL), as every
// preset menu shows it.
std::string PresetEditorDisplayCaption(int32_t item);

// The set commands that load.
enum class TPresetSetLoad : uint8_t { Revert, Append, Replace };

class TPresetEditorModel {
 public:
  TPresetEditorModel();
  virtual ~TPresetEditorModel();
  TPresetEditorModel(const TPresetEditorModel&) = delete;
  TPresetEditorModel& operator=(const TPresetEditorModel&) = delete;

  // ---- the five operations of a kind of editor ----
  virtual void RestoreListMode() {}
  virtual void StoreListMode() {}
  virtual IPresetEditorList* GetListView() { return nullptr; }
  // The path label takes the set's file name and modified flag.
  virtual void UpdateSetPath() {}
  virtual std::string GetSetFileName() { return {}; }

  // Restore and store through a "window" setting: a stored mode is taken
  // only when it is at most 15 and the list allows it.
  void RestoreListModeFrom(const char* key);
  void StoreListModeTo(const char* key);

  // The modal run: RestoreListMode, the run, StoreListMode; the run's
  // result.
  int32_t ShowModal(const std::function<int32_t()>& run);

  // ---- the menu ----
  TPopupMenuModel& Menu() { return menu_; }
  // Before the menu opens: what may be chosen, shown and checked.
  void PopupPopup();
  void MenuItemDuplicateClick();
  void MenuItemDeleteClick();
  void MenuDispClick(int32_t mode);
  // The set commands (each kind on its own set).
  virtual void MenuSetLoadClick(TPresetSetLoad command) {}
  virtual void MenuSetSaveClick() {}

  // The wheel over the form; true when the list took it.
  bool FormMouseWheel(uint32_t shift, int32_t delta, TPoint point);

  // ---- Apply and the path label ----
  bool ApplyEnabled() const { return applyEnabled_; }
  void SetApplyEnabled(bool enabled);
  // Apply: the kind writes the item into the set (WriteItem); only when
  // that succeeded is the path label marked modified and Apply disabled.
  // A failed write is reported and Apply stays enabled. True when written.
  bool ButtonOKClick();

  const std::string& Caption() const { return caption_; }
  const std::string& Path() const { return path_; }
  bool PathModified() const { return pathModified_; }
  void SetPath(const std::string& path, bool modified);
  void SetPathModified(bool modified);

  // The view shows the model again (Apply, path, caption, pages, list).
  std::function<void()> OnStateChange;
  // An item was written into the set (Apply): what shows the set outside
  // the editor shows it again now, not only when the editor closes.
  std::function<void()> OnApplied;

 protected:
  // Writes the edited item into the set; false when it could not.
  virtual bool WriteItem() { return true; }
  void SetCaption(std::string caption);
  void StateChanged() {
    if (OnStateChange) OnStateChange();
  }

 private:
  TPopupMenuModel menu_;
  bool applyEnabled_ = false;
  std::string caption_, path_;
  bool pathModified_ = false;
};

// ---- the brush and nib editor --------------------------------------------------------------

// What the launcher hands the editor: the tool window's brush and nib sets,
// the brush list's current parameters (the working copy starts from them)
// and the active document ("create from image" of the nib page).
struct TBrushEditorContext {
  CPenMethodMngr* BrushSet = nullptr;
  CPenShapeMngr* NibSet = nullptr;
  const TPaintParam* CurrentParams = nullptr;
  TPaper* ActiveDocument = nullptr;
};

// What the editor asks of each of its two pages.
class IBrushEditorPage {
 public:
  virtual ~IBrushEditorPage() = default;
  // Both false for null parameters.
  virtual bool LoadFromParams(const TPaintParam* params) = 0;
  virtual bool SaveToParams(TPaintParam* params) = 0;
  // The handler the page calls after every change made through its
  // controls (never while it loads); empty clears it.
  virtual void SetOnChange(std::function<void()> handler) = 0;
};

// The pen method page also has the kind drop-down, whose enabling the
// editor decides.
class IPenMethodPage : public IBrushEditorPage {
 public:
  virtual void SetKindEnabled(bool enabled) = 0;
};

class TBrushEditorModel final : public TPresetEditorModel {
 public:
  static constexpr uint8_t kModeNone = 255, kModeBrushSet = 2, kModeNibSet = 3;

  // Brush-set mode; the pages are the caller's and outlive the model.
  TBrushEditorModel(const TBrushEditorContext& context, IPenMethodPage& methodPage,
                    IBrushEditorPage& nibPage);
  ~TBrushEditorModel() override;

  void SetMode(uint8_t mode);
  uint8_t Mode() const { return mode_; }

  // ---- the five operations ----
  void RestoreListMode() override;
  void StoreListMode() override;
  IPresetEditorList* GetListView() override { return listFace_.get(); }
  void UpdateSetPath() override;
  std::string GetSetFileName() override;

  void MenuSetLoadClick(TPresetSetLoad command) override;
  void MenuSetSaveClick() override;

  // ---- handlers ----
  void PenMethodSelected();
  void PenNibSelected();
  void FramesChanged();
  void TabChanged(int32_t index);

  // ---- what the view shows ----
  // The list of the mode (the brush list in brush-set mode, the nib list in
  // nib-set mode); null before a mode.
  TkPListView* List() const;
  TPenMethodListView* BrushList() const { return brushList_.get(); }
  TPenNibListView* NibList() const { return nibList_.get(); }
  bool HasTabs() const { return mode_ == kModeBrushSet; }
  int32_t TabIndex() const { return tabIndex_; }
  bool MethodPageShown() const { return methodShown_; }
  bool NibPageShown() const { return nibShown_; }
  bool KindEnabled() const { return kindEnabled_; }
  const TPaintParam& Working() const { return *working_; }
  TPenNibPreview& Preview() { return preview_; }
  const TBrushEditorContext& Context() const { return context_; }

  // The list is about to be freed (null) or was made: the view drops or
  // makes its widget.
  std::function<void(TkPListView*)> OnListChange;

 protected:
  bool WriteItem() override;

 private:
  void FreeLists();
  void UpdatePreview();
  void HookPages();

  TBrushEditorContext context_;
  IPenMethodPage& methodPage_;
  IBrushEditorPage& nibPage_;
  std::unique_ptr<TPaintParam> working_;
  TPenNibPreview preview_;
  std::unique_ptr<TPenMethodListView> brushList_;
  std::unique_ptr<TPenNibListView> nibList_;
  std::unique_ptr<TItemListEditorList> listFace_;
  uint8_t mode_ = kModeNone;
  int32_t tabIndex_ = 0;
  bool methodShown_ = true, nibShown_ = false, kindEnabled_ = true;
  bool busy_ = false;
};

}  // namespace kp
