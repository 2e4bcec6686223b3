// What a document needs of the window that shows it.
//
// The document window of the application (and, through it, the tool window
// and the main window) implements this interface; the document calls it to
// mark itself modified, to learn whether a record is being replayed, to have
// the window show a changed part of the view image, and to refresh the
// panels that show the document. Every operation has a quiet default, so a
// document without a window (tests, batch work) runs the same code.
//
// The window never draws the document itself: the document renders its
// view (zoom, rotation, grid, background, selection outline) into its view
// image (TPaper::ViewImage), and the window copies that image to the screen
// in its paint handler.
#pragma once

#include <cstdint>

#include "raster/geometry.h"

namespace kp {

class TFlowImage;
class TPaper;
class TStroke;

// Playback kinds (IDrawWindow::PlaybackKind).
inline constexpr uint8_t kNotPlaying = 0, kPlayingRecord = 1, kPlayingOlderStream = 2;

class IDrawWindow {
 public:
  virtual ~IDrawWindow() = default;

  // ---- the document window ----
  // Sets the window's modified flag and returns the previous value.
  virtual bool SetModified(bool modified) { return false; }
  // The window's modified flag.
  virtual bool Modified() const { return false; }
  // kNotPlaying, or the kind of record the window replays.
  virtual uint8_t PlaybackKind() const { return kNotPlaying; }
  // Whether a command may change the document now. A command asks first
  // and does nothing when refused (silently). The window also refuses in
  // render mode, while a stroke or drag is in progress or while the text
  // tool's window is open; the paper lock is skipped when ignorePaperLock,
  // playback allowed when allowDuringPlayback (and then, with
  // onlyWhenPaused, only while it is paused). The default refuses only
  // during playback.
  virtual bool CanEditDocument(bool ignorePaperLock, bool allowDuringPlayback, bool onlyWhenPaused) {
    return allowDuringPlayback || PlaybackKind() == kNotPlaying;
  }
  // Whether the anti-aliased view is in effect.
  virtual bool AntialiasedView() const { return false; }
  // The view image changed over rect (window coordinates), or everywhere for
  // nullptr: the window repaints that part from the view image.
  virtual void ViewChanged(const TRectXYWH* rect) {}
  // Repaint what changed at once (used while a record is replayed).
  virtual void UpdateNow() {}
  // The canvas size or the zoom changed: the scroll bars follow.
  virtual void UpdateScrollBars() {}
  // After a change of the whole document (a full reload after undo).
  virtual void RefreshViewAndPanels(bool canvasResized, bool navigatorOnly, int32_t redrawKind) {}
  // The title (file name, zoom, angle) changed.
  virtual void UpdateTitle(bool clearOnly) {}
  // The stroke whose settings document operations use while nothing is
  // replayed (the tool window's current stroke); nullptr when there is none.
  virtual TStroke* CurrentStroke() { return nullptr; }
  // The window's own stroke, which an older event stream replays with.
  virtual TStroke* OwnStroke() { return nullptr; }
  // The window's work image.
  virtual TFlowImage* FlowImage() { return nullptr; }
  // The stroke engine the main window's setting chooses for every document:
  // 1 the classic dab walk, 2 the stroke manager.
  virtual uint8_t ChosenStrokeProc() const { return 2; }
  // The window's stroke state: in a stroke (from begin to end) and the
  // points added since the begin.
  virtual void SetStrokeState(bool inStroke, int32_t points) {}
  // After an event section was loaded with a layered image: the document's
  // recorder goes on recording after the loaded events (the window ends any
  // playback first). False when it cannot; the caller then warns and clears
  // the record. The default resumes the recorder of an unprotected record.
  virtual bool ContinueEventRecording(TPaper& paper);
  // Puts the selected part of the layer (within the mask) on the clipboard:
  // its pixels, the layer's attributes and the selection's box. The cut
  // command copies through here before it clears the part; false when
  // nothing went onto the clipboard (the default: no clipboard).
  virtual bool CopySelectionToClipboard(TPaper& paper, int32_t layerIndex, int32_t maskIndex) {
    return false;
  }

  // ---- replayed work the window may take over ----
  // The fill at a point (6,5): the layer, the packet's value and its two
  // points. The default fills the selection with the value
  // (TPaper::FillSelection), unrecorded.
  virtual bool FillAtPoint(TPaper& paper, TFlowImage* flow, int32_t layerIndex, uint32_t value,
                           const TPoint& point, const TPoint& second);
  // Text committed from its coverage (13,16) drawn, (13,17) as a
  // selection combined by mode; the coverage lies in the work image's
  // channel at rect (block coordinates). The default commits it through
  // TPaper::CommitText, unrecorded.
  virtual bool CommitText(TPaper& paper, TFlowImage* flow, int32_t layerIndex,
                          const TRectXYWH& rect, bool asSelection, uint8_t mode);
  // The tool window shows the replay's tools: the stroke's settings, the
  // renderer's 16-byte drawing record and the stroke manager's 24-byte
  // parameters.
  virtual void ShowReplayTools(const TStroke& stroke, const uint8_t* drawingRecord,
                               const uint8_t* strokeParams) {}

  // ---- what the layer and mask lists ask of the window ----
  // The layer options dialog for the layer; true when it changed the layer
  // (the default has no dialog).
  virtual bool EditLayerOptions(TPaper& paper, int32_t layerIndex) { return false; }
  // The mask options dialog for the mask of the current layer.
  virtual bool EditMaskOptions(TPaper& paper, int32_t maskIndex) { return false; }
  // Every layer made visible (recorded), the view refreshed. The default
  // makes them visible through TPaper::SetAllLayersVisible.
  virtual bool ShowAllLayers(TPaper& paper, int32_t layerIndex);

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
