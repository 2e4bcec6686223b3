// The document window's view of its document, without the window: the
// view itself (zoom, scroll, rotation, client size: TPaperView), which the
// viewport owns and lends to the document it shows for the document to
// render its view image through, the scroll bars' arithmetic carried onto
// the view origin and the
// margins beside the canvas, the zoom steps and the zoom that fits, the
// anti-aliasing of the view and when the view image is rendered anew. The
// window (app/draw_window.h) owns one, owns the bars and the screen and
// answers what the viewport asks of it through IViewportHost.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "document/paper_view.h"
#include "raster/geometry.h"
#include "model/draw_window_model.h"

namespace kp {

class CAppProfile;
class TPaper;

// What the viewport asks of the window that shows it.
class IViewportHost {
 public:
  virtual ~IViewportHost() = default;
  // The scroll bars' positions, and moved without their own notice.
  virtual TPoint BarPositions() const = 0;
  virtual void SetBarPositions(TPoint position) = 0;
  // The bars set up for the client (shown when visible), or both hidden
  // (null: the view is turned and has no bars).
  virtual void SetupBars(const TScrollBarSetup* horizontal, const TScrollBarSetup* vertical,
                         bool visible) = 0;
  // The view is shown again: at the next paint, or at once.
  virtual void InvalidateClient() = 0;
  virtual void RepaintClient() = 0;
  // The window in its normal state takes the size of the zoomed canvas;
  // false (nothing done) when it is maximised or minimised.
  virtual bool SizeToZoomedCanvas() = 0;
  // Around the view's refresh after a zoom: before it the caption, after
  // it the panels that show the zoom.
  virtual void ZoomChanging() = 0;
  virtual void ZoomChanged(float ratio) = 0;
  // The view's anti-aliasing was switched by a person.
  virtual void AntialiasSwitched(bool on) = 0;
  // What the zoom rules read of the window.
  virtual bool KeyboardMoveRuns() const = 0;
  virtual bool PlaysEvents() const = 0;
};

class TDocumentViewport {
 public:
  TDocumentViewport(IViewportHost& host, const CAppProfile& profile, int32_t margin);
  virtual ~TDocumentViewport() = default;
  TDocumentViewport(const TDocumentViewport&) = delete;
  TDocumentViewport& operator=(const TDocumentViewport&) = delete;

  // ---- the view -----------------------------------------------------------------
  // The window's view of the document (lent to the document shown).
  TPaperView& PaperView() { return paperView_; }
  const TPaperView& PaperView() const { return paperView_; }
  // The scroll bars set from the position they hold, the document's view
  // rendered (rebuild) and the window shown again.
  void RefreshView(bool rebuild);
  // Scrolled first to the bars (scrollFirst), then shown at the next paint.
  void InvalidateView(bool scrollFirst);
  // Scrolled to a bar position (none: the bars' own), the view rendered
  // anew (or, while the window shows the canvas directly, at its next
  // showing) and painted at once.
  void RepaintAt(bool rebuild, const TPoint* position);
  void RecompositeAndRefresh();
  void RecompositeRect(const TRectXYWH& rect);
  // Only a view at 1/1 that fits, unturned, over the background colour can
  // be shown without rendering the view image.
  bool NeedsViewRebuild() const;
  // True when the window shows the canvas image as it stands (the document's
  // ShowsCanvasDirectly): its paint then copies the canvas straight to the
  // screen and a scroll renders nothing.
  bool ShowsCanvasDirectly() const;
  // The client size the view is laid out for.
  void SetClientSize(int32_t width, int32_t height);
  int32_t ClientWidth() const { return clientWidth_; }
  int32_t ClientHeight() const { return clientHeight_; }

  // ---- scroll bars and margins ------------------------------------------------------
  void SetupScrollBars();
  void UpdateScrollBarsAt(const TPoint* position);
  void ScrollToBars();
  // The bars at a position (limited), the margins beside the canvas and the
  // view's origin, scroll position and rotation centre after it.
  // Nothing for a turned view.
  void ScrollTo(int32_t x, int32_t y);
  void CentreScroll();
  // The canvas changed its size: the zoom that fits when the settings fit it
  // automatically, else the window in its normal state sized to the canvas
  // and the bars put where they centre it.
  void CanvasResized();
  int32_t MarginX() const { return marginX_; }
  int32_t MarginY() const { return marginY_; }
  // The margin bands left, right, above and below the canvas (client
  // coordinates; empty for none).
  const std::array<TRectXYWH, 4>& Margins() const { return marginBands_; }

  // ---- zoom -----------------------------------------------------------------------
  TRatio Zoom() const;
  float ZoomRatio() const;
  void ZoomIn(bool sizeWindow, int32_t x, int32_t y);
  void ZoomOut(bool sizeWindow, int32_t x, int32_t y);
  void ZoomReset(bool sizeWindow, int32_t x, int32_t y);
  void ZoomResetAtCentre(bool sizeWindow);
  float SetZoom(int32_t numerator, int32_t denominator, const TPoint* point, bool sizeWindow);
  float SetZoomAtCentre(int32_t numerator, int32_t denominator, bool sizeWindow);
  // One zoom step about the view centre (in for a negative delta).
  void ZoomStepAtCentre(int32_t delta);
  // The zoom the document holds applied about a canvas point (limited to
  // the canvas): the bars put it at the middle of the client.
  // centreWhereFits: on an axis where the zoomed picture fits the window it
  // stands in the middle, whatever the point (a step out).
  void ApplyZoom(bool sizeWindow, int32_t x, int32_t y, bool centreWhereFits = false);
  bool FitZoomToWindow(bool sizeWindow, bool allowEnlarging);
  bool FitZoomAt(bool sizeWindow, int32_t x, bool allowEnlarging, int32_t y);
  bool FitDiffers() const;
  bool AutoFitApplies() const;

  // ---- anti-aliasing ----------------------------------------------------------------
  // Returns the previous in-effect value.
  bool SetAntialias(bool on);
  // A thumb drag shows the view without it until the thumb is let go.
  void RestoreAntialias() { antialiasInEffect_ = antialiasSetting_; }
  void SuspendAntialias() { antialiasInEffect_ = false; }
  // The end of a pause that drew the view without it (a thumb, a panel's
  // field or drag, the navigator): RestoreAntialias, and where that turned
  // it back on, the view drawn again with it, so that what the pause drew
  // last does not stay.
  void ResumeAntialias();
  bool AntialiasSetting() const { return antialiasSetting_; }
  bool AntialiasInEffect() const { return antialiasInEffect_; }

  // The document shown (none before it is made and after it goes); it is
  // lent the view, and the document it replaces loses it.
  void SetViewDocument(TPaper* paper);
  // The view image was left behind while the window showed the canvas
  // directly (a move shown on the canvas, a scroll): rendered again before
  // it is shown.
  bool ViewStale() const { return viewStale_; }
  void SetViewStale(bool stale) { viewStale_ = stale; }

 private:
  int32_t clientWidth_ = 0, clientHeight_ = 0;
  int32_t marginX_ = 0, marginY_ = 0;
  bool antialiasSetting_ = false, antialiasInEffect_ = false;
  // The view image was left behind while the window showed the canvas
  // directly: render it before it is shown again.
  bool viewStale_ = false;
  IViewportHost& host_;
  const CAppProfile& viewProfile_;
  TPaper* viewDocument_ = nullptr;
  TPaperView paperView_;
  std::array<TRectXYWH, 4> marginBands_{};
};

}  // namespace kp
