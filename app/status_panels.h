// The status bar's seven panels (zoom, angle, size or memory, hints, tablet
// state, tablet type, coordinate mode), drawn side by side with the widths of
// StatusPanelWidths (model/main_frame.h).
#pragma once

#include <QString>
#include <QWidget>
#include <array>

#include "model/main_frame.h"

namespace kp {

class TStatusPanels final : public QWidget {
  Q_OBJECT

 public:
  explicit TStatusPanels(QWidget* parent = nullptr);

  void SetText(int panel, const QString& text);
  QString PanelText(int panel) const;
  // The panel's rectangle in this widget (empty beside the panels).
  QRect PanelRect(int panel) const;

  QSize sizeHint() const override;

 signals:
  // A button pressed at a point of the panels.
  void Pressed(QPoint at, Qt::MouseButton button);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  std::array<QString, kStatusPanelCount> texts_;
};

}  // namespace kp
