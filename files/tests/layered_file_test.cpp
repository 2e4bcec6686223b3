// The own layered image file: a whole document saved and read back, the
// layout of its chunks, and damaged or hostile files.
#include "files/layered_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "document/document_builder.h"
#include "document/document_picture.h"
#include "document/document_work.h"
#include "document/layer.h"
#include "document/layer_attr.h"
#include "document/layermngr.h"
#include "document/mask.h"
#include "document/maskmngr.h"
#include "document/paper_handle.h"
#include "document/paper_state.h"
#include "events/command_packet.h"
#include "events/packet_codecs.h"
#include "events/pack_codec.h"
#include "files/event_sections.h"
#include "files/image_chunks.h"
#include "raster/blockvch.h"
#include "raster/blockvmtc.h"
#include "raster/codepage.h"
#include "raster/files.h"
#include "raster/language.h"
#include "raster/memory.h"
#include "testing/files/file_test_support.h"
#include "testing/raster/temp_dir.h"

namespace kp::testing {
namespace {

using test::TempDir;

constexpr int32_t kCanvasW = 160, kCanvasH = 70;
const std::string kJapaneseName = "背景レイヤー";

// A document window with its own paper, for the side that loads.
struct LayeredDoc {
  FakeDrawWindow window;
  TPaperHandle paper;
  std::unique_ptr<TFlowImage> flow;
  LayeredDoc() {
    paper = NewPaper(&window);
    flow = std::make_unique<TFlowImage>(paper.get());
    window.flow = flow.get();
  }
};

void ExpectSameTiles(const CBlockImage& a, const CBlockImage& b, uint32_t uniformMask) {
  ASSERT_EQ(a.Width(), b.Width());
  ASSERT_EQ(a.Height(), b.Height());
  ASSERT_EQ(a.TileCount(), b.TileCount());
  for (int32_t i = 0; i < a.TileCount(); ++i) {
    const TBlockTile& ta = a.TileAt(i);
    const TBlockTile& tb = b.TileAt(i);
    ASSERT_EQ(ta.Allocated(), tb.Allocated()) << "tile " << i;
    if (ta.Allocated())
      ASSERT_EQ(std::memcmp(ta.Data(), tb.Data(), static_cast<size_t>(a.TileByteSize())), 0) << "tile " << i;
    else
      ASSERT_EQ(ta.Uniform & uniformMask, tb.Uniform & uniformMask) << "tile " << i;
  }
}

class LayeredFileTest : public PaperTest {
 protected:
  // Three layers and two masks, a thumbnail and a record:
  //  0 "abc": uniform tiles only, dissolve on;
  //  1 "abcd": a block larger than the canvas with the window moved into
  //    it, 17 painted tiles in a row;
  //  2 a Japanese name, link level 2, hidden, protected alpha, row 5.
  // Masks: the empty first one and a painted one placed off the origin.
  void BuildDocument() {
    NewDocument(kCanvasW, kCanvasH);
    CLayerData& base = *TPaperState::Of(*paper).LayerAt(0);
    base.Name = "abc";
    base.Pixels->Fill(0xFF336699);
    base.Dither = 1;
    base.DitherDensity = 77;
    base.SeedRandom(12345);

    const int32_t i1 = IDocumentBuilder::Of(*paper).InsertLayer(1, 600, 80, 3, 200, true);
    ASSERT_EQ(i1, 1);
    CLayerData& painted = *TPaperState::Of(*paper).LayerAt(1);
    painted.Name = "abcd";
    painted.WindowX = 30;
    painted.WindowY = 4;
    for (int32_t y = 0; y < 32; ++y)
      for (int32_t x = 0; x < 17 * 32; ++x)
        painted.Pixels->SetPixel(x, y, 0x80000000u | static_cast<uint32_t>(x * 131 + y * 7));
    painted.Pixels->CompactTiles();

    const int32_t i2 =
        IDocumentBuilder::Of(*paper).InsertLayer(2, kCanvasW, kCanvasH, 5, 128, false);
    ASSERT_EQ(i2, 2);
    CLayerData& japanese = *TPaperState::Of(*paper).LayerAt(2);
    japanese.Name = kJapaneseName;
    japanese.SetLinkLevel(2);
    japanese.ProtectAlpha = 1;
    for (int32_t x = 0; x < 40; ++x) japanese.Pixels->SetPixel(x + 50, 33, 0xFF00FF00u + x);
    japanese.Pixels->CompactTiles();
    TPaperState::Of(*paper).LayerManager().NameCounter = 7;
    IDocumentWork::Of(*paper).MakeLayerCurrent(flow.get(), 1);

    CMaskMngr& masks = TPaperState::Of(*paper).MaskManager();
    const int32_t m = masks.NewMask(1);
    ASSERT_EQ(m, 1);
    CMaskData& mask = *masks.Mask(1);
    ASSERT_TRUE(mask.CreateChannel(200, 100));
    mask.OffsetX = 10;
    mask.OffsetY = -5;
    mask.Channel->FillRect({5, 5, 90, 70}, 200);
    for (int32_t x = 0; x < 64; ++x) mask.Channel->SetPixel(x + 100, 80, static_cast<uint8_t>(x * 3));
    mask.Channel->CompactTiles();
    masks.SetCurrent(1);
    TPaperState::Of(*paper).SelectionOutlineShown = 1;
    TPaperState::Of(*paper).SelectionEnabled = 1;

    // A flags word in the record, so that the image bit has a word to mark.
    CEventMngr& recorder = TPaperState::Of(*paper).EventManager();
    const uint8_t flags[2] = {0x01, 0x00};
    ASSERT_EQ(recorder.WriteStateIfChanged(12, flags, 2), 1);
    ASSERT_TRUE(recorder.RecordCommand(TCommandPacket::Of(ImageCode::kBackgroundColour, SImageBackgroundPacket{0x123456})));
    IDocumentPicture::Of(*paper).CompositeAll(false);
  }

  std::string SaveToMemory(uint32_t flags) {
    TMemoryStream out;
    EXPECT_TRUE(SaveImageStream(out, *paper, flags, "/pictures/doc.kpi"));
    return StreamBytes(out);
  }

