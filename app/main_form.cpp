#include "app/main_form.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QWheelEvent>
#include <algorithm>

#include "app/document_open.h"
#include "app/document_sub_window.h"
#include "app/draw_window.h"
#include "app/main_commands.h"
#include "app/status_panels.h"
#include "app/tablet_input.h"
#include "app/tool_form.h"
#include "dialogs/filter_ui_dialogs.h"
#include "filters/filter_ui.h"
#include "platform/desktop.h"
#include "playback/older_player.h"
#include "raster/app_profile.h"
#include "raster/desktop.h"
#include "raster/host.h"
#include "raster/sysutil.h"
#include "raster/texts.h"
#include "widgets/cursors.h"
#include "widgets/document_links.h"

namespace kp {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// A path or a title as a menu item shows it: its "&" stays a character and
// marks no letter.
QString MenuItemText(const std::string& text) {
  return QString::fromStdString(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

int32_t ModifiersOf(Qt::KeyboardModifiers modifiers) {
  int32_t state = 0;
  if (modifiers & Qt::ShiftModifier) state |= kModShift;
  if (modifiers & Qt::AltModifier) state |= kModAlt;
  if (modifiers & Qt::ControlModifier) state |= kModCtrl;
  return state;
}

// The focused control's class as the key routing knows it.
TFocusClass FocusClassOf(const QObject* focus) {
  if (qobject_cast<const QLineEdit*>(focus)) return TFocusClass::Edit;
  if (qobject_cast<const QPlainTextEdit*>(focus) || qobject_cast<const QTextEdit*>(focus))
    return TFocusClass::Memo;
  if (qobject_cast<const QTabBar*>(focus) || qobject_cast<const QTabWidget*>(focus))
    return TFocusClass::PageControl;
  return TFocusClass::Other;
}

}  // namespace

TMainForm::TMainForm(CAppProfile& profile, TSetup setup)
    : profile_(profile), setup_(std::move(setup)) {
  openDocument = [this](const std::string& path) { return OpenDocument(*this, path); };
  // The untitled documents of this run count from 1.
  ResetUntitledNumbers();
  toolWindow_ = &quietToolWindow_;
  area_ = new QMdiArea(this);
  area_->setBackground(QColor(0x80, 0x80, 0x80));
  // A document window that closes or goes down to its icon hands the front
  // to the one used last before it.
  area_->setActivationOrder(QMdiArea::ActivationHistoryOrder);
  setCentralWidget(area_);
  OpenOnAreaDoubleClick(*this);

  // The creation's order: the title, the recent files, the cursors, the
  // dialog fields, the application's events, the settings' version step,
  // dropped files, the placement, the status bar and the timer. (The tablet,
  // the tool window, its renderer and the actions' shortcuts come with their
  // own parts of the program.)
  setWindowTitle(Q(setup_.title));
  commands_ = std::make_unique<TMainCommands>(*this);
  commands_->BuildMenuBar(*menuBar(), fileMenu_, recentMenu_, windowMenu_, windowListAnchor_);
  connect(windowMenu_, &QMenu::aboutToShow, this, &TMainForm::UpdateWindowMenu);
  // Every menu of the bar: while one is open the playback's progress waits.
  for (QAction* item : menuBar()->actions()) {
    QMenu* menu = item->menu();
    if (!menu) continue;
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { BarMenuShown(menu, true); });
    connect(menu, &QMenu::aboutToHide, this, [this, menu] { BarMenuShown(menu, false); });
  }
  for (auto it = profile_.fileMRU.rbegin(); it != profile_.fileMRU.rend(); ++it) AddRecentFile(*it);
  LoadProgramCursors();

  dialogs_ = std::make_unique<TDialogRunner>(setup_.dialogs, this);
  dialogs_->keyPreDispatch = [this](QKeyEvent& key) { KeyPreDispatch(key, this); };
  previousRunner_ = InstallModalRunner(dialogs_.get());

  connect(qApp, &QGuiApplication::applicationStateChanged, this,
          &TMainForm::ApplicationStateChanged);
  previousStatusLine_ = InstallStatusLine(this);
  previousMenuRunner_ = InstallMenuRunner(&menuRunner_);
  previousBottom_ = CaptureStack::Instance().SetBottom(this);

  profile_.ApplyVersionStep();
  setAcceptDrops(true);
  ApplyPlacement();

  panels_ = new TStatusPanels;
  statusBar()->setSizeGripEnabled(false);
  statusBar()->addWidget(panels_, 1);
  connect(panels_, &TStatusPanels::Pressed, this,
          [this](QPoint at, Qt::MouseButton button) { StatusBarClicked(at, button); });
  openPanelPopup = [this](int panel, QPoint at) { commands_->OpenPanelPopup(panel, at); };
  statusSizeMode_ = 0;
  ShowTabletType(profile_.tabletType);
  ShowCoordinateMode(profile_.DrawToolMode);
  new TTabletInput(*this);

  timer_.setInterval(50);
  connect(&timer_, &QTimer::timeout, this, &TMainForm::TimerStep);
  timer_.start();
  // The first activation, at the latest once the event loop runs.
  QTimer::singleShot(0, this, [this] { FirstActivation(); });
}

TMainForm::~TMainForm() {
  // The document windows go while the frame still stands: as they close they
  // clear its status panels and unbind the tool window.
  closing_ = true;
  timer_.stop();
  // Closed ones whose deletion still waits for the event loop go too.
  std::vector<QPointer<QMdiSubWindow>> documents;
  for (QMdiSubWindow* sub : area_->findChildren<QMdiSubWindow*>()) documents.emplace_back(sub);
  for (const QPointer<QMdiSubWindow>& sub : documents) delete sub.data();
  commands_.reset();
  CaptureStack::Instance().SetBottom(previousBottom_);
  InstallMenuRunner(previousMenuRunner_);
  InstallStatusLine(previousStatusLine_);
  InstallModalRunner(previousRunner_);
}

DialogMemory& TMainForm::DialogMemories() {
  if (auto* ui = dynamic_cast<TDialogFilterUi*>(&FilterUi())) return ui->Memory();
  if (!ownMemory_) ownMemory_ = std::make_unique<DialogMemory>();
  return *ownMemory_;
}

void TMainForm::BarMenuShown(QMenu* menu, bool shown) {
  const bool before = InMenuBarLoop();
  const auto it = std::find(openBarMenus_.begin(), openBarMenus_.end(), menu);
  if (shown && it == openBarMenus_.end()) openBarMenus_.push_back(menu);
  if (!shown && it != openBarMenus_.end()) openBarMenus_.erase(it);
  if (InMenuBarLoop() != before) emit MenuBarLoopChanged(InMenuBarLoop());
}

void TMainForm::ToggleStrokeEngine() {
  if (strokeEngine_ != 1 && strokeEngine_ != 2) return;
  strokeEngine_ = strokeEngine_ == 1 ? 2 : 1;
  if (auto* window = dynamic_cast<TDrawWindow*>(ActiveDocument()))
    window->SelectStrokeProcIdle(strokeEngine_);
}

void TMainForm::SetToolWindow(IFrameToolWindow* toolWindow) {
  if (toolWindow_ == toolWindow) return;
  if (toolWindow_) toolWindow_->AttachFrame(nullptr);
  toolWindow_ = toolWindow ? toolWindow : &quietToolWindow_;
  toolWindow_->AttachFrame(this);
}

// ---- accessors ----------------------------------------------------------------------

QWidget* TMainForm::ActiveDocument() const {
  // The current sub-window, not the active one: that is null while the
  // application is inactive (offscreen, batch runs).
  QMdiSubWindow* sub = area_->currentSubWindow();
  return sub ? sub->widget() : nullptr;
}

bool TMainForm::DocumentAreaRect(QRect& rect) const {
  const QWidget* viewport = area_->viewport();
  if (!viewport) return false;
  rect = QRect(viewport->mapToGlobal(QPoint(0, 0)), viewport->size());
  return true;
}

void TMainForm::FocusFrame() {
  activateWindow();
  setFocus(Qt::OtherFocusReason);
}

IFrameDocument* TMainForm::ActiveFrameDocument() const {
  return dynamic_cast<IFrameDocument*>(ActiveDocument());
}

void TMainForm::AddRecentFile(const std::string& path) {
  kp::AddRecentFile(recentFiles_, path);
  RebuildRecentMenu();
}

void TMainForm::RemoveRecentFile(const std::string& path) {
  std::erase(recentFiles_, path);
  RebuildRecentMenu();
}

void TMainForm::RebuildRecentMenu() {
  recentMenu_->clear();
  for (const std::string& file : recentFiles_) {
    QAction* action = recentMenu_->addAction(MenuItemText(file));
    connect(action, &QAction::triggered, this, [this, file] { OpenRecentFile(*this, file); });
  }
  recentMenu_->setEnabled(!recentFiles_.empty());
}

QList<QMdiSubWindow*> TMainForm::DocumentsInOrder() const {
  return area_->subWindowList(QMdiArea::CreationOrder);
}

void TMainForm::BringLastUsedForward() {
  if (closing_) return;
  QMdiSubWindow* current = area_->currentSubWindow();
  if (!current || !current->isMinimized()) return;
  const QList<QMdiSubWindow*> used = area_->subWindowList(QMdiArea::ActivationHistoryOrder);
  for (auto it = used.rbegin(); it != used.rend(); ++it)
    if (*it != current && (*it)->isVisible() && !(*it)->isMinimized()) {
      // It comes as it stood: a maximised window gone to its icon hands on
      // the front, not its maximised state.
      const bool kept = area_->testOption(QMdiArea::DontMaximizeSubWindowOnActivation);
      area_->setOption(QMdiArea::DontMaximizeSubWindowOnActivation, true);
      area_->setActiveSubWindow(*it);
      area_->setOption(QMdiArea::DontMaximizeSubWindowOnActivation, kept);
      return;
    }
}

void TMainForm::BringDocumentForward(QWidget* document) {
  QMdiSubWindow* sub = document ? qobject_cast<QMdiSubWindow*>(document->parentWidget()) : nullptr;
  if (!sub || sub->mdiArea() != area_) return;
  if (isMinimized()) showNormal();
  if (sub->isMinimized()) sub->showNormal();
  area_->setActiveSubWindow(sub);
  sub->raise();
}

void TMainForm::SetStatusSizeMode(uint8_t mode) {
  statusSizeMode_ = mode;
  UpdateSizePanel();
}

QMdiSubWindow* TMainForm::AddDocumentWindow(QWidget* window) {
  auto* sub = new TDocumentSubWindow;
  sub->setWidget(window);
  area_->addSubWindow(sub);
  sub->setAttribute(Qt::WA_DeleteOnClose);
  connect(sub, &TDocumentSubWindow::Minimised, this, [this] {
    // Once the area has done with the change, from the event loop.
    QTimer::singleShot(0, this, [this] { BringLastUsedForward(); });
  });
  // A document window closes through the File menu's command (Ctrl+F4, its
  // item Ctrl+W). The sub-window's own menu keeps its entries without keys:
  // a key held twice in one window runs neither.
  if (QMenu* menu = sub->systemMenu())
    for (QAction* action : menu->actions()) action->setShortcuts({});
  sub->show();
  area_->setActiveSubWindow(sub);
  return sub;
}

// ---- start and end --------------------------------------------------------------------

void TMainForm::ApplyPlacement() {
  resize(632, 428);
  if (!profile_.mainWinMax) {
    QRect r = geometry();
    if (profile_.mainWinW >= 0) r.setWidth(profile_.mainWinW);
    if (profile_.mainWinH >= 0) r.setHeight(profile_.mainWinH);
    resize(r.size());
    QPoint at = pos();
    if (profile_.mainWinX >= 0) at.setX(profile_.mainWinX);
    if (profile_.mainWinY >= 0) at.setY(profile_.mainWinY);
    move(at);
    KeepFormOnScreen(WindowHandleOf(this));
  }
}

void TMainForm::ShowPlaced() {
  if (profile_.mainWinMax)
    showMaximized();
  else
    show();
}

void TMainForm::StorePlacement(CAppProfile& profile) const {
  profile.mainWinMax = isMaximized();
  profile.fileMRU = recentFiles_;
  if (profile.mainWinMax) return;
  const QRect frame = frameGeometry();
  profile.mainWinX = frame.x();
  profile.mainWinY = frame.y();
  profile.mainWinW = width();
  profile.mainWinH = height();
}

void TMainForm::FirstActivation() {
  if (!firstActivationPending_) return;
  firstActivationPending_ = false;
  toolWindow_->FinishStartup();
  setWindowTitle(Q(setup_.title));
  for (const std::string& path : setup_.paths) {
    if (path.empty()) continue;
    QWidget* opened = openDocument(path);
    if (!opened) continue;
    AddRecentFile(path);
    // Placed in the frame's first area, like the start document: it is
    // sized again for its canvas when the frame gets its size.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(opened->parentWidget());
        sub && !sub->isMaximized() && !sub->isMinimized())
      KeepFittedToCanvas(sub);
  }
  // The panels stand now: the start documents are sized again beside them,
  // as a start on saved settings sizes them when the frame gets its size.
  RefitStartDocument();
  FitDocumentsBesidePanels();
  NoteStartPlaces();
  activateWindow();
}

