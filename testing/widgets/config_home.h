// A private, empty settings folder for a test: XDG_CONFIG_HOME points into a
// temporary folder for the object's life and is put back afterwards. Declare
// it before the members that read settings.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QTemporaryDir>

namespace kp::testing {

class ScopedConfigHome {
 public:
  ScopedConfigHome()
      : hadPrevious_(qEnvironmentVariableIsSet("XDG_CONFIG_HOME")),
        previous_(qgetenv("XDG_CONFIG_HOME")) {
    if (dir_.isValid()) qputenv("XDG_CONFIG_HOME", dir_.path().toUtf8());
  }
  ~ScopedConfigHome() {
    if (hadPrevious_)
      qputenv("XDG_CONFIG_HOME", previous_);
    else
      qunsetenv("XDG_CONFIG_HOME");
  }
  ScopedConfigHome(const ScopedConfigHome&) = delete;
  ScopedConfigHome& operator=(const ScopedConfigHome&) = delete;

  bool isValid() const { return dir_.isValid(); }
  QString path() const { return dir_.path(); }
  QString filePath(const QString& name) const { return dir_.filePath(name); }

 private:
  QTemporaryDir dir_;
  bool hadPrevious_;
  QByteArray previous_;
};

}  // namespace kp::testing
