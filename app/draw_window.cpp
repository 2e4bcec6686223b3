#include "app/draw_window.h"
#include "app/document_save.h"
#include "app/document_sub_window.h"
#include "app/draw_window_tool_host.h"
#include "app/main_form.h"
#include "app/playback_host.h"
#include "document/flow_image.h"
#include "document/paper.h"
#include "document/stroke_in_hand.h"
#include "events/event_mngr.h"
#include "events/older_event_stream.h"
#include "files/clipboard.h"
#include "files/layered_file.h"
#include "model/canvas_input.h"
#include "model/tool_model.h"
#include "model/tools/tool_cursor.h"
#include "paint/drawing_context.h"
#include "paint/stroke.h"
#include "platform/desktop.h"
#include "platform/display.h"
#include "raster/app_profile.h"
#include "raster/dib.h"
#include "raster/host.h"
#include "raster/rasterops.h"
#include "raster/texts.h"
#include "widgets/cursors.h"
#include "widgets/document_links.h"
#include "widgets/grabber.h"
#include <algorithm>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QThread>
#include <QWheelEvent>

namespace kp {

namespace {

// The margins and the area beside the canvas.
constexpr QRgb kBackgroundColour = 0xFFCCCCCC;
// The bars' thickness.
constexpr int kHorizontalBarHeight = TDrawWindowViewHost::kHorizontalBarHeight;
constexpr int kVerticalBarWidth = TDrawWindowViewHost::kVerticalBarWidth;

// Half the screen's width each way, so that any canvas point can be
// scrolled to the middle.
int32_t ScreenMargin() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->geometry().width() / 2 : 0;
}

QRect RectOf(const TRectXYWH& rect) { return QRect(rect.x, rect.y, rect.w, rect.h); }

}  // namespace

// ---- creation and destruction -------------------------------------------------------------

TDrawWindow::TDrawWindow(TMainForm& frame, CAppProfile& profile, bool renderMode)
    : frame_(frame),
      profile_(profile),
      viewHost_(*this),
      viewport_(viewHost_, profile, ScreenMargin()),
      state_(renderMode),
      ghost_(*this, viewport_),
      services_(*this),
      toolHost_(std::make_unique<TDrawWindowToolHost>(*this)) {
  // The window paints every pixel itself; the middle button's capture is
  // the implicit grab of any press.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  hBar_ = new QScrollBar(Qt::Horizontal, this);
  vBar_ = new QScrollBar(Qt::Vertical, this);
  for (QScrollBar* bar : {hBar_, vBar_}) {
    bar->hide();
    bar->setFocusPolicy(Qt::NoFocus);
    bar->setCursor(Qt::ArrowCursor);
    // A page step moves by the large change, a page less 16 pixels at the
    // zoom.
    connect(bar, &QScrollBar::actionTriggered, this, [bar](int action) {
      const int large = bar->property("largeChange").toInt();
      if (large > 0 && action == QAbstractSlider::SliderPageStepAdd)
        bar->setSliderPosition(bar->value() + large);
      else if (large > 0 && action == QAbstractSlider::SliderPageStepSub)
        bar->setSliderPosition(bar->value() - large);
    });
    connect(bar, &QScrollBar::valueChanged, this, [this] {
      if (!paper_) return;
      const TPoint at{hBar_->value(), vBar_->value()};
      viewport_.RepaintAt(viewport_.NeedsViewRebuild(), &at);
      ViewCentreToNavigator();
      DocumentToolWindow().UpdateNavigatorState();
    });
    // The thumb's drag shows the view without anti-aliasing.
    connect(bar, &QScrollBar::sliderPressed, this, [this] { viewport_.SuspendAntialias(); });
    connect(bar, &QScrollBar::sliderReleased, this, [this] { viewport_.ResumeAntialias(); });
  }
  ShowCursorAnswer(ProgramCursorAnswer(kDocumentCursorSlot));
  saveAs = [](TDrawWindow& window) { return SaveAs(window); };

  state_.SetTextWindowQuery([this] { return frame_.Dialogs().TextWindowRunning(); });
  state_.SetInputFlagsQuery([this] { return InputFlags(); });
  paper_ = TPaper::Create(static_cast<IDocumentObserver*>(this), services_.All());
  if (!paper_) return;
  viewport_.SetViewDocument(paper_.get());
  state_.SetStateDocument(paper_.get());
  paper_->OnChange = [this](TPaper&, bool ready) { BindToolWindow(ready); };
  // The event log shows what the document records while it is the bound one.
  paper_->EventManager().SetStepListener([this](uint8_t category, uint8_t code) {
    IDocumentToolWindow& tools = DocumentToolWindow();
    if (tools.BoundDocument() == static_cast<IDocumentObserver*>(this)) tools.RecordedEvent(category, code);
  });
  flow_ = std::make_unique<TFlowImage>(paper_.get());
  // Made at its first use, not with the document.
  flow_->Release();
  ownStroke_ = std::make_unique<TStroke>(0);
  packet_ = std::make_unique<TEventPacket>();

  // The scaled or rotated view fills what lies beside the canvas with the
  // margins' colour.
  paper_->SetOutsideColor(kBackgroundColour & 0xFFFFFF);
}

