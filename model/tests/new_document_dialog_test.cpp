/*
 * Checks the model behind a new-document dialog with no window: the mapping between presets and
 * list entries, the choice of a first entry, and the sizes that follow from unit, resolution and
 * orientation. List indexes and preset numbers differ because the list has separator entries, so
 * the tests reach the list through one helper. Later tests pass presets through settings and a
 * profile, where the order matters: load the profile first, then build or run the model on it.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "raster/app_profile.h"
#include "raster/host.h"
#include "raster/text_format.h"
#include "raster/texts.h"
#include "model/new_document_dialog.h"

namespace kp {
namespace {

// The paper presets of a first start.
struct FirstStart {
  // Preset "1" of the list is paper[0] here, so numbers in the list run one ahead of this array.
  TPaperPreset paper[kPaperPresetCount];
  FirstStart() {
    // Unit 0 is pixels: these values are shown as "640 × 480 px" at 72 dpi.
    for (auto& p : paper) p = {0, 72, 640, 480, false};
  }
};

int32_t Combo(int32_t preset) { return PresetToComboIndex(preset); }

TEST(NewDocument, PresetAndComboIndexesOverTheSeparators) {
  const int32_t separators[] = {1, 7, 14, 18, 22, 26, 30, 34, 38, 42};
  for (int32_t s : separators) {
    EXPECT_TRUE(IsSeparatorItem(s)) << s;
    // Index 7 is a separator. It maps to preset 5, whose own entry is 6, hence s - 1.
    EXPECT_EQ(Combo(ComboToPresetIndex(s)), s - 1) << "a separator maps to the preset before it";
  }
  int32_t count = 0;
  for (int32_t c = 0; c < kDocComboCount; ++c) count += IsSeparatorItem(c);
  EXPECT_EQ(count, 10) << "none after the last group";
  // Real entries must survive the round trip exactly; the loop above shows that separators do not.
  for (int32_t p = 0; p < kDocPresetCount; ++p) EXPECT_EQ(ComboToPresetIndex(Combo(p)), p);
  EXPECT_EQ(Combo(1), 2);
  EXPECT_EQ(Combo(6), 8);
  // All ten separators precede preset 39, so its entry is 39 + 10 = 49.
  EXPECT_EQ(Combo(39), 49);
  EXPECT_EQ(DocPresetName(14), "A4");
  EXPECT_EQ(DocPresetName(0), Text(TextId::PresetCustom));
}

TEST(NewDocument, FirstStartSelectsUserPresetOne) {
  FirstStart start;
  // The two zeros stand for no clipboard picture, which leaves user preset 1 as the starting
  // choice.
  TNewDocumentModel m(start.paper, 0, 0);
  EXPECT_EQ(m.TypeIndex, Combo(1));
  EXPECT_EQ(m.PixelWidth(), 640);
  EXPECT_EQ(m.PixelHeight(), 480);
  EXPECT_EQ(m.NumResolution.GetValue(), 72);
  EXPECT_FALSE(m.OrientationEnabled);
  EXPECT_EQ(m.ItemSizeText(Combo(1)), Format("640 %s 480 px", {Text(TextId::TimesSign)}));
  EXPECT_EQ(m.ItemSizeText(Combo(14)), Format("297 %s 210 mm", {Text(TextId::TimesSign)}));
  EXPECT_EQ(m.ItemSizeText(Combo(31)), Format("11 %s 8.5 in", {Text(TextId::TimesSign)}));
  EXPECT_EQ(m.ItemSizeText(0), "");
}

TEST(NewDocument, ClipboardPictureFindsVga) {
  FirstStart start;
  TNewDocumentModel m(start.paper, 640, 480);
  // User preset 1 is 640 × 480 as well, yet the clipboard size selects the built-in preset 7.
  EXPECT_EQ(m.TypeIndex, Combo(7));
  EXPECT_EQ(m.PixelWidth(), 640);
  EXPECT_EQ(m.PixelHeight(), 480);
  EXPECT_TRUE(m.OrientationEnabled);
}

TEST(NewDocument, PaperPresetsOrientationAndLookUp) {
  FirstStart start;
  TNewDocumentModel m(start.paper, 0, 0);
  m.SelectType(Combo(14));
  EXPECT_EQ(m.WidthUnit, 3);
  EXPECT_EQ(m.NumWidth.GetValue(), 297);
  EXPECT_EQ(m.NumResolution.GetValue(), 150);
  // The caption gives pixels: 297 mm / 25.4 × 150 dpi = 1753.9, so 1754, and 210 mm gives 1240.
  EXPECT_EQ(m.GroupCaption, FormatText(TextId::NewDocImageGroup, {1754, 1240}));
  m.SetLandscape(false);
  EXPECT_EQ(m.NumWidth.GetValue(), 210);
  EXPECT_EQ(m.NumHeight.GetValue(), 297);

  // A size that matches nothing returns to custom.
  m.NumWidth.SetValue(211);
  // The lookup runs on each typed value, so one millimetre too much is enough to leave A4.
  EXPECT_EQ(m.TypeIndex, 0);
  EXPECT_FALSE(m.OrientationEnabled);

  // 210 × 297 mm typed under custom is A4 portrait.
  m.Landscape = true;
  m.NumWidth.SetValue(210);
  EXPECT_EQ(m.TypeIndex, Combo(14));
  // Landscape was set directly, without swapping the sides. The match on 210 × 297 must correct
  // the flag itself.
  EXPECT_FALSE(m.Landscape);

  // Pixels to mm shows the same width without changing the pixels.
  m.SelectType(0);
  m.SetWidthUnit(0);
  const int32_t px = m.PixelWidth();
  m.SetWidthUnit(3);
  EXPECT_EQ(m.PixelWidth(), px);
  // At 150 dpi 210 mm is 1240 px, and 1240 px is 209.97 mm, so a full 210 shows that the unrounded
  // quotient is not displayed.
  EXPECT_FLOAT_EQ(m.NumWidth.GetValue(), 210);
}

TEST(NewDocument, SeparatorsAreSkippedInTheDirectionOfTravel) {
  FirstStart start;
  TNewDocumentModel m(start.paper, 0, 0);
  m.SelectType(Combo(5));  // "5"
  m.SelectType(Combo(5) + 1);  // down onto the separator
  // Travel is judged from the entry selected before: 6 to 7 goes on to 8, and 8 to 7 goes back to
  // 6.
  EXPECT_EQ(m.TypeIndex, Combo(6));
  m.SelectType(Combo(6) - 1);  // up onto it
  EXPECT_EQ(m.TypeIndex, Combo(5));
}

TEST(NewDocument, ResolutionRangeShrinksWithTheSize) {
  FirstStart start;
  TNewDocumentModel m(start.paper, 0, 0);
  m.SelectType(0);
  m.SetWidthUnit(1);
  m.NumWidth.SetValue(20);
  // The upper limit of the resolution depends on the size, so it has to be read after the width is
  // set.
  EXPECT_EQ(m.NumResolution.ValueMax(), 500);
  m.NumResolution.SetValue(600);
  EXPECT_EQ(m.NumResolution.GetValue(), 500);
}

TEST(NewDocument, UserPresetsGoBackAlsoOnCancel) {
  CAppProfile profile;
  MemorySettings store;
  profile.LoadSettings(store, TSystemFacts{});
  TNewDocumentValue value;
  value.Name = "untitled";
  // The callback stands in for the user, and its result decides between accept and cancel.
  EXPECT_FALSE(RunNewDocumentModel(value, profile, 0, 0, [](TNewDocumentModel& m) {
    EXPECT_EQ(m.Name, "untitled");
    m.NumWidth.SetValue(800);
    m.SetTransparent(true);
    return false;
  }));
  EXPECT_EQ(profile.paper[0].w, 800);
  EXPECT_TRUE(profile.paper[0].transparent);
  EXPECT_TRUE(RunNewDocumentModel(value, profile, 0, 0, [](TNewDocumentModel& m) {
    m.Name = "sky";
    return true;
  }));
  // The second run never touches the size, so 800 can only come from the preset stored by the
  // cancelled run.
  EXPECT_EQ(value.Width, 800);
  EXPECT_EQ(value.Height, 480);
  EXPECT_TRUE(value.Transparent);
  EXPECT_EQ(value.Name, "sky");
}

// Paper presets from a damaged settings file: the dialog opens on a usable
// preset "1" and every item text stays in the unit table.
TEST(NewDocument, HostilePresetsFromTheSettings) {
  MemorySettings store;
  store.WriteInt("paper", "unit0", 9);
  store.WriteInt("paper", "dpi0", 0);
  store.WriteDouble("paper", "w0", -4);
  store.WriteInt("paper", "unit1", -3);
  store.WriteDouble("paper", "h1", 0);
  CAppProfile profile;
  profile.LoadSettings(store, TSystemFacts{});
  TNewDocumentModel m(profile.paper, 0, 0);
  // Unit 9 ends at 3, millimetres, which is why the untouched height of 480 becomes 480 / 25.4 ×
  // 72 = 1361 pixels.
  EXPECT_EQ(m.WidthUnit, 3);
  EXPECT_EQ(m.NumResolution.GetValue(), 72);
  EXPECT_EQ(m.PixelWidth(), 512);
  EXPECT_EQ(m.PixelHeight(), 1361) << "480 mm at 72 dpi";
  // Entries 2 to 6 are presets 1 to 5, so this also covers the second preset with its negative
  // unit and zero height.
  for (int32_t c = 2; c <= 6; ++c) EXPECT_FALSE(m.ItemSizeText(c).empty());
}

}  // namespace
}  // namespace kp
