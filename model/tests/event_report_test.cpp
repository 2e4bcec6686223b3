// The playback report's texts and picture layout.
#include <gtest/gtest.h>

#include <string>

#include "raster/dib.h"
#include "raster/language.h"
#include "kit/memory_graphic.h"
#include "kit/ui_colors.h"
#include "model/event_report.h"

namespace kp {
namespace {

TEST(EventReport, TimeTextShowsOnlyThePartsThereAre) {
  ScopedLanguage japanese(TLanguage::Japanese);
  const struct {
    uint32_t ms;
    const char* text;
  } rows[] = {
      {3600000u + 2 * 60000u + 3000u + 4u, "1 時間 2 分 3 秒 004"},
      {59999u, "59 秒 999"},
      {0u, "0 秒 000"},
      {60000u, "1 分 0 秒 000"},
      {3600000u, "1 時間 0 秒 000"},  // no minutes: none shown
      {4294967295u, "1193 時間 2 分 47 秒 295"},  // the whole unsigned range
  };
  for (const auto& r : rows) EXPECT_EQ(ReportTimeText(r.ms), r.text) << r.ms;
}

TEST(EventReport, TextsByStateAndLanguage) {
  TEventReportParam param;
  param.FileName = "a.ke4";
  param.Appendable = false;
  param.Time = 61005;
  param.Steps = 42;
  {
    ScopedLanguage japanese(TLanguage::Japanese);
    const struct {
      uint8_t state;
      const char* line;
    } rows[] = {{kReportEnded, "イベントの再生が終了しました"},
                {kReportInterrupted, "イベントの再生を中断しました"},
                {kReportError, "エラーによりイベントの再生を中止しました"},
                {kReportStopped, "イベントの再生を中止しました"}};
    for (const auto& r : rows) {
      param.State = r.state;
      const TEventReportTexts texts = ReportTexts(param);
      EXPECT_EQ(texts.State, r.line);
      EXPECT_EQ(texts.FileName, "a.ke4 : 追記不可");
      const bool stopped = r.state == kReportStopped;
      EXPECT_EQ(texts.Time, stopped ? "-" : "1 分 1 秒 005") << int(r.state);
      EXPECT_EQ(texts.Steps, stopped ? "-" : "42 ステップ") << int(r.state);
    }
    EXPECT_EQ(ReportStateText(4), "");
    EXPECT_EQ(ReportFileNameText("b", true), "b : 追記可");
  }
  ScopedLanguage chinese(TLanguage::Chinese);
  param.State = kReportEnded;
  param.Appendable = true;
  const TEventReportTexts texts = ReportTexts(param);
  EXPECT_EQ(texts.State, "事件回放已结束");
  EXPECT_EQ(texts.FileName, "a.ke4 : 可追加");
  EXPECT_EQ(texts.Time, "1 分 1 秒 005");
  EXPECT_EQ(texts.Steps, "42 步");
}

TEST(EventReport, PictureCellsAndCentring) {
  for (int32_t r = 0; r < 2; ++r)
    for (int32_t c = 0; c < 5; ++c)
      EXPECT_EQ(ReportPictureCell(r * 5 + c), (TRectXYWH{5 + 102 * c, 5 + 102 * r, 97, 97}));
  const struct {
    TRasterSize size;
    int32_t dx, dy;
  } rows[] = {
      {{97, 97}, 0, 0}, {{40, 30}, 28, 33}, {{96, 1}, 0, 48},
      {{98, 99}, 0, -1},  // larger than the cell: truncated toward zero, not floored
  };
  for (const auto& r : rows) {
    const TRectXYWH place = ReportPicturePlace(6, r.size);
    EXPECT_EQ(place, (TRectXYWH{107 + r.dx, 107 + r.dy, r.size.Width, r.size.Height}))
        << r.size.Width << "x" << r.size.Height;
  }
}

// The pictures a playback took stand one after another from the first
// cell, whatever slots it stepped over: no empty cell between them.
TEST(EventReport, LayoutDrawsThePicturesFramedInAdjacentCells) {
  TPlaybackSnapshots pictures;
  pictures[6] = std::make_unique<TMTC>(40, 30);
  pictures[9] = std::make_unique<TMTC>(97, 97);
  for (int32_t y = 0; y < 30; ++y)
    for (int32_t x = 0; x < 40; ++x) *static_cast<uint32_t*>(pictures[6]->PixelAddress(x, y)) = 0x00FF0000u;
  for (int32_t y = 0; y < 97; ++y)
    for (int32_t x = 0; x < 97; ++x) *static_cast<uint32_t*>(pictures[9]->PixelAddress(x, y)) = 0xFF00FF00u;
  pictures[0] = std::make_unique<TMTC>();  // not ready: skipped like an empty slot
  TMemoryGraphic surface;
  ASSERT_TRUE(LayoutReportPictures(surface, &pictures));
  ASSERT_EQ(surface.Size(), (TRasterSize{512, 206}));
  const uint32_t face = UIColors().BtnFace;
  // The first picture in the first cell: red at (5 + 28, 5 + 33), opaque
  // whatever the raster's alpha.
  EXPECT_EQ(surface.GetPixel(33, 38), 0xFFFF0000u);
  EXPECT_EQ(surface.GetPixel(72, 67), 0xFFFF0000u);
  // The frame just around it is neither the face nor the picture.
  for (auto [x, y] : {std::pair{32, 37}, {73, 68}, {48, 37}, {32, 53}}) {
    EXPECT_NE(surface.GetPixel(x, y), face) << x << "," << y;
    EXPECT_NE(surface.GetPixel(x, y), 0xFFFF0000u) << x << "," << y;
  }
  EXPECT_EQ(surface.GetPixel(31, 36), face);
  // The second fills the cell next to it.
  EXPECT_EQ(surface.GetPixel(5 + 102, 5), 0xFF00FF00u);
  EXPECT_EQ(surface.GetPixel(5 + 102 + 96, 5 + 96), 0xFF00FF00u);
  // The cells after them stay empty: the face.
  for (int32_t cell = 2; cell < kReportPictureCount; ++cell) {
    const TRectXYWH c = ReportPictureCell(cell);
    EXPECT_EQ(surface.GetPixel(c.x + 48, c.y + 48), face) << cell;
  }
  EXPECT_EQ(surface.GetPixel(4, 4), face);
  // No pictures at all: the plain area.
  TMemoryGraphic plain;
  ASSERT_TRUE(LayoutReportPictures(plain, nullptr));
  EXPECT_EQ(plain.GetPixel(33, 38), face);
}

}  // namespace
}  // namespace kp
