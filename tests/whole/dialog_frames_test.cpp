// What the window manager is asked to put around the program's dialogs and
// message boxes, and what a window list shows of the floating windows: a
// dialog asks for a title and a close button only, belongs to a window of
// the program and keeps the size it was made at (no maximising, no grip at
// its foot) unless it is meant to be resized, and every control of it lies
// inside it; each floating panel window has a title of its own.
#include <QCheckBox>
#include <QMessageBox>
#include <QRadioButton>
#include <QWindow>
#include <set>
#include <string>
#include <vector>

#include "tests/whole/program_fixture.h"
#include "widgets/base_form.h"

namespace kp {
namespace {

class DialogFramesTest : public testing::ProgramTest {
 protected:
  // The dialog's frame as asked for, and a control not inside it; empty
  // when all is well.
  static std::string FrameFault(QDialog& dialog) {
    const Qt::WindowFlags flags = dialog.windowFlags();
    if (flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint))
      return "asks for minimise or maximise buttons";
    if (!(flags & Qt::WindowCloseButtonHint) || !(flags & Qt::WindowTitleHint)) return "asks for no title or close button";
    // Owned by a window of the program: the window manager keeps it above
    // its owner and takes it along, as a dialog, not a window of its own.
    if (!dialog.windowHandle() || !dialog.windowHandle()->transientParent()) return "belongs to no window";
    if (!dialog.isSizeGripEnabled() && dialog.minimumSize() != dialog.maximumSize())
      return "can be resized (" + std::to_string(dialog.minimumWidth()) + " .. " +
             std::to_string(dialog.maximumWidth()) + " wide)";
    for (QWidget* child : dialog.findChildren<QWidget*>()) {
      if (!child->isVisibleTo(&dialog) || child->isWindow()) continue;
      const QRect place(child->mapTo(&dialog, QPoint(0, 0)), child->size());
      // A check box lower than its text and mark asks for is cut off.
      if ((qobject_cast<QCheckBox*>(child) || qobject_cast<QRadioButton*>(child)) &&
          child->height() < child->sizeHint().height())
        return std::string(child->metaObject()->className()) + " at " + std::to_string(place.x()) + "," +
               std::to_string(place.y()) + " is " + std::to_string(child->height()) + " high of the " +
               std::to_string(child->sizeHint().height()) + " it needs";
      if (!dialog.rect().contains(place))
        return std::string(child->metaObject()->className()) + " at " + std::to_string(place.x()) + "," +
               std::to_string(place.y()) + " " + std::to_string(place.width()) + " x " +
               std::to_string(place.height()) + " reaches past the dialog's " + std::to_string(dialog.width()) +
               " x " + std::to_string(dialog.height());
    }
    return {};
  }
};

// The dialogs of the menus and a question box, as they are shown.
TEST_F(DialogFramesTest, DialogsAskForATitleAndACloseButtonAndKeepTheirSize) {
  Start();
  struct Case {
    const char* command;
    bool question;  // a message box, after a stroke, from closing the document
  };
  const std::vector<Case> cases = {
      {"ActFileNew", false}, {"ActImgSize", false},     {"ActImgReso", false}, {"ActEditOpt", false},
      {"actFilterGauss", false}, {"actFilterMosaic4", false}, {"ActFileOpen", false},
      {"ActFileSaveAs", false}, {"ActFileClose", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    if (c.question) DragCanvas({20, 20}, {80, 60});
    std::string fault = "no dialog";
    answers.push_back([&](QDialog& dialog) {
      fault = FrameFault(dialog);
      if (c.question)
        Press(QMessageBox::Cancel)(dialog);
      else
        dialog.reject();
    });
    ASSERT_TRUE(Command(c.command));
    ASSERT_TRUE(answers.empty());
    EXPECT_EQ(fault, "") << shown.back().className.toStdString();
  }
}

// A window list tells the floating windows apart: each panel window is
// titled after its panels, in either language, not after the program.
TEST_F(DialogFramesTest, EachPanelWindowHasATitleOfItsOwn) {
  for (const TLanguage language : {TLanguage::Japanese, TLanguage::Chinese}) {
    SCOPED_TRACE(static_cast<int>(language));
    Start(language);
    const std::vector<QWidget*> windows = FloatingWindows();
    ASSERT_GE(windows.size(), 3u);
    std::set<QString> titles;
    for (QWidget* window : windows) {
      const QString title = window->windowTitle();
      EXPECT_FALSE(title.isEmpty()) << window->metaObject()->className();
      EXPECT_FALSE(title.startsWith(QLatin1String("Kestrelpad"))) << title.toStdString();
      EXPECT_FALSE(title.contains(QLatin1Char('&'))) << title.toStdString();
      titles.insert(title);
    }
    EXPECT_EQ(titles.size(), windows.size());
    ASSERT_TRUE(Quit());
  }
}

}  // namespace
}  // namespace kp
