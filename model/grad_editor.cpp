/*
 * Edits gradients through a list, a strip of colour stops, the fields of the selected point and a
 * preview. GradationSelected loads the working gradation of the chosen item into the strip and the
 * fields. An edit goes to the strip or to the list's options and on to Finish, which writes name
 * and stops back to the working gradation and renews the preview. WriteItem copies that gradation
 * into the set. As controls and handlers act on one another, busy_ marks changes the editor makes
 * itself, and closing_ holds the handlers back during destruction.
 */
#include "model/grad_editor.h"

#include <algorithm>
#include <utility>

#include "raster/geometry.h"
#include "raster/texts.h"
#include "model/scoped_flag.h"

namespace kp {

namespace {

constexpr uint16_t kGradEditorListOptions = 0x0181;

void GradEditorRange(TNumMngr& num, float minimum, float maximum, float value) {
  num.SetRange(value, RangeMin(minimum), RangeMax(maximum));
  num.SetValueDefault(value);
}

}  // namespace

std::string GradEditorActionCaption(TGradEditorAction action) {
  switch (action) {
    case geaSplit10: return Text(TextId::GradEditorSplit10);
    case geaSplitCustom: return Text(TextId::GradEditorSplitCustom);
    case geaUnionL: return Text(TextId::GradEditorActUnionL);
    case geaUnionR: return Text(TextId::GradEditorActUnionR);
    case geaDisunion: return Text(TextId::GradEditorDisunion);
    case geaCopyL1: case geaCopyL2: return Text(TextId::GradEditorCopyL);
    case geaCopyR1: case geaCopyR2: return Text(TextId::GradEditorCopyR);
    case geaExchangeL1: case geaExchangeL2: return Text(TextId::GradEditorExchangeL);
    case geaExchangeR1: case geaExchangeR2: return Text(TextId::GradEditorExchangeR);
    default:
      // Relies on the split actions being numbered in sequence: geaSplit2 + 3 is shown as a split
      // into 5.
      if (action >= geaSplit2 && action <= geaSplit9)
        return FormatText(TextId::GradEditorSplitN, {int64_t{action - geaSplit2 + 2}});
      return {};
  }
}

TGradEditorModel::TGradEditorModel(const TGradEditorContext& context) : context_(context) {
  SetCaption(Text(TextId::GradEditorCaption));
  // Without a set from the caller the editor creates and owns one, so the code below can use
  // context_.GradSet without testing it.
  if (!context_.GradSet) {
    ownSet_ = std::make_unique<CGradMngr>();
    context_.GradSet = ownSet_.get();
  }
  GradEditorRange(Repeat, 1, 500, 1);
  GradEditorRange(Position, 0, 100, 0);
  GradEditorRange(LOpaque.Num, 0, 100, 100);
  GradEditorRange(ROpaque.Num, 0, 100, 100);
  LOpaque.Track = ROpaque.Track = 1;
  // Connected after the ranges are set, so that the starting values do not reach NumChanged while
  // the strip and the list are still missing.
  for (TNumMngr* n : {&Repeat, &Position, &LOpaque.Num, &ROpaque.Num})
    n->OnChange = [this](TNumMngr& num) { NumChanged(num); };

  strip_.Foreground = context_.Foreground;
  strip_.Background = context_.Background;
  strip_.Capacity = kMaxPoints;
  strip_.SetSize(kStripWidth, kStripHeight);
  strip_.OnChange = [this] { StripChanged(); };
  LColor.OnChange = [this](TCustomColorCell& cell) { ColorChanged(cell); };
  RColor.OnChange = [this](TCustomColorCell& cell) { ColorChanged(cell); };

  preview_.SetBounds(210, 84);
  list_ = std::make_unique<TGradientListView>();
  list_->SetDisplayMode(lvmListSmall);
  list_->SetOptions(kGradEditorListOptions);
  list_->SetManager(context_.GradSet);
  list_->OnChange = [this](TkPListView&) { GradationSelected(); };
  listFace_ = std::make_unique<TItemListEditorList>(*list_);
  context_.GradSet->GetWorkingCopy();
  list_->SetCurrentIndex(list_->GetCurrentIndex());
  // Called directly, so the fields are filled even if setting the same index again raised no
  // change.
  GradationSelected();
  UpdateSetPath();
}

TGradEditorModel::~TGradEditorModel() {
  // Set first, so that a callback raised during the teardown returns early. The preview lets go of
  // its gradation, listFace_ goes before the list it was built on, and the list leaves its manager
  // before it is deleted. A private set in ownSet_ outlives these steps, since members are
  // destroyed after this body.
  closing_ = true;
  OnControlsChanged = nullptr;
  OnStateChange = nullptr;
  strip_.OnChange = nullptr;
  LColor.OnChange = nullptr;
  RColor.OnChange = nullptr;
  for (TNumMngr* n : {&Repeat, &Position, &LOpaque.Num, &ROpaque.Num}) n->OnChange = nullptr;
  preview_.SetGradation(nullptr, TGradAttr{});
  listFace_.reset();
  if (list_) {
    list_->OnChange = nullptr;
    list_->DetachManager();
    list_.reset();
  }
}

void TGradEditorModel::UpdateSetPath() {
  SetPath(context_.GradSet->FileName(), context_.GradSet->Modified());
}

std::string TGradEditorModel::GetSetFileName() { return context_.GradSet->FileName(); }

void TGradEditorModel::MenuSetLoadClick(TPresetSetLoad command) {
  CGradMngr& set = *context_.GradSet;
  const bool append = command == TPresetSetLoad::Append;
  // Revert rereads the set's own file, while the other commands ask for one in a dialog. After
  // appending, the list is refreshed; after a load or revert the old position means nothing, so
  // item 0 is selected.
  if (command == TPresetSetLoad::Revert)
    set.LoadFromFile(set.FileName(), false);
  else
    set.OpenWithDialog(append);
  if (append)
    list_->RefreshItems(true);
  else
    list_->SelectItem(0, true);
  UpdateSetPath();
}

void TGradEditorModel::MenuSetSaveClick() {
  context_.GradSet->SaveWithDialog();
  UpdateSetPath();
}

// ---- attributes ---------------------------------------------------------------------------

void TGradEditorModel::ReadAttr(TGradAttr& a) const {
  // Fields that no control covers keep the values given here.
  InitGradAttr(a);
  a.OwnAttr = unique_ ? 1 : 0;
  a.Shape = static_cast<uint8_t>(typeRow_);
  a.ColorMap = around_ ? 1 : 0;
  a.RepeatMode = infinity_ ? 1 : 0;
  a.RepeatCount = SaturateToInt32(static_cast<double>(Repeat.GetValue()) + 0.5);
}

void TGradEditorModel::WriteAttr(const TGradAttr& a) {
  TScopedFlag guard(busy_);
  unique_ = a.OwnAttr != 0;
  // The dialog has rows 0 to 2; a stored shape beyond them is shown as row 0, not as an invalid
  // selection.
  typeRow_ = a.Shape <= 2 ? a.Shape : 0;
  around_ = a.ColorMap == 1;
  infinity_ = a.RepeatMode == 1;
  Repeat.SetValue(static_cast<float>(a.RepeatCount));
}

// ---- selection ----------------------------------------------------------------------------

void TGradEditorModel::GradationSelected() {
  // Changes the editor makes through the list reload nothing.
  if (closing_ || busy_ || !list_) return;
  CGradObj* w = list_->GetWorkGradation();
  gradationShown_ = w != nullptr;
  if (w) {
    TGradAttr a;
    list_->GetGradationOptions(a);
    preview_.SetGradation(w, a);
    std::unique_ptr<CColorSlotGroup> copy = w->Stops().Compact();
    if (copy) {
      // Filling the strip and fields must not count as an edit, or StripChanged and NumChanged
      // would run Finish and enable Apply for an untouched gradation. If Compact gave nothing, the
      // strip and fields keep their earlier contents.
      TScopedFlag guard(busy_);
      name_ = copy->Name();
      strip_.SetColorSlotGroup(*copy);
      WriteAttr(w->Attr());
      UpdatePointControls();
    }
  } else {
    preview_.SetGradation(nullptr, TGradAttr{});
  }
  SetApplyEnabled(false);
  UpdateSetPath();
  ControlsChanged();
  StateChanged();
}

int32_t TGradEditorModel::PointIndex() const {
  // A joint is two neighbouring stops handled as one point. CanDisunion answers 1 for its right
  // stop and 2 for its left, so with a joint at 2 and 3 either selection gives 2.
  const int32_t s = strip_.SelectIndex();
  return strip_.CanDisunion(s) == 1 ? s - 1 : s;
}

void TGradEditorModel::UpdatePointControls() {
  if (closing_) return;
  TScopedFlag guard(busy_);
  const int32_t s = PointIndex();
  const uint8_t j = strip_.CanDisunion(s);
  const bool valid = strip_.IsValidIndex(s);
  const int32_t selected = strip_.SelectIndex();
  const bool end = selected == 0 || selected == strip_.Count() - 1;
  point_.Position = valid && !end;
  point_.Left = valid;
  point_.UnionL = strip_.CanUnionL(s);
  point_.UnionR = strip_.CanUnionR(s);
  if (valid) {
    const TGradientEditPos& p = *strip_.GetStop(s);
    // An end stop keeps low and high equal to its position, which leaves the number no room to
    // move. An inner stop gets its limits from the strip: with limits 0.2 and 0.6, the field runs
    // from 20 to 60.
    float low = p.Position, high = p.Position;
    if (strip_.IsInnerPoint(s)) strip_.GetLimits(low, high, s);
    Position.SetRange(p.Position * 100, RangeMin(low * 100), RangeMax(high * 100));
    LOpaque.Num.SetValue(p.Opacity * 100);
    LOpaque.Track = p.Opacity;
    lKind_ = p.Kind;
    LColor.SetColor(p.Color);
  }
  // The colour cell is usable just for a stop with a colour of its own; for the other kinds it is
  // disabled.
  point_.LeftColor = valid && lKind_ == TGradientEditPos::kOwn;
  point_.Joint = valid && j == 2;
  if (point_.Joint) {
    const TGradientEditPos& r = *strip_.GetStop(s + 1);
    ROpaque.Num.SetValue(r.Opacity * 100);
    ROpaque.Track = r.Opacity;
    rKind_ = r.Kind;
    RColor.SetColor(r.Color);
  }
  point_.RightColor = point_.Joint && rKind_ == TGradientEditPos::kOwn;
  LColor.SetEnabled(point_.LeftColor);
  RColor.SetEnabled(point_.RightColor);
}

// ---- changes ------------------------------------------------------------------------------

void TGradEditorModel::Finish(bool apply) {
  // The point fields are read back from the strip first, as limits and joints may have changed
  // with the edit. Name and stops then go into the working gradation before the preview gets it,
  // so the preview shows the new state. The item in the set is not written here but in WriteItem.
  UpdatePointControls();
  if (apply) SetApplyEnabled(true);
  if (CGradObj* w = list_->GetWorkGradation()) {
    w->Stops().SetName(name_);
    strip_.SaveToGroup(w->Stops());
    TGradAttr a;
    list_->GetGradationOptions(a);
    preview_.SetGradation(w, a);
  }
  ControlsChanged();
}

void TGradEditorModel::StripChanged() {
  if (busy_ || closing_) return;
  // Handlers that set busy_ before touching the strip are not followed by a second pass through
  // here and call Finish themselves. Operations that leave busy_ clear, such as centring or
  // splitting, depend on this method to reach Finish.
  TScopedFlag guard(busy_);
  Finish(true);
}

void TGradEditorModel::NumChanged(TNumMngr& num) {
  if (busy_ || closing_) return;
  if (&num == &Repeat) {
    AttributeChanged(false);
    return;
  }
  TScopedFlag guard(busy_);
  const int32_t s = strip_.SelectIndex();
  if (&num == &Position) {
    strip_.MoveStop(s, num.GetValue() / 100);
  } else if (&num == &LOpaque.Num) {
    LOpaque.Track = num.GetPosition();
    strip_.SetOpacity(s, num.GetValue() / 100);
  } else if (&num == &ROpaque.Num) {
    ROpaque.Track = num.GetPosition();
    strip_.SetOpacity(s + 1, num.GetValue() / 100);
  }
  Finish(true);
}

void TGradEditorModel::LTrackMoved(float position) {
  if (busy_ || closing_) return;
  TScopedFlag guard(busy_);
  const float p = std::clamp(position, 0.0f, 1.0f);
  LOpaque.Track = p;
  // Maps the slider's 0 to 1 onto the range of the number, so 0.4 becomes 40. The number's own
  // change is ignored because busy_ is set.
  LOpaque.Num.SetValue(LOpaque.Num.ValueMin() + p * (LOpaque.Num.ValueMax() - LOpaque.Num.ValueMin()));
  strip_.SetOpacity(strip_.SelectIndex(), p);
  Finish(true);
}

void TGradEditorModel::RTrackMoved(float position) {
  if (busy_ || closing_) return;
  TScopedFlag guard(busy_);
  const float p = std::clamp(position, 0.0f, 1.0f);
  ROpaque.Track = p;
  ROpaque.Num.SetValue(ROpaque.Num.ValueMin() + p * (ROpaque.Num.ValueMax() - ROpaque.Num.ValueMin()));
  strip_.SetOpacity(strip_.SelectIndex() + 1, p);
  Finish(true);
}

void TGradEditorModel::ColorChanged(TCustomColorCell& cell) {
  if (busy_ || closing_) return;
  TScopedFlag guard(busy_);
  const int32_t s = strip_.SelectIndex() + (&cell == &RColor ? 1 : 0);
  strip_.SetColor(cell.GetColor(), s);
  Finish(true);
}

void TGradEditorModel::SetLKind(uint8_t kind) {
  if (busy_ || closing_ || kind > TGradientEditPos::kBackground) return;
  TScopedFlag guard(busy_);
  const int32_t s = strip_.SelectIndex();
  lKind_ = kind;
  strip_.SetKind(kind, s);
  // A stop that switches to its own colour takes the one held by the cell, so that cell and strip
  // agree from the start.
  if (kind == TGradientEditPos::kOwn) strip_.SetColor(LColor.GetColor(), s);
  Finish(true);
}

void TGradEditorModel::SetRKind(uint8_t kind) {
  if (busy_ || closing_ || kind > TGradientEditPos::kBackground) return;
  TScopedFlag guard(busy_);
  const int32_t s = strip_.SelectIndex() + 1;
  rKind_ = kind;
  strip_.SetKind(kind, s);
  if (kind == TGradientEditPos::kOwn) strip_.SetColor(RColor.GetColor(), s);
  Finish(true);
}

void TGradEditorModel::SetName(const std::string& name) {
  if (busy_ || closing_ || name == name_) return;
  TScopedFlag guard(busy_);
  name_ = name;
  Finish(true);
}

void TGradEditorModel::AttributeChanged(bool fromUnique) {
  // The flag keeps the list's change callback from reloading the gradation while its options are
  // being written. Apply depends on who owns the attributes: a new shape enables it if the
  // gradation has its own, and switching ownership enables it in both directions, even when
  // a.OwnAttr has just become 0.
  TScopedFlag guard(busy_);
  TGradAttr a;
  ReadAttr(a);
  // Without own attributes the set takes the change at once: Apply has
  // nothing to write for it.
  const bool apply = fromUnique || a.OwnAttr != 0;
  list_->SetGradationOptions(a);
  Finish(apply);
}

void TGradEditorModel::SetTypeRow(int32_t row) {
  if (busy_ || closing_ || row < 0 || row > 2 || row == typeRow_) return;
  typeRow_ = row;
  AttributeChanged(false);
}

void TGradEditorModel::SetAround(bool on) {
  if (busy_ || closing_ || on == around_) return;
  around_ = on;
  AttributeChanged(false);
}

void TGradEditorModel::SetInfinity(bool on) {
  if (busy_ || closing_ || on == infinity_) return;
  infinity_ = on;
  AttributeChanged(false);
}

void TGradEditorModel::SetUnique(bool on) {
  if (busy_ || closing_ || on == unique_) return;
  unique_ = on;
  AttributeChanged(true);
}

// ---- point operations ---------------------------------------------------------------------

void TGradEditorModel::BtnCenterClick() {
  if (busy_) return;
  // busy_ is tested but not set, so that the strip's change can pass through StripChanged and be
  // saved by Finish.
  strip_.CenterStop(strip_.SelectIndex());
}

void TGradEditorModel::BtnFlipClick() {
  if (busy_ || !gradationShown_) return;
  strip_.Reverse();
}

bool TGradEditorModel::CanSplit(int32_t n) const { return strip_.CanDistribute(strip_.SelectIndex(), n); }

bool TGradEditorModel::ColourPair(TGradEditorAction action, int32_t& target, int32_t& source) const {
  // Works from the left stop of a joint, with r as the first stop to the right of the point. With
  // a joint at 2 and 3, the L1 actions pair 2 with 1, R1 pairs 2 with 4, L2 pairs 3 with 1 and R2
  // pairs 3 with 4. Whether these stops exist is not tested here.
  const int32_t s = PointIndex();
  const int32_t r = strip_.CanDisunion(s) == 2 ? s + 2 : s + 1;
  switch (action) {
    case geaCopyL1: case geaExchangeL1: target = s; source = s - 1; return true;
    case geaCopyR1: case geaExchangeR1: target = s; source = r; return true;
    case geaCopyL2: case geaExchangeL2: target = s + 1; source = s - 1; return true;
    case geaCopyR2: case geaExchangeR2: target = s + 1; source = s + 2; return true;
    default: return false;
  }
}

bool TGradEditorModel::ActionEnabled(TGradEditorAction action) const {
  if (!gradationShown_) return false;
  const int32_t s = strip_.SelectIndex();
  // The custom split below asks for room for 2, the smallest count on offer, because the real
  // count is not known until the user is asked.
  if (action >= geaSplit2 && action <= geaSplit10) return CanSplit(action - geaSplit2 + 2);
  int32_t target = 0, source = 0;
  switch (action) {
    case geaSplitCustom: return CanSplit(2);
    case geaUnionL: return strip_.CanUnionL(s);
    case geaUnionR: return strip_.CanUnionR(s);
    // Only a joint can be undone (the ends answer 255, not a joint).
    case geaDisunion: {
      const uint8_t j = strip_.CanDisunion(s);
      return j == 1 || j == 2;
    }
    case geaCopyL1: case geaCopyL2: case geaExchangeL1:
      ColourPair(geaCopyL1, target, source);
      return strip_.IsValidIndex(target) && strip_.IsValidIndex(source);
    case geaCopyR1: case geaCopyR2: case geaExchangeR1:
      ColourPair(geaCopyR1, target, source);
      return strip_.IsValidIndex(target) && strip_.IsValidIndex(source);
    case geaExchangeL2: case geaExchangeR2: return true;
    default: return false;
  }
}

void TGradEditorModel::ExecuteAction(TGradEditorAction action) {
  if (busy_ || closing_ || !ActionEnabled(action)) return;
  const int32_t s = strip_.SelectIndex();
  if (action >= geaSplit2 && action <= geaSplitCustom) {
    int32_t n = action == geaSplitCustom ? 2 : action - geaSplit2 + 2;
    if (action == geaSplitCustom) {
      // The limit is the number of stops the strip can still take. If no callback is set or it
      // answers false, the strip stays as it was.
      const int32_t limit = kMaxPoints - strip_.Count();
      if (!AskSplitCount || !AskSplitCount(n, limit)) return;
    }
    strip_.Distribute(s, n);
    return;
  }
  int32_t target = 0, source = 0;
  switch (action) {
    case geaUnionL: strip_.UnionL(s); return;
    case geaUnionR: strip_.UnionR(s); return;
    case geaDisunion:
      strip_.Disunion(s);
      strip_.SetSelectIndex(s + 1);
      return;
    case geaCopyL1: case geaCopyR1: case geaCopyL2: case geaCopyR2:
      ColourPair(action, target, source);
      strip_.CopyStopColor(target, source);
      return;
    case geaExchangeL1: case geaExchangeR1: case geaExchangeL2: case geaExchangeR2:
      ColourPair(action, target, source);
      strip_.SwapStopColors(target, source);
      return;
    default: return;
  }
}

// ---- apply --------------------------------------------------------------------------------

bool TGradEditorModel::WriteItem() {
  CGradMngr& set = *context_.GradSet;
  // The source is the edited working gradation and the target the set's item at the current index;
  // without both, nothing is written and the answer is false.
  CGradObj* w = list_ ? list_->GetWorkGradation() : nullptr;
  CGradObj* g = list_ ? set.GetItem(list_->GetCurrentIndex()) : nullptr;
  if (!w || !g) return false;
  // The stops are laid out aside, so that a failure leaves the item whole.
  std::unique_ptr<CGradObj> copy = CGradObj::CreateCopy(*w);
  if (!copy || !g->Assign(*copy)) return false;
  // Name and identity are changed after Assign has succeeded, so an item that could not be written
  // keeps both.
  g->Stops().SetName(w->Stops().Name());
  g->RenewId();
  {
    // Refreshing the list may report a selection change; with busy_ set, GradationSelected ignores
    // it and does not reload the strip and fields.
    TScopedFlag guard(busy_);
    set.SetModified(true);
    list_->RefreshItems(true);
  }
  return true;
}

}  // namespace kp
