// The preset file editor offscreen: its controls, the close button and Esc
// (unsaved sets go without a question), the right menu of every page, a
// drag from the left list onto the right one on every page, the page list
// after a switch whose lists cannot be made, and both languages.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <string>

#include "dialogs/preset_file_dialog.h"
#include "platform/qt_text_renderer.h"
#include "raster/language.h"
#include "testing/raster/fake_host.h"
#include "testing/widgets/scripted_runner.h"
#include "widgets/drag_controller.h"
#include "widgets/item_list_widget.h"
#include "kit/text_renderer.h"
#include "widgets/menu_runner.h"
#include "model/preset_editor.h"
#include "model/preset_list_views.h"
#include "widgets/preset_popup_form.h"
#include "widgets/tab_controls.h"

namespace kp {
namespace {

// The side is an index as well: it selects the list, the preview, the path label and the menu
// button.
constexpr int32_t L = TPresetFileModel::kLeft, R = TPresetFileModel::kRight;

TFormPresetFile& FileForm(QDialog& dialog) {
  auto* form = dynamic_cast<TFormPresetFile*>(&dialog);
  EXPECT_NE(form, nullptr);
  return *form;
}

// The fake host collects the questions and warnings and supplies the answers, so no real message
// box can block a run.
class PresetFileDialog : public ::testing::Test {
 protected:
  fakes::ScopedFakeHost host;
  QtTextRenderer renderer;
  ScopedTextRenderer scopedRenderer{&renderer};
  testing::ScriptedModalRunner runner;
};

// Closing by the button, Esc or the close box with an unsaved set asks
// first: Yes closes (the copy goes with the dialog).
TEST_F(PresetFileDialog, ShowsTheBrushPageAndAsksBeforeClosingByButtonEscOrCloseBox) {
  host.messages.confirmAnswer = kResultYes;
  enum class How { Button, Escape, CloseBox };
  for (How how : {How::Button, How::Escape, How::CloseBox}) {
    // Starts at a value that is not mrOk, so the check after the dialog also fails if the script
    // never got to its end.
    int32_t result = -1;
    runner.act = [&](QDialog& d) {
      TFormPresetFile& f = FileForm(d);
      EXPECT_EQ(f.windowTitle(), "プリセットファイルの編集");
      EXPECT_EQ(f.size(), QSize(576, 448));
      ASSERT_EQ(f.LstPage->count(), 5);
      EXPECT_EQ(f.LstPage->item(2)->text(), "色見本");
      EXPECT_EQ(f.LstPage->currentRow(), 0);
      EXPECT_EQ(f.ButtonOK()->text(), "閉じる");
      // There is a single way out by button. Nothing can be cancelled here, so Esc and the close
      // box have to end the same way as the button.
      EXPECT_FALSE(f.ButtonCancel()->isVisible());
      ASSERT_NE(f.ListWidget(L), nullptr);
      ASSERT_NE(f.ListWidget(R), nullptr);
      EXPECT_EQ(f.ListWidget(L)->geometry(), QRect(128, 30, 210, 291));
      EXPECT_EQ(f.ListWidget(R)->geometry(), QRect(350, 30, 210, 291));
      EXPECT_EQ(f.PreviewWidget(R)->geometry(), QRect(350, 328, 210, 80));
      EXPECT_EQ(f.LblPath[R]->geometry(), QRect(350, 8, 196, 16));
      EXPECT_GT(f.ListWidget(L)->View().GetCount(), 0);
      EXPECT_EQ(f.ListWidget(R)->View().GetCount(), 0);
      // An unsaved copy on the right: closing asks, Yes drops it.
      TkPListView& left = f.ListWidget(L)->View();
      // The right set starts empty, so the first item of the left list lands at index 0 there and
      // makes the right set the unsaved one.
      ASSERT_TRUE(left.CopyItemTo(f.ListWidget(R)->View(), TTargetIndex(0), TSourceIndex(0), true));
      EXPECT_TRUE(f.LblPath[R]->Modified());
      switch (how) {
        case How::Button: QTest::mouseClick(f.ButtonOK(), Qt::LeftButton); break;
        case How::Escape: QTest::keyClick(&d, Qt::Key_Escape); break;
        case How::CloseBox: d.close(); break;
      }
      // Visibility and result are read inside the script, since the dialog does not outlive
      // ShowPresetFileEditor.
      EXPECT_FALSE(d.isVisible());
      result = d.result();
    };
    const ScopedModalRunner scoped(&runner);
    EXPECT_TRUE(ShowPresetFileEditor());
    EXPECT_EQ(result, mrOk);
  }
  // The host gathers messages over all three passes, so exactly three equal questions means one
  // for each way of closing, with none asked twice.
  EXPECT_EQ(host.messages.confirmations,
            std::vector<std::string>(3, Text(TextId::PresetFileDiscardQuestion)));
  EXPECT_TRUE(host.messages.warnings.empty());
}

TEST_F(PresetFileDialog, TheRightMenuOfEveryPageStartsWithSaveRevertDuplicateAndDeleteOff) {
  TQtMenuRunner menus;
  QStringList off, entries;
  // Runs in place of the real popup. The lists are cleared on each opening because the loop opens
  // one menu per page, and returning null closes the menu with nothing chosen.
  menus.Pick = [&](QMenu& menu, QPoint) -> QAction* {
    off.clear();
    entries.clear();
    for (QAction* a : menu.actions()) {
      if (a->isSeparator()) continue;
      entries << a->text();
      if (!a->isEnabled()) off << a->text();
    }
    return nullptr;
  };
  const ScopedMenuRunner scopedMenus(&menus);
  runner.act = [&](QDialog& d) {
    TFormPresetFile& f = FileForm(d);
    for (int row = 0; row < 5; ++row) {
      SCOPED_TRACE(row);
      // Changing the row is what switches the page; the check on the model's page shows that the
      // switch went through before the menu is opened.
      f.LstPage->setCurrentRow(row);
      EXPECT_EQ(f.Model().Page(), row);
      QTest::mouseClick(f.MenuButton[R], Qt::LeftButton, {}, QPoint(5, 5));
      EXPECT_EQ(f.Model().MenuSide(), R);
      // The right set is empty and untouched on each of the five pages, so there is nothing to
      // duplicate, delete, revert or save.
      EXPECT_EQ(off, QStringList({"アイテムを複製(&D)", "アイテムを削除(&R)", "セットを復帰(&V)...",
                                  "セットを保存(S)..."}));
      // Swatches and nibs have no small icon view, and swatches have no normal icon view either,
      // so nibs offer the second entry but not the first.
      EXPECT_EQ(entries.contains("アイコン(小)を表示(&2)"), row != pfpSwatch && row != pfpNib);
      EXPECT_EQ(entries.contains("アイコンを表示(&3)"), row != pfpSwatch);
    }
    QTest::mouseClick(f.ButtonOK(), Qt::LeftButton);
  };
  const ScopedModalRunner scoped(&runner);
  EXPECT_TRUE(ShowPresetFileEditor());
}

// The kit's drag: a press on the left list's second item, a move along it
// far enough to start the drag, the controller's moves and the drop on the
// right list.
TEST_F(PresetFileDialog, ADragFromTheLeftListCopiesIntoTheRightSetOnEveryPage) {
  TDragController& drag = TDragController::Instance();
  runner.act = [&](QDialog& d) {
    TFormPresetFile& f = FileForm(d);
    // The drop target is found by screen position, so the window has to be on screen before any
    // point is mapped to global coordinates.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    for (int row = 0; row < 5; ++row) {
      SCOPED_TRACE(row);
      f.LstPage->setCurrentRow(row);
      TItemListWidget* from = f.ListWidget(L);
      TItemListWidget* to = f.ListWidget(R);
      // The left side is measured before the drag, so the later checks compare against this page's
      // own count and modified flag and not against fixed values.
      const int32_t leftCount = from->View().GetCount();
      const bool leftModified = f.LblPath[L]->Modified();
      // The item's place is asked from the view because the pages lay out their items differently;
      // 6 pixels in from its corner is a point on the item.
      const TRectLTRB item = from->View().GetItemRect(1);
      const QPoint at(item.l + 6, item.t + 6);
      from->View().SelectItem(1, true);
      QTest::mousePress(from, Qt::LeftButton, {}, at);
      // The move names the left button as held and carries the matching global point. sendEvent
      // delivers it at once, so the drag has begun by the time the next line checks.
      QMouseEvent move(QEvent::MouseMove, QPointF(at + QPoint(30, 0)),
                       QPointF(from->mapToGlobal(at + QPoint(30, 0))), Qt::LeftButton, Qt::LeftButton,
                       Qt::NoModifier);
      QApplication::sendEvent(from, &move);
      ASSERT_TRUE(drag.Dragging());
      // From here the controller is driven directly and takes global points. MoveTo comes before
      // Drop because it is the move that lets the target list accept the item.
      const QPoint target = to->mapToGlobal(QPoint(40, 20));
      drag.MoveTo(target);
      EXPECT_TRUE(to->View().DropAccepted());
      drag.Drop(target);
      EXPECT_FALSE(drag.Dragging());
      ASSERT_EQ(to->View().GetCount(), 1);
      EXPECT_EQ(to->View().GetItemText(0), from->View().GetItemText(1));
      EXPECT_EQ(from->View().GetCount(), leftCount) << "a copy, not a move";
      EXPECT_TRUE(f.Model().PathModified(R));
      EXPECT_TRUE(f.LblPath[R]->Modified());
      EXPECT_EQ(f.LblPath[L]->Modified(), leftModified);
    }
    QTest::mouseClick(f.ButtonOK(), Qt::LeftButton);
  };
  const ScopedModalRunner scoped(&runner);
  EXPECT_TRUE(ShowPresetFileEditor());
}

TEST_F(PresetFileDialog, APageWhoseListsCannotBeMadeLeavesThePageListOnThePage) {
  // Captured by reference, so the test can turn the failure on and off after the form has taken
  // the factory. It is true during construction, so a right list asked for there is refused.
  bool fail = true;
  TFormPresetFile f(nullptr, [&](uint8_t page, int32_t side) -> std::unique_ptr<TkPListView> {
    // Just the right side fails, so a switch may already hold a new left list when it has to give
    // up.
    if (fail && side == R) return nullptr;
    if (page == pfpSwatch) return std::make_unique<TSwatchListView>();
    return std::make_unique<TGradientListView>();
  });
  fail = false;
  f.LstPage->setCurrentRow(pfpGradation);
  ASSERT_EQ(f.Model().Page(), pfpGradation);
  // The addresses are kept to show that a failed switch leaves the very same widgets in place, not
  // equal new ones. The array order matches the side indices.
  TItemListWidget* lists[] = {f.ListWidget(L), f.ListWidget(R)};
  fail = true;
  f.LstPage->setCurrentRow(pfpSwatch);
  EXPECT_EQ(f.LstPage->currentRow(), pfpGradation);
  EXPECT_EQ(f.Model().Page(), pfpGradation);
  EXPECT_EQ(f.ListWidget(L), lists[L]);
  EXPECT_EQ(f.ListWidget(R), lists[R]);
  // The widget must still show the list the model holds, or later edits would go to a list that is
  // no longer there.
  EXPECT_EQ(&f.ListWidget(L)->View(), f.Model().List(L));
  fail = false;
  // Works because the row was set back to the gradation page after the failure. Had it stayed on
  // the swatch row, setting the same row again would signal no change and no switch would follow.
  f.LstPage->setCurrentRow(pfpSwatch);
  EXPECT_EQ(f.Model().Page(), pfpSwatch);
  EXPECT_EQ(f.ListWidget(L)->View().GetCount(), f.Model().SwatchSet(L).Count());
}

TEST_F(PresetFileDialog, ChineseTexts) {
  // The form is built directly, with no modal run, and after the language is set, because it takes
  // its texts as it is constructed.
  const ScopedLanguage chinese(TLanguage::Chinese);
  TFormPresetFile f;
  EXPECT_EQ(f.windowTitle(), "编辑预设文件");
  EXPECT_EQ(f.ButtonOK()->text(), "关闭");
  EXPECT_EQ(f.LstPage->item(pfpSwatch)->text(), "色板");
  EXPECT_EQ(f.Model().Menu().Entries()[pemSetSave].Caption, "保存集(S)...");
}

}  // namespace
}  // namespace kp
