// The generated and geometric rows of the filter table and the
// first-generation tiles, clouds, rock, lighting and floor: each run is
// recorded, taken back, and its packet replayed to the same pixels.

#include <gtest/gtest.h>

#include <functional>

#include "document/flow_image.h"
#include "filters/filter_commands.h"
#include "filters/flt4core.h"
#include "filters/floor.h"
#include "filters/old_filters.h"
#include "filters/render_params.h"
#include "testing/filters/filter_document.h"
#include "raster/dib.h"

namespace kp::testing {
namespace {

using ReplayBinding = FilterDocument;

void Texture(SFltTexture& t, uint32_t seed) {
  t.Image = std::make_unique<TMTC>(256, 256);
  for (int32_t y = 0; y < 256; ++y)
    for (int32_t x = 0; x < 256; ++x) *PixelAddress32(*t.Image, x, y) = NoisePixel(seed, x, y) | 0xFF000000u;
}

// Both planes with pictures of their own making (not from files, so the
// packet carries no picture packets); sampler as given (0: the older
// plane renderer).
SFltFloor FloorRecord(uint8_t sampler) {
  SFltFloor r;
  InitFloorParams(r);
  r.X = 50;
  r.Z = 30;
  r.EyeDepth = 50;
  r.ProjectionDistance = 100;
  r.CeilingHeight = 100;
  r.FogOpacity = 60;
  r.FogColor = 0xFF8090A0u;
  r.FogDistance = 50;
  r.Planes = 3;
  r.Sampler = sampler;
  r.Heading = 0.3f;
  Texture(r.Ceiling, 3);
  Texture(r.Floor, 4);
  r.CeilingSourceWidth = r.CeilingSourceHeight = r.FloorSourceWidth = r.FloorSourceHeight = 64;
  return r;
}

void CopyTextures(const SFltFloor& from, SFltFloor& to) {
  for (auto [src, dst] : {std::pair{&from.Ceiling, &to.Ceiling}, std::pair{&from.Floor, &to.Floor}}) {
    dst->Resolution = src->Resolution;
    dst->Image = std::make_unique<TMTC>(src->Image->Width, src->Image->Height);
    for (int32_t y = 0; y < src->Image->Height; ++y)
      for (int32_t x = 0; x < src->Image->Width; ++x)
        *PixelAddress32(*dst->Image, x, y) = *PixelAddress32(*src->Image, x, y);
  }
}

// Every generated and geometric row and every first-generation kind of
// tiles, clouds, rock, lighting and floor: one recorded step that changes
// the layer (only where the mask covers it) and one undo record; back to
// the start by undo; the recorded packet given to the player's entry (a
// floor packet: its stored bytes, the pictures the player rebuilds) gives
// the same pixels, without a step or an undo record of its own.
TEST_F(ReplayBinding, EveryGeneratedRowAndOlderKindReplaysFromItsPacket) {
  SFltFloor floor;  // the floor case's record (the pictures of its replay)
  SFltParamArray ext;
  std::vector<uint32_t> words;
  std::unique_ptr<CBlockVMTC> slot;
  const auto row = [&](const char* action, const void* params, int32_t size) {
    return [=, this] {
      const TFilterEntry* e = FindFilterByAction(action);
      if (!e || !e->Routine) return false;
      CFlt4Core run(*paper, TCommandContext::Interactive(*flow), 0, *e);
      return run.IsReady() && run.Run(e->Kind, params, size);
    };
  };
  // A word record run from its stored bytes.
  const auto wordRow = [&](const char* action, std::vector<uint8_t> record) {
    return [=, this] {
      const TFilterEntry* e = FindFilterByAction(action);
      if (!e || !e->Routine || e->Size != int32_t(record.size())) return false;
      CFlt4Core run(*paper, TCommandContext::Interactive(*flow), 0, *e);
      return run.IsReady() && run.Run(e->Kind, record.data(), e->Size);
    };
  };

  SFltPolar polar;
  SFltRotate rotate;
  rotate.Angle = -33;
  SFltScale scale;
  scale.Width = 40;
  scale.Height = 50;
  SFltDifuse difuse;
  difuse.Radius = 3;
  difuse.Seed = 77;
  SFltEmboss emboss;
  SFltTile tile;
  tile.Size = 8;
  tile.ThirdColor = 1;
  tile.Colors[0] = 0xFF102030u;
  tile.Colors[1] = 0xFFE0D0C0u;
  tile.Colors[2] = 0xFF20C040u;
  SFltCloud cloud;
  cloud.Seed = 99;
  SFltPlasma plasma;
  plasma.Seed = 5;
  SFltCloudRock rock;
  rock.Seed = 11;
  rock.TileWidth = rock.TileHeight = 32;
  rock.Softness = 20;
  SFltWave wave;
  wave.HorizontalStrength = 40;
  wave.VerticalStrength = 30;
  wave.Phase = 0.5f;
  SFltTwirl twirl;
  twirl.Angle = 200;
  SFltDens2A dens;
  dens.Color = 0x00808080u;
  SFltCustomKernel kernel;
  CustomKernelDefault(kernel);
  SFltParamArray custom;
  ASSERT_TRUE(SetPayloadElement(custom, kernel));
  SFltLight light = LightFromPreset(2);
  SFltParamArray lighting;
  ASSERT_TRUE(MakeLightingParams(lighting, kDefaultAmbientColor, 20, light));
  const SFltFloor currentFloor = FloorRecord(2);

  const struct Case {
    const char* name;
    std::function<bool()> run;
  } cases[] = {
      {"actFilterFlipLR", row("actFilterFlipLR", nullptr, 0)},
      {"actFilterFlipTB", row("actFilterFlipTB", nullptr, 0)},
      {"actFilterRot180", row("actFilterRot180", nullptr, 0)},
      {"actFilterPolar", wordRow("actFilterPolar", BytesOf(polar))},
      {"actFilterRotate4", wordRow("actFilterRotate4", BytesOf(rotate))},
      {"actFilterZoom4", wordRow("actFilterZoom4", BytesOf(scale))},
      {"actFilterDifuse", wordRow("actFilterDifuse", BytesOf(difuse))},
      {"actFilterEmboss4", wordRow("actFilterEmboss4", BytesOf(emboss))},
      {"actFilterFindEdge", row("actFilterFindEdge", nullptr, 0)},
      {"actFilterSolarization", row("actFilterSolarization", nullptr, 0)},
      {"actFilterTile", wordRow("actFilterTile", BytesOf(tile))},
      {"actFilterCloud", wordRow("actFilterCloud", BytesOf(cloud))},
      {"actFilterPlasma", wordRow("actFilterPlasma", BytesOf(plasma))},
      {"actFilterRock", wordRow("actFilterRock", BytesOf(rock))},
      {"actFilterWave", wordRow("actFilterWave", BytesOf(wave))},
      {"actFilterTwist", wordRow("actFilterTwist", BytesOf(twirl))},
      {"ActEditDens2A", wordRow("ActEditDens2A", BytesOf(dens))},
      {"actFilterCustom55", row("actFilterCustom55", &custom, kExtRecordSize)},
      {"actFilterLighting", row("actFilterLighting", &lighting, kExtRecordSize)},
      {"actFilterFloor",
       [&] {
         floor.FromBytes(currentFloor.ToBytes());
         CopyTextures(currentFloor, floor);
         return row("actFilterFloor", &floor, kFloorRecordSize)();
       }},
      // The first generation: tiles (count, shape, size, colours), clouds
      // and rock (colours, seed, tile 24 × 16, roughness, ridge width).
      {"older tiles",
       [&] {
         words = {3u | (1u << 8) | (6u << 16), 0xFF102030u, 0xFFE0D0C0u, 0xFF20C040u};
         return PlayOldFilterWrapper(36, *paper, TCommandContext::Interactive(*flow), 0, words, slot);
       }},
      {"older clouds",
       [&] {
         words = {0xFFF0E0D0u, 0xFF203040u, 321u, 24u | (16u << 16), 40u, 0u};
         return PlayOldFilterWrapper(37, *paper, TCommandContext::Interactive(*flow), 0, words, slot);
       }},
      {"older rock",
       [&] {
         words = {0xFFF0E0D0u, 0xFF203040u, 321u, 24u | (16u << 16), 40u | (6u << 16), 0u};
         return PlayOldFilterWrapper(38, *paper, TCommandContext::Interactive(*flow), 0, words, slot);
       }},
      {"older lighting",
       [&] {
         SFltLight l = LightFromPreset(0);
         l.X = 0.3f;
         l.Y = 0.6f;
         l.Range = 300;
         l.Height = 20;
         const auto b = l.ToBytes();
         if (!InitParamArrayHeader(ext, 1, SFltLight::kSize)) return false;
         ext.Payload.assign(b.begin(), b.end());
         ext.Params[0] = 0xFF606060u;  // ambient colour
         ext.Params[1] = 40;           // level
         return PlayOldLightingWrapper(*paper, TCommandContext::Interactive(*flow), 0, ext, slot);
       }},
      {"older floor",
       [&] {
         const SFltFloor older = FloorRecord(0);
         floor.FromBytes(older.ToBytes());
         CopyTextures(older, floor);
         return PlayOldFloorWrapper(*paper, TCommandContext::Interactive(*flow), 0, floor, slot);
       }},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    const std::vector<uint32_t> start = Pixels();
    const int32_t steps = Events().StepCount(), undos = UndoCount();
    ASSERT_TRUE(c.run());
    EXPECT_FALSE(slot) << "the wrapper's own backup is freed or handed over";
    const std::vector<uint32_t> after = Pixels();
    EXPECT_EQ(Events().StepCount(), steps + 1);
    EXPECT_EQ(UndoCount(), undos + 1);
    bool changed = false;
    for (int32_t y = 0; y < 64; ++y)
      for (int32_t x = 0; x < 64; ++x) {
        const size_t i = size_t(y) * 64 + x;
        if (MaskAt(x, y) == 0) {
          ASSERT_EQ(after[i], start[i]) << x << "," << y;
        }
        changed = changed || after[i] != start[i];
      }
    EXPECT_TRUE(changed);

    uint8_t category = 0, code = 0;
    std::vector<uint8_t> body;
    ASSERT_TRUE(LastPacket(category, code, body));
    ASSERT_TRUE(Undo());
    ASSERT_EQ(Pixels(), start);

    const int32_t stepsBefore = Events().StepCount(), undosBefore = UndoCount();
    const uint32_t end = Events().CommittedEnd();
    if (category == 38 && code == 40) {
      // The floor's packet: the block, then the 63 stored bytes.
      ASSERT_EQ(body.size(), 50u + SFltFloor::kStoredSize);
      SFltFloor replay;
      ASSERT_TRUE(replay.FromBytes(std::span<const uint8_t>(body).subspan(50)));
      CopyTextures(floor, replay);
      ASSERT_TRUE(PlayOldFloorWrapper(*paper, TCommandContext::Replay(*flow), 0, replay, slot));
    } else {
      ASSERT_TRUE(PlayFilterPacket(*paper, *flow, category, code, body, 0)) << int(category) << "," << int(code);
    }
    EXPECT_EQ(Pixels(), after);
    EXPECT_EQ(WorkPixels(), after);
    EXPECT_EQ(Events().StepCount(), stepsBefore);
    EXPECT_EQ(Events().CommittedEnd(), end);
    EXPECT_EQ(UndoCount(), undosBefore);
  }
}

}  // namespace
}  // namespace kp::testing
