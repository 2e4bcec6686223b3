/*
 * Runs the tool window: it owns the preset sets, the working paint parameters and the renderer,
 * and shows the state of the bound document. A tool or brush choice ends up in paintParam_, and
 * ApplyToolParams carries it to the stroke manager and renderer of the bound window unless that
 * window is playing. During playback the same window switches to a second set of parameters,
 * playbackParam_, which is filled from the replayed strokes and is for display. BoundWindow is the
 * common way to the document and may give null, so the paths through it test for that.
 * Construction order matters, since the options panel reads the sets and the progress bar lives
 * inside that panel.
 */
#include "app/tool_form.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QShowEvent>
#include <QPixmap>
#include <algorithm>

#include "app/draw_window.h"
#include "app/dock_views.h"
#include "app/main_form.h"
#include "app/tool_layer_panel.h"
#include "app/tool_loupe_panel.h"
#include "app/tool_options_panel.h"
#include "app/tool_color_panel.h"
#include "document/document_session.h"
#include "document/paper_state.h"
#include "document/replay_objects.h"
#include "events/event_mngr.h"
#include "files/preset_sets.h"
#include "paint/gradset.h"
#include "paint/grademap.h"
#include "paint/nib.h"
#include "paint/nibset.h"
#include "paint/paint_param.h"
#include "paint/penmethod.h"
#include "paint/penrender.h"
#include "paint/stroke.h"
#include "paint/strokemngr.h"
#include "paint/swatch.h"
#include "paint/toneset.h"
#include "raster/app_profile.h"
#include "raster/host.h"
#include "raster/texts.h"
#include "widgets/cursors.h"
#include "widgets/item_picker.h"
#include "kit/glyphs.h"
#include "kit/item_picker.h"
#include "kit/menu_entries.h"
#include "model/cursor_file.h"
#include "model/event_list_view.h"
#include "widgets/num_edit.h"
#include "widgets/option_editors.h"
#include "widgets/popup_base_form.h"

