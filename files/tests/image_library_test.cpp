// The image library: PNG and JPEG pictures made here with libpng and
// libjpeg-turbo read right; saved pictures read back; damaged and hostile
// pictures give no image; failed saves keep the old file.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstdio>  // before jpeglib.h

#include <jpeglib.h>

#include <csetjmp>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "files/image_import.h"
#include "files/image_library.h"
#include "testing/files/file_test_support.h"
#include "raster/dib.h"
#include "raster/files.h"
#include "raster/memory.h"
#include "testing/raster/temp_dir.h"

namespace kp::testing {
namespace {

using test::TempDir;

// ---- PNG fixtures ----

struct PngFixture {
  uint32_t width = 0, height = 0;
  // The colour type and depth decide how the bytes in rows are read: a grey row of depth 2 packs
  // four pixels into a byte, high bits first, and a 16-bit sample is two bytes, high byte first.
  int colour = PNG_COLOR_TYPE_RGB, depth = 8;
  bool interlaced = false;
  std::vector<png_color> palette;
  std::vector<uint8_t> paletteAlpha;  // tRNS of a palette picture
  // Negative leaves the tRNS chunk out; 0 cannot mean that, since black is a valid transparent
  // grey.
  int trnsGray = -1;                  // tRNS of a grey picture
  // The same value serves both axes; 0 writes no pHYs chunk, and the reader is then expected to
  // report a resolution of 0.
  uint32_t pelsPerMeter = 0;
  // Needs height rows, each long enough for width pixels at the given colour and depth: libpng
  // takes only a pointer and works out the row length from the header.
  std::vector<std::vector<uint8_t>> rows;  // as PNG stores them
};

// libpng's write callback. The io pointer is the string that WritePng hands to png_set_write_fn,
// so the encoded file gathers there piece by piece.
void AppendPng(png_structp png, png_bytep data, size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<char*>(data), length);
}

bool WritePng(const PngFixture& fixture, std::string* out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // A libpng error jumps back here with a nonzero result, so a fixture libpng rejects ends as
  // false with both structs freed. What was written before the error stays in the string.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, out, AppendPng, nullptr);
  png_set_IHDR(png, info, fixture.width, fixture.height, fixture.depth, fixture.colour,
               fixture.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // The optional chunks have to be set before png_write_info, which writes the chunks that precede
  // the pixel data.
  if (!fixture.palette.empty())
    png_set_PLTE(png, info, fixture.palette.data(), static_cast<int>(fixture.palette.size()));
  if (!fixture.paletteAlpha.empty())
    png_set_tRNS(png, info, fixture.paletteAlpha.data(), static_cast<int>(fixture.paletteAlpha.size()),
                 nullptr);
  if (fixture.trnsGray >= 0) {
    // A grey tRNS is one colour rather than a table: pixels of exactly this value are transparent
    // and the rest are opaque.
    png_color_16 gray{};
    gray.gray = static_cast<png_uint_16>(fixture.trnsGray);
    png_set_tRNS(png, info, nullptr, 0, &gray);
  }
  if (fixture.pelsPerMeter)
    png_set_pHYs(png, info, fixture.pelsPerMeter, fixture.pelsPerMeter, PNG_RESOLUTION_METER);
  png_write_info(png, info);
  // Gives 7 passes for Adam7 and 1 otherwise. The full set of rows is passed in on every pass, and
  // libpng picks out the pixels that belong to it.
  const int passes = png_set_interlace_handling(png);
  for (int pass = 0; pass < passes; ++pass)
    for (const auto& row : fixture.rows) png_write_row(png, row.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

// A failed write is reported with EXPECT, so the calling test goes on with whatever bytes were
// produced.
std::string MakePng(const PngFixture& fixture) {
  std::string out;
  EXPECT_TRUE(WritePng(fixture, &out));
  return out;
}

// The picture read from bytes; status and the top-down raster.
uint8_t ReadPicture(const std::string& bytes, TImageFileKind kind, std::unique_ptr<TMTC>& image,
                    int32_t* dpi = nullptr) {
  TMemoryStream stream;
  LoadStream(stream, bytes);
  TImageBits bits;
  // Stays as the answer for a kind that none of the three readers below handles.
  uint8_t status = isUnsupported;
  if (kind == TImageFileKind::Png) status = PngGetImage(stream, bits);
  if (kind == TImageFileKind::Jpeg) status = JpegGetImage(stream, bits);
  if (kind == TImageFileKind::Bmp) status = BmpGetImage(stream, bits);
  // On failure the caller's image is left untouched, so a test that reuses one pointer still holds
  // the earlier picture; the status is what counts.
  if (status != isOk) return status;
  EXPECT_TRUE(bits.Bits);
  image = ConvertTo32(bits.Header, bits.Bits.get(), bits.Size);
  if (dpi) *dpi = DpiFromBitmapHeader(bits.Header);
  // ConvertTo32 gives no reason when it returns null, so any such result is reported as out of
  // memory.
  return image ? isOk : isOutOfMemory;
}

// The chunk at a PNG's offset with its CRC made right again after a patch.
void FixCrc(std::string& png, size_t chunkAt) {
  // PNG numbers are big-endian, hence the byte swaps around Get32 and Put32. The CRC covers the
  // chunk's type and data but not its length field: for the header chunk at 8 with 13 data bytes,
  // it runs over bytes 12 to 28 and is stored at 29.
  const uint32_t length = __builtin_bswap32(Get32(png, chunkAt));
  const uint32_t crc = static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(png.data() + chunkAt + 4), length + 4));
  Put32(png, chunkAt + 8 + length, __builtin_bswap32(crc));
}

TEST(PngRead, KindsBecomeBgra) {
  struct Case {
    const char* what;
    PngFixture fixture;
    std::vector<uint32_t> pixels;  // B, G, R, A as 0xAARRGGBB, rows top-down
    int32_t dpi;
  };
  std::vector<Case> cases;
  {
    PngFixture s;
    s.width = 3, s.height = 1, s.colour = PNG_COLOR_TYPE_PALETTE;
    s.palette = {{10, 20, 30}, {200, 100, 50}, {1, 2, 3}};
    // Shorter than the palette on purpose: the third entry has no alpha of its own and must come
    // out opaque.
    s.paletteAlpha = {255, 0x40};
    s.rows = {{0, 1, 2}};
    cases.push_back({"palette with tRNS", s, {0xFF0A141E, 0x40C86432, 0xFF010203}, 0});
  }
  {
    PngFixture s;
    s.width = 4, s.height = 1, s.colour = PNG_COLOR_TYPE_GRAY, s.depth = 2;
    // 0x1B is 00 01 10 11 in bits. Two-bit grey spreads over 0 to 255 in steps of 85, which gives
    // 00, 55, AA and FF.
    s.rows = {{0x1B}};  // 0, 1, 2, 3
    // 3780 pixels per metre × 0.0254 is 96.01, so 96 dots per inch.
    s.pelsPerMeter = 3780;
    cases.push_back({"grey 2-bit with pHYs", s, {0xFF000000, 0xFF555555, 0xFFAAAAAA, 0xFFFFFFFF}, 96});
  }
  {
    PngFixture s;
    s.width = 2, s.height = 1, s.colour = PNG_COLOR_TYPE_GRAY;
    // Grey 50 (0x32) gets alpha 0 but keeps its colour, while its neighbour 51 stays opaque.
    s.trnsGray = 50;
    s.rows = {{50, 51}};
    cases.push_back({"grey with tRNS", s, {0x00323232, 0xFF333333}, 0});
  }
  {
    PngFixture s;
    s.width = 2, s.height = 1, s.colour = PNG_COLOR_TYPE_RGB_ALPHA, s.depth = 16;
    // Both bytes of every sample are equal, so the expected 8-bit value is the same whether the
    // reader drops the low byte or rounds.
    s.rows = {{0x12, 0x12, 0x34, 0x34, 0x56, 0x56, 0x80, 0x80, 0xFF, 0xFF, 0, 0, 0xAB, 0xAB, 0xFF, 0xFF}};
    // 11811 × 0.0254 is 299.9994: the expected 300 holds only if the conversion rounds instead of
    // cutting off.
    s.pelsPerMeter = 11811;
    cases.push_back({"16-bit RGBA", s, {0x80123456, 0xFFFF00AB}, 300});
  }
  {
    PngFixture s;
    // Adam7 works in tiles of 8 × 8. A width of 9 reaches one column into a second tile and a
    // height of 7 stops short of a full one, so passes with partial rows are covered.
    s.width = 9, s.height = 7, s.interlaced = true;
    std::vector<uint32_t> expected;
    for (uint32_t y = 0; y < 7; ++y) {
      std::vector<uint8_t> row;
      for (uint32_t x = 0; x < 9; ++x) {
        // The largest values are 160, 180 and 48, so nothing wraps and the expected pixel can be
        // built from the same three bytes.
        const uint8_t r = static_cast<uint8_t>(x * 20), g = static_cast<uint8_t>(y * 30),
                      b = static_cast<uint8_t>(x * y);
        row.insert(row.end(), {r, g, b});
        expected.push_back(0xFF000000u | (r << 16) | (g << 8) | b);
      }
      s.rows.push_back(row);
    }
    cases.push_back({"interlaced RGB", s, expected, 0});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<TMTC> image;
    // Starts at a value no case expects, so a 0 in the check below must have come from the header.
    int32_t dpi = -1;
    ASSERT_EQ(ReadPicture(MakePng(c.fixture), TImageFileKind::Png, image, &dpi), isOk);
    ASSERT_EQ(image->Width, static_cast<int32_t>(c.fixture.width));
    ASSERT_EQ(image->Height, static_cast<int32_t>(c.fixture.height));
    for (size_t i = 0; i < c.pixels.size(); ++i)
      EXPECT_EQ(image->GetPixel(static_cast<int32_t>(i % c.fixture.width), static_cast<int32_t>(i / c.fixture.width)),
                c.pixels[i])
          << i;
    EXPECT_EQ(dpi, c.dpi);
  }
}

TEST(PngRead, DamagedAndHostilePicturesGiveNothing) {
  PngFixture s;
  s.width = 40, s.height = 30;
  for (uint32_t y = 0; y < 30; ++y) {
    std::vector<uint8_t> row;
    // 120 samples make a row of 40 RGB pixels.
    for (uint32_t x = 0; x < 120; ++x) row.push_back(static_cast<uint8_t>(x * y + y));
    s.rows.push_back(row);
  }
  const std::string good = MakePng(s);
  std::unique_ptr<TMTC> image;
  // The undamaged file must read first; otherwise the refusals below would prove nothing.
  ASSERT_EQ(ReadPicture(good, TImageFileKind::Png, image), isOk);

  // Cut anywhere, the end chunk included.
  for (size_t length = 0; length < good.size(); length += 7)
    EXPECT_NE(ReadPicture(good.substr(0, length), TImageFileKind::Png, image), isOk) << length;
  // A damaged CRC of the header.
  std::string crc = good;
  // The header's data starts at 16, with the width in four bytes and the height from 20. Changing
  // a bit there leaves the stored CRC no longer matching the data.
  crc[20] ^= 1;
  EXPECT_NE(ReadPicture(crc, TImageFileKind::Png, image), isOk);
  // Sides beyond the cap, refused before any pixel memory (IHDR at 8).
  std::string wide = good;
  Put32(wide, 16, __builtin_bswap32(100000));
  // With the CRC right again, the refusal has to come from the width and not from the checksum.
  FixCrc(wide, 8);
  EXPECT_NE(ReadPicture(wide, TImageFileKind::Png, image), isOk);
  // Sides within the cap but beyond the memory limit.
  std::string big = good;
  Put32(big, 16, __builtin_bswap32(30000));
  Put32(big, 20, __builtin_bswap32(30000));
  FixCrc(big, 8);
  {
    // 30000 × 30000 pixels of 4 bytes are 3.6 billion bytes against a limit of 64 MiB. The limit
    // holds for this scope only, so the status can be checked exactly without using up real
    // memory.
    ScopedMemoryLimits limits(uint64_t{64} << 20);
    EXPECT_EQ(ReadPicture(big, TImageFileKind::Png, image), isOutOfMemory);
  }
  EXPECT_NE(ReadPicture("not a picture at all", TImageFileKind::Png, image), isOk);
}

// ---- JPEG fixtures ----

struct JpegFixture {
  uint32_t width = 16, height = 16;
  J_COLOR_SPACE in = JCS_RGB;
  // Lets a test store a colour space other than the one libjpeg would pick, such as YCCK for CMYK
  // input.
  J_COLOR_SPACE stored = JCS_UNKNOWN;  // JCS_UNKNOWN: the default for in
  int components = 3;
  bool progressive = false;
  // As in the JFIF header: 0 is no unit, 1 dots per inch, 2 dots per centimetre. With 0 the
  // density is only an aspect ratio, and the expected resolution is 0.
  uint8_t densityUnit = 0;
  uint16_t density = 1;
  std::vector<uint8_t> pixels;  // width × height × components
};

struct JpegFail {
  // Must stay the first member: libjpeg knows only this part, and JpegFailExit casts its address
  // back to the whole struct.
  jpeg_error_mgr pub;
  jmp_buf jump;
};
// libjpeg requires that error_exit does not return, and its default ends the process. The jump
// takes control back to the setjmp in WriteJpeg.
void JpegFailExit(j_common_ptr cinfo) { longjmp(reinterpret_cast<JpegFail*>(cinfo->err)->jump, 1); }

bool WriteJpeg(const JpegFixture& fixture, unsigned char** buffer, unsigned long* size) {
  // Zeroed so that jpeg_destroy_compress has no stray pointers to follow if an error strikes
  // before the struct is fully set up.
  jpeg_compress_struct cinfo{};
  JpegFail error;
  cinfo.err = jpeg_std_error(&error.pub);
  error.pub.error_exit = JpegFailExit;
  if (setjmp(error.jump)) {
    jpeg_destroy_compress(&cinfo);
    return false;
  }
  jpeg_create_compress(&cinfo);
  // The buffer starts out null, so libjpeg allocates it with malloc and enlarges it as needed; the
  // caller owns it and releases it with free.
  jpeg_mem_dest(&cinfo, buffer, size);
  cinfo.image_width = fixture.width;
  cinfo.image_height = fixture.height;
  cinfo.input_components = fixture.components;
  cinfo.in_color_space = fixture.in;
  // Needs in_color_space to be set, and resets the colour space, quality, scan script and density.
  // The settings below would be lost if they came before it.
  jpeg_set_defaults(&cinfo);
  if (fixture.stored != JCS_UNKNOWN) jpeg_set_colorspace(&cinfo, fixture.stored);
  jpeg_set_quality(&cinfo, 95, TRUE);
  // The scan script depends on the number and kind of stored components, so it comes after the
  // colour space.
  if (fixture.progressive) jpeg_simple_progression(&cinfo);
  cinfo.density_unit = fixture.densityUnit;
  cinfo.X_density = cinfo.Y_density = fixture.density;
  jpeg_start_compress(&cinfo, TRUE);
  // jpeg_write_scanlines advances next_scanline, which is what ends the loop.
  while (cinfo.next_scanline < fixture.height) {
    JSAMPROW row = const_cast<JSAMPROW>(fixture.pixels.data() +
                                        size_t{cinfo.next_scanline} * fixture.width * fixture.components);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

std::string MakeJpeg(const JpegFixture& fixture) {
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  EXPECT_TRUE(WriteJpeg(fixture, &buffer, &size));
  std::string out(reinterpret_cast<char*>(buffer), size);
  std::free(buffer);
  return out;
}

// One colour over 16 × 16 pixels: without edges, compression changes the values very little, and a
// single pixel can stand for the whole picture.
JpegFixture Flat(J_COLOR_SPACE in, int components, std::vector<uint8_t> value) {
  JpegFixture s;
  s.in = in;
  s.components = components;
  for (uint32_t i = 0; i < s.width * s.height; ++i) s.pixels.insert(s.pixels.end(), value.begin(), value.end());
  return s;
}

// Compares the four bytes one at a time, alpha included; comparing the whole words would weigh an
// error in red far above one in blue.
void ExpectNear(uint32_t pixel, uint32_t expected, int tolerance) {
  for (int shift = 0; shift < 32; shift += 8) {
    const int a = static_cast<int>((pixel >> shift) & 0xFF), b = static_cast<int>((expected >> shift) & 0xFF);
    EXPECT_NEAR(a, b, tolerance) << std::hex << pixel << " vs " << expected;
  }
}

TEST(JpegRead, KindsAndDensity) {
  struct Case {
    const char* what;
    JpegFixture fixture;
    uint32_t pixel;
    int32_t dpi;
  };
  std::vector<Case> cases;
  cases.push_back({"grey", Flat(JCS_GRAYSCALE, 1, {90}), 0xFF5A5A5A, 0});
  {
    // Adobe CMYK stores inverted inks: 255 is no ink.
    JpegFixture s = Flat(JCS_CMYK, 4, {255, 128, 0, 255});
    // With black at 255 the other inks pass straight through as red, green and blue: 255, 128, 0
    // becomes FF 80 00.
    s.stored = JCS_CMYK;
    cases.push_back({"CMYK", s, 0xFFFF8000, 0});
  }
  {
    // No cyan, magenta or yellow, so black alone sets the grey: 100 is 0x64 in all three channels.
    JpegFixture s = Flat(JCS_CMYK, 4, {255, 255, 255, 100});
    s.stored = JCS_YCCK;
    cases.push_back({"YCCK", s, 0xFF646464, 0});
  }
  {
    JpegFixture s = Flat(JCS_RGB, 3, {200, 40, 90});
    s.progressive = true;
    s.densityUnit = 1;
    s.density = 300;
    cases.push_back({"progressive with dots per inch", s, 0xFFC8285A, 300});
  }
  {
    JpegFixture s = Flat(JCS_RGB, 3, {10, 250, 128});
    s.densityUnit = 2;
    // 118 × 2.54 is 299.72, which rounds to 300.
    s.density = 118;
    cases.push_back({"dots per centimetre", s, 0xFF0AFA80, 300});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<TMTC> image;
    int32_t dpi = -1;
    ASSERT_EQ(ReadPicture(MakeJpeg(c.fixture), TImageFileKind::Jpeg, image, &dpi), isOk);
    ASSERT_EQ(image->Width, 16);
    ASSERT_EQ(image->Height, 16);
    ExpectNear(image->GetPixel(5, 9), c.pixel, 4);
    EXPECT_EQ(dpi, c.dpi);
  }
}

// The offset of the last start-of-scan marker and of the end marker.
void ScanMarkers(const std::string& jpeg, size_t& lastScan, size_t& end) {
  // Both offsets stay 0 if no marker is found, and the last match wins. Inside compressed data an
  // FF byte is followed by a stuffed 00, so picture data cannot be taken for one of these markers.
  lastScan = end = 0;
  for (size_t i = 0; i + 1 < jpeg.size(); ++i) {
    if (static_cast<uint8_t>(jpeg[i]) != 0xFF) continue;
    const uint8_t m = static_cast<uint8_t>(jpeg[i + 1]);
    if (m == 0xDA) lastScan = i;
    if (m == 0xD9) end = i;
  }
}

TEST(JpegRead, DamagedAndHostilePicturesGiveNothing) {
  JpegFixture s = Flat(JCS_RGB, 3, {0, 0, 0});
  s.width = s.height = 64;
  s.pixels.clear();
  // The first two channels vary, red wrapping at 256, so that the scans carry real data and a cut
  // falls inside it.
  for (uint32_t i = 0; i < 64 * 64; ++i)
    s.pixels.insert(s.pixels.end(), {static_cast<uint8_t>(i * 37), static_cast<uint8_t>(i >> 4), 99});
  // Gives the file several scans and an SOF2 frame header, which the patches below look for.
  s.progressive = true;
  const std::string good = MakeJpeg(s);
  std::unique_ptr<TMTC> image;
  ASSERT_EQ(ReadPicture(good, TImageFileKind::Jpeg, image), isOk);

  // A picture cut short is refused, not padded with grey.
  for (size_t length : {good.size() / 3, good.size() * 2 / 3, good.size() - 2})
    EXPECT_NE(ReadPicture(good.substr(0, length), TImageFileKind::Jpeg, image), isOk) << length;
  EXPECT_NE(ReadPicture("\xFF\xD8\xFF", TImageFileKind::Jpeg, image), isOk);

  // Sides beyond the cap (SOF2 holds height at +5, width at +7).
  const size_t sof = good.find("\xFF\xC2");
  ASSERT_NE(sof, std::string::npos);
  std::string tall = good;
  // JPEG stores the height high byte first: EA 60 is 60000.
  tall[sof + 5] = static_cast<char>(0xEA);  // 60000
  tall[sof + 6] = static_cast<char>(0x60);
  EXPECT_EQ(ReadPicture(tall, TImageFileKind::Jpeg, image), isTooLarge);

  // 12-bit samples (SOF2's precision byte at +4): a kind not read, named.
  std::string twelve = good;
  twelve[sof + 4] = 12;
  {
    TMemoryStream stream;
    LoadStream(stream, twelve);
    TImageBits bits;
    // The optional third argument receives what was unsupported and its value, here the sample
    // depth of 12; no pixels are handed back.
    TUnsupportedContent named;
    EXPECT_EQ(JpegGetImage(stream, bits, &named), isUnsupported);
    EXPECT_FALSE(bits.Bits);
    EXPECT_EQ(named.What, TUnsupportedContent::TWhat::ChannelDepth);
    EXPECT_EQ(named.Value, 12);
  }

  // Scans beyond the cap: the last scan repeated.
  size_t lastScan = 0, end = 0;
  ScanMarkers(good, lastScan, end);
  ASSERT_GT(end, lastScan);
  // Runs from the last start-of-scan marker up to, but not including, the end marker, so copies
  // can be put in front of the end and the file remains well formed.
  const std::string scan = good.substr(lastScan, end - lastScan);
  auto repeated = [&](int n) {
    std::string b = good.substr(0, end);
    for (int i = 0; i < n; ++i) b += scan;
    return b + good.substr(end);
  };
  // Many repeated scans are still accepted, which shows that the refusal on the next line comes
  // from their number and not from the repetition.
  EXPECT_EQ(ReadPicture(repeated(50), TImageFileKind::Jpeg, image), isOk);
  EXPECT_NE(ReadPicture(repeated(kMaxJpegScans + 10), TImageFileKind::Jpeg, image), isOk);
}

// ---- saving ----

// A picture with every channel varying, and alpha.
std::unique_ptr<TMTC> Pattern(int32_t w, int32_t h) {
  // At 37 × 23 the colours fit their bytes and only alpha wraps (up to 346). At 300 × 200 the
  // fields run into one another, which does no harm: that picture serves to fill files and its
  // pixels are not compared.
  auto picture = std::make_unique<TMTC>(w, h);
  TMTC& raster = *picture;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      *reinterpret_cast<uint32_t*>(raster.PixelAddress(x, y)) =
          (static_cast<uint32_t>(x * 9 + y) << 24) | (static_cast<uint32_t>(x * 5) << 16) |
          (static_cast<uint32_t>(y * 3) << 8) | static_cast<uint32_t>(x ^ y);
  return picture;
}

TEST(ImageSave, SavedPicturesReadBack) {
  TempDir dir;
  const std::unique_ptr<TMTC> picture = Pattern(37, 23);
  const TMTC& raster = *picture;
  TBitmapInfoHeader header24, header32;
  GuardedPtr<uint8_t> bits24, bits32;
  // The two exports carry different resolutions, 150 and 200, so a mixed-up header would show in
  // the dpi check.
  ASSERT_TRUE(raster.ExportDib24(150, header24, bits24));
  ASSERT_TRUE(raster.ExportDib32(200, {0, 0, 37, 23}, header32, bits32));

  struct Case {
    const char* name;
    const TBitmapInfoHeader* header;
    const uint8_t* bits;
    bool alpha;
    int32_t dpi;
  } pngs[] = {{"a.png", &header24, bits24.get(), false, 150}, {"b.png", &header32, bits32.get(), true, 200},
              {"c.bmp", &header24, bits24.get(), false, 150}, {"d.bmp", &header32, bits32.get(), true, 200}};
  for (const Case& c : pngs) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File(c.name);
    const bool png = std::string(c.name).find(".png") != std::string::npos;
    ASSERT_EQ(png ? PngSaveImage(path, *c.header, c.bits) : BmpSaveImage(path, *c.header, c.bits), isOk);
    int32_t dpi = 0;
    std::unique_ptr<TMTC> back = ImportImageFile(path, &dpi);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->Width, 37);
    ASSERT_EQ(back->Height, 23);
    EXPECT_EQ(dpi, c.dpi);
    for (int32_t y = 0; y < 23; ++y)
      for (int32_t x = 0; x < 37; ++x) {
        // The 24-bit export has no alpha, so its pictures must read back opaque whatever alpha the
        // source had.
        const uint32_t expected = c.alpha ? raster.GetPixel(x, y) : (raster.GetPixel(x, y) | 0xFF000000u);
        ASSERT_EQ(back->GetPixel(x, y), expected) << x << "," << y;
      }
  }

  // JPEG: size and resolution exactly, the picture closely; monochrome
  // gives grey, progressive reads the same.
  TMTC smooth(40, 24);
  for (int32_t y = 0; y < 24; ++y)
    for (int32_t x = 0; x < 40; ++x)
      *reinterpret_cast<uint32_t*>(smooth.PixelAddress(x, y)) = 0xFF000000u | (x * 6 << 16) | (y * 10 << 8) | 77;
  TBitmapInfoHeader header;
  GuardedPtr<uint8_t> bits;
  ASSERT_TRUE(smooth.ExportDib32(300, {0, 0, 40, 24}, header, bits));
  struct JpegCase {
    TJpegWriterOptions options;
    bool grey;
  } jpegs[] = {{{0, 0, 0, 95, 0}, false}, {{-1, 0, -1, 90, 20}, false}, {{0, -1, 0, 95, 0}, true}};
  for (const JpegCase& c : jpegs) {
    const std::string path = dir.File("e.jpg");
    ASSERT_EQ(JpegSaveImage(path, header, bits.get(), c.options), isOk);
    const std::string file = TempDir::Read(path);
    // FF C2 opens the frame header of a progressive file, so the marker must be there exactly when
    // the option is set.
    EXPECT_EQ(file.find("\xFF\xC2") != std::string::npos, c.options.Progressive != 0);
    int32_t dpi = 0;
    std::unique_ptr<TMTC> back = ImportImageFile(path, &dpi);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Width, 40);
    EXPECT_EQ(back->Height, 24);
    EXPECT_EQ(dpi, 300);
    const uint32_t p = smooth.GetPixel(20, 12);
    // The weights add up to 65536, so the shift by 16 divides by their sum. The pixel is (120,
    // 120, 77), which gives 115; multiplying by 0x010101 copies that into all three channels.
    const uint32_t gray = ((p >> 16 & 0xFF) * 19595 + (p >> 8 & 0xFF) * 38469 + (p & 0xFF) * 7472) >> 16;
    ExpectNear(back->GetPixel(20, 12), c.grey ? 0xFF000000u | gray * 0x010101u : p, 12);
  }
}

// A save that fails part-way leaves the file that was there, for each
// writer.
TEST(ImageSave, FailedSavesKeepTheOldFile) {
  TempDir dir;
  const std::unique_ptr<TMTC> picture = Pattern(300, 200);
  const TMTC& raster = *picture;
  TBitmapInfoHeader header;
  GuardedPtr<uint8_t> bits;
  // 240000 bytes of busy pixels, chosen so that each format overruns the 3000-byte limit part-way
  // through its write.
  ASSERT_TRUE(raster.ExportDib32(96, {0, 0, 300, 200}, header, bits));
  for (const char* name : {"x.png", "x.jpg", "x.bmp"}) {
    SCOPED_TRACE(name);
    const std::string path = dir.File(name);
    TempDir::Write(path, "the old picture");
    uint8_t status;
    {
      // Limited to this scope, so that the checks after it and the next old picture are not
      // affected.
      ScopedFileSizeLimit limit(3000);
      const std::string n(name);
      if (n == "x.png")
        status = PngSaveImage(path, header, bits.get());
      else if (n == "x.jpg")
        status = JpegSaveImage(path, header, bits.get(), {0, 0, 0, 100, 0});
      else
        status = BmpSaveImage(path, header, bits.get());
    }
    EXPECT_EQ(status, isWriteFailed);
    EXPECT_EQ(TempDir::Read(path), "the old picture");
  }
  // Only the three targets may remain; a partly written temporary file would show up in this list.
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"x.bmp", "x.jpg", "x.png"}));
}

