// The document window's part of the tools (app/draw_window_input.cpp): it
// holds the canvas input (the protocol with its flag word), the tools on
// the window's document, the figure's points and the press point, and the
// autoscroll; it answers what the tools ask of the window (the keys held
// now, the status bar, the panels, the view's operations, the tool
// window's drawing mode) through what the window offers.
#pragma once

#include <qnamespace.h>

#include <memory>

#include "model/tools/click_tool.h"
#include "model/tools/figure_input_tool.h"
#include "model/tools/move_tool.h"
#include "model/tools/tool.h"
#include "model/tools/tool_input.h"
#include "model/tools/tool_set.h"
#include "model/tools/view_tool.h"

class QPainter;
class QTimer;

namespace kp {

class TDrawWindow;

inline TToolButton ToolButtonOf(Qt::MouseButton button) {
  switch (button) {
    case Qt::LeftButton: return TToolButton::Left;
    case Qt::RightButton: return TToolButton::Right;
    case Qt::MiddleButton: return TToolButton::Middle;
    default: return TToolButton::Other;
  }
}

class TDrawWindowToolHost final : public IToolHost,
                                  public IViewToolHost,
                                  public IToolInputHost,
                                  public IFigureToolHost,
                                  public IClickToolHost,
                                  public IDragToolHost,
                                  public IViewInputHost {
 public:
  explicit TDrawWindowToolHost(TDrawWindow& window);
  ~TDrawWindowToolHost() override;

  // ---- what the host holds ----
  const TToolInput& CanvasInput() const { return input_; }
  // The tools on the window's document, made at their first use (null
  // without a document); the made ones only; let go before the document.
  TToolSet* Tools();
  const TToolSet* MadeTools() const { return tools_.get(); }
  void ReleaseTools() { tools_.reset(); }
  const TFigurePointList& Figure() const { return figure_; }
  // The autoscroll timer: started or stopped, running. Each tick scrolls
  // the view toward the cursor outside the client area and moves the press
  // point and the figure with it.
  void SetAutoScroll(bool on);
  bool AutoScrollRunning() const;

  // IToolHost
  bool IsPlaying() const override;
  bool ModifierHeld() const override;
  void SetCanvasCursor(int32_t x, int32_t y) override;
  void NoteStrokeInput() override;
  void MarkModified() override;
  void StrokeEnded() override;
  TStroke* CurrentStroke() override;
  bool PenNear() const override;
  void DragMoved() override;
  void DragEnded() override;
  // IViewToolHost
  void SuspendAntialias() override;
  void RestoreAntialias() override;
  int32_t ViewWidth() const override;
  int32_t ViewHeight() const override;
  float ViewAngle() const override;
  void ScrollBy(int32_t dx, int32_t dy) override;
  void SetViewRotation(bool keepCentre, float degrees) override;
  void TurnViewBack(float radians) override;
  void ViewSettled() override;
  float NibSize() const override;
  void NibRadiusRange(float& lower, float& upper) const override;
  void SetNibSize(float size) override;
  // IToolInputHost
  bool HasDocument() const override;
  TTool* ToolOf(TToolFamily family) override;
  TFloatPoint CanvasPointOf(TPoint client) const override;
  int32_t DrawingMode() const override;
  void SetDrawingMode(int32_t mode, bool notifyLeave) override;
  void MouseSlot(TToolFamily family, TToolSlot slot, int32_t shift, TPoint point) override;
  void KeySlot(TToolFamily family, int key) override;
  void LeaveSlot(TToolFamily family, const TPoint* point) override;
  bool TemporaryToolOfKeys(TTemporaryTool& tool, const TPoint* point) override;
  int32_t MiddleButtonAction() const override;
  TPoint CursorPoint() const override;
  void SetPressPoint(TPoint point) override;
  void Beep() override;
  void AbandonDrag() override;
  void EndDragCleanup() override;
  void RefreshView(bool rebuild) override;
  void UpdateCursor(TPoint point) override;
  // IFigureToolHost (app/draw_window_figure_tools.cpp)
  TToolInput& Input() override;
  int32_t ModifierState() const override;
  int32_t OtherToolCursor() const override;
  uint8_t SelectionMode() override;
  TFigurePointList& FigurePoints() override;
  TPoint PressPoint() const override;
  TPoint LastFigurePoint() const override;
  void SetLastFigurePoint(TPoint point) override;
  bool BeginFigure(TPoint point, bool multiClick) override;
  void SetRectangleFigure(TPoint p0, TPoint p1, bool square) override;
  void ShowFigureOverlay() override;
  void UpdateInfoPanel(int32_t mode, float x, float y) override;
  bool NeedsViewRebuild() const override;
  void Repaint() override;
  void RefreshLayerPanel() override;
  void RefreshMaskPanel() override;
  bool SyncStrokeSettings() override;
  void HoverTrack(int32_t shift, TPoint point) override;
  void RightClickPick(int32_t shift, TPoint point) override;
  bool ResetGrabberScale() override;
  bool BeginKeyboardMove(int key) override;
  // IClickToolHost (app/draw_window_seed_tools.cpp)
  bool FillAntiAlias() const override;
  bool WandAntiAlias() const override;
  void OpenTextWindow(TPoint origin, bool asSelection) override;
  // IDragToolHost (app/draw_window_drag_tools.cpp)
  int32_t KeyScheme() const override;
  TFigurePointList& Band() override;
  bool BeginBand(TPoint point) override;
  void ShowBand() override;
  void TrackCursorPosition(TPoint point) override;
  void ShowMovedLayers(const TRectXYWH& changed) override;
  void RecompositeAndRefresh() override;
  void LayerMoveRefused() override;
  void ViewAfterRelease(bool cropped, bool moved) override;
  void InvalidateView() override;
  void KeyboardMoveShown(bool running) override;
  // The overlay of the bound family over the painted view (the rubber
  // band the drag and figure tools answer).
  void PaintOverlay(QPainter& painter);
  // IViewInputHost (app/draw_window_view_tools.cpp)
  bool IsEventBusy() const override;
  void SetPickedColour(bool secondary, uint32_t argb) override;
  bool RightButtonPicks() const override;
  void ZoomStepAt(TPoint client, bool in) override;
  bool LoupeShown() const override;
  bool CapsLockOn() const override;
  void UpdateLoupe(int32_t x, int32_t y, bool hold) override;

 private:
  void AutoScrollTick();

  TDrawWindow& w_;
  TToolInput input_;
  std::unique_ptr<TToolSet> tools_;
  // The figure tools' points (model/tools/figure_input_tool.h), the last
  // one, and the press point of the drag (client points).
  TFigurePointList figure_;
  TPoint figureLast_{};
  TPoint pressPoint_{};
  std::unique_ptr<QTimer> autoScrollTimer_;
  bool autoScrolled_ = false;
};

}  // namespace kp
