// The loupe and the navigator controls: thin widgets over TLoupeModel and
// TPreviewModel (kit/loupe.h) that blit their display rasters. The
// navigator takes the mouse only over its image: a press elsewhere reaches
// the parent. The right button's turning drag holds the mouse.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

#include "kit/loupe.h"

namespace kp {

class TLoupeControl : public QWidget {
  Q_OBJECT

 public:
  explicit TLoupeControl(QWidget* parent = nullptr);

  float Magnification() const { return model_.Magnification(); }
  void SetMagnification(float value) { model_.SetMagnification(value); }
  bool Grid() const { return model_.Grid(); }
  void SetGrid(bool grid) { model_.SetGrid(grid); }
  TLoupeBackground Background() const { return model_.Background(); }
  void SetBackground(TLoupeBackground background) { model_.SetBackground(background); }
  void ShowImage(const TMTC& image, int32_t x, int32_t y, float angle, uint32_t outside = 0) {
    model_.ShowImage(image, x, y, angle, outside);
  }
  void ClearView() { model_.ClearView(); }
  const TLoupeModel& Model() const { return model_; }
  TLoupeModel& Model() { return model_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  TLoupeModel model_;
};

class TPreviewControl : public QWidget {
  Q_OBJECT

 public:
  explicit TPreviewControl(QWidget* parent = nullptr);

  std::function<void()> OnResize;

  // The document window shown, or null; a change calls OnResize.
  void SetDocumentWindow(QWidget* window);
  QWidget* DocumentWindow() const { return document_; }
  TPreviewModel& Model() { return model_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool event(QEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  // A press that ends without its release: the drag or turn stops and the
  // mouse goes back.
  void AbandonPress();
  TPreviewModel model_;
  QPointer<QWidget> document_;
};

}  // namespace kp
