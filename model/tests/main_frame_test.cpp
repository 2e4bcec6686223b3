/*
 * Checks the frame's decisions apart from any real window: where a key goes, which status panel a
 * point hits and what its click does, the panel texts, and the window and recent file lists. The
 * key tests build a TKeyFacts, hand it to the routing functions with two recording handlers, and
 * then read the counters and the returned answer. The status bar, window and recent file tests
 * mostly compare plain inputs with tables of expected results. The font alias test is different:
 * it changes a process-wide setting and the disk, so it must put both back.
 */
#include "model/main_frame.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "paint/font_faces.h"
#include "raster/host.h"
#include "raster/language.h"

using namespace kp;

namespace {

constexpr int kKeyA = 'A', kKeyTab = 0x09, kKeyS = 'S';

// The handlers record what reached them.
struct RecordingShortcuts final : IShortcutKeyHandler {
  bool answer = false;
  int calls = 0;
  // Starts at -1, a value that the modifiers used here cannot give, so a handler that was not
  // called shows.
  int32_t lastModifiers = -1;
  bool HandleShortcutKey(int, int32_t modifiers) override {
    ++calls;
    lastModifiers = modifiers;
    return answer;
  }
};
struct RecordingDocument final : IDocumentKeyHandler {
  bool keyAnswer = false, sysAnswer = false;
  int keys = 0, sysKeys = 0, cursorRefreshes = 0;
  // The comma operator counts the call first and then returns the preset answer, so the count
  // rises even when the answer is false.
  bool HandleDocumentKey(int, bool) override { return ++keys, keyAnswer; }
  bool HandleSysKey(int, bool) override { return ++sysKeys, sysAnswer; }
  void RefreshCursor() override { ++cursorRefreshes; }
};

// The plain case that the tests start from: a key aimed at the main window, with every other fact
// left at its default.
TKeyFacts MainKey(int key) {
  TKeyFacts f;
  f.key = key;
  f.mainWindowTarget = true;
  return f;
}

}  // namespace

// Each row changes one or two facts of the plain key, so a failing row points at the rule that
// broke. Rows that set two facts at once test which fact wins: a busy document beats an edit with
// the focus, and a floating panel makes up for a target that is not the main window.
TEST(KeyRouting, DecisionTable) {
  struct Row {
    const char* what;
    TKeyFacts facts;
    TKeyRoute route;
  };
  // Takes the facts by value, so a row's change stays in its own copy and the shared key a is the
  // same for every row.
  auto with = [](TKeyFacts f, auto change) { change(f); return f; };
  const TKeyFacts a = MainKey(kKeyA);
  const Row rows[] = {
      {"a key to the frame", a, TKeyRoute::Dispatch},
      {"busy document", with(a, [](auto& f) { f.documentBusy = true; }), TKeyRoute::Busy},
      {"busy wins over an edit", with(a, [](auto& f) { f.documentBusy = true; f.focus = TFocusClass::Edit; }),
       TKeyRoute::Busy},
      {"another window", with(a, [](auto& f) { f.mainWindowTarget = false; }), TKeyRoute::NotOurs},
      {"floating panel", with(a, [](auto& f) { f.mainWindowTarget = false; f.floatPanelTarget = true; }),
       TKeyRoute::Dispatch},
      {"first press in an edit", with(a, [](auto& f) { f.floatPanelTarget = true; f.focus = TFocusClass::Edit; }),
       TKeyRoute::StaysInFocus},
      {"repeat in an edit", with(a, [](auto& f) { f.focus = TFocusClass::Edit; f.autoRepeat = true; }),
       TKeyRoute::Dispatch},
      {"a memo does not keep keys", with(a, [](auto& f) { f.focus = TFocusClass::Memo; }), TKeyRoute::Dispatch},
      {"Ctrl+Tab in a page control",
       with(MainKey(kKeyTab), [](auto& f) { f.focus = TFocusClass::PageControl; f.modifiers = kModCtrl; }),
       TKeyRoute::StaysInFocus},
      {"Tab alone in a page control",
       with(MainKey(kKeyTab), [](auto& f) { f.focus = TFocusClass::PageControl; }), TKeyRoute::Dispatch},
      {"Ctrl+S in a page control",
       with(MainKey(kKeyS), [](auto& f) { f.focus = TFocusClass::PageControl; f.modifiers = kModCtrl; }),
       TKeyRoute::Dispatch},
  };
  for (const Row& row : rows) EXPECT_EQ(RouteKeyDown(row.facts), row.route) << row.what;
}

