// Event sections and event files: records of one block and of two, both
// forms, with and without thumbnail; damaged and hostile sections; the
// live record around a save.
#include "document/command_context.h"
#include "document/commands/selection.h"
#include "document/paper_handle.h"
#include "document/paper_state.h"
#include "events/command_packet.h"
#include "events/packet_codecs.h"
#include "events/pack_codec.h"
#include "files/event_sections.h"
#include "files/image_chunks.h"
#include "files/layered_file.h"
#include "paint/font.h"
#include "raster/codepage.h"
#include "raster/files.h"
#include "raster/language.h"
#include "testing/events/command_steps.h"
#include "testing/events/recording_fixture.h"
#include "testing/files/file_test_support.h"
#include "testing/raster/temp_dir.h"
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace kp::testing {
namespace {

using test::TempDir;

// A paper that records, for the side that loads.
struct Doc {
  FakeDrawWindow window;
  TPaperHandle paper;
  std::unique_ptr<TFlowImage> flow;
  Doc() {
    paper = NewPaper(&window);
    flow = std::make_unique<TFlowImage>(paper.get());
    window.flow = flow.get();
  }
  CEventMngr& Recorder() { return TPaperState::Of(*paper).EventManager(); }
};

uint8_t LoadBytes(const std::string& bytes, Doc& doc) {
  TMemoryStream in;
  LoadStream(in, bytes);
  return LoadEventStream(in, *doc.paper, "/events/a.ke4");
}

std::string Le16(uint16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); }
std::string Le32(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

// A raw section around record bytes, built by hand.
std::string RawSection(const std::string& record, uint32_t steps, uint16_t flags = 0) {
  const uint32_t padded = (static_cast<uint32_t>(record.size()) + 3) & ~3u;
  std::string b = "KEVS" + Le32(32 + padded) + Le32(640) + Le32(480) + Le16(42) + Le16(flags) +
                  Le16(4) + Le16(55) + Le32(steps) + Le32(static_cast<uint32_t>(record.size())) +
                  std::string(8, '\0');
  return b + record + std::string(padded - record.size(), '\0');
}

// A compressed section of one block around record bytes, built by hand.
std::string CompressedSection(const std::string& record, uint32_t steps) {
  GuardedPtr<uint8_t> packed;
  uint32_t packedSize = 0;
  const uint32_t n = PackToMemory(record.data(), static_cast<uint32_t>(record.size()), packed, packedSize);
  const uint32_t padded = (n + 3) & ~3u;
  std::string b = "KEVP" + Le32(48) + Le32(640) + Le32(480) + Le16(42) + Le16(0) + Le16(4) +
                  Le16(55) + Le32(steps) + Le32(static_cast<uint32_t>(record.size())) +
                  std::string(8, '\0') + Le32(1) + Le32(65536) + std::string(8, '\0');
  b += "KBEV" + Le32(20 + padded) + Le32(0) + Le32(static_cast<uint32_t>(record.size())) + Le32(n) +
       std::string(8, '\0');
  b += std::string(reinterpret_cast<const char*>(packed.get()), n) + std::string(padded - n, '\0');
  return b;
}

// (0,0) application status and the recording start: two steps.
std::string SmallRecord() {
  std::string r("\x00\x00", 2);
  r += Le16(4) + Le16(55) + std::string(8, '\0');
  r += std::string("\x02\xFE", 2);
  return r;
}

class EventFileTest : public PaperTest {
 protected:
  void SetUp() override { NewDocument(300, 200); }
  CEventMngr& Recorder() { return TPaperState::Of(*paper).EventManager(); }
};

// Records of exactly one block and of one byte more, in both forms, with
// and without a thumbnail: each reads back byte for byte, and the live
// record ends as it did before the save.
TEST_F(EventFileTest, RoundTripsAcrossTheBlockSeam) {
  struct Case {
    bool thumbnail, compressed;
    uint32_t length;  // of the saved record, end marker included
  } cases[] = {{true, true, 65536}, {false, true, 65537}, {true, false, 65537},
               {false, false, 65536}, {true, true, 200000}};
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.thumbnail << c.compressed << " " << c.length);
    NewDocument(300, 200);
    ASSERT_TRUE(PadRecordTo(Recorder(), c.length - 2));
    // A compressed section marks the flags words of the record in place
    // (images allowed), a raw one clears the mark; that is what is saved.
    bool query = false;
    ASSERT_TRUE(Recorder().ScanImageFlag(c.compressed, query));
    const std::string live = RecordBytes(Recorder());
    const std::string path = dir.File("a.ke4");
    ASSERT_TRUE(SaveEventFile(path, *paper, c.thumbnail, c.compressed, -1, -1));
    // The end marker came and went.
    EXPECT_EQ(RecordBytes(Recorder()), live);
    EXPECT_TRUE(Recorder().IsRecording());

    const std::string file = TempDir::Read(path);
    EXPECT_EQ(file.substr(0, 4), c.thumbnail ? "KTNL" : (c.compressed ? "KEVP" : "KEVS"));
    if (c.compressed) {
      const Chunk head = NthChunk(file, 0, "KEVP", 0);
      const uint32_t blocks = (c.length + 65535) / 65536;
      EXPECT_EQ(Get32(file, head.at + 40), blocks);
      const Chunk last = NthChunk(file, 0, "KBEV", static_cast<int>(blocks) - 1);
      EXPECT_EQ(Get32(file, last.at + 8), (blocks - 1) * 65536);
      EXPECT_EQ(Get32(file, last.at + 12), c.length - (blocks - 1) * 65536);
    }

    Doc loaded;
    ASSERT_EQ(LoadEventFile(path, *loaded.paper), frOk);
    EXPECT_EQ(RecordBytes(loaded.Recorder()), live + std::string("\x02\xFF", 2));
    EXPECT_EQ(loaded.Recorder().StepCount(), Recorder().StepCount() + 1);
    EXPECT_EQ(loaded.Recorder().Version(), 42);

    std::unique_ptr<TMTC> thumbnail;
    TRasterSize canvas;
    ASSERT_EQ(ReadEventFileThumbnail(path, thumbnail, canvas), frOk);
    EXPECT_EQ(canvas.Width, 300);
    EXPECT_EQ(canvas.Height, 200);
    EXPECT_EQ(thumbnail != nullptr, c.thumbnail);
  }
}

