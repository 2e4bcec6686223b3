// The colour picker control: one widget over a picker model of any kind
// (kit/color_pickers.h). It shows the model's display surface at the
// picture's offset on the face colour and passes left-button presses, moves
// and releases to the model.
//
// ChangePickerKind puts a picker of another kind in the caller's slot: the
// new widget takes over the old one's colour manager (colour, space byte and
// hue stay), parent, geometry, live flag, context menu policy, hint and
// handlers; the old widget is hidden and deleted later.
#pragma once

#include <functional>
#include <memory>

#include "kit/color_pickers.h"
#include "widgets/kit_control.h"

namespace kp {

class TColorPickerWidget : public KitControl {
  Q_OBJECT

 public:
  // A picker of kind 0 (the square and strip) when model is null.
  explicit TColorPickerWidget(QWidget* parent = nullptr,
                              std::unique_ptr<TCustomColorPicker> model = nullptr);

  TCustomColorPicker& Model() { return *model_; }
  const TCustomColorPicker& Model() const { return *model_; }
  int32_t GetPickerKind() const { return model_->GetPickerKind(); }
  // The model's change event; it moves with ChangePickerKind.
  void SetOnChange(std::function<void(TCustomColorPicker&)> handler) {
    model_->OnChange = std::move(handler);
  }
  // Fired when a left press the picker took is released.
  std::function<void()> OnClick;

 protected:
  void Render(TMemoryGraphic& surface) override;
  void MouseDown(QMouseEvent* event) override;
  void MouseMove(QMouseEvent* event) override;
  void MouseUp(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::unique_ptr<TCustomColorPicker> model_;
  bool pressed_ = false;
};

// Replaces the picker by one of the kind (0..3) and, where that kind
// supports it, the space. True at once when it already is of that kind;
// false, the old picker shown again, when no picker of the kind can be made.
bool ChangePickerKind(TColorPickerWidget*& picker, int32_t kind, uint8_t space);

}  // namespace kp
