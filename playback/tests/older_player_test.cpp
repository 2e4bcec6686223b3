// The older player: hand-built records replayed on small documents and
// checked by pixels, the records' layer checks, canvas sizes the document
// refuses, cut and damaged streams.
#include "playback/older_player.h"

#include <gtest/gtest.h>

#include <memory>

#include "document/document_history.h"
#include "document/document_work.h"
#include "document/layer.h"
#include "document/paper_state.h"
#include "events/older_event_stream.h"
#include "paint/stroke.h"
#include "raster/blockvmtc.h"
#include "raster/memory.h"
#include "testing/document/paper_fixture.h"
#include "testing/events/older_stream_builder.h"

namespace kp::testing {
namespace {

// The fixture replays one record over one document. The stroke, the packet and the player are
// declared in that order on purpose: the player is built over the other two, and members are
// destroyed in reverse, so the player goes before what it plays from.
class OlderPlayer : public PaperTest {
 protected:
  void SetUp() override {
    MakePaper();
    ASSERT_TRUE(paper);
    window.playback = kPlayingOlderStream;
    window.ownStroke = &stroke;
  }
  // A new document (the player over the old one goes first).
  void Fresh() {
    player.reset();
    MakePaper();
    window.ownStroke = &stroke;
  }
  // The record adopted and a player over it.
  void Load(const std::string& bytes) {
    player.reset();
    ASSERT_TRUE(Adopt(packet, bytes));
    player = std::make_unique<COlderPlayer>(*paper, *flow, packet, stroke);
  }
  // The bytes as they stand, unchecked (the player's own checks alone).
  void LoadRaw(const std::string& bytes) {
    // The player is dropped before the packet is cleared, since it was built over that packet and
    // its stream. The new player then starts at the first byte written here.
    player.reset();
    packet.Clear();
    packet.Stream.WriteExact(bytes.data(), int64_t(bytes.size()));
    player = std::make_unique<COlderPlayer>(*paper, *flow, packet, stroke);
  }
  // One call of the player. The return value is the player's answer whether to go on, not whether
  // a record was played: a cut stream keeps answering true. The opcode is thrown away; tests that
  // need it use RunOlderStream, which keeps the last one.
  bool Step(bool* refresh = nullptr) {
    bool r = false;
    uint16_t opcode = 0;
    const bool more = player->PlayPacketEvent(r, opcode);
    if (refresh) *refresh = r;
    return more;
  }
  // Plays n records (the canvas first); each must ask for more.
  void Play(int n) {
    // A failed assertion leaves only this helper, not the test that called it. The streamed index
    // tells which call answered false. The record that ends the stream must not be counted in n,
    // because it answers false.
    for (int i = 0; i < n; ++i) ASSERT_TRUE(Step()) << i;
  }
  uint32_t Rgb(int32_t layer, int32_t x, int32_t y) {
    // The mask drops the alpha byte, so a check on the colour says nothing about opacity. Tests
    // that care about alpha read the pixel directly.
    return TPaperState::Of(*paper).LayerAt(layer)->Pixels->GetPixel(x, y) & 0x00FFFFFFu;
  }
  uint64_t LayerHash(int32_t layer) {
    const CBlockVMTC& block = *TPaperState::Of(*paper).LayerAt(layer)->Pixels;
    // Each pixel is mixed in by xor and then multiplied, so both its value, alpha included, and
    // its place in the row order count. The number is only compared with another hash from the
    // same test, so its absolute value has no meaning.
    uint64_t h = 1469598103934665603ull;
    for (int32_t y = 0; y < block.Height(); ++y)
      for (int32_t x = 0; x < block.Width(); ++x) h = (h ^ block.GetPixel(x, y)) * 1099511628211ull;
    return h;
  }

