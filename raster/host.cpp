/*
 * Keeps the one record of installed services and hands each out through an accessor. An accessor
 * looks up its pointer in that record on every call and, where it is null, returns a default
 * object built on first use. InstallHost swaps the whole record, so a change shows at the next
 * accessor call. The in-memory settings store is implemented here too, as one map from a joined
 * section and name to a typed value.
 */
#include "raster/host.h"

#include "raster/prompter.h"

#include <chrono>
#include <cstdio>
#include <map>

namespace kp {
namespace {

class NoProgress final : public IProgressFactory {
 public:
  std::unique_ptr<IProgress> Create(int, std::string_view, std::string_view) override {
    // Null is a regular answer of the factory, so callers test the pointer before they report
    // steps.
    return nullptr;
  }
};

class SteadyClock final : public IClock {
 public:
  uint32_t Milliseconds() override {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    // Keeps the low 32 bits, so the count wraps after about 49.7 days. Unsigned subtraction still
    // gives the elapsed time: from 0xFFFFFFF0 to 0x10 is 32 ms.
    return static_cast<uint32_t>(static_cast<uint64_t>(ms.count()));
  }
};

class NoKeys final : public IKeyState {
 public:
  int32_t ModifierState() override { return 0; }
  bool IsKeyDown(int) override { return false; }
};


class StderrLog final : public IDebugLog {
 public:
  void Write(std::string_view text) override {
    // A string_view need not end in a null character, so the precision bounds the output.
    std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
  }
};

// No clipboard: it cannot be opened. Format names still get stable numbers,
// so that code which registers them at start works without one.
class NoClipboard final : public IClipboard {
 public:
  bool Open(WindowHandle) override { return false; }
  void Close() override {}
  bool Empty() override { return false; }
  WindowHandle Owner() override { return 0; }
  const GlobalBlock* Data(uint32_t) override { return nullptr; }
  bool HasFormat(uint32_t) override { return false; }
  bool SetData(uint32_t, GlobalHandle&) override { return false; }
  uint32_t RegisterFormat(std::string_view name) override {
    if (name.empty()) return 0;
    auto it = formats_.find(std::string(name));
    if (it != formats_.end()) return it->second;
    // Numbers follow the order of registration: 0xC000, then 0xC001. Entries are never erased, so
    // the map's size cannot give a number twice.
    const uint32_t id = 0xC000 + static_cast<uint32_t>(formats_.size());
    formats_.emplace(std::string(name), id);
    return id;
  }

