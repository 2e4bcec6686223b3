// The tool window: a floating window of the main window with the sixteen
// tool-group buttons (split buttons with their variant menus, Alt-click
// cycling) and the tool-opacity edit. It owns the tool model (ui/model/
// tool_model.h), the current stroke and paint parameters, the five preset
// sets loaded from their default files (the built-in sets when those are
// missing), the working nib, the brush renderer and the older per-pen
// settings; the document windows, the painting engine and the frame reach
// it through IDocumentToolWindow, IToolWindow and IFrameToolWindow.
//
// The options panel with its brush list comes later: until then the paint
// parameters are the brush set's current brush of the selected paint kind,
// kept in the window's own TPaintParam.
#pragma once

#include <QCursor>
#include <QWidget>
#include <array>
#include <memory>

#include "paint/pen_setting.h"
#include "paint/tool_window.h"
#include "ui/document_links.h"
#include "ui/frame_links.h"
#include "ui/kit/num_mngr.h"
#include "ui/model/tool_model.h"
#include "ui/model/tool_services.h"

namespace kp {

class CAppProfile;
class CGradMngr;
class CPenMethodMngr;
class CPenRender;
class CPenShapeMngr;
class CPenShapeObj;
class CToneMngr;
class CStrokeMngr;
class ISettings;
class TDrawWindow;
class TkPGlyphButton;
class TNumEdit;
class TPaintParam;
class TPopupMenuModel;
class TStroke;
class TSwatchMngr;

class TToolForm final : public QWidget,
                        public IDocumentToolWindow,
                        public IToolWindow,
                        public IFrameToolWindow,
                        private IToolModelHost,
                        private IToolShortcutTarget {
  Q_OBJECT

 public:
  explicit TToolForm(CAppProfile& profile, QWidget* parent = nullptr);
  ~TToolForm() override;

  TToolModel& Model() { return model_; }
  TToolColors& Colors() { return colors_; }
  TPaintParam& PaintParam() { return *paintParam_; }
  CPenMethodMngr& BrushSet() { return *brushSet_; }
  CPenShapeMngr& NibSet() { return *nibSet_; }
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
  TDrawWindow* BoundWindow() const;

  // ---- IDocumentToolWindow ----
  void SetActiveDocument(IDrawWindow* window) override;
  TStroke* CurrentStroke() override { return stroke_.get(); }
  int32_t DrawingMode() const override { return model_.DrawingMode(); }
  int32_t CurrentTool() const override { return model_.CurrentTool(); }
  bool SetDrawingMode(int32_t mode, bool notifyLeave) override;
  bool ModeCursor(int32_t mode, QCursor& cursor) const override;
  bool BrushCursor(QCursor& cursor) const override;

  // ---- IToolWindow ----
  CToneMngr& ToneManager() override;
  CGradMngr* GradationManager() override { return gradations_.get(); }
  CPenShapeObj* CurrentNib() override { return workingNib_.get(); }
  CPenRender* BrushRenderer() override { return renderer_.get(); }
  void ToolColors(uint32_t& primary, uint32_t& secondary) override;

  // ---- IFrameToolWindow ----
  bool HandleShortcutKey(int key, int32_t modifiers) override;

 private:
  // IToolModelHost.
  void LeaveDrawingMode(bool notifyLeave) override;
  void EnterDrawingMode(uint8_t mode) override;
  bool AutoFreeHand() const override;
  void ToolButtonChanged(int32_t group, int32_t tool) override;
  void ToolOpacityShown(float percent, bool enabled) override;
  // IToolShortcutTarget.
  bool PlaybackDisplay() const override { return playbackDisplay_; }
  void SetEventWait(int32_t wait) override;
  bool ToolFindNext() const override;
  bool GroupMenuDropped(int32_t group) const override;
  void SelectToolOfGroup(int32_t group, bool cycle) override { model_.SelectToolOfGroup(group, cycle); }
  void SwapColors() override { colors_.Swap(); }
  bool HasDocument() const override { return BoundDocument() != nullptr; }
  void NibSizeStep(bool up, bool minRadius) override;
  void SetToolOpacityValue(float percent) override { toolDens_.SetValue(percent); }

  void BuildGroupButtons();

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
  std::array<TPenSettingR, 40> penSettings_{};
  std::array<TkPGlyphButton*, kToolGroupCount> buttons_{};
  std::array<std::unique_ptr<TPopupMenuModel>, kToolGroupCount> menus_;
  TNumMngr toolDens_;
  TNumEdit* toolDensEdit_ = nullptr;
  TToolCursorTables cursorTables_;
  QCursor userCursor_;
  float nibRadius_ = 1, nibScale_ = 100, nibMinRadius_ = 0;
  bool playbackDisplay_ = true;
};

}  // namespace kp
