// The program's settings: one object that every part of the program reads
// and writes while it runs, filled from the settings store at start and
// written back at exit.
//
// The store is an ISettings (raster/host.h): the application's settings file
// (platform/settings_store.h), or memory in tests. The values live in the
// sections "fileIO", "config", "color", "paper", "window", "font" and "fileMRU", each
// with its default and, for some, a range that reading clamps into. Integers
// and booleans are stored as integers, floats as doubles, strings as UTF-8.
// A value that is missing or of another type reads as its default.
//
// While the program runs, CProfileSettings puts the object behind the
// engine's Settings() seam, so the engine's reads by section and name see
// the values as they are now, not as they were stored at start.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "raster/host.h"

namespace kp {

// What the program learns about the system at start (never stored).
struct TSystemFacts {
  int32_t UserLCID = 0;      // the user's locale as a Windows locale id (1041 Japanese)
  int32_t AnsiCodePage = 0;  // the locale's Windows code page (932 Japanese)
  bool IsWindowsNT = true;   // the modern system family; always true here
  int32_t OSVersion = 0;     // major × 100 + minor of the system's version
  double PerfFrequency = 0;  // ticks per second of the high-resolution clock
  double MachineSpeed = 0;   // a figure of the machine's speed; above 1.0e9 is fast
  int32_t MonitorCount = 1;
  int32_t ScreenWidth = 0, ScreenHeight = 0;  // the primary screen; 0 when unknown
  std::string ProgramFileName;  // the executable's name without folder
  std::string ProgramFolder;    // the executable's folder, with a trailing '/'
  // A folder of the user's own for temporary files (the large clipboard
  // image and the like); never the shared temporary folder.
  std::string TempFolder;
  // The user's folder for pictures (else the home folder), with a trailing
  // '/': where the open and save dialogs start before a folder is
  // remembered. Empty: the program's folder.
  std::string PicturesFolder;
};

// The interface language: 0 Japanese (code page 932 or locale 1041), 1
// Korean (949 or 1042), else 2.
int32_t UILanguageOf(int32_t codePage, int32_t lcid);

inline constexpr int kMaxFloatForms = 16;
// The recent files kept in "fileMRU".
inline constexpr int kMaxRecentFiles = 9;
inline constexpr int kMaxFloatPanes = 16;
inline constexpr int kDockViewCount = 10;
inline constexpr int kPaperPresetCount = 6;
// The settings version this program writes (appVerID).
inline constexpr int32_t kSettingsVersion = 20;

// One floating panel form of the tool window's layout.
struct TFloatFormRecord {
  int32_t PaneCount = 0;
  bool Visible = false;
  int32_t X = 0, Y = 0, Width = 0, Height = 0;
};

// One pane of a floating form; panes are numbered across all forms in form
// order.
struct TFloatPaneRecord {
  int32_t ParentForm = 0, PaneIndex = 0, ViewCount = 0, ActiveView = 0;
  bool Collapse = false;
};

// Where one of the ten dock views sits; -1 means "not stored, use the
// built-in layout".
struct TDockViewRecord {
  int32_t ParentForm = 0, ParentPane = 0, ViewIndex = 0;
  bool Visible = false;
  int32_t Width = 0, Height = 0;
};

// One preset of the new-document dialog.
struct TPaperPreset {
  int32_t unit = 0, dpi = 0;
  float w = 0, h = 0;
  bool transparent = false;
};

// The names of the dock views, in the order of DockViews.
extern const char* const kDockViewNames[kDockViewCount];

class CAppProfile {
 public:
  // A fresh object: every field zero, false or empty until LoadSettings.
  CAppProfile() = default;

  // Takes the facts, then reads every section in the order fileIO, config,
  // color, paper, window, font. Missing and wrong-typed values take their
  // defaults; stored counts and ranges are clamped. Never fails.
  void LoadSettings(ISettings& store, const TSystemFacts& facts);
  // Writes every section in the order window, fileIO, config, color, paper,
  // font. The caller first copies the main window's placement and the tool
  // window's layout into the object.
  void SaveSettings(ISettings& store) const;
  // The reader and writer of one section ("fileIO", ... "font").
  void ReadSection(ISettings& store, std::string_view section);
  void WriteSection(ISettings& store, std::string_view section) const;

