// The drag-and-move family: the selection's outline following a
// drag (drawn at its origin at the press plus a client delta), and the
// commit of a move of the current layer (with its link group), the
// selection or both by a canvas delta, as the press-and-drag tools and the
// keyboard move make it; the gradation line's fill and the crop.
#pragma once

#include <cstdint>

#include "raster/geometry.h"

namespace kp {

class TFlowImage;
class TPaper;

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

}  // namespace kp
