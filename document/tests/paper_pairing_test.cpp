// Undo and the event record stay in step: recorded commands (the background
// colour, and small fills, alpha changes and density changes built here on
// the same helper) run against a recorder that refuses some writes, an undo
// manager that refuses some records and changes that fail; then undo and
// redo walk both ends. At every level the document and the record must be
// what they were when that level was first reached.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "document/color_mask.h"
#include "document/commands/canvas.h"
#include "document/commands/coverage.h"
#include "document/commands/fills.h"
#include "document/commands/image_transform.h"
#include "document/commands/layer_transform.h"
#include "document/commands/paste.h"
#include "document/commands/selection.h"
#include "document/document_texts.h"
#include "document/flow_image.h"
#include "document/layer.h"
#include "document/layer_attr.h"
#include "document/mask.h"
#include "document/maskmngr.h"
#include "document/paper.h"
#include "document/undo_record.h"
#include "document/undo.h"
#include "document/undo_kinds.h"
#include "events/command_packet.h"
#include "events/packet_codecs.h"
#include "events/event_mngr.h"
#include "events/pack_codec.h"
#include "events/packet_format.h"
#include "paint/gradation.h"
#include "paint/gradset.h"
#include "paint/stroke.h"
#include "raster/blockvmtc.h"
#include "raster/bytestream.h"
#include "raster/codepage.h"
#include "raster/memory.h"
#include "raster/texts.h"
#include "testing/document/document_state.h"
#include "testing/document/paper_fixture.h"
#include "testing/raster/japanese_names.h"

namespace kp {
namespace {

struct Snapshot {
  uint32_t background = 0;
  uint64_t pixels = 0;
  uint8_t density = 0;
  int32_t steps = 0;
  uint32_t end = 0;
  uint64_t record = 0;
  bool operator==(const Snapshot&) const = default;
};

uint64_t Fnv(uint64_t h, uint64_t v) { return (h ^ v) * 1099511628211ull; }

// Where a recorded command of the test is refused.
enum class Refuse {
  kNone,
  kRecorderMemory,   // no memory while the packets are written
  kRecorderGivesUp,  // a state packet written, then the recording gives up
  kUndoRecord,       // no memory for the undo record
  kChange,           // no memory for the change
};

// Limits that leave no guarded memory beyond what is held now.
MemoryLimits NoMoreMemory() { return {GetMemoryLimits().maxBlock, MemoryInUse()}; }
// Limits under which no tile (4 KB) can be had.
MemoryLimits NoTile() { return {1024, GetMemoryLimits().budget}; }

class Pairing : public testing::PaperTest {
 protected:
  void SetUp() override { Fresh(64); }
  // A new document of 96 × 64 at an undo depth.
  void Fresh(int32_t depth, uint32_t segmentSize = 64) {
    TPaperOptions options;
    options.eventSegmentSize = segmentSize;  // small segments: writes often need a new one
    options.eventExpectedBytes = 4096;
    options.undoDepth = depth;
    host.messages.warnings.clear();
    flow.reset();
    paper.reset();
    NewDocument(96, 64, options);
  }
  CEventMngr& Events() { return paper->EventManager(); }
  const CUndoMngrEx& Undo() { return *paper->UndoManager(); }

  Snapshot Snap() {
    Snapshot s;
    s.background = paper->BackgroundColor();
    const CLayerData& layer = *paper->LayerAt(0);
    const CBlockVMTC& block = *layer.Pixels;
    uint64_t h = 1469598103934665603ull;
    for (int32_t y = 0; y < block.Height(); ++y)
      for (int32_t x = 0; x < block.Width(); ++x) h = Fnv(h, block.GetPixel(x, y));
    s.pixels = h;
    s.density = layer.Density;
    s.steps = Events().StepCount();
    s.end = Events().CommittedEnd();
    std::vector<uint8_t> bytes(s.end);
    EXPECT_EQ(Events().ReadAcross(0, bytes.data(), s.end), s.end);
    h = 1469598103934665603ull;
    for (uint8_t b : bytes) h = Fnv(h, b);
    s.record = h;
    EXPECT_EQ(Events().WritePos(), s.end);  // nothing half-written stays behind
    return s;
  }

  // A command of the test, refused where asked: Record writes a state
  // packet and the command's packet; Apply first takes the working memory a
  // change needs (and reports when it cannot), then changes layer 0.
  bool RunCommand(uint8_t category, uint8_t code, uint32_t blockLength,
                  std::function<bool()> registerUndo, std::function<void()> change,
                  Refuse refuse) {
    TRecordedCommand command;
    const uint32_t tag = ++commandTag_;
    command.Record = [=](CEventMngr& events) {
      std::optional<ScopedMemoryLimits> limits;
      if (refuse == Refuse::kRecorderMemory) limits.emplace(NoMoreMemory());
      uint8_t state[evp::paint_colour::kBlock] = {};
      PutLE32(state + evp::paint_colour::kColour, tag);
      if (events.WriteStateIfChanged(16, state, sizeof state, true) != 1) return false;
      if (refuse == Refuse::kRecorderGivesUp) return false;
      std::vector<uint8_t> block(blockLength);
      PutLE32(block.data(), tag);
      return events.RecordPacketCode(category, code, block.data(), blockLength);
    };
    command.RegisterUndo = [&] {
      std::optional<ScopedMemoryLimits> limits;
      if (refuse == Refuse::kUndoRecord) limits.emplace(NoMoreMemory());
      return registerUndo();
    };
    command.Apply = [&] {
      std::optional<ScopedMemoryLimits> limits;
      if (refuse == Refuse::kChange) limits.emplace(NoMoreMemory());
      GuardedPtr<uint8_t> work = GuardedAllocArray<uint8_t>(256);
      if (!work) {
        ReportOutOfMemory(paper.get());
        return false;
      }
      limits.reset();
      change();
      return true;
    };
    return paper->RunRecorded(true, command);
  }

  // A rect of layer 0 filled with a colour, recorded as a rectangle fill and
  // undone by a pixel record.
  bool FillRect(const TRectXYWH& rect, uint32_t colour, Refuse refuse = Refuse::kNone) {
    return RunCommand(
        evcat::kFill, 1, 22,
        [=, this] {
          TRectLTRB r;
          XYWHToLTRB(rect, r);
          return paper->RegisterLayerRectUndo(0, r, ukFill);
        },
        [=, this] {
          paper->LayerAt(0)->Pixels->SetBitsRect(rect, 0xFFFFFFFF, colour);
          paper->CompositeRect(rect, true);
        },
        refuse);
  }
  // The alpha of a rect of layer 0, undone by an alpha record.
  bool AlphaRect(const TRectXYWH& rect, uint8_t alpha, Refuse refuse = Refuse::kNone) {
    return RunCommand(
        evcat::kFill, 5, 22,
        [=, this] {
          TRectLTRB r;
          XYWHToLTRB(rect, r);
          return paper->RegisterLayerRectUndo(0, r, ukAlpha);
        },
        [=, this] {
          paper->LayerAt(0)->Pixels->SetAlphaRect(rect, alpha);
          paper->CompositeRect(rect, true);
        },
        refuse);
  }
  // The density of layer 0, undone by an attribute record.
  bool Density(uint8_t density, Refuse refuse = Refuse::kNone) {
    return RunCommand(
        evcat::kLayer, 17, 6,
        [=, this] {
          return RegisterRecord(*paper, MakeAttributeUndo(*paper->LayerAt(0), ukDensity, density, 0, paper.get()));
        },
        [=, this] { paper->LayerAt(0)->Density = density; }, refuse);
  }

  // The test's own command of the earlier tests: a fill whose change may
  // fail (leaving the layer as it was).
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

  bool UndoStep(std::optional<MemoryLimits> limits = std::nullopt) {
    std::optional<ScopedMemoryLimits> scope;
    if (limits) scope.emplace(*limits);
    TRectLTRB r;
    return paper->Undo(flow.get(), 0, r);
  }
  bool RedoStep(std::optional<MemoryLimits> limits = std::nullopt) {
    std::optional<ScopedMemoryLimits> scope;
    if (limits) scope.emplace(*limits);
    TRectLTRB r;
    return paper->Redo(flow.get(), 0, r);
  }

  // What a save does with the record: the redo part goes, the end marker is
  // written, the record copied out, the marker removed.
  void Save() {
    paper->DiscardRedoHistory();
    ASSERT_TRUE(Events().WriteEndMarker());
    TMemoryStream stream;
    const uint32_t n = Events().WriteCommittedToStream(stream);
    ASSERT_EQ(n, Events().CommittedEnd());
    ASSERT_GE(n, 2u);
    EXPECT_EQ(stream.Memory()[n - 2], evcat::kImage);
    EXPECT_EQ(stream.Memory()[n - 1], 255);
    ASSERT_TRUE(Events().RemoveEndMarker());
  }

  // The two lists against the record: the undo records carry the steps
  // StepCount, StepCount − 1, …, the redo records StepCount + 1, …, and
  // neither list outruns the record.
  void ExpectInStep() {
    const CUndoMngrEx& undo = Undo();
    const CEventMngr& events = Events();
    EXPECT_LE(undo.UndoCount(), events.BackCount());
    EXPECT_LE(undo.RedoCount(), events.RedoCount());
    for (int32_t i = 0; i < undo.UndoCount(); ++i)
      ASSERT_EQ(undo.UndoList().Get(i)->EventStep, int64_t{events.StepCount()} - i) << i;
    for (int32_t i = 0; i < undo.RedoCount(); ++i)
      ASSERT_EQ(undo.RedoList().Get(i)->EventStep, int64_t{events.StepCount()} + 1 + i) << i;
  }

  int Warnings(const char* text) {
    int n = 0;
    for (const std::string& w : host.messages.warnings) n += w == text;
    return n;
  }

