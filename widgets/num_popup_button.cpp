/*
 * Opens a track popup or an in-place number editor on the value of one manager and undoes the
 * change if the user cancels. A press leads to OpenPopup, whose form reports back through
 * PopupOpened, where the value is remembered, and PopupClosed, where it is restored or kept and
 * the form is let go. The button's look is derived in UpdateState from the manager, the enabled
 * flag, the popup and the mouse, so it must run after one of these changes. The variant with a
 * number also keeps a formatted text and splits presses between arrow and text.
 */
#include "widgets/num_popup_button.h"

#include <QEvent>
#include <QMouseEvent>

#include "kit/num_format.h"
#include "widgets/num_label.h"

namespace kp {

namespace {

// The right and bottom edges are outside: with l 0 and r 16, x 15 is in and x 16 is out.
bool InPopupRect(const TRectLTRB& r, QPoint p) {
  return p.x() >= r.l && p.x() < r.r && p.y() >= r.t && p.y() < r.b;
}

}  // namespace

// ---- TCustomNumPopupButton ----------------------------------------------------------------

TCustomNumPopupButton::TCustomNumPopupButton(QWidget* parent) : KitControl(parent) {
  resize(16, 16);
}

TCustomNumPopupButton::~TCustomNumPopupButton() {
  if (popup_) {
    TTrackPopupForm* form = popup_;
    // OnClose is cleared so that the closing work runs once, by the direct call below, and not
    // also through the form. The manager is left only after that, because PopupClosed may still
    // write the old value to it.
    form->OnClose = nullptr;
    form->ClosePopup();
    PopupClosed(*form);
  }
  if (associate_) associate_->RemoveControl(this);
}

void TCustomNumPopupButton::SetAssociate(TNumMngr* manager) {
  if (associate_) associate_->RemoveControl(this);
  associate_ = manager;
  if (associate_) associate_->AddControl(this);
  Refresh();
}

void TCustomNumPopupButton::NumManagerDetached(TNumMngr& manager) {
  if (&manager != associate_) return;
  // With the pointer cleared, a later PopupClosed skips putting the old value back. An open popup
  // stays open but lets go of the manager too.
  associate_ = nullptr;
  if (popup_) popup_->SetManager(nullptr);
  UpdateState();
}

// A disabled button stays blocked when read-only is switched off; changeEvent lifts the block once
// it is enabled.
void TCustomNumPopupButton::SetReadOnly(bool readOnly) {
  if (readOnly == readOnly_) return;
  readOnly_ = readOnly;
  if (readOnly) SetBlocked(true);
  else if (isEnabled()) SetBlocked(false);
}

void TCustomNumPopupButton::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange) {
    if (isEnabled() && !readOnly_) SetBlocked(false);
    UpdateState();
  }
  KitControl::changeEvent(event);
}

void TCustomNumPopupButton::UpdateState() {
  const uint8_t state = NumPopupButtonState(associate_ != nullptr, isEnabled(), popup_ != nullptr, hotNow_);
  // Repaints only when the look changes, so callers may call this freely.
  if (state == state_) return;
  state_ = state;
  if (parentWidget()) update();
}

void TCustomNumPopupButton::DrawButton(TMemoryGraphic& surface) {
  // The scroll-bar arrow: inactive in state 0, pushed in state 3.
  const uint8_t look = state_ == kNumButtonHot ? uint8_t{kNumButtonNormal} : state_;
  DrawArrowButton(surface, {0, 0, surface.Width(), surface.Height()}, 2, look);
}

void TCustomNumPopupButton::MouseDown(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !CanReactToMouse(this) || !parentWidget() || IsBusy())
    return;
  OpenPopup(event->position().toPoint());
}

void TCustomNumPopupButton::OpenPopup(QPoint at) {
  // Both the popup and what it shows need a manager.
  if (!associate_) return;
  auto* form = new TTrackPopupForm(nullptr);
  // Stored before Popup() runs, so that IsBusy and UpdateState already count the popup as open
  // when PopupOpened is called.
  popup_ = form;
  form->SetOpener(this);
  form->SetManager(associate_);
  form->SetOrientation(orientation_);
  form->SetCenterLine(centerLine_);
  form->SetInFilter(OnInFilter);
  form->SetOutFilter(OnOutFilter);
  form->OnPopup = [this](TPopupBaseForm& f) { PopupOpened(static_cast<TTrackPopupForm&>(f)); };
  form->OnClose = [this](TPopupBaseForm& f) { PopupClosed(static_cast<TTrackPopupForm&>(f)); };
  // A vertical popup opens beside the press; the others below the button.
  // Both keep clear of the button.
  const QRect own(mapToGlobal(QPoint(0, 0)), size());
  // A 60 by 20 control pressed at y 7 gives (42, 7) for a vertical popup, from 60 - 20 + 2, and
  // (0, 20) otherwise, before mapping to the screen.
  const QPoint place = orientation_ == gtVertical ? mapToGlobal(QPoint(width() - height() + 2, at.y()))
                                                  : mapToGlobal(QPoint(0, height()));
  form->Popup(place.x(), place.y(), &own);
}

void TCustomNumPopupButton::PopupOpened(TTrackPopupForm& form) {
  if (associate_) {
    // The value to go back to if the popup is not accepted.
    valueAtOpening_ = associate_->GetValue();
    form.ShowPosition(associate_->GetPosition());
  }
  if (OnPopupOpen) OnPopupOpen();
  UpdateState();
}

