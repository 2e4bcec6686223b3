/*
 * Checks the paint kind tables, the density curves, the effect labels and the parameter set
 * TPaintParam against expected values written out as literals. Table tests walk a range of
 * indices, follow a mapping one way and back, then step past its end to see what a lookup answers
 * there. Tests of the parameter set fill it through its setters, then change its kind, copy it or
 * make memory run short, and look at what is left. Each test builds its own objects, so none
 * depends on the order they run in.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "paint/paint_param.h"
#include "paint/pen_icons.h"
#include "paint/penmethod.h"
#include "paint/stroke.h"
#include "raster/memory.h"

using namespace kp;

// ---- the kind tables --------------------------------------------------------------------------

TEST(PaintKinds, ANewSetTakesItsKindsRow) {
  // Nothing is set by hand here, so the values below have to come from the constructor alone. The
  // flags are compared with the lookup; their bits are tested in ParameterFlags.
  TPaintParam finger(6);
  EXPECT_EQ(finger.Kind, 6);
  EXPECT_EQ(finger.Values.Curve, 5);
  EXPECT_EQ(finger.MapKind, 1);
  EXPECT_EQ(finger.Values.Name, "指先");
  EXPECT_EQ(finger.PenShapeId, -1);
  EXPECT_EQ(finger.KindClass, 1);
  EXPECT_EQ(finger.Flags, GetPaintKindFlags(6));
  EXPECT_EQ(finger.Values.Opacity, 1.0f);
  EXPECT_EQ(finger.Values.Spacing, 0.1f);
  EXPECT_EQ(finger.Values.BitmapScale, 1.0f);

  // The stretch brush and the finger share pen kind 6.
  EXPECT_EQ(GetPaintKindPenKind(14), kPenRubPen);
  EXPECT_EQ(GetPaintKindPenKind(15), kPenRubPen);
  EXPECT_EQ(std::string(PaintKindName(15)), "のばし");

  // Classes: 2 for the brush kinds, 1 for the tool window's, 0 for kind 5.
  for (int32_t kind = 0; kind < kPaintKindCount; ++kind)
    EXPECT_EQ(GetPaintKindClass(kind), kind >= 9 ? 2 : (kind == 5 ? 0 : 1)) << kind;
}

TEST(PaintKinds, LegacySlotsAndPenKinds) {
  // Kind 5 has no slot of its own and answers with slot 4, that of kind 4. The numbers after it
  // therefore shift by one, kind 6 giving slot 5, and slotKinds below leaves kind 5 out.
  EXPECT_EQ(GetLegacySlot(4), 4);
  EXPECT_EQ(GetLegacySlot(5), 4);
  EXPECT_EQ(GetLegacySlot(6), 5);
  EXPECT_EQ(GetLegacySlot(9), kNoSlot);
  const TPaintKind slotKinds[8] = {0, 1, 2, 3, 4, 6, 7, 8};
  const uint8_t slotPens[8] = {kPenPen,  kPenEraser,  kPenWatercolor, kPenAirbrush,
                               kPenBlur, kPenRubPen, kPenDarken,     kPenLighten};
  for (int32_t slot = 0; slot < 8; ++slot) {
    EXPECT_EQ(PaintKindOfLegacySlot(slot), slotKinds[slot]) << slot;
    EXPECT_EQ(GetToolPenKind(slot), slotPens[slot]) << slot;
    EXPECT_EQ(PaintKindOfSlot(1, 0, slot), slotKinds[slot]);
  }
  EXPECT_EQ(PaintKindOfLegacySlot(8), kNoSlot);
  EXPECT_EQ(GetToolPenKind(-1), kNoSlot);
  // 15 is 9 + 6, the first brush kind plus the middle argument. In the loop above it was the last
  // argument that made the choice.
  EXPECT_EQ(PaintKindOfSlot(2, 6, 0), 15);

  // Every pen kind has a kind whose pen kind it is.
  const TPaintKind penKinds[9] = {0, 2, 4, 1, 5, 3, 6, 7, 8};
  // The round trip holds only from pen kind to kind and back. Kinds 6, 14 and 15 share one pen
  // kind, and the way back from it picks 6, so starting at 14 would not return to 14.
  for (int32_t pen = 0; pen < kPenKindCount; ++pen) {
    TPaintKind kind = 99;
    ASSERT_TRUE(PaintKindOfPenKind(kind, pen));
    EXPECT_EQ(kind, penKinds[pen]);
    EXPECT_EQ(GetPaintKindPenKind(kind), pen);
  }
  // A refused pen kind must leave the output alone: the 99 set beforehand is still there, so a
  // caller may preset a default.
  TPaintKind kind = 99;
  EXPECT_FALSE(PaintKindOfPenKind(kind, 9));
  EXPECT_EQ(kind, 99);
}

TEST(PaintKinds, PenMethodTypesAndTheirKinds) {
  struct Case {
    uint8_t type, dodge, pencil;
    int32_t kind;  // −1: refused
  };
  // Type 0 is split by the pencil column (1 gives 9, 0 gives 12) and type 6 by the dodge column (0
  // gives 16, 1 gives 17). Types 1 to 5 lead to one kind each, and not in rising order. 7 is the
  // first type refused.
  const Case cases[] = {
      {0, 0, 1, 9},  {0, 0, 0, 12}, {1, 0, 0, 11}, {2, 0, 0, 13}, {3, 0, 0, 10},
      {4, 0, 0, 15}, {5, 0, 0, 14}, {6, 0, 0, 16}, {6, 1, 0, 17}, {7, 0, 0, -1}, {255, 0, 0, -1},
  };
  for (const Case& c : cases) {
    TPenMethodKind record;
    record.Mode = c.type;
    record.SubMode = c.dodge;
    record.Channel = c.pencil;
    TPaintKind kind = 42;
    EXPECT_EQ(PaintKindOfPenMethodKind(kind, record), c.kind >= 0) << int(c.type);
    EXPECT_EQ(kind, c.kind >= 0 ? c.kind : 42) << int(c.type);

    CPenMethodObj penMethod;
    // The same record, now read through a pen method object, has to agree. The index counts from
    // the first brush kind, so type 5, kind 14, gives 14 − 9 = 5, and a refused type gives
    // kNoSlot.
    penMethod.SetParams(&record, nullptr, nullptr);
    EXPECT_EQ(GetPenMethodIndex(penMethod), c.kind >= 0 ? c.kind - 9 : kNoSlot);
  }
  // Each brush kind's record reads back as that kind; other kinds have none.
  for (int32_t k = 0; k < kPaintKindCount; ++k) {
    TPenMethodKind record;
    // A leftover value, so that the check for 0 below means something. The record is cleared for
    // kinds without a pen method too, although the call then returns false.
    record.Effect1 = 7;
    const bool brush = k >= kFirstBrushKind;
    EXPECT_EQ(InitPenMethodKind(record, static_cast<TPaintKind>(k)), brush) << k;
    EXPECT_EQ(record.Effect1, 0) << "the record is cleared first";
    TPaintKind back = 0;
    if (brush) {
      ASSERT_TRUE(PaintKindOfPenMethodKind(back, record));
      EXPECT_EQ(back, k);
      EXPECT_EQ(PenMethodIndexOfKind(static_cast<TPaintKind>(k)), k - 9);
    } else {
      EXPECT_EQ(PenMethodIndexOfKind(static_cast<TPaintKind>(k)), kNoSlot);
    }
  }
}

TEST(PaintKinds, ParameterFlags) {
  for (int32_t k = 0; k < kPaintKindCount; ++k) {
    const uint32_t flags = GetPaintKindFlags(static_cast<TPaintKind>(k));
    const bool brush = k >= kFirstBrushKind;
    EXPECT_EQ((flags & ParamBit(kParamName)) != 0, brush) << k;
    EXPECT_EQ((flags & ParamBit(kParamTexture)) != 0, brush) << k;
    EXPECT_EQ((flags & ParamBit(kParamNoAntiAlias)) != 0, brush) << k;
    EXPECT_EQ((flags & ParamBit(kParamEdge)) != 0, k == 1 || k == 2) << k;
    EXPECT_TRUE(flags & ParamBit(kParamOpacity)) << k;
    if (brush) {
      // Among the brushes only the watercolour has all three effects; blur,
      // burn and dodge have the first.
      EXPECT_EQ((flags & ParamBit(kParamEffect3)) != 0, k == 11) << k;
      EXPECT_EQ((flags & ParamBit(kParamEffect1)) != 0, k == 11 || k == 13 || k == 16 || k == 17) << k;
    }
  }
  // Whole words are pinned here because the loop looks at single bits only. Kind 3 has the bits of
  // kind 0 plus 3 and 16: 0x3F84 + 0x8 + 0x10000 = 0x13F8C.
  EXPECT_EQ(GetPaintKindFlags(0), 0x3F84u);  // 2, 7..13
  EXPECT_EQ(GetPaintKindFlags(3), 0x13F8Cu);  // 2, 3, 7..13, 16
}

TEST(PaintKinds, KindsBeyondTheTableAnswerNone) {
  // Lookups mask with 0x7F: 128 + 3 reads as 3.
  EXPECT_EQ(GetPaintKindClass(131), 1);
  EXPECT_EQ(GetPaintKindMapKind(131), 1);
  // 18 is the first kind past the table and 127 the largest value the mask lets through. 255 masks
  // to 127, so it does not land on a real kind either.
  for (TPaintKind kind : {TPaintKind{18}, TPaintKind{127}, TPaintKind{255}}) {
    EXPECT_EQ(GetPaintKindClass(kind), 0);
    EXPECT_EQ(GetPaintKindFlags(kind), 0u);
    EXPECT_EQ(GetPaintKindPenKind(kind), kNoSlot);
    EXPECT_EQ(GetLegacySlot(kind), kNoSlot);
    EXPECT_STREQ(PaintKindName(kind), "");
    EXPECT_EQ(GetPaintKindIcon(kind), nullptr);
  }
  // SetKind takes 0..17 only (unmasked): a new set of another kind keeps
  // the zeroed state of kind 0, and an existing set stays as it is.
  TPaintParam stray(131);
  EXPECT_EQ(stray.Kind, 0);
  EXPECT_EQ(stray.Values.Name, "");
  EXPECT_EQ(stray.Values.Opacity, 0.0f);
  // The width tells a refused SetKind from an accepted one: an accepted one puts it back to 1, as
  // SetKindDropsEverythingButTheNibId shows, so 17 means that nothing was reset.
  TPaintParam air(3);
  air.SetWidth(17);
  air.SetKind(18);
  EXPECT_EQ(air.Kind, 3);
  EXPECT_EQ(air.Values.Width, 17.0f);
}

TEST(PaintKinds, BlendModeNames) {
  std::string name;
  EXPECT_TRUE(GetBlendModeName(TBlendMode::bmStandard, name));
  EXPECT_EQ(name, "標準");
  EXPECT_TRUE(GetBlendModeName(TBlendMode::bmMultiple, name));
  EXPECT_EQ(name, "乗算");
  EXPECT_TRUE(GetBlendModeName(TBlendMode::bmBurnLinear, name));
  EXPECT_EQ(name, "減算(ネガ)");
  EXPECT_TRUE(GetBlendModeName(TBlendMode::bmBurnLinearNega, name));
  EXPECT_EQ(name, "減算");
  EXPECT_TRUE(GetBlendModeName(TBlendMode::bmLuminosity, name));
  EXPECT_EQ(name, "輝度");
  std::set<std::string> names;
  for (int32_t m = 0; m < kBlendModeCount; ++m) {
    ASSERT_TRUE(GetBlendModeName(static_cast<TBlendMode>(m), name));
    names.insert(name);
  }
  // The set drops duplicates, so 22 entries mean that no two modes share a name.
  EXPECT_EQ(names.size(), 22u);
  // Here a failed lookup empties its output, unlike PaintKindOfPenKind, which leaves it as it was.
  EXPECT_FALSE(GetBlendModeName(static_cast<TBlendMode>(22), name));
  EXPECT_EQ(name, "");
}

// ---- curves -----------------------------------------------------------------------------------

TEST(DensityCurves, PresetTablesAndTheirWayBack) {
  // Presets 1, 2 and 4 all give 0, so the way back from 0 can name only one of them, and that is
  // 2. The airMap loop below therefore leaves out 1 and 4.
  const uint8_t strokeFalloff[8] = {3, 0, 0, 1, 0, 2, 4, 255};
  // Presets 2 and 3 both give 0 here, and 0 is read back as 3.
  const uint8_t profile[8] = {3, 4, 0, 0, 1, 2, 5, 255};
  for (uint8_t p = 0; p < 8; ++p) {
    EXPECT_EQ(CurveToStrokeFalloff(p), strokeFalloff[p]);
    EXPECT_EQ(CurveToFalloffKind(p), profile[p]);
    // Every preset but the constant 2 (which has no profile) comes back
    // from its profile kind, preset 7 from kind 255.
    if (p != 2) {
      EXPECT_EQ(CurveOfFalloffKind(CurveToFalloffKind(p)), p);
    }
  }
  // The airbrush's presets come back from the airMap written for them;
  // preset 7 is written as 127.
  for (uint8_t p : {0, 2, 3, 5, 6, 7}) EXPECT_EQ(CurveOfAirMap(CurveToStrokeFalloff(p) & 0x7F), p);
  // Values that no preset writes end at preset 7, just as its own 127 does, so an unknown stored
  // number still selects a curve.
  for (int32_t v : {-1, 6, 127, 1000}) EXPECT_EQ(CurveOfAirMap(v), 7) << v;
  for (int32_t v : {-1, 7, 127, 255}) EXPECT_EQ(CurveOfFalloffKind(v), 7) << v;
  // One past the last preset gives the same 255 as preset 7.
  EXPECT_EQ(CurveToStrokeFalloff(8), 255);
}

TEST(DensityCurves, CurveFunctions) {
  const float half = 0.5f;
  // Expected densities at 0.5, one per preset. The root of 0.75 is that of 1 − 0.5², the height of
  // a unit quarter circle there. Presets 0 and 5 meet at 0.5, and so do 2 and 7, so this sample
  // does not tell those pairs apart.
  const float expected[8] = {0.5f, 0.3f, 1, std::sqrt(0.75f), 0.75f, 0.5f, 1 - std::sqrt(0.75f), 1};
  for (uint8_t p = 0; p < 8; ++p) {
    EXPECT_NEAR(DensityCurveFunction(p)(half), expected[p], 1e-5f) << int(p);
    EXPECT_NEAR(DensityCurveFunction(p)(0), 1.0f, 1e-6f) << int(p);
  }
  // An index far past the table still gives a callable function, the constant 1.
  EXPECT_EQ(DensityCurveFunction(200)(0.7f), 1.0f);
}

// ---- labels -----------------------------------------------------------------------------------

TEST(EffectLabels, ByKindAndIndex) {
  struct Case {
    TPaintKind kind;
    int32_t index;
    const char* text;
  };
  // An index past the three effects, as in {11, 5}, falls back to the general word. Kind 130 is
  // masked to 130 − 128 = 2 and so gets the same label as {2, 1}.
  const Case cases[] = {
      {2, 1, "ぼかし効果"}, {0, 0, "効果"},       {2, 0, "のばし効果"}, {11, 2, "影響距離"},
      {11, 5, "効果"},       {13, 0, "ぼかし強度"}, {5, 2, "ぼかし"},     {16, 0, "露出量"},
      {7, 1, "焼き込み"},   {17, 1, "覆い焼き"},   {8, 0, "露出量"},     {130, 1, "ぼかし効果"},
  };
  for (const Case& c : cases) {
    std::string text;
    GetEffectLabel(c.kind, c.index, text);
    EXPECT_EQ(text, c.text) << int(c.kind) << " " << c.index;
  }
  // The parameter set's own labels differ in one text; its hint doubles it.
  std::string text;
  TPaintParam(11).GetEffectLabel(2, text);
  EXPECT_EQ(text, "効果の影響距離");
  // The hint is the label, a bar, then the label again with an ending added.
  TPaintParam(7).GetEffectHint(0, text);
  EXPECT_EQ(text, "露出量|露出量の変更");
}

// ---- the parameter set ------------------------------------------------------------------------

namespace {

// A w × h channel whose value is (x + y) & 0xFF.
std::unique_ptr<TChannel> Ramp(int32_t w, int32_t h) {
  auto c = TChannel::CreateSize(w, h);
  // A step in y weighs three times a step in x, so swapped coordinates would show. The largest
  // value in a 100 × 40 ramp is 99 + 3 × 39 = 216, so it does not wrap there.
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) *PixelAddress8(*c, x, y) = static_cast<uint8_t>(x + 3 * y);
  return c;
}

}  // namespace

TEST(PaintParam, SetKindDropsEverythingButTheNibId) {
  TPaintParam p(12);
  TMTC texture(4, 4);
  texture.Fill(0xFF102030u);
  p.SetTexture(&texture);
  p.SetBitmapNib(Ramp(6, 5).get());
  p.SetWidth(40);
  p.SetFalloffKind(3);
  p.PenShapeId = 77;
  // Both must be present before the kind changes; otherwise the checks for their absence would
  // pass without proving anything.
  ASSERT_TRUE(p.Values.HasTexture);
  ASSERT_TRUE(p.HoldsBitmapNib());

  p.SetKind(3);
  EXPECT_EQ(p.Values.Name, "エアーブラシ");
  EXPECT_FALSE(p.Values.HasTexture);
  EXPECT_EQ(p.Values.Texture, nullptr);
  EXPECT_FALSE(p.Values.HasBitmapNib);
  EXPECT_EQ(p.Values.BitmapBytes, nullptr);
  EXPECT_EQ(p.Values.BitmapWidth, 0);
  EXPECT_EQ(p.Values.Width, 1.0f);
  EXPECT_EQ(p.Values.Curve, 0);
  EXPECT_EQ(p.MapKind, 1);
  // The id is not part of what a kind defines, so SetKind leaves it. Assign, in the next test,
  // does overwrite it.
  EXPECT_EQ(p.PenShapeId, 77);
}

TEST(PaintParam, AssignCopiesEveryValueAndOwnsItsCopies) {
  TPaintParam source(11);
  TPaintParamR& s = source.Values;
  s.Name = "水彩ブラシ";
  s.Opacity = 0.4f;
  s.Spacing = 0.33f;
  s.Effect1 = 10;
  s.Effect2 = 20;
  s.Effect3 = 30;
  s.Gamma = 1.7f;
  // Two of the four switches are set and two left off, so a copy that mixed them up would fail the
  // combined check below.
  s.PressureOpacity = s.UseTone = true;
  s.Width = 23;
  s.MinSize = 0.2f;
  s.Extra1 = 5;
  s.Extra2 = 9;
  s.Aspect = 0.6f;
  s.Rotation = 45;
  s.Curve = 4;
  s.Hardness = 0.3f;
  s.MinDensity = 0.1f;
  s.Edge = s.NoAntiAlias = true;
  TMTC texture(3, 2);
  texture.Fill(0xFFAABBCCu);
  source.SetTexture(&texture);
  // The ramp is a temporary that is gone after this statement, so the set has to hold bytes of its
  // own. They number 7 × 3 = 21, the length compared further down.
  source.SetBitmapNib(Ramp(7, 3).get());
  s.BitmapScale = 2.5f;
  source.PenShapeId = 12;

  // Starts as false so that the assertion proves CreateCopy reported success itself.
  bool ok = false;
  auto copy = TPaintParam::CreateCopy(source, ok);
  ASSERT_TRUE(ok);
  const TPaintParamR& c = copy->Values;
  EXPECT_EQ(copy->Kind, 11);
  EXPECT_EQ(c.Name, s.Name);
  EXPECT_EQ(c.Opacity, s.Opacity);
  EXPECT_EQ(c.Spacing, s.Spacing);
  EXPECT_EQ(c.Effect3, 30.0f);
  EXPECT_EQ(c.Gamma, s.Gamma);
  EXPECT_TRUE(c.PressureOpacity && c.UseTone && !c.PressureSize && !c.UseGradation);
  EXPECT_EQ(c.Width, 23.0f);
  EXPECT_EQ(c.MinSize, s.MinSize);
  EXPECT_EQ(c.Extra1, 5.0f);
  EXPECT_EQ(c.Extra2, 9.0f);
  EXPECT_EQ(c.Aspect, s.Aspect);
  EXPECT_EQ(c.Rotation, 45.0f);
  EXPECT_EQ(c.Curve, 4);
  EXPECT_EQ(c.Hardness, s.Hardness);
  EXPECT_EQ(c.MinDensity, s.MinDensity);
  EXPECT_TRUE(c.Edge && c.NoAntiAlias);
  EXPECT_EQ(copy->PenShapeId, 12);
  // Own copies of the texture and the bitmap bytes.
  ASSERT_TRUE(c.HasTexture);
  EXPECT_NE(c.Texture.get(), s.Texture.get());
  EXPECT_EQ(c.Texture->GetPixel(2, 1), 0xFFAABBCCu);
  ASSERT_TRUE(copy->HoldsBitmapNib());
  EXPECT_NE(c.BitmapBytes.get(), s.BitmapBytes.get());
  EXPECT_EQ(std::memcmp(c.BitmapBytes.get(), s.BitmapBytes.get(), 21), 0);
  EXPECT_EQ(c.BitmapScale, 2.5f);

  // A source without texture and bitmap takes them away again.
  TPaintParam plain(9);
  // Assigning over a filled set must also undo: the scale goes from 2.5 back to 1 and the nib id
  // from 12 to −1.
  ASSERT_TRUE(copy->Assign(plain));
  EXPECT_FALSE(copy->Values.HasTexture);
  EXPECT_FALSE(copy->HoldsBitmapNib());
  EXPECT_EQ(copy->Values.BitmapScale, 1.0f);
  EXPECT_EQ(copy->Kind, 9);
  EXPECT_EQ(copy->PenShapeId, -1);
}

TEST(PaintParam, BitmapNibBytesAndTheSizesTheyGive) {
  TPaintParam p(9);
  // Without a bitmap nib these limits are fixed numbers; with one they follow from its size, as
  // the second half shows.
  EXPECT_EQ(p.GetMinRadius(), 0.1f);
  EXPECT_EQ(p.GetMaxRadius(), 200.0f);
  EXPECT_EQ(p.GetMinScale(), 0.01f);
  EXPECT_EQ(p.GetMaxScale(), 5.0f);
  p.SetWidth(7);
  EXPECT_EQ(p.GetParamWidth(), 7.0f);
  EXPECT_EQ(p.GetNibSize(), 7.0f);

  // The nib image holds 0 for full ink; the set holds 255 for it.
  auto nib = Ramp(100, 40);
  p.SetBitmapNib(nib.get());
  ASSERT_TRUE(p.HoldsBitmapNib());
  EXPECT_EQ(p.Values.BitmapWidth, 100);
  EXPECT_EQ(p.Values.BitmapHeight, 40);
  for (int32_t y : {0, 17, 39})
    for (int32_t x : {0, 55, 99}) EXPECT_EQ(p.Values.BitmapBytes.get()[y * 100 + x], 255 - nib->GetPixel(x, y));
  p.SetNibScale(0.5f);
  // The width answers 0 while a bitmap sets the size, but the 7 is only hidden: it returns at the
  // end of the test once the bitmap is gone.
  EXPECT_EQ(p.GetParamWidth(), 0.0f);
  EXPECT_EQ(p.GetNibSize(), 25.0f);  // 100 × 0.5 × 0.5
  EXPECT_FLOAT_EQ(p.GetMinScale(), 0.1f);
  EXPECT_FLOAT_EQ(p.GetMaxScale(), 5.0f);
  EXPECT_FLOAT_EQ(p.GetMinRadius(), 5.0f);    // 100 × 0.1 × 0.5
  EXPECT_FLOAT_EQ(p.GetMaxRadius(), 250.0f);  // 100 × 5 × 0.5

  // No memory for the bytes: no bitmap nib, nothing half set.
  {
    // The nib needs 100 × 40 = 4000 bytes, more than the 1000 allowed, so its allocation fails.
    // The limit sits in its own block to end before the checks.
    ScopedMemoryLimits limits(1000);
    p.SetBitmapNib(nib.get());
  }
  // The bitmap held before the failed call is gone as well; it does not stay behind as a fallback.
  EXPECT_FALSE(p.Values.HasBitmapNib);
  EXPECT_EQ(p.Values.BitmapBytes, nullptr);
  EXPECT_EQ(p.GetNibSize(), 7.0f);
}

TEST(PaintParam, NibScaleRanges) {
  struct Case {
    int32_t w, h;
    float low, high;
  };
  // A thin bitmap's limits cross: the minimum wins, as in the nib.
  const Case cases[] = {{100, 40, 0.1f, 5},   {1000, 1000, 0.01f, 0.512f}, {0, 0, 0.01f, 5},
                        {2, 600, 2, 2},       {1, 2000, 4, 4},             {3, 3, 4.0f / 3, 5},
                        {2000, 3000, 0.01f, 512.0f / 3000}};
  // The expected lows fit 4 / shorter side, but not under 0.01, and the highs 512 / longer side,
  // but not over 5. For 2 × 600 that is 4 / 2 = 2 against 512 / 600 = 0.85, so both become 2. An
  // empty size gets the widest range, 0.01 to 5.
  for (const Case& c : cases) {
    float low = 0, high = 0;
    CalcNibScaleRange(low, high, {c.w, c.h});
    EXPECT_FLOAT_EQ(low, c.low) << c.w << "×" << c.h;
    EXPECT_FLOAT_EQ(high, c.high) << c.w << "×" << c.h;
    EXPECT_LE(low, high) << c.w << "×" << c.h;
  }
}

TEST(PaintParam, IconIsTheTextureOrTheKindsPicture) {
  TPaintParam p(15);
  // Kinds 14 and 15 share a pen kind but not a picture: 15 has one of its own, while 14 shows that
  // of the pen kind.
  EXPECT_EQ(p.GetIcon(), PaintKindIconBase(0));
  TPaintParam q(14);
  EXPECT_EQ(q.GetIcon(), PenKindIcon(kPenRubPen));
  TMTC texture(5, 5);
  texture.Fill(0xFF00FF00u);
  q.SetTexture(&texture);
  ASSERT_NE(q.GetIcon(), nullptr);
  EXPECT_EQ(q.GetIcon()->GetPixel(4, 4), 0xFF00FF00u);
  // Taking the texture away must bring the kind's picture back, so the icon cannot be something
  // chosen once and kept.
  q.SetTexture(nullptr);
  EXPECT_EQ(q.GetIcon(), PenKindIcon(kPenRubPen));
}
