/*
 * Keeps editable left and right sets of five preset kinds and shows one kind at a time through a
 * pair of lists, with no window code of its own. SetPage builds the lists and previews for a kind,
 * binds them to the sets and replaces the old pair. A change in a list comes back through OnChange
 * to UpdateSides, which refreshes the previews and tells the form. Menu commands run on the side
 * that PopupPopup recorded, so that call has to come before MenuClick. page_ picks the sets and
 * decides the casts, so it has to match the class of the lists in place.
 */
#include "model/preset_file_editor.h"

#include <array>
#include <new>
#include <utility>

#include "files/preset_sets.h"
#include "paint/paint_param.h"
#include "paint/preset_file.h"
#include "raster/out_of_memory.h"
#include "raster/texts.h"
#include "model/brush_list_view.h"
#include "model/preset_editor.h"
#include "model/preset_list_views.h"

namespace kp {

namespace {

// The display modes the swatch list's menu never offers.
constexpr uint16_t kSwatchHiddenModes = AllowedModes({lvmIconSmall, lvmIcon});

std::unique_ptr<TkPListView> MakePageList(uint8_t page) {
  switch (page) {
    case pfpBrush: return std::make_unique<TPenMethodListView>();
    case pfpNib: return std::make_unique<TPenNibListView>();
    case pfpSwatch: return std::make_unique<TSwatchListView>();
    case pfpGradation: return std::make_unique<TGradientListView>();
    case pfpTone: return std::make_unique<TToneListView>();
    default: return nullptr;
  }
}

}  // namespace

TPresetFileModel::TPresetFileModel(TListMaker maker) : maker_(std::move(maker)) {
  for (int32_t side : {kLeft, kRight}) {
    brushes_[side] = std::make_unique<CPenMethodMngr>();
    nibs_[side] = std::make_unique<CPenShapeMngr>();
    swatches_[side] = std::make_unique<TSwatchMngr>();
    gradations_[side] = std::make_unique<CGradMngr>(false);
    tones_[side] = std::make_unique<CToneMngr>();
  }
  // The default sets, from their files or built in, start unchanged, as
  // in the tool window (the built-in items are added one by one, which
  // marks a set modified).
  LoadDefault(*brushes_[kLeft], true);
  brushes_[kLeft]->SetModified(false);
  LoadDefault(*nibs_[kLeft], true);
  nibs_[kLeft]->SetModified(false);
  swatches_[kLeft]->LoadDefault(true);
  swatches_[kLeft]->SetModified(false);
  gradations_[kLeft]->LoadDefault(true);
  gradations_[kLeft]->SetModified(false);
  LoadDefault(*tones_[kLeft], true);
  tones_[kLeft]->SetModified(false);

  const std::string item = Text(TextId::PresetWordItem), set = Text(TextId::PresetWordSet);
  menu_.Add(FormatText(TextId::PresetMenuDuplicate, {item, ""}), pemDuplicate, [this] { MenuClick(pemDuplicate); });
  menu_.Add(FormatText(TextId::PresetMenuDelete, {item, ""}), pemDelete, [this] { MenuClick(pemDelete); });
  menu_.AddSeparator();
  for (int32_t i = 0; i < 7; ++i) {
    const int32_t id = pemDispText + i;
    menu_.Add(PresetEditorDisplayCaption(id), id, [this, id] { MenuClick(id); });
  }
  menu_.AddSeparator();
  menu_.Add(FormatText(TextId::PresetMenuSetRevert, {set, "..."}), pemSetRevert, [this] { MenuClick(pemSetRevert); });
  menu_.Add(FormatText(TextId::PresetMenuSetAppend, {set, "..."}), pemSetAppend, [this] { MenuClick(pemSetAppend); });
  menu_.Add(Text(TextId::PresetFileSetSave), pemSetSave, [this] { MenuClick(pemSetSave); });
  menu_.Add(Text(TextId::PresetEditorSetReplace), pemSetOpen, [this] { MenuClick(pemSetOpen); });

  // page_ is still pfpNone here, so this is a real switch and not the early return for the current
  // page. The hooks are unset, so no form hears of these first lists. Should the switch fail, List
  // and Preview give null and Path an empty string.
  SetPage(pfpBrush);
  // A left set built from the kind's own items where no default file could
  // be read counts as changed; that is no change of the user's.
  modifiedAtStart_ = ModifiedFlags();
}

// The hooks are cleared first so that nothing done here reaches the form. Each list loses its set
// while that set still exists, since the sets are members and go after this body. The previews go
// here too, before nibInfo_, whose bytes a nib preview may be showing.
TPresetFileModel::~TPresetFileModel() {
  OnListsLeaving = nullptr;
  OnListsChanged = nullptr;
  OnStateChange = nullptr;
  for (auto& list : lists_) {
    if (!list) continue;
    list->OnChange = nullptr;
    UnbindList(*list);
    list.reset();
  }
  for (auto& preview : previews_) preview.reset();
}

std::string TPresetFileModel::PageCaption(int32_t page) {
  static constexpr TextId kCaptions[] = {TextId::PresetFilePageBrush, TextId::PresetFilePageNib,
                                         TextId::PresetFilePageSwatch, TextId::PresetFilePageGradation,
                                         TextId::PresetFilePageTone};
  return page >= 0 && page < kPresetFilePages ? Text(kCaptions[page]) : std::string();
}

TRectXYWH TPresetFileModel::ListBox(int32_t side) {
  // The left list covers x 128 to 337 and the right one starts at 350, a gap of 12. A side other
  // than kRight gets the left box.
  return {side == kRight ? 350 : 128, 30, 210, 291};
}

TRectXYWH TPresetFileModel::PreviewBox(int32_t side) {
  return {side == kRight ? 350 : 128, 328, 210, 80};
}

// ---- the page switch -------------------------------------------------------------------------

std::unique_ptr<TkPListView> TPresetFileModel::MakeList(uint8_t page, int32_t side) {
  return TryAllocateOr(nullptr, [&] { return maker_ ? maker_(page, side) : MakePageList(page); });
}

// A maker from outside can return a list of another class. BindList and UpdateSide use
// static_cast, so the class has to be proved here before the list is bound. A null list fails the
// same test, because dynamic_cast of null gives null.
bool TPresetFileModel::IsPageList(uint8_t page, TkPListView* list) {
  switch (page) {
    case pfpBrush: return dynamic_cast<TPenMethodListView*>(list) != nullptr;
    case pfpNib: return dynamic_cast<TPenNibListView*>(list) != nullptr;
    case pfpSwatch: return dynamic_cast<TSwatchListView*>(list) != nullptr;
    case pfpGradation: return dynamic_cast<TGradientListView*>(list) != nullptr;
    case pfpTone: return dynamic_cast<TToneListView*>(list) != nullptr;
    default: return false;
  }
}

void TPresetFileModel::BindList(uint8_t page, int32_t side, TkPListView& list) {
  // Options and bounds go in before the set. Binding a swatch, gradation or tone list reads
  // lvoHasCurrent to choose the pressed item, and a swatch list writes its cell size and grid into
  // the set's Layout at that moment.
  list.SetOptions(kListOptions);
  list.SetDisplayMode(kNewListMode);
  const TRectXYWH box = ListBox(side);
  list.SetBounds(box.x, box.y, box.w, box.h);
  switch (page) {
    case pfpBrush: {
      auto& brushes = static_cast<TPenMethodListView&>(list);
      brushes.SetShowAll(true);
      brushes.SetManager(brushes_[side].get(), nullptr, nullptr);
      break;
    }
    case pfpNib: {
      auto& nibs = static_cast<TPenNibListView&>(list);
      // Without the built-in nib a list index equals the set's index. Hiding it while no set is
      // bound also spares the set a change of its current item, which SetBuiltinItem would
      // otherwise make.
      nibs.SetBuiltinItem(false);
      nibs.SetManager(nibs_[side].get());
      break;
    }
    // Lent, not given: SetManager of this class takes ownership and would free the set along with
    // the list.
    case pfpSwatch: static_cast<TSwatchListView&>(list).LendManager(swatches_[side].get()); break;
    case pfpGradation: static_cast<TGradientListView&>(list).SetManager(gradations_[side].get()); break;
    case pfpTone: static_cast<TToneListView&>(list).SetManager(tones_[side].get()); break;
    default: break;
  }
}

void TPresetFileModel::UnbindList(TkPListView& list) {
  if (auto* brushes = dynamic_cast<TPenMethodListView*>(&list))
    brushes->DetachManager();
  else if (auto* nibs = dynamic_cast<TPenNibListView*>(&list))
    nibs->DetachManager();
  else if (auto* swatches = dynamic_cast<TSwatchListView*>(&list))
    swatches->DetachManager();  // a lent set: the list hands back nothing
  else if (auto* gradations = dynamic_cast<TGradientListView*>(&list))
    gradations->DetachManager();
  else if (auto* tones = dynamic_cast<TToneListView*>(&list))
    tones->DetachManager();
}

// The brush and nib pages share one preview class, because UpdateSide feeds both with a TNibInfo.
// The left box serves both sides, since just its width and height are used and these are the same
// on the right.
std::unique_ptr<TPresetPreview> TPresetFileModel::MakePreview(uint8_t page) const {
  std::unique_ptr<TPresetPreview> preview;
  switch (page) {
    case pfpBrush:
    case pfpNib: preview = std::make_unique<TPenNibPreview>(); break;
    case pfpSwatch: preview = std::make_unique<TSwatchPreview>(); break;
    case pfpGradation: preview = std::make_unique<TGradientPreview>(); break;
    default: preview = std::make_unique<TTonePreview>(); break;
  }
  const TRectXYWH box = PreviewBox(kLeft);
  preview->SetBounds(box.w, box.h);
  return preview;
}

// Works out the mode to show and leaves modes_ alone. A side that remembers lvmIconSmall shows
// lvmList on the nib page and lvmIconSmall again on the tone page, unless another mode was chosen
// in between.
uint8_t TPresetFileModel::AdjustedMode(uint8_t page, uint8_t mode) const {
  if (page == pfpNib && mode == lvmIconSmall) return lvmList;
  if (page == pfpSwatch && (mode == lvmIconSmall || mode == lvmIcon)) return lvmListLarge;
  return mode;
}

bool TPresetFileModel::SetPage(uint8_t page) {
  if (page == page_ || page >= kPresetFilePages) return page == page_;
  // Both new lists are made before either is bound: a list that cannot be
  // made leaves the other unbound, so freeing it touches no set.
  std::unique_ptr<TkPListView> made[2];
  std::unique_ptr<TPresetPreview> previews[2];
  for (int32_t side : {kLeft, kRight}) {
    made[side] = MakeList(page, side);
    if (!IsPageList(page, made[side].get())) return false;
  }
  // The previews are made before anything is bound too, so a failed allocation here still leaves
  // the old page whole.
  if (!TryAllocate([&] {
        previews[kLeft] = MakePreview(page);
        previews[kRight] = MakePreview(page);
      }))
    return false;
  for (int32_t side : {kLeft, kRight}) BindList(page, side, *made[side]);

  if (OnListsLeaving) OnListsLeaving();
  for (int32_t side : {kLeft, kRight}) {
    if (lists_[side]) {
      // Silenced before unbinding: a change reported now would run UpdateSides halfway through the
      // exchange, with page_ still naming the old page.
      lists_[side]->OnChange = nullptr;
      UnbindList(*lists_[side]);
    }
    // The old list and preview go at the end of the switch.
    std::swap(lists_[side], made[side]);
    std::swap(previews_[side], previews[side]);
    lists_[side]->OnChange = [this](TkPListView&) { UpdateSides(); };
  }
  // Has to be set before the lists are touched again. Choosing a mode or an item can report a
  // change, and UpdateSide then casts lists and previews by page_.
  page_ = page;
  for (int32_t side : {kLeft, kRight}) lists_[side]->SetDisplayMode(AdjustedMode(page, modes_[side]));
  for (int32_t side : {kLeft, kRight}) lists_[side]->SelectItem(0, true);
  // Called outright, since item 0 of an empty set is not a valid index and selecting it may report
  // nothing.
  UpdateSides();
  if (OnListsChanged) OnListsChanged();
  return true;
}

// ---- the two sides ---------------------------------------------------------------------------

std::string TPresetFileModel::Path(int32_t side) const {
  const int32_t s = Side(side);
  switch (page_) {
    case pfpBrush: return brushes_[s]->FileName();
    case pfpNib: return nibs_[s]->FileName();
    case pfpSwatch: return swatches_[s]->FileName();
    case pfpGradation: return gradations_[s]->FileName();
    case pfpTone: return tones_[s]->FileName();
    default: return {};
  }
}

bool TPresetFileModel::PathModified(int32_t side) const {
  const int32_t s = Side(side);
  switch (page_) {
    case pfpBrush: return brushes_[s]->Modified();
    case pfpNib: return nibs_[s]->Modified();
    case pfpSwatch: return swatches_[s]->Modified();
    case pfpGradation: return gradations_[s]->Modified();
    case pfpTone: return tones_[s]->Modified();
    default: return false;
  }
}

std::array<bool, 2 * kPresetFilePages> TPresetFileModel::ModifiedFlags() const {
  std::array<bool, 2 * kPresetFilePages> flags{};
  for (int32_t s : {kLeft, kRight}) {
    // A set's slot is side * 5 + page: the right nib set is 1 * 5 + 1 = 6. modifiedAtStart_ has
    // the same layout, so the two arrays compare slot by slot.
    bool* side = flags.data() + s * kPresetFilePages;
    side[pfpBrush] = brushes_[s]->Modified();
    side[pfpNib] = nibs_[s]->Modified();
    side[pfpSwatch] = swatches_[s]->Modified();
    side[pfpGradation] = gradations_[s]->Modified();
    side[pfpTone] = tones_[s]->Modified();
  }
  return flags;
}

bool TPresetFileModel::AnySetModified() const {
  const auto now = ModifiedFlags();
  for (size_t i = 0; i < now.size(); ++i)
    if (now[i] && !modifiedAtStart_[i]) return true;
  return false;
}

void TPresetFileModel::UpdateSide(int32_t side) {
  TkPListView* list = lists_[side].get();
  TPresetPreview* preview = previews_[side].get();
  if (!list || !preview) return;
  const bool items = list->GetCount() > 0;
  switch (page_) {
    case pfpBrush: {
      TNibInfo info{};
      // An empty list leaves info zeroed, so the preview does not go on showing the nib of an item
      // that is gone.
      if (items) static_cast<TPenMethodListView*>(list)->GetPaintParam().GetNibInfo(info);
      static_cast<TPenNibPreview*>(preview)->SetNibParams(info);
      break;
    }
    case pfpNib: {
      // The preview lets go of the old bytes before they are freed.
      static_cast<TPenNibPreview*>(preview)->SetNibParams(TNibInfo{});
      FreeNibInfo(nibInfo_[side]);
      TNibInfo info{};
      // info refers to bytes that nibInfo_ owns, which is why that is a member and not a local:
      // the preview uses them after this call. The items test matters because GetSelectedShape
      // falls back to the built-in nib when the set has no current one.
      if (items && NibInfoFromPenShape(static_cast<TPenNibListView*>(list)->GetSelectedShape(), nibInfo_[side]))
        info = nibInfo_[side].Info();
      static_cast<TPenNibPreview*>(preview)->SetNibParams(info);
      break;
    }
    case pfpSwatch:
      static_cast<TSwatchPreview*>(preview)->SetColor(
          items ? static_cast<TSwatchListView*>(list)->GetSelectedColor() : 0xFFFFFFFFu);
      break;
    case pfpGradation: {
      auto* gradations = static_cast<TGradientListView*>(list);
      TGradAttr attributes;
      InitGradAttr(attributes);
      // The gradation comes from the item in the set, its attributes from the working copy;
      // without a current item the initial attributes stay.
      const CGradObj* current = items ? gradations->GetCurrentGradation() : nullptr;
      if (current) gradations->GetGradationOptions(attributes);
      static_cast<TGradientPreview*>(preview)->SetGradation(current, attributes);
      break;
    }
    case pfpTone: {
      // Every item of a tone set is a bitmap pattern or a tone, both CPat8.
      const CPatObj* pattern = items ? static_cast<TToneListView*>(list)->GetCurrentPattern() : nullptr;
      static_cast<TTonePreview*>(preview)->SetPattern(static_cast<const CPat8*>(pattern));
      break;
    }
    default: break;
  }
}

void TPresetFileModel::UpdateSides() {
  UpdateSide(kLeft);
  UpdateSide(kRight);
  StateChanged();
}

// ---- the menu --------------------------------------------------------------------------------

void TPresetFileModel::PopupPopup(int32_t side) {
  // With -1 List() gives null, so the entries are disabled and MenuClick does nothing.
  menuSide_ = ValidSide(side) ? side : -1;
  UpdatePopupItems(List(menuSide_));
}

void TPresetFileModel::UpdatePopupItems(TkPListView* list) {
  auto& e = menu_.Entries();
  const int32_t count = list ? list->GetCount() : 0, current = list ? list->GetCurrentIndex() : -1;
  // The target is count, one past the last item, because MenuClick appends the duplicate there.
  e[pemDuplicate].Enabled = list && list->CanReplaceItem(count, list, current);
  e[pemDelete].Enabled = list && list->CanDeleteItem(current);
  uint16_t allowed = list ? list->AllowedModeSet() : 0;
  // The swatch list's own mask may contain the two icon modes, but AdjustedMode replaces them with
  // the large list on this page, so they are not offered.
  if (page_ == pfpSwatch) allowed = static_cast<uint16_t>(allowed & ~kSwatchHiddenModes);
  for (int32_t id = pemDispText; id <= pemDispListL; ++id) {
    const int32_t mode = PresetEditorMenuMode(id);
    const bool offered = (allowed & (1u << mode)) != 0;
    e[id].Visible = offered;
    e[id].Enabled = offered;
    e[id].Checked = list && mode == list->DisplayMode();
  }
  const std::string file = ValidSide(menuSide_) ? Path(menuSide_) : std::string();
  e[pemSetRevert].Enabled = list && list->GetModified() && !file.empty() && PresetFileExists(file);
  e[pemSetAppend].Enabled = list != nullptr;
  e[pemSetOpen].Enabled = list != nullptr;
  e[pemSetSave].Enabled = list && count > 0;
}

// Works on the side PopupPopup stored; without one it returns at once. The ids not listed in the
// switch are taken as display modes.
void TPresetFileModel::MenuClick(int32_t item) {
  const int32_t side = menuSide_;
  TkPListView* list = List(side);
  if (!list) return;
  switch (item) {
    case pemDuplicate: list->DuplicatePressedItem(list->GetCount(), true); break;
    case pemDelete: list->DeleteItem(list->GetCurrentIndex(), true); break;
    case pemSetRevert:
    case pemSetAppend:
    case pemSetOpen: LoadSet(side, item); break;
    case pemSetSave: SaveSet(side); break;
    default: {
      const int32_t mode = PresetEditorMenuMode(item);
      if (mode < 0 || !(list->AllowedModeSet() & (1u << mode))) return;
      list->SetDisplayMode(static_cast<uint8_t>(mode));
      modes_[side] = static_cast<uint8_t>(mode);
      break;
    }
  }
  // Loading and saving can change a set's file name and modified flag without the list reporting
  // it, so both sides are refreshed here.
  UpdateSides();
}

void TPresetFileModel::LoadSet(int32_t side, int32_t item) {
  TkPListView& list = *lists_[side];
  if (item == pemSetRevert) {
    // A copy of the name, because loading writes to the very set that holds it.
    const std::string file = Path(side);
    switch (page_) {
      case pfpBrush: LoadFromFile(*brushes_[side], file, false); break;
      case pfpNib: LoadFromFile(*nibs_[side], file, false); break;
      case pfpSwatch: swatches_[side]->LoadFromFile(file, false); break;
      case pfpGradation: gradations_[side]->LoadFromFile(file, false); break;
      case pfpTone: LoadFromFile(*tones_[side], file, false); break;
      default: return;
    }
    list.SelectItem(0, true);
    return;
  }
  const bool append = item == pemSetAppend;
  switch (page_) {
    case pfpBrush: OpenWithDialog(*brushes_[side], append); break;
    case pfpNib: OpenWithDialog(*nibs_[side], append); break;
    case pfpSwatch: swatches_[side]->OpenWithDialog(append); break;
    case pfpGradation: gradations_[side]->OpenWithDialog(append); break;
    case pfpTone: OpenWithDialog(*tones_[side], append); break;
    default: return;
  }
  if (list.IsValidIndex(0)) list.SetCurrentIndex(0);
  list.RefreshItems(true);
}

void TPresetFileModel::SaveSet(int32_t side) {
  switch (page_) {
    case pfpBrush: SaveWithDialog(*brushes_[side]); break;
    case pfpNib: SaveWithDialog(*nibs_[side]); break;
    case pfpSwatch: swatches_[side]->SaveWithDialog(); break;
    case pfpGradation: gradations_[side]->SaveWithDialog(); break;
    case pfpTone: SaveWithDialog(*tones_[side]); break;
    default: return;
  }
  TkPListView& list = *lists_[side];
  // Setting the index to itself moves nothing, but the nib, gradation and tone lists report a
  // change for it, so listeners read the set again after the save.
  list.SetCurrentIndex(list.GetCurrentIndex());
  list.RefreshItems(true);
}

// ---- the wheel -------------------------------------------------------------------------------

bool TPresetFileModel::FormMouseWheel(uint32_t shift, int32_t delta, TPoint point) {
  for (const auto& list : lists_) {
    if (!list) continue;
    // The point is made relative to the list, and the right and bottom edges lie outside: x 337
    // gives 209 and hits the left list, x 338 gives 210 and hits neither.
    const TPoint at{point.x - list->Left(), point.y - list->Top()};
    if (at.x < 0 || at.y < 0 || at.x >= list->Width() || at.y >= list->Height()) continue;
    return list->DoMouseWheel(shift, delta, at);
  }
  return false;
}

}  // namespace kp