void TCustomNumPopupButton::PopupClosed(TTrackPopupForm& form) {
  // Every result other than accepted restores the value, not just a cancel. This comes before
  // OnPopupClose, so the client's handler reads the final value.
  if (form.CloseResult() != TPopupBaseForm::crAccepted && associate_) associate_->SetValue(valueAtOpening_);
  if (OnPopupClose) OnPopupClose();
  // The form outlives this call, so its links to the button, the filters and the manager are cut
  // here.
  form.OnPopup = nullptr;
  form.OnClose = nullptr;
  form.SetInFilter(nullptr);
  form.SetOutFilter(nullptr);
  form.SetManager(nullptr);
  // The close may run inside the form's own message or deactivation
  // handling: the form goes once that has returned.
  form.deleteLater();
  popup_ = nullptr;
  // Taken from the real cursor position, since the mouse may have moved away while the popup was
  // open. popup_ is already null, so UpdateState leaves the pushed look.
  hotNow_ = isVisible() && rect().contains(mapFromGlobal(QCursor::pos()));
  UpdateState();
}

void TCustomNumPopupButton::MouseEnter() {
  hotNow_ = true;
  UpdateState();
}

void TCustomNumPopupButton::MouseLeave() {
  hotNow_ = false;
  UpdateState();
}

// ---- TNumLabelEditPopup -----------------------------------------------------------------

TNumLabelEditPopup::TNumLabelEditPopup(QWidget* parent) : TCustomNumPopupButton(parent) {
  resize(60, 20);
  // Computed here as well, because Qt delays the resize event of a hidden widget until it is
  // shown.
  layout_ = LabelEditPopupLayout(60, 20);
}

void TNumLabelEditPopup::SetFormatString(const std::string& format) {
  if (format == format_) return;
  format_ = format;
  Refresh();
}

void TNumLabelEditPopup::Refresh() {
  UpdateState();
  // Without a manager the number 0 goes through the format. The repaint is unconditional, because
  // the text can change while the state stays the same.
  text_ = FormatNumValue(format_, associate_ ? associate_->GetValue() : 0.0f);
  update();
}

bool TNumLabelEditPopup::IsBusy() const {
  // The shared editor counts even when it is open over another control, so only one number edit or
  // popup starts at a time from here.
  return busy_ || popup_ != nullptr || SharedCaptureNumEdit().isVisible();
}

void TNumLabelEditPopup::DrawButton(TMemoryGraphic& surface) {
  DrawLabelEditPopupArrow(surface, layout_.arrow, state_, isEnabled());
}

void TNumLabelEditPopup::Render(TMemoryGraphic& surface) {
  DrawLabelEditPopup(surface, layout_, state_, hotNow_, isEnabled(), text_, SurfaceFont(*this));
}

void TNumLabelEditPopup::resizeEvent(QResizeEvent* event) {
  layout_ = LabelEditPopupLayout(width(), height());
  TCustomNumPopupButton::resizeEvent(event);
}

void TNumLabelEditPopup::MouseDown(QMouseEvent* event) {
  if (!CanReactToMouse(this)) return;
  const QPoint p = event->position().toPoint();
  if (!InPopupRect(layout_.arrow, p) && !IsBusy()) {
    // The base's press would open the popup: the flag keeps it shut.
    busy_ = true;
    TCustomNumPopupButton::MouseDown(event);
    busy_ = false;
    // busy_ is false again by now, so IsBusy tells only of a popup or an open editor. A press
    // outside both arrow and text does nothing.
    if (event->button() == Qt::LeftButton && InPopupRect(layout_.text, p) && !IsBusy()) StartEditing();
    return;
  }
  TCustomNumPopupButton::MouseDown(event);
}

void TNumLabelEditPopup::StartEditing() {
  // The editor edits the manager's value: nothing to edit without one.
  if (!associate_ || !parentWidget()) return;
  // Saved before the editor is bound, as typing reaches the manager during the edit; EditDone
  // hands it back for a cancel.
  savedValue_ = associate_->GetValue();
  TCaptureNumEdit& editor = SharedCaptureNumEdit();
  editor.SetAssociate(associate_);
  // The layout is relative to this control, while the editor is placed in the parent, hence the
  // mapping. A text area from l 2 to r 42 makes an editor 40 wide.
  const QRect bounds(mapToParent(QPoint(layout_.text.l, layout_.text.t)),
                     QSize(layout_.text.r - layout_.text.l, layout_.text.b - layout_.text.t));
  editor.setGeometry(bounds);
  editor.setFrame(false);
  editor.setFont(font());
  // Gives the editor this control's pattern, so that a value it shows reads the same as the text
  // here.
  editor.SetFormatString(format_);
  editor.setMaxLength(maxLength_ > 0 ? maxLength_ : 32767);
  editor.OnExit = [this](TCaptureNumEdit& e) { EditDone(e); };
  editor.setParent(parentWidget());
  editor.show();
  // Set after the binding and the pattern, since both make the editor show the value and would
  // replace the text.
  editor.setText(QString::fromStdString(text_));
  editor.setFocus(Qt::MouseFocusReason);
  editor.DoEnter();
  if (OnEditEnter) OnEditEnter();
}

void TNumLabelEditPopup::EditDone(TCaptureNumEdit& editor) {
  // The client is told first, while the editor is still open and bound; the call below then
  // settles the value and releases it.
  if (OnEditExit) OnEditExit();
  EndSharedNumEdit(editor, associate_, savedValue_);
}

void TNumLabelEditPopup::MouseEnter() {
  TCustomNumPopupButton::MouseEnter();
  savedCursor_ = cursor();
}

void TNumLabelEditPopup::MouseLeave() {
  TCustomNumPopupButton::MouseLeave();
  setCursor(savedCursor_);
}

}  // namespace kp
