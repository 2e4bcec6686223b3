#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/shell.h"

using namespace kp;

TEST(FileKinds, ByTheExtensionOfTheFileName) {
  const struct {
    const char* path;
    uint8_t kind;
  } cases[] = {
      {"a.qdb", fkQdb},         {"a.QDE", fkQde},          {"/x/a.kpi", fkKpi},
      {"a.kes", fkKes},         {"a.ke3", fkKe3},          {"a.vx3", fkKe3},
      {"a.ke4", fkKe4},         {"a.VX4", fkKe4},          {"a.Bmp", fkBmp},
      {"a.jpg", fkJpeg},        {"picture.JPEG", fkJpeg},  {"a.jpe", fkJpeg},
      {"a.jif", fkJpeg},        {"picture.Jfif", fkJpeg},  {"a.jfi", fkJpeg},
      {"a.png", fkPng},         {"archive.tar.psd", fkPsd}, {"a.psd.txt", fkUnsupported},
      {"noextension", fkUnsupported}, {"/folder.kpi/name", fkUnsupported},
      {"/folder.v1/a.png", fkPng}, {"a.", fkUnsupported},  {"a.kpix", fkUnsupported},
      {"", fkUnsupported},      {".png", fkPng},
  };
  for (const auto& c : cases) EXPECT_EQ(GetFileKind(c.path), c.kind) << c.path;
}

TEST(FileKinds, DatedNameTakesTheFirstFreeNumber) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string folder = dir.path().toStdString();
  EXPECT_EQ(MakeDatedBmpName(folder, 2004, 3, 7), folder + "/2004-3-7-0.bmp");
  for (const char* name : {"2004-3-7-0.bmp", "2004-3-7-1.bmp", "2004-3-8-2.bmp"}) {
    QFile f(dir.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  EXPECT_EQ(MakeDatedBmpName(folder + "/", 2004, 3, 7), folder + "/2004-3-7-2.bmp");
  // A link to nowhere is no free name either.
  ASSERT_TRUE(QFile::link(dir.filePath("missing"), dir.filePath("2004-12-25-0.bmp")));
  EXPECT_EQ(MakeDatedBmpName(folder, 2004, 12, 25), folder + "/2004-12-25-1.bmp");
  // Today's date, in the same form.
  const std::string today = MakeDatedBmpName(folder);
  EXPECT_EQ(today.rfind(folder + "/20", 0), 0u);
  EXPECT_EQ(today.substr(today.size() - 6), "-0.bmp");
}

TEST(FileKinds, PenMethodDisplayOrder) {
  const uint8_t expected[9] = {0, 3, 6, 1, 4, 7, 2, 5, 8};
  for (int n = 0; n < 9; ++n) EXPECT_EQ(PenMethodOrder(n), expected[n]) << n;
}

TEST(Shell, NothingIsOpenedForAnEmptyOrMalformedAddress) {
  EXPECT_FALSE(ShellOpen(""));
  EXPECT_FALSE(NavigateUrl(""));
  EXPECT_FALSE(NavigateUrl("no scheme at all"));
  EXPECT_FALSE(NavigateUrl("http://exa mple.com/"));
}