bool TMainForm::AreaBesidePanels(QRect& free) const {
  QRect area;
  if (!DocumentAreaRect(area) || area.isEmpty()) return false;
  int left = area.left(), right = area.right();
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (!window->isVisible() || !toolWindow_->IsFloatWindow(window)) continue;
    const QRect panel = window->frameGeometry();
    if (!panel.intersects(area)) continue;
    if (panel.center().x() < area.center().x())
      left = std::max(left, panel.right() + 1);
    else
      right = std::min(right, panel.left() - 1);
  }
  // Too narrow a strip helps nobody.
  constexpr int kNarrowest = 240;
  if (right - left + 1 < kNarrowest) return false;
  free = QRect(QPoint(left, area.top()), QPoint(right, area.bottom())).translated(-area.topLeft());
  return true;
}

QRect TMainForm::FreeDocumentArea() const {
  QRect free;
  if (AreaBesidePanels(free)) return free;
  return area_->viewport()->rect();
}

void TMainForm::FitDocumentsBesidePanels() {
  QRect free;
  // Without room beside the panels the windows stay.
  if (!AreaBesidePanels(free)) return;
  for (QMdiSubWindow* sub : DocumentsInOrder()) {
    if (sub->isMaximized() || sub->isMinimized() || free.contains(sub->geometry()))
      continue;
    QRect place = sub->geometry();
    place.setWidth(std::min(place.width(), free.width()));
    place.setHeight(std::min(place.height(), free.height()));
    place.moveTo(std::clamp(place.x(), free.left(), free.right() + 1 - place.width()),
                 std::clamp(place.y(), free.top(), free.bottom() + 1 - place.height()));
    sub->setGeometry(place);
  }
}

