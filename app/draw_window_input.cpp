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
#include <QScrollBar>
#include <QTimer>
#include <array>

#include "app/draw_window.h"
#include "app/tablet_input.h"
#include "app/playback_host.h"
#include "app/main_commands.h"
#include "app/main_form.h"
#include "document/flow_image.h"
#include "document/paper.h"
#include "paint/stroke.h"
#include "paint/strokemngr.h"
#include "paint/tool_window.h"
#include "platform/desktop.h"
#include "raster/app_profile.h"
#include "raster/host.h"
#include "ui/document_links.h"
#include "ui/model/canvas_input.h"
#include "ui/model/tool_model.h"
#include "ui/model/tools/freehand_tool.h"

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

// ---- the handler tables --------------------------------------------------------------------

struct TDrawWindow::THandlerTable {
  using Mouse = void (TDrawWindow::*)(int32_t shift, const QPoint& point);
  using Key = void (TDrawWindow::*)(int key);
  using Leave = void (TDrawWindow::*)(const QPoint* point);
  using Overlay = void (TDrawWindow::*)(QPainter& painter);
  using Reevaluate = bool (TDrawWindow::*)(const QPoint& press, const QPoint& point);
  std::array<Mouse, 9> mouse{};  // slots 0..8; empty slots do nothing
  Key key = nullptr;
  Leave leave = nullptr;
  // Draws the rubber band over the painted view while it is shown.
  Overlay overlay = nullptr;
  // Commits the figure with the stroke settings read again.
  Reevaluate reevaluate = nullptr;
};

const TDrawWindow::THandlerTable& TDrawWindow::TableOfFamily(int32_t family) {
  using W = TDrawWindow;
  static const THandlerTable freehand{{&W::StrokePress, &W::StrokeDrag, &W::StrokeRelease,
                                       &W::GrabberScaleReset, &W::RightClickPick, nullptr, nullptr,
                                       nullptr, &W::HoverTrack},
                                      nullptr,
                                      &W::LeaveCancelDrags};
  static const THandlerTable zoom{{&W::ZoomClick, nullptr, nullptr, &W::GrabberScaleReset,
                                   &W::ZoomClick, nullptr, nullptr, nullptr, &W::HoverTrack},
                                  nullptr,
                                  &W::LeaveCancelDrags};
  static const THandlerTable pick{{&W::PickClick, nullptr, nullptr, &W::GrabberScaleReset,
                                   &W::PickClick, nullptr, nullptr, nullptr, &W::HoverTrack},
                                  nullptr,
                                  &W::LeaveCancelDrags};
  static const THandlerTable view{{&W::ViewPress, &W::ViewDrag, &W::ViewRelease,
                                   &W::GrabberScaleReset, &W::ViewPress, &W::ViewDrag,
                                   &W::ViewRelease, nullptr, &W::HoverTrack},
                                  &W::ViewKey,
                                  &W::LeaveCancelDrags};
  static const THandlerTable seed{{&W::SeedClick, nullptr, nullptr, &W::GrabberScaleReset,
                                   &W::RightClickPick, nullptr, nullptr, nullptr, &W::SeedHover},
                                  nullptr,
                                  &W::LeaveCancelDrags};
  static const THandlerTable text{{&W::TextPress, nullptr, nullptr, &W::GrabberScaleReset,
                                   &W::RightClickPick, nullptr, nullptr, nullptr, &W::HoverTrack},
                                  nullptr,
                                  &W::LeaveCancelDrags};
  static const THandlerTable drag{{&W::DragPress, &W::DragMove, &W::DragRelease,
                                   &W::GrabberScaleReset, &W::DragRightPress, nullptr, nullptr,
                                   nullptr, &W::HoverTrack},
                                  &W::DragKey,
                                  &W::DragLeave,
                                  &W::DragOverlay};
  static const THandlerTable shape{{&W::ShapePress, &W::ShapeDrag, &W::FigureRelease,
                                    &W::FigureDoubleClick, &W::FigureRightPress, nullptr, nullptr,
                                    nullptr, &W::FigureHover},
                                   &W::FigureKey,
                                   &W::LeaveCancelDrags,
                                   &W::FigureOverlay,
                                   &W::ShapeReevaluate};
  static const THandlerTable fill{{&W::FillPress, &W::FillDrag, &W::FigureRelease,
                                   &W::FigureDoubleClick, &W::FigureRightPress, nullptr, nullptr,
                                   nullptr, &W::FigureHover},
                                  &W::FigureKey,
                                  &W::LeaveCancelDrags,
                                  &W::FigureOverlay,
                                  &W::FillReevaluate};
  static const THandlerTable select{{&W::SelectPress, &W::SelectDrag, &W::SelectRelease,
                                     &W::FigureDoubleClick, &W::FigureRightPress, nullptr, nullptr,
                                     nullptr, &W::SelectHover},
                                    &W::SelectKey,
                                    &W::LeaveCancelDrags,
                                    &W::FigureOverlay,
                                    &W::SelectReevaluate};
  // The other families wait for their tools and only end their drags when
  // they stop being current.
  static const THandlerTable waiting{{}, nullptr, &W::LeaveCancelDrags};
  static const THandlerTable idle{};
  switch (family) {
    case -1: return idle;
    case 0: return freehand;
    case 1: return zoom;
    case 2: return pick;
    case 3: return view;
    case 4: return seed;
    case 5: return drag;
    case 6: return shape;
    case 7: return fill;
    case 8: return select;
    case 9: return text;
    default: return waiting;
  }
}

