// The clipboard's codecs as functions of bytes (packed bitmaps, the layer
// attribute payload, the clip box), garbage through every reader, the
// large-picture file, and copy and paste through an in-memory clipboard.
#include "files/clipboard.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "document/command_context.h"
#include "document/layer.h"
#include "document/layermngr.h"
#include "document/mask.h"
#include "document/paper_state.h"
#include "raster/app_profile.h"
#include "raster/bmp.h"
#include "raster/codepage.h"
#include "raster/dib.h"
#include "raster/language.h"
#include "raster/texts.h"
#include "testing/document/document_state.h"
#include "testing/files/file_test_support.h"

namespace kp {
namespace {

std::vector<uint8_t> BlockBytes(const GlobalHandle& block) {
  return std::vector<uint8_t>(block->Data(), block->Data() + block->Size());
}

TBitmapInfoHeader HeaderOf(const std::vector<uint8_t>& dib) {
  TBitmapInfoHeader h;
  std::memcpy(&h, dib.data(), sizeof h);
  return h;
}

// A w × h picture whose pixels all differ, alpha included.
std::unique_ptr<TMTC> Pattern(int32_t w, int32_t h, uint32_t alphaMask = 0xFF000000u) {
  auto image = std::make_unique<TMTC>(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      *PixelAddress32(*image, x, y) =
          (uint32_t(x * 37 + y * 11 + 5) << 24 & alphaMask) | uint32_t(x * 13) << 16 | uint32_t(y * 29) << 8 | uint32_t(x ^ y);
  return image;
}

bool SamePixels(const TMTC& a, const TMTC& b) {
  if (a.Width != b.Width || a.Height != b.Height) return false;
  for (int32_t y = 0; y < a.Height; ++y)
    if (std::memcmp(PixelAddress32(a, 0, y), PixelAddress32(b, 0, y), size_t(a.Width) * 4) != 0) return false;
  return true;
}

// A DibToImage that reads the exact block (a copy of just size bytes, so
// the sanitizer sees any read past it).
std::unique_ptr<TMTC> Decode(const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> exact(bytes);
  return DibToImage(exact.empty() ? nullptr : exact.data(), int64_t(exact.size()));
}

// ---- packed bitmaps ------------------------------------------------------------------------

TEST(ClipboardDib, StridesHeadersAndRowOrder) {
  const struct {
    int32_t w, h, bits;
    int64_t stride;
  } cases[] = {{1, 3, 24, 4}, {5, 2, 24, 16}, {4, 1, 24, 12}, {1, 3, 32, 4}, {5, 2, 32, 20}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " " << c.bits);
    const auto made = Pattern(c.w + 2, c.h + 1);
    const TMTC& image = *made;
    const TRectXYWH rect{1, 1, c.w, c.h};
    GlobalHandle block = c.bits == 24 ? MakeDib24(image, rect) : MakeDib32(image, rect);
    ASSERT_TRUE(block);
    const std::vector<uint8_t> dib = BlockBytes(block);
    ASSERT_EQ(int64_t(dib.size()), 40 + c.h * c.stride);
    const TBitmapInfoHeader h = HeaderOf(dib);
    EXPECT_EQ(h.Size, 40u);
    EXPECT_EQ(h.Width, c.w);
    EXPECT_EQ(h.Height, c.h);
    EXPECT_EQ(h.Planes, 1);
    EXPECT_EQ(h.BitCount, c.bits);
    EXPECT_EQ(h.Compression, 0u);
    EXPECT_EQ(h.SizeImage, uint32_t(c.h * c.stride));
    EXPECT_EQ(h.XPelsPerMeter | h.YPelsPerMeter | h.ClrUsed | h.ClrImportant, 0u);
    // The first row stored is the rect's bottom row; padding is zero.
    const uint32_t bottomLeft = image.GetPixel(1, c.h);
    EXPECT_EQ(dib[40], bottomLeft & 0xFF);
    EXPECT_EQ(dib[42], bottomLeft >> 16 & 0xFF);
    if (c.bits == 32) {
      EXPECT_EQ(dib[43], bottomLeft >> 24);
    }
    for (int64_t i = int64_t(c.w) * c.bits / 8; i < c.stride; ++i) EXPECT_EQ(dib[size_t(40 + i)], 0);
  }
  // Clipped to the image; nothing left gives nothing.
  const auto small = Pattern(4, 4);
  const TMTC& image = *small;
  EXPECT_EQ(HeaderOf(BlockBytes(MakeDib32(image, {2, 2, 10, 10}))).Width, 2);
  EXPECT_FALSE(MakeDib24(image, {4, 0, 3, 3}));
  EXPECT_FALSE(MakeDib32(TMTC(), {0, 0, 1, 1}));
}

// Both depths come back as they went; a 32-bit bitmap keeps its alpha,
// even all 0 (the picture pastes transparent); 24 bits give alpha 255.
TEST(ClipboardDib, BothDepthsRoundTrip) {
  for (const uint32_t alphaMask : {0xFF000000u, 0u}) {
    const auto made = Pattern(7, 5, alphaMask);
    const TMTC& image = *made;
    auto back32 = Decode(BlockBytes(MakeDib32(image, {0, 0, 7, 5})));
    ASSERT_TRUE(back32);
    EXPECT_TRUE(SamePixels(*back32, image));
    auto back24 = Decode(BlockBytes(MakeDib24(image, {0, 0, 7, 5})));
    ASSERT_TRUE(back24);
    auto opaque = Pattern(7, 5, 0);
    opaque->SetAlpha(255);
    EXPECT_TRUE(SamePixels(*back24, *opaque));
  }
}

// The same picture stored top-down reads upright, like its bottom-up form;
// a table of ClrUsed entries or the three masks of bit fields is stepped
// over.
TEST(ClipboardDib, TopDownAndColourTables) {
  const auto made = Pattern(3, 4);
  const TMTC& image = *made;
  std::vector<uint8_t> dib = BlockBytes(MakeDib32(image, {0, 0, 3, 4}));
  std::vector<uint8_t> topDown(dib.begin(), dib.begin() + 40);
  const int32_t negative = -4;
  std::memcpy(topDown.data() + 8, &negative, 4);
  for (int32_t y = 0; y < 4; ++y) {
    const auto* row = reinterpret_cast<const uint8_t*>(PixelAddress32(image, 0, y));
    topDown.insert(topDown.end(), row, row + 12);
  }
  auto upright = Decode(topDown);
  ASSERT_TRUE(upright);
  EXPECT_TRUE(SamePixels(*upright, image));

  for (const auto& [compression, clrUsed, table] : {std::tuple{0u, 2u, 8}, std::tuple{3u, 0u, 12}}) {
    std::vector<uint8_t> withTable(dib.begin(), dib.begin() + 40);
    std::memcpy(withTable.data() + 16, &compression, 4);
    std::memcpy(withTable.data() + 32, &clrUsed, 4);
    withTable.insert(withTable.end(), size_t(table), 0xAB);
    withTable.insert(withTable.end(), dib.begin() + 40, dib.end());
    auto read = Decode(withTable);
    ASSERT_TRUE(read);
    EXPECT_TRUE(SamePixels(*read, image));
  }
}

// Blocks that do not hold what their header says are refused before
// anything is allocated or read.
TEST(ClipboardDib, MalformedBitmapsAreRefused) {
  const std::vector<uint8_t> good = BlockBytes(MakeDib24(*Pattern(5, 3), {0, 0, 5, 3}));
  auto patched = [&](size_t at, int64_t value, size_t width = 4) {
    std::vector<uint8_t> b = good;
    std::memcpy(b.data() + at, &value, width);
    return b;
  };
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"shorter than the header", std::vector<uint8_t>(good.begin(), good.begin() + 39)},
      {"last row cut by a byte", std::vector<uint8_t>(good.begin(), good.end() - 1)},
      {"header size past the block", patched(0, 4000)},
      {"header size below 40", patched(0, 12)},
      {"width 0", patched(4, 0)},
      {"negative width", patched(4, -5)},
      {"height 0", patched(8, 0)},
      {"height INT32_MIN", patched(8, INT32_MIN)},
      {"huge width", patched(4, INT32_MAX)},
      {"huge height", patched(8, INT32_MAX)},
      {"huge top-down height", patched(8, -INT32_MAX)},
      {"table past the end", patched(32, 100)},
      {"table of 2^32 - 1 entries", patched(32, 0xFFFFFFFF)},
      {"8 bits", patched(14, 8, 2)},
      {"16 bits", patched(14, 16, 2)},
      {"run-length compressed", patched(16, 1)},
      {"24-bit bit fields", patched(16, 3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(Decode(c.bytes));
  }
  int32_t w = 0, h = 0, bits = 0;
  ASSERT_TRUE(DibSize(good.data(), int64_t(good.size()), w, h, bits));
  EXPECT_EQ(w, 5);
  EXPECT_EQ(bits, 24);
  const std::vector<uint8_t> minimum = patched(8, INT32_MIN);
  ASSERT_TRUE(DibSize(minimum.data(), 40, w, h, bits));
  EXPECT_EQ(h, INT32_MAX);
  EXPECT_FALSE(DibSize(good.data(), 39, w, h, bits));
}

// ---- the layer attributes and the clip box ----------------------------------------------------

class ClipboardPayload : public testing::PaperTest {
 protected:
  void SetUp() override { NewDocument(96, 64); }
};

TEST_F(ClipboardPayload, LayerAttributesRoundTripWithAJapaneseName) {
  testing::BuildStartDocument(*paper, flow.get());
  CLayerData& wide = *TPaperState::Of(*paper).LayerAt(1);
  wide.Name = "背景の写し";
  GlobalHandle block = MakeLayerAttrPayload(wide);
  ASSERT_TRUE(block);
  const std::vector<uint8_t> bytes = BlockBytes(block);
  EXPECT_EQ(std::memcmp(bytes.data(), "KLYR", 4), 0);
  EXPECT_EQ(bytes.size() % 4, 0u);
  EXPECT_TRUE(bytes[12] & kLayerAttrClipboard);
  // The name travels in the build's code page.
  const std::string stored = Utf8ToCodePage("背景の写し");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()) + 80, stored.size()), stored);

  SLayerAttr a;
  std::string name;
  ASSERT_TRUE(ReadLayerAttrPayload(bytes.data(), int64_t(bytes.size()), a, name));
  EXPECT_EQ(name, "背景の写し");
  EXPECT_EQ(a.BlendRow, 0);
  EXPECT_EQ(a.Density, 200);
  EXPECT_EQ(a.BlockWidth, 150);
  EXPECT_EQ(a.WindowX, 30);
  EXPECT_EQ(a.WindowY, 20);
  EXPECT_TRUE(a.Flags & kLayerAttrProtectAlpha);
  EXPECT_FALSE(a.Flags & kLayerAttrVisible);
  EXPECT_TRUE(a.Flags & kLayerAttrClipboard);
}

