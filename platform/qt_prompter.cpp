#include "platform/qt_prompter.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <algorithm>

#include "platform/desktop.h"
#include "raster/prompter.h"
#include "raster/texts.h"

namespace kp {
namespace {

QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// A message line breaks only where the program breaks it: the box grows
// to its longest line, as far as the screen allows (Qt's box otherwise
// wraps at half the screen's width, anywhere between two characters of a
// Japanese or Chinese line, "で" and "す" included). A line longer than
// that still wraps.
void KeepLinesWhole(QMessageBox& box) {
  auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
  QScreen* screen = box.screen() ? box.screen() : QGuiApplication::primaryScreen();
  if (!label || !screen) return;
  const int available = screen->availableGeometry().width();
  // The widest box Qt makes, less the icon and the margins beside the text.
  const int widest = (available <= 1024 ? available : std::min(available - 480, 1000)) - 120;
  const QFontMetrics metrics(label->font());
  int longest = 0;
  for (const QString& line : label->text().split(QLatin1Char('\n')))
    longest = std::max(longest, metrics.horizontalAdvance(line));
  if (longest <= widest) label->setMinimumWidth(longest + 1);
}

}  // namespace

QString QtPrompter::BoxText(std::string_view text) {
  QString s = FromUtf8(text);
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return s;
}

QWidget* QtPrompter::Owner(WindowHandle owner) const {
  if (QWidget* w = WidgetOfHandle(owner)) return w;
  if (QWidget* w = DialogOwnerWindow()) return w;
  return main_.data();
}

void QtPrompter::Show(QDialog& box) {
  if (auto* message = qobject_cast<QMessageBox*>(&box)) KeepLinesWhole(*message);
  if (run)
    run(box);
  else
    box.exec();
}

void QtPrompter::WarningBox(std::string_view text, WindowHandle owner, std::string_view caption) {
  const QString title = caption.empty() ? FromUtf8(WarningCaption()) : FromUtf8(caption);
  QMessageBox box(QMessageBox::Warning, title, BoxText(text), QMessageBox::Ok, Owner(owner));
  Show(box);
}

void QtPrompter::ShowInformation(std::string_view text) {
  QMessageBox box(QMessageBox::Information, FromUtf8(Text(TextId::InfoCaption)), BoxText(text),
                  QMessageBox::Ok, Owner(0));
  Show(box);
}

int QtPrompter::AskConfirm(std::string_view text, int buttons) {
  QMessageBox::StandardButtons qb;
  if (buttons & kButtonYes) qb |= QMessageBox::Yes;
  if (buttons & kButtonNo) qb |= QMessageBox::No;
  if (buttons & kButtonOk) qb |= QMessageBox::Ok;
  if (buttons & kButtonCancel) qb |= QMessageBox::Cancel;
  if (!qb) qb = QMessageBox::Ok;
  QMessageBox box(QMessageBox::Question, FromUtf8(Text(TextId::ConfirmCaption)), BoxText(text), qb, Owner(0));
  // The button chosen; closing the box chooses its escape button, or none.
  Show(box);
  QAbstractButton* chosen = box.clickedButton();
  switch (chosen ? box.standardButton(chosen) : QMessageBox::Cancel) {
    case QMessageBox::Yes: return kResultYes;
    case QMessageBox::No: return kResultNo;
    case QMessageBox::Ok: return kResultOk;
    default: return kResultCancel;
  }
}

}  // namespace kp
