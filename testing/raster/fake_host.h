// Fakes of the host services for engine tests. A ScopedFakeHost installs all
// of them for the life of a test and puts the previous services back.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "raster/desktop.h"
#include "raster/host.h"
#include "raster/prompter.h"

namespace kp::fakes {

class FakeMessages final : public IMessageSink {
 public:
  std::vector<std::string> warnings, informations, confirmations;
  int confirmAnswer = kResultNo;
  void ShowWarning(std::string_view text) override { warnings.emplace_back(text); }
  void ShowInformation(std::string_view text) override { informations.emplace_back(text); }
  int AskConfirm(std::string_view text, int) override {
    confirmations.emplace_back(text);
    return confirmAnswer;
  }
};

// Questions answered from a script; once it runs out, Cancel (or, with
// `defaultWhenEmpty`, the buttons' default answer). Every text is kept.
class ScriptedMessages final : public IMessageSink {
 public:
  std::deque<int> answers;
  bool defaultWhenEmpty = false;
  std::vector<std::string> warnings, informations, questions;
  void ShowWarning(std::string_view text) override { warnings.emplace_back(text); }
  void ShowInformation(std::string_view text) override { informations.emplace_back(text); }
  int AskConfirm(std::string_view text, int buttons) override {
    questions.emplace_back(text);
    if (answers.empty()) return defaultWhenEmpty ? DefaultAnswer(buttons) : kResultCancel;
    const int answer = answers.front();
    answers.pop_front();
    return answer;
  }
};

// The progress displays, answering as the program's window does: the
// person's Cancel comes at a position and every later question is answered
// yes. Like the window, a display may be called only on the thread that made
// it: a call from another thread fails the test.
class FakeProgress final : public IProgressFactory {
 public:
  struct State {
    int maximum = 0, position = 0;
    std::string title, detail;
    bool open = false;
    // The user cancels once the position reaches this (never when negative).
    int cancelAt = -1;
    // The questions asked, whether one was answered yes, and the most steps
    // taken between two questions (from the start to the first too).
    int questions = 0;
    bool cancelled = false;
    int mostStepsUnasked = 0;
    int askedAt = 0;
  };
  State state;
  bool failCreate = false;
  std::unique_ptr<IProgress> Create(int maximum, std::string_view title,
                                    std::string_view detail) override {
    if (failCreate) return nullptr;
    State fresh;
    fresh.maximum = maximum < 1 ? 1 : maximum;
    fresh.title = std::string(title);
    fresh.detail = std::string(detail);
    fresh.open = true;
    fresh.cancelAt = state.cancelAt;
    state = fresh;
    return std::make_unique<Task>(state);
  }

 private:
  class Task final : public IProgress {
   public:
    explicit Task(State& s) : s_(s), owner_(std::this_thread::get_id()) {}
    ~Task() override {
      OnOwner("closed");
      s_.open = false;
    }
    void SetDetail(std::string_view text) override {
      if (OnOwner("given a detail")) s_.detail = std::string(text);
    }
    void StepBy(int delta) override {
      if (OnOwner("stepped")) s_.position += delta;
    }
    bool CancelRequested() override {
      if (!OnOwner("asked")) return false;
      ++s_.questions;
      s_.mostStepsUnasked = std::max(s_.mostStepsUnasked, s_.position - s_.askedAt);
      s_.askedAt = s_.position;
      if (s_.cancelAt >= 0 && s_.position >= s_.cancelAt) s_.cancelled = true;
      return s_.cancelled;
    }
    void SetMaximum(int maximum) override {
      if (OnOwner("given a maximum")) s_.maximum = maximum < 1 ? 1 : maximum;
    }

   private:
    bool OnOwner(const char* what) const {
      if (std::this_thread::get_id() == owner_) return true;
      ADD_FAILURE() << "a progress display was " << what << " on a thread that did not make it";
      return false;
    }
    State& s_;
    std::thread::id owner_;
  };
};

class FakeClock final : public IClock {
 public:
  uint32_t now = 0;
  uint32_t Milliseconds() override { return now; }
};

class FakeKeys final : public IKeyState {
 public:
  int32_t modifiers = 0;
  std::vector<int> down;
  int32_t ModifierState() override { return modifiers; }
  bool IsKeyDown(int key) override {
    for (int k : down)
      if (k == key) return true;
    return false;
  }
};

using FakeSettings = MemorySettings;

class FakeLog final : public IDebugLog {
 public:
  std::vector<std::string> lines;
  void Write(std::string_view text) override { lines.emplace_back(text); }
};

// A clipboard in memory that records how it was opened and closed.
class FakeClipboard final : public IClipboard {
 public:
  bool failOpen = false;       // another program holds the clipboard
  bool refuseSetData = false;  // the system refuses the data
  bool isOpen = false;
  int opens = 0, closes = 0;
  WindowHandle openedBy = 0, owner = 0;
  std::map<uint32_t, GlobalHandle> data;
  std::set<uint32_t> announced;  // formats put with delayed rendering
  std::map<std::string, uint32_t> formats;