namespace kp {

namespace {

// The four numbers are edges, not a size: BuildGroupButtons subtracts them to get width and
// height.
struct TToolButtonRow {
  int16_t left, top, right, bottom;
  TextId hint;
};

// A row's position is its group number. Group 7, for example, stands at 28, 71 and measures 55 -
// 28 = 27 by 92 - 71 = 21 pixels. Moving a row would give its place and hint to another group.
constexpr TToolButtonRow kToolButtonRows[kToolGroupCount] = {
    {1, 2, 28, 23, TextId::ToolPencil},          {28, 2, 55, 23, TextId::ToolEraser},
    {1, 23, 28, 44, TextId::ToolWatercolor},     {28, 23, 55, 44, TextId::ToolAirbrush},
    {1, 44, 28, 65, TextId::ToolGroupHintBlur},  {28, 44, 55, 65, TextId::ToolGroupHintBurn},
    {1, 71, 28, 92, TextId::ToolGroupHintFillFigure}, {28, 71, 55, 92, TextId::ToolGroupHintFill},
    {1, 92, 28, 113, TextId::ToolGroupHintSelect},    {28, 92, 55, 113, TextId::ToolMagicWand},
    {1, 113, 28, 134, TextId::ToolLayerMove},    {28, 113, 55, 134, TextId::ToolGroupHintText},
    {1, 140, 28, 161, TextId::ToolCrop},         {28, 140, 55, 161, TextId::ToolColorPick},
    {1, 161, 28, 182, TextId::ToolGrab},         {28, 161, 55, 182, TextId::ToolZoom},
};

// The groups whose button carries a variant menu (not 9, 12 to 15).
bool ToolGroupHasMenu(int32_t group) { return group <= 8 || group == 10 || group == 11; }

}  // namespace

TToolForm::TToolForm(CAppProfile& profile, QWidget* parent)
    : QWidget(parent, Qt::Tool), profile_(profile), model_(this) {
  setWindowTitle(QString::fromUtf8(Text(TextId::ToolWindowCaption)));
  setFixedSize(56, 330);
  // A click on a tool button (or anywhere outside the opacity field) takes
  // the keys from the field: they go on to the document's shortcuts.
  setFocusPolicy(Qt::ClickFocus);
  // The tool opacity: 0..100 %.
  toolDens_.SetRange(100, RangeMin(0), RangeMax(100));
  toolDensEdit_ = new TNumEdit(this);
  toolDensEdit_->SetFormatString("%1.0f");
  toolDensEdit_->SetAssociate(&toolDens_);
  toolDensEdit_->setGeometry(3, 236, 37, 16);
  auto* unit = new QLabel(QStringLiteral("%"), this);
  unit->setGeometry(41, 238, 15, 14);
  // The handler is set after the range and the edit are in place, so that setting them up does not
  // write an opacity into the profile.
  toolDens_.OnChange = [this](TNumMngr& manager) {
    model_.SetToolOpacity(manager.GetValue());
    ApplyToolParams();
  };

  paintParam_ = std::make_unique<TPaintParam>(kFirstBrushKind);
  BuildGroupButtons();
  stroke_ = std::make_unique<TStroke>(2);

  // The preset sets from their default files, the built-in sets without.
  brushSet_ = std::make_unique<CPenMethodMngr>();
  LoadDefaultBrushSet();
  LoadPenSettings(Settings());
  nibSet_ = std::make_unique<CPenShapeMngr>();
  LoadDefaultNibSet();
  workingNib_ = std::make_unique<CPenShapeObj>();
  swatches_ = std::make_unique<TSwatchMngr>();
  LoadDefaultSwatches();
  gradations_ = std::make_unique<CGradMngr>();
  LoadDefaultGradationSet();
  tones_ = std::make_unique<CToneMngr>();
  LoadDefaultToneSet();

  // The renderer works on stroke_, which must exist by now, and the options panel that follows is
  // given this form with its preset sets already loaded.
  renderer_ = std::make_unique<CPenRender>(stroke_.get());
  options_ = new TToolOptionsPanel(*this, profile_, this);
  // With options_ in place the first kind takes the route through the panel's brush list, the same
  // one that later tool changes take.
  PaintKindSelected(kFirstBrushKind);
  LoadToolCursors();
  playbackParam_ = std::make_unique<TPaintParam>(kFirstBrushKind);
  BuildPlaybackStrip();
  // Created in playback, the window starts editing at once; then editing
  // uses group 0 and playback the grabber's.
  playbackDisplay_ = true;
  SetPlaybackMode(false);
  playbackMode_.SetGroups(0, kPlaybackGroupGrab);
  InstallSetOps(true);
  BuildPanels();
  BuildViewPanels();
  BuildDockViews();
  BuildListViews();
  InstallEditorLaunchers(true);
}

TToolForm::~TToolForm() {
  // The panel shows the sets and value models held here: it goes first.
  delete options_;
  // Cleared because the remaining teardown can still reach methods such as EnableMoveOk, which
  // test this pointer before using the panel.
  options_ = nullptr;
  progress_ = nullptr;  // it stood in the panel
  InstallSetOps(false);
  // The floating forms, then the views with the panels they hold: the
  // panels go before the window they ask.
  FreeDockViews();
  swatchPanel_ = nullptr;
  brushPanel_ = nullptr;
  InstallEditorLaunchers(false);
  // The global registrations are withdrawn only if they still name this form; another window
  // installed in the meantime keeps its place.
  if (IDocumentToolWindow* tools = &DocumentToolWindow(); tools == this)
    InstallDocumentToolWindow(nullptr);
  if (&ToolWindow() == this) InstallToolWindow(nullptr);
}

void TToolForm::BuildGroupButtons() {
  for (int32_t g = 0; g < kToolGroupCount; ++g) {
    const TToolButtonRow& row = kToolButtonRows[g];
    auto* button = new TkPGlyphButton(this);
    button->setGeometry(row.left, row.top, row.right - row.left, row.bottom - row.top);
    button->SetGlyphType(ToolGlyphType(DefaultToolOfGroup(g)));
    button->SetHint(QString::fromUtf8(Text(row.hint)));
    button->Model().SetGroupIndex(1);
    if (ToolGroupHasMenu(g)) {
      auto menu = std::make_unique<TPopupMenuModel>();
      for (int32_t tool = 0; tool < kToolCount; ++tool) {
        // Tools of other groups are passed over, and so are tools of this group that have no menu
        // name.
        if (GroupOfTool(tool) != g || ToolMenuItemName(tool).empty()) continue;
        menu->Add(ToolName(tool), tool, [this, tool] { model_.SelectTool(tool); });
      }
      button->Model().SetStyle(kPickerSplit);
      button->SetPopupMenu(menu.get());
      // The button was given a plain pointer, and menus_ owns the menu. Moving the unique_ptr
      // leaves the menu at the same address, so the button's pointer stays good.
      menus_[g] = std::move(menu);
    }
    button->OnClick = [this, g] {
      // The keyboard is asked directly for its present state, because the click handler receives
      // no event that would carry the modifiers.
      GroupButtonClicked(g, (QApplication::queryKeyboardModifiers() & Qt::AltModifier) != 0);
    };
    buttons_[g] = button;
  }
  buttons_[0]->Model().SetDown(true);
}

// Alt counts as long as the group's menu is not dropped; with the menu open the click is handled
// as a plain one. The final call presses the button of whichever group the model ended up with,
// which need not be the one clicked.
void TToolForm::GroupButtonClicked(int32_t group, bool alt) {
  if (group < 0 || group >= kToolGroupCount) return;
  model_.SelectToolOfGroup(group, alt && !GroupMenuDropped(group));
  // The button shows the group's tool whatever the click did.
  ToolButtonChanged(model_.CurrentGroup(), model_.CurrentTool());
}

bool TToolForm::GroupMenuDropped(int32_t group) const {
  return group >= 0 && group < kToolGroupCount && buttons_[group] &&
         buttons_[group]->Model().Dropped();
}

// ---- the model's host ----------------------------------------------------------------------

TDrawWindow* TToolForm::BoundWindow() const { return dynamic_cast<TDrawWindow*>(BoundDocument()); }

void TToolForm::LeaveDrawingMode(bool notifyLeave) {
  if (TDrawWindow* window = BoundWindow()) window->BindToolHandlers(notifyLeave);
}

// The cursor is refreshed at the pointer's present place, mapped into the window, since a mode
// change need not be followed by a mouse move that would do it. The mode argument is not used.
void TToolForm::EnterDrawingMode(uint8_t) {
  TDrawWindow* window = BoundWindow();
  if (!window) return;
  const QPoint at = window->mapFromGlobal(QCursor::pos());
  window->UpdateCursor(at.x(), at.y());
  window->BindToolHandlers(false);
}

bool TToolForm::SetDrawingMode(int32_t mode, bool notifyLeave) {
  // The range is tested before the value is narrowed to eight bits: 256 would otherwise turn into
  // mode 0 and be accepted.
  if (mode < 0 || mode >= kDrawingModeCount) return false;
  return model_.SetDrawingMode(static_cast<uint8_t>(mode), notifyLeave);
}

bool TToolForm::AutoFreeHand() const { return profile_.AutoFreeHand; }
bool TToolForm::ToolFindNext() const { return profile_.ToolFindNext; }
void TToolForm::SetEventWait(int32_t wait) { profile_.eventWait = wait; }

// Menu entries carry the tool number as their Id, as BuildGroupButtons set it, so the comparison
// leaves the check mark on the given tool and clears it on the group's others.
void TToolForm::ToolButtonChanged(int32_t group, int32_t tool) {
  if (group < 0 || group >= kToolGroupCount || !buttons_[group]) return;
  buttons_[group]->SetGlyphType(ToolGlyphType(tool));
  buttons_[group]->Model().SetDown(true);
  if (TPopupMenuModel* menu = menus_[group].get())
    for (TMenuEntry& entry : menu->Entries()) entry.Checked = entry.Id == tool;
  UpdateOptionViewCaption();
}

// percent is on the edit's scale of 0 to 100, not the 0 to 1 that ApplyToolParams stores in the
// profile.
void TToolForm::ToolOpacityShown(float percent, bool enabled) {
  toolDens_.SetValue(percent);
  toolDensEdit_->setEnabled(enabled);
}

void TToolForm::SetActiveDocument(IDocumentObserver* window) {
  // The base class binds the document first; the BoundWindow calls below would otherwise still
  // answer with the previous one.
  IDocumentToolWindow::SetActiveDocument(window);
  // The event log shows the document's own events.
  if (eventPanel_) eventPanel_->Log().ShowLogOf(window);
  BindViewPanels(BoundWindow());
  // There are three cases. A drawing window brings its own playback state, and null ends playback.
  // An observer that is not a drawing window leaves the playback mode as it was.
  if (TDrawWindow* bound = BoundWindow()) {
    ApplyToolParams();
    SetPlaybackMode(bound->State().IsPlaying());
  } else if (!window) {
    SetPlaybackMode(false);
  }
  UpdateNavigatorState();
  RefreshLayerPanel();
  RefreshMaskPanel();
  ClearCursorReadout();
}

void TToolForm::DocumentClosed(IDocumentObserver* window) {
  if (eventPanel_) eventPanel_->Log().ForgetLogOf(window);
}

// ---- playback ------------------------------------------------------------------------------

void TToolForm::BuildPlaybackStrip() {
  // Under the opacity field down to the window's bottom: three rows (the
  // colours with the lock, the buttons, the gradation and the tone) spaced
  // evenly, 2 pixels from either edge.
  playbackStrip_ = new QWidget(this);
  playbackStrip_->setGeometry(0, 256, 56, height() - 256);
  for (int32_t i = 0; i < 2; ++i) {
    auto* cell = new QWidget(playbackStrip_);
    // The cells start at 3, 2 and at 15, 8 and measure 16 by 14, so they overlap by 4 by 8 pixels.
    // Raising the first one afterwards puts it in front, as the primary colour.
    cell->setGeometry(3 + 12 * i, 2 + 6 * i, 16, 14);
    cell->setAutoFillBackground(true);
    colorCells_[i] = cell;
  }
  colorCells_[0]->raise();
  eventLock_ = new TkPGlyphButton(playbackStrip_);
  eventLock_->setGeometry(36, 2, 18, 18);
  eventLock_->SetGlyphType(kgEventLock);
  const TkPGlyphType glyphs[3] = {kgPause, kgStop, kgStep};
  for (int32_t i = 0; i < 3; ++i) {
    auto* button = new TkPGlyphButton(playbackStrip_);
    // The three buttons start at 1, 19 and 37; the last ends at 55, one pixel inside the 56 pixel
    // strip.
    button->setGeometry(1 + 18 * i, 30, 18, 18);
    button->SetGlyphType(glyphs[i]);
    // The loop index becomes the TPlaybackButton value, so the order of glyphs has to match that
    // enumeration. SetPlaybackMode also relies on 0 being pause and 2 being step.
    const auto which = static_cast<TPlaybackButton>(i);
    button->OnClick = [this, which] { PlaybackButtonClicked(which); };
    playButtons_[i] = button;
  }
  // The progress bar stands in the options panel, along its bottom where
  // the item buttons stand while editing: wide enough for each of its texts
  // (a time with its caption too) in either language.
  progress_ = new TGraphicProgressBar(options_);
  progress_->setGeometry(2, TToolOptionsPanel::kHeight - 22, TToolOptionsPanel::kWidth - 4, 20);
  progress_->hide();
  // Presses on the progress bar, and on the floating windows (which tell a
  // person's arrangement from the built-in one), come through the filter.
  qApp->installEventFilter(this);
  gradButton_ = new TkPGlyphButton(playbackStrip_);
  gradButton_->setGeometry(3, 56, 16, 16);
  gradButton_->SetGlyphType(kgGradUnUse);
  toneButton_ = new TkPGlyphButton(playbackStrip_);
  toneButton_->setGeometry(21, 56, 16, 16);
  toneButton_->SetGlyphType(kgToneUnUse);
  eventMenu_ = std::make_unique<TPopupMenuModel>();
  playbackStrip_->hide();
}

// Null means that no drawing window is bound; a caller that uses the result itself has to test it,
// as SetPlaybackMode does.
IPlaybackCommands* TToolForm::BoundPlayback() const {
  TDrawWindow* window = BoundWindow();
  return window ? &window->State() : nullptr;
}

void TToolForm::SetPlaybackMode(bool playing) {
  const int32_t group = playbackMode_.SetMode(playing, model_.CurrentGroup());
  // A negative group from SetMode means there is no switch to make, and the window is left as it
  // stands.
  if (group < 0) return;
  playbackDisplay_ = playing;
  model_.SelectToolOfGroup(group, false);
  // The button is set here as well, so that it agrees with the model even if selecting the group
  // did not report a change.
  ToolButtonChanged(model_.CurrentGroup(), model_.CurrentTool());
  for (int32_t g = 0; g < kToolGroupCount; ++g)
    if (buttons_[g]) buttons_[g]->setEnabled(ToolGroupEnabled(g, playing));
  toolDensEdit_->setEnabled(!playing);
  playbackStrip_->setVisible(playing);
  progress_->setVisible(playing);
  options_->SetPlaybackDisplay(playing);
  if (layerPanel_) layerPanel_->SetPlaybackDisplay(playing);
  if (!playing) {
    playbackCaption_.clear();
    UpdateOptionViewCaption();
    return;
  }
  TDrawWindow* window = BoundWindow();
  const bool newFormat = window && window->State().PlaybackKind() == kPlayingRecord;
  IPlaybackCommands* replay = BoundPlayback();
  const bool protectedRecord = replay && replay->IsRecordProtected();
  // Pause and step depend on the record format, while stop, at index 1, is left alone and keeps
  // working for both.
  playButtons_[0]->setEnabled(PlaybackStepControlsEnabled(newFormat));
  playButtons_[2]->setEnabled(PlaybackStepControlsEnabled(newFormat));
  eventLock_->Model().SetDown(PlaybackEventLockLit(newFormat, protectedRecord));
  const bool paused = window && window->State().IsPlaybackPaused();
  playButtons_[0]->SetGlyphType(paused ? kgPlay : kgPause);
  playbackCaption_ = PlaybackDisplayCaption(paused);
  UpdateOptionViewCaption();
  ShowPlaybackParams();
}

void TToolForm::ShowPlaybackParams() {
  gradButton_->SetGlyphType(playbackParam_->Values.UseGradation ? kgGradUse : kgGradUnUse);
  toneButton_->SetGlyphType(playbackParam_->Values.UseTone ? kgToneUse : kgToneUnUse);
  options_->ShowPlaybackParams(*playbackParam_);
}

void TToolForm::SetPlaybackPaused(bool paused) {
  // The glyph is updated even outside playback mode, while the caption is not; SetPlaybackMode
  // works both out afresh when playback starts. The null test covers a call made before the strip
  // is built.
  if (playButtons_[0]) playButtons_[0]->SetGlyphType(paused ? kgPlay : kgPause);
  // The display's caption says which, however the pause came.
  if (!PlaybackMode()) return;
  playbackCaption_ = PlaybackDisplayCaption(paused);
  UpdateOptionViewCaption();
}

void TToolForm::SetPlaybackProgress(uint32_t position, uint32_t total, uint32_t startTime) {
  // The bar counts in 32-bit signed values: larger counts are held at its top.
  constexpr uint32_t kTop = 0x7FFFFFFFu;
  // With a position of 3,000,000,000 and a total of 4,000,000,000 both become 2,147,483,647, and
  // the bar reads as full. Without the limit the casts would give negative numbers.
  progress_->SetProgress(static_cast<int32_t>(std::min(position, kTop)),
                         static_cast<int32_t>(std::min(total, kTop)), startTime);
}

void TToolForm::ProgressBarClick() {
  progress_->SetDisplayMode(NextProgressDisplayMode(progress_->Model().DisplayMode()));
}

bool TToolForm::eventFilter(QObject* watched, QEvent* event) {
  // The filter is installed on the application and sees events of objects that are not widgets, so
  // isWidgetType must come before the cast. While builtInPlaces_ is empty, presses do not count as
  // a person's arrangement.
  if (event->type() == QEvent::MouseButtonPress && !builtInPlaces_.empty() && watched->isWidgetType() &&
      IsFloatWindow(static_cast<QWidget*>(watched)->window()))
    personArranged_ = true;
  // A second press soon after the first comes as a double click: a click
  // of its own all the same.
  if (watched == progress_ &&
      (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick))
    ProgressBarClick();
  // The presses are only observed: the base class returns false, so the widget that was pressed
  // still receives its event.
  return QWidget::eventFilter(watched, event);
}

void TToolForm::SetPlaybackColors(uint32_t first, uint32_t second) {
  // The top byte is dropped, so 0xFF102030 is kept as 0x102030, and fromRgb reads that as red,
  // green and blue.
  playbackColors_[0] = first & 0xFFFFFFu;
  playbackColors_[1] = second & 0xFFFFFFu;
  for (int32_t i = 0; i < 2; ++i) {
    QPalette palette = colorCells_[i]->palette();
    palette.setColor(QPalette::Window, QColor::fromRgb(playbackColors_[i]));
    colorCells_[i]->setPalette(palette);
  }
}

void TToolForm::PlaybackStrokeChanged(const TStroke& stroke) {
  // Only the two older stroke engines describe their settings by the stroke.
  TDrawWindow* window = BoundWindow();
  if (!window || TPaperState::Of(window->Paper()).CurrentStrokeProc >= 2) return;
  if (!LoadPlaybackParamFromStroke(*playbackParam_, stroke)) return;
  // The counter moves on when the parameters were really loaded; strokes that are turned away
  // above leave both the counter and the display unchanged.
  ++playbackParamChanges_;
  ShowPlaybackParams();
}

// Counterpart of PlaybackStrokeChanged for replays described by a pen renderer: the values come
// from the grade map, the nib and the raw records. If they cannot be loaded, the display is not
// refreshed.
void TToolForm::PlaybackPenChanged(const CGradeMapObj& gradeMap, const CPenShapeObj* nib,
                                   const uint8_t* drawingRecord, const uint8_t* strokeParams,
                                   bool useGradation, bool useTone) {
  if (!LoadPlaybackParamFromPens(*playbackParam_, gradeMap, nib, drawingRecord, strokeParams,
                                 useGradation, useTone))
    return;
  ++playbackParamChanges_;
  ShowPlaybackParams();
}

void TToolForm::ShowReplayTools(TPaper& paper, const TStroke& stroke, const uint8_t* drawingRecord,
                                const uint8_t* strokeParams) {
  IReplayObjects* replay = IDocumentSession::Of(paper).ReplayObjects();
  CPenRender* renderer = replay ? replay->ReplayPenRender() : nullptr;
  // A renderer can only have come from a replay object, so this one test also covers the use of
  // replay below.
  if (!renderer) return;
  PlaybackPenChanged(renderer->GradeMap(), replay->ReplayPenShape(), drawingRecord, strokeParams,
                     stroke.UseGradation(), stroke.UseTone());
}

void TToolForm::PlaybackButtonClicked(TPlaybackButton button) {
  PlaybackButtonClick(BoundPlayback(), button);
}

TkPGlyphButton& TToolForm::PlaybackButton(TPlaybackButton button) {
  return *playButtons_[static_cast<int32_t>(button)];
}

TPopupMenuModel& TToolForm::PopEvent() {
  // The menu is rebuilt at each opening so that it matches the current playback. The event wait
  // goes through two functions that read and write the profile, so a choice made in the menu lands
  // there directly.
  BuildPlaybackEventMenu(*eventMenu_, {BoundPlayback(), [this] { return profile_.eventWait; },
                                       [this](int32_t wait) { profile_.eventWait = wait; }});
  return *eventMenu_;
}

void TToolForm::contextMenuEvent(QContextMenuEvent* event) {
  // Outside playback the event goes to the base class, which ignores it and so lets a parent
  // widget have it.
  if (!playbackMode_.Playback()) return QWidget::contextMenuEvent(event);
  const QPoint at = event->globalPos();
  RunPopupMenu(PopEvent(), {at.x(), at.y()}, {at.x(), at.y(), at.x(), at.y()});
}

bool TToolForm::HandleShortcutKey(int key, int32_t modifiers) {
  return HandleToolShortcutKey(*this, key, modifiers);
}

// ---- the preset sets -----------------------------------------------------------------------

// A default set, from its file or built in, is as the person last left it:
// not modified (the built-in items are added one by one, which marks the
// set modified; quitting would ask to save what nobody touched).
bool TToolForm::LoadDefaultBrushSet() {
  const bool loaded = LoadDefault(*brushSet_, true);
  brushSet_->SetModified(false);
  return loaded;
}
bool TToolForm::LoadDefaultNibSet() {
  const bool loaded = LoadDefault(*nibSet_, true);
  nibSet_->SetModified(false);
  return loaded;
}
bool TToolForm::LoadDefaultSwatches() {
  const bool loaded = swatches_->LoadDefault(true);
  swatches_->SetModified(false);
  return loaded;
}
bool TToolForm::LoadDefaultGradationSet() {
  const bool loaded = gradations_->LoadDefault(true);
  gradations_->SetModified(false);
  return loaded;
}
bool TToolForm::LoadDefaultToneSet() {
  const bool loaded = LoadDefault(*tones_, true);
  tones_->SetModified(false);
  return loaded;
}

// Out-of-range arguments are folded into the table instead of being refused: pen 9 gives 9 & 7 =
// 1, and slots 0 and 9 are held at 1 and 5, which are indexes 0 and 4. Slots count from 1, the
// array from 0.
const TPenSettingR& TToolForm::PenSetting(int32_t pen, int32_t slot) const {
  return penSettings_[static_cast<size_t>(pen & 7)][static_cast<size_t>(std::clamp(slot, 1, 5) - 1)];
}

// The writable access has to fold its arguments exactly as the const one does, or a setting would
// be saved from a different record than the one that was loaded.
TPenSettingR& TToolForm::PenSetting(int32_t pen, int32_t slot) {
  return penSettings_[static_cast<size_t>(pen & 7)][static_cast<size_t>(std::clamp(slot, 1, 5) - 1)];
}

bool TToolForm::LoadPenSettings(ISettings& settings) {
  for (int32_t pen = 0; pen < 8; ++pen) {
    const int32_t kind = GetToolPenKind(pen);
    for (int32_t slot = 1; slot <= 5; ++slot) {
      TPenSettingR& record = PenSetting(pen, slot);
      // The defaults go in before the settings are read, so a slot for which PenSettingKey gives
      // no section still holds a complete record for its kind.
      DefaultPenSetting(record, kind);
      std::string section;
      if (PenSettingKey(kind, slot, section)) ReadPenSetting(settings, section, record);
    }
  }
  return true;
}

bool TToolForm::SavePenSettings(ISettings& settings) {
  bool ok = true;
  for (int32_t pen = 0; pen < 8; ++pen) {
    const int32_t kind = GetToolPenKind(pen);
    for (int32_t slot = 1; slot <= 5; ++slot) {
      std::string section;
      // The write stands to the left of && ok, so it is carried out even after an earlier slot has
      // failed. One failure makes the result false without keeping the remaining slots from being
      // saved.
      if (PenSettingKey(kind, slot, section))
        ok = WritePenSetting(settings, section, PenSetting(pen, slot)) && ok;
    }
  }
  return ok;
}

CToneMngr& TToolForm::ToneManager() {
  // While the bound window plays, the player's set paints.
  if (TDrawWindow* window = BoundWindow(); window && window->State().IsPlaying())
    if (CToneMngr* played = TPaperState::Of(window->Paper()).EventManager().ToneSet()) return *played;
  return *tones_;
}

void TToolForm::ToolColors(uint32_t& primary, uint32_t& secondary) {
  primary = colors_.Primary();
  secondary = colors_.Secondary();
}

void TToolForm::SetPrimaryColor(uint32_t colour) {
  // When the colour set reports false there is nothing to pass on. Otherwise the stroke gets the
  // colour first, through ApplyToolParams, and then the colour panel is brought into line if it
  // has been built.
  if (!colors_.SetPrimary(colour)) return;
  ApplyToolParams();
  if (colorPanel_) colorPanel_->UpdateColorPanel();
}

void TToolForm::SetSecondaryColor(uint32_t colour) {
  if (!colors_.SetSecondary(colour)) return;
  ApplyToolParams();
  if (colorPanel_) colorPanel_->UpdateColorPanel();
}

void TToolForm::NibRadiusRange(float& lower, float& upper) const {
  lower = paintParam_->GetMinRadius();
  upper = paintParam_->GetMaxRadius();
}

// ---- tool services ---------------------------------------------------------------------------

void TToolForm::FollowStrokeEngine(int32_t kind) {
  if (!frame_) return;
  // Kinds of class 2 belong to stroke engine 2, and the other classes to an engine that is not 2.
  // The engine is toggled only when the two disagree: a class 2 kind under engine 0 toggles, while
  // a class 1 kind under engine 0 does not.
  const bool managed = GetPaintKindClass(static_cast<TPaintKind>(kind)) == 2;
  if (managed != (frame_->StrokeEngine() == 2)) frame_->ToggleStrokeEngine();
}

// Kinds 0 to 17 are accepted. With the options panel present the work is left to its brush list,
// and the part after that return serves the time when there is no panel and sets paintParam_
// directly.
void TToolForm::PaintKindSelected(int32_t kind) {
  if (kind < 0 || kind > 17) return;
  FollowStrokeEngine(kind);
  // The options' brush list follows the kind; its change brings the
  // parameters here and applies them.
  if (options_) {
    options_->BrushList().SetPaintKind(static_cast<TPaintKind>(kind));
    return;
  }
  bool ok = false;
  // The brush set starts at kFirstBrushKind, which is item 0; lower kinds have no brush there and
  // get the parameters of the bare kind.
  const CPenMethodObj* brush =
      kind >= kFirstBrushKind ? brushSet_->GetItem(kind - kFirstBrushKind) : nullptr;
  if (brush) {
    // Both the object and the ok flag must be good before the result is taken; otherwise the bare
    // kind is used as if the brush were missing.
    if (auto param = TPaintParam::CreateFromPenMethod(*brush, ok); param && ok)
      paintParam_->Assign(*param);
    else
      paintParam_->SetKind(static_cast<TPaintKind>(kind));
  } else {
    paintParam_->SetKind(static_cast<TPaintKind>(kind));
  }
  ApplyToolParams();
}

// The first half is skipped while the bound window plays, so that the person's brush does not
// overwrite what the replay paints with. The opacity goes to the profile in any case, under the
// category of the current tool.
void TToolForm::ApplyToolParams() {
  TDrawWindow* window = BoundWindow();
  if (window && !window->State().IsPlaying() && renderer_)
    ApplyParamsToRenderer(IDocumentSession::Of(window->Paper()).StrokeManager(), *renderer_);
  // The small addition turns 50 % into 0.50001 and 0 % into 0.00001; at 100 % the sum of 1.00001
  // is cut back to 1.
  const float opacity = std::min(1.0f, toolDens_.GetValue() / 100.0f + 0.00001f);
  profile_.SetToolOpacity(OpacityCategoryOfTool(model_.CurrentTool()), opacity);
}

// Spreads the one parameter object over the parts that paint: first the stroke, then the
// structures read out of the object, and last the manager and the renderer. Anything that changes
// paintParam_ or the tool colours has to come through here before it shows in a stroke.
void TToolForm::ApplyParamsToRenderer(CStrokeMngr* manager, CPenRender& renderer) {
  TPaintParam& param = *paintParam_;
  param.ApplyToStroke(stroke_.get());
  // The stroke paints with the tool colours.
  stroke_->SetColor(colors_.Primary() & 0xFFFFFFu);
  stroke_->SetSubColor(colors_.Secondary() & 0xFFFFFFu);
  TStrokeParams strokeParams;
  param.ToStrokeParams(strokeParams);
  TNibOption option{};
  param.ToNibOption(option);
  TNibGeometry geometry;
  param.ToNibGeometry(geometry);
  TFalloffParams falloff;
  param.ToFalloffParams(falloff);
  TPenMethodKind effect{};
  param.ToPenMethodKind(effect);
  // The shape is written into workingNib_, a nib of the form's own that is reused at each call, so
  // the presets in nibSet_ stay as they are.
  param.ToPenShape(workingNib_.get());
  // Without a stroke manager the renderer is still brought up to date.
  if (manager) manager->SetParams(strokeParams);
  renderer.SetNibOption(option);
  renderer.SetNibParams(geometry);
  renderer.SetModesAndValues(effect, 7);
  renderer.SetFalloffParams(falloff);
  renderer.SetPenShape(workingNib_.get(), false, false, false);
}

// The unit depends on the nib: a bitmap nib answers in percent, so a scale of 0.5 gives 50, while
// other nibs answer with their width. Callers must not compare sizes across the two sorts.
float TToolForm::GetNibSize() const {
  if (paintParam_->HoldsBitmapNib()) return paintParam_->Values.BitmapScale * 100.0f;
  return paintParam_->GetParamWidth();
}

void TToolForm::SetNibSize(float size) {
  // The nib size edits' change events write the brush.
  TToolOptionsModel& options = options_->Model();
  // The same test as in GetNibSize chooses the edit, so a size is taken in the sense that belongs
  // to the current nib.
  if (paintParam_->HoldsBitmapNib())
    options.NumNibShpScl.SetValue(size);
  else
    options.NumNibRadius.SetValue(size);
}

void TToolForm::NibSizeStep(bool up, bool minRadius) {
  TToolOptionsModel& options = options_->Model();
  // The minimum radius is handled before the test for a bitmap nib, so it steps its own edit
  // whatever nib is in use.
  if (minRadius) {
    if (up)
      options.NumNibMinRad.StepUp(nullptr, true);
    else
      options.NumNibMinRad.StepDown(nullptr, true);
    return;
  }
  if (paintParam_->HoldsBitmapNib()) {
    TNumMngr& scale = options.NumNibShpScl;
    // The scale step is given the edit's limits along with the value; the radius step below works
    // from the value alone.
    scale.SetValue(StepNibScale(scale.GetValue(), scale.ValueMin(), scale.ValueMax(), up));
  } else {
    options.NumNibRadius.SetValue(StepNibRadius(options.NumNibRadius.GetValue(), up));
  }
}

// This copies the values and does no more; the caller has to run ApplyToolParams before the
// renderer sees them.
void TToolForm::BrushParamsChanged(const TPaintParam& params) { paintParam_->Assign(params); }

void TToolForm::LayoutToolOptions() { options_->Model().Relayout(true); }

void TToolForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The docking manager's record of the tool window follows.
  if (event->spontaneous()) return;
  SyncDockPlacement();
  KeepFrameAt(frameGeometry().topLeft());
}

