/*
 * Shows captions, edits them in place after a click and drives a pair of step arrows. A left press
 * on an editable label places the shared editor over it, loads the caption and starts the capture.
 * The editor's OnExit later leads to EditDone, which applies or undoes the edit and lets the
 * editor go. Number labels register with a manager, whose change calls refresh the caption. The
 * arrows pass mouse, size and enabled changes to a model, and a timer repeats the step while the
 * button is held.
 */
#include "widgets/num_label.h"

#include <QEvent>
#include <QFontInfo>
#include <QGuiApplication>
#include <QMouseEvent>
#include <algorithm>

#include "kit/num_format.h"
#include "kit/ui_colors.h"

namespace kp {

namespace {

// The editor becomes a child of the label's parent, so the label's geometry, already in parent
// coordinates, fits it unchanged.
QRect LabelBoundsOnParent(const QWidget& label) { return label.geometry(); }

}  // namespace

TFont SurfaceFont(const QWidget& widget) {
  const QFont& q = widget.font();
  TFont font;
  font.Name = q.family().toStdString();
  // QFontInfo resolves the size, because QFont::pixelSize() is -1 for a font set in points. A
  // resolved 13 pixels gives Height -13; the lower bound keeps the height from becoming 0.
  font.Height = -std::max(1, QFontInfo(q).pixelSize());
  font.Style = static_cast<uint8_t>((q.bold() ? fsBold : 0) | (q.italic() ? fsItalic : 0));
  return font;
}

// ---- TNumLabel ------------------------------------------------------------------------------

TNumLabel::TNumLabel(QWidget* parent) : KitControl(parent) { resize(36, 16); }

TNumLabel::~TNumLabel() {
  // Unregisters so that the manager does not keep a pointer to a destroyed label. A manager that
  // detached earlier has already cleared associate_.
  if (associate_) associate_->RemoveControl(this);
}

void TNumLabel::SetAssociate(TNumMngr* manager) {
  // Leaves the old manager before the pointer changes, so the label is registered with one manager
  // at a time.
  if (associate_) associate_->RemoveControl(this);
  associate_ = manager;
  if (associate_) associate_->AddControl(this);
  ShowValue();
}

void TNumLabel::SetAlignment(uint32_t alignment) {
  alignment_ = alignment;
  update();
}

void TNumLabel::ShowValue() {
  caption_ = associate_ ? FormatNumValue(format_, associate_->GetValue()) : "0";
  update();
}

void TNumLabel::NumManagerDetached(TNumMngr& manager) {
  // Only the pointer is dropped: the caption keeps the last value until the next ShowValue, which
  // then gives "0".
  if (&manager == associate_) associate_ = nullptr;
}

void TNumLabel::Render(TMemoryGraphic& surface) {
  const TUIColors& c = UIColors();
  TRectLTRB r{0, 0, surface.Width(), surface.Height()};
  surface.FillRect(r, c.BtnFace, kColourCopy, kAlphaCopy);
  surface.DrawText(caption_, r, alignment_ | kDtSingleLine | kDtNoPrefix,
                   isEnabled() ? c.WindowText : c.GrayText, SurfaceFont(*this));
}

// ---- TLabelEdit -----------------------------------------------------------------------------

TLabelEdit::TLabelEdit(QWidget* parent) : KitControl(parent) { resize(36, 16); }

void TLabelEdit::SetCaption(const std::string& caption) {
  caption_ = caption;
  update();
}

void TLabelEdit::SetAlignment(uint32_t alignment) {
  alignment_ = alignment;
  update();
}

// The visible editor is itself the flag, so an edit over one label makes presses on the others do
// nothing. Asking also creates the editor if it does not exist yet.
bool TLabelEdit::IsEditing() { return SharedCaptureEdit().isVisible(); }

void TLabelEdit::Render(TMemoryGraphic& surface) {
  const TUIColors& c = UIColors();
  DrawLabelEdit(surface, caption_, alignment_, isEnabled() ? c.WindowText : c.GrayText, c.Window,
                SurfaceFont(*this));
}

void TLabelEdit::MouseDown(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !CanReactToMouse(this) || !isEnabled() || IsEditing())
    return;
  QWidget* parent = parentWidget();
  if (!parent) return;
  TCaptureEdit& editor = SharedCaptureEdit();
  editor.setGeometry(LabelBoundsOnParent(*this));
  editor.setFrame(true);
  editor.setFont(font());
  // Zero or less means no limit of the label's own; 32767 is QLineEdit's default maximum.
  editor.setMaxLength(maxLength_ > 0 ? maxLength_ : 32767);
  editor.setText(QString::fromStdString(caption_));
  editor.OnExit = [this](TCaptureEdit& e) { EditDone(e); };
  editor.setParent(parent);
  editor.show();
  // Set again because Qt documents setParent as moving the widget to (0, 0) in its new parent.
  editor.setGeometry(LabelBoundsOnParent(*this));
  // The editor must be placed, shown and focused before DoEnter, which selects the text and takes
  // the input.
  editor.setFocus(Qt::MouseFocusReason);
  editor.DoEnter();
  if (OnEditEnter) OnEditEnter();
}

// OnEditExit runs first, while Caption() still gives the old text. Only an accepted and different
// text is stored, and OnChange follows the store: "abc" accepted as "abd" fires it, while "abc"
// accepted unchanged or a cancelled edit does not.
void TLabelEdit::EditDone(TCaptureEdit& editor) {
  if (OnEditExit) OnEditExit();
  const std::string text = editor.text().toStdString();
  if (editor.Result() == 1 && text != caption_) {
    SetCaption(text);
    if (OnChange) OnChange();
  }
  editor.OnExit = nullptr;
  editor.hide();
  // Without a parent again, the shared editor is not destroyed together with this label's parent.
  editor.setParent(nullptr);
}

