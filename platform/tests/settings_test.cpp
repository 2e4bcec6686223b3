// The settings object over the settings file, in a temporary folder: the
// defaults of an empty store, the clamps, a round trip of every value, the
// rewrite of the floating panel records, and damaged or wrong-typed values.
#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <string>
#include <variant>

#include "platform/settings_store.h"
#include "raster/app_profile.h"
#include "raster/prompter.h"
#include "model/tool_model.h"

using namespace kp;

namespace {

// Fixed facts about the machine, so that defaults and limits derived from them are known: the
// picture paths come from PicturesFolder, the preset paths from ProgramFolder, lastCP and lastLCID
// from the two numbers, and the largest main window from the screen size.
TSystemFacts TestFacts() {
  TSystemFacts f;
  f.UserLCID = 1041;
  f.AnsiCodePage = 932;
  f.MachineSpeed = 4.0e9;
  f.ScreenWidth = 1920;
  f.ScreenHeight = 1080;
  f.ProgramFileName = "kestrelpad";
  f.ProgramFolder = "/opt/kp/";
  f.TempFolder = "/home/u/.cache/kp/temp/";
  f.PicturesFolder = "/home/u/Pictures/";
  return f;
}

std::string ReadFile(const std::string& path) {
  QFile f(QString::fromStdString(path));
  // A file that cannot be opened reads as an empty string, so a comparison with the expected text
  // fails instead of stopping the test.
  return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}

// Returns void because ASSERT_TRUE needs that. A failed assertion leaves only this helper, and the
// calling test runs on with the failure recorded.
void WriteFile(const std::string& path, const std::string& text) {
  QFile f(QString::fromStdString(path));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(text.data(), qint64(text.size()));
}

// Gives each test its own temporary folder in the place of the user's configuration folder. The
// folder and everything in it go when dir_ is destroyed, so no test sees another's settings.
class SettingsFile : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  std::string Folder() const { return dir_.path().toStdString(); }
  std::string Path() const { return Folder() + "/Hollowbyte/Kestrelpad4 Zarvo.ini"; }
  // Writes the text as the settings file, as a user or a damaged disk might.
  void WriteIni(const std::string& text) {
    // The folder must exist before the file can be opened for writing, and in a new temporary
    // folder nothing has made it yet.
    ASSERT_TRUE(QDir().mkpath(dir_.path() + "/Hollowbyte"));
    WriteFile(Path(), text);
  }
  // Opens a store of its own and lets it go on return, so the profile handed back has to carry its
  // values in its own fields. Tests that wrote through another store sync it first, or this would
  // read the older file.
  CAppProfile Load() {
    QtSettingsStore store(Folder());
    CAppProfile p;
    p.LoadSettings(store, TestFacts());
    return p;
  }

  QTemporaryDir dir_;
};

using Expected = std::variant<int64_t, double, std::string>;
// One expected value. The type held by the variant chooses the read call in ReadThrough, so a
// float setting must be listed as 640.0, not 640.
struct Default {
  const char* section;
  std::string name;
  Expected value;
};

// Reads a value as the engine does, through the profile's settings seam.
Expected ReadThrough(ISettings& s, const Default& d) {
  if (std::holds_alternative<double>(d.value)) {
    // NaN equals nothing, itself included, so a read that reports success without setting the
    // value still fails the comparison. The marker values of the two other branches serve the same
    // end.
    double v = NAN;
    EXPECT_TRUE(s.ReadDouble(d.section, d.name, v)) << d.name;
    return v;
  }
  if (std::holds_alternative<std::string>(d.value)) {
    std::string v = "<missing>";
    EXPECT_TRUE(s.ReadString(d.section, d.name, v)) << d.name;
    return v;
  }
  // Whole numbers and truth values are both read as 32-bit integers and then widened with their
  // sign. That is why the table writes the GridColor default as int32_t(0x80000000u): the unsigned
  // form would be a different, positive number.
  int32_t v = -12345;
  EXPECT_TRUE(s.ReadInt(d.section, d.name, v)) << d.name;
  return int64_t(v);
}

}  // namespace

