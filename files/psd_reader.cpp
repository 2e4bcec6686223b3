/*
 * Reads a PSD in two stages: opening it parses the header, the resource list and the layer
 * records, and channel data is read and unpacked only when a channel is asked for. Parse records
 * file offsets that the later calls depend on, so the stream must stay available and unchanged
 * while the reader is in use. Layer channels are located from the lengths in their records, merged
 * channels from offsets worked out at the first request. A damaged layer section still leaves the
 * merged image readable. The picture functions at the end build 32-bit images on top of this.
 */
#include "files/psd_reader.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>

#include "events/pack_codec.h"
#include "raster/files.h"

namespace kp {
namespace {

// Reads inside one section: every read is checked against the section's
// end before the stream is touched, so nothing is read past it.
struct TSectionCursor {
  TStream& stream;
  // Both are absolute file offsets, and at stays at or below end.
  int64_t at, end;

  int64_t Left() const { return end - at; }
  bool Bytes(void* buffer, int64_t count) {
    if (count < 0 || count > Left()) return false;
    if (count == 0) return true;
    // The position is set for every read because other cursors and ReadAt move the same stream.
    // The cursor itself advances only after a complete read, so a failed one leaves it where it
    // was.
    if (!stream.SetPosition(at) || !stream.ReadExact(buffer, count)) return false;
    at += count;
    return true;
  }
  bool Skip(int64_t count) {
    if (count < 0 || count > Left()) return false;
    // Skipping only moves the offset; the stream is not touched until the next read.
    at += count;
    return true;
  }
  bool U8(uint8_t& v) { return Bytes(&v, 1); }
  bool U16(uint16_t& v) {
    uint8_t b[2];
    if (!Bytes(b, 2)) return false;
    v = PsdU16(b);
    return true;
  }
  bool U32(uint32_t& v) {
    uint8_t b[4];
    if (!Bytes(b, 4)) return false;
    v = PsdU32(b);
    return true;
  }
  bool I32(int32_t& v) {
    uint32_t u;
    if (!U32(u)) return false;
    v = static_cast<int32_t>(u);
    return true;
  }
  // top, left, bottom, right as the file stores them.
  bool Rect(TRectLTRB& r) { return I32(r.t) && I32(r.l) && I32(r.b) && I32(r.r); }
};

// Channels that carry the picture for a colour mode of the file.
int32_t ModeImageChannels(uint16_t fileMode, int32_t channels) {
  // The count is capped by what the file has: an RGB file with one channel gives 1, not 3.
  // Whatever lies beyond this count is treated as extra channels by ImageRecord.
  switch (fileMode) {
    case 3:  // RGB
    case 9:  // Lab
      return std::min(3, channels);
    case 4:  // CMYK
      return std::min(4, channels);
    case 7:  // multichannel
      return channels;
    default:  // bitmap, grayscale, indexed, duotone
      return 1;
  }
}

// Channel compressions: raw, PackBits rows, deflate, deflate of the
// differences along each row.
constexpr uint16_t kPsdRaw = 0, kPsdPackBits = 1, kPsdZip = 2, kPsdZipPredicted = 3;

// With prediction each sample of a row (8 bits here) holds its difference
// from the one before it.
void UndoRowPrediction(uint8_t* bytes, uint64_t rowBytes, uint64_t rows) {
  for (uint64_t y = 0; y < rows; ++y) {
    uint8_t* row = bytes + y * rowBytes;
    // The first sample is stored as it is, and sums wrap at 256: 10, 5, 251 becomes 10, 15, 10.
    // Each row starts afresh, so rows do not depend on one another.
    for (uint64_t x = 1; x < rowBytes; ++x) row[x] = static_cast<uint8_t>(row[x] + row[x - 1]);
  }
}

}  // namespace

CPsdReader::CPsdReader() = default;
CPsdReader::~CPsdReader() = default;

// True means only that the file could be opened. Whether it is a usable PSD shows later, when
// DocumentRecord or ImageRecord is asked.
bool CPsdReader::Open(const std::string& path) {
  file_ = SafeCreateFileStream(path, fmOpenRead | fmShareDenyWrite);
  if (!file_) return false;
  stream_ = file_.get();
  Parse();
  return true;
}

// The stream is borrowed, not owned: it must outlive the channel and resource requests made after
// this call.
void CPsdReader::Open(TStream& stream) {
  file_.reset();
  stream_ = &stream;
  Parse();
}

bool CPsdReader::ReadAt(int64_t offset, void* buffer, int64_t count) {
  // Comparing with the bytes left, instead of adding offset and count, cannot overflow, and it
  // also refuses an offset beyond the end.
  if (offset < 0 || count < 0 || count > fileSize_ - offset) return false;
  return stream_->SetPosition(offset) && stream_->ReadExact(buffer, count);
}

// ---- the frame -----------------------------------------------------------------------

void CPsdReader::Parse() {
  // The reader can be opened again, so what was learned from the previous stream is dropped before
  // anything can fail.
  valid_ = layersOk_ = false;
  resources_.clear();
  layers_.clear();
  mergedPrepared_ = mergedOk_ = false;
  try {
    // The size has to be known first, since ReadAt checks the header read against it.
    fileSize_ = stream_->Size();
    if (fileSize_ < kPsdHeaderSize || !ParseHeader()) return;
    TSectionCursor c{*stream_, kPsdHeaderSize, fileSize_};
    // Colour mode data, image resources, layer and mask information: each
    // a length and that many bytes, all inside the file.
    int64_t starts[3], ends[3];
    // With section lengths 0, 20 and 100 the sections end at 30, 54 and 158, because each length
    // field takes 4 bytes and the header 26. The image data then starts at 158.
    for (int i = 0; i < 3; ++i) {
      uint32_t length;
      if (!c.U32(length)) return;
      starts[i] = c.at;
      if (!c.Skip(length)) return;
      ends[i] = c.at;
    }
    imageData_ = ends[2];
    // Set before the layers are parsed, so damage there costs only layersOk_ and the merged image
    // can still be read.
    valid_ = true;
    ParseResources(starts[1], ends[1]);
    // Must follow ParseResources, because it looks its values up in the list built there.
    ReadDocumentResources();
    layersOk_ = ParseLayers(starts[2], ends[2]);
    // Layers parsed before the damage are dropped too, so nobody sees a partial list.
    if (!layersOk_) layers_.clear();
  } catch (const std::exception&) {
    // Memory for the records ran out: nothing of the file is used.
    valid_ = layersOk_ = false;
    layers_.clear();
  }
}

bool CPsdReader::ParseHeader() {
  uint8_t h[kPsdHeaderSize];
  if (!ReadAt(0, h, sizeof h)) return false;
  if (std::memcmp(h, "8BPS", 4) != 0 || PsdU16(h + 4) != 1) return false;
  channels_ = PsdU16(h + 12);
  // A stored size of 2^31 or more turns negative in this cast and then fails the range check
  // below.
  height_ = static_cast<int32_t>(PsdU32(h + 14));
  width_ = static_cast<int32_t>(PsdU32(h + 18));
  // Depth and mode are taken as stored; code that depends on them, such as MergedPicture, selects
  // the combinations it handles.
  depth_ = PsdU16(h + 22);
  mode_ = PsdU16(h + 24);
  return InRange(channels_, 1, kPsdMaxChannels) && InRange(height_, 1, kPsdMaxSide) &&
         InRange(width_, 1, kPsdMaxSide);
}

void CPsdReader::ParseResources(int64_t start, int64_t end) {
  TSectionCursor c{*stream_, start, end};
  // The smallest block takes 12 bytes: signature 4, id 2, an empty name with its padding 2, and
  // length 4.
  while (c.Left() >= 12) {
    uint8_t signature[4];
    uint16_t id;
    uint8_t nameLength;
    uint32_t length;
    // An empty name takes its length byte and one byte of padding; a name of 3 takes 4 bytes in
    // total and needs none.
    if (!c.Bytes(signature, 4) || !c.U16(id) || !c.U8(nameLength)) return;
    // The Pascal name, length byte included, is padded to an even length.
    if (!c.Skip(nameLength + ((nameLength + 1) & 1)) || !c.U32(length)) return;
    // A block that claims more than is left ends the list, but the blocks found before it stay
    // usable.
    if (length > c.Left()) return;
    // The first block with an id wins; later ones with the same id are passed over.
    if (!FindResource(id)) resources_.push_back({id, c.at, length});
    c.at += length;
    // The padding byte may be absent after the last block, so the step is held at the section's
    // end.
    if (length & 1) c.at = std::min(c.at + 1, end);
  }
}

// The pointer leads into resources_ and is good only until the next Parse clears that list.
const CPsdReader::TResourceInfo* CPsdReader::FindResource(uint16_t id) const {
  for (const TResourceInfo& r : resources_)
    if (r.id == id) return &r;
  return nullptr;
}

bool CPsdReader::ParseLayers(int64_t start, int64_t end) {
  // An empty section, like an empty layer info below, is a valid file without layers and not an
  // error.
  if (start == end) return true;
  TSectionCursor c{*stream_, start, end};
  uint32_t infoLength;
  if (!c.U32(infoLength) || infoLength > c.Left()) return false;
  if (infoLength == 0) return true;
  // Kept as a member because LayerPlane checks channel data against it long after parsing is done.
  layerInfoEnd_ = c.at + infoLength;
  TSectionCursor info{*stream_, c.at, layerInfoEnd_};
  uint16_t stored;
  if (!info.U16(stored)) return false;
  // The sign carries the transparency mark: stored 0xFFFD is -3, which means three layers and a
  // transparency channel. Widening to 32 bits first lets even -32768 be negated.
  const int32_t count = static_cast<int16_t>(stored);
  transparency_ = count < 0;
  const int32_t n = count < 0 ? -count : count;
  // A false count cannot keep the loop going for long: a record takes at least 34 bytes, so
  // parsing fails once the layer info runs out.
  for (int32_t i = 0; i < n; ++i) {
    TLayerInfo layer;
    layer.record.Index = i;
    // The call moves info.at past the record, which is how the next turn finds its start.
    if (!ParseLayerRecord(info.at, layerInfoEnd_, layer)) return false;
    layers_.push_back(std::move(layer));
  }
  // The channel data follows the records, layer by layer, channel by
  // channel; each channel is checked against the layer info when asked for.
  int64_t offset = info.at;
  // If the records end at 1000 and the first two channels have lengths 100 and 50, they start at
  // 1000 and 1100, and the next one at 1150. The lengths are 32-bit, so the 64-bit sum has ample
  // room.
  for (TLayerInfo& layer : layers_)
    for (TChannelInfo& channel : layer.channels) {
      channel.offset = offset;
      offset += static_cast<int64_t>(channel.length);
    }
  return true;
}

// Fills one layer from the record at the given offset. False means the record is damaged and makes
// ParseLayers give up the whole list; extra data that simply stops early still counts as success.
bool CPsdReader::ParseLayerRecord(int64_t& at, int64_t end, TLayerInfo& layer) {
  TSectionCursor c{*stream_, at, end};
  TPsdLayerRecord& record = layer.record;
  TRectLTRB rect;
  uint16_t channelCount;
  if (!c.Rect(rect) || !c.U16(channelCount) || channelCount > kPsdMaxChannels) return false;
  for (uint16_t k = 0; k < channelCount; ++k) {
    uint16_t id;
    uint32_t length;
    if (!c.U16(id) || !c.U32(length)) return false;
    // The offset stays 0 until ParseLayers has read the records and knows where the channel data
    // begins.
    layer.channels.push_back({static_cast<int16_t>(id), length, 0});
  }
  uint8_t signature[4], bytes[4];
  uint32_t extraLength;
  // Of the four bytes after the blend key only the first (opacity) and the third (flags) are kept
  // below.
  if (!c.Bytes(signature, 4) || std::memcmp(signature, "8BIM", 4) != 0 ||
      !c.Bytes(record.BlendKey, 4) || !c.Bytes(bytes, 4) || !c.U32(extraLength) ||
      extraLength > c.Left())
    return false;
  record.Left = rect.l;
  record.Top = rect.t;
  record.Right = rect.r;
  record.Bottom = rect.b;
  record.ChannelCount = channelCount;
  // An unknown key gives row 3, while BlendKey still holds the key the file had.
  record.BlendRow = PsdBlendRowOfKey(record.BlendKey);
  record.Opacity = bytes[0];
  record.Flags = bytes[2];
  const int64_t extraEnd = c.at + extraLength;
  // The next record starts after the extra data whatever is found in it, so the offset is moved
  // before that data is examined.
  at = extraEnd;

  // The extra data: the layer mask, the blending ranges, the Pascal name and
  // the additional information blocks. A length that claims more than the
  // extra data holds damages the record; missing parts end it.
  TSectionCursor e{*stream_, c.at, extraEnd};
  uint32_t maskLength, rangesLength;
  if (!e.U32(maskLength)) return true;
  if (maskLength > e.Left()) return false;
  const int64_t maskEnd = e.at + maskLength;
  // A shorter mask block cannot hold a rectangle and leaves the layer without a mask. The cursor
  // then goes to the block's end, so further mask fields are skipped.
  if (maskLength >= 16 && e.Rect(layer.maskRect)) layer.hasMask = true;
  e.at = maskEnd;
  if (!e.U32(rangesLength)) return true;
  if (!e.Skip(rangesLength)) return false;
  uint8_t nameLength;
  if (!e.U8(nameLength)) return true;
  // The padding below is counted from the length byte, which has just been read, hence one step
  // back.
  const int64_t nameStart = e.at - 1;
  // At most 255 bytes go into the 256-byte field, so its last byte keeps the zero it was created
  // with.
  if (!e.Bytes(record.Name, nameLength)) return false;
  // The name, its length byte included, is padded to a multiple of 4.
  e.at = std::min(nameStart + ((nameLength + 1 + 3) & ~3), extraEnd);
  while (e.Left() >= 12) {
    uint8_t head[8];
    uint32_t length;
    if (!e.Bytes(head, 8) || (std::memcmp(head, "8BIM", 4) != 0 && std::memcmp(head, "8B64", 4) != 0) ||
        !e.U32(length) || length > e.Left())
      break;
    // Remembered so that the walk goes on behind the block even if its content was unknown or only
    // partly read.
    const int64_t blockEnd = e.at + length;
    uint32_t value;
    // The block holds a count of units and then the units. The count is checked against the
    // block's length before memory is taken, so a false count cannot cause a large allocation.
    if (std::memcmp(head + 4, "luni", 4) == 0 && length >= 4 && e.U32(value) &&
        value <= (length - 4) / 2) {
      std::string units(static_cast<size_t>(value) * 2, '\0');
      if (e.Bytes(units.data(), static_cast<int64_t>(units.size()))) {
        // Some writers count a closing zero.
        size_t n = value;
        while (n > 0 && units[2 * n - 2] == 0 && units[2 * n - 1] == 0) --n;
        record.NameToUse = Utf16BeToUtf8(reinterpret_cast<const uint8_t*>(units.data()), n);
      }
    } else if (std::memcmp(head + 4, "lyid", 4) == 0 && e.U32(value)) {
      record.Id = static_cast<int32_t>(value);
    }
    e.at = blockEnd;
  }
  return true;
}

// ---- records -------------------------------------------------------------------------

bool CPsdReader::DocumentRecord(TPsdDocumentRecord& d) const {
  // Stricter than ImageRecord: this one also needs intact layers, while the picture functions
  // below need only the frame.
  return layersOk_ && ImageRecord(d);
}

bool CPsdReader::ImageRecord(TPsdDocumentRecord& d) const {
  if (!valid_) return false;
  const int32_t imageChannels = ModeImageChannels(mode_, channels_);
  // The sum over the picture's channels, so 8-bit RGB gives 24 and 8-bit gray gives 8.
  d.BitsPerPixel = depth_ * imageChannels;
  d.Width = width_;
  d.Height = height_;
  d.ResolutionX = resolutionX_;
  d.ResolutionY = resolutionY_;
  d.ColorMode = PsdRecordModeOfFileMode(mode_);
  d.ImageChannels = imageChannels;
  d.AllChannels = channels_;
  d.LayerCount = static_cast<int32_t>(layers_.size());
  d.CurrentLayer = targetLayer_;
  d.LayerCounter = 0;
  // The mark counts only together with layers, since transparency_ may still be set after a layer
  // list was dropped.
  d.HasTransparency = transparency_ && !layers_.empty();
  // An RGB file with 4 channels has 3 for the picture, so the fourth makes this true.
  d.HasAlphaChannels = channels_ > imageChannels;
  return true;
}

void CPsdReader::ReadDocumentResources() {
  // Defaults come first, so a missing, short or unreadable resource leaves 72 dpi and no target
  // layer.
  resolutionX_ = resolutionY_ = 72;
  targetLayer_ = -1;
  uint8_t b[16];
  if (const TResourceInfo* r = FindResource(kPsdResolutionInfo);
      r && r->length >= 16 && ReadAt(r->offset, b, 16)) {
    // 16.16 pixels per inch, rounded.
    auto dpi = [](uint32_t fixed) { return static_cast<int32_t>((uint64_t{fixed} + 0x8000) >> 16); };
    // A resolution that rounds to 0 is ignored and the default stays.
    if (dpi(PsdU32(b)) > 0) resolutionX_ = dpi(PsdU32(b));
    if (dpi(PsdU32(b + 8)) > 0) resolutionY_ = dpi(PsdU32(b + 8));
  }
  if (const TResourceInfo* r = FindResource(kPsdTargetLayer);
      r && r->length >= 2 && ReadAt(r->offset, b, 2))
    targetLayer_ = PsdU16(b);
}

// Returns the resource's full length even if the buffer took less, so a caller can ask with a null
// buffer first and then allocate. A resource that is absent or cannot be read gives 0.
int64_t CPsdReader::Resource(uint16_t id, void* buffer, int64_t bufferSize) {
  const TResourceInfo* r = FindResource(id);
  if (!r) return 0;
  if (buffer && bufferSize > 0 &&
      !ReadAt(r->offset, buffer, std::min<int64_t>(bufferSize, r->length)))
    return 0;
  return r->length;
}

bool CPsdReader::LayerRecord(int32_t index, TPsdLayerRecord& record) const {
  if (index < 0 || static_cast<size_t>(index) >= layers_.size()) return false;
  record = layers_[static_cast<size_t>(index)].record;
  return true;
}

// Channel is the position in the layer record, not the id; this call is how a caller learns which
// id sits at a position.
bool CPsdReader::LayerChannelId(int32_t layer, int32_t channel, int16_t& id) const {
  if (layer < 0 || static_cast<size_t>(layer) >= layers_.size()) return false;
  const TLayerInfo& info = layers_[static_cast<size_t>(layer)];
  if (channel < 0 || static_cast<size_t>(channel) >= info.channels.size()) return false;
  id = info.channels[static_cast<size_t>(channel)].id;
  return true;
}

// ---- channels ------------------------------------------------------------------------

uint8_t* CPsdReader::PlaneBuffer(TPsdChannelRequest& request, uint64_t total) {
  // At least one byte is asked for, so an empty plane still has a pointer and null can only mean
  // that memory ran out.
  const uint64_t size = std::max<uint64_t>(total, 1);
  if (!request.Bytes || request.Capacity < size) {
    // The old buffer goes before the new one is allocated, so the two never take memory together.
    // Capacity drops to 0 with it and stays right if the allocation fails.
    request.Bytes.reset();
    request.Capacity = 0;
    request.Bytes = GuardedAllocArray<uint8_t>(size);
    if (!request.Bytes) return nullptr;
    request.Capacity = size;
  }
  return request.Bytes.get();
}

// One scratch buffer serves all channel requests. A later call may overwrite or free it, so its
// pointer must not be kept from one request to the next.
uint8_t* CPsdReader::Packed(uint64_t count) {
  const uint64_t size = std::max<uint64_t>(count, 1);
  if (!packed_ || packedSize_ < size) {
    packed_.reset();
    packedSize_ = 0;
    packed_ = GuardedAllocArray<uint8_t>(size);
    if (!packed_) return nullptr;
    packedSize_ = size;
  }
  return packed_.get();
}

bool CPsdReader::ReadPlane(int64_t offset, uint64_t length, uint64_t rowBytes, uint64_t rows,
                           TPsdChannelRequest& request) {
  uint8_t word[2];
  // The compression word is part of the channel's length, so anything shorter than 2 cannot be a
  // channel.
  if (length < 2 || !ReadAt(offset, word, 2)) return false;
  const uint16_t compression = PsdU16(word);
  const int64_t data = offset + 2;
  const uint64_t dataLength = length - 2;
  uint64_t total;
  if (!MulSize(rowBytes, rows, total)) return false;
  if (compression == kPsdRaw) {
    // Too few bytes are refused, but surplus bytes after the plane are ignored.
    if (dataLength < total) return false;
    uint8_t* bytes = PlaneBuffer(request, total);
    if (!bytes || !ReadAt(data, bytes, static_cast<int64_t>(total))) return false;
    request.Length = total;
    return true;
  }
  if (compression == kPsdZip || compression == kPsdZipPredicted) {
    // One deflate stream that unpacks to exactly the plane; prediction is
    // taken for 8-bit samples only. Nothing is allocated for a plane the
    // packed bytes could not fill.
    if (compression == kPsdZipPredicted && depth_ != 8) return false;
    // The unpacker takes 32-bit sizes, so both must fit before the casts below.
    if (total > UINT32_MAX || dataLength > UINT32_MAX || !PackedCanHold(dataLength, total))
      return false;
    uint8_t* bytes = PlaneBuffer(request, total);
    if (!bytes) return false;
    // For an empty plane the stream is not read or unpacked at all.
    if (total > 0) {
      uint8_t* packed = Packed(dataLength);
      if (!packed || !ReadAt(data, packed, static_cast<int64_t>(dataLength))) return false;
      uint32_t got = 0;
      // A stream that ends properly but gives fewer bytes than the plane needs is refused as well.
      if (Unpack(packed, static_cast<uint32_t>(dataLength), bytes, static_cast<uint32_t>(total), got) !=
              UnpackStatus::kOk ||
          got != total)
        return false;
      if (compression == kPsdZipPredicted) UndoRowPrediction(bytes, rowBytes, rows);
    }
    request.Length = total;
    return true;
  }
  if (compression != kPsdPackBits) {
    NoteUnknownCompression(compression);
    return false;
  }
  // The table of packed row lengths, then the rows; the lengths must lie
  // inside the data and each be long enough to give a whole row, all
  // checked before the rows are read.
  if (rows > dataLength / 2) return false;
  GuardedPtr<uint8_t> table = GuardedAllocArray<uint8_t>(std::max<uint64_t>(rows * 2, 1));
  if (!table || !ReadAt(data, table.get(), static_cast<int64_t>(rows * 2))) return false;
  uint64_t packedTotal = 0;
  // A row of 300 bytes needs at least three packets of 2 bytes, so a stored length below 6 cannot
  // be right.
  const uint64_t least = PackBitsLeast(rowBytes);
  for (uint64_t y = 0; y < rows; ++y) {
    const uint16_t count = PsdU16(table.get() + 2 * y);
    if (count < least) return false;
    packedTotal += count;
  }
  // The subtraction cannot wrap, because the table was shown above to fit into dataLength.
  if (packedTotal > dataLength - rows * 2) return false;
  uint8_t* packed = Packed(packedTotal);
  uint8_t* bytes = packed ? PlaneBuffer(request, total) : nullptr;
  if (!packed || !bytes ||
      !ReadAt(data + static_cast<int64_t>(rows * 2), packed, static_cast<int64_t>(packedTotal)))
    return false;
  uint64_t at = 0;
  for (uint64_t y = 0; y < rows; ++y) {
    // These are the same counts that were summed above, so at stays inside the packed bytes.
    const uint16_t count = PsdU16(table.get() + 2 * y);
    // A row must unpack to exactly rowBytes. After a failure here the buffer is half filled, and
    // LayerChannel discards it.
    if (!UnpackBitsRow(packed + at, count, bytes + y * rowBytes, rowBytes)) return false;
    at += count;
  }
  request.Length = total;
  return true;
}

// Wraps LayerPlane so that its many failure exits need no cleanup of their own.
bool CPsdReader::LayerChannel(TPsdChannelRequest& request) {
  request.Length = 0;
  if (LayerPlane(request)) return true;
  // Nothing is handed out.
  request.Bytes.reset();
  request.Capacity = 0;
  request.Length = 0;
  return false;
}

bool CPsdReader::LayerPlane(TPsdChannelRequest& request) {
  if (!valid_ || !layersOk_ || request.Layer < 0 ||
      static_cast<size_t>(request.Layer) >= layers_.size())
    return false;
  const TLayerInfo& layer = layers_[static_cast<size_t>(request.Layer)];
  if (request.Channel < 0 || static_cast<size_t>(request.Channel) >= layer.channels.size())
    return false;
  const TChannelInfo& channel = layer.channels[static_cast<size_t>(request.Channel)];
  request.Id = channel.id;
  TRectLTRB rect{layer.record.Left, layer.record.Top, layer.record.Right, layer.record.Bottom};
  // ParseLayerRecord keeps a single mask rectangle, the user mask's, so there is no size to read
  // this channel with.
  if (channel.id == kPsdChannelRealMask) return false;
  if (channel.id == kPsdChannelUserMask) {
    if (!layer.hasMask) return false;
    // A mask covers its own area, which may differ from the layer's; the layer's rectangle would
    // give a wrong plane size.
    rect = layer.maskRect;
  }
  // The sides are any 32-bit values from the file, so their difference needs 64 bits. An empty
  // rectangle passes; an inverted one does not.
  const int64_t w = int64_t{rect.r} - rect.l, h = int64_t{rect.b} - rect.t;
  if (w < 0 || h < 0) return false;
  // This is the check ParseLayers put off. The first test keeps the subtraction in the second from
  // going negative.
  if (channel.offset > layerInfoEnd_ ||
      channel.length > static_cast<uint64_t>(layerInfoEnd_ - channel.offset))
    return false;
  // Rows end on whole bytes: 10 samples of 1 bit take 2 bytes.
  const uint64_t rowBytes = (static_cast<uint64_t>(w) * depth_ + 7) / 8;
  if (rowBytes > INT32_MAX) return false;
  if (!ReadPlane(channel.offset, channel.length, rowBytes, static_cast<uint64_t>(h), request))
    return false;
  // The rectangle and row sizes are set only after the plane has been read.
  request.Rect = rect;
  request.RowBytes = static_cast<int32_t>(rowBytes);
  request.Rows = static_cast<int32_t>(h);
  return true;
}

void CPsdReader::NoteUnknownCompression(uint16_t compression) {
  // The first unsupported value stays; later ones do not replace it.
  if (!unknownCompression_) unknownCompression_ = int32_t{compression};
}

uint64_t CPsdReader::MergedRowBytes() const { return (uint64_t(width_) * depth_ + 7) / 8; }

// Works out once where the merged channels lie and remembers the outcome, failures included, until
// the next Parse. MergedPlane must call it before using mergedStart_ or mergedCounts_.
bool CPsdReader::PrepareMergedOffsets() {
  if (mergedPrepared_) return mergedOk_;
  mergedPrepared_ = true;
  uint8_t word[2];
  if (!ReadAt(imageData_, word, 2)) return false;
  mergedCompression_ = PsdU16(word);
  const uint64_t rows = static_cast<uint64_t>(height_);
  const int64_t data = imageData_ + 2;
  // One entry more than there are channels, so channel c always lies between entries c and c + 1.
  mergedStart_.assign(size_t{channels_} + 1, data);
  if (mergedCompression_ == kPsdRaw) {
    // At 100 x 50 with 8 bits a plane has 5000 bytes, so channel 2 runs from data + 10000 to data
    // + 15000.
    const uint64_t plane = MergedRowBytes() * rows;
    for (size_t c = 1; c <= channels_; ++c)
      mergedStart_[c] = data + static_cast<int64_t>(plane * c);
    mergedOk_ = true;
    return true;
  }
  if (mergedCompression_ == kPsdZip || mergedCompression_ == kPsdZipPredicted) {
    // One deflate stream of every channel's plane in turn, to the file's end.
    mergedOk_ = mergedCompression_ == kPsdZip || depth_ == 8;
    return mergedOk_;
  }
  if (mergedCompression_ != kPsdPackBits) {
    NoteUnknownCompression(mergedCompression_);
    return false;
  }
  // One table of packed row lengths for every channel's rows.
  const uint64_t entries = rows * channels_;
  // Checked before the table is allocated, so a short file cannot ask for memory it could not
  // fill.
  if (entries * 2 > static_cast<uint64_t>(fileSize_ - data)) return false;
  std::string table(entries * 2, '\0');
  if (!ReadAt(data, table.data(), static_cast<int64_t>(table.size()))) return false;
  mergedCounts_.resize(entries);
  for (uint64_t i = 0; i < entries; ++i)
    mergedCounts_[i] = PsdU16(reinterpret_cast<const uint8_t*>(table.data()) + 2 * i);
  // The packed rows begin after the table of 2 bytes per entry.
  mergedStart_[0] = data + static_cast<int64_t>(entries * 2);
  for (size_t c = 0; c < channels_; ++c) {
    int64_t sum = 0;
    // Counts are stored channel by channel, so row y of channel c is entry c * rows + y. The ends
    // are not compared with the file size here, which leaves the early channels of a cut-off file
    // readable.
    for (uint64_t y = 0; y < rows; ++y) sum += mergedCounts_[c * rows + y];
    mergedStart_[c + 1] = mergedStart_[c] + sum;
  }
  mergedOk_ = true;
  return true;
}

// Does for MergedPlane what LayerChannel does for LayerPlane: after a failure the request holds no
// buffer.
bool CPsdReader::MergedChannel(TPsdChannelRequest& request) {
  request.Length = 0;
  if (MergedPlane(request)) return true;
  request.Bytes.reset();
  request.Capacity = 0;
  request.Length = 0;
  return false;
}

bool CPsdReader::MergedPlane(TPsdChannelRequest& request) {
  // The offsets are prepared last, when the reader is known to be valid and the channel to exist.
  if (!valid_ || request.Channel < 0 || request.Channel >= channels_ || !PrepareMergedOffsets())
    return false;
  const size_t c = static_cast<size_t>(request.Channel);
  const uint64_t rowBytes = MergedRowBytes(), rows = static_cast<uint64_t>(height_);
  const int64_t start = mergedStart_[c], end = mergedStart_[c + 1];
  const uint64_t total = rowBytes * rows;
  if (mergedCompression_ == kPsdZip || mergedCompression_ == kPsdZipPredicted) {
    if (!MergedZipChannel(c, rowBytes, rows, request)) return false;
  } else if (!MergedPlainChannel(c, start, end, rowBytes, rows, request)) {
    return false;
  }
  // Merged channels have no id in the file, so the index serves as one.
  request.Id = static_cast<int16_t>(request.Channel);
  request.Length = total;
  request.Rect = {0, 0, width_, height_};
  request.RowBytes = static_cast<int32_t>(rowBytes);
  request.Rows = height_;
  return true;
}

bool CPsdReader::MergedZipChannel(size_t c, uint64_t rowBytes, uint64_t rows,
                                  TPsdChannelRequest& request) {
  // The planes before the channel are unpacked into a scratch plane and
  // dropped; the packed bytes must be able to fill every plane up to it.
  const int64_t data = imageData_ + 2;
  const uint64_t total = rowBytes * rows;
  // The length of the stream is not stored, so everything up to the end of the file is taken as
  // packed input.
  const uint64_t length = static_cast<uint64_t>(std::max<int64_t>(fileSize_ - data, 0));
  // The product cannot overflow: total fits 32 bits and there are at most 56 channels.
  if (total == 0 || total > UINT32_MAX || length < 2 || length > UINT32_MAX ||
      !PackedCanHold(length, total * (c + 1)))
    return false;
  uint8_t* packed = Packed(length);
  uint8_t* bytes = packed ? PlaneBuffer(request, total) : nullptr;
  if (!packed || !bytes || !ReadAt(data, packed, static_cast<int64_t>(length))) return false;
  TUnpacker unpacker;
  if (unpacker.Begin(packed, static_cast<uint32_t>(length)) != UnpackStatus::kOk) return false;
  // Each plane overwrites the one before it in the request's own buffer, so the wanted one is left
  // at the end. Every request starts from the beginning again: fetching channels 0, 1 and 2
  // unpacks 1 + 2 + 3 planes.
  for (size_t k = 0; k <= c; ++k)
    if (unpacker.Next(bytes, static_cast<uint32_t>(total)) != UnpackStatus::kOk) return false;
  // Only the kept plane needs this, since prediction does not reach across rows, let alone planes.
  if (mergedCompression_ == kPsdZipPredicted) UndoRowPrediction(bytes, rowBytes, rows);
  return true;
}

bool CPsdReader::MergedPlainChannel(size_t c, int64_t start, int64_t end, uint64_t rowBytes,
                                    uint64_t rows, TPsdChannelRequest& request) {
  // The channel must end inside the file; this is the bound PrepareMergedOffsets left open.
  if (end > fileSize_) return false;
  const uint64_t total = rowBytes * rows;
  if (mergedCompression_ == kPsdPackBits) {
    // Rows too short to unpack to a whole row are refused before anything
    // is allocated for them.
    const uint64_t least = PackBitsLeast(rowBytes);
    for (uint64_t y = 0; y < rows; ++y)
      if (mergedCounts_[c * rows + y] < least) return false;
  }
  uint8_t* bytes = PlaneBuffer(request, total);
  if (!bytes) return false;
  if (mergedCompression_ == kPsdRaw) {
    if (!ReadAt(start, bytes, static_cast<int64_t>(total))) return false;
  } else {
    uint8_t* packed = Packed(static_cast<uint64_t>(std::max<int64_t>(end - start, 1)));
    if (!packed || !ReadAt(start, packed, end - start)) return false;
    uint64_t at = 0;
    for (uint64_t y = 0; y < rows; ++y) {
      const uint16_t count = mergedCounts_[c * rows + y];
      // The counts add up to end - start, so the walk stays inside the bytes just read.
      if (!UnpackBitsRow(packed + at, count, bytes + y * rowBytes, rowBytes)) return false;
      at += count;
    }
  }
  return true;
}

// ---- pictures for the image import ----------------------------------------------------

namespace {

// Builds an opaque 32-bit picture from the merged channels, reading one plane at a time so that
// only one is held beside the result. Extra channels, such as alpha, are not used.
uint8_t MergedPicture(CPsdReader& reader, const TPsdDocumentRecord& d, TImageBits& image) {
  const bool gray = d.ColorMode == kPsdModeGray && d.BitsPerPixel == 8;
  // The channel count is tested too, because a single channel of depth 24 would also give 24 bits
  // per pixel.
  const bool rgb = d.ColorMode == kPsdModeRgb && d.ImageChannels == 3 && d.BitsPerPixel == 24;
  const bool bitmap = d.ColorMode == kPsdModeBitmap && d.BitsPerPixel == 1;
  if (!gray && !rgb && !bitmap) return isUnsupported;
  const uint64_t pixels = uint64_t(d.Width) * uint64_t(d.Height);
  // Assembled in a local and moved out at the end, so the caller's image is not touched by a
  // failure.
  TImageBits result;
  result.Size = pixels * 4;
  result.Bits = GuardedAllocArray<uint8_t>(result.Size);
  if (!result.Bits) return isOutOfMemory;
  auto* out = reinterpret_cast<uint32_t*>(result.Bits.get());
  for (int32_t j = 0; j < (rgb ? 3 : 1); ++j) {
    TPsdChannelRequest request;
    request.Channel = j;
    if (!reader.MergedChannel(request)) return isBadData;
    const uint8_t* in = request.Bytes.get();
    if (bitmap) {
      for (int32_t y = 0; y < d.Height; ++y) {
        // Rows are found by RowBytes and not by the width, because 1-bit rows are padded to whole
        // bytes. The leftmost pixel is the top bit: x = 10 is mask 0x20 of byte 1, and a set bit
        // is black.
        const uint8_t* row = in + uint64_t(y) * uint64_t(request.RowBytes);
        uint32_t* target = out + uint64_t(y) * uint64_t(d.Width);
        for (int32_t x = 0; x < d.Width; ++x)
          target[x] = (row[x >> 3] & (0x80 >> (x & 7))) ? 0xFF000000u : 0xFFFFFFFFu;
      }
    } else if (gray) {
      // The multiplication copies the value into the three colour bytes: 0x80 gives 0xFF808080.
      for (uint64_t i = 0; i < pixels; ++i) out[i] = 0xFF000000u | (uint32_t{in[i]} * 0x010101u);
    } else {
      const int shift = 16 - 8 * j;  // red, green, blue
      // Red assigns the whole pixel, which also sets the alpha byte; green and blue are then added
      // by OR. So 0x12, 0x34, 0x56 gives 0xFF123456, and channel 0 has to come first.
      if (j == 0)
        for (uint64_t i = 0; i < pixels; ++i) out[i] = 0xFF000000u | (uint32_t{in[i]} << shift);
      else
        for (uint64_t i = 0; i < pixels; ++i) out[i] |= uint32_t{in[i]} << shift;
    }
  }
  // The negative height marks the rows as top-down, the order in which the planes are stored.
  FillBitmapHeader32(result.Header, d.ResolutionX, d.Width, -d.Height);
  result.Header.SizeImage = static_cast<uint32_t>(std::min<uint64_t>(result.Size, UINT32_MAX));
  image = std::move(result);
  return isOk;
}

}  // namespace

uint8_t PsdGetImage(TStream& stream, TImageBits& image) {
  try {
    CPsdReader reader;
    reader.Open(stream);
    TPsdDocumentRecord d;
    // ImageRecord is asked and not DocumentRecord, so a file with damaged layers still gives its
    // picture.
    if (!reader.ImageRecord(d)) return isBadData;
    return MergedPicture(reader, d, image);
  } catch (const std::bad_alloc&) {
    return isOutOfMemory;
  } catch (const std::exception&) {
    return isBadData;
  }
}

uint8_t PsdGetPreview(TStream& stream, TImageBits& image, TRasterSize& size) {
  try {
    CPsdReader reader;
    reader.Open(stream);
    TPsdDocumentRecord d;
    if (!reader.ImageRecord(d)) return isBadData;
    // The size is that of the document even when the picture returned is the smaller thumbnail.
    size = {d.Width, d.Height};
    // The first call only asks for the length; 0 means there is no thumbnail.
    const int64_t length = reader.Resource(kPsdThumbnail, nullptr, 0);
    if (length > kPsdThumbnailHeadSize) {
      GuardedPtr<uint8_t> bytes = GuardedAllocArray<uint8_t>(static_cast<uint64_t>(length));
      // The thumbnail is used only if it was read in full and its format field says JPEG.
      if (bytes && reader.Resource(kPsdThumbnail, bytes.get(), length) == length &&
          PsdU32(bytes.get()) == 1) {
        CFixedMemStream jpeg(bytes.get() + kPsdThumbnailHeadSize, length - kPsdThumbnailHeadSize);
        // A thumbnail that cannot be decoded is no error: control falls through to the merged
        // image, as it does when there is none.
        if (JpegGetImage(jpeg, image) == isOk) return isOk;
      }
    }
    return MergedPicture(reader, d, image);
  } catch (const std::bad_alloc&) {
    return isOutOfMemory;
  } catch (const std::exception&) {
    return isBadData;
  }
}

}  // namespace kp
