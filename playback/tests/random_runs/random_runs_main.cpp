// The randomised replay runs from the command line:
//   playback_random_runs [runs per seed] [commands per run] [seed ...]
// (defaults: 1000 runs of 30 commands on seeds 1, 2 and 3). Each failing
// run is shrunk and printed with its seed; the exit status is 1 when any
// run failed. KP_NO_SHRINK=1 prints the commands up to the failure.
//   playback_random_runs --list FILE
// runs a printed command list (one command a line) and says how it ends;
//   playback_random_runs --run RUNSEED [commands per run]
// repeats one run by the run seed a failure printed, and shrinks it.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "testing/playback/random_session.h"

int main(int argc, char** argv) {
  using namespace kp::testing;
  if (argc == 3 && std::string(argv[1]) == "--list") {
    std::ifstream in(argv[2]);
    std::vector<RandomCommand> list;
    for (std::string line; std::getline(in, line);) {
      RandomCommand command;
      if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
      if (!ParseCommand(line, command)) {
        std::printf("not a command: %s\n", line.c_str());
        return 2;
      }
      list.push_back(command);
    }
    const RandomRunResult result = RunCommandList(list);
    std::printf("%s%s\n", DescribeCommands(result.commands).c_str(),
                result.failed ? (result.check + ": " + result.message).c_str() : "passed");
    return result.failed ? 1 : 0;
  }
  if (argc >= 3 && std::string(argv[1]) == "--run") {
    const RandomRunResult result =
        RunRandomCommands(std::strtoull(argv[2], nullptr, 10), argc > 3 ? std::atoi(argv[3]) : 30);
    if (!result.failed) {
      std::printf("passed\n");
      return 0;
    }
    const RandomRunResult small = ShrinkFailure(result);
    std::printf("%s: %s\nminimal commands (%zu):\n%s", small.check.c_str(), small.message.c_str(),
                small.commands.size(), DescribeCommands(small.commands).c_str());
    return 1;
  }
  const int32_t runs = argc > 1 ? std::atoi(argv[1]) : 1000;
  const int32_t commands = argc > 2 ? std::atoi(argv[2]) : 30;
  std::vector<uint64_t> seeds;
  for (int i = 3; i < argc; ++i) seeds.push_back(std::strtoull(argv[i], nullptr, 10));
  if (seeds.empty()) seeds = {1, 2, 3};
  const bool shrink = std::getenv("KP_NO_SHRINK") == nullptr;
  const auto start = std::chrono::steady_clock::now();
  int64_t total = 0, failed = 0;
  for (const uint64_t seed : seeds) {
    int64_t seedFailed = 0;
    for (int32_t i = 0; i < runs; ++i) {
      const uint64_t runSeed = RunSeed(seed, i);
      const RandomRunResult result = RunRandomCommands(runSeed, commands);
      ++total;
      if (!result.failed) continue;
      ++failed;
      ++seedFailed;
      const RandomRunResult small = shrink ? ShrinkFailure(result) : result;
      std::printf("FAILED seed %llu run %d (run seed %llu): %s: %s\nminimal commands (%zu):\n%s\n",
                  static_cast<unsigned long long>(seed), i,
                  static_cast<unsigned long long>(runSeed), small.check.c_str(),
                  small.message.c_str(), small.commands.size(),
                  DescribeCommands(small.commands).c_str());
      std::fflush(stdout);
    }
    std::printf("seed %llu: %d runs of %d commands, %lld failed\n",
                static_cast<unsigned long long>(seed), runs, commands,
                static_cast<long long>(seedFailed));
    std::fflush(stdout);
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%lld runs, %lld failed, %.1f s\n", static_cast<long long>(total),
              static_cast<long long>(failed), seconds);
  return failed ? 1 : 0;
}
