// The player's driver: the start checks and results, the ticks with their
// strokes (batch and point by point, begun implicitly, closed by the next
// packet), the version gates, stopping mid-way and at the end, and damaged
// records, which end playback with the document as the last good step left
// it and are never read again.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <vector>

#include "document/command_context.h"
#include "document/commands/fills.h"
#include "document/commands/layer_density.h"
#include "document/commands/layer_list.h"
#include "document/commands/moves.h"
#include "document/commands/visibility.h"
#include "document/document_builder.h"
#include "document/document_session.h"
#include "document/layer.h"
#include "document/paper_handle.h"
#include "document/paper_state.h"
#include "document/stroke_in_hand.h"
#include "events/command_packet.h"
#include "events/packet_codecs.h"
#include "events/packet_codecs_layer.h"
#include "events/pack_codec.h"
#include "filters/params.h"
#include "paint/paint_document.h"
#include "raster/bytestream.h"
#include "raster/memory.h"
#include "raster/texts.h"
#include "testing/events/command_steps.h"
#include "testing/playback/play_fixture.h"

namespace kp::testing {
namespace {

using Bytes = std::vector<uint8_t>;

// Takes the record from its start to the end of its committed part, so anything written beyond
// that point is left out. The result has no end marker unless one was recorded; tests add it
// themselves.
Bytes RecordOf(const CEventMngr& events) {
  Bytes bytes(events.CommittedEnd());
  events.ReadAcross(0, bytes.data(), events.CommittedEnd());
  return bytes;
}

// A packet is its category, its code, a block of fixed size and sometimes a payload. No length is
// worked out here: the caller has to write the payload length into the block, and tests of damage
// rely on being able to write a wrong one.
Bytes Packet(uint8_t category, uint8_t code, const Bytes& block, const Bytes& payload = {}) {
  Bytes p{category, code};
  p.insert(p.end(), block.begin(), block.end());
  p.insert(p.end(), payload.begin(), payload.end());
  return p;
}

// The marker is a bare pair of two bytes with no block. Tests count on that size when they insert
// just before it or expect the record to get shorter by 2.
Bytes EndMarker() { return {evcat::kImage, 255}; }

// The record's packets (position, category, code).
std::vector<PacketInfo> PacketsOf(const Bytes& bytes) {
  // The walk ends at the first status other than kOk, whether that is the end or a broken packet.
  // A damaged tail is thus dropped without a word, so the helper suits records known to be whole.
  EventBytesSpan span(bytes.data(), uint32_t(bytes.size()));
  PacketWalker walker(span, 0, uint32_t(bytes.size()));
  std::vector<PacketInfo> packets;
  PacketInfo info;
  while (walker.Next(info) == PacketStatus::kOk) packets.push_back(info);
  return packets;
}

// Every (0,0) of the record says version major.minor.
void SetVersion(Bytes& bytes, uint16_t major, uint16_t minor) {
  // The packets are listed before any byte is changed, and the two version words are overwritten
  // in place, so the positions stay right. The + 2 steps over category and code to reach the
  // block.
  for (const PacketInfo& p : PacketsOf(bytes))
    if (p.category == evcat::kState && p.code == 0) {
      PutLE16(bytes.data() + p.position + 2 + evp::app_status::kMajor, major);
      PutLE16(bytes.data() + p.position + 2 + evp::app_status::kMinor, minor);
    }
}

// The document's recorder holds these bytes as a loaded record.
void Load(TestDocument& d, const Bytes& bytes) {
  TMemoryStream stream;
  ASSERT_EQ(stream.Write(bytes.data(), int64_t(bytes.size())), int64_t(bytes.size()));
  stream.Seek(0, soBeginning);
  ASSERT_EQ(d.Events().LoadFromStream(stream, uint32_t(bytes.size()), 0), bytes.size());
}

// Ticks until something other than "played": the result and the ticks.
uint8_t TickOut(CEventPlayer& player, int* ticks = nullptr) {
  // The cap on ticks turns playback that never ends into a failed comparison: after 100000 ticks
  // the result is still kTickPlayed, which no caller expects. The tick that gave the final result
  // is counted too.
  uint8_t result = kTickPlayed;
  int n = 0;
  while (result == kTickPlayed && n < 100000) {
    result = player.PlayTick();
    ++n;
  }
  if (ticks) *ticks = n;
  return result;
}

// A fresh document loads the record with the end marker appended and plays
// it to that marker.
void PlayToTheEnd(TestDocument& d, Bytes bytes) {
  // The bytes are passed by value, so the marker is appended to a copy. The assertions leave only
  // this function; callers that go on to use the document wrap the call in
  // ASSERT_NO_FATAL_FAILURE.
  const Bytes end = EndMarker();
  bytes.insert(bytes.end(), end.begin(), end.end());
  ASSERT_TRUE(d.Make());
  Load(d, bytes);
  CEventPlayer player(d.P(), d.F(), TPlayMode::kInteractive);
  ASSERT_EQ(player.PlayStartLoaded(), kPlayStarted);
  EXPECT_EQ(TickOut(player), kTickEnd);
}

// A gentle wave with rising pressure. The points are 2.5 apart in x, so 21 of them run from x = 4
// to x = 54, at most 3 above or below y, with pressure from 0.4 to 0.8. No randomness is used, so
// two strokes from the same arguments get the same points.
std::vector<TStrokePoint> Line(int32_t count, float y) {
  std::vector<TStrokePoint> points;
  for (int32_t i = 0; i < count; ++i)
    points.push_back({4.0f + 2.5f * float(i), y + 3.0f * std::sin(float(i) * 0.5f),
                      0.4f + 0.02f * float(i)});
  return points;
}

// The fixture's own document, ap, is where the tests record; c is a second document to play into.
// A test usually records in ap, carries the bytes over to c or a local document, and compares the
// two.
class Driver : public PlayTest {
 protected:
  // A recorded stroke of the points through procedure 1.
  void Stroke(const std::vector<TStrokePoint>& points) {
    // The first point begins the stroke, the others are added one by one, and ending it puts the
    // stroke in the record. The points must not be empty, since points[0] is read without a check.
    TPaper& p = ap->P();
    ASSERT_TRUE(IDocumentSession::Of(p).SelectStrokeProc(1));
    ASSERT_TRUE(TPaperState::Of(p).StrokeInHand().BeginStroke(TCommandContext::Interactive(*ap->F()), ap->stroke, points[0].x, points[0].y, points[0].p));
    for (size_t i = 1; i < points.size(); ++i)
      TPaperState::Of(p).StrokeInHand().AddStrokePoint(TCommandContext::Interactive(*ap->F()), ap->stroke, points[i].x, points[i].y, points[i].p);
    TRectXYWH rect;
    ASSERT_TRUE(TPaperState::Of(p).StrokeInHand().EndStroke(TCommandContext::Interactive(*ap->F()), ap->stroke, rect));
  }
  // A canvas with a second layer and a stroke on it.
  void Build() {
    // The usual source record: the canvas, a layer above it and a stroke of 21 points. 21 is more
    // than one batch holds, so the record has both a batch that continues and one that ends the
    // stroke.
    NewCanvas();
    ASSERT_TRUE(
        CNewLayerCommand::Above(ap->P(), 3).Run(ap->P(), TCommandContext::Interactive(ap->F())));
    Stroke(Line(21, 20));
  }
  TestDocument c;
};

// ---- start -------------------------------------------------------------------------------

TEST_F(Driver, StartResultsAndTheirMessages) {
  Build();
  TestDocument b;
  const std::string path = RoundTrip(b);
  ASSERT_FALSE(path.empty());
  ASSERT_TRUE(c.Make());
  {
    CEventPlayer player(c.P(), c.F(), TPlayMode::kInteractive);
    // While it plays, the player puts its own stroke, pen renderer and tones in the document's
    // place, so replayed settings do not touch the user's. Stopping has to give the document's own
    // stroke back, which is checked by address.
    EXPECT_EQ(player.PlayStart(path), kPlayStarted);
    EXPECT_TRUE(player.IsPlaying());
    EXPECT_TRUE(PaintDocumentOf(c.P()).Playing());
    EXPECT_EQ(IDocumentSession::Of(c.P()).CurrentStroke(), player.ReplayStroke());
    EXPECT_EQ(IDocumentSession::Of(c.P()).CurrentPenRender(), player.ReplayPenRender());
    EXPECT_EQ(&PaintDocumentOf(c.P()).DrawingTones(), player.ReplayToneSet());
    EXPECT_TRUE(player.PlayStop(true));
    EXPECT_FALSE(PaintDocumentOf(c.P()).Playing()) << "the replay objects are taken off";
    EXPECT_EQ(IDocumentSession::Of(c.P()).CurrentStroke(), &c.stroke);
  }
  TestDocument missing;
  ASSERT_TRUE(missing.Make());
  CEventPlayer none(missing.P(), missing.F(), TPlayMode::kInteractive);
  EXPECT_EQ(none.PlayStart(dir.File("none.ke4")), kPlayFileError);

  // A file of a newer version.
  std::string bytes = test::TempDir::Read(path);
  ASSERT_GT(bytes.size(), 18u);
  // The size is checked first so that this byte of the header exists. Everything else in the file
  // stays as it was, so the refusal can only come from the version.
  bytes[16] = 43;
  const std::string newer = dir.File("newer.ke4");
  test::TempDir::Write(newer, bytes);
  TestDocument d;
  ASSERT_TRUE(d.Make());
  CEventPlayer later(d.P(), d.F(), TPlayMode::kInteractive);
  EXPECT_EQ(later.PlayStart(newer), kPlayVersionError);

  // The numbers are the results of PlayStart as they are, from 0 for started to 6 for a refused
  // image. They are written out so that renumbering a result without its text fails here.
  const std::pair<uint8_t, const char*> messages[] = {
      {0, "イベントファイル再生を開始します"},
      {1, "何らかのエラーによりイベント再生の開始に失敗しました!"},
      {2, "ファイルエラーによりイベント再生の開始に失敗しました!"},
      {3, "パケットチェックエラーによりイベント再生の開始に失敗しました!"},
      {4, "バージョンエラーによりイベント再生の開始に失敗しました!"},
      {5, "保護エラーによりイベント再生の開始に失敗しました!"},
      {6, "画像エラーによりイベント再生の開始に失敗しました!"}};
  for (const auto& [result, text] : messages) EXPECT_EQ(CEventPlayer::PlayStartMessage(result), text);
}

TEST_F(Driver, ProtectedRecordsAndImagesUnattended) {
  NewCanvas();
  TMTC picture(4, 4);
  picture.Fill(0xFF204080);
  ASSERT_TRUE(testing::RecordImageStep(ap->Events(), PixelsCode::kPasteAsNewLayer, 0, picture, "絵"));
  Bytes record = RecordOf(ap->Events());
  // The lambda appends the marker to a copy, so all cases load the same bytes and differ only in
  // protection and mode.
  const Bytes withEnd = [&] {
    Bytes b = record;
    const Bytes end = EndMarker();
    b.insert(b.end(), end.begin(), end.end());
    return b;
  }();

  struct Case {
    const char* name;
    bool protect;
    TPlayMode mode;
    uint8_t expected;
  };
  // Only the render mode refuses. The second case is protected and also lacks the image
  // permission, yet the answer is kPlayProtected, so protection is judged before the images.
  const Case cases[] = {
      {"protected, interactive", true, TPlayMode::kInteractive, kPlayStarted},
      {"protected, render", true, TPlayMode::kRender, kPlayProtected},
      {"protected, viewer", true, TPlayMode::kViewer, kPlayStarted},
      {"images without permission, render", false, TPlayMode::kRender, kPlayImageRefused},
      {"images without permission, viewer", false, TPlayMode::kViewer, kPlayStarted},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TestDocument d;
    ASSERT_TRUE(d.Make());
    Load(d, withEnd);
    bool query = false;
    // The flag is set on the loaded record, after Load and before the player starts, because the
    // start is what reads it.
    if (k.protect) ASSERT_TRUE(d.Events().ScanProtectFlag(true, query));
    CEventPlayer player(d.P(), d.F(), k.mode);
    EXPECT_EQ(player.PlayStartLoaded(), k.expected);
    if (k.expected == kPlayStarted) {
      EXPECT_EQ(player.Protected(), k.protect);
      EXPECT_EQ(TPaperState::Of(d.P()).Protected, k.protect ? 1 : 0);
    }
  }
  // With the permission bit the images play unattended.
  TestDocument allowed;
  ASSERT_TRUE(allowed.Make());
  Load(allowed, withEnd);
  bool query = false;
  // The same record and the same mode as the refused case above; only the image flag differs, so
  // it alone decides between kPlayImageRefused and kPlayStarted.
  ASSERT_TRUE(allowed.Events().ScanImageFlag(true, query));
  CEventPlayer player(allowed.P(), allowed.F(), TPlayMode::kRender);
  EXPECT_EQ(player.PlayStartLoaded(), kPlayStarted);
}

TEST_F(Driver, ARecordThatDoesNotStartWithACanvasDoesNotStart) {
  // State packets, then a layer command before any canvas.
  Build();
  // The colour is changed after the canvas was recorded, so it reaches the record as a state
  // packet ahead of the next command. That gives the tail something visible to apply before the
  // start fails.
  IDocumentBuilder::Of(ap->P()).SetBackgroundColor(0x123456);
  // Recorded directly, without running the command, so ap keeps its layers. Only the packet
  // matters here: a layer command where the first canvas should be.
  ASSERT_TRUE(ap->Events().RecordCommand(TCommandPacket::Of(LayerCode::kDelete, SLayerValuePacket{0, 0})));
  Bytes record = RecordOf(ap->Events());
  // The record from the last step on: its state packets and (4,1).
  const uint32_t from = uint32_t(ap->Events().StepStarts().Current());
  Bytes tail(record.begin() + from, record.end());
  ASSERT_EQ(tail[0], evcat::kState);
  ASSERT_TRUE(c.Make());
  Load(c, tail);
  CEventPlayer player(c.P(), c.F(), TPlayMode::kInteractive);
  // The start plays state packets until it meets the first command. That is a delete and not a
  // canvas, so it fails, but the background colour read on the way stays in the document.
  EXPECT_EQ(player.PlayStartLoaded(), kPlayFailed);
  EXPECT_EQ(TPaperState::Of(c.P()).BackgroundColor(), 0x123456u)
      << "the state packets were applied";
}

TEST_F(Driver, ABadFrameDoesNotStart) {
  NewCanvas();
  // A pair without a length, and a record cut inside a packet.
  Bytes unknown = RecordOf(ap->Events()), cut = unknown;
  const Bytes bad = Packet(99, 7, {1, 2, 3});
  unknown.insert(unknown.end(), bad.begin(), bad.end());
  // Code 3 means three points of 12 bytes, hence the block of 36. With category and code the whole
  // packet is 38 bytes; only 20 are kept, so the record ends in the middle of the second point.
  const Bytes batch = Packet(evcat::kBatchFinal, 3, Bytes(36, 0));
  cut.insert(cut.end(), batch.begin(), batch.begin() + 20);
  for (auto [mode, record] : {std::pair{TPlayMode::kInteractive, unknown},
                              std::pair{TPlayMode::kRender, unknown},
                              std::pair{TPlayMode::kInteractive, cut}}) {
    TestDocument d;
    ASSERT_TRUE(d.Make());
    Load(d, record);
    host.messages.warnings.clear();
    CEventPlayer player(d.P(), d.F(), mode);
    EXPECT_EQ(player.PlayStartLoaded(), kPlayPacketError);
    bool warned = false;
    for (const std::string& w : host.messages.warnings) warned = warned || w == Text(TextId::BadEventPacket);
    // The result is the same in both modes, but only interactive playback tells the user. An
    // unattended run gets the answer from the return value alone.
    EXPECT_EQ(warned, mode == TPlayMode::kInteractive);
    EXPECT_FALSE(player.IsPlaying());
  }
}

// ---- ticks and strokes -----------------------------------------------------------------

TEST_F(Driver, PointByPointDrawsOnePointPerTickAndEndsWithTheLastBatch) {
  Build();
  Bytes record = RecordOf(ap->Events());
  // 21 points: (17,16) and (18,5).
  std::vector<std::pair<int, int>> batches;
  for (const PacketInfo& p : PacketsOf(record))
    if (p.category == evcat::kBatchMore || p.category == evcat::kBatchFinal)
      batches.emplace_back(p.category, p.code);
  // In a batch the code is the number of points: 16 in the batch that continues and 5 in the final
  // one, 21 in all, the number Line was asked for. The tick count below rests on this.
  ASSERT_EQ(batches, (std::vector<std::pair<int, int>>{{17, 16}, {18, 5}}));
  const Bytes end = EndMarker();
  record.insert(record.end(), end.begin(), end.end());

  ASSERT_TRUE(c.Make());
  Load(c, record);
  CEventPlayer player(c.P(), c.F(), TPlayMode::kInteractive);
  ASSERT_EQ(player.PlayStartLoaded(), kPlayStarted);
  // The mode is set after the start. The start has already played the canvas, and the ticks before
  // the stroke still play whole steps.
  player.SetPointByPoint(true);
  // Up to the new layer, one step per tick.
  for (int i = 0; i < 10 && player.LastCode() != (evcat::kLayer << 8); ++i)
    ASSERT_EQ(player.PlayTick(), kTickPlayed);
  ASSERT_EQ(TPaperState::Of(c.P()).LayerCount(), 2);
  int ticks = 0;
  // Before its first tick the stroke is not open either, so the loop may only stop on a closed
  // stroke once ticks is above 0. The bound of 100 keeps it from running on if the stroke never
  // closes.
  for (; ticks < 100 && !(ticks > 0 && !TPaperState::Of(c.P()).InStroke()); ++ticks)
    ASSERT_EQ(player.PlayTick(), kTickPlayed);
  EXPECT_EQ(ticks, 21) << "one tick per point";
  // The last point closed the stroke by itself. No extra tick was spent on the final batch, so the
  // next thing met is the end marker.
  EXPECT_EQ(player.PlayTick(), kTickEnd);
  ExpectSameDocument(ap->P(), c.P());
}

TEST_F(Driver, PausedTicksPlayNothing) {
  Build();
  Bytes record = RecordOf(ap->Events());
  ASSERT_TRUE(c.Make());
  Load(c, record);
  CEventPlayer player(c.P(), c.F(), TPlayMode::kInteractive);
  ASSERT_EQ(player.PlayStartLoaded(), kPlayStarted);
  // Pausing blocks ticks but does not stop playback: the read position stays where it is, and the
  // first tick after the pause goes on from there. No end marker is needed, since the test stops
  // long before the end.
  player.SetPaused(true);
  const uint32_t at = c.Events().PlayPos();
  EXPECT_TRUE(player.IsPlaybackPaused());
  EXPECT_EQ(player.PlayTick(), kTickPaused);
  EXPECT_EQ(c.Events().PlayPos(), at);
  player.SetPaused(false);
  EXPECT_EQ(player.PlayTick(), kTickPlayed);
}

TEST_F(Driver, ABatchWithoutABeginAndAStrokeWithoutAFinalBatch) {
  Build();
  const Bytes record = RecordOf(ap->Events());
  Bytes implicit, unclosed;
  // One walk makes both records. The stroke begin packets are left out of the first. For the
  // second, every final batch is renamed to one that continues, after the packet was copied to the
  // first, so each record has a single change.
  for (const PacketInfo& p : PacketsOf(record)) {
    Bytes packet(record.begin() + p.position, record.begin() + p.End());
    if (!IsStrokeBeginCategory(p.category)) implicit.insert(implicit.end(), packet.begin(), packet.end());
    if (p.category == evcat::kBatchFinal) packet[0] = evcat::kBatchMore;
    unclosed.insert(unclosed.end(), packet.begin(), packet.end());
  }
  const Bytes end = EndMarker();
  for (Bytes* bytes : {&implicit, &unclosed}) {
    SCOPED_TRACE(bytes == &implicit ? "implicit begin" : "closed by the next packet");
    bytes->insert(bytes->end(), end.begin(), end.end());
    TestDocument d;
    ASSERT_TRUE(d.Make());
    Load(d, *bytes);
    CEventPlayer player(d.P(), d.F(), TPlayMode::kInteractive);
    ASSERT_EQ(player.PlayStartLoaded(), kPlayStarted);
    EXPECT_EQ(TickOut(player), kTickEnd);
    // In the unclosed record nothing but the end marker follows the last batch, so meeting the
    // marker has to finish the stroke. The result must equal the recording to the pixel in both
    // cases.
    EXPECT_FALSE(TPaperState::Of(d.P()).InStroke());
    ExpectSameDocument(ap->P(), d.P());
  }
}

TEST_F(Driver, VersionGatesOfProtectionAndTheStrokeBegin) {
  // The stroke on a layer whose block is off the canvas origin.
  NewCanvas();
  ASSERT_TRUE(
      CNewLayerCommand::Above(ap->P(), 3).Run(ap->P(), TCommandContext::Interactive(ap->F())));
  // With the block at the canvas origin, layer and work-image coordinates would be the same, and
  // the old and new ways of beginning a stroke could not be told apart.
  ASSERT_TRUE(COffsetLayerCommand(1, -6, -4).Run(ap->P(), TCommandContext::Interactive(ap->F())));
  ASSERT_NE(TPaperState::Of(ap->P()).LayerOrigin(1), TPoint{})
      << "the block is off the canvas origin";
  Stroke(Line(12, 24));
  Bytes record = RecordOf(ap->Events());
  const Bytes end = EndMarker();
  record.insert(record.end(), end.begin(), end.end());
  // (0,12) with bit 2: the older records' transparency protection.
  Bytes flags = Packet(evcat::kState, 12, {4, 0});
  // Inserted before the two bytes of the end marker and after the stroke. The protection therefore
  // cannot affect how the stroke is drawn, and the two columns of the cases stay independent.
  record.insert(record.end() - 2, flags.begin(), flags.end());

  struct Case {
    uint16_t major, minor;
    bool protectedLayer, sameStroke;
  };
  // Versions are compared as major × 100 + minor, so 2.22 is 222 and 2.23 is 223. These two sit on
  // either side of the change in the stroke's beginning. Only 2.05 takes bit 2 as protection; 2.22
  // already ignores it.
  const Case cases[] = {{2, 5, true, false}, {4, 55, false, true}, {2, 22, false, false},
                        {2, 23, false, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.major * 100 + k.minor);
    Bytes bytes = record;
    SetVersion(bytes, k.major, k.minor);
    TestDocument d;
    ASSERT_TRUE(d.Make());
    Load(d, bytes);
    CEventPlayer player(d.P(), d.F(), TPlayMode::kInteractive);
    ASSERT_EQ(player.PlayStartLoaded(), kPlayStarted);
    EXPECT_EQ(player.RecordVersion(), k.major * 100 + k.minor);
    EXPECT_EQ(TickOut(player), kTickEnd);
    EXPECT_EQ(TPaperState::Of(d.P()).CurrentLayer()->ProtectAlpha != 0, k.protectedLayer);
    // Both sides are layer 1. A difference is expected for the older versions: it proves that the
    // old beginning is still used for them, not just that playback got through.
    const bool same = undotest::Snapshot(*TPaperState::Of(d.P()).LayerAt(1)->Pixels) ==
                      undotest::Snapshot(*TPaperState::Of(ap->P()).LayerAt(1)->Pixels);
    EXPECT_EQ(same, k.sameStroke) << "2.22 and before begin in work-image coordinates";
  }
}

// (4,16) changes the blend row, and the block's density and visibility
// are applied with it.
TEST_F(Driver, AnAttributePacketAppliesItsWholeBlock) {
  Build();
  Bytes record = RecordOf(ap->Events());
  // The block holds the layer word 0, the blend row 7, the density 99 and visibility 0. A player
  // that took only the field the code stands for would leave the density and visibility as
  // recorded.
  const Bytes blend = Packet(evcat::kLayer, 16, {0, 0, 7, 99, 0, 0});
  record.insert(record.end(), blend.begin(), blend.end());
  PlayToTheEnd(c, record);
  const CLayerData& layer = *TPaperState::Of(c.P()).LayerAt(0);
  EXPECT_EQ(int(layer.BlendRow()), 7);
  EXPECT_EQ(layer.Density, 99);
  EXPECT_EQ(layer.Visible, 0);
}

// A turn or flip of the visible layers recorded while none was visible
// (the command records nothing now) turned nothing: it plays as nothing.
TEST_F(Driver, ATransformOfNoVisibleLayerPlaysAsNothing) {
  Build();
  // With every layer hidden the packets have nothing to turn. They are recorded by hand in the
  // loop below because running the commands in this state would record none.
  ASSERT_TRUE(CLayersVisibilityCommand::ShowAll(0, false).Run(ap->P(), TCommandContext::Interactive(nullptr)));
  for (uint8_t code = 16; code <= 19; ++code)
    ASSERT_TRUE(ap->Events().RecordCommand(TCommandPacket::Of(static_cast<ImageCode>(code), SEmptyPacket{})));
  PlayToTheEnd(c, RecordOf(ap->Events()));
  ExpectSameDocument(ap->P(), c.P());
}

// A floor whose pictures were not recorded replays over the layer's own
// pixels, after the warning.
TEST_F(Driver, AFloorWithoutItsPicturesReplaysOverTheLayer) {
  Build();
  Bytes record = RecordOf(ap->Events());
  SFltFloor floor;
  // The defaults come first and the fields below replace some of them, so any field not named
  // keeps a valid value.
  InitFloorParams(floor);
  floor.X = 50;
  floor.Z = 30;
  floor.EyeDepth = 50;
  floor.ProjectionDistance = 100;
  floor.CeilingHeight = 100;
  floor.Planes = 3;
  floor.FileTextures = 1;  // the ceiling from a file, the floor the layer's picture
  const auto stored = floor.ToBytes();
  namespace fe = evp::filter_ext;
  // The block starts as zeros, so its layer word is 0 and the floor goes to layer 0. One element
  // of kFloorRecordSize bytes follows, so the payload length and the element size are equal.
  Bytes block(fe::kBlock, 0);
  PutLE16(block.data() + fe::kMask, 0xFFFF);
  PutLE16(block.data() + fe::kPayloadLength, fe::kFloorRecordSize);
  PutLE16(block.data() + fe::kElementCount, 1);
  PutLE16(block.data() + fe::kElementSize, fe::kFloorRecordSize);
  const Bytes packet = Packet(evcat::kFilterExt, fe::kFloorKind, block, Bytes(stored.begin(), stored.end()));
  const Bytes end = EndMarker();
  record.insert(record.end(), packet.begin(), packet.end());
  record.insert(record.end(), end.begin(), end.end());
  ASSERT_TRUE(c.Make());
  Load(c, record);
  CEventPlayer player(c.P(), c.F(), TPlayMode::kInteractive);
  ASSERT_EQ(player.PlayStartLoaded(), kPlayStarted);
  // Cleared after the start, so the list compared below holds only what the ticks reported. The
  // pair in the text is the packet's category and code.
  host.messages.warnings.clear();
  EXPECT_EQ(TickOut(player), kTickEnd);
  EXPECT_EQ(host.messages.warnings,
            std::vector<std::string>{"再生に必要な画像オブジェクトが不足しています! (38, 40)"});
  // Layer 0 differs from the recording, which has no floor: the step was drawn after the warning
  // and not passed over.
  EXPECT_NE(undotest::Snapshot(*TPaperState::Of(c.P()).LayerAt(0)->Pixels),
            undotest::Snapshot(*TPaperState::Of(ap->P()).LayerAt(0)->Pixels));
}

// An opened picture (12,2) is compared with the packet's layer, but the
// layer it replaces is the first one.
TEST_F(Driver, AnOpenedPictureOfAnotherSizeReplacesTheFirstLayer) {
  Build();
  const Bytes record = RecordOf(ap->Events());
  // Builds an opened picture of 32 bits a pixel, so a 20 × 10 one carries 800 bytes. Every fourth
  // byte is 255, which makes the pixels opaque; the others take i × 7 cut to a byte, so the
  // picture is not one flat colour.
  const auto opened = [](uint16_t layer, int32_t w, int32_t h) {
    namespace id = evp::image_data;
    Bytes block(id::kBlock, 0);
    PutLE16(block.data() + id::kLayer, layer);
    PutLEInt(block.data() + id::kWidth, w);
    PutLEInt(block.data() + id::kHeight, h);
    block[id::kBitsPerPixel] = 32;
    PutLE32(block.data() + id::kPayloadLength, uint32_t(w * h * 4));
    PutLE32(block.data() + id::kPixelBytes, uint32_t(w * h * 4));
    Bytes pixels(size_t(w) * h * 4);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i % 4 == 3 ? 255 : i * 7);
    return Packet(evcat::kPixels, 2, block, pixels);
  };
  struct Case {
    int32_t w, h;
    TRasterSize first;
  };
  const Case cases[] = {{64, 48, {64, 48}}, {20, 10, {20, 10}}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.w);
    Bytes bytes = record;
    const Bytes packet = opened(1, k.w, k.h);
    bytes.insert(bytes.end(), packet.begin(), packet.end());
    TestDocument d;
    ASSERT_NO_FATAL_FAILURE(PlayToTheEnd(d, bytes));
    ASSERT_EQ(TPaperState::Of(d.P()).LayerCount(), 2);
    // The packet names layer 1, yet it is the block of layer 0 that must take the picture's size.
    // The layer count stays 2, so no layer is added for it.
    EXPECT_EQ(TPaperState::Of(d.P()).LayerAt(0)->BlockSize(), k.first);
    EXPECT_NE(undotest::Snapshot(*TPaperState::Of(d.P()).LayerAt(1)->Pixels),
              undotest::Snapshot(*TPaperState::Of(ap->P()).LayerAt(1)->Pixels))
        << "the picture went into the packet's layer";
  }
}

