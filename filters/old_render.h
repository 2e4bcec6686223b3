// The first-generation engines that playback still needs for older events:
// the lighting model (TLight, TLighting: up to 16 lights over a mid-grey
// base), the infinite plane (CInfinitePlane: a ray per pixel to the floor
// or the ceiling), and the kernels of tiles, clouds, rock clouds, lighting
// and floor.
//
// A kernel runs over a context built for the layer (the backup is its
// source, the mask decides only whether a pixel is painted, non-zero
// paints) and returns false when its record is refused or the area is
// empty.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "filters/context.h"
#include "filters/render_params.h"
#include "raster/memory.h"

namespace kp {

// ---- the older lighting model --------------------------------------------------------------

class TLight {
 public:
  // From an older light record (the field at 36 a cone width in per cent)
  // for an image of width × height.
  void Setup(const SFltLight& params, int32_t width, int32_t height);

  int32_t Kind = 0;
  double X = 0, Y = 0, Z = 0;           // position in pixels
  double DirX = 0, DirY = 0, DirZ = -1;  // unit direction
  double Red = 0, Green = 0, Blue = 0;   // amounts
  double Reach = 0, Cutoff = 0;
};

class TLighting {
 public:
  static constexpr int32_t kMaxLights = 16;
  void Clear() { lights_.clear(); }
  // Ignored once 16 lights are held.
  void Add(const SFltLight& params, int32_t width, int32_t height);
  // Ambient offsets L × byte / 100 − 255 (no rounding).
  void SetAmbient(uint32_t colour, int32_t level);
  int32_t Count() const { return static_cast<int32_t>(lights_.size()); }
  // Adds the lights to every pixel of the source block (clamped reads),
  // gated and weighted by the coverage, into the destination with
  // BlendPixel. A pixel out of reach of a light takes no light from the
  // lights after it either.
  bool Apply(const CBlockVMTC& source, CBlockVMTC& destination, const SFltContext& context) const;
  // The lit colour of one source pixel at (x, y) (alpha 255).
  uint32_t LitColour(uint32_t pixel, int32_t x, int32_t y) const;

 private:
  std::vector<TLight> lights_;
  double ambientR_ = 0, ambientG_ = 0, ambientB_ = 0;
};

// ---- the infinite plane --------------------------------------------------------------------

class CInfinitePlane {
 public:
  // A grid of (width + 1) × (height + 1) points and the fog limits; false
  // when the arrays cannot be had.
  bool Init(int32_t width, int32_t height, int32_t fogDistance);
  void SetCamera(double x, double y, double z, double yaw, double pitch, double sixth);
  // Casts the rays; the textures are not owned and must outlive Render.
  void Project(const TMTC* ceiling, const TMTC* floor, double focal, double floorY);
  // One destination pixel per grid cell (its top-left point).
  void Render(CBlockVMTC& destination, uint32_t fogColour, const SFltContext& context, bool fogAtInfinity,
              bool keepLayer, bool fogTransparent, int32_t fogOpacity) const;

  int32_t Near() const { return near_; }
  int32_t Far() const { return far_; }
  double Distance(int32_t column, int32_t row) const { return distance_.get()[Index(column, row)]; }
  bool OnFloor(int32_t column, int32_t row) const { return flags_.get()[Index(column, row)] != 0; }

 private:
  uint64_t Index(int32_t column, int32_t row) const { return uint64_t(row) * uint64_t(gridWidth_) + uint64_t(column); }

  int32_t gridWidth_ = 0, gridHeight_ = 0;
  GuardedPtr<uint32_t> flags_;
  GuardedPtr<double> u_, v_, distance_;
  const TMTC* textures_[2] = {nullptr, nullptr};
  int32_t far_ = 0, near_ = 0;
  double cameraX_ = 0, cameraY_ = 0, cameraZ_ = 0, yaw_ = 0, pitch_ = 0, sixth_ = 0;
};

// ---- the older kernels -----------------------------------------------------------------------

// Squares or triangles stamped in up to three colours; size 0 restores the
// layer from the backup.
bool OldTilesKernel(SFltContext& context, const SFltTilesOld& r);
// The cloud texture of the older generation, tile width × height with
// amplitude g, into texture (the accumulator and grid are its own).
bool CloudTexture(TChannel& texture, int32_t tileWidth, int32_t tileHeight, double amplitude, uint32_t seed);
// Clouds: colour 2 under colour 1 at the texture value; roughness 0
// restores the layer.
bool OldCloudsKernel(SFltContext& context, const SFltCloudsOld& r);
// Rock clouds: the texture turned into ridges of the record's width.
bool OldRockKernel(SFltContext& context, const SFltCloudsOld& r);
// Lighting: the record's lights (at most 16 are taken) with the ambient
// colour in word 0 and the level in word 1; no light is false.
bool OldLightingKernel(SFltContext& context, const SFltParamArray& r);
// Floor through the infinite plane; without both pictures the layer is
// restored.
bool OldFloorKernel(SFltContext& context, const SFltFloor& r);
// A kind-40 record: byte 45 set belongs to the current floor filter.
bool PlayFloorRecord(SFltContext& context, const SFltFloor& r);

}  // namespace kp
