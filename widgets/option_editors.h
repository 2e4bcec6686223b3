// The option editors of the tool window and the preset editors on the
// control base: the pressure curve, the nib-shape editor with its in-place
// value field, the gradient editor, the graphic progress bar, the air map's
// graph editor and its drop-down with the popup, and the drawing-method and
// blend-mode drop-downs. Their models are in kit (pressure curve,
// progress bar) and model (the rest).
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include "widgets/item_picker.h"
#include "kit/graphic_progress.h"
#include "kit/pressure_gamma.h"
#include "widgets/kit_control.h"
#include "model/gradient_edit.h"
#include "model/nib_shape_editor.h"
#include "model/option_pickers.h"
#include "widgets/num_edit.h"

namespace kp {

class IClock;
class TPopupBaseForm;

// Composes its picture in Render, because the value text is laid over the model's face; the other
// controls here that own a picture model hand that picture out through Picture().
class TPressureGamma : public KitControl {
  Q_OBJECT

 public:
  explicit TPressureGamma(QWidget* parent = nullptr);

  TPressureGammaModel& Model() { return model_; }
  float Gamma() const { return model_.Gamma(); }
  // Queues no repaint itself: the control redraws when the model answers with its OnChange.
  void SetGamma(float value) { model_.SetGamma(value); }
  void SetReadOnly(bool readOnly);
  // Called each time the model reports a change, with no value passed; read it with Gamma(). May
  // be left empty.
  std::function<void()> OnChange;

 protected:
  void Render(TMemoryGraphic& surface) override;
  bool HitTest(QPoint) const override { return isEnabled(); }
  void MouseDown(QMouseEvent* event) override;
  void MouseMove(QMouseEvent* event) override;
  void MouseUp(QMouseEvent* event) override;
  void MouseDoubleClick(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  TPressureGammaModel model_;
};

// Shows the surface its model draws. Go through the control's own setters where possible, as they
// also queue the repaint.
class TGraphicProgressBar : public KitControl {
  Q_OBJECT

 public:
  // The clock defaults to the program's.
  explicit TGraphicProgressBar(QWidget* parent = nullptr, IClock* clock = nullptr);

  TGraphicProgressModel& Model() { return model_; }
  void SetProgress(int32_t position, int32_t total, uint32_t startTime);
  void SetDisplayMode(uint8_t mode);

 protected:
  // The pointer leads into model_, so it is good for as long as the control lives.
  const TMemoryGraphic* Picture() override { return &model_.Surface(); }
  void resizeEvent(QResizeEvent* event) override;

 private:
  TGraphicProgressModel model_;
};

// Passes each press, move and release to its model and repaints after it, whether or not the
// gradient changed.
class TGradientEdit : public KitControl {
  Q_OBJECT

 public:
  explicit TGradientEdit(QWidget* parent = nullptr);

  TGradientEditModel& Model() { return model_; }
  std::function<void()> OnChange;

 protected:
  const TMemoryGraphic* Picture() override { return &model_.Face(); }
  void MouseDown(QMouseEvent* event) override;
  void MouseMove(QMouseEvent* event) override;
  void MouseUp(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  TGradientEditModel model_;
};

// Shows a graph model that may be its own or shared with others. While the control lives it
// occupies the model's OnInvalidate, and it clears that when destroyed.
class TAirMapControl : public KitControl {
  Q_OBJECT

 public:
  explicit TAirMapControl(QWidget* parent = nullptr);
  // Shows a graph model someone else made (the drop-down's popup).
  TAirMapControl(QWidget* parent, std::shared_ptr<TAirMapControlModel> model);
  ~TAirMapControl() override;

  // Dereferences without a check, so the model given to the constructor must not be null.
  TAirMapControlModel& Model() { return *model_; }

