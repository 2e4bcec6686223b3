// The tone editor (TFormToneEditor) and the gradation editor
// (TFormGradEditor) on the screen: each a preset editor form
// (dialogs/preset_editor_dialog.h) whose right side shows the controls of
// its model (model/tone_editor.h, model/grad_editor.h); and their
// launchers.
#pragma once

#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "dialogs/preset_editor_dialog.h"
#include "model/grad_editor.h"
#include "model/tone_editor.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace kp {

class TGraphicTrackbar;
class TNumEdit;
class TPenFrameImageBox;

// ---- the tone editor -----------------------------------------------------------------------

class TFormToneEditor final : public TFormPresetEditor {
  Q_OBJECT

 public:
  explicit TFormToneEditor(const TToneEditorContext& context, QWidget* owner = nullptr);
  ~TFormToneEditor() override;

  TToneEditorModel& Model() const { return *model_; }
  void RefreshControls() override;

  QLineEdit* EdtName = nullptr;
  TNumEdit *EdtScale = nullptr, *EdtLeft = nullptr, *EdtTop = nullptr;
  QCheckBox* ChkInvert = nullptr;
  TPenFrameImageBox* BoxShape = nullptr;
  QPushButton *BtnShapeLoad = nullptr, *BtnShapeCreate = nullptr, *BtnShapeRemove = nullptr;
  QComboBox* CmbType = nullptr;
  // Spacing, density, angle and blur.
  std::array<TNumEdit*, 4> Edits{};
  std::array<TGraphicTrackbar*, 4> Tracks{};
  QCheckBox* ChkAutoName = nullptr;

 private:
  std::unique_ptr<TToneEditorModel> model_;
  // The controls of the tone values (enabled in tone mode only).
  std::vector<QWidget*> toneControls_;
  bool refreshing_ = false;
};

// ---- the gradation editor ------------------------------------------------------------------

class TFormGradEditor final : public TFormPresetEditor {
  Q_OBJECT

 public:
  explicit TFormGradEditor(const TGradEditorContext& context, QWidget* owner = nullptr);
  ~TFormGradEditor() override;

  TGradEditorModel& Model() const { return *model_; }
  void RefreshControls() override;
  // The enabling of every action again (after each change and when a menu
  // opens).
  void UpdateActions();

  QLineEdit* EdtName = nullptr;
  QComboBox* CmbType = nullptr;
  TNumEdit* EdtRepeat = nullptr;
  QCheckBox *ChkInfinity = nullptr, *ChkAround = nullptr, *ChkUnique = nullptr;
  QWidget* Strip = nullptr;
  TNumEdit* EdtPosition = nullptr;
  QToolButton* DropPosition = nullptr;
  QPushButton* BtnCenter = nullptr;
  std::array<QRadioButton*, 3> RadL{}, RadR{};
  QWidget *LColor = nullptr, *RColor = nullptr;
  TNumEdit *EdtLOpaque = nullptr, *EdtROpaque = nullptr;
  TGraphicTrackbar *TrackLOpaque = nullptr, *TrackROpaque = nullptr;
  QPushButton *BtnUnionL = nullptr, *BtnUnionR = nullptr, *BtnDisunion = nullptr;
  QToolButton* DropColor = nullptr;
  QPushButton *BtnFlip = nullptr, *BtnSplit = nullptr;
  QMenu *PopSplit = nullptr, *PopPosition = nullptr, *PopColor = nullptr;
  std::array<QAction*, geaCount> Actions{};

 private:
  std::unique_ptr<TGradEditorModel> model_;
  std::vector<QWidget*> jointControls_, pointControls_, leftControls_;
  bool refreshing_ = false;
};

// ---- the launchers -------------------------------------------------------------------------

// Each runs its editor modally and answers true when it was left with the
// close button PresetEditorClose. The Add variants first copy the list's
// current item to the end of its set (and select it).
bool ShowToneEditor(const TToneEditorContext& context);
bool AddToneAndEdit(TToneListView& list, const TToneEditorContext& context);
bool ShowGradEditor(const TGradEditorContext& context);
bool AddGradationAndEdit(TGradientListView& list, const TGradEditorContext& context);

// Every preset editor as the preset lists call them (preset_services.h), on
// the contexts the suppliers give at each call.
class TPresetEditorLaunchers : public TBrushEditorLaunchers {
 public:
  TPresetEditorLaunchers(std::function<TBrushEditorContext()> brush, std::function<TToneEditorContext()> tone,
                         std::function<TGradEditorContext()> gradation)
      : TBrushEditorLaunchers(std::move(brush)), tone_(std::move(tone)), gradation_(std::move(gradation)) {}
  bool RunToneEditor() override { return tone_ && ShowToneEditor(tone_()); }
  bool RunGradationEditor() override { return gradation_ && ShowGradEditor(gradation_()); }

 private:
  std::function<TToneEditorContext()> tone_;
  std::function<TGradEditorContext()> gradation_;
};

}  // namespace kp
