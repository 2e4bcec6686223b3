// Every dialog of the menus, in either language, as a person sees it: each
// control wholly inside the dialog and its group, each text whole, no two
// controls over each other; the same of the tool options pane of each
// tool group.
#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QStackedWidget>
#include <QStyleOptionComboBox>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/tool_options_panel.h"
#include "dialogs/new_document_dialog.h"
#include "tests/whole/control_layout.h"
#include "tests/whole/program_fixture.h"
#include "widgets/item_picker.h"
#include "widgets/option_editors.h"

namespace kp {
namespace {

using testing::Joined;
using testing::LayoutFaults;

class ControlLayoutTest : public testing::ProgramTest {
 protected:
  // The menu bar's items that open a dialog ("..."), by action name, in
  // menu order.
  std::vector<std::string> DialogCommands() {
    std::vector<std::string> names;
    std::set<QAction*> seen;
    std::vector<QMenu*> menus;
    for (QAction* top : Main().menuBar()->actions())
      if (top->menu()) menus.push_back(top->menu());
    for (size_t m = 0; m < menus.size(); ++m)
      for (QAction* action : menus[m]->actions()) {
        if (action->menu()) {
          menus.push_back(action->menu());
          continue;
        }
        if (!seen.insert(action).second || action->objectName().isEmpty()) continue;
        if (action->text().section(QLatin1Char('\t'), 0, 0).endsWith(QLatin1String("...")))
          names.push_back(action->objectName().toStdString());
      }
    return names;
  }
};

// What a menu item opens that is not one of the program's own dialogs, or
// what it needs that a test does not have.
const std::map<std::string, const char*> kNotOwnDialogs = {
    {"ActFileOpen", "a file dialog"},
    {"ActEventOpen", "a file dialog"},
    {"ActFileSaveAs", "a file dialog"},
    {"ActEventSaveAs", "a file dialog"},
    {"ActLyrSaveAs", "a file dialog"},
    {"ActFilePrinterSetup", "the printing system's page set-up"},
    {"ActFileNewFromTwain32", "the scanner's own window"},
    {"ActEventUpload", "greyed: no web address"},
    {"actWebHomePage", "greyed: no web address"},
    {"actOpenHtmlHelp", "the desktop's browser"},
    {"ActEditUndoClear", "a question"},
    {"ActEventRecStop", "a question"},
    {"ActEventStop", "greyed: nothing plays"},
};

// Each dialog of the menus opened through its menu item on a document with
// a selection and a mask, in Kestrelpad and KestrelpadCn (whose texts are
// wider and whose face is another): every control shows whole.
TEST_F(ControlLayoutTest, EveryMenuDialogShowsEachControlWhole) {
  for (const TLanguage language : {TLanguage::Japanese, TLanguage::Chinese}) {
    SCOPED_TRACE(language == TLanguage::Chinese ? "KestrelpadCn" : "Kestrelpad");
    Start(language);
    ASSERT_NE(Document(), nullptr);
    DragCanvas({20, 20}, {200, 150});
    ASSERT_TRUE(Command("ActMaskNew"));
    ASSERT_TRUE(Command("ActSelAll"));
    const std::vector<std::string> commands = DialogCommands();
    ASSERT_GE(commands.size(), 40u);
    int checked = 0;
    for (const std::string& command : commands) {
      if (kNotOwnDialogs.count(command)) continue;
      SCOPED_TRACE(command);
      std::vector<std::string> faults;
      QString title;
      bool opened = false;
      answers.push_back([&](QDialog& dialog) {
        opened = true;
        title = dialog.windowTitle();
        faults = LayoutFaults(dialog);
        // A dialog of pages: each page, chosen from its list as a person does.
        for (QListWidget* list : dialog.findChildren<QListWidget*>()) {
          auto* pages = list->parentWidget()->findChild<QStackedWidget*>(QString(), Qt::FindDirectChildrenOnly);
          if (!list->isVisible() || !pages) continue;
          for (int row = 1; row < list->count(); ++row) {
            Click(*list->viewport(), list->visualItemRect(list->item(row)).center());
            EXPECT_EQ(pages->currentIndex(), row);
            for (const std::string& fault : LayoutFaults(dialog))
              faults.push_back(list->item(row)->text().toStdString() + ": " + fault);
          }
        }
        dialog.reject();
      });
      if (!Command(command)) {
        answers.clear();
        ADD_FAILURE() << "greyed";
        continue;
      }
      // Nothing took the answer: the item opened no dialog of its own.
      if (!answers.empty()) {
        answers.clear();
        ADD_FAILURE() << "no dialog opened";
        continue;
      }
      ASSERT_TRUE(opened);
      ++checked;
      EXPECT_TRUE(faults.empty()) << title.toStdString() << Joined(faults);
    }
    EXPECT_GE(checked, 40);
    answers.push_back(Press(QMessageBox::No));  // the drawing is not kept
    ASSERT_TRUE(Quit());
  }
}

// The new-document dialog's kind box shows the chosen kind with its size,
// as its list does: the size stands at the right of the box's face.
TEST_F(ControlLayoutTest, NewDocumentKindBoxShowsTheKindWithItsSize) {
  Start();
  int textPixels = -1;
  answers.push_back([&](QDialog& dialog) {
    auto* form = qobject_cast<NewDocumentForm*>(&dialog);
    ASSERT_NE(form, nullptr);
    QComboBox& kind = *form->CmbType;
    QStyleOptionComboBox option;
    option.initFrom(&kind);
    const QRect field = kind.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &kind);
    const QImage face = kind.grab().toImage();
    // The right half of the field, where a name as short as "1" leaves
    // nothing drawn.
    textPixels = 0;
    for (int y = field.top(); y <= field.bottom(); ++y)
      for (int x = field.center().x(); x <= field.right(); ++x)
        if (qGray(face.pixel(x, y)) < 128) ++textPixels;
    dialog.reject();
  });
  ASSERT_TRUE(Command("ActFileNew"));
  EXPECT_GT(textPixels, 20);
}

// The tool options pane of each tool group: the values with their units,
// the toggles and the lists stand apart, in either language.
TEST_F(ControlLayoutTest, ToolOptionsPaneShowsEachControlWhole) {
  for (const TLanguage language : {TLanguage::Japanese, TLanguage::Chinese}) {
    SCOPED_TRACE(language == TLanguage::Chinese ? "KestrelpadCn" : "Kestrelpad");
    Start(language);
    TToolOptionsPanel& pane = Tools().OptionsPanel();
    // Each tool-group button's tool, as a person picks it.
    for (int32_t group = 0; group < kToolGroupCount; ++group) {
      SCOPED_TRACE(group);
      Click(Tools().GroupButton(group));
      const std::vector<std::string> faults = LayoutFaults(pane);
      EXPECT_TRUE(faults.empty()) << Joined(faults);
      // The pressure curve writes its value inside its frames.
      if (auto* gamma = pane.findChild<TPressureGamma*>(); gamma && gamma->isVisibleTo(&pane))
        EXPECT_LE(gamma->fontMetrics().horizontalAdvance(QString::fromStdString(gamma->Model().ValueText())),
                  gamma->width() - 4);
    }
    ASSERT_TRUE(Quit());
  }
}

}  // namespace
}  // namespace kp
