// What a document's recorder writes of the document: the document group
// before its own packets, the attributes of its layers, and the tone set's
// pattern and the gradation's stops that the tool window holds.
#include <gtest/gtest.h>

#include <cstring>

#include "document/commands/canvas.h"
#include "document/commands/fills.h"
#include "document/commands/layer_density.h"
#include "document/layer.h"
#include "document/paper.h"
#include "document/paper_gradation.h"
#include "document/paper_record.h"
#include "events/command_packet.h"
#include "events/event_mngr.h"
#include "events/pack_codec.h"
#include "paint/gradation.h"
#include "paint/nib.h"
#include "paint/pattern.h"
#include "paint/penrender.h"
#include "paint/stroke.h"
#include "paint/stroke_records.h"
#include "paint/strokemngr.h"
#include "paint/toneset.h"
#include "raster/dib.h"
#include "testing/document/paper_fixture.h"
#include "testing/events/record_builder.h"
#include "testing/events/recording_fixture.h"

namespace kp {
namespace {

using testing::Block;
using testing::Kind;

// Documents are created inside each test, not in SetUp, because the tone and stroke tests must
// first fill the tool window and the stroke pointer. Both helpers go through paper, so call them
// only after NewDocument.
class PaperRecord : public testing::PaperTest {
 protected:
  CEventMngr& Events() { return paper->EventManager(); }
  // Take WritePos before a step and pass it here to get just that step's packets; 0 gives the
  // whole record from the document's start.
  std::vector<testing::Packet> Since(uint32_t from) {
    return testing::PacketsOf(Events(), from, Events().WritePos());
  }
};

TEST_F(PaperRecord, NewCanvasStartAndBackgroundWriteTheirGroups) {
  NewDocument(40, 30);
  // The vectors compare in order, so this fixes the sequence of the group as well as its members:
  // the state packets come first and the canvas packet (2,254) closes it.
  EXPECT_EQ(testing::KindsOf(Since(0)),
            (std::vector<Kind>{{0, 0}, {2, 8}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {0, 8}, {0, 12},
                               {2, 254}}));

  // These changes give the group values that differ from those written at the canvas start, since
  // a state that is unchanged is left out of the next step.
  ASSERT_GE(paper->InsertCanvasLayer(1, 3, 255, true), 0);
  ASSERT_TRUE(paper->SelectLayer(flow.get(), 1));
  // The negative coordinate checks the sign: (0,4) holds the two points as four 32-bit words, so
  // -3 is expected as 0xFFFFFFFD, followed by 4, 50 and 60.
  paper->DocumentGradation().SetGradationLineFixed({-3, 4}, {50, 60});
  paper->DocumentGradation().SetGradationSettings(2, 1, 1, 0);
  paper->ShowBackgroundColor = 0;
  paper->CheckerBackdrop = 1;
  paper->SelectionEnabled = 1;
  // Read after the setup, so nothing written while preparing the layer and the gradation can mix
  // with the command's own step.
  const uint32_t from = Events().WritePos();
  ASSERT_TRUE(CBackgroundColourCommand(0x123456).Run(*paper, TCommandContext::Interactive(nullptr)));
  const std::vector<testing::Packet> step = Since(from);
  // The state as the command found it: (0,2) still holds the old colour,
  // unchanged, so it is not written; the new colour is the packet's.
  const std::vector<std::pair<Kind, std::vector<uint8_t>>> expected = {
      {{0, 3}, {0xFF, 0xFF, 0xFF, 3}},  // no stroke yet: the default second colour
      {{0, 4}, Block(16).U32(0, 0xFFFFFFFD).U32(4, 4).U32(8, 50).U32(12, 60).bytes()},
      {{0, 5}, Block(12).U8(0, 2).U8(1, 1).U8(2, 1).U16(4, 1).bytes()},
      {{0, 8}, Block(4).U16(0, 1).U16(2, uint16_t(paper->CurrentMaskIndex())).bytes()},
      {{0, 12}, Block(2).U16(0, 1).bytes()},
      {{2, 1}, Block(4).U32(0, 0x123456).bytes()},
  };
  // The sizes must agree before the loop, which indexes both vectors with the same i; on a
  // mismatch the printed kinds show which packet is extra or absent.
  ASSERT_EQ(step.size(), expected.size()) << ::testing::PrintToString(testing::KindsOf(step));
  for (size_t i = 0; i < step.size(); ++i) {
    EXPECT_EQ(step[i].kind(), expected[i].first);
    EXPECT_EQ(step[i].bytes, expected[i].second) << i;
  }
  // Undone and done again: the layer and mask are written again.
  TRectLTRB r;
  ASSERT_TRUE(paper->Undo(flow.get(), 1, r));
  // With the layer state bit cleared, the recorder no longer counts the last (0,8) as current, so
  // a following step has to state layer and mask afresh even if their values are the same.
  EXPECT_FALSE(Events().ValidWord() & CEventMngr::kLayerStateBit);
}

// The packet mixes two sources: blend row and flags are read from the layer, while the density is
// the command's argument.
TEST_F(PaperRecord, LayerAttributesComeFromTheLayer) {
  NewDocument(40, 30);
  CLayerData& layer = *paper->LayerAt(0);
  ASSERT_TRUE(layer.SetBlendRow(5));
  layer.ProtectAlpha = 1;
  layer.Dither = 1;
  const uint32_t from = Events().WritePos();
  const TCommandContext context = TCommandContext::Interactive(flow.get());
  TCommandPacket packet;
  // The command is only turned into a packet and recorded, never run, so the 77 in the bytes
  // cannot have come from the layer.
  ASSERT_TRUE(CLayerDensityCommand(0, 77).ToPacket(*paper, context, packet));
  ASSERT_TRUE(Events().RecordCommand(packet));
  // State packets may precede the command, so its own packet is the last one. Byte 2 is the
  // layer's blend row 5, byte 3 the new density 77, and the flag word 0x13 is 0x10 + 0x02 + 0x01.
  EXPECT_EQ(Since(from).back().bytes, Block(6).U8(2, 5).U8(3, 77).U16(4, 0x13).bytes());
  EXPECT_FALSE(CLayerDensityCommand(3, 77).ToPacket(*paper, context, packet));  // no such layer
}

TEST_F(PaperRecord, TonePatternAndGradationFromTheToolWindow) {
  CToneMngr tones;
  TChannel pixels(5, 4);
  // Each pixel gets a different value, rows running 1..5, 11..15, 21..25 and 31..35, so a shifted
  // row or a wrong stride shows up in the unpacked bytes.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) *PixelAddress8(pixels, x, y) = static_cast<uint8_t>(1 + x + 10 * y);
  const TPoint origin{3, -2};
  const int32_t bitmap = tones.AddPattern(pixels, 120, &origin);
  ASSERT_GE(bitmap, 0);
  SToneAttr attributes;
  attributes.Kind = 1;
  attributes.Resolution = 600;
  attributes.LineCount = 60;
  attributes.Density = 30;
  attributes.Angle = 45;
  const int32_t tone = tones.AddTone(attributes, true, nullptr);
  ASSERT_GE(tone, 0);
  CColorSlotGroup stops(16);
  ASSERT_TRUE(stops.SetStopColor(0, 0x0000FF, 0x10000, 255));
  ASSERT_TRUE(stops.SetStopColor(1, 0x00FF00, 0x10000, 255));
  ASSERT_TRUE(stops.SetStopColor(2, 0xFF0000, 0x10000, 255));
  // Stop 1 is copied, switched off and stored back, leaving a disabled stop between two enabled
  // ones; the recorded gradation must skip it and close the gap.
  TColorSlot hidden = *stops.GetStop(1);
  hidden.Enabled = 0;
  ASSERT_TRUE(stops.SetStop(1, hidden));
  host.toolWindow.tones = &tones;
  host.toolWindow.currentGradationSlots = &stops;
  NewDocument(40, 30);
  TPaperRecordSource& source = paper->RecordSource();
  ASSERT_EQ(Events().ToneSet(), &tones);  // the recorder reads the tool window's set

  // SetCurrentIndex returns the index now in effect, so comparing it with the request proves that
  // the selection took place.
  ASSERT_EQ(tones.SetCurrentIndex(bitmap), bitmap);
  TRecTonePattern p;
  ASSERT_TRUE(source.TonePattern(&tones, p));
  EXPECT_EQ(p.id, tones.Current()->Id);
  EXPECT_EQ(p.kind, 0);
  EXPECT_EQ(p.scale, 120);
  EXPECT_EQ(p.originX, 3);
  EXPECT_EQ(p.originY, -2);
  ASSERT_TRUE(p.pixels);
  EXPECT_EQ(p.pixels->Width, 5);
  // Its definition carries the pattern's own pixels.
  uint32_t from = Events().WritePos();
  ASSERT_EQ(Events().WriteTonePatternDefinition(p), 1);
  const testing::Packet definition = Since(from).back();
  std::vector<uint8_t> rows(20);
  uint32_t got = 0;
  // In the definition the packed length is at byte 152 and the packed pixels start at 160. They
  // unpack to 5 x 4 = 20 bytes, rows without padding.
  ASSERT_EQ(Unpack(definition.bytes.data() + 160, GetLE32(definition.bytes.data() + 152), rows.data(),
                   20, got),
            UnpackStatus::kOk);
  // Rebuilds the fill formula from a flat index: i = 7 is row 1, column 2, giving 1 + 2 + 10 = 13.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(rows[i], 1 + i % 5 + 10 * (i / 5));

  ASSERT_EQ(tones.SetCurrentIndex(tone), tone);
  // The same p is used again on purpose: a tone has attributes but no bitmap, so the pixels left
  // from the pattern must be reset to null.
  ASSERT_TRUE(source.TonePattern(&tones, p));
  EXPECT_EQ(p.kind, 1);
  EXPECT_EQ(p.pixels, nullptr);
  EXPECT_EQ(p.toneAttributes[0], 1u);
  // The density is stored as the bit pattern of the float 30.0, not as the integer 30.
  EXPECT_EQ(p.toneAttributes[3], std::bit_cast<uint32_t>(30.0f));

  // The active stops, laid out.
  TRecGradation g;
  ASSERT_TRUE(source.GradationState(g));
  // Two slots of 24 bytes: three stops were set and the disabled one is dropped.
  ASSERT_EQ(g.stops.size(), 48u);
  TColorSlot second;
  std::memcpy(&second, g.stops.data() + 24, 24);
  // Colours keep blue in the high byte, so 0xFF0000 gives B = 0xFF. The disabled stop, 0x00FF00,
  // would give 0 here.
  EXPECT_EQ(second.B, 0xFF);
  EXPECT_EQ(second.Start, 0x10000);
  from = Events().WritePos();
  TCommandPacket fill;
  ASSERT_TRUE(CGradationFillCommand(0, {0, 0}, {10, 10}, false)
                  .ToPacket(*paper, TCommandContext::Interactive(flow.get()), fill));
  ASSERT_TRUE(Events().RecordCommand(fill));
  // Recording the fill, without running it, is enough to bring the recorder's own copy of the
  // stops up to date.
  EXPECT_EQ(Events().ColorSlots(), g.stops);
  host.toolWindow.currentGradationSlots = nullptr;
  // With no slots in the tool window the source reports failure, not an empty gradation.
  EXPECT_FALSE(source.GradationState(g));
}

// A stroke recorded by the document's recorder carries the settings of the
// tool window's stroke, the brush renderer, the document's stroke manager
// and the current nib.
TEST_F(PaperRecord, StrokeStateFromThePaintingObjects) {
  TStroke stroke(2);
  stroke.SetColor(0x00C02010);
  stroke.SetSubColor(0x00102030);
  stroke.SetPenKind(1);
  stroke.SetWidth(12.5f);
  stroke.SetMinSize(40);
  stroke.SetGamma(1.5f);
  stroke.SetEffect(60);
  stroke.SetPressureOpacity(true);
  stroke.SetLayerIndex(0);
  stroke.SetUseTone(true);
  CPenRender renderer(&stroke);
  TFalloffParams falloff;
  falloff.Hardness = 400;
  falloff.MinDensity = 20;
  renderer.SetFalloffParams(falloff);
  TNibGeometry geometry;
  InitNibGeometry(geometry, 6);
  // The rotation is recorded in tenths: 30 here is the 300 expected in (0,52).
  SetNibGeometryRotation(geometry, 30);
  renderer.SetNibParams(geometry);
  TPenMethodKind kind;
  kind.Mode = 1;
  kind.SubPixel = 1;
  // The first two effects share one word of (0,57), 60 in the low half and 30 in the high half
  // (0x001E003C); the third has the next word to itself.
  kind.Effect1 = 60;
  kind.Effect2 = 30;
  kind.Effect3 = 20;
  renderer.SetModesAndValues(kind, 7);
  renderer.UpdateColors();
  TNibDefinition definition;
  InitNibDefinition(definition);
  CPenShapeObj nib(definition);
  TChannel tip(3, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) *PixelAddress8(tip, x, y) = static_cast<uint8_t>(40 * y + x);
  ASSERT_TRUE(nib.SetBitmap(tip, true));
  CToneMngr tones;
  TChannel pattern(4, 4);
  pattern.Fill(128);
  ASSERT_GE(tones.AddPattern(pattern, 100, nullptr), 0);
  ASSERT_EQ(tones.SetCurrentIndex(0), 0);
  host.toolWindow.tones = &tones;
  host.toolWindow.nib = &nib;
  host.toolWindow.renderer = &renderer;
  // The record describes the nib the renderer paints with.
  renderer.SetPenShape(&nib, false, false, false);
  window.stroke = &stroke;
  NewDocument(40, 30);
  auto manager = std::make_unique<CStrokeMngr>(&stroke, &renderer);
  TStrokeParams params;
  params.PressureSize = 1;
  params.Spacing = 150;
  params.SubStepThreshold = 2;
  manager->SetParams(params);
  // The paper takes ownership of the manager below, so a plain pointer is kept to check that the
  // recorder uses this same object.
  CStrokeMngr* bound = manager.get();
  paper->SetStrokeManager(std::move(manager));
  EXPECT_EQ(Events().StrokeManager(), bound);
  EXPECT_EQ(Events().PenRender(), &renderer);

  uint32_t from = Events().WritePos();
  ASSERT_TRUE(Events().BeginStroke(5, 6, 0.5f));
  ASSERT_TRUE(Events().AddStrokePoint(7, 8, 0.75f));
  // The closing packet (18,2) matches the two points given, one by BeginStroke and one by
  // AddStrokePoint.
  ASSERT_TRUE(Events().EndStroke());
  // The document group went with the recording start; the stroke's step
  // holds the rest.
  EXPECT_EQ(testing::KindsOf(Since(from)),
            (std::vector<Kind>{{0, 8},  {0, 13}, {0, 16}, {0, 17}, {0, 18}, {0, 48}, {0, 50}, {0, 52},
                               {0, 53}, {0, 44}, {0, 56}, {0, 57}, {0, 58}, {0, 60}, {23, 0}, {18, 2}}));
  // Read from 0 because some of the expected state, such as (0,3) and (0,12), was written before
  // the stroke's step.
  const std::vector<testing::Packet> record = Since(0);
  auto bytesOf = [&](Kind kind) {
    // Searches backwards, so a kind written several times yields its latest packet, the state in
    // force for the stroke.
    for (auto p = record.rbegin(); p != record.rend(); ++p)
      if (p->kind() == kind) return p->bytes;
    // ASSERT macros return void and cannot be used in a lambda that returns a value, so the
    // failure is added by hand and an empty vector returned.
    ADD_FAILURE() << ::testing::PrintToString(kind);
    return std::vector<uint8_t>{};
  };
  const std::vector<std::pair<Kind, std::vector<uint8_t>>> expected = {
      {{0, 3}, {0x30, 0x20, 0x10, 0}},
      {{0, 12}, Block(2).U16(0, 2).bytes()},  // the stroke uses a tone
      {{0, 13}, Block(2).U16(0, 2).bytes()},
      {{0, 16}, Block(8).U8(0, 0x10).U8(1, 0x20).U8(2, 0xC0).U8(3, 1).U32(4, 0x3F800000).bytes()},
      {{0, 17}, Block(8).U32(0, std::bit_cast<uint32_t>(12.5f)).U32(4, std::bit_cast<uint32_t>(40.0f)).bytes()},
      {{0, 48}, Block(8).U16(0, 3).U16(2, 400).U16(4, 20).bytes()},
      {{0, 50}, Block(8).U32(0, 0x00C02010).U32(4, 0x00102030).bytes()},
      {{0, 52}, Block(12).U16(0, 600).U16(2, 1000).U16(4, 1000).U16(6, 300).U8(8, 1).bytes()},
      {{0, 56}, Block(8).U8(0, 0).U8(1, 1).U8(2, 0).U8(3, 1).bytes()},
      {{0, 57}, Block(16).U32(0, 60 | 30 << 16).U32(4, 20).bytes()},
      {{0, 58}, Block(4).U16(0, 2).bytes()},
      {{0, 60}, Block(16).U16(0, 1).U16(2, 1000).U16(6, 100).U16(8, 150).U16(12, 2).bytes()},
      {{23, 0}, Block(4).U16(0, 0).U16(2, uint16_t(paper->CurrentMaskIndex())).bytes()},
  };
  for (const auto& [kind, bytes] : expected) {
    SCOPED_TRACE(::testing::PrintToString(kind));
    EXPECT_EQ(bytesOf(kind), bytes);
  }
  // The nib's and the pattern's definitions carry their pixels.
  const std::vector<uint8_t> nibDefinition = bytesOf({0, 44});
  // The reads below use the packed length at byte 32 and the data from byte 40, so the header must
  // be complete first.
  ASSERT_GE(nibDefinition.size(), 40u);
  EXPECT_EQ(GetLE32(nibDefinition.data()), uint32_t(nib.Id()));
  std::vector<uint8_t> rows(6);
  uint32_t got = 0;
  ASSERT_EQ(Unpack(nibDefinition.data() + 40, GetLE32(nibDefinition.data() + 32), rows.data(), 6, got),
            UnpackStatus::kOk);
  EXPECT_EQ(rows, (std::vector<uint8_t>{0, 1, 2, 40, 41, 42}));
  // The pattern's definition is not among the stroke's own packets listed above; it is found
  // because the search covers the whole record.
  EXPECT_EQ(GetLE32(bytesOf({0, 36}).data()), tones.Current()->Id);

  // A figure stroke of the shape tools.
  stroke.Scripted = true;
  from = Events().WritePos();
  // Only the start point is given, hence (18,1). A scripted stroke opens with (24,0) in place of
  // (23,0), and apart from layer and mask no state is repeated, as nothing else changed since the
  // first stroke.
  ASSERT_TRUE(Events().BeginStroke(5, 6, 1));
  ASSERT_TRUE(Events().EndStroke());
  EXPECT_EQ(testing::KindsOf(Since(from)), (std::vector<Kind>{{0, 8}, {24, 0}, {18, 1}}));
}

}  // namespace
}  // namespace kp
