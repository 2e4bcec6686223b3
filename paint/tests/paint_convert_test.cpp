#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "paint/paint_param.h"
#include "paint/pen_setting.h"
#include "paint/penmethod.h"
#include "paint/stroke.h"
#include "paint_fixture.h"
#include "raster/host.h"

using namespace kp;
using namespace kp::test;

namespace {

// A bitmap nib of w × h whose value is (x + 2y) & 0xFF.
std::unique_ptr<CPenShapeObj> ConvertBitmapNib(int32_t w, int32_t h) {
  TChannel channel(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) *PixelAddress8(channel, x, y) = static_cast<uint8_t>(x + 2 * y);
  auto nib = std::make_unique<CPenShapeObj>();
  nib->SetParams(nullptr, nullptr, nullptr);
  EXPECT_TRUE(nib->SetBitmap(channel, true));
  return nib;
}

bool SameChannels(const TChannel& a, const TChannel& b) {
  if (a.Width != b.Width || a.Height != b.Height) return false;
  for (int32_t y = 0; y < a.Height; ++y)
    if (std::memcmp(PixelAddress8(a, 0, y), PixelAddress8(b, 0, y), static_cast<size_t>(a.Width)) != 0)
      return false;
  return true;
}

}  // namespace

// ---- nib records ------------------------------------------------------------------------------

TEST(ParamConversion, NibGeometryRoundsAndWrapsTheRotation) {
  struct Case {
    float rotation;
    int32_t stored;
  };
  // trunc(−9.5) is −9, raised by 3600; 360 wraps to 0.
  const Case cases[] = {{-1.0f, 3591}, {360.0f, 0}, {0.04f, 0}, {0.05f, 1}, {359.96f, 0}, {-725.0f, 3551}};
  for (const Case& c : cases) {
    TPaintParam p(9);
    p.SetRotation(c.rotation);
    TNibGeometry g;
    ASSERT_TRUE(p.ToNibGeometry(g));
    EXPECT_EQ(g.Rotation, c.stored) << c.rotation;
  }
  TPaintParam p(9);
  p.SetWidth(12.345f);
  p.SetMinSize(0.75f);
  p.SetAspect(1.2f);
  TNibGeometry g;
  p.ToNibGeometry(g);
  EXPECT_EQ(g.Size, 1235);
  EXPECT_EQ(g.MinSize, 750);
  EXPECT_EQ(g.Aspect, 1000) << "held to 0..1000";
  // A bitmap nib's size is its scale.
  auto nib = ConvertBitmapNib(8, 8);
  p.FromPenShape(nib.get());
  p.SetNibScale(1.5f);
  p.ToNibGeometry(g);
  EXPECT_EQ(g.Size, 15000);
}

TEST(ParamConversion, FalloffOfTheConstantCurvesIsAStandIn) {
  struct Case {
    TPaintKind kind;  // map kind 0, 1 or 2
    uint8_t curve;
    bool edge;
    uint8_t profile;
    int32_t hardness;
    bool result;
  };
  const Case cases[] = {
      {3, 2, false, 3, 900, false},    // map kind 1: preset 2 is a hard linear falloff
      {3, 7, false, 255, 250, false},  // preset 7 keeps "none"
      {0, 7, true, 0, 250, false},     // map kind 0 with the edge: the circle
      {0, 2, false, 3, 900, false},    // map kind 0 without
      {9, 2, false, 3, 250, false},    // map kind 2: linear
      {9, 1, false, 4, 250, true},
      {3, 5, false, 2, 250, true},
  };
  for (const Case& c : cases) {
    TPaintParam p(c.kind);
    p.SetFalloffKind(c.curve);
    p.SetEdge(c.edge);
    p.SetHardness(0.25f);
    p.SetMinDensity(1.5f);
    TFalloffParams f;
    EXPECT_EQ(p.ToFalloffParams(f), c.result) << int(c.kind) << "/" << int(c.curve);
    EXPECT_EQ(f.Kind, c.profile) << int(c.kind) << "/" << int(c.curve);
    EXPECT_EQ(f.Hardness, c.hardness) << int(c.kind) << "/" << int(c.curve);
    EXPECT_EQ(f.MinDensity, 1000);
  }
}

