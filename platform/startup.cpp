#include "platform/startup.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QGuiApplication>
#include <QLockFile>
#include <QScreen>
#include <QThread>
#include <QtGlobal>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <algorithm>

#include "raster/sysutil.h"
#include "raster/texts.h"

namespace kp {
namespace {

TStartupState& State() {
  static TStartupState state;
  return state;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// A whole decimal number of 32 bits, with an optional sign.
bool ParseDecimal32(std::string_view text, int32_t& value) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() == '+') return false;
  int32_t v = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v, 10);
  if (error != std::errc() || end != text.data() + text.size()) return false;
  value = v;
  return true;
}


// No one sees the windows of the offscreen and minimal platforms (the
// program runs on them where there is no display).
bool PlatformHasDisplay() {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
  const QString name = QGuiApplication::platformName();
  return name != QLatin1String("offscreen") && name != QLatin1String("minimal");
}

bool EnvironmentSet(const char* name) { return !qEnvironmentVariableIsEmpty(name); }

QtMessageHandler& PreviousQtHandler() {
  static QtMessageHandler handler = nullptr;
  return handler;
}

// Qt's messages of a render run: its warnings concern windows nobody sees
// and are dropped; a critical or fatal one still goes out.
void BatchQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type != QtCriticalMsg && type != QtFatalMsg) return;
  if (QtMessageHandler previous = PreviousQtHandler()) {
    previous(type, context, message);
    return;
  }
  std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

int ScreenDepth() {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return -1;
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->depth() : -1;
}

}  // namespace

const TStartupState& StartupState() { return State(); }
void SetStartupState(const TStartupState& state) { State() = state; }

bool IsSwitch(std::string_view argument, std::string_view& rest) {
  if (argument.empty() || argument.front() != '-') return false;
  rest = argument.substr(1);
  return true;
}

TCommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  TCommandLine line;
  TStartupState& s = line.state;
  for (const std::string& argument : arguments) {
    std::string_view rest;
    if (!IsSwitch(argument, rest)) {
      if (!argument.empty()) line.paths.push_back(argument);
      continue;
    }
    if (EqualsNoCase(rest, "render")) {
      s.RenderMode = true;
      s.ViewerMode = false;
      continue;
    }
    if (EqualsNoCase(rest, "viewer")) {
      s.RenderMode = true;
      s.ViewerMode = true;
      continue;
    }
    const char letter = rest.empty() ? '\0' : static_cast<char>(std::toupper(static_cast<unsigned char>(rest[0])));
    const std::string_view value = rest.empty() ? rest : rest.substr(1);
    if (letter == 'O') {
      s.OutputFolder = std::string(value);
      continue;
    }
    if (letter == 'W' && ParseDecimal32(value, s.ResultWindow)) continue;
    if (letter == 'T' && ParseDecimal32(value, s.ResultWaitSeconds)) continue;
    line.refused.push_back(argument);
  }
  return line;
}

std::string UnknownSwitchWarning(std::string_view argument) {
  return FormatText(TextId::UnknownSwitchWarning, {argument});
}

uint32_t AnswerIdentityQuery(const TStartupState& state, uintptr_t parameter) {
  if (parameter != 0) return 0;
  if (state.RenderMode) return state.ViewerMode ? kTagViewer : kTagRender;
  return kTagNormal;
}

std::string BuildTitle(const TStartupState& state) {
  char title[96];
  std::snprintf(title, sizeof title, "%s %d.5.%2.2d Zarvo", ProductName, 4, 15);
  std::string s = title;
  if (state.RenderMode && !state.ViewerMode) s += " Render!";
  return s;
}

int PrepareBatchPlatform(const std::vector<std::string>& arguments) {
  const TStartupState state = ParseCommandLine(arguments).state;
  if (!state.RenderMode) return -1;
  const bool display = EnvironmentSet("DISPLAY") || EnvironmentSet("WAYLAND_DISPLAY");
  const bool platform = EnvironmentSet("QT_QPA_PLATFORM");
  if (state.ViewerMode) {
    if (display || platform) return -1;
    NonInteractivePrompter(stderr).ShowWarning(Text(TextId::ViewerNeedsDisplay));
    return kNoDisplayExitStatus;
  }
  if (!display && !platform) qputenv("QT_QPA_PLATFORM", "offscreen");
  PreviousQtHandler() = qInstallMessageHandler(&BatchQtMessage);
  return -1;
}

