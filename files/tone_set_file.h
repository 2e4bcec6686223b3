// The tone set file (.kts), little-endian: a 32-byte header
//
//    0  "PTST"        4  24       8  0 (u16)     10  version 1 (u16)
//   12  patterns (u16)           14  current index (i16)      16  zeros
//
// then per pattern an 80-byte head
//
//    0  "KPAT"        4  72 + name padded to 4 (the picture is not counted)
//    8  8 (u16)      10  kind: 0 bitmap pattern, 1 screen tone (u16)
//   12  name length (u16)        14  version 1 (u16)
//   16  flags: 0x1 AutoName (tones), 0x2 Inverted, 0x100 bitmap pattern
//   20  scale (percent)  24  origin x  28  origin y  32  width  36  height
//   40  zeros        48  tones: kind, resolution, line count, density,
//                        angle, softness (24 bytes)  72  zeros
//
// the name in the build's code page padded to 4, and the pattern's pixels
// as an image chunk (8-bit; pixel kind 4 for patterns, 2 for tones).
#pragma once

#include <cstdint>
#include <string>

namespace kp {

class CToneMngr;

// Writes the set (a new version of the file, put in place only when all
// was written). 37 an empty set (no file made), 8 more patterns than the
// header counts or a short write, 5 the file cannot be made, 20 an item of
// neither kind. On success the set takes the path and is not modified;
// otherwise the old file, the name and the flag stay.
uint8_t SaveToneSetFile(const std::string& path, CToneMngr& set);
// Reads a tone set file, replacing the set (only when at least one pattern
// loaded) or appending. Header errors leave the set alone. Tones whose
// pitch or angle the generator cannot take are refused (15); density and
// softness are clamped, scales held within what the pattern allows.
uint8_t LoadToneSetFile(const std::string& path, CToneMngr& set, bool append);

}  // namespace kp
