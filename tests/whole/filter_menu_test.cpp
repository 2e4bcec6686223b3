// The filters as a person picks them from the menus: a dialog opens exactly
// where the menu item says one does ("..."), OK makes one step that Undo
// takes back; a dialog opened again shows the values last confirmed,
// Cancel leaves everything as it was, and Repeat runs the last values
// without a dialog. Each filter goes by one name wherever a person meets
// it, in either language, and so do the commands of the other menus whose
// dialogs are named after them.
#include <QAction>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/tool_loupe_panel.h"
#include "dialogs/filter_dialog.h"
#include "dialogs/new_document_dialog.h"
#include "dialogs/simple_filter_dialogs.h"
#include "document/document_history.h"
#include "document/paper_state.h"
#include "document/undo_ex.h"
#include "events/event_mngr.h"
#include "filters/filter_commands.h"
#include "model/command_table.h"
#include "model/event_list_view.h"
#include "raster/texts.h"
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
  // The words a menu item names its command with: before the shortcut,
  // without the mnemonic ("(&L)" after the words, or an "&" inside them)
  // and without the "..." that promises a dialog.
  static QString ItemName(const QString& text) {
    QString name = text.section(QLatin1Char('\t'), 0, 0);
    name.remove(QRegularExpression(QStringLiteral("\\(&.\\)")));
    name.remove(QLatin1Char('&'));
    if (name.endsWith(QLatin1String("..."))) name.chop(3);
    return name;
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

// A filter has one name: its menu item's words are the title of the dialog
// it opens, the Repeat item's after it ran (and the progress window's,
// which shows the same name) and its entry in the event log, in Japanese
// and in Chinese. A few Japanese texts name it otherwise on purpose.
TEST_F(FilterMenuTest, EachFilterIsNamedAsItsMenuItemInItsDialogRepeatItemAndEventLog) {
  struct NamedOtherwise {
    const char* action;
    const char* title;   // null: the item's words
    const char* repeat;  // the same
  };
  const NamedOtherwise japanese[] = {
      {"actFilterMonotone", "モノクロ 2 階調", nullptr},
      {"actFilterSharpCustom4", "シャープ(カスタム)", "シャープ(カスタム)"},
      {"actFilterZoom4", nullptr, "拡大縮小"},
  };
  // The flips and the half turn run the Layer menu's commands: they are
  // not repeated and the log names them as the layer's.
  const std::set<std::string_view> layerCommands{"actFilterFlipLR", "actFilterFlipTB", "actFilterRot180"};
  for (const TLanguage language : {TLanguage::Japanese, TLanguage::Chinese}) {
    SCOPED_TRACE(language == TLanguage::Japanese ? "Japanese" : "Chinese");
    Start(language);
    NewCloudyDocument();
    std::map<std::string, std::string> names;
    for (const TCommandEntry& row : CommandTable()) {
      const std::string_view action = row.name;
      if (std::string_view(row.category) != "filter" || action == "ActFilterRepeat") continue;
      SCOPED_TRACE(row.name);
      const QString item = Action(action)->text();
      const std::string name = ItemName(item).toStdString();
      names[row.name] = name;
      std::string title = name, repeat = name;
      for (const NamedOtherwise& o : japanese)
        if (language == TLanguage::Japanese && action == o.action) {
          if (o.title) title = o.title;
          if (o.repeat) repeat = o.repeat;
        }
      // Both clouds record one kind, which the log names after the first.
      const std::string logged = action == "actFilterCloud2" ? names["actFilterCloud"] : repeat;

      const bool dialog = item.section(QLatin1Char('\t'), 0, 0).endsWith(QLatin1String("..."));
      if (dialog) answers.push_back(Ok());
      const size_t dialogs = shown.size();
      ASSERT_TRUE(Command(action));
      if (dialog) {
        ASSERT_EQ(shown.size(), dialogs + 1);
        EXPECT_EQ(shown.back().title.toStdString(), title);
      }
      if (!layerCommands.count(action)) {
        const TFilterEntry* filter = FindFilterByAction(action);
        if (filter && filter->Repeatable) {
          Main().Commands().UpdateAll();
          EXPECT_EQ(Action("ActFilterRepeat")->text().section(QLatin1Char('\t'), 0, 0).toStdString(),
                    FormatText(TextId::RepeatFilterNamed, {repeat}));
        }
        const TEventItem* entry = Tools().EventPanel().Log().LastEntry();
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->Name, logged);
      }
      ASSERT_TRUE(Command("ActEditUndo"));
    }
    // The median is of the brightness, as the Japanese name says.
    if (language == TLanguage::Chinese) EXPECT_EQ(names["actFilterMedian4"], "亮度中间值");
    answers.push_back(Press(QMessageBox::No));  // the drawing is not kept
    ASSERT_TRUE(Quit());
  }
}

// The commands of the other menus that open a dialog named after them: its
// title is the item's words, in both languages (the Japanese colour range
// is named otherwise on purpose).
TEST_F(FilterMenuTest, TheOtherMenusDialogsAreTitledAsTheirItems) {
  const struct {
    const char* action;
    const char* japaneseTitle;  // null: the item's words
  } rows[] = {
      {"ActFileNew", nullptr},  {"ActFilePrintPreview", nullptr}, {"ActEditPresetFile", nullptr},
      {"ActEditOpt", nullptr},  {"ActImgSize", nullptr},          {"ActImgReso", nullptr},
      {"ActLyrNew", nullptr},   {"ActLyrRot", nullptr},           {"ActLyrScale", nullptr},
      {"ActLyrOpt", nullptr},   {"ActMaskOption", nullptr},       {"ActSelColorRange", "色域選択"},
  };
  for (const TLanguage language : {TLanguage::Japanese, TLanguage::Chinese}) {
    SCOPED_TRACE(language == TLanguage::Japanese ? "Japanese" : "Chinese");
    Start(language);
    NewCloudyDocument();
    ASSERT_TRUE(Command("ActMaskNew"));  // for the mask's properties
    for (const auto& row : rows) {
      SCOPED_TRACE(row.action);
      const size_t dialogs = shown.size();
      ASSERT_TRUE(Command(row.action));  // each left with Escape
      ASSERT_EQ(shown.size(), dialogs + 1);
      EXPECT_EQ(shown.back().title.toStdString(), language == TLanguage::Japanese && row.japaneseTitle
                                                      ? std::string(row.japaneseTitle)
                                                      : ItemName(Action(row.action)->text()).toStdString());
    }
    answers.push_back(Press(QMessageBox::No));  // the drawing is not kept
    ASSERT_TRUE(Quit());
  }
}

}  // namespace
}  // namespace kp
