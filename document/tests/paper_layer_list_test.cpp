// The commands of the layer list, the layers' attributes and visibility,
// the link groups, moves and the mask list, with their undo records: one
// script of every command undone to the start and redone to the end twice,
// each command replayed from its packet, the refusals, and the faults these
// commands must not have.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "document/flow_image.h"
#include "document/layer.h"
#include "document/layermngr.h"
#include "document/mask.h"
#include "document/maskmngr.h"
#include "document/paper.h"
#include "testing/document/document_state.h"
#include "testing/document/paper_fixture.h"
#include "document/undo_kinds.h"
#include "events/event_mngr.h"
#include "events/packet_format.h"
#include "paint/stroke.h"
#include "raster/codepage.h"
#include "raster/memory.h"
#include "raster/texts.h"
#include "testing/raster/japanese_names.h"

namespace kp {
namespace {

using testing::DocumentState;

// The document state of the tests, with the serial ids of every layer and
// mask and the record's step count. The name counter only grows (undo does
// not take a name back), so it is left out, and so is the current layer.
struct ListState {
  DocumentState document;
  std::vector<int32_t> layerSerials, maskSerials;
  int32_t steps = 0;
  bool operator==(const ListState&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ListState& s) {
  out << s.document << "\n  steps " << s.steps << " serials";
  for (int32_t id : s.layerSerials) out << " " << id;
  out << " masks";
  for (int32_t id : s.maskSerials) out << " " << id;
  return out;
}

ListState ListStateOf(const TPaper& paper) {
  ListState s;
  s.document = testing::StateOf(paper);
  s.document.nameCounter = 0;
  // Undo shows the layer a record names (it becomes current), so the
  // current layer is not compared; the current mask is.
  s.document.current = 0;
  for (int32_t i = 0; i < paper.LayerCount(); ++i) s.layerSerials.push_back(paper.LayerAt(i)->SerialId());
  for (int32_t i = 0; i < paper.MaskCount(); ++i) s.maskSerials.push_back(paper.MaskAt(i)->SerialId());
  s.steps = paper.EventManager().StepCount();
  return s;
}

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
  fixed.resize(std::max<size_t>(b.size(), 64));
  const uint8_t* d = fixed.data();
  const int32_t layer = GetLE16(d);
  const auto word = [&](uint32_t at) { return int32_t(GetLE16(d + at)); };
  const auto dword = [&](uint32_t at) { return GetLE32(d + at); };
  const auto integer = [&](uint32_t at) { return GetLEInt(d + at); };
  switch (category) {
    case evcat::kLayer: {
      const uint16_t flags = GetLE16(d + 4);
      switch (code) {
        case 0:
          return p.NewBlankLayer(TCommandContext::Replay(f), layer, integer(2), integer(6), d[10], d[11], (GetLE16(d + 12) & 1) != 0);
        case 11:
          return p.NewLayer(TCommandContext::Replay(f), layer, integer(2), integer(6), d[18], d[19], dword(22),
                            NameAfter(b, evp::new_layer::kBlock), (GetLE16(d + 20) & 1) != 0);
        case 1: return p.DeleteLayer(TCommandContext::Replay(f), layer);
        case 3: return p.DuplicateLayer(TCommandContext::Replay(f), layer);
        case 4: return p.MoveLayerTo(TCommandContext::Replay(f), layer, word(2));
        case 5: return p.BindLower(TCommandContext::Replay(f), layer);
        case 10: return p.MergeDown(TCommandContext::Replay(f), layer, dword(4));
        case 8: return p.TrimLayerToCanvas(TCommandContext::Replay(f), layer);
        case 19: return p.RenameLayer(TCommandContext::Replay(f), layer, NameAfter(b, evp::rename_layer::kBlock));
        case 20: return p.SetProtectAlpha(layer, (flags & 2) ? 1 : 0, false);
        case 16: return p.SetLayerBlendMode(layer, d[2], false);
        case 17: return p.SetLayerDensity(layer, d[3], false);
        case 18: return p.SetLayerVisible(layer, (flags & 1) != 0, false);
        case 21: return p.SetLayerDither(layer, (flags & 0x10) != 0, d[6], false);
        case 6: return p.OffsetLayer(TCommandContext::Replay(f), layer, integer(4), integer(8));
        case 7: return p.OffsetLayerEnlarging(TCommandContext::Replay(f), layer, d[2], integer(4), integer(8), d[3]);
        case 12: return p.OffsetLayerAndMask(TCommandContext::Replay(f), layer, word(2), {integer(4), integer(8)});
        case 13:
          return p.OffsetLayerAndMaskEnlarging(TCommandContext::Replay(f), layer, word(2), uint8_t(dword(12)), {integer(4), integer(8)});
      }
      return false;
    }
    case evcat::kImage:
      switch (code) {
        case 10: return p.MergeVisibleLayers(TCommandContext::Replay(f), d[4], dword(8));
        case 24: return p.SetAllLayersVisible(layer, word(2) != 0, false);
        case 25: return p.ShowOnlyLayer(layer, false);
        case 26: p.InvertLayersVisibility(layer, false); return true;
      }
      return false;
    case evcat::kLink:
      switch (code) {
        case 0: case 1: return p.SetLayerLink(TCommandContext::Replay(f), layer, code == 0);
        case 8: return p.DeleteGroupBase(TCommandContext::Replay(f), layer);
        case 11: return p.MoveLinkGroup(TCommandContext::Replay(f), layer, int32_t(dword(4) & 0xFFFF), int32_t(dword(8)));
        case 12: return p.MergeLinkGroup(TCommandContext::Replay(f), layer, int32_t(dword(8)));
        case 13: return p.DeleteLinkGroup(TCommandContext::Replay(f), layer, int32_t(dword(8)));
        case 16: return p.SetLinkGroupVisible(layer, int32_t(dword(4) >> 16), (dword(4) & 1) != 0, false);
        case 9: return p.OffsetLinkGroup(TCommandContext::Replay(f), layer, int32_t(dword(16)), {integer(4), integer(8)});
        case 10:
          return p.OffsetLinkGroupAndMask(TCommandContext::Replay(f), layer, word(2), int32_t(dword(16)), {integer(4), integer(8)});
      }
      return false;
    case evcat::kMask:
      switch (code) {
        case 5: return p.SelectMask(TCommandContext::Replay(f), layer, word(2));
        case 0: return p.NewMask(TCommandContext::Replay(f), layer, word(2));
        case 4: return p.DuplicateMask(TCommandContext::Replay(f), layer, word(2));
        case 2: return p.DeleteMask(TCommandContext::Replay(f), layer, word(2));
        case 6: return p.TrimMask(TCommandContext::Replay(f), layer, word(2));
        case 22: return p.NewMaskFromLayer(TCommandContext::Replay(f), layer, word(2), int32_t(dword(8)));
        case 7: return p.MoveMask(TCommandContext::Replay(f), layer, int32_t(dword(8)), word(2));
        case 9: return p.CombineMasks(TCommandContext::Replay(f), layer, int32_t(dword(8)), word(2), uint8_t(dword(4)));
        case 12:
          return p.RenameMask(TCommandContext::Replay(f), p.CurrentLayerIndex(), layer, NameAfter(b, evp::rename_mask::kBlock));
      }
      return false;
  }
  return false;
}

// The start document of the geometry tests with the screen layer (2) out
// of the group: layer 0 bases a group of two.
void BuildStart(TPaper& paper, TFlowImage* flow) {
  testing::BuildStartDocument(paper, flow);
  paper.LayerAt(2)->SetLinkLevel(0);
}

using CommandRun = std::function<bool(TPaper&, TFlowImage*)>;

struct Command {
  const char* name;
  CommandRun run;
  uint8_t kind;         // the undo record it registers
  CommandRun prepare = nullptr;  // unrecorded set-up on the start document
};

// Every command on the start document (layer 0 bases a group with the
// hidden, wide layer 1; layer 2 is a screen layer; mask 0 has content, mask
// 1 none; layer 1 and mask 0 current).
std::vector<Command> Commands() {
  auto select0 = [](TPaper& p, TFlowImage* f) { return p.SelectLayer(f, 0); };
  auto wideMask = [](TPaper& p, TFlowImage* f) { return p.NewMaskFromLayer(TCommandContext::Replay(f), 1, 1, 1); };
  return {
      {"new layer above", [](TPaper& p, TFlowImage* f) { return p.NewLayerAbove(TCommandContext::Interactive(f), 3); }, ukNewLayer},
      {"new blank layer", [](TPaper& p, TFlowImage* f) { return p.NewBlankLayer(TCommandContext::Interactive(f), 0, 50, 40, 1, 180, true); }, ukNewLayer},
      {"new coloured layer", [](TPaper& p, TFlowImage* f) { return p.NewLayer(TCommandContext::Interactive(f), 2, 96, 64, 5, 200, 0x80FF2010, testing::kNameFill, false); }, ukNewLayer},
      {"delete layer", [](TPaper& p, TFlowImage* f) { return p.DeleteLayer(TCommandContext::Interactive(f), 2); }, ukDeleteLayer},
      {"duplicate layer", [](TPaper& p, TFlowImage* f) { return p.DuplicateLayer(TCommandContext::Interactive(f), 1); }, ukDuplicateLayer},
      {"move layer", [](TPaper& p, TFlowImage* f) { return p.MoveLayerTo(TCommandContext::Interactive(f), 0, 2); }, ukMoveLayer},
      {"rename layer", [](TPaper& p, TFlowImage* f) { return p.RenameLayer(TCommandContext::Interactive(f), 2, testing::kNameNewName); }, ukRenameLayer},
      {"protect alpha", [](TPaper& p, TFlowImage*) { return p.SetProtectAlpha(0, -1, true); }, ukProtectAlpha},
      {"density", [](TPaper& p, TFlowImage*) { return p.SetLayerDensity(2, 99, true); }, ukDensity},
      {"group density", [](TPaper& p, TFlowImage*) { return p.SetLayerDensity(0, 99, true); }, ukGroupDensity},
      {"blend row", [](TPaper& p, TFlowImage*) { return p.SetLayerBlendMode(0, 7, true); }, ukBlendRow},
      {"dither", [](TPaper& p, TFlowImage*) { return p.SetLayerDither(2, true, 40, true); }, ukDither},
      {"visible", [](TPaper& p, TFlowImage*) { return p.SetLayerVisible(1, true, true); }, ukVisible},
      {"group hidden", [](TPaper& p, TFlowImage*) { return p.SetLayerOrGroupVisible(0, false, true); }, ukLinkGroupVisible},
      {"show only", [](TPaper& p, TFlowImage*) { return p.ShowOnlyLayer(2, true); }, ukShowOnlyLayer},
      {"show all", [](TPaper& p, TFlowImage*) { return p.SetAllLayersVisible(0, true, true); }, ukAllLayersVisible},
      {"hide all", [](TPaper& p, TFlowImage*) { return p.SetAllLayersVisible(0, false, true); }, ukAllLayersVisible},
      {"invert visibility", [](TPaper& p, TFlowImage*) {
         const int32_t steps = p.EventManager().StepCount();
         p.InvertLayersVisibility(0, true);
         return p.EventManager().StepCount() == steps + 1;
       }, ukInvertLayersVisibility},
      {"merge visible", [](TPaper& p, TFlowImage* f) { return p.MergeVisibleLayers(TCommandContext::Interactive(f), 0, 1); }, ukMergeVisible,
       [](TPaper& p, TFlowImage*) { return p.SetLayerVisible(1, true, false); }},
      {"merge visible by mode", [](TPaper& p, TFlowImage* f) { return p.MergeVisibleLayers(TCommandContext::Interactive(f), 1, 0x30003); }, ukMergeVisible},
      {"merge down", [](TPaper& p, TFlowImage* f) { return p.MergeDown(TCommandContext::Interactive(f), 1, 0x30003); }, ukMergeDown},
      {"bind lower", [](TPaper& p, TFlowImage* f) { return p.BindLower(TCommandContext::Interactive(f), 1); }, ukMergeDown},
      {"trim", [](TPaper& p, TFlowImage* f) { return p.TrimLayerToCanvas(TCommandContext::Interactive(f), 1); }, ukReplaceLayer},
      {"link", [](TPaper& p, TFlowImage* f) { return p.SetLayerLink(TCommandContext::Interactive(f), 2, true); }, ukLinkLevels},
      {"unlink", [](TPaper& p, TFlowImage* f) { return p.SetLayerLink(TCommandContext::Interactive(f), 1, false); }, ukLinkLevels},
      {"move group", [](TPaper& p, TFlowImage* f) { return p.MoveLinkGroup(TCommandContext::Interactive(f), 0, 2, 3); }, ukMoveLinkGroup},
      {"merge group", [](TPaper& p, TFlowImage* f) { return p.MergeLinkGroup(TCommandContext::Interactive(f), 0, 2); }, ukMergeLinkGroup},
      {"delete group", [](TPaper& p, TFlowImage* f) { return p.DeleteLinkGroup(TCommandContext::Interactive(f), 0, 2); }, ukDeleteLinkGroup, select0},
      {"delete the top group", [](TPaper& p, TFlowImage* f) { return p.DeleteLinkGroup(TCommandContext::Interactive(f), 1, 3); }, ukDeleteLinkGroup,
       [](TPaper& p, TFlowImage* f) {  // a layer below the start, the screen layer linked: layers 1..3
         return p.InsertLayer(0, 96, 64, 0, 255, true) == 0 && p.SetLayerLink(TCommandContext::Replay(f), 3, true) &&
                p.SelectLayer(f, 1);
       }},
      {"delete group base", [](TPaper& p, TFlowImage* f) { return p.DeleteCurrentLayerOrBase(TCommandContext::Interactive(f), 0); }, ukDeleteGroupBase},
      {"offset", [](TPaper& p, TFlowImage* f) { return p.OffsetLayer(TCommandContext::Interactive(f), 1, 4, 3); }, ukOffsetLayer},
      {"offset enlarging", [](TPaper& p, TFlowImage* f) { return p.OffsetLayer(TCommandContext::Interactive(f), 2, 10, 0); }, ukOffsetLayerEnlarging},
      {"offset enlarging up", [](TPaper& p, TFlowImage* f) { return p.OffsetLayer(TCommandContext::Interactive(f), 2, -3, -9); }, ukOffsetLayerEnlarging},
      {"offset group", [](TPaper& p, TFlowImage* f) { return p.OffsetLayer(TCommandContext::Interactive(f), 0, -6, 4); }, ukOffsetLinkGroup},
      {"offset with mask", [](TPaper& p, TFlowImage* f) { return p.OffsetLayerAndMask(TCommandContext::Interactive(f), 1, -1, {5, -3}); }, ukOffsetLayerAndMask},
      {"offset with mask enlarging", [](TPaper& p, TFlowImage* f) { return p.OffsetLayerAndMask(TCommandContext::Interactive(f), 2, -1, {-7, 2}); }, ukOffsetLayerAndMaskEnlarging},
      {"offset group with mask", [](TPaper& p, TFlowImage* f) { return p.OffsetLayerAndMask(TCommandContext::Interactive(f), 0, -1, {3, 3}); }, ukOffsetLinkGroupAndMask},
      {"select mask", [](TPaper& p, TFlowImage* f) { return p.SelectMask(TCommandContext::Interactive(f), 1, 1); }, ukSelectMask},
      {"new mask", [](TPaper& p, TFlowImage* f) { return p.NewMask(TCommandContext::Interactive(f), 1, -1); }, ukNewMask},
      {"duplicate mask", [](TPaper& p, TFlowImage* f) { return p.DuplicateMask(TCommandContext::Interactive(f), 1, 0); }, ukNewMask},
      {"delete mask", [](TPaper& p, TFlowImage* f) { return p.DeleteMask(TCommandContext::Interactive(f), 1, 0); }, ukDeleteMask},
      {"rename mask", [](TPaper& p, TFlowImage* f) { return p.RenameMask(TCommandContext::Interactive(f), 1, 1, testing::kNameSelection); }, ukRenameMask},
      {"move mask", [](TPaper& p, TFlowImage* f) { return p.MoveMask(TCommandContext::Interactive(f), 1, 1, 0); }, ukMoveMask},
      {"combine into empty", [](TPaper& p, TFlowImage* f) { return p.CombineMasks(TCommandContext::Interactive(f), 1, 1, 0, 1); }, ukCombineMasks},
      {"combine subtract", [](TPaper& p, TFlowImage* f) { return p.CombineMasks(TCommandContext::Interactive(f), 1, 0, 2, 2); }, ukCombineMasks, wideMask},
      {"mask from darkness", [](TPaper& p, TFlowImage* f) { return p.NewMaskFromLayer(TCommandContext::Interactive(f), 0, -1, 0); }, ukMaskFromLayer},
      {"mask from alpha", [](TPaper& p, TFlowImage* f) { return p.NewMaskFromLayer(TCommandContext::Interactive(f), 2, 1, 1); }, ukMaskFromLayer},
      {"trim mask", [](TPaper& p, TFlowImage* f) { return p.TrimMask(TCommandContext::Interactive(f), 1, 2); }, ukMaskContent, wideMask},
  };
}

class LayerList : public testing::PaperTest {
 protected:
  void SetUp() override { Fresh(); }
  void Fresh(int32_t depth = 200) {
    TPaperOptions options;
    options.undoDepth = depth;
    flow.reset();
    paper.reset();
    NewDocument(96, 64, options);
    BuildStart(*paper, flow.get());
    host.messages.warnings.clear();
  }
  CEventMngr& Events() { return paper->EventManager(); }
  const CUndoMngrEx& Undo() { return *paper->UndoManager(); }
  bool UndoStep() {
    TRectLTRB r;
    return paper->Undo(flow.get(), paper->CurrentLayerIndex(), r);
  }
  bool RedoStep() {
    TRectLTRB r;
    return paper->Redo(flow.get(), paper->CurrentLayerIndex(), r);
  }
  std::pair<int, int> LastPacket(std::vector<uint8_t>* block = nullptr) {
    PacketInfo info;
    std::vector<uint8_t> b;
    if (!testing::LastCommandPacket(Events(), info, b)) return {-1, -1};
    if (block) *block = b;
    return {info.category, info.code};
  }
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
    Fresh();
    if (command.prepare) {
      ASSERT_TRUE(command.prepare(*paper, flow.get()));
    }
    const ListState before = ListStateOf(*paper);
    ASSERT_TRUE(command.run(*paper, flow.get()));
    ASSERT_EQ(Undo().UndoCount(), 1);
    EXPECT_EQ(Undo().UndoList().Get(0)->Kind, command.kind);
    const ListState after = ListStateOf(*paper);
    EXPECT_EQ(after.steps, before.steps + 1);
    EXPECT_NE(after.document, before.document);
    std::vector<uint8_t> block;
    const auto [category, code] = LastPacket(&block);

