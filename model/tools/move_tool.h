// The drag-and-move family: the selection's outline following a
// drag (drawn at its origin at the press plus a client delta), and the
// commit of a move of the current layer (with its link group), the
// selection or both by a canvas delta, as the press-and-drag tools and the
// keyboard move make it; the gradation line's fill and the crop.
#pragma once

#include <cstdint>

#include "raster/geometry.h"
#include "model/tools/tool.h"

namespace kp {

class TFigurePointList;
class TFlowImage;
class TLayerMovePreview;
class TPaper;
class TToolInput;

class TSelectionMovePreview {
 public:
  explicit TSelectionMovePreview(TPaper& paper) : paper_(paper) {}
  // The outline brought up to date and its origin saved (client units).
  void Prepare();
  bool Active() const { return active_; }
  // The outline at the saved origin plus a client delta, shown.
  void Show(TPoint clientDelta);
  // The outline back at the saved origin; true when a preview ran.
  bool Restore();

 private:
  TPaper& paper_;
  TPoint saved_{};
  bool active_ = false;
};

// What a move moves.
enum class TMoveTarget : uint8_t { Layer, Selection, Both };

struct TMoveCommit {
  bool committed = false;
  // The layer could not be moved (the window warns).
  bool layerRefused = false;
};

// The document's move by a canvas delta (recorded); nothing for a zero
// delta. A moved selection's outline is made again.
TMoveCommit CommitMove(TPaper& paper, TFlowImage& flow, TMoveTarget target, TPoint delta);

// A key of the keyboard move: an arrow moves the offset a pixel (ten
// with Shift; saturating), Return or Space commit the move, Escape takes it
// back; other keys do nothing.
enum class TKeyboardMoveStep : uint8_t { None, Moved, Commit, Cancel };
TKeyboardMoveStep KeyboardMoveStep(int key, bool shift, TPoint& offset);

// The gradation line from start to end (canvas points) filled into the
// current layer (in its block: the layer's offset added); `modifier` takes
// the fill's other form. Recorded.
bool CommitGradation(TPaper& paper, TFlowImage& flow, TFloatPoint start, TFloatPoint end,
                     bool modifier);

// The crop to the rectangle of two canvas pixels (p1 squared against p0
// with `square`); without `enlarge` the rectangle keeps to the canvas. False
// for an empty rectangle. Recorded.
bool CommitCrop(TPaper& paper, TFlowImage& flow, TPoint p0, TPoint p1, bool square, bool enlarge);

// What the drag family needs of the window that shows the document.
class IDragToolHost {
 public:
  virtual ~IDragToolHost() = default;
  // The keys held now (kModShift, kModAlt, kModCtrl) and the key scheme
  // (0 or 1): the constraint is Shift under scheme 0, Ctrl under 1; the
  // other form of a commit is Alt under 0, Shift under 1.
  virtual int32_t ModifierState() const = 0;
  virtual int32_t KeyScheme() const = 0;
  // The tool window's drawing mode.
  virtual int32_t DrawingMode() const = 0;
  virtual bool IsPlaying() const = 0;
  // A client point on the canvas (the view's conversion).
  virtual TFloatPoint CanvasPointOf(TPoint client) const = 0;
  // The pointer's client point now.
  virtual TPoint CursorPoint() const = 0;
  // The canvas input's protocol: its flag word, drags and temporary tools.
  virtual TToolInput& Input() = 0;
  // The rubber band's client points and the press point, which the window
  // keeps (its autoscroll moves them with the view).
  virtual TFigurePointList& Band() = 0;
  virtual TPoint PressPoint() const = 0;
  virtual void SetPressPoint(TPoint point) = 0;
  // The band begun at a client point (false: the drag has been cancelled)
  // and shown.
  virtual bool BeginBand(TPoint point) = 0;
  virtual void ShowBand() = 0;
  // The status bar's cursor readout at a client point.
  virtual void TrackCursorPosition(TPoint point) = 0;
  // The right button's colour pick.
  virtual void RightClickPick(int32_t shift, TPoint point) = 0;
  // The tool window's info panel: a kind and two values.
  virtual void UpdateInfoPanel(int32_t kind, float a, float b) = 0;
  // The quick view while a move runs, and the setting again.
  virtual void SuspendAntialias() = 0;
  virtual void RestoreAntialias() = 0;
  // The moved layers' canvas rectangle shown again.
  virtual void ShowMovedLayers(const TRectXYWH& changed) = 0;
  // The canvas composed again and shown (a preview went back).
  virtual void RecompositeAndRefresh() = 0;
  // The layer could not be moved: the window warns.
  virtual void LayerMoveRefused() = 0;
  virtual void MarkModified() = 0;
  // A drag moved: the view scrolls when the pointer nears its edge.
  virtual void DragMoved() = 0;
  virtual void RefreshView(bool rebuild) = 0;
  // The view after a released drag: fitted to the window when the setting
  // asks, the panels too after a crop, else shown again (rebuilt when the
  // drag moved); then drawn again.
  virtual void ViewAfterRelease(bool cropped, bool moved) = 0;
  virtual void InvalidateView() = 0;
  // The keyboard move began or ended: the status bar and the tool
  // window's OK button say so.
  virtual void KeyboardMoveShown(bool running) = 0;
  virtual void Beep() = 0;
};

// The drag family (index in the family: 0 the layer, 1 the selection, 2
// both, 3 the gradation line, 4 and 5 the crop; 6..8 the keyboard moves of
// the first three). A move previews while the drag runs and commits once,
// at the release, after the preview has gone back, so that a refused move
// or an abandoned drag leaves the document as it was. The drags work in
// client points: the selection moves in whole zoom cells, the gradation and
// the crop show a rubber band.
class TDragTool final : public TTool {
 public:
  TDragTool(TPaper& paper, TFlowImage& flow, TLayerMovePreview& layerMove,
            TSelectionMovePreview& selectionMove, IDragToolHost& host)
      : paper_(paper), flow_(flow), layerMove_(layerMove), selectionMove_(selectionMove),
        host_(host) {}