// A record without its end marker ends in error, not at its end.
TEST_F(Driver, ARecordWithoutItsEndMarkerEndsInError) {
  Build();
  ASSERT_TRUE(c.Make());
  Load(c, RecordOf(ap->Events()));
  CEventPlayer player(c.P(), c.F(), TPlayMode::kInteractive);
  ASSERT_EQ(player.PlayStartLoaded(), kPlayStarted);
  // All steps are played before the error, so the document still equals the recording. Only the
  // result tells a record that ran out from one that was closed.
  EXPECT_EQ(TickOut(player), kTickError);
  ExpectSameDocument(ap->P(), c.P());
}

// ---- stop --------------------------------------------------------------------------------

TEST_F(Driver, StopAfterTheEndRemovesTheMarkerAndRecordsAgain) {
  Build();
  TestDocument b;
  const std::string path = RoundTrip(b);
  ASSERT_TRUE(c.Make());
  CEventPlayer player(c.P(), c.F(), TPlayMode::kInteractive);
  ASSERT_EQ(player.PlayStart(path), kPlayStarted);
  EXPECT_EQ(TickOut(player), kTickEnd);
  // At the end the recorder stands on the marker and does not record yet. It takes PlayStop to
  // drop the marker and go back to recording; without that, new steps would land behind a marker
  // that ends playback.
  EXPECT_EQ(c.Events().RecState(), rsEndMarker);
  EXPECT_EQ(player.PlayTick(), kTickEnd) << "the end stays the end";
  ASSERT_TRUE(player.PlayStop(false));
  EXPECT_TRUE(c.Events().IsRecording());
  EXPECT_TRUE(player.Played());
  uint8_t code[2];
  // The marker counts as a step while it is in the record, so the last step's code is a direct way
  // to see that it is gone.
  ASSERT_TRUE(c.Events().LastStepCode(code));
  EXPECT_FALSE(code[0] == evcat::kImage && code[1] == 255);
  // The document records on: a command is one more step, and the record
  // plays again to the new document.
  const int32_t steps = c.Events().StepCount();
  ASSERT_TRUE(CLayerDensityCommand(1, 77).Run(c.P(), TCommandContext::Interactive(nullptr)));
  EXPECT_EQ(c.Events().StepCount(), steps + 1);
  // The whole circle is checked: the loaded steps and the one added now are saved, played into a
  // third document, and must give the picture that c shows.
  ASSERT_TRUE(SaveEventFile(dir.File("c.ke4"), c.P(), false, true, -1, -1));
  TestDocument e;
  EXPECT_EQ(PlayAll(e, dir.File("c.ke4")), kTickEnd);
  ExpectSameDocument(c.P(), e.P());
}

