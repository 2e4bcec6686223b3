// The command objects (document/commands/): the window's entry and the
// player run the same object, the one through its arguments, the other
// through its packet.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "document/commands/command.h"
#include "document/commands/layer_blend_mode.h"
#include "document/commands/layer_density.h"
#include "document/commands/layer_dither.h"
#include "document/commands/layer_list.h"
#include "document/commands/layer_merge.h"
#include "document/commands/layer_visible.h"
#include "document/commands/mask_list.h"
#include "document/commands/protect_alpha.h"
#include "document/commands/rename_layer.h"
#include "document/commands/rename_mask.h"
#include "document/commands/selection.h"
#include "document/flow_image.h"
#include "document/layer.h"
#include "document/mask.h"
#include "document/maskmngr.h"
#include "document/replay_objects.h"
#include "document/paper.h"
#include "events/event_mngr.h"
#include "events/packet_codecs_mask.h"
#include "events/packet_codes.h"
#include "events/packet_format.h"
#include "paint/gradation.h"
#include "testing/document/document_state.h"
#include "testing/events/packet_samples.h"
#include "testing/document/paper_fixture.h"
#include "testing/events/recording_fixture.h"

namespace kp {
namespace {

// A second document of 32 x 24 in a window of its own, for a command made
// from a packet to replay on.
struct SOtherDocument {
  testing::FakeDrawWindow window;
  std::unique_ptr<TPaper> paper;
  std::unique_ptr<TFlowImage> flow;

