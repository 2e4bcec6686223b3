// The document window: the child window of one document inside the main
// window's multiple-document area. It owns the document (TPaper), its work
// image, a stroke of its own and an older-format event stream. It owns the
// Qt-free models it is built over: its state and the facts every command
// asks about (model/draw_window_state.h, the rules of
// model/draw_window_model.h) and its viewport (model/document_viewport.h:
// scroll bars and margins, zoom and fit, anti-aliasing), which it answers
// through TDrawWindowViewHost; the brush-size circle is app/brush_ghost.h.
// What it lends its document (its settings, the edit permission, the
// clipboard, the replay's tools, the options dialogs) is
// TDrawWindowServices (app/draw_window_services.h). It
// refreshes the panels after a change and shows the view image, the grabber
// and the marching ants.
//
// The document renders its view (zoom, rotation, grid, background, the
// selection outline) into its view image at the client size; the window
// paints, in this order: the margins in 0xCCCCCC, the view image, the
// grabber, the canvas input's overlay, the corner between the scroll bars
// and the brush-size circle.
#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/brush_ghost.h"
#include "app/draw_window_services.h"
#include "document/document_observer.h"
#include "document/paper_types.h"
#include "widgets/frame_links.h"
#include "model/document_viewport.h"
#include "model/draw_window_model.h"
#include "model/draw_window_state.h"
#include "model/figure_input.h"
#include "model/tool_playback.h"
#include "model/tools/tool_input.h"
#include "model/tools/tool_set.h"

class QMdiSubWindow;
class QPainter;
class QRegion;
class QScrollBar;

namespace kp {

class CAppProfile;
class TEventPacket;
class TDrawWindowPlayback;
class TDrawWindowToolHost;
class TFlowImage;
class TMainForm;
class TMTC;
class TPaper;
class TStroke;

// The warning beep (QApplication::beep); the count of beeps so far.
void WarningBeep();
int32_t WarningBeepCount();

class TDrawWindow;

// The window's side of its viewport (app/draw_window_view.cpp): the scroll
// bars, the screen, the window's size and the panels that show the zoom.
class TDrawWindowViewHost final : public IViewportHost {
 public:
  explicit TDrawWindowViewHost(TDrawWindow& window) : window_(window) {}
  // The bars' thickness.
  static constexpr int kHorizontalBarHeight = 16, kVerticalBarWidth = 17;
  TPoint BarPositions() const override;
  void SetBarPositions(TPoint position) override;
  void SetupBars(const TScrollBarSetup* horizontal, const TScrollBarSetup* vertical,
                 bool visible) override;
  void InvalidateClient() override;
  void RepaintClient() override;
  bool SizeToZoomedCanvas() override;
  void ZoomChanging() override;
  void ZoomChanged(float ratio) override;
  void AntialiasSwitched(bool on) override;
  bool KeyboardMoveRuns() const override;
  bool PlaysEvents() const override;

 private:
  TDrawWindow& window_;
};

// The selection can be filled: there is one in use, no drag runs and the
// document may be edited now.
bool CanFillSelection(TDrawWindow& window);

// The rubber band of a figure's points as the figure tool answers it (the
// pen and the clip are the caller's).
void DrawFigureOverlay(QPainter& painter, const TFigurePointList& figure,
                       const TFigureOverlayShape& shape);

// The view of one document. It is built over Qt-free models it owns: the
// viewport (scroll bars, zoom, anti-aliasing), the window's state and the
// brush-size circle; its part of the tools, with the canvas input, is the
// tool host (app/draw_window_tool_host.h).
class TDrawWindow final : public QWidget, public IDocumentObserver, public IFrameDocument {
  Q_OBJECT

 public:
  // Makes a document window in the frame's area with its document, before
  // any canvas: the window is sized for the next cascade position, which the
  // caller's own SizeToCanvas takes again. nullptr when the document cannot
  // be made.
  static TDrawWindow* Create(TMainForm& frame, CAppProfile& profile, bool renderMode = false);
  // A new document of the size with an untitled name, shown at the next
  // cascade position; nullptr (no window left behind) when it fails.
  static TDrawWindow* CreateNew(TMainForm& frame, CAppProfile& profile, int32_t width,
                                int32_t height, bool renderMode = false);
  ~TDrawWindow() override;

