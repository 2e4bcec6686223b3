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

void TDrawWindow::BindToolHandlers(bool notifyLeave) { input_.Bind(notifyLeave); }

void TDrawWindow::BindIdleHandlers() { input_.BindIdle(); }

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
  const TFigurePointList& figure = w_.figure_;
  const int32_t family = w_.input_.BoundFamily();
  if (!(w_.input_.flags & inputflag::Overlay) || figure.Count() <= 0 || !figure.Allocated() ||
      family < 5 || family > 8)
    return;
  painter.save();
  painter.setClipRegion(CanvasRegionOf(w_.paper_.get()));
  // The rubber band: a dotted hairline whose gaps are white.
  QPen pen(Qt::DotLine);
  pen.setWidth(0);
  pen.setColor(Qt::black);
  painter.setPen(pen);
  painter.setBackground(Qt::white);
  painter.setBackgroundMode(Qt::OpaqueMode);
  painter.setBrush(Qt::NoBrush);
  if (family == 5) {
    // The drag tool answers the band's shape: the gradation's line or the
    // crop's rectangle.
    const auto point = [&figure](int32_t i) { return QPoint(figure[i].x, figure[i].y); };
    const int32_t shape = w_.tools_ ? w_.tools_->drag.BandShape() : 0;
    if (shape == 2) {
      const QPoint line[2] = {point(0), point(1)};
      painter.drawPolyline(line, 2);
    } else if (shape == 4) {
      const QPoint corners[4] = {point(0), point(1), point(2), point(3)};
      painter.drawPolygon(corners, 4);
    }
  } else if (TToolSet* tools = w_.Tools()) {
    DrawFigureOverlay(painter, figure, tools->figureInput.Overlay());
  }
  painter.restore();
}

// ---- temporary tools -------------------------------------------------------------------------

bool TDrawWindow::IsTemporaryToolActive() const { return input_.TemporaryToolActive(); }

