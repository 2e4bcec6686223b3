// The main window's commands as data: one row per action with its name,
// category, caption, shortcut and update rule, the rules evaluated over a
// snapshot of the program's state, the menu tree that shows the actions, and
// the dispatcher that runs an action's handler only while its rule allows
// it. The Qt side (app/main_commands.h) makes one QAction per row, fills the
// snapshot and binds the handlers; nothing here knows a window.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/draw_window_model.h"

namespace kp {

enum class TextId : uint16_t;

// Shortcut words: the key code in the low byte, the modifiers above.
inline constexpr uint16_t kScShift = 0x2000;
inline constexpr uint16_t kScCtrl = 0x4000;
inline constexpr uint16_t kScAlt = 0x8000;

// Row flags.
inline constexpr uint8_t kCmdHidden = 1;          // never shown in a menu
inline constexpr uint8_t kCmdProductCaption = 2;  // caption formatted with the product name
inline constexpr uint8_t kCmdSiteCaption = 4;     // caption formatted with the web site name

// The update rules; the names say what enables the action.
enum class TCommandRule : uint8_t {
  Always, Unavailable, NoCapture, Idle, HasWindow, Edit, EditLockFree, EditAnyTime,
  Savable, SavableWithPathOrChanges, Revert, SaveEvents, StopRecording, ClipboardImage, Print,
  Undo, Redo, UndoClear, Cut, CopyLayer, PasteNew, Delete, Dens2A, ImageCanvasColor,
  UseSelection, UseSelectionLockFree, SelectionEnabled, SelectionOutline,
  NewLayer, DeleteLayer, LayerFromSelection, ProtectAlpha, MergeDown, MergeVisible,
  MergeVisibleFlat, Link, Unlink, MergeLinkGroup, DeleteLinkGroup, TrimLayer,
  ShowOnlyLayer, ShowAllLayers, HideAllLayers, DeleteMask, TrimMask, MaskOptions,
  ZoomNotOne, FitDiffers, SizeToCanvas, Grid, ViewCanvasColor, ViewPattern, Antialias,
  EventPause, EventStep, EventStop, Wait, ToolBox, DockView, Arrange, LangJapanese,
  LangEnglish, FilterRepeat, PasteIntoLayer,
};

struct TCommandEntry {
  const char* name;        // "ActFileNew"
  const char* category;    // "file", ...; "" for none
  TextId caption;          // kNoText: rawCaption (the obsolete rows)
  const char* rawCaption;  // null or the obsolete row's own caption
  uint16_t shortcut;       // 0 for none
  TCommandRule rule;
  uint8_t flags;
  const char* suffix;      // shown after a tab, right-aligned ("\tInsert"), or null
  int8_t arg;              // the wait entry, the dock view, the new layer's blend row
};

// The 207 rows.
std::span<const TCommandEntry> CommandTable();
// The row of a name, or null.
const TCommandEntry* FindCommand(std::string_view name);
int32_t CommandIndex(std::string_view name);
// The caption as a menu shows it: the text (formatted with the product or
// site name where the row says so) and the row's suffix.
std::string CommandCaption(const TCommandEntry& cmdEntry);
// The web site name the captions and the protect question insert.
const char* MakerSiteName();

// ---- the state snapshot ----------------------------------------------------------

// What the rules read of the active document (absent without one).
struct TCommandDocument {
  TDrawWindowFacts window;
  bool modified = false;
  bool maximised = false;
  bool recordProtected = false;  // the document plays a protected record
  bool recording = false;        // its event record records
  bool newFormatPlayback = false;
  bool canUndo = false, canRedo = false;  // of the current layer
  bool useSelection = true;      // the document uses its selection
  bool hasSelection = false;     // the current mask has content
  bool hasCurrentMask = true;
  int32_t layerCount = 1;
  int32_t visibleLayerCount = 1;
  bool currentLayerVisible = true;
  int32_t maskCount = 1;
  bool layerProtectsAlpha = false;
  bool canLayerFromSelection = false;
  bool canMergeDown = false;
  bool canMergeVisible = false, canMergeVisibleFlat = false;
  bool canLink = false, canUnlink = false;
  bool canMergeLinkGroup = false, canDeleteLinkGroup = false;
  bool layerExceedsCanvas = false, maskExceedsCanvas = false;
  bool zoomIsOne = true;
  bool fitDiffers = false;
  bool selectionOutline = false;
  bool grid = false;
  bool showBackgroundColor = true, showPattern = false;
  bool backgroundWhite = true;
  bool antialias = false;
};

struct TCommandState {
  std::optional<TCommandDocument> document;
  int32_t documentCount = 0;
  bool clipboardHasImage = false;
  bool clipboardHasDib = false;
  bool hasPrinter = false;
  // The settings give the addresses of the home page and of the upload page.
  bool hasHomePage = false, hasUploadPage = false;
  bool strokeProtectsAlpha = false;   // the current stroke's flag
  bool hasLastFilter = false;
  std::string repeatCaption;          // the repeat command's caption of the moment
  int32_t eventWait = 0;
  int32_t uiLanguage = 0;
  bool toolBoxVisible = true;
  // The dock views' states in the order of the window commands (index 1 the
  // options view .. 10 the loupe): 0 shown, 1 hidden, 2 rolled up, 3 no parent.
  std::array<uint8_t, 11> dockViewStates{};
};

// The enabling tests the rules are built from.
bool CmdNoCapture(const TCommandState& state);
bool CmdIdle(const TCommandState& state);
bool CmdEdit(const TCommandState& state, bool ignorePaperLock, bool allowPlayback, bool requirePause);
bool CmdSavable(const TCommandState& state);
// The selection may be used: edit (lock as asked), a selection, no keyboard move.
bool CmdCanUseSelection(const TCommandState& state, bool ignorePaperLock);
// The new-layer test: a window that does not play, paper lock not 1, room for a layer.
bool CmdCanNewLayer(const TCommandState& state);

struct TCommandUpdate {
  bool enabled = true;
  bool checked = false;
  bool checkable = false;
};
TCommandUpdate UpdateCommand(const TCommandEntry& cmdEntry, const TCommandState& state);

// The wait level a wait entry sets (-1: none) and the entry a level checks.
int32_t WaitOfEntry(int32_t entry);
int32_t WaitEntryOfLevel(int32_t level);

// ---- the dispatcher ---------------------------------------------------------------

// Runs the handlers bound to names. An action runs only while its rule
// enables it in the snapshot of that moment, so a direct call of a
// disabled command (a panel button, a document key) changes nothing.
class TCommandDispatcher {
 public:
  using THandler = std::function<void(const TCommandEntry&)>;
  explicit TCommandDispatcher(std::function<TCommandState()> snapshot)
      : snapshot_(std::move(snapshot)) {}
  void Bind(std::string_view name, THandler handler);
  bool IsBound(std::string_view name) const;
  // True when the handler ran.
  bool Execute(std::string_view name);
  TCommandState Snapshot() const { return snapshot_(); }

