/*
 * Checks the seed fills over a picture held flat or as layer tiles, in a plain, an alpha-aware and
 * a masked kind. The table of cases runs through RunBoth, which fills from both forms, demands
 * equal results and hands one outcome to the case's own check. Further tests subclass the fill:
 * one mirrors the seed queue with a second queue, another replaces only DrainQueue with a simple
 * pixel-by-pixel walk whose output the engine must reproduce. Small queue sizes make Overflow part
 * of the compared result. Channels are cleared before a fill, because nonzero pixels mark what has
 * been reached.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "paint/seedfill.h"
#include "raster/dynbuf.h"

using namespace kp;

namespace {

// The values must stay contiguous from 0: the random test casts a number below 3 to this type. A
// new kind also needs its branch in MakeFill and MakeReferenceFill.
enum class Kind { Plain, Alpha, Masked };

// A picture twice: flat, and as layer tiles (tiles whose pixels are all
// equal compacted back to one value, as a layer keeps them).
struct TScene {
  TMTC flat;
  std::unique_ptr<CBlockVMTC> layer;
};

using ColourAt = std::function<uint32_t(int32_t x, int32_t y)>;

std::unique_ptr<TScene> MakeScene(int32_t w, int32_t h, const ColourAt& colour) {
  auto scene = std::make_unique<TScene>();
  scene->flat.Resize(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) *PixelAddress32(scene->flat, x, y) = colour(x, y);
  scene->layer = std::make_unique<CBlockVMTC>(w, h);
  // The tiles are drawn from the finished flat picture, so the two forms cannot differ in content.
  // Compacting comes last and lets the layer fills meet single-value tiles beside tiles with
  // pixels.
  scene->layer->DrawFrom(scene->flat, 0, 0, 255);
  scene->layer->CompactTiles();
  return scene;
}

// A row of given pixels.
std::unique_ptr<TScene> RowScene(std::vector<uint32_t> pixels) {
  return MakeScene(static_cast<int32_t>(pixels.size()), 1,
                   [pixels](int32_t x, int32_t) { return pixels[static_cast<size_t>(x)]; });
}

// Picks one of six classes from the kind and the form of the picture. The mask may be null for the
// plain and alpha kinds, but the masked kind dereferences it.
std::unique_ptr<CSeedFillCore> MakeFill(Kind kind, const TScene& scene, bool onLayer, TChannel& channel,
                                        const TRectLTRB& bounds, int32_t capacity, const CBlockVCH* mask,
                                        TPoint maskOffset) {
  switch (kind) {
    case Kind::Plain:
      if (onLayer) return std::make_unique<CSeedFill>(capacity, *scene.layer, channel, bounds);
      return std::make_unique<CSeedFillTC>(capacity, scene.flat, channel, bounds);
    case Kind::Alpha:
      if (onLayer) return std::make_unique<CSeedFillWithAlpha>(capacity, *scene.layer, channel, bounds);
      return std::make_unique<CSeedFillTCWithAlpha>(capacity, scene.flat, channel, bounds);
    case Kind::Masked:
      if (onLayer)
        return std::make_unique<CSeedFillWithMask>(capacity, *scene.layer, channel, bounds, maskOffset, *mask);
      return std::make_unique<CSeedFillTCWithMask>(capacity, scene.flat, channel, bounds, maskOffset, *mask);
  }
  return nullptr;
}

// Reads through GetPixel row by row, so the result holds Width × Height values and no bytes from
// between the rows. Two channels of one size can then be compared with a single ==.
std::vector<uint8_t> Bytes(const TChannel& channel) {
  std::vector<uint8_t> out;
  for (int32_t y = 0; y < channel.Height; ++y)
    for (int32_t x = 0; x < channel.Width; ++x) out.push_back(channel.GetPixel(x, y));
  return out;
}

// What one fill left behind. The tolerance is read back from the fill after it ran, so it shows
// the value in use, not the one asked for.
struct TOutcome {
  bool ok = false;
  bool overflow = false;
  uint32_t tolerance = 0;
  std::unique_ptr<TChannel> channel;
};

// The scene and the mask are functions, so a case builds its pictures only when it runs. The mask
// may stay empty, but scene and check must be set, since calling an empty std::function throws.
struct TSeedCase {
  std::string name = {};
  std::function<std::unique_ptr<TScene>()> scene = {};
  Kind kind = Kind::Plain;
  TPoint seed = {};
  int32_t tolerance = 0;
  bool antiAlias = false;
  TRectLTRB bounds{-1, -1, -1, -1};  // -1: the whole picture
  TRasterSize channelSize{-1, -1};   // -1: the picture's size
  int32_t capacity = 8192;
  std::function<std::unique_ptr<CBlockVCH>()> mask = {};
  TPoint maskOffset = {};
  std::function<void(const TOutcome&)> check = {};
};

// Runs the case on the layer and on the flat picture; both must agree.
TOutcome RunBoth(const TSeedCase& c) {
  const auto scene = c.scene();
  const auto mask = c.mask ? c.mask() : nullptr;
  TRasterSize size = c.channelSize;
  if (size.Width < 0) size = scene->flat.SizeRef();
  TRectLTRB bounds = c.bounds;
  // Only l and r are looked at, so a case that names its own Bounds must not use −1 for both.
  if (bounds.l == -1 && bounds.r == -1) bounds = {0, 0, scene->flat.Width, scene->flat.Height};
  TOutcome result[2];
  for (int onLayer = 0; onLayer < 2; ++onLayer) {
    TOutcome& r = result[onLayer];
    // Both runs get a channel of their own, cleared to 0. Leftovers of the first run would look
    // like pixels already visited to the second.
    r.channel = std::make_unique<TChannel>(size.Width, size.Height);
    r.channel->Fill(0);
    auto fill = MakeFill(c.kind, *scene, onLayer != 0, *r.channel, bounds, c.capacity, mask.get(), c.maskOffset);
    // AntiAlias has to be set before Fill, which does the whole work, while Overflow and Tolerance
    // are meaningful only afterwards.
    fill->AntiAlias = c.antiAlias;
    r.ok = fill->Fill(c.seed, c.tolerance);
    r.overflow = fill->Overflow;
    r.tolerance = fill->Tolerance;
  }
  EXPECT_EQ(result[0].ok, result[1].ok) << c.name;
  EXPECT_EQ(result[0].overflow, result[1].overflow) << c.name;
  EXPECT_EQ(Bytes(*result[0].channel), Bytes(*result[1].channel)) << c.name << ": layer and flat differ";
  // Index 0 is the flat run. The comparisons above let the case's check on this one channel speak
  // for the layer as well.
  return std::move(result[0]);
}

// Rows of the channel as text: '.' for 0, '#' for 255, '+' in between.
std::string Picture(const TChannel& channel) {
  std::string s;
  for (int32_t y = 0; y < channel.Height; ++y) {
    for (int32_t x = 0; x < channel.Width; ++x) {
      const uint8_t v = channel.GetPixel(x, y);
      s += v == 0 ? '.' : (v == 255 ? '#' : '+');
    }
    s += '\n';
  }
  return s;
}

// A field of b with the rectangle (l, t)–(r, b) exclusive of colour a.
ColourAt Box(uint32_t inside, uint32_t outside, TRectLTRB box) {
  // Captures by value, because the returned function is called after the parameters are gone.
  return [=](int32_t x, int32_t y) {
    return x >= box.l && x < box.r && y >= box.t && y < box.b ? inside : outside;
  };
}

// One-pixel holes of a far colour at odd x and odd y in a red ramp.
uint32_t HolesAt(int32_t x, int32_t y) {
  // From a seed at (0, 0) the ramp lies at distance (2x)², at most 126² = 15876, and the holes at
  // 255² = 65025 or more. A tolerance of 20000 therefore takes the whole ramp and no hole. Odd
  // rows fall into single-pixel runs, so a filled row pushes many seeds at once.
  if ((x & 1) && (y & 1)) return 0xFF00FF00u;
  return 0xFF000000u | (static_cast<uint32_t>(2 * (x & 63)) << 16);
}

}  // namespace

TEST(SeedFill, EveryKindFindsTheSameRegionOnLayerTilesAndOnAFlatPicture) {
  const std::vector<TSeedCase> cases = {
      {.name = "a uniform picture fills all of Bounds, the seed on its last column and row",
       .scene = [] { return MakeScene(40, 30, [](int32_t, int32_t) { return 0xFF336699u; }); },
       .seed = {36, 27},
       .bounds = {3, 2, 37, 28},
       .check =
           [](const TOutcome& r) {
             EXPECT_TRUE(r.ok);
             for (int32_t y = 0; y < 30; ++y)
               for (int32_t x = 0; x < 40; ++x)
                 ASSERT_EQ(r.channel->GetPixel(x, y), x >= 3 && x < 37 && y >= 2 && y < 28 ? 255 : 0) << x << "," << y;
           }},
      {.name = "tolerance 0 keeps 10: distance 10 joins, 11 does not",
       .scene = [] { return RowScene({0xFF646464u, 0xFF676564u, 0xFF676565u, 0xFF646464u}); },
       .seed = {0, 0},
       .tolerance = 0,
       .check =
           [](const TOutcome& r) {
             EXPECT_EQ(r.tolerance, 10u);
             // Against the seed the second pixel differs by 3 and 1, or 9 + 1 = 10, and the third
             // by 3, 1 and 1, or 11. The fourth has the seed's own colour but stays empty, because
             // the third cuts it off.
             EXPECT_EQ(Picture(*r.channel), "##..\n");
           }},
      {.name = "a negative tolerance keeps 10 too",
       .scene = [] { return RowScene({0xFF646464u, 0xFF676564u, 0xFF676565u}); },
       .seed = {0, 0},
       .tolerance = -400,
       .check = [](const TOutcome& r) { EXPECT_EQ(Picture(*r.channel), "##.\n"); }},
      {.name = "a dark seed judges half-transparent pixels over white",
       // Black at half over white is grey 127, near the seed; white at half stays white.
       .scene = [] { return RowScene({0xFF808080u, 0x80000000u, 0x80FFFFFFu, 0xFF808080u}); },
       .kind = Kind::Alpha,
       .seed = {0, 0},
       .tolerance = 10,
       .check = [](const TOutcome& r) { EXPECT_EQ(Picture(*r.channel), "##..\n"); }},
      {.name = "a light seed judges them over black",
       .scene = [] { return RowScene({0xFF818181u, 0x80FFFFFFu, 0x80000000u, 0xFF818181u}); },
       .kind = Kind::Alpha,
       .seed = {0, 0},
       .tolerance = 10,
       .check = [](const TOutcome& r) { EXPECT_EQ(Picture(*r.channel), "##..\n"); }},
      {.name = "a half-transparent seed is composited before it is compared",
       // The seed itself, black at half, is grey 127 over white: an opaque 127 grey joins.
       .scene = [] { return RowScene({0x80000000u, 0xFF7F7F7Fu, 0xFF000000u}); },
       .kind = Kind::Alpha,
       .seed = {0, 0},
       .tolerance = 10,
       .check = [](const TOutcome& r) { EXPECT_EQ(Picture(*r.channel), "##.\n"); }},
      {.name = "an alpha-0 pixel never joins a coloured region, whatever the tolerance",
       .scene = [] { return RowScene({0xFF000000u, 0x00000000u, 0xFF000000u}); },
       .kind = Kind::Alpha,
       .seed = {0, 0},
       .tolerance = 3 * 255 * 255,
       .check = [](const TOutcome& r) { EXPECT_EQ(Picture(*r.channel), "#..\n"); }},
      {.name = "the plain kind ignores alpha",
       .scene = [] { return RowScene({0xFF000000u, 0x00000000u, 0xFF000000u}); },
       .seed = {0, 0},
       .tolerance = 10,
       .check = [](const TOutcome& r) { EXPECT_EQ(Picture(*r.channel), "###\n"); }},
      {.name = "a transparent seed takes the pixels with 2·a² within the tolerance",
       .scene = [] { return RowScene({0x00123456u, 0x03FF0000u, 0x0500FF00u, 0x060000FFu, 0x00000000u}); },
       .kind = Kind::Alpha,
       .seed = {0, 0},
       .tolerance = 2 * 5 * 5,
       .check = [](const TOutcome& r) { EXPECT_EQ(Picture(*r.channel), "###..\n"); }},
      {.name = "a full queue stops the walk: true, Overflow, the graded values unfinished",
       .scene = [] { return MakeScene(32, 32, HolesAt); },
       .seed = {0, 0},
       .tolerance = 20000,
       .capacity = 4,
       .check =
           [](const TOutcome& r) {
             // Running out of queue space is not a failure of Fill: it still returns true, and
             // only Overflow tells that the region is incomplete.
             EXPECT_TRUE(r.ok);
             EXPECT_TRUE(r.overflow);
             // Row 0 is the seed's run: 255 at the seed's colour, falling with the distance.
             for (int32_t x = 0; x < 32; ++x) {
               const uint32_t d = 4u * x * x;
               // The grade is the unused share of the tolerance, scaled to 255 and cut to a whole
               // number. At x = 31 the distance is 3844, so (20000 − 3844) × 255 / 20000 gives
               // 205.
               ASSERT_EQ(r.channel->GetPixel(x, 0), std::max<uint32_t>(1, (20000 - d) * 255 / 20000)) << x;
             }
             int32_t filled = 0;
             for (uint8_t v : Bytes(*r.channel)) filled += v != 0;
             // A complete region would have 1024 − 256 = 768 pixels, as the 16 × 16 holes never
             // join.
             EXPECT_LT(filled, 32 * 32 - 16 * 16) << "incomplete";
           }},
      {.name = "a pixel right at the tolerance holds 1, never 0",
       // Row 1 is the seed's run; rows 0 and 2 each want a seed, and the
       // second finds the queue of one full, so the values stay unfinished.
       .scene =
           [] {
             return MakeScene(2, 3, [](int32_t x, int32_t) { return x == 0 ? 0xFF000000u : 0xFF0A0000u; });
           },
       .seed = {0, 1},
       .tolerance = 100,
       .capacity = 1,
       .check =
           [](const TOutcome& r) {
             EXPECT_TRUE(r.overflow);
             EXPECT_EQ(r.channel->GetPixel(0, 1), 255);
             // 0x0A is 10, so the distance is 100, equal to the tolerance, and the scaled grade is
             // 0. It is raised to 1, since a 0 would read as a pixel not reached.
             EXPECT_EQ(r.channel->GetPixel(1, 1), 1);
           }},
      {.name = "without anti-aliasing the region is hard",
       .scene = [] { return MakeScene(16, 14, Box(0xFF0000FFu, 0xFFFFFFFFu, {5, 4, 11, 10})); },
       .seed = {7, 6},
       .tolerance = 10,
       .check =
           [](const TOutcome& r) {
             EXPECT_TRUE(r.ok);
             for (int32_t y = 0; y < 14; ++y)
               for (int32_t x = 0; x < 16; ++x)
                 ASSERT_EQ(r.channel->GetPixel(x, y), x >= 5 && x < 11 && y >= 4 && y < 10 ? 255 : 0);
           }},
      {.name = "with anti-aliasing a rim in steps of 42 surrounds it",
       .scene = [] { return MakeScene(16, 14, Box(0xFF0000FFu, 0xFFFFFFFFu, {5, 4, 11, 10})); },
       .seed = {7, 6},
       .tolerance = 10,
       .antiAlias = true,
       .check =
           [](const TOutcome& r) {
             EXPECT_TRUE(r.ok);
             for (int32_t y = 0; y < 14; ++y)
               for (int32_t x = 0; x < 16; ++x) {
                 const uint8_t v = r.channel->GetPixel(x, y);
                 const bool inside = x >= 5 && x < 11 && y >= 4 && y < 10;
                 // The rim is one pixel wide around the 6 × 6 box and includes its corners: (4, 3)
                 // must be nonzero too, while (3, 3) must be 0.
                 const bool nearby = x >= 4 && x < 12 && y >= 3 && y < 11;
                 if (inside) ASSERT_EQ(v, 255);
                 else if (nearby) ASSERT_TRUE(v > 0 && v % 42 == 0) << x << "," << y << " " << int(v);
                 else ASSERT_EQ(v, 0) << x << "," << y;
               }
           }},
      {.name = "a pixel whose neighbours all differ is a region of one",
       .scene = [] { return MakeScene(7, 7, Box(0xFF102030u, 0xFFF0E0D0u, {3, 3, 4, 4})); },
       .seed = {3, 3},
       .check =
           [](const TOutcome& r) {
             EXPECT_TRUE(r.ok);
             // The case leaves its tolerance at 0, so the default of 10 applies. The surrounding
             // colour is far beyond it, and only the seed is set.
             EXPECT_EQ(Picture(*r.channel), ".......\n.......\n.......\n...#...\n.......\n.......\n.......\n");
           }},
      {.name = "a mask value of 0 blocks the region (the mask read at the offset)",
       .scene = [] { return MakeScene(20, 4, [](int32_t, int32_t) { return 0xFF808080u; }); },
       .kind = Kind::Masked,
       .seed = {2, 1},
       .tolerance = 10,
       .mask =
           [] {
             auto m = std::make_unique<CBlockVCH>(30, 20);
             // The mask's column 15 is 0. With the offset (5, 3) the picture's pixel (10, y) reads
             // mask pixel (15, y + 3), so the wall stands at x = 10. The pixels right of it would
             // qualify but cannot be reached from x = 2.
             for (int32_t y = 0; y < 20; ++y)
               for (int32_t x = 0; x < 30; ++x) m->SetPixel(x, y, x == 15 ? 0 : 200);
             return m;
           },
       .maskOffset = {5, 3},
       .check = [](const TOutcome& r) {
         EXPECT_TRUE(r.ok);
         EXPECT_EQ(Picture(*r.channel), "##########..........\n"
                                         "##########..........\n"
                                         "##########..........\n"
                                         "##########..........\n");
       }},
      {.name = "a seed where the mask is 0 fills nothing",
       .scene = [] { return MakeScene(20, 4, [](int32_t, int32_t) { return 0xFF808080u; }); },
       .kind = Kind::Masked,
       .seed = {10, 1},
       .mask =
           [] {
             auto m = std::make_unique<CBlockVCH>(30, 20);
             // The same mask as in the case before, but now the seed itself sits at x = 10 and
             // reads the 0 in column 15.
             for (int32_t y = 0; y < 20; ++y)
               for (int32_t x = 0; x < 30; ++x) m->SetPixel(x, y, x == 15 ? 0 : 200);
             return m;
           },
       .maskOffset = {5, 3},
       .check =
           [](const TOutcome& r) {
             EXPECT_FALSE(r.ok);
             EXPECT_EQ(Picture(*r.channel).find('#'), std::string::npos);
           }},
      {.name = "Bounds beyond the channel and the picture is cut to both",
       .scene = [] { return MakeScene(20, 20, [](int32_t, int32_t) { return 0xFF808080u; }); },
       .seed = {5, 5},
       .bounds = {-50, -50, 1000, 1000},
       .channelSize = {16, 24},
       .check =
           [](const TOutcome& r) {
             EXPECT_TRUE(r.ok);
             for (int32_t y = 0; y < 24; ++y)
               for (int32_t x = 0; x < 16; ++x) ASSERT_EQ(r.channel->GetPixel(x, y), y < 20 ? 255 : 0);
           }},
      {.name = "a seed outside the cut Bounds is refused",
       .scene = [] { return MakeScene(20, 20, [](int32_t, int32_t) { return 0xFF808080u; }); },
       .seed = {18, 5},
       .bounds = {-50, -50, 1000, 1000},
       .channelSize = {16, 24},
       .check = [](const TOutcome& r) { EXPECT_FALSE(r.ok); }},
  };
  for (const TSeedCase& c : cases) {
    SCOPED_TRACE(c.name);
    // An ASSERT that fails inside a check leaves only that function, so the remaining cases still
    // run.
    c.check(RunBoth(c));
  }
}

TEST(SeedFill, AlphaDistancesOfTransparentAndHalfTransparentPixels) {
  const auto scene = RowScene({0xFF000000u, 0x00FFFFFFu, 0x80FFFFFFu, 0x40000000u});
  TChannel channel(4, 1);
  channel.Fill(0);
  CSeedFillTCWithAlpha fill(16, scene->flat, channel, {0, 0, 4, 1});
  // Fill must run before the distances are read, because they are measured from the seed's colour
  // and over the background chosen for it.
  ASSERT_TRUE(fill.Fill({0, 0}, 1));
  EXPECT_EQ(fill.BackColor, 0x00FFFFFFu) << "a black seed is judged over white";
  // This distance lies above 3 × 255², the largest that two opaque colours can have, so no
  // tolerance up to that value lets the pixel in.
  EXPECT_EQ(fill.Distance(1, 0), CSeedFillCore::kTransparentDistance);
  // White at alpha 128 over white is white: 3 × 255².
  EXPECT_EQ(fill.Distance(2, 0), 3u * 255 * 255);
  // Black at alpha 64 over white: 255 − 64 = 191 after the blend's rounding.
  uint32_t over = 0x00FFFFFF;
  // The expectation uses BlendPixel itself, so it carries the same rounding as the blend. The
  // result is grey, so one channel g stands for all three and the distance from black is 3 × g².
  BlendPixel(&over, 0x40000000u, 0x40);
  const uint32_t g = over & 0xFF;
  EXPECT_EQ(fill.Distance(3, 0), 3 * g * g);
}

TEST(SeedFill, AQueueThatCannotBeHadRefusesTheFill) {
  const auto scene = MakeScene(4, 4, [](int32_t, int32_t) { return 0xFF000000u; });
  TChannel channel(4, 4);
  channel.Fill(0);
  {
    // A capacity of 0 leaves no room even for the first seed, so Fill has to return false.
    CSeedFillTC none(0, scene->flat, channel, {0, 0, 4, 4});
    EXPECT_FALSE(none.Fill({1, 1}, 10));
  }
  {
    ScopedMemoryLimits limits(uint64_t{1024});
    // 8192 seeds of 8 bytes are 64 KB against a limit of 1 KB. The queue is taken in the
    // constructor, so QueueAllocated already tells the result before Fill is called.
    CSeedFill big(8192, *scene->layer, channel, {0, 0, 4, 4});  // 64 KB of seeds
    EXPECT_FALSE(big.QueueAllocated());
    EXPECT_FALSE(big.Fill({1, 1}, 10));
  }
  for (uint8_t v : Bytes(channel)) ASSERT_EQ(v, 0) << "untouched";
}

// The seed queue is a ring; a queue that moves its elements forward on every
// take is kept beside it and must give every seed back in the same order and
// refuse the same push.
namespace {

// Runs the real queue and a second one side by side by overriding the three queue operations. The
// fill follows the ring's answers alone; the moving queue is only compared with it, so watching
// does not change the walk.
class MirroredFill : public CSeedFillTC {
 public:
  MirroredFill(int32_t capacity, const TMTC& image, TChannel& channel, const TRectLTRB& bounds)
      : CSeedFillTC(capacity, image, channel, bounds), moving_(sizeof(TPoint), capacity) {}

  int64_t pushes = 0, takes = 0, mismatches = 0;
  // Number of the first refused push, counted from 1, with −1 for none. Later refusals do not
  // overwrite it, so equal values mean that both queues filled up at the same moment.
  int64_t ringRefusal = -1, movingRefusal = -1;

 protected:
  bool ResetQueue() override {
    // Both queues have to be emptied together, or a leftover in one would count as a mismatch at
    // the next push.
    moving_.Reset();
    return CSeedFillTC::ResetQueue();
  }
  bool PushSeed(const TPoint& seed) override {
    // Counted before the push, so the first call has number 1 and a refusal number is always above
    // 0.
    ++pushes;
    const bool ring = CSeedFillTC::PushSeed(seed);
    const bool moving = moving_.Push(&seed);
    if (!ring && ringRefusal < 0) ringRefusal = pushes;
    if (!moving && movingRefusal < 0) movingRefusal = pushes;
    // The lengths must agree after each push, a refused one included: a refusal must not change
    // the number of waiting seeds.
    if (Pending() != moving_.Count) ++mismatches;
    return ring;
  }
  bool TakeSeed(TPoint& seed) override {
    const bool ring = CSeedFillTC::TakeSeed(seed);
    TPoint front;
    const bool moving = QueuePopFront(moving_, &front);
    // Both must run empty at the same take, and the seeds are compared only when one was handed
    // out, as otherwise neither variable holds a result.
    if (ring != moving || (ring && !(front == seed))) ++mismatches;
    takes += ring;
    return ring;
  }

 private:
  CDynStack moving_;
};

}  // namespace

TEST(SeedFill, TheRingKeepsTheOrderOfAMovingQueue) {
  const auto scene = MakeScene(64, 64, HolesAt);
  TChannel whole(64, 64);
  whole.Fill(0);
  // The full region, from a queue large enough not to overflow, serves as the expected channel for
  // the sizes below that also complete.
  ASSERT_TRUE(CSeedFillTC(8192, scene->flat, whole, {0, 0, 64, 64}).Fill({0, 0}, 20000));
  bool overflowed = false, wrapped = false;
  for (int32_t capacity : {1, 3, 8, 20, 40, 100, 8192}) {
    SCOPED_TRACE(capacity);
    TChannel channel(64, 64);
    channel.Fill(0);
    MirroredFill fill(capacity, scene->flat, channel, {0, 0, 64, 64});
    EXPECT_TRUE(fill.Fill({0, 0}, 20000));
    EXPECT_EQ(fill.mismatches, 0);
    EXPECT_EQ(fill.ringRefusal, fill.movingRefusal) << "Overflow at the same push";
    // The first refused push is what sets Overflow, and nothing else may set it.
    EXPECT_EQ(fill.Overflow, fill.ringRefusal > 0);
    if (fill.Overflow) {
      overflowed = true;
    } else {
      EXPECT_EQ(Bytes(channel), Bytes(whole));
      // A queue of n slots that handed out more than n seeds must have used some slot twice.
      // Together with a complete region, this proves that the ring wrapped without losing a seed.
      wrapped = wrapped || fill.takes > capacity;
    }
  }
  // These two guard the list of capacities: at least one must be too small, and at least one just
  // large enough to wrap and still finish.
  EXPECT_TRUE(overflowed);
  EXPECT_TRUE(wrapped) << "a ring that went round completed the region";
}

namespace {

// The walk as first written, kept here as the reference the engine's walk
// must match byte for byte: every pixel tested through the kind's own
// IsVisited / Distance, the spans pushed in the same order.
template <class Base>
class TReferenceWalk : public Base {
 public:
  using Base::Base;

 protected:
  // Only this step is replaced; the queue, the distance and the visited test stay those of Base. A
  // difference from the engine therefore points to the engine's walk.
  void DrainQueue() override {
    const auto& kind = *this;
    // A pixel that was written once is never taken again, which is what lets the walk end. The
    // distance is judged only for pixels not yet visited.
    auto fillable = [&](int32_t x, int32_t y) {
      return !kind.IsVisited(x, y) && kind.Distance(x, y) <= this->Tolerance;
    };
    // Queues the first pixel of each fillable run between left and right. Over a row whose odd
    // pixels are blocked, a span from 0 to 5 pushes the starts 0, 2 and 4.
    auto pushRow = [&](int32_t y, int32_t left, int32_t right) {
      const TRectLTRB& b = this->Bounds;
      if (!(y >= b.t && y < b.b && left >= b.l && left < b.r)) return;
      bool pending = false;
      int32_t start = 0;
      for (int32_t x = left; x <= right; ++x) {
        if (fillable(x, y)) {
          if (!pending) start = x;
          pending = true;
        } else if (pending) {
          // Pushes one seed per run, not per pixel, so the queue needs room for runs only. The
          // engine must push the same number in the same order to overflow at the same place.
          this->PushSeed({start, y});
          pending = false;
        }
      }
      // A run that reaches the right end meets no blocked pixel to close it, so it is pushed after
      // the loop.
      if (pending) this->PushSeed({start, y});
    };
    TPoint seed;
    // On Overflow the walk stops at once and leaves the waiting seeds in the queue, which is why
    // the tests can compare Pending too.
    while (!this->Overflow && this->TakeSeed(seed)) {
      // The pixel may have been filled by another span while its seed was waiting. Such a seed is
      // dropped, or its row would be spread from again.
      if (!fillable(seed.x, seed.y)) continue;
      // The seed is only the start of the part below or above its parent span. The run may go on
      // to either side, so it is widened both ways within Bounds.
      int32_t left = seed.x, right = seed.x;
      while (right < this->Bounds.r - 1 && fillable(right + 1, seed.y)) ++right;
      while (left > this->Bounds.l && fillable(left - 1, seed.y)) --left;
      const uint32_t tolerance = this->Tolerance;
      for (int32_t x = left; x <= right; ++x) {
        const uint32_t d = kind.Distance(x, seed.y);
        uint32_t v;
        // A tolerance of 0 must not reach the division, and a distance above the tolerance must
        // not reach the unsigned subtraction, which would wrap. The product is 64 bits wide
        // because tolerances go up to 0x7FFFFFFF and times 255 would not fit in 32.
        if (d == 0 || tolerance == 0)
          v = 255;
        else if (d > tolerance)
          v = 1;
        else
          v = static_cast<uint32_t>(uint64_t{tolerance - d} * 255u / tolerance);
        *PixelAddress8(kind.Channel(), x, seed.y) = static_cast<uint8_t>(v < 1 ? 1 : v);
      }
      // The order of the two rows is part of the comparison: with a small queue it decides which
      // seeds find room and which pixels get filled.
      pushRow(seed.y - 1, left, right);
      pushRow(seed.y + 1, left, right);
    }
  }
};

// Must pick the same base class for each kind and form as MakeFill, so that the two fills differ
// in their walk only.
std::unique_ptr<CSeedFillCore> MakeReferenceFill(Kind kind, const TScene& scene, bool onLayer, TChannel& channel,
                                                 const TRectLTRB& bounds, int32_t capacity, const CBlockVCH* mask,
                                                 TPoint maskOffset) {
  switch (kind) {
    case Kind::Plain:
      if (onLayer) return std::make_unique<TReferenceWalk<CSeedFill>>(capacity, *scene.layer, channel, bounds);
      return std::make_unique<TReferenceWalk<CSeedFillTC>>(capacity, scene.flat, channel, bounds);
    case Kind::Alpha:
      if (onLayer)
        return std::make_unique<TReferenceWalk<CSeedFillWithAlpha>>(capacity, *scene.layer, channel, bounds);
      return std::make_unique<TReferenceWalk<CSeedFillTCWithAlpha>>(capacity, scene.flat, channel, bounds);
    case Kind::Masked:
      if (onLayer)
        return std::make_unique<TReferenceWalk<CSeedFillWithMask>>(capacity, *scene.layer, channel, bounds,
                                                                   maskOffset, *mask);
      return std::make_unique<TReferenceWalk<CSeedFillTCWithMask>>(capacity, scene.flat, channel, bounds,
                                                                    maskOffset, *mask);
  }
  return nullptr;
}

// A small xorshift, so that every run draws the same pictures.
struct TRandom {
  // Must not start at 0, because shifts and XORs of 0 give 0 for ever.
  uint64_t s;
  uint32_t Next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return static_cast<uint32_t>(s >> 16);
  }
  // Gives 0 to n − 1, so n has to be positive; callers pass sizes of at least 1.
  int32_t Below(int32_t n) { return static_cast<int32_t>(Next() % static_cast<uint32_t>(n)); }
};

}  // namespace

// Random pictures of a few colours with noise, holes and half-transparent
// pixels, random seeds, tolerances, bounds, masks and queue sizes (small
// ones overflow at some push): the engine's walk leaves the same channel,
// result, Overflow and pending seeds as the reference walk, on every kind.
TEST(SeedFill, TheWalkMatchesTheReferenceWalkOnRandomPictures) {
  TRandom rnd{0x9E3779B97F4A7C15ull};
  int overflows = 0, regions = 0;
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    // Most pictures are at most 70 px wide, and each tenth round allows up to 300 for longer runs.
    const int32_t w = 1 + rnd.Below(round % 10 == 0 ? 300 : 70), h = 1 + rnd.Below(60);
    uint32_t palette[4];
    // About two in three colours are made opaque, the others keep a random alpha. The first colour
    // is always opaque, and it is the one that fills the flat pictures with walls.
    for (uint32_t& p : palette) p = rnd.Next() | (rnd.Below(3) == 0 ? 0 : 0xFF000000u);
    palette[0] |= 0xFF000000u;
    const int32_t noise = rnd.Below(4) == 0 ? 0 : 1 + rnd.Below(24);
    const int32_t blob = 2 + rnd.Below(12);
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        // Tiles the picture in blobs of one palette colour. Now and then the index moves on by one
        // or the colour is drawn afresh, which leaves stray pixels inside a blob.
        uint32_t c = palette[((x / blob) * 7 + (y / blob) * 3 + (rnd.Below(9) == 0)) & 3];
        if (rnd.Below(13) == 0) c = palette[rnd.Below(4)];
        if (noise) {
          const uint32_t n = static_cast<uint32_t>(rnd.Below(noise)) * 0x010101u;
          // The noise is added to the three colour bytes in one sum. The mask keeps a carry out of
          // the top one from changing alpha.
          c = (c & 0xFF000000u) | ((c + n) & 0x00FFFFFFu);
        }
        if (rnd.Below(40) == 0) c = (c & 0x00FFFFFFu) | (static_cast<uint32_t>(rnd.Below(256)) << 24);
        pixels[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] = c;
      }
    // Some pictures are flat fields with walls, which regions flow round
    // (rows the walk meets partly visited).
    if (rnd.Below(3) == 0) {
      std::fill(pixels.begin(), pixels.end(), palette[0]);
      for (int wall = rnd.Below(12); wall > 0; --wall) {
        const int32_t l = rnd.Below(w), t = rnd.Below(h);
        const int32_t r = std::min(w, l + 1 + rnd.Below(w)), b = std::min(h, t + 1 + rnd.Below(6));
        const bool upright = rnd.Below(2) == 0;
        // An upright wall is one pixel wide and runs from t down to the bottom edge; a lying one
        // is up to 6 rows high and runs from l to r.
        for (int32_t y = t; y < (upright ? h : b); ++y)
          for (int32_t x = l; x < (upright ? l + 1 : r); ++x)
            pixels[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] = palette[1];
      }
    }
    const auto scene = MakeScene(w, h, [&](int32_t x, int32_t y) {
      return pixels[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
    });
    const Kind kind = static_cast<Kind>(rnd.Below(3));
    std::unique_ptr<CBlockVCH> mask;
    TPoint maskOffset{};
    if (kind == Kind::Masked) {
      // The mask can be smaller than the picture and shifted by up to 5 px either way, so some
      // pixels fall outside it. The two walks must agree there as well.
      const int32_t mw = 1 + rnd.Below(w + 10), mh = 1 + rnd.Below(h + 10);
      mask = std::make_unique<CBlockVCH>(mw, mh);
      for (int32_t y = 0; y < mh; ++y)
        for (int32_t x = 0; x < mw; ++x) mask->SetPixel(x, y, rnd.Below(12) == 0 ? 0 : 200);
      maskOffset = {rnd.Below(11) - 5, rnd.Below(11) - 5};
    }
    TRectLTRB bounds{0, 0, w, h};
    // The edges may lie outside the picture or cross: for w = 10, l is −2 to 7 and r is 3 to 12,
    // so l = 7 with r = 3 is an empty area. A braced list is evaluated left to right, so the draws
    // keep their order.
    if (rnd.Below(3) == 0) bounds = {rnd.Below(w) - 2, rnd.Below(h) - 2, w - rnd.Below(w) + 2, h - rnd.Below(h) + 2};
    // The seed may lie one pixel outside on any side, so refused fills are compared too.
    const TPoint seed{rnd.Below(w + 2) - 1, rnd.Below(h + 2) - 1};
    const int32_t tolerances[] = {0, 1, 30, 200, 800, 5000, 40000, 3 * 255 * 255, 0x7FFFFFFF};
    const int32_t tolerance = tolerances[rnd.Below(9)];
    const int32_t capacities[] = {1, 2, 4, 7, 16, 50, 8192};
    const int32_t capacity = capacities[rnd.Below(7)];
    const bool antiAlias = rnd.Below(2) == 0;
    const bool onLayer = rnd.Below(2) == 0;
    TChannel expected(w, h), actual(w, h);
    expected.Fill(0);
    actual.Fill(0);
    auto reference = MakeReferenceFill(kind, *scene, onLayer, expected, bounds, capacity, mask.get(), maskOffset);
    auto engine = MakeFill(kind, *scene, onLayer, actual, bounds, capacity, mask.get(), maskOffset);
    reference->AntiAlias = engine->AntiAlias = antiAlias;
    // The reference runs before the memory limit below is set, so it always has what it needs and
    // gives the result the engine is held to.
    const bool expectedOk = reference->Fill(seed, tolerance);
    // Some rounds without the memory of measured rows (the walk measures
    // every pixel then).
    const bool withoutMemo = rnd.Below(4) == 0;
    // Set after both fills were made, since the queue is taken in the constructor and would be
    // refused as well. Lifted right after Fill, so that the next round can build its pictures.
    auto limits = withoutMemo ? std::make_unique<ScopedMemoryLimits>(8) : nullptr;
    ASSERT_EQ(engine->Fill(seed, tolerance), expectedOk);
    limits.reset();
    ASSERT_EQ(engine->Overflow, reference->Overflow);
    // Equal channels alone could hide a walk that stopped a push earlier or later; the count of
    // waiting seeds shows it.
    ASSERT_EQ(engine->Pending(), reference->Pending());
    ASSERT_EQ(Bytes(actual), Bytes(expected));
    overflows += reference->Overflow;
    regions += expectedOk;
  }
  // The lower bounds keep the comparison from becoming empty: enough rounds must overflow and
  // enough must fill something.
  EXPECT_GT(overflows, 20) << "the table reaches the queue's overflow";
  EXPECT_GT(regions, 100);
}

// The document's queue of 8192 spans overflows on a comb of many teeth at
// the same push with both walks.
TEST(SeedFill, TheWalkOverflowsTheDocumentQueueWhereTheReferenceDoes) {
  const auto scene = MakeScene(16400, 5, [](int32_t x, int32_t y) {
    // Row 2 is dark throughout and joins the dark odd columns into a comb; the light even columns
    // are cut in two by it. The colours differ by 192 in each channel, far beyond the tolerance of
    // 20.
    return y == 2 || (x & 1) ? 0xFF202020u : 0xFFE0E0E0u;
  });
  int overflows = 0;
  for (const Kind kind : {Kind::Plain, Kind::Alpha}) {
    // The first seed is light and fills just two pixels. The others reach row 2, whose 16400
    // pixels border on 8200 dark teeth in the next row, more than the 8192 places. Two seeds on
    // two kinds make the 4 overflows expected.
    for (const TPoint seed : {TPoint{0, 0}, TPoint{0, 2}, TPoint{16399, 4}}) {
      SCOPED_TRACE(seed.x * 10 + seed.y);
      TChannel expected(16400, 5), actual(16400, 5);
      expected.Fill(0);
      actual.Fill(0);
      auto reference = MakeReferenceFill(kind, *scene, false, expected, {0, 0, 16400, 5}, kSeedFillSpans, nullptr, {});
      auto engine = MakeFill(kind, *scene, false, actual, {0, 0, 16400, 5}, kSeedFillSpans, nullptr, {});
      EXPECT_EQ(engine->Fill(seed, 20), reference->Fill(seed, 20));
      EXPECT_EQ(engine->Overflow, reference->Overflow);
      EXPECT_EQ(engine->Pending(), reference->Pending());
      EXPECT_EQ(Bytes(actual), Bytes(expected));
      overflows += reference->Overflow;
    }
  }
  EXPECT_EQ(overflows, 4) << "the dark comb overflows from either of its seeds";
}

// The graded values a walk leaves when the queue overflows: on a flat
// picture of varied opaque colours, a queue of one seed and a last row
// split in two runs, every row above keeps max(1, (tolerance − d) × 255
// div tolerance) (255 at d = 0), whether a pixel was measured alone, by
// the neighbour-row scan or eight at a time, by the plain and the
// alpha-aware distance (colours 100..159 all join; the black wall lies
// beyond every tolerance tried).
TEST(SeedFill, OverflowKeepsTheGradedValuesOfVariedRuns) {
  constexpr int32_t kW = 61, kH = 7;
  TMTC picture(kW, kH);
  uint32_t s = 99;
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x) {
      uint32_t p = 0xFF000000u;
      for (int c = 0; c < 3; ++c) {
        s = s * 1664525u + 1013904223u;
        // Channels range from 100 to 159, so two such colours are at most 3 × 59² = 10443 apart,
        // below the smallest tolerance. The black wall is at least 3 × 100² = 30000 away, just
        // above the largest, 29999.
        p |= (100 + (s >> 24) % 60) << (8 * c);
      }
      // Rows 0 to 5 need one seed each, which a queue of one can hold. Row 6 needs two, left and
      // right of the wall, and the second is refused.
      if (y == kH - 1 && x == 30) p = 0xFF000000u;  // a wall splitting the last row
      *PixelAddress32(picture, x, y) = p;
    }
  const TPoint seed{5, 0};
  // Read before the strip in row 2 is painted with it. That strip gives pixels at distance 0 in
  // the middle of a graded row.
  const uint32_t seedColour = *PixelAddress32(picture, seed.x, seed.y);
  for (int32_t x = 20; x < 37; ++x) *PixelAddress32(picture, x, 2) = seedColour;  // the seed's colour
  for (const uint32_t tolerance : {12000u, 20011u, 29999u})
    for (const bool alphaAware : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "tolerance " << tolerance << (alphaAware ? " alpha" : " plain"));
      TChannel channel(kW, kH);
      channel.Fill(0);
      std::unique_ptr<CSeedFillCore> fill;
      if (alphaAware)
        fill = std::make_unique<CSeedFillTCWithAlpha>(1, picture, channel, TRectLTRB{0, 0, kW, kH});
      else
        fill = std::make_unique<CSeedFillTC>(1, picture, channel, TRectLTRB{0, 0, kW, kH});
      // Set on the fill itself, because Fill with 0 leaves the tolerance as it stands.
      fill->Tolerance = tolerance;
      ASSERT_TRUE(fill->Fill(seed, 0));
      // Without the overflow the grades would not be left as the walk wrote them, so the
      // comparison below depends on it.
      ASSERT_TRUE(fill->Overflow);
      // The last row is left out, because the walk stops before it gets there.
      for (int32_t y = 0; y < kH - 1; ++y)
        for (int32_t x = 0; x < kW; ++x) {
          const uint32_t c = *PixelAddress32(picture, x, y);
          const uint32_t d = static_cast<uint32_t>(ColorDistanceSq(&seedColour, &c));
          // The subtraction cannot wrap, as the distances here stay below the tolerance. At the
          // greatest distance, 10443, and tolerance 12000 the value is 1557 × 255 / 12000 = 33.
          // Opaque pixels need no background, so the alpha-aware kind must give the same.
          const uint64_t v = d == 0 ? 255 : std::max<uint64_t>(1, uint64_t{tolerance - d} * 255 / tolerance);
          ASSERT_EQ(*PixelAddress8(channel, x, y), v) << x << ", " << y;
        }
    }
}
