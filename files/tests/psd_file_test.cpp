// Documents saved as PSD and opened again; PSD files built byte by byte
// here (grayscale, bitmap, merged image only, raw and packed channels,
// layers outside the canvas, alpha channels); damaged and hostile files.
#include "files/psd_file.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "document/document_builder.h"
#include "document/document_picture.h"
#include "document/document_work.h"
#include "document/layer.h"
#include "document/layermngr.h"
#include "document/mask.h"
#include "document/maskmngr.h"
#include "document/paper_handle.h"
#include "document/paper_state.h"
#include "events/pack_codec.h"
#include "files/chunk_io.h"
#include "files/image_import.h"
#include "files/image_library.h"
#include "files/image_library.h"
#include "files/psd_format.h"
#include "files/psd_reader.h"
#include "files/psd_writer.h"
#include "raster/blockvch.h"
#include "raster/blockvmtc.h"
#include "raster/codepage.h"
#include "raster/files.h"
#include "raster/memory.h"
#include "raster/texts.h"
#include "testing/files/file_test_support.h"
#include "testing/raster/temp_dir.h"

namespace kp::testing {
namespace {

using test::TempDir;

const std::string kPsdName = "/pictures/doc.psd";

// ---- files written by hand ---------------------------------------------------------

// Big-endian bytes.
struct BE {
  std::string b;
  BE& u8(uint32_t v) {
    b.push_back(static_cast<char>(v & 0xFF));
    return *this;
  }
  BE& u16(uint32_t v) { return u8(v >> 8).u8(v); }
  BE& u32(uint32_t v) { return u16(v >> 16).u16(v); }
  BE& i32(int32_t v) { return u32(static_cast<uint32_t>(v)); }
  BE& raw(const std::string& s) {
    b += s;
    return *this;
  }
  BE& zeros(size_t n) { return raw(std::string(n, '\0')); }
};

// A row packed the plain way: a run of one byte as one repeat, anything
// else as literals of at most 128 bytes.
std::string HandPackRow(const std::string& row) {
  BE out;
  if (row.size() >= 2 && row.size() <= 128 && row.find_first_not_of(row[0]) == std::string::npos)
    return out.u8(257 - row.size()).u8(static_cast<uint8_t>(row[0])).b;
  for (size_t at = 0; at < row.size(); at += 128) {
    const std::string piece = row.substr(at, 128);
    out.u8(piece.size() - 1).raw(piece);
  }
  return out.b;
}

// Channel data of a layer: the compression word and the rows.
std::string RawData(const std::string& plane) { return BE().u16(0).raw(plane).b; }
std::string RleData(const std::string& plane, size_t width) {
  BE table, rows;
  for (size_t at = 0; at < plane.size(); at += width) {
    const std::string packed = HandPackRow(plane.substr(at, width));
    table.u16(packed.size());
    rows.raw(packed);
  }
  return BE().u16(1).raw(table.b).raw(rows.b).b;
}
// Deflate channel data (2), or with prediction (3): each byte of a row the
// difference from the one before it.
std::string ZipData(const std::string& plane, size_t width, bool predicted = false) {
  std::string bytes = plane;
  if (predicted)
    for (size_t at = 0; at < bytes.size(); at += width)
      for (size_t x = std::min(width, bytes.size() - at) - 1; x > 0; --x)
        bytes[at + x] = static_cast<char>(bytes[at + x] - bytes[at + x - 1]);
  GuardedPtr<uint8_t> block;
  uint32_t blockSize = 0;
  const uint32_t n = PackToMemory(bytes.data(), static_cast<uint32_t>(bytes.size()), block, blockSize);
  return BE().u16(predicted ? 3 : 2).raw(std::string(reinterpret_cast<const char*>(block.get()), n)).b;
}
// The merged image: one compression word for all planes.
std::string ImageRaw(const std::vector<std::string>& planes) {
  BE out;
  out.u16(0);
  for (const std::string& p : planes) out.raw(p);
  return out.b;
}
std::string ImageRle(const std::vector<std::string>& planes, size_t width) {
  BE table, rows;
  for (const std::string& p : planes)
    for (size_t at = 0; at < p.size(); at += width) {
      const std::string packed = HandPackRow(p.substr(at, width));
      table.u16(packed.size());
      rows.raw(packed);
    }
  return BE().u16(1).raw(table.b).raw(rows.b).b;
}
std::string InfoBlock(const std::string& key, const std::string& data) {
  return BE().raw("8BIM").raw(key).u32(data.size()).raw(data).b;
}
std::string Luni(const std::string& utf8) {
  const std::string units = Utf8ToUtf16Be(utf8);
  return InfoBlock("luni", BE().u32(units.size() / 2).raw(units).b);
}
std::string Lyid(int32_t id) { return InfoBlock("lyid", BE().i32(id).b); }
// n bytes of a plane, each from its position.
std::string Plane(size_t n, uint32_t salt) {
  std::string p(n, '\0');
  for (size_t i = 0; i < n; ++i) p[i] = static_cast<char>((i * 37 + salt * 11 + (i / 7) * 5) & 0xFF);
  return p;
}

struct FLayer {
  int32_t top = 0, left = 0, bottom = 0, right = 0;
  std::string key = "norm";
  uint8_t opacity = 255, flags = 0x8;
  std::string name;   // Pascal name bytes
  std::string infos;  // additional information blocks
  std::vector<std::pair<int16_t, std::string>> channels;  // id, data
  std::vector<std::optional<uint32_t>> lengths;  // a length that differs from the data's
  std::optional<uint32_t> extraLength;
};

struct FPsd {
  std::string signature = "8BPS";
  uint16_t version = 1, channels = 3, depth = 8, mode = 3;
  uint32_t width = 6, height = 4;
  std::vector<std::pair<uint16_t, std::string>> resources;
  std::vector<FLayer> layers;
  bool transparency = false;
  std::string image;
  // Offsets where the colour mode data, the resources, the layer section
  // and the image data begin, and the end (set by Build).
  mutable std::vector<size_t> sections;

