/*
 * Lists the swatches, nibs, gradations and tones of a preset set and lets the user pick, copy,
 * store, edit and delete them. A view keeps a pointer to its set and reads items from it on
 * demand. For nibs, gradations and tones the set also holds the current index, used while
 * lvoHasCurrent is on, whereas the pressed index belongs to the view. Changes are made in the set
 * and reported through DoChange or a new selection. Creating and editing go through
 * PresetEditors(). A set that a view does not own has to be detached before it is freed.
 */
#include "model/preset_list_views.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "paint/nib_preview.h"
#include "paint/pattern.h"
#include "raster/texts.h"
#include "kit/ui_colors.h"

namespace kp {

namespace {

bool IsHighlighted(uint8_t state) { return state == lisCurrent || state == lisPressed; }

uint32_t* PresetImageRow(TMTC& image, int32_t y) { return static_cast<uint32_t*>(image.PixelAddress(0, y)); }

// The render image takes the rectangle's size; false when it cannot.
bool SizePresetImage(TMTC& image, const TRectLTRB& r) {
  // An empty or inverted rectangle answers false, and the callers then skip the item's picture.
  // The image is kept between cells and resized when the size differs; it is checked afterwards
  // because Resize may not have reached the wanted size.
  const int32_t w = r.r - r.l, h = r.b - r.t;
  if (w <= 0 || h <= 0) return false;
  if (image.Width != w || image.Height != h) image.Resize(w, h);
  return image.IsValid() && image.Width == w && image.Height == h;
}

}  // namespace

// ---- shared -----------------------------------------------------------------------------

bool TPresetListView::CreatePopup() {
  if (Popup()) return false;
  std::unique_ptr<TkPListView> list = BuildPopupList();
  if (!list) return false;
  // Read before the list is moved into the popup, since list is null after that.
  const int32_t saved = list->GetCurrentIndex();
  std::unique_ptr<IListPopup> popup = Host().MakePopup(*this, std::move(list));
  if (!popup) return false;
  return OpenPopup(std::move(popup), saved);
}

void TPresetListView::PopupItemChanged() {
  if (auto* list = Popup() ? dynamic_cast<TPresetListView*>(Popup()->List()) : nullptr;
      list && list->OnPopupControlsUpdate)
    list->OnPopupControlsUpdate();
  TkPListView::PopupItemChanged();
}

bool TPresetListView::NewThroughEditor(bool (IPresetEditors::*run)(), bool answerEditor, bool refresh) {
  // The new item starts as a copy of the current one, added at the end, and the editor then runs.
  // The caller chooses the answer: nibs report the editor's result, gradations and tones whether
  // the copy was made.
  const bool copied = CopyItem(GetCount(), GetCurrentIndex(), true);
  const bool ok = (PresetEditors().*run)();
  SelectItem(GetCurrentIndex(), refresh);
  return answerEditor ? ok : copied;
}

bool TPresetListView::EditThroughEditor(bool (IPresetEditors::*run)()) {
  const bool ok = (PresetEditors().*run)();
  SelectItem(GetCurrentIndex(), true);
  return ok;
}

void TPresetListView::SetOptionsFramed(uint16_t options) {
  if (options == Options()) return;
  SetOptionsQuiet(options);
  SetImageMarginAndFrame(true, true);
  Redraw();
}

void TPresetListView::SelectAfterDelete(int32_t index, int32_t c, bool refresh) {
  // Expects the item to be gone from the set already, so GetCount() is the new count. With c = 5,
  // deleting item 2 gives 4, the same item at its new place. Deleting item 5, the last of six,
  // gives min(5, 4) = 4, its neighbour. Deleting the one item left gives min(0, -1) = -1.
  SelectItem(index < c ? c - 1 : std::min(c, GetCount() - 1), refresh);
}

// ---- swatches ---------------------------------------------------------------------------

TSwatchListView::TSwatchListView() : own_(std::make_unique<TSwatchMngr>()) {
  // set_ is the set in use and own_ the one to free. They are equal for an owned set, and own_ is
  // null while the set is lent. A new view owns an empty set, so it works before one is given.
  set_ = own_.get();
  SetAllowedModes(AllowedModes({0, 1, 2, 3, 4, 5, 6}));
  SetCellTable(kSwatchCellTable);
  SetDisplayMode(lvmIconSmall);
}

TSwatchListView::~TSwatchListView() = default;

void TSwatchListView::SetManager(std::unique_ptr<TSwatchMngr> set) {
  if (!set) return;
  // The set the view holds already: taking it over again would free it
  // under the view's feet.
  if (set.get() == set_) {
    if (set.get() == own_.get()) (void)set.release();
    return;
  }
  // An owned old set is freed by this assignment, so set_ is pointed at the new one before
  // anything reads it. A lent old set is left to its owner.
  own_ = std::move(set);
  set_ = own_.get();
  WriteLayout();
  SetPressedIndex(0);
  if (Options() & lvoHasCurrent) SetCurrentIndex(0);
  RefreshItems(true);
  DrawDropButton();
  ManagerChanged();
}

// The caller stays the owner and has to keep the set alive until DetachManager is called or
// another set replaces it. The view's own set, if it has one, is freed here.
void TSwatchListView::LendManager(TSwatchMngr* set) {
  if (!set || set == set_) return;
  own_.reset();
  set_ = set;
  WriteLayout();
  SetPressedIndex(0);
  if (Options() & lvoHasCurrent) SetCurrentIndex(0);
  RefreshItems(true);
  DrawDropButton();
  ManagerChanged();
}

// Hands back the owned set, or null when it was lent. A fresh empty set takes its place, so set_
// does not point at something the caller may free next.
std::unique_ptr<TSwatchMngr> TSwatchListView::DetachManager() {
  std::unique_ptr<TSwatchMngr> handed = std::move(own_);
  own_ = std::make_unique<TSwatchMngr>();
  set_ = own_.get();
  return handed;
}

void TSwatchListView::WriteLayout() {
  if (!set_) return;
  const TRasterSize cell = GetCellSize();
  const TRasterSize grid = GridSize();
  set_->Layout.CellWidth = cell.Width;
  set_->Layout.CellHeight = cell.Height;
  set_->Layout.Columns = grid.Width;
  set_->Layout.Rows = grid.Height;
}

void TSwatchListView::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  TkPListView::SetBounds(left, top, width, height);
  WriteLayout();
}