  uint32_t commandTag_ = 0;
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
      // The background's step: the colour the document had (0,2), which the
      // previous background command changed, the layer and mask (0,8), then
      // (2,1); the test's fill writes its packet alone.
      const uint32_t packet = background ? 18 : 24;
      const bool fits = uint64_t{Events().WritePos()} + packet < Events().Allocated();
      ScopedMemoryLimits limits({GetMemoryLimits().maxBlock, MemoryInUse()});
      ok = background ? CBackgroundColourCommand(colour & 0xFFFFFF).Run(*paper, TCommandContext::Interactive(nullptr)) : Fill(rect, colour);
      // The background's record holds no tiles: only the recorder can refuse.
      EXPECT_EQ(ok, background && fits) << i;
      if (!fits) ++recordRefusals;
      if (fits && !background) ++undoRefusals;
    } else {
      ok = i % 2 ? Fill(rect, colour) : CBackgroundColourCommand(colour & 0xFFFFFF).Run(*paper, TCommandContext::Interactive(nullptr));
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
  EXPECT_EQ(Warnings(Text(TextId::EventRecordProblemWarning)), 0);
  EXPECT_EQ(Warnings(Text(TextId::OutOfMemoryWarning)), recordRefusals);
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
  EXPECT_EQ(Warnings(Text(TextId::EventRecordProblemWarning)), 0);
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
  EXPECT_EQ(Warnings(Text(TextId::EventRecordProblemWarning)), 1);
  EXPECT_FALSE(paper->CanUndo(0));
  EXPECT_EQ(Snap(), before);

  // A step written without an undo record after an undo: redo no longer
  // pairs.
  ASSERT_TRUE(Fill({0, 0, 8, 8}, 0xFF778899));
  ASSERT_TRUE(paper->Undo(flow.get(), 0, r));
  ASSERT_TRUE(Events().RecordCommand(TCommandPacket::Of(ImageCode::kBackgroundColour, SImageBackgroundPacket{0x010203})));
  EXPECT_FALSE(paper->Redo(flow.get(), 0, r));
  EXPECT_FALSE(paper->CanRedo(0));
  EXPECT_FALSE(paper->CanUndo(0));
  EXPECT_EQ(Warnings(Text(TextId::EventRecordProblemWarning)), 2);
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
  EXPECT_EQ(Warnings(Text(TextId::EventRecordProblemWarning)), 0);
}

// Without recording nothing is written and no undo is registered; a command
// whose record is registered after its change is taken back when the record
// is refused.
TEST_F(Pairing, UnrecordedCommandsAndLateRegistration) {
  const Snapshot start = Snap();
  ASSERT_TRUE(CBackgroundColourCommand(0x00FF00).Run(*paper, TCommandContext::Replay(nullptr)));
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

// Each fault found by the long randomised runs, in a small script of its
// own. Every script ends with the lists in step with the record and without
// the warning of a record out of step.
TEST_F(Pairing, EachFaultHasASmallRepro) {
  const struct Repro {
    const char* fault;
    std::function<void()> run;
  } repros[] = {
      {"depth 0 keeps no record, and a command clears the redo list with the record's redo part",
       [&] {
         Fresh(8);
         for (uint32_t c : {0x111111u, 0x222222u, 0x333333u})
           ASSERT_TRUE(CBackgroundColourCommand(c).Run(*paper, TCommandContext::Interactive(nullptr)));
         ASSERT_TRUE(UndoStep());
         ASSERT_TRUE(paper->ApplyUndoDepth(0));
         EXPECT_FALSE(paper->CanUndo(0));
         EXPECT_FALSE(paper->CanRedo(0));
         ASSERT_TRUE(CBackgroundColourCommand(0x444444).Run(*paper, TCommandContext::Interactive(nullptr)));
         EXPECT_FALSE(UndoStep());
         EXPECT_FALSE(RedoStep());
         EXPECT_EQ(paper->BackgroundColor(), 0x444444u);
         // Back to a depth, the next change undoes as usual.
         ASSERT_TRUE(paper->ApplyUndoDepth(8));
         ASSERT_TRUE(CBackgroundColourCommand(0x555555).Run(*paper, TCommandContext::Interactive(nullptr)));
         ASSERT_TRUE(UndoStep());
         EXPECT_EQ(paper->BackgroundColor(), 0x444444u);
         // A recorded command without an undo record ends redo on both sides
         // too (such a command then discards the history itself).
         ASSERT_TRUE(paper->CanRedo(0));
         TRecordedCommand command;
         command.Record = [](CEventMngr& events) { return events.RecordCommand(TCommandPacket::Of(ImageCode::kBackgroundColour, SImageBackgroundPacket{0x666666})); };
         command.Apply = [] { return true; };
         ASSERT_TRUE(paper->RunRecorded(true, command));
         EXPECT_FALSE(paper->CanRedo(0));
         paper->DiscardUndoHistory();
       }},
      {"a lower depth cuts the lists to the new depth and its allowance",
       [&] {
         Fresh(64);
         for (uint32_t i = 1; i <= 90; ++i) ASSERT_TRUE(CBackgroundColourCommand(i).Run(*paper, TCommandContext::Interactive(nullptr)));
         ASSERT_TRUE(paper->ApplyUndoDepth(1));
         int undos = 0;
         while (paper->CanUndo(0)) {
           ASSERT_TRUE(UndoStep());
           ++undos;
           ASSERT_EQ(paper->BackgroundColor(), uint32_t(90 - undos));
         }
         EXPECT_EQ(undos, 33);  // 1 + 32
         while (paper->CanRedo(0)) ASSERT_TRUE(RedoStep());
         EXPECT_EQ(paper->BackgroundColor(), 90u);
       }},
      {"a pixel or alpha step without memory for the record of the other state is refused",
       [&] {
         Fresh(8);
         ASSERT_TRUE(FillRect({4, 4, 20, 20}, 0xFF102030));
         ASSERT_TRUE(AlphaRect({40, 8, 30, 30}, 0x40));
         const Snapshot top = Snap();
         for (int k = 0; k < 2; ++k) {  // the alpha record, then the pixel record
           const Snapshot before = Snap();
           host.messages.warnings.clear();
           EXPECT_FALSE(UndoStep(NoMoreMemory()));
           EXPECT_EQ(host.messages.warnings, std::vector<std::string>{Text(TextId::UndoMemoryWarning)});
           EXPECT_EQ(Snap(), before);
           ExpectInStep();
           ASSERT_TRUE(UndoStep());
         }
         const Snapshot bottom = Snap();
         for (int k = 0; k < 2; ++k) {
           const Snapshot before = Snap();
           host.messages.warnings.clear();
           EXPECT_FALSE(RedoStep(NoMoreMemory()));
           EXPECT_EQ(host.messages.warnings, std::vector<std::string>{Text(TextId::UndoMemoryWarning)});
           EXPECT_EQ(Snap(), before);
           ExpectInStep();
           ASSERT_TRUE(RedoStep());
         }
         EXPECT_EQ(Snap(), top);
         ASSERT_TRUE(UndoStep());
         ASSERT_TRUE(UndoStep());
         EXPECT_EQ(Snap(), bottom);
       }},
      {"a redo whose tiles cannot be had leaves the undo list alone",
       [&] {
         Fresh(8);
         ASSERT_TRUE(FillRect({0, 0, 8, 8}, 0xFF102030));
         const Snapshot one = Snap();
         ASSERT_TRUE(FillRect({40, 40, 8, 8}, 0xFF405060));  // a tile of its own
         const Snapshot two = Snap();
         ASSERT_TRUE(UndoStep());
         host.messages.warnings.clear();
         EXPECT_FALSE(RedoStep(NoTile()));
         EXPECT_EQ(host.messages.warnings, std::vector<std::string>{Text(TextId::TileMemoryWarning)});
         EXPECT_EQ(Snap(), one);
         ExpectInStep();
         ASSERT_TRUE(RedoStep());
         EXPECT_EQ(Snap(), two);
         ASSERT_TRUE(UndoStep());
         ASSERT_TRUE(UndoStep());
       }},
      {"an alpha record refused for memory is reported",
       [&] {
         Fresh(8);
         const Snapshot before = Snap();
         EXPECT_FALSE(AlphaRect({0, 0, 40, 40}, 0x20, Refuse::kUndoRecord));
         EXPECT_EQ(host.messages.warnings, std::vector<std::string>{Text(TextId::UndoMemoryWarning)});
         EXPECT_EQ(Snap(), before);
       }},
      {"a recorder write refused after an undo keeps the redo history on both sides",
       [&] {
         Fresh(8);
         ASSERT_TRUE(FillRect({0, 0, 8, 8}, 0xFF102030));
         ASSERT_TRUE(Density(100));
         const Snapshot top = Snap();
         ASSERT_TRUE(UndoStep());
         const Snapshot undone = Snap();
         EXPECT_FALSE(FillRect({8, 8, 8, 8}, 0xFF405060, Refuse::kRecorderGivesUp));
         EXPECT_EQ(host.messages.warnings, std::vector<std::string>{Text(TextId::OutOfMemoryWarning)});
         EXPECT_EQ(Snap(), undone);
         EXPECT_TRUE(paper->CanRedo(0));
         EXPECT_EQ(Events().RedoCount(), 1);
         ASSERT_TRUE(RedoStep());
         EXPECT_EQ(Snap(), top);
       }},
      {"a new canvas refused for memory warns once",
       [&] {
         host.messages.warnings.clear();
         MakePaper();
         ASSERT_TRUE(paper);
         {
           ScopedMemoryLimits limits({GetMemoryLimits().maxBlock, MemoryInUse() + 65536});
           EXPECT_FALSE(paper->NewCanvas("", flow.get(), 2000, 2000, 350, false, false));
         }
         EXPECT_FALSE(paper->Ready);
         EXPECT_EQ(host.messages.warnings, std::vector<std::string>{Text(TextId::OutOfMemoryWarning)});
         host.messages.warnings.clear();
         EXPECT_FALSE(paper->NewCanvas("", flow.get(), 0, 10, 350, false, false));  // a check
         EXPECT_TRUE(host.messages.warnings.empty());
       }},
  };
  for (const Repro& r : repros) {
    SCOPED_TRACE(r.fault);
    r.run();
    if (HasFatalFailure()) return;
    if (paper->Ready) ExpectInStep();
    EXPECT_EQ(Warnings(Text(TextId::EventRecordProblemWarning)), 0);
    EXPECT_EQ(Warnings(Text(TextId::UndoFailedWarning)), 0);
  }
}

// Seeded runs of random recorded commands, undo, redo, the three history
// discards, depth changes (0 and 1 among them), saves with the end marker,
// and memory refused at each stage of a command, of undo and of redo.
// After every operation the document and the record are those of the level
// reached, the two lists are in step with the record, and a refusal has
// shown exactly one warning (anything else none).
TEST_F(Pairing, RandomRunsKeepUndoAndTheRecordInStep) {
  constexpr uint32_t kSeeds = 8;
  constexpr int kOperations = 500;
  for (uint32_t seed = 1; seed <= kSeeds; ++seed) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    Fresh(8);
    TRandomGen gen;
    InitRandom(gen, seed, 0, 1u << 30);
    auto pick = [&](uint32_t n) { return NextRandom(gen) % n; };
    std::vector<Snapshot> levels{Snap()};
    size_t level = 0;
    int refusals = 0, commands = 0, steps = 0, stepRefusals = 0;
    for (int op = 0; op < kOperations; ++op) {
      SCOPED_TRACE(::testing::Message() << "operation " << op);
      const size_t warningsBefore = host.messages.warnings.size();
      bool refused = false;
      const uint32_t roll = pick(100);
      if (roll < 40) {
        // A command, refused at a random stage two times in five.
        const uint32_t kind = pick(4);
        Refuse refuse = Refuse::kNone;
        if (pick(5) < 2) refuse = static_cast<Refuse>(1 + pick(4));
        const TRectXYWH rect{int32_t(pick(90)), int32_t(pick(58)), 1 + int32_t(pick(40)),
                             1 + int32_t(pick(30))};
        const uint32_t colour = NextRandom(gen);
        const int32_t redoBefore = Undo().RedoCount(), recordRedoBefore = Events().RedoCount();
        const int32_t undoBefore = Undo().UndoCount();
        bool ok;
        switch (kind) {
          case 0: ok = FillRect(rect, colour, refuse); break;
          case 1: ok = AlphaRect(rect, uint8_t(colour), refuse); break;
          case 2: ok = Density(uint8_t(colour), refuse); break;
          default: {
            // The document's own command; only the recorder can be refused
            // from outside it.
            std::optional<ScopedMemoryLimits> limits;
            if (refuse != Refuse::kNone) limits.emplace(NoMoreMemory());
            ok = CBackgroundColourCommand(colour & 0xFFFFFF).Run(*paper, TCommandContext::Interactive(nullptr));
          }
        }
        // Without a limit a command succeeds; a recording that gives up and a
        // change without memory always fail it. (Memory refused to the
        // recorder or the undo record fails it only when it needs any.)
        if (refuse == Refuse::kNone) {
          ASSERT_TRUE(ok) << "kind " << kind;
        } else if (kind != 3 && refuse != Refuse::kRecorderMemory && refuse != Refuse::kUndoRecord) {
          ASSERT_FALSE(ok) << "kind " << kind;
        }
        if (ok) {
          levels.resize(level + 1);
          levels.push_back(Snap());
          ++level;
          ++commands;
        } else {
          // Refused at any stage (while its step was written, for want of
          // its undo record or of the change's memory after the step was
          // committed): what redo could restore is still there on both
          // sides, and redoes to the levels it made; the undo list keeps
          // the oldest records its record had pushed out.
          ASSERT_EQ(Undo().UndoCount(), undoBefore);
          ASSERT_EQ(Undo().RedoCount(), redoBefore);
          ASSERT_EQ(Events().RedoCount(), recordRedoBefore);
        }
        refused = !ok;
      } else if (roll < 80) {
        // Undo or redo, now and then with memory refused (none at all, or no
        // tile).
        const bool redo = roll >= 62;
        std::optional<MemoryLimits> limits;
        if (pick(3) == 0) limits = pick(2) ? NoMoreMemory() : NoTile();
        const bool can = redo ? paper->CanRedo(0) : paper->CanUndo(0);
        const bool ok = redo ? RedoStep(limits) : UndoStep(limits);
        if (ok) {
          ASSERT_TRUE(can);
          level = redo ? level + 1 : level - 1;
          ASSERT_LT(level, levels.size());
          ++steps;
        } else {
          ASSERT_TRUE(!can || limits) << "a step without any limit failed";
          refused = can;
          stepRefusals += refused;
        }
      } else if (roll < 83) {
        paper->DiscardRedoHistory();
        levels.resize(level + 1);
      } else if (roll < 85) {
        paper->DiscardUndoHistory();
        levels.resize(level + 1);
      } else if (roll < 86) {
        paper->ClearAllUndo();
        levels.resize(level + 1);
      } else if (roll < 93) {
        static constexpr int32_t kDepths[] = {0, 1, 2, 8, 64};
        const int32_t depth = pick(3) ? kDepths[pick(5)] : int32_t(pick(65));
        const int32_t before = paper->UndoDepth();
        std::optional<ScopedMemoryLimits> limits;
        if (pick(5) == 0) limits.emplace(NoMoreMemory());
        if (paper->ApplyUndoDepth(depth)) {
          ASSERT_EQ(paper->UndoDepth(), depth);
        } else {
          ASSERT_EQ(paper->UndoDepth(), before);
          refused = true;
        }
      } else {
        Save();
        levels.resize(level + 1);
      }
      if (HasFatalFailure()) return;
      refusals += refused;

      ASSERT_EQ(Snap(), levels[level]);
      ExpectInStep();
      if (HasFatalFailure()) return;
      ASSERT_LE(size_t(Undo().UndoCount()), level);
      ASSERT_LT(level + size_t(Undo().RedoCount()), levels.size());
      ASSERT_EQ(host.messages.warnings.size() - warningsBefore, refused ? 1u : 0u)
          << (host.messages.warnings.empty() ? "" : host.messages.warnings.back());
    }
    EXPECT_EQ(Warnings(Text(TextId::EventRecordProblemWarning)), 0);
    EXPECT_EQ(Warnings(Text(TextId::UndoFailedWarning)), 0);
    // The run did what it is for.
    EXPECT_GT(commands, 100);
    EXPECT_GT(steps, 40);
    EXPECT_GT(refusals, 30);
    EXPECT_GT(stepRefusals, 2);
  }
}

// ---- the geometry commands ------------------------------------------------------------
// Each command runs recorded on the start document; its packet, read back
// with the packet walker, replays with record off on a second start
// document to the same layers and masks. Undone and redone three times, a
// command of a whole-document record leaves what its first redo left, with
// the lists in step with the record.

struct GeometryCommand {
  const char* name;
  std::function<bool(TPaper&, TFlowImage*)> run;
  uint8_t category, code;
};

std::vector<GeometryCommand> GeometryCommands() {
  return {
      {"flip layer", [](TPaper& p, TFlowImage* f) { return CTransformLayerCommand(1, kFlipHorizontal).Run(p, TCommandContext::Interactive(f)); }, 4, 32},
      {"flip layer vertically", [](TPaper& p, TFlowImage* f) { return CTransformLayerCommand(0, kFlipVertical).Run(p, TCommandContext::Interactive(f)); }, 4, 33},
      {"turn layer by half", [](TPaper& p, TFlowImage* f) { return CTransformLayerCommand(1, kTurnHalf).Run(p, TCommandContext::Interactive(f)); }, 4, 34},
      {"invert layer", [](TPaper& p, TFlowImage* f) { return CTransformLayerCommand(2, kInvertColours).Run(p, TCommandContext::Interactive(f)); }, 4, 35},
      {"flip in mask", [](TPaper& p, TFlowImage* f) { return CTransformLayerInMaskCommand(0, -1, kFlipHorizontal).Run(p, TCommandContext::Interactive(f)); }, 4, 48},
      {"turn in mask", [](TPaper& p, TFlowImage* f) { return CTransformLayerInMaskCommand(1, -1, kTurnHalf).Run(p, TCommandContext::Interactive(f)); }, 4, 50},
      {"invert in mask", [](TPaper& p, TFlowImage* f) { return CTransformLayerInMaskCommand(2, -1, kInvertColours).Run(p, TCommandContext::Interactive(f)); }, 4, 51},
      {"turn layer right", [](TPaper& p, TFlowImage* f) { return CRotateLayer90Command(1, true).Run(p, TCommandContext::Interactive(f)); }, 4, 36},
      {"turn layer left", [](TPaper& p, TFlowImage* f) { return CRotateLayer90Command(0, false).Run(p, TCommandContext::Interactive(f)); }, 4, 37},
      {"rotate layer", [](TPaper& p, TFlowImage* f) { return CRotateLayerCommand(1, 17.5f).Run(p, TCommandContext::Interactive(f)); }, 4, 38},
      {"scale layer", [](TPaper& p, TFlowImage* f) { return CScaleLayerCommand(2, 130, 51).Run(p, TCommandContext::Interactive(f)); }, 4, 39},
      {"clear layer", [](TPaper& p, TFlowImage* f) { return CClearLayerCommand(0).Run(p, TCommandContext::Interactive(f)); }, 4, 2},
      {"flip visible", [](TPaper& p, TFlowImage* f) { return CTransformLayersCommand(kImageFlipHorizontal, true).Run(p, TCommandContext::Interactive(f)); }, 2, 16},
      {"invert visible", [](TPaper& p, TFlowImage* f) { return CTransformLayersCommand(kImageInvertColours, true).Run(p, TCommandContext::Interactive(f)); }, 2, 19},
      {"flip all vertically", [](TPaper& p, TFlowImage* f) { return CTransformLayersCommand(kImageFlipVertical, false).Run(p, TCommandContext::Interactive(f)); }, 2, 33},
      {"turn all by half", [](TPaper& p, TFlowImage* f) { return CTransformLayersCommand(kImageTurnHalf, false).Run(p, TCommandContext::Interactive(f)); }, 2, 34},
      {"turn image right", [](TPaper& p, TFlowImage* f) { return CRotateImageCommand(true).Run(p, TCommandContext::Interactive(f)); }, 2, 4},
      {"turn image left", [](TPaper& p, TFlowImage* f) { return CRotateImageCommand(false).Run(p, TCommandContext::Interactive(f)); }, 2, 5},
      {"canvas size", [](TPaper& p, TFlowImage* f) { return CCanvasSizeCommand(120, 50, 4, true).Run(p, TCommandContext::Interactive(f)); }, 2, 2},
      {"canvas size, no attributes", [](TPaper& p, TFlowImage* f) { return CCanvasSizeCommand(70, 90, 8, false).Run(p, TCommandContext::Interactive(f)); }, 2, 2},
      {"resample", [](TPaper& p, TFlowImage* f) { return CResampleCommand(150, 90, true).Run(p, TCommandContext::Interactive(f)); }, 2, 9},
      {"resample, no attributes", [](TPaper& p, TFlowImage* f) { return CResampleCommand(61, 40, false).Run(p, TCommandContext::Interactive(f)); }, 2, 9},
      {"resample sampled", [](TPaper& p, TFlowImage* f) { return CResampleCommand(48, 80, true, ImageCode::kResampleSampled).Run(p, TCommandContext::Interactive(f)); }, 2, 3},
      {"crop", [](TPaper& p, TFlowImage* f) { return CTrimImageCommand(1, {-8, 12, 70, 60}).Run(p, TCommandContext::Interactive(f)); }, 2, 6},
  };
}

// The transform a packet code names (the layer, mask, image codes alike).
uint8_t CommandOfCode(uint8_t code) {
  switch (code % 16) {
    case 0: return kFlipHorizontal;
    case 1: return kFlipVertical;
    case 2: return kTurnHalf;
    default: return kInvertColours;
  }
}

// What the player does with a packet: the command it names, record off.
bool ReplayPacket(TPaper& paper, TFlowImage* flow, uint8_t category, uint8_t code,
                  const std::vector<uint8_t>& b) {
  const uint8_t* p = b.data();
  if (category == evcat::kImage) {
    switch (code) {
      case 2: return CCanvasSizeCommand(GetLEInt(p + 2), GetLEInt(p + 6), p[0], p[1] != 0).Run(paper, TCommandContext::Replay(flow));
      case 3: return CResampleCommand(GetLEInt(p + 2), GetLEInt(p + 6), GetLE16(p) != 0, ImageCode::kResampleSampled).Run(paper, TCommandContext::Replay(flow));
      case 9: return CResampleCommand(GetLEInt(p + 2), GetLEInt(p + 6), GetLE16(p) != 0).Run(paper, TCommandContext::Replay(flow));
      case 4: case 5: return CRotateImageCommand(code == 4).Run(paper, TCommandContext::Replay(flow));
      case 6: return CTrimImageCommand(GetLE16(p), {GetLEInt(p + 2), GetLEInt(p + 6), GetLEInt(p + 10), GetLEInt(p + 14)}).Run(paper, TCommandContext::Replay(flow));
      case 16: case 17: case 18: case 19:
        return CTransformLayersCommand(uint8_t(CommandOfCode(code) + 5), true).Run(paper, TCommandContext::Replay(flow));
      case 32: case 33: case 34: case 35:
        return CTransformLayersCommand(uint8_t(CommandOfCode(code) + 5), false).Run(paper, TCommandContext::Replay(flow));
    }
    return false;
  }
  const int32_t layer = GetLE16(p);
  switch (code) {
    case 2: return CClearLayerCommand(layer).Run(paper, TCommandContext::Replay(flow));
    case 32: case 33: case 34: case 35: return CTransformLayerCommand(layer, CommandOfCode(code)).Run(paper, TCommandContext::Replay(flow));
    case 36: case 37: return CRotateLayer90Command(layer, code == 36).Run(paper, TCommandContext::Replay(flow));
    case 38: return CRotateLayerCommand(layer, GetLEFloat(p + 4)).Run(paper, TCommandContext::Replay(flow));
    case 39: return CScaleLayerCommand(layer, GetLEInt(p + 4), GetLEInt(p + 8)).Run(paper, TCommandContext::Replay(flow));
    case 48: case 49: case 50: case 51:
      return CTransformLayerInMaskCommand(layer, GetLE16(p + 2), CommandOfCode(code), GetLE32(p + 4) != 0).Run(paper, TCommandContext::Replay(flow));
  }
  return false;
}

class GeometryPairing : public Pairing {
 protected:
  void SetUp() override {
    Pairing::SetUp();
    testing::BuildStartDocument(*paper, flow.get());
  }
};

TEST_F(GeometryPairing, EveryCommandReplaysFromItsPacket) {
  for (const GeometryCommand& command : GeometryCommands()) {
    SCOPED_TRACE(command.name);
    Fresh(8);
    testing::BuildStartDocument(*paper, flow.get());
    ASSERT_TRUE(command.run(*paper, flow.get()));
    PacketInfo info;
    std::vector<uint8_t> block;
    ASSERT_TRUE(testing::LastCommandPacket(Events(), info, block));
    EXPECT_EQ(info.category, command.category);
    EXPECT_EQ(info.code, command.code);
    const testing::DocumentState recorded = testing::StateOf(*paper);

    testing::FakeDrawWindow window2;
    std::unique_ptr<TPaper> replay = TPaper::Create(&window2);
    ASSERT_TRUE(replay);
    TFlowImage flow2(replay.get());
    window2.flow = &flow2;
    ASSERT_TRUE(replay->NewCanvas("", &flow2, 96, 64, 350, false, false));
    testing::BuildStartDocument(*replay, &flow2);
    ASSERT_TRUE(ReplayPacket(*replay, &flow2, info.category, info.code, block));
    EXPECT_EQ(testing::StateOf(*replay), recorded);
    EXPECT_EQ(replay->EventManager().StepCount(), 2);  // nothing recorded on replay
  }
}

TEST_F(GeometryPairing, WholeDocumentRecordsUndoAndRedoThrice) {
  const struct Case {
    const char* name;
    uint8_t kind;
    std::function<bool(TPaper&, TFlowImage*)> run;
  } cases[] = {
      {"turn layer", ukReplaceLayer, [](TPaper& p, TFlowImage* f) { return CRotateLayer90Command(1, true).Run(p, TCommandContext::Interactive(f)); }},
      {"rotate layer", ukReplaceLayer, [](TPaper& p, TFlowImage* f) { return CRotateLayerCommand(0, -30.0f).Run(p, TCommandContext::Interactive(f)); }},
      {"scale layer", ukReplaceLayer, [](TPaper& p, TFlowImage* f) { return CScaleLayerCommand(1, 40, 200).Run(p, TCommandContext::Interactive(f)); }},
      {"turn image", ukTurnImage, [](TPaper& p, TFlowImage* f) { return CRotateImageCommand(false).Run(p, TCommandContext::Interactive(f)); }},
      {"canvas size", ukCanvasSize, [](TPaper& p, TFlowImage* f) { return CCanvasSizeCommand(100, 100, 4, true).Run(p, TCommandContext::Interactive(f)); }},
      {"resample", ukResample, [](TPaper& p, TFlowImage* f) { return CResampleCommand(40, 30, false).Run(p, TCommandContext::Interactive(f)); }},
      {"crop", ukCrop, [](TPaper& p, TFlowImage* f) { return CTrimImageCommand(2, {30, -5, 50, 40}).Run(p, TCommandContext::Interactive(f)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh(8);
    testing::BuildStartDocument(*paper, flow.get());
    const testing::DocumentState before = testing::StateOf(*paper);
    const int32_t steps = Events().StepCount();
    ASSERT_TRUE(c.run(*paper, flow.get()));
    ASSERT_EQ(Undo().UndoCount(), 1);
    EXPECT_EQ(Undo().UndoList().Get(0)->Kind, c.kind);
    EXPECT_EQ(Events().StepCount(), steps + 1);
    const testing::DocumentState after = testing::StateOf(*paper);
    EXPECT_NE(after, before);
    // Undo shows the layer it undid: the current layer aside, the first
    // undo and redo give the states before and after the command, and
    // every later round gives those again exactly.
    auto aside = [](testing::DocumentState s) {
      s.current = -1;
      return s;
    };
    ASSERT_TRUE(UndoStep());
    const testing::DocumentState undone = testing::StateOf(*paper);
    EXPECT_EQ(aside(undone), aside(before));
    ASSERT_TRUE(RedoStep());
    const testing::DocumentState redone = testing::StateOf(*paper);
    EXPECT_EQ(aside(redone), aside(after));
    for (int round = 1; round < 3; ++round) {
      ASSERT_TRUE(UndoStep());
      ASSERT_EQ(testing::StateOf(*paper), undone) << "undo " << round;
      ExpectInStep();
      ASSERT_TRUE(RedoStep());
      ASSERT_EQ(testing::StateOf(*paper), redone) << "redo " << round;
      ExpectInStep();
    }
    EXPECT_EQ(Warnings(Text(TextId::EventRecordProblemWarning)), 0);
    EXPECT_EQ(Warnings(Text(TextId::UndoFailedWarning)), 0);
  }
}

// An image turn whose undo cannot have its turned blocks is refused before
// it changes anything: one warning, the record kept, both histories in step.
TEST_F(GeometryPairing, ImageTurnUndoneWithoutMemoryIsRefused) {
  const testing::DocumentState before = testing::StateOf(*paper);
  ASSERT_TRUE(CRotateImageCommand(true).Run(*paper, TCommandContext::Interactive(flow.get())));
  const testing::DocumentState turned = testing::StateOf(*paper);
  const Snapshot record = Snap();
  host.messages.warnings.clear();
  EXPECT_FALSE(UndoStep(MemoryLimits{GetMemoryLimits().maxBlock, MemoryInUse() + 2048}));
  EXPECT_EQ(host.messages.warnings.size(), 1u);
  EXPECT_EQ(testing::StateOf(*paper), turned);
  EXPECT_EQ(Snap(), record);
  ExpectInStep();
  ASSERT_TRUE(UndoStep());
  testing::DocumentState undone = testing::StateOf(*paper);
  undone.current = before.current;
  EXPECT_EQ(undone, before);
  EXPECT_EQ(Warnings(Text(TextId::UndoFailedWarning)), 0);
}

// A command refused at its step or its undo record changes nothing and
// leaves no step: the commands whose record takes what the change removed
// register after the change and take it back exactly. A step undone before
// it stays to redo on both sides.
TEST_F(GeometryPairing, RefusedStepsAndRecordsLeaveTheDocument) {
  for (const GeometryCommand& command : GeometryCommands()) {
    for (const bool atStep : {true, false}) {
      SCOPED_TRACE(::testing::Message() << command.name << (atStep ? ", step" : ", undo record"));
      Fresh(8);
      testing::BuildStartDocument(*paper, flow.get());
      ASSERT_TRUE(CBackgroundColourCommand(0x123456).Run(*paper, TCommandContext::Interactive(nullptr)));  // a step before it
      ASSERT_TRUE(CBackgroundColourCommand(0x654321).Run(*paper, TCommandContext::Interactive(nullptr)));  // and one to redo
      const Snapshot redone = Snap();
      ASSERT_TRUE(UndoStep());
      const testing::DocumentState before = testing::StateOf(*paper);
      const Snapshot record = Snap();
      host.messages.warnings.clear();
      if (atStep)
        Events().SetAppendFilter([](uint8_t category, uint8_t) { return category == evcat::kState; });
      else
        paper->UndoManager()->SetRegisterFilter([](uint8_t) { return false; });
      const bool ok = command.run(*paper, flow.get());
      Events().SetAppendFilter(nullptr);
      paper->UndoManager()->SetRegisterFilter(nullptr);
      EXPECT_FALSE(ok);
      EXPECT_EQ(testing::StateOf(*paper), before);
      EXPECT_EQ(Snap(), record);
      EXPECT_EQ(host.messages.warnings,
                std::vector<std::string>{atStep ? Text(TextId::OutOfMemoryWarning) : Text(TextId::UndoMemoryWarning)});
      ExpectInStep();
      EXPECT_EQ(Undo().RedoCount(), 1);
      EXPECT_EQ(Events().RedoCount(), 1);
      ASSERT_TRUE(RedoStep());
      EXPECT_EQ(Snap(), redone);
      ASSERT_TRUE(UndoStep());
      ASSERT_TRUE(UndoStep());
      EXPECT_EQ(paper->BackgroundColor(), 0xFFFFFFu);
    }
  }
}


// ---- the selection commands -------------------------------------------------------------
// Each command runs recorded on the start document (mask 0 graded, the
// flags off), registers its record, and is undone and redone three times;
// its packet replays with record off on a second start document to the same
// layers, masks and flags.

struct SelectionState {
  testing::DocumentState document;
  uint8_t enabled = 0, outline = 0;
  bool operator==(const SelectionState&) const = default;
};

std::ostream& operator<<(std::ostream& out, const SelectionState& s) {
  return out << s.document << "\n  flags " << int(s.enabled) << "/" << int(s.outline);
}

SelectionState SelectionOf(const TPaper& paper) {
  SelectionState s{testing::StateOf(paper), paper.SelectionEnabled, paper.SelectionOutlineShown};
  s.document.current = 0;  // undo shows the layer a record names
  return s;
}

const TPoint kTriangle[3] = {{5, 5}, {60, 10}, {30, 50}};
const std::vector<TColorRangeEntry> kRangeColours{{0xFF000000u, 1, 60}, {0xFF204060u, 0, 20}};

struct SelectionCommand {
  const char* name;
  std::function<bool(TPaper&, TFlowImage*)> prepare;
  std::function<bool(TPaper&, TFlowImage*)> run;
  uint8_t category, code, kind;
};

bool SelectionOn(TPaper& p, TFlowImage*) {
  p.SelectionEnabled = 1;
  return true;
}

std::vector<SelectionCommand> SelectionCommands() {
  using F = TFlowImage*;
  return {
      {"rectangle, add", nullptr, [](TPaper& p, F f) { return CSelectShapeCommand::Rect(0, {70, 40}, {10, 5}, kCombineAdd).Run(p, TCommandContext::Interactive(f)); }, 10, 16, ukMaskContent},
      {"rectangle over the wide layer", nullptr, [](TPaper& p, F f) { return CSelectShapeCommand::Rect(1, {-20, -10}, {120, 80}, kCombineReplace).Run(p, TCommandContext::Interactive(f)); }, 10, 16, ukMaskContent},
      {"polygon, subtract", nullptr, [](TPaper& p, F f) { return CSelectShapeCommand::Polygon(0, kTriangle, 3, kCombineSubtract).Run(p, TCommandContext::Interactive(f)); }, 10, 18, ukMaskContent},
      {"ellipse, intersect", nullptr, [](TPaper& p, F f) { return CSelectShapeCommand::Ellipse(2, 1, {10, 10}, {70, 50}, kCombineIntersect).Run(p, TCommandContext::Interactive(f)); }, 10, 19, ukMaskContent},
      {"select all", nullptr, [](TPaper& p, F f) { return CSelectAllCommand(1).Run(p, TCommandContext::Interactive(f)); }, 10, 20, ukMaskContent},
      {"cancel", nullptr, [](TPaper& p, F f) { return CCancelSelectionCommand(1).Run(p, TCommandContext::Interactive(f)); }, 10, 1, ukMaskContent},
      {"invert in place", nullptr, [](TPaper& p, F f) { return CInvertSelectionCommand(1).Run(p, TCommandContext::Interactive(f)); }, 10, 3, ukInvertMask},
      {"invert, extended", [](TPaper& p, F f) { return CSelectAllCommand(1).Run(p, TCommandContext::Replay(f)); },
       [](TPaper& p, F f) { return CInvertSelectionCommand(1).Run(p, TCommandContext::Interactive(f)); }, 10, 3, ukMaskContent},
      {"outline on", nullptr, [](TPaper& p, F) { return CSelectionFlagCommand::Outline(true).Run(p, TCommandContext::Interactive(nullptr)); }, 10, 13, ukSelectionFlags},
      {"use on", nullptr, [](TPaper& p, F) { return CSelectionFlagCommand::Use(true).Run(p, TCommandContext::Interactive(nullptr)); }, 10, 14, ukSelectionFlags},
      {"offset", nullptr, [](TPaper& p, F) { return COffsetMaskCommand({7, -3}).Run(p, TCommandContext::Interactive(nullptr)); }, 10, 8, ukShiftMask},
      {"grow by one", nullptr, [](TPaper& p, F f) { return CInflateMaskCommand(1, -1, true, false).Run(p, TCommandContext::Interactive(f)); }, 10, 10, ukMaskContent},
      {"shrink by one", nullptr, [](TPaper& p, F f) { return CInflateMaskCommand(1, 0, false, false).Run(p, TCommandContext::Interactive(f)); }, 10, 10, ukMaskContent},
      {"grow in place", nullptr, [](TPaper& p, F f) { return CInflateMaskCommand(1, -1, true, true).Run(p, TCommandContext::Interactive(f)); }, 10, 10, ukMaskContent},
      {"layer from selection, cut", SelectionOn, [](TPaper& p, F f) { return CLayerFromSelectionCommand(0, -1, 0, false).Run(p, TCommandContext::Interactive(f)); }, 10, 11, ukLayerFromSelection},
      {"layer from selection, scaled", SelectionOn, [](TPaper& p, F f) { return CLayerFromSelectionCommand(2, 0, 1, false).Run(p, TCommandContext::Interactive(f)); }, 10, 24, ukLayerFromSelection},
      {"layer from selection, kept", SelectionOn, [](TPaper& p, F f) { return CLayerFromSelectionCommand(0, -1, 1, true).Run(p, TCommandContext::Interactive(f)); }, 10, 24, ukLayerFromSelection},
      {"expand by 3", nullptr, [](TPaper& p, F) { return CResizeMaskCommand(1, -1, 0, 3, true).Run(p, TCommandContext::Interactive(nullptr)); }, 10, 25, ukMaskContent},
      {"shrink by 2", nullptr, [](TPaper& p, F) { return CResizeMaskCommand(1, 0, 0, 2, false).Run(p, TCommandContext::Interactive(nullptr)); }, 10, 26, ukMaskContent},
      {"colour range of the layer", nullptr, [](TPaper& p, F f) { return CColourRangeCommand(0, kRangeColours, {2, 0}, -1).Run(p, TCommandContext::Interactive(f)); }, 13, 32, ukMaskContent},
      {"colour range of the image", nullptr, [](TPaper& p, F f) { return CColourRangeCommand(2, kRangeColours, {2, 1}, -1).Run(p, TCommandContext::Interactive(f)); }, 13, 32, ukMaskContent},
  };
}

// The (0, 136) packet before the command's coverage: the parameter record
// and the colour list.
bool ColourRangePacket(const CEventMngr& events, std::vector<uint8_t>& block) {
  const uint32_t end = events.CommittedEnd();
  std::vector<uint8_t> bytes(end);
  if (events.ReadAcross(0, bytes.data(), end) != end) return false;
  const EventBytesSpan span(static_cast<const uint8_t*>(bytes.data()), end);
  PacketWalker walker(span, 0, end);
  PacketInfo packet;
  bool found = false;
  while (walker.Next(packet) == PacketStatus::kOk)
    if (packet.category == evcat::kState && packet.code == 136) {
      block.assign(bytes.begin() + packet.position + 2, bytes.begin() + packet.End());
      found = true;
    }
  return found;
}

// What the player does with the packet: the command with its values,
// record off.
bool ReplaySelection(TPaper& p, TFlowImage* f, uint8_t category, uint8_t code,
                     const std::vector<uint8_t>& b, const std::vector<uint8_t>& colours) {
  std::vector<uint8_t> fixed = b;
  fixed.resize(std::max<size_t>(b.size(), 32));
  const uint8_t* d = fixed.data();
  const int32_t layer = GetLE16(d), mask = GetLE16(d + 2);
  const uint32_t value1 = GetLE32(d + 4), value2 = GetLE32(d + 8);
  if (category == evcat::kCoverage && code == 32) {
    TColorRangeParams params;
    std::vector<TColorRangeEntry> list;
    if (colours.size() < 4 ||
        !ReadColorRange(std::span(colours).subspan(4, 20), std::span(colours).subspan(24), params,
                        list))
      return false;
    return CColourRangeCommand(layer, list, params, mask).Run(p, TCommandContext::Replay(f));
  }
  if (category != evcat::kMask) return false;
  namespace ss = evp::select_shape;
  const TPoint a{GetLEInt(d + ss::kX), GetLEInt(d + ss::kY)},
      z{GetLEInt(d + ss::kX2), GetLEInt(d + ss::kY2)};
  switch (code) {
    case 16: return CSelectShapeCommand::Rect(layer, a, z, d[ss::kCombine]).Run(p, TCommandContext::Replay(f));
    case 19: return CSelectShapeCommand::Ellipse(layer, 1, a, z, d[ss::kCombine]).Run(p, TCommandContext::Replay(f));
    case 18: {
      const int32_t count = GetLE16(d + evp::select_polygon::kCount);
      std::vector<TPoint> points;
      for (int32_t i = 0; i < count && 8 + 8 * size_t(i) + 8 <= b.size(); ++i)
        points.push_back({GetLEInt(b.data() + 8 + 8 * i), GetLEInt(b.data() + 12 + 8 * i)});
      return CSelectShapeCommand::Polygon(layer, points.data(), int32_t(points.size()), d[evp::select_polygon::kCombine]).Run(p, TCommandContext::Replay(f));
    }
    case 20: return CSelectAllCommand(layer).Run(p, TCommandContext::Replay(f));
    case 1: return CCancelSelectionCommand(layer).Run(p, TCommandContext::Replay(f));
    case 3: return CInvertSelectionCommand(layer).Run(p, TCommandContext::Replay(f));
    case 13: return CSelectionFlagCommand::Outline((value1 & 0xFFFF) != 0).Run(p, TCommandContext::Replay(nullptr)) == ((value1 & 0xFFFF) != 0);
    case 14: return CSelectionFlagCommand::Use((value1 >> 16) != 0).Run(p, TCommandContext::Replay(nullptr)) == ((value1 >> 16) != 0);
    case 8: return COffsetMaskCommand({int32_t(value1), int32_t(value2)}).Run(p, TCommandContext::Replay(nullptr));
    case 10:
      return value1 ? CInflateMaskCommand(layer, mask, value2 != 0, false).Run(p, TCommandContext::Replay(f))
                    : CInflateMaskCommand(layer, mask, value2 != 0, true).Run(p, TCommandContext::Replay(f));
    case 11: return CLayerFromSelectionCommand(layer, mask, 0, false).Run(p, TCommandContext::Replay(f));
    case 24: return CLayerFromSelectionCommand(layer, mask, uint8_t(value1), value2 != 0).Run(p, TCommandContext::Replay(f));
    case 25: return CResizeMaskCommand(layer, mask, uint16_t(value2 >> 16), int32_t(value2 & 0xFFFF), true).Run(p, TCommandContext::Replay(nullptr));
    case 26: return CResizeMaskCommand(layer, mask, uint16_t(value2 >> 16), int32_t(value2 & 0xFFFF), false).Run(p, TCommandContext::Replay(nullptr));
  }
  return false;
}

class SelectionPairing : public Pairing {
 protected:
  void Start(int32_t depth = 8) {
    Fresh(depth);
    window.stroke = &stroke;
    stroke.SetOpacity(0.25f);
    testing::BuildStartDocument(*paper, flow.get());
  }
  TStroke stroke{4};
};

TEST_F(SelectionPairing, EveryCommandUndoesRedoesAndReplays) {
  for (const SelectionCommand& command : SelectionCommands()) {
    SCOPED_TRACE(command.name);
    Start();
    if (command.prepare) {
      ASSERT_TRUE(command.prepare(*paper, flow.get()));
    }
    const SelectionState before = SelectionOf(*paper);
    const int32_t steps = Events().StepCount();
    ASSERT_TRUE(command.run(*paper, flow.get()));
    EXPECT_EQ(stroke.Opacity(), 0.25f);
    ASSERT_EQ(Undo().UndoCount(), 1);
    EXPECT_EQ(Undo().UndoList().Get(0)->Kind, command.kind);
    EXPECT_EQ(Events().StepCount(), steps + 1);
    const SelectionState after = SelectionOf(*paper);
    EXPECT_NE(after, before);
    PacketInfo info;
    std::vector<uint8_t> block, colours;
    ASSERT_TRUE(testing::LastCommandPacket(Events(), info, block));
    EXPECT_EQ(info.category, command.category);
    EXPECT_EQ(info.code, command.code);
    if (info.category == evcat::kCoverage) {
      ASSERT_TRUE(ColourRangePacket(Events(), colours));
    }

    // Undo gives the masks and layers back; the two flags only the flag
    // records hold (the commands that make a selection leave them on).
    const bool flags = command.kind == ukSelectionFlags;
    auto undone = [&](SelectionState s) {
      if (!flags) {
        s.enabled = before.enabled;
        s.outline = before.outline;
      }
      return s;
    };
    for (int round = 0; round < 3; ++round) {
      ASSERT_TRUE(UndoStep()) << "undo " << round;
      ASSERT_EQ(undone(SelectionOf(*paper)), before) << "undo " << round;
      ExpectInStep();
      ASSERT_TRUE(RedoStep()) << "redo " << round;
      ASSERT_EQ(SelectionOf(*paper), after) << "redo " << round;
      ExpectInStep();
    }
    EXPECT_EQ(host.messages.warnings, std::vector<std::string>{});

    testing::FakeDrawWindow window2;
    TStroke stroke2(4);
    window2.stroke = &stroke2;
    std::unique_ptr<TPaper> replay = TPaper::Create(&window2);
    ASSERT_TRUE(replay);
    TFlowImage flow2(replay.get());
    window2.flow = &flow2;
    ASSERT_TRUE(replay->NewCanvas("", &flow2, 96, 64, 350, false, false));
    testing::BuildStartDocument(*replay, &flow2);
    if (command.prepare) {
      ASSERT_TRUE(command.prepare(*replay, &flow2));
    }
    const int32_t replaySteps = replay->EventManager().StepCount();
    ASSERT_TRUE(ReplaySelection(*replay, &flow2, info.category, info.code, block, colours));
    EXPECT_EQ(SelectionOf(*replay), after);
    EXPECT_EQ(replay->EventManager().StepCount(), replaySteps);  // nothing recorded on replay
  }
}

// A command refused at its step or at its undo record changes nothing and
// leaves no step; a step undone before it stays to redo on both sides.
TEST_F(SelectionPairing, RefusedStepsAndRecordsLeaveTheDocument) {
  for (const SelectionCommand& command : SelectionCommands()) {
    for (const bool atStep : {true, false}) {
      SCOPED_TRACE(::testing::Message() << command.name << (atStep ? ", step" : ", undo record"));
      Start();
      if (command.prepare) {
        ASSERT_TRUE(command.prepare(*paper, flow.get()));
      }
      ASSERT_TRUE(CBackgroundColourCommand(0x123456).Run(*paper, TCommandContext::Interactive(nullptr)));  // a step before it
      ASSERT_TRUE(CBackgroundColourCommand(0x654321).Run(*paper, TCommandContext::Interactive(nullptr)));  // and one to redo
      const Snapshot redone = Snap();
      ASSERT_TRUE(UndoStep());
      const SelectionState before = SelectionOf(*paper);
      const Snapshot record = Snap();
      host.messages.warnings.clear();
      if (atStep)
        Events().SetAppendFilter([](uint8_t category, uint8_t) { return category == evcat::kState; });
      else
        paper->UndoManager()->SetRegisterFilter([](uint8_t) { return false; });
      const bool ok = command.run(*paper, flow.get());
      Events().SetAppendFilter(nullptr);
      paper->UndoManager()->SetRegisterFilter(nullptr);
      EXPECT_FALSE(ok);
      EXPECT_EQ(SelectionOf(*paper), before);
      EXPECT_EQ(Snap(), record);
      EXPECT_EQ(Events().StepCount(), record.steps);
      ExpectInStep();
      EXPECT_EQ(Undo().RedoCount(), 1);
      EXPECT_EQ(Events().RedoCount(), 1);
      ASSERT_TRUE(RedoStep());
      EXPECT_EQ(Snap(), redone);
      ASSERT_TRUE(UndoStep());
      ASSERT_TRUE(UndoStep());
      EXPECT_EQ(paper->BackgroundColor(), 0xFFFFFFu);
    }
  }
}

// ---- the clipboard commands -------------------------------------------------------------
// The paste commands and the cut run recorded on the start document, are
// undone and redone three times, and replay with record off, from what
// their packet carries (the picture, attributes and name of an image
// packet; the layer and mask of the cut), to the same document.

// A picture of w × h with a pattern of partly transparent pixels.
std::unique_ptr<TMTC> Picture(int32_t w, int32_t h) {
  auto picture = std::make_unique<TMTC>(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      *PixelAddress32(*picture, x, y) = uint32_t((x * 7 + y * 3) & 0xFF) << 24 |
                                        uint32_t(x * 5) << 16 | uint32_t(y * 9) << 8 | 0x40;
  return picture;
}

// The record of a copied layer: block 150 × 110 with the canvas at (30, 20),
// multiply, density 200, shown, transparency protected.
SLayerAttr CopiedLayerAttr() {
  SLayerAttr a;
  a.Flags = kLayerAttrClipboard | kLayerAttrVisible | kLayerAttrProtectAlpha | kLayerAttrExtended;
  a.BlendRow = 0;
  a.Density = 200;
  a.BlockWidth = 150;
  a.BlockHeight = 110;
  a.WindowX = 30;
  a.WindowY = 20;
  a.WindowWidth = 96;
  a.WindowHeight = 64;
  return a;
}

// What the player reads of an image packet: the picture (rows from the
// top), the attribute record and the name; false for a malformed packet.
bool ReadImagePacket(const std::vector<uint8_t>& b, int32_t& layer, TMTC& picture,
                     std::optional<SLayerAttr>& attributes, std::string& name) {
  namespace id = evp::image_data;
  if (b.size() < id::kBlock) return false;
  layer = GetLE16(b.data() + id::kLayer);
  const int32_t w = GetLEInt(b.data() + id::kWidth), h = GetLEInt(b.data() + id::kHeight);
  const size_t nameLength = GetLE16(b.data() + id::kNameLength);
  const size_t pixelBytes = GetLE32(b.data() + id::kPixelBytes);
  size_t at = id::kBlock;
  if (b[id::kHasAttributes]) {
    if (b.size() < at + id::kAttributeSize) return false;
    attributes = LoadLayerAttr(b.data() + at);
    at += id::kAttributeSize;
  }
  if (b.size() < at + nameLength) return false;
  std::string bytes(b.begin() + at, b.begin() + at + nameLength);
  name = CodePageToUtf8(bytes.substr(0, bytes.find('\0')));
  at += nameLength;
  if (w <= 0 || h <= 0 || pixelBytes != size_t(w) * h * 4 || b.size() < at + pixelBytes ||
      !picture.Resize(w, h))
    return false;
  for (int32_t y = 0; y < h; ++y)
    std::memcpy(PixelAddress32(picture, 0, y), b.data() + at + size_t(y) * w * 4, size_t(w) * 4);
  return true;
}

// What the player does with a clipboard command's packet, record off.
bool ReplayClipboardPacket(TPaper& p, TFlowImage* f, const PacketInfo& info,
                           const std::vector<uint8_t>& b) {
  if (info.category == evcat::kLayer && info.code == 9 && b.size() >= 4)
    return CCutSelectionCommand(GetLE16(b.data()), GetLE16(b.data() + 2)).Run(p, TCommandContext::Replay(f));
  if (info.category != evcat::kPixels) return false;
  int32_t layer = 0;
  TMTC picture;
  std::optional<SLayerAttr> attributes;
  std::string name;
  if (!ReadImagePacket(b, layer, picture, attributes, name)) return false;
  const SLayerAttr* a = attributes ? &*attributes : nullptr;
  if (info.code == 1) return CPasteAsNewLayerCommand(picture, a, name).Run(p, TCommandContext::Replay(f));
  if (info.code == 0) return CPasteIntoLayerCommand(layer, picture, a, name).Run(p, TCommandContext::Replay(f));
  return false;
}

struct ClipboardCommand {
  const char* name;
  std::function<bool(TPaper&, TFlowImage*)> run;
  uint8_t category, code, kind;
  // The layer whose attributes the command sets and undo leaves (-1: none).
  int32_t attributesStay = -1;
};

std::vector<ClipboardCommand> ClipboardCommands() {
  using F = TFlowImage*;
  return {
      {"paste a small picture as a layer", [](TPaper& p, F f) { return CPasteAsNewLayerCommand(*Picture(40, 30), nullptr, testing::kNameIgnored).Run(p, TCommandContext::Interactive(f)); }, 12, 1, ukPasteAsNewLayer},
      {"paste a large picture as a layer", [](TPaper& p, F f) { return CPasteAsNewLayerCommand(*Picture(130, 20), nullptr, {}).Run(p, TCommandContext::Interactive(f)); }, 12, 1, ukPasteAsNewLayer},
      {"paste a copied layer", [](TPaper& p, F f) { const SLayerAttr a = CopiedLayerAttr(); return CPasteAsNewLayerCommand(*Picture(150, 110), &a, testing::kNameCopy).Run(p, TCommandContext::Interactive(f)); }, 12, 1, ukPasteAsNewLayer},
      {"paste into a layer", [](TPaper& p, F f) { return CPasteIntoLayerCommand(2, *Picture(120, 20), nullptr, {}).Run(p, TCommandContext::Interactive(f)); }, 12, 0, ukPasteIntoLayer},
      {"paste into a layer with attributes", [](TPaper& p, F f) { const SLayerAttr a = CopiedLayerAttr(); return CPasteIntoLayerCommand(1, *Picture(50, 150), &a, testing::kNamePasted).Run(p, TCommandContext::Interactive(f)); }, 12, 0, ukPasteIntoLayer, 1},
      {"cut the selection", [](TPaper& p, F f) { p.SelectionEnabled = 1; return CCutSelectionCommand(0, -1).Run(p, TCommandContext::Interactive(f)); }, 4, 9, ukAlpha},
      {"cut the selection from the wide layer", [](TPaper& p, F f) { p.SelectionEnabled = 1; return CCutSelectionCommand(1, 0).Run(p, TCommandContext::Interactive(f)); }, 4, 9, ukAlpha},
  };
}

class ClipboardPairing : public Pairing {
 protected:
  void Start() {
    Fresh(8);
    testing::BuildStartDocument(*paper, flow.get());
  }
};

TEST_F(ClipboardPairing, EveryCommandUndoesRedoesAndReplays) {
  for (const ClipboardCommand& command : ClipboardCommands()) {
    SCOPED_TRACE(command.name);
    Start();
    window.selectionCopies.clear();
    const SelectionState before = SelectionOf(*paper);
    const int32_t steps = Events().StepCount();
    ASSERT_TRUE(command.run(*paper, flow.get()));
    ASSERT_EQ(Undo().UndoCount(), 1);
    EXPECT_EQ(Undo().UndoList().Get(0)->Kind, command.kind);
    EXPECT_EQ(Events().StepCount(), steps + 1);
    EXPECT_EQ(window.selectionCopies.size(), command.category == evcat::kLayer ? 1u : 0u);
    const SelectionState after = SelectionOf(*paper);
    EXPECT_NE(after, before);
    PacketInfo info;
    std::vector<uint8_t> block;
    ASSERT_TRUE(testing::LastCommandPacket(Events(), info, block));
    EXPECT_EQ(info.category, command.category);
    EXPECT_EQ(info.code, command.code);

    // Undo gives the pixels back; the attributes a paste into a layer set
    // are not part of its pixel record, the cut leaves selection use on and
    // the name counter only grows.
    auto undone = [&](SelectionState s) {
      s.enabled = before.enabled;
      s.document.nameCounter = before.document.nameCounter;
      if (command.attributesStay >= 0) {
        testing::LayerState& l = s.document.layers[size_t(command.attributesStay)];
        const testing::LayerState& b = before.document.layers[size_t(command.attributesStay)];
        l.window = b.window;
        l.name = b.name;
        l.visible = b.visible;
        l.density = b.density;
        l.protect = b.protect;
        l.row = b.row;
      }
      return s;
    };
    for (int round = 0; round < 3; ++round) {
      ASSERT_TRUE(UndoStep()) << "undo " << round;
      ASSERT_EQ(undone(SelectionOf(*paper)), before) << "undo " << round;
      ExpectInStep();
      ASSERT_TRUE(RedoStep()) << "redo " << round;
      ASSERT_EQ(SelectionOf(*paper), after) << "redo " << round;
      ExpectInStep();
    }
    EXPECT_EQ(host.messages.warnings, std::vector<std::string>{});

    testing::FakeDrawWindow window2;
    window2.copySelection = false;  // a replay never needs the clipboard
    std::unique_ptr<TPaper> replay = TPaper::Create(&window2);
    ASSERT_TRUE(replay);
    TFlowImage flow2(replay.get());
    window2.flow = &flow2;
    ASSERT_TRUE(replay->NewCanvas("", &flow2, 96, 64, 350, false, false));
    testing::BuildStartDocument(*replay, &flow2);
    replay->SelectionEnabled = paper->SelectionEnabled;
    const int32_t replaySteps = replay->EventManager().StepCount();
    ASSERT_TRUE(ReplayClipboardPacket(*replay, &flow2, info, block));
    EXPECT_EQ(SelectionOf(*replay), after);
    EXPECT_EQ(replay->EventManager().StepCount(), replaySteps);  // nothing recorded on replay
    EXPECT_TRUE(window2.selectionCopies.empty());
  }
}

// A command refused at its step or at its undo record changes nothing and
// leaves no step; a step undone before it stays to redo on both sides.
TEST_F(ClipboardPairing, RefusedStepsAndRecordsLeaveTheDocument) {
  for (const ClipboardCommand& command : ClipboardCommands()) {
    for (const bool atStep : {true, false}) {
      SCOPED_TRACE(::testing::Message() << command.name << (atStep ? ", step" : ", undo record"));
      Start();
      paper->SelectionEnabled = 1;
      ASSERT_TRUE(CBackgroundColourCommand(0x123456).Run(*paper, TCommandContext::Interactive(nullptr)));  // a step before it
      ASSERT_TRUE(CBackgroundColourCommand(0x654321).Run(*paper, TCommandContext::Interactive(nullptr)));  // and one to redo
      const Snapshot redone = Snap();
      ASSERT_TRUE(UndoStep());
      const SelectionState before = SelectionOf(*paper);
      const Snapshot record = Snap();
      host.messages.warnings.clear();
      if (atStep)
        Events().SetAppendFilter([](uint8_t category, uint8_t) { return category == evcat::kState; });
      else
        paper->UndoManager()->SetRegisterFilter([](uint8_t) { return false; });
      const bool ok = command.run(*paper, flow.get());
      Events().SetAppendFilter(nullptr);
      paper->UndoManager()->SetRegisterFilter(nullptr);
      EXPECT_FALSE(ok);
      EXPECT_EQ(SelectionOf(*paper), before);
      EXPECT_EQ(Snap(), record);
      ExpectInStep();
      EXPECT_EQ(Undo().RedoCount(), 1);
      EXPECT_EQ(Events().RedoCount(), 1);
      ASSERT_TRUE(RedoStep());
      EXPECT_EQ(Snap(), redone);
      ASSERT_TRUE(UndoStep());
      ASSERT_TRUE(UndoStep());
      EXPECT_EQ(paper->BackgroundColor(), 0xFFFFFFu);
    }
  }
}

// ---- the fills ----------------------------------------------------------------------------
// Each fill runs recorded on the start document (mask 0 graded and current,
// so the bucket fills stay inside it), registers its one record and is
// undone and redone three times; its packet replays with record off on a
// second start document (the coverage fills from the coverage the packet
// carries) to the same layers, masks and flags.

struct FillCommand {
  const char* name;
  bool composite;  // "fillTarget" and "wandTarget" set
  std::function<bool(TPaper&, TFlowImage*)> run;
  uint8_t category, code, kind;
};

std::vector<FillCommand> FillCommands() {
  using F = TFlowImage*;
  return {
      {"fill layer", false, [](TPaper& p, F f) { return CFillLayerCommand(0, 0x336699, true).Run(p, TCommandContext::Interactive(f)); }, 6, 0, ukFill},
      {"gradation", false, [](TPaper& p, F f) { return CGradationFillCommand(2, {3.4f, 5}, {80.6f, 40}, false).Run(p, TCommandContext::Interactive(f)); }, 6, 2, ukFill},
      {"rectangle", false, [](TPaper& p, F f) { return CFillRectCommand(0, {70, 40}, {10, 5}, true).Run(p, TCommandContext::Interactive(f)); }, 6, 1, ukFill},
      {"polygon", false, [](TPaper& p, F f) { return CFillPolygonCommand(2, kTriangle, 3).Run(p, TCommandContext::Interactive(f)); }, 6, 4, ukFill},
      {"ellipse on the wide layer", false, [](TPaper& p, F f) { return CFillEllipseCommand(1, 0, {-20, -10}, {60, 50}).Run(p, TCommandContext::Interactive(f)); }, 6, 6, ukFill},
      {"layer alpha", false, [](TPaper& p, F f) { return CLayerAlphaCommand::Fill(2, 90).Run(p, TCommandContext::Interactive(f)); }, 4, 24, ukAlpha},
      {"inverted alpha", false, [](TPaper& p, F f) { return CLayerAlphaCommand::Invert(1).Run(p, TCommandContext::Interactive(f)); }, 4, 25, ukInvertAlpha},
      {"selection to alpha", false, [](TPaper& p, F f) { return CLayerAlphaCommand::FromSelection(0, -1).Run(p, TCommandContext::Interactive(f)); }, 10, 21, ukAlpha},
      {"bucket fill", false, [](TPaper& p, F f) { return CBucketFillCommand(0, {50, 30}, false, false).Run(p, TCommandContext::Interactive(f)); }, 13, 0, ukFill},
      {"bucket fill, soft erase", false, [](TPaper& p, F f) { return CBucketFillCommand(2, {30, 20}, true, true).Run(p, TCommandContext::Interactive(f)); }, 13, 4, ukFill},
      {"bucket fill on the composite", true, [](TPaper& p, F f) { return CBucketFillCommand(0, {50, 30}, false, false).Run(p, TCommandContext::Interactive(f)); }, 13, 2, ukReplaceLayer},
      {"erase on the composite", true, [](TPaper& p, F f) { return CBucketFillCommand(2, {40, 30}, true, true).Run(p, TCommandContext::Interactive(f)); }, 13, 5, ukReplaceLayer},
      {"wand", false, [](TPaper& p, F f) { return CMagicWandCommand(0, {50, 30}, kCombineAdd, false).Run(p, TCommandContext::Interactive(f)); }, 13, 3, ukMaskContent},
      {"wand on the composite", true, [](TPaper& p, F f) { return CMagicWandCommand(2, {10, 10}, kCombineIntersect, true).Run(p, TCommandContext::Interactive(f)); }, 13, 3, ukMaskContent},
      {"coverage selection", false, [](TPaper& p, F f) {
         p.LoadFlowImage(*f, 1, true);
         f->Channel.FillRect({40, 30, 50, 20}, 170);
         return CSelectCoverageCommand(1, {45, 35}, kCombineSubtract, true).Run(p, TCommandContext::Interactive(f));
       }, 13, 1, ukMaskContent},
  };
}

// What the player does with a fill packet: the command with its values,
// record off; a coverage packet's channel unpacked into the work channel
// first.
bool ReplayFill(TPaper& p, TFlowImage* f, uint8_t category, uint8_t code,
                const std::vector<uint8_t>& b) {
  const uint8_t* d = b.data();
  const int32_t layer = GetLE16(d);
  auto at = [&](uint32_t offset) { return TPoint{GetLEInt(d + offset), GetLEInt(d + offset + 4)}; };
  if (category == evcat::kFill) {
    namespace fl = evp::fill;
    const TPoint a = at(fl::kX1), z = at(fl::kX2);
    switch (code) {
      case 0: return CFillLayerCommand(layer, GetLE32(d + fl::kValue), false).Run(p, TCommandContext::Replay(f));
      case 1: return CFillRectCommand(layer, a, z, false).Run(p, TCommandContext::Replay(f));
      case 2: return CGradationFillCommand(layer, {float(a.x), float(a.y)}, {float(z.x), float(z.y)}, false).Run(p, TCommandContext::Replay(f));
      case 6: return CFillEllipseCommand(layer, 1, a, z).Run(p, TCommandContext::Replay(f));
      case 4: {
        std::vector<TPoint> points;
        for (int32_t i = 0; i < GetLE16(d + evp::polygon_fill::kCount); ++i)
          points.push_back(at(evp::polygon_fill::kBlock + 8 * uint32_t(i)));
        return CFillPolygonCommand(layer, points.data(), int32_t(points.size())).Run(p, TCommandContext::Replay(f));
      }
    }
    return false;
  }
  if (category == evcat::kLayer) {
    if (code == 24) return CLayerAlphaCommand::Fill(layer, uint8_t(GetLE16(d + 2))).Run(p, TCommandContext::Replay(f));
    if (code == 25) return CLayerAlphaCommand::Invert(layer).Run(p, TCommandContext::Replay(f));
    return false;
  }
  if (category == evcat::kMask) return code == 21 && CLayerAlphaCommand::FromSelection(layer, GetLE16(d + 2)).Run(p, TCommandContext::Replay(f));
  if (category != evcat::kCoverage) return false;
  const bool extended = code == 2 || code == 3 || code == 5;
  namespace cv = evp::coverage;
  namespace cx = evp::coverage_ex;
  const uint32_t rect = extended ? cx::kLeft : cv::kLeft;
  const int32_t left = GetLEInt(d + rect), top = GetLEInt(d + rect + 4);
  const int32_t width = GetLEInt(d + rect + 8), height = GetLEInt(d + rect + 12);
  const uint32_t packed = GetLE32(d + rect + 24);
  const uint32_t block = extended ? cx::kBlock : cv::kBlock;
  std::vector<uint8_t> pixels(size_t(width) * size_t(height));
  uint32_t unpacked = 0;
  if (Unpack(d + block, packed, pixels.data(), uint32_t(pixels.size()), unpacked) != UnpackStatus::kOk ||
      unpacked != pixels.size())
    return false;
  f->GrowTo({left + width, top + height});
  p.LoadFlowImage(*f, layer, true);
  for (int32_t y = 0; y < height; ++y)
    std::memcpy(PixelAddress8(f->Channel, left, top + y), pixels.data() + size_t(y) * size_t(width), size_t(width));
  const bool antiAlias = d[extended ? cx::kOptionFlag : cv::kOptionFlag] != 0;
  const uint8_t combine = d[extended ? cx::kCombine : cv::kCombine];
  switch (code) {
    case 0: case 4: return CPaintCoverageCommand(layer, at(cv::kSeedX), antiAlias, code == 4).Run(p, TCommandContext::Replay(f));
    case 1: return CSelectCoverageCommand(layer, at(cv::kSeedX), combine, antiAlias).Run(p, TCommandContext::Replay(f));
    case 2: case 5: {
      const TPoint c = at(cx::kCX);
      return CPaintCoverageCommand::Enlarged(layer, at(cx::kAX), at(cx::kBX), {c.x, c.y}, antiAlias, code == 5).Run(p, TCommandContext::Replay(f));
    }
    case 3: {
      const TPoint c = at(cx::kCX);
      return CSelectCoverageCommand::At(layer, at(cx::kAX), at(cx::kBX), {c.x, c.y}, combine, antiAlias).Run(p, TCommandContext::Replay(f));
    }
  }
  return false;
}

class FillPairing : public Pairing {
 protected:
  void Start(bool composite) {
    Fresh(8, 128);  // the extended coverage block is 72 bytes
    window.stroke = &stroke;
    stroke.SetColor(0x00C02040);
    stroke.SetOpacity(0.75f);
    host.settings.WriteInt("config", "fillTarget", composite ? 1 : 0);
    host.settings.WriteInt("config", "wandTarget", composite ? 1 : 0);
    host.settings.WriteInt("config", "fillLimit", 60);
    host.toolWindow.currentGradationSlots = &gradation->Stops();
    testing::BuildStartDocument(*paper, flow.get());
  }
  TStroke stroke{4};
  std::unique_ptr<CGradObj> gradation = CGradObj::CreateTwoColor(0x102030, 0xF0E0D0, "g");
};

TEST_F(FillPairing, EveryCommandUndoesRedoesAndReplays) {
  for (const FillCommand& command : FillCommands()) {
    SCOPED_TRACE(command.name);
    Start(command.composite);
    const SelectionState before = SelectionOf(*paper);
    const int32_t steps = Events().StepCount();
    ASSERT_TRUE(command.run(*paper, flow.get()));
    EXPECT_EQ(stroke.Color(), 0x00C02040u);
    EXPECT_FALSE(stroke.UseGradation());
    ASSERT_EQ(Undo().UndoCount(), 1);
    EXPECT_EQ(Undo().UndoList().Get(0)->Kind, command.kind);
    EXPECT_EQ(Events().StepCount(), steps + 1);
    const SelectionState after = SelectionOf(*paper);
    EXPECT_NE(after, before);
    PacketInfo info;
    std::vector<uint8_t> block;
    ASSERT_TRUE(testing::LastCommandPacket(Events(), info, block));
    EXPECT_EQ(info.category, command.category);
    EXPECT_EQ(info.code, command.code);

    const bool mask = command.kind == ukMaskContent;
    auto undone = [&](SelectionState s) {
      if (mask) {
        s.enabled = before.enabled;
        s.outline = before.outline;
      }
      return s;
    };
    for (int round = 0; round < 3; ++round) {
      ASSERT_TRUE(UndoStep()) << "undo " << round;
      ASSERT_EQ(undone(SelectionOf(*paper)), before) << "undo " << round;
      ExpectInStep();
      ASSERT_TRUE(RedoStep()) << "redo " << round;
      ASSERT_EQ(SelectionOf(*paper), after) << "redo " << round;
      ExpectInStep();
    }
    EXPECT_EQ(host.messages.warnings, std::vector<std::string>{});

    testing::FakeDrawWindow window2;
    TStroke stroke2(4);
    stroke2.SetColor(0x00C02040);
    stroke2.SetOpacity(0.75f);
    window2.stroke = &stroke2;
    std::unique_ptr<TPaper> replay = TPaper::Create(&window2);
    ASSERT_TRUE(replay);
    TFlowImage flow2(replay.get());
    window2.flow = &flow2;
    ASSERT_TRUE(replay->NewCanvas("", &flow2, 96, 64, 350, false, false));
    testing::BuildStartDocument(*replay, &flow2);
    const int32_t replaySteps = replay->EventManager().StepCount();
    ASSERT_TRUE(ReplayFill(*replay, &flow2, info.category, info.code, block));
    EXPECT_EQ(SelectionOf(*replay), after);
    EXPECT_EQ(replay->EventManager().StepCount(), replaySteps);  // nothing recorded on replay
    EXPECT_EQ(replay->UndoManager()->UndoCount(), 0);
  }
}

// A fill refused at its step or at its undo record changes nothing and
// leaves no step; a step undone before it stays to redo on both sides.
TEST_F(FillPairing, RefusedStepsAndRecordsLeaveTheDocument) {
  for (const FillCommand& command : FillCommands()) {
    for (const bool atStep : {true, false}) {
      SCOPED_TRACE(::testing::Message() << command.name << (atStep ? ", step" : ", undo record"));
      Start(command.composite);
      ASSERT_TRUE(CBackgroundColourCommand(0x123456).Run(*paper, TCommandContext::Interactive(nullptr)));  // a step before it
      ASSERT_TRUE(CBackgroundColourCommand(0x654321).Run(*paper, TCommandContext::Interactive(nullptr)));  // and one to redo
      const Snapshot redone = Snap();
      ASSERT_TRUE(UndoStep());
      const SelectionState before = SelectionOf(*paper);
      const Snapshot record = Snap();
      host.messages.warnings.clear();
      if (atStep)
        Events().SetAppendFilter([](uint8_t category, uint8_t) { return category == evcat::kState; });
      else
        paper->UndoManager()->SetRegisterFilter([](uint8_t) { return false; });
      const bool ok = command.run(*paper, flow.get());
      Events().SetAppendFilter(nullptr);
      paper->UndoManager()->SetRegisterFilter(nullptr);
      EXPECT_FALSE(ok);
      EXPECT_EQ(SelectionOf(*paper), before);
      EXPECT_EQ(Snap(), record);
      EXPECT_EQ(stroke.Color(), 0x00C02040u);
      EXPECT_FALSE(stroke.UseGradation());
      ExpectInStep();
      EXPECT_EQ(Undo().RedoCount(), 1);
      EXPECT_EQ(Events().RedoCount(), 1);
      ASSERT_TRUE(RedoStep());
      EXPECT_EQ(Snap(), redone);
      ASSERT_TRUE(UndoStep());
      ASSERT_TRUE(UndoStep());
      EXPECT_EQ(paper->BackgroundColor(), 0xFFFFFFu);
    }
  }
}

}  // namespace
}  // namespace kp