void TLabelEdit::MouseEnter() {
  savedCursor_ = cursor();
  setCursor(Qt::IBeamCursor);
}

void TLabelEdit::MouseLeave() { setCursor(savedCursor_); }

// ---- TNumLabelEdit --------------------------------------------------------------------------

TNumLabelEdit::TNumLabelEdit(QWidget* parent) : TNumLabel(parent) {}

bool TNumLabelEdit::IsEditing() { return SharedCaptureNumEdit().isVisible(); }

// Blocking takes effect at once, but unblocking waits while the label is disabled; changeEvent
// then does it when the label is enabled again.
void TNumLabelEdit::SetReadOnly(bool readOnly) {
  if (readOnly == readOnly_) return;
  readOnly_ = readOnly;
  if (readOnly) SetBlocked(true);
  else if (isEnabled()) SetBlocked(false);
}

void TNumLabelEdit::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange && isEnabled() && !readOnly_) SetBlocked(false);
  TNumLabel::changeEvent(event);
}

void TNumLabelEdit::Render(TMemoryGraphic& surface) {
  const TUIColors& c = UIColors();
  DrawLabelEdit(surface, caption_, alignment_, isEnabled() ? c.WindowText : c.GrayText, c.Window,
                SurfaceFont(*this));
}

void TNumLabelEdit::MouseDown(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !CanReactToMouse(this) || !isEnabled() || IsEditing())
    return;
  QWidget* parent = parentWidget();
  if (!parent) return;
  // Taken before the editor is bound, because typing changes the manager's value during the edit.
  // With 5 at the start and 12 typed, Escape needs this 5 to go back to.
  savedValue_ = associate_ ? associate_->GetValue() : 0;
  TCaptureNumEdit& editor = SharedCaptureNumEdit();
  editor.SetAssociate(associate_);
  editor.setGeometry(LabelBoundsOnParent(*this));
  editor.setFrame(true);
  editor.setFont(font());
  editor.setMaxLength(maxLength_ > 0 ? maxLength_ : 32767);
  // Comes after SetAssociate, which shows the value in the editor's own format; the edit starts
  // from the caption as the label shows it.
  editor.setText(QString::fromStdString(caption_));
  editor.OnExit = [this](TCaptureNumEdit& e) { EditDone(e); };
  editor.setParent(parent);
  editor.show();
  editor.setGeometry(LabelBoundsOnParent(*this));
  editor.setFocus(Qt::MouseFocusReason);
  editor.DoEnter();
  if (OnEditEnter) OnEditEnter();
}

void TNumLabelEdit::EditDone(TCaptureNumEdit& editor) {
  if (OnEditExit) OnEditExit();
  // Result() decides in there whether the typed text or savedValue_ ends up in the manager.
  EndSharedNumEdit(editor, associate_, savedValue_);
}

void TNumLabelEdit::MouseEnter() {
  savedCursor_ = cursor();
  setCursor(Qt::IBeamCursor);
}

void TNumLabelEdit::MouseLeave() { setCursor(savedCursor_); }

// ---- TCustomNumUpDown -----------------------------------------------------------------------

TCustomNumUpDown::TCustomNumUpDown(QWidget* parent) : TGraphicControlEx(parent) {
  resize(16, 16);
  model_.SetBounds(16, 16);
  model_.OnRepaint = [this] { update(); };
  timer_.setInterval(kRepeatInterval);
  QObject::connect(&timer_, &QTimer::timeout, this, [this] {
    // Shift is read at each tick, since a timer carries no event; pressing or releasing it during
    // a hold affects the next repeat.
    model_.Tick(QGuiApplication::keyboardModifiers() & Qt::ShiftModifier);
  });
}

TCustomNumUpDown::~TCustomNumUpDown() {
  timer_.stop();
  // The callback captures this, so it is cut before the widget's parts are destroyed.
  model_.OnRepaint = nullptr;
}

void TCustomNumUpDown::MouseDown(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !isEnabled()) return;
  const QPoint p = event->position().toPoint();
  // The repeat starts only if the model reports that the press calls for it.
  if (model_.MouseDown(p.x(), p.y(), event->modifiers() & Qt::ShiftModifier)) timer_.start();
}

void TCustomNumUpDown::MouseMove(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  model_.MouseMove(p.x(), p.y(), event->buttons() & Qt::LeftButton);
}

void TCustomNumUpDown::MouseUp(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  timer_.stop();
  const bool over = rect().contains(event->position().toPoint());
  // The click is passed on before the model learns of the release. A release outside gives no
  // click: in a control 16 wide, x 15 still counts and x 16 does not.
  if (over) model_.Click();
  model_.MouseUp();
}

void TCustomNumUpDown::DoMouseEnter() {
  // The enter notification carries no position, so it is taken from the global cursor.
  const QPoint p = mapFromGlobal(QCursor::pos());
  model_.MouseEnter(p.x(), p.y());
  TGraphicControlEx::DoMouseEnter();
}

void TCustomNumUpDown::DoMouseLeave() {
  model_.MouseLeave();
  TGraphicControlEx::DoMouseLeave();
}

void TCustomNumUpDown::resizeEvent(QResizeEvent* event) {
  model_.SetBounds(width(), height());
  TGraphicControlEx::resizeEvent(event);
}

void TCustomNumUpDown::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange) model_.SetEnabled(isEnabled());
  TGraphicControlEx::changeEvent(event);
}

}  // namespace kp
