// The image library: reading and writing BMP, PNG and JPEG pictures as a
// bitmap header with its pixel bits, over libpng, libjpeg-turbo and the BMP
// code of raster/bmp.h. (Packing of data blocks is events/pack_codec.h;
// PSD is read and written by files/psd_reader.h and files/psd_writer.h.)
//
// Every entry returns a status byte, 0 for success. A picture read from
// outside is checked before anything is allocated for it: sides of at most
// kMaxImageSide, pixels that fit the guarded allocator's limits, a chunk cap
// for PNG and a scan cap for progressive JPEG. Any error of the decoders
// gives a status and no picture, with nothing leaked; a file cut short is
// refused (the JPEG decoder would otherwise pad it with grey).
//
// The writers replace a file only when everything was written: a failed
// save leaves the file that was there.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "raster/bmp.h"
#include "raster/bytestream.h"
#include "raster/memory.h"

namespace kp {

// Status of the entries.
enum TImageStatus : uint8_t {
  isOk = 0,
  isOutOfMemory = 1,
  isCannotOpen = 2,
  isBadData = 3,     // not a picture of the kind, damaged, or cut short
  isTooLarge = 4,    // sides or pixel count beyond what is accepted
  isWriteFailed = 5,
  isUnsupported = 6,  // a header the entry cannot take
};

// What a file holds that the readers do not take (a depth, a colour mode,
// a compression, a header), kept by the reader that refused it so that the
// message can name it. format is the file kind's short name ("BMP").
struct TUnsupportedContent {
  enum class TWhat : uint8_t { None, ChannelDepth, PixelDepth, ColourMode, Compression, Header };
  TWhat What = TWhat::None;
  const char* Format = "";
  int32_t Value = 0;  // bits, the file's colour mode number, compression or header bytes
};
// The sentence that names it, in the process language; empty for None.
std::string UnsupportedContentText(const TUnsupportedContent& content);

// The largest side of a picture read or written.
inline constexpr int32_t kMaxImageSide = 32768;
// The most scans a progressive JPEG may have.
inline constexpr int32_t kMaxJpegScans = 1000;

// A picture as the readers hand it over. The readers give 32 bits per
// pixel, bytes B, G, R, A: PNG and JPEG with the rows top-down (negative
// height), BMP bottom-up as such files store them. The header's pixels per
// metre carry the resolution (pHYs, JFIF density, the BMP header's).
struct TImageBits {
  TBitmapInfoHeader Header;
  GuardedPtr<uint8_t> Bits;
  uint64_t Size = 0;  // bytes of Bits
};

// BMP: the kinds in common use (files/bmp_reader.cpp): OS/2 core headers
// and Windows headers of 40 to 124 bytes; 1-, 4- and 8-bit palettes, RLE8
// and RLE4, 16- and 32-bit bit fields (alpha from the mask of V4/V5
// headers), 24 and 32 bits; rows either way up.
// A kind refused (isUnsupported) is named in unsupported when given.
uint8_t BmpGetImage(const std::string& path, TImageBits& image);
uint8_t BmpGetImage(TStream& stream, TImageBits& image, TUnsupportedContent* unsupported = nullptr);
// The same from the file's bytes.
uint8_t DecodeBmp(const uint8_t* file, uint64_t size, TImageBits& image,
                  TUnsupportedContent* unsupported = nullptr);
uint8_t PngGetImage(const std::string& path, TImageBits& image);
uint8_t PngGetImage(TStream& stream, TImageBits& image);
// JPEG: any colour space the library converts, 8-bit samples only (other
// precisions: isUnsupported).
uint8_t JpegGetImage(const std::string& path, TImageBits& image);
uint8_t JpegGetImage(TStream& stream, TImageBits& image, TUnsupportedContent* unsupported = nullptr);

// Bytes of the pixel rows a 24- or 32-bit uncompressed header describes;
// false for any other header (or a size beyond 32 bits).
bool BitmapBitsSize(const TBitmapInfoHeader& header, uint64_t& rowBytes, uint64_t& size);

// Converts a picture (24 or 32 bits, either row order) of size bytes to
// 32-bit B, G, R, A rows, top row first, into destination (width × height
// pixels, which must be the header's size).
uint8_t BmpConv32(const TBitmapInfoHeader& header, const uint8_t* bits, uint64_t size,
                  int32_t width, int32_t height, uint32_t* destination);

// The five values of the JPEG options, in their stored order.
struct TJpegWriterOptions {
  int32_t Progressive = 0;  // −1 when set
  int32_t Monochrome = 0;   // −1 when set
  int32_t SmoothingOn = 0;  // −1 when smoothing is above 0
  int32_t Quality = 75;     // 0..100
  int32_t Smoothing = 0;    // 0..100
};
static_assert(sizeof(TJpegWriterOptions) == 20, "stored layout of the JPEG options");

// The writers take a 24- or 32-bit uncompressed header and its bits (either
// row order); the resolution comes from the header's pixels per metre.
uint8_t BmpSaveImage(const std::string& path, const TBitmapInfoHeader& header, const uint8_t* bits);
uint8_t BmpSaveImage(TStream& stream, const TBitmapInfoHeader& header, const uint8_t* bits);
// options: −1 (libpng's defaults: zlib's default level, adaptive filters).
// 24-bit pictures are written as RGB, 32-bit ones as RGBA.
uint8_t PngSaveImage(const std::string& path, const TBitmapInfoHeader& header, const uint8_t* bits,
                     int32_t options = -1);
uint8_t PngSaveImage(TStream& stream, const TBitmapInfoHeader& header, const uint8_t* bits,
                     int32_t options = -1);
uint8_t JpegSaveImage(const std::string& path, const TBitmapInfoHeader& header,
                      const uint8_t* bits, const TJpegWriterOptions& options);

// A picture handed to a writer a row at a time, top row first, with no
// copy of the whole: Row(y) gives row y as Width pixels of four bytes
// (B, G, R, A, as a raster holds them), or nullptr to stop the save
// (isWriteFailed). Without Alpha the fourth byte is dropped. The
// resolution comes from the pixels per metre.
struct TImageRows {
  int32_t Width = 0, Height = 0;
  bool Alpha = false;
  int32_t PelsPerMeterX = 0, PelsPerMeterY = 0;
  std::function<const uint8_t*(int32_t y)> Row;
};
// The same file PngSaveImage writes for the same pixels (24 bits, or 32
// with Alpha).
uint8_t PngSaveRows(const std::string& path, const TImageRows& rows);
uint8_t PngSaveRows(TStream& stream, const TImageRows& rows);
uint8_t JpegSaveImage(TStream& stream, const TBitmapInfoHeader& header, const uint8_t* bits,
                      const TJpegWriterOptions& options);

}  // namespace kp
