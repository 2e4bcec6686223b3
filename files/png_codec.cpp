// PNG through libpng.
//
// libpng reports errors by longjmp to the setjmp of the routine that drives
// it. The routines that set it up (DecodePng, EncodePng) therefore hold no
// object with a destructor and keep what they allocate in volatile raw
// pointers, which the error path frees; everything else lives in their
// callers. libpng's own memory comes from the guarded allocator, so its
// failures are real under the memory limits and counted in the budget.
#include <png.h>

#include <csetjmp>
#include <cstring>

#include "files/image_library.h"

namespace kp {
namespace {

// The largest ancillary chunk libpng may allocate, and how many it keeps.
constexpr png_alloc_size_t kChunkCap = 8u << 20;
constexpr png_uint_32 kChunkCountCap = 256;

struct PngIo {
  TStream* stream = nullptr;
  bool outOfMemory = false;
  bool writeFailed = false;
  // The writer's buffer: libpng hands over each chunk in three small pieces
  // (length and name, data, CRC); they reach the stream in large writes.
  uint8_t* buffer = nullptr;
  size_t used = 0, capacity = 0;
};

// Bytes gathered before they go to the stream.
constexpr size_t kPngWriteBuffer = size_t{1} << 20;

void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarning(png_structp, png_const_charp) {}

png_voidp PngAlloc(png_structp png, png_alloc_size_t size) {
  void* block = GuardedAlloc(size);
  if (!block) static_cast<PngIo*>(png_get_mem_ptr(png))->outOfMemory = true;
  return block;
}
void PngFree(png_structp, png_voidp block) { GuardedFree(block); }

void PngReadData(png_structp png, png_bytep data, size_t length) {
  auto* io = static_cast<PngIo*>(png_get_io_ptr(png));
  // A stream that ends early is a picture cut short: an error, not padding.
  if (!io->stream->ReadExact(data, static_cast<int64_t>(length))) png_error(png, "cut short");
}

// Hands the buffered bytes to the stream; false when it takes fewer.
bool FlushPngBuffer(PngIo& io) {
  const size_t used = io.used;
  io.used = 0;
  if (used == 0 || io.stream->WriteExact(io.buffer, static_cast<int64_t>(used))) return true;
  io.writeFailed = true;
  return false;
}

void PngWriteData(png_structp png, png_bytep data, size_t length) {
  auto* io = static_cast<PngIo*>(png_get_io_ptr(png));
  if (io->used + length <= io->capacity) {
    std::memcpy(io->buffer + io->used, data, length);
    io->used += length;
    return;
  }
  if (!FlushPngBuffer(*io)) png_error(png, "short write");
  if (length < io->capacity) {
    std::memcpy(io->buffer, data, length);
    io->used = length;
  } else if (!io->stream->WriteExact(data, static_cast<int64_t>(length))) {
    io->writeFailed = true;
    png_error(png, "short write");
  }
}
void PngFlush(png_structp png) {
  if (!FlushPngBuffer(*static_cast<PngIo*>(png_get_io_ptr(png)))) png_error(png, "short write");
}

// What a decode hands back on success.
struct PngPicture {
  uint8_t* bits = nullptr;
  uint64_t size = 0;
  png_uint_32 width = 0, height = 0;
  int32_t pelsPerMeterX = 0, pelsPerMeterY = 0;
};

uint8_t DecodePng(png_structp png, png_infop info, PngPicture& out) {
  uint8_t* volatile bits = nullptr;
  png_bytep* volatile rows = nullptr;
  if (setjmp(png_jmpbuf(png))) {
    GuardedFree(rows);
    GuardedFree(bits);
    return static_cast<PngIo*>(png_get_mem_ptr(png))->outOfMemory ? isOutOfMemory : isBadData;
  }
  png_set_user_limits(png, kMaxImageSide, kMaxImageSide);
  png_set_chunk_malloc_max(png, kChunkCap);
  png_set_chunk_cache_max(png, kChunkCountCap);
  png_read_info(png, info);
  png_uint_32 width = 0, height = 0;
  int depth = 0, colour = 0, interlace = 0;
  png_get_IHDR(png, info, &width, &height, &depth, &colour, &interlace, nullptr, nullptr);
  // Every kind becomes 8-bit B, G, R, A.
  if (depth == 16) png_set_scale_16(png);
  if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colour == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  png_set_bgr(png);
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != size_t{width} * 4) png_error(png, "unexpected row size");

