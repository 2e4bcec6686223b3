// Layer geometry: the builders behind the geometry commands of a document.
//
// The geometry commands never transform a layer's tiles in place: they
// build a new layer (or a whole new layer manager) whose pixel block holds
// the transformed pixels and swap it in, so that the old object can go to an
// undo record. The builders here make those objects; the block operations
// (bilinear rotation, area scaling) and the masked pixel operations that the
// selection and layer commands share live here too.
//
// Every builder returns nullptr, having freed what it made, when anything
// fails (memory, a size beyond the tiled images' limit). A builder that
// makes a layer copies the old layer's attributes unless it says otherwise,
// sizes the thumbnail to the thumbnail edge of the layer (the layer
// manager's), renders it and compacts the new block. Sizes, corners and
// offsets are computed in 64 bits and refused beyond 1..32768 a side.
#pragma once

#include <cstdint>
#include <memory>

#include "raster/geometry.h"
#include "raster/pixelops.h"
#include "raster/scaleimage.h"

namespace kp {

class CBlockVMTC;
class CLayerData;
class CLayerMngr;
class CMaskData;
class TWorkProgress;
class TMTC;

// The area scaler between two tiled images: the source and destination
// blocks (not owned) give the sizes; both are read and written at the
// clamped position. Reading a source tile gives it no memory; a destination
// tile that cannot be had takes its writes into a spare pixel (the
// destination's operation then reports the failure).
class CScaleLayerImage : public CScaleImage {
 public:
  CScaleLayerImage(const CBlockVMTC& source, CBlockVMTC& destination);
  const uint8_t* SourcePixel(int32_t x, int32_t y) const override;
  uint8_t* DestPixel(int32_t x, int32_t y) const override;