// The version and flags word: none given means 42 and 0; a version above
// 42 is 42; the thumbnail is scrambled above version 15.
TEST_F(EventFileTest, VersionFlagsAndScramble) {
  struct Case {
    int32_t version, flags;
    uint16_t storedVersion, storedFlags, descriptorVersion;
  } cases[] = {{-1, -1, 42, 0, 2}, {50, 7, 42, 7, 2}, {20, 0x8000, 20, 0x8000, 2},
               {15, 3, 15, 3, 1}};
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    const std::string path = dir.File("v.ke4");
    ASSERT_TRUE(SaveEventFile(path, *paper, true, true, c.version, c.flags));
    const std::string b = TempDir::Read(path);
    EXPECT_EQ(static_cast<uint16_t>(Get32(b, 8)), c.descriptorVersion);
    const Chunk head = NthChunk(b, 0, "KEVP", 0);
    EXPECT_EQ(static_cast<uint16_t>(Get32(b, head.at + 16)), c.storedVersion);
    EXPECT_EQ(static_cast<uint16_t>(Get32(b, head.at + 16) >> 16), c.storedFlags);
    Doc loaded;
    ASSERT_EQ(LoadEventFile(path, *loaded.paper), frOk);
    EXPECT_EQ(loaded.Recorder().Version(), c.storedVersion);
    EXPECT_EQ(loaded.Recorder().FileFlags(), c.storedFlags);
  }
}

