/*
 * Connects Qt controls to models that hold the state, react to the mouse and, for most controls
 * here, draw the picture. Mouse events are turned into whole widget coordinates and handed to the
 * model; changes come back through callbacks the constructors install, which queue a repaint or
 * tell the owner. A resize goes to the base class first, then to the model. The air map drop-down
 * also builds a popup, and the nib editor opens a number field beside itself. Both hold it through
 * a QPointer and unhook its closing callback before letting it go.
 */
#include "widgets/option_editors.h"

#include <QCursor>
#include <QMouseEvent>

#include "raster/host.h"
#include "raster/texts.h"
#include "widgets/glyph_label.h"
#include "widgets/num_label.h"
#include "widgets/popup_base_form.h"

namespace kp {

namespace {

// The length is passed explicitly, so the text needs no terminating zero and is not cut at one
// inside it.
QString OptionText(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Rounds to the nearest pixel instead of cutting the fraction off: 10.6 becomes 11.
QPoint OptionPoint(const QMouseEvent* event) { return event->position().toPoint(); }

}  // namespace

// ---- the pressure curve ---------------------------------------------------------------------

TPressureGamma::TPressureGamma(QWidget* parent) : KitControl(parent) {
  // The inner OnChange is the control's public member, looked up at each call, so an owner may set
  // it after construction. update() only queues a paint, so the owner hears of the change before
  // the curve is redrawn.
  model_.OnChange = [this] {
    update();
    if (OnChange) OnChange();
  };
  SetHint(QString::fromUtf8(Text(TextId::PressureGammaHint)));
}

// Keeps two states in step: the model's read-only flag and the control's blocked state. Setting
// the flag through Model() alone would leave the control unblocked.
void TPressureGamma::SetReadOnly(bool readOnly) {
  model_.SetReadOnly(readOnly);
  SetBlocked(readOnly);
}

void TPressureGamma::Render(TMemoryGraphic& surface) {
  const TMemoryGraphic& face = model_.Face();
  surface.CopyPixels({0, 0, face.Width(), face.Height()}, face.Bits(), {0, 0},
                     {face.Width(), face.Height()});
  // The value over the curve, in the window-frame colour, at the bottom
  // right of the area inside the frames.
  TRectLTRB r{2, 2, surface.Width() - 2, surface.Height() - 2};
  // Drawn after the face is copied, which would otherwise cover it, and onto the surface, so the
  // model's face stays free of the text.
  surface.DrawText(model_.ValueText(), r, kDtRight | kDtBottom | kDtSingleLine,
                   UIColors().WindowFrame, SurfaceFont(*this));
}

void TPressureGamma::MouseDown(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !CanReactToMouse(this)) return;
  const QPoint p = OptionPoint(event);
  model_.MouseDown(p.x(), p.y());
}

void TPressureGamma::MouseMove(QMouseEvent* event) {
  if (!CanHotTrackMove(this)) return;
  const QPoint p = OptionPoint(event);
  model_.MouseMove(p.x(), p.y(), (event->modifiers() & Qt::ShiftModifier) != 0);
}

// Passed on without the button and CanReactToMouse checks of MouseDown, so a drag still ends if
// the control stopped reacting after the press.
void TPressureGamma::MouseUp(QMouseEvent*) { model_.MouseUp(); }

void TPressureGamma::MouseDoubleClick(QMouseEvent*) { model_.DoubleClick(); }

void TPressureGamma::resizeEvent(QResizeEvent* event) {
  KitControl::resizeEvent(event);
  model_.SetSize(width(), height());
}

// ---- the progress bar ----------------------------------------------------------------------

TGraphicProgressBar::TGraphicProgressBar(QWidget* parent, IClock* clock)
    : KitControl(parent), model_(clock ? *clock : Clock()) {
  model_.Font = SurfaceFont(*this);
}

// The model has no change callback installed here, so each setter queues the repaint itself; a
// change made directly through Model() needs its own update().
void TGraphicProgressBar::SetProgress(int32_t position, int32_t total, uint32_t startTime) {
  model_.SetProgress(position, total, startTime);
  update();
}

void TGraphicProgressBar::SetDisplayMode(uint8_t mode) {
  model_.SetDisplayMode(mode);
  update();
}

void TGraphicProgressBar::resizeEvent(QResizeEvent* event) {
  KitControl::resizeEvent(event);
  // The font is renewed before SetSize, so anything the model draws for the new size already uses
  // it.
  model_.Font = SurfaceFont(*this);
  model_.SetSize(width(), height());
}

// ---- the gradient editor -------------------------------------------------------------------

TGradientEdit::TGradientEdit(QWidget* parent) : KitControl(parent) {
  model_.OnChange = [this] {
    update();
    if (OnChange) OnChange();
  };
}

// The button goes in as a flag and nothing is filtered here, so the model decides what a button
// other than the left one does. The repaint after each mouse event does not wait for the model to
// call OnChange.
void TGradientEdit::MouseDown(QMouseEvent* event) {
  const QPoint p = OptionPoint(event);
  model_.MouseDown(event->button() == Qt::LeftButton, p.x(), p.y());
  update();
}

void TGradientEdit::MouseMove(QMouseEvent* event) {
  const QPoint p = OptionPoint(event);
  model_.MouseMove(p.x(), p.y());
  update();
}

void TGradientEdit::MouseUp(QMouseEvent* event) {
  const QPoint p = OptionPoint(event);
  model_.MouseUp(event->button() == Qt::LeftButton, p.x(), p.y());
  update();
}

void TGradientEdit::resizeEvent(QResizeEvent* event) {
  KitControl::resizeEvent(event);
  model_.SetSize(width(), height());
}

// ---- the air map's graph -------------------------------------------------------------------

TAirMapControl::TAirMapControl(QWidget* parent)
    : TAirMapControl(parent, std::make_shared<TAirMapControlModel>()) {}

TAirMapControl::TAirMapControl(QWidget* parent, std::shared_ptr<TAirMapControlModel> model)
    : KitControl(parent), model_(std::move(model)) {
  // The model has a single OnInvalidate slot, so of several controls on one model the last one
  // built gets the repaints.
  model_->OnInvalidate = [this] { update(); };
}

// The model is shared and can outlive the control; the callback holds this and would then call
// update() on a destroyed widget.
TAirMapControl::~TAirMapControl() { model_->OnInvalidate = nullptr; }

void TAirMapControl::MouseDown(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !CanReactToMouse(this)) return;
  const QPoint p = OptionPoint(event);
  model_->MouseDown(p.x(), p.y());
}

