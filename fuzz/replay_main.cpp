// Replays stored inputs through the fuzz targets, without the fuzzer:
//   fuzz_replay TARGET ROOT...   every file of ROOT/TARGET, for each root
//   fuzz_replay --check ROOT...  every folder of a root names a target,
//                                every target has inputs, and every input
//                                of a root that holds a README.md is named
//                                there (as "TARGET/FILE")
// Inputs run in name order, each named on standard output before it runs,
// so that a fault names its input; the last line gives their number and
// time. Exit status 0 when all ran, 1 when a check fails or a target has no
// inputs, 2 on a wrong call; a fault ends the process as under the fuzzer.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_targets.h"

namespace {

namespace fs = std::filesystem;

// The files directly in folder, in name order (none when it is missing).
std::vector<fs::path> FilesIn(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec))
    if (entry.is_regular_file()) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int Replay(const kp::fuzz::Target& target, const std::vector<fs::path>& roots) {
  const auto start = std::chrono::steady_clock::now();
  int count = 0;
  for (const fs::path& root : roots) {
    for (const fs::path& file : FilesIn(root / target.name)) {
      std::printf("  %s\n", file.c_str());
      std::fflush(stdout);
      const std::string bytes = ReadAll(file);
      // An exact copy, so that a read past the input is seen.
      const std::unique_ptr<uint8_t[]> data(new uint8_t[bytes.size() + (bytes.empty() ? 1 : 0)]);
      std::copy(bytes.begin(), bytes.end(), data.get());
      target.run(data.get(), bytes.size());
      ++count;
    }
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%.*s: %d inputs in %.2f s\n", int(target.name.size()), target.name.data(), count,
              seconds);
  if (count == 0) {
    std::fprintf(stderr, "no stored inputs of %.*s\n", int(target.name.size()), target.name.data());
    return 1;
  }
  return 0;
}

int Check(const std::vector<fs::path>& roots) {
  int faults = 0;
  auto fault = [&faults](const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
    ++faults;
  };
  for (const fs::path& root : roots) {
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(root, ec))
      if (entry.is_directory() && !kp::fuzz::FindTarget(entry.path().filename().string()))
        fault(entry.path().string() + ": no fuzz target of that name");
    const fs::path manifest = root / "README.md";
    if (!fs::exists(manifest)) continue;
    const std::string listed = ReadAll(manifest);
    for (const kp::fuzz::Target& target : kp::fuzz::Targets())
      for (const fs::path& file : FilesIn(root / target.name)) {
        const std::string name = std::string(target.name) + "/" + file.filename().string();
        if (listed.find(name) == std::string::npos)
          fault(manifest.string() + " does not say what " + name + " found");
      }
  }
  for (const kp::fuzz::Target& target : kp::fuzz::Targets()) {
    size_t inputs = 0;
    for (const fs::path& root : roots) inputs += FilesIn(root / target.name).size();
    if (inputs == 0) fault(std::string(target.name) + ": no stored inputs");
  }
  return faults == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s TARGET|--check ROOT...\n", argv[0]);
    return 2;
  }
  const std::vector<fs::path> roots(argv + 2, argv + argc);
  const std::string first = argv[1];
  if (first == "--check") return Check(roots);
  const kp::fuzz::Target* target = kp::fuzz::FindTarget(first);
  if (!target) {
    std::fprintf(stderr, "no fuzz target %s\n", first.c_str());
    return 2;
  }
  return Replay(*target, roots);
}