// Saving drops redo and needs a recording recorder; on a failed save the
// end marker goes too, what redo restores stays and so does the old file.
TEST_F(EventFileTest, SaveAroundTheLiveRecord) {
  TempDir dir;
  const std::string path = dir.File("e.ke4");
  ASSERT_TRUE(Recorder().RecordCommand(TCommandPacket::Of(ImageCode::kBackgroundColour, SImageBackgroundPacket{0x102030})));
  ASSERT_TRUE(Recorder().RecordCommand(TCommandPacket::Of(ImageCode::kBackgroundColour, SImageBackgroundPacket{0x405060})));
  ASSERT_TRUE(Recorder().UndoStep());
  EXPECT_EQ(Recorder().RedoCount(), 1);
  ASSERT_TRUE(SaveEventFile(path, *paper, false, true, -1, -1));
  EXPECT_EQ(Recorder().RedoCount(), 0);
  EXPECT_EQ(host.progress.state.title, "イベント保存中 (e.ke4)");

  ASSERT_TRUE(PadRecordTo(Recorder(), 150000));
  ASSERT_TRUE(Recorder().RecordCommand(TCommandPacket::Of(ImageCode::kBackgroundColour, SImageBackgroundPacket{0x708090})));
  const std::string redone = RecordBytes(Recorder());
  ASSERT_TRUE(Recorder().UndoStep());
  const std::string padded = RecordBytes(Recorder());
  const std::string old = TempDir::Read(path);
  {
    ScopedFileSizeLimit limit(4000);
    EXPECT_FALSE(SaveEventFile(path, *paper, true, true, -1, -1));
  }
  EXPECT_EQ(TempDir::Read(path), old);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"e.ke4"});
  EXPECT_EQ(RecordBytes(Recorder()), padded);
  EXPECT_TRUE(Recorder().IsRecording());
  EXPECT_FALSE(SaveEventFile(dir.File("no/such/folder.ke4"), *paper, false, true, -1, -1));
  EXPECT_EQ(RecordBytes(Recorder()), padded);
  EXPECT_EQ(Recorder().RedoCount(), 1);
  ASSERT_TRUE(Recorder().RedoStep());
  EXPECT_EQ(RecordBytes(Recorder()), redone);

  Doc idle;
  idle.Recorder().Reset();
  EXPECT_FALSE(SaveEventFile(path, *idle.paper, false, true, -1, -1));
  EXPECT_EQ(TempDir::Read(path), old);
}

// A text operation's face name, in the font record (0,32) and the name
// packet (0,33), is stored in the executable's code page: a Chinese face as
// CP936 bytes in KestrelpadCn, a Japanese one as CP932 in Kestrelpad. The
// event file reads back with those bytes and both give the face again.
TEST_F(EventFileTest, TextFaceNamesInEachExecutablesCodePage) {
  const struct {
    TLanguage language;
    const char* face;
    const char* bytes;
  } cases[] = {{TLanguage::Chinese, "宋体", "\xCB\xCE\xCC\xE5"},
               {TLanguage::Japanese, "ＭＳ 明朝", "\x82\x6C\x82\x72\x20\x96\xBE\x92\xA9"}};
  TempDir dir;
  for (const auto& c : cases) {
    ScopedLanguage scoped(c.language);
    SCOPED_TRACE(c.face);
    NewDocument(300, 200);
    TFont font;
    font.Name = c.face;
    font.Size = 24;
    const TLogFontRecord record = MakeLogFontRecord(font);
    TChannel coverage(8, 8);
    coverage.Fill(0);
    coverage.FillRect({2, 2, 3, 3}, 255);
    ASSERT_TRUE(testing::RecordTextStep(Recorder(), CoverageCode::kFillText, 12, 34, reinterpret_cast<const uint8_t*>(&record),
                                        c.face, 0, {3, 4}, coverage));
    const std::string path = dir.File("text.ke4");
    ASSERT_TRUE(SaveEventFile(path, *paper, false, true, -1, -1));

    Doc loaded;
    ASSERT_EQ(LoadEventFile(path, *loaded.paper), frOk);
    const std::string stored(c.bytes);
    int seen = 0;
    for (const Packet& p : PacketsOf(loaded.Recorder(), 0, loaded.Recorder().CommittedEnd())) {
      const std::string bytes(p.bytes.begin(), p.bytes.end());
      if (p.kind() == Kind{0, 32}) {
        ++seen;
        ASSERT_EQ(bytes.size(), 68u);
        EXPECT_EQ(bytes.substr(28, stored.size() + 1), stored + '\0');
        TLogFontRecord back;
        std::memcpy(&back, bytes.data(), sizeof back);
        EXPECT_EQ(FontFromLogFontRecord(back).Name, c.face);
      } else if (p.kind() == Kind{0, 33}) {
        ++seen;
        // Terminated and padded to an even length.
        const size_t padded = (stored.size() + 2) & ~size_t{1};
        EXPECT_EQ(bytes, Le16(uint16_t(padded)) + stored + std::string(padded - stored.size(), '\0'));
        EXPECT_EQ(CodePageToUtf8(FieldBytes(bytes.data() + 2, bytes.size() - 2)), c.face);
      }
    }
    EXPECT_EQ(seen, 2);
  }
}

