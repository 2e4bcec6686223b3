// What the PSD reader and writer share: the records they exchange with the
// document side, the blend keys, PackBits rows, statuses and the big-endian
// and UTF-16 helpers of the format.
//
// The files are version-1 PSD ("8BPS"), big-endian throughout:
//
//   header            26 bytes: signature, version 1, 6 reserved bytes,
//                     channels (1..56), height, width (1..30000), depth,
//                     colour mode
//   colour mode data  length + data (skipped)
//   image resources   length + blocks "8BIM", id, Pascal name, length, data
//                     (each padded to an even length); used: 1005
//                     resolution, 1006 alpha channel names, 1024 the target
//                     layer, 1036 the JPEG thumbnail
//   layer and masks   length + the layer info (length, layer count — negative
//                     when the merged image has a transparency channel —, the
//                     layer records, then every layer's channel data) and the
//                     global mask info
//   image data        compression, then the merged image's channels
//
// Channel data is raw (0) or PackBits (1): a table of one 16-bit packed
// length per row, then the rows. The writer writes these two; the reader
// also takes deflate (2) and deflate of the differences along the rows (3),
// which other writers use.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "raster/bmp.h"
#include "raster/bytestream.h"
#include "raster/geometry.h"
#include "raster/memory.h"

namespace kp {

inline constexpr int32_t kPsdMaxSide = 30000;
inline constexpr int32_t kPsdMaxChannels = 56;
inline constexpr int32_t kPsdHeaderSize = 26;

// Colour modes as the document record gives them.
inline constexpr int32_t kPsdModeGray = 0, kPsdModeRgb = 1, kPsdModeBitmap = 3;
// The same in a file's header (other modes keep their file value, which
// meets none of the three above).
inline constexpr uint16_t kPsdFileBitmap = 0, kPsdFileGray = 1, kPsdFileRgb = 3;
int32_t PsdRecordModeOfFileMode(uint16_t fileMode);
// 0xFFFF for a record mode the writer cannot write.
uint16_t PsdFileModeOfRecordMode(int32_t recordMode);

// Image resources.
inline constexpr uint16_t kPsdResolutionInfo = 1005, kPsdAlphaNames = 1006,
                          kPsdTargetLayer = 1024, kPsdThumbnail = 1036;
// The thumbnail resource's head: format (1 JPEG), width, row bytes, total
// size, packed size, bits per pixel (24), planes (1); the JPEG follows.
inline constexpr uint32_t kPsdThumbnailHeadSize = 28;

// Channel ids of layers.
inline constexpr int16_t kPsdChannelRed = 0, kPsdChannelGreen = 1, kPsdChannelBlue = 2,
                         kPsdChannelTransparency = -1, kPsdChannelUserMask = -2,
                         kPsdChannelRealMask = -3;

// Layer flags.
inline constexpr uint8_t kPsdLayerProtected = 0x1, kPsdLayerHidden = 0x2,
                         kPsdLayerBit4Valid = 0x8, kPsdLayerIrrelevant = 0x10;

// The document as the reader gives it and the writer takes it.
struct TPsdDocumentRecord {
  int32_t BitsPerPixel = 24;  // of the merged image's colour channels
  int32_t Width = 0, Height = 0;
  int32_t ResolutionX = 72, ResolutionY = 72;  // dpi
  int32_t ColorMode = kPsdModeRgb;
  int32_t ImageChannels = 3;
  // Image channels, the transparency channel when present and the alpha
  // channels.
  int32_t AllChannels = 3;
  int32_t LayerCount = 0;
  int32_t CurrentLayer = -1;  // −1 when the file names none
  int32_t LayerCounter = 0;
  bool HasTransparency = false;
  bool HasAlphaChannels = false;
};

// One layer as the reader gives it and the writer takes it. Rows are
// counted from the bottom layer (index 0).
struct TPsdLayerRecord {
  int32_t Index = 0;
  int32_t Id = -1;  // negative: the layer has no id
  int32_t ChannelCount = 0;
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;  // right and bottom exclusive
  uint16_t BlendRow = 3;
  // The file's key; all zero when the writer is to take the row's key.
  char BlendKey[4] = {};
  uint8_t Opacity = 255;
  uint8_t Flags = 0;
  // The Pascal name in the build's code page; it need not end in a zero.
  char Name[256] = {};
  // The name to use (UTF-8): the Unicode name, when the file has one.
  std::optional<std::string> NameToUse;
};

// The code-page bytes of the record's Pascal name: at most 255 of them, up
// to the first zero.
std::string_view PsdRecordName(const TPsdLayerRecord& record);
// Puts code-page bytes into the record's name field, cut to 255 bytes at a
// character boundary, the rest zero.
void SetPsdRecordName(TPsdLayerRecord& record, std::string_view codePageBytes);
// Code-page bytes cut to at most limit bytes without splitting a
// double-byte character.
std::string_view CutCodePageBytes(std::string_view bytes, size_t limit);

// A channel asked of the reader: the layer (layer channels) and channel
// index go in; the id, the rectangle the rows cover, the row size and the
// bytes (rows top-down) come out. Bytes may come in holding Capacity bytes
// (an earlier request's): the reader fills them when the plane fits and
// otherwise lets them go before it allocates. A failed request hands out
// nothing (Bytes null).
struct TPsdChannelRequest {
  int32_t Layer = 0;
  int32_t Channel = 0;
  int16_t Id = 0;
  TRectLTRB Rect{};
  int32_t RowBytes = 0, Rows = 0;
  GuardedPtr<uint8_t> Bytes;
  uint64_t Length = 0;
  uint64_t Capacity = 0;
};

// A channel the writer asks of the document side: Bytes must hold Width ×
// Height bytes, rows top-down; the buffer stays the source's.
struct TPsdChannelData {
  int32_t Layer = -1;  // −1 for the merged image
  int32_t Channel = 0;
  int16_t Id = 0;
  int32_t Width = 0, Height = 0;
  const uint8_t* Bytes = nullptr;
  uint64_t Length = 0;
};

// An alpha channel of the merged image: its name (UTF-8).
struct TPsdAlphaRecord {
  int32_t Channel = 0;
  int16_t Id = -1;
  std::string Name;
};

// ---- blend keys ----
inline constexpr char kPsdDissolveKey[4] = {'d', 'i', 's', 's'};
// The key of a blend row (0..21): each row has its own; "norm" otherwise.
const char* PsdBlendKeyOfRow(uint32_t row);
// The row of a key; the standard row 3 for any key no row has (dissolve
// included).
uint16_t PsdBlendRowOfKey(const char key[4]);
bool IsPsdKey(const char key[4], const char* expected);

// ---- PackBits ----
// The most bytes a row of n bytes takes packed.
inline uint64_t PackBitsBound(uint64_t n) { return n + (n + 127) / 128; }
// The fewest packed bytes a row of n bytes can take.
inline uint64_t PackBitsLeast(uint64_t n) { return 2 * ((n + 127) / 128); }
// Packs a row of n bytes into out (room for PackBitsBound(n)); the packed
// length.
size_t PackBitsRow(const uint8_t* row, size_t n, uint8_t* out);
// Unpacks exactly length packed bytes into exactly width bytes; false when
// the data ends inside a run or gives fewer or more bytes than width.
bool UnpackBitsRow(const uint8_t* packed, size_t length, uint8_t* row, size_t width);

// ---- statuses ----
// The writer's statuses (the reader reports by its results).
enum TPsdStatus : uint8_t {
  psOk = 0,
  psBadDocument = 1,    // a document record the writer cannot write
  psNoDocument = 2,     // written before the document record was given
  psOutOfMemory = 3,
  psLayerRefused = 4,   // the layer record callback answered false
  psWrongHandle = 5,    // a reading handle asked to write
  psChannelRefused = 6,  // a layer channel's id or data was refused
  psThumbnailFailed = 7,  // the thumbnail could not be packed as JPEG
  psException = 8,
  psMergedRefused = 12,  // a merged channel's data was refused
  psAlphaRefused = 13,   // an alpha channel's record was refused
  psCannotCreate = 16,
  psShortRead = 17,
  psShortWrite = 18,
  psTooLarge = 20,       // channel data beyond the format's 32-bit lengths
  psBadLayerRecord = 21,  // a layer record the writer cannot write
};
// A writing status (its low 7 bits) as the file result code of the save.
uint8_t PsdResultOfStatus(uint8_t status);

// ---- big-endian fields ----
inline uint16_t PsdU16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
inline uint32_t PsdU32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
}
inline void PutPsd16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
inline void PutPsd32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}
bool WritePsd16(ByteWriter& out, uint16_t v);
bool WritePsd32(ByteWriter& out, uint32_t v);

// ---- UTF-16 ----
// count big-endian UTF-16 units to UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf16BeToUtf8(const uint8_t* units, size_t count);
// UTF-8 to big-endian UTF-16 units (2 bytes each); a byte that begins no
// valid sequence becomes U+FFFD.
std::string Utf8ToUtf16Be(std::string_view utf8);

}  // namespace kp
