/*
 * Keeps the process-wide tool window as an unowned pointer, with a static default object behind
 * it, so that callers need no null check.
 */
#include "widgets/document_links.h"

namespace kp {

namespace {
IDocumentToolWindow gQuietDocumentToolWindow;
IDocumentToolWindow* gDocumentToolWindow = nullptr;
}  // namespace

IDocumentToolWindow& DocumentToolWindow() {
  return gDocumentToolWindow ? *gDocumentToolWindow : gQuietDocumentToolWindow;
}

IDocumentToolWindow* InstallDocumentToolWindow(IDocumentToolWindow* toolWindow) {
  IDocumentToolWindow* previous = gDocumentToolWindow;
  gDocumentToolWindow = toolWindow;
  return previous;
}

}  // namespace kp
