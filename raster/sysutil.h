// Small system helpers: allocation that reports failure, file names, the
// parsing of simple single-byte texts, debug output. They hold no state and
// never raise. (File streams are in raster/files.h, the desktop helpers in
// raster/desktop.h.)
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "raster/memory.h"

namespace kp {

class TStream;

// A guarded block of size bytes (raster/memory.h): true when one was had;
// otherwise block is nullptr (also for a size of 0 or less). Free it with
// SafeFreeMem.
bool SafeGetMem(void*& block, int64_t size);
inline void SafeFreeMem(void* block) { GuardedFree(block); }

// The file name without its folder and without its extension (the part from
// the last '.' of the name on).
std::string ExtractFileTitle(std::string_view path);
// The folder with a trailing '/' (added when missing), then the name.
std::string JoinPath(std::string_view folder, std::string_view name);
// A copy of the zero-terminated text in a new block of length + 2 bytes (the
// rest zero); nullptr when out of memory.
GuardedPtr<char> DupPChar(const char* text);

// ---- text parsing -------------------------------------------------------------
// The texts are zero-terminated: a reader of a file must put the zero after
// the bytes it read before it parses them.

// Steps over blanks (code 32 only); returns how many.
int32_t SkipSpaces(const char*& p);
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// Skips blanks, then reads decimal digits. False (value 0) when no digit
// follows the blanks; otherwise consumed = blanks + digits. A number above
// INT32_MAX gives INT32_MAX (all its digits are still consumed).
bool ParseDecimal(const char* text, int32_t& value, int32_t& consumed);
// Index of the first c in text, or of its terminating zero.
int32_t IndexOfChar(const char* text, char c);
// Writes the bytes of text (no terminating zero); true when all were written.
bool WriteStringToStream(TStream& stream, std::string_view text);

// ---- diagnostics ------------------------------------------------------------------

// One line of debug output (raster/host.h DebugLog()).
void DebugOutput(std::string_view text);
// Assertions compile to nothing; callers pass the condition they expect.
inline void AssertHook(bool) {}

}  // namespace kp