  std::string Build() const {
    BE f;
    f.raw(signature).u16(version).zeros(6).u16(channels).u32(height).u32(width).u16(depth).u16(mode);
    sections = {f.b.size()};
    f.u32(0);
    sections.push_back(f.b.size());
    BE res;
    for (const auto& [id, data] : resources) {
      res.raw("8BIM").u16(id).u16(0).u32(data.size()).raw(data);
      if (data.size() & 1) res.u8(0);
    }
    f.u32(res.b.size()).raw(res.b);
    sections.push_back(f.b.size());
    if (layers.empty()) {
      f.u32(0);
    } else {
      BE info;
      info.u16(transparency ? 0x10000 - layers.size() : layers.size());
      for (const FLayer& l : layers) {
        info.i32(l.top).i32(l.left).i32(l.bottom).i32(l.right).u16(l.channels.size());
        for (size_t k = 0; k < l.channels.size(); ++k) {
          const bool given = k < l.lengths.size() && l.lengths[k];
          info.u16(static_cast<uint16_t>(l.channels[k].first))
              .u32(given ? *l.lengths[k] : l.channels[k].second.size());
        }
        BE extra;
        extra.u32(0).u32(0).u8(l.name.size()).raw(l.name);
        extra.zeros((4 - (l.name.size() + 1) % 4) % 4);
        extra.raw(l.infos);
        info.raw("8BIM").raw(l.key).u8(l.opacity).u8(0).u8(l.flags).u8(0);
        info.u32(l.extraLength ? *l.extraLength : extra.b.size()).raw(extra.b);
      }
      for (const FLayer& l : layers)
        for (const auto& c : l.channels) info.raw(c.second);
      if (info.b.size() & 1) info.u8(0);
      BE section;
      section.u32(info.b.size()).raw(info.b).u32(0);
      f.u32(section.b.size()).raw(section.b);
    }
    sections.push_back(f.b.size());
    f.raw(image);
    sections.push_back(f.b.size());
    return f.b;
  }
};

std::string AlphaNames(const std::vector<std::string>& utf8) {
  BE out;
  for (const std::string& n : utf8) {
    const std::string bytes = Utf8ToCodePage(n);
    out.u8(bytes.size()).raw(bytes);
  }
  return out.b;
}

// ---- reading the written files ---------------------------------------------------------

uint32_t U32At(const std::string& b, size_t at) {
  return PsdU32(reinterpret_cast<const uint8_t*>(b.data() + at));
}
uint16_t U16At(const std::string& b, size_t at) {
  return PsdU16(reinterpret_cast<const uint8_t*>(b.data() + at));
}

// The data of an image resource of a file; nothing when it has none.
std::optional<std::string> ResourceOf(const std::string& file, uint16_t id) {
  size_t at = 26;
  at += 4 + U32At(file, at);
  const size_t end = at + 4 + U32At(file, at);
  for (at += 4; at + 12 <= end;) {
    const uint16_t rid = U16At(file, at + 4);
    const size_t nameArea = (file[at + 6] + 2) & ~1;
    const uint32_t length = U32At(file, at + 6 + nameArea);
    const size_t data = at + 10 + nameArea;
    if (rid == id) return file.substr(data, length);
    at = data + length + (length & 1);
  }
  return std::nullopt;
}

// A document window with its own paper, for the side that loads.
struct PsdDoc {
  FakeDrawWindow window;
  TPaperHandle paper;
  std::unique_ptr<TFlowImage> flow;
  PsdDoc() {
    paper = NewPaper(&window);
    flow = std::make_unique<TFlowImage>(paper.get());
    window.flow = flow.get();
  }
  uint8_t Load(const std::string& bytes) {
    TMemoryStream in;
    LoadStream(in, bytes);
    return LoadPsdStream(in, *paper, kPsdName);
  }
  CLayerData& Layer(int32_t i) { return *TPaperState::Of(*paper).LayerAt(i); }
  CMaskData& Mask(int32_t i) { return *TPaperState::Of(*paper).MaskAt(i); }
};

class PsdFileTest : public PaperTest {
 protected:
  std::string Save(int32_t compression = 6) {
    TMemoryStream out;
    EXPECT_EQ(SavePsdStream(out, *paper, compression, kPsdName), 0);
    return StreamBytes(out);
  }
  bool Warned(const std::string& text) const { return testing::Warned(host.messages, text); }
  // The warning of a layer or mask part that failed with code.
  static std::string PartWarning(const char* word, int code) {
    return FormatText("%s読み込み中にエラーが検出されました! (err=%d)", {word, code});
  }
  // The same when the reader named a compression it does not take: the
  // reason in place of the code.
  static std::string PartWarningNaming(const char* word, int32_t compression) {
    return FormatText("%s読み込み中にエラーが検出されました!\r%s",
                      {word, UnsupportedContentText({TUnsupportedContent::TWhat::Compression, "PSD", compression})});
  }
  // The warning a case expects: compression 4 is named.
  static std::string PartWarningOf(const char* what, const char* word, int code) {
    return std::string(what) == "compression 4" ? PartWarningNaming(word, 4) : PartWarning(word, code);
  }
};

// ---- saved and opened again --------------------------------------------------------------

uint32_t PixelFor(int32_t layer, int32_t x, int32_t y) {
  const uint32_t alpha = static_cast<uint32_t>((x * 29 + y * 13 + layer * 7) % 300);
  return (std::min<uint32_t>(alpha, 255) << 24) |
         static_cast<uint32_t>(((x * 7 + layer * 31) & 0xFF) << 16 | ((y * 11 + layer) & 0xFF) << 8 |
                               ((x + y + layer * 5) & 0xFF));
}

TEST_F(PsdFileTest, DocumentRoundTripKeepsLayersAndMasks) {
  NewDocument(60, 40);
  // One layer per blend row; every third one hidden, some with protected
  // alpha, some with blocks that reach past the canvas on every side.
  for (int32_t row = 0; row < 22; ++row) {
    const bool big = row % 5 == 2;
    int32_t index = 0;
    if (row == 0) {
      ASSERT_TRUE(TPaperState::Of(*paper).LayerAt(0)->SetBlendRow(0));
    } else {
      index = IDocumentBuilder::Of(*paper).InsertLayer(row, big ? 80 : 60, big ? 60 : 40, row,
                                                       static_cast<uint8_t>(10 + row * 11),
                                                       row % 3 != 0);
      ASSERT_EQ(index, row);
    }
    CLayerData& layer = *TPaperState::Of(*paper).LayerAt(index);
    if (big) {
      layer.WindowX = row;
      layer.WindowY = 7;
    }
    layer.ProtectAlpha = row % 4 == 1;
    layer.Name = row == 7 ? "Café ☕" : "線画レイヤー" + std::to_string(row);
    const TRasterSize size = layer.BlockSize();
    for (int32_t y = 0; y < size.Height; ++y)
      for (int32_t x = 0; x < size.Width; ++x) layer.Pixels->SetPixel(x, y, PixelFor(row, x, y));
    layer.Pixels->CompactTiles();
  }
  // A dissolve layer: written with "diss" and its amount as opacity.
  const int32_t dissolve = IDocumentBuilder::Of(*paper).InsertLayer(22, 60, 40, 7, 200, true);
  ASSERT_EQ(dissolve, 22);
  TPaperState::Of(*paper).LayerAt(22)->Dither = 1;
  TPaperState::Of(*paper).LayerAt(22)->DitherDensity = 77;
  TPaperState::Of(*paper).LayerAt(22)->Name = "ディザ";
  IDocumentWork::Of(*paper).MakeLayerCurrent(flow.get(), 5);

  // Masks: the empty first one, one on the canvas and one placed off it.
  CMaskMngr& masks = TPaperState::Of(*paper).MaskManager();
  ASSERT_EQ(masks.Count(), 1);
  ASSERT_EQ(masks.NewMask(1), 1);
  ASSERT_EQ(masks.NewMask(2), 2);
  masks.Mask(1)->Name = "選択範囲";
  ASSERT_TRUE(masks.Mask(1)->CreateChannel(60, 40));
  for (int32_t y = 0; y < 40; ++y)
    for (int32_t x = 0; x < 60; ++x) masks.Mask(1)->Channel->SetPixel(x, y, static_cast<uint8_t>(x * 4 + y));
  CMaskData& placed = *masks.Mask(2);
  ASSERT_TRUE(placed.CreateChannel(50, 30));
  placed.OffsetX = -20;  // the channel's top-left at canvas (20, 10)
  placed.OffsetY = -10;
  placed.Channel->FillRect({0, 0, 50, 30}, 200);
  IDocumentPicture::Of(*paper).CompositeAll(false);

  const std::string file = Save();
  PsdDoc loaded;
  ASSERT_EQ(loaded.Load(file), 0);
  EXPECT_TRUE(host.messages.warnings.empty());

  ASSERT_EQ(TPaperState::Of(*loaded.paper).LayerCount(), 23);
  for (int32_t i = 0; i < 22; ++i) {
    const CLayerData& a = *TPaperState::Of(*paper).LayerAt(i);
    const CLayerData& b = loaded.Layer(i);
    SCOPED_TRACE(i);
    EXPECT_EQ(b.Name, a.Name);
    EXPECT_EQ(b.BlendRow(), a.BlendRow());
    EXPECT_EQ(b.Density, a.Density);
    EXPECT_EQ(b.Visible, a.Visible);
    EXPECT_EQ(b.ProtectAlpha, a.ProtectAlpha);
    EXPECT_EQ(b.Dither, 0);
    ASSERT_EQ(b.BlockSize(), a.BlockSize());
    EXPECT_EQ(b.WindowX, a.WindowX);
    EXPECT_EQ(b.WindowY, a.WindowY);
    EXPECT_EQ(b.WindowWidth, 60);
    EXPECT_EQ(b.WindowHeight, 40);
    const TRasterSize size = a.BlockSize();
    for (int32_t y = 0; y < size.Height; ++y)
      for (int32_t x = 0; x < size.Width; ++x)
        ASSERT_EQ(b.Pixels->GetPixel(x, y), a.Pixels->GetPixel(x, y)) << x << "," << y;
  }
  const CLayerData& d = loaded.Layer(22);
  EXPECT_EQ(d.Name, "ディザ");
  EXPECT_EQ(d.Dither, 1);
  EXPECT_EQ(d.DitherDensity, 77);
  EXPECT_EQ(d.Density, 255);
  EXPECT_EQ(d.BlendRow(), TBlendRow::brStandard);
  EXPECT_EQ(TPaperState::Of(*loaded.paper).CurrentLayerIndex(), 5);

  // The masks up to the last with content, and a new empty one, current.
  ASSERT_EQ(TPaperState::Of(*loaded.paper).MaskCount(), 4);
  CMaskMngr& back = TPaperState::Of(*loaded.paper).MaskManager();
  EXPECT_EQ(back.Current, 3);
  EXPECT_FALSE(back.Mask(3)->HasMask());
  for (int32_t m = 0; m < 3; ++m) {
    EXPECT_EQ(back.Mask(m)->Name, masks.Mask(m)->Name) << m;
    for (int32_t y = 0; y < 40; ++y)
      for (int32_t x = 0; x < 60; ++x)
        ASSERT_EQ(back.Mask(m)->ValueAtCanvas(x, y), std::max(0, masks.Mask(m)->ValueAtCanvas(x, y)))
            << m << ": " << x << "," << y;
  }
  EXPECT_TRUE(TPaperState::Of(*loaded.paper).SelectionOutlineShown);
  EXPECT_TRUE(TPaperState::Of(*loaded.paper).SelectionEnabled);
  EXPECT_EQ(TPaperState::Of(*loaded.paper).Resolution, 350);
}

TEST_F(PsdFileTest, HeaderBytesAndTheMergedImage) {
  NewDocument(5, 3);
  TPaperState::Of(*paper).LayerAt(0)->Pixels->Fill(0xFF102030);
  IDocumentPicture::Of(*paper).CompositeAll(false);
  const std::string file = Save(3);
  const std::string header("8BPS\0\1\0\0\0\0\0\0\0\3\0\0\0\3\0\0\0\5\0\x08\0\3\0\0\0\0", 30);
  EXPECT_EQ(file.substr(0, 30), header);
  // Every compression setting writes the same file.
  EXPECT_EQ(Save(7), file);
  // The merged image is the composite, as ImportImageFile reads it.
  TMemoryStream in;
  LoadStream(in, file);
  auto image = ImportImageStream(in, TImageFileKind::Psd);
  ASSERT_TRUE(image);
  ASSERT_EQ(image->Width, 5);
  ASSERT_EQ(image->Height, 3);
  EXPECT_EQ(image->GetPixel(4, 2), 0xFF102030u);
}

TEST_F(PsdFileTest, AlphaChannelsUpToTheLastMaskWithContent) {
  struct Case {
    std::vector<int> content;  // masks with content (of maskCount)
    int maskCount;
    uint16_t channels;
    int masksBack;  // masks loaded back, the new empty one included
  } cases[] = {
      {{}, 2, 3, 1},
      {{0}, 2, 4, 2},
      {{1}, 2, 5, 3},  // the empty mask 0 is written as a plane of zeros
      {{0, 22}, 23, 24, 22},  // masks past the 21st are left out
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.channels);
    NewDocument(8, 6);
    CMaskMngr& masks = TPaperState::Of(*paper).MaskManager();
    while (masks.Count() < c.maskCount) masks.NewMask(masks.Count());
    for (int m : c.content) {
      ASSERT_TRUE(masks.Mask(m)->CreateChannel(8, 6));
      masks.Mask(m)->Channel->FillRect({1, 1, 3, 3}, 99);
    }
    IDocumentPicture::Of(*paper).CompositeAll(false);
    const std::string file = Save();
    EXPECT_EQ(U16At(file, 12), c.channels);
    EXPECT_EQ(ResourceOf(file, kPsdAlphaNames).has_value(), c.channels > 3);
    PsdDoc loaded;
    ASSERT_EQ(loaded.Load(file), 0);
    ASSERT_EQ(TPaperState::Of(*loaded.paper).MaskCount(), c.masksBack);
    if (c.channels == 5) {
      EXPECT_TRUE(loaded.Mask(0).HasMask());
      EXPECT_EQ(loaded.Mask(0).ValueAtCanvas(2, 2), 0);
      EXPECT_EQ(loaded.Mask(1).ValueAtCanvas(2, 2), 99);
    }
  }
}

TEST_F(PsdFileTest, ThumbnailSizes) {
  struct Case {
    int32_t w, h, tw, th;
  } cases[] = {{1000, 500, 128, 64}, {100, 50, 100, 50}, {90, 50, 92, 50}, {50, 300, 24, 128}};
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.w);
    EXPECT_EQ(PsdThumbnailSize(c.w, c.h), (TRasterSize{c.tw, c.th}));
    NewDocument(c.w, c.h);
    TPaperState::Of(*paper).LayerAt(0)->Pixels->Fill(0xFF0000FF);
    IDocumentPicture::Of(*paper).CompositeAll(false);
    const std::string path = dir.File("t.psd");
    ASSERT_EQ(SavePsdFile(path, *paper, 6, true), 0);
    const std::optional<std::string> thumb = ResourceOf(TempDir::Read(path), kPsdThumbnail);
    ASSERT_TRUE(thumb);
    EXPECT_EQ(U32At(*thumb, 0), 1u);  // JPEG
    EXPECT_EQ(U32At(*thumb, 4), uint32_t(c.tw));
    EXPECT_EQ(U32At(*thumb, 8), uint32_t(c.th));
    EXPECT_EQ(U32At(*thumb, 20), thumb->size() - 28);
    TRasterSize size;
    auto preview = ImportPsdPreview(path, size);
    ASSERT_TRUE(preview);
    EXPECT_EQ(size, (TRasterSize{c.w, c.h}));
    EXPECT_EQ(preview->Width, c.tw);
    EXPECT_EQ(preview->Height, c.th);
    // Blue in the middle of the picture (JPEG keeps it near).
    const uint32_t p = preview->GetPixel(c.tw / 2, c.th / 2);
    EXPECT_GT(p & 0xFF, 200u);
    EXPECT_LT((p >> 16) & 0xFF, 60u);
  }
}

