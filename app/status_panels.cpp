/*
 * Draws a row of bevelled text panels and reports mouse presses on them. PanelRect computes each
 * panel from the widget's current width, and both painting and partial updates go through it, so
 * they agree after a resize. Presses are emitted in widget coordinates, which a receiver can
 * compare with PanelRect.
 */
#include "app/status_panels.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

namespace kp {

namespace {

// Panels 0 and 1 are drawn raised, the others sunken; 3 is left-aligned.
bool IsRaised(int panel) { return panel <= 1; }

}  // namespace

TStatusPanels::TStatusPanels(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void TStatusPanels::SetText(int panel, const QString& text) {
  // Unchanged text returns early, so repeated status updates cause no repaint.
  if (panel < 0 || panel >= kStatusPanelCount || texts_[panel] == text) return;
  texts_[panel] = text;
  update(PanelRect(panel));
}

QString TStatusPanels::PanelText(int panel) const {
  return panel >= 0 && panel < kStatusPanelCount ? texts_[panel] : QString();
}

QRect TStatusPanels::PanelRect(int panel) const {
  const auto widths = StatusPanelWidths(width());
  int left = 0;
  for (int i = 0; i < kStatusPanelCount; ++i) {
    // The left edge is the sum of the widths before it: widths of 60 and 50 put panel 2 at x =
    // 110.
    if (i == panel) return QRect(left, 0, widths[i], height());
    left += widths[i];
  }
  return {};
}

QSize TStatusPanels::sizeHint() const { return QSize(640, fontMetrics().height() + 6); }

void TStatusPanels::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QPalette& pal = palette();
  for (int i = 0; i < kStatusPanelCount; ++i) {
    const QRect r = PanelRect(i).adjusted(1, 1, -1, -1);
    // The inset has already taken 2 pixels, so panels up to 4 pixels wide are skipped.
    if (r.width() <= 2) continue;
    const QColor light = pal.color(QPalette::Light), dark = pal.color(QPalette::Dark);
    // Light on the top and left edges looks raised; swapping the two colours looks sunken.
    painter.setPen(IsRaised(i) ? light : dark);
    painter.drawLine(r.topLeft(), r.topRight());
    painter.drawLine(r.topLeft(), r.bottomLeft());
    painter.setPen(IsRaised(i) ? dark : light);
    painter.drawLine(r.bottomLeft(), r.bottomRight());
    painter.drawLine(r.topRight(), r.bottomRight());
    painter.setPen(pal.color(QPalette::WindowText));
    const QRect text = r.adjusted(3, 0, -3, 0);
    const int align = (i == 3 ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter;
    painter.drawText(text, align, fontMetrics().elidedText(texts_[i], Qt::ElideRight, text.width()));
  }
}

void TStatusPanels::mousePressEvent(QMouseEvent* event) {
  emit Pressed(event->position().toPoint(), event->button());
  event->accept();
}

}  // namespace kp
