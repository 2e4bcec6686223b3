// JPEG through libjpeg-turbo.
//
// The library reports errors through error_exit, which longjmps back to the
// routine that drives it (DecodeJpeg, EncodeJpeg); those hold no object with
// a destructor and keep their allocations in volatile raw pointers. The
// source manager refuses a stream that ends early (the library's own would
// warn and pad the picture with grey), and the progress monitor stops a
// progressive picture with more than kMaxJpegScans scans.
#include <cstdio>  // jpeglib.h needs FILE and size_t first

#include <jerror.h>
#include <jpeglib.h>

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <memory>
#include <cstring>

#include "files/image_library.h"
#include "raster/geometry.h"
#include "raster/pixelops.h"

namespace kp {
namespace {

constexpr size_t kBufferBytes = 16384;

// pub has to stay the first member: the library hands back a pointer to it, and the callbacks cast
// that to the whole struct to reach jump and writeFailed. The source and destination managers
// below rely on the same layout.
struct JpegError {
  jpeg_error_mgr pub;
  jmp_buf jump;
  bool writeFailed;
};

// Must not return, since ERREXIT and the library's own error paths count on control never coming
// back.
void JpegErrorExit(j_common_ptr cinfo) { longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1); }
void JpegQuiet(j_common_ptr, int) {}
void JpegQuietMessage(j_common_ptr) {}

// jpeg_std_error fills the whole manager with defaults, so it comes before the replacements. The
// jump buffer is not set here: each setjmp does that, and the latest one wins.
void InitError(JpegError& error) {
  jpeg_std_error(&error.pub);
  error.pub.error_exit = JpegErrorExit;
  error.pub.emit_message = JpegQuiet;
  error.pub.output_message = JpegQuietMessage;
  error.writeFailed = false;
}

// ---- reading from a stream ----

struct JpegSource {
  jpeg_source_mgr pub;
  TStream* stream;
  JOCTET buffer[kBufferBytes];
};

// Nothing to prepare: the buffer starts out empty, so the decoder's first read calls SourceFill.
void SourceInit(j_decompress_ptr) {}
// Either delivers at least one byte or leaves through ERREXIT; FALSE, which would suspend the
// decoder, is not returned.
boolean SourceFill(j_decompress_ptr cinfo) {
  auto* source = reinterpret_cast<JpegSource*>(cinfo->src);
  const int64_t n = source->stream->Read(source->buffer, kBufferBytes);
  // The end of the stream before the end of the picture is an error here.
  if (n <= 0) ERREXIT(cinfo, JERR_INPUT_EOF);
  source->pub.next_input_byte = source->buffer;
  source->pub.bytes_in_buffer = static_cast<size_t>(n);
  return TRUE;
}
// Discards whole buffers until the rest lies in the current one. Skipping 20000 bytes with 5000
// buffered leaves 15000; after a full refill of 16384 the pointer moves on by 15000 and 1384
// remain. A count beyond the end of the stream ends in SourceFill's error.
void SourceSkip(j_decompress_ptr cinfo, long count) {
  if (count <= 0) return;
  auto* source = reinterpret_cast<JpegSource*>(cinfo->src);
  size_t left = static_cast<size_t>(count);
  while (left > source->pub.bytes_in_buffer) {
    left -= source->pub.bytes_in_buffer;
    SourceFill(cinfo);
  }
  source->pub.next_input_byte += left;
  source->pub.bytes_in_buffer -= left;
}
// The stream is left where the last buffer ended, which may be beyond the picture's last byte.
void SourceTerm(j_decompress_ptr) {}

struct JpegScanLimit {
  jpeg_progress_mgr pub;
};
// The library calls this as decoding proceeds; scan 1001 raises an error, which DecodeJpeg returns
// as isBadData. is_decompressor guards the cast, as the callback type serves both directions.
void ScanMonitor(j_common_ptr cinfo) {
  if (cinfo->is_decompressor &&
      reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxJpegScans)
    ERREXIT(cinfo, JERR_NOT_COMPILED);
}

// ---- writing to a stream ----

struct JpegDestination {
  jpeg_destination_mgr pub;
  TStream* stream;
  JOCTET buffer[kBufferBytes];
};

void DestinationInit(j_compress_ptr cinfo) {
  auto* d = reinterpret_cast<JpegDestination*>(cinfo->dest);
  d->pub.next_output_byte = d->buffer;
  d->pub.free_in_buffer = kBufferBytes;
}
// The whole buffer is written whatever free_in_buffer says, as the library's contract for this
// callback asks. The flag is set before ERREXIT because control does not come back.
boolean DestinationEmpty(j_compress_ptr cinfo) {
  auto* d = reinterpret_cast<JpegDestination*>(cinfo->dest);
  if (!d->stream->WriteExact(d->buffer, kBufferBytes)) {
    reinterpret_cast<JpegError*>(cinfo->err)->writeFailed = true;
    ERREXIT(cinfo, JERR_FILE_WRITE);
  }
  d->pub.next_output_byte = d->buffer;
  d->pub.free_in_buffer = kBufferBytes;
  return TRUE;
}
void DestinationTerm(j_compress_ptr cinfo) {
  auto* d = reinterpret_cast<JpegDestination*>(cinfo->dest);
  // With 16000 bytes still free, 384 are pending and get written.
  const size_t n = kBufferBytes - d->pub.free_in_buffer;
  if (!d->stream->WriteExact(d->buffer, static_cast<int64_t>(n))) {
    reinterpret_cast<JpegError*>(cinfo->err)->writeFailed = true;
    ERREXIT(cinfo, JERR_FILE_WRITE);
  }
}

// C, M, Y, K to B, G, R, A in place. Pictures with an Adobe marker store the
// inks inverted (the common case); others store them as they are.
void CmykRowToBgra(uint8_t* row, uint32_t width, bool inverted) {
  for (uint32_t x = 0; x < width; ++x) {
    uint8_t* p = row + 4 * x;
    uint32_t c = p[0], m = p[1], y = p[2], k = p[3];
    if (!inverted) {
      c = 255 - c;
      m = 255 - m;
      y = 255 - y;
      k = 255 - k;
    }
    // In the inverted form 255 means no ink. c = 255, m = 0, y = 0, k = 255 gives B 0, G 0, R 255,
    // pure red; k = 0 makes all three colours 0.
    p[0] = static_cast<uint8_t>(MulDiv255(y, k));
    p[1] = static_cast<uint8_t>(MulDiv255(m, k));
    p[2] = static_cast<uint8_t>(MulDiv255(c, k));
    p[3] = 255;
  }
}

// Plain data with no destructor for a longjmp to skip. bits is set only on success, and the caller
// then owns it.
struct JpegPicture {
  uint8_t* bits = nullptr;
  uint64_t size = 0;
  uint32_t width = 0, height = 0;
  int32_t pelsPerMeterX = 0, pelsPerMeterY = 0;
};

// Unit 1 is dots per inch, 2 dots per centimetre (118 becomes 11800), and 0 gives just an aspect
// ratio, hence no resolution.
int32_t PelsPerMeter(uint8_t unit, uint16_t density) {
  switch (unit) {
    case 1: return PelsPerMeterFromDpi(density);
    case 2: return int32_t{density} * 100;
    default: return 0;
  }
}

// Its setjmp takes over from the one in JpegGetImage, so errors from here on land where bits can
// be freed. cinfo is left for the caller to destroy on every path.
uint8_t DecodeJpeg(jpeg_decompress_struct& cinfo, JpegError& error, JpegPicture& out,
                   TUnsupportedContent* unsupported) {
  // volatile, because a plain local changed after setjmp has an indeterminate value once longjmp
  // returns.
  uint8_t* volatile bits = nullptr;
  if (setjmp(error.jump)) {
    GuardedFree(bits);
    // Samples of another precision than 8 bits: a kind, not damage.
    if (error.pub.msg_code == JERR_BAD_PRECISION) {
      if (unsupported) *unsupported = {TUnsupportedContent::TWhat::ChannelDepth, "JPEG", cinfo.data_precision};
      return isUnsupported;
    }
    return isBadData;
  }
  jpeg_read_header(&cinfo, TRUE);
  const uint32_t width = cinfo.image_width, height = cinfo.image_height;
  if (width == 0 || height == 0) return isBadData;
  if (width > uint32_t(kMaxImageSide) || height > uint32_t(kMaxImageSide)) return isTooLarge;
  const uint64_t size = uint64_t{width} * height * 4;
  if (size > UINT32_MAX || !FitsMemoryLimits(size)) return isTooLarge;
  // The decoder's own working memory (a progressive picture keeps all its
  // coefficients) stays within the same limit.
  cinfo.mem->max_memory_to_use = static_cast<long>(std::min<uint64_t>(GetMemoryLimits().maxBlock, LONG_MAX));
  const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  // The library does not convert CMYK to RGB; YCCK is brought to CMYK and CmykRowToBgra does the
  // rest. Either way a pixel takes four bytes, which the buffer size counts on.
  cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
  jpeg_start_decompress(&cinfo);
  // The buffer is sized from the header's width and height; larger output sizes would write
  // outside it.
  if (cinfo.output_components != 4 || cinfo.output_width != width || cinfo.output_height != height)
    ERREXIT(&cinfo, JERR_BAD_LENGTH);
  bits = static_cast<uint8_t*>(GuardedAlloc(size));
  if (!bits) {
    jpeg_abort_decompress(&cinfo);
    return isOutOfMemory;
  }
  while (cinfo.output_scanline < height) {
    JSAMPROW row = bits + uint64_t{cinfo.output_scanline} * width * 4;
    jpeg_read_scanlines(&cinfo, &row, 1);
    if (cmyk) CmykRowToBgra(row, width, cinfo.saw_Adobe_marker);
  }
  jpeg_finish_decompress(&cinfo);
  if (cinfo.saw_JFIF_marker) {
    out.pelsPerMeterX = PelsPerMeter(cinfo.density_unit, cinfo.X_density);
    out.pelsPerMeterY = PelsPerMeter(cinfo.density_unit, cinfo.Y_density);
  }
  // Handed over only after jpeg_finish_decompress, the last call that can jump back and free bits.
  out.bits = bits;
  out.size = size;
  out.width = width;
  out.height = height;
  return isOk;
}

// The rows of a 24- or 32-bit picture, top row first.
struct JpegRows {
  const uint8_t* bits = nullptr;
  uint64_t rowBytes = 0;
  uint32_t width = 0, height = 0;
  bool topDown = false, alpha = false;
  int32_t dpi = 0;
};

uint8_t EncodeJpeg(jpeg_compress_struct& cinfo, JpegError& error, const JpegRows& rows,
                   const TJpegWriterOptions& options) {
  // A failed stream write has set writeFailed first; other library errors give isBadData.
  if (setjmp(error.jump)) return error.writeFailed ? isWriteFailed : isBadData;
  cinfo.image_width = rows.width;
  cinfo.image_height = rows.height;
  cinfo.input_components = rows.alpha ? 4 : 3;
  cinfo.in_color_space = rows.alpha ? JCS_EXT_BGRX : JCS_EXT_BGR;
  // Needs in_color_space, and resets the other parameters, so the options follow it.
  jpeg_set_defaults(&cinfo);
  if (options.Monochrome) jpeg_set_colorspace(&cinfo, JCS_GRAYSCALE);
  jpeg_set_quality(&cinfo, std::clamp(options.Quality, 0, 100), TRUE);
  if (options.SmoothingOn) cinfo.smoothing_factor = std::clamp(options.Smoothing, 0, 100);
  // Builds its scan script from the component count, so it comes after the colour space is chosen.
  if (options.Progressive) jpeg_simple_progression(&cinfo);
  if (rows.dpi > 0) {
    cinfo.write_JFIF_header = TRUE;
    cinfo.density_unit = 1;
    cinfo.X_density = cinfo.Y_density = static_cast<UINT16>(std::min(rows.dpi, 65535));
  }
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < rows.height) {
    const uint32_t y = cinfo.next_scanline;
    const uint32_t stored = rows.topDown ? y : rows.height - 1 - y;
    JSAMPROW row = const_cast<JSAMPROW>(rows.bits + rows.rowBytes * stored);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  return isOk;
}

}  // namespace

