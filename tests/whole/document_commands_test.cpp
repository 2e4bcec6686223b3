// The menu commands on document windows as a person gives them: the keys
// of the menus, Save As with its dialog, the arrangement of several
// windows, and the warning of a command the document refuses.
#include <QImage>
#include <QMdiArea>
#include <algorithm>
#include <map>

#include "document/document_history.h"
#include "document/layer.h"
#include "document/layermngr.h"
#include "document/paper_state.h"
#include "document/undo_ex.h"
#include "events/event_mngr.h"
#include "playback/older_player.h"
#include "raster/texts.h"
#include "tests/whole/program_fixture.h"

namespace kp {
namespace {

class DocumentCommandsTest : public testing::ProgramTest {
 protected:
  // File > New, its dialog confirmed as it opens.
  void NewDocument() {
    answers.push_back([](QDialog& dialog) { dialog.accept(); });
    ASSERT_TRUE(Command("ActFileNew"));
    ASSERT_TRUE(answers.empty());
  }
};

// No key of the main window's actions is held by two of them that are live
// at once: Qt would run neither.
TEST_F(DocumentCommandsTest, NoTwoActionsOfAWindowShareAKey) {
  Start();
  NewDocument();
  Main().Commands().UpdateAll();
  std::map<QString, std::vector<QString>> holders;
  for (QAction* action : Main().findChildren<QAction*>()) {
    if (!action->isEnabled() || action->shortcutContext() == Qt::WidgetShortcut) continue;
    for (const QKeySequence& key : action->shortcuts())
      if (!key.isEmpty()) holders[key.toString()].push_back(action->objectName());
  }
  EXPECT_FALSE(holders.empty());
  for (const auto& [key, names] : holders)
    if (names.size() > 1) ADD_FAILURE() << key.toStdString() << " held by " << names.size() << " actions, "
                                         << names[0].toStdString() << " and " << names[1].toStdString();
}

// Ctrl+W closes the current document window, as Ctrl+F4 does.
TEST_F(DocumentCommandsTest, CtrlWAndCtrlF4CloseTheCurrentDocumentWindow) {
  Start();
  NewDocument();
  ASSERT_EQ(Documents().size(), 2u);
  for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::Key_W), QKeySequence(Qt::CTRL | Qt::Key_F4)}) {
    SCOPED_TRACE(keys.toString().toStdString());
    const size_t before = Documents().size();
    Document()->setFocus();
    Keys(keys);
    EXPECT_EQ(Documents().size(), before - 1);
  }
  EXPECT_TRUE(MessageBoxes().empty());
}

// A command the document refuses tells the person once, as a box over the
// window, when the command is over: Edit > Fill with no room for its undo
// record shows the undo warning, and while the box is up the picture and
// the event record are already as they were (no half-made step behind it).
TEST_F(DocumentCommandsTest, ARefusedCommandShowsItsWarningOnceWhenItIsOver) {
  Start();
  NewDocument();
  TPaper& paper = Document()->Paper();
  const int32_t steps = TPaperState::Of(paper).EventManager().StepCount();
  const uint32_t end = TPaperState::Of(paper).EventManager().WritePos();
  const uint32_t pixel = TPaperState::Of(paper).LayerAt(0)->Pixels->GetPixel(5, 5);
  int32_t stepsWhileShown = -1;
  uint32_t endWhileShown = 0;
  answers.push_back([&](QDialog& dialog) {
    stepsWhileShown = TPaperState::Of(paper).EventManager().StepCount();
    endWhileShown = TPaperState::Of(paper).EventManager().WritePos();
    dialog.reject();
  });
  IDocumentHistory::Of(paper).UndoManager()->SetRegisterFilter([](uint8_t) { return false; });
  ASSERT_TRUE(Command("ActEditFill"));
  IDocumentHistory::Of(paper).UndoManager()->SetRegisterFilter(nullptr);
  ASSERT_EQ(MessageBoxes().size(), 1u);
  EXPECT_EQ(MessageBoxes()[0].text.toStdString(), Text(TextId::UndoMemoryWarning));
  EXPECT_EQ(stepsWhileShown, steps);
  EXPECT_EQ(endWhileShown, end);
  EXPECT_EQ(TPaperState::Of(paper).EventManager().StepCount(), steps);
  EXPECT_EQ(TPaperState::Of(paper).LayerAt(0)->Pixels->GetPixel(5, 5), pixel);
}

