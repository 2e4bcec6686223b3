// The commands of the layer list, the layers' attributes and visibility,
// the link groups, moves and the mask list, with their undo records: one
// script of every command undone to the start and redone to the end twice,
// each command replayed from its packet, the refusals, and the faults these
// commands must not have.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "document/commands/canvas.h"
#include "document/commands/layer_blend_mode.h"
#include "document/commands/layer_density.h"
#include "document/commands/layer_dither.h"
#include "document/commands/layer_list.h"
#include "document/commands/layer_merge.h"
#include "document/commands/layer_visible.h"
#include "document/commands/links.h"
#include "document/commands/mask_list.h"
#include "document/commands/moves.h"
#include "document/commands/protect_alpha.h"
#include "document/commands/rename_layer.h"
#include "document/commands/rename_mask.h"
#include "document/commands/selection.h"
#include "document/commands/visibility.h"
#include "document/flow_image.h"
#include "document/layer.h"
#include "document/layermngr.h"
#include "document/mask.h"
#include "document/maskmngr.h"
#include "document/paper.h"
#include "document/undo_kinds.h"
#include "events/command_packet.h"
#include "events/packet_codecs_mask.h"
#include "events/event_mngr.h"
#include "events/packet_format.h"
#include "paint/stroke.h"
#include "raster/codepage.h"
#include "raster/memory.h"
#include "raster/texts.h"
#include "testing/document/document_state.h"
#include "testing/document/paper_fixture.h"
#include "testing/raster/japanese_names.h"