namespace {

int32_t ButtonFlagOf(Qt::MouseButton button) {
  switch (button) {
    case Qt::LeftButton: return inputflag::LeftDrag;
    case Qt::RightButton: return inputflag::RightDrag;
    case Qt::MiddleButton: return inputflag::MiddleDrag;
    default: return 0;
  }
}

}  // namespace

void TDrawWindow::BindToolHandlers(bool notifyLeave) {
  if (notifyLeave && handlers_) CallLeaveHandler(true);
  handlers_ = &TableOfFamily(FamilyOfMode(DocumentToolWindow().DrawingMode()));
}

void TDrawWindow::BindIdleHandlers() { handlers_ = &TableOfFamily(-1); }

void TDrawWindow::CallMouseHandler(int32_t slot, int32_t shift, const QPoint& point) {
  if (!handlers_) BindToolHandlers(false);
  if (slot < 0 || slot >= 9) return;
  if (const auto handler = handlers_->mouse[static_cast<size_t>(slot)]) (this->*handler)(shift, point);
}

void TDrawWindow::CallKeyHandler(int key) {
  if (!handlers_) BindToolHandlers(false);
  if (handlers_->key && !(inputFlags_ & inputflag::InLeave)) (this->*handlers_->key)(key);
}

bool TDrawWindow::CallReevaluateHandler(const QPoint& press, const QPoint& point) {
  if (!handlers_) BindToolHandlers(false);
  if (!handlers_->reevaluate || !paper_) return false;
  SyncStrokeSettings();
  return (this->*handlers_->reevaluate)(press, point);
}

void TDrawWindow::CallLeaveHandler(bool withPoint) {
  if (!handlers_ || !handlers_->leave) return;
  inputFlags_ |= inputflag::InLeave;
  const QPoint at = CursorPoint();
  (this->*handlers_->leave)(withPoint ? &at : nullptr);
  inputFlags_ &= ~inputflag::InLeave;
}

// The overlay slot: the bound family draws its rubber band over the view.
void TDrawWindow::PaintToolOverlay(QPainter& painter) {
  if (!(inputFlags_ & inputflag::Overlay) || figure_.Count() <= 0 || !figure_.Allocated() ||
      !handlers_ || !handlers_->overlay)
    return;
  painter.save();
  painter.setClipRegion(CanvasRegion());
  // The rubber band: a dotted hairline whose gaps are white.
  QPen pen(Qt::DotLine);
  pen.setWidth(0);
  pen.setColor(Qt::black);
  painter.setPen(pen);
  painter.setBackground(Qt::white);
  painter.setBackgroundMode(Qt::OpaqueMode);
  painter.setBrush(Qt::NoBrush);
  (this->*handlers_->overlay)(painter);
  painter.restore();
}

// ---- the lock and temporary tools ------------------------------------------------------------

bool TDrawWindow::CanUseCurrentTool() const {
  if (!playing_) return true;
  return !IsLockedWhilePlaying(FamilyOfMode(DocumentToolWindow().DrawingMode()));
}

bool TDrawWindow::IsTemporaryToolActive() const {
  return (inputFlags_ & inputflag::TemporaryTool) != 0;
}

