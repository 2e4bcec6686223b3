#include "events/event_mngr.h"

#include <gtest/gtest.h>

#include <vector>

#include "events/event_dump.h"
#include "testing/events/record_builder.h"
#include "raster/geometry.h"
#include "testing/raster/fake_host.h"

namespace kp {
namespace {

using testing::Block;
using testing::RecordBuilder;

std::vector<uint8_t> Pattern(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  TRandomGen gen;
  InitRandom(gen, seed, 0, 256);
  for (auto& b : v) b = static_cast<uint8_t>(NextRandom(gen));
  return v;
}

// A recorder as a document makes it, recording.
class Recorder : public ::testing::Test {
 protected:
  explicit Recorder(uint32_t segmentSize = CEventMngr::kDocumentSegmentSize)
      : m(nullptr, CEventMngr::kDocumentExpectedBytes, segmentSize) {}
  void SetUp() override {
    ASSERT_TRUE(m.StartRecording(nullptr, nullptr, 40, 40));
    // The application status packet opens the first step.
    Block app(12);
    app.U16(0, 4).U16(2, 55);
    shadow.Packet(0, 0, app);
  }
  // Records a packet as a step, in the recorder and in the shadow copy.
  void Step(uint8_t category, uint8_t code, const Block& block, const std::vector<uint8_t>& payload = {}) {
    ASSERT_TRUE(m.RecordPacketCode(category, code, block.bytes().data(), uint32_t(block.bytes().size()),
                                   payload.empty() ? nullptr : payload.data(), uint32_t(payload.size())));
    shadow.Packet(category, code, block, payload);
  }
  void State(uint8_t code, const Block& block) {
    ASSERT_TRUE(m.AppendPacketCode(0, code, block.bytes().data(), uint32_t(block.bytes().size())));
    shadow.Packet(0, code, block);
  }
  std::vector<uint8_t> Contents(uint32_t length) {
    std::vector<uint8_t> v(length);
    EXPECT_EQ(m.ReadAcross(0, v.data(), length), length);
    return v;
  }
  std::vector<uint8_t> Shadow(uint32_t length) {
    return std::vector<uint8_t>(shadow.bytes().begin(), shadow.bytes().begin() + length);
  }

