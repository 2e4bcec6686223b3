// The PSD writer: a writing handle that takes the document record and the
// compression value, then writes the whole file, asking the document side
// (IPsdWriterSource) for each layer record, channel and name as it goes.
//
// What it writes: a version-1 PSD of 8-bit channels (RGB or grayscale); the
// resources 1005 (resolution), 1024 (the target layer, with layers), 1006
// (the alpha channels' names as Pascal strings in the build's code page,
// with alpha channels) and 1036 (the thumbnail as JPEG, when the source has
// one); the layer records with their Pascal names, Unicode names ("luni")
// and ids ("lyid"); every channel PackBits-packed. Every value of the
// compression setting gives this same file.
//
// Each status is final: the first one other than psOk ends the write. The
// path form writes a temporary file beside the target and puts it in place
// only when everything was written, so a failed save leaves the file that
// was there.
#pragma once

#include <cstdint>
#include <string>

#include "files/psd_format.h"
#include "raster/bmp.h"
#include "raster/bytestream.h"

namespace kp {

// The callbacks of the writer, which the document side answers. Each
// answers true, or false to refuse (which ends the write).
class IPsdWriterSource {
 public:
  virtual ~IPsdWriterSource() = default;
  // The layer record for record.Index (the rest is to be filled).
  virtual bool LayerRecord(TPsdLayerRecord& record) = 0;
  // The id of a layer's channel number (0 .. the record's channel count − 1).
  virtual bool ChannelId(int32_t channel, int16_t& id) = 0;
  // The name of the merged image's channel record.Channel, from the first
  // channel after the image channels on.
  virtual bool AlphaChannel(TPsdAlphaRecord& record) = 0;
  // A layer's channel (Layer, Channel, Id, Width and Height given).
  virtual bool LayerChannelData(TPsdChannelData& data) = 0;
  // A channel of the merged image (Channel, Width and Height given).
  virtual bool MergedChannelData(TPsdChannelData& data) = 0;
  // The thumbnail as a 24- or 32-bit bitmap (either row order); false when
  // there is none (the file then has no thumbnail).
  virtual bool Thumbnail(TBitmapInfoHeader& header, const uint8_t*& bits) = 0;
  // Asked when a file is whole, before it replaces the one at its path:
  // false leaves the old file (the save was given up meanwhile).
  virtual bool KeepWritten() { return true; }
};

class CPsdWriter {
 public:
  CPsdWriter();
  ~CPsdWriter();
  CPsdWriter(const CPsdWriter&) = delete;
  CPsdWriter& operator=(const CPsdWriter&) = delete;

  // psBadDocument for a record the writer cannot write: sides outside
  // 1..30000, a mode other than grayscale and RGB, other than 8 bits per
  // channel, channels outside image channels..56, layers outside 0..32767.
  uint8_t SetDocument(const TPsdDocumentRecord& record);
  // The compression value of the settings: kept, the file is the same.
  uint8_t SetCompression(int32_t value);
  int32_t Compression() const { return compression_; }
  // The file replaces the one at the path only when it is whole and the
  // source keeps it (psOk either way: the source knows why).
  uint8_t Write(const std::string& path, IPsdWriterSource& source);
  // Into a stream from its position (which must be seekable: lengths are
  // filled in after the data they count).
  uint8_t Write(TStream& stream, IPsdWriterSource& source);

 private:
  uint8_t WriteAll(TStream& out, IPsdWriterSource& source);
  uint8_t WriteResources(TStream& out, IPsdWriterSource& source);
  uint8_t WriteLayers(TStream& out, IPsdWriterSource& source);
  uint8_t WriteMergedImage(TStream& out, IPsdWriterSource& source);
  // Packs rows of width bytes into the working buffer: the table of packed
  // lengths (when withTable), then the rows; false when memory ran out.
  bool PackPlane(const uint8_t* plane, uint32_t width, uint32_t height, bool withTable,
                 uint16_t* lengths, uint64_t& packedLength);

  TPsdDocumentRecord document_;
  bool hasDocument_ = false;
  int32_t compression_ = 0;
  GuardedPtr<uint8_t> work_;
  uint64_t workSize_ = 0;
};

}  // namespace kp