  // Loads bytes into a new document; the load's code.
  uint8_t LoadBytes(const std::string& bytes, LayeredDoc& doc) {
    TMemoryStream in;
    LoadStream(in, bytes);
    return LoadImageStream(in, *doc.paper, "/pictures/doc.kpi");
  }
};

TEST_F(LayeredFileTest, DocumentRoundTripKeepsLayersMasksAndRecord) {
  BuildDocument();
  TempDir dir;
  const std::string path = dir.File("doc.kpi");
  ASSERT_TRUE(SaveImageFile(path, *paper, kSaveLayers | kSaveMasks | kSaveThumbnail | kSaveEvents));
  // The compressed section marked the live record; that is what was saved.
  const std::string saved = RecordBytes(TPaperState::Of(*paper).EventManager());
  EXPECT_NE(saved.substr(saved.size() - 2), std::string("\x02\xFF", 2));  // no end marker

  LayeredDoc loaded;
  ASSERT_EQ(LoadImageFile(path, *loaded.paper), frOk);
  EXPECT_TRUE(host.messages.warnings.empty());
  TPaper& back = *loaded.paper;
  EXPECT_EQ(TPaperState::Of(back).CanvasWidth(), kCanvasW);
  EXPECT_EQ(TPaperState::Of(back).CanvasHeight(), kCanvasH);
  EXPECT_EQ(TPaperState::Of(back).Resolution, 350);
  ASSERT_EQ(TPaperState::Of(back).LayerCount(), 3);
  EXPECT_EQ(TPaperState::Of(back).CurrentLayerIndex(), 1);
  EXPECT_EQ(TPaperState::Of(back).LayerManager().NameCounter, 7);
  for (int32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const CLayerData& a = *TPaperState::Of(*paper).LayerAt(i);
    const CLayerData& b = *TPaperState::Of(back).LayerAt(i);
    EXPECT_EQ(b.Name, a.Name);
    EXPECT_EQ(b.Visible, a.Visible);
    EXPECT_EQ(b.ProtectAlpha, a.ProtectAlpha);
    EXPECT_EQ(b.Density, a.Density);
    EXPECT_EQ(b.BlendRow(), a.BlendRow());
    EXPECT_EQ(b.Dither, a.Dither);
    EXPECT_EQ(b.DitherDensity, a.DitherDensity);
    EXPECT_EQ(b.Random.Seed, a.Random.Seed);
    EXPECT_EQ(b.LinkLevel(), a.LinkLevel());
    EXPECT_EQ(b.WindowX, a.WindowX);
    EXPECT_EQ(b.WindowY, a.WindowY);
    EXPECT_EQ(b.WindowWidth, a.WindowWidth);
    EXPECT_EQ(b.WindowHeight, a.WindowHeight);
    ExpectSameTiles(*a.Pixels, *b.Pixels, 0xFFFFFFFFu);
  }
  EXPECT_EQ(TPaperState::Of(back).LayerAt(0)->Pixels->AllocatedTileCount(), 0);
  // A layer read back wholly uniform reads the shared table of its value.
  EXPECT_TRUE(TPaperState::Of(back).LayerAt(0)->Pixels->SharesTileTable());
  EXPECT_EQ(TPaperState::Of(back).LayerAt(0)->Pixels->SharedUniform(), 0xFF336699u);
  EXPECT_FALSE(TPaperState::Of(back).LayerAt(1)->Pixels->SharesTileTable());
  EXPECT_EQ(TPaperState::Of(back).LayerAt(1)->Pixels->AllocatedTileCount(), 17);

  ASSERT_EQ(TPaperState::Of(back).MaskCount(), 2);
  EXPECT_EQ(TPaperState::Of(back).CurrentMaskIndex(), 1);
  EXPECT_EQ(TPaperState::Of(back).MaskManager().NameCounter,
            TPaperState::Of(*paper).MaskManager().NameCounter);
  EXPECT_EQ(TPaperState::Of(back).SelectionOutlineShown, 1);
  EXPECT_EQ(TPaperState::Of(back).SelectionEnabled, 1);
  EXPECT_FALSE(TPaperState::Of(back).MaskAt(0)->HasMask());
  EXPECT_EQ(TPaperState::Of(back).MaskAt(0)->Name, TPaperState::Of(*paper).MaskAt(0)->Name);
  const CMaskData& mask = *TPaperState::Of(back).MaskAt(1);
  ASSERT_TRUE(mask.HasMask());
  EXPECT_EQ(mask.Name, TPaperState::Of(*paper).MaskAt(1)->Name);
  EXPECT_EQ(mask.OffsetX, 10);
  EXPECT_EQ(mask.OffsetY, -5);
  ExpectSameTiles(*TPaperState::Of(*paper).MaskAt(1)->Channel, *mask.Channel, 0xFFu);

  // The record comes back byte for byte, and recording goes on after it
  // (no end marker was saved; the load marks where recording resumed).
  const CEventMngr& record = TPaperState::Of(back).EventManager();
  EXPECT_TRUE(record.IsRecording());
  ASSERT_GE(record.CommittedEnd(), saved.size());
  EXPECT_EQ(RecordBytes(record).substr(0, saved.size()), saved);
  EXPECT_EQ(ResumeMark(record, uint32_t(saved.size())), kResumeMark);

  // The thumbnail is read alone for the open dialog.
  std::unique_ptr<TMTC> thumbnail;
  TRasterSize canvas;
  ASSERT_EQ(ReadImageFileThumbnail(path, thumbnail, canvas), frOk);
  ASSERT_TRUE(thumbnail);
  EXPECT_EQ(canvas.Width, kCanvasW);
  EXPECT_EQ(thumbnail->Width, 256);
  EXPECT_EQ(thumbnail->Height, 112);
  EXPECT_EQ(thumbnail->GetPixel(0, 0) >> 24, 255u);
}

// The file's order and sizes: header, thumbnail, layer chunks with their
// runs (17 painted tiles in a row are a run of 16 and one of 1), masks,
// event section.
TEST_F(LayeredFileTest, ChunkLayout) {
  BuildDocument();
  const std::string b = SaveToMemory(kSaveLayers | kSaveMasks | kSaveThumbnail | kSaveEvents);
  ASSERT_EQ(b.substr(0, 4), "KPIM");
  EXPECT_EQ(Get32(b, 24), 0xFu | kHeaderOutlineShown | kHeaderSelectionInUse | kHeaderLayerFields |
                              kHeaderMaskFields);
  std::string order;  // runs of one magic written once
  for (const Chunk& c : ChunksOf(b, kImageHeaderSize)) {
    EXPECT_EQ(c.at % 4, 0u) << c.magic;
    if (order.empty() || order.substr(order.size() - 4) != c.magic) order += c.magic;
  }
  EXPECT_EQ(order, "KTNLKLYRKBIMKLYRKBIMKLYRKBIMKMSKKBMKKEVPKBEV");

  // Name areas: three bytes and the zero take 4, four bytes take 8; names
  // are stored in the build's code page.
  EXPECT_EQ(NthChunk(b, kImageHeaderSize, "KLYR", 0).size, 76u);
  EXPECT_EQ(NthChunk(b, kImageHeaderSize, "KLYR", 1).size, 80u);
  const Chunk japanese = NthChunk(b, kImageHeaderSize, "KLYR", 2);
  const std::string stored = Utf8ToCodePage(kJapaneseName);
  EXPECT_EQ(b.substr(japanese.at + kLayerHeadSize, stored.size() + 1), stored + '\0');
  EXPECT_EQ(static_cast<uint16_t>(Get32(b, japanese.at + 60)), stored.size() + 1);

  // Layer 0: one uniform run over every tile.
  const Chunk first = NthChunk(b, kImageHeaderSize, "KBIM", 0);
  EXPECT_EQ(Get32(b, first.at + 16), 2u);
  EXPECT_EQ(Get32(b, first.at + 20), 5u * 3u);
  // Layer 1: packed 16, packed 1, then the uniform rest.
  const Chunk a = NthChunk(b, kImageHeaderSize, "KBIM", 1);
  const Chunk c = NthChunk(b, kImageHeaderSize, "KBIM", 2);
  const Chunk d = NthChunk(b, kImageHeaderSize, "KBIM", 3);
  EXPECT_EQ(Get32(b, a.at + 16), 1u);
  EXPECT_EQ(Get32(b, a.at + 20), 16u);
  EXPECT_EQ(Get32(b, a.at + 28), 16u * 4096u);
  EXPECT_EQ(Get32(b, c.at + 16), 1u);
  EXPECT_EQ(Get32(b, c.at + 20), 1u);
  EXPECT_EQ(Get32(b, d.at + 16), 2u);
  EXPECT_EQ(Get32(b, d.at + 20), 19u * 3u - 17u);
  // The empty mask: head and name only, no geometry.
  const Chunk empty = NthChunk(b, kImageHeaderSize, "KMSK", 0);
  EXPECT_EQ(b[empty.at + 12], 0);
  EXPECT_EQ(Get32(b, empty.at + 16), 0u);
  EXPECT_EQ(Get32(b, empty.at + 32), 0u);
}

// A new layer takes the default name of the executable's language, and its
// layer chunk holds that name in the executable's code page: CP936 in
// KestrelpadCn, CP932 in Kestrelpad. It reads back equal.
TEST_F(LayeredFileTest, DefaultLayerNamesInEachExecutablesCodePage) {
  const struct {
    TLanguage language;
    const char* name;
    const char* bytes;
  } cases[] = {{TLanguage::Chinese, "图层2", "\xCD\xBC\xB2\xE3" "2"},
               {TLanguage::Japanese, "レイヤ2", "\x83\x8C\x83\x43\x83\x84" "2"}};
  for (const auto& c : cases) {
    ScopedLanguage scoped(c.language);
    NewDocument(kCanvasW, kCanvasH);
    TPaperState::Of(*paper).LayerManager().NameCounter = 1;
    const int32_t i = IDocumentBuilder::Of(*paper).InsertLayer(1, kCanvasW, kCanvasH, 3, 255, true);
    ASSERT_EQ(i, 1);
    CLayerData& layer = *TPaperState::Of(*paper).LayerAt(1);
    layer.Name = TPaperState::Of(*paper).LayerManager().NextLayerName();
    ASSERT_EQ(layer.Name, c.name);
    const std::string b = SaveToMemory(kSaveLayers);
    const Chunk chunk = NthChunk(b, kImageHeaderSize, "KLYR", 1);
    const std::string stored(c.bytes);
    EXPECT_EQ(b.substr(chunk.at + kLayerHeadSize, stored.size() + 1), stored + '\0');
    LayeredDoc doc;
    ASSERT_EQ(LoadBytes(b, doc), frOk);
    ASSERT_EQ(TPaperState::Of(*doc.paper).LayerCount(), 2);
    EXPECT_EQ(TPaperState::Of(*doc.paper).LayerAt(1)->Name, c.name);
  }
}

// Only what the flags ask for is written; a record without the event flag
// stays out, and a document without masks in the file gets one empty mask.
TEST_F(LayeredFileTest, LayersAndThumbnailOnly) {
  BuildDocument();
  const std::string b = SaveToMemory(kSaveLayers | kSaveThumbnail);
  for (const Chunk& c : ChunksOf(b, kImageHeaderSize))
    EXPECT_TRUE(c.magic == "KTNL" || c.magic == "KLYR" || c.magic == "KBIM") << c.magic;
  LayeredDoc loaded;
  ASSERT_EQ(LoadBytes(b, loaded), frOk);
  EXPECT_EQ(TPaperState::Of(*loaded.paper).LayerCount(), 3);
  ASSERT_EQ(TPaperState::Of(*loaded.paper).MaskCount(), 1);
  EXPECT_FALSE(TPaperState::Of(*loaded.paper).MaskAt(0)->HasMask());
  EXPECT_EQ(TPaperState::Of(*loaded.paper).CurrentMaskIndex(), 0);
  EXPECT_TRUE(host.messages.warnings.empty());
}

// Header checks end the load before the document is touched.
TEST_F(LayeredFileTest, HeaderChecks) {
  BuildDocument();
  const std::string good = SaveToMemory(kSaveLayers);
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
    uint8_t code;
  } cases[] = {
      {"width 10001", 8, 10001, frCanvasSize}, {"width 0", 8, 0, frCanvasSize},
      {"height -1", 12, 0xFFFFFFFF, frCanvasSize}, {"version 2", 16, 2, frNewerVersion},
      {"size 49", 4, 49, frWrongSize},          {"magic", 0, 0x4D495058, frWrongMagic},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string b = good;
    Put32(b, c.at, c.value);
    LayeredDoc target;
    EXPECT_EQ(LoadBytes(b, target), c.code);
    EXPECT_EQ(TPaperState::Of(*target.paper).LayerCount(), 0);  // never touched
  }
  LayeredDoc target;
  EXPECT_EQ(LoadBytes(good.substr(0, 30), target), frShortRead);

