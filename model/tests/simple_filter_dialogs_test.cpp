// The six simple filter dialogs' models: controls to record, the values
// they open with, what OK stores and Cancel does not, LoadLast, and the
// colour balance's and monotone's own rules.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "filters/adjust.h"
#include "filters/filter_commands.h"
#include "filters/flt4core.h"
#include "testing/filters/filter_document.h"
#include "testing/raster/fake_host.h"
#include "model/simple_filter_dialogs.h"

namespace kp {
namespace {

using testing::BytesOf;

// Copies the model's current record as raw bytes, so that one comparison serves six different
// record types. Padding bytes would count too, if a record had them.
std::vector<uint8_t> RecordOf(const TFilterDialogModel& model) {
  const auto* p = static_cast<const uint8_t*>(model.GetParams());
  return {p, p + model.GetParamsSize()};
}

// One dialog as data: how to make it, what to do in it, and the records expected at each stage.
// The type of the model is hidden behind functions, so the same test body can run each row.
struct SimpleDialogRow {
  const char* name;
  std::function<std::unique_ptr<TFilterDialogModel>(DialogMemory&, IClock*)> make;
  std::vector<uint8_t> opening;  // the record of the first dialog
  bool previewAtFirst;
  // Called while the dialog is open, after FormShow, so it replaces the opening values.
  std::function<void(TFilterDialogModel&)> act;  // as typed and ticked
  std::vector<uint8_t> confirmed;                // the record after act
  // Equal to the confirmed record for dialogs that remember their values, and neutral for those
  // that open afresh.
  std::vector<uint8_t> reopening;  // the record the next dialog opens with
  // Reads what repeating the filter would use, which can differ from what the next dialog opens
  // with.
  std::function<std::vector<uint8_t>(const DialogMemory&)> loadLast;
};

// Gives the models' constructors one common signature that returns the base type.
template <class Model>
std::function<std::unique_ptr<TFilterDialogModel>(DialogMemory&, IClock*)> Maker() {
  return [](DialogMemory& m, IClock* c) { return std::make_unique<Model>(m, c); };
}
// The load function is a template argument, so the lambda captures nothing and each row can name
// its own record type.
template <class Record, bool (*Load)(const DialogMemory&, Record&)>
std::function<std::vector<uint8_t>(const DialogMemory&)> Loader() {
  return [](const DialogMemory& m) {
    Record r;
    // Loading must succeed even from a fresh memory, because the test takes the initial record
    // before a dialog has been confirmed.
    EXPECT_TRUE(Load(m, r));
    return BytesOf(r);
  };
}
// An unchecked cast: a row must name the same model here as in its Maker.
template <class Model>
Model& As(TFilterDialogModel& m) {
  return static_cast<Model&>(m);
}

std::vector<SimpleDialogRow> SimpleDialogRows() {
  std::vector<SimpleDialogRow> rows;
  {
    // The typed 2.5 and -2.5 are stored as 3 and -3, since halves round away from zero.
    SFltContrast confirmed;
    confirmed.Brightness = 3;
    confirmed.Contrast = -3;
    confirmed.Linear = 1;
    SFltContrast reopening;  // neutral, the check box as it was
    reopening.Linear = 1;
    rows.push_back({"brightness and contrast", Maker<TBrightnessContrastModel>(), BytesOf(SFltContrast{}), true,
                    [](TFilterDialogModel& m) {
                      auto& d = As<TBrightnessContrastModel>(m);
                      d.Brightness.Num.SetValue(2.5f);
                      d.Contrast.Num.SetValue(-2.5f);
                      d.CheckClicked(d.Linear, true);
                    },
                    BytesOf(confirmed), BytesOf(reopening), Loader<SFltContrast, LoadLastBrightnessContrast4>()});
  }
  {
    // Gamma values keep their fractions, and the 2.5 typed for blue is held at the upper limit of
    // 2.0. The next dialog opens neutral again.
    SFltGamma confirmed;
    confirmed.Red = 0.55f;
    confirmed.Green = 1.37f;
    confirmed.Blue = 2.0f;
    rows.push_back({"colour balance", Maker<TColorBalanceModel>(), BytesOf(SFltGamma{}), true,
                    [](TFilterDialogModel& m) {
                      auto& d = As<TColorBalanceModel>(m);
                      d.Red.Num.SetValue(0.55f);
                      d.Green.Num.SetValue(1.37f);
                      d.Blue.Num.SetValue(2.5f);  // beyond the range
                    },
                    BytesOf(confirmed), BytesOf(SFltGamma{}), Loader<SFltGamma, LoadLastGamma4>()});
  }
  {
    // A hue of 200 lies past the end of the circle's range and becomes 200 - 360 = -160, where
    // other fields would stop at their limit.
    SFltHLS confirmed;
    confirmed.Hue = -160;
    confirmed.Saturation = -3;
    confirmed.Lightness = 3;
    confirmed.Linear = 1;
    SFltHLS reopening;
    reopening.Linear = 1;
    rows.push_back({"hue and saturation", Maker<THueSaturationModel>(), BytesOf(SFltHLS{}), true,
                    [](TFilterDialogModel& m) {
                      auto& d = As<THueSaturationModel>(m);
                      d.Hue.Num.SetValue(200);  // wraps
                      d.Saturation.Num.SetValue(-2.5f);
                      d.Lightness.Num.SetValue(2.5f);
                      d.CheckClicked(d.Linear, true);
                    },
                    BytesOf(confirmed), BytesOf(reopening), Loader<SFltHLS, LoadLastHueSaturation4>()});
  }
  {
    // The opening record has 4 levels; 2.5 is rounded to 3. The confirmed record is given twice
    // because this dialog reopens with its last values.
    SFltPoster opening, confirmed;
    opening.Levels = 4;
    confirmed.Levels = 3;
    rows.push_back({"posterize", Maker<TPosterizeModel>(), BytesOf(opening), true,
                    [](TFilterDialogModel& m) { As<TPosterizeModel>(m).Levels.Num.SetValue(2.5f); },
                    BytesOf(confirmed), BytesOf(confirmed), Loader<SFltPoster, LoadLastPosterize4>()});
  }
  {
    // The mode stays at its opening value, as act changes just angle and distance. The distance of
    // 2.5 is rounded to 3. This is the one row whose preview box opens unticked.
    SFltBlurMove opening, confirmed;
    opening.Distance = 1;
    opening.Mode = 2;
    confirmed.Distance = 3;
    confirmed.Mode = 2;
    confirmed.Angle = 150;
    rows.push_back({"motion blur", Maker<TMotionBlurModel>(), BytesOf(opening), false,
                    [](TFilterDialogModel& m) {
                      auto& d = As<TMotionBlurModel>(m);
                      d.Angle.Num.SetValue(150);
                      d.Distance.Num.SetValue(2.5f);
                    },
                    BytesOf(confirmed), BytesOf(confirmed), Loader<SFltBlurMove, LoadLastMotionBlur4>()});
  }
  {
    // The radius is a fractional value, so 2.5 is kept as typed, unlike the whole-number fields
    // above.
    SFltGauss opening, confirmed;
    confirmed.Radius = 2.5f;
    rows.push_back({"Gaussian blur", Maker<TGaussianBlurModel>(), BytesOf(opening), true,
                    [](TFilterDialogModel& m) { As<TGaussianBlurModel>(m).Radius.Num.SetValue(2.5f); },
                    BytesOf(confirmed), BytesOf(confirmed), Loader<SFltGauss, LoadLastGaussianBlur4>()});
  }
  return rows;
}

class SimpleDialogModels : public testing::FilterDocument {
 protected:
  void SetUp() override {
    FilterDocument::SetUp();
    paperView.SetClientSize(64, 64);
  }
  // One dialog on a fresh run object; act inside; OK or Cancel.
  bool Dialog(TFilterDialogModel& model, const std::function<void()>& act, bool ok, std::vector<uint8_t>& out) {
    // The same filter is used for whichever model is passed in, as the tests compare records and
    // not the filtered picture.
    CFlt4Core run(*paper, TCommandContext::Interactive(*flow), 0, Flt4Nega);
    // Filled with a marker, so that a cancelled dialog can be shown to have written nothing into
    // the buffer.
    out.assign(model.GetParamsSize(), 0xEE);
    // The callback stands in for the modal loop, and its result for the button pressed: true is
    // OK, false is Cancel.
    return RunFilterDialogModel(model, run, out.data(), [&] {
      model.FormShow();
      act();
      // Time must pass before the tick, because changed values wait for a quiet time before the
      // timer acts on them.
      clock.now += 1000;
      model.TimerTick();
      return ok;
    });
  }

