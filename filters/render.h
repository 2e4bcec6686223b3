// The generating filters: clouds, plasma, clouds and rock and tiles, with the helpers of the clouds/rock texture.
//
// Every texture is a function of the record and the affected rectangle
// alone (the seed comes from the record), so a preview of any part of the
// affected rectangle shows exactly the full run's pixels there.
#pragma once

#include <array>
#include <cstdint>

#include "filters/context.h"
#include "filters/render_params.h"
#include "raster/blendmodes.h"
#include "raster/dib.h"

namespace kp {

// The pixel operations of the generating filters, [keep alpha][TBlendMode]:
// every mode but standard mixes the mode's result into R, G, B by the
// strength and keeps the alpha; standard is BlendPixel with the alpha kept,
// else BlendPixelOver at MulDiv255(strength, colour alpha), so the alpha
// accumulates.
extern const std::array<std::array<PixelRoutine, kBlendModeCount>, 2> FilterBlendOps;

// SFltCloud, 16: a plasma between colour A (0) and colour B (255), painted
// with the record's blend mode (refused above 21) at its opacity.
bool Flt4Cloud(SFltContext& context, const void* params, int32_t size);
// SFltPlasma, 16: a three-channel plasma (blue, green, red), or the cloud
// from black to white.
bool Flt4Plasma(SFltContext& context, const void* params, int32_t size);
// SFltCloudRock, 24: a tileable multi-octave texture from the layer origin,
// as clouds (softness 0) or rock veins. Contrast 0 paints nothing.
bool Flt4Rock(SFltContext& context, const void* params, int32_t size);
// SFltTile, 16: squares (shape 1) or triangles (0) from the affected
// rectangle's top-left corner.
bool Flt4Tile(SFltContext& context, const void* params, int32_t size);
bool Flt4TileSquares(SFltContext& context, const SFltTile& r);
bool Flt4TileTriangles(SFltContext& context, const SFltTile& r);

// ---- the clouds/rock texture ----------------------------------------------------------------

// Entry i = (1 − cos(i·π/256)) / 2: the weight of the top 8 bits of a
// 16-bit fraction.
extern const std::array<float, 256> CosineFade;

// Resizes the channel to width × height and fills it with one draw per
// pixel, rows from the top, each left to right. False when it cannot be
// had.
bool FillRandomChannel(TChannel& channel, int32_t width, int32_t height, TRandomGen& random);
// Adds the small channel, stretched with cosine weights and wrapping, to
// the tile: tile = clamp(trunc(amplitude × (v − 128) + tile + 0.5)). With
// a progress, a cancel asked between two rows stops it with false.
bool AddNoiseOctave(TChannel& tile, const TChannel& small, int32_t tileWidth, int32_t tileHeight, float amplitude,
                    TWorkProgress* progress = nullptr);
// A wrapping Gaussian of each value weighted by itself (Σ s²k / Σ sk, in
// unsigned 32-bit sums as stored textures were made), vertical then
// horizontal. sigma ≤ 0 copies. False when the temporary cannot be had or
// (with a progress) a cancel was asked.
bool SoftenWrapped(TChannel& destination, const TChannel& source, double sigma, TWorkProgress* progress = nullptr);
// The whole texture: six octaves over a tile of tw × th, softened.
bool RenderCloudRock(SFltContext& context, uint32_t color2, uint32_t color1, uint32_t seed, int32_t tileWidth,
                     int32_t tileHeight, int32_t contrast, int32_t softness);

}  // namespace kp