  TempDir dir;
  EXPECT_EQ(LoadImageFile(dir.File("missing.kpi"), *target.paper), frFileMissing);
  EXPECT_EQ(LoadImageFile(dir.Path(), *target.paper), frCannotOpen);
}

// Hostile layer chunks and runs: each is refused with its code and a
// warning, and the load keeps what came before and after it.
TEST_F(LayeredFileTest, HostileLayersAndRuns) {
  BuildDocument();
  const std::string good = SaveToMemory(kSaveLayers | kSaveMasks);
  const Chunk layer1 = NthChunk(good, kImageHeaderSize, "KLYR", 1);
  const Chunk run16 = NthChunk(good, kImageHeaderSize, "KBIM", 1);
  const Chunk uniform = NthChunk(good, kImageHeaderSize, "KBIM", 3);
  const Chunk mask = NthChunk(good, kImageHeaderSize, "KMSK", 1);
  const Chunk maskRun = NthChunk(good, kImageHeaderSize, "KBMK", 0);
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
    uint8_t code;
    bool maskChunk;
    // A size field that lies loses the chunks after it: the chunk stream
    // cannot find its way back.
    bool sizeLies = false;
  } cases[] = {
      // 2^20 + 1 tiles once passed with a buffer for 1 (and read beyond it).
      {"packed run of 2^20 + 1 tiles", run16.at + 20, (1u << 20) + 1, frRunLengths, false},
      {"packed run of 17 tiles", run16.at + 20, 17, frRunLengths, false},
      {"uniform run past the tiles left", uniform.at + 20, 1000, frRunLengths, false},
      {"uniform run of 2^30 + 1 tiles", uniform.at + 20, (1u << 30) + 1, frRunLengths, false},
      {"packed length beyond the run", run16.at + 24, 0x7FFFFFF0, frRunLengths, false},
      {"unpacked length not the tiles'", run16.at + 28, 4096, frRunLengths, false},
      {"run size below its head", run16.at + 4, 8, frRunLengths, false, true},
      {"empty run", run16.at + 20, 0, frEmptyRun, false},
      {"run kind 3", run16.at + 16, 3, frRunKind, false},
      {"tile width 16", run16.at + 8, 16, frTileSize, false},
      {"layer chunk smaller than its record", layer1.at + 4, 40, frWrongSize, false, true},
      {"block width 0", layer1.at + 32, 0, frLayerInsert, false},
      {"block width 40000", layer1.at + 32, 40000, frLayerInsert, false},
      {"grid not the block's", layer1.at + 24, 5, frLayerInsert, false},
      {"window not the canvas", layer1.at + 48, kCanvasW + 1, frLayerInsert, false},
      {"window far outside", layer1.at + 40, 0x80000000u, frLayerInsert, false},
      {"layer format 2", layer1.at + 62, 2, frNewerVersion, false},
      {"blend row 200", layer1.at + 12, 0x00C80011u, frLayerInsert, false},
      {"negative index", layer1.at + 8, 0xFFFFFFFFu, frLayerInsert, false},
      {"mask grid not the channel's", mask.at + 24, 9, frMaskCreate, true},
      {"mask channel 0 wide", mask.at + 32, 0, frMaskCreate, true},
      {"mask format 1", mask.at + 60, 0x00010000u | Get32(good, mask.at + 60), frNewerVersion, true},
      // Offsets whose negation or sums with a coordinate pass 32 bits.
      {"mask offset x -2^31", mask.at + 40, 0x80000000u, frMaskCreate, true},
      {"mask offset y -2^31", mask.at + 44, 0x80000000u, frMaskCreate, true},
      {"mask offset x 2^31 - 1", mask.at + 40, 0x7FFFFFFFu, frMaskCreate, true},
      {"mask offset y 32769", mask.at + 44, 32769, frMaskCreate, true},
      {"mask offset x -32769", mask.at + 40, static_cast<uint32_t>(-32769), frMaskCreate, true},
      {"mask run of 5 tiles", maskRun.at + 20, 5, frChannelRunLengths, true},
      {"mask run tile 32", maskRun.at + 8, 32, frChannelTileSize, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host.messages.warnings.clear();
    std::string b = good;
    Put32(b, c.at, c.value);
    LayeredDoc target;
    ASSERT_EQ(LoadBytes(b, target), frOk);  // chunk failures do not change the result
    const std::string word = c.maskChunk ? "マスク" : "レイヤ";
    EXPECT_TRUE(Warned(host.messages, word + "の読み込みに失敗しました! (err=" + std::to_string(c.code) + ")"))
        << (host.messages.warnings.empty() ? "" : host.messages.warnings[0]);
    // The layers and masks around the bad one are read.
    EXPECT_EQ(TPaperState::Of(*target.paper).LayerAt(0)->Name, "abc");
    if (c.sizeLies) continue;
    EXPECT_EQ(TPaperState::Of(*target.paper)
                  .LayerAt(TPaperState::Of(*target.paper).LastLayerIndex())
                  ->Name,
              kJapaneseName);
    if (c.maskChunk) {
      EXPECT_EQ(TPaperState::Of(*target.paper).LayerCount(), 3);
    } else {
      EXPECT_TRUE(TPaperState::Of(*target.paper).MaskAt(1) &&
                  TPaperState::Of(*target.paper).MaskAt(1)->HasMask());
    }
  }
}

// A mask's offsets load up to the tiled image's side either way; a mask
// without content has no place, whatever its head says.
TEST_F(LayeredFileTest, MaskOffsetsUpToTheirLimits) {
  BuildDocument();
  const std::string good = SaveToMemory(kSaveLayers | kSaveMasks);
  const Chunk empty = NthChunk(good, kImageHeaderSize, "KMSK", 0);
  const Chunk painted = NthChunk(good, kImageHeaderSize, "KMSK", 1);
  struct Case {
    int32_t x, y;
  } cases[] = {{-32768, 32768}, {32768, -32768}, {-100, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    host.messages.warnings.clear();
    std::string b = good;
    Put32(b, painted.at + 40, static_cast<uint32_t>(c.x));
    Put32(b, painted.at + 44, static_cast<uint32_t>(c.y));
    Put32(b, empty.at + 40, 0x80000000u);
    Put32(b, empty.at + 44, 0x80000000u);
    LayeredDoc target;
    ASSERT_EQ(LoadBytes(b, target), frOk);
    EXPECT_TRUE(host.messages.warnings.empty());
    ASSERT_EQ(TPaperState::Of(*target.paper).MaskCount(), 2);
    EXPECT_EQ(TPaperState::Of(*target.paper).MaskAt(0)->OffsetX, 0);
    EXPECT_EQ(TPaperState::Of(*target.paper).MaskAt(0)->OffsetY, 0);
    EXPECT_EQ(TPaperState::Of(*target.paper).MaskAt(1)->OffsetX, c.x);
    EXPECT_EQ(TPaperState::Of(*target.paper).MaskAt(1)->OffsetY, c.y);
    // The outline of the current mask is built over the canvas either way.
    EXPECT_EQ(TPaperState::Of(*target.paper).MaskManager().BuildOutline({kCanvasW, kCanvasH}, 1),
              c.x == -100);
  }
}

// A file of a few hundred bytes whose one layer claims the largest block,
// 32768 × 32768 (a million tiles), on a 100 × 100 canvas: 9 packed tiles,
// then either a run the reader refuses (the layer is kept as far as it was
// read) or one uniform run for every other tile (a whole file, 4 MB).
std::string HugeLayerFile(bool whole) {
  constexpr int32_t kCanvas = 100, kSide = 32768, kTiles = 9;
  constexpr uint32_t kGrid = kSide / 32;
  auto head = [](const char* magic, uint32_t size) {
    std::string b(8, '\0');
    PutHeadMagic(reinterpret_cast<uint8_t*>(b.data()), magic);
    Put32(b, 4, size);
    return b;
  };
  std::string file = head("KPIM", 48) + std::string(48, '\0');
  Put32(file, 8, kCanvas);
  Put32(file, 12, kCanvas);
  Put32(file, 16, 1);
  Put32(file, 24, kSaveLayers | kHeaderLayerFields);
  Put16(file, 40, 1);
  SLayerAttr a;
  a.Flags = kLayerAttrVisible | kLayerAttrExtended;
  a.TilesAcross = a.TilesDown = kGrid;
  a.BlockWidth = a.BlockHeight = kSide;
  a.WindowWidth = a.WindowHeight = kCanvas;
  a.NameLength = 2;
  std::string attr(kLayerAttrSize, '\0');
  StoreLayerAttr(a, reinterpret_cast<uint8_t*>(attr.data()));
  file += head("KLYR", kLayerAttrSize + 4) + attr + std::string("a\0\0\0", 4);
  auto runHead = [&](uint32_t kind, uint32_t tiles, uint32_t packed, uint32_t unpacked, uint32_t data) {
    std::string b = head("KBIM", 32 + data) + std::string(32, '\0');
    Put32(b, 8, 32);
    Put32(b, 12, 32);
    Put32(b, 16, kind);
    Put32(b, 20, tiles);
    Put32(b, 24, packed);
    Put32(b, 28, unpacked);
    return b;
  };
  std::vector<uint8_t> pixels(4096 * kTiles);
  // Four rows of a tile the same, the next four another value.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i / 512);
  GuardedPtr<uint8_t> block;
  uint32_t blockSize = 0;
  const uint32_t n = PackToMemory(pixels.data(), static_cast<uint32_t>(pixels.size()), block, blockSize);
  const uint32_t padded = (n + 3) & ~3u;
  file += runHead(1, kTiles, n, 4096 * kTiles, padded) +
          std::string(reinterpret_cast<const char*>(block.get()), n) + std::string(padded - n, '\0');
  if (!whole) return file + runHead(3, 1, 0, 4, 0);
  const uint32_t rest = kGrid * kGrid - kTiles;
  return file + runHead(2, rest, 0, 4 * rest, 4 * rest) + std::string(4 * size_t{rest}, '\x11');
}

// Memory follows the tiles a file holds, never the size its layer claims:
// the blank tiles cost their records (8 MB for a million), and the work
// image is not made at load (the operation that first needs it makes it).
// Loading took 5 GB here once.
TEST_F(LayeredFileTest, LayerMemoryFollowsTheTilesTheFileHolds) {
  TempDir dir;
  struct Case {
    const char* what;
    bool whole;
    uint8_t warned;  // the layer chunk's code in its warning, 0 for none
  } cases[] = {{"tiles missing after the ninth", false, frRunKind}, {"the others uniform", true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host.messages.warnings.clear();
    const std::string path = dir.File("huge.kpi");
    TempDir::Write(path, HugeLayerFile(c.whole));
    if (!c.whole) {
      EXPECT_LT(TempDir::Read(path).size(), 512u);
    }
    LayeredDoc doc;
    const uint64_t before = MemoryInUse();
    ResetMemoryHighWater();
    ASSERT_EQ(LoadImageFile(path, *doc.paper), frOk);
    const TMemoryHighWater high = MemoryHighWater();
    if (c.warned) {
      EXPECT_TRUE(Warned(host.messages, "レイヤの読み込みに失敗しました! (err=" + std::to_string(c.warned) + ")"));
    } else {
      EXPECT_TRUE(host.messages.warnings.empty());
    }
    ASSERT_EQ(TPaperState::Of(*doc.paper).LayerCount(), 1);
    const CBlockVMTC& pixels = *TPaperState::Of(*doc.paper).LayerAt(0)->Pixels;
    EXPECT_EQ(pixels.Width(), 32768);
    EXPECT_EQ(pixels.AllocatedTileCount(), 9);
    EXPECT_EQ(pixels.GetPixel(5, 5), 0x01010101u);
    EXPECT_EQ(pixels.GetPixel(8 * 32 + 1, 31), 0x47474747u);  // the ninth tile's last row
    EXPECT_EQ(pixels.GetPixel(32000, 32000), c.whole ? 0x11111111u : pixels.GetPixel(32000, 0));
    // The largest block is the table of the tiles' records.
    EXPECT_LE(high.largestRequest, (uint64_t{8} << 20) + 4096);
    EXPECT_LT(high.peakInUse - before, uint64_t{48} << 20);
    EXPECT_LT(MemoryInUse() - before, uint64_t{32} << 20);
    EXPECT_EQ(TPaperState::Of(*doc.paper).CurrentLayerIndex(), 0);
  }
}

// Damaged packed pixels are refused, and a run that fails keeps the tiles
// read before it.
TEST_F(LayeredFileTest, DamagedPackedRunKeepsEarlierTiles) {
  BuildDocument();
  const std::string good = SaveToMemory(kSaveLayers);
  const Chunk run1 = NthChunk(good, kImageHeaderSize, "KBIM", 2);  // the run of 1 tile
  std::string b = good;
  for (size_t i = 0; i < 16; ++i) b[run1.at + 44 + i] = static_cast<char>(0xA5 ^ i);
  LayeredDoc target;
  ASSERT_EQ(LoadBytes(b, target), frOk);
  EXPECT_TRUE(Warned(host.messages, "(err=25)"));
  ASSERT_EQ(TPaperState::Of(*target.paper).LayerCount(), 3);
  const CBlockVMTC& pixels = *TPaperState::Of(*target.paper).LayerAt(1)->Pixels;
  EXPECT_EQ(pixels.AllocatedTileCount(), 16);
  EXPECT_EQ(pixels.GetPixel(15 * 32 + 3, 5),
            TPaperState::Of(*paper).LayerAt(1)->Pixels->GetPixel(15 * 32 + 3, 5));

  // A run of 16 whose pixels unpack whole but whose checksum is wrong: its
  // tiles were filled in place, and are given back.
  const Chunk run16 = NthChunk(good, kImageHeaderSize, "KBIM", 1);
  std::string c = good;
  c[run16.at + 40 + Get32(good, run16.at + 24) - 1] ^= 0x01;
  LayeredDoc second;
  host.messages.warnings.clear();
  ASSERT_EQ(LoadBytes(c, second), frOk);
  EXPECT_TRUE(Warned(host.messages, "(err=25)"));
  ASSERT_EQ(TPaperState::Of(*second.paper).LayerCount(), 3);
  EXPECT_EQ(TPaperState::Of(*second.paper).LayerAt(1)->Pixels->AllocatedTileCount(), 0);
}

// A file without masks: the document gets one empty mask named "マスク1",
// and the name counter stands at 1, whatever the saved document's was.
TEST_F(LayeredFileTest, WithoutMasksTheNewMaskIsTheFirst) {
  NewDocument(64, 48);
  TPaperState::Of(*paper).MaskManager().SetNameCounter(5);
  {
    LayeredDoc target;
    ASSERT_EQ(LoadBytes(SaveToMemory(kSaveLayers), target), frOk);
    const CMaskMngr& masks = TPaperState::Of(*target.paper).MaskManager();
    ASSERT_EQ(masks.Count(), 1);
    EXPECT_EQ(TPaperState::Of(*target.paper).MaskAt(0)->Name, "マスク1");
    EXPECT_FALSE(TPaperState::Of(*target.paper).MaskAt(0)->HasMask());
    EXPECT_EQ(masks.NameCounter, 1);
  }
}

// A layer whose tile data ends early is not kept, however large the block
// its chunk claims: a file cut inside the runs of a layer that claims
// 32768 × 32768 loads the layers before it, and the current layer is one
// of them.
TEST_F(LayeredFileTest, LayerCutShortIsNotKept) {
  BuildDocument();
  const std::string good = SaveToMemory(kSaveLayers);
  const Chunk layer1 = NthChunk(good, kImageHeaderSize, "KLYR", 1);
  const Chunk run = NthChunk(good, kImageHeaderSize, "KBIM", 1);
  std::string huge = good;
  Put32(huge, layer1.at + 8 + 16, 1024);  // tiles across and down
  Put32(huge, layer1.at + 8 + 20, 1024);
  Put32(huge, layer1.at + 8 + 24, 32768);  // block width and height
  Put32(huge, layer1.at + 8 + 28, 32768);
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"cut inside a run", good.substr(0, run.at + 60)},
      {"cut between runs", good.substr(0, run.at)},
      {"32768 x 32768 cut inside a run", huge.substr(0, run.at + 60)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host.messages.warnings.clear();
    LayeredDoc target;
    ASSERT_EQ(LoadBytes(c.bytes, target), frOk);
    EXPECT_TRUE(Warned(host.messages, "レイヤの読み込みに失敗しました! (err=9)"));
    TPaper& back = *target.paper;
    ASSERT_EQ(TPaperState::Of(back).LayerCount(), 1);
    EXPECT_EQ(TPaperState::Of(back).LayerAt(0)->Name, "abc");
    EXPECT_EQ(TPaperState::Of(back).CurrentLayerIndex(), 0);
    EXPECT_EQ(TPaperState::Of(back).LayerAt(0)->BlockSize().Width, kCanvasW);
  }
}

// Runs out of their owners, thumbnails and unknown chunks are skipped; an
// unknown chunk at the end is named once and reported as the loop's code.
TEST_F(LayeredFileTest, SkippedAndUnknownChunks) {
  BuildDocument();
  std::string b = SaveToMemory(kSaveLayers | kSaveThumbnail);
  std::string stray = "KBIM";
  stray += std::string("\x04\0\0\0", 4) + "abcd";
  std::string unknown = "ZZZ1";
  unknown += std::string("\x08\0\0\0", 4) + "12345678";
  b += stray + unknown;
  LayeredDoc target;
  ASSERT_EQ(LoadBytes(b, target), frOk);
  EXPECT_EQ(TPaperState::Of(*target.paper).LayerCount(), 3);
  EXPECT_TRUE(Warned(host.messages, "1個の未知のデータブロックを無視しました!  (id = ZZZ1)"));
  EXPECT_TRUE(Warned(host.messages, "読み込み中にエラーが検出されました! (err=16)"));

  // A thumbnail is not read by the loader: skipped with 19.
  host.messages.warnings.clear();
  TMemoryStream thumbnail;
  ASSERT_EQ(WriteThumbnail(thumbnail, *paper, true), frOk);
  LayeredDoc third;
  ASSERT_EQ(LoadBytes(SaveToMemory(kSaveLayers) + StreamBytes(thumbnail), third), frOk);
  EXPECT_TRUE(Warned(host.messages, "読み込み中にエラーが検出されました! (err=19)"));
  EXPECT_EQ(TPaperState::Of(*third.paper).LayerCount(), 3);

  // A chunk that claims to run past the end stops the loop with 11.
  host.messages.warnings.clear();
  std::string cut = SaveToMemory(kSaveLayers);
  cut += std::string("QQQQ\xFF\xFF\0\0", 8);
  LayeredDoc second;
  ASSERT_EQ(LoadBytes(cut, second), frOk);
  EXPECT_TRUE(Warned(host.messages, "(err=11)"));
  EXPECT_EQ(TPaperState::Of(*second.paper).LayerCount(), 3);
}

// A file cut anywhere loads what it holds, never crashes, and a document
// without any layer gets one.
TEST_F(LayeredFileTest, TruncatedFilesLoadWhatTheyHold) {
  BuildDocument();
  const std::string good = SaveToMemory(kSaveLayers | kSaveMasks | kSaveThumbnail | kSaveEvents);
  for (size_t length = kImageHeaderSize; length < good.size(); length += 97) {
    SCOPED_TRACE(length);
    LayeredDoc target;
    ASSERT_EQ(LoadBytes(good.substr(0, length), target), frOk);
    EXPECT_GE(TPaperState::Of(*target.paper).LayerCount(), 1);
    EXPECT_GE(TPaperState::Of(*target.paper).MaskCount(), 1);
    EXPECT_TRUE(TPaperState::Of(*target.paper)
                    .IsValidLayerIndex(TPaperState::Of(*target.paper).CurrentLayerIndex()));
  }
}

// A layer that cannot be written is cut out of the file: what follows
// starts where its chunk would have begun. The save reports the loss.
TEST_F(LayeredFileTest, FailedLayerIsCutOutAndTheSaveFails) {
  BuildDocument();
  // Writing stops being possible inside layer 1's runs.
  const std::string whole = SaveToMemory(kSaveLayers);
  const Chunk layer1 = NthChunk(whole, kImageHeaderSize, "KLYR", 1);
  TempDir parts;
  const std::string partPath = parts.File("parts");
  TempDir::Write(partPath, "");
  {
    auto file = SafeCreateFileStream(partPath, fmOpenReadWrite);
    ASSERT_TRUE(file);
    ScopedFileSizeLimit limit(layer1.at + 200);
    EXPECT_EQ(WriteLayerSafe(*file, *TPaperState::Of(*paper).LayerAt(0)), frOk);
    const int64_t end0 = file->Position();
    EXPECT_EQ(WriteLayerSafe(*file, *TPaperState::Of(*paper).LayerAt(1)), frShortWrite);
    EXPECT_EQ(file->Position(), end0);
    EXPECT_EQ(file->GetSize(), end0);
  }

  // The whole save reports it, with the layer's warning, and leaves the old
  // file.
  TempDir dir;
  const std::string path = dir.File("doc.kpi");
  TempDir::Write(path, "the old document");
  {
    ScopedFileSizeLimit limit(layer1.at + 200);
    EXPECT_FALSE(SaveImageFile(path, *paper, kSaveLayers | kSaveThumbnail));
  }
  EXPECT_TRUE(Warned(host.messages, "レイヤ (\"abcd\") の保存に失敗しました! (err=8)"));
  EXPECT_EQ(TempDir::Read(path), "the old document");
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"doc.kpi"});
}