// ---- import by extension ----

TEST(ImageImport, ExtensionsChooseTheReader) {
  struct Case {
    const char* path;
    TImageFileKind kind;
  } cases[] = {{"a.bmp", TImageFileKind::Bmp},   {"a.JPEG", TImageFileKind::Jpeg},
               {"a.jpg", TImageFileKind::Jpeg},  {"a.Jpe", TImageFileKind::Jpeg},
               {"a.jif", TImageFileKind::Jpeg},  {"a.jfif", TImageFileKind::Jpeg},
               {"a.jfi", TImageFileKind::Jpeg},  {"a.PNG", TImageFileKind::Png},
               {"a.psd", TImageFileKind::Psd},   {"a.tif", TImageFileKind::None},
               {"a.png.txt", TImageFileKind::None}, {"dir.png/a", TImageFileKind::None},
               {"png", TImageFileKind::None}};
  // The match ignores case and takes only the last extension of the file name itself: a dot in a
  // folder name does not count, nor does a name without a dot.
  for (const Case& c : cases) EXPECT_EQ(ImageFileKindOf(c.path), c.kind) << c.path;

  // The same PNG bytes under each name: only the names that choose PNG read.
  TempDir dir;
  PngFixture s;
  s.width = 2, s.height = 2;
  s.rows = {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}};
  const std::string png = MakePng(s);
  for (const char* name : {"a.PNG", "a.tif", "a.psd", "a.jpg"}) {
    TempDir::Write(dir.File(name), png);
    // The reader goes by the name and does not fall back on the content: PNG bytes called a.jpg
    // reach the JPEG reader and fail there.
    const bool reads = std::string(name) == "a.PNG";
    EXPECT_EQ(ImportImageFile(dir.File(name)) != nullptr, reads) << name;
  }
  TRasterSize size{7, 7};
  EXPECT_FALSE(ImportPsdPreview(dir.File("a.PNG"), size));
  EXPECT_FALSE(ImportImageFile(dir.File("missing.png")));
}