TDrawWindow* TDrawWindow::Create(TMainForm& frame, CAppProfile& profile, bool renderMode) {
  auto* window = new TDrawWindow(frame, profile, renderMode);
  if (!window->paper_) {
    delete window;
    return nullptr;
  }
  // The sub-window exists: its filter, its state signals and the cascade.
  QMdiSubWindow* sub = frame.AddDocumentWindow(window);
  sub->installEventFilter(window);
  if (auto* place = qobject_cast<TDocumentSubWindow*>(sub))
    connect(place, &TDocumentSubWindow::RestoredToPlace, window, [window] {
      if (!window->centreWhenRestored_ || !window->paper_) return;
      window->centreWhenRestored_ = false;
      window->viewport_.CentreScroll();
      window->viewport_.RefreshView(true);
      window->ViewCentreToNavigator();
    });
  connect(&frame.Area(), &QMdiArea::subWindowActivated, window, [window](QMdiSubWindow* active) {
    if (window->destroying_) return;
    if (active && active == window->SubWindow())
      window->FormActivate();
    else
      window->FormDeactivate();
  });
  DocumentToolWindow().RefreshMaskPanel();
  // The window takes the next cascade position and gives it back, so that
  // the caller's own placement lands on the same one.
  window->SizeToCanvas(true);
  frame.DocumentCascade() = CascadeStepBack(frame.DocumentCascade());
  return window;
}

TDrawWindow* TDrawWindow::CreateNew(TMainForm& frame, CAppProfile& profile, int32_t width,
                                    int32_t height, bool renderMode) {
  TDrawWindow* window = Create(frame, profile, renderMode);
  if (!window) return nullptr;
  TPaper& paper = *window->paper_;
  if (!paper.NewCanvas(MakeUntitledName(), window->flow_.get(), width, height, 0, false, false)) {
    window->SubWindow()->close();
    return nullptr;
  }
  // Strokes run on the stroke manager once the document stands.
  paper.CreateStrokeManager();
  window->SizeToCanvas(true);
  window->viewport_.CentreScroll();
  window->RefreshViewAndPanels(false, false, 1);
  window->UpdateTitle(false);
  return window;
}

TDrawWindow::~TDrawWindow() {
  destroying_ = true;
  DocumentToolWindow().DocumentClosed(static_cast<IDocumentObserver*>(this));
  if (QMdiSubWindow* sub = SubWindow()) sub->removeEventFilter(this);
  // The grabber is the tool window's, shared by the documents: it stays.
  if (TGrabberControl* grabber = DocumentToolWindow().Grabber();
      grabber && grabber->parentWidget() == this) {
    grabber->hide();
    grabber->setParent(nullptr);
  }
  // The zoom, angle and size panels go blank, unless the area has brought
  // another document forward already (the tools are bound to it): they
  // show that one's.
  if (const IDocumentObserver* front = DocumentToolWindow().BoundDocument();
      !front || front == static_cast<IDocumentObserver*>(this))
    UpdateTitle(true);
  state_.SetPlaybackControl(nullptr);
  playback.reset();
  if (!paper_) return;
  // The tools and the work image refer to the document: they go first. The
  // document unbinds the tool window as it goes.
  toolHost_->ReleaseTools();
  flow_.reset();
  viewport_.SetViewDocument(nullptr);
  state_.SetStateDocument(nullptr);
  paper_.reset();
  ownStroke_.reset();
  packet_.reset();
}

