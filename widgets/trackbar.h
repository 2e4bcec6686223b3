// The trackbar control and the track popup.
//
// TGraphicTrackbar shows a TGraphicTrackbarModel (kit/trackbar.h): a press
// gives the focus to its FocusControl (the number edit beside it) and starts
// a drag that sets the position at every move. TTrackPopupForm is a popup
// holding one trackbar bound to a TNumMngr: every change of the trackbar sets
// the manager's position. Opened by a press, it takes the mouse at once, so
// that the user can press, drag the thumb and release (a release after a
// second closes it); a short click leaves it open.
#pragma once

#include <QPointer>
#include <functional>

#include "kit/num_mngr.h"
#include "kit/trackbar.h"
#include "widgets/kit_control.h"
#include "widgets/popup_base_form.h"

namespace kp {

class TGraphicTrackbar : public KitControl {
  Q_OBJECT

 public:
  explicit TGraphicTrackbar(QWidget* parent = nullptr);
  ~TGraphicTrackbar() override;

  std::function<void()> OnChange;
  TPositionFilterEvent OnInFilter, OnOutFilter;
  // Called with every mouse move (control coordinates) before the drag
  // handling; the track popup uses it.
  std::function<void(int32_t x, int32_t y)> OnMouseMoveHook;

  TGraphicTrackbarOrientation Orientation() const { return model_.Orientation(); }
  void SetOrientation(TGraphicTrackbarOrientation orientation);
  float Position() const { return model_.GetPosition(); }
  void SetPosition(float position) { model_.SetPosition(position); }
  bool CenterLine() const { return model_.CenterLine(); }
  void SetCenterLine(bool centerLine);
  QWidget* FocusControl() const { return focusControl_; }
  void SetFocusControl(QWidget* control) { focusControl_ = control; }
  bool Dragging() const { return model_.Dragging(); }
  void SetDragging(bool dragging) { model_.SetDragging(dragging); }
  const TGraphicTrackbarModel& Model() const { return model_; }

 protected:
  const TMemoryGraphic* Picture() override { return &model_.Picture(); }
  void MouseDown(QMouseEvent* event) override;
  void MouseMove(QMouseEvent* event) override;
  void MouseUp(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  TGraphicTrackbarModel model_;
  QPointer<QWidget> focusControl_;
};

class TTrackPopupForm : public TPopupBaseForm {
  Q_OBJECT

 public:
  // PressOpen set; vertical.
  explicit TTrackPopupForm(QWidget* owner = nullptr);
  ~TTrackPopupForm() override;

  void SetManager(TNumMngr* manager) { manager_ = manager; }
  TNumMngr* Manager() const { return manager_; }
  TGraphicTrackbar& Trackbar() { return *trackbar_; }

  TGraphicTrackbarOrientation Orientation() const { return orientation_; }
  void SetOrientation(TGraphicTrackbarOrientation orientation) { orientation_ = orientation; }
  bool CenterLine() const { return centerLine_; }
  void SetCenterLine(bool centerLine) { centerLine_ = centerLine; }
  void SetInFilter(TPositionFilterEvent filter) { trackbar_->OnInFilter = std::move(filter); }
  void SetOutFilter(TPositionFilterEvent filter) { trackbar_->OnOutFilter = std::move(filter); }

  // Sizes the form around its trackbar; a vertical one opens higher so that
  // the thumb comes under the pointer.
  void Popup(int x, int y, const QRect* avoid = nullptr) override;
  // Shows the position without passing it to the manager.
  void ShowPosition(float position);

 protected:
  // The trackbar lets the mouse go and ends its drag.
  void ReleasePress() override;

 private:
  void TrackbarChanged();

  TNumMngr* manager_ = nullptr;
  TGraphicTrackbar* trackbar_;
  TGraphicTrackbarOrientation orientation_ = gtVertical;
  bool centerLine_ = false;
  bool quiet_ = false;
};

}  // namespace kp
