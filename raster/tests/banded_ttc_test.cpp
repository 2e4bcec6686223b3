#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "raster/banded_ttc.h"
#include "raster/memory.h"
#include "testing/raster/fake_host.h"

using namespace kp;

namespace {

// 100 × 100 in bands of 8 rows, banded at any size.
constexpr int32_t kBandSide = 100, kBandRowsSmall = 8;

std::vector<uint32_t> BandPixels(const TMTC& image) {
  std::vector<uint32_t> pixels;
  for (int32_t y = 0; y < image.Height; ++y)
    for (int32_t x = 0; x < image.Width; ++x) pixels.push_back(image.GetPixel(x, y));
  return pixels;
}

// This process's resident pages that are its own (resident less those
// backed by files), in bytes.
int64_t PrivateResidentBytes() {
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return -1;
  long long size = 0, resident = 0, shared = 0;
  const int read = std::fscanf(f, "%lld %lld %lld", &size, &resident, &shared);
  std::fclose(f);
  return read == 3 ? (resident - shared) * sysconf(_SC_PAGESIZE) : -1;
}

// This process's resident size in bytes, the pages of files it maps
// included.
int64_t ResidentBytes() {
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return -1;
  long long size = 0, resident = 0;
  const int read = std::fscanf(f, "%lld %lld", &size, &resident);
  std::fclose(f);
  return read == 2 ? resident * sysconf(_SC_PAGESIZE) : -1;
}

// Bands are mapped from files of their colour, and the page table tells
// which pages a band wrote.
bool MappedBandsHere() {
  const int probe = memfd_create("probe", MFD_CLOEXEC);
  if (probe < 0) return false;
  close(probe);
  const int table = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
  if (table < 0) return false;
  close(table);
  return true;
}

}  // namespace

TEST(BandedComposite, AUniformPictureHoldsNoBands) {
  TBandedTTC image(kBandSide, kBandSide, kBandRowsSmall, 0);
  ASSERT_TRUE(image.IsValid());
  EXPECT_TRUE(image.Banded());
  EXPECT_FALSE(image.IsFlat());
  EXPECT_TRUE(image.HasMemDC());
  EXPECT_EQ(image.BandCount(), 13);
  EXPECT_EQ(image.HeldBandCount(), 0);
  EXPECT_EQ(BandPixels(image), std::vector<uint32_t>(kBandSide * kBandSide, 0u));
  image.FillUniform(0xFFFFFFFFu);
  EXPECT_EQ(image.HeldBandCount(), 0);
  EXPECT_EQ(BandPixels(image), std::vector<uint32_t>(kBandSide * kBandSide, 0xFFFFFFFFu));
  // The bytes held are the shared rows alone, far below the picture's.
  EXPECT_LT(image.HeldBytes(), image.ByteSize() / 4);
  // A small picture is one flat block, as before.
  TBandedTTC small(kBandSide, kBandSide);
  EXPECT_TRUE(small.IsFlat());
  EXPECT_EQ(small.HeldBytes(), small.ByteSize());
}

TEST(BandedComposite, AWriteHoldsOnlyItsBandsWithTheSamePixels) {
  // Writes through the row table after MakeWritable land where a flat
  // raster's land; only the bands they meet take memory.
  struct Case {
    TRectXYWH rect;
    std::vector<int32_t> held;
  };
  const std::vector<Case> cases = {
      {{10, 20, 5, 3}, {2}},             // inside one band
      {{0, 7, 100, 2}, {0, 1}},          // across a band edge
      {{90, 96, 40, 40}, {12}},          // the short last band, clipped
      {{-5, -5, 10, 1}, {}},             // outside
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rect.y);
    TBandedTTC image(kBandSide, kBandSide, kBandRowsSmall, 0);
    TTC flat(kBandSide, kBandSide);
    image.FillUniform(0xFF336699u);
    flat.Fill(0xFF336699u);
    ASSERT_TRUE(image.MakeWritable(c.rect));
    image.BlendFillRect(c.rect, 0xC08040, 100);
    flat.BlendFillRect(c.rect, 0xC08040, 100);
    EXPECT_EQ(BandPixels(image), BandPixels(flat));
    std::vector<int32_t> held;
    for (int32_t band = 0; band < image.BandCount(); ++band)
      if (image.BandHeld(band)) held.push_back(band);
    EXPECT_EQ(held, c.held);
    EXPECT_EQ(image.HeldBandCount(), static_cast<int32_t>(c.held.size()));
  }
}