TEST_F(PsdFileTest, ExistingFilesAndFailedSaves) {
  TempDir dir;
  const std::string path = dir.File("keep.psd");
  TempDir::Write(path, "the old picture");
  NewDocument(300, 200);
  for (int32_t i = 1; i < 4; ++i) IDocumentBuilder::Of(*paper).InsertCanvasLayer(i, 3, 255, true);
  for (int32_t i = 0; i < 4; ++i)
    for (int32_t y = 0; y < 200; ++y)
      for (int32_t x = 0; x < 300; ++x)
        TPaperState::Of(*paper).LayerAt(i)->Pixels->SetPixel(x, y, PixelFor(i, x * 3, y));
  IDocumentPicture::Of(*paper).CompositeAll(false);

  EXPECT_EQ(SavePsdFile(path, *paper, 6, false), prFileExists);
  EXPECT_EQ(TempDir::Read(path), "the old picture");
  // A save that cannot be written whole leaves the old file as it was.
  {
    ScopedFileSizeLimit limit(60000);
    EXPECT_EQ(SavePsdFile(path, *paper, 6, true), frShortWrite);
  }
  EXPECT_EQ(TempDir::Read(path), "the old picture");
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"keep.psd"});
  ASSERT_EQ(SavePsdFile(path, *paper, 6, true), 0);
  PsdDoc loaded;
  EXPECT_EQ(LoadPsdFile(path, *loaded.paper), 0);
  EXPECT_EQ(TPaperState::Of(*loaded.paper).LayerCount(), 4);
  EXPECT_EQ(LoadPsdFile(dir.File("missing.psd"), *loaded.paper), frFileMissing);
  // A canvas past the format's sides is refused by the writer.
  NewDocument(30001, 1);
  EXPECT_EQ(SavePsdFile(dir.File("wide.psd"), *paper, 6, true), 64);
  EXPECT_FALSE(FileExists(dir.File("wide.psd")));
}

