// The tone editor over small tone sets: the attribute table, the auto name,
// the scale and origin ranges of tones and pictures, the picture box, the
// image buttons and Apply.
#include "model/tone_editor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "raster/texts.h"
#include "testing/raster/fake_host.h"
#include "testing/raster/temp_dir.h"

namespace kp {
namespace {

// The spacing in pixels is not stored but follows from Resolution / LineCount: a spacing of 12 is
// kept as 480 with 40 lines, and 480 / 40 gives 12 again. InitToneAttr must come first, since it
// fills the fields that are not set here.
SToneAttr ToneAttr(uint32_t kind, float spacing, float density, float angle, int32_t blur) {
  SToneAttr a;
  InitToneAttr(a);
  a.Kind = kind;
  a.Resolution = spacing * 40;
  a.LineCount = 40;
  a.Density = density;
  a.Angle = angle;
  a.Softness = blur;
  a.AutoName = 1;
  return a;
}

// A picture of the size, black on its left half and white on the right.
std::unique_ptr<TMTC> Picture(int32_t w, int32_t h) {
  auto p = std::make_unique<TMTC>(w, h);
  p->Fill(0xFFFFFFFFu);
  // The whole picture is filled with opaque white before, so only the left columns are written.
  // With an odd width w / 2 rounds down and the middle column stays white.
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w / 2; ++x) *PixelAddress32(*p, x, y) = 0xFF000000u;
  return p;
}

// The host is declared before the set, so it is in place first and goes last; dialogs and messages
// the editor asks for end up there. The editor gets only a pointer to the set, which therefore has
// to outlive it.
struct ToneEditor : ::testing::Test {
  fakes::ScopedFakeHost host;
  CToneMngr set;
  // An ASSERT in a helper leaves only the helper, not the test that called it, so a test goes on
  // after a failed add.
  void AddTone(const SToneAttr& a) { ASSERT_GE(set.AddTone(a, true, nullptr), 0); }
  std::unique_ptr<TToneEditorModel> Open(int32_t current = 0) {
    // The current index is set before the model is built, because the editor opens on the current
    // item. The null in the context means that there is no document.
    set.SetCurrentIndex(current);
    return std::make_unique<TToneEditorModel>(TToneEditorContext{&set, nullptr});
  }
};

TEST_F(ToneEditor, AttributesMapToTheControlsAndBack) {
  AddTone(ToneAttr(3, 12, 30, 60, 20));
  auto e = Open();
  EXPECT_TRUE(e->ToneMode());
  EXPECT_EQ(e->KindRow(), 3);
  EXPECT_FLOAT_EQ(e->LineWidth.Num.GetValue(), 12);
  EXPECT_FLOAT_EQ(e->Density.Num.GetValue(), 30);
  EXPECT_FLOAT_EQ(e->Degree.Num.GetValue(), 60);
  EXPECT_FLOAT_EQ(e->Blur.Num.GetValue(), 20);
  // The track holds the position as a fraction of the range: 60 of 90 degrees is two thirds.
  EXPECT_FLOAT_EQ(e->Degree.Track, 60.0f / 90);
  SToneAttr back;
  e->ReadAttr(back);
  EXPECT_EQ(back.Kind, 3u);
  EXPECT_FLOAT_EQ(back.Resolution, 480);
  EXPECT_FLOAT_EQ(back.LineCount, 40);
  EXPECT_EQ(back.Softness, 20);
  EXPECT_EQ(back.AutoName, 1);
  // Blur is stored rounded half up; a stored line count of 0 shows 8 px.
  e->Blur.Num.SetValue(12.5f);
  e->ReadAttr(back);
  EXPECT_EQ(back.Softness, 13);
  SToneAttr none = ToneAttr(0, 10, 10, 0, 10);
  // With 0 lines the quotient Resolution / LineCount has no value, so the control has to show its
  // fixed 8 instead.
  none.LineCount = 0;
  e->WriteAttr(none);
  EXPECT_FLOAT_EQ(e->LineWidth.Num.GetValue(), 8);
  // The working tone follows the controls.
  e->SetKindRow(5);
  // The cast is only a view of the working pattern; IsTone must be confirmed before the attributes
  // are read through it.
  const auto& tone = static_cast<const CPat8Tone&>(*e->Working());
  ASSERT_TRUE(tone.IsTone());
  EXPECT_EQ(tone.Attr().Kind, 5u);
  EXPECT_TRUE(e->ApplyEnabled());
}

TEST_F(ToneEditor, AutoNameAndHandEditedName) {
  EXPECT_EQ(ToneEditorAutoName(0, 8, 45, 10, 10), "円(網) 8px 45° 10, 10%");
  EXPECT_EQ(ToneEditorAutoName(12, 5.5f, 30.9f, 50, 0), "??? 5.5px 30° 50, 0%");
  AddTone(ToneAttr(0, 8, 10, 45, 10));
  auto e = Open();
  EXPECT_TRUE(e->AutoName());
  EXPECT_EQ(e->Name(), "円(網) 8px 45° 10, 10%");
  // A name typed by hand turns the automatic one off, so the change of angle below must not touch
  // it. Turning it on again builds the name from the present controls, which by then hold 30
  // degrees.
  e->SetName("mine");
  EXPECT_FALSE(e->AutoName());
  e->Degree.Num.SetValue(30);
  EXPECT_EQ(e->Name(), "mine");
  EXPECT_EQ(e->Working()->Name, "mine");
  e->SetAutoName(true);
  EXPECT_EQ(e->Name(), "円(網) 8px 30° 10, 10%");
  EXPECT_EQ(e->Working()->Name, e->Name());
}

TEST_F(ToneEditor, ScaleRangeOfATone) {
  struct Case {
    float spacing;
    float min, max;
  };
  for (const Case c : {Case{4, 87, 200}, Case{128, 2, 100}, Case{8, 43, 200}}) {
    CToneMngr tones;
    ASSERT_GE(tones.AddTone(ToneAttr(0, 8, 10, 0, 10), true, nullptr), 0);
    tones.SetCurrentIndex(0);
    TToneEditorModel e({&tones, nullptr});
    // The scale is set before the spacing, so the new range is worked out with a value already in
    // place. A finer spacing raises the minimum (8 px gives 43, 4 px gives 87), while 128 px
    // lowers the maximum to 100.
    e.Scale.SetValue(95);
    e.LineWidth.Num.SetValue(c.spacing);
    EXPECT_FLOAT_EQ(e.Scale.ValueMin(), c.min) << c.spacing;
    EXPECT_FLOAT_EQ(e.Scale.ValueMax(), c.max) << c.spacing;
    // The value is held in the range.
    EXPECT_FLOAT_EQ(e.Scale.GetValue(), std::clamp(95.0f, c.min, c.max)) << c.spacing;
    EXPECT_EQ(e.Working()->Scale, static_cast<int32_t>(e.Scale.GetValue()));
  }
}

TEST_F(ToneEditor, PicturesGiveTheirScaleAndOriginRanges) {
  struct Case {
    int32_t w, h;
    float minScale;
  };
  // 2000 × 1500: the pattern's own range answers at least 1 %.
  for (const Case c : {Case{300, 200, 5}, Case{2000, 1500, 1}, Case{2000, 10, 100}}) {
    CToneMngr tones;
    ASSERT_GE(tones.AddTone(ToneAttr(0, 8, 10, 0, 10), true, nullptr), 0);
    tones.SetCurrentIndex(0);
    TToneEditorModel e({&tones, nullptr});
    // Scale and origin are set while the editor still holds a tone, to show below that the
    // controls survive the change to a picture.
    e.Scale.SetValue(150);
    e.Left.SetValue(20);
    ASSERT_TRUE(e.SetPatternImage(*Picture(c.w, c.h), "pic"));
    EXPECT_FALSE(e.ToneMode());
    EXPECT_FALSE(e.ToneControlsEnabled());
    EXPECT_TRUE(e.ShapeRemoveEnabled());
    EXPECT_EQ(e.Name(), "pic");
    // The controls keep their values; the pattern carries 100 and 0 until
    // the next change.
    EXPECT_FLOAT_EQ(e.Scale.GetValue(), 150);
    EXPECT_EQ(e.Working()->Scale, 100);
    EXPECT_EQ(e.Working()->OriginX, 0);
    // Inverting serves as the next change: it carries all controls over to the pattern, not just
    // the flag, so 150 and 20 arrive there as well.
    e.SetInvert(true);
    EXPECT_FLOAT_EQ(e.Scale.ValueMin(), c.minScale);
    EXPECT_FLOAT_EQ(e.Scale.ValueMax(), 200);
    EXPECT_FLOAT_EQ(e.Left.ValueMax(), static_cast<float>(c.w));
    EXPECT_FLOAT_EQ(e.Top.ValueMax(), static_cast<float>(c.h));
    EXPECT_EQ(e.Working()->Scale, 150);
    EXPECT_EQ(e.Working()->OriginX, 20);
    EXPECT_EQ(e.Working()->Inverted, 1);
    EXPECT_EQ(e.Working()->Width, c.w);
    // Dark is dense.
    EXPECT_EQ(e.BitmapChannel()->GetPixel(0, 0), 255);
    EXPECT_EQ(e.BitmapChannel()->GetPixel(c.w - 1, 0), 0);
    // The auto name does not rename a picture.
    EXPECT_EQ(e.Working()->Name, "pic");
  }
}

TEST(ToneBitmapPreview, FitsCentresAndKeepsAtLeastOnePixel) {
  struct Case {
    int32_t w, h, boxW, boxH;
    TRectXYWH r;
  };
  // The side that fills the box decides and the other is cut to whole pixels. For 300 × 200 the
  // width is 300 × 88 / 200 = 132 and x is (150 - 132) / 2 = 9. For 600 × 100 the height is 25 and
  // y is 63 / 2, cut to 31. A side that comes to 0 is raised to 1 before centring, and small
  // pictures are not enlarged.
  for (const Case c : {Case{100, 50, 150, 88, {25, 19, 100, 50}},   // fits: as it is
                       Case{300, 200, 150, 88, {9, 0, 132, 88}},    // height decides
                       Case{600, 100, 150, 88, {0, 31, 150, 25}},   // width decides
                       Case{2000, 10, 150, 88, {0, 43, 150, 1}},    // 150 × 10 / 2000 is 0
                       Case{10, 5000, 150, 88, {74, 0, 1, 88}}}) {
    const TRectXYWH r = ToneBitmapPreviewRect(c.w, c.h, c.boxW, c.boxH);
    EXPECT_EQ(r.x, c.r.x) << c.w << "x" << c.h;
    EXPECT_EQ(r.y, c.r.y) << c.w << "x" << c.h;
    EXPECT_EQ(r.w, c.r.w) << c.w << "x" << c.h;
    EXPECT_EQ(r.h, c.r.h) << c.w << "x" << c.h;
  }
  // The thin strip is drawn: its dense left half dark, the light half white.
  TChannel strip(2000, 10);
  strip.Fill(0);
  strip.FillRect({0, 0, 1000, 10}, 255);
  TMTC box(150, 88);
  // The box is filled with a colour that is neither black nor white, so untouched pixels can be
  // told from drawn ones. The strip takes row 43 alone; rows 42 and 44 must keep the fill.
  box.Fill(0xFF123456u);
  DrawToneBitmapPreview(strip, box);
  EXPECT_EQ(box.GetPixel(10, 43), 0xFF000000u);
  EXPECT_EQ(box.GetPixel(140, 43), 0xFFFFFFFFu);
  EXPECT_EQ(box.GetPixel(10, 42), 0xFF123456u);
  EXPECT_EQ(box.GetPixel(10, 44), 0xFF123456u);
}

TEST_F(ToneEditor, RemovingTheBitmapMakesAToneOfTheControls) {
  ASSERT_TRUE(set.CreateBuiltIns());
  auto e = Open(0);
  ASSERT_FALSE(e->ToneMode());
  EXPECT_FALSE(e->AutoName());
  EXPECT_EQ(e->Working()->Width, 64);
  // The controls still take values while a picture is open. Removing the bitmap then builds the
  // tone from all of them, so kind 7 and 30 degrees show up together with the untouched 8 px and
  // 10, 10%.
  e->SetKindRow(7);  // not a tone yet: the kind only waits
  e->Degree.Num.SetValue(30);
  e->BtnShapeRemoveClick();
  EXPECT_TRUE(e->ToneMode());
  EXPECT_TRUE(e->AutoName());
  const auto& tone = static_cast<const CPat8Tone&>(*e->Working());
  ASSERT_TRUE(tone.IsTone());
  EXPECT_EQ(tone.Attr().Kind, 7u);
  EXPECT_FLOAT_EQ(tone.Attr().Angle, 30);
  EXPECT_EQ(e->Name(), "クロス 8px 30° 10, 10%");
  // Selecting the bitmap again goes back to its picture and the defaults.
  e->List()->SelectItem(1, true);
  EXPECT_FALSE(e->ToneMode());
  EXPECT_FLOAT_EQ(e->Degree.Num.GetValue(), 0);
  // Selecting an item loads it as it is stored, so the tone made above is dropped and there is
  // nothing to apply.
  EXPECT_FALSE(e->ApplyEnabled());
}

TEST_F(ToneEditor, ImageButtons) {
  AddTone(ToneAttr(0, 8, 10, 0, 10));
  test::TempDir dir;
  const std::string good = dir.Path() + "/stripes.bmp", bad = dir.Path() + "/broken.bmp";
  ASSERT_TRUE(Picture(40, 30)->SaveToBmpFile(good, 72));
  { std::FILE* f = std::fopen(bad.c_str(), "wb"); std::fputs("not a picture", f); std::fclose(f); }
  auto e = Open();
  // The id is the witness that the working pattern was not replaced: it must be the same after the
  // cancelled and the failed load.
  const uint32_t id = e->Working()->Id;
  // Cancelled, then unreadable: one warning, nothing changed.
  host.fileDialogs.answers = {"", bad, good};
  EXPECT_FALSE(e->BtnShapeLoadClick());
  EXPECT_FALSE(e->BtnShapeLoadClick());
  EXPECT_EQ(host.messages.warnings.size(), 1u);
  EXPECT_NE(host.messages.warnings[0].find(bad), std::string::npos);
  EXPECT_EQ(e->Working()->Id, id);
  EXPECT_TRUE(e->ToneMode());
  EXPECT_FALSE(e->ApplyEnabled());
  ASSERT_TRUE(e->BtnShapeLoadClick());
  // The name comes from the file name without its folder and extension.
  EXPECT_EQ(e->Name(), "stripes");
  EXPECT_EQ(e->Working()->Width, 40);
  EXPECT_TRUE(e->ApplyEnabled());
  EXPECT_EQ(host.fileDialogs.calls.back().kind, 1);
  // Without a document the create button does nothing.
  EXPECT_FALSE(e->ShapeCreateEnabled());
  EXPECT_FALSE(e->BtnShapeCreateClick());
}

TEST_F(ToneEditor, ApplyReplacesTheItemWithACopyOfANewId) {
  AddTone(ToneAttr(0, 8, 10, 0, 10));
  // Adding the tone may have marked the set as changed. Clearing the mark here lets Modified()
  // below prove that Apply set it.
  set.SetModified(false);
  auto e = Open();
  // The id is copied rather than the item's pointer kept, because Apply puts another object in its
  // place.
  const uint32_t oldId = set.GetItem(0)->Id;
  e->Degree.Num.SetValue(45);
  e->Scale.SetValue(60);
  ASSERT_TRUE(e->ApplyEnabled());
  ASSERT_TRUE(e->ButtonOKClick());
  ASSERT_EQ(set.Count(), 1);
  const CPatObj* p = set.GetItem(0);
  EXPECT_NE(p->Id, oldId);
  // The item in the set must not share the id of the working pattern either: the editor keeps its
  // own object, and further changes do not reach the set before the next Apply.
  EXPECT_NE(p->Id, e->Working()->Id);
  ASSERT_TRUE(p->IsTone());
  EXPECT_FLOAT_EQ(static_cast<const CPat8Tone*>(p)->Attr().Angle, 45);
  EXPECT_EQ(p->Scale, 60);
  EXPECT_TRUE(set.Modified());
  EXPECT_TRUE(e->PathModified());
  EXPECT_FALSE(e->ApplyEnabled());
  EXPECT_EQ(set.CurrentIndex(), 0);
  ASSERT_NE(set.WorkingCopy(), nullptr);
  // In a longer set the item keeps its place.
  ASSERT_TRUE(set.CreateBuiltIns());
  e->List()->SelectItem(1, true);
  // The id of the third item is kept to show that replacing the second leaves its neighbour alone,
  // with the count still 3 and the list still on index 1.
  const uint32_t second = set.GetItem(1)->Id, third = set.GetItem(2)->Id;
  e->SetInvert(true);
  ASSERT_TRUE(e->ButtonOKClick());
  ASSERT_EQ(set.Count(), 3);
  EXPECT_NE(set.GetItem(1)->Id, second);
  EXPECT_EQ(static_cast<const CPat8*>(set.GetItem(1))->Inverted, 1);
  EXPECT_EQ(set.GetItem(2)->Id, third);
  EXPECT_EQ(e->List()->GetCurrentIndex(), 1);
}

}  // namespace
}  // namespace kp
