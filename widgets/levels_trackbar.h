// The levels dialog's own controls: the three-handle slider and the
// histogram, each a thin widget over its GUI-free model
// (model/levels_trackbar.h, model/histogram.h).
//
// TLevelsTrackbar hands a press to the model (the nearest handle), gives
// the focus to that handle's focus control first, then follows the mouse
// while the button is down. The model may be the widget's own or one that
// a dialog model keeps; the owner of a shared model calls update() when it
// moves the handles itself.
#pragma once

#include <QPointer>
#include <memory>

#include "widgets/kit_control.h"
#include "model/histogram.h"
#include "model/levels_trackbar.h"

namespace kp {

class TLevelsTrackbar : public KitControl {
  Q_OBJECT

 public:
  // model: a model kept elsewhere (it must outlive the widget); null: an
  // own one.
  explicit TLevelsTrackbar(QWidget* parent = nullptr, TLevelsTrackbarModel* model = nullptr);
  ~TLevelsTrackbar() override;

  TLevelsTrackbarModel& Model() { return *model_; }
  QWidget* FocusControl(TLevelsTrackbarPart part) const;
  void SetFocusControl(TLevelsTrackbarPart part, QWidget* control);

 protected:
  const TMemoryGraphic* Picture() override { return &model_->Picture(); }
  void MouseDown(QMouseEvent* event) override;
  void MouseMove(QMouseEvent* event) override;
  void MouseUp(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  std::unique_ptr<TLevelsTrackbarModel> own_;
  TLevelsTrackbarModel* model_;
  QPointer<QWidget> focus_[3];
};

// Shows a histogram's picture (258 × 102) and repaints when it is drawn
// again.
class THistogramView : public KitControl {
  Q_OBJECT

 public:
  THistogramView(CHistogram& histogram, QWidget* parent = nullptr);
  ~THistogramView() override;

 protected:
  const TMemoryGraphic* Picture() override { return &histogram_.Picture(); }

 private:
  CHistogram& histogram_;
};

}  // namespace kp