// Saving a compressed record marks every flags word with the image bit;
// the raw form clears it again.
TEST_F(LayeredFileTest, SavingMarksTheLiveRecord) {
  BuildDocument();
  CEventMngr& recorder = TPaperState::Of(*paper).EventManager();
  bool query = true;
  ASSERT_TRUE(recorder.ScanImageFlag(false, query));
  EXPECT_FALSE(query);
  SaveToMemory(kSaveLayers | kSaveEvents);
  query = true;
  ASSERT_TRUE(recorder.ScanImageFlag(false, query));
  EXPECT_TRUE(query);
  TMemoryStream raw;
  ASSERT_EQ(WriteEventSectionRaw(raw, *paper), frOk);
  query = true;
  ASSERT_TRUE(recorder.ScanImageFlag(false, query));
  EXPECT_FALSE(query);
}

// Image chunks: every length is checked against the others before it is
// used; 8-bit pictures read as channels.
TEST_F(LayeredFileTest, HostileImageChunks) {
  NewDocument(300, 200);
  TMemoryStream out;
  ASSERT_EQ(WriteThumbnail(out, *paper, true), frOk);
  const std::string good = StreamBytes(out);
  EXPECT_EQ(good.size() % 4, 0u);
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
    uint8_t code;
  } cases[] = {
      {"stored beyond the chunk", 32, 0x7FFFFFF0, frWrongSize},
      {"tail beyond the stored bytes", 32, 2, frWrongSize},
      {"unpacked not the image's", 36, 256 * 171 * 4 - 4, frWrongSize},
      {"image 0 wide", 24, 0, frWrongSize},
      {"image 40000 high", 28, 40000, frWrongSize},
      {"size below its descriptor", 4, 20, frWrongSize},
      {"descriptor version 3", 8, 3, frDescriptorVersion},
      {"pixel kind 9", 8, 0x00090002, frUnsupportedKind},
      {"magic", 0, 0x4C4E544C, frWrongMagic},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string b = good;
    Put32(b, c.at, c.value);
    TMemoryStream in;
    LoadStream(in, b);
    std::unique_ptr<TMTC> image;
    EXPECT_EQ(ReadThumbnailChunk(in, image), c.code);
    EXPECT_FALSE(image);
  }
  // A size the packed bytes could never fill (30000 × 30000 from a few
  // hundred bytes; deflate expands at most 1032:1) is refused before it is
  // allocated, whatever memory there is.
  {
    std::string claim = good;
    Put32(claim, 24, 30000);
    Put32(claim, 28, 30000);
    Put32(claim, 36, 30000u * 30000u * 4u);
    ScopedMemoryLimits limits(uint64_t{64} << 20);
    TMemoryStream in;
    LoadStream(in, claim);
    std::unique_ptr<TMTC> image;
    EXPECT_EQ(ReadThumbnailChunk(in, image), frWrongSize);
    EXPECT_FALSE(image);
  }
  // Damaged packed bytes, and a chunk cut anywhere.
  std::string damaged = good;
  for (size_t i = 60; i < 80; ++i) damaged[i] = static_cast<char>(damaged[i] ^ 0x33);
  TMemoryStream in;
  LoadStream(in, damaged);
  std::unique_ptr<TMTC> image;
  EXPECT_EQ(ReadThumbnailChunk(in, image), frWrongSize);
  for (size_t length = 0; length < good.size(); length += 13) {
    LoadStream(in, good.substr(0, length));
    EXPECT_NE(ReadThumbnailChunk(in, image), frOk) << length;
  }
  LoadStream(in, good);
  ASSERT_EQ(ReadThumbnailChunk(in, image), frOk);
  EXPECT_EQ(image->Width, 256);
  EXPECT_EQ(image->Height, 170);

  // An 8-bit picture of a preset file, plain and scrambled.
  std::vector<uint8_t> gray(40 * 30);
  for (size_t i = 0; i < gray.size(); ++i) gray[i] = static_cast<uint8_t>(i * 11);
  for (uint16_t version : {1, 2}) {
    TImageDescriptor d;
    d.Version = version;
    d.Kind = kImageKindGray;
    d.GroupLength = 5, d.Key = 0x21, d.Stride = 3, d.TailBytes = 2;
    d.Width = d.SourceWidth = 40;
    d.Height = d.SourceHeight = 30;
    d.UnpackedLength = 40 * 30;
    TMemoryStream chunk;
    ASSERT_EQ(WriteImageChunk(chunk, d, gray.data()), frOk);
    chunk.SetPosition(0);
    TImageDescriptor read;
    std::unique_ptr<TChannel> channel;
    uint64_t length = 0;
    ASSERT_EQ(ReadChannelChunk(chunk, read, channel, length), frOk);
    EXPECT_EQ(length, static_cast<uint64_t>(chunk.GetSize()));
    EXPECT_EQ(std::memcmp(channel->Bits, gray.data(), gray.size()), 0);
    chunk.SetPosition(0);
    std::unique_ptr<TMTC> colour;
    EXPECT_EQ(ReadThumbnailChunk(chunk, colour), frOk);  // any kind reads as an image
  }
  LoadStream(in, good);
  TImageDescriptor read;
  std::unique_ptr<TChannel> channel;
  uint64_t length = 0;
  EXPECT_EQ(ReadChannelChunk(in, read, channel, length), frUnsupportedKind);
}