// ---- CStartup ------------------------------------------------------------------------------------

CStartup::CStartup(IMessageSink& interactive, TStartupEnvironment environment)
    : interactive_(interactive), environment_(std::move(environment)) {}

CStartup::~CStartup() {
  // The socket closes before the lock is given up, so that the next
  // instance never finds a socket that nobody serves behind a free lock.
  server_.reset();
  lock_.reset();
}

bool CStartup::HoldsInstanceLock() const { return lock_ && lock_->isLocked(); }

void CStartup::StopServing() {
  if (server_) server_->Close();
}

std::vector<std::string> CStartup::AbsolutePaths(const std::vector<std::string>& paths) {
  const QDir here = QDir::current();
  std::vector<std::string> out;
  out.reserve(paths.size());
  for (const std::string& p : paths)
    out.push_back(here.absoluteFilePath(QString::fromStdString(p)).toStdString());
  return out;
}

int32_t CStartup::Run(const std::vector<std::string>& arguments) {
  commandLine_ = ParseCommandLine(arguments);
  SetStartupState(commandLine_.state);
  // Nobody answers a box in render or viewer mode, nor sees one without a
  // display: from here on every message of the run goes where it cannot
  // stop it.
  const bool display = environment_.display >= 0 ? environment_.display != 0 : PlatformHasDisplay();
  prompter_.reset();
  prompter_.emplace(commandLine_.state.RenderMode || !display ? static_cast<IMessageSink&>(batch_)
                                                              : interactive_);
  pathsToOpen_ = commandLine_.paths;

  const int depth = environment_.displayDepth >= 0 ? environment_.displayDepth : ScreenDepth();
  if (depth > 0 && depth < 15) {
    if (AskConfirm(FormatText(TextId::PaletteModeQuestion, {ProductName}), kButtonYes | kButtonNo) !=
        kResultYes)
      return 1;
  }
  for (const std::string& argument : commandLine_.refused)
    WarningBox(UnknownSwitchWarning(argument));

  // Batch runs neither take the lock nor look for a running instance, so
  // any number of them may run beside a normal one.
  if (commandLine_.state.RenderMode) return 0;
  return TakeInstance();
}

int32_t CStartup::TakeInstance() {
  const QString folder =
      environment_.runtimeFolder.isEmpty() ? UserRuntimeFolder() : environment_.runtimeFolder;
  if (folder.isEmpty() || !QDir().mkpath(folder)) return -1;
  auto lock = std::make_unique<QLockFile>(InstanceLockPath(folder));
  // The lock is never stale by age, only when its process is gone.
  lock->setStaleLockTime(0);
  const TInstanceTimeouts& timeouts = environment_.timeouts;
  const QDeadlineTimer deadline(std::max(0, timeouts.lockMs));
  // The paths are handed over as absolute paths, since the instance works
  // in a folder of its own.
  const std::vector<std::string> paths = AbsolutePaths(pathsToOpen_);
  for (;;) {
    if (lock->tryLock(0)) {
      lock_ = std::move(lock);
      server_ = std::make_unique<CInstanceServer>(kTagNormal);
      if (!server_->Listen(InstanceSocketPath(folder)))
        DebugOutput("instance: the socket cannot listen; later starts run on their own");
      return 0;
    }
    if (lock->error() != QLockFile::LockFailedError) return -1;
    // Another process holds the lock: hand the paths to it when it answers.
    size_t handed = 0;
    const int32_t result = HandOverToInstance(InstanceSocketPath(folder), paths, timeouts, handed);
    if (result > 0 || handed > 0) {
      pathsToOpen_.erase(pathsToOpen_.begin(), pathsToOpen_.begin() + std::ptrdiff_t(handed));
      return result;
    }
    // Nobody answers: the holder is starting and not listening yet, or
    // ending and listening no more (it gives the lock up once its settings
    // are written). A while later one of the two is so.
    if (deadline.hasExpired()) break;
    QThread::msleep(static_cast<unsigned long>(std::max(1, timeouts.retryMs)));
  }
  DebugOutput("instance: the lock's holder does not answer; this run goes on on its own");
  return -2;
}

}  // namespace kp
