// The BMP reader: hand-built files of every header, bit count and packing
// it takes, read to their pixels; hostile sizes, offsets and codes refused.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "files/image_import.h"
#include "files/image_library.h"
#include "raster/bytestream.h"
#include "raster/dib.h"

namespace kp::testing {
namespace {

using Pixels = std::vector<uint32_t>;  // top-down, B G R A

// Each test sets just the fields its case is about; the defaults describe a 2 × 2, 24-bit,
// uncompressed file. Fields are written as given, even when they contradict each other, so a
// broken file is built the same way as a good one.
struct Bmp {
  uint32_t headerSize = 40;
  int32_t width = 2, height = 2;
  uint16_t bits = 24, planes = 1;
  uint32_t compression = 0, colourCount = 0;
  int32_t pels = 3780;  // 96 dpi
  std::vector<uint32_t> masks;        // inside the header (52 and up) or after a 40-byte one
  std::vector<uint32_t> palette;      // 0x00RRGGBB
  std::string pixels;                 // as stored
  int64_t offsetShift = 0;            // added to the pixels' offset

  // Header and palette are built first, because the file header in front of them holds the total
  // size and the pixels' offset, both counted from their length. Integers are copied as they lie
  // in memory, which gives the format's byte order on a little-endian machine only.
  std::string Bytes() const {
    std::string h;
    auto u16 = [&h](uint16_t v) { h.append(reinterpret_cast<const char*>(&v), 2); };
    auto u32 = [&h](uint32_t v) { h.append(reinterpret_cast<const char*>(&v), 4); };
    u32(headerSize);
    // The 12-byte header has 16-bit sides and ends after the bit count, so compression,
    // resolution, colour count and masks set in the struct do not reach such a file.
    if (headerSize == 12) {
      u16(uint16_t(width));
      u16(uint16_t(height));
      u16(planes);
      u16(bits);
    } else {
      u32(uint32_t(width));
      u32(uint32_t(height));
      u16(planes);
      u16(bits);
      u32(compression);
      u32(uint32_t(pixels.size()));
      u32(uint32_t(pels));
      u32(uint32_t(pels));
      u32(colourCount);
      u32(0);
      // Past 40 bytes the masks belong to the header, and zeros fill it up to headerSize: 56 takes
      // exactly four values, 124 takes 21. Any other size, 20 included, still gets the 40-byte
      // layout, with masks following it.
      if (headerSize > 40)
        for (size_t i = 0; h.size() < headerSize; ++i) u32(i < masks.size() ? masks[i] : 0);
      else
        for (uint32_t m : masks) u32(m);
    }
    // Entries are stored blue first: 0xFF0000 becomes 00 00 FF and a zero byte, which the 12-byte
    // header's palette goes without.
    for (uint32_t c : palette) {
      h += char(c & 255);
      h += char(c >> 8 & 255);
      h += char(c >> 16 & 255);
      if (headerSize != 12) h += '\0';
    }
    std::string f = "BM";
    const uint32_t size = uint32_t(14 + h.size() + pixels.size());
    // The sum is made in 64 bits so that a negative shift works: 62 with a shift of −12 gives 50,
    // inside a 40-byte header that ends at 54.
    const uint32_t offset = uint32_t(int64_t(14 + h.size()) + offsetShift);
    f.append(reinterpret_cast<const char*>(&size), 4);
    f.append(4, '\0');
    f.append(reinterpret_cast<const char*>(&offset), 4);
    return f + h + pixels;
  }
};

// Appending byte by byte keeps zeros, at which a string made from a plain literal would end.
std::string B(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += char(b);
  return s;
}

// Decodes a file and turns the rows top-down, so that expected pixels can be listed as seen. On a
// refusal out, w and h stay as they were.
uint8_t Read(const std::string& file, Pixels& out, int32_t& w, int32_t& h) {
  TImageBits image;
  const uint8_t status = DecodeBmp(reinterpret_cast<const uint8_t*>(file.data()), file.size(), image);
  if (status != isOk) return status;
  w = image.Header.Width;
  h = image.Header.Height;
  // The decoded image has a positive height, thus its bottom row first, even when the file was
  // stored top-down.
  EXPECT_GT(h, 0) << "bottom-up";
  EXPECT_EQ(image.Size, uint64_t(w) * uint64_t(h) * 4);
  out.assign(size_t(w) * size_t(h), 0);
  // With h = 2, row 0 is taken from offset w * 4, the last row in memory. Rows have no padding at
  // 4 bytes a pixel.
  for (int32_t y = 0; y < h; ++y)
    std::memcpy(&out[size_t(y) * w], image.Bits.get() + uint64_t(h - 1 - y) * w * 4, size_t(w) * 4);
  return status;
}

// Written as 0xAARRGGBB. kNone, with alpha 0 too, is what pixels skipped by run-length codes must
// hold.
constexpr uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu, kWhite = 0xFFFFFFFFu,
                   kBlack = 0xFF000000u, kNone = 0;

TEST(BmpReader, KindsInCommonUse) {
  struct Case {
    const char* what;
    Bmp bmp;
    int32_t w, h;
    // Top row first, whatever the file's order. Field values scale to 0..255 rounding down: in the
    // 5-6-5 case blue is 16 of 31, and 16 * 255 / 31 gives 131, or 0x83.
    Pixels expected;
  };
  const std::vector<uint32_t> rgbw = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
  // The RLE8 case traced, from the bottom row: 2,0 is two reds; 0,3,1,2,3,0 is a literal of green,
  // blue and white plus a pad byte, whose white falls past the width of 4 and is dropped; 0,0 ends
  // the line; 0,2,1,1 moves one right and one up, to the top row; 1,3 puts one white there; 0,1
  // ends. In the RLE4 case 3,0x12 alternates green, blue, green, and the literal's third index is
  // likewise past the width of 5.
  Case cases[] = {
      {"24 bits, bottom-up", {.pixels = B({0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0})}, 2, 2,
       {kBlue, kWhite, kRed, kGreen}},
      {"24 bits, top-down", {.height = -2, .pixels = B({0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0})},
       2, 2, {kRed, kGreen, kBlue, kWhite}},
      {"OS/2 core, 24 bits", {.headerSize = 12, .width = 1, .height = 2, .pixels = B({0, 0, 255, 0, 255, 0, 0, 0})},
       1, 2, {kBlue, kRed}},
      {"OS/2 core, 8-bit palette of 3-byte entries",
       {.headerSize = 12, .width = 3, .height = 1, .bits = 8, .palette = rgbw, .pixels = B({3, 1, 0, 0})}, 3, 1,
       {kWhite, kGreen, kRed}},
      {"1 bit across a byte",
       {.width = 9, .height = 1, .bits = 1, .palette = {0x000000, 0xFFFFFF}, .pixels = B({0xA5, 0x80, 0, 0})}, 9, 1,
       {kWhite, kBlack, kWhite, kBlack, kBlack, kWhite, kBlack, kWhite, kWhite}},
      {"4 bits", {.width = 3, .height = 1, .bits = 4, .palette = rgbw, .pixels = B({0x12, 0x30, 0, 0})}, 3, 1,
       {kGreen, kBlue, kWhite}},
      {"8 bits, short palette: indices past it are black",
       {.width = 3, .height = 1, .bits = 8, .colourCount = 2, .palette = {0xFF0000, 0x00FF00},
        .pixels = B({1, 0, 7, 0})},
       3, 1, {kGreen, kRed, kBlack}},
      {"RLE8: run, literal, delta, end of line, end",
       {.width = 4, .height = 3, .bits = 8, .compression = 1, .palette = rgbw,
        .pixels = B({2, 0, 0, 3, 1, 2, 3, 0, 0, 0, 0, 2, 1, 1, 1, 3, 0, 1})},
       4, 3, {kNone, kWhite, kNone, kNone, kNone, kNone, kNone, kNone, kRed, kRed, kGreen, kBlue}},
      {"RLE4: alternating run and literal",
       {.width = 5, .height = 1, .bits = 4, .compression = 2, .palette = rgbw,
        .pixels = B({3, 0x12, 0, 3, 0x30, 0, 0, 1})},
       5, 1, {kGreen, kBlue, kGreen, kWhite, kRed}},
      {"16 bits 5-5-5", {.width = 2, .height = 1, .bits = 16, .pixels = B({0x00, 0x7C, 0x1F, 0x00})}, 2, 1,
       {kRed, kBlue}},
      {"16 bits, 5-6-5 bit fields",
       {.width = 2, .height = 1, .bits = 16, .compression = 3, .masks = {0xF800, 0x07E0, 0x001F},
        .pixels = B({0xE0, 0x07, 0x10, 0x00})},
       2, 1, {kGreen, 0xFF000083u}},
      {"32 bits, bit fields after a 40-byte header: opaque",
       {.width = 1, .height = 1, .bits = 32, .compression = 3, .masks = {0xFF, 0xFF00, 0xFF0000},
        .pixels = B({0x11, 0x22, 0x33, 0x00})},
       1, 1, {0xFF112233u}},
      {"V4, 32 bits with an alpha mask",
       {.headerSize = 108, .width = 1, .height = 1, .bits = 32, .compression = 3,
        .masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}, .pixels = B({0x11, 0x22, 0x33, 0x80})},
       1, 1, {0x80332211u}},
      {"V5, 32 bits as stored, top-down",
       {.headerSize = 124, .width = 1, .height = -2, .bits = 32, .pixels = B({1, 2, 3, 4, 5, 6, 7, 8})}, 1, 2,
       {0x04030201u, 0x08070605u}},
      {"V3 (56 bytes), 16 bits with a 1-bit alpha",
       {.headerSize = 56, .width = 2, .height = 1, .bits = 16, .compression = 3,
        .masks = {0x7C00, 0x03E0, 0x001F, 0x8000}, .pixels = B({0x1F, 0x80, 0x1F, 0x00})},
       2, 1, {kBlue, 0x000000FFu}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Pixels got;
    int32_t w = 0, h = 0;
    // A failed status stops the whole test here, as there would be no pixels to compare.
    ASSERT_EQ(Read(c.bmp.Bytes(), got, w, h), isOk);
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(h, c.h);
    EXPECT_EQ(got, c.expected);
  }
}

// The resolution of headers of 40, 108 and 124 bytes; none for the core
// header. The picture import reads them all.
TEST(BmpReader, ResolutionAndImport) {
  const std::string bytes24 = B({0, 0, 255, 0});
  struct Case {
    uint32_t headerSize;
    // 3780 pixels per metre * 0.0254 is 96.01, read as 96. Bytes() writes the same value into the
    // 56-byte header, yet 0 is expected for it.
    int32_t dpi;
  } cases[] = {{12, 0}, {40, 96}, {108, 96}, {124, 96}, {56, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.headerSize);
    Bmp bmp{.headerSize = c.headerSize, .width = 1, .height = 1, .pixels = bytes24};
    const std::string file = bmp.Bytes();
    TMemoryStream stream;
    stream.WriteExact(file.data(), int64_t(file.size()));
    // Writing leaves the position at the end, so the stream is rewound for the import.
    stream.Seek(0, soBeginning);
    // Starting at −1 shows that an expected 0 was really set by the import.
    int32_t dpi = -1;
    std::unique_ptr<TMTC> image = ImportImageStream(stream, TImageFileKind::Bmp, &dpi);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->Width, 1);
    EXPECT_EQ(*PixelAddress32(*image, 0, 0), kRed);
    EXPECT_EQ(dpi, c.dpi);
  }
}

TEST(BmpReader, HostileFilesGiveAStatus) {
  // Rows of 4 one-byte pixels need no padding, so the 8 pixel bytes are exactly two rows and end
  // the file at 70 bytes. One more row, or one byte less, is already too much to ask of it.
  const Bmp good{.width = 4, .height = 2, .bits = 8, .palette = {0xFF0000, 0x00FF00},
                 .pixels = std::string(8, '\1')};
  // Each change is made to a fresh copy of the good file, so cases do not affect one another.
  auto with = [&](auto change) {
    Bmp b = good;
    change(b);
    return b.Bytes();
  };
  using TWhat = TUnsupportedContent::TWhat;
  struct Case {
    const char* what;
    std::string file;
    uint8_t status;
    // Stays None for bad data and sizes, and also for top-down RLE8, which is unsupported without
    // anything being named.
    TWhat named = TWhat::None;  // what a refused kind is named by
    int32_t value = 0;
  } cases[] = {
      {"not BM", "BX" + good.Bytes().substr(2), isBadData},
      {"pixels offset past the file", with([](Bmp& b) { b.offsetShift = 100; }), isBadData},
      {"pixels offset inside the header", with([](Bmp& b) { b.offsetShift = -12; }), isBadData},
      {"rows past the file", with([](Bmp& b) { b.height = 3; }), isBadData},
      {"palette past the file", with([](Bmp& b) { b.colourCount = 200; b.pixels.clear(); }), isBadData},
      {"width 0", with([](Bmp& b) { b.width = 0; }), isBadData},
      {"40000 wide", with([](Bmp& b) { b.width = 40000; }), isTooLarge},
      {"height of INT32_MIN", with([](Bmp& b) { b.height = INT32_MIN; }), isTooLarge},
      {"2 planes", with([](Bmp& b) { b.planes = 2; }), isBadData},
      {"2 bits", with([](Bmp& b) { b.bits = 2; }), isUnsupported, TWhat::PixelDepth, 2},
      {"header of 20 bytes", with([](Bmp& b) { b.headerSize = 20; }), isUnsupported, TWhat::Header, 20},
      {"header past the file", "BM" + std::string(12, '\0') + B({0xFF, 0xFF, 0, 0}) + std::string(8, '\0'),
       isBadData},
      {"RLE8 of 4 bits", with([](Bmp& b) { b.compression = 1; b.bits = 4; }), isUnsupported, TWhat::PixelDepth, 4},
      {"RLE8 top-down", with([](Bmp& b) { b.compression = 1; b.height = -2; }), isUnsupported},
      {"RLE8 literal past the data",
       with([](Bmp& b) { b.compression = 1; b.pixels = B({0, 9, 1, 1, 1}); }), isBadData},
      {"RLE8 delta cut", with([](Bmp& b) { b.compression = 1; b.pixels = B({0, 2, 1}); }), isBadData},
      {"RLE8 without its end", with([](Bmp& b) { b.compression = 1; b.pixels = B({2, 1}); }), isBadData},
      {"bit fields of 24 bits",
       with([](Bmp& b) { b.bits = 24; b.compression = 3; b.palette.clear(); b.masks = {1, 2, 4}; }),
       isUnsupported, TWhat::PixelDepth, 24},
      {"mask with a gap",
       with([](Bmp& b) { b.bits = 16; b.compression = 3; b.palette.clear(); b.masks = {0x5, 0x10, 0x20}; }),
       isBadData},
      {"masks past the file",
       [&] {
         // With no masks and no pixels the file ends at byte 54, just where the three masks should
         // begin.
         Bmp b{.width = 1, .height = 1, .bits = 32, .compression = 3};
         return b.Bytes();
       }(),
       isBadData},
      {"compression 4 (JPEG inside)", with([](Bmp& b) { b.compression = 4; }), isUnsupported, TWhat::Compression, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TImageBits image;
    TUnsupportedContent named;
    EXPECT_EQ(DecodeBmp(reinterpret_cast<const uint8_t*>(c.file.data()), c.file.size(), image, &named), c.status);
    // A refusal must leave no pixels behind, even when it comes midway through run-length data.
    EXPECT_FALSE(image.Bits);
    EXPECT_EQ(named.What, c.named);
    // The value is compared only where something is named; otherwise it has no expected meaning.
    if (c.named != TWhat::None) EXPECT_EQ(named.Value, c.value);
  }
  // Cut anywhere: a status, never a crash.
  const std::string file = good.Bytes();
  // Stops one short of the full size, since the whole file is valid. Every shorter length lacks at
  // least the last pixel, so none may give isOk.
  for (size_t n = 0; n < file.size(); ++n) {
    TImageBits image;
    EXPECT_NE(DecodeBmp(reinterpret_cast<const uint8_t*>(file.data()), n, image), isOk) << n;
  }
}

}  // namespace
}  // namespace kp::testing
