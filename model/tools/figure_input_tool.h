// The figure families as one tool: the shape strokes of the brush tools
// (kShapeFamily), the figure fills and the figure selections. A figure
// begins at the press, follows the drag (or, for polygons and polylines,
// takes one vertex per click, the right button taking the last one back),
// is shown as a rubber band the view draws from Overlay(), and is
// committed through TFigureCommitter at the release, the double click or
// Space; Escape cancels it. The constrain key squares a figure and turns
// a line to 15 degrees; over a selection tool the hover answers the
// cursor of how the keys combine the selection.
//
// The figure's client points, its press point and its last point are the
// window's (the drag family's gradation line and crop rectangle share
// them, and the autoscroll moves them); they are reached through
// IFigureToolHost with the rest of what only the window has.
#pragma once

#include <cstdint>

#include "raster/geometry.h"
#include "model/canvas_input.h"
#include "model/figure_input.h"
#include "model/tools/tool.h"

namespace kp {

class TFigureCommitter;
class TFlowImage;
class TPaper;
class TToolInput;

class IFigureToolHost {
 public:
  virtual ~IFigureToolHost() = default;
  // The canvas input's protocol (its flag word, its aborts).
  virtual TToolInput& Input() = 0;
  // The tool window's drawing mode.
  virtual int32_t DrawingMode() const = 0;
  // kModShift | kModAlt | kModCtrl held now; the shortcut scheme (0..2);
  // the setting that chooses the selection cursors.
  virtual int32_t ModifierState() const = 0;
  virtual int32_t KeyScheme() const = 0;
  virtual int32_t OtherToolCursor() const = 0;
  // How a new selection combines with the one there (the keys held).
  virtual uint8_t SelectionMode() = 0;
  // The temporary tool the keys held now choose (false: none).
  virtual bool TemporaryToolOfKeys(TTemporaryTool& tool, const TPoint* point) = 0;
  // The figure's points, its press point and its last point (client).
  virtual TFigurePointList& FigurePoints() = 0;
  virtual TPoint PressPoint() const = 0;
  virtual void SetPressPoint(TPoint point) = 0;
  virtual TPoint LastFigurePoint() const = 0;
  virtual void SetLastFigurePoint(TPoint point) = 0;
  // A figure starts at the point (multiClick: its first vertex is held);
  // false, the left drag cancelled, when its point list cannot be had.
  virtual bool BeginFigure(TPoint point, bool multiClick) = 0;
  // The rectangle's four corners from a drag (square: the constrain key).
  virtual void SetRectangleFigure(TPoint p0, TPoint p1, bool square) = 0;
  // The rubber band shown (flag Overlay) and the drag marked as moved.
  virtual void ShowFigureOverlay() = 0;
  // The info panel's start (2) or end (3) point of a figure, canvas.
  virtual void UpdateInfoPanel(int32_t mode, float x, float y) = 0;
  virtual void RestoreAntialias() = 0;
  // The view is rebuilt after a figure (a fitted, turned or backed view).
  virtual bool NeedsViewRebuild() const = 0;
  virtual void RefreshView(bool rebuild) = 0;
  // The window painted again (the view, then the band).
  virtual void Repaint() = 0;
  virtual void RefreshLayerPanel() = 0;
  virtual void RefreshMaskPanel() = 0;
  // The tool window's stroke settings read again before a commit.
  virtual bool SyncStrokeSettings() = 0;
  // What every family does at a hover and a right press without a figure.
  virtual void HoverTrack(int32_t shift, TPoint point) = 0;
  virtual void RightClickPick(int32_t shift, TPoint point) = 0;
  // The visible grabber's scale back to 1; false without one.
  virtual bool ResetGrabberScale() = 0;
  // The keyboard move of the selection begun by a key (false: refused).
  virtual bool BeginKeyboardMove(int key) = 0;
};

class TFigureInputTool final : public TTool {
 public:
  // The keys of the figure: Space commits, Escape cancels.
  static constexpr int kKeySpace = 0x20, kKeyEscape = 0x1B;

  TFigureInputTool(TPaper& paper, TFlowImage& flow, TFigureCommitter& committer,
                   IToolHost& host, IFigureToolHost& figureHost)
      : paper_(paper), flow_(flow), committer_(committer), host_(host), figureHost_(figureHost) {}

  // The left button's press, drag and release (client points in the
  // event's clientX/clientY).
  TToolAnswer Begin(const TToolEvent& event) override;
  TToolAnswer Motion(const TToolEvent& event) override;
  TToolAnswer End(const TToolEvent& event) override;
  // Without a release point a figure leaves nothing: the input abandons
  // the drag, the figure's points go with the next press.
  void Abandon() override {}

  void DoubleClick(int32_t shift, TPoint point);
  void RightPress(int32_t shift, TPoint point);
  // The hover: the moving end of a held figure, else the cursor tracked;
  // the cursor number a selection tool shows here (−1: keep the cursor).
  int32_t Hover(int32_t shift, TPoint point);
  void Key(int key);
  // The figure dropped: nothing committed, the band gone.
  void Cancel();
  // The bound family's commit of the figure from press to point (client),
  // the stroke settings read again; true when the document changed.
  bool Commit(TPoint press, TPoint point);

  // The keys: the constrain key (Shift; Ctrl under scheme 1) and the
  // subtract key (Alt under scheme 0, Ctrl under 1, none under 2).
  bool ConstrainKeyDown() const;
  bool SubtractKeyDown() const;
  // The cursor number of the selection tools at a client point (−1: the
  // cursor stays: no selection tool, a temporary tool, or keys that bring
  // one).
  int32_t SelectionCursor(TPoint point) const;
  // What the rubber band draws of the figure's points now.
  TFigureOverlayShape Overlay() const;

 private:
  bool CurrentFigure(TFigureTool& figure) const;
  void Press(TToolFamily family, TPoint point);
  void Drag(TToolFamily family, TPoint point);
  void Release(TPoint point);
  void SelectRelease(TPoint point);
  void SetEllipseFigure(TPoint p0, TPoint p1, bool square);
  void ShowInfo(int32_t mode, TPoint point);
  void AbortAfterOutOfMemory();

  TPaper& paper_;
  TFlowImage& flow_;
  TFigureCommitter& committer_;
  IToolHost& host_;
  IFigureToolHost& figureHost_;
};

}  // namespace kp
