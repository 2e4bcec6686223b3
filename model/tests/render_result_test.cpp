// The batch result: names, the wait's clamp, the settings that are never
// written, the order marker → wait → report → close, and the result files
// of a painted record (never over the input).

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "files/event_sections.h"
#include "testing/playback/play_fixture.h"
#include "model/render_result.h"

namespace kp {
namespace {

TEST(RenderResultNames, TitlesFoldersExtensionsAndTheWait) {
  EXPECT_EQ(RenderFileTitle("/a/b/fx.ke4"), "fx");
  // Just the last extension is cut, and a dot in a folder's name doesn't count as one.
  EXPECT_EQ(RenderFileTitle("/a/b.c/fx.v2.ke4"), "fx.v2");
  EXPECT_EQ(RenderFileTitle("fx"), "fx");
  // The separator stays on the folder, and a bare file name gives an empty one.
  EXPECT_EQ(RenderDefaultFolder("/a/b/fx.ke4"), "/a/b/");
  EXPECT_EQ(RenderDefaultFolder("fx.ke4"), "");

  struct Join {
    // A separator is added where the folder lacks it, but not to an empty folder: "/fx.bmp" would
    // lie in the root.
    const char* folder;
    const char* expected;
  };
  for (const Join& j : {Join{"/out", "/out/fx.bmp"}, Join{"/out/", "/out/fx.bmp"},
                        Join{"", "fx.bmp"}, Join{"rel/dir", "rel/dir/fx.bmp"}}) {
    SCOPED_TRACE(j.folder);
    EXPECT_EQ(RenderOutputPath(j.folder, "fx", ".bmp"), j.expected);
  }

  struct Ext {
    // The rows sit on both sides of the two borders: 32 and up is .ke4, 16 to 31 is .ke3, below 16
    // is .kes.
    uint8_t version;
    const char* extension;
  };
  for (const Ext& e : {Ext{32, ".ke4"}, Ext{40, ".ke4"}, Ext{31, ".ke3"}, Ext{20, ".ke3"},
                       Ext{16, ".ke3"}, Ext{15, ".kes"}, Ext{0, ".kes"}}) {
    SCOPED_TRACE(int(e.version));
    EXPECT_EQ(EventExtensionOfVersion(e.version), e.extension);
  }

  // n × 1000 past 32 bits is held at what a timer takes.
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  struct Wait {
    int32_t seconds, ms;
  };
  // 2147483 × 1000 still fits into 32 bits, one second more makes 2147484000 and is past
  // 2147483647. Negative waits become 0.
  for (const Wait& w : {Wait{0, 0}, Wait{-3, 0}, Wait{std::numeric_limits<int32_t>::min(), 0},
                        Wait{1, 1000}, Wait{2147483, 2147483000}, Wait{2147484, kMax},
                        Wait{kMax, kMax}}) {
    SCOPED_TRACE(w.seconds);
    EXPECT_EQ(RenderWaitMilliseconds(w.seconds), w.ms);
  }
}

TEST(RenderResultNames, SameFileByCanonicalPath) {
  test::TempDir dir;
  test::TempDir::Write(dir.File("fx.ke4"), "x");
  // The folder has to exist for the path through sub/.. to resolve.
  std::filesystem::create_directory(dir.File("sub"));
  EXPECT_TRUE(IsSameFile(dir.File("fx.ke4"), dir.File("sub/../fx.ke4")));
  EXPECT_TRUE(IsSameFile(dir.File("fx.ke4"), dir.Path() + "//./fx.ke4"));
  std::filesystem::create_symlink(dir.File("fx.ke4"), dir.File("link.ke4"));
  EXPECT_TRUE(IsSameFile(dir.File("link.ke4"), dir.File("fx.ke4")));
  // Nothing was written at this path; the same file name in another folder is not enough.
  EXPECT_FALSE(IsSameFile(dir.File("fx.ke4"), dir.File("sub/fx.ke4")));
  EXPECT_FALSE(IsSameFile(dir.File("fx.ke4"), dir.File("fx.bmp")));
}

TEST(RenderResultSettings, WritesAndDeletionsStayInMemory) {
  MemorySettings base;
  base.WriteInt("Main", "eventWait", 5);
  base.WriteString("Main", "loadPath", "/home");
  // Sits on top of base: reads fall through to it, while writes and deletions are held in this
  // object.
  TReadThroughSettings settings(base);
  int32_t n = 0;
  std::string s;
  ASSERT_TRUE(settings.ReadInt("Main", "eventWait", n));
  EXPECT_EQ(n, 5);
  settings.WriteInt("Main", "eventWait", 9);
  settings.WriteDouble("Main", "zoom", 1.5);
  settings.DeleteValue("Main", "loadPath");
  ASSERT_TRUE(settings.ReadInt("Main", "eventWait", n));
  EXPECT_EQ(n, 9);
  // A deletion has to be remembered and not merely dropped from the overlay, or the read would
  // fall through and find the value in base.
  EXPECT_FALSE(settings.ReadString("Main", "loadPath", s));
  EXPECT_FALSE(settings.ValueExists("Main", "loadPath"));
  EXPECT_TRUE(settings.ValueExists("Main", "zoom"));
  // The store below is as it was.
  ASSERT_TRUE(base.ReadInt("Main", "eventWait", n));
  EXPECT_EQ(n, 5);
  EXPECT_TRUE(base.ReadString("Main", "loadPath", s));
  EXPECT_FALSE(base.ValueExists("Main", "zoom"));
}

// Records what the result asks of the program, and which files were there
// at each call.
class RecordingHost final : public IRenderResultHost {
 public:
  // The watched path is looked up at each wait and report, which is how the tests prove that a
  // file was on disk before the call.
  explicit RecordingHost(std::string watched) : watched_(std::move(watched)) {}
  void Wait(int32_t milliseconds, std::function<void()> then) override {
    calls.push_back("wait " + std::to_string(milliseconds) + Seen());
    // The continuation is kept and not run, so the test decides when the wait ends.
    pending = std::move(then);
  }
  void Report(int32_t code) override { calls.push_back("report " + std::to_string(code) + Seen()); }
  void CloseMainWindow() override { calls.push_back("close"); }

