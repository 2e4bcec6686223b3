// What the brush, nib and tone set files share: the 32-byte set header, the
// walk over item chunks, and the pictures inside items (image chunks
// "KTNL", files/image_chunks.h).
//
// An embedded picture is always stepped over by its own size: whether it
// reads or not, the stream ends after it when its head could be read and
// its size fits in the stream, so that the chunks behind it still load.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "paint/preset_file.h"
#include "raster/bytestream.h"
#include "raster/dib.h"

namespace kp {

// Writes the pixels (width × height × bytes of the kind, in the raster's
// memory order) as a version-2 image chunk with the program's fixed
// transform bytes. 0, or the chunk writer's code (the stream cut back to
// where the chunk began).
uint8_t WritePresetImage(TStream& stream, uint16_t kind, int32_t width, int32_t height,
                         const void* pixels);

// Reads the image chunk at the position into an 8-bit channel (pixel kinds 2
// and 4, else 15) or a 32-bit image (kind 3, else 15). length gets the
// bytes the chunk takes in the stream (0 when it could not be framed: a
// short head, 9, another tag, 16, or a size beyond the stream, 10; the
// stream is then back at the chunk's start). A side of 0 or less is 15.
uint8_t ReadPresetChannel(TStream& stream, std::unique_ptr<TChannel>& channel, uint64_t& length);
uint8_t ReadPresetTexture(TStream& stream, std::unique_ptr<TMTC>& image, uint64_t& length);

// The 32-byte header of a set file: tag, 24, version at 8, then the
// format's own fields.
struct TPresetSetHeader {
  uint8_t bytes[32] = {};
  uint16_t U16(int at) const;
  int16_t I16(int at) const;
  uint32_t U32(int at) const;
  void Put16(int at, uint32_t v);
  void Put32(int at, uint32_t v);
};
// Reads and checks the header: 9 short, 16 another tag, 17 a size field
// other than 24, 12 a version above maxVersion (at offset versionAt).
uint8_t ReadPresetSetHeader(TStream& stream, const char* tag, int versionAt, uint16_t maxVersion,
                            TPresetSetHeader& header);

// Walks the item chunks after a set header until `wanted` items loaded or
// the stream ends. Chunks with another tag are stepped over by their size;
// read(stream, size, item) reads one item's body and answers 0 when it
// took it. An item that does not read is left out and the walk goes on
// behind it. Answers 0, 9 (a chunk head cut short) or 10 (a chunk larger
// than the bytes left); the items read so far are kept either way.
template <class Item, class ReadItem>
uint8_t ReadPresetItems(TStream& stream, const char* tag, int32_t wanted,
                        std::vector<std::unique_ptr<Item>>& loaded, ReadItem read) {
  while (static_cast<int32_t>(loaded.size()) < wanted && stream.Remaining() > 0) {
    const int64_t at = stream.Position();
    char head[4];
    uint32_t size;
    if (!stream.ReadExact(head, 4) || !stream.ReadU32(size)) return kPresetShortRead;
    if (size > static_cast<uint64_t>(stream.Remaining())) return kPresetChunkTooLarge;
    if (std::memcmp(head, tag, 4) != 0) {
      if (!stream.SetPosition(at + 8 + size)) return kPresetShortRead;
      continue;
    }
    std::unique_ptr<Item> item;
    if (read(stream, size, item) == kPresetOk) loaded.push_back(std::move(item));
    if (stream.Position() <= at) break;
  }
  return kPresetOk;
}

// Pads a name to a multiple of 4 bytes.
inline int64_t PresetNameRoom(int64_t length) { return (length + 3) & ~int64_t{3}; }

}  // namespace kp