// A raw section built by hand loads; its flags word must be 0.
TEST_F(EventFileTest, HandBuiltRawSection) {
  const std::string record = SmallRecord();
  Doc loaded;
  ASSERT_EQ(LoadBytes(RawSection(record, 2), loaded), frOk);
  EXPECT_EQ(RecordBytes(loaded.Recorder()), record);
  EXPECT_EQ(loaded.Recorder().StepCount(), 2);
  EXPECT_FALSE(loaded.Recorder().IsRecording());  // an event file is played, not extended

  Doc flagged;
  EXPECT_EQ(LoadBytes(RawSection(record, 2, 1), flagged), frUnsupportedKind);
  // A thumbnail in front of it changes nothing.
  TMemoryStream thumb;
  ASSERT_EQ(WriteThumbnail(thumb, *paper, true), frOk);
  Doc behind;
  ASSERT_EQ(LoadBytes(StreamBytes(thumb) + RawSection(record, 2), behind), frOk);
  EXPECT_EQ(RecordBytes(behind.Recorder()), record);
}

// Hostile sections: every length is checked before it is used.
TEST_F(EventFileTest, HostileSections) {
  ASSERT_TRUE(PadRecordTo(Recorder(), 70000));
  TMemoryStream out;
  ASSERT_EQ(WriteEventSectionCompressed(out, *paper, -1, -1, nullptr), frOk);
  const std::string good = StreamBytes(out);
  const Chunk block0 = NthChunk(good, 0, "KBEV", 0);
  const Chunk block1 = NthChunk(good, 0, "KBEV", 1);
  const std::string raw = RawSection(SmallRecord(), 2);
  struct Case {
    const char* what;
    const std::string* base;
    size_t at;
    uint32_t value;
    uint8_t code;
  } cases[] = {
      {"block count not the length's", &good, 40, 3, frNothingRecorded},
      {"no blocks", &good, 40, 0, frNothingRecorded},
      {"block size 4096", &good, 44, 4096, frBlockSize},
      {"version 43", &good, 16, 43, frNewerVersion},
      {"head size 49", &good, 4, 49, frWrongSize},
      {"block beyond a segment", &good, block0.at + 12, 65537, frBlockSize},
      {"block beyond the record", &good, block1.at + 12, 4465, frBlockSize},
      {"block of nothing", &good, block0.at + 12, 0, frBlockSize},
      {"block magic", &good, block1.at, 0x56454258, frWrongMagic},
      {"block size past the file", &good, block1.at + 4, 0x7FFFFFF0, frShortRead},
      {"block size below its head", &good, block1.at + 4, 4, frWrongSize},
      {"raw length in 64 bits", &raw, 28, 0xFFFFFFF0u, frWrongSize},
      {"raw version 43", &raw, 16, 43, frNewerVersion},
      {"raw size below its length", &raw, 28, 400, frWrongSize},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string b = *c.base;
    Put32(b, c.at, c.value);
    Doc target;
    EXPECT_EQ(LoadBytes(b, target), c.code);
  }
  // Damaged packed bytes.
  std::string damaged = good;
  for (size_t i = 0; i < 8; ++i) damaged[block0.at + 30 + i] ^= 0x5A;
  Doc target;
  EXPECT_EQ(LoadBytes(damaged, target), frBlockShort);
  // A raw section whose length runs past the file: the recorder gets less.
  std::string longer = RawSection(SmallRecord(), 2);
  Put32(longer, 4, 32 + 4000);
  Put32(longer, 28, 4000);
  EXPECT_EQ(LoadBytes(longer, target), frRawShort);
  // Cut anywhere: a code, never a crash.
  for (size_t length = 0; length < good.size(); length += 1777) {
    Doc cut;
    EXPECT_NE(LoadBytes(good.substr(0, length), cut), frOk) << length;
  }
  TempDir dir;
  EXPECT_EQ(LoadEventFile(dir.File("missing.ke4"), *target.paper), frFileMissing);
  EXPECT_EQ(LoadEventFile(dir.Path(), *target.paper), frCannotOpen);
}

