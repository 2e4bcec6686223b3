// The commands' packets (ToPacket beside FromPacket): for every row of the
// command table the command made from a packet of its row gives a packet
// whose making gives those bytes again, and, run as a person's command, it
// records its step and its undo and redo give the document before and
// after; and what the commands put in their packets themselves: the
// coverage of the work channel, the rows of a picture, the sizes refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "document/commands/command.h"
#include "document/commands/coverage.h"
#include "document/commands/fills.h"
#include "document/commands/layer_blend_mode.h"
#include "document/commands/layer_density.h"
#include "document/commands/layer_dither.h"
#include "document/commands/layer_visible.h"
#include "document/commands/paste.h"
#include "document/commands/protect_alpha.h"
#include "document/flow_image.h"
#include "document/layer.h"
#include "document/paper.h"
#include "events/command_packet.h"
#include "events/event_mngr.h"
#include "events/pack_codec.h"
#include "raster/dib.h"
#include "raster/ttc.h"
#include "testing/document/document_state.h"
#include "testing/document/paper_fixture.h"
#include "testing/events/packet_samples.h"
#include "testing/events/record_builder.h"
#include "testing/events/recording_fixture.h"

namespace kp {
namespace {

using testing::Block;

// The layers and masks of a document, whichever layer and mask are
// current (a command that selects its layer leaves it selected at undo).
testing::DocumentState LayersAndMasks(const TPaper& paper) {
  testing::DocumentState state = testing::StateOf(paper);
  state.current = state.currentMask = 0;
  return state;
}

// The forms made from arguments of the rows whose command made from a
// packet registers no undo record, on layer 2 of the start document.
struct ArgumentForm {
  uint8_t category, code;
  std::unique_ptr<IDocumentCommand> (*make)();
};
std::span<const ArgumentForm> ArgumentForms() {
  static const ArgumentForm forms[] = {
      {evcat::kLayer, 16, []() -> std::unique_ptr<IDocumentCommand> { return std::make_unique<CLayerBlendModeCommand>(2, 5); }},
      {evcat::kLayer, 17, []() -> std::unique_ptr<IDocumentCommand> { return std::make_unique<CLayerDensityCommand>(2, 90); }},
      {evcat::kLayer, 18, []() -> std::unique_ptr<IDocumentCommand> { return std::make_unique<CLayerVisibleCommand>(2, false); }},
      {evcat::kLayer, 20, []() -> std::unique_ptr<IDocumentCommand> { return std::make_unique<CProtectAlphaCommand>(2, 1); }},
      {evcat::kLayer, 21, []() -> std::unique_ptr<IDocumentCommand> { return std::make_unique<CLayerDitherCommand>(2, true, 60); }},
      {evcat::kFill, 0, []() -> std::unique_ptr<IDocumentCommand> { return std::make_unique<CFillLayerCommand>(2, 0xFF123456u, true); }},
  };
  return forms;
}

class CommandPackets : public testing::PaperTest {
 protected:
  void StartDocument() {
    NewDocument(96, 64);
    testing::BuildStartDocument(*paper, flow.get());
  }
  TCommandContext Person() const { return TCommandContext::Interactive(flow.get()); }

