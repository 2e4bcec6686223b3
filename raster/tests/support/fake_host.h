// Fakes of the host services for engine tests. A ScopedFakeHost installs all
// of them for the life of a test and puts the previous services back.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "raster/host.h"

namespace kp::fakes {

// Records every message in order and shows nothing. A confirmation returns confirmAnswer at once,
// which is kResultNo unless the test sets it first; the integer argument is ignored.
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

// Create resets the one shared state and hands out a task that writes into it by reference. The
// factory must therefore outlive its tasks, and only one task at a time gives meaningful values.
// After the task is destroyed, open is false but the title, detail and position remain for the
// test to check.
class FakeProgress final : public IProgressFactory {
 public:
  struct State {
    int maximum = 0, position = 0;
    std::string title, detail;
    bool open = false;
  };
  State state;
  bool failCreate = false;
  std::unique_ptr<IProgress> Create(int maximum, std::string_view title,
                                    std::string_view detail) override {
    if (failCreate) return nullptr;
    // A maximum below 1 is stored as 1, so Create(0, ...) gives 1.
    state = {maximum < 1 ? 1 : maximum, 0, std::string(title), std::string(detail), true};
    return std::make_unique<Task>(state);
  }

 private:
  class Task final : public IProgress {
   public:
    explicit Task(State& s) : s_(s) {}
    ~Task() override { s_.open = false; }
    void SetDetail(std::string_view text) override { s_.detail = std::string(text); }
    // Steps are summed without a clamp, so a position beyond the maximum stays visible.
    void StepBy(int delta) override { s_.position += delta; }

   private:
    State& s_;
  };
};

// Time stands still until the test changes now.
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

// Integers and strings live in separate maps, so a value written as one kind is not found as the
// other. A failed read returns false and leaves the output as it was.
class FakeSettings final : public ISettings {
 public:
  std::map<std::string, int32_t> ints;
  std::map<std::string, std::string> strings;
  bool ReadInt(std::string_view s, std::string_view n, int32_t& v) override {
    auto it = ints.find(Key(s, n));
    if (it == ints.end()) return false;
    v = it->second;
    return true;
  }
  bool ReadString(std::string_view s, std::string_view n, std::string& v) override {
    auto it = strings.find(Key(s, n));
    if (it == strings.end()) return false;
    v = it->second;
    return true;
  }
  void WriteInt(std::string_view s, std::string_view n, int32_t v) override { ints[Key(s, n)] = v; }
  void WriteString(std::string_view s, std::string_view n, std::string_view v) override {
    strings[Key(s, n)] = std::string(v);
  }
  // Section "paper" and name "dpi0" give the key paper\dpi0; tests that fill the maps directly
  // must use the same form.
  static std::string Key(std::string_view s, std::string_view n) {
    return std::string(s) + "\\" + std::string(n);
  }
};

class FakeLog final : public IDebugLog {
 public:
  std::vector<std::string> lines;
  void Write(std::string_view text) override { lines.emplace_back(text); }
};

// The host receives pointers to the members, so the object must not be copied and must outlive all
// use of the host. Nested instances have to end in reverse order, because each puts back what it
// found.
class ScopedFakeHost {
 public:
  FakeMessages messages;
  FakeProgress progress;
  FakeClock clock;
  FakeKeys keys;
  FakeSettings settings;
  FakeLog log;

  ScopedFakeHost()
      : previous_(InstallHost({&messages, &progress, &clock, &keys, &settings, &log})) {}
  // This body runs before the members are destroyed, so the host never points to dead fakes.
  ~ScopedFakeHost() { InstallHost(previous_); }
  ScopedFakeHost(const ScopedFakeHost&) = delete;
  ScopedFakeHost& operator=(const ScopedFakeHost&) = delete;

 private:
  HostServices previous_;
};

}  // namespace kp::fakes