// The writer ends at the first refusal of its source.
TEST(PsdWriter, RefusalsEndTheWrite) {
  struct Source : IPsdWriterSource {
    int refuse = 0;  // 1 layer, 2 channel id, 3 alpha, 4 layer data, 5 merged data
    bool thumbnail = true;
    std::string plane = std::string(4, '\x55');
    bool LayerRecord(TPsdLayerRecord& r) override {
      r.ChannelCount = 2;
      r.Right = r.Bottom = 2;
      return refuse != 1;
    }
    bool ChannelId(int32_t c, int16_t& id) override {
      id = static_cast<int16_t>(c - 1);
      return refuse != 2;
    }
    bool AlphaChannel(TPsdAlphaRecord& r) override {
      r.Name = "a";
      return refuse != 3;
    }
    bool LayerChannelData(TPsdChannelData& d) override {
      d.Bytes = reinterpret_cast<const uint8_t*>(plane.data());
      d.Length = 4;
      return refuse != 4;
    }
    bool MergedChannelData(TPsdChannelData& d) override {
      d.Bytes = reinterpret_cast<const uint8_t*>(plane.data());
      d.Length = refuse == 6 ? 3 : 4;  // 6: too few bytes
      return refuse != 5;
    }
    bool Thumbnail(TBitmapInfoHeader&, const uint8_t*&) override { return false; }
  };
  TPsdDocumentRecord d;
  d.Width = d.Height = 2;
  d.AllChannels = 4;
  d.LayerCount = 1;
  CPsdWriter writer;
  TMemoryStream out;
  Source source;
  EXPECT_EQ(writer.Write(out, source), psNoDocument);
  ASSERT_EQ(writer.SetDocument(d), psOk);
  const uint8_t expected[] = {psOk, psLayerRefused, psChannelRefused, psAlphaRefused,
                              psChannelRefused, psMergedRefused, psMergedRefused};
  for (int refuse = 0; refuse <= 6; ++refuse) {
    source.refuse = refuse;
    out.Clear();
    EXPECT_EQ(writer.Write(out, source), expected[refuse]) << refuse;
  }
  // Without a thumbnail the file has none, and reads back.
  source.refuse = 0;
  out.Clear();
  ASSERT_EQ(writer.Write(out, source), psOk);
  const std::string file = StreamBytes(out);
  EXPECT_FALSE(ResourceOf(file, kPsdThumbnail));
  CPsdReader reader;
  out.SetPosition(0);
  reader.Open(out);
  TPsdDocumentRecord back;
  ASSERT_TRUE(reader.DocumentRecord(back));
  EXPECT_EQ(back.LayerCount, 1);
  EXPECT_EQ(back.AllChannels, 4);

  TPsdDocumentRecord bad = d;
  bad.ColorMode = kPsdModeBitmap;
  EXPECT_EQ(writer.SetDocument(bad), psBadDocument);
  bad = d;
  bad.Width = 0;
  EXPECT_EQ(writer.SetDocument(bad), psBadDocument);
  bad = d;
  bad.AllChannels = 57;
  EXPECT_EQ(writer.SetDocument(bad), psBadDocument);
}

// ---- files written by hand --------------------------------------------------------------

// A 6 × 4 RGB file of two layers with packed channels, one alpha channel
// and a packed merged image.
FPsd TwoLayerFile() {
  FPsd f;
  f.channels = 4;
  f.resources = {{kPsdAlphaNames, AlphaNames({"選択"})}};
  FLayer a;
  a.bottom = 4, a.right = 6;
  a.name = "bottom";
  for (int16_t id : {-1, 0, 1, 2}) a.channels.push_back({id, RleData(Plane(24, id + 2), 6)});
  FLayer b;
  b.top = 1, b.left = 2, b.bottom = 3, b.right = 5;
  b.key = "scrn";
  b.opacity = 128;
  b.name = "top";
  for (int16_t id : {0, 1, 2}) b.channels.push_back({id, RawData(Plane(6, id + 9))});
  f.layers = {a, b};
  std::vector<std::string> planes = {Plane(24, 1), Plane(24, 2), Plane(24, 3), Plane(24, 4)};
  f.image = ImageRle(planes, 6);
  return f;
}

TEST_F(PsdFileTest, LayersOfAFileWrittenByHand) {
  FPsd f = TwoLayerFile();
  PsdDoc doc;
  ASSERT_EQ(doc.Load(f.Build()), 0);
  ASSERT_EQ(TPaperState::Of(*doc.paper).LayerCount(), 2);
  const CLayerData& a = doc.Layer(0);
  EXPECT_EQ(a.Name, "bottom");
  for (int32_t i = 0; i < 24; ++i) {
    const uint32_t p = a.Pixels->GetPixel(i % 6, i / 6);
    EXPECT_EQ(p >> 24, uint8_t(Plane(24, 1)[i]));
    EXPECT_EQ((p >> 16) & 0xFF, uint8_t(Plane(24, 2)[i]));
    EXPECT_EQ((p >> 8) & 0xFF, uint8_t(Plane(24, 3)[i]));
    EXPECT_EQ(p & 0xFF, uint8_t(Plane(24, 4)[i]));
  }
  // Without a transparency channel the rectangle is opaque, the rest of the
  // block transparent.
  const CLayerData& b = doc.Layer(1);
  EXPECT_EQ(b.BlendRow(), TBlendRow::brScreen);
  EXPECT_EQ(b.Density, 128);
  EXPECT_EQ(b.Pixels->GetPixel(2, 1), 0xFF000000u | uint32_t(uint8_t(Plane(6, 9)[0])) << 16 |
                                          uint32_t(uint8_t(Plane(6, 10)[0])) << 8 |
                                          uint8_t(Plane(6, 11)[0]));
  EXPECT_EQ(b.Pixels->GetPixel(4, 2) >> 24, 255u);
  EXPECT_EQ(b.Pixels->GetPixel(1, 1) >> 24, 0u);
  EXPECT_EQ(b.Pixels->GetPixel(5, 2) >> 24, 0u);
  // The alpha channel became a mask named from resource 1006.
  ASSERT_EQ(TPaperState::Of(*doc.paper).MaskCount(), 2);
  EXPECT_EQ(doc.Mask(0).Name, "選択");
  EXPECT_EQ(doc.Mask(0).ValueAtCanvas(5, 3), uint8_t(Plane(24, 4)[23]));
  EXPECT_EQ(TPaperState::Of(*doc.paper).MaskManager().Current, 1);
}