bool TSwatchListView::SetCellSize(TRasterSize size) {
  const bool changed = TkPListView::SetCellSize(size);
  if (set_) {
    set_->Layout.CellWidth = size.Width;
    set_->Layout.CellHeight = size.Height;
  }
  return changed;
}

int32_t TSwatchListView::GetCount() const { return set_ ? set_->Count() : 0; }

uint32_t TSwatchListView::GetItemColor(int32_t index) const {
  const TSwatchItem* item = set_ ? set_->GetItem(index) : nullptr;
  return item ? item->Color : 0;
}

// Does not mark the set modified; EditItem does that before calling.
void TSwatchListView::SetItemColor(int32_t index, uint32_t colour) {
  TSwatchItem* item = set_ ? set_->GetItem(index) : nullptr;
  if (!item) return;
  item->Color = colour;
  DoChange();
}

uint32_t TSwatchListView::GetSelectedColor() const {
  if (Options() & lvoHasCurrent) {
    const int32_t c = GetCurrentIndex();
    if (set_ && set_->IsValidIndex(c)) return GetItemColor(c);
  }
  return DefaultColor;
}

std::string TSwatchListView::GetItemText(int32_t index) {
  const uint32_t c = GetItemColor(index);
  // The colour is read as 0xAARRGGBB and the parts are padded to three digits: 0xFFFF8000 gives R
  // 255, G 128, B 000.
  return FormatText("R %3.3d, G %3.3d, B %3.3d", {static_cast<int32_t>((c >> 16) & 0xFF),
                                                  static_cast<int32_t>((c >> 8) & 0xFF),
                                                  static_cast<int32_t>(c & 0xFF)});
}

void TSwatchListView::DrawItemImage(TMemoryGraphic& surface, const TRectLTRB& rect, int32_t index,
                                    uint8_t) {
  if (!IsValidIndex(index)) return;
  surface.FillRect(rect, GetItemColor(index) | 0xFF000000u, kColourCopy, kAlphaKeep);
}

bool TSwatchListView::InsertColor(int32_t index, uint32_t colour, bool refresh) {
  if (!set_) return false;
  const bool ok = set_->AddColor(index, colour);
  SetModified(true);
  SelectItem(index, refresh);
  return ok;
}

// The hook comes first and overrides the current item; a view with neither stores 0.
uint32_t TSwatchListView::GetStoreColor() {
  if (OnGetColor) {
    uint32_t colour = 0;
    OnGetColor(*this, colour);
    return colour;
  }
  if (Options() & lvoHasCurrent) return GetItemColor(GetCurrentIndex());
  return 0;
}

bool TSwatchListView::StorePressedItem(int32_t index, bool refresh) {
  const int32_t i = IsValidIndex(index) ? index : GetCount();
  SetPressedIndex(i);
  const bool ok = InsertColor(i, GetStoreColor(), true);
  if (Options() & lvoHasCurrent) SelectItem(i, true);
  if (refresh) RefreshItems(true);
  return ok;
}