void TAirMapControl::MouseMove(QMouseEvent* event) {
  // Moves matter during a drag only, so plain hovering never reaches the model.
  if (!model_->Dragging() || !CanHotTrackMove(this)) return;
  const QPoint p = OptionPoint(event);
  model_->MouseMove(p.x(), p.y());
}

void TAirMapControl::MouseUp(QMouseEvent*) { model_->MouseUp(); }

void TAirMapControl::resizeEvent(QResizeEvent* event) {
  KitControl::resizeEvent(event);
  // A shared model may already have this size, as when a graph is shown again in a new popup; it
  // is then left as it is.
  if (model_->Width() != width() || model_->Height() != height()) model_->SetSize(width(), height());
}

// ---- the air map drop-down -------------------------------------------------------------------

TAirMapDropDown::TAirMapDropDown(QWidget* parent)
    : TItemPicker(parent, std::make_shared<TAirMapDropDownModel>()) {
  AirMap().SetPopupHost(this);
}

// ClosePopup() called directly leaves the close result at crNone, so OnClose is unhooked and the
// model is told crCancelled by hand. The host is unset last, so it is still registered while
// PopupClosed runs.
TAirMapDropDown::~TAirMapDropDown() {
  if (popup_) {
    popup_->OnClose = nullptr;
    popup_->ClosePopup();
    AirMap().PopupClosed(TPopupBaseForm::crCancelled);
  }
  AirMap().SetPopupHost(nullptr);
}