// The name crosses in the executable's code page: KestrelpadCn's default
// layer name as CP936 bytes, Kestrelpad's as CP932, each read back equal.
TEST_F(ClipboardPayload, LayerAttributeNamesInEachExecutablesCodePage) {
  const struct {
    TLanguage language;
    const char* name;
    const char* bytes;
  } cases[] = {{TLanguage::Chinese, "图层3", "\xCD\xBC\xB2\xE3" "3"},
               {TLanguage::Japanese, "レイヤ3", "\x83\x8C\x83\x43\x83\x84" "3"}};
  for (const auto& c : cases) {
    ScopedLanguage scoped(c.language);
    CLayerData& layer = *TPaperState::Of(*paper).LayerAt(0);
    TPaperState::Of(*paper).LayerManager().NameCounter = 2;
    layer.Name = TPaperState::Of(*paper).LayerManager().NextLayerName();
    ASSERT_EQ(layer.Name, c.name);
    GlobalHandle block = MakeLayerAttrPayload(layer);
    ASSERT_TRUE(block);
    const std::vector<uint8_t> bytes = BlockBytes(block);
    const std::string stored(c.bytes);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()) + 80, stored.size() + 1),
              stored + '\0');
    SLayerAttr a;
    std::string name;
    ASSERT_TRUE(ReadLayerAttrPayload(bytes.data(), int64_t(bytes.size()), a, name));
    EXPECT_EQ(name, c.name);
  }
}

