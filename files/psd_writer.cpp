/*
 * Writes a layered PSD to a stream or file, pulling the content piece by piece from a source
 * object. SetDocument has to succeed first, since both Write calls refuse without a stored record.
 * The sections then go out in file order: header, empty colour mode data, resources, layers,
 * merged image. Lengths that are unknown in advance are written as zeros and patched by seeking
 * back, so the stream must be seekable. Channel planes pass through one shared work buffer, which
 * PackPlane fills and the caller writes out before the next plane. The first failure ends the
 * writing with its status, and bytes already sent stay in the stream.
 */
#include "files/psd_writer.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>
#include <vector>

#include "files/image_library.h"
#include "raster/codepage.h"
#include "raster/files.h"
#include "raster/out_of_memory.h"

namespace kp {
namespace {

// The quality of the thumbnail's JPEG.
constexpr int32_t kThumbnailQuality = 80;

// Seeks to at, writes a 32-bit length there and comes back.
bool PatchLength(TStream& out, int64_t at, uint64_t value) {
  // The end is taken before seeking, so later writes continue where they left off. A caller's
  // failed Position() makes its difference negative, which becomes a huge unsigned value and is
  // refused here.
  const int64_t end = out.Position();
  return end >= 0 && value <= UINT32_MAX && out.SetPosition(at) &&
         WritePsd32(out, static_cast<uint32_t>(value)) && out.SetPosition(end);
}

bool WriteResource(TStream& out, uint16_t id, const void* data, uint32_t length) {
  // Signature, id, an empty Pascal name padded to two bytes, the length,
  // the data padded to an even length.
  uint8_t head[12] = {'8', 'B', 'I', 'M'};
  // Bytes 6 and 7 stay zero: the empty name's length byte and its pad byte.
  PutPsd16(head + 4, id);
  PutPsd32(head + 8, length);
  // The length field counts the data without the pad byte, so 5 bytes of data are stored as length
  // 5 followed by one zero.
  return out.WriteExact(head, sizeof head) && out.WriteExact(data, length) &&
         out.WriteZeros(length & 1);
}

// The Pascal name of a layer record: length byte and bytes, padded with
// zeros to a multiple of 4.
std::string PascalName(std::string_view bytes) {
  // The length has to fit one byte, so a name may not pass 255 bytes.
  std::string area(1, static_cast<char>(bytes.size()));
  area.append(bytes);
  // The length byte counts towards the padding: a 5-byte name takes 6 bytes and grows to 8, an
  // empty name becomes four zeros.
  area.resize((area.size() + 3) & ~size_t{3}, '\0');
  return area;
}

// An additional layer information block.
std::string InfoBlock(const char key[4], const std::string& data) {
  // The stored length is the size of data as given; any padding must already be in it, as the
  // callers below see to.
  std::string block("8BIM");
  block.append(key, 4);
  uint8_t length[4];
  PutPsd32(length, static_cast<uint32_t>(data.size()));
  block.append(reinterpret_cast<const char*>(length), 4);
  block.append(data);
  return block;
}

}  // namespace

CPsdWriter::CPsdWriter() = default;
CPsdWriter::~CPsdWriter() = default;

uint8_t CPsdWriter::SetDocument(const TPsdDocumentRecord& d) {
  // Cleared first, so a refused record also drops the one set before and Write then returns
  // psNoDocument.
  hasDocument_ = false;
  // The colour channels must have 8 bits each, so 3 image channels need 24 bits per pixel.
  // Transparency needs a channel of its own: such a document must have at least 4 channels in all.
  // The layer count stops at 32767 because it is stored as a signed 16-bit number that may be
  // negated.
  if (!InRange(d.Width, 1, kPsdMaxSide) || !InRange(d.Height, 1, kPsdMaxSide) ||
      PsdFileModeOfRecordMode(d.ColorMode) == 0xFFFF || !InRange(d.ImageChannels, 1, 3) ||
      d.BitsPerPixel != 8 * d.ImageChannels ||
      !InRange(d.AllChannels, d.ImageChannels + (d.HasTransparency ? 1 : 0), kPsdMaxChannels) ||
      !InRange(d.LayerCount, 0, 32767))
    return psBadDocument;
  document_ = d;
  hasDocument_ = true;
  return psOk;
}

uint8_t CPsdWriter::SetCompression(int32_t value) {
  compression_ = value;
  return psOk;
}

uint8_t CPsdWriter::Write(const std::string& path, IPsdWriterSource& source) {
  if (!hasDocument_) return psNoDocument;
  std::unique_ptr<TFileStream> file = SafeCreateFileStream(path, fmCreate);
  if (!file) return psCannotCreate;
  // KeepWritten is asked after a complete write and not after a failure. When it declines, the
  // result is still psOk although nothing is committed.
  const uint8_t status = Write(*file, source);
  // Otherwise the temporary file goes, the old file stays.
  if (status != psOk || !source.KeepWritten()) return status;
  return file->Commit() ? uint8_t{psOk} : uint8_t{psShortWrite};
}

uint8_t CPsdWriter::Write(TStream& stream, IPsdWriterSource& source) {
  if (!hasDocument_) return psNoDocument;
  try {
    // The source's callbacks run inside this guard too, so a standard exception thrown by one
    // becomes a status instead of leaving Write.
    return TryAllocateOr(uint8_t{psOutOfMemory}, [&] { return WriteAll(stream, source); });
  } catch (const std::exception&) {
    return psException;
  }
}

bool CPsdWriter::PackPlane(const uint8_t* plane, uint32_t width, uint32_t height, bool withTable,
                           uint16_t* lengths, uint64_t& packedLength) {
  // The buffer holds the optional table of 16-bit row lengths, then the packed rows back to back.
  // It is sized for the worst case, so the rows need no further checks while packing.
  const uint64_t table = withTable ? uint64_t{height} * 2 : 0;
  const uint64_t need = table + uint64_t{height} * PackBitsBound(width);
  if (need > workSize_) {
    // The old buffer goes before the new one is requested, so both are not held at once. The size
    // is zeroed with it, so after a failed allocation the next call does not trust a buffer that
    // is gone.
    work_.reset();
    workSize_ = 0;
    work_ = GuardedAllocArray<uint8_t>(std::max<uint64_t>(need, 1));
    if (!work_) return false;
    workSize_ = need;
  }
  uint8_t* out = work_.get() + table;
  for (uint32_t y = 0; y < height; ++y) {
    // Source rows lie exactly width bytes apart, without padding. The packed length must fit 16
    // bits, which rests on the width limits the callers keep.
    const size_t n = PackBitsRow(plane + uint64_t{y} * width, width, out);
    if (withTable) PutPsd16(work_.get() + 2 * uint64_t{y}, static_cast<uint16_t>(n));
    // Stored big-endian whatever the machine, so the caller can write the array to the file as it
    // is.
    if (lengths) PutPsd16(reinterpret_cast<uint8_t*>(lengths + y), static_cast<uint16_t>(n));
    out += n;
  }
  // Counts the table as well as the rows when there is one.
  packedLength = static_cast<uint64_t>(out - work_.get());
  return true;
}

uint8_t CPsdWriter::WriteAll(TStream& out, IPsdWriterSource& source) {
  const TPsdDocumentRecord& d = document_;
  uint8_t header[kPsdHeaderSize] = {'8', 'B', 'P', 'S'};
  PutPsd16(header + 4, 1);
  PutPsd16(header + 12, static_cast<uint16_t>(d.AllChannels));
  PutPsd32(header + 14, static_cast<uint32_t>(d.Height));
  PutPsd32(header + 18, static_cast<uint32_t>(d.Width));
  PutPsd16(header + 22, 8);
  PutPsd16(header + 24, PsdFileModeOfRecordMode(d.ColorMode));
  // No colour mode data.
  if (!out.WriteExact(header, sizeof header) || !WritePsd32(out, 0)) return psShortWrite;
  if (const uint8_t status = WriteResources(out, source); status != psOk) return status;
  if (const uint8_t status = WriteLayers(out, source); status != psOk) return status;
  return WriteMergedImage(out, source);
}

uint8_t CPsdWriter::WriteResources(TStream& out, IPsdWriterSource& source) {
  const TPsdDocumentRecord& d = document_;
  // The section's length is a zero for now and is patched once the resources are written.
  const int64_t section = out.Position();
  if (section < 0 || !WritePsd32(out, 0)) return psShortWrite;

  // Resolution: 16.16 pixels per inch, shown in inches, both ways.
  uint8_t resolution[16] = {};
  // The whole number goes into the upper 16 bits: 72 becomes 0x00480000. Values outside 1 to 32767
  // fall back to 72.
  auto fixed = [](int32_t dpi) { return static_cast<uint32_t>(InRange(dpi, 1, 32767) ? dpi : 72) << 16; };
  PutPsd32(resolution, fixed(d.ResolutionX));
  PutPsd16(resolution + 4, 1);
  PutPsd16(resolution + 6, 1);
  PutPsd32(resolution + 8, fixed(d.ResolutionY));
  PutPsd16(resolution + 12, 1);
  PutPsd16(resolution + 14, 1);
  if (!WriteResource(out, kPsdResolutionInfo, resolution, sizeof resolution)) return psShortWrite;

  if (d.LayerCount > 0) {
    uint8_t target[2];
    // A current layer outside the list is moved to the nearest valid one, so -1 gives layer 0.
    PutPsd16(target, static_cast<uint16_t>(ClampInt(d.CurrentLayer, 0, d.LayerCount - 1)));
    if (!WriteResource(out, kPsdTargetLayer, target, sizeof target)) return psShortWrite;
  }

  if (d.AllChannels > d.ImageChannels) {
    std::string names;
    // Each channel after the colour ones gets a name, the transparency included: with 3 image
    // channels of 5, the source is asked for channels 3 and 4.
    for (int32_t c = d.ImageChannels; c < d.AllChannels; ++c) {
      TPsdAlphaRecord alpha;
      alpha.Channel = c;
      if (!source.AlphaChannel(alpha)) return psAlphaRefused;
      const std::string bytes = Utf8ToCodePage(alpha.Name);
      // Each name follows a single length byte, hence the cut at 255. The names are packed without
      // padding between them.
      const std::string_view name = CutCodePageBytes(FieldBytes(bytes.data(), bytes.size()), 255);
      names.push_back(static_cast<char>(name.size()));
      names.append(name);
    }
    if (!WriteResource(out, kPsdAlphaNames, names.data(), static_cast<uint32_t>(names.size())))
      return psShortWrite;
  }

  TBitmapInfoHeader thumbnail;
  const uint8_t* bits = nullptr;
  // The thumbnail is optional: when the source has none, the resource is left out and writing goes
  // on.
  if (source.Thumbnail(thumbnail, bits)) {
    TMemoryStream jpeg;
    TJpegWriterOptions options;
    options.Quality = kThumbnailQuality;
    // The margin of 64 bytes leaves room for the head in front of the JPEG, so the resource's size
    // still fits 32 bits.
    if (JpegSaveImage(jpeg, thumbnail, bits, options) != isOk || jpeg.Size() > UINT32_MAX - 64)
      return psThumbnailFailed;
    const uint32_t width = static_cast<uint32_t>(thumbnail.Width);
    // A negative height marks a top-down bitmap. It is widened before the sign change because the
    // lowest 32-bit value has no positive counterpart.
    const uint32_t height = static_cast<uint32_t>(thumbnail.Height < 0 ? -int64_t{thumbnail.Height}
                                                                       : thumbnail.Height);
    // Rows of 24-bit pixels rounded up to 4 bytes: a width of 101 takes 303 bytes and gives 304.
    const uint32_t rowBytes = (width * 24 + 31) / 32 * 4;
    std::string data(kPsdThumbnailHeadSize, '\0');
    auto* head = reinterpret_cast<uint8_t*>(data.data());
    PutPsd32(head, 1);  // JPEG, RGB
    PutPsd32(head + 4, width);
    PutPsd32(head + 8, height);
    PutPsd32(head + 12, rowBytes);
    PutPsd32(head + 16, rowBytes * height);
    PutPsd32(head + 20, static_cast<uint32_t>(jpeg.Size()));
    PutPsd16(head + 24, 24);
    PutPsd16(head + 26, 1);
    data.append(reinterpret_cast<const char*>(jpeg.Memory()), static_cast<size_t>(jpeg.Size()));
    if (!WriteResource(out, kPsdThumbnail, data.data(), static_cast<uint32_t>(data.size())))
      return psShortWrite;
  }
  // The 4 taken off is the length field itself, which its value does not count.
  return PatchLength(out, section, static_cast<uint64_t>(out.Position() - section - 4))
             ? uint8_t{psOk}
             : uint8_t{psShortWrite};
}

uint8_t CPsdWriter::WriteLayers(TStream& out, IPsdWriterSource& source) {
  const TPsdDocumentRecord& d = document_;
  const int64_t section = out.Position();
  if (section < 0 || !WritePsd32(out, 0)) return psShortWrite;
  if (d.LayerCount == 0) return psOk;  // an empty section
  const int64_t info = out.Position();
  // A negative count tells readers that the first extra channel of the merged image is its
  // transparency; 3 layers are then stored as -3.
  const int16_t count = static_cast<int16_t>(d.HasTransparency ? -d.LayerCount : d.LayerCount);
  if (!WritePsd32(out, 0) || !WritePsd16(out, static_cast<uint16_t>(count))) return psShortWrite;

  // The records, with the channels' data lengths filled in afterwards.
  struct TLayerPlan {
    // What the later passes need from a record. ids and lengthAt run in parallel, one entry per
    // channel.
    uint32_t width, height;
    std::vector<int16_t> ids;
    std::vector<int64_t> lengthAt;
  };
  std::vector<TLayerPlan> plans(static_cast<size_t>(d.LayerCount));
  for (int32_t i = 0; i < d.LayerCount; ++i) {
    TPsdLayerRecord record;
    record.Index = i;
    if (!source.LayerRecord(record)) return psLayerRefused;
    // Subtracted in 64 bits, as the difference of two 32-bit edges can overflow. An empty
    // rectangle is accepted, a reversed one is not.
    const int64_t w = int64_t{record.Right} - record.Left, h = int64_t{record.Bottom} - record.Top;
    if (!InRange(record.ChannelCount, 1, kPsdMaxChannels) || w < 0 || h < 0) return psBadLayerRecord;
    // Packed row lengths are 16-bit.
    if (PackBitsBound(static_cast<uint64_t>(w)) > 0xFFFF) return psTooLarge;
    TLayerPlan& plan = plans[static_cast<size_t>(i)];
    plan.width = static_cast<uint32_t>(w);
    plan.height = static_cast<uint32_t>(h);

    uint8_t rect[18];
    PutPsd32(rect, static_cast<uint32_t>(record.Top));
    PutPsd32(rect + 4, static_cast<uint32_t>(record.Left));
    PutPsd32(rect + 8, static_cast<uint32_t>(record.Bottom));
    PutPsd32(rect + 12, static_cast<uint32_t>(record.Right));
    PutPsd16(rect + 16, static_cast<uint16_t>(record.ChannelCount));
    if (!out.WriteExact(rect, sizeof rect)) return psShortWrite;
    for (int32_t k = 0; k < record.ChannelCount; ++k) {
      int16_t id;
      // The call names no layer, so the source has to go by the LayerRecord call just before it.
      if (!source.ChannelId(k, id)) return psChannelRefused;
      plan.ids.push_back(id);
      // The length follows the 2-byte id, so it sits 2 bytes further on.
      plan.lengthAt.push_back(out.Position() + 2);
      if (!WritePsd16(out, static_cast<uint16_t>(id)) || !WritePsd32(out, 0)) return psShortWrite;
    }

    std::string extra(8, '\0');  // no layer mask, no blending ranges
    extra.append(PascalName(PsdRecordName(record)));
    if (record.NameToUse) {
      const std::string units = Utf8ToUtf16Be(*record.NameToUse);
      std::string data(4, '\0');
      // The count is in UTF-16 units, not bytes. "Sky" gives 3, and its 4 + 6 bytes are padded to
      // 12.
      PutPsd32(reinterpret_cast<uint8_t*>(data.data()), static_cast<uint32_t>(units.size() / 2));
      data.append(units);
      data.resize((data.size() + 3) & ~size_t{3}, '\0');
      extra.append(InfoBlock("luni", data));
    }
    // A negative id means the layer has none, and the block is left out.
    if (record.Id >= 0) {
      std::string data(4, '\0');
      PutPsd32(reinterpret_cast<uint8_t*>(data.data()), static_cast<uint32_t>(record.Id));
      extra.append(InfoBlock("lyid", data));
    }
    uint8_t blend[16] = {'8', 'B', 'I', 'M'};
    // An all-zero key means none was given, and the key is then looked up from the blend row.
    const bool hasKey = record.BlendKey[0] || record.BlendKey[1] || record.BlendKey[2] ||
                        record.BlendKey[3];
    std::memcpy(blend + 4, hasKey ? record.BlendKey : PsdBlendKeyOfRow(record.BlendRow), 4);
    blend[8] = record.Opacity;
    blend[9] = 0;  // base clipping
    blend[10] = record.Flags;
    blend[11] = 0;
    PutPsd32(blend + 12, static_cast<uint32_t>(extra.size()));
    if (!out.WriteExact(blend, sizeof blend) || !out.WriteText(extra)) return psShortWrite;
  }

  // The channel data, layer by layer in the records' order.
  std::vector<uint64_t> lengths;
  for (int32_t i = 0; i < d.LayerCount; ++i) {
    const TLayerPlan& plan = plans[static_cast<size_t>(i)];
    const uint64_t bytes = uint64_t{plan.width} * plan.height;
    for (size_t k = 0; k < plan.ids.size(); ++k) {
      TPsdChannelData data;
      data.Layer = i;
      data.Channel = static_cast<int32_t>(k);
      data.Id = plan.ids[k];
      data.Width = static_cast<int32_t>(plan.width);
      data.Height = static_cast<int32_t>(plan.height);
      // An empty layer may come without bytes, but its channels are still written, as a bare
      // compression word with no rows.
      if (!source.LayerChannelData(data) || data.Length < bytes || (bytes > 0 && !data.Bytes))
        return psChannelRefused;
      uint64_t packed = 0;
      if (!PackPlane(data.Bytes, plan.width, plan.height, true, nullptr, packed))
        return psOutOfMemory;
      // The channel's length covers the 2-byte compression word too; the word 1 written next
      // stands for PackBits.
      if (packed + 2 > UINT32_MAX) return psTooLarge;
      if (!WritePsd16(out, 1) || !out.WriteExact(work_.get(), static_cast<int64_t>(packed)))
        return psShortWrite;
      lengths.push_back(packed + 2);
    }
  }
  // The layer info padded to an even length, then an empty global mask.
  const int64_t infoEnd = out.Position();
  // Parity is measured from just after the length field, so 13 bytes of layer info get one zero.
  if (infoEnd < 0 || !out.WriteZeros((infoEnd - info - 4) & 1)) return psShortWrite;
  // Patching returns to the end, so the global mask's zero length lands right after the layer
  // info.
  if (!PatchLength(out, info, static_cast<uint64_t>(out.Position() - info - 4))) return psTooLarge;
  if (!WritePsd32(out, 0)) return psShortWrite;
  if (!PatchLength(out, section, static_cast<uint64_t>(out.Position() - section - 4)))
    return psTooLarge;
  size_t n = 0;
  // Walks layers and channels in the same order in which lengths was filled, so the running index
  // pairs each length with its place.
  for (const TLayerPlan& plan : plans)
    for (int64_t at : plan.lengthAt)
      if (!PatchLength(out, at, lengths[n++])) return psShortWrite;
  return psOk;
}

uint8_t CPsdWriter::WriteMergedImage(TStream& out, IPsdWriterSource& source) {
  const TPsdDocumentRecord& d = document_;
  const uint32_t width = static_cast<uint32_t>(d.Width), height = static_cast<uint32_t>(d.Height);
  const uint64_t rows = uint64_t{height} * static_cast<uint32_t>(d.AllChannels);
  // The table of every channel's packed row lengths comes first; it is
  // written once the rows are.
  GuardedPtr<uint16_t> table = GuardedAllocArray<uint16_t>(rows, true);
  if (!table) return psOutOfMemory;
  const int64_t tableAt = out.Position() + 2;
  // The table goes out once to reserve its space. A failed Position() of -1 makes tableAt 1, which
  // the test against 2 catches.
  if (tableAt < 2 || !WritePsd16(out, 1) || !out.WriteExact(table.get(), static_cast<int64_t>(rows * 2)))
    return psShortWrite;
  for (int32_t c = 0; c < d.AllChannels; ++c) {
    TPsdChannelData data;
    data.Channel = c;
    data.Id = static_cast<int16_t>(c);
    data.Width = d.Width;
    data.Height = d.Height;
    if (!source.MergedChannelData(data) || data.Length < uint64_t{width} * height || !data.Bytes)
      return psMergedRefused;
    uint64_t packed = 0;
    // The rows are packed without their own table; the lengths go to this channel's part of the
    // shared one. With a height of 100, channel 2 starts at entry 200.
    if (!PackPlane(data.Bytes, width, height, false, table.get() + uint64_t{height} * c, packed))
      return psOutOfMemory;
    if (!out.WriteExact(work_.get(), static_cast<int64_t>(packed))) return psShortWrite;
  }
  const int64_t end = out.Position();
  // Overwrites the reserved table with the real lengths, then leaves the stream after the last
  // packed byte.
  if (end < 0 || !out.SetPosition(tableAt) ||
      !out.WriteExact(table.get(), static_cast<int64_t>(rows * 2)) || !out.SetPosition(end))
    return psShortWrite;
  return psOk;
}

}  // namespace kp
