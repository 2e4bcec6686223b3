/*
 * Converts a 32-bit raster to and from bitmap form: whole BMP files through a stream or a path,
 * and headers with separate pixel blocks for callers that pass bitmaps on. The header helpers fill
 * or decode the fixed layouts, and the TMTC members build on them. Reading checks the headers and
 * the stream's size before it resizes the raster; the writing members compute sizes in 64 bits and
 * refuse what a 32-bit field cannot hold.
 */
#include "raster/bmp.h"

#include <cstring>

#include "raster/bytestream.h"
#include "raster/color.h"
#include "raster/dib.h"
#include "raster/files.h"
#include "raster/memory.h"

namespace kp {
namespace {

// Copies the bytes because the file header's fields at offsets 2 and 10 are not aligned for a
// uint32_t.
uint32_t LoadU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

void StoreU32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// Clears the whole header first, so a reused one keeps no old ClrUsed or ClrImportant; BitCount
// and SizeImage stay 0 until the caller sets them.
void FillCommon(TBitmapInfoHeader& header, int32_t dpi, int32_t width, int32_t height) {
  header = TBitmapInfoHeader{};
  header.Size = kBitmapInfoHeaderSize;
  header.Width = width;
  header.Height = height;
  header.Planes = 1;
  header.Compression = kBitmapRgb;
  header.XPelsPerMeter = PelsPerMeterFromDpi(dpi);
  header.YPelsPerMeter = header.XPelsPerMeter;
}

// One raster row as packed B, G, R with the padding bytes zero.
void PackRow24(uint8_t* destination, const TMTC& raster, int32_t y, int64_t rowBytes) {
  Row32To24(destination, PixelAddress32(raster, 0, y), raster.Width);
  // rowBytes must be at least width × 3, or the difference would wrap to a huge size. A width of 5
  // uses 15 of 16 bytes, so one byte is zeroed.
  const int64_t used = int64_t{raster.Width} * 3;
  std::memset(destination + used, 0, static_cast<size_t>(rowBytes - used));
}

}  // namespace

// ---- headers --------------------------------------------------------------------

void StoreBitmapFileHeader(const TBitmapFileHeader& header, uint8_t bytes[14]) {
  // The struct has alignment padding after Type, so it cannot be copied as 14 bytes. The low byte
  // goes first: 0x4D42 becomes 'B', 'M'.
  bytes[0] = static_cast<uint8_t>(header.Type & 0xFF);
  bytes[1] = static_cast<uint8_t>(header.Type >> 8);
  StoreU32(bytes + 2, header.FileSize);
  StoreU32(bytes + 6, 0);
  StoreU32(bytes + 10, header.OffBits);
}

TBitmapFileHeader LoadBitmapFileHeader(const uint8_t bytes[14]) {
  TBitmapFileHeader header;
  header.Type = static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
  header.FileSize = LoadU32(bytes + 2);
  header.OffBits = LoadU32(bytes + 10);
  return header;
}

int32_t PelsPerMeterFromDpi(int32_t dpi) { return SaturateToInt32(dpi * 100.0 / 2.54); }

int64_t FillBitmapHeader24(const TRasterSize& raster, TBitmapInfoHeader& header, int32_t dpi) {
  FillCommon(header, dpi, raster.Width, raster.Height);
  header.BitCount = 24;
  const int64_t rowBytes = BitmapRowBytes24(raster.Width);
  header.SizeImage = static_cast<uint32_t>(rowBytes * raster.Height);
  return rowBytes;
}

int64_t FillBitmapHeader32(TBitmapInfoHeader& header, int32_t dpi, int32_t width, int32_t height) {
  FillCommon(header, dpi, width, height);
  header.BitCount = 32;
  header.SizeImage = static_cast<uint32_t>(int64_t{width} * 4 * height);
  return int64_t{width} * 4;
}

int32_t DpiFromBitmapHeader(const TBitmapInfoHeader& header) {
  if (header.Size != 40 && header.Size != 108 && header.Size != 124) return 0;
  // The added 0.41 makes up for the fraction cut off by PelsPerMeterFromDpi: 96 dpi is stored as
  // 3779, which gives 95.99 back, and 96.40 after the addition is cut to 96.
  return SaturateToInt32(header.XPelsPerMeter * 2.54 / 100.0 + 0.41);
}

int64_t CDibCore::FillBitmapInfoHeader(TBitmapInfoHeader& header, int32_t dpi) const {
  return FillBitmapHeader32(header, dpi, Width, Height);
}

// ---- reading ----------------------------------------------------------------------

bool TMTC::ReadBmp(TStream& stream, int32_t* dpi) {
  // Offsets in the file header count from its first byte.
  const int64_t start = stream.Position();
  if (start < 0) return false;
  uint8_t fileBytes[kBitmapFileHeaderSize];
  if (!stream.ReadExact(fileBytes, sizeof fileBytes)) return false;
  const TBitmapFileHeader file = LoadBitmapFileHeader(fileBytes);
  if (file.Type != kBitmapFileType) return false;
  TBitmapInfoHeader info;
  if (!stream.ReadExact(&info, sizeof info)) return false;
  // Set before the remaining checks, so the caller can receive a resolution even when the bitmap
  // is then refused, for instance for a 108-byte header.
  if (dpi) *dpi = DpiFromBitmapHeader(info);
  if (info.Size != kBitmapInfoHeaderSize) return false;

  int64_t rowBytes;
  if (info.BitCount == 24) {
    rowBytes = BitmapRowBytes24(info.Width);
  } else if (info.BitCount == 32) {
    rowBytes = int64_t{info.Width} * 4;
  } else {
    return false;
  }
  // The three masks of a bit-field bitmap follow the header; they are taken
  // to describe B, G, R, A.
  int64_t headersEnd = kBitmapFileHeaderSize + kBitmapInfoHeaderSize;
  if (info.Compression == kBitmapBitFields && info.ClrUsed == 3) {
    headersEnd += 12;
  } else if (info.Compression != kBitmapRgb) {
    return false;
  }

  // The size, and that the stream holds every row where the header says the
  // pixels are, before anything is allocated.
  if (info.Width <= 0 || info.Height == 0) return false;
  const bool topDown = info.Height < 0;
  const int64_t rows = topDown ? -int64_t{info.Height} : int64_t{info.Height};
  // Only a height of INT32_MIN is caught here: its magnitude, 2147483648, does not fit the int32_t
  // that Resize takes.
  if (rows > INT32_MAX) return false;
  // Pixels may start after a gap but not inside the headers: at 54 or later, or 66 with masks.
  if (file.OffBits < headersEnd) return false;
  const int64_t pixelStart = start + int64_t{file.OffBits};
  const int64_t available = stream.Size() - pixelStart;
  // Dividing avoids an overflow of rowBytes × rows. With 100 bytes left and 3 rows, a row may take
  // at most 33 bytes.
  if (available < 0 || rowBytes > available / rows) return false;

  // Obtained before Resize, so running out of memory here leaves the raster as it was. A read that
  // fails later leaves it resized and only partly filled.
  GuardedPtr<uint8_t> row = GuardedAllocArray<uint8_t>(static_cast<uint64_t>(rowBytes));
  if (!row) return false;
  if (!Resize(info.Width, static_cast<int32_t>(rows))) return false;
  if (!stream.SetPosition(pixelStart)) return false;
  for (int32_t i = 0; i < Height; ++i) {
    if (!stream.ReadExact(row.get(), rowBytes)) return false;
    // Row 0 of the raster is the first row of a bottom-up file, which is the
    // last row of a top-down one.
    uint32_t* destination = PixelAddress32(*this, 0, topDown ? Height - 1 - i : i);
    if (info.BitCount == 24) {
      Row24To32(destination, row.get(), Width);
      // A 24-bit file has no alpha, so each pixel is made opaque; 32-bit rows keep the fourth byte
      // they came with.
      for (int32_t x = 0; x < Width; ++x) destination[x] |= 0xFF000000u;
    } else {
      CopyBlock(destination, row.get(), int64_t{Width} * 4);
    }
  }
  return true;
}

bool TMTC::LoadBmpFromMemory(const void* block, int64_t size, int32_t* dpi) {
  if (!block || size < 0) return false;
  // The stream only reads: the block stays as it is.
  CFixedMemStream stream(const_cast<void*>(block), size);
  return ReadBmp(stream, dpi);
}

// ---- writing ------------------------------------------------------------------------

bool TMTC::ExportDib24(int32_t dpi, TBitmapInfoHeader& header, GuardedPtr<uint8_t>& block) const {
  block.reset();
  if (!IsValid()) return false;
  const int64_t rowBytes = FillBitmapHeader24(*this, header, dpi);
  // SizeImage has already been cut to 32 bits, so this 64-bit product is what has to be tested.
  // The header is filled in even when the export then fails.
  const int64_t bytes = rowBytes * Height;
  if (bytes > UINT32_MAX) return false;  // a bitmap header cannot describe it
  block = GuardedAllocArray<uint8_t>(static_cast<uint64_t>(bytes));
  if (!block) return false;
  uint8_t* out = block.get();
  for (int32_t y = Height - 1; y >= 0; --y, out += rowBytes) PackRow24(out, *this, y, rowBytes);
  return true;
}

bool TMTC::ExportDib32(int32_t dpi, TRectXYWH rect, TBitmapInfoHeader& header,
                       GuardedPtr<uint8_t>& block) const {
  block.reset();
  // rect is a copy, so the caller does not see the clipping; the header's Width and Height tell
  // the size really exported.
  if (!IsValid() || !ClipXYWH(rect)) return false;
  Touch(rect);
  const int64_t rowBytes = FillBitmapHeader32(header, dpi, rect.w, rect.h);
  const int64_t bytes = rowBytes * rect.h;
  if (bytes > UINT32_MAX) return false;
  block = GuardedAllocArray<uint8_t>(static_cast<uint64_t>(bytes));
  if (!block) return false;
  uint8_t* out = block.get();
  for (int32_t y = rect.y + rect.h - 1; y >= rect.y; --y, out += rowBytes)
    CopyBlock(out, PixelAddress32(*this, rect.x, y), rowBytes);
  return true;
}

bool TMTC::SaveToBmpFile(const std::string& path, int32_t dpi) const {
  if (!IsValid()) return false;
  TBitmapInfoHeader info;
  const int64_t rowBytes = FillBitmapHeader24(*this, info, dpi);
  // For 5 × 3 pixels this is 14 + 40 + 16 × 3 = 102 bytes. Once it passes the test below,
  // SizeImage in info is exact too.
  const int64_t fileSize = kBitmapFileHeaderSize + kBitmapInfoHeaderSize + rowBytes * Height;
  if (fileSize > UINT32_MAX) return false;
  TBitmapFileHeader file;
  file.FileSize = static_cast<uint32_t>(fileSize);
  file.OffBits = kBitmapFileHeaderSize + kBitmapInfoHeaderSize;
  uint8_t fileBytes[kBitmapFileHeaderSize];
  StoreBitmapFileHeader(file, fileBytes);

  // One buffer serves all rows, as PackRow24 overwrites it completely, padding included.
  GuardedPtr<uint8_t> row = GuardedAllocArray<uint8_t>(static_cast<uint64_t>(rowBytes));
  if (!row) return false;
  // Written beside the target and renamed over it only when complete.
  return WriteFileAtomically(path, [&](TStream& out) {
    if (!out.WriteExact(fileBytes, sizeof fileBytes) || !out.WriteExact(&info, sizeof info))
      return false;
    for (int32_t y = Height - 1; y >= 0; --y) {
      PackRow24(row.get(), *this, y, rowBytes);
      if (!out.WriteExact(row.get(), rowBytes)) return false;
    }
    return true;
  });
}

}  // namespace kp
