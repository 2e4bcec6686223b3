// The preview of a layer move (the move tools' drag and keyboard move):
// the current layer and the rest of its link group move by changing their
// windows over their blocks. The layers below the moving one are composed
// once, at the press, into a cache of the visible canvas rectangle; each
// step copies the cache and composes only the moving layer and those above
// it (without a cache the canvas is composed again over the changed part).
// The document's own move runs at the release after Restore has put the
// saved offsets back, so a refused move or an abandoned drag leaves the
// document as it was.
#pragma once

#include <memory>
#include <vector>

#include "raster/geometry.h"

namespace kp {

class IDocumentPicture;
class TMTC;
class TPaper;
class TPaperState;

class TLayerMovePreview {
 public:
  explicit TLayerMovePreview(TPaper& paper);
  ~TLayerMovePreview();

  // The moving layers' offsets saved and the cache composed (a cache that
  // cannot be had is done without).
  void Prepare();
  // A preview runs (some layer moves).
  bool Active() const { return active_; }
  // The moving layers at their saved offsets less a canvas delta and the
  // canvas composed again where they were and are: true with the canvas
  // rectangle to show, false when nothing is to be shown.
  bool Show(const TPoint& canvasDelta, TRectXYWH& changed);
  // The layers back at their saved offsets and the cache dropped; true when
  // any had moved.
  bool Restore();
  // The preview composes over its cache.
  bool Cached() const { return cacheValid_; }
  // The layer that moves first (the current one at the press), -1 before.
  int32_t MovingLayer() const { return movingLayer_; }

 private:
  bool BlockBounds(TRectLTRB& bounds) const;
  // The canvas the view shows lies within the cache's rect.
  bool CacheCoversView() const;
  // The cache made again for the canvas the view shows; false (and the
  // cache dropped) when it cannot be had.
  bool RecacheVisible();

  const TPaperState& state_;
  IDocumentPicture& picture_;
  int32_t movingLayer_ = -1;
  std::vector<TPoint> saved_;
  TPoint applied_{};
  bool active_ = false;
  std::unique_ptr<TMTC> cache_;
  TRectXYWH cacheRect_{};
  bool cacheValid_ = false;
};

}  // namespace kp