TEST_F(SettingsFile, AnEmptyStoreGivesEveryDefault) {
  CAppProfile p = Load();
  // The store behind the seam is empty, so a name the profile does not know finds no value there
  // and the read reports failure.
  MemorySettings unused;
  CProfileSettings seam(p, unused);
  const std::string pictures = "/home/u/Pictures/", preset = "/opt/kp/preset";
  // The groups of regular names are added by the loops further down. A new setting needs a line
  // here or in a loop, because the number of lines is compared with the number of values in the
  // profile.
  std::vector<Default> table = {
      {"fileIO", "loadPath", pictures}, {"fileIO", "savePath", pictures}, {"fileIO", "eventPath", pictures},
      {"fileIO", "palPath", preset}, {"fileIO", "tonePath", preset},
      {"fileIO", "gradPath2", preset}, {"fileIO", "penPath", preset},
      {"fileIO", "palFile", ""}, {"fileIO", "toneFile", ""}, {"fileIO", "gradFile2", ""},
      {"fileIO", "nibFile", ""}, {"fileIO", "brushFile", ""},
      {"fileIO", "FileIODir", 1}, {"fileIO", "pictLoadExtIdx", 1}, {"fileIO", "eventLoadExtIdx", 1},
      {"fileIO", "silentFileIO", 0}, {"fileIO", "jpegUseProgressive", 0},
      {"fileIO", "jpegUseSmooth", 0}, {"fileIO", "jpegValSmooth", 0}, {"fileIO", "jpegQType", 1},
      {"fileIO", "jpegQuality", 90}, {"fileIO", "jpegQVHigh", 100}, {"fileIO", "jpegQHigh", 90},
      {"fileIO", "jpegQStd", 75}, {"fileIO", "jpegQLow", 50}, {"fileIO", "psdSaveVer", 6},
      {"fileIO", "psdSaveFlags", 0},
      {"config", "appVerID", 0}, {"config", "lastCP", 932}, {"config", "lastLCID", 1041},
      {"config", "gridW", 32}, {"config", "gridH", 32}, {"config", "GridColor", int32_t(0x80000000u)},
      {"config", "undoMax", 8}, {"config", "fillLimit", 20}, {"config", "fillTarget", 0},
      {"config", "wandLimit", 20}, {"config", "wandTarget", 0}, {"config", "fillAntiAlias", 0},
      {"config", "wandAntiAlias", 0}, {"config", "gradType", 0}, {"config", "gradMap", 0},
      {"config", "gradRep", 0}, {"config", "gradRepCnt", 1}, {"config", "ignoreTablet", 0},
      {"config", "eventWait", 0}, {"config", "tabletType", 0}, {"config", "rgbPalBarFixed", 1},
      {"config", "useRBtnColPicker", 1}, {"config", "useAutoScroll", 0},
      {"config", "useFilePreview", 1}, {"config", "useZoomAntialias", 1},
      {"config", "showScrollBar", 0}, {"config", "titleFullpath", 0}, {"config", "mouseMBtnFunc", 0},
      {"config", "opaquePaint", 1.0}, {"config", "opaqueAreaFill", 1.0},
      {"config", "opaqueSeedFill", 1.0}, {"config", "opaqueGradate", 1.0},
      {"config", "opaqueDraw", 1.0}, {"config", "opaqueLine", 1.0}, {"config", "opaqueFont", 1.0},
      {"config", "DrawToolMode", 0}, {"config", "AutoFreeHand", 0}, {"config", "ShortcutMode", 0},
      {"config", "UseLastFile", 1}, {"config", "PresetSaveAsQuit", 0},
      {"config", "DrawToolAutoSave", 0}, {"config", "DrawToolCursor", 0},
      {"config", "OtherToolCursor", 0}, {"config", "CursorFile", ""}, {"config", "BrushGhost", 0},
      {"config", "ShowGhostCenter", 1}, {"config", "UseGrabCtrl", 1}, {"config", "CellExchange", 0},
      {"config", "AutoSizeAdjust", 7}, {"config", "PlayAntiOff", 1}, {"config", "ForceDispParam", 0},
      {"config", "RotZoomDblClk", 1}, {"config", "RotGrabDblClk", 1}, {"config", "ToolFindNext", 1},
      {"config", "UseVertSlider", 1}, {"config", "ToolSubMode", 0},
      {"color", "fgCol", 0}, {"color", "bgCol", 0xFFFFFF},
      {"window", "mainWinX", -1}, {"window", "mainWinY", -1}, {"window", "mainWinW", -1},
      {"window", "mainWinH", -1}, {"window", "mainWinMax", 1}, {"window", "childWinMax", 0},
      {"window", "fontDlgX", -1}, {"window", "fontDlgY", -1}, {"window", "fontDlgW", -1},
      {"window", "fontDlgH", -1}, {"window", "ToolFormVisible", 1}, {"window", "ToolFormX", -1},
      {"window", "ToolFormY", -1}, {"window", "ToolFormWidth", -1}, {"window", "ToolFormHeight", -1},
      {"window", "NavigatorContains", -1}, {"window", "PreviewCounterRotate", 0},
      {"window", "OptionListDblClick", 0}, {"window", "ColorSampler", 3},
      {"window", "SwathListType", -1}, {"window", "BrushListType", -1},
      {"window", "LayerListType", -1}, {"window", "MaskListType", -1},
      {"window", "EventCapacity", -1}, {"window", "LoupeMagnification", 2},
      {"window", "LoupeCenter", 1}, {"window", "LoupeStroking", 1},
      {"font", "face", ""}, {"font", "point", 0}, {"font", "charset", -1}, {"font", "spacing", 0},
      {"font", "leading", 0}, {"font", "italic", 0}, {"font", "bold", 0}, {"font", "vertical", 0},
      {"font", "underline", 0}, {"font", "strikeout", 0}, {"font", "useFont", 1},
      {"font", "usePreview", 1},
  };
  for (const char* n : {"PopBrushListWidth", "PopBrushListHeight", "PopPenNibListWidth",
                        "PopPenNibListHeight", "PopGradListWidth", "PopGradListHeight",
                        "PopToneListWidth", "PopToneListHeight", "PopBrushListType",
                        "PopPenNibListType", "PopGradListType", "PopToneListType",
                        "PopGradPrevType", "PopTonePrevType", "EdtBrushListType",
                        "EdtPenNibListType", "EdtGradListType", "EdtToneListType"})
    table.push_back({"window", n, -1});
  // Each of the six paper presets has the same five values under numbered names, "unit0" to
  // "unit5" and so on.
  for (int n = 0; n < 6; ++n) {
    const std::string i = std::to_string(n);
    table.push_back({"paper", "unit" + i, 0});
    table.push_back({"paper", "dpi" + i, 72});
    table.push_back({"paper", "w" + i, 640.0});
    table.push_back({"paper", "h" + i, 480.0});
    table.push_back({"paper", "transparent" + i, 0});
  }
  // Every dockable view has five placement values that default to -1, while its Visible value
  // defaults to 1 and so has a loop of its own.
  for (const char* view : kDockViewNames)
    for (const char* field : {"ParentForm", "ParentPane", "ViewIndex", "Width", "Height"})
      table.push_back({"window", std::string(view) + field, -1});
  for (const char* view : kDockViewNames) table.push_back({"window", std::string(view) + "Visible", 1});

  // Checks every line, then the size of the table. The extra 1 in that comparison stands for
  // appPath, which has no line because it is not read.
  for (const Default& d : table) EXPECT_EQ(ReadThrough(seam, d), d.value) << d.section << "/" << d.name;
  // Every value of fixed name has its line above (the floating forms aside).
  EXPECT_EQ(table.size() + 1, p.Values().size()) << "appPath is never read";

  EXPECT_EQ(p.FloatFormCount, 0);
  EXPECT_TRUE(p.EnableLabelDrag && p.EnableLabelDblClick);
  // A slow machine has the plain zoomed view by default.
  TSystemFacts slow = TestFacts();
  // The table above expects useZoomAntialias to be 1 at a speed of 4.0e9; at 1.0e9 the default
  // turns to false.
  slow.MachineSpeed = 1.0e9;
  MemorySettings empty;
  CAppProfile q;
  q.LoadSettings(empty, slow);
  EXPECT_FALSE(q.useZoomAntialias);
}