QMdiSubWindow* TDrawWindow::SubWindow() const {
  return qobject_cast<QMdiSubWindow*>(parentWidget());
}

// ---- state ----------------------------------------------------------------------------------

bool TDrawWindow::IsEventBusy() const { return kp::IsEventBusy(state_.Facts()); }

bool TDrawWindow::CanEditDocument(bool ignorePaperLock, bool allowDuringPlayback,
                                  bool onlyWhenPaused) {
  const TDrawWindowFacts facts = state_.Facts();
  if (!kp::CanEditDocument(&facts, ignorePaperLock, allowDuringPlayback, onlyWhenPaused))
    return false;
  return SyncStrokeSettings();
}

bool TDrawWindow::SyncStrokeSettings() {
  paper_->RefreshStrokeManager();
  return true;
}

TStroke* TDrawWindow::CurrentStroke() { return DocumentToolWindow().CurrentStroke(); }

TSizeFacts TDrawWindow::SizeFacts() const {
  TSizeFacts facts;
  if (!paper_) return facts;
  facts.width = paper_->CanvasWidth();
  facts.height = paper_->CanvasHeight();
  int64_t layers = 0, undo = 0;
  facts.total = static_cast<uint64_t>(std::max<int64_t>(0, paper_->MemoryUsage(layers, undo)));
  facts.layers = static_cast<uint64_t>(std::max<int64_t>(0, layers));
  facts.undo = static_cast<uint64_t>(std::max<int64_t>(0, undo));
  return facts;
}

// ---- life cycle -----------------------------------------------------------------------------

void TDrawWindow::ReloadViewSettings(bool recomposite) {
  if (!paper_) return;
  paper_->SetGrid(paper_->GridVisible(), profile_.gridW, profile_.gridH, recomposite);
  // A refused depth warns (the document's own message).
  if (paper_->HasUndoManager()) paper_->ApplyUndoDepth(profile_.undoMax);
  viewport_.SetupScrollBars();
}

void TDrawWindow::SelectStrokeProcIdle(int32_t number) {
  if (IsEventBusy() || state_.IsPlaying()) return;
  paper_->SelectStrokeProc(number);
}

void TDrawWindow::BindToolWindow(bool bind) {
  IDocumentToolWindow& tools = DocumentToolWindow();
  if (bind)
    tools.SetActiveDocument(this);
  else if (tools.BoundDocument() == this)
    tools.SetActiveDocument(nullptr);
}

void TDrawWindow::FormActivate() {
  if (!paper_ || destroying_) return;
  ReloadViewSettings(false);
  TDrawingContext& drawing = paper_->DrawingContext();
  drawing.SetDocument(paper_.get());
  if (TStroke* stroke = CurrentStroke()) drawing.SelectPlotProcs(*stroke, paper_.get());
  SelectStrokeProcIdle(frame_.StrokeEngine());
  paper_->BindStrokeManager(true);
  if (DocumentToolWindow().BoundDocument() != this) BindToolWindow(paper_->Ready != 0);
  BindToolHandlers(false);
  UpdateTitle(false);
  const QPoint at = CursorPoint();
  UpdateCursor(at.x(), at.y());
}

void TDrawWindow::FormDeactivate() {
  if (paper_ && flow_ && paper_->InStroke()) {
    // A stroke in progress ends where the input last was.
    TStroke* stroke = paper_->CurrentStroke();
    TRectXYWH rect;
    if (stroke)
      paper_->StrokeInHand().EndStroke(TCommandContext::Interactive(*flow_), *stroke, rect);
  }
  // The recorder keeps the document's stroke manager, unrefreshed, until the
  // window is activated again.
  if (paper_) paper_->BindStrokeManager(false);
  ghost_.Erase();
}

void TDrawWindow::UpdateTitle(bool clearOnly) {
  if (clearOnly || !paper_) {
    for (int panel = 0; panel < 3; ++panel) frame_.SetStatusText({}, panel);
    return;
  }
  const std::string name = paper_->DocumentTitle();
  setWindowTitle(QString::fromStdString(name));
  std::vector<TDrawWindow*> others;
  std::vector<std::string> names;
  for (QMdiSubWindow* sub : frame_.DocumentsInOrder()) {
    auto* other = qobject_cast<TDrawWindow*>(sub->widget());
    if (!other || other == this || !other->paper_) continue;
    others.push_back(other);
    names.push_back(other->paper_->DocumentTitle());
  }
  const TSharedCaptions captions = NumberSharedCaptions(name, names);
  for (size_t i = 0; i < others.size(); ++i)
    if (!captions.others[i].empty())
      others[i]->setWindowTitle(QString::fromStdString(captions.others[i]));
  if (captions.own != name) setWindowTitle(QString::fromStdString(captions.own));
  frame_.ShowZoom(viewport_.ZoomRatio() * 100.0);
  frame_.ShowAngle(viewport_.PaperView().AngleDegrees);
  frame_.UpdateSizePanel();
}

