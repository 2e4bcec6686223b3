/*
 * Lets the user type text, choose its font and place it on the canvas, with a preview there until
 * it is confirmed or cancelled. Signal handlers pass edits to TTextWindowModel, and the Show
 * methods write the model's state back to the controls with updating_ set, so that refills do not
 * return as edits. Canvas clicks are turned into canvas points and become the text origin.
 * Settings are read from the profile on construction and written back once by Finish, whether the
 * window ends by OK, by cancel or by destruction.
 */
#include "dialogs/text_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTimer>

#include "raster/app_profile.h"
#include "raster/codepage.h"
#include "raster/language.h"
#include "raster/texts.h"
#include "widgets/memo_edit.h"

namespace kp {

namespace {

QString TextWinText(TextId id) { return QString::fromUtf8(Text(id)); }

// The window's own font as the engine names it.
TTextWindowFont TextWinFormFont(const QWidget& widget) {
  TTextWindowFont f;
  f.Name = widget.font().family().toStdString();
  // Qt reports -1 for a font sized in pixels; 9 points stand in for it.
  f.Size = widget.font().pointSize() > 0 ? widget.font().pointSize() : 9;
  // The system's default character set is that of the program's code page.
  constexpr uint8_t kShiftJis = 128, kGb2312 = 134;
  const int charset = InterfaceCharset();
  // A specific interface charset is used as it is. Only the default one is resolved by code page:
  // 134 for the Chinese one, 128 for any other.
  f.Charset = charset != kTextCharsetDefault        ? static_cast<uint8_t>(charset)
              : BuildCodePage() == kCodePageChinese ? kGb2312
                                                    : kShiftJis;
  return f;
}

// The area spans all screens of the desktop, so its corner may be negative. Without a screen the
// rectangle is empty.
TRectXYWH TextWinVirtualScreen() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return {};
  const QRect r = screen->virtualGeometry();
  return {r.x(), r.y(), r.width(), r.height()};
}

QSpinBox* TextWinNumber(QWidget* parent, int lo, int hi) {
  auto* box = new QSpinBox(parent);
  box->setRange(lo, hi);
  // Reports the value while digits are typed, not only when the field is left, so the model
  // follows the typing.
  box->setKeyboardTracking(true);
  return box;
}

}  // namespace