bool TSwatchListView::CopyItemTo(TkPListView& targetView, TTargetIndex target, TSourceIndex source,
                                 bool) {
  auto* view = dynamic_cast<TSwatchListView*>(&targetView);
  if (!view || !IsValidIndex(source.Value)) return false;
  // The clamp includes the target's count, which means append: in a set of 8, target 12 becomes 8
  // and -1 becomes 0. The colour is read from this view, the range from the target.
  return view->InsertColor(std::clamp(target.Value, 0, view->GetCount()), GetItemColor(source.Value),
                           true);
}

bool TSwatchListView::CopyPressedItemToView(TkPListView& targetView, int32_t index, bool) {
  auto* view = dynamic_cast<TSwatchListView*>(&targetView);
  if (!view) return false;
  return view->InsertColor(std::clamp(index, 0, view->GetCount()), GetStoreColor(), true);
}

bool TSwatchListView::NewItem(bool refresh) {
  // The picker starts from the selected colour.
  uint32_t colour = GetSelectedColor() & 0x00FFFFFFu;
  // The picker gets the colour without alpha: 0xFF336699 goes in as 0x336699, and full alpha is
  // put back on storing. When it answers false, nothing has been added.
  if (!PresetEditors().PickColor(colour)) return false;
  InsertColor(GetCount(), colour | 0xFF000000u, refresh);
  return true;
}

bool TSwatchListView::DeleteItem(int32_t index, bool refresh) {
  if (!set_ || !set_->DeleteItem(index)) return false;
  SetModified(true);
  const int32_t c = GetCurrentIndex();
  if (Options() & lvoHasCurrent) {
    SelectAfterDelete(index, c, refresh);
  } else {
    // Without a current item the pressed index is corrected by the same rule as in
    // SelectAfterDelete: pressed 4 and deleted 1 gives 3, while deleting the last of five with it
    // pressed gives min(4, 3) = 3.
    const int32_t p = PressedIndex();
    SetPressedIndex(index < p ? p - 1 : std::min(p, GetCount() - 1));
    RefreshItems(true);
  }
  return true;
}

bool TSwatchListView::EditItem(int32_t index) {
  if (!IsValidIndex(index)) return false;
  uint32_t colour = GetItemColor(index) & 0x00FFFFFFu;
  if (!PresetEditors().PickColor(colour)) return false;
  // Marked first, because SetItemColor reports the change and a listener may read the modified
  // flag at that moment.
  SetModified(true);
  SetItemColor(index, colour | 0xFF000000u);
  Redraw();
  return true;
}

std::unique_ptr<TkPListView> TSwatchListView::BuildPopupList() {
  // The swatch modes have no compact one, so this popup never opens; its
  // list would borrow this view's set and give it back before it goes.
  auto list = std::make_unique<TSwatchListView>();
  list->LendManager(set_);
  list->SetDisplayMode(lvmIconSmall);
  return list;
}

// ---- nibs -------------------------------------------------------------------------------

TPenNibListView::TPenNibListView() : builtin_(std::make_unique<CPenShapeObj>()) {
  SetAllowedModes(AllowedModes({1, 2, 4, 5, 7, 9}));
  preview_.BackgroundColour = UIColors().BtnFace;
}

TPenNibListView::~TPenNibListView() = default;

void TPenNibListView::SetManager(CPenShapeMngr* set) {
  if (!set) return;
  set_ = set;
  // A set with no valid current index, such as an empty one, leaves the built-in nib selected.
  builtinSelected_ = !set_->IsValidIndex(set_->CurrentIndex());
  FinishBinding();
}

CPenShapeMngr* TPenNibListView::DetachManager() { return UnbindManager(); }

int32_t TPenNibListView::GetCount() const { return Shift() + (set_ ? set_->Count() : 0); }

CPenShapeObj* TPenNibListView::GetShape(int32_t index) const {
  // With the built-in nib shown it takes index 0 and the set's nibs move up by one, so list index
  // 3 is set item 2.
  if (builtinShown_ && index == 0) return builtin_.get();
  return set_ ? set_->GetItem(index - Shift()) : nullptr;
}

// Falls back to the built-in nib when the view keeps no current item, when that nib is selected,
// or when the set is missing or has no current nib. Callers therefore get a shape even for an
// empty set.
CPenShapeObj* TPenNibListView::GetSelectedShape() const {
  if ((Options() & lvoHasCurrent) && !builtinSelected_ && set_ && set_->GetCurrent())
    return set_->GetCurrent();
  return builtin_.get();
}

void TPenNibListView::SetBuiltinShape(const CPenShapeObj& nib, bool select) {
  builtin_->Assign(nib);
  if (select && builtinShown_)
    SetCurrentIndex(0);
  else
    DoChange();
  Redraw();
}

