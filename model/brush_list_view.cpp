/*
 * Presents one list over two sources: brush objects in a set, narrowed to a kind or shown whole,
 * and the fixed slots of a legacy table. paintClass_ picks the source, and in brush-set mode
 * SetIndexOf turns a list position into a set position. Selecting an item remembers its position
 * and loads it into param_; edits change param_ and reach the brush or record only through a save.
 * In legacy mode selections and edits also go straight to the bound stroke. The popup is a second
 * instance on the same set, so a choice made there moves the set's current brush at once and must
 * be undone on cancel.
 */
#include "model/brush_list_view.h"

#include <algorithm>
#include <utility>

#include "paint/stroke.h"
#include "raster/host.h"
#include "raster/texts.h"
#include "kit/ui_colors.h"

namespace kp {

// param_ exists from construction on and is never replaced here, only refilled, so the methods
// dereference it without a null test.
TPenMethodListView::TPenMethodListView() : param_(std::make_unique<TPaintParam>(kFirstBrushKind)) {
  SetAllowedModes(AllowedModes({0, 1, 2, 3, 4, 5, 6, 7, 9}));
  InitialHint = Text(TextId::BrushListHint);
}

TPenMethodListView::~TPenMethodListView() = default;

void TPenMethodListView::SetManager(CPenMethodMngr* set, TStroke* stroke, TLegacyPenTable* table) {
  set_ = set;
  stroke_ = stroke;
  table_ = table;
  // Runs last, so that the binding step finds all three pointers already in place.
  FinishBinding();
}

CPenMethodMngr* TPenMethodListView::DetachManager() { return UnbindManager(); }

// ---- the filter -------------------------------------------------------------------------

void TPenMethodListView::SetKindFilter(uint8_t kind) {
  if (kind >= kBrushKinds || kind == kindFilter_) return;
  // Stored before the callback fires, so a handler reading KindFilter gets the new kind, and one
  // that sets the same kind again returns at the test above.
  kindFilter_ = kind;
  if (OnKindChange) OnKindChange(*this);
}

int32_t TPenMethodListView::RememberedSelection(int32_t kind) const {
  return (kind >= 0 && kind < kBrushKinds) ? remembered_[kind] : -1;
}

int32_t TPenMethodListView::RememberedSlot(int32_t group) const {
  return (group >= 0 && group < kLegacyPenGroups) ? rememberedSlot_[group] : -1;
}

int32_t TPenMethodListView::CountOfKind(int32_t kind) const {
  if (!set_) return 0;
  int32_t n = 0;
  for (int32_t i = 0; i < set_->Count(); ++i) n += GetPenMethodIndex(*set_->GetItem(i)) == kind;
  return n;
}

// Turns the n-th brush of the filter kind into its set position. n-- runs only on a brush of that
// kind: with kinds 0, 1, 0, 1, filter 1 and n = 1, index 1 lowers n to 0 and index 3 is returned.
int32_t TPenMethodListView::IndexOfKind(int32_t n) const {
  if (!set_ || n < 0 || n >= set_->Count()) return -1;
  for (int32_t i = 0; i < set_->Count(); ++i)
    if (GetPenMethodIndex(*set_->GetItem(i)) == kindFilter_ && n-- == 0) return i;
  return -1;
}

// The reverse of IndexOfKind: with kinds 0, 1, 0, 1 and filter 1, set index 3 counts two matches
// and gives 1. For a brush of another kind the result is the position of the last match before it,
// or −1, so callers set the filter first.
int32_t TPenMethodListView::FilteredPosition(int32_t setIndex) const {
  if (!set_ || !set_->IsValidIndex(setIndex)) return -1;
  int32_t n = 0;
  for (int32_t i = 0; i <= setIndex; ++i) n += GetPenMethodIndex(*set_->GetItem(i)) == kindFilter_;
  return n - 1;
}

CPenMethodObj* TPenMethodListView::GetPenMethod(int32_t index) const {
  return set_ ? set_->GetItem(SetIndexOf(index)) : nullptr;
}

TPenSettingR* TPenMethodListView::LegacyRecord(int32_t group, int32_t slot) const {
  if (!table_ || group < 0 || group >= kLegacyPenGroups || slot < 0 || slot >= kLegacyPenSlots)
    return nullptr;
  // Points into the bound table itself, so a write through it changes the owner's record, and the
  // pointer lasts only as long as that table.
  return &(*table_)[group][slot];
}

void TPenMethodListView::SetShowAll(bool value) {
  if (!BrushSetMode() || value == showAll_) return;
  showAll_ = value;
  RefreshItems(true);
}

// ---- the paint kind ---------------------------------------------------------------------

TPaintKind TPenMethodListView::GetPaintKind() const {
  return PaintKindOfSlot(paintClass_, kindFilter_, penGroup_);
}

// When the index yields no brush or record, param_ keeps its former values.
void TPenMethodListView::ReadParams(int32_t index) {
  if (BrushSetMode()) {
    if (const CPenMethodObj* m = GetPenMethod(index)) param_->FromPenMethod(*m);
  } else if (const TPenSettingR* r = LegacyRecord(penGroup_, index)) {
    param_->FromPenSetting(*r);
  }
}

void TPenMethodListView::SetPaintKind(TPaintKind kind) {
  if (kind >= kPaintKindCount) return;
  // Must come first: BrushSetMode tests paintClass_, and the branch below depends on the new
  // class.
  paintClass_ = GetPaintKindClass(kind);
  int32_t k;
  if (BrushSetMode()) {
    SetKindFilter(PenMethodIndexOfKind(kind));
    // Asked only after the filter has changed, so it answers with the position that belongs to the
    // new kind.
    k = GetCurrentIndex();
  } else {
    const uint8_t group = GetLegacySlot(kind);
    // A group outside the table leaves penGroup_ alone, which keeps it a valid index into
    // rememberedSlot_.
    if (group < kLegacyPenGroups) penGroup_ = group;
    param_->SetKind(kind);
    k = GetCurrentIndex();
  }
  ReadParams(k);
  SetCurrentIndex(k);
  RefreshItems(true);
  // Fires here as well because SetCurrentIndex returns without a change event when k is not a
  // valid item, as with a kind that has no brushes.
  DoChange();
}

// ---- items ------------------------------------------------------------------------------

int32_t TPenMethodListView::GetCount() const {
  // Does not look at table_: without a table the list still reports its slots, and LegacyRecord
  // answers null for each.
  if (!BrushSetMode()) return kLegacyPenSlots;
  if (showAll_) return set_ ? set_->Count() : 0;
  return CountOfKind(kindFilter_);
}

uint8_t TPenMethodListView::GetItemFlags(int32_t) {
  // The fixed flag is also what makes StoreMethod refuse to insert into the legacy slots.
  return BrushSetMode() ? 0 : static_cast<uint8_t>(lifFixed | lifNoRename);
}

std::string TPenMethodListView::GetItemText(int32_t index) {
  if (!BrushSetMode()) return {};
  const CPenMethodObj* m = GetPenMethod(index);
  return m ? m->Name() : std::string();
}

void TPenMethodListView::SetItemText(int32_t index, const std::string& text) {
  CPenMethodObj* m = BrushSetMode() ? GetPenMethod(index) : nullptr;
  // An unchanged name stops here, so it neither marks the set modified nor fires a change.
  if (!m || m->Name() == text) return;
  m->SetName(text);
  SetModified(true);
  DoChange();
}

// With a filter, the set's own current brush wins if it is of the filter kind; otherwise the
// remembered position counts. That falls back to 0 once the kind has shrunk: remembered 4 with
// three brushes left gives 0.
int32_t TPenMethodListView::GetCurrentIndex() const {
  if (!(Options() & lvoHasCurrent)) return -1;
  if (!BrushSetMode()) return rememberedSlot_[std::min<int32_t>(penGroup_, kLegacyPenGroups - 1)];
  if (!set_) return -1;
  if (showAll_) return set_->CurrentIndex();
  if (const CPenMethodObj* current = set_->GetCurrent(); current && GetPenMethodIndex(*current) == kindFilter_)
    return FilteredPosition(set_->CurrentIndex());
  const int32_t r = remembered_[kindFilter_];
  return r < CountOfKind(kindFilter_) ? r : 0;
}

void TPenMethodListView::SetCurrentIndex(int32_t index) {
  if (!IsValidIndex(index)) return;
  if (Options() & lvoHasCurrent) {
    if (BrushSetMode()) {
      if (!set_) return;
      if (showAll_) {
        set_->SetCurrentIndex(index);
        // A brush of no brush kind leaves the filter and the remembered
        // selections as they are.
        const uint8_t kind = GetPenMethodIndex(*set_->GetItem(index));
        if (kind < kBrushKinds) {
          // The filter has to change before FilteredPosition, which counts by it. With kinds 0, 1,
          // 0, 1, picking set index 3 sets filter 1 and remembers position 1 for that kind.
          SetKindFilter(kind);
          remembered_[kind] = FilteredPosition(index);
        }
      } else {
        remembered_[kindFilter_] = index;
        set_->SetCurrentIndex(IndexOfKind(index));
      }
      // Takes the list position in both cases, since GetPenMethod does the translation through
      // SetIndexOf.
      ReadParams(index);
    } else {
      rememberedSlot_[penGroup_] = index;
      ReadParams(index);
      if (stroke_) param_->ApplyToStroke(stroke_);
    }
  }
  // Outside the option test, so a list without a current item still marks the pressed item and
  // reports the choice.
  SetPressedIndex(index);
  DoChange();
}

bool TPenMethodListView::CanDeleteItem(int32_t index) {
  if (!IsValidIndex(index) || !BrushSetMode()) return false;
  const CPenMethodObj* m = GetPenMethod(index);
  // Keeps the last brush of a kind from being deleted. It counts the brush's own kind, not the
  // filter, because with all brushes shown the two can differ.
  return m && CountOfKind(GetPenMethodIndex(*m)) >= 2;
}

void TPenMethodListView::DrawItemImage(TMemoryGraphic& surface, const TRectLTRB& rect, int32_t index,
                                       uint8_t) {
  if (!IsValidIndex(index) || rect.r <= rect.l || rect.b <= rect.t) return;
  bool ok = false;
  std::unique_ptr<TPaintParam> param;
  if (BrushSetMode()) {
    if (const CPenMethodObj* m = GetPenMethod(index)) param = TPaintParam::CreateFromPenMethod(*m, ok);
  } else if (const TPenSettingR* r = LegacyRecord(penGroup_, index)) {
    param = TPaintParam::CreateFromPenSetting(*r, ok, GetPaintKind());
  }
  if (!param || !ok) return;
  const int32_t w = rect.r - rect.l, h = rect.b - rect.t;
  std::string key = param->PreviewKey();
  // The raw bytes of width and height join the key, so one brush drawn at two sizes gets two
  // cached pictures.
  key.append(reinterpret_cast<const char*>(&w), sizeof w).append(reinterpret_cast<const char*>(&h), sizeof h);
  auto found = previewCache_.find(key);
  if (found == previewCache_.end()) {
    std::unique_ptr<TChannel> coverage = param->RenderPreview(w, h);
    if (!coverage) return;
    // Empties the whole cache at the limit. This happens before the insertion, so found points at
    // the new entry and stays valid for the blend below.
    if (previewCache_.size() >= kPreviewCacheLimit) previewCache_.clear();
    found = previewCache_.emplace(std::move(key), std::move(coverage)).first;
  }
  // The mask drops the top byte of the window text colour and leaves its three low bytes.
  TPaintParam::BlendPreview(surface, rect, *found->second, UIColors().WindowText & 0x00FFFFFFu);
}

bool TPenMethodListView::AddMethod(std::unique_ptr<CPenMethodObj> method, bool refresh) {
  if (!set_) return false;
  // Taken before the addition: with three brushes of the filter kind it is 3, the position of a
  // new brush of that kind. Both this and Count() - 1 rely on Add putting the brush at the end.
  const int32_t before = GetCount();
  if (set_->Add(std::move(method)) < 0) return false;
  if (BrushSetMode()) SetModified(true);
  SelectItem(showAll_ ? set_->Count() - 1 : before, refresh);
  return true;
}

bool TPenMethodListView::StoreMethod(int32_t index, std::unique_ptr<CPenMethodObj> method, bool refresh) {
  // An index that names no item means append, which is how a copy dropped past the last brush is
  // stored.
  if (!IsValidIndex(index)) return AddMethod(std::move(method), refresh);
  // The method was passed by value, so a refusal here destroys the brush.
  if ((GetItemFlags(index) & lifFixed) || !set_) return false;
  // Before the brush shown at index: in a filtered list, before that
  // brush's place in the set.
  const int32_t at = SetIndexOf(index);
  if (at < 0 || set_->Insert(at, std::move(method)) != at) return false;
  if (BrushSetMode()) SetModified(true);
  SelectItem(index, refresh);
  return true;
}

bool TPenMethodListView::CopyItemTo(TkPListView& targetView, TTargetIndex target, TSourceIndex source,
                                    bool refresh) {
  auto* view = dynamic_cast<TPenMethodListView*>(&targetView);
  const CPenMethodObj* m = IsValidIndex(source.Value) ? GetPenMethod(source.Value) : nullptr;
  if (!view || !m || !view->CanReplaceItem(target.Value, this, source.Value)) return false;
  // The target gets its own object, so later edits to one brush do not show in the other.
  auto copy = CPenMethodObj::CreateCopy(*m);
  if (!copy) return false;
  return view->StoreMethod(target.Value, std::move(copy), refresh);
}

bool TPenMethodListView::NewItem(bool refresh) {
  return NewThroughEditor(&IPresetEditors::RunBrushEditor, true, refresh);
}

bool TPenMethodListView::DeleteItem(int32_t index, bool refresh) {
  // Passes both positions because they differ under a filter: list position 1 may be set index 3.
  return DeleteFromSet(index, SetIndexOf(index), refresh);
}

bool TPenMethodListView::EditItem(int32_t) { return EditThroughEditor(&IPresetEditors::RunBrushEditor); }

// ---- parameters -------------------------------------------------------------------------

void TPenMethodListView::ParamChanged() {
  // In brush-set mode an edit stays in param_ until it is saved; in legacy mode the stroke takes
  // it right away.
  if (!BrushSetMode() && stroke_) param_->ApplyToStroke(stroke_);
  DoChange();
}

TPaintParam* TPenMethodListView::SaveParamToItem() {
  if (!set_) return nullptr;
  if (BrushSetMode()) {
    if (CPenMethodObj* m = GetPenMethod(GetCurrentIndex())) param_->ToPenMethod(*m);
    SetModified(true);
    DoChange();
  } else if (TPenSettingR* r = LegacyRecord(penGroup_, GetCurrentIndex())) {
    param_->ToPenSetting(*r);
  }
  return param_.get();
}

bool TPenMethodListView::SaveCurrentItem() {
  SaveParamToItem();
  return true;
}

bool TPenMethodListView::SaveParams(const TPaintParam& params) {
  CPenMethodObj* m = BrushSetMode() && set_ ? GetPenMethod(GetCurrentIndex()) : nullptr;
  // The brush is tried first, so when it cannot take the parameters, param_ is not touched and no
  // event fires.
  if (!m || !params.ToPenMethod(*m)) return false;
  param_->Assign(params);
  SetModified(true);
  DoChange();
  return true;
}

void TPenMethodListView::SetFloatParam(int32_t index, float value) {
  TPaintParam& p = *param_;
  switch (index) {
    case kParamOpacity: p.SetOpacity(value); break;
    case kParamSpacing: p.SetSpacing(value); break;
    case kParamEffect1: p.SetEffect(value); break;
    case kParamEffect2: p.SetEnv(value); break;
    case kParamEffect3: p.SetSpeed(value); break;
    case kParamGamma: p.SetGamma(value); break;
    case kParamWidth: p.SetWidth(value); break;
    case kParamMinSize: p.SetMinSize(value); break;
    case kParamAspect: p.SetAspect(value); break;
    case kParamRotation: p.SetRotation(value); break;
    case kParamHardness: p.SetHardness(value); break;
    case kParamMinDensity: p.SetMinDensity(value); break;
    case kParamBitmapScale: p.SetNibScale(value); break;
    // An unknown index changes no parameter, yet ParamChanged still runs.
    default: break;
  }
  ParamChanged();
}

void TPenMethodListView::SetIntParam(int32_t index, uint8_t value) {
  TPaintParam& p = *param_;
  switch (index) {
    case kParamPressureOpacity: p.SetPressureOpacity(value != 0); break;
    case kParamPressureSize: p.SetPressureSize(value != 0); break;
    case kParamUseGradation: p.SetUseGradation(value != 0); break;
    case kParamUseTone: p.SetUseTone(value != 0); break;
    // The one case that passes the byte on as a number; the others reduce it to zero or nonzero.
    case kParamCurve: p.SetFalloffKind(value); break;
    case kParamEdge: p.SetEdge(value != 0); break;
    case kParamNoAntiAlias: p.SetNibOption(value != 0); break;
    default: break;
  }
  ParamChanged();
}

void TPenMethodListView::SetParamName(bool keep, const std::string& name) {
  // With keep set the name stays, but the change is still announced.
  if (!keep) param_->SetName(name);
  ParamChanged();
}

void TPenMethodListView::SetFalloffParam(uint8_t value) { SetIntParam(kParamCurve, value); }

void TPenMethodListView::SetPenShape(const CPenShapeObj* nib) {
  param_->FromPenShape(nib);
  DoChange();
}

// ---- the popup --------------------------------------------------------------------------

bool TPenMethodListView::CreatePopup() { return BrushSetMode() && TPresetListView::CreatePopup(); }

std::unique_ptr<TkPListView> TPenMethodListView::BuildPopupList() {
  if (!set_ || set_->Count() == 0) return nullptr;
  auto list = std::make_unique<TPenMethodListView>();
  // The options come before SetPaintKind, because GetCurrentIndex answers −1 without lvoHasCurrent
  // and no brush would be selected.
  list->SetOptions(lvoHasCurrent | lvoDoubleClickEdits);
  list->SetManager(set_, nullptr, nullptr);
  TPaintKind kind;
  if (const CPenMethodObj* current = set_->GetCurrent(); current && GetPenMethodPaintKind(kind, *current))
    list->SetPaintKind(kind);
  // Set after the paint kind, so the kind and its remembered position are settled while the list
  // is still filtered.
  list->SetShowAll(true);
  const int32_t stored = Settings().IntOr("window", "PopBrushListType", -1);
  // The range test comes before the shift, which would be undefined for the −1 of a missing
  // setting. A stored 8 is in range but not among the constructor's modes, so it falls back to
  // lvmListSmall.
  const bool allowed = stored >= 0 && stored <= 15 && (list->AllowedModeSet() & (1u << stored));
  list->SetDisplayMode(static_cast<uint8_t>(allowed ? stored : lvmListSmall));
  list->RefreshItems(true);
  return list;
}

void TPenMethodListView::PopupItemChanged() {
  if (auto* list = Popup() ? dynamic_cast<TPenMethodListView*>(Popup()->List()) : nullptr;
      list && list->KindFilter() != kindFilter_)
    SetKindFilter(list->KindFilter());
  TPresetListView::PopupItemChanged();
}

void TPenMethodListView::PopupClosed() {
  IListPopup* popup = Popup();
  if (!popup) return;
  if (popup->CloseResult() == 1) {
    DoChange();
  } else {
    // The popup's list shows every brush and may have switched this list's
    // filter: the brush current at the opening brings its kind back first.
    const int32_t saved = PopupIndexAtOpen();
    if (set_ && set_->IsValidIndex(saved)) {
      const uint8_t kind = GetPenMethodIndex(*set_->GetItem(saved));
      if (kind < kBrushKinds) SetKindFilter(kind);
    }
    // saved is a set position, so it is converted against the filter restored above. If it no
    // longer names a brush, the conversion gives −1.
    SetCurrentIndex(FilteredPosition(saved));
  }
  RefreshItems(true);
  // Cut before the popup is freed, so its list cannot call back while it is being taken down.
  if (TkPListView* list = popup->List()) list->OnChange = nullptr;
  FreePopup();
}

}  // namespace kp
