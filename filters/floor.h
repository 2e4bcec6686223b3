// The floor filter: a perspective view of two infinite planes, a
// ceiling above the eye and a floor below it, each tiled with a 256 × 256
// texture, fading into fog with distance; and the texture made from the
// layer's own picture.
#pragma once

#include <cstdint>

#include "filters/context.h"
#include "filters/render_params.h"

namespace kp {

// The side of the floor's texture pictures.
inline constexpr int32_t kFloorTextureSide = 256;

// SFltFloor, 87. Refused: an enabled plane without a picture or with a
// source size of 0, non-finite floats, no picture at all. A picture that
// is not 256 × 256 (the player's fallback may hand the layer's own copy) is
// scaled to 256 × 256 first.
bool Flt4Floor(SFltContext& context, const void* params, int32_t size);

// The samplers (picture, u, v in 16.16, strength s, fog colour) and the
// writes (pixel, colour, strength f) of the floor.
using TFloorSampler = uint32_t (*)(const TMTC& image, uint32_t u, uint32_t v, int32_t s, uint32_t fog);
using TFloorWrite = void (*)(uint32_t* pixel, uint32_t colour, int32_t f);
uint32_t FloorSample(const TMTC& image, uint32_t u, uint32_t v, int32_t s, uint32_t fog);
uint32_t FloorSampleSat(const TMTC& image, uint32_t u, uint32_t v, int32_t s, uint32_t fog);
uint32_t FloorSampleFog(const TMTC& image, uint32_t u, uint32_t v, int32_t s, uint32_t fog);
uint32_t FloorSampleFogSat(const TMTC& image, uint32_t u, uint32_t v, int32_t s, uint32_t fog);
uint32_t FloorFogColour(const TMTC& image, uint32_t u, uint32_t v, int32_t s, uint32_t fog);
uint32_t FloorClearSample(const TMTC& image, uint32_t u, uint32_t v, int32_t s, uint32_t fog);
void FloorWriteReplaceColour(uint32_t* pixel, uint32_t colour, int32_t f);
void FloorWriteKeepAlpha(uint32_t* pixel, uint32_t colour, int32_t f);
void FloorWriteKeepLayer(uint32_t* pixel, uint32_t colour, int32_t f);
void FloorWriteReplace(uint32_t* pixel, uint32_t colour, int32_t f);

// The rectangle of the source (block coordinates) scaled into a 256 × 256
// picture, for the floor dialog's layer textures, its last values and the
// player's fallback. The texture gets the picture and the resolution and
// loses its file name; the rectangle's size is the source size. False when
// the rectangle is empty or the picture cannot be had.
bool MakeLayerTexture(const TMTC& source, const TRectLTRB& rect, int32_t resolution, SFltTexture& texture,
                      uint16_t& sourceWidth, uint16_t& sourceHeight);

}  // namespace kp