void TPenNibListView::SetBuiltinItem(bool show) {
  if (show == builtinShown_) return;
  // Read before the flag changes, because GetCurrentIndex adds the shift. Showing the nib turns
  // set item 2 from index 2 into 3, and hiding it turns 3 back into 2. Hiding it while it is
  // selected gives 0 - 1 = -1, which SetCurrentIndex ignores, so the set's own current nib counts
  // again.
  const int32_t b = GetCurrentIndex();
  builtinShown_ = show;
  builtinSelected_ = false;
  if (set_) SetCurrentIndex(show ? b + 1 : b - 1);
  Redraw();
}

uint8_t TPenNibListView::GetItemFlags(int32_t index) {
  return (builtinShown_ && index == 0) ? 15 : lifNoRename;
}

std::string TPenNibListView::GetItemText(int32_t index) {
  if (!set_) return Text(TextId::ItemListUndefined);
  TOwnedNibInfo info;
  NibInfoFromPenShape(GetShape(index), info);
  return FormatText(TextId::NibListItemText,
                    {static_cast<double>(info.Info().Size), static_cast<double>(info.Info().MinSize * 100.0f)});
}

int32_t TPenNibListView::GetCurrentIndex() const {
  if (!(Options() & lvoHasCurrent) || builtinSelected_) return 0;
  if (!set_) return -1;
  return set_->CurrentIndex() + Shift();
}

void TPenNibListView::SetCurrentIndex(int32_t index) {
  if (!IsValidIndex(index)) return;
  if (Options() & lvoHasCurrent) {
    if (builtinShown_) {
      // Choosing the built-in nib sets the flag and leaves the set's current index alone. Another
      // item goes to the set one lower: list index 3 becomes 2.
      builtinSelected_ = index == 0;
      if (index > 0 && set_) set_->SetCurrentIndex(index - 1);
    } else if (set_) {
      set_->SetCurrentIndex(index);
    }
  } else if (builtinShown_) {
    builtinSelected_ = true;
  }
  SetPressedIndex(index);
  DoChange();
}

bool TPenNibListView::CanDeleteItem(int32_t index) {
  // One nib of the set has to stay: with the built-in nib shown, two entries are that nib and the
  // last one of the set.
  return TkPListView::CanDeleteItem(index) && GetCount() > (builtinShown_ ? 2 : 1);
}

void TPenNibListView::DrawItemImage(TMemoryGraphic& surface, const TRectLTRB& r, int32_t index,
                                    uint8_t state) {
  if (!IsValidIndex(index)) return;
  const int32_t w = r.r - r.l, h = r.b - r.t;
  // c is the room from the centre to the nearer edge less 1.5 pixels: a 32 by 32 cell gives 14.5.
  // Cells under 5 pixels leave less than 1 and are not drawn.
  const float c = static_cast<float>(std::min(w, h)) / 2.0f - 1.5f;
  if (c < 1) return;
  const TUIColors& colours = UIColors();
  preview_.BackgroundColour = IsHighlighted(state) ? colours.Window : colours.BtnFace;
  preview_.SetSize(w, h);
  preview_.Clear();
  TOwnedNibInfo owned;
  NibInfoFromPenShape(GetShape(index), owned);
  const TNibInfo& info = owned.Info();
  // Nibs that fit are drawn at scale 1 and larger ones shrunk to the room: size 50 with c = 14.5
  // gives 0.29. The division runs just for a finite Size above c, which is at least 1, so it
  // cannot divide by zero.
  const float e = (std::isfinite(info.Size) && c < info.Size) ? c / info.Size : 1.0f;
  const uint32_t text = colours.WindowText & 0x00FFFFFFu;
  DrawNibPreview(preview_, info, text, e, true, text);
  if (e < 1 && ShowSize) {
    const std::string size = FormatText("%1.0f", {static_cast<double>(info.Size)});
    // A nib that was shrunk gets its real size written in the bottom right corner. The first
    // DrawText measures and puts the extent into t. With 12 by 10 of text in a 32 by 32 cell the
    // label goes to {20, 22, 32, 32}, over an ellipse of the window colour that sets it off from
    // the nib.
    TRectLTRB t{0, 0, w, h};
    preview_.DrawText(size, t, kDtSingleLine | kDtCalcRect, colours.WindowText, Font);
    const int32_t tw = t.r - t.l, th = t.b - t.t;
    TRectLTRB at{w - tw, h - th, w, h};
    preview_.FillEllipse({(at.l + at.r) / 2.0f, (at.t + at.b) / 2.0f}, {tw / 2.0f, th / 2.0f}, 0,
                         WithAlpha(colours.Window, 0xCC), kColourBlend, kAlphaKeep);
    preview_.DrawText(size, at, kDtSingleLine | kDtBottom | kDtVCenter, colours.WindowText, Font);
  }
  surface.DrawGraphic({r.l, r.t, w, h}, preview_, {0, 0}, kColourCopy, kAlphaKeep);
  if (IsHighlighted(state)) surface.FrameRect(r, 1, colours.Highlight, kColourCopy, kAlphaKeep);
}

