// The gradation set and its file: reading hand-made files (header errors,
// damaged and foreign chunks, stops from the chunk size, inactive stops,
// first-version sets), writing and reading back, appending, failed saves
// and loads that leave file and set alone, the default file and the dialogs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "paint/gradset.h"
#include "paint/preset_file.h"
#include "testing/paint/preset_test_support.h"
#include "raster/app_profile.h"
#include "raster/bytestream.h"
#include "testing/raster/fake_host.h"
#include "testing/raster/temp_dir.h"
#include "raster/texts.h"

namespace kp {
namespace {

using test::Bytes;
using test::TempDir;

// Builds a stop as it would lie in a file. The colour has red in its low byte, so 0x0000FF is red
// and 0xFF0000 is blue. An inactive stop has both Used and Enabled cleared.
TColorSlot Stop(uint32_t rgb, int32_t weight, bool active = true, uint8_t source = kStopOwnColor) {
  TColorSlot s;
  InitColorSlot(s, 0);
  s.Used = s.Enabled = active ? 1 : 0;
  s.R = rgb & 0xFF;
  s.G = (rgb >> 8) & 0xFF;
  s.B = (rgb >> 16) & 0xFF;
  s.ColorSource = source;
  s.Weight = weight;
  s.Start = 12345;  // stored layout is never trusted
  s.Span = -7;
  return s;
}

// The header takes 32 bytes: tag, size field, then the 24 bytes that the size field counts. Tests
// below patch or read it by offset: version at 8, count at 10, flags at 12, current index at 16
// and two-colour index at 18.
Bytes Header(uint16_t version, uint16_t count, uint32_t flags = 0, uint16_t current = 0,
             uint16_t twoColor = 0xFFFF) {
  Bytes b;
  b.Tag("GRST").U32(24).U16(version).U16(count).U32(flags).U16(current).U16(twoColor).Zeros(12);
  return b;
}

// A gradation chunk; countField is what the head claims.
Bytes Chunk(const std::string& name, const std::vector<TColorSlot>& stops, int countField = -1,
            uint16_t version = 1, uint16_t shape = 0) {
  // The chunk's fixed head is 28 bytes, ending with stop count, stop size and name length; the
  // padded name and the stops follow. With the 8 bytes of tag and size in front, the name length
  // lies at offset 34 of the chunk and the name at 36.
  Bytes body;
  body.U16(0).U16(version).U16(shape).U16(0).U16(0).U16(1).Zeros(10);
  body.U16(countField < 0 ? stops.size() : countField).U16(24).U16(name.size()).Text(name).Pad4();
  // The stops are copied as they lie in memory, so this matches the stop size of 24 written above
  // only while TColorSlot has exactly that size.
  for (const TColorSlot& s : stops) body.Raw(&s, sizeof s);
  Bytes b;
  b.Tag("KGRD").U32(static_cast<uint32_t>(body.b.size())).Add(body);
  return b;
}

// Gives each test its own fake host, which records warnings and dialog calls and holds the
// settings, and its own temporary folder. Fill and ExpectUntouched belong together: the second
// checks the state that the first sets up, so a change to one needs the same change in the other.
struct SetFixture : ::testing::Test {
  fakes::ScopedFakeHost host;
  TempDir dir;
  std::string Write(const std::string& name, const Bytes& b) {
    TempDir::Write(dir.File(name), b.b);
    return dir.File(name);
  }
  // A set of two own gradations, the second current, named "keep".
  void Fill(CGradMngr& set) {
    set.Add(CreateBuiltInGradation(1));
    set.Add(CreateBuiltInGradation(3));
    set.SetCurrentIndex(1);
    set.SetFileName("keep");
    // Cleared last, so that a mark seen later comes from the call under test and not from this
    // setup.
    set.SetModified(false);
  }
  void ExpectUntouched(const CGradMngr& set) {
    EXPECT_EQ(set.Count(), 2);
    EXPECT_EQ(set.CurrentIndex(), 1);
    EXPECT_EQ(set.FileName(), "keep");
    EXPECT_FALSE(set.Modified());
    EXPECT_EQ(set.GetItem(1)->Stops().Name(), DefaultGradationName(3));
  }
};

// A failed load must leave count, current index, name, modified mark and contents as they were,
// whether it fails in the header or only after reading chunks that turn out to be unusable.
TEST_F(SetFixture, HeaderErrorsLeaveTheSetAlone) {
  const std::vector<TColorSlot> two = {Stop(0, 0x10000), Stop(0xFFFFFF, 0x10000)};
  struct Case {
    const char* what;
    std::string bytes;
    uint8_t code;
  };
  Bytes badSize = Header(2, 1);
  // Byte 4 is the low byte of the size field, so this claims 20 where 24 is expected.
  badSize.b[4] = 20;
  Bytes badMagic = Header(2, 1);
  badMagic.b[0] = 'X';
  // In "nothing loadable" one chunk has a single stop and the other a newer version. In "chunk
  // beyond the file" the chunk claims 80 bytes after its tag and size, but the cut at 60 leaves 60
  // - 32 - 8 = 20 of them.
  const std::vector<Case> cases = {
      {"short header", Header(2, 1).b.substr(0, 20), kPresetShortRead},
      {"magic", badMagic.Add(Chunk("a", two)).b, kPresetWrongMagic},
      {"size field", badSize.Add(Chunk("a", two)).b, kPresetWrongSize},
      {"newer version", Header(3, 1).Add(Chunk("a", two)).b, kPresetNewerVersion},
      {"no gradations", Header(2, 0).Add(Chunk("a", two)).b, kPresetNothing},
      {"nothing loadable", Header(2, 2).Add(Chunk("a", {two[0]})).Add(Chunk("b", two, -1, 2)).b,
       kPresetNothing},
      {"chunk beyond the file", Header(2, 1).Add(Chunk("a", two)).b.substr(0, 60), kPresetNothing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CGradMngr set;
    Fill(set);
    TempDir::Write(dir.File("h.kgs"), c.bytes);
    EXPECT_EQ(LoadGradSetFile(dir.File("h.kgs"), set, false), c.code);
    ExpectUntouched(set);
  }
  CGradMngr set;
  Fill(set);
  EXPECT_EQ(LoadGradSetFile(dir.File("missing.kgs"), set, false), kPresetFileMissing);
  ExpectUntouched(set);
  // LoadGradSetFile reports by its code, while the member function returns false and shows a
  // warning with the code's number. Earlier warnings are cleared so that the count below covers
  // this call alone.
  host.messages.warnings.clear();
  EXPECT_FALSE(set.LoadFromFile(dir.File("missing.kgs"), false));
  ASSERT_EQ(host.messages.warnings.size(), 1u);
  EXPECT_EQ(host.messages.warnings[0], "グラデーション集の読み込みに失敗しました! (err=4)");
}

TEST_F(SetFixture, DamagedAndForeignChunksAreSkippedAndCounted) {
  const TColorSlot black = Stop(0, 0x10000), white = Stop(0xFFFFFF, 0x10000);
  Bytes unknown;
  unknown.Tag("XTRA").U32(8).U32(1).U32(2);
  // Five stops in the chunk although its head says three; the inactive
  // middle one is dropped and the other four laid out anew.
  const std::vector<TColorSlot> five = {Stop(0xFF0000, 0x4000), Stop(0x00FF00, 0x4000),
                                        Stop(0x123456, 0x4000, false), Stop(0x0000FF, 0x8000),
                                        Stop(0xFFFFFF, 0x10000)};
  // The count of 6 includes the unknown chunk. Three chunks load; the unknown one, the one with a
  // single stop and the newer one are skipped, which gives the 3 in the warning.
  Bytes file = Header(2, 6, 0, 2);
  file.Add(Chunk("first", {black, white}))
      .Add(unknown)
      .Add(Chunk("one stop", {black}))
      .Add(Chunk("five", five, 3))
      .Add(Chunk("newer", {black, white}, -1, 2))
      .Add(Chunk("last", {white, black, white}));
  CGradMngr set;
  const std::string path = Write("d.kgs", file);
  ASSERT_EQ(LoadGradSetFile(path, set, false), kPresetOk);
  ASSERT_EQ(set.Count(), 3);
  EXPECT_EQ(set.CurrentIndex(), 0);  // a second-version file opens at its first gradation
  EXPECT_EQ(set.FileName(), path);
  EXPECT_FALSE(set.Modified());
  ASSERT_EQ(host.messages.warnings.size(), 1u);
  EXPECT_EQ(host.messages.warnings[0], "3個のグラデーション集が読み込めませんでした！");

  const CColorSlotGroup& g = set.GetItem(1)->Stops();
  EXPECT_EQ(g.Name(), "five");
  ASSERT_EQ(g.LastIndex(), 3);
  EXPECT_TRUE(g.AllActive());
  EXPECT_EQ(g.GetStop(2)->R, 0xFF);  // the red stop moved into the dropped one's place
  // Start is worked out from the weights: the stop before has 0x4000, and the three before the
  // last add up to 0x4000 + 0x4000 + 0x8000 = 0x10000, the end of the gradation. The 12345 stored
  // by Stop is gone.
  EXPECT_EQ(g.GetStop(1)->Start, 0x4000);
  EXPECT_EQ(g.GetStop(3)->Start, 0x10000);
  EXPECT_EQ(g.ColorAtPos(0x8000), SlotColor(*g.GetStop(2)));
  EXPECT_EQ(set.GetItem(2)->Stops().LastIndex(), 2);  // no stale stops from the chunk before
  // The working copy draws the current gradation.
  ASSERT_NE(set.WorkingCopy(), nullptr);
  EXPECT_TRUE(set.WorkingCopy()->Stops().Equals(set.GetItem(0)->Stops()));
}

// Loading such a file puts a gradation from main to sub colour in front of the stored ones, so two
// stored gradations become three and stored indexes move up by one.
TEST_F(SetFixture, FirstVersionFilesBeginWithAMainToSubGradation) {
  host.settings.WriteInt("color", "fgCol", 0x0000FF);  // red, as R, G, B bytes
  host.settings.WriteInt("color", "bgCol", 0x00FF00);
  // The second stop stores black but takes its colour from the sub colour, so the green read back
  // at the end of this gradation can only come from the settings.
  const std::vector<TColorSlot> followsSub = {Stop(0, 0x10000),
                                              Stop(0, 0x10000, true, kStopSubColor)};
  Bytes file = Header(1, 2, 0, 1);
  file.Add(Chunk("a", {Stop(0, 0x10000), Stop(0xFFFFFF, 0x10000)})).Add(Chunk("b", followsSub));
  CGradMngr set;
  ASSERT_EQ(LoadGradSetFile(Write("v1.kgs", file), set, false), kPresetOk);
  ASSERT_EQ(set.Count(), 3);
  EXPECT_EQ(set.CurrentIndex(), 2);  // stored 1, counted without the unstored front one
  EXPECT_EQ(set.GetItem(0)->Stops().ColorAtPos(0), 0xFF0000FFu);
  EXPECT_EQ(set.GetItem(0)->Stops().ColorAtPos(0x10000), 0xFF00FF00u);
  EXPECT_EQ(set.GetItem(2)->Stops().ColorAtPos(0x10000), 0xFF00FF00u);  // follows the sub colour
  EXPECT_TRUE(host.messages.warnings.empty());

  // The flag "two-colour entry current" opens it at 0.
  Bytes flagged = Header(1, 1, 1, 5);
  flagged.Add(Chunk("a", {Stop(0, 0x10000), Stop(0xFFFFFF, 0x10000)}));
  ASSERT_EQ(LoadGradSetFile(Write("f.kgs", flagged), set, false), kPresetOk);
  EXPECT_EQ(set.CurrentIndex(), 0);
}

// The two-colour entry takes index 0 in memory but is left out of the file. Saved indexes are
// therefore one lower, and gradation i read back is compared with i + 1 of the set that was saved.
TEST_F(SetFixture, RoundTripWithTheTwoColourEntry) {
  CGradMngr set(true);
  ASSERT_TRUE(set.HasTwoColorEntry());
  EXPECT_EQ(set.GetItem(0)->Stops().Name(), Text(TextId::TwoColorEntryName));
  // The lengths straddle the four-byte padding: 3 bytes need filling, 4 fit exactly and 5 run into
  // the next group. The last name also tests the change of text encoding, as its three characters
  // become six bytes.
  const char* names[] = {"abc", "abcd", "abcde", "グラデ"};
  for (int i = 0; i < 4; ++i) {
    auto g = CreateBuiltInGradation(i + 1);
    g->Stops().SetName(names[i]);
    TGradAttr own{1, kGradCircular, kGradMapBackAndForth, kGradRepeatCounted, 3};
    // Just one gradation has attributes of its own, so the checks after reading also show that
    // they do not spill over to its neighbours.
    if (i == 1) g->SetAttr(own);
    set.Add(std::move(g));
  }
  set.SetCurrentIndex(3);
  const std::string path = dir.File("set.kgs");
  ASSERT_EQ(SaveGradSetFile(path, set), kPresetOk);
  EXPECT_EQ(set.FileName(), path);
  EXPECT_FALSE(set.Modified());

  const std::string bytes = TempDir::Read(path);
  EXPECT_EQ(test::Get16(bytes, 8), 2);
  EXPECT_EQ(test::Get16(bytes, 10), 4);     // the entry is not written
  EXPECT_EQ(test::Get32(bytes, 12), 0u);
  EXPECT_EQ(test::Get16(bytes, 16), 2);     // current 3 less the entry
  EXPECT_EQ(test::Get16(bytes, 18), 0);     // the entry's index
  // Names of 3, 4 and 5 bytes take 4, 4 and 8; two stops of 24 bytes.
  size_t at = 32, last = 0;
  // The four built-ins have 2, 2, 3 and 6 stops, hence 48, 48, 72 and 144 bytes. The size field
  // does not count the tag and itself, which is why each step to the next chunk adds 8.
  for (uint32_t expected : {28u + 4 + 48, 28u + 4 + 48, 28u + 8 + 72, 28u + 8 + 144}) {
    EXPECT_EQ(bytes.substr(at, 4), "KGRD");
    EXPECT_EQ(test::Get32(bytes, at + 4), expected);
    last = at;
    at += 8 + test::Get32(bytes, at + 4);
  }
  EXPECT_EQ(at, bytes.size());
  // The name starts 36 bytes into the chunk. The literal is split before the f because a hex
  // escape takes in every hex digit that follows, so "\x83f" would be read as one escape.
  EXPECT_EQ(bytes.substr(last + 36, 6), "\x83O\x83\x89\x83" "f");  // CP932

  CGradMngr back;
  ASSERT_EQ(LoadGradSetFile(path, back, false), kPresetOk);
  ASSERT_EQ(back.Count(), 4);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(back.GetItem(i)->Stops().Name(), names[i]);
    EXPECT_TRUE(back.GetItem(i)->Stops().Equals(set.GetItem(i + 1)->Stops()));
    EXPECT_EQ(back.GetItem(i)->Attr().OwnAttr, i == 1 ? 1 : 0);
  }
  EXPECT_EQ(back.GetItem(1)->Attr().Shape, kGradCircular);
  EXPECT_EQ(back.GetItem(1)->Attr().RepeatCount, 3);

  // With the entry current: flag bit 0 and current 0.
  set.SetCurrentIndex(0);
  ASSERT_EQ(SaveGradSetFile(path, set), kPresetOk);
  const std::string flagged = TempDir::Read(path);
  EXPECT_EQ(test::Get32(flagged, 12), 1u);
  EXPECT_EQ(test::Get16(flagged, 16), 0);
}

// Appending adds to the set and does not replace it, so the set keeps its own name and current
// index. It counts as modified because it no longer matches the file of that name.
TEST_F(SetFixture, AppendKeepsIndexesAndNameAndMarksModified) {
  CGradMngr source;
  source.AddBuiltIns();
  const std::string path = dir.File("three.kgs");
  ASSERT_EQ(SaveGradSetFile(path, source), kPresetOk);

  CGradMngr set;
  Fill(set);
  int notified = 0;
  set.SetChangeHandler([&](CGradMngr&) { ++notified; });
  ASSERT_EQ(LoadGradSetFile(path, set, true), kPresetOk);
  EXPECT_EQ(set.Count(), 6);
  EXPECT_EQ(set.CurrentIndex(), 1);
  EXPECT_EQ(set.FileName(), "keep");
  EXPECT_TRUE(set.Modified());
  // Only that the handler ran is checked; how often it runs during one load is left open.
  EXPECT_GT(notified, 0);
  // Two gradations were there before, so the file's four take indexes 2 to 5 and its fourth ends
  // up here.
  EXPECT_EQ(set.GetItem(5)->Stops().Name(), DefaultGradationName(4));
}

TEST_F(SetFixture, FailedSavesLeaveTheOldFileAndTheSet) {
  const std::string path = dir.File("old.kgs");
  TempDir::Write(path, "the old set");

  // This set holds nothing but the two-colour entry, which is not saved, so there is nothing to
  // write and no file may appear.
  CGradMngr empty(true);
  EXPECT_EQ(SaveGradSetFile(dir.File("none.kgs"), empty), kPresetNothing);
  EXPECT_FALSE(PresetFileExists(dir.File("none.kgs")));

  CGradMngr set;
  Fill(set);
  set.SetModified(true);
  // A gradation with an inactive stop after a good one fails part-way.
  auto bad = std::make_unique<CGradObj>();
  bad->Stops().SetStopColor(0, 0, 0x10000, 255);
  bad->Stops().SetStopColor(1, 0xFFFFFF, 0x10000, 255);
  // A copy of the good second stop with only Enabled cleared, so the switched-off stop is the one
  // thing that can make this gradation fail.
  TColorSlot off = *bad->Stops().GetStop(1);
  off.Enabled = 0;
  bad->Stops().SetStop(2, off);
  set.Add(std::move(bad));
  EXPECT_EQ(SaveGradSetFile(path, set), kPresetUnsupported);
  EXPECT_EQ(TempDir::Read(path), "the old set");
  EXPECT_EQ(set.FileName(), "keep");
  EXPECT_TRUE(set.Modified());
  // With the faulty gradation gone, the saves below can fail only by the size limit. The header
  // and first chunk already take more than 100 bytes: 32 + 8 + 28 + 48 = 116 before the name.
  set.Delete(2);

  {
    test::ScopedFileSizeLimit limit(100);
    EXPECT_EQ(SaveGradSetFile(path, set), kPresetShortWrite);
  }
  EXPECT_EQ(TempDir::Read(path), "the old set");
  // No partly written or temporary file may stay behind in the folder after a failure.
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"old.kgs"});
  EXPECT_TRUE(set.Modified());