TEST_F(Driver, StoppingMidWayCutsTheRecordAndTheStepsUndoBack) {
  // Tone and bitmap-nib definitions among the steps.
  NewCanvas();
  // The first stroke uses a tone, so its definition is recorded with it. The plain stroke, the
  // layer and the density follow, which makes five steps with the canvas.
  ap->stroke.SetUseTone(true);
  Stroke(Line(10, 12));
  ap->stroke.SetUseTone(false);
  Stroke(Line(10, 30));
  ASSERT_TRUE(
      CNewLayerCommand::Above(ap->P(), 3).Run(ap->P(), TCommandContext::Interactive(ap->F())));
  ASSERT_TRUE(CLayerDensityCommand(1, 50).Run(ap->P(), TCommandContext::Interactive(nullptr)));
  Bytes record = RecordOf(ap->Events());
  ASSERT_TRUE(c.Make());
  Load(c, record);
  CEventPlayer player(c.P(), c.F(), TPlayMode::kInteractive);
  ASSERT_EQ(player.PlayStartLoaded(), kPlayStarted);
  ASSERT_EQ(player.PlayTick(), kTickPlayed);  // the tone stroke
  ASSERT_EQ(player.PlayTick(), kTickPlayed);  // the plain stroke
  // The start played the canvas and the ticks two strokes, so this position lies after three of
  // the five steps. PlayStop must make it the end of the record; the layer and the density behind
  // it are cut off, not kept for redo.
  const uint32_t at = c.Events().PlayPos();
  ASSERT_TRUE(player.PlayStop(true));
  EXPECT_EQ(c.Events().CommittedEnd(), at);
  EXPECT_EQ(c.Events().WritePos(), at);
  EXPECT_EQ(c.Events().StepCount(), 3);
  EXPECT_EQ(c.Events().RedoCount(), 0) << "nothing beyond can be redone";
  EXPECT_TRUE(c.Events().IsRecording());
  EXPECT_EQ(TPaperState::Of(c.P()).LayerCount(), 1);
  // Undo walks back through the replayed steps, the tone definition too.
  EXPECT_TRUE(c.Events().UndoStep());
  EXPECT_TRUE(c.Events().UndoStep());
  // The first undo takes back the plain stroke, the second the tone stroke and with it the pattern
  // it defined. If the pattern stayed known, a later stroke could refer to a definition the record
  // no longer has.
  EXPECT_EQ(c.Events().KnownPatterns().Count(), 0);
  EXPECT_TRUE(c.Events().UndoStep());
  // The third undo removes the canvas itself, so the record is empty and a fourth has nothing to
  // take back.
  EXPECT_EQ(c.Events().CommittedEnd(), 0u);
  EXPECT_FALSE(c.Events().UndoStep());
}