  bool Make() {
    paper = TPaper::Create(&window);
    if (!paper) return false;
    flow = std::make_unique<TFlowImage>(paper.get());
    window.paper = paper.get();
    window.flow = flow.get();
    return paper->NewCanvas("/pictures/other.kpi", flow.get(), 32, 24, 350, false, false);
  }
};

class CommandObjects : public testing::PaperTest {
 protected:
  // The one packet of a kind written since from; fails the test otherwise.
  testing::Packet OnlyPacket(uint32_t from, testing::Kind kind) {
    CEventMngr& events = paper->EventManager();
    std::vector<testing::Packet> found;
    for (testing::Packet& p : testing::PacketsOf(events, from, events.WritePos()))
      if (p.kind() == kind) found.push_back(std::move(p));
    EXPECT_EQ(found.size(), 1u);
    return found.empty() ? testing::Packet{} : found.front();
  }
};

// A rename through the window's entry records its packet and undo record;
// the packet, made into its command through the table, renames the layer
// of another document the same way without recording there; undo and redo
// of the first document go through the record the command registered.
TEST_F(CommandObjects, RenameRunsFromItsEntryAndFromItsPacket) {
  NewDocument(32, 24);
  const std::string before = paper->LayerAt(0)->Name;
  const uint32_t from = paper->EventManager().WritePos();
  ASSERT_TRUE(CRenameLayerCommand(0, "ink").Run(*paper, TCommandContext::Interactive(flow.get())));
  EXPECT_EQ(paper->LayerAt(0)->Name, "ink");
  const testing::Packet packet = OnlyPacket(from, {evcat::kLayer, 19});

  const TCommandRow* row = FindCommandRow(evcat::kLayer, 19);
  ASSERT_NE(row, nullptr);
  std::unique_ptr<IDocumentCommand> replayed = row->fromPacket(packet.bytes);
  ASSERT_TRUE(replayed);
  EXPECT_EQ(replayed->Changes(), uint32_t{kChangesLayerList});

  SOtherDocument o;
  ASSERT_TRUE(o.Make());
  TPaper* other = o.paper.get();
  TFlowImage& otherFlow = *o.flow;
  const uint32_t otherEnd = other->EventManager().WritePos();
  ASSERT_TRUE(replayed->Run(*other, TCommandContext::Replay(&otherFlow)));
  EXPECT_EQ(other->LayerAt(0)->Name, "ink");
  EXPECT_EQ(other->EventManager().WritePos(), otherEnd) << "a replay records nothing";
  EXPECT_EQ(o.window.layerListRedraws, 1);

  TRectLTRB rect;
  ASSERT_TRUE(paper->Undo(flow.get(), 0, rect));
  EXPECT_EQ(paper->LayerAt(0)->Name, before);
  ASSERT_TRUE(paper->Redo(flow.get(), 0, rect));
  EXPECT_EQ(paper->LayerAt(0)->Name, "ink");
}

// What the command refuses: bytes its codec refuses make no command; a
// layer the document lacks changes and records nothing. The record's
// markers are no command's: the player reads them itself.
TEST_F(CommandObjects, RefusedPacketsAndLayersChangeNothing) {
  NewDocument(32, 24);
  const TCommandRow* row = FindCommandRow(evcat::kLayer, 19);
  ASSERT_NE(row, nullptr);
  const std::vector<uint8_t> shortBytes(2, 0);
  EXPECT_EQ(row->fromPacket(shortBytes), nullptr);

  const std::string before = paper->LayerAt(0)->Name;
  const uint32_t end = paper->EventManager().WritePos();
  const int32_t steps = paper->EventManager().StepCount();
  EXPECT_FALSE(CRenameLayerCommand(1, "ink").Run(*paper, TCommandContext::Interactive(flow.get())));
  EXPECT_EQ(paper->LayerAt(0)->Name, before);
  EXPECT_EQ(paper->EventManager().WritePos(), end);
  EXPECT_EQ(paper->EventManager().StepCount(), steps);

  EXPECT_EQ(FindCommandRow(evcat::kImage, CodeByte(ImageCode::kRecordingEnd)), nullptr);
}

// One command of the table: the packet its entry records, what it changes
// for the player, the document both sides start from (made unrecorded), its
// entry as the window calls it, and what it changes, read back as text.
struct SCommandCase {
  const char* name;
  uint8_t category, code;
  uint32_t changes;
  std::function<bool(TPaper&, TFlowImage&)> prepare;
  std::function<bool(TPaper&, TFlowImage&)> entry;
  std::function<std::string(const TPaper&)> state;
};

void PrintTo(const SCommandCase& c, std::ostream* os) { *os << c.name; }

std::vector<SCommandCase> CommandCases() {
  // Masks 0 and 1 on the single layer, the first current.
  auto twoMasks = [](TPaper& p, TFlowImage& f) {
    return CNewMaskCommand(0, -1).Run(p, TCommandContext::Replay(f)) &&
           CSelectMaskCommand(0, 0).Run(p, TCommandContext::Replay(f));
  };
  // A layer's whole attribute block.
  auto attributes = [](const TPaper& p) {
    const CLayerData& l = *p.LayerAt(0);
    return std::to_string(int(l.BlendRow())) + "|" + std::to_string(l.Density) + "|" +
           std::to_string(l.Visible) + "|" + std::to_string(l.ProtectAlpha);
  };
  auto nothing = [](TPaper&, TFlowImage&) { return true; };
  return {
      {"hide layer", evcat::kLayer, 18, kChangesLayerList, nothing,
       [](TPaper& p, TFlowImage&) { return CLayerVisibleCommand(0, false).Run(p, TCommandContext::Interactive(nullptr)); }, attributes},
      {"blend mode", evcat::kLayer, 16, kChangesLayerList, nothing,
       [](TPaper& p, TFlowImage&) { return CLayerBlendModeCommand(0, 5).Run(p, TCommandContext::Interactive(nullptr)); }, attributes},
      {"density", evcat::kLayer, 17, kChangesLayerList, nothing,
       [](TPaper& p, TFlowImage&) { return CLayerDensityCommand(0, 90).Run(p, TCommandContext::Interactive(nullptr)); }, attributes},
      {"dither", evcat::kLayer, 21, kChangesLayerList, nothing,
       [](TPaper& p, TFlowImage&) { return CLayerDitherCommand(0, true, 60).Run(p, TCommandContext::Interactive(nullptr)); },
       [=](const TPaper& p) {
         const CLayerData& l = *p.LayerAt(0);
         return attributes(p) + "|" + std::to_string(l.Dither) + "|" +
                std::to_string(l.DitherDensity) + "|" + std::to_string(l.Random.Seed);
       }},
      {"protect alpha", evcat::kLayer, 20, kChangesCurrentLayer, nothing,
       [](TPaper& p, TFlowImage&) { return CProtectAlphaCommand(0, 1).Run(p, TCommandContext::Interactive(nullptr)); }, attributes},
      {"toggle protect alpha of the current layer", evcat::kLayer, 20, kChangesCurrentLayer,
       nothing, [](TPaper& p, TFlowImage&) { return CProtectAlphaCommand(-1, -1).Run(p, TCommandContext::Interactive(nullptr)); },
       attributes},
      {"rename mask", evcat::kMask, 12, 0, twoMasks,
       [](TPaper& p, TFlowImage& f) {
         return CRenameMaskCommand(0, 1, "edge").Run(p, TCommandContext::Interactive(f));
       },
       [](const TPaper& p) { return p.MaskAt(0)->Name + "|" + p.MaskAt(1)->Name; }},
      {"rename current mask", evcat::kMask, 12, 0, twoMasks,
       [](TPaper& p, TFlowImage& f) {
         return CRenameMaskCommand(0, -1, "inner").Run(p, TCommandContext::Interactive(f));
       },
       [](const TPaper& p) { return p.MaskAt(0)->Name + "|" + p.MaskAt(1)->Name; }},
  };
}

class CommandTable : public CommandObjects,
                     public ::testing::WithParamInterface<SCommandCase> {};

// Each command's entry records its one packet and changes the document; the
// packet, made into its command through the table, makes the same change on
// a second document without recording there; undo and redo of the first go
// through the record the command registered.
TEST_P(CommandTable, EntryAndPacketMakeTheSameChange) {
  const SCommandCase& c = GetParam();
  NewDocument(32, 24);
  ASSERT_TRUE(c.prepare(*paper, *flow));
  const std::string before = c.state(*paper);
  const uint32_t from = paper->EventManager().WritePos();
  ASSERT_TRUE(c.entry(*paper, *flow));
  const std::string after = c.state(*paper);
  EXPECT_NE(after, before);
  const testing::Packet packet = OnlyPacket(from, {c.category, c.code});

  const TCommandRow* row = FindCommandRow(c.category, c.code);
  ASSERT_NE(row, nullptr);
  std::unique_ptr<IDocumentCommand> replayed = row->fromPacket(packet.bytes);
  ASSERT_TRUE(replayed);
  EXPECT_EQ(replayed->Changes(), c.changes);
  EXPECT_EQ(row->fromPacket(std::vector<uint8_t>(1, 0)), nullptr) << "a short packet";

  SOtherDocument o;
  ASSERT_TRUE(o.Make());
  TPaper* other = o.paper.get();
  TFlowImage& otherFlow = *o.flow;
  ASSERT_TRUE(c.prepare(*other, otherFlow));
  const uint32_t otherEnd = other->EventManager().WritePos();
  const int32_t otherSteps = other->EventManager().StepCount();
  ASSERT_TRUE(replayed->Run(*other, TCommandContext::Replay(&otherFlow)));
  EXPECT_EQ(c.state(*other), after);
  EXPECT_EQ(other->EventManager().WritePos(), otherEnd) << "a replay records nothing";
  EXPECT_EQ(other->EventManager().StepCount(), otherSteps);

  TRectLTRB rect;
  ASSERT_TRUE(paper->Undo(flow.get(), 0, rect));
  EXPECT_EQ(c.state(*paper), before);
  ASSERT_TRUE(paper->Redo(flow.get(), 0, rect));
  EXPECT_EQ(c.state(*paper), after);
}

INSTANTIATE_TEST_SUITE_P(Commands, CommandTable, ::testing::ValuesIn(CommandCases()),
                         [](const ::testing::TestParamInfo<SCommandCase>& info) {
                           std::string name = info.param.name;
                           for (char& ch : name)
                             if (ch == ' ') ch = '_';
                           return name;
                         });

// The attribute packets carry the layer's whole block: the command made
// from one gives a layer whose other values differ the recorded block back
// whole, not only the value the person changed.
TEST_F(CommandObjects, AnAttributePacketGivesBackTheWholeRecordedBlock) {
  const struct {
    uint8_t code;
    bool (*entry)(TPaper&);
  } cases[] = {
      {16, [](TPaper& p) { return CLayerBlendModeCommand(0, 5).Run(p, TCommandContext::Interactive(nullptr)); }},
      {17, [](TPaper& p) { return CLayerDensityCommand(0, 90).Run(p, TCommandContext::Interactive(nullptr)); }},
      {18, [](TPaper& p) { return CLayerVisibleCommand(0, false).Run(p, TCommandContext::Interactive(nullptr)); }},
      {20, [](TPaper& p) { return CProtectAlphaCommand(0, 1).Run(p, TCommandContext::Interactive(nullptr)); }},
      {21, [](TPaper& p) { return CLayerDitherCommand(0, true, 60).Run(p, TCommandContext::Interactive(nullptr)); }},
  };
  auto block = [](const TPaper& p) {
    const CLayerData& l = *p.LayerAt(0);
    return std::to_string(int(l.BlendRow())) + "|" + std::to_string(l.Density) + "|" +
           std::to_string(l.Visible) + "|" + std::to_string(l.ProtectAlpha);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.code));
    NewDocument(32, 24);
    // Values set unrecorded before the command, then the command's own.
    ASSERT_TRUE(CLayerBlendModeCommand(0, 7).Run(*paper, TCommandContext::Replay(nullptr)));
    paper->LayerAt(0)->Density = 40;
    const uint32_t from = paper->EventManager().WritePos();
    ASSERT_TRUE(c.entry(*paper));
    const testing::Packet packet = OnlyPacket(from, {evcat::kLayer, c.code});
    const TCommandRow* row = FindCommandRow(evcat::kLayer, c.code);
    ASSERT_NE(row, nullptr);
    std::unique_ptr<IDocumentCommand> replayed = row->fromPacket(packet.bytes);
    ASSERT_TRUE(replayed);