void TDrawWindow::UpdateCursor(int32_t x, int32_t y) {
  IDocumentToolWindow& tools = DocumentToolWindow();
  const int32_t temporary = tools.TemporaryMode();
  const int32_t mode = temporary >= 0 ? temporary : tools.DrawingMode();
  ShowCursorAnswer(CanvasCursorAnswer(
      {mode, tools.CurrentTool(), profile_.BrushGhost, profile_.ShowGhostCenter},
      tools.CanvasCursorTables()));
  if (mode != kModeFreehandStroke && mode != kModeBrushSizeDrag) ghost_.Erase();

  TGrabberControl* grabber = tools.Grabber();
  if (!grabber) return;
  const bool wanted = mode == kModeGrab && profile_.UseGrabCtrl &&
                      (InputFlags() & kInputGrabberHeld) == 0 && !state_.IsPlaying();
  const bool shown = grabber->parentWidget() == this && grabber->isVisible();
  if (shown == wanted) return;
  if (!wanted) {
    grabber->hide();
    ghost_.Forget();
    update();
    return;
  }
  if (grabber->parentWidget() != this) grabber->setParent(this);
  if (tools.CurrentTool() == kToolGrab)
    grabber->move((width() - grabber->width()) / 2, (height() - grabber->height()) / 2);
  else if (mode != tools.DrawingMode())
    grabber->move(x - grabber->width() / 2, y - grabber->height() / 2);
  grabber->show();
  update();
}

void TDrawWindow::ShowCursorAnswer(const TToolAnswer& answer) {
  switch (answer.cursor) {
    case TToolCursor::Keep: return;
    case TToolCursor::Program: cursor_ = ProgramCursor(answer.cursorSlot); break;
    case TToolCursor::User:
      if (!DocumentToolWindow().UserCursor(cursor_)) cursor_ = ProgramCursor(answer.cursorSlot);
      break;
    case TToolCursor::Blank: cursor_ = QCursor(Qt::BlankCursor); break;
  }
  setCursor(cursor_);
}

void TDrawWindow::ViewCentreToNavigator() {
  if (!paper_) return;
  int32_t cx = 0, cy = 0;
  viewport_.PaperView().ViewCenter(viewport_.ClientWidth(), viewport_.ClientHeight(), cx, cy);
  DocumentToolWindow().SetViewCentre(cx, cy);
}

void TDrawWindow::RefreshCursor() {
  const QPoint at = CursorPoint();
  UpdateCursor(at.x(), at.y());
}

QPoint TDrawWindow::CursorPoint() const { return mapFromGlobal(QCursor::pos()); }

void TDrawWindow::RefreshViewAndPanels(bool canvasResized, bool navigatorOnly,
                                       int32_t redrawKind) {
  if (!paper_) return;
  if (canvasResized) viewport_.CanvasResized();
  viewport_.RefreshView(redrawKind != 0);
  if (TStroke* stroke = CurrentStroke())
    paper_->DrawingContext().SelectPlotProcs(*stroke, paper_.get());
  IDocumentToolWindow& tools = DocumentToolWindow();
  if (canvasResized) {
    tools.NavigatorCanvasSize(paper_->CanvasWidth(), paper_->CanvasHeight());
    tools.RefreshNavigator();
  } else if (navigatorOnly) {
    tools.RefreshNavigator();
  } else {
    tools.UpdateNavigatorState();
  }
  tools.RefreshLayerPanel();
  tools.RefreshMaskPanel();
}

// ---- the panels that show the document ------------------------------------------------------

