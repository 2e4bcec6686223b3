/*
 * Makes the main window's decisions apart from the window itself: where a key press goes, what the
 * status bar shows and does, which entries the window and recent lists hold, and where files lie
 * in the data folder. It keeps no state; the facts come in as arguments, and keys are passed on
 * through the two handler interfaces. A normal key press must pass RouteKeyDown before a handler
 * sees it, while system keys and releases skip that check. The status bar's hit test and its
 * layout share one table of widths.
 */
#include "model/main_frame.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "paint/font_faces.h"
#include "raster/host.h"
#include "raster/texts.h"

namespace kp {

namespace {

constexpr int kVirtualKeyTab = 0x09, kVirtualKeyReturn = 0x0D, kVirtualKeyEscape = 0x1B;

// Enter and Escape pause and resume a playing document (Ctrl+Enter steps).
bool IsPlaybackPauseKey(const TKeyFacts& facts) {
  return facts.documentPlaying && (facts.key == kVirtualKeyReturn || facts.key == kVirtualKeyEscape) &&
         (facts.modifiers & kModCtrl) == 0;
}

// The key routing's cursor refresh: only after a first press outside the
// frame's own windows.
void RefreshCursorAfterKey(IDocumentKeyHandler* document, bool mainTarget, bool autoRepeat) {
  if (!mainTarget && !autoRepeat && document) document->RefreshCursor();
}

}  // namespace

// The order of the tests decides. A busy document stops the key before its target window is looked
// at. A pause key gets past that test only: with the focus in an edit, a first Enter still stays
// there.
TKeyRoute RouteKeyDown(const TKeyFacts& facts) {
  // A replayed stroke keeps its document busy from step to step: the keys
  // that pause and resume the replay still reach it.
  if (facts.documentBusy && !IsPlaybackPauseKey(facts)) return TKeyRoute::Busy;
  if (!facts.mainWindowTarget && !facts.floatPanelTarget) return TKeyRoute::NotOurs;
  // A first press stays in an edit, and Ctrl+Tab in a page control; their
  // auto-repeats go on to the shortcuts.
  if (!facts.autoRepeat) {
    if (facts.focus == TFocusClass::Edit) return TKeyRoute::StaysInFocus;
    if (facts.focus == TFocusClass::PageControl && facts.key == kVirtualKeyTab &&
        (facts.modifiers & kModCtrl) != 0)
      return TKeyRoute::StaysInFocus;
  }
  return TKeyRoute::Dispatch;
}

bool HandleKeyDown(const TKeyFacts& facts, IShortcutKeyHandler& shortcuts,
                   IDocumentKeyHandler* document) {
  if (RouteKeyDown(facts) != TKeyRoute::Dispatch) return false;
  // Both handlers get the key, the shortcuts first. With a document its answer is the result; the
  // shortcuts' answer counts only without one.
  bool handled = shortcuts.HandleShortcutKey(facts.key, facts.modifiers);
  if (document) handled = document->HandleDocumentKey(facts.key, facts.autoRepeat);
  RefreshCursorAfterKey(document, facts.mainWindowTarget, facts.autoRepeat);
  return handled;
}

bool HandleSysKeyDown(const TKeyFacts& facts, IShortcutKeyHandler& shortcuts,
                      IDocumentKeyHandler* document) {
  // The cursor is refreshed before anyone handles the key. Unlike in HandleKeyDown, the document
  // comes first and the shortcuts get only what it leaves.
  RefreshCursorAfterKey(document, facts.mainWindowTarget, facts.autoRepeat);
  if (document && document->HandleSysKey(facts.key, facts.autoRepeat)) return true;
  return shortcuts.HandleShortcutKey(facts.key, facts.modifiers);
}

bool HandleKeyUp(IDocumentKeyHandler* document) {
  // The two false arguments make the refresh depend on nothing but a document being there.
  RefreshCursorAfterKey(document, false, false);
  return false;
}

// ---- the status bar ---------------------------------------------------------------

std::array<int32_t, kStatusPanelCount> StatusPanelWidths(int32_t barWidth) {
  // The fixed panels add up to 480, and panel 3 takes the rest: 520 on a bar of 1000. On a bar
  // narrower than 480 it shrinks to 0 and the panels after it run past the bar's end.
  return {64, 64, 128, std::max<int32_t>(0, barWidth - 480), 32, 80, 112};
}

// Only x is tested; y is the caller's concern. Each panel includes its left edge and not its
// right: on a bar of 1000, x = 775 is in panel 3 and 776 in panel 4. A panel of width 0 is never
// hit. The rectangle may be null and is written only on a hit.
uint8_t PanelAtPoint(TPoint point, int32_t barWidth, int32_t barHeight, TRectXYWH* rect) {
  if (point.x < 0) return kNoPanel;
  int32_t left = 0;
  const auto widths = StatusPanelWidths(barWidth);
  for (int i = 0; i < kStatusPanelCount; ++i) {
    if (point.x < left + widths[i]) {
      if (rect) *rect = {left, 0, widths[i], barHeight};
      return static_cast<uint8_t>(i);
    }
    left += widths[i];
  }
  return kNoPanel;
}

// The first three panels need a document for their popup; the stretching panel 3 and any number
// outside the bar do nothing.
TPanelClick PanelClickAction(uint8_t panel, bool haveDocument) {
  switch (panel) {
    case 0:
    case 1:
    case 2:
      return haveDocument ? TPanelClick::Popup : TPanelClick::Nothing;
    case 4:
      return TPanelClick::ReopenTablet;
    case 5:
    case 6:
      return TPanelClick::Popup;
    default:
      return TPanelClick::Nothing;
  }
}

std::string ZoomText(double percent) { return FormatText(TextId::StatusZoom, {percent}); }

// The angle is shown with its sign reversed: 30 reads as -30.
std::string AngleText(double degrees) {
  // + 0.0 turns the negated zero into zero: no "-0.0".
  return FormatText(TextId::StatusAngle, {-degrees + 0.0, Text(TextId::StatusDegree)});
}

std::string CanvasSizeText(int32_t width, int32_t height) {
  return FormatText(TextId::StatusCanvasSize, {width, Text(TextId::StatusTimes), height});
}

std::string MemoryText(TMemoryLabel label, uint64_t bytes) {
  const TextId labels[] = {TextId::StatusMemoryTotal, TextId::StatusMemoryLayers,
                           TextId::StatusMemoryUndo};
  // The label is used as an index, so the table above must follow the order of TMemoryLabel.
  const char* name = Text(labels[static_cast<int>(label)]);
  constexpr uint64_t kKB = 1024, kMB = kKB * 1024, kGB = kMB * 1024;
  const double v = static_cast<double>(bytes);
  // Each limit still belongs to the smaller unit: 1024 bytes are shown as bytes, 1025 as KB, and
  // exactly 1 MB as 1024 KB.
  if (bytes <= kKB) return FormatText(TextId::StatusMemoryBytes, {name, bytes});
  if (bytes <= kMB) return FormatText(TextId::StatusMemoryKB, {name, v / kKB});
  if (bytes <= kGB) return FormatText(TextId::StatusMemoryMB, {name, v / kMB});
  return FormatText(TextId::StatusMemoryGB, {name, v / kGB});
}

std::string TabletStateText(bool open) {
  return Text(open ? TextId::StatusTabletOn : TextId::StatusTabletOff);
}

std::string TabletTypeText(int32_t tabletType) {
  // Counted from 1 for the user; widening before the addition keeps the largest int32_t from
  // overflowing.
  return FormatText(TextId::StatusTabletType, {static_cast<int64_t>(tabletType) + 1});
}

std::string CoordinateModeText(bool tabletCoordinates) {
  return Text(tabletCoordinates ? TextId::StatusTabletCoordinates
                                : TextId::StatusSystemCoordinates);
}

std::string LongHint(std::string_view hint) {
  // Only the first bar separates: "Pen|Draws|x" gives "Draws|x". A hint without a bar is returned
  // whole, and one ending at its first bar gives an empty text.
  const size_t bar = hint.find('|');
  return std::string(bar == std::string_view::npos ? hint : hint.substr(bar + 1));
}

std::string SizePanelText(uint8_t mode, const TSizeFacts* document) {
  if (!document) return {};
  // The mode is a plain byte; a value that matches no case leaves the switch and gives an empty
  // text.
  switch (static_cast<TSizeMode>(mode)) {
    case TSizeMode::Size:
      return CanvasSizeText(document->width, document->height);
    case TSizeMode::Memory:
      return MemoryText(TMemoryLabel::Total, document->total);
    case TSizeMode::LayerMemory:
      return MemoryText(TMemoryLabel::Layers, document->layers);
    case TSizeMode::UndoMemory:
      return MemoryText(TMemoryLabel::Undo, document->undo);
  }
  return {};
}

// ---- the window list and the recent files ----------------------------------------

std::vector<TWindowListEntry> WindowListEntries(const std::vector<std::string>& captions,
                                                int active) {
  std::vector<TWindowListEntry> entries;
  // Entries past the limit are left out, so an active window beyond it, or an active index of -1,
  // leaves no entry marked.
  for (size_t i = 0; i < captions.size() && i < kMaxListEntries; ++i)
    entries.push_back({captions[i], static_cast<int>(i) == active});
  return entries;
}

int FindWindowCaption(const std::vector<std::string>& captions, std::string_view caption) {
  // Folds the letters A to Z only; other bytes must match exactly. "A.PNG" finds "a.png", and of
  // equal captions the first wins.
  auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
  for (size_t i = 0; i < captions.size(); ++i)
    if (std::ranges::equal(captions[i], caption, {}, lower, lower)) return static_cast<int>(i);
  return -1;
}

void AddRecentFile(std::vector<std::string>& files, const std::string& path) {
  if (path.empty()) return;
  // Removing the path before it is inserted moves a known file to the front instead of listing it
  // twice: adding c to a, b, c gives c, a, b. The comparison is exact, case included, and the
  // resize drops the oldest entries.
  std::erase(files, path);
  files.insert(files.begin(), path);
  if (files.size() > kMaxListEntries) files.resize(kMaxListEntries);
}

// ---- data folder ------------------------------------------------------------------

std::string FontAliasFileIn(std::string_view dataFolder) {
  std::string path(dataFolder);
  // An empty folder gets no slash, which would make the path start at the root; the result is then
  // relative.
  if (!path.empty() && path.back() != '/') path += '/';
  return path + "fonts/kestrelpad-fonts.conf";
}

std::string HelpFileIn(std::string_view dataFolder, bool chinese) {
  std::string path(dataFolder);
  if (!path.empty() && path.back() != '/') path += '/';
  return path + (chinese ? "help/zh_CN/index.html" : "help/ja/index.html");
}

bool UseDataFolderFontAliases(std::string_view dataFolder) {
  const std::string path = FontAliasFileIn(dataFolder);
  std::error_code error;
  // An empty folder is refused because its relative path would be looked up in the current
  // directory. With the error code, a failed lookup gives false instead of an exception, and the
  // alias file in use stays as it was.
  if (dataFolder.empty() || !std::filesystem::is_regular_file(path, error)) return false;
  SetFontAliasFile(path);
  return true;
}

}  // namespace kp
