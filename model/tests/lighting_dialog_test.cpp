// The lighting dialog's model: the opening state (the point light, only
// the preview box remembered), the kind presets with the direction fields,
// the record's place and angle, what each control changes in the two
// views, "初期値(&D)", and the last values of OK for the repeat.
#include "model/lighting_dialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

#include "document/layer.h"
#include "document/paper_state.h"
#include "filters/filter_commands.h"
#include "filters/flt4core.h"
#include "filters/light.h"
#include "testing/filters/filter_document.h"

namespace kp {
namespace {

// Sets up the lighting dialog's model on a filter run and checks that its fields, its two views
// and its record agree after each kind of change. A change made in a field moves the views, and a
// drag in a view comes back into the fields and the light. The fields work in degrees while the
// light inside the record holds radians, with the angle's sign turned, so expected values pass
// through the conversion here. Time comes from the host's clock, which the tests advance by hand
// to see which changes wait before they preview. The last test runs whole sessions and looks at
// what OK and Cancel leave in the memory.
float RadiansOf(double degrees) { return static_cast<float>(degrees * std::numbers::pi / 180); }

class LightingDialogModel : public testing::FilterDocument {
 protected:
  // The base comes first, since the run below needs its paper and flow.
  void SetUp() override {
    FilterDocument::SetUp();
    paperView.SetClientSize(64, 64);
    run = std::make_unique<CFlt4Core>(*paper, TCommandContext::Interactive(*flow), 0,
                                      *FindFilterByKind(FilterKind::kLighting2));
    model = std::make_unique<TLightingModel>(memory, &host.clock);
    // Drags are given in pixels, so both views need their size before a test touches them.
    model->Top.SetBounds(208, 208);
    model->Side.SetBounds(88, 208);
  }
  // The preview ends while run and paper still exist. The model goes before the run whose pointer
  // it was given, and the base, with the paper, goes last.
  void TearDown() override {
    run->EndPreview(true);
    model.reset();
    run.reset();
    FilterDocument::TearDown();
  }
  TLightingModel& M() { return *model; }

