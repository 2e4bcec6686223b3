// Start-up of both executables (app/kestrelpad_main.h): the process language,
// the Qt application and one run of the program (app/program.h) with its
// event loop. After the main window closes the settings are written back
// and the instance is given up.
#include <QApplication>
#include <QStringList>

#include "app/kestrelpad_main.h"
#include "app/program.h"
#include "raster/language.h"

namespace {

std::vector<std::string> Arguments() {
  std::vector<std::string> arguments;
  const QStringList list = QCoreApplication::arguments();
  for (qsizetype i = 1; i < list.size(); ++i) arguments.push_back(list[i].toStdString());
  return arguments;
}

}  // namespace

int kp::RunKestrelpad(int argc, char** argv, TLanguage language) {
  // The language first: every text, the code page of files and the clipboard
  // and the interface's character set follow it.
  kp::SetProcessLanguage(language);
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Kestrelpad"));
  kp::TProgram::TOptions options;
  options.arguments = Arguments();
  kp::TProgram program(language, std::move(options));
  if (!program.Started()) return 0;
  return program.Run();
}
