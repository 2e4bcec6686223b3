// The preferences dialog: four pages beside a page list over
// TPreferencesModel (model/preferences.h), and its runner.
#pragma once

#include <functional>
#include <vector>

#include "widgets/base_form.h"
#include "model/preferences.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QStackedWidget;

namespace kp {

class TGraphicTrackbar;
class TNumEdit;
class TPickerColorCellWidget;
enum class TextId : uint16_t;

class TFormPreference final : public TDialogBaseForm {
  Q_OBJECT

 public:
  explicit TFormPreference(TPreferencesModel& model, QWidget* owner = nullptr);
  ~TFormPreference() override;

  QListWidget* LstPage;
  QStackedWidget* Pages;
  QPushButton* BtnInitialize;
  QComboBox *CmbShortCut, *CmbMButtonProc, *CmbPSD, *CmbSaveAsQuit;
  TNumEdit *EdtUndo, *EdtGridX, *EdtGridY, *EdtGridOpaque;
  TGraphicTrackbar *TrackUndo, *TrackGridX, *TrackGridY, *TrackGridOpaque;
  QCheckBox *ChkRightButton, *ChkUseGrabCtrl, *ChkToolFindNext, *ChkDrawToolAutoSave, *ChkGrabToolDblClk,
      *ChkZoomToolDblClk, *ChkExColor, *ChkAutoFreeHand, *ChkVerticalPopup;
  QRadioButton *RadOtherCursorS, *RadOtherCursorA, *RadDrawCursorS, *RadDrawCursorA;
  QLineEdit* EdtCursorPath;
  QPushButton* BtnCursorPath;
  QCheckBox *ChkBrushGhost, *ChkGhostCenter;
  TPickerColorCellWidget* GridColorCell;
  QCheckBox *ChkDispScrollBar, *ChkDispFullPath, *ChkUseAutoScroll, *ChkForceDisp, *ChkAutoSize,
      *ChkAutoSizeOnlyEvent, *ChkAutoSizeOnlyZoomOut, *ChkPlayAntiOff, *ChkSaveConfirm, *ChkPriorityFilePath,
      *ChkImageIOOtherPath;
  QCheckBox* ChkUseLastFile;
  QGroupBox* StartupGroups[5];
  QLineEdit* StartupEdits[5];
  QPushButton* StartupButtons[5];

  // The controls shown again from the model.
  void RefreshControls();

 protected:
  void ButtonOKClick() override;
  void showEvent(QShowEvent* event) override;

 private:
  QCheckBox* AddCheck(QWidget* parent, bool& field, TextId text, int x, int y, int width);
  QComboBox* AddCombo(QWidget* parent, int32_t& field, const std::vector<QString>& items, int x, int y, int width);
  QLineEdit* AddPathEdit(QWidget* parent, std::string& field, int x, int y, int width);
  void AddValue(QWidget* parent, TValuePair& pair, TextId label, const QString& unit, int y, TNumEdit*& edit,
                TGraphicTrackbar*& track);
  void BuildToolPage(QWidget* page);
  void BuildCursorPage(QWidget* page);
  void BuildDocumentPage(QWidget* page);
  void BuildStartupPage(QWidget* page);

  TPreferencesModel& model_;
  std::vector<std::function<void()>> refreshers_;
  bool refreshing_ = false;
};

// What the main window does after the dialog, whatever its result: reload
// the tool cursors; the active document window (when there is one)
// re-applies its grid, undo depth and scroll bars.
struct TPreferenceHooks {
  std::function<void()> ReloadToolCursors;
  std::function<void()> ReapplyDocumentSettings;
};

// Makes and runs the dialog over the settings; OK stores them. Then the
// hooks run whatever the result (also when the runner declined to show the
// dialog). False, running nothing, when the dialog could not be made.
bool RunPreferenceDialog(const TPreferenceHooks& hooks, CAppProfile& profile, IFileDialogs& fileDialogs,
                         TPreferencesMemory& memory, QWidget* owner = nullptr);

}  // namespace kp
