// The main window: a multiple-document frame holding the document windows,
// with the status bar, the 50 ms timer, the window list and the recent files.
// It routes keys before the menus (the bottom handler of the kit's capture
// stack), runs every modal dialog and the text window (TDialogRunner), opens
// the command line's paths at its first activation and decides whether the
// program may close.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "widgets/capture_stack.h"
#include "widgets/dialog_runner.h"
#include "widgets/dock_frame.h"
#include "widgets/frame_links.h"
#include "widgets/kit_control.h"
#include "widgets/menu_runner.h"

class QMdiArea;
class QMdiSubWindow;
class QMenu;

namespace kp {

class CAppProfile;
struct DialogMemory;
class ISettings;
class TMainCommands;
class TStatusPanels;

class TMainForm final : public QMainWindow,
                        public ICaptureHandler,
                        public IStatusLine,
                        public IDockFrame {
  Q_OBJECT

 public:
  struct TSetup {
    std::string title;                // BuildTitle
    bool renderMode = false;          // closing is always allowed
    std::vector<std::string> paths;   // opened at the first activation
    // Shows the dialogs the frame lets through (nullptr: exec).
    IModalRunner* dialogs = nullptr;
  };
  TMainForm(CAppProfile& profile, TSetup setup);
  ~TMainForm() override;

  // Opens a document (a path of the command line, a dropped file, a recent
  // entry, a later start's hand-over); returns its window or null. The
  // default is OpenDocument (app/document_open.h).
  std::function<QWidget*(const std::string& path)> openDocument;
  // The tool window (null: the quiet defaults).
  // It holds its floating panels above this window (they are this window's
  // children) until another one, or none, is set.
  void SetToolWindow(IFrameToolWindow* toolWindow);
  IFrameToolWindow& ToolWindow() const { return *toolWindow_; }

  // ---- accessors ------------------------------------------------------------------
  QMdiArea& Area() const { return *area_; }
  // The cascade position of the next new document window, 0..6.
  int32_t& DocumentCascade() { return documentCascade_; }
  // The window of the frame's current sub-window, or null.
  QWidget* ActiveDocument() const;
  // Its frame interface, or null.
  IFrameDocument* ActiveFrameDocument() const;
  TDialogRunner& Dialogs() { return *dialogs_; }
  const std::vector<std::string>& RecentFiles() const { return recentFiles_; }
  void AddRecentFile(const std::string& path);
  void RemoveRecentFile(const std::string& path);
  CAppProfile& Profile() const { return profile_; }
  bool RenderMode() const { return setup_.renderMode; }
  TStatusPanels& StatusPanels() const { return *panels_; }
  QMenu& WindowMenu() const { return *windowMenu_; }
  // The commands: actions, menus, their update pass and the status-bar popups.
  TMainCommands& Commands() const { return *commands_; }
  bool FirstActivationPending() const { return firstActivationPending_; }
  // The documents the program starts with (the start document, or those of
  // the command line) are sized for their canvases again whenever the
  // document area changes, until the person moves or sizes their windows: a
  // window manager gives the frame its size only after the program placed
  // them in the frame's first, smaller area.
  void KeepFittedToCanvas(QMdiSubWindow* document);
  uint8_t StrokeEngine() const { return strokeEngine_; }
  // The stroke procedure of new strokes switches between the classic stroke
  // (1) and the stroke manager (2); the active document window takes it
  // unless it draws or plays.
  void ToggleStrokeEngine();
  // A menu of the menu bar is open (its popups' own menus do not count).
  bool InMenuBarLoop() const { return !openBarMenus_.empty(); }
  // The canvas point under the cursor and the time of the last stroke
  // input (milliseconds), which stroke input keeps for the status bar and
  // playback timing.
  void SetCanvasCursor(int32_t x, int32_t y) { canvasCursor_ = {x, y}; }
  std::pair<int32_t, int32_t> CanvasCursor() const { return canvasCursor_; }
  void NoteStrokeInputTime();
  int64_t StrokeInputTime() const { return strokeInputTime_; }
  // The last values of the dialogs for this run: the application's, which
  // its filter dialogs keep too (the frame's own without those).
  DialogMemory& DialogMemories();
  uint8_t StatusSizeMode() const { return statusSizeMode_; }
  void SetStatusSizeMode(uint8_t mode);

  // ---- documents --------------------------------------------------------------------
  // Adds a document window as a sub-window and makes it current.
  QMdiSubWindow* AddDocumentWindow(QWidget* window);
  // The document windows' frames in the order they were made (the area
  // itself lists them by their last use).
  QList<QMdiSubWindow*> DocumentsInOrder() const;
  // A document window made the front one and shown (restored from its
  // icon, the frame too), e.g. before a question about it.
  void BringDocumentForward(QWidget* document);

  // ---- start and end ------------------------------------------------------------------
  // Shows the frame maximised or normal, as placed.
  void ShowPlaced();
  // Runs once: the tool window finishes its start-up, then the paths open in
  // order. Runs at the first activation, at the latest from a zero-delay
  // timer once the event loop runs.
  void FirstActivation();
  // The window's placement into the settings.
  void StorePlacement(CAppProfile& profile) const;
  // The part of the document area (in its viewport's coordinates) that the
  // floating windows standing over its left and right edges leave free:
  // where document windows are placed, sized, tiled and cascaded. The whole
  // area when that part would be too narrow to work in.
  QRect FreeDocumentArea() const;
  // The document windows that a floating window covers move and shrink
  // into the free part of the document area (when that part is wide
  // enough).
  void FitDocumentsBesidePanels();

  // ---- the window list ------------------------------------------------------------
  // Fills the window list: every document window's caption in child order,
  // at most nine, the current one checked.
  void UpdateWindowMenu();
  // A chosen caption: its window becomes current, restored when minimised.
  void WindowListChosen(const std::string& caption);

  // ---- status bar -----------------------------------------------------------------
  void SetStatusText(const std::string& text, int panel);
  void ShowZoom(double percent);
  void ShowAngle(double degrees);
  void UpdateSizePanel();
  void ShowTabletType(int32_t type);
  void ShowCoordinateMode(bool tabletCoordinates);
  // A left click on the status bar at a point of it: the panel's popup.
  void StatusBarClicked(QPoint at, Qt::MouseButton button);
  // Opens a panel's popup centred on it at the bar's top edge (screen
  // coordinates); the menus come with their own part of the program.
  std::function<void(int panel, QPoint at)> openPanelPopup;

  // The timer's work: the size panel, the tablet panel, the documents' ticks.
  void TimerStep();

  // IStatusLine: the long part of hints in panel 3.
  void ShowHint(const QString& text) override;

  // IDockFrame: what the floating tool windows ask of the frame.
  QWidget* FrameWindow() override { return this; }
  bool DocumentAreaRect(QRect& rect) const override;
  QWidget* CurrentDocument() const override { return ActiveDocument(); }
  void FocusFrame() override;

  // ICaptureHandler: the key routing before the menus.
  bool CaptureMessage(const TCaptureMessage& message) override;
  bool CaptureShortCutFor(const QKeyEvent& key, QObject* target) override;

  // The key pre-dispatch of one key press for a target; true when handled.
  bool KeyPreDispatch(const QKeyEvent& key, QObject* target);

 signals:
  // The program may close and the frame closes: the event loop ends.
  void Closed();
  // A menu of the menu bar opened, or the last one closed.
  void MenuBarLoopChanged(bool inLoop);

 protected:
  bool event(QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  void ApplicationStateChanged(Qt::ApplicationState state);
  // The current document went down to its icon: the one used last before
  // it that is still shown comes to the front.
  void BringLastUsedForward();
  bool IsMainWindowTarget(const QWidget* target) const;
  TKeyFacts FactsOf(const QKeyEvent& key, QObject* target) const;
  void ApplyPlacement();
  // The document area moved or changed its size: once the events of the
  // change are through, a built-in panel arrangement follows it.
  void AreaChanged();
  bool areaChangePending_ = false;
  void RefitStartDocument();
  void NoteStartPlaces();
  // The part of the document area beside the floating windows; false when
  // it is too narrow to work in.
  bool AreaBesidePanels(QRect& free) const;
  // The documents of the start (the start document, or those the command
  // line opened) while they keep the place the program gave them, each
  // with that place and its cascade position.
  struct TStartDocument {
    QPointer<QMdiSubWindow> sub;
    QRect place;
    int32_t cascade = 0;
  };
  std::vector<TStartDocument> startDocuments_;
  void RebuildRecentMenu();

  CAppProfile& profile_;
  TSetup setup_;
  QMdiArea* area_ = nullptr;
  TStatusPanels* panels_ = nullptr;
  QMenu* fileMenu_ = nullptr;
  QMenu* recentMenu_ = nullptr;
  QMenu* windowMenu_ = nullptr;
  QAction* windowListAnchor_ = nullptr;
  std::unique_ptr<TMainCommands> commands_;
  QTimer timer_;
  std::unique_ptr<TDialogRunner> dialogs_;
  IModalRunner* previousRunner_ = nullptr;
  IStatusLine* previousStatusLine_ = nullptr;
  // The kit's popup menus run as QMenus while the frame exists.
  TQtMenuRunner menuRunner_;
  IMenuRunner* previousMenuRunner_ = nullptr;
  ICaptureHandler* previousBottom_ = nullptr;
  IFrameToolWindow quietToolWindow_;
  IFrameToolWindow* toolWindow_ = nullptr;
  std::vector<std::string> recentFiles_;
  std::unique_ptr<DialogMemory> ownMemory_;

  // The frame's own state.
  bool firstActivationPending_ = true;
  uint8_t strokeEngine_ = 2;
  std::pair<int32_t, int32_t> canvasCursor_{0, 0};
  int64_t strokeInputTime_ = 0;
  // The menus of the menu bar now shown.
  std::vector<QMenu*> openBarMenus_;
  void BarMenuShown(QMenu* menu, bool shown);
  uint8_t statusSizeMode_ = 0;
  bool closing_ = false;
  int32_t documentCascade_ = 0;
  bool forwardingWheel_ = false;
  // A key press already routed at its shortcut override.
  int routedKey_ = 0;
};

// Shows the frame, runs the event loop until it closes, then writes the
// settings (the frame's placement and the recent files with them) while the
// frame still exists; returns the loop's result.
int RunMainLoop(TMainForm& form, CAppProfile& profile, ISettings& store);
// The end of a run: the frame's placement, the tool window's panels and
// every value of the profile into the settings.
void WriteBackSettings(TMainForm& form, CAppProfile& profile, ISettings& store);

}  // namespace kp
