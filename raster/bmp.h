// Bitmap headers and BMP files.
//
// The 40-byte bitmap information header is the common language of every
// raster with the outside: BMP files, packed device-independent bitmaps on
// the clipboard (a header followed by the pixels) and the image writers.
// TBitmapInfoHeader has exactly the stored layout (little-endian, 40 bytes),
// so it can be read and written as it lies in memory.
//
// The reader and writer themselves are members of TMTC (raster/dib.h):
// ReadBmp, LoadBmpFromMemory, SaveToBmpFile, ExportDib24, ExportDib32, and
// CDibCore::FillBitmapInfoHeader; they live in raster/bmp.cpp.
#pragma once

#include <bit>
#include <cstdint>

#include "raster/geometry.h"

namespace kp {

struct TBitmapInfoHeader {
  uint32_t Size = 0;  // of this header: 40 (108 and 124 for the longer kinds)
  int32_t Width = 0;
  int32_t Height = 0;  // positive: rows bottom-up; negative: top-down
  uint16_t Planes = 0;
  uint16_t BitCount = 0;
  uint32_t Compression = 0;
  uint32_t SizeImage = 0;
  int32_t XPelsPerMeter = 0;
  int32_t YPelsPerMeter = 0;
  uint32_t ClrUsed = 0;
  uint32_t ClrImportant = 0;
};
static_assert(sizeof(TBitmapInfoHeader) == 40, "stored layout of the bitmap header");
static_assert(std::endian::native == std::endian::little, "headers are read as they lie");

inline constexpr int32_t kBitmapFileHeaderSize = 14;
inline constexpr int32_t kBitmapInfoHeaderSize = 40;
inline constexpr uint16_t kBitmapFileType = 0x4D42;  // "BM"
inline constexpr uint32_t kBitmapRgb = 0;            // uncompressed
inline constexpr uint32_t kBitmapBitFields = 3;      // pixels described by three masks

// The 14-byte file header in front of the information header in a file.
struct TBitmapFileHeader {
  uint16_t Type = kBitmapFileType;
  uint32_t FileSize = 0;
  uint32_t OffBits = 0;  // offset of the pixels from the start of the file
};
// Stored form (14 bytes, little-endian; the two reserved words are 0).
void StoreBitmapFileHeader(const TBitmapFileHeader& header, uint8_t bytes[14]);
TBitmapFileHeader LoadBitmapFileHeader(const uint8_t bytes[14]);

// Bytes of a 24-bit row padded to a multiple of 4: (width × 3 + 3) and not 3,
// in 64 bits.
inline int64_t BitmapRowBytes24(int32_t width) { return (int64_t{width} * 3 + 3) & ~int64_t{3}; }
// Pixels per metre for a resolution in dots per inch: Trunc(dpi × 100 / 2.54).
int32_t PelsPerMeterFromDpi(int32_t dpi);

// A 24-bit header of the raster's size; returns the row bytes. The image
// size is row bytes × height (cut to 32 bits: callers that hand the header
// on check the size first).
int64_t FillBitmapHeader24(const TRasterSize& raster, TBitmapInfoHeader& header, int32_t dpi);
// A 32-bit header of width × height (positive height); returns width × 4.
int64_t FillBitmapHeader32(TBitmapInfoHeader& header, int32_t dpi, int32_t width, int32_t height);
// The resolution a header gives: for header sizes 40, 108 and 124
// Trunc(horizontal pixels per metre × 2.54 / 100 + 0.41); 0 for others.
int32_t DpiFromBitmapHeader(const TBitmapInfoHeader& header);

}  // namespace kp