TEST_F(Driver, ALoadedEventFileRecordsOnWithoutItsEndMarker) {
  Build();
  TestDocument b;
  const std::string path = RoundTrip(b);
  ASSERT_TRUE(c.Make());
  ASSERT_EQ(LoadEventFile(path, c.P()), 0);
  const uint32_t loaded = c.Events().CommittedEnd();
  // Recording can go on from a loaded file without playing it first. The marker has to go all the
  // same, or the steps added next would stand behind the end.
  ASSERT_TRUE(IDocumentBuilder::Of(c.P()).ContinueEventRecording());
  EXPECT_TRUE(c.Events().IsRecording());
  EXPECT_EQ(c.Events().CommittedEnd(), loaded - 2) << "the end marker went";
}

// An event file whose record breaks at a packet loads (0) and keeps its
// record, in an event file and in a layered image, so that the picture
// opens; playback start finds the packet and refuses (3) with the warning
// and the place. A file that lacks only the zeros ending its last block
// holds the whole record: it loads and plays to its end.
TEST_F(Driver, BrokenRecordsLoadAndStartRefusesThemWhereTheyBreak) {
  NewCanvas();
  const std::string raw = dir.File("raw.ke4"), packed = dir.File("packed.ke4");
  ASSERT_TRUE(SaveEventFile(raw, ap->P(), false, false, -1, -1));
  ASSERT_TRUE(SaveEventFile(packed, ap->P(), false, true, -1, -1));
  const std::string rawBytes = test::TempDir::Read(raw), packedBytes = test::TempDir::Read(packed);
  // The raw file keeps the record's length at offset 28 and the record itself from offset 40. The
  // two checks after this confirm the layout before the test changes bytes by it.
  const uint32_t length = uint32_t(GetLE32(reinterpret_cast<const uint8_t*>(rawBytes.data()) + 28));
  ASSERT_EQ(length % 4, 2u) << "the record ends with two zeros of fill";
  ASSERT_EQ(rawBytes.substr(40 + length - 2, 2), std::string("\x02\xFF", 2));
  // The end marker of the raw file turned into a pair without a length.
  std::string broken = rawBytes;
  // The bad pair takes the place of the marker, at length - 2 in the record. The length and
  // everything before it stay the same, so loading sees a file of the right shape.
  broken[40 + length - 2] = 7;
  broken[40 + length - 1] = 0;
  char place[96];
  // The pair begins at length - 2, and the message gives the place two bytes on, at length. The
  // second half names the last code that could still be read.
  std::snprintf(place, sizeof place, "unknown packet at 0x%x(0x7,0x0)\rlast code at 0x%x(0x2,0xfe)", length,
                length - 2);
  // The compressed file's last block lacks its fill too (when it has one).
  const uint32_t packedLength = uint32_t(GetLE32(reinterpret_cast<const uint8_t*>(packedBytes.data()) + 56 + 16));
  // Rounds the length up to a multiple of 4 and takes the difference: a packed length of 101 gives
  // 104 - 101 = 3 bytes of fill. For a multiple of 4 it is 0, and the case then holds the whole
  // file.
  const size_t packedFill = ((packedLength + 3) & ~3u) - packedLength;
  struct Case {
    const char* what;
    std::string bytes;
    uint8_t start;
  } cases[] = {
      {"broken packet", broken, kPlayPacketError},
      {"raw without its last zeros", rawBytes.substr(0, rawBytes.size() - 2), kPlayStarted},
      {"compressed without its last zeros", packedBytes.substr(0, packedBytes.size() - packedFill), kPlayStarted},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const std::string path = dir.File("case.ke4");
    test::TempDir::Write(path, k.bytes);
    TestDocument d;
    ASSERT_TRUE(d.Make());
    EXPECT_EQ(LoadEventFile(path, d.P()), 0);
    // The loaded length is the full one in all three cases, the broken one too. Loading does not
    // look for bad packets; the start does.
    EXPECT_EQ(d.Events().CommittedEnd(), length);
    host.messages.warnings.clear();
    CEventPlayer player(d.P(), d.F(), TPlayMode::kInteractive);
    ASSERT_EQ(player.PlayStart(path), k.start);
    if (k.start == kPlayPacketError) {
      // Order matters in this comparison: the warning with the place comes first, the general one
      // after it.
      EXPECT_EQ(host.messages.warnings, (std::vector<std::string>{place, Text(TextId::BadEventPacket)}));
      EXPECT_FALSE(player.IsPlaying());
    } else {
      EXPECT_EQ(TickOut(player), kTickEnd);
      EXPECT_TRUE(player.PlayStop(false));
    }
  }

  // Inside a layered image the broken record stays with the picture.
  const std::string image = dir.File("broken.kpi");
  ASSERT_TRUE(SaveImageFile(image, ap->P(), kSaveLayers));
  // The event file's bytes are set behind the finished image file, which is how the layered image
  // comes to carry a record.
  test::TempDir::Write(image, test::TempDir::Read(image) + broken);
  TestDocument e;
  ASSERT_TRUE(e.Make());
  ASSERT_EQ(LoadImageFile(image, e.P()), 0);
  EXPECT_EQ(TPaperState::Of(e.P()).LayerCount(), 1);
  Bytes kept = RecordOf(e.Events());
  // The kept record may be longer than the one in the file, so only its first length bytes are
  // compared. These must be unchanged, broken pair included.
  ASSERT_GE(kept.size(), length) << "the record is kept";
  EXPECT_EQ(std::string(kept.begin(), kept.begin() + length), broken.substr(40, length));
  host.messages.warnings.clear();
  CEventPlayer player(e.P(), e.F(), TPlayMode::kInteractive);
  EXPECT_EQ(player.PlayStartLoaded(), kPlayPacketError);
  EXPECT_EQ(host.messages.warnings, (std::vector<std::string>{place, Text(TextId::BadEventPacket)}));
}