bool TDrawWindow::BeginTemporaryTool(int32_t family, int32_t index) {
  if (IsTemporaryToolActive() || (playing_ && IsLockedWhilePlaying(family))) return false;
  const uint8_t mode = ModeOfFamilyIndex(family, index);
  if (mode == kNoDrawingMode) return false;
  IDocumentToolWindow& tools = DocumentToolWindow();
  savedMode_ = static_cast<uint8_t>(tools.DrawingMode());
  tools.SetDrawingMode(mode, false);
  BindToolHandlers(false);
  inputFlags_ |= inputflag::TemporaryTool;
  return true;
}

void TDrawWindow::EndTemporaryTool(bool notifyLeave) {
  if (!IsTemporaryToolActive()) return;
  inputFlags_ &= ~(inputflag::Overlay | inputflag::TemporaryTool);
  DocumentToolWindow().SetDrawingMode(savedMode_, notifyLeave);
  BindToolHandlers(false);
}

bool TDrawWindow::TemporaryToolOfKeys(THeldKeys& held, TTemporaryTool& tool,
                                      const QPoint* point) const {
  IKeyState& keys = Keys();
  const int32_t mods = keys.ModifierState();
  held.ctrl = (mods & kModCtrl) != 0;
  held.alt = (mods & kModAlt) != 0;
  held.shift = (mods & kModShift) != 0;
  held.space = keys.IsKeyDown(vk::Space);
  const int32_t mode = DocumentToolWindow().DrawingMode();
  TTemporaryToolFacts facts;
  facts.scheme = profile_.ShortcutMode;
  facts.family = FamilyOfMode(mode);
  facts.index = IndexInFamily(mode);
  facts.hasMask = paper_ && paper_->HasCurrentMask();
  // A press of a selection tool inside the selection moves it.
  facts.noSelectionMove = point == nullptr;
  facts.cursorInSelection =
      point && facts.hasMask && paper_->SelectionValueAt({point->x(), point->y()}) > 0;
  return ChooseTemporaryTool(held, facts, tool);
}

void TDrawWindow::BeginKeyTemporaryTool(bool left, const QPoint& point) {
  THeldKeys held;
  TTemporaryTool tool;
  if (!TemporaryToolOfKeys(held, tool, &point)) return;
  if (left || (tool.family >= 1 && tool.family <= 3)) BeginTemporaryTool(tool.family, tool.index);
}

void TDrawWindow::BeginMiddleButtonTool(int32_t action) {
  const TTemporaryTool tool = MiddleButtonTool(action);
  BeginTemporaryTool(tool.family, tool.index);
}

// ---- press, move, release ----------------------------------------------------------------

void TDrawWindow::PressButton(Qt::MouseButton button, bool doubleClick, int32_t shift,
                              const QPoint& point) {
  if (!paper_) return;
  if (!doubleClick) {
    if (inputFlags_ & (inputflag::LeftDrag | inputflag::RightDrag)) return;
    if (inputFlags_ & inputflag::MiddleDrag) {
      inputFlags_ &= ~inputflag::MiddleDrag;
      CancelButtonDrag(true);
      WarningBeep();
    }
  }
  const auto press = [&](uint16_t flag) {
    inputFlags_ = static_cast<uint16_t>((inputFlags_ | flag | inputflag::PressPending) &
                                        ~inputflag::Moved);
    if (!(inputFlags_ & inputflag::PressHeld)) pressPoint_ = point;
  };
  if (button == Qt::LeftButton || button == Qt::RightButton) {
    const bool left = button == Qt::LeftButton;
    if (doubleClick) {
      if (CanUseCurrentTool())
        CallMouseHandler(int32_t(left ? TToolSlot::LeftDouble : TToolSlot::RightDouble),
                         shift | kShiftDouble, point);
      else
        WarningBeep();
      return;
    }
    if (!left && (inputFlags_ & inputflag::LeftDrag)) return;
    press(left ? inputflag::LeftDrag : inputflag::RightDrag);
    BeginKeyTemporaryTool(left, point);
    if (CanUseCurrentTool()) {
      CallMouseHandler(int32_t(left ? TToolSlot::LeftDown : TToolSlot::RightDown), shift, point);
    } else {
      EndButtonDrag(button, left ? kShiftLeft : kShiftRight, nullptr);
      WarningBeep();
    }
  } else if (button == Qt::MiddleButton) {
    if (inputFlags_ & inputflag::MiddleDrag) return;
    press(inputflag::MiddleDrag);
    BeginMiddleButtonTool(profile_.mouseMBtnFunc);
    if (CanUseCurrentTool()) {
      CallMouseHandler(int32_t(TToolSlot::LeftDown), shift, point);
    } else {
      EndButtonDrag(Qt::MiddleButton, kShiftMiddle, nullptr);
      WarningBeep();
    }
  }
}

