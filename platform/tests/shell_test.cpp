#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <string>
#include <vector>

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

namespace {

// The program's environment for one test: PATH holds only the given folder,
// no browser is named; Qt's messages are recorded and the process's
// standard error goes to a file. Everything is put back at the end.
class DesktopWithout {
 public:
  explicit DesktopWithout(const QString& path)
      : path_(qgetenv("PATH")), browser_(qgetenv("BROWSER")), errors_(QDir(path).filePath("stderr.txt")) {
    qputenv("PATH", path.toLocal8Bit());
    qunsetenv("BROWSER");
    Seen().clear();
    previous_ = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
      Seen().push_back(m.toStdString());
    });
    std::fflush(stderr);
    savedError_ = ::dup(2);
    const int file = ::open(errors_.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(file, 2);
    ::close(file);
  }
  ~DesktopWithout() {
    std::fflush(stderr);
    ::dup2(savedError_, 2);
    ::close(savedError_);
    qInstallMessageHandler(previous_);
    qputenv("PATH", path_);
    if (!browser_.isEmpty()) qputenv("BROWSER", browser_);
  }
  static std::vector<std::string>& Seen() {
    static std::vector<std::string> seen;
    return seen;
  }
  std::string Errors() const {
    std::fflush(stderr);
    QFile f(errors_);
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : "<unreadable>";
  }

 private:
  QByteArray path_, browser_;
  QString errors_;
  QtMessageHandler previous_ = nullptr;
  int savedError_ = -1;
};

}  // namespace

// Help and the web pages without anything on the desktop that opens them:
// nothing opens, the caller is told so (and says it in its own words), and
// nothing reaches standard error, neither Qt's complaint nor another's.
TEST(Shell, WithoutAnOpenerNothingOpensAndNothingIsWritten) {
  QTemporaryDir empty;
  ASSERT_TRUE(empty.isValid());
  QFile help(empty.filePath("index.html"));
  ASSERT_TRUE(help.open(QIODevice::WriteOnly));
  help.close();
  std::string errors;
  {
    DesktopWithout desktop(empty.path());
    EXPECT_FALSE(ShellOpen(help.fileName().toStdString()));
    EXPECT_FALSE(NavigateUrl("https://example.org/help"));
    errors = desktop.Errors();
  }
  EXPECT_EQ(DesktopWithout::Seen(), std::vector<std::string>{});
  EXPECT_EQ(errors, "");
}

// With the desktop's opener the file goes to it; what the opener writes
// (it may find no browser) stays off the program's standard error.
TEST(Shell, TheDesktopsOpenerTakesTheFileQuietly) {
  QTemporaryDir bin;
  ASSERT_TRUE(bin.isValid());
  const QString done = bin.filePath("opened.txt");
  QFile script(bin.filePath("xdg-open"));
  ASSERT_TRUE(script.open(QIODevice::WriteOnly));
  script.write(("#!/bin/sh\nPATH=/usr/bin:/bin\necho 'xdg-open: no method available' >&2\nprintf '%s' \"$1\" > '" +
                done.toStdString() + ".part'\nmv '" + done.toStdString() + ".part' '" +
                done.toStdString() + "'\n")
                   .c_str());
  script.close();
  ASSERT_TRUE(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  const std::string file = bin.filePath("index.html").toStdString();
  std::string errors;
  {
    DesktopWithout desktop(bin.path());
    EXPECT_TRUE(ShellOpen(file));
    QDeadlineTimer deadline(20000);
    while (!QFile::exists(done) && !deadline.hasExpired()) QThread::msleep(10);
    errors = desktop.Errors();
  }
  QFile opened(done);
  ASSERT_TRUE(opened.open(QIODevice::ReadOnly)) << "the opener never ran";
  EXPECT_EQ(opened.readAll().toStdString(), file);
  EXPECT_EQ(errors, "");
  EXPECT_EQ(DesktopWithout::Seen(), std::vector<std::string>{});
}
