// The program's start and end as a person meets them: a start in either
// language, a quit, a start again on the same settings; a start with a
// path on the command line.
#include <QFileInfo>
#include <QImage>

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

}  // namespace
}  // namespace kp