uint8_t JpegGetImage(TStream& stream, TImageBits& image, TUnsupportedContent* unsupported) {
  auto source = std::make_unique<JpegSource>();
  source->pub.init_source = SourceInit;
  source->pub.fill_input_buffer = SourceFill;
  source->pub.skip_input_data = SourceSkip;
  source->pub.resync_to_restart = jpeg_resync_to_restart;
  source->pub.term_source = SourceTerm;
  source->pub.bytes_in_buffer = 0;
  source->pub.next_input_byte = nullptr;
  source->stream = &stream;
  JpegScanLimit monitor{};
  monitor.pub.progress_monitor = ScanMonitor;
  jpeg_decompress_struct cinfo{};
  JpegError error;
  InitError(error);
  cinfo.err = &error.pub;
  // jpeg_create_decompress reports failure through error_exit too.
  if (setjmp(error.jump)) return isOutOfMemory;
  jpeg_create_decompress(&cinfo);
  // Set after creation, because jpeg_create_decompress clears the struct but keeps err.
  cinfo.src = &source->pub;
  cinfo.progress = &monitor.pub;

  JpegPicture picture;
  const uint8_t status = DecodeJpeg(cinfo, error, picture, unsupported);
  // Destroyed for success and failure alike, before the status is looked at.
  jpeg_destroy_decompress(&cinfo);
  if (status != isOk) return status;
  TImageBits result;
  FillBitmapHeader32(result.Header, 0, static_cast<int32_t>(picture.width),
                     -static_cast<int32_t>(picture.height));
  result.Header.XPelsPerMeter = picture.pelsPerMeterX;
  result.Header.YPelsPerMeter = picture.pelsPerMeterY;
  result.Header.SizeImage = static_cast<uint32_t>(picture.size);
  result.Bits.reset(picture.bits);
  result.Size = picture.size;
  // The caller's image changes only here, so a failed read leaves it as it was.
  image = std::move(result);
  return isOk;
}

