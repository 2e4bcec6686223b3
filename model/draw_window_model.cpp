/*
 * Answers the document window's questions from plain values: whether a command may run, where the
 * scroll bars and canvas stand, which zoom fits and where a new window goes. The functions hold no
 * state of their own; the caller passes a snapshot of facts or the cascade counter and applies the
 * result. Scroll positions count zoomed pixels from the start of the near margin, and
 * PlaceScrollAxis turns them into canvas points. Sums are made in 64 bits or double and limited to
 * 32 bits at the end.
 */
#include "model/draw_window_model.h"

#include <algorithm>
#include <cmath>

#include "playback/older_player.h"
#include "raster/texts.h"

namespace kp {

namespace {

// A zero denominator counts as a very large zoom, which keeps the ratio finite for the callers
// that divide by it.
double RatioValue(TRatio zoom) {
  return zoom.den == 0 ? 32767.0 : static_cast<double>(zoom.num) / zoom.den;
}

// Takes a sum already made in 64 bits; adding in 32 bits first would overflow before the limit
// could act.
int32_t SaturatingSum(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

}  // namespace

// ---- the window's state ----------------------------------------------------------

bool IsEventBusy(const TDrawWindowFacts& window) {
  return window.strokeLock || window.recorderInStroke;
}

bool IsDragging(const TDrawWindowFacts& window) {
  return (window.inputFlags & kInputKeyboardMove) != 0;
}

// False for a null window, so it is not simply the opposite of IsDragging.
bool IsIdle(const TDrawWindowFacts* window) { return window && !IsDragging(*window); }

bool HasFilePath(const TDrawWindowFacts* window) { return window && window->hasFilePath; }

bool MayReleaseWorkImage(const TDrawWindowFacts& window) {
  return !IsEventBusy(window) && !IsDragging(window) && (window.inputFlags & kInputTemporaryTool) == 0 &&
         !window.textWindowOpen && !window.playing && window.paperLock == 0;
}

int32_t StrokePointCount(const TDrawWindowFacts& window) {
  return window.recorderInStroke ? window.recorderPoints : window.strokePoints;
}

bool CanEditDocument(const TDrawWindowFacts* window, bool ignorePaperLock,
                     bool allowDuringPlayback, bool onlyWhenPaused) {
  if (!window) return false;
  if (window->renderMode) return false;
  if (!window->usesAlphaLayers) return false;
  if (IsEventBusy(*window)) return false;
  if (IsDragging(*window)) return false;
  if (window->textWindowOpen) return false;
  // Playback refuses unless allowed; onlyWhenPaused matters only when it is allowed and playing,
  // and then demands a pause.
  if (window->playing) {
    if (!allowDuringPlayback) return false;
    if (onlyWhenPaused && !window->playbackPaused) return false;
  }
  if (!ignorePaperLock && window->paperLock != 0) return false;
  return true;
}

bool IgnoresSystemCommand(const TDrawWindowFacts& window, bool buttonDragging) {
  return IsDragging(window) || buttonDragging;
}

TCloseAction CloseQueryAction(const TDrawWindowFacts& window, bool modified,
                              bool recordProtected) {
  // Tested before the render mode, so even a batch run does not close in the middle of a drag.
  if (IsDragging(window) || (window.inputFlags & kInputTemporaryTool) != 0)
    return TCloseAction::Refuse;
  if (modified && !recordProtected && !window.renderMode) return TCloseAction::Ask;
  return TCloseAction::Close;
}

std::string MakeUntitledName() { return UntitledDocumentName(NextUntitledNumber()); }

std::string DuplicateCaption(const std::string& name, int32_t number) {
  return FormatText("%s (%d)", {name, number});
}

// ---- scroll bars and margins ---------------------------------------------------------

int32_t ZoomedExtent(int32_t extent, TRatio zoom) {
  return SaturateToInt32(extent * RatioValue(zoom));
}

TScrollBarSetup SetupScrollBar(int32_t canvas, int32_t client, TRatio zoom, int32_t margin) {
  const double z = RatioValue(zoom);
  TScrollBarSetup bar;
  // A page step in canvas points, a little less than the client: client 400 at 2/1 gives 384 / 2 =
  // 192. The small step grows with the zoom instead, here 20.
  bar.largeChange = SaturateToInt32((client - 16) / z);
  bar.maximum = SaturatingSum(int64_t{ZoomedExtent(canvas, zoom)} + 2 * int64_t{margin});
  bar.page = client;
  bar.smallChange = SaturateToInt32(z * 10);
  return bar;
}

TScrollAxis PlaceScrollAxis(int32_t position, int32_t canvas, int32_t client, TRatio zoom,
                            int32_t margin) {
  const double z = RatioValue(zoom);
  const int64_t maximum = int64_t{ZoomedExtent(canvas, zoom)} + 2 * int64_t{margin};
  TScrollAxis axis;
  // The lower limit is applied last: when canvas and margins are smaller than the client, maximum
  // - client is negative and the position must become 0.
  int64_t x = std::min<int64_t>(position, maximum - client);
  x = std::max<int64_t>(x, 0);
  axis.position = static_cast<int32_t>(x);
  // True from 1/1 upwards, compared without dividing.
  const bool margins = zoom.num >= zoom.den;
  // Part of the near margin still shows. With margin 100 and position 50 the canvas starts at
  // client coordinate 50, and the band covers 0 to 50.
  if (x < margin) {
    axis.viewOrigin = SaturatingSum(margin - x);
    axis.firstCanvas = 0;
    if (margins) {
      axis.nearStart = 0;
      axis.nearLength = axis.viewOrigin;
    }
  } else {
    axis.viewOrigin = 0;
    axis.firstCanvas = SaturateToInt32((x - margin) / z);
  }
  // The canvas ends inside the client or at its edge. Canvas 1000, client 400, margin 100 at 1/1
  // has maximum 1200 and a last position of 800: the first canvas point is 700 and the band starts
  // at 300. Its length is the whole client, so it runs past the edge.
  if (margins && x + margin + client >= maximum) {
    axis.farStart = SaturatingSum(maximum - margin - x);
    axis.farLength = client;
  }
  return axis;
}

int32_t CentreScrollPosition(int32_t maximum, int32_t canvas) {
  return SaturatingSum((int64_t{maximum} - canvas) / 2 - 32);
}

// Example: canvas 1000 at 2/1 with margin 100 has maximum 2200, giving 1100 - 1000 - 32 = 68.
int32_t ResizedScrollPosition(int32_t maximum, int32_t canvas, TRatio zoom) {
  return SaturatingSum(int64_t{maximum} / 2 - ZoomedExtent(canvas, zoom) / 2 - 32);
}

// Not limited to the bar's range; PlaceScrollAxis does that. Point 500 at 2/1, client 400, margin
// 100 gives 800 + 100 = 900, which shows canvas points 400 to 600.
int32_t ZoomScrollPosition(int32_t point, int32_t client, TRatio zoom, int32_t margin) {
  const double z = RatioValue(zoom);
  return SaturatingSum(int64_t{SaturateToInt32(point * z - client / 2.0 + 0.5)} + margin);
}

int32_t KeepCentreScrollPosition(int32_t point, int32_t client, TRatio zoom, int32_t margin) {
  return SaturatingSum(int64_t{SaturateToInt32(point * RatioValue(zoom))} + margin - client / 2);
}

// ---- zoom ------------------------------------------------------------------------------

std::optional<TRatio> FitZoom(int32_t canvasWidth, int32_t canvasHeight, int32_t clientWidth,
                              int32_t clientHeight, float angleRadians, bool allowEnlarging) {
  if (canvasWidth <= 0 || canvasHeight <= 0) return std::nullopt;
  // An angle that is infinite or not a number counts as unturned, so it cannot spread into the
  // sizes.
  const double angle = std::isfinite(angleRadians) ? angleRadians : 0.0;
  const double c = std::fabs(std::cos(angle)), s = std::fabs(std::sin(angle));
  const int64_t cw = int64_t{clientWidth} - 80, ch = int64_t{clientHeight} - 80;
  // The upright box around the turned canvas: a quarter turn makes 1000 by 500 into 500 by 1000.
  const double w = canvasWidth * c + canvasHeight * s;
  const double h = canvasWidth * s + canvasHeight * c;
  TRatio fit;
  // Compares cw / w with ch / h without dividing, and takes the smaller. Canvas 1000 by 500 in a
  // client of 680 by 480 leaves 600 by 400: 400000 exceeds 300000, so the width decides and the
  // fit is 600/1000.
  if (static_cast<double>(ch) * w > static_cast<double>(cw) * h) {
    fit = {SaturatingSum(cw), std::max(1, SaturateToInt32(w + 0.5))};
  } else {
    fit = {SaturatingSum(ch), std::max(1, SaturateToInt32(h + 0.5))};
  }
  // A client no larger than the spare border fits at the smallest zoom, like
  // any fraction below it.
  if (fit.num <= 0 || int64_t{fit.num} * 16 < fit.den) fit = {1, 16};
  if (int64_t{fit.num} > int64_t{fit.den} * 16) fit = {16, 1};
  if (!allowEnlarging && fit.num > fit.den) fit = {1, 1};
  return fit;
}

bool FitDiffers(const TDrawWindowFacts& window, TRatio zoom, const std::optional<TRatio>& fit) {
  if (IsDragging(window) || !fit) return false;
  // Equal zooms in different terms match: 2/4 and 1/2 both give 4.
  return int64_t{zoom.num} * fit->den != int64_t{zoom.den} * fit->num;
}

// A value of 1 fits at any time, 3 only during playback, and 2 not at all, since bit 0 is clear.
bool AutoFitApplies(int32_t autoSizeAdjust, bool playing) {
  return (autoSizeAdjust & 1) != 0 && ((autoSizeAdjust & 2) == 0 || playing);
}

// ---- window size and cascade --------------------------------------------------------------

TPoint CascadePosition(int32_t& counter, bool onlyWindow, const TFrameMetrics& frame) {
  // Also brings a counter from outside the range back to 0 before it is used.
  if (onlyWindow || counter < 0 || counter >= kCascadeSteps) counter = 0;
  const TPoint at{SaturatingSum(int64_t{frame.areaLeft} + frame.toolWindowWidth + kCascadeOffset * counter),
                  SaturatingSum(int64_t{frame.areaTop} + kCascadeOffset * counter)};
  counter = (counter + 1) % kCascadeSteps;
  return at;
}

int32_t CascadeStepBack(int32_t counter) {
  return counter <= 0 || counter >= kCascadeSteps ? kCascadeSteps - 1 : counter - 1;
}

void SizeForCanvas(int32_t zoomedWidth, int32_t zoomedHeight, const TFrameMetrics& frame,
                   TWindowPlacement& placement) {
  // The 80 is the same spare that FitZoom takes off the client, so a window sized here without
  // reaching the limit fits its canvas at the zoom it already has.
  placement.width = SaturatingSum(std::min<int64_t>(
      2 * int64_t{frame.frameWidth} + zoomedWidth + 80, int64_t{frame.areaWidth} - frame.frameWidth));
  placement.height = SaturatingSum(
      std::min<int64_t>(int64_t{frame.captionHeight} + 2 * int64_t{frame.frameHeight} + 80 +
                            zoomedHeight,
                        int64_t{frame.areaHeight} - frame.frameHeight));
}

void KeepInsideFrame(const TFrameMetrics& frame, TWindowPlacement& placement) {
  // The area less one edge each way, as SizeForCanvas sizes: a window of
  // the largest size stands at the area's start, over a window there, not
  // an edge's width beside it.
  const int64_t right = int64_t{frame.areaLeft} + frame.areaWidth - frame.frameWidth;
  const int64_t bottom = int64_t{frame.areaTop} + frame.areaHeight - frame.frameHeight;
  // Example: area 0 to 1000 with a frame edge of 4 ends at 996, so a window 300 wide at 900 moves
  // to 696. One wider than the area goes to its start.
  if (int64_t{placement.left} + placement.width > right)
    placement.left = SaturatingSum(std::max<int64_t>(frame.areaLeft, right - placement.width));
  if (int64_t{placement.top} + placement.height > bottom)
    placement.top = SaturatingSum(std::max<int64_t>(frame.areaTop, bottom - placement.height));
  placement.left = std::max(placement.left, frame.areaLeft);
  placement.top = std::max(placement.top, frame.areaTop);
}

void StepBackOntoCascade(const TFrameMetrics& frame, TWindowPlacement& placement) {
  const auto onto = [](int32_t at, int64_t origin) {
    // A window at or before the first cascade line stays, as stepping back must not move it
    // forward.
    if (at <= origin) return at;
    // Integer division drops the part step: origin 60 and position 140 are 80 apart, three whole
    // steps, giving 132.
    return SaturatingSum(origin + (int64_t{at} - origin) / kCascadeOffset * kCascadeOffset);
  };
  placement.left = onto(placement.left, int64_t{frame.areaLeft} + frame.toolWindowWidth);
  placement.top = onto(placement.top, frame.areaTop);
}

}  // namespace kp