  TPaper& Paper() const { return *paper_; }
  // False while the document is being let go (its last notifications).
  bool HasPaper() const { return paper_ != nullptr; }
  TMainForm& Frame() const { return frame_; }
  CAppProfile& Profile() const { return profile_; }
  TEventPacket& EventStream() const { return *packet_; }
  QMdiSubWindow* SubWindow() const;
  QScrollBar& HorizontalBar() const { return *hBar_; }
  QScrollBar& VerticalBar() const { return *vBar_; }

  // ---- the models the window is built over ---------------------------------------
  // The view: scrolling, zoom, anti-aliasing and the view image's refresh.
  TDocumentViewport& Viewport() { return viewport_; }
  const TDocumentViewport& Viewport() const { return viewport_; }
  // The window's state: its file, the playback state, the lock, the facts
  // the rules read.
  TDrawWindowState& State() { return state_; }
  const TDrawWindowState& State() const { return state_; }
  TBrushGhost& BrushGhost() { return ghost_; }
  const TBrushGhost& BrushGhost() const { return ghost_; }
  // The file the document was loaded from or saved to (empty: none yet).
  const std::string& FilePath() const { return state_.FilePath(); }

  // Runs Save As when the close question is answered Yes; false keeps the
  // window open. The default is Save As (app/document_save.h).
  std::function<bool(TDrawWindow&)> saveAs;
  // The window's playback and recording control (app/playback_host.h), made
  // at its first use; it goes before the document.
  std::unique_ptr<TDrawWindowPlayback> playback;

  // ---- state -----------------------------------------------------------------------
  // False while a drag tool, a shape stroke or a figure fill has moved
  // (a keyboard move or a multi-click figure with a vertex counts): the
  // periodic panel refresh waits for it.
  bool IsFigureIdle() const;

  // ---- life cycle ----------------------------------------------------------------
  // Grid cell size and undo depth from the settings, then the scroll bars.
  void ReloadViewSettings(bool recomposite);
  // Selects the stroke procedure unless a stroke or playback runs.
  void SelectStrokeProcIdle(int32_t number);
  // The document's canvas was set up (bind) or it goes (unbind).
  void BindToolWindow(bool bind);
  bool SyncStrokeSettings();
  // The cursor for the drawing mode at a client point, and the grabber shown
  // or hidden for it.
  void UpdateCursor(int32_t x, int32_t y);
  // The cursor a tool answers shown over the view (the one place the
  // window sets its cursor from an answer).
  void ShowCursorAnswer(const TToolAnswer& answer);
  // Which cursor UpdateCursor chose: the mode's, the brush's, none.
  const QCursor& ChosenCursor() const { return cursor_; }
  // The pointer's client point now.
  QPoint CursorPoint() const;

  // ---- the view (the scrolling and the zoom are the viewport's) ------------------------
  // The window sized for its zoomed canvas within the free part of the
  // frame's document area (beside the floating windows), at the next
  // cascade position there or where it stands, moved to lie inside it.
  void SizeToCanvas(bool cascade);
  void KeepInsideFrame();
  // The sub-window's frame and the free part of the document area.
  TFrameMetrics FrameMetrics() const;
  // The margin rectangles left, right, above and below the canvas.
  std::array<QRect, 4> MarginRects() const;

  // One zoom step keeping the canvas point under a client point; nothing
  // while the window drags or at the first or last step.
  void ZoomStepAt(const QPoint& client, bool in);

  // The navigator's frame follows the view: the canvas point at its centre.
  void ViewCentreToNavigator();

