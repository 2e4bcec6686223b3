/*
 * Runs the preset editors without a window: a shared base handles the menu, the list's display
 * mode, the path label and the Apply state, and the brush and nib editor adds two pages over one
 * working parameter set. Selecting a list item copies it into working_ and loads the pages from
 * there; a page edit is saved back into working_, updates the preview and enables Apply;
 * ButtonOKClick then has WriteItem put working_ into the live set. busy_ keeps these two
 * directions from triggering each other. SetMode frees the list and builds another, so pointers
 * from List() or GetListView() do not survive a mode change.
 */
#include "model/preset_editor.h"

#include <utility>

#include "files/preset_sets.h"
#include "paint/nib_preview.h"
#include "paint/preset_file.h"
#include "raster/host.h"
#include "raster/prompter.h"
#include "raster/texts.h"
#include "model/scoped_flag.h"

namespace kp {

namespace {

constexpr uint16_t kEditorListOptions = 0x0181;

}  // namespace

int32_t PresetEditorMenuMode(int32_t item) {
  switch (item) {
    case pemDispText: return lvmText;
    case pemDispIconS: return lvmIconSmall;
    case pemDispIconM: return lvmIcon;
    case pemDispIconL: return lvmIconLarge;
    case pemDispListS: return lvmListSmall;
    case pemDispListM: return lvmList;
    case pemDispListL: return lvmListLarge;
    default: return -1;
  }
}

// ---- the base ----------------------------------------------------------------------------

std::string PresetEditorDisplayCaption(int32_t item) {
  // The order must match the enum from pemDispText on, because the caption is found by offset:
  // pemDispListS is 7 and pemDispText is 3, so i is 4, the small list caption.
  static constexpr TextId kDisp[] = {TextId::PresetMenuDispText,  TextId::PresetMenuDispIconS,
                                     TextId::PresetMenuDispIconM, TextId::PresetMenuDispIconL,
                                     TextId::PresetMenuDispListS, TextId::PresetMenuDispListM,
                                     TextId::PresetMenuDispListL};
  const int32_t i = item - pemDispText;
  return i >= 0 && i < 7 ? Text(kDisp[i]) : std::string();
}

// Entries are added in the order of TPresetEditorMenuItem, separators included, because PopupPopup
// indexes Entries() by those ids. A new entry needs its place in both. The handlers capture this
// and call the virtual operations only when clicked, by which time the derived editor is complete.
TPresetEditorModel::TPresetEditorModel() {
  const std::string item = Text(TextId::PresetWordItem), set = Text(TextId::PresetWordSet);
  menu_.Add(FormatText(TextId::PresetMenuDuplicate, {item, ""}), pemDuplicate,
            [this] { MenuItemDuplicateClick(); });
  menu_.Add(FormatText(TextId::PresetMenuDelete, {item, ""}), pemDelete, [this] { MenuItemDeleteClick(); });
  menu_.AddSeparator();
  for (int32_t i = 0; i < 7; ++i) {
    const int32_t id = pemDispText + i;
    // id is captured by value, since the loop variable is gone when the entry is clicked.
    menu_.Add(PresetEditorDisplayCaption(id), id, [this, id] { MenuDispClick(PresetEditorMenuMode(id)); });
  }
  menu_.AddSeparator();
  menu_.Add(FormatText(TextId::PresetMenuSetRevert, {set, "..."}), pemSetRevert,
            [this] { MenuSetLoadClick(TPresetSetLoad::Revert); });
  menu_.Add(FormatText(TextId::PresetMenuSetAppend, {set, "..."}), pemSetAppend,
            [this] { MenuSetLoadClick(TPresetSetLoad::Append); });
  menu_.Add(FormatText(TextId::PresetMenuSetSave, {set, "..."}), pemSetSave, [this] { MenuSetSaveClick(); });
  menu_.Add(Text(TextId::PresetEditorSetReplace), pemSetOpen,
            [this] { MenuSetLoadClick(TPresetSetLoad::Replace); });
}

TPresetEditorModel::~TPresetEditorModel() = default;

void TPresetEditorModel::RestoreListModeFrom(const char* key) {
  IPresetEditorList* list = GetListView();
  if (!list) return;
  // A missing setting reads as -1 and fails the range test below, so the list keeps the mode it
  // has. The range is tested before the shift, which would be undefined for a negative or too
  // large count.
  const int32_t stored = Settings().IntOr("window", key, -1);
  if (stored < 0 || stored > 15 || !(list->AllowedModes() & (1u << stored))) return;
  list->SetDisplayMode(static_cast<uint8_t>(stored));
}

void TPresetEditorModel::StoreListModeTo(const char* key) {
  if (IPresetEditorList* list = GetListView()) Settings().WriteInt("window", key, list->DisplayMode());
}

// The mode is stored whatever the run returns, so cancelling the dialog still keeps the display
// mode. An empty run gives 0.
int32_t TPresetEditorModel::ShowModal(const std::function<int32_t()>& run) {
  RestoreListMode();
  const int32_t result = run ? run() : 0;
  StoreListMode();
  return result;
}

void TPresetEditorModel::PopupPopup() {
  IPresetEditorList* list = GetListView();
  auto& e = menu_.Entries();
  const int32_t count = list ? list->Count() : 0, current = list ? list->CurrentIndex() : -1;
  // Without a list the item commands are disabled. Passing count as the target asks whether a copy
  // may be appended.
  e[pemDuplicate].Enabled = list && list->CanReplaceItem(count, current);
  e[pemDelete].Enabled = list && list->CanDeleteItem(current);
  const uint16_t allowed = list ? list->AllowedModes() : 0;
  const int32_t shown = list ? list->DisplayMode() : -1;
  for (int32_t id = pemDispText; id <= pemDispListL; ++id) {
    const int32_t mode = PresetEditorMenuMode(id);
    // The loop covers display entries only, so mode is never -1 here and can serve as a shift
    // count. Without a list allowed is 0, which hides all seven.
    e[id].Visible = (allowed & (1u << mode)) != 0;
    e[id].Checked = mode == shown;
  }
  const std::string file = GetSetFileName();
  // Revert reads the set again from its own file, so it needs changes to drop, a file name, and a
  // file that still exists.
  e[pemSetRevert].Enabled = list && list->Modified() && !file.empty() && PresetFileExists(file);
}

void TPresetEditorModel::MenuItemDuplicateClick() {
  IPresetEditorList* list = GetListView();
  if (!list) return;
  const int32_t n = list->Count(), i = list->CurrentIndex();
  // The target is one past the last item: with 12 items and item 4 current, item 4 is copied to
  // index 12. The rule is asked again because a click does not depend on PopupPopup having run.
  if (list->CanReplaceItem(n, i)) list->CopyItem(n, i);
  UpdateSetPath();
}

void TPresetEditorModel::MenuItemDeleteClick() {
  IPresetEditorList* list = GetListView();
  if (!list) return;
  const int32_t i = list->CurrentIndex();
  if (list->CanDeleteItem(i)) list->DeleteItem(i);
  UpdateSetPath();
}

void TPresetEditorModel::MenuDispClick(int32_t mode) {
  IPresetEditorList* list = GetListView();
  // Also turns away the -1 that PresetEditorMenuMode gives for entries without a display mode.
  if (!list || mode < 0 || mode > 15 || !(list->AllowedModes() & (1u << mode))) return;
  list->SetDisplayMode(static_cast<uint8_t>(mode));
}

bool TPresetEditorModel::FormMouseWheel(uint32_t shift, int32_t delta, TPoint point) {
  IPresetEditorList* list = GetListView();
  return list && list->MouseWheel(shift, delta, point);
}

void TPresetEditorModel::SetApplyEnabled(bool enabled) {
  // An unchanged state tells the view nothing, so callers that changed something else as well must
  // call StateChanged themselves.
  if (enabled == applyEnabled_) return;
  applyEnabled_ = enabled;
  StateChanged();
}

bool TPresetEditorModel::ButtonOKClick() {
  if (!WriteItem()) {
    ShowWarning(Text(TextId::OutOfMemoryWarning));
    StateChanged();
    return false;
  }
  // Both fields are set directly, before UpdateSetPath, so that a notification fired from SetPath
  // already shows the final Apply state. An editor whose UpdateSetPath does nothing still gets its
  // label marked; otherwise the set's own flag replaces this value.
  pathModified_ = true;
  applyEnabled_ = false;
  UpdateSetPath();
  StateChanged();
  if (OnApplied) OnApplied();
  return true;
}

void TPresetEditorModel::SetPath(const std::string& path, bool modified) {
  if (path == path_ && modified == pathModified_) return;
  path_ = path;
  pathModified_ = modified;
  StateChanged();
}

// Here path refers to path_ itself; assigning a string to itself leaves it unchanged.
void TPresetEditorModel::SetPathModified(bool modified) { SetPath(path_, modified); }

void TPresetEditorModel::SetCaption(std::string caption) {
  caption_ = std::move(caption);
  StateChanged();
}

// ---- the brush and nib editor --------------------------------------------------------------

TBrushEditorModel::TBrushEditorModel(const TBrushEditorContext& context, IPenMethodPage& methodPage,
                                     IBrushEditorPage& nibPage)
    : context_(context), methodPage_(methodPage), nibPage_(nibPage) {
  bool ok = false;
  if (context_.CurrentParams) working_ = TPaintParam::CreateCopy(*context_.CurrentParams, ok);
  // working_ must exist before SetMode, whose selection may load an item into it, and the other
  // methods use it without a null test. With no parameters to copy, it starts as a fresh set of
  // the first brush kind.
  if (!working_) working_ = std::make_unique<TPaintParam>(kFirstBrushKind);
  SetMode(kModeBrushSet);
}

TBrushEditorModel::~TBrushEditorModel() {
  // The view goes with the editor: it is not told.
  OnListChange = nullptr;
  OnStateChange = nullptr;
  // The pages outlive the model and their handlers capture this, so both must be cleared here.
  methodPage_.SetOnChange({});
  nibPage_.SetOnChange({});
  FreeLists();
}

void TBrushEditorModel::HookPages() {
  // In nib-set mode the method page gets an empty handler, so its controls cannot mark a nib as
  // edited.
  methodPage_.SetOnChange(mode_ == kModeBrushSet ? std::function<void()>([this] { FramesChanged(); })
                                                  : std::function<void()>());
  nibPage_.SetOnChange([this] { FramesChanged(); });
}

void TBrushEditorModel::FreeLists() {
  if (!brushList_ && !nibList_) return;
  // The order matters: the view drops its widget while the list still exists, listFace_ goes
  // before the list it refers to, and OnChange is cleared before detaching so that no handler runs
  // on a list being taken down.
  if (OnListChange) OnListChange(nullptr);
  listFace_.reset();
  if (brushList_) {
    brushList_->OnChange = nullptr;
    brushList_->DetachManager();
    brushList_.reset();
  }
  if (nibList_) {
    nibList_->OnChange = nullptr;
    nibList_->DetachManager();
    nibList_.reset();
  }
}

TkPListView* TBrushEditorModel::List() const {
  if (brushList_) return brushList_.get();
  return nibList_.get();
}

void TBrushEditorModel::SetMode(uint8_t mode) {
  // mode_ starts as kModeNone, so the constructor's call gets past this test. Asking for the
  // current mode keeps the list and its selection.
  if (mode == mode_ || (mode != kModeBrushSet && mode != kModeNibSet)) return;
  mode_ = mode;
  FreeLists();
  tabIndex_ = 0;
  if (mode == kModeNibSet) {
    methodShown_ = false;
    nibShown_ = true;
    SetCaption(Text(TextId::NibEditorCaption));
  } else {
    methodShown_ = true;
    nibShown_ = false;
    SetCaption(Text(TextId::BrushEditorCaption));
  }
  HookPages();
  if (mode == kModeBrushSet) {
    brushList_ = std::make_unique<TPenMethodListView>();
    brushList_->SetDisplayMode(lvmListSmall);
    brushList_->SetOptions(kEditorListOptions);
    brushList_->SetShowAll(true);
    brushList_->SetManager(context_.BrushSet, nullptr, nullptr);
    // Connected after the list is set up, so the setup loads nothing, and before SelectItem below,
    // so that a change it reports reaches PenMethodSelected.
    brushList_->OnChange = [this](TkPListView&) { PenMethodSelected(); };
    listFace_ = std::make_unique<TItemListEditorList>(*brushList_);
    if (OnListChange) OnListChange(brushList_.get());
    brushList_->SelectItem(brushList_->GetCurrentIndex(), true);
  } else {
    nibList_ = std::make_unique<TPenNibListView>();
    nibList_->SetBuiltinItem(false);
    nibList_->SetDisplayMode(lvmList);
    nibList_->SetOptions(kEditorListOptions);
    nibList_->SetManager(context_.NibSet);
    const CPenMethodObj* brush = context_.BrushSet ? context_.BrushSet->GetCurrent() : nullptr;
    // The nib of the current brush is handed to the list as its built-in shape; without a brush
    // set, a current brush or a nib this is skipped.
    if (brush && brush->Nib()) nibList_->SetBuiltinShape(*brush->Nib(), false);
    nibList_->OnChange = [this](TkPListView&) { PenNibSelected(); };
    listFace_ = std::make_unique<TItemListEditorList>(*nibList_);
    if (OnListChange) OnListChange(nibList_.get());
    nibList_->SelectItem(nibList_->GetCurrentIndex(), true);
  }
  UpdateSetPath();
  StateChanged();
}

void TBrushEditorModel::RestoreListMode() {
  // Each mode has its own key, read from mode_ at the time of the call, so the brush list and the
  // nib list remember separate display modes.
  RestoreListModeFrom(mode_ == kModeNibSet ? "EdtPenNibListType" : "EdtBrushListType");
}

void TBrushEditorModel::StoreListMode() {
  StoreListModeTo(mode_ == kModeNibSet ? "EdtPenNibListType" : "EdtBrushListType");
}

void TBrushEditorModel::UpdateSetPath() {
  // When the set of the current mode is null, the label keeps its last path and flag.
  if (mode_ == kModeNibSet && context_.NibSet)
    SetPath(context_.NibSet->FileName(), context_.NibSet->Modified());
  else if (mode_ == kModeBrushSet && context_.BrushSet)
    SetPath(context_.BrushSet->FileName(), context_.BrushSet->Modified());
}

std::string TBrushEditorModel::GetSetFileName() {
  if (mode_ == kModeNibSet) return context_.NibSet ? context_.NibSet->FileName() : std::string();
  return context_.BrushSet ? context_.BrushSet->FileName() : std::string();
}

void TBrushEditorModel::MenuSetLoadClick(TPresetSetLoad command) {
  const bool append = command == TPresetSetLoad::Append;
  if (mode_ == kModeNibSet) {
    if (!context_.NibSet) return;
    if (command == TPresetSetLoad::Revert)
      LoadFromFile(*context_.NibSet, context_.NibSet->FileName(), false);
    else
      OpenWithDialog(*context_.NibSet, append);
  } else {
    if (!context_.BrushSet) return;
    if (command == TPresetSetLoad::Revert)
      LoadFromFile(*context_.BrushSet, context_.BrushSet->FileName(), false);
    else
      OpenWithDialog(*context_.BrushSet, append);
  }
  if (IPresetEditorList* list = GetListView()) {
    // Appending leaves the selection alone and only refreshes. After Revert or Replace an old
    // index may lie beyond the end of the new contents, so the first item is selected.
    if (append)
      list->RefreshItems();
    else
      list->SelectItem(0);
  }
  UpdateSetPath();
}

void TBrushEditorModel::MenuSetSaveClick() {
  if (mode_ == kModeNibSet) {
    if (context_.NibSet) SaveWithDialog(*context_.NibSet);
  } else if (context_.BrushSet) {
    SaveWithDialog(*context_.BrushSet);
  }
  // Saving can change both the file name and the modified flag, so the label is read again from
  // the set.
  UpdateSetPath();
}

void TBrushEditorModel::UpdatePreview() {
  TNibInfo info;
  working_->GetNibInfo(info);
  preview_.SetNibParams(info);
}

void TBrushEditorModel::PenMethodSelected() {
  if (busy_ || !brushList_) return;
  TScopedFlag guard(busy_);
  // working_ is filled before the pages load from it. The list's item itself is not edited;
  // changes stay in the copy until Apply.
  working_->Assign(brushList_->GetPaintParam());
  methodPage_.LoadFromParams(working_.get());
  // The kind can be changed only on an item that may be deleted.
  kindEnabled_ = brushList_->CanDeleteItem(brushList_->GetCurrentIndex());
  methodPage_.SetKindEnabled(kindEnabled_);
  nibPage_.LoadFromParams(working_.get());
  UpdatePreview();
  SetApplyEnabled(false);
  // Needed even after SetApplyEnabled, which stays silent when Apply was already disabled,
  // although the pages and the preview have changed.
  StateChanged();
}

void TBrushEditorModel::PenNibSelected() {
  if (busy_ || !nibList_) return;
  TScopedFlag guard(busy_);
  // Only the nib shape enters working_, so the method page is not reloaded.
  working_->FromPenShape(nibList_->GetShape(nibList_->GetCurrentIndex()));
  nibPage_.LoadFromParams(working_.get());
  UpdatePreview();
  SetApplyEnabled(false);
  StateChanged();
}

void TBrushEditorModel::FramesChanged() {
  if (busy_) return;
  TScopedFlag guard(busy_);
  // Both pages write into the same working_, the nib page last. In nib-set mode the method page
  // was not loaded from the selection and is left out.
  if (mode_ == kModeBrushSet) methodPage_.SaveToParams(working_.get());
  nibPage_.SaveToParams(working_.get());
  UpdatePreview();
  SetApplyEnabled(true);
}

void TBrushEditorModel::TabChanged(int32_t index) {
  if (mode_ != kModeBrushSet) return;
  tabIndex_ = index;
  // Index 0 shows the method page and 1 the nib page; another index hides both. Nib-set mode has
  // no tabs and ignores the call.
  methodShown_ = index == 0;
  nibShown_ = index == 1;
  StateChanged();
}

bool TBrushEditorModel::WriteItem() {
  // The list's change that writing fires reloads nothing.
  TScopedFlag guard(busy_);
  if (mode_ == kModeNibSet) {
    CPenShapeObj* target = nibList_ ? nibList_->GetShape(nibList_->GetCurrentIndex()) : nullptr;
    if (!target || !context_.NibSet) return false;
    // Built aside, so that a nib that cannot be made leaves the set's nib
    // as it was.
    CPenShapeObj made;
    // The test stops at the first failure: if ToPenShape fails, Assign is not reached. Returning
    // false makes ButtonOKClick show the warning and leave Apply as it was.
    if (!working_->ToPenShape(&made) || !target->Assign(made)) return false;
    // Assign works on the shape alone, so the set is marked here, before ButtonOKClick has
    // UpdateSetPath read the flag.
    context_.NibSet->SetModified(true);
    nibList_->RefreshItems(true);
    return true;
  }
  if (!brushList_ || !brushList_->SaveParams(*working_)) return false;
  brushList_->RefreshItems(true);
  return true;
}

}  // namespace kp
