// The swatch set and its files: .kpl counts and layout from damaged files,
// colour-set text in its line ends and cases, .aco versions, colour spaces
// and the CMYK question, round trips of every kind, appends, failed saves
// and loads that leave file and set alone, the default colours and file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "paint/preset_file.h"
#include "paint/swatch.h"
#include "testing/paint/preset_test_support.h"
#include "raster/memory.h"
#include "testing/raster/fake_host.h"
#include "testing/raster/temp_dir.h"

namespace kp {
namespace {

using test::Bytes;
using test::TempDir;

// Takes the announced count n apart from the colours really written, so a test can make the two
// disagree. The size field counts all bytes after itself: 12 for the four layout bytes, n and the
// zero, plus 4 per announced colour. The cast keeps that sum unsigned, so n = -1 or 2^30 wraps
// instead of overflowing a signed int.
Bytes Kpl(int32_t n, const std::vector<uint32_t>& colours, uint8_t w = 16, uint8_t h = 16,
          uint8_t cols = 8, uint8_t rows = 4) {
  Bytes b;
  b.Tag("KPAL").U32(4u * static_cast<uint32_t>(n) + 12u).U8(w).U8(h).U8(cols).U8(rows).U32(n).U32(0);
  for (uint32_t c : colours) b.U32(c);
  return b;
}

// Big-endian words of an .aco file.
struct Aco {
  Bytes b;
  Aco(int version, int count) { Word(version).Word(count); }
  // Writes the high byte first. Returning the object lets a whole file be chained in one
  // expression, even on a temporary, as long as its bytes are copied before the statement ends.
  Aco& Word(uint32_t v) {
    b.U8(v >> 8).U8(v);
    return *this;
  }
  // One record is ten bytes: the colour space, then four component words. Spaces that need fewer
  // components still pass all four, or the records after it would shift.
  Aco& Colour(int space, uint32_t w1, uint32_t w2, uint32_t w3, uint32_t w4) {
    return Word(space).Word(w1).Word(w2).Word(w3).Word(w4);
  }
};

struct SwatchFixture : ::testing::Test {
  fakes::ScopedFakeHost host;
  TempDir dir;
  // Returns the full path, so a call can stand directly as the file argument of a load.
  std::string Write(const std::string& name, const std::string& bytes) {
    TempDir::Write(dir.File(name), bytes);
    return dir.File(name);
  }
  // Takes the whole 32-bit value, so comparing two lists also checks the colour-space tag in the
  // top byte, not just R, G and B.
  std::vector<uint32_t> Colours(const TSwatchMngr& set) {
    std::vector<uint32_t> out;
    for (int32_t i = 0; i < set.Count(); ++i) out.push_back(set.GetItem(i)->Color);
    return out;
  }
  // Gives the set a name, layout and colours that a failed load can be checked against. The
  // modified flag is cleared last, because adding colours sets it.
  void Fill(TSwatchMngr& set, int n) {
    for (int i = 0; i < n; ++i) set.AddColor(-1, 0x010101u * i);
    set.Layout = {20, 20, 4, 4};
    set.SetFileName("keep");
    set.SetModified(false);
  }
};

TEST_F(SwatchFixture, PaletteFileCountsAndLayout) {
  TSwatchMngr set;
  // Ten announced, seven held; cell width 100 and no rows clamp.
  const std::vector<uint32_t> seven = {1, 2, 3, 4, 5, 6, 0x03FFFFFF};
  ASSERT_EQ(LoadSwatchFile(Write("a.kpl", Kpl(10, seven, 100, 16, 8, 0).b), set, false), kPresetOk);
  // The top byte 0x03 of the last entry has to survive, so the loader may not mask the stored
  // words to 24 bits.
  EXPECT_EQ(Colours(set), seven);  // K kept
  EXPECT_EQ(set.Layout.CellWidth, 64);
  EXPECT_EQ(set.Layout.Rows, 1);
  EXPECT_EQ(set.GetItem(0)->Name, "Undefined");
  ASSERT_EQ(host.messages.warnings.size(), 1u);
  // Ten announced less seven held leaves the 3 in the message.
  EXPECT_EQ(host.messages.warnings[0], "3個のパレットが読み込めませんでした！");

  // A count of 2^30 in a 40-byte file sizes nothing beyond the file.
  host.messages.warnings.clear();
  {
    // The limits hold only inside this block. The file's own size field is no help to the loader
    // here: 4 × 2^30 wraps to 0 in 32 bits, so it reads 12.
    ScopedMemoryLimits limits({4096, 1 << 20});
    ASSERT_EQ(LoadSwatchFile(Write("b.kpl", Kpl(1 << 30, {7, 8, 9, 10, 11}).b), set, false),
              kPresetOk);
  }
  EXPECT_EQ(set.Count(), 5);
  ASSERT_EQ(host.messages.warnings.size(), 1u);
  EXPECT_EQ(host.messages.warnings[0], std::to_string((1 << 30) - 5) + "個のパレットが読み込めませんでした！");
}

TEST_F(SwatchFixture, UnreadableFilesLeaveTheSetAlone) {
  // The warnings are compared in order as a complete list, so an extra message fails a case just
  // as a missing one does.
  struct Case {
    const char* what;
    std::string name, bytes;
    uint8_t code;
    std::vector<std::string> warnings;
  };
  const std::string failed = "パレットファイルのロードに失敗しました！";
  const std::string unusable = "扱えないパレットデータ形式でした！";
  // Two kinds of refusal are told apart. A bad .kpl head, cut after 12 of its 20 bytes, with a
  // wrong tag or a negative count, reports a failed load; a file that yields no colours reports an
  // unusable format. An unknown extension gives its own code and no message.
  const std::vector<Case> cases = {
      {"short head", "a.kpl", Kpl(3, {}).b.substr(0, 12), kPresetNothing, {failed}},
      {"magic", "b.kpl", "XPAL" + Kpl(1, {5}).b.substr(4), kPresetNothing, {failed}},
      {"negative count", "c.kpl", Kpl(-1, {5}).b, kPresetNothing, {failed}},
      {"no colours held", "d.kpl", Kpl(4, {}).b, kPresetNothing, {unusable}},
      {"no colour lines", "e.pcs", "ROWS 3\rCOLS 2\r", kPresetNothing, {unusable}},
      {"aco version 2", "f.aco", Aco(2, 1).Colour(0, 1, 2, 3, 0).b.b, kPresetNothing,
       {"Invalid ACO version!", unusable}},
      {"aco cut", "g.aco", "\0", kPresetNothing, {unusable}},
      {"extension", "h.bmp", "x", kPresetMalformed, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new set for each case, so that no case can pass or fail on what an earlier one left
    // behind.
    TSwatchMngr set;
    Fill(set, 3);
    host.messages.warnings.clear();
    EXPECT_EQ(LoadSwatchFile(Write(c.name, c.bytes), set, false), c.code);
    EXPECT_EQ(host.messages.warnings, c.warnings);
    EXPECT_EQ(set.Count(), 3);
    EXPECT_EQ(set.FileName(), "keep");
    EXPECT_EQ(set.Layout.CellWidth, 20);
    EXPECT_FALSE(set.Modified());
  }
  // The free function hands back the code, while the method reduces it to false and shows the
  // number in its message.
  TSwatchMngr set;
  EXPECT_EQ(LoadSwatchFile(dir.File("missing.kpl"), set, false), kPresetFileMissing);
  EXPECT_FALSE(set.LoadFromFile(dir.File("missing.kpl"), false));
  EXPECT_EQ(host.messages.warnings.back(), "色見本の読み込みに失敗しました! (err=4)");
}

TEST_F(SwatchFixture, ColourSetText) {
  TSwatchMngr set;
  // The fill supplies the cell height of 20 that must remain when the HEIGHT line holds no number.
  Fill(set, 1);
  // Lower case, spaces, stray words and a last line without its end.
  const std::string text =
      "rows 5\r\ncols 7\r\nwidth 12\r\nHEIGHT x\r\nTEXTHEIGHT 0\r\n\r\n"
      "r:10, g:20, b:30\r\nR: 1,G:2 ,B:3 junk\r\nG:9\r\nB:300\r\nR:4, G:5, B:6";
  ASSERT_EQ(LoadSwatchFile(Write("a.txt", text), set, false), kPresetOk);
  // Components missing from a line count as 0, so G:9 alone gives 0x000900. Values keep their low
  // eight bits: 300 is 256 + 44, hence 0x2C. The final R:4, G:5, B:6 has no line end and is
  // dropped without a warning.
  EXPECT_EQ(Colours(set), (std::vector<uint32_t>{0x0A141E, 0x010203, 0x000900, 0x00002C}));
  EXPECT_EQ(set.Layout.Rows, 5);
  EXPECT_EQ(set.Layout.Columns, 7);
  EXPECT_EQ(set.Layout.CellWidth, 12);
  EXPECT_EQ(set.Layout.CellHeight, 20);  // kept: no number followed
  EXPECT_TRUE(host.messages.warnings.empty());

  // Without layout lines the set's layout stays (clamped).
  set.Layout = {100, 30, 0, 3};
  ASSERT_EQ(LoadSwatchFile(Write("b.pcs", "R:1, G:2, B:3\r"), set, false), kPresetOk);
  EXPECT_EQ(set.Layout.CellWidth, 64);
  EXPECT_EQ(set.Layout.CellHeight, 30);
  EXPECT_EQ(set.Layout.Columns, 1);

  // Three colours to .txt: nine lines ending in CR LF; to .pcs in CR.
  TSwatchMngr three;
  // The order is cell width, cell height, columns, rows, which the file writes as ROWS 2, COLS 8,
  // WIDTH 16, HEIGHT 12.
  three.Layout = {16, 12, 8, 2};
  for (uint32_t c : {0x0000FFu, 0x123456u, 0xFF0A00u}) three.AddColor(-1, c);
  ASSERT_EQ(SaveSwatchFile(dir.File("c.txt"), three), kPresetOk);
  EXPECT_EQ(TempDir::Read(dir.File("c.txt")),
            "ROWS 2\r\nCOLS 8\r\nWIDTH 16\r\nHEIGHT 12\r\nTEXTHEIGHT 0\r\nSPACING 1\r\n"
            "R:000, G:000, B:255\r\nR:018, G:052, B:086\r\nR:255, G:010, B:000\r\n");
  ASSERT_EQ(SaveSwatchFile(dir.File("c.pcs"), three), kPresetOk);
  const std::string pcs = TempDir::Read(dir.File("c.pcs"));
  EXPECT_EQ(std::count(pcs.begin(), pcs.end(), '\r'), 9);
  EXPECT_EQ(pcs.find('\n'), std::string::npos);
  // Reading the file back shows that a lone CR ends a line, including the last one, which would
  // otherwise be lost.
  TSwatchMngr back;
  ASSERT_EQ(LoadSwatchFile(dir.File("c.pcs"), back, false), kPresetOk);
  EXPECT_EQ(Colours(back), Colours(three));
  EXPECT_EQ(back.Layout.CellHeight, 12);
}

TEST_F(SwatchFixture, AdobeSwatches) {
  // Five colours, one in space 7: four load, one is missing.
  Aco aco(1, 5);
  aco.Colour(0, 65535, 0, 32768, 0)
      .Colour(7, 1, 2, 3, 4)
      .Colour(8, 10000, 0, 0, 0)
      .Colour(8, 20000, 0, 0, 0)  // beyond 100 %: held at white
      .Colour(1, 0, 65535, 65535, 0);
  TSwatchMngr set;
  ASSERT_EQ(LoadSwatchFile(Write("a.aco", aco.b.b), set, false), kPresetOk);
  // The top byte records the space: 0 for RGB, 1 for file space 1, 2 for file space 8. Scaling
  // rounds down: 32768 × 255 / 65535 is 127.5, stored as 0x7F. The entry in space 7 is skipped,
  // and its ten bytes are passed over so the next ones still line up.
  EXPECT_EQ(Colours(set), (std::vector<uint32_t>{0x00FF007F, 0x02FFFFFF, 0x02FFFFFF, 0x01FF0000}));
  EXPECT_EQ(host.messages.warnings, std::vector<std::string>{"1個のパレットが読み込めませんでした！"});

  // CMYK colours: the question decides whether they stay.
  Aco cmyk(1, 3);
  cmyk.Colour(0, 0, 0, 0, 0).Colour(2, 65535, 65535, 65535, 65535).Colour(2, 0, 65535, 65535, 65535);
  const std::string path = Write("c.aco", cmyk.b.b);
  // Yes removes the CMYK colours and leaves only the RGB black; No, further down, keeps all three.
  // The question is asked once for the file, naming 2 of 3 colours, not once per colour.
  host.messages.confirmAnswer = kResultYes;
  ASSERT_EQ(LoadSwatchFile(path, set, false), kPresetOk);
  EXPECT_EQ(Colours(set), std::vector<uint32_t>{0});
  ASSERT_EQ(host.messages.confirmations.size(), 1u);
  EXPECT_NE(host.messages.confirmations[0].find("(3色中2色)"), std::string::npos);
  host.messages.confirmAnswer = kResultNo;
  ASSERT_EQ(LoadSwatchFile(path, set, false), kPresetOk);
  ASSERT_EQ(set.Count(), 3);
  EXPECT_EQ(set.GetItem(1)->Color, 0x03FFFFFFu);  // no ink: white
  EXPECT_EQ(set.GetItem(2)->Color >> 24, kSwatchCMYK);

  // Any colour comes back with its R, G and B; K is not stored.
  TSwatchMngr many;
  // The step is 6432167, so the loop adds three colours: 0, 6432167 and 12864334. Each carries the
  // tag 0x03, which the comparison below masks off.
  for (uint32_t c = 0; c < 0x1000000; c += 0x010307 * 97) many.AddColor(-1, c | 0x03000000);
  ASSERT_EQ(SaveSwatchFile(dir.File("r.aco"), many), kPresetOk);
  TSwatchMngr back;
  ASSERT_EQ(LoadSwatchFile(dir.File("r.aco"), back, false), kPresetOk);
  ASSERT_EQ(back.Count(), many.Count());
  for (int32_t i = 0; i < many.Count(); ++i)
    EXPECT_EQ(back.GetItem(i)->Color, many.GetItem(i)->Color & 0xFFFFFF);
}

TEST_F(SwatchFixture, RoundTripAppendAndFailedSaves) {
  TSwatchMngr set;
  Fill(set, 4);
  // A tagged colour, because .kpl, unlike .aco, must bring the top byte back.
  set.GetItem(3)->Color = 0x02ABCDEF;
  set.Layout = {24, 10, 12, 3};
  ASSERT_EQ(SaveSwatchFile(dir.File("four.kpl"), set), kPresetOk);
  EXPECT_EQ(set.FileName(), dir.File("four.kpl"));
  EXPECT_FALSE(set.Modified());
  TSwatchMngr back;
  ASSERT_EQ(LoadSwatchFile(dir.File("four.kpl"), back, false), kPresetOk);
  EXPECT_EQ(Colours(back), Colours(set));
  EXPECT_EQ(back.Layout.CellWidth, 24);
  EXPECT_EQ(back.Layout.Columns, 12);

  // Sixteen appended to four: twenty, modified.
  TSwatchMngr sixteen;
  for (int i = 0; i < 16; ++i) sixteen.AddColor(-1, 0x100 * i);
  ASSERT_EQ(SaveSwatchFile(dir.File("sixteen.kpl"), sixteen), kPresetOk);
  // With true the loaded colours go behind the four already there, so the first new one is item 4
  // and the last, 0x100 × 15, is item 19.
  ASSERT_EQ(LoadSwatchFile(dir.File("sixteen.kpl"), back, true), kPresetOk);
  EXPECT_EQ(back.Count(), 20);
  EXPECT_TRUE(back.Modified());
  EXPECT_EQ(back.GetItem(4)->Color, 0u);
  EXPECT_EQ(back.GetItem(19)->Color, 0xF00u);

  // Both refusals must come before anything is created on disk, which the two existence checks
  // confirm.
  TSwatchMngr empty;
  EXPECT_EQ(SaveSwatchFile(dir.File("none.kpl"), empty), kPresetNothing);
  EXPECT_EQ(SaveSwatchFile(dir.File("x.bmp"), set), kPresetMalformed);
  EXPECT_FALSE(PresetFileExists(dir.File("none.kpl")));
  EXPECT_FALSE(PresetFileExists(dir.File("x.bmp")));

  // A write that comes up short keeps the old file, the name and the flag.
  for (const char* name : {"old.kpl", "old.txt", "old.aco"}) {
    SCOPED_TRACE(name);
    const std::string path = Write(name, "the old swatches");
    TSwatchMngr big;
    // 300 colours exceed the 200-byte limit in every format: 1220 bytes as .kpl, 3004 as .aco, and
    // over 6000 as text.
    for (int i = 0; i < 300; ++i) big.AddColor(-1, i);
    big.SetFileName("keep");
    {
      test::ScopedFileSizeLimit limit(200);
      EXPECT_EQ(SaveSwatchFile(path, big), kPresetSwatchWrite);
    }
    // The old content must be whole, so a save may not empty the target before the new data is
    // completely written.
    EXPECT_EQ(TempDir::Read(path), "the old swatches");
    EXPECT_EQ(big.FileName(), "keep");
    EXPECT_TRUE(big.Modified());
  }
  // An .aco file counts in 16 bits.
  TSwatchMngr huge;
  // One more than the largest 16-bit count, 65535; written as a word it would become 0. The same
  // set saves as .kpl, whose count has 32 bits.
  for (int i = 0; i < 65536; ++i) huge.AddColor(-1, i);
  EXPECT_EQ(SaveSwatchFile(dir.File("huge.aco"), huge), kPresetSwatchWrite);
  EXPECT_FALSE(PresetFileExists(dir.File("huge.aco")));
  EXPECT_EQ(SaveSwatchFile(dir.File("huge.kpl"), huge), kPresetOk);
}

TEST_F(SwatchFixture, DefaultColoursDialogsAndTheDefaultFile) {
  TSwatchMngr set;
  int notified = 0;
  set.SetChangeHandler([&](TSwatchMngr&) { ++notified; });
  ASSERT_TRUE(set.LoadDefault(true));  // no file anywhere: the default colours
  EXPECT_EQ(notified, 256 + 0);        // once per colour; the name was already empty
  ASSERT_EQ(set.Count(), 256);
  EXPECT_EQ(set.GetItem(0)->Color, 0u);
  // The index packs the levels: bits 0 to 2 red, 3 to 5 green, 6 and 7 blue. Red and green have
  // seven steps, 255 / 7 = 36 (0x24), and blue three, 255 / 3 = 85 (0x55). Index 255 is therefore
  // the top level of each, white.
  EXPECT_EQ(set.GetItem(1)->Color, 0x240000u);            // red level 1
  EXPECT_EQ(set.GetItem(8)->Color, 0x002400u);            // green level 1
  EXPECT_EQ(set.GetItem(64)->Color, 0x000055u);           // blue level 1
  EXPECT_EQ(set.GetItem(255)->Color, 0xFFFFFFu);
  EXPECT_EQ(set.FileName(), "");

  // Must be set before the next default load, which looks for default.kpl in this folder.
  host.settings.WriteString("fileIO", "palPath", dir.Path());
  host.fileDialogs.answers = {dir.File("default.kpl")};
  ASSERT_TRUE(set.SaveWithDialog());
  EXPECT_EQ(host.fileDialogs.calls.back().kind, fkSwatchSave);
  TSwatchMngr loaded;
  ASSERT_TRUE(loaded.LoadDefault(false));
  EXPECT_EQ(loaded.FileName(), dir.File("default.kpl"));
  EXPECT_EQ(loaded.Count(), 256);
  TSwatchMngr opened;
  // The single dialog answer went to the save, so this dialog yields no file and the call reports
  // false.
  EXPECT_FALSE(opened.OpenWithDialog(false));
  host.fileDialogs.answers = {dir.File("default.kpl")};
  ASSERT_TRUE(opened.OpenWithDialog(true));
  EXPECT_EQ(host.fileDialogs.calls.back().kind, fkSwatchOpen);
  // Appending marks the set modified even though it was empty before.
  EXPECT_TRUE(opened.Modified());
}

}  // namespace
}  // namespace kp