// Builds the form hidden and returns false if there is one already; OpenPopup then places and
// shows it.
bool TAirMapDropDown::CreatePopup(TAirMapDropDownModel& model) {
  if (popup_) return false;
  auto* form = new TPopupBaseForm(this);
  const TRasterSize size = model.PopupClientSize();
  form->resize(size.Width, size.Height);
  size_t slot = 0;
  for (uint8_t preset : model.PopupPresets()) {
    // Places go by position in the preset list, not by preset number: the third preset listed
    // takes kButtonPlaces[2]. The list must not be longer than that table.
    const TRectLTRB& r = TAirMapDropDownModel::kButtonPlaces[slot++];
    auto* button = new TItemButton(form, model.PresetButton(preset));
    // The button's model comes from the drop-down's model, so each new popup has to register its
    // own widget as the host.
    button->Model().SetHost(button);
    button->setGeometry(r.l, r.t, r.r - r.l, r.b - r.t);
  }
  // For other map kinds, or without a graph model, the popup has the preset buttons alone.
  if (model.MapKind() == 2 && model.Editor()) {
    auto place = [](QWidget* w, const TRectLTRB& r) { w->setGeometry(r.l, r.t, r.r - r.l, r.b - r.t); };
    place(new TAirMapControl(form, model.Editor()), TAirMapDropDownModel::kEditorPlace);
    auto* flatLabel = new TkPGlyphLabel(form);
    flatLabel->SetGlyphType(kgFlat);
    place(flatLabel, TAirMapDropDownModel::kFlatLabelPlace);
    auto* flat = new TNumLabelEdit(form);
    flat->SetAssociate(&model.FlatModel());
    place(flat, TAirMapDropDownModel::kFlatFieldPlace);
    auto* addLabel = new TkPGlyphLabel(form);
    addLabel->SetGlyphType(kgAdd);
    place(addLabel, TAirMapDropDownModel::kAddLabelPlace);
    auto* add = new TNumLabelEdit(form);
    add->SetAssociate(&model.AddModel());
    place(add, TAirMapDropDownModel::kAddFieldPlace);
  }
  // The form fires OnPopup before it shows itself, so the model hears of the opening first. On
  // closing, Esc arrives as crCancelled, while a click outside, Tab, Enter or Space arrives as
  // crAccepted.
  form->OnPopup = [this](TPopupBaseForm&) { AirMap().PopupOpened(); };
  form->OnClose = [this](TPopupBaseForm& f) { AirMap().PopupClosed(f.CloseResult()); };
  popup_ = form;
  return true;
}

void TAirMapDropDown::OpenPopup(TPoint at, const TRectLTRB& avoid) {
  if (!popup_) return;
  // QRect takes a size, so the edges {10, 20, 110, 44} become 100 by 24 at (10, 20). The popup
  // adds the width back instead of using right(), which would give 109.
  const QRect keep(avoid.l, avoid.t, avoid.r - avoid.l, avoid.b - avoid.t);
  popup_->Popup(at.x, at.y, &keep);
}

void TAirMapDropDown::FreePopup() {
  if (!popup_) return;
  TPopupBaseForm* form = popup_;
  // Cleared first, so that anything called during the hiding finds no popup here.
  popup_ = nullptr;
  // Unhooked before hide(): a form that still counts as shown closes itself from its hideEvent and
  // would report to the model again.
  form->OnPopup = nullptr;
  form->OnClose = nullptr;
  form->hide();
  // This runs inside the form's own close handling: it goes once that has
  // returned.
  form->deleteLater();
}

// ---- the drawing-method and blend-mode drop-downs --------------------------------------------

TSubPaintDropDown::TSubPaintDropDown(QWidget* parent)
    : TItemPicker(parent, std::make_shared<TSubPaintDropDownModel>(GlyphManager())) {}

TBlendModeDropDown::TBlendModeDropDown(QWidget* parent)
    : TItemPicker(parent, std::make_shared<TBlendModeDropDownModel>()) {
  // The model is constructed without this font, so its picture has to be redrawn once the font is
  // set.
  Blend().Font = SurfaceFont(*this);
  Blend().Redraw();
}

// ---- the nib-shape editor --------------------------------------------------------------------

TAspectRotation::TAspectRotation(QWidget* parent) : KitControl(parent) {
  // Without tracking, Qt sends moves only while a button is down, and the cursor could not follow
  // the parts under the mouse.
  setMouseTracking(true);
  // The Japanese character set in both programs, as the value texts were
  // always drawn.
  model_.Font = SurfaceFont(*this);
  // Has to follow the font assignment, which replaces the whole font including its character set.
  model_.Font.Charset = kCharsetShiftJis;
  model_.SetAngleUnit(Text(TextId::NibShapeAngleUnit));
  model_.OnInvalidate = [this] { update(); };
  model_.OnHintChange = [this] { FollowHint(); };
  model_.OnEditRequest = [this](int32_t part, const TRectLTRB& rect) { OpenField(part, rect); };
  // The model speaks in control coordinates, the owner gets screen ones: with the control at (300,
  // 200), the point (10, 80) is passed on as (310, 280).
  model_.OnNibListRequest = [this](TPoint p) {
    const QPoint s = mapToGlobal(QPoint(p.x, p.y));
    if (OnNibListRequest) OnNibListRequest(s.x(), s.y());
  };
  // Fills in the position even when the mouse is outside; the return value tells whether it is
  // inside.
  model_.CursorPos = [this](TPoint& p) {
    const QPoint c = mapFromGlobal(QCursor::pos());
    p = {c.x(), c.y()};
    return rect().contains(c);
  };
  resize(86, 88);
}

