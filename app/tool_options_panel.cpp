/*
 * Builds the tool window's option controls once, then keeps them in step with a model that decides
 * what is shown, enabled and where. A user's change goes from a control to the model or the tool
 * form; the model answers through the host calls, which lay the controls out and then copy its
 * values into them, with a flag raised so that the copying is not taken for a click. The lists are
 * owned here and shown by child widgets, so the widgets must go first. A second flag turns the
 * same controls into a read-only view of the replayed stroke.
 */
#include "app/tool_options_panel.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <algorithm>
#include <cmath>

#include "app/tool_form.h"
#include "paint/gradset.h"
#include "paint/nibset.h"
#include "paint/paint_param.h"
#include "paint/penmethod.h"
#include "paint/stroke.h"
#include "raster/app_profile.h"
#include "raster/host.h"
#include "raster/texts.h"
#include "widgets/glyph_label.h"
#include "widgets/item_list_widget.h"
#include "widgets/item_picker.h"
#include "kit/item_list_view.h"
#include "model/brush_list_view.h"
#include "model/nib_shape_editor.h"
#include "model/option_pickers.h"
#include "model/preset_list_views.h"
#include "model/tool_list_menus.h"
#include "widgets/num_edit.h"
#include "widgets/num_label.h"
#include "widgets/option_editors.h"
#include "widgets/preset_popup_form.h"

namespace kp {

namespace {

QString OptionText(TextId id) { return QString::fromUtf8(Text(id)); }

// A hint's first part (before "|") as the control's tooltip.
QString ShortHint(TextId id) { return OptionText(id).section(QLatin1Char('|'), 0, 0); }

// The gradation preview: the panel's current gradation drawn across.
class TGradationStrip final : public QWidget {
 public:
  TGradationStrip(TGradientListView& list, QWidget* parent) : QWidget(parent), list_(list) {}

 protected:
  // Draws the current item through the list's own item painter into an off-screen surface, so the
  // strip looks as the list draws that gradation. Without a current gradation the background is
  // all that is painted.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    const CGradObj* gradation = list_.GetCurrentGradation();
    // The picture is two pixels smaller each way than the strip, to leave room for the frame: a
    // width of 3 gives a surface 1 pixel wide, while 2 would give none.
    if (!gradation || width() < 3 || height() < 3) return;
    TMemoryGraphic surface(TRasterSize{width() - 2, height() - 2});
    if (!surface.IsValid()) return;
    list_.DrawItemImage(surface, {0, 0, surface.Width(), surface.Height()}, list_.GetCurrentIndex(), 0);
    // The QImage wraps the surface's own pixels, four bytes each, without copying them, so the
    // surface has to outlive the drawing below.
    const QImage image(reinterpret_cast<const uchar*>(surface.Bits()), surface.Width(), surface.Height(),
                       surface.Width() * 4, QImage::Format_RGB32);
    painter.drawImage(1, 1, image);
    painter.setPen(palette().color(QPalette::Mid));
    // A one-pixel outline covers one pixel more than the rectangle's width and height, so the
    // rectangle is shrunk by one to keep the right and bottom edges inside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
  }

 private:
  TGradientListView& list_;
};

// An edit that shows a value without taking it back rounded to its format:
// the brush-size drag and the nib-size keys set sizes finer than the edits
// show.
class TOptionNumEdit final : public TNumEdit {
 public:
  using TNumEdit::TNumEdit;
  // The base class puts the new value into the edit while the edit's signals are blocked, so no
  // slot hears of the rounded text. With the format "%1.1f" a radius of 12.34 reads 12.3, and the
  // model keeps 12.34. The blocker lifts the block when the method returns.
  void NumValueChanged(TNumMngr& manager) override {
    const QSignalBlocker quiet(this);
    TNumEdit::NumValueChanged(manager);
  }
};

}  // namespace

