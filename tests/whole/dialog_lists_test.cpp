// The lists and drop-down lists of the text tool's window and of the
// dialogs, as a person chooses in them: a click on an entry of an open
// drop-down list chooses it, and so do the arrow keys and Enter there,
// and the window stays open; a click on an entry of a list chooses it.
// And the preset file editor opened and closed untouched: nothing in it
// reads as changed and closing it asks nothing.
#include <QAbstractItemView>
#include <QComboBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <functional>
#include <string>

#include "dialogs/preset_file_dialog.h"
#include "document/paper_state.h"
#include "events/event_mngr.h"
#include "dialogs/text_window.h"
#include "model/tool_model.h"
#include "raster/texts.h"
#include "tests/whole/program_fixture.h"
#include "widgets/tab_controls.h"

namespace kp {
namespace {

constexpr int32_t kToolTextDraw = 31;

class DialogListsTest : public testing::ProgramTest {
 protected:
  // A key as the window system hands it on: to the open drop-down list
  // when one is open, else to the focused widget.
  static void PersonKey(int key, Qt::KeyboardModifiers modifiers = {}) {
    QWidget* target = QApplication::activePopupWidget();
    if (target && target->focusWidget()) target = target->focusWidget();
    if (!target) target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr);
    QTest::keyClick(target, Qt::Key(key), modifiers);
    Settle();
  }
  // Another entry than the current one.
  static int OtherEntry(const QComboBox& list) { return list.currentIndex() + 1 < list.count() ? list.currentIndex() + 1 : 0; }