// The order matters: the controls are created first, since ShowFont needs the memo, then the model
// begins with the stored settings, the controls take its values, and only then are the signals
// connected.
TextWindowForm::TextWindowForm(TPaper* paper, TFlowImage* flow, CAppProfile& profile, TTextWindowMemory& memory,
                               QWidget* canvas, std::function<TPoint(QPoint)> pointOf, QWidget* owner)
    : TDialogBaseForm(owner),
      model_(std::make_unique<TTextWindowModel>(paper, flow, memory)),
      profile_(profile),
      canvas_(canvas),
      pointOf_(std::move(pointOf)) {
  setWindowTitle(TextWinText(TextId::TextWindowCaption));
  // The canvas must stay clickable while the window is open, as a click places the text.
  setModal(false);
  setSizeGripEnabled(true);
  setMinimumSize(kMinimumWidth, kMinimumHeight);
  // Only an empty memory gets the starting text; remembered text is kept.
  if (memory.Text.empty()) memory.Text = Text(TextId::TextInitialMemo);

  auto* labelF = new QLabel(TextWinText(TextId::TextFontLabel), this);
  labelF->setGeometry(8, 8, 76, 22);
  faces_ = new QComboBox(this);
  labelF->setBuddy(faces_);
  charsets_ = new QComboBox(this);

  // Each row holds the address of the member that receives its spin box, so one loop builds all
  // three. Steps of 128 pixels put them at x = 8, 136 and 264.
  const struct {
    TextId label, unit;
    int lo, hi;
    QSpinBox** box;
  } numbers[] = {
      {TextId::TextSizeLabel, TextId::TextPointUnit, kTextPointsMin, kTextPointsMax, &size_},
      {TextId::TextSpacingLabel, TextId::FltPixelUnit, kTextSpacingMin, kTextSpacingMax, &spacing_},
      {TextId::TextLeadingLabel, TextId::FltPixelUnit, kTextSpacingMin, kTextSpacingMax, &leading_},
  };
  int x = 8;
  for (const auto& n : numbers) {
    auto* label = new QLabel(TextWinText(n.label), this);
    label->setGeometry(x, 38, 50, 22);
    *n.box = TextWinNumber(this, n.lo, n.hi);
    (*n.box)->setGeometry(x + 50, 38, 54, 22);
    label->setBuddy(*n.box);
    auto* unit = new QLabel(TextWinText(n.unit), this);
    unit->setGeometry(x + 106, 38, 18, 22);
    x += 128;
  }
  italic_ = new QCheckBox(TextWinText(TextId::TextItalicCheck), this);
  italic_->setGeometry(8, 66, 96, 22);
  bold_ = new QCheckBox(TextWinText(TextId::TextBoldCheck), this);
  bold_->setGeometry(108, 66, 96, 22);
  vertical_ = new QCheckBox(TextWinText(TextId::TextVerticalCheck), this);
  vertical_->setGeometry(208, 66, 120, 22);
  memo_ = new TMemoEdit(this);
  memo_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
  useFont_ = new QCheckBox(TextWinText(TextId::TextUseFontCheck), this);
  preview_ = new QCheckBox(TextWinText(TextId::TextPreviewCheck), this);

  // FormCreate: the stored settings, kept on screen.
  const TTextWindowSettings settings = ReadTextWindowSettings(profile, TextWinFormFont(*this), TextWinVirtualScreen());
  if (settings.Width > 0 && settings.Height > 0)
    resize(std::max(settings.Width, kMinimumWidth), std::max(settings.Height, kMinimumHeight));
  else
    resize(kMinimumWidth + 40, kMinimumHeight + 60);
  // A stored corner of 0, 0 leaves the placement to the window system; one positive coordinate is
  // enough to move the window.
  if (settings.Left > 0 || settings.Top > 0) move(settings.Left, settings.Top);
  // Set before Begin, so a font change reported from there already reaches the memo.
  model_->OnFontChanged = [this] { ShowFont(); };
  model_->Begin(settings, TextWinFormFont(*this));

  updating_ = true;
  size_->setValue(model_->Size());
  spacing_->setValue(model_->Spacing());
  leading_->setValue(model_->Leading());
  italic_->setChecked(model_->Italic());
  bold_->setChecked(model_->Bold());
  useFont_->setChecked(model_->UseFont());
  preview_->setChecked(model_->PreviewOn());
  preview_->setEnabled(model_->PreviewAvailable());
  memo_->setPlainText(QString::fromStdString(model_->Text()));
  updating_ = false;
  ShowFaces();
  ShowFont();

  connect(faces_, &QComboBox::currentIndexChanged, this, [this](int i) {
    // Clearing the list reports index -1, which names no face.
    if (updating_ || i < 0) return;
    model_->SelectFace(faces_->itemText(i).toStdString());
    // The charsets on offer and the vertical box depend on the face, so both are shown again.
    ShowCharsets();
  });
  connect(charsets_, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (!updating_) model_->SelectCharsetIndex(i);
  });
  connect(size_, &QSpinBox::valueChanged, this, [this](int v) {
    if (!updating_) model_->SetSize(v);
  });
  connect(spacing_, &QSpinBox::valueChanged, this, [this](int v) {
    if (!updating_) model_->SetSpacing(v);
  });
  connect(leading_, &QSpinBox::valueChanged, this, [this](int v) {
    if (!updating_) model_->SetLeading(v);
  });
  connect(italic_, &QCheckBox::toggled, this, [this](bool on) {
    if (!updating_) model_->SetItalic(on);
  });
  connect(bold_, &QCheckBox::toggled, this, [this](bool on) {
    if (!updating_) model_->SetBold(on);
  });
  connect(vertical_, &QCheckBox::toggled, this, [this](bool on) {
    if (updating_) return;
    model_->SetVertical(on);
    // Vertical text changes which faces are offered, so the whole list is rebuilt, and the
    // charsets with it.
    ShowFaces();
  });
  connect(useFont_, &QCheckBox::toggled, this, [this](bool on) {
    if (!updating_) model_->SetUseFont(on);
  });
  connect(preview_, &QCheckBox::toggled, this, [this](bool on) {
    if (!updating_) model_->SetPreview(on);
  });
  connect(memo_, &QPlainTextEdit::textChanged, this, [this] {
    if (!updating_) model_->SetText(memo_->toPlainText().toStdString());
  });
  memo_->setFocus();
}

// Cancels a window that was destroyed without being ended; after OK or cancel the Finish call does
// nothing. The callback captures this form and is cleared because the model is destroyed only
// after this body.
TextWindowForm::~TextWindowForm() {
  Finish(true);
  model_->OnFontChanged = nullptr;
}

void TextWindowForm::ShowFaces() {
  updating_ = true;
  faces_->clear();
  for (const std::string& face : model_->Faces()) faces_->addItem(QString::fromStdString(face));
  faces_->setCurrentIndex(model_->FaceIndex());
  // Released before ShowCharsets, which sets and clears the same flag itself. The flag does not
  // nest, so a call made earlier would end the protection too soon.
  updating_ = false;
  ShowCharsets();
}

