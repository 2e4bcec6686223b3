// The item list view on the screen: a kit control that shows a
// TkPListView's surfaces with a sibling scroll bar that mirrors its scroll
// model, hands it the mouse and the wheel, runs its auto-scroll timer,
// drags its items through the program's drag controller (only a view of the
// same kind takes them) and opens the compact modes' drop-down list in a
// popup window.
#pragma once

#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <functional>
#include <memory>

#include "widgets/drag_controller.h"
#include "kit/item_list_view.h"
#include "widgets/kit_control.h"
#include "widgets/popup_base_form.h"

namespace kp {

class TItemListWidget : public KitControl,
                        public IListViewHost,
                        public IDragSource,
                        public IDragTarget {
  Q_OBJECT

 public:
  // The widget owns the view.
  explicit TItemListWidget(std::unique_ptr<TkPListView> view, QWidget* parent = nullptr);
  // Shows a view its owner keeps alive longer than the widget (the preset
  // editors free their lists themselves).
  TItemListWidget(TkPListView& view, QWidget* parent);
  ~TItemListWidget() override;

  TkPListView& View() const { return *view_; }
  QScrollBar& ScrollBar() const { return *scrollBar_; }
  // Puts the scroll bar beside the view again (after the parent changed).
  void AttachScrollBar();

  // ---- IListViewHost ----
  void InvalidateView() override { update(); }
  void ScrollModelChanged() override;
  void BeginDrag() override;
  void SetAutoScrollTimer(bool enabled, int32_t interval) override;
  void HintChanged() override;
  TPoint ViewToScreen(TPoint point) override;
  std::unique_ptr<IListPopup> MakePopup(TkPListView& owner,
                                        std::unique_ptr<TkPListView> list) override;

  // ---- the drag controller ----
  void DragCanceled() override { EndDrag(); }
  // Ends the drag of this list's item: the view lets go of it. A target
  // that is not a list calls it when it has taken the drop.
  void EndDrag();
  // A drag of this list's item started, and ended (dropped or cancelled).
  std::function<void()> dragStarted, dragEnded;
  bool DragOver(QWidget* source, QPoint global, QRect& outline) override;
  void DragDrop(QWidget* source, QPoint global) override;

  // The auto-scroll timer, for the tests.
  const QTimer& AutoScrollTimer() const { return autoScroll_; }

 protected:
  const TMemoryGraphic* Picture() override;
  bool HitTest(QPoint point) const override;
  // The wheel anywhere over the list is the list's, also where it takes no
  // clicks (the event log, the rows below the last): it scrolls while the
  // list holds more rows than it shows and does nothing otherwise, never
  // passing on to the document under the panels.
  bool WheelHitTest(QPoint point) const override;
  void MouseDown(QMouseEvent* event) override;
  void MouseMove(QMouseEvent* event) override;
  void MouseUp(QMouseEvent* event) override;
  void MouseDoubleClick(QMouseEvent* event) override;
  void MouseEnter() override;
  void MouseLeave() override;
  void WheelStep(int direction, Qt::KeyboardModifiers modifiers) override;
  void wheelEvent(QWheelEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

 private:
  void SyncBounds();
  void TickAutoScroll();
  void LeaveHoveredTarget();

  std::unique_ptr<TkPListView> owned_;
  TkPListView* view_;
  QPointer<QScrollBar> scrollBar_;
  QTimer autoScroll_;
  bool syncing_ = false;
  QPoint wheelAt_;
};

// The drop-down window of a compact view: a popup that holds a list of the
// same items.
class TItemListPopupForm final : public TPopupBaseForm {
  Q_OBJECT

 public:
  TItemListPopupForm(std::unique_ptr<TkPListView> list, QWidget* owner);
  TItemListWidget& List() const { return *list_; }

 private:
  TItemListWidget* list_;
};

}  // namespace kp
