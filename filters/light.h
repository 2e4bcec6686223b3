// The light model of the lighting filter: a point light (TLight4) and two
// directional lights with a cone (TWarmLight, TSpotLight), built for one
// area size from a light record and asked per pixel for their contribution;
// the lit-pixel rule shared by the routine and the dialog's top view; and
// the pixel routine Flt4Lighting.
#pragma once

#include <cstdint>
#include <memory>

#include "filters/context.h"
#include "filters/render_params.h"

namespace kp {

class TLight4 {
 public:
  virtual ~TLight4() = default;
  // From the record for an area of width × height.
  virtual void Setup(const SFltLight& params, int32_t width, int32_t height);
  // The contribution at (x, y) in integer red, green and blue amounts;
  // false (all 0) outside the light's reach.
  virtual bool Illuminate(int32_t& r, int32_t& g, int32_t& b, int32_t x, int32_t y) const;
  // Always the point model.
  bool IlluminatePoint(int32_t& r, int32_t& g, int32_t& b, int32_t x, int32_t y) const;
  // cos(D·π/2)².
  static float Falloff(float d);

 protected:
  float red_ = 0, green_ = 0, blue_ = 0;
  float x_ = 0, y_ = 0, z_ = 0;
  float invReach_ = 0;
};

class TDirLight4 : public TLight4 {
 public:
  void Setup(const SFltLight& params, int32_t width, int32_t height) override;
  // The cone model: nothing under a light lying in the image plane, beyond
  // the reach or outside the cone (A ≥ 1).
  bool Illuminate(int32_t& r, int32_t& g, int32_t& b, int32_t x, int32_t y) const override;
  virtual float ConeFalloff(float d, float a) const = 0;

 protected:
  float dirX_ = 0, dirY_ = 0, dirZ_ = -1;
  float coneScale_ = 0;
};

class TWarmLight : public TDirLight4 {
 public:
  // 1.2^(1 − A²) × cos(D·π/2): 1.2 times the colour on the axis.
  float ConeFalloff(float d, float a) const override;
};

class TSpotLight : public TDirLight4 {
 public:
  // A plateau from 1 to 0.8 (A < 0.9), a step to 0.2 (A < 0.95), then to 0.
  float ConeFalloff(float d, float a) const override;
};

// The light of the record's kind (0 point, 1 warm, 2 spot) for the area;
// none for a record ValidLight refuses.
std::unique_ptr<TLight4> CreateLight(const SFltLight& params, int32_t width, int32_t height);

// The ambient offset of a channel: ambient byte × level div 100 − 255.
inline int32_t AmbientOffset(uint32_t ambientByte, int32_t level) {
  return static_cast<int32_t>(ambientByte) * level / 100 - 255;
}
// The lit-pixel rule: each channel clamp(old + light + ambient offset);
// the alpha stays.
uint32_t LitPixel(uint32_t pixel, int32_t r, int32_t g, int32_t b, const int32_t offsets[3]);
// The three offsets (blue, green, red) of an ambient colour 0xAARRGGBB.
void AmbientOffsets(uint32_t ambient, int32_t level, int32_t offsets[3]);

// The extended record (50) with the ambient colour in word 0, the level in
// word 1 and one light: the light added to each source pixel on top of the
// ambient term, written with BlendPixel (the alpha stays).
bool Flt4Lighting(SFltContext& context, const void* params, int32_t size);

}  // namespace kp
