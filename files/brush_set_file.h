// The brush set file (.pmt), little-endian: a 32-byte header
//
//    0  "PMST"        4  24       8  version 1 (u16)    10  0
//   12  brushes (u16)            14  current index (i16)
//   16  flags: 0x1 second index stored, 0x2 remembered indexes stored
//   20  second index (i16)       22  the five remembered indexes (low bytes)
//
// then per brush a chunk "PMTD" of 72 + the name padded to 4 bytes: the
// 72-byte brush record and the name in the build's code page; behind it the
// brush's texture (a 32-bit image chunk, record flag 0x2) and its nib (a nib
// chunk of the nib set file with its picture, flag 0x1).
//
// The brush record (offsets inside the record):
//
//    2  name length (u16)        4  version 0 (u16; 2 and above refused)
//    8  flags: 0x1 nib, 0x2 texture, 0x10 pencil, 0x100 gradation,
//       0x200 tone, 0x10000 pressure size, 0x20000 pressure opacity
//   16  type 0..6, dodge flag, the kind's reserved byte
//   20  effects 1..3 (u16) and the kind's six trailing bytes
//   40  opacity, gamma, spacing, the two thresholds (low 16 bits each)
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kp {

class CPenMethodObj;
class CPenMethodMngr;

inline constexpr int32_t kPenMethodRecordSize = 72;
using TPenMethodRecord = std::array<uint8_t, kPenMethodRecordSize>;

// The brush's record (without the name length).
void WritePenMethodRecord(TPenMethodRecord& record, const CPenMethodObj& brush);
// The record's parameters into the brush; false (20), the brush unchanged,
// for a type above 6.
bool ReadPenMethodRecord(CPenMethodObj& brush, const TPenMethodRecord& record);

// Writes the set (a new version of the file, put in place only when all was
// written). 37 an empty set (no file made), 8 more brushes than the header
// counts or a short write, 5 the file cannot be made, 20 a nib of another
// kind. On success the set takes the path and is not modified; otherwise
// the old file, the name and the flag stay.
uint8_t SavePenMethodFile(const std::string& path, CPenMethodMngr& set);
// Reads a brush set file, replacing the set (only when at least one brush
// loaded) or appending. Header errors leave the set alone. Each brush's
// texture and nib are stepped over by their own sizes: a bad texture keeps
// the nib, a bad nib costs its brush only. Returns 0, or 9 or 10 when the
// file ended early after brushes were loaded.
uint8_t LoadPenMethodFile(const std::string& path, CPenMethodMngr& set, bool append);

}  // namespace kp
