/*
 * Keeps a preset popup's sizes, places, menu and control values beside a list it refers to but
 * does not own. The constructor fixes the minimum size for the kind and connects the number fields
 * and the list's update hook; LoadLayout then applies the stored layout. Control edits go through
 * an Apply method to the list, and the matching Update method reads the list's values back into
 * the controls and the preview. The updating_ flag, shared by these methods, keeps an Update from
 * starting another Apply. Size changes all pass through client_, min_ and previewSize_, from which
 * the rectangles are worked out on demand.
 */
#include "model/preset_popup.h"

#include <algorithm>
#include <cmath>

#include "paint/pattern.h"
#include "raster/host.h"
#include "raster/prompter.h"
#include "raster/texts.h"
#include "model/brush_list_view.h"

namespace kp {

namespace {

// The display entries and their modes, in menu order.
struct TPresetDispEntry {
  int32_t Id;
  TextId Caption;
  uint8_t Mode;
};
// BuildMenu adds an entry for each row and hides those whose mode the list does not allow, so a
// row here does not promise a visible entry.
constexpr TPresetDispEntry kPresetDispEntries[] = {
    {pmDispText, TextId::PresetMenuDispText, lvmText},
    {pmDispIconS, TextId::PresetMenuDispIconS, lvmIconSmall},
    {pmDispIconM, TextId::PresetMenuDispIconM, lvmIcon},
    {pmDispIconL, TextId::PresetMenuDispIconL, lvmIconLarge},
    {pmDispListS, TextId::PresetMenuDispListS, lvmListSmall},
    {pmDispListM, TextId::PresetMenuDispListM, lvmList},
    {pmDispListL, TextId::PresetMenuDispListL, lvmListLarge},
};
// Indexed by preview size 0..3. BuildMenu also adds the index to pmPreviewHide to get the entry's
// id, so this order and the enum's order must agree.
constexpr TextId kPresetPreviewCaptions[4] = {TextId::PresetMenuPreviewHide, TextId::PresetMenuPreviewS,
                                              TextId::PresetMenuPreviewM, TextId::PresetMenuPreviewL};

// The allowed modes are a bit set, bit n standing for mode n. The range test comes first, so that
// a stored value such as 255 is refused before it is used as a shift count.
bool ModeAllowed(const TkPListView& list, int32_t mode) {
  return mode >= 0 && mode <= 15 && (list.AllowedModeSet() & (1u << mode)) != 0;
}

// Infinity and NaN give 0, and the clamp keeps the value inside int32_t, since converting a float
// beyond that range is undefined. The fraction is dropped toward zero: 12.9 gives 12, -3.7 gives
// -3.
int32_t TruncValue(float v) {
  return std::isfinite(v) ? static_cast<int32_t>(std::clamp(v, -1e9f, 1e9f)) : 0;
}

// Sets the limits before the value, so the value arrives with its range in place. All fields step
// by 1 and stop at their ends instead of wrapping.
void SetupNum(TNumMngr& n, float max, float min, float value, bool useCenter, float centre) {
  n.SetValueMax(max);
  n.SetValueMin(min);
  n.SetValueDefault(value);
  n.SetValue(value);
  n.SetAmount(1);
  n.SetUseCenter(useCenter);
  n.SetValueCenter(centre);
  n.SetAmountHigh(1);
  n.SetAmountLow(1);
  n.SetWrapAround(false);
}

}  // namespace

// Layouts are stored under these exact names, so a renamed key no longer finds what was saved.
// Kinds in the default branch get a null Mode, which LoadLayout and SaveLayout take as a sign to
// store nothing.
TPresetPopupKeys PresetPopupKeys(TPresetKind kind) {
  switch (kind) {
    case TPresetKind::Brush: return {"PopBrushListType", nullptr, "PopBrushListWidth", "PopBrushListHeight"};
    case TPresetKind::Nib: return {"PopPenNibListType", nullptr, "PopPenNibListWidth", "PopPenNibListHeight"};
    case TPresetKind::Gradation: return {"PopGradListType", "PopGradPrevType", "PopGradListWidth", "PopGradListHeight"};
    case TPresetKind::Tone: return {"PopToneListType", "PopTonePrevType", "PopToneListWidth", "PopToneListHeight"};
    default: return {nullptr, nullptr, nullptr, nullptr};
  }
}

// The -4 for hidden makes the sums elsewhere work without a special case: ControlRowTop reserves
// 24 + 96 = 120 for the medium preview, but only 24 - 4 = 20 for the control row alone.
int32_t TPresetPopupModel::PreviewHeight(uint8_t size) {
  switch (size) {
    case 1: return 48;
    case 2: return 96;
    case 3: return 192;
    default: return -4;
  }
}

TPresetPopupModel::TPresetPopupModel(TPresetKind kind, TkPListView& list) : kind_(kind), list_(list) {
  hasPreview_ = kind == TPresetKind::Gradation || kind == TPresetKind::Tone;
  // Brushes open taller than they must be: 97 + 96 = 193 high, while the minimum stays 97.
  if (kind == TPresetKind::Brush) client_.Height = min_.Height + 96;
  // The default preview size is 2, so both heights grow by the control row and the medium preview:
  // 97 + 120 = 217. SetPreviewSize later adjusts both from this starting point.
  if (hasPreview_) {
    client_.Height += kControlArea;
    min_.Height = client_.Height;
  }
  if (kind == TPresetKind::Gradation) {
    // The fields get their starting values before OnChange is connected, so setting them up cannot
    // write to the list. The Update call that follows then reads the list's real values.
    SetupNum(RepeatCount, 500, 1, 1, true, 50);
    RepeatCount.OnChange = [this](TNumMngr&) { ApplyGradationControls(); };
    if (auto* g = dynamic_cast<TPresetListView*>(&list_)) g->OnPopupControlsUpdate = [this] { UpdateGradationControls(); };
    UpdateGradationControls();
  } else if (kind == TPresetKind::Tone) {
    SetupNum(OffsetX, 99, 0, 0, false, 0);
    SetupNum(OffsetY, 99, 0, 0, false, 0);
    SetupNum(Scale, 200, 1, 100, true, 100);
    for (TNumMngr* n : {&OffsetX, &OffsetY, &Scale}) n->OnChange = [this](TNumMngr&) { ApplyToneControls(); };
    if (auto* t = dynamic_cast<TPresetListView*>(&list_)) t->OnPopupControlsUpdate = [this] { UpdateToneControls(); };
    UpdateToneControls();
  }
  PlacePreview();
}

TPresetPopupModel::~TPresetPopupModel() {
  // The hook captures this model, and the list is not the model's to destroy, so the hook must go
  // before the model does.
  if (auto* list = dynamic_cast<TPresetListView*>(&list_)) list->OnPopupControlsUpdate = nullptr;
}

TPresetPreview* TPresetPopupModel::Preview() {
  if (kind_ == TPresetKind::Gradation) return &gradPreview_;
  if (kind_ == TPresetKind::Tone) return &tonePreview_;
  return nullptr;
}

// False for a list that is not a TPenMethodListView; ToggleShowAll does nothing for such a list.
bool TPresetPopupModel::ShowAll() const {
  const auto* brushes = dynamic_cast<const TPenMethodListView*>(&list_);
  return brushes && brushes->ShowAll();
}

void TPresetPopupModel::ToggleShowAll() {
  if (auto* brushes = dynamic_cast<TPenMethodListView*>(&list_)) brushes->SetShowAll(!brushes->ShowAll());
}

// ---- size and geometry ----------------------------------------------------------------

void TPresetPopupModel::SetClientSize(TRasterSize size) {
  // Width and height are held separately. Comparing the held size, not the requested one, means
  // that dragging below the minimum causes no repeated layout callbacks once the minimum is
  // reached.
  const TRasterSize held{std::max(size.Width, min_.Width), std::max(size.Height, min_.Height)};
  if (held == client_) return;
  client_ = held;
  PlacePreview();
  if (OnLayoutChanged) OnLayoutChanged();
}

// Grows or shrinks the popup by the difference in preview height, so the list keeps its height.
// From medium to hidden, c = 96 - (-4) = 100 and a client height of 217 becomes 117. hasPreview_
// is not tested here: LoadLayout checks it and BuildMenu hides the entries.
void TPresetPopupModel::SetPreviewSize(uint8_t size) {
  if (size > 3 || size == previewSize_) return;
  const int32_t oldHeight = PreviewHeight(previewSize_), newHeight = PreviewHeight(size);
  previewSize_ = size;
  if (oldHeight == newHeight) return;
  const int32_t c = oldHeight - newHeight;
  min_.Height -= c;
  client_.Height -= c;
  PlacePreview();
  list_.RefreshItems(true);
  if (OnLayoutChanged) OnLayoutChanged();
}

// Leaves 2 pixels at the right edge: with a client width of 223 and a 16 pixel arrow the button
// spans 205 to 221. ListRect ends at 203, which leaves 2 pixels on the other side too.
TRectLTRB TPresetPopupModel::CloseButtonRect(TRasterSize arrow) const {
  const int32_t l = client_.Width - arrow.Width - 2;
  return {l, 2, l + arrow.Width, 2 + arrow.Height};
}

TRectLTRB TPresetPopupModel::MenuButtonRect(TRasterSize arrow) const {
  const int32_t l = client_.Width - arrow.Width - 2;
  return {l, 20, l + arrow.Width, 20 + arrow.Height};
}

int32_t TPresetPopupModel::ControlRowTop() const {
  // Measured up from the bottom edge, so extra client height goes to the list. At height 217 with
  // the medium preview this is 217 - 120 + 2 = 99, and the list ends 2 pixels above it, at 97.
  return client_.Height - (PreviewHeight(previewSize_) + 24) + 2;
}

TRectLTRB TPresetPopupModel::ListRect(TRasterSize arrow) const {
  const int32_t bottom = hasPreview_ ? ControlRowTop() - 2 : client_.Height;
  return {0, 0, std::max(0, client_.Width - arrow.Width - 4), std::max(0, bottom)};
}

TRectLTRB TPresetPopupModel::PreviewRect(TRasterSize arrow) const {
  if (!hasPreview_ || previewSize_ == 0) return {0, 0, 0, 0};
  // The preview starts 20 below the control row's top. At height 217 it runs from 119 to 215,
  // leaving 2 pixels under it.
  const int32_t top = ControlRowTop() + 20;
  return {0, top, ListRect(arrow).r, top + PreviewHeight(previewSize_)};
}

void TPresetPopupModel::PlacePreview() {
  TPresetPreview* preview = Preview();
  if (!preview || previewSize_ == 0) return;
  // The form places the preview's widget; the model keeps its surfaces the
  // size it is shown at (the list's width, without the corner buttons).
  const TRectLTRB r = PreviewRect({16, 16});
  // At least 1 by 1, as the rectangle may be empty when the arrow takes up the client width.
  preview->SetBounds(std::max(1, r.r - r.l), std::max(1, r.b - r.t));
}

// ---- the layout in the settings -------------------------------------------------------

void TPresetPopupModel::LoadLayout(ISettings& settings, TRasterSize largestClient) {
  const TPresetPopupKeys keys = PresetPopupKeys(kind_);
  if (!keys.Mode) return;
  // A missing setting reads as -1, which the mask turns into 255; ModeAllowed refuses that and the
  // list keeps its mode.
  const int32_t mode = settings.IntOr("window", keys.Mode, -1) & 0xFF;
  if (ModeAllowed(list_, mode)) list_.SetDisplayMode(static_cast<uint8_t>(mode));
  // The preview size must be applied before the client size, because it moves min_, against which
  // the stored height is held. With stored size 3 the minimum height goes from 217 to 313 first.
  if (keys.Preview && hasPreview_) {
    const int32_t preview = settings.IntOr("window", keys.Preview, -1);
    if (preview >= 0 && preview <= 3) SetPreviewSize(static_cast<uint8_t>(preview));
  }
  // The stored size is the user's file: held to what the work area holds,
  // never below the minimum.
  auto hold = [](int32_t v, int32_t minimum, int32_t largest) {
    // The minimum wins when the work area is smaller: minimum 217 and largest 150 give 217. A
    // missing size, read as -1, also ends at the minimum.
    return std::max(minimum, std::min(v, std::max(largest, minimum)));
  };
  const int32_t w = settings.IntOr("window", keys.Width, -1);
  const int32_t h = settings.IntOr("window", keys.Height, -1);
  SetClientSize({hold(w, min_.Width, largestClient.Width), hold(h, min_.Height, largestClient.Height)});
}

void TPresetPopupModel::SaveLayout(ISettings& settings) const {
  const TPresetPopupKeys keys = PresetPopupKeys(kind_);
  if (!keys.Mode) return;
  settings.WriteInt("window", keys.Mode, list_.DisplayMode());
  if (keys.Preview && hasPreview_) settings.WriteInt("window", keys.Preview, previewSize_);
  settings.WriteInt("window", keys.Width, client_.Width);
  settings.WriteInt("window", keys.Height, client_.Height);
}

// ---- the menu -------------------------------------------------------------------------

const char* TPresetPopupModel::ItemWord() const {
  // Each kind returns from its case, so the line after the switch is reached only by a value
  // outside those listed.
  switch (kind_) {
    case TPresetKind::Brush: return Text(TextId::PresetWordBrush);
    case TPresetKind::Nib: return Text(TextId::PresetWordNib);
    case TPresetKind::Swatch: return Text(TextId::PresetWordSwatch);
    case TPresetKind::Gradation: return Text(TextId::PresetWordGradation);
    case TPresetKind::Tone: return Text(TextId::PresetWordTone);
  }
  return Text(TextId::PresetWordItem);
}

const char* TPresetPopupModel::SetWord() const {
  switch (kind_) {
    case TPresetKind::Brush: return Text(TextId::BrushSetWord);
    case TPresetKind::Nib: return Text(TextId::NibSetWord);
    case TPresetKind::Swatch: return Text(TextId::SwatchSetWord);
    case TPresetKind::Gradation: return Text(TextId::GradationSetWord);
    case TPresetKind::Tone: return Text(TextId::ToneSetWord);
  }
  return Text(TextId::PresetWordSet);
}

// Enabled, Checked and Visible are worked out once, so the menu has to be built anew each time it
// is shown. The actions capture this model and must not run after it is gone.
void TPresetPopupModel::BuildMenu(TPopupMenuModel& menu) {
  const int32_t k = list_.GetCurrentIndex(), n = list_.GetCount();
  const std::string item = ItemWord(), set = SetWord();
  // Returns a new closure for each id, with the id copied in, so the entries do not share one
  // variable.
  auto itemAction = [this](int32_t id) { return [this, id] { RunItemAction(id); }; };
  auto setAction = [this](int32_t id) { return [this, id] { RunSetAction(id); }; };

  int32_t i = menu.Add(FormatText(TextId::PresetMenuNew, {item, "..."}), pmAppend, itemAction(pmAppend));
  // New and Duplicate both put their item at index n, one past the last, so their tests ask about
  // that place.
  menu.Entries()[i].Enabled = list_.CanInsertAt(n);
  i = menu.Add(FormatText(TextId::PresetMenuDuplicate, {item, ""}), pmDuplicate, itemAction(pmDuplicate));
  menu.Entries()[i].Enabled = list_.CanReplaceItem(n, &list_, k);
  i = menu.Add(FormatText(TextId::PresetMenuDelete, {item, "..."}), pmDelete, itemAction(pmDelete));
  menu.Entries()[i].Enabled = list_.CanDeleteItem(k);
  menu.AddSeparator();
  i = menu.Add(FormatText(TextId::PresetMenuEdit, {item, "..."}), pmEdit, itemAction(pmEdit));
  menu.Entries()[i].Enabled = list_.CanEditItem(k);
  menu.AddSeparator();
  i = menu.Add(Text(TextId::PresetMenuShowAll), pmShowAll, [this] { ToggleShowAll(); });
  menu.Entries()[i].Visible = ShowAllItem();
  menu.Entries()[i].Checked = ShowAll();
  i = menu.AddSeparator();
  menu.Entries()[i].Visible = ShowAllItem();
  for (const TPresetDispEntry& d : kPresetDispEntries) {
    i = menu.Add(Text(d.Caption), d.Id, [this, mode = d.Mode] { list_.SetDisplayMode(mode); });
    menu.Entries()[i].Visible = ModeAllowed(list_, d.Mode);
    menu.Entries()[i].Checked = list_.DisplayMode() == d.Mode;
  }
  i = menu.AddSeparator();
  menu.Entries()[i].Visible = hasPreview_;
  for (uint8_t s = 0; s < 4; ++s) {
    i = menu.Add(Text(kPresetPreviewCaptions[s]), pmPreviewHide + s, [this, s] { SetPreviewSize(s); });
    menu.Entries()[i].Visible = hasPreview_;
    menu.Entries()[i].Checked = previewSize_ == s;
  }
  menu.AddSeparator();
  const std::string file = PresetSetOps().SetFileName(kind_);
  i = menu.Add(FormatText(TextId::PresetMenuSetRevert, {set, "..."}), pmSetRevert, setAction(pmSetRevert));
  // Reverting needs a file name for the kind, an existing file and changes to throw away.
  menu.Entries()[i].Enabled = !file.empty() && PresetSetOps().FileExists(file) && list_.GetModified();
  i = menu.Add(FormatText(TextId::PresetMenuSetAppend, {set, "..."}), pmSetAppend, setAction(pmSetAppend));
  menu.Entries()[i].Enabled = list_.CanAddFrom(&list_, k);
  menu.Add(FormatText(TextId::PresetMenuSetSave, {set, "..."}), pmSetSave, setAction(pmSetSave));
  menu.Add(FormatText(TextId::PresetMenuSetOpen, {set, "..."}), pmSetOpen, setAction(pmSetOpen));
}

void TPresetPopupModel::RunItemAction(int32_t id) {
  // The index is read when the action runs, not when the menu was built, so it follows a selection
  // changed in between.
  const int32_t k = list_.GetCurrentIndex();
  switch (id) {
    case pmAppend: list_.NewItem(true); break;
    case pmEdit: list_.EditItem(k); break;
    case pmDelete:
      if (AskConfirm(FormatText(TextId::PresetDeleteQuestion, {std::string(ItemWord())}),
                     kButtonYes | kButtonNo) == kResultYes)
        list_.DeleteItem(k, true);
      break;
    case pmDuplicate: list_.CopyItem(list_.GetCount(), k, true); break;
    default: break;
  }
}

void TPresetPopupModel::RunSetAction(int32_t id) {
  IPresetSetOps& ops = PresetSetOps();
  switch (id) {
    case pmSetRevert: {
      const std::string file = ops.SetFileName(kind_);
      // Failure returns before the selection step, leaving the selection as it was; so does a
      // false result from OpenSet.
      if (file.empty() || !ops.LoadSet(kind_, file, false)) return;
      break;
    }
    case pmSetAppend:
    case pmSetOpen:
      if (!ops.OpenSet(kind_, id == pmSetAppend)) return;
      break;
    case pmSetSave: ops.SaveSet(kind_); return;
    default: return;
  }
  // The set's contents may have changed under the same index, so the current item is selected
  // again, with the index read after loading.
  list_.SelectItem(list_.GetCurrentIndex(), true);
}

// ---- the control rows -----------------------------------------------------------------

void TPresetPopupModel::UpdateGradationControls() {
  auto* list = dynamic_cast<TGradientListView*>(&list_);
  if (!list) return;
  // The earlier flag is restored, not simply cleared: an Update called while an Apply is running
  // must leave the guard up until that Apply ends.
  const bool was = updating_;
  updating_ = true;
  TGradAttr a;
  list->GetGradationOptions(a);
  RepeatCount.SetValue(static_cast<float>(a.RepeatCount));
  GradInfinity = a.RepeatMode == 1;
  GradShape = a.Shape <= 2 ? a.Shape : 3;
  GradReturn = a.ColorMap == 1;
  // Without a manager the option stays available; it is disabled only when the manager reports a
  // two-colour gradation as current.
  GradRemindEnabled = !(list->Manager() && list->Manager()->IsCurrentTwoColor());
  GradRemind = GradRemindEnabled && a.OwnAttr != 0;
  gradPreview_.SetGradation(list->GetWorkGradation(), a);
  updating_ = was;
  if (OnControlsChanged) OnControlsChanged();
}

void TPresetPopupModel::ApplyGradationControls() {
  auto* list = dynamic_cast<TGradientListView*>(&list_);
  if (!list || updating_) return;
  updating_ = true;
  TGradAttr a;
  // Fields with no control in the row keep the values InitGradAttr gives them.
  InitGradAttr(a);
  a.OwnAttr = GradRemind && GradRemindEnabled ? 1 : 0;
  a.RepeatCount = std::max(1, TruncValue(RepeatCount.GetValue()));
  a.RepeatMode = GradInfinity ? 1 : 0;
  a.Shape = GradShape <= 2 ? GradShape : 3;
  a.ColorMap = GradReturn ? 1 : 0;
  list->SetGradationOptions(a);
  // The flag is lowered before the controls are read back, so they show what the list actually
  // holds after the change.
  updating_ = false;
  UpdateGradationControls();
}

void TPresetPopupModel::UpdateToneControls() {
  auto* list = dynamic_cast<TToneListView*>(&list_);
  CPatObj* p = list ? list->GetCurrentPattern() : nullptr;
  if (!p) return;
  const bool was = updating_;
  updating_ = true;
  int32_t w = 0, h = 0, lo = 0, hi = 0;
  p->GetSize(w, h);
  p->GetScaleRange(lo, hi);
  OffsetX.SetRange(static_cast<float>(p->OriginX), RangeMin(0), RangeMax(static_cast<float>(w)));
  OffsetY.SetRange(static_cast<float>(p->OriginY), RangeMin(0), RangeMax(static_cast<float>(h)));
  // Keeps 100 inside the range and the top at 200 or less: a pattern range of 50 to 400 gives 50
  // to 200, and 120 to 150 gives 100 to 150.
  Scale.SetRange(static_cast<float>(p->Scale), RangeMin(static_cast<float>(std::min(lo, 100))),
                 RangeMax(static_cast<float>(std::min(std::max(hi, 100), 200))));
  // Every tone set item is a bitmap pattern or a tone, both CPat8.
  const auto* pattern = static_cast<const CPat8*>(p);
  ToneInvert = pattern->Inverted != 0;
  tonePreview_.SetPattern(pattern);
  updating_ = was;
  if (OnControlsChanged) OnControlsChanged();
}

void TPresetPopupModel::ApplyToneControls() {
  auto* list = dynamic_cast<TToneListView*>(&list_);
  if (!list || updating_) return;
  updating_ = true;
  // The list takes whole numbers, so fractions are dropped here; the update at the end puts the
  // values held by the pattern back into the fields.
  list->SetToneParams(TruncValue(OffsetX.GetValue()), TruncValue(OffsetY.GetValue()),
                      TruncValue(Scale.GetValue()), ToneInvert);
  updating_ = false;
  UpdateToneControls();
}

}  // namespace kp