TEST_F(PsdFileTest, PlacesKeysFlagsAndNamesOfLayers) {
  FPsd f;
  f.width = f.height = 100;
  const std::string red = std::string(4, '\xC8');
  auto layer = [&](int32_t left, int32_t top, const std::string& key, uint8_t opacity, uint8_t flags) {
    FLayer l;
    l.left = left, l.top = top, l.right = left + 2, l.bottom = top + 2;
    l.key = key;
    l.opacity = opacity;
    l.flags = flags;
    l.channels = {{0, RawData(red)}, {1, RawData(red)}, {2, RawData(red)}};
    return l;
  };
  f.layers.push_back(layer(-10, -20, "norm", 255, 0x8));  // 0: no name, no id
  f.layers.push_back(layer(0, 0, "diss", 128, 0x9));      // 1: protected, with an id
  f.layers.back().infos = Lyid(41);
  f.layers.push_back(layer(98, 99, "lbrn", 255, 0x2));    // 2: hidden, past the corner
  f.layers.push_back(layer(5, 5, "xxxx", 255, 0x18));     // 3: bits 3 and 4: hidden
  f.layers.back().name = Utf8ToCodePage("下書き");
  f.layers.push_back(layer(5, 5, "fsub", 255, 0x8));      // 4: the Unicode name wins
  f.layers.back().name = "pascal";
  f.layers.back().infos = Luni("線画 ☕") + Lyid(7);
  f.layers.push_back(layer(5, 5, "mul ", 255, 0x8));      // 5: no name, with an id
  // A Unicode name block too short for its count is passed over; its count
  // is not read from the block after it (which once asked for gigabytes).
  f.layers.back().infos = InfoBlock("luni", "") + Lyid(12);
  f.image = ImageRaw({std::string(10000, '\0'), std::string(10000, '\0'), std::string(10000, '\0')});
  PsdDoc doc;
  ASSERT_EQ(doc.Load(f.Build()), 0);
  ASSERT_EQ(TPaperState::Of(*doc.paper).LayerCount(), 6);

  const CLayerData& outside = doc.Layer(0);
  EXPECT_EQ(outside.BlockSize(), (TRasterSize{110, 120}));
  EXPECT_EQ(outside.WindowX, 10);
  EXPECT_EQ(outside.WindowY, 20);
  EXPECT_EQ(outside.Pixels->GetPixel(0, 0), 0xFFC8C8C8u);
  EXPECT_EQ(outside.Pixels->GetPixel(2, 0) >> 24, 0u);
  EXPECT_EQ(outside.Name, "(*背景)");

  const CLayerData& dissolve = doc.Layer(1);
  EXPECT_EQ(dissolve.Density, 255);
  EXPECT_EQ(dissolve.BlendRow(), TBlendRow::brStandard);
  EXPECT_EQ(dissolve.Dither, 1);
  EXPECT_EQ(dissolve.DitherDensity, 128);
  EXPECT_EQ(dissolve.ProtectAlpha, 1);
  EXPECT_TRUE(dissolve.Visible);
  EXPECT_EQ(dissolve.Name, "(レイヤ 41)");

  const CLayerData& corner = doc.Layer(2);
  EXPECT_EQ(corner.BlockSize(), (TRasterSize{100, 101}));
  EXPECT_EQ(corner.BlendRow(), TBlendRow::brSubtractNega);
  EXPECT_FALSE(corner.Visible);
  EXPECT_EQ(corner.Name, "(*レイヤ 2)");
  EXPECT_FALSE(doc.Layer(3).Visible);
  EXPECT_EQ(doc.Layer(3).BlendRow(), TBlendRow::brStandard);
  EXPECT_EQ(doc.Layer(3).Name, "下書き");
  EXPECT_EQ(doc.Layer(4).Name, "線画 ☕");
  EXPECT_EQ(doc.Layer(4).BlendRow(), TBlendRow::brSubtract);
  EXPECT_EQ(doc.Layer(5).Name, "(レイヤ 12)");
  // No layer counter in the file: the names go on from the layer count.
  EXPECT_EQ(TPaperState::Of(*doc.paper).LayerManager().NameCounter, 5);
}

TEST_F(PsdFileTest, MergedImagesOfEachMode) {
  const std::string gray = Plane(24, 5);
  std::string bits(4, '\0');
  bits[0] = '\xA0', bits[1] = '\x04', bits[3] = '\xFC';  // rows of one byte each, 6 pixels
  struct Case {
    const char* what;
    uint16_t mode, depth, channels;
    std::string image;
  } cases[] = {
      {"rgb raw", 3, 8, 3, ImageRaw({Plane(24, 1), Plane(24, 2), Plane(24, 3)})},
      {"rgb packed", 3, 8, 3, ImageRle({Plane(24, 1), Plane(24, 2), Plane(24, 3)}, 6)},
      {"gray packed", 1, 8, 1, ImageRle({gray}, 6)},
      {"bitmap", 0, 1, 1, ImageRaw({bits})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FPsd f;
    f.mode = c.mode, f.depth = c.depth, f.channels = c.channels;
    f.image = c.image;
    const std::string file = f.Build();
    PsdDoc doc;
    ASSERT_EQ(doc.Load(file), 0);
    ASSERT_EQ(TPaperState::Of(*doc.paper).LayerCount(), 1);
    const CLayerData& layer = doc.Layer(0);
    EXPECT_EQ(layer.Name, "(背景)");
    ASSERT_EQ(TPaperState::Of(*doc.paper).MaskCount(), 1);
    EXPECT_FALSE(doc.Mask(0).HasMask());
    EXPECT_EQ(TPaperState::Of(*doc.paper).MaskManager().Current, 0);
    TMemoryStream in;
    LoadStream(in, file);
    auto picture = ImportImageStream(in, TImageFileKind::Psd);
    ASSERT_TRUE(picture);
    for (int32_t i = 0; i < 24; ++i) {
      const int32_t x = i % 6, y = i / 6;
      uint32_t expected;
      if (c.mode == 3)
        expected = 0xFF000000u | uint32_t(uint8_t(Plane(24, 1)[i])) << 16 |
                   uint32_t(uint8_t(Plane(24, 2)[i])) << 8 | uint8_t(Plane(24, 3)[i]);
      else if (c.mode == 1)
        expected = 0xFF000000u | uint8_t(gray[i]) * 0x010101u;
      else
        expected = (uint8_t(bits[y]) & (0x80 >> x)) ? 0xFF000000u : 0xFFFFFFFFu;
      ASSERT_EQ(layer.Pixels->GetPixel(x, y), expected) << i;
      ASSERT_EQ(picture->GetPixel(x, y), expected) << i;
    }
  }
}

// Each channel of a layer names its own compression: raw, PackBits and
// deflate with and without prediction side by side.
TEST_F(PsdFileTest, LayerChannelsOfEveryCompression) {
  const std::string red = Plane(24, 1), green = Plane(24, 2), blue = Plane(24, 3), alpha = Plane(24, 5);
  FLayer l;
  l.bottom = 4, l.right = 6;
  l.name = "mixed";
  l.channels = {{-1, RleData(alpha, 6)}, {0, ZipData(red, 6)}, {1, ZipData(green, 6, true)}, {2, RawData(blue)}};
  FPsd f;
  f.layers = {l};
  f.image = ImageRaw({red, green, blue});
  PsdDoc doc;
  ASSERT_EQ(doc.Load(f.Build()), 0);
  EXPECT_TRUE(host.messages.warnings.empty());
  for (int32_t i = 0; i < 24; ++i)
    ASSERT_EQ(doc.Layer(0).Pixels->GetPixel(i % 6, i / 6),
              uint32_t(uint8_t(alpha[i])) << 24 | uint32_t(uint8_t(red[i])) << 16 |
                  uint32_t(uint8_t(green[i])) << 8 | uint8_t(blue[i]))
        << i;
}

// A request that comes holding a buffer large enough has its plane read
// into it, whatever the compression, for layers and the merged image alike
// (a load hands each layer's buffers on to the next); nothing of the
// plane's size is allocated again. A smaller buffer is let go for a new
// one, and a failed request hands out nothing.
TEST_F(PsdFileTest, ChannelsFillTheBufferTheRequestHolds) {
  // Rows of one byte each: the packed data (and the unpacker's own
  // memory) stay well below a plane.
  constexpr size_t kWidth = 128, kHeight = 512, kArea = kWidth * kHeight;
  auto runs = [](uint32_t salt) {
    std::string p(kArea, '\0');
    for (size_t i = 0; i < kArea; ++i) p[i] = static_cast<char>(((i / kWidth) * 7 + salt * 13) & 0xFF);
    return p;
  };
  const std::string alpha = runs(1), red = runs(2), green = runs(3), blue = runs(4);
  FLayer l;
  l.bottom = kHeight, l.right = kWidth;
  l.channels = {{-1, RleData(alpha, kWidth)},
                {0, ZipData(red, kWidth)},
                {1, ZipData(green, kWidth, true)},
                {2, RawData(blue)},
                {2, RawData(blue.substr(0, 100))}};
  FPsd f;
  f.width = kWidth;
  f.height = kHeight;
  f.layers = {l};
  f.image = ImageRle({red, green, blue}, kWidth);
  TMemoryStream in;
  LoadStream(in, f.Build());
  CPsdReader reader;
  reader.Open(in);
  ASSERT_TRUE(reader.IsValid());

  struct Case {
    bool merged;
    int32_t channel;
    const std::string* plane;
  };
  const Case cases[] = {{false, 0, &alpha}, {false, 1, &red}, {false, 2, &green},
                        {false, 3, &blue},  {true, 0, &red},   {true, 2, &blue}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.merged ? "merged " : "layer ") << c.channel);
    TPsdChannelRequest request;
    request.Channel = c.channel;
    request.Bytes = GuardedAllocArray<uint8_t>(2 * kArea);
    request.Capacity = 2 * kArea;
    const uint8_t* held = request.Bytes.get();
    ResetMemoryHighWater();
    ASSERT_TRUE(c.merged ? reader.MergedChannel(request) : reader.LayerChannel(request));
    EXPECT_LT(MemoryHighWater().largestRequest, kArea);
    EXPECT_EQ(request.Bytes.get(), held);
    EXPECT_EQ(request.Capacity, 2 * kArea);
    ASSERT_EQ(request.Length, kArea);
    EXPECT_EQ(std::memcmp(request.Bytes.get(), c.plane->data(), kArea), 0);
  }
  // Too small: a plane of its own.
  TPsdChannelRequest small;
  small.Channel = 3;
  small.Bytes = GuardedAllocArray<uint8_t>(16);
  small.Capacity = 16;
  ASSERT_TRUE(reader.LayerChannel(small));
  EXPECT_GE(small.Capacity, kArea);
  EXPECT_EQ(std::memcmp(small.Bytes.get(), blue.data(), kArea), 0);
  // Cut short: the buffer it came with is not handed back.
  TPsdChannelRequest cut;
  cut.Channel = 4;
  cut.Bytes = GuardedAllocArray<uint8_t>(2 * kArea);
  cut.Capacity = 2 * kArea;
  EXPECT_FALSE(reader.LayerChannel(cut));
  EXPECT_EQ(cut.Bytes, nullptr);
  EXPECT_EQ(cut.Capacity, 0u);
  EXPECT_EQ(cut.Length, 0u);
}

