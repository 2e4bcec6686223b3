// Test entry point of the platform layer: widgets need an application object
// (a QApplication, not only a QGuiApplication) before any test makes one.
// ctest sets QT_QPA_PLATFORM=offscreen, so no display is needed; a direct run
// without a display falls back to offscreen too.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

int main(int argc, char** argv) {
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