TEST_F(SettingsFile, StoredValuesOutOfRangeReadClamped) {
  struct Case {
    const char* section;
    const char* name;
    int32_t stored, read;
  };
  // Each row stores a raw number and names the one expected after loading. For mainWinW, 50 is
  // raised to 200 and 5000 is cut to the screen width of 1920, but -1 passes unchanged although it
  // lies below 200, as it is also the default. For psdSaveVer the range is 3 to 7.
  const Case cases[] = {
      {"fileIO", "jpegQuality", 150, 100}, {"fileIO", "jpegQuality", -3, 0},
      {"fileIO", "jpegValSmooth", 101, 100}, {"fileIO", "jpegQType", 9, 4},
      {"fileIO", "jpegQLow", -1, 0},        {"fileIO", "psdSaveVer", 9, 7},
      {"fileIO", "psdSaveVer", 1, 3},       {"config", "mouseMBtnFunc", 12, 10},
      {"config", "mouseMBtnFunc", -2, 0},   {"window", "mainWinW", 50, 200},
      {"window", "mainWinW", -1, -1},       {"window", "mainWinW", 5000, 1920},
      {"window", "mainWinH", 0, 200},       {"window", "mainWinH", 4000, 1080},
  };
  for (const Case& c : cases) {
    {
      // The inner block syncs and closes this store before Load opens another on the same file.
      QtSettingsStore store(Folder());
      store.WriteInt(c.section, c.name, c.stored);
      ASSERT_TRUE(store.Sync());
    }
    CAppProfile p = Load();
    MemorySettings unused;
    CProfileSettings seam(p, unused);
    // The fallback -999 is expected by no row, so a value missing from the profile cannot pass as
    // a clamped one.
    EXPECT_EQ(seam.IntOr(c.section, c.name, -999), c.read) << c.name << " stored as " << c.stored;
  }
}