void TMainForm::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  AreaChanged();
}

void TMainForm::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  AreaChanged();
}

void TMainForm::AreaChanged() {
  if (firstActivationPending_ || closing_ || areaChangePending_) return;
  areaChangePending_ = true;
  QTimer::singleShot(0, this, [this] {
    areaChangePending_ = false;
    if (closing_) return;
    // The built-in arrangement of the panels follows first: the start
    // document is sized beside the panels where they stand now.
    const bool panelsMoved = toolWindow_->FrameAreaChanged();
    RefitStartDocument();
    if (panelsMoved) FitDocumentsBesidePanels();
    NoteStartPlaces();
  });
}

void TMainForm::KeepFittedToCanvas(QMdiSubWindow* document) {
  if (!document) return;
  startDocuments_.push_back({document, document->geometry(), int32_t(startDocuments_.size())});
}

void TMainForm::NoteStartPlaces() {
  for (TStartDocument& start : startDocuments_)
    if (start.sub) start.place = start.sub->geometry();
}

void TMainForm::RefitStartDocument() {
  // Moved, sized, maximized or minimized by the person: it stays as it is.
  std::erase_if(startDocuments_, [](const TStartDocument& start) {
    return !start.sub || start.sub->geometry() != start.place || start.sub->isMaximized() ||
           start.sub->isMinimized();
  });
  for (const TStartDocument& start : startDocuments_) {
    auto* window = dynamic_cast<TDrawWindow*>(start.sub->widget());
    if (!window) continue;
    if (start.cascade == 0) {
      // At the start of the free part of the area, where the first window
      // of a start goes, and sized for its canvas there.
      start.sub->move(FreeDocumentArea().topLeft());
      window->SizeToCanvas(false);
    } else {
      // At its own cascade place, as when it was made.
      const int32_t next = documentCascade_;
      documentCascade_ = start.cascade;
      window->SizeToCanvas(true);
      documentCascade_ = next;
    }
  }
}

