// The randomised replay runs from the command line:
//   playback_random_runs [runs per seed] [commands per run] [seed ...]
// (defaults: 1000 runs of 30 commands on seeds 1, 2 and 3). Each failing
// run is shrunk and printed with its seed; the exit status is 1 when any
// run failed.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "playback/tests/support/random_session.h"

int main(int argc, char** argv) {
  using namespace kp::testing;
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