 private:
  const CBlockVMTC& source_;
  CBlockVMTC& destination_;
  mutable uint32_t sample_ = 0;
  mutable uint32_t spare_ = 0;
};

// The rectangle of a layer's whole block: (0, 0, width, height).
TRectXYWH LayerBlockRect(const CLayerData& layer);

// ---- block operations ----------------------------------------------------------

// (x, y) := ((c≫8)(x≫8) − (s≫8)(y≫8), (s≫8)(x≫8) + (c≫8)(y≫8)), 16.16 with
// arithmetic shifts, in 64 bits.
struct TPoint64 {
  int64_t x = 0, y = 0;
};
void RotatePoint16(TPoint64& point, int32_t sine, int32_t cosine);

// Every pixel of destination takes the bilinear sample of source at the
// point turned by (−sine, cosine) about the centres (16.16): with v the
// destination pixel centre relative to destinationCentre, turned, the
// source point f = sourceCentre + v; the left column is floor(f − ½) (for a
// point left of the source's first column, the column right of it, with the
// weights of the left one); outside the source the value is 0x00FFFFFF;
// weights and sums in 64 bits. False when a destination tile could not be
// had. Destination tiles whose footprint is one uniform value stay
// unallocated.
bool RotateBlockBilinear(CBlockVMTC& destination, const CBlockVMTC& source,
                         const TPoint64& destinationCentre, const TPoint64& sourceCentre,
                         int32_t sine, int32_t cosine);
// The rotation's sine and cosine: round(sin × 65536), round(cos × 65536) of
// the angle in degrees (half to even); false for an angle that is not
// finite.
bool RotationFactors(double degrees, int32_t& sine, int32_t& cosine);

// The whole source scaled into the whole destination by area averaging (the
// arithmetic of CScaleImage::ScaleRect through CScaleLayerImage), then the
// destination compacted. With a progress, a step for each row made, and a
// cancel asked before a row stops it with false.
bool ScaleBlockArea(const CBlockVMTC& source, CBlockVMTC& destination, TWorkProgress* progress = nullptr);
// The rect of the source scaled into the rect of the destination, as
// CScaleLayerImage::ScaleRect, reading flat rows and sharing the row sums of
// neighbouring rows: the same numbers, a tile at a time. Destination tiles
// that come out uniform stay unallocated. No compaction. With a progress,
// a step for each row made, and a cancel asked before a row stops it with
// false.
bool ScaleBlockRectArea(const CBlockVMTC& source, TRectXYWH sourceRect, CBlockVMTC& destination,
                        TRectXYWH destinationRect, TWorkProgress* progress = nullptr);

// ---- layer builders -----------------------------------------------------------------

// The block compacted; when trimming it to its visible tiles (widened to the
// canvas) would not drop a row or column of tiles, copy stays empty (the
// layer itself serves); otherwise copy holds the trimmed layer. False only
// when the trimmed layer could not be made.
bool TrimmedLayerCopy(const TRasterSize& canvas, CLayerData& layer,
                      std::unique_ptr<CLayerData>& copy);
// Replaces the layer by its trimmed copy (the old one is freed); false when
// nothing changed or the copy could not be made (the layer stays).
bool TrimLayer(const TRasterSize& canvas, std::unique_ptr<CLayerData>& layer);

// A new layer of blockSize holding the old block at destination, with the
// window origin given and the old window size; with copyAttributes ≠ 0 all
// attributes, else only density, visibility and name; the thumbnail boxed in
// thumbnailEdge; with copyAttributes > 0 the result is then trimmed.
std::unique_ptr<CLayerData> CreateLayerCopyAt(const CLayerData& layer, const TRasterSize& blockSize,
                                              int32_t thumbnailEdge, const TRasterSize& canvas,
                                              const TPoint& origin, const TPoint& destination,
                                              int32_t copyAttributes);
// The block turned by 90 degrees about the canvas centre.
std::unique_ptr<CLayerData> QuarterTurnLayer(const TRasterSize& canvas, const CLayerData& layer,
                                             bool clockwise);
// The block rotated about the canvas centre, bilinear; null for an angle that
// is not finite.
std::unique_ptr<CLayerData> RotateLayerBilinear(const TRasterSize& canvas, const CLayerData& layer,
                                                double degrees);
// The whole block scaled to width × height (area averaging); null for a size
// outside 1..32768.
std::unique_ptr<CLayerData> ScaleLayerTo(const TRasterSize& canvas, const CLayerData& layer,
                                         int32_t width, int32_t height);
// A full copy on which KeepMaskedPart ran, compacted.
std::unique_ptr<CLayerData> MaskedLayerCopy(const CLayerData& layer, const CMaskData& mask);

// ---- layer manager builders ------------------------------------------------------
// Each makes a manager of capacity 24 with the old manager's thumbnail edge,
// layer-name counter and current position, and layer i at position i.

// The canvas cropped to rect (x, y, w, h of the old canvas): blocks of w × h
// in the row's neutral colour holding the old blocks, origin (0, 0); only
// the name, visibility, density and blend row are kept.
std::unique_ptr<CLayerMngr> MakeCroppedLayers(const CLayerMngr& layers, const TRectXYWH& rect);
// The canvas of newSize with the old canvas at offset inside it: each block
// is the union of its old bounds and the new canvas, so that no pixel is
// lost; all attributes with keepAttributes, else only the name.
std::unique_ptr<CLayerMngr> MakeCanvasSizedLayers(const CLayerMngr& layers, const TPoint& offset,
                                                  const TRasterSize& newSize,
                                                  bool keepAttributes);
// Resampling methods: 4 × 4 samples per pixel, and area averaging.
inline constexpr int32_t kResampleSampled = 1, kResampleArea = 2;
// Every layer resampled for a canvas of newSize (blocks and origins scaled
// by the canvas ratio), with a progress display; null for another method.
// The display is asked before each layer whether to stop: null then, and
// *cancelled (when given) is set.
std::unique_ptr<CLayerMngr> MakeResampledLayers(const CLayerMngr& layers, const TRasterSize& newSize,
                                                int32_t method, bool keepAttributes,
                                                bool* cancelled = nullptr);
std::unique_ptr<CLayerMngr> MakeResampledLayersSampled(const CLayerMngr& layers,
                                                       const TRasterSize& newSize,
                                                       bool keepAttributes);
std::unique_ptr<CLayerMngr> MakeResampledLayersArea(const CLayerMngr& layers,
                                                    const TRasterSize& newSize,
                                                    bool keepAttributes);

// The geometry of a layer resampled for a new canvas: the block size and
// window origin scaled by the canvas ratio (single precision, rounded half
// up), the origin then pulled back into the block. Shared by the builder and
// the in-place form. False when the block would leave 1..32768.
struct TResampledGeometry {
  TRasterSize block;
  TPoint origin;
};
bool ResampledGeometry(const CLayerData& layer, const TRasterSize& newSize,
                       TResampledGeometry& geometry);
// The resampled pixels of the layer in a new block of the geometry's size
// (in the layer row's neutral colour); null when it cannot be made.
std::unique_ptr<CBlockVMTC> ResampleLayerBlock(const CLayerData& layer,
                                               const TResampledGeometry& geometry, int32_t method);
// Without keep attributes the rebuilt layers keep only their name,
// visibility, density and blend row: link level, protection and dither go
// back to a new layer's. The in-place forms apply the same rule.
void DropExtraAttributes(CLayerData& layer);

// ---- masked pixel operations ------------------------------------------------------
// Layer pixels in block coordinates, mask values at canvas coordinates.

// Erases the layer's alpha by the mask (mode 0: the masked part as if cut,
// mode 1: scaled by 255 − m); false without mask content, when they do not
// meet, or for another mode.
bool ApplyMaskToLayerAlpha(CLayerData& layer, const CMaskData& mask, int32_t mode);
// Alpha 0 outside the mask, alpha × m / 255 inside; false without mask
// content or when the mask does not meet the block (the alpha is then 0
// everywhere).
bool KeepMaskedPart(CLayerData& layer, const CMaskData& mask);
// For every pixel of the rect of image (clipped to the image and, at
// position, to the block) whose mask value is above 0: routine(layer pixel,
// image pixel, m).
bool MaskedWrite(CLayerData& layer, const TMTC& image, const TPoint& position,
                 const TRectXYWH& rect, const CMaskData& mask, PixelRoutine routine);
// BlendPixel by the mask value (the layer's alpha kept).
bool MaskedBlendWrite(CLayerData& layer, const TMTC& image, const TPoint& position,
                      const TRectXYWH& rect, const CMaskData& mask);
// BlendPixel, then the layer alpha := m × image alpha / 255.
bool MaskedBlendWriteAlpha(CLayerData& layer, const TMTC& image, const TPoint& position,
                           const TRectXYWH& rect, const CMaskData& mask);

}  // namespace kp
