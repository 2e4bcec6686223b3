// The user's cursor file (the setting CursorFile): a .cur of a DIB or a PNG
// picture, or an animated .ani whose first frame is taken. It comes from
// outside, so every count, size and offset is checked before use; a file
// that does not hold a cursor is refused, and the caller falls back as for
// a missing one.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kp {

// Result codes of the reader.
enum class TCursorRead : uint8_t {
  kOk = 0,
  kCannotOpen = 1,  // missing or unreadable
  kBadData = 2,     // not a cursor, damaged or cut short
  kUnsupported = 3, // a picture kind the reader does not take
};

// A cursor picture: pixels 0xAARRGGBB, top row first; the hot spot inside.
struct TCursorPicture {
  int32_t width = 0, height = 0;
  int32_t hotX = 0, hotY = 0;
  std::vector<uint32_t> pixels;
};

// The largest cursor side taken.
inline constexpr int32_t kMaxCursorSide = 256;

TCursorRead ReadCursorBytes(std::span<const uint8_t> bytes, TCursorPicture& picture);
TCursorRead ReadCursorFile(const std::string& path, TCursorPicture& picture);

}  // namespace kp