// The order of the steps matters: the lists get their managers first, the model is then given the
// lists, BuildControls binds widgets to both, and the change handlers come last because they use
// those widgets. The model already holds this panel as its host while the panel is still being
// built.
TToolOptionsPanel::TToolOptionsPanel(TToolForm& tools, CAppProfile& profile, QWidget* parent)
    : QWidget(parent, Qt::Tool),
      tools_(tools),
      profile_(profile),
      brushList_(std::make_unique<TPenMethodListView>()),
      gradList_(std::make_unique<TGradientListView>()),
      toneList_(std::make_unique<TToneListView>()),
      model_(profile, tools.ToolDensity(), this) {
  setFixedSize(kWidth, kHeight);
  brushList_->SetOptions(lvoHasCurrent);
  brushList_->SetManager(&tools.BrushSet(), tools.CurrentStroke(), &tools.LegacyPens());
  gradList_->SetOptions(lvoHasCurrent);
  gradList_->SetManager(tools.GradationManager());
  toneList_->SetOptions(lvoHasCurrent);
  toneList_->SetManager(&tools.ToneSet());
  toneList_->SetDisplayMode(lvmCompact);
  // Comes after the SetOptions calls above, since it adds its bit to the options a list already
  // has, and a later SetOptions would replace them.
  SetDoubleClickEdits(profile.OptionListDblClick);
  model_.SetBrushList(brushList_.get());
  model_.SetGradationLists(gradList_.get(), nullptr);
  model_.PanelWidth = kWidth;
  BuildControls();
  // The tool form gets the new parameters before the model is told, so what the model sets off in
  // turn finds the form up to date.
  brushList_->OnChange = [this](TkPListView&) {
    tools_.BrushParamsChanged(brushList_->GetPaintParam());
    model_.PaintParamChange(TOptionSender::BrushList);
  };
  // The strip has no link of its own to the list, so it is asked to repaint here whenever the list
  // reports a change.
  gradList_->OnChange = [this](TkPListView&) {
    gradPreview_->update();
    model_.SyncGradationLists(gradList_.get());
  };
  // Another tone paints the next strokes.
  toneList_->OnChange = [this](TkPListView&) {
    // During playback the tone change is not passed on to the tool form.
    if (!playback_) tools_.ApplyToolParams();
  };
  model_.ShowGradationAttributes();
}

// The popup goes first because its handlers call the model. The lists' handlers are then cut, so
// that a list changing while its widgets are torn down cannot reach a control already deleted. The
// loop looks up a fresh child each time, so one that went along with another is not deleted twice.
TToolOptionsPanel::~TToolOptionsPanel() {
  if (nibPopup_) delete nibPopup_.data();
  brushList_->OnChange = nullptr;
  gradList_->OnChange = nullptr;
  toneList_->OnChange = nullptr;
  // The controls show the lists and value models held here: they go first
  // (one at a time: a list takes its scroll bar with it).
  while (QWidget* child = findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) delete child;
}

// Makes an edit bound to a value model. It is also kept in edits_, which is how SetReadOnly
// reaches it, so a value edit made any other way would stay editable during playback.
TNumEdit* TToolOptionsPanel::AddEdit(TNumMngr& model, const char* format, int x, int y, int w) {
  auto* edit = new TOptionNumEdit(this);
  edit->setGeometry(x, y, w, 16);
  edit->SetFormatString(format);
  edit->SetAssociate(&model);
  edits_.push_back(edit);
  return edit;
}

// Makes a glyph label whose sideways drag and double click work on the value model through a
// TLabelDrag.
TkPGlyphLabel* TToolOptionsPanel::AddLabel(TkPGlyphType glyph, TLabelTarget target, TNumMngr& model, int x,
                                           int y) {
  auto* label = new TkPGlyphLabel(this);
  label->setGeometry(x, y, 16, 16);
  label->SetGlyphType(glyph);
  labelDrags_.push_back(std::make_unique<TLabelDrag>(profile_, target, model, static_cast<ILabelDragHost*>(this)));
  // The handlers keep this plain pointer. It stays good when labelDrags_ grows, because the vector
  // moves the unique_ptrs and not the drags they own.
  TLabelDrag* drag = labelDrags_.back().get();
  TGlyphLabelModel& m = label->Model();
  m.OnBeginDrag = [drag](float& position) { drag->BeginDrag(position); };
  m.OnDrag = [drag](float position) { drag->Drag(position); };
  m.OnEndDrag = [drag](float) { drag->EndDrag(); };
  m.OnDblClick = [drag] { drag->DblClick(); };
  return label;
}

TkPGlyphButton* TToolOptionsPanel::AddToggle(TkPGlyphType glyph, TextId hint, int x, int y) {
  // Gives each toggle a group of its own, so that pressing one does not release another; the first
  // panel's six toggles get 401 to 406. The counter is static, so a further panel goes on counting
  // from there.
  static int32_t group = 400;
  auto* button = new TkPGlyphButton(this);
  button->setGeometry(x, y, 18, 16);
  button->SetGlyphType(glyph);
  button->SetHint(OptionText(hint));
  button->Model().SetGroupIndex(++group);
  // A toggle is alone in its group, so it must be allowed to come up again, or it could not be
  // switched off by a click.
  button->Model().SetAllowAllUp(true);
  return button;
}

