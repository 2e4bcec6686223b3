// The records of the generated, geometric, stylize, tile, lighting, floor
// and distortion filters and of the older kernels: stored bytes, the
// fields the routines refuse, and cancel.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "filters/distort.h"
#include "filters/floor.h"
#include "filters/light.h"
#include "filters/old_render.h"
#include "filters/render.h"
#include "filters/stylize.h"
#include "filters/transform.h"
#include "raster/thread_pool.h"
#include "testing/raster/fake_host.h"
#include "testing/filters/filter_layer.h"

using namespace kp;
using kp::testing::FilterLayer;

namespace {

// Three tests drive the filter routines through their parameter records, with a fake host and no
// document. The first writes records to bytes and pins offsets and default values. The second
// builds a table of named closures, each of which makes a spoiled record and hands it to a
// routine; they share one layer, restored and bound before each run, which must come out
// unchanged. The third passes one table of routines through two loops, first with cancel asked and
// then without.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// One table entry: the name printed when an expectation fails, and a closure that passes on the
// routine's own result. The test expects false from it.
struct Refusal {
  std::string what;
  std::function<bool(SFltContext&)> run;
};

// Starts from the default record and spoils it, so the refusal can be tied to the changed fields.
// The routine gets the stored bytes, not the struct. Routine and spoiler are captured by value
// because the closure runs after this function has returned; the byte buffer is local to the
// closure and lives through the call.
template <class Record>
Refusal Bad(std::string what, TFltRoutine routine, std::function<void(Record&)> spoil) {
  return {what, [routine, spoil](SFltContext& c) {
            Record r;
            spoil(r);
            const auto bytes = r.ToBytes();
            return routine(c, bytes.data(), Record::kSize);
          }};
}

// The light is spoiled before it is packed, because the array holds it only as payload. The result
// is passed to the routine by address, unlike the byte buffers that Bad makes.
SFltParamArray LightingRecord(std::function<void(SFltLight&)> spoil) {
  SFltLight light = LightFromPreset(1);
  spoil(light);
  SFltParamArray r;
  MakeLightingParams(r, kDefaultAmbientColor, 50, light);
  return r;
}

// Gives the record a square picture of one colour, which the record then owns. A plane whose
// picture was not set here has no image, and one case depends on that.
void SetTexture(SFltTexture& t, uint32_t colour, int32_t side = kFloorTextureSide) {
  t.Image = std::make_unique<TMTC>(side, side);
  t.Image->Fill(colour);
}

}  // namespace