// Every value written is read back as it was: integers, booleans, floats
// (as doubles) and strings of any text the settings file could garble.
TEST_F(SettingsFile, WriteThenReadKeepsEveryValueAndType) {
  // These hold characters with a meaning of their own in a settings file, such as separators,
  // quotes, comment signs and backslashes, as well as text outside ASCII. The index added below
  // makes every string different, so two mixed-up keys would show.
  const std::string strings[] = {"C:\\a, b", "@Variant(x)", "日本語のフォルダ/", " lead and trail ",
                                 "semi;colon=eq", "quote\"s", "#hash", ""};
  CAppProfile a = Load();
  int i = 0;
  // Fills each field through its pointer in the value list, so a setting added to the profile is
  // covered without a change here.
  for (CAppProfile::TValue& v : a.Values()) {
    ++i;
    // A clamped value must stay in its range, or loading would change it: with limits 0 and 100
    // and i = 105, the result is 0 + 105 % 101 = 4. The other integers are spread over both signs,
    // from negative for i up to 75 to positive from 76 on.
    if (auto* f = std::get_if<int32_t*>(&v.field))
      **f = v.clamped ? v.lo + i % (v.hi - v.lo + 1) : i * 7919 - 600000;
    else if (auto* f = std::get_if<bool*>(&v.field))
      **f = v.intDefault == 0;
    else if (auto* f = std::get_if<float*>(&v.field))
      **f = 0.1f * float(i) + 1.0e-7f;
    else if (auto* f = std::get_if<std::string*>(&v.field); f && !v.neverRead)
      **f = strings[i % std::size(strings)] + std::to_string(i);
  }
  // Set after the loop to have the top bit on: as a signed number this is -2130771968, which must
  // survive as text.
  a.GridColor = int32_t(0x80FF0000u);
  // The panes of all forms lie one after another in a single array. Form 0 has one pane and form 1
  // has two, so panes 0 to 2 are in use.
  a.FloatFormCount = 2;
  a.FloatForms[0] = {1, true, 10, 20, 300, 400};
  a.FloatForms[1] = {2, false, -5, 6, 70, 80};
  a.FloatPanes[0] = {0, 0, 3, 1, true};
  a.FloatPanes[1] = {1, 0, 2, 0, false};
  a.FloatPanes[2] = {1, 1, 1, -1, true};

  struct stat before {};
  {
    QtSettingsStore store(Folder());
    a.SaveSettings(store);
    ASSERT_TRUE(store.Sync());
    ASSERT_EQ(::stat(Path().c_str(), &before), 0);
    a.SaveSettings(store);
    // A key the profile does not use, which gives the second Sync something that differs from the
    // file on disk.
    store.WriteInt("config", "touched", 1);
    ASSERT_TRUE(store.Sync());
  }
  // Writing into the existing file would keep its inode number, while a new file put in its place
  // has another. With a rename, a reader finds either the old file or the complete new one.
  struct stat after {};
  ASSERT_EQ(::stat(Path().c_str(), &after), 0);
  EXPECT_NE(before.st_ino, after.st_ino) << "a new file renamed over the old one";

  CAppProfile b = Load();
  std::vector<CAppProfile::TValue> va = a.Values(), vb = b.Values();
  // The comparison goes by position, so both lists must have the same length and order.
  ASSERT_EQ(va.size(), vb.size());
  for (size_t k = 0; k < va.size(); ++k) {
    const auto& x = va[k];
    const auto& y = vb[k];
    // These values have no round trip through their own field: they are written from another
    // source, not read, or not written. The checks after the loop look at several of them in the
    // store itself.
    if (x.writeFrom || x.neverRead || x.neverWritten) continue;
    std::visit(
        [&](auto* fx) {
          // std::get throws if the two fields at one position differ in type, so a mismatch cannot
          // pass unnoticed.
          auto* fy = std::get<std::remove_cvref_t<decltype(fx)>>(y.field);
          EXPECT_EQ(*fx, *fy) << x.section << "/" << x.name;
        },
        x.field);
  }
  EXPECT_EQ(b.FloatFormCount, 2);
  EXPECT_EQ(b.FloatForms[1].X, -5);
  EXPECT_FALSE(b.FloatForms[1].Visible);
  EXPECT_EQ(b.FloatPanes[2].ActiveView, -1);
  EXPECT_TRUE(b.FloatPanes[2].Collapse);

  // Written from elsewhere than their fields: the version, and the code page
  // and locale of this run.
  QtSettingsStore store(Folder());
  // Read straight from the store, because the fields of a loaded profile would not show what was
  // written under these names.
  EXPECT_EQ(store.IntOr("config", "appVerID", 0), kSettingsVersion);
  EXPECT_EQ(store.IntOr("config", "lastCP", 0), 932);
  EXPECT_EQ(store.StringOr("fileIO", "appPath", ""), "/opt/kp/");
  EXPECT_FALSE(store.ValueExists("fileIO", "psdSaveFlags"));
  double d = 0;
  ASSERT_TRUE(store.ReadDouble("paper", "w0", d));
  EXPECT_EQ(d, double(a.paper[0].w)) << "a float is stored as the double it widens to";
}