void TDrawWindow::RefreshLayerPanel() { DocumentToolWindow().RefreshLayerPanel(); }
void TDrawWindow::RefreshMaskPanel() { DocumentToolWindow().RefreshMaskPanel(); }
void TDrawWindow::RedrawLayerList() { DocumentToolWindow().RedrawLayerList(); }
void TDrawWindow::RedrawMaskList() { DocumentToolWindow().RedrawMaskList(); }
void TDrawWindow::NavigatorCanvasSize(int32_t width, int32_t height) {
  DocumentToolWindow().NavigatorCanvasSize(width, height);
}
void TDrawWindow::RefreshNavigator() { DocumentToolWindow().RefreshNavigator(); }

// ---- close ----------------------------------------------------------------------------------

bool TDrawWindow::CloseQuery() {
  if (!paper_) return true;
  // A question names the document: it stands in front while it is asked.
  if (!buttonDragging_ && CloseQueryAction(state_.Facts(), state_.Modified(), paper_->Protected != 0) ==
                              TCloseAction::Ask)
    frame_.BringDocumentForward(this);
  return AnswerCloseQuery(state_.Facts(), buttonDragging_, state_.Modified(), paper_->Protected != 0,
                          paper_->DocumentTitle(), Messages(),
                          [this] { return saveAs ? saveAs(*this) : false; });
}

void TDrawWindow::closeEvent(QCloseEvent* event) {
  if (CloseQuery())
    event->accept();
  else
    event->ignore();
}

// ---- system commands and the frame ----------------------------------------------------------

bool TDrawWindow::eventFilter(QObject* watched, QEvent* event) {
  QMdiSubWindow* sub = SubWindow();
  if (watched != sub || !sub) return QWidget::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::WindowStateChange: {
      auto* change = static_cast<QWindowStateChangeEvent*>(event);
      // The frame's own layout changes (a state set back, the area hiding
      // its windows) are no requests.
      if (change->isOverride()) break;
      const Qt::WindowStates old = change->oldState();
      const Qt::WindowStates now = sub->windowState();
      // Dropped while the keyboard move runs or a button drags on the canvas.
      if (IgnoresSystemCommand(state_.Facts(), buttonDragging_)) {
        // Dropped: the state is set back before the sub-window acts on it.
        sub->overrideWindowState(old);
        return true;
      }
      if ((now & Qt::WindowMaximized) && !(old & Qt::WindowMaximized))
        profile_.childWinMax = true;
      else if ((old & Qt::WindowMaximized) && !(now & (Qt::WindowMaximized | Qt::WindowMinimized)))
        profile_.childWinMax = false;
      break;
    }
    case QEvent::Close:
      if (IgnoresSystemCommand(state_.Facts(), buttonDragging_)) {
        event->ignore();
        return true;
      }
      break;
    case QEvent::MouseButtonPress:
      // A press on the frame starts a move or a resize.
      state_.SetInSizeMove(true);
      break;
    case QEvent::MouseButtonRelease:
      if (state_.InSizeMove()) {
        state_.SetInSizeMove(false);
        const QPoint at = CursorPoint();
        UpdateCursor(at.x(), at.y());
      }
      break;
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

// ---- mouse ------------------------------------------------------------------------------------

void TDrawWindow::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (event->button() == Qt::LeftButton) {
    buttonDragging_ = true;
    if (DocumentToolWindow().DrawingMode() == kModeFreehandStroke && profile_.BrushGhost)
      ghost_.Draw(at.x(), at.y(), true);
  }
  Input().Press(ToolButtonOf(event->button()), false,
                ModifierBits(event->modifiers(), event->buttons()), {at.x(), at.y()});
  event->accept();
}

void TDrawWindow::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  // The circle follows the pointer in the freehand mode (when it is shown)
  // and in the brush-size mode.
  const int32_t mode = DocumentToolWindow().DrawingMode();
  if ((mode == kModeFreehandStroke && profile_.BrushGhost) || mode == kModeBrushSizeDrag)
    ghost_.Draw(at.x(), at.y(), true);
  const int32_t shift = ModifierBits(event->modifiers(), event->buttons());
  // Every move reaches the loupe; with a button down it may hold its place
  // (LoupeStroking).
  if (TToolSet* tools = toolHost_->Tools())
    tools->viewInput.TrackLoupe({at.x(), at.y()}, event->buttons() != Qt::NoButton);
  Input().Move(shift, {at.x(), at.y()});
  event->accept();
}

