// The filter dialog protocol on a real run object: the quiet time of the
// canvas preview, the preview box, the runner's ends and the six simple
// dialogs' records and last-used values.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "filters/adjust.h"
#include "filters/blur.h"
#include "filters/filter_commands.h"
#include "filters/flt4core.h"
#include "testing/filters/filter_document.h"
#include "testing/raster/fake_host.h"
#include "model/dialog_memory.h"
#include "model/filter_dialog_model.h"
#include "model/simple_filter_dialogs.h"

namespace kp {
namespace {

// The routine under test, wrapped: every call's record is kept.
TFltRoutine gDialogInner = nullptr;
// One byte copy per call, in call order; a call without parameters adds an empty entry. It is
// global because the wrapper is a plain function and can carry no state of its own.
std::vector<std::vector<uint8_t>> gDialogCalls;

// Copies the record before the real routine runs, then passes the call on unchanged, so the
// previews still alter the pixels. A null record counts as zero bytes whatever the size says.
bool DialogCountingRoutine(SFltContext& context, const void* params, int32_t size) {
  const auto* bytes = static_cast<const uint8_t*>(params);
  gDialogCalls.emplace_back(bytes, bytes + (params ? size : 0));
  return gDialogInner(context, params, size);
}

// Reads the record's leading integer through memcpy, as the byte buffer promises no alignment for
// it. A record shorter than four bytes gives 0.
int32_t FirstInt(const std::vector<uint8_t>& record) {
  int32_t v = 0;
  if (record.size() >= 4) std::memcpy(&v, record.data(), 4);
  return v;
}

class FilterDialogModels : public testing::FilterDocument {
 protected:
  void SetUp() override {
    FilterDocument::SetUp();
    paperView.SetClientSize(64, 64);
    // The log is global and would otherwise carry the calls of the test before.
    gDialogCalls.clear();
  }
  // A run object of the routine, counting its calls.
  std::unique_ptr<CFlt4Core> Run(TFltRoutine routine) {
    // There is one inner routine for all run objects, so a later Run redirects the earlier ones
    // too; a test must not use two different routines at once.
    gDialogInner = routine;
    auto run = std::make_unique<CFlt4Core>(*paper, TCommandContext::Interactive(*flow), 0, DialogCountingRoutine);
    EXPECT_TRUE(run->IsReady());
    return run;
  }