TEST_F(SettingsFile, PsdSaveFlagsAreReadButNeverWrittenBack) {
  WriteIni("[fileIO]\npsdSaveFlags=5\n");
  CAppProfile p = Load();
  EXPECT_EQ(p.psdSaveFlags, 5);
  p.psdSaveFlags = 9;
  QtSettingsStore store(Folder());
  // The store still holds the 5 from the file. With the key removed first, finding it after the
  // save could only mean that SaveSettings wrote it.
  store.DeleteValue("fileIO", "psdSaveFlags");
  p.SaveSettings(store);
  EXPECT_FALSE(store.ValueExists("fileIO", "psdSaveFlags"));
}

// Shrinking the floating layout must also remove the old records, since saving only the smaller
// set would leave the former keys in the file.
TEST_F(SettingsFile, WindowRewriteDeletesStaleFloatingFormsAndPanes) {
  {
    CAppProfile p = Load();
    p.FloatFormCount = 3;
    p.FloatForms[0].PaneCount = 2;
    p.FloatForms[1].PaneCount = 2;
    p.FloatForms[2].PaneCount = 1;
    QtSettingsStore store(Folder());
    p.SaveSettings(store);
    ASSERT_TRUE(store.Sync());
    // The forms have 2 + 2 + 1 = 5 panes, numbered 0 to 4, so this is a key of the last one. It
    // proves the larger layout was in the file before the shrink is tried.
    ASSERT_TRUE(store.ValueExists("window", "FloatPane4Collapse"));
  }
  CAppProfile p = Load();
  ASSERT_EQ(p.FloatFormCount, 3);
  p.FloatFormCount = 1;
  p.FloatForms[0].PaneCount = 1;
  QtSettingsStore store(Folder());
  p.SaveSettings(store);
  ASSERT_TRUE(store.Sync());
  EXPECT_EQ(store.IntOr("window", "FloatFormCount", -1), 1);
  EXPECT_TRUE(store.ValueExists("window", "FloatForm0Height"));
  EXPECT_TRUE(store.ValueExists("window", "FloatPane0ViewCount"));
  // After the second save only form 0 and pane 0 remain. The names are samples from forms 1 and 2
  // and panes 1 to 4, with a different field each time.
  for (const char* stale : {"FloatForm1PaneCount", "FloatForm1Visible", "FloatForm2Width",
                            "FloatPane1ParentForm", "FloatPane2Collapse", "FloatPane4ActiveView"})
    EXPECT_FALSE(store.ValueExists("window", stale)) << stale;
}

// The recent files: newest first under "1".."9"; a shorter list deletes the
// keys beyond it, and a damaged file's gaps, empty paths and repeats are
// skipped on reading.
TEST_F(SettingsFile, RecentFilesRoundTripAndShrink) {
  {
    CAppProfile p = Load();
    EXPECT_TRUE(p.fileMRU.empty());
    p.fileMRU = {"/a/one.kpi", "/b/two.png", "/c/three.kpi"};
    QtSettingsStore store(Folder());
    p.SaveSettings(store);
    ASSERT_TRUE(store.Sync());
  }
  {
    CAppProfile p = Load();
    EXPECT_EQ(p.fileMRU, (std::vector<std::string>{"/a/one.kpi", "/b/two.png", "/c/three.kpi"}));
    // With one entry left, keys "2" and "3" have to be deleted, or the next start would bring the
    // dropped files back.
    p.fileMRU.resize(1);
    QtSettingsStore store(Folder());
    p.SaveSettings(store);
    ASSERT_TRUE(store.Sync());
    EXPECT_FALSE(store.ValueExists("fileMRU", "2"));
    EXPECT_FALSE(store.ValueExists("fileMRU", "3"));
  }
  // Key 2 is absent, 3 is empty and 5 repeats 1, yet reading goes on past each of them to 9. Key
  // 10 lies outside the range and is left out, which gives /x, /y and /z.
  WriteIni("[fileMRU]\n1=/x.kpi\n3=\n4=/y.kpi\n5=/x.kpi\n9=/z.kpi\n10=/beyond.kpi\n");
  EXPECT_EQ(Load().fileMRU, (std::vector<std::string>{"/x.kpi", "/y.kpi", "/z.kpi"}));
}