void TMainForm::ApplicationStateChanged(Qt::ApplicationState state) {
  if (state == Qt::ApplicationActive) {
    FirstActivation();
    if (IFrameDocument* document = ActiveFrameDocument()) document->FormActivate();
  } else if (IFrameDocument* document = ActiveFrameDocument()) {
    document->FormDeactivate();
  }
}

void TMainForm::closeEvent(QCloseEvent* event) {
  // Every document window is asked first: one refusal keeps all open.
  bool allowed = true;
  for (QMdiSubWindow* sub : DocumentsInOrder())
    if (auto* document = dynamic_cast<IFrameDocument*>(sub->widget()))
      if (!document->CloseQuery()) {
        allowed = false;
        break;
      }
  // Then the frame's own query: always in render mode, else the tool window's.
  if (allowed && !setup_.renderMode) allowed = toolWindow_->ExitQuery();
  if (!allowed) {
    event->ignore();
    return;
  }
  event->accept();
  closing_ = true;
  timer_.stop();
  // The floating windows go with the frame, remembering which were shown:
  // the settings keep them as the person left them, not as the frame's
  // hiding leaves them.
  toolWindow_->HideFloatingPanels();
  emit Closed();
}

// ---- events -------------------------------------------------------------------------

bool TMainForm::event(QEvent* event) {
  if (event->type() == QEvent::StatusTip) {
    ShowHint(static_cast<QStatusTipEvent*>(event)->tip());
    return true;
  }
  return QMainWindow::event(event);
}