  // ---- the view tools (app/draw_window_view_tools.cpp) ---------------------------------
  // A canvas point made the view's position.
  void ScrollToCanvasPoint(int32_t x, int32_t y);
  // The view turned to `degrees`; 0 and 360 reset it. With keepCentre a
  // view turning from 0 turns about the canvas point at its centre.
  void SetViewRotation(bool keepCentre, float degrees);
  // An unturned view again, the canvas point at its centre kept there.
  void ResetViewRotation();
  // The view scrolled by a client delta (a turned view moves its centre).
  void ScrollViewBy(int32_t dx, int32_t dy);
  // The pixel under a client point: the current layer's with Ctrl in the
  // shift state, else the composite's. Nothing outside the canvas (or the
  // layer's pixels).
  std::optional<uint32_t> ColorAtPoint(const QPoint& point, int32_t shift) const;
  // A client (or screen) point to the canvas.
  TFloatPoint ToCanvas(float x, float y, bool screen) const;

  // ---- canvas input (app/draw_window_input.cpp) ------------------------------------
  // Binds the family of the tool window's drawing mode (model/tools/
  // tool_input.h); with notifyLeave the old family's leave runs first.
  void BindToolHandlers(bool notifyLeave);
  // The idle binding: no input acts on the window.
  void BindIdleHandlers();
  bool IsTemporaryToolActive() const;
  // The canvas input's flag word (inputflag::...).
  uint16_t InputFlags() const;
  void SetInputFlags(uint16_t flags);
  // The drag in progress abandoned (an open stroke with it).
  void AbortInput();
  // Stroke input: −1 when no point was added, 1 while the stroke goes on.
  int32_t StrokePointInput(TStroke& stroke, bool screen, float x, float y, float pressure);
  void EndStrokeInput(TStroke& stroke, bool screen, float x, float y);
  // The autoscroll timer runs.
  bool AutoScrollRunning() const;
  // Starts or stops the autoscroll timer (stroke input from the mouse or
  // the tablet).
  void SetAutoScroll(bool on);
  // The document keys (the main window routes them here before the menus).
  bool HandleDocumentKey(int key, bool autoRepeat) override;
  // The whole layer filled with a colour (recorded); false when refused.
  bool FillCurrentLayer(int32_t layerIndex, uint32_t colour, bool check, bool record);
  // The selection of the layer filled with a colour (recorded).
  bool FillSelection(int32_t layerIndex, uint32_t colour, bool recordFill, bool record);

  // ---- the drag tools (their rules: model/tools/move_tool's TDragTool) ---------------
  // Whether the keyboard move (of the layer, the selection or both) runs,
  // and the offset it has gathered (canvas pixels).
  bool KeyboardMoveActive() const;
  TPoint KeyboardMoveOffset() const;
  // The figure's client points in use (the gradation line, the crop
  // rectangle).
  const TFigurePointList& FigurePoints() const;
  int32_t FigureCount() const { return FigurePoints().Count(); }
  // ---- the figure tools and the text commit (app/draw_window_figure_tools.cpp) -----------
  // Text from its coverage in the work image's channel committed into the
  // stroke's layer (painted with its colour or the document's gradation)
  // or, as a selection, combined into the current mask by the keys held.
  // rect (block coordinates of the layer) is where the coverage lies: one
  // that does not meet the layer's block commits nothing and answers false.
  // Recording needs the text's record. What the command changed is added
  // to changes (when given): the text window's owner redraws by it once the
  // window is closed.
  bool CommitText(TStroke& stroke, const TRectXYWH& rect, bool record, bool asSelection,
                  const TTextRecord* text, uint32_t* changes = nullptr);

