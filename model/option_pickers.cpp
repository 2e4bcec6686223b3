/*
 * Holds the working side of an air map picker, whose popup combines preset buttons, a draggable
 * graph and two number values, and of two pickers that run a menu. In the popup the preset lives
 * in the drop-down and flat and add live in its number models; a change made in one part passes
 * through RunChanged, which brings the others in step under a flag and then reports. The popup
 * goes through DropDown, PopupOpened and PopupClosed in that order, saving the values on opening
 * and restoring them unless the close was accepted. The menu pickers finish the whole choice
 * inside DropDown.
 */
#include "model/option_pickers.h"

#include <algorithm>

#include "paint/nib_preview.h"
#include "paint/paint_param.h"
#include "raster/texts.h"
#include "kit/menu_entries.h"
#include "kit/ui_colors.h"

namespace kp {

std::string ShapeModeName(int32_t method) {
  static constexpr TextId kNames[] = {TextId::ShapeModeFreehand, TextId::ShapeModeLine,
                                      TextId::ShapeModePolyline, TextId::ShapeModeRectangle,
                                      TextId::ShapeModeEllipse,  TextId::ShapeModePolygon};
  // The table ends at index 5; a method outside it gives an empty string instead of a read past
  // the table.
  if (method < 0 || method > 5) return {};
  return Text(kNames[method]);
}

// With {1, 3} and the six drawing methods the menu reads freehand, separator, line, polyline,
// separator, rectangle, ellipse, polygon. A current value outside the names leaves no entry
// checked.
void BuildOptionMenu(TPopupMenuModel& menu, const std::vector<std::string>& names, int32_t current,
                     std::initializer_list<int32_t> separatorsBefore) {
  for (int32_t i = 0; i < static_cast<int32_t>(names.size()); ++i) {
    if (std::find(separatorsBefore.begin(), separatorsBefore.end(), i) != separatorsBefore.end())
      menu.AddSeparator();
    // The id carries the position in names, because the entry's place in the menu may differ once
    // separators are in. For the same reason the check mark is set through the index Add returns,
    // not through i.
    const int32_t index = menu.Add(names[static_cast<size_t>(i)], 1000 + i);
    menu.Entries()[static_cast<size_t>(index)].Checked = i == current;
  }
}

namespace {

// Runs the menu under the picker; the chosen entry's value (id − 1000), or
// −1 for none.
int32_t RunOptionMenu(TItemPickerModel& picker, TPopupMenuModel& menu, int32_t last) {
  // The host is used without a test, so a caller must have made sure of it; both menu DropDown
  // methods do.
  IItemPickerHost* host = picker.Host();
  const TRectLTRB screen = host->ScreenRect();
  const int32_t index = RunPopupMenu(menu, {screen.l, screen.b}, screen);
  if (index < 0 || index >= static_cast<int32_t>(menu.Entries().size())) return -1;
  const int32_t id = menu.Entries()[static_cast<size_t>(index)].Id;
  // An id outside 1000 to 1000 + last counts as no choice: with last = 5, id 1003 gives 3 and id
  // 1006 gives −1.
  return id >= 1000 && id <= 1000 + last ? id - 1000 : -1;
}

// A side shorter than twice the inset gives an inverted rectangle, so callers with small surfaces
// compare the edges before drawing.
TRectLTRB AirMapInset(int32_t w, int32_t h, int32_t by) { return {by, by, w - by, h - by}; }

}  // namespace

// ---- the graph editor --------------------------------------------------------------------

TAirMapControlModel::TAirMapControlModel() {
  // Set ahead of SetSize, which already clears and draws the surface.
  surface_.BackgroundColour = UIColors().Window;
  SetSize(1, 1);
}

// Equal values end here without an event, which stops the round trip when a listener writes back
// what it was just told.
void TAirMapControlModel::SetParams(uint8_t kind, float flat, float add) {
  if (kind == kind_ && flat == flat_ && add == add_) return;
  kind_ = kind;
  flat_ = flat;
  add_ = add;
  Redraw();
  if (OnChange) OnChange();
}

void TAirMapControlModel::SetMode(uint8_t kind) {
  if (kind != kind_) SetParams(kind, flat_, add_);
}
void TAirMapControlModel::SetFlat(float value) {
  if (value != flat_) SetParams(kind_, value, add_);
}
void TAirMapControlModel::SetAdd(float value) {
  if (value != add_) SetParams(kind_, flat_, value);
}

// The left half of the width gives 0 and the right half climbs to 1. At width 98, d is 86: x = 47
// gives 86 / 86 − 1 = 0 and x = 90 gives 172 / 86 − 1 = 1.
float TAirMapControlModel::FlatAt(int32_t x) const {
  const double d = width_ - 12;
  return ClampFloat(static_cast<float>((2.0 * x - 8) / d - 1), 0, 1);
}

// Counts from the top, so higher points give larger values. At height 96, d is 84: y = 4 gives 1,
// y = 46 gives 0.5 and y = 88 gives 0.
float TAirMapControlModel::AddAt(int32_t y) const {
  const double d = height_ - 12;
  return ClampFloat(static_cast<float>(1 - (y - 4) / d), 0, 1);
}

void TAirMapControlModel::SetSize(int32_t width, int32_t height) {
  width_ = width;
  height_ = height;
  // The surface stays at least 1 × 1 even for a zero or negative size, while width_ and height_
  // keep the numbers as given.
  surface_.SetSize(std::max(1, width), std::max(1, height));
  Redraw();
}

void TAirMapControlModel::Redraw() {
  if (!surface_.IsValid()) return;
  const TUIColors& c = UIColors();
  const int32_t w = surface_.Width(), h = surface_.Height();
  surface_.Clear();
  surface_.FrameRect({0, 0, w, h}, 1, c.GrayText, kColourCopy, kAlphaCopy);
  const TRectLTRB area = AirMapInset(w, h, 7);
  DrawAirMapCurve(surface_, area, kind_, flat_, add_, c.GrayText);
  const double aw = area.r - area.l, ah = area.b - area.t;
  // Places flat in the right half of the area. At width 98 the area runs from 7 to 91, so flat 0
  // gives 42 + 7 + 0.5, cut to 49, and flat 1 gives 91. The clamp holds the result within what
  // int32_t can take before the cast.
  const int32_t lx = static_cast<int32_t>(std::clamp(aw * (flat_ * 0.5 + 0.5) + area.l + 0.5, -1e6, 1e6));
  const int32_t ly = static_cast<int32_t>(std::clamp((1.0 - add_) * ah + area.t + 0.5, -1e6, 1e6));
  const uint32_t line = WithAlpha(c.Highlight, 128);
  surface_.FillRect({lx, 2, lx + 1, 2 + (h - 4)}, line, kColourBlend, kAlphaKeep);
  surface_.FillRect({2, ly, 2 + (w - 4), ly + 1}, line, kColourBlend, kAlphaKeep);
  surface_.FillEllipseRect({lx - 2, ly - 2}, 5, c.Highlight, kColourBlend, kAlphaKeep);
  surface_.FillEllipseRect({lx - 1, ly - 1}, 3, c.HighlightText, kColourBlend, kAlphaKeep);
  if (OnInvalidate) OnInvalidate();
}

// Stores both values before the one OnChange, so a listener does not see a new flat beside an old
// add. It fires even when the pointer moved without changing either.
void TAirMapControlModel::Follow(int32_t x, int32_t y) {
  flat_ = FlatAt(x);
  add_ = AddAt(y);
  Redraw();
  if (OnChange) OnChange();
}

void TAirMapControlModel::MouseDown(int32_t x, int32_t y) {
  if (readOnly_) return;
  // The press must fall inside a two-pixel border, at width 98 from x = 2 to x = 95. A drag once
  // begun may leave the graph, since FlatAt and AddAt hold the values at the ends.
  dragging_ = x >= 2 && y >= 2 && x < 2 + (width_ - 4) && y < 2 + (height_ - 4);
  if (dragging_) Follow(x, y);
}

void TAirMapControlModel::MouseMove(int32_t x, int32_t y) {
  if (dragging_ && !readOnly_) Follow(x, y);
}

void TAirMapControlModel::MouseUp() { dragging_ = false; }

// ---- the air map drop-down ----------------------------------------------------------------

namespace {

// The preset buttons' group: the other buttons of the popup, until a widget
// shows them and lists its own siblings.
class AirMapButtonHost : public IItemPickerHost {
 public:
  // Keeps a reference to the array, so buttons built or dropped later are seen by SiblingPickers;
  // the array must outlive the host.
  explicit AirMapButtonHost(std::array<std::shared_ptr<TItemButtonModel>, 7>& buttons)
      : buttons_(buttons) {}
  std::vector<TItemPickerModel*> SiblingPickers() override {
    std::vector<TItemPickerModel*> result;
    for (auto& b : buttons_)
      if (b) result.push_back(b.get());
    return result;
  }
  TRectLTRB ScreenRect() override { return {}; }
  bool CursorPos(TPoint&) override { return false; }
  void Invalidate() override {}

