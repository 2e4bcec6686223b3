// The about box without a window: the memory figures it shows and its
// picture.
//
// The figures are taken once, when the box opens: physical memory from
// /proc/meminfo (MemTotal, MemAvailable), the page file from its swap lines
// (SwapTotal, SwapFree) and the virtual address space as the process's size
// (VmSize of /proc/self/status) against its address-space limit
// (getrlimit(RLIMIT_AS); without a limit, the 128 TB of a user address
// space). Every count is 64-bit; a missing or odd line counts as 0.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace kp {

class TMemoryGraphic;

// "%4d B" below 1 KB, "%4.2f KB" below 1 MB, "%4.2f MB" below 1 GB, else
// "%4.2f GB" (also from 1 TB on).
std::string FormatMemorySize(uint64_t bytes);

struct TAboutMemoryFigures {
  uint64_t PhysTotal = 0, PhysAvail = 0;
  uint64_t VirtualTotal = 0, VirtualUsed = 0;
  uint64_t PageTotal = 0, PageAvail = 0;
};

// The value of one "Name: <number> kB" line of a /proc text, in bytes; 0
// when the line is missing, has no number, or the number does not fit.
uint64_t ProcKilobytes(std::string_view text, std::string_view name);

// The figures from the texts of /proc/meminfo and /proc/self/status and
// the address-space limit in bytes (0: none).
TAboutMemoryFigures AboutMemoryFrom(std::string_view meminfo, std::string_view status, uint64_t addressLimit);
// The same from this machine and process now.
TAboutMemoryFigures ReadAboutMemory();

// "used / total" of each line of the box.
std::string PhysicalMemoryText(const TAboutMemoryFigures& figures);
std::string VirtualMemoryText(const TAboutMemoryFigures& figures);
std::string PageFileText(const TAboutMemoryFigures& figures);

// The picture of the box (382 × 240), decoded from the BMP compiled into
// the program; null when it cannot be decoded.
std::unique_ptr<TMemoryGraphic> AboutPicture();
// The credit line drawn over the picture and the maker's notice line.
const char* AboutCreditLine();
const char* AboutNoticeLine();

}  // namespace kp
