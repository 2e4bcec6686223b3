/*
 * Checks rasters as they go out to BMP files and DIB memory blocks and come back in, and checks
 * that bad input is refused. For reading, a BmpLayout is turned into file bytes by MakeBmp, fed
 * through Load, and the raster is compared with StoredPixel, the same formula that wrote the
 * bytes. For writing, FillPattern paints a raster whose pixels are then looked up in the output.
 * Row order runs through it all: files hold the bottom row first and loading keeps file order, so
 * a loaded picture stays upside down until it is flipped.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "raster/bmp.h"
#include "raster/bytestream.h"
#include "raster/dib.h"
#include "raster/memory.h"
#include "raster/ttc.h"
#include "testing/raster/fake_host.h"
#include "testing/raster/temp_dir.h"

using namespace kp;
using kp::test::TempDir;

namespace {

using Bytes = std::vector<uint8_t>;

// The value goes in with the host's byte order, so the fields come out right on little-endian
// machines. memcpy is used because header offsets such as 2 and 10 are not aligned for a 32-bit
// store.
void PutU16(Bytes& b, size_t at, uint16_t v) { std::memcpy(&b[at], &v, 2); }
void PutU32(Bytes& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); }

// The colour of pixel x of the i-th stored row of the test pictures.
uint32_t StoredPixel(int32_t x, int32_t i) {
  // Pixel 2 of row 1 is 0x80554304: red 85, green 67, blue 4. Alpha is 0x80, neither 0 nor 255, so
  // a reader that keeps alpha can be told from one that forces it opaque.
  return 0x80000000u | uint32_t(x * 40 + 5) << 16 | uint32_t(i * 60 + 7) << 8 | uint32_t(x + i + 1);
}

// A BMP file, made by hand so that every field can be bent.
struct BmpLayout {
  int32_t width = 3, height = 2;  // height < 0: rows stored top-down
  uint16_t bitCount = 24;
  uint32_t compression = kBitmapRgb, clrUsed = 0, headerSize = 40;
  // 72 dpi is 2834.6 pixels per metre, stored with the fraction dropped.
  int32_t pelsPerMeter = 2834;
  // Setting this moves the pixels from byte 54 to byte 66.
  bool masks = false;  // the 12 mask bytes after the header
  int32_t gap = 0;     // bytes between the headers and the pixels
  int64_t offBits = -1;  // −1: where the pixels really are
};

// Header fields are written as given, even when they contradict the data, while the buffer is
// sized from width, height, masks and gap. That lets a test bend one field and leave the rest of
// the file sound.
Bytes MakeBmp(const BmpLayout& s) {
  // 24-bit rows are padded to a multiple of 4 bytes, so width 3 takes 12 bytes rather than 9.
  // 32-bit rows need no padding.
  const int64_t rowBytes =
      s.bitCount == 24 ? BitmapRowBytes24(s.width) : int64_t{s.width} * (s.bitCount / 8);
  // Negating the most negative int32_t would overflow, so tests wanting that height patch the
  // finished bytes instead of the layout.
  const int32_t rows = s.height < 0 ? -s.height : s.height;
  const size_t pixels = 54 + (s.masks ? 12 : 0) + s.gap;
  // Gap and padding bytes stay 0xEE, so a reader that starts at the wrong place gets visibly wrong
  // colours instead of plausible zeros.
  Bytes b(pixels + size_t(rowBytes) * rows, 0xEE);
  b[0] = 'B';
  b[1] = 'M';
  PutU32(b, 2, uint32_t(b.size()));
  PutU32(b, 6, 0);
  // The default is the true start, 54 plus masks and gap. An override changes the field alone; the
  // pixels do not move.
  PutU32(b, 10, s.offBits < 0 ? uint32_t(pixels) : uint32_t(s.offBits));
  PutU32(b, 14, s.headerSize);
  PutU32(b, 18, uint32_t(s.width));
  PutU32(b, 22, uint32_t(s.height));
  PutU16(b, 26, 1);
  PutU16(b, 28, s.bitCount);
  PutU32(b, 30, s.compression);
  PutU32(b, 34, uint32_t(rowBytes * rows));
  PutU32(b, 38, uint32_t(s.pelsPerMeter));
  PutU32(b, 42, uint32_t(s.pelsPerMeter));
  PutU32(b, 46, s.clrUsed);
  PutU32(b, 50, 0);
  if (s.masks) {
    // Red, green and blue masks in that order, matching the 0xAARRGGBB layout of StoredPixel.
    PutU32(b, 54, 0x00FF0000);
    PutU32(b, 58, 0x0000FF00);
    PutU32(b, 62, 0x000000FF);
  }
  for (int32_t i = 0; i < rows; ++i)
    for (int32_t x = 0; x < s.width; ++x) {
      const uint32_t v = StoredPixel(x, i);
      // Copies the low bytes of the value: blue, green, red for 24 bits, which drops the 0x80
      // alpha, and alpha as well for 32 bits.
      std::memcpy(&b[pixels + size_t(rowBytes) * i + size_t(x) * (s.bitCount / 8)], &v,
                  s.bitCount / 8);
    }
  return b;
}

bool Load(TMTC& raster, const Bytes& bytes, int32_t* dpi = nullptr) {
  return raster.LoadBmpFromMemory(bytes.data(), int64_t(bytes.size()), dpi);
}

// Alpha varies by column and is not 255 in the small rasters used here, so lost or forced alpha
// shows. Pixel (2, 1) is 0x308055BB. Tripling y keeps the rows far apart in blue: 7 and 187.
void FillPattern(TMTC& raster) {
  for (int32_t y = 0; y < raster.Height; ++y)
    for (int32_t x = 0; x < raster.Width; ++x)
      *PixelAddress32(raster, x, y) = uint32_t(0x10 * (x + 1)) << 24 | StoredPixel(x, y * 3) >> 8;
}

}  // namespace

// ---- headers --------------------------------------------------------------------

TEST(BitmapHeaders, FieldsAndResolution) {
  TBitmapInfoHeader h;
  // The result is the padded row size: 3 pixels are 9 bytes, rounded up to 12.
  EXPECT_EQ(FillBitmapHeader24(TRasterSize{3, 2}, h, 72), 12);
  EXPECT_EQ(h.Size, 40u);
  EXPECT_EQ(h.Width, 3);
  EXPECT_EQ(h.Height, 2);
  EXPECT_EQ(h.Planes, 1);
  EXPECT_EQ(h.BitCount, 24);
  EXPECT_EQ(h.SizeImage, 24u);
  EXPECT_EQ(h.XPelsPerMeter, 2834);
  EXPECT_EQ(h.YPelsPerMeter, 2834);
  EXPECT_EQ(DpiFromBitmapHeader(h), 72);
  // Converting back has to round to nearest: 2834 per metre is 71.98 dpi, which truncation would
  // turn into 71.
  for (int32_t dpi : {0, 1, 96, 300, 350, 600, 1200}) {
    FillBitmapHeader24(TRasterSize{1, 1}, h, dpi);
    EXPECT_EQ(DpiFromBitmapHeader(h), dpi);
  }
  // The resolution is still read from a 108-byte header; 1200 is left over from the last pass of
  // the loop. A size of 64 yields 0 instead.
  h.Size = 108;
  EXPECT_EQ(DpiFromBitmapHeader(h), 1200);
  h.Size = 64;
  EXPECT_EQ(DpiFromBitmapHeader(h), 0);

  TMTC raster(5, 4);
  EXPECT_EQ(raster.FillBitmapInfoHeader(h, 0), 20);
  EXPECT_EQ(h.BitCount, 32);
  EXPECT_EQ(h.Height, 4);
  EXPECT_EQ(h.SizeImage, 80u);
  EXPECT_EQ(h.XPelsPerMeter, 0);
  // 0x55555555 pixels are 0xFFFFFFFF bytes, and padding carries that to 2^32, which would be 0 in
  // 32 bits.
  EXPECT_EQ(BitmapRowBytes24(0x55555555), int64_t{0x100000000});  // would wrap in 32 bits
}

// ---- writing ------------------------------------------------------------------------

TEST(BmpFiles, SavedFileBytesAndReadBack) {
  TempDir dir;
  const std::string path = dir.File("a.bmp");
  TMTC raster(3, 2);
  FillPattern(raster);
  ASSERT_TRUE(raster.SaveToBmpFile(path, 72));
  const std::string file = TempDir::Read(path);
  // 54 header bytes plus two rows of 12.
  ASSERT_EQ(file.size(), 78u);
  const auto* b = reinterpret_cast<const uint8_t*>(file.data());
  EXPECT_EQ(b[0], 'B');
  EXPECT_EQ(b[1], 'M');
  uint32_t v;
  std::memcpy(&v, b + 2, 4);
  EXPECT_EQ(v, 78u);
  std::memcpy(&v, b + 10, 4);
  EXPECT_EQ(v, 54u);
  std::memcpy(&v, b + 38, 4);
  EXPECT_EQ(v, 2834u);
  // The last raster row comes first, packed B, G, R, padded with zeros.
  for (int32_t x = 0; x < 3; ++x) {
    const uint32_t p = raster.GetPixel(x, 1);
    EXPECT_EQ(b[54 + 3 * x], p & 0xFF);
    EXPECT_EQ(b[54 + 3 * x + 1], (p >> 8) & 0xFF);
    EXPECT_EQ(b[54 + 3 * x + 2], (p >> 16) & 0xFF);
  }
  // The first stored row has 9 pixel bytes from offset 54, so its padding is bytes 63 to 65.
  for (int i = 63; i < 66; ++i) EXPECT_EQ(b[i], 0);

  // Rows come back in file order (upside down); a flip makes the picture
  // upright, with alpha 255.
  TMTC back;
  int32_t dpi = -1;
  ASSERT_TRUE(back.LoadBmpFromMemory(file.data(), int64_t(file.size()), &dpi));
  EXPECT_EQ(dpi, 72);
  back.FlipVertical();
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 3; ++x) EXPECT_EQ(back.GetPixel(x, y), raster.GetPixel(x, y) | 0xFF000000u);

  // A display raster saves the same picture.
  TTC display(3, 2);
  // The copy goes to a raster of the same size, and 24-bit files hold no alpha, so the two files
  // can be compared byte for byte.
  display.CopyBits(raster);
  const std::string second = dir.File("b.bmp");
  ASSERT_TRUE(display.SaveToBmpFile(second, 72));
  EXPECT_EQ(TempDir::Read(second), file);

  TMTC empty;
  EXPECT_FALSE(empty.SaveToBmpFile(dir.File("c.bmp"), 72));
  EXPECT_EQ(TempDir::Read(dir.File("c.bmp")), "");
}

// A save that fails part-way leaves the file that was there.
TEST(BmpFiles, FailedSaveKeepsTheOldFile) {
  TempDir dir;
  const std::string path = dir.File("keep.bmp");
  TempDir::Write(path, "the old picture");
  TMTC raster(64, 64);
  raster.Fill(0xFF336699);

  // Writes past 1000 bytes fail (EFBIG) while the limit holds.
  struct sigaction ignore {}, previous {};
  // By default SIGXFSZ ends the process. With it ignored, the write returns an error that the save
  // can handle.
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGXFSZ, &ignore, &previous);
  rlimit old{};
  ::getrlimit(RLIMIT_FSIZE, &old);
  rlimit small = old;
  // Just the soft limit is lowered, so the old value can be restored without privileges. The full
  // file would be 12342 bytes, so the save is cut off part-way.
  small.rlim_cur = 1000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The result is kept and checked after the limit is lifted, so that the test's own output is not
  // subject to it.
  const bool saved = raster.SaveToBmpFile(path, 96);
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::sigaction(SIGXFSZ, &previous, nullptr);

  EXPECT_FALSE(saved);
  EXPECT_EQ(TempDir::Read(path), "the old picture");
  // No partial or temporary file may be left beside the old one.
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"keep.bmp"});

  ASSERT_TRUE(raster.SaveToBmpFile(path, 96));
  EXPECT_EQ(TempDir::Read(path).size(), 54u + 64 * 192);
}

TEST(BitmapExports, Dib24AndDib32) {
  TMTC raster(3, 2);
  FillPattern(raster);
  TBitmapInfoHeader h;
  GuardedPtr<uint8_t> block;
  ASSERT_TRUE(raster.ExportDib24(96, h, block));
  EXPECT_EQ(h.BitCount, 24);
  EXPECT_EQ(h.SizeImage, 24u);
  EXPECT_EQ(h.XPelsPerMeter, 3779);
  EXPECT_EQ(GuardedSize(block.get()), 24u);
  EXPECT_EQ(block.get()[0], raster.GetPixel(0, 1) & 0xFF);      // last row first
  // Second stored row, which is raster row 0: 12 bytes in, then 6 for two pixels and 2 more to
  // reach red.
  EXPECT_EQ(block.get()[12 + 8], (raster.GetPixel(2, 0) >> 16) & 0xFF);
  EXPECT_EQ(block.get()[9], 0);  // padding

  // The rectangle is clipped to the raster, leaving columns 1 and 2 of both rows: 2 x 2 pixels of
  // 4 bytes. Rows are again bottom first, and alpha is kept.
  ASSERT_TRUE(raster.ExportDib32(0, {1, -5, 10, 10}, h, block));
  EXPECT_EQ(h.Width, 2);
  EXPECT_EQ(h.Height, 2);
  EXPECT_EQ(h.BitCount, 32);
  EXPECT_EQ(h.SizeImage, 16u);
  const uint32_t* px = reinterpret_cast<const uint32_t*>(block.get());
  EXPECT_EQ(px[0], raster.GetPixel(1, 1));
  EXPECT_EQ(px[3], raster.GetPixel(2, 0));
  // Column 3 is already outside the raster, so nothing is left after clipping. The failure also
  // empties the block that held the previous export.
  EXPECT_FALSE(raster.ExportDib32(0, {3, 0, 2, 2}, h, block));
  EXPECT_EQ(block, nullptr);

  // Allocated before the limit takes effect, so it is the exports, 30000 and 40000 bytes, that
  // fail.
  TMTC big(100, 100);
  ScopedMemoryLimits limits(1000);
  EXPECT_FALSE(big.ExportDib24(0, h, block));
  EXPECT_EQ(block, nullptr);
  EXPECT_FALSE(big.ExportDib32(0, {0, 0, 100, 100}, h, block));
}

// ---- reading ----------------------------------------------------------------------

TEST(BmpRead, DepthsAndHeaderKinds) {
  struct Case {
    const char* name;
    BmpLayout layout;
  };
  // The bit-field case sets clrUsed to 3, since the reader refuses bit fields with 0. The colour
  // table case has four 4-byte entries, which put the pixels at byte 70.
  const Case cases[] = {
      {"24-bit", {}},
      {"24-bit, width needing padding", {.width = 5, .height = 3}},
      {"32-bit", {.bitCount = 32}},
      {"32-bit bit fields", {.bitCount = 32, .compression = kBitmapBitFields, .clrUsed = 3, .masks = true}},
      {"a colour table before the pixels", {.clrUsed = 4, .gap = 16}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMTC raster(c.layout.width, c.layout.height);
    raster.Fill(0x12345678);  // same size: the block is kept, old alpha must not show
    int32_t dpi = 0;
    ASSERT_TRUE(Load(raster, MakeBmp(c.layout), &dpi));
    EXPECT_EQ(dpi, 72);
    ASSERT_EQ(raster.Width, c.layout.width);
    ASSERT_EQ(raster.Height, c.layout.height);
    for (int32_t y = 0; y < raster.Height; ++y)
      for (int32_t x = 0; x < raster.Width; ++x) {
        const uint32_t stored = StoredPixel(x, y);
        // 24-bit pixels come back opaque, while 32-bit pixels keep their stored alpha of 0x80.
        EXPECT_EQ(raster.GetPixel(x, y),
                  c.layout.bitCount == 24 ? (stored | 0xFF000000u) : stored) << x << "," << y;
      }
  }
}

// Pixels are where the file header says they are, not necessarily right
// after the headers.
TEST(BmpRead, PixelOffsetIsHonoured) {
  BmpLayout layout;
  layout.gap = 16;  // 16 bytes of 0xEE between the headers and the pixels
  TMTC raster;
  ASSERT_TRUE(Load(raster, MakeBmp(layout)));
  EXPECT_EQ(raster.GetPixel(0, 0), StoredPixel(0, 0) | 0xFF000000u);
  EXPECT_EQ(raster.GetPixel(2, 1), StoredPixel(2, 1) | 0xFF000000u);

  // A picture that does not start at the beginning of its stream.
  Bytes bytes(7, 0);
  const Bytes bmp = MakeBmp(BmpLayout{});
  bytes.insert(bytes.end(), bmp.begin(), bmp.end());
  CFixedMemStream stream(bytes.data(), int64_t(bytes.size()));
  // The pixel offset counts from the start of the picture, not of the stream: here 54 means stream
  // position 61.
  ASSERT_TRUE(stream.SetPosition(7));
  ASSERT_TRUE(raster.ReadBmp(stream));
  EXPECT_EQ(raster.GetPixel(1, 1), StoredPixel(1, 1) | 0xFF000000u);
}

// A top-down file gives the same raster as the bottom-up file of the same
// picture: row 0 is the picture's bottom row either way.
TEST(BmpRead, TopDownFilesReadLikeBottomUpOnes) {
  BmpLayout layout;
  layout.height = -2;
  TMTC raster;
  ASSERT_TRUE(Load(raster, MakeBmp(layout)));
  ASSERT_EQ(raster.Height, 2);
  // Stored row 1 is the bottom of a top-down picture, so it must land in raster row 0.
  EXPECT_EQ(raster.GetPixel(0, 0), StoredPixel(0, 1) | 0xFF000000u);
  EXPECT_EQ(raster.GetPixel(2, 1), StoredPixel(2, 0) | 0xFF000000u);
}

TEST(BmpRead, MalformedFilesAreRefused) {
  fakes::ScopedFakeHost host;
  struct Case {
    const char* name;
    // Runs before the file is built, so the bytes stay consistent with the change; the bytes edit
    // runs on the finished file, for truncation and for sizes too extreme to build.
    std::function<void(BmpLayout&)> layout;
    std::function<void(Bytes&)> bytes;
  };
  auto none = [](BmpLayout&) {};
  auto keep = [](Bytes&) {};
  // The unedited file is 78 bytes with 24 bytes of pixels. An offset of 60 leaves 18, too few for
  // two rows, and dropping a single byte is enough for refusal. A width of 0x55555555 gives rows
  // that a 32-bit size would see as 0 bytes long.
  const Case cases[] = {
      {"empty", none, [](Bytes& b) { b.clear(); }},
      {"short file header", none, [](Bytes& b) { b.resize(10); }},
      {"wrong magic", none, [](Bytes& b) { b[1] = 'A'; }},
      {"short info header", none, [](Bytes& b) { b.resize(50); }},
      {"108-byte header", [](BmpLayout& s) { s.headerSize = 108; }, keep},
      {"16 bits per pixel", [](BmpLayout& s) { s.bitCount = 16; }, keep},
      {"8 bits per pixel", [](BmpLayout& s) { s.bitCount = 8; }, keep},
      {"run-length compression", [](BmpLayout& s) { s.compression = 1; }, keep},
      {"bit fields with colours used 0",
       [](BmpLayout& s) { s.bitCount = 32, s.compression = kBitmapBitFields, s.masks = true; }, keep},
      {"width 0", none, [](Bytes& b) { PutU32(b, 18, 0); }},
      {"negative width", none, [](Bytes& b) { PutU32(b, 18, uint32_t(-3)); }},
      {"height 0", none, [](Bytes& b) { PutU32(b, 22, 0); }},
      {"huge dimensions", none,
       [](Bytes& b) { PutU32(b, 18, 0x7FFFFFFF), PutU32(b, 22, 0x7FFFFFFF); }},
      {"row bytes that wrap in 32 bits", none, [](Bytes& b) { PutU32(b, 18, 0x55555555); }},
      {"most negative height", none, [](Bytes& b) { PutU32(b, 22, 0x80000000u); }},
      {"huge negative height", none, [](Bytes& b) { PutU32(b, 22, uint32_t(-100000)); }},
      {"pixel offset inside the headers", [](BmpLayout& s) { s.offBits = 20; }, keep},
      {"pixel offset past the end", [](BmpLayout& s) { s.offBits = 0x7FFFFFF0; }, keep},
      {"pixel offset leaving too few rows", [](BmpLayout& s) { s.offBits = 60; }, keep},
      {"truncated rows", none, [](Bytes& b) { b.pop_back(); }},
      {"no rows at all", none, [](Bytes& b) { b.resize(54); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BmpLayout layout;
    c.layout(layout);
    Bytes bytes = MakeBmp(layout);
    c.bytes(bytes);
    TMTC raster;
    // Taken after the raster exists, so that any difference comes from the load.
    const uint64_t before = MemoryInUse();
    EXPECT_FALSE(Load(raster, bytes));
    // Refused before any pixels were allocated.
    EXPECT_EQ(MemoryInUse(), before);
  }

  // The 108-byte header still reports its resolution.
  BmpLayout longHeader;
  longHeader.headerSize = 108;
  longHeader.pelsPerMeter = 11811;
  int32_t dpi = 0;
  TMTC raster;
  // The resolution is handed out even though the load fails; 11811 per metre is 300 dpi.
  EXPECT_FALSE(Load(raster, MakeBmp(longHeader), &dpi));
  EXPECT_EQ(dpi, 300);

  EXPECT_FALSE(raster.LoadBmpFromMemory(nullptr, 10));
}

// Sizes the stream can hold but memory cannot: refused by the allocation.
TEST(BmpRead, PicturesBeyondTheMemoryLimitsAreRefused) {
  fakes::ScopedFakeHost host;
  BmpLayout layout;
  layout.width = 64;
  layout.height = 64;
  const Bytes bytes = MakeBmp(layout);
  TMTC raster;
  {
    // The raster needs 64 x 64 x 4 = 16384 bytes, over the limit. The limit ends with this block,
    // and the same raster object must then load the same bytes, so a failed load may not leave it
    // unusable.
    ScopedMemoryLimits limits(4096);
    EXPECT_FALSE(Load(raster, bytes));
    EXPECT_FALSE(raster.IsValid());
  }
  EXPECT_TRUE(Load(raster, bytes));
}
