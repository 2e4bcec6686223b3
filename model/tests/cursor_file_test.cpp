/*
 * Builds small cursor files in memory and checks what the reader makes of them. One builder lays
 * out a valid single-picture file, a second wraps such a file as the frame of an animated cursor,
 * and the tests overwrite bytes at fixed offsets to damage them. Those offsets follow from the
 * order in which the builders write, so a change to either layout means recounting them in the
 * tests. Each read gives a result code and fills a picture, and a refused still cursor must leave
 * that picture without pixels.
 */
#include "model/cursor_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace kp {
namespace {

// Copies in the machine's own byte order, so the files come out right on a little-endian machine.
// The vector must already reach past the written bytes; memcpy allows offsets that are not
// aligned, such as 26 for a 32-bit value.
void CfPut16(std::vector<uint8_t>& b, size_t at, uint16_t v) { std::memcpy(b.data() + at, &v, 2); }
void CfPut32(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

// A cursor file of one 4 × 4 picture at offset 22: 32 bits (alpha of its
// own) or 1 bit (two colours, the AND mask clearing the left column).
std::vector<uint8_t> CfCursor(uint16_t bits, uint16_t hotX = 1, uint16_t hotY = 2) {
  const uint32_t table = bits == 1 ? 8 : 0;
  // Rows are padded to four bytes: four pixels of 1 bit need one byte but take 4, four of 32 bits
  // take 16. The picture is then 40 + 64 + 16 = 120 bytes at 32 bits and 40 + 8 + 16 + 16 = 80 at
  // 1 bit.
  const uint32_t rowBytes = bits == 1 ? 4 : 16, maskRow = 4;
  const uint32_t dib = 40 + table + rowBytes * 4 + maskRow * 4;
  std::vector<uint8_t> b(22 + dib, 0);
  CfPut16(b, 2, 2);  // a cursor
  CfPut16(b, 4, 1);
  b[6] = 4;
  b[7] = 4;
  CfPut16(b, 10, hotX);
  CfPut16(b, 12, hotY);
  CfPut32(b, 14, dib);
  CfPut32(b, 18, 22);
  CfPut32(b, 22, 40);
  CfPut32(b, 26, 4);
  // The height counts the colour rows and the mask rows together, hence 8 for a picture 4 high.
  CfPut32(b, 30, 8);  // twice the height
  CfPut16(b, 34, 1);
  CfPut16(b, 36, bits);
  const size_t pixels = 22 + 40 + table;
  if (bits == 1) {
    CfPut32(b, 62, 0x00000000);  // black
    CfPut32(b, 66, 0x00FFFFFF);  // white
    for (int y = 0; y < 4; ++y) b[pixels + y * 4] = 0xF0;  // every pixel white
  } else {
    for (int i = 0; i < 16; ++i) CfPut32(b, pixels + i * 4, 0x80112233);
  }
  for (int y = 0; y < 4; ++y) b[pixels + rowBytes * 4 + y * 4] = 0x80;  // left column clear
  return b;
}

// The cursor as the first frame of an animated cursor.
std::vector<uint8_t> CfAnimated(const std::vector<uint8_t>& cursor) {
  std::vector<uint8_t> b;
  const auto tag = [&b](const char* t) { b.insert(b.end(), t, t + 4); };
  const auto u32 = [&b](uint32_t v) {
    b.resize(b.size() + 4);
    std::memcpy(b.data() + b.size() - 4, &v, 4);
  };
  tag("RIFF");
  // The size is not known yet; it is filled in at the end as the whole length less the 8 bytes of
  // this tag and size.
  u32(0);
  tag("ACON");
  tag("anih");
  u32(2);
  b.push_back(0);
  b.push_back(0);
  tag("LIST");
  // The list holds its own type (4), the frame's tag and size (8) and the cursor: 154 for the 142
  // bytes of a 32-bit one.
  u32(uint32_t(4 + 8 + cursor.size()));
  tag("fram");
  tag("icon");
  u32(uint32_t(cursor.size()));
  b.insert(b.end(), cursor.begin(), cursor.end());
  CfPut32(b, 4, uint32_t(b.size() - 8));
  return b;
}

TEST(CursorFile, ReadsCursorsAndTheFirstFrame) {
  TCursorPicture picture;
  ASSERT_EQ(ReadCursorBytes(CfCursor(32), picture), TCursorRead::kOk);
  EXPECT_EQ(picture.width, 4);
  EXPECT_EQ(picture.height, 4);
  EXPECT_EQ(picture.hotX, 1);
  EXPECT_EQ(picture.hotY, 2);
  EXPECT_EQ(picture.pixels[0], 0x80112233u);  // its own alpha, the mask unused

  ASSERT_EQ(ReadCursorBytes(CfCursor(1), picture), TCursorRead::kOk);
  EXPECT_EQ(picture.pixels[0], 0u);             // cleared by the mask
  EXPECT_EQ(picture.pixels[1], 0xFFFFFFFFu);    // white, opaque
  EXPECT_EQ(picture.pixels[15], 0xFFFFFFFFu);

  ASSERT_EQ(ReadCursorBytes(CfAnimated(CfCursor(32, 3, 0)), picture), TCursorRead::kOk);
  EXPECT_EQ(picture.hotX, 3);
  EXPECT_EQ(picture.pixels.size(), 16u);
}

TEST(CursorFile, RefusesWhatIsNoCursor) {
  using Damage = std::function<void(std::vector<uint8_t>&)>;
  // Each row names one damage to a valid 32-bit cursor of 142 bytes. For example, 60 entries of 16
  // bytes would need far more than the file has, and a hot spot of 4 lies just outside columns 0
  // to 3.
  const struct {
    const char* what;
    Damage damage;
    TCursorRead result;
  } rows[] = {
      {"empty", [](auto& b) { b.clear(); }, TCursorRead::kBadData},
      {"cut in the directory", [](auto& b) { b.resize(12); }, TCursorRead::kBadData},
      {"cut in the picture", [](auto& b) { b.resize(b.size() - 20); }, TCursorRead::kBadData},
      {"reserved word", [](auto& b) { CfPut16(b, 0, 1); }, TCursorRead::kBadData},
      {"type 3", [](auto& b) { CfPut16(b, 2, 3); }, TCursorRead::kBadData},
      {"no entries", [](auto& b) { CfPut16(b, 4, 0); }, TCursorRead::kBadData},
      {"more entries than bytes", [](auto& b) { CfPut16(b, 4, 60); }, TCursorRead::kBadData},
      {"offset beyond", [](auto& b) { CfPut32(b, 18, 0x7FFFFFF0); }, TCursorRead::kBadData},
      {"offset into the directory", [](auto& b) { CfPut32(b, 18, 4); }, TCursorRead::kBadData},
      {"size beyond", [](auto& b) { CfPut32(b, 14, 0xFFFFFFFF); }, TCursorRead::kBadData},
      {"hot spot outside", [](auto& b) { CfPut16(b, 10, 4); }, TCursorRead::kBadData},
      {"odd height", [](auto& b) { CfPut32(b, 30, 7); }, TCursorRead::kBadData},
      {"huge width", [](auto& b) { CfPut32(b, 26, 0x40000000); }, TCursorRead::kBadData},
      {"header size", [](auto& b) { CfPut32(b, 22, 0x10000); }, TCursorRead::kBadData},
      {"colour table too long", [](auto& b) { CfPut32(b, 54, 1000); }, TCursorRead::kBadData},
      {"compressed", [](auto& b) { CfPut32(b, 38, 1); }, TCursorRead::kUnsupported},
      {"16 bits", [](auto& b) { CfPut16(b, 36, 16); }, TCursorRead::kUnsupported},
      {"PNG signature, no PNG",
       [](auto& b) {
         static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
         std::memcpy(b.data() + 22, sig, 8);
       },
       TCursorRead::kBadData},
  };
  for (const auto& r : rows) {
    std::vector<uint8_t> bytes = CfCursor(32);
    r.damage(bytes);
    // A new picture for each row, so that pixels found afterwards can only come from the refused
    // read.
    TCursorPicture picture;
    EXPECT_EQ(ReadCursorBytes(bytes, picture), r.result) << r.what;
    EXPECT_TRUE(picture.pixels.empty()) << r.what;
  }
  // Animated cursors: a chunk longer than its list, a list without a frame.
  std::vector<uint8_t> ani = CfAnimated(CfCursor(32));
  // The offset is 12 bytes of RIFF header, 10 of the anih chunk and 4 of the LIST tag.
  CfPut32(ani, 26, 0x7FFFFFFF);  // the LIST's size
  TCursorPicture picture;
  EXPECT_EQ(ReadCursorBytes(ani, picture), TCursorRead::kBadData);
  ani = CfAnimated(CfCursor(32));
  std::memcpy(ani.data() + 30, "xxxx", 4);  // not "fram"
  EXPECT_EQ(ReadCursorBytes(ani, picture), TCursorRead::kBadData);
  ani = CfAnimated(CfCursor(32));
  CfPut32(ani, 4, 0xFFFFFFF0);  // the RIFF's size
  EXPECT_EQ(ReadCursorBytes(ani, picture), TCursorRead::kBadData);
  EXPECT_EQ(ReadCursorFile("/nonexistent/cursor.cur", picture), TCursorRead::kCannotOpen);
}

}  // namespace
}  // namespace kp
