/*
 * Checks which option controls a drawing tool shows, where they sit and when they are enabled,
 * then how edits travel between controls, working brush and stored set. The layout tests feed
 * facts to LayoutToolOptions and compare the result with tables. The model tests use a real brush
 * set: a control's new value reaches the model, which changes the view's brush, and the view's
 * OnChange leads back to the model, while a fake host counts its calls. The last tests cover label
 * dragging and the slider filters for display scale and rotation.
 */
#include "model/tool_options.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "paint/gradation.h"
#include "paint/gradset.h"
#include "paint/paint_param.h"
#include "paint/penmethod.h"
#include "raster/app_profile.h"
#include "raster/language.h"
#include "model/brush_list_view.h"
#include "model/preset_list_views.h"
#include "model/tool_model.h"
#include "model/tool_services.h"

namespace kp {
namespace {

using C = TOptionControl;

// The index into layout.controls is cast straight to TOptionControl, so the enum values have to
// match the array positions, starting at 0.
std::set<C> VisibleControls(const TToolOptionsLayout& layout) {
  std::set<C> shown;
  for (size_t i = 0; i < kOptionControlCount; ++i)
    if (layout.controls[i].visible) shown.insert(static_cast<C>(i));
  return shown;
}

// Joins the control numbers into one text, so that a failed comparison prints both lists. The
// std::set iterates in ascending order, so equal sets give equal texts whatever order the controls
// were inserted in.
std::string Names(const std::set<C>& controls) {
  std::string text;
  for (C c : controls) text += std::to_string(static_cast<int>(c)) + " ";
  return text;
}

// ---- the layout over the tool kinds ----

struct LayoutCase {
  const char* name;
  TToolOptionsFacts facts;
  std::set<C> shown;
  // The expected radius unit is compared in every row, even where no radius control is shown: the
  // gradation row has a bitmap nib and expects "%".
  const char* unit;
};

// The opacity value, its unit and its glyph appear or disappear as one group, so the tables state
// them with a single flag.
constexpr C kOpacity[] = {C::OptDens, C::OptDensUnit, C::OptDensGlyph};

std::set<C> With(std::initializer_list<C> controls, bool opacity) {
  std::set<C> shown(controls);
  if (opacity) shown.insert(std::begin(kOpacity), std::end(kOpacity));
  return shown;
}

// Fills in the facts that the layout cases share. The fixed numbers enter the expected places:
// with a panel width of 200, an antialiasing box at left 182 and 18 wide ends exactly at the right
// edge.
TToolOptionsFacts Facts(int32_t tool, uint8_t a, uint8_t b, uint8_t c, bool bitmap, uint8_t kindClass) {
  TToolOptionsFacts f;
  f.tool = tool;
  f.capA = a;
  f.capB = b;
  f.capC = c;
  f.bitmapNib = bitmap;
  f.kindClass = kindClass;
  f.airMapKind = 2;
  f.panelWidth = 200;
  f.seedUseAllRight = 70;
  return f;
}

TEST(ToolOptionsLayoutTest, ShowsTheControlsOfEachToolKind) {
  // The controls common to the brush rows of the newer kinds. The legacy row spells out its own
  // set, because it has no NewItem and DeleteItem.
  const std::set<C> brushSet = {C::ToolName, C::NewItem, C::DeleteItem, C::BrushList, C::ShapeDropDown,
                                C::AirMapDropDown, C::PressureOpacity, C::SaveButton};
  // Adds the opacity group as well, which is why the row with effects but no opacity copies
  // brushSet directly instead of calling this.
  auto brush = [&](std::initializer_list<C> more) {
    std::set<C> shown = With(more, true);
    shown.insert(brushSet.begin(), brushSet.end());
    return shown;
  };
  // The three capability bytes decide the groups of a brush: keeping the first at 0x8F but cutting
  // the others from 0xFF and 0x2F to 0x01 and 0x00 leaves only Gamma and BrushSpace of the extra
  // controls. The seed fill, gradation and layer move rows pass 0xFF in all three and still expect
  // only their own controls, so brush capabilities must not leak into other tools.
  const LayoutCase cases[] = {
      {"brush, radius in px", Facts(0, 0x8F, 0xFF, 0x2F, false, 2),
       brush({C::AntiAlias, C::Aspect, C::Gamma, C::BrushSpace, C::RadiusLabel, C::NibRadius, C::NibMinRad,
              C::PressureSize}),
       "px"},
      {"brush, bitmap nib scale in %", Facts(0, 0x8F, 0xFF, 0x2F, true, 2),
       brush({C::AntiAlias, C::Aspect, C::Gamma, C::BrushSpace, C::RadiusLabel, C::NibShpScl, C::NibMinRad,
              C::PressureSize}),
       "%"},
      {"brush without the radius", Facts(0, 0x8F, 0x01, 0x00, false, 2), brush({C::Gamma, C::BrushSpace}), "px"},
      {"brush with effects, no opacity", Facts(11, 0x70, 0x00, 0x00, false, 2),
       [&] {
         std::set<C> s = brushSet;
         s.insert({C::BrushEfct1, C::BrushEfct2, C::BrushEfct3});
         return s;
       }(),
       "px"},
      {"legacy brush: no item buttons", Facts(1, 0x84, 0x3F, 0x00, false, 1),
       With({C::ToolName, C::BrushList, C::ShapeDropDown, C::AirMapDropDown, C::PressureOpacity, C::SaveButton,
             C::Aspect, C::Gamma, C::RadiusLabel, C::NibRadius, C::NibMinRad, C::PressureSize},
            true),
       "px"},
      {"seed fill", Facts(22, 0xFF, 0xFF, 0xFF, false, 2), With({C::AntiAlias, C::SeedRange, C::SeedUseAll}, true),
       "px"},
      {"wand: no opacity", Facts(28, 0, 0, 0, false, 0), With({C::AntiAlias, C::SeedRange, C::SeedUseAll}, false),
       "px"},
      {"gradation", Facts(kToolGradation, 0xFF, 0xFF, 0xFF, true, 2),
       With({C::ToolName, C::NewItem, C::DeleteItem, C::GradList, C::GradPreview, C::GradType, C::GradReverse,
             C::GradRepeat, C::GradInfinite, C::GradIndividual},
            true),
       "%"},
      {"layer move", Facts(24, 0xFF, 0xFF, 0xFF, false, 2), With({C::MoveOK}, false), "px"},
      {"zoom: opacity only", Facts(31, 0, 0, 0, false, 0), With({}, true), "px"},
      {"crop: nothing", Facts(kToolCrop, 0, 0, 0, false, 0), {}, "px"},
  };
  for (const LayoutCase& c : cases) {
    const TToolOptionsLayout layout = LayoutToolOptions(c.facts);
    EXPECT_EQ(Names(VisibleControls(layout)), Names(c.shown)) << c.name;
    EXPECT_EQ(layout.radiusUnit, c.unit) << c.name;
  }
}

TEST(ToolOptionsLayoutTest, PlacesTheOpacityAndAntialiasingByToolKind) {
  struct PlaceCase {
    int32_t tool;
    TOptionPlace opacity, antiAlias;
  };
  // left, top, width, height, anchored right.
  const auto at = [](int32_t l, int32_t t, int32_t w, int32_t h, bool right) {
    // Sets placed as well, so a row built with this differs from an empty {} place, which stands
    // for a control that the tool does not have.
    TOptionPlace p;
    p.placed = true;
    p.left = l;
    p.top = t;
    p.width = w;
    p.height = h;
    p.anchorRight = right;
    return p;
  };
  // On a 200 wide panel the brush row fits together without overlap: opacity covers 131 to 168,
  // its unit starts at 169 and ends at 181, and antialiasing starts at 182.
  const PlaceCase cases[] = {
      {0, at(131, 1, 37, 16, true), at(182, 1, 18, 16, true)},
      {kToolGradation, at(131, 1, 37, 16, true), {}},
      {22, at(20, 19, 37, 16, false), at(74, 1, 18, 16, false)},
      {24, at(20, 1, 37, 16, false), {}},
  };
  for (const PlaceCase& c : cases) {
    const TToolOptionsLayout layout = LayoutToolOptions(Facts(c.tool, 0xFF, 0xFF, 0xFF, false, 2));
    const TOptionPlace& o = layout[C::OptDens];
    EXPECT_EQ(std::vector<int32_t>({o.left, o.top, o.width, o.height, o.anchorRight}),
              std::vector<int32_t>({c.opacity.left, c.opacity.top, c.opacity.width, c.opacity.height,
                                    c.opacity.anchorRight}))
        << c.tool;
    // Unit and glyph are checked relative to the opacity box, so they must move with it. For
    // opacity at left 20 and width 37 the unit is at 20 + 37 + 1 = 58, one pixel lower, and the
    // glyph at 20 - 18 = 2. Both must share its anchor, or they would drift apart when the panel
    // is resized.
    const TOptionPlace& u = layout[C::OptDensUnit];
    const TOptionPlace& g = layout[C::OptDensGlyph];
    EXPECT_EQ(std::vector<int32_t>({u.left, u.top, u.width, g.left, g.top, u.anchorRight, g.anchorRight}),
              std::vector<int32_t>({o.left + o.width + 1, o.top + 1, 12, o.left - 18, o.top, o.anchorRight,
                                    o.anchorRight}))
        << c.tool;
    // The position is compared only for a placed control; gradation and layer move need just
    // placed to be false.
    const TOptionPlace& a = layout[C::AntiAlias];
    EXPECT_EQ(a.placed, c.antiAlias.placed) << c.tool;
    if (a.placed)
      EXPECT_EQ(std::vector<int32_t>({a.left, a.top, a.width, a.height, a.anchorRight}),
                std::vector<int32_t>({c.antiAlias.left, c.antiAlias.top, c.antiAlias.width, c.antiAlias.height,
                                      c.antiAlias.anchorRight}))
          << c.tool;
  }
}

TEST(ToolOptionsLayoutTest, EnablingFollowsTheSettingTheGradationAndTheAirMap) {
  TToolOptionsFacts f = Facts(0, 0x8F, 0xFF, 0x2F, false, 2);
  // Kind 0 with 0x2F in the third byte, where bit 0x10 is clear, leaves the air map list disabled.
  // Setting that byte to 0x10 below enables the list although the kind is still 0.
  f.airMapKind = 0;
  EXPECT_TRUE(LayoutToolOptions(f)[C::SaveButton].enabled);
  EXPECT_FALSE(LayoutToolOptions(f)[C::AirMapDropDown].enabled);
  f.autoSave = true;
  f.capC = 0x10;
  EXPECT_FALSE(LayoutToolOptions(f)[C::SaveButton].enabled);
  EXPECT_TRUE(LayoutToolOptions(f)[C::AirMapDropDown].enabled);
  EXPECT_TRUE(LayoutToolOptions(f).optionMenu);
  // Class 1 is the one used in the legacy brush row. It locks the name and removes the option
  // menu, whereas the same brush had the menu with class 2 just before.
  f.kindClass = 1;
  EXPECT_FALSE(LayoutToolOptions(f)[C::ToolName].enabled);
  EXPECT_FALSE(LayoutToolOptions(f).optionMenu);
  TToolOptionsFacts g = Facts(kToolGradation, 0, 0, 0, false, 0);
  EXPECT_TRUE(LayoutToolOptions(g)[C::ToolName].enabled);
  // A gradation tool's name depends on the entry instead of the brush class: it can be edited with
  // class 0 until the entry is built in.
  g.builtinGradation = true;
  EXPECT_FALSE(LayoutToolOptions(g)[C::ToolName].enabled);
}

// ---- the model over a real brush set ----

struct Host : IToolOptionsHost {
  // The tests set tool and selecting directly; the model reads them through the interface at the
  // time of a change, so they must be set before the edit.
  int32_t tool = 0;
  bool selecting = false;
  // Call counters. Tests compare them before and after a step, because selecting a brush or
  // changing a value may already have raised them.
  int32_t applied = 0, laidOut = 0, sized = 0, toStroke = 0;
  int32_t CurrentTool() const override { return tool; }
  bool ToolSelectionRunning() const override { return selecting; }
  void OptionsLaidOut(const TToolOptionsLayout&) override { ++laidOut; }
  void ApplyToolParams() override { ++applied; }
  void BrushSizeChanged() override { ++sized; }
  void ParamsToStroke() override { ++toStroke; }
};

// Connects the model to a view over a set filled with default brushes. Param() reads the working
// brush that edits change, and Stored() reads what the set holds, so a difference between them
// means an edit is not saved yet.
struct ToolOptionsModelTest : ::testing::Test {
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so no test works on an empty set.
    ASSERT_TRUE(set.AddMissingDefaults());
    set.SetCurrentIndex(0);
    set.SetModified(false);
    density.SetRange(100, RangeMin(1), RangeMax(100));
    view.SetOptions(lvoHasCurrent);
    view.SetManager(&set, nullptr, nullptr);
    model.SetBrushList(&view);
    // Passes each change of the list on to the model, as the real panel would, and counts it. An
    // edit made in the model therefore comes back to it as a BrushList change, and the model must
    // not answer that by writing again.
    view.OnChange = [this](TkPListView&) {
      ++listChanges;
      model.PaintParamChange(TOptionSender::BrushList);
    };
    SelectKind(kFirstBrushKind);
  }
  // The tool goes first, so that a change reported while the view switches kind already finds the
  // matching tool in the host. The modified flag and the counter are cleared last, so later checks
  // see only what the test itself does.
  void SelectKind(TPaintKind kind) {
    host.tool = ToolOfPaintKind(kind);
    view.SetPaintKind(kind);
    set.SetModified(false);
    listChanges = 0;
  }
  const TPaintParam& Param() const { return view.GetPaintParam(); }
  // The brush as the set holds it.
  std::unique_ptr<TPaintParam> Stored() const {
    // The parameter object is built anew from the pen method on each call, so a result kept from
    // before an edit does not follow the set.
    bool ok = false;
    return TPaintParam::CreateFromPenMethod(*view.GetPenMethod(view.GetCurrentIndex()), ok);
  }