  // The drop-down opened by a click on it and an entry clicked in it (the
  // person scrolls to it first). What went wrong, empty when the entry
  // was chosen and the window stayed.
  static std::string ClickEntry(QComboBox& list, QWidget& window, const std::function<bool()>& open) {
    const int entry = OtherEntry(list);
    const QString text = list.itemText(entry);
    Click(list);
    QAbstractItemView* view = list.view();
    if (!view || !view->isVisible()) return "a click did not open it";
    // A second press at once would be taken for the end of the opening click.
    QTest::qWait(QApplication::doubleClickInterval() + 40);
    const QModelIndex index = view->model()->index(entry, list.modelColumn(), list.rootModelIndex());
    view->scrollTo(index);
    Settle();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
    Settle();
    if (view->isVisible()) return "the click on an entry left it open";
    if (!window.isVisible() || !open()) return "the click on an entry closed the window";
    if (list.currentText() != text) return "the click chose \"" + list.currentText().toStdString() + "\", not \"" + text.toStdString() + "\"";
    return {};
  }
  // The drop-down opened with Alt+Down, the next entry with Down (Up at
  // the end) and Enter.
  static std::string KeyEntry(QComboBox& list, QWidget& window, const std::function<bool()>& open) {
    const bool last = list.currentIndex() + 1 >= list.count();
    const QString text = list.itemText(last ? list.currentIndex() - 1 : list.currentIndex() + 1);
    list.setFocus(Qt::TabFocusReason);
    Settle();
    PersonKey(Qt::Key_Down, Qt::AltModifier);
    QAbstractItemView* view = list.view();
    if (!view || !view->isVisible()) return "Alt+Down did not open it";
    PersonKey(last ? Qt::Key_Up : Qt::Key_Down);
    PersonKey(Qt::Key_Return);
    if (!window.isVisible() || !open()) return "Enter in it closed the window";
    if (view->isVisible()) return "Enter left it open";
    if (list.currentText() != text) return "Enter chose \"" + list.currentText().toStdString() + "\", not \"" + text.toStdString() + "\"";
    return {};
  }
  // A list's entry clicked.
  static std::string ClickRow(QListWidget& list, QWidget& window) {
    const int row = list.currentRow() + 1 < list.count() ? list.currentRow() + 1 : 0;
    QListWidgetItem* item = list.item(row);
    list.scrollToItem(item);
    Settle();
    Click(*list.viewport(), list.visualItemRect(item).center());
    if (!window.isVisible()) return "the click closed the window";
    if (list.currentRow() != row) return "the click chose row " + std::to_string(list.currentRow());
    return {};
  }
  // Every drop-down and list of a window tried, each failure named.
  static void TryEveryList(QWidget& window, const std::string& name, const std::function<bool()>& open,
                           int& lists) {
    Activate(window);
    for (QComboBox* list : window.findChildren<QComboBox*>()) {
      if (!list->isVisible() || !list->isEnabled() || list->count() < 2) continue;
      ++lists;
      const std::string what = name + "'s drop-down list " + std::to_string(lists);
      EXPECT_EQ(ClickEntry(*list, window, open), "") << what;
      if (!window.isVisible()) return;
      EXPECT_EQ(KeyEntry(*list, window, open), "") << what;
      if (!window.isVisible()) return;
    }
    for (QListWidget* list : window.findChildren<QListWidget*>()) {
      if (!list->isVisible() || !list->isEnabled() || list->count() < 2) continue;
      ++lists;
      EXPECT_EQ(ClickRow(*list, window), "") << name << "'s list " << lists;
      if (!window.isVisible()) return;
    }
  }
};

// The text window's font and character-set lists, and the lists of the
// dialogs of the menus.
TEST_F(DialogListsTest, AnEntryClickedOrChosenWithEnterIsChosenAndTheWindowStays) {
  Start();
  Canvas().setFocus();
  for (int i = 0; i < 4 && Tools().Model().CurrentTool() != kToolTextDraw; ++i) Keys(QKeySequence('T'));
  ASSERT_EQ(Tools().Model().CurrentTool(), kToolTextDraw);
  const int32_t steps = TPaperState::Of(Document()->Paper()).EventManager().StepCount();
  int lists = 0;
  ASSERT_TRUE(ActInWindowWhenShown<TextWindowForm>(
      [&] { QTest::mouseClick(&Canvas(), Qt::LeftButton, {}, CanvasPoint(100, 100)); },
      [&](TextWindowForm& text) {
        const auto open = [&text] { return text.ModalResult() == 0; };
        TryEveryList(text, "the text window", open, lists);
        EXPECT_EQ(text.Model().Face(), text.ComboBox1()->currentText().toStdString());
        if (open()) QTest::mouseClick(text.ButtonCancel(), Qt::LeftButton);
      }));
  EXPECT_EQ(lists, 2) << "the font and character-set lists";
  EXPECT_EQ(TPaperState::Of(Document()->Paper()).EventManager().StepCount(), steps) << "no text was drawn";

  const struct {
    const char* command;
    int lists;  // drop-down lists and lists with more than one entry
  } dialogs[] = {
      {"ActFileNew", 3},  {"ActImgSize", 2}, {"ActImgReso", 2},        {"ActLyrNew", 2},
      {"ActLyrOpt", 1},   {"ActEditOpt", 3}, {"ActEditPresetFile", 1}, {"ActSelColorRange", 2},
  };
  for (const auto& d : dialogs) {
    int found = 0;
    answers.push_back([&](QDialog& dialog) {
      TryEveryList(dialog, d.command, [] { return true; }, found);
      if (dialog.isVisible()) dialog.reject();
    });
    ASSERT_TRUE(Command(d.command)) << d.command;
    answers.clear();
    EXPECT_EQ(found, d.lists) << d.command;
  }
}

// KestrelpadCn's text window opened the first time starts at the
// simplified Chinese character set (GB2312), in a face that has it.
TEST_F(DialogListsTest, TheChineseTextWindowStartsAtTheChineseCharacterSet) {
  Start(TLanguage::Chinese);
  Canvas().setFocus();
  for (int i = 0; i < 4 && Tools().Model().CurrentTool() != kToolTextDraw; ++i) Keys(QKeySequence('T'));
  ASSERT_EQ(Tools().Model().CurrentTool(), kToolTextDraw);
  QString face, shown;
  int charset = -1;
  std::string named;
  ASSERT_TRUE(ActInWindowWhenShown<TextWindowForm>(
      [&] { QTest::mouseClick(&Canvas(), Qt::LeftButton, {}, CanvasPoint(100, 100)); },
      [&](TextWindowForm& text) {
        face = text.ComboBox1()->currentText();
        shown = text.ComboBox2()->currentText();
        charset = text.Model().Charset();
        named = text.Model().CharsetLabel(text.Model().CharsetIndex());
        QTest::mouseClick(text.ButtonCancel(), Qt::LeftButton);
      }));
  EXPECT_EQ(charset, 134) << "in " << face.toStdString();
  EXPECT_EQ(shown.toStdString(), named);
}

// The preset file editor opened and closed without an edit: no set of any
// page reads as changed, and closing asks nothing.
TEST_F(DialogListsTest, ThePresetFileEditorOpensWithNothingChanged) {
  for (TLanguage language : {TLanguage::Japanese, TLanguage::Chinese}) {
    Start(language);
    shown.clear();
    std::vector<std::string> labels;
    answers.push_back([&](QDialog& dialog) {
      auto* editor = qobject_cast<TFormPresetFile*>(&dialog);
      ASSERT_NE(editor, nullptr) << dialog.metaObject()->className();
      for (int page = 0; page < editor->LstPage->count(); ++page) {
        QListWidgetItem* item = editor->LstPage->item(page);
        Click(*editor->LstPage->viewport(), editor->LstPage->visualItemRect(item).center());
        for (TPathLabel* label : editor->LblPath)
          labels.push_back(std::to_string(page) + ": " + label->ShownText().toStdString());
      }
      Click(*editor->ButtonOK());
    });
    ASSERT_TRUE(Command("ActEditPresetFile"));
    answers.clear();
    ASSERT_EQ(labels.size(), 10u);
    for (const std::string& label : labels) EXPECT_EQ(label.find('*'), std::string::npos) << label;
    EXPECT_EQ(MessageBoxes().size(), 0u) << "closing asked: " << MessageBoxes()[0].text.toStdString();
    ASSERT_TRUE(Quit());
  }
}

}  // namespace
}  // namespace kp
