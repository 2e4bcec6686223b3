#include "model/cursor_file.h"

#include <cstring>

#include "files/image_library.h"
#include "raster/bmp.h"
#include "raster/bytestream.h"
#include "raster/files.h"

namespace kp {

namespace {

// The most entries a cursor directory may name, and the largest file read.
constexpr uint16_t kMaxCursorEntries = 64;
constexpr int64_t kMaxCursorFileBytes = 16 << 20;

bool CursorSideOk(int64_t side) { return side >= 1 && side <= kMaxCursorSide; }

// Pixels of a decoded picture (32-bit B, G, R, A, rows either way up) into
// the cursor, top row first.
TCursorRead TakePicture(const TImageBits& image, TCursorPicture& picture) {
  const TBitmapInfoHeader& h = image.Header;
  const int64_t width = h.Width, height = h.Height < 0 ? -int64_t(h.Height) : int64_t(h.Height);
  if (!CursorSideOk(width) || !CursorSideOk(height)) return TCursorRead::kUnsupported;
  picture.width = int32_t(width);
  picture.height = int32_t(height);
  picture.pixels.assign(size_t(width * height), 0);
  if (BmpConv32(h, image.Bits.get(), image.Size, picture.width, picture.height,
                picture.pixels.data()) != isOk)
    return TCursorRead::kBadData;
  return TCursorRead::kOk;
}

TCursorRead ReadPng(std::span<const uint8_t> bytes, TCursorPicture& picture) {
  std::vector<uint8_t> copy(bytes.begin(), bytes.end());
  CFixedMemStream stream(copy.data(), int64_t(copy.size()));
  TImageBits image;
  if (PngGetImage(stream, image) != isOk) return TCursorRead::kBadData;
  return TakePicture(image, picture);
}

// A DIB of a cursor: its header gives twice the height (the colour rows,
// then the 1-bit AND mask). It is read as a bitmap file of the colour rows;
// where the picture carries no alpha of its own, the mask gives it.
TCursorRead ReadDib(std::span<const uint8_t> bytes, TCursorPicture& picture) {
  TBitmapInfoHeader h;
  if (bytes.size() < sizeof h) return TCursorRead::kBadData;
  std::memcpy(&h, bytes.data(), sizeof h);
  if (h.Size < 40 || h.Size > bytes.size() || h.Planes != 1) return TCursorRead::kBadData;
  const int64_t width = h.Width, doubled = h.Height;
  if (doubled <= 0 || doubled % 2 != 0 || !CursorSideOk(width) || !CursorSideOk(doubled / 2))
    return TCursorRead::kBadData;
  const int64_t height = doubled / 2;
  const uint16_t bits = h.BitCount;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return TCursorRead::kUnsupported;
  if (h.Compression != 0) return TCursorRead::kUnsupported;
  uint64_t tableEntries = h.ClrUsed;
  if (bits <= 8 && tableEntries == 0) tableEntries = uint64_t(1) << bits;
  if (tableEntries > 256) return TCursorRead::kBadData;
  const uint64_t pixelsAt = uint64_t(h.Size) + tableEntries * 4;
  const uint64_t rowBytes = ((uint64_t(width) * bits + 31) / 32) * 4;
  const uint64_t maskRowBytes = ((uint64_t(width) + 31) / 32) * 4;
  const uint64_t colourBytes = rowBytes * uint64_t(height);
  if (pixelsAt > bytes.size() || colourBytes > bytes.size() - pixelsAt) return TCursorRead::kBadData;
  const bool hasMask = maskRowBytes * uint64_t(height) <= bytes.size() - pixelsAt - colourBytes;

  // A bitmap file of the colour rows: file header, the header with the
  // height halved, the colour table and the rows.
  std::vector<uint8_t> file(14 + pixelsAt + colourBytes);
  TBitmapFileHeader fileHeader;
  fileHeader.FileSize = uint32_t(file.size());
  fileHeader.OffBits = uint32_t(14 + pixelsAt);
  StoreBitmapFileHeader(fileHeader, file.data());
  std::memcpy(file.data() + 14, bytes.data(), size_t(pixelsAt + colourBytes));
  TBitmapInfoHeader half = h;
  half.Height = int32_t(height);
  half.SizeImage = 0;
  std::memcpy(file.data() + 14, &half, sizeof half);
  TImageBits image;
  if (DecodeBmp(file.data(), file.size(), image) != isOk) return TCursorRead::kBadData;
  const TCursorRead read = TakePicture(image, picture);
  if (read != TCursorRead::kOk) return read;

  bool ownAlpha = false;
  if (bits == 32)
    for (uint32_t p : picture.pixels) ownAlpha = ownAlpha || (p >> 24) != 0;
  if (ownAlpha) return TCursorRead::kOk;
  const uint8_t* mask = bytes.data() + pixelsAt + colourBytes;
  for (int64_t y = 0; y < height; ++y) {
    // The mask's rows lie bottom-up; a set bit is transparent.
    const uint8_t* row = hasMask ? mask + uint64_t(height - 1 - y) * maskRowBytes : nullptr;
    for (int64_t x = 0; x < width; ++x) {
      uint32_t& p = picture.pixels[size_t(y * width + x)];
      const bool clear = row && (row[x / 8] & (0x80 >> (x % 8))) != 0;
      p = clear ? 0 : (p | 0xFF000000u);
    }
  }
  return TCursorRead::kOk;
}

// A .cur (or .ico) directory and its first picture.
TCursorRead ReadCursorDirectory(std::span<const uint8_t> bytes, TCursorPicture& picture) {
  SpanReader reader(bytes);
  uint16_t reserved = 0, type = 0, count = 0;
  if (!reader.ReadU16(reserved) || !reader.ReadU16(type) || !reader.ReadU16(count))
    return TCursorRead::kBadData;
  if (reserved != 0 || (type != 1 && type != 2) || count == 0 || count > kMaxCursorEntries)
    return TCursorRead::kBadData;
  uint8_t width = 0, height = 0, colours = 0, zero = 0;
  uint16_t hotX = 0, hotY = 0;
  uint32_t size = 0, offset = 0;
  if (!reader.ReadU8(width) || !reader.ReadU8(height) || !reader.ReadU8(colours) ||
      !reader.ReadU8(zero) || !reader.ReadU16(hotX) || !reader.ReadU16(hotY) ||
      !reader.ReadU32(size) || !reader.ReadU32(offset))
    return TCursorRead::kBadData;
  // The whole directory lies before the pictures.
  if (uint64_t(6) + uint64_t(count) * 16 > bytes.size()) return TCursorRead::kBadData;
  if (size < 8 || offset < 6 + uint64_t(count) * 16 || offset > bytes.size() ||
      size > bytes.size() - offset)
    return TCursorRead::kBadData;
  const std::span<const uint8_t> data = bytes.subspan(offset, size);
  static constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  const TCursorRead read = std::memcmp(data.data(), kPngSignature, 8) == 0
                               ? ReadPng(data, picture)
                               : ReadDib(data, picture);
  if (read != TCursorRead::kOk) return read;
  // An icon (type 1) has no hot spot: its centre.
  picture.hotX = type == 2 ? hotX : picture.width / 2;
  picture.hotY = type == 2 ? hotY : picture.height / 2;
  if (picture.hotX >= picture.width || picture.hotY >= picture.height) return TCursorRead::kBadData;
  return TCursorRead::kOk;
}

bool Tag(std::span<const uint8_t> bytes, size_t at, const char* tag) {
  return at + 4 <= bytes.size() && std::memcmp(bytes.data() + at, tag, 4) == 0;
}

// The chunks of a RIFF list from begin to end: the first "icon" chunk,
// looked for inside "LIST" chunks of type "fram".
TCursorRead FindFirstFrame(std::span<const uint8_t> bytes, size_t begin, size_t end, int depth,
                           TCursorPicture& picture) {
  size_t at = begin;
  while (at + 8 <= end) {
    uint32_t size = 0;
    std::memcpy(&size, bytes.data() + at + 4, 4);
    const size_t body = at + 8;
    if (size > end - body) return TCursorRead::kBadData;
    if (Tag(bytes, at, "icon")) return ReadCursorDirectory(bytes.subspan(body, size), picture);
    if (depth == 0 && Tag(bytes, at, "LIST") && size >= 4 && Tag(bytes, body, "fram"))
      return FindFirstFrame(bytes, body + 4, body + size, depth + 1, picture);
    at = body + size + (size & 1);
  }
  return TCursorRead::kBadData;
}

}  // namespace

TCursorRead ReadCursorBytes(std::span<const uint8_t> bytes, TCursorPicture& picture) {
  picture = {};
  TCursorRead read;
  if (Tag(bytes, 0, "RIFF")) {
    if (!Tag(bytes, 8, "ACON")) return TCursorRead::kBadData;
    uint32_t size = 0;
    std::memcpy(&size, bytes.data() + 4, 4);
    if (size < 4 || size > bytes.size() - 8) return TCursorRead::kBadData;
    read = FindFirstFrame(bytes, 12, 8 + size_t(size), 0, picture);
  } else {
    read = ReadCursorDirectory(bytes, picture);
  }
  if (read != TCursorRead::kOk) picture = {};
  return read;
}

TCursorRead ReadCursorFile(const std::string& path, TCursorPicture& picture) {
  picture = {};
  auto stream = TFileStream::Open(path, fmOpenRead);
  if (!stream) return TCursorRead::kCannotOpen;
  const int64_t size = stream->Size();
  if (size <= 0 || size > kMaxCursorFileBytes) return TCursorRead::kBadData;
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  if (!stream->ReadExact(bytes.data(), size)) return TCursorRead::kCannotOpen;
  return ReadCursorBytes(bytes, picture);
}

}  // namespace kp
