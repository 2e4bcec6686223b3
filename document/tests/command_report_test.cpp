// The command runner as the one place where a command's messages reach the
// message service and where its memory failures are refused: messages left
// during a run come when the run is over, in the order they were raised
// (questions included), and an undo record or event step that cannot be
// made refuses the command with nothing of it left.
#include "document/command_context.h"
#include "document/command_report.h"
#include "document/commands/layer_list.h"
#include "document/commands/layer_merge.h"
#include "document/commands/mask_list.h"
#include "document/commands/moves.h"
#include "document/commands/selection.h"
#include "document/paper.h"
#include "document/undo_record.h"
#include "events/command_packet.h"
#include "events/packet_codecs.h"
#include "events/event_mngr.h"
#include "raster/memory.h"
#include "raster/prompter.h"
#include "raster/texts.h"
#include "testing/document/document_state.h"
#include "testing/document/paper_fixture.h"
#include <functional>
#include <gtest/gtest.h>
#include <new>
#include <string>
#include <vector>

namespace kp {
namespace {

using testing::PaperTest;

class CommandReportTest : public PaperTest {
 protected:
  void SetUp() override {
    NewDocument(32, 32);
    stepsBefore = paper->EventManager().StepCount();
  }
  // The texts shown so far, questions marked with "?".
  std::vector<std::string> Shown() const {
    std::vector<std::string> texts;
    for (const auto& p : prompter.prompts)
      texts.push_back(p.kind == ScriptedPrompter::pkQuestion ? "?" + p.text : p.text);
    return texts;
  }

  ScriptedPrompter prompter{kResultOk};
  ScopedPrompter installed{prompter};
  int32_t stepsBefore = 0;
};

TEST_F(CommandReportTest, MessagesOfARunComeWhenItIsOverInTheirOrder) {
  std::vector<std::string> seenDuringRun;
  TRecordedCommand inner;
  inner.Apply = [&] {
    LeaveMessage("inner");
    return true;
  };
  TRecordedCommand outer;
  outer.Apply = [&] {
    LeaveMessage("first");
    EXPECT_TRUE(paper->RunRecorded(false, inner));
    seenDuringRun = Shown();  // the inner run handed its message to this one
    LeaveMessage(TCommandMessage{"about a file", "/pictures/a.kpi"});
    return true;
  };
  EXPECT_TRUE(paper->RunRecorded(false, outer));
  EXPECT_TRUE(seenDuringRun.empty());
  EXPECT_EQ(Shown(), (std::vector<std::string>{"first", "inner",
                                               "about a file\r    path = /pictures/a.kpi"}));

  // A question, or a warning shown straight to the message service (as the
  // pixel routines show theirs), goes at once, after what was left before
  // it; outside a run a message goes at once.
  prompter.prompts.clear();
  TRecordedCommand asking;
  asking.Apply = [&] {
    LeaveMessage("before");
    EXPECT_EQ(AskCommand("go on?", kButtonOk | kButtonCancel), kResultOk);
    LeaveMessage("left");
    ShowWarning("straight");
    LeaveMessage("after");
    return false;
  };
  EXPECT_FALSE(paper->RunRecorded(false, asking));
  LeaveMessage("alone");
  EXPECT_EQ(Shown(), (std::vector<std::string>{"before", "?go on?", "left", "straight", "after",
                                               "alone"}));
}

// Where the runner meets std::bad_alloc: the command is refused with the
// message of what could not be made, no step stays in the record, and a
// change made before the undo record is taken back.
TEST_F(CommandReportTest, RunnerRefusesACommandWhoseStepOrUndoCannotBeMade) {
  enum Where { kRecord, kUndoBefore, kUndoAfter };
  const struct {
    Where where;
    TextId message;
  } cases[] = {
      {kRecord, TextId::OutOfMemoryWarning},
      {kUndoBefore, TextId::UndoMemoryWarning},
      {kUndoAfter, TextId::UndoMemoryWarning},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.where));
    prompter.prompts.clear();
    int applied = 0, reverted = 0;
    TRecordedCommand run;
    run.Record = [&](CEventMngr& events) {
      if (c.where == kRecord) throw std::bad_alloc();
      uint8_t block[22] = {};
      return events.RecordPacketCode(evcat::kFill, 1, block, sizeof block);
    };
    run.RegisterUndo = [&]() -> bool { throw std::bad_alloc(); };
    run.RegisterAfterApply = c.where == kUndoAfter;
    run.Apply = [&] {
      ++applied;
      return true;
    };
    run.Revert = [&] { ++reverted; };
    EXPECT_FALSE(paper->RunRecorded(true, run));
    EXPECT_EQ(Shown(), std::vector<std::string>{Text(c.message)});
    EXPECT_EQ(paper->EventManager().StepCount(), stepsBefore);
    EXPECT_EQ(applied - reverted, 0);
    EXPECT_EQ(reverted, c.where == kUndoAfter ? 1 : 0);
  }
}