TEST(ParamConversion, AFailedNibConversionLeavesAPlainNib) {
  // Curve 2 on an airbrush: the falloff is a stand-in, so the nib is not
  // written; it stays reset to a parametric nib of 10 px.
  TPaintParam p(3);
  p.SetFalloffKind(2);
  p.SetWidth(30);
  p.PenShapeId = 55;
  auto nib = ConvertBitmapNib(20, 20);
  EXPECT_FALSE(p.ToPenShape(nib.get()));
  EXPECT_FALSE(nib->IsBitmap());
  EXPECT_TRUE(nib->Valid());
  EXPECT_EQ(nib->Geometry().Size, 1000);
  EXPECT_EQ(nib->Id(), 55);
  EXPECT_FALSE(p.ToPenShape(nullptr));
}

TEST(ParamConversion, BitmapNibsGoBothWays) {
  auto nib = ConvertBitmapNib(60, 30);
  ASSERT_TRUE(nib->SetScale(250));
  TPaintParam p(12);
  p.SetWidth(13);
  ASSERT_TRUE(p.FromPenShape(nib.get()));
  EXPECT_EQ(p.Values.Width, 13.0f) << "a bitmap nib leaves the width";
  EXPECT_EQ(p.Values.BitmapScale, 2.5f);
  EXPECT_EQ(p.PenShapeId, nib->Id());
  ASSERT_TRUE(p.HoldsBitmapNib());
  EXPECT_EQ(p.Values.BitmapBytes.get()[5 * 60 + 7], 255 - ((7 + 10) & 0xFF));

  CPenShapeObj out;
  ASSERT_TRUE(p.ToPenShape(&out));
  ASSERT_TRUE(out.IsBitmap());
  EXPECT_TRUE(SameChannels(*out.Bitmap(), *nib->Bitmap()));
  EXPECT_EQ(out.ScalePercent(), 250);
  EXPECT_EQ(out.Geometry().Size, 25000);
  EXPECT_EQ(out.Id(), nib->Id());
  // A scale beyond the bitmap's limits is refused: 100 % stays.
  p.SetNibScale(9.0f);
  ASSERT_TRUE(p.ToPenShape(&out));
  EXPECT_EQ(out.ScalePercent(), 100);

  // A parametric nib takes the width from the nib and drops the bitmap.
  CPenShapeObj round;
  TNibDefinition d;
  ASSERT_TRUE(GetBuiltInNib(4, d));
  round.SetDefinition(d);
  ASSERT_TRUE(p.FromPenShape(&round));
  EXPECT_EQ(p.Values.Width, 30.0f);
  EXPECT_FALSE(p.HoldsBitmapNib());
  EXPECT_EQ(p.Values.BitmapScale, 1.0f);
  EXPECT_FLOAT_EQ(p.Values.MinSize, 0.6f);
}

// ---- pen methods ------------------------------------------------------------------------------

TEST(ParamConversion, StrokeParamsRounding) {
  TPaintParam p(9);
  p.SetSpacing(0.123f);
  p.SetOpacity(0.9999f);
  p.SetGamma(1.239f);
  p.Values.Extra1 = 2.5f;
  p.Values.Extra2 = -0.7f;
  p.SetPressureSize(true);
  TStrokeParams r;
  r.Reserved[0] = 9;
  ASSERT_TRUE(p.ToStrokeParams(r));
  EXPECT_EQ(r.Spacing, 120);  // trunc(12.8) × 10
  EXPECT_EQ(r.Opacity, 999);
  EXPECT_EQ(r.Gamma, 123);
  EXPECT_EQ(r.DenseThreshold, 3);
  EXPECT_EQ(r.SubStepThreshold, 0);
  EXPECT_EQ(r.PressureSize, 1);
  EXPECT_EQ(r.PressureOpacity, 0);
  EXPECT_EQ(r.Reserved[0], 0) << "the record is reset first";
  // Outside values saturate instead of overflowing.
  p.SetOpacity(std::numeric_limits<float>::quiet_NaN());
  p.SetSpacing(1e30f);
  p.ToStrokeParams(r);
  EXPECT_EQ(r.Opacity, 0);
  EXPECT_EQ(r.Spacing, INT32_MAX);
}

