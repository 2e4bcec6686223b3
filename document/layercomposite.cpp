/*
 * Draws layers onto flat rasters, combines them into tiled blocks and merges one layer's pixels
 * into another. The functions choose the pixel routine from the layer's blend row, type code or
 * merge mode and leave the pixel loops to the block and raster classes. Merges with flags first
 * look for a routine made for the pair of rows and fall back on a blend record. Merging into a
 * layer uses up the lower layer's density, which is then set to 255. The functions that read a
 * layer's own pixels return false when it has none.
 */
#include "document/layercomposite.h"

#include "raster/host.h"
#include "raster/layerblend.h"
#include "raster/pixelops.h"
#include "raster/texts.h"

namespace kp {

namespace {

// Dereferences Pixels without a test, so callers check for a block first.
TRectXYWH WholeBlock(const CLayerData& layer) { return layer.Pixels->WholeRect(); }

// After a record merge into a layer that holds amounts to subtract, the
// pixels the record wrote hold a picture; they become amounts again.
// Pixels outside the merged rect, and with skipZero the pixels of zero
// source coverage (which the record leaves alone), still hold amounts.
void InvertMergedAmounts(CBlockVMTC& lower, const CBlockVMTC& upper, TPoint place,
                         TRectXYWH source, int32_t opacity, bool skipZero) {
  // Place and source are copies, so the clipping here does not reach the caller. Nothing is
  // inverted when the rectangles do not meet.
  if (!ClipBlitRects(lower.SizeRef(), upper.SizeRef(), place, source)) return;
  if (!skipZero) {
    // The XOR turns each colour channel c into 255 − c and keeps alpha: 0x80102030 becomes
    // 0x80EFDFCF. A second XOR would undo it, so each written pixel must be flipped exactly once.
    lower.XorRect({place.x, place.y, source.w, source.h}, 0x00FFFFFFu);
    return;
  }
  {
    // The inner scope ends the operation before the tiles are compacted below.
    CBlockImage::TOperation operation(lower);
    for (int32_t y = 0; y < source.h; ++y) {
      for (int32_t x = 0; x < source.w; ++x) {
        const uint32_t s = upper.GetPixel(source.x + x, source.y + y);
        // Coverage is the source alpha scaled by the merge opacity, not the alpha alone; at
        // opacity 0 even an opaque source pixel is skipped. Flipping a pixel the record left alone
        // would turn its amount into a picture.
        if (MulDiv255(ChannelA(s), static_cast<uint32_t>(opacity)) == 0) continue;
        uint32_t* p = lower.PixelPtr(place.x + x, place.y + y);
        if (p != nullptr) *p ^= 0x00FFFFFFu;
      }
    }
  }
  lower.CompactTiles();
}

}  // namespace

std::string BlendRowName(TBlendRow row) { return Text(BlendRowParam(row).Name); }

void FillRasterNeutral(TMTC& raster, TBlendRow row) {
  raster.SetBitsRect({0, 0, raster.Width, raster.Height}, 0x00FFFFFFu, BlendRowNeutralColor(row));
}

bool FillLayerNeutral(CLayerData& layer) {
  if (!layer.Pixels) return false;
  return layer.Pixels->FillNeutralRect(WholeBlock(layer), layer.BlendRow());
}

bool CompositeLayerAt(const CLayerData& layer, TMTC& target, int32_t x, int32_t y) {
  if (!layer.Pixels) return false;
  return layer.Pixels->CompositeLayerTo(target, layer.Params(), {x, y}, WholeBlock(layer), false);
}

bool CombineLayerAt(const CLayerData& layer, TMTC& target, int32_t x, int32_t y) {
  if (!layer.Pixels) return false;
  return layer.Pixels->CombineLayerTo(target, layer.Params(), WholeBlock(layer), {x, y});
}

// The point serves both as the corner in the block and as the position in the target, so pixels
// keep their coordinates: with (10, 20), block pixel (10, 20) lands on target pixel (10, 20).
bool CombineLayerRectAt(const CLayerData& layer, TMTC& target, int32_t x, int32_t y, int32_t w,
                        int32_t h) {
  if (!layer.Pixels) return false;
  return layer.Pixels->CombineLayerTo(target, layer.Params(), {x, y, w, h}, {x, y});
}

bool CombineLayerIntoBlock(const CLayerData& layer, CBlockVMTC& destination, int32_t x,
                           int32_t y) {
  if (!layer.Pixels) return false;
  return layer.Pixels->CombineLayerInto(destination, layer.Params(), WholeBlock(layer), {x, y});
}

bool CompositeLayerRaster(TMTC& target, const TMTC& source, TPoint point, bool freshDither,
                          const CLayerData& layer, const TRectXYWH& rect) {
  const PixelRoutine routine = BlendRowParam(layer.BlendRow()).LayerOp;
  if (layer.Dither) {
    // The draw's own copy of the layer's generator.
    TRandomOp dither{routine, layer.Random, layer.DitherDensity};
    // Only the copy is reseeded. Without freshDither each draw starts from the layer's stored
    // generator state, so repeated draws get the same noise while that state is unchanged.
    if (freshDither) InitRandom(dither.Generator, Clock().Milliseconds(), 0, 255);
    return source.CombineRectOnto(target, point, rect, layer.Density, dither);
  }
  return source.CombineRectOnto(target, point, rect, layer.Density, routine);
}

// Types 0 to 3 multiply, add, subtract or blend by source alpha, all at full opacity 255. Another
// type returns false with the target untouched.
bool CombineRasterByType(TMTC& target, const TMTC& source, TPoint point, int32_t type,
                         const TRectXYWH& rect) {
  switch (type) {
    case 0: return source.MultiplyOnto(target, rect.x, rect.y, rect.w, rect.h, point.x, point.y, 255);
    case 1: return source.AddOnto(target, rect.x, rect.y, rect.w, rect.h, point.x, point.y, 255);
    case 2: return source.SubtractOnto(target, rect.x, rect.y, rect.w, rect.h, point.x, point.y, 255);
    case 3: return source.CombineRectOnto(target, point, rect, 255, BlendPixelBySrcAlpha);
    default: return false;
  }
}

// The upper layer's own density is not read; the caller passes the strength to use as opacity.
bool MergeByRowRoutine(CLayerData& lower, const CLayerData& upper, TPoint place,
                       const TRectXYWH& source, uint8_t opacity) {
  if (!lower.Pixels || !upper.Pixels) return false;
  const bool ok = lower.Pixels->MergeRectFrom(*upper.Pixels, place, LayerMergeOp(upper.BlendRow()),
                                              opacity, lower.Density, source);
  // The merge above received the old density, so this must come after it. Left at 128, say, the
  // density would weaken the merged pixels again at the next draw.
  lower.Density = 255;
  return ok;
}

bool MergeWithDescriptor(CLayerData& lower, const CLayerData& upper, TPoint place, uint32_t flags,
                         const TRectXYWH& source, uint8_t opacity) {
  if (!lower.Pixels || !upper.Pixels) return false;
  // Only the low 16 bits select a pair routine; the record built further down gets the whole
  // flags. A pair found here returns before the inversion step, which belongs to the record path
  // alone.
  const uint32_t mode = flags & 0xFFFF;
  if (const TMergePair* pair = FindMergePair(lower.BlendRow(), upper.BlendRow(), mode)) {
    const bool ok = lower.Pixels->MergeRectFrom(*upper.Pixels, place, pair->Routine, opacity,
                                                lower.Density, source);
    lower.Density = 255;
    return ok;
  }
  const TBlendOpRecord record = MergeRecordFor(lower.BlendRow(), upper.BlendRow(), flags);
  const bool ok = lower.Pixels->MergeRectFromByRecord(*upper.Pixels, place, record, opacity,
                                                      lower.Density, source);
  lower.Density = 255;
  if (BlendRowParam(lower.BlendRow()).Flags & kBlendInvertAfterMerge)
    InvertMergedAmounts(*lower.Pixels, *upper.Pixels, place, source, opacity,
                        (record.Flags & kBlendSkipZeroCoverage) != 0);
  return ok;
}

// Uses the same choice of pair or record as MergeWithDescriptor, with the target standing in for a
// brStandard lower layer of density 255. The layer's density is the opacity, and the layer itself
// is not changed.
bool CompositeOverStandard(const CLayerData& layer, TMTC& target, TPoint point, uint32_t flags,
                           const TRectXYWH& rect) {
  if (!layer.Pixels) return false;
  const uint32_t mode = flags & 0xFFFF;
  if (const TMergePair* pair = FindMergePair(TBlendRow::brStandard, layer.BlendRow(), mode))
    return layer.Pixels->MergeRectToFlat(target, point, pair->Routine, layer.Density, 255, rect);
  const TBlendOpRecord record = MergeRecordFor(TBlendRow::brStandard, layer.BlendRow(), flags);
  return layer.Pixels->MergeRectToFlatByRecord(target, point, record, layer.Density, 255, rect);
}

// The pixels come from the flat source; the layer gives only its blend row and density, so it
// needs no block of its own.
bool CompositeFlatOverStandard(TMTC& target, const TMTC& source, const CLayerData& layer,
                               uint32_t flags, TPoint point, const TRectXYWH& rect) {
  const uint32_t mode = flags & 0xFFFF;
  if (const TMergePair* pair = FindMergePair(TBlendRow::brStandard, layer.BlendRow(), mode))
    return TMTC::CombineRectScaled(target, source, point, pair->Routine, layer.Density, 255, rect);
  const TBlendOpRecord record = MergeRecordFor(TBlendRow::brStandard, layer.BlendRow(), flags);
  return TMTC::CombineRectByRecord(target, source, point, record, layer.Density, 255, rect);
}

bool ScaleLayerAlpha(CLayerData& layer, uint8_t scale) {
  if (!layer.Pixels || !layer.Pixels->IsValid()) return false;
  // Tested after the block check, so a layer without a valid block returns false even for the
  // scale that changes nothing.
  if (scale == 255) return true;
  CBlockVMTC& pixels = *layer.Pixels;
  // Colour bits stay as they are: with scale 128, 0xC8112233 becomes 0x64112233, alpha 200 going
  // to 100.
  auto scaled = [scale](uint32_t p) {
    return (p & 0x00FFFFFFu) | (static_cast<uint32_t>(MulTab(ChannelA(p), scale)) << 24);
  };
  // A block on a shared tile table has one value throughout, so scaling that value does for all
  // tiles and the loop over single tiles is not entered.
  if (pixels.SharesTileTable()) {
    const bool ok = pixels.SetAllUniform(scaled(pixels.SharedUniform()));
    pixels.UpdateUsedArea();
    return ok;
  }
  for (int32_t i = 0; i < pixels.TileCount(); ++i) {
    TBlockTile& tile = pixels.TileAt(i);
    if (tile.Allocated()) {
      // The whole tile memory, hidden part included, as a uniform tile
      // would have scaled its value.
      uint32_t* p = reinterpret_cast<uint32_t*>(tile.Data());
      const int32_t n = CBlockVMTC::kTilePixels;
      for (int32_t k = 0; k < n; ++k) p[k] = scaled(p[k]);
    } else {
      // An unallocated tile stands for one value, so scaling it needs no tile memory.
      tile.Uniform = scaled(tile.Uniform);
    }
  }
  // Alphas have changed, to 0 everywhere with scale 0, so the used area is worked out again once
  // all tiles are done.
  pixels.UpdateUsedArea();
  return true;
}

}  // namespace kp
