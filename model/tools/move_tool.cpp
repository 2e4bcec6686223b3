/*
 * Turns pointer drags and key presses into commands that move the current layer, the selection or
 * both, fill a gradation or crop the canvas. A press prepares a preview or a rubber band, motion
 * redraws it from the whole distance since the press, and a release puts the preview back before
 * the move command runs. A keyboard move enters through the same press step, then adds up an
 * offset until it is committed or cancelled. Drags and keyboard moves share the two previews, the
 * press point and the host's flag word. The outline moves in client units, layers and commands in
 * canvas pixels.
 */
#include "model/tools/move_tool.h"
#include "document/command_context.h"
#include "document/commands/canvas.h"
#include "document/commands/fills.h"
#include "document/commands/moves.h"
#include "document/commands/selection.h"
#include "document/document_picture.h"
#include "document/flow_image.h"
#include "document/layer.h"
#include "document/paper_gradation.h"
#include "document/paper_state.h"
#include "document/paper_view.h"
#include "model/canvas_input.h"
#include "model/figure_input.h"
#include "model/tool_model.h"
#include "model/tools/layer_move_preview.h"
#include "model/tools/tool_input.h"
#include "model/view_geometry.h"
#include "raster/desktop.h"
#include "raster/host.h"
#include <algorithm>
#include <cmath>
#include <new>

