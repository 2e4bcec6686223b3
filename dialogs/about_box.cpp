/*
 * Builds a fixed 382 × 382 popup on the base dialog form and runs it modally. The constructor does
 * all the layout at fixed pixel positions: the title, the notice, three memory rows and the
 * picture with its credit line. The form owns the picture and the picture box borrows it, so it
 * has to be loaded before the box is made. Afterwards only the event handlers act, and those that
 * close the form end in done(mrOk).
 */
#include "dialogs/about_box.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include "platform/startup.h"
#include "platform/surface_blit.h"
#include "raster/texts.h"
#include "kit/memory_graphic.h"
#include "model/about_box.h"

namespace kp {

namespace {

QString AboutText(TextId id) { return QString::fromUtf8(Text(id)); }

// The picture box: draws the surface at 0, 0; presses go on to the form.
class AboutPictureBox final : public QWidget {
 public:
  // The pointer is borrowed from the form's picture_, which is destroyed before the child widgets
  // are; the box must not use it in a destructor. Null draws nothing.
  AboutPictureBox(const TMemoryGraphic* picture, QWidget* parent) : QWidget(parent), picture_(picture) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!picture_) return;
    QPainter painter(this);
    DrawTo(painter, *picture_, 0, 0, picture_->Width(), picture_->Height());
  }

 private:
  const TMemoryGraphic* picture_;
};

QLabel* AboutLabel(QWidget* parent, const QString& text, int x, int y, int width, Qt::Alignment align) {
  auto* label = new QLabel(text, parent);
  label->setGeometry(x, y, width, 16);
  label->setAlignment(align | Qt::AlignVCenter);
  return label;
}

}  // namespace

TFormAbout::TFormAbout(QWidget* owner) : TDialogBaseForm(owner) {
  SetButtonMode(0);
  ButtonOK()->hide();
  ButtonCancel()->hide();
  setWindowFlags(Qt::Popup | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  setWindowTitle(AboutText(TextId::AboutCaption));
  setFixedSize(382, 382);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, pal.color(QPalette::Base));
  setPalette(pal);
  setStyleSheet(QStringLiteral("TFormAbout { border: 1px solid black; }"));

  LblVersion = AboutLabel(this, QString::fromStdString(BuildTitle(StartupState())), 16, 247, 350, Qt::AlignHCenter);
  QFont bold = LblVersion->font();
  // A font sized in pixels reports a point size of -1 and keeps its size; only the weight changes
  // then.
  if (bold.pointSizeF() > 0) bold.setPointSizeF(bold.pointSizeF() + 1);
  bold.setBold(true);
  LblVersion->setFont(bold);
  // The larger bold text needs more than the helper's 16 pixels: 20 from y 245 ends at 265, above
  // the notice at 268.
  LblVersion->setGeometry(16, 245, 350, 20);

  StaticCopyright = AboutLabel(this, QString::fromUtf8(AboutNoticeLine()), 16, 268, 350, Qt::AlignHCenter);

  // Read once, so that the three rows show the same moment.
  const TAboutMemoryFigures figures = ReadAboutMemory();
  const struct {
    TextId caption;
    std::string value;
    int y;
    QLabel** label;
  } rows[] = {{TextId::AboutPhysicalMemory, PhysicalMemoryText(figures), 324, &LblPhys},
              {TextId::AboutVirtualMemory, VirtualMemoryText(figures), 342, &LblVirtual},
              {TextId::AboutPageFile, PageFileText(figures), 360, &LblPageFile}};
  for (const auto& row : rows) {
    AboutLabel(this, AboutText(row.caption), 16, row.y, 167, Qt::AlignRight);
    // The value reaches to the box's right margin: a large address space
    // takes "131072.00 GB" in its figures.
    *row.label = AboutLabel(this, QString::fromStdString(row.value), 199, row.y, 177, Qt::AlignLeft);
  }

  picture_ = AboutPicture();
  BoxImage = new AboutPictureBox(picture_.get(), this);
  BoxImage->setGeometry(0, 0, 382, 240);
  BoxImage->lower();
  // The shadow sits one pixel right of and below the white text, which is made later and so lies
  // on top of it.
  LabelShadow = AboutLabel(BoxImage, {}, 8, 220, 369, Qt::AlignRight);
  LabelIllustrator = AboutLabel(BoxImage, {}, 7, 219, 369, Qt::AlignRight);
  if (picture_) {
    const QString credit = QString::fromUtf8(AboutCreditLine());
    LabelShadow->setText(credit);
    LabelIllustrator->setText(credit);
    QPalette white = LabelIllustrator->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    LabelIllustrator->setPalette(white);
  }
}

TFormAbout::~TFormAbout() = default;

void TFormAbout::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) done(mrOk);
  // Other keys are swallowed too and do not reach the base form.
  event->accept();
}

void TFormAbout::mousePressEvent(QMouseEvent* event) {
  event->accept();
  done(mrOk);
}

bool TFormAbout::event(QEvent* event) {
  // Closing hides the form, which can deactivate it in turn; the visibility check keeps that from
  // calling done a second time.
  if (event->type() == QEvent::WindowDeactivate && isVisible()) {
    TDialogBaseForm::event(event);
    done(mrOk);
    return true;
  }
  return TDialogBaseForm::event(event);
}

bool ShowAboutBox(QWidget* owner) {
  TFormAbout form(owner);
  return RunModal(form) == mrOk;
}

}  // namespace kp