  std::vector<std::string> calls;
  std::function<void()> pending;

 private:
  std::string Seen() const {
    // With the error code the lookup doesn't throw; a path that can't be examined counts as
    // absent.
    std::error_code ec;
    return std::filesystem::exists(watched_, ec) ? " +file" : "";
  }
  std::string watched_;
};

TEST(RenderResultPost, MarkerThenWaitThenReportThenClose) {
  struct Case {
    const char* name;
    bool viewer;
    int32_t wait, code;
    const char* marker;  // "" none
    std::vector<std::string> before, after;  // calls before and after the wait ends
  };
  // Code 10 leaves a .bad marker and 11 a .prt one; the other codes leave none. The wait belongs
  // to the viewer: the first row asks for 5 seconds in render mode and reports at once.
  const std::vector<Case> cases = {
      {"render bad file", false, 5, 10, "fx.bad", {"report 10 +file", "close"}, {}},
      {"render protected", false, 0, 11, "fx.prt", {"report 11 +file", "close"}, {}},
      {"render done", false, 0, 8, "", {"report 8", "close"}, {}},
      {"render failed write", false, 0, 9, "", {"report 9", "close"}, {}},
      {"viewer done waits", true, 2, 13, "", {"wait 2000"}, {"report 13", "close"}},
      {"viewer bad file waits after its marker", true, 1, 10, "fx.bad", {"wait 1000 +file"},
       {"report 10 +file", "close"}},
      {"viewer without wait", true, 0, 11, "fx.prt", {"report 11 +file", "close"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir input, out;
    const std::string path = input.File("fx.ke4");
    // For rows without a marker the host watches a name that isn't created, so "+file" can't
    // appear.
    RecordingHost host(out.File(*c.marker ? c.marker : "none"));
    CRenderResult result({c.viewer, out.Path(), c.wait}, host);
    result.PostRenderResult(path, c.code);
    EXPECT_EQ(host.calls, c.before);
    // While the wait runs the result is posted but not yet reported; the rows with calls left for
    // afterwards are the waiting ones.
    EXPECT_EQ(result.Reported(), c.after.empty());
    if (host.pending) {
      host.calls.clear();
      host.pending();
      EXPECT_EQ(host.calls, c.after);
    }
    // The code is fixed when it is posted, whether or not a wait lies between.
    EXPECT_EQ(result.PostedCode(), c.code);
    // Only the marker, in the output folder; none beside the input.
    EXPECT_EQ(out.Names(), *c.marker ? std::vector<std::string>{c.marker} : std::vector<std::string>{});
    EXPECT_TRUE(input.Names().empty());
  }
}

TEST(RenderResultPost, OneResultAndOneMarkerPerProcess) {
  test::TempDir dir;
  RecordingHost host(dir.File("a.bad"));
  CRenderResult result({false, "", 0}, host);
  // No output folder: the event file's folder, kept for later.
  result.PostRenderResult(dir.File("a.ke4"), 11);
  // The first result stands: this second one brings neither a report nor a .bad file. The direct
  // call below for another input makes no marker either, since one has been made.
  result.PostRenderResult(dir.File("a.ke4"), 10);
  result.CreateMarkerFile(dir.File("b.ke4"), ".bad");
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"a.prt"});
  EXPECT_EQ(result.OutputFolder(), dir.Path() + "/");
  EXPECT_EQ(result.PostedCode(), 11);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"report 11", "close"}));
  EXPECT_EQ(result.MarkersCreated(), 1);

  // No path: no marker, the code still goes.
  test::TempDir other;
  RecordingHost quiet(other.File("x"));
  CRenderResult none({false, other.Path(), 0}, quiet);
  none.PostRenderResult("", 10);
  EXPECT_TRUE(other.Names().empty());
  EXPECT_EQ(quiet.calls, (std::vector<std::string>{"report 10", "close"}));

  // An input named like its marker is never truncated.
  test::TempDir own;
  test::TempDir::Write(own.File("in.bad"), "data");
  RecordingHost keep(own.File("in.bad"));
  CRenderResult bad({false, "", 0}, keep);
  // The marker's name would be in.bad, the input itself.
  bad.PostRenderResult(own.File("in.bad"), 10);
  EXPECT_EQ(test::TempDir::Read(own.File("in.bad")), "data");
}

