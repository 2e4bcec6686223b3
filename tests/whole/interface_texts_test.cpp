// What a person reads in the windows, in either language: the menus' keys,
// the face the labels are drawn in, the units of the size dialogs and the
// lines of a message.
#include <QComboBox>
#include <QFile>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRawFont>
#include <QRegularExpression>
#include <map>
#include <set>

#include "app/dock_views.h"
#include "app/tool_options_panel.h"
#include "dialogs/pen_frames.h"
#include "dialogs/preset_editor_dialog.h"
#include "model/tool_model.h"
#include "raster/texts.h"
#include "tests/whole/program_fixture.h"
#include "widgets/menu_runner.h"
#include "widgets/num_edit.h"
#include "widgets/num_label.h"

namespace kp {
namespace {

class InterfaceTextsTest : public testing::ProgramTest {
 protected:
  // The text a menu item shows: its mnemonic marks gone, "&&" a plain "&",
  // without the shortcut after the tab.
  static QString Shown(const QString& text) {
    QString out;
    for (qsizetype i = 0; i < text.size() && text[i] != u'\t'; ++i) {
      if (text[i] == u'&' && i + 1 < text.size()) ++i;
      out += text[i];
    }
    return out;
  }
  // The item's mnemonic letter, upper case (null: none).
  static QChar Mnemonic(const QString& text) {
    for (qsizetype i = 0; i + 1 < text.size() && text[i] != u'\t'; ++i) {
      if (text[i] != u'&') continue;
      if (text[i + 1] != u'&') return text[i + 1].toUpper();
      ++i;
    }
    return {};
  }
  // Every item of a menu and of its submenus, each menu filled as opening
  // it fills it; a letter that two shown items of one menu share is a fault.
  static void CheckMnemonics(QMenu& menu, const QString& path, std::vector<std::string>& faults) {
    emit menu.aboutToShow();
    std::map<QChar, QString> taken;
    for (QAction* item : menu.actions()) {
      if (item->isSeparator() || !item->isVisible()) continue;
      const QChar letter = Mnemonic(item->text());
      if (!letter.isNull()) {
        const auto [at, added] = taken.emplace(letter, Shown(item->text()));
        if (!added)
          faults.push_back((path + QStringLiteral(": \"") + at->second + QStringLiteral("\" and \"") +
                            Shown(item->text()) + QStringLiteral("\" share ") + letter)
                               .toStdString());
      }
      if (item->menu()) CheckMnemonics(*item->menu(), path + QStringLiteral(" > ") + Shown(item->text()), faults);
    }
  }
  // The texts a dialog shows: its title, labels, buttons, group titles and
  // list entries.
  static QStringList DialogTexts(QDialog& dialog) {
    QStringList texts{dialog.windowTitle()};
    for (QLabel* label : dialog.findChildren<QLabel*>())
      if (label->isVisibleTo(&dialog)) texts << label->text();
    for (QAbstractButton* button : dialog.findChildren<QAbstractButton*>())
      if (button->isVisibleTo(&dialog)) texts << button->text();
    for (QGroupBox* group : dialog.findChildren<QGroupBox*>())
      if (group->isVisibleTo(&dialog)) texts << group->title();
    for (QComboBox* list : dialog.findChildren<QComboBox*>())
      if (list->isVisibleTo(&dialog))
        for (int i = 0; i < list->count(); ++i) texts << list->itemText(i);
    return texts;
  }
  // The entries of the dialog's lists.
  static std::set<QString> ListEntries(QDialog& dialog) {
    std::set<QString> entries;
    for (QComboBox* list : dialog.findChildren<QComboBox*>())
      for (int i = 0; i < list->count(); ++i) entries.insert(list->itemText(i));
    return entries;
  }
};

// Alt and a letter run the item that letter marks: in every menu of the
// menu bar, in both languages, no two items share one, and a file whose
// name holds "&" shows it in the recent files and in the window list
// instead of marking a letter.
TEST_F(InterfaceTextsTest, EveryMenuGivesEachItemALetterOfItsOwn) {
  for (const TLanguage language : {TLanguage::Japanese, TLanguage::Chinese}) {
    Start(language);
    const QString path = FilePath(QStringLiteral("R&D %1.kpi").arg(int(language)));
    answers.push_back(ChooseFile(path));
    ASSERT_TRUE(Command("ActFileSaveAs"));
    ASSERT_EQ(Document()->FilePath(), path.toStdString());

    std::vector<std::string> faults;
    std::map<QChar, QString> bar;
    for (QAction* title : Main().menuBar()->actions()) {
      const QChar letter = Mnemonic(title->text());
      EXPECT_FALSE(letter.isNull()) << Shown(title->text()).toStdString();
      EXPECT_TRUE(bar.emplace(letter, title->text()).second) << Shown(title->text()).toStdString();
      if (title->menu()) CheckMnemonics(*title->menu(), Shown(title->text()), faults);
    }
    EXPECT_TRUE(faults.empty()) << int(language) << ": " << ::testing::PrintToString(faults);

    // The file's name as it is, with its "&".
    bool recent = false, listed = false;
    for (QAction* item : Main().menuBar()->findChildren<QAction*>()) {
      recent = recent || Shown(item->text()) == path;
      listed = listed || Shown(item->text()) == Document()->SubWindow()->windowTitle();
    }
    EXPECT_TRUE(recent) << int(language) << ": the recent files do not show " << path.toStdString();
    EXPECT_TRUE(listed) << int(language) << ": the window list does not show "
                        << Document()->SubWindow()->windowTitle().toStdString();
    ASSERT_TRUE(Quit());
  }
}

// A label is drawn in one face: the interface font of the program covers
// every character of the menus' titles and items, in either language (a
// Chinese title half in a Latin face and half in a thin fallback looks
// disabled).
TEST_F(InterfaceTextsTest, MenusDrawEveryCharacterInTheInterfaceFace) {
  for (const TLanguage language : {TLanguage::Japanese, TLanguage::Chinese}) {
    Start(language);
    std::vector<QMenu*> menus;
    for (QAction* title : Main().menuBar()->actions())
      if (title->menu()) menus.push_back(title->menu());
    QStringList texts;
    for (QAction* title : Main().menuBar()->actions()) texts << Shown(title->text());
    for (QMenu* menu : Main().menuBar()->findChildren<QMenu*>())
      for (QAction* item : menu->actions()) texts << Shown(item->text());
    for (const QFont& font : {Main().menuBar()->font(), menus.front()->font(), Tools().font()}) {
      const QRawFont face = QRawFont::fromFont(font);
      ASSERT_TRUE(face.isValid()) << font.toString().toStdString();
      QString missing;
      for (const QString& text : texts)
        for (const QChar c : text)
          if (!c.isSpace() && !face.supportsCharacter(c) && !missing.contains(c)) missing += c;
      EXPECT_TRUE(missing.isEmpty()) << int(language) << ": " << face.familyName().toStdString()
                                     << " lacks \"" << missing.toStdString() << "\"";
    }
    ASSERT_TRUE(Quit());
  }
}

// The size dialogs name their units in the language: the Chinese ones show
// no English word (the signs px, dpi and pt read the same everywhere); the
// Japanese ones list the units as they were always given.
TEST_F(InterfaceTextsTest, TheSizeDialogsNameTheirUnitsInTheLanguage) {
  const QString pixel = QStringLiteral("pixel"), dot = QStringLiteral("dot"), inch = QStringLiteral("inch"),
                cm = QStringLiteral("cm"), mm = QStringLiteral("mm"), percent = QStringLiteral("%");
  const struct {
    const char* command;
    std::set<QString> japaneseUnits;  // among the entries of its lists
  } dialogs[] = {
      {"ActFileNew", {pixel, inch, cm, mm}},
      {"ActImgSize", {percent, inch, cm, mm}},
      {"ActImgReso", {percent, inch, cm, mm}},
      {"ActLyrScale", {percent, inch, cm, mm}},
      {"ActFilePrintPreview", {dot, pixel, inch, cm, mm, percent}},
      {"ActLyrOpt", {}},
  };
  const QRegularExpression word(QStringLiteral("[A-Za-z]{2,}"));
  // Signs that read the same everywhere, and the names of paper and screen
  // sizes.
  const std::set<QString> signs{QStringLiteral("px"),     QStringLiteral("dpi"),  QStringLiteral("pt"),
                                QStringLiteral("PDF"),    QStringLiteral("JIS"),  QStringLiteral("Letter"),
                                QStringLiteral("Legal"),  QStringLiteral("QVGA"), QStringLiteral("VGA"),
                                QStringLiteral("SVGA"),   QStringLiteral("XGA"),  QStringLiteral("SXGA"),
                                QStringLiteral("UXGA")};
  for (const TLanguage language : {TLanguage::Japanese, TLanguage::Chinese}) {
    Start(language);
    for (const auto& d : dialogs) {
      bool seen = false;
      answers.push_back([&](QDialog& dialog) {
        seen = true;
        if (language == TLanguage::Chinese) {
          for (const QString& text : DialogTexts(dialog))
            for (const QRegularExpressionMatch& m : word.globalMatch(text))
              if (!signs.count(m.captured()))
                ADD_FAILURE() << d.command << ": \"" << text.toStdString() << "\" is not in Chinese";
        } else {
          const std::set<QString> entries = ListEntries(dialog);
          for (const QString& unit : d.japaneseUnits)
            EXPECT_TRUE(entries.count(unit)) << d.command << ": no " << unit.toStdString();
        }
        dialog.reject();
      });
      if (!Command(d.command)) {
        ADD_FAILURE() << d.command << " is not available";
        answers.clear();
        continue;
      }
      answers.clear();
      EXPECT_TRUE(seen) << d.command << ": no dialog";
    }
    ASSERT_TRUE(Quit());
  }
}

// A message's lines break where the program breaks them, not between two
// characters of a word: the box reporting a picture it cannot read is as
// wide as its longest line.
TEST_F(InterfaceTextsTest, AMessageBreaksItsLinesOnlyWhereTheyEnd) {
  for (const TLanguage language : {TLanguage::Japanese, TLanguage::Chinese}) {
    Start(language);
    const QString path = FilePath(QStringLiteral("broken.png"));
    QFile broken(path);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("\x89PNG\r\n\x1a\n not a picture");
    broken.close();
    bool checked = false;
    answers.push_back(ChooseFile(path));
    answers.push_back([&](QDialog& dialog) {
      Settle();
      auto* label = dialog.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
      ASSERT_NE(label, nullptr);
      const QFontMetrics metrics(label->font());
      for (const QString& line : label->text().split(u'\n'))
        EXPECT_GE(label->width(), metrics.horizontalAdvance(line)) << line.toStdString();
      checked = true;
      dialog.reject();
    });
    ASSERT_TRUE(Command("ActFileOpen"));
    EXPECT_TRUE(checked) << int(language) << ": no message";
    answers.clear();
    ASSERT_TRUE(Quit());
  }
}

// The options pane shows the whole name of the gradation tool's gradation,
// in either language.
TEST_F(InterfaceTextsTest, TheOptionsPaneShowsTheWholeGradationName) {
  for (const TLanguage language : {TLanguage::Japanese, TLanguage::Chinese}) {
    Start(language);
    // The key of the gradation's group, pressed until the group comes to it.
    int key = 0;
    for (int k = 'A'; k <= 'Z' && !key; ++k)
      if (GroupOfShortcutKey(k) == GroupOfTool(kToolGradation)) key = k;
    ASSERT_NE(key, 0);
    for (int i = 0; i < 4 && Tools().Model().CurrentTool() != kToolGradation; ++i) Keys(QKeySequence(key));
    ASSERT_EQ(Tools().Model().CurrentTool(), kToolGradation);
    auto* name = qobject_cast<TLabelEdit*>(Tools().OptionsPanel().Control(TOptionControl::ToolName));
    ASSERT_NE(name, nullptr);
    ASSERT_TRUE(name->isVisible());
    const QString caption = QString::fromStdString(name->Caption());
    ASSERT_FALSE(caption.isEmpty());
    // The label draws its text from 3 pixels inside its left edge to 4 inside its right.
    EXPECT_LE(QFontMetrics(name->font()).horizontalAdvance(caption), name->width() - 7)
        << int(language) << ": " << caption.toStdString() << " in " << name->width() << " pixels";
    ASSERT_TRUE(Quit());
  }
}

// The preset editors name the set they edit above its list: a set that has
// no file yet (the built-in brushes of a first start) reads as untitled, and
// untitled with its "*" once an item was applied, never as a lone "*".
TEST_F(InterfaceTextsTest, ThePresetEditorNamesASetWithoutAFile) {
  for (const TLanguage language : {TLanguage::Japanese, TLanguage::Chinese}) {
    Start(language);
    TQtMenuRunner menus;
    const ScopedMenuRunner scoped(&menus);
    // The options panel's menu, from the button at the right of its caption:
    // its entry that edits the brush.
    menus.Pick = [](QMenu& menu, QPoint) -> QAction* {
      for (QAction* action : menu.actions())
        if (action->text().contains(QStringLiteral("(&E)"))) return action;
      return nullptr;
    };
    QString atOpen, afterApply;
    answers.push_back([&](QDialog& dialog) {
      auto* editor = dynamic_cast<TFormBrushEditor*>(&dialog);
      ASSERT_NE(editor, nullptr) << dialog.metaObject()->className();
      atOpen = editor->LblPath->ShownText();
      auto* method = dynamic_cast<TFramePenMtdEditor*>(editor->MethodFrame());
      ASSERT_NE(method, nullptr);
      method->EdtSpace->setFocus();
      method->EdtSpace->selectAll();
      QTest::keyClicks(method->EdtSpace, QStringLiteral("47"));
      QTest::keyClick(method->EdtSpace, Qt::Key_Return);
      Click(*editor->ButtonOK());  // Apply
      afterApply = editor->LblPath->ShownText();
      Click(*editor->ButtonCancel());  // Close
    });
    TDockStrip* strip = nullptr;
    for (QWidget* window : FloatingWindows())
      for (TDockStrip* s : window->findChildren<TDockStrip*>())
        if (s->isVisible() && s->Group().IndexOf(&Tools().DockViewOf(kOptionView).Model()) >= 0) strip = s;
    ASSERT_NE(strip, nullptr) << "no caption shows the options";
    const TRectLTRB button = strip->Group().MenuButtonRect();
    Click(*strip, QPoint((button.l + button.r) / 2, (button.t + button.b) / 2));
    menus.Pick = [](QMenu&, QPoint) -> QAction* { return nullptr; };
    const QString untitled = QString::fromUtf8(Text(TextId::PresetSetUntitled));
    EXPECT_EQ(atOpen, untitled) << int(language);
    EXPECT_EQ(afterApply, untitled + QStringLiteral("*")) << int(language);
    // Quitting asks about the changed set: kept unsaved.
    answers.push_back([](QDialog& dialog) {
      auto* box = qobject_cast<QMessageBox*>(&dialog);
      ASSERT_NE(box, nullptr);
      QAbstractButton* no = box->button(QMessageBox::No);
      (no ? no : box->button(QMessageBox::Yes))->click();
    });
    ASSERT_TRUE(Quit());
    answers.clear();
  }
}

}  // namespace
}  // namespace kp
