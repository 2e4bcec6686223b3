// The services the engine asks of the application that runs it.
//
// The engine (raster, document, paint, events, filters) never includes a
// window-system header. Where it must show a message, report progress, read
// the clock, the keyboard or the settings, it calls one of the small
// interfaces below. The application installs real implementations at start;
// tests install fakes (testing/raster/fake_host.h). Until something is
// installed, quiet defaults serve: messages go to standard error and never
// block, the clock is the monotonic clock, no key is held, settings are kept
// in memory, the clipboard cannot be opened, the screen and its windows are
// unknown, cursor changes go nowhere and every file dialog counts as
// cancelled. Services that name the types of higher floors belong to those
// floors (the tool window: paint/tool_window.h; the filter dialogs:
// filters/filter_ui.h).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "raster/geometry.h"

namespace kp {

// A window of the application as the platform layer names it; 0 is none.
using WindowHandle = uintptr_t;

// Message boxes. Every warning the engine shows goes through here. An
// implementation used in a batch run must never block.
class IMessageSink {
 public:
  virtual ~IMessageSink() = default;
  virtual void ShowWarning(std::string_view text) = 0;
  // A warning over a given window (0: the active one) with a given caption
  // (empty: the usual warning caption). Implementations that place no
  // windows show it as an ordinary warning.
  virtual void WarningBox(std::string_view text, WindowHandle owner, std::string_view caption) {
    ShowWarning(text);
  }
  virtual void ShowInformation(std::string_view text) = 0;
  // A confirmation with the given buttons (a combination of the kButton*
  // flags); returns the chosen button's modal result (kResultYes, ...).
  virtual int AskConfirm(std::string_view text, int buttons) = 0;
};

inline constexpr int kButtonOk = 1, kButtonCancel = 2, kButtonYes = 4, kButtonNo = 8;
inline constexpr int kResultOk = 1, kResultCancel = 2, kResultYes = 6, kResultNo = 7;

// One running progress display. Destroying it closes it.
class IProgress {
 public:
  virtual ~IProgress() = default;
  virtual void SetDetail(std::string_view text) = 0;
  virtual void StepBy(int delta) = 0;
  // Whether the user asked to stop the work this display follows. Work that
  // can stop (a filter run) asks after each step and gives up when true.
  virtual bool CancelRequested() { return false; }
  // A new maximum (at least 1) for the steps still to come.
  virtual void SetMaximum(int maximum) {}
};

class IProgressFactory {
 public:
  virtual ~IProgressFactory() = default;
  // Creates and shows a progress display at position 0 of maximum (at least
  // 1); nullptr when it cannot be created.
  virtual std::unique_ptr<IProgress> Create(int maximum, std::string_view title,
                                            std::string_view detail) = 0;
};

// The millisecond clock. It wraps like a 32-bit counter.
class IClock {
 public:
  virtual ~IClock() = default;
  virtual uint32_t Milliseconds() = 0;
};

// Virtual key codes the engine names.
namespace vk {
inline constexpr int LButton = 0x01, RButton = 0x02, MButton = 0x04;
inline constexpr int Shift = 0x10, Control = 0x11, Menu = 0x12, Space = 0x20;
inline constexpr int Home = 0x24, Left = 0x25, Up = 0x26, Right = 0x27, Down = 0x28;
}  // namespace vk

// The keyboard and mouse buttons as they are now.
class IKeyState {
 public:
  virtual ~IKeyState() = default;
  // Bit mask of what is held: Shift 1, Alt 2, Ctrl 4, left button 8, right
  // button 16, middle button 32.
  virtual int32_t ModifierState() = 0;
  virtual bool IsKeyDown(int virtualKey) = 0;
};

inline constexpr int32_t kModShift = 1, kModAlt = 2, kModCtrl = 4;
inline constexpr int32_t kModLeftButton = 8, kModRightButton = 16, kModMiddleButton = 32;

// The user's settings, in sections ("fileIO", "config", "color", "paper",
// "window", "font", ...) of named values. A value of another type than the
// one asked for reads as missing.
class ISettings {
 public:
  virtual ~ISettings() = default;
  virtual bool ReadInt(std::string_view section, std::string_view name, int32_t& value) = 0;
  virtual bool ReadDouble(std::string_view section, std::string_view name, double& value) = 0;
  virtual bool ReadString(std::string_view section, std::string_view name, std::string& value) = 0;
  virtual void WriteInt(std::string_view section, std::string_view name, int32_t value) = 0;
  virtual void WriteDouble(std::string_view section, std::string_view name, double value) = 0;
  virtual void WriteString(std::string_view section, std::string_view name,
                           std::string_view value) = 0;
  // Whether the section holds a value of that name, of any type.
  virtual bool ValueExists(std::string_view section, std::string_view name) = 0;
  virtual void DeleteValue(std::string_view section, std::string_view name) = 0;