// A layered image whose loaded record breaks is drawn on and saved as the
// document window saves while recording: the save succeeds, and the saved
// file plays as the loaded one did, refused at start at the same place
// (the loaded part goes back unchanged); its picture holds the new stroke.
TEST_F(Driver, ABrokenLoadedRecordIsSavedBackAndPlaysAsBefore) {
  NewCanvas();
  const std::string raw = dir.File("raw.ke4");
  ASSERT_TRUE(SaveEventFile(raw, ap->P(), false, false, -1, -1));
  std::string section = test::TempDir::Read(raw);
  const uint32_t length = uint32_t(GetLE32(reinterpret_cast<const uint8_t*>(section.data()) + 28));
  // The end marker turned into a pair without a length.
  section[40 + length - 2] = 7;
  section[40 + length - 1] = 0;
  char place[96];
  std::snprintf(place, sizeof place, "unknown packet at 0x%x(0x7,0x0)\rlast code at 0x%x(0x2,0xfe)", length,
                length - 2);
  const std::string image = dir.File("broken.kpi"), saved = dir.File("saved.kpi");
  ASSERT_TRUE(SaveImageFile(image, ap->P(), kSaveLayers));
  test::TempDir::Write(image, test::TempDir::Read(image) + section);

  TestDocument e;
  ASSERT_TRUE(e.Make());
  ASSERT_EQ(LoadImageFile(image, e.P()), 0);
  // The fixture's renderer works from one stroke at a time. It is pointed at the stroke of e for
  // the drawing and put back to the one of ap afterwards.
  renderer->SetStroke(&e.stroke);
  e.stroke.SetColor(0xC02010);
  e.stroke.SetWidth(5);
  TPaper& p = e.P();
  // This layer and the stroke below are recorded behind the broken part, so the save has to join
  // new steps to a record that cannot be walked to its end.
  ASSERT_TRUE(CNewLayerCommand::Above(p, 3).Run(p, TCommandContext::Interactive(e.F())));
  ASSERT_TRUE(IDocumentSession::Of(p).SelectStrokeProc(1));
  const std::vector<TStrokePoint> points = Line(21, 20);
  ASSERT_TRUE(TPaperState::Of(p).StrokeInHand().BeginStroke(TCommandContext::Interactive(*e.F()), e.stroke, points[0].x, points[0].y, points[0].p));
  for (size_t i = 1; i < points.size(); ++i)
    TPaperState::Of(p).StrokeInHand().AddStrokePoint(TCommandContext::Interactive(*e.F()), e.stroke, points[i].x, points[i].y, points[i].p);
  TRectXYWH rect;
  ASSERT_TRUE(
      TPaperState::Of(p).StrokeInHand().EndStroke(TCommandContext::Interactive(*e.F()), e.stroke, rect));
  renderer->SetStroke(&ap->stroke);
  // The new layer's pixels, and how many the stroke covered.
  auto pixels = [](TPaper& paper, int32_t& covered) {
    // Returns every pixel of layer 1 in row order, so two documents can be compared as plain
    // vectors. A pixel counts as covered when its alpha is not 0.
    std::vector<uint32_t> all;
    covered = 0;
    for (int32_t y = 0; y < TPaperState::Of(paper).CanvasHeight(); ++y)
      for (int32_t x = 0; x < TPaperState::Of(paper).CanvasWidth(); ++x) {
        all.push_back(TPaperState::Of(paper).LayerAt(1)->Pixels->GetPixel(x, y));
        covered += (all.back() >> 24) != 0;
      }
    return all;
  };
  int32_t covered = 0;
  const std::vector<uint32_t> drawn = pixels(p, covered);
  // Guards the comparison further down: two empty layers would be equal too, so the stroke must
  // really have left pixels.
  ASSERT_GT(covered, 20);
  host.messages.warnings.clear();
  // The flags include the events, so the broken record is written along with the picture. The save
  // must neither fail nor warn about it; the warning belongs to the start of playback.
  ASSERT_TRUE(SaveImageFile(saved, p, kSaveLayers | kSaveMasks | kSaveThumbnail | kSaveEvents));
  EXPECT_TRUE(host.messages.warnings.empty());

  TestDocument g;
  ASSERT_TRUE(g.Make());
  ASSERT_EQ(LoadImageFile(saved, g.P()), 0);
  ASSERT_EQ(TPaperState::Of(g.P()).LayerCount(), 2);
  EXPECT_EQ(pixels(g.P(), covered), drawn);
  host.messages.warnings.clear();
  CEventPlayer player(g.P(), g.F(), TPlayMode::kInteractive);
  // The place is the same as before the save. That holds only if the loaded part was written back
  // byte for byte, ahead of the steps recorded since.
  EXPECT_EQ(player.PlayStartLoaded(), kPlayPacketError);
  EXPECT_EQ(host.messages.warnings, (std::vector<std::string>{place, Text(TextId::BadEventPacket)}));
}

