// The floor filter, its textures, and the older floor through the
// infinite plane.
#include <gtest/gtest.h>

#include "filters/floor.h"
#include "filters/old_render.h"
#include "raster/scaleimage.h"
#include "testing/raster/fake_host.h"
#include "testing/filters/filter_layer.h"

using namespace kp;
using kp::testing::FilterLayer;

namespace {

void Texture(SFltTexture& t, int32_t side, uint32_t (*pixel)(int32_t, int32_t)) {
  t.Image = std::make_unique<TMTC>(side, side);
  for (int32_t y = 0; y < side; ++y)
    for (int32_t x = 0; x < side; ++x) *PixelAddress32(*t.Image, x, y) = pixel(x, y);
}

uint32_t Red(int32_t, int32_t) { return 0xFFFF0000u; }
uint32_t Blue(int32_t, int32_t) { return 0xFF0000FFu; }
uint32_t Checks(int32_t x, int32_t y) { return ((x / 16 + y / 16) % 2) ? 0xFFFFFFFFu : 0xFF203040u; }

SFltFloor Floor() {
  SFltFloor r;
  InitFloorParams(r);
  r.X = 50;
  r.Z = 50;
  r.EyeDepth = 50;
  r.ProjectionDistance = 100;
  r.CeilingHeight = 100;
  r.FogOpacity = 100;
  r.FogDistance = 50;
  r.Planes = 3;
  r.Sampler = 2;
  Texture(r.Ceiling, 256, Red);
  Texture(r.Floor, 256, Blue);
  r.CeilingSourceWidth = r.CeilingSourceHeight = r.FloorSourceWidth = r.FloorSourceHeight = 40;
  return r;
}

}  // namespace

TEST(Floor, TheHorizonRowIsTheAverageOfBothPlanes) {
  fakes::ScopedFakeHost host;
  FilterLayer f;
  f.Make(40, 31, [](int32_t x, int32_t y) { return kp::testing::NoisePixel(1, x, y); });  // an odd height: row 15 is the horizon
  SFltFloor r = Floor();
  r.TransparentFog = 1;
  r.InfiniteFog = 1;
  ASSERT_TRUE(Flt4Floor(f.ctx, &r, SFltFloor::kSize));
  for (int32_t x = 0; x < 40; ++x) ASSERT_EQ(f.At(x, 15), 0xFF7F007Fu) << x;
  EXPECT_EQ(f.At(5, 16) & 0x00FFFFFFu, 0x0000FFu);  // the floor below
  EXPECT_EQ(f.At(5, 14) & 0x00FFFFFFu, 0xFF0000u);  // the ceiling above
}

TEST(Floor, ADisabledPlaneUnderBothFogKinds) {
  fakes::ScopedFakeHost host;
  FilterLayer f;
  f.Make(40, 31, [](int32_t x, int32_t y) { return kp::testing::NoisePixel(1, x, y); });
  SFltFloor r = Floor();
  r.Planes = 2;  // the ceiling off
  r.InfiniteFog = 0;
  ASSERT_TRUE(Flt4Floor(f.ctx, &r, SFltFloor::kSize));
  for (int32_t y = 0; y < 15; ++y)
    for (int32_t x = 0; x < 40; ++x) ASSERT_EQ(f.At(x, y), f.Before(x, y));
  EXPECT_NE(f.At(3, 30), f.Before(3, 30));
  f.Restore();
  r.TransparentFog = 1;
  ASSERT_TRUE(Flt4Floor(f.ctx, &r, SFltFloor::kSize));
  for (int32_t y = 0; y < 15; ++y)
    for (int32_t x = 0; x < 40; ++x) ASSERT_EQ(f.At(x, y), 0x00FFFFFFu);
}