  // Run once when the main window is made: settings of version 10 or older
  // forget the gradation file; the version becomes the current one.
  void ApplyVersionStep();
  // Remembers the tool opacity (0..1) under a tool's opacity category
  // (OpacityCategoryOfTool): 0 paint, 4 seed fill, 10 draw, 11 and 13 area
  // fill, 12 line, 14 font, 19 gradation; other categories store nothing.
  void SetToolOpacity(int32_t opacityCategory, float opacity);

  // ---- system facts (read only: only LoadSettings replaces them) -----------------
  const TSystemFacts& Facts() const { return facts_; }
  int32_t UserLCID() const { return facts_.UserLCID; }
  int32_t AnsiCodePage() const { return facts_.AnsiCodePage; }
  int32_t UILanguage() const { return UILanguageOf(facts_.AnsiCodePage, facts_.UserLCID); }
  const std::string& ProgramFolder() const { return facts_.ProgramFolder; }
  const std::string& ProgramFileName() const { return facts_.ProgramFileName; }
  const std::string& TempFolder() const { return facts_.TempFolder; }
  int32_t MonitorCount() const { return facts_.MonitorCount; }

  // ---- fileIO -------------------------------------------------------------------------
  std::string loadPath, savePath, eventPath;
  std::string palPath, palFile, tonePath, toneFile, gradPath2, gradFile2;
  std::string penPath, nibFile, brushFile;
  int32_t FileIODir = 0, pictLoadExtIdx = 0, eventLoadExtIdx = 0;
  bool silentFileIO = false, jpegUseProgressive = false, jpegUseSmooth = false;
  int32_t jpegValSmooth = 0, jpegQType = 0, jpegQuality = 0;
  int32_t jpegQVHigh = 0, jpegQHigh = 0, jpegQStd = 0, jpegQLow = 0;
  int32_t psdSaveVer = 0;
  int32_t psdSaveFlags = 0;  // read at start, never written back

  // ---- config -------------------------------------------------------------------------
  int32_t appVerID = 0, lastCP = 0, lastLCID = 0;
  int32_t gridW = 0, gridH = 0, GridColor = 0, undoMax = 0;
  int32_t fillLimit = 0, fillTarget = 0, wandLimit = 0, wandTarget = 0;
  bool fillAntiAlias = false, wandAntiAlias = false;
  int32_t gradType = 0, gradMap = 0, gradRep = 0, gradRepCnt = 0;
  bool ignoreTablet = false;
  int32_t eventWait = 0, tabletType = 0;
  bool rgbPalBarFixed = false, useRBtnColPicker = false, useAutoScroll = false;
  bool useFilePreview = false, useZoomAntialias = false, showScrollBar = false;
  bool titleFullpath = false;
  int32_t mouseMBtnFunc = 0;
  float opaquePaint = 0, opaqueAreaFill = 0, opaqueSeedFill = 0, opaqueGradate = 0;
  float opaqueDraw = 0, opaqueLine = 0, opaqueFont = 0;
  bool DrawToolMode = false, AutoFreeHand = false;
  int32_t ShortcutMode = 0;
  bool UseLastFile = false;
  int32_t PresetSaveAsQuit = 0;
  bool DrawToolAutoSave = false;
  int32_t DrawToolCursor = 0, OtherToolCursor = 0;
  std::string CursorFile;
  bool BrushGhost = false, ShowGhostCenter = false, UseGrabCtrl = false, CellExchange = false;
  int32_t AutoSizeAdjust = 0;
  bool PlayAntiOff = false, ForceDispParam = false, RotZoomDblClk = false, RotGrabDblClk = false;
  bool ToolFindNext = false, UseVertSlider = false;
  int32_t ToolSubMode = 0;
  // Set at every load, never stored.
  bool EnableLabelDrag = false, EnableLabelDblClick = false;

  // ---- color --------------------------------------------------------------------------
  int32_t fgCol = 0, bgCol = 0;

  // ---- paper --------------------------------------------------------------------------
  TPaperPreset paper[kPaperPresetCount];