 private:
  std::map<std::string, uint32_t> formats_;
};

class NoScreen final : public IScreen {
 public:
  ScreenMetrics Metrics() override { return {}; }
  bool WindowBounds(WindowHandle, TRectXYWH&) override { return false; }
  bool MoveWindow(WindowHandle, const TPoint&) override { return false; }
};

class NoCursor final : public ICursor {
 public:
  CursorHandle ShowStockCursor(TStockCursor) override { return 0; }
  void RestoreCursor(CursorHandle) override {}
};

// No dialogs: every one counts as cancelled, at once.
class NoFileDialogs final : public IFileDialogs {
 public:
  bool ExecuteFileDialog(std::string&, uint8_t, std::string_view, std::string*, int32_t*) override {
    return false;
  }
};

HostServices& Installed() {
  // Built on the first call, so other static initializers can already use it; every member starts
  // null.
  static HostServices services;
  return services;
}

template <class T>
T& Default() {
  // One instance for each default type, kept until the program ends. Its state, such as registered
  // format names or stored settings, outlasts a period in which another service is installed.
  static T instance;
  return instance;
}

}  // namespace

// T follows from the caller's value argument. Nothing is converted: a value written as int32 5 is
// not found by ReadDouble. On false, value is left as it was.
template <class T>
bool MemorySettings::Read(std::string_view section, std::string_view name, T& value) {
  auto it = values_.find(Key(section, name));
  if (it == values_.end() || !std::holds_alternative<T>(it->second)) return false;
  value = std::get<T>(it->second);
  return true;
}

bool MemorySettings::ReadInt(std::string_view section, std::string_view name, int32_t& value) {
  return Read(section, name, value);
}
bool MemorySettings::ReadDouble(std::string_view section, std::string_view name, double& value) {
  return Read(section, name, value);
}
bool MemorySettings::ReadString(std::string_view section, std::string_view name,
                                std::string& value) {
  return Read(section, name, value);
}

void MemorySettings::WriteInt(std::string_view section, std::string_view name, int32_t value) {
  // A name holds one value whatever its type: writing an int over a double makes ReadDouble fail
  // from then on.
  values_[Key(section, name)] = value;
}
void MemorySettings::WriteDouble(std::string_view section, std::string_view name, double value) {
  values_[Key(section, name)] = value;
}
void MemorySettings::WriteString(std::string_view section, std::string_view name,
                                 std::string_view value) {
  // The explicit conversion is needed, as a string_view does not turn into the variant's string by
  // itself; it also gives the map its own copy of the text.
  values_[Key(section, name)] = std::string(value);
}

bool MemorySettings::ValueExists(std::string_view section, std::string_view name) {
  return values_.count(Key(section, name)) != 0;
}
void MemorySettings::DeleteValue(std::string_view section, std::string_view name) {
  values_.erase(Key(section, name));
}

std::string MemorySettings::Key(std::string_view section, std::string_view name) {
  std::string k(section);
  // The separator keeps pairs apart that would otherwise join alike: "ab" with "c" and "a" with
  // "bc". Keys are case-sensitive.
  k += '\\';
  k += name;
  return k;
}

HostServices InstallHost(const HostServices& services) {
  // Copied before the overwrite, so that the caller can restore it with a second InstallHost.
  // Members left null in the new set fall back to defaults and do not keep the earlier service; to
  // change just one, start from a copy of CurrentHost().
  HostServices previous = Installed();
  Installed() = services;
  return previous;
}

// Refers to the live record: copy it to keep the present set across an InstallHost.
const HostServices& CurrentHost() { return Installed(); }

IMessageSink& Messages() {
  auto* p = Installed().messages;
  return p ? *p : Default<NonInteractivePrompter>();
}
IProgressFactory& Progress() {
  auto* p = Installed().progress;
  return p ? *p : Default<NoProgress>();
}
IClock& Clock() {
  auto* p = Installed().clock;
  return p ? *p : Default<SteadyClock>();
}
IKeyState& Keys() {
  auto* p = Installed().keys;
  return p ? *p : Default<NoKeys>();
}
ISettings& Settings() {
  auto* p = Installed().settings;
  // Values written to the default store stay there; they are not carried over to a settings
  // service installed later.
  return p ? *p : Default<MemorySettings>();
}
IDebugLog& DebugLog() {
  auto* p = Installed().log;
  return p ? *p : Default<StderrLog>();
}
IClipboard& Clipboard() {
  auto* p = Installed().clipboard;
  return p ? *p : Default<NoClipboard>();
}
IScreen& Screen() {
  auto* p = Installed().screen;
  return p ? *p : Default<NoScreen>();
}
ICursor& Cursor() {
  auto* p = Installed().cursor;
  return p ? *p : Default<NoCursor>();
}
IFileDialogs& FileDialogs() {
  auto* p = Installed().fileDialogs;
  return p ? *p : Default<NoFileDialogs>();
}

bool ExecuteFileDialog(std::string& path, uint8_t kind, std::string_view initialName,
                       std::string* folder, int32_t* filterIndex) {
  return FileDialogs().ExecuteFileDialog(path, kind, initialName, folder, filterIndex);
}

bool ExecuteEventOpenDialog(std::string& path, bool& paused, std::string_view initialName,
                            std::string* folder, int32_t* filterIndex) {
  // NoFileDialogs does not override this call or the save variant, so the base class answers false
  // for it.
  return FileDialogs().ExecuteEventOpenDialog(path, paused, initialName, folder, filterIndex);
}

bool ExecuteEventSaveDialog(std::string& path, bool& protectedRecord, std::string_view initialName,
                            std::string* folder, int32_t* filterIndex) {
  return FileDialogs().ExecuteEventSaveDialog(path, protectedRecord, initialName, folder,
                                              filterIndex);
}

}  // namespace kp