// A recorded text names its face in (0,33): the player keeps the name (the
// packet has no fixed block to cache).
TEST_F(Driver, AFontNamePacketKeepsItsName) {
  Build();
  Bytes bytes = RecordOf(ap->Events());
  std::string name = PacketNameBytes("ＭＳ ゴシック");
  // The name is filled with zeros to its padded length, and that length goes into the block. The
  // name read back must be free of the fill, as the comparison at the end requires.
  name.resize(PaddedNameLength(uint32_t(name.size())), '\0');
  Bytes block(evp::font_name::kBlock, 0);
  PutLE16(block.data() + evp::font_name::kLength, uint16_t(name.size()));
  const Bytes packet = Packet(evcat::kState, 33, block, Bytes(name.begin(), name.end()));
  const Bytes end = EndMarker();
  bytes.insert(bytes.end(), packet.begin(), packet.end());
  bytes.insert(bytes.end(), end.begin(), end.end());
  TestDocument d;
  ASSERT_TRUE(d.Make());
  Load(d, bytes);
  CEventPlayer player(d.P(), d.F(), TPlayMode::kInteractive);
  ASSERT_EQ(player.PlayStartLoaded(), kPlayStarted);
  EXPECT_EQ(TickOut(player), kTickEnd);
  EXPECT_EQ(d.Events().FontName(), "ＭＳ ゴシック");
  EXPECT_TRUE(d.Events().IsStateValid(33));
}

// Older records: a gradation fill (6,2) of a record below 2.82 or of 2.98
// and 2.99 runs from the stroke's second colour to its paint colour,
// whatever stops the record holds; the older ellipse fill (6,3) follows the
// whole ellipse only above 3.05. Records of those versions, hand-built from
// a recording, replay to the pixels of the fills made that way.
TEST_F(Driver, OlderFillPacketsReplayAsTheirVersionsDrew) {
  constexpr uint32_t kMain = 0x2040E0, kSub = 0x10C0A0;
  // The fill the older records mean: the two colours as the stops.
  auto fillWith = [&](TestDocument& d, const std::function<bool(TestDocument&)>& fill) {
    // The colours are set before the canvas is made, and every document gets the same 64 × 48
    // canvas. Documents filled this way can then differ only by the fill itself.
    ASSERT_TRUE(d.Make());
    d.stroke.SetColor(kMain);
    d.stroke.SetSubColor(kSub);
    ASSERT_TRUE(IDocumentBuilder::Of(d.P()).NewCanvas("a.kpi", d.F(), 64, 48, 350, false, false));
    ASSERT_TRUE(fill(d));
  };
  const auto gradationFill = [](TestDocument& d) {
    return CGradationFillCommand(0, {3, 5}, {60, 40}, false).Run(d.P(), TCommandContext::Interactive(d.F()));
  };
  // The stops run from the second colour to the paint colour, both made opaque. The object has to
  // live as long as the tool window points at its stops, which is until the pointer is set back
  // after the first fill.
  std::unique_ptr<CGradObj> twoColour =
      CGradObj::CreateTwoColor(0xFF000000u | kSub, 0xFF000000u | kMain, "older");
  ASSERT_TRUE(twoColour);
  TestDocument older, recorded;
  host.toolWindow.currentGradationSlots = &twoColour->Stops();
  fillWith(older, gradationFill);
  host.toolWindow.currentGradationSlots = &gradation->Stops();
  fillWith(recorded, gradationFill);
  // If both fills gave the same pixels, the version cases could not tell which one was replayed.
  // The same check is made for the ellipse below.
  ASSERT_FALSE(StateOf(older.P()) == StateOf(recorded.P())) << "the stops differ";
  // The ellipse with and without its option.
  const auto ellipse = [](uint8_t option) {
    return [option](TestDocument& d) {
      return CFillEllipseCommand(0, option, {-7, 3}, {41, 37}).Run(d.P(), TCommandContext::Replay(d.F()));
    };
  };
  TestDocument plain, whole;
  fillWith(plain, ellipse(0));
  fillWith(whole, ellipse(1));
  ASSERT_FALSE(StateOf(plain.P()) == StateOf(whole.P())) << "the option shows";
  TestDocument ellipseRecord;
  fillWith(ellipseRecord, [](TestDocument& d) {
    return CFillEllipseCommand(0, 1, {-7, 3}, {41, 37}).Run(d.P(), TCommandContext::Interactive(d.F()));
  });
  // (6,6) made (6,3).
  Bytes ellipseBytes = RecordOf(ellipseRecord.Events());
  for (const PacketInfo& p : PacketsOf(ellipseBytes))
    if (p.category == evcat::kFill && p.code == 6) ellipseBytes[p.position + 1] = 3;

  struct Case {
    const char* name;
    const Bytes* record;
    uint16_t major, minor;
    TestDocument* expected;
  };
  const Bytes gradationBytes = RecordOf(recorded.Events());
  // The gradation cases stand on both sides of each limit: 2.81 is old and 2.82 is not, 2.98 and
  // 2.99 are old again, and 3.00 is not. For the ellipse 3.05 still ignores the option that the
  // record holds, and 3.06 follows it.
  const Case cases[] = {
      {"gradation 2.81", &gradationBytes, 2, 81, &older},   {"gradation 2.82", &gradationBytes, 2, 82, &recorded},
      {"gradation 2.98", &gradationBytes, 2, 98, &older},   {"gradation 2.99", &gradationBytes, 2, 99, &older},
      {"gradation 3.00", &gradationBytes, 3, 0, &recorded}, {"ellipse 3.05", &ellipseBytes, 3, 5, &plain},
      {"ellipse 3.06", &ellipseBytes, 3, 6, &whole},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bytes = *c.record;
    SetVersion(bytes, c.major, c.minor);
    TestDocument d;
    ASSERT_NO_FATAL_FAILURE(PlayToTheEnd(d, bytes));
    ExpectSameDocument(c.expected->P(), d.P());
  }
}

