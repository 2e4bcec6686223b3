#include "app/program_icon.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPixmap>
#include <QRadialGradient>
#include <cmath>
#include <numbers>

namespace kp {

namespace {

// The hovering kestrel of the about box's picture, in its units: the body's
// centre at (0, 0), the wings spanning 172 across.
QPainterPath KestrelPath() {
  QPainterPath bird;
  bird.setFillRule(Qt::WindingFill);
  bird.addEllipse(QPointF(0, 0), 7, 22);
  bird.addEllipse(QPointF(0, -22), 6, 6);
  for (const double side : {-1.0, 1.0}) {
    // A curved band from the shoulder to the tip: its top edge out, its
    // lower edge back.
    QPolygonF wing;
    constexpr int kSteps = 24;
    for (int i = 0; i <= kSteps; ++i) {
      const double ax = 4 + 82.0 * i / kSteps;
      const double top = -6 - 10 * std::sin(ax / 86 * std::numbers::pi) + 0.12 * ax;
      wing << QPointF(side * ax, top);
    }
    for (int i = kSteps; i >= 0; --i) {
      const double ax = 4 + 82.0 * i / kSteps;
      const double top = -6 - 10 * std::sin(ax / 86 * std::numbers::pi) + 0.12 * ax;
      wing << QPointF(side * ax, top + 12 * (1 - ax / 92) + 2);
    }
    bird.addPolygon(wing);
  }
  QPolygonF tail;
  tail << QPointF(-4, 14) << QPointF(4, 14) << QPointF(16.6, 44) << QPointF(-16.6, 44);
  bird.addPolygon(tail);
  return bird.simplified();
}

QPixmap DrawIcon(int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  const double s = size;

  // An evening sky in a rounded square.
  QPainterPath frame;
  frame.addRoundedRect(QRectF(0.5, 0.5, s - 1, s - 1), s * 0.18, s * 0.18);
  QLinearGradient sky(0, 0, 0, s);
  sky.setColorAt(0.0, QColor(38, 52, 112));
  sky.setColorAt(0.62, QColor(226, 128, 92));
  sky.setColorAt(1.0, QColor(250, 206, 140));
  painter.fillPath(frame, sky);
  painter.setClipPath(frame);

  // The sun low on the right, with its glow.
  const QPointF sun(s * 0.72, s * 0.68);
  QRadialGradient glow(sun, s * 0.34);
  glow.setColorAt(0.0, QColor(255, 236, 170));
  glow.setColorAt(0.45, QColor(255, 214, 120));
  glow.setColorAt(1.0, QColor(255, 220, 150, 0));
  painter.setPen(Qt::NoPen);
  painter.setBrush(glow);
  painter.drawEllipse(sun, s * 0.34, s * 0.34);

  // A hill along the bottom.
  QPainterPath hill;
  hill.moveTo(0, s);
  for (int i = 0; i <= 16; ++i) {
    const double x = s * i / 16;
    hill.lineTo(x, s * (0.86 - 0.05 * std::sin(x / s * 5.0 + 0.7)));
  }
  hill.lineTo(s, s);
  hill.closeSubpath();
  painter.fillPath(hill, QColor(84, 60, 96));

  // The kestrel, most of the width across.
  const double scale = s * 0.84 / 172.0;
  painter.translate(s * 0.5, s * 0.42);
  painter.scale(scale, scale);
  const QColor ink(34, 26, 40);
  // At the small sizes the wings would be thinner than a pixel: an outline
  // of about a pixel keeps the bird's shape.
  painter.setPen(size <= 32 ? QPen(ink, 0.9 / scale) : QPen(Qt::NoPen));
  painter.setBrush(ink);
  painter.drawPath(KestrelPath());
  painter.end();
  return pixmap;
}

}  // namespace

QIcon ProgramIcon() {
  QIcon icon;
  for (const int size : {16, 24, 32, 48, 64, 128, 256}) icon.addPixmap(DrawIcon(size));
  return icon;
}

}  // namespace kp