// The keys held now choose the temporary tool for the current drawing mode
// (false: none); with the press point, a selection tool pressed inside the
// selection moves it.
bool TDrawWindowToolHost::TemporaryToolOfKeys(TTemporaryTool& tool, const TPoint* point) {
  const TPaper* paper = w_.paper_.get();
  THeldKeys held;
  IKeyState& keys = Keys();
  const int32_t mods = keys.ModifierState();
  held.ctrl = (mods & kModCtrl) != 0;
  held.alt = (mods & kModAlt) != 0;
  held.shift = (mods & kModShift) != 0;
  held.space = keys.IsKeyDown(vk::Space);
  const int32_t mode = DocumentToolWindow().DrawingMode();
  TTemporaryToolFacts facts;
  facts.scheme = w_.profile_.ShortcutMode;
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

void TDrawWindow::AbortInput() { input_.Abort(); }


// ---- autoscroll --------------------------------------------------------------------------

bool TDrawWindow::AutoScrollRunning() const { return autoScrollTimer_ && autoScrollTimer_->isActive(); }

// ---- the tools' host ---------------------------------------------------------------------------

bool TDrawWindowToolHost::IsPlaying() const { return w_.IsPlaying(); }
bool TDrawWindowToolHost::ModifierHeld() const {
  IKeyState& keys = Keys();
  return (keys.ModifierState() & (kModShift | kModAlt | kModCtrl)) != 0 ||
         keys.IsKeyDown(vk::Space);
}
void TDrawWindowToolHost::SetCanvasCursor(int32_t x, int32_t y) { w_.Frame().SetCanvasCursor(x, y); }
void TDrawWindowToolHost::NoteStrokeInput() { w_.Frame().NoteStrokeInputTime(); }
void TDrawWindowToolHost::MarkModified() { w_.SetModified(true); }
void TDrawWindowToolHost::StrokeEnded() {
  if (!w_.IsPlaying()) w_.RefreshLayerPanel();
  w_.RefreshNavigator();
}
TStroke* TDrawWindowToolHost::CurrentStroke() { return w_.CurrentStroke(); }
bool TDrawWindowToolHost::PenNear() const { return TabletPenInProximity(); }
void TDrawWindowToolHost::DragMoved() { w_.SetAutoScroll(true); }
void TDrawWindowToolHost::DragEnded() { w_.RestoreAntialias(); }

void TDrawWindowToolHost::SuspendAntialias() { w_.SuspendAntialias(); }
void TDrawWindowToolHost::RestoreAntialias() { w_.RestoreAntialias(); }
int32_t TDrawWindowToolHost::ViewWidth() const { return w_.PaperView().ClientWidth; }
int32_t TDrawWindowToolHost::ViewHeight() const { return w_.PaperView().ClientHeight; }
float TDrawWindowToolHost::ViewAngle() const { return w_.PaperView().ViewAngle; }
void TDrawWindowToolHost::SetViewRotation(bool keepCentre, float degrees) {
  w_.SetViewRotation(keepCentre, degrees);
}
void TDrawWindowToolHost::ViewSettled() {
  if (IDocumentPicture::Of(w_.Paper()).UseAntialiasedView(w_.PaperView())) w_.RefreshView(true);
}
float TDrawWindowToolHost::NibSize() const { return DocumentToolWindow().NibSize(); }
void TDrawWindowToolHost::NibRadiusRange(float& lower, float& upper) const {
  DocumentToolWindow().NibRadiusRange(lower, upper);
}
void TDrawWindowToolHost::SetNibSize(float size) { DocumentToolWindow().SetNibSizeValue(size); }

bool TDrawWindowToolHost::HasDocument() const { return w_.paper_ != nullptr; }
// The families that are tool objects on the document.
TTool* TDrawWindowToolHost::ToolOf(int32_t family) {
  TToolSet* tools = w_.Tools();
  if (!tools) return nullptr;
  if (family == 0) return &tools->freehand;
  if (family == 5) return &tools->drag;
  if (family >= 6 && family <= 8) return &tools->figureInput;
  if (family == 4 || family == 9) return &tools->click;
  return nullptr;
}
TFloatPoint TDrawWindowToolHost::CanvasPointOf(TPoint client) const {
  return w_.ToCanvas(float(client.x), float(client.y), false);
}
int32_t TDrawWindowToolHost::DrawingMode() const { return DocumentToolWindow().DrawingMode(); }
void TDrawWindowToolHost::SetDrawingMode(int32_t mode, bool notifyLeave) {
  DocumentToolWindow().SetDrawingMode(mode, notifyLeave);
}

// The families' handlers the window keeps, by family (tool_model's
// numbering) and slot; a family without the slot does nothing.
void TDrawWindowToolHost::MouseSlot(int32_t family, TToolSlot slot, int32_t shift, TPoint at) {
  const QPoint point(at.x, at.y);
  TDrawWindow& w = w_;
  using S = TToolSlot;
  // The zoom, pick and view families are the view input's; so are the
  // double click (the grabber's scale), the hover (the cursor readout) and
  // the right button's pick of the families that have nothing else there.
  TToolSet* tools = w.Tools();
  if (!tools) return;
  const auto common = [&] { tools->viewInput.Mouse(0, slot, shift, at); };
  switch (family) {
    case 0:  // freehand (its drag is the tool object's)
      common();
      break;
    case 1:  // zoom
    case 2:  // pick
    case 3:  // view
      tools->viewInput.Mouse(family, slot, shift, at);
      break;
    case 4:  // seeds (the press is the tool's)
      if (slot != S::Hover) common();
      else if (TToolSet* tools = w.Tools()) ShowCursor(ProgramCursorAnswer(tools->click.Hover(shift, at)));
      break;
    case 9:  // text (the press is the tool's)
      common();
      break;
    case 5:  // drag and move (its left drag is the tool object's)
      if (slot == S::RightDown) {
        tools->drag.RightPress(shift, at);
      } else if (slot != S::LeftDown && slot != S::LeftDrag && slot != S::LeftUp) {
        common();
      }
      break;
    case 6:  // shapes
    case 7:  // figure fills
    case 8:  // figure selections (press, drag and release are the tool's)
      if (TToolSet* tools = w.Tools()) {
        TFigureInputTool& figure = tools->figureInput;
        if (slot == S::LeftDouble) figure.DoubleClick(shift, at);
        else if (slot == S::RightDown) figure.RightPress(shift, at);
        else if (slot == S::Hover) ShowCursor(ProgramCursorAnswer(figure.Hover(shift, at)));
      }
      break;
    default: break;  // idle, and the families that wait for their tools
  }
}

void TDrawWindowToolHost::KeySlot(int32_t family, int key) {
  switch (family) {
    case 3:
      if (TToolSet* tools = w_.Tools()) tools->viewInput.Key(key);
      break;
    case 5:
      if (TToolSet* tools = w_.Tools()) tools->drag.Key(key);
      break;
    case 6:
    case 7:
    case 8:
      if (TToolSet* tools = w_.Tools()) tools->figureInput.Key(key);
      break;
    default: break;
  }
}

void TDrawWindowToolHost::LeaveSlot(int32_t family, const TPoint* at) {
  TToolSet* tools = family == 5 ? w_.Tools() : nullptr;
  if (tools)
    tools->drag.Leave(at);
  else if (family != 5)
    w_.input_.CancelDrags(at);
}

int32_t TDrawWindowToolHost::MiddleButtonAction() const { return w_.profile_.mouseMBtnFunc; }
TPoint TDrawWindowToolHost::CursorPoint() const {
  const QPoint at = w_.CursorPoint();
  return {at.x(), at.y()};
}
void TDrawWindowToolHost::SetPressPoint(TPoint point) { w_.pressPoint_ = QPoint(point.x, point.y); }
void TDrawWindowToolHost::Beep() { WarningBeep(); }
// The open stroke abandoned (nothing drawn, recorded or left open), then
// the drag tool's drag.
void TDrawWindowToolHost::AbandonDrag() {
  if (w_.paper_ && w_.flow_) {
    if (TToolSet* tools = w_.Tools()) tools->freehand.Abandon();
    w_.SetStrokeState(false, 0);
  }
  if (TToolSet* tools = w_.Tools()) tools->drag.Abandon();
}
void TDrawWindowToolHost::EndDragCleanup() {
  if (w_.autoScrolled_ && w_.paper_ && !w_.PaperView().IsRotated()) w_.RefreshView(true);
  w_.autoScrolled_ = false;
  if (w_.autoScrollTimer_) w_.autoScrollTimer_->stop();
}
void TDrawWindowToolHost::RefreshView(bool rebuild) { w_.RefreshView(rebuild); }
void TDrawWindowToolHost::UpdateCursor(TPoint point) { w_.UpdateCursor(point.x, point.y); }

TToolSet* TDrawWindow::Tools() {
  if (!paper_ || !flow_) return nullptr;
  if (!tools_)
    tools_ = std::make_unique<TToolSet>(*paper_, *flow_, *toolHost_, *toolHost_, *toolHost_,
                                        *toolHost_, *toolHost_, *toolHost_);
  return tools_.get();
}

TFloatPoint TDrawWindow::ToCanvas(float x, float y, bool screen) const {
  if (screen) {
    const QPoint origin = mapToGlobal(QPoint(0, 0));
    x -= float(origin.x());
    y -= float(origin.y());
  }
  PaperView().WindowToCanvas(clientWidth_, clientHeight_, x, y);
  return {x, y};
}

int32_t TDrawWindow::StrokePointInput(TStroke& stroke, bool screen, float x, float y,
                                      float pressure) {
  TToolSet* tools = Tools();
  if (!tools) return -1;
  const TFloatPoint at = ToCanvas(x, y, screen);
  return tools->freehand.AddPoint(stroke, at.x, at.y, pressure);
}

void TDrawWindow::EndStrokeInput(TStroke& stroke, bool screen, float x, float y) {
  TToolSet* tools = Tools();
  if (!tools) return;
  const TFloatPoint at = ToCanvas(x, y, screen);
  tools->freehand.EndAt(stroke, at.x, at.y);
}

void TDrawWindow::SetAutoScroll(bool on) {
  if (!on) {
    if (autoScrollTimer_) autoScrollTimer_->stop();
    return;
  }
  if (!autoScrollTimer_) {
    autoScrollTimer_ = new QTimer(this);
    autoScrollTimer_->setInterval(100);
    // Each tick scrolls the view toward the cursor outside the client area
    // and moves the press point and the figure with it.
    connect(autoScrollTimer_, &QTimer::timeout, this, [this] {
      if (!paper_) return;
      const QPoint at = CursorPoint();
      TPoint delta;
      const TRectXYWH client{0, 0, clientWidth_, clientHeight_};
      if (!AutoScrollDelta(profile_.useAutoScroll, client, {at.x(), at.y()}, delta)) return;
      SuspendAntialias();
      autoScrolled_ = true;
      ScrollTo(hBar_->value() - delta.x, vBar_->value() - delta.y);
      pressPoint_ += QPoint(delta.x, delta.y);
      figure_.Offset(delta.x, delta.y);
      figureLast_ += QPoint(delta.x, delta.y);
    });
  }
  if (!autoScrollTimer_->isActive()) autoScrollTimer_->start();
}

// ---- Qt's events ---------------------------------------------------------------------------

void TDrawWindow::mouseDoubleClickEvent(QMouseEvent* event) {
  input_.Press(ToolButtonOf(event->button()), true,
               ModifierBits(event->modifiers(), event->buttons()),
               {event->position().toPoint().x(), event->position().toPoint().y()});
  event->accept();
}

bool TDrawWindow::event(QEvent* event) {
  // A drag that loses the mouse (another window took it, the window lost
  // the activation) is abandoned.
  if ((event->type() == QEvent::UngrabMouse || event->type() == QEvent::WindowDeactivate) &&
      (input_.flags & (inputflag::LeftDrag | inputflag::RightDrag | inputflag::MiddleDrag)))
    AbortInput();
  return QWidget::event(event);
}

// ---- document keys -------------------------------------------------------------------------

bool TDrawWindow::HandleDocumentKey(int key, bool autoRepeat) {
  if (!paper_) return false;
  // A held key's repeats are no document key, but the tool still has them
  // (a held arrow goes on moving a layer).
  if (autoRepeat) {
    input_.Key(key);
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
      if (playing_ && !ctrl) {
        if (newFormatPlayback_ && playback)
          playback->Control().SetPlaybackPaused(!playbackPaused_);
        else
          SetPlaying(true, newFormatPlayback_, !playbackPaused_);
        return true;
      }
      // The tool's: the keyboard move ends, a drag is abandoned (a stroke
      // with it).
      return input_.EndingKey(key);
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
        ZoomStepAt(QPoint(clientWidth_ / 2, clientHeight_ / 2), key == kVkAdd || key == kVkOemPlus);
      return true;
    case kVkF5:
      ZoomStepAt(QPoint(clientWidth_ / 2, clientHeight_ / 2), true);
      return true;
    case kVkF6:
      if (!ctrl)
        ZoomStepAt(QPoint(clientWidth_ / 2, clientHeight_ / 2), false);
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
      input_.Key(key);
      return true;
    default:
      // The tool has every other key (Space ends a keyboard move).
      input_.Key(key);
      return false;
  }
}

// ---- fills ---------------------------------------------------------------------------------

bool CanFillSelection(TDrawWindow& window) {
  TPaper& paper = window.Paper();
  // Asked of the document too, as the key's other branch does: no fill
  // into a playing document or beside the open text window.
  return TPaperState::Of(paper).SelectionEnabled && TPaperState::Of(paper).HasSelection() &&
         !window.IsDragging() && window.CanEditDocument(true, false, true);
}

bool TDrawWindow::FillCurrentLayer(int32_t layerIndex, uint32_t colour, bool check, bool record) {
  if (!paper_ || !TPaperState::Of(*paper_).LayerAt(layerIndex)) return false;
  if (check && !CanEditDocument(false, false, false)) return false;
  if (!CFillLayerCommand(layerIndex, colour, true)
           .Run(*paper_, TCommandContext{flow_.get(), record}))
    return false;
  RefreshView(true);
  RefreshLayerPanel();
  return true;
}

bool TDrawWindow::FillSelection(int32_t layerIndex, uint32_t colour, bool recordFill, bool record) {
  if (!paper_ || !CanFillSelection(*this)) return false;
  if (!CFillSelectionCommand(layerIndex, colour)
           .Run(*paper_, TCommandContext{flow_.get(), recordFill && record}))
    return false;
  RefreshView(true);
  RefreshLayerPanel();
  return true;
}

}  // namespace kp