void TToolOptionsPanel::BuildControls() {
  using C = TOptionControl;
  // The order within the braces counts: the first widget is the entry's main control, which
  // Control returns and ApplyLayout moves. The others are shown, hidden and enabled with it but
  // stay where they are built.
  const auto add = [this](C c, std::initializer_list<QWidget*> widgets) {
    for (QWidget* w : widgets) controls_[static_cast<size_t>(c)].push_back(w);
  };
  // A unit as wide as its text ("px" is wider than "%").
  const auto unitLabel = [this](const QString& text, int x, int y) {
    auto* label = new QLabel(text, this);
    label->setGeometry(x, y, std::max(12, label->sizeHint().width()), 16);
    return label;
  };

  // The opacity: the tool window's value model, placed by the layout.
  TNumEdit* density = AddEdit(model_.ToolDens(), "%1.0f", kWidth - 69, 1);
  add(C::OptDens, {density});
  add(C::OptDensUnit, {unitLabel(QStringLiteral("%"), kWidth - 31, 2)});
  // Positions in glyphs_ are fixed: 0 opacity, 1 spacing, 2 nib size, 3 minimum size, 4 to 6 the
  // effects, 7 the gradation repeat. ApplyLayout relies on 4 to 6 when it changes the effects'
  // glyphs.
  glyphs_[0] = AddLabel(kgDensity, TLabelTarget::ToolDens, model_.ToolDens(), kWidth - 87, 1);
  add(C::OptDensGlyph, {glyphs_[0]});

  // The name: a label a click turns into an editor; Enter renames once,
  // Escape keeps the name.
  // It reaches to the opacity's glyph: a gradation's name ("グラデーション 1")
  // takes more than the list below is wide.
  nameEdit_ = new TLabelEdit(this);
  // The width is 109, so the name ends at 111, two pixels before the opacity glyph at 113.
  nameEdit_->setGeometry(2, 1, kWidth - 91, 16);
  nameEdit_->OnChange = [this] { model_.ToolNameEdited(nameEdit_->Caption()); };
  add(C::ToolName, {nameEdit_});

  // The lists share one place; only one is shown.
  brushListWidget_ = new TItemListWidget(*brushList_, this);
  brushListWidget_->setGeometry(2, 19, 100, 78);
  brushListWidget_->AttachScrollBar();
  add(C::BrushList, {brushListWidget_, &brushListWidget_->ScrollBar()});
  gradListWidget_ = new TItemListWidget(*gradList_, this);
  gradListWidget_->setGeometry(2, 19, 100, 78);
  gradListWidget_->AttachScrollBar();
  add(C::GradList, {gradListWidget_, &gradListWidget_->ScrollBar()});
  // The tone picker below the right column: its drop-down opens the tone
  // popup, whose menu edits the tone.
  toneListWidget_ = new TItemListWidget(*toneList_, this);
  // The picker has no entry in controls_; ApplyLayout shows or hides it by itself, following the
  // two lists above.
  toneListWidget_->setGeometry(116, 150, 82, 22);
  toneListWidget_->setToolTip(OptionText(TextId::PresetWordTone));

  // The brush's values in the right column.
  constexpr int x = 116;
  glyphs_[1] = AddLabel(kgBrushSpace, TLabelTarget::BrushSpace, model_.NumBrushSpace, x, 19);
  add(C::BrushSpace,
      {AddEdit(model_.NumBrushSpace, "%1.0f", x + 18, 19), glyphs_[1], unitLabel(QStringLiteral("%"), x + 56, 20)});
  toggles_[0] = AddToggle(kgPrsDensity, TextId::OptionsPressureOpacity, x, 37);
  // The showing_ test here and in the toggles below keeps a state set by OptionValuesShown from
  // being written to the model as if the user had clicked.
  toggles_[0]->Model().OnGroupClick = [this](TItemPickerModel& b) {
    if (!showing_) model_.SetPressureOpacity(b.Down());
  };
  add(C::PressureOpacity, {toggles_[0]});
  toggles_[1] = AddToggle(kgPrsRadius, TextId::OptionsPressureSize, x + 20, 37);
  toggles_[1]->Model().OnGroupClick = [this](TItemPickerModel& b) {
    if (!showing_) model_.SetPressureSize(b.Down());
  };
  add(C::PressureSize, {toggles_[1]});
  shape_ = new TSubPaintDropDown(this);
  shape_->setGeometry(x + 40, 37, 20, 18);
  // The shape goes to the tool form's model, unlike the values around it, which go to the options
  // model.
  shape_->Model().OnChange = [this](TItemPickerModel&) { tools_.Model().ShapeChanged(shape_->Method().DrawMethod()); };
  add(C::ShapeDropDown, {shape_});
  airMap_ = new TAirMapDropDown(this);
  airMap_->setGeometry(x + 62, 37, 20, 18);
  airMap_->Model().OnChange = [this](TItemPickerModel&) { model_.PaintParamChange(TOptionSender::AirMap); };
  model_.SetAirMap(&airMap_->AirMap());
  add(C::AirMapDropDown, {airMap_});
  toggles_[2] = AddToggle(kgAntiAlias, TextId::OptionsAntiAlias, kWidth - 18, 1);
  toggles_[2]->Model().OnGroupClick = [this](TItemPickerModel& b) {
    if (!showing_) model_.SetAntiAlias(b.Down());
  };
  add(C::AntiAlias, {toggles_[2]});

  glyphs_[2] = AddLabel(kgNibRadius, TLabelTarget::NibRadius, model_.NumNibRadius, x, 56);
  // Must directly follow the AddLabel call above, as it picks the drag made last. ApplyLayout
  // later points this drag at either the radius or the scale.
  radiusDrag_ = labelDrags_.back().get();
  radiusUnit_ = unitLabel(QStringLiteral("px"), x + 56, 57);
  add(C::RadiusLabel, {glyphs_[2], radiusUnit_});
  TNumEdit* radius = AddEdit(model_.NumNibRadius, "%1.1f", x + 18, 56);
  radius->setToolTip(ShortHint(TextId::OptionsHintNibRadius));
  add(C::NibRadius, {radius});
  // Has the same place as the radius edit; the layout's visibility flags decide which of the two
  // is seen.
  TNumEdit* scale = AddEdit(model_.NumNibShpScl, "%.1f", x + 18, 56);
  scale->setToolTip(ShortHint(TextId::OptionsHintNibScale));
  add(C::NibShpScl, {scale});
  glyphs_[3] = AddLabel(kgNibMinRadius, TLabelTarget::NibMinRad, model_.NumNibMinRad, x, 74);
  add(C::NibMinRad,
      {AddEdit(model_.NumNibMinRad, "%1.0f", x + 18, 74), glyphs_[3], unitLabel(QStringLiteral("%"), x + 56, 75)});
  const C effects[3] = {C::BrushEfct1, C::BrushEfct2, C::BrushEfct3};
  const TLabelTarget effectTargets[3] = {TLabelTarget::BrushEfct1, TLabelTarget::BrushEfct2,
                                         TLabelTarget::BrushEfct3};
  // The three rows stand 18 pixels apart, at 92, 110 and 128, and the index picks the same effect
  // in the model, the glyphs and the layout entries.
  for (int i = 0; i < 3; ++i) {
    glyphs_[4 + i] = AddLabel(kgPencil4, effectTargets[i], model_.EffectModel(i), x, 92 + 18 * i);
    add(effects[i], {AddEdit(model_.EffectModel(i), "%1.0f", x + 18, 92 + 18 * i, 36), glyphs_[4 + i]});
  }
  gamma_ = new TPressureGamma(this);
  // Wide enough for its value ("1.00") inside its frames, beside the
  // effects' edits.
  gamma_->setGeometry(x + 54, 92, 30, 50);
  gamma_->OnChange = [this] { model_.SetGamma(gamma_->Gamma()); };
  add(C::Gamma, {gamma_});

  aspect_ = new TAspectRotation(this);
  aspect_->setGeometry(2, 100, 86, 88);
  aspect_->Model().SetNibButtonVisible(true);
  aspect_->Model().OnChange = [this] { model_.PaintParamChange(TOptionSender::Aspect); };
  aspect_->Model().OnDrawPreview = [this] { DrawNibPreview(); };
  // The control asks for the nib list and the panel opens it; the position it passes is not used,
  // since the popup is placed under the whole control.
  aspect_->OnNibListRequest = [this](int, int) { OpenNibPopup(); };
  model_.SetAspectControl(&aspect_->Model());
  add(C::Aspect, {aspect_});

  // The item buttons along the bottom.
  const auto textButton = [this](TextId id, int left, int width) {
    auto* button = new QPushButton(OptionText(id), this);
    button->setGeometry(left, kHeight - 22, width, 20);
    return button;
  };
  QPushButton* save = textButton(TextId::OptionsSave, 2, 64);
  connect(save, &QPushButton::clicked, this, [this] { model_.OptionSave(); });
  add(C::SaveButton, {save});
  QPushButton* create = textButton(TextId::OptionsNewItem, 68, 64);
  connect(create, &QPushButton::clicked, this, [this] { BtnToolNewClick(); });
  add(C::NewItem, {create});
  QPushButton* remove = textButton(TextId::OptionsDeleteItem, 134, 64);
  // The clicked signal does not tell which modifier keys are held, so Alt is read from the key
  // state at the time of the click.
  connect(remove, &QPushButton::clicked, this,
          [this] { BtnToolDelClick((Keys().ModifierState() & kModAlt) != 0); });
  add(C::DeleteItem, {remove});

  // The gradation's attributes.
  gradPreview_ = new TGradationStrip(*gradList_, this);
  gradPreview_->setGeometry(x, 19, 82, 16);
  add(C::GradPreview, {gradPreview_});
  const TkPGlyphType types[3] = {kgGradLinear, kgGradRadial, kgGradCircular};
  for (int i = 0; i < 3; ++i) {
    auto* button = new TkPGlyphButton(this);
    button->setGeometry(x + 18 * i, 37, 18, 16);
    button->SetGlyphType(types[i]);
    // The three buttons share one group, so pressing one releases the others, and with all up
    // allowed the pressed one can be released too.
    button->Model().SetGroupIndex(320);
    button->Model().SetAllowAllUp(true);
    button->Model().OnGroupClick = [this, i](TItemPickerModel& b) {
      // The type is the button's index, and 3 stands for no button down: pressing the second
      // button sets 1, and clicking it again sets 3.
      if (!showing_) model_.SetGradType(b.Down() ? static_cast<uint8_t>(i) : 3);
    };
    gradTypes_[i] = button;
  }
  add(C::GradType, {gradTypes_[0], gradTypes_[1], gradTypes_[2]});
  toggles_[3] = AddToggle(kgGradReturn, TextId::OptionsGradReverse, x + 58, 37);
  toggles_[3]->Model().OnGroupClick = [this](TItemPickerModel& b) {
    if (!showing_) model_.SetGradReverse(b.Down());
  };
  add(C::GradReverse, {toggles_[3]});
  toggles_[4] = AddToggle(kgGradInfinity, TextId::OptionsGradInfinite, x, 55);
  toggles_[4]->Model().OnGroupClick = [this](TItemPickerModel& b) {
    if (!showing_) model_.SetGradInfinite(b.Down());
  };
  add(C::GradInfinite, {toggles_[4]});
  toggles_[5] = AddToggle(kgGradRemind, TextId::OptionsGradIndividual, x + 20, 55);
  toggles_[5]->Model().OnGroupClick = [this](TItemPickerModel& b) {
    if (!showing_) model_.SetGradIndividual(b.Down());
  };
  add(C::GradIndividual, {toggles_[5]});
  glyphs_[7] = AddLabel(kgGradRepeat, TLabelTarget::GradRep, model_.NumGradRep, x, 73);
  auto* times = new QLabel(OptionText(TextId::OptionsGradRepeatUnit), this);
  times->setGeometry(x + 56, 74, 16, 16);
  add(C::GradRepeat, {AddEdit(model_.NumGradRep, "%1.0f", x + 18, 73), glyphs_[7], times});

  // The seed tools.
  seedUseAll_ = new QCheckBox(OptionText(TextId::OptionsSeedUseAll), this);
  seedUseAll_->setGeometry(2, 1, 80, 16);
  // Needs no showing_ test: clicked is sent for the user's clicks and not for the setChecked call
  // in OptionValuesShown.
  connect(seedUseAll_, &QCheckBox::clicked, this, [this](bool checked) { model_.SetSeedUseAll(checked); });
  add(C::SeedUseAll, {seedUseAll_});
  // Tells the model where the box ends, here 2 + 80 = 82, so this line has to follow the box's
  // setGeometry.
  model_.SeedUseAllRight = seedUseAll_->x() + seedUseAll_->width();
  add(C::SeedRange, {AddEdit(model_.NumSeedRange, "%1.0f", 20, 37)});

  // The replayed stroke's paint kind, in the playback display only.
  kindButton_ = new TkPGlyphButton(this);
  kindButton_->setGeometry(2, 1, 18, 16);
  // The button belongs to no layout entry, so ApplyLayout leaves it alone and SetPlaybackDisplay
  // shows and hides it.
  kindButton_->SetReadOnly(true);
  kindButton_->hide();

  auto* moveOk = new QPushButton(OptionText(TextId::OptionsMoveOK), this);
  moveOk->setGeometry(2, 19, kWidth - 4, 22);
  moveOk->setEnabled(false);  // live only while the arrow keys move
  connect(moveOk, &QPushButton::clicked, this, [this] { tools_.BtnMoveClick(); });
  add(C::MoveOK, {moveOk});
}