    SOtherDocument o;
    ASSERT_TRUE(o.Make());
    TPaper* other = o.paper.get();
    TFlowImage& otherFlow = *o.flow;
    ASSERT_NE(block(*other), block(*paper));
    ASSERT_TRUE(replayed->Run(*other, TCommandContext::Replay(&otherFlow)));
    EXPECT_EQ(block(*other), block(*paper));
  }
}

// What a player tells the commands it plays: here the record's version.
struct SRecordOfVersion final : IReplayObjects {
  explicit SRecordOfVersion(int32_t v) : version(v) {}
  TStroke* ReplayStroke() override { return nullptr; }
  CPenRender* ReplayPenRender() override { return nullptr; }
  CPenShapeObj* ReplayPenShape() override { return nullptr; }
  CToneMngr* ReplayToneSet() override { return nullptr; }
  CColorSlotGroup& ReplaySlots() override { return slots; }
  int32_t RecordVersion() const override { return version; }
  int32_t StateLayer() const override { return -1; }
  bool TakeColourRange(std::vector<uint8_t>&) override { return false; }
  int32_t version;
  CColorSlotGroup slots;
};

// The older ellipse selection (10, 17), which only older records hold (the
// recorder refuses to write it),
// replays as the ellipse selection, the edge slopes following the whole
// ellipse in records above 3.05; it records nothing.
TEST_F(CommandObjects, OlderEllipseSelectionReplaysByItsRecordsVersion) {
  // Clipped by the layer: there the option decides the edge.
  const TPoint corner1{-20, -10}, corner2{30, 40};
  SSelectShapePacket packet;
  packet.combine = kCombineReplace;
  packet.origin = corner1;
  packet.extent = corner2;
  const auto bytes = packet.Encode();
  const TCommandRow* row = FindCommandRow(evcat::kMask, 17);
  ASSERT_NE(row, nullptr);
  std::vector<testing::DocumentState> played;
  for (const int32_t version : {305, 306}) {
    SCOPED_TRACE(version);
    SRecordOfVersion record(version);
    SOtherDocument replay, expected;
    for (SOtherDocument* d : {&replay, &expected}) {
      ASSERT_TRUE(d->Make());
      ASSERT_TRUE(CNewMaskCommand(0, -1).Run(*d->paper, TCommandContext::Replay(*d->flow)));
      d->paper->SetReplayObjects(&record);
    }
    std::unique_ptr<IDocumentCommand> command = row->fromPacket(bytes);
    ASSERT_TRUE(command);
    EXPECT_EQ(command->Changes(), uint32_t{kChangesCurrentMask});
    const uint32_t end = replay.paper->EventManager().WritePos();
    ASSERT_TRUE(command->Run(*replay.paper, TCommandContext::Replay(*replay.flow)));
    EXPECT_EQ(replay.paper->EventManager().WritePos(), end) << "a replay records nothing";
    ASSERT_TRUE(CSelectShapeCommand::Ellipse(0, version > 305 ? 1 : 0, corner1, corner2,
                                             kCombineReplace)
                    .Run(*expected.paper, TCommandContext::Replay(*expected.flow)));
    played.push_back(testing::StateOf(*replay.paper));
    EXPECT_EQ(played.back(), testing::StateOf(*expected.paper));
    for (SOtherDocument* d : {&replay, &expected}) d->paper->SetReplayObjects(nullptr);
  }
  EXPECT_NE(played[0], played[1]) << "the option changes the edge";
}

