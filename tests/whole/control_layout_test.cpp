// Every dialog of the menus, in either language, as a person sees it: each
// control wholly inside the dialog and its group, each text whole, no two
// controls over each other, and the keys typed as it opens in its first
// field; the same layout of the tool options pane of each tool group.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyleOptionComboBox>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/tool_options_panel.h"
#include "dialogs/new_document_dialog.h"
#include "events/event_mngr.h"
#include "raster/texts.h"
#include "tests/whole/control_layout.h"
#include "tests/whole/program_fixture.h"
#include "widgets/item_picker.h"
#include "widgets/base_form.h"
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

// Each dialog of the menus takes the keys a person types at once: when it
// is shown and the window system makes it the active window, the keyboard
// focus is in its first field (the first control Tab reaches that is not a
// push button; a filter's preview toggle comes after the filter's values).
TEST_F(ControlLayoutTest, EveryMenuDialogOpensWithTheFocusInItsFirstField) {
  Start();
  ASSERT_NE(Document(), nullptr);
  DragCanvas({20, 20}, {200, 150});
  ASSERT_TRUE(Command("ActMaskNew"));
  ASSERT_TRUE(Command("ActSelAll"));
  int checked = 0;
  for (const std::string& command : DialogCommands()) {
    if (kNotOwnDialogs.count(command)) continue;
    SCOPED_TRACE(command);
    std::string focus = "no dialog opened", first;
    answers.push_back([&](QDialog& dialog) {
      Activate(dialog);
      QWidget* focused = QApplication::focusWidget();
      focus = focused && dialog.isAncestorOf(focused) ? testing::layout_detail::Name(focused) : "nothing inside";
      for (QWidget* w = dialog.nextInFocusChain(); w != &dialog; w = w->nextInFocusChain())
        if (w->isVisibleTo(&dialog) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) &&
            !qobject_cast<QPushButton*>(w)) {
          first = testing::layout_detail::Name(w);
          break;
        }
      // Not the filters' preview toggle: it goes after their values.
      const auto* box = qobject_cast<QCheckBox*>(focused);
      if (box && box->text() == QString::fromUtf8(Text(TextId::FilterPreviewCheck))) focus += ", the preview toggle";
      dialog.reject();
    });
    if (!Command(command)) {
      answers.clear();
      ADD_FAILURE() << "greyed";
      continue;
    }
    answers.clear();
    if (first.empty()) continue;  // no field: the version box
    ++checked;
    EXPECT_EQ(focus, first);
  }
  EXPECT_GE(checked, 40);
  answers.push_back(Press(QMessageBox::No));  // the drawing is not kept
  ASSERT_TRUE(Quit());
}

// What a person types into a dialog just opened replaces the value of its
// first field: the layer's angle, the selection's growth, a new layer's
// name. OK then does it.
TEST_F(ControlLayoutTest, KeysTypedIntoADialogJustOpenedReplaceItsFirstValue) {
  Start();
  DragCanvas({20, 20}, {200, 150});
  ASSERT_TRUE(Command("ActSelAll"));
  struct Case {
    const char* command;
    const char* typed;
  };
  for (const Case& c : {Case{"ActLyrRot", "30"}, Case{"ActSelExp", "5"}, Case{"ActLyrNew", "Sky"},
                        Case{"ActImgReso", "50"}}) {
    SCOPED_TRACE(c.command);
    QString field = QStringLiteral("no dialog opened");
    const CEventMngr& events = TPaperState::Of(Document()->Paper()).EventManager();
    const uint32_t recorded = events.CommittedEnd();
    answers.push_back([&](QDialog& dialog) {
      Activate(dialog);
      auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
      if (!edit || !dialog.isAncestorOf(edit)) {
        field = QStringLiteral("no field has the keys");
        return;
      }
      QTest::keyClicks(edit, QString::fromLatin1(c.typed));
      field = edit->text();
      QTest::keyClick(edit, Qt::Key_Return);
    });
    ASSERT_TRUE(Command(c.command));
    EXPECT_TRUE(answers.empty());
    EXPECT_EQ(field.toStdString(), c.typed);
    EXPECT_GT(events.CommittedEnd(), recorded) << "Enter did nothing";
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


// In each filter dialog, in either language, Alt with a field's mnemonic
// letter (its label's underlined letter) takes the keys to that field with
// its text selected, so that what is typed next replaces the value, from
// wherever the focus was: the OK button, or the field itself.
TEST_F(ControlLayoutTest, EachFilterFieldsMnemonicSelectsTheFieldsText) {
  for (const TLanguage language : {TLanguage::Japanese, TLanguage::Chinese}) {
    SCOPED_TRACE(language == TLanguage::Chinese ? "KestrelpadCn" : "Kestrelpad");
    Start(language);
    ASSERT_NE(Document(), nullptr);
    int checked = 0;
    for (const std::string& command : DialogCommands()) {
      if (command.rfind("actFilter", 0) != 0) continue;
      SCOPED_TRACE(command);
      std::vector<std::string> faults;
      answers.push_back([&](QDialog& dialog) {
        Activate(dialog);
        auto* form = qobject_cast<TDialogBaseForm*>(&dialog);
        for (QLabel* label : dialog.findChildren<QLabel*>()) {
          QWidget* field = label->buddy();
          const int amp = label->text().indexOf(QLatin1Char('&'));
          if (!field || !label->isVisible() || !field->isEnabled() || amp < 0 || amp + 1 >= label->text().size())
            continue;
          const QChar letter = label->text().at(amp + 1).toUpper();
          const QString name = label->text() + QStringLiteral(" (") + letter + QStringLiteral(")");
          // From the OK button, and from the field itself with its caret at
          // the end (the keys already there, after a click on the preview).
          for (const bool fromField : {false, true}) {
            auto* edit = qobject_cast<QLineEdit*>(field);
            if (fromField && edit) edit->deselect();
            if (!fromField && form && form->ButtonOK()) form->ButtonOK()->setFocus();
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &dialog,
                            Qt::Key(letter.unicode()), Qt::AltModifier);
            Settle();
            ++checked;
            const std::string where = name.toStdString() + (fromField ? " in the field" : " from OK");
            if (QApplication::focusWidget() != field) {
              faults.push_back(where + ": the focus is on " +
                               (QApplication::focusWidget() ? testing::layout_detail::Name(QApplication::focusWidget())
                                                            : std::string("nothing")));
              break;
            }
            if (edit && edit->selectedText() != edit->text())
              faults.push_back(where + ": \"" + edit->selectedText().toStdString() + "\" of \"" +
                               edit->text().toStdString() + "\" selected");
          }
        }
        dialog.reject();
      });
      ASSERT_TRUE(Command(command));
      answers.clear();
      EXPECT_TRUE(faults.empty()) << Joined(faults);
    }
    EXPECT_GE(checked, 20);
    ASSERT_TRUE(Quit());
  }
}

}  // namespace
}  // namespace kp