// Returns null for a layout entry that BuildControls gave no widget, so a caller has to allow for
// that.
QWidget* TToolOptionsPanel::Control(TOptionControl control) const {
  const std::vector<QWidget*>& widgets = controls_[static_cast<size_t>(control)];
  return widgets.empty() ? nullptr : widgets.front();
}

QWidget* TToolOptionsPanel::TonePicker() const { return toneListWidget_; }

// An entry without a toggle of its own falls to the default and gets the pressure-opacity toggle,
// not an error.
TkPGlyphButton& TToolOptionsPanel::Toggle(TOptionControl control) const {
  switch (control) {
    case TOptionControl::PressureSize: return *toggles_[1];
    case TOptionControl::AntiAlias: return *toggles_[2];
    case TOptionControl::GradReverse: return *toggles_[3];
    case TOptionControl::GradInfinite: return *toggles_[4];
    case TOptionControl::GradIndividual: return *toggles_[5];
    default: return *toggles_[0];
  }
}

// ---- the model's host ----------------------------------------------------------------------

int32_t TToolOptionsPanel::CurrentTool() const { return tools_.Model().CurrentTool(); }
bool TToolOptionsPanel::ToolSelectionRunning() const { return tools_.Model().SelectionInProgress(); }
bool TToolOptionsPanel::KeyboardMoveRunning() const { return tools_.MoveOkEnabled(); }
void TToolOptionsPanel::ApplyToolParams() { tools_.ApplyToolParams(); }