  TStroke stroke{0};
  TEventPacket packet;
  std::unique_ptr<COlderPlayer> player;
};

TEST_F(OlderPlayer, TheCanvasRecordSwitchesTheDocumentIntoTheOlderModeAndTheEndBack) {
  int32_t number = 41;
  Load(OlderRecord().Canvas(20, 10).End().bytes);
  // The counter is raised before it is returned, so the first untitled document gets 41 + 1 = 42,
  // the number expected in the file name. It has to be set before the first step, because the
  // canvas record is what names the document.
  player->UntitledNumber = [&number] { return ++number; };
  bool refresh = false;
  ASSERT_TRUE(Step(&refresh));
  EXPECT_TRUE(refresh);
  EXPECT_EQ(TPaperState::Of(*paper).FileName, "名称未設定 42");
  EXPECT_EQ(TPaperState::Of(*paper).CanvasWidth(), 20);
  EXPECT_EQ(window.navigatorSize.Width, 20);
  EXPECT_EQ(TPaperState::Of(*paper).CurrentStrokeProc, 0);
  EXPECT_FALSE(IDocumentHistory::Of(*paper).HasUndoManager());
  EXPECT_TRUE(TPaperState::Of(*paper).LayerAt(0)->HasOwnUndo());
  ASSERT_TRUE(player->SelectionSlots());
  // At 48 wide, the plain ratio of the 20 × 10 canvas would give a height of 24; the slots'
  // thumbnails are expected to be 25 high.
  EXPECT_EQ(player->SelectionSlots()->Slot(0).Thumbnail->Width, 48);
  EXPECT_EQ(player->SelectionSlots()->Slot(0).Thumbnail->Height, 25);
  // The canvas record was played by Step above, so the runner finds only the end record and counts
  // one call.
  const TOlderRunResult run = RunOlderStream(*player, packet);
  EXPECT_EQ(run.Calls, 1);
  EXPECT_FALSE(run.EndedInside);
  EXPECT_EQ(run.LastOpcode, kOlderEndOpcode);
  // Back to the current line (the window's engine).
  EXPECT_EQ(TPaperState::Of(*paper).CurrentStrokeProc, window.chosenStrokeProc);
  EXPECT_TRUE(IDocumentHistory::Of(*paper).HasUndoManager());
  EXPECT_FALSE(TPaperState::Of(*paper).LayerAt(0)->HasOwnUndo());
  EXPECT_EQ(TPaperState::Of(*paper).LayerAt(0)->Pixels->GetPixel(3, 3) >> 24, 255u);
  EXPECT_FALSE(player->SelectionSlots());
}

TEST_F(OlderPlayer, AThreePointStrokeTakesFourCalls) {
  // The four listed points take one call each. After calls 0 to 2 the stroke is open, in the
  // packet as well as in the document, and call 3 closes both. None of the calls asks for a
  // refresh, unlike the canvas record.
  Load(OlderRecord().Canvas(32, 32)
           .Stroke(0, 0, 0xFF0000, 2, {{4, 16, 1}, {10, 16, 1}, {18, 16, 1}, {26, 16, 1}})
           .End().bytes);
  Play(1);
  const uint64_t before = LayerHash(0);
  for (int call = 0; call < 4; ++call) {
    bool refresh = true;
    ASSERT_TRUE(Step(&refresh)) << call;
    EXPECT_FALSE(refresh);
    EXPECT_EQ(packet.InStroke, call < 3) << call;
    EXPECT_EQ(TPaperState::Of(*paper).InStroke(), call < 3) << call;
  }
  EXPECT_EQ(stroke.PenKind(), 0);
  EXPECT_EQ(stroke.Color(), 0xFF0000u);
  EXPECT_NE(LayerHash(0), before) << "the stroke reached the layer";
  // (16, 16) lies on the horizontal line from x = 4 to x = 26 at y = 16. Row 2 is 14 rows above a
  // stroke of width 2, so it must still show the same colour as the untouched corner.
  EXPECT_EQ(Rgb(0, 16, 16), 0xFF0000u);
  EXPECT_EQ(Rgb(0, 16, 2), Rgb(0, 0, 0)) << "away from the stroke";
  EXPECT_FALSE(Step()) << "the end";
}

TEST_F(OlderPlayer, RectsAndPolygonsFillAndEraseThroughTheSlot) {
  const std::vector<TPoint> square = {{8, 8}, {20, 8}, {20, 20}, {8, 20}};
  Load(OlderRecord().Canvas(32, 32)
           .Rect(kOlderFillRect, 0, 2, 3, 4, 5, 0x00FF00)
           .Polygon(kOlderFillPolygon, 0, 0x0000FF, square)
           .Rect(kOlderEraseRect, 0, 3, 4, 2, 2)
           .Polygon(kOlderErasePolygon, 0, 0, {{12, 12}, {16, 12}, {16, 16}, {12, 16}})
           .End().bytes);
  Play(1);
  // Both reference colours are read right after the canvas record. Blank is what an unpainted
  // pixel shows; neutral is what the erasing records write, and it depends on the layer's blend
  // row, so it is asked for and not written out as a constant.
  const uint32_t blank = Rgb(0, 0, 0);
  const uint32_t neutral =
      BlendRowNeutralColor(TPaperState::Of(*paper).LayerAt(0)->BlendRow()) & 0xFFFFFF;
  bool refresh = true;
  ASSERT_TRUE(Step(&refresh));
  EXPECT_FALSE(refresh);
  EXPECT_EQ(TPaperState::Of(*paper).LayerAt(0)->Pixels->GetPixel(2, 3), 0xFF00FF00u)
      << "filled opaque";
  // The rect starts at (2, 3) and is 4 wide and 5 high, so it covers columns 2 to 5 and rows 3 to
  // 7. (5, 7) is its last pixel, while (6, 3) and (2, 8) are the first ones outside to the right
  // and below.
  EXPECT_EQ(Rgb(0, 5, 7), 0x00FF00u);
  EXPECT_EQ(Rgb(0, 6, 3), blank);
  EXPECT_EQ(Rgb(0, 2, 8), blank);
  ASSERT_TRUE(Step());
  EXPECT_EQ(Rgb(0, 14, 14), 0x0000FFu);
  EXPECT_EQ(Rgb(0, 4, 14), blank);
  EXPECT_EQ(Rgb(0, 24, 14), blank);
  // The polygon is drawn by way of selection slot 0. The slot must be empty again afterwards, its
  // channel zero inside the polygon too, or this shape would leak into the next record that uses
  // the slot.
  EXPECT_TRUE(player->SelectionSlots()->Slot(0).Empty) << "slot 0 reset";
  EXPECT_EQ(player->SelectionSlots()->Slot(0).Channel->GetPixel(14, 14), 0);
  ASSERT_TRUE(Step());
  // The erased rect covers columns 3 and 4 and rows 4 and 5, so (4, 5) is its last pixel and (5,
  // 6) keeps the green of the fill.
  EXPECT_EQ(Rgb(0, 3, 4), neutral);
  EXPECT_EQ(Rgb(0, 4, 5), neutral);
  EXPECT_EQ(Rgb(0, 5, 6), 0x00FF00u);
  ASSERT_TRUE(Step());
  EXPECT_EQ(Rgb(0, 14, 14), neutral);
  EXPECT_EQ(Rgb(0, 10, 10), 0x0000FFu);
  // The work image follows the layer.
  EXPECT_EQ(flow->PixelAt(14, 14) & 0xFFFFFF, neutral);
  EXPECT_FALSE(Step());
}

TEST_F(OlderPlayer, TheCanvasSizeRecordTransposesItsAnchor) {
  for (uint8_t anchor = 0; anchor < 9; ++anchor) {
    SCOPED_TRACE(int(anchor));
    Fresh();
    Load(OlderRecord().Canvas(4, 4).Rect(kOlderFillRect, 0, 0, 0, 1, 1, 0xABCDEF)
             .Op(kOlderCanvasSize).U16(8).U16(8).U8(anchor).End().bytes);
    // Three records: the 4 × 4 canvas, one coloured pixel at (0, 0), and the new size. The pixel
    // serves as a marker that shows where the old picture was put.
    Play(3);
    ASSERT_EQ(TPaperState::Of(*paper).CanvasWidth(), 8);
    EXPECT_EQ(player->SelectionSlots()->Width(), 8) << "the slots follow";
    // The earlier line counted its anchors row by row.
    const int32_t x = (anchor % 3) * 2, y = (anchor / 3) * 2;
    // Growing from 4 to 8 leaves 4 spare pixels each way, so the old corner moves by 0, 2 or 4.
    // Anchor 5, for example, gives column 5 % 3 = 2 and row 5 / 3 = 1, and the pixel is expected
    // at (4, 2).
    EXPECT_EQ(Rgb(0, x, y), 0xABCDEFu);
  }
}

TEST_F(OlderPlayer, VisibleLayersMergeOnlyWhenTheyShareABlendRow) {
  // Layer 0 standard, layers 1 and 2 multiply.
  Load(OlderRecord().Canvas(8, 8)
           .Op(kOlderLayerBlend).U8(0).U8(3)
           .Op(kOlderNewLayer).U8(0).Op(kOlderNewLayer).U8(0)
           .Rect(kOlderFillRect, 1, 0, 0, 8, 8, 0x808080)
           .Rect(kOlderFillRect, 2, 0, 0, 4, 8, 0x8080FF)
           .Op(kOlderLayerVisible).U8(0).U8(0)
           .Op(kOlderMergeVisible)
           .Op(kOlderLayerVisible).U8(0).U8(1)
           .Op(kOlderMergeVisible)
           .End().bytes);
  // Seven records: the canvas, the blend row of layer 0, two new layers, two fills and the hiding
  // of layer 0. The next record is the first merge.
  Play(7);
  ASSERT_EQ(TPaperState::Of(*paper).LayerCount(), 3);
  ASSERT_TRUE(Step());  // merge: layers 1 and 2 (layer 0 hidden)
  ASSERT_EQ(TPaperState::Of(*paper).LayerCount(), 2);
  // The upper layer multiplies the lower: 0x80 × 0x80 / 255 is 0x40 for red and green, and 0x80 ×
  // 0xFF / 255 stays 0x80 for blue. The upper fill covers only columns 0 to 3, so at column 6 the
  // lower colour is unchanged.
  EXPECT_EQ(Rgb(1, 1, 1), 0x404080u) << "multiplied";
  EXPECT_EQ(Rgb(1, 6, 1), 0x808080u);
  EXPECT_EQ(TPaperState::Of(*paper).CurrentLayerIndex(), 0);
  // This step shows layer 0 again, so the next merge meets visible layers of two different blend
  // rows.
  ASSERT_TRUE(Step());
  const uint64_t before = LayerHash(1);
  ASSERT_TRUE(Step());  // rows differ: nothing
  EXPECT_EQ(TPaperState::Of(*paper).LayerCount(), 2);
  EXPECT_EQ(LayerHash(1), before);
}

TEST_F(OlderPlayer, TheVisibilityFlipHidesTheLayerAndShowsTheOthersAsItWas) {
  Load(OlderRecord().Canvas(8, 8)
           .Op(kOlderNewLayer).U8(3).Op(kOlderNewLayer).U8(3)
           .Op(kOlderLayerVisible).U8(2).U8(0)
           .Op(kOlderFlipVisibility).U8(1)
           .Op(kOlderFlipVisibility).U8(1)
           .End().bytes);
  Play(5);
  auto visible = [&] {
    std::string v;
    for (int32_t i = 0; i < TPaperState::Of(*paper).LayerCount(); ++i)
      v += TPaperState::Of(*paper).LayerAt(i)->Visible ? '1' : '0';
    return v;
  };
  // Before the flip the string is 110. Layer 1 was visible, so it is hidden and the others are
  // shown, layer 2 included although it had been hidden by itself: 101. The second flip finds
  // layer 1 hidden and gives 010, so the state of layer 2 is not brought back.
  EXPECT_EQ(visible(), "101");
  ASSERT_TRUE(Step());
  EXPECT_EQ(visible(), "010") << "layer 1 was hidden";
}

TEST_F(OlderPlayer, RecordsNamingAMissingLayerChangeNothing) {
  // The document has layers 0 and 1 only, so 5 is past the list for every record below.
  const uint8_t missing = 5;
  OlderRecord records;
  records.Canvas(8, 8).Op(kOlderNewLayer).U8(0);
  for (const uint16_t op : {kOlderDeleteLayer, kOlderDuplicateLayer, kOlderMergeDown,
                            kOlderWriteBack, kOlderSelectLayer, kOlderFlipVisibility,
                            kOlderFlipLayerVertical, kOlderFlipLayerHorizontal,
                            kOlderTurnLayerHalf, kOlderInvertLayer, kOlderClearLayer,
                            kOlderClearLayerUndo})
    records.Op(op).U8(missing);
  // The zero after the layer would hide a layer or set its density to 0 if the record landed on
  // some existing layer instead. The checks for visible 1 and density 255 at the end would show
  // that.
  for (const uint16_t op : {kOlderMoveLayer, kOlderLayerVisible, kOlderLayerDensity,
                            kOlderLayerBlend})
    records.Op(op).U8(missing).U8(0);
  records.Op(kOlderFillLayer).U8(missing).Rgb(0x123456);
  records.Op(kOlderShiftLayer).U8(missing).I16(2).I16(2);
  records.Rect(kOlderFillRect, missing, 0, 0, 8, 8, 0x123456);
  records.Rect(kOlderEraseRect, missing, 0, 0, 8, 8);
  records.Polygon(kOlderFillPolygon, missing, 0x123456, {{0, 0}, {8, 0}, {8, 8}});
  records.Polygon(kOlderErasePolygon, missing, 0, {{0, 0}, {8, 0}, {8, 8}});
  records.Op(kOlderStraightStroke).Settings(missing, 0x123456, 3).I16(0).I16(0).I16(0).I16(7).I16(7);
  records.Stroke(0, missing, 0x123456, 3, {{0, 0, 1}, {7, 7, 1}});
  records.End();
  Load(records.bytes);
  Play(2);
  // Layer 0 is made current so that the closing check has a known starting point: a select, delete
  // or move record that touched the current layer would change the index.
  ASSERT_TRUE(IDocumentWork::Of(*paper).SelectLayer(flow.get(), 0));
  const uint64_t layer0 = LayerHash(0), layer1 = LayerHash(1);
  int calls = 0;
  while (Step()) ++calls;
  // Twelve records with a layer byte alone, four with a second byte, then fill, shift, two rects,
  // two polygons and the straight stroke make 23. The two-point stroke adds two calls. The end
  // record answers false and is not counted.
  EXPECT_EQ(calls, 25) << "every record played (the stroke over two calls)";
  EXPECT_EQ(TPaperState::Of(*paper).LayerCount(), 2);
  EXPECT_EQ(LayerHash(0), layer0);
  EXPECT_EQ(LayerHash(1), layer1);
  EXPECT_EQ(TPaperState::Of(*paper).CurrentLayerIndex(), 0);
  EXPECT_EQ(TPaperState::Of(*paper).LayerAt(0)->Visible, 1);
  EXPECT_EQ(TPaperState::Of(*paper).LayerAt(1)->Density, 255);
}

// The limit is on the index, not on whether the layer exists. The canvas and 24 new layers make
// layers 0 to 24; records for the existing layer 24 are passed over, while the same fill on layer
// 23 is drawn.
TEST_F(OlderPlayer, PolygonAndRectRecordsStopBelowLayer24) {
  OlderRecord records;
  records.Canvas(8, 8);
  for (int i = 0; i < 24; ++i) records.Op(kOlderNewLayer).U8(0);
  records.Polygon(kOlderFillPolygon, 24, 0x123456, {{0, 0}, {8, 0}, {8, 8}, {0, 8}});
  records.Rect(kOlderFillRect, 24, 0, 0, 8, 8, 0x123456);
  records.Polygon(kOlderFillPolygon, 23, 0x123456, {{0, 0}, {8, 0}, {8, 8}, {0, 8}});
  records.End();
  Load(records.bytes);
  Play(25);
  ASSERT_EQ(TPaperState::Of(*paper).LayerCount(), 25);
  const uint64_t top = LayerHash(24);
  Play(2);
  EXPECT_EQ(LayerHash(24), top);
  Play(1);
  EXPECT_EQ(Rgb(23, 4, 4), 0x123456u);
}

TEST_F(OlderPlayer, EndsMarkersAndUnknownOpcodes) {
  // 520 is accepted as the first record and ends the playback at once.
  Load(OlderRecord().Op(kOlderCanvasMarker).U16(8).U16(8).Canvas(8, 8).End().bytes);
  EXPECT_FALSE(Step());
  EXPECT_FALSE(player->Started());
  // A marker word costs no call of its own.
  Load(OlderRecord().Canvas(8, 8).Markers(16).Op(kOlderMergeVisible).End().bytes);
  // Both runs count the canvas, the merge and the end. Equal counts show that the marker was taken
  // within the call for the record beside it.
  const TOlderRunResult marked = RunOlderStream(*player, packet);
  Load(OlderRecord().Canvas(8, 8).Op(kOlderMergeVisible).End().bytes);
  const TOlderRunResult plain = RunOlderStream(*player, packet);
  EXPECT_EQ(marked.Calls, 3);
  EXPECT_EQ(plain.Calls, 3);
  // An opcode the format does not define ends the playback.
  LoadRaw(OlderRecord().Canvas(8, 8).Op(300).Op(kOlderMergeVisible).End().bytes);
  // The canvas and the unknown opcode are the two calls; the merge and the end behind them are not
  // reached. The bytes are loaded raw so that the player alone has to deal with the opcode.
  EXPECT_EQ(RunOlderStream(*player, packet).Calls, 2);
}

TEST_F(OlderPlayer, CanvasSizesTheDocumentRefusesEndThePlayback) {
  struct Case {
    const char* name;
    std::string bytes;
    int32_t goodRecords;  // played before the refused one
    int32_t width;        // the canvas afterwards (0: none)
  } cases[] = {
      {"new canvas 0 wide", OlderRecord().Canvas(0, 5).End().bytes, 0, 0},
      {"new canvas 65535", OlderRecord().Canvas(65535, 65535).End().bytes, 0, 0},
      {"size 0 high", OlderRecord().Canvas(6, 6).Op(kOlderCanvasSize).U16(6).U16(0).U8(0).End().bytes,
       1, 6},
      {"size 65535", OlderRecord().Canvas(6, 6).Op(kOlderCanvasSize).U16(65535).U16(65535).U8(4)
           .End().bytes, 1, 6},
      {"resample 0", OlderRecord().Canvas(6, 6).Op(kOlderResample).U16(0).U16(9).End().bytes, 1, 6},
      {"resample 40000", OlderRecord().Canvas(6, 6).Op(kOlderResample).U16(40000).U16(9).End().bytes,
       1, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    Load(c.bytes);
    Play(c.goodRecords);
    EXPECT_FALSE(Step());
    EXPECT_EQ(TPaperState::Of(*paper).CanvasWidth(), c.width);
    // A refused first canvas leaves no layer and no width. A refused size or resample leaves the 6
    // × 6 canvas with its one layer, and the selection slots keep that width too, so neither is
    // resized ahead of the other.
    EXPECT_EQ(TPaperState::Of(*paper).LayerCount(), c.width ? 1 : 0) << "nothing half made";
    if (c.width) {
      EXPECT_EQ(player->SelectionSlots()->Width(), c.width);
    }
  }
}

TEST_F(OlderPlayer, ACutStreamAnswersWithoutProgressAndTheRunnerEndsThere) {
  const std::string whole = OlderRecord().Canvas(8, 8)
                                .Stroke(0, 0, 0xFF0000, 2, {{1, 1, 1}, {6, 6, 1}})
                                .Op(kOlderSelectLayer).U8(0)
                                .End().bytes;
  // Cut inside the select record: no whole record is left after the stroke.
  LoadRaw(whole.substr(0, whole.size() - 3));
  // The canvas and the two points of the stroke. The select and end records take five bytes
  // together, and the cut removes three, so only the opcode of the select record remains.
  Play(3);
  const int32_t at = packet.Stream.ReadPos();
  bool refresh = true;
  EXPECT_TRUE(Step(&refresh)) << "the answer stays true";
  EXPECT_FALSE(refresh);
  EXPECT_EQ(packet.Stream.ReadPos(), at) << "nothing read";
  EXPECT_TRUE(packet.EndsInsideRecord());
  LoadRaw(whole.substr(0, whole.size() - 3));
  const TOlderRunResult run = RunOlderStream(*player, packet);
  EXPECT_TRUE(run.EndedInside);
  // The runner sees the lack of progress that Step showed above and stops; otherwise an answer
  // that stays true would keep it looping.
  EXPECT_EQ(run.Calls, 3);
  EXPECT_NE(TPaperState::Of(*paper).CurrentStrokeProc, 0) << "the older mode ended";
}

// Every cut and many damaged forms of a record that uses each kind of
// operation: the check never reads past the end, the player never does
// either and always comes to an end.
TEST_F(OlderPlayer, DamagedStreamsNeverCrashOrHang) {
  const std::string record =
      OlderRecord().Canvas(24, 16)
          .Op(kOlderLayerBlend).U8(0).U8(3).Op(kOlderNewLayer).U8(0).Op(kOlderDuplicateLayer).U8(1)
          .Stroke(0, 1, 0xFF0000, 2, {{1, 1, 1}, {6, 6, 1}, {12, 3, 0.5f}})
          .Polygon(kOlderFillPolygon, 1, 0x0000FF, {{2, 2}, {12, 3}, {6, 12}})
          .Rect(kOlderEraseRect, 2, 1, 1, 5, 5)
          .Op(kOlderStraightStroke).Settings(0, 0x00FF00, 3).I16(1).I16(0).I16(0).I16(9).I16(9)
          .Op(kOlderShiftLayer).U8(1).I16(-3).I16(4)
          .Op(kOlderCanvasSize).U16(30).U16(20).U8(5)
          .Op(kOlderTurnRight).Op(kOlderMergeVisible).Op(kOlderMoveLayer).U8(0).U8(1)
          .Op(kOlderResample).U16(12).U16(10)
          .Op(kOlderFlipVisibility).U8(0).Op(kOlderInvertImage)
          .End().bytes;
  // Damaged sizes can ask for huge canvases. With limits of 32 MiB and 256 MiB such a request is
  // refused instead of straining the machine that runs the test.
  ScopedMemoryLimits limits({uint64_t{32} << 20, uint64_t{256} << 20});
  auto runRaw = [&](const std::string& bytes) {
    Fresh();
    LoadRaw(bytes);
    const TOlderRunResult run = RunOlderStream(*player, packet);
    // A loose bound that only proves the run ended: a player that stayed on one record would go
    // past it.
    EXPECT_LE(run.Calls, int32_t(bytes.size())) << "at most one call per two bytes and point";
    TMyMemory source(16);
    FillMemory(source, bytes);
    TEventPacket checked;
    TOlderExtent extent;
    bool isProtected;
    // The same bytes also go through the check. Its answer is not tested, since a damaged record
    // may be accepted or refused; it only has to return.
    checked.ValidateAndAdopt(source, extent, isProtected);
  };
  runRaw(record);
  EXPECT_EQ(TPaperState::Of(*paper).LayerCount(), 3) << "the visible rows differ: no merge";
  for (size_t cut = 0; cut < record.size(); cut += 3) runRaw(record.substr(0, cut));
  // Records before any canvas (the check refuses such a record; the player
  // alone must still cope).
  runRaw(record.substr(6));
  // Bytes changed one at a time (sizes, counts, layers, opcodes).
  uint32_t state = 12345;
  // The seed is fixed, so each run makes the same 60 damages and a failure can be repeated.
  // Positions start at 6, behind the canvas record, which therefore stays whole. Unsigned
  // arithmetic wraps, as the generator needs.
  for (int i = 0; i < 60; ++i) {
    std::string damaged = record;
    state = state * 1103515245u + 12345u;
    const size_t at = 6 + (state >> 8) % (record.size() - 6);
    damaged[at] = char((state >> 20) & 0xFF);
    runRaw(damaged);
  }
}

}  // namespace
}  // namespace kp::testing
