// The playback report offscreen: its texts by state and language, the
// pictures on the box, closing with OK.
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <cstdlib>

#include "dialogs/event_report_dialog.h"
#include "raster/dib.h"
#include "raster/language.h"
#include "testing/widgets/scripted_runner.h"
#include "model/event_report.h"

namespace kp {
namespace {

// Opens the report dialog once per table row with the same parameter record, changing just the
// state and the language between rounds. The checks run inside the scripted runner's callback,
// while the dialog is up, and the callback itself must close it or the call would not come back.
// Pictures get one flat colour by the parity of their index, so a single pixel tells which picture
// landed in a cell.
void FillPicture(TMTC& picture, uint32_t colour) {
  for (int32_t y = 0; y < picture.Height; ++y)
    for (int32_t x = 0; x < picture.Width; ++x) *static_cast<uint32_t*>(picture.PixelAddress(x, y)) = colour;
}

TEST(EventReportDialog, ShowsTheReportAndClosesWithOk) {
  TPlaybackSnapshots pictures;
  TEventReportParam param;
  param.FileName = "sketch.ke4";
  param.Appendable = true;
  // In milliseconds: 1 * 3600000 + 2 * 60000 + 3 * 1000 + 4, which the rows expect as 1 hour, 2
  // minutes, 3 seconds, 004.
  param.Time = 3723004;
  param.Steps = 1234;
  for (int32_t i = 0; i < kReportPictureCount; ++i) {
    // The slot stays a null pointer, so the layout has a gap to close.
    if (i == 7) continue;
    auto& picture = pictures[static_cast<size_t>(i)];
    picture = i % 2 ? std::make_unique<TMTC>(48, 96) : std::make_unique<TMTC>(96, 64);
    FillPicture(*picture, i % 2 ? 0xFFC04020u : 0xFF3060C0u);
  }
  param.Pictures = &pictures;
  const struct {
    TLanguage language;
    uint8_t state;
    const char *stateText, *time, *steps, *fileName;
  } rows[] = {
      {TLanguage::Japanese, kReportEnded, "イベントの再生が終了しました", "1 時間 2 分 3 秒 004",
       "1234 ステップ", "sketch.ke4 : 追記可"},
      {TLanguage::Japanese, kReportStopped, "イベントの再生を中止しました", "-", "-",
       "sketch.ke4 : 追記可"},
      {TLanguage::Chinese, kReportError, "由于错误，事件回放已中止", "1 小时 2 分 3 秒 004", "1234 步",
       "sketch.ke4 : 可追加"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.stateText);
    const ScopedLanguage language(r.language);
    param.State = r.state;
    testing::ScriptedModalRunner runner;
    runner.act = [&](QDialog& d) {
      auto& form = dynamic_cast<TFormEventReport&>(d);
      EXPECT_EQ(form.LblState->text().toStdString(), r.stateText);
      EXPECT_EQ(form.LblFileName->text().toStdString(), r.fileName);
      EXPECT_EQ(form.LblTime->text().toStdString(), r.time);
      EXPECT_EQ(form.LblStep->text().toStdString(), r.steps);
      EXPECT_FALSE(form.ButtonCancel()->isVisible());
      // The box shows the laid-out surface: the first picture's colour in
      // the middle of cell 0; the empty slot 7 takes no cell, so slot 8's
      // picture stands in cell 7 and the last cell is plain.
      const QImage box = form.BoxIndex->grab().toImage();
      EXPECT_EQ(box.pixel(5 + 48, 5 + 48) & 0xFFFFFFu, 0x3060C0u);
      // Cells are 102 pixels apart, five to a row: cell 7 is column 2 of the second row, sampled
      // at (257, 155). Slot 8 is even and so blue; a picture from an odd slot would show the other
      // colour.
      EXPECT_EQ(box.pixel(5 + 102 * 2 + 48, 107 + 48) & 0xFFFFFFu, 0x3060C0u);
      EXPECT_EQ(box.pixel(5 + 102 * 4 + 48, 107 + 48), box.pixel(2, 2));
      if (const char* dir = std::getenv("KP_DIALOG_SHOTS"))
        form.grab().save(QString::fromUtf8(dir) + QString("/event_report_%1.png").arg(int(r.state)));
      QTest::keyClick(&form, Qt::Key_Escape);
    };
    const ScopedModalRunner scoped(&runner);
    TPlaybackReportDialog report;
    EXPECT_TRUE(static_cast<IPlaybackReport&>(report).ShowEventReport(param));
    EXPECT_EQ(runner.runs, 1);
  }
}

}  // namespace
}  // namespace kp