  // The command run as a person's: when it changed the layers or masks it
  // records its packet as one step and registers one undo record (else
  // name goes to notUndoable), and undo gives the layers and masks before
  // and redo those after (else name goes to notRestored).
  void RunUndoneAndRedone(IDocumentCommand& command, const std::vector<uint8_t>& packet,
                          const std::string& name, std::set<std::string>& notUndoable,
                          std::set<std::string>& notRestored) {
    CEventMngr& events = paper->EventManager();
    const testing::DocumentState before = LayersAndMasks(*paper);
    const int32_t records = paper->UndoManager()->UndoCount();
    const int32_t steps = events.StepCount();
    if (!command.Run(*paper, Person())) return;
    const testing::DocumentState after = LayersAndMasks(*paper);
    if (after == before) return;  // nothing changed, nothing to undo
    if (paper->UndoManager()->UndoCount() != records + 1) {
      notUndoable.insert(name);
      return;
    }
    EXPECT_EQ(events.StepCount(), steps + 1) << name;
    PacketInfo info;
    std::vector<uint8_t> recorded;
    ASSERT_TRUE(testing::LastCommandPacket(events, info, recorded));
    EXPECT_EQ(recorded, packet) << name << ": the step records the command's packet";
    TRectLTRB rect;
    ASSERT_TRUE(paper->Undo(flow.get(), paper->CurrentLayerIndex(), rect));
    const bool undone = LayersAndMasks(*paper) == before;
    ASSERT_TRUE(paper->Redo(flow.get(), paper->CurrentLayerIndex(), rect));
    if (!undone || LayersAndMasks(*paper) != after) notRestored.insert(name);
  }
};

// A packet of the row that names what the start document holds: the
// described sample with its layer word (layer 2; the base of the link group,
// 0, for a link packet) and the word after it (a mask, a value) set where
// the row's making still takes it.
std::vector<uint8_t> RowPacket(const TCommandRow& row, uint32_t seed) {
  std::vector<uint8_t> sample;
  for (const testing::DescribedRow& described : testing::DescribedRows())
    if (described.category == row.category && described.code == row.code)
      sample = described.sample(described.code, seed);
  if (row.category == evcat::kImage || sample.size() < 4) return sample;
  std::vector<uint8_t> named = sample;
  PutLE16(named.data(), row.category == evcat::kLink ? 0 : 2);
  PutLE16(named.data() + 2, 0);
  return row.fromPacket(named) ? named : sample;
}

// For every row: ToPacket of the command made from a packet, made into its
// command again (by the row of the code it records), gives the same bytes;
// the command run as a person's on the start document records that step,
// registers an undo record (the rows whose command made from a packet
// replays without one: in their form made from arguments), and undo gives
// the layers and masks before and redo those after.
TEST_F(CommandPackets, EveryRowGivesItsPacketBackAndUndoesAndRedoes) {
  std::set<std::string> notRecorded, notUndoable, otherCode, notRestored;
  for (const TCommandRow& row : CommandRows()) {
    const std::string name =
        "(" + std::to_string(row.category) + "," + std::to_string(row.code) + ")";
    SCOPED_TRACE(name);
    StartDocument();
    const std::vector<uint8_t> bytes = RowPacket(row, 1);
    std::unique_ptr<IDocumentCommand> command = row.fromPacket(bytes);
    ASSERT_TRUE(command);
    TCommandPacket packet;
    if (!command->ToPacket(*paper, Person(), packet)) {
      notRecorded.insert(name);
      continue;
    }
    const TCommandRow* packetRow = FindCommandRow(packet.Category(), packet.Code());
    ASSERT_TRUE(packetRow);
    if (packetRow != &row) otherCode.insert(name);
    const std::vector<uint8_t> out = packet.Bytes();
    std::unique_ptr<IDocumentCommand> again = packetRow->fromPacket(out);
    ASSERT_TRUE(again);
    TCommandPacket second;
    ASSERT_TRUE(again->ToPacket(*paper, Person(), second));
    EXPECT_EQ(second.Bytes(), out);

    // Run, undone and redone; a command made from a packet that replays
    // without an undo record of its own (the attribute blocks, the fill of
    // a whole layer) is run again in its form made from arguments, which
    // registers one.
    RunUndoneAndRedone(*again, out, name, notUndoable, notRestored);
    for (const ArgumentForm& form : ArgumentForms())
      if (form.category == row.category && form.code == row.code && notUndoable.erase(name)) {
        StartDocument();
        std::unique_ptr<IDocumentCommand> made = form.make();
        TCommandPacket madePacket;
        ASSERT_TRUE(made->ToPacket(*paper, Person(), madePacket));
        EXPECT_EQ(FindCommandRow(madePacket.Category(), madePacket.Code()), &row);
        RunUndoneAndRedone(*made, madePacket.Bytes(), name + " made from arguments", notUndoable,
                           notRestored);
      }
  }
  EXPECT_EQ(notRecorded, (std::set<std::string>{})) << "recorded nothing";
  // A move whose block leaves the canvas grows the layer as it goes: the
  // enlarging form is what it records.
  EXPECT_EQ(otherCode, (std::set<std::string>{"(4,12)", "(4,6)"})) << "recorded another code";
  // A new canvas starts the history afresh: it has no undo record in
  // either form.
  EXPECT_EQ(notUndoable, (std::set<std::string>{"(2,0)", "(2,8)"})) << "no undo record";
  // A pasted picture's layer attributes and name are not part of its undo
  // record (its pixels are).
  EXPECT_EQ(notRestored, (std::set<std::string>{"(12,0)", "(12,2)"})) << "not restored";
}

// Coverage: the work channel's non-zero rectangle, packed rows from the
// top; the placed form carries the seed, the place and the size.
TEST_F(CommandPackets, CoverageOfTheNonZeroRectangle) {
  StartDocument();
  TChannel& coverage = flow->Channel;
  coverage.Fill(0);
  coverage.FillRect({5, 3, 7, 4}, 200);
  *PixelAddress8(coverage, 11, 6) = 9;
  const TCommandContext context = Person();
  TCommandPacket packet;
  ASSERT_TRUE(CSelectCoverageCommand(1, {6, 4}, 3, true).ToPacket(*paper, context, packet));
  EXPECT_EQ(packet.Code(), CodeByte(CoverageCode::kMagicWand));
  const std::vector<uint8_t> p = packet.Bytes();
  ASSERT_GE(p.size(), 54u);
  const uint32_t packed = GetLE32(p.data() + 50);
  const TRasterSize block = paper->LayerAt(1)->BlockSize();
  EXPECT_EQ(std::vector<uint8_t>(p.begin(), p.begin() + 20),
            Block(20).U16(0, 1).U16(2, 0).U32(4, block.Width).U32(8, block.Height).U32(12, 6)
                .U32(16, 4).bytes());
  EXPECT_EQ(std::vector<uint8_t>(p.begin() + 20, p.begin() + 24), (std::vector<uint8_t>{1, 3, 0, 1}));
  EXPECT_EQ(std::vector<uint8_t>(p.begin() + 26, p.begin() + 54),
            Block(28).U32(0, 5).U32(4, 3).U32(8, 7).U32(12, 4)
                .U32(16, static_cast<uint32_t>(EvenLength(packed))).U32(20, 28).U32(24, packed)
                .bytes());
  ASSERT_EQ(p.size(), 54 + EvenLength(packed));
  if (packed & 1) EXPECT_EQ(p.back(), 0);
  std::vector<uint8_t> rows(28);
  uint32_t got = 0;
  ASSERT_EQ(Unpack(p.data() + 54, packed, rows.data(), 28, got), UnpackStatus::kOk);
  EXPECT_EQ(got, 28u);
  std::vector<uint8_t> want(28, 200);
  want[3 * 7 + 6] = 9;  // (11, 6) is in the last row of the rectangle
  EXPECT_EQ(rows, want);

  ASSERT_TRUE(CSelectCoverageCommand::At(1, {1, 2}, {3, 4}, {5, 6}, 1, false)
                  .ToPacket(*paper, context, packet));
  EXPECT_EQ(packet.Code(), CodeByte(CoverageCode::kMagicWandPlaced));
  const std::vector<uint8_t> x = packet.Bytes();
  ASSERT_GE(x.size(), 72u);
  EXPECT_EQ(std::vector<uint8_t>(x.begin(), x.begin() + 28),
            Block(28).U16(0, 1).U16(2, 0).U32(4, 1).U32(8, 2).U32(12, 3).U32(16, 4).U32(20, 5)
                .U32(24, 6).bytes());
  EXPECT_EQ(x[36], 5);  // the placed wand's kind
  EXPECT_EQ(x[37], 1);  // the combine mode

  // An empty channel records nothing.
  coverage.Fill(0);
  EXPECT_FALSE(CPaintCoverageCommand(1, {6, 4}, true, false).ToPacket(*paper, context, packet));
}

// A picture is written rows from the top whichever way its raster stores
// them, and the raster is left as it was.
TEST_F(CommandPackets, PictureRowsFromTheTop) {
  StartDocument();
  TTC bottomUp(3, 2);
  ASSERT_TRUE(bottomUp.IsValid());
  ASSERT_FALSE(bottomUp.IsTopDown());
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) *PixelAddress32(bottomUp, x, y) = 0xFF000000u | (y << 8) | x;
  const std::vector<uint8_t> memoryBefore(bottomUp.Bits, bottomUp.Bits + 24);
  TCommandPacket packet;
  ASSERT_TRUE(CPasteIntoLayerCommand(2, bottomUp, nullptr, "絵").ToPacket(*paper, Person(), packet));
  std::vector<uint8_t> expected =
      Block(22).U16(0, 2).U32(2, 3).U32(6, 2).U8(10, 32).U8(11, 0).U32(12, 24).U16(16, 0).U32(18, 24).bytes();
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      const std::vector<uint8_t> pixel = Block(4).U32(0, 0xFF000000u | (y << 8) | x).bytes();
      expected.insert(expected.end(), pixel.begin(), pixel.end());
    }
  EXPECT_EQ(packet.Bytes(), expected);
  EXPECT_EQ(std::vector<uint8_t>(bottomUp.Bits, bottomUp.Bits + 24), memoryBefore);
}

// Sizes past their fields are refused before anything is written: a
// picture of 4 GB of pixels, coverage of more than 2^32 pixels.
TEST_F(CommandPackets, SizesBeyondTheirFieldsAreRefused) {
  StartDocument();
  std::vector<uint32_t> row(65536, 0xFF000000);
  std::vector<TRowOffset> rows(16385, 0);
  TMTC huge;
  huge.AttachView(65536, 16385, reinterpret_cast<uint8_t*>(row.data()), rows.data());
  ASSERT_TRUE(huge.IsValid());
  TCommandPacket packet;
  EXPECT_FALSE(CPasteIntoLayerCommand(0, huge, nullptr, {}).ToPacket(*paper, Person(), packet));
  std::vector<uint8_t> bytes(65536, 1);
  std::vector<TRowOffset> channelRows(65537, 0);
  TFlowImage wide(paper.get());
  wide.Channel.AttachView(65536, 65537, bytes.data(), channelRows.data());
  EXPECT_FALSE(CPaintCoverageCommand(0, {}, false, false)
                   .ToPacket(*paper, TCommandContext::Interactive(&wide), packet));
}

}  // namespace
}  // namespace kp