void TextWindowForm::ShowCharsets() {
  updating_ = true;
  charsets_->clear();
  for (int32_t i = 0; i < static_cast<int32_t>(model_->Charsets().size()); ++i)
    charsets_->addItem(QString::fromStdString(model_->CharsetLabel(i)));
  charsets_->setCurrentIndex(model_->CharsetIndex());
  vertical_->setEnabled(model_->VerticalEnabled());
  // Unguarded, this would fire the toggled handler, which calls ShowFaces and so comes back here.
  vertical_->setChecked(model_->Vertical());
  updating_ = false;
}

void TextWindowForm::ShowFont() {
  const TTextWindowFont memoFont = model_->MemoFont();
  QFont font(QString::fromStdString(memoFont.Name));
  // Qt accepts only point sizes above zero, so a size of 0 becomes 1.
  font.setPointSize(std::clamp(memoFont.Size, 1, 999));
  font.setBold(memoFont.Bold);
  font.setItalic(memoFont.Italic);
  // With the font option off, the memo falls back to the form's own font.
  memo_->setFont(model_->UseFont() ? font : this->font());
}

// The point may lie outside the canvas, negative coordinates included; it is passed on unchanged.
void TextWindowForm::CanvasClicked(TPoint canvasPoint) { model_->SetTextOrigin(canvasPoint); }

TPoint TextWindowForm::CanvasPointOf(QPoint windowPoint) {
  // Without a conversion function the window's coordinates already count as canvas coordinates.
  return pointOf_ ? pointOf_(windowPoint) : TPoint{windowPoint.x(), windowPoint.y()};
}

void TextWindowForm::Finish(bool restore) {
  // The first call decides. After OK, both done and the destructor come here again, and the
  // destructor's request to restore must not reach the model once the text is committed.
  if (finished_) return;
  finished_ = true;
  const QRect r = geometry();
  WriteTextWindowSettings(profile_, model_->Finish(restore, {r.x(), r.y(), r.width(), r.height()}));
}

void TextWindowForm::ButtonOKClick() {
  // Taking the focus from a spin box makes it settle its typed text before the model draws and
  // commits.
  if (ButtonOK()) ButtonOK()->setFocus();
  // Nothing drawn or a refused commit: the window stays.
  if (model_->Ok() != TTextWindowModel::TOk::Committed) return;
  Finish(false);
  // Must be set before done, which turns any result into a cancel while it is false.
  committed_ = true;
  done(mrOk);
}

void TextWindowForm::reject() { done(mrCancel); }

void TextWindowForm::done(int result) {
  // Only a committed text ends with OK; anything else cancels.
  if (!committed_) result = mrCancel;
  // Restores the view on a cancel; after OK this has already run and returns at once.
  Finish(result != mrOk);
  TDialogBaseForm::done(result);
  // Ending sends a close, which the runner takes for the close box: the
  // result is set after it.
  SetModalResult(result);
}

void TextWindowForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    // The memo takes its own Enter as a new line.
    if (focusWidget() != memo_) ButtonOKClick();
    return;
  }
  if (event->key() == Qt::Key_Escape) {
    reject();
    return;
  }
  TDialogBaseForm::keyPressEvent(event);
}

void TextWindowForm::resizeEvent(QResizeEvent* event) {
  TDialogBaseForm::resizeEvent(event);
  const int w = width(), h = height();
  // With w = 400 the face list is 300 * 3 / 5 = 180 wide and ends at x = 263. The charset list
  // starts at 271 and is 121 wide, which leaves a margin of 8 on the right.
  faces_->setGeometry(84, 8, std::max(80, (w - 100) * 3 / 5), 22);
  charsets_->setGeometry(faces_->geometry().right() + 8, 8, std::max(40, w - faces_->geometry().right() - 16), 22);
  // The memo takes the height left between the rows above y = 96 and the bottom 60 pixels, which
  // hold the two check boxes and the buttons.
  memo_->setGeometry(8, 96, w - 16, std::max(20, h - 156));
  useFont_->setGeometry(8, h - 56, w - 16, 22);
  preview_->setGeometry(8, h - 28, w - 208, 22);
  if (ButtonOK()) ButtonOK()->setGeometry(w - 192, h - 28, 88, 22);
  if (ButtonCancel()) ButtonCancel()->setGeometry(w - 96, h - 28, 88, 22);
  // The end of a resize shows the preview again.
  QTimer::singleShot(0, this, [this] {
    // Runs from the event loop after the resize has been handled. With the form as context, Qt
    // drops the call if the form is destroyed first.
    if (model_->PreviewOn()) model_->Preview();
  });
}

// Hands back the runner's result, mrOk only when the text was committed.
int RunTextWindow(TDialogRunner& runner, TextWindowForm& form) { return runner.RunToolDialog(form); }

}  // namespace kp
