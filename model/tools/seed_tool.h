// The one-click family: the bucket fill, the seed eraser and the magic wand
// at a seed point of the current layer. Only the layer's canvas window
// takes a seed: canvas points (0, 0) up to its size, whatever the layer's
// offset.
#pragma once

#include <cstdint>

#include "raster/geometry.h"

namespace kp {

class TFlowImage;
class TPaper;

// The seed family's indices.
inline constexpr int32_t kSeedFillIndex = 2, kSeedWandIndex = 3, kSeedEraseIndex = 4;

// The current layer's block point under a canvas point: the rounded point
// plus the layer's offset.
TPoint LayerPointOfCanvas(const TPaper& paper, float x, float y);

class TSeedTool {
 public:
  TSeedTool(TPaper& paper, TFlowImage& flow) : paper_(paper), flow_(flow) {}

  struct TOptions {
    bool fillAntiAlias = false, wandAntiAlias = false;
    uint8_t selectionMode = 0;  // how the wand's selection combines
  };
  // A click of the family's tool at a canvas point; true when the document
  // changed (a fill with nothing to fill changes and records nothing).
  bool Click(int32_t index, float x, float y, const TOptions& options);

 private:
  TPaper& paper_;
  TFlowImage& flow_;
};

}  // namespace kp
