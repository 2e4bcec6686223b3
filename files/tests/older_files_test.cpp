// The older event record (check, adoption, save with markers) and the
// older layered image import, over hand-built records and images.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "document/layer.h"
#include "document/layermngr.h"
#include "document/paper_state.h"
#include "events/older_event_stream.h"
#include "files/older_image.h"
#include "raster/blockvmtc.h"
#include "raster/texts.h"
#include "testing/events/older_stream_builder.h"
#include "testing/files/file_test_support.h"
#include "testing/raster/temp_dir.h"

namespace kp::testing {
namespace {

using test::TempDir;

// ---- the record's check ----

TEST(OlderEventStream, TheCheckAdoptsSoundRecordsAndRefusesDamagedOnes) {
  const std::string stroke2of3 =
      OlderRecord().Canvas(64, 64).Stroke(0, 0, 0xFF0000, 2, {{1, 1, 1}, {5, 5, 1}, {9, 9, 1}}, 3)
          .End().bytes;
  // records counts the end opcode but not markers, so a canvas, 16 markers and an end still give
  // 2. It and isProtected are compared just for adopted cases; refused rows fill them with 0 and
  // false.
  struct Case {
    const char* name;
    std::string bytes;
    bool adopted, isProtected;
    int32_t records;
  } cases[] = {
      {"canvas and end", OlderRecord().Canvas(100, 80).End().bytes, true, false, 2},
      {"size marker first", OlderRecord().Op(kOlderCanvasMarker).U16(7).U16(9).End().bytes, true,
       false, 2},
      {"first record 256", OlderRecord().Op(kOlderNewLayer).U8(0).Canvas(9, 9).End().bytes, false,
       false, 0},
      {"end alone", OlderRecord().End().bytes, false, false, 0},
      {"nothing", "", false, false, 0},
      {"no end", OlderRecord().Canvas(9, 9).Op(kOlderMergeVisible).bytes, false, false, 0},
      {"stroke says 3 points, holds 2", stroke2of3, false, false, 0},
      {"payload cut", OlderRecord().Canvas(9, 9).Op(kOlderFillRect).U8(0).U16(1).bytes, false,
       false, 0},
      {"undefined opcode", OlderRecord().Canvas(9, 9).Op(300).End().bytes, false, false, 0},
      {"polygon count cut", OlderRecord().Canvas(9, 9).Op(kOlderErasePolygon).U8(0).bytes, false,
       false, 0},
      {"15 markers", OlderRecord().Markers(15).Canvas(9, 9).End().bytes, false, false, 0},
      {"16 markers", OlderRecord().Canvas(9, 9).Markers(16).End().bytes, true, true, 2},
      {"markers twice", OlderRecord().Markers(16).Canvas(9, 9).Markers(16).End().bytes, true,
       true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TEventPacket packet;
    // The packet starts with a known good record, so a refusal can be told apart from a packet
    // that was emptied or half overwritten.
    const std::string before = OlderRecord().Canvas(5, 5).End().bytes;
    ASSERT_TRUE(Adopt(packet, before));
    bool isProtected = false;
    // Markers are accepted as none or as full sets of 16: 15 are refused, while 16 and 32 are
    // adopted and reported as protected.
    EXPECT_EQ(Adopt(packet, c.bytes, &isProtected), c.adopted);
    if (c.adopted) {
      EXPECT_EQ(isProtected, c.isProtected);
      EXPECT_EQ(packet.RecordCount, c.records);
    } else {
      // A refused record leaves the stream as it was.
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(packet.Stream.GetBuffer()),
                            size_t(packet.Stream.Size())),
                before);
      EXPECT_EQ(packet.RecordCount, 2);
    }
  }
}

TEST(OlderEventStream, TheExtentIsTheLargestCanvasNamed) {
  TEventPacket packet;
  TOlderExtent extent;
  // Each axis takes its own maximum: the widths are 100, 30 and 50, the heights 20, 300 and 40.
  // The result 100 by 300 is therefore a size no single record names.
  ASSERT_TRUE(Adopt(packet,
                    OlderRecord().Canvas(100, 20).Op(kOlderCanvasSize).U16(30).U16(300).U8(4)
                        .Op(kOlderResample).U16(50).U16(40).End().bytes,
                    nullptr, &extent));
  EXPECT_EQ(extent.Width, 100);
  EXPECT_EQ(extent.Height, 300);
  EXPECT_EQ(packet.RecordCount, 4);
}

TEST(OlderEventStream, BytesAfterTheEndAreNotAdoptedSoAppendedRecordsFollowTheRecord) {
  TEventPacket packet;
  const std::string record = OlderRecord().Canvas(10, 10).End().bytes;
  ASSERT_TRUE(Adopt(packet, record + std::string("\x01\x02\x03\x04\x05", 5)));
  // The stream keeps 8 bytes, a 6-byte canvas record and the 2-byte end. If the five extra bytes
  // stayed, stepping back would cut into them instead of removing the end opcode.
  EXPECT_EQ(packet.Stream.Size(), int32_t(record.size()));
  // Stepping back cuts the end opcode itself; a record appended then and a
  // new end are read in order.
  ASSERT_TRUE(packet.StepBackOpcode());
  ASSERT_TRUE(packet.AppendRecord(kOlderMergeVisible, nullptr, 0));
  ASSERT_TRUE(packet.AppendEnd());
  EXPECT_EQ(packet.NextOpcode(), kOlderNewCanvas);
  uint16_t w, h;
  // The size has to be read before the next NextOpcode, which would otherwise take the width for
  // an opcode.
  ASSERT_TRUE(packet.ReadCanvasSize(w, h));
  EXPECT_EQ(packet.NextOpcode(), kOlderMergeVisible);
  EXPECT_EQ(packet.NextOpcode(), kOlderEndOpcode);
  // An exhausted stream also counts as ending inside a record, so true here means that nothing
  // follows the new end.
  EXPECT_TRUE(packet.EndsInsideRecord()) << "nothing left";
}

TEST(OlderEventStream, TheStreamTellsWhenItEndsInsideARecord) {
  TEventPacket packet;
  ASSERT_TRUE(Adopt(packet, OlderRecord().Canvas(10, 10).Op(kOlderSelectLayer).U8(0).End().bytes));
  EXPECT_TRUE(packet.NextRecordWhole());
  // Steps over the canvas record: a 2-byte opcode and two 16-bit sizes.
  packet.Stream.MoveReadPos(6);
  EXPECT_TRUE(packet.NextRecordWhole());
  // Cut inside the select record.
  packet.Stream.SetWritePos(packet.Stream.ReadPos() + 2);
  // The two bytes left hold the whole select opcode but not its layer byte, so a complete opcode
  // alone does not make a whole record.
  EXPECT_TRUE(packet.EndsInsideRecord());
}

TEST(OlderEventStream, LoadFromFileChecksTheWholeFile) {
  TempDir dir;
  const std::string path = dir.File("a.qde");
  TempDir::Write(path, OlderRecord().Canvas(30, 40).Markers(16).End().bytes);
  TEventPacket packet;
  TOlderExtent extent;
  bool isProtected = false;
  ASSERT_TRUE(packet.LoadFromFile(path, extent, isProtected));
  EXPECT_TRUE(isProtected);
  EXPECT_EQ(extent.Width, 30);
  EXPECT_FALSE(packet.LoadFromFile(dir.File("missing.qde"), extent, isProtected));
}

// ---- saving ----

// A record of n records: a canvas, n − 2 merges, the end.
std::string RecordOf(int32_t n) {
  // The smallest result is two records, since the loop adds nothing for n of 2 or less. The size
  // is 6 + 4(n − 2) + 2 bytes: 192 for 48 records, 8000 for 2000.
  OlderRecord r;
  r.Canvas(16, 16);
  // The density byte counts up, so neighbouring records differ and a lost or swapped one shows in
  // a byte comparison. It wraps after 255, which matters just for the long record.
  for (int32_t i = 0; i < n - 2; ++i) r.Op(kOlderLayerDensity).U8(0).U8(uint8_t(i));
  r.End();
  return r.bytes;
}

TEST(OlderEventStream, SavingWithMarkersSpreadsThemOverTheFirstRecords) {
  TempDir dir;
  const std::string path = dir.File("m.qde");
  TEventPacket packet;
  ASSERT_TRUE(Adopt(packet, RecordOf(47)));
  EXPECT_FALSE(packet.SaveToFile(path, true, 7)) << "fewer than 48 records";
  // The refusal comes before anything is created on disk, so not even an empty file is left.
  EXPECT_TRUE(dir.Names().empty());

  ASSERT_TRUE(Adopt(packet, RecordOf(48)));
  ASSERT_TRUE(packet.SaveToFile(path, true, 7));
  const std::string saved = TempDir::Read(path);
  // Interval 48 ÷ 18 = 2: a marker word before records 2, 4, …, 32. The
  // canvas record is 6 bytes, each density record 4.
  std::vector<uint16_t> markers;
  // Collects everything except the markers, to show that removing them gives back the unmarked
  // record byte for byte.
  std::string stripped;
  size_t at = 0;
  // Counts real records from 1. A marker is consumed in the same pass as the record behind it, so
  // it does not advance the count.
  for (int32_t record = 1; at < saved.size(); ++record) {
    uint16_t op;
    std::memcpy(&op, saved.data() + at, 2);
    if (IsOlderMarker(op)) {
      EXPECT_EQ(record % 2, 0) << record;
      EXPECT_LE(record, 32);
      markers.push_back(op);
      at += 2;
      // Reads the opcode behind the marker; the length below would otherwise be chosen from the
      // marker word.
      std::memcpy(&op, saved.data() + at, 2);
    }
    // These lengths hold for the three kinds of record RecordOf writes. Another kind there would
    // need its length here, or the walk loses its place.
    const size_t length = op == kOlderNewCanvas ? 6 : op == kOlderEndOpcode ? 2 : 4;
    stripped += saved.substr(at, length);
    at += length;
  }
  EXPECT_EQ(stripped, RecordOf(48));
  // Sixteen markers at an interval of 2 end at record 32, so records 33 to 48 have none before
  // them.
  ASSERT_EQ(markers.size(), 16u);
  // A set drops duplicates, so a size of 16 means that no marker value is used twice.
  EXPECT_EQ(std::set<uint16_t>(markers.begin(), markers.end()).size(), 16u);
  // The order comes from the seed alone.
  const std::vector<uint16_t> pinned = {782, 774, 772, 770, 773, 779, 781, 769,
                                        771, 780, 783, 778, 776, 768, 777, 775};
  EXPECT_EQ(markers, pinned);
  // A second save with the same seed gives the same bytes. It also shows that the first one put
  // its markers into the file and not into the packet's stream, because a stream holding markers
  // is refused.
  ASSERT_TRUE(packet.SaveToFile(dir.File("again.qde"), true, 7));
  EXPECT_EQ(TempDir::Read(dir.File("again.qde")), saved);

  // The saved file reads back as a protected record of the same records.
  TEventPacket loaded;
  TOlderExtent extent;
  bool isProtected = false;
  ASSERT_TRUE(loaded.LoadFromFile(path, extent, isProtected));
  EXPECT_TRUE(isProtected);
  // The file holds 64 opcodes, 48 records and 16 markers, and the markers are left out of the
  // count.
  EXPECT_EQ(loaded.RecordCount, 48);

  // Without markers the record is written as it stands; a stream that
  // already holds markers is not saved again.
  ASSERT_TRUE(packet.SaveToFile(dir.File("plain.qde"), false, 0));
  EXPECT_EQ(TempDir::Read(dir.File("plain.qde")), RecordOf(48));
  // Refused although no markers are asked for: what counts is that the loaded stream already holds
  // them.
  EXPECT_FALSE(loaded.SaveToFile(dir.File("twice.qde"), false, 0));
}

TEST(OlderEventStream, AFailedSaveLeavesThePreviousFile) {
  TempDir dir;
  const std::string path = dir.File("keep.qde");
  const std::string old(5000, 'x');
  TempDir::Write(path, old);
  TEventPacket packet;
  ASSERT_TRUE(Adopt(packet, RecordOf(2000)));
  {
    // The record takes 8000 bytes, so the write fails partway under a limit of 4000. The inner
    // block ends the limit before the later checks, so the refusal further down cannot come from
    // it.
    ScopedFileSizeLimit limit(4000);
    EXPECT_FALSE(packet.SaveToFile(path, false, 0));
  }
  EXPECT_EQ(TempDir::Read(path), old);
  // The failed attempt must not leave a partly written file beside the old one either.
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"keep.qde"});
  // A stream without its end opcode is not saved either.
  ASSERT_TRUE(packet.StepBackOpcode());
  EXPECT_FALSE(packet.SaveToFile(path, false, 0));
  EXPECT_EQ(TempDir::Read(path), old);
}

