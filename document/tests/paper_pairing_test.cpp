// Undo and the event record stay in step: recorded commands (the background
// colour, and a small fill built here on the same helper) run against a
// recorder that refuses some writes, an undo manager that refuses some
// records and changes that fail; then undo and redo walk both ends. At every
// level the document and the record must be what they were when that level
// was first reached.
#include <gtest/gtest.h>

#include <vector>

#include "document/layer.h"
#include "document/paper.h"
#include "document/tests/support/paper_fixture.h"
#include "document/undo.h"
#include "document/undo_kinds.h"
#include "events/event_mngr.h"
#include "events/packet_format.h"
#include "raster/blockvmtc.h"
#include "raster/memory.h"

namespace kp {
namespace {

struct Snapshot {
  uint32_t background = 0;
  uint64_t pixels = 0;
  int32_t steps = 0;
  uint32_t end = 0;
  bool operator==(const Snapshot&) const = default;
};

class Pairing : public testing::PaperTest {
 protected:
  void SetUp() override {
    TPaperOptions options;
    options.eventSegmentSize = 64;  // small segments: writes often need a new one
    options.eventExpectedBytes = 4096;
    options.undoDepth = 64;
    NewDocument(96, 64, options);
  }
  CEventMngr& Events() { return paper->EventManager(); }

  Snapshot Snap() {
    Snapshot s;
    s.background = paper->BackgroundColor();
    const CBlockVMTC& block = *paper->LayerAt(0)->Pixels;
    uint64_t h = 1469598103934665603ull;
    for (int32_t y = 0; y < block.Height(); ++y)
      for (int32_t x = 0; x < block.Width(); ++x) h = (h ^ block.GetPixel(x, y)) * 1099511628211ull;
    s.pixels = h;
    s.steps = Events().StepCount();
    s.end = Events().CommittedEnd();
    EXPECT_EQ(Events().WritePos(), s.end);  // nothing half-written stays behind
    return s;
  }

  // The test's own command: a rect of layer 0 filled with a colour, recorded
  // as a rectangle fill and undone by a pixel record.
  bool Fill(const TRectXYWH& rect, uint32_t colour, bool failChange = false) {
    TRecordedCommand command;
    command.Record = [&](CEventMngr& events) {
      uint8_t block[22] = {};
      PutLE32(block + 2, colour);
      PutLEInt(block + 6, rect.x);
      PutLEInt(block + 10, rect.y);
      return events.RecordPacketCode(evcat::kFill, 1, block, sizeof block);
    };
    command.RegisterUndo = [&] {
      TRectLTRB r;
      XYWHToLTRB(rect, r);
      return paper->RegisterLayerRectUndo(0, r, ukFill);
    };
    command.Apply = [&] {
      if (failChange) return false;
      const bool ok = paper->LayerAt(0)->Pixels->SetBitsRect(rect, 0xFFFFFFFF, colour);
      paper->CompositeRect(rect, true);
      return ok;
    };
    return paper->RunRecorded(true, command);
  }