namespace kp {

// The outline is updated first so that the origin read next is current. That origin is turned from
// canvas into client units with the view's zoom and angle, and the converted value is both saved
// and set, so Show can add client deltas to it directly.
void TSelectionMovePreview::Prepare() {
  IDocumentPicture::Of(paper_).UpdateSelectionOutline();
  const TPoint origin = TPaperState::Of(paper_).GetOutlineOrigin();
  const TPaperView& view = TPaperState::Of(paper_).View();
  saved_ = CanvasDeltaToClient(origin.x, origin.y, view.ZoomRatio(), view.ViewAngle);
  IDocumentPicture::Of(paper_).SetOutlineOrigin(saved_);
  active_ = true;
}

// The delta counts from the saved origin, not from the last step, so repeated calls do not add up.
// Without a Prepare before it the call does nothing.
void TSelectionMovePreview::Show(TPoint clientDelta) {
  if (!active_) return;
  IDocumentPicture::Of(paper_).SetOutlineOrigin(
      {saved_.x + clientDelta.x, saved_.y + clientDelta.y});
  // The ants are part of the view image: drawn again at their new place.
  IDocumentPicture::Of(paper_).RefreshWindow(true);
}

// The saved origin is in client units, so the outline is made again after it is put back. Clearing
// active_ makes a second call return false, which lets callers restore more than once.
bool TSelectionMovePreview::Restore() {
  if (!active_) return false;
  IDocumentPicture::Of(paper_).SetOutlineOrigin(saved_);
  IDocumentPicture::Of(paper_).UpdateSelectionOutline();
  active_ = false;
  return true;
}

// A zero delta returns with both fields false: nothing was committed, yet nothing was refused
// either, so no warning follows. A failed command counts as a refused layer only when the target
// includes the layer.
TMoveCommit CommitMove(TPaper& paper, TFlowImage& flow, TMoveTarget target, TPoint delta) {
  TMoveCommit result;
  if (delta.x == 0 && delta.y == 0) return result;
  const int32_t layerIndex = TPaperState::Of(paper).CurrentLayerIndex();
  switch (target) {
    case TMoveTarget::Layer:
      result.committed = COffsetLayerCommand(layerIndex, delta.x, delta.y)
                             .Run(paper, TCommandContext::Interactive(&flow));
      result.layerRefused = !result.committed;
      break;
    case TMoveTarget::Selection:
      result.committed =
          COffsetMaskCommand(delta).Run(paper, TCommandContext::Interactive(nullptr));
      break;
    case TMoveTarget::Both:
      result.committed =
          COffsetLayerAndMaskCommand(layerIndex, TPaperState::Of(paper).CurrentMaskIndex(), delta)
              .Run(paper, TCommandContext::Interactive(&flow));
      result.layerRefused = !result.committed;
      break;
  }
  // A layer moved alone leaves the selection where it was, so its outline needs no update.
  if (result.committed && target != TMoveTarget::Layer)
    IDocumentPicture::Of(paper).UpdateSelectionOutline();
  return result;
}

// The offset is changed only by an arrow key; for the other keys the caller gets just the answer.
// With Shift, an offset of 3 and a step of 1 become 13.
TKeyboardMoveStep KeyboardMoveStep(int key, bool shift, TPoint& offset) {
  constexpr int kReturn = 0x0D, kEscape = 0x1B, kSpace = 0x20;
  TPoint step;
  if (ArrowKeyToOffset(key, &step)) {
    const int32_t times = shift ? 10 : 1;
    // The sum is taken in double, which holds each int32 exactly, and then clamped: 2147483640
    // plus 10 gives 2147483647 instead of wrapping round.
    offset.x = SaturateToInt32(double(offset.x) + double(step.x) * times);
    offset.y = SaturateToInt32(double(offset.y) + double(step.y) * times);
    return TKeyboardMoveStep::Moved;
  }
  if (key == kReturn || key == kSpace) return TKeyboardMoveStep::Commit;
  if (key == kEscape) return TKeyboardMoveStep::Cancel;
  return TKeyboardMoveStep::None;
}

// Start and end come in canvas points and are shifted into the layer's block: with WindowX 5, a
// canvas x of 10 becomes 15. If there is no layer at the current index they go to the command
// unshifted.
bool CommitGradation(TPaper& paper, TFlowImage& flow, TFloatPoint start, TFloatPoint end,
                     bool modifier) {
  const int32_t layerIndex = TPaperState::Of(paper).CurrentLayerIndex();
  if (const CLayerData* layer = TPaperState::Of(paper).LayerAt(layerIndex)) {
    start.x += float(layer->WindowX);
    start.y += float(layer->WindowY);
    end.x += float(layer->WindowX);
    end.y += float(layer->WindowY);
  }
  // Loaded before the command is made and run, so the fill finds the current gradation settings in
  // the document.
  TPaperState::Of(paper).DocumentGradation().LoadGradationSettings();
  return CGradationFillCommand(layerIndex, start, end, modifier)
      .Run(paper, TCommandContext::Interactive(&flow));
}

// Corner 2 of the figure is the one opposite p0, already squared when asked. The far edge is
// exclusive: p0 (10, 10) and p1 (30, 25) give a rectangle 20 wide and 15 high, and equal x or y
// values give an empty one, which is refused.
bool CommitCrop(TPaper& paper, TFlowImage& flow, TPoint p0, TPoint p1, bool square, bool enlarge) {
  p1 = RectangleFigureCorners(p0, p1, square)[2];
  // 64-bit values keep right - left from overflowing when the corners lie far apart on both sides
  // of zero.
  const int64_t left = std::min(p0.x, p1.x), top = std::min(p0.y, p1.y);
  const int64_t right = std::max(p0.x, p1.x), bottom = std::max(p0.y, p1.y);
  TRectXYWH rect{int32_t(left), int32_t(top), SaturateToInt32(double(right - left)),
                 SaturateToInt32(double(bottom - top))};
  // Enlarging, the rectangle may reach past the canvas; otherwise the crop
  // keeps to the canvas.
  if (!enlarge && !IntersectXYWH(rect, TRectLTRB{0, 0, TPaperState::Of(paper).CanvasWidth(),
                                                 TPaperState::Of(paper).CanvasHeight()}))
    return false;
  if (rect.w <= 0 || rect.h <= 0) return false;
  return CTrimImageCommand(TPaperState::Of(paper).CurrentLayerIndex(), rect)
      .Run(paper, TCommandContext::Interactive(&flow));
}

// ---- the drag family ----------------------------------------------------------------------

namespace {
constexpr int kDragEscape = 0x1B;
// Positions in the drag family, matched against what IndexOfMode returns. The first three must
// stay 0 to 2 in this order, since the keyboard moves are the same numbers plus 6.
constexpr int32_t kMoveLayer = 0, kMoveSelection = 1, kMoveBoth = 2, kGradation = 3, kCrop = 4,
                  kCropOther = 5;
constexpr uint16_t kAnyDrag = inputflag::LeftDrag | inputflag::RightDrag | inputflag::MiddleDrag;

bool MovesLayer(int32_t index) { return index == kMoveLayer || index == kMoveBoth; }
bool MovesSelection(int32_t index) { return index == kMoveSelection || index == kMoveBoth; }
bool IsCrop(int32_t index) { return index == kCrop || index == kCropOther; }
bool IsZero(TPoint p) { return p.x == 0 && p.y == 0; }
// Any index other than the first two gives Both, so callers pass only 0 to 2; a keyboard index has
// to go through DragIndexOf first.
TMoveTarget MoveTargetOf(int32_t index) {
  return index == kMoveLayer       ? TMoveTarget::Layer
         : index == kMoveSelection ? TMoveTarget::Selection
                                   : TMoveTarget::Both;
}
// Subtracts in double and clamps, so points far apart cannot overflow int32.
TPoint Minus(TPoint a, TPoint b) {
  return {SaturateToInt32(double(a.x) - b.x), SaturateToInt32(double(a.y) - b.y)};
}
}  // namespace

int32_t TDragTool::IndexOfMode(int32_t mode) {
  int32_t index = -1;
  if (!DragIndexOfMode(index, mode)) return -1;
  return index;
}

bool TDragTool::ConstrainHeld() const {
  return ConstrainKeyHeld(host_.ModifierState(), host_.KeyScheme());
}

TPoint TDragTool::Snap(TPoint client) const {
  return SnapToZoomGrid(client, TPaperState::Of(paper_).View().ZoomRatio(), true);
}

TPoint TDragTool::CanvasPixelOf(TPoint client) const {
  const TFloatPoint p = host_.CanvasPointOf(client);
  return {SaturateToInt32(std::floor(double(p.x))), SaturateToInt32(std::floor(double(p.y)))};
}

TPoint TDragTool::CanvasDeltaOf(TPoint clientDelta) const {
  const TPaperView& view = TPaperState::Of(paper_).View();
  return ClientDeltaToCanvas(clientDelta.x, clientDelta.y, view.ZoomRatio(), view.ViewAngle);
}

// The angle is snapped on the canvas, so a turned view does not change which directions count, and
// the result is then brought back to client units.
TPoint TDragTool::SnapLineEnd(TPoint start, TPoint end) const {
  TFloatPoint snapped = SnapLineAngle(host_.CanvasPointOf(start), host_.CanvasPointOf(end));
  TPaperState::Of(paper_).View().CanvasToWindow(snapped);
  // The 0.01 lifts a coordinate that float rounding left just short of a whole pixel, such as
  // 119.995 to 120.005, before it becomes an integer.
  return {SaturateToInt32(double(snapped.x) + 0.01), SaturateToInt32(double(snapped.y) + 0.01)};
}

// Both points are snapped and reduced to canvas pixels before the corners are made, the same steps
// CommitRelease takes for the crop, so the band shown agrees with the rectangle committed. Corners
// 0 and 2 are opposite each other, which Motion relies on for the size.
void TDragTool::SetRectangleBand(TPoint p0, TPoint p1, bool square) {
  const std::array<TPoint, 4> corners =
      RectangleFigureCorners(CanvasPixelOf(Snap(p0)), CanvasPixelOf(Snap(p1)), square);
  TPoint client[4];
  for (size_t i = 0; i < corners.size(); ++i) {
    client[i] = corners[i];
    TPaperState::Of(paper_).View().CanvasToWindowInt(client[i]);
  }
  // A band that cannot take its four points is reported as an allocation failure, so the code
  // after it can index the corners.
  if (!host_.Band().Assign(client, 4)) throw std::bad_alloc();
}

bool TDragTool::KeyboardMoveActive() const {
  return (host_.Input().flags & inputflag::KeyboardMove) != 0;
}

bool TDragTool::Previewing() const { return layerMove_.Active() || selectionMove_.Active(); }

// A band with too few points answers 0: a gradation has one point after the press and becomes a
// line only at the first motion.
int32_t TDragTool::BandShape() const {
  const TFigurePointList& band = host_.Band();
  if (!band.Allocated()) return 0;
  const int32_t index = Index();
  if (index == kGradation && band.Count() >= 2) return 2;
  if (IsCrop(index) && band.Count() > 3) return 4;
  return 0;
}

// ---- press ---------------------------------------------------------------------------------

void TDragTool::PrepareLayerMove() {
  // Paired with RestoreAntialias, which End, Cancel and EndKeyboardMove call.
  host_.SuspendAntialias();
  layerMove_.Prepare();
  host_.UpdateInfoPanel(4, 0, 0);
}

void TDragTool::PrepareSelectionMove(TPoint point) {
  selectionMove_.Prepare();
  // The press point is replaced by its snapped form, so a later Snap(point) less the press point
  // is a difference of two grid points and the selection moves by whole cells.
  host_.SetPressPoint(Snap(point));
  host_.Input().flags |= inputflag::Moved;
  host_.UpdateInfoPanel(4, 0, 0);
}

void TDragTool::PressOf(int32_t index, TPoint point) {
  // Remembered so that Motion can ignore an event that reports the press position again.
  lastPoint_ = point;
  switch (index) {
    case kMoveLayer: PrepareLayerMove(); break;
    case kMoveSelection: PrepareSelectionMove(point); break;
    case kMoveBoth:
      PrepareLayerMove();
      PrepareSelectionMove(point);
      break;
    case kGradation:
    case kCrop:
    case kCropOther:
      // When the band cannot begin the drag has already been cancelled, so neither the start point
      // nor the info panel is touched.
      if (!host_.BeginBand(point)) return;
      if (index == kGradation) {
        // Only the start is in the band now; Motion writes the second point and raises the count
        // to 2, and End takes a count below 2 as a click.
        host_.Band()[0] = point;
        host_.Band().SetCount(1);
      }
      canvasStart_ = host_.CanvasPointOf(point);
      host_.UpdateInfoPanel(2, canvasStart_.x, canvasStart_.y);
      break;
    default: break;
  }
}

// A press during a keyboard move commits that move and starts no drag of its own.
TToolAnswer TDragTool::Begin(const TToolEvent& event) {
  const TPoint point{event.clientX, event.clientY};
  const int32_t index = Index();
  if (IsKeyboardIndex(index))
    EndKeyboardMove(point, true);
  else
    PressOf(index, point);
  return {};
}

// ---- drag ----------------------------------------------------------------------------------

void TDragTool::MoveLayerPreview(TPoint canvasDelta) {
  TRectXYWH changed{};
  if (layerMove_.Show(canvasDelta, changed)) host_.ShowMovedLayers(changed);
}

TToolAnswer TDragTool::Motion(const TToolEvent& event) {
  const TPoint point{event.clientX, event.clientY};
  // Repeated events at one position are dropped before any composing is done.
  if (point == lastPoint_) return {};
  const int32_t index = Index();
  TFigurePointList& band = host_.Band();
  switch (index) {
    case kMoveLayer: {
      // The unsnapped point is used, so a layer moved alone can go by single canvas pixels, unlike
      // the two selection cases below.
      const TPoint delta = CanvasDeltaOf(Minus(point, host_.PressPoint()));
      MoveLayerPreview(delta);
      host_.Input().flags |= inputflag::Moved;
      host_.UpdateInfoPanel(4, float(delta.x), float(delta.y));
      break;
    }
    case kMoveSelection:
    case kMoveBoth: {
      // Whole zoom cells: the selection and the layer move in steps of the
      // zoom.
      const TPoint outline = Minus(Snap(point), host_.PressPoint());
      // The canvas delta is derived from the snapped client delta, so with both moving, the layer
      // and the outline keep in step.
      const TPoint delta = CanvasDeltaOf(outline);
      selectionMove_.Show(outline);
      if (index == kMoveBoth) MoveLayerPreview(delta);
      host_.Input().flags |= inputflag::Moved;
      host_.UpdateInfoPanel(4, float(delta.x), float(delta.y));
      break;
    }
    case kGradation: {
      // Without a started band and room for two points there is no band[0] to draw from and no
      // place for band[1].
      if (band.Count() < 1 || band.Capacity() < 2) break;
      const TPoint end = ConstrainHeld() ? SnapLineEnd(band[0], point) : point;
      band[1] = end;
      band.SetCount(2);
      host_.ShowBand();
      const TFloatPoint at = host_.CanvasPointOf(end);
      host_.UpdateInfoPanel(3, at.x - canvasStart_.x, at.y - canvasStart_.y);
      break;
    }
    case kCrop:
    case kCropOther: {
      if (!band.Allocated() || band.Capacity() < 4) break;
      SetRectangleBand(host_.PressPoint(), point, ConstrainHeld());
      host_.ShowBand();
      host_.TrackCursorPosition(point);
      // The size is read back from the band's opposite corners, so snapping and the square
      // constraint are included. The 64-bit difference keeps the subtraction from overflowing.
      const TPoint a = CanvasPixelOf(band[0]), b = CanvasPixelOf(band[2]);
      host_.UpdateInfoPanel(3, float(std::abs(int64_t(b.x) - a.x)),
                            float(std::abs(int64_t(b.y) - a.y)));
      break;
    }
    default: return {};
  }
  lastPoint_ = point;
  host_.DragMoved();
  return {};
}

// ---- release -------------------------------------------------------------------------------

void TDragTool::RestorePreview(bool redraw) {
  // Each preview is restored in its own statement, so a true answer from the first never skips the
  // second. The redraw is left out when a command is about to draw the result.
  bool changed = layerMove_.Restore();
  if (selectionMove_.Restore()) changed = true;
  if (changed && redraw) host_.RecompositeAndRefresh();
}

void TDragTool::Abandon() { RestorePreview(true); }

void TDragTool::CommitRelease(int32_t index, TPoint point) {
  const int32_t mods = host_.ModifierState();
  // Shift under key scheme 1, Alt under any other. The same flag picks the gradation's other form
  // and lets a crop reach past the canvas.
  const bool modifier = (mods & (host_.KeyScheme() == 1 ? kModShift : kModAlt)) != 0;
  // The preview goes back without a redraw: the document's move draws.
  const bool previewed = Previewing();
  const TPoint press = host_.PressPoint();
  bool committed = false;
  switch (index) {
    case kMoveLayer:
    case kMoveSelection:
    case kMoveBoth: {
      // The selection moves in whole zoom cells.
      const TPoint delta = CanvasDeltaOf(Minus(index == kMoveLayer ? point : Snap(point), press));
      // Has to come before CommitMove; otherwise the command would start from the previewed
      // windows and the delta would be added to a layer already displaced.
      RestorePreview(false);
      const TMoveCommit move = CommitMove(paper_, flow_, MoveTargetOf(index), delta);
      committed = move.committed;
      if (move.layerRefused) host_.LayerMoveRefused();
      break;
    }
    case kGradation: {
      // The end is worked out again from the press point and the keys held at the release, not
      // taken from the band.
      const TPoint end = ConstrainHeld() ? SnapLineEnd(press, point) : point;
      committed = CommitGradation(paper_, flow_, host_.CanvasPointOf(press),
                                  host_.CanvasPointOf(end), modifier);
      break;
    }
    case kCrop:
    case kCropOther:
      committed = CommitCrop(paper_, flow_, CanvasPixelOf(Snap(press)), CanvasPixelOf(Snap(point)),
                             ConstrainHeld(), modifier);
      break;
    default: break;
  }
  // RestorePreview(false) drew nothing, so when no command went through, the canvas still shows
  // the previewed position and must be composed again.
  if (committed)
    host_.MarkModified();
  else if (previewed)
    host_.RecompositeAndRefresh();
}

TToolAnswer TDragTool::End(const TToolEvent& event) {
  const TPoint point{event.clientX, event.clientY};
  const int32_t index = Index();
  // Keyboard moves are finished by EndKeyboardMove, so a release in their mode must not commit or
  // clear anything here.
  if (index < 0 || IsKeyboardIndex(index)) return {};
  TToolInput& input = host_.Input();
  bool moved = (input.flags & inputflag::Moved) != 0;
  host_.RestoreAntialias();
  // For a selection move the press point is the snapped one, so a click in place can fail this
  // test. CommitRelease then snaps the same point, gets a zero delta, and CommitMove runs no
  // command.
  if (point == host_.PressPoint() || (index == kGradation && host_.Band().Count() < 2)) {
    // A click commits nothing; a preview it made goes back.
    RestorePreview(true);
  } else {
    CommitRelease(index, point);
    // Only the outline moved, not the layers, so the view is not told that it has to be rebuilt.
    if (index == kMoveSelection) moved = false;
  }
  RestorePreview(true);
  host_.Band().SetCount(0);
  host_.ViewAfterRelease(IsCrop(index), moved);
  // Cleared last, after moved has been passed on. The cast is needed because ~ promotes the flags
  // to int.
  input.flags &= static_cast<uint16_t>(~(inputflag::Moved | inputflag::Overlay));
  host_.InvalidateView();
  return {};
}

void TDragTool::RightPress(int32_t shift, TPoint point) {
  if (IsKeyboardIndex(Index())) {
    // Cancel clears this flag again, so it is seen only by the calls made before that point, among
    // them the input's CancelDrag.
    if (!IsZero(keyboardOffset_)) host_.Input().flags |= inputflag::Moved;
    EndKeyboardMove(point, false);
  } else {
    host_.RightClickPick(shift, point);
  }
}

// ---- keys ----------------------------------------------------------------------------------

void TDragTool::Cancel() {
  // The antialias setting comes back first, so the redraw that follows a restored preview is
  // already made under it.
  host_.RestoreAntialias();
  RestorePreview(true);
  host_.Band().SetCount(0);
  TToolInput& input = host_.Input();
  input.CancelDrag(true);
  input.flags &= static_cast<uint16_t>(~(inputflag::Overlay | inputflag::Moved));
  host_.RefreshView(true);
}

void TDragTool::Key(int key) {
  const int32_t index = Index();
  // While a button drag runs every key but Escape is swallowed, so an arrow cannot start a
  // keyboard move on top of it.
  if (host_.Input().flags & kAnyDrag) {
    if (key == kDragEscape) Cancel();
    return;
  }
  if (KeyboardMoveActive()) {
    // A record that began to play meanwhile takes the document: the move
    // is taken back rather than go on under it.
    if (host_.IsPlaying()) {
      EndKeyboardMove(host_.CursorPoint(), false);
      return;
    }
    KeyboardMoveKey(key);
    return;
  }
  // Most keys end here without effect: BeginKeyboardMove itself turns away keys that are not
  // arrows and modes outside the three moves.
  BeginKeyboardMove(index, key);
}

void TDragTool::KeyboardMovePreview() {
  // The running mode is 6 to 8; it is mapped back to 0 to 2 for the tests below, which know only
  // the drag indices.
  const int32_t index = DragIndexOf(Index());
  if (MovesSelection(index)) {
    // The outline is drawn in client units.
    selectionMove_.Show(CanvasDeltaToClient(keyboardOffset_.x, keyboardOffset_.y,
                                            TPaperState::Of(paper_).View().ZoomRatio(),
                                            TPaperState::Of(paper_).View().ViewAngle));
  }
  // The layer preview takes the offset as it is, since both are in canvas pixels. It is the total
  // since the start, not the last step.
  if (MovesLayer(index)) MoveLayerPreview(keyboardOffset_);
  if (!IsZero(keyboardOffset_)) host_.Input().flags |= inputflag::Moved;
  host_.UpdateInfoPanel(4, float(keyboardOffset_.x), float(keyboardOffset_.y));
}

void TDragTool::KeyboardMoveKey(int key) {
  switch (KeyboardMoveStep(key, (host_.ModifierState() & kModShift) != 0, keyboardOffset_)) {
    case TKeyboardMoveStep::Moved: KeyboardMovePreview(); break;
    case TKeyboardMoveStep::Commit: EndKeyboardMove(host_.CursorPoint(), true); break;
    case TKeyboardMoveStep::Cancel: EndKeyboardMove(host_.CursorPoint(), false); break;
    case TKeyboardMoveStep::None: break;
  }
}

bool TDragTool::BeginKeyboardMove(int32_t index, int key) {
  TToolInput& input = host_.Input();
  // Passing nullptr only asks whether the key is an arrow. These refusals are silent; the one
  // below beeps.
  if (index < kMoveLayer || index > kMoveBoth || !ArrowKeyToOffset(key, nullptr) ||
      input.TemporaryToolActive() || KeyboardMoveActive())
    return false;
  // The mode lives in its temporary tool: while the document plays the
  // family is locked, the tool cannot begin, and the mode is refused.
  if (!input.BeginTemporaryTool(kDragFamily, index + 6)) {
    host_.Beep();
    return false;
  }
  host_.SetPressPoint({0, 0});
  keyboardOffset_ = {};
  input.flags |= inputflag::KeyboardMove;
  // Called with the drag index, not with Index(), because PressOf has no case for 6 to 8. The
  // origin serves as a nominal press point, since the offset is counted from zero.
  PressOf(index, {0, 0});
  // The first step is one pixel whatever the keys.
  ArrowKeyToOffset(key, &keyboardOffset_);
  KeyboardMovePreview();
  host_.KeyboardMoveShown(true);
  return true;
}

// Ends a keyboard move by either way out and does nothing in another mode. A commit with a zero
// offset, such as one step right and one left, is treated as a cancel.
void TDragTool::EndKeyboardMove(TPoint point, bool commit) {
  const int32_t index = Index();
  if (!IsKeyboardIndex(index)) return;
  bool committed = false;
  if (commit && !IsZero(keyboardOffset_)) {
    const TPoint offset = keyboardOffset_;
    RestorePreview(false);
    const TMoveCommit move = CommitMove(paper_, flow_, MoveTargetOf(DragIndexOf(index)), offset);
    committed = move.committed;
    if (move.layerRefused) host_.LayerMoveRefused();
    // The preview went back without a redraw, so a refused move has to compose the canvas itself.
    if (!committed) host_.RecompositeAndRefresh();
    host_.RestoreAntialias();
    host_.RefreshView(true);
  } else {
    Cancel();
  }
  keyboardOffset_ = {};
  TToolInput& input = host_.Input();
  // Cleared before CancelDrags, so KeyboardMoveActive is already false for anything that call sets
  // off and the move cannot be ended twice.
  input.flags &= static_cast<uint16_t>(~inputflag::KeyboardMove);
  // InLeave is raised around CancelDrags and put back as it was found, so a move ended from within
  // an outer leave does not clear the outer mark.
  const bool inLeave = (input.flags & inputflag::InLeave) != 0;
  input.flags |= inputflag::InLeave;
  input.CancelDrags(&point);
  if (!inLeave) input.flags &= static_cast<uint16_t>(~inputflag::InLeave);
  if (committed) host_.MarkModified();
  host_.KeyboardMoveShown(false);
}

void TDragTool::Leave(const TPoint* point) {
  // Changing tools commits the keyboard move, at the cursor when no point is given.
  if (KeyboardMoveActive()) {
    EndKeyboardMove(point ? *point : host_.CursorPoint(), true);
    return;
  }
  // A move or a band still running when the tool changes ends where the
  // pointer is (or is taken back without a point). A temporary tool's
  // release has ended its own already.
  TToolInput& input = host_.Input();
  // A held button alone is not enough: the drags are ended only when this family has a preview or
  // band points to finish.
  if ((input.flags & kAnyDrag) && (Previewing() || host_.Band().Count() > 0))
    input.CancelDrags(point);
}

}  // namespace kp