// A record holding a packet that cannot be measured loads as it stands
// (playback start finds the packet): alone and inside a layered image,
// where the layers load with it and recording goes on after it.
TEST_F(EventFileTest, UnmeasurableRecordIsKept) {
  const std::string bad = SmallRecord() + std::string("\xEE\xEE\x01\x02", 4);
  for (const std::string& section : {RawSection(bad, 3), CompressedSection(bad, 3)}) {
    Doc target;
    EXPECT_EQ(LoadBytes(section, target), frOk);
    EXPECT_EQ(RecordBytes(target.Recorder()), bad);
  }

  TMemoryStream image;
  ASSERT_TRUE(SaveImageStream(image, *paper, kSaveLayers, "x.kpi"));
  Doc loaded;
  TMemoryStream in;
  LoadStream(in, StreamBytes(image) + CompressedSection(bad, 3));
  ASSERT_EQ(LoadImageStream(in, *loaded.paper, "x.kpi"), frOk);
  EXPECT_EQ(TPaperState::Of(*loaded.paper).LayerCount(), 1);
  EXPECT_FALSE(Warned(host.messages, "イベントデータ部の読み込みに失敗しました!"));
  EXPECT_EQ(RecordBytes(loaded.Recorder()).substr(0, bad.size()), bad);

  // A good section inside an image: recording goes on after it.
  Doc resumed;
  LoadStream(in, StreamBytes(image) + CompressedSection(SmallRecord(), 2));
  ASSERT_EQ(LoadImageStream(in, *resumed.paper, "x.kpi"), frOk);
  EXPECT_TRUE(resumed.Recorder().IsRecording());
  const std::string record = RecordBytes(resumed.Recorder());
  EXPECT_EQ(record.substr(0, SmallRecord().size()), SmallRecord());
  EXPECT_EQ(ResumeMark(resumed.Recorder(), uint32_t(SmallRecord().size())), kResumeMark);
}

// A layered image whose record ends with the end marker (as an event
// file's does): the marker is dropped at load and recording goes on where
// the last operation ended, so that the record replays whole.
TEST_F(EventFileTest, LoadedImageRecordDropsItsEndMarker) {
  TMemoryStream image;
  ASSERT_TRUE(SaveImageStream(image, *paper, kSaveLayers, "x.kpi"));
  for (const std::string& section : {CompressedSection(SmallRecord() + std::string("\x02\xFF", 2), 3),
                                     RawSection(SmallRecord() + std::string("\x02\xFF", 2), 3)}) {
    Doc loaded;
    TMemoryStream in;
    LoadStream(in, StreamBytes(image) + section);
    ASSERT_EQ(LoadImageStream(in, *loaded.paper, "x.kpi"), frOk);
    EXPECT_TRUE(loaded.Recorder().IsRecording());
    const std::string record = RecordBytes(loaded.Recorder());
    EXPECT_EQ(record.substr(0, SmallRecord().size()), SmallRecord());
    EXPECT_EQ(ResumeMark(loaded.Recorder(), uint32_t(SmallRecord().size())), kResumeMark)
        << "recording resumes where the marker stood";
  }
}

// A record whose last block lacks the zeros that round it up to 4 is
// whole: both forms load it.
TEST_F(EventFileTest, MissingFinalFillStillLoads) {
  const std::string record = SmallRecord() + std::string("\x02\xFF", 2);  // 16 bytes + 2
  ASSERT_NE(record.size() % 4, 0u);
  const std::string raw = RawSection(record, 3);
  const std::string packed = CompressedSection(record, 3);
  const uint32_t packedLength = Get32(packed, 56 + 16);
  const size_t packedFill = ((packedLength + 3) & ~3u) - packedLength;
  struct Case {
    const char* what;
    std::string bytes;
    uint8_t code;
  } cases[] = {
      {"raw without its fill", raw.substr(0, raw.size() - 2), frOk},
      {"raw cut into its record", raw.substr(0, raw.size() - 3), frRawShort},
      {"compressed without its fill", packed.substr(0, packed.size() - packedFill), frOk},
      {"compressed cut into its packed bytes", packed.substr(0, packed.size() - packedFill - 1), frShortRead},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Doc target;
    EXPECT_EQ(LoadBytes(c.bytes, target), c.code);
    if (c.code == frOk) EXPECT_EQ(RecordBytes(target.Recorder()), record);
  }
}