bool TPenNibListView::AddShape(std::unique_ptr<CPenShapeObj> nib, bool refresh) {
  return AddToSet(std::move(nib), Shift(), refresh);
}

bool TPenNibListView::StoreShape(int32_t index, std::unique_ptr<CPenShapeObj> nib, bool refresh) {
  return StoreInSet(index, index - Shift(), std::move(nib), Shift(), refresh);
}

bool TPenNibListView::CopyItemTo(TkPListView& targetView, TTargetIndex target, TSourceIndex source,
                                 bool refresh) {
  auto* view = dynamic_cast<TPenNibListView*>(&targetView);
  if (!view || !IsValidIndex(source.Value) ||
      !view->CanReplaceItem(target.Value, this, source.Value))
    return false;
  const int32_t t = IsValidIndex(target.Value) ? target.Value : GetCount();
  auto copy = std::make_unique<CPenShapeObj>();
  // The target gets a copy of its own, since ownership passes to StoreShape. A failed copy returns
  // before the target is touched.
  if (!copy->Assign(*GetShape(source.Value))) return false;
  return view->StoreShape(t, std::move(copy), refresh);
}

bool TPenNibListView::NewItem(bool refresh) {
  return NewThroughEditor(&IPresetEditors::RunNibEditor, true, refresh);
}

bool TPenNibListView::DeleteItem(int32_t index, bool refresh) {
  return DeleteFromSet(index, index - Shift(), refresh);
}

bool TPenNibListView::EditItem(int32_t) { return EditThroughEditor(&IPresetEditors::RunNibEditor); }

std::unique_ptr<TkPListView> TPenNibListView::BuildPopupList() {
  if (!set_) return nullptr;
  auto list = std::make_unique<TPenNibListView>();
  list->SetOptions(lvoHasCurrent | lvoDoubleClickEdits);
  list->SetManager(set_);
  list->SetBuiltinShape(*builtin_, false);
  // Whether the built-in nib is selected is kept in the view and not in the shared set, so the
  // popup's list takes it over by index. Its options have to be set by then, as without
  // lvoHasCurrent this call would select the built-in nib.
  list->SetCurrentIndex(GetCurrentIndex());
  list->RefreshItems(true);
  list->SetDisplayMode(lvmIcon);
  return list;
}

// ---- gradations -------------------------------------------------------------------------