TEST(KeyRouting, DocumentAnswerReplacesTheShortcutsAndTheCursorFollows) {
  RecordingShortcuts shortcuts;
  RecordingDocument document;
  TKeyFacts f = MainKey(kKeyS);
  f.modifiers = kModCtrl | kModShift;

  // Without a document the shortcut handler's answer stands.
  shortcuts.answer = true;
  // The null document leaves just the shortcut handler to answer, and its true comes back
  // unchanged.
  EXPECT_TRUE(HandleKeyDown(f, shortcuts, nullptr));
  EXPECT_EQ(shortcuts.lastModifiers, kModCtrl | kModShift);
  // With one, the document's answer replaces it, both ways.
  EXPECT_FALSE(HandleKeyDown(f, shortcuts, &document));
  // The answers are now swapped. Before, the shortcut said true and the document false; now it is
  // the other way round, and the result follows the document both times.
  shortcuts.answer = false;
  document.keyAnswer = true;
  EXPECT_TRUE(HandleKeyDown(f, shortcuts, &document));
  // Three calls reached the shortcuts, one of them without a document, so the document counts two.
  // The shortcut handler runs even when its answer is going to be replaced.
  EXPECT_EQ(shortcuts.calls, 3);
  EXPECT_EQ(document.keys, 2);
  // The frame's own keys leave the cursor alone; a first press on a floating
  // panel refreshes it, its repeats do not.
  EXPECT_EQ(document.cursorRefreshes, 0);
  f.mainWindowTarget = false;
  f.floatPanelTarget = true;
  HandleKeyDown(f, shortcuts, &document);
  f.autoRepeat = true;
  HandleKeyDown(f, shortcuts, &document);
  // Two panel keys were dispatched, the second as a repeat, and one refresh came of them.
  EXPECT_EQ(document.cursorRefreshes, 1);

  // Not dispatched: no handler sees the key.
  f.documentBusy = true;
  EXPECT_FALSE(HandleKeyDown(f, shortcuts, &document));
  // Three frame keys and two panel keys make five; the busy key added none.
  EXPECT_EQ(shortcuts.calls, 5);

  // Key up: the cursor, never handled.
  EXPECT_FALSE(HandleKeyUp(&document));
  EXPECT_EQ(document.cursorRefreshes, 2);
}

// The order is the reverse of the ordinary keys: the document is asked first, and its true ends
// the matter before the shortcuts are called.
TEST(KeyRouting, SystemKeysGoToTheDocumentFirst) {
  RecordingShortcuts shortcuts;
  RecordingDocument document;
  const TKeyFacts f = MainKey(kKeyA);
  document.sysAnswer = true;
  EXPECT_TRUE(HandleSysKeyDown(f, shortcuts, &document));
  EXPECT_EQ(shortcuts.calls, 0);
  document.sysAnswer = false;
  shortcuts.answer = true;
  EXPECT_TRUE(HandleSysKeyDown(f, shortcuts, &document));
  EXPECT_TRUE(HandleSysKeyDown(f, shortcuts, nullptr));
  // The shortcuts were reached twice, once after the document declined and once because there was
  // no document.
  EXPECT_EQ(shortcuts.calls, 2);
}

// The fixed panels take 64 + 64 + 128 + 32 + 80 + 112 = 480 pixels, so a bar of 800 leaves 320 for
// panel 3. The rows probe both sides of a border: 63 still belongs to panel 0 and 64 opens panel
// 1, so a left edge counts as inside and a right edge does not.
TEST(StatusBar, PanelAtPointHitsEachPanelAndNothingBeside) {
  constexpr int32_t kWidth = 800, kHeight = 20;
  // Panel 3 takes the width the six fixed panels leave: 320 here.
  struct Row {
    int32_t x;
    uint8_t panel;
    TRectXYWH rect;
  };
  const Row rows[] = {
      {0, 0, {0, 0, 64, kHeight}},       {63, 0, {0, 0, 64, kHeight}},
      {64, 1, {64, 0, 64, kHeight}},     {200, 2, {128, 0, 128, kHeight}},
      {256, 3, {256, 0, 320, kHeight}},  {575, 3, {256, 0, 320, kHeight}},
      {576, 4, {576, 0, 32, kHeight}},   {620, 5, {608, 0, 80, kHeight}},
      {799, 6, {688, 0, 112, kHeight}},
  };
  for (const Row& row : rows) {
    TRectXYWH rect;
    EXPECT_EQ(PanelAtPoint({row.x, 5}, kWidth, kHeight, &rect), row.panel) << row.x;
    EXPECT_EQ(rect, row.rect) << row.x;
  }
  // 799 was the last pixel of panel 6, so 800 is already outside. The null rectangle shows that a
  // caller may ask for the panel alone.
  for (int32_t x : {-1, 800, 5000}) EXPECT_EQ(PanelAtPoint({x, 5}, kWidth, kHeight, nullptr), kNoPanel);
  // A bar narrower than the fixed panels: panel 3 has no width, 4 follows 2.
  EXPECT_EQ(StatusPanelWidths(300)[3], 0);
  // Panels 0 to 2 end at 64 + 64 + 128 = 256. With panel 3 at zero width, pixel 256 is the first
  // of panel 4.
  EXPECT_EQ(PanelAtPoint({256, 0}, 300, kHeight, nullptr), 4);
}