// A change that runs out of memory before it changes anything is refused by
// the runner whole, recorded or not: the out-of-memory message once, no
// step in the record, no undo record, and the background as it was.
TEST_F(CommandReportTest, RunnerRefusesACommandWhoseChangeRunsOutOfMemory) {
  const uint32_t colour = paper->BackgroundColor();
  const int32_t undosBefore = paper->UndoManager()->UndoCount();
  for (const bool record : {true, false}) {
    SCOPED_TRACE(record);
    prompter.prompts.clear();
    TRecordedCommand run;
    run.Record = [](CEventMngr& events) { return events.RecordCommand(TCommandPacket::Of(ImageCode::kBackgroundColour, SImageBackgroundPacket{0x00123456u})); };
    run.RegisterUndo = [&] {
      return RegisterRecord(*paper, MakeBackgroundUndo(*paper->CurrentLayer(), paper->BackgroundColor(), 0x00123456u));
    };
    run.Apply = []() -> bool { throw std::bad_alloc(); };
    bool refused = false;
    EXPECT_NO_THROW(refused = !paper->RunRecorded(record, run));
    EXPECT_TRUE(refused);
    EXPECT_EQ(Shown(), std::vector<std::string>{Text(TextId::OutOfMemoryWarning)});
    EXPECT_EQ(paper->EventManager().StepCount(), stepsBefore);
    EXPECT_EQ(paper->UndoManager()->UndoCount(), undosBefore);
    EXPECT_EQ(paper->BackgroundColor(), colour);
  }
}

// What a command makes before it records is made inside the runner: when
// it cannot be made the command is refused before any of its other parts
// run, with the out-of-memory message when memory ran out and with none
// when the command declined.
TEST_F(CommandReportTest, RunnerRefusesACommandWhosePreparationFails) {
  for (const bool record : {true, false})
    for (const bool outOfMemory : {true, false}) {
      SCOPED_TRACE(::testing::Message() << record << outOfMemory);
      prompter.prompts.clear();
      int partsRun = 0;
      TRecordedCommand run;
      run.Prepare = [&]() -> bool {
        if (outOfMemory) throw std::bad_alloc();
        return false;
      };
      run.Record = [&](CEventMngr& events) {
        ++partsRun;
        return events.RecordCommand(TCommandPacket::Of(ImageCode::kBackgroundColour, SImageBackgroundPacket{0x00123456u}));
      };
      run.RegisterUndo = [&] { return ++partsRun > 0; };
      run.Apply = [&] { return ++partsRun > 0; };
      bool refused = false;
      EXPECT_NO_THROW(refused = !paper->RunRecorded(record, run));
      EXPECT_TRUE(refused);
      EXPECT_EQ(partsRun, 0);
      EXPECT_EQ(Shown(), outOfMemory ? std::vector<std::string>{Text(TextId::OutOfMemoryWarning)}
                                     : std::vector<std::string>{});
      EXPECT_EQ(paper->EventManager().StepCount(), stepsBefore);
    }
}

// Commands that build new layers or masks before they record, run without
// any memory left: each is refused whole (the document as it was, no step,
// no undo record) with its memory message.
TEST_F(CommandReportTest, CommandsWhosePartsCannotBeMadeAreRefusedWhole) {
  const TCommandContext context = TCommandContext::Interactive(flow.get());
  ASSERT_TRUE(CNewLayerCommand::Above(*paper, 3).Run(*paper, context));
  // Layer 1 moved beyond its block: it grows, and then exceeds the canvas.
  ASSERT_TRUE(COffsetLayerCommand(1, 8, 0).Run(*paper, context));
  ASSERT_TRUE(paper->LayerAt(1)->ExceedsCanvas());
  Select(16, 16, -8, -8, 255);
  ASSERT_TRUE(paper->EventManager().IsRecordingReady());
  const struct {
    const char* what;
    std::function<bool()> run;
    TextId message;
  } cases[] = {
      {"offset enlarging", [&] { return COffsetLayerCommand(0, 8, 8).Run(*paper, context); },
       TextId::OutOfMemoryWarning},
      {"trim to canvas", [&] { return CTrimLayerToCanvasCommand(1).Run(*paper, context); },
       TextId::OutOfMemoryWarning},
      {"mask from layer", [&] { return CNewMaskFromLayerCommand(0, -1, 0).Run(*paper, context); },
       TextId::OutOfMemoryWarning},
      {"grow selection", [&] { return CInflateMaskCommand(0, -1, true, false).Run(*paper, context); },
       TextId::OutOfMemoryWarning},
      {"merge visible", [&] { return CMergeVisibleCommand(0, 0).Run(*paper, context); },
       TextId::LayerMemoryWarning},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    prompter.prompts.clear();
    const testing::DocumentState before = testing::StateOf(*paper);
    const int32_t steps = paper->EventManager().StepCount();
    const int32_t undos = paper->UndoManager()->UndoCount();
    bool done = true;
    {
      ScopedMemoryLimits none({GetMemoryLimits().maxBlock, MemoryInUse()});
      EXPECT_NO_THROW(done = c.run());
    }
    EXPECT_FALSE(done);
    EXPECT_EQ(testing::StateOf(*paper), before);
    EXPECT_EQ(paper->EventManager().StepCount(), steps);
    EXPECT_EQ(paper->UndoManager()->UndoCount(), undos);
    // The command's own message comes last (after what the blocks that
    // could not be had warned).
    const std::vector<std::string> shown = Shown();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), Text(c.message));
  }
}

}  // namespace
}  // namespace kp
