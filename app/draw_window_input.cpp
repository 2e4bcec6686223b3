// The document window's canvas input: the handler tables of the tool
// families, the press/drag/release protocol with its flag word, temporary
// tools, the lock while playing, the abort paths, autoscroll, stroke input
// and the document keys with the layer and selection fills.
#include <QApplication>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QRegion>
#include <QScrollBar>
#include <QTimer>
#include <array>
#include <cmath>

#include "app/draw_window.h"
#include "app/draw_window_tool_host.h"
#include "app/main_commands.h"
#include "app/main_form.h"
#include "app/playback_host.h"
#include "app/tablet_input.h"
#include "document/command_context.h"
#include "document/commands/fills.h"
#include "document/commands/layer_transform.h"
#include "document/document_picture.h"
#include "document/flow_image.h"
#include "document/paper_state.h"
#include "document/paper_view.h"
#include "model/canvas_input.h"
#include "model/tool_model.h"
#include "model/tools/freehand_tool.h"
#include "paint/stroke.h"
#include "paint/strokemngr.h"
#include "paint/tool_window.h"
#include "platform/desktop.h"
#include "raster/app_profile.h"
#include "raster/host.h"
#include "widgets/document_links.h"

namespace kp {

namespace {
int32_t gWarningBeeps = 0;

// Virtual keys of the document keys.
constexpr int kVkBack = 0x08, kVkReturn = 0x0D, kVkEscape = 0x1B, kVkInsert = 0x2D;
constexpr int kVkDelete = 0x2E, kVkF5 = 0x74, kVkF6 = 0x75;
constexpr int kVkAdd = 0x6B, kVkSubtract = 0x6D, kVkOemPlus = 0xBB, kVkOemMinus = 0xBD;
}  // namespace

void WarningBeep() {
  ++gWarningBeeps;
  QApplication::beep();
}

int32_t WarningBeepCount() { return gWarningBeeps; }

void TMainForm::NoteStrokeInputTime() {
  const uint32_t now = Clock().Milliseconds();
  strokeInputTime_ = now;
  // The panels of the tool window wait a while after a stroke.
  if (TPlaybackHost* host = CurrentPlaybackHost()) host->Driver().NoteStrokeInput(now);
}

// ---- the families' handlers ------------------------------------------------------------------

void TDrawWindow::BindToolHandlers(bool notifyLeave) { Input().Bind(notifyLeave); }

void TDrawWindow::BindIdleHandlers() { Input().BindIdle(); }

TToolInput& TDrawWindow::Input() { return toolHost_->Input(); }
const TToolInput& TDrawWindow::Input() const { return toolHost_->CanvasInput(); }
uint16_t TDrawWindow::InputFlags() const { return Input().flags; }
void TDrawWindow::SetInputFlags(uint16_t flags) { Input().flags = flags; }

namespace {

// The canvas corners in client coordinates, which clip every overlay.
QRegion CanvasRegionOf(const TPaper* paper) {
  if (!paper) return {};
  const float w = float(TPaperState::Of(*paper).CanvasWidth()),
              h = float(TPaperState::Of(*paper).CanvasHeight());
  QPolygon corners;
  for (TFloatPoint p : {TFloatPoint{0, 0}, TFloatPoint{w, 0}, TFloatPoint{w, h}, TFloatPoint{0, h}}) {
    TPaperState::Of(*paper).View().CanvasToWindow(p);
    corners << QPoint(SaturateToInt32(std::nearbyint(double(p.x))),
                      SaturateToInt32(std::nearbyint(double(p.y))));
  }
  return QRegion(corners, Qt::WindingFill);
}

}  // namespace

// The overlay: the bound family (drag, shape, fill or selection tools) draws
// its rubber band over the view.
void TDrawWindowToolHost::PaintOverlay(QPainter& painter) {
  const TFigurePointList& figure = figure_;
  const TToolFamily family = input_.BoundFamily();
  if (!(input_.flags & inputflag::Overlay) || figure.Count() <= 0 || !figure.Allocated() ||
      (family != kDragFamily && !IsFigureFamily(family)))
    return;
  painter.save();
  painter.setClipRegion(CanvasRegionOf(w_.HasPaper() ? &w_.Paper() : nullptr));
  // The rubber band: a dotted hairline whose gaps are white.
  QPen pen(Qt::DotLine);
  pen.setWidth(0);
  pen.setColor(Qt::black);
  painter.setPen(pen);
  painter.setBackground(Qt::white);
  painter.setBackgroundMode(Qt::OpaqueMode);
  painter.setBrush(Qt::NoBrush);
  if (family == kDragFamily) {
    // The drag tool answers the band's shape: the gradation's line or the
    // crop's rectangle.
    const auto point = [&figure](int32_t i) { return QPoint(figure[i].x, figure[i].y); };
    const int32_t shape = tools_ ? tools_->drag.BandShape() : 0;
    if (shape == 2) {
      const QPoint line[2] = {point(0), point(1)};
      painter.drawPolyline(line, 2);
    } else if (shape == 4) {
      const QPoint corners[4] = {point(0), point(1), point(2), point(3)};
      painter.drawPolygon(corners, 4);
    }
  } else if (TToolSet* tools = Tools()) {
    DrawFigureOverlay(painter, figure, tools->figureInput.Overlay());
  }
  painter.restore();
}

// ---- temporary tools -------------------------------------------------------------------------

bool TDrawWindow::IsTemporaryToolActive() const { return Input().TemporaryToolActive(); }

// The keys held now choose the temporary tool for the current drawing mode
// (false: none); with the press point, a selection tool pressed inside the
// selection moves it.
bool TDrawWindowToolHost::TemporaryToolOfKeys(TTemporaryTool& tool, const TPoint* point) {
  const TPaper* paper = w_.HasPaper() ? &w_.Paper() : nullptr;
  THeldKeys held;
  IKeyState& keys = Keys();
  const int32_t mods = keys.ModifierState();
  held.ctrl = (mods & kModCtrl) != 0;
  held.alt = (mods & kModAlt) != 0;
  held.shift = (mods & kModShift) != 0;
  held.space = keys.IsKeyDown(vk::Space);
  const int32_t mode = DocumentToolWindow().DrawingMode();
  TTemporaryToolFacts facts;
  facts.scheme = w_.Profile().ShortcutMode;
  facts.family = FamilyOfMode(mode);
  facts.index = IndexInFamily(mode);
  facts.hasMask = paper && TPaperState::Of(*paper).HasCurrentMask();
  // A press of a selection tool inside the selection moves it.
  facts.noSelectionMove = point == nullptr;
  facts.cursorInSelection =
      point && facts.hasMask && TPaperState::Of(*paper).SelectionValueAt(*point) > 0;
  return ChooseTemporaryTool(held, facts, tool);
}

// ---- abandoned drags -------------------------------------------------------------------------

void TDrawWindow::AbortInput() { Input().Abort(); }

// ---- autoscroll --------------------------------------------------------------------------

bool TDrawWindow::AutoScrollRunning() const { return toolHost_->AutoScrollRunning(); }
void TDrawWindow::SetAutoScroll(bool on) { toolHost_->SetAutoScroll(on); }

bool TDrawWindowToolHost::AutoScrollRunning() const {
  return autoScrollTimer_ && autoScrollTimer_->isActive();
}

void TDrawWindowToolHost::SetAutoScroll(bool on) {
  if (!on) {
    if (autoScrollTimer_) autoScrollTimer_->stop();
    return;
  }
  if (!autoScrollTimer_) {
    autoScrollTimer_ = std::make_unique<QTimer>();
    autoScrollTimer_->setInterval(100);
    QObject::connect(autoScrollTimer_.get(), &QTimer::timeout, [this] { AutoScrollTick(); });
  }
  if (!autoScrollTimer_->isActive()) autoScrollTimer_->start();
}

void TDrawWindowToolHost::AutoScrollTick() {
  if (!w_.HasPaper()) return;
  TDocumentViewport& viewport = w_.Viewport();
  const QPoint at = w_.CursorPoint();
  TPoint delta;
  const TRectXYWH client{0, 0, viewport.ClientWidth(), viewport.ClientHeight()};
  if (!AutoScrollDelta(w_.Profile().useAutoScroll, client, {at.x(), at.y()}, delta)) return;
  viewport.SuspendAntialias();
  autoScrolled_ = true;
  viewport.ScrollTo(w_.HorizontalBar().value() - delta.x, w_.VerticalBar().value() - delta.y);
  pressPoint_ = {pressPoint_.x + delta.x, pressPoint_.y + delta.y};
  figure_.Offset(delta.x, delta.y);
  figureLast_ = {figureLast_.x + delta.x, figureLast_.y + delta.y};
}

// ---- the tools' host ---------------------------------------------------------------------------

TDrawWindowToolHost::TDrawWindowToolHost(TDrawWindow& window) : w_(window), input_(*this) {}

TDrawWindowToolHost::~TDrawWindowToolHost() = default;

TToolSet* TDrawWindowToolHost::Tools() {
  if (!w_.HasPaper() || !w_.FlowImage()) return nullptr;
  if (!tools_)
    tools_ = std::make_unique<TToolSet>(w_.Paper(), *w_.FlowImage(), *this, *this, *this, *this,
                                        *this, *this);
  return tools_.get();
}

bool TDrawWindowToolHost::IsPlaying() const { return w_.State().IsPlaying(); }
bool TDrawWindowToolHost::ModifierHeld() const {
  IKeyState& keys = Keys();
  return (keys.ModifierState() & (kModShift | kModAlt | kModCtrl)) != 0 ||
         keys.IsKeyDown(vk::Space);
}
void TDrawWindowToolHost::SetCanvasCursor(int32_t x, int32_t y) { w_.Frame().SetCanvasCursor(x, y); }
void TDrawWindowToolHost::NoteStrokeInput() { w_.Frame().NoteStrokeInputTime(); }
void TDrawWindowToolHost::MarkModified() { w_.SetModified(true); }
void TDrawWindowToolHost::StrokeEnded() {
  if (!w_.State().IsPlaying()) w_.RefreshLayerPanel();
  w_.RefreshNavigator();
}
TStroke* TDrawWindowToolHost::CurrentStroke() { return w_.CurrentStroke(); }
bool TDrawWindowToolHost::PenNear() const { return TabletPenInProximity(); }
void TDrawWindowToolHost::DragMoved() { w_.SetAutoScroll(true); }
void TDrawWindowToolHost::DragEnded() { w_.Viewport().ResumeAntialias(); }

void TDrawWindowToolHost::SuspendAntialias() { w_.Viewport().SuspendAntialias(); }
void TDrawWindowToolHost::RestoreAntialias() { w_.Viewport().RestoreAntialias(); }
int32_t TDrawWindowToolHost::ViewWidth() const { return w_.Viewport().PaperView().ClientWidth; }
int32_t TDrawWindowToolHost::ViewHeight() const { return w_.Viewport().PaperView().ClientHeight; }
float TDrawWindowToolHost::ViewAngle() const { return w_.Viewport().PaperView().ViewAngle; }
void TDrawWindowToolHost::SetViewRotation(bool keepCentre, float degrees) {
  w_.SetViewRotation(keepCentre, degrees);
}
void TDrawWindowToolHost::ViewSettled() {
  TDocumentViewport& viewport = w_.Viewport();
  if (IDocumentPicture::Of(w_.Paper()).UseAntialiasedView(viewport.PaperView()))
    viewport.RefreshView(true);
}
float TDrawWindowToolHost::NibSize() const { return DocumentToolWindow().NibSize(); }
void TDrawWindowToolHost::NibRadiusRange(float& lower, float& upper) const {
  DocumentToolWindow().NibRadiusRange(lower, upper);
}
void TDrawWindowToolHost::SetNibSize(float size) { DocumentToolWindow().SetNibSizeValue(size); }

bool TDrawWindowToolHost::HasDocument() const { return w_.HasPaper(); }
TTool* TDrawWindowToolHost::ToolOf(TToolFamily family) {
  TToolSet* tools = Tools();
  return tools ? tools->ToolOf(family) : nullptr;
}
TFloatPoint TDrawWindowToolHost::CanvasPointOf(TPoint client) const {
  return w_.ToCanvas(float(client.x), float(client.y), false);
}
int32_t TDrawWindowToolHost::DrawingMode() const { return DocumentToolWindow().DrawingMode(); }
void TDrawWindowToolHost::SetDrawingMode(int32_t mode, bool notifyLeave) {
  DocumentToolWindow().SetDrawingMode(mode, notifyLeave);
}

// The families' other handlers are the tool set's; a cursor they answer is
// shown over the view.
void TDrawWindowToolHost::MouseSlot(TToolFamily family, TToolSlot slot, int32_t shift, TPoint at) {
  if (TToolSet* tools = Tools()) w_.ShowCursorAnswer(tools->Mouse(family, slot, shift, at));
}

void TDrawWindowToolHost::KeySlot(TToolFamily family, int key) {
  if (TToolSet* tools = Tools()) tools->Key(family, key);
}

// The drag family leaves through its tool; every other family's drags end
// at the point (or are abandoned without one).
void TDrawWindowToolHost::LeaveSlot(TToolFamily family, const TPoint* at) {
  if (family != kDragFamily)
    input_.CancelDrags(at);
  else if (TToolSet* tools = Tools())
    tools->drag.Leave(at);
}

int32_t TDrawWindowToolHost::MiddleButtonAction() const { return w_.Profile().mouseMBtnFunc; }
TPoint TDrawWindowToolHost::CursorPoint() const {
  const QPoint at = w_.CursorPoint();
  return {at.x(), at.y()};
}
void TDrawWindowToolHost::SetPressPoint(TPoint point) { pressPoint_ = point; }
void TDrawWindowToolHost::Beep() { WarningBeep(); }
// The open stroke abandoned (nothing drawn, recorded or left open), then
// the drag tool's drag.
void TDrawWindowToolHost::AbandonDrag() {
  if (w_.HasPaper() && w_.FlowImage()) {
    if (TToolSet* tools = Tools()) tools->freehand.Abandon();
    w_.SetStrokeState(false, 0);
  }
  if (TToolSet* tools = Tools()) tools->drag.Abandon();
}
void TDrawWindowToolHost::EndDragCleanup() {
  TDocumentViewport& viewport = w_.Viewport();
  if (autoScrolled_ && w_.HasPaper() && !viewport.PaperView().IsRotated())
    viewport.RefreshView(true);
  autoScrolled_ = false;
  if (autoScrollTimer_) autoScrollTimer_->stop();
}
void TDrawWindowToolHost::RefreshView(bool rebuild) { w_.Viewport().RefreshView(rebuild); }
void TDrawWindowToolHost::UpdateCursor(TPoint point) { w_.UpdateCursor(point.x, point.y); }

TFloatPoint TDrawWindow::ToCanvas(float x, float y, bool screen) const {
  if (screen) {
    const QPoint origin = mapToGlobal(QPoint(0, 0));
    x -= float(origin.x());
    y -= float(origin.y());
  }
  viewport_.PaperView().WindowToCanvas(viewport_.ClientWidth(), viewport_.ClientHeight(), x, y);
  return {x, y};
}

int32_t TDrawWindow::StrokePointInput(TStroke& stroke, bool screen, float x, float y,
                                      float pressure) {
  TToolSet* tools = toolHost_->Tools();
  if (!tools) return -1;
  const TFloatPoint at = ToCanvas(x, y, screen);
  return tools->freehand.AddPoint(stroke, at.x, at.y, pressure);
}

void TDrawWindow::EndStrokeInput(TStroke& stroke, bool screen, float x, float y) {
  TToolSet* tools = toolHost_->Tools();
  if (!tools) return;
  const TFloatPoint at = ToCanvas(x, y, screen);
  tools->freehand.EndAt(stroke, at.x, at.y);
}

// ---- Qt's events ---------------------------------------------------------------------------

void TDrawWindow::mouseDoubleClickEvent(QMouseEvent* event) {
  Input().Press(ToolButtonOf(event->button()), true,
                ModifierBits(event->modifiers(), event->buttons()),
                {event->position().toPoint().x(), event->position().toPoint().y()});
  event->accept();
}

bool TDrawWindow::event(QEvent* event) {
  // A drag that loses the mouse (another window took it, the window lost
  // the activation, a modal dialog came over it, the window hid) is
  // abandoned.
  const QEvent::Type type = event->type();
  if ((type == QEvent::UngrabMouse || type == QEvent::WindowDeactivate || type == QEvent::WindowBlocked ||
       type == QEvent::Hide) &&
      (Input().flags & (inputflag::LeftDrag | inputflag::RightDrag | inputflag::MiddleDrag)))
    AbortInput();
  return QWidget::event(event);
}

// ---- document keys -------------------------------------------------------------------------

bool TDrawWindow::HandleDocumentKey(int key, bool autoRepeat) {
  if (!paper_) return false;
  // A held key's repeats are no document key, but the tool still has them
  // (a held arrow goes on moving a layer).
  if (autoRepeat) {
    Input().Key(key);
    return false;
  }
  const int32_t mods = Keys().ModifierState();
  const bool shift = (mods & kModShift) != 0, ctrl = (mods & kModCtrl) != 0;
  switch (key) {
    case kVkBack:
    case kVkDelete: {
      const int32_t layer = TPaperState::Of(*paper_).CurrentLayerIndex();
      if (CanFillSelection(*this))
        return FillSelection(layer, TPaperState::Of(*paper_).BackgroundColor(), true, true);
      if (!CanEditDocument(true, false, true)) return false;
      CClearLayerCommand(layer).Run(*paper_, TCommandContext::Interactive(flow_.get()));
      RefreshViewAndPanels(false, true, 1);
      return true;
    }
    case kVkEscape:
    case kVkReturn:
      if (state_.IsPlaying() && !ctrl) {
        const bool paused = state_.IsPlaybackPaused();
        if (state_.IsNewFormatPlayback() && playback)
          playback->Control().SetPlaybackPaused(!paused);
        else
          state_.SetPlaying(true, state_.IsNewFormatPlayback(), !paused);
        return true;
      }
      // The tool's: the keyboard move ends, a drag is abandoned (a stroke
      // with it).
      return Input().EndingKey(key);
    case kVkInsert: {
      uint32_t primary = 0, secondary = 0;
      ToolWindow().ToolColors(primary, secondary);
      return FillCurrentLayer(TPaperState::Of(*paper_).CurrentLayerIndex(),
                              shift ? secondary : primary, true, true);
    }
    // Zoom about the view centre: Ctrl with plus or minus (not while the
    // window is minimised), F5 in whatever the modifiers, F6 out; Ctrl+F6
    // goes to the next document window, Ctrl+Shift+F6 to the previous.
    case kVkAdd:
    case kVkOemPlus:
    case kVkSubtract:
    case kVkOemMinus:
      if (!ctrl) return false;
      if (!(SubWindow() && SubWindow()->isMinimized()) && !isMinimized())
        ZoomStepAt(QPoint(viewport_.ClientWidth() / 2, viewport_.ClientHeight() / 2),
                   key == kVkAdd || key == kVkOemPlus);
      return true;
    case kVkF5:
      ZoomStepAt(QPoint(viewport_.ClientWidth() / 2, viewport_.ClientHeight() / 2), true);
      return true;
    case kVkF6:
      if (!ctrl)
        ZoomStepAt(QPoint(viewport_.ClientWidth() / 2, viewport_.ClientHeight() / 2), false);
      else if (shift)
        frame_.Area().activatePreviousSubWindow();
      else
        frame_.Area().activateNextSubWindow();
      return true;
    // The main window's filter repeat (Ctrl+Alt+F) and one-click new layer
    // (Shift+Ctrl+Alt+N), through its commands: nothing while their update
    // says no.
    case 'F':
      if (!ctrl || !(mods & kModAlt)) return false;
      frame_.Commands().Execute("ActFilterRepeat");
      return true;
    case 'N':
      if (!ctrl || !shift || !(mods & kModAlt)) return false;
      frame_.Commands().Execute("actLyrNewStd");
      return true;
    case vk::Left:
    case vk::Up:
    case vk::Right:
    case vk::Down:
      Input().Key(key);
      return true;
    default:
      // The tool has every other key (Space ends a keyboard move).
      Input().Key(key);
      return false;
  }
}

// ---- fills ---------------------------------------------------------------------------------

bool CanFillSelection(TDrawWindow& window) {
  TPaper& paper = window.Paper();
  // Asked of the document too, as the key's other branch does: no fill
  // into a playing document or beside the open text window.
  return TPaperState::Of(paper).SelectionEnabled && TPaperState::Of(paper).HasSelection() &&
         !window.State().IsDragging() && window.CanEditDocument(true, false, true);
}

bool TDrawWindow::FillCurrentLayer(int32_t layerIndex, uint32_t colour, bool check, bool record) {
  if (!paper_ || !TPaperState::Of(*paper_).LayerAt(layerIndex)) return false;
  if (check && !CanEditDocument(false, false, false)) return false;
  if (!CFillLayerCommand(layerIndex, colour, true)
           .Run(*paper_, TCommandContext{flow_.get(), record}))
    return false;
  viewport_.RefreshView(true);
  RefreshLayerPanel();
  return true;
}

bool TDrawWindow::FillSelection(int32_t layerIndex, uint32_t colour, bool recordFill, bool record) {
  if (!paper_ || !CanFillSelection(*this)) return false;
  if (!CFillSelectionCommand(layerIndex, colour)
           .Run(*paper_, TCommandContext{flow_.get(), recordFill && record}))
    return false;
  viewport_.RefreshView(true);
  RefreshLayerPanel();
  return true;
}

}  // namespace kp
