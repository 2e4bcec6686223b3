// The docking panels on the screen: dock views (TCustomDockView, the base of
// every panel), the caption strip of a group (TDockStrip), the floating tool
// windows (TDockFloatForm) and their manager (TDockFloatWindows). Every
// decision is the models' (kit/dock_model.h); these widgets show what the
// models say and hand them the mouse.
//
// A floating window is a frameless tool window parented to the main window,
// so that it stays above it; it draws its own caption and border and moves
// and sizes itself (the window manager owns the title bars on Linux): every
// move step is snapped by the manager, and its size limits come from the
// groups it holds.
#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>
#include <functional>
#include <memory>

#include "widgets/dock_frame.h"
#include "widgets/drag_controller.h"
#include "kit/dock_model.h"
#include "widgets/kit_control.h"

namespace kp {

class TDockFloatForm;
class TDockFloatWindows;

// Shows or hides a floating window. One shown again comes back in the
// normal state: a window manager minimises a frame's floating windows with
// it, and a window shown while its state says minimised is mapped out of
// sight (and a window manager takes its frame down with it again).
void SetFloatingWindowVisible(QWidget& window, bool visible);

// ---- dock views ----------------------------------------------------------------------

class TCustomDockView : public QWidget, public IDockViewHost, public IDragSource {
  Q_OBJECT

 public:
  explicit TCustomDockView(QWidget* parent = nullptr);
  ~TCustomDockView() override;

  TDockViewModel& Model() { return model_; }
  const TDockViewModel& Model() const { return model_; }
  void SetCaption(const QString& caption);
  void SetPopupMenu(TPopupMenuModel* menu) { model_.SetPopupMenu(menu); }
  TDockFloatForm* GetFloatForm() const;
  TDockFloatWindows* GetFloatManager() const;
  // 3 no window or its window hidden, 2 rolled up, 1 hidden, 0 shown.
  int GetViewState() const { return model_.GetViewState(); }
  void SetOpened(bool opened) { model_.SetOpened(opened); }

  // Fired after the view has painted.
  std::function<void()> OnPaint;

  // IDockViewHost
  void Detached() override;
  void BeginDockDrag() override;
  bool TakeWheel(const TDockWheel& wheel) override;
  // IDragSource
  bool DragNoTarget(QPoint global, QRect& outline) override;
  void DropNoTarget(QPoint global, const QRect& outline) override;
  void DragCanceled() override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  virtual void DoPaint();

 private:
  TDockViewModel model_;
};

// ---- the caption strip of a group --------------------------------------------------------

class TDockStrip final : public KitControl, public IDockStripHost {
  Q_OBJECT

 public:
  TDockStrip(TDockViewManager& group, QWidget* parent);
  TDockViewManager& Group() { return group_; }
  void Invalidate() override { update(); }

 protected:
  const TMemoryGraphic* Picture() override { return &group_.Image; }
  void MouseDown(QMouseEvent* event) override;
  void MouseMove(QMouseEvent* event) override;
  void MouseUp(QMouseEvent* event) override;
  void MouseDoubleClick(QMouseEvent* event) override;
  void MouseEnter() override;
  void MouseLeave() override;

 private:
  TDockViewManager& group_;
};

// ---- floating windows -------------------------------------------------------------------

class TDockFloatForm : public QWidget, public IDockFormHost, public IDragTarget {
  Q_OBJECT

 public:
  static constexpr int kBorder = 3, kCaptionHeight = 16, kGrip = 5;

  // A new window's model with its widget (owned by the model), parented to
  // the frame's window.
  static std::unique_ptr<TDockFloatFormModel> Make(TDockFloatWindows* windows, QWidget* parent);
  TDockFloatForm(TDockFloatFormModel& model, TDockFloatWindows* windows, QWidget* parent);
  ~TDockFloatForm() override;

  TDockFloatFormModel& Model() { return model_; }
  QWidget& Client() { return *client_; }
  // The widget of a model's window, or null.
  static TDockFloatForm* Of(const TDockFloatFormModel* model);
  // Where the caption ends and the client starts.
  QRect CaptionRect() const;

  // IDockFormHost
  void Relaid() override;
  void PlacementChanged() override;
  std::unique_ptr<IDockStripHost> CreateStripHost(TDockViewManager& group) override;
  void StripRetired(TDockViewManager& group) override;
  bool CursorPos(TPoint& screen) const override;
  // IDragTarget
  bool DragOver(QWidget* source, QPoint global, QRect& outline) override;
  void DragDrop(QWidget* source, QPoint global) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  // The edges a point of the window grabs for sizing (bits 1 left, 2 top,
  // 4 right, 8 bottom).
  int EdgesAt(QPoint local) const;
  void SyncFromWidget();
  void ApplyTrackSizes();

  TDockFloatFormModel& model_;
  TDockFloatWindows* windows_;
  QWidget* client_;
  bool applying_ = false;
  // 0 idle, 1 moving, 2 sizing.
  int mouseMode_ = 0;
  int edges_ = 0;
  QPoint pressGlobal_;
  QRect pressGeometry_;
};

// ---- the manager -------------------------------------------------------------------------

class TDockFloatWindows final : public QObject, public IDockManagerHost {
  Q_OBJECT

 public:
  // frame may be null (no main window: no document area, no fallback).
  explicit TDockFloatWindows(IDockFrame* frame);
  ~TDockFloatWindows() override;

  TDockFloatManager& Model() { return model_; }
  // A new registered window, or null.
  TDockFloatForm* CreateFloatForm();
  bool IsFloatWindow(const QWidget* window) const;
  void HideAll() { model_.HideAll(); }
  void ShowAll() { model_.ShowAll(); }
  // The wheel over the main window that no widget took: the views, else the
  // current document.
  bool BroadcastWheel(QWheelEvent& wheel);
  // The wheel over a floating window that no widget took: the views only.
  bool OfferWheelToViews(QWheelEvent& wheel);

  // IDockManagerHost
  std::unique_ptr<TDockFloatFormModel> CreateForm() override;
  std::vector<TMonitorArea> Monitors() const override;
  bool OwnerClientRect(TRectLTRB& rect) const override;
  void FocusMainWindow() override;
  bool WheelToDocument(const TDockWheel& wheel) override;
  void ScheduleCollect() override;

  // Makes windows fail to be made (tests of that path).
  bool RefuseForms = false;

 protected:
  // The main window came to the front: the floating windows go above it
  // again (window managers keep a tool window above its parent; without one
  // nothing does).
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  IDockFrame* frame_;
  TDockFloatManager model_;
  bool collectPending_ = false;
};

}  // namespace kp
