// The document window's view tools: the cursor readout on hover, colour
// picks, zoom clicks, grabbing, turning the view and the brush-size drag,
// with the view operations other tools reuse (scrolling by a delta, the
// view rotation and its reset).
#include <QScrollBar>

#include "app/draw_window.h"
#include "app/main_form.h"
#include "platform/desktop.h"
#include "document/layer.h"
#include "document/paper.h"
#include "paint/stroke.h"
#include "raster/app_profile.h"
#include "raster/desktop.h"
#include "raster/host.h"
#include "raster/ttc.h"
#include "widgets/document_links.h"
#include "widgets/grabber.h"
#include "model/canvas_input.h"
#include "model/tool_model.h"
#include "model/view_geometry.h"

namespace kp {

namespace {
constexpr int kVtEscape = 0x1B;
constexpr float kVtRadiansToDegrees = 57.29577951308232f;
}  // namespace

// ---- shared handlers ----------------------------------------------------------------------

void TDrawWindow::TrackCursorPosition(const QPoint& point) {
  if (!paper_) return;
  float x = float(point.x()), y = float(point.y());
  paper_->WindowToCanvas(clientWidth_, clientHeight_, x, y);
  IDocumentToolWindow& tools = DocumentToolWindow();
  tools.UpdateInfoPanel(1, x, y);
}

void TDrawWindow::TrackLoupe(const QPoint& point, bool hold) {
  IDocumentToolWindow& tools = DocumentToolWindow();
  if (!paper_ || !tools.LoupeShown()) return;
  float x = float(point.x()), y = float(point.y());
  paper_->WindowToCanvas(clientWidth_, clientHeight_, x, y);
  // Caps Lock toggled on holds the loupe as a button held down does.
  tools.UpdateLoupe(RoundToInt(x), RoundToInt(y), hold || Keys().IsKeyDown(kVkCapsLock));
}

void TDrawWindow::HoverTrack(int32_t, const QPoint& point) { TrackCursorPosition(point); }

std::optional<uint32_t> TDrawWindow::ColorAtPoint(const QPoint& point, int32_t shift) const {
  if (!paper_) return std::nullopt;
  float fx = float(point.x()), fy = float(point.y());
  paper_->WindowToCanvas(clientWidth_, clientHeight_, fx, fy);
  const int32_t x = RoundToInt(fx), y = RoundToInt(fy);
  // Only canvas pixels are picked: the grey margin around it has none.
  if (x < 0 || y < 0 || x >= paper_->CanvasWidth() || y >= paper_->CanvasHeight())
    return std::nullopt;
  if (shift & kModCtrl) {
    const CLayerData* layer = paper_->LayerAt(paper_->CurrentLayerIndex());
    if (!layer || !layer->Pixels) return std::nullopt;
    const int64_t bx = int64_t(x) + layer->WindowX, by = int64_t(y) + layer->WindowY;
    if (bx < 0 || by < 0 || bx >= layer->Pixels->Width() || by >= layer->Pixels->Height())
      return std::nullopt;
    return layer->Pixels->GetPixelOrDefault(int32_t(bx), int32_t(by));
  }
  const TTC& composite = paper_->CanvasImage();
  if (x >= composite.Width || y >= composite.Height) return std::nullopt;
  return composite.GetPixel(x, y);
}

void TDrawWindow::PickColor(const QPoint& point, int32_t shift) {
  if (IsEventBusy()) return;
  const std::optional<uint32_t> picked = ColorAtPoint(point, shift);
  if (!picked) return;
  const uint32_t rgb = *picked & 0xFFFFFFu;
  TStroke* stroke = CurrentStroke();
  IDocumentToolWindow& tools = DocumentToolWindow();
  // A pick of the colour already in use changes nothing.
  if (shift & kShiftRight) {
    if (!stroke || rgb != (stroke->SubColor() & 0xFFFFFFu)) tools.SetSecondaryColor(rgb | 0xFF000000u);
  } else if (!stroke || rgb != (stroke->Color() & 0xFFFFFFu)) {
    tools.SetPrimaryColor(rgb | 0xFF000000u);
  }
}

void TDrawWindow::RightClickPick(int32_t shift, const QPoint& point) {
  if (!profile_.useRBtnColPicker) return;
  if (shift & kModShift)
    PickColor(point, shift);
  else
    PickColor(point, (shift & ~kShiftRight) | kShiftLeft);
}

void TDrawWindow::GrabberScaleReset(int32_t, const QPoint&) {
  TGrabberControl* grabber = DocumentToolWindow().Grabber();
  if (grabber && grabber->isVisible()) grabber->SetScale(1.0f);
}

// ---- zoom ---------------------------------------------------------------------------------

void TDrawWindow::ZoomClick(int32_t shift, const QPoint& point) {
  const bool right = (shift & kShiftRight) != 0;
  bool in = (DocumentToolWindow().DrawingMode() == kModeZoomIn) != right;
  if (!IsTemporaryToolActive()) {
    const int32_t invert = profile_.ShortcutMode == 0 ? kModAlt : kModCtrl;
    if (shift & invert) in = !in;
  }
  ZoomStepAt(point, in);
}

void TDrawWindow::ZoomStepAt(const QPoint& client, bool in) {
  if (!paper_ || !IsIdle()) return;
  const float zoom = paper_->ZoomRatio();
  const int32_t x = ZoomStepCanvasCoordinate(client.x(), zoom, paper_->ViewOriginX,
                                             float(paper_->ScrollX));
  const int32_t y = ZoomStepCanvasCoordinate(client.y(), zoom, paper_->ViewOriginY,
                                             float(paper_->ScrollY));
  IKeyState& keys = Keys();
  const bool sizeWindow = (keys.ModifierState() & kModAlt) != 0 && !keys.IsKeyDown(vk::Space);
  if (in && paper_->CanZoomIn())
    ZoomIn(sizeWindow, x, y);
  else if (!in && paper_->CanZoomOut())
    ZoomOut(sizeWindow, x, y);
}

// ---- colour pick --------------------------------------------------------------------------

void TDrawWindow::PickClick(int32_t shift, const QPoint& point) { PickColor(point, shift); }

// ---- grab, rotate and brush size ------------------------------------------------------------

int32_t TDrawWindow::ViewToolIndex() const {
  int32_t index = -1;
  if (!ViewIndexOfMode(index, DocumentToolWindow().DrawingMode())) return -1;
  return index;
}

void TDrawWindow::ViewPress(int32_t, const QPoint& point) {
  if (!paper_) return;
  switch (ViewToolIndex()) {
    case 0:
      SuspendAntialias();
      if (inputFlags_ & inputflag::RightDrag) dragStartValue_ = paper_->ViewAngle;
      break;
    case 1:
      SuspendAntialias();
      dragStartValue_ = paper_->ViewAngle;
      break;
    case 2: dragStartValue_ = DocumentToolWindow().NibSize(); break;
    default: break;
  }
  lastDragPoint_ = point;
}

void TDrawWindow::ViewDrag(int32_t, const QPoint& point) {
  const int32_t index = ViewToolIndex();
  const bool right = (inputFlags_ & inputflag::RightDrag) != 0;
  if ((index == 0 && right) || index == 1)
    RotateDrag(point);
  else if (index == 0)
    PanTo(point);
  else if (index == 2)
    BrushSizeDrag(point);
}

void TDrawWindow::ViewRelease(int32_t, const QPoint&) {
  if (!paper_) return;
  int32_t index = ViewToolIndex();
  // A grab with the right button turned the view.
  if (index == 0 && (inputFlags_ & inputflag::RightDrag)) index = 1;
  if (index != 0 && index != 1) return;
  RestoreAntialias();
  if (index == 1 && !(inputFlags_ & inputflag::Moved)) {
    // A click without a drag puts the view straight again.
    ResetViewRotation();
    RefreshView(NeedsViewRebuild());
    DocumentToolWindow().SetDisplayRotation(paper_->ViewAngle);
    return;
  }
  if (paper_->UseAntialiasedView()) RefreshView(true);
}

void TDrawWindow::ViewKey(int key) {
  if (key != kVtEscape || !paper_) return;
  if (!(inputFlags_ & (inputflag::LeftDrag | inputflag::RightDrag))) return;
  int32_t index = ViewToolIndex();
  if (index == 0 && (inputFlags_ & inputflag::RightDrag)) index = 1;
  if (index == 1 && dragStartValue_ != paper_->ViewAngle) {
    if (dragStartValue_ != 0.0f) {
      paper_->SetViewRotation(dragStartValue_);
      SetupScrollBars();
    } else {
      ResetViewRotation();
    }
    RefreshView(NeedsViewRebuild());
    DocumentToolWindow().SetDisplayRotation(paper_->ViewAngle);
  }
  EndButtonDrag(Qt::LeftButton, kShiftLeft, nullptr);
  inputFlags_ &= static_cast<uint16_t>(~inputflag::Moved);
}

void TDrawWindow::PanTo(const QPoint& point) {
  if (point == lastDragPoint_) return;
  const QPoint delta = point - lastDragPoint_;
  ScrollBy(delta.x(), delta.y());
  lastDragPoint_ = point;
}

void TDrawWindow::ScrollBy(int32_t dx, int32_t dy) {
  if (!paper_) return;
  if (!paper_->IsRotated())
    ScrollTo(hBar_->value() - dx, vBar_->value() - dy);
  else
    paper_->MoveRotationCenter(float(dx), float(dy));
  RefreshView(NeedsViewRebuild());
  int32_t cx = 0, cy = 0;
  paper_->ViewCenter(clientWidth_, clientHeight_, cx, cy);
  DocumentToolWindow().SetViewCentre(cx, cy);
  inputFlags_ |= inputflag::Moved;
}

void TDrawWindow::ScrollToCanvasPoint(int32_t x, int32_t y) {
  if (!paper_) return;
  if (paper_->IsRotated()) {
    paper_->SetRotationCenter(float(x), float(y));
  } else {
    const TRatio zoom = Zoom();
    {
      const QSignalBlocker blockH(hBar_), blockV(vBar_);
      hBar_->setValue(ZoomScrollPosition(x, clientWidth_, zoom, marginX_));
      vBar_->setValue(ZoomScrollPosition(y, clientHeight_, zoom, marginY_));
    }
    ScrollToBars();
  }
  RefreshView(NeedsViewRebuild());
  inputFlags_ |= inputflag::Moved;
}

void TDrawWindow::RotateDrag(const QPoint& point) {
  if (!paper_ || point == lastDragPoint_) return;
  const float angle = RotateDragAngle({pressPoint_.x(), pressPoint_.y()}, {point.x(), point.y()},
                                      clientWidth_, clientHeight_);
  const float degrees = (dragStartValue_ - angle) * kVtRadiansToDegrees;
  SetViewRotation((inputFlags_ & inputflag::Moved) == 0, degrees);
  inputFlags_ |= inputflag::Moved;
  lastDragPoint_ = point;
}

void TDrawWindow::SetViewRotation(bool keepCentre, float degrees) {
  if (!paper_) return;
  if (degrees != 0.0f && degrees != 360.0f) {
    if (keepCentre && paper_->ViewAngle == 0.0f) {
      int32_t cx = 0, cy = 0;
      paper_->ViewCenter(clientWidth_, clientHeight_, cx, cy);
      paper_->SetRotationCenter(float(cx), float(cy));
      DocumentToolWindow().SetViewCentre(cx, cy);
    }
    paper_->SetViewAngleDegrees(degrees);
    SetupScrollBars();  // a turned view has none
    RefreshView(true);
  } else {
    ResetViewRotation();
    RefreshView(NeedsViewRebuild());
  }
  UpdateTitle(false);
  DocumentToolWindow().SetDisplayRotation(paper_->ViewAngle);
}

void TDrawWindow::ResetViewRotation() {
  if (!paper_ || !paper_->IsRotated()) return;
  int32_t cx = 0, cy = 0;
  paper_->ViewCenter(clientWidth_, clientHeight_, cx, cy);
  paper_->SetViewRotation(0.0f);
  paper_->SetRotationCenter(float(cx), float(cy));
  SetupScrollBars();
  const TRatio zoom = Zoom();
  {
    const QSignalBlocker blockH(hBar_), blockV(vBar_);
    hBar_->setValue(ZoomScrollPosition(cx, clientWidth_, zoom, marginX_));
    vBar_->setValue(ZoomScrollPosition(cy, clientHeight_, zoom, marginY_));
  }
  ScrollToBars();
  DocumentToolWindow().SetDisplayRotation(0.0f);
  UpdateTitle(false);
}

void TDrawWindow::BrushSizeDrag(const QPoint& point) {
  // Measured from the press: the last drag point stays there in this mode.
  IDocumentToolWindow& tools = DocumentToolWindow();
  float lower = 0.0f, upper = 0.0f;
  tools.NibRadiusRange(lower, upper);
  const std::optional<float> size =
      BrushSizeDragValue(point.x(), lastDragPoint_.x(), lower, upper, dragStartValue_);
  if (!size) return;
  tools.SetNibSizeValue(*size);
  inputFlags_ |= inputflag::Moved;
}

}  // namespace kp
