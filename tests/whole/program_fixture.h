// The whole program in a test, on Qt's offscreen platform: started as its
// main starts it (app/program.h) on a settings folder of the test's own,
// driven only as a person drives it, quit as a person quits and started
// again on the same settings.
//
//   class MyTest : public kp::testing::ProgramTest {};
//   TEST_F(MyTest, Something) {
//     Start();                                   // Japanese; Start(TLanguage::Chinese, {path})
//     Click(Tools().GroupButton(1));             // a widget, as a mouse click
//     DragCanvas({10, 10}, {60, 40});            // canvas pixels of the active document
//     Keys(QKeySequence(Qt::CTRL | Qt::Key_Z));  // to the focused widget
//     Command("ActFileSaveAs");                  // a menu command by its action's name
//     answers.push_back(ChooseFile(path));       // the next dialog shown takes this answer
//     ASSERT_TRUE(Quit());                       // closes the main window, writes the settings
//     Start();                                   // the same settings folder again
//   }
//
// Every modal dialog and message box goes through the scripted runner: each
// takes the next of `answers`; without one left it is left with Escape
// (Cancel, or the box's escape button). `shown` lists them all. The screen
// is the platform's (offscreen: 800 × 800) unless the test asks for
// another with OnScreenOfSize.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImage>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeySequence>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionComplex>
#include <QStyleOptionTitleBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/draw_window.h"
#include "app/main_commands.h"
#include "app/main_form.h"
#include "app/program.h"
#include "app/tool_form.h"
#include "dialogs/new_document_dialog.h"
#include "document/paper_state.h"
#include "document/paper_view.h"
#include "raster/language.h"
#include "raster/ttc.h"
#include "testing/widgets/config_home.h"
#include "widgets/dock_float.h"
#include "widgets/num_edit.h"
#include "testing/widgets/scripted_runner.h"

namespace kp::testing {

// The screen a test runs on. Qt's offscreen platform takes its screens
// from a configuration file when the application starts, so a test that
// needs a screen of another size runs again in a child process of this
// program on such a screen:
//   TEST_F(T, X) { if (!testing::OnScreenOfSize(1280, 720)) return; ... }
// In the child (the screen has the size) it returns true and the test goes
// on; in the parent it returns false after the child's run, whose failure
// fails the test here.
inline bool OnScreenOfSize(int width, int height) {
  QScreen* primary = QGuiApplication::primaryScreen();
  if (primary && primary->geometry() == QRect(0, 0, width, height)) return true;
  if (qEnvironmentVariableIsSet("KP_WHOLE_SCREEN_CHILD")) {
    ADD_FAILURE() << "the offscreen platform did not take the screen size";
    return false;
  }
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  QTemporaryDir dir;
  QFile configuration(dir.filePath(QStringLiteral("screen.json")));
  const QJsonObject screen{{QStringLiteral("name"), QStringLiteral("Screen")},
                           {QStringLiteral("x"), 0},
                           {QStringLiteral("y"), 0},
                           {QStringLiteral("width"), width},
                           {QStringLiteral("height"), height},
                           {QStringLiteral("logicalDpi"), 96},
                           {QStringLiteral("logicalBaseDpi"), 96},
                           {QStringLiteral("dpr"), 1}};
  if (!configuration.open(QIODevice::WriteOnly) ||
      configuration.write(QJsonDocument(QJsonObject{{QStringLiteral("screens"), QJsonArray{screen}}}).toJson()) <= 0) {
    ADD_FAILURE() << "no screen configuration";
    return false;
  }
  configuration.close();
  QProcess child;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + configuration.fileName());
  environment.insert(QStringLiteral("KP_WHOLE_SCREEN_CHILD"), QStringLiteral("1"));
  // The child runs the one test named; a shard's share would leave it none.
  environment.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
  environment.remove(QStringLiteral("GTEST_SHARD_INDEX"));
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=%1.%2").arg(QString::fromLatin1(test->test_suite_name()),
                                                          QString::fromLatin1(test->name()))});
  const bool finished = child.waitForStarted(-1) && child.waitForFinished(-1);
  const QByteArray output = child.readAll();
  // It ran the test (a filter that names none passes too) and passed.
  EXPECT_TRUE(finished && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 &&
              output.contains("[  PASSED  ] 1 test."))
      << "on a " << width << " x " << height << " screen:\n" << output.toStdString();
  return false;
}