// ---- damaged records ---------------------------------------------------------------------

Bytes PackedCoverage(int32_t w, int32_t h) {
  // Every pixel has the value 200, so the data packs to a few bytes. An odd result gets one zero
  // more, and callers give the size with that zero as both the payload length and the packed
  // length.
  Bytes pixels(size_t(w) * h, 200);
  GuardedPtr<uint8_t> block = GuardedAllocArray<uint8_t>(1024);
  uint32_t size = 1024;
  const uint32_t packed = PackToMemory(pixels.data(), uint32_t(pixels.size()), block, size);
  Bytes out(block.get(), block.get() + packed);
  if (out.size() % 2) out.push_back(0);
  return out;
}

Bytes CoverageBlock(uint16_t layer, int32_t w, int32_t h, uint32_t payload, uint32_t packed) {
  namespace cv = evp::coverage;
  Bytes b(cv::kBlock, 0);
  PutLE16(b.data() + cv::kLayer, layer);
  PutLE16(b.data() + cv::kMask, 0xFFFF);
  PutLEInt(b.data() + cv::kLeft, 2);
  PutLEInt(b.data() + cv::kTop, 2);
  PutLEInt(b.data() + cv::kWidth, w);
  PutLEInt(b.data() + cv::kHeight, h);
  PutLE32(b.data() + cv::kPayloadLength, payload);
  // The unpacked size follows from the width and height given, not from the data. With 400 × 400
  // the block claims 160000 bytes, while the coverage passed with it was packed from 16. That gap
  // is what one of the cases below is about.
  PutLE32(b.data() + cv::kUnpacked, uint32_t(w * h));
  PutLE32(b.data() + cv::kPackedLength, packed);
  return b;
}