TEST(ThumbnailSize, FitsTheCanvasInto256) {
  struct Case {
    int32_t w, h, tw, th;
  } cases[] = {{1000, 250, 256, 64}, {100, 50, 256, 128}, {1, 1000, 1, 256},
               {300, 300, 256, 256}, {10, 10, 256, 256}, {10000, 1, 256, 1}};
  for (const Case& c : cases) {
    const TRasterSize s = ThumbnailSizeFor(c.w, c.h);
    EXPECT_EQ(s.Width, c.tw) << c.w << " x " << c.h;
    EXPECT_EQ(s.Height, c.th) << c.w << " x " << c.h;
  }
}

// Version 2 scrambles within pieces of 16384 bytes: group reversal, then
// the XOR with the key's complement at every (stride + 1)-th byte.
TEST(ImageChunkScramble, StepsAndInverse) {
  struct Case {
    uint8_t group, key, stride;
    std::string in, out;
  } cases[] = {
      {3, 0, 0, "abcdefgh", "cbafedgh"},  // key 0: only the groups
      {1, 0xFE, 2, "abcdefg", "`bceeff"},  // XOR 1 at 0, 3, 6
      {2, 0xFE, 0, "abcd", "c`eb"},        // pairs reversed, then every byte
  };
  for (const Case& c : cases) {
    std::string bytes = c.in;
    ScrambleBytes(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size(), c.group, c.key, c.stride);
    EXPECT_EQ(bytes, c.out);
    UnscrambleBytes(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size(), c.group, c.key, c.stride);
    EXPECT_EQ(bytes, c.in);
  }
  // Each piece starts its groups and its XOR positions afresh.
  std::vector<uint8_t> big(16384 + 5);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i % 251);
  std::vector<uint8_t> scrambled = big;
  ScrambleBytes(scrambled.data(), scrambled.size(), 3, 0xFE, 9);
  EXPECT_EQ(scrambled[16383], big[16383]);            // after the piece's last whole group
  EXPECT_EQ(scrambled[16384], big[16386] ^ 1);         // a new group, a new XOR start
  EXPECT_EQ(scrambled[16386], big[16384]);
  UnscrambleBytes(scrambled.data(), scrambled.size(), 3, 0xFE, 9);
  EXPECT_EQ(scrambled, big);
}

}  // namespace
}  // namespace kp::testing