// The flag matters for panel 0, which gives its popup only when it is true, while panels 5 and 6
// give theirs with it false. A point beside the panels, passed as kNoPanel, must be accepted and
// do nothing.
TEST(StatusBar, ClicksByPanel) {
  EXPECT_EQ(PanelClickAction(0, false), TPanelClick::Nothing);
  EXPECT_EQ(PanelClickAction(0, true), TPanelClick::Popup);
  EXPECT_EQ(PanelClickAction(2, false), TPanelClick::Nothing);
  EXPECT_EQ(PanelClickAction(3, true), TPanelClick::Nothing);
  EXPECT_EQ(PanelClickAction(4, false), TPanelClick::ReopenTablet);
  EXPECT_EQ(PanelClickAction(5, false), TPanelClick::Popup);
  EXPECT_EQ(PanelClickAction(6, false), TPanelClick::Popup);
  EXPECT_EQ(PanelClickAction(kNoPanel, true), TPanelClick::Nothing);
}

// The memory figures are 64-bit: 5 GiB does not wrap to a small figure.
TEST(StatusBar, TextsInBothLanguages) {
  // 5 GiB cut to 32 bits would be 1 GiB, which is why the undo row uses this size.
  constexpr uint64_t kGiB = uint64_t(1) << 30;
  // A lambda and not a stored list, because the texts must be made anew under the language in
  // force at each call.
  const auto texts = [&] {
    return std::vector<std::string>{
        AngleText(30),
        AngleText(0),
        AngleText(-12.34),
        ZoomText(100),
        ZoomText(33.333),
        MemoryText(TMemoryLabel::Total, 1024),
        MemoryText(TMemoryLabel::Total, 1025),
        MemoryText(TMemoryLabel::Layers, 1048576),
        MemoryText(TMemoryLabel::Layers, 1048577),
        MemoryText(TMemoryLabel::Undo, 1073741824),
        MemoryText(TMemoryLabel::Undo, 5 * kGiB),
        MemoryText(TMemoryLabel::Total, 0),
        CanvasSizeText(800, 600),
        TabletStateText(true),
        TabletStateText(false),
        TabletTypeText(0),
        CoordinateModeText(true),
        CoordinateModeText(false),
    };
  };
  // The angle is shown with its sign turned, and zero must not come out as minus zero. A memory
  // unit changes only above its limit: 1024 bytes stay in bytes while 1025 become 1.00 KB, and
  // 1048576 are still 1024.00 KB.
  const std::vector<std::string> ja = {
      "-30.0 °", "0.0 °", "12.3 °", "100.0 %", "33.3 %",
      "使用メモリ : 1024 Bytes", "使用メモリ : 1.00 KB", "レイヤ : 1024.00 KB",
      "レイヤ : 1.00 MB", "アンドゥ : 1024.00 MB", "アンドゥ : 5.00 GB", "使用メモリ : 0 Bytes",
      "800 × 600 px", "On", "Off", "タブレット 1", "タブレット座標", "OS 座標",
  };
  const std::vector<std::string> zh = {
      "-30.0 °", "0.0 °", "12.3 °", "100.0 %", "33.3 %",
      "内存使用 : 1024 字节", "内存使用 : 1.00 KB", "图层 : 1024.00 KB",
      "图层 : 1.00 MB", "撤销 : 1024.00 MB", "撤销 : 5.00 GB", "内存使用 : 0 字节",
      "800 × 600 px", "开", "关", "数位板 1", "数位板坐标", "系统坐标",
  };
  {
    // Each language lives in its own block, so the first scope has ended before the second begins.
    ScopedLanguage language(TLanguage::Japanese);
    EXPECT_EQ(texts(), ja);
  }
  {
    ScopedLanguage language(TLanguage::Chinese);
    EXPECT_EQ(texts(), zh);
  }
}

