// Scanned frames put together into a picture: each format and depth, lines
// in pieces, hand-scanner growth, and every kind of lying or broken frame.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "raster/dib.h"
#include "model/scan_import.h"

namespace kp {
namespace {

// Values for the format field of a frame. Grey and RGB pictures come whole in one frame, while
// red, green and blue are passes that bring one channel each and are joined into one picture.
constexpr int32_t kGray = 0, kRgb = 1, kRed = 2, kGreen = 3, kBlue = 4;

struct ScanFrame {
  // The braces in the tables fill this in order: format, last-frame flag, bytes per line, pixels
  // per line, lines (-1 when a hand scanner can't tell yet), bits per sample.
  TScanParameters parameters;
  // May be empty: FeedFrames then goes from BeginFrame straight to EndFrame.
  std::vector<uint8_t> bytes;
};

// Builds 16-bit samples from their numeric values, so the tables needn't care about the byte order
// of the machine running the test.
std::vector<uint8_t> ScanWords16(std::initializer_list<uint16_t> words) {
  std::vector<uint8_t> bytes(words.size() * 2);
  std::memcpy(bytes.data(), words.begin(), bytes.size());  // host order, as a scanner sends them
  return bytes;
}

// Feeds the frames in pieces of `piece` bytes; the first error, or None.
TScanError FeedFrames(TScanAssembler& scan, const std::vector<ScanFrame>& frames, size_t piece) {
  // A successful call is expected to leave this at None, since the same variable is returned at
  // the end.
  TScanError error = TScanError::None;
  for (const ScanFrame& f : frames) {
    if (!scan.BeginFrame(f.parameters, error)) return error;
    // The last piece is cut to what is left, so 4 bytes in pieces of 3 go as 3 and 1. A piece of 0
    // would loop without end.
    for (size_t at = 0; at < f.bytes.size(); at += piece)
      if (!scan.Feed(f.bytes.data() + at, std::min(piece, f.bytes.size() - at), error)) return error;
    if (!scan.EndFrame(error)) return error;
  }
  return error;
}

// Reads row by row from the top, left to right, which is the order of the pixel lists in the
// tables.
std::vector<uint32_t> ScanPixels(const TMTC& image) {
  std::vector<uint32_t> out;
  for (int32_t y = 0; y < image.Height; ++y)
    for (int32_t x = 0; x < image.Width; ++x) out.push_back(image.GetPixel(x, y));
  return out;
}

struct ScanGoodCase {
  const char* name;
  std::vector<ScanFrame> frames;
  int32_t width, height;
  // Colours as 0xAARRGGBB; the expected alpha is FF throughout, as a scan has no transparency.
  std::vector<uint32_t> pixels;
};

TEST(ScanAssembler, BuildsThePictureOfEachFormat) {
  // In the padded case a line takes 8 bytes but two RGB pixels fill 6, so both 99s must be
  // skipped. In the three passes the first pixel gathers 10, 30 and 50 from separate frames,
  // giving 0A1E32.
  const ScanGoodCase cases[] = {
      {"grey 8", {{{kGray, true, 2, 2, 2, 8}, {0, 255, 16, 128}}}, 2, 2,
       {0xFF000000, 0xFFFFFFFF, 0xFF101010, 0xFF808080}},
      {"grey 16 gives the high byte", {{{kGray, true, 4, 2, 1, 16}, ScanWords16({0x12FF, 0xAB01})}}, 2, 1,
       {0xFF121212, 0xFFABABAB}},
      // Bits 1010 0000 | 11: a set bit is black.
      {"line art", {{{kGray, true, 2, 10, 1, 1}, {0xA0, 0xC0}}}, 10, 1,
       {0xFF000000, 0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
        0xFF000000, 0xFF000000}},
      // Bits 101 010 00: a set bit is a full channel in colour.
      {"colour line art", {{{kRgb, true, 1, 2, 1, 1}, {0xA8}}}, 2, 1, {0xFFFF00FF, 0xFF00FF00}},
      {"colour with padding", {{{kRgb, true, 8, 2, 1, 8}, {1, 2, 3, 4, 5, 6, 99, 99}}}, 2, 1,
       {0xFF010203, 0xFF040506}},
      {"colour 16", {{{kRgb, true, 6, 1, 1, 16}, ScanWords16({0x1100, 0x2200, 0x33FF})}}, 1, 1, {0xFF112233}},
      {"three passes",
       {{{kRed, false, 2, 2, 1, 8}, {10, 20}},
        {{kGreen, false, 2, 2, 1, 8}, {30, 40}},
        {{kBlue, true, 2, 2, 1, 8}, {50, 60}}},
       2, 1, {0xFF0A1E32, 0xFF14283C}},
      {"hand scanner: the lines the data filled", {{{kGray, true, 1, 1, -1, 8}, {7, 8, 9}}}, 1, 3,
       {0xFF070707, 0xFF080808, 0xFF090909}},
  };
  for (const ScanGoodCase& c : cases) {
    // Pieces of 1 and 3 bytes cut through pixels and 16-bit samples, so a partial line must be
    // carried over to the next Feed. 4096 is larger than these frames and hands each over in one
    // call.
    for (const size_t piece : {size_t{1}, size_t{3}, size_t{4096}}) {
      SCOPED_TRACE(std::string(c.name) + " in pieces of " + std::to_string(piece));
      TScanAssembler scan;
      // Stops the test here on failure, because the image read below would be missing.
      ASSERT_EQ(FeedFrames(scan, c.frames, piece), TScanError::None);
      ASSERT_TRUE(scan.Complete());
      const std::unique_ptr<TMTC> image = scan.TakeImage();
      ASSERT_NE(image, nullptr);
      EXPECT_EQ(image->Width, c.width);
      EXPECT_EQ(image->Height, c.height);
      EXPECT_EQ(ScanPixels(*image), c.pixels);
    }
  }
}

TEST(ScanAssembler, AHandScannerGrowsInStepsWithinTheLimit) {
  TScanAssembler scan;
  // 700 lines of one RGB pixel, 2100 bytes in all, fed as 999, 999 and 102. The value 200 is C8 in
  // the expected colour.
  const std::vector<uint8_t> lines(700 * 3, 200);
  ASSERT_EQ(FeedFrames(scan, {{{kRgb, true, 3, 1, -1, 8}, lines}}, 999), TScanError::None);
  const std::unique_ptr<TMTC> image = scan.TakeImage();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->Height, 700);
  // The last line shows that growth kept pace with the data right to the end.
  EXPECT_EQ(image->GetPixel(0, 699), 0xFFC8C8C8u);