uint8_t JpegSaveImage(TStream& stream, const TBitmapInfoHeader& header, const uint8_t* bits,
                      const TJpegWriterOptions& options) {
  uint64_t rowBytes = 0, size = 0;
  if (!BitmapBitsSize(header, rowBytes, size)) return isUnsupported;
  if (!bits) return isBadData;
  JpegRows rows;
  rows.bits = bits;
  rows.rowBytes = rowBytes;
  rows.width = static_cast<uint32_t>(header.Width);
  // BitmapBitsSize has refused INT32_MIN, so the negation cannot overflow.
  rows.height = static_cast<uint32_t>(header.Height < 0 ? -header.Height : header.Height);
  rows.topDown = header.Height < 0;
  rows.alpha = header.BitCount == 32;
  rows.dpi = DpiFromBitmapHeader(header);
  if (rows.width > 65500 || rows.height > 65500) return isTooLarge;

  auto destination = std::make_unique<JpegDestination>();
  destination->pub.init_destination = DestinationInit;
  destination->pub.empty_output_buffer = DestinationEmpty;
  destination->pub.term_destination = DestinationTerm;
  destination->stream = &stream;
  jpeg_compress_struct cinfo{};
  JpegError error;
  InitError(error);
  cinfo.err = &error.pub;
  // Covers only jpeg_create_compress; EncodeJpeg sets its own jump target.
  if (setjmp(error.jump)) return isOutOfMemory;
  jpeg_create_compress(&cinfo);
  cinfo.dest = &destination->pub;
  const uint8_t status = EncodeJpeg(cinfo, error, rows, options);
  jpeg_destroy_compress(&cinfo);
  return status;
}

}  // namespace kp