// The block must hold the head and the size its field gives; the name is
// read inside that size only.
TEST_F(ClipboardPayload, MalformedLayerAttributesCountAsAbsent) {
  TPaperState::Of(*paper).LayerAt(0)->Name = "名前";
  const std::vector<uint8_t> good =
      BlockBytes(MakeLayerAttrPayload(*TPaperState::Of(*paper).LayerAt(0)));
  auto sized = [&](uint32_t field, size_t keep) {
    std::vector<uint8_t> b(good.begin(), good.begin() + std::min(keep, good.size()));
    if (b.size() >= 8) std::memcpy(b.data() + 4, &field, 4);
    return b;
  };
  const uint32_t field = uint32_t(good.size() - 8);
  SLayerAttr a;
  std::string name;
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    bool ok;
  } cases[] = {
      {"whole", good, true},
      {"size field 72 (no name area)", sized(72, good.size()), true},
      {"size field 71", sized(71, good.size()), false},
      {"size field 0", sized(0, good.size()), false},
      {"cut before the name's end", sized(field, good.size() - 1), false},
      {"cut inside the head", sized(field, 79), false},
      {"size field past the block", sized(0xFFFFFFF0u, good.size()), false},
      {"wrong magic", [&] { auto b = good; b[0] = 'X'; return b; }(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> exact(c.bytes);
    EXPECT_EQ(ReadLayerAttrPayload(exact.data(), int64_t(exact.size()), a, name), c.ok);
  }
  // A name without its zero ends with its area (the field's size).
  std::vector<uint8_t> noZero(good.begin(), good.begin() + 80);
  noZero.insert(noZero.end(), {'a', 'b', 'c', 'd'});
  const uint32_t four = 76;
  std::memcpy(noZero.data() + 4, &four, 4);
  ASSERT_TRUE(ReadLayerAttrPayload(noZero.data(), int64_t(noZero.size()), a, name));
  EXPECT_EQ(name, "abcd");
  ASSERT_TRUE(ReadLayerAttrPayload(noZero.data(), int64_t(noZero.size()), a, name));
  noZero.push_back('e');  // beyond the field's size: not part of the name
  ASSERT_TRUE(ReadLayerAttrPayload(noZero.data(), int64_t(noZero.size()), a, name));
  EXPECT_EQ(name, "abcd");
}

TEST(ClipboardBox, SixteenBytesWithAPositiveSize) {
  uint8_t bytes[16];
  StoreClipBox({-5, 7, 30, 40}, bytes);
  TRectXYWH r;
  ASSERT_TRUE(ReadClipBoxPayload(bytes, 16, r));
  EXPECT_EQ(r.x, -5);
  EXPECT_EQ(r.y, 7);
  EXPECT_EQ(r.w, 30);
  EXPECT_EQ(r.h, 40);
  EXPECT_FALSE(ReadClipBoxPayload(bytes, 15, r));
  for (const TRectXYWH bad : {TRectXYWH{0, 0, 0, 5}, TRectXYWH{0, 0, 5, -1}, TRectXYWH{0, 0, INT32_MIN, 1}}) {
    StoreClipBox(bad, bytes);
    EXPECT_FALSE(ReadClipBoxPayload(bytes, 16, r));
  }
}

// Random blocks, and good blocks with bytes changed or cut, through every
// reader: nothing is read outside the block (the sanitizers watch), and
// whatever a reader accepts is consistent with the block.
TEST(ClipboardReaders, GarbageBlocksThroughEveryReader) {
  std::mt19937 random(31);
  std::vector<std::vector<uint8_t>> seeds = {
      BlockBytes(MakeDib24(*Pattern(5, 3), {0, 0, 5, 3})), BlockBytes(MakeDib32(*Pattern(3, 4), {0, 0, 3, 4}))};
  {
    CLayerData layer(0);
    ASSERT_TRUE(layer.Init(40, 30, 3));
    layer.Name = "ごみ";
    seeds.push_back(BlockBytes(MakeLayerAttrPayload(layer)));
  }
  seeds.push_back(std::vector<uint8_t>(16, 1));
  for (int i = 0; i < 6000; ++i) {
    std::vector<uint8_t> block;
    if (i % 3 == 0) {
      block.resize(random() % 200);
      for (uint8_t& b : block) b = uint8_t(random());
    } else {
      block = seeds[size_t(random()) % seeds.size()];
      const int changes = 1 + int(random() % 6);
      for (int k = 0; k < changes && !block.empty(); ++k) {
        // Small and extreme values at header positions hit the checks.
        const size_t at = size_t(random()) % std::min<size_t>(block.size(), 48);
        static const uint8_t values[] = {0, 1, 3, 8, 0x18, 0x20, 0x28, 0x48, 0x7F, 0x80, 0xFF};
        block[at] = values[random() % std::size(values)];
      }
      if (random() % 4 == 0) block.resize(size_t(random()) % (block.size() + 1));
    }
    const int64_t size = int64_t(block.size());
    const uint8_t* data = block.empty() ? nullptr : block.data();
    if (auto image = DibToImage(data, size)) {
      ASSERT_GE(image->Width, 1);
      ASSERT_LE(int64_t(image->Width) * image->Height * 3, size);
    }
    int32_t w, h, bits;
    DibSize(data, size, w, h, bits);
    SLayerAttr a;
    std::string name;
    if (ReadLayerAttrPayload(data, size, a, name)) {
      ASSERT_LE(int64_t(name.size()), size * 3);
    }
    TRectXYWH r;
    if (ReadClipBoxPayload(data, size, r)) {
      ASSERT_GE(r.w, 1);
    }
  }
}

// ---- the large-picture file --------------------------------------------------------------------

// The system facts for a test: the file in use or not, in a folder of the
// test's own.
class ClipboardFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kp-clipfile-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder_ = pattern;
    previous_ = AppProfile().Facts();
  }
  void TearDown() override {
    UseFacts(previous_);
    std::remove((folder_ + "/kpClip.bmp").c_str());
    ::rmdir(folder_.c_str());
  }
  void UseFacts(const TSystemFacts& facts) { AppProfile().LoadSettings(host.settings, facts); }
  void OlderFamily(bool older) {
    TSystemFacts facts = previous_;
    facts.IsWindowsNT = !older;
    facts.TempFolder = folder_ + "/";
    UseFacts(facts);
  }
  void PlantFile(const std::string& bytes) {
    std::ofstream(folder_ + "/kpClip.bmp", std::ios::binary) << bytes;
  }

  fakes::ScopedFakeHost host;
  std::string folder_;
  TSystemFacts previous_;
};

