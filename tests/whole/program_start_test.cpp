// The program's start and end as a person meets them: a start in either
// language, a quit, a start again on the same settings; a start with a
// path on the command line.
#include <QApplication>
#include <QFileInfo>
#include <QImage>
#include <QMdiSubWindow>

#include "tests/whole/program_fixture.h"

namespace kp {
namespace {

class ProgramStartTest : public testing::ProgramTest {};

TEST_F(ProgramStartTest, StartsQuitsAndStartsAgainInEitherLanguage) {
  for (const TLanguage language : {TLanguage::Japanese, TLanguage::Chinese, TLanguage::Japanese}) {
    SCOPED_TRACE(static_cast<int>(language));
    Start(language);
    EXPECT_TRUE(Main().isVisible());
    EXPECT_TRUE(Tools().isVisible());
    ASSERT_EQ(Documents().size(), 1u);
    EXPECT_EQ(Document()->FilePath(), "");
    const QString settings = QString::fromStdString(Program().SettingsFile());
    EXPECT_TRUE(settings.startsWith(SettingsFolder()));
    ASSERT_TRUE(Quit());
    EXPECT_TRUE(QFileInfo::exists(settings));
  }
  EXPECT_TRUE(shown.empty());
}

// The frame, the tool window and a document window carry the program's own
// icon in their title bars, not the toolkit's.
TEST_F(ProgramStartTest, EveryWindowShowsTheProgramsIcon) {
  Start();
  ASSERT_EQ(Documents().size(), 1u);
  auto* sub = qobject_cast<QMdiSubWindow*>(Document()->parentWidget());
  ASSERT_NE(sub, nullptr);
  const QIcon program = QApplication::windowIcon();
  ASSERT_FALSE(program.isNull());
  for (const QWidget* window : {static_cast<const QWidget*>(&Main()), static_cast<const QWidget*>(&Tools()),
                                static_cast<const QWidget*>(sub)}) {
    SCOPED_TRACE(window->metaObject()->className());
    EXPECT_EQ(window->windowIcon().cacheKey(), program.cacheKey());
  }
  // Drawn, not blank: the small size has the sky and the bird.
  const QImage small = program.pixmap(16, 16).toImage();
  ASSERT_FALSE(small.isNull());
  EXPECT_NE(small.pixel(8, 2), small.pixel(8, 14));
  ASSERT_TRUE(Quit());
}

// Only the documents named on the command line open, nothing untitled
// beside them.
TEST_F(ProgramStartTest, AStartWithAPathOpensOnlyThatDocument) {
  const QString path = FilePath(QStringLiteral("given.png"));
  QImage picture(40, 30, QImage::Format_RGB32);
  picture.fill(Qt::red);
  ASSERT_TRUE(picture.save(path));
  Start(TLanguage::Japanese, {path.toStdString()});
  ASSERT_EQ(Documents().size(), 1u);
  EXPECT_EQ(Document()->FilePath(), path.toStdString());
  EXPECT_TRUE(shown.empty());
}

// The frame may get its size from the window manager only after the start
// document was placed in its first, smaller area: the document then grows
// to show its canvas.
TEST_F(ProgramStartTest, TheStartDocumentShowsItsCanvasOnceTheFrameHasItsSize) {
  if (!testing::OnScreenOfSize(1600, 1000)) return;
  Start();
  ASSERT_EQ(Documents().size(), 1u);
  Main().showNormal();
  Main().resize(632, 428);
  Settle();
  ASSERT_LT(Document()->width(), 800);
  Main().showMaximized();
  Settle();
  EXPECT_GE(Document()->width(), 800);
  EXPECT_GE(Document()->height(), 600);
  ASSERT_TRUE(Quit());
}

// A start on the settings an earlier run wrote (the frame's placement and
// the panels') shows the start document whole once the frame has its size,
// as the first start does: the window has room for its canvas with the
// margins, and the frame's picture shows every part of it as it paints.
TEST_F(ProgramStartTest, AStartOnSavedSettingsShowsTheWholeStartDocument) {
  if (!testing::OnScreenOfSize(1600, 1000)) return;
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run == 0 ? "a first start" : "a start on the saved settings");
    if (run == 0)
      Start();
    else
      Restart();
    ASSERT_EQ(Documents().size(), 1u);
    EXPECT_GE(Document()->width(), 800 + 80);
    EXPECT_GE(Document()->height(), 600 + 80);
    EXPECT_EQ(UnshownDocumentPart(), "");
  }
  ASSERT_TRUE(Quit());
}

}  // namespace
}  // namespace kp