void TDrawWindow::EndButtonDrag(Qt::MouseButton button, int32_t shift, const QPoint* point) {
  const uint16_t flag = static_cast<uint16_t>(ButtonFlagOf(button));
  if (flag && (inputFlags_ & flag)) {
    if (point) {
      CallMouseHandler(int32_t(button == Qt::RightButton ? TToolSlot::RightUp : TToolSlot::LeftUp),
                       shift, *point);
    } else {
      // Without a release point the drag is abandoned, a stroke or a move
      // preview with it.
      AbortOpenStroke();
      RestoreDragPreview();
    }
    EndTemporaryTool(point != nullptr);
    inputFlags_ &= static_cast<uint16_t>(~(flag | inputflag::PressPending));
  }
  EndDragCleanup();
}

void TDrawWindow::AbortButtonDrag(Qt::MouseButton button, int32_t shift, const QPoint* point) {
  const bool overlay = (inputFlags_ & inputflag::Overlay) != 0;
  EndButtonDrag(button, shift, point);
  inputFlags_ &= ~(inputflag::PressHeld | inputflag::Overlay);
  if (overlay) RefreshView(true);
}

void TDrawWindow::CancelButtonDrag(bool left) {
  if (left)
    AbortButtonDrag(Qt::LeftButton, kShiftLeft, nullptr);
  else
    AbortButtonDrag(Qt::RightButton, kShiftRight, nullptr);
}

void TDrawWindow::AbortInput() {
  if (inputFlags_ & inputflag::LeftDrag)
    AbortButtonDrag(Qt::LeftButton, kShiftLeft, nullptr);
  else if (inputFlags_ & inputflag::MiddleDrag)
    AbortButtonDrag(Qt::MiddleButton, kShiftMiddle, nullptr);
  else if (inputFlags_ & inputflag::RightDrag)
    AbortButtonDrag(Qt::RightButton, kShiftRight, nullptr);
  else if (inputFlags_ & inputflag::KeyboardMove)
    CallLeaveHandler(false);
}

void TDrawWindow::CancelDrags(const QPoint* point) {
  // The drag in progress ends at the point; without one it is abandoned.
  const auto end = [&](uint16_t flag, int32_t slot, int32_t shift) {
    if (!(inputFlags_ & flag)) return;
    if (point) {
      CallMouseHandler(slot, shift, *point);
    } else {
      AbortOpenStroke();
      RestoreDragPreview();
    }
    inputFlags_ &= static_cast<uint16_t>(~flag);
  };
  end(inputflag::LeftDrag, int32_t(TToolSlot::LeftUp), kShiftLeft);
  end(inputflag::RightDrag, int32_t(TToolSlot::RightUp), kShiftRight);
  end(inputflag::MiddleDrag, int32_t(TToolSlot::LeftUp), kShiftLeft);
  EndTemporaryTool(false);
  const bool overlay = (inputFlags_ & inputflag::Overlay) != 0;
  inputFlags_ &= static_cast<uint16_t>(~(inputflag::PressPending | inputflag::Moved |
                                         inputflag::PressHeld | inputflag::Overlay));
  EndDragCleanup();
  if (overlay) RefreshView(false);
  const QPoint at = point ? *point : CursorPoint();
  UpdateCursor(at.x(), at.y());
}

void TDrawWindow::EndDragCleanup() {
  if (autoScrolled_ && paper_ && !paper_->IsRotated()) RefreshView(true);
  autoScrolled_ = false;
  if (autoScrollTimer_) autoScrollTimer_->stop();
}

void TDrawWindow::AbortOpenStroke() {
  if (!paper_ || !flow_) return;
  if (TToolSet* tools = Tools()) tools->freehand.Abandon();
  SetStrokeState(false, 0);
}

// ---- autoscroll --------------------------------------------------------------------------