void TMainForm::changeEvent(QEvent* event) {
  if (event->type() == QEvent::WindowStateChange) {
    // The floating panels follow the frame as it is minimised and shown again.
    if (isMinimized())
      toolWindow_->HideFloatingPanels();
    else if (static_cast<QWindowStateChangeEvent*>(event)->oldState() & Qt::WindowMinimized) {
      toolWindow_->ShowFloatingPanels();
      activateWindow();
    }
  }
  QMainWindow::changeEvent(event);
}

void TMainForm::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent* event) {
  std::vector<std::string> paths;
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
  event->acceptProposedAction();
  OpenDroppedFiles(*this, paths);
  activateWindow();
  raise();
}

void TMainForm::wheelEvent(QWheelEvent* event) {
  // A wheel no panel took: the docking manager first, then the active
  // document window.
  if (toolWindow_->OfferWheel(*event)) return;
  QWidget* document = ActiveDocument();
  // A wheel the document window ignores comes back up here: once is enough.
  if (document && !forwardingWheel_) {
    forwardingWheel_ = true;
    QWheelEvent copy(document->mapFromGlobal(event->globalPosition()), event->globalPosition(),
                     event->pixelDelta(), event->angleDelta(), event->buttons(),
                     event->modifiers(), event->phase(), event->inverted());
    QCoreApplication::sendEvent(document, &copy);
    forwardingWheel_ = false;
    event->accept();
    return;
  }
  QMainWindow::wheelEvent(event);
}

// ---- the window list ---------------------------------------------------------------

