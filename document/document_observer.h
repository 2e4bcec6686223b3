// What a document tells the window that shows it: its observer.
//
// The document window of the application (and, through it, the tool window
// and the main window) implements this interface; the document calls it to
// mark itself modified, to have the window show a changed part of the view
// image, and to refresh the panels that show the document. Every call is a
// notification with a quiet default, so a document without a window (tests,
// batch work) runs the same code. What the document asks of the program
// around it (its strokes, the playing state, the clipboard...) it asks
// through the services of document/document_services.h.
//
// The window never draws the document itself: the document renders its
// view (zoom, rotation, grid, background, selection outline) into its view
// image (TPaper::ViewImage), and the window copies that image to the screen
// in its paint handler.
#pragma once

#include <cstdint>

#include "document/document_services.h"
#include "raster/geometry.h"

namespace kp {

class IDocumentObserver {
 public:
  virtual ~IDocumentObserver() = default;

  // ---- the document window ----
  // The document was modified (or saved): sets the window's modified flag
  // and returns the previous value.
  virtual bool SetModified(bool modified) { return false; }
  // The view image changed over rect (window coordinates), or everywhere for
  // nullptr: the window repaints that part from the view image.
  virtual void ViewChanged(const TRectXYWH* rect) {}
  // Repaint what changed at once (used while a record is replayed).
  virtual void UpdateNow() {}
  // The canvas size or the zoom changed: the scroll bars follow.
  virtual void UpdateScrollBars() {}
  // After a change of the whole document (a full reload after undo).
  virtual void RefreshViewAndPanels(bool canvasResized, bool navigatorOnly, int32_t redrawKind) {}
  // After a command a person ran: the parts that follow what it says it
  // changed (IDocumentCommand::Changes, TCommandChange bits).
  virtual void RefreshAfterCommand(uint32_t changes) {}
  // The title (file name, zoom, angle) changed.
  virtual void UpdateTitle(bool clearOnly) {}

  // ---- the panels of the tool window that show this document ----
  virtual void RefreshLayerPanel() {}
  virtual void RefreshMaskPanel() {}
  virtual void RedrawLayerList() {}
  virtual void RedrawMaskList() {}
  // The navigator learns the canvas size (and lays itself out again when it
  // changed); RefreshNavigator has the document render the navigator anew
  // at the navigator's size.
  virtual void NavigatorCanvasSize(int32_t width, int32_t height) {}
  virtual void RefreshNavigator() {}
};

}  // namespace kp