// After Save As the window is named after the file at once: its caption
// (and the main window's, the document maximised) already reads the new
// name while the message that the file was saved is up.
TEST_F(DocumentCommandsTest, SaveAsNamesTheWindowAfterTheFileAtOnce) {
  Start();
  DragCanvas({20, 20}, {60, 40});
  for (const bool maximised : {false, true}) {
    if (maximised) Document()->SubWindow()->showMaximized();
    const QString name = maximised ? QStringLiteral("t5.kpi") : QStringLiteral("t4.kpi");
    SCOPED_TRACE(name.toStdString());
    QString caption, frameCaption;
    answers.push_back(ChooseFile(FilePath(name)));
    answers.push_back([&](QDialog& box) {
      caption = Document()->SubWindow()->windowTitle();
      frameCaption = Main().windowTitle();
      Press(QMessageBox::Ok)(box);
    });
    ASSERT_TRUE(Command("ActFileSaveAs"));
    ASSERT_TRUE(answers.empty());
    EXPECT_EQ(Document()->FilePath(), FilePath(name).toStdString());
    EXPECT_TRUE(caption.contains(name)) << caption.toStdString();
    if (maximised) EXPECT_TRUE(frameCaption.contains(name)) << frameCaption.toStdString();
    EXPECT_TRUE(Document()->SubWindow()->windowTitle().contains(name));
  }
}

// Ctrl+S on a changed document that was never saved leads to Save As: the
// file dialog, the file written, the window named after it; Ctrl+S then
// saves over that file (after its question). A new document not yet
// changed has nothing to save.
TEST_F(DocumentCommandsTest, CtrlSSavesAnUntitledChangedDocumentThroughSaveAs) {
  Start();
  QTest::qWait(100);  // a moment passes, as before any key a person gives
  EXPECT_FALSE(Action("ActFileSave")->isEnabled()) << "a new document unchanged";
  DragCanvas({20, 20}, {60, 40});
  ASSERT_TRUE(Document()->FilePath().empty());
  const QString path = FilePath(QStringLiteral("first.kpi"));
  answers.push_back(ChooseFile(path));
  answers.push_back(Press(QMessageBox::Ok));  // saved
  QTest::qWait(100);
  Document()->setFocus();
  Keys(QKeySequence(Qt::CTRL | Qt::Key_S));
  EXPECT_TRUE(answers.empty()) << "no file dialog";
  answers.clear();
  EXPECT_EQ(Document()->FilePath(), path.toStdString());
  EXPECT_TRUE(QFile::exists(path));
  EXPECT_FALSE(Document()->State().Modified());
  // Saved once, Ctrl+S asks to save over the file.
  DragCanvas({20, 60}, {60, 80});
  shown.clear();
  answers.push_back(Press(QMessageBox::Yes));
  answers.push_back(Press(QMessageBox::Ok));
  QTest::qWait(100);
  Document()->setFocus();
  Keys(QKeySequence(Qt::CTRL | Qt::Key_S));
  EXPECT_TRUE(answers.empty());
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].className, QLatin1String("QMessageBox")) << "no second file dialog";
  EXPECT_FALSE(Document()->State().Modified());
}

