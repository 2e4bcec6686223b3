/*
 * Turns each row of the command table into a QAction and routes its trigger through Execute to the
 * dispatcher, which is given Snapshot as its source of state. UpdateAll takes a snapshot of the
 * program and the active document, asks UpdateCommand about each row and writes the answers to the
 * actions; it runs on a timer, when a menu opens and after each Execute. The table, actions_ and
 * lastChecked_ share one index, so their order must stay the same. The menu builders need the
 * actions to exist already. The window arrangement functions stand apart and work on the document
 * subwindows.
 */
#include "app/main_commands.h"
#include "app/document_sub_window.h"
#include "app/draw_window.h"
#include "app/main_form.h"
#include "app/tablet_input.h"
#include "dialogs/print_dialog.h"
#include "document/commands/links.h"
#include "document/document_history.h"
#include "document/layer.h"
#include "document/paper_state.h"
#include "events/event_mngr.h"
#include "files/clipboard.h"
#include "filters/filter_commands.h"
#include "model/main_frame.h"
#include "model/shortcut_text.h"
#include "platform/desktop.h"
#include "platform/shell.h"
#include "raster/app_profile.h"
#include "raster/language.h"
#include "raster/texts.h"
#include <algorithm>
#include <filesystem>
#include <QAction>
#include <QCoreApplication>
#include <QKeySequence>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>