void TDrawWindow::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (event->button() == Qt::LeftButton) {
    buttonDragging_ = false;
    if (DocumentToolWindow().DrawingMode() == kModeFreehandStroke && profile_.BrushGhost)
      ghost_.Draw(at.x(), at.y(), true);
    else
      ghost_.Erase();
  }
  const TPoint point{at.x(), at.y()};
  Input().EndDrag(ToolButtonOf(event->button()), ModifierBits(event->modifiers(), event->buttons()),
                  &point);
  // The loupe held where the stroke began (LoupeStroking) shows where it
  // ended, with what it drew, once the button is up.
  if (TToolSet* tools = toolHost_->Tools())
    tools->viewInput.TrackLoupe(point, event->buttons() != Qt::NoButton);
  event->accept();
}

void TDrawWindow::leaveEvent(QEvent* event) {
  DocumentToolWindow().ClearCursorReadout();
  ghost_.Erase();
  QWidget::leaveEvent(event);
}

void TDrawWindow::wheelEvent(QWheelEvent* event) {
  // One zoom step about the view centre: in for a negative delta.
  const int delta = event->angleDelta().y();
  if (delta != 0 && paper_) {
    viewport_.ZoomStepAtCentre(delta);
    DocumentToolWindow().SetDisplayScale(viewport_.ZoomRatio());
  }
  event->accept();
}

// ---- painting ---------------------------------------------------------------------------------

void TDrawWindow::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QRect clip = event->rect();
  // 1. The margins beside the canvas.
  QRegion inner(rect());
  const std::array<QRect, 4> margins = MarginRects();
  for (const QRect& margin : margins)
    if (!margin.isEmpty()) {
      painter.fillRect(margin, QColor::fromRgb(kBackgroundColour));
      inner -= margin;
    }
  // 2. The view image over the rest; at zoom 1 without rotation, ants or
  // backdrop the canvas image itself, and the window's background colour
  // beside it.
  const bool direct = viewport_.ShowsCanvasDirectly();
  if (paper_ && !direct && viewport_.ViewStale()) {
    viewport_.SetViewStale(false);
    paper_->RebuildView();
  }
  QRect canvasOnView;
  if (direct) {
    const TPaperView& view = viewport_.PaperView();
    canvasOnView = QRect(view.ViewOriginX - view.ScrollX, view.ViewOriginY - view.ScrollY,
                         paper_->CanvasWidth(), paper_->CanvasHeight());
    painter.setClipRegion(inner.intersected(clip));
    const QRegion beside = QRegion(rect()) - QRegion(canvasOnView);
    for (const QRect& r : beside) painter.fillRect(r, QColor::fromRgb(paper_->OutsideColor() | 0xFF000000u));
    const QRect shown = canvasOnView.intersected(rect());
    if (!shown.isEmpty())
      BlitRectToCanvas(paper_->CanvasImage(),
                       {shown.x() - canvasOnView.x(), shown.y() - canvasOnView.y(), shown.width(),
                        shown.height()},
                       painter, shown.x(), shown.y());
    painter.setClipping(false);
  } else if (paper_ && paper_->ViewImage().IsValid()) {
    painter.setClipRegion(inner.intersected(clip));
    BlitToCanvas(paper_->ViewImage(), painter, 0, 0);
    painter.setClipping(false);
    const TTC& view = paper_->ViewImage();
    // Beyond a view image not yet at the client size.
    if (view.Width < width()) painter.fillRect(view.Width, 0, width() - view.Width, height(), QColor::fromRgb(kBackgroundColour));
    if (view.Height < height()) painter.fillRect(0, view.Height, width(), height() - view.Height, QColor::fromRgb(kBackgroundColour));
  } else {
    painter.fillRect(clip, QColor::fromRgb(kBackgroundColour));
  }
  // 3. The grabber of the active window, composited over the view.
  TGrabberControl* grabber = DocumentToolWindow().Grabber();
  if (grabber && grabber->parentWidget() == this && grabber->isVisible() && !state_.IsPlaying() &&
      frame_.ActiveDocument() == this) {
    QImage patch(grabber->size(), QImage::Format_RGB32);
    patch.fill(QColor::fromRgb(kBackgroundColour));
    if (direct) {
      // What the paint above put under the grabber.
      const QRect g = grabber->geometry().intersected(rect());
      for (int y = g.top(); y <= g.bottom(); ++y)
        for (int x = g.left(); x <= g.right(); ++x) {
          const bool inMargin = std::any_of(margins.begin(), margins.end(),
                                            [&](const QRect& m) { return m.contains(x, y); });
          if (inMargin) continue;
          const uint32_t pixel =
              canvasOnView.contains(x, y)
                  ? *PixelAddress32(paper_->CanvasImage(), x - canvasOnView.x(), y - canvasOnView.y())
                  : paper_->OutsideColor();
          patch.setPixel(x - grabber->x(), y - grabber->y(), pixel | 0xFF000000u);
        }
    } else if (paper_ && paper_->ViewImage().IsValid()) {
      const QRect g = grabber->geometry().intersected(QRect(0, 0, paper_->ViewImage().Width, paper_->ViewImage().Height));
      for (int y = g.top(); y <= g.bottom(); ++y)
        for (int x = g.left(); x <= g.right(); ++x)
          patch.setPixel(x - grabber->x(), y - grabber->y(),
                         *PixelAddress32(paper_->ViewImage(), x, y) | 0xFF000000u);
    }
    grabber->DrawTo(patch, 0, 0);
    painter.drawImage(grabber->pos(), patch);
  }
  // 4–5. The canvas input's overlay (the selection outline is part of the
  // view image).
  toolHost_->PaintOverlay(painter);
  // 6. The corner where the two bars meet.
  if (profile_.showScrollBar && paper_ && !viewport_.PaperView().IsRotated())
    painter.fillRect(width() - kVerticalBarWidth, height() - kHorizontalBarHeight,
                     kVerticalBarWidth, kHorizontalBarHeight, palette().color(QPalette::Button));
  // 7. The brush-size circle over everything.
  ghost_.Paint(painter);
}

void TDrawWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  ++resizing_;
  const auto done = qScopeGuard([this] { --resizing_; });
  QMdiSubWindow* sub = SubWindow();
  if (!paper_ || (sub && sub->isMinimized())) return;
  viewport_.SetClientSize(width(), height());
  viewport_.RepaintAt(viewport_.NeedsViewRebuild(), nullptr);
  const int32_t clientWidth = viewport_.ClientWidth(), clientHeight = viewport_.ClientHeight();
  int32_t cx = 0, cy = 0;
  viewport_.PaperView().ViewCenter(clientWidth, clientHeight, cx, cy);
  IDocumentToolWindow& tools = DocumentToolWindow();
  tools.ViewClientChanged(clientWidth, clientHeight, cx, cy);
  if (TGrabberControl* grabber = tools.Grabber(); grabber && grabber->parentWidget() == this)
    grabber->move((width() - grabber->width()) / 2, (height() - grabber->height()) / 2);
}

// ---- the view -----------------------------------------------------------------------------------

void TDrawWindow::ViewChanged(const TRectXYWH* rect) {
  if (rect) {
    update(rect->x, rect->y, rect->w, rect->h);
  } else {
    // Rendered whole: nothing of the view image is left from before.
    viewport_.SetViewStale(false);
    update();
  }
}

void TDrawWindow::UpdateNow() { PaintNow(); }

void TDrawWindow::PaintNow() {
  if (!isVisible()) return;
  if (resizing_ > 0)
    update();
  else
    repaint();
}

std::array<QRect, 4> TDrawWindow::MarginRects() const {
  const std::array<TRectXYWH, 4>& margins = viewport_.Margins();
  return {RectOf(margins[0]), RectOf(margins[1]), RectOf(margins[2]), RectOf(margins[3])};
}

TFrameMetrics TDrawWindow::FrameMetrics() const {
  TFrameMetrics frame;
  QMdiSubWindow* sub = SubWindow();
  if (!sub) return frame;
  QStyleOptionTitleBar option;
  option.initFrom(sub);
  frame.frameWidth = frame.frameHeight =
      sub->style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, sub);
  frame.captionHeight = sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, &option, sub);
  // Document windows stand beside the floating windows, not under them.
  const QRect free = frame_.FreeDocumentArea();
  frame.areaLeft = free.left();
  frame.areaTop = free.top();
  frame.areaWidth = free.width();
  frame.areaHeight = free.height();
  frame.toolWindowWidth = DocumentToolWindow().DockedWidth();
  return frame;
}

