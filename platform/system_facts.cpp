/*
 * Collects what the program needs to know about its surroundings into one TSystemFacts.
 * GatherSystemFacts drives the rest, taking the language ids from LocaleIds and the folders from
 * PrivateTempFolder and UserPicturesFolder. Without an application object the screen and program
 * fields keep the struct's defaults.
 */
#include "platform/system_facts.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QStandardPaths>
#include <QSysInfo>
#include <QThread>
#include <algorithm>
#include <cstdlib>

namespace kp {
namespace {

// A folder that is ours alone: a real directory (no link) owned by this
// user and closed to everybody else.
bool IsPrivateFolder(const std::string& path) {
  // lstat looks at a link itself, not its target, so a link fails S_ISDIR. The mask 077 keeps the
  // group and other bits: mode 0700 leaves 0 and passes, 0755 leaves 055 and fails.
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

std::string WithSlash(std::string path) {
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

}  // namespace

void LocaleIds(const QLocale& locale, int32_t& lcid, int32_t& codePage) {
  switch (locale.language()) {
    case QLocale::Japanese: lcid = 1041; codePage = 932; return;
    case QLocale::Korean: lcid = 1042; codePage = 949; return;
    case QLocale::Chinese:
      // The script decides, not the territory; Chinese in any other script takes the simplified
      // pair.
      if (locale.script() == QLocale::TraditionalChineseScript) {
        lcid = 1028;
        codePage = 950;
      } else {
        lcid = 2052;
        codePage = 936;
      }
      return;
    default: lcid = 1033; codePage = 1252; return;
  }
}

std::string PrivateTempFolder(const std::string& cacheFolder) {
  const std::string cache =
      cacheFolder.empty()
          ? QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation).toStdString()
          : cacheFolder;
  if (!cache.empty()) {
    const std::string folder = cache + "/Hollowbyte/Kestrelpad4/temp";
    // mkpath also succeeds when the folder already exists, so its result says nothing about the
    // owner or the mode.
    if (QDir().mkpath(QString::fromStdString(folder))) {
      struct stat st;
      // chmod follows links, so type and owner are checked first. This narrows a folder made with
      // a wider mode such as 0755; IsPrivateFolder then looks again, since chmod's result is not
      // read.
      if (::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid())
        ::chmod(folder.c_str(), 0700);
      if (IsPrivateFolder(folder)) return WithSlash(folder);
    }
  }
  // mkdtemp makes a new folder of mode 0700 that nobody else can have made.
  std::string pattern = QDir::tempPath().toStdString() + "/kestrelpad-XXXXXX";
  // mkdtemp writes the chosen name over the X's, so pattern holds the real path afterwards.
  if (::mkdtemp(pattern.data())) return WithSlash(pattern);
  return {};
}

std::string UserPicturesFolder() {
  const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  // writableLocation may name a folder that does not exist, hence the isDir test.
  if (!pictures.isEmpty() && QFileInfo(pictures).isDir()) return WithSlash(pictures.toStdString());
  return WithSlash(QDir::homePath().toStdString());
}

TSystemFacts GatherSystemFacts(const std::string& cacheFolder) {
  TSystemFacts f;
  LocaleIds(QLocale::system(), f.UserLCID, f.AnsiCodePage);
  f.IsWindowsNT = true;
  const QStringList kernel = QSysInfo::kernelVersion().split(QLatin1Char('.'));
  // Major times 100 plus minor: "5.15.0" gives 515. With fewer than two parts the default stays.
  if (kernel.size() >= 2) f.OSVersion = kernel[0].toInt() * 100 + kernel[1].toInt();
  // The clocks count in nanoseconds.
  f.PerfFrequency = 1.0e9;
  // The figure of the machine's speed: a nominal billion operations a
  // second per processor, so a machine of more than one counts as fast.
  f.MachineSpeed = 1.0e9 * std::max(1, QThread::idealThreadCount());
  // The cast gives null for a missing application and for one without a GUI, where screens cannot
  // be asked for.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    f.MonitorCount = std::max<int32_t>(1, int32_t(QGuiApplication::screens().size()));
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
      f.ScreenWidth = screen->size().width();
      f.ScreenHeight = screen->size().height();
    }
  }
  if (QCoreApplication::instance()) {
    const QFileInfo exe(QCoreApplication::applicationFilePath());
    f.ProgramFileName = exe.fileName().toStdString();
    f.ProgramFolder = WithSlash(exe.absolutePath().toStdString());
  }
  f.TempFolder = PrivateTempFolder(cacheFolder);
  f.PicturesFolder = UserPicturesFolder();
  return f;
}

}  // namespace kp