namespace kp {

namespace {

QString QtText(const std::string& text) { return QString::fromStdString(text); }

// The Qt key of a key code of the shortcut words.
int QtKeyOfCode(int32_t k) {
  // Digits and capital letters have the same values in Qt as in ASCII, so the code passes through
  // unchanged.
  if ((k >= '0' && k <= '9') || (k >= 'A' && k <= 'Z')) return k;
  // Codes 112 to 135 are F1 to F24: 112 gives Key_F1, 123 gives Key_F1 + 11, which is F12.
  if (k >= 112 && k <= 135) return Qt::Key_F1 + (k - 112);
  // The keypad digits become the plain digits here, 97 giving Key_1; KeySequenceOfShortcut adds
  // the keypad modifier that tells them apart.
  if (k >= 96 && k <= 105) return Qt::Key_0 + (k - 96);
  switch (k) {
    case 8: return Qt::Key_Backspace;
    case 9: return Qt::Key_Tab;
    case 13: return Qt::Key_Return;
    case 27: return Qt::Key_Escape;
    case 32: return Qt::Key_Space;
    case 33: return Qt::Key_PageUp;
    case 34: return Qt::Key_PageDown;
    case 35: return Qt::Key_End;
    case 36: return Qt::Key_Home;
    case 37: return Qt::Key_Left;
    case 38: return Qt::Key_Up;
    case 39: return Qt::Key_Right;
    case 40: return Qt::Key_Down;
    case 45: return Qt::Key_Insert;
    case 46: return Qt::Key_Delete;
    case 107: case 187: return Qt::Key_Plus;
    case 109: case 189: return Qt::Key_Minus;
    case 186: return Qt::Key_Semicolon;
    case 188: return Qt::Key_Comma;
    case 190: return Qt::Key_Period;
    case 191: return Qt::Key_Slash;
    case 192: return Qt::Key_QuoteLeft;
    case 219: return Qt::Key_BracketLeft;
    case 220: return Qt::Key_Backslash;
    case 221: return Qt::Key_BracketRight;
    case 222: return Qt::Key_Apostrophe;
    // Zero means that there is no Qt key; both callers test for it and return an empty result.
    default: return 0;
  }
}

// The program's data folder: share/kestrelpad beside the installed program;
// a program run from its build tree reads the source tree's resources.
std::string ProgramDataFolder() {
  const std::string installed =
      (QCoreApplication::applicationDirPath() + QStringLiteral("/../share/kestrelpad/")).toStdString();
#ifdef KP_SOURCE_RESOURCES
  // With an error code the test does not throw: a folder that is missing or cannot be read counts
  // as absent, and the source tree's folder is used.
  std::error_code error;
  if (!std::filesystem::is_directory(installed, error)) return KP_SOURCE_RESOURCES "/";
#endif
  // Returned without a check that it exists when no source folder is compiled in. Both results end
  // in a slash, so a file name can be appended directly.
  return installed;
}

// The platform's name of a key outside the shortcut text's table.
std::string PlatformKeyName(int32_t key) {
  const int qtKey = QtKeyOfCode(key);
  if (!qtKey) return {};
  // Only the bare key is named here, without modifiers; NativeText gives it the platform's own
  // spelling.
  return QKeySequence(qtKey).toString(QKeySequence::NativeText).toStdString();
}

}  // namespace

QKeySequence KeySequenceOfShortcut(uint16_t shortcut) {
  // The low byte is the key code and the modifier flags are tested on the whole word, so 'S' (83)
  // with kScCtrl gives Ctrl+S. Codes 107 and 187 both map to Key_Plus, but only 107 gets the
  // keypad modifier below, which keeps the two shortcuts distinct.
  const int32_t k = shortcut & 0xFF;
  const int key = QtKeyOfCode(k);
  if (!key) return {};
  int modifiers = 0;
  if (shortcut & kScShift) modifiers |= Qt::SHIFT;
  if (shortcut & kScCtrl) modifiers |= Qt::CTRL;
  if (shortcut & kScAlt) modifiers |= Qt::ALT;
  // The numeric keypad's keys.
  if (k == 107 || k == 109 || (k >= 96 && k <= 105)) modifiers |= Qt::KeypadModifier;
  return QKeySequence(key | modifiers);
}

std::string MenuShortCutText(uint16_t shortcut) { return ShortCutText(shortcut, PlatformKeyName); }

TMainCommands::TMainCommands(TMainForm& form)
    : form_(form), dispatcher_([this] { return Snapshot(); }) {
  // The hooks must be set before UpdateAll runs at the end of the constructor: Snapshot calls
  // several of them, and calling an empty std::function throws.
  hasPrinter = [] { return HasPrinter(); };
  clipboardHasImage = [this] { return ClipboardHasImage(WindowHandleOf(&form_)); };
  shellOpen = [](std::string_view path) { return ShellOpen(path); };
  navigateUrl = [](std::string_view url) { return NavigateUrl(url); };
  // The language is asked for at each call, not once at construction.
  helpFilePath = [] { return HelpFileIn(ProgramDataFolder(), ProcessLanguage() == TLanguage::Chinese); };
  // Until the tool window has its dock views, none is shown (no parent).
  dockViewState = [](int32_t) -> uint8_t { return 3; };
  showDockView = [](int32_t, bool) {};
  toolBoxVisible = [] { return true; };
  toggleToolBox = [] {};
  resetPanelPositions = [] {};
  tabletAvailable = [this] {
    // Looked up at each call, so a tablet that is opened or closed later is noticed.
    const TTabletInput* tablet = TTabletInput::Of(form_);
    return tablet && tablet->IsOpen();
  };
  reloadToolCursors = [] {};
  applySliderOrientation = [](bool) {};

  const std::span<const TCommandEntry> table = CommandTable();
  actions_.reserve(table.size());
  // One slot per table row, all unchecked until the first UpdateAll.
  lastChecked_.assign(table.size(), 0);
  for (const TCommandEntry& cmdEntry : table) {
    // The form is the parent and deletes the actions; actions_ only points to them.
    auto* action = new QAction(&form_);
    action->setObjectName(cmdEntry.name);
    std::string caption = CommandCaption(cmdEntry);
    // Qt shows the text after a tab in the shortcut column. A caption that already has a tab keeps
    // its own text there, though the shortcut below is still set.
    if (cmdEntry.shortcut && caption.find('\t') == std::string::npos)
      caption += "\t" + MenuShortCutText(cmdEntry.shortcut);
    action->setText(QtText(caption));
    if (cmdEntry.shortcut) action->setShortcut(KeySequenceOfShortcut(cmdEntry.shortcut));
    action->setVisible(!(cmdEntry.flags & kCmdHidden));
    // Without this, Qt on macOS may move an entry to the application menu because of words in its
    // text.
    action->setMenuRole(QAction::NoRole);
    // Qt flips a checkable action before it emits triggered. The UpdateAll inside Execute then
    // sets the mark to what the state says, even when no handler ran.
    connect(action, &QAction::triggered, this, [this, name = std::string(cmdEntry.name)] { Execute(name); });
    actions_.push_back(action);
  }
  // Actions in no menu take their shortcuts from the window.
  BindHandlers();
  // Gives the actions their first states now; the timer does nothing until the event loop runs and
  // its first interval has passed.
  UpdateAll();
  // Twenty passes a second, so whatever Snapshot calls has to be cheap. This is why the printer
  // answer is kept in TPrinterQuery and not asked for each time.
  updateTimer_.setInterval(50);
  connect(&updateTimer_, &QTimer::timeout, this, &TMainCommands::UpdateAll);
  updateTimer_.start();
}

TMainCommands::~TMainCommands() = default;

QAction* TMainCommands::Action(std::string_view name) const {
  // The index found in the table is used directly on actions_, which was filled in table order; an
  // unknown name gives null.
  const int32_t index = CommandIndex(name);
  return index < 0 ? nullptr : actions_[index];
}

bool TMainCommands::LastChecked(std::string_view name) const {
  // Read from lastChecked_ and not from the QAction, because Qt has already flipped the action's
  // own mark by the time a triggered handler runs. An unknown name counts as unchecked.
  const int32_t index = CommandIndex(name);
  return index >= 0 && lastChecked_[index] != 0;
}

bool TMainCommands::Execute(std::string_view name) {
  const bool ran = dispatcher_.Execute(name);
  // Shows the effect of the command at once instead of at the next timer tick, whether or not it
  // ran.
  UpdateAll();
  return ran;
}

// Null both when no document is active and when the active one is not a TDrawWindow; callers must
// test it.
TDrawWindow* TMainCommands::Window() const { return dynamic_cast<TDrawWindow*>(form_.ActiveDocument()); }

TCommandState TMainCommands::Snapshot() const {
  TCommandState state;
  state.documentCount = static_cast<int32_t>(form_.DocumentsInOrder().size());
  state.clipboardHasImage = clipboardHasImage();
  // One clipboard query answers both fields.
  state.clipboardHasDib = state.clipboardHasImage;
  state.hasPrinter = hasPrinter();
  state.hasHomePage = !HomePageUrl().empty();
  state.hasUploadPage = !UploadPageUrl().empty();
  state.hasLastFilter = HasLastFilter();
  state.eventWait = form_.Profile().eventWait;
  state.uiLanguage = form_.Profile().UILanguage();
  state.toolBoxVisible = toolBoxVisible();
  // The view number is itself the index, so the loop starts at 1 and leaves slot 0 untouched.
  for (int32_t view = 1; view <= 10; ++view) state.dockViewStates[view] = dockViewState(view);
  TDrawWindow* window = Window();
  // Everything above holds without a document. With no draw window, state.document keeps its
  // initial value and strokeProtectsAlpha its default.
  if (!window) return state;
  TPaper& paper = window->Paper();
  const TPaperState& paperState = TPaperState::Of(paper);
  const int32_t layer = paperState.CurrentLayerIndex();
  TCommandDocument d;
  d.window = window->State().Facts();
  d.modified = window->State().Modified();
  d.maximised = window->SubWindow() && window->SubWindow()->isMaximized();
  d.recordProtected = paperState.Protected != 0 || window->State().IsRecordProtected();
  d.recording = paperState.EventManager().IsRecordingReady();
  d.newFormatPlayback = window->State().IsNewFormatPlayback();
  // Undo and redo are asked for the current layer, so switching layers can change both answers.
  d.canUndo = IDocumentHistory::Of(paper).CanUndo(layer);
  d.canRedo = IDocumentHistory::Of(paper).CanRedo(layer);
  d.useSelection = paperState.SelectionEnabled != 0;
  d.hasSelection = paperState.HasSelection();
  d.hasCurrentMask = paperState.HasCurrentMask();
  d.layerCount = paperState.LayerCount();
  d.visibleLayerCount = paperState.VisibleLayerCount();
  const CLayerData* current = paperState.CurrentLayer();
  // There may be no current layer; the pointer is tested here and again for layerExceedsCanvas.
  d.currentLayerVisible = current && current->Visible != 0;
  d.maskCount = paperState.MaskCount();
  d.layerProtectsAlpha = paperState.LayerProtectsAlpha(layer);
  state.strokeProtectsAlpha = d.layerProtectsAlpha;
  d.canLayerFromSelection = paperState.CanLayerFromSelection();
  d.canMergeDown = paperState.CanMergeDown(layer);
  // Both merge queries below take this variable, but the snapshot does not use its value
  // afterwards.
  int32_t lowest = 0;
  d.canMergeVisible = paperState.CanMergeVisible(lowest, 1, 0x30003);
  d.canMergeVisibleFlat = paperState.CanMergeVisible(lowest, 0, 1);
  d.canLink = CanChangeLinkAt(paper, layer, true, true);
  d.canUnlink = CanChangeLinkAt(paper, layer, false, true);
  d.canMergeLinkGroup = paperState.CanMergeLinkGroup(layer);
  d.canDeleteLinkGroup = paperState.CanDeleteLinkGroup(layer);
  d.layerExceedsCanvas = current && current->ExceedsCanvas();
  d.maskExceedsCanvas = paperState.MaskExceedsCanvas();
  // The zoom is a fraction, so equal parts mean one: 1/1 and 3/3 both count, 1/2 does not.
  d.zoomIsOne = window->Viewport().PaperView().Zoom.num == window->Viewport().PaperView().Zoom.den;
  d.fitDiffers = window->Viewport().FitDiffers();
  d.selectionOutline = paperState.SelectionOutlineShown != 0;
  d.grid = paperState.GridVisible();
  d.showBackgroundColor = paperState.ShowBackgroundColor != 0;
  d.showPattern = paperState.CheckerBackdrop != 0;
  // Only the low 24 bits are compared, so the top byte of the colour has no influence: 0x00FFFFFF
  // and 0xFFFFFFFF are both white.
  d.backgroundWhite = (paperState.BackgroundColor() & 0xFFFFFF) == 0xFFFFFF;
  d.antialias = window->Viewport().AntialiasSetting();
  state.document = d;
  return state;
}

void TMainCommands::UpdateAll() {
  // A single snapshot serves the whole pass, so all the rows are judged on the same state.
  const TCommandState state = Snapshot();
  const std::span<const TCommandEntry> table = CommandTable();
  for (size_t i = 0; i < table.size(); ++i) {
    const TCommandUpdate update = UpdateCommand(table[i], state);
    QAction* action = actions_[i];
    // Properties are written only when they differ. A pass that changes nothing therefore sends no
    // changed signals to the menus and to the items that follow an action.
    if (action->isEnabled() != update.enabled) action->setEnabled(update.enabled);
    // This has to come before the mark is set, since Qt shows no mark on an action that is not
    // checkable. The pass never makes an action uncheckable again.
    if (update.checkable && !action->isCheckable()) action->setCheckable(true);
    if (action->isChecked() != update.checked) action->setChecked(update.checked);
    lastChecked_[i] = update.checked ? 1 : 0;
  }
  // The repeat command reads as the last filter once there is one.
  if (QAction* repeat = Action("ActFilterRepeat")) {
    // The name is empty until there is a last filter, and until then the caption from the table
    // stays.
    const std::string name = GetLastFilterName();
    if (!name.empty()) {
      // Action has just found this row, so the result of FindCommand is used without a test.
      const QString text = QtText(RepeatFilterCaption() + "\t" +
                                  MenuShortCutText(FindCommand("ActFilterRepeat")->shortcut));
      if (repeat->text() != text) repeat->setText(text);
    }
  }
}

// ---- the menu bar ------------------------------------------------------------------------

QMenu* TMainCommands::BuildMenu(QMenu* menu, const std::vector<TMenuNode>& nodes, QMenu*& recentMenu,
                                QMenu*& windowListMenu, QAction*& windowListAnchor) {
  // The three reference parameters go down unchanged through the recursion, so a recent-files or
  // window-list node is reported to the caller from any depth.
  for (const TMenuNode& node : nodes) {
    switch (node.kind) {
      case TMenuNode::Kind::Separator:
        menu->addSeparator();
        break;
      case TMenuNode::Kind::RecentFiles:
        // The submenu is created empty and handed back for the caller to fill.
        recentMenu = menu->addMenu(QtText(Text(node.caption)));
        break;
      case TMenuNode::Kind::WindowList:
        windowListMenu = menu;
        // This node adds no entry. The anchor is the last entry built before it, or null when the
        // menu is still empty, and marks the place of the list among the entries that follow.
        windowListAnchor = menu->actions().isEmpty() ? nullptr : menu->actions().back();
        break;
      case TMenuNode::Kind::Submenu: {
        QMenu* sub = menu->addMenu(QtText(Text(node.caption)));
        connect(sub, &QMenu::aboutToShow, this, &TMainCommands::UpdateAll);
        BuildMenu(sub, node.children, recentMenu, windowListMenu, windowListAnchor);
        break;
      }
      case TMenuNode::Kind::Action: {
        QAction* action = Action(node.action);
        // A node whose name is not in the command table is left out of the menu.
        if (!action) break;
        if (node.ownCaption || node.itemShortcut) {
          // An item of its own that runs the action, with its own caption or
          // shortcut; both keys stay live.
          const TCommandEntry& cmdEntry = *FindCommand(node.action);
          auto* item = new QAction(menu);
          std::string caption = node.ownCaption ? std::string(Text(node.caption)) : CommandCaption(cmdEntry);
          // The node's own shortcut takes precedence in the text, with the command's as the
          // fallback.
          const uint16_t shortcut = node.itemShortcut ? node.itemShortcut : cmdEntry.shortcut;
          if (shortcut) caption += "\t" + MenuShortCutText(shortcut);
          item->setText(QtText(caption));
          // Only a shortcut of the item's own becomes a live key here. When the text shows the
          // command's shortcut, that key stays on the action alone; the same key on both would be
          // ambiguous to Qt and trigger neither.
          if (node.itemShortcut) item->setShortcut(KeySequenceOfShortcut(node.itemShortcut));
          item->setObjectName(QString::fromLatin1(node.action) + QStringLiteral("Item"));
          connect(item, &QAction::triggered, this, [this, name = std::string(node.action)] { Execute(name); });
          // With the item as context object, the connection ends when the item is deleted. The
          // signal reports later changes only, so the state of this moment is copied separately
          // below.
          connect(action, &QAction::changed, item, [item, action] { item->setEnabled(action->isEnabled()); });
          item->setEnabled(action->isEnabled());
          menu->addAction(item);
          // The action's own key stays live through the window.
          form_.addAction(action);
        } else {
          // The menu shares the action itself, so its text, mark and enabled state follow
          // UpdateAll with no further connection.
          menu->addAction(action);
        }
        break;
      }
    }
  }
  return menu;
}

void TMainCommands::BuildMenuBar(QMenuBar& bar, QMenu*& fileMenu, QMenu*& recentMenu, QMenu*& windowListMenu,
                                 QAction*& windowListAnchor) {
  // All menus are built before the loop at the end looks for actions without an associated object;
  // run earlier, that loop would also add those that a menu is about to take.
  const std::vector<TMenuNode>& tree = MainMenuTree();
  for (size_t i = 0; i < tree.size(); ++i) {
    QMenu* menu = bar.addMenu(QtText(Text(tree[i].caption)));
    connect(menu, &QMenu::aboutToShow, this, &TMainCommands::UpdateAll);
    BuildMenu(menu, tree[i].children, recentMenu, windowListMenu, windowListAnchor);
    // The first entry of the tree is handed back as the File menu, so its position matters.
    if (i == 0) fileMenu = menu;
  }
  // The actions in no menu keep their keys through the window.
  for (size_t i = 0; i < actions_.size(); ++i)
    if (actions_[i]->associatedObjects().isEmpty()) form_.addAction(actions_[i]);
}

// ---- window arrangement -----------------------------------------------------------------

namespace {

TDocumentSubWindow* DocumentFrame(QMdiSubWindow* sub) { return qobject_cast<TDocumentSubWindow*>(sub); }

// A minimised subwindow still counts as visible in Qt, hence the second test.
bool ShownWhole(const QMdiSubWindow* sub) { return sub->isVisible() && !sub->isMinimized(); }

// The icons of the minimised document windows in rows along the bottom of
// the free part of the area, from its left; returns the part above them,
// which the arranged windows share (they never cover an icon), unless that
// part would be too low to work in.
QRect ArrangeIconsIn(const QList<QMdiSubWindow*>& subs, const QRect& free) {
  // QRect::bottom() is the last row inside, so one is added to get an exclusive edge: for an area
  // 600 high from 0, bottom() is 599 and the icons stand on 600.
  int x = free.left(), bottom = free.bottom() + 1, rowHeight = 0, top = bottom;
  for (QMdiSubWindow* sub : subs) {
    if (!sub->isVisible() || !sub->isMinimized()) continue;
    const QSize size = sub->size();
    // The first icon of a row is never wrapped, even if it is wider than the area. With 160 by 30
    // icons in a width of 800, five end exactly at 800 and fit; the sixth would reach 960 and
    // starts a new row 30 higher.
    if (x > free.left() && x + size.width() > free.right() + 1) {
      x = free.left();
      bottom -= rowHeight;
      rowHeight = 0;
    }
    sub->move(x, bottom - size.height());
    top = std::min(top, bottom - size.height());
    // The tallest icon sets the height of its row, so the next row clears all of them.
    rowHeight = std::max(rowHeight, size.height());
    x += size.width();
  }
  constexpr int kLowest = 80;
  QRect above = free;
  // Without icons, top is still below the area and the whole area is returned. With two rows of 30
  // in a height of 600, top is 540 and the remaining part ends at 539. If fewer than 80 pixels
  // would remain, the whole area is returned and windows may cover icons.
  if (top <= free.bottom() && top - free.top() >= kLowest) above.setBottom(top - 1);
  return above;
}

// The shown document windows in equal bands of the free part of the area
// (beside the floating windows, above the icons): columns side by side, or
// rows one above the other.
void TileInBands(const QList<QMdiSubWindow*>& all, const QRect& free, bool columns) {
  // The icons are placed first, because the room for the bands depends on where they end.
  const QRect room = ArrangeIconsIn(all, free);
  std::vector<QMdiSubWindow*> subs;
  for (QMdiSubWindow* sub : all)
    if (ShownWhole(sub)) subs.push_back(sub);
  const int n = static_cast<int>(subs.size());
  const int extent = columns ? room.width() : room.height();
  for (int i = 0; i < n; ++i) {
    // Both edges come from the index and not from a fixed width, so rounding leaves no gap: 1000
    // pixels for three windows give edges 0, 333, 666 and 1000. With no windows the loop does not
    // run and nothing is divided by zero.
    const int from = extent * i / n, to = extent * (i + 1) / n;
    const QRect place = columns ? QRect(room.left() + from, room.top(), to - from, room.height())
                                : QRect(room.left(), room.top() + from, room.width(), to - from);
    // A document frame takes its band through its own method; any other subwindow first leaves the
    // maximised state and then gets the geometry directly.
    if (TDocumentSubWindow* frame = DocumentFrame(subs[i])) {
      frame->PlaceAsTile(place);
    } else {
      subs[i]->showNormal();
      subs[i]->setGeometry(place);
    }
  }
}

// The shown document windows one behind the other in the free part of the
// area (above the icons), each a caption's height lower and further right,
// each at its own size (the one a person or the program gave it, not a
// tile's) as far as the part allows; the top window stays in front.
void CascadeKeepingSizes(QMdiArea& area, const QList<QMdiSubWindow*>& all, const QRect& free) {
  const QRect room = ArrangeIconsIn(all, free);
  std::vector<QMdiSubWindow*> subs;
  // Qt lists the stacking order from back to front, so the top window comes last and gets the
  // largest offset. The list passed in serves only to place the icons.
  for (QMdiSubWindow* sub : area.subWindowList(QMdiArea::StackingOrder))
    if (ShownWhole(sub)) subs.push_back(sub);
  if (subs.empty()) return;
  // At least 8 pixels, so the windows stay apart even if the style reports no title bar height.
  const int step = std::max(8, subs.front()->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, subs.front()));
  const int n = static_cast<int>(subs.size());
  // The largest size at which the last window still fits: a room of 800 by 540, a step of 24 and
  // four windows give 728 by 468. With very many windows the minimum of 120 by 80 applies, and the
  // last ones may reach beyond the room.
  const QSize most(std::max(room.width() - step * (n - 1), 120), std::max(room.height() - step * (n - 1), 80));
  for (int i = 0; i < n; ++i) {
    const TDocumentSubWindow* frame = DocumentFrame(subs[i]);
    // Read before showNormal, which can change the current size. A frame without a valid size of
    // its own, or another kind of subwindow, uses the size it has now.
    const QSize own = frame && frame->OwnSize().isValid() ? frame->OwnSize() : subs[i]->size();
    subs[i]->showNormal();
    subs[i]->setGeometry(QRect(room.topLeft() + QPoint(step * i, step * i), own.boundedTo(most)));
    // Raising from back to front rebuilds the same stacking order.
    subs[i]->raise();
  }
}

}  // namespace