// A written band's pages become its own only where they are written: a
// narrow column through ten bands costs a page a row, whole rows cost the
// bands' bytes.
TEST(BandedComposite, AWriteTakesMemoryOnlyForThePagesItTouches) {
  const int probe = memfd_create("probe", MFD_CLOEXEC);
  if (probe < 0) GTEST_SKIP() << "no memory files here: bands are filled blocks";
  close(probe);
  ASSERT_GE(PrivateResidentBytes(), 0);
  // Rows of 16 pages, bands of 32 rows: 2 MB a band.
  constexpr int32_t kWide = 16384, kTall = 320;
  const int64_t picture = int64_t{kWide} * 4 * kTall;
  struct Case {
    const char* name;
    TRectXYWH rect;
    bool most;
  };
  const Case cases[] = {
      {"a column", {5000, 0, 3, kTall}, false},
      {"whole rows", {0, 0, kWide, kTall}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TBandedTTC image(kWide, kTall, TBandedTTC::kDefaultBandRows, 0);
    image.FillUniform(0xFFFFFFFFu);
    const int64_t before = PrivateResidentBytes();
    ASSERT_TRUE(image.MakeWritable(c.rect));
    image.BlendFillRect(c.rect, 0x2050C0, 100);
    const int64_t taken = PrivateResidentBytes() - before;
    EXPECT_EQ(image.HeldBandCount(), 10);
    if (c.most)
      EXPECT_GT(taken, picture * 3 / 4);
    else
      EXPECT_LT(taken, picture / 4) << "a sixteenth, and what the process takes besides";
    EXPECT_NE(image.GetPixel(5001, 100), 0xFFFFFFFFu);
    EXPECT_EQ(image.GetPixel(4000, 100), c.most ? image.GetPixel(5001, 100) : 0xFFFFFFFFu);
  }
}

// A band's reads map the pages of its colour's file, a few around each page
// read: a writer's own reads map none (its pages are its own before it
// reads), and the trim unmaps those that others' reads mapped, keeping the
// pixels.
TEST(BandedComposite, ReadsOfPagesNotWrittenLeaveNothingResidentAfterTheTrim) {
  if (!MappedBandsHere()) GTEST_SKIP() << "bands are filled blocks here";
  // Rows of 16 pages, bands of 32 rows: 2 MB a band.
  constexpr int32_t kWide = 16384, kTall = 320;
  const int64_t picture = int64_t{kWide} * 4 * kTall;
  const TRectXYWH column{5000, 0, 3, kTall};
  TBandedTTC image(kWide, kTall, TBandedTTC::kDefaultBandRows, 0);
  TTC flat(kWide, kTall);
  image.FillUniform(0xFFFFFFFFu);
  flat.Fill(0xFFFFFFFFu);
  const int64_t before = ResidentBytes();
  ASSERT_GE(before, 0);
  ASSERT_TRUE(image.MakeWritable(column));
  image.BlendFillRect(column, 0x2050C0, 100);
  flat.BlendFillRect(column, 0x2050C0, 100);
  EXPECT_LT(ResidentBytes() - before, picture / 4) << "the blend's reads";
  // What the view or the navigator does over the whole picture.
  uint64_t sum = 0;
  for (int32_t y = 0; y < kTall; ++y) {
    const uint32_t* row = PixelAddress32(image, 0, y);
    for (int32_t x = 0; x < kWide; ++x) sum += row[x];
  }
  EXPECT_NE(sum, 0u);
  EXPECT_GT(ResidentBytes() - before, picture * 3 / 4);
  image.TrimSpare();
  EXPECT_LT(ResidentBytes() - before, picture / 4) << "after the trim";
  EXPECT_EQ(image.HeldBandCount(), 10);
  EXPECT_EQ(BandPixels(image), BandPixels(flat));
}

// The look for one colour reads only the pages a band wrote; every page
// written counts, the others hold the band's colour.
TEST(BandedComposite, TheLookForOneColourSeesEveryPageWritten) {
  // Rows of 4 pages, bands of 8 rows.
  constexpr int32_t kWide = 4096, kTall = 32;
  const TRectXYWH band1{0, 8, kWide, 8};
  struct Case {
    const char* name;
    TRectXYWH rect;
    uint32_t colour;
    bool readFirst;
    bool held;
  };
  const Case cases[] = {
      {"a pixel changed", {3000, 12, 1, 1}, 0xFF000000u, false, true},
      {"its colour written again", {3000, 12, 40, 3}, 0xFFFFFFFFu, true, false},
      {"another colour over all", band1, 0xFF00FF00u, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TBandedTTC image(kWide, kTall, kBandRowsSmall, 0);
    TTC flat(kWide, kTall);
    image.FillUniform(0xFFFFFFFFu);
    flat.Fill(0xFFFFFFFFu);
    // Held from a narrow write, so that its block maps the colour's file
    // where there is one.
    ASSERT_TRUE(image.MakeWritable({10, 9, 1, 1}));
    if (c.readFirst) EXPECT_EQ(BandPixels(image), BandPixels(flat));
    ASSERT_TRUE(image.MakeWritable(c.rect));
    image.FillRect(c.rect, c.colour);
    flat.FillRect(c.rect, c.colour);
    image.Compact(band1);
    EXPECT_EQ(image.BandHeld(1), c.held);
    EXPECT_EQ(BandPixels(image), BandPixels(flat));
  }
}

TEST(BandedComposite, CompactGivesBackBandsOfOneColour) {
  const uint64_t before = MemoryInUse();
  TBandedTTC image(kBandSide, kBandSide, kBandRowsSmall, 0);
  image.FillUniform(0xFFFFFFFFu);
  const uint64_t uniform = MemoryInUse();
  // Bands 1 and 2 painted; band 3 made writable and left white.
  ASSERT_TRUE(image.MakeWritable({0, 8, 100, 24}));
  EXPECT_EQ(MemoryInUse() - uniform, 3u * 8 * kBandSide * 4);
  image.FillRect({3, 9, 2, 2}, 0xFF000000u);
  image.FillRect({0, 16, 100, 8}, 0xFF00FF00u);
  image.Compact({0, 8, 100, 24});
  EXPECT_TRUE(image.BandHeld(1));
  EXPECT_FALSE(image.BandHeld(2)) << "one colour, green";
  EXPECT_FALSE(image.BandHeld(3)) << "one colour, white";
  EXPECT_EQ(image.GetPixel(50, 20), 0xFF00FF00u);
  EXPECT_EQ(image.GetPixel(50, 30), 0xFFFFFFFFu);
  // A held band not made writable again is looked at only when a rect
  // covers it whole.
  ASSERT_TRUE(image.MakeWritable({3, 9, 2, 2}));
  image.FillRect({3, 9, 2, 2}, 0xFFFFFFFFu);
  image.Compact({0, 0, 100, 100});
  EXPECT_EQ(image.HeldBandCount(), 0);
  EXPECT_EQ(BandPixels(image)[9 * kBandSide + 3], 0xFFFFFFFFu);
  image.Release();
  EXPECT_EQ(MemoryInUse(), before);
}

// A band that comes out one colour after a small write is given back once;
// wanted again it stays held until a composition covers it whole, so that
// events over a plain part of the canvas do not make and give back the
// same band each time. Given-back blocks wait as spares until TrimSpare.
TEST(BandedComposite, ABandWantedAgainStaysHeldAndSparesWaitForTheTrim) {
  TBandedTTC image(kBandSide, kBandSide, kBandRowsSmall, 0);
  image.FillUniform(0xFFFFFFFFu);
  const uint64_t uniform = MemoryInUse();
  const uint64_t band = 8u * kBandSide * 4;
  for (int32_t round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(image.MakeWritable({3, 25, 2, 2}));
    image.Compact({3, 25, 2, 2});
    EXPECT_EQ(image.BandHeld(3), round > 0);
  }
  image.Compact({0, 24, 100, 8});
  EXPECT_FALSE(image.BandHeld(3)) << "covered whole";
  // Eight bands written and evened out: their blocks stay charged as
  // spares until the trim keeps a few.
  ASSERT_TRUE(image.MakeWritable({0, 0, 100, 64}));
  image.Compact({0, 0, 100, 64});
  EXPECT_EQ(image.HeldBandCount(), 0);
  EXPECT_EQ(MemoryInUse() - uniform, 8 * band);
  image.TrimSpare();
  EXPECT_LE(MemoryInUse() - uniform, 4 * band);
  EXPECT_EQ(BandPixels(image), std::vector<uint32_t>(kBandSide * kBandSide, 0xFFFFFFFFu));
}

TEST(BandedComposite, MemoryLimitsRefuseAsForAFlatBlock) {
  {
    ScopedMemoryLimits limits(MemoryLimits{1 << 20, 1 << 20});
    TBandedTTC image(1000, 1000, kBandRowsSmall, 0);
    EXPECT_FALSE(image.IsValid()) << "4 MB above the limits";
  }
  TBandedTTC image(kBandSide, kBandSide, kBandRowsSmall, 0);
  ASSERT_TRUE(image.IsValid());
  ScopedMemoryLimits limits(MemoryLimits{1 << 20, MemoryInUse() + 100});
  EXPECT_FALSE(image.MakeWritable({0, 0, 1, 1}));
  EXPECT_EQ(image.HeldBandCount(), 0);
}

TEST(BandedCompositeDeathTest, AWriterThatDidNotAskStops) {
  TBandedTTC image(kBandSide, kBandSide, kBandRowsSmall, 0);
  image.FillUniform(0xFFFFFFFFu);
  // The shared rows are read-only: a missed MakeWritable cannot paint every
  // uniform band at once.
  EXPECT_DEATH(*PixelAddress32(image, 5, 5) = 0, "");
}
