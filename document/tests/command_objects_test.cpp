// The command objects (document/commands/): the window's entry and the
// player run the same object, the one through its arguments, the other
// through its packet.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "document/commands/command.h"
#include "document/commands/rename_layer.h"
#include "document/flow_image.h"
#include "document/layer.h"
#include "document/mask.h"
#include "document/paper.h"
#include "events/event_mngr.h"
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
  ASSERT_TRUE(paper->RenameLayer(TCommandContext::Interactive(flow.get()), 0, "ink"));
  EXPECT_EQ(paper->LayerAt(0)->Name, "ink");
  const testing::Packet packet = OnlyPacket(from, {evcat::kLayer, 19});

  const TCommandRow* row = FindCommandRow(evcat::kLayer, 19);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->changes, uint32_t{kChangesLayerList});
  std::unique_ptr<IDocumentCommand> replayed = row->fromPacket(packet.bytes);
  ASSERT_TRUE(replayed);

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
// layer the document lacks changes and records nothing. Packets of no
// command object are left to the player's own switch.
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

  EXPECT_EQ(FindCommandRow(evcat::kLayer, 4), nullptr);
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
    return p.NewMask(TCommandContext::Replay(f), 0, -1) &&
           p.SelectMask(TCommandContext::Replay(f), 0, 0);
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
       [](TPaper& p, TFlowImage&) { return p.SetLayerVisible(0, false, true); }, attributes},
      {"blend mode", evcat::kLayer, 16, kChangesLayerList, nothing,
       [](TPaper& p, TFlowImage&) { return p.SetLayerBlendMode(0, 5, true); }, attributes},
      {"density", evcat::kLayer, 17, kChangesLayerList, nothing,
       [](TPaper& p, TFlowImage&) { return p.SetLayerDensity(0, 90, true); }, attributes},
      {"dither", evcat::kLayer, 21, kChangesLayerList, nothing,
       [](TPaper& p, TFlowImage&) { return p.SetLayerDither(0, true, 60, true); },
       [=](const TPaper& p) {
         const CLayerData& l = *p.LayerAt(0);
         return attributes(p) + "|" + std::to_string(l.Dither) + "|" +
                std::to_string(l.DitherDensity) + "|" + std::to_string(l.Random.Seed);
       }},
      {"protect alpha", evcat::kLayer, 20, kChangesCurrentLayer, nothing,
       [](TPaper& p, TFlowImage&) { return p.SetProtectAlpha(0, 1, true); }, attributes},
      {"toggle protect alpha of the current layer", evcat::kLayer, 20, kChangesCurrentLayer,
       nothing, [](TPaper& p, TFlowImage&) { return p.SetProtectAlpha(-1, -1, true); },
       attributes},
      {"rename mask", evcat::kMask, 12, 0, twoMasks,
       [](TPaper& p, TFlowImage& f) {
         return p.RenameMask(TCommandContext::Interactive(f), 0, 1, "edge");
       },
       [](const TPaper& p) { return p.MaskAt(0)->Name + "|" + p.MaskAt(1)->Name; }},
      {"rename current mask", evcat::kMask, 12, 0, twoMasks,
       [](TPaper& p, TFlowImage& f) {
         return p.RenameMask(TCommandContext::Interactive(f), 0, -1, "inner");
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
  EXPECT_EQ(row->changes, c.changes);
  std::unique_ptr<IDocumentCommand> replayed = row->fromPacket(packet.bytes);
  ASSERT_TRUE(replayed);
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
      {16, [](TPaper& p) { return p.SetLayerBlendMode(0, 5, true); }},
      {17, [](TPaper& p) { return p.SetLayerDensity(0, 90, true); }},
      {18, [](TPaper& p) { return p.SetLayerVisible(0, false, true); }},
      {20, [](TPaper& p) { return p.SetProtectAlpha(0, 1, true); }},
      {21, [](TPaper& p) { return p.SetLayerDither(0, true, 60, true); }},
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
    ASSERT_TRUE(paper->SetLayerBlendMode(0, 7, false));
    paper->SetDensityQuiet(0, 40);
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

}  // namespace
}  // namespace kp