// Without a current stroke nothing is done; otherwise the values come from the brush list's
// working parameters.
void TToolOptionsPanel::ParamsToStroke() {
  if (TStroke* stroke = tools_.CurrentStroke()) brushList_->GetPaintParam().ApplyToStroke(stroke);
}

void TToolOptionsPanel::OptionsLaidOut(const TToolOptionsLayout& layout) { ApplyLayout(layout, false); }

// Carries out a layout made by the model or for playback: visibility and places first, then the
// parts that depend on them (scroll bars, tone picker, unit, drag target, effect hints), and the
// values last.
void TToolOptionsPanel::ApplyLayout(const TToolOptionsLayout& layout, bool playback) {
  for (size_t i = 0; i < kOptionControlCount; ++i) {
    const TOptionPlace& place = layout.controls[i];
    for (QWidget* widget : controls_[i]) {
      widget->setVisible(place.visible);
      widget->setEnabled(place.enabled);
    }
    // The main control and its labels take their places; the labels keep
    // their sizes.
    if (!place.placed || controls_[i].empty()) continue;
    // The panel keeps its width: the right anchors need no moving.
    controls_[i].front()->setGeometry(place.left, place.top, place.width, place.height);
  }
  // The scroll bars follow their lists.
  if (layout[TOptionControl::BrushList].visible) brushListWidget_->AttachScrollBar();
  if (layout[TOptionControl::GradList].visible) gradListWidget_->AttachScrollBar();
  toneListWidget_->setVisible(!playback && (layout[TOptionControl::BrushList].visible ||
                                            layout[TOptionControl::GradList].visible));
  radiusUnit_->setText(QString::fromStdString(layout.radiusUnit));
  // The label does not follow its text by itself: going from "%" to "px" at the old width could
  // cut the text off. The least width of 12 is the one BuildControls uses.
  radiusUnit_->resize(std::max(12, radiusUnit_->sizeHint().width()), radiusUnit_->height());
  // The nib size label edits the scale while the scale's edit is shown.
  if (layout[TOptionControl::NibShpScl].visible)
    radiusDrag_->Retarget(TLabelTarget::NibShpScl, model_.NumNibShpScl);
  else
    radiusDrag_->Retarget(TLabelTarget::NibRadius, model_.NumNibRadius);
  // The effect labels show the tool's glyph, their edits the kind's
  // effect names.
  const TPaintParam& shown = playback ? tools_.PlaybackParam() : brushList_->GetPaintParam();
  // In playback the glyph comes from the replayed stroke's paint kind, because the current tool
  // need not be the one that made the stroke.
  const TkPGlyphType effectGlyph = playback ? PaintKindGlyphType(shown.Kind) : ToolGlyphType(CurrentTool());
  const TOptionControl effects[3] = {TOptionControl::BrushEfct1, TOptionControl::BrushEfct2,
                                     TOptionControl::BrushEfct3};
  for (int i = 0; i < 3; ++i) {
    glyphs_[4 + i]->SetGlyphType(effectGlyph);
    std::string hint;
    shown.GetEffectHint(i, hint);
    // The hint string is new for each effect, so one for which nothing is filled in gets an empty
    // tooltip and does not keep the previous kind's.
    Control(effects[i])->setToolTip(QString::fromStdString(hint).section(QLatin1Char('|'), 0, 0));
  }
  // A layout without a caption leaves the window title as it was.
  if (!layout.caption.empty()) setWindowTitle(QString::fromStdString(layout.caption));
  OptionValuesShown();
}