// Here (the modern family) the file is never read, never written, and a
// copy deletes one that an older run left.
TEST_F(ClipboardFile, NeverUsedOnThisSystem) {
  OlderFamily(false);
  const std::vector<uint8_t> dib = BlockBytes(MakeDib32(*Pattern(4, 4), {0, 0, 4, 4}));
  ASSERT_TRUE(WriteClipboardFile(dib.data(), int64_t(dib.size())));
  ASSERT_TRUE(ClipboardFileExists());
  EXPECT_FALSE(UseClipboardFile());
  EXPECT_FALSE(NeedsClipboardFile(int64_t(1) << 40));
  EXPECT_FALSE(ReadClipboardFile());
  EXPECT_FALSE(ClipboardImage(1));
  EXPECT_FALSE(ClipboardHasImage(1));
  ASSERT_TRUE(CopyImageToClipboard32(1, *Pattern(4, 4), {0, 0, 4, 4}));
  EXPECT_FALSE(ClipboardFileExists());
  EXPECT_TRUE(ClipboardHasImage(1));
}

// Where the file is used: large bitmaps go to it, it reads back only when
// well formed, and a write that fails leaves no file.
TEST_F(ClipboardFile, OlderFamilyWritesAndChecksTheFile) {
  OlderFamily(true);
  EXPECT_TRUE(UseClipboardFile());
  EXPECT_FALSE(NeedsClipboardFile(0xEFFFFF));
  EXPECT_TRUE(NeedsClipboardFile(0xF00000));
  EXPECT_EQ(ClipboardFileName(), folder_ + "/kpClip.bmp");

  const auto made = Pattern(6, 5);
  const TMTC& image = *made;
  const std::vector<uint8_t> dib = BlockBytes(MakeDib32(image, {0, 0, 6, 5}));
  ASSERT_TRUE(WriteClipboardFile(dib.data(), int64_t(dib.size())));
  GlobalHandle read = ReadClipboardFile();
  ASSERT_TRUE(read);
  EXPECT_EQ(BlockBytes(read), dib);
  auto picture = ClipboardImage(1);  // no packed bitmap: the file's picture
  ASSERT_TRUE(picture);
  EXPECT_TRUE(SamePixels(*picture, image));

  std::string file(reinterpret_cast<const char*>(dib.data()), dib.size());
  for (const std::string& bad : {std::string("BM"), std::string(54, 'B'), "XY" + std::string(200, 0)}) {
    PlantFile(bad);
    EXPECT_FALSE(ReadClipboardFile());
    EXPECT_FALSE(ClipboardImage(1));
  }
  // A bitmap that claims more rows than the file holds is read as bytes but
  // refused as a picture.
  std::string head(14, 0);
  head[0] = 'B';
  head[1] = 'M';
  PlantFile(head + file.substr(0, file.size() - 4));
  EXPECT_TRUE(ReadClipboardFile());
  EXPECT_FALSE(ClipboardImage(1));

  ASSERT_TRUE(DeleteClipboardFile());
  EXPECT_FALSE(DeleteClipboardFile());
  {
    testing::ScopedFileSizeLimit limit(100);
    EXPECT_FALSE(WriteClipboardFile(dib.data(), int64_t(dib.size())));
  }
  EXPECT_FALSE(ClipboardFileExists());
  ::rmdir(folder_.c_str());  // no folder: the write fails, no file
  EXPECT_FALSE(WriteClipboardFileFromHandle(*MakeDib24(image, {0, 0, 6, 5})));
  EXPECT_FALSE(ClipboardFileExists());
}

