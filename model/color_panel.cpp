/*
 * Keeps the tool's two colours, the twin cell, the picker, the three number fields and the profile
 * showing the same colours. A handler takes the change from one control, writes it to colors_ and
 * ends in UpdateColorPanel, which pushes colors_ out to all of them. Setting a control can fire
 * its own change event, so busy_ makes such nested handler calls return at once. Colour records
 * are carried along where possible, because an ARGB value alone cannot hold the hue of a grey. The
 * menu builders read the panel's state and route clicks back into its methods.
 */
#include "model/color_panel.h"

#include "raster/app_profile.h"
#include "raster/texts.h"

namespace kp {

// Sets the colour guard for a handler; a handler called while it is set
// does nothing.
class TColorPanelModel::Guard {
 public:
  // entered_ is taken before the flag is set. A nested guard thus knows it did not set the flag,
  // and its destructor leaves the outer handler's lock in place.
  explicit Guard(bool& busy) : busy_(busy), entered_(!busy) { busy_ = true; }
  ~Guard() {
    if (entered_) busy_ = false;
  }
  bool Entered() const { return entered_; }

 private:
  bool& busy_;
  bool entered_;
};

TColorPanelModel::TColorPanelModel(TToolColors& colors, CAppProfile& profile, TTwinColorCell& cell)
    : colors_(colors), profile_(profile), cell_(cell) {
  // The ranges are set before the handlers are attached, so this first setup cannot run
  // ComponentChanged. The handlers hold this, so the panel must stay in place for as long as the
  // cell can call them.
  ApplyColorComponentRanges(cpHSV, nums_[0], nums_[1], nums_[2]);
  cell_.OnChange = [this](TCustomColorCell&) { CellChanged(); };
  cell_.OnActiveChange = [this](TTwinColorCell&) { CellChanged(); };
  for (TNumMngr& num : nums_) num.OnChange = [this](TNumMngr&) { ComponentChanged(); };
}

TPickerColor TColorPanelModel::Precise(const TPickerColor& shown, uint32_t colour) const {
  // The record a control holds keeps its hue through greys: it stays while
  // it still gives the colour.
  if ((PickerColorToARGB(shown, 0xFF) & 0xFFFFFFu) == (colour & 0xFFFFFFu)) return shown;
  return ARGBToPickerColor(colour);
}

void TColorPanelModel::StrokeChanged(uint32_t mainColour, uint32_t subColour) {
  Guard guard(busy_);
  if (!guard.Entered()) return;
  colors_.SetPrimary(mainColour | 0xFF000000u);
  colors_.SetSecondary(subColour | 0xFF000000u);
  busy_ = false;
  UpdateColorPanel();
}

void TColorPanelModel::ToolCellActivated(bool back) {
  Guard guard(busy_);
  if (!guard.Entered()) return;
  colors_.SetBackActive(back);
  // With exchange on, choosing the back cell trades the colours and keeps the front active: red
  // front and blue back become blue front and red back.
  if (back && profile_.CellExchange) {
    colors_.Swap();
    colors_.SetBackActive(false);
  }
  busy_ = false;
  UpdateColorPanel();
}

void TColorPanelModel::CellChanged() {
  Guard guard(busy_);
  if (!guard.Entered()) return;
  // The same exchange rule, applied to the cell itself before its colours are read; events it
  // fires meanwhile are stopped by the guard.
  if (profile_.CellExchange && cell_.ActiveIndex() == 2) {
    cell_.SwapColors();
    cell_.SetActiveIndex(1);
  }
  colors_.SetPrimary(PickerColorToARGB(cell_.GetColor1(), 0xFF));
  colors_.SetSecondary(PickerColorToARGB(cell_.GetColor2(), 0xFF));
  colors_.SetBackActive(cell_.ActiveIndex() == 2);
  busy_ = false;
  UpdateColorPanel();
}

void TColorPanelModel::PickerChanged() {
  Guard guard(busy_);
  if (!guard.Entered() || !picker_) return;
  const TPickerColor colour = picker_->GetColor();
  colors_.SetActive(PickerColorToARGB(colour, 0xFF));
  // The cell keeps the picker's record, hue and all.
  cell_.SetColor(colour);
  busy_ = false;
  UpdateColorPanel();
}

void TColorPanelModel::ComponentChanged() {
  Guard guard(busy_);
  if (!guard.Entered()) return;
  const uint8_t space = picker_ ? picker_->ColorSpace() : static_cast<uint8_t>(cpHSV);
  const float edits[3] = {nums_[0].GetValue(), nums_[1].GetValue(), nums_[2].GetValue()};
  float c[3];
  // Edits that cannot be converted change no colour, and the update at the end puts the current
  // values back into the fields.
  if (ComponentsFromEdits(space, edits, c)) {
    TColorManager manager;
    // Starts from the cell's full record, so parts of it that the edit does not touch, such as the
    // hue of a grey, can survive.
    manager.SetColor(Precise(cell_.GetColor(), colors_.Active()));
    manager.SetBySpace(space, c[0], c[1], c[2]);
    TPickerColor colour = manager.GetColor();
    colour.space = space;
    colors_.SetActive(PickerColorToARGB(colour, 0xFF));
    cell_.SetColor(colour);
    if (picker_) picker_->SetColor(colour);
  }
  busy_ = false;
  UpdateColorPanel();
}

void TColorPanelModel::ChooseLayout(int32_t layout, bool fromButton, bool alt, bool dropped) {
  Guard guard(busy_);
  if (!guard.Entered() || layout < 0 || layout >= kColorLayoutCount) return;
  const int32_t kind = picker_ ? picker_->GetPickerKind() : layouts_.Layout();
  if (kind != layout) {
    uint8_t space = 0;
    const uint8_t current = picker_ ? picker_->ColorSpace() : layouts_.RememberedSpace(kind);
    // Brings layouts_ into line with the picker actually shown before Choose works from it. If
    // Choose refuses, the guard's destructor releases busy_ and nothing is refreshed.
    layouts_.SetLayout(kind);
    if (!layouts_.Choose(layout, current, space)) return;
    if (replacePicker) {
      if (TCustomColorPicker* next = replacePicker(layout, space))
        picker_ = next;
      else
        layouts_.SetLayout(kind);
    }
    if (!fromButton && pressLayoutButton) pressLayoutButton(layouts_.Layout());
  } else if (fromButton && alt && !dropped && picker_) {
    picker_->SetColorSpace(NextColorSpaceOfCycle(layout, picker_->ColorSpace()));
  }
  busy_ = false;
  UpdateColorPanel();
}

void TColorPanelModel::SetColorSpace(uint8_t space) {
  Guard guard(busy_);
  if (!guard.Entered() || !picker_) return;
  picker_->SetColorSpace(space);
  busy_ = false;
  UpdateColorPanel();
}

void TColorPanelModel::ToggleLiveGradient() {
  if (picker_) picker_->SetLiveGradient(!picker_->LiveGradient());
}

void TColorPanelModel::PickSwatchColor(uint32_t colour) {
  Guard guard(busy_);
  if (!guard.Entered()) return;
  colors_.SetActive(colour | 0xFF000000u);
  busy_ = false;
  UpdateColorPanel();
}

void TColorPanelModel::UpdateColorPanel() {
  const bool wasBusy = busy_;
  busy_ = true;
  const uint32_t a = colors_.Primary() | 0xFF000000u, b = colors_.Secondary() | 0xFF000000u;
  // The cell: the active side and both colours.
  const int32_t active = colors_.BackActive() ? 2 : 1;
  const bool switching = cell_.SwitchingAllowed;
  // The cell may forbid switching to its user; the ban is lifted just long enough for the panel to
  // set the side.
  cell_.SwitchingAllowed = true;
  cell_.SetActiveIndex(active);
  cell_.SwitchingAllowed = switching;
  const TPickerColor front = Precise(cell_.GetColor1(), a);
  const TPickerColor back = Precise(cell_.GetColor2(), b);
  cell_.SetColor1(front);
  cell_.SetColor2(back);
  const TPickerColor& shown = active == 2 ? back : front;
  uint8_t space = cpHSV;
  if (picker_) {
    space = picker_->ColorSpace();
    TPickerColor colour = Precise(picker_->GetColor(), active == 2 ? b : a);
    // If the picker's record differs in rgb from the cell's, the cell's goes in, so picker, cell
    // and fields agree; otherwise the picker keeps its own.
    if (colour.rgb.r != shown.rgb.r || colour.rgb.g != shown.rgb.g || colour.rgb.b != shown.rgb.b)
      colour = shown;
    picker_->SetColor(colour);
  }
  float values[3];
  // Ranges go first: after a change of space the new values must not meet the old limits.
  if (ApplyColorComponentRanges(space, nums_[0], nums_[1], nums_[2]) &&
      ColorComponentValues(shown, space, values)) {
    for (int32_t i = 0; i < 3; ++i) nums_[static_cast<size_t>(i)].SetValue(values[i]);
  }
  // The bits are kept, but the opaque alpha makes the stored numbers negative: 0xFFFF0000 becomes
  // -65536.
  profile_.fgCol = static_cast<int32_t>(a);
  profile_.bgCol = static_cast<int32_t>(b);
  // Called with busy_ still set, so a listener that answers with StrokeChanged is ignored and no
  // loop starts.
  if (toolColorsChanged) toolColorsChanged(a, b);
  busy_ = wasBusy;
}

// ---- menus ---------------------------------------------------------------------------------

namespace {

// The space items in menu order, -1 a separator (the first after the HSV
// group, the second after the HSL group).
constexpr int32_t kSpaceMenuOrder[] = {cpHSV, cpSHV, cpVHS, -1, cpHSL, cpSHL, cpLHS, -2,
                                       cpRGB, cpGRB, cpBRG};
// Indexed by the space's number and not by its menu place. The same number is the bit in
// GetColorSpaces and the offset in the item's command.
constexpr const char* kSpaceAccelerators[9] = {"(&R)", "(&G)", "(&B)", "(&U)", "(&S)",
                                               "(&V)", "(&E)", "(&T)", "(&L)"};

void AddSpaceItems(TColorPanelModel& panel, TPopupMenuModel& menu, bool accelerators) {
  TCustomColorPicker* picker = panel.Picker();
  const int32_t layout = picker ? picker->GetPickerKind() : panel.Layouts().Layout();
  // Without a picker no bit is set and no space matches 0xFF, so the space items are all hidden
  // and unchecked.
  const uint32_t spaces = picker ? picker->GetColorSpaces() : 0;
  const uint8_t current = picker ? picker->ColorSpace() : 0xFF;
  for (int32_t item : kSpaceMenuOrder) {
    if (item < 0) {
      menu.Entries()[static_cast<size_t>(menu.AddSeparator())].Visible =
          item == -1 ? (layout == 0 || layout == 3) : layout == 0;
      continue;
    }
    const auto space = static_cast<uint8_t>(item);
    std::string caption = ColorSpaceCaption(layout, space);
    if (accelerators) caption += kSpaceAccelerators[space];
    // The reference serves this item alone, as a later Add may move the entries. The action refers
    // to the panel, which must outlive the menu.
    TMenuEntry& entry = menu.Entries()[static_cast<size_t>(
        menu.Add(caption, 200 + item, [&panel, space] { panel.SetColorSpace(space); }))];
    entry.Visible = (spaces & (1u << space)) != 0;
    entry.Checked = space == current;
  }
}

}  // namespace

void BuildColorSpaceMenu(TColorPanelModel& panel, TPopupMenuModel& menu) {
  // Rebuilt from nothing, so visibility and checks show the panel's state at this moment.
  menu.Entries().clear();
  AddSpaceItems(panel, menu, false);
}

void BuildColorViewMenu(TColorPanelModel& panel, TPopupMenuModel& menu) {
  menu.Entries().clear();
  const int32_t layout = panel.Picker() ? panel.Picker()->GetPickerKind() : panel.Layouts().Layout();
  const std::pair<int32_t, TextId> layouts[] = {{0, TextId::ToolPanelColorMenuAreaSlider},
                                                {2, TextId::ToolPanelColorMenuRingArea},
                                                {3, TextId::ToolPanelColorMenuRingSlider},
                                                {1, TextId::ToolPanelColorMenuSliders}};
  for (const auto& [kind, caption] : layouts) {
    // A plain copy, because lambdas cannot capture a structured binding before C++20. The false
    // for fromButton lets ChooseLayout press the matching layout button.
    const int32_t k = kind;
    TMenuEntry& entry = menu.Entries()[static_cast<size_t>(menu.Add(
        Text(caption), 100 + kind, [&panel, k] { panel.ChooseLayout(k, false, false, false); }))];
    entry.Checked = kind == layout;
  }
  menu.AddSeparator();
  AddSpaceItems(panel, menu, true);
  menu.AddSeparator();
  TMenuEntry& live = menu.Entries()[static_cast<size_t>(menu.Add(
      Text(TextId::ToolPanelColorMenuLiveSliders), 300, [&panel] { panel.ToggleLiveGradient(); }))];
  live.Checked = panel.Picker() && panel.Picker()->LiveGradient();
}

}  // namespace kp
