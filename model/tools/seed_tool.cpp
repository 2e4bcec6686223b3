/*
 * Turns a click on the canvas into a bucket fill, an erasing fill or a magic wand selection on the
 * current layer. The click is converted to the layer's block coordinates, checked against its
 * window and handed to the matching command as the seed.
 */
#include "model/tools/seed_tool.h"
#include "document/commands/coverage.h"
#include "document/flow_image.h"
#include "document/layer.h"
#include "document/paper_state.h"

namespace kp {

TPoint LayerPointOfCanvas(const TPaper& paper, float x, float y) {
  const TPaperState& state = TPaperState::Of(paper);
  TPoint at{RoundToInt(x), RoundToInt(y)};
  // A canvas x of 10.6 rounds to 11 and with WindowX 5 becomes 16 in the block. Without a current
  // layer the rounded canvas point is returned.
  if (const CLayerData* layer = state.LayerAt(state.CurrentLayerIndex())) {
    at.x = SaturateToInt32(double(at.x) + layer->WindowX);
    at.y = SaturateToInt32(double(at.y) + layer->WindowY);
  }
  return at;
}

bool TSeedTool::Click(int32_t index, float x, float y, const TOptions& options) {
  const TPaperState& state = TPaperState::Of(paper_);
  const int32_t layerIndex = state.CurrentLayerIndex();
  const CLayerData* layer = state.LayerAt(layerIndex);
  if (!layer) return false;
  const TPoint seed = LayerPointOfCanvas(paper_, x, y);
  // The far edges are exclusive: WindowX 5 and WindowWidth 100 accept 5 to 104. The sums are
  // 64-bit so they cannot overflow.
  if (seed.x < layer->WindowX || seed.y < layer->WindowY ||
      int64_t(seed.x) >= int64_t(layer->WindowX) + layer->WindowWidth ||
      int64_t(seed.y) >= int64_t(layer->WindowY) + layer->WindowHeight)
    return false;
  switch (index) {
    case kSeedFillIndex:
    case kSeedEraseIndex:
      return CBucketFillCommand(layerIndex, seed, options.fillAntiAlias, index == kSeedEraseIndex)
          .Run(paper_, TCommandContext::Interactive(&flow_));
    case kSeedWandIndex:
      return CMagicWandCommand(layerIndex, seed, options.selectionMode, options.wandAntiAlias)
          .Run(paper_, TCommandContext::Interactive(&flow_));
    default:
      return false;
  }
}

}  // namespace kp
