/*
 * Turns presses, drags, releases and keys into figures, and commits them as shapes, fills or
 * selections. The state lives in the host: the input flags, the figure's point list, the press
 * point and the last point, which the handlers read and update in turn. Simple figures run press,
 * drag, release and commit at the release. Multi-click figures stay open under the PressHeld flag:
 * releases add vertices, the hover moves the loose end, and a double click or the space key
 * commits. Commit reads the point list, so the list is emptied only afterwards.
 */
#include "model/tools/figure_input_tool.h"
#include "document/command_context.h"
#include "document/commands/selection.h"
#include "document/document_texts.h"
#include "document/flow_image.h"
#include "document/paper_state.h"
#include "document/paper_view.h"
#include "model/tool_model.h"
#include "model/tools/figure_tool.h"
#include "model/tools/tool_input.h"
#include "paint/shapefill.h"
#include "raster/host.h"
#include "raster/out_of_memory.h"
#include <exception>
#include <new>
#include <vector>

namespace kp {

namespace {
// The info panel's start and end point of a figure.
constexpr int32_t kInfoStart = 2, kInfoEnd = 3;
}  // namespace

bool TFigureInputTool::CurrentFigure(TFigureTool& figure) const {
  return FigureOfMode(figureHost_.DrawingMode(), figure);
}

bool TFigureInputTool::ConstrainKeyDown() const {
  return ConstrainKeyHeld(figureHost_.ModifierState(), figureHost_.KeyScheme());
}

// Ctrl subtracts under scheme 1 and Alt under scheme 0; under other schemes no key does.
bool TFigureInputTool::SubtractKeyDown() const {
  const int32_t mods = figureHost_.ModifierState();
  const int32_t scheme = figureHost_.KeyScheme();
  if (scheme == 1) return (mods & kModCtrl) != 0;
  return scheme == 0 && (mods & kModAlt) != 0;
}

void TFigureInputTool::ShowInfo(int32_t mode, TPoint point) {
  float x = float(point.x), y = float(point.y);
  TPaperState::Of(paper_).View().ClientToCanvas(x, y);
  figureHost_.UpdateInfoPanel(mode, x, y);
}

void TFigureInputTool::AbortAfterOutOfMemory() {
  ReportOutOfMemory(&paper_);
  figureHost_.Input().Abort();
}

// The list is emptied first, so an empty outline leaves no figure rather than the previous one. A
// refused Assign throws so that Drag's error handling ends the input.
void TFigureInputTool::SetEllipseFigure(TPoint p0, TPoint p1, bool square) {
  TFigurePointList& figure = figureHost_.FigurePoints();
  figure.SetCount(0);
  const std::vector<TFloatPoint> outline = committer_.EllipseOutline(p0, p1, square);
  if (outline.empty()) return;
  std::vector<TPoint> points(outline.size());
  FloorPoints(outline.data(), points.data(), int32_t(outline.size()));
  if (!figure.Assign(points.data(), int32_t(points.size()))) throw std::bad_alloc();
}

void TFigureInputTool::Cancel() {
  TToolInput& input = figureHost_.Input();
  // Read before the flags are cleared below, since it decides whether there is a drag to take
  // back. A press that never moved skips both calls and only has its flags, points and view reset.
  const bool moved = (input.flags & inputflag::Moved) != 0;
  input.flags &= ~inputflag::PressHeld;
  figureHost_.RestoreAntialias();
  if (moved) {
    // A middle drag under a temporary tool ends through AbortDrag for that button; other moved
    // input takes the general CancelDrag.
    if ((input.flags & inputflag::MiddleDrag) && input.TemporaryToolActive())
      input.AbortDrag(TToolButton::Middle, kShiftMiddle, nullptr);
    else
      input.CancelDrag(true);
  }
  input.flags &= ~(inputflag::Overlay | inputflag::Moved);
  figureHost_.FigurePoints().SetCount(0);
  figureHost_.Repaint();
}

// ---- press and drag -------------------------------------------------------------------------

TToolAnswer TFigureInputTool::Begin(const TToolEvent& event) {
  Press(figureHost_.Input().Family(), {event.clientX, event.clientY});
  return {};
}

TToolAnswer TFigureInputTool::Motion(const TToolEvent& event) {
  Drag(figureHost_.Input().Family(), {event.clientX, event.clientY});
  return {};
}

TToolAnswer TFigureInputTool::End(const TToolEvent& event) {
  const TPoint point{event.clientX, event.clientY};
  if (figureHost_.Input().Family() == kSelectFamily)
    SelectRelease(point);
  else
    Release(point);
  return {};
}

// Starts a figure unless a multi-click one is already open, in which case the press does nothing
// and the release adds the vertex. The figure's family must match the caller's, so a mode of
// another family starts nothing.
void TFigureInputTool::Press(TToolFamily family, TPoint at) {
  TToolInput& input = figureHost_.Input();
  if (input.flags & inputflag::PressHeld) return;
  TFigureTool figure;
  if (!CurrentFigure(figure) || figure.family != family) return;
  TPoint point = at;
  // The press point is stored snapped because SelectRelease compares it with a point snapped the
  // same way.
  if (family == kSelectFamily) {
    point = committer_.SnapPoint(point, true);
    figureHost_.SetPressPoint(point);
  }
  if (!figureHost_.BeginFigure(point, IsMultiClickFigure(figure.kind))) return;
  input.flags &= ~inputflag::PressPending;
  if (figure.kind == TFigureKind::Line || figure.kind == TFigureKind::Lasso) {
    TFigurePointList& points = figureHost_.FigurePoints();
    // The count is 1 while two slots are filled: points[0] is the fixed start, and points[1], just
    // past the count, is the moving end that Drag rewrites at points[Count()].
    points.SetCount(1);
    points[0] = point;
    points[1] = points[0];
  } else {
    ShowInfo(kInfoStart, point);
  }
}

// Moves the open figure's loose end or rebuilds its outline, then updates the info panel and the
// overlay. A point equal to the last one is dropped, so standing still causes no redraw.
void TFigureInputTool::Drag(TToolFamily family, TPoint at) {
  TFigurePointList& points = figureHost_.FigurePoints();
  if (!points.Allocated()) return;
  TFigureTool figure;
  if (!CurrentFigure(figure) || figure.family != family) return;
  TPoint point = family == kSelectFamily ? committer_.SnapPoint(at, true) : at;
  if (point == figureHost_.LastFigurePoint()) return;
  // A selection squares its figure only while there is no selection: the
  // key then adds to it.
  const bool square =
      ConstrainKeyDown() && (family != kSelectFamily || !TPaperState::Of(paper_).HasSelection());
  const TPoint press = figureHost_.PressPoint();
  const auto move = [&] {
    // Between the clicks of a multi-click figure the placed vertices stay fixed. With three
    // placed, points[3] follows the pointer.
    if (figureHost_.Input().flags & inputflag::PressHeld) {
      if (!IsMultiClickFigure(figure.kind)) return;
      points[points.Count()] = point;
    } else {
      switch (figure.kind) {
        case TFigureKind::Rectangle: figureHost_.SetRectangleFigure(press, point, square); break;
        case TFigureKind::Ellipse: SetEllipseFigure(press, point, square); break;
        case TFigureKind::Line:
          if (points.Count() > 0) {
            // The snap asks for the key itself, not square, so a line is constrained even when a
            // selection exists. The snapped point replaces the pointer's, so the info panel and
            // the last point show what is drawn.
            point = committer_.SnapLine(points[0], point, ConstrainKeyDown());
            points[points.Count()] = point;
          }
          break;
        case TFigureKind::Lasso:
          if (!points.AppendLasso(point)) throw std::bad_alloc();
          break;
        default: break;
      }
    }
    ShowInfo(kInfoEnd, point);
    figureHost_.SetLastFigurePoint(point);
    figureHost_.ShowFigureOverlay();
    host_.DragMoved();
  };
  // The body can fail for want of memory while the list or an outline grows. Either failure path
  // reports the error and aborts the input, so no half-built figure stays under way.
  try {
    if (!TryAllocate(move)) AbortAfterOutOfMemory();
  } catch (const std::exception&) {
    ReportExecException(&paper_);
    figureHost_.Input().Abort();
  }
}

// ---- release, double click, right button, keys -----------------------------------------------

void TFigureInputTool::Release(TPoint point) {
  TToolInput& input = figureHost_.Input();
  TFigurePointList& points = figureHost_.FigurePoints();
  // A simple figure ends here. The flags, points and view are reset whether or not Commit
  // succeeded, and only after it has read the points. A fill always asks for the fuller refresh,
  // other families only when the host needs a rebuild.
  if (!(input.flags & inputflag::PressHeld)) {
    const TToolFamily family = FamilyOfMode(figureHost_.DrawingMode());
    figureHost_.RestoreAntialias();
    Commit(figureHost_.PressPoint(), point);
    input.flags &= ~(inputflag::Overlay | inputflag::Moved);
    points.SetCount(0);
    figureHost_.RefreshView(family == kFillFamily || figureHost_.NeedsViewRebuild());
    return;
  }
  // A release on the last vertex would add an edge of no length, so it is ignored. The press point
  // moves to each new vertex below, which keeps this test against the latest one.
  if (point == figureHost_.PressPoint()) return;
  if (!points.AddVertex(point)) {
    AbortAfterOutOfMemory();
    return;
  }
  figureHost_.SetPressPoint(point);
  figureHost_.SetLastFigurePoint(point);
  ShowInfo(kInfoStart, point);
  input.flags |= inputflag::Moved;
}

// Snaps the release as Press snapped its start, so an unmoved click compares equal. The release
// goes on to Release even after the selection has been dropped, since the open input still has to
// be ended.
void TFigureInputTool::SelectRelease(TPoint at) {
  const TPoint point = committer_.SnapPoint(at, true);
  // A click outside the selection, without the keys that combine, drops it.
  if (!(figureHost_.Input().flags & inputflag::Moved) && point == figureHost_.PressPoint() &&
      TPaperState::Of(paper_).SelectionValueAt(point) <= 0 &&
      !(figureHost_.ModifierState() & kModShift) && !SubtractKeyDown()) {
    if (CCancelSelectionCommand(TPaperState::Of(paper_).CurrentLayerIndex())
            .Run(paper_, TCommandContext::Interactive(&flow_))) {
      host_.MarkModified();
      figureHost_.RefreshMaskPanel();
    }
  }
  Release(point);
}

// The grabber's scale reset comes first and uses up the double click. Otherwise only an open
// multi-click figure reacts, committing up to the clicked point.
void TFigureInputTool::DoubleClick(int32_t, TPoint point) {
  if (figureHost_.ResetGrabberScale()) return;
  TToolInput& input = figureHost_.Input();
  if (!(input.flags & inputflag::PressHeld)) return;
  Commit(figureHost_.PressPoint(), point);
  // The figure ends as a drag of the left button would.
  input.flags |= inputflag::LeftDrag;
  input.Abort();
  figureHost_.FigurePoints().SetCount(0);
}

void TFigureInputTool::RightPress(int32_t shift, TPoint point) {
  TToolInput& input = figureHost_.Input();
  if (!(input.flags & inputflag::PressHeld)) {
    figureHost_.RightClickPick(shift, point);
    return;
  }
  TFigurePointList& points = figureHost_.FigurePoints();
  // Each right press takes back a vertex. When RemoveVertex refuses, the whole figure is
  // abandoned; when it succeeds, at least one vertex must remain for the index below, and the info
  // panel shows that vertex as the new start.
  if (!points.RemoveVertex(point)) {
    input.Abort();
    points.SetCount(0);
    return;
  }
  const TPoint start = points[points.Count() - 1];
  figureHost_.RefreshView(false);
  figureHost_.Repaint();
  ShowInfo(kInfoStart, start);
}

void TFigureInputTool::Key(int key) {
  TToolInput& input = figureHost_.Input();
  if (input.Family() == kSelectFamily) {
    // With nothing under way an arrow moves the selection by the keyboard
    // (refused with a beep while the document plays); any other key, or
    // one while a figure or a drag is open, goes to the figure.
    const bool busy = (input.flags & (inputflag::LeftDrag | inputflag::RightDrag |
                                      inputflag::MiddleDrag | inputflag::PressHeld |
                                      inputflag::KeyboardMove)) != 0;
    if (!busy && figureHost_.BeginKeyboardMove(key)) return;
  }
  // A middle drag counts only while it carries a temporary tool, so a key during any other middle
  // drag is ignored unless a figure is open.
  const bool dragging = (input.flags & (inputflag::LeftDrag | inputflag::RightDrag)) ||
                        ((input.flags & inputflag::MiddleDrag) && input.TemporaryToolActive());
  if (!(input.flags & inputflag::PressHeld) && !dragging) return;
  if (key == kKeyEscape) {
    Cancel();
  } else if (key == kKeySpace) {
    // A key has no position of its own, so the figure is committed to the last point the drag or
    // hover recorded.
    Commit(figureHost_.PressPoint(), figureHost_.LastFigurePoint());
    input.flags |= inputflag::LeftDrag;
    input.Abort();
    figureHost_.FigurePoints().SetCount(0);
  }
}

// ---- hover ------------------------------------------------------------------------------------

int32_t TFigureInputTool::Hover(int32_t shift, TPoint point) {
  TToolInput& input = figureHost_.Input();
  // Between clicks no button is down, so the hover is fed in as a left drag to keep the loose end
  // following the pointer. The answer -1 names no cursor.
  if (input.flags & inputflag::PressHeld) {
    input.Mouse(TToolSlot::LeftDrag, shift, point);
    return -1;
  }
  figureHost_.HoverTrack(shift, point);
  if (input.Family() != kSelectFamily || (input.flags & inputflag::PressHeld)) return -1;
  return SelectionCursor(point);
}

// Answers -1 where a temporary tool, active or about to be brought by the keys, should show its
// own cursor; a middle drag is let past the first test. A selection value above 0 counts as
// inside, the same threshold SelectRelease uses to tell a click outside.
int32_t TFigureInputTool::SelectionCursor(TPoint point) const {
  const TToolInput& input = figureHost_.Input();
  if (input.TemporaryToolActive() && !(input.flags & inputflag::MiddleDrag)) return -1;
  if (FamilyOfMode(figureHost_.DrawingMode()) != kSelectFamily) return -1;
  // Keys that would bring a temporary tool leave that tool's cursor.
  TTemporaryTool tool;
  if (figureHost_.TemporaryToolOfKeys(tool, nullptr)) return -1;
  const bool inside = TPaperState::Of(paper_).SelectionValueAt(point) > 0;
  return SelectionCursorNumber(TPaperState::Of(paper_).HasCurrentMask(), SubtractKeyDown(),
                               (figureHost_.ModifierState() & kModShift) != 0, inside,
                               figureHost_.OtherToolCursor());
}

// ---- the rubber band and the commit ------------------------------------------------------------

TFigureOverlayShape TFigureInputTool::Overlay() const {
  const TFigurePointList& points = figureHost_.FigurePoints();
  TFigureTool figure;
  if (!points.Allocated() || !CurrentFigure(figure)) return {};
  const TFigureOverlayShape shape = FigureOverlayShape(figure.family, figure.kind, points.Count());
  // The shape may use the moving point just past the count, so its need is checked against the
  // capacity. One that asks for more than the list can hold draws nothing, which keeps the reader
  // within the list.
  if (shape.draw == TFigureOverlay::None || shape.points > points.Capacity()) return {};
  return shape;
}

// Returns true only when the committer did. The stroke settings are synchronised before the
// commit, and the input's family must agree with the current mode's figure, so a mode switched in
// mid-figure commits nothing. Fills refresh the layer panel and selections the mask panel, each
// only on success; the default branch takes the families that IsFigureFamily admits besides shape
// and fill.
bool TFigureInputTool::Commit(TPoint press, TPoint point) {
  const TToolFamily family = figureHost_.Input().Family();
  if (!IsFigureFamily(family)) return false;
  figureHost_.SyncStrokeSettings();
  TFigureTool figure;
  if (!CurrentFigure(figure) || figure.family != family) return false;
  const TFigurePointList& points = figureHost_.FigurePoints();
  switch (family) {
    case kShapeFamily:
      return committer_.CommitShape(figure.kind, points, press, point, ConstrainKeyDown());
    case kFillFamily:
      if (!committer_.CommitFill(figure.kind, points, press, point, ConstrainKeyDown()))
        return false;
      figureHost_.RefreshLayerPanel();
      return true;
    default:
      if (!committer_.CommitSelection(figure.kind, points, press, point, ConstrainKeyDown(),
                                      figureHost_.SelectionMode()))
        return false;
      figureHost_.RefreshMaskPanel();
      return true;
  }
}

}  // namespace kp