namespace kp {
namespace {

using testing::DocumentState;

// The document state of the tests, with the serial ids of every layer and
// mask and the record's step count. The name counter only grows (undo does
// not take a name back), so it is left out, and so is the current layer.
struct ListState {
  // The comparable part of a document; ListStateOf clears the two fields that undo does not
  // restore before this is compared.
  DocumentState document;
  // Serial ids in list order, bottom layer and first mask first. Comparing them shows that undo
  // brought back the same layers and masks, not just ones that look alike.
  std::vector<int32_t> layerSerials, maskSerials;
  // Stays 0 in a default-made ListState. The script test uses that as the mark of a level whose
  // state was not kept.
  int32_t steps = 0;
  // Compares every field, so two states with equal layers and masks still differ when their step
  // counts differ.
  bool operator==(const ListState&) const = default;
};

// Lets gtest print both states when a comparison fails; without it a failed EXPECT_EQ would show
// only raw bytes.
std::ostream& operator<<(std::ostream& out, const ListState& s) {
  out << s.document << "\n  steps " << s.steps << " serials";
  for (int32_t id : s.layerSerials) out << " " << id;
  out << " masks";
  for (int32_t id : s.maskSerials) out << " " << id;
  return out;
}

// Takes the whole comparable state at one moment, so that tests can hold it against the state
// after later undo and redo steps.
ListState ListStateOf(const TPaper& paper) {
  ListState s;
  s.document = testing::StateOf(paper);
  // Set to a constant on both sides of a comparison: after an undone new layer the counter stays
  // higher than it was, and the states would otherwise differ.
  s.document.nameCounter = 0;
  // Undo shows the layer a record names (it becomes current), so the
  // current layer is not compared; the current mask is.
  s.document.current = 0;
  for (int32_t i = 0; i < paper.LayerCount(); ++i) s.layerSerials.push_back(paper.LayerAt(i)->SerialId());
  for (int32_t i = 0; i < paper.MaskCount(); ++i) s.maskSerials.push_back(paper.MaskAt(i)->SerialId());
  // The step count goes back with undo and forward with redo, so comparing it checks that the
  // event record follows the document.
  s.steps = paper.EventManager().StepCount();
  return s;
}

// Reads the text stored behind a packet's fixed block and converts it from the code page to UTF-8.
// A packet no longer than its block has no name and gives an empty string; the test also keeps the
// unsigned subtraction below from wrapping round.
std::string NameAfter(const std::vector<uint8_t>& b, uint32_t blockSize) {
  if (b.size() <= blockSize) return {};
  return CodePageToUtf8(FieldBytes(b.data() + blockSize, b.size() - blockSize));
}

// What the player does with a packet of these commands: the command it
// names with the packet's values, record off.
bool ReplayListPacket(TPaper& p, TFlowImage* f, uint8_t category, uint8_t code,
                  const std::vector<uint8_t>& b) {
  // The fixed fields read from a copy long enough for any of them.
  std::vector<uint8_t> fixed = b;
  // Pads with zeros to at least 64 bytes, so a short packet reads its absent fields as 0 instead
  // of past the end. The names are still read from b, whose true size tells where the text stops;
  // the padding would otherwise count as part of the name.
  fixed.resize(std::max<size_t>(b.size(), 64));
  const uint8_t* d = fixed.data();
  // Nearly all of these packets start with the layer index in their first word. The mask rename is
  // the exception: there the same word is the mask index.
  const int32_t layer = GetLE16(d);
  // Readers at a byte offset into the padded block. word gives the 16 bits widened to int32_t,
  // dword the unsigned 32 bits, and integer is used for sizes and offsets, where an offset may be
  // negative.
  const auto word = [&](uint32_t at) { return int32_t(GetLE16(d + at)); };
  const auto dword = [&](uint32_t at) { return GetLE32(d + at); };
  const auto integer = [&](uint32_t at) { return GetLEInt(d + at); };
  // Each case gives the constructor the values at their packet offsets and runs it with a Replay
  // context, so no step or undo record is made. A category or code not listed returns false, which
  // fails the test that called it.
  switch (category) {
    case evcat::kLayer: {
      // One flags word serves three attribute commands, each reading its own bit: 1 for visible, 2
      // for protected alpha and 0x10 for dither.
      const uint16_t flags = GetLE16(d + 4);
      switch (code) {
        case 0:
          // This form ends with the flags word at 12 and carries neither colour nor name. Code 11
          // below has the same start, but its row is at 18, its flags at 20 and its colour at 22,
          // with the name behind the block.
          return CNewLayerCommand(layer, integer(2), integer(6), d[10], d[11], (GetLE16(d + 12) & 1) != 0).Run(p, TCommandContext::Replay(f));
        case 11:
          return CNewLayerCommand(layer, integer(2), integer(6), d[18], d[19], dword(22), NameAfter(b, evp::new_layer::kBlock), (GetLE16(d + 20) & 1) != 0).Run(p, TCommandContext::Replay(f));
        case 1: return CDeleteLayerCommand(layer).Run(p, TCommandContext::Replay(f));
        case 3: return CDuplicateLayerCommand(layer).Run(p, TCommandContext::Replay(f));
        case 4: return CMoveLayerCommand(layer, word(2)).Run(p, TCommandContext::Replay(f));
        // Binding has a code of its own and carries only the layer; the merge flags come from
        // BindLower. Code 10 below reads them from the packet at offset 4.
        case 5: return CMergeDownCommand::BindLower(layer).Run(p, TCommandContext::Replay(f));
        case 10: return CMergeDownCommand(layer, dword(4)).Run(p, TCommandContext::Replay(f));
        case 8: return CTrimLayerToCanvasCommand(layer).Run(p, TCommandContext::Replay(f));
        case 19: return CRenameLayerCommand(layer, NameAfter(b, evp::rename_layer::kBlock)).Run(p, TCommandContext::Replay(f));
        // The packet holds the resulting state, so replay sets 1 or 0 outright. The -1 that the
        // interactive command takes switches the present state, which would make a replay depend
        // on what the flag was before.
        case 20: return CProtectAlphaCommand(layer, (flags & 2) ? 1 : 0).Run(p, TCommandContext::Replay(nullptr));
        // The attribute commands from here to the dither get no flow image, just as the
        // interactive runs in Commands() pass nullptr.
        case 16: return CLayerBlendModeCommand(layer, d[2]).Run(p, TCommandContext::Replay(nullptr));
        case 17: return CLayerDensityCommand(layer, d[3]).Run(p, TCommandContext::Replay(nullptr));
        case 18: return CLayerVisibleCommand(layer, (flags & 1) != 0).Run(p, TCommandContext::Replay(nullptr));
        case 21: return CLayerDitherCommand(layer, (flags & 0x10) != 0, d[6]).Run(p, TCommandContext::Replay(nullptr));
        // Code 6 is the move that stays within the block; a move that enlarged the block is
        // recorded as code 7, with two further bytes at 2 and 3 that the replayed command needs.
        case 6: return COffsetLayerCommand(layer, integer(4), integer(8)).Run(p, TCommandContext::Replay(f));
        case 7: return COffsetEnlargingCommand(layer, d[2], integer(4), integer(8), d[3]).Run(p, TCommandContext::Replay(f));
        case 12: return COffsetLayerAndMaskCommand(layer, word(2), {integer(4), integer(8)}).Run(p, TCommandContext::Replay(f));
        case 13:
          return COffsetEnlargingCommand::WithMask(layer, word(2), uint8_t(dword(12)), {integer(4), integer(8)}).Run(p, TCommandContext::Replay(f));
      }
      return false;
    }
    case evcat::kImage:
      switch (code) {
        // The merge kind is one byte at 4 and the merge flags are the dword at 8, so the word
        // after the layer index is not used here.
        case 10: return CMergeVisibleCommand(d[4], dword(8)).Run(p, TCommandContext::Replay(f));
        case 24: return CLayersVisibilityCommand::ShowAll(layer, word(2) != 0).Run(p, TCommandContext::Replay(nullptr));
        case 25: return CLayersVisibilityCommand::ShowOnly(layer).Run(p, TCommandContext::Replay(nullptr));
        // The result of Run is not used for inverting, so true is returned and the comparison of
        // the documents afterwards decides whether the replay worked.
        case 26: CLayersVisibilityCommand::Invert(layer).Run(p, TCommandContext::Replay(nullptr)); return true;
      }
      return false;
    case evcat::kLink:
      switch (code) {
        // Linking and unlinking share one command class; code 0 links and code 1 unlinks.
        case 0: case 1: return CLayerLinkCommand(layer, code == 0).Run(p, TCommandContext::Replay(f));
        case 8: return CDeleteGroupBaseCommand(layer).Run(p, TCommandContext::Replay(f));
        // Only the low half of the dword at 4 is the group size; the target position is the whole
        // dword at 8.
        case 11: return CMoveLinkGroupCommand(layer, int32_t(dword(4) & 0xFFFF), int32_t(dword(8))).Run(p, TCommandContext::Replay(f));
        case 12: return CMergeLinkGroupCommand(layer, int32_t(dword(8))).Run(p, TCommandContext::Replay(f));
        case 13: return CDeleteLinkGroupCommand(layer, int32_t(dword(8))).Run(p, TCommandContext::Replay(f));
        // Size and state share one dword here, the size in the upper half and the state in bit 0.
        // For example 0x00020001 shows a group of two layers, and 0x00020000 hides it.
        case 16: return CLinkGroupVisibleCommand(layer, int32_t(dword(4) >> 16), (dword(4) & 1) != 0).Run(p, TCommandContext::Replay(nullptr));
        // The offset comes first in this packet and the group size last, at 16. The masked form
        // below has the same layout plus the mask index in the word at 2.
        case 9: return COffsetLinkGroupCommand(layer, int32_t(dword(16)), {integer(4), integer(8)}).Run(p, TCommandContext::Replay(f));
        case 10:
          return COffsetLinkGroupCommand::WithMask(layer, word(2), int32_t(dword(16)), {integer(4), integer(8)}).Run(p, TCommandContext::Replay(f));
      }
      return false;
    case evcat::kMask:
      switch (code) {
        case 5: return CSelectMaskCommand(layer, word(2)).Run(p, TCommandContext::Replay(f));
        case 0: return CNewMaskCommand(layer, word(2)).Run(p, TCommandContext::Replay(f));
        case 4: return CDuplicateMaskCommand(layer, word(2)).Run(p, TCommandContext::Replay(f));
        case 2: return CDeleteMaskCommand(layer, word(2)).Run(p, TCommandContext::Replay(f));
        case 6: return CTrimMaskCommand(layer, word(2)).Run(p, TCommandContext::Replay(f));
        case 22: return CNewMaskFromLayerCommand(layer, word(2), int32_t(dword(8))).Run(p, TCommandContext::Replay(f));
        // The command's second argument is the dword at 8 and its third the word at 2, the reverse
        // of their order in the packet. The combine command below is the same, with its mode in
        // the byte at 4.
        case 7: return CMoveMaskCommand(layer, int32_t(dword(8)), word(2)).Run(p, TCommandContext::Replay(f));
        case 9: return CCombineMasksCommand(layer, int32_t(dword(8)), word(2), uint8_t(dword(4))).Run(p, TCommandContext::Replay(f));
        case 12:
          // The packet names only the mask, so the layer that the command also takes is the
          // document's current one. The first word, called layer above, is the mask index here.
          return CRenameMaskCommand(p.CurrentLayerIndex(), layer, NameAfter(b, evp::rename_mask::kBlock)).Run(p, TCommandContext::Replay(f));
      }
      return false;
  }
  return false;
}

// The start document of the geometry tests with the screen layer (2) out
// of the group: layer 0 bases a group of two.
void BuildStart(TPaper& paper, TFlowImage* flow) {
  // Used for both the recorded and the replayed document, so the two start alike and any
  // difference at the end comes from the command.
  testing::BuildStartDocument(paper, flow);
  // A layer outside the group gives the move, link and single-layer commands something to work on
  // that does not take the group along.
  paper.LayerAt(2)->SetLinkLevel(0);
}

using CommandRun = std::function<bool(TPaper&, TFlowImage*)>;

// One row of the table that the replay test and the refusal test both walk through, so a command
// added there is checked by both.
struct Command {
  // Shown by SCOPED_TRACE, so a failure inside the shared loop tells which command it belongs to.
  const char* name;
  // Must record exactly one undo record on the prepared start document and return true; the replay
  // test asserts both.
  CommandRun run;
  uint8_t kind;         // the undo record it registers
  // Runs before the first state is taken and has to leave no undo record, since the test then
  // expects a count of exactly 1. That is why the set-ups use Replay contexts or change the paper
  // directly.
  CommandRun prepare = nullptr;  // unrecorded set-up on the start document
};

// Every command on the start document (layer 0 bases a group with the
// hidden, wide layer 1; layer 2 is a screen layer; mask 0 has content, mask
// 1 none; layer 1 and mask 0 current).
std::vector<Command> Commands() {
  // Makes the group's base the current layer before the group is deleted; the start document has
  // the member, layer 1, current.
  auto select0 = [](TPaper& p, TFlowImage* f) { return p.SelectLayer(f, 0); };
  // Adds a third mask from the wide layer. The commands prepared with it use mask index 2, which
  // the start document with its masks 0 and 1 does not have.
  auto wideMask = [](TPaper& p, TFlowImage* f) { return CNewMaskFromLayerCommand(1, 1, 1).Run(p, TCommandContext::Replay(f)); };
  return {
      {"new layer above", [](TPaper& p, TFlowImage* f) { return CNewLayerCommand::Above(p, 3).Run(p, TCommandContext::Interactive(f)); }, ukNewLayer},
      {"new blank layer", [](TPaper& p, TFlowImage* f) { return CNewLayerCommand(0, 50, 40, 1, 180, true).Run(p, TCommandContext::Interactive(f)); }, ukNewLayer},
      {"new coloured layer", [](TPaper& p, TFlowImage* f) { return CNewLayerCommand(2, 96, 64, 5, 200, 0x80FF2010, testing::kNameFill, false).Run(p, TCommandContext::Interactive(f)); }, ukNewLayer},
      {"delete layer", [](TPaper& p, TFlowImage* f) { return CDeleteLayerCommand(2).Run(p, TCommandContext::Interactive(f)); }, ukDeleteLayer},
      {"duplicate layer", [](TPaper& p, TFlowImage* f) { return CDuplicateLayerCommand(1).Run(p, TCommandContext::Interactive(f)); }, ukDuplicateLayer},
      {"move layer", [](TPaper& p, TFlowImage* f) { return CMoveLayerCommand(0, 2).Run(p, TCommandContext::Interactive(f)); }, ukMoveLayer},
      {"rename layer", [](TPaper& p, TFlowImage* f) { return CRenameLayerCommand(2, testing::kNameNewName).Run(p, TCommandContext::Interactive(f)); }, ukRenameLayer},
      {"protect alpha", [](TPaper& p, TFlowImage*) { return CProtectAlphaCommand(0, -1).Run(p, TCommandContext::Interactive(nullptr)); }, ukProtectAlpha},
      {"density", [](TPaper& p, TFlowImage*) { return CLayerDensityCommand(2, 99).Run(p, TCommandContext::Interactive(nullptr)); }, ukDensity},
      {"group density", [](TPaper& p, TFlowImage*) { return CLayerDensityCommand(0, 99).Run(p, TCommandContext::Interactive(nullptr)); }, ukGroupDensity},
      {"blend row", [](TPaper& p, TFlowImage*) { return CLayerBlendModeCommand(0, 7).Run(p, TCommandContext::Interactive(nullptr)); }, ukBlendRow},
      {"dither", [](TPaper& p, TFlowImage*) { return CLayerDitherCommand(2, true, 40).Run(p, TCommandContext::Interactive(nullptr)); }, ukDither},
      {"visible", [](TPaper& p, TFlowImage*) { return CLayerVisibleCommand(1, true).Run(p, TCommandContext::Interactive(nullptr)); }, ukVisible},
      {"group hidden", [](TPaper& p, TFlowImage*) { return SetLayerOrGroupVisible(p, TCommandContext::Interactive(nullptr), 0, false); }, ukLinkGroupVisible},
      {"show only", [](TPaper& p, TFlowImage*) { return CLayersVisibilityCommand::ShowOnly(2).Run(p, TCommandContext::Interactive(nullptr)); }, ukShowOnlyLayer},
      {"show all", [](TPaper& p, TFlowImage*) { return CLayersVisibilityCommand::ShowAll(0, true).Run(p, TCommandContext::Interactive(nullptr)); }, ukAllLayersVisible},
      {"hide all", [](TPaper& p, TFlowImage*) { return CLayersVisibilityCommand::ShowAll(0, false).Run(p, TCommandContext::Interactive(nullptr)); }, ukAllLayersVisible},
      {"invert visibility", [](TPaper& p, TFlowImage*) {
         // Success is read from the step count, because the result of Invert's Run is not used. A
         // refused step or undo record leaves the count as it was, so this returns false as the
         // refusal test expects.
         const int32_t steps = p.EventManager().StepCount();
         CLayersVisibilityCommand::Invert(0).Run(p, TCommandContext::Interactive(nullptr));
         return p.EventManager().StepCount() == steps + 1;
       }, ukInvertLayersVisibility},
      {"merge visible", [](TPaper& p, TFlowImage* f) { return CMergeVisibleCommand(0, 1).Run(p, TCommandContext::Interactive(f)); }, ukMergeVisible,
       [](TPaper& p, TFlowImage*) { return CLayerVisibleCommand(1, true).Run(p, TCommandContext::Replay(nullptr)); }},
      {"merge visible by mode", [](TPaper& p, TFlowImage* f) { return CMergeVisibleCommand(1, 0x30003).Run(p, TCommandContext::Interactive(f)); }, ukMergeVisible},
      {"merge down", [](TPaper& p, TFlowImage* f) { return CMergeDownCommand(1, 0x30003).Run(p, TCommandContext::Interactive(f)); }, ukMergeDown},
      {"bind lower", [](TPaper& p, TFlowImage* f) { return CMergeDownCommand::BindLower(1).Run(p, TCommandContext::Interactive(f)); }, ukMergeDown},
      {"trim", [](TPaper& p, TFlowImage* f) { return CTrimLayerToCanvasCommand(1).Run(p, TCommandContext::Interactive(f)); }, ukReplaceLayer},
      {"link", [](TPaper& p, TFlowImage* f) { return CLayerLinkCommand(2, true).Run(p, TCommandContext::Interactive(f)); }, ukLinkLevels},
      {"unlink", [](TPaper& p, TFlowImage* f) { return CLayerLinkCommand(1, false).Run(p, TCommandContext::Interactive(f)); }, ukLinkLevels},
      {"move group", [](TPaper& p, TFlowImage* f) { return CMoveLinkGroupCommand(0, 2, 3).Run(p, TCommandContext::Interactive(f)); }, ukMoveLinkGroup},
      {"merge group", [](TPaper& p, TFlowImage* f) { return CMergeLinkGroupCommand(0, 2).Run(p, TCommandContext::Interactive(f)); }, ukMergeLinkGroup},
      {"delete group", [](TPaper& p, TFlowImage* f) { return CDeleteLinkGroupCommand(0, 2).Run(p, TCommandContext::Interactive(f)); }, ukDeleteLinkGroup, select0},
      {"delete the top group", [](TPaper& p, TFlowImage* f) { return CDeleteLinkGroupCommand(1, 3).Run(p, TCommandContext::Interactive(f)); }, ukDeleteLinkGroup,
       [](TPaper& p, TFlowImage* f) {  // a layer below the start, the screen layer linked: layers 1..3
         // The inserted bottom layer moves the old layers 0 to 2 up to 1 to 3, and linking 3 makes
         // the group three layers high. The extra layer has to stay outside it, because a group of
         // every layer cannot be deleted; 1 is then the base and is made current.
         return p.InsertLayer(0, 96, 64, 0, 255, true) == 0 && CLayerLinkCommand(3, true).Run(p, TCommandContext::Replay(f)) &&
                p.SelectLayer(f, 1);
       }},
      {"delete group base", [](TPaper& p, TFlowImage* f) { return CDeleteGroupBaseCommand(0).Run(p, TCommandContext::Interactive(f)); }, ukDeleteGroupBase},
      {"offset", [](TPaper& p, TFlowImage* f) { return COffsetLayerCommand(1, 4, 3).Run(p, TCommandContext::Interactive(f)); }, ukOffsetLayer},
      {"offset enlarging", [](TPaper& p, TFlowImage* f) { return COffsetLayerCommand(2, 10, 0).Run(p, TCommandContext::Interactive(f)); }, ukOffsetLayerEnlarging},
      {"offset enlarging up", [](TPaper& p, TFlowImage* f) { return COffsetLayerCommand(2, -3, -9).Run(p, TCommandContext::Interactive(f)); }, ukOffsetLayerEnlarging},
      {"offset group", [](TPaper& p, TFlowImage* f) { return COffsetLayerCommand(0, -6, 4).Run(p, TCommandContext::Interactive(f)); }, ukOffsetLinkGroup},
      {"offset with mask", [](TPaper& p, TFlowImage* f) { return COffsetLayerAndMaskCommand(1, -1, {5, -3}).Run(p, TCommandContext::Interactive(f)); }, ukOffsetLayerAndMask},
      {"offset with mask enlarging", [](TPaper& p, TFlowImage* f) { return COffsetLayerAndMaskCommand(2, -1, {-7, 2}).Run(p, TCommandContext::Interactive(f)); }, ukOffsetLayerAndMaskEnlarging},
      {"offset group with mask", [](TPaper& p, TFlowImage* f) { return COffsetLayerAndMaskCommand(0, -1, {3, 3}).Run(p, TCommandContext::Interactive(f)); }, ukOffsetLinkGroupAndMask},
      {"select mask", [](TPaper& p, TFlowImage* f) { return CSelectMaskCommand(1, 1).Run(p, TCommandContext::Interactive(f)); }, ukSelectMask},
      {"new mask", [](TPaper& p, TFlowImage* f) { return CNewMaskCommand(1, -1).Run(p, TCommandContext::Interactive(f)); }, ukNewMask},
      {"duplicate mask", [](TPaper& p, TFlowImage* f) { return CDuplicateMaskCommand(1, 0).Run(p, TCommandContext::Interactive(f)); }, ukNewMask},
      {"delete mask", [](TPaper& p, TFlowImage* f) { return CDeleteMaskCommand(1, 0).Run(p, TCommandContext::Interactive(f)); }, ukDeleteMask},
      {"rename mask", [](TPaper& p, TFlowImage* f) { return CRenameMaskCommand(1, 1, testing::kNameSelection).Run(p, TCommandContext::Interactive(f)); }, ukRenameMask},
      {"move mask", [](TPaper& p, TFlowImage* f) { return CMoveMaskCommand(1, 1, 0).Run(p, TCommandContext::Interactive(f)); }, ukMoveMask},
      {"combine into empty", [](TPaper& p, TFlowImage* f) { return CCombineMasksCommand(1, 1, 0, 1).Run(p, TCommandContext::Interactive(f)); }, ukCombineMasks},
      {"combine subtract", [](TPaper& p, TFlowImage* f) { return CCombineMasksCommand(1, 0, 2, 2).Run(p, TCommandContext::Interactive(f)); }, ukCombineMasks, wideMask},
      {"mask from darkness", [](TPaper& p, TFlowImage* f) { return CNewMaskFromLayerCommand(0, -1, 0).Run(p, TCommandContext::Interactive(f)); }, ukMaskFromLayer},
      {"mask from alpha", [](TPaper& p, TFlowImage* f) { return CNewMaskFromLayerCommand(2, 1, 1).Run(p, TCommandContext::Interactive(f)); }, ukMaskFromLayer},
      {"trim mask", [](TPaper& p, TFlowImage* f) { return CTrimMaskCommand(1, 2).Run(p, TCommandContext::Interactive(f)); }, ukMaskContent, wideMask},
  };
}

// Fixture holding one start document per test. Tests that go through a table call Fresh for each
// entry, so that no entry sees what an earlier one left behind.
class LayerList : public testing::PaperTest {
 protected:
  void SetUp() override { Fresh(); }
  // Replaces the document with a new 96 by 64 start document with an empty undo history.
  // References to layers or masks of the old paper are invalid afterwards.
  void Fresh(int32_t depth = 200) {
    TPaperOptions options;
    // The script test keeps every record it makes and undoes down to the first, so the depth must
    // be larger than the number of its records.
    options.undoDepth = depth;
    // The flow image is built on the paper, so it goes first and never outlives the paper it
    // refers to.
    flow.reset();
    paper.reset();
    NewDocument(96, 64, options);
    BuildStart(*paper, flow.get());
    // Drops whatever the set-up reported, so the tests can compare the warning list exactly.
    host.messages.warnings.clear();
  }
  CEventMngr& Events() { return paper->EventManager(); }
  // Read access to the undo lists. It is const, so a test that sets a filter goes through
  // paper->UndoManager() instead.
  const CUndoMngrEx& Undo() { return *paper->UndoManager(); }
  // Undoes one record through the paper, as a user's undo would. The rectangle is an output these
  // tests do not look at.
  bool UndoStep() {
    TRectLTRB r;
    return paper->Undo(flow.get(), paper->CurrentLayerIndex(), r);
  }
  // The counterpart of UndoStep; it returns false when the paper could not redo.
  bool RedoStep() {
    TRectLTRB r;
    return paper->Redo(flow.get(), paper->CurrentLayerIndex(), r);
  }
  // Gives the category and code of the last command packet in the record, and its bytes when a
  // block is passed. Without such a packet it returns -1 for both, which matches no real command.
  std::pair<int, int> LastPacket(std::vector<uint8_t>* block = nullptr) {
    PacketInfo info;
    std::vector<uint8_t> b;
    if (!testing::LastCommandPacket(Events(), info, b)) return {-1, -1};
    if (block) *block = b;
    return {info.category, info.code};
  }
  // Returns the lowest layer with this name, or -1. After a layer is duplicated or moved, the
  // script finds its layers this way instead of by a fixed index.
  int32_t Find(const std::string& name) {
    for (int32_t i = 0; i < paper->LayerCount(); ++i)
      if (paper->LayerAt(i)->Name == name) return i;
    return -1;
  }
};

// Each command, recorded on the start document, registers its record;
// undone it gives the start again and redone what it made, three times
// over; its packet replays with record off on a second start document to
// the same layers and masks.
TEST_F(LayerList, EveryCommandUndoesRedoesAndReplays) {
  for (const Command& command : Commands()) {
    SCOPED_TRACE(command.name);
    // Without a new document the second command would start from the result of the first, and the
    // undo count below would not be 1.
    Fresh();
    if (command.prepare) {
      ASSERT_TRUE(command.prepare(*paper, flow.get()));
    }
    // Taken after the set-up, since undoing the command must lead back to the prepared document
    // and not to the bare start.
    const ListState before = ListStateOf(*paper);
    ASSERT_TRUE(command.run(*paper, flow.get()));
    // Exactly one record shows both that the command registered and that the set-up did not. It
    // also makes entry 0 of the list the command's own record.
    ASSERT_EQ(Undo().UndoCount(), 1);
    EXPECT_EQ(Undo().UndoList().Get(0)->Kind, command.kind);
    const ListState after = ListStateOf(*paper);
    EXPECT_EQ(after.steps, before.steps + 1);
    // Only the document part is compared: the step count always differs here, so comparing the
    // whole state would pass for a command that changed nothing.
    EXPECT_NE(after.document, before.document);
    std::vector<uint8_t> block;
    // The packet is read before the rounds start, because undo moves the event record back and the
    // last packet would then be another one.
    const auto [category, code] = LastPacket(&block);

    // Repeating the pair catches handlers that swap contents with the record: a swap done wrongly
    // may look right once and fail the next time the record is used.
    for (int round = 0; round < 3; ++round) {
      ASSERT_TRUE(UndoStep()) << "undo " << round;
      ASSERT_EQ(ListStateOf(*paper), before) << "undo " << round;
      ASSERT_TRUE(RedoStep()) << "redo " << round;
      ASSERT_EQ(ListStateOf(*paper), after) << "redo " << round;
    }
    EXPECT_EQ(host.messages.warnings, std::vector<std::string>{});

    // A second paper with its own window and flow image, so the replay shares no layer, mask or
    // history with the recorded document.
    testing::FakeDrawWindow window2;
    std::unique_ptr<TPaper> replay = TPaper::Create(&window2);
    ASSERT_TRUE(replay);
    TFlowImage flow2(replay.get());
    // The window has to know its flow image before the canvas is made, as NewCanvas and the
    // commands after it work with both.
    window2.flow = &flow2;
    ASSERT_TRUE(replay->NewCanvas("", &flow2, 96, 64, 350, false, false));
    BuildStart(*replay, &flow2);
    // The same set-up is repeated, because it was not recorded and so is not part of the packet.
    if (command.prepare) {
      ASSERT_TRUE(command.prepare(*replay, &flow2));
    }
    const int32_t steps = replay->EventManager().StepCount();
    ASSERT_TRUE(ReplayListPacket(*replay, &flow2, uint8_t(category), uint8_t(code), block))
        << category << "," << code;
    // Serial ids and steps are left out of this comparison: the two papers have different layer
    // and mask objects, and the replay adds no steps. What must agree is the content of the layers
    // and masks.
    DocumentState replayed = testing::StateOf(*replay), recorded = after.document;
    // The same two fields that ListStateOf clears are cleared on both sides. The replayed side
    // comes straight from StateOf and still holds its own values.
    replayed.nameCounter = recorded.nameCounter = 0;
    replayed.current = recorded.current = 0;
    EXPECT_EQ(replayed, recorded);
    EXPECT_EQ(replay->EventManager().StepCount(), steps);  // nothing recorded on replay
  }
}

// A command refused at its step or at its undo record changes nothing and
// leaves no step; the history before it stays. (Rename and link too: a
// refused record refuses the command.)
TEST_F(LayerList, RefusedStepsAndRecordsLeaveTheDocument) {
  for (const Command& command : Commands()) {
    // The step is refused in the first pass and the undo record in the second. In the second the
    // command has already written its step and has to take it back.
    for (const bool atStep : {true, false}) {
      SCOPED_TRACE(::testing::Message() << command.name << (atStep ? ", step" : ", undo record"));
      Fresh();
      if (command.prepare) {
      ASSERT_TRUE(command.prepare(*paper, flow.get()));
    }
      ASSERT_TRUE(CBackgroundColourCommand(0x123456).Run(*paper, TCommandContext::Interactive(nullptr)));  // a step before it
      const ListState before = ListStateOf(*paper);
      // The end of the committed record is compared as well as the step count, so bytes left
      // behind by a cancelled step would be noticed.
      const uint32_t end = Events().CommittedEnd();
      host.messages.warnings.clear();
      // State packets still pass, so it is the command's own packet that is refused. The other
      // branch lets the packet through and refuses every undo record.
      if (atStep)
        Events().SetAppendFilter([](uint8_t category, uint8_t) { return category == evcat::kState; });
      else
        paper->UndoManager()->SetRegisterFilter([](uint8_t) { return false; });
      const bool ok = command.run(*paper, flow.get());
      // Both filters are removed before the checks, since the paper must be able to work normally
      // for the undo at the end.
      Events().SetAppendFilter(nullptr);
      paper->UndoManager()->SetRegisterFilter(nullptr);
      EXPECT_FALSE(ok);
      EXPECT_EQ(ListStateOf(*paper), before);
      EXPECT_EQ(Events().CommittedEnd(), end);
      // The one record left is the background colour's; the refused command neither added a record
      // nor pushed the older one out.
      EXPECT_EQ(Undo().UndoCount(), 1);
      // One warning and no second: a refused step reports lack of memory, a refused record the
      // lack of undo memory.
      EXPECT_EQ(host.messages.warnings,
                std::vector<std::string>{atStep ? Text(TextId::OutOfMemoryWarning) : Text(TextId::UndoMemoryWarning)});
      host.messages.warnings.clear();
      // The older step must still be usable after the refusal. Undoing it gives the white
      // background back, so the history was kept and not just counted.
      ASSERT_TRUE(UndoStep());
      EXPECT_EQ(paper->BackgroundColor(), 0xFFFFFFu);
    }
  }
}

// The whole script: every command in turn on one document, then undone to
// the start and redone to the end twice; at every level the same layers,
// masks and record steps.
TEST_F(LayerList, ScriptUndoneAndRedoneTwice) {
  // Takes no arguments, unlike Command: the steps capture one document and build on what the steps
  // before them left, so their order cannot be changed freely.
  struct Step {
    const char* name;
    std::function<bool()> run;
  };
  TPaper& p = *paper;
  TFlowImage* f = flow.get();
  // The first layer basing a group, −1 when none; a group is made when
  // asked (linking a layer that can be linked).
  auto groupBase = [&](bool make) {
    // LinkGroupSize counts the layer itself, so a size above 1 means there is at least one member
    // above it.
    for (int32_t i = 0; i < p.LayerCount(); ++i)
      if (p.LinkGroupSize(i) > 1) return i;
    if (!make) return -1;
    // Starts at 1 because the bottom layer has nothing below it to link to.
    for (int32_t i = 1; i < p.LayerCount(); ++i)
      if (CanChangeLinkAt(p, i, true, true)) {
        // This link is recorded like any other command, so a step that has to make its group adds
        // one more undo level. The loop after the script counts such levels.
        if (!CLayerLinkCommand(i, true).Run(p, TCommandContext::Interactive(f))) return -1;
        for (int32_t k = 0; k < p.LayerCount(); ++k)
          if (p.LinkGroupSize(k) > 1) return k;
      }
    return -1;
  };
  // The topmost layer that can be merged down, or -1. Layer 0 is not tried, as there is no layer
  // under it.
  auto mergeable = [&] {
    for (int32_t i = p.LastLayerIndex(); i > 0; --i)
      if (p.CanMergeDown(i)) return i;
    return -1;
  };
  const std::vector<Step> script = {
      {"density", [&] { return CLayerDensityCommand(2, 140).Run(p, TCommandContext::Interactive(nullptr)); }},
      {"group density", [&] { return CLayerDensityCommand(0, 230).Run(p, TCommandContext::Interactive(nullptr)); }},
      {"blend row", [&] { return CLayerBlendModeCommand(2, 0).Run(p, TCommandContext::Interactive(nullptr)); }},
      {"dither", [&] { return CLayerDitherCommand(0, true, 77).Run(p, TCommandContext::Interactive(nullptr)); }},
      {"visible", [&] { return CLayerVisibleCommand(1, true).Run(p, TCommandContext::Interactive(nullptr)); }},
      {"hidden", [&] { return CLayerVisibleCommand(2, false).Run(p, TCommandContext::Interactive(nullptr)); }},
      {"group hidden", [&] { return SetLayerOrGroupVisible(p, TCommandContext::Interactive(nullptr), 0, false); }},
      {"show all", [&] { return CLayersVisibilityCommand::ShowAll(0, true).Run(p, TCommandContext::Interactive(nullptr)); }},
      {"show only", [&] { return CLayersVisibilityCommand::ShowOnly(2).Run(p, TCommandContext::Interactive(nullptr)); }},
      {"invert", [&] { CLayersVisibilityCommand::Invert(0).Run(p, TCommandContext::Interactive(nullptr)); return true; }},
      {"show all again", [&] { return CLayersVisibilityCommand::ShowAll(0, true).Run(p, TCommandContext::Interactive(nullptr)); }},
      {"rename", [&] { return CRenameLayerCommand(2, testing::kNameName).Run(p, TCommandContext::Interactive(f)); }},
      {"protect", [&] { return CProtectAlphaCommand(0, -1).Run(p, TCommandContext::Interactive(nullptr)); }},
      {"link", [&] { return CLayerLinkCommand(2, true).Run(p, TCommandContext::Interactive(f)); }},
      {"unlink", [&] { return CLayerLinkCommand(2, false).Run(p, TCommandContext::Interactive(f)); }},
      {"new above", [&] { return CNewLayerCommand::Above(p, 3).Run(p, TCommandContext::Interactive(f)); }},
      {"new coloured", [&] { return CNewLayerCommand(1, 96, 64, 1, 255, 0x40102030, testing::kNameFill, true).Run(p, TCommandContext::Interactive(f)); }},
      {"duplicate", [&] { return CDuplicateLayerCommand(Find("wide")).Run(p, TCommandContext::Interactive(f)); }},
      {"move", [&] { return CMoveLayerCommand(Find(testing::kNameName), 0).Run(p, TCommandContext::Interactive(f)); }},
      {"move back", [&] { return CMoveLayerCommand(0, 3).Run(p, TCommandContext::Interactive(f)); }},
      {"trim", [&] { return CTrimLayerToCanvasCommand(Find("wide")).Run(p, TCommandContext::Interactive(f)); }},
      {"offset plain", [&] { return COffsetLayerCommand(4, 0, 0).Run(p, TCommandContext::Interactive(f)) && COffsetLayerCommand(4, 3, 2).Run(p, TCommandContext::Interactive(f)); }},
      {"offset enlarging", [&] { return COffsetLayerCommand(p.LastLayerIndex(), 12, -5).Run(p, TCommandContext::Interactive(f)); }},
      {"offset with mask", [&] { return COffsetLayerAndMaskCommand(4, -1, {2, -1}).Run(p, TCommandContext::Interactive(f)); }},
      {"offset with mask enlarging", [&] { return COffsetLayerAndMaskCommand(Find(testing::kNameFill), -1, {-9, 0}).Run(p, TCommandContext::Interactive(f)); }},
      {"offset group", [&] { return COffsetLayerCommand(0, 7, 7).Run(p, TCommandContext::Interactive(f)); }},
      {"offset group with mask", [&] { return COffsetLayerAndMaskCommand(0, -1, {-4, 2}).Run(p, TCommandContext::Interactive(f)); }},
      {"select mask", [&] { return CSelectMaskCommand(0, 1).Run(p, TCommandContext::Interactive(f)); }},
      {"new mask", [&] { return CNewMaskCommand(0, -1).Run(p, TCommandContext::Interactive(f)); }},
      {"duplicate mask", [&] { return CDuplicateMaskCommand(0, 0).Run(p, TCommandContext::Interactive(f)); }},
      {"rename mask", [&] { return CRenameMaskCommand(0, 1, testing::kNameSelection).Run(p, TCommandContext::Interactive(f)); }},
      {"move mask", [&] { return CMoveMaskCommand(0, 3, 0).Run(p, TCommandContext::Interactive(f)); }},
      {"mask from darkness", [&] { return CNewMaskFromLayerCommand(0, -1, 0).Run(p, TCommandContext::Interactive(f)); }},
      {"mask from alpha", [&] { return CNewMaskFromLayerCommand(p.LastLayerIndex(), 0, 1).Run(p, TCommandContext::Interactive(f)); }},
      {"combine", [&] { return CCombineMasksCommand(0, 1, 0, 1).Run(p, TCommandContext::Interactive(f)); }},
      {"combine intersect", [&] { return CCombineMasksCommand(0, 4, 5, 3).Run(p, TCommandContext::Interactive(f)); }},
      {"delete mask", [&] { return CDeleteMaskCommand(0, 2).Run(p, TCommandContext::Interactive(f)); }},
      {"trim mask", [&] { return CNewMaskFromLayerCommand(Find(testing::kNameFill), 0, 1).Run(p, TCommandContext::Interactive(f)) && CTrimMaskCommand(0, 1).Run(p, TCommandContext::Interactive(f)); }},
      {"group hidden", [&] { const int32_t b = groupBase(false); return CLinkGroupVisibleCommand(b, p.LinkGroupSize(b), false).Run(p, TCommandContext::Interactive(nullptr)); }},
      {"group shown", [&] { const int32_t b = groupBase(false); return CLinkGroupVisibleCommand(b, p.LinkGroupSize(b), true).Run(p, TCommandContext::Interactive(nullptr)); }},
      {"move group up", [&] { const int32_t b = groupBase(false); return CMoveLinkGroupCommand(b, p.LinkGroupSize(b), p.LayerCount()).Run(p, TCommandContext::Interactive(f)); }},
      {"move group down", [&] {
         // The group's place depends on the merges and moves before this step, so its base and
         // size are looked up instead of written as fixed numbers.
         const int32_t b = groupBase(false), n = p.LinkGroupSize(b);
         // Takes the first place the layer manager allows. The step before moved the group to the
         // top, so the top itself is normally refused and a lower place is used; the step fails
         // when none of the three is allowed.
         for (const int32_t target : {0, 1, p.LayerCount()})
           if (p.LayerManager().CanMoveGroup(target, b, true, n)) return CMoveLinkGroupCommand(b, n, target).Run(p, TCommandContext::Interactive(f));
         return false;
       }},
      {"merge group", [&] { const int32_t b = groupBase(true); return b >= 0 && CMergeLinkGroupCommand(b, p.LinkGroupSize(b)).Run(p, TCommandContext::Interactive(f)); }},
      {"delete group base", [&] { const int32_t b = groupBase(true); return b >= 0 && CDeleteGroupBaseCommand(b).Run(p, TCommandContext::Interactive(f)); }},
      {"delete group", [&] {
         // The merges and deletions before this step may have left too few layers for a group with
         // one layer outside it. Each layer added here is recorded and becomes an undo level.
         while (p.LayerCount() < 3)
           if (!CNewLayerCommand::Above(p, 3).Run(p, TCommandContext::Interactive(f))) return false;
         // A group is made if the merge of the group or the deletion of its base left none.
         int32_t b = groupBase(true);
         if (b < 0) return false;
         // A group of every layer cannot go: one more layer below it.
         if (p.LinkGroupSize(b) >= p.LayerCount() &&
             !CNewLayerCommand(0, 96, 64, 3, 255, 0xFF000000, "", true).Run(p, TCommandContext::Interactive(f)))
           return false;
         // Looked up again, because a layer inserted at 0 moves the base up by one and the old
         // index would name the new layer.
         b = groupBase(false);
         // Two recorded commands in one step. The rename does not move the layer, so b and the
         // group size still hold for the deletion.
         return CRenameLayerCommand(b, "base").Run(p, TCommandContext::Interactive(f)) && CDeleteLinkGroupCommand(b, p.LinkGroupSize(b)).Run(p, TCommandContext::Interactive(f));
       }},
      {"merge down", [&] { return CNewLayerCommand(0, 40, 30, 3, 255, 0xFF00FF00, "", true).Run(p, TCommandContext::Interactive(f)) && CMergeDownCommand(mergeable(), 0x30003).Run(p, TCommandContext::Interactive(f)); }},
      {"bind lower", [&] { return CNewLayerCommand::Above(p, 0).Run(p, TCommandContext::Interactive(f)) && CMergeDownCommand::BindLower(mergeable()).Run(p, TCommandContext::Interactive(f)); }},
      {"delete", [&] { return CNewLayerCommand::Above(p, 2).Run(p, TCommandContext::Interactive(f)) && CDeleteLayerCommand(0).Run(p, TCommandContext::Interactive(f)); }},
      {"merge visible", [&] {
         // A merge needs at least two visible layers; three give it something to merge whatever
         // the earlier steps have left.
         while (p.LayerCount() < 3)
           if (!CNewLayerCommand(0, 96, 64, 3, 255, 0x80402010, "", true).Run(p, TCommandContext::Interactive(f))) return false;
         // Asked only when some layer is hidden, because showing all is refused when all are shown
         // and would fail the step.
         if (p.VisibleLayerCount() < p.LayerCount() && !CLayersVisibilityCommand::ShowAll(0, true).Run(p, TCommandContext::Interactive(nullptr))) return false;
         return CMergeVisibleCommand(1, 0x30003).Run(p, TCommandContext::Interactive(f));
       }},
  };
  // Entry k is the state after k undo records and entry 0 the start, so an index into this list is
  // also the number of records that can be undone.
  std::vector<ListState> levels{ListStateOf(p)};
  for (const Step& step : script) {
    SCOPED_TRACE(step.name);
    // The records are counted instead of assumed to be one per step: the plain offset step runs
    // two commands but its zero move records nothing, while a rename followed by a delete gives
    // two.
    const int32_t before = Undo().UndoCount();
    ASSERT_TRUE(step.run());
    const int32_t added = Undo().UndoCount() - before;
    ASSERT_GE(added, 1);
    // A step of two commands adds two levels; the one between is not kept.
    for (int32_t k = 1; k < added; ++k) levels.push_back({});
    levels.push_back(ListStateOf(p));
  }
  EXPECT_EQ(host.messages.warnings, std::vector<std::string>{});
  // Checks that the list and the history are equally long. It would fail if the undo depth had
  // been too small and the oldest records had been dropped.
  ASSERT_EQ(size_t(Undo().UndoCount()), levels.size() - 1);
  // The second round runs on records that have been used once in each direction, which is where
  // contents exchanged between record and document would show a mistake.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    // Compares before it decrements, so with 4 entries the body sees levels 2, 1 and 0, one undo
    // for each of the 3 records.
    for (size_t level = levels.size() - 1; level-- > 0;) {
      ASSERT_TRUE(UndoStep()) << "undo to " << level;
      // The empty places have step count 0 and no state to compare; the undo itself must still
      // succeed there.
      if (levels[level].steps) {
        ASSERT_EQ(ListStateOf(p), levels[level]) << "undo to " << level;
      }
    }
    // At the start nothing may be left to undo, so the records and the levels ran out together.
    EXPECT_FALSE(paper->CanUndo(0));
    // Starts at 1, because the document already stands at level 0 and the first redo leads to the
    // state after the first record.
    for (size_t level = 1; level < levels.size(); ++level) {
      ASSERT_TRUE(RedoStep()) << "redo to " << level;
      if (levels[level].steps) {
        ASSERT_EQ(ListStateOf(p), levels[level]) << "redo to " << level;
      }
    }
  }
  EXPECT_EQ(host.messages.warnings, std::vector<std::string>{});
}

// A refused move (onto its own place, also after clamping, or of a layer
// not in the list) shows nothing, records nothing and keeps the history.
TEST_F(LayerList, RefusedMovesAreQuiet) {
  // One recorded step first, so that the test can tell a kept history from an empty one.
  ASSERT_TRUE(CLayerDensityCommand(0, 10).Run(*paper, TCommandContext::Interactive(nullptr)));
  const ListState before = ListStateOf(*paper);
  // The start has layers 0 to 2. A target of 99 is limited to 2 and a target of -5 to 0, which is
  // where those layers already are; 5 and -1 name no layer.
  for (const auto& [layer, target] : std::vector<std::pair<int32_t, int32_t>>{{1, 1}, {2, 99}, {0, -5}, {5, 0}, {-1, 0}}) {
    EXPECT_FALSE(CMoveLayerCommand(layer, target).Run(*paper, TCommandContext::Interactive(flow.get()))) << layer << " to " << target;
  }
  EXPECT_FALSE(CMoveMaskCommand(1, 0, 0).Run(*paper, TCommandContext::Interactive(flow.get())));
  EXPECT_FALSE(CMoveLinkGroupCommand(0, 2, 1).Run(*paper, TCommandContext::Interactive(flow.get())));  // into itself
  EXPECT_EQ(ListStateOf(*paper), before);
  EXPECT_EQ(Undo().UndoCount(), 1);
  // The last packet is still that of the density command, layer code 17, so none of the refused
  // moves left a packet in the record.
  EXPECT_EQ(LastPacket(), (std::pair<int, int>{4, 17}));
  EXPECT_EQ(host.messages.warnings, std::vector<std::string>{});
}

// Without memory a new layer, a copy, a merge down, the merges and the trim
// fail whole: the memory message stays, the step goes, the history stays.
TEST_F(LayerList, FailuresForMemoryLeaveNoStep) {
  // Each entry needs a new pixel block, so the tight limit below stops it after it has begun its
  // work.
  const struct {
    const char* name;
    CommandRun run;
  } cases[] = {
      {"new layer", [](TPaper& p, TFlowImage* f) { return CNewLayerCommand(1, 4000, 4000, 3, 255, true).Run(p, TCommandContext::Interactive(f)); }},
      {"duplicate", [](TPaper& p, TFlowImage* f) { return CDuplicateLayerCommand(1).Run(p, TCommandContext::Interactive(f)); }},
      {"merge down", [](TPaper& p, TFlowImage* f) { return CMergeDownCommand(1, 0x30003).Run(p, TCommandContext::Interactive(f)); }},
      {"merge visible", [](TPaper& p, TFlowImage* f) { return CMergeVisibleCommand(0, 1).Run(p, TCommandContext::Interactive(f)); }},
      {"merge group", [](TPaper& p, TFlowImage* f) { return CMergeLinkGroupCommand(0, 2).Run(p, TCommandContext::Interactive(f)); }},
      {"trim", [](TPaper& p, TFlowImage* f) { return CTrimLayerToCanvasCommand(1).Run(p, TCommandContext::Interactive(f)); }},
      {"offset enlarging", [](TPaper& p, TFlowImage* f) { return COffsetLayerCommand(2, 30, 0).Run(p, TCommandContext::Interactive(f)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    // A recorded step that the failures must not harm. It also shows the wide layer, so that the
    // merges below have it to work with.
    ASSERT_TRUE(CLayerVisibleCommand(1, true).Run(*paper, TCommandContext::Interactive(nullptr)));
    const ListState before = ListStateOf(*paper);
    const uint32_t end = Events().CommittedEnd();
    host.messages.warnings.clear();
    bool ok;
    {
      // Leaves 2048 bytes above what is in use, while even a canvas block of 96 by 64 pixels at 4
      // bytes takes 24,576. The limit on a single block is kept, so it is the total that runs out.
      ScopedMemoryLimits limits({GetMemoryLimits().maxBlock, MemoryInUse() + 2048});
      // The limits end with this scope; the state comparison and the undo below need memory of
      // their own.
      ok = c.run(*paper, flow.get());
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(ListStateOf(*paper), before);
    EXPECT_EQ(Events().CommittedEnd(), end);
    EXPECT_EQ(Undo().UndoCount(), 1);
    EXPECT_FALSE(host.messages.warnings.empty());
    // The undo takes back the earlier visibility step and hides the layer again, which shows that
    // the history still fits the document.
    ASSERT_TRUE(UndoStep());
    EXPECT_EQ(paper->LayerAt(1)->Visible, 0);
  }
}

// Serial ids past 65,535 (layers and masks) are kept whole: the records
// that once packed them into 16 bits undo and redo.
TEST_F(LayerList, SerialIdsPast16BitsAreKeptWhole) {
  // The number behind each entry is the kind of undo record it makes. These are the records that
  // name layers or masks by serial id.
  const CommandRun runs[] = {
      [](TPaper& p, TFlowImage* f) { return COffsetLayerAndMaskCommand(2, -1, {-7, 2}).Run(p, TCommandContext::Interactive(f)); },  // 35
      [](TPaper& p, TFlowImage* f) { return CDeleteGroupBaseCommand(0).Run(p, TCommandContext::Interactive(f)); },                    // 39
      [](TPaper& p, TFlowImage* f) { p.SelectLayer(f, 0); return CDeleteLinkGroupCommand(0, 2).Run(p, TCommandContext::Interactive(f)); },  // 41
      [](TPaper& p, TFlowImage* f) { return CMoveLinkGroupCommand(0, 2, 3).Run(p, TCommandContext::Interactive(f)); },                // 42
      [](TPaper& p, TFlowImage* f) { return CCombineMasksCommand(1, 1, 0, 1).Run(p, TCommandContext::Interactive(f)); },             // 62
  };
  // Calling the function is what advances the counter, so the empty loop moves it to 140,000, past
  // twice 65,536. Masks given an id afterwards have one that does not fit into 16 bits.
  while (NextMaskSerialId() < 140000) {}
  for (const CommandRun& run : runs) {
    Fresh();
    for (int32_t i = 0; i < paper->LayerCount(); ++i)
      paper->LayerAt(i)->SetSerialId(0x10000 * (i + 1) + 7 + 32768);
    // The masks draw fresh ids from the advanced counter.
    for (int32_t i = 0; i < paper->MaskCount(); ++i) paper->MaskAt(i)->NewSerialId();
    // Guards the test itself: with small ids it would pass without testing anything.
    ASSERT_GT(paper->MaskAt(0)->SerialId(), 65536);
    const ListState before = ListStateOf(*paper);
    ASSERT_TRUE(run(*paper, flow.get()));
    const ListState after = ListStateOf(*paper);
    for (int round = 0; round < 2; ++round) {
      ASSERT_TRUE(UndoStep());
      EXPECT_EQ(ListStateOf(*paper), before);
      ASSERT_TRUE(RedoStep());
      EXPECT_EQ(ListStateOf(*paper), after);
    }
    EXPECT_EQ(host.messages.warnings, std::vector<std::string>{});
  }
}

// A handler that cannot apply its record (its mask or layer is no longer
// the one it names) fails before it changes anything.
TEST_F(LayerList, HandlersCheckBeforeTheyChange) {
  // Each tamper gives a new serial id to one layer or mask that the record names. The object stays
  // in place, so only a check of the id can notice it.
  const struct {
    const char* name;
    CommandRun run;
    std::function<void(TPaper&)> tamper;
  } cases[] = {
      {"replaced layer and moved mask",
       [](TPaper& p, TFlowImage* f) { return COffsetLayerAndMaskCommand(2, -1, {-7, 2}).Run(p, TCommandContext::Interactive(f)); },
       [](TPaper& p) { p.MaskAt(0)->NewSerialId(); }},
      {"merge down", [](TPaper& p, TFlowImage* f) { return CMergeDownCommand(1, 0x30003).Run(p, TCommandContext::Interactive(f)); },
       [](TPaper& p) { p.LayerAt(0)->NewSerialId(); }},
      {"merge group", [](TPaper& p, TFlowImage* f) { return CMergeLinkGroupCommand(0, 2).Run(p, TCommandContext::Interactive(f)); },
       [](TPaper& p) { p.LayerAt(0)->NewSerialId(); }},
      {"move group", [](TPaper& p, TFlowImage* f) { return CMoveLinkGroupCommand(0, 2, 3).Run(p, TCommandContext::Interactive(f)); },
       [](TPaper& p) { p.LayerAt(1)->NewSerialId(); }},
      {"offset group with mask",
       [](TPaper& p, TFlowImage* f) { return COffsetLayerAndMaskCommand(0, -1, {30, 3}).Run(p, TCommandContext::Interactive(f)); },
       [](TPaper& p) { p.MaskAt(0)->NewSerialId(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    ASSERT_TRUE(c.run(*paper, flow.get()));
    c.tamper(*paper);
    // Taken after the tampering, because the failed undo has to leave the changed document as it
    // is.
    const ListState before = ListStateOf(*paper);
    host.messages.warnings.clear();
    // The undo fails as a whole: layers, masks and step count stay, and the user gets a single
    // warning.
    EXPECT_FALSE(UndoStep());
    EXPECT_EQ(ListStateOf(*paper), before);
    EXPECT_EQ(host.messages.warnings, std::vector<std::string>{Text(TextId::UndoFailedWarning)});
  }
}

// Values a replayed packet may carry outside their range are refused with
// nothing changed.
TEST_F(LayerList, ReplayedValuesOutOfRangeAreRefused) {
  // The commands run with Replay contexts, as the player would run them. An index or size from a
  // packet must therefore be checked by the command itself and not only by a dialog.
  const struct {
    const char* name;
    CommandRun run;
  } cases[] = {
      {"enlarging past the limit", [](TPaper& p, TFlowImage* f) { return COffsetEnlargingCommand(2, 1, 40000, 0, 1).Run(p, TCommandContext::Replay(f)); }},
      {"enlarging both ways", [](TPaper& p, TFlowImage* f) { return COffsetEnlargingCommand(2, 3, -2147483647, 5, 1).Run(p, TCommandContext::Replay(f)); }},
      {"group past the limit", [](TPaper& p, TFlowImage* f) { return COffsetLinkGroupCommand(0, 2, {0, 33000}).Run(p, TCommandContext::Replay(f)); }},
      {"blend row 22", [](TPaper& p, TFlowImage*) { return CLayerBlendModeCommand(0, 22).Run(p, TCommandContext::Replay(nullptr)); }},
      {"new layer row 30", [](TPaper& p, TFlowImage* f) { return CNewLayerCommand(0, 96, 64, 30, 255, 0, "", true).Run(p, TCommandContext::Replay(f)); }},
      {"new layer too large", [](TPaper& p, TFlowImage* f) { return CNewLayerCommand(0, 40000, 64, 3, 255, true).Run(p, TCommandContext::Replay(f)); }},
      {"group size", [](TPaper& p, TFlowImage* f) { return CMoveLinkGroupCommand(0, 70000, 3).Run(p, TCommandContext::Replay(f)); }},
      {"merge group size", [](TPaper& p, TFlowImage* f) { return CMergeLinkGroupCommand(0, 3).Run(p, TCommandContext::Replay(f)); }},
      {"delete group size", [](TPaper& p, TFlowImage* f) { return CDeleteLinkGroupCommand(0, 65535).Run(p, TCommandContext::Replay(f)); }},
      {"layer index", [](TPaper& p, TFlowImage* f) { return CDeleteLayerCommand(65535).Run(p, TCommandContext::Replay(f)); }},
      {"duplicate index", [](TPaper& p, TFlowImage* f) { return CDuplicateLayerCommand(7).Run(p, TCommandContext::Replay(f)); }},
      {"mask index", [](TPaper& p, TFlowImage* f) { return CDeleteMaskCommand(0, 9).Run(p, TCommandContext::Replay(f)); }},
      {"select mask index", [](TPaper& p, TFlowImage* f) { return CSelectMaskCommand(0, 3).Run(p, TCommandContext::Replay(f)); }},
      {"combine mode", [](TPaper& p, TFlowImage* f) { return CCombineMasksCommand(0, 1, 0, 9).Run(p, TCommandContext::Replay(f)); }},
      {"mask source kind 2", [](TPaper& p, TFlowImage* f) { return CNewMaskFromLayerCommand(0, -1, 2).Run(p, TCommandContext::Replay(f)); }},
      {"mask position", [](TPaper& p, TFlowImage* f) { return CNewMaskCommand(0, 40).Run(p, TCommandContext::Replay(f)); }},
      {"merge mode", [](TPaper& p, TFlowImage* f) { return CMergeDownCommand(1, 7).Run(p, TCommandContext::Replay(f)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    // No step is made on replay, so the equal states show that the refusal came before any change
    // to the layers and masks.
    const ListState before = ListStateOf(*paper);
    EXPECT_FALSE(c.run(*paper, flow.get()));
    EXPECT_EQ(ListStateOf(*paper), before);
  }
}

// The rules kept as they stand: NewLayer with a row does not test the
// count, while new, duplicate and move are refused at the maximum; binding
// merges with flags 0; before record version 37 showing all is refused one
// layer early; merging a group asks the current layer's group size.
TEST_F(LayerList, RulesKeptAsTheyStand) {
  // Puts the maximum at the present three layers, so the list counts as full from here on.
  paper->LayerManager().MaxLayers = paper->LayerCount();
  // Without a row the count is tested and refuses. A row of 21 skips that test, and 22 is refused
  // as a row out of range.
  EXPECT_FALSE(paper->CanAddLayer(-1));
  EXPECT_TRUE(paper->CanAddLayer(21));
  EXPECT_FALSE(paper->CanAddLayer(22));
  EXPECT_FALSE(CNewLayerCommand::Above(*paper, 3).Run(*paper, TCommandContext::Interactive(flow.get())));
  EXPECT_FALSE(CDuplicateLayerCommand(0).Run(*paper, TCommandContext::Interactive(flow.get())));
  EXPECT_FALSE(CMoveLayerCommand(0, 2).Run(*paper, TCommandContext::Interactive(flow.get())));
  // The same full list takes this layer because it is made with a row, and the count goes to 4
  // with a maximum of 3.
  EXPECT_TRUE(CNewLayerCommand(0, 96, 64, 3, 255, 0xFF808080, "", true).Run(*paper, TCommandContext::Interactive(flow.get())));
  EXPECT_EQ(paper->LayerCount(), 4);
  // The refusals at the maximum are quiet; none of them shows a message.
  EXPECT_EQ(host.messages.warnings, std::vector<std::string>{});

  // Binding is a merge down with flags 0.
  Fresh();
  ASSERT_TRUE(CLayerVisibleCommand(1, true).Run(*paper, TCommandContext::Interactive(nullptr)));
  ASSERT_TRUE(CMergeDownCommand::BindLower(1).Run(*paper, TCommandContext::Interactive(flow.get())));
  // Binding and the merge with flags 0 leave the same document but different packets, code 5 here
  // and code 10 below. A player needs both.
  EXPECT_EQ(LastPacket(), (std::pair<int, int>{4, 5}));
  // Kept past the next Fresh, so it has to be a copy of the state and not a reference into the old
  // paper.
  const DocumentState bound = testing::StateOf(*paper);
  Fresh();
  ASSERT_TRUE(CLayerVisibleCommand(1, true).Run(*paper, TCommandContext::Interactive(nullptr)));
  ASSERT_TRUE(CMergeDownCommand(1, 0).Run(*paper, TCommandContext::Interactive(flow.get())));
  EXPECT_EQ(LastPacket(), (std::pair<int, int>{4, 10}));
  EXPECT_EQ(testing::StateOf(*paper), bound);

  // Showing all: refused when all are shown; before version 37 already when
  // all but one are.
  Fresh();
  // Layer 1 is hidden in the start document, so the first call has something to show and the
  // second has not.
  EXPECT_TRUE(CLayersVisibilityCommand::ShowAll(0, true).Run(*paper, TCommandContext::Interactive(nullptr)));
  EXPECT_FALSE(CLayersVisibilityCommand::ShowAll(0, true).Run(*paper, TCommandContext::Interactive(nullptr)));
  // Hides one layer again, the case in which the two record versions differ.
  ASSERT_TRUE(CLayerVisibleCommand(1, false).Run(*paper, TCommandContext::Interactive(nullptr)));
  // Marks the record as version 36, the last one under the older rule; with two of three layers
  // shown the command is now refused.
  Events().SetFileInfo(36, 0);
  EXPECT_FALSE(CLayersVisibilityCommand::ShowAll(0, true).Run(*paper, TCommandContext::Interactive(nullptr)));
  EXPECT_EQ(paper->LayerAt(1)->Visible, 0);

  // Merging a group asks the group size of the current layer (layer 1, a
  // member), not of the layer given.
  Fresh();
  // Layer 0 bases the group, but the current layer 1 has no members above it, so the answer is no
  // until the base is selected.
  EXPECT_FALSE(paper->CanMergeLinkGroup(0));
  paper->SelectLayer(flow.get(), 0);
  EXPECT_TRUE(paper->CanMergeLinkGroup(0));
  EXPECT_TRUE(paper->CanDeleteLinkGroup(0));
}

// Edge cases of the layer commands.
TEST_F(LayerList, LayerCommandEdges) {
  // One layer: it cannot be deleted.
  Fresh();
  // Deleted from the top down, so the remaining indices do not shift between the two calls.
  ASSERT_TRUE(CDeleteLayerCommand(2).Run(*paper, TCommandContext::Interactive(flow.get())));
  ASSERT_TRUE(CDeleteLayerCommand(1).Run(*paper, TCommandContext::Interactive(flow.get())));
  EXPECT_FALSE(paper->CanDeleteLayer());
  EXPECT_FALSE(CDeleteLayerCommand(0).Run(*paper, TCommandContext::Interactive(flow.get())));

  // Visibility set twice records once; inverting twice restores.
  Fresh();
  const int32_t steps = Events().StepCount();
  ASSERT_TRUE(CLayerVisibleCommand(2, false).Run(*paper, TCommandContext::Interactive(nullptr)));
  // Setting the state it already has succeeds without a step, so the count rises by one for the
  // two calls.
  ASSERT_TRUE(CLayerVisibleCommand(2, false).Run(*paper, TCommandContext::Interactive(nullptr)));
  EXPECT_EQ(Events().StepCount(), steps + 1);
  const ListState shown = ListStateOf(*paper);
  // Run as replay so no steps are added; two inversions must give back each layer's own state, not
  // one state for all.
  CLayersVisibilityCommand::Invert(0).Run(*paper, TCommandContext::Replay(nullptr));
  CLayersVisibilityCommand::Invert(0).Run(*paper, TCommandContext::Replay(nullptr));
  EXPECT_EQ(ListStateOf(*paper).document, shown.document);

  // Merge visible: refused with the bottom hidden or one visible layer;
  // kind 0 gives an opaque layer, kind 1 keeps transparency; kind 0 with
  // flags 1 refuses a bottom row other than 0 and 3.
  Fresh();
  ASSERT_TRUE(CLayerVisibleCommand(0, false).Run(*paper, TCommandContext::Replay(nullptr)));
  EXPECT_FALSE(CMergeVisibleCommand(1, 0).Run(*paper, TCommandContext::Interactive(flow.get())));
  Fresh();
  // Layer 1 is hidden from the start, so only the bottom layer is left visible and there is
  // nothing to merge it with.
  ASSERT_TRUE(CLayerVisibleCommand(2, false).Run(*paper, TCommandContext::Replay(nullptr)));
  EXPECT_FALSE(CMergeVisibleCommand(1, 0).Run(*paper, TCommandContext::Interactive(flow.get())));
  Fresh();
  // Layers 0 and 2 are visible and become one, while the hidden layer 1 is left out of the merge;
  // that makes two layers.
  ASSERT_TRUE(CMergeVisibleCommand(0, 1).Run(*paper, TCommandContext::Interactive(flow.get())));
  EXPECT_EQ(paper->LayerCount(), 2);  // the hidden layer stays
  // The top byte of a pixel is its alpha; 255 shows that kind 0 filled the layer up to opaque.
  EXPECT_EQ(paper->LayerAt(0)->Pixels->GetPixel(0, 0) >> 24, 255u);
  Fresh();
  ASSERT_TRUE(CLayerBlendModeCommand(0, 5).Run(*paper, TCommandContext::Replay(nullptr)));
  EXPECT_FALSE(CMergeVisibleCommand(0, 1).Run(*paper, TCommandContext::Interactive(flow.get())));

  // Merge down refused for a group base with members and for a lower link
  // level two below.
  Fresh();
  // Layer 0 has no layer below it and also bases the group, so merging it down is refused.
  EXPECT_FALSE(paper->CanMergeDown(0));
  // Layer 1 has link level 1, so a level of 3 above it leaves a gap of two.
  paper->LayerAt(2)->SetLinkLevel(3);
  EXPECT_FALSE(paper->CanMergeDown(2));

  // Trimming a layer whose block is the canvas is refused.
  EXPECT_FALSE(CTrimLayerToCanvasCommand(0).Run(*paper, TCommandContext::Interactive(flow.get())));

  // A zero move records nothing; a canvas layer moved by (+10, 0) gets ten
  // new columns on the left and shows its content ten pixels further right.
  Fresh();
  // Read before the zero move, which returns true but must not add a step.
  const int32_t before = Events().StepCount();
  EXPECT_TRUE(COffsetLayerCommand(2, 0, 0).Run(*paper, TCommandContext::Interactive(flow.get())));
  EXPECT_EQ(Events().StepCount(), before);
  // Read before the move. The pixel at (5, 5) has to be found at (15, 5) afterwards, since the ten
  // new columns stand to its left.
  const uint32_t pixel = paper->LayerAt(2)->Pixels->GetPixel(5, 5);
  ASSERT_TRUE(COffsetLayerCommand(2, 10, 0).Run(*paper, TCommandContext::Interactive(flow.get())));
  const CLayerData& moved = *paper->LayerAt(2);
  // 96 columns plus the 10 new ones. The window stays at column 0 of the larger block, so the
  // content appears shifted to the right.
  EXPECT_EQ(moved.BlockSize().Width, 106);
  EXPECT_EQ(moved.WindowX, 0);
  EXPECT_EQ(moved.Pixels->GetPixel(15, 5), pixel);

  // A group moved by its base moves every member; the wide member only
  // moves its window.
  Fresh();
  // Kept as a copy, so it still holds the old size after the group has moved.
  const TRasterSize wide = paper->LayerAt(1)->BlockSize();
  ASSERT_TRUE(COffsetLayerCommand(0, 6, 0).Run(*paper, TCommandContext::Interactive(flow.get())));
  // The base's block is as wide as the canvas and has to grow, from 96 to 102. The wide member has
  // room enough, so its block keeps its size and only WindowX changes.
  EXPECT_EQ(paper->LayerAt(0)->BlockSize().Width, 102);
  EXPECT_EQ(paper->LayerAt(1)->BlockSize().Width, wide.Width);
  EXPECT_EQ(paper->LayerAt(1)->WindowX, 24);

  // With an empty selection the layer moves alone.
  Fresh();
  // Mask 1 has no content. It is selected without a record, so entry 0 of the undo list below
  // belongs to the offset.
  ASSERT_TRUE(CSelectMaskCommand(1, 1).Run(*paper, TCommandContext::Replay(flow.get())));
  ASSERT_TRUE(COffsetLayerAndMaskCommand(1, -1, {2, 2}).Run(*paper, TCommandContext::Interactive(flow.get())));
  // The record is the plain offset's and not the one for layer and mask, as there was no mask
  // content to move.
  EXPECT_EQ(Undo().UndoList().Get(0)->Kind, ukOffsetLayer);

  // Deleting the base of a group keeps its members one level lower.
  Fresh();
  // With the base gone the former layer 1 becomes layer 0, and its link level drops from 1 to 0.
  ASSERT_TRUE(CDeleteGroupBaseCommand(0).Run(*paper, TCommandContext::Interactive(flow.get())));
  EXPECT_EQ(paper->LayerAt(0)->Name, "wide");
  EXPECT_EQ(paper->LayerAt(0)->LinkLevel(), 0);

  // Link tests: the bottom layer cannot be linked, a level of 249 stops
  // linking, a layer at level 0 cannot be unlinked.
  Fresh();
  EXPECT_FALSE(CLayerLinkCommand(0, true).Run(*paper, TCommandContext::Interactive(flow.get())));
  EXPECT_FALSE(CLayerLinkCommand(2, false).Run(*paper, TCommandContext::Interactive(flow.get())));
  // Layer 2 would have to join above a layer at level 249, which is refused; the value is set
  // directly, since reaching it by commands would take as many layers.
  paper->LayerAt(1)->SetLinkLevel(249);
  EXPECT_FALSE(CLayerLinkCommand(2, true).Run(*paper, TCommandContext::Interactive(flow.get())));
  // A group of every layer cannot be deleted.
  Fresh();
  // Linking layer 2 makes the group three layers high, which is the whole list.
  paper->LayerAt(2)->SetLinkLevel(1);
  paper->SelectLayer(flow.get(), 0);
  EXPECT_FALSE(CDeleteLinkGroupCommand(0, 3).Run(*paper, TCommandContext::Interactive(flow.get())));
}

// Edge cases of the mask commands.
TEST_F(LayerList, MaskCommandEdges) {
  // The only mask cannot be deleted.
  ASSERT_TRUE(CDeleteMaskCommand(0, 1).Run(*paper, TCommandContext::Interactive(flow.get())));
  // The first deletion left mask 0 alone, and a document keeps at least one mask.
  EXPECT_FALSE(CDeleteMaskCommand(0, 0).Run(*paper, TCommandContext::Interactive(flow.get())));
  // Selecting the index after the last appends an empty mask.
  Fresh();
  // The start document has masks 0 and 1, so index 2 is one past the end. The new mask becomes
  // current and has no content.
  EXPECT_TRUE(CSelectMaskCommand(0, 2).Run(*paper, TCommandContext::Interactive(flow.get())));
  EXPECT_EQ(paper->MaskCount(), 3);
  EXPECT_EQ(paper->CurrentMaskIndex(), 2);
  EXPECT_FALSE(paper->MaskAt(2)->HasMask());
  // Combining into an empty mask copies the source.
  Fresh();
  ASSERT_TRUE(CCombineMasksCommand(0, 1, 0, kCombineAdd).Run(*paper, TCommandContext::Interactive(flow.get())));
  // Mask 1 is the destination and mask 0 the source, so after adding into the empty mask both hold
  // the same values.
  EXPECT_EQ(testing::StateOf(*paper).masks[1].values, testing::StateOf(*paper).masks[0].values);
  // A mask from a layer of another source kind, or moved onto itself, fails.
  const int32_t count = paper->MaskCount();
  // Kinds 0 and 1 are the ones used elsewhere here, for darkness and alpha; 2 is refused before a
  // mask is added, as the unchanged count shows.
  EXPECT_FALSE(CNewMaskFromLayerCommand(0, -1, 2).Run(*paper, TCommandContext::Interactive(flow.get())));
  EXPECT_FALSE(CMoveMaskCommand(0, 1, 1).Run(*paper, TCommandContext::Interactive(flow.get())));
  EXPECT_EQ(paper->MaskCount(), count);
  // The protect flag reaches the current stroke.
  TStroke stroke(2);
  // Gives the window a stroke, through which the command can reach it.
  window.stroke = &stroke;
  // With layer -1 the command sets the flag of the stroke instead of a layer's. A value of 1 turns
  // it on, and -1 below switches it, which turns it off again.
  ASSERT_TRUE(CProtectAlphaCommand(-1, 1).Run(*paper, TCommandContext::Interactive(nullptr)));
  EXPECT_TRUE(stroke.KeepAlpha());
  ASSERT_TRUE(CProtectAlphaCommand(-1, -1).Run(*paper, TCommandContext::Interactive(nullptr)));
  EXPECT_FALSE(stroke.KeepAlpha());
  // The stroke is local to this test while the window belongs to the fixture, so the pointer must
  // not stay behind.
  window.stroke = nullptr;
}

// The handlers of records that later commands register (paste as a new
// layer, a layer from the selection, the mask inverted in place or shifted,
// the selection flags), each run here through a command of the same shape.
TEST_F(LayerList, HandlersOfLaterCommands) {
  // The cases share one document without a Fresh between them. Each ends redone, so the next
  // starts from what it left.
  TPaper& p = *paper;
  // Serves as the layer that the mask and selection records name. None of the cases removes or
  // replaces layer 1, so the reference holds through the loop.
  const CLayerData& recordLayer = *p.LayerAt(1);
  // Set by a case's apply and read by its registerUndo, which needs the place of the layer just
  // made. This works only because the record is registered after applying.
  int32_t at = -1;
  std::unique_ptr<CLayerData> made;
  const struct {
    const char* name;
    std::function<bool()> apply;
    std::function<bool()> registerUndo;
  } cases[] = {
      {"paste as a new layer",
       [&] {
         // A negative index means the layer could not be made; returning false makes the command
         // fail before a record is registered.
         at = p.InsertCanvasLayer(3, 3, 255, true);
         if (at < 0) return false;
         // Some content of its own, so the redo has to bring back the pixels and not just an empty
         // layer.
         p.LayerAt(at)->Pixels->SetBitsRect({4, 4, 20, 20}, 0xFFFFFFFF, 0xFF112233);
         return true;
       },
       [&] {
         return RegisterRecord(p, std::make_unique<CInsertedLayerUndo>(ukPasteAsNewLayer, *p.LayerAt(at), at, 1));
       }},
      {"layer from the selection",
       [&] { return (at = p.InsertCanvasLayer(3, 3, 255, true)) >= 0; },
       [&] {
         // The record covers two layers: the source at 2, whose alpha is cut out, and the new one
         // at the index in at, named by its serial id.
         CLayerData& source = *p.LayerAt(2);
         auto record = std::make_unique<CLayerFromSelectionUndo>(source, at, p.LayerAt(at)->SerialId());
         // The cut: the source's alpha goes into the record, 0 stays.
         if (!GrayBufAlloc(record->Data, 96, 64) || !SwapAlphaWithGrayBuf(record->Data, *source.Pixels))
           return false;
         // Registered only after the swap, so the record already holds the alpha that undo must
         // put back. From here the history owns it.
         return RegisterRecord(p, std::move(record));
       }},
      {"mask inverted in place",
       [&] { return p.MaskManager().InvertInPlace(0); },
       [&] {
         // Inverting is its own opposite, so the record is built from the mask's place and serial
         // id alone, without a copy of its content.
         return RegisterRecord(p, std::make_unique<CInvertMaskUndo>(recordLayer, 0, p.MaskAt(0)->SerialId()));
       }},
      {"mask shifted",
       [&] { return ShiftMask(p, 0, {6, -4}, false); },
       [&] {
         // Gets the same offset that ShiftMask was called with, because undo and redo need to know
         // how far the mask moved.
         return RegisterRecord(p, std::make_unique<CShiftMaskUndo>(recordLayer, 0, p.MaskAt(0)->SerialId(), TPoint{6, -4}));
       }},
      {"selection flags",
       [&] {
         // These flags belong to the paper and not to a layer or mask, which is why the loop below
         // compares them separately.
         SetSelectionEnabled(p, true);
         SetShowSelectionOutline(p, true);
         return true;
       },
       [&] {
         return RegisterRecord(p, std::make_unique<CSelectionFlagsUndo>(recordLayer, 0, 0x10001));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ListState before = ListStateOf(p);
    // The two flags are not fields of ListState, so they are kept beside it for the undo
    // comparison.
    const uint8_t enabled = p.SelectionEnabled, shown = p.SelectionOutlineShown;
    TRecordedCommand run;
    // Every case writes the same packet, as the commands only need some step for their undo record
    // to go with. The packets are not replayed here.
    run.Record = [](CEventMngr& events) { return events.RecordCommand(TCommandPacket::Of(MaskCode::kInvertSelection, SMaskShortPacket{1, 0})); };
    run.Apply = [&] { return c.apply(); };
    // The record can only be built once the change is made: it needs the new layer's index, its
    // serial id or the swapped alpha.
    run.RegisterAfterApply = true;
    run.RegisterUndo = [&] { return c.registerUndo(); };
    // Goes through step, apply and undo record as a real command does, so the undo and redo below
    // run the handlers through the normal history.
    ASSERT_TRUE(p.RunRecorded(true, run));
    const ListState after = ListStateOf(p);
    const uint8_t enabledAfter = p.SelectionEnabled, shownAfter = p.SelectionOutlineShown;
    EXPECT_TRUE(after != before || enabledAfter != enabled);
    // Two rounds, so that a handler that exchanges content is run again on what the first round
    // left in the record.
    for (int round = 0; round < 2; ++round) {
      ASSERT_TRUE(UndoStep());
      EXPECT_EQ(ListStateOf(p), before);
      EXPECT_EQ(p.SelectionEnabled, enabled);
      EXPECT_EQ(p.SelectionOutlineShown, shown);
      ASSERT_TRUE(RedoStep());
      EXPECT_EQ(ListStateOf(p), after);
      EXPECT_EQ(p.SelectionEnabled, enabledAfter);
      EXPECT_EQ(p.SelectionOutlineShown, shownAfter);
    }
    EXPECT_EQ(host.messages.warnings, std::vector<std::string>{});
  }
}

// The older player's commands: never recorded.
TEST_F(LayerList, OlderPlayerCommands) {
  TPaper& p = *paper;
  TFlowImage* f = flow.get();
  // Compared at the very end, so the step count covers every command of this test together.
  const int32_t steps = Events().StepCount();
  ASSERT_TRUE(AppendClearedLayer(p, f, 0));
  ASSERT_EQ(p.LayerCount(), 4);
  // The layer is put on top of the three of the start document, at index 3, and becomes the
  // current one.
  EXPECT_EQ(p.CurrentLayerIndex(), 3);
  // Alpha 0, so the appended layer is fully transparent.
  EXPECT_EQ(p.LayerAt(3)->Pixels->GetPixel(7, 7) >> 24, 0u);
  EXPECT_EQ(RowIndex(p.LayerAt(3)->BlendRow()), 0);

  // Appending made the new layer current, so the layer to be copied is selected again first.
  p.SelectLayer(f, 2);
  ASSERT_TRUE(AppendLayerCopy(p, f, 2));
  ASSERT_EQ(p.LayerCount(), 5);
  // The copy goes to the top at index 4 and takes over the name as well as the pixels.
  EXPECT_EQ(p.LayerAt(4)->Name, "screen");
  EXPECT_EQ(testing::StateOf(p).layers[4].pixels, testing::StateOf(p).layers[2].pixels);

  // Moved by (5, 3), the pixel at (5, 7) has to arrive at (10, 10).
  const uint32_t pixel = p.LayerAt(2)->Pixels->GetPixel(5, 7);
  ShiftLayerPixels(p, f, 2, 5, 3);
  EXPECT_EQ(p.LayerAt(2)->Pixels->GetPixel(10, 10), pixel);
  // The pixels move inside the block, which keeps its 96 columns; COffsetLayerCommand would have
  // enlarged it instead.
  EXPECT_EQ(p.LayerAt(2)->BlockSize().Width, 96);

  // Removes the copy, so the cleared layer at index 3 is the top one again and can be bound to
  // layer 2.
  ASSERT_TRUE(CDeleteLayerCommand(4).Run(p, TCommandContext::Replay(f)));
  EXPECT_EQ(p.LayerCount(), 4);

  // Without alpha layers binding draws into the block below, unrecorded.
  p.CurrentStrokeProc = 0;
  ASSERT_TRUE(CLayerVisibleCommand(1, true).Run(p, TCommandContext::Replay(nullptr)));
  EXPECT_TRUE(p.CanMergeDown(3));
  // Run with an interactive context, yet the counts below show no step and no undo record; in this
  // mode the command changes the document without the history.
  ASSERT_TRUE(CMergeDownCommand::BindLower(3).Run(p, TCommandContext::Interactive(f)));
  EXPECT_EQ(p.LayerCount(), 3);
  // Set back to 1 after the one case that needs the mode without alpha layers.
  p.CurrentStrokeProc = 1;
  EXPECT_EQ(Events().StepCount(), steps);
  // The history is empty although layers were added, shifted, deleted and merged, so none of this
  // can be undone.
  EXPECT_EQ(Undo().UndoCount(), 0);
}

}  // namespace
}  // namespace kp