// A layered image of 104 bytes: the header, no layers, and a raw section
// whose 8-byte record breaks after the recording start. It loads, a
// recorded command is run, and the save the document window makes while
// recording (layers, masks, thumbnail, events) succeeds: the loaded record
// goes back unchanged, the new steps after it, marked as every save marks
// them. Reopened, the file holds both, and it saves again.
TEST_F(EventFileTest, LoadedRecordThatDoesNotWalkIsSavedBackWithTheNewSteps) {
  const std::string bad = std::string("\x02\xFE", 2) + std::string("\xEE\xEE\x01\x02\x03\x04", 6);
  std::string file = "KPIM" + Le32(48) + Le32(64) + Le32(48) + Le32(1) + Le16(4) + Le16(55) +
                     Le32(kSaveEvents) + Le32(0xFFFFFF) + std::string(24, '\0');
  file += RawSection(bad, 2);
  ASSERT_EQ(file.size(), 104u);
  TempDir dir;
  const std::string path = dir.File("broken.kpi"), saved = dir.File("saved.kpi");
  TempDir::Write(path, file);

  Doc doc;
  ASSERT_EQ(LoadImageFile(path, *doc.paper), frOk);
  ASSERT_TRUE(doc.Recorder().IsRecording());
  ASSERT_EQ(RecordBytes(doc.Recorder()).substr(0, bad.size()), bad);
  ASSERT_TRUE(CSelectAllCommand(0).Run(*doc.paper, TCommandContext::Interactive(doc.flow.get())));
  ASSERT_GT(doc.Recorder().StepCount(), 2);
  host.messages.warnings.clear();
  const uint32_t flags = kSaveLayers | kSaveMasks | kSaveThumbnail | kSaveEvents;
  ASSERT_TRUE(SaveImageFile(saved, *doc.paper, flags));
  EXPECT_FALSE(Warned(host.messages, "イベントパケットが不正です!"));
  const std::string written = RecordBytes(doc.Recorder());
  EXPECT_EQ(written.substr(0, bad.size()), bad);

  Doc reopened;
  ASSERT_EQ(LoadImageFile(saved, *reopened.paper), frOk);
  EXPECT_FALSE(Warned(host.messages, "イベントデータ部の読み込みに失敗しました!"));
  EXPECT_EQ(RecordBytes(reopened.Recorder()).substr(0, written.size()), written);
  EXPECT_TRUE(TPaperState::Of(*reopened.paper).SelectionEnabled);
  // The saved steps are part of the loaded record now; the document saves
  // again with what it records next.
  ASSERT_TRUE(CInvertSelectionCommand(0).Run(*reopened.paper, TCommandContext::Interactive(reopened.flow.get())));
  EXPECT_TRUE(SaveImageFile(dir.File("again.kpi"), *reopened.paper, flags));
}

// A live record that cannot be walked cannot be saved: the image save
// reports it and fails.
TEST_F(EventFileTest, UnmeasurableLiveRecordFailsTheSave) {
  ASSERT_TRUE(Recorder().RecordCommand(TCommandPacket::Of(ImageCode::kBackgroundColour, SImageBackgroundPacket{0x102030})));
  const uint32_t at = Recorder().CommittedEnd() - 6;  // the (2,1) packet
  const uint8_t bad[2] = {0xEE, 0xEE};
  ASSERT_TRUE(Recorder().Bytes().Overwrite(at, bad, 2));
  TMemoryStream out;
  EXPECT_FALSE(SaveImageStream(out, *paper, kSaveLayers | kSaveEvents, "x.kpi"));
  EXPECT_TRUE(Warned(host.messages, "イベントパケットが不正です!"));
  // The section was cut out: the file ends with the layer's runs.
  const std::vector<Chunk> chunks = ChunksOf(StreamBytes(out), kImageHeaderSize);
  ASSERT_FALSE(chunks.empty());
  EXPECT_EQ(chunks.back().magic, "KBIM");
}

}  // namespace
}  // namespace kp::testing