  // The same failure through the dialog: the user's choice is the old file, and the code comes
  // back as a warning instead of a return value.
  host.fileDialogs.answers = {path};
  host.messages.warnings.clear();
  {
    test::ScopedFileSizeLimit limit(100);
    EXPECT_FALSE(set.SaveWithDialog());
  }
  ASSERT_EQ(host.messages.warnings.size(), 1u);
  EXPECT_EQ(host.messages.warnings[0], "グラデーション集の保存に失敗しました! (err=8)");
}

// Follows the search for the default file one step at a time. Each part takes away the place that
// the part before used, so the order matters: the settings, files and folders left by one part are
// the starting point of the next.
TEST_F(SetFixture, DialogsAndTheDefaultFile) {
  CGradMngr source;
  source.AddBuiltIns();
  const std::string saved = dir.File("picked.kgs");
  host.settings.WriteString("fileIO", "gradPath2", dir.Path());
  host.fileDialogs.answers = {saved};
  ASSERT_TRUE(source.SaveWithDialog());
  ASSERT_EQ(host.fileDialogs.calls.size(), 1u);
  EXPECT_EQ(host.fileDialogs.calls[0].kind, fkGradationSetSave);
  EXPECT_EQ(host.fileDialogs.calls[0].folder, dir.Path());

  CGradMngr set;
  // The one queued answer was used up by the save, and a dialog without an answer counts as
  // cancelled. That is why the answer is set again for the next call.
  EXPECT_FALSE(set.OpenWithDialog(false));  // cancelled
  host.fileDialogs.answers = {saved};
  ASSERT_TRUE(set.OpenWithDialog(false));
  EXPECT_EQ(host.fileDialogs.calls.back().kind, fkGradationSetOpen);
  EXPECT_EQ(set.Count(), 4);

  // The default file: the settings' file, then default.kgs in the settings'
  // folder, then in the installed preset folder; else the built-ins.
  CGradMngr a;
  host.settings.WriteString("fileIO", "gradFile2", saved);
  ASSERT_TRUE(a.LoadDefault(false));
  EXPECT_EQ(a.FileName(), saved);

  std::filesystem::copy_file(saved, dir.File("default.kgs"));
  host.settings.WriteString("fileIO", "gradFile2", dir.File("gone.kgs"));
  CGradMngr b;
  ASSERT_TRUE(b.LoadDefault(false));
  EXPECT_EQ(b.FileName(), dir.File("default.kgs"));
  // The search writes what it found back to the settings, so the missing file is replaced by the
  // one in use.
  EXPECT_EQ(host.settings.StringOr("fileIO", "gradFile2", ""), dir.File("default.kgs"));

  TempDir program;
  std::filesystem::create_directory(program.File("preset"));
  std::filesystem::copy_file(saved, program.File("preset/default.kgs"));
  TSystemFacts facts;
  facts.ProgramFolder = program.Path() + "/";
  MemorySettings store;
  // Loading from an empty store serves to hand the program folder to the application profile, from
  // which the installed preset folder is found. The profile is shared by the whole process, hence
  // the reset at the end of the test.
  AppProfile().LoadSettings(store, facts);
  host.settings.WriteString("fileIO", "gradFile2", "");
  host.settings.WriteString("fileIO", "gradPath2", dir.File("nowhere"));
  CGradMngr c;
  EXPECT_TRUE(c.LoadDefault(false));
  EXPECT_EQ(c.FileName(), program.File("preset/default.kgs"));
  EXPECT_EQ(host.settings.StringOr("fileIO", "gradPath2", ""), program.File("preset"));

  std::filesystem::remove(program.File("preset/default.kgs"));
  // Seven bytes are fewer than the header needs, so the file is found but cannot be loaded. The
  // argument of LoadDefault then decides: true falls back to the four built-ins, false fails and
  // leaves the set empty.
  TempDir::Write(program.File("preset/default.kgs"), "damaged");
  host.settings.WriteString("fileIO", "gradFile2", "");
  CGradMngr d;
  // A name set beforehand shows that the fallback drops it, since built-ins belong to no file.
  d.SetFileName("was");
  EXPECT_TRUE(d.LoadDefault(true));
  EXPECT_EQ(d.Count(), 4);
  EXPECT_EQ(d.CurrentIndex(), 0);
  EXPECT_EQ(d.FileName(), "");
  EXPECT_EQ(host.settings.StringOr("fileIO", "gradFile2", "?"), "");
  CGradMngr e;
  EXPECT_FALSE(e.LoadDefault(false));
  EXPECT_EQ(e.Count(), 0);
  AppProfile() = CAppProfile();
}