// A merged image of deflate is one stream of every channel in turn. Cut
// short, or unpacking to less than its planes, it gives no channel: the
// document is left with an empty layer and the load with 57.
TEST_F(PsdFileTest, MergedImageOfDeflate) {
  const std::string r = Plane(24, 1), g = Plane(24, 2), b = Plane(24, 3);
  auto merged = [](const std::string& planes, bool predicted) {
    // The planes are rows of 6 one after the other.
    return ZipData(planes, 6, predicted);
  };
  struct Case {
    const char* what;
    std::string image;
    uint8_t code;
  } cases[] = {
      {"deflate", merged(r + g + b, false), 0},
      {"with prediction", merged(r + g + b, true), 0},
      {"cut short", merged(r + g + b, false).substr(0, 20), prNoLayer},
      {"two planes only", merged(r + g, false), 0},
      {"not deflate", BE().u16(2).raw(r + g + b).b, prNoLayer},
      {"compression 4", BE().u16(4).raw(r + g + b).b, prNoLayer},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host.messages.warnings.clear();
    FPsd f;
    f.image = c.image;
    PsdDoc doc;
    ASSERT_EQ(doc.Load(f.Build()), c.code);
    ASSERT_EQ(TPaperState::Of(*doc.paper).LayerCount(), 1);
    const bool partial = std::string(c.what) == "two planes only";
    if (c.code != 0) {
      EXPECT_TRUE(Warned(PartWarningOf(c.what, "レイヤ", prNoMergedChannel)));
      continue;
    }
    // Without its third plane the blue bytes are the blank layer's.
    const uint32_t mask = partial ? 0xFFFFFF00u : 0xFFFFFFFFu;
    for (int32_t i = 0; i < 24; ++i)
      ASSERT_EQ(doc.Layer(0).Pixels->GetPixel(i % 6, i / 6) & mask,
                (0xFF000000u | uint32_t(uint8_t(r[i])) << 16 | uint32_t(uint8_t(g[i])) << 8 | uint8_t(b[i])) &
                    mask)
          << i;
  }
}

