// The nib set file (.psh), little-endian: a 32-byte header
//
//    0  "PSST"        4  24       8  version 1 (u16)    10  0
//   12  nibs (u16)   14  current index (i16)            16  zeros
//
// then per nib a chunk "PSHP" of 120 + the name padded to 4 bytes: the
// 120-byte nib record (paint/nib.h) and the name in the build's code page;
// a bitmap nib's chunk is followed by its picture, an 8-bit image chunk
// (0 full ink). The same nib chunk sits inside brush set files.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "raster/bytestream.h"

namespace kp {

class CPenShapeObj;
class CPenShapeMngr;

// One nib chunk with a bitmap nib's picture. 20 a nib of neither kind
// (nothing written), 8 a short write; on failure the stream is cut back to
// where the chunk began.
uint8_t WriteNibChunk(TStream& stream, const CPenShapeObj& nib);
// One nib whose chunk head was read (size: the chunk's size field, already
// checked against the stream). The stream ends after the chunk and, for a
// bitmap nib, after its picture whenever that can be framed, so that a nib
// that fails is stepped over whole. 11 a record or name larger than the
// chunk, 9 short, 12 a newer record, 15 a nib of another kind or a picture
// that cannot be used, 1 out of memory, or the picture's code.
uint8_t ReadNibBody(TStream& stream, uint32_t size, std::unique_ptr<CPenShapeObj>& nib);

// Writes the set (a new version of the file, put in place only when all was
// written). 37 an empty set (no file made), 8 more nibs than the header
// counts or a short write, 5 the file cannot be made, 20 a nib of neither
// kind. On success the set takes the path and is not modified; otherwise
// the old file, the name and the flag stay.
uint8_t SaveNibSet(const std::string& path, CPenShapeMngr& set);
// Reads a nib set file, replacing the set (only when at least one nib
// loaded) or appending. Header errors leave the set alone. Returns 0, or 9
// or 10 when the file ended early after nibs were loaded.
uint8_t LoadNibSet(const std::string& path, CPenShapeMngr& set, bool append);

}  // namespace kp
