// Steps as the recorder builds them over a session: which state packets
// precede which operation, strokes in point batches, tone patterns, nibs and
// gradation stops written once and referenced after, and what stays of a
// step whose packets cannot all be written.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>

#include "events/pack_codec.h"
#include "testing/events/record_builder.h"
#include "testing/events/command_steps.h"
#include "testing/events/recording_fixture.h"
#include "raster/dib.h"

namespace kp {
namespace {

using testing::Block;
using testing::Kind;
using testing::Packet;

// The codes of the three groups as a first operation writes them with the
// settings of a fresh document (no tone, gradation or bitmap nib).
const std::vector<Kind> kAllGroups = {{0, 2},  {0, 3},  {0, 4},  {0, 5},  {0, 8},  {0, 12},
                                      {0, 13}, {0, 16}, {0, 17}, {0, 18}, {0, 48}, {0, 50},
                                      {0, 52}, {0, 53}, {0, 56}, {0, 57}, {0, 58}, {0, 60}};

std::vector<Kind> Then(std::vector<Kind> a, const std::vector<Kind>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A channel of w × h whose pixel (x, y) is seed + x + 10 y.
std::unique_ptr<TChannel> Pattern(int32_t w, int32_t h, uint8_t seed) {
  auto c = std::make_unique<TChannel>(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) *PixelAddress8(*c, x, y) = static_cast<uint8_t>(seed + x + 10 * y);
  return c;
}

// Its pixels rows from the top.
std::vector<uint8_t> RowsOf(const TChannel& c) {
  std::vector<uint8_t> v;
  for (int32_t y = 0; y < c.Height; ++y)
    for (int32_t x = 0; x < c.Width; ++x) v.push_back(c.GetPixel(x, y));
  return v;
}

std::vector<uint8_t> UnpackPayload(const Packet& p, uint32_t blockLength, uint32_t packedAt,
                                   uint32_t size) {
  std::vector<uint8_t> out(size);
  uint32_t got = 0;
  const uint32_t packed = GetLE32(p.bytes.data() + packedAt);
  EXPECT_EQ(Unpack(p.bytes.data() + blockLength, packed, out.data(), size, got), UnpackStatus::kOk);
  EXPECT_EQ(got, size);
  return out;
}

class RecordingSession : public testing::RecordingTest {
 protected:
  // A stroke of n points; true when every part was recorded.
  bool Stroke(int n, float x0 = 0) {
    bool ok = m.BeginStroke(x0, 0, 0.5f);
    for (int i = 1; i < n; ++i) ok = m.AddStrokePoint(x0 + float(i), float(i) * 0.5f, 0.25f) && ok;
    return m.EndStroke() && ok;
  }
  // The packets of the last committed step.
  std::vector<Packet> StepPackets() { return testing::PacketsOf(m, mark, m.CommittedEnd()); }
  void UseTone() {
    source.stroke.usesTone = true;
    source.hasTone = true;
    source.tone.id = 501;
    source.tone.kind = 0;
    source.tone.scale = 150;
    source.tone.originX = -2;
    source.tone.originY = 3;
    source.tone.inverted = true;
    source.tone.name = "網点";
    source.tone.pixels = tonePixels.get();
  }
  void UseBitmapNib() {
    source.nib.valid = source.nib.bitmap = true;
    source.nib.id = 77;
    source.nib.scale = 120;
    source.nib.lowerScale = 10;
    source.nib.upperScale = 400;
    source.nib.pixels = nibPixels.get();
  }
  void UseGradation(uint8_t fill) {
    source.hasGradation = true;
    source.gradation.stops.assign(72, fill);
  }

  std::unique_ptr<TChannel> tonePixels = Pattern(6, 5, 1);
  std::unique_ptr<TChannel> nibPixels = Pattern(4, 3, 100);
};

TEST_F(RecordingSession, TwoStrokesWithUnchangedSettings) {
  Mark();
  ASSERT_TRUE(Stroke(3));
  EXPECT_EQ(testing::KindsOf(StepPackets()), Then(kAllGroups, {{23, 0}, {18, 3}}));
  Mark();
  ASSERT_TRUE(Stroke(3));
  EXPECT_EQ(testing::KindsOf(StepPackets()), (std::vector<Kind>{{0, 8}, {23, 0}, {18, 3}}));
  Mark();
  source.stroke.colour = 0xFF0000;
  ASSERT_TRUE(Stroke(1));
  EXPECT_EQ(testing::KindsOf(StepPackets()), (std::vector<Kind>{{0, 8}, {0, 16}, {23, 0}, {18, 1}}));
  EXPECT_EQ(m.StepCount(), 3);
}

TEST_F(RecordingSession, StrokesInBatchesOfSixteen) {
  ASSERT_TRUE(Stroke(1));  // the groups
  const struct {
    int points;
    std::vector<Kind> batches;
  } cases[] = {
      {1, {{18, 1}}},
      {16, {{18, 16}}},
      {17, {{17, 16}, {18, 1}}},
      {32, {{17, 16}, {18, 16}}},
      {33, {{17, 16}, {17, 16}, {18, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.points);
    Mark();
    ASSERT_TRUE(Stroke(c.points, 100));
    EXPECT_FALSE(m.InStroke());
    const std::vector<Packet> step = StepPackets();
    EXPECT_EQ(testing::KindsOf(step), Then({{0, 8}, {23, 0}}, c.batches));
    // Every point in order: x, y, pressure as floats.
    std::vector<float> points;
    for (const Packet& p : step)
      if (p.info.category == 17 || p.info.category == 18)
        for (uint32_t i = 0; i < p.info.length; i += 4) points.push_back(GetLEFloat(p.bytes.data() + i));
    ASSERT_EQ(points.size(), 3u * c.points);
    EXPECT_EQ(points[0], 100.0f);
    EXPECT_EQ(points[2], 0.5f);
    EXPECT_EQ(points[3 * (c.points - 1)], 100.0f + float(c.points - 1));
  }
}

TEST_F(RecordingSession, StrokeCategoryByProcedureAndFigure) {
  const struct {
    uint8_t proc;
    bool figure;
    int category;
  } cases[] = {{0, false, 23}, {1, false, 23}, {1, true, 24}, {2, false, 48}, {2, true, 49}};
  source.stroke.layerIndex = 1;
  source.document.currentMask = 3;
  for (const auto& c : cases) {
    source.document.strokeProc = c.proc;
    source.stroke.figure = c.figure;
    Mark();
    ASSERT_TRUE(m.BeginStroke(0, 0, 1));
    EXPECT_TRUE(m.InStroke());
    ASSERT_TRUE(m.EndStroke());
    EXPECT_EQ(LastSinceMark({c.category, 0}).bytes, Block(4).U16(0, 1).U16(2, 3).bytes());
  }
}

// A tone pattern is defined once; later steps refer to it when it changes;
// undoing its definition makes the next use define it again.
TEST_F(RecordingSession, TonePatternDefinedOnceThenReferenced) {
  UseTone();
  Mark();
  ASSERT_TRUE(Stroke(2));
  const Packet definition = LastSinceMark({0, 36});
  ASSERT_EQ(definition.info.length, 160 + GetLE32(definition.bytes.data() + 156));
  std::vector<uint8_t> head(definition.bytes.begin(), definition.bytes.begin() + 160);
  Block expected(160);
  expected.U32(0, 501).U16(12, 8).U16(14, 0).U16(16, 4).U16(18, 1).U32(20, 0x102).U32(24, 150)
      .U32(28, 0xFFFFFFFE).U32(32, 3).U32(36, 6).U32(40, 5).U8(84, 0x96).U8(85, 0xD4).U8(86, 0x93)
      .U8(87, 0x5F).U32(148, 30).U32(152, GetLE32(definition.bytes.data() + 152))
      .U32(156, GetLE32(definition.bytes.data() + 156));
  EXPECT_EQ(head, expected.bytes());
  EXPECT_EQ(UnpackPayload(definition, 160, 152, 30), RowsOf(*tonePixels));
  uint32_t position = 0;
  ASSERT_TRUE(m.KnownPatterns().Lookup(501, position));
  EXPECT_EQ(position, definition.info.position);

  Mark();
  ASSERT_TRUE(Stroke(2));  // unchanged: neither packet
  EXPECT_EQ(testing::KindsOf(StepPackets()), (std::vector<Kind>{{0, 8}, {23, 0}, {18, 2}}));

  source.tone.originX = 7;
  Mark();
  ASSERT_TRUE(Stroke(2));
  EXPECT_EQ(LastSinceMark({0, 37}).bytes,
            Block(20).U32(0, 501).U8(4, 0).U8(5, 1).U16(10, 150).U32(12, 7).U32(16, 3).bytes());
  EXPECT_EQ(testing::KindsOf(StepPackets()),
            (std::vector<Kind>{{0, 8}, {0, 37}, {23, 0}, {18, 2}}));

  // Undoing every step back to the definition's forgets it.
  ASSERT_TRUE(m.UndoStep());
  ASSERT_TRUE(m.UndoStep());
  EXPECT_TRUE(m.KnownPatterns().Lookup(501, position));
  ASSERT_TRUE(m.UndoStep());
  EXPECT_FALSE(m.KnownPatterns().Lookup(501, position));
  Mark();
  ASSERT_TRUE(Stroke(2));
  const std::vector<Kind> kinds = testing::KindsOf(StepPackets());
  EXPECT_NE(std::find(kinds.begin(), kinds.end(), Kind{0, 36}), kinds.end());
  EXPECT_EQ(std::find(kinds.begin(), kinds.end(), Kind{0, 37}), kinds.end());
}

TEST_F(RecordingSession, GeneratedToneHasNoPixels) {
  UseTone();
  source.tone.kind = 1;
  source.tone.pixels = nullptr;
  source.tone.width = source.tone.height = 100;
  source.tone.toneAttribute = true;
  source.tone.toneValue = 0xABCD;
  source.tone.toneAttributes = {1, 2, 3, 4, 5, 6};
  source.tone.name = std::string(80, 'x');  // the name field holds 64 bytes
  Mark();
  ASSERT_TRUE(Stroke(1));
  const Packet definition = LastSinceMark({0, 36});
  EXPECT_EQ(definition.info.length, 160u);
  EXPECT_EQ(GetLE16(definition.bytes.data() + 14), 1);
  EXPECT_EQ(GetLE16(definition.bytes.data() + 16), 64);
  EXPECT_EQ(GetLE32(definition.bytes.data() + 20), 3u);
  EXPECT_EQ(GetLE32(definition.bytes.data() + 52 + 20), 6u);
  EXPECT_EQ(GetLE32(definition.bytes.data() + 148), 0u);
  source.tone.scale = 90;
  Mark();
  ASSERT_TRUE(Stroke(1));
  EXPECT_EQ(LastSinceMark({0, 37}).bytes, Block(20)
                                              .U32(0, 501).U8(4, 1).U8(5, 3).U32(6, 0xABCD)
                                              .U16(10, 90).U32(12, 0xFFFFFFFE).U32(16, 3)
                                              .bytes());
}

// The bitmap nib comes after (0,53) and before (0,56), defined once.
TEST_F(RecordingSession, BitmapNibDefinedOnceThenReferenced) {
  UseBitmapNib();
  Mark();
  ASSERT_TRUE(Stroke(1));
  const std::vector<Kind> kinds = testing::KindsOf(StepPackets());
  const auto at = std::find(kinds.begin(), kinds.end(), Kind{0, 44});
  ASSERT_NE(at, kinds.end());
  EXPECT_EQ(*(at - 1), (Kind{0, 53}));
  EXPECT_EQ(*(at + 1), (Kind{0, 56}));
  const Packet definition = LastSinceMark({0, 44});
  const uint32_t packed = GetLE32(definition.bytes.data() + 32);
  EXPECT_EQ(std::vector<uint8_t>(definition.bytes.begin(), definition.bytes.begin() + 40),
            Block(40).U32(0, 77).U16(4, 120).U16(8, 10).U16(10, 400).U32(20, 4).U32(24, 3)
                .U32(28, 12).U32(32, packed).U32(36, static_cast<uint32_t>(EvenLength(packed)))
                .bytes());
  EXPECT_EQ(UnpackPayload(definition, 40, 32, 12), RowsOf(*nibPixels));
  EXPECT_EQ(LastSinceMark({0, 52}).bytes[8], 1);  // the nib kind of (0,52)

  source.nib.scale = 200;
  Mark();
  ASSERT_TRUE(Stroke(1));
  EXPECT_EQ(testing::KindsOf(StepPackets()),
            (std::vector<Kind>{{0, 8}, {0, 45}, {23, 0}, {18, 1}}));
  EXPECT_EQ(LastSinceMark({0, 45}).bytes,
            Block(24).U32(0, 77).U16(6, 200).U32(16, 4).U32(20, 3).bytes());
}

// Stops are written when they changed since last written; a gradation fill
// writes them whether or not the stroke uses a gradation.
TEST_F(RecordingSession, GradationStopsWhenTheyChange) {
  UseGradation(0x21);
  Mark();
  ASSERT_TRUE(Stroke(1));  // the stroke does not use the gradation
  std::vector<Kind> kinds = testing::KindsOf(StepPackets());
  EXPECT_EQ(std::find(kinds.begin(), kinds.end(), Kind{0, 40}), kinds.end());

  Mark();
  ASSERT_TRUE(testing::RecordFillStep(m, 0, 0, FillCode::kGradation, {}, {9, 9}));
  EXPECT_EQ(testing::KindsOf(StepPackets()), (std::vector<Kind>{{0, 8}, {0, 40}, {6, 2}}));
  EXPECT_EQ(m.ColorSlots(), std::vector<uint8_t>(72, 0x21));
  Mark();
  ASSERT_TRUE(testing::RecordFillStep(m, 0, 0, FillCode::kGradation, {}, {9, 9}));
  EXPECT_EQ(testing::KindsOf(StepPackets()), (std::vector<Kind>{{0, 8}, {6, 2}}));

  source.stroke.usesGradation = true;
  source.gradation.stops.assign(48, 0x22);
  Mark();
  ASSERT_TRUE(Stroke(1));
  EXPECT_EQ(testing::KindsOf(StepPackets()),
            (std::vector<Kind>{{0, 8}, {0, 12}, {0, 40}, {0, 58}, {23, 0}, {18, 1}}));
  ASSERT_TRUE(m.UndoStep());
  EXPECT_TRUE(m.ColorSlots().empty());
  Mark();
  ASSERT_TRUE(testing::RecordFillStep(m, 0, 0, FillCode::kGradation, {}, {9, 9}));
  kinds = testing::KindsOf(StepPackets());
  EXPECT_NE(std::find(kinds.begin(), kinds.end(), Kind{0, 40}), kinds.end());
}

TEST_F(RecordingSession, TextAndColourRangeSettings) {
  TChannel coverage(8, 8);
  coverage.Fill(0);
  coverage.FillRect({2, 2, 3, 3}, 255);
  uint8_t font[60];
  for (int i = 0; i < 60; ++i) font[i] = static_cast<uint8_t>(i);
  Mark();
  ASSERT_TRUE(testing::RecordTextStep(m, CoverageCode::kFillText, 12, 34, font, "ＭＳ 明朝", 1, {3, 4}, coverage));
  Block settings(68);
  for (int i = 0; i < 60; ++i) settings.U8(i, static_cast<uint8_t>(i));
  settings.U16(60, 12).U16(62, 34);
  EXPECT_EQ(LastSinceMark({0, 32}).bytes, settings.bytes());
  // "ＭＳ 明朝" in CP932, terminated and padded.
  EXPECT_EQ(LastSinceMark({0, 33}).bytes,
            (std::vector<uint8_t>{10, 0, 0x82, 0x6C, 0x82, 0x72, 0x20, 0x96, 0xBE, 0x92, 0xA9, 0}));
  EXPECT_EQ(LastSinceMark({13, 16}).bytes[23], 1);  // the flag
  EXPECT_EQ(m.FontName(), "ＭＳ 明朝");
  // Written again with every text.
  Mark();
  ASSERT_TRUE(testing::RecordTextStep(m, CoverageCode::kSelectText, 12, 34, font, "ＭＳ 明朝", 0, {3, 4}, coverage));
  EXPECT_EQ(testing::KindsOf(StepPackets()),
            (std::vector<Kind>{{0, 32}, {0, 33}, {0, 8}, {13, 17}}));

  uint8_t range[20];
  for (int i = 0; i < 20; ++i) range[i] = static_cast<uint8_t>(100 + i);
  const TPoint points[2] = {{1, 2}, {3, 4}};
  Mark();
  ASSERT_TRUE(testing::RecordColourRangeStep(m, coverage, points, 2, range, 1));
  std::vector<uint8_t> want = Block(4).U32(0, 36).bytes();
  want.insert(want.end(), range, range + 20);
  const std::vector<uint8_t> p = Block(16).U32(0, 1).U32(4, 2).U32(8, 3).U32(12, 4).bytes();
  want.insert(want.end(), p.begin(), p.end());
  EXPECT_EQ(LastSinceMark({0, 136}).bytes, want);
}

// The queries: open stroke, recorded version, the layer state made stale.
TEST_F(RecordingSession, Queries) {
  EXPECT_EQ(m.RecordedAppVersion(), 455);
  EXPECT_FALSE(m.InStroke());
  ASSERT_TRUE(m.BeginStroke(0, 0, 1));
  EXPECT_TRUE(m.InStroke());
  ASSERT_TRUE(m.EndStroke());
  EXPECT_FALSE(m.InStroke());
  const uint32_t word = m.ValidWord();
  ASSERT_TRUE(word & CEventMngr::kLayerStateBit);
  TValidSnapshot snapshot;
  m.MarkLayerStateStale(snapshot);
  EXPECT_EQ(snapshot.bits, word);
  EXPECT_EQ(m.ValidWord(), word & ~CEventMngr::kLayerStateBit);
  ASSERT_TRUE(m.Reset());
  EXPECT_EQ(m.RecordedAppVersion(), 200);
}

// ---- failures ----------------------------------------------------------------------------

// A definition or stop list whose packet could not be written is not
// remembered as written: the next operation writes it again.
TEST_F(RecordingSession, AFailedDefinitionIsWrittenAgain) {
  UseTone();
  UseBitmapNib();
  UseGradation(0x33);
  source.stroke.usesGradation = true;
  for (const Kind& refused : {Kind{0, 36}, Kind{0, 44}, Kind{0, 40}}) {
    SCOPED_TRACE(::testing::PrintToString(refused));
    ASSERT_TRUE(m.Reset());
    ASSERT_TRUE(m.StartRecording(nullptr, nullptr, 80, 80));
    bool refuse = true;
    m.SetAppendFilter([&](uint8_t category, uint8_t code) {
      if (Kind{category, code} != refused || !refuse) return true;
      refuse = false;
      return false;
    });
    const uint32_t end = m.WritePos();
    EXPECT_FALSE(Stroke(2));
    EXPECT_EQ(m.WritePos(), end);
    EXPECT_EQ(m.KnownPatterns().Count(), 0);
    EXPECT_EQ(m.KnownNibs().Count(), 0);
    EXPECT_TRUE(m.ColorSlots().empty());
    Mark();
    ASSERT_TRUE(Stroke(2));
    const std::vector<Kind> kinds = testing::KindsOf(StepPackets());
    for (const Kind& k : {Kind{0, 36}, Kind{0, 44}, Kind{0, 40}})
      EXPECT_NE(std::find(kinds.begin(), kinds.end(), k), kinds.end());
    EXPECT_EQ(m.KnownPatterns().Count(), 1);
    EXPECT_EQ(m.KnownNibs().Count(), 1);
    EXPECT_EQ(m.ColorSlots(), std::vector<uint8_t>(72, 0x33));
  }
}

// Batches are written only inside a recorded stroke, and a batch that cannot
// be written takes the whole stroke with it.
TEST_F(RecordingSession, StrokesAreWholeOrAbsent) {
  const uint32_t end = m.WritePos();
  EXPECT_FALSE(m.AddStrokePoint(1, 1, 1));
  EXPECT_FALSE(m.EndStroke());
  EXPECT_EQ(m.WritePos(), end);

  for (const uint8_t refused : {uint8_t{17}, uint8_t{18}}) {
    SCOPED_TRACE(int(refused));
    ASSERT_TRUE(Stroke(1));  // the groups
    const uint32_t committed = m.CommittedEnd();
    const int32_t steps = m.StepCount();
    m.SetAppendFilter([&](uint8_t category, uint8_t) { return category != refused; });
    ASSERT_TRUE(m.BeginStroke(0, 0, 1));
    bool ok = true;
    for (int i = 1; i < 20; ++i) ok = m.AddStrokePoint(float(i), 0, 1) && ok;
    EXPECT_EQ(ok, refused != 17);
    EXPECT_FALSE(m.EndStroke());
    EXPECT_FALSE(m.InStroke());
    EXPECT_EQ(m.WritePos(), committed);
    EXPECT_EQ(m.StepCount(), steps);
    m.SetAppendFilter({});
  }
  // A begin while a stroke is open drops the unfinished one.
  ASSERT_TRUE(m.BeginStroke(0, 0, 1));
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(m.AddStrokePoint(float(i), 0, 1));
  Mark();
  ASSERT_TRUE(m.BeginStroke(5, 5, 1));
  ASSERT_TRUE(m.EndStroke());
  EXPECT_EQ(testing::KindsOf(testing::PacketsOf(m, m.StepStarts().Current(), m.CommittedEnd())),
            (std::vector<Kind>{{0, 8}, {23, 0}, {18, 1}}));
}

// A step written over the undone one and then taken back leaves it to redo.
TEST_F(RecordingSession, AStepTakenBackAfterAnUndoLeavesRedo) {
  ASSERT_TRUE(Stroke(3));
  ASSERT_TRUE(testing::RecordFillStep(m, 0, 1, FillCode::kRectangle, {}, {}));
  const uint32_t end = m.CommittedEnd();
  std::vector<uint8_t> before(end);
  ASSERT_EQ(m.ReadAcross(0, before.data(), end), end);
  ASSERT_TRUE(m.UndoStep());
  source.stroke.colour = 5;  // state packets, then a stroke, over the undone step
  m.SetAppendFilter([](uint8_t category, uint8_t) { return category != 18; });
  EXPECT_FALSE(Stroke(20));
  m.SetAppendFilter({});
  ASSERT_EQ(m.RedoCount(), 1);
  ASSERT_TRUE(m.RedoStep());
  std::vector<uint8_t> after(end);
  ASSERT_EQ(m.CommittedEnd(), end);
  ASSERT_EQ(m.ReadAcross(0, after.data(), end), end);
  EXPECT_EQ(after, before);
}

// Sizes past 32 bits are refused before anything is written.
TEST_F(RecordingSession, SizesBeyondTheirFieldsAreRefused) {
  ASSERT_TRUE(m.RecordFilter0(0, 0, 0));  // the groups
  const uint32_t end = m.WritePos();
  // A 65536 × 16385 image (4 GB of pixels) laid over one row.
  std::vector<uint32_t> row(65536, 0xFF000000);
  std::vector<TRowOffset> rows(16385, 0);
  TMTC huge;
  huge.AttachView(65536, 16385, reinterpret_cast<uint8_t*>(row.data()), rows.data());
  ASSERT_TRUE(huge.IsValid());
  EXPECT_FALSE(testing::RecordImageStep(m, PixelsCode::kPaste, 0, huge, {}));
  // A coverage of 65536 × 65537 non-zero pixels (past a 32-bit count).
  std::vector<uint8_t> bytes(65536, 1);
  std::vector<TRowOffset> channelRows(65537, 0);
  TChannel wide;
  wide.AttachView(65536, 65537, bytes.data(), channelRows.data());
  EXPECT_FALSE(testing::RecordCoverageStep(m, 0, 0, wide, {}, 0, CoverageCode::kSeedFill));
  EXPECT_EQ(m.WritePos(), end);
  // A name past the length field is cut to what it holds.
  ASSERT_TRUE(testing::RecordNameStep(m, LayerCode::kRename, SRenameLayerPacket{0, {}}, std::string(70000, 'n')));
  EXPECT_EQ(m.CommittedEnd(), m.WritePos());
  EXPECT_EQ(GetLE16(LastSinceMark({4, 19}).bytes.data() + 2), 65534);
}

// ---- failure injection over a session ------------------------------------------------------

// The record holds whole steps and whole strokes, and what the recorder
// believes was written is what the record holds: every valid cache equals
// the last packet of its code, the known identifiers are the definitions in
// the record at their positions, the slots the last stops written.
void ExpectRecorderMatchesRecord(CEventMngr& m, const std::string& where) {
  SCOPED_TRACE(where);
  const std::vector<Packet> packets = testing::PacketsOf(m, 0, m.WritePos());
  bool open = false;
  std::map<int, const Packet*> last;
  int patterns = 0, nibs = 0;
  for (const Packet& p : packets) {
    const uint8_t category = p.info.category, code = p.info.code;
    // Past the committed end: state packets waiting for the next step (the
    // application status of the start of recording), or the open stroke.
    if (p.info.position >= m.CommittedEnd() && !m.InStroke()) {
      EXPECT_EQ(category, 0);
    }
    if (IsStrokeBeginCategory(category)) {
      EXPECT_FALSE(open);
      open = true;
    } else if (category == 17 || category == 18) {
      EXPECT_TRUE(open);
      EXPECT_TRUE(code >= 1 && code <= 16);
      if (category == 17) {
        EXPECT_EQ(code, 16);
      }
      if (category == 18) open = false;
    } else {
      EXPECT_FALSE(open) << "a packet inside a stroke";
    }
    if (category != 0) continue;
    last[code] = &p;
    uint32_t position = 0;
    if (code == 36) {
      ++patterns;
      EXPECT_TRUE(m.KnownPatterns().Lookup(GetLE32(p.bytes.data()), position));
      EXPECT_EQ(position, p.info.position);
    }
    if (code == 44) {
      ++nibs;
      EXPECT_TRUE(m.KnownNibs().Lookup(GetLE32(p.bytes.data()), position));
      EXPECT_EQ(position, p.info.position);
    }
  }
  EXPECT_EQ(open, m.InStroke());
  EXPECT_EQ(m.KnownPatterns().Count(), patterns);
  EXPECT_EQ(m.KnownNibs().Count(), nibs);
  auto lastOf = [&](std::initializer_list<int> codes) -> const Packet* {
    const Packet* found = nullptr;
    for (int c : codes)
      if (last.count(c) && (!found || last[c]->info.position > found->info.position)) found = last[c];
    return found;
  };
  for (int code : {0, 2, 3, 4, 5, 8, 12, 13, 16, 17, 18, 32, 37, 40, 45, 48, 50, 52, 53, 56, 57, 58, 60}) {
    uint32_t bit = 0;
    StateValidBit(static_cast<uint8_t>(code), bit);
    if (!(m.ValidWord() & bit)) continue;
    SCOPED_TRACE(code);
    const std::span<uint8_t> cache = m.StateCache(static_cast<uint8_t>(code));
    if (code == 37 || code == 45) {
      // The reference cache names the pattern or nib last defined or referred to.
      const Packet* p = lastOf({code - 1, code});
      ASSERT_TRUE(p);
      EXPECT_EQ(GetLE32(cache.data()), GetLE32(p->bytes.data()));
      continue;
    }
    const Packet* p = lastOf({code});
    ASSERT_TRUE(p);
    EXPECT_EQ(std::vector<uint8_t>(cache.begin(), cache.end()),
              std::vector<uint8_t>(p->bytes.begin(), p->bytes.begin() + cache.size()));
    if (code == 40) {
      EXPECT_EQ(m.ColorSlots(), std::vector<uint8_t>(p->bytes.begin() + 12, p->bytes.end()));
    }
  }
}

class FailureInjection : public RecordingSession {
 protected:
  // One scripted session: strokes with a tone and a bitmap nib, a gradation
  // fill, coverage, layer and mask operations, undo, text, an image, a floor
  // filter. Every operation's result is ignored, as a document that goes on
  // after a refused write does; the recorder is checked after each.
  void RunScript() {
    TChannel coverage(16, 12);
    coverage.Fill(0);
    coverage.FillRect({3, 2, 6, 5}, 180);
    TMTC image(4, 3);
    image.Fill(0xFF336699);
    uint8_t font[60] = {};
    uint8_t floorRecord[63] = {};
    floorRecord[42] = floorRecord[43] = 2;
    int step = 0;
    auto check = [&] { ExpectRecorderMatchesRecord(m, "after operation " + std::to_string(++step)); };
    auto stroke = [&](int n) {
      m.BeginStroke(0, 0, 1);
      check();
      for (int i = 1; i < n; ++i) m.AddStrokePoint(float(i), 0, 1);
      check();
      m.EndStroke();
      check();
    };
    testing::RecordNewCanvasStep(m, 64, 48, 64, 48, 72, false, false);
    check();
    m.WriteRecordingStart();
    check();
    UseTone();
    stroke(20);
    source.stroke.usesTone = false;
    UseBitmapNib();
    stroke(5);
    UseGradation(0x44);
    testing::RecordFillStep(m, 0, 0, FillCode::kGradation, {1, 1}, {30, 20});
    check();
    testing::RecordCoverageStep(m, 0, 0, coverage, {4, 4}, 0, CoverageCode::kSeedFill);
    check();
    [&] {
      const std::string name = pkio::PaddedPacketName("レイヤ 2");
      SNewLayerPacket p;
      p.position = 1;
      p.width = 64;
      p.height = 48;
      p.blendRow = 3;
      p.density = 255;
      p.flags = 1;
      p.name = pkio::NameView(name);
      return testing::RecordStepOf(m, LayerCode::kNew, p);
    }();
    check();
    source.layers[1].density = 80;
    testing::RecordStepOf(m, LayerCode::kBlendMode, SLayerAttributesPacket{1, 5, 80, 1});
    check();
    testing::RecordStepOf(m, MaskCode::kNew, SMaskShortPacket{0, 1});
    check();
    testing::RecordStepOf(m, MaskCode::kSelectRectangle, SSelectShapePacket{0, 1, 0, 0, {1, 1}, {10, 10}});
    check();
    testing::RecordNameStep(m, MaskCode::kRename, SRenameMaskPacket{1, {}}, "選択");
    check();
    m.UndoStep();
    check();
    source.stroke.usesTone = true;
    source.tone.originX = 5;
    source.nib.scale = 90;
    stroke(17);
    source.stroke.usesGradation = true;
    UseGradation(0x45);
    stroke(2);
    m.UndoStep();
    check();
    m.UndoStep();
    check();
    testing::RecordTextStep(m, CoverageCode::kFillText, 1, 2, font, "Arial", 0, {2, 2}, coverage);
    check();
    stroke(3);
    testing::RecordImageStep(m, PixelsCode::kPaste, 0, image, "写真");
    check();
    m.RecordFloorFilter(0, 1, floorRecord, {}, {72, &image, "床"});
    check();
    [&] {
      TCommandPacket packet = TCommandPacket::Of(LayerCode::kDelete, SLayerValuePacket{1, 1});
      packet.NamingLayerAgain();
      return m.RecordCommand(packet);
    }();
    check();
  }
};

TEST_F(FailureInjection, RefusingEachAppendOfASession) {
  int appends = 0;
  m.SetAppendFilter([&](uint8_t, uint8_t) { return ++appends, true; });
  RunScript();
  // The script reaches every kind of definition and reference.
  const std::vector<Kind> kinds = testing::KindsOf(testing::PacketsOf(m, 0, m.CommittedEnd()));
  for (const Kind& k : {Kind{0, 36}, Kind{0, 37}, Kind{0, 44}, Kind{0, 45}, Kind{0, 40}, Kind{17, 16},
                       Kind{13, 16}, Kind{12, 0}, Kind{0, 129}, Kind{38, 40}})
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), k), kinds.end()) << ::testing::PrintToString(k);
  const int total = appends;
  ASSERT_GT(total, 60);
  for (int n = 1; n <= total; ++n) {
    SCOPED_TRACE("refused append " + std::to_string(n));
    source = testing::FakeRecordSource();
    m.SetAppendFilter({});
    ASSERT_TRUE(m.Reset());
    ASSERT_TRUE(testing::StartRecorder(m, source));
    int count = 0;
    m.SetAppendFilter([&](uint8_t, uint8_t) { return ++count != n; });
    RunScript();
    if (::testing::Test::HasFailure()) break;
  }
}

}  // namespace
}  // namespace kp