TEST(RenderRecords, StoredBytesAndDefaults) {
  SFltCloudRock rock;
  // Four different bytes make the byte order visible: the low byte, 4, must come first, at offset
  // 8.
  rock.Seed = 0x01020304;
  rock.TileWidth = 300;
  rock.Softness = 7;
  const auto b = rock.ToBytes();
  EXPECT_EQ(b[8], 4);
  // 300 is 0x012C, stored as 0x2C then 0x01. The shift binds tighter than the or, so this reads
  // 0x2C | 0x100 = 300.
  EXPECT_EQ(b[12] | b[13] << 8, 300);
  EXPECT_EQ(b[18], 7);
  SFltCloudRock back;
  ASSERT_TRUE(back.FromBytes(b));
  EXPECT_TRUE(SameParams(back, rock));
  // A rock record takes 24 bytes, so a span of 20 must be refused rather than read past its end.
  EXPECT_FALSE(back.FromBytes(std::span<const uint8_t>(b.data(), 20)));

  SFltWave wave;
  wave.Phase = 1.5f;
  const auto w = wave.ToBytes();
  // These two bytes were not set above, so they pin the default values as well as their offsets.
  EXPECT_EQ(w[0], 1);
  EXPECT_EQ(w[2], 10);
  float phase;
  std::memcpy(&phase, w.data() + 4, 4);
  EXPECT_EQ(phase, 1.5f);

  SFltTile tile;
  // The colour fills bytes 8 to 11 with its low byte first: 0x56 at 8 and the top byte, 0x80, at
  // 11.
  tile.Colors[1] = 0x80123456u;
  const auto t = tile.ToBytes();
  EXPECT_EQ(t[0], 1);
  EXPECT_EQ(t[2], 32);
  EXPECT_EQ(t[8], 0x56);
  EXPECT_EQ(t[11], 0x80);

  // A kind-36 packet's 16 bytes: count, shape, size, three colours.
  const uint8_t packet[16] = {3, 1, 0x20, 0x01, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  // The size comes from bytes 2 and 3, low byte first: 0x20 and 0x01 give 0x120. The third colour
  // is the last four bytes, 9 to 12, read the same way as 0x0C0B0A09.
  const SFltTilesOld old = TilesOldFromPacket(packet);
  EXPECT_EQ(old.Count, 3);
  EXPECT_EQ(old.Shape, 1);
  EXPECT_EQ(old.Size, 0x120);
  EXPECT_EQ(old.Colors[2], 0x0C0B0A09u);

  SFltCustomKernel kernel;
  CustomKernelDefault(kernel);
  EXPECT_EQ(kernel.Weights[6], -2);
  EXPECT_EQ(kernel.Weights[12], 4);
  EXPECT_EQ(kernel.Divisor, 4);
  int32_t sum = 0;
  // The sum stands for the whole table: changing a single weight moves it away from 20.
  for (int32_t wgt : FindEdgeWeights) sum += wgt;
  EXPECT_EQ(sum, 20);

  const SFltLight spot = LightFromPreset(2);
  EXPECT_EQ(spot.Spread, 10);
  EXPECT_EQ(spot.Intensity, 180);
  // The older-light case below spoils preset 0, so that preset must be valid by itself for the
  // refusal to come from the NaN.
  EXPECT_TRUE(ValidLight(spot));
  EXPECT_TRUE(ValidLight(LightFromPreset(0)));
}

TEST(RenderRecords, FieldsThatDivideIndexOrSizeAreRefusedBeforeAnyPixel) {
  fakes::ScopedFakeHost host;
  // The keep-alpha cases set the record's flag while the layer is bound without alpha protection,
  // so record and context disagree. Mode 150 is 22 in its low seven bits, so it is refused whether
  // or not the top bit is masked off.
  const std::vector<Refusal> refusals = {
      Bad<SFltCloud>("cloud mode 22", Flt4Cloud, [](auto& r) { r.BlendMode = 22; }),
      Bad<SFltCloud>("cloud mode 127", Flt4Cloud, [](auto& r) { r.BlendMode = 127; }),
      Bad<SFltPlasma>("plasma mode 22", Flt4Plasma, [](auto& r) { r.BlendMode = 22; }),
      Bad<SFltPlasma>("plasma mode 150", Flt4Plasma, [](auto& r) { r.BlendMode = 150; }),
      Bad<SFltPlasma>("monochrome plasma mode 30", Flt4Plasma, [](auto& r) { r.BlendMode = 30, r.Monochrome = 1; }),
      Bad<SFltCloudRock>("rock tile width 0", Flt4Rock, [](auto& r) { r.TileWidth = 0; }),
      Bad<SFltCloudRock>("rock tile height 0", Flt4Rock, [](auto& r) { r.TileHeight = 0; }),
      Bad<SFltTile>("tiles third colour 2", Flt4Tile, [](auto& r) { r.ThirdColor = 2; }),
      Bad<SFltTile>("triangles third colour 9", Flt4Tile, [](auto& r) { r.ThirdColor = 9, r.Shape = 0; }),
      Bad<SFltTile>("tile size 7", Flt4Tile, [](auto& r) { r.Size = 7; }),
      Bad<SFltTile>("tile shape 2", Flt4Tile, [](auto& r) { r.Shape = 2; }),
      Bad<SFltDifuse>("diffuse radius 0", Flt4Difuse, [](auto& r) { r.Radius = 0; }),
      Bad<SFltDifuse>("diffuse radius 256", Flt4Difuse, [](auto& r) { r.Radius = 256; }),
      Bad<SFltDifuse>("radial radius -3", Flt4Difuse, [](auto& r) { r.Radius = -3, r.Radial = 1; }),
      Bad<SFltDifuse>("diffuse mode 3", Flt4Difuse, [](auto& r) { r.Mode = 3; }),
      Bad<SFltDifuse>("diffuse keep-alpha mismatch", Flt4Difuse, [](auto& r) { r.KeepAlpha = 1; }),
      Bad<SFltEmboss>("emboss height NaN", Flt4Emboss, [](auto& r) { r.Height = kNaN; }),
      Bad<SFltRotate>("rotate NaN", Flt4Rotate, [](auto& r) { r.Angle = kNaN; }),
      Bad<SFltRotate>("rotate keep-alpha mismatch", Flt4Rotate, [](auto& r) { r.Angle = 30, r.KeepAlpha = 1; }),
      Bad<SFltScale>("scale keep-alpha mismatch", Flt4Zoom, [](auto& r) { r.Width = 5, r.Height = 5, r.KeepAlpha = 1; }),
      Bad<SFltWave>("wave phase NaN", Flt4Wave85, [](auto& r) { r.Phase = kNaN; }),
      Bad<SFltPolar>("polar mode 255", Flt4Polar, [](auto& r) { r.Mode = 255; }),
      Bad<SFltPolar>("polar keep-alpha mismatch", Flt4Polar, [](auto& r) { r.KeepAlpha = 1; }),
      {"light kind 3", [](SFltContext& c) {
         auto r = LightingRecord([](SFltLight& l) { l.Kind = 3; });
         return Flt4Lighting(c, &r, 50);
       }},
      {"light range 0", [](SFltContext& c) {
         auto r = LightingRecord([](SFltLight& l) { l.Range = 0; });
         return Flt4Lighting(c, &r, 50);
       }},
      {"spot spread 2", [](SFltContext& c) {
         auto r = LightingRecord([](SFltLight& l) { l.Spread = 2; });
         return Flt4Lighting(c, &r, 50);
       }},
      {"light x NaN", [](SFltContext& c) {
         auto r = LightingRecord([](SFltLight& l) { l.X = kNaN; });
         return Flt4Lighting(c, &r, 50);
       }},
      {"custom divisor 0", [](SFltContext& c) {
         SFltCustomKernel k;
         CustomKernelDefault(k);
         // The default divisor is 4; only this field differs from a usable kernel.
         k.Divisor = 0;
         SFltParamArray r;
         SetPayloadElement(r, k);
         return Flt4Custom55(c, &r, 50);
       }},
      {"floor plane without image", [](SFltContext& c) {
         SFltFloor r;
         InitFloorParams(r);
         // 3 asks for both planes, but only the floor gets a picture. The source sizes are filled
         // in for both, which leaves the missing ceiling picture as the one fault.
         r.Planes = 3;
         SetTexture(r.Floor, 0xFF0000FFu);
         r.FloorSourceWidth = r.FloorSourceHeight = r.CeilingSourceWidth = r.CeilingSourceHeight = 10;
         return Flt4Floor(c, &r, SFltFloor::kSize);
       }},
      {"floor source size 0", [](SFltContext& c) {
         SFltFloor r;
         InitFloorParams(r);
         r.Planes = 2;
         SetTexture(r.Floor, 0xFF0000FFu);
         // Only the width is set; the height keeps the value InitFloorParams gave it. One bad side
         // must be enough for a refusal.
         r.FloorSourceWidth = 10;
         return Flt4Floor(c, &r, SFltFloor::kSize);
       }},
      {"floor tilt NaN", [](SFltContext& c) {
         SFltFloor r;
         InitFloorParams(r);
         r.Planes = 2;
         SetTexture(r.Floor, 0xFF0000FFu);
         r.FloorSourceWidth = r.FloorSourceHeight = 10;
         // Picture and both source sizes are set, so the tilt is the only bad field.
         r.Tilt = kNaN;
         return Flt4Floor(c, &r, SFltFloor::kSize);
       }},
      {"older rock tile 0", [](SFltContext& c) {
         SFltCloudsOld r;
         // This case zeroes the height and the next one the width, so each side is tried once, in
         // different kernels.
         r.TileHeight = 0;
         return OldRockKernel(c, r);
       }},
      {"older clouds tile 0", [](SFltContext& c) {
         SFltCloudsOld r;
         r.TileWidth = 0;
         return OldCloudsKernel(c, r);
       }},
      {"older tiles 0 colours", [](SFltContext& c) {
         SFltTilesOld r;
         r.Count = 0;
         return OldTilesKernel(c, r);
       }},
      {"older triangles of 1 px", [](SFltContext& c) {
         SFltTilesOld r;
         // The older record marks triangles with 1, while SFltTile above uses 0 for them.
         r.Shape = 1;
         r.Size = 1;
         return OldTilesKernel(c, r);
       }},
      {"older tiles 4 colours", [](SFltContext& c) {
         SFltTilesOld r;
         // The older record carries three colours, so a count of 4 would index past the last.
         r.Count = 4;
         return OldTilesKernel(c, r);
       }},
      {"older lighting without lights", [](SFltContext& c) {
         SFltParamArray r;
         // A header for zero elements: the array is well formed but holds no light to work with.
         InitParamArrayHeader(r, 0, 56);
         return OldLightingKernel(c, r);
       }},
      {"older light NaN", [](SFltContext& c) {
         SFltLight l = LightFromPreset(0);
         l.Tilt = kNaN;
         SFltParamArray r;
         SetPayloadElement(r, l);
         return OldLightingKernel(c, r);
       }},
  };
  FilterLayer f;
  // Noise makes neighbouring pixels differ, so a stray write is unlikely to match what was there.
  f.Make(24, 14, [](int32_t x, int32_t y) { return kp::testing::NoisePixel(3, x, y); });
  for (const Refusal& r : refusals) {
    // Each case starts from the same pixels and a fresh binding, so one that wrongly paints does
    // not make the following ones fail too.
    f.Restore();
    f.Bind();
    EXPECT_FALSE(r.run(f.ctx)) << r.what;
    EXPECT_TRUE(f.Unchanged()) << r.what;
  }
  // The low seven bits of a cloud's mode byte are its mode.
  SFltCloud cloud;
  // The byte is 133, above the refused 22, yet 133 & 0x7F = 5 is accepted. This shows that the top
  // bit does not take part in the range check.
  cloud.BlendMode = 0x80 | 5;
  EXPECT_TRUE(Flt4Cloud(f.ctx, &cloud, 16));
}

TEST(RenderRecords, EveryRoutineAsksEveryRowAndStopsWhenCancelIsAsked) {
  fakes::ScopedFakeHost host;
  FilterLayer f;
  f.Make(40, 30, [](int32_t x, int32_t y) { return kp::testing::NoisePixel(8, x, y); });
  // With 0 the cancel is already pending when the first routine asks. The second loop switches it
  // off with -1.
  host.progress.state.cancelAt = 0;
  TWorkProgress progress(30, "filter", "");
  SFltCloud cloud;
  SFltPlasma plasma;
  SFltCloudRock rock;
  SFltTile tile;
  SFltRotate rotate;
  rotate.Angle = 20;
  SFltScale scale;
  scale.Width = 20;
  scale.Height = 40;
  SFltDifuse difuse;
  SFltEmboss emboss;
  SFltDens2A dens;
  SFltWave wave;
  SFltTwirl twirl;
  SFltPolar polar;
  SFltParamArray lighting;
  MakeLightingParams(lighting, kDefaultAmbientColor, 0, LightFromPreset(0));
  // The records are held as untyped pointers to the locals above, so each size must match its
  // record. Flip and edges take no parameters and get null with size 0. Both loops use the same
  // table.
  const struct {
    const char* name;
    TFltRoutine routine;
    const void* record;
    int32_t size;
  } calls[] = {
      {"cloud", Flt4Cloud, &cloud, 16},       {"plasma", Flt4Plasma, &plasma, 16},
      {"rock", Flt4Rock, &rock, 24},          {"tile", Flt4Tile, &tile, 16},
      {"rotate", Flt4Rotate, &rotate, 8},     {"scale", Flt4Zoom, &scale, 16},
      {"flip", Flt4FlipLR, nullptr, 0},       {"diffuse", Flt4Difuse, &difuse, 16},
      {"emboss", Flt4Emboss, &emboss, 16},    {"edges", Flt4FindEdge, nullptr, 0},
      {"dens", Flt4Dens2A, &dens, 8},         {"wave", Flt4Wave85, &wave, 8},
      {"twirl", Flt4Twist, &twirl, 8},        {"polar", Flt4Polar, &polar, 8},
      {"lighting", Flt4Lighting, &lighting, 50},
  };
  for (const auto& call : calls) {
    f.Restore();
    f.Bind();
    // Set once the layer is bound, so the routine sees this progress object and can find the
    // cancel. False is then the expected result, although the records are usable.
    f.ctx.Progress = &progress;
    EXPECT_FALSE(call.routine(f.ctx, call.record, call.size)) << call.name;
  }
  // Not cancelled, on one thread: the bar goes to its end and the routine
  // asks at least once for every row of tiles it steps over, in every pass.
  ScopedThreadCount forced(1);
  host.progress.state.cancelAt = -1;
  for (const auto& call : calls)
    EXPECT_TRUE(kp::testing::AsksEveryRowAndFillsTheBar(f, host.progress.state, call.routine, call.record, call.size))
        << call.name;
}
