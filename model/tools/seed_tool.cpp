#include "model/tools/seed_tool.h"

#include "document/flow_image.h"
#include "document/layer.h"
#include "document/paper.h"

namespace kp {

TPoint LayerPointOfCanvas(const TPaper& paper, float x, float y) {
  TPoint at{RoundToInt(x), RoundToInt(y)};
  if (const CLayerData* layer = paper.LayerAt(paper.CurrentLayerIndex())) {
    at.x = SaturateToInt32(double(at.x) + layer->WindowX);
    at.y = SaturateToInt32(double(at.y) + layer->WindowY);
  }
  return at;
}

bool TSeedTool::Click(int32_t index, float x, float y, const TOptions& options) {
  const int32_t layerIndex = paper_.CurrentLayerIndex();
  const CLayerData* layer = paper_.LayerAt(layerIndex);
  if (!layer) return false;
  const TPoint seed = LayerPointOfCanvas(paper_, x, y);
  if (seed.x < layer->WindowX || seed.y < layer->WindowY ||
      int64_t(seed.x) >= int64_t(layer->WindowX) + layer->WindowWidth ||
      int64_t(seed.y) >= int64_t(layer->WindowY) + layer->WindowHeight)
    return false;
  switch (index) {
    case kSeedFillIndex:
    case kSeedEraseIndex:
      return paper_.BucketFill(TCommandContext::Interactive(&flow_), layerIndex, seed,
                               options.fillAntiAlias, index == kSeedEraseIndex);
    case kSeedWandIndex:
      return paper_.SelectByColor(TCommandContext::Interactive(&flow_), layerIndex, seed,
                                  options.selectionMode, options.wandAntiAlias);
    default: return false;
  }
}

}  // namespace kp