  int Warnings(const char* text) {
    int n = 0;
    for (const std::string& w : host.messages.warnings) n += w == text;
    return n;
  }
};

TEST_F(Pairing, RefusedWritesAndRecordsNeverPutThemOutOfStep) {
  std::vector<Snapshot> levels{Snap()};
  size_t level = 0;
  int applyFailures = 0, recordRefusals = 0, undoRefusals = 0;
  auto expectLevel = [&](const char* what, int i) {
    ASSERT_EQ(Snap(), levels[level]) << what << " " << i;
    ASSERT_EQ(paper->CanRedo(0), Events().RedoCount() > 0) << what << " " << i;
  };

  for (int i = 0; i < 90; ++i) {
    const TRectXYWH rect{(i * 7) % 80, (i * 5) % 50, 3 + i % 9, 2 + i % 7};
    const uint32_t colour = 0xFF000000u | static_cast<uint32_t>(i * 0x10305);
    bool ok;
    if (i % 5 == 4) {
      ok = Fill(rect, colour, true);
      EXPECT_FALSE(ok);
      ++applyFailures;
    } else if (i % 4 == 1) {
      // No guarded memory: the recorder refuses a packet that needs a new
      // segment, the undo manager any record with tiles.
      const bool background = i % 8 == 1;
      const uint32_t packet = background ? 6 : 24;
      const bool fits = uint64_t{Events().WritePos()} + packet < Events().Allocated();
      ScopedMemoryLimits limits({GetMemoryLimits().maxBlock, MemoryInUse()});
      ok = background ? paper->ChangeBackgroundColor(colour & 0xFFFFFF, true) : Fill(rect, colour);
      // The background's record holds no tiles: only the recorder can refuse.
      EXPECT_EQ(ok, background && fits) << i;
      if (!fits) ++recordRefusals;
      if (fits && !background) ++undoRefusals;
    } else {
      ok = i % 2 ? Fill(rect, colour) : paper->ChangeBackgroundColor(colour & 0xFFFFFF, true);
      EXPECT_TRUE(ok) << i;
    }
    if (ok) {
      levels.resize(level + 1);
      levels.push_back(Snap());
      ++level;
    }
    expectLevel("after command", i);

    // Walk a little both ways now and then.
    if (i % 7 == 3 && level >= 2) {
      TRectLTRB r;
      ASSERT_TRUE(paper->Undo(flow.get(), 0, r));
      --level;
      expectLevel("undo", i);
      ASSERT_TRUE(paper->Undo(flow.get(), 0, r));
      --level;
      expectLevel("undo", i);
      ASSERT_TRUE(paper->Redo(flow.get(), 0, r));
      ++level;
      expectLevel("redo", i);
    }
  }
  EXPECT_EQ(Warnings(kEventRecordProblemWarning), 0);
  EXPECT_EQ(Warnings(kOutOfMemoryWarning), recordRefusals);
  EXPECT_GT(recordRefusals, 0);
  EXPECT_GT(undoRefusals, 0);
  EXPECT_GT(applyFailures, 0);

  // Both ends.
  const size_t top = levels.size() - 1;
  while (level < top) {
    TRectLTRB r;
    ASSERT_TRUE(paper->Redo(flow.get(), 0, r));
    ++level;
    expectLevel("redo to the top", static_cast<int>(level));
  }
  while (paper->CanUndo(0)) {
    TRectLTRB r;
    ASSERT_TRUE(paper->Undo(flow.get(), 0, r));
    --level;
    expectLevel("undo to the bottom", static_cast<int>(level));
  }
  EXPECT_EQ(level, 0u);
  EXPECT_EQ(Events().StepCount(), 2);  // the new canvas and the start of recording
  while (paper->CanRedo(0)) {
    TRectLTRB r;
    ASSERT_TRUE(paper->Redo(flow.get(), 0, r));
    ++level;
    expectLevel("redo to the top again", static_cast<int>(level));
  }
  EXPECT_EQ(level, top);
  EXPECT_EQ(Warnings(kEventRecordProblemWarning), 0);
}

// When the two disagree (here a step removed behind the document's back),
// undo warns and discards the undo history, and the record keeps its past.
TEST_F(Pairing, MismatchDiscardsTheHistoryNotTheRecord) {
  ASSERT_TRUE(Fill({0, 0, 8, 8}, 0xFF112233));
  ASSERT_TRUE(Fill({8, 8, 8, 8}, 0xFF445566));
  ASSERT_TRUE(Events().PopRecordedStep());
  const Snapshot before = Snap();
  TRectLTRB r;
  EXPECT_FALSE(paper->Undo(flow.get(), 0, r));
  EXPECT_EQ(Warnings(kEventRecordProblemWarning), 1);
  EXPECT_FALSE(paper->CanUndo(0));
  EXPECT_EQ(Snap(), before);

  // A step written without an undo record after an undo: redo no longer
  // pairs.
  ASSERT_TRUE(Fill({0, 0, 8, 8}, 0xFF778899));
  ASSERT_TRUE(paper->Undo(flow.get(), 0, r));
  ASSERT_TRUE(Events().RecordBackgroundColor(0x010203));
  EXPECT_FALSE(paper->Redo(flow.get(), 0, r));
  EXPECT_FALSE(paper->CanRedo(0));
  EXPECT_FALSE(paper->CanUndo(0));
  EXPECT_EQ(Warnings(kEventRecordProblemWarning), 2);
}

// A record that cannot be applied (its layer was removed without undo):
// the change stays, so does its step, and the history behind it goes.
TEST_F(Pairing, RecordOfARemovedLayer) {
  const int32_t top = paper->InsertCanvasLayer(1, 3, 255, true);
  ASSERT_TRUE(Fill({0, 0, 8, 8}, 0xFF112233));
  TRecordedCommand fillTop;
  fillTop.Record = [](CEventMngr& events) {
    uint8_t block[22] = {};
    return events.RecordPacketCode(evcat::kFill, 1, block, sizeof block);
  };
  fillTop.RegisterUndo = [&] { return paper->RegisterLayerRectUndo(top, {0, 0, 4, 4}, ukFill); };
  fillTop.Apply = [] { return true; };
  ASSERT_TRUE(paper->RunRecorded(true, fillTop));
  ASSERT_TRUE(paper->RemoveLayer(top));
  const Snapshot before = Snap();
  TRectLTRB r;
  EXPECT_FALSE(paper->Undo(flow.get(), 0, r));
  EXPECT_EQ(Snap(), before);
  EXPECT_FALSE(paper->CanUndo(0));
  EXPECT_EQ(Warnings(kEventRecordProblemWarning), 0);
}

// Without recording nothing is written and no undo is registered; a command
// whose record is registered after its change is taken back when the record
// is refused.
TEST_F(Pairing, UnrecordedCommandsAndLateRegistration) {
  const Snapshot start = Snap();
  ASSERT_TRUE(paper->ChangeBackgroundColor(0x00FF00, false));
  EXPECT_EQ(paper->BackgroundColor(), 0x00FF00u);
  EXPECT_EQ(Events().StepCount(), start.steps);
  EXPECT_FALSE(paper->CanUndo(0));

  bool reverted = false;
  TRecordedCommand command;
  command.Record = [](CEventMngr& events) {
    return events.RecordPacketCode(evcat::kImage, 4, nullptr, 0);
  };
  command.RegisterAfterApply = true;
  command.Apply = [] { return true; };
  command.RegisterUndo = [] { return false; };
  command.Revert = [&] { reverted = true; };
  EXPECT_FALSE(paper->RunRecorded(true, command));
  EXPECT_TRUE(reverted);
  EXPECT_EQ(Events().StepCount(), start.steps);
  EXPECT_EQ(Events().WritePos(), start.end);
}

}  // namespace
}  // namespace kp