  // Time moves only when a test sets it, which makes the limits exact to the millisecond.
  fakes::FakeClock clock;
  DialogMemory memory;
};

// The quiet time is 700 ms and starts anew at each change. The last one is at 1500, so the tick at
// 2199 must do nothing and the one at 2200 must preview once, with 125.
TEST_F(FilterDialogModels, TypingPreviewsOnceAtTheLastValueAfterTheQuietTime) {
  auto run = Run(Flt4HLS);
  THueSaturationModel model(memory, &clock);
  clock.now = 500;
  ASSERT_TRUE(model.Setup(run.get()));
  EXPECT_TRUE(gDialogCalls.empty()) << "setting the controls previews nothing";
  model.FormShow();
  ASSERT_EQ(gDialogCalls.size(), 1u) << "the forced first preview";
  gDialogCalls.clear();

  // The changes are 250 ms apart and each is followed by a tick 200 ms later, so no tick finds the
  // quiet time over.
  const std::pair<uint32_t, float> keys[] = {{1000, 1}, {1250, 12}, {1500, 125}};
  for (const auto& [time, value] : keys) {
    clock.now = time;
    model.Hue.Num.SetValue(value);
    EXPECT_TRUE(model.TimerEnabled());
    clock.now = time + 200;
    model.TimerTick();
  }
  EXPECT_EQ(model.Hue.Track, model.Hue.Num.GetPosition()) << "the trackbar follows the number";
  clock.now = 2199;
  model.TimerTick();
  EXPECT_TRUE(gDialogCalls.empty());
  clock.now = 2200;
  model.TimerTick();
  ASSERT_EQ(gDialogCalls.size(), 1u);
  EXPECT_EQ(FirstInt(gDialogCalls[0]), 125);
  EXPECT_FALSE(model.TimerEnabled());
  clock.now = 5000;
  model.TimerTick();
  EXPECT_EQ(gDialogCalls.size(), 1u);
}

TEST_F(FilterDialogModels, AnImmediateAnswerPreviewsAtOnceAndCancelsThePendingUpdate) {
  auto run = Run(Flt4HLS);
  THueSaturationModel model(memory, &clock);
  ASSERT_TRUE(model.Setup(run.get()));
  model.FormShow();
  gDialogCalls.clear();
  clock.now = 100;
  // Three quarters of the way along a scale from -100 to 100 is 50. A moved trackbar waits for the
  // quiet time as typing does.
  model.TrackMoved(model.Lightness, 0.75f);
  EXPECT_EQ(model.Lightness.Value(), 50);
  EXPECT_TRUE(model.TimerEnabled());
  // The checkbox previews at once, and its record carries the pending lightness as well; that is
  // why the waiting update can be dropped.
  model.CheckClicked(model.Linear, true);
  EXPECT_FALSE(model.TimerEnabled());
  ASSERT_EQ(gDialogCalls.size(), 1u);
  SFltHLS shown;
  ASSERT_TRUE(shown.FromBytes(gDialogCalls[0]));
  EXPECT_EQ(shown.Lightness, 50);
  EXPECT_EQ(shown.Linear, 1);
  clock.now = 10000;
  model.TimerTick();
  EXPECT_EQ(gDialogCalls.size(), 1u);
}

TEST_F(FilterDialogModels, TheDialogsOwnSettingsNeverPreviewTwice) {
  auto run = Run(Flt4HLS);
  THueSaturationModel model(memory, &clock);
  ASSERT_TRUE(model.Setup(run.get()));
  model.FormShow();
  model.Saturation.Set(-40);  // as typed, then the quiet time
  clock.now = 800;
  model.TimerTick();
  gDialogCalls.clear();
  // Monotone moves the saturation minimum and its value: one preview.
  model.CheckClicked(model.Monotone, true);
  EXPECT_EQ(gDialogCalls.size(), 1u);
  EXPECT_EQ(model.Saturation.Num.ValueMin(), 0);
  // The defaults button sets five controls: one preview.
  model.PressDefaults();
  // The count runs on from the click above: one more call, not one per control.
  EXPECT_EQ(gDialogCalls.size(), 2u);
  EXPECT_EQ(model.Saturation.Num.ValueMin(), -100);
  // Equal values again: nothing to show.
  model.PressDefaults();
  EXPECT_EQ(gDialogCalls.size(), 2u);
}

TEST_F(FilterDialogModels, UncheckingRestoresAtOnceAndCheckingAppliesEqualValuesAgain) {
  const std::vector<uint32_t> start = Pixels();
  auto run = Run(Flt4Contrast);
  TBrightnessContrastModel model(memory, &clock);
  ASSERT_TRUE(model.Setup(run.get()));
  ASSERT_TRUE(model.PreviewChecked());
  model.TrackMoved(model.Brightness, 0.9f);
  clock.now = 700;
  model.TimerTick();
  const std::vector<uint32_t> previewed = Pixels();
  ASSERT_NE(previewed, start);
  gDialogCalls.clear();
  // Cleared so that the redraw checked below can come only from the unchecking.
  window.viewChanges = 0;
  model.SetPreviewChecked(false);
  EXPECT_EQ(Pixels(), start);
  EXPECT_GT(window.viewChanges, 0) << "redrawn";
  EXPECT_TRUE(gDialogCalls.empty());
  // The values equal those shown last, which would normally mean nothing to do; but the layer has
  // been restored, so the routine must run again.
  model.SetPreviewChecked(true);
  EXPECT_EQ(gDialogCalls.size(), 1u);
  EXPECT_EQ(Pixels(), previewed);
}

// The change comes 256 ms before the 32-bit clock returns to 0, so 699 ms later it reads 443 and
// at 700 ms 444. Only the unsigned difference gives the true elapsed time; comparing the readings
// themselves would fire early or never.
TEST_F(FilterDialogModels, TheQuietTimeHoldsAcrossTheClocksWrap) {
  auto run = Run(Flt4HLS);
  THueSaturationModel model(memory, &clock);
  ASSERT_TRUE(model.Setup(run.get()));
  model.FormShow();
  gDialogCalls.clear();
  const uint32_t change = 0xFFFFFF00u;
  clock.now = change;
  model.Hue.Num.SetValue(33);
  clock.now = change + 10;
  model.TimerTick();
  EXPECT_TRUE(gDialogCalls.empty()) << "not early";
  clock.now = change + 699;  // past the wrap
  model.TimerTick();
  EXPECT_TRUE(gDialogCalls.empty());
  clock.now = change + 700;
  model.TimerTick();
  ASSERT_EQ(gDialogCalls.size(), 1u) << "not stalled";
  EXPECT_EQ(FirstInt(gDialogCalls[0]), 33);
}

// The lambda plays the modal dialog and its return value is the button. The layer is restored even
// after OK, so the result leaves through the record and the remembered values. Cancel runs first,
// while the memory still holds 0; the 99 shows whether the record was written.
TEST_F(FilterDialogModels, TheRunnerRestoresTheLayerAndCopiesTheRecordOnlyOnOk) {
  const std::vector<uint32_t> start = Pixels();
  for (const bool ok : {false, true}) {
    SCOPED_TRACE(ok ? "OK" : "Cancel");
    auto run = Run(Flt4Contrast);
    TBrightnessContrastModel model(memory, &clock);
    SFltContrast out;
    out.Brightness = 99;
    const bool confirmed = RunFilterDialogModel(model, *run, &out, [&] {
      model.FormShow();
      model.TrackMoved(model.Brightness, 0.25f);
      clock.now += 700;
      model.TimerTick();
      EXPECT_NE(Pixels(), start) << "the canvas preview";
      return ok;
    });
    EXPECT_EQ(confirmed, ok);
    EXPECT_EQ(Pixels(), start);
    EXPECT_EQ(out.Brightness, ok ? -50 : 99);
    EXPECT_EQ(memory.BrightnessContrast.Brightness, ok ? -50 : 0);
  }
}

// A record of no bytes: the previews run the routine without one.
class NoParamsModel final : public TFilterDialogModel {
 public:
  using TFilterDialogModel::TFilterDialogModel;
  const void* GetParams() const override { return nullptr; }
  const void* GetShownParams() const override { return nullptr; }
  int32_t GetParamsSize() const override { return 0; }
  void SetShownParams(const void*) override {}
  void ReadControls() override {}
  void InitControls() override { SetPreviewChecked(true); }
  // Asks for a preview at once, without the quiet time.
  uint8_t ControlChanged(TControlId) override { return kPreviewNow; }
};

TEST_F(FilterDialogModels, ARecordOfNoBytesPreviewsAndEndsAsAnyOther) {
  const std::vector<uint32_t> start = Pixels();
  auto run = Run(Flt4Nega);
  NoParamsModel model(&clock);
  // With a size of 0 the copy on OK must not touch even this one byte.
  char out = 7;
  EXPECT_TRUE(RunFilterDialogModel(model, *run, &out, [&] {
    model.FormShow();
    EXPECT_EQ(gDialogCalls.size(), 1u);
    EXPECT_NE(Pixels(), start);
    return true;
  }));
  EXPECT_EQ(Pixels(), start);
  EXPECT_EQ(out, 7);
}

// Layer index 5 leaves the run object unready. Setup must then refuse it, and a later preview
// request must return false and not use a run object that was never bound.
TEST_F(FilterDialogModels, AnUnreadyRunObjectBindsNothing) {
  CFlt4Core run(*paper, TCommandContext::Interactive(*flow), 5, *FindFilterByKind(FilterKind::kContrast2));
  ASSERT_FALSE(run.IsReady());
  TBrightnessContrastModel model(memory, &clock);
  EXPECT_FALSE(model.Setup(&run));
  EXPECT_FALSE(model.IsBound());
  EXPECT_FALSE(model.ApplyPreview());
}

}  // namespace
}  // namespace kp
