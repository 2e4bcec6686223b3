// The models of the colour halftone, mosaic, median, noise and custom
// sharpen dialogs: the record each opens with, what OK stores and Cancel
// does not, the repeat's LoadLast, and each one's own rules (the halftone's
// unticked box, the layer's flag at the moment, the noise seed, the custom
// sharpen's fixed opening amount).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "filters/adjust.h"
#include "filters/flt4core.h"
#include "testing/filters/filter_document.h"
#include "testing/raster/fake_host.h"
#include "ui/model/effect_filter_dialogs.h"

namespace kp {
namespace {

using testing::BytesOf;

// What the fake clock shows when a dialog opens, and so the seed the noise row expects. Dialog and
// LoadLast both set the clock to it before they use the model or the memory.
constexpr uint32_t kEffectOpenTime = 6000;

// One dialog's case, played through three dialogs over one memory. The record in opening is what
// the first dialog shows and what the repeat gives before any OK; confirmed is the record after
// act, which OK hands out and the repeat then gives; reopening is what the next dialog starts
// with, which may differ from confirmed.
struct EffectDialogRow {
  const char* name;
  std::function<std::unique_ptr<TFilterDialogModel>(DialogMemory&, IClock*)> make;
  std::vector<uint8_t> opening;
  bool openingPreview;
  std::function<void(TFilterDialogModel&)> act;
  std::vector<uint8_t> confirmed;
  std::vector<uint8_t> reopening;
  std::function<std::vector<uint8_t>(const DialogMemory&, const CFlt4Core&)> loadLast;
};

template <class Model>
std::function<std::unique_ptr<TFilterDialogModel>(DialogMemory&, IClock*)> EffectMaker() {
  // Each call builds a fresh model over the caller's memory, so what one dialog passes to the next
  // has to travel through that memory.
  return [](DialogMemory& m, IClock* c) { return std::make_unique<Model>(m, c); };
}
template <class Record, bool (*Load)(const DialogMemory&, Record&)>
std::function<std::vector<uint8_t>(const DialogMemory&, const CFlt4Core&)> EffectLoader() {
  // The run is taken but ignored, so that both kinds of loader fit the loadLast field. The check
  // below is EXPECT because a fatal ASSERT cannot stand in a function that returns a value.
  return [](const DialogMemory& m, const CFlt4Core&) {
    Record r;
    EXPECT_TRUE(Load(m, r));
    return BytesOf(r);
  };
}
template <class Record, bool (*Load)(const DialogMemory&, Record&, const CFlt4Core&)>
std::function<std::vector<uint8_t>(const DialogMemory&, const CFlt4Core&)> EffectRunLoader() {
  // For repeats that also need the run: mosaic and median take KeepAlpha from the layer's present
  // state.
  return [](const DialogMemory& m, const CFlt4Core& run) {
    Record r;
    EXPECT_TRUE(Load(m, r, run));
    return BytesOf(r);
  };
}
template <class Model>
Model& Effect(TFilterDialogModel& m) {
  // The cast is unchecked, so a row's act must name the same model type as its EffectMaker.
  return static_cast<Model&>(m);
}
std::vector<uint8_t> EffectRecordOf(const TFilterDialogModel& model) {
  const auto* p = static_cast<const uint8_t*>(model.GetParams());
  return {p, p + model.GetParamsSize()};
}

std::vector<EffectDialogRow> EffectDialogRows() {
  std::vector<EffectDialogRow> rows;
  {
    SFltHalftone opening;
    opening.Dot = 8;
    opening.RedAngle = 18;
    opening.GreenAngle = 72;
    opening.BlueAngle = 0;
    SFltHalftone confirmed;
    confirmed.Dot = 13;            // 12.5 halves away from zero
    confirmed.RedAngle = -170;     // 190 wraps
    confirmed.GreenAngle = 72;
    confirmed.BlueAngle = -45;
    rows.push_back({"halftone", EffectMaker<THalftoneModel>(), BytesOf(opening), false,
                    [](TFilterDialogModel& m) {
                      auto& d = Effect<THalftoneModel>(m);
                      d.Diameter.Num.SetValue(12.5f);
                      // Angles[1] is left alone: green must stay at 72 while red and blue change.
                      d.Angles[0].Num.SetValue(190);
                      d.Angles[2].Num.SetValue(-45);
                    },
                    BytesOf(confirmed), BytesOf(confirmed), EffectLoader<SFltHalftone, LoadLastColorHalftone4>()});
  }
  {
    SFltMosaic opening;
    // KeepAlpha is not set in this row or the median's, so both count on the layer's ProtectAlpha
    // being off.
    opening.Cell = 16;
    SFltMosaic confirmed;
    confirmed.Cell = 255;  // beyond the range
    rows.push_back({"mosaic", EffectMaker<TMosaicModel>(), BytesOf(opening), true,
                    [](TFilterDialogModel& m) { Effect<TMosaicModel>(m).Cell.Num.SetValue(400); },
                    BytesOf(confirmed), BytesOf(confirmed), EffectRunLoader<SFltMosaic, LoadLastMosaic4>()});
  }
  {
    SFltMedian opening;
    opening.Radius = 8;
    SFltMedian confirmed;
    confirmed.Radius = 3;  // 2.5 + 0.5 truncated
    rows.push_back({"median", EffectMaker<TMedianModel>(), BytesOf(opening), true,
                    [](TFilterDialogModel& m) { Effect<TMedianModel>(m).Radius.Num.SetValue(2.5f); },
                    BytesOf(confirmed), BytesOf(confirmed), EffectRunLoader<SFltMedian, LoadLastMedian4>()});
  }
  {
    SFltNoise opening;
    opening.Amount = 1;
    opening.Seed = kEffectOpenTime;
    // Copied to keep the seed: neither the amount nor the monochrome box may draw a new one. The
    // repeat's seed matches too, because LoadLast sets the clock to the same time.
    SFltNoise confirmed = opening;
    confirmed.Amount = 200;
    confirmed.Gray = 1;
    rows.push_back({"noise", EffectMaker<TNoiseModel>(), BytesOf(opening), true,
                    [](TFilterDialogModel& m) {
                      auto& d = Effect<TNoiseModel>(m);
                      d.Amount.Num.SetValue(200);
                      d.CheckClicked(d.Monochrome, true);
                    },
                    BytesOf(confirmed), BytesOf(confirmed), EffectLoader<SFltNoise, LoadLastNoise4>()});
  }
  {
    SFltSharpCustom opening;
    opening.Amount = 0.3f;
    SFltSharpCustom confirmed;
    confirmed.Amount = 0.75f;  // unrounded
    // The reopened dialog is expected at 0.3 again, although the repeat gives the confirmed 0.75.
    rows.push_back({"custom sharpen", EffectMaker<TSharpenCustomModel>(), BytesOf(opening), true,
                    [](TFilterDialogModel& m) { Effect<TSharpenCustomModel>(m).Amount.Num.SetValue(0.75f); },
                    BytesOf(confirmed), BytesOf(opening),
                    EffectLoader<SFltSharpCustom, LoadLastSharpenCustom4>()});
  }
  return rows;
}

class EffectDialogModels : public testing::FilterDocument {
 protected:
  void SetUp() override {
    FilterDocument::SetUp();
    paper->SetClientSize(64, 64);
  }
  // Plays one whole dialog: show, act, a wait with one timer tick, then the close with OK or
  // Cancel. The result of RunFilterDialogModel is returned, and the record it hands out is left in
  // out.
  bool Dialog(TFilterDialogModel& model, const std::function<void(CFlt4Core&)>& act, bool ok,
              std::vector<uint8_t>& out) {
    CFlt4Core run(*paper, *flow, 0, Flt4Nega, true);
    host.clock.now = kEffectOpenTime;
    // A filler pattern, so that a Cancel which writes to out shows up as changed bytes.
    out.assign(model.GetParamsSize(), 0xEE);
    return RunFilterDialogModel(model, run, out.data(), [&] {
      model.FormShow();
      act(run);
      // Lets time pass so that a change still waiting on the timer gets its tick before the close.
      // The clock then goes back, so the close sees the opening time.
      host.clock.now += 1000;
      model.TimerTick();
      host.clock.now = kEffectOpenTime;
      return ok;
    });
  }
  std::vector<uint8_t> LoadLast(const EffectDialogRow& row, const DialogMemory& memory) {
    // A new run for each call, so a loader that reads the layer sees it as it is now.
    CFlt4Core run(*paper, *flow, 0, Flt4Nega, true);
    host.clock.now = kEffectOpenTime;
    return row.loadLast(memory, run);
  }
};

TEST_F(EffectDialogModels, ControlsRecordOpeningValuesAndLastValues) {
  for (const EffectDialogRow& row : EffectDialogRows()) {
    SCOPED_TRACE(row.name);
    DialogMemory memory;
    const std::vector<uint8_t> initialLast = LoadLast(row, memory);
    EXPECT_EQ(initialLast, row.opening) << "the repeat before any OK: the factory values";
    std::vector<uint8_t> out;
    {
      // The record is first seen to reach confirmed and only then cancelled, so the unchanged
      // repeat and the untouched filler show that Cancel dropped a real change.
      auto model = row.make(memory, &host.clock);
      EXPECT_FALSE(Dialog(
          *model,
          [&](CFlt4Core&) {
            EXPECT_EQ(EffectRecordOf(*model), row.opening);
            EXPECT_EQ(model->PreviewChecked(), row.openingPreview);
            row.act(*model);
            EXPECT_EQ(EffectRecordOf(*model), row.confirmed);
          },
          false, out));
      EXPECT_EQ(out, std::vector<uint8_t>(out.size(), 0xEE));
      EXPECT_EQ(LoadLast(row, memory), initialLast) << "Cancel stores nothing";
    }
    {
      auto model = row.make(memory, &host.clock);
      EXPECT_TRUE(Dialog(*model, [&](CFlt4Core&) { row.act(*model); }, true, out));
      EXPECT_EQ(out, row.confirmed);
      EXPECT_EQ(LoadLast(row, memory), row.confirmed);
    }
    {
      // The third dialog only checks what it opens with after the OK above, so its result is
      // ignored.
      auto model = row.make(memory, &host.clock);
      Dialog(*model, [&](CFlt4Core&) { EXPECT_EQ(EffectRecordOf(*model), row.reopening); }, false, out);
    }
  }
}

TEST_F(EffectDialogModels, HalftoneOpensUntickedAndMeasuresTheBoxAgainstTheRememberedState) {
  for (const bool remembered : {true, false}) {
    SCOPED_TRACE(remembered);
    DialogMemory memory;
    memory.Halftone.Preview = remembered;
    THalftoneModel model(memory, &host.clock);
    std::vector<uint8_t> out;
    EXPECT_TRUE(Dialog(
        model,
        [&](CFlt4Core&) {
          EXPECT_FALSE(model.PreviewChecked());
          // The box opens off either way, so it differs from the remembered state only when that
          // was on.
          EXPECT_EQ(model.ParamsChanged(), remembered) << "nothing but the box differs";
          // Ticking leaves nothing changed in both rounds, even where the remembered state was
          // off, so ParamsChanged is more than a comparison with the state at opening.
          model.SetPreviewChecked(true);
          EXPECT_FALSE(model.ParamsChanged());
        },
        true, out));
    // In the second round this turns a remembered false into true: OK stores the box as it was
    // left.
    EXPECT_TRUE(memory.Halftone.Preview);
  }
}

TEST_F(EffectDialogModels, MosaicAndMedianCarryTheLayersFlagOfTheMoment) {
  for (const bool protect : {false, true}) {
    SCOPED_TRACE(protect);
    Layer().ProtectAlpha = protect;
    DialogMemory memory;
    std::vector<uint8_t> out;
    TMosaicModel mosaic(memory, &host.clock);
    ASSERT_TRUE(Dialog(mosaic, [](CFlt4Core&) {}, true, out));
    EXPECT_EQ(mosaic.Params().KeepAlpha, protect ? 1 : 0);
    TMedianModel median(memory, &host.clock);
    ASSERT_TRUE(Dialog(median, [](CFlt4Core&) {}, true, out));
    EXPECT_EQ(median.Params().KeepAlpha, protect ? 1 : 0);
    // The repeat reads the flag as it is now, not as it was at OK.
    Layer().ProtectAlpha = !protect;
    CFlt4Core run(*paper, *flow, 0, Flt4Nega, true);
    SFltMosaic lastMosaic;
    SFltMedian lastMedian;
    ASSERT_TRUE(LoadLastMosaic4(memory, lastMosaic, run));
    ASSERT_TRUE(LoadLastMedian4(memory, lastMedian, run));
    EXPECT_EQ(lastMosaic.KeepAlpha, protect ? 0 : 1);
    EXPECT_EQ(lastMedian.KeepAlpha, protect ? 0 : 1);
  }
  Layer().ProtectAlpha = false;
}

TEST_F(EffectDialogModels, NoiseSeedsOnOpenOnRecreateAndOnEveryRepeat) {
  DialogMemory memory;
  std::vector<uint8_t> out;
  TNoiseModel model(memory, &host.clock);
  ASSERT_TRUE(Dialog(
      model,
      [&](CFlt4Core&) {
        EXPECT_EQ(model.Params().Seed, kEffectOpenTime);
        // Differs from the opening time, so a seed of 811 can only come from the clock at the
        // press.
        host.clock.now = 811;
        model.PressRecreate();
        EXPECT_EQ(model.Params().Seed, 811u);
        EXPECT_FALSE(model.TimerEnabled()) << "a new seed previews at once";
        model.CheckClicked(model.Monochrome, true);
        EXPECT_FALSE(model.TimerEnabled()) << "so does the monochrome box";
        model.Amount.Num.SetValue(30);
        EXPECT_TRUE(model.TimerEnabled()) << "the amount waits for the quiet time";
      },
      true, out));
  // Dialog has put the clock back to 6000 before the close, so a seed drawn again on OK would show
  // here.
  EXPECT_EQ(model.Params().Seed, 811u) << "the run draws the noise the preview showed";
  host.clock.now = 912;
  SFltNoise first, second;
  // LoadLastNoise4 is called directly because the fixture's LoadLast would reset the clock. The
  // seed follows the clock, 912 and then 913, while amount 30 and Gray 1 come from the memory.
  ASSERT_TRUE(LoadLastNoise4(memory, first));
  host.clock.now = 913;
  ASSERT_TRUE(LoadLastNoise4(memory, second));
  EXPECT_EQ(first.Seed, 912u);
  EXPECT_EQ(second.Seed, 913u) << "every repeat draws new noise";
  EXPECT_EQ(first.Amount, 30);
  EXPECT_EQ(first.Gray, 1);
}

}  // namespace
}  // namespace kp
