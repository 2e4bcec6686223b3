/*
 * Shows a small progress window with two lines of text, a bar and a percentage, for work that
 * keeps the event loop from running. Changes of position or maximum end in SetPosition, which
 * updates bar and label together and paints at once. CreateProgressDlg fills and starts the dialog
 * and wraps it in a handle that deletes it when destroyed.
 */
#include "ui/progress_dlg.h"

#include <QApplication>
#include <QString>

#include "raster/geometry.h"
#include "raster/prompter.h"
#include "ui/kit/progress_steps.h"

namespace kp {
namespace {

QString Q(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString ProgramTitle() {
  const QString shown = QGuiApplication::applicationDisplayName();
  return shown.isEmpty() ? QString::fromUtf8(ProductName) : shown;
}

}  // namespace

TProgressDlg::TProgressDlg(QWidget* owner)
    : TBaseForm(owner, Qt::Window | Qt::WindowTitleHint | Qt::CustomizeWindowHint) {
  setFixedSize(272, 88);
  label1_ = new QLabel(QStringLiteral("Label1"), this);
  label1_->setGeometry(16, 12, 240, 13);
  label2_ = new QLabel(QStringLiteral("Label2"), this);
  label2_->setGeometry(16, 36, 240, 13);
  label3_ = new QLabel(QStringLiteral("100%"), this);
  label3_->setGeometry(224, 61, 32, 13);
  label3_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  bar_ = new QProgressBar(this);
  // The bar ends at x 221 and the label runs from 224 to 256, which leaves the same 16 pixel
  // margin as on the left.
  bar_->setGeometry(16, 60, 205, 15);
  bar_->setRange(0, 100);
  bar_->setTextVisible(false);
  setWindowTitle(QStringLiteral("ProgressDlg"));
}

void TProgressDlg::Repaint() {
  // repaint() draws immediately; update() would only queue a paint event that waits for the event
  // loop.
  if (isVisible()) repaint();
}

void TProgressDlg::SetCaption(std::string_view text) {
  setWindowTitle(text.empty() ? ProgramTitle() : Q(text));
  Repaint();
}

void TProgressDlg::SetTitle(std::string_view text) {
  label1_->setText(Q(text));
  Repaint();
}

void TProgressDlg::SetDetail(std::string_view text) {
  label2_->setText(Q(text));
  Repaint();
}

void TProgressDlg::SetTexts(std::string_view caption, std::string_view title,
                            std::string_view detail) {
  SetCaption(caption);
  SetTitle(title);
  SetDetail(detail);
}

int32_t TProgressDlg::SetMax(int32_t maximum, int32_t position) {
  // Zero and negative maximums become 1, so ProgressPercent is never given a smaller one.
  maximum_ = maximum < 1 ? 1 : maximum;
  return SetPosition(position);
}

bool TProgressDlg::Start(QWidget* owner, int32_t maximum, int32_t position) {
  owner_ = owner;
  // Set before show(), so the first paint already has the right percentage.
  SetMax(maximum, position);
  if (owner) {
    QRect frame = frameGeometry();
    frame.moveCenter(owner->window()->frameGeometry().center());
    move(frame.topLeft());
  }
  show();
  // Once, so that the window is mapped and laid out before the work starts;
  // input waits until the work is done.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  Repaint();
  return true;
}

void TProgressDlg::StepBy(int32_t delta) { SetPosition(AddWrap(position_, delta)); }

int32_t TProgressDlg::SetPosition(int32_t position) {
  position_ = position;
  const int32_t percent = ProgressPercent(position, maximum_);
  // QProgressBar ignores values outside its range of 0 to 100, while the label below would print
  // whatever number it is given.
  bar_->setValue(percent);
  label3_->setText(QString::number(percent) + QLatin1Char('%'));
  Repaint();
  return percent;
}

TProgressHandle::~TProgressHandle() { delete dialog_.data(); }

void TProgressHandle::SetDetail(std::string_view text) {
  if (dialog_) dialog_->SetDetail(text);
}

void TProgressHandle::StepBy(int delta) {
  if (dialog_) dialog_->StepBy(delta);
}

void TProgressHandle::SetMaximum(int maximum) {
  // Passes the current position back in, so the percentage is worked out again for the new
  // maximum: position 50 goes on counting as 50.
  if (dialog_) dialog_->SetMax(maximum, dialog_->Position());
}

std::unique_ptr<TProgressHandle> CreateProgressDlg(QWidget* owner, int32_t maximum,
                                                   std::string_view title,
                                                   std::string_view detail) {
  // Widgets need a QApplication. Without one the handle holds no dialog and its calls do nothing,
  // so callers need no check of their own.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
    return std::make_unique<TProgressHandle>(nullptr);
  auto* dialog = new TProgressDlg(owner);
  // The empty caption makes SetCaption show the program's title.
  dialog->SetTexts({}, title, detail);
  dialog->Start(owner, maximum, 0);
  return std::make_unique<TProgressHandle>(dialog);
}

std::unique_ptr<IProgress> ProgressDlgFactory::Create(int maximum, std::string_view title,
                                                      std::string_view detail) {
  return CreateProgressDlg(owner_, maximum, title, detail);
}

}  // namespace kp