  // The family's index of a drawing mode (−1: none), whether it is a
  // keyboard move's, and the press-and-drag index it stands for.
  static int32_t IndexOfMode(int32_t mode);
  static bool IsKeyboardIndex(int32_t index) { return index >= 6 && index <= 8; }
  static int32_t DragIndexOf(int32_t index) { return IsKeyboardIndex(index) ? index - 6 : index; }

  // The left button's press, drag and release (client points); a press
  // while the keyboard move runs commits it.
  TToolAnswer Begin(const TToolEvent& event) override;
  TToolAnswer Motion(const TToolEvent& event) override;
  TToolAnswer End(const TToolEvent& event) override;
  // The preview goes back (the canvas shown again).
  void Abandon() override;
  // The right button: the keyboard move taken back, else the colour pick.
  void RightPress(int32_t shift, TPoint point);
  // A key: Escape takes a drag back; the arrows begin or step the keyboard
  // move, Return or Space commit it.
  void Key(int key);
  // The tool changes: the keyboard move commits, a drag ends at the point
  // (or is taken back without one).
  void Leave(const TPoint* point);

  // The keyboard move of the layer (index 0), the selection (1) or both
  // (2): begun by an arrow key while no temporary tool runs, refused while
  // the document plays; ended with its offset committed or taken back.
  bool BeginKeyboardMove(int32_t index, int key);
  void EndKeyboardMove(TPoint point, bool commit);
  bool KeyboardMoveActive() const;
  TPoint KeyboardOffset() const { return keyboardOffset_; }
  // A drag taken back: the preview, the band and the drag.
  void Cancel();
  // A move preview runs.
  bool Previewing() const;
  // The rubber band the view draws over the canvas: 2 its first points
  // as a line (the gradation), 4 as a closed rectangle (the crop), 0 none.
  int32_t BandShape() const;
  // The band as the rectangle of two client points (snapped to the zoom
  // grid, square with `square`).
  void SetRectangleBand(TPoint p0, TPoint p1, bool square);

 private:
  int32_t Index() const { return IndexOfMode(host_.DrawingMode()); }
  bool ConstrainHeld() const;
  TPoint Snap(TPoint client) const;
  TPoint CanvasPixelOf(TPoint client) const;
  TPoint CanvasDeltaOf(TPoint clientDelta) const;
  TPoint SnapLineEnd(TPoint start, TPoint end) const;
  void PressOf(int32_t index, TPoint point);
  void PrepareLayerMove();
  void PrepareSelectionMove(TPoint point);
  void MoveLayerPreview(TPoint canvasDelta);
  void RestorePreview(bool redraw);
  void CommitRelease(int32_t index, TPoint point);
  void KeyboardMovePreview();
  void KeyboardMoveKey(int key);

  TPaper& paper_;
  TFlowImage& flow_;
  TLayerMovePreview& layerMove_;
  TSelectionMovePreview& selectionMove_;
  IDragToolHost& host_;
  TPoint lastPoint_{};
  TPoint keyboardOffset_{};
  TFloatPoint canvasStart_{};
};

}  // namespace kp