  bool Open(WindowHandle window) override {
    if (failOpen || isOpen) return false;
    isOpen = true;
    openedBy = window;
    ++opens;
    return true;
  }
  void Close() override {
    isOpen = false;
    ++closes;
  }
  bool Empty() override {
    if (!isOpen) return false;
    data.clear();
    announced.clear();
    owner = openedBy;
    return true;
  }
  WindowHandle Owner() override { return owner; }
  const GlobalBlock* Data(uint32_t format) override {
    if (!isOpen) return nullptr;
    auto it = data.find(format);
    return it == data.end() ? nullptr : it->second.get();
  }
  bool HasFormat(uint32_t format) override { return isOpen && data.count(format) != 0; }
  bool SetData(uint32_t format, GlobalHandle& block) override {
    if (!isOpen || refuseSetData) return false;
    if (!block) {
      announced.insert(format);
    } else {
      data[format] = std::move(block);
      announced.erase(format);
    }
    return true;
  }
  uint32_t RegisterFormat(std::string_view name) override {
    if (name.empty()) return 0;
    auto [it, added] = formats.emplace(std::string(name), 0xC000 + static_cast<uint32_t>(formats.size()));
    return it->second;
  }
  // Puts bytes on the clipboard as another program would.
  void Put(uint32_t format, std::string_view bytes) {
    GlobalHandle block = GlobalBlock::Allocate(static_cast<int64_t>(bytes.size()));
    if (!bytes.empty()) std::memcpy(block->Data(), bytes.data(), bytes.size());
    data[format] = std::move(block);
    owner = 0;
  }
};

class FakeScreen final : public IScreen {
 public:
  ScreenMetrics metrics;
  std::map<WindowHandle, TRectXYWH> windows;
  ScreenMetrics Metrics() override { return metrics; }
  bool WindowBounds(WindowHandle window, TRectXYWH& bounds) override {
    auto it = windows.find(window);
    if (it == windows.end()) return false;
    bounds = it->second;
    return true;
  }
  bool MoveWindow(WindowHandle window, const TPoint& topLeft) override {
    auto it = windows.find(window);
    if (it == windows.end()) return false;
    it->second.x = topLeft.x;
    it->second.y = topLeft.y;
    return true;
  }
};

// Stock cursor n shows as handle 100 + n; the program's own cursors are
// other numbers.
class FakeCursor final : public ICursor {
 public:
  CursorHandle current = 1;
  CursorHandle ShowStockCursor(TStockCursor cursor) override {
    const CursorHandle previous = current;
    current = 100 + static_cast<CursorHandle>(cursor);
    return previous;
  }
  void RestoreCursor(CursorHandle previous) override { current = previous; }
};

// File dialogs that answer from a script: each call takes the next answer
// (a path, or an empty string for "cancelled"); without one left the dialog
// is cancelled. Every call is recorded.
class FakeFileDialogs final : public IFileDialogs {
 public:
  struct Call {
    uint8_t kind = 0;
    std::string initialName, folder;
  };
  std::vector<std::string> answers;
  std::vector<Call> calls;
  bool ExecuteFileDialog(std::string& path, uint8_t kind, std::string_view initialName,
                         std::string* folder, int32_t*) override {
    calls.push_back({kind, std::string(initialName), folder ? *folder : std::string()});
    if (answers.empty()) return false;
    const std::string answer = answers.front();
    answers.erase(answers.begin());
    if (answer.empty()) return false;
    path = answer;
    if (folder) *folder = answer.substr(0, answer.find_last_of('/') + 1);
    return true;
  }
};

class ScopedFakeHost {
 public:
  FakeMessages messages;
  FakeProgress progress;
  FakeClock clock;
  FakeKeys keys;
  FakeSettings settings;
  FakeLog log;
  FakeClipboard clipboard;
  FakeScreen screen;
  FakeCursor cursor;
  FakeFileDialogs fileDialogs;

  ScopedFakeHost()
      : previous_(InstallHost({&messages, &progress, &clock, &keys, &settings, &log, &clipboard,
                               &screen, &cursor, &fileDialogs})) {}
  ~ScopedFakeHost() { InstallHost(previous_); }
  ScopedFakeHost(const ScopedFakeHost&) = delete;
  ScopedFakeHost& operator=(const ScopedFakeHost&) = delete;

 private:
  HostServices previous_;
};

}  // namespace kp::fakes