void TToolForm::KeepFrameAt(QPoint asked) {
  // Before the window system has framed a window its frame is not known, so
  // the place asked goes to the client and the frame stands above it (over
  // the menu bar, one frame higher at each start). Once framed, the frame
  // goes where it was asked.
  for (const int ms : {0, 100, 400})
    QTimer::singleShot(ms, this, [this, asked] {
      // Suppose 40, 60 was asked and the title bar is 30 high: the client stands at 40, 60 and the
      // frame at 40, 30, so move puts the frame at 40, 60 and the client at 40, 90. A window that
      // has been moved elsewhere meanwhile fails the first comparison and is left there. The later
      // timers cover a frame that arrives late.
      if (isVisible() && geometry().topLeft() == asked && frameGeometry().topLeft() != asked) move(asked);
    });
}

void TToolForm::LoadToolCursors() {
  // The user's cursor file; one that cannot be read falls back as a missing
  // one.
  bool userLoaded = false;
  if (profile_.DrawToolCursor != 1 && !profile_.CursorFile.empty()) {
    TCursorPicture picture;
    if (ReadCursorFile(profile_.CursorFile, picture) == TCursorRead::kOk) {
      QImage image(reinterpret_cast<const uchar*>(picture.pixels.data()), picture.width,
                   picture.height, picture.width * 4, QImage::Format_ARGB32);
      // The QImage above only borrows the pixels of picture, a local, at four bytes each (a width
      // of 32 gives rows of 128 bytes). copy() takes a buffer of its own before the pixmap is
      // made.
      userCursor_ = QCursor(QPixmap::fromImage(image.copy()), picture.hotX, picture.hotY);
      userLoaded = true;
    }
  }
  cursorTables_ = ToolCursorTables(profile_.DrawToolCursor, profile_.OtherToolCursor, userLoaded);
  // A bound window gets its cursor again at once, so a changed setting shows without waiting for
  // the mouse to move.
  if (TDrawWindow* window = BoundWindow()) {
    const QPoint at = window->mapFromGlobal(QCursor::pos());
    window->UpdateCursor(at.x(), at.y());
  }
}

// The result is true whether or not a cursor file was read; LoadToolCursors records that
// difference in the cursor tables instead.
bool TToolForm::UserCursor(QCursor& cursor) const {
  cursor = userCursor_;
  return true;
}

void TToolForm::EnableMoveOk(bool enabled) {
  // The state is kept apart from the button, so it is remembered even while the panel or its
  // control does not exist.
  moveOkEnabled_ = enabled;
  if (options_)
    if (QWidget* button = options_->Control(TOptionControl::MoveOK)) button->setEnabled(enabled);
}

void TToolForm::BtnMoveClick() {
  if (TDrawWindow* window = BoundWindow()) window->AbortInput();
}

// Null means that there is no gradation set or that nothing in it is current. The stops belong to
// the current gradation, so the pointer should be fetched again after the choice changes.
CColorSlotGroup* TToolForm::CurrentGradationSlots() {
  CGradObj* current = gradations_ ? gradations_->Current() : nullptr;
  return current ? &current->Stops() : nullptr;
}

}  // namespace kp