  int32_t IntOr(std::string_view section, std::string_view name, int32_t fallback) {
    int32_t v;
    return ReadInt(section, name, v) ? v : fallback;
  }
  bool BoolOr(std::string_view section, std::string_view name, bool fallback) {
    return IntOr(section, name, fallback ? 1 : 0) != 0;
  }
  double DoubleOr(std::string_view section, std::string_view name, double fallback) {
    double v;
    return ReadDouble(section, name, v) ? v : fallback;
  }
  std::string StringOr(std::string_view section, std::string_view name, std::string_view fallback) {
    std::string v;
    return ReadString(section, name, v) ? v : std::string(fallback);
  }
};

// Settings kept in memory only: the default until the application installs
// its settings file, and the settings of tests. Each value keeps the type it
// was written with.
class MemorySettings : public ISettings {
 public:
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
  using Value = std::variant<int32_t, double, std::string>;
  static std::string Key(std::string_view section, std::string_view name);
  template <class T>
  bool Read(std::string_view section, std::string_view name, T& value);
  std::map<std::string, Value> values_;
};

// Debug output: one line per call; never a dialog.
class IDebugLog {
 public:
  virtual ~IDebugLog() = default;
  virtual void Write(std::string_view text) = 0;
};

// A block of bytes on its way to or from the clipboard (raster/desktop.h).
class GlobalBlock;
using GlobalHandle = std::unique_ptr<GlobalBlock>;

// Clipboard formats: the standard ones the engine uses, and those from
// IClipboard::RegisterFormat.
inline constexpr uint32_t cfDib = 8;  // a packed device-independent bitmap

// The system clipboard, in the primitive steps the clipboard helpers of
// raster/desktop.h combine. Every Open that succeeds is followed by Close.
class IClipboard {
 public:
  virtual ~IClipboard() = default;
  // Opens the clipboard for the window; false when it cannot be opened
  // (another program holds it).
  virtual bool Open(WindowHandle window) = 0;
  virtual void Close() = 0;
  // Empties the clipboard; the window that opened it becomes its owner.
  virtual bool Empty() = 0;
  // The window that owns the clipboard's content (0 when another program
  // does).
  virtual WindowHandle Owner() = 0;
  // The data of a format while the clipboard is open (an announced format is
  // rendered first); nullptr when there is none. Valid until Close.
  virtual const GlobalBlock* Data(uint32_t format) = 0;
  // Whether the clipboard, while open, offers data of the format, asked
  // without fetching the data (a large picture is not copied to answer).
  // A format announced and never rendered is absent.
  virtual bool HasFormat(uint32_t format) = 0;
  // Puts a block on the clipboard under the format. On true the clipboard
  // has taken the block (data is then empty); on false it stays with the
  // caller. An empty handle announces the format for delayed rendering: the
  // owner supplies the data when someone asks for it.
  virtual bool SetData(uint32_t format, GlobalHandle& data) = 0;
  // The number of a format registered by name ("kpLayerAttr"); the same name
  // always gives the same number; 0 on failure.
  virtual uint32_t RegisterFormat(std::string_view name) = 0;
};

// The desktop as the system reports it.
struct ScreenMetrics {
  // The virtual screen: the rectangle that holds every monitor.
  int32_t virtualX = 0, virtualY = 0, virtualWidth = 0, virtualHeight = 0;
  // The primary monitor.
  int32_t screenWidth = 0, screenHeight = 0;
};

class IScreen {
 public:
  virtual ~IScreen() = default;
  virtual ScreenMetrics Metrics() = 0;
  // A window's rectangle in screen coordinates; false for an unknown window.
  virtual bool WindowBounds(WindowHandle window, TRectXYWH& bounds) = 0;
  // Moves a window's top-left corner to the point (screen coordinates).
  virtual bool MoveWindow(WindowHandle window, const TPoint& topLeft) = 0;
};

// The mouse cursor.
using CursorHandle = uintptr_t;
enum TStockCursor {
  scArrow, scIBeam, scWait, scCross, scSizeAll, scSizeNS, scSizeWE, scSizeNWSE, scSizeNESW,
  scNo, scHand, scAppStarting
};

class ICursor {
 public:
  virtual ~ICursor() = default;
  // Shows one of the system's cursors; returns the cursor shown before.
  virtual CursorHandle ShowStockCursor(TStockCursor cursor) = 0;
  // Shows again a cursor that ShowStockCursor returned.
  virtual void RestoreCursor(CursorHandle previous) = 0;
};

// File kinds of the open and save dialogs: each fixes the dialog's filters,
// its default extension and whether it opens or saves (kinds 8..15 and 17
// save, the others open).
enum TFileDialogKind : uint8_t {
  fkImageOpen = 0, fkImageImport = 1, fkEventOpen = 2,
  fkBrushSetOpen = 3, fkNibSetOpen = 4, fkSwatchOpen = 5, fkGradationSetOpen = 6, fkToneSetOpen = 7,
  fkImageSave = 8, fkImageExport = 9, fkEventSave = 10,
  fkBrushSetSave = 11, fkNibSetSave = 12, fkSwatchSave = 13, fkGradationSetSave = 14,
  fkToneSetSave = 15, fkPaletteOpen = 16, fkLayerSave = 17, fkCursorOpen = 18,
};

// The open and save dialogs. A dialog asks the user and waits; a run
// without a user must never show one (its implementation answers
// "cancelled" at once).
class IFileDialogs {
 public:
  virtual ~IFileDialogs() = default;
  // Runs the dialog of the file kind with the initial name (its extension
  // removed), starting in *folder and with filter *filterIndex (counted from
  // 1) when given. Save kinds ask before overwriting. True when the user
  // confirms, with the chosen path in path and *folder and *filterIndex
  // updated; an open dialog also gives false when the chosen file does not
  // exist. False, path untouched, when cancelled.
  virtual bool ExecuteFileDialog(std::string& path, uint8_t kind, std::string_view initialName,
                                 std::string* folder, int32_t* filterIndex) = 0;
  // The event files' open dialog (kind 2) with its "open stopped" box, and
  // their save dialog (kind 10) with its "protected" box: as
  // ExecuteFileDialog, the box's state in *paused or *protectedRecord. Hosts
  // without them cancel.
  virtual bool ExecuteEventOpenDialog(std::string& path, bool& paused, std::string_view initialName,
                                      std::string* folder, int32_t* filterIndex) {
    (void)path, (void)paused, (void)initialName, (void)folder, (void)filterIndex;
    return false;
  }
  virtual bool ExecuteEventSaveDialog(std::string& path, bool& protectedRecord,
                                      std::string_view initialName, std::string* folder,
                                      int32_t* filterIndex) {
    (void)path, (void)protectedRecord, (void)initialName, (void)folder, (void)filterIndex;
    return false;
  }
};

// The installed services. A null member means "use the default".
struct HostServices {
  IMessageSink* messages = nullptr;
  IProgressFactory* progress = nullptr;
  IClock* clock = nullptr;
  IKeyState* keys = nullptr;
  ISettings* settings = nullptr;
  IDebugLog* log = nullptr;
  IClipboard* clipboard = nullptr;
  IScreen* screen = nullptr;
  ICursor* cursor = nullptr;
  IFileDialogs* fileDialogs = nullptr;
};

// Installs the services and returns the previous set. The caller keeps the
// objects alive while they are installed.
HostServices InstallHost(const HostServices& services);
const HostServices& CurrentHost();

// Accessors that never return null (they fall back to the defaults).
IMessageSink& Messages();
IProgressFactory& Progress();
IClock& Clock();
IKeyState& Keys();
ISettings& Settings();
IDebugLog& DebugLog();
IClipboard& Clipboard();
IScreen& Screen();
ICursor& Cursor();
IFileDialogs& FileDialogs();

// FileDialogs().ExecuteFileDialog.
bool ExecuteFileDialog(std::string& path, uint8_t kind, std::string_view initialName,
                       std::string* folder = nullptr, int32_t* filterIndex = nullptr);
// FileDialogs().ExecuteEventOpenDialog and ExecuteEventSaveDialog.
bool ExecuteEventOpenDialog(std::string& path, bool& paused, std::string_view initialName,
                            std::string* folder = nullptr, int32_t* filterIndex = nullptr);
bool ExecuteEventSaveDialog(std::string& path, bool& protectedRecord, std::string_view initialName,
                            std::string* folder = nullptr, int32_t* filterIndex = nullptr);

}  // namespace kp
