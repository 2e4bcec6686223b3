// The command objects (document/commands/): the window's entry and the
// player run the same object, the one through its arguments, the other
// through its packet.
#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "document/commands/command.h"
#include "document/commands/rename_layer.h"
#include "document/flow_image.h"
#include "document/layer.h"
#include "document/paper.h"
#include "events/event_mngr.h"
#include "testing/document/paper_fixture.h"
#include "testing/events/recording_fixture.h"

namespace kp {
namespace {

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

  testing::FakeDrawWindow otherWindow;
  std::unique_ptr<TPaper> other = TPaper::Create(&otherWindow);
  ASSERT_TRUE(other);
  TFlowImage otherFlow(other.get());
  otherWindow.paper = other.get();
  otherWindow.flow = &otherFlow;
  ASSERT_TRUE(other->NewCanvas("/pictures/other.kpi", &otherFlow, 32, 24, 350, false, false));
  const uint32_t otherEnd = other->EventManager().WritePos();
  ASSERT_TRUE(replayed->Run(*other, TCommandContext::Replay(&otherFlow)));
  EXPECT_EQ(other->LayerAt(0)->Name, "ink");
  EXPECT_EQ(other->EventManager().WritePos(), otherEnd) << "a replay records nothing";
  EXPECT_EQ(otherWindow.layerListRedraws, 1);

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

}  // namespace
}  // namespace kp
