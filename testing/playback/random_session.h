// Randomised replay runs: a seeded run paints a document with random
// commands of every kind the engine records (strokes of both engines and
// every pen kind, tones, gradations, bitmap nibs, fills, selections,
// layers, attributes, links, moves, masks, transforms, canvas, paste,
// filters through the scripted dialog, the end-to-end table's rows) with
// undo, redo and undo-depth changes between, and checks as it goes:
//   - after each command that made a step, undo gives back the state
//     before it and redo the state after it; an undo or redo of several
//     steps gives back the state painted at that point of the record;
//   - a command that made no step changed nothing;
//   - the work image that says it holds a layer holds that layer's pixels;
// and at the end: the document saved as .kpi and loaded is the same; its
// record saved as an event file and played step by step on a fresh
// document equals the painted document after every step.
//
// A failing run shrinks itself (delta debugging) to a minimal command list,
// printed one command a line with its values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "testing/document/document_state.h"

namespace kp::testing {

// One command: its kind (index into the catalogue) and its values.
struct RandomCommand {
  int32_t kind = 0;
  std::vector<int32_t> values;
};

struct RandomRunResult {
  bool failed = false;
  std::string check;    // which check failed ("undo", "redo", "play", ...)
  std::string message;  // what differed
  std::vector<RandomCommand> commands;  // the commands the run ran (or generated)
  // The painted document at the end, its background and the record's
  // committed bytes.
  DocumentState painted;
  uint32_t background = 0;
  std::vector<uint8_t> record;
  // How often the work image gave memory back (releaseWorkImage).
  int32_t releases = 0;
};

// A run of count random commands from the seed (the first command makes
// the canvas). With releaseWorkImage the document gives the work image's
// memory back before the canvas and before every command, undo and redo,
// as an idle window does.
RandomRunResult RunRandomCommands(uint64_t seed, int32_t count, bool releaseWorkImage = false);
// The given commands again (shrinking, reproducing a printed list).
RandomRunResult RunCommandList(const std::vector<RandomCommand>& commands, bool releaseWorkImage = false);
// The smallest list that still fails the same check (the first command,
// the canvas, stays). The result's message is the minimal list's.
RandomRunResult ShrinkFailure(const RandomRunResult& failure);
// One line per command, "name field=value ...".
std::string DescribeCommands(const std::vector<RandomCommand>& commands);
std::string DescribeCommand(const RandomCommand& command);
// A line as DescribeCommand writes it read back; false for an unknown kind.
bool ParseCommand(const std::string& line, RandomCommand& command);

// The seed of run index of a series (so that any run can be repeated
// alone).
uint64_t RunSeed(uint64_t seriesSeed, int32_t index);

}  // namespace kp::testing
