// The main window's decisions that need no window: how a key press is routed
// before the menus see it, which status panel lies under a point, the status
// texts, the window list and the recent files. The Qt frame (app/main_form.h)
// gathers the facts and carries the decisions out.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "raster/geometry.h"

namespace kp {

// ---- key routing ------------------------------------------------------------------

// The tool window's shortcut keys; the default handles none.
class IShortcutKeyHandler {
 public:
  virtual ~IShortcutKeyHandler() = default;
  // A key (virtual key code) with the modifier state (kModShift, ...);
  // true when it was a shortcut.
  virtual bool HandleShortcutKey(int key, int32_t modifiers) { return false; }
};

// The active document window's keys; the defaults handle none.
class IDocumentKeyHandler {
 public:
  virtual ~IDocumentKeyHandler() = default;
  // A key pressed; its answer replaces the shortcut handler's.
  virtual bool HandleDocumentKey(int key, bool autoRepeat) { return false; }
  // A key pressed with Alt (or F10).
  virtual bool HandleSysKey(int key, bool autoRepeat) { return false; }
  // The cursor is shown again for where the mouse is now.
  virtual void RefreshCursor() {}
};

// The class of the focused control as the routing sees it.
enum class TFocusClass : uint8_t { Other, Edit, Memo, PageControl };

// What the main window knows about a key press.
struct TKeyFacts {
  int key = 0;             // virtual key code
  int32_t modifiers = 0;   // kModShift | kModAlt | kModCtrl held
  bool autoRepeat = false;
  bool documentBusy = false;       // the active document's events are busy
  bool documentPlaying = false;    // the active document plays a record
  bool mainWindowTarget = false;   // the active document window, the frame or its area
  bool floatPanelTarget = false;   // a floating panel of the tool window
  TFocusClass focus = TFocusClass::Other;
};

// Where a key press goes before the shortcut and document handlers run.
enum class TKeyRoute : uint8_t {
  Busy,          // the active document is busy: not handled
  NotOurs,       // a window of no concern to the main window: not handled
  StaysInFocus,  // the focused edit (or page control, Ctrl+Tab) keeps it
  Dispatch,      // the shortcut and the document handlers get it
};
TKeyRoute RouteKeyDown(const TKeyFacts& facts);

// The key-down pre-dispatch: true when handled (the key goes no further).
// document is the active document window's handler, or null without one.
bool HandleKeyDown(const TKeyFacts& facts, IShortcutKeyHandler& shortcuts,
                   IDocumentKeyHandler* document);
// The same for a key pressed with Alt: the document first, then the shortcuts.
bool HandleSysKeyDown(const TKeyFacts& facts, IShortcutKeyHandler& shortcuts,
                      IDocumentKeyHandler* document);
// A key released: the cursor may change; never handled.
bool HandleKeyUp(IDocumentKeyHandler* document);

// ---- the status bar ---------------------------------------------------------------

inline constexpr int kStatusPanelCount = 7;
inline constexpr uint8_t kNoPanel = 255;
// The panels' widths for a bar of the given width: panel 3 takes what the
// six fixed ones leave (none on a narrow bar).
std::array<int32_t, kStatusPanelCount> StatusPanelWidths(int32_t barWidth);
// The panel under x (0..6), with its rectangle (left, 0, width, bar height);
// kNoPanel beside all of them (rect untouched).
uint8_t PanelAtPoint(TPoint point, int32_t barWidth, int32_t barHeight, TRectXYWH* rect);
// Which panels open a popup on a left click: 0 to 2 only with a document; 4
// re-opens the tablet; 3 does nothing.
enum class TPanelClick : uint8_t { Nothing, Popup, ReopenTablet };
TPanelClick PanelClickAction(uint8_t panel, bool haveDocument);

// Panel texts.
std::string ZoomText(double percent);
std::string AngleText(double degrees);  // shown negated
std::string CanvasSizeText(int32_t width, int32_t height);
enum class TMemoryLabel : uint8_t { Total, Layers, Undo };
std::string MemoryText(TMemoryLabel label, uint64_t bytes);
std::string TabletStateText(bool open);
std::string TabletTypeText(int32_t tabletType);
std::string CoordinateModeText(bool tabletCoordinates);
// The long part of a hint: after the first '|', or all of it without one.
std::string LongHint(std::string_view hint);

// What panel 2 shows (StatusSizeMode).
enum class TSizeMode : uint8_t { Size = 0, Memory = 1, LayerMemory = 2, UndoMemory = 3 };
struct TSizeFacts {
  int32_t width = 0, height = 0;
  uint64_t total = 0, layers = 0, undo = 0;
};
// Empty without a document.
std::string SizePanelText(uint8_t mode, const TSizeFacts* document);

// ---- the window list and the recent files ----------------------------------------

inline constexpr size_t kMaxListEntries = 9;

struct TWindowListEntry {
  std::string caption;
  bool checked = false;
};
// The entries of the window list: the captions in the frame's child order,
// at most nine, the active child's checked. active < 0: none is.
std::vector<TWindowListEntry> WindowListEntries(const std::vector<std::string>& captions,
                                                int active);
// The child of a chosen caption, compared without regard to (ASCII) case;
// -1 when none has it.
int FindWindowCaption(const std::vector<std::string>& captions, std::string_view caption);

// The recent files: newest first, each path once, at most nine.
void AddRecentFile(std::vector<std::string>& files, const std::string& path);

// ---- data folder ------------------------------------------------------------------

// The font alias file of a data folder (with or without a trailing '/').
std::string FontAliasFileIn(std::string_view dataFolder);
// Names the data folder's alias file as the program's when the file is
// there; false (and nothing changed) when it is not.
bool UseDataFolderFontAliases(std::string_view dataFolder);
// The help of a language in a data folder: help/ja/index.html or
// help/zh_CN/index.html (with or without the folder's trailing '/').
std::string HelpFileIn(std::string_view dataFolder, bool chinese);

}  // namespace kp