  const uint64_t size = uint64_t{width} * height * 4;
  if (size > UINT32_MAX) {
    out.size = 0;
    return isTooLarge;
  }
  bits = static_cast<uint8_t*>(GuardedAlloc(size));
  rows = static_cast<png_bytep*>(GuardedAlloc(uint64_t{height} * sizeof(png_bytep)));
  if (!bits || !rows) {
    GuardedFree(rows);
    GuardedFree(bits);
    return isOutOfMemory;
  }
  for (png_uint_32 y = 0; y < height; ++y) rows[y] = bits + uint64_t{y} * width * 4;
  png_read_image(png, rows);
  // The rest of the file, to its end chunk: a file cut after the pixels is
  // refused too.
  png_read_end(png, nullptr);
  png_uint_32 resX = 0, resY = 0;
  int unit = 0;
  if (png_get_pHYs(png, info, &resX, &resY, &unit) && unit == PNG_RESOLUTION_METER) {
    out.pelsPerMeterX = resX > INT32_MAX ? INT32_MAX : static_cast<int32_t>(resX);
    out.pelsPerMeterY = resY > INT32_MAX ? INT32_MAX : static_cast<int32_t>(resY);
  }
  GuardedFree(rows);
  out.bits = bits;
  out.size = size;
  out.width = width;
  out.height = height;
  return isOk;
}

// A picture for the encoder: its rows, top row first, as B, G, R (three
// bytes a pixel) or B, G, R, A (four); with four and no alpha the fourth
// byte is dropped.
struct PngSource {
  png_uint_32 width = 0, height = 0;
  int bytesPerPixel = 3;
  bool alpha = false;
  int32_t pelsPerMeterX = 0, pelsPerMeterY = 0;
  const uint8_t* (*row)(const void* context, png_uint_32 y) = nullptr;
  const void* context = nullptr;
};

uint8_t EncodePng(png_structp png, png_infop info, const PngSource& source) {
  if (setjmp(png_jmpbuf(png))) {
    const auto* io = static_cast<PngIo*>(png_get_io_ptr(png));
    return io->outOfMemory ? isOutOfMemory : isWriteFailed;
  }
  png_set_IHDR(png, info, source.width, source.height, 8,
               source.alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (source.pelsPerMeterX > 0 && source.pelsPerMeterY > 0)
    png_set_pHYs(png, info, static_cast<png_uint_32>(source.pelsPerMeterX),
                 static_cast<png_uint_32>(source.pelsPerMeterY), PNG_RESOLUTION_METER);
  png_write_info(png, info);
  png_set_bgr(png);
  if (!source.alpha && source.bytesPerPixel == 4) png_set_filler(png, 0, PNG_FILLER_AFTER);
  for (png_uint_32 y = 0; y < source.height; ++y) {
    const uint8_t* row = source.row(source.context, y);
    if (!row) png_error(png, "no row");
    png_write_row(png, const_cast<png_bytep>(row));
  }
  png_write_end(png, info);
  return isOk;
}

// Writes the source to the stream through the buffer.
uint8_t WritePng(TStream& stream, const PngSource& source) {
  PngIo io;
  io.stream = &stream;
  GuardedPtr<uint8_t> buffer = GuardedAllocArray<uint8_t>(kPngWriteBuffer);
  if (buffer) {
    io.buffer = buffer.get();
    io.capacity = kPngWriteBuffer;
  }
  png_structp png = png_create_write_struct_2(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning,
                                              &io, PngAlloc, PngFree);
  if (!png) return isOutOfMemory;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return isOutOfMemory;
  }
  png_set_write_fn(png, &io, PngWriteData, PngFlush);
  uint8_t status = EncodePng(png, info, source);
  png_destroy_write_struct(&png, &info);
  if (status == isOk && (!FlushPngBuffer(io) || io.writeFailed)) status = isWriteFailed;
  return status;
}

// A block of rows (a bitmap's bits, either row order).
struct PngBlock {
  const uint8_t* bits = nullptr;
  uint64_t rowBytes = 0;
  png_uint_32 height = 0;
  bool topDown = false;
};

const uint8_t* PngBlockRow(const void* context, png_uint_32 y) {
  const auto& block = *static_cast<const PngBlock*>(context);
  return block.bits + block.rowBytes * (block.topDown ? y : block.height - 1 - y);
}

const uint8_t* PngRowsRow(const void* context, png_uint_32 y) {
  return static_cast<const TImageRows*>(context)->Row(static_cast<int32_t>(y));
}

}  // namespace