// Copies the model's values into the controls. A nested call, raised by a control that is being
// set, returns at once; the outer call clears the flag at its end, so an early return added in
// between would leave the toggles dead.
void TToolOptionsPanel::OptionValuesShown() {
  if (showing_) return;
  showing_ = true;
  toggles_[0]->Model().SetDown(model_.PressureOpacity);
  toggles_[1]->Model().SetDown(model_.PressureSize);
  toggles_[2]->Model().SetDown(model_.AntiAlias);
  toggles_[3]->Model().SetDown(model_.GradReverse);
  toggles_[4]->Model().SetDown(model_.GradInfinite);
  toggles_[5]->Model().SetDown(model_.GradIndividual);
  // ApplyLayout has already enabled or disabled this toggle from the layout and calls this method
  // last, so the state set here is the one that stands.
  toggles_[5]->setEnabled(model_.GradIndividualEnabled && !playback_);
  for (int i = 0; i < 3; ++i)
    if (gradTypes_[i]->Model().Down() != (model_.GradType == i)) gradTypes_[i]->Model().SetDown(model_.GradType == i);
  // The gamma and name handlers do not test showing_. Setting these controls just when they differ
  // from the model spares them a needless change while the user is editing them.
  if (gamma_->Gamma() != model_.Gamma) gamma_->SetGamma(model_.Gamma);
  if (nameEdit_->Caption() != model_.ItemName) nameEdit_->SetCaption(model_.ItemName);
  seedUseAll_->setChecked(model_.SeedUseAll);
  gradPreview_->update();
  showing_ = false;
}

