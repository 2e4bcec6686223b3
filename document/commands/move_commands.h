// TPaperMoveCommands: moving a layer's content on the canvas, alone, with
// its link group or with the selection, and moving a mask. A family of the
// document's commands: TPaper (document/paper.h) inherits it, and its bodies
// work on the paper's members.
#pragma once

#include <cstdint>
#include <memory>

#include "document/command_context.h"
#include "raster/geometry.h"

namespace kp {

class CLayerData;
class TFlowImage;
class TPaper;

class TPaperMoveCommands {
 public:
  // The family of a paper seen only declared.
  static TPaperMoveCommands& Of(TPaper& paper);

  // (4, 6), attribute kind 23; a move that would uncover the canvas goes to
  // OffsetLayerEnlarging.
  bool OffsetLayer(const TCommandContext& context, int32_t layerIndex, int32_t dx, int32_t dy);
  // (4, 7), kind 34.
  bool OffsetLayerEnlarging(const TCommandContext& context, int32_t layerIndex, uint8_t bits,
                            int32_t dx, int32_t dy, uint8_t mode);
  // (4, 12), attribute kind 24.
  bool OffsetLayerAndMask(const TCommandContext& context, int32_t layerIndex, int32_t maskIndex,
                          const TPoint& offset);
  // (4, 13), kind 35.
  bool OffsetLayerAndMaskEnlarging(const TCommandContext& context, int32_t layerIndex,
                                   int32_t maskIndex, uint8_t bits, const TPoint& offset);
  // (5, 9), kind 43; (5, 10), kind 44.
  bool OffsetLinkGroup(const TCommandContext& context, int32_t layerIndex, int32_t count,
                       const TPoint& offset);
  bool OffsetLinkGroupAndMask(const TCommandContext& context, int32_t layerIndex, int32_t maskIndex,
                              int32_t count, const TPoint& offset);
  // The mask's content moved by offset (its offset fields decrease).
  bool ShiftMask(int32_t maskIndex, const TPoint& offset, bool rebuildOutline);
  // The older player's move: a new canvas-size block with the old one moved
  // by (dx, dy).
  void ShiftLayerPixels(TFlowImage* flow, int32_t layerIndex, int32_t dx, int32_t dy);

 protected:
  TPaperMoveCommands() = default;
  ~TPaperMoveCommands() = default;

 private:
  const TPaper& Paper() const;
  TPaper& Paper();
  // The enlarged copy of a layer for a move by (dx, dy) with overflow bits;
  // null when it cannot be had or the size passes the tiled-image limit.
  // refused (when given) tells apart a move the bits do not fit (the
  // canvas window would leave the enlarged block, or the block would pass
  // the limit) from a copy that could not have its memory.
  std::unique_ptr<CLayerData> MakeEnlargedCopy(int32_t layerIndex, uint8_t bits, int32_t dx,
                                               int32_t dy, bool* refused = nullptr) const;
  bool OffsetGroup(const TCommandContext& context, int32_t layerIndex, int32_t maskIndex,
                   int32_t count, const TPoint& offset, bool withMask);
  bool OffsetLayerEnlargingEx(const TCommandContext& context, int32_t layerIndex, int32_t maskIndex,
                              uint8_t bits, const TPoint& offset, uint8_t mode, bool withMask);
  void FinishMove(TFlowImage* flow, int32_t layerIndex);
};

}  // namespace kp