 private:
  std::array<std::shared_ptr<TItemButtonModel>, 7>& buttons_;
};

void AirMapValueModel(TNumMngr& m) {
  m.SetRange(0, RangeMin(0), RangeMax(100));
  m.SetValueDefault(0);
}

}  // namespace

TAirMapDropDownModel::TAirMapDropDownModel()
    : buttonHost_(std::make_unique<AirMapButtonHost>(buttons_)) {
  AirMapValueModel(flatModel_);
  AirMapValueModel(addModel_);
  SetFramed(true);
  SetStyle(kPickerDropDown);
}

TAirMapDropDownModel::~TAirMapDropDownModel() { FreePopupContent(); }

void TAirMapDropDownModel::SetMapKind(uint8_t kind) {
  if (kind == mapKind_) return;
  mapKind_ = kind;
  // This value has no slot in buttons_, so PopupOpened presses no button until a preset is chosen.
  preset_ = kPresetNone;
  flatModel_.SetValue(0);
  addModel_.SetValue(0);
  // DropDown refuses kind 0, so the picker gives up the drop-down style and a press toggles the
  // preset instead.
  SetStyle(kind != 0 ? kPickerDropDown : kPickerPlain);
}

void TAirMapDropDownModel::SetPreset(uint8_t preset) {
  if (preset == preset_) return;
  preset_ = preset;
  DrawContent();
  DrawFace();
  DoChange();
}

void TAirMapDropDownModel::SetFlat(float value) {
  if (value == flatModel_.GetValue()) return;
  flatModel_.SetValue(value);
  DrawContent();
  DrawFace();
  DoChange();
}

void TAirMapDropDownModel::SetAdd(float value) {
  if (value == addModel_.GetValue()) return;
  addModel_.SetValue(value);
  DrawContent();
  DrawFace();
  DoChange();
}

void TAirMapDropDownModel::DrawContent() {
  TItemPickerModel::DrawContent();
  TMemoryGraphic& s = Content();
  s.Clear();
  const TRectLTRB r = AirMapInset(s.Width(), s.Height(), 2);
  // A content area of 4 pixels or less in either direction has nothing left inside the inset. The
  // number models hold percent, the curve takes fractions, hence the division by 100.
  if (r.r > r.l && r.b > r.t)
    DrawAirMapCurve(s, r, preset_, flatModel_.GetValue() / 100, addModel_.GetValue() / 100,
                    ContentInk);
}

void TAirMapDropDownModel::MouseDown(int32_t x, int32_t y) {
  // Read before the base class handles the press, so the toggle depends on the state the press
  // found.
  const bool reacts = Reacts();
  TItemPickerModel::MouseDown(x, y);
  // Preset 2 becomes 3; any other, including the 7 left by SetMapKind, becomes 2.
  if (reacts && mapKind_ == 0) SetPreset(preset_ == 2 ? 3 : 2);
}

// Leaves two pixels behind the last part: five buttons end at x = 150, six at x = 180, and the
// editor ends at y = 128.
TRasterSize TAirMapDropDownModel::PopupClientSize() const {
  return mapKind_ == 1 ? TRasterSize{152, 32} : TRasterSize{182, 130};
}

std::vector<uint8_t> TAirMapDropDownModel::PopupPresets() const {
  if (mapKind_ == 1) return {6, 5, 0, 3, 2};
  if (mapKind_ == 2) return {6, 1, 5, 0, 4, 3};
  return {};
}

// Buttons are placed by slot but stored by preset: in map kind 1 the first place holds preset 6,
// kept in buttons_[6]. A preset list may not be longer than kButtonPlaces.
void TAirMapDropDownModel::BuildPopupContent() {
  size_t slot = 0;
  for (uint8_t preset : PopupPresets()) {
    auto b = std::make_shared<TItemButtonModel>();
    // The model's own group host serves until a widget shows the button.
    b->SetHost(buttonHost_.get());
    const TRectLTRB& place = kButtonPlaces[slot++];
    b->SetSize(place.r - place.l, place.b - place.t);
    b->SetGroupIndex(1);
    b->OnGroupClick = [this, preset](TItemPickerModel&) { ChangedFromButton(preset); };
    b->OnDrawContent = [this, preset](TItemPickerModel& button, TMemoryGraphic& surface) {
      DrawPresetButton(button, surface, preset);
    };
    b->Redraw();
    buttons_[preset] = std::move(b);
  }
  if (mapKind_ == 2) {
    editor_ = std::make_shared<TAirMapControlModel>();
    editor_->SetSize(kEditorPlace.r - kEditorPlace.l, kEditorPlace.b - kEditorPlace.t);
    editor_->OnChange = [this] { ChangedFromEditor(); };
    flatModel_.OnChange = [this](TNumMngr&) { ChangedFromFlat(); };
    addModel_.OnChange = [this](TNumMngr&) { ChangedFromAdd(); };
    // Copies the stored values into the new editor, which starts at 0. With flat 30 and add 20,
    // SetFlat(0.3) fires the editor's OnChange while its add is still 0; the flag in RunChanged
    // turns that call away, or it would overwrite the 20.
    ChangedFromFlat();
    ChangedFromAdd();
  }
}

// The handlers capture this, while widgets may share ownership of the editor and buttons, so the
// handlers are cleared before the pointers are dropped. It also copes with a popup that was not
// built.
void TAirMapDropDownModel::FreePopupContent() {
  flatModel_.OnChange = nullptr;
  addModel_.OnChange = nullptr;
  if (editor_) editor_->OnChange = nullptr;
  editor_.reset();
  for (auto& b : buttons_) {
    if (!b) continue;
    b->OnGroupClick = nullptr;
    b->OnDrawContent = nullptr;
    b.reset();
  }
}

bool TAirMapDropDownModel::DropDown(int32_t) {
  if (popupOpen_ || !popupHost_ || !Host() || mapKind_ == 0) return false;
  // Marked open first: a second request while the window is being built is
  // refused too.
  popupOpen_ = true;
  BuildPopupContent();
  if (!popupHost_->CreatePopup(*this)) {
    // Undoes the build and the mark, otherwise later calls would be refused as if a popup were
    // still open.
    FreePopupContent();
    popupOpen_ = false;
    return false;
  }
  const TRectLTRB screen = Host()->ScreenRect();
  popupHost_->OpenPopup({screen.l, screen.b}, screen);
  return true;
}

void TAirMapDropDownModel::PopupOpened() {
  // Saved before the editor is brought in step, because SetParams can fire ChangedFromEditor,
  // which writes the number models.
  savedPreset_ = preset_;
  savedFlat_ = flatModel_.GetValue();
  savedAdd_ = addModel_.GetValue();
  if (preset_ < 7 && buttons_[preset_]) buttons_[preset_]->SetDown(true);
  if (mapKind_ == 2 && editor_) {
    editor_->SetParams(preset_, flatModel_.GetValue() / 100, addModel_.GetValue() / 100);
    editor_->Redraw();
  }
}

void TAirMapDropDownModel::PopupClosed(int32_t closeResult) {
  if (!popupOpen_) return;
  // The fields and the editor are let go first, so that each value put back
  // fires the drop-down's change once, not once more through the popup.
  flatModel_.OnChange = nullptr;
  addModel_.OnChange = nullptr;
  if (closeResult != 1) {
    // Each setter compares first, so only values that really differ are redrawn and reported.
    SetPreset(savedPreset_);
    SetFlat(savedFlat_);
    SetAdd(savedAdd_);
  }
  FreePopupContent();
  // Cleared before FreePopup, so that a PopupClosed arriving from there returns at its first test.
  popupOpen_ = false;
  if (popupHost_) popupHost_->FreePopup();
  CloseUp();
}

namespace {

// Clears the re-entry flag on every way out of a change handler.
struct AirMapGuardReset {
  bool& flag;
  ~AirMapGuardReset() { flag = false; }
};

}  // namespace

// Runs one step with the flag set, so that changes the step causes in the other parts return at
// once instead of looping back. The flag is clear again before DoChange, so a listener may set
// further values and have them followed.
void TAirMapDropDownModel::RunChanged(const std::function<void()>& step) {
  if (inChanged_) return;
  {
    inChanged_ = true;
    AirMapGuardReset reset{inChanged_};
    step();
  }
  for (auto& b : buttons_)
    if (b) {
      b->DrawContent();
      b->DrawFace();
    }
  DrawContent();
  DrawFace();
  DoChange();
}

void TAirMapDropDownModel::ChangedFromButton(uint8_t preset) {
  RunChanged([&] {
    preset_ = preset;
    if (mapKind_ == 2 && editor_) editor_->SetMode(preset);
  });
}

void TAirMapDropDownModel::ChangedFromFlat() {
  RunChanged([&] {
    if (editor_) editor_->SetFlat(flatModel_.GetValue() / 100);
  });
}

void TAirMapDropDownModel::ChangedFromAdd() {
  RunChanged([&] {
    if (editor_) editor_->SetAdd(addModel_.GetValue() / 100);
  });
}

// Maps the graph's fractions onto the range of each number model, 0.25 on 0..100 giving 25. The
// editor's kind is not read back, as the preset is chosen by the buttons.
void TAirMapDropDownModel::ChangedFromEditor() {
  RunChanged([&] {
    if (!editor_) return;
    const double lo = flatModel_.ValueMin(), hi = flatModel_.ValueMax();
    flatModel_.SetValue(static_cast<float>(lo + (hi - lo) * editor_->Flat()));
    const double alo = addModel_.ValueMin(), ahi = addModel_.ValueMax();
    addModel_.SetValue(static_cast<float>(alo + (ahi - alo) * editor_->Add()));
  });
}

void TAirMapDropDownModel::DrawPresetButton(TItemPickerModel& button, TMemoryGraphic& surface,
                                            uint8_t preset) {
  const TUIColors& c = UIColors();
  surface.Clear();
  // A hot button shows the highlight colour before its enabled state is looked at.
  const uint32_t colour = (button.HotParts() & kHotContent) ? c.Highlight
                          : button.Enabled()                ? c.WindowText
                                                            : c.GrayText;
  const TRectLTRB r = AirMapInset(surface.Width(), surface.Height(), 2);
  if (r.r > r.l && r.b > r.t) DrawAirMapCurve(surface, r, preset, 0, 0, colour);
}

// ---- the drawing-method drop-down ---------------------------------------------------------

TSubPaintDropDownModel::TSubPaintDropDownModel(const TkPGlyphManager& glyphs) : glyphs_(glyphs) {
  SetFramed(true);
  SetStyle(kPickerDropDown);
}

void TSubPaintDropDownModel::SetDrawMethod(uint8_t method) {
  if (method == method_) return;
  method_ = method;
  DrawContent();
  DrawFace();
  DoChange();
}

void TSubPaintDropDownModel::UpdateColors() {
  // Refreshed ahead of the base call, so a content redraw made from there already picks the glyph
  // for the new state.
  state_ = PickerGlyphState(*this);
  TItemPickerModel::UpdateColors();
}

void TSubPaintDropDownModel::DrawContent() {
  TItemPickerModel::DrawContent();
  TMemoryGraphic& s = Content();
  s.Clear();
  if (method_ > 5) return;
  // Relies on the six method glyphs following one another from kgDrawLocus in method order.
  DrawCentredGlyph(s, glyphs_.GetGlyph(kgDrawLocus + method_, state_));
}

bool TSubPaintDropDownModel::DropDown(int32_t) {
  if (!Host()) return false;
  TPopupMenuModel menu;
  std::vector<std::string> names;
  for (int32_t i = 0; i <= 5; ++i) names.push_back(ShapeModeName(i));
  BuildOptionMenu(menu, names, method_, {1, 3});
  const int32_t chosen = RunOptionMenu(*this, menu, 5);
  // Choosing the current method again changes nothing, and CloseUp runs whether or not something
  // was chosen.
  if (chosen >= 0 && chosen != method_) SetDrawMethod(static_cast<uint8_t>(chosen));
  CloseUp();
  return false;
}

// ---- the blend-mode drop-down -------------------------------------------------------------

TBlendModeDropDownModel::TBlendModeDropDownModel() {
  // Filled here because SetBlendMode returns early for the mode the picker starts with.
  GetBlendModeName(mode_, caption_);
  SetStyle(kPickerDropDown);
}

void TBlendModeDropDownModel::SetBlendMode(TBlendMode mode) {
  if (mode == mode_) return;
  mode_ = mode;
  caption_.clear();
  GetBlendModeName(mode, caption_);
  // Listeners run before the redraw here: Caption() is already the new name while the face still
  // shows the old one.
  DoChange();
  DrawContent();
  DrawFace();
}

void TBlendModeDropDownModel::DrawContent() {
  TItemPickerModel::DrawContent();
  TMemoryGraphic& s = Content();
  s.Clear();
  TRectLTRB r{4, 0, 4 + (s.Width() - 8), s.Height()};
  if (!caption_.empty())
    s.DrawText(caption_, r, kDtEndEllipsis | kDtSingleLine | kDtVCenter, ContentInk, Font);
}

bool TBlendModeDropDownModel::DropDown(int32_t) {
  if (!Host()) return false;
  TPopupMenuModel menu;
  std::vector<std::string> names;
  for (int32_t i = 0; i <= 21; ++i) {
    std::string name;
    GetBlendModeName(static_cast<TBlendMode>(i), name);
    names.push_back(name);
  }
  // The separators split the 22 modes into groups of 1, 4, 5, 6, 2 and 4.
  BuildOptionMenu(menu, names, static_cast<int32_t>(mode_), {1, 5, 10, 16, 18});
  const int32_t chosen = RunOptionMenu(*this, menu, 21);
  if (chosen >= 0 && chosen != static_cast<int32_t>(mode_)) SetBlendMode(static_cast<TBlendMode>(chosen));
  CloseUp();
  return false;
}

}  // namespace kp
