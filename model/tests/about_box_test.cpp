// The about box's figures and picture: memory sizes in 64 bits, /proc
// texts read defensively, the compiled-in picture upright.
#include <gtest/gtest.h>

#include <string>

#include "kit/memory_graphic.h"
#include "model/about_box.h"

namespace kp {
namespace {

TEST(AboutBox, FormatMemorySizeOn64BitCounts) {
  const struct {
    uint64_t bytes;
    const char* text;
  } rows[] = {
      {0, "   0 B"},
      {5, "   5 B"},
      {1023, "1023 B"},
      {1024, "1.00 KB"},
      {1048575, "1024.00 KB"},
      {1048576, "1.00 MB"},
      {uint64_t{1} << 30, "1.00 GB"},
      {4294967295u, "4.00 GB"},
      {uint64_t{5} << 30, "5.00 GB"},  // wrapped to 1 GB in 32 bits
      {uint64_t{1} << 40, "1024.00 GB"},
      {uint64_t{1} << 47, "131072.00 GB"},
  };
  for (const auto& r : rows) EXPECT_EQ(FormatMemorySize(r.bytes), r.text) << r.bytes;
}

TEST(AboutBox, ProcLinesAreReadDefensively) {
  const std::string meminfo =
      "MemTotal:       16318480 kB\n"
      "MemFree:         1000000 kB\n"
      "MemAvailable:    8159240 kB\n"
      "SwapTotal: 99999999999999999999999 kB\n"  // does not fit
      "SwapFree:          12 MB\n"                 // odd unit
      "Cached: x kB\n"
      "MemTotalX: 5 kB\n";
  const struct {
    const char* name;
    uint64_t bytes;
  } rows[] = {{"MemTotal", 16318480ull * 1024}, {"MemAvailable", 8159240ull * 1024}, {"SwapTotal", 0},
              {"SwapFree", 0},                  {"Cached", 0},                      {"Missing", 0},
              {"MemTotalX", 5 * 1024}};
  for (const auto& r : rows) EXPECT_EQ(ProcKilobytes(meminfo, r.name), r.bytes) << r.name;
  EXPECT_EQ(ProcKilobytes("", "MemTotal"), 0u);
  EXPECT_EQ(ProcKilobytes("MemTotal:", "MemTotal"), 0u);
  EXPECT_EQ(ProcKilobytes("MemTotal: 18446744073709551615 kB", "MemTotal"), 0u);

  const TAboutMemoryFigures f =
      AboutMemoryFrom("MemTotal: 8388608 kB\nMemAvailable: 2097152 kB\nSwapTotal: 1048576 kB\nSwapFree: 1048576 kB\n",
                      "Name:\tkp\nVmSize:\t 2097152 kB\n", uint64_t{16} << 30);
  EXPECT_EQ(PhysicalMemoryText(f), "6.00 GB / 8.00 GB");
  EXPECT_EQ(VirtualMemoryText(f), "2.00 GB / 16.00 GB");
  EXPECT_EQ(PageFileText(f), "   0 B / 1.00 GB");

  // No limit: the user address space; nothing readable: zeros.
  const TAboutMemoryFigures none = AboutMemoryFrom("garbage", "", 0);
  EXPECT_EQ(PhysicalMemoryText(none), "   0 B /    0 B");
  EXPECT_EQ(VirtualMemoryText(none), "   0 B / 131072.00 GB");
  // More available than total never wraps.
  const TAboutMemoryFigures odd = AboutMemoryFrom("MemTotal: 1 kB\nMemAvailable: 2 kB\n", "", 0);
  EXPECT_EQ(PhysicalMemoryText(odd), "   0 B / 1.00 KB");

  const TAboutMemoryFigures here = ReadAboutMemory();
  EXPECT_GT(here.PhysTotal, 0u);
  EXPECT_GT(here.VirtualUsed, 0u);
}

TEST(AboutBox, ThePictureDecodesUpright) {
  const auto picture = AboutPicture();
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->Width(), 382);
  EXPECT_EQ(picture->Height(), 240);
  const uint32_t* bits = picture->Bits();
  const uint32_t top = bits[0], bottom = bits[239 * 382];
  // The evening sky is blue at the top, the hills dark at the bottom.
  EXPECT_GT(top & 0xFF, (top >> 16) & 0xFF);
  EXPECT_LT((bottom >> 8) & 0xFF, 80u);
  EXPECT_EQ(top >> 24, 0xFFu);
  EXPECT_FALSE(AboutCreditLine()[0] == '\0');
  EXPECT_FALSE(AboutNoticeLine()[0] == '\0');
}

}  // namespace
}  // namespace kp
