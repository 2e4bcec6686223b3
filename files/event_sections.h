// Event sections: a document's event record as stored inside the layered
// image file (after the layers and masks) and alone in event files (".ke4",
// ".ke3", ".kes", ".vx4", ".vx3"), behind an optional thumbnail chunk.
//
// Compressed section: a 56-byte head "KEVP" whose size field (48) counts
// only the head, followed by one block chunk "KBEV" per segment of the
// record, each packed through events/pack_codec.h.
//
//   KEVP   8 canvas width, 12 height (int32); 16 record version (uint16);
//          18 flags word (uint16); 20 major 4, 22 minor 55 (uint16); 24 steps
//          (uint32); 28 record length (uint32); 40 blocks = ceil(length ÷
//          block size) (uint32); 44 block size = the recorder's segment size
//   KBEV   4 size = 20 + packed length rounded up to 4; 8 offset of the
//          block's first byte in the record; 12 unpacked length; 16 packed
//          length; 28 the packed bytes and zeros
//
// Raw section "KEVS", 40-byte head followed by the record: 8 canvas width,
// 12 height, 16 version 42, 18 flags word 0, 20 major, 22 minor, 24 steps,
// 28 length; then the bytes and zeros up to a multiple of 4. It is written
// only when a caller asks for the uncompressed form.
//
// Before a compressed section is written, bit 0x4000 is set in every flags
// word (0,12) of the live record; before a raw one it is cleared.
//
// The packets of a record read from a file are not checked at load: a
// record holding a packet that cannot be measured loads (0) and is kept,
// so that its picture opens; playback start scans the packets and refuses
// it (3) with the place of the bad packet. A file whose last zeros (the
// fill up to a multiple of 4) are missing still holds the whole record and
// loads.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "files/chunk_io.h"
#include "raster/bytestream.h"
#include "raster/dib.h"

namespace kp {

class TPaper;
class CEventMngr;

inline constexpr uint32_t kCompressedSectionHeadSize = 56;
inline constexpr uint32_t kRawSectionHeadSize = 40;
inline constexpr uint32_t kEventBlockHeadSize = 28;
// The record version written when the caller gives none (or one above it).
inline constexpr int32_t kEventFileVersion = 42;

// The compressed section with version 42 and flags word 0 at the position;
// on failure or an exception (3) the stream is cut back to where the section
// began. The layered image writer calls it.
uint8_t WriteEventSection(TStream& stream, TPaper& paper, TProgressSink progress);
// version and flags: −1 for none (42 and 0; a version outside 0..42 is 42).
uint8_t WriteEventSectionCompressed(TStream& stream, TPaper& paper, int32_t version,
                                    int32_t flags, TProgressSink progress);
uint8_t WriteEventSectionRaw(TStream& stream, TPaper& paper);
// The record's blocks, one per segment.
uint8_t WriteEventBlocks(TStream& stream, const CEventMngr& recorder, TProgressSink progress);
// The number of blocks the record's compressed section holds.
int32_t EventBlockCount(const CEventMngr& recorder);

// Reads either form at the position into the document's recorder; on
// failure or an exception (3) the position returns to where it was. A
// leading thumbnail chunk is skipped.
uint8_t ReadEventSection(TStream& stream, TPaper& paper, TProgressSink progress);

// Saves the record alone: thumbnail (scrambled when the version is above
// 15) and a compressed or raw section. Only while the recorder records; the
// document drops its redo first, and the recorder writes its end marker for
// the save and removes it again on every path. The file is replaced only
// when every part was written.
bool SaveEventFile(const std::string& path, TPaper& paper, bool withThumbnail, bool compressed,
                   int32_t version, int32_t flags);
// Fills the document's recorder from an event file or stream.
uint8_t LoadEventFile(const std::string& path, TPaper& paper);
uint8_t LoadEventStream(TStream& stream, TPaper& paper, const std::string& name);
// The thumbnail and canvas size of an event file, for the open dialog.
uint8_t ReadEventFileThumbnail(const std::string& path, std::unique_ptr<TMTC>& image,
                               TRasterSize& canvasSize);
uint8_t ReadEventStreamThumbnail(TStream& stream, std::unique_ptr<TMTC>& image,
                                 TRasterSize& canvasSize);

}  // namespace kp
