// The gradient map and radial blur dialogs: thin forms over their models
// (model/gradient_radial_dialogs.h), the centre picker's widget over
// TTrackArea, and the runners RunDialog X, which show a form through the
// kit's modal runner and on OK fill the record and store the last values.
#pragma once

#include <array>

#include "dialogs/filter_dialog.h"
#include "widgets/kit_control.h"
#include "model/gradient_radial_dialogs.h"

class QAction;
class QCheckBox;
class QContextMenuEvent;
class QMenu;

namespace kp {

class TItemListWidget;

// The centre picker: shows the model's picture and hands it the left
// button; a press gives the focus to the focus control.
class TrackAreaWidget final : public KitControl {
  Q_OBJECT
 public:
  TrackAreaWidget(TTrackArea& area, QWidget* parent);
  ~TrackAreaWidget() override;
  void SetFocusControl(QWidget* control);

 protected:
  const TMemoryGraphic* Picture() override { return &area_.Picture(); }
  void MouseDown(QMouseEvent* event) override;
  void MouseMove(QMouseEvent* event) override;
  void MouseUp(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  TTrackArea& area_;
};

class GradientMapDialog final : public FilterDialog {
  Q_OBJECT
 public:
  GradientMapDialog(TGradientMapModel& model, QWidget* owner = nullptr);
  TItemListWidget* List = nullptr;
  QCheckBox* Reverse;
  // The form's popup menu: the list's display modes, the present one
  // ticked each time the menu is about to show.
  QMenu* PopMenu;
  std::array<QAction*, kGradMapMenuItems> MenuItems{};

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  // The list keeps its left, top and distance to the right edge.
  void resizeEvent(QResizeEvent* event) override;

 private:
  TGradientMapModel& map_;
  int listRightMargin_ = 0;
};

class RadialBlurDialog final : public FilterDialog {
  Q_OBJECT
 public:
  RadialBlurDialog(TRadialBlurModel& model, QWidget* owner = nullptr);
  TValueRow Amount;
  TNumEdit* CentreX;
  TNumEdit* CentreY;
  TrackAreaWidget* Picker;
};

// True on OK with the record filled; false when cancelled, when the run
// object is not ready or (gradient map) when the tool window has no
// gradation set: nothing is shown then.
bool RunDialogGradientMap4(DialogMemory& memory, SFltGradMap& params, CFlt4Core& run, QWidget* owner = nullptr);
bool RunDialogRadialBlur4(DialogMemory& memory, SFltBlurZoom& params, CFlt4Core& run, QWidget* owner = nullptr);

}  // namespace kp
