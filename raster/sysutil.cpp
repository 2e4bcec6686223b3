/*
 * Wraps the guarded allocator, path strings, zero-terminated text and the debug log in small
 * independent functions, of which only ParseDecimal builds on others, SkipSpaces and IsDigit.
 */
#include "raster/sysutil.h"

#include <cstring>

#include "raster/bytestream.h"
#include "raster/host.h"

namespace kp {

bool SafeGetMem(void*& block, int64_t size) {
  block = size > 0 ? GuardedAlloc(static_cast<uint64_t>(size)) : nullptr;
  return block != nullptr;
}

std::string ExtractFileTitle(std::string_view path) {
  const size_t slash = path.rfind('/');
  // The folder goes first, so a dot in it is not taken for an extension: /a.b/c.tar.gz gives
  // c.tar, and .x gives an empty title.
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string_view::npos) name = name.substr(0, dot);
  return std::string(name);
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

// A null text counts as empty and gives two zero bytes.
GuardedPtr<char> DupPChar(const char* text) {
  const size_t length = text ? std::strlen(text) : 0;
  GuardedPtr<char> copy(static_cast<char*>(GuardedAllocZeroed(length + 2)));
  if (copy && length > 0) std::memcpy(copy.get(), text, length);
  return copy;
}

int32_t SkipSpaces(const char*& p) {
  int32_t n = 0;
  while (*p == ' ') {
    ++p;
    ++n;
  }
  return n;
}

bool ParseDecimal(const char* text, int32_t& value, int32_t& consumed) {
  value = 0;
  consumed = 0;
  const char* p = text;
  const int32_t blanks = SkipSpaces(p);
  // consumed is still 0 here, although blanks may have been skipped.
  if (!IsDigit(*p)) return false;
  int64_t v = 0;
  int32_t digits = 0;
  for (; IsDigit(*p); ++p, ++digits) {
    v = v * 10 + (*p - '0');
    // Limiting v at each digit also keeps v * 10 + 9 far inside int64_t, however long the number.
    if (v > INT32_MAX) v = INT32_MAX;  // saturates; the digits are still consumed
  }
  value = static_cast<int32_t>(v);
  consumed = blanks + digits;
  return true;
}

int32_t IndexOfChar(const char* text, char c) {
  int32_t i = 0;
  while (text[i] != c && text[i] != '\0') ++i;
  return i;
}

bool WriteStringToStream(TStream& stream, std::string_view text) { return stream.WriteText(text); }

void DebugOutput(std::string_view text) { DebugLog().Write(text); }

}  // namespace kp
