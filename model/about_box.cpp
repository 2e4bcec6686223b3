/*
 * Collects memory figures from two /proc texts and one resource limit, formats them as "used /
 * total" lines, and decodes a compiled-in picture into a drawing surface. ReadAboutMemory does the
 * system access and passes plain values to AboutMemoryFrom, which parses them without touching the
 * machine. The text functions then work on a filled record and read nothing new. No state is kept
 * between calls.
 */
#include "model/about_box.h"

#include <sys/resource.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>

#include "raster/dib.h"
#include "raster/texts.h"
#include "kit/memory_graphic.h"
#include "model/about_picture_bitmap.h"

namespace kp {

namespace {

constexpr uint64_t kAboutKB = 1024, kAboutMB = kAboutKB * 1024, kAboutGB = kAboutMB * 1024;
// The user half of a 48-bit address space.
constexpr uint64_t kUserAddressSpace = uint64_t{1} << 47;

// A file that cannot be opened gives an empty string, in which ProcKilobytes finds no line, so its
// figures become 0.
std::string ReadWholeProcFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string UsedOfTotal(uint64_t total, uint64_t available) {
  // The comparison keeps the unsigned subtraction from wrapping: an available count above the
  // total shows 0 used.
  const uint64_t used = available < total ? total - available : 0;
  return FormatMemorySize(used) + " / " + FormatMemorySize(total);
}

}  // namespace

std::string FormatMemorySize(uint64_t bytes) {
  const double v = static_cast<double>(bytes);
  // The division is done in double to keep the fraction: 1536 bytes end up as "1.50 KB".
  if (bytes >= kAboutGB) return FormatText("%4.2f GB", {v / static_cast<double>(kAboutGB)});
  if (bytes < kAboutKB) return FormatText("%4d B", {static_cast<int32_t>(bytes)});
  if (bytes < kAboutMB) return FormatText("%4.2f KB", {v / static_cast<double>(kAboutKB)});
  return FormatText("%4.2f MB", {v / static_cast<double>(kAboutMB)});
}

uint64_t ProcKilobytes(std::string_view text, std::string_view name) {
  size_t at = 0;
  while (at < text.size()) {
    // A last line without a newline makes find return npos. The min cuts that to the text's end,
    // and at then passes the size and ends the loop.
    const size_t end = std::min(text.find('\n', at), text.size());
    const std::string_view line = text.substr(at, end - at);
    at = end + 1;
    // The colon test demands the whole name, so "Mem" does not match "MemTotal:". The length test
    // comes first to keep line[name.size()] in range.
    if (line.size() <= name.size() || line.substr(0, name.size()) != name || line[name.size()] != ':') continue;
    size_t p = name.size() + 1;
    while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) ++p;
    uint64_t value = 0;
    const auto [ptr, ec] = std::from_chars(line.data() + p, line.data() + line.size(), value);
    if (ec != std::errc() || ptr == line.data() + p) return 0;
    std::string_view unit(ptr, static_cast<size_t>(line.data() + line.size() - ptr));
    while (!unit.empty() && (unit.front() == ' ' || unit.front() == '\t')) unit.remove_prefix(1);
    while (!unit.empty() && (unit.back() == ' ' || unit.back() == '\r')) unit.remove_suffix(1);
    if (unit != "kB") return 0;
    // Checked before multiplying, since the product would otherwise wrap to a small, plausible
    // figure.
    if (value > UINT64_MAX / 1024) return 0;
    return value * 1024;
  }
  return 0;
}

TAboutMemoryFigures AboutMemoryFrom(std::string_view meminfo, std::string_view status, uint64_t addressLimit) {
  TAboutMemoryFigures f;
  f.PhysTotal = ProcKilobytes(meminfo, "MemTotal");
  f.PhysAvail = ProcKilobytes(meminfo, "MemAvailable");
  f.PageTotal = ProcKilobytes(meminfo, "SwapTotal");
  f.PageAvail = ProcKilobytes(meminfo, "SwapFree");
  f.VirtualUsed = ProcKilobytes(status, "VmSize");
  f.VirtualTotal = addressLimit != 0 ? addressLimit : kUserAddressSpace;
  return f;
}

TAboutMemoryFigures ReadAboutMemory() {
  uint64_t limit = 0;
  rlimit rl{};
  // An unlimited or unreadable limit stays 0, which AboutMemoryFrom replaces with the full user
  // address space.
  if (getrlimit(RLIMIT_AS, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY) limit = static_cast<uint64_t>(rl.rlim_cur);
  return AboutMemoryFrom(ReadWholeProcFile("/proc/meminfo"), ReadWholeProcFile("/proc/self/status"), limit);
}

std::string PhysicalMemoryText(const TAboutMemoryFigures& f) { return UsedOfTotal(f.PhysTotal, f.PhysAvail); }
std::string VirtualMemoryText(const TAboutMemoryFigures& f) {
  // Capping used at the total keeps the next subtraction from wrapping. With total 100 and used
  // 30, 70 goes in as available and comes out as 30 used.
  const uint64_t used = f.VirtualUsed < f.VirtualTotal ? f.VirtualUsed : f.VirtualTotal;
  return UsedOfTotal(f.VirtualTotal, f.VirtualTotal - used);
}
std::string PageFileText(const TAboutMemoryFigures& f) { return UsedOfTotal(f.PageTotal, f.PageAvail); }

std::unique_ptr<TMemoryGraphic> AboutPicture() {
  TMTC raster;
  if (!raster.LoadBmpFromMemory(kAboutPicture, kAboutPictureSize)) return nullptr;
  raster.FlipVertical();
  auto surface = TMemoryGraphic::CreateSizeColor({raster.Width, raster.Height}, 0);
  if (!surface) return nullptr;
  // Copies row by row, asking for each row's address, so the raster's row spacing need not match
  // the surface's.
  for (int32_t y = 0; y < raster.Height; ++y)
    surface->CopyPixels({0, y, raster.Width, 1}, static_cast<const uint32_t*>(raster.PixelAddress(0, y)), {0, 0},
                        {raster.Width, 1});
  return surface;
}

const char* AboutCreditLine() { return "Illustration: Kestrelpad team"; }
const char* AboutNoticeLine() { return "Copyright (C) Hollowbyte"; }

}  // namespace kp
