// The preferences dialog without a window: four pages over the user
// settings, read into the controls when the dialog is made and written back
// on OK (in memory; the settings reach their file when the program saves
// them). Cancel stores nothing; only the browse buttons change settings
// before OK: the folder settings of the start-up files, which the file
// dialog updates itself.
//
// Combo boxes are item indexes, -1 when the setting names no item (it is
// then stored as -1, or 3 for the PSD version). Inverted settings show a
// tick for false. The grid colour's alpha byte is shown in percent.
#pragma once

#include <cstdint>
#include <string>

#include "kit/color_manager.h"
#include "model/filter_dialog_model.h"

namespace kp {

class CAppProfile;
class IFileDialogs;

// What the preferences dialog keeps for the rest of the program run (the
// application owns one, beside its DialogMemory, whose records stay plain
// bytes).
struct TPreferencesMemory {
  // Where the cursor file's browse starts when the edit names no folder:
  // where the last one ended.
  std::string CursorFolder;
};

// The file kinds of the start-up files and of the cursor file.
inline constexpr uint8_t kStartupFileKinds[5] = {3, 4, 5, 6, 7};
inline constexpr uint8_t kCursorFileKind = 18;

// The path as the setting keeps it: an extension the kind does not accept
// becomes the kind's default one; the result when a file of that name
// exists (as typed, not made absolute), else empty.
std::string NormalizeStartupPath(const std::string& text, uint8_t kind);

class TPreferencesModel {
 public:
  static constexpr int32_t kPageCount = 4;
  static constexpr int32_t kMButtonItems = 11, kShortcutItems = 2, kPsdItems = 3, kSaveAsQuitItems = 3;

  // Reads the settings (LoadSettings). The file dialogs and the run's memory
  // serve the browse buttons.
  TPreferencesModel(CAppProfile& profile, IFileDialogs& fileDialogs, TPreferencesMemory& memory);

  // ---- the page list ----
  int32_t Page = 0;

  // ---- TextId::PrefPageTool ----
  int32_t ShortcutIndex = 0, MButtonIndex = 0;
  bool RightButton = false, UseGrabCtrl = false, ToolFindNextTick = false;
  bool DrawToolAutoSave = false, GrabToolDblClk = false, ZoomToolDblClk = false, ExColor = false,
       AutoFreeHand = false, VerticalPopup = false;
  TValuePair Undo;  // 1..50

  // ---- TextId::PrefPageCursorGrid ----
  bool OtherCursorFine = false, DrawCursorFine = false;
  std::string CursorPath;
  bool BrushGhost = false, GhostCenter = false;
  TValuePair GridX, GridY;  // 2..500
  TPickerColor GridColour;
  TValuePair GridOpaque;  // 1..100, percent of the alpha byte

  // ---- TextId::PrefPageDocument ----
  bool DispScrollBar = false, DispFullPath = false, UseAutoScroll = false, ForceDisp = false;
  bool AutoSize = false, AutoSizeOnlyEvent = false, AutoSizeOnlyZoomOut = false, PlayAntiOff = false;
  bool SaveConfirm = false;
  int32_t PsdIndex = 0;
  bool PriorityFilePath = false, ImageIOOtherPath = false;

  // ---- TextId::PrefPageStartup ----
  bool UseLastFile = false;
  std::string StartupPaths[5];  // brush, nib, swatch, gradation, tone sets
  int32_t SaveAsQuitIndex = 0;

  // ---- enabling ----
  bool CursorPathEnabled() const { return !DrawCursorFine; }
  bool GhostCenterEnabled() const { return BrushGhost; }
  bool StartupPathsEnabled() const { return !UseLastFile; }
  bool AutoSizeOptionsEnabled() const { return AutoSize; }

  // ---- actions ----
  // A number or its slider changed (the sender's address); ignored while
  // the model itself moves them.
  void ValueChange(TControlId sender);
  void MoveSlider(TValuePair& pair, float position) {
    pair.Track = position;
    ValueChange(pair.TrackId());
  }
  // Settings → controls, and controls → settings.
  void LoadSettings();
  void StoreSettings();
  // TextId::PrefInitialize: the controls to the program's defaults; no setting
  // changes until OK.
  void Initialize();
  // The browse button of start-up file i (0..4): the stored setting as the
  // initial name, the kind's folder setting as the start folder (updated
  // by the file dialog). True when a file was chosen (into the edit).
  bool BrowseStartupFile(int32_t index);
  // The cursor file's browse: starts in the folder of the edit's path (or
  // where the last browse of the run ended); true when a file was chosen.
  bool BrowseCursorFile();

  // The model changed its controls: the view shows them again.
  std::function<void()> OnControlsChanged;

 private:
  void Changed() {
    if (OnControlsChanged) OnControlsChanged();
  }
  std::string& FolderSettingOf(int32_t index);
  std::string StartupSetting(int32_t index) const;

  CAppProfile& profile_;
  IFileDialogs& fileDialogs_;
  TPreferencesMemory& memory_;
  bool updating_ = false;
};

}  // namespace kp
