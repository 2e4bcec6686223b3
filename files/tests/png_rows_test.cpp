// PNG written a row at a time (PngSaveRows, the document export): the same
// file, byte for byte, as the packed bitmap gives; the file kept by earlier
// builds for the same pixels; failures anywhere in the write keep the old
// file.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "document/document_builder.h"
#include "document/layer.h"
#include "document/paper_handle.h"
#include "document/paper_state.h"
#include "files/document_export.h"
#include "files/image_library.h"
#include "raster/blockvmtc.h"
#include "raster/bmp.h"
#include "raster/files.h"
#include "testing/files/file_test_support.h"
#include "testing/raster/temp_dir.h"

namespace kp::testing {
namespace {

using test::TempDir;

// Every channel varies, alpha too; seed 0 repeats along the rows (the file
// compresses well), any other seed is noise (it does not).
std::unique_ptr<TMTC> PngRowsPattern(int32_t w, int32_t h, uint32_t seed = 0) {
  auto picture = std::make_unique<TMTC>(w, h);
  for (int32_t y = 0; y < h; ++y) {
    auto* row = static_cast<uint32_t*>(picture->PixelAddress(0, y));
    for (int32_t x = 0; x < w; ++x) {
      if (seed) {
        seed = seed * 1664525u + 1013904223u;
        row[x] = seed;
      } else {
        row[x] = (static_cast<uint32_t>(x * 9 + y) << 24) | (static_cast<uint32_t>(x * 5) << 16) |
                 (static_cast<uint32_t>(y * 3) << 8) | static_cast<uint32_t>(x ^ y);
      }
    }
  }
  return picture;
}

TImageRows RowsOf(const TMTC& raster, int32_t dpi, bool alpha) {
  TImageRows rows;
  rows.Width = raster.Width;
  rows.Height = raster.Height;
  rows.Alpha = alpha;
  rows.PelsPerMeterX = rows.PelsPerMeterY = PelsPerMeterFromDpi(dpi);
  rows.Row = [&raster](int32_t y) { return static_cast<const uint8_t*>(raster.PixelAddress(0, y)); };
  return rows;
}

uint32_t Crc(const std::string& bytes) {
  return static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// The rows give the packed bitmap's file, and that file is the one earlier
// builds wrote (its CRC-32 pinned): row padding, the dropped fourth byte,
// pHYs present or not.
TEST(PngRows, SameFileAsThePackedBitmap) {
  const struct Case {
    int32_t w, h, dpi;
    bool alpha;
    uint32_t crc;
  } cases[] = {
      {37, 23, 150, false, 0x0DD4343Fu},  // rows of 111 bytes, packed with a pad byte
      {37, 23, 200, true, 0x711D10FBu},
      {1, 1, 0, false, 0x4733C8FAu},  // no resolution: no pHYs
      {300, 200, 96, false, 0x6F93C4A9u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << (c.alpha ? " alpha" : ""));
    const std::unique_ptr<TMTC> picture = PngRowsPattern(c.w, c.h);
    TBitmapInfoHeader header;
    GuardedPtr<uint8_t> bits;
    ASSERT_TRUE(c.alpha ? picture->ExportDib32(c.dpi, {0, 0, c.w, c.h}, header, bits)
                        : picture->ExportDib24(c.dpi, header, bits));
    TMemoryStream packed, rows;
    ASSERT_EQ(PngSaveImage(packed, header, bits.get()), isOk);
    ASSERT_EQ(PngSaveRows(rows, RowsOf(*picture, c.dpi, c.alpha)), isOk);
    const std::string file = StreamBytes(rows);
    EXPECT_EQ(file, StreamBytes(packed));
    EXPECT_EQ(Crc(file), c.crc) << std::hex << Crc(file);
  }
}

// A write failing anywhere (in the middle, in the last buffered bytes), or
// a row that cannot be had, fails the save and keeps the old file; a
// picture the writer cannot take makes no file.
TEST(PngRows, FailuresKeepTheOldFile) {
  TempDir dir;
  const std::unique_ptr<TMTC> small = PngRowsPattern(300, 200);
  const std::unique_ptr<TMTC> grain = PngRowsPattern(100, 60, 3);   // some 18 KB of PNG
  const std::unique_ptr<TMTC> noise = PngRowsPattern(720, 500, 7);  // over a megabyte
  TImageRows noRow = RowsOf(*small, 96, false);
  noRow.Row = [&](int32_t y) {
    return y == 5 ? nullptr : static_cast<const uint8_t*>(small->PixelAddress(0, y));
  };
  const struct Case {
    const char* name;
    TImageRows rows;
    rlim_t limit;
    uint8_t status;
  } cases[] = {
      {"last bytes", RowsOf(*grain, 96, false), 3000, isWriteFailed},
      {"middle", RowsOf(*noise, 96, true), 512 << 10, isWriteFailed},
      {"no row", noRow, RLIM_INFINITY, isWriteFailed},
      {"no width", TImageRows{0, 5, false, 0, 0, noRow.Row}, RLIM_INFINITY, isUnsupported},
      {"too high", TImageRows{5, kMaxImageSide + 1, false, 0, 0, noRow.Row}, RLIM_INFINITY,
       isUnsupported},
      {"no rows", TImageRows{5, 5, false, 0, 0, {}}, RLIM_INFINITY, isUnsupported},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File("x.png");
    TempDir::Write(path, "the old picture");
    uint8_t status;
    {
      ScopedFileSizeLimit limit(c.limit);
      status = PngSaveRows(path, c.rows);
    }
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(TempDir::Read(path), "the old picture");
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"x.png"});
  }
  // Without the limit the large one is written whole.
  ASSERT_EQ(PngSaveRows(dir.File("x.png"), RowsOf(*noise, 96, true)), isOk);
  EXPECT_GT(TempDir::Read(dir.File("x.png")).size(), size_t{1} << 20);

