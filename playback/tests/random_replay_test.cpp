// The randomised replay runs on fixed seeds (a bounded number; the
// program playback_random_runs runs thousands): each run paints with random
// commands of every recorded kind, undoing and redoing between, and its
// record plays back to the painted document at every step. A failing run
// is shrunk and printed as a command list.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "testing/playback/random_session.h"

namespace kp::testing {
namespace {

TEST(RandomReplay, SeededRunsReplayToThePaintedDocument) {
  constexpr int32_t kRuns = 30, kCommands = 30;
  for (const uint64_t seed : {1ull, 2ull, 3ull}) {
    for (int32_t i = 0; i < kRuns; ++i) {
      const uint64_t runSeed = RunSeed(seed, i);
      const RandomRunResult result = RunRandomCommands(runSeed, kCommands);
      if (!result.failed) continue;
      const RandomRunResult small = ShrinkFailure(result);
      ADD_FAILURE() << "seed " << seed << " run " << i << " (run seed " << runSeed
                    << "): " << small.check << ": " << small.message << "\nminimal commands ("
                    << small.commands.size() << "):\n"
                    << DescribeCommands(small.commands);
    }
  }
}

// An idle window gives the work image's memory back; the next command
// makes it again. Given back before the canvas and before every command,
// undo and redo, the runs paint, record and replay exactly as with the
// memory kept throughout.
TEST(RandomReplay, WorkImageGivenBackBetweenCommandsChangesNothing) {
  constexpr int32_t kRuns = 12, kCommands = 30;
  int32_t releases = 0;
  for (int32_t i = 0; i < kRuns; ++i) {
    const uint64_t runSeed = RunSeed(4, i);
    const RandomRunResult kept = RunRandomCommands(runSeed, kCommands);
    const RandomRunResult given = RunRandomCommands(runSeed, kCommands, true);
    ASSERT_FALSE(kept.failed) << "run " << i << ": " << kept.check << ": " << kept.message;
    EXPECT_FALSE(given.failed) << "run " << i << ": " << given.check << ": " << given.message
                               << "\n" << DescribeCommands(given.commands);
    EXPECT_EQ(DescribeCommands(given.commands), DescribeCommands(kept.commands)) << "run " << i;
    EXPECT_TRUE(given.painted == kept.painted) << "run " << i << "\n" << DescribeCommands(given.commands);
    EXPECT_EQ(given.background, kept.background) << "run " << i;
    // The record names the run's own tone and gradation objects, whose
    // serials differ from run to run; it plays back to the painted document
    // at every step (the run's own check) and is as long.
    EXPECT_EQ(given.record.size(), kept.record.size()) << "run " << i;
    EXPECT_EQ(kept.releases, 0);
    releases += given.releases;
  }
  // The commands made it again (each release gave memory back).
  EXPECT_GT(releases, kRuns * 10);
}

// Shrunk lists of runs that once failed, kept so that the checks they
// tripped keep their meaning.
TEST(RandomReplay, ShrunkListsOfOnceFailingRunsPass) {
  struct Case {
    const char* what;
    const char* lines;
  };
  const Case cases[] = {
      // At depth 1 the redo list drops the cut (heavy) when the flag step
      // (light) is pushed on top of it: the document can redo the flag only.
      {"a two-step row undone at undo depth 1",
       "canvas w=39 h=28 transparent=1\n"
       "duplicate layer layer=0\n"
       "undo depth depth=1\n"
       "select ellipse layer=1 mode=0 x1=34 y1=35 x2=9 y2=4 option=1\n"
       "row \"cut\"\n"},
      // The saved record ends with state packets written again after the
      // undo, reaching the offset where an undone step once ended.
      {"the record saved after two undos",
       "canvas w=16 h=36 transparent=1\n"
       "duplicate layer layer=0\n"
       "stroke proc=1 pen=0 width=2 minSize=52 pressureSize=0 pressureOpacity=1 opacity=73 "
       "gamma=100 colour=0x2456c4 tone=1 toneIndex=2 gradation=0 keepAlpha=0 bitmapNib=2 mode=2 "
       "subMode=0 subPixel=0 channel=0 effect1=93 effect2=74 falloff=0 hardness=355 "
       "minDensity=51 nibSize=8200 aspect=357 rotation=0 nibMinSize=1000 figure=0 x=-4 y=0 "
       "dx=-13 dy=-6 count=39 seed=580\n"
       "gradation settings shape=1 colourMap=1 repeatMode=0 repeatCount=3 x1=11 y1=2 x2=-6 "
       "y2=-5\n"
       "duplicate layer layer=1\n"
       "link layer=2 link=1\n"
       "undo steps=2\n"},
      // The gradient map's dialog gives the layer's keep-alpha flag (the
      // record has none; the replay takes the layer's).
      {"the gradient map row on a protected layer",
       "canvas w=17 h=47 transparent=0\n"
       "protect alpha layer=0 value=-1\n"
       "row \"actFilterGradateMap\"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<RandomCommand> list;
    std::istringstream in(c.lines);
    for (std::string line; std::getline(in, line);) {
      RandomCommand command;
      ASSERT_TRUE(ParseCommand(line, command)) << line;
      list.push_back(command);
    }
    const RandomRunResult result = RunCommandList(list);
    EXPECT_FALSE(result.failed) << result.check << ": " << result.message;
  }
}

}  // namespace
}  // namespace kp::testing