// Tiled or cascaded, every window shows its picture on the screen without
// a click: the main window's pixels, as last painted, over each window's
// part of the canvas are the white paper, not the grey around it.
TEST_F(DocumentCommandsTest, ArrangedWindowsShowTheirPictures) {
  // Windows are arranged beside the panels: a screen with room for three.
  if (!testing::OnScreenOfSize(1600, 1000)) return;
  Start();
  NewDocument();
  NewDocument();
  ASSERT_EQ(Documents().size(), 3u);
  for (const char* arrange : {"actWindowTileVertical", "actWindowTileHorizontal", "actWindowCascade"}) {
    SCOPED_TRACE(arrange);
    ASSERT_TRUE(Command(arrange));
    const QImage screen = Main().screen()->grabWindow(Main().winId()).toImage();
    const QList<QMdiSubWindow*> stack = Main().Area().subWindowList(QMdiArea::StackingOrder);
    for (TDrawWindow* window : Documents()) {
      // Each window at least a quarter of its canvas's width.
      EXPECT_GE(window->width(), TPaperState::Of(window->Paper()).CanvasWidth() / 4)
          << window->windowTitle().toStdString();
      TPaper& paper = window->Paper();
      TFloatPoint first{0.0f, 0.0f}, last{float(TPaperState::Of(paper).CanvasWidth()),
                                          float(TPaperState::Of(paper).CanvasHeight())};
      window->Viewport().PaperView().CanvasToWindow(first);
      window->Viewport().PaperView().CanvasToWindow(last);
      const QRect canvas = QRect(QPoint(int(first.x), int(first.y)), QPoint(int(last.x) - 1, int(last.y) - 1))
                               .intersected(window->rect().adjusted(0, 0, -20, -20));
      ASSERT_FALSE(canvas.isEmpty()) << window->windowTitle().toStdString();
      const QPoint at = window->mapTo(&Main(), canvas.center());
      ASSERT_TRUE(screen.rect().contains(at));
      // A point another window covers shows that one.
      const QPoint inArea = window->mapTo(Main().Area().viewport(), canvas.center());
      const qsizetype own = stack.indexOf(window->SubWindow());
      if (std::any_of(stack.begin() + own + 1, stack.end(),
                      [&](const QMdiSubWindow* above) { return above->geometry().contains(inArea); }))
        continue;
      EXPECT_EQ(screen.pixelColor(at).rgb() & 0xFFFFFFu, 0xFFFFFFu)
          << window->windowTitle().toStdString() << " at " << at.x() << "," << at.y();
    }
  }
}

// A program started again in the same process numbers and places its new
// windows as a fresh one does: untitled 1 first, and the same cascade.
TEST_F(DocumentCommandsTest, EachStartNumbersAndPlacesItsWindowsAfresh) {
  std::vector<std::pair<std::string, QRect>> first;
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    Start();
    NewDocument();
    NewDocument();
    std::vector<std::pair<std::string, QRect>> windows;
    for (TDrawWindow* document : Documents())
      windows.emplace_back(TPaperState::Of(document->Paper()).FileName,
                           document->SubWindow()->geometry());
    ASSERT_EQ(windows.size(), 3u);
    EXPECT_EQ(windows[0].first, UntitledDocumentName(1));
    EXPECT_EQ(windows[2].first, UntitledDocumentName(3));
    if (run == 0) first = windows;
    else EXPECT_EQ(windows, first);
    ASSERT_TRUE(Quit());
  }
}


// A pasted layer's name: a layer copied whole comes with its name (also
// into another document), and so does a part copied through a selection;
// a picture without a layer (the whole picture copied) is named as a new
// layer, with the next number.
TEST_F(DocumentCommandsTest, APastedLayerIsNamedByWhatWasCopied) {
  Start();
  answers.push_back([](QDialog& dialog) {
    Activate(dialog);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Sky"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  });
  ASSERT_TRUE(Command("ActLyrNew"));
  ASSERT_EQ(TPaperState::Of(Document()->Paper()).CurrentLayer()->Name, "Sky");
  DragCanvas({20, 20}, {200, 150});
  struct Case {
    const char* what;
    const char* copy;
    bool selection;
    bool keepsName;
  };
  const Case cases[] = {
      {"a layer copied whole", "ActEditCopyLayer", false, true},
      {"a part of a layer copied through a selection", "ActEditCopyLayer", true, true},
      {"the whole picture copied", "ActEditCopyImage", false, false},
  };
  TDrawWindow* source = Document();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Activate(*source->window());
    Main().Area().setActiveSubWindow(source->SubWindow());
    Settle();
    if (c.selection) ASSERT_TRUE(Command("ActSelAll"));
    ASSERT_TRUE(Command(c.copy));
    if (c.selection) ASSERT_TRUE(Command("ActSelCancel"));
    NewDocument();
    ASSERT_NE(Document(), source);
    const TPaperState& paper = TPaperState::Of(Document()->Paper());
    const int32_t counter = paper.LayerManager().NameCounter;
    ASSERT_TRUE(Command("ActEditPasteNew"));
    const std::string expected = c.keepsName ? std::string("Sky") : FormatText(TextId::NewLayerName, {int64_t{counter} + 1});
    EXPECT_EQ(paper.CurrentLayer()->Name, expected);
  }
}

}  // namespace
}  // namespace kp
