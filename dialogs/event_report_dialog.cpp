/*
 * Builds and shows a fixed-size modal report: two centred lines on top, a picture box, and two
 * caption and value rows beneath. ShowEventReport makes the form, has Fill put the texts and
 * pictures in, and then runs it. Fill lays the pictures out on a memory surface that the form
 * owns, and the picture box paints from that same surface. Until Fill runs, the value labels hold
 * "-".
 */
#include "dialogs/event_report_dialog.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <new>

#include "platform/surface_blit.h"
#include "raster/texts.h"
#include "kit/memory_graphic.h"
#include "model/event_report.h"

namespace kp {

namespace {

// The picture box: draws the laid-out surface at 0, 0.
class ReportPictureBox final : public QWidget {
 public:
  // The surface is kept by reference, not copied, so it must be alive whenever the box paints.
  ReportPictureBox(const TMemoryGraphic& surface, QWidget* parent) : QWidget(parent), surface_(surface) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!surface_.IsValid()) return;
    QPainter painter(this);
    DrawTo(painter, surface_, 0, 0, surface_.Width(), surface_.Height());
  }

 private:
  const TMemoryGraphic& surface_;
};

QLabel* ReportLabel(QWidget* parent, const QString& text, int x, int y, int width, Qt::Alignment align) {
  auto* label = new QLabel(text, parent);
  label->setGeometry(x, y, width, 17);
  label->setAlignment(align | Qt::AlignVCenter);
  return label;
}

}  // namespace

TFormEventReport::TFormEventReport(QWidget* owner)
    : TDialogBaseForm(owner), pictures_(std::make_unique<TMemoryGraphic>()) {
  SetButtonMode(0);
  setWindowTitle(QString::fromUtf8(Text(TextId::ReportCaption)));
  setFixedSize(544, 351);
  // Centred: 228 plus half of 88 is 272, half the form's 544.
  ButtonOK()->setGeometry(228, 323, 88, 22);
  BoxIndex = new ReportPictureBox(*pictures_, this);
  BoxIndex->setGeometry(16, 55, kReportPictureWidth, kReportPictureHeight);
  LblState = ReportLabel(this, {}, 16, 8, 512, Qt::AlignHCenter);
  QFont bold = LblState->font();
  bold.setBold(true);
  LblState->setFont(bold);
  LblFileName = ReportLabel(this, {}, 16, 32, 512, Qt::AlignHCenter);
  StaticTime = ReportLabel(this, QString::fromUtf8(Text(TextId::ReportTimeCaption)), 16, 275, 248, Qt::AlignRight);
  StaticStep = ReportLabel(this, QString::fromUtf8(Text(TextId::ReportStepCaption)), 16, 299, 248, Qt::AlignRight);
  LblTime = ReportLabel(this, QStringLiteral("-"), 280, 275, 248, Qt::AlignLeft);
  LblStep = ReportLabel(this, QStringLiteral("-"), 280, 299, 248, Qt::AlignLeft);
}

// Defined here because the header only declares TMemoryGraphic, and unique_ptr needs the complete
// type to delete it.
TFormEventReport::~TFormEventReport() = default;

bool TFormEventReport::Fill(const TEventReportParam& param) {
  const TEventReportTexts texts = ReportTexts(param);
  LblState->setText(QString::fromStdString(texts.State));
  LblFileName->setText(QString::fromStdString(texts.FileName));
  LblTime->setText(QString::fromStdString(texts.Time));
  LblStep->setText(QString::fromStdString(texts.Steps));
  const bool laidOut = LayoutReportPictures(*pictures_, param.Pictures);
  // The surface changed in place, which Qt cannot notice, so the repaint is asked for even when
  // the layout failed.
  BoxIndex->update();
  return laidOut;
}

bool ShowEventReport(const TEventReportParam& param, QWidget* owner) {
  std::unique_ptr<TFormEventReport> form(new (std::nothrow) TFormEventReport(owner));
  if (!form) return false;
  // A report without its pictures still tells how the playback ended.
  form->Fill(param);
  // The modal result is dropped: true means the report was shown, however it was closed.
  RunModal(*form);
  return true;
}

}  // namespace kp
