/*
 * Copies preferences between the profile and a set of editable fields, so that edits stay in the
 * fields until StoreSettings writes them back. Loading and resetting fill every listed field under
 * the updating_ flag, which silences the number controls' change callbacks, and then report a
 * single change. The four number and slider pairs are kept equal by ValueChange. File paths are
 * taken as typed or chosen, and are checked against the disk only when stored.
 */
#include "model/preferences.h"

#include <cmath>
#include <filesystem>
#include <system_error>

#include "files/file_kinds.h"
#include "raster/app_profile.h"
#include "raster/host.h"
#include "model/scoped_flag.h"

namespace kp {

namespace {

// An index outside the list becomes −1 instead of being clamped to a neighbouring item.
int32_t ItemIndexOf(int32_t value, int32_t count) { return value >= 0 && value < count ? value : -1; }

// The extension of the name (with its dot), empty when it has none.
std::string_view ExtensionOfName(std::string_view name) {
  const size_t slash = name.find_last_of('/');
  const size_t dot = name.find_last_of('.');
  // A dot before the last slash belongs to a folder: in "/a.b/file" the dot is at 2 and the slash
  // at 4, so the name has no extension.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  return name.substr(dot);
}

int32_t TruncPreferenceValue(float v) {
  // Casting NaN or infinity to an integer is undefined, so both give 0. Finite values lose their
  // fraction, 8.9 becoming 8, and must fit int32_t.
  if (!std::isfinite(v)) return 0;
  return static_cast<int32_t>(v);
}

}  // namespace

// Returns a path only if it names an existing regular file; otherwise the result is empty, which
// clears the setting being stored. The default extension is applied first, so the check sees the
// completed name.
std::string NormalizeStartupPath(const std::string& text, uint8_t kind) {
  std::string path = text;
  if (!IsFileKindExt(ExtensionOfName(path), kind)) path = WithExtension(path, "." + GetFileKindDefaultExt(kind));
  std::error_code ec;
  // The error_code form reports an inaccessible path as false instead of throwing. Empty text is
  // tested separately because path may by now hold an extension.
  if (!text.empty() && std::filesystem::is_regular_file(path, ec)) return path;
  return {};
}

TPreferencesModel::TPreferencesModel(CAppProfile& profile, IFileDialogs& fileDialogs, TPreferencesMemory& memory)
    : profile_(profile), fileDialogs_(fileDialogs), memory_(memory) {
  const struct {
    TValuePair* pair;
    float lo, hi;
  } ranges[] = {{&Undo, 1, 50}, {&GridX, 2, 500}, {&GridY, 2, 500}, {&GridOpaque, 1, 100}};
  for (const auto& r : ranges) {
    r.pair->Num.SetRange(r.lo, RangeMin(r.lo), RangeMax(r.hi));
    r.pair->Num.SetAmount(1);
    r.pair->Track = r.pair->Num.GetPosition();
    // The callback outlives the loop and its local table, so it captures a copy of the pointer to
    // the member pair. It also holds this, which ties it to the model's address.
    TValuePair* pair = r.pair;
    r.pair->Num.OnChange = [this, pair](TNumMngr&) { ValueChange(pair->NumId()); };
  }
  GridColour = ARGBToPickerColor(0);
  LoadSettings();
}

// Brings the other half of a pair into line with the half that changed; a sender outside the four
// pairs changes nothing and reports nothing.
void TPreferencesModel::ValueChange(TControlId sender) {
  if (updating_) return;
  const TScopedFlag guard(updating_);
  for (TValuePair* pair : {&Undo, &GridX, &GridY, &GridOpaque}) {
    if (sender == pair->TrackId()) {
      pair->Num.SetPosition(pair->Track);
      // Reading the position back makes the slider show what the number control actually accepted.
      pair->Track = pair->Num.GetPosition();
    } else if (sender == pair->NumId()) {
      pair->Track = pair->Num.GetPosition();
    } else {
      continue;
    }
    Changed();
    return;
  }
}

// The inner block ends before Changed, so updating_ is already restored when the change is
// reported.
void TPreferencesModel::LoadSettings() {
  {
    const TScopedFlag guard(updating_);
    const CAppProfile& p = profile_;
    ShortcutIndex = ItemIndexOf(p.ShortcutMode, kShortcutItems);
    MButtonIndex = ItemIndexOf(p.mouseMBtnFunc, kMButtonItems);
    AutoFreeHand = p.AutoFreeHand;
    DrawToolAutoSave = p.DrawToolAutoSave;
    RightButton = p.useRBtnColPicker;
    Undo.Set(static_cast<float>(p.undoMax));
    SaveConfirm = !p.silentFileIO;
    PsdIndex = ItemIndexOf(p.psdSaveVer - 4, kPsdItems);
    ToolFindNextTick = !p.ToolFindNext;
    PriorityFilePath = (p.FileIODir & 1) != 0;
    ImageIOOtherPath = (p.FileIODir & 2) != 0;

    GridX.Set(static_cast<float>(p.gridW));
    GridY.Set(static_cast<float>(p.gridH));

    const uint32_t grid = static_cast<uint32_t>(p.GridColor);
    GridColour = ARGBToPickerColor(grid);
    // A colour with a zero top byte carries no opacity and shows as 50. Otherwise the byte is
    // scaled to percent: 0x80 is 128, giving about 50.2.
    GridOpaque.Set(grid <= 0xFFFFFFu ? 50.0f : static_cast<float>((grid >> 24) * 100.0 / 255.0));

    DrawCursorFine = p.DrawToolCursor == 1;
    BrushGhost = p.BrushGhost;
    GhostCenter = p.ShowGhostCenter;
    OtherCursorFine = p.OtherToolCursor == 1;

    CursorPath = p.CursorFile;
    for (int32_t i = 0; i < 5; ++i) StartupPaths[i] = StartupSetting(i);

    UseLastFile = p.UseLastFile;
    SaveAsQuitIndex = ItemIndexOf(p.PresetSaveAsQuit, kSaveAsQuitItems);
    DispFullPath = p.titleFullpath;
    DispScrollBar = p.showScrollBar;
    UseGrabCtrl = p.UseGrabCtrl;
    ExColor = p.CellExchange;
    UseAutoScroll = p.useAutoScroll;
    AutoSize = (p.AutoSizeAdjust & 1) != 0;
    AutoSizeOnlyEvent = (p.AutoSizeAdjust & 2) != 0;
    AutoSizeOnlyZoomOut = (p.AutoSizeAdjust & 4) != 0;
    ForceDisp = p.ForceDispParam;
    PlayAntiOff = p.PlayAntiOff;
    ZoomToolDblClk = p.RotZoomDblClk;
    GrabToolDblClk = p.RotGrabDblClk;
    VerticalPopup = p.UseVertSlider;
  }
  Changed();
}

// Writes the profile alone: the fields keep their values, even where a path is stored as empty.
void TPreferencesModel::StoreSettings() {
  CAppProfile& p = profile_;
  p.ShortcutMode = ShortcutIndex;
  p.mouseMBtnFunc = MButtonIndex;
  p.AutoFreeHand = AutoFreeHand;
  p.DrawToolAutoSave = DrawToolAutoSave;
  p.useRBtnColPicker = RightButton;
  p.undoMax = TruncPreferenceValue(Undo.Value());
  p.ToolFindNext = !ToolFindNextTick;
  p.silentFileIO = !SaveConfirm;
  p.psdSaveVer = PsdIndex + 4;

  p.FileIODir = (PriorityFilePath ? 1 : 0) + (ImageIOOtherPath ? 2 : 0);

  p.gridW = TruncPreferenceValue(GridX.Value());
  p.gridH = TruncPreferenceValue(GridY.Value());

  // Adding 0.5 before truncation rounds to the nearest byte: 50 gives 128, 100 gives 255, and 1
  // gives 3, which stays clear of the zero byte that loading reads as 50.
  const int32_t alpha = TruncPreferenceValue(static_cast<float>(GridOpaque.Value() * 255.0 / 100.0 + 0.5));
  p.GridColor = static_cast<int32_t>(PickerColorToARGB(GridColour, static_cast<uint8_t>(alpha)));

  p.DrawToolCursor = DrawCursorFine ? 1 : 0;
  p.BrushGhost = BrushGhost;
  p.ShowGhostCenter = GhostCenter;
  p.OtherToolCursor = OtherCursorFine ? 1 : 0;

  p.CursorFile = NormalizeStartupPath(CursorPath, kCursorFileKind);
  // The order must match StartupSetting and kStartupFileKinds, since one index serves all three.
  std::string* const settings[5] = {&p.brushFile, &p.nibFile, &p.palFile, &p.gradFile2, &p.toneFile};
  for (int32_t i = 0; i < 5; ++i) *settings[i] = NormalizeStartupPath(StartupPaths[i], kStartupFileKinds[i]);

  p.PresetSaveAsQuit = SaveAsQuitIndex;
  p.UseLastFile = UseLastFile;
  p.titleFullpath = DispFullPath;
  p.showScrollBar = DispScrollBar;
  p.UseGrabCtrl = UseGrabCtrl;
  p.CellExchange = ExColor;
  p.useAutoScroll = UseAutoScroll;

  p.AutoSizeAdjust = (AutoSize ? 1 : 0) + (AutoSizeOnlyEvent ? 2 : 0) + (AutoSizeOnlyZoomOut ? 4 : 0);

  p.ForceDispParam = ForceDisp;
  p.PlayAntiOff = PlayAntiOff;
  p.RotZoomDblClk = ZoomToolDblClk;
  p.RotGrabDblClk = GrabToolDblClk;
  p.UseVertSlider = VerticalPopup;
}

// Resets the fields only; the profile keeps its old values until StoreSettings runs.
void TPreferencesModel::Initialize() {
  {
    const TScopedFlag guard(updating_);
    ShortcutIndex = 0;
    MButtonIndex = 0;
    AutoFreeHand = false;
    DrawToolAutoSave = false;
    RightButton = true;
    Undo.Set(8);
    ToolFindNextTick = false;
    SaveConfirm = true;
    // Stored with an offset of 4, so this index becomes 6 in psdSaveVer.
    PsdIndex = 2;
    PriorityFilePath = true;
    ImageIOOtherPath = false;
    GridX.Set(32);
    GridY.Set(32);
    GridColour = ARGBToPickerColor(0x80000000u);
    DrawCursorFine = false;
    BrushGhost = false;
    GhostCenter = true;
    OtherCursorFine = false;
    CursorPath.clear();
    for (std::string& path : StartupPaths) path.clear();
    UseLastFile = true;
    SaveAsQuitIndex = 0;
    DispFullPath = false;
    DispScrollBar = false;
    UseGrabCtrl = true;
    ExColor = false;
    UseAutoScroll = false;
    AutoSize = AutoSizeOnlyEvent = AutoSizeOnlyZoomOut = true;
    ForceDisp = false;
    PlayAntiOff = true;
    ZoomToolDblClk = GrabToolDblClk = VerticalPopup = true;
  }
  Changed();
}

std::string TPreferencesModel::StartupSetting(int32_t index) const {
  switch (index) {
    case 0: return profile_.brushFile;
    case 1: return profile_.nibFile;
    case 2: return profile_.palFile;
    case 3: return profile_.gradFile2;
    case 4: return profile_.toneFile;
    default: return {};
  }
}

// Returns a reference into the profile, so a folder written through it takes effect without
// StoreSettings. Indexes 0 and 1 share penPath.
std::string& TPreferencesModel::FolderSettingOf(int32_t index) {
  switch (index) {
    case 2: return profile_.palPath;
    case 3: return profile_.gradPath2;
    case 4: return profile_.tonePath;
    default: return profile_.penPath;
  }
}

// The dialog starts from the stored setting, not from an unsaved edit in StartupPaths. A false
// result leaves the path as it was.
bool TPreferencesModel::BrowseStartupFile(int32_t index) {
  if (index < 0 || index >= 5) return false;
  std::string chosen;
  if (!fileDialogs_.ExecuteFileDialog(chosen, kStartupFileKinds[index], StartupSetting(index), &FolderSettingOf(index),
                                      nullptr))
    return false;
  StartupPaths[index] = chosen;
  Changed();
  return true;
}

bool TPreferencesModel::BrowseCursorFile() {
  const size_t slash = CursorPath.find_last_of('/');
  // The slash is kept, so "/a/b.cur" gives the folder "/a/". A path without a slash leaves the
  // remembered folder alone, and the update stays even if no file is chosen.
  if (slash != std::string::npos) memory_.CursorFolder = CursorPath.substr(0, slash + 1);
  std::string initialName;
  std::error_code ec;
  if (!CursorPath.empty() && std::filesystem::is_regular_file(CursorPath, ec))
    initialName = slash == std::string::npos ? CursorPath : CursorPath.substr(slash + 1);
  std::string chosen;
  if (!fileDialogs_.ExecuteFileDialog(chosen, kCursorFileKind, initialName, &memory_.CursorFolder, nullptr))
    return false;
  CursorPath = chosen;
  Changed();
  return true;
}

}  // namespace kp
