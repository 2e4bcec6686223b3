// The main window's commands on Qt: one QAction per row of the command table
// (model/command_table.h), the menu bar built from its menu tree, the
// update pass (a timer while the program runs and each menu's aboutToShow),
// the execute handlers bound to the table's dispatcher, and the status
// bar's popups run through the kit's menu runner.
#pragma once

#include <QKeySequence>
#include <QObject>
#include <QPoint>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/menu_entries.h"
#include "model/command_table.h"
#include "model/preferences.h"

class QAction;
class QMenu;
class QMenuBar;

namespace kp {

class TDrawWindow;
class TMainForm;

// The key sequence of a shortcut word (the keypad's keys with
// Qt::KeypadModifier); empty for a key Qt has no name for.
QKeySequence KeySequenceOfShortcut(uint16_t shortcut);
struct TResolutionValue;
// The resolution dialog's OK: a new size resamples (recorded); a new
// resolution alone is stored unrecorded and marks the window modified.
bool ApplyResolutionChange(TDrawWindow& window, const TResolutionValue& value);
// The menu's right-aligned text of a shortcut word (ShortCutText with the
// platform's key names).
std::string MenuShortCutText(uint16_t shortcut);

// "Is there a printer": asked of the print system once and kept; asked
// again after Forget (the print dialogs closed) or once a new lookup is set.
class TPrinterQuery {
 public:
  TPrinterQuery& operator=(std::function<bool()> lookup) {
    lookup_ = std::move(lookup);
    known_.reset();
    return *this;
  }
  bool operator()() const {
    if (!known_) known_ = lookup_ && lookup_();
    return *known_;
  }
  void Forget() { known_.reset(); }

 private:
  std::function<bool()> lookup_;
  mutable std::optional<bool> known_;
};

class TMainCommands final : public QObject {
 public:
  explicit TMainCommands(TMainForm& form);
  ~TMainCommands() override;

  // The menu bar from the tree; hands back the File menu, its recent-files
  // submenu, and the menu (with its anchor) that lists the document windows.
  void BuildMenuBar(QMenuBar& bar, QMenu*& fileMenu, QMenu*& recentMenu, QMenu*& windowListMenu,
                    QAction*& windowListAnchor);

  QAction* Action(std::string_view name) const;
  // Whether an action has an execute handler (the empty ones have none).
  bool HasHandler(std::string_view name) const { return dispatcher_.IsBound(name); }
  // A command as a menu pick, a panel button or a document key runs it:
  // nothing while its update says no. True when its handler ran.
  bool Execute(std::string_view name);
  // Enabled states, check marks and the repeat caption from one snapshot.
  void UpdateAll();
  TCommandState Snapshot() const;
  // The check mark the last update gave an action (what a handler sees).
  bool LastChecked(std::string_view name) const;

  // ---- what the handlers reach outside (tests replace them) ----
  TPrinterQuery hasPrinter;
  std::function<bool()> clipboardHasImage;
  std::function<bool(std::string_view path)> shellOpen;
  std::function<bool(std::string_view url)> navigateUrl;
  // The help file's path (the program's data folder).
  std::function<std::string()> helpFilePath;
  // The tool window's dock views: the state of view 1..10 (0 shown) and
  // the command's effect; whether the tool window is shown and its toggle.
  std::function<uint8_t(int32_t view)> dockViewState;
  std::function<void(int32_t view, bool rollUp)> showDockView;
  std::function<bool()> toolBoxVisible;
  std::function<void()> toggleToolBox;
  std::function<void()> resetPanelPositions;
  // The tablet (absent here: the popups' entries are disabled).
  std::function<bool()> tabletAvailable;
  // After the preferences: the tool window reloads its cursors and gives
  // its popup value fields the slider direction of the settings.
  std::function<void()> reloadToolCursors;
  std::function<void(bool vertical)> applySliderOrientation;

  // ---- the forwarding commands ----
  // The help file through the shell; a missing file, or one the shell does
  // not open, warns with its path. True when it opened.
  bool ShowHelp();
  // The pages of the settings' "web" values homePageUrl and uploadPageUrl;
  // there is no address by default, and the commands stay greyed.
  bool OpenHomePage();
  bool OpenUploadPage();
  std::string HomePageUrl() const;
  std::string UploadPageUrl() const;
  // The preferences dialog for the active document window (null without
  // one); then the cursors and the slider direction are applied again.
  // False when the dialog could not be made.
  bool ShowPreferences();
  // The image size and resolution dialogs of the active window while it may
  // be edited; true when the dialog was confirmed and what changed applied.
  bool ChangeImageSize();
  bool ChangeResolution();
  // The document's background colour (recorded) while it may be edited.
  bool SetCanvasColor(uint32_t colour);

  // ---- status-bar popups ----
  // The popup of a panel (0 zoom, 1 rotation, 2 size, 5 tablet type, 6 tablet
  // mode) as a menu model with its handlers; empty for other panels.
  TPopupMenuModel PanelPopup(int32_t panel);
  // Shows it at a screen point through the menu runner.
  void OpenPanelPopup(int32_t panel, QPoint at);

  // ---- window arrangement ----
  void TileSideBySide();
  void TileAboveEachOther();
  void Cascade();
  void ArrangeIcons();
  void MinimizeAll();

 private:
  void BindHandlers();
  void BindFileCommands();
  void BindEditCommands();
  void BindLayerCommands();
  void BindSelectionAndViewCommands();
  void BindPlaybackWindowHelpCommands();
  void BindFilterCommands();
  // Printing, the printer set-up and the scanner (app/device_commands.cpp).
  void BindDeviceCommands();
  QMenu* BuildMenu(QMenu* menu, const std::vector<TMenuNode>& nodes, QMenu*& recentMenu,
                   QMenu*& windowListMenu, QAction*& windowListAnchor);
  TDrawWindow* Window() const;

  TMainForm& form_;
  TPreferencesMemory preferencesMemory_;
  TCommandDispatcher dispatcher_;
  std::vector<QAction*> actions_;
  std::vector<char> lastChecked_;
  QTimer updateTimer_;
};

}  // namespace kp
