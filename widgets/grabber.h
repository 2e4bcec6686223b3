// The grabber control: the floating handle on the document window that turns
// and scales its view (TGrabberModel, model/grabber.h). It draws nothing
// itself: the document window composites it into its back buffer with
// DrawTo. It takes the mouse only over one of its parts; elsewhere the
// press goes to the window beneath.
#pragma once

#include <QImage>
#include <functional>

#include "widgets/kit_control.h"
#include "model/grabber.h"

namespace kp {

class TGrabberControl : public KitControl {
  Q_OBJECT

 public:
  // 129 × 146.
  explicit TGrabberControl(QWidget* parent = nullptr);

  std::function<void()> OnGrabberEnter, OnGrabberExit, OnChange;

  float Scale() const { return model_.Scale(); }
  void SetScale(float scale) { model_.SetScale(scale); }
  float Rotation() const { return model_.Rotation(); }
  void SetRotation(float degrees) { model_.SetRotation(degrees); }
  const TGrabberModel& Model() const { return model_; }

  // Composites the face at (x, y) of the image, blended by its alpha, then
  // the two knobs. False when nothing was drawn.
  bool DrawTo(QImage& image, int32_t x, int32_t y) const;

 protected:
  bool HitTest(QPoint point) const override;
  void MouseDown(QMouseEvent* event) override;
  void MouseMove(QMouseEvent* event) override;
  void MouseUp(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override {}
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void InvalidateOnParent();

  mutable TGrabberModel model_;
};

}  // namespace kp
