// The brush, nib and tone set files: round trips with textures, bitmap
// nibs, patterns and tones; hand-damaged files (header errors, foreign and
// broken chunks, bad textures before nibs, values the program cannot use);
// failed saves and loads that leave file and set alone; the set operations
// with their default files and dialogs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "files/brush_set_file.h"
#include "files/nib_set_file.h"
#include "files/preset_chunks.h"
#include "files/preset_sets.h"
#include "files/tone_set_file.h"
#include "paint/nib.h"
#include "paint/nibset.h"
#include "paint/paint_param.h"
#include "paint/penmethod.h"
#include "paint/preset_file.h"
#include "testing/paint/preset_test_support.h"
#include "paint/toneset.h"
#include "raster/language.h"
#include "testing/raster/fake_host.h"
#include "testing/raster/temp_dir.h"

namespace kp {
namespace {

using test::Bytes;
using test::TempDir;

// The value is x * 7 + y * 3 cut to a byte, so at y = 0 it wraps from 252 at x = 36 to 3 at x =
// 37. It changes along both axes, which makes a picture read back with a wrong stride or with its
// sides swapped differ from the one saved.
std::unique_ptr<TChannel> Gradient(int32_t w, int32_t h) {
  auto c = std::make_unique<TChannel>(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) *PixelAddress8(*c, x, y) = static_cast<uint8_t>(x * 7 + y * 3);
  return c;
}

// A bitmap nib starts from the definition of built-in nib 0 and then takes the gradient as its
// picture. The checks are EXPECT and not ASSERT because a gtest ASSERT returns without a value,
// which a function that returns a pointer cannot do.
std::unique_ptr<CPenShapeObj> BitmapNib(int32_t w, int32_t h, int32_t scale, const char* name) {
  TNibDefinition d;
  EXPECT_TRUE(GetBuiltInNib(0, d));
  auto nib = std::make_unique<CPenShapeObj>(d);
  EXPECT_TRUE(nib->TakeBitmap(Gradient(w, h), true));
  // A scale of 100 leaves the nib as TakeBitmap made it; SetScale is called just for other values,
  // such as the 250 of the round trip.
  if (scale != 100) {
    EXPECT_TRUE(nib->SetScale(scale));
  }
  nib->SetName(name);
  return nib;
}

// The callers pass indexes from 0 to 6, the range of the seven built-in nibs. Such a nib has no
// picture, so it takes a single chunk in a file where a bitmap nib takes two.
std::unique_ptr<CPenShapeObj> ParametricNib(int32_t index, const char* name) {
  TNibDefinition d;
  EXPECT_TRUE(GetBuiltInNib(index, d));
  auto nib = std::make_unique<CPenShapeObj>(d);
  nib->SetName(name);
  return nib;
}

// The length is passed along with the pointer, so zero bytes inside the pixels do not end the
// string, and a comparison covers the size as well as the contents.
std::string Bits(const TChannel& c) {
  return std::string(reinterpret_cast<const char*>(c.Bits), static_cast<size_t>(c.ByteSize()));
}

// The file with the chunk at offset at replaced by the bytes.
std::string Patched(std::string file, size_t at, const std::string& bytes) {
  // As many bytes are taken out as are put in, so the file keeps its length and offsets found
  // beforehand stay valid. This holds while at + bytes.size() lies within the file.
  file.replace(at, bytes.size(), bytes);
  return file;
}

// Offsets of the chunks from 32 on, each next at + 8 + size.
std::vector<size_t> ChunkOffsets(const std::string& b) {
  std::vector<size_t> at;
  // The condition p + 8 <= size makes sure that the tag and the size field can be read. The size
  // itself is not compared with the end of the file, so a last chunk that is cut short would still
  // be listed; the tests call this on files that were just saved whole.
  for (size_t p = 32; p + 8 <= b.size(); p += 8 + test::Get32(b, p + 4)) at.push_back(p);
  return at;
}

// gtest builds a new fixture for each test, so the messages, settings and dialog answers of the
// fake host and the files in the directory are not shared between tests. Within one test they add
// up, which is why the loops clear the warnings before each load.
struct PresetFiles : ::testing::Test {
  fakes::ScopedFakeHost host;
  TempDir dir;
  // Returns the full path so that the call can stand as the argument of a load. A second call with
  // the same name replaces the file, and the loops over damaged files use that.
  std::string Write(const std::string& name, const std::string& bytes) {
    TempDir::Write(dir.File(name), bytes);
    return dir.File(name);
  }
};

// ---- nibs ----------------------------------------------------------------------------

TEST_F(PresetFiles, NibSetRoundTripAndChunkSizes) {
  CPenShapeMngr set;
  set.Add(ParametricNib(6, "abcde"));
  set.Add(BitmapNib(100, 40, 250, "ビット"));
  // Eight more nibs bring the set to ten; i % 7 wraps to 0 for the last one, since the built-in
  // indexes end at 6.
  for (int i = 0; i < 8; ++i) set.Add(ParametricNib(i % 7, "n"));
  set.SetCurrentIndex(3);
  const std::string path = dir.File("set.psh");
  ASSERT_EQ(SaveNibSet(path, set), kPresetOk);
  EXPECT_EQ(set.FileName(), path);
  EXPECT_FALSE(set.Modified());
  const std::string bytes = TempDir::Read(path);
  // The header counts nibs, not chunks: ten here, although the bitmap nib adds a chunk for its
  // picture. The current index follows at offset 14.
  EXPECT_EQ(test::Get16(bytes, 12), 10);
  EXPECT_EQ(test::Get16(bytes, 14), 3);
  // The record before the name is thus 128 - 5 - 3 = 120 bytes long, and the name is filled up to
  // a multiple of four.
  EXPECT_EQ(test::Get32(bytes, 32 + 4), 128u);  // five bytes of name and three of fill

  CPenShapeMngr back;
  ASSERT_EQ(LoadNibSet(path, back, false), kPresetOk);
  ASSERT_EQ(back.Count(), 10);
  EXPECT_EQ(back.CurrentIndex(), 3);
  EXPECT_EQ(back.GetItem(0)->Name(), "abcde");
  EXPECT_EQ(back.GetItem(1)->Name(), "ビット");
  TNibDefinition a, b;
  ASSERT_TRUE(set.GetItem(0)->GetDefinition(a));
  ASSERT_TRUE(back.GetItem(0)->GetDefinition(b));
  EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
  const CPenShapeObj& bitmap = *back.GetItem(1);
  ASSERT_TRUE(bitmap.IsBitmap());
  EXPECT_EQ(bitmap.ScalePercent(), 250);
  EXPECT_EQ(Bits(*bitmap.Bitmap()), Bits(*set.GetItem(1)->Bitmap()));

  // Appending leaves the current index and the name, and marks modified.
  back.SetCurrentIndex(7);
  // Ten and ten make 20. Index 7 differs from the 3 kept in the file, so an append that took over
  // the header's index would show.
  ASSERT_EQ(LoadNibSet(path, back, true), kPresetOk);
  EXPECT_EQ(back.Count(), 20);
  EXPECT_EQ(back.CurrentIndex(), 7);
  EXPECT_EQ(back.FileName(), path);
  EXPECT_TRUE(back.Modified());
}

// Each case spoils one nib of four. The load must still succeed, keep the other three in their
// order and report one lost nib, whether the damage sits in the nib's record or in its picture.
TEST_F(PresetFiles, NibSetSkipsWhatItCannotUse) {
  CPenShapeMngr set;
  set.Add(ParametricNib(0, "a"));
  set.Add(BitmapNib(20, 20, 100, "b"));
  set.Add(ParametricNib(1, "c"));
  set.Add(ParametricNib(2, "d"));
  ASSERT_EQ(SaveNibSet(dir.File("good.psh"), set), kPresetOk);
  const std::string good = TempDir::Read(dir.File("good.psh"));
  const std::vector<size_t> at = ChunkOffsets(good);  // a, b, b's picture, c, d
  // The offsets below rely on this layout: four nibs and one picture. If the writer changes the
  // order or number of chunks, the test stops here and does not patch the wrong bytes.
  ASSERT_EQ(at.size(), 5u);

  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> names;
  };
  // Every variant starts as a full copy of the good file and gets one changed byte. In a record,
  // at + 8 steps over the tag and the size; the kind is then at 0, the name length at 2 and the
  // version at 4.
  std::string kind7 = good, newer = good, version2 = good, badPicture = good, longName = good;
  kind7[at[0] + 8] = 7;            // a: nib kind 7
  // Without its tag the picture can no longer be taken for b's. The nib then has nothing to draw
  // with, so b itself is dropped, while c and d after it still load.
  newer[at[2]] = 'X';              // b's picture loses its tag
  version2[at[3] + 8 + 4] = 2;     // c's record version
  badPicture[at[2] + 8 + 16] = 0;  // b's picture: width 0
  // The chunk of a holds 120 bytes of record and 4 for the filled name, 124 in all. A name length
  // of 9 would need 129, so the loader has to refuse it before it reads the name.
  longName[at[0] + 8 + 2] = 9;     // a's name beyond its chunk
  const std::vector<Case> cases = {
      {"kind 7", kind7, {"b", "c", "d"}},
      {"picture without its tag", newer, {"a", "c", "d"}},
      {"record version 2", version2, {"a", "b", "d"}},
      {"picture with a zero side", badPicture, {"a", "c", "d"}},
      {"name beyond the chunk", longName, {"b", "c", "d"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CPenShapeMngr back;
    // The host lives through the whole loop, and the check below compares the complete list, so
    // warnings from the case before must go first.
    host.messages.warnings.clear();
    ASSERT_EQ(LoadNibSet(Write("x.psh", c.bytes), back, false), kPresetOk);
    std::vector<std::string> names;
    for (int32_t i = 0; i < back.Count(); ++i) names.push_back(back.GetItem(i)->Name());
    EXPECT_EQ(names, c.names);
    EXPECT_EQ(host.messages.warnings, std::vector<std::string>{"1個のペン先集が読み込めませんでした！"});
  }
  // A file that ends inside a chunk: what came before loads, with code 10.
  CPenShapeMngr cut;
  // at[3] + 20 leaves the tag, the size and 12 bytes of c's record. The nibs a and b are complete
  // and stay in the set although the call returns an error, so a code other than kPresetOk does
  // not mean an empty set.
  EXPECT_EQ(LoadNibSet(Write("cut.psh", good.substr(0, at[3] + 20)), cut, false), kPresetChunkTooLarge);
  EXPECT_EQ(cut.Count(), 2);
}

// ---- tones ---------------------------------------------------------------------------

SToneAttr Dots(float pitch) {
  // With a line count of 1 the pitch equals the resolution, so Dots(6) is a tone for which
  // TonePitch gives 6. The tests use this to name a tone by its pitch alone.
  SToneAttr a;
  InitToneAttr(a);
  a.Kind = 1;
  a.Resolution = pitch;
  a.LineCount = 1;
  a.Density = 30;
  a.Angle = 45;
  a.Softness = 2;
  a.Name = "dots";
  return a;
}

// One pattern and one tone go through a file. The pattern must keep its origin, inversion and
// pixels; the tone must keep its attributes and its scale as separate values, because the scale is
// applied to the working copy and not to the stored item.
TEST_F(PresetFiles, ToneSetRoundTripPaintsAtTheStoredScale) {
  CToneMngr set;
  const TPoint origin{3, 5};
  ASSERT_EQ(set.AddPattern(*Gradient(40, 30), 100, &origin), 0);
  // The cast is unchecked. It holds because AddPattern has just returned index 0, so item 0 is the
  // pattern.
  static_cast<CPat8*>(set.GetItem(0))->Inverted = 1;
  set.GetItem(0)->SetName("模様");
  ASSERT_EQ(set.AddTone(Dots(6), true, nullptr), 1);
  // The scale is written straight to the field, which leaves the item's channel as it was. The
  // file therefore holds a scale of 200 beside pixels that were not redrawn for it, and the load
  // has to bring back both unchanged.
  set.GetItem(1)->Scale = 200;
  set.SetCurrentIndex(1);
  const std::string path = dir.File("set.kts");
  ASSERT_EQ(SaveToneSetFile(path, set), kPresetOk);

  CToneMngr back;
  ASSERT_EQ(LoadToneSetFile(path, back, false), kPresetOk);
  ASSERT_EQ(back.Count(), 2);
  EXPECT_EQ(back.CurrentIndex(), 1);
  const auto& pattern = static_cast<const CPat8&>(*back.GetItem(0));
  EXPECT_EQ(pattern.Name, "模様");
  EXPECT_EQ(pattern.Inverted, 1);
  EXPECT_EQ(pattern.OriginX, 3);
  EXPECT_EQ(pattern.OriginY, 5);
  EXPECT_EQ(Bits(*pattern.Channel()), Bits(*set.GetItem(0)->Channel()));
  const auto& tone = static_cast<const CPat8Tone&>(*back.GetItem(1));
  // The cast above is unchecked too, so this must stop the test before Attr is read from an item
  // of another type.
  ASSERT_TRUE(tone.IsTone());
  EXPECT_EQ(tone.Scale, 200);
  EXPECT_EQ(TonePitch(tone.Attr()), 6.0f);
  EXPECT_EQ(Bits(*tone.Channel()), Bits(*set.GetItem(1)->Channel()));  // stored pixels, not regenerated
  // The working copy paints at twice the pitch: pitch 12.
  back.SetCurrentIndex(1);
  // Item 1 is made current first because the working pattern comes from the current item. Its
  // pitch is 6 * 200 / 100 = 12, while the item in the set still reports 6, as checked above.
  auto* working = static_cast<CPat8Tone*>(back.GetWorkingPattern());
  ASSERT_NE(working, nullptr);
  EXPECT_EQ(TonePitch(working->Attr()), 12.0f);
}

// The damage is put into the middle tone, so a result of a and c shows two things: what came
// before is kept, and the loader finds the next tone after stepping over a bad record and its
// picture.
TEST_F(PresetFiles, ToneSetDamagedFiles) {
  CToneMngr set;
  for (int i = 0; i < 3; ++i) {
    // The pitches are 6, 7 and 8, so b, the tone damaged below, has pitch 7.
    ASSERT_GE(set.AddTone(Dots(6 + i), true, nullptr), 0);
    set.GetItem(i)->SetName(std::string(1, static_cast<char>('a' + i)));
  }
  ASSERT_EQ(SaveToneSetFile(dir.File("good.kts"), set), kPresetOk);
  const std::string good = TempDir::Read(dir.File("good.kts"));
  const std::vector<size_t> at = ChunkOffsets(good);  // a, picture, b, picture, c, picture
  ASSERT_EQ(at.size(), 6u);
  // Takes a fresh copy of the good file on each call, so the cases do not add up. The offset
  // counts from the start of the file, and memcpy is used because it need not be aligned for a
  // float.
  auto withFloat = [&](size_t offset, float v) {
    std::string b = good;
    std::memcpy(b.data() + offset, &v, 4);
    return b;
  };
  // Writes four bytes in the machine's own order. The kind case passes 2 << 16 | 8, which is
  // 0x00020008; stored low byte first, that puts 8 at b + 8 and the kind 2 at b + 10.
  auto withInt = [&](size_t offset, int32_t v) {
    std::string b = good;
    std::memcpy(b.data() + offset, &v, 4);
    return b;
  };
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> names;
  };
  // The offset of b's tag. Counted from it, the cases use these places: scale 20, resolution 52,
  // line count 56, density 60, angle 64, softness 68.
  const size_t b = at[2];
  // Pitch, line count, angle and kind are refused when out of range, in contrast to the values
  // clamped further down. NaN needs its own case because every ordered comparison with it is
  // false, so a test for "too small or too large" alone lets it through. The two bytes of the
  // pixel kind are given with their length, since the zero would otherwise end the string.
  const std::vector<Case> cases = {
      {"magic in the middle", Patched(good, b, "KPAX"), {"a", "c"}},
      {"pitch 0", withFloat(b + 52, 0), {"a", "c"}},
      {"pitch 200", withFloat(b + 52, 200), {"a", "c"}},
      {"line count NaN", withFloat(b + 56, std::nanf("")), {"a", "c"}},
      {"angle 95", withFloat(b + 64, 95), {"a", "c"}},
      {"kind 2", withInt(b + 8, 2 << 16 | 8), {"a", "c"}},
      {"picture of another pixel kind", Patched(good, at[3] + 10, std::string("\x03\x00", 2)),
       {"a", "c"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CToneMngr back;
    host.messages.warnings.clear();
    ASSERT_EQ(LoadToneSetFile(Write("x.kts", c.bytes), back, false), kPresetOk);
    std::vector<std::string> names;
    for (int32_t i = 0; i < back.Count(); ++i) names.push_back(back.GetItem(i)->Name);
    EXPECT_EQ(names, c.names);
    EXPECT_EQ(host.messages.warnings, std::vector<std::string>{"1個のトーン集が読み込めませんでした！"});
  }
  // Density and softness are clamped; a scale beyond what the pitch allows
  // is held to it.
  std::string clamped = withFloat(b + 60, 400);
  // The bytes are 0x7FFFFFFF with the low byte first, the largest 32-bit integer, so the clamp to
  // 100 is tried at the far end of the range.
  std::memcpy(clamped.data() + b + 68, "\xff\xff\xff\x7f", 4);
  std::memcpy(clamped.data() + b + 20, "\x00\x00\x01\x00", 4);  // scale 65536
  CToneMngr back;
  ASSERT_EQ(LoadToneSetFile(Write("c.kts", clamped), back, false), kPresetOk);
  const auto& tone = static_cast<const CPat8Tone&>(*back.GetItem(1));
  EXPECT_EQ(tone.Attr().Density, 100.0f);
  EXPECT_EQ(tone.Attr().Softness, 100);
  int32_t lowest, highest;
  // The limit is asked from the loaded tone and not written as a number, because it depends on the
  // tone's pitch.
  tone.GetScaleRange(lowest, highest);
  EXPECT_EQ(tone.Scale, highest);
}

// ---- brushes -------------------------------------------------------------------------

std::unique_ptr<CPenMethodObj> Brush(const char* name, bool texture, bool bitmapNib, uint8_t mode) {
  // Every brush gets a nib, while the texture is optional, so the file holds two to four chunks
  // for a brush. Values such as 300 and 650 do not fit in one byte, so a field saved too narrow
  // would show in the comparison of the parameters.
  auto brush = std::make_unique<CPenMethodObj>();
  TPenMethodParams p;
  p.Kind.Mode = mode;
  p.Kind.SubMode = 1;
  p.Kind.Channel = 1;
  p.Kind.Effect1 = 300;
  p.Kind.Effect3 = 77;
  p.Flags.UseTone = 1;
  p.Stroke.PressureOpacity = 1;
  p.Stroke.Opacity = 650;
  p.Stroke.Spacing = 120;
  p.Stroke.SubStepThreshold = 9;
  brush->SetParamsBlock(p);
  brush->SetName(name);
  if (texture) {
    // x * 16 + y is at most 15 * 16 + 11 = 251, so it stays in the lowest byte and gives each of
    // the 192 pixels its own value. The other channels are constant, with alpha full.
    TMTC t(16, 12);
    for (int32_t y = 0; y < 12; ++y)
      for (int32_t x = 0; x < 16; ++x) *PixelAddress32(t, x, y) = 0xFF000000u | (x * 16 + y);
    // The texture is passed by address and t ends with this block, yet the tests read the brush's
    // texture later. They count on the brush not keeping this pointer.
    brush->SetTexture(&t);
  }
  brush->AttachPenShape(bitmapNib ? BitmapNib(24, 24, 100, "nib") : ParametricNib(3, "nib"));
  return brush;
}

// The three brushes cover a texture with a bitmap nib, neither of them, and a texture with a
// parametric nib. The modes include 0 and 6, the two ends of the accepted range.
TEST_F(PresetFiles, BrushSetRoundTripWithTexturesAndBitmapNibs) {
  CPenMethodMngr set;
  set.Add(Brush("abc", true, true, 0));
  set.Add(Brush("abcd", false, false, 6));
  set.Add(Brush("筆", true, false, 3));
  set.SetSecondIndex(2, false);
  // Each index is saved in one byte, so 300 comes back as 300 - 256 = 44. The other four fit and
  // are not affected.
  set.SetIndexes({300, 1, 2, 0, 1});
  const std::string path = dir.File("set.pmt");
  // No current brush has been chosen at this point, and -1 is written as 0xFFFF into the 16-bit
  // field.
  ASSERT_EQ(SavePenMethodFile(path, set), kPresetOk);  // current index −1
  const std::string bytes = TempDir::Read(path);
  EXPECT_EQ(test::Get16(bytes, 14), 0xFFFF);
  EXPECT_EQ(static_cast<uint8_t>(bytes[22]), 44);  // 300's low byte
  // The brush record is 76 - 3 - 1 = 72 bytes long. With 8 bytes for tag and size, the name starts
  // 80 bytes into the chunk, the offset used on the next line.
  EXPECT_EQ(test::Get32(bytes, 32 + 4), 76u);      // three bytes of name and one of fill
  EXPECT_EQ(bytes.substr(32 + 80, 4), std::string("abc\0", 4));

  CPenMethodMngr back;
  ASSERT_EQ(LoadPenMethodFile(path, back, false), kPresetOk);
  ASSERT_EQ(back.Count(), 3);
  EXPECT_EQ(back.CurrentIndex(), 0);  // −1 read back and clamped
  EXPECT_EQ(back.SecondIndex(), 2);
  CPenMethodMngr::TIndexes indexes;
  ASSERT_TRUE(back.GetIndexes(indexes));
  EXPECT_EQ(indexes[0], 44);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const CPenMethodObj& a = *set.GetItem(i);
    const CPenMethodObj& b = *back.GetItem(i);
    EXPECT_EQ(b.Name(), a.Name());
    EXPECT_EQ(b.Params(), a.Params());
    EXPECT_EQ(b.HasTexture(), a.HasTexture());
    if (a.HasTexture()) {
      EXPECT_EQ(std::memcmp(a.Texture()->Bits, b.Texture()->Bits, a.Texture()->ByteSize()), 0);
    }
    ASSERT_TRUE(b.HasNib());
    EXPECT_EQ(b.Nib()->IsBitmap(), a.Nib()->IsBitmap());
  }
  // Checked outside the loop because brush 0 is the one with a bitmap nib; the others have no
  // picture to compare.
  EXPECT_EQ(Bits(*back.GetItem(0)->Nib()->Bitmap()), Bits(*set.GetItem(0)->Nib()->Bitmap()));

  // Appending keeps the indexes and the name, marks modified.
  back.SetCurrentIndex(1);
  // Index 1 differs from the 0 that a plain load of this file gives, so the check below tells a
  // kept index from a reloaded one.
  ASSERT_EQ(LoadPenMethodFile(path, back, true), kPresetOk);
  EXPECT_EQ(back.Count(), 6);
  EXPECT_EQ(back.CurrentIndex(), 1);
  EXPECT_EQ(back.SecondIndex(), 2);
  EXPECT_EQ(back.FileName(), path);
  EXPECT_TRUE(back.Modified());
}

// A brush named by the executable's texts (a new brush takes its tool's
// name) is saved in the executable's code page, CP936 in KestrelpadCn and
// CP932 in Kestrelpad, and reads back equal.
TEST_F(PresetFiles, BrushNamesInEachExecutablesCodePage) {
  const struct {
    TLanguage language;
    const char* name;
    const char* bytes;
  } cases[] = {{TLanguage::Chinese, "铅笔", "\xC7\xA6\xB1\xCA"},
               {TLanguage::Japanese, "鉛筆", "\x89\x94\x95\x4D"}};
  for (const auto& c : cases) {
    // The language stays set until the end of the loop body. The tool name, the save and the load
    // must all run under it, since the bytes in the file depend on the code page.
    ScopedLanguage scoped(c.language);
    SCOPED_TRACE(c.name);
    // Ties the literal in the table to the program's own text, so the byte checks below are about
    // a name that a new brush would really get.
    ASSERT_STREQ(PaintKindName(0), c.name);
    CPenMethodMngr set;
    set.Add(Brush(PaintKindName(0), false, false, 0));
    set.Add(Brush(PaintKindName(0), true, true, 0));
    const std::string path = dir.File("named.pmt");
    ASSERT_EQ(SavePenMethodFile(path, set), kPresetOk);
    const std::string bytes = TempDir::Read(path);
    const std::string stored(c.bytes);
    // The length counts bytes in the code page: 4 for either name, where the UTF-8 text in memory
    // takes 6.
    EXPECT_EQ(test::Get16(bytes, 32 + 8 + 2), stored.size());  // the record's name length
    EXPECT_EQ(bytes.substr(32 + 80, stored.size()), stored);
    CPenMethodMngr back;
    ASSERT_EQ(LoadPenMethodFile(path, back, false), kPresetOk);
    ASSERT_EQ(back.Count(), 2);
    EXPECT_EQ(back.GetItem(0)->Name(), c.name);
    EXPECT_EQ(back.GetItem(1)->Name(), c.name);
  }
}

// A brush is followed by its texture, its nib and the nib's picture, as far as it has them.
// Whatever is wrong with one of these, the loader must move on by that chunk's own size, or it
// would lose its place and miss the brushes after it.
TEST_F(PresetFiles, BrushSetStepsOverEveryEmbeddedChunkByItsOwnSize) {
  CPenMethodMngr set;
  set.Add(Brush("a", true, true, 0));
  set.Add(Brush("b", true, false, 1));
  set.Add(Brush("c", false, true, 2));
  ASSERT_EQ(SavePenMethodFile(dir.File("good.pmt"), set), kPresetOk);
  const std::string good = TempDir::Read(dir.File("good.pmt"));
  // a, a's texture, a's nib, its picture, b, b's texture, b's nib, c, c's nib, its picture
  const std::vector<size_t> at = ChunkOffsets(good);
  // The sum is 4 chunks for a, 3 for b and 3 for c. The patches below pick their targets by
  // position in this list.
  ASSERT_EQ(at.size(), 10u);
  auto names = [](const CPenMethodMngr& s) {
    std::vector<std::string> n;
    for (int32_t i = 0; i < s.Count(); ++i) n.push_back(s.GetItem(i)->Name());
    return n;
  };
  // A well-formed chunk with a tag the loader does not know, 12 bytes in all. It is no brush, so
  // stepping over it must not count as a loss.
  Bytes unknown;
  unknown.Tag("XTRA").U32(4).U32(0);
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> names;
    int missing;
    bool aTexture = true;
  };
  std::string badTexture = good;
  // A brush can do without its texture: a is kept, has no texture afterwards and is not counted as
  // missing. The nib is treated differently, since a bad nib in the next variant costs the whole
  // brush.
  badTexture[at[1] + 8 + 2] = 4;   // a's texture: not a 32-bit picture
  std::string badNib = good;
  // The nib record takes 120 of the chunk's 124 bytes, so a name of 120 bytes cannot fit.
  badNib[at[2] + 8 + 2] = 120;     // a's nib: a name beyond its chunk
  std::string type7 = good;
  // Offset 16 of the record is the brush's mode. Brush b is dropped together with its texture and
  // nib, which are intact but have no owner left.
  type7[at[4] + 8 + 16] = 7;
  std::string version2 = good;
  version2[at[0] + 8 + 4] = 2;
  const std::vector<Case> cases = {
      {"bad texture before a nib", badTexture, {"a", "b", "c"}, 0, false},
      {"bad nib", badNib, {"b", "c"}, 1},
      {"type above 6", type7, {"a", "c"}, 1},
      {"record version 2", version2, {"b", "c"}, 1},
      {"unknown chunk between brushes",
       good.substr(0, at[4]) + unknown.b + good.substr(at[4]), {"a", "b", "c"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CPenMethodMngr back;
    host.messages.warnings.clear();
    ASSERT_EQ(LoadPenMethodFile(Write("x.pmt", c.bytes), back, false), kPresetOk);
    EXPECT_EQ(names(back), c.names);
    if (c.missing) {
      EXPECT_EQ(host.messages.warnings,
                std::vector<std::string>{std::to_string(c.missing) + "個のブラシ集が読み込めませんでした！"});
    } else {
      EXPECT_TRUE(host.messages.warnings.empty());
    }
    // When a itself was dropped, item 0 is b, and aTexture says nothing about it.
    if (c.names[0] == "a") {
      EXPECT_EQ(back.GetItem(0)->HasTexture(), c.aTexture);
      EXPECT_TRUE(back.GetItem(0)->HasNib());
    }
  }
  // Five announced, three held: three, warning 2, code 0.
  std::string five = good;
  five[12] = 5;
  CPenMethodMngr back;
  host.messages.warnings.clear();
  ASSERT_EQ(LoadPenMethodFile(Write("five.pmt", five), back, false), kPresetOk);
  EXPECT_EQ(back.Count(), 3);
  EXPECT_EQ(host.messages.warnings, std::vector<std::string>{"2個のブラシ集が読み込めませんでした！"});
}

// ---- all three: headers, failed saves, set operations ------------------------------------

TEST_F(PresetFiles, HeaderErrorsAndNothingLoadableLeaveTheSetsAlone) {
  // versionAt works as a switch, not as an offset: when it is nonzero the loop sets the version
  // bytes itself, since their place differs between the formats. Otherwise damage is applied to
  // all three files alike, which works because tag, size and count sit at the same offsets in
  // each.
  struct Case {
    const char* what;
    int versionAt;
    std::function<void(std::string&)> damage;
    uint8_t code;
  };
  // The short file has 20 bytes of a 32-byte header. The last case keeps a good header that
  // announces one item but follows it with an empty chunk of an unknown tag, so nothing can be
  // loaded and the result is an error, not an empty set.
  const std::vector<Case> cases = {
      {"short", 0, [](std::string& b) { b.resize(20); }, kPresetShortRead},
      {"tag", 0, [](std::string& b) { b[1] = '?'; }, kPresetWrongMagic},
      {"size field", 0, [](std::string& b) { b[4] = 20; }, kPresetWrongSize},
      {"version", 1, [](std::string& b) { b[0] = 2; }, kPresetNewerVersion},
      {"count 0", 0, [](std::string& b) { b[12] = 0; }, kPresetNothing},
      {"only damaged items", 0, [](std::string& b) { b.resize(32); b += "JUNK"; b += std::string(4, '\0'); },
       kPresetNothing},
  };
  CPenMethodMngr brushes;
  brushes.Add(Brush("keep", false, false, 0));
  CPenShapeMngr nibs;
  nibs.Add(ParametricNib(0, "keep"));
  CToneMngr tones;
  tones.AddTone(Dots(8), true, nullptr);
  tones.GetItem(0)->SetName("keep");
  ASSERT_EQ(SavePenMethodFile(dir.File("b.pmt"), brushes), kPresetOk);
  ASSERT_EQ(SaveNibSet(dir.File("n.psh"), nibs), kPresetOk);
  ASSERT_EQ(SaveToneSetFile(dir.File("t.kts"), tones), kPresetOk);
  const std::string b = TempDir::Read(dir.File("b.pmt")), n = TempDir::Read(dir.File("n.psh")),
                    t = TempDir::Read(dir.File("t.kts"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string db = b, dn = n, dt = t;
    if (c.versionAt) {
      db[8] = dn[8] = 2;  // brushes and nibs keep their version at 8, tones at 10
      dt[10] = 2;
    } else {
      c.damage(db);
      c.damage(dn);
      c.damage(dt);
    }
    // The loads are not appends, so a successful one would replace the contents. The same three
    // sets go through every case, and each must still hold its one item after each refusal.
    EXPECT_EQ(LoadPenMethodFile(Write("d.pmt", db), brushes, false), c.code);
    EXPECT_EQ(LoadNibSet(Write("d.psh", dn), nibs, false), c.code);
    EXPECT_EQ(LoadToneSetFile(Write("d.kts", dt), tones, false), c.code);
    ASSERT_EQ(brushes.Count(), 1);
    EXPECT_EQ(brushes.GetItem(0)->Name(), "keep");
    ASSERT_EQ(nibs.Count(), 1);
    EXPECT_EQ(nibs.GetItem(0)->Name(), "keep");
    ASSERT_EQ(tones.Count(), 1);
    EXPECT_EQ(tones.GetItem(0)->Name, "keep");
  }
  // The tone header's field at 8 must be 0.
  std::string field = t;
  field[8] = 1;
  EXPECT_EQ(LoadToneSetFile(Write("f.kts", field), tones, false), kPresetMalformed);
}

// A set may take the new file name and clear its modified flag only after the whole file is
// written. Otherwise the program would believe that unsaved work is on disk.
TEST_F(PresetFiles, FailedSavesKeepTheOldFileTheNameAndTheFlag) {
  CPenMethodMngr brushes;
  for (int i = 0; i < 4; ++i) brushes.Add(Brush("b", true, true, 0));
  CPenShapeMngr nibs;
  for (int i = 0; i < 4; ++i) nibs.Add(BitmapNib(64, 64, 100, "n"));
  CToneMngr tones;
  for (int i = 0; i < 4; ++i) tones.AddTone(Dots(8), true, nullptr);
  // The three set classes are reached through functions, so one loop can test them all. The
  // lambdas capture the sets by reference, so the name and the flag are read as they stand after
  // the save.
  struct Target {
    const char* name;
    std::function<uint8_t(const std::string&)> save;
    std::function<std::string()> fileName;
    std::function<bool()> modified;
  };
  const std::vector<Target> targets = {
      {"b.pmt", [&](const std::string& p) { return SavePenMethodFile(p, brushes); },
       [&] { return brushes.FileName(); }, [&] { return brushes.Modified(); }},
      {"n.psh", [&](const std::string& p) { return SaveNibSet(p, nibs); },
       [&] { return nibs.FileName(); }, [&] { return nibs.Modified(); }},
      {"t.kts", [&](const std::string& p) { return SaveToneSetFile(p, tones); },
       [&] { return tones.FileName(); }, [&] { return tones.Modified(); }},
  };
  for (const Target& t : targets) {
    SCOPED_TRACE(t.name);
    const std::string path = Write(t.name, "the old set");
    {
      // The limit covers the save alone. It has to be gone before the next round writes its own
      // old file.
      test::ScopedFileSizeLimit limit(300);
      EXPECT_EQ(t.save(path), kPresetShortWrite);
    }
    EXPECT_EQ(TempDir::Read(path), "the old set");
    // The sets have never been saved, so the name must still be empty, and the flag is still up
    // from adding the items.
    EXPECT_EQ(t.fileName(), "");
    EXPECT_TRUE(t.modified());
  }
  CPenMethodMngr noBrushes;
  CPenShapeMngr noNibs;
  CToneMngr noTones;
  EXPECT_EQ(SavePenMethodFile(dir.File("e.pmt"), noBrushes), kPresetNothing);
  EXPECT_EQ(SaveNibSet(dir.File("e.psh"), noNibs), kPresetNothing);
  EXPECT_EQ(SaveToneSetFile(dir.File("e.kts"), noTones), kPresetNothing);
  // The refused saves of empty sets have created no file, and the failed saves above have left no
  // partial or temporary file beside the old ones.
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"b.pmt", "n.psh", "t.kts"}));
}

TEST_F(PresetFiles, SetOperationsDefaultsAndDialogs) {
  // A failed brush load ends with the nine default brushes.
  CPenMethodMngr brushes;
  // The result is true although the file is missing, because the default brushes take its place;
  // the warning is what tells of the failure.
  EXPECT_TRUE(LoadFromFile(brushes, dir.File("missing.pmt"), false));
  EXPECT_EQ(host.messages.warnings.back(), "ブラシ集の読み込みに失敗しました! (err=4)");
  EXPECT_EQ(brushes.Count(), 9);
  EXPECT_EQ(brushes.CurrentIndex(), 0);

  // Saved through the dialog into the settings' folder, found there as the
  // default file.
  host.settings.WriteString("fileIO", "penPath", dir.Path());
  host.settings.WriteString("fileIO", "tonePath", dir.Path());
  // The answers are used up in order, one for each dialog, so they must stand in the order of the
  // three saves below.
  host.fileDialogs.answers = {dir.File("default.pmt"), dir.File("default.psh"),
                              dir.File("default.kts")};
  ASSERT_TRUE(SaveWithDialog(brushes));
  CPenShapeMngr nibs;
  nibs.AddBuiltIn();
  ASSERT_TRUE(SaveWithDialog(nibs));
  CToneMngr tones;
  tones.AddBuiltIns();
  ASSERT_TRUE(SaveWithDialog(tones));
  ASSERT_EQ(host.fileDialogs.calls.size(), 3u);
  EXPECT_EQ(host.fileDialogs.calls[0].kind, fkBrushSetSave);
  EXPECT_EQ(host.fileDialogs.calls[1].kind, fkNibSetSave);
  EXPECT_EQ(host.fileDialogs.calls[2].kind, fkToneSetSave);

  CPenMethodMngr b2;
  CPenShapeMngr n2;
  CToneMngr t2;
  // With false there is no fallback to the built-ins, so success here means that the saved file
  // was found.
  ASSERT_TRUE(LoadDefault(b2, false));
  ASSERT_TRUE(LoadDefault(n2, false));
  ASSERT_TRUE(LoadDefault(t2, false));
  EXPECT_EQ(b2.Count(), 9);
  EXPECT_EQ(n2.Count(), nibs.Count());
  EXPECT_EQ(t2.Count(), 2);
  EXPECT_EQ(host.settings.StringOr("fileIO", "brushFile", ""), dir.File("default.pmt"));
  EXPECT_EQ(t2.FileName(), dir.File("default.kts"));

  // Opening: cancelled, then an append.
  EXPECT_FALSE(OpenWithDialog(t2, true));
  // The call above had no answer left, which the fake host treats as a cancelled dialog. This
  // answer lets the next one go through.
  host.fileDialogs.answers = {dir.File("default.kts")};
  ASSERT_TRUE(OpenWithDialog(t2, true));
  EXPECT_EQ(host.fileDialogs.calls.back().kind, fkToneSetOpen);
  // The two tones already loaded and the same two from the file.
  EXPECT_EQ(t2.Count(), 4);
  EXPECT_TRUE(t2.Modified());

  // No default file anywhere: the built-ins when asked; names cleared.
  host.settings.WriteString("fileIO", "penPath", dir.File("none"));
  host.settings.WriteString("fileIO", "tonePath", dir.File("none"));
  // The steps above left the path of a file that still exists in brushFile. The remembered names
  // are emptied along with the folders so that neither leads to a file.
  host.settings.WriteString("fileIO", "brushFile", "");
  host.settings.WriteString("fileIO", "nibFile", "");
  host.settings.WriteString("fileIO", "toneFile", "");
  CPenMethodMngr b3;
  CPenShapeMngr n3;
  CToneMngr t3;
  EXPECT_TRUE(LoadDefault(b3, true));
  EXPECT_TRUE(LoadDefault(n3, true));
  EXPECT_TRUE(LoadDefault(t3, true));
  EXPECT_EQ(b3.Count(), 9);
  EXPECT_EQ(n3.Count(), 7);
  EXPECT_EQ(t3.Count(), 2);
  // The fallback "?" tells a key that holds an empty string from one that is absent.
  EXPECT_EQ(host.settings.StringOr("fileIO", "toneFile", "?"), "");
  CPenShapeMngr n4;
  // Without the built-ins to fall back on, the call fails and the set stays empty.
  EXPECT_FALSE(LoadDefault(n4, false));
  EXPECT_EQ(n4.Count(), 0);
}

}  // namespace
}  // namespace kp