// The older records' merge of the visible layers (2, 7) carries nothing and
// replays as the merge of kind 0 with flags 0.
TEST_F(CommandObjects, OlderMergeOfTheVisibleLayersReplaysAsKindZero) {
  const TCommandRow* row = FindCommandRow(evcat::kImage, 7);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->fromPacket(std::vector<uint8_t>(2, 0)), nullptr) << "bytes it does not carry";
  SOtherDocument replay, expected;
  for (SOtherDocument* d : {&replay, &expected}) {
    ASSERT_TRUE(d->Make());
    ASSERT_TRUE(CNewLayerCommand(1, 32, 24, 3, 255, 0x80FF0000, "", true)
                    .Run(*d->paper, TCommandContext::Replay(*d->flow)));
  }
  std::unique_ptr<IDocumentCommand> command = row->fromPacket({});
  ASSERT_TRUE(command);
  EXPECT_EQ(command->Changes(), uint32_t{kChangesLayerList | kChangesLayerPixels | kChangesImage});
  const uint32_t end = replay.paper->EventManager().WritePos();
  ASSERT_TRUE(command->Run(*replay.paper, TCommandContext::Replay(*replay.flow)));
  EXPECT_EQ(replay.paper->EventManager().WritePos(), end) << "a replay records nothing";
  ASSERT_TRUE(CMergeVisibleCommand(0, 0).Run(*expected.paper, TCommandContext::Replay(*expected.flow)));
  EXPECT_EQ(replay.paper->LayerCount(), 1);
  EXPECT_EQ(testing::StateOf(*replay.paper), testing::StateOf(*expected.paper));
}