// In playback the parameters come from the tool form and not from the argument of
// ShowPlaybackParams, so both have to describe the same stroke.
void TToolOptionsPanel::DrawNibPreview() {
  const TPaintParam& param = playback_ ? tools_.PlaybackParam() : brushList_->GetPaintParam();
  TAspectRotationModel& aspect = aspect_->Model();
  param.DrawNibPreview(aspect.Preview(), TAspectRotationModel::kPreviewDark, aspect.DisplayScale(), true,
                       TAspectRotationModel::kPreviewLight);
}

// ---- the nib popup ---------------------------------------------------------------------------

void TToolOptionsPanel::OpenNibPopup() {
  // One popup at a time, and none in playback. nibPopup_ is a QPointer and turns null by itself
  // once the form is deleted, which allows the next opening.
  if (nibPopup_ || playback_) return;
  auto list = std::make_unique<TPenNibListView>();
  list->SetOptions(lvoHasCurrent);
  list->SetManager(&tools_.NibSet());
  // Taken before the list is moved into the form; from then on the list is the form's, and the
  // handlers reach it through this pointer.
  TPenNibListView* nibs = list.get();
  auto* form = new TPresetPopupForm(std::move(list), TPresetKind::Nib, this);
  nibPopup_ = form;
  nibs->OnChange = [this, nibs](TkPListView&) { model_.NibChosen(nibs->GetSelectedShape()); };
  // The index is read while the list still exists, and the list's handler is cut so that closing
  // cannot choose another nib. The form is still inside its own close call, hence deleteLater and
  // not delete.
  form->OnClose = [this, nibs](TPopupBaseForm& popup) {
    const int32_t index = nibs->GetCurrentIndex();
    nibs->OnChange = nullptr;
    popup.deleteLater();
    model_.NibPopupClosed(index);
  };
  // Both the point and the rectangle to keep clear are in screen coordinates: the popup is asked
  // for at the control's lower left corner, with the control itself to be left uncovered.
  const QPoint below = aspect_->mapToGlobal(QPoint(0, aspect_->height()));
  const QRect avoid(aspect_->mapToGlobal(QPoint(0, 0)), aspect_->size());
  form->Popup(below.x(), below.y(), &avoid);
}

// ---- the playback display ----------------------------------------------------------------------

void TToolOptionsPanel::SetReadOnly(bool readOnly) {
  for (TNumEdit* edit : edits_) edit->setReadOnly(readOnly);
  for (TkPGlyphLabel* label : glyphs_)
    if (label) label->SetReadOnly(readOnly);
  for (TkPGlyphButton* toggle : toggles_) toggle->SetReadOnly(readOnly);
  aspect_->SetReadOnly(readOnly);
  airMap_->SetReadOnly(readOnly);
  gamma_->SetReadOnly(readOnly);
}

void TToolOptionsPanel::SetPlaybackDisplay(bool on) {
  if (on == playback_) return;
  // Set before the calls below, because ShowPlaybackParams returns at once while the flag is off,
  // and the value and preview methods choose their source by it.
  playback_ = on;
  model_.SetPlaybackDisplay(on);
  SetReadOnly(on);
  aspect_->Model().SetNibButtonVisible(!on);
  kindButton_->setVisible(on);
  if (on) {
    ShowPlaybackParams(tools_.PlaybackParam());
    // Follows ShowPlaybackParams, whose layout may set a window title of its own.
    setWindowTitle(QString::fromStdString(PlaybackDisplayCaption()));
  } else {
    // Going back, the model takes up the brush list's parameters again, which replace the replayed
    // values in the controls.
    model_.PaintParamChange(TOptionSender::BrushList);
    model_.ShowGradationAttributes();
  }
}

