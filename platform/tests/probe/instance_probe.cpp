// Starts up as the program does and reports on standard output, one line
// each: "result <n>" of the start-up checks, "left <path>" for every path
// the run would open itself, and, when it became the running instance,
// "ready" and then "open <path>" and "raise" for each request it receives.
// The running instance ends when its standard input closes, or, as the
// program ends once its main window has closed, on the line "end": it stops
// serving at once ("ending"), and ends a little later (as the program does
// once it has written its settings), giving up the lock.
//
// KP_PROBE_TIMEOUT_MS, when set, is every timeout of the hand-over and the
// wait for a lock whose holder does not answer.
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/qt_prompter.h"
#include "platform/startup.h"

namespace {

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  std::vector<std::string> arguments;
  const QStringList list = QCoreApplication::arguments();
  for (qsizetype i = 1; i < list.size(); ++i) arguments.push_back(list[i].toStdString());

  kp::TStartupEnvironment environment;
  if (const char* t = std::getenv("KP_PROBE_TIMEOUT_MS")) {
    const int ms = std::atoi(t);
    environment.timeouts = {ms, ms, ms, ms, ms};
  }
  kp::QtPrompter prompter;
  kp::CStartup startup(prompter, environment);
  const int32_t result = startup.Run(arguments);
  Say("result " + std::to_string(result));
  if (result > 0) return 0;
  for (const std::string& path : startup.PathsToOpen()) Say("left " + path);
  if (!startup.Server()) return 3;

  startup.Server()->SetHandlers([](const std::string& path) { Say("open " + path); },
                                [] { Say("raise"); });
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  std::string said;
  QObject::connect(&input, &QSocketNotifier::activated, [&] {
    char buffer[256];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) {
      QCoreApplication::quit();
      return;
    }
    said.append(buffer, size_t(n));
    if (said.find("end\n") == std::string::npos) return;
    said.clear();
    startup.StopServing();
    Say("ending");
    // The event loop turns on meanwhile, as the program's does while its
    // windows go.
    QTimer::singleShot(1000, [] { QCoreApplication::quit(); });
  });
  Say("ready");
  return QApplication::exec();
}
