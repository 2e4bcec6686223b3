// The floating windows follow the main window down and back up: a minimise
// of the frame, or of a dialog over it, hides them with it, and the restore
// brings back exactly those a person had showing, with the Window menu's
// checks as they were; the settings written while the frame is down keep
// the person's choice.
//
// A window manager minimises the whole family of a frame at once (the
// frame, its dialog, the floating windows it owns) and the program learns
// of each window on its own, in an order it does not choose; a restore
// brings back the frame and those of its windows still in its hands.
#include <QDialog>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "tests/whole/program_fixture.h"

namespace kp {
namespace {

// Notes the windows the program shows while their state says minimised:
// the window system maps such a window minimised, out of sight (and a
// window manager takes the frame it belongs to down with it again).
class MinimisedShows final : public QObject {
 public:
  std::set<const QObject*> windows;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && !event->spontaneous())
      if (auto* widget = qobject_cast<QWidget*>(watched); widget && widget->isMinimized()) windows.insert(widget);
    return false;
  }
};

struct MinimiseCase {
  const char* name;
  bool fromDialog;   // the minimise button of the New dialog, else the frame's
  bool panelsFirst;  // the program hears of the floating windows before the frame
  bool someHidden;   // the person hid the tool window and rolled the colour panel up before
};
void PrintTo(const MinimiseCase& c, std::ostream* out) { *out << c.name; }

class MinimiseTest : public testing::ProgramTest, public ::testing::WithParamInterface<MinimiseCase> {
 protected:
  // The Window menu's items of the tool window and the panels, as checked.
  std::vector<bool> WindowMenuChecks() {
    Main().Commands().UpdateAll();
    std::vector<bool> checks;
    for (const char* name : {"actShowToolBox", "actShowCtrlWindow", "actShowPreviewWindow", "ActShowInfomationView",
                             "ActShowEventView", "actShowColorWindow", "actShowPalWindow", "actShowPenMtdList",
                             "actShowLayerWindow", "actShowSelectWindow", "ActShowLoupeWindow"})
      checks.push_back(Action(name)->isChecked());
    return checks;
  }
  // Which floating windows a person sees.
  std::vector<bool> SeenWindows() {
    std::vector<bool> seen;
    for (QWidget* window : FloatingWindows())
      seen.push_back(window->isVisible() && !window->isMinimized() && !shows_.windows.contains(window));
    return seen;
  }
  static void SetMinimised(QWidget& window, bool minimised) {
    window.setWindowState(minimised ? window.windowState() | Qt::WindowMinimized
                                    : window.windowState() & ~Qt::WindowMinimized);
    Settle();
  }
  // The window manager minimises the frame's family: the frame before or
  // after the floating windows it shows, a dialog first.
  void WindowManagerMinimises(QDialog* dialog, bool panelsFirst) {
    shows_.windows.clear();
    for (QWidget* window : FloatingWindows()) window->installEventFilter(&shows_);
    std::vector<QWidget*> family;
    if (dialog) family.push_back(dialog);
    if (!panelsFirst) family.push_back(&Main());
    for (QWidget* window : FloatingWindows())
      if (window->isVisible()) family.push_back(window);
    if (panelsFirst) family.push_back(&Main());
    for (QWidget* window : family) SetMinimised(*window, true);
    EXPECT_TRUE(Main().isMinimized());
  }
  // It restores the frame and the windows it minimised that are still
  // shown (those the program hid are the program's to show again).
  void WindowManagerRestores(QDialog* dialog) {
    if (dialog) SetMinimised(*dialog, false);
    SetMinimised(Main(), false);
    for (QWidget* window : FloatingWindows())
      if (window->isVisible() && window->isMinimized() && !shows_.windows.contains(window)) SetMinimised(*window, false);
  }

 private:
  MinimisedShows shows_;
};

TEST_P(MinimiseTest, TheFrameComesBackWithThePanelsAPersonHadShowing) {
  const MinimiseCase& c = GetParam();
  Start();
  if (c.someHidden) {
    ASSERT_TRUE(Command("actShowToolBox"));
    ASSERT_TRUE(Command("actShowColorWindow"));
  }
  const std::vector<bool> seen = SeenWindows(), checks = WindowMenuChecks();
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen[0], !c.someHidden);
  if (c.fromDialog) {
    bool answered = false;
    answers.push_back([&](QDialog& dialog) {
      answered = true;
      WindowManagerMinimises(&dialog, c.panelsFirst);
      EXPECT_EQ(SeenWindows(), std::vector<bool>(seen.size(), false));
      WindowManagerRestores(&dialog);
      EXPECT_TRUE(dialog.isVisible() && !dialog.isMinimized());
      EXPECT_EQ(SeenWindows(), seen) << "with the dialog still open";
      dialog.reject();
    });
    ASSERT_TRUE(Command("ActFileNew"));
    EXPECT_TRUE(answered);
  } else {
    WindowManagerMinimises(nullptr, c.panelsFirst);
    EXPECT_EQ(SeenWindows(), std::vector<bool>(seen.size(), false));
    WindowManagerRestores(nullptr);
  }
  EXPECT_FALSE(Main().isMinimized());
  EXPECT_EQ(SeenWindows(), seen);
  EXPECT_EQ(WindowMenuChecks(), checks);
  // A second round goes as the first.
  WindowManagerMinimises(nullptr, !c.panelsFirst);
  WindowManagerRestores(nullptr);
  EXPECT_EQ(SeenWindows(), seen) << "after a second minimise";
  EXPECT_EQ(WindowMenuChecks(), checks) << "after a second minimise";
  // A quit while the frame is down (the window manager's close, the end of
  // the session): the next start shows what the person had showing.
  WindowManagerMinimises(nullptr, c.panelsFirst);
  Restart();
  EXPECT_EQ(SeenWindows(), seen) << "after a quit while minimised";
  EXPECT_EQ(WindowMenuChecks(), checks) << "after a quit while minimised";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MinimiseTest,
    ::testing::Values(MinimiseCase{"FramesButton", false, false, false},
                      MinimiseCase{"FramesButtonPanelsHeardFirst", false, true, false},
                      MinimiseCase{"FramesButtonSomeHiddenBefore", false, false, true},
                      MinimiseCase{"NewDialogsButton", true, false, false},
                      MinimiseCase{"NewDialogsButtonPanelsHeardFirstSomeHiddenBefore", true, true, true}),
    [](const ::testing::TestParamInfo<MinimiseCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kp