  // Handed to the models by pointer; as a member of the fixture it outlives the models made inside
  // a test.
  fakes::FakeClock clock;
};

TEST_F(SimpleDialogModels, ControlsRecordOpeningValuesAndLastValues) {
  for (const SimpleDialogRow& row : SimpleDialogRows()) {
    SCOPED_TRACE(row.name);
    // Shared by the three dialogs of a row and new for the next row, so that what one dialog
    // stores is what the following one finds.
    DialogMemory memory;
    // Taken before the first dialog, to compare with the state after Cancel.
    const std::vector<uint8_t> initialLast = row.loadLast(memory);
    std::vector<uint8_t> out;
    {
      // Cancel: nothing stored, nothing copied.
      auto model = row.make(memory, &clock);
      EXPECT_FALSE(Dialog(
          *model,
          [&] {
            EXPECT_EQ(RecordOf(*model), row.opening);
            EXPECT_EQ(model->PreviewChecked(), row.previewAtFirst);
            row.act(*model);
            EXPECT_EQ(RecordOf(*model), row.confirmed);
          },
          false, out));
      EXPECT_EQ(out, std::vector<uint8_t>(out.size(), 0xEE));
      EXPECT_EQ(row.loadLast(memory), initialLast);
    }
    {
      // OK: the record copied, the values and the preview box stored.
      auto model = row.make(memory, &clock);
      EXPECT_TRUE(Dialog(
          *model,
          [&] {
            EXPECT_EQ(RecordOf(*model), row.opening) << "Cancel stored nothing";
            row.act(*model);
            // Set to the opposite of its first state, so that the third dialog can tell a
            // remembered box from the default.
            model->SetPreviewChecked(!row.previewAtFirst);
          },
          true, out));
      EXPECT_EQ(out, row.confirmed);
      EXPECT_EQ(row.loadLast(memory), row.confirmed);
    }
    {
      // The third dialog shows what OK left behind: the row's reopening values, with the preview
      // box as it was last set.
      auto model = row.make(memory, &clock);
      EXPECT_FALSE(Dialog(
          *model,
          [&] {
            EXPECT_EQ(RecordOf(*model), row.reopening);
            EXPECT_EQ(model->PreviewChecked(), !row.previewAtFirst) << "the box keeps its last state";
          },
          false, out));
    }
  }
}

TEST_F(SimpleDialogModels, TheThreeCheckBoxesKeepTheirLastStateWhileTheValuesOpenNeutral) {
  DialogMemory memory;
  std::vector<uint8_t> out;
  THueSaturationModel first(memory, &clock);
  ASSERT_TRUE(Dialog(
      first,
      [&] {
        first.CheckClicked(first.Monotone, true);
        // Hue is changed along with the box, so that the next dialog can show the values neutral
        // while the stored ones are not.
        first.Hue.Num.SetValue(40);
      },
      true, out));
  EXPECT_TRUE(memory.HueSaturation.Monotone);
  THueSaturationModel second(memory, &clock);
  Dialog(
      second,
      [&] {
        // The memory holds Monotone as ticked, yet the new dialog starts without it. Its
        // saturation range therefore begins at -100, not at the 0 that monotone sets.
        EXPECT_FALSE(second.Monotone) << "monotone opens off";
        EXPECT_EQ(second.Saturation.Num.ValueMin(), -100);
        EXPECT_EQ(second.Hue.Value(), 0);
      },
      false, out);
  // The second dialog was cancelled, so this still finds the first one's hue of 40. The Monotone
  // box is stored in the record as Colorize.
  SFltHLS last;
  ASSERT_TRUE(LoadLastHueSaturation4(memory, last));
  EXPECT_EQ(last.Hue, 40);
  EXPECT_EQ(last.Colorize, 1) << "repeat uses the last confirmed values";
}

TEST_F(SimpleDialogModels, ColourBalanceSynchronisesItsSliders) {
  DialogMemory memory;
  TColorBalanceModel model(memory, &clock);
  // These tests call Setup directly instead of going through RunFilterDialogModel, so the model
  // can be checked after each step, and they end the preview themselves.
  CFlt4Core run(*paper, TCommandContext::Interactive(*flow), 0, *FindFilterByKind(FilterKind::kGamma2));
  ASSERT_TRUE(model.Setup(&run));
  model.CheckClicked(model.Synchronize, true);
  model.Red.Num.SetValue(1.5f);
  EXPECT_EQ(model.Green.Value(), 1.5f);
  EXPECT_EQ(model.Blue.Value(), 1.5f);
  // The lower half of the track covers 0.5 to 1.0, so a quarter of the way along is 0.5 + 0.25 /
  // 0.5 * 0.5 = 0.75. Moving green must carry red and blue with it.
  model.TrackMoved(model.Green, 0.25f);  // below the centre: 0.5 .. 1.0
  for (const TValuePair* pair : {&model.Red, &model.Green, &model.Blue}) {
    EXPECT_EQ(pair->Track, 0.25f);
    EXPECT_FLOAT_EQ(pair->Value(), 0.75f);
  }
  EXPECT_TRUE(model.TimerEnabled()) << "every synchronised change waits for the quiet time";
  // Unticking leaves the sliders where they are; from here on red moves alone and green stays at
  // 0.75.
  model.CheckClicked(model.Synchronize, false);
  model.Red.Num.SetValue(1.2f);
  EXPECT_FLOAT_EQ(model.Green.Value(), 0.75f);
  EXPECT_FLOAT_EQ(model.Params().Red, 1.2f);
  run.EndPreview(true);
}

TEST_F(SimpleDialogModels, MonotoneMovesTheSaturationMinimumAndBack) {
  DialogMemory memory;
  THueSaturationModel model(memory, &clock);
  CFlt4Core run(*paper, TCommandContext::Interactive(*flow), 0, *FindFilterByKind(FilterKind::kHueSaturation2));
  ASSERT_TRUE(model.Setup(&run));
  model.Saturation.Num.SetValue(-40);
  // On the range -100 to 100, -40 lies at (-40 + 100) / 200 = 0.3.
  EXPECT_FLOAT_EQ(model.Saturation.Track, 0.3f);
  // The slider stays at 0.3 while the range shrinks to 0 to 100, so the value becomes 30.
  // Unticking widens the range again, and the same place reads -100 + 0.3 * 200 = -40.
  model.CheckClicked(model.Monotone, true);
  EXPECT_EQ(model.Saturation.Num.ValueMin(), 0);
  EXPECT_EQ(model.Params().Saturation, 30) << "taken again from the slider's place";
  EXPECT_EQ(model.Params().Colorize, 1);
  model.CheckClicked(model.Monotone, false);
  EXPECT_EQ(model.Saturation.Num.ValueMin(), -100);
  EXPECT_EQ(model.Params().Saturation, -40);
  run.EndPreview(true);
}

// Results beyond 32 bits stop at the nearest limit and NaN gives 0, because casting such a double
// to an integer directly is undefined in C++.
TEST(RoundHalfAway, HalvesGoAwayFromZero) {
  const std::pair<double, int32_t> cases[] = {{2.5, 3},  {-2.5, -3}, {2.49, 2},        {-2.49, -2},
                                              {0, 0},    {1e12, INT32_MAX}, {-1e12, INT32_MIN}, {NAN, 0}};
  for (const auto& [x, want] : cases) EXPECT_EQ(RoundHalfAway(x), want) << x;
}

}  // namespace
}  // namespace kp
