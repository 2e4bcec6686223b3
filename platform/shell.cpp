/*
 * Opens files and addresses through the desktop, and works out file kinds, free file names and the
 * order of pen methods. ShellOpen and NavigateUrl both build a QUrl and meet in OpenWithDesktop,
 * which starts xdg-open when it is found and otherwise asks QDesktopServices. Only that second way
 * touches shared state: Qt's message handler is replaced during the call and then put back.
 */
#include "platform/shell.h"

#include <sys/stat.h>

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QUrl>
#include <cctype>
#include <ctime>

#include "raster/sysutil.h"

namespace kp {

namespace {

// The desktop's opener of files and addresses.
QString Launcher() { return QStandardPaths::findExecutable(QStringLiteral("xdg-open")); }

// Started on its own, its output kept off the program's standard error:
// when it finds nothing to open with, the caller says so in its own words.
bool StartLauncher(const QString& launcher, const QString& target) {
  QProcess process;
  process.setProgram(launcher);
  process.setArguments({target});
  process.setStandardInputFile(QProcess::nullDevice());
  process.setStandardOutputFile(QProcess::nullDevice());
  process.setStandardErrorFile(QProcess::nullDevice());
  return process.startDetached();
}

QtMessageHandler& OuterHandler() {
  static QtMessageHandler handler = nullptr;
  return handler;
}

// Qt's complaints while the desktop services look for an opener ("unable
// to detect a launcher"): the caller reports the failure.
void DropQtWarning(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  // QtInfoMsg has a higher number than QtFatalMsg, so severity is tested by name and not with a
  // less-than.
  if (type != QtCriticalMsg && type != QtFatalMsg) return;
  if (QtMessageHandler outer = OuterHandler()) outer(type, context, message);
}

bool OpenWithDesktop(const QUrl& url) {
  const QString launcher = Launcher();
  if (!launcher.isEmpty())
    return StartLauncher(launcher, url.isLocalFile() ? url.toLocalFile() : url.toString());
  // Without it, whatever else the desktop services know, quietly.
  OuterHandler() = qInstallMessageHandler(&DropQtWarning);
  const bool opened = QDesktopServices::openUrl(url);
  // The handler is process-wide: left in place, it would swallow later Qt warnings of the whole
  // program.
  qInstallMessageHandler(OuterHandler());
  return opened;
}

}  // namespace

bool ShellOpen(std::string_view path) {
  if (path.empty()) return false;
  return OpenWithDesktop(QUrl::fromLocalFile(QString::fromUtf8(path.data(), qsizetype(path.size()))));
}

bool NavigateUrl(std::string_view url) {
  const QUrl u(QString::fromUtf8(url.data(), qsizetype(url.size())), QUrl::StrictMode);
  // A bare word such as "localhost" parses as a valid relative address, so the missing scheme has
  // to be tested on its own.
  if (url.empty() || !u.isValid() || u.scheme().isEmpty()) return false;
  return OpenWithDesktop(u);
}

namespace {

// Only ext is folded to lower case; want must already be lower case, dot included.
bool SameExtension(std::string_view ext, std::string_view want) {
  if (ext.size() != want.size()) return false;
  for (size_t i = 0; i < ext.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(ext[i])) != want[i]) return false;
  return true;
}

}  // namespace

uint8_t GetFileKind(std::string_view path) {
  const size_t slash = path.find_last_of('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const size_t dot = name.find_last_of('.');
  if (dot == std::string_view::npos) return fkUnsupported;
  // The dot stays in: "a.b/shot.tar.PNG" gives ".PNG" and so fkPng, and a file named just ".bmp"
  // counts as fkBmp.
  const std::string_view ext = name.substr(dot);
  // Tried in this order; the first match decides.
  static constexpr struct {
    const char* ext;
    uint8_t kind;
  } kTable[] = {
      {".qdb", fkQdb},  {".qde", fkQde},  {".kpi", fkKpi},   {".kes", fkKes},  {".ke4", fkKe4},
      {".vx4", fkKe4},  {".ke3", fkKe3},  {".vx3", fkKe3},   {".bmp", fkBmp},  {".jpg", fkJpeg},
      {".jpeg", fkJpeg}, {".jpe", fkJpeg}, {".jif", fkJpeg}, {".jfif", fkJpeg}, {".jfi", fkJpeg},
      {".png", fkPng},  {".psd", fkPsd},
  };
  for (const auto& entry : kTable)
    if (SameExtension(ext, entry.ext)) return entry.kind;
  return fkUnsupported;
}

std::string MakeDatedBmpName(std::string_view folder, int year, int month, int day) {
  const std::string base = JoinPath(folder, std::to_string(year) + '-' + std::to_string(month) +
                                                '-' + std::to_string(day) + '-');
  for (int64_t n = 0;; ++n) {
    std::string path = base + std::to_string(n) + ".bmp";
    struct stat st;
    // lstat does not follow links, so a dangling link also counts as taken. Any failure ends the
    // search, a missing folder included, and nothing is created to reserve the name.
    if (::lstat(path.c_str(), &st) != 0) return path;
  }
}

std::string MakeDatedBmpName(std::string_view folder) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  return MakeDatedBmpName(folder, local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

uint8_t PenMethodOrder(int n) {
  // The table transposes a 3 by 3 grid: n = 3 * row + column goes to row + 3 * column, so 5 (row
  // 1, column 2) gives 7. Outside it the cast keeps the low 8 bits: -1 gives 255.
  static constexpr uint8_t kOrder[9] = {0, 3, 6, 1, 4, 7, 2, 5, 8};
  return n >= 0 && n < 9 ? kOrder[n] : static_cast<uint8_t>(n);
}

}  // namespace kp
