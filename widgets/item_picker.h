// The owner-drawn buttons on the control base: the item picker, the item
// button and the glyph button. Their models (kit/item_picker.h) lay out,
// colour and draw them and keep the group; the widgets hand them the mouse
// after the kit's hot-tracking rules, list the sibling pickers of the same
// parent for the group, and show the face.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "kit/item_picker.h"
#include "widgets/kit_control.h"

namespace kp {

class TItemPicker : public KitControl, public IItemPickerHost {
  Q_OBJECT

 public:
  explicit TItemPicker(QWidget* parent = nullptr);
  ~TItemPicker() override;

  TItemPickerModel& Model() { return *model_; }
  const TItemPickerModel& Model() const { return *model_; }
  // Read-only also blocks the control's mouse input.
  void SetReadOnly(bool readOnly);

  // The control's click: a left press and release over the control (the
  // second press of a double click as well); a glyph button whose menu
  // opens fires it before the menu instead.
  std::function<void()> OnClick;

  // IItemPickerHost.
  std::vector<TItemPickerModel*> SiblingPickers() override;
  TRectLTRB ScreenRect() override;
  bool CursorPos(TPoint& point) override;
  void Invalidate() override { update(); }
  void Click() override {
    ++clicks_;
    if (OnClick) OnClick();
  }

 protected:
  // A model may outlive its widget (the popup's buttons go with their
  // window later than their models are let go).
  TItemPicker(QWidget* parent, std::shared_ptr<TItemPickerModel> model);

  const TMemoryGraphic* Picture() override { return &model_->Face(); }
  bool HitTest(QPoint) const override { return model_->TakesMouse(); }
  void MouseDown(QMouseEvent* event) override;
  void MouseMove(QMouseEvent* event) override;
  void MouseUp(QMouseEvent* event) override;
  void MouseEnter() override;
  void MouseLeave() override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  std::shared_ptr<TItemPickerModel> model_;
  // A left press that may end in a click; the clicks fired so far.
  bool clickArmed_ = false;
  int clicks_ = 0;
};

class TItemButton : public TItemPicker {
  Q_OBJECT

 public:
  explicit TItemButton(QWidget* parent = nullptr);
  // Shows a button model someone else made.
  TItemButton(QWidget* parent, std::shared_ptr<TItemButtonModel> model);
};

class TkPGlyphButton : public TItemPicker {
  Q_OBJECT

 public:
  explicit TkPGlyphButton(QWidget* parent = nullptr);

  TGlyphButtonModel& GlyphModel() { return static_cast<TGlyphButtonModel&>(Model()); }
  void SetGlyphType(TkPGlyphType type) { GlyphModel().SetGlyphType(type); }
  // Not owned; its entries run through the installed menu runner.
  void SetPopupMenu(TPopupMenuModel* menu) { GlyphModel().SetPopupMenu(menu); }
};

}  // namespace kp
