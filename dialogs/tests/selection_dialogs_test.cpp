// Growing and shrinking the selection through the value form: the scripted
// runner types the distance, the command records one step whose mask is
// the document's own ExpandMaskBy of the rounded distance.
#include "dialogs/selection_dialogs.h"
#include "dialogs/value_dialogs.h"
#include "document/command_context.h"
#include "document/commands/selection.h"
#include "document/document_builder.h"
#include "document/document_history.h"
#include "document/mask.h"
#include "document/maskmngr.h"
#include "document/paper_handle.h"
#include "document/paper_state.h"
#include "events/event_mngr.h"
#include "paint/stroke.h"
#include "raster/language.h"
#include "raster/texts.h"
#include "testing/document/paper_fixture.h"
#include "testing/widgets/scripted_runner.h"
#include "widgets/num_edit.h"
#include <gtest/gtest.h>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace kp {
namespace {

// Flattens a mask into one list of numbers: offset, size, then the pixels row by row. Comparing
// two such lists checks place, size and content at once.
std::vector<int32_t> SelDlgMaskValues(const CMaskData& mask) {
  std::vector<int32_t> v{mask.OffsetX, mask.OffsetY};
  // Without a channel there is nothing but the offset, so the list has two entries and differs
  // from that of any mask that has pixels.
  if (!mask.HasMask()) return v;
  v.push_back(mask.Channel->Width());
  v.push_back(mask.Channel->Height());
  for (int32_t y = 0; y < mask.Channel->Height(); ++y)
    for (int32_t x = 0; x < mask.Channel->Width(); ++x) v.push_back(mask.Channel->GetPixel(x, y));
  return v;
}

class SelectionDialogTest : public testing::PaperTest {
 protected:
  void SetUp() override {
    NewDocument(40, 30);
    window.stroke = &stroke;
    // Both corners belong to the rectangle: 12 to 20 is 9 pixels wide and 10 to 16 is 7 high. The
    // tests start from this selection.
    ASSERT_TRUE(CSelectShapeCommand::Rect(0, {12, 10}, {20, 16}, kCombineReplace).Run(*paper, TCommandContext::Interactive(flow.get())));
  }
  // The scripted form: checks the caption, types text, then OK (or Cancel).
  void Script(TextId caption, const char* text, bool ok) {
    // The arguments are captured by value because the form opens after Script has returned.
    runner.act = [caption, text, ok](QDialog& d) {
      auto& form = dynamic_cast<ValueForm&>(d);
      EXPECT_EQ(form.windowTitle(), QString::fromUtf8(Text(caption)));
      EXPECT_EQ(form.Edit->text(), "1") << "the form opens at 1";
      form.Edit->setFocus();
      form.Edit->selectAll();
      QTest::keyClicks(form.Edit, QString::fromLatin1(text));
      if (ok)
        QTest::mouseClick(form.ButtonOK(), Qt::LeftButton);
      else
        form.reject();
    };
  }
  TStroke stroke{4};
  kp::testing::ScriptedModalRunner runner;
  // Stays installed for the whole test and is declared after the runner it points to, so it is
  // taken out before the runner goes.
  ScopedModalRunner scoped{&runner};
};

TEST_F(SelectionDialogTest, GrowByTypedDistanceIsOneStepOfTheRoundedDistance) {
  // The same selection grown by the document command itself.
  testing::FakeDrawWindow otherWindow;
  // A second paper with its own window and flow serves as the reference, so growing it cannot
  // touch the paper under test.
  auto other = NewPaper(&otherWindow, {});
  ASSERT_TRUE(other);
  TFlowImage otherFlow(other.get());
  otherWindow.flow = &otherFlow;
  otherWindow.stroke = &stroke;
  ASSERT_TRUE(IDocumentBuilder::Of(*other).NewCanvas("/pictures/other.kpi", &otherFlow, 40, 30, 350,
                                                     false, false));
  ASSERT_TRUE(CSelectShapeCommand::Rect(0, {12, 10}, {20, 16}, kCombineReplace).Run(*other, TCommandContext::Interactive(&otherFlow)));
  // The reference gets a distance of 3 directly, with no form involved. It starts from the same
  // canvas size and rectangle, so any difference later comes from the dialog.
  ASSERT_TRUE(CResizeMaskCommand(0, -1, 0, 3, true).Run(*other, TCommandContext::Interactive(nullptr)));

  // Counted after SetUp has made the selection, so the one extra step expected below belongs to
  // the dialog.
  const int32_t steps = TPaperState::Of(*paper).EventManager().StepCount();
  const std::vector<int32_t> before = SelDlgMaskValues(*TPaperState::Of(*paper).CurrentMask());
  // A distance of 2.5 lies halfway, so it tells rounding up to 3 from cutting off to 2.
  Script(TextId::SelExtCaption, "2.5", true);
  ASSERT_TRUE(ExpandSelectionDialog(*paper, 0, -1));
  EXPECT_EQ(runner.runs, 1);
  EXPECT_EQ(SelDlgMaskValues(*TPaperState::Of(*paper).CurrentMask()),
            SelDlgMaskValues(*TPaperState::Of(*other).CurrentMask()))
      << "2.5 rounds to 3";
  EXPECT_EQ(TPaperState::Of(*paper).EventManager().StepCount(), steps + 1);

  // Undo gives the selection back.
  TRectLTRB rect;
  // The old values include the offset, so undo has to bring back the position of the mask as well
  // as its pixels.
  ASSERT_TRUE(IDocumentHistory::Of(*paper).Undo(flow.get(), 0, rect));
  EXPECT_EQ(SelDlgMaskValues(*TPaperState::Of(*paper).CurrentMask()), before);
}

TEST_F(SelectionDialogTest, ShrinkCaptionCancelAndRefusal) {
  const int32_t steps = TPaperState::Of(*paper).EventManager().StepCount();
  const std::vector<int32_t> before = SelDlgMaskValues(*TPaperState::Of(*paper).CurrentMask());

  // Cancel: nothing changes, nothing is recorded.
  Script(TextId::SelShrinkCaption, "2", false);
  EXPECT_FALSE(ShrinkSelectionDialog(*paper, 0, -1));
  EXPECT_EQ(SelDlgMaskValues(*TPaperState::Of(*paper).CurrentMask()), before);
  EXPECT_EQ(TPaperState::Of(*paper).EventManager().StepCount(), steps);

  // While a record plays the window refuses: no dialog at all.
  window.playback = kPlayingRecord;
  // The cancelled form above counted as a run, so the counter is set back before checking that no
  // form opens.
  runner.runs = 0;
  EXPECT_FALSE(ExpandSelectionDialog(*paper, 0, -1));
  EXPECT_EQ(runner.runs, 0);
  // Playback has to end here, or the shrink below would be refused as well.
  window.playback = kNotPlaying;

  // Shrinking by 2 thins the 9 × 7 rectangle to 5 × 3, under the Chinese caption too.
  ScopedLanguage chinese(TLanguage::Chinese);
  Script(TextId::SelShrinkCaption, "2", true);
  ASSERT_TRUE(ShrinkSelectionDialog(*paper, 0, -1));
  const CMaskData& mask = *TPaperState::Of(*paper).CurrentMask();
  int32_t selected = 0;
  // Goes over the whole canvas, so selected pixels left outside the expected area would be counted
  // too. Two pixels go from each side: 9 - 4 is 5 and 7 - 4 is 3, which makes 15.
  for (int32_t y = 0; y < 30; ++y)
    for (int32_t x = 0; x < 40; ++x) selected += mask.ValueAtCanvas(x, y) != 0;
  EXPECT_EQ(selected, 5 * 3);
  // The cancelled and the refused calls added no step, so the count is one above the start.
  EXPECT_EQ(TPaperState::Of(*paper).EventManager().StepCount(), steps + 1);
}

}  // namespace
}  // namespace kp