// One dialog or message box as it was shown.
struct ShownDialog {
  QString className, title, text;
};

class ProgramTest : public ::testing::Test {
 protected:
  ProgramTest() {
    runner_.act = [this](QDialog& dialog) { Answer(dialog); };
  }
  ~ProgramTest() override {
    // A program still running goes without a question (its settings are
    // written as at the end of a run).
    program_.reset();
  }

  // ---- start and end ---------------------------------------------------------
  // Starts the program on the test's settings folder with the command line
  // (no program name) and lets its first activation run.
  TProgram& Start(TLanguage language = TLanguage::Japanese, std::vector<std::string> arguments = {}) {
    if (program_) {
      ADD_FAILURE() << "the program runs already";
      program_.reset();
    }
    language_ = language;
    TProgram::TOptions options;
    options.arguments = std::move(arguments);
    options.environment.runtimeFolder = instanceFolder_.path();
    options.environment.display = 1;  // a person sees the windows
    options.dialogs = &runner_;
    program_ = std::make_unique<TProgram>(language, std::move(options));
    EXPECT_TRUE(program_->Started());
    Settle();
    if (program_->Started()) {
      EXPECT_FALSE(Main().FirstActivationPending());
      // The window system makes a new program's main window the active one
      // (the offscreen platform makes none).
      Activate(Main());
    }
    return *program_;
  }
  // Closes the main window as a person does (the questions take the
  // answers given); when it closed, the settings are written and the
  // program ends. False when it stayed open.
  bool Quit() {
    if (!program_) return false;
    Main().close();
    Settle();
    if (Main().isVisible()) return false;
    // A window manager takes the floating windows of a closed window with
    // it (the offscreen platform leaves them): they are hidden before the
    // settings are written, as on a desktop.
    for (QWidget* window : FloatingWindows()) window->hide();
    Settle();
    program_.reset();
    return true;
  }
  // Quit, then Start in the same language without paths.
  TProgram& Restart() {
    EXPECT_TRUE(Quit());
    return Start(language_);
  }
  // Runs what the event loop has waiting.
  static void Settle() {
    for (int i = 0; i < 3; ++i) {
      QCoreApplication::sendPostedEvents();
      QCoreApplication::processEvents();
    }
  }

