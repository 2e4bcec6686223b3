// The parameter records of the generated, geometric, stylize, tile,
// lighting and distortion filters, and of the older tiles, clouds and
// lighting kernels, laid out as their stored bytes (see filters/params.h:
// ToBytes/FromBytes, byte-wise SameParams, ReadParams by size). Defaults
// are what the dialogs start with; Valid() checks every field a routine
// divides by, indexes with or sizes from, so that a record from a packet
// cannot make a routine divide by zero or read past a table.
#pragma once

#include <cstdint>

#include "filters/params.h"

namespace kp {

// ---- ranges the dialogs offer -------------------------------------------------------------

inline constexpr int32_t kCloudContrastMin = 1, kCloudContrastMax = 1000;
inline constexpr int32_t kRockSoftnessMin = 1, kRockSoftnessMax = 100;
inline constexpr int32_t kCloudTileMin = 20;
inline constexpr int32_t kPlasmaContrastMin = 1, kPlasmaContrastMax = 1000;  // per cent
inline constexpr int32_t kPlasmaOpacityMin = 1, kPlasmaOpacityMax = 100;     // per cent
inline constexpr int32_t kAngleMin = -999, kAngleMax = 999;                  // degrees, shown wrapped ±180
inline constexpr int32_t kScaleMaxPixels = 10000, kScaleMaxFactor = 16, kScaleMaxPercent = 1600;
inline constexpr int32_t kDifuseRadiusMin = 1, kDifuseRadiusMax = 255;
inline constexpr float kEmbossHeightMin = 0.1f, kEmbossHeightMax = 100;
inline constexpr int32_t kEmbossAmountMin = 1, kEmbossAmountMax = 500;
inline constexpr int32_t kTileSizeMin = 8, kTileSizeMax = 512;
inline constexpr int32_t kWaveCountMin = 1, kWaveCountMax = 50;
inline constexpr int32_t kWaveStrengthMin = 0, kWaveStrengthMax = 100;
inline constexpr int32_t kLightIntensityMin = 1, kLightIntensityMax = 500;
inline constexpr int32_t kLightRangeMin = 1, kLightRangeMax = 500;
inline constexpr int32_t kLightHeightMin = 0, kLightHeightMax = 300;
inline constexpr int32_t kLightSpreadMin = 3, kLightSpreadMax = 180;  // directional kinds
inline constexpr int32_t kLightLevelMin = -100, kLightLevelMax = 100;
inline constexpr int32_t kFloorDistanceMax = 400, kFloorFogDistanceMax = 100;

// ---- clouds, plasma, clouds/rock -----------------------------------------------------------

// Cloud (16 bytes).
struct SFltCloud : TPlainRecord<SFltCloud, 16> {
  uint32_t ColorA = 0xFF000000u;  // at plasma value 0
  uint32_t ColorB = 0xFFFFFFFFu;  // at plasma value 255
  uint32_t Seed = 0;
  uint16_t Roughness = 256;  // × 256
  uint8_t BlendMode = 0;     // TBlendMode in the low 7 bits
  uint8_t Opacity = 255;
  bool Valid() const { return (BlendMode & 0x7F) < 22; }
};

// Plasma (16 bytes).
struct SFltPlasma : TPlainRecord<SFltPlasma, 16> {
  uint32_t Seed = 0;
  uint8_t Monochrome = 0;
  uint8_t Zero5 = 0;
  uint16_t Roughness = 256;  // the contrast value % × 256 / 100
  uint8_t BlendMode = 0;     // 0..21
  uint8_t Opacity = 255;
  uint8_t Zero[6] = {};
  bool Valid() const { return BlendMode < 22; }
};

// Clouds and rock (24 bytes).
struct SFltCloudRock : TPlainRecord<SFltCloudRock, 24> {
  // TextId::FltColor2Label: at texture 255, or away from the mid level.
  uint32_t Color2 = 0xFF000000u;
  uint32_t Color1 = 0xFFFFFFFFu;  // TextId::FltColor1Label: at texture 0, or on the mid level
  uint32_t Seed = 0;
  uint16_t TileWidth = 256, TileHeight = 256;
  uint16_t Contrast = 100;  // 1..1000
  uint16_t Softness = 0;    // 0 clouds, 1..100 rock
  uint8_t Zero[4] = {};
  bool Valid() const { return TileWidth > 0 && TileHeight > 0; }
};

// ---- flips, rotation, scaling ------------------------------------------------------------

// Rotate (8 bytes).
struct SFltRotate : TPlainRecord<SFltRotate, 8> {
  float Angle = 0;  // degrees, the negated dialog value
  uint8_t KeepAlpha = 0;
  uint8_t Version = 1;  // 0: the first-generation routine
  uint8_t Option1 = 0, Option2 = 0;
  bool Valid() const;
};

// Scale and mirror (16 bytes).
struct SFltScale : TPlainRecord<SFltScale, 16> {
  int32_t Width = 0, Height = 0;  // signed pixels; negative mirrors, 0 clears
  uint8_t KeepAlpha = 0;
  uint8_t Version = 1;
  uint8_t Option1 = 0, Option2 = 0;
  uint8_t Zero[4] = {};
  bool Valid() const { return true; }
};

// ---- stylize -----------------------------------------------------------------------------

// Diffuse (16 bytes).
struct SFltDifuse : TPlainRecord<SFltDifuse, 16> {
  int32_t Radius = 1;  // 1..255
  int32_t Mode = 0;    // 0 normal, 1 darker only, 2 lighter only
  uint32_t Seed = 0;
  uint8_t Radial = 0;
  uint8_t Zero13 = 0;
  uint8_t KeepAlpha = 0;
  uint8_t Zero15 = 0;
  bool Valid() const {
    return Radius >= kDifuseRadiusMin && Radius <= kDifuseRadiusMax && Mode >= 0 && Mode <= 2;
  }
};

// Emboss (16 bytes).
struct SFltEmboss : TPlainRecord<SFltEmboss, 16> {
  int32_t Angle = -120;  // degrees, the negated dialog value
  float Height = 3;      // pixels
  int32_t Amount = 100;  // per cent
  uint8_t Zero[4] = {};
  bool Valid() const;
};

// Density to alpha (8 bytes).
struct SFltDens2A : TPlainRecord<SFltDens2A, 8> {
  uint32_t Color = 0;  // 0x00RRGGBB
  uint8_t Mix = 0;
  uint8_t Zero[3] = {};
  bool Valid() const { return true; }
};

// The factory kernel of the custom filter and the find-edges weights.
void CustomKernelDefault(SFltCustomKernel& kernel);
inline constexpr int32_t FindEdgeWeights[8] = {2, 3, 2, 3, 3, 2, 3, 2};

// ---- tiles -------------------------------------------------------------------------------

// Tiles (16 bytes). Colours are 0xOORRGGBB, the opacity in the
// top byte.
struct SFltTile : TPlainRecord<SFltTile, 16> {
  uint8_t Shape = 1;       // 1 squares, 0 triangles
  uint8_t ThirdColor = 0;  // 0 two colours, 1 three
  uint16_t Size = 32;      // 8..512
  uint32_t Colors[3] = {0xFF000000u, 0xFF000000u, 0xFF000000u};
  bool Valid() const { return ThirdColor <= 1; }
};

// ---- distortions -------------------------------------------------------------------------

// Polar coordinates (8 bytes).
struct SFltPolar : TPlainRecord<SFltPolar, 8> {
  uint8_t Mode = 0;  // 0 rectangular to polar, 1 back; 255 none chosen
  uint8_t KeepAlpha = 0;
  uint8_t Zero[6] = {};
  bool Valid() const { return true; }
};

// Wave (its three versions; 8 bytes).
struct SFltWave : TPlainRecord<SFltWave, 8> {
  uint8_t HorizontalCount = 1, VerticalCount = 1;
  uint8_t HorizontalStrength = 10, VerticalStrength = 10;
  float Phase = 0;  // radians
  bool Valid() const;
};

// Twirl (8 bytes).
struct SFltTwirl : TPlainRecord<SFltTwirl, 8> {
  int16_t Angle = 50;  // degrees
  uint8_t Saturate = 1;
  uint8_t Zero[5] = {};
  bool Valid() const { return true; }
};

// ---- lighting ------------------------------------------------------------------------------

// The default ambient colour TextId::FltAmbientColorLabel and the preset rows of the lighting
// dialog (one per light kind).
inline constexpr uint32_t kDefaultAmbientColor = 0xFFFFFEC7u;  // R 255, G 254, B 199
struct TLightPreset {
  uint32_t Color;  // 0xAARRGGBB
  int32_t Height, Intensity, Range, AngleDegrees, TiltDegrees, Spread;
};
inline constexpr TLightPreset LightPresets[3] = {
    {0xFFFCF9E9u, 50, 300, 100, 0, 0, 0},
    {0xFFFCF9E9u, 50, 180, 200, 120, 30, 10},
    {0xFFFCF9E9u, 50, 180, 200, 120, 30, 10},
};
// The light record of a preset row at (x, y) = (0.5, 0.5); the angle is
// stored negated, as the dialog stores it.
SFltLight LightFromPreset(int32_t kind);

// The light a record makes: kind 0..2, range above 0, spread 3..180 for
// the directional kinds, finite floats.
bool ValidLight(const SFltLight& light);

// The lighting filter's record: the extended record with the
// ambient colour in word 0, the level in word 1 and one light as payload.
bool MakeLightingParams(SFltParamArray& r, uint32_t ambient, int32_t level, const SFltLight& light);

// ---- floor -----------------------------------------------------------------------------------

// Each enabled plane has a picture and a source size above 0; the floats
// are finite.
bool ValidFloor(const SFltFloor& r);

// ---- older kernels ---------------------------------------------------------------------------

// The older tile record (24 bytes).
struct SFltTilesOld : TPlainRecord<SFltTilesOld, 24> {
  int32_t Count = 2;   // colours, 1..3
  uint8_t Shape = 0;   // 0 squares, 1 triangles
  uint8_t Unread[3] = {};
  int32_t Size = 32;   // 0 restores the layer
  uint32_t Colors[3] = {0xFF000000u, 0xFFFFFFFFu, 0xFF808080u};
  bool Valid() const { return Count >= 1 && Count <= 3 && Size >= 0; }
};
// From the 16 bytes of a kind-36 packet (after the layer and mask words):
// byte 0 the count, byte 1 the shape, bytes 2..3 the size, then the three
// colours.
SFltTilesOld TilesOldFromPacket(const uint8_t bytes[16]);

// The older cloud record as the older clouds and rock store it (24 bytes).
struct SFltCloudsOld : TPlainRecord<SFltCloudsOld, 24> {
  uint32_t Color1 = 0xFFFFFFFFu;  // the cloud colour
  uint32_t Color2 = 0xFF000000u;  // the background
  uint32_t Seed = 0;
  uint16_t TileWidth = 256, TileHeight = 256;
  uint16_t Roughness = 10;
  uint16_t RidgeWidth = 0;  // the rock only
  uint8_t Zero[4] = {};
  bool Valid() const { return TileWidth > 0 && TileHeight > 0; }
};

static_assert(sizeof(SFltCloud) == 16 && sizeof(SFltPlasma) == 16 && sizeof(SFltCloudRock) == 24 &&
              sizeof(SFltRotate) == 8 && sizeof(SFltScale) == 16 && sizeof(SFltDifuse) == 16 &&
              sizeof(SFltEmboss) == 16 && sizeof(SFltDens2A) == 8 && sizeof(SFltTile) == 16 &&
              sizeof(SFltPolar) == 8 && sizeof(SFltWave) == 8 && sizeof(SFltTwirl) == 8 &&
              sizeof(SFltTilesOld) == 24 && sizeof(SFltCloudsOld) == 24);

}  // namespace kp