 private:
  std::function<TCommandState()> snapshot_;
  std::vector<THandler> handlers_ = std::vector<THandler>(CommandTable().size());
};

// ---- the menu tree ---------------------------------------------------------------

// One node: an action, a separator, a submenu or an anchor the frame fills
// (the recent files, the window list).
struct TMenuNode {
  enum class Kind : uint8_t { Action, Separator, Submenu, RecentFiles, WindowList };
  Kind kind = Kind::Action;
  const char* action = nullptr;  // Action
  TextId caption{};              // Submenu, or an item caption that replaces the action's
  bool ownCaption = false;
  uint16_t itemShortcut = 0;     // an item shortcut beside the action's (Ctrl+W)
  std::vector<TMenuNode> children;
};
// The menu bar: its top-level submenus in order.
const std::vector<TMenuNode>& MainMenuTree();

// ---- status-bar popups --------------------------------------------------------------

struct TZoomItem {
  const char* name;   // "MenuZoom03_02"
  const char* caption;
  int32_t numerator, denominator;
};
std::span<const TZoomItem> ZoomPopupItems();
// The zoom item checked at a ratio (within 0.0001), or -1.
int32_t CheckedZoomItem(double ratio);
// The rotation item (0, -90, -180, -270) checked at an angle, or -1.
int32_t CheckedRotationItem(double angle);
inline constexpr std::array<int32_t, 4> kRotationItemAngles{0, -90, -180, -270};

}  // namespace kp
