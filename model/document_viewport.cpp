/*
 * Keeps a document's view in step with the window's scroll bars, zoom and client size. A zoom
 * change sets the zoom in paperView_, then ApplyZoom places the bars, and RefreshView reads them
 * back through ScrollTo, which limits the position and derives the view origin, the margin bands
 * and the rotation centre before the document renders. The host's bars are the shared record of
 * the position: code that moves them must run ScrollTo afterwards for the view to follow. A turned
 * view has no bars and skips that path.
 */
#include "model/document_viewport.h"

#include <algorithm>

#include "document/document_picture.h"
#include "document/paper_state.h"
#include "raster/app_profile.h"

namespace kp {

namespace {

// The state of the document shown, or null.
const TPaperState* StateOf(const TPaper* paper) {
  return paper ? &TPaperState::Of(*paper) : nullptr;
}

}  // namespace

// Host and profile are kept by reference and must outlive the viewport. The host is not called
// here, so a window may pass itself in while it is still being built.
TDocumentViewport::TDocumentViewport(IViewportHost& host, const CAppProfile& profile,
                                     int32_t margin)
    : marginX_(margin), marginY_(margin), host_(host), viewProfile_(profile) {
  // Copied once: a later change of the profile's value arrives only through SetAntialias. Both
  // start equal, so nothing counts as paused.
  antialiasSetting_ = antialiasInEffect_ = profile.useZoomAntialias;
}

// ---- the view -----------------------------------------------------------------------

void TDocumentViewport::SetViewDocument(TPaper* paper) {
  // The old document is called here to give the view back, so it must still be alive: pass null or
  // the next document before destroying it.
  if (viewDocument_ && viewDocument_ != paper)
    IDocumentPicture::Of(*viewDocument_).SetView(nullptr);
  viewDocument_ = paper;
  if (paper) IDocumentPicture::Of(*paper).SetView(&paperView_);
}

// Bars and margin bands keep their old values until SetupScrollBars and ScrollTo run again with
// the new size.
void TDocumentViewport::SetClientSize(int32_t width, int32_t height) {
  clientWidth_ = width;
  clientHeight_ = height;
  if (viewDocument_) paperView_.SetClientSize(width, height);
}

TRatio TDocumentViewport::Zoom() const { return viewDocument_ ? paperView_.Zoom : TRatio{1, 1}; }

float TDocumentViewport::ZoomRatio() const {
  return viewDocument_ ? paperView_.ZoomRatio() : 1.0f;
}

// The null test must come first, since StateOf gives null without a document and its result is
// dereferenced.
bool TDocumentViewport::ShowsCanvasDirectly() const {
  return viewDocument_ && StateOf(viewDocument_)->ShowsCanvasDirectly(paperView_);
}

bool TDocumentViewport::NeedsViewRebuild() const {
  const TPaperState* paper = StateOf(viewDocument_);
  return !(paper && paper->ShowBackgroundColor && paper->ZoomFits(paperView_) &&
           !paperView_.IsRotated());
}

void TDocumentViewport::RefreshView(bool rebuild) {
  if (!viewDocument_) return;
  // Scrolls before the rendering, so that the view image is made for the new origin; the bars need
  // no second reading, hence the false below.
  UpdateScrollBarsAt(nullptr);
  IDocumentPicture::Of(*viewDocument_).RefreshWindow(rebuild);
  InvalidateView(false);
}

void TDocumentViewport::InvalidateView(bool scrollFirst) {
  if (scrollFirst) ScrollToBars();
  host_.InvalidateClient();
}

void TDocumentViewport::RepaintAt(bool, const TPoint* position) {
  if (!viewDocument_) return;
  UpdateScrollBarsAt(position);
  // A moved view is rendered anew, unless the window shows the canvas as it
  // stands; then the view image is rendered when it is next shown.
  if (ShowsCanvasDirectly())
    viewStale_ = true;
  else
    IDocumentPicture::Of(*viewDocument_).RebuildView();
  host_.RepaintClient();
}

void TDocumentViewport::RecompositeAndRefresh() {
  if (!viewDocument_) return;
  IDocumentPicture& picture = IDocumentPicture::Of(*viewDocument_);
  // Composites first, because the refresh shows what the compositing produced.
  picture.CompositeAll(true);
  picture.RefreshWindow(true);
}

void TDocumentViewport::RecompositeRect(const TRectXYWH& rect) {
  if (!viewDocument_) return;
  IDocumentPicture& picture = IDocumentPicture::Of(*viewDocument_);
  picture.CompositeRect(rect, true);
  picture.RefreshWindow(true);
}

// ---- scroll bars and margins -----------------------------------------------------------

void TDocumentViewport::SetupScrollBars() {
  const TPaperState* paper = StateOf(viewDocument_);
  if (!paper) return;
  // Null bars tell the host to hide both; the canvas extents along the axes do not describe a
  // turned view.
  if (paperView_.IsRotated()) {
    host_.SetupBars(nullptr, nullptr, false);
    return;
  }
  const TRatio zoom = Zoom();
  const TScrollBarSetup h = SetupScrollBar(paper->CanvasWidth(), clientWidth_, zoom, marginX_);
  const TScrollBarSetup v = SetupScrollBar(paper->CanvasHeight(), clientHeight_, zoom, marginY_);
  // With the bars switched off in the profile they still get their ranges, so positions keep
  // working. The setups are locals and the pointers hold only during the call.
  host_.SetupBars(&h, &v, viewProfile_.showScrollBar);
}

void TDocumentViewport::UpdateScrollBarsAt(const TPoint* position) {
  if (!viewDocument_) return;
  // Ranges go in before the position, which is limited against the same new extents.
  SetupScrollBars();
  if (paperView_.IsRotated()) return;
  if (position)
    ScrollTo(position->x, position->y);
  else
    ScrollToBars();
}

void TDocumentViewport::ScrollToBars() {
  const TPoint at = host_.BarPositions();
  ScrollTo(at.x, at.y);
}

void TDocumentViewport::ScrollTo(int32_t x, int32_t y) {
  const TPaperState* paper = StateOf(viewDocument_);
  if (!paper || paperView_.IsRotated()) return;
  const TRatio zoom = Zoom();
  const TScrollAxis h = PlaceScrollAxis(x, paper->CanvasWidth(), clientWidth_, zoom, marginX_);
  const TScrollAxis v = PlaceScrollAxis(y, paper->CanvasHeight(), clientHeight_, zoom, marginY_);
  // Writes the limited position back, so a bar asked to go past the end does not stay there.
  host_.SetBarPositions({h.position, v.position});
  // The side bands take the full client height and the other two the full width, so they overlap
  // at the corners. With margin 100 and position 50 at 1/1, the left band is 50 wide.
  marginBands_[0] = {h.nearStart, 0, h.nearLength, clientHeight_};
  marginBands_[1] = {h.farStart, 0, h.farLength, clientHeight_};
  marginBands_[2] = {0, v.nearStart, clientWidth_, v.nearLength};
  marginBands_[3] = {0, v.farStart, clientWidth_, v.farLength};
  paperView_.SetViewOrigin(h.viewOrigin, v.viewOrigin);
  paperView_.SetScrollPosition(h.firstCanvas, v.firstCanvas);
  // Asked for after the origin and scroll position are set, so that turning starts from the middle
  // of what is now shown.
  int32_t cx = 0, cy = 0;
  paperView_.ViewCenter(clientWidth_, clientHeight_, cx, cy);
  paperView_.SetRotationCenter(static_cast<float>(cx), static_cast<float>(cy));
}

void TDocumentViewport::CentreScroll() {
  const TPaperState* paper = StateOf(viewDocument_);
  if (!paper) return;
  SetupScrollBars();
  const TRatio zoom = Zoom();
  // Moves only the bars; the view origin and margins follow at the next ScrollToBars or
  // RefreshView.
  host_.SetBarPositions(
      {CentreScrollPosition(
           SetupScrollBar(paper->CanvasWidth(), clientWidth_, zoom, marginX_).maximum,
           paper->CanvasWidth()),
       CentreScrollPosition(
           SetupScrollBar(paper->CanvasHeight(), clientHeight_, zoom, marginY_).maximum,
           paper->CanvasHeight())});
}

void TDocumentViewport::CanvasResized() {
  const TPaperState* paper = StateOf(viewDocument_);
  if (!paper) return;
  // The fit ends in ApplyZoom, which places the bars itself, so the steps below are not needed.
  if (AutoFitApplies()) {
    FitZoomToWindow(false, AutoFitEnlarges(viewProfile_.AutoSizeAdjust));
    return;
  }
  // Must precede the arithmetic below: resizing the window may bring a new client size.
  if (!host_.SizeToZoomedCanvas()) return;
  SetupScrollBars();
  const TRatio zoom = Zoom();
  host_.SetBarPositions(
      {ResizedScrollPosition(
           SetupScrollBar(paper->CanvasWidth(), clientWidth_, zoom, marginX_).maximum,
           paper->CanvasWidth(), zoom),
       ResizedScrollPosition(
           SetupScrollBar(paper->CanvasHeight(), clientHeight_, zoom, marginY_).maximum,
           paper->CanvasHeight(), zoom)});
}

// ---- zoom ---------------------------------------------------------------------------------

void TDocumentViewport::ZoomIn(bool sizeWindow, int32_t x, int32_t y) {
  paperView_.ZoomIn();
  ApplyZoom(sizeWindow, x, y);
}

void TDocumentViewport::ZoomOut(bool sizeWindow, int32_t x, int32_t y) {
  paperView_.ZoomOut();
  // A step out to a zoom where the picture fits shows it in the middle, as
  // the zoom menu does: it does not hang off to the side the point was on.
  ApplyZoom(sizeWindow, x, y, true);
}

void TDocumentViewport::ZoomReset(bool sizeWindow, int32_t x, int32_t y) {
  paperView_.ResetZoom();
  ApplyZoom(sizeWindow, x, y);
}

// Needs a document: the canvas size is read before ApplyZoom tests for one.
void TDocumentViewport::ZoomResetAtCentre(bool sizeWindow) {
  const TPaperState* paper = StateOf(viewDocument_);
  ZoomReset(sizeWindow, paper->CanvasWidth() / 2, paper->CanvasHeight() / 2);
}

float TDocumentViewport::SetZoom(int32_t numerator, int32_t denominator, const TPoint* point,
                                 bool sizeWindow) {
  // Needs a document, unlike the zoom steps. A null point stands for the middle of the canvas.
  const TPaperState& paper = TPaperState::Of(*viewDocument_);
  paperView_.SetZoom(numerator, denominator);
  const TPoint at = point ? *point : TPoint{paper.CanvasWidth() / 2, paper.CanvasHeight() / 2};
  ApplyZoom(sizeWindow, at.x, at.y);
  return paperView_.ZoomRatio();
}

float TDocumentViewport::SetZoomAtCentre(int32_t numerator, int32_t denominator,
                                         bool sizeWindow) {
  return SetZoom(numerator, denominator, nullptr, sizeWindow);
}

void TDocumentViewport::ZoomStepAtCentre(int32_t delta) {
  // The centre is taken before the step, while the view still has the old zoom, so the same canvas
  // point returns to the middle. A delta of 0 does nothing.
  int32_t cx = 0, cy = 0;
  paperView_.ViewCenter(clientWidth_, clientHeight_, cx, cy);
  if (delta < 0)
    ZoomIn(false, cx, cy);
  else if (delta > 0)
    ZoomOut(false, cx, cy);
}

void TDocumentViewport::ApplyZoom(bool sizeWindow, int32_t x, int32_t y, bool centreWhereFits) {
  const TPaperState* paper = StateOf(viewDocument_);
  if (!paper) return;
  // First, so that the positions below use the client size the window ends up with.
  if (sizeWindow) host_.SizeToZoomedCanvas();
  // The inner max keeps the upper limit from falling below 0, which std::clamp does not allow.
  x = std::clamp(x, 0, std::max(0, paper->CanvasWidth()));
  y = std::clamp(y, 0, std::max(0, paper->CanvasHeight()));
  SetupScrollBars();
  const TRatio zoom = Zoom();
  // Example: canvas 1000 at 1/2 is 500 wide and fits a client of 600, so x becomes 500. With
  // margin 100 the bar goes to 51, and ScrollTo then starts the canvas at 49, about the middle.
  if (centreWhereFits) {
    if (ZoomedExtent(paper->CanvasWidth(), zoom) <= clientWidth_) x = paper->CanvasWidth() / 2;
    if (ZoomedExtent(paper->CanvasHeight(), zoom) <= clientHeight_) y = paper->CanvasHeight() / 2;
  }
  // These positions may be negative or too large; RefreshView reads them back and ScrollTo limits
  // them.
  host_.SetBarPositions({ZoomScrollPosition(x, clientWidth_, zoom, marginX_),
                         ZoomScrollPosition(y, clientHeight_, zoom, marginY_)});
  host_.ZoomChanging();
  RefreshView(NeedsViewRebuild());
  host_.ZoomChanged(ZoomRatio());
}

bool TDocumentViewport::FitZoomToWindow(bool sizeWindow, bool allowEnlarging) {
  if (!viewDocument_) return false;
  // The flag stands between x and y. Since bool and int convert silently, swapped arguments would
  // still compile.
  return FitZoomAt(sizeWindow, StateOf(viewDocument_)->CanvasWidth() / 2, allowEnlarging,
                   StateOf(viewDocument_)->CanvasHeight() / 2);
}

bool TDocumentViewport::FitZoomAt(bool sizeWindow, int32_t x, bool allowEnlarging, int32_t y) {
  const TPaperState* paper = StateOf(viewDocument_);
  if (!paper) return false;
  // Uses the client size as it is before sizeWindow can change it. An empty canvas has no fit and
  // leaves the zoom alone.
  const std::optional<TRatio> fit = FitZoom(paper->CanvasWidth(), paper->CanvasHeight(),
                                            clientWidth_, clientHeight_, paperView_.ViewAngle,
                                            allowEnlarging);
  if (!fit) return false;
  const TPoint at{x, y};
  SetZoom(fit->num, fit->den, &at, sizeWindow);
  return true;
}

bool TDocumentViewport::FitDiffers() const {
  const TPaperState* paper = StateOf(viewDocument_);
  if (!paper) return false;
  // The free FitDiffers reads only the keyboard move bit, so the other facts keep their defaults.
  // The kp:: prefix is needed because the member of the same name hides it.
  TDrawWindowFacts facts;
  facts.inputFlags = host_.KeyboardMoveRuns() ? kInputKeyboardMove : 0;
  // Enlarging is allowed here whatever the profile says, so a small canvas at 1/1 in a large
  // window counts as differing.
  return kp::FitDiffers(facts, Zoom(),
                        FitZoom(paper->CanvasWidth(), paper->CanvasHeight(), clientWidth_,
                                clientHeight_, paperView_.ViewAngle, true));
}

bool TDocumentViewport::AutoFitApplies() const {
  return kp::AutoFitApplies(viewProfile_.AutoSizeAdjust, host_.PlaysEvents());
}

// ---- anti-aliasing --------------------------------------------------------------------------

void TDocumentViewport::ResumeAntialias() {
  // Read before the restore overwrites it. With the setting off the value stays false afterwards,
  // and nothing is drawn again.
  const bool paused = !antialiasInEffect_;
  RestoreAntialias();
  if (paused && antialiasInEffect_) RepaintAt(NeedsViewRebuild(), nullptr);
}

bool TDocumentViewport::SetAntialias(bool on) {
  const bool previous = antialiasInEffect_;
  // Both values are compared: during a pause the setting is on but not in effect, and switching on
  // must then go through and repaint.
  if (antialiasSetting_ == on && antialiasInEffect_ == on) return previous;
  antialiasSetting_ = antialiasInEffect_ = on;
  if (on) RepaintAt(NeedsViewRebuild(), nullptr);
  host_.AntialiasSwitched(on);
  return previous;
}

}  // namespace kp