// ---- copy and paste through an in-memory clipboard ------------------------------------------

class ClipboardCopyPaste : public testing::PaperTest {
 protected:
  void SetUp() override {
    NewDocument(96, 64);
    testing::BuildStartDocument(*paper, flow.get());
  }
  fakes::FakeClipboard& Board() { return host.clipboard; }
  static constexpr WindowHandle kWindow = 7;
};

TEST_F(ClipboardCopyPaste, ALayerPastesBackAsItWas) {
  const testing::DocumentState start = testing::StateOf(*paper);
  ASSERT_TRUE(CopyLayerToClipboard(kWindow, *paper, 1));
  EXPECT_EQ(Board().opens, Board().closes);
  TRectXYWH box;
  EXPECT_FALSE(ReadClipBox(kWindow, box));
  ASSERT_TRUE(PasteClipboardAsNewLayer(kWindow, *paper, TCommandContext::Interactive(flow.get())));
  ASSERT_EQ(TPaperState::Of(*paper).LayerCount(), 4);
  testing::LayerState pasted = testing::StateOf(*paper).layers[3];
  testing::LayerState source = start.layers[1];
  // The paste is a new layer with the source's pixels, place and
  // attributes; only what the record does not carry differs.
  EXPECT_EQ(pasted.pixels, source.pixels);
  EXPECT_EQ(pasted.block, source.block);
  EXPECT_EQ(pasted.window, source.window);
  EXPECT_EQ(pasted.name, "wide");
  EXPECT_EQ(pasted.row, source.row);
  EXPECT_EQ(pasted.density, source.density);
  EXPECT_EQ(pasted.visible, source.visible);
  EXPECT_EQ(pasted.protect, source.protect);
}