// Both row orders and both depths come out top row first.
TEST(ImageImport, ConvertTo32RowOrders) {
  TBitmapInfoHeader h{};
  h.Size = 40;
  h.Width = 2;
  h.Height = 2;  // bottom-up
  h.Planes = 1;
  h.BitCount = 24;
  // Rows are padded to a multiple of 4 bytes: two pixels take 6, and two zeros follow. The bytes
  // of a pixel are in the order blue, green, red.
  const uint8_t bits24[] = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
  std::unique_ptr<TMTC> up = ConvertTo32(h, bits24, sizeof bits24);
  ASSERT_TRUE(up);
  // The positive height puts the bottom row first, so the top left pixel is the second stored
  // row's 7, 8, 9, and the bottom right one is 4, 5, 6 from the first.
  EXPECT_EQ(up->GetPixel(0, 0), 0xFF090807u);
  EXPECT_EQ(up->GetPixel(1, 1), 0xFF060504u);
  // A negative height means that the top row is stored first, so the same bytes now begin with the
  // top left pixel.
  h.Height = -2;
  std::unique_ptr<TMTC> down = ConvertTo32(h, bits24, sizeof bits24);
  ASSERT_TRUE(down);
  EXPECT_EQ(down->GetPixel(0, 0), 0xFF030201u);
  // Too few bits, or a depth it cannot take.
  EXPECT_FALSE(ConvertTo32(h, bits24, sizeof bits24 - 1));
  h.BitCount = 8;
  EXPECT_FALSE(ConvertTo32(h, bits24, sizeof bits24));
}

}  // namespace
}  // namespace kp::testing
