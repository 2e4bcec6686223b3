// The BMP entries of the image library, the conversion to 32 bits and the
// path forms of every entry. PNG and JPEG are in png_codec.cpp and
// jpeg_codec.cpp.
#include <cstring>

#include "files/image_library.h"
#include "raster/color.h"
#include "raster/dib.h"
#include "raster/files.h"
#include "raster/texts.h"

namespace kp {

// Gate for the BMP conversion and the BMP and JPEG writers: they step through rows by the sizes
// computed here, so a header it refuses must not reach the pixel loops. It also rules out
// INT32_MIN, which lets callers negate Height without overflow. The outputs mean nothing when it
// returns false.
bool BitmapBitsSize(const TBitmapInfoHeader& header, uint64_t& rowBytes, uint64_t& size) {
  if (header.Size < kBitmapInfoHeaderSize || header.Width <= 0 || header.Height == 0 ||
      header.Height == INT32_MIN || header.Width > kMaxImageSide)
    return false;
  // Height is widened before the sign change; -600 and 600 both give 600 rows.
  const uint64_t rows = header.Height < 0 ? uint64_t(-int64_t{header.Height}) : uint64_t(header.Height);
  if (rows > uint64_t(kMaxImageSide)) return false;
  if (header.BitCount == 24 && header.Compression == kBitmapRgb) {
    rowBytes = uint64_t(BitmapRowBytes24(header.Width));
  } else if (header.BitCount == 32 &&
             (header.Compression == kBitmapRgb || header.Compression == kBitmapBitFields)) {
    rowBytes = uint64_t(header.Width) * 4;
  } else {
    return false;
  }
  size = rowBytes * rows;
  // The limit on the sides does not ensure this: 32768 × 32768 at 32 bits is 131072 × 32768 =
  // 4294967296 bytes, one more than UINT32_MAX.
  return size <= UINT32_MAX;
}

uint8_t BmpConv32(const TBitmapInfoHeader& header, const uint8_t* bits, uint64_t size,
                  int32_t width, int32_t height, uint32_t* destination) {
  uint64_t rowBytes = 0, needed = 0;
  if (!BitmapBitsSize(header, rowBytes, needed)) return isUnsupported;
  const bool topDown = header.Height < 0;
  const int32_t rows = topDown ? -header.Height : header.Height;
  // Nothing is scaled or cropped, and the destination is stepped by width, so both sides must
  // match the header exactly.
  if (width != header.Width || height != rows || !destination) return isUnsupported;
  // The rows below are read from within needed bytes, so a shorter buffer is refused before the
  // first copy.
  if (!bits || size < needed) return isBadData;
  for (int32_t y = 0; y < rows; ++y) {
    // Of three bottom-up rows, y = 0 takes stored row 2 and y = 2 takes stored row 0; top-down
    // rows are taken as they lie.
    const uint8_t* source = bits + rowBytes * uint64_t(topDown ? y : rows - 1 - y);
    uint32_t* target = destination + uint64_t(width) * uint64_t(y);
    if (header.BitCount == 32) {
      std::memcpy(target, source, size_t(width) * 4);
    } else {
      Row24To32(target, source, width);
      // 24-bit pixels carry no alpha, so the top byte is set to 255 to make them opaque; the
      // 32-bit branch keeps the source's fourth byte.
      for (int32_t x = 0; x < width; ++x) target[x] |= 0xFF000000u;
    }
  }
  return isOk;
}

// ---- what is not read --------------------------------------------------------------------

std::string UnsupportedContentText(const TUnsupportedContent& c) {
  using TWhat = TUnsupportedContent::TWhat;
  // A string_view cannot be built from a null pointer.
  const std::string_view format = c.Format ? c.Format : "";
  switch (c.What) {
    case TWhat::None: return {};
    case TWhat::ChannelDepth: return FormatText(TextId::UnsupportedChannelDepth, {c.Value, format});
    case TWhat::PixelDepth: return FormatText(TextId::UnsupportedPixelDepth, {c.Value, format});
    case TWhat::Compression: return FormatText(TextId::UnsupportedCompression, {c.Value, format});
    case TWhat::Header: return FormatText(TextId::UnsupportedHeader, {c.Value, format});
    case TWhat::ColourMode: {
      // The modes by the numbers a PSD file gives them.
      TextId name;
      switch (c.Value) {
        case 2: name = TextId::ColourModeIndexed; break;
        case 4: name = TextId::ColourModeCmyk; break;
        case 7: name = TextId::ColourModeMultichannel; break;
        case 8: name = TextId::ColourModeDuotone; break;
        case 9: name = TextId::ColourModeLab; break;
        default: return FormatText(TextId::UnsupportedColourModeNumber, {c.Value, format});
      }
      return FormatText(TextId::UnsupportedColourMode, {Text(name), format});
    }
  }
  // Reached only when What holds none of the listed values.
  return {};
}

// ---- BMP ---------------------------------------------------------------------------------

uint8_t BmpGetImage(TStream& stream, TImageBits& image, TUnsupportedContent* unsupported) {
  // The whole file in memory, then read by files/bmp_reader.cpp.
  const int64_t start = stream.Position();
  // The picture runs from the current position to the end, so it need not start the stream.
  const int64_t size = stream.Size() - start;
  if (start < 0 || size <= 0) return isBadData;
  GuardedPtr<uint8_t> file = GuardedAllocArray<uint8_t>(uint64_t(size));
  if (!file) return isOutOfMemory;
  if (!stream.ReadExact(file.get(), size)) return isBadData;
  return DecodeBmp(file.get(), uint64_t(size), image, unsupported);
}

// Writes a file header, a plain 40-byte info header and the bits as they lie. Height keeps its
// sign, so the row order in the file is the caller's.
uint8_t BmpSaveImage(TStream& stream, const TBitmapInfoHeader& header, const uint8_t* bits) {
  uint64_t rowBytes = 0, size = 0;
  if (!BitmapBitsSize(header, rowBytes, size)) return isUnsupported;
  if (!bits) return isBadData;
  const uint32_t offBits = kBitmapFileHeaderSize + kBitmapInfoHeaderSize;
  // size alone may be just under the 32-bit limit; with the two headers added it could no longer
  // fit FileSize.
  if (size + offBits > UINT32_MAX) return isTooLarge;
  TBitmapFileHeader file;
  file.FileSize = static_cast<uint32_t>(size + offBits);
  file.OffBits = offBits;
  uint8_t fileBytes[kBitmapFileHeaderSize];
  StoreBitmapFileHeader(file, fileBytes);
  TBitmapInfoHeader info = header;
  // The source header may announce a larger size, but only the base fields are written.
  info.Size = kBitmapInfoHeaderSize;
  info.Planes = 1;
  info.Compression = kBitmapRgb;  // 32-bit pixels are always B, G, R, A
  info.SizeImage = static_cast<uint32_t>(size);
  info.ClrUsed = info.ClrImportant = 0;
  if (!stream.WriteExact(fileBytes, sizeof fileBytes) || !stream.WriteExact(&info, sizeof info) ||
      !stream.WriteExact(bits, static_cast<int64_t>(size)))
    return isWriteFailed;
  return isOk;
}

// ---- path forms ---------------------------------------------------------------------------

namespace {

// The callers pass lambdas because the stream readers are overloaded names with differing
// parameters. The file closes when this returns.
template <class Reader>
uint8_t ReadFromPath(const std::string& path, TImageBits& image, Reader reader) {
  std::unique_ptr<TFileStream> file = SafeCreateFileStream(path, fmOpenRead | fmShareDenyWrite);
  if (!file) return isCannotOpen;
  return reader(*file, image);
}

// The writer gets an uncommitted file; Commit comes only after it reports isOk, so a writer that
// stops early replaces nothing.
template <class Writer>
uint8_t WriteToPath(const std::string& path, Writer writer) {
  std::unique_ptr<TFileStream> file = SafeCreateFileStream(path, fmCreate);
  if (!file) return isCannotOpen;
  const uint8_t status = writer(*file);
  if (status != isOk) return status;  // the old file stays
  return file->Commit() ? isOk : isWriteFailed;
}

}  // namespace

// No unsupported is passed on here; a caller that wants the refused kind named uses the stream
// form.
uint8_t BmpGetImage(const std::string& path, TImageBits& image) {
  return ReadFromPath(path, image, [](TStream& s, TImageBits& i) { return BmpGetImage(s, i); });
}
uint8_t PngGetImage(const std::string& path, TImageBits& image) {
  return ReadFromPath(path, image, [](TStream& s, TImageBits& i) { return PngGetImage(s, i); });
}
uint8_t JpegGetImage(const std::string& path, TImageBits& image) {
  return ReadFromPath(path, image, [](TStream& s, TImageBits& i) { return JpegGetImage(s, i); });
}

// The lambda can capture by reference because it runs only inside this call.
uint8_t BmpSaveImage(const std::string& path, const TBitmapInfoHeader& header, const uint8_t* bits) {
  return WriteToPath(path, [&](TStream& s) { return BmpSaveImage(s, header, bits); });
}
uint8_t PngSaveImage(const std::string& path, const TBitmapInfoHeader& header, const uint8_t* bits,
                     int32_t options) {
  return WriteToPath(path, [&](TStream& s) { return PngSaveImage(s, header, bits, options); });
}
uint8_t JpegSaveImage(const std::string& path, const TBitmapInfoHeader& header,
                      const uint8_t* bits, const TJpegWriterOptions& options) {
  return WriteToPath(path, [&](TStream& s) { return JpegSaveImage(s, header, bits, options); });
}
uint8_t PngSaveRows(const std::string& path, const TImageRows& rows) {
  return WriteToPath(path, [&](TStream& s) { return PngSaveRows(s, rows); });
}

}  // namespace kp
