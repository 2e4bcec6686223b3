/*
 * Holds the pointer to the installed tool window without owning it, and hands out a default
 * object, built on first use, while that is null.
 */
#include "paint/tool_window.h"

#include "paint/toneset.h"

namespace kp {
namespace {

IToolWindow* gToolWindow = nullptr;

IToolWindow& DefaultToolWindow() {
  static IToolWindow quiet;
  return quiet;
}

}  // namespace

CToneMngr& EmptyToneSet() {
  static CToneMngr empty;
  return empty;
}

IToolWindow& ToolWindow() { return gToolWindow ? *gToolWindow : DefaultToolWindow(); }

IToolWindow* InstallToolWindow(IToolWindow* window) {
  IToolWindow* previous = gToolWindow;
  gToolWindow = window;
  return previous;
}

}  // namespace kp