// Counts beyond the records the object holds are cut down to them; values of
// the wrong type read as their defaults; nothing fails.
TEST_F(SettingsFile, DamagedCountsAndWrongTypedValuesGiveDefaults) {
  // Asks for 40 forms with 10 panes each, far more than the profile can hold. Each pane stores its
  // own number as its view count, so pane 15 can be recognised afterwards.
  std::string ini = "[window]\nFloatFormCount=40\n";
  for (int i = 0; i < 40; ++i) {
    ini += "FloatForm" + std::to_string(i) + "PaneCount=10\n";
    ini += "FloatPane" + std::to_string(i) + "ViewCount=" + std::to_string(i) + "\n";
  }
  // Every value here but opaqueFont and savePath is unusable for its field. A bad number is not
  // repaired: 1.5 is not cut to 1, and the word true is not taken as 1.
  ini += "mainWinX=left\n[config]\nundoMax=abc\ngridW=99999999999\nfillLimit=1.5\n"
         "ignoreTablet=true\nopaquePaint=fast\nopaqueLine=1e300\nopaqueDraw=nan\n"
         "opaqueFont=0.25\n[paper]\nw0=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x1)\n"
         "[fileIO]\nloadPath=/a, /b\nsavePath=12\n";
  WriteIni(ini);
  CAppProfile p = Load();
  EXPECT_EQ(p.FloatFormCount, 16);
  EXPECT_EQ(p.FloatForms[0].PaneCount, 10);
  // The forms share 16 panes. Form 0 takes its 10, form 1 gets the 6 that are left, and every
  // later form gets 0, so the counts can never lead past the end of the pane array.
  EXPECT_EQ(p.FloatForms[1].PaneCount, 6);
  EXPECT_EQ(p.FloatForms[2].PaneCount, 0);
  EXPECT_EQ(p.FloatForms[15].PaneCount, 0);
  EXPECT_EQ(p.FloatPanes[15].ViewCount, 15);
  EXPECT_EQ(p.mainWinX, -1);
  EXPECT_EQ(p.undoMax, 8);
  EXPECT_EQ(p.gridW, 32) << "beyond 32 bits";
  EXPECT_EQ(p.fillLimit, 20);
  EXPECT_FALSE(p.ignoreTablet);
  EXPECT_EQ(p.opaquePaint, 1.0f);
  // 1e300 is a valid double but too large for the float field, so the default is used instead of
  // infinity.
  EXPECT_EQ(p.opaqueLine, 1.0f) << "beyond the float range";
  EXPECT_EQ(p.opaqueDraw, 1.0f);
  // The one good opacity among the damaged ones is kept: each value falls back to its default by
  // itself.
  EXPECT_EQ(p.opaqueFont, 0.25f);
  EXPECT_EQ(p.paper[0].w, 640.0f);
  EXPECT_EQ(p.loadPath, "/home/u/Pictures/") << "a list is no path";
  // Any single piece of text is accepted for a string setting, even one that looks like a number.
  EXPECT_EQ(p.savePath, "12");

  // Negative counts read as none.
  WriteIni("[window]\nFloatFormCount=-3\n");
  EXPECT_EQ(Load().FloatFormCount, 0);
  WriteIni("[window]\nFloatFormCount=1\nFloatForm0PaneCount=-7\n");
  EXPECT_EQ(Load().FloatForms[0].PaneCount, 0);
}