// ---- the layered image ----

TEST(OlderImagePixels, PacketsDecodeBottomRowFirstAndStopAtThePixelCount) {
  // Appends n pixels as three bytes each, red first, which is the order the packed data uses.
  auto rgb = [](std::string& s, uint32_t c, int n) {
    for (int i = 0; i < n; ++i) {
      s.push_back(char(c >> 16));
      s.push_back(char(c >> 8));
      s.push_back(char(c));
    }
  };
  struct Case {
    const char* name;
    int32_t w, h;
    std::string packed;
    bool ok;
    uint32_t topLeft, bottomRight;
  };
  // A header byte from 125 up announces 255 minus its value in literal pixels, so 125 gives the
  // longest packet, 130. The last pixel has its own colour, to show that the whole packet was
  // read.
  std::string literal130(1, char(125));
  rgb(literal130, 0x112233, 129);
  rgb(literal130, 0x445566, 1);
  // 255 announces 255 − 255 = 0 literals and has no colour bytes. A run of 0 still carries its
  // three colour bytes; if they were not skipped, 0x99 would be taken for the next header. The run
  // of 6 then fills the 3 by 2 image.
  std::string emptyThenRun = std::string(1, char(255)) + std::string(1, char(0));
  rgb(emptyThenRun, 0x999999, 1);
  emptyThenRun.push_back(char(6));
  rgb(emptyThenRun, 0x0A0B0C, 1);
  std::string rows = std::string(1, char(2));  // bottom row red, top row blue
  rgb(rows, 0xFF0000, 1);
  // 253 announces two literal pixels, which fill the second stored row, the top one. Pixel (0, 0)
  // is therefore blue and (1, 1) red.
  rows.push_back(char(253));
  rgb(rows, 0x0000FF, 2);
  std::string tooLong(1, char(100));
  rgb(tooLong, 0x777777, 1);
  std::string shortRun(1, char(3));
  rgb(shortRun, 0x010203, 1);
  // 250 promises five literal pixels but only two follow, fewer than the four the image needs.
  std::string cutLiteral(1, char(250));
  rgb(cutLiteral, 0x010203, 2);
  const Case cases[] = {
      {"125 carries 130 literal pixels", 130, 1, literal130, true, 0x112233, 0x445566},
      {"255 none, 0 a run of none", 3, 2, emptyThenRun, true, 0x0A0B0C, 0x0A0B0C},
      {"rows bottom first", 2, 2, rows, true, 0x0000FF, 0xFF0000},
      {"a run past the count is cut", 2, 2, tooLong, true, 0x777777, 0x777777},
      {"runs end early", 2, 2, shortRun, false, 0, 0},
      {"a literal cut short", 2, 2, cutLiteral, false, 0, 0},
      {"nothing", 1, 1, "", false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMTC image(c.w, c.h);
    // Decoded pixels have a zero top byte, so a pixel the decoder never wrote would stand out by
    // this fill.
    image.Fill(0xDEADBEEF);
    const auto* p = reinterpret_cast<const uint8_t*>(c.packed.data());
    EXPECT_EQ(DecodeOlderLayerPixels({p, c.packed.size()}, image), c.ok);
    // What a failed decode leaves in the image is not checked, so callers cannot rely on its
    // contents.
    if (!c.ok) continue;
    EXPECT_EQ(image.GetPixel(0, 0), c.topLeft);
    EXPECT_EQ(image.GetPixel(c.w - 1, c.h - 1), c.bottomRight);
  }
}

// A "QDB2" file: header, layers (row, density, visible, packed bytes),
// event part.
struct OlderLayerRow {
  // row selects the blend mode, and it also decides whether the imported pixels become opaque.
  uint8_t row, density, visible;
  std::string packed;
};
// The header is 32 bytes, with absent at offset 4 and the event size at offset 24. Each layer has
// 12 bytes before its packed data, the packed size at offset 8 of them. Tests that patch sizes in
// the finished bytes depend on these offsets.
std::string OlderImage(int32_t w, int32_t h, const std::vector<OlderLayerRow>& layers,
                       const std::string& events, uint8_t current = 0, int32_t absent = 0,
                       uint8_t invalid = 0, const char* magic = "QDB2") {
  OlderRecord r;
  r.bytes.append(magic, 4);
  r.U32(uint32_t(absent)).U32(uint32_t(w)).U32(uint32_t(h)).U32(0x00336699);
  // The first byte is the index of the last layer, not a count. No layers and one layer both write
  // 0, so absent has to tell them apart.
  r.U8(uint8_t(layers.empty() ? 0 : layers.size() - 1)).U8(current).U8(invalid).U8(0);
  r.U32(uint32_t(events.size())).U32(0);
  for (const OlderLayerRow& l : layers) {
    r.U8(l.row).U8(l.density).U8(l.visible).U8(0).U32(0);
    r.U32(uint32_t(l.packed.size()));
    r.bytes += l.packed;
  }
  r.bytes += events;
  return r.bytes;
}
// One run of a colour over n pixels (n < 125).
std::string Packed(uint32_t colour, int n) {
  // From 125 up the header byte would mean literals instead of a run. The result is 4 bytes
  // whatever n is.
  return OlderRecord().U8(uint8_t(n)).Rgb(colour).bytes;
}

class OlderImageImport : public PaperTest {
 protected:
  void SetUp() override { MakePaper(); }
  // Writes the bytes to a real file and imports that. The path and the packet are reused by later
  // imports in the same test, so a test can see whether old events are left in the packet.
  bool Import(const std::string& bytes) {
    const std::string path = dir.File("old.qdb");
    TempDir::Write(path, bytes);
    return ImportOlderImage(*paper, flow.get(), path, packet);
  }
  uint32_t Pixel(int32_t layer, int32_t x, int32_t y) {
    return TPaperState::Of(*paper).LayerAt(layer)->Pixels->GetPixel(x, y);
  }
  // Returned by reference so that tests can clear the list; warnings pile up over several imports
  // otherwise.
  std::vector<std::string>& Warnings() { return host.messages.warnings; }

  TempDir dir;
  TEventPacket packet;
};

TEST_F(OlderImageImport, LayersEventsAndHeaderComeIn) {
  const std::string events = OlderRecord().Canvas(4, 3).Op(kOlderMergeVisible).End().bytes;
  // The second layer stores eight grey pixels, the two lower rows, and then four blue ones for the
  // top row. Each layer covers exactly 4 × 3 = 12 pixels.
  ASSERT_TRUE(Import(OlderImage(4, 3,
                                {{0, 255, 1, Packed(0x102030, 12)},
                                 {1, 128, 0, Packed(0x808080, 8) + Packed(0x0000FF, 4)},
                                 {3, 200, 1, Packed(0x405060, 12)}},
                                events, 1, 0, 1)));
  ASSERT_EQ(TPaperState::Of(*paper).LayerCount(), 3);
  EXPECT_EQ(TPaperState::Of(*paper).CanvasWidth(), 4);
  EXPECT_EQ(TPaperState::Of(*paper).CanvasHeight(), 3);
  EXPECT_EQ(TPaperState::Of(*paper).BackgroundColor(), 0x00336699u);
  EXPECT_EQ(TPaperState::Of(*paper).CurrentLayerIndex(), 1);
  EXPECT_EQ(TPaperState::Of(*paper).EventOutputInvalid, 1) << "the header's flag";
  const CLayerData& second = *TPaperState::Of(*paper).LayerAt(1);
  EXPECT_EQ(second.Density, 128);
  EXPECT_EQ(second.Visible, 0);
  EXPECT_EQ(second.Name, "レイヤ2");
  // Blend rows 0..2 become opaque; row 3 keeps the decoded alpha.
  EXPECT_EQ(Pixel(0, 0, 0), 0xFF102030u);
  EXPECT_EQ(Pixel(1, 0, 0), 0xFF0000FFu) << "the last stored row is the top one";
  EXPECT_EQ(Pixel(1, 0, 2), 0xFF808080u);
  EXPECT_EQ(Pixel(2, 3, 2), 0x00405060u);
  // The event part, stepped back over its end so that it could go on.
  EXPECT_EQ(packet.Stream.Size(), int32_t(events.size()) - 2);
  // Canvas, merge and end: the count still includes the end opcode that was cut from the stream.
  EXPECT_EQ(packet.RecordCount, 3);
  EXPECT_EQ(TPaperState::Of(*paper).Protected, 0);
  EXPECT_TRUE(Warnings().empty());
}

TEST_F(OlderImageImport, AProtectedEventPartMarksTheDocument) {
  ASSERT_TRUE(Import(OlderImage(2, 2, {{0, 255, 1, Packed(0xFFFFFF, 4)}},
                                OlderRecord().Canvas(2, 2).Markers(16).End().bytes)));
  EXPECT_EQ(TPaperState::Of(*paper).Protected, 1);
  EXPECT_EQ(TPaperState::Of(*paper).EventOutputInvalid, 0);
}

TEST_F(OlderImageImport, ADamagedEventPartKeepsTheImage) {
  // The first record does not begin with a canvas; the second has 3 markers, which is neither none
  // nor a full set.
  for (const std::string& events : {OlderRecord().Op(kOlderNewLayer).U8(0).End().bytes,
                                    OlderRecord().Canvas(2, 2).Markers(3).End().bytes}) {
    Warnings().clear();
    ASSERT_TRUE(Import(OlderImage(2, 2, {{0, 255, 1, Packed(0x123456, 4)}}, events)));
    EXPECT_EQ(Pixel(0, 1, 1), 0xFF123456u);
    EXPECT_EQ(Warnings(), std::vector<std::string>{Text(TextId::BrokenEventPartWarning)});
    EXPECT_EQ(TPaperState::Of(*paper).EventOutputInvalid, 1);
    // The rejected events leave the packet empty, so none of them can be replayed or extended.
    EXPECT_EQ(packet.Stream.Size(), 0);
  }
  // An event size past the end of the file is a damaged event part too.
  std::string image = OlderImage(2, 2, {{0, 255, 1, Packed(0x123456, 4)}},
                                 OlderRecord().Canvas(2, 2).End().bytes);
  // Offset 24 holds the event size; the real event part is 8 bytes.
  Put32(image, 24, 1000);
  Warnings().clear();
  ASSERT_TRUE(Import(image));
  EXPECT_EQ(Warnings(), std::vector<std::string>{Text(TextId::BrokenEventPartWarning)});
  EXPECT_EQ(TPaperState::Of(*paper).EventOutputInvalid, 1);
}

TEST_F(OlderImageImport, ANonZeroValueAtOffsetFourGivesOneDefaultLayer) {
  // No layers are stored; the event part follows the header.
  ASSERT_FALSE(Import(OlderImage(5, 6, {}, OlderRecord().Canvas(5, 6).End().bytes, 0, 1)));
  EXPECT_EQ(TPaperState::Of(*paper).LayerCount(), 1);
  EXPECT_EQ(TPaperState::Of(*paper).CanvasWidth(), 5);
  EXPECT_EQ(packet.RecordCount, 2) << "the event part is still read";
  EXPECT_TRUE(Warnings().empty());
}

TEST_F(OlderImageImport, DamagedFilesAreRefusedWithoutStaleLayers) {
  // Each layer takes 16 bytes, 12 of header and 4 of packed data, so the file is 64 bytes with the
  // first layer at offset 32.
  const std::string good = OlderImage(4, 2, {{0, 255, 1, Packed(0x111111, 8)},
                                             {0, 255, 1, Packed(0x222222, 8)}}, "");
  struct Case {
    const char* name;
    std::string bytes;
    const char* warning;
    int32_t layers;  // -1: the document untouched (no canvas)
    bool firstKept;  // the first layer read before the damage
  };
  std::string cutSecond = good.substr(0, good.size() - 2);
  std::string packedPastEnd = good;
  Put32(packedPastEnd, 32 + 8, 100000);
  // The packed data starts at offset 44. Adding this size in 32 bits would wrap to 28, which lies
  // inside the file, so a bounds check must not depend on such a sum.
  std::string hugePacked = good;
  Put32(hugePacked, 32 + 8, 0xFFFFFFF0u);
  // The second layer's run covers 7 of its 8 pixels. Its bytes are all there, so the damage shows
  // only while decoding.
  std::string shortRuns = OlderImage(4, 2, {{0, 255, 1, Packed(0x111111, 8)},
                                            {0, 255, 1, Packed(0x222222, 7)}}, "");
  std::string badRow = OlderImage(4, 2, {{99, 255, 1, Packed(0x111111, 8)}}, "");
  const Case cases[] = {
      {"second layer cut", cutSecond, nullptr, 1, true},
      {"packed size past the file", packedPastEnd, nullptr, 1, false},
      {"packed size near 4 GiB", hugePacked, nullptr, 1, false},
      {"runs end early", shortRuns, nullptr, 1, true},
      {"unknown blend row", badRow, nullptr, 1, false},
      {"width 0", OlderImage(0, 2, {}, ""), Text(TextId::UnknownFormatWarning), -1, false},
      {"width 100000", OlderImage(100000, 2, {}, ""), Text(TextId::UnknownFormatWarning), -1, false},
      {"negative height", OlderImage(2, -5, {}, ""), Text(TextId::UnknownFormatWarning), -1, false},
      {"QDB ", OlderImage(4, 2, {{0, 255, 1, Packed(0x111111, 8)}}, "", 0, 0, 0, "QDB "),
       Text(TextId::UnknownFormatWarning), -1, false},
      {"header cut", good.substr(0, 20), Text(TextId::UnknownFormatWarning), -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new paper for each case, so that layers from the case before cannot satisfy the checks.
    MakePaper();
    Warnings().clear();
    EXPECT_FALSE(Import(c.bytes));
    // Cases with a null warning do not check the warnings at all.
    if (c.warning) {
      EXPECT_EQ(Warnings(), std::vector<std::string>{c.warning});
    }
    if (c.layers < 0) {
      EXPECT_EQ(TPaperState::Of(*paper).LayerCount(), 0);
      continue;
    }
    // The layers read before the damage stay (one default layer when none
    // was); events are not read after a damaged layer.
    ASSERT_EQ(TPaperState::Of(*paper).LayerCount(), c.layers);
    // One layer can be the first stored one or the default one, so the count does not tell them
    // apart; the pixel colour does.
    if (c.firstKept) {
      EXPECT_EQ(Pixel(0, 0, 0), 0xFF111111u);
    }
    EXPECT_EQ(TPaperState::Of(*paper).EventOutputInvalid, 1);
  }
}

TEST_F(OlderImageImport, EveryCutOfAFileEndsTheImportCleanly) {
  const std::string whole =
      OlderImage(3, 2, {{0, 255, 1, Packed(0x111111, 6)}, {1, 255, 1, std::string(1, char(249)) +
                                                                        std::string(18, 'x')}},
                 OlderRecord().Canvas(3, 2).Op(kOlderMergeVisible).End().bytes);
  ASSERT_TRUE(Import(whole));
  // The event part is 10 bytes: 6 for the canvas, 2 for the merge and 2 for the end. The layers
  // end at offset 79 of 89.
  const size_t layersEnd = whole.size() - 10;
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    SCOPED_TRACE(cut);
    MakePaper();
    Warnings().clear();
    const bool read = Import(whole.substr(0, cut));
    // Cut in the layers: refused; cut in the event part: the image stays,
    // the events are dropped with the warning.
    EXPECT_EQ(read, cut >= layersEnd);
    // From 32 bytes on the header is complete, so there is a canvas, and at least a default layer
    // even when no stored layer is whole.
    if (cut >= 32) {
      EXPECT_GE(TPaperState::Of(*paper).LayerCount(), 1);
    }
    // Starts one byte past the layers, where part of the events is present but their end opcode is
    // incomplete or missing.
    if (cut > layersEnd) {
      EXPECT_EQ(Warnings(), std::vector<std::string>{Text(TextId::BrokenEventPartWarning)});
    }
  }
}

TEST_F(OlderImageImport, TheOtherVariantIsNotImplemented) {
  // This entry point is given no path or packet; it reports the warning and returns false.
  EXPECT_FALSE(ImportOlderImageQDB(*paper));
  EXPECT_EQ(Warnings(), std::vector<std::string>{Text(TextId::NotImplementedWarning)});
}

}  // namespace
}  // namespace kp::testing
