// The table of the fuzz targets. A target named here has an executable
// under libFuzzer (fuzz_NAME) and its stored inputs in fuzz/corpus/NAME and
// fuzz/regressions/NAME, replayed in every test run.
#include <cstdio>
#include <cstdlib>

#include "fuzz/fuzz_targets.h"

namespace kp::fuzz {
namespace {

template <const char* kExtension>
int Preset(const uint8_t* data, size_t size) {
  return FuzzPreset(kExtension, data, size);
}
template <const char* kReader>
int Document(const uint8_t* data, size_t size) {
  return FuzzDocument(kReader, data, size);
}

constexpr char kKgs[] = ".kgs", kKpl[] = ".kpl", kPcs[] = ".pcs", kAco[] = ".aco", kKts[] = ".kts",
               kPsh[] = ".psh", kPmt[] = ".pmt";
constexpr char kKpi[] = "kpi", kEvents[] = "events", kPlay[] = "play", kBmp[] = "bmp",
               kPng[] = "png", kJpeg[] = "jpeg", kPsd[] = "psd", kQdb[] = "qdb", kQde[] = "qde";

constexpr Target kTargets[] = {
    // The preset sets' files.
    {"preset_kgs", Preset<kKgs>},
    {"preset_kpl", Preset<kKpl>},
    {"preset_pcs", Preset<kPcs>},
    {"preset_aco", Preset<kAco>},
    {"preset_kts", Preset<kKts>},
    {"preset_psh", Preset<kPsh>},
    {"preset_pmt", Preset<kPmt>},
    // The clipboard's blocks (packed bitmaps, layer attributes, clip boxes).
    {"clipboard", FuzzClipboard},
    // The packet codecs: arbitrary bytes of every kind decoded, and what
    // decodes encoded back.
    {"packets", FuzzPackets},
    // The document readers and the player.
    {"kpi", Document<kKpi>},
    {"events", Document<kEvents>},
    {"play", Document<kPlay>},
    {"bmp", Document<kBmp>},
    {"png", Document<kPng>},
    {"jpeg", Document<kJpeg>},
    {"psd", Document<kPsd>},
    {"qdb", Document<kQdb>},
    {"qde", Document<kQde>},
};

}  // namespace

std::span<const Target> Targets() { return kTargets; }

const Target* FindTarget(std::string_view name) {
  for (const Target& target : kTargets)
    if (target.name == name) return &target;
  return nullptr;
}

void Fail(std::string_view what) {
  std::fprintf(stderr, "fuzz check failed: %.*s\n", int(what.size()), what.data());
  std::fflush(stderr);
  std::abort();
}

}  // namespace kp::fuzz
