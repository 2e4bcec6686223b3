// The filters as a person picks them from the menus: a dialog opens exactly
// where the menu item says one does ("..."), OK makes one step that Undo
// takes back; a dialog opened again shows the values last confirmed,
// Cancel leaves everything as it was, and Repeat runs the last values
// without a dialog.
#include <QAction>
#include <QPushButton>
#include <string>
#include <vector>

#include "dialogs/filter_dialog.h"
#include "dialogs/new_document_dialog.h"
#include "dialogs/simple_filter_dialogs.h"
#include "document/document_history.h"
#include "document/paper_state.h"
#include "document/undo_ex.h"
#include "events/event_mngr.h"
#include "filters/filter_commands.h"
#include "tests/whole/program_fixture.h"
#include "widgets/num_edit.h"

namespace kp {
namespace {

class FilterMenuTest : public testing::ProgramTest {
 protected:
  // File > New, with clouds over it so that every filter has something to
  // change.
  void NewCloudyDocument() {
    answers.push_back([](QDialog& dialog) {
      auto* form = qobject_cast<NewDocumentForm*>(&dialog);
      ASSERT_NE(form, nullptr) << dialog.metaObject()->className();
      TypeNumber(*form->EdtWidth, 96);
      TypeNumber(*form->EdtHeight, 72);
      form->ButtonOK()->click();
    });
    ASSERT_TRUE(Command("ActFileNew"));
    ASSERT_TRUE(answers.empty());
    ASSERT_TRUE(Command("actFilterCloud"));
  }
  int32_t Steps() { return TPaperState::Of(Document()->Paper()).EventManager().StepCount(); }
  int32_t Undos() {
    const CUndoMngrEx* undo = IDocumentHistory::Of(Document()->Paper()).UndoManager();
    return undo ? undo->UndoCount() : -1;
  }
  static TAnswer Ok() {
    return [](QDialog& dialog) {
      auto* form = dynamic_cast<FilterDialog*>(&dialog);
      ASSERT_NE(form, nullptr) << dialog.metaObject()->className();
      form->ButtonOK()->click();
    };
  }
};

TEST_F(FilterMenuTest, EveryFilterOpensADialogExactlyWhereItsMenuItemSaysAndUndoes) {
  Start();
  NewCloudyDocument();
  for (const TFilterEntry& entry : FilterTable()) {
    SCOPED_TRACE(entry.Action);
    QAction* action = Action(entry.Action);
    ASSERT_NE(action, nullptr);
    // The item's words, before its shortcut.
    const bool dialog = action->text().section(QLatin1Char('\t'), 0, 0).endsWith(QLatin1String("..."));
    if (dialog) answers.push_back(Ok());
    const size_t dialogs = shown.size();
    const std::vector<uint32_t> before = CanvasPixels();
    const int32_t steps = Steps(), undos = Undos();
    ASSERT_TRUE(Command(entry.Action));
    EXPECT_TRUE(answers.empty());
    ASSERT_EQ(shown.size(), dialogs + (dialog ? 1 : 0));
    EXPECT_EQ(Steps(), steps + 1);
    ASSERT_EQ(Undos(), undos + 1);
    ASSERT_TRUE(Command("ActEditUndo"));
    EXPECT_EQ(CanvasPixels(), before);
  }
}

TEST_F(FilterMenuTest, ADialogShowsItsLastValuesCancelKeepsThePictureAndRepeatAsksNothing) {
  Start();
  NewCloudyDocument();
  answers.push_back([](QDialog& dialog) {
    auto* form = qobject_cast<GaussianBlurDialog*>(&dialog);
    ASSERT_NE(form, nullptr) << dialog.metaObject()->className();
    TypeNumber(*form->Radius.Edit, 3);
    form->ButtonOK()->click();
  });
  ASSERT_TRUE(Command("actFilterGauss"));
  ASSERT_TRUE(answers.empty());
  const std::vector<uint32_t> blurred = CanvasPixels();
  const int32_t steps = Steps(), undos = Undos();

  QString shownRadius;
  answers.push_back([&](QDialog& dialog) {
    auto* form = qobject_cast<GaussianBlurDialog*>(&dialog);
    ASSERT_NE(form, nullptr) << dialog.metaObject()->className();
    shownRadius = form->Radius.Edit->text();
    form->ButtonCancel()->click();
  });
  ASSERT_TRUE(Command("actFilterGauss"));
  EXPECT_EQ(shownRadius, QStringLiteral("3"));
  EXPECT_EQ(CanvasPixels(), blurred);
  EXPECT_EQ(Steps(), steps);
  EXPECT_EQ(Undos(), undos);

  const size_t dialogs = shown.size();
  ASSERT_TRUE(Command("ActFilterRepeat"));
  EXPECT_EQ(shown.size(), dialogs) << "no dialog";
  EXPECT_EQ(Steps(), steps + 1);
  EXPECT_NE(CanvasPixels(), blurred);
  ASSERT_TRUE(Command("ActEditUndo"));
  EXPECT_EQ(CanvasPixels(), blurred);
}

}  // namespace
}  // namespace kp
