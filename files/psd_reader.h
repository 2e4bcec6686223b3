// The PSD reader: a reading handle over a file or a stream that gives the
// document record, image resources, layer records and channels, as the
// document's PSD import (files/psd_file.h) asks for them; and the merged
// image and preview picture of a PSD file for the image import.
//
// Opening parses the file's frame: the header, the three sections that
// carry their lengths (colour mode data, image resources, layer and mask
// information) and the layer records. Channel data is read only when a
// channel is asked for. Every size, count and offset comes from the file
// and is checked, in 64 bits, against its section and the file before it
// is used:
// - the handle is valid only for a version-1 header with the signature, 1 to
//   56 channels and sides of 1 to 30000, whose three sections lie inside
//   the file (a file cut before the image data is still valid: only the
//   merged channels fail then);
// - a resource that runs past its section ends the resources read;
// - a layer record or its extra data that runs past the layer info makes
//   the layer information damaged: the document record is then refused;
// - a channel whose data lies past the layer info, whose rows' packed
//   lengths pass its data, or whose rows do not unpack to exactly the row
//   size fails its request (nothing is handed out);
// - each channel names its own compression: raw, PackBits rows, or deflate
//   (with or without the differences along the rows, 8-bit samples only)
//   that must unpack to exactly the plane; no plane is allocated that the
//   packed bytes could not fill.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "files/image_library.h"
#include "files/psd_format.h"
#include "raster/bytestream.h"

namespace kp {

class TFileStream;

class CPsdReader {
 public:
  CPsdReader();
  ~CPsdReader();
  CPsdReader(const CPsdReader&) = delete;
  CPsdReader& operator=(const CPsdReader&) = delete;

  // Opens the file and parses its frame; false when it cannot be opened.
  bool Open(const std::string& path);
  // The same over a stream that the caller keeps alive meanwhile.
  void Open(TStream& stream);

  // The file is a PSD this reader takes (see above).
  bool IsValid() const { return valid_; }
  // False for an invalid file or damaged layer information.
  bool DocumentRecord(TPsdDocumentRecord& record) const;
  // The same without the layer information's check, for the merged image
  // alone (the layer count is then 0 when it was damaged).
  bool ImageRecord(TPsdDocumentRecord& record) const;
  // The size of the resource (0 when the file has none); with a buffer,
  // up to bufferSize of its bytes are copied into it.
  int64_t Resource(uint16_t id, void* buffer, int64_t bufferSize);
  // False for an index outside the layers.
  bool LayerRecord(int32_t index, TPsdLayerRecord& record) const;
  // The id of a layer's channel without reading it; false outside.
  bool LayerChannelId(int32_t layer, int32_t channel, int16_t& id) const;
  // A layer channel: rows of the layer's width (the user mask's own for id
  // −2). False when it cannot be read (see above); the real user mask (−3)
  // is not read.
  bool LayerChannel(TPsdChannelRequest& request);
  // A channel of the merged image (Layer is not used): rows of the image's
  // width (bits for a bitmap), the rectangle the whole image.
  bool MergedChannel(TPsdChannelRequest& request);
  // The first compression word a channel request met that names none of
  // the four compressions read (none yet: nothing).
  std::optional<int32_t> UnknownCompression() const { return unknownCompression_; }

 private:
  struct TChannelInfo {
    int16_t id = 0;
    uint64_t length = 0;
    int64_t offset = 0;
  };
  struct TLayerInfo {
    TPsdLayerRecord record;
    std::vector<TChannelInfo> channels;
    bool hasMask = false;
    TRectLTRB maskRect{};
  };
  struct TResourceInfo {
    uint16_t id = 0;
    int64_t offset = 0;
    uint32_t length = 0;
  };

  void Parse();
  bool ParseHeader();
  void ParseResources(int64_t start, int64_t end);
  void ReadDocumentResources();
  bool ParseLayers(int64_t start, int64_t end);
  bool ParseLayerRecord(int64_t& at, int64_t end, TLayerInfo& layer);
  // Reads the channel data at offset (compression word first) of length
  // bytes into rows of rowBytes.
  bool ReadPlane(int64_t offset, uint64_t length, uint64_t rowBytes, uint64_t rows,
                 TPsdChannelRequest& request);
  bool ReadAt(int64_t offset, void* buffer, int64_t count);
  // LayerChannel and MergedChannel but for letting the bytes go on failure.
  bool LayerPlane(TPsdChannelRequest& request);
  bool MergedPlane(TPsdChannelRequest& request);
  // The request's buffer for a plane of total bytes: its own when it holds
  // that many, else a new one (the old let go first); null when none can
  // be had.
  static uint8_t* PlaneBuffer(TPsdChannelRequest& request, uint64_t total);
  // Scratch for count packed bytes, kept from channel to channel; null
  // when it cannot be had.
  uint8_t* Packed(uint64_t count);
  const TResourceInfo* FindResource(uint16_t id) const;
  uint64_t MergedRowBytes() const;
  // The bytes of merged channel c, raw or PackBits between start and end,
  // or out of the deflate stream of all channels.
  bool MergedPlainChannel(size_t c, int64_t start, int64_t end, uint64_t rowBytes, uint64_t rows,
                          TPsdChannelRequest& request);
  bool MergedZipChannel(size_t c, uint64_t rowBytes, uint64_t rows, TPsdChannelRequest& request);
  bool PrepareMergedOffsets();
  void NoteUnknownCompression(uint16_t compression);

  std::unique_ptr<TFileStream> file_;
  TStream* stream_ = nullptr;
  int64_t fileSize_ = 0;
  bool valid_ = false, layersOk_ = false;
  uint16_t channels_ = 0, depth_ = 0, mode_ = 0;
  int32_t width_ = 0, height_ = 0;
  int32_t resolutionX_ = 72, resolutionY_ = 72, targetLayer_ = -1;
  std::vector<TResourceInfo> resources_;
  std::vector<TLayerInfo> layers_;
  bool transparency_ = false;
  int64_t layerInfoEnd_ = 0;
  int64_t imageData_ = 0;
  // Where each merged channel's data begins (one more entry for the end);
  // filled on the first request.
  std::vector<int64_t> mergedStart_;
  std::vector<uint16_t> mergedCounts_;
  uint16_t mergedCompression_ = 0;
  bool mergedPrepared_ = false, mergedOk_ = false;
  std::optional<int32_t> unknownCompression_;
  // The packed bytes of the channel being read, reused by the next.
  GuardedPtr<uint8_t> packed_;
  uint64_t packedSize_ = 0;
};

// The merged image as the image library hands pictures over: 32-bit B, G,
// R, A rows top-down (negative height), opaque, with the resolution in the
// header. Grayscale and RGB of 8 bits and bitmaps only (6 for others); 3
// when the file is no PSD or a channel cannot be read.
uint8_t PsdGetImage(TStream& stream, TImageBits& image);
// The preview picture: the JPEG thumbnail resource when the file has one
// that can be read, else the merged image; size receives the document's.
uint8_t PsdGetPreview(TStream& stream, TImageBits& image, TRasterSize& size);

}  // namespace kp