TEST_F(ClipboardCopyPaste, ASelectionCopiesItsPartAndBox) {
  TPaperState::Of(*paper).SelectionEnabled = 1;
  ASSERT_TRUE(CopyLayerToClipboard(kWindow, *paper, 0));  // becomes the part copy
  TRectXYWH box;
  ASSERT_TRUE(ReadClipBox(kWindow, box));
  EXPECT_EQ(box.x, 20);
  EXPECT_EQ(box.y, 10);
  EXPECT_LE(box.w, 60);
  auto picture = ClipboardImage(kWindow);
  ASSERT_TRUE(picture);
  const CLayerData& layer = *TPaperState::Of(*paper).LayerAt(0);
  const CMaskData& mask = *TPaperState::Of(*paper).MaskAt(0);
  for (int32_t y = 0; y < 64; y += 3)
    for (int32_t x = 0; x < 96; x += 5) {
      const uint32_t p = picture->GetPixel(x, y), src = layer.Pixels->GetPixel(x, y);
      const int32_t m = std::max(mask.ValueAtCanvas(x, y), 0);
      ASSERT_LE(p >> 24, src >> 24) << x << "," << y;
      if (m == 0) {
        ASSERT_EQ(p >> 24, 0u) << x << "," << y;
      }
    }
}