// The gradations a set starts with when no set file exists are named from
// the text tables of the language; a name read from a file is data and
// stays as it was written.
TEST_F(SetFixture, DefaultNamesComeFromTheTablesAndFileNamesStay) {
  struct Case {
    TLanguage language;
    const char* second;
  };
  const Case cases[] = {{TLanguage::Japanese, "\u30B0\u30E9\u30C7\u30FC\u30B7\u30E7\u30F3 2"},
                        {TLanguage::Chinese, "\u6E10\u53D8 2"}};
  for (const Case& c : cases) {
    // The language must be set before the built-ins are created, because they get their names from
    // the text tables at that point.
    ScopedLanguage language(c.language);
    CGradMngr set;
    // Both settings lead nowhere, so the load ends at the built-ins.
    host.settings.WriteString("fileIO", "gradFile2", dir.File("none.kgs"));
    host.settings.WriteString("fileIO", "gradPath2", dir.File("nowhere"));
    ASSERT_TRUE(set.LoadDefault(true));
    ASSERT_EQ(set.Count(), 4);
    EXPECT_EQ(set.GetItem(1)->Stops().Name(), c.second);
    for (int32_t i = 0; i < set.Count(); ++i)
      EXPECT_EQ(set.GetItem(i)->Stops().Name().find("untitled"), std::string::npos);
  }
  // A set written with the older default names reads them back as they are.
  ScopedLanguage language(TLanguage::Japanese);
  CGradMngr source;
  source.AddBuiltIns();
  source.GetItem(1)->Stops().SetName("untitled2");
  const std::string path = dir.File("named.kgs");
  ASSERT_EQ(SaveGradSetFile(path, source), kPresetOk);
  CGradMngr loaded;
  ASSERT_EQ(LoadGradSetFile(path, loaded, false), kPresetOk);
  EXPECT_EQ(loaded.GetItem(1)->Stops().Name(), "untitled2");
  EXPECT_EQ(loaded.GetItem(2)->Stops().Name(), DefaultGradationName(3));
}

