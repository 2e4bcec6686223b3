// The tool window: a floating window of the main window with the sixteen
// tool-group buttons (split buttons with their variant menus, Alt-click
// cycling) and the tool-opacity edit. It owns the tool model (model/
// tool_model.h), the current stroke and paint parameters, the five preset
// sets loaded from their default files (the built-in sets when those are
// missing), the working nib, the brush renderer and the older per-pen
// settings; the document windows, the painting engine and the frame reach
// it through IDocumentToolWindow, IToolWindow and IFrameToolWindow.
//
// The options panel (app/tool_options_panel.h) edits the current tool's
// options; the paint parameters are its brush list's, mirrored in the
// window's own TPaintParam.
#pragma once

#include <QCursor>
#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "paint/pen_setting.h"
#include "paint/tool_window.h"
#include "widgets/document_links.h"
#include "widgets/frame_links.h"
#include "kit/dock_model.h"
#include "kit/num_mngr.h"
#include "model/brush_list_view.h"
#include "model/command_table.h"
#include "model/dock_layout.h"
#include "model/playback_seams.h"
#include "model/preset_services.h"
#include "model/tool_model.h"
#include "model/tool_panels.h"
#include "model/tool_playback.h"
#include "model/tool_services.h"

namespace kp {

class CAppProfile;
class CGradeMapObj;
class CGradMngr;
class CPenMethodMngr;
class CPenRender;
class CPenShapeMngr;
class CPenShapeObj;
class CToneMngr;
class CStrokeMngr;
class ISettings;
class TDrawWindow;
class TGraphicProgressBar;
class TkPGlyphButton;
class TNumEdit;
class TPaintParam;
class TPaper;
class TToolColorPanel;
class TToolInfoPanel;
class TToolLayerPanel;
class TToolMaskPanel;
class TPopupMenuModel;
class TStroke;
class TSwatchMngr;
class TToolOptionsPanel;
class TToolEventPanel;
class TToolLoupePanel;
class TToolNavigatorPanel;
class TDockFloatWindows;
class TkPDockView;
class TMainCommands;
class TMainForm;
class IDockFrame;
class TToolSwatchPanel;
class TToolBrushPanel;

class TToolForm final : public QWidget,
                        public IDocumentToolWindow,
                        public IToolWindow,
                        public IFrameToolWindow,
                        public IPlaybackToolWindow,
                        private IToolModelHost,
                        private IToolShortcutTarget,
                        private IDockFormHost {
  Q_OBJECT

 public:
  explicit TToolForm(CAppProfile& profile, QWidget* parent = nullptr);
  CAppProfile& Profile() const { return profile_; }
  ~TToolForm() override;

  TToolModel& Model() { return model_; }
  TToolColors& Colors() { return colors_; }
  TPaintParam& PaintParam() { return *paintParam_; }
  CPenMethodMngr& BrushSet() { return *brushSet_; }
  CPenShapeMngr& NibSet() { return *nibSet_; }
  // The tool window's own tone set (ToneManager answers the played one
  // while the bound document plays).
  CToneMngr& ToneSet() { return *tones_; }
  TSwatchMngr& Swatches() { return *swatches_; }
  TkPGlyphButton& GroupButton(int32_t group) { return *buttons_[group]; }
  TPopupMenuModel* GroupMenu(int32_t group) { return menus_[group].get(); }
  TNumMngr& ToolDensity() { return toolDens_; }
  // The group button was clicked (Alt held: cycle unless its menu is down).
  void GroupButtonClicked(int32_t group, bool alt);
  // The playback display of the shortcut keys.
  void SetPlaybackDisplay(bool playback) { playbackDisplay_ = playback; }

  // ---- the preset sets ----
  bool LoadDefaultBrushSet();
  bool LoadDefaultNibSet();
  bool LoadDefaultSwatches();
  bool LoadDefaultGradationSet();
  bool LoadDefaultToneSet();
  // The older per-pen settings: eight pens of five slots.
  bool LoadPenSettings(ISettings& settings);
  bool SavePenSettings(ISettings& settings);
  const TPenSettingR& PenSetting(int32_t pen, int32_t slot) const;
  TPenSettingR& PenSetting(int32_t pen, int32_t slot);

  // ---- preset-set services (app/tool_preset_sets.cpp) ----
  // Load a file (appending or replacing), open with the dialog, save to a
  // file (a failure warned about), save with the dialog, the current file.
  bool LoadBrushSetFile(const std::string& file, bool append);
  bool LoadNibSetFile(const std::string& file, bool append);
  bool LoadSwatchesFile(const std::string& file, bool append);
  bool LoadGradationSetFile(const std::string& file, bool append);
  bool LoadToneSetFile(const std::string& file, bool append);
  bool OpenBrushSetFile(bool append);
  bool OpenNibSetFile(bool append);
  bool OpenSwatchesFile(bool append);
  bool OpenGradationSetFile(bool append);
  bool OpenToneSetFile(bool append);
  bool SaveBrushSetTo(const std::string& file);
  bool SaveNibSetTo(const std::string& file);
  bool SaveSwatchesTo(const std::string& file);
  bool SaveGradationSetTo(const std::string& file);
  bool SaveToneSetTo(const std::string& file);
  bool SaveBrushSetAs();
  bool SaveNibSetAs();
  bool SaveSwatchesAs();
  bool SaveGradationSetAs();
  bool SaveToneSetAs();
  std::string BrushSetFileName() const;
  std::string NibSetFileName() const;
  std::string SwatchesFileName() const;
  std::string GradationSetFileName() const;
  std::string ToneSetFileName() const;
  // The save query of one set by its save dialog kind (11 brushes .. 15
  // tones): with overwrite and an existing file the set is saved there; with
  // overwrite or ask the Yes/No/Cancel question, then the save dialog. True
  // when the program may go on (saved, or No).
  bool AskSavePresetSet(int32_t kind, bool overwrite, bool ask);
  // The program closes: every modified set is queried by PresetSaveAsQuit
  // (0 ask, 1 overwrite, 2 nothing); a false answer keeps it open.
  bool ExitQuery() override;
  // A set was loaded (after-load step): the lists that show it follow.
  std::function<void(TPresetKind kind, bool append)> presetSetLoaded;

  // ---- tool services ----
  // The brush set's current brush of the paint kind into the paint
  // parameters, then ApplyToolParams.
  void PaintKindSelected(int32_t kind) override;
  // With a bound document that does not play: the parameters into the
  // renderer; then the opacity into the settings.
  void ApplyToolParams();
  void ApplyParamsToRenderer(CStrokeMngr* manager, CPenRender& renderer);
  float GetNibSize() const;
  void SetNibSize(float size);
  void NibSizeUp(bool minRadius) { NibSizeStep(true, minRadius); }
  void NibSizeDown(bool minRadius) { NibSizeStep(false, minRadius); }
  // The cursor tables from the settings (the user's cursor file when it
  // loads).
  void LoadToolCursors();
  const TToolCursorTables& CursorTables() const { return cursorTables_; }
  // Ends the keyboard move mode of the bound window.
  void BtnMoveClick();
  // Whether that button is enabled (the keyboard move mode runs).
  bool MoveOkEnabled() const { return moveOkEnabled_; }
  // The options panel's button follows.
  void EnableMoveOk(bool enabled) override;
  TDrawWindow* BoundWindow() const;

  // ---- IDocumentToolWindow ----
  void SetActiveDocument(IDocumentObserver* window) override;
  void DocumentClosed(IDocumentObserver* window) override;
  TStroke* CurrentStroke() override { return stroke_.get(); }
  int32_t DrawingMode() const override { return model_.DrawingMode(); }
  int32_t CurrentTool() const override { return model_.CurrentTool(); }
  bool SetDrawingMode(int32_t mode, bool notifyLeave) override;
  const TToolCursorTables* CanvasCursorTables() const override { return &cursorTables_; }
  bool UserCursor(QCursor& cursor) const override;

  // ---- IToolWindow ----
  CToneMngr& ToneManager() override;
  CGradMngr* GradationManager() override { return gradations_.get(); }
  // The stops of the gradation set's current item: the documents paint
  // their gradations with them.
  CColorSlotGroup* CurrentGradationSlots() override;
  CPenShapeObj* CurrentNib() override { return workingNib_.get(); }
  CPenRender* BrushRenderer() override { return renderer_.get(); }
  void ToolColors(uint32_t& primary, uint32_t& secondary) override;

  // ---- IFrameToolWindow ----
  bool HandleShortcutKey(int key, int32_t modifiers) override;

  // ---- playback ----
  // In playback the group buttons 0..13 are locked, the playback group is
  // selected and the playback strip (colours, the three buttons, the event
  // lock, gradation and tone) shows the replay, with the progress bar along
  // the options panel's bottom; the strip's context menu is the event
  // popup. Leaving it returns to the editing group.
  void SetPlaybackMode(bool playing) override;
  bool PlaybackMode() const { return playbackMode_.Playback(); }
  TToolPlaybackMode& PlaybackModes() { return playbackMode_; }
  void SetPlaybackPaused(bool paused) override;
  void SetPlaybackProgress(uint32_t position, uint32_t total, uint32_t startTime) override;
  void PlaybackStrokeChanged(const TStroke& stroke) override;
  void SetPlaybackColors(uint32_t first, uint32_t second) override;
  // The replay's pens changed (the document window's ShowReplayTools): the
  // playback parameters are loaded from them; when they changed the
  // gradation and tone glyphs follow and the display is shown again.
  void PlaybackPenChanged(const CGradeMapObj& gradeMap, const CPenShapeObj* nib,
                          const uint8_t* drawingRecord, const uint8_t* strokeParams,
                          bool useGradation, bool useTone);
  // The same from the document's replay objects and the hook's records.
  void ShowReplayTools(TPaper& paper, const TStroke& stroke, const uint8_t* drawingRecord,
                       const uint8_t* strokeParams);
  TPaintParam& PlaybackParam() { return *playbackParam_; }
  int32_t PlaybackParamChanges() const { return playbackParamChanges_; }
  void GetPlaybackColors(uint32_t& first, uint32_t& second) const {
    first = playbackColors_[0];
    second = playbackColors_[1];
  }
  TGraphicProgressBar& PlaybackProgressBar() { return *progress_; }
  void ProgressBarClick();
  // The three playback buttons (FBtnEventClick).
  void PlaybackButtonClicked(TPlaybackButton button);
  TkPGlyphButton& PlaybackButton(TPlaybackButton button);
  // The event popup, filled as it drops.
  TPopupMenuModel& PopEvent();
  // The bound document window's replay (null without one).
  IPlaybackCommands* BoundPlayback() const;
  // The display's caption ("%s - %s": event, play) while playing.
  const std::string& PlaybackCaption() const { return playbackCaption_; }

  // ---- the options panel ----
  TToolOptionsPanel& OptionsPanel() { return *options_; }
  TLegacyPenTable& LegacyPens() { return penSettings_; }
  // The brush list's parameters changed: the window's copy follows.
  void BrushParamsChanged(const TPaintParam& params);

  // ---- panels (the tool window's and the playback control's) ----
  void RefreshLayerPanel() override;
  void RefreshMaskPanel() override;
  void RedrawLayerList() override;
  void RedrawMaskList() override;

  // ---- the panels (app/tool_*_panel.*) ----
  TToolLayerPanel& LayerPanel() const { return *layerPanel_; }
  TToolMaskPanel& MaskPanel() const { return *maskPanel_; }
  TToolInfoPanel& InfoPanel() const { return *infoPanel_; }
  TToolColorPanel& ColorPanel() const { return *colorPanel_; }
  // The information panel (IDocumentToolWindow): the bound window's cursor,
  // colour and drag readouts; cleared when the cursor leaves the canvas.
  void UpdateInfoPanel(int32_t mode, float x, float y) override;
  void ClearCursorReadout() override;
  // Runs a main window command by name (the panels' buttons); true when its
  // handler ran.
  std::function<bool(std::string_view name)> executeCommand;
  // The state the commands' update rules read (the list popups' items).
  std::function<TCommandState()> commandSnapshot;

  // ---- the navigator, loupe and event log panels (app/tool_view_panels.cpp) ----
  TToolNavigatorPanel& NavigatorPanel() const { return *navigatorPanel_; }
  TToolLoupePanel& LoupePanel() const { return *loupePanel_; }
  TToolEventPanel& EventPanel() const { return *eventPanel_; }
  // The document window's changes of its view (it is the sender).
  void UpdateNavigatorState() override;
  void NavigatorCanvasSize(int32_t width, int32_t height) override;
  void RefreshNavigator() override;
  void ViewClientChanged(int32_t width, int32_t height, int32_t centreX, int32_t centreY) override;
  void SetDisplayScale(float zoom) override;
  void SetViewCentre(int32_t x, int32_t y) override;
  void SetDisplayRotation(float radians) override;
  bool LoupeShown() const override;
  void UpdateLoupe(int32_t x, int32_t y, bool hold) override;
  TGrabberControl* Grabber() override;
  // The replayed events go to the event log.
  void AddEvent(uint8_t category, uint8_t code) override;
  void RecordedEvent(uint8_t category, uint8_t code) override { AddEvent(category, code); }

  // ---- the dock views (app/dock_views.cpp) ----
  // The ten views (TDockViewId), each holding its panel; the docking manager
  // (made when a main window takes the tool window) has the tool window as
  // its first window.
  TkPDockView& DockViewOf(int32_t view) const;
  TDockViews DockViewModels() const;
  // The arrangement's maker, told how tall the layer view wants to be.
  TDockLayout BuiltInLayout() const;
  // The panel a view shows (the swatch and brush lists' panels are set by
  // their own part; until then those views stand empty).
  void SetDockViewContent(int32_t view, QWidget* content);
  TDockFloatWindows* DockWindows() const;
  // The main window that holds the floating forms (null: none; the forms go
  // and the views stay).
  void AttachFrame(IDockFrame* frame) override;
  // The built-in arrangement over the main window's document area.
  void ResetPosition();
  // The start: cursors, the stored arrangement (or the built-in one), then
  // the panel state kept between runs.
  bool RestoreState();
  bool RestoreLayout();
  void RestoreToolChoices();
  // The arrangement and the panel state into the settings object, the older
  // pen settings into the settings.
  void StoreState() override;
  // The popup value fields' drag direction from UseVertSlider.
  void ApplyNumEditOrientation();
  // The panel commands: the state of a view by the command's argument (1
  // options .. 10 loupe; 0 shown, 3 no form or its form hidden) and the
  // command's effect (roll the view's group up, or open the view).
  uint8_t DockViewState(int32_t argument) const;
  void ShowDockView(int32_t argument, bool rollUp);
  // Hooks the main window's panel commands, the slider direction and the
  // layer and mask popups' actions to this window.
  void BindFrameCommands(TMainCommands& commands);
  void BindLayerMenuItems(TMainCommands& commands);
  // The action a layer or mask popup item runs (set by BindLayerMenuItems).
  std::function<bool(std::string_view command, TBoundMenuAction& bound)> boundMenuAction;
  // IFrameToolWindow.
  bool IsFloatWindow(const QWidget* window) const override;
  void FinishStartup() override;
  void HideFloatingPanels() override;
  void ShowFloatingPanels() override;
  bool OfferWheel(QWheelEvent& wheel) override;
  bool FrameAreaChanged() override;
  // The tool window and the shown floating forms go above the other
  // windows (window managers keep them above the frame; without one this
  // does).
  void RaiseFloatingPanels();

  // ---- the swatch and brush-list views (app/tool_list_views.cpp) ----
  // The panels of the dock views SwatchView and BrushListView.
  TToolSwatchPanel& SwatchPanel() const { return *swatchPanel_; }
  TToolBrushPanel& BrushPanel() const { return *brushPanel_; }

 private:
  void BuildDockViews();
  void FreeDockViews();
  void UpdateOptionViewCaption();
  // The document area (screen), or the primary screen's work area without a
  // main window (false then).
  bool DocumentArea(TRectLTRB& area) const;
  // IDockFormHost: the manager moved, showed or hid the tool window.
  void PlacementChanged() override;
  void SyncDockPlacement();
  void moveEvent(QMoveEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  // Puts the window's frame at the place asked once the window system has
  // framed the window (until then a place goes to its client).
  void KeepFrameAt(QPoint asked);
  std::array<TkPDockView*, kDockViewCount> dockViews_{};
  // The built-in arrangement as it was placed: the document area it was
  // made for and each floating window's place (none: the arrangement is
  // the stored one, or a person has changed it since).
  void RememberBuiltInPlaces(const TRectLTRB& area);
  TRectLTRB builtInArea_{};
  std::vector<std::pair<const TDockFloatFormModel*, TRectLTRB>> builtInPlaces_;
  bool personArranged_ = false;  // a floating window pressed on since
  // A child of the main window: it goes, with the floating forms, when
  // that window goes first.
  QPointer<TDockFloatWindows> dockWindows_;
  // The main window that holds this window: it keeps the stroke procedure
  // of new strokes.
  QPointer<TMainForm> frame_;
  // A brush tool's paint kind chose its class: the frame's stroke procedure
  // follows (the classic stroke for the classic kinds).
  void FollowStrokeEngine(int32_t kind);
  bool syncingDock_ = false;

  void BuildViewPanels();
  // The panels follow the bound window (the grabber too).
  void BindViewPanels(TDrawWindow* window);

  // IToolModelHost.
  void LeaveDrawingMode(bool notifyLeave) override;
  void EnterDrawingMode(uint8_t mode) override;
  bool AutoFreeHand() const override;
  void ToolButtonChanged(int32_t group, int32_t tool) override;
  void ToolOpacityShown(float percent, bool enabled) override;
  void LayoutToolOptions() override;
  // IToolShortcutTarget.
  bool PlaybackDisplay() const override { return playbackDisplay_; }
  void SetEventWait(int32_t wait) override;
  bool ToolFindNext() const override;
  bool GroupMenuDropped(int32_t group) const override;
  void SelectToolOfGroup(int32_t group, bool cycle) override { model_.SelectToolOfGroup(group, cycle); }
  void SwapColors() override { colors_.Swap(); }
  // IDocumentToolWindow: the view tools' colour pick and brush-size drag.
  float NibSize() const override { return GetNibSize(); }
  void SetNibSizeValue(float size) override { SetNibSize(size); }
  void NibRadiusRange(float& lower, float& upper) const override;
  void SetPrimaryColor(uint32_t colour) override;
  void SetSecondaryColor(uint32_t colour) override;
  bool HasDocument() const override { return BoundDocument() != nullptr; }
  void MoveCurrentLayer(bool up) override;
  void SelectVisibleLayer(bool up) override;
  void NibSizeStep(bool up, bool minRadius) override;
  void SetToolOpacityValue(float percent) override { toolDens_.SetValue(percent); }

  void BuildGroupButtons();
  void BuildPlaybackStrip();
  void ShowPlaybackParams();
  bool eventFilter(QObject* watched, QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

  CAppProfile& profile_;
  TToolModel model_;
  TToolColors colors_;
  std::unique_ptr<TPaintParam> paintParam_;
  std::unique_ptr<TStroke> stroke_;
  std::unique_ptr<CPenMethodMngr> brushSet_;
  std::unique_ptr<CPenShapeMngr> nibSet_;
  std::unique_ptr<CPenShapeObj> workingNib_;
  std::unique_ptr<TSwatchMngr> swatches_;
  std::unique_ptr<CGradMngr> gradations_;
  std::unique_ptr<CToneMngr> tones_;
  std::unique_ptr<CPenRender> renderer_;
  TLegacyPenTable penSettings_{};
  std::array<TkPGlyphButton*, kToolGroupCount> buttons_{};
  std::array<std::unique_ptr<TPopupMenuModel>, kToolGroupCount> menus_;
  TNumMngr toolDens_;
  TNumEdit* toolDensEdit_ = nullptr;
  TToolCursorTables cursorTables_;
  QCursor userCursor_;
  bool playbackDisplay_ = true;

  TToolPlaybackMode playbackMode_;
  std::unique_ptr<TPaintParam> playbackParam_;
  int32_t playbackParamChanges_ = 0;
  uint32_t playbackColors_[2] = {0, 0};
  std::string playbackCaption_;
  QWidget* playbackStrip_ = nullptr;
  QWidget* colorCells_[2] = {nullptr, nullptr};
  TkPGlyphButton* playButtons_[3] = {nullptr, nullptr, nullptr};
  TkPGlyphButton* eventLock_ = nullptr;
  TkPGlyphButton* gradButton_ = nullptr;
  TkPGlyphButton* toneButton_ = nullptr;
  TGraphicProgressBar* progress_ = nullptr;
  std::unique_ptr<TPopupMenuModel> eventMenu_;

  TToolOptionsPanel* options_ = nullptr;
  void showEvent(QShowEvent* event) override;
  // The set operations the preset lists and popups reach.
  void AfterSetLoaded(TPresetKind kind, bool append);
  void InstallSetOps(bool install);
  std::unique_ptr<IPresetSetOps> setOps_;

  void BuildPanels();
  TToolLayerPanel* layerPanel_ = nullptr;
  TToolMaskPanel* maskPanel_ = nullptr;
  TToolInfoPanel* infoPanel_ = nullptr;
  TToolColorPanel* colorPanel_ = nullptr;
  bool moveOkEnabled_ = false;

  TToolNavigatorPanel* navigatorPanel_ = nullptr;
  TToolLoupePanel* loupePanel_ = nullptr;
  TToolEventPanel* eventPanel_ = nullptr;

  // The swatch and brush-list views and the preset editors the lists open.
  void BuildListViews();
  void InstallEditorLaunchers(bool install);
  // An editor's Apply reaches the options panel at once.
  void EditorItemApplied(TPresetKind kind);
  // The lists that show a set follow its load.
  void ListViewsSetLoaded(TPresetKind kind, bool append);
  TToolSwatchPanel* swatchPanel_ = nullptr;
  TToolBrushPanel* brushPanel_ = nullptr;
  std::unique_ptr<IPresetEditors> editorLaunchers_;
};

}  // namespace kp