bool TDrawWindow::AutoScrollRunning() const { return autoScrollTimer_ && autoScrollTimer_->isActive(); }

void TDrawWindow::AutoScrollTick() {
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
}

// ---- stroke input --------------------------------------------------------------------------

// What the tools need of the window: the keys, the status bar, the panels.
class TDrawWindowToolHost final : public IToolHost, public IViewToolHost {
 public:
  explicit TDrawWindowToolHost(TDrawWindow& window) : w_(window) {}
  bool IsPlaying() const override { return w_.IsPlaying(); }
  bool ModifierHeld() const override {
    IKeyState& keys = Keys();
    return (keys.ModifierState() & (kModShift | kModAlt | kModCtrl)) != 0 ||
           keys.IsKeyDown(vk::Space);
  }
  void SetCanvasCursor(int32_t x, int32_t y) override { w_.Frame().SetCanvasCursor(x, y); }
  void NoteStrokeInput() override { w_.Frame().NoteStrokeInputTime(); }
  void MarkModified() override { w_.SetModified(true); }
  void StrokeEnded() override {
    if (!w_.IsPlaying()) w_.RefreshLayerPanel();
    w_.RefreshNavigator();
  }
  TStroke* CurrentStroke() override { return w_.CurrentStroke(); }
  // The view tools.
  void SuspendAntialias() override { w_.SuspendAntialias(); }
  void RestoreAntialias() override { w_.RestoreAntialias(); }
  int32_t ViewWidth() const override { return w_.Paper().ClientWidth; }
  int32_t ViewHeight() const override { return w_.Paper().ClientHeight; }
  float ViewAngle() const override { return w_.Paper().ViewAngle; }
  void ScrollBy(int32_t dx, int32_t dy) override { w_.ScrollBy(dx, dy); }
  void SetViewRotation(bool keepCentre, float degrees) override {
    w_.SetViewRotation(keepCentre, degrees);
  }
  void TurnViewBack(float radians) override { w_.TurnViewBack(radians); }
  void ViewSettled() override {
    if (w_.Paper().UseAntialiasedView()) w_.RefreshView(true);
  }
  float NibSize() const override { return DocumentToolWindow().NibSize(); }
  void NibRadiusRange(float& lower, float& upper) const override {
    DocumentToolWindow().NibRadiusRange(lower, upper);
  }
  void SetNibSize(float size) override { DocumentToolWindow().SetNibSizeValue(size); }

 private:
  TDrawWindow& w_;
};

TToolSet* TDrawWindow::Tools() {
  if (!paper_ || !flow_) return nullptr;
  if (!toolHost_) toolHost_ = std::make_unique<TDrawWindowToolHost>(*this);
  if (!tools_) {
    auto* host = static_cast<TDrawWindowToolHost*>(toolHost_.get());
    tools_ = std::make_unique<TToolSet>(*paper_, *flow_, *host, *host);
  }
  return tools_.get();
}