// Each case puts one bad piece behind the same whole record. The good part must play, the bad
// piece must end playback in error, and the document must still equal the recording.
TEST_F(Driver, DamagedPacketsEndPlaybackWithTheDocumentAsItWas) {
  Build();
  const Bytes good = RecordOf(ap->Events());
  const Bytes coverage = PackedCoverage(4, 4);
  namespace fe = evp::filter_ext;
  // The lengths agree with each other, two elements of 56 bytes making 112, so the packet can be
  // walked and the start accepts it. The number of lights is left as the only thing to refuse.
  Bytes lights(fe::kBlock, 0);
  PutLE16(lights.data() + fe::kPayloadLength, 112);
  PutLE16(lights.data() + fe::kElementCount, 2);
  PutLE16(lights.data() + fe::kElementSize, 56);
  Bytes stops(evp::gradation::kBlock, 0);
  PutLE16(stops.data() + evp::gradation::kPayloadLength, 36);
  Bytes density = {9, 0, 3, 99, 1, 0};  // (4,17) on layer 9 of 2
  namespace id = evp::image_data;
  Bytes image(id::kBlock, 0);
  PutLEInt(image.data() + id::kWidth, 4);
  PutLEInt(image.data() + id::kHeight, 4);
  image[id::kBitsPerPixel] = 32;
  // A picture of 4 × 4 at 32 bits needs 64 bytes. The block and the payload agree on 60, so the
  // packet is well framed and the shortage shows only when the pixels are used.
  PutLE32(image.data() + id::kPayloadLength, 60);
  PutLE32(image.data() + id::kPixelBytes, 60);
  Bytes range = {12, 0, 0, 0};
  // A stroke cut inside its last batch.
  Bytes cut = Packet(evcat::kStroke2, 0, {1, 0, 0, 0});
  Bytes batch = Packet(evcat::kBatchMore, 2, Bytes(24, 0));
  // Each point is three floats, x, y and pressure, and the first starts at offset 2, behind
  // category and code. The second point starts at 14.
  PutLEFloat(batch.data() + 2, 10), PutLEFloat(batch.data() + 6, 10), PutLEFloat(batch.data() + 10, 1);
  PutLEFloat(batch.data() + 14, 30), PutLEFloat(batch.data() + 18, 20), PutLEFloat(batch.data() + 22, 1);
  cut.insert(cut.end(), batch.begin(), batch.end());
  Bytes nan = Packet(evcat::kStroke2, 0, {1, 0, 0, 0});
  Bytes nanBatch = batch;
  nanBatch[0] = evcat::kBatchFinal;
  // Only the x of the second point is not a number. The stroke has begun and its first point is
  // good, so the error is met in an open stroke, which must leave nothing on the layer.
  PutLEFloat(nanBatch.data() + 14, std::numeric_limits<float>::quiet_NaN());
  nan.insert(nan.end(), nanBatch.begin(), nanBatch.end());

  // A tone pattern and a nib of 30000 × 30000 from a few packed bytes.
  namespace td = evp::tone_definition;
  Bytes tone(td::kBlock, 0);
  // The sizes fit one another, 30000 × 30000 being 900000000, and only the packed data is far too
  // small. The claim has to be refused without that much memory being handed out.
  PutLE16(tone.data() + td::kBitsPerPixel, 8);
  PutLEInt(tone.data() + td::kWidth, 30000);
  PutLEInt(tone.data() + td::kHeight, 30000);
  PutLE32(tone.data() + td::kPixelBytes, 900000000u);
  PutLE32(tone.data() + td::kPackedLength, uint32_t(coverage.size()));
  PutLE32(tone.data() + td::kPayloadLength, uint32_t(coverage.size()));
  namespace nd = evp::nib_definition;
  Bytes nib(nd::kBlock, 0);
  PutLEInt(nib.data() + nd::kWidth, 30000);
  PutLEInt(nib.data() + nd::kHeight, 30000);
  PutLE32(nib.data() + nd::kPixelBytes, 900000000u);
  PutLE32(nib.data() + nd::kPackedLength, uint32_t(coverage.size()));
  PutLE32(nib.data() + nd::kPayloadLength, uint32_t(coverage.size()));
  Bytes reference(evp::tone_reference::kBlock, 0);
  PutLE32(reference.data(), 0xBEEF);
  // A nib of 4 × 4 defined, or referred to, between a stroke's batches.
  Bytes smallNib(nd::kBlock, 0);
  PutLE32(smallNib.data() + nd::kId, 77);
  PutLEInt(smallNib.data() + nd::kScale, 100);
  PutLEInt(smallNib.data() + nd::kWidth, 4);
  PutLEInt(smallNib.data() + nd::kHeight, 4);
  PutLE32(smallNib.data() + nd::kPixelBytes, 16);
  PutLE32(smallNib.data() + nd::kPackedLength, uint32_t(coverage.size()));
  PutLE32(smallNib.data() + nd::kPayloadLength, uint32_t(coverage.size()));
  const Bytes nibPacket = Packet(evcat::kState, 44, smallNib, coverage);
  Bytes nibReference(evp::nib_reference::kBlock, 0);
  PutLE32(nibReference.data() + evp::nib_reference::kId, 77);
  PutLE16(nibReference.data() + evp::nib_reference::kScale, 150);
  Bytes finalBatch = batch;
  finalBatch[0] = evcat::kBatchFinal;
  // The order is the packets that go before, the stroke's begin, a batch that continues, the piece
  // under test and the final batch. The reference case defines its nib before the stroke, so the
  // nib is known and only the place of the reference is wrong.
  const auto inStroke = [&](const Bytes& inside, const Bytes& before) {
    Bytes bytes = before;
    const Bytes begin = Packet(evcat::kStroke2, 0, {1, 0, 0, 0});
    for (const Bytes* part : std::initializer_list<const Bytes*>{&begin, &batch, &inside, &finalBatch})
      bytes.insert(bytes.end(), part->begin(), part->end());
    return bytes;
  };
  Bytes canvas(evp::new_canvas::kBlock, 0);
  PutLEInt(canvas.data() + evp::new_canvas::kCanvasWidth, 70000);
  PutLEInt(canvas.data() + evp::new_canvas::kCanvasHeight, 10);
  PutLEInt(canvas.data() + evp::new_canvas::kLayerWidth, 70000);
  PutLEInt(canvas.data() + evp::new_canvas::kLayerHeight, 10);
  Bytes app(evp::app_status::kBlock, 0);
  PutLE16(app.data() + evp::app_status::kExtensionFlags, 1);

  struct Case {
    const char* name;
    Bytes bytes;
    bool truncated;  // the record ends with it (no end marker after)
  };
  const std::vector<Case> cases = {
      {"(13,32) without (0,136)",
       Packet(evcat::kCoverage, 32, CoverageBlock(1, 4, 4, uint32_t(coverage.size()), uint32_t(coverage.size())), coverage),
       false},
      {"(38,39) with two lights", Packet(evcat::kFilterExt, 39, lights, Bytes(112, 0)), false},
      {"(0,40) with 36 bytes of stops", Packet(evcat::kState, 40, stops, Bytes(36, 0)), false},
      {"a layer word past the list", Packet(evcat::kLayer, 17, density), false},
      {"an image short of pixels", Packet(evcat::kPixels, 0, image, Bytes(60, 0)), false},
      {"(0,136) with n = 12", Packet(evcat::kState, 136, range, Bytes(12, 0)), false},
      {"a point that is not a number", nan, false},
      {"a coverage rect past its unpacked size",
       Packet(evcat::kCoverage, 0, CoverageBlock(1, 400, 400, uint32_t(coverage.size()), uint32_t(coverage.size())), coverage),
       false},
      {"a record cut inside a stroke", cut, true},
      {"a tone pattern larger than its pixels", Packet(evcat::kState, 36, tone, coverage), false},
      {"a nib larger than its pixels", Packet(evcat::kState, 44, nib, coverage), false},
      {"a tone pattern never defined", Packet(evcat::kState, 37, reference), false},
      {"a nib never defined", Packet(evcat::kState, 45, Bytes(evp::nib_reference::kBlock, 0)), false},
      {"a nib defined inside a stroke", inStroke(nibPacket, {}), false},
      {"a nib referred to inside a stroke", inStroke(Packet(evcat::kState, 45, nibReference), nibPacket), false},
      {"(0,8) naming a layer past the list", Packet(evcat::kState, 8, {7, 0, 0xFF, 0xFF}), false},
      {"a canvas of 70000 pixels", Packet(evcat::kImage, 8, canvas), false},
      {"extension flags", Packet(evcat::kState, 0, app), false},
      {"a kind without a handler", Packet(evcat::kLayer, 9, {0, 0, 0, 0}), false},
  };
  // Sizes from packets meet the memory limits, not the machine's.
  ScopedMemoryLimits limits(uint64_t{64} << 20);
  // The start must accept all of these records, since each packet can still be walked by its
  // lengths. The damage has to be found by the tick that plays the packet.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Bytes bytes = good;
    bytes.insert(bytes.end(), k.bytes.begin(), k.bytes.end());
    // The record cut inside a stroke gets no marker, because a marker would close the stroke as
    // the next packet and the cut would not show.
    if (!k.truncated) {
      const Bytes end = EndMarker();
      bytes.insert(bytes.end(), end.begin(), end.end());
    }
    TestDocument d;
    ASSERT_TRUE(d.Make());
    Load(d, bytes);
    CEventPlayer player(d.P(), d.F(), TPlayMode::kInteractive);
    ASSERT_EQ(player.PlayStartLoaded(), kPlayStarted);
    EXPECT_EQ(TickOut(player), kTickError);
    EXPECT_TRUE(player.Failed());
    // Later ticks answer at once without reading.
    const uint32_t at = d.Events().PlayPos();
    // After a failure the result is kept: three more ticks give the same error and the read
    // position does not move, so the bad packet is not tried again.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(player.PlayTick(), kTickError);
    EXPECT_EQ(d.Events().PlayPos(), at);
    // The recording in ap never saw the bad piece, so equality means that the failed step, open
    // strokes included, was taken back in full.
    ExpectSameDocument(ap->P(), d.P());
    // The record is cut where the error was met.
    ASSERT_TRUE(player.PlayStop(true));
    // The end may fall anywhere within the bad piece, depending on how far it was read, but not
    // inside the good part and not behind the piece, where the marker would be.
    EXPECT_LE(d.Events().CommittedEnd(), good.size() + k.bytes.size());
    EXPECT_GE(d.Events().CommittedEnd(), good.size());
    EXPECT_TRUE(d.Events().IsRecording());
  }
}


// A record found by fuzzing: its stroke asks for a nib the renderer cannot
// build under the memory limits of the fuzz run. The step fails as a
// damaged packet would, and later ticks read nothing.
TEST_F(Driver, ANibTheRendererCannotBuildEndsTheStepInError) {
  const std::string hex =
      "4b455653d001000030000000280000002a00000004ca370005000000ae01000000000000"
      "000000000000040037000000000000000000020830000000280000003020000028000000"
      "5e010000ffff0000000000000002ffffff000003ffffff00000400000000000000000000"
      "0000000a00000005000000000100000000000000000800000000000c000002fe00080000"
      "0000000d000000101720c0000000803f00110000a8400000800000120000040000000000"
      "000000ab650400606000003e030000380000000000000000003200000000000000000034"
      "03e803e8e803000000000000003500000000000000000000000000380000900000a90000"
      "003900000000000000000000000000000000003a00000000003c0000e803000064006400"
      "000000000000300000000000120c00001d4000003fa0000040000000e0400000e040ae47"
      "e13e0000204128000000000000000000504100003041b830053f0000804100005041295c"
      "0f3f93009841000070419a99193f0000b041000088410ad7233f0000c841000098417b14"
      "2e3f0000e00000120000000000000000000000000000808f423f000008420000c841cccc"
      "4c3f000014420000d8413e0a573f20000000080104000000300000002800000003ff0100"
      "02ff0000";
  std::string bytes;
  // Two digits make one byte. The string is joined from its lines without gaps, so a pair may be
  // read without regard to line ends.
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(char(std::stoi(hex.substr(i, 2), nullptr, 16)));
  // The limits are part of the case: 4 MiB and 32 MiB make the nib impossible to build. With more
  // room the step might succeed and the test would lose its point.
  ScopedMemoryLimits limits({uint64_t{4} << 20, uint64_t{32} << 20});
  TestDocument d;
  ASSERT_TRUE(d.Make());
  TMemoryStream stream;
  ASSERT_EQ(stream.Write(bytes.data(), int64_t(bytes.size())), int64_t(bytes.size()));
  stream.Seek(0, soBeginning);
  ASSERT_EQ(LoadEventStream(stream, d.P(), "fuzz.ke4"), 0);
  CEventPlayer player(d.P(), d.F(), TPlayMode::kRender);
  // The window is told that a record is playing before the start, and the flag is put back as the
  // last thing, after the player has stopped.
  d.window.playback = kPlayingRecord;
  ASSERT_EQ(player.PlayStartLoaded(), kPlayStarted);
  EXPECT_EQ(TickOut(player), kTickError);
  EXPECT_TRUE(player.Failed());
  const uint32_t at = d.Events().PlayPos();
  EXPECT_EQ(player.PlayTick(), kTickError);
  EXPECT_EQ(d.Events().PlayPos(), at);
  EXPECT_TRUE(player.PlayStop(false));
  d.window.playback = kNotPlaying;
}

}  // namespace
}  // namespace kp::testing