    for (int round = 0; round < 3; ++round) {
      ASSERT_TRUE(UndoStep()) << "undo " << round;
      ASSERT_EQ(ListStateOf(*paper), before) << "undo " << round;
      ASSERT_TRUE(RedoStep()) << "redo " << round;
      ASSERT_EQ(ListStateOf(*paper), after) << "redo " << round;
    }
    EXPECT_EQ(host.messages.warnings, std::vector<std::string>{});

    testing::FakeDrawWindow window2;
    std::unique_ptr<TPaper> replay = TPaper::Create(&window2);
    ASSERT_TRUE(replay);
    TFlowImage flow2(replay.get());
    window2.flow = &flow2;
    ASSERT_TRUE(replay->NewCanvas("", &flow2, 96, 64, 350, false, false));
    BuildStart(*replay, &flow2);
    if (command.prepare) {
      ASSERT_TRUE(command.prepare(*replay, &flow2));
    }
    const int32_t steps = replay->EventManager().StepCount();
    ASSERT_TRUE(ReplayListPacket(*replay, &flow2, uint8_t(category), uint8_t(code), block))
        << category << "," << code;
    DocumentState replayed = testing::StateOf(*replay), recorded = after.document;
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
    for (const bool atStep : {true, false}) {
      SCOPED_TRACE(::testing::Message() << command.name << (atStep ? ", step" : ", undo record"));
      Fresh();
      if (command.prepare) {
      ASSERT_TRUE(command.prepare(*paper, flow.get()));
    }
      ASSERT_TRUE(paper->ChangeBackgroundColor(0x123456, true));  // a step before it
      const ListState before = ListStateOf(*paper);
      const uint32_t end = Events().CommittedEnd();
      host.messages.warnings.clear();
      if (atStep)
        Events().SetAppendFilter([](uint8_t category, uint8_t) { return category == evcat::kState; });
      else
        paper->UndoManager()->SetRegisterFilter([](uint8_t) { return false; });
      const bool ok = command.run(*paper, flow.get());
      Events().SetAppendFilter(nullptr);
      paper->UndoManager()->SetRegisterFilter(nullptr);
      EXPECT_FALSE(ok);
      EXPECT_EQ(ListStateOf(*paper), before);
      EXPECT_EQ(Events().CommittedEnd(), end);
      EXPECT_EQ(Undo().UndoCount(), 1);
      EXPECT_EQ(host.messages.warnings,
                std::vector<std::string>{atStep ? Text(TextId::OutOfMemoryWarning) : Text(TextId::UndoMemoryWarning)});
      host.messages.warnings.clear();
      ASSERT_TRUE(UndoStep());
      EXPECT_EQ(paper->BackgroundColor(), 0xFFFFFFu);
    }
  }
}

// The whole script: every command in turn on one document, then undone to
// the start and redone to the end twice; at every level the same layers,
// masks and record steps.
TEST_F(LayerList, ScriptUndoneAndRedoneTwice) {
  struct Step {
    const char* name;
    std::function<bool()> run;
  };
  TPaper& p = *paper;
  TFlowImage* f = flow.get();
  // The first layer basing a group, −1 when none; a group is made when
  // asked (linking a layer that can be linked).
  auto groupBase = [&](bool make) {
    for (int32_t i = 0; i < p.LayerCount(); ++i)
      if (p.LinkGroupSize(i) > 1) return i;
    if (!make) return -1;
    for (int32_t i = 1; i < p.LayerCount(); ++i)
      if (p.CanChangeLinkAt(i, true, true)) {
        if (!p.SetLayerLink(TCommandContext::Interactive(f), i, true)) return -1;
        for (int32_t k = 0; k < p.LayerCount(); ++k)
          if (p.LinkGroupSize(k) > 1) return k;
      }
    return -1;
  };
  auto mergeable = [&] {
    for (int32_t i = p.LastLayerIndex(); i > 0; --i)
      if (p.CanMergeDown(i)) return i;
    return -1;
  };
  const std::vector<Step> script = {
      {"density", [&] { return p.SetLayerDensity(2, 140, true); }},
      {"group density", [&] { return p.SetLayerDensity(0, 230, true); }},
      {"blend row", [&] { return p.SetLayerBlendMode(2, 0, true); }},
      {"dither", [&] { return p.SetLayerDither(0, true, 77, true); }},
      {"visible", [&] { return p.SetLayerVisible(1, true, true); }},
      {"hidden", [&] { return p.SetLayerVisible(2, false, true); }},
      {"group hidden", [&] { return p.SetLayerOrGroupVisible(0, false, true); }},
      {"show all", [&] { return p.SetAllLayersVisible(0, true, true); }},
      {"show only", [&] { return p.ShowOnlyLayer(2, true); }},
      {"invert", [&] { p.InvertLayersVisibility(0, true); return true; }},
      {"show all again", [&] { return p.SetAllLayersVisible(0, true, true); }},
      {"rename", [&] { return p.RenameLayer(TCommandContext::Interactive(f), 2, testing::kNameName); }},
      {"protect", [&] { return p.SetProtectAlpha(0, -1, true); }},
      {"link", [&] { return p.SetLayerLink(TCommandContext::Interactive(f), 2, true); }},
      {"unlink", [&] { return p.SetLayerLink(TCommandContext::Interactive(f), 2, false); }},
      {"new above", [&] { return p.NewLayerAbove(TCommandContext::Interactive(f), 3); }},
      {"new coloured", [&] { return p.NewLayer(TCommandContext::Interactive(f), 1, 96, 64, 1, 255, 0x40102030, testing::kNameFill, true); }},
      {"duplicate", [&] { return p.DuplicateLayer(TCommandContext::Interactive(f), Find("wide")); }},
      {"move", [&] { return p.MoveLayerTo(TCommandContext::Interactive(f), Find(testing::kNameName), 0); }},
      {"move back", [&] { return p.MoveLayerTo(TCommandContext::Interactive(f), 0, 3); }},
      {"trim", [&] { return p.TrimLayerToCanvas(TCommandContext::Interactive(f), Find("wide")); }},
      {"offset plain", [&] { return p.OffsetLayer(TCommandContext::Interactive(f), 4, 0, 0) && p.OffsetLayer(TCommandContext::Interactive(f), 4, 3, 2); }},
      {"offset enlarging", [&] { return p.OffsetLayer(TCommandContext::Interactive(f), p.LastLayerIndex(), 12, -5); }},
      {"offset with mask", [&] { return p.OffsetLayerAndMask(TCommandContext::Interactive(f), 4, -1, {2, -1}); }},
      {"offset with mask enlarging", [&] { return p.OffsetLayerAndMask(TCommandContext::Interactive(f), Find(testing::kNameFill), -1, {-9, 0}); }},
      {"offset group", [&] { return p.OffsetLayer(TCommandContext::Interactive(f), 0, 7, 7); }},
      {"offset group with mask", [&] { return p.OffsetLayerAndMask(TCommandContext::Interactive(f), 0, -1, {-4, 2}); }},
      {"select mask", [&] { return p.SelectMask(TCommandContext::Interactive(f), 0, 1); }},
      {"new mask", [&] { return p.NewMask(TCommandContext::Interactive(f), 0, -1); }},
      {"duplicate mask", [&] { return p.DuplicateMask(TCommandContext::Interactive(f), 0, 0); }},
      {"rename mask", [&] { return p.RenameMask(TCommandContext::Interactive(f), 0, 1, testing::kNameSelection); }},
      {"move mask", [&] { return p.MoveMask(TCommandContext::Interactive(f), 0, 3, 0); }},
      {"mask from darkness", [&] { return p.NewMaskFromLayer(TCommandContext::Interactive(f), 0, -1, 0); }},
      {"mask from alpha", [&] { return p.NewMaskFromLayer(TCommandContext::Interactive(f), p.LastLayerIndex(), 0, 1); }},
      {"combine", [&] { return p.CombineMasks(TCommandContext::Interactive(f), 0, 1, 0, 1); }},
      {"combine intersect", [&] { return p.CombineMasks(TCommandContext::Interactive(f), 0, 4, 5, 3); }},
      {"delete mask", [&] { return p.DeleteMask(TCommandContext::Interactive(f), 0, 2); }},
      {"trim mask", [&] { return p.NewMaskFromLayer(TCommandContext::Interactive(f), Find(testing::kNameFill), 0, 1) && p.TrimMask(TCommandContext::Interactive(f), 0, 1); }},
      {"group hidden", [&] { const int32_t b = groupBase(false); return p.SetLinkGroupVisible(b, p.LinkGroupSize(b), false, true); }},
      {"group shown", [&] { const int32_t b = groupBase(false); return p.SetLinkGroupVisible(b, p.LinkGroupSize(b), true, true); }},
      {"move group up", [&] { const int32_t b = groupBase(false); return p.MoveLinkGroup(TCommandContext::Interactive(f), b, p.LinkGroupSize(b), p.LayerCount()); }},
      {"move group down", [&] {
         const int32_t b = groupBase(false), n = p.LinkGroupSize(b);
         for (const int32_t target : {0, 1, p.LayerCount()})
           if (p.LayerManager().CanMoveGroup(target, b, true, n)) return p.MoveLinkGroup(TCommandContext::Interactive(f), b, n, target);
         return false;
       }},
      {"merge group", [&] { const int32_t b = groupBase(true); return b >= 0 && p.MergeLinkGroup(TCommandContext::Interactive(f), b, p.LinkGroupSize(b)); }},
      {"delete group base", [&] { const int32_t b = groupBase(true); return b >= 0 && p.DeleteCurrentLayerOrBase(TCommandContext::Interactive(f), b); }},
      {"delete group", [&] {
         while (p.LayerCount() < 3)
           if (!p.NewLayerAbove(TCommandContext::Interactive(f), 3)) return false;
         int32_t b = groupBase(true);
         if (b < 0) return false;
         // A group of every layer cannot go: one more layer below it.
         if (p.LinkGroupSize(b) >= p.LayerCount() &&
             !p.NewLayer(TCommandContext::Interactive(f), 0, 96, 64, 3, 255, 0xFF000000, "", true))
           return false;
         b = groupBase(false);
         return p.RenameLayer(TCommandContext::Interactive(f), b, "base") && p.DeleteLinkGroup(TCommandContext::Interactive(f), b, p.LinkGroupSize(b));
       }},
      {"merge down", [&] { return p.NewLayer(TCommandContext::Interactive(f), 0, 40, 30, 3, 255, 0xFF00FF00, "", true) && p.MergeDown(TCommandContext::Interactive(f), mergeable(), 0x30003); }},
      {"bind lower", [&] { return p.NewLayerAbove(TCommandContext::Interactive(f), 0) && p.BindLower(TCommandContext::Interactive(f), mergeable()); }},
      {"delete", [&] { return p.NewLayerAbove(TCommandContext::Interactive(f), 2) && p.DeleteLayer(TCommandContext::Interactive(f), 0); }},
      {"merge visible", [&] {
         while (p.LayerCount() < 3)
           if (!p.NewLayer(TCommandContext::Interactive(f), 0, 96, 64, 3, 255, 0x80402010, "", true)) return false;
         if (p.VisibleLayerCount() < p.LayerCount() && !p.SetAllLayersVisible(0, true, true)) return false;
         return p.MergeVisibleLayers(TCommandContext::Interactive(f), 1, 0x30003);
       }},
  };
  std::vector<ListState> levels{ListStateOf(p)};
  for (const Step& step : script) {
    SCOPED_TRACE(step.name);
    const int32_t before = Undo().UndoCount();
    ASSERT_TRUE(step.run());
    const int32_t added = Undo().UndoCount() - before;
    ASSERT_GE(added, 1);
    // A step of two commands adds two levels; the one between is not kept.
    for (int32_t k = 1; k < added; ++k) levels.push_back({});
    levels.push_back(ListStateOf(p));
  }
  EXPECT_EQ(host.messages.warnings, std::vector<std::string>{});
  ASSERT_EQ(size_t(Undo().UndoCount()), levels.size() - 1);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    for (size_t level = levels.size() - 1; level-- > 0;) {
      ASSERT_TRUE(UndoStep()) << "undo to " << level;
      if (levels[level].steps) {
        ASSERT_EQ(ListStateOf(p), levels[level]) << "undo to " << level;
      }
    }
    EXPECT_FALSE(paper->CanUndo(0));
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
  ASSERT_TRUE(paper->SetLayerDensity(0, 10, true));
  const ListState before = ListStateOf(*paper);
  for (const auto& [layer, target] : std::vector<std::pair<int32_t, int32_t>>{{1, 1}, {2, 99}, {0, -5}, {5, 0}, {-1, 0}}) {
    EXPECT_FALSE(paper->MoveLayerTo(TCommandContext::Interactive(flow.get()), layer, target)) << layer << " to " << target;
  }
  EXPECT_FALSE(paper->MoveMask(TCommandContext::Interactive(flow.get()), 1, 0, 0));
  EXPECT_FALSE(paper->MoveLinkGroup(TCommandContext::Interactive(flow.get()), 0, 2, 1));  // into itself
  EXPECT_EQ(ListStateOf(*paper), before);
  EXPECT_EQ(Undo().UndoCount(), 1);
  EXPECT_EQ(LastPacket(), (std::pair<int, int>{4, 17}));
  EXPECT_EQ(host.messages.warnings, std::vector<std::string>{});
}

// Without memory a new layer, a copy, a merge down, the merges and the trim
// fail whole: the memory message stays, the step goes, the history stays.
TEST_F(LayerList, FailuresForMemoryLeaveNoStep) {
  const struct {
    const char* name;
    CommandRun run;
  } cases[] = {
      {"new layer", [](TPaper& p, TFlowImage* f) { return p.NewBlankLayer(TCommandContext::Interactive(f), 1, 4000, 4000, 3, 255, true); }},
      {"duplicate", [](TPaper& p, TFlowImage* f) { return p.DuplicateLayer(TCommandContext::Interactive(f), 1); }},
      {"merge down", [](TPaper& p, TFlowImage* f) { return p.MergeDown(TCommandContext::Interactive(f), 1, 0x30003); }},
      {"merge visible", [](TPaper& p, TFlowImage* f) { return p.MergeVisibleLayers(TCommandContext::Interactive(f), 0, 1); }},
      {"merge group", [](TPaper& p, TFlowImage* f) { return p.MergeLinkGroup(TCommandContext::Interactive(f), 0, 2); }},
      {"trim", [](TPaper& p, TFlowImage* f) { return p.TrimLayerToCanvas(TCommandContext::Interactive(f), 1); }},
      {"offset enlarging", [](TPaper& p, TFlowImage* f) { return p.OffsetLayer(TCommandContext::Interactive(f), 2, 30, 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    ASSERT_TRUE(paper->SetLayerVisible(1, true, true));
    const ListState before = ListStateOf(*paper);
    const uint32_t end = Events().CommittedEnd();
    host.messages.warnings.clear();
    bool ok;
    {
      ScopedMemoryLimits limits({GetMemoryLimits().maxBlock, MemoryInUse() + 2048});
      ok = c.run(*paper, flow.get());
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(ListStateOf(*paper), before);
    EXPECT_EQ(Events().CommittedEnd(), end);
    EXPECT_EQ(Undo().UndoCount(), 1);
    EXPECT_FALSE(host.messages.warnings.empty());
    ASSERT_TRUE(UndoStep());
    EXPECT_EQ(paper->LayerAt(1)->Visible, 0);
  }
}

// Serial ids past 65,535 (layers and masks) are kept whole: the records
// that once packed them into 16 bits undo and redo.
TEST_F(LayerList, SerialIdsPast16BitsAreKeptWhole) {
  const CommandRun runs[] = {
      [](TPaper& p, TFlowImage* f) { return p.OffsetLayerAndMask(TCommandContext::Interactive(f), 2, -1, {-7, 2}); },  // 35
      [](TPaper& p, TFlowImage* f) { return p.DeleteGroupBase(TCommandContext::Interactive(f), 0); },                    // 39
      [](TPaper& p, TFlowImage* f) { p.SelectLayer(f, 0); return p.DeleteLinkGroup(TCommandContext::Interactive(f), 0, 2); },  // 41
      [](TPaper& p, TFlowImage* f) { return p.MoveLinkGroup(TCommandContext::Interactive(f), 0, 2, 3); },                // 42
      [](TPaper& p, TFlowImage* f) { return p.CombineMasks(TCommandContext::Interactive(f), 1, 1, 0, 1); },             // 62
  };
  while (NextMaskSerialId() < 140000) {}
  for (const CommandRun& run : runs) {
    Fresh();
    for (int32_t i = 0; i < paper->LayerCount(); ++i)
      paper->LayerAt(i)->SetSerialId(0x10000 * (i + 1) + 7 + 32768);
    for (int32_t i = 0; i < paper->MaskCount(); ++i) paper->MaskAt(i)->NewSerialId();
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
  const struct {
    const char* name;
    CommandRun run;
    std::function<void(TPaper&)> tamper;
  } cases[] = {
      {"replaced layer and moved mask",
       [](TPaper& p, TFlowImage* f) { return p.OffsetLayerAndMask(TCommandContext::Interactive(f), 2, -1, {-7, 2}); },
       [](TPaper& p) { p.MaskAt(0)->NewSerialId(); }},
      {"merge down", [](TPaper& p, TFlowImage* f) { return p.MergeDown(TCommandContext::Interactive(f), 1, 0x30003); },
       [](TPaper& p) { p.LayerAt(0)->NewSerialId(); }},
      {"merge group", [](TPaper& p, TFlowImage* f) { return p.MergeLinkGroup(TCommandContext::Interactive(f), 0, 2); },
       [](TPaper& p) { p.LayerAt(0)->NewSerialId(); }},
      {"move group", [](TPaper& p, TFlowImage* f) { return p.MoveLinkGroup(TCommandContext::Interactive(f), 0, 2, 3); },
       [](TPaper& p) { p.LayerAt(1)->NewSerialId(); }},
      {"offset group with mask",
       [](TPaper& p, TFlowImage* f) { return p.OffsetLayerAndMask(TCommandContext::Interactive(f), 0, -1, {30, 3}); },
       [](TPaper& p) { p.MaskAt(0)->NewSerialId(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    ASSERT_TRUE(c.run(*paper, flow.get()));
    c.tamper(*paper);
    const ListState before = ListStateOf(*paper);
    host.messages.warnings.clear();
    EXPECT_FALSE(UndoStep());
    EXPECT_EQ(ListStateOf(*paper), before);
    EXPECT_EQ(host.messages.warnings, std::vector<std::string>{Text(TextId::UndoFailedWarning)});
  }
}

// Values a replayed packet may carry outside their range are refused with
// nothing changed.
TEST_F(LayerList, ReplayedValuesOutOfRangeAreRefused) {
  const struct {
    const char* name;
    CommandRun run;
  } cases[] = {
      {"enlarging past the limit", [](TPaper& p, TFlowImage* f) { return p.OffsetLayerEnlarging(TCommandContext::Replay(f), 2, 1, 40000, 0, 1); }},
      {"enlarging both ways", [](TPaper& p, TFlowImage* f) { return p.OffsetLayerEnlarging(TCommandContext::Replay(f), 2, 3, -2147483647, 5, 1); }},
      {"group past the limit", [](TPaper& p, TFlowImage* f) { return p.OffsetLinkGroup(TCommandContext::Replay(f), 0, 2, {0, 33000}); }},
      {"blend row 22", [](TPaper& p, TFlowImage*) { return p.SetLayerBlendMode(0, 22, false); }},
      {"new layer row 30", [](TPaper& p, TFlowImage* f) { return p.NewLayer(TCommandContext::Replay(f), 0, 96, 64, 30, 255, 0, "", true); }},
      {"new layer too large", [](TPaper& p, TFlowImage* f) { return p.NewBlankLayer(TCommandContext::Replay(f), 0, 40000, 64, 3, 255, true); }},
      {"group size", [](TPaper& p, TFlowImage* f) { return p.MoveLinkGroup(TCommandContext::Replay(f), 0, 70000, 3); }},
      {"merge group size", [](TPaper& p, TFlowImage* f) { return p.MergeLinkGroup(TCommandContext::Replay(f), 0, 3); }},
      {"delete group size", [](TPaper& p, TFlowImage* f) { return p.DeleteLinkGroup(TCommandContext::Replay(f), 0, 65535); }},
      {"layer index", [](TPaper& p, TFlowImage* f) { return p.DeleteLayer(TCommandContext::Replay(f), 65535); }},
      {"duplicate index", [](TPaper& p, TFlowImage* f) { return p.DuplicateLayer(TCommandContext::Replay(f), 7); }},
      {"mask index", [](TPaper& p, TFlowImage* f) { return p.DeleteMask(TCommandContext::Replay(f), 0, 9); }},
      {"select mask index", [](TPaper& p, TFlowImage* f) { return p.SelectMask(TCommandContext::Replay(f), 0, 3); }},
      {"combine mode", [](TPaper& p, TFlowImage* f) { return p.CombineMasks(TCommandContext::Replay(f), 0, 1, 0, 9); }},
      {"mask source kind 2", [](TPaper& p, TFlowImage* f) { return p.NewMaskFromLayer(TCommandContext::Replay(f), 0, -1, 2); }},
      {"mask position", [](TPaper& p, TFlowImage* f) { return p.NewMask(TCommandContext::Replay(f), 0, 40); }},
      {"merge mode", [](TPaper& p, TFlowImage* f) { return p.MergeDown(TCommandContext::Replay(f), 1, 7); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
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
  paper->LayerManager().MaxLayers = paper->LayerCount();
  EXPECT_FALSE(paper->CanAddLayer(-1));
  EXPECT_TRUE(paper->CanAddLayer(21));
  EXPECT_FALSE(paper->CanAddLayer(22));
  EXPECT_FALSE(paper->NewLayerAbove(TCommandContext::Interactive(flow.get()), 3));
  EXPECT_FALSE(paper->DuplicateLayer(TCommandContext::Interactive(flow.get()), 0));
  EXPECT_FALSE(paper->MoveLayerTo(TCommandContext::Interactive(flow.get()), 0, 2));
  EXPECT_TRUE(paper->NewLayer(TCommandContext::Interactive(flow.get()), 0, 96, 64, 3, 255, 0xFF808080, "", true));
  EXPECT_EQ(paper->LayerCount(), 4);
  EXPECT_EQ(host.messages.warnings, std::vector<std::string>{});

  // Binding is a merge down with flags 0.
  Fresh();
  ASSERT_TRUE(paper->SetLayerVisible(1, true, true));
  ASSERT_TRUE(paper->BindLower(TCommandContext::Interactive(flow.get()), 1));
  EXPECT_EQ(LastPacket(), (std::pair<int, int>{4, 5}));
  const DocumentState bound = testing::StateOf(*paper);
  Fresh();
  ASSERT_TRUE(paper->SetLayerVisible(1, true, true));
  ASSERT_TRUE(paper->MergeDown(TCommandContext::Interactive(flow.get()), 1, 0));
  EXPECT_EQ(LastPacket(), (std::pair<int, int>{4, 10}));
  EXPECT_EQ(testing::StateOf(*paper), bound);

  // Showing all: refused when all are shown; before version 37 already when
  // all but one are.
  Fresh();
  EXPECT_TRUE(paper->SetAllLayersVisible(0, true, true));
  EXPECT_FALSE(paper->SetAllLayersVisible(0, true, true));
  ASSERT_TRUE(paper->SetLayerVisible(1, false, true));
  Events().SetFileInfo(36, 0);
  EXPECT_FALSE(paper->SetAllLayersVisible(0, true, true));
  EXPECT_EQ(paper->LayerAt(1)->Visible, 0);

  // Merging a group asks the group size of the current layer (layer 1, a
  // member), not of the layer given.
  Fresh();
  EXPECT_FALSE(paper->CanMergeLinkGroup(0));
  paper->SelectLayer(flow.get(), 0);
  EXPECT_TRUE(paper->CanMergeLinkGroup(0));
  EXPECT_TRUE(paper->CanDeleteLinkGroup(0));
}

// Edge cases of the layer commands.
TEST_F(LayerList, LayerCommandEdges) {
  // One layer: it cannot be deleted.
  Fresh();
  ASSERT_TRUE(paper->DeleteLayer(TCommandContext::Interactive(flow.get()), 2));
  ASSERT_TRUE(paper->DeleteLayer(TCommandContext::Interactive(flow.get()), 1));
  EXPECT_FALSE(paper->CanDeleteLayer());
  EXPECT_FALSE(paper->DeleteLayer(TCommandContext::Interactive(flow.get()), 0));

  // Visibility set twice records once; inverting twice restores.
  Fresh();
  const int32_t steps = Events().StepCount();
  ASSERT_TRUE(paper->SetLayerVisible(2, false, true));
  ASSERT_TRUE(paper->SetLayerVisible(2, false, true));
  EXPECT_EQ(Events().StepCount(), steps + 1);
  const ListState shown = ListStateOf(*paper);
  paper->InvertLayersVisibility(0, false);
  paper->InvertLayersVisibility(0, false);
  EXPECT_EQ(ListStateOf(*paper).document, shown.document);

  // Merge visible: refused with the bottom hidden or one visible layer;
  // kind 0 gives an opaque layer, kind 1 keeps transparency; kind 0 with
  // flags 1 refuses a bottom row other than 0 and 3.
  Fresh();
  ASSERT_TRUE(paper->SetLayerVisible(0, false, false));
  EXPECT_FALSE(paper->MergeVisibleLayers(TCommandContext::Interactive(flow.get()), 1, 0));
  Fresh();
  ASSERT_TRUE(paper->SetLayerVisible(2, false, false));
  EXPECT_FALSE(paper->MergeVisibleLayers(TCommandContext::Interactive(flow.get()), 1, 0));
  Fresh();
  ASSERT_TRUE(paper->MergeVisibleLayers(TCommandContext::Interactive(flow.get()), 0, 1));
  EXPECT_EQ(paper->LayerCount(), 2);  // the hidden layer stays
  EXPECT_EQ(paper->LayerAt(0)->Pixels->GetPixel(0, 0) >> 24, 255u);
  Fresh();
  ASSERT_TRUE(paper->SetLayerBlendMode(0, 5, false));
  EXPECT_FALSE(paper->MergeVisibleLayers(TCommandContext::Interactive(flow.get()), 0, 1));

  // Merge down refused for a group base with members and for a lower link
  // level two below.
  Fresh();
  EXPECT_FALSE(paper->CanMergeDown(0));
  paper->LayerAt(2)->SetLinkLevel(3);
  EXPECT_FALSE(paper->CanMergeDown(2));

  // Trimming a layer whose block is the canvas is refused.
  EXPECT_FALSE(paper->TrimLayerToCanvas(TCommandContext::Interactive(flow.get()), 0));

  // A zero move records nothing; a canvas layer moved by (+10, 0) gets ten
  // new columns on the left and shows its content ten pixels further right.
  Fresh();
  const int32_t before = Events().StepCount();
  EXPECT_TRUE(paper->OffsetLayer(TCommandContext::Interactive(flow.get()), 2, 0, 0));
  EXPECT_EQ(Events().StepCount(), before);
  const uint32_t pixel = paper->LayerAt(2)->Pixels->GetPixel(5, 5);
  ASSERT_TRUE(paper->OffsetLayer(TCommandContext::Interactive(flow.get()), 2, 10, 0));
  const CLayerData& moved = *paper->LayerAt(2);
  EXPECT_EQ(moved.BlockSize().Width, 106);
  EXPECT_EQ(moved.WindowX, 0);
  EXPECT_EQ(moved.Pixels->GetPixel(15, 5), pixel);

  // A group moved by its base moves every member; the wide member only
  // moves its window.
  Fresh();
  const TRasterSize wide = paper->LayerAt(1)->BlockSize();
  ASSERT_TRUE(paper->OffsetLayer(TCommandContext::Interactive(flow.get()), 0, 6, 0));
  EXPECT_EQ(paper->LayerAt(0)->BlockSize().Width, 102);
  EXPECT_EQ(paper->LayerAt(1)->BlockSize().Width, wide.Width);
  EXPECT_EQ(paper->LayerAt(1)->WindowX, 24);

  // With an empty selection the layer moves alone.
  Fresh();
  ASSERT_TRUE(paper->SelectMask(TCommandContext::Replay(flow.get()), 1, 1));
  ASSERT_TRUE(paper->OffsetLayerAndMask(TCommandContext::Interactive(flow.get()), 1, -1, {2, 2}));
  EXPECT_EQ(Undo().UndoList().Get(0)->Kind, ukOffsetLayer);

  // Deleting the base of a group keeps its members one level lower.
  Fresh();
  ASSERT_TRUE(paper->DeleteGroupBase(TCommandContext::Interactive(flow.get()), 0));
  EXPECT_EQ(paper->LayerAt(0)->Name, "wide");
  EXPECT_EQ(paper->LayerAt(0)->LinkLevel(), 0);

  // Link tests: the bottom layer cannot be linked, a level of 249 stops
  // linking, a layer at level 0 cannot be unlinked.
  Fresh();
  EXPECT_FALSE(paper->SetLayerLink(TCommandContext::Interactive(flow.get()), 0, true));
  EXPECT_FALSE(paper->SetLayerLink(TCommandContext::Interactive(flow.get()), 2, false));
  paper->LayerAt(1)->SetLinkLevel(249);
  EXPECT_FALSE(paper->SetLayerLink(TCommandContext::Interactive(flow.get()), 2, true));
  // A group of every layer cannot be deleted.
  Fresh();
  paper->LayerAt(2)->SetLinkLevel(1);
  paper->SelectLayer(flow.get(), 0);
  EXPECT_FALSE(paper->DeleteLinkGroup(TCommandContext::Interactive(flow.get()), 0, 3));
}

// Edge cases of the mask commands.
TEST_F(LayerList, MaskCommandEdges) {
  // The only mask cannot be deleted.
  ASSERT_TRUE(paper->DeleteMask(TCommandContext::Interactive(flow.get()), 0, 1));
  EXPECT_FALSE(paper->DeleteMask(TCommandContext::Interactive(flow.get()), 0, 0));
  // Selecting the index after the last appends an empty mask.
  Fresh();
  EXPECT_TRUE(paper->SelectMask(TCommandContext::Interactive(flow.get()), 0, 2));
  EXPECT_EQ(paper->MaskCount(), 3);
  EXPECT_EQ(paper->CurrentMaskIndex(), 2);
  EXPECT_FALSE(paper->MaskAt(2)->HasMask());
  // Combining into an empty mask copies the source.
  Fresh();
  ASSERT_TRUE(paper->CombineMasks(TCommandContext::Interactive(flow.get()), 0, 1, 0, kCombineAdd));
  EXPECT_EQ(testing::StateOf(*paper).masks[1].values, testing::StateOf(*paper).masks[0].values);
  // A mask from a layer of another source kind, or moved onto itself, fails.
  const int32_t count = paper->MaskCount();
  EXPECT_FALSE(paper->NewMaskFromLayer(TCommandContext::Interactive(flow.get()), 0, -1, 2));
  EXPECT_FALSE(paper->MoveMask(TCommandContext::Interactive(flow.get()), 0, 1, 1));
  EXPECT_EQ(paper->MaskCount(), count);
  // The protect flag reaches the current stroke.
  TStroke stroke(2);
  window.stroke = &stroke;
  ASSERT_TRUE(paper->SetProtectAlpha(-1, 1, true));
  EXPECT_TRUE(stroke.KeepAlpha());
  ASSERT_TRUE(paper->SetProtectAlpha(-1, -1, true));
  EXPECT_FALSE(stroke.KeepAlpha());
  window.stroke = nullptr;
}

// The handlers of records that later commands register (paste as a new
// layer, a layer from the selection, the mask inverted in place or shifted,
// the selection flags), each run here through a command of the same shape.
TEST_F(LayerList, HandlersOfLaterCommands) {
  TPaper& p = *paper;
  const int32_t layerSerial = p.LayerAt(1)->SerialId();
  auto maskRecord = [&](uint8_t kind, int32_t a, int32_t b, int32_t c, int32_t d) {
    auto record = std::make_unique<CUndoData>();
    record->SetValues(1, layerSerial, d, c, b, a, kind, ucMask);
    record->LayerIndex = 1;
    record->Rect = {0, 0, 150, 110};
    return record;
  };
  int32_t at = -1;
  std::unique_ptr<CLayerData> made;
  const struct {
    const char* name;
    std::function<bool()> apply;
    std::function<bool()> registerUndo;
  } cases[] = {
      {"paste as a new layer",
       [&] {
         at = p.InsertCanvasLayer(3, 3, 255, true);
         if (at < 0) return false;
         p.LayerAt(at)->Pixels->SetBitsRect({4, 4, 20, 20}, 0xFFFFFFFF, 0xFF112233);
         return true;
       },
       [&] {
         auto record = std::make_unique<CUndoData>();
         record->SetValues(1, p.LayerAt(at)->SerialId(), 0, layerSerial, 1, at, ukPasteAsNewLayer, ucList);
         record->Object = std::make_unique<CUndoHeld<CLayerData>>();
         return p.RegisterListUndo(record);
       }},
      {"layer from the selection",
       [&] { return (at = p.InsertCanvasLayer(3, 3, 255, true)) >= 0; },
       [&] {
         auto record = std::make_unique<CUndoData>();
         CLayerData& source = *p.LayerAt(2);
         record->SetValues(1, source.SerialId(), 0, p.LayerAt(at)->SerialId(), 0, at, ukLayerFromSelection, ucList);
         record->Object = std::make_unique<CUndoHeld<CLayerData>>();
         // The cut: the source's alpha goes into the record, 0 stays.
         if (!GrayBufAlloc(record->Data, 96, 64) || !SwapAlphaWithGrayBuf(record->Data, *source.Pixels))
           return false;
         return p.RegisterListUndo(record);
       }},
      {"mask inverted in place",
       [&] { return p.MaskManager().InvertInPlace(0); },
       [&] {
         auto record = maskRecord(ukInvertMask, 0, p.MaskAt(0)->SerialId(), 0, 0);
         return p.RegisterMaskUndo(record);
       }},
      {"mask shifted",
       [&] { return p.ShiftMask(0, {6, -4}, false); },
       [&] {
         auto record = maskRecord(ukShiftMask, 0, p.MaskAt(0)->SerialId(), 6, -4);
         return p.RegisterMaskUndo(record);
       }},
      {"selection flags",
       [&] {
         p.SetSelectionEnabled(true);
         p.SetShowSelectionOutline(true);
         return true;
       },
       [&] {
         auto record = maskRecord(ukSelectionFlags, 0, 0x10001, 1, 0);
         return p.RegisterMaskUndo(record);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ListState before = ListStateOf(p);
    const uint8_t enabled = p.SelectionEnabled, shown = p.SelectionOutlineShown;
    TRecordedCommand run;
    run.Record = [](CEventMngr& events) { return events.RecordMaskOp(1, 0, MaskCode::kInvertSelection); };
    run.Apply = [&] { return c.apply(); };
    run.RegisterAfterApply = true;
    run.RegisterUndo = [&] { return c.registerUndo(); };
    ASSERT_TRUE(p.RunRecorded(true, run));
    const ListState after = ListStateOf(p);
    const uint8_t enabledAfter = p.SelectionEnabled, shownAfter = p.SelectionOutlineShown;
    EXPECT_TRUE(after != before || enabledAfter != enabled);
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
  const int32_t steps = Events().StepCount();
  ASSERT_TRUE(p.AppendClearedLayer(f, 0));
  ASSERT_EQ(p.LayerCount(), 4);
  EXPECT_EQ(p.CurrentLayerIndex(), 3);
  EXPECT_EQ(p.LayerAt(3)->Pixels->GetPixel(7, 7) >> 24, 0u);
  EXPECT_EQ(RowIndex(p.LayerAt(3)->BlendRow()), 0);

  p.SelectLayer(f, 2);
  ASSERT_TRUE(p.AppendLayerCopy(f, 2));
  ASSERT_EQ(p.LayerCount(), 5);
  EXPECT_EQ(p.LayerAt(4)->Name, "screen");
  EXPECT_EQ(testing::StateOf(p).layers[4].pixels, testing::StateOf(p).layers[2].pixels);

  const uint32_t pixel = p.LayerAt(2)->Pixels->GetPixel(5, 7);
  p.ShiftLayerPixels(f, 2, 5, 3);
  EXPECT_EQ(p.LayerAt(2)->Pixels->GetPixel(10, 10), pixel);
  EXPECT_EQ(p.LayerAt(2)->BlockSize().Width, 96);

  ASSERT_TRUE(p.DeleteLayerQuiet(f, 4));
  EXPECT_EQ(p.LayerCount(), 4);

  // Without alpha layers binding draws into the block below, unrecorded.
  p.CurrentStrokeProc = 0;
  ASSERT_TRUE(p.SetLayerVisible(1, true, false));
  EXPECT_TRUE(p.CanMergeDown(3));
  ASSERT_TRUE(p.BindLower(TCommandContext::Interactive(f), 3));
  EXPECT_EQ(p.LayerCount(), 3);
  p.CurrentStrokeProc = 1;
  EXPECT_EQ(Events().StepCount(), steps);
  EXPECT_EQ(Undo().UndoCount(), 0);
}

}  // namespace
}  // namespace kp