TFloatPoint TDrawWindow::ToCanvas(float x, float y, bool screen) const {
  if (screen) {
    const QPoint origin = mapToGlobal(QPoint(0, 0));
    x -= float(origin.x());
    y -= float(origin.y());
  }
  paper_->WindowToCanvas(clientWidth_, clientHeight_, x, y);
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

void TDrawWindow::StrokePress(int32_t, const QPoint& point) {
  // While the pen is near the tablet only its packets draw.
  if (TabletPenInProximity()) return;
  if (TStroke* stroke = CurrentStroke())
    StrokePointInput(*stroke, false, float(point.x()), float(point.y()), 1.0f);
}

void TDrawWindow::StrokeDrag(int32_t, const QPoint& point) {
  TStroke* stroke = CurrentStroke();
  if (!stroke || TabletPenInProximity()) return;
  StrokePointInput(*stroke, false, float(point.x()), float(point.y()), 1.0f);
  SetAutoScroll(true);
}

void TDrawWindow::SetAutoScroll(bool on) {
  if (!on) {
    if (autoScrollTimer_) autoScrollTimer_->stop();
    return;
  }
  if (!autoScrollTimer_) {
    autoScrollTimer_ = new QTimer(this);
    autoScrollTimer_->setInterval(100);
    connect(autoScrollTimer_, &QTimer::timeout, this, [this] { AutoScrollTick(); });
  }
  if (!autoScrollTimer_->isActive()) autoScrollTimer_->start();
}

void TDrawWindow::StrokeRelease(int32_t, const QPoint& point) {
  if (TStroke* stroke = CurrentStroke())
    EndStrokeInput(*stroke, false, float(point.x()), float(point.y()));
  RestoreAntialias();
}

// ---- Qt's events ---------------------------------------------------------------------------

void TDrawWindow::mouseDoubleClickEvent(QMouseEvent* event) {
  PressButton(event->button(), true, ModifierBits(event->modifiers(), event->buttons()),
              event->position().toPoint());
  event->accept();
}

bool TDrawWindow::event(QEvent* event) {
  // A drag that loses the mouse (another window took it, the window lost
  // the activation) is abandoned.
  if ((event->type() == QEvent::UngrabMouse || event->type() == QEvent::WindowDeactivate) &&
      (inputFlags_ & (inputflag::LeftDrag | inputflag::RightDrag | inputflag::MiddleDrag)))
    AbortInput();
  return QWidget::event(event);
}

// ---- document keys -------------------------------------------------------------------------

bool TDrawWindow::HandleDocumentKey(int key, bool autoRepeat) {
  if (!paper_) return false;
  // A held key's repeats are no document key, but the tool still has them
  // (a held arrow goes on moving a layer).
  if (autoRepeat) {
    CallKeyHandler(key);
    return false;
  }
  const int32_t mods = Keys().ModifierState();
  const bool shift = (mods & kModShift) != 0, ctrl = (mods & kModCtrl) != 0;
  switch (key) {
    case kVkBack:
    case kVkDelete: {
      const int32_t layer = paper_->CurrentLayerIndex();
      if (CanFillSelection(*this)) return FillSelection(layer, paper_->BackgroundColor(), true, true);
      if (!CanEditDocument(true, false, true)) return false;
      paper_->ClearLayer(flow_.get(), layer, true);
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
      // The keyboard move's own states end with these keys.
      if (const int32_t mode = DocumentToolWindow().DrawingMode();
          (mode == 19 || mode == 22 || mode == 24) && !(inputFlags_ & inputflag::InLeave)) {
        CallKeyHandler(key);
        return true;
      }
      // Escape goes to the tool first (a view rotation turns back), then
      // abandons the drag still in progress (a stroke with it).
      if (key == kVkEscape &&
          (inputFlags_ & (inputflag::LeftDrag | inputflag::RightDrag | inputflag::MiddleDrag))) {
        CallKeyHandler(key);
        if (inputFlags_ & (inputflag::LeftDrag | inputflag::RightDrag | inputflag::MiddleDrag))
          AbortInput();
        return true;
      }
      CallKeyHandler(key);
      return false;
    case kVkInsert: {
      uint32_t primary = 0, secondary = 0;
      ToolWindow().ToolColors(primary, secondary);
      return FillCurrentLayer(paper_->CurrentLayerIndex(), shift ? secondary : primary, true, true);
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
      CallKeyHandler(key);
      return true;
    default:
      // The tool has every other key (Space ends a keyboard move).
      CallKeyHandler(key);
      return false;
  }
}

bool TDrawWindow::HandleSysKey(int, bool) { return false; }

// ---- fills ---------------------------------------------------------------------------------

bool CanFillSelection(TDrawWindow& window) {
  TPaper& paper = window.Paper();
  // Asked of the document too, as the key's other branch does: no fill
  // into a playing document or beside the open text window.
  return paper.SelectionEnabled && paper.HasSelection() && !window.IsDragging() &&
         window.CanEditDocument(true, false, true);
}

bool TDrawWindow::FillCurrentLayer(int32_t layerIndex, uint32_t colour, bool check, bool record) {
  if (!paper_ || !paper_->LayerAt(layerIndex)) return false;
  if (check && !CanEditDocument(false, false, false)) return false;
  if (!paper_->FillLayer(flow_.get(), layerIndex, colour, true, record)) return false;
  RefreshView(true);
  RefreshLayerPanel();
  return true;
}

bool TDrawWindow::FillSelection(int32_t layerIndex, uint32_t colour, bool recordFill, bool record) {
  if (!paper_ || !CanFillSelection(*this)) return false;
  if (!paper_->FillSelection(flow_.get(), layerIndex, colour, recordFill && record)) return false;
  RefreshView(true);
  RefreshLayerPanel();
  return true;
}

}  // namespace kp