TEST_F(SettingsFile, DamagedFileGivesAllDefaultsWithOneWarningAndIsReplacedAtSave) {
  // The section header without its closing bracket makes the whole file count as damaged.
  // undoMax=3 stands before it and could be read, but must not be used.
  WriteIni("[config]\nundoMax=3\n[window\ngridW=64\n");
  ScriptedPrompter prompter;
  // Installed before the loading, because the warning goes to whichever prompter is installed at
  // that moment.
  ScopedPrompter installed(prompter);
  CAppProfile p;
  {
    QtSettingsStore store(Folder());
    EXPECT_TRUE(store.Damaged());
    LoadAppSettings(p, store, TestFacts());
    EXPECT_EQ(p.undoMax, 8) << "nothing of a damaged file is used";
    ASSERT_EQ(prompter.prompts.size(), 1u);
    EXPECT_EQ(prompter.prompts[0].kind, ScriptedPrompter::pkWarning);
    EXPECT_NE(prompter.prompts[0].text.find("path = " + Path()), std::string::npos);
    // The damaged text is kept unchanged beside the settings file, so the save that follows does
    // not destroy what the user had.
    EXPECT_EQ(ReadFile(Path() + ".damaged"), "[config]\nundoMax=3\n[window\ngridW=64\n");
    // 5 is neither the 3 of the damaged file nor the default 8, so reading it back proves that it
    // came from this save.
    p.undoMax = 5;
    p.SaveSettings(store);
    EXPECT_TRUE(store.Sync());
  }
  QtSettingsStore again(Folder());
  EXPECT_FALSE(again.Damaged());
  EXPECT_EQ(again.IntOr("config", "undoMax", 0), 5);
}

// Render and viewer runs read the settings and leave the folder as it was:
// a damaged file stays in place, unused, and nothing is written or removed.
TEST_F(SettingsFile, ReadOnlyStoreNeverTouchesTheFolder) {
  const std::string damaged = "[config]\nundoMax=3\n[window\ngridW=64\n";
  WriteIni(damaged);
  ScriptedPrompter prompter;
  ScopedPrompter installed(prompter);
  CAppProfile p;
  {
    // Damage is still detected and its values are still refused, but in this mode no copy is made
    // and the file is not replaced.
    QtSettingsStore store(Folder(), QtSettingsStore::Access::kReadOnly);
    EXPECT_TRUE(store.Damaged());
    LoadAppSettings(p, store, TestFacts());
    EXPECT_EQ(p.undoMax, 8) << "nothing of a damaged file is used";
    p.undoMax = 5;
    // Saving to a read-only store is allowed and does nothing, and Sync still reports success, so
    // the calling code needs no separate path for such runs.
    p.SaveSettings(store);
    EXPECT_FALSE(store.ValueExists("config", "undoMax"));
    EXPECT_TRUE(store.Sync());
  }
  EXPECT_EQ(ReadFile(Path()), damaged);
  EXPECT_FALSE(std::filesystem::exists(Path() + ".damaged"));

  WriteIni("[config]\nundoMax=3\n");
  {
    QtSettingsStore store(Folder(), QtSettingsStore::Access::kReadOnly);
    EXPECT_FALSE(store.Damaged());
    EXPECT_EQ(store.IntOr("config", "undoMax", 0), 3);
    // Neither the write nor the deletion shows even within the same store: the value stays the 3
    // that was read from the file.
    store.WriteInt("config", "undoMax", 6);
    store.DeleteValue("config", "undoMax");
    EXPECT_EQ(store.IntOr("config", "undoMax", 0), 3);
  }
  EXPECT_EQ(ReadFile(Path()), "[config]\nundoMax=3\n");
}

TEST_F(SettingsFile, TheStoreLiesInTheConfigFolderGiven) {
  EXPECT_EQ(QtSettingsStore(Folder()).FilePath(), Path());
  // The variable belongs to the whole process, so its old value is kept and put back for the tests
  // that run later.
  const QByteArray old = qgetenv("XDG_CONFIG_HOME");
  qputenv("XDG_CONFIG_HOME", dir_.path().toUtf8());
  EXPECT_EQ(QtSettingsStore::UserConfigFolder(), Folder());
  // A store made without a folder takes the user's configuration folder, which the variable has
  // just moved to the temporary one.
  EXPECT_EQ(QtSettingsStore().FilePath(), Path());
  // A null array means the variable was not set at all, which differs from being set to nothing.
  // Only in the first case is it removed again.
  if (old.isNull())
    qunsetenv("XDG_CONFIG_HOME");
  else
    qputenv("XDG_CONFIG_HOME", old);
}