TGradientListView::TGradientListView() {
  SetCheckerBackground(true);
  SetAllowedModes(AllowedModes({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  InitGradAttr(defaults_);
}

TGradientListView::~TGradientListView() = default;

void TGradientListView::SetManager(CGradMngr* set) {
  // Null is accepted and leaves an empty list; the pressed index then becomes -1.
  set_ = set;
  if (Options() & lvoHasCurrent)
    SetPressedIndex(GetCurrentIndex());
  else
    SetPressedIndex(IsValidIndex(0) ? 0 : -1);
  if (set_) {
    TGradAttr a;
    set_->GetDefaultAttr(a);
    defaults_.Shape = a.Shape;
    defaults_.ColorMap = a.ColorMap;
    defaults_.RepeatMode = a.RepeatMode;
    defaults_.RepeatCount = a.RepeatCount;
    SetDrawAttr(a);
  }
  DrawDropButton();
  RefreshItems(true);
  ManagerChanged();
}

CGradMngr* TGradientListView::DetachManager() { return UnbindManager(); }

int32_t TGradientListView::GetCount() const { return set_ ? set_->Count() : 0; }

uint8_t TGradientListView::GetItemFlags(int32_t index) {
  if (!set_ || set_->IsTwoColorEntry(index)) return 15;
  if (set_->HasTwoColorEntry() && GetCount() <= 1) return lifFixed;
  return 0;
}

std::string TGradientListView::GetItemText(int32_t index) {
  const CGradObj* g = GetGradation(index);
  return g ? g->Stops().Name() : std::string();
}

void TGradientListView::SetItemText(int32_t index, const std::string& text) {
  CGradObj* g = GetGradation(index);
  // Equal text returns here, so confirming an unchanged name does not mark the set modified.
  if (!g || (GetItemFlags(index) & lifNoRename) || g->Stops().Name() == text) return;
  g->Stops().SetName(text);
  SetModified(true);
  DoChange();
}

int32_t TGradientListView::GetCurrentIndex() const {
  return (set_ && (Options() & lvoHasCurrent)) ? set_->CurrentIndex() : -1;
}

void TGradientListView::SetCurrentIndex(int32_t index) {
  // This test also covers a missing set: the count is then 0 and no index is valid, so set_ is not
  // null below. The working copy is asked for after the current index moves, because
  // GetGradationOptions reports its attributes as those of the current item.
  if (!IsValidIndex(index)) return;
  if (Options() & lvoHasCurrent) set_->SetCurrentIndex(index);
  set_->GetWorkingCopy();
  SetPressedIndex(index);
  DoChange();
}

void TGradientListView::SetOptions(uint16_t options) { SetOptionsFramed(options); }

bool TGradientListView::CanMoveItem(int32_t target, int32_t source) {
  // The two-colour entry keeps its place and content: it is refused as a target here and in
  // CanCopyFrom, and CanDeleteItem refuses to remove it.
  return TkPListView::CanMoveItem(target, source) && !(set_ && set_->IsTwoColorEntry(target));
}

bool TGradientListView::CanCopyFrom(int32_t target, TkPListView* sourceView, int32_t sourceIndex) {
  return TkPListView::CanCopyFrom(target, sourceView, sourceIndex) &&
         !(set_ && set_->IsTwoColorEntry(target));
}

bool TGradientListView::CanDeleteItem(int32_t index) {
  return TkPListView::CanDeleteItem(index) && GetCount() > 1 && !(set_ && set_->IsTwoColorEntry(index));
}

void TGradientListView::GetDefaultAttr(TGradAttr& attributes) const {
  // Four attributes are shared by the items without their own; the other fields keep their initial
  // values, and OwnAttr = 0 marks the result as shared.
  InitGradAttr(attributes);
  attributes.Shape = defaults_.Shape;
  attributes.ColorMap = defaults_.ColorMap;
  attributes.RepeatMode = defaults_.RepeatMode;
  attributes.RepeatCount = defaults_.RepeatCount;
  attributes.OwnAttr = 0;
}

void TGradientListView::SetDrawAttr(const TGradAttr& attributes) {
  defaults_.Shape = attributes.Shape;
  defaults_.ColorMap = attributes.ColorMap;
  defaults_.RepeatMode = attributes.RepeatMode;
  defaults_.RepeatCount = attributes.RepeatCount;
  if (set_) set_->SetDefaultAttr(attributes);
  Redraw();
  DoChange();
}

void TGradientListView::DrawItemImage(TMemoryGraphic& surface, const TRectLTRB& r, int32_t index,
                                      uint8_t state) {
  const CGradObj* g = GetGradation(index);
  if (!g || !SizePresetImage(image_, r)) return;
  TGradAttr attr;
  // An item's attributes count when OwnAttr is set, but for the two-colour entry not even then.
  // set_ can be used unchecked, because g came out of it.
  if (!g->Attr().OwnAttr || set_->IsTwoColorEntry(index))
    GetDefaultAttr(attr);
  else
    attr = g->Attr();
  if (!DrawGradationPreview(image_, *g, attr)) return;
  surface.CopyPixels({r.l, r.t, image_.Width, image_.Height}, PresetImageRow(image_, 0), {0, 0},
                     {image_.Width, image_.Height});
  if (IsHighlighted(state)) surface.FrameRect(r, 2, UIColors().Highlight, kColourCopy, kAlphaCopy);
}

bool TGradientListView::SetAllColors(uint32_t a, uint32_t b) {
  if (!set_ || set_->Count() == 0) return false;
  set_->ApplyColors(a, b);
  Redraw();
  DoChange();
  return true;
}

CGradObj* TGradientListView::GetGradation(int32_t index) const {
  return set_ ? set_->GetItem(index) : nullptr;
}

bool TGradientListView::SetGradation(int32_t index, const CGradObj& gradation) {
  CGradObj* g = GetGradation(index);
  if (!g) return false;
  g->SetAttr(gradation.Attr());
  // The stops only: the name stays the item's.
  const std::string name = g->Stops().Name();
  if (!g->Assign(gradation)) return false;
  g->Stops().SetName(name);
  SetModified(true);
  DoChange();
  return true;
}

CGradObj* TGradientListView::GetCurrentGradation() const {
  return (set_ && (Options() & lvoHasCurrent)) ? set_->Current() : nullptr;
}

bool TGradientListView::SetCurrentGradation(const CGradObj& gradation) {
  if (!(Options() & lvoHasCurrent)) return false;
  return SetGradation(GetCurrentIndex(), gradation);
}

CGradObj* TGradientListView::GetWorkGradation() const { return set_ ? set_->WorkingCopy() : nullptr; }

CColorSlotGroup* TGradientListView::GetWorkStops() const {
  CGradObj* w = GetWorkGradation();
  return w ? &w->Stops() : nullptr;
}

CColorSlotGroup* TGradientListView::GetColorSlots() const {
  // These stops belong to the item in the set, so a change to them is a change to the set itself;
  // GetWorkStops gives those of the working copy.
  CGradObj* g = GetCurrentGradation();
  return g ? &g->Stops() : nullptr;
}

void TGradientListView::SetGradationOptions(const TGradAttr& attributes) {
  CGradObj* current = GetCurrentGradation();
  CGradObj* work = GetWorkGradation();
  if (!current || !work) return;
  // The working copy takes the attributes first in both cases. With OwnAttr set, the item then
  // gets what the working copy holds, and the shared defaults stay. Without it they also become
  // the defaults through SetDrawAttr, which changes how the items without their own attributes
  // look and does the redraw and the report.
  set_->SetWorkingAttr(attributes, true);
  if (attributes.OwnAttr) {
    current->SetAttr(work->Attr());
    Redraw();
    DoChange();
  } else {
    current->SetAttr(attributes);
    SetDrawAttr(attributes);
  }
}

void TGradientListView::GetGradationOptions(TGradAttr& attributes) const {
  InitGradAttr(attributes);
  if (const CGradObj* w = GetWorkGradation()) attributes = w->Attr();
}

bool TGradientListView::AddGradation(std::unique_ptr<CGradObj> gradation, bool refresh) {
  return AddToSet(std::move(gradation), 0, refresh);
}

bool TGradientListView::StoreGradation(int32_t index, std::unique_ptr<CGradObj> gradation, bool refresh) {
  return StoreInSet(index, index, std::move(gradation), 0, refresh);
}

bool TGradientListView::CopyItemTo(TkPListView& targetView, TTargetIndex target, TSourceIndex source,
                                   bool refresh) {
  auto* view = dynamic_cast<TGradientListView*>(&targetView);
  const CGradObj* g = GetGradation(source.Value);
  if (!view || !g || !view->CanReplaceItem(target.Value, this, source.Value)) return false;
  return view->StoreGradation(target.Value, CGradObj::CreateCopy(*g), refresh);
}

bool TGradientListView::NewItem(bool refresh) {
  return NewThroughEditor(&IPresetEditors::RunGradationEditor, false, refresh);
}

bool TGradientListView::DeleteItem(int32_t index, bool refresh) { return DeleteFromSet(index, index, refresh); }

bool TGradientListView::EditItem(int32_t) { return EditThroughEditor(&IPresetEditors::RunGradationEditor); }

std::unique_ptr<TkPListView> TGradientListView::BuildPopupList() {
  if (!set_) return nullptr;
  auto list = std::make_unique<TGradientListView>();
  // The options go first because SetManager picks the pressed index by lvoHasCurrent. The popup's
  // list shares the set, so an item made current there is current here too.
  list->SetOptions(lvoHasCurrent | lvoDoubleClickEdits);
  list->SetManager(set_);
  list->SetDisplayMode(lvmIcon);
  return list;
}

// ---- tones ------------------------------------------------------------------------------

TToneListView::TToneListView() { SetAllowedModes(AllowedModes({0, 1, 2, 3, 4, 5, 6, 7, 8, 9})); }

TToneListView::~TToneListView() = default;

void TToneListView::SetManager(CToneMngr* set) {
  set_ = set;
  if (Options() & lvoHasCurrent)
    SetPressedIndex(GetCurrentIndex());
  else
    SetPressedIndex(IsValidIndex(0) ? 0 : -1);
  DrawDropButton();
  RefreshItems(true);
  ManagerChanged();
}

CToneMngr* TToneListView::DetachManager() { return UnbindManager(); }

int32_t TToneListView::GetCount() const { return set_ ? set_->Count() : 0; }

std::string TToneListView::GetItemText(int32_t index) {
  const CPatObj* p = GetPattern(index);
  return p ? p->Name : std::string();
}

void TToneListView::SetItemText(int32_t index, const std::string& text) {
  CPatObj* p = GetPattern(index);
  if (!p || (GetItemFlags(index) & lifNoRename) || p->Name == text) return;
  p->SetName(text);
  SetModified(true);
  DoChange();
}

int32_t TToneListView::GetCurrentIndex() const {
  return (set_ && (Options() & lvoHasCurrent)) ? set_->CurrentIndex() : -1;
}

void TToneListView::SetCurrentIndex(int32_t index) {
  if (!IsValidIndex(index)) return;
  if (Options() & lvoHasCurrent) set_->SetCurrentIndex(index);
  SetPressedIndex(index);
  DoChange();
}

void TToneListView::SetOptions(uint16_t options) { SetOptionsFramed(options); }

bool TToneListView::CanDeleteItem(int32_t index) { return TkPListView::CanDeleteItem(index) && GetCount() > 1; }

void TToneListView::DrawItemImage(TMemoryGraphic& surface, const TRectLTRB& r, int32_t index,
                                  uint8_t state) {
  CPatObj* p = GetPattern(index);
  if (!p) return;
  // Has to come before the pattern, which is multiplied onto the cell: white pixels leave this
  // background as it is and black ones turn it black.
  if (IsHighlighted(state)) surface.FillRect(r, UIColors().Window, kColourCopy, kAlphaCopy);
  if (!SizePresetImage(image_, r)) return;
  p->Draw(image_, {0, 0, image_.Width, image_.Height});
  for (int32_t y = 0; y < image_.Height; ++y) {
    uint32_t* row = PresetImageRow(image_, y);
    // Sets the alpha of each pixel to full, whatever Draw left there, so the multiply takes the
    // colours at full strength.
    for (int32_t x = 0; x < image_.Width; ++x) row[x] |= 0xFF000000u;
  }
  surface.DrawPixels({r.l, r.t, image_.Width, image_.Height}, PresetImageRow(image_, 0), {0, 0},
                     {image_.Width, image_.Height}, kColourMultiply, kAlphaKeep);
}

CPatObj* TToneListView::GetPattern(int32_t index) const { return set_ ? set_->GetItem(index) : nullptr; }

CPatObj* TToneListView::GetCurrentPattern() const {
  return (set_ && (Options() & lvoHasCurrent)) ? set_->GetCurrentPattern() : nullptr;
}

CPat8* TToneListView::GetWorkPattern() const {
  return (set_ && (Options() & lvoHasCurrent)) ? set_->WorkingCopy() : nullptr;
}

bool TToneListView::SetCurrentPattern(const CPat8& pattern) {
  if (!set_ || !(Options() & lvoHasCurrent)) return false;
  CPat8* current = set_->GetCurrentPattern();
  if (!current) return false;
  // Copies the pixels and the four inversion, origin and scale values into the existing item, so
  // its name and its place in the set stay.
  current->CopyPixelsFrom(pattern);
  current->Inverted = pattern.Inverted;
  current->OriginX = pattern.OriginX;
  current->OriginY = pattern.OriginY;
  current->Scale = pattern.Scale;
  SetModified(true);
  DoChange();
  return true;
}

void TToneListView::SetToneParams(int32_t offsetX, int32_t offsetY, int32_t scale, bool invert) {
  CPat8* p = set_ && (Options() & lvoHasCurrent) ? set_->GetCurrentPattern() : nullptr;
  if (!p) return;
  const uint8_t inverted = invert ? 1 : 0;
  if (p->OriginX == offsetX && p->OriginY == offsetY && p->Scale == scale && p->Inverted == inverted) return;
  // Compared before Scale is overwritten. An offset moved from 0 to 5 at the same scale needs just
  // FinishWorkingCopy, while a new scale goes through GetWorkingPattern.
  const bool sameScale = p->Scale == scale;
  p->OriginX = offsetX;
  p->OriginY = offsetY;
  p->Scale = scale;
  p->Inverted = inverted;
  if (sameScale)
    set_->FinishWorkingCopy();
  else
    set_->GetWorkingPattern();
  SetModified(true);
  DoChange();
}

bool TToneListView::AddPattern(std::unique_ptr<CPatObj> pattern, bool refresh) {
  return AddToSet(std::move(pattern), 0, refresh);
}

bool TToneListView::StorePattern(int32_t index, std::unique_ptr<CPatObj> pattern, bool refresh) {
  return StoreInSet(index, index, std::move(pattern), 0, refresh);
}

bool TToneListView::CopyItemTo(TkPListView& targetView, TTargetIndex target, TSourceIndex source,
                               bool refresh) {
  auto* view = dynamic_cast<TToneListView*>(&targetView);
  const CPatObj* p = GetPattern(source.Value);
  if (!view || !p || !view->CanReplaceItem(target.Value, this, source.Value)) return false;
  std::unique_ptr<CPatObj> copy;
  // Copying by the pattern's real class keeps a tone a tone; copied as a plain CPat8 it would lose
  // what CPat8Tone adds.
  if (p->IsTone())
    copy = CPat8Tone::CreateCopy(static_cast<const CPat8Tone&>(*p));
  else
    copy = CPat8::CreateCopy(static_cast<const CPat8&>(*p));
  if (!copy) return false;
  return view->StorePattern(target.Value, std::move(copy), refresh);
}

bool TToneListView::NewItem(bool refresh) {
  return NewThroughEditor(&IPresetEditors::RunToneEditor, false, refresh);
}

bool TToneListView::DeleteItem(int32_t index, bool refresh) { return DeleteFromSet(index, index, refresh); }

bool TToneListView::EditItem(int32_t) { return EditThroughEditor(&IPresetEditors::RunToneEditor); }

std::unique_ptr<TkPListView> TToneListView::BuildPopupList() {
  if (!set_) return nullptr;
  auto list = std::make_unique<TToneListView>();
  // As with gradations, the options come before the set, and the set is shared with this view.
  list->SetOptions(lvoHasCurrent | lvoDoubleClickEdits);
  list->SetManager(set_);
  list->SetDisplayMode(lvmIcon);
  return list;
}

}  // namespace kp
