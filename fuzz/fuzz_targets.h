// The fuzz targets of the readers of outside bytes, by name. Each takes one
// input and returns 0; a fault ends the process: a sanitizer's report, or a
// check of the target's own that fails through Fail. The same targets run
// under libFuzzer (fuzz/libfuzzer_entry.cpp, one executable each) and from
// stored inputs (fuzz/replay_main.cpp, in every test run).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "raster/host.h"

namespace kp::fuzz {

using TargetFunction = int (*)(const uint8_t* data, size_t size);

struct Target {
  std::string_view name;
  TargetFunction run;
};

// Every target (fuzz/targets.cpp).
std::span<const Target> Targets();
// The target of that name, or null.
const Target* FindTarget(std::string_view name);

// The targets' bodies, one per source: a preset reader by its extension
// (".kgs"), the clipboard's block readers, the packet codecs, and a document
// reader by name ("kpi", "events", "play", "bmp", "png", "jpeg", "psd",
// "qdb", "qde").
int FuzzPreset(std::string_view extension, const uint8_t* data, size_t size);
int FuzzClipboard(const uint8_t* data, size_t size);
int FuzzPackets(const uint8_t* data, size_t size);
int FuzzDocument(std::string_view reader, const uint8_t* data, size_t size);

// One input of the packets target per packet kind: the kind's number, then
// a default packet's bytes (the seeds of fuzz/make_seeds.cpp).
std::vector<std::vector<uint8_t>> PacketSeeds();

// Ends the run on a fault the target's own check found: the text on standard
// error, then abort (the fuzzer keeps the input; a replay fails).
[[noreturn]] void Fail(std::string_view what);

// Makes sink the engine's prompter, unless it already is.
inline void InstallMessages(IMessageSink& sink) {
  static IMessageSink* installed = nullptr;
  if (installed == &sink) return;
  HostServices services;
  services.messages = &sink;
  InstallHost(services);
  installed = &sink;
}

}  // namespace kp::fuzz