TEST(AppProfile, VersionStepAndToolOpacities) {
  struct Step {
    int32_t stored;
    bool keepsGradationFile;
  };
  // The limit lies between 10 and 11: a profile stored with a version below 11 loses its gradation
  // file name, a later one keeps it. The version number ends at the current one in every case,
  // even from 20.
  for (Step s : {Step{0, false}, Step{10, false}, Step{11, true}, Step{20, true}}) {
    CAppProfile p;
    p.appVerID = s.stored;
    p.gradFile2 = "set.kgs";
    p.ApplyVersionStep();
    EXPECT_EQ(p.appVerID, kSettingsVersion);
    EXPECT_EQ(p.gradFile2.empty(), !s.keepsGradationFile) << s.stored;
  }
  // Opacities are stored by the tool's opacity category.
  CAppProfile p;
  // Modes 11 and 13 share one field. Each mode stores a different number, for example 0.25 + 0.13
  // = 0.38 for mode 13, and is checked at once, before a later row can overwrite the shared field.
  const struct {
    int32_t mode;
    float CAppProfile::*field;
  } modes[] = {{0, &CAppProfile::opaquePaint},    {4, &CAppProfile::opaqueSeedFill},
               {10, &CAppProfile::opaqueDraw},    {11, &CAppProfile::opaqueAreaFill},
               {13, &CAppProfile::opaqueAreaFill}, {12, &CAppProfile::opaqueLine},
               {14, &CAppProfile::opaqueFont},    {19, &CAppProfile::opaqueGradate}};
  for (const auto& m : modes) {
    p.SetToolOpacity(m.mode, 0.25f + float(m.mode) / 100);
    EXPECT_EQ(p.*m.field, 0.25f + float(m.mode) / 100) << m.mode;
  }
  // A copy to compare with: modes without an opacity of their own must leave all the fields listed
  // above unchanged.
  const CAppProfile before = p;
  for (int32_t other : {1, 2, 3, 5, 15, 18, 20, 33}) p.SetToolOpacity(other, 0.5f);
  for (const auto& m : modes) EXPECT_EQ(p.*m.field, before.*m.field);
  // Through the tools: the seed fill stores "opaqueSeedFill"; "opaqueDraw"
  // and "opaqueLine" belong to no tool and stay unwritten.
  CAppProfile tools;
  // Both fields start at a value the loop does not store, so they keep 0.125 only if no tool's
  // category leads to them.
  tools.opaqueDraw = tools.opaqueLine = 0.125f;
  for (int32_t tool = 0; tool < kToolCount; ++tool)
    tools.SetToolOpacity(OpacityCategoryOfTool(tool), 0.75f);
  EXPECT_EQ(tools.opaqueSeedFill, 0.75f);
  EXPECT_EQ(tools.opaqueGradate, 0.75f);
  EXPECT_EQ(tools.opaqueDraw, 0.125f);
  EXPECT_EQ(tools.opaqueLine, 0.125f);
}

// The engine reads its settings through Settings(); with the profile behind
// it, it sees the values as the program changed them, and writes cannot
// reach the facts (the temporary folder above all).
TEST(AppProfile, TheEngineSeesTheLiveProfile) {
  MemorySettings store;
  // The profile has no such value, so the seam has to pass the question on to the store behind it.
  store.WriteInt("penSetting", "MIN", 3);
  CAppProfile p;
  p.LoadSettings(store, TestFacts());
  CProfileSettings seam(p, store);
  // Starts from a copy of the current services and changes only the settings, so everything else
  // the engine asks of its host works as before.
  HostServices services = CurrentHost();
  services.settings = &seam;
  const HostServices previous = InstallHost(services);

  // Changed after loading and not saved anywhere. The seam must read the field itself, as the
  // store holds no undoMax and the fallback is 8.
  p.undoMax = 3;
  p.titleFullpath = true;
  EXPECT_EQ(Settings().IntOr("config", "undoMax", 8), 3);
  EXPECT_TRUE(Settings().BoolOr("config", "titleFullpath", false));
  Settings().WriteInt("config", "gridW", 48);
  EXPECT_EQ(p.gridW, 48);
  // 1024.5 can be held exactly by a float, so the comparison needs no tolerance after the
  // narrowing from double.
  Settings().WriteDouble("paper", "h2", 1024.5);
  EXPECT_EQ(p.paper[2].h, 1024.5f);
  double d;
  EXPECT_FALSE(Settings().ReadDouble("config", "undoMax", d)) << "an integer is no float";
  EXPECT_EQ(Settings().IntOr("penSetting", "MIN", 0), 3) << "other values come from the store";
  // The write is accepted without an error but changes nothing: the program folder stays the one
  // given in the facts.
  Settings().WriteString("fileIO", "appPath", "/elsewhere/");
  EXPECT_EQ(p.ProgramFolder(), "/opt/kp/");
  EXPECT_EQ(p.TempFolder(), "/home/u/.cache/kp/temp/");

  // The installed services point to seam, which ends with this test, so the former ones must be
  // put back. The checks above are all EXPECT, which do not return early, so a failed one cannot
  // skip this line.
  InstallHost(previous);
}