TEST(ParamConversion, ThroughAPenMethodAndBack) {
  TPaintParam p(11);
  p.SetName("にじみ");
  p.SetEffect(33.6f);
  p.SetEnv(12.4f);
  p.SetSpeed(99.5f);
  p.SetOpacity(0.4567f);
  p.SetGamma(1.239f);
  p.SetSpacing(0.126f);
  p.SetUseTone(true);
  p.SetWidth(17.5f);
  p.SetAspect(0.5f);
  p.SetRotation(30);
  p.SetFalloffKind(5);
  p.Values.Extra1 = 4;
  TMTC texture(10, 10);
  texture.Fill(0xFF405060u);
  p.SetTexture(&texture);

  CPenMethodObj penMethod;
  penMethod.AttachPenShape(std::make_unique<CPenShapeObj>());
  ASSERT_TRUE(p.ToPenMethod(penMethod));
  EXPECT_TRUE(penMethod.Valid());
  EXPECT_EQ(penMethod.Name(), "にじみ");
  EXPECT_TRUE(penMethod.HasTexture());
  EXPECT_EQ(penMethod.Params().Flags.UseTone, 1);
  EXPECT_EQ(penMethod.Params().Flags.UseGradation, 0);

  bool ok = false;
  auto back = TPaintParam::CreateFromPenMethod(penMethod, ok);
  ASSERT_TRUE(ok);
  const TPaintParamR& v = back->Values;
  EXPECT_EQ(back->Kind, 11);
  EXPECT_EQ(v.Name, "にじみ");
  EXPECT_EQ(v.Effect1, 34.0f);  // whole numbers
  EXPECT_EQ(v.Effect2, 12.0f);
  EXPECT_EQ(v.Effect3, 100.0f);
  EXPECT_EQ(v.Opacity, 0.456f);  // thousandths, downwards
  EXPECT_EQ(v.Gamma, 1.23f);     // hundredths, downwards
  EXPECT_EQ(v.Spacing, 0.13f);   // hundredths, rounded
  EXPECT_EQ(v.Extra1, 4.0f);
  EXPECT_TRUE(v.UseTone);
  EXPECT_EQ(v.Width, 17.5f);
  EXPECT_EQ(v.Aspect, 0.5f);
  EXPECT_EQ(v.Rotation, 30.0f);
  EXPECT_EQ(v.Curve, 5);
  ASSERT_TRUE(v.HasTexture);
  EXPECT_EQ(v.Texture->GetPixel(9, 9), 0xFF405060u);

  // An unknown type gives a zeroed set and false.
  CPenMethodObj odd;
  TPenMethodKind kind;
  kind.Mode = 9;
  odd.SetParams(&kind, nullptr, nullptr);
  odd.AttachPenShape(std::make_unique<CPenShapeObj>());
  auto none = TPaintParam::CreateFromPenMethod(odd, ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(none->Values.Opacity, 0.0f);
  EXPECT_EQ(none->Values.Name, "");
}

TEST(ParamConversion, AFailedPenMethodConversionKeepsTheBrush) {
  CPenMethodObj penMethod;
  penMethod.AttachPenShape(ConvertBitmapNib(16, 12));
  penMethod.Nib()->SetName("ひし形");
  TPaintParam good(12);
  good.SetName("元");
  ASSERT_TRUE(good.FromPenShape(penMethod.Nib()));
  ASSERT_TRUE(good.ToPenMethod(penMethod));
  const TPenMethodParams before = penMethod.Params();
  const CPenShapeObj* nibBefore = penMethod.Nib();
  auto pixelsBefore = TChannel::CreateCopy(*nibBefore->Bitmap());

  // Preset 7 has no profile: the conversion fails, and the brush keeps its
  // bitmap nib, parameters and name.
  TPaintParam none(12);
  none.SetFalloffKind(7);
  none.SetName("新");
  EXPECT_FALSE(none.ToPenMethod(penMethod));
  ASSERT_EQ(penMethod.Nib(), nibBefore);
  ASSERT_TRUE(penMethod.Nib()->IsBitmap());
  EXPECT_TRUE(SameChannels(*penMethod.Nib()->Bitmap(), *pixelsBefore));
  EXPECT_EQ(penMethod.Params(), before);
  EXPECT_EQ(penMethod.Name(), "元");
  // A legacy kind has no pen method type: refused the same way.
  TPaintParam legacy(3);
  EXPECT_FALSE(legacy.ToPenMethod(penMethod));
  EXPECT_TRUE(penMethod.Nib()->IsBitmap());
  // Without a nib of its own there is nothing to write into.
  CPenMethodObj bare;
  EXPECT_FALSE(good.ToPenMethod(bare));
  EXPECT_FALSE(bare.Valid());

  // A successful conversion replaces the nib but keeps its name.
  TPaintParam plain(12);
  ASSERT_TRUE(plain.ToPenMethod(penMethod));
  EXPECT_FALSE(penMethod.Nib()->IsBitmap());
  EXPECT_EQ(penMethod.Nib()->Name(), "ひし形");
}

// ---- the stroke -------------------------------------------------------------------------------

TEST(ParamConversion, ApplyToStrokeLetsTheStrokeHoldItsRanges) {
  FakePaintDocument doc;
  ScopedDrawWindow window(&doc);
  TStroke stroke(2);
  TPaintParam p(3);  // airbrush: curve in use
  p.SetOpacity(5);
  p.SetWidth(500);
  p.SetGamma(10);
  p.SetSpacing(0.001f);
  p.SetMinSize(0.4f);
  p.SetEffect(3);
  p.SetEnv(4);
  p.SetSpeed(5);
  p.SetPressureSize(true);
  p.SetFalloffKind(6);
  p.SetUseTone(true);
  p.SetUseGradation(true);
  ASSERT_TRUE(p.ApplyToStroke(&stroke));
  EXPECT_EQ(stroke.PenKind(), kPenAirbrush);
  EXPECT_EQ(stroke.Opacity(), 1.0f);
  EXPECT_EQ(stroke.Width(), 200.0f);
  EXPECT_EQ(stroke.Gamma(), 6.0f);
  EXPECT_EQ(stroke.Spacing(), 0.02f);
  EXPECT_FLOAT_EQ(stroke.MinSize(), 40.0f);
  EXPECT_EQ(stroke.Effect(), 3.0f);
  EXPECT_EQ(stroke.Env(), 4.0f);
  EXPECT_EQ(stroke.Speed(), 5.0f);
  EXPECT_EQ(stroke.FalloffKind(), 4);
  EXPECT_TRUE(stroke.UseTone());
  EXPECT_TRUE(stroke.UseGradation());

  // The falloff kind is written without marking the stroke changed.
  TStroke quiet(2);
  TPaintParam same(3);
  same.ApplyToStroke(&quiet);
  quiet.SetChanged(false);
  same.SetFalloffKind(7);
  same.ApplyToStroke(&quiet);
  EXPECT_EQ(quiet.FalloffKind(), 255);
  EXPECT_FALSE(quiet.Changed());

  // Tone and gradation only where the pen kind has them (the eraser none).
  TPaintParam eraser(10);
  eraser.SetUseTone(true);
  eraser.SetUseGradation(true);
  TStroke other(2);
  eraser.ApplyToStroke(&other);
  EXPECT_FALSE(other.UseTone());
  EXPECT_FALSE(other.UseGradation());
  EXPECT_FALSE(eraser.ApplyToStroke(nullptr));
}

TEST(ParamConversion, FromStrokeTakesTheKindAndPercents) {
  TStroke stroke(2);
  stroke.SetPenKind(kPenAirbrush);
  stroke.SetMinSize(60);
  stroke.SetWidth(31);
  stroke.SetSpacing(0.15f);
  stroke.SetEffect(7);
  stroke.SetPressureEdge(true);
  TPaintParam p(0);
  ASSERT_TRUE(p.FromStroke(&stroke));
  EXPECT_EQ(p.Kind, 3);
  EXPECT_FLOAT_EQ(p.Values.MinSize, 0.6f);
  EXPECT_EQ(p.Values.Width, 31.0f);
  EXPECT_EQ(p.Values.Spacing, 0.15f);
  EXPECT_EQ(p.Values.Effect1, 7.0f);
  EXPECT_TRUE(p.Values.Edge);
  // A pen kind beyond 8 keeps the set's kind.
  stroke.SetPenKind(40);
  TPaintParam q(7);
  ASSERT_TRUE(q.FromStroke(&stroke));
  EXPECT_EQ(q.Kind, 7);
  EXPECT_FALSE(q.FromStroke(nullptr));
}

TEST(ParamConversion, StrokeParamsWithTheRenderersFalloff) {
  CGradeMapObj gradeMap(64);
  TFalloffParams falloff;
  falloff.Kind = kProfilePower;
  falloff.Hardness = 300;
  falloff.MinDensity = 50;
  gradeMap.SetParams(falloff);
  CPenShapeObj nib;
  TNibDefinition d;
  GetBuiltInNib(6, d);  // circle profile, 25 px
  nib.SetDefinition(d);
  TStrokeParams params;
  params.Opacity = 500;
  params.Spacing = 250;
  TPenMethodKind kind;
  kind.Mode = 6;
  kind.SubMode = 1;
  kind.Effect1 = 40;
  TPaintParam p(0);
  p.SetUseTone(true);
  ASSERT_TRUE(p.FromStrokeParams(gradeMap, &nib, params, kind));
  EXPECT_EQ(p.Kind, 17);
  EXPECT_EQ(p.Values.Opacity, 0.5f);
  EXPECT_EQ(p.Values.Spacing, 0.25f);
  EXPECT_EQ(p.Values.Effect1, 40.0f);
  EXPECT_FALSE(p.Values.UseTone) << "the kind's default";
  EXPECT_EQ(p.Values.Width, 25.0f);
  EXPECT_EQ(p.Values.Curve, 1) << "the renderer's falloff wins over the nib's";
  EXPECT_FLOAT_EQ(p.Values.Hardness, 0.3f);
  EXPECT_FLOAT_EQ(p.Values.MinDensity, 0.05f);
  EXPECT_FALSE(p.FromStrokeParams(gradeMap, nullptr, params, kind));
}

// ---- per-pen settings -------------------------------------------------------------------------

TEST(PenSettings, KeysAndDefaults) {
  std::string key = "x";
  ASSERT_TRUE(PenSettingKey(kPenWatercolor, 3, key));
  EXPECT_EQ(key, "penSetting\\wc3");
  ASSERT_TRUE(PenSettingKey(kPenLighten, 5, key));
  EXPECT_EQ(key, "penSetting\\lighten5");
  EXPECT_FALSE(PenSettingKey(9, 1, key));
  EXPECT_FALSE(PenSettingKey(-1, 1, key));
  EXPECT_EQ(key, "penSetting\\lighten5");

  TPenSettingR r;
  for (int32_t kind : {4, 9, 127}) {
    r.Width = 99;
    EXPECT_FALSE(DefaultPenSetting(r, kind)) << kind;
    EXPECT_EQ(r.Min, 1.0f);
    EXPECT_EQ(r.Width, 1.0f);
    EXPECT_EQ(r.PenSpacing, 0.5f);
    EXPECT_EQ(r.AirMap, 3);
  }
  ASSERT_TRUE(DefaultPenSetting(r, 128 + kPenWatercolor));
  EXPECT_EQ(r.Min, 0.333f);
  EXPECT_EQ(r.Width, 16.0f);
  EXPECT_EQ(r.Effect, 65.0f);
  EXPECT_EQ(r.Env, 40.0f);
  EXPECT_EQ(r.Speed, 30.0f);
  EXPECT_EQ(r.IfSize, 1);
  ASSERT_TRUE(DefaultPenSetting(r, kPenEraser));
  EXPECT_EQ(r.IfEdge, 1);
  EXPECT_EQ(r.IfSize, 0);
  ASSERT_TRUE(DefaultPenSetting(r, kPenRubPen));
  EXPECT_EQ(r.PenSpacing, 0.04f);
  EXPECT_EQ(r.Opaque, 0.6f);
}

TEST(PenSettings, ADefaultPenShrinksToItsMinimumNotToNothing) {
  // MIN is a fraction in the settings; the stroke takes a percent.
  TPenSettingR r;
  ASSERT_TRUE(DefaultPenSetting(r, kPenPen));
  bool ok = false;
  auto p = TPaintParam::CreateFromPenSetting(r, ok, 0);
  ASSERT_TRUE(ok);
  EXPECT_EQ(p->Values.MinSize, 0.75f);
  p->SetWidth(8);
  TStroke stroke(2);
  p->ApplyToStroke(&stroke);
  EXPECT_EQ(stroke.MinSize(), 75.0f);
  EXPECT_FLOAT_EQ(stroke.EffectiveWidth(0), 6.0f);
  TPenSettingR back;
  p->ToPenSetting(back);
  EXPECT_EQ(back.Min, 0.75f);
}

TEST(PenSettings, ThroughTheParameterSet) {
  // The airbrush carries its curve as airMap; preset 7 survives as 127.
  TPenSettingR r;
  DefaultPenSetting(r, kPenAirbrush);
  r.AirMap = 4;
  r.IfEdge = 1;
  r.UseTone = 1;
  TPaintParam air(3);
  air.SetName("自分");
  ASSERT_TRUE(air.FromPenSetting(r));
  EXPECT_EQ(air.Values.Name, "エアーブラシ");
  EXPECT_EQ(air.Values.Curve, 6);
  EXPECT_FALSE(air.Values.Edge) << "the airbrush has no edge setting";
  EXPECT_TRUE(air.Values.UseTone);
  EXPECT_EQ(air.Values.Opacity, 0.1f);
  air.SetFalloffKind(7);
  TPenSettingR out;
  out.IfEdge = 1;
  ASSERT_TRUE(air.ToPenSetting(out));
  EXPECT_EQ(out.AirMap, 127);
  EXPECT_EQ(out.IfEdge, 1) << "left as it was";
  TPaintParam again(3);
  again.FromPenSetting(out);
  EXPECT_EQ(again.Values.Curve, 7);

  // The eraser carries the edge instead and leaves airMap alone.
  DefaultPenSetting(r, kPenEraser);
  TPaintParam eraser(1);
  eraser.FromPenSetting(r);
  EXPECT_TRUE(eraser.Values.Edge);
  EXPECT_EQ(eraser.Values.Curve, 7);
  out.AirMap = 2;
  eraser.SetEdge(false);
  eraser.ToPenSetting(out);
  EXPECT_EQ(out.IfEdge, 0);
  EXPECT_EQ(out.AirMap, 2);
}

TEST(PenSettings, WrittenAndReadBack) {
  MemorySettings settings;
  TPenSettingR r;
  DefaultPenSetting(r, kPenWatercolor);
  r.Gamma = 1.0f / 3.0f;
  r.Speed = 0.1f;
  r.UseGradation = 1;
  r.AirMap = -7;
  ASSERT_TRUE(WritePenSetting(settings, "penSetting\\wc3", r));
  TPenSettingR back;
  DefaultPenSetting(back, kPenPen);
  ASSERT_TRUE(ReadPenSetting(settings, "penSetting\\wc3", back));
  EXPECT_EQ(back.Min, r.Min);
  EXPECT_EQ(back.Width, r.Width);
  EXPECT_EQ(back.Gamma, r.Gamma);
  EXPECT_EQ(back.Effect, r.Effect);
  EXPECT_EQ(back.Env, r.Env);
  EXPECT_EQ(back.Speed, r.Speed);
  EXPECT_EQ(back.IfSize, 1);
  EXPECT_EQ(back.IfTransparency, 1);
  EXPECT_EQ(back.IfEdge, 0);
  EXPECT_EQ(back.UseTone, 0);
  EXPECT_EQ(back.UseGradation, 1);
  EXPECT_EQ(back.Opaque, r.Opaque);
  EXPECT_EQ(back.PenSpacing, r.PenSpacing);
  EXPECT_EQ(back.AirMap, -7);
  EXPECT_FALSE(ReadPenSetting(settings, "penSetting\\wc4", back));
}

TEST(PenSettings, ReadingStopsAtTheFirstIncompleteGroup) {
  // Each damage breaks the second group (EFFECT, ENV, SPEED): the first
  // group is read, everything from the second on stays as it was.
  struct Damage {
    const char* what;
    void (*apply)(MemorySettings&);
  };
  const Damage damages[] = {
      {"missing", [](MemorySettings& s) { s.DeleteValue("p", "ENV"); }},
      {"not a number", [](MemorySettings& s) { s.WriteDouble("p", "ENV", std::nan("")); }},
      {"infinite", [](MemorySettings& s) { s.WriteDouble("p", "SPEED", -HUGE_VAL); }},
      {"beyond a float", [](MemorySettings& s) { s.WriteDouble("p", "EFFECT", 1e300); }},
      {"of another type", [](MemorySettings& s) { s.WriteString("p", "ENV", "12"); }},
  };
  TPenSettingR stored;
  DefaultPenSetting(stored, kPenDarken);
  stored.AirMap = 1;
  for (const Damage& d : damages) {
    MemorySettings settings;
    WritePenSetting(settings, "p", stored);
    d.apply(settings);
    TPenSettingR r;
    DefaultPenSetting(r, kPenPen);
    EXPECT_FALSE(ReadPenSetting(settings, "p", r)) << d.what;
    EXPECT_EQ(r.Width, 25.0f) << d.what;
    EXPECT_EQ(r.Min, 0.6f) << d.what;
    EXPECT_EQ(r.Effect, 0.0f) << d.what;
    EXPECT_EQ(r.Opaque, 1.0f) << d.what;
    EXPECT_EQ(r.PenSpacing, 0.5f) << d.what;
    EXPECT_EQ(r.AirMap, 3) << d.what;
  }
  // A damaged last group keeps the four before it.
  MemorySettings settings;
  WritePenSetting(settings, "p", stored);
  settings.WriteDouble("p", "opaque", std::numeric_limits<double>::infinity());
  TPenSettingR r;
  DefaultPenSetting(r, kPenPen);
  EXPECT_FALSE(ReadPenSetting(settings, "p", r));
  EXPECT_EQ(r.Effect, 50.0f);
  EXPECT_EQ(r.Opaque, 1.0f);
  EXPECT_EQ(r.AirMap, 3);
}