uint8_t PngGetImage(TStream& stream, TImageBits& image) {
  PngIo io;
  io.stream = &stream;
  png_structp png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning,
                                             &io, PngAlloc, PngFree);
  if (!png) return isOutOfMemory;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return isOutOfMemory;
  }
  png_set_read_fn(png, &io, PngReadData);
  PngPicture picture;
  const uint8_t status = DecodePng(png, info, picture);
  png_destroy_read_struct(&png, &info, nullptr);
  if (status != isOk) return status;

  TImageBits result;
  FillBitmapHeader32(result.Header, 0, static_cast<int32_t>(picture.width),
                     -static_cast<int32_t>(picture.height));
  result.Header.XPelsPerMeter = picture.pelsPerMeterX;
  result.Header.YPelsPerMeter = picture.pelsPerMeterY;
  result.Header.SizeImage = static_cast<uint32_t>(picture.size);
  result.Bits.reset(picture.bits);
  result.Size = picture.size;
  image = std::move(result);
  return isOk;
}

uint8_t PngSaveImage(TStream& stream, const TBitmapInfoHeader& header, const uint8_t* bits,
                     int32_t) {
  uint64_t rowBytes = 0, size = 0;
  if (!BitmapBitsSize(header, rowBytes, size)) return isUnsupported;
  if (!bits) return isBadData;
  PngBlock block;
  block.bits = bits;
  block.rowBytes = rowBytes;
  block.height = static_cast<png_uint_32>(header.Height < 0 ? -header.Height : header.Height);
  block.topDown = header.Height < 0;
  PngSource source;
  source.width = static_cast<png_uint_32>(header.Width);
  source.height = block.height;
  source.alpha = header.BitCount == 32;
  source.bytesPerPixel = source.alpha ? 4 : 3;
  source.pelsPerMeterX = header.XPelsPerMeter;
  source.pelsPerMeterY = header.YPelsPerMeter;
  source.row = PngBlockRow;
  source.context = &block;
  return WritePng(stream, source);
}

uint8_t PngSaveRows(TStream& stream, const TImageRows& rows) {
  if (rows.Width <= 0 || rows.Height <= 0 || rows.Width > kMaxImageSide ||
      rows.Height > kMaxImageSide || !rows.Row)
    return isUnsupported;
  PngSource source;
  source.width = static_cast<png_uint_32>(rows.Width);
  source.height = static_cast<png_uint_32>(rows.Height);
  source.alpha = rows.Alpha;
  source.bytesPerPixel = 4;
  source.pelsPerMeterX = rows.PelsPerMeterX;
  source.pelsPerMeterY = rows.PelsPerMeterY;
  source.row = PngRowsRow;
  source.context = &rows;
  return WritePng(stream, source);
}

}  // namespace kp
