// The tools that act at a clicked point, on a layer a person has moved: each
// acts where the person clicked, not where the layer's move would put it.
// And the text tool's window: OK on a place beside the picture says why
// nothing was drawn; Escape closes it after a click on the canvas.
#include <QPlainTextEdit>
#include <QPushButton>
#include <functional>

#include "app/tool_layer_panel.h"
#include "dialogs/text_window.h"
#include "document/layer.h"
#include "document/mask.h"
#include "document/paper_state.h"
#include "events/event_mngr.h"
#include "model/tool_model.h"
#include "platform/qt_prompter.h"
#include "raster/texts.h"
#include "raster/ttc.h"
#include "tests/whole/program_fixture.h"

namespace kp {
namespace {

constexpr int32_t kToolFillRectangle = 18, kToolSeedEraser = 3, kToolSeedFill = 22, kToolGradation = 23,
                  kToolMagicWand = 28, kToolTextDraw = 31, kToolColorPick = 34, kToolLayerMove = 29,
                  kToolSelectRectangle = 24;

class MovedLayerToolsTest : public testing::ProgramTest {
 protected:
  TPaper& Paper() { return Document()->Paper(); }
  const CLayerData& Layer() { return *TPaperState::Of(Paper()).CurrentLayer(); }
  // The current layer's pixel that shows at a canvas point.
  uint32_t LayerPixelAt(TPoint canvas) {
    const CLayerData& layer = Layer();
    return layer.Pixels->GetPixel(canvas.x + layer.WindowX, canvas.y + layer.WindowY);
  }
  static int Luminance(uint32_t pixel) {
    return int((pixel >> 16) & 0xFF) + int((pixel >> 8) & 0xFF) + int(pixel & 0xFF);
  }
  // A tool chosen with its group's key, pressed again until the group
  // gives that tool.
  void ChooseTool(char key, int32_t tool) {
    Canvas().setFocus();
    for (int i = 0; i < 4 && Tools().Model().CurrentTool() != tool; ++i) Keys(QKeySequence(key));
    ASSERT_EQ(Tools().Model().CurrentTool(), tool);
  }
  void ClickCanvas(TPoint at) {
    const QPoint p = CanvasPoint(at.x, at.y);
    ASSERT_TRUE(Canvas().rect().contains(p)) << "canvas point " << at.x << "," << at.y << " out of view";
    Click(Canvas(), p);
  }
  // A click of the text tool on the canvas; once its window shows, act
  // runs in it as the person (the window runs its own loop meanwhile).
  bool WithTextWindowAt(TPoint at, const std::function<void(TextWindowForm&)>& act) {
    const bool acted = ActInWindowWhenShown<TextWindowForm>(
        [&] { QTest::mouseClick(&Canvas(), Qt::LeftButton, {}, CanvasPoint(at.x, at.y)); }, act);
    return acted && !ShownWindow<TextWindowForm>();
  }
  // The box of the dark pixels of a picture of the window (the canvas is
  // white; the stroke moved out of the way).
  static QRect DarkArea(const QImage& shot) {
    QRect box;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x)
        if (qGray(shot.pixel(x, y)) < 96) box |= QRect(x, y, 1, 1);
    return box;
  }
  // Text typed into the window's memo, then its OK button.
  static void TypeAndConfirm(TextWindowForm& text, const QString& typed) {
    text.MemoText()->setFocus();
    text.MemoText()->selectAll();
    QTest::keyClicks(text.MemoText(), typed);
    QTest::mouseClick(text.ButtonOK(), Qt::LeftButton);
    Settle();
  }
  // A new layer moved up and to the left by the layer move tool: its
  // canvas lies at an offset inside its pixels.
  void NewLayerMovedBy(QPoint by) {
    Click(Tools().LayerPanel().NewButton());
    ASSERT_EQ(TPaperState::Of(Paper()).LayerCount(), 2);
    ChooseTool('V', kToolLayerMove);
    const TPoint from{400, 300};
    DragCanvas({from.x, from.y}, {from.x + by.x(), from.y + by.y()});
    ASSERT_EQ(Layer().WindowX, -by.x());
    ASSERT_EQ(Layer().WindowY, -by.y());
  }
};

TEST_F(MovedLayerToolsTest, EachToolActsWhereThePersonClicks) {
  Start();
  NewLayerMovedBy(QPoint(-150, -50));
  // A point in view, with room about it; the layer's move would put what
  // acts there 150 px to its right.
  TRectLTRB view;
  ASSERT_TRUE(TPaperState::Of(Paper()).VisibleCanvasRect(TPaperState::Of(Paper()).View(), view));
  ASSERT_GE(view.r - view.l, 160);
  ASSERT_GE(view.b - view.t, 120);
  const TPoint p{view.l + 60, (view.t + view.b) / 2};
  struct Row {
    const char* name;
    char key;
    int32_t tool;
    std::function<void()> act;
    std::function<void()> check;
  } rows[] = {
      {"a rectangle filled about the point", 'P', kToolFillRectangle,
       [&] { DragCanvas({p.x - 20, p.y - 20}, {p.x + 20, p.y + 20}); },
       [&] {
         EXPECT_NE(LayerPixelAt(p) >> 24, 0u);
         EXPECT_EQ(LayerPixelAt({p.x + 60, p.y}) >> 24, 0u);
       }},
      {"the magic wand selects the rectangle", 'W', kToolMagicWand, [&] { ClickCanvas(p); },
       [&] {
         const CMaskData* mask = TPaperState::Of(Paper()).CurrentMask();
         ASSERT_NE(mask, nullptr);
         EXPECT_GT(mask->ValueAtCanvas(p.x, p.y), 0);
         EXPECT_EQ(mask->ValueAtCanvas(p.x + 60, p.y), 0);
         Keys(QKeySequence(Qt::CTRL | Qt::Key_D));
       }},
      {"the seed eraser takes the rectangle away", 'S', kToolSeedEraser, [&] { ClickCanvas(p); },
       [&] { EXPECT_EQ(LayerPixelAt(p) >> 24, 0u); }},
      {"text starts at the point", 'T', kToolTextDraw,
       [&] {
         QRect preview;
         ASSERT_TRUE(WithTextWindowAt(p, [&](TextWindowForm& text) {
           text.MemoText()->setFocus();
           text.MemoText()->selectAll();
           QTest::keyClicks(text.MemoText(), QStringLiteral("Kp"));
           Settle();
           preview = DarkArea(Canvas().grab().toImage());
           QTest::mouseClick(text.ButtonOK(), Qt::LeftButton);
           Settle();
         }));
         // The preview the window shows, on the screen: at the point too.
         const QPoint at = CanvasPoint(p.x, p.y);
         ASSERT_FALSE(preview.isEmpty()) << "no preview on the screen";
         EXPECT_NEAR(preview.left(), at.x(), 8);
         EXPECT_NEAR(preview.bottom(), at.y(), 12);
       },
       [&] {
         // The glyphs' box on the canvas: from the point to the right, on
         // its baseline.
         int32_t left = INT32_MAX, right = INT32_MIN, top = INT32_MAX, bottom = INT32_MIN;
         for (int32_t y = p.y - 80; y < p.y + 80; ++y)
           for (int32_t x = p.x - 160; x < p.x + 240; ++x)
             if (LayerPixelAt({x, y}) >> 24) {
               left = std::min(left, x), right = std::max(right, x);
               top = std::min(top, y), bottom = std::max(bottom, y);
             }
         ASSERT_LE(left, right) << "no text near the point";
         EXPECT_NEAR(left, p.x, 8);
         EXPECT_LT(right, p.x + 80);
         EXPECT_NEAR(bottom, p.y, 12);
         EXPECT_LT(top, p.y);
       }},
      {"the seed fill fills at the point", 'J', kToolSeedFill, [&] { ClickCanvas({p.x - 40, p.y + 40}); },
       [&] { EXPECT_NE(LayerPixelAt({p.x - 40, p.y + 40}) >> 24, 0u); }},
      {"a gradation starts at the point", 'J', kToolGradation, [&] { DragCanvas({p.x, p.y}, {p.x + 40, p.y}); },
       [&] {
         EXPECT_NE(Luminance(LayerPixelAt({p.x - 10, p.y})), Luminance(LayerPixelAt({p.x + 50, p.y})))
             << "the gradation's ends lie about the point";
       }},
      {"the colour pick takes the colour at the point", 'I', kToolColorPick, [&] { ClickCanvas({p.x + 20, p.y}); },
       [&] {
         uint32_t primary = 0, secondary = 0;
         Tools().ToolColors(primary, secondary);
         EXPECT_EQ(primary & 0xFFFFFFu, LayerPixelAt({p.x + 20, p.y}) & 0xFFFFFFu);
       }},
  };
  for (Row& row : rows) {
    SCOPED_TRACE(row.name);
    ChooseTool(row.key, row.tool);
    row.act();
    row.check();
  }
  EXPECT_TRUE(MessageBoxes().empty()) << MessageBoxes().front().text.toStdString();
}

// OK with the text's place beside the picture (a click in the grey beside
// the zoomed-out canvas) draws nothing and says so; the window stays for
// another place. A text of blanks is named too.
TEST_F(MovedLayerToolsTest, TextThatDrawsNothingOnThePictureIsRefusedWithAMessage) {
  for (const TLanguage language : {TLanguage::Japanese, TLanguage::Chinese}) {
    SCOPED_TRACE(int(language));
    Start(language);
    ASSERT_TRUE(Command("ActViewZoomO"));
    ASSERT_TRUE(Command("ActViewZoomO"));
    const int32_t w = TPaperState::Of(Paper()).CanvasWidth();
    // The window made wider than its canvas, as a drag of its edge does.
    QMdiSubWindow& frame = *Document()->SubWindow();
    const QPoint beside = CanvasPoint(w + 12, 100);
    if (!Canvas().rect().contains(beside)) frame.resize(frame.width() + beside.x() - Canvas().width() + 40, frame.height());
    Settle();
    ASSERT_TRUE(Canvas().rect().contains(CanvasPoint(w + 12, 100)));
    const int32_t steps = TPaperState::Of(Paper()).EventManager().StepCount();
    ChooseTool('T', kToolTextDraw);
    std::vector<bool> stayed;
    ASSERT_TRUE(WithTextWindowAt({w - 40, 100}, [&](TextWindowForm& text) {
      // The place moved by a click beside the canvas.
      QTest::mouseClick(&Canvas(), Qt::LeftButton, {}, CanvasPoint(w + 12, 100));
      Settle();
      TypeAndConfirm(text, QStringLiteral("Kp"));
      stayed.push_back(text.isVisible());
      TypeAndConfirm(text, QStringLiteral("  "));
      stayed.push_back(text.isVisible());
      QTest::keyClick(text.MemoText(), Qt::Key_Escape);
    }));
    EXPECT_EQ(stayed, (std::vector<bool>{true, true}));
    ASSERT_EQ(MessageBoxes().size(), 2u);
    EXPECT_EQ(MessageBoxes()[0].text.toStdString(), QtPrompter::BoxText(Text(TextId::TextOutsidePicture)).toStdString());
    EXPECT_EQ(MessageBoxes()[1].text.toStdString(), QtPrompter::BoxText(Text(TextId::TextNothingToDraw)).toStdString());
    EXPECT_EQ(TPaperState::Of(Paper()).EventManager().StepCount(), steps) << "nothing recorded";
    shown.clear();
    ASSERT_TRUE(Quit());
  }
}

// A selection left where a pasted layer was, the layer moved away and the
// text placed beside the selection: drawn text goes only inside the
// selection, so OK draws nothing there, and says so; inside it, it draws.
TEST_F(MovedLayerToolsTest, TextBesideTheSelectionIsRefusedWithAMessage) {
  Start();
  NewLayerMovedBy(QPoint(-300, 0));
  ChooseTool('M', kToolSelectRectangle);
  DragCanvas({20, 20}, {120, 120});
  ASSERT_TRUE(TPaperState::Of(Paper()).HasSelection());
  const int32_t steps = TPaperState::Of(Paper()).EventManager().StepCount();
  ChooseTool('T', kToolTextDraw);
  bool stayed = false;
  // True only when the window has gone by the end: the second OK drew.
  ASSERT_TRUE(WithTextWindowAt({330, 60}, [&](TextWindowForm& text) {
    TypeAndConfirm(text, QStringLiteral("Kp"));
    stayed = text.isVisible();
    EXPECT_EQ(TPaperState::Of(Paper()).EventManager().StepCount(), steps) << "nothing recorded";
    QTest::mouseClick(&Canvas(), Qt::LeftButton, {}, CanvasPoint(40, 60));
    Settle();
    TypeAndConfirm(text, QStringLiteral("Kp"));
  }));
  EXPECT_TRUE(stayed);
  ASSERT_EQ(MessageBoxes().size(), 1u);
  EXPECT_EQ(MessageBoxes()[0].text.toStdString(), QtPrompter::BoxText(Text(TextId::TextOutsideSelection)).toStdString());
  EXPECT_GT(TPaperState::Of(Paper()).EventManager().StepCount(), steps) << "inside the selection it draws";
}

// A click on the canvas while the text window is open moves the text's
// place, and the window manager makes the main window the active one with
// it. The text window still takes the keys: Escape closes it.
TEST_F(MovedLayerToolsTest, EscapeClosesTheTextWindowAfterAClickOnTheCanvas) {
  Start();
  ChooseTool('T', kToolTextDraw);
  const int32_t steps = TPaperState::Of(Paper()).EventManager().StepCount();
  bool stillOpen = true;
  ASSERT_TRUE(WithTextWindowAt({100, 100}, [&](TextWindowForm& text) {
    text.MemoText()->setFocus();
    QTest::keyClicks(text.MemoText(), QStringLiteral("ab"));
    QTest::mouseClick(&Canvas(), Qt::LeftButton, {}, CanvasPoint(140, 120));
    QApplication::setActiveWindow(&Main());  // the window manager's answer to the click
    Settle();
    QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : &Main();
    QTest::keyClick(focus, Qt::Key_Escape);
    Settle();
    stillOpen = text.ModalResult() == 0;  // the window's loop goes on
    if (stillOpen) QTest::mouseClick(text.ButtonCancel(), Qt::LeftButton);
  }));
  EXPECT_FALSE(stillOpen);
  EXPECT_EQ(TPaperState::Of(Paper()).EventManager().StepCount(), steps) << "Escape commits nothing";
}

}  // namespace
}  // namespace kp