TEST(Floor, TinyAreasAndTexturesOfAnySize) {
  fakes::ScopedFakeHost host;
  FilterLayer f;
  f.Make(40, 31, [](int32_t x, int32_t y) { return kp::testing::NoisePixel(1, x, y); });
  // Sides adding up to less than 4: the fog distance is at least 1.
  f.SetMask([](int32_t x, int32_t y) -> uint8_t { return x == 7 && y < 2 ? 255 : 0; });
  SFltFloor r = Floor();
  EXPECT_TRUE(Flt4Floor(f.ctx, &r, SFltFloor::kSize));
  // A 512 × 512 texture is scaled to 256 × 256 first.
  f.SetMask([](int32_t, int32_t) -> uint8_t { return 255; });
  f.Restore();
  SFltFloor big = Floor();
  Texture(big.Floor, 512, Checks);
  ASSERT_TRUE(Flt4Floor(f.ctx, &big, SFltFloor::kSize));
  const auto fromBig = f.Pixels();
  f.Restore();
  SFltFloor scaled = Floor();
  scaled.Floor.Image = std::make_unique<TMTC>(256, 256);
  CScaleImageTMTC scaler(big.Floor.Image.get(), scaled.Floor.Image.get());
  ASSERT_TRUE(scaler.ScaleRect({0, 0, 512, 512}, {0, 0, 256, 256}));
  ASSERT_TRUE(Flt4Floor(f.ctx, &scaled, SFltFloor::kSize));
  EXPECT_EQ(f.Pixels(), fromBig);
}

TEST(Floor, LayerTextureIsTheAffectedRectangleScaledTo256) {
  TMTC source(50, 40);
  for (int32_t y = 0; y < 40; ++y)
    for (int32_t x = 0; x < 50; ++x) *PixelAddress32(source, x, y) = x < 30 ? 0xFFFF0000u : 0xFF00FF00u;
  SFltTexture t;
  t.Name = "old.png";
  uint16_t w = 0, h = 0;
  ASSERT_TRUE(MakeLayerTexture(source, {5, 5, 25, 25}, 350, t, w, h));
  EXPECT_EQ(w, 20);
  EXPECT_EQ(h, 20);
  EXPECT_EQ(t.Resolution, 350);
  EXPECT_TRUE(t.Name.empty());
  ASSERT_TRUE(t.Image);
  EXPECT_EQ(t.Image->Width, 256);
  const uint32_t corner = t.Image->GetPixel(255, 255);
  EXPECT_EQ(corner >> 16, 0xFFFFu);
  EXPECT_LE(corner & 0xFF, 1u);  // the scaler's own rounding
  EXPECT_FALSE(MakeLayerTexture(source, {60, 5, 70, 25}, 350, t, w, h));
}

TEST(OlderFloor, PlanesHorizonAndFogRows) {
  CInfinitePlane plane;
  ASSERT_TRUE(plane.Init(20, 21, 1));
  EXPECT_EQ(plane.Near(), 10);
  EXPECT_EQ(plane.Far(), static_cast<int32_t>(std::pow(1.5, 0.01) * 1990 + 10));
  plane.SetCamera(0, 10, 0, 0, 0, 0);
  plane.Project(nullptr, nullptr, 20, 30);
  // Looking straight ahead: the ceiling above the middle row, the floor
  // below, the horizon at the far distance.
  EXPECT_FALSE(plane.OnFloor(3, 5));
  EXPECT_TRUE(plane.OnFloor(3, 15));
  EXPECT_EQ(plane.Distance(0, 11), plane.Far());
  // The older kernel: without fog at infinity, the horizon row is cleared
  // to transparent white (keep layer and protect alpha off).
  fakes::ScopedFakeHost host;
  FilterLayer f;
  f.Make(20, 21, [](int32_t x, int32_t y) { return kp::testing::NoisePixel(1, x, y); });
  SFltFloor r = Floor();
  r.Sampler = 0;  // the older kernel's record
  r.InfiniteFog = 0;
  r.FogDistance = 1;
  ASSERT_TRUE(PlayFloorRecord(f.ctx, r));
  for (int32_t x = 0; x < 20; ++x) ASSERT_EQ(f.At(x, 11), 0x00FFFFFFu) << x;
  // Byte 45 set: the current floor's routine.
  f.Restore();
  r.Sampler = 2;
  ASSERT_TRUE(PlayFloorRecord(f.ctx, r));
  const auto current = f.Pixels();
  f.Restore();
  ASSERT_TRUE(Flt4Floor(f.ctx, &r, SFltFloor::kSize));
  EXPECT_EQ(f.Pixels(), current);
  // Without both pictures the older kernel restores the layer.
  f.Restore();
  f.layer->Pixels->SetPixel(0, 0, 0x12345678u);
  r.Sampler = 0;
  r.Ceiling.Image.reset();
  ASSERT_TRUE(PlayFloorRecord(f.ctx, r));
  EXPECT_TRUE(f.Unchanged());
}