// One set goes through the whole test, so the indexes build on each other: the two-colour entry at
// 0, built-ins 1 to 4 at their own numbers, and the gradation with its own attributes at 5.
TEST_F(SetFixture, CurrentDeleteAndDefaultAttributes) {
  host.settings.WriteInt("config", "gradType", kGradAngular);
  host.settings.WriteInt("config", "gradRepCnt", 0);
  CGradMngr set(true);
  TGradAttr d;
  set.GetDefaultAttr(d);
  EXPECT_EQ(d.Shape, kGradAngular);
  // The stored repeat count of 0 is raised to 1.
  EXPECT_EQ(d.RepeatCount, 1);
  EXPECT_EQ(set.SetCurrentIndex(5), 0);  // clamped
  set.AddBuiltIns();
  auto own = CreateBuiltInGradation(2);
  own->SetAttr({1, kGradCircular, 0, 0, 2});
  set.Add(std::move(own));
  set.SetCurrentIndex(3);
  // The new defaults reach the gradations without attributes of their own and are written to the
  // settings as well.
  set.SetDefaultAttr({0, kGradLinear, kGradMapBackAndForth, kGradRepeatEndless, 4});
  EXPECT_EQ(set.GetItem(0)->Attr().ColorMap, kGradMapBackAndForth);  // the entry holds the defaults
  EXPECT_EQ(set.GetItem(2)->Attr().RepeatCount, 4);
  EXPECT_EQ(set.GetItem(5)->Attr().Shape, kGradCircular);  // keeps its own
  EXPECT_EQ(host.settings.IntOr("config", "gradRep", -1), kGradRepeatEndless);

  ASSERT_TRUE(set.Delete(1));  // before the current one
  // Deleting in front of the current gradation lowers the index from 3 to 2, so that the third
  // built-in stays current. Deleting entry 0 below must keep it current in the same way.
  EXPECT_EQ(set.CurrentIndex(), 2);
  EXPECT_EQ(set.Current()->Stops().Name(), DefaultGradationName(3));
  ASSERT_TRUE(set.SetWorkingAttr({1, kGradAngular, 0, 0, 9}, true));
  EXPECT_EQ(set.WorkingCopy()->Attr().RepeatCount, 9);
  ASSERT_TRUE(set.Delete(0));  // the two-colour entry itself
  EXPECT_FALSE(set.HasTwoColorEntry());
  EXPECT_EQ(set.Current()->Stops().Name(), DefaultGradationName(3));
  set.SetCurrentIndex(set.Count() - 1);
  ASSERT_TRUE(set.Delete(set.Count() - 1));  // the current and last
  // The index must move back to the new last gradation, as the old one would now point past the
  // end.
  EXPECT_EQ(set.CurrentIndex(), set.Count() - 1);
}