void TMainCommands::TileSideBySide() { TileInBands(form_.DocumentsInOrder(), form_.FreeDocumentArea(), true); }
void TMainCommands::TileAboveEachOther() {
  TileInBands(form_.DocumentsInOrder(), form_.FreeDocumentArea(), false);
}
void TMainCommands::Cascade() {
  CascadeKeepingSizes(form_.Area(), form_.DocumentsInOrder(), form_.FreeDocumentArea());
}

// The returned rectangle is dropped: only the icons move, and the shown windows stay where they
// are.
void TMainCommands::ArrangeIcons() { ArrangeIconsIn(form_.DocumentsInOrder(), form_.FreeDocumentArea()); }

void TMainCommands::MinimizeAll() {
  // The area makes a window it minimises the current one, and would give
  // it the maximised state of the window before: none opens maximised
  // meanwhile. The current window goes last.
  QMdiArea& area = form_.Area();
  // The earlier value is kept and put back at the end, so the option changes only for the duration
  // of this call.
  const bool kept = area.testOption(QMdiArea::DontMaximizeSubWindowOnActivation);
  area.setOption(QMdiArea::DontMaximizeSubWindowOnActivation, true);
  // May be null when no subwindow is current; the loop then minimises all documents and the last
  // step is skipped.
  QMdiSubWindow* current = area.currentSubWindow();
  for (QMdiSubWindow* sub : form_.DocumentsInOrder())
    if (sub != current) sub->showMinimized();
  if (current) current->showMinimized();
  area.setOption(QMdiArea::DontMaximizeSubWindowOnActivation, kept);
}

}  // namespace kp
