// The text window offscreen under the main window's runner: typing and a
// canvas click (a point left of the canvas) preview; Enter in the memo adds
// a line, Enter in the size field confirms with one recorded step; the
// vertical box follows the face; Cancel restores the view.
#include "dialogs/text_window.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <cstdlib>

#include "document/document_picture.h"
#include "document/layer.h"
#include "document/paper_state.h"
#include "events/event_mngr.h"
#include "paint/font_faces.h"
#include "paint/stroke.h"
#include "raster/app_profile.h"
#include "raster/blockvmtc.h"
#include "raster/language.h"
#include "raster/texts.h"
#include "raster/ttc.h"
#include "testing/document/paper_fixture.h"

namespace kp {
namespace {

// Copies the pixels out row by row, so a snapshot taken early stays unchanged while the view is
// drawn on later. Two snapshots of one view then compare pixel by pixel with a plain ==.
std::vector<uint32_t> TextFormRaster(const TMTC& r) {
  std::vector<uint32_t> v;
  for (int32_t y = 0; y < r.Height; ++y)
    for (int32_t x = 0; x < r.Width; ++x) v.push_back(r.GetPixel(x, y));
  return v;
}

class TextWindowFormTest : public testing::PaperTest {
 protected:
  static void SetUpTestSuite() {
    // The variable has to be set before the reload, which reads the font configuration from it.
    // The last argument, 1, replaces a value already in the environment.
    setenv("FONTCONFIG_FILE", KP_TEST_FONTCONFIG_FILE, 1);
    ASSERT_TRUE(ReloadFontConfiguration());
  }
  void SetUp() override {
    NewDocument(160, 100);
    window.stroke = &stroke;
    paperView.SetClientSize(160, 100);
    // The layers are composited first, so the rebuilt view starts from finished pixels that the
    // cancel test can compare against.
    IDocumentPicture::Of(*paper).CompositeAll(false);
    ASSERT_TRUE(IDocumentPicture::Of(*paper).RebuildView());
    profile.face = "DejaVu Sans";
    profile.point = 20;
    profile.charset = 0;  // ANSI
    profile.usePreview = true;
    profile.useFont = true;
    canvas.resize(160, 100);
    // The canvas must be visible, as the first test sends it mouse events.
    canvas.show();
  }
  TStroke stroke{4};
  CAppProfile profile;
  TTextWindowMemory memory;
  QWidget canvas;
};

TEST_F(TextWindowFormTest, TypingClickingAndEnter) {
  // Taken before the form exists, so the comparison at the end counts whatever the whole session
  // records.
  const int32_t steps = TPaperState::Of(*paper).EventManager().StepCount();
  // The canvas window shows the canvas moved by (30, 20).
  TextWindowForm form(paper.get(), flow.get(), profile, memory, &canvas,
                      [](QPoint p) { return TPoint{p.x() - 30, p.y() - 20}; });
  EXPECT_EQ(form.windowTitle(), QString::fromUtf8(Text(TextId::TextWindowCaption)));
  EXPECT_GE(form.minimumWidth(), TextWindowForm::kMinimumWidth);
  EXPECT_EQ(form.MemoText()->toPlainText(), "Text Area");
  EXPECT_FALSE(form.ChkVert()->isEnabled()) << "DejaVu Sans has no vertical form";
  const int ipa = form.ComboBox1()->findText("IPAGothic");
  // Stops here if the test's font configuration offers no IPAGothic.
  ASSERT_GE(ipa, 0);

  TDialogRunner runner;
  int stage = 0;
  QTimer script;
  script.setInterval(0);
  // RunTextWindow blocks in the runner, so the test acts from a timer that fires inside the
  // runner's event loop. Each timeout plays one stage, and events posted by the first are handled
  // before the second.
  QObject::connect(&script, &QTimer::timeout, [&] {
    switch (stage++) {
      case 0:
        form.MemoText()->setFocus();
        form.MemoText()->selectAll();
        QTest::keyClicks(form.MemoText(), "Ab");
        // Enter in the memo: a new line, the window stays.
        QTest::keyClick(form.MemoText(), Qt::Key_Return);
        QTest::keyClicks(form.MemoText(), "c");
        EXPECT_EQ(form.Model().Text(), "Ab\nc");
        EXPECT_EQ(form.ModalResult(), 0);
        // A click left of and above the canvas: the point arrives whole.
        QTest::mouseClick(&canvas, Qt::LeftButton, {}, QPoint(5, 6));
        // The function given to the form subtracts the shift: 5 - 30 = -25 and 6 - 20 = -14.
        // Negative coordinates must not be clamped to the canvas.
        EXPECT_EQ(form.Model().TextOrigin().x, -25);
        EXPECT_EQ(form.Model().TextOrigin().y, -14);
        // This one lands at (10, 40), inside the 160 by 100 canvas.
        QTest::mouseClick(&canvas, Qt::LeftButton, {}, QPoint(40, 60));
        EXPECT_TRUE(form.Model().PreviewShown());
        if (const char* dir = std::getenv("KP_DIALOG_SHOTS"))
          form.grab().save(QString::fromUtf8(dir) + "/text_window_ja.png");
        break;
      default:
        // Enter in the size field confirms.
        EXPECT_EQ(form.ModalResult(), 0);
        // With the focus off the memo, the form's keyPressEvent takes Enter as OK.
        form.EdtSize()->setFocus();
        QTest::keyClick(form.EdtSize(), Qt::Key_Return);
        EXPECT_EQ(form.ModalResult(), mrOk) << form.Model().Text();
        // Without the stop, the next timeout would run this stage again.
        script.stop();
    }
  });
  script.start();
  EXPECT_EQ(RunTextWindow(runner, form), mrOk);
  EXPECT_EQ(TPaperState::Of(*paper).EventManager().StepCount(), steps + 1);
  // The settings went back to the profile.
  EXPECT_EQ(profile.face, "DejaVu Sans");
  EXPECT_EQ(profile.point, 20);
}

TEST_F(TextWindowFormTest, VerticalFollowsTheFaceAndCancelRestoresTheView) {
  // The reference for both later comparisons: the preview must differ from it, and the cancelled
  // view must equal it.
  const std::vector<uint32_t> view = TextFormRaster(TPaperState::Of(*paper).ViewImage());
  const int32_t steps = TPaperState::Of(*paper).EventManager().StepCount();
  {
    ScopedLanguage chinese(TLanguage::Chinese);
    profile.charset = 128;  // Shift-JIS
    // No canvas and no point function are given here, so the click below goes straight to
    // CanvasClicked.
    TextWindowForm form(paper.get(), flow.get(), profile, memory);
    form.show();
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8(Text(TextId::TextWindowCaption)));
    // The index change runs SelectFace and then ShowCharsets, which is what enables the vertical
    // box.
    form.ComboBox1()->setCurrentIndex(form.ComboBox1()->findText("IPAGothic"));
    EXPECT_TRUE(form.ChkVert()->isEnabled());
    form.ChkVert()->setChecked(true);
    EXPECT_EQ(form.Model().WorkingFont().Name, "@IPAGothic");
    // Checking the box refills the face list, and DejaVu Sans, having no vertical form, drops out
    // of it.
    EXPECT_EQ(form.ComboBox1()->findText("DejaVu Sans"), -1);
    // The memo uses the plain face even though the working font carries the @ prefix.
    EXPECT_EQ(form.MemoText()->font().family(), "IPAGothic");
    form.CanvasClicked({120, 10});
    EXPECT_TRUE(form.Model().PreviewShown());
    EXPECT_NE(TextFormRaster(TPaperState::Of(*paper).ViewImage()), view);
    if (const char* dir = std::getenv("KP_DIALOG_SHOTS"))
      form.grab().save(QString::fromUtf8(dir) + "/text_window_zh.png");
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_EQ(form.ModalResult(), mrCancel);
  }
  // The form is destroyed by now, so this also covers its destructor, whose Finish call must
  // change nothing after the cancel.
  EXPECT_EQ(TextFormRaster(TPaperState::Of(*paper).ViewImage()), view);
  EXPECT_EQ(TPaperState::Of(*paper).EventManager().StepCount(), steps);
}

}  // namespace
}  // namespace kp
