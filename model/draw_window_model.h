// The document window's decisions that need no window: the predicates every
// command asks before it touches a document (CanEditDocument, IsEventBusy,
// IsDragging, ...), the close question, the untitled names, and the view's
// arithmetic (scroll bars and margins, the zoom that fits, the size and
// cascade position of a new window). The Qt window (app/draw_window.h) fills
// a snapshot of its state and carries the answers out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "raster/geometry.h"

namespace kp {

// ---- the window's state ----------------------------------------------------------

// Bits of the canvas input's flags word that the window reads.
inline constexpr uint16_t kInputGrabberHeld = 1u << 2;   // the grabber is suppressed
inline constexpr uint16_t kInputKeyboardMove = 1u << 7;  // the move tools' keyboard mode
inline constexpr uint16_t kInputTemporaryTool = 1u << 9; // a temporary tool is active

// What the predicates read of a document window.
struct TDrawWindowFacts {
  bool renderMode = false;          // a batch run: no editing, no questions
  bool usesAlphaLayers = true;      // false while the older direct stroke procedure runs
  bool strokeLock = false;          // the document draws a stroke
  bool recorderInStroke = false;    // the recorder has a recorded stroke open
  int32_t recorderPoints = 0;       // its points
  int32_t strokePoints = 0;         // points of the current unrecorded stroke
  uint16_t inputFlags = 0;
  bool textWindowOpen = false;      // the main window's text tool window
  bool playing = false;
  bool playbackPaused = false;
  uint8_t paperLock = 0;
  bool hasFilePath = false;
};

// A stroke is being drawn or recorded.
bool IsEventBusy(const TDrawWindowFacts& window);
// The keyboard move mode of the move tools runs.
bool IsDragging(const TDrawWindowFacts& window);
// The window exists and is not dragging.
bool IsIdle(const TDrawWindowFacts* window);
bool HasFilePath(const TDrawWindowFacts* window);
// Nothing under way that paints into the work image or keeps it between
// events: no stroke, playback, drag, temporary tool, text window or lock.
bool MayReleaseWorkImage(const TDrawWindowFacts& window);
// The recorder's points of its open stroke, else the window's own count.
int32_t StrokePointCount(const TDrawWindowFacts& window);
// Whether a command may change the document now; the tests run in a fixed
// order and a refusal is silent. A null window refuses. (On true the window
// syncs the stroke settings before answering.)
bool CanEditDocument(const TDrawWindowFacts* window, bool ignorePaperLock,
                     bool allowDuringPlayback, bool onlyWhenPaused);

// Maximise, restore, minimise and close requests of the window are dropped
// while the keyboard move mode runs or a mouse button drags on the canvas.
bool IgnoresSystemCommand(const TDrawWindowFacts& window, bool buttonDragging);

// What closing the window does.
enum class TCloseAction : uint8_t {
  Refuse,  // a drag or a temporary tool is in progress
  Close,   // nothing to ask
  Ask,     // "save the changes?" first
};
// A modified document is asked about, except when its record is protected
// (such a document cannot be saved) or in render mode.
TCloseAction CloseQueryAction(const TDrawWindowFacts& window, bool modified,
                              bool recordProtected);

// The next untitled name, TextId::UntitledDocument, from the one counter of the process
// that the older player names its new canvases by: never a repeated number.
std::string MakeUntitledName();

// The captions of the windows whose documents share a display name: index 0
// is the window whose title is updated ("name (1)" when others share it),
// then each other in child order ("name (2)", "name (3)", ...).
std::string DuplicateCaption(const std::string& name, int32_t number);

// ---- scroll bars and margins ---------------------------------------------------------

// One scroll bar of the unrotated view.
struct TScrollBarSetup {
  int32_t maximum = 0;      // zoomed canvas + the two margins
  int32_t page = 0;         // the client extent
  int32_t smallChange = 0;
  int32_t largeChange = 0;
};
// canvas: the canvas extent; client: the client extent along the bar.
TScrollBarSetup SetupScrollBar(int32_t canvas, int32_t client, TRatio zoom, int32_t margin);

// Where one axis of the unrotated view stands at a bar position.
struct TScrollAxis {
  int32_t position = 0;     // the position after the limit
  int32_t viewOrigin = 0;   // client coordinate of the first canvas point
  int32_t firstCanvas = 0;  // first visible canvas point
  // The margin bands at this end and the far end (client coordinates along
  // the axis; start and length, 0 length for none). Set only at zoom 1 or
  // more: below it the view image fills them.
  int32_t nearStart = 0, nearLength = 0, farStart = 0, farLength = 0;
};
TScrollAxis PlaceScrollAxis(int32_t position, int32_t canvas, int32_t client, TRatio zoom,
                            int32_t margin);

// The bar position that centres the canvas: (maximum − canvas) / 2 − 32.
int32_t CentreScrollPosition(int32_t maximum, int32_t canvas);
// After a canvas resize: half the maximum less half the zoomed canvas, less 32.
int32_t ResizedScrollPosition(int32_t maximum, int32_t canvas, TRatio zoom);
// The bar position that shows canvas point at the middle of the client.
int32_t ZoomScrollPosition(int32_t point, int32_t client, TRatio zoom, int32_t margin);
// The bar position that keeps canvas point at the view's centre as the view
// finds it (half the client, rounded down) when a turned view is set
// straight: trunc(point × zoom) + margin − client / 2.
int32_t KeepCentreScrollPosition(int32_t point, int32_t client, TRatio zoom, int32_t margin);

// ---- zoom ------------------------------------------------------------------------------

// The zoom at which the canvas (turned by the view angle) fits the client
// less 80 pixels each way, limited to 1/16 .. 16 (and to 1/1 unless
// enlarging is allowed); none for an empty canvas. A client of 80 pixels or
// less fits at 1/16.
std::optional<TRatio> FitZoom(int32_t canvasWidth, int32_t canvasHeight, int32_t clientWidth,
                              int32_t clientHeight, float angleRadians, bool allowEnlarging);
// The zoom differs from the fit (compared cross-multiplied); never while the
// keyboard move mode runs.
bool FitDiffers(const TDrawWindowFacts& window, TRatio zoom, const std::optional<TRatio>& fit);
// AutoSizeAdjust bit 0, and bit 1 clear or the window playing.
bool AutoFitApplies(int32_t autoSizeAdjust, bool playing);
// Bit 2 keeps a fitted zoom at most 1/1.
inline bool AutoFitEnlarges(int32_t autoSizeAdjust) { return (autoSizeAdjust & 4) == 0; }

// ---- window size and cascade --------------------------------------------------------------

inline constexpr int32_t kCascadeSteps = 7;  // positions 0..6
inline constexpr int32_t kCascadeOffset = 24;

// What sizing a window to its canvas knows of the frame.
struct TFrameMetrics {
  int32_t frameWidth = 0, frameHeight = 0;  // one border
  int32_t captionHeight = 0;
  // The part of the frame's client area (no status bar) that document
  // windows may take: where it starts in the client area and its size
  // (the client area less the floating windows standing over its edges).
  int32_t areaLeft = 0, areaTop = 0;
  int32_t areaWidth = 0, areaHeight = 0;
  int32_t toolWindowWidth = 0;              // docked at the left of the area
};

struct TWindowPlacement {
  int32_t left = 0, top = 0, width = 0, height = 0;
};

// The cascade step: with onlyWindow the counter restarts at 0; the window
// goes to (tool window width + 24 × counter, 24 × counter) from the area's
// start; the counter advances, wrapping after 6.
TPoint CascadePosition(int32_t& counter, bool onlyWindow, const TFrameMetrics& frame);
// The counter one step back (0 becomes 6).
int32_t CascadeStepBack(int32_t counter);
// The outer size of a window showing the zoomed canvas with 80 pixels to
// spare, within the frame's client area.
void SizeForCanvas(int32_t zoomedWidth, int32_t zoomedHeight, const TFrameMetrics& frame,
                   TWindowPlacement& placement);
// Moves the window left and up (never past the area's start) so that it
// ends inside the area less one frame edge, and right and down where it
// starts before it: its title bar stays within reach.
void KeepInsideFrame(const TFrameMetrics& frame, TWindowPlacement& placement);
// A new window pulled back from its cascade position (KeepInsideFrame)
// steps further back onto a cascade line of each axis (a whole number of
// steps from where the cascade starts): the windows the cascade placed
// then stand level with it or a whole step apart, so none shows only a
// sliver of its title bar or its side from under another.
void StepBackOntoCascade(const TFrameMetrics& frame, TWindowPlacement& placement);

// The zoomed extent, truncated: trunc(extent × zoom).
int32_t ZoomedExtent(int32_t extent, TRatio zoom);

}  // namespace kp