TEST(StatusBar, SizePanelByModeAndHints) {
  ScopedLanguage language(TLanguage::Japanese);
  // The last three figures are the total, the layers and the undo memory. 3000 / 1024 is 2.93 and
  // 2048 / 1024 is 2.00, so mixing up two fields would show in the text.
  const TSizeFacts doc{640, 480, 3000, 2048, uint64_t(6) << 30};
  EXPECT_EQ(SizePanelText(0, &doc), "640 × 480 px");
  EXPECT_EQ(SizePanelText(1, &doc), "使用メモリ : 2.93 KB");
  EXPECT_EQ(SizePanelText(2, &doc), "レイヤ : 2.00 KB");
  EXPECT_EQ(SizePanelText(3, &doc), "アンドゥ : 6.00 GB");
  // An unknown mode and a missing document both give an empty text and not a failure.
  EXPECT_EQ(SizePanelText(9, &doc), "");
  EXPECT_EQ(SizePanelText(0, nullptr), "");

  // The split is at the first bar only, so later bars stay in the long part. Without a bar the
  // whole hint is used, and a bar at the end gives an empty text.
  EXPECT_EQ(LongHint("Short|The long part|more"), "The long part|more");
  EXPECT_EQ(LongHint("No bar"), "No bar");
  EXPECT_EQ(LongHint("Short|"), "");
}

TEST(WindowList, AtMostNineTheActiveCheckedFoundWithoutCase) {
  std::vector<std::string> captions;
  for (int i = 1; i <= 11; ++i) captions.push_back("Doc" + std::to_string(i));
  // The active index counts from zero, so 4 ticks Doc5.
  const auto entries = WindowListEntries(captions, 4);
  ASSERT_EQ(entries.size(), 9u);
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].caption, captions[i]);
    EXPECT_EQ(entries[i].checked, i == 4) << i;
  }
  // The active one beyond the list checks none.
  for (const auto& e : WindowListEntries(captions, 10)) EXPECT_FALSE(e.checked);

  // The search covers all eleven captions, beyond the nine that the list shows, and gives a
  // zero-based index. The whole caption must match, so Doc alone finds nothing.
  EXPECT_EQ(FindWindowCaption(captions, "doc3"), 2);
  EXPECT_EQ(FindWindowCaption(captions, "DOC11"), 10);
  EXPECT_EQ(FindWindowCaption(captions, "Doc"), -1);
  EXPECT_EQ(FindWindowCaption({}, "Doc1"), -1);
}

TEST(RecentFiles, NewestFirstOnceAndAtMostNine) {
  std::vector<std::string> files;
  // Ten additions to a list of nine push out the oldest, /f1, which leaves /f2 at the back.
  for (int i = 1; i <= 10; ++i) AddRecentFile(files, "/f" + std::to_string(i));
  ASSERT_EQ(files.size(), 9u);
  EXPECT_EQ(files.front(), "/f10");
  EXPECT_EQ(files.back(), "/f2");
  // A file already in the list moves to the front: the size stays nine and no second entry
  // appears.
  AddRecentFile(files, "/f5");
  EXPECT_EQ(files.size(), 9u);
  EXPECT_EQ(files[0], "/f5");
  EXPECT_EQ(std::count(files.begin(), files.end(), "/f5"), 1);
  // An empty name is ignored and does not displace the newest file.
  AddRecentFile(files, "");
  EXPECT_EQ(files[0], "/f5");
}

TEST(DataFolder, NamesTheInstalledFontAliasFile) {
  // The alias file is shared by the whole process, so its value is kept here and put back at the
  // end for the tests that follow.
  const std::string before = FontAliasFile();
  // The seed and a local address go into the name to make a clash with another run's folder
  // unlikely.
  const auto folder = std::filesystem::temp_directory_path() /
                      ("kp_data_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                       "_" + std::to_string(reinterpret_cast<uintptr_t>(&before)));
  std::filesystem::create_directories(folder / "fonts");
  // No alias file there yet: nothing changes.
  EXPECT_FALSE(UseDataFolderFontAliases(folder.string()));
  EXPECT_EQ(FontAliasFile(), before);
  // The temporary stream is destroyed at the end of the statement, which closes the file before
  // the next call looks for it.
  std::ofstream(folder / "fonts" / "kestrelpad-fonts.conf") << "<fontconfig/>\n";
  // The slash at the end must not show in the resulting path.
  EXPECT_TRUE(UseDataFolderFontAliases(folder.string() + "/"));
  EXPECT_EQ(FontAliasFile(), (folder / "fonts" / "kestrelpad-fonts.conf").string());
  EXPECT_FALSE(UseDataFolderFontAliases(""));
  // The setting goes back before the folder is removed, so it does not name a deleted file.
  SetFontAliasFile(before);
  std::filesystem::remove_all(folder);
}