  // ---- window -------------------------------------------------------------------------
  int32_t mainWinX = 0, mainWinY = 0, mainWinW = 0, mainWinH = 0;
  bool mainWinMax = false, childWinMax = false;
  int32_t fontDlgX = 0, fontDlgY = 0, fontDlgW = 0, fontDlgH = 0;
  int32_t FloatFormCount = 0;  // 0..kMaxFloatForms
  TFloatFormRecord FloatForms[kMaxFloatForms];
  TFloatPaneRecord FloatPanes[kMaxFloatPanes];
  bool ToolFormVisible = false;
  // ---- fileMRU: the recent files, newest first (keys "1" to "9") ------------------------
  std::vector<std::string> fileMRU;
  int32_t ToolFormX = 0, ToolFormY = 0, ToolFormWidth = 0, ToolFormHeight = 0;
  TDockViewRecord DockViews[kDockViewCount];
  int32_t NavigatorContains = 0;
  bool PreviewCounterRotate = false, OptionListDblClick = false;
  int32_t ColorSampler = 0;
  int32_t SwathListType = 0, BrushListType = 0, LayerListType = 0, MaskListType = 0;
  int32_t EventCapacity = 0, LoupeMagnification = 0;
  bool LoupeCenter = false;
  int32_t LoupeStroking = 0;
  int32_t PopBrushListWidth = 0, PopBrushListHeight = 0, PopPenNibListWidth = 0,
          PopPenNibListHeight = 0, PopGradListWidth = 0, PopGradListHeight = 0,
          PopToneListWidth = 0, PopToneListHeight = 0;
  int32_t PopBrushListType = 0, PopPenNibListType = 0, PopGradListType = 0, PopToneListType = 0;
  int32_t PopGradPrevType = 0, PopTonePrevType = 0;
  int32_t EdtBrushListType = 0, EdtPenNibListType = 0, EdtGradListType = 0, EdtToneListType = 0;

  // ---- font ---------------------------------------------------------------------------
  std::string face;
  int32_t point = 0, charset = 0, spacing = 0, leading = 0;
  bool italic = false, bold = false, vertical = false, underline = false, strikeout = false;
  bool useFont = false, usePreview = false;

  // ---- the table of stored values ---------------------------------------------------------

  // One stored value of fixed name: its field, default and range. The
  // floating forms and their panes, whose number varies, are not in it.
  struct TValue {
    const char* section;
    std::string name;
    std::variant<int32_t*, bool*, float*, std::string*> field;
    int32_t intDefault = 0;  // also of booleans
    float floatDefault = 0;
    std::string stringDefault;
    // Reading clamps into lo..hi (only values ≥ 0 when clampNonNegative).
    bool clamped = false, clampNonNegative = false;
    int32_t lo = 0, hi = 0;
    bool neverRead = false, neverWritten = false;
    const int32_t* writeFrom = nullptr;  // written from here instead of the field
  };
  // Every value of fixed name, bound to this object's fields, in section
  // order. The defaults that follow from the facts (folders, code page,
  // machine speed, screen size) are those of the facts held now.
  std::vector<TValue> Values();

 private:
  void ReadFloatForms(ISettings& store);
  void ReadRecentFiles(ISettings& store);
  void ClampPaperPresets();
  void WriteRecentFiles(ISettings& store) const;
  void WriteFloatForms(ISettings& store) const;

  TSystemFacts facts_;
};

// The program's one settings object; a fresh object until the application
// loads it at start.
CAppProfile& AppProfile();

// The engine's Settings() over a settings object: a value of the object's
// table reads and writes the object's field (booleans as 0 and 1, floats as
// doubles); every other value goes to the store beneath. Make it after
// LoadSettings; keep both alive while it is installed.
class CProfileSettings final : public ISettings {
 public:
  CProfileSettings(CAppProfile& profile, ISettings& store);

  bool ReadInt(std::string_view section, std::string_view name, int32_t& value) override;
  bool ReadDouble(std::string_view section, std::string_view name, double& value) override;
  bool ReadString(std::string_view section, std::string_view name, std::string& value) override;
  void WriteInt(std::string_view section, std::string_view name, int32_t value) override;
  void WriteDouble(std::string_view section, std::string_view name, double value) override;
  void WriteString(std::string_view section, std::string_view name,
                   std::string_view value) override;
  bool ValueExists(std::string_view section, std::string_view name) override;
  void DeleteValue(std::string_view section, std::string_view name) override;

 private:
  CAppProfile::TValue* Find(std::string_view section, std::string_view name);

  ISettings& store_;
  std::vector<CAppProfile::TValue> values_;
  std::map<std::string, size_t, std::less<>> index_;
};

}  // namespace kp