 protected:
  const TMemoryGraphic* Picture() override { return &model_->Surface(); }
  bool HitTest(QPoint) const override { return isEnabled(); }
  void MouseDown(QMouseEvent* event) override;
  void MouseMove(QMouseEvent* event) override;
  void MouseUp(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::shared_ptr<TAirMapControlModel> model_;
};

// The widget side of the popup: the model decides on opening and closing and reaches the form
// through IAirMapPopupHost. CreatePopup comes first, OpenPopup does nothing without it, and
// FreePopup allows the next CreatePopup.
class TAirMapDropDown : public TItemPicker, public IAirMapPopupHost {
  Q_OBJECT

 public:
  explicit TAirMapDropDown(QWidget* parent = nullptr);
  ~TAirMapDropDown() override;

  // The cast holds because the constructor hands TItemPicker exactly this model type; the two must
  // change together.
  TAirMapDropDownModel& AirMap() { return static_cast<TAirMapDropDownModel&>(Model()); }
  TPopupBaseForm* Popup() const { return popup_; }

  bool CreatePopup(TAirMapDropDownModel& model) override;
  void OpenPopup(TPoint at, const TRectLTRB& avoid) override;
  void FreePopup() override;

 private:
  // Turns null by itself if Qt deletes the form first, for instance along with its parent.
  QPointer<TPopupBaseForm> popup_;
};

class TSubPaintDropDown : public TItemPicker {
  Q_OBJECT

 public:
  explicit TSubPaintDropDown(QWidget* parent = nullptr);
  TSubPaintDropDownModel& Method() { return static_cast<TSubPaintDropDownModel&>(Model()); }
};

// The older code's TBlendModeDropDwon.
class TBlendModeDropDown : public TItemPicker {
  Q_OBJECT

 public:
  explicit TBlendModeDropDown(QWidget* parent = nullptr);
  // Relies on the constructor having passed a TBlendModeDropDownModel, as does the const cast in
  // BlendMode().
  TBlendModeDropDownModel& Blend() { return static_cast<TBlendModeDropDownModel&>(Model()); }
  TBlendMode BlendMode() const {
    return static_cast<const TBlendModeDropDownModel&>(Model()).BlendMode();
  }
  void SetBlendMode(TBlendMode mode) { Blend().SetBlendMode(mode); }
};

// Edits two numbers of its model, aspect and angle, by mouse or by typing into a field opened over
// the control. The hint is pushed by the model through a callback, while the cursor shape is
// fetched after each move, release, enter and leave.
class TAspectRotation : public KitControl {
  Q_OBJECT

 public:
  explicit TAspectRotation(QWidget* parent = nullptr);
  ~TAspectRotation() override;

  TAspectRotationModel& Model() { return model_; }
  // The field a value is typed in while it is open.
  TCaptureNumEdit* Field() const { return field_; }
  void SetReadOnly(bool readOnly);

  // Gets screen coordinates, so that a list can be opened there directly.
  std::function<void(int x, int y)> OnNibListRequest;

 protected:
  const TMemoryGraphic* Picture() override { return &model_.Face(); }
  // Takes the mouse only at points the model claims, not over the whole rectangle.
  bool HitTest(QPoint point) const override;
  void MouseDown(QMouseEvent* event) override;
  void MouseMove(QMouseEvent* event) override;
  void MouseUp(QMouseEvent* event) override;
  void MouseDoubleClick(QMouseEvent* event) override;
  void MouseEnter() override;
  void MouseLeave() override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // rect is in this control's coordinates. Does nothing while a field is open.
  void OpenField(int32_t part, const TRectLTRB& rect);
  // Hands the field's result to the model, then detaches the field and leaves its deletion to the
  // event loop.
  void EditExit(TCaptureNumEdit& editor);
  void FollowHint();
  void FollowCursor();

  TAspectRotationModel model_;
  // A child of the parent widget, tied to a number inside model_, so the destructor deletes it
  // explicitly.
  QPointer<TCaptureNumEdit> field_;
};

}  // namespace kp
