// Render mode as another program runs it: the program started with -render
// on an event file (2,000 strokes of radius 20 and 300 points on 3000 ×
// 2000, eventWait 0, offscreen, private settings), against the headless
// player on the same record in the same run.
//
//   RenderMode/Headless: the player's ticks alone, from the loaded record.
//   RenderMode/StartAndExit: the process with no path (it reports 10 at
//     once): start-up and exit alone.
//   RenderMode/Process: the whole run to its result 8 (the picture and the
//     protected record written): "play s" is its time less start-up and
//     exit, "x headless" that time over the headless player's (goal 1.25
//     or less).
#include <benchmark/benchmark.h>

#ifdef KP_KESTRELPAD_BIN

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/playback_record.h"
#include "files/event_sections.h"
#include "playback/event_player.h"

extern char** environ;

namespace {

using namespace kp;
using namespace kp::bench;
using RenderClock = std::chrono::steady_clock;

// The folder of the run: the record, the settings, the outputs.
struct RenderBenchFolder {
  std::string root, record;
  bool ok = false;
  RenderBenchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kp-render-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return;
    root = pattern;
    record = root + "/bench.ke4";
    std::filesystem::create_directories(root + "/config/Hollowbyte");
    std::filesystem::create_directories(root + "/runtime");
    std::filesystem::permissions(root + "/runtime", std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    std::ofstream(root + "/config/Hollowbyte/Kestrelpad4 Zarvo.ini") << "[config]\neventWait=0\n";
    RecordShape shape;
    shape.width = 3000;
    shape.height = 2000;
    shape.strokes = 2000;
    shape.saveTo = record;
    ok = !MakeRecord(0, shape).bytes.empty();
  }
  ~RenderBenchFolder() {
    std::error_code ec;
    if (!root.empty()) std::filesystem::remove_all(root, ec);
  }
};

RenderBenchFolder& Folder() {
  static RenderBenchFolder folder;
  return folder;
}

// Runs the program with the arguments; its exit status (−1: it did not
// start or did not exit normally) and its seconds.
int RunKestrelpad(const std::vector<std::string>& arguments, double& seconds) {
  const RenderBenchFolder& folder = Folder();
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (entry.rfind("QT_QPA_PLATFORM=", 0) == 0 || entry.rfind("XDG_CONFIG_HOME=", 0) == 0 ||
        entry.rfind("XDG_RUNTIME_DIR=", 0) == 0)
      continue;
    env.push_back(entry);
  }
  env.push_back("QT_QPA_PLATFORM=offscreen");
  env.push_back("XDG_CONFIG_HOME=" + folder.root + "/config");
  env.push_back("XDG_RUNTIME_DIR=" + folder.root + "/runtime");
  std::vector<std::string> args = {KP_KESTRELPAD_BIN};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv, envp;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const auto start = RenderClock::now();
  pid_t pid = 0;
  if (::posix_spawn(&pid, KP_KESTRELPAD_BIN, nullptr, nullptr, argv.data(), envp.data()) != 0)
    return -1;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  seconds = std::chrono::duration<double>(RenderClock::now() - start).count();
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

double headlessSeconds = 0, startExitSeconds = 0;

void BM_RenderHeadless(benchmark::State& state) {
  RenderBenchFolder& folder = Folder();
  if (!folder.ok) return state.SkipWithError("the record could not be made");
  double seconds = 0;
  for (auto _ : state) {
    Document doc;
    if (!doc.Make() || LoadEventFile(folder.record, *doc.paper) != 0)
      return state.SkipWithError("the record did not load");
    const auto start = RenderClock::now();
    CEventPlayer player(*doc.paper, doc.flow.get(), TPlayMode::kRender);
    if (player.PlayStartLoaded() != kPlayStarted) return state.SkipWithError("no start");
    uint8_t result = kTickPlayed;
    while (result == kTickPlayed) result = player.PlayTick();
    seconds = std::chrono::duration<double>(RenderClock::now() - start).count();
    if (result != kTickEnd) return state.SkipWithError("the record did not play to its end");
    player.PlayStop(false);
  }
  headlessSeconds = seconds;
  state.SetIterationTime(seconds);
}

void BM_RenderStartAndExit(benchmark::State& state) {
  RenderBenchFolder& folder = Folder();
  if (!folder.ok) return state.SkipWithError("the record could not be made");
  double seconds = 0;
  for (auto _ : state) {
    if (RunKestrelpad({"-render", "-O" + folder.root + "/none"}, seconds) != 10)
      return state.SkipWithError("the run without a path did not report 10");
    state.SetIterationTime(seconds);
  }
  startExitSeconds = seconds;
}

void BM_RenderProcess(benchmark::State& state) {
  RenderBenchFolder& folder = Folder();
  if (!folder.ok) return state.SkipWithError("the record could not be made");
  const std::string out = folder.root + "/out";
  std::filesystem::create_directories(out);
  double seconds = 0;
  for (auto _ : state) {
    if (RunKestrelpad({"-render", "-O" + out, folder.record}, seconds) != 8)
      return state.SkipWithError("the render did not report 8");
    state.SetIterationTime(seconds);
  }
  const double play = seconds - startExitSeconds;
  state.counters["play s"] = play;
  if (headlessSeconds > 0) state.counters["x headless"] = play / headlessSeconds;
}

}  // namespace

BENCHMARK(BM_RenderHeadless)->Name("RenderMode/Headless")->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_RenderStartAndExit)->Name("RenderMode/StartAndExit")->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderProcess)->Name("RenderMode/Process")->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

#endif  // KP_KESTRELPAD_BIN