// The stand-alone chunk routines that the gradient map uses.
TEST(GradationChunk, ReadsWhatItWroteAndRefusesWhatItCannotDraw) {
  // This test does not use the fixture and so needs a fake host of its own.
  fakes::ScopedFakeHost host;
  auto g = CreateBuiltInGradation(4);
  TMemoryStream stream;
  const TGradAttr attr{0, kGradAngular, 1, 1, 7};
  ASSERT_EQ(WriteGradationSafe(stream, g->Stops(), attr), kPresetOk);
  const int64_t length = stream.Position();
  stream.SetPosition(0);
  CColorSlotGroup stops;
  // Built-in 4 has six stops, so a leftover at index 8 would lie past its last one and make the
  // comparison below fail.
  stops.SetStopColor(8, 0, 1, 255);  // stale content is reset
  TGradAttr read;
  ASSERT_EQ(ReadGradation(stream, stops, read), kPresetOk);
  // Reading must stop exactly at the end of the chunk, so that a caller can go on with whatever
  // follows it in the stream.
  EXPECT_EQ(stream.Position(), length);
  EXPECT_TRUE(stops.Equals(g->Stops()));
  EXPECT_EQ(read.Shape, kGradAngular);
  EXPECT_EQ(read.RepeatCount, 7);

  CColorSlotGroup inactive;
  inactive.SetStopColor(0, 0, 1, 255);
  EXPECT_EQ(WriteGradationSafe(stream, inactive, attr), kPresetUnsupported);

  // Stops share the length by weight, and with a total of zero there is nothing to share it by.
  const TColorSlot zero = Stop(0, 0), other = Stop(0xFFFFFF, 0);
  struct Case {
    const char* what;
    std::string bytes;
    uint8_t code;
  };
  std::string nameTooLong = Chunk("abcdefgh", {zero, other}).b;
  // After the 28-byte head the chunk holds 8 bytes of name and 48 of stops, 56 in all, so a name
  // length of 60 runs past its end.
  nameTooLong[34] = 60;
  std::string tooSmall = Chunk("", {}).b;
  // 20 is less than the fixed head of 28 bytes, so the head itself would not fit in the chunk.
  tooSmall[4] = 20;
  const std::vector<Case> cases = {
      {"short", Chunk("a", {}).b.substr(0, 6), kPresetShortRead},
      {"tag", "KGRX" + Chunk("a", {}).b.substr(4), kPresetWrongMagic},
      {"beyond the stream", Chunk("a", {zero, other}).b.substr(0, 50), kPresetChunkTooLarge},
      {"size below the head", tooSmall, kPresetRecordTooLarge},
      {"name beyond the chunk", nameTooLong, kPresetRecordTooLarge},
      {"newer", Chunk("a", {zero, other}, -1, 2).b, kPresetNewerVersion},
      {"weights of zero", Chunk("a", {zero, other}).b, kPresetUnsupported},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TMemoryStream s;
    s.WriteExact(c.bytes.data(), static_cast<int64_t>(c.bytes.size()));
    s.SetPosition(0);
    EXPECT_EQ(ReadGradation(s, stops, read), c.code);
  }
}

}  // namespace
}  // namespace kp