// PSD files written by other programs (files/tests/data/psd; its README
// holds the command that made each): every one opens with the canvas size,
// its layers and the pixels of the pictures it was made from, through the
// document's import and the image import of its merged image alike.
TEST_F(PsdFileTest, FilesOfOtherWriters) {
  const std::string dir = std::string(KP_FILES_TEST_DATA) + "/psd/";
  struct Case {
    const char* file;
    uint8_t code;
    int32_t width, height;
    std::vector<const char*> layers;  // the picture of each layer, bottom first
    const char* merged;               // the merged image's picture; null: not compared
    bool alphaMask = false;           // the picture's alpha came as a mask
    TUnsupportedContent::TWhat named = TUnsupportedContent::TWhat::None;  // what a refusal names
    int32_t value = 0;
  } cases[] = {
      // Deflate layer channels, a PackBits merged image.
      {"im_rgb.psd", 0, 7, 5, {"rgb.png"}, "rgb.png"},
      {"im_rgb_rle.psd", 0, 7, 5, {"rgb.png"}, "rgb.png"},
      {"im_rgb_raw.psd", 0, 7, 5, {"rgb.png"}, "rgb.png"},
      {"im_gray.psd", 0, 7, 5, {"gray.png"}, "gray.png"},
      {"im_gray_rle.psd", 0, 7, 5, {"gray.png"}, "gray.png"},
      // A transparency channel in the layer and in the merged image.
      {"im_rgba.psd", 0, 6, 4, {"rgba.png"}, nullptr},
      // Two layers over a merged image of another picture.
      {"im_layers.psd", 0, 7, 5, {"two.png", "rgba.png"}, "rgb.png"},
      {"im_layers_rle.psd", 0, 7, 5, {"two.png", "rgba.png"}, "rgb.png"},
      // No layers: the merged image alone, in each compression.
      {"pt_rgb_raw.psd", 0, 7, 5, {"rgb.png"}, "rgb.png"},
      {"pt_rgb_rle.psd", 0, 7, 5, {"rgb.png"}, "rgb.png"},
      {"pt_rgb_zip.psd", 0, 7, 5, {"rgb.png"}, "rgb.png"},
      {"pt_rgb_zip_predicted.psd", 0, 7, 5, {"rgb.png"}, "rgb.png"},
      {"pt_gray_rle.psd", 0, 7, 5, {"gray.png"}, "gray.png"},
      {"pt_rgba_zip.psd", 0, 6, 4, {"rgba.png"}, "rgba.png", true},
      // Kinds not read, named for the message: indexed colour and CMYK by
      // their mode numbers, 16 bits a channel, a compression no writer uses.
      {"im_indexed.psd", frUnsupportedKind, 0, 0, {}, nullptr, false, TUnsupportedContent::TWhat::ColourMode, 2},
      {"im_cmyk.psd", frUnsupportedKind, 0, 0, {}, nullptr, false, TUnsupportedContent::TWhat::ColourMode, 4},
      {"im_rgb16.psd", frUnsupportedKind, 0, 0, {}, nullptr, false, TUnsupportedContent::TWhat::ChannelDepth, 16},
      {"pt_rgb_compression7.psd", prNoLayer, 0, 0, {}, nullptr, false, TUnsupportedContent::TWhat::Compression, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    host.messages.warnings.clear();
    PsdDoc doc;
    TUnsupportedContent named;
    ASSERT_EQ(LoadPsdFile(dir + c.file, *doc.paper, &named), c.code);
    EXPECT_EQ(named.What, c.named);
    EXPECT_EQ(named.Value, c.value);
    if (c.code != 0) continue;
    EXPECT_TRUE(host.messages.warnings.empty()) << host.messages.warnings.front();
    EXPECT_EQ(TPaperState::Of(*doc.paper).CanvasWidth(), c.width);
    EXPECT_EQ(TPaperState::Of(*doc.paper).CanvasHeight(), c.height);
    ASSERT_EQ(TPaperState::Of(*doc.paper).LayerCount(), static_cast<int32_t>(c.layers.size()));
    for (size_t i = 0; i < c.layers.size(); ++i) {
      SCOPED_TRACE(c.layers[i]);
      const std::unique_ptr<TMTC> source = ImportImageFile(dir + c.layers[i]);
      ASSERT_TRUE(source);
      const CLayerData& layer = doc.Layer(static_cast<int32_t>(i));
      for (int32_t y = 0; y < c.height; ++y)
        for (int32_t x = 0; x < c.width; ++x) {
          const uint32_t got = layer.Pixels->GetPixel(x, y);
          const bool inside = x < source->Width && y < source->Height;
          uint32_t expected = inside ? source->GetPixel(x, y) : 0;
          if (c.alphaMask) expected |= 0xFF000000u;
          // The colour of a pixel without coverage is the writer's choice.
          if ((expected >> 24) == 0) {
            ASSERT_EQ(got >> 24, 0u) << x << "," << y;
          } else {
            ASSERT_EQ(got, expected) << x << "," << y;
          }
          if (c.alphaMask) {
            ASSERT_EQ(doc.Mask(0).ValueAtCanvas(x, y), static_cast<int32_t>(source->GetPixel(x, y) >> 24));
          }
        }
    }
    // The alpha channel's mask, and the empty current one.
    ASSERT_EQ(TPaperState::Of(*doc.paper).MaskCount(), c.alphaMask ? 2 : 1);
    if (c.merged) {
      const std::unique_ptr<TMTC> merged = ImportImageFile(dir + c.file);
      const std::unique_ptr<TMTC> source = ImportImageFile(dir + c.merged);
      ASSERT_TRUE(merged && source);
      ASSERT_EQ(merged->Width, c.width);
      ASSERT_EQ(merged->Height, c.height);
      for (int32_t y = 0; y < c.height; ++y)
        for (int32_t x = 0; x < c.width; ++x)
          ASSERT_EQ(merged->GetPixel(x, y), source->GetPixel(x, y) | 0xFF000000u) << x << "," << y;
    }
  }
}

TEST_F(PsdFileTest, GrayscaleLayersAndAlphaChannels) {
  // Grayscale, a layer with transparency, a merged transparency channel
  // (negative layer count) and two alpha channels: one named, one not.
  FPsd f;
  f.mode = 1;
  f.channels = 4;
  f.transparency = true;
  FLayer l;
  l.bottom = 4, l.right = 6;
  l.channels = {{-1, RleData(std::string(24, '\x40'), 6)}, {0, RleData(Plane(24, 3), 6)}};
  l.name = "g";
  f.layers = {l};
  f.resources = {{kPsdAlphaNames, AlphaNames({"Transparency", "シルエット"})}};
  f.image = ImageRaw({Plane(24, 1), std::string(24, '\xFF'), Plane(24, 7), Plane(24, 8)});
  PsdDoc doc;
  ASSERT_EQ(doc.Load(f.Build()), 0);
  const uint8_t v = uint8_t(Plane(24, 3)[9]);
  EXPECT_EQ(doc.Layer(0).Pixels->GetPixel(3, 1), 0x40000000u | v * 0x010101u);
  ASSERT_EQ(TPaperState::Of(*doc.paper).MaskCount(), 3);
  EXPECT_EQ(doc.Mask(0).Name, "シルエット");
  EXPECT_EQ(doc.Mask(0).ValueAtCanvas(0, 0), uint8_t(Plane(24, 7)[0]));
  EXPECT_EQ(doc.Mask(1).Name, "(マスク 2)");
  EXPECT_EQ(doc.Mask(1).ValueAtCanvas(5, 3), uint8_t(Plane(24, 8)[23]));

  // Without resource 1006 every mask takes the default name.
  f.resources.clear();
  PsdDoc unnamed;
  ASSERT_EQ(unnamed.Load(f.Build()), 0);
  EXPECT_EQ(unnamed.Mask(0).Name, "(マスク 1)");
  EXPECT_EQ(unnamed.Mask(1).Name, "(マスク 2)");
}

TEST_F(PsdFileTest, PreviewFallsBackToTheMergedImage) {
  TempDir dir;
  FPsd f = TwoLayerFile();
  const std::string path = dir.File("hand.psd");
  TempDir::Write(path, f.Build());
  TRasterSize size;
  auto preview = ImportPsdPreview(path, size);
  ASSERT_TRUE(preview);
  EXPECT_EQ(size, (TRasterSize{6, 4}));
  EXPECT_EQ(preview->GetPixel(0, 0) & 0xFFFFFF,
            uint32_t(uint8_t(Plane(24, 1)[0])) << 16 | uint32_t(uint8_t(Plane(24, 2)[0])) << 8 |
                uint8_t(Plane(24, 3)[0]));
  int32_t dpi = -1;
  EXPECT_TRUE(ImportImageFile(path, &dpi));
  EXPECT_EQ(dpi, 72);
  // A PNG is no PSD preview.
  TempDir::Write(dir.File("a.png"), f.Build());
  EXPECT_FALSE(ImportPsdPreview(dir.File("a.png"), size));
}

// ---- damaged and hostile files -------------------------------------------------------------

TEST_F(PsdFileTest, FilesCutAtEachSection) {
  FPsd layered = TwoLayerFile();
  const std::string file = layered.Build();
  const std::vector<size_t> s = layered.sections;  // mode data, resources, layers, image, end
  struct Case {
    size_t cut;
    uint8_t code;
    const char* warning;  // a warning that must be shown, or none
  } cases[] = {
      {0, prNotPsd, nullptr},
      {s[0] - 1, prNotPsd, nullptr},
      {s[0], prNotPsd, nullptr},
      {s[1], prNotPsd, nullptr},
      {s[1] + 9, prNotPsd, nullptr},
      {s[2], prNotPsd, nullptr},
      {s[3] - 1, prNotPsd, nullptr},
      // Without the image data the layers load; the alpha channel is lost.
      {s[3], 0, "マスク"},
      {(s[3] + s[4]) / 2, 0, "マスク"},
      {s[4] - 1, 0, "マスク"},
      {s[4], 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cut);
    host.messages.warnings.clear();
    PsdDoc doc;
    EXPECT_EQ(doc.Load(file.substr(0, c.cut)), c.code);
    if (c.code == 0) EXPECT_EQ(TPaperState::Of(*doc.paper).LayerCount(), 2);
    EXPECT_EQ(!host.messages.warnings.empty(), c.warning != nullptr);
    if (c.warning) EXPECT_TRUE(Warned(PartWarning(c.warning, prNoMask)));
  }
  // A file of the merged image alone, cut before it, has nothing to give.
  FPsd merged;
  merged.image = ImageRle({Plane(24, 1), Plane(24, 2), Plane(24, 3)}, 6);
  const std::string flat = merged.Build();
  host.messages.warnings.clear();
  PsdDoc doc;
  EXPECT_EQ(doc.Load(flat.substr(0, merged.sections[3] + 5)), prNoLayer);
  EXPECT_TRUE(Warned(PartWarning("レイヤ", prNoMergedChannel)));
  EXPECT_EQ(TPaperState::Of(*doc.paper).LayerCount(), 1);
}

TEST_F(PsdFileTest, HeadersThatAreRefused) {
  struct Case {
    const char* what;
    void (*change)(FPsd&);
    uint8_t code;
  } cases[] = {
      {"signature", [](FPsd& f) { f.signature = "8BPX"; }, prNotPsd},
      {"version 2", [](FPsd& f) { f.version = 2; }, prNotPsd},
      {"width 0", [](FPsd& f) { f.width = 0; }, prNotPsd},
      {"height 30001", [](FPsd& f) { f.height = 30001; }, prNotPsd},
      {"no channels", [](FPsd& f) { f.channels = 0; }, prNotPsd},
      {"57 channels", [](FPsd& f) { f.channels = 57; }, prNotPsd},
      {"16 bits", [](FPsd& f) { f.depth = 16; }, frUnsupportedKind},
      {"CMYK", [](FPsd& f) { f.mode = 4, f.channels = 4; }, frUnsupportedKind},
      {"indexed", [](FPsd& f) { f.mode = 2, f.channels = 1; }, frUnsupportedKind},
      {"bitmap of 8 bits", [](FPsd& f) { f.mode = 0, f.channels = 1; }, frUnsupportedKind},
      {"width 30000", [](FPsd& f) { f.width = 30000, f.height = 1; }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FPsd f;
    f.width = 6, f.height = 4;
    c.change(f);
    const size_t plane = size_t(f.width) * f.height * f.depth / 8;
    f.image = ImageRaw(std::vector<std::string>(f.channels < 57 ? f.channels : 0, std::string(plane, 'x')));
    PsdDoc doc;
    EXPECT_EQ(doc.Load(f.Build()), c.code);
  }
}

// Four packed rows, each one repeat with the header given.
std::string RepeatRows(char header) {
  BE out;
  out.u16(1).u16(2).u16(2).u16(2).u16(2);
  for (int i = 0; i < 4; ++i) out.u8(static_cast<uint8_t>(header)).u8(1);
  return out.b;
}

TEST_F(PsdFileTest, HostileLayersFailAloneAndTheOthersLoad) {
  const std::string plane = Plane(24, 4);
  auto good = [&] {
    FLayer l;
    l.bottom = 4, l.right = 6;
    l.name = "good";
    l.channels = {{0, RleData(plane, 6)}, {1, RawData(plane)}, {2, RawData(plane)}};
    return l;
  };
  struct Case {
    const char* what;
    void (*change)(FLayer&);
    uint8_t code;  // in the warning
  } cases[] = {
      {"rectangle at ±2^31",
       [](FLayer& l) { l.left = INT32_MIN, l.top = INT32_MIN, l.right = INT32_MAX, l.bottom = INT32_MAX; },
       frLayerInsert},
      {"block past the tiled image", [](FLayer& l) { l.left = -40000, l.right = 6; }, frLayerInsert},
      {"inverted rectangle", [](FLayer& l) { l.right = -5; }, frLayerInsert},
      {"no channel", [](FLayer& l) { l.channels.clear(); }, prNoLayer},
      {"user mask only", [](FLayer& l) { l.channels = {{-2, RawData("")}}; }, prNoLayer},
      {"channel length past the section",
       [](FLayer& l) { l.lengths = {std::nullopt, std::nullopt, 0x7FFFFFF0u}; }, 0},
      {"packed lengths past the data",
       [](FLayer& l) {
         std::string& d = l.channels[0].second;
         d[2] = '\x7F';  // the first row claims 32512 packed bytes
       },
       0},
      // Each row one repeat of 5 or of 8 bytes, for rows of 6.
      {"rows that unpack short", [](FLayer& l) { l.channels = {{0, RepeatRows('\xFC')}}; }, prNoLayer},
      {"rows that unpack long", [](FLayer& l) { l.channels = {{0, RepeatRows('\xF9')}}; }, prNoLayer},
      {"raw data short", [](FLayer& l) { l.channels = {{1, RawData(std::string(23, 'a'))}}; }, prNoLayer},
      {"unknown compression", [](FLayer& l) { l.channels = {{1, BE().u16(2).raw(std::string(24, 'a')).b}}; },
       prNoLayer},
      {"compression 4", [](FLayer& l) { l.channels = {{1, BE().u16(4).raw(std::string(24, 'a')).b}}; },
       prNoLayer},
      {"deflate cut short",
       [](FLayer& l) {
         const std::string zip = ZipData(Plane(24, 4), 6);
         l.channels = {{1, zip.substr(0, zip.size() - 5)}};
       },
       prNoLayer},
      {"deflate of a longer plane", [](FLayer& l) { l.channels = {{1, ZipData(Plane(25, 4), 6)}}; },
       prNoLayer},
      {"deflate of a shorter plane", [](FLayer& l) { l.channels = {{1, ZipData(Plane(23, 4), 6)}}; },
       prNoLayer},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host.messages.warnings.clear();
    FPsd f;
    FLayer hostile = good();
    hostile.name = "hostile";
    c.change(hostile);
    f.layers = {good(), hostile};
    f.image = ImageRaw({plane, plane, plane});
    PsdDoc doc;
    ASSERT_EQ(doc.Load(f.Build()), 0);
    const bool lost = TPaperState::Of(*doc.paper).LayerCount() == 1;
    EXPECT_EQ(doc.Layer(0).Name, "good");
    EXPECT_EQ(doc.Layer(0).Pixels->GetPixel(1, 0) & 0xFF, uint8_t(plane[1]));
    if (c.code != 0) {
      EXPECT_TRUE(Warned(PartWarningOf(c.what, "レイヤ", c.code)));
      EXPECT_EQ(lost, c.code == frLayerInsert);
    } else {
      // The damaged channel is skipped; the layer keeps the others.
      EXPECT_TRUE(host.messages.warnings.empty());
      ASSERT_FALSE(lost);
      EXPECT_EQ(doc.Layer(1).Pixels->GetPixel(1, 0) >> 24, 255u);
    }
  }
}

// A layer that claims a large rectangle while its channels hold a few
// bytes: the claim alone must not make tiles. The layer is reported with 57
// and kept as the other unread layers are (its rectangle opaque: no
// transparency channel came), and nothing runs out of memory on the way, under
// a budget far below what tiles for the whole claim would take.
TEST_F(PsdFileTest, LayerClaimsBeyondItsChannelDataMakeNoTiles) {
  const std::string plane = Plane(24, 4);
  FLayer good;
  good.bottom = 4, good.right = 6;
  good.name = "good";
  good.channels = {{0, RawData(plane)}, {1, RawData(plane)}, {2, RawData(plane)}};
  struct Case {
    const char* what;
    std::string data;  // every channel's
  } cases[] = {
      {"packed rows", RleData(plane, 6)},
      {"raw bytes", RawData(plane)},
      {"compression word only", BE().u16(0).b},
      {"deflate", ZipData(plane, 6)},
      {"deflate with prediction", ZipData(plane, 6, true)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host.messages.warnings.clear();
    FLayer claim;
    claim.name = "claim";
    claim.bottom = 4000, claim.right = 4000;
    claim.channels = {{-1, c.data}, {0, c.data}, {1, c.data}, {2, c.data}};
    FPsd f;
    f.layers = {good, claim};
    f.image = ImageRaw({plane, plane, plane});
    PsdDoc doc;
    const uint64_t before = MemoryInUse();
    {
      // Tiles for 4000 × 4000 would take 64 MB.
      ScopedMemoryLimits limits({uint64_t{4} << 20, before + (uint64_t{8} << 20)});
      ASSERT_EQ(doc.Load(f.Build()), 0);
    }
    EXPECT_EQ(host.messages.warnings, std::vector<std::string>{PartWarning("レイヤ", prNoLayer)});
    ASSERT_EQ(TPaperState::Of(*doc.paper).LayerCount(), 2);
    EXPECT_EQ(doc.Layer(1).Name, "claim");
    // The block's blank white, made opaque.
    EXPECT_EQ(doc.Layer(1).Pixels->GetPixel(2500, 3100), 0xFFFFFFFFu);
    EXPECT_LT(MemoryInUse() - before, uint64_t{1} << 20);
  }
}

// A bitmap's layer channels hold bits: rows too short for the layer.
TEST_F(PsdFileTest, LayersOfABitmapAreNotRead) {
  FPsd f;
  f.mode = 0, f.depth = 1, f.channels = 1;
  FLayer l;
  l.bottom = 4, l.right = 6;
  l.channels = {{0, RawData(std::string(4, '\xFF'))}};
  f.layers = {l};
  f.image = ImageRaw({std::string(4, '\0')});
  PsdDoc doc;
  EXPECT_EQ(doc.Load(f.Build()), prNoLayer);
  EXPECT_TRUE(Warned(PartWarning("レイヤ", prNoLayer)));
}

TEST_F(PsdFileTest, DamagedLayerRecordsGiveNoDocument) {
  FPsd f = TwoLayerFile();
  f.layers[1].extraLength = 5000;  // extra data past the layer info
  PsdDoc doc;
  EXPECT_EQ(doc.Load(f.Build()), prNoDocument);

  // More layers than the records hold: the channel data is no record.
  FPsd more = TwoLayerFile();
  std::string file = more.Build();
  ASSERT_EQ(U16At(file, more.sections[2] + 8), 2);
  file[more.sections[2] + 9] = 5;
  EXPECT_EQ(doc.Load(file), prNoDocument);
  // The merged image alone still reads.
  TMemoryStream in;
  LoadStream(in, file);
  EXPECT_TRUE(ImportImageStream(in, TImageFileKind::Psd));
}

}  // namespace
}  // namespace kp::testing
