// What a document window (app/draw_window.h) asks of the tool window: the
// binding to the active document, the drawing mode and its cursors, the
// brush radii of the size circle, the grabber control and the panels that
// show the document. The tool window comes with its own part of the
// program; until then the defaults answer quietly (freehand mode, no
// cursors of its own, no grabber, nothing to refresh).
#pragma once

#include <QCursor>
#include <cstdint>

namespace kp {

class IDocumentObserver;
class TGrabberControl;
class TStroke;
struct TToolCursorTables;

class IDocumentToolWindow {
 public:
  virtual ~IDocumentToolWindow() = default;

  // ---- binding ----
  // The document window the panels show (nullptr: none).
  virtual void SetActiveDocument(IDocumentObserver* window) { bound_ = window; }
  virtual IDocumentObserver* BoundDocument() const { return bound_; }
  // A document window goes: what the panels kept of it goes with it.
  virtual void DocumentClosed(IDocumentObserver* window) {}
  // The current stroke, whose settings document operations use.
  virtual TStroke* CurrentStroke() { return nullptr; }

  // ---- tools and cursors ----
  // The drawing mode of the current tool (0: freehand brush) and the tool.
  virtual int32_t DrawingMode() const { return 0; }
  virtual int32_t CurrentTool() const { return 0; }
  // Stores the drawing mode (a temporary tool's, or the one it replaced)
  // and rebinds the bound window; true when it changed.
  virtual bool SetDrawingMode(int32_t mode, bool notifyLeave) { return false; }
  // The mode of a temporary tool whose keys are held, or −1.
  virtual int32_t TemporaryMode() const { return -1; }
  // The cursor tables the settings chose (null: none; the document's
  // cursor everywhere) and the user's cursor file (false: not loaded).
  virtual const TToolCursorTables* CanvasCursorTables() const { return nullptr; }
  virtual bool UserCursor(QCursor& cursor) const { return false; }
  // The brush radii in window pixels at the view's zoom.
  virtual void BrushRadii(float zoom, int32_t& rx, int32_t& ry) const { rx = ry = 0; }
  // The width of the docked tool window at the left of the frame.
  virtual int32_t DockedWidth() const { return 0; }
  // The grabber control the document windows share (nullptr: none yet).
  virtual TGrabberControl* Grabber() { return nullptr; }

  // ---- panels ----
  virtual void RefreshLayerPanel() {}
  virtual void RefreshMaskPanel() {}
  virtual void RedrawLayerList() {}
  virtual void RedrawMaskList() {}
  virtual void NavigatorCanvasSize(int32_t width, int32_t height) {}
  virtual void RefreshNavigator() {}
  virtual void UpdateNavigatorState() {}
  // The view's client size and the canvas point at its centre.
  virtual void ViewClientChanged(int32_t width, int32_t height, int32_t centreX,
                                 int32_t centreY) {}
  virtual void SetDisplayScale(float zoom) {}
  // The cursor left the canvas: the info panel's readout is cleared.
  virtual void ClearCursorReadout() {}
  // The bound document recorded a packet of a step (the event log shows it).
  virtual void RecordedEvent(uint8_t category, uint8_t code) {}

  // ---- the view tools ----
  // The info panel's readout (mode 1: the cursor's canvas point).
  virtual void UpdateInfoPanel(int32_t mode, float x, float y) {}
  // The loupe follows a canvas point while it is shown (hold: it keeps its
  // place).
  virtual bool LoupeShown() const { return false; }
  virtual void UpdateLoupe(int32_t x, int32_t y, bool hold) {}
  // The navigator's view centre (canvas) and the rotation readout.
  virtual void SetViewCentre(int32_t x, int32_t y) {}
  virtual void SetDisplayRotation(float radians) {}
  // The nib size the brush-size drag changes and the radius range of the
  // current paint parameters it is measured against.
  virtual float NibSize() const { return 0.0f; }
  virtual void SetNibSizeValue(float size) {}
  virtual void NibRadiusRange(float& lower, float& upper) const { lower = upper = 0.0f; }
  // A picked colour (0xAARRGGBB) becomes the main or the second tool colour.
  virtual void SetPrimaryColor(uint32_t colour) {}
  virtual void SetSecondaryColor(uint32_t colour) {}

  // ---- the drag tools ----
  // The button that ends the keyboard move mode is enabled while it runs.
  virtual void EnableMoveOk(bool enabled) {}

 private:
  IDocumentObserver* bound_ = nullptr;
};

// The tool window of the process; the quiet default until one is installed.
IDocumentToolWindow& DocumentToolWindow();
// Installs one (nullptr: the default); returns the previous one.
IDocumentToolWindow* InstallDocumentToolWindow(IDocumentToolWindow* toolWindow);

}  // namespace kp