void TDrawWindow::SizeToCanvas(bool cascade) {
  QMdiSubWindow* sub = SubWindow();
  if (!sub || !paper_) return;
  auto* frameWindow = qobject_cast<TDocumentSubWindow*>(sub);
  const bool aside = sub->isMaximized() || sub->isMinimized();
  if (aside) {
    viewport_.InvalidateView(true);
    if (!frameWindow) {
      frame_.DocumentCascade() = (frame_.DocumentCascade() + 1) % kCascadeSteps;
      return;
    }
  }
  // A maximised or minimised window is given the place it would have in
  // its normal state, where a restore brings it.
  const QRect normal = frameWindow ? frameWindow->NormalPlace() : sub->geometry();
  const TFrameMetrics frame = FrameMetrics();
  TWindowPlacement placement{normal.x(), normal.y(), 0, 0};
  if (cascade) {
    const TPoint at = CascadePosition(frame_.DocumentCascade(),
                                      frame_.Area().subWindowList().size() <= 1, frame);
    placement.left = at.x;
    placement.top = at.y;
  } else if (aside) {
    frame_.DocumentCascade() = (frame_.DocumentCascade() + 1) % kCascadeSteps;
  }
  const TRatio zoom = viewport_.Zoom();
  SizeForCanvas(ZoomedExtent(paper_->CanvasWidth(), zoom),
                ZoomedExtent(paper_->CanvasHeight(), zoom), frame, placement);
  kp::KeepInsideFrame(frame, placement);
  if (cascade) StepBackOntoCascade(frame, placement);
  const QRect place(placement.left, placement.top, std::max(1, placement.width), std::max(1, placement.height));
  if (aside) {
    frameWindow->SetNormalPlace(place);
    centreWhenRestored_ = true;
    return;
  }
  ++resizing_;
  sub->setGeometry(place);
  --resizing_;
}

void TDrawWindow::KeepInsideFrame() {
  QMdiSubWindow* sub = SubWindow();
  if (!sub) return;
  TWindowPlacement placement{sub->x(), sub->y(), sub->width(), sub->height()};
  kp::KeepInsideFrame(FrameMetrics(), placement);
  sub->move(placement.left, placement.top);
}

// ---- the timer ------------------------------------------------------------------------------------

void TDrawWindow::TimerTick() {
  // The marching ants step into the view image; the paper has the window
  // repaint the rect they cover (ViewChanged), nothing else changed.
  if (paper_) paper_->StepOutlineAnts();
  ReleaseIdleWorkImage();
}

void TDrawWindow::ReleaseIdleWorkImage() {
  // Ticks of the main window's timer (50 ms) without a use of the work
  // image: painting on keeps it, a pause gives its memory back.
  // With the work image given back already, the composite's spare bands
  // (left by a composition since) go back at the next idle tick.
  constexpr int32_t kQuietTicks = 40;
  if (!paper_ || !flow_) return;
  if (flow_->IsReleased()) {
    TBandedTTC& composite = paper_->CompositeImage();
    if (!composite.HasSpareToTrim()) return;
    // The view and the navigator read the composite again and again while
    // the view scrolls or turns: what their reads mapped goes back once the
    // view has rested for a few ticks.
    constexpr int32_t kReadQuietTicks = 6;
    if (composite.Reads() != compositeReadsSeen_) {
      compositeReadsSeen_ = composite.Reads();
      compositeQuietTicks_ = 0;
      return;
    }
    if (++compositeQuietTicks_ < kReadQuietTicks) return;
  } else {
    if (flow_->Uses() != flowUsesSeen_) {
      flowUsesSeen_ = flow_->Uses();
      flowQuietTicks_ = 0;
      return;
    }
    if (++flowQuietTicks_ < kQuietTicks) return;
  }
  // A dialog, a nested loop or a held button may still work on it (a
  // filter's preview, a progress loop, a drag).
  if (!MayReleaseWorkImage(state_.Facts()) || !IsFigureIdle() || buttonDragging_ ||
      QGuiApplication::mouseButtons() != Qt::NoButton || QApplication::activeModalWidget() ||
      QApplication::activePopupWidget() || QThread::currentThread()->loopLevel() > 1)
    return;
  for (const QWidget* top : QApplication::topLevelWidgets())
    if (top->isVisible() && qobject_cast<const QDialog*>(top)) return;
  paper_->ReleaseWorkImage();
}

}  // namespace kp
