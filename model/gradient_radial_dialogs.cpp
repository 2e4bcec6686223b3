/*
 * Connects the controls of two filter dialogs to their parameter records and to the values
 * remembered between runs. In both models InitControls sets up the controls, ControlChanged says
 * how soon to preview, ReadControls turns the controls into the record, and StoreLastValues saves
 * from that record, so it relies on a ReadControls before it. A LoadLast function for each filter
 * builds a record from the remembered values without a dialog.
 */
#include "model/gradient_radial_dialogs.h"

#include <algorithm>

#include "filters/flt4core.h"
#include "paint/gradset.h"
#include "paint/tool_window.h"
#include "raster/texts.h"
#include "model/geometry_filter_dialogs.h"

namespace kp {

// ---- gradient map ----------------------------------------------------------------------------------

const std::array<TGradMapMenuItem, kGradMapMenuItems>& GradMapMenuItems() {
  static const std::array<TGradMapMenuItem, kGradMapMenuItems> items = {{
      {TextId::FltGradMapMenuText, lvmText},
      {TextId::FltGradMapMenuListS, lvmListSmall},
      {TextId::FltGradMapMenuList, lvmList},
      {TextId::FltGradMapMenuListL, lvmListLarge},
      {TextId::FltGradMapMenuIconS, lvmIconSmall},
      {TextId::FltGradMapMenuIcon, lvmIcon},
      {TextId::FltGradMapMenuIconL, lvmIconLarge},
  }};
  return items;
}

std::shared_ptr<const CColorSlotGroup> CopyCurrentGradationStops(const CGradMngr* set) {
  const CGradObj* current = set ? set->Current() : nullptr;
  if (!current) return nullptr;
  return current->Stops().Compact();
}

// Both records start from the same defaults, so ParamsChanged has a defined state to compare with.
// The current index is noted before OnChange is hooked up, because the destructor puts it back.
TGradientMapModel::TGradientMapModel(DialogMemory& memory, CGradMngr* set, IClock* clock)
    : TFilterPreviewDialogModel(clock),
      memory_(memory),
      set_(set),
      ownedList_(std::make_unique<TGradientListView>()),
      list_(ownedList_.get()) {
  InitGradMapParams(params_);
  InitGradMapParams(shown_);
  list_->SetManager(set_);
  list_->SetOptions(lvoHasCurrent);
  indexAtOpen_ = set_ ? set_->CurrentIndex() : -1;
  list_->OnChange = [this](TkPListView&) { ValueChange(ListId()); };
}

// The list may have gone with its view already: only the set is touched.
TGradientMapModel::~TGradientMapModel() {
  // Browsing in the dialog does not change the tool window's gradation.
  if (set_ && set_->IsValidIndex(indexAtOpen_) && set_->CurrentIndex() != indexAtOpen_)
    set_->SetCurrentIndex(indexAtOpen_);
}

int32_t TGradientMapModel::CheckedMenuItem() const {
  const auto& items = GradMapMenuItems();
  for (int32_t i = 0; i < kGradMapMenuItems; ++i)
    if (items[i].Mode == list_->DisplayMode()) return i;
  return -1;
}

void TGradientMapModel::ChooseMenuItem(int32_t index) {
  if (index < 0 || index >= kGradMapMenuItems) return;
  list_->SetDisplayMode(GradMapMenuItems()[index].Mode);
}

// Adds Slots and Reverse to the base comparison. Slots compares by reference, which works because
// ReadControls keeps the same copy while the pick stays; a fresh copy at each read would look like
// a change every time.
bool TGradientMapModel::ParamsChanged() const {
  return TFilterPreviewDialogModel::ParamsChanged() || params_.Slots != shown_.Slots ||
         params_.Reverse != shown_.Reverse;
}

void TGradientMapModel::ReadControls() {
  // A new copy only for another gradation (or the same one changed): the
  // reference stays while the pick does.
  const CGradObj* current = set_ ? set_->Current() : nullptr;
  // The pointer alone would miss a gradation altered in place, so the Id is compared as well. If
  // there is no current gradation on the first read, both sides are null and Slots keeps its
  // initial value; if one goes away later, Slots becomes null and the id 0.
  if (current != stopsSource_ || (current && current->Id() != stopsSourceId_)) {
    params_.Slots = CopyCurrentGradationStops(set_);
    stopsSource_ = current;
    stopsSourceId_ = current ? current->Id() : 0;
  }
  InitGradAttr(params_.Attributes);
  params_.Reverse = Reverse ? 1 : 0;
  params_.KeepAlpha = RunKeepAlpha(Core());
}

void TGradientMapModel::InitControls() {
  Reverse = memory_.GradientMap.Reverse;
  SetPreviewChecked(memory_.GradientMap.Preview);
}

uint8_t TGradientMapModel::ControlChanged(TControlId) { return kPreviewNow; }

// Reverse comes from the record, not from the box, so a box changed after the last ReadControls is
// not remembered.
void TGradientMapModel::StoreLastValues() {
  memory_.GradientMap.Reverse = params_.Reverse != 0;
  memory_.GradientMap.Preview = PreviewChecked();
}

// A set without a current gradation still gives true, with Slots null.
bool LoadLastGradientMap4(const DialogMemory& memory, SFltGradMap& params, const CFlt4Core& run) {
  const CGradMngr* set = ToolWindow().GradationManager();
  if (!set) return false;
  InitGradMapParams(params);
  params.Slots = CopyCurrentGradationStops(set);
  params.Reverse = memory.GradientMap.Reverse ? 1 : 0;
  params.KeepAlpha = RunKeepAlpha(&run);
  return true;
}

// ---- radial blur ------------------------------------------------------------------------------------

namespace {

// A centre for the record's 16-bit fields.
int16_t RadialCentreField(double pixels) {
  // Clamping before the cast keeps a large offset on its own side: 40000 becomes 32767, where a
  // plain cast would wrap to -25536.
  return static_cast<int16_t>(std::clamp<int32_t>(RoundHalfAway(pixels), INT16_MIN, INT16_MAX));
}

}  // namespace

TRadialBlurModel::TRadialBlurModel(DialogMemory& memory, IClock* clock) : TSimpleFilterModel(memory, clock) {
  BindPair(Amount, 1, 100, 1);
  for (TNumMngr* centre : {&CentreX, &CentreY}) {
    centre->SetAmount(1);
    // centre is captured by value because the loop variable is gone when the handler runs; the
    // TNumMngr it points to is a member and lives on.
    centre->OnChange = [this, centre](TNumMngr&) { ValueChange(centre); };
  }
  Picker.OnChange = [this] { ValueChange(PickerId()); };
}

void TRadialBlurModel::ReadControls() {
  ClearParams();
  params_.OffsetX = RadialCentreField(CentreX.GetValue());
  params_.OffsetY = RadialCentreField(CentreY.GetValue());
  params_.Amount = static_cast<uint8_t>(std::clamp(RoundHalfAway(Amount.Value()), 0, 255));
  params_.KeepAlpha = keepAlpha_;
  params_.Mode = 1;
}

void TRadialBlurModel::InitControls() {
  const TRadialBlurMemory& m = memory_.RadialBlur;
  Amount.Set(static_cast<float>(m.Amount));
  SetPreviewChecked(m.Preview);
  const TRectLTRB& r = Core()->AffectedRect();
  // The size is kept for StoreLastValues, which saves it beside the centre.
  width_ = r.r - r.l;
  height_ = r.b - r.t;
  // Always the middle.
  CentreX.SetRange(0, RangeMin(-width_ / 2.0f), RangeMax(width_ / 2.0f));
  CentreY.SetRange(0, RangeMin(-height_ / 2.0f), RangeMax(height_ / 2.0f));
  // The picker takes the vertical position first. It is set last, from the positions the two
  // fields have after SetRange.
  Picker.SetPositions(CentreY.GetPosition(), CentreX.GetPosition());
  keepAlpha_ = RunKeepAlpha(Core());
}

// The picker and the two number fields show the same centre, so a change on one side is copied to
// the other, both axes at once. Other senders go to SyncPair, and no preview is asked for when it
// returns false.
uint8_t TRadialBlurModel::ControlChanged(TControlId sender) {
  if (sender == PickerId()) {
    CentreX.SetPosition(Picker.HorzPos());
    CentreY.SetPosition(Picker.VertPos());
    return kPreviewLater;
  }
  if (sender == &CentreX || sender == &CentreY) {
    Picker.SetPositions(CentreY.GetPosition(), CentreX.GetPosition());
    return kPreviewLater;
  }
  return SyncPair(Amount, sender) ? kPreviewLater : kNoPreview;
}

void TRadialBlurModel::StoreLastValues() {
  TRadialBlurMemory& m = memory_.RadialBlur;
  m.CentreX = params_.OffsetX;
  m.CentreY = params_.OffsetY;
  m.ReferenceWidth = width_;
  m.ReferenceHeight = height_;
  m.Amount = params_.Amount;
  m.Preview = PreviewChecked();
}

bool LoadLastRadialBlur4(const DialogMemory& memory, SFltBlurZoom& params, const CFlt4Core& run) {
  const TRadialBlurMemory& m = memory.RadialBlur;
  // Also keeps the divisions below from dividing by zero.
  if (m.ReferenceWidth < 1 || m.ReferenceHeight < 1) return false;
  const TRectLTRB& r = run.AffectedRect();
  params = SFltBlurZoom{};
  // Computed in double, as the product can exceed 32 bits. A centre of 50 stored for a width of
  // 200 becomes 400 * 50 / 200 = 100 on a rectangle 400 wide.
  params.OffsetX = RadialCentreField(static_cast<double>(r.r - r.l) * m.CentreX / m.ReferenceWidth);
  params.OffsetY = RadialCentreField(static_cast<double>(r.b - r.t) * m.CentreY / m.ReferenceHeight);
  params.Amount = static_cast<uint8_t>(m.Amount);
  params.KeepAlpha = RunKeepAlpha(&run);
  params.Mode = 1;
  return true;
}

}  // namespace kp