// A painted record saved as fx.ke4, its end written by the render mode.
class RenderFinish : public testing::PlayTest {
 protected:
  void SetUp() override {
    // The base set-up comes first, as the canvas and the folder used below belong to it.
    PlayTest::SetUp();
    NewCanvas(40, 30);
    ASSERT_TRUE(testing::Draw(*ap, testing::Wave(12, 12)));
    input = dir.File("fx.ke4");
    ASSERT_TRUE(SaveEventFile(input, ap->P(), true, true, -1, -1));
    // The saved bytes are the reference for the check that the input survives.
    bytes = test::TempDir::Read(input);
  }
  std::string input, bytes;
};

TEST_F(RenderFinish, ResultFilesByOutputFolderNeverOverTheInput) {
  test::TempDir out;
  // A regular file, so that no folder can be made below it in the last row.
  test::TempDir::Write(out.File("file"), "");
  struct Case {
    const char* name;
    std::string folder;  // "" the input's own
    int32_t code;
    bool picture, record;
  };
  // Code 8 needs both files written. In the input's own folder the picture can be written, but
  // fx.ke4 would be the input, so the record is held back and the code is 9. The third row spells
  // that folder differently, which a plain comparison of names would miss.
  const std::vector<Case> cases = {
      {"another folder", out.Path(), 8, true, true},
      {"the input's folder: the record would replace the input", "", 9, true, false},
      {"the input's folder named with a separator", dir.Path() + "/", 9, true, false},
      {"a folder below a regular file", out.File("file/sub"), 9, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = c.folder.empty() ? dir.Path() : c.folder;
    // In the input's folder fx.ke4 is the input itself, so it must not be removed below nor
    // counted as a result.
    const bool own = IsSameFile(folder, dir.Path());
    std::error_code ec;
    // Two rows write to the same folder; a picture left by the first would make the second pass
    // without writing one.
    std::filesystem::remove(folder + "/fx.bmp", ec);
    if (!own) std::filesystem::remove(folder + "/fx.ke4", ec);
    // Watches the picture, so "+file" in the report shows that it was written before the code went
    // out.
    RecordingHost host(folder + "/fx.bmp");
    CRenderResult result({false, c.folder, 0}, host);
    EXPECT_EQ(result.FinishRenderMode(ap->P(), nullptr, input), c.code == 8);
    EXPECT_EQ(result.PostedCode(), c.code);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"report " + std::to_string(c.code) +
                                                        (c.picture ? " +file" : ""),
                                                    "close"}));
    EXPECT_EQ(std::filesystem::exists(folder + "/fx.bmp", ec), c.picture);
    // Compared inside EXPECT_TRUE, so a failure prints the message and not the file's bytes.
    EXPECT_TRUE(test::TempDir::Read(input) == bytes) << "the input is never written";
    if (!own) EXPECT_EQ(std::filesystem::exists(folder + "/fx.ke4", ec), c.record);
    if (c.record) {
      // The converted record is protected.
      testing::TestDocument loaded;
      // The record is loaded into a new document, apart from the one it was made from.
      ASSERT_TRUE(loaded.Make());
      ASSERT_EQ(LoadEventFile(folder + "/fx.ke4", loaded.P()), 0);
      bool query = true;
      ASSERT_TRUE(loaded.Events().ScanProtectFlag(false, query));
      EXPECT_TRUE(query);
    }
  }
}

TEST_F(RenderFinish, ViewerReportsWithoutWritingAnything) {
  test::TempDir out;
  RecordingHost host(out.File("x"));
  CRenderResult result({true, out.Path(), 0}, host);
  // The same call as in render mode, but the viewer reports 13 and counts as successful without a
  // picture or a record. With a wait of 0 the report comes at once.
  EXPECT_TRUE(result.FinishRenderMode(ap->P(), nullptr, input));
  EXPECT_EQ(host.calls, (std::vector<std::string>{"report 13", "close"}));
  EXPECT_TRUE(out.Names().empty());
}

}  // namespace
}  // namespace kp
