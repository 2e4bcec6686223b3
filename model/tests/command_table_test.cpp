/*
 * Checks the command table, and the functions that read it, against expected values written out by
 * hand. Names are the common key: FindCommand turns a name into a row, UpdateCommand turns a row
 * and a TCommandState into enabled and checked flags, and the dispatcher runs a bound handler when
 * that row is enabled. The expected lists are full copies, so adding, moving or renaming a command
 * means changing the category counts, the ordered row list and, if a menu shows it, the flattened
 * menu string. Tests that compare translated captions must set the language first. The last tests
 * cover the helpers for shortcut texts and status popups, which need no command state.
 */
#include "model/command_table.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "filters/filter_commands.h"
#include "raster/language.h"
#include "raster/texts.h"
#include "model/shortcut_text.h"

namespace kp {
namespace {

// Walks the table once, counting rows per category and collecting names, then compares the totals.
// A command moved between categories leaves the size at 207 but changes two counts, so both checks
// are needed to tell a move from an addition.
TEST(CommandTable, RowsCategoriesAndNamesAreThoseOfTheMainWindow) {
  std::map<std::string, int> counts;
  std::set<std::string> names;
  for (const TCommandEntry& cmdEntry : CommandTable()) {
    ++counts[cmdEntry.category];
    // The second member of insert's result is false when the name is already in the set, so a
    // duplicate fails here and is printed. Names must be unique because handlers and menu items
    // refer to commands by name alone.
    EXPECT_TRUE(names.insert(cmdEntry.name).second) << cmdEntry.name;
    // Compares addresses, not contents: FindCommand has to return a pointer to the table's own
    // element. A lookup that returned a pointer to an equal copy would fail.
    EXPECT_EQ(FindCommand(cmdEntry.name), &cmdEntry);
  }
  // The maps are compared whole, so a row with a new or differently spelled category adds a key
  // and fails even if the other counts are right. The keys are case-sensitive and must match the
  // table's spelling, including "Image" and "obsolute". The five rows with an empty category are
  // the help, web, about and language commands.
  const std::map<std::string, int> expected{{"file", 14},  {"edit", 12},   {"Image", 11}, {"layer", 26},
                                            {"select", 16}, {"filter", 42}, {"view", 18},  {"event", 17},
                                            {"window", 25}, {"obsolute", 21}, {"", 5}};
  EXPECT_EQ(counts, expected);
  // The eleven counts above add up to this number: 14+12+11+26+16+42+18+17+25+21+5 = 207. Change
  // both together.
  EXPECT_EQ(CommandTable().size(), 207u);
}

// Looks up chosen rows by name and checks the finished caption, with run-time names filled in and
// any key suffix added. The later row-by-row test compares the stored text instead, so the same
// command can have two different expected captions.
TEST(CommandTable, CaptionsAndShortcutsReadAsTheMenusShowThem) {
  // The object needs a name: an unnamed temporary would be destroyed at the end of this statement,
  // before any caption is read.
  ScopedLanguage japanese(TLanguage::Japanese);
  struct Row {
    const char* name;
    const char* caption;
    const char* shortcut;
  };
  // Order does not matter here, since each row is found by name. ActEditFill, ActEditDelete and
  // ActEventPause carry their keys after a tab inside the caption and have an empty shortcut. So
  // "Insert" is text shown in the menu, not a key stored in the row's shortcut field.
  const Row rows[] = {
      {"ActFileNew", "新規作成(&N)...", "Ctrl+N"},
      {"ActFileNewFromCB", "クリップボードから新規作成(&B)", "Shift+Ctrl+V"},
      {"ActEventOpen", "イベントを開く(&E)...", "Ctrl+Alt+O"},
      {"ActFileClose", "閉じる(&C)", "Ctrl+F4"},
      {"ActFileSaveAs", "名前をつけて保存(&A)...", "Shift+Ctrl+S"},
      {"ActEventSaveAs", "イベントを保存(&V)...", "Ctrl+Alt+S"},
      {"ActFilePrint", "印刷(&P)...", "Ctrl+Alt+P"},
      {"ActFileExit", "終了(&X)", "Ctrl+Q"},
      {"ActEditFill", "塗りつぶし(&F)\tInsert", ""},
      {"ActEditDelete", "消去(&D)\tBackSpace, Delete", ""},
      {"ActEditOpt", "環境設定(&N)...", "Ctrl+K"},
      {"ActImgSize", "画像サイズ(&S)...", "Ctrl+Alt+C"},
      {"ActImgRot270", "90度回転(反時計回り)(&0)", ""},
      {"ActLyrNew", "新規レイヤ(&N)...", "Shift+Ctrl+N"},
      {"ActLyrSelNew", "選択部分を分離(&W)", "Shift+Ctrl+J"},
      {"ActLyrGroupO", "リンク解除(&U)", "Shift+Ctrl+G"},
      {"ActViewCurLyr", "選択レイヤ以外隠す(&A)", ""},
      {"ActSelInvert", "選択範囲を反転(&I)", "Shift+Ctrl+I"},
      {"ActMaskTrimOut", "表示範囲外を削除(&T)", ""},
      {"actFilterMono", "グレースケール(&G)", "Shift+Ctrl+U"},
      {"actFilterRot180", "180°回転(&1)", ""},
      {"ActFilterRepeat", "フィルタの再実行(&L)", "Ctrl+F"},
      {"ActViewZoomI", "拡大表示(&Z)", "Ctrl++"},
      {"ActViewZoomO", "縮小表示(&M)", "Ctrl+-"},
      {"ActViewAA", "アンチエイリアス表示(&N)", "F9"},
      {"ActEventPause", "イベント再生の一時停止(&P)\tEnter", ""},
      {"ActEventStep", "ステップ再生(&S)", "Ctrl+Enter"},
      {"ActEventStop", "イベント再生の中止(&O)...", "Shift+Ctrl+Enter"},
      {"ActEventWait0", "ウェイトなし(&N)", ""},
      {"actShowToolBox", "ツール(&T)", "Ctrl+0"},
      {"actShowSelectWindow", "マスク(&M)", "Ctrl+9"},
      {"actOpenHtmlHelp", "Kestrelpad ヘルプ(&H)...", "F1"},
      {"actAboutBox", "Kestrelpad について(&A)...", ""},
      {"actLyrNewStd", "Standard", ""},
      {"actFilterContrast", "Blightness/Contrast...", ""},
  };
  for (const Row& row : rows) {
    const TCommandEntry* cmdEntry = FindCommand(row.name);
    // An ASSERT rather than an EXPECT, because the next lines dereference the pointer. A name
    // missing from the table ends the test here with that name in the message.
    ASSERT_NE(cmdEntry, nullptr) << row.name;
    EXPECT_EQ(CommandCaption(*cmdEntry), row.caption) << row.name;
    EXPECT_EQ(ShortCutText(cmdEntry->shortcut), row.shortcut) << row.name;
  }
  // Every action with a shortcut is one of the rows above or a filter or
  // panel command: no two actions share a key.
  std::set<uint16_t> keys;
  // Rows without a shortcut hold 0 and are skipped; otherwise the second such row would count as a
  // clash. The encoded value is compared, modifiers included, so Ctrl+N and Shift+Ctrl+N are
  // different keys.
  for (const TCommandEntry& cmdEntry : CommandTable())
    if (cmdEntry.shortcut) EXPECT_TRUE(keys.insert(cmdEntry.shortcut).second) << cmdEntry.name;
  // The stored text is "%s &Online..." and the site name takes the place of %s when the caption is
  // built. The expected value calls MakerSiteName too, so a change of that name does not break the
  // test.
  EXPECT_EQ(CommandCaption(*FindCommand("actWebHomePage")), std::string(MakerSiteName()) + " &Online...");
  // Both languages give every shown row a caption with its accelerator.
  for (TLanguage language : {TLanguage::Japanese, TLanguage::Chinese}) {
    // Built anew on each pass, inside the lifetime of the outer Japanese object, so the captions
    // in the inner loop are read in the language of this pass.
    ScopedLanguage scoped(language);
    // Rows without a text id are left out because their raw caption is not translated, for example
    // "Multiple". Hidden rows are left out because they may lack an accelerator. A caption such as
    // that of actShowToneWindow has no ampersand, so that row passes only if one of the two
    // conditions excludes it.
    for (const TCommandEntry& cmdEntry : CommandTable())
      if (cmdEntry.caption != kNoText && !(cmdEntry.flags & kCmdHidden))
        EXPECT_NE(CommandCaption(cmdEntry).find('&'), std::string::npos) << cmdEntry.name;
  }
}

// Every row as the main window's action list has it: name, category, the
// caption's text before any run-time formatting or suffix, and the shortcut.
TEST(CommandTable, EveryRowHasItsCategoryCaptionAndShortcut) {
  // The stored texts are looked up through Text in the current language, so Japanese has to be in
  // force for the whole loop below.
  ScopedLanguage japanese(TLanguage::Japanese);
  struct Row {
    const char* name;
    const char* category;
    const char* caption;
    const char* shortcut;
  };
  // The order is part of the test: entry i is compared with table element i. A new command must be
  // inserted at the same position in both lists, or each later row is reported as wrong too.
  // Captions here keep their %s and have no tabbed key, so ActEditFill ends after "(&F)".
  const Row rows[] = {
      {"ActFileNew", "file", "新規作成(&N)...", "Ctrl+N"},
      {"ActFileNewFromCB", "file", "クリップボードから新規作成(&B)", "Shift+Ctrl+V"},
      {"ActFileOpen", "file", "開く(&O)...", "Ctrl+O"},
      {"ActEventOpen", "event", "イベントを開く(&E)...", "Ctrl+Alt+O"},
      {"ActFileClose", "file", "閉じる(&C)", "Ctrl+F4"},
      {"ActFileSave", "file", "上書き保存(&S)", "Ctrl+S"},
      {"ActFileSaveAs", "file", "名前をつけて保存(&A)...", "Shift+Ctrl+S"},
      {"ActEventSaveAs", "event", "イベントを保存(&V)...", "Ctrl+Alt+S"},
      {"ActFileRevert", "file", "復帰(&T)", ""},
      {"ActFileNewFromTwain32", "file", "TWAIN32機器から入力(&I)...", ""},
      {"ActLyrSaveAs", "file", "レイヤを保存(&L)...", ""},
      {"ActFileSaveAuto", "file", "年月日番号でBMP保存(&D)", ""},
      {"ActFilePrinterSetup", "file", "用紙設定(&G)...", "Shift+Ctrl+P"},
      {"ActFilePrintPreview", "file", "印刷プレビュー(&W)...", "Ctrl+P"},
      {"ActFilePrint", "file", "印刷(&P)...", "Ctrl+Alt+P"},
      {"ActEventUpload", "event", "イベントをアップロード(&U)...", ""},
      {"ActFileExit", "file", "終了(&X)", "Ctrl+Q"},
      {"ActEditUndo", "edit", "元に戻す(&U)", "Ctrl+Z"},
      {"ActEditRedo", "edit", "やり直し(&R)", "Ctrl+Y"},
      {"ActEditUndoClear", "edit", "メモリを解放(&M)...", ""},
      {"ActEditCut", "edit", "切り取り(&T)", "Ctrl+X"},
      {"ActEditCopyLayer", "edit", "コピー(&C)", "Ctrl+C"},
      {"ActEditCopyImage", "edit", "画像全体をコピー(&Y)", "Shift+Ctrl+C"},
      {"ActEditPasteNew", "edit", "貼り付け(&P)", "Ctrl+V"},
      {"ActEditFill", "edit", "塗りつぶし(&F)", ""},
      {"ActEditDelete", "edit", "消去(&D)", ""},
      {"ActEditDens2A", "edit", "輝度->透明度(&L)", ""},
      {"ActEventRecStop", "event", "イベント記録の中止(&Q)...", ""},
      {"ActEditPresetFile", "edit", "プリセットファイルの編集(&E)...", ""},
      {"ActEditOpt", "edit", "環境設定(&N)...", "Ctrl+K"},
      {"ActImgSize", "Image", "画像サイズ(&S)...", "Ctrl+Alt+C"},
      {"ActImgReso", "Image", "画像解像度(&I)...", "Ctrl+Alt+I"},
      {"ActImgCanvasCol", "Image", "画像背景色(&B)...", ""},
      {"ActImgDPI", "Image", "画像DPI(&D)...", ""},
      {"ActImgTrim", "Image", "切り抜き(&C)", ""},
      {"ActImgFlipH", "Image", "左右反転(&H)", "Ctrl+R"},
      {"ActImgFlipV", "Image", "上下反転(&V)", ""},
      {"ActImgInvert", "Image", "色調反転(&N)", ""},
      {"ActImgRot180", "Image", "180度回転(&1)", ""},
      {"ActImgRot90", "Image", "90度回転(時計回り)(&9)", ""},
      {"ActImgRot270", "Image", "90度回転(反時計回り)(&0)", ""},
      {"ActLyrNew", "layer", "新規レイヤ(&N)...", "Shift+Ctrl+N"},
      {"ActLyrDup", "layer", "レイヤを複製(&D)", ""},
      {"ActLyrDel", "layer", "レイヤを削除(&E)", ""},
      {"ActLyrSelDup", "layer", "選択部分を複製(&C)", "Ctrl+J"},
      {"ActLyrSelNew", "layer", "選択部分を分離(&W)", "Shift+Ctrl+J"},
      {"ActLyrClearA", "layer", "すべて透明化(&H)", ""},
      {"ActLyrFillA", "layer", "すべて不透明化(&R)", ""},
      {"ActLyrInvertA", "layer", "透明部分を反転(&I)", ""},
      {"ActLyrSel2A", "layer", "選択範囲で置き換え(&S)", ""},
      {"ActLyrProtectA", "layer", "透明部分を保護(&L)", ""},
      {"ActLyrMergeD", "layer", "下のレイヤと結合(&M)", "Ctrl+E"},
      {"ActLyrMergeV", "layer", "表示レイヤと背景を統合(&F)", ""},
      {"ActLyrMergeV2", "layer", "表示レイヤの結合(&S)", "Shift+Ctrl+E"},
      {"ActLyrRot90", "layer", "90度回転(時計回り)(&9)", ""},
      {"ActLyrRot270", "layer", "90度回転(反時計回り)(&0)", ""},
      {"ActLyrRot", "layer", "回転(&R)...", ""},
      {"ActLyrScale", "layer", "拡大縮小(&S)...", ""},
      {"actLyrFlipLR", "layer", "左右反転(&H)", ""},
      {"actLyrFlipTB", "layer", "上下反転(&V)", ""},
      {"actLyrRot180", "layer", "180度回転(&1)", ""},
      {"ActLyrGroupI", "layer", "下のレイヤとリンク(&L)", "Ctrl+G"},
      {"ActLyrGroupO", "layer", "リンク解除(&U)", "Shift+Ctrl+G"},
      {"ActLyrMergeG", "layer", "リンクグループの結合(&K)", ""},
      {"ActLyrGroupDel", "layer", "リンクグループの削除(&G)", ""},
      {"ActLyrTrimOut", "layer", "表示範囲外を削除(&R)", ""},
      {"ActLyrOpt", "layer", "レイヤのプロパティ(&P)...", ""},
      {"ActViewCurLyr", "view", "選択レイヤ以外隠す(&A)", ""},
      {"ActViewAllLyr", "view", "すべて表示(&S)", ""},
      {"ActViewNoLyr", "view", "すべて隠す(&H)", ""},
      {"ActViewFlipLyr", "view", "表示状態を反転(&R)", ""},
      {"ActSelAll", "select", "すべて選択(&A)", "Ctrl+A"},
      {"ActSelCancel", "select", "選択を解除(&D)", "Ctrl+D"},
      {"ActSelInvert", "select", "選択範囲を反転(&I)", "Shift+Ctrl+I"},
      {"ActSelColorRange", "select", "色域指定(&G)...", ""},
      {"ActSelEnable", "select", "選択範囲を使用(&B)", ""},
      {"ActSelExp1", "select", "1ピクセル拡張(&X)", ""},
      {"ActSelCol1", "select", "1ピクセル縮小(&C)", ""},
      {"ActSelExp", "select", "拡張(&P)...", ""},
      {"ActSelCol2", "select", "縮小(&O)...", ""},
      {"ActMaskNew", "select", "新規マスク(&N)", ""},
      {"ActMaskNewFromLyrD", "select", "レイヤの濃度から新規作成(&E)", ""},
      {"ActMaskNewFromLyrA", "select", "レイヤの透明部分から新規作成(&W)", ""},
      {"ActMaskDup", "select", "マスクを複製(&U)", ""},
      {"ActMaskDel", "select", "マスクを削除(&L)", ""},
      {"ActMaskTrimOut", "select", "表示範囲外を削除(&T)", ""},
      {"ActMaskOption", "select", "マスクのプロパティ(&R)...", ""},
      {"ActFilterRepeat", "filter", "フィルタの再実行(&L)", "Ctrl+F"},
      {"actFilterLevels4", "filter", "レベル補正(&L)...", "Ctrl+L"},
      {"actFilterGamma4", "filter", "カラーバランス(&B)...", "Ctrl+B"},
      {"actFilterContrast4", "filter", "明るさ・コントラスト(&C)...", ""},
      {"actFilterHLS4", "filter", "色相・彩度(&H)...", "Ctrl+U"},
      {"actFilterMono", "filter", "グレースケール(&G)", "Shift+Ctrl+U"},
      {"actFilterNega", "filter", "色調反転(&I)", "Ctrl+I"},
      {"actFilterSolarization", "filter", "ソラリゼーション(&S)", ""},
      {"actFilterMonotone", "filter", "モノクロ2階調(&T)...", ""},
      {"actFilterPoster4", "filter", "ポスタリゼーション(&P)...", ""},
      {"actFilterGradateMap", "filter", "グラデーションマップ(&M)...", ""},
      {"actFilterBlur", "filter", "ぼかし(&B)", ""},
      {"actFilterBlurStrong", "filter", "ぼかし(強)(&L)", ""},
      {"actFilterBlurMove4", "filter", "ぼかし(移動)(&M)...", ""},
      {"actFilterBlurZoom", "filter", "ぼかし(ズーム)(&R)...", ""},
      {"actFilterGauss", "filter", "ぼかし(ガウス)(&G)...", ""},
      {"actFilterSharp4", "filter", "シャープ(&S)", ""},
      {"actFilterSharpStrong4", "filter", "シャープ(強)(&H)", ""},
      {"actFilterSharpCustom4", "filter", "シャープ(詳細)(&C)...", ""},
      {"actFilterCloud", "filter", "雲模様(&C)", ""},
      {"actFilterCloud2", "filter", "雲模様2(&2)", ""},
      {"actFilterRock", "filter", "雲模様・岩模様(&R)...", ""},
      {"actFilterPlasma", "filter", "プラズマ(&P)...", ""},
      {"actFilterTile", "filter", "タイル(&T)...", ""},
      {"actFilterFloor", "filter", "床(&F)...", ""},
      {"actFilterLighting", "filter", "照明(&L)...", ""},
      {"actFilterTwist", "filter", "渦巻き(&T)...", ""},
      {"actFilterWave", "filter", "波(&W)...", ""},
      {"actFilterPolar", "filter", "極座標(&P)...", ""},
      {"actFilterFlipLR", "filter", "左右反転(&H)", ""},
      {"actFilterFlipTB", "filter", "上下反転(&V)", ""},
      {"actFilterRot180", "filter", "180°回転(&1)", ""},
      {"actFilterRotate4", "filter", "回転(&R)...", ""},
      {"actFilterZoom4", "filter", "拡大・縮小(&S)...", ""},
      {"actFilterNoise4", "filter", "ノイズ(&N)...", ""},
      {"actFilterDifuse", "filter", "拡散(&D)...", ""},
      {"actFilterMosaic4", "filter", "モザイク(&M)...", ""},
      {"actFilterMedian4", "filter", "明るさの中間値(&I)...", ""},
      {"actFilterEmboss4", "filter", "エンボス(&E)...", ""},
      {"actFilterFindEdge", "filter", "輪郭検出(&F)", ""},
      {"actFilterHalftone", "filter", "カラーハーフトーン(&H)...", ""},
      {"actFilterCustom55", "filter", "カスタム(&C)...", ""},
      {"ActViewZoomI", "view", "拡大表示(&Z)", "Ctrl++"},
      {"ActViewZoomO", "view", "縮小表示(&M)", "Ctrl+-"},
      {"ActViewZoomCancel", "view", "等倍表示(&A)", "F7"},
      {"ActViewAtcualPixel", "view", "ウィンドウサイズに合わせる(&F)", "F8"},
      {"ActViewSizeFit", "view", "ウインドウサイズの調整(&R)", ""},
      {"ActViewSel", "view", "選択範囲の境界線(&L)", ""},
      {"ActViewGrid", "view", "グリッド(&G)", "Ctrl+H"},
      {"ActViewCanvasCol", "view", "画像背景色(&B)", ""},
      {"ActViewBGPat", "view", "画像透明部分(&T)", ""},
      {"ActViewAA", "view", "アンチエイリアス表示(&N)", "F9"},
      {"ActViewRot0", "view", "表示角度をリセット(&E)", ""},
      {"ActViewRot90", "view", "表示角90度(時計回り)(&9)", ""},
      {"ActViewRot180", "view", "表示角180度(&1)", ""},
      {"ActViewRot270", "view", "表示角90度(反時計回り)(&0)", ""},
      {"ActEventPause", "event", "イベント再生の一時停止(&P)", ""},
      {"ActEventStep", "event", "ステップ再生(&S)", "Ctrl+Enter"},
      {"ActEventStop", "event", "イベント再生の中止(&O)...", "Shift+Ctrl+Enter"},
      {"ActEventWait0", "event", "ウェイトなし(&N)", ""},
      {"ActEventWait1", "event", "&1", ""},
      {"ActEventWait2", "event", "&2", ""},
      {"ActEventWait3", "event", "&3", ""},
      {"ActEventWait4", "event", "&4", ""},
      {"ActEventWait5", "event", "&5", ""},
      {"ActEventWait6", "event", "&6", ""},
      {"ActEventWait7", "event", "&7", ""},
      {"ActEventWait8", "event", "&8", ""},
      {"ActEventWait9", "event", "&9", ""},
      {"actShowToolBox", "window", "ツール(&T)", "Ctrl+0"},
      {"actShowCtrlWindow", "window", "オプション(&O)", "Ctrl+1"},
      {"actShowPreviewWindow", "window", "ナビゲータ(&N)", "Ctrl+2"},
      {"ActShowInfomationView", "window", "情報(&I)", "Ctrl+3"},
      {"ActShowEventView", "window", "イベントログ(&E)", "Ctrl+4"},
      {"actShowColorWindow", "window", "カラー(&C)", "Ctrl+5"},
      {"actShowPalWindow", "window", "色見本(&S)", "Ctrl+6"},
      {"actShowPenMtdList", "window", "ブラシリスト(&B)", "Ctrl+7"},
      {"actShowLayerWindow", "window", "レイヤ(&L)", "Ctrl+8"},
      {"actShowSelectWindow", "window", "マスク(&M)", "Ctrl+9"},
      {"ActShowLoupeWindow", "window", "ルーペ(&U)", ""},
      {"actWindowInitAllPos", "window", "パレット位置を初期化(&P)", ""},
      {"actShowRgbWindow", "window", "RGB(&R)", ""},
      {"actShowHsvWindow", "window", "HSV(&H)", ""},
      {"actShowPenWindow", "window", "旧ペン", ""},
      {"actShowToneWindow", "window", "トーン", ""},
      {"actShowGradWindow", "window", "グラデーション", ""},
      {"actShowPenMethodWin", "window", "ブラシ設定", ""},
      {"actShowPenShapeWin", "window", "ペン先設定", ""},
      {"actShowPenShpList", "window", "ペン先", ""},
      {"actWindowCascade", "window", "重ねて表示(&C)", ""},
      {"actWindowTileHorizontal", "window", "上下に並べて表示(&H)", ""},
      {"actWindowTileVertical", "window", "左右に並べて表示(&V)", ""},
      {"actWindowArrange", "window", "アイコンの整列(&A)", ""},
      {"actWindowMinimizeAll", "window", "すべてを最小化(&M)", ""},
      {"actOpenHtmlHelp", "", "%s ヘルプ(&H)...", "F1"},
      {"actWebHomePage", "", "%s &Online...", ""},
      {"actAboutBox", "", "%s について(&A)...", ""},
      {"actLangJapanese", "", "", ""},
      {"actLangEnglish", "", "", ""},
      {"actLyrNewStd", "obsolute", "Standard", ""},
      {"actLyrNewMul", "obsolute", "Multiple", ""},
      {"actLyrNewAdd", "obsolute", "Add", ""},
      {"actLyrNewSub", "obsolute", "Sub", ""},
      {"actLayerPaste", "obsolute", "Paste", ""},
      {"actLayerBindLower", "obsolute", "Merge Down", ""},
      {"actFileSaveEventGuard", "obsolute", "Save Lock Event As...", ""},
      {"actEventPlayResume", "obsolute", "Resume", ""},
      {"actFilterLevel", "obsolute", "Levels...", ""},
      {"actFilterGamma", "obsolute", "Gamma...", ""},
      {"actFilterContrast", "obsolute", "Blightness/Contrast...", ""},
      {"actFilterHLS", "obsolute", "Hue/Saturation...", ""},
      {"actFilterPoster", "obsolute", "Posterize...", ""},
      {"actFilterSharp", "obsolute", "Sharpen", ""},
      {"actFilterSharpStrong", "obsolute", "Sharpen More", ""},
      {"actFilterSharpCustom", "obsolute", "Sharpen Custom...", ""},
      {"actFilterNoize", "obsolute", "Noise...", ""},
      {"actFilterMosaic", "obsolute", "Mosaic...", ""},
      {"actFilterBlurMove", "obsolute", "Motion Blur...", ""},
      {"actFilterEmboss", "obsolute", "Emboss...", ""},
      {"actShowPatWindow", "obsolute", "Patern", ""},
  };
  // Must stop the test on a mismatch: the loop uses one index for both lists, so a shorter table
  // would be read past its end.
  ASSERT_EQ(std::size(rows), CommandTable().size());
  for (size_t i = 0; i < std::size(rows); ++i) {
    const TCommandEntry& cmdEntry = CommandTable()[i];
    const Row& row = rows[i];
    // Reports the index rather than the name, because when this comparison fails the name is the
    // very thing in doubt. The checks after it print the expected name.
    EXPECT_STREQ(cmdEntry.name, row.name) << i;
    // EXPECT_STREQ treats a null pointer and an empty string as different, so the rows without a
    // category must hold "" and not null.
    EXPECT_STREQ(cmdEntry.category, row.category) << row.name;
    // A row takes its text from one of two places: the text id if it has one, otherwise
    // rawCaption. A null rawCaption is turned into an empty string first, because building a
    // std::string from null is undefined. This is how a row with no caption at all can match an
    // expected "".
    const std::string caption = cmdEntry.caption == kNoText ? std::string(cmdEntry.rawCaption ? cmdEntry.rawCaption : "")
                                                            : std::string(Text(cmdEntry.caption));
    EXPECT_EQ(caption, row.caption) << row.name;
    EXPECT_EQ(ShortCutText(cmdEntry.shortcut), row.shortcut) << row.name;
  }
}

// Appends a menu tree to out as one line of text, depth first, so a whole tree can be compared
// with a single string. A submenu writes its name, an opening bracket, its children through a
// recursive call on the same string, and a closing bracket. For example, a submenu with one action
// A and a separator becomes "Name(A - ) ". An empty list appends nothing.
void Flatten(const std::vector<TMenuNode>& nodes, std::string& out) {
  for (const TMenuNode& node : nodes) {
    switch (node.kind) {
      case TMenuNode::Kind::Action: out += node.action; break;
      case TMenuNode::Kind::Separator: out += "-"; break;
      case TMenuNode::Kind::RecentFiles: out += "<recent>"; break;
      case TMenuNode::Kind::WindowList: out += "<windows>"; break;
      case TMenuNode::Kind::Submenu:
        // Writes the name of the text id instead of the translated caption, which keeps the result
        // the same in each language. That is why the menu test sets no language.
        out += TextIdName(node.caption);
        out += "(";
        Flatten(node.children, out);
        out += ")";
        break;
    }
    // Each node ends with a space, whatever its kind, so there is one before every closing bracket
    // and one at the very end. The filter search further down relies on these spaces as word ends.
    out += " ";
  }
}

// Pins down the order, nesting and separators of the menus. Placement does not follow the table:
// ActViewCurLyr has category "view" but sits under MenuLayerShow, and ActImgTrim comes second in
// its menu but fifth among the "Image" rows.
TEST(CommandTable, MenuTreeHoldsEveryShownActionOnceInItsPlace) {
  std::string flat;
  Flatten(MainMenuTree(), flat);
  // The expected text is many adjacent literals joined by the compiler. Each piece must keep its
  // trailing space, or two names run together at the join and the comparison fails.
  EXPECT_EQ(
      flat,
      "MenuFile(ActFileNew ActFileNewFromCB ActFileOpen ActEventOpen - <recent> ActFileClose ActFileSave "
      "ActFileSaveAs ActEventSaveAs ActFileRevert - ActFileNewFromTwain32 - ActLyrSaveAs ActFileSaveAuto - "
      "ActFilePrinterSetup ActFilePrintPreview ActFilePrint - ActEventUpload - ActFileExit ) "
      "MenuEdit(ActEditUndo ActEditRedo - ActEditCut ActEditCopyLayer ActEditCopyImage ActEditPasteNew - "
      "ActEditFill ActEditDelete ActEditDens2A - ActEditUndoClear ActEventRecStop - ActEditPresetFile "
      "ActEditOpt ) "
      "MenuImage(ActImgSize ActImgTrim - ActImgReso ActImgCanvasCol - ActImgFlipH ActImgFlipV - ActImgRot90 "
      "ActImgRot270 ActImgRot180 - ActImgInvert ) "
      "MenuLayer(ActLyrNew ActLyrDup ActLyrDel - ActLyrSelDup ActLyrSelNew - ActLyrGroupI ActLyrGroupO "
      "ActLyrGroupDel - MenuLayerAlpha(ActLyrClearA ActLyrFillA ActLyrInvertA ActLyrSel2A - ActLyrProtectA ) - "
      "ActLyrMergeD ActLyrMergeG ActLyrMergeV2 ActLyrMergeV - MenuLayerTransform(actLyrFlipLR actLyrFlipTB - "
      "ActLyrRot90 ActLyrRot270 actLyrRot180 ActLyrRot - ActLyrScale ) MenuLayerShow(ActViewCurLyr "
      "ActViewAllLyr ActViewNoLyr ActViewFlipLyr ) ActLyrTrimOut ActLyrOpt ) "
      "MenuSelection(ActSelAll ActSelCancel ActSelInvert - ActSelColorRange - ActSelExp1 ActSelCol1 - ActSelExp "
      "ActSelCol2 - ActMaskNew ActMaskNewFromLyrD ActMaskNewFromLyrA ActMaskDup ActMaskDel - ActSelEnable "
      "ActMaskTrimOut ActMaskOption ) "
      "MenuFilter(ActFilterRepeat - MenuFilterColor(actFilterLevels4 actFilterGamma4 actFilterContrast4 "
      "actFilterHLS4 actFilterMono - actFilterNega actFilterSolarization - actFilterMonotone actFilterPoster4 - "
      "actFilterGradateMap ) MenuFilterBlur(actFilterBlur actFilterBlurStrong actFilterBlurMove4 "
      "actFilterBlurZoom actFilterGauss - actFilterSharp4 actFilterSharpStrong4 actFilterSharpCustom4 ) "
      "MenuFilterRender(actFilterCloud actFilterCloud2 actFilterRock actFilterPlasma - actFilterTile - "
      "actFilterFloor actFilterLighting ) MenuFilterDistort(actFilterTwist actFilterWave actFilterPolar - "
      "actFilterFlipLR actFilterFlipTB - actFilterRot180 actFilterRotate4 - actFilterZoom4 ) - actFilterNoise4 "
      "actFilterDifuse actFilterMosaic4 actFilterMedian4 actFilterEmboss4 actFilterFindEdge actFilterHalftone - "
      "actFilterCustom55 ) "
      "MenuView(ActViewZoomI ActViewZoomO ActViewZoomCancel ActViewAtcualPixel ActViewSizeFit - ActViewRot0 "
      "ActViewRot90 ActViewRot270 ActViewRot180 - ActViewCanvasCol ActViewBGPat ActViewSel ActViewGrid "
      "ActViewAA - ActEventPause ActEventStep MenuPlaybackSpeed(ActEventWait0 ActEventWait1 ActEventWait2 "
      "ActEventWait3 ActEventWait4 ActEventWait5 ActEventWait6 ActEventWait7 ActEventWait8 ActEventWait9 ) "
      "ActEventStop ) "
      "MenuWindow(MenuWindowDocuments(actWindowCascade actWindowTileVertical actWindowTileHorizontal "
      "actWindowArrange actWindowMinimizeAll - <windows> ) - actShowToolBox actShowCtrlWindow - "
      "actShowPreviewWindow ActShowInfomationView ActShowEventView - actShowColorWindow actShowPalWindow "
      "actShowPenMtdList - actShowLayerWindow actShowSelectWindow - ActShowLoupeWindow - actWindowInitAllPos ) "
      "MenuHelp(actOpenHtmlHelp actWebHomePage - actAboutBox ) ");
  // Every filter of the filter table has exactly one menu item.
  std::string words = flat;
  // Puts a space after each opening bracket, so the first item of a submenu also has a space on
  // both sides. Without it " actFilterBlur " would not be found in "MenuFilterBlur(actFilterBlur
  // ". The search goes on at at + 2, which is just past the bracket and the inserted space.
  for (size_t at = words.find('('); at != std::string::npos; at = words.find('(', at + 2)) words.insert(at + 1, " ");
  // Runs from the filter table to the menu, not the other way round, so a menu item that is no
  // filter, or a filter-like command outside the table, does not fail here.
  for (const TFilterEntry& entry : FilterTable()) {
    // The spaces on both sides make this a whole-word search. Without them "actFilterCloud" would
    // also match inside "actFilterCloud2" and be counted twice.
    const std::string word = std::string(" ") + entry.Action + " ";
    const size_t at = words.find(word);
    EXPECT_NE(at, std::string::npos) << entry.Action;
    // Starting one character later still finds a duplicate that follows directly, as the two words
    // share the space between them. If the first search failed, at is npos and at + 1 wraps to 0.
    // The search then covers the whole string and again finds nothing, so a missing filter is
    // reported by the line above alone.
    EXPECT_EQ(words.find(word, at + 1), std::string::npos) << entry.Action;
    ASSERT_NE(FindCommand(entry.Action), nullptr) << entry.Action;
  }
}

// ---- enabling over the edge cases -----------------------------------------------

TCommandDocument PlainDocument() {
  // The starting point for the state tests: a saved document that is recording, with something to
  // undo, three layers that are all visible, two masks and a selection. With more than one layer
  // and mask, the delete commands are not blocked by a count, so each case can switch off one
  // thing and show its effect. Fields not set here keep the defaults of TCommandDocument, and
  // several cases depend on those.
  TCommandDocument d;
  d.window.hasFilePath = true;
  d.recording = true;
  d.canUndo = true;
  d.layerCount = 3;
  d.visibleLayerCount = 3;
  d.maskCount = 2;
  d.hasSelection = true;
  d.canMergeDown = true;
  d.canLayerFromSelection = true;
  return d;
}

using TStateEdit = void (*)(TCommandState&);
// One scenario: a label for failure messages, a change to the starting state, and commands
// expected on or off afterwards. The two lists are samples, so a command in neither is simply not
// checked, and either may be empty.
struct StateCase {
  const char* state;
  // A plain function pointer, so the lambdas in the table cannot capture anything. All they may
  // change is the state passed in.
  TStateEdit edit;
  std::vector<const char*> enabled;
  std::vector<const char*> disabled;
};

// Each case starts from a fresh PlainDocument, applies one edit and asks UpdateCommand about the
// named commands. Neighbouring cases are meant to be read as pairs: ActEditCopyLayer is off while
// playing but on when paused, and ActLyrNew is on at paper lock 2 but off at paper lock 1. The
// lock values are therefore not simply steps of growing strictness.
TEST(CommandTable, EnablingFollowsTheStateOfTheActiveWindow) {
  const StateCase cases[] = {
      {"no window", [](TCommandState& s) {
         // Only the document goes away; documentCount stays at 1 from the loop below. "one window"
         // has the same count and expects actWindowMinimizeAll on, so it is the absent document
         // that turns it off here.
         s.document.reset();
         // Needed for ActFileNewFromCB in the enabled list: with no window open, the clipboard
         // decides whether a new image can be made from it.
         s.clipboardHasImage = true;
         // Both are off by default, as "no web addresses" shows, and must be set for
         // ActEventUpload and actWebHomePage to be expected on.
         s.hasHomePage = s.hasUploadPage = true;
       },
       {"ActFileNew", "ActFileOpen", "ActEventOpen", "ActFileNewFromCB", "ActFilePrinterSetup",
        "ActFileNewFromTwain32", "ActEventUpload", "ActFileExit", "actWebHomePage"},
       {"ActFileClose", "ActFileSave", "ActFileSaveAs", "ActEventSaveAs", "ActFileRevert", "ActLyrSaveAs",
        "ActFileSaveAuto", "ActFilePrint", "ActFilePrintPreview", "ActEditUndo", "ActViewRot0",
        "actWindowMinimizeAll", "ActLyrNew"}},
      {"keyboard move", [](TCommandState& s) { s.document->window.inputFlags = kInputKeyboardMove; },
       {"ActFileExit", "ActViewRot0"},
       {"ActFileNew", "ActFileOpen", "ActEventOpen", "ActEventUpload", "ActFileClose", "ActFileSaveAs",
        "ActImgSize", "ActLyrDup", "ActEditCopyImage", "ActEditCopyLayer", "ActSelExp1", "ActViewZoomI"}},
      {"playing", [](TCommandState& s) { s.document->window.playing = true; s.document->newFormatPlayback = true; },
       {"ActEditCopyImage", "ActEventPause", "ActEventStep", "ActEventStop", "ActViewZoomI"},
       {"ActEditUndo", "ActEditRedo", "ActEditCopyLayer", "ActFileSave", "ActFileSaveAs", "ActLyrNew",
        "actLyrNewStd", "actFilterBlur", "ActFilterRepeat", "actFilterMono", "ActEventRecStop"}},
      {"paused", [](TCommandState& s) {
         s.document->window.playing = true;
         // Pausing is an extra flag on top of playing, which stays true. That is why undo, filters
         // and layer changes are still refused in this case, while copying the layer becomes
         // possible.
         s.document->window.playbackPaused = true;
         // Pause and step need this flag. Without it, "older format playing" expects ActEventPause
         // and ActEventStep off and leaves ActEventStop on.
         s.document->newFormatPlayback = true;
       },
       {"ActEditCopyImage", "ActEditCopyLayer", "ActEventStep"},
       {"ActEditUndo", "actFilterGauss", "ActFilterRepeat", "ActLyrDup"}},
      {"older format playing", [](TCommandState& s) { s.document->window.playing = true; },
       {"ActEventStop"}, {"ActEventPause", "ActEventStep", "actEventPlayResume"}},
      {"protected record", [](TCommandState& s) { s.document->recordProtected = true; s.document->modified = true; },
       {"ActEditCopyImage", "ActLyrDup"},
       {"ActFileSave", "ActFileSaveAs", "ActFileRevert", "ActFileSaveAuto", "ActEditCut", "ActEditCopyLayer",
        "ActEventSaveAs"}},
      {"paper lock", [](TCommandState& s) { s.document->window.paperLock = 2; },
       {"ActLyrDup", "ActEditCopyImage", "ActSelExp1", "ActSelCol1", "ActEditUndo", "ActLyrNew"},
       {"ActSelCancel", "ActImgSize", "ActFileSave", "ActImgTrim", "ActLyrDel"}},
      {"paper lock 1", [](TCommandState& s) { s.document->window.paperLock = 1; }, {}, {"ActLyrNew", "actLyrNewStd"}},
      {"never saved", [](TCommandState& s) { s.document->window.hasFilePath = false; s.document->modified = true; },
       {"ActFileSaveAs", "ActFileSaveAuto"}, {"ActFileSave", "ActFileRevert"}},
      {"one layer, one mask", [](TCommandState& s) {
         s.document->layerCount = 1;
         // Lowered together with layerCount, since the starting three visible layers would exceed
         // the one that exists. With both at 1 nothing is hidden and nothing else is shown, so
         // ActViewAllLyr and ActViewCurLyr are off, while ActViewNoLyr can still hide the one
         // layer.
         s.document->visibleLayerCount = 1;
         s.document->maskCount = 1;
         // The state carries this as its own flag and the edit does not derive it from layerCount,
         // so it has to be cleared by hand for ActLyrMergeD to be off.
         s.document->canMergeDown = false;
       },
       {"ActLyrNew", "ActViewNoLyr", "ActMaskNew"},
       {"ActLyrDel", "ActMaskDel", "ActLyrMergeD", "ActViewCurLyr", "ActViewAllLyr"}},
      {"no selection", [](TCommandState& s) { s.document->hasSelection = false; },
       {"ActSelAll", "ActMaskNew"},
       {"ActSelCancel", "ActSelInvert", "ActViewSel", "ActSelEnable", "ActMaskDup", "ActSelExp1", "ActSelCol1",
        "ActSelExp", "ActSelCol2", "ActImgTrim", "ActEditCut"}},
      {"10000 layers", [](TCommandState& s) { s.document->layerCount = 10000; s.document->visibleLayerCount = 10000; },
       {"ActLyrDel"}, {"ActLyrNew", "actLyrNewStd", "actLyrNewMul", "actLyrNewAdd", "actLyrNewSub"}},
      {"no layer visible", [](TCommandState& s) {
         s.document->visibleLayerCount = 0;
         // The count alone does not say which layer is visible. In the next case one layer is
         // visible and this flag is left alone, so ActViewCurLyr has nothing to do and is off;
         // here it is on because the current layer is hidden.
         s.document->currentLayerVisible = false;
       },
       {"ActViewCurLyr", "ActViewAllLyr"}, {"ActViewNoLyr"}},
      {"only the current layer visible", [](TCommandState& s) { s.document->visibleLayerCount = 1; },
       {"ActViewAllLyr"}, {"ActViewCurLyr"}},
      {"one window", [](TCommandState& s) { s.documentCount = 1; },
       {"actWindowMinimizeAll"},
       {"actWindowCascade", "actWindowTileVertical", "actWindowTileHorizontal", "actWindowArrange"}},
      {"two windows", [](TCommandState& s) { s.documentCount = 2; },
       {"actWindowCascade", "actWindowTileVertical", "actWindowTileHorizontal", "actWindowArrange"}, {}},
      {"at 1:1, maximised", [](TCommandState& s) { s.document->maximised = true; },
       {"ActViewZoomI"}, {"ActViewZoomCancel", "ActViewSizeFit", "ActViewAtcualPixel"}},
      {"colour background", [](TCommandState& s) { s.document->backgroundWhite = false; },
       {"ActImgCanvasCol"}, {"ActViewCanvasCol", "ActViewBGPat"}},
      {"before any filter", [](TCommandState&) {}, {"actFilterBlur", "actFilterMono", "ActEditPresetFile"}, {"ActFilterRepeat"}},
      {"after a filter", [](TCommandState& s) { s.hasLastFilter = true; }, {"ActFilterRepeat"}, {}},
      // The web pages need the addresses of the settings (none by default).
      {"no web addresses", [](TCommandState&) {}, {"ActFileNew"}, {"actWebHomePage", "ActEventUpload"}},
      {"web addresses", [](TCommandState& s) { s.hasHomePage = s.hasUploadPage = true; },
       {"actWebHomePage", "ActEventUpload"}, {}},
  };
  for (const StateCase& c : cases) {
    // Declared inside the loop so that no edit carries over into the next case.
    TCommandState state;
    state.document = PlainDocument();
    state.documentCount = 1;
    // Must come after the document and the count are set: most edits write through s.document, and
    // the "two windows" case replaces the count of 1.
    c.edit(state);
    // The result of FindCommand is dereferenced at once, so each name in the case lists must be a
    // row of the table.
    for (const char* name : c.enabled)
      EXPECT_TRUE(UpdateCommand(*FindCommand(name), state).enabled) << c.state << ": " << name;
    for (const char* name : c.disabled)
      EXPECT_FALSE(UpdateCommand(*FindCommand(name), state).enabled) << c.state << ": " << name;
  }
}

// Checks marks that come from document flags, from application flags, from panel states and from
// the playback wait. Only the wait entries act as a group in which exactly one is marked.
TEST(CommandTable, CheckMarksFollowTheirFlagsAndTheWaitLevel) {
  TCommandState state;
  state.document = PlainDocument();
  state.document->grid = true;
  state.document->useSelection = false;
  state.strokeProtectsAlpha = true;
  // Entries 8 and 9 belong to the panels whose shortcuts are Ctrl+8 and Ctrl+9. The value 0 gives
  // a check mark and 2 gives none, so these numbers must not be read as booleans.
  state.dockViewStates[8] = 0;
  state.dockViewStates[9] = 2;
  // Captures the state by reference, so a later change, such as the wait level set in the loop
  // below, is seen by the next call.
  auto checked = [&state](const char* name) { return UpdateCommand(*FindCommand(name), state).checked; };
  EXPECT_TRUE(checked("ActViewGrid"));
  EXPECT_FALSE(checked("ActSelEnable"));
  EXPECT_TRUE(checked("ActLyrProtectA"));
  EXPECT_TRUE(checked("actShowLayerWindow"));
  EXPECT_FALSE(checked("actShowSelectWindow"));
  // This test sets no language, so these two lines expect Japanese to be the one in force by
  // default.
  EXPECT_TRUE(checked("actLangJapanese"));
  EXPECT_FALSE(checked("actLangEnglish"));
  EXPECT_TRUE(checked("ActViewCanvasCol"));
  EXPECT_FALSE(checked("ActViewAA"));

  // A level that is not exactly that of an entry goes up to the next one: 3 marks entry 2, whose
  // wait is 4. Likewise 8 still marks entry 3 while 9 moves on to entry 4. Values outside the
  // range are held at the ends, so -5 acts like 0 and 100 marks entry 5, just as 17 does.
  const struct {
    int32_t level;
    const char* entry;
  } waits[] = {{3, "ActEventWait2"}, {100, "ActEventWait5"}, {-5, "ActEventWait0"}, {0, "ActEventWait0"},
               {1, "ActEventWait1"}, {8, "ActEventWait3"}, {9, "ActEventWait4"},  {17, "ActEventWait5"}};
  for (const auto& wait : waits) {
    state.eventWait = wait.level;
    std::vector<std::string> on;
    // Goes through all ten entries, hidden ones included, and collects every marked name.
    // Comparing the whole list proves both that the right entry is marked and that no other one
    // is.
    for (int i = 0; i < 10; ++i) {
      const std::string name = "ActEventWait" + std::to_string(i);
      if (checked(name.c_str())) on.push_back(name);
    }
    EXPECT_EQ(on, std::vector<std::string>{wait.entry}) << wait.level;
  }
  EXPECT_EQ(WaitOfEntry(2), 4);
  // An entry that has no wait level gives -1. Entry 7 is such a row: it exists in the table but is
  // hidden, as the next line checks.
  EXPECT_EQ(WaitOfEntry(7), -1);
  EXPECT_TRUE(FindCommand("ActEventWait7")->flags & kCmdHidden);
  EXPECT_FALSE(FindCommand("ActEventWait5")->flags & kCmdHidden);
}

// Binds the same counting handler to every command, then compares the dispatcher's answers with
// UpdateCommand. Both the return value and the number of handler runs are checked, so a command
// that is refused but still runs would be noticed.
TEST(CommandTable, DispatcherRunsAHandlerOnlyWhileItsRuleAllows) {
  TCommandState state;
  state.document = PlainDocument();
  // The dispatcher gets a function instead of a state, and this one returns a copy of the local
  // variable as it is at the time of the call. The change to playing below therefore takes effect
  // without building a new dispatcher.
  TCommandDispatcher dispatcher([&state] { return state; });
  int runs = 0;
  for (const TCommandEntry& cmdEntry : CommandTable()) dispatcher.Bind(cmdEntry.name, [&runs](const TCommandEntry&) { ++runs; });
  // This succeeds and sets runs to 1, which is the extra 1 in the final sum.
  EXPECT_TRUE(dispatcher.Execute("actLyrNewStd"));
  state.document->window.playing = true;  // a playing document takes no quick new layer
  EXPECT_FALSE(dispatcher.Execute("actLyrNewStd"));
  EXPECT_FALSE(dispatcher.Execute("ActLyrNew"));
  // A name that is not in the table gives false, the same answer as a command that is refused.
  EXPECT_FALSE(dispatcher.Execute("NoSuchAction"));
  // Every action refused in a state where its update says no.
  for (const TCommandEntry& cmdEntry : CommandTable()) {
    const int before = runs;
    // Worked out before Execute on the same state. The handlers only count and never touch the
    // state, so the answer stays valid for the call below and for the final count.
    const bool allowed = UpdateCommand(cmdEntry, state).enabled;
    EXPECT_EQ(dispatcher.Execute(cmdEntry.name), allowed) << cmdEntry.name;
    EXPECT_EQ(runs - before, allowed ? 1 : 0) << cmdEntry.name;
  }
  // Adds up the whole test: the one early success plus one run for each command enabled while
  // playing. The loop measures differences only, so a handler wrongly run by one of the three
  // refused calls before it would show up here and nowhere else.
  EXPECT_EQ(runs, 1 + std::count_if(CommandTable().begin(), CommandTable().end(), [&state](const TCommandEntry& s) {
                     return UpdateCommand(s, state).enabled;
                   }));
}

// ---- shortcut texts and popups ----------------------------------------------------

TEST(ShortCutText, KeysModifiersAndTabbedCaptions) {
  // Stands in for the platform's key names and knows only key 192; for others it returns an empty
  // string. The names expected for keys such as 107, 189 or 13 must therefore come from
  // ShortCutText itself.
  const TKeyNameFn platform = [](int32_t key) { return key == 192 ? std::string("`") : std::string(); };
  // A shortcut is a key code combined with modifier bits in 16 bits, and the text lists modifiers
  // in the order Shift, Ctrl, Alt. Function keys run on from 112, so F24 is 112 + 23 = 135. Key
  // 200 has no name from either source, and the whole text is then empty rather than a bare
  // "Ctrl+".
  const struct {
    uint16_t shortcut;
    const char* text;
  } cases[] = {
      {kScShift | kScCtrl | 'N', "Shift+Ctrl+N"}, {kScCtrl | kScAlt | 'O', "Ctrl+Alt+O"},
      {kScCtrl | 107, "Ctrl++"},                  {kScCtrl | 189, "Ctrl+-"},
      {112, "F1"},                                {135, "F24"},
      {kScCtrl | 13, "Ctrl+Enter"},               {kScShift | 46, "Shift+Delete"},
      {8, "BackSpace"},                           {27, "Esc"},
      {33, "PageUp"},                             {40, "Down"},
      {kScAlt | 96, "Alt+0"},                     {kScCtrl | 192, "Ctrl+`"},
      {kScCtrl | 200, ""},                        {0, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ShortCutText(c.shortcut, platform), c.text) << c.shortcut;
  // With a tab in the caption, the part after it becomes the key text and the tab itself is
  // dropped. The next line has no tab, so there the key text is made from the shortcut value.
  EXPECT_EQ(SplitMenuCaption("塗りつぶし(&F)\tInsert", 0), std::make_pair(std::string("塗りつぶし(&F)"), std::string("Insert")));
  EXPECT_EQ(SplitMenuCaption("閉じる(&C)", kScCtrl | 'W'), std::make_pair(std::string("閉じる(&C)"), std::string("Ctrl+W")));
  // The key text is cut at 255 characters, here from 300.
  EXPECT_EQ(SplitMenuCaption("a\t" + std::string(300, 'x'), 0).second.size(), 255u);
}

TEST(StatusPopups, ZoomAndRotationChecks) {
  // A null caption means that no item should be marked. The ratio is a factor, so 1.5 belongs to
  // "150%". A rounded third such as 0.33333 still finds its item, but 0.34 is too far from it and
  // finds none.
  const struct {
    double ratio;
    const char* caption;
  } zooms[] = {{0.33333, "33.33%"}, {0.34, nullptr}, {1.0, "100%"}, {1.5, "150%"}, {0.0625, "6.25%"}, {16, "1600%"}};
  for (const auto& z : zooms) {
    // Gives an index into ZoomPopupItems, or -1 for no match. The null caption is tested first so
    // that the list is not indexed in the case where -1 is expected.
    const int32_t item = CheckedZoomItem(z.ratio);
    if (!z.caption)
      EXPECT_EQ(item, -1) << z.ratio;
    else
      EXPECT_STREQ(ZoomPopupItems()[item].caption, z.caption);
  }
  EXPECT_EQ(ZoomPopupItems().size(), 17u);
  // Angles may be negative, and those between the offered steps, such as 45 either way, give -1.
  // An angle of -180 is accepted and marks item 2.
  EXPECT_EQ(CheckedRotationItem(-45), -1);
  EXPECT_EQ(CheckedRotationItem(45), -1);
  EXPECT_EQ(CheckedRotationItem(-180), 2);
  EXPECT_EQ(CheckedRotationItem(0), 0);
}

}  // namespace
}  // namespace kp
