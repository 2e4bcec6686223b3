// Test entry point of the platform layer: widgets need an application object
// (a QApplication, not only a QGuiApplication) before any test makes one.
// ctest sets QT_QPA_PLATFORM=offscreen, so no display is needed; a direct run
// without a display falls back to offscreen too.
#include <gtest/gtest.h>

#include <QApplication>
#include <QThreadPool>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>

namespace {

// Whether a thread of Qt's global pool is still there (Qt names them so;
// the kernel keeps 15 characters of a thread's name).
bool PooledThreadsLeft() {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", error)) {
    std::ifstream comm(entry.path() / "comm");
    std::string name;
    if (std::getline(comm, name) && name.rfind("Thread (pooled)", 0) == 0) return true;
  }
  return false;
}

// Qt draws large images on its global pool's threads. They are ended here,
// while the application stands, and awaited until they are gone: one still
// winding down when the process ends has its thread data half freed, which
// the leak check at exit would report as a leak of Qt's.
void EndQtPoolThreads() {
  QThreadPool::globalInstance()->waitForDone();
  for (int i = 0; i < 2000 && PooledThreadsLeft(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  EndQtPoolThreads();
  return result;
}
