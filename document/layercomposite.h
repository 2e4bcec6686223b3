// How the document composites one layer (or a flat raster painted for a
// layer) onto a target: the full blend-mode composite for the view, the
// reduced composite used while painting, the merge of one layer into the
// layer below, and the neutral fills. The tile-level work is done by the
// compositing operations of CBlockVMTC; the lookups over the blend table
// (BlendModeInfo, BlendRowProcs, FindMergePair, MergeRecordFor) are in
// raster/layerblend.h.
#pragma once

#include <cstdint>
#include <string>

#include "document/layer.h"

namespace kp {

// The display name of a row of the blend table (UTF-8).
std::string BlendRowName(TBlendRow row);

// R, G, B of every pixel := the row's neutral colour; alpha kept.
void FillRasterNeutral(TMTC& raster, TBlendRow row);
// The same over the layer's whole block with its own row.
bool FillLayerNeutral(CLayerData& layer);

// The full composite of the layer's whole block onto target at (x, y)
// (its dither pattern follows the layer's generator).
bool CompositeLayerAt(const CLayerData& layer, TMTC& target, int32_t x, int32_t y);
// The reduced composite (multiply, add and subtract as themselves, every
// other row as standard) of the whole block, or of the block rect
// (x, y, w, h) drawn at (x, y).
bool CombineLayerAt(const CLayerData& layer, TMTC& target, int32_t x, int32_t y);
bool CombineLayerRectAt(const CLayerData& layer, TMTC& target, int32_t x, int32_t y, int32_t w,
                        int32_t h);
// The reduced composite into another tiled image, which becomes opaque
// where touched.
bool CombineLayerIntoBlock(const CLayerData& layer, CBlockVMTC& destination, int32_t x,
                           int32_t y);

// A rect of a flat source painted for the layer combined onto target at
// point through the layer's row (LayerOp) at its density, dithered when the
// layer dithers (freshly seeded from the clock with freshDither, else from
// a copy of the layer's generator).
bool CompositeLayerRaster(TMTC& target, const TMTC& source, TPoint point, bool freshDither,
                          const CLayerData& layer, const TRectXYWH& rect);
// A rect of a flat source onto a flat target at point: type 0 multiply,
// 1 add, 2 subtract, 3 standard over with the source alpha; any other type
// does nothing (false).
bool CombineRasterByType(TMTC& target, const TMTC& source, TPoint point, int32_t type,
                         const TRectXYWH& rect);

// The merge of an upper layer into a lower layer's block: the rect source of
// the upper block lands at place in the lower block, at the given opacity
// (normally the upper layer's density) with the lower layer's density as
// the alpha scale; the lower density becomes 255 afterwards.
// Mode 0: through the upper row's merge routine.
bool MergeByRowRoutine(CLayerData& lower, const CLayerData& upper, TPoint place,
                       const TRectXYWH& source, uint8_t opacity);
// Modes 1..3 (the low word of flags): through a merge pair of the two rows
// when the mode has one, else through the blend-mode record built from both
// rows. A lower layer that holds amounts to subtract gets the merged
// pixels turned back into amounts (only those the record wrote).
bool MergeWithDescriptor(CLayerData& lower, const CLayerData& upper, TPoint place, uint32_t flags,
                         const TRectXYWH& source, uint8_t opacity);

// The layer's block (rect of it) merged onto a flat target at point as if
// the target were a standard layer: opacity the layer's density, alpha
// scale 255; through a merge pair when the mode (low word of flags) has
// one for (standard, the layer's row), else a built record.
bool CompositeOverStandard(const CLayerData& layer, TMTC& target, TPoint point, uint32_t flags,
                           const TRectXYWH& rect);
// The same for a flat source raster painted for the layer.
bool CompositeFlatOverStandard(TMTC& target, const TMTC& source, const CLayerData& layer,
                               uint32_t flags, TPoint point, const TRectXYWH& rect);

// alpha := alpha × scale / 255 over the layer's whole block (uniform tiles
// change only their value).
bool ScaleLayerAlpha(CLayerData& layer, uint8_t scale);

}  // namespace kp