  fakes::ScopedFakeHost host;
  CEventMngr m;
  RecordBuilder shadow;
};

TEST_F(Recorder, StartsWithTheApplicationStatus) {
  EXPECT_EQ(m.RecState(), rsRecording);
  EXPECT_TRUE(m.IsRecordingReady());
  EXPECT_EQ(m.WritePos(), 14u);
  EXPECT_EQ(m.CommittedEnd(), 0u);  // part of the first step, not yet committed
  EXPECT_EQ(m.StepCount(), 0);
  EXPECT_EQ(m.ValidWord(), 1u);
  EXPECT_EQ(Contents(14), Shadow(14));
  EXPECT_EQ(m.Version(), 42);
}

TEST_F(Recorder, ThreeStepsAcrossTwoSeamsReadBackByteIdentical) {
  Step(2, 8, Block(28).U32(0, 640).U32(4, 480));
  const uint32_t e1 = m.CommittedEnd();
  State(12, Block(2).U16(0, 2));
  // A payload that spans the seams at 64 KB and 128 KB.
  const std::vector<uint8_t> pixels = Pattern(140000, 3);
  Step(12, 1, Block(22).U32(2, 350).U32(6, 100).U8(10, 32).U32(12, 140000).U32(18, 140000), pixels);
  const uint32_t e2 = m.CommittedEnd();
  Step(4, 17, Block(6).U8(3, 128));
  const uint32_t e3 = m.CommittedEnd();

  EXPECT_EQ(e3, shadow.size());
  EXPECT_EQ(m.WritePos(), e3);
  EXPECT_EQ(m.StepCount(), 3);
  EXPECT_EQ(m.SegmentCount(), 3);
  EXPECT_EQ(m.SegmentsUsed(), 3);
  EXPECT_EQ(m.Allocated(), 3u * 65536);
  EXPECT_EQ(Contents(e3), shadow.bytes());
  // Single-piece reads straddling each seam.
  for (uint32_t seam : {65536u, 131072u}) {
    uint8_t piece[10];
    ASSERT_EQ(m.ReadAt(seam - 4, piece, 10), 10u);
    EXPECT_TRUE(std::equal(piece, piece + 10, shadow.bytes().begin() + (seam - 4)));
  }
  // Nothing past the write position is read.
  uint8_t byte;
  EXPECT_EQ(m.ReadAt(e3, &byte, 1), 0u);
  EXPECT_EQ(m.ReadAcross(e3 - 4, &byte, 8), 0u);

  TMemoryStream stream;
  EXPECT_EQ(m.WriteCommittedToStream(stream), e3);
  EXPECT_TRUE(std::equal(stream.Memory(), stream.Memory() + e3, shadow.bytes().begin()));

  // The record walks and dumps packet by packet.
  const std::string dump = DumpEventRecord(m.Bytes());
  EXPECT_EQ(std::count(dump.begin(), dump.end(), '\n'), 5) << dump;
  EXPECT_NE(dump.find("(12,1)  140022  貼り付け"), std::string::npos) << dump;
  uint8_t code[2];
  ASSERT_TRUE(m.LastStepCode(code));
  EXPECT_EQ(code[0], 4);
  EXPECT_EQ(code[1], 17);
  (void)e1;
  (void)e2;
}

TEST_F(Recorder, UndoAndRedoMoveByWholeSteps) {
  Step(2, 8, Block(28));
  const uint32_t e1 = m.CommittedEnd();
  State(12, Block(2));
  State(8, Block(4));
  Step(4, 2, Block(4));
  const uint32_t e2 = m.CommittedEnd();
  State(8, Block(4));
  Step(4, 3, Block(4));
  const uint32_t e3 = m.CommittedEnd();
  const std::vector<uint8_t> all = Contents(e3);

  EXPECT_EQ(m.BackCount(), 3);
  EXPECT_EQ(m.RedoCount(), 0);
  ASSERT_TRUE(m.UndoStep());
  EXPECT_EQ(m.CommittedEnd(), e2);
  EXPECT_EQ(m.WritePos(), e2);
  EXPECT_EQ(m.StepCount(), 2);
  EXPECT_EQ(m.RedoCount(), 1);
  // The undone step's state packets must be written again.
  uint32_t bit8;
  StateValidBit(8, bit8);
  EXPECT_FALSE(m.ValidWord() & bit8);

  ASSERT_TRUE(m.RedoStep());
  EXPECT_EQ(m.CommittedEnd(), e3);
  EXPECT_EQ(m.StepCount(), 3);
  EXPECT_FALSE(m.RedoStep());

  // Undo twice, redo once, then a new step: redo is gone.
  ASSERT_TRUE(m.UndoStep());
  ASSERT_TRUE(m.UndoStep());
  EXPECT_EQ(m.CommittedEnd(), e1);
  EXPECT_EQ(m.StepCount(), 1);
  EXPECT_EQ(m.RedoCount(), 2);
  ASSERT_TRUE(m.RedoStep());
  EXPECT_EQ(m.CommittedEnd(), e2);
  EXPECT_EQ(Contents(e2), std::vector<uint8_t>(all.begin(), all.begin() + e2));
  ASSERT_TRUE(m.RecordPacketCode(4, 8, Block(4).bytes().data(), 4));
  EXPECT_EQ(m.RedoCount(), 0);
  EXPECT_FALSE(m.RedoStep());
  EXPECT_EQ(m.StepCount(), 3);
  // The new step can be undone in turn.
  EXPECT_TRUE(m.UndoStep());
  EXPECT_EQ(m.CommittedEnd(), e2);
}

// Undoing every step leaves the step count at 0; the step recorded then must
// not leave the old steps redoable over its own bytes.
TEST_F(Recorder, NewStepAfterUndoingEverythingEndsRedo) {
  Step(2, 8, Block(28));
  Step(4, 2, Block(4));
  ASSERT_TRUE(m.UndoStep());
  ASSERT_TRUE(m.UndoStep());
  EXPECT_EQ(m.StepCount(), 0);
  EXPECT_EQ(m.CommittedEnd(), 0u);
  EXPECT_EQ(m.RedoCount(), 2);
  ASSERT_TRUE(m.RecordPacketCode(2, 4, nullptr, 0));
  EXPECT_EQ(m.StepCount(), 1);
  EXPECT_EQ(m.RedoCount(), 0);
  EXPECT_FALSE(m.RedoStep());
  EXPECT_EQ(m.CommittedEnd(), 2u);
  EXPECT_TRUE(m.UndoStep());
  EXPECT_EQ(m.CommittedEnd(), 0u);
}

// Packets appended after an undo are written over the undone bytes. Until
// their step is committed the redo part stays: taking them back (or
// stepping) gives its bytes back; committing ends it.
TEST_F(Recorder, AStepWrittenAfterUndoEndsRedoOnlyWhenCommitted) {
  Step(2, 8, Block(28));
  Step(6, 1, Block(22).U32(2, 0xFF0000));
  const uint32_t end = m.CommittedEnd();
  const std::vector<uint8_t> all = Contents(end);
  ASSERT_TRUE(m.UndoStep());
  const uint32_t start = m.CommittedEnd();
  ASSERT_EQ(m.RedoCount(), 1);
  ASSERT_TRUE(m.AppendPacketCode(0, 16, Block(8).U32(0, 0x12345678).bytes().data(), 8));
  EXPECT_EQ(m.RedoCount(), 1);
  ASSERT_TRUE(m.RollBackTo(start));
  ASSERT_TRUE(m.RedoStep());
  EXPECT_EQ(Contents(end), all);

  ASSERT_TRUE(m.UndoStep());
  ASSERT_TRUE(m.AppendPacketCode(0, 16, Block(8).U32(0, 0x9ABCDEF0).bytes().data(), 8));
  ASSERT_TRUE(m.RedoStep());  // the unfinished step goes first
  EXPECT_EQ(Contents(end), all);

  ASSERT_TRUE(m.UndoStep());
  ASSERT_TRUE(m.AppendPacketCode(0, 16, Block(8).bytes().data(), 8));
  ASSERT_TRUE(m.RecordPacketCode(4, 8, Block(4).bytes().data(), 4));
  EXPECT_EQ(m.RedoCount(), 0);
  EXPECT_FALSE(m.RedoStep());
}

// A step committed while a keep lives (the step of a command that does not
// stand yet) and then taken back, as a refused or cancelled command's is,
// leaves the redo part as it was: its steps, and the bytes the step wrote
// over, redo whole. A command that stood (the keep's end without a
// withdrawal) ends redo, and so does a discard while the keep lives.
TEST_F(Recorder, AKeptStepTakenBackLeavesRedo) {
  const struct Case {
    const char* name;
    int undone;
    bool discard, withdraw, redoKept;
  } cases[] = {
      {"one step undone, the kept step taken back", 1, false, true, true},
      {"every step undone, the kept step taken back", 4, false, true, true},
      {"the command stood", 1, false, false, false},
      {"redo discarded while the keep lived", 2, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(m.StartRecording(nullptr, nullptr, 40, 40));
    Step(2, 8, Block(28));
    for (int i = 0; i < 3; ++i) Step(12, 0, Block(22).U32(12, 30), Pattern(30, uint32_t(i)));
    const uint32_t end = m.CommittedEnd();
    const std::vector<uint8_t> all = Contents(end);
    for (int i = 0; i < c.undone; ++i) ASSERT_TRUE(m.UndoStep());
    const uint32_t start = m.CommittedEnd();
    const int32_t steps = m.StepCount();
    {
      CEventMngr::TRedoKeep keep(m);
      // A step longer than the steps it is written over.
      ASSERT_TRUE(m.RecordPacketCode(12, 0, Block(22).U32(12, 200).bytes().data(), 22, Pattern(200, 9).data(), 200));
      EXPECT_EQ(m.RedoCount(), 0);
      if (c.discard) m.DiscardRedo();
      if (c.withdraw) {
        ASSERT_TRUE(m.PopRecordedStep());
        EXPECT_EQ(keep.Withdraw(), c.redoKept);
      }
    }
    if (!c.withdraw) {
      EXPECT_EQ(m.StepCount(), steps + 1);
      EXPECT_EQ(m.RedoCount(), 0);
      continue;
    }
    EXPECT_EQ(m.StepCount(), steps);
    EXPECT_EQ(m.CommittedEnd(), start);
    ASSERT_EQ(m.RedoCount(), c.redoKept ? c.undone : 0);
    while (m.RedoCount() > 0) ASSERT_TRUE(m.RedoStep());
    if (c.redoKept) {
      EXPECT_EQ(Contents(end), all);
    }
  }
}

// A keep withdrawn reports redo only when redo restores the very bytes it
// held: on every ring, however small its reserve (the step committed at
// step count 0 takes the ring's current slot, which on a ring without room
// ahead is where the redo part ends), and whatever the command wrote after
// its step's commit before it was taken back.
TEST_F(Recorder, AWithdrawnKeepRedoesTheBytesItHeld) {
  const struct Case {
    const char* name;
    int32_t capacity, reserve, steps, undone;
    int32_t keptPayload;  // the kept step's payload
    int32_t afterCommit;  // bytes of a state packet written after its commit, 0: none
  } cases[] = {
      {"every step undone, no reserve", 4, 0, 3, 3, 20, 0},
      {"every step undone, reserve 1", 4, 1, 3, 3, 20, 0},
      {"every step undone, reserve 1, a full ring", 4, 1, 4, 3, 20, 0},
      {"one step undone, no reserve", 4, 0, 3, 1, 20, 0},
      {"a short step, then bytes after its commit", 40, 40, 3, 2, 4, 24},
      {"a short step, then bytes past the redo part", 40, 40, 3, 1, 4, 200},
      {"every step undone, no reserve, bytes after the commit", 4, 0, 3, 3, 4, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(m.StartRecording(nullptr, nullptr, c.capacity, c.reserve));
    Step(2, 8, Block(28));
    for (int i = 1; i < c.steps; ++i) Step(12, 0, Block(22).U32(12, 30), Pattern(30, uint32_t(i)));
    const uint32_t end = m.CommittedEnd();
    const std::vector<uint8_t> all = Contents(end);
    for (int i = 0; i < c.undone; ++i) ASSERT_TRUE(m.UndoStep());
    const int32_t redo = m.RedoCount();
    ASSERT_GT(redo, 0);
    const uint32_t start = m.CommittedEnd();
    bool kept = false;
    {
      CEventMngr::TRedoKeep keep(m);
      const std::vector<uint8_t> payload = Pattern(size_t(c.keptPayload), 7);
      ASSERT_TRUE(m.RecordPacketCode(12, 0, Block(22).U32(12, uint32_t(c.keptPayload)).bytes().data(), 22,
                                     payload.data(), uint32_t(payload.size())));
      if (c.afterCommit) {
        const std::vector<uint8_t> state = Pattern(size_t(c.afterCommit), 8);
        ASSERT_TRUE(m.AppendPacketCode(0, 136, Block(4).U32(0, uint32_t(c.afterCommit)).bytes().data(), 4,
                                       state.data(), uint32_t(state.size())));
      }
      ASSERT_TRUE(m.PopRecordedStep());
      kept = keep.Withdraw();
    }
    EXPECT_EQ(m.CommittedEnd(), start);
    if (!kept) {
      // What the keep could not restore it does not report: redo is gone.
      EXPECT_EQ(m.RedoCount(), 0);
      continue;
    }
    EXPECT_EQ(m.RedoCount(), redo);
    bool redone = true;
    while (redone && m.RedoCount() > 0) redone = m.RedoStep();
    EXPECT_TRUE(redone);
    EXPECT_EQ(m.CommittedEnd(), end);
    if (m.CommittedEnd() == end) EXPECT_EQ(Contents(end), all);
  }
}

TEST_F(Recorder, EndMarkerComesAndGoesWithoutATrace) {
  Step(2, 8, Block(28));
  State(12, Block(2));
  Step(4, 2, Block(4));
  const uint32_t end = m.CommittedEnd();
  const std::vector<uint8_t> before = Contents(end);
  const uint32_t validBefore = m.ValidWord();

  ASSERT_TRUE(m.WriteEndMarker());
  EXPECT_EQ(m.RecState(), rsEndMarker);
  EXPECT_EQ(m.CommittedEnd(), end + 2);
  EXPECT_EQ(m.StepCount(), 3);
  // Nothing records while the marker stands.
  EXPECT_TRUE(m.RecordPacketCode(4, 2, Block(4).bytes().data(), 4));
  EXPECT_EQ(m.CommittedEnd(), end + 2);
  EXPECT_FALSE(m.WriteEndMarker());

  ASSERT_TRUE(m.RemoveEndMarker());
  EXPECT_EQ(m.RecState(), rsRecording);
  EXPECT_EQ(m.CommittedEnd(), end);
  EXPECT_EQ(m.WritePos(), end);
  EXPECT_EQ(m.StepCount(), 2);
  EXPECT_EQ(m.ValidWord(), validBefore);
  EXPECT_EQ(Contents(end), before);
  EXPECT_FALSE(m.RemoveEndMarker());  // not in state 3
  // Recording goes on where it was.
  EXPECT_TRUE(m.UndoStep());
}

// Undoing a step that held a tone pattern definition forgets the pattern, so
// the next use writes the definition again; after playback has emptied the
// maps, the identifier is simply not there and undo still works.
TEST_F(Recorder, UndoForgetsDefinitionsEvenWhenTheMapsWereEmptied) {
  Step(2, 8, Block(28));
  const uint32_t definitionAt = m.WritePos();
  ASSERT_TRUE(m.AppendPacketCode(0, 36, Block(160).U32(0, 77).U32(156, 4).bytes().data(), 160,
                                 Pattern(4, 1).data(), 4));
  m.KnownPatterns().SetAt(77, definitionAt);
  ASSERT_TRUE(m.AppendPacketCode(0, 44, Block(40).U32(0, 88).U32(36, 2).bytes().data(), 40,
                                 Pattern(2, 1).data(), 2));
  m.KnownNibs().SetAt(88, definitionAt + 164);
  Step(6, 0, Block(22));
  const uint32_t end = m.CommittedEnd();
  m.KnownPatterns().SetAt(5, 1);  // defined in an earlier step: stays

  ASSERT_TRUE(m.UndoStep());
  uint32_t value;
  EXPECT_FALSE(m.KnownPatterns().Lookup(77, value));
  EXPECT_FALSE(m.KnownNibs().Lookup(88, value));
  EXPECT_TRUE(m.KnownPatterns().Lookup(5, value));

  ASSERT_TRUE(m.RedoStep());
  EXPECT_EQ(m.CommittedEnd(), end);
  m.KnownPatterns().RemoveAll();
  m.KnownNibs().RemoveAll();
  EXPECT_TRUE(m.UndoStep());
  EXPECT_EQ(m.CommittedEnd(), definitionAt);
}

// A reset recorder that records again must not believe that the definitions
// of its old record are in the new one.
TEST_F(Recorder, ResetForgetsDefinitionsAndSteps) {
  for (int way = 0; way < 3; ++way) {
    Step(2, 8, Block(28));
    Step(4, 2, Block(4));
    ASSERT_TRUE(m.UndoStep());
    m.KnownPatterns().SetAt(1, 10);
    m.KnownNibs().SetAt(2, 20);
    switch (way) {
      case 0: ASSERT_TRUE(m.Reset()); break;
      case 1: ASSERT_TRUE(m.Clear()); break;
      case 2: ASSERT_TRUE(m.Prepare(nullptr, nullptr, 40, 40)); break;
    }
    EXPECT_EQ(m.KnownPatterns().Count(), 0) << way;
    EXPECT_EQ(m.KnownNibs().Count(), 0) << way;
    EXPECT_EQ(m.RecState(), rsIdle);
    EXPECT_EQ(m.WritePos(), 0u);
    EXPECT_EQ(m.StepCount(), 0);
    EXPECT_EQ(m.ValidWord(), 0u);
    // The old steps can be neither undone nor redone.
    EXPECT_EQ(m.BackCount(), 0);
    EXPECT_FALSE(m.RedoStep());
    EXPECT_FALSE(m.UndoStep());
    ASSERT_TRUE(m.StartRecording(nullptr, nullptr, 40, 40));
  }
}

TEST_F(Recorder, AFailedPacketLeavesNoTrace) {
  Step(2, 8, Block(28));
  const uint32_t end = m.WritePos();
  const std::vector<uint8_t> payload = Pattern(100000, 2);
  {
    // No new segment can be had.
    ScopedMemoryLimits limits(1000);
    EXPECT_FALSE(m.AppendPacketCode(12, 0, Block(22).U32(12, 100000).bytes().data(), 22,
                                    payload.data(), 100000));
    EXPECT_EQ(m.WritePos(), end);
    // The payload of a recorded step cannot be written: the packet is
    // removed and nothing is committed.
    EXPECT_FALSE(m.RecordPacketCode(12, 0, Block(22).U32(12, 100000).bytes().data(), 22,
                                    payload.data(), 100000));
    EXPECT_EQ(m.WritePos(), end);
    EXPECT_EQ(m.CommittedEnd(), end);
    EXPECT_EQ(m.StepCount(), 1);
    // Recording stays on.
    EXPECT_EQ(m.RecState(), rsRecording);
    EXPECT_TRUE(m.RecordPacketCode(2, 4, nullptr, 0));
  }
  bool query = true;
  EXPECT_TRUE(m.ScanProtectFlag(false, query));
}

// The listener hears each committed step's packets but the state ones;
// under a hold (a command being run) only when the hold ends, and never a
// step taken back meanwhile.
TEST_F(Recorder, TheListenerHearsStepsThatStandOnly) {
  std::vector<std::pair<int, int>> heard;
  m.SetStepListener([&](uint8_t category, uint8_t code) { heard.emplace_back(category, code); });
  Step(2, 8, Block(28));
  EXPECT_EQ(heard, (std::vector<std::pair<int, int>>{{2, 8}}));
  heard.clear();
  {
    CEventMngr::TStepTellHold hold(m);
    Step(2, 4, Block(0));
    EXPECT_TRUE(heard.empty()) << "not before the command stands";
    ASSERT_TRUE(m.PopRecordedStep());  // the command did not go through
    {
      CEventMngr::TStepTellHold inner(m);
      Step(2, 8, Block(28));
    }
    EXPECT_TRUE(heard.empty()) << "an inner hold tells nothing";
  }
  EXPECT_EQ(heard, (std::vector<std::pair<int, int>>{{2, 8}}));
}

TEST_F(Recorder, StateWritesCompareWithTheirCache) {
  const uint8_t colour[8] = {1, 2, 3, 0, 0, 0, 0x80, 0x3F};
  const uint32_t start = m.WritePos();
  EXPECT_EQ(m.WriteStateIfChanged(16, colour, 8), 1);
  EXPECT_EQ(m.WritePos(), start + 10);
  EXPECT_EQ(m.WriteStateIfChanged(16, colour, 8), 0);
  EXPECT_EQ(m.WritePos(), start + 10);
  EXPECT_EQ(m.WriteStateIfChanged(16, colour, 8, true), 1);
  EXPECT_EQ(m.WritePos(), start + 20);
  const uint8_t other[8] = {9, 2, 3, 0, 0, 0, 0x80, 0x3F};
  EXPECT_EQ(m.WriteStateIfChanged(16, other, 8), 1);
  EXPECT_TRUE(std::equal(other, other + 8, m.StateCache(16).begin()));
  // Packets with payloads have writers of their own.
  EXPECT_EQ(m.WriteStateIfChanged(40, other, 8), 2);
  EXPECT_EQ(m.WriteStateIfChanged(16, other, 4), 2);
  EXPECT_TRUE(m.StateCache(33).empty());

  // A state packet that cannot be appended stays not valid.
  uint32_t bit;
  StateValidBit(17, bit);
  while (m.WritePos() + 10 < m.Allocated()) ASSERT_TRUE(m.AppendPacketCode(2, 4, nullptr, 0));
  ScopedMemoryLimits limits(1000);
  EXPECT_EQ(m.WriteStateIfChanged(17, other, 8), 2);
  EXPECT_FALSE(m.ValidWord() & bit);
}

TEST_F(Recorder, FlagScansWorkInThePlaceOfTheRecord) {
  State(12, Block(2).U16(0, 1));
  Step(2, 8, Block(28));
  State(12, Block(2).U16(0, 8));
  Step(12, 0, Block(22).U32(12, 4), {1, 2, 3, 4});
  bool query = false;
  ASSERT_TRUE(m.ScanProtectFlag(true, query));
  uint8_t word[2];
  ASSERT_EQ(m.ReadAt(16, word, 2), 2u);
  EXPECT_EQ(GetLE16(word), 0x8001);
  query = true;
  ASSERT_TRUE(m.ScanProtectFlag(false, query));
  EXPECT_TRUE(query);
  query = true;
  ASSERT_TRUE(m.ScanImageFlag(false, query));
  EXPECT_FALSE(query);
  EXPECT_EQ(m.ImagePacketCount(), 1);
  query = false;
  ASSERT_TRUE(m.ScanProtectFlag(false, query));
  EXPECT_EQ(Contents(m.WritePos()), shadow.bytes());
}

TEST(EventRecorder, NotRecordingWritesNothing) {
  CEventMngr m(nullptr, 0, 4096);
  EXPECT_TRUE(m.IsValid());
  EXPECT_FALSE(m.HasBuffer());
  EXPECT_TRUE(m.RecordPacketCode(2, 4, nullptr, 0));
  EXPECT_TRUE(m.AppendPacketCode(2, 4, nullptr, 0));
  EXPECT_EQ(m.WritePos(), 0u);
  EXPECT_FALSE(m.WriteEndMarker());
  EXPECT_FALSE(m.UndoStep());

  CEventMngr broken(nullptr, 0, 0);
  EXPECT_FALSE(broken.IsValid());
  EXPECT_FALSE(broken.StartRecording(nullptr, nullptr, 8, 8));
  EXPECT_FALSE(broken.Reset());
  EXPECT_FALSE(broken.AddSegment());
}

TEST(EventRecorder, FileExtensionFollowsTheVersion) {
  CEventMngr m(nullptr, 0, 4096);
  std::string ext;
  EXPECT_EQ(m.EventFileExt(ext), 42);
  EXPECT_EQ(ext, ".ke4");
  const std::pair<uint8_t, const char*> cases[] = {{15, ".kes"}, {16, ".ke3"}, {31, ".ke3"}, {32, ".ke4"}, {0, ".kes"}};
  for (auto [version, want] : cases) {
    m.SetFileInfo(version, 0);
    EXPECT_EQ(m.EventFileExt(ext), version);
    EXPECT_EQ(ext, want);
  }
}

// Small segments put seams everywhere.
class SmallSegments : public Recorder {
 protected:
  SmallSegments() : Recorder(64) {}
};

TEST_F(SmallSegments, ABlockEndingAtASeamLeavesRoomBehindIt) {
  // 14 bytes so far, then 18 + 24 + 8 = 64: the last block ends at the seam.
  State(57, Block(16));
  State(18, Block(22));
  State(16, Block(6));  // a cut state block, to land on the seam
  ASSERT_EQ(m.WritePos(), 64u);
  EXPECT_EQ(m.SegmentCount(), 2);
  EXPECT_LT(m.WritePos(), m.Allocated());
  ASSERT_NE(m.Segment(1), nullptr);
  EXPECT_TRUE(m.Segment(1)->IsValid());
  EXPECT_EQ(Contents(64), shadow.bytes());
}

TEST_F(SmallSegments, RandomPacketsReadBackAcrossEverySeam) {
  TRandomGen gen;
  InitRandom(gen, 99, 0, 1000);
  for (int i = 0; i < 200; ++i) {
    const uint32_t blockLength = NextRandom(gen) % 65;  // up to a whole segment
    const std::vector<uint8_t> payload = Pattern(NextRandom(gen) % 300, uint32_t(i));
    const Block block = [&] {
      Block b(blockLength);
      for (uint32_t k = 0; k < blockLength; ++k) b.U8(k, uint8_t(i + k));
      return b;
    }();
    if (NextRandom(gen) % 2) {
      Step(6, uint8_t(i), block, payload);
    } else {
      ASSERT_TRUE(m.AppendPacketCode(6, uint8_t(i), block.bytes().data(), blockLength,
                                     payload.data(), uint32_t(payload.size())));
      shadow.Packet(6, uint8_t(i), block, payload);
    }
    ASSERT_EQ(m.WritePos(), shadow.size());
    ASSERT_LT(m.WritePos(), m.Allocated());
  }
  EXPECT_EQ(Contents(m.WritePos()), shadow.bytes());
  for (uint32_t at = 0; at + 64 <= m.WritePos(); at += 37) {
    std::vector<uint8_t> piece(64);
    ASSERT_EQ(m.ReadAt(at, piece.data(), 64), 64u);
    EXPECT_TRUE(std::equal(piece.begin(), piece.end(), shadow.bytes().begin() + at)) << at;
  }
  // A block longer than a segment is refused as one write.
  EXPECT_FALSE(m.AppendPacketCode(0, 32, Block(68).bytes().data(), 68));
  EXPECT_EQ(m.WritePos(), shadow.size());
}

// A step written after an undo that fails for want of a segment leaves no
// trace: the undone steps' bytes it had covered are back, and redo brings
// them back whole. Up to a segment of them is kept without asking for
// memory; a step that covers more needs memory for the rest and, without
// it, gives redo up (as its commit would have).
TEST_F(SmallSegments, FailedStepAfterUndoKeepsTheRedoPart) {
  const struct Case {
    const char* name;
    int undone;  // steps of 54 bytes
    bool redoKept;
  } cases[] = {
      {"covers less than a segment of the redo part", 1, true},
      {"covers more than a segment of it", 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(m.StartRecording(nullptr, nullptr, 40, 40));
    Step(2, 8, Block(28));
    for (int i = 0; i < 4; ++i) Step(12, 0, Block(22).U32(12, 30), Pattern(30, uint32_t(i)));
    const uint32_t end = m.CommittedEnd();
    const std::vector<uint8_t> all = Contents(end);
    for (int i = 0; i < c.undone; ++i) ASSERT_TRUE(m.UndoStep());
    const uint32_t start = m.CommittedEnd();
    {
      ScopedMemoryLimits none({GetMemoryLimits().maxBlock, MemoryInUse()});
      ASSERT_TRUE(m.AppendPacketCode(0, 57, Block(16).bytes().data(), 16));
      // A payload that runs past the allocated segments.
      const uint32_t room = m.Allocated() - m.WritePos();
      EXPECT_FALSE(m.RecordPacketCode(12, 0, Block(22).U32(12, room).bytes().data(), 22,
                                      Pattern(room, 9).data(), room));
      EXPECT_EQ(m.CommittedEnd(), start);
      ASSERT_TRUE(m.RollBackTo(start));
    }
    EXPECT_EQ(m.WritePos(), start);
    EXPECT_EQ(m.StepCount(), 5 - c.undone);
    ASSERT_EQ(m.RedoCount(), c.redoKept ? c.undone : 0);
    while (m.RedoCount() > 0) ASSERT_TRUE(m.RedoStep());
    if (c.redoKept) {
      EXPECT_EQ(Contents(end), all);
    }
  }
}

TEST_F(SmallSegments, TrimDropsTheSegmentsBeyondTheWritePosition) {
  Step(2, 8, Block(28));
  Step(12, 0, Block(22).U32(12, 300), Pattern(300, 1));
  const int32_t segments = m.SegmentCount();
  ASSERT_GT(segments, 3);
  ASSERT_TRUE(m.UndoStep());
  ASSERT_TRUE(m.TrimSegments());
  EXPECT_EQ(m.SegmentCount(), int32_t(m.WritePos() / 64 + 1));
  EXPECT_EQ(m.Allocated(), uint32_t(m.SegmentCount()) * 64);
  EXPECT_FALSE(m.TrimSegments());
  EXPECT_EQ(Contents(m.WritePos()), Shadow(m.WritePos()));
}

TEST(EventRecorderLoad, ALoadedRecordCannotBeUndone) {
  fakes::ScopedFakeHost host;
  CEventMngr m(nullptr, 0, 64);
  ASSERT_TRUE(m.StartRecording(nullptr, nullptr, 8, 8));
  RecordBuilder r;
  r.Packet(2, 8, Block(28));
  r.Packet(0, 12, Block(2));
  r.Packet(4, 2, Block(4));
  r.Packet(12, 0, Block(22).U32(12, 100), Pattern(100, 5));
  r.Packet(2, 255);
  CFixedMemStream stream(r.bytes().data(), r.size());
  ASSERT_EQ(m.LoadFromStream(stream, r.size(), 4), r.size());
  EXPECT_EQ(m.RecState(), rsIdle);
  EXPECT_EQ(m.WritePos(), r.size());
  EXPECT_EQ(m.CommittedEnd(), r.size());
  EXPECT_EQ(m.StepCount(), 4);
  EXPECT_EQ(m.BackCount(), 0);
  EXPECT_FALSE(m.UndoStep());
  EXPECT_EQ(m.CommittedEnd(), r.size());
  std::vector<uint8_t> back(r.size());
  ASSERT_EQ(m.ReadAcross(0, back.data(), r.size()), r.size());
  EXPECT_EQ(back, r.bytes());
  bool query = true;
  EXPECT_TRUE(m.ScanImageFlag(false, query));
  EXPECT_EQ(m.ImagePacketCount(), 1);
  // A length beyond what the stream held is not taken.
  EXPECT_FALSE(m.SetLoaded(r.size() + 1, 4));
  EXPECT_EQ(m.WritePos(), r.size());
}

// The step count comes from the file: a count its bytes cannot hold (each
// step is at least one two-byte packet) is cut to what they can, so the
// steps recorded after it still count on.
TEST(EventRecorderLoad, AClaimedStepCountIsBoundByTheBytes) {
  fakes::ScopedFakeHost host;
  CEventMngr m(nullptr, 0, 64);
  ASSERT_TRUE(m.StartRecording(nullptr, nullptr, 8, 8));
  RecordBuilder r;
  r.Packet(2, 8, Block(28));
  r.Packet(2, 255);
  CFixedMemStream stream(r.bytes().data(), r.size());
  ASSERT_EQ(m.LoadFromStream(stream, r.size(), INT32_MAX), r.size());
  EXPECT_EQ(m.StepCount(), int32_t(r.size() / 2));
  ASSERT_TRUE(m.ResumeRecording());
  ASSERT_TRUE(m.RecordPacketCode(4, 2, Block(4).bytes().data(), 4, nullptr, 0));
  EXPECT_EQ(m.StepCount(), int32_t(r.size() / 2) + 1);
  ASSERT_TRUE(m.SetLoaded(r.size(), 2));
  EXPECT_EQ(m.StepCount(), 2);
}

TEST(EventRecorderLoad, ShortAndGarbageRecordsAreCaught) {
  fakes::ScopedFakeHost host;
  CEventMngr m(nullptr, 0, 64);
  ASSERT_TRUE(m.StartRecording(nullptr, nullptr, 8, 8));
  RecordBuilder r;
  r.Packet(2, 8, Block(28));
  r.Packet(12, 0, Block(22).U32(12, 100), Pattern(100, 5));
  // The stream ends inside the image payload.
  CFixedMemStream cut(r.bytes().data(), 80);
  EXPECT_EQ(m.LoadFromStream(cut, r.size(), 2), 80u);
  EXPECT_EQ(m.WritePos(), 80u);
  bool query = true;
  EXPECT_FALSE(m.ScanProtectFlag(false, query));
  ASSERT_EQ(host.messages.warnings.size(), 1u);
  EXPECT_EQ(host.messages.warnings[0], "unknown packet at 0x20(0xc,0x0)\rlast code at 0x1e(0x2,0x8)");

  std::vector<uint8_t> garbage = Pattern(500, 8);
  garbage[0] = 2;
  garbage[1] = 4;
  garbage[2] = 200;
  CFixedMemStream junk(garbage.data(), int64_t(garbage.size()));
  EXPECT_EQ(m.LoadFromStream(junk, 500, 1), 500u);
  host.messages.warnings.clear();
  query = false;
  EXPECT_FALSE(m.ScanImageFlag(true, query));
  EXPECT_EQ(host.messages.warnings.size(), 1u);
  EXPECT_NE(DumpEventRecord(m.Bytes()).find("unknown packet"), std::string::npos);
}

// A loaded record whose end cuts its last packet (inside the block, the
// length field or the code bytes) goes on recording behind a fence: the
// pair without a length before the cut packet, whose bytes move up by two,
// here across segment seams. Every walk stops at the fence, where the cut
// packet started; the steps recorded after it walk, mark and undo. A record
// that ends whole, or with a pair that has no length, gets no fence.
TEST(EventRecorderLoad, ACutLastPacketIsFencedOffWhenRecordingGoesOn) {
  RecordBuilder whole;
  whole.Packet(2, 8, Block(28));
  whole.Packet(0, 12, Block(2));
  const uint32_t at = uint32_t(whole.size());  // 34
  RecordBuilder image;
  image.Packet(12, 0, Block(22).U32(12, 200), Pattern(200, 3));
  const std::vector<uint8_t>& cut = image.bytes();
  struct Case {
    const char* what;
    std::vector<uint8_t> tail;
    bool fenced;
  } cases[] = {
      {"cut inside the block", {cut.begin(), cut.begin() + 150}, true},
      {"cut inside the length field", {cut.begin(), cut.begin() + 15}, true},
      {"cut inside the code bytes", {12}, true},
      {"whole", {}, false},
      {"a pair without a length", {7, 0, 1, 2}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fakes::ScopedFakeHost host;
    CEventMngr m(nullptr, 0, 64);
    ASSERT_TRUE(m.StartRecording(nullptr, nullptr, 8, 8));
    std::vector<uint8_t> loaded = whole.bytes();
    loaded.insert(loaded.end(), c.tail.begin(), c.tail.end());
    CFixedMemStream stream(loaded.data(), int64_t(loaded.size()));
    ASSERT_EQ(m.LoadFromStream(stream, uint32_t(loaded.size()), 2), loaded.size());
    ASSERT_TRUE(m.ResumeRecording());
    std::vector<uint8_t> expected = loaded;
    if (c.fenced) expected.insert(expected.begin() + at, {kFencePair[0], kFencePair[1]});
    ASSERT_EQ(m.CommittedEnd(), expected.size());
    std::vector<uint8_t> kept(expected.size());
    ASSERT_EQ(m.ReadAcross(0, kept.data(), uint32_t(kept.size())), kept.size());
    EXPECT_EQ(kept, expected);

    const uint32_t end = m.CommittedEnd();
    ASSERT_TRUE(m.RecordPacketCode(0, 12, Block(2).bytes().data(), 2, nullptr, 0));
    ASSERT_TRUE(m.RecordPacketCode(4, 2, Block(4).bytes().data(), 4, nullptr, 0));
    bool query = false;
    EXPECT_TRUE(m.ScanImageFlag(true, query, true));
    std::vector<uint8_t> flags(2);
    ASSERT_EQ(m.ReadAcross(end + 2, flags.data(), 2), 2u);
    EXPECT_EQ(GetLE16(flags.data()), kFlagImagesAllowed);
    ASSERT_TRUE(m.UndoStep());
    EXPECT_EQ(m.CommittedEnd(), end + 4);
    if (c.fenced) {
      query = true;
      EXPECT_FALSE(m.ScanProtectFlag(false, query));
      EXPECT_EQ(host.messages.warnings.back(),
                "unknown packet at 0x24(0xff,0xff)\rlast code at 0x22(0x0,0xc)");
    }
  }
}

// A step that holds a packet the walk cannot measure cannot be undone; the
// record stays as it was.
TEST_F(Recorder, UndoOverAnUnreadableStepChangesNothing) {
  Step(2, 8, Block(28));
  ASSERT_TRUE(m.AppendPacketCode(0, 99, Block(4).bytes().data(), 4));  // no such state packet
  Step(4, 2, Block(4));
  const uint32_t end = m.CommittedEnd();
  EXPECT_FALSE(m.UndoStep());
  EXPECT_EQ(m.CommittedEnd(), end);
  EXPECT_EQ(m.WritePos(), end);
  EXPECT_EQ(m.StepCount(), 2);
}

TEST_F(Recorder, UndoDepthKeepsTheNewestSteps) {
  for (int i = 0; i < 6; ++i) Step(4, 2, Block(4).U16(0, uint16_t(i)));
  EXPECT_EQ(m.BackCount(), 6);
  ASSERT_TRUE(m.SetUndoDepth(3, 3));
  EXPECT_EQ(m.BackCount(), 3);
  const uint32_t end = m.CommittedEnd();
  ASSERT_TRUE(m.UndoStep());
  EXPECT_EQ(m.CommittedEnd(), end - 6);
  ASSERT_TRUE(m.RedoStep());
  EXPECT_EQ(m.CommittedEnd(), end);
}

}  // namespace
}  // namespace kp
