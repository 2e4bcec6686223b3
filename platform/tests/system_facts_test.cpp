/*
 * Checks what the program learns about its surroundings: the language from the locale, a private
 * temporary folder, and the facts gathered for one run. The folder tests work below a throwaway
 * cache folder that is passed in as the base. They compare permission bits as well as paths, since
 * a right path with open permissions would still be a failure.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <string>

#include "platform/system_facts.h"

using namespace kp;

TEST(SystemFacts, LocalesGiveTheirLocaleIdsAndCodePages) {
  const struct {
    const char* locale;
    int32_t lcid, codePage, language;
  } cases[] = {{"ja_JP", 1041, 932, 0},   {"ko_KR", 1042, 949, 1}, {"zh_CN", 2052, 936, 2},
               {"zh_TW", 1028, 950, 2},   {"en_US", 1033, 1252, 2}, {"de_DE", 1033, 1252, 2}};
  // Both ids from LocaleIds feed UILanguageOf; de_DE shows the fallback, getting the same 1033 and
  // 1252 as en_US and so language 2.
  for (const auto& c : cases) {
    int32_t lcid = 0, cp = 0;
    LocaleIds(QLocale(QString::fromLatin1(c.locale)), lcid, cp);
    EXPECT_EQ(lcid, c.lcid) << c.locale;
    EXPECT_EQ(cp, c.codePage) << c.locale;
    EXPECT_EQ(UILanguageOf(cp, lcid), c.language) << c.locale;
  }
  // Either fact alone selects the language.
  EXPECT_EQ(UILanguageOf(932, 1033), 0);
  EXPECT_EQ(UILanguageOf(1252, 1041), 0);
  EXPECT_EQ(UILanguageOf(949, 1033), 1);
}

namespace {

// A failed lookup gives 0, which is neither a directory nor mode 0700, so a missing path fails the
// checks.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

}  // namespace

// Temporary files (the large clipboard image among them) go to a folder of
// the user's own, never to the shared temporary folder.
TEST(SystemFacts, TheTemporaryFolderIsTheUsersOwn) {
  QTemporaryDir cache;
  ASSERT_TRUE(cache.isValid());
  const std::string base = cache.path().toStdString();
  const std::string folder = PrivateTempFolder(base);
  EXPECT_EQ(folder, base + "/Hollowbyte/Kestrelpad4/temp/");
  EXPECT_TRUE(S_ISDIR(ModeOf(folder)));
  EXPECT_EQ(ModeOf(folder) & 0777, 0700u);
  // A folder opened to others is closed again.
  ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
  EXPECT_EQ(PrivateTempFolder(base), folder);
  EXPECT_EQ(ModeOf(folder) & 0777, 0700u);

  // A link in its place is not followed: a new private folder stands in.
  QTemporaryDir other;
  ASSERT_TRUE(other.isValid());
  ASSERT_TRUE(QDir(QString::fromStdString(folder)).removeRecursively());
  // The real folder has to be gone before the link can take its name, and the trailing slash is
  // cut because a link's name cannot end in one.
  ASSERT_TRUE(QFile::link(other.path(), QString::fromStdString(folder.substr(0, folder.size() - 1))));
  const std::string instead = PrivateTempFolder(base);
  EXPECT_NE(instead, folder);
  EXPECT_EQ(instead.rfind(QDir::tempPath().toStdString() + "/kestrelpad-", 0), 0u) << instead;
  EXPECT_EQ(ModeOf(instead) & 0777, 0700u);
  // The substitute lies outside both QTemporaryDir folders, so nothing else here removes it.
  QDir(QString::fromStdString(instead)).removeRecursively();
}

TEST(SystemFacts, GatheredFactsOfThisRun) {
  QTemporaryDir cache;
  ASSERT_TRUE(cache.isValid());
  const TSystemFacts f = GatherSystemFacts(cache.path().toStdString());
  EXPECT_EQ(f.ProgramFolder, QCoreApplication::applicationDirPath().toStdString() + "/");
  // This is the test executable's own name; renaming the build target breaks the check.
  EXPECT_EQ(f.ProgramFileName, "platform_tests");
  EXPECT_GE(f.MonitorCount, 1);
  EXPECT_GT(f.ScreenWidth, 0);
  EXPECT_EQ(f.TempFolder.rfind(cache.path().toStdString(), 0), 0u);
  EXPECT_TRUE(QFileInfo(QString::fromStdString(f.PicturesFolder)).isDir()) << f.PicturesFolder;
  EXPECT_GT(f.OSVersion, 0);
  EXPECT_GE(f.MachineSpeed, 1.0e9);
}