  // With a limit of 8, the ninth one-byte line must be refused although the frame announced no
  // height.
  TScanAssembler small(8);
  EXPECT_EQ(FeedFrames(small, {{{kGray, true, 1, 1, -1, 8}, std::vector<uint8_t>(9, 1)}}, 1), TScanError::TooLarge);
  EXPECT_EQ(small.TakeImage(), nullptr);
}

// A sequence of frames that must fail, with the first error FeedFrames should return. Earlier
// frames in a row may be valid, as the fault can lie in how the frames fit together.
struct ScanBadCase {
  const char* name;
  std::vector<ScanFrame> frames;
  TScanError error;
};

TEST(ScanAssembler, RefusesWhatAScannerMustNotSend) {
  // Serves as one line of two grey pixels or as two lines of one pixel, depending on the
  // parameters beside it.
  const std::vector<uint8_t> two{1, 2};
  // Wrong parameters fail in BeginFrame, surplus data in Feed and missing data in EndFrame. With
  // hand-scanned passes the first one fixes the height: after two lines of red, one line of green
  // ends early and three are too many.
  const ScanBadCase cases[] = {
      {"bytes per line below the pixels", {{{kRgb, true, 5, 2, 1, 8}, {}}}, TScanError::BadParameters},
      {"absurd padding", {{{kGray, true, 1 << 30, 2, 1, 8}, {}}}, TScanError::BadParameters},
      {"unknown format", {{{7, true, 2, 2, 1, 8}, two}}, TScanError::BadParameters},
      {"unknown depth", {{{kGray, true, 2, 2, 1, 4}, two}}, TScanError::BadParameters},
      {"no pixels", {{{kGray, true, 2, 0, 1, 8}, {}}}, TScanError::BadParameters},
      {"no lines", {{{kGray, true, 2, 2, 0, 8}, {}}}, TScanError::BadParameters},
      {"wider than a document", {{{kGray, true, 10001, 10001, 1, 8}, {}}}, TScanError::TooLarge},
      {"taller than a document", {{{kGray, true, 1, 1, 10001, 8}, {}}}, TScanError::TooLarge},
      {"ends early", {{{kGray, true, 1, 1, 3, 8}, two}}, TScanError::EndedEarly},
      {"ends inside a line", {{{kGray, true, 2, 2, -1, 8}, {1, 2, 3}}}, TScanError::EndedEarly},
      {"a hand scan of nothing", {{{kGray, true, 2, 2, -1, 8}, {}}}, TScanError::EndedEarly},
      {"more lines than announced", {{{kGray, true, 1, 1, 1, 8}, two}}, TScanError::TooLarge},
      {"a second single-pass frame", {{{kGray, true, 1, 1, 1, 8}, {1}}, {{kGray, true, 1, 1, 1, 8}, {1}}},
       TScanError::FrameMismatch},
      {"a pass twice", {{{kRed, false, 1, 1, 1, 8}, {1}}, {{kRed, false, 1, 1, 1, 8}, {1}}},
       TScanError::FrameMismatch},
      {"a pass of another width", {{{kRed, false, 1, 1, 1, 8}, {1}}, {{kGreen, false, 2, 2, 1, 8}, two}},
       TScanError::FrameMismatch},
      {"the last frame before every pass", {{{kRed, false, 1, 1, 1, 8}, {1}}, {{kGreen, true, 1, 1, 1, 8}, {1}}},
       TScanError::FrameMismatch},
      {"a hand-scanned pass shorter than the first",
       {{{kRed, false, 1, 1, -1, 8}, two}, {{kGreen, false, 1, 1, -1, 8}, {1}}}, TScanError::EndedEarly},
      {"a hand-scanned pass longer than the first",
       {{{kRed, false, 1, 1, -1, 8}, two}, {{kGreen, false, 1, 1, -1, 8}, {1, 2, 3}}}, TScanError::TooLarge},
  };
  for (const ScanBadCase& c : cases) {
    SCOPED_TRACE(c.name);
    TScanAssembler scan;
    // Single bytes let the refusal come at the exact byte that goes too far.
    EXPECT_EQ(FeedFrames(scan, c.frames, 1), c.error);
    EXPECT_FALSE(scan.Complete());
    EXPECT_EQ(scan.TakeImage(), nullptr);
    // Nothing goes on after a refusal.
    TScanError error = TScanError::None;
    // The frame offered here is valid by itself, so a refusal can come only from the earlier
    // error. A new scan needs a new assembler.
    EXPECT_FALSE(scan.BeginFrame({kGray, true, 1, 1, 1, 8}, error));
  }
}

}  // namespace
}  // namespace kp
