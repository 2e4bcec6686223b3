// The preferences model: what it shows of the settings and stores back,
// its enabling rules, "初期化", the start-up paths and the browse buttons.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "raster/app_profile.h"
#include "testing/raster/default_profile.h"
#include "testing/raster/fake_host.h"
#include "testing/raster/temp_dir.h"
#include "model/preferences.h"

namespace kp {
namespace {

// A preferences dialog is driven without its window here: settings go into a profile, a model
// built over it turns them into control values, and StoreSettings writes the controls back. The
// profile must be filled before the model is built, because the controls take their values at that
// point. Edits and Initialize stay in the controls until StoreSettings runs, while the folder of a
// successful browse goes into the profile at once. The fixture's profile, dialogs and memory are
// used by the model while it lives, so they are declared before it.
struct PreferencesFixture {
  CAppProfile profile = test::DefaultProfile();
  fakes::FakeFileDialogs dialogs;
  TPreferencesMemory memory;
};

// Each row puts a raw value in the settings, checks what the controls make of it, then stores with
// no edit. Storing is not neutral: an undo depth of 80 comes back as 50 and a shortcut mode of 2
// as -1, because the controls can't hold the original.
TEST(PreferencesModel, OkWithoutEditsRewritesTheSettings) {
  struct Row {
    const char* name;
    std::function<void(CAppProfile&)> stored;  // in the settings before
    // Runs between building the model and storing, so it sees the controls as first loaded.
    std::function<void(const TPreferencesModel&)> shown;
    std::function<void(const CAppProfile&)> after;  // after OK
  };
  const Row rows[] = {
      {"undo depth above the range", [](CAppProfile& p) { p.undoMax = 80; },
       [](const TPreferencesModel& m) { EXPECT_FLOAT_EQ(m.Undo.Value(), 50); },
       [](const CAppProfile& p) { EXPECT_EQ(p.undoMax, 50); }},
      {"grid below the range", [](CAppProfile& p) { p.gridW = 1; },
       [](const TPreferencesModel& m) { EXPECT_FLOAT_EQ(m.GridX.Value(), 2); },
       [](const CAppProfile& p) { EXPECT_EQ(p.gridW, 2); }},
      {"grid colour without alpha", [](CAppProfile& p) { p.GridColor = 0x00FF0000; },
       [](const TPreferencesModel& m) {
         // An alpha of zero is shown as 50 percent instead of invisible. Storing turns that into
         // 0.5 * 255 = 127.5, rounded up to 0x80.
         EXPECT_FLOAT_EQ(m.GridOpaque.Value(), 50);
         EXPECT_FLOAT_EQ(m.GridColour.rgb.r, 1);
       },
       [](const CAppProfile& p) { EXPECT_EQ(static_cast<uint32_t>(p.GridColor), 0x80FF0000u); }},
      {"opaque black grid", [](CAppProfile& p) { p.GridColor = static_cast<int32_t>(0xFF000000u); },
       [](const TPreferencesModel& m) { EXPECT_FLOAT_EQ(m.GridOpaque.Value(), 100); },
       [](const CAppProfile& p) { EXPECT_EQ(static_cast<uint32_t>(p.GridColor), 0xFF000000u); }},
      {"grid alpha 0x40 shown unrounded", [](CAppProfile& p) { p.GridColor = 0x4000FF00; },
       [](const TPreferencesModel& m) { EXPECT_NEAR(m.GridOpaque.Value(), 25.098f, 1e-3f); },
       [](const CAppProfile& p) { EXPECT_EQ(static_cast<uint32_t>(p.GridColor), 0x4000FF00u); }},
      {"PSD version 3", [](CAppProfile& p) { p.psdSaveVer = 3; },
       [](const TPreferencesModel& m) { EXPECT_EQ(m.PsdIndex, -1); },
       [](const CAppProfile& p) { EXPECT_EQ(p.psdSaveVer, 3); }},
      {"PSD version 7", [](CAppProfile& p) { p.psdSaveVer = 7; },
       [](const TPreferencesModel& m) { EXPECT_EQ(m.PsdIndex, -1); },
       [](const CAppProfile& p) { EXPECT_EQ(p.psdSaveVer, 3); }},
      {"PSD version 5", [](CAppProfile& p) { p.psdSaveVer = 5; },
       [](const TPreferencesModel& m) { EXPECT_EQ(m.PsdIndex, 1); },
       [](const CAppProfile& p) { EXPECT_EQ(p.psdSaveVer, 5); }},
      {"shortcut mode 2", [](CAppProfile& p) { p.ShortcutMode = 2; },
       [](const TPreferencesModel& m) { EXPECT_EQ(m.ShortcutIndex, -1); },
       [](const CAppProfile& p) { EXPECT_EQ(p.ShortcutMode, -1); }},
      {"shortcut mode 1", [](CAppProfile& p) { p.ShortcutMode = 1; },
       [](const TPreferencesModel& m) { EXPECT_EQ(m.ShortcutIndex, 1); },
       [](const CAppProfile& p) { EXPECT_EQ(p.ShortcutMode, 1); }},
      {"inverted settings", [](CAppProfile& p) { p.ToolFindNext = true, p.silentFileIO = true; },
       [](const TPreferencesModel& m) {
         // Both ticks mean the opposite of the setting behind them, so they are inverted once on
         // loading and again on storing.
         EXPECT_FALSE(m.ToolFindNextTick);
         EXPECT_FALSE(m.SaveConfirm);
       },
       [](const CAppProfile& p) {
         EXPECT_TRUE(p.ToolFindNext);
         EXPECT_TRUE(p.silentFileIO);
       }},
      {"file folders and auto size bits", [](CAppProfile& p) { p.FileIODir = 2, p.AutoSizeAdjust = 5; },
       [](const TPreferencesModel& m) {
         EXPECT_FALSE(m.PriorityFilePath);
         EXPECT_TRUE(m.ImageIOOtherPath);
         // AutoSizeAdjust is a sum of bits: 1 for AutoSize, 2 for only-event and 4 for
         // only-zoom-out. The stored 5 is 4 + 1, so the middle tick is off.
         EXPECT_TRUE(m.AutoSize);
         EXPECT_FALSE(m.AutoSizeOnlyEvent);
         EXPECT_TRUE(m.AutoSizeOnlyZoomOut);
       },
       [](const CAppProfile& p) {
         EXPECT_EQ(p.FileIODir, 2);
         EXPECT_EQ(p.AutoSizeAdjust, 5);
       }},
      {"cursors", [](CAppProfile& p) { p.DrawToolCursor = 2, p.OtherToolCursor = 1; },
       [](const TPreferencesModel& m) {
         // The tick knows two states, so a stored 2 counts as not fine and is written back as 0.
         // One cursor that is not fine is enough to keep the cursor path enabled.
         EXPECT_FALSE(m.DrawCursorFine);
         EXPECT_TRUE(m.OtherCursorFine);
         EXPECT_TRUE(m.CursorPathEnabled());
       },
       [](const CAppProfile& p) {
         EXPECT_EQ(p.DrawToolCursor, 0);
         EXPECT_EQ(p.OtherToolCursor, 1);
       }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // A fresh profile per row keeps one row's odd value from reaching the next.
    PreferencesFixture f;
    r.stored(f.profile);
    TPreferencesModel model(f.profile, f.dialogs, f.memory);
    r.shown(model);
    model.StoreSettings();
    r.after(f.profile);
  }
}

TEST(PreferencesModel, EditsReachTheSettingsOnlyOnStore) {
  PreferencesFixture f;
  TPreferencesModel model(f.profile, f.dialogs, f.memory);
  int shown = 0;
  model.OnControlsChanged = [&] { ++shown; };
  // The slider position is a fraction of the track, so 1.0 is the top of the undo range.
  model.MoveSlider(model.Undo, 1.0f);
  EXPECT_FLOAT_EQ(model.Undo.Value(), 50);
  model.GridY.Num.SetValue(100);
  // The number and the track follow each other. The range runs from 2 to 500, so 100 lies at 98 /
  // 498, about 0.197 of the track.
  EXPECT_FLOAT_EQ(model.GridY.Track, (100.0f - 2) / 498);
  EXPECT_EQ(shown, 2);
  model.AutoSize = false;
  model.AutoSizeOnlyEvent = model.AutoSizeOnlyZoomOut = true;
  // The enabling rules answer from the edited controls, with no store in between.
  EXPECT_FALSE(model.AutoSizeOptionsEnabled());
  model.UseLastFile = true;
  EXPECT_FALSE(model.StartupPathsEnabled());
  model.BrushGhost = false;
  EXPECT_FALSE(model.GhostCenterEnabled());
  model.DrawCursorFine = true;
  EXPECT_FALSE(model.CursorPathEnabled());
  // Also guards the check after the store: with a default depth of 50 that check would prove
  // nothing.
  EXPECT_NE(f.profile.undoMax, 50);
  model.StoreSettings();
  EXPECT_EQ(f.profile.undoMax, 50);
  EXPECT_EQ(f.profile.gridH, 100);
  // 2 for only-event plus 4 for only-zoom-out, with AutoSize's own 1 missing.
  EXPECT_EQ(f.profile.AutoSizeAdjust, 6);  // disabled ticks still count
  EXPECT_EQ(f.profile.DrawToolCursor, 1);
}

TEST(PreferencesModel, InitializeSetsControlsOnly) {
  PreferencesFixture f;
  f.profile.ToolFindNext = false;
  f.profile.undoMax = 20;
  f.profile.GridColor = 0x4000FF00;
  f.profile.brushFile = "/nowhere/a.pmt";
  TPreferencesModel model(f.profile, f.dialogs, f.memory);
  EXPECT_TRUE(model.ToolFindNextTick);
  model.Initialize();
  EXPECT_FALSE(model.ToolFindNextTick);
  EXPECT_FLOAT_EQ(model.Undo.Value(), 8);
  EXPECT_EQ(model.PsdIndex, 2);
  EXPECT_TRUE(model.StartupPaths[0].empty());
  // Initialize leaves the opacity alone: 0x40 is 64, and 64 / 255 is 25.098 percent.
  EXPECT_NEAR(model.GridOpaque.Value(), 25.098f, 1e-3f);  // unchanged
  EXPECT_EQ(f.profile.undoMax, 20);
  EXPECT_FALSE(f.profile.ToolFindNext);
  model.StoreSettings();
  // The tick that Initialize cleared is stored inverted, hence true.
  EXPECT_TRUE(f.profile.ToolFindNext);
  EXPECT_EQ(f.profile.undoMax, 8);
  EXPECT_EQ(f.profile.psdSaveVer, 6);
  EXPECT_EQ(f.profile.gridW, 32);
  // The colour was reset to black but the alpha was kept, so 0x4000FF00 loses its green and
  // nothing else.
  EXPECT_EQ(static_cast<uint32_t>(f.profile.GridColor), 0x40000000u);
  EXPECT_EQ(f.profile.FileIODir, 1);
  // All three auto size ticks are on: 1 + 2 + 4.
  EXPECT_EQ(f.profile.AutoSizeAdjust, 7);
  EXPECT_TRUE(f.profile.useRBtnColPicker);
  EXPECT_TRUE(f.profile.UseLastFile);
  EXPECT_TRUE(f.profile.brushFile.empty());
}

TEST(PreferencesModel, NormalizeStartupPath) {
  test::TempDir dir;
  // The files have to exist because the result depends on what is on disk; their content plays no
  // part.
  for (const char* name : {"set.pmt", "sw.aco", "sw.kpl", "c.cur", "Big.PMT"}) test::TempDir::Write(dir.File(name), "x");
  const struct {
    std::string text;
    // Selects the accepted extensions and the one to fall back on: .pmt for 3, .kpl for 5 and .cur
    // for 18. An accepted extension is not swapped, so c.ani gives an empty path although c.cur
    // exists, while c.bmp becomes c.cur.
    uint8_t kind;
    std::string stored;
  } rows[] = {
      {dir.File("set.txt"), 3, dir.File("set.pmt")},  // the kind's own extension, file exists
      {dir.File("set.pmt"), 3, dir.File("set.pmt")},
      {dir.File("Big.PMT"), 3, dir.File("Big.PMT")},  // any case
      {dir.File("gone.txt"), 3, ""},                  // no such file
      {dir.File("sw.aco"), 5, dir.File("sw.aco")},    // accepted as it is
      {dir.File("sw"), 5, dir.File("sw.kpl")},        // no extension
      {dir.File("c.ani"), 18, ""},
      {dir.File("c.bmp"), 18, dir.File("c.cur")},
      {"", 3, ""},
  };
  for (const auto& r : rows) EXPECT_EQ(NormalizeStartupPath(r.text, r.kind), r.stored) << r.text;

  // The same rule is now checked through StoreSettings, which applies it to the path controls.
  PreferencesFixture f;
  TPreferencesModel model(f.profile, f.dialogs, f.memory);
  model.UseLastFile = true;  // greyed, still stored
  model.StartupPaths[0] = dir.File("set.txt");
  model.StartupPaths[2] = dir.File("sw.aco");
  model.StartupPaths[3] = dir.File("missing.kgs");
  model.StoreSettings();
  EXPECT_EQ(f.profile.brushFile, dir.File("set.pmt"));
  EXPECT_EQ(f.profile.palFile, dir.File("sw.aco"));
  // A path whose file is missing is stored as empty, not kept as typed.
  EXPECT_EQ(f.profile.gradFile2, "");
}

TEST(PreferencesModel, BrowseButtons) {
  PreferencesFixture f;
  f.profile.brushFile = "/sets/old.pmt";
  f.profile.penPath = "/sets/";
  f.profile.tonePath = "/tones/";
  // The answers are used up in call order, and an empty one stands for a cancelled dialog.
  f.dialogs.answers = {"/picked/new.pmt", "", "/tones2/t.kts"};
  {
    TPreferencesModel model(f.profile, f.dialogs, f.memory);
    EXPECT_TRUE(model.BrowseStartupFile(0));
    EXPECT_EQ(model.StartupPaths[0], "/picked/new.pmt");
    EXPECT_FALSE(model.BrowseStartupFile(1));  // cancelled
    EXPECT_TRUE(model.BrowseStartupFile(4));
    // Cancel: the dialog ends without StoreSettings.
  }
  ASSERT_EQ(f.dialogs.calls.size(), 3u);
  EXPECT_EQ(f.dialogs.calls[0].kind, 3);
  EXPECT_EQ(f.dialogs.calls[0].initialName, "/sets/old.pmt");  // the setting, not the edit
  EXPECT_EQ(f.dialogs.calls[0].folder, "/sets/");
  EXPECT_EQ(f.dialogs.calls[1].kind, 4);
  // The first pick had already moved penPath to its own folder, and button 1 shares that folder
  // with button 0.
  EXPECT_EQ(f.dialogs.calls[1].folder, "/picked/");
  EXPECT_EQ(f.dialogs.calls[2].kind, 7);
  EXPECT_EQ(f.dialogs.calls[2].folder, "/tones/");
  // Without a store the picked file is lost, but the folders it was picked from stay in the
  // settings.
  EXPECT_EQ(f.profile.brushFile, "/sets/old.pmt");
  EXPECT_EQ(f.profile.penPath, "/picked/");
  EXPECT_EQ(f.profile.tonePath, "/tones2/");
}

TEST(PreferencesModel, CursorBrowseKeepsItsOwnStartFolder) {
  test::TempDir dir;
  test::TempDir::Write(dir.File("a.cur"), "x");
  PreferencesFixture f;
  TSystemFacts facts;
  facts.TempFolder = "/tmp/kp-user/";
  // Replaces the whole profile, so it must come before CursorFile is set. The known temporary
  // folder lets the test see at the end that browsing for a cursor left it alone.
  f.profile = test::DefaultProfile(facts);
  f.profile.CursorFile = dir.File("a.cur");
  f.dialogs.answers = {"/cursors/b.cur", "/other/c.cur"};
  TPreferencesModel model(f.profile, f.dialogs, f.memory);
  EXPECT_TRUE(model.BrowseCursorFile());
  EXPECT_EQ(model.CursorPath, "/cursors/b.cur");
  EXPECT_TRUE(model.BrowseCursorFile());
  ASSERT_EQ(f.dialogs.calls.size(), 2u);
  EXPECT_EQ(f.dialogs.calls[0].kind, kCursorFileKind);
  EXPECT_EQ(f.dialogs.calls[0].folder, dir.Path() + "/");
  EXPECT_EQ(f.dialogs.calls[0].initialName, "a.cur");
  // The second dialog follows the edited path, unlike the startup files, whose dialog opens with
  // the stored setting.
  EXPECT_EQ(f.dialogs.calls[1].folder, "/cursors/");
  EXPECT_EQ(f.dialogs.calls[1].initialName, "");  // b.cur does not exist
  EXPECT_EQ(f.profile.TempFolder(), "/tmp/kp-user/");
  // A path without a folder starts where the last browse ended.
  model.CursorPath = "plain.cur";
  // The recorded calls are not cleared, so the next one is found at index 2.
  f.dialogs.answers = {""};
  EXPECT_FALSE(model.BrowseCursorFile());
  EXPECT_EQ(f.dialogs.calls[2].folder, "/other/");
  EXPECT_EQ(model.CursorPath, "plain.cur");
}

}  // namespace
}  // namespace kp