  // ---- the windows -----------------------------------------------------------
  TProgram& Program() { return *program_; }
  TMainForm& Main() { return *program_->MainWindow(); }
  TToolForm& Tools() { return *program_->ToolWindow(); }
  // The current document window (null: none).
  TDrawWindow* Document() { return qobject_cast<TDrawWindow*>(Main().ActiveDocument()); }
  // The current document's composite, row by row, without alpha.
  std::vector<uint32_t> CanvasPixels() {
    const TTC& image = TPaperState::Of(Document()->Paper()).CanvasImage();
    std::vector<uint32_t> pixels;
    for (int y = 0; y < image.Height; ++y)
      for (int x = 0; x < image.Width; ++x) pixels.push_back(image.GetPixel(x, y) & 0xFFFFFFu);
    return pixels;
  }
  // Every document window, in the area's order of creation.
  std::vector<TDrawWindow*> Documents() {
    std::vector<TDrawWindow*> documents;
    for (QMdiSubWindow* sub : Main().Area().subWindowList(QMdiArea::CreationOrder))
      if (auto* document = qobject_cast<TDrawWindow*>(sub->widget())) documents.push_back(document);
    return documents;
  }
  // The floating windows in the docking manager's order: the tool window
  // first, then the panel windows.
  std::vector<QWidget*> FloatingWindows() {
    std::vector<QWidget*> windows{&Tools()};
    if (TDockFloatWindows* manager = Tools().DockWindows())
      for (int32_t f = 1; f < manager->Model().GetFormCount(); ++f)
        if (TDockFloatForm* form = TDockFloatForm::Of(manager->Model().GetForm(f))) windows.push_back(form);
    return windows;
  }
  // The shown top-level window of a kind (the last one found; null: none),
  // e.g. a tool window that runs its own loop.
  template <class TWindow>
  static TWindow* ShownWindow() {
    TWindow* shown = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* found = qobject_cast<TWindow*>(w); found && found->isVisible()) shown = found;
    return shown;
  }
  // A window that runs its own loop once opened (the text tool's window):
  // open does what opens it, and act runs in it, made the active window,
  // as soon as it shows. Waits a while for it to close again; true when it
  // showed.
  template <class TWindow>
  bool ActInWindowWhenShown(const std::function<void()>& open, const std::function<void(TWindow&)>& act) {
    bool acted = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      TWindow* window = ShownWindow<TWindow>();
      if (!window || acted) return;
      acted = true;
      poll.stop();
      Activate(*window);
      act(*window);
    });
    poll.start();
    open();
    for (int i = 0; i < 400 && (!acted || ShownWindow<TWindow>()); ++i) QTest::qWait(5);
    return acted;
  }
  // The widget that shows the current document's canvas and takes its input.
  QWidget& Canvas() { return *Document(); }
  // The main window's pixels as the window system has them: what was last
  // painted there, not a fresh rendering.
  QImage FramePicture() { return Main().screen()->grabWindow(Main().winId()).toImage(); }
  // Where the frame's picture of a document window differs from what the
  // window paints now (a part left unpainted or stale), as a description;
  // empty when every document window is shown whole.
  std::string UnshownDocumentPart() {
    Settle();
    const QImage frame = FramePicture();
    for (TDrawWindow* window : Documents()) {
      if (!window->isVisible()) continue;
      const QImage now = window->grab().toImage();
      const QPoint origin = window->mapTo(&Main(), QPoint(0, 0));
      for (int y = 0; y < window->height(); y += 3)
        for (int x = 0; x < window->width(); x += 3)
          if ((frame.pixel(origin + QPoint(x, y)) & 0xFFFFFFu) != (now.pixel(x, y) & 0xFFFFFFu))
            return window->windowTitle().toStdString() + " not shown as painted at " + std::to_string(x) + "," +
                   std::to_string(y) + " of its " + std::to_string(window->width()) + " x " +
                   std::to_string(window->height());
    }
    return {};
  }
  // The canvas widget's point over a canvas pixel's centre.
  QPoint CanvasPoint(int x, int y) {
    const TPaperView& view = Document()->Viewport().PaperView();
    TFloatPoint p{float(x), float(y)};
    view.CanvasToWindow(p);
    const float zoom = view.ZoomRatio();
    return QPoint(int(p.x + zoom / 2), int(p.y + zoom / 2));
  }

  // ---- a person's input ------------------------------------------------------
  // A click on a widget (at its centre when no point is given).
  static void Click(QWidget& widget, QPoint at = {}, Qt::MouseButton button = Qt::LeftButton,
                    Qt::KeyboardModifiers modifiers = {}) {
    QTest::mouseClick(&widget, button, modifiers, at.isNull() ? widget.rect().center() : at);
    Settle();
  }
  // A press, two moves and a release on a widget.
  static void Drag(QWidget& widget, QPoint from, QPoint to, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mousePress(&widget, button, {}, from);
    QTest::mouseMove(&widget, (from + to) / 2);
    QTest::mouseMove(&widget, to);
    QTest::mouseRelease(&widget, button, {}, to);
    Settle();
  }
  // The wheel turned over a widget's point as the window system hands it
  // on: to the deepest widget shown there, then up through its parents
  // while each leaves it, up to its window (each is handed it accepted; a
  // handler that does not want it ignores it). delta in eighths of a
  // degree, 120 a notch, positive away from the person.
  static void Wheel(QWidget& over, QPoint at, int delta) {
    QWidget* widget = over.childAt(at);
    if (!widget) widget = &over;
    const QPointF global = over.mapToGlobal(QPointF(at));
    for (QPointer<QWidget> w = widget; w; w = w->parentWidget()) {
      QWheelEvent event(w->mapFromGlobal(global), global, QPoint(), QPoint(0, delta), Qt::NoButton, {},
                        Qt::NoScrollPhase, false);
      event.setAccepted(true);
      const bool handled = QCoreApplication::sendEvent(w, &event);
      if ((handled && event.isAccepted()) || !w || w->isWindow() || w->testAttribute(Qt::WA_NoMousePropagation))
        break;
    }
    Settle();
  }
  // The same on the current document between two canvas pixels.
  void DragCanvas(QPoint from, QPoint to, Qt::MouseButton button = Qt::LeftButton) {
    Drag(Canvas(), CanvasPoint(from.x(), from.y()), CanvasPoint(to.x(), to.y()), button);
  }
  // A window made the active one, as a person's click on it does.
  static void Activate(QWidget& widget) {
    widget.activateWindow();
    Settle();
    if (QApplication::activeWindow() != widget.window()) QApplication::setActiveWindow(widget.window());
    Settle();
  }
  // A click on a button of a document window's title bar, the pointer
  // moved there first as a hand moves it.
  void ClickTitleButton(QMdiSubWindow& sub, QStyle::SubControl button) {
    QStyleOptionTitleBar option;
    option.initFrom(&sub);
    option.subControls = QStyle::SC_All;
    option.titleBarFlags = sub.windowFlags();
    option.titleBarState = sub.windowState();
    // A minimised window is its title bar.
    option.rect = QRect(0, 0, sub.width(), sub.isMinimized() ? sub.height() : sub.widget()->y());
    const QPoint at = sub.style()->subControlRect(QStyle::CC_TitleBar, &option, button, &sub).center();
    // From beside it: a pointer already there (an earlier run's) moves no
    // more, and the button would not know it is under the pointer.
    QTest::mouseMove(&sub, at + QPoint(1, 1));
    QTest::mouseMove(&sub, at);
    Click(sub, at);
  }
  // A click on the restore button that a maximised document window puts
  // at the menu bar's right end.
  void ClickMenuBarRestore() {
    QWidget* controls = Main().menuBar()->cornerWidget(Qt::TopRightCorner);
    ASSERT_NE(controls, nullptr);
    QStyleOptionComplex option;
    option.initFrom(controls);
    option.subControls = QStyle::SC_MdiMinButton | QStyle::SC_MdiNormalButton | QStyle::SC_MdiCloseButton;
    const QRect button =
        controls->style()->subControlRect(QStyle::CC_MdiControls, &option, QStyle::SC_MdiNormalButton, controls);
    Click(*controls, button.center());
  }
  // A document chosen from the Window menu's list of windows.
  bool ChooseFromWindowList(const QString& caption) {
    QMenu& menu = Main().WindowMenu();
    emit menu.aboutToShow();
    for (QAction* action : menu.actions())
      if (action->text().remove(QLatin1Char('&')) == caption) {
        action->trigger();
        Settle();
        return true;
      }
    return false;
  }
  // A number typed over a number edit's text (what it held deleted first),
  // then Tab.
  static void TypeNumber(TNumEdit& edit, int32_t value) {
    edit.setFocus();
    QTest::keyClick(&edit, Qt::Key_End);
    for (int i = 0; i < 8; ++i) QTest::keyClick(&edit, Qt::Key_Backspace);
    QTest::keyClicks(&edit, QString::number(value));
    QTest::keyClick(&edit, Qt::Key_Tab);
  }
  // The rectangle selection tool, the first of the selection group.
  static constexpr int32_t kSelectRectangleTool = 24;
  // A tool chosen by its group's key on the canvas, Shift+key stepping
  // through the group.
  void ToolKey(Qt::Key key, int32_t tool) {
    Activate(Main());
    Canvas().setFocus(Qt::MouseFocusReason);
    Keys(QKeySequence(key));
    for (int i = 0; i < 6 && Tools().CurrentTool() != tool; ++i) Keys(QKeySequence(Qt::SHIFT | key));
    ASSERT_EQ(Tools().CurrentTool(), tool);
  }
  // Keys to the focused widget (the active window, else the main window).
  void Keys(const QKeySequence& keys) {
    // A dialog that closed left no window active (the offscreen platform
    // gives none back): the main window is, as for a person.
    if (!QApplication::activeWindow()) Activate(Main());
    QWidget* target = QApplication::focusWidget();
    if (!target) target = QApplication::activeWindow();
    if (!target) target = &Main();
    QTest::keySequence(target, keys);
    Settle();
  }
  // A command's action as its menu item (null: no such action).
  QAction* Action(std::string_view name) { return Main().Commands().Action(name); }
  // Picks a command from its menu: updates the menus as opening them does,
  // then triggers its action; false when it is missing or disabled.
  bool Command(std::string_view name) {
    Main().Commands().UpdateAll();
    QAction* action = Action(name);
    if (!action || !action->isEnabled()) return false;
    action->trigger();
    Settle();
    return true;
  }

  // ---- dialogs ---------------------------------------------------------------
  using TAnswer = std::function<void(QDialog&)>;
  std::deque<TAnswer> answers;
  std::vector<ShownDialog> shown;
  // The message boxes shown, questions and warnings alike.
  std::vector<ShownDialog> MessageBoxes() const {
    std::vector<ShownDialog> boxes;
    for (const ShownDialog& dialog : shown)
      if (dialog.className == QLatin1String("QMessageBox")) boxes.push_back(dialog);
    return boxes;
  }
  // A message box's button chosen.
  static TAnswer Press(QMessageBox::StandardButton button) {
    return [button](QDialog& dialog) {
      auto* box = qobject_cast<QMessageBox*>(&dialog);
      ASSERT_NE(box, nullptr) << "a message box was expected, " << dialog.metaObject()->className() << " came";
      ASSERT_NE(box->button(button), nullptr);
      box->button(button)->click();
    };
  }
  // A size dialog (Image > size, Image > resolution) answered with the new
  // pixel size.
  template <class TForm>
  void AnswerSize(int32_t width, int32_t height) {
    answers.push_back([width, height](QDialog& dialog) {
      auto* form = qobject_cast<TForm*>(&dialog);
      ASSERT_NE(form, nullptr) << dialog.metaObject()->className();
      TypeNumber(*form->EdtPixelW, width);
      TypeNumber(*form->EdtPixelH, height);
      form->ButtonOK()->click();
    });
  }
  // File > New's dialog answered with the canvas's size.
  void AnswerNewDocument(int32_t width, int32_t height) {
    answers.push_back([width, height](QDialog& dialog) {
      auto* form = qobject_cast<NewDocumentForm*>(&dialog);
      ASSERT_NE(form, nullptr) << dialog.metaObject()->className();
      TypeNumber(*form->EdtWidth, width);
      TypeNumber(*form->EdtHeight, height);
      form->ButtonOK()->click();
    });
  }
  // A file dialog answered with a path, as typed into its name field.
  static TAnswer ChooseFile(const QString& path) {
    return [path](QDialog& dialog) {
      auto* files = qobject_cast<QFileDialog*>(&dialog);
      ASSERT_NE(files, nullptr) << "a file dialog was expected, " << dialog.metaObject()->className() << " came";
      files->selectFile(path);
      static_cast<QDialog*>(files)->accept();  // its OK button
    };
  }

  // A folder of the test's own for the files it writes.
  QString FilePath(const QString& name) const { return files_.filePath(name); }
  QString SettingsFolder() const { return config_.path(); }

 private:
  void Answer(QDialog& dialog) {
    ShownDialog entry{QString::fromLatin1(dialog.metaObject()->className()), dialog.windowTitle(), {}};
    if (auto* box = qobject_cast<QMessageBox*>(&dialog)) entry.text = box->text();
    shown.push_back(entry);
    if (answers.empty()) {
      // Escape, as a person leaves a question alone.
      QTest::keyClick(&dialog, Qt::Key_Escape);
      if (dialog.isVisible()) dialog.reject();
      return;
    }
    const TAnswer answer = std::move(answers.front());
    answers.pop_front();
    answer(dialog);
  }

  ScopedConfigHome config_;
  QTemporaryDir instanceFolder_;
  QTemporaryDir files_;
  ScopedLanguage scopedLanguage_{TLanguage::Japanese};
  ScriptedModalRunner runner_;
  std::unique_ptr<TProgram> program_;
  TLanguage language_ = TLanguage::Japanese;
};

}  // namespace kp::testing
