// A document that loads saves with its record, however its loaded record
// ends: whole, cut inside a packet (its block, its length field, its flags
// word or its code bytes) or followed by a packet that has no length, with
// and without a step recorded after it. The layered file is opened, worked
// on or not, saved as the document window saves while it records (layers,
// masks, thumbnail, events), reopened and saved again. The loaded bytes go
// back in their order (a cut last packet fenced off in front), the new
// steps follow them, and the saved file replays as the opened one does: a
// whole record to its end with the new steps, a broken one refused at its
// start, naming the same place.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "document/command_context.h"
#include "document/commands/layer_commands.h"
#include "document/document_session.h"
#include "document/paper_state.h"
#include "events/packet_format.h"
#include "testing/files/file_test_support.h"
#include "testing/playback/play_fixture.h"

namespace kp::testing {
namespace {

std::string Le16(uint16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); }
std::string Le32(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

// A raw event section around record bytes (an event file by itself).
std::string RawSection(const std::string& record, uint32_t steps) {
  const uint32_t padded = (static_cast<uint32_t>(record.size()) + 3) & ~3u;
  return "KEVS" + Le32(32 + padded) + Le32(64) + Le32(48) + Le16(42) + Le16(0) + Le16(4) +
         Le16(55) + Le32(steps) + Le32(static_cast<uint32_t>(record.size())) +
         std::string(8, '\0') + record + std::string(padded - record.size(), '\0');
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class LoadedRecordEndings : public PlayTest {
 protected:
  // An event file played on the fresh document played: how its start went,
  // the warnings of the start, and the last tick's result.
  struct Played {
    uint8_t start = 99, end = 99;
    std::vector<std::string> warnings;
  };
  Played PlayEvents(const std::string& events, TestDocument& played) {
    Played result;
    host.messages.warnings.clear();
    result.end = PlayAll(played, events, &result.start);
    result.warnings = host.messages.warnings;
    return result;
  }
  // The layered file opened and its record saved as an event file, as the
  // document window exports it; that file played.
  Played PlayOpened(const std::string& image, TestDocument& played) {
    TestDocument opened;
    const std::string events = dir.File("opened.ke4");
    EXPECT_TRUE(opened.Make());
    EXPECT_EQ(LoadImageFile(image, opened.P()), 0);
    EXPECT_TRUE(SaveEventFile(events, opened.P(), false, true, -1, -1));
    return PlayEvents(events, played);
  }
};

TEST_F(LoadedRecordEndings, EveryEndingSavesWithItsRecordAndReplaysAsOpened) {
  // A's record: a canvas and a stroke, as the saved file holds it (the
  // flags words marked), without the end marker; A's picture alone.
  NewCanvas();
  ASSERT_TRUE(Draw(*ap, Wave(16, 20)));
  ASSERT_TRUE(SaveImageFile(dir.File("a.kpi"), ap->P(), kSaveLayers | kSaveEvents));
  ASSERT_TRUE(SaveImageFile(dir.File("picture.kpi"), ap->P(), kSaveLayers));
  const std::string record = RecordBytes(ap->Events());
  const std::string picture = ReadFile(dir.File("picture.kpi"));
  const uint32_t steps = static_cast<uint32_t>(ap->Events().StepCount());

  // The file found failing: a record of 8 bytes, the recording start and
  // an inserted layer cut after 6 of its 16 bytes; 104 bytes in all, no
  // layer chunk.
  const std::string found = ReadFile(KP_FUZZ_REGRESSIONS_DIR "/kpi/cut-record.kpi");
  ASSERT_EQ(found.size(), 104u);

  constexpr uint32_t kWhole = UINT32_MAX;
  struct Ending {
    std::string what;
    std::string record;  // as the file holds it
    uint32_t kept;       // of it, what the document keeps (an end marker goes)
    uint32_t cutAt;      // where the packet the end cuts starts, or kWhole
    bool plays;          // every packet walks
    std::string file;    // the layered file
  };
  std::vector<Ending> endings;
  auto add = [&](std::string what, const std::string& tail, uint32_t cutAt, bool plays = false,
                 bool marker = false) {
    const std::string r = record + tail;
    const uint32_t kept = uint32_t(marker ? record.size() : r.size());
    endings.push_back({std::move(what), r, kept, cutAt, plays, picture + RawSection(r, steps + 1)});
  };
  const uint32_t end = uint32_t(record.size());
  add("whole, with its end marker", std::string("\x02\xFF", 2), kWhole, true, true);
  add("whole, without it", "", kWhole, true);
  add("followed by a packet without a length", std::string("\x07\x00\x01\x02\x03\x04", 6), kWhole);
  add("cut inside a layer's attributes", std::string("\x04\x10\x00\x00\x03", 5), end);
  add("cut inside an inserted layer", std::string("\x04\x00\x00\x00\x40\x00\x00\x00", 8), end);
  add("cut inside a name's length field", std::string("\x00\x21\x04", 3), end);
  add("cut inside the flags word", std::string("\x00\x0C\x01", 3), end);
  add("cut inside the code bytes", std::string("\x04", 1), end);
  endings.push_back({"the file found failing", found.substr(96), 8, 2, false, found});

  const uint32_t saveFlags = kSaveLayers | kSaveMasks | kSaveThumbnail | kSaveEvents;
  auto check = [&](const Ending& ending, bool step) {
    const std::string path = dir.File("loaded.kpi"), saved = dir.File("saved.kpi");
    test::TempDir::Write(path, ending.file);
    // What the saved record must begin with: the loaded bytes, in front of
    // a cut packet the fence.
    std::string kept = ending.record.substr(0, ending.kept);
    if (ending.cutAt != kWhole)
      kept.insert(ending.cutAt, reinterpret_cast<const char*>(kFencePair), sizeof kFencePair);

    TestDocument b;
    ASSERT_TRUE(b.Make());
    ASSERT_EQ(LoadImageFile(path, b.P()), 0);
    ASSERT_TRUE(b.Events().IsRecording());
    if (step) {
      renderer->SetStroke(&b.stroke);
      b.stroke.SetColor(0x2040E0);
      b.stroke.SetWidth(4);
      ASSERT_TRUE(
          TPaperLayerCommands::Of(b.P()).NewLayerAbove(TCommandContext::Interactive(b.F()), 3));
      ASSERT_TRUE(IDocumentSession::Of(b.P()).SelectStrokeProc(1));
      ASSERT_TRUE(Draw(b, Wave(12, 24)));
      renderer->SetStroke(&ap->stroke);
    }
    host.messages.warnings.clear();
    ASSERT_TRUE(SaveImageFile(saved, b.P(), saveFlags));
    EXPECT_TRUE(host.messages.warnings.empty()) << host.messages.warnings.front();
    // The loaded bytes, then the new steps, walking from where they begin.
    const std::string written = RecordBytes(b.Events());
    ASSERT_GT(written.size(), kept.size());
    EXPECT_TRUE(written.substr(0, kept.size()) == kept);
    const std::vector<std::pair<int, int>> resumed = ResumeMark(b.Events(), uint32_t(kept.size()));
    ASSERT_GE(resumed.size(), kResumeMark.size());
    EXPECT_EQ(std::vector(resumed.begin(), resumed.begin() + kResumeMark.size()), kResumeMark);
    EXPECT_EQ(resumed.size() > kResumeMark.size(), step);

    // Reopened, it holds the same record and saves again.
    TestDocument c;
    ASSERT_TRUE(c.Make());
    ASSERT_EQ(LoadImageFile(saved, c.P()), 0);
    EXPECT_TRUE(RecordBytes(c.Events()).substr(0, written.size()) == written);
    ExpectSameDocument(b.P(), c.P());
    host.messages.warnings.clear();
    ASSERT_TRUE(SaveImageFile(dir.File("again.kpi"), c.P(), saveFlags));
    EXPECT_TRUE(host.messages.warnings.empty()) << host.messages.warnings.front();

    // Played, the saved file goes as far as the opened one does, and as
    // the record alone in an event file: a cut or unknown packet refuses
    // them all at the start.
    test::TempDir::Write(dir.File("alone.ke4"), RawSection(ending.record, steps + 1));
    TestDocument d, e, f;
    const Played alone = PlayEvents(dir.File("alone.ke4"), d);
    const Played opened = PlayOpened(path, e), after = PlayOpened(saved, f);
    EXPECT_EQ(alone.start, ending.plays ? kPlayStarted : kPlayPacketError);
    EXPECT_EQ(opened.start, alone.start);
    EXPECT_EQ(after.start, alone.start);
    EXPECT_EQ(after.warnings, opened.warnings);
    if (ending.plays) {
      EXPECT_EQ(after.end, kTickEnd);
      ExpectSameDocument(b.P(), f.P());
    }
  };
  for (const Ending& ending : endings) {
    for (bool step : {false, true}) {
      SCOPED_TRACE(ending.what + (step ? ", a step after it" : ", nothing after it"));
      check(ending, step);
    }
  }
}

}  // namespace
}  // namespace kp::testing