  // Shared with the models made from it, so a test can read here what OK stored.
  DialogMemory memory;
  std::unique_ptr<CFlt4Core> run;
  std::unique_ptr<TLightingModel> model;
};

TEST_F(LightingDialogModel, OpensWithThePointLightWhateverWasLast) {
  // Kind and level differ from the opening state on purpose: had they been taken over, the checks
  // for kind 0 and level 0 would fail.
  memory.Lighting.Kind = 2;
  memory.Lighting.Level = 50;
  memory.Lighting.Preview = false;
  ASSERT_TRUE(M().Setup(run.get()));
  EXPECT_EQ(M().Kind, 0);
  EXPECT_FALSE(M().PreviewChecked()) << "the box is the one value remembered";
  EXPECT_FALSE(M().DirectionEnabled());
  EXPECT_TRUE(SameLightParams(M().Light(), LightFromPreset(0)));
  EXPECT_EQ(M().Params().Params[0], kDefaultAmbientColor);
  EXPECT_EQ(M().Params().Params[1], 0u);
  SFltLight payload;
  // The light travels as the record's payload, not as one of its numbers. Reading it back shows
  // that the record carries a full copy.
  ASSERT_TRUE(ReadPayloadElement(M().Params(), payload));
  EXPECT_TRUE(SameLightParams(payload, M().Light())) << "the record owns its light";
  // The limit is the layer's window width but at least 1, so dividing X by it never divides by 0.
  EXPECT_EQ(M().X.ValueMax(),
            static_cast<float>(std::max(TPaperState::Of(*paper).LayerAt(0)->WindowWidth, 1)));
}

TEST_F(LightingDialogModel, KindsLoadTheirPresetsAndTheDirectionFields) {
  ASSERT_TRUE(M().Setup(run.get()));
  // The point light comes last, so the direction fields are also seen switching off again.
  for (const int32_t kind : {1, 2, 0}) {
    SCOPED_TRACE(kind);
    M().SelectKind(kind);
    EXPECT_TRUE(SameLightParams(M().Light(), LightFromPreset(kind)));
    EXPECT_EQ(M().DirectionEnabled(), kind != 0);
    // The point light's preset has a spread of 0, which the lower limit of 3 for the other kinds
    // would refuse.
    EXPECT_EQ(M().Spread.ValueMin(), kind != 0 ? 3 : 0);
    EXPECT_EQ(M().Top.Kind(), kind);
    EXPECT_EQ(M().Side.Kind(), kind);
  }
  // The place over the window and the angle's sign.
  M().SelectKind(1);
  // Half the width gives 0.5 + 0.5 = 1, so X = 0 is the middle of the window and 1 its right edge.
  M().X.SetValue(M().X.ValueMax() / 2);
  EXPECT_FLOAT_EQ(M().Light().X, 1.0f) << "x = NumX / w + 0.5";
  M().Angle.SetValue(45);
  EXPECT_FLOAT_EQ(M().Light().Angle, -RadiansOf(45));
  M().Tilt.SetValue(60);
  EXPECT_FLOAT_EQ(M().Light().Tilt, RadiansOf(60));
}

// One change and what must hold straight after it, before the clock moves on.
struct LightingChangeRow {
  const char* name;
  std::function<void(TLightingModel&)> act;
  std::function<void(TLightingModel&)> check;
  bool later;  // waits for the quiet time; else previews at once
};

TEST_F(LightingDialogModel, EachControlMovesTheViewsItShould) {
  // The rows run in order on one model, each from the state the last one left. The kind comes last
  // because it loads a preset over the earlier edits. An angle of 200 shows in the top view as 200
  // − 360 = −160, and colours given without alpha are stored opaque: 0x123456 becomes 0xFF123456.
  const LightingChangeRow rows[] = {
      {"x", [](TLightingModel& m) { m.X.SetPosition(0.75f); },
       [](TLightingModel& m) { EXPECT_FLOAT_EQ(m.Top.PosX(), 0.5f); }, true},
      {"angle", [](TLightingModel& m) { m.Angle.SetValue(200); },
       [](TLightingModel& m) { EXPECT_FLOAT_EQ(m.Top.Angle(), -160); }, true},
      {"height", [](TLightingModel& m) { m.Height.SetValue(150); },
       [](TLightingModel& m) { EXPECT_FLOAT_EQ(m.Side.Distance(), 0.5f); }, true},
      {"intensity", [](TLightingModel& m) { m.Intensity.Num.SetValue(250); },
       [](TLightingModel& m) {
         // The field counts in percent: 250 is an intensity of 2.5.
         EXPECT_FLOAT_EQ(m.Side.Intensity(), 2.5f);
         EXPECT_EQ(m.Intensity.Track, m.Intensity.Num.GetPosition());
       },
       true},
      {"range by its trackbar", [](TLightingModel& m) { m.TrackMoved(m.Range, 1); },
       [](TLightingModel& m) {
         // Trackbar position 1 is the right end, hence the largest range.
         EXPECT_EQ(m.Range.Value(), kLightRangeMax);
         EXPECT_FLOAT_EQ(m.Side.Range(), 5);
       },
       true},
      {"tilt", [](TLightingModel& m) { m.Tilt.SetValue(70); },
       [](TLightingModel& m) {
         EXPECT_FLOAT_EQ(m.Top.Tilt(), 70);
         EXPECT_FLOAT_EQ(m.Side.Pitch(), 70);
       },
       true},
      {"spread", [](TLightingModel& m) { m.Spread.SetValue(90); },
       [](TLightingModel& m) {
         EXPECT_FLOAT_EQ(m.Top.Spread(), 90);
         EXPECT_FLOAT_EQ(m.Side.Diffuse(), 90);
       },
       true},
      {"top view drag", [](TLightingModel& m) {
         // The press must land on the light's own marker to drag the light and not its direction
         // or spread.
         m.Top.MouseDown(m.Top.LightX(), m.Top.LightY());
         m.Top.MouseMove(m.Top.LightX() + 40, m.Top.LightY());
         m.Top.MouseUp();
       },
       [](TLightingModel& m) {
         // The view runs from the centre, the field from its left end: −1..1 becomes 0..1, so 0.5
         // in the view is 0.75 in the field.
         EXPECT_FLOAT_EQ(m.X.GetPosition(), m.Top.PosX() * 0.5f + 0.5f);
         EXPECT_GT(m.Light().X, 0.5f);
       },
       true},
      {"side view drag", [](TLightingModel& m) {
         m.Side.MouseDown(44, TLightControl::kTop);
         m.Side.MouseUp();
       },
       [](TLightingModel& m) {
         EXPECT_EQ(m.Height.GetValue(), kLightHeightMax);
         EXPECT_EQ(m.Light().Height, kLightHeightMax);
       },
       true},
      {"light colour", [](TLightingModel& m) { m.SetLightColor(0x123456); },
       [](TLightingModel& m) { EXPECT_EQ(m.Light().Color, 0xFF123456u); }, false},
      {"ambient", [](TLightingModel& m) { m.SetAmbient(0x654321); },
       [](TLightingModel& m) { EXPECT_EQ(m.Params().Params[0], 0xFF654321u); }, false},
      {"kind", [](TLightingModel& m) { m.SelectKind(2); },
       [](TLightingModel& m) { EXPECT_EQ(m.Light().Kind, 2); }, false},
  };
  ASSERT_TRUE(M().Setup(run.get()));
  // Tilt and spread have no effect on a point light, so the rows need a kind with a direction.
  M().SelectKind(1);
  for (const LightingChangeRow& row : rows) {
    SCOPED_TRACE(row.name);
    // Lets a preview left waiting by the row before run out, so the timer state checked below
    // belongs to this row alone.
    host.clock.now += 1000;
    M().TimerTick();
    row.act(M());
    row.check(M());
    EXPECT_EQ(M().TimerEnabled(), row.later);
  }
}

// The defaults go back to the opening state: the point light in the list
// too, never a warm or spot light with the point light's spread of 0.
TEST_F(LightingDialogModel, DefaultsSelectThePointLightToo) {
  ASSERT_TRUE(M().Setup(run.get()));
  for (const int32_t kind : {1, 2}) {
    M().SelectKind(kind);
    // Moves the spread off its preset, so the defaults have to reset the values as well as the
    // kind.
    M().Spread.SetValue(120);
    M().PressDefaults();
    EXPECT_EQ(M().Kind, 0);
    EXPECT_EQ(M().Light().Kind, 0);
    EXPECT_FALSE(M().DirectionEnabled());
    EXPECT_TRUE(ValidLight(M().Light()));
    EXPECT_TRUE(SameLightParams(M().Light(), LightFromPreset(0)));
  }
}

TEST_F(LightingDialogModel, OkStoresTheLastValuesTheRepeatUses) {
  SFltParamArray out;
  // No record is asked for here. The result is read from the memory, as a repeat would do.
  ASSERT_TRUE(RunFilterDialogModel(M(), *run, nullptr, [&] {
    M().SelectKind(2);
    M().Angle.SetValue(30);
    M().Level.Num.SetValue(-40);
    M().SetPreviewChecked(false);
    return true;
  }));
  EXPECT_EQ(memory.Lighting.Kind, 2);
  EXPECT_EQ(memory.Lighting.Angle, -30) << "stored negated";
  EXPECT_EQ(memory.Lighting.Level, -40);
  EXPECT_FALSE(memory.Lighting.Preview);
  ASSERT_TRUE(LoadLastLighting4(memory, out));
  // Element 1 is the level, read as a signed number because it can be negative.
  EXPECT_EQ(out.ParamInt(1), -40);
  SFltLight last;
  ASSERT_TRUE(ReadPayloadElement(out, last));
  EXPECT_TRUE(SameLightParams(last, M().Light()));
  // The memory keeps −30 in degrees, and loading turns it into radians with the sign kept.
  EXPECT_FLOAT_EQ(last.Angle, -RadiansOf(30));

  // Cancel stores nothing.
  const TLightingMemory before = memory.Lighting;
  TLightingModel again(memory, &host.clock);
  CFlt4Core run2(*paper, TCommandContext::Interactive(*flow), 0, *FindFilterByKind(FilterKind::kLighting2));
  // The callback's false stands for Cancel. The kind was changed before it, so there is something
  // that could have been stored.
  EXPECT_FALSE(RunFilterDialogModel(again, run2, nullptr, [&] {
    again.SelectKind(1);
    return false;
  }));
  EXPECT_TRUE(memory.Lighting == before);
}

}  // namespace
}  // namespace kp