  // The order of the members matters: model is constructed from profile, density and host, so
  // these come before it and are destroyed after it. The language is set before anything else is
  // built.
  ScopedLanguage language{TLanguage::Japanese};
  CAppProfile profile;
  TNumMngr density;
  Host host;
  CPenMethodMngr set;
  TPenMethodListView view;
  TToolOptionsModel model{profile, density, &host};
  int32_t listChanges = 0;
};

// SetUp has already selected the brush, so the controls are checked without a further step.
// Opacity and spacing are fractions in the brush and percentages in the controls, while the width
// is taken over unscaled.
TEST_F(ToolOptionsModelTest, SelectingABrushLoadsTheControls) {
  const TPaintParamR& v = Param().Values;
  EXPECT_FLOAT_EQ(density.GetValue(), v.Opacity * 100);
  EXPECT_FLOAT_EQ(model.NumBrushSpace.GetValue(), v.Spacing * 100);
  EXPECT_FLOAT_EQ(model.NumNibRadius.GetValue(), v.Width);
  EXPECT_EQ(model.ItemName, v.Name);
  EXPECT_EQ(model.AntiAlias, !v.NoAntiAlias);
  // Loading wrote nothing back.
  EXPECT_FALSE(set.Modified());
}

// Each row changes one control and checks both the value in the brush and whether the list
// reported a change. A control that the kind does not offer may take a new number, but the brush
// must keep its old value.
TEST_F(ToolOptionsModelTest, AChangeWritesOnlyWhenAllowedAndDifferent) {
  struct Case {
    const char* name;
    TPaintKind kind;
    std::function<void()> change;
    std::function<float()> read;
    // Two values are markers: -1 expects the value from before the change, and -2 expects the
    // opposite of the earlier pressure size flag.
    float expected;
    bool writes;
  };
  const Case cases[] = {
      {"spacing allowed", kFirstBrushKind, [&] { model.NumBrushSpace.SetValue(25); },
       [&] { return Param().Values.Spacing; }, 0.25f, true},
      {"the same spacing again", kFirstBrushKind,
       [&] {
         // Sets 25 first, so that the brush already holds 0.25, then clears the counter and
         // repeats only the notification. With nothing different to write, the count must stay at
         // 0.
         model.NumBrushSpace.SetValue(25);
         listChanges = 0;
         model.PaintParamChange(TOptionSender::BrushSpace);
       },
       [&] { return Param().Values.Spacing; }, 0.25f, false},
      {"effect not offered by the pencil", kFirstBrushKind, [&] { model.NumBrushEfct1.SetValue(40); },
       [&] { return Param().Values.Effect1; }, 0, false},
      {"effect offered by the blur brush", kFirstBrushKind + 4, [&] { model.NumBrushEfct1.SetValue(40); },
       [&] { return Param().Values.Effect1; }, 40, true},
      {"spacing not offered by the legacy pencil", 0, [&] { model.NumBrushSpace.SetValue(60); },
       [&] { return Param().Values.Spacing; }, -1, false},
      {"radius", kFirstBrushKind, [&] { model.NumNibRadius.SetValue(33); }, [&] { return Param().Values.Width; },
       33, true},
      {"pressure size toggle", kFirstBrushKind, [&] { model.SetPressureSize(!Param().Values.PressureSize); },
       [&] { return float(Param().Values.PressureSize); }, -2, true},
      {"antialiasing toggle", kFirstBrushKind, [&] { model.SetAntiAlias(false); },
       [&] { return float(Param().Values.NoAntiAlias); }, 1, true},
      {"the scale of a parametric nib", kFirstBrushKind, [&] { model.NumNibShpScl.SetValue(250); },
       [&] { return Param().Values.BitmapScale; }, -1, false},
  };
  for (const Case& c : cases) {
    SelectKind(c.kind);
    // Read after SelectKind and before the change, because the markers are resolved against the
    // brush of this row. The rows share one fixture, so earlier edits may still be in the set.
    const float before = c.read();
    const bool pressureBefore = Param().Values.PressureSize;
    c.change();
    const float expected = c.expected == -1 ? before : c.expected == -2 ? float(!pressureBefore) : c.expected;
    EXPECT_FLOAT_EQ(c.read(), expected) << c.name;
    EXPECT_EQ(listChanges > 0, c.writes) << c.name;
  }
}

TEST_F(ToolOptionsModelTest, AutoSaveWritesTheBrushAtOnceButNotAToolSelectionsOpacity) {
  // Taken before the edit: without the setting, 37 % reaches the working brush as 0.37 while the
  // set must still give this value.
  const float storedSpacing = Stored()->Values.Spacing;
  model.NumBrushSpace.SetValue(37);
  EXPECT_FLOAT_EQ(Param().Values.Spacing, 0.37f);
  EXPECT_FLOAT_EQ(Stored()->Values.Spacing, storedSpacing) << "saved without the setting";

  profile.DrawToolAutoSave = true;
  model.NumBrushSpace.SetValue(41);
  EXPECT_FLOAT_EQ(Stored()->Values.Spacing, 0.41f);
  EXPECT_TRUE(set.Modified());

  // A tool selection sets the opacity: the brush takes it, the set does not.
  set.SetModified(false);
  // While a tool selection runs, 20 % changes the working brush to 0.2 and leaves the set alone
  // even with auto save on. Once it ends, the next change, 30 %, is stored as 0.3.
  const float storedOpacity = Stored()->Values.Opacity;
  host.selecting = true;
  density.SetValue(20);
  EXPECT_FLOAT_EQ(Param().Values.Opacity, 0.2f);
  EXPECT_FLOAT_EQ(Stored()->Values.Opacity, storedOpacity);
  host.selecting = false;
  density.SetValue(30);
  EXPECT_FLOAT_EQ(Stored()->Values.Opacity, 0.3f);

  // The name edit saves with the setting as well.
  model.Relayout();
  model.ToolNameEdited("mine");
  EXPECT_EQ(view.GetPenMethod(view.GetCurrentIndex())->Name(), "mine");
  // The save button is disabled meanwhile.
  EXPECT_FALSE(model.Layout()[C::SaveButton].enabled);
}

TEST_F(ToolOptionsModelTest, OptionSaveStoresTheBrushAndAppliesOrCopiesToTheStroke) {
  model.NumBrushSpace.SetValue(55);
  // Read after the spacing edit, since the edit may call the host too. Only a further increase
  // shows that OptionSave applied the parameters.
  const int32_t applied = host.applied;
  model.OptionSave();
  EXPECT_FLOAT_EQ(Stored()->Values.Spacing, 0.55f);
  EXPECT_GT(host.applied, applied);
  EXPECT_EQ(host.toStroke, 0);
}

// Tool 28 uses the wand settings, while 22 and 3 share the fill settings. The control holds a
// fraction and the setting an integer: 12.4 becomes 12, 12.5 becomes 13 and 499.6 becomes 500,
// where cutting off would give 499.
TEST_F(ToolOptionsModelTest, SeedSettingsRoundToTheNearestIntegerBothWays) {
  struct Case {
    int32_t tool;
    float range;
    int32_t stored;
  };
  for (const Case& c : {Case{22, 12.5f, 13}, Case{3, 12.4f, 12}, Case{28, 12.5f, 13}, Case{28, 499.6f, 500}}) {
    // Both limits start at 0, so the one that belongs to the other tool shows any stray write.
    profile.fillLimit = profile.wandLimit = 0;
    host.tool = c.tool;
    model.SetSeedUseAll(true);
    model.NumSeedRange.SetValue(c.range);
    const bool wand = c.tool == 28;
    EXPECT_EQ(wand ? profile.wandLimit : profile.fillLimit, c.stored) << c.tool;
    EXPECT_EQ(wand ? profile.fillLimit : profile.wandLimit, 0) << c.tool;
    EXPECT_EQ(wand ? profile.wandTarget : profile.fillTarget, 1) << c.tool;
  }
  // Back: the controls from the settings of the tool; loading writes nothing.
  profile.wandLimit = 77;
  // These values differ from what the loop left in the controls, so each check needs a real load.
  // The fill limit of 5 also proves that the wand's 77 was read and that loading did not write 77
  // to the fill side.
  profile.wandTarget = 0;
  profile.wandAntiAlias = false;
  profile.fillLimit = 5;
  host.tool = 28;
  model.LoadSeedParams();
  EXPECT_EQ(model.NumSeedRange.GetValue(), 77);
  EXPECT_FALSE(model.SeedUseAll);
  EXPECT_FALSE(model.AntiAlias);
  EXPECT_EQ(profile.fillLimit, 5);
  // The antialiasing toggle of a seed tool goes to the settings.
  model.SetAntiAlias(true);
  EXPECT_TRUE(profile.wandAntiAlias);
}

TEST_F(ToolOptionsModelTest, GradationAttributesBothWays) {
  CGradMngr grads(true);
  grads.AddBuiltIns();
  TGradientListView list;
  list.SetOptions(lvoHasCurrent);
  list.SetManager(&grads);
  model.SetGradationLists(&list, nullptr);
  ASSERT_GE(grads.Count(), 2);
  // Skips the two-colour entry, which cannot hold attributes of its own; if it comes first, entry
  // 1 is taken, hence the check for at least two entries.
  list.SetCurrentIndex(grads.IsTwoColorEntry(0) ? 1 : 0);
  // Individual attributes are switched on before the rest, so the settings that follow belong to
  // this entry. Reverse is stored as a back-and-forth colour map, and a repeat number of 7 as
  // counted repetition with count 7.
  model.SetGradIndividual(true);
  model.SetGradType(2);
  model.SetGradReverse(true);
  model.NumGradRep.SetValue(7);
  TGradAttr a;
  list.GetGradationOptions(a);
  EXPECT_EQ(std::vector<int32_t>({a.OwnAttr, a.Shape, a.ColorMap, a.RepeatMode, a.RepeatCount}),
            std::vector<int32_t>({1, 2, kGradMapBackAndForth, kGradRepeatCounted, 7}));
  // Overwrites the model's fields without telling the entry, so the values can only return if
  // ShowGradationAttributes reads them from the list.
  model.GradType = 0;
  model.GradReverse = false;
  model.ShowGradationAttributes();
  EXPECT_EQ(model.GradType, 2);
  EXPECT_TRUE(model.GradReverse && model.GradIndividual && model.GradIndividualEnabled);
  // The built-in entry has no settings of its own.
  for (int32_t i = 0; i < grads.Count(); ++i)
    if (grads.IsTwoColorEntry(i)) {
      list.SetCurrentIndex(i);
      model.ShowGradationAttributes();
      EXPECT_FALSE(model.GradIndividualEnabled);
      EXPECT_FALSE(model.GradIndividual);
    }
}

TEST_F(ToolOptionsModelTest, ThePlaybackDisplayShowsTheReplayedValuesAndEditsNothing) {
  // A kind other than the selected brush, with values set away from it, so that a leak into the
  // working brush would change its preview key.
  TPaintParam replayed(kFirstBrushKind + 4);
  replayed.SetOpacity(0.42f);
  replayed.SetSpacing(0.33f);
  replayed.SetEffect(12);
  replayed.SetWidth(17);
  replayed.SetMinSize(0.25f);
  replayed.SetPressureSize(true);
  const std::string before = Param().PreviewKey();
  // Playback has to be on before the values are shown. Otherwise setting the number controls would
  // count as edits and write the replayed values into the current brush.
  model.SetPlaybackDisplay(true);
  model.ShowPlaybackValues(replayed);
  EXPECT_FLOAT_EQ(density.GetValue(), 42);
  EXPECT_FLOAT_EQ(model.NumBrushSpace.GetValue(), 33);
  EXPECT_FLOAT_EQ(model.NumBrushEfct1.GetValue(), 12);
  EXPECT_FLOAT_EQ(model.NumNibRadius.GetValue(), 17);
  EXPECT_FLOAT_EQ(model.NumNibMinRad.GetValue(), 25);
  EXPECT_TRUE(model.PressureSize);
  // Neither the shown values nor a change by hand reach the brush.
  model.NumBrushSpace.SetValue(90);
  model.SetPressureOpacity(true);
  model.ToolNameEdited("renamed");
  model.OptionSave();
  EXPECT_EQ(Param().PreviewKey(), before);
  EXPECT_NE(Param().Values.Name, "renamed");
  EXPECT_FALSE(set.Modified());
  EXPECT_EQ(listChanges, 0);

  // Its layout: the replayed kind's groups, nothing editable.
  const TToolOptionsLayout layout = PlaybackOptionsLayout(replayed, 200);
  const std::set<C> shown = VisibleControls(layout);
  EXPECT_TRUE(shown.count(C::BrushEfct1) && shown.count(C::NibRadius) && shown.count(C::Aspect));
  // The list, name and save button belong to the user's own brushes and are left out. The replayed
  // nib is parametric, so the radius in px appears instead of the bitmap scale.
  EXPECT_FALSE(shown.count(C::BrushList) || shown.count(C::ToolName) || shown.count(C::SaveButton) ||
               shown.count(C::NibShpScl));
  EXPECT_EQ(layout.radiusUnit, "px");
  for (const TOptionPlace& p : layout.controls) EXPECT_TRUE(p.readOnly);
  EXPECT_TRUE(layout[C::AirMapDropDown].enabled) << "a brush-set kind has its distribution";
  EXPECT_EQ(layout[C::OptDens].left, 131);
  EXPECT_TRUE(layout[C::OptDens].anchorRight);
}

// ---- glyph labels ----

TEST(LabelDragTest, DragsAndDoubleClicksOnlyWithTheirSettings) {
  CAppProfile profile;
  TNumMngr radius;
  radius.SetRange(20, RangeMin(kNibRadiusMin), RangeMax(kNibRadiusMax));
  radius.SetValueDefault(1);
  TLabelDrag label(profile, TLabelTarget::NibRadius, radius);
  // An impossible slider position: it must still be -1 after a refused BeginDrag, which shows that
  // the output is left untouched.
  float position = -1;
  profile.EnableLabelDrag = profile.EnableLabelDblClick = false;
  EXPECT_FALSE(label.BeginDrag(position));
  EXPECT_EQ(position, -1);
  // Dragging after a refused start must change nothing; otherwise position 1 would move the radius
  // from 20 to its maximum.
  label.Drag(1);
  EXPECT_FALSE(label.DblClick());
  EXPECT_EQ(radius.GetValue(), 20);

  profile.EnableLabelDrag = profile.EnableLabelDblClick = true;
  ASSERT_TRUE(label.BeginDrag(position));
  EXPECT_NEAR(position, 0.5f, 1e-5f) << "20 px sits in the middle of the slider";
  label.Drag(1);
  EXPECT_NEAR(radius.GetValue(), 200, 1e-3f);
  label.EndDrag();
  EXPECT_TRUE(label.DblClick());
  EXPECT_EQ(radius.GetValue(), 1);

  // A plain model takes the position as it comes.
  TNumMngr spacing;
  spacing.SetRange(10, RangeMin(0), RangeMax(200));
  TLabelDrag plain(profile, TLabelTarget::BrushSpace, spacing);
  ASSERT_TRUE(plain.BeginDrag(position));
  // The mapping is linear here: 10 in a range of 0 to 200 is 0.05, and 0.25 gives 50. The nib
  // radius is curved instead, with 20 at the middle and 200 at the end.
  EXPECT_FLOAT_EQ(position, 0.05f);
  plain.Drag(0.25f);
  EXPECT_FLOAT_EQ(spacing.GetValue(), 50);
}

TEST(LabelDragTest, DisplayScaleSliderPutsOneInTheMiddleAndSnapsToZoomSteps) {
  // The plain linear position of a scale between 0.0625 and 16, whose span is 15.9375. Scale 1
  // lies at only about 0.059 there; the in filter moves it to 0.5, and the out filter turns a
  // slider position back into this linear one.
  const auto positionOf = [](double x) { return static_cast<float>((x - 0.0625) / 15.9375); };
  EXPECT_NEAR(DispScaleInFilter(positionOf(1)), 0.5f, 1e-5f);
  EXPECT_NEAR(DispScaleInFilter(0), 0, 1e-6f);
  EXPECT_NEAR(DispScaleInFilter(1), 1, 1e-6f);
  EXPECT_NEAR(DispScaleOutFilter(0.5f, false), positionOf(1), 1e-6f);
  // Near 1.4: between 4/3 steps 1 and 3/2 the nearer (3/2 above the middle).
  const float t14 = DispScaleInFilter(positionOf(1.4));
  EXPECT_NEAR(DispScaleOutFilter(t14, false), positionOf(1.4), 1e-5f);
  EXPECT_NEAR(DispScaleOutFilter(t14, true), positionOf(1.5), 1e-6f);
  const float t11 = DispScaleInFilter(positionOf(1.1));
  // 1.1 lies closer to 1 than to 1.5, so it snaps down, while 1.4 above snaps up. Without snapping
  // the two filters cancel out.
  EXPECT_NEAR(DispScaleOutFilter(t11, true), positionOf(1.0), 1e-6f);
  EXPECT_FLOAT_EQ(DispRotOutFilter(0.3f, false), 0.3f);
  // Rotation snaps to 1/24 of the slider: 0.3 * 24 = 7.2, which rounds to 7, so the result is
  // 7/24. Without snapping the position passes unchanged.
  EXPECT_FLOAT_EQ(DispRotOutFilter(0.3f, true), 7.0f / 24.0f);
}

}  // namespace
}  // namespace kp