void TToolOptionsPanel::ShowPlaybackParams(const TPaintParam& replayed) {
  if (!playback_) return;
  TAspectRotationModel& aspect = aspect_->Model();
  // The aspect control is live in playback just when the replayed stroke's flags have the aspect
  // bit set.
  aspect.SetAspectEnabled((replayed.Flags & ParamBit(kParamAspect)) != 0);
  ApplyLayout(PlaybackOptionsLayout(replayed, kWidth), true);
  kindButton_->SetGlyphType(PaintKindGlyphType(replayed.Kind));
  model_.ShowPlaybackValues(replayed);
  aspect.DrawPreview();
}

// ---- the option set: its menu and the new and delete buttons ---------------------------------

TOptionSetTarget TToolOptionsPanel::OptionSet() const {
  const TToolOptionsLayout& layout = model_.Layout();
  // The empty result has hasSet false, which is what StoreCurrentAsNewItem tests for a tool that
  // has no set.
  if (!layout.optionMenu) return {};
  if (layout.gradationTool) return {true, TPresetKind::Gradation, gradList_.get()};
  return {true, TPresetKind::Brush, brushList_.get()};
}

// Stores the choice in the settings and changes that one option bit in the brush and gradation
// lists, leaving their other bits as they are. The tone list is not touched. The casts are there
// because the bit operators widen the 16-bit options to int.
void TToolOptionsPanel::SetDoubleClickEdits(bool on) {
  profile_.OptionListDblClick = on;
  for (TkPListView* list : {static_cast<TkPListView*>(brushList_.get()), static_cast<TkPListView*>(gradList_.get())})
    list->SetOptions(on ? static_cast<uint16_t>(list->Options() | lvoDoubleClickEdits)
                        : static_cast<uint16_t>(list->Options() & ~lvoDoubleClickEdits));
}

// Made at the first use and kept. The hooks ask the panel each time they are called, so the same
// menu follows a change of tool or setting without being built again.
TOptionListMenu& TToolOptionsPanel::PopOption() {
  if (!popOption_) {
    TOptionMenuHooks hooks;
    hooks.target = [this] { return OptionSet(); };
    hooks.doubleClickEdits = [this] { return profile_.OptionListDblClick; };
    hooks.setDoubleClickEdits = [this](bool on) { SetDoubleClickEdits(on); };
    popOption_ = std::make_unique<TOptionListMenu>(std::move(hooks));
  }
  return *popOption_;
}

void TToolOptionsPanel::contextMenuEvent(QContextMenuEvent* event) {
  TOptionListMenu& menu = PopOption();
  // Runs before the menu is shown below. The rectangle passed there is empty and lies at the mouse
  // position, so there is no control for the menu to keep clear of.
  menu.Popup();
  const QPoint at = event->globalPos();
  RunPopupMenu(menu.Menu(), {at.x(), at.y()}, {at.x(), at.y(), at.x(), at.y()});
}

// Adds a copy of what the panel now shows to the current tool's set, and returns false when there
// is no set, nothing to copy or the adding fails.
bool TToolOptionsPanel::StoreCurrentAsNewItem() {
  const TOptionSetTarget target = OptionSet();
  if (!target.hasSet) return false;
  if (target.kind == TPresetKind::Gradation) {
    // The working gradation, which may hold changes not yet saved, is preferred; the current item
    // is copied when there is none.
    CGradObj* g = gradList_->GetWorkGradation();
    if (!g) g = gradList_->GetCurrentGradation();
    return g && gradList_->AddGradation(CGradObj::CreateCopy(*g), true);
  }
  TPenMethodListView& list = *brushList_;
  const CPenMethodObj* current = list.GetPenMethod(list.GetCurrentIndex());
  if (!current) return false;
  std::unique_ptr<CPenMethodObj> copy = CPenMethodObj::CreateCopy(*current);
  // The panel's values are written into the copy, so the brush it was made from keeps its stored
  // settings. If they cannot be written, the copy is dropped and nothing is added.
  if (!copy || !list.GetPaintParam().ToPenMethod(*copy)) return false;
  return list.AddMethod(std::move(copy), true);
}

void TToolOptionsPanel::BtnToolNewClick() {
  // The set is looked up at the click, so the button works on the set of the tool selected at that
  // moment. Storing and the new layout are handed over as callbacks.
  OptionNewButtonClick(OptionSet(), [this] { return StoreCurrentAsNewItem(); }, [this] { model_.Relayout(); });
}

void TToolOptionsPanel::BtnToolDelClick(bool alt) {
  OptionDeleteButtonClick(OptionSet(), alt, [this] { model_.Relayout(); });
}

}  // namespace kp