  // ---- IDocumentObserver -------------------------------------------------------------
  bool SetModified(bool modified) override { return state_.SetModified(modified); }
  void ViewChanged(const TRectXYWH* rect) override;
  // Paints the window at once; while its size is changing, at the event
  // loop's next pass.
  void UpdateNow() override;
  void UpdateScrollBars() override { viewport_.UpdateScrollBarsAt(nullptr); }
  void RefreshViewAndPanels(bool canvasResized, bool navigatorOnly, int32_t redrawKind) override;
  // The caption from the document's display name; windows sharing it are
  // numbered " (1)", " (2)", ... The status bar shows zoom and angle.
  void UpdateTitle(bool clearOnly) override;
  // The panels of the tool window that show the document.
  void RefreshLayerPanel() override;
  void RefreshMaskPanel() override;
  void RedrawLayerList() override;
  void RedrawMaskList() override;
  void NavigatorCanvasSize(int32_t width, int32_t height) override;
  void RefreshNavigator() override;
  // The navigator's picture made again from the canvas, and shown.
  void RenewNavigator();
  // After a command a person ran: the view and the panels that what the
  // command changed reaches (TCommandChange bits, model/command_refresh.h).
  void RefreshAfterCommand(uint32_t changes) override;

  // ---- what the document asks (TDrawWindowServices answers it for the window) --------
  TStroke* CurrentStroke();
  TStroke* OwnStroke() { return ownStroke_.get(); }
  TFlowImage* FlowImage() { return flow_.get(); }
  // Whether a command may change the document now (IEditPermission).
  bool CanEditDocument(bool ignorePaperLock, bool allowDuringPlayback, bool onlyWhenPaused);
  // The window's own stroke state over the document's (a test holds the
  // window busy with it; an abandoned drag clears it).
  void SetStrokeState(bool inStroke, int32_t points) { state_.SetStrokeState(inStroke, points); }

  // ---- IFrameDocument ----------------------------------------------------------------
  bool IsEventBusy() const override;
  bool PlaysEvents() const override { return state_.IsPlaying(); }
  bool CloseQuery() override;
  void FormActivate() override;
  void FormDeactivate() override;
  void TimerTick() override;
  TSizeFacts SizeFacts() const override;
  void RefreshCursor() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  bool event(QEvent* event) override;

 private:
  TDrawWindow(TMainForm& frame, CAppProfile& profile, bool renderMode);
  TToolInput& Input();
  const TToolInput& Input() const;

  TMainForm& frame_;
  CAppProfile& profile_;
  // The models, and the window's side of the viewport.
  TDrawWindowViewHost viewHost_;
  TDocumentViewport viewport_;
  TDrawWindowState state_;
  TBrushGhost ghost_;
  // What the window lends its document.
  TDrawWindowServices services_;
  // The window's part of the tools: the canvas input and the tools on the
  // document.
  std::unique_ptr<TDrawWindowToolHost> toolHost_;
  QScrollBar* hBar_ = nullptr;
  QScrollBar* vBar_ = nullptr;
  // The bars' positions when the view last turned from straight: set
  // straight again about the same centre point, the view takes them back
  // (ResetViewRotation).
  std::optional<TPoint> straightBars_;

  std::unique_ptr<TPaper> paper_;
  std::unique_ptr<TFlowImage> flow_;
  std::unique_ptr<TStroke> ownStroke_;
  std::unique_ptr<TEventPacket> packet_;

  // The work image's memory goes back once it has not been used for a
  // while and nothing is under way (TimerTick); so do the composite's spare
  // bands.
  void ReleaseIdleWorkImage();
  uint64_t flowUsesSeen_ = 0;
  int32_t flowQuietTicks_ = 0;
  uint32_t compositeReadsSeen_ = 0;
  int32_t compositeQuietTicks_ = 0;

  // Paints the window at once, unless its size is changing: a paint from
  // inside a change of size (the window's own resize, within its frame's)
  // runs while the toolkit still counts the window as covering what it
  // covered before, so what the area around it showed there is never
  // painted again and old pictures of the window stay behind. Then it only
  // asks for the paint, which comes once the change is through.
  void PaintNow();
  // The depth of the changes of size under way (resizeEvent, SizeToCanvas).
  int32_t resizing_ = 0;
  bool buttonDragging_ = false;
  QCursor cursor_;
  bool destroying_ = false;
  // Sized for its canvas while maximised or minimised: restored to that
  // place, it shows the canvas as a new window does.
  bool centreWhenRestored_ = false;
};

}  // namespace kp