void TMainForm::UpdateWindowMenu() {
  // The list follows its anchor: the commands before it stay.
  const QList<QAction*> items = windowMenu_->actions();
  const qsizetype first = windowListAnchor_ ? items.indexOf(windowListAnchor_) + 1 : 0;
  for (qsizetype i = first; i < items.size(); ++i) {
    windowMenu_->removeAction(items[i]);
    delete items[i];
  }
  const QList<QMdiSubWindow*> subs = DocumentsInOrder();
  std::vector<std::string> captions;
  int active = -1;
  for (int i = 0; i < subs.size(); ++i) {
    captions.push_back(subs[i]->windowTitle().toStdString());
    if (subs[i] == area_->currentSubWindow()) active = i;
  }
  for (const TWindowListEntry& entry : WindowListEntries(captions, active)) {
    QAction* action = windowMenu_->addAction(MenuItemText(entry.caption));
    action->setCheckable(true);
    action->setChecked(entry.checked);
    connect(action, &QAction::triggered, this,
            [this, caption = entry.caption] { WindowListChosen(caption); });
  }
}

void TMainForm::WindowListChosen(const std::string& caption) {
  const QList<QMdiSubWindow*> subs = DocumentsInOrder();
  std::vector<std::string> captions;
  for (QMdiSubWindow* sub : subs) captions.push_back(sub->windowTitle().toStdString());
  const int index = FindWindowCaption(captions, caption);
  if (index < 0 || index >= subs.size()) return;
  QMdiSubWindow* sub = subs[index];
  if (sub->isMinimized()) sub->showNormal();
  area_->setActiveSubWindow(sub);
  sub->setFocus();
}

// ---- status bar ---------------------------------------------------------------------

void TMainForm::SetStatusText(const std::string& text, int panel) { panels_->SetText(panel, Q(text)); }
void TMainForm::ShowZoom(double percent) { SetStatusText(ZoomText(percent), 0); }
void TMainForm::ShowAngle(double degrees) { SetStatusText(AngleText(degrees), 1); }
void TMainForm::ShowTabletType(int32_t type) { SetStatusText(TabletTypeText(type), 5); }
void TMainForm::ShowCoordinateMode(bool tabletCoordinates) {
  SetStatusText(CoordinateModeText(tabletCoordinates), 6);
}

void TMainForm::UpdateSizePanel() {
  QWidget* window = ActiveDocument();
  if (!window) {
    SetStatusText({}, 2);
    return;
  }
  // A window that cannot tell its size shows nothing rather than 0 x 0.
  const IFrameDocument* document = dynamic_cast<IFrameDocument*>(window);
  if (!document) {
    SetStatusText({}, 2);
    return;
  }
  const TSizeFacts facts = document->SizeFacts();
  SetStatusText(SizePanelText(statusSizeMode_, &facts), 2);
}

void TMainForm::StatusBarClicked(QPoint at, Qt::MouseButton button) {
  if (button != Qt::LeftButton) return;
  TRectXYWH rect;
  const uint8_t panel = PanelAtPoint({at.x(), at.y()}, panels_->width(), panels_->height(), &rect);
  switch (PanelClickAction(panel, ActiveDocument() != nullptr)) {
    case TPanelClick::Popup: {
      const QPoint left = panels_->mapToGlobal(QPoint(rect.x, 0));
      const int top = statusBar()->mapToGlobal(QPoint(0, 0)).y();
      openPanelPopup(panel, QPoint(left.x() + rect.w / 2, top));
      break;
    }
    case TPanelClick::ReopenTablet:
      if (TTabletInput* tablet = TTabletInput::Of(*this)) {
        tablet->Suspend();
        tablet->Resume();
      }
      if (auto* window = qobject_cast<TDrawWindow*>(ActiveDocument())) {
        window->BindToolWindow(true);
        if (auto* tools = dynamic_cast<TToolForm*>(&DocumentToolWindow())) tools->ApplyToolParams();
      }
      break;
    case TPanelClick::Nothing:
      break;
  }
}

void TMainForm::ShowHint(const QString& text) {
  panels_->SetText(3, Q(LongHint(text.toStdString())));
}

void TMainForm::TimerStep() {
  if (closing_) return;
  UpdateSizePanel();
  const TTabletInput* tablet = TTabletInput::Of(*this);
  SetStatusText(TabletStateText(tablet && tablet->IsOpen()), 4);
  for (QMdiSubWindow* sub : DocumentsInOrder())
    if (auto* document = dynamic_cast<IFrameDocument*>(sub->widget())) document->TimerTick();
}