// The field is a child of the parent widget, so Qt does not delete it with this control. It must
// go before model_, whose numbers it is tied to, and without calling back into EditExit.
TAspectRotation::~TAspectRotation() {
  if (field_) {
    field_->OnExit = nullptr;
    delete field_.data();
  }
  model_.OnInvalidate = nullptr;
  model_.OnHintChange = nullptr;
}

void TAspectRotation::SetReadOnly(bool readOnly) {
  model_.SetReadOnly(readOnly);
  SetBlocked(readOnly);
}

bool TAspectRotation::HitTest(QPoint point) const {
  return isEnabled() && model_.TakesMouse(point.x(), point.y());
}

void TAspectRotation::FollowHint() { SetHint(OptionText(model_.Hint())); }

void TAspectRotation::FollowCursor() {
  switch (model_.Cursor()) {
    case TNibShapeCursor::HandPoint: setCursor(Qt::PointingHandCursor); break;
    case TNibShapeCursor::IBeam: setCursor(Qt::IBeamCursor); break;
    // Gives up the control's own cursor, so the parent's shows again.
    default: unsetCursor(); break;
  }
}

void TAspectRotation::MouseDown(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !CanReactToMouse(this)) return;
  const QPoint p = OptionPoint(event);
  model_.MouseDown(p.x(), p.y());
}

void TAspectRotation::MouseMove(QMouseEvent* event) {
  if (!CanHotTrackMove(this)) return;
  const QPoint p = OptionPoint(event);
  uint32_t modifiers = 0;
  if (event->modifiers() & Qt::ShiftModifier) modifiers |= kNibShift;
  if (event->modifiers() & Qt::ControlModifier) modifiers |= kNibCtrl;
  if (event->modifiers() & Qt::AltModifier) modifiers |= kNibAlt;
  model_.MouseMove(p.x(), p.y(), modifiers);
  // Asked for after the model has handled the move, since the cursor shape is the model's answer
  // to it.
  FollowCursor();
}

void TAspectRotation::MouseUp(QMouseEvent* event) {
  const QPoint p = OptionPoint(event);
  model_.MouseUp(p.x(), p.y());
  FollowCursor();
}

void TAspectRotation::MouseDoubleClick(QMouseEvent* event) {
  const QPoint p = OptionPoint(event);
  model_.DoubleClick(p.x(), p.y());
}

void TAspectRotation::MouseEnter() {
  model_.MouseEnter();
  FollowCursor();
}

void TAspectRotation::MouseLeave() {
  model_.MouseLeave();
  FollowCursor();
}

void TAspectRotation::resizeEvent(QResizeEvent* event) {
  KitControl::resizeEvent(event);
  model_.SetSize(width(), height());
}

// Opens one field at a time, and none without a parent, since the field is a sibling laid over
// this control.
void TAspectRotation::OpenField(int32_t part, const TRectLTRB& r) {
  if (field_ || !parentWidget()) return;
  auto* field = new TCaptureNumEdit(parentWidget());
  field_ = field;
  field->setFrame(false);
  field->setFont(font());
  field->SetFormatString("%1.0f");
  // Any part other than npAspectValue edits the angle.
  field->SetAssociate(part == npAspectValue ? &model_.AspectModel() : &model_.AngleModel());
  // Shifted into the parent's coordinates: a control at (100, 50) with r {4, 70, 40, 86} puts a 36
  // by 16 field at (104, 120).
  field->setGeometry(x() + r.l, y() + r.t, r.r - r.l, r.b - r.t);
  field->ShowValue();
  field->OnExit = [this](TCaptureNumEdit& editor) { EditExit(editor); };
  field->show();
  field->raise();
  field->setFocus();
  field->DoEnter();
}

void TAspectRotation::EditExit(TCaptureNumEdit& editor) {
  // The field's capture has been given back before this runs; the field
  // itself may still be inside its own key or focus handling, so it goes
  // once that has returned.
  model_.EndEdit(editor.Result());
  // Unhooked before hide(), which takes the focus away and could otherwise end the edit a second
  // time.
  editor.OnExit = nullptr;
  // The field lives on until the event loop deletes it, and must not point into the model during
  // that time.
  editor.SetAssociate(nullptr);
  editor.hide();
  editor.deleteLater();
  // The QPointer would clear itself only at the deletion; clearing it now lets OpenField open the
  // next field at once.
  field_ = nullptr;
  update();
}

}  // namespace kp