  // A stream one byte too short refuses the save too, whether its end
  // comes with the last buffered bytes or in the middle.
  for (const TMTC* picture : {grain.get(), noise.get()}) {
    TMemoryStream whole;
    ASSERT_EQ(PngSaveRows(whole, RowsOf(*picture, 96, true)), isOk);
    std::vector<uint8_t> block(static_cast<size_t>(whole.GetSize()) - 1);
    CFixedMemStream shortStream(block.data(), static_cast<int64_t>(block.size()));
    EXPECT_EQ(PngSaveRows(shortStream, RowsOf(*picture, 96, true)), isWriteFailed) << picture->Width;
  }
}

// The document's PNG export is the packed copy of its composite written
// as before: the same bytes.
TEST(CompositePng, SameBytesAsThePackedComposite) {
  TempDir dir;
  FakeDrawWindow window;
  TPaperHandle paper = NewPaper(&window);
  ASSERT_TRUE(paper);
  ASSERT_TRUE(IDocumentBuilder::Of(*paper).NewCanvas("a.kpi", nullptr, 301, 97, 72, false, false));
  TPaperState::Of(*paper).Resolution = 144;
  for (int kind = 0; kind < 3; ++kind) {
    const int32_t index =
        kind == 0 ? 0 : IDocumentBuilder::Of(*paper).InsertCanvasLayer(kind, 3, 200, true);
    const std::unique_ptr<TMTC> band = PngRowsPattern(301 - kind * 40, 60, kind * 11);
    TPaperState::Of(*paper).LayerAt(index)->Pixels->DrawFrom(*band, kind * 20, kind * 15, 255);
  }
  ScopedExportComposite composite(*paper, true);
  ASSERT_TRUE(WriteCompositePng(*paper, dir.File("rows.png")));
  TBitmapInfoHeader header;
  GuardedPtr<uint8_t> bits;
  ASSERT_TRUE(TPaperState::Of(*paper).CanvasImage().ExportDib24(TPaperState::Of(*paper).Resolution,
                                                                header, bits));
  ASSERT_EQ(PngSaveImage(dir.File("packed.png"), header, bits.get()), isOk);
  EXPECT_EQ(TempDir::Read(dir.File("rows.png")), TempDir::Read(dir.File("packed.png")));
}

}  // namespace
}  // namespace kp::testing