// Every code of the document's categories that a packet can have (a length
// rule) is played by a row of the table, or named with the reason it makes
// no command; no row or reason names a code that has no packet, and none
// names a code twice.
TEST(CommandTable, EveryCodeOfTheDocumentsCategoriesHasARowOrAReason) {
  const uint8_t categories[] = {evcat::kImage, evcat::kLayer, evcat::kLink, evcat::kFill,
                                evcat::kMask,  evcat::kPixels, evcat::kCoverage};
  std::map<std::pair<int, int>, int> named;
  for (const TCommandRow& row : CommandRows()) {
    ++named[{row.category, row.code}];
    EXPECT_NE(row.fromPacket, nullptr) << int(row.category) << "," << int(row.code);
  }
  for (const TNotCommandRow& row : NotCommandRows()) ++named[{row.category, row.code}];
  int codes = 0;
  for (const uint8_t category : categories)
    for (int code = 0; code < 256; ++code) {
      const bool packet = LengthRuleOf(category, uint8_t(code)).Known();
      const auto it = named.find({category, code});
      const int times = it == named.end() ? 0 : it->second;
      if (packet) ++codes;
      EXPECT_EQ(times, packet ? 1 : 0)
          << "(" << int(category) << "," << code << ") "
          << (packet ? "has neither a row nor a reason it is no command (or both)"
                     : "is named but no packet has it");
    }
  for (const auto& [key, times] : named)
    EXPECT_TRUE(std::find(std::begin(categories), std::end(categories), key.first) !=
                std::end(categories))
        << "a row of category " << key.first;
  EXPECT_GE(CommandRows().size(), std::min<size_t>(100, size_t(codes)));
}

// Every described packet of the document's categories makes its command
// from bytes its description's codec encodes, and none from those bytes
// one short: the command reads the layout its packet is described with.
TEST(CommandTable, EachCommandReadsThePacketItsDescriptionEncodes) {
  for (const testing::DescribedRow& described : testing::DescribedRows()) {
    const TCommandRow* row = FindCommandRow(described.category, described.code);
    if (!row) continue;
    SCOPED_TRACE("(" + std::to_string(described.category) + "," +
                 std::to_string(described.code) + ")");
    for (uint32_t seed : {1u, 0x9E3779B9u}) {
      std::vector<uint8_t> bytes = described.sample(described.code, seed);
      EXPECT_NE(row->fromPacket(bytes), nullptr);
      if (bytes.empty()) continue;
      bytes.pop_back();
      EXPECT_EQ(row->fromPacket(bytes), nullptr);
    }
  }
}

}  // namespace
}  // namespace kp