TEST_F(ClipboardCopyPaste, NoPictureGivesTheWarning) {
  TClipboardPaste paste;
  EXPECT_FALSE(ReadClipboardPaste(kWindow, paste));
  EXPECT_FALSE(PasteClipboardAsNewLayer(kWindow, *paper, TCommandContext::Interactive(flow.get())));
  EXPECT_FALSE(PasteClipboardIntoLayer(kWindow, *paper, TCommandContext::Interactive(flow.get())));
  EXPECT_EQ(host.messages.warnings,
            std::vector<std::string>(3, Text(TextId::NoBitmapOnClipboardWarning)));
  // A picture of another depth is no picture; malformed attributes leave
  // the picture pasting alone.
  Board().Put(cfDib, std::string(60, '\0'));
  EXPECT_FALSE(ReadClipboardPaste(kWindow, paste));
  const std::vector<uint8_t> dib = BlockBytes(MakeDib24(*Pattern(8, 8), {0, 0, 8, 8}));
  Board().Put(cfDib, std::string(dib.begin(), dib.end()));
  Board().Put(LayerAttrClipboardFormat(), std::string("KLYR\x47\0\0\0", 8) + std::string(80, 'x'));
  ASSERT_TRUE(ReadClipboardPaste(kWindow, paste));
  EXPECT_FALSE(paste.attributes);
  EXPECT_TRUE(paste.name.empty());
  EXPECT_FALSE(paste.clipBox);
}

TEST_F(ClipboardCopyPaste, PictureCopiesAsComposed) {
  ASSERT_TRUE(CopyPictureToClipboard(kWindow, *paper));
  int32_t w, h, bits;
  ASSERT_TRUE(ClipboardDibSize(kWindow, w, h, bits));
  EXPECT_EQ(bits, 24);
  EXPECT_EQ(w, 96);
  auto plain = ClipboardImage(kWindow);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->GetPixel(0, 0),
            TPaperState::Of(*paper).CanvasImage().GetPixel(0, 0) | 0xFF000000u);

  // With a selection: 32 bits, transparent outside it, its box as the clip
  // box.
  TPaperState::Of(*paper).SelectionEnabled = 1;
  ASSERT_TRUE(CopyPictureToClipboard(kWindow, *paper));
  ASSERT_TRUE(ClipboardDibSize(kWindow, w, h, bits));
  EXPECT_EQ(bits, 32);
  auto masked = ClipboardImage(kWindow);
  ASSERT_TRUE(masked);
  EXPECT_EQ(masked->GetPixel(5, 5) >> 24, 0u);
  EXPECT_GT(masked->GetPixel(78, 48) >> 24, 0u);
  TRectXYWH box;
  ASSERT_TRUE(ReadClipBox(kWindow, box));
  EXPECT_EQ(box.x, 20);
  EXPECT_EQ(box.y, 10);
}

}  // namespace
}  // namespace kp
