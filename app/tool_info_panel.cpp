/*
 * Shows pointer readouts in labels at fixed positions and paints a small colour box beside them.
 * UpdateInfoPanel picks the labels to write by its kind argument; the hover kind also stores its
 * point, and the size and offset kinds add to that stored point to show the cursor. Colours pass
 * through ShowInfoColor into readout_, which tells whether anything changed and later supplies the
 * colour for painting. The box is painted from eventFilter, the dividing lines from paintEvent.
 */
#include "app/tool_info_panel.h"

#include <QEvent>
#include <QPainter>
#include <cmath>

#include "app/draw_window.h"
#include "document/paper_state.h"
#include "raster/texts.h"
#include "raster/ttc.h"

namespace kp {

namespace {

QLabel* Caption(QWidget* parent, const char* text, int x, int y) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  label->setGeometry(x, y, 13, 13);
  return label;
}

QLabel* Value(QWidget* parent, int x, int y, int width) {
  auto* label = new QLabel(parent);
  label->setGeometry(x, y, width, 13);
  return label;
}

QString Number(float v) { return QString::fromUtf8(FormatText("%0.1f", {double(v)})); }

}  // namespace

TToolInfoPanel::TToolInfoPanel(QWidget* parent) : QWidget(parent) {
  setFixedSize(210, 96);
  colourBox_ = new QWidget(this);
  colourBox_->setGeometry(5, 21, 14, 14);
  // The box is a plain QWidget, so its painting is done in eventFilter, which needs this
  // installation.
  colourBox_->installEventFilter(this);
  const char* rgb[3] = {"R", "G", "B"};
  for (int i = 0; i < 3; ++i) {
    Caption(this, rgb[i], 25, 5 + 16 * i);
    // Relies on kR, kG and kB being neighbours in TLabel, in the order of the captions; kSelX to
    // kSelH below rely on the same.
    labels_[kR + i] = Value(this, 50, 5 + 16 * i, 25);
  }
  Caption(this, "X", 25, 61);
  Caption(this, "Y", 25, 77);
  labels_[kX] = Value(this, 38, 61, 40);
  labels_[kY] = Value(this, 38, 77, 40);
  const int tops[6] = {5, 19, 34, 48, 63, 77};
  const char* sel[4] = {"X", "Y", "W", "H"};
  for (int i = 0; i < 4; ++i) {
    Caption(this, sel[i], 130, tops[i]);
    labels_[kSelX + i] = Value(this, 143, tops[i], 40);
  }
  // These two captions stay empty until kind 4 writes U and V into them.
  labels_[kCap1] = Caption(this, "", 130, tops[4]);
  labels_[kCap2] = Caption(this, "", 130, tops[5]);
  labels_[kOpt1] = Value(this, 143, tops[4], 40);
  labels_[kOpt2] = Value(this, 143, tops[5], 40);
}

void TToolInfoPanel::ClearExtras() {
  for (TLabel label : {kCap1, kCap2, kOpt1, kOpt2}) Label(label).clear();
}

void TToolInfoPanel::ShowCursor(float x, float y) {
  Label(kX).setText(Number(x));
  Label(kY).setText(Number(y));
}

void TToolInfoPanel::UpdateInfoPanel(TDrawWindow* window, int32_t kind, float x, float y) {
  if (!window || kind == 0) {
    for (TLabel label : {kX, kY, kR, kG, kB, kSelX, kSelY, kSelW, kSelH}) Label(label).clear();
    ClearExtras();
    readout_.Clear();
    colourBox_->update();
    return;
  }
  switch (kind) {
    case 1: {
      // The size and offset kinds build on this point: after a hover at (10, 20), kind 3 with (5,
      // 4) shows the cursor at 15.0, 24.0.
      lastX_ = x, lastY_ = y;
      ShowCursor(x, y);
      // The composite's pixel under the point; none off the canvas.
      const double px = std::trunc(double(x) + 0.5), py = std::trunc(double(y) + 0.5);
      const TPaperState& paper = TPaperState::Of(window->Paper());
      const TTC& composite = paper.CanvasImage();
      // The limits are tested while the values are still doubles, so a huge or NaN coordinate is
      // rejected before the cast to int32_t. Both the canvas size and the composite's own size
      // must hold the pixel.
      if (px >= 0 && py >= 0 && px < paper.CanvasWidth() && py < paper.CanvasHeight() &&
          px < composite.Width && py < composite.Height) {
        ShowInfoColor(composite.GetPixel(int32_t(px), int32_t(py)) & 0xFFFFFFu);
      } else if (readout_.Shown()) {
        // Cleared once on leaving the canvas; further moves outside find nothing shown and cause
        // no repaint.
        readout_.Clear();
        for (TLabel label : {kR, kG, kB}) Label(label).clear();
        colourBox_->update();
      }
      break;
    }
    case 2:
      ShowCursor(x, y);
      Label(kSelX).setText(Number(x));
      Label(kSelY).setText(Number(y));
      break;
    case 3:
      Label(kSelW).setText(Number(x));
      Label(kSelH).setText(Number(y));
      ShowCursor(lastX_ + x, lastY_ + y);
      break;
    case 4:
      Label(kCap1).setText(QStringLiteral("U"));
      Label(kCap2).setText(QStringLiteral("V"));
      Label(kOpt1).setText(Number(x));
      Label(kOpt2).setText(Number(y));
      ShowCursor(lastX_ + x, lastY_ + y);
      break;
    default:
      ClearExtras();
      ShowCursor(x, y);
      break;
  }
}

void TToolInfoPanel::ShowInfoColor(uint32_t colour) {
  // Show returns false for the colour already on display, which spares the labels and the box a
  // needless update on every mouse move.
  if (!readout_.Show(colour & 0xFFFFFFu)) return;
  const uint32_t c = readout_.Color();
  // For 0xFF8000 the labels read 255, 128 and 0.
  Label(kR).setText(QString::number((c >> 16) & 0xFF));
  Label(kG).setText(QString::number((c >> 8) & 0xFF));
  Label(kB).setText(QString::number(c & 0xFF));
  // Counts requested repaints of the box; Qt may merge several requests into one paint event.
  ++colourBoxPaints_;
  colourBox_->update();
}

bool TToolInfoPanel::eventFilter(QObject* watched, QEvent* event) {
  if (watched == colourBox_ && event->type() == QEvent::Paint) {
    QPainter painter(colourBox_);
    // drawRect with a one pixel pen covers one pixel more than the rectangle's width and height,
    // so 13 by 13 fills the 14 by 14 box exactly.
    const QRect r = colourBox_->rect().adjusted(0, 0, -1, -1);
    const QPalette& p = palette();
    if (readout_.Shown()) {
      painter.setPen(p.color(QPalette::WindowText));
      // QColor::fromRgb ignores the alpha byte, so a colour of the form 0x00RRGGBB still paints
      // opaque.
      painter.setBrush(QColor::fromRgb(readout_.Color()));
    } else {
      painter.setPen(p.color(QPalette::Disabled, QPalette::Text));
      painter.setBrush(p.color(QPalette::Button));
    }
    painter.drawRect(r);
    // Returning true ends the event here, so the box's own paint handler does not run.
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void TToolInfoPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QPalette& p = palette();
  painter.setPen(p.color(QPalette::Dark));
  // A dark line with a light one a pixel to the right, or below, gives an etched divider.
  painter.drawLine(104, 4, 104, 92);
  painter.drawLine(4, 55, 100, 55);
  painter.setPen(p.color(QPalette::Light));
  painter.drawLine(105, 4, 105, 92);
  painter.drawLine(4, 56, 100, 56);
}

}  // namespace kp