// ---- key routing --------------------------------------------------------------------

bool TMainForm::IsMainWindowTarget(const QWidget* target) const {
  if (!target) return false;
  const QWidget* document = ActiveDocument();
  return target == this || target == area_->viewport() ||
         (document && (target == document || document->isAncestorOf(target)));
}

TKeyFacts TMainForm::FactsOf(const QKeyEvent& key, QObject* target) const {
  TKeyFacts facts;
  facts.key = VirtualKeyOfQtKey(key.key(), key.modifiers());
  facts.modifiers = ModifiersOf(key.modifiers());
  facts.autoRepeat = key.isAutoRepeat();
  const IFrameDocument* document = ActiveFrameDocument();
  facts.documentBusy = document && document->IsEventBusy();
  facts.documentPlaying = document && document->PlaysEvents();
  const QWidget* widget = target && target->isWidgetType() ? static_cast<QWidget*>(target) : nullptr;
  facts.mainWindowTarget = IsMainWindowTarget(widget);
  facts.floatPanelTarget = widget && toolWindow_->IsFloatWindow(widget->window());
  facts.focus = FocusClassOf(target);
  return facts;
}

bool TMainForm::KeyPreDispatch(const QKeyEvent& key, QObject* target) {
  const TKeyFacts facts = FactsOf(key, target);
  IFrameDocument* document = ActiveFrameDocument();
  if (key.type() == QEvent::KeyRelease) return HandleKeyUp(document);
  // A key with Alt is a system key, unless Ctrl is held with it: Ctrl+Alt
  // and Shift+Ctrl+Alt keys are ordinary presses (the repeat of a filter
  // with its dialog, the one-key new layer).
  const Qt::KeyboardModifiers modifiers = key.modifiers();
  if ((modifiers & Qt::AltModifier) && !(modifiers & Qt::ControlModifier))
    return HandleSysKeyDown(facts, *toolWindow_, document);
  if (HandleKeyDown(facts, *toolWindow_, document)) return true;
  // Ctrl+Tab and Ctrl+Shift+Tab go through the documents from a floating
  // window too, as they do from the document area.
  if (facts.floatPanelTarget && !facts.mainWindowTarget && RouteKeyDown(facts) != TKeyRoute::Busy &&
      facts.focus != TFocusClass::PageControl &&
      (key.key() == Qt::Key_Tab || key.key() == Qt::Key_Backtab) &&
      (modifiers & ~Qt::ShiftModifier & ~Qt::KeypadModifier) == Qt::ControlModifier) {
    if (key.key() == Qt::Key_Backtab || (modifiers & Qt::ShiftModifier))
      area_->activatePreviousSubWindow();
    else
      area_->activateNextSubWindow();
    return true;
  }
  return false;
}

bool TMainForm::CaptureShortCutFor(const QKeyEvent& key, QObject* target) {
  // Keys are routed here, before any shortcut of the menus runs.
  routedKey_ = key.key();
  return KeyPreDispatch(key, target);
}

bool TMainForm::CaptureMessage(const TCaptureMessage& message) {
  if (message.kind != TCaptureMessage::Kind::KeyDown || message.composing) return false;
  // A press routed at its shortcut override and left alone there goes on.
  if (routedKey_ == message.key) {
    routedKey_ = 0;
    return false;
  }
  routedKey_ = 0;
  const QKeyEvent key(QEvent::KeyPress, message.key, message.modifiers, QString(),
                      message.autoRepeat);
  return KeyPreDispatch(key, message.target);
}

// ---- the loop ------------------------------------------------------------------------

int RunMainLoop(TMainForm& form, CAppProfile& profile, ISettings& store) {
  QObject::connect(&form, &TMainForm::Closed, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
  form.ShowPlaced();
  const int result = QApplication::exec();
  WriteBackSettings(form, profile, store);
  return result;
}

void WriteBackSettings(TMainForm& form, CAppProfile& profile, ISettings& store) {
  form.StorePlacement(profile);
  form.ToolWindow().StoreState();
  profile.SaveSettings(store);
}

}  // namespace kp
