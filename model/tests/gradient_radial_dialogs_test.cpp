// The centre picker, the radial blur's model and the gradient map's model:
// the picker's geometry and drags, the centre kept relative to the
// affected rectangle through OK, Cancel and the repeat, and the gradient
// map's borrowed gradation set (the index put back on every path, the
// picked stops in the record, the layer's flag of the moment, the repeat
// from the tool window's gradation at that time, the display-mode menu).
#include "model/gradient_radial_dialogs.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "document/document_work.h"
#include "filters/adjust.h"
#include "filters/filter_commands.h"
#include "filters/flt4core.h"
#include "kit/appearance.h"
#include "kit/ui_colors.h"
#include "paint/gradset.h"
#include "testing/filters/filter_document.h"

namespace kp {
namespace {

// Tests the centre picker on its own, then runs the radial blur and gradient map models through
// whole dialog sessions on a real document. The Dialog helper opens a model on a fresh run object,
// performs the test's action, moves the fake clock past the quiet time and ends with OK or Cancel.
// What a session leaves behind sits in a DialogMemory, and the repeat loaders build a new record
// from it after the canvas size, the layer's flag or the current gradation has changed. The
// gradient map tests lend one gradation set to both the model and the tool window, so they also
// check its index once the model is gone.
constexpr uint32_t kGradRadOpenTime = 7000;

// ---- the centre picker ----

TEST(TrackAreaModel, MouseMapsOverTheInnerSquareAndNarrowSidesStayCentred) {
  struct Row {
    int32_t width, height, x, y;
    float horz, vert;
  };
  // The expected position is (mouse − 2) / (side − 4), clamped to 0..1: x 26 of 100 gives 24 / 96
  // = 0.25, and y 16 of 60 gives 14 / 56 = 0.25. A side of 4 or less leaves nothing to divide by,
  // so that axis gives 0.5.
  const Row rows[] = {
      {100, 60, 0, 0, 0.0f, 0.0f},       // the corner (and beyond) gives the minima
      {100, 60, 2, 2, 0.0f, 0.0f},       // the inner square starts 2 pixels in
      {100, 60, 50, 30, 0.5f, 0.5f},     // the middle
      {100, 60, 98, 58, 1.0f, 1.0f},     // the inner square's far edge
      {100, 60, 500, -40, 1.0f, 0.0f},   // clamped
      {100, 60, 26, 16, 0.25f, 0.25f},
      {4, 60, 0, 58, 0.5f, 1.0f},        // no room across: the middle
      {100, 3, 98, 0, 1.0f, 0.5f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.width << "x" << row.height << " at " << row.x << "," << row.y);
    TTrackArea area;
    area.SetBounds(row.width, row.height);
    int changes = 0, focus = 0;
    area.OnChange = [&] { ++changes; };
    area.OnFocus = [&] { ++focus; };
    area.MouseDown(row.x, row.y);
    EXPECT_FLOAT_EQ(area.HorzPos(), row.horz);
    EXPECT_FLOAT_EQ(area.VertPos(), row.vert);
    // A press reports a change even in the middle row, where the point lands on the 0.5, 0.5 it
    // started from; SetPositions, in the next test, stays silent for an unmoved point.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(focus, 1);
    // A drag moves the point without asking for the focus again; after the
    // release a move does nothing.
    area.MouseMove(row.width / 2, row.height / 2);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(focus, 1);
    area.MouseUp();
    area.MouseMove(row.x, row.y);
    EXPECT_EQ(changes, 2);
  }
}

TEST(TrackAreaModel, DrawsGuidesMarkerAndFrameAndFiresOnlyWhenThePointMoves) {
  TTrackArea area;
  EXPECT_FLOAT_EQ(area.HorzPos(), 0.5f);
  EXPECT_FLOAT_EQ(area.VertPos(), 0.5f);
  area.SetBounds(85, 69);
  int changes = 0, invalidated = 0;
  area.OnChange = [&] { ++changes; };
  area.OnInvalidate = [&] { ++invalidated; };
  area.SetPositions(0.5f, 0.5f);
  EXPECT_EQ(changes, 0) << "the same point";
  EXPECT_EQ(invalidated, 0);
  // The vertical position is the first argument, so 1.0, 0.0 means the bottom left corner.
  area.SetPositions(1.0f, 0.0f);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(invalidated, 1);
  EXPECT_FLOAT_EQ(area.VertPos(), 1.0f);
  EXPECT_FLOAT_EQ(area.HorzPos(), 0.0f);

  // Guides at i × (side − 5) / 4 + 2: 22, 42, 62 across 85; 18, 34, 50 down 69.
  const int32_t xs[] = {22, 42, 62}, ys[] = {18, 34, 50};
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(TTrackArea::GuideAt(85, i), xs[i - 1]);
    EXPECT_EQ(TTrackArea::GuideAt(69, i), ys[i - 1]);
  }
  const TUIColors& c = UIColors();
  // Held by reference, so the marker search at the end reads the picture as redrawn after the
  // point has moved again.
  const TMemoryGraphic& p = area.Picture();
  ASSERT_EQ(p.Width(), 85);
  ASSERT_EQ(p.Height(), 69);
  // Each guide is sampled where no guide of the other direction crosses it, while the marker is
  // away in the bottom left corner.
  EXPECT_EQ(p.GetPixel(42, 10), c.BtnFace) << "a vertical guide";
  EXPECT_EQ(p.GetPixel(60, 34), c.BtnFace) << "a horizontal guide";
  EXPECT_EQ(p.GetPixel(30, 10), c.Window);
  EXPECT_EQ(p.GetPixel(0, 30), c.BtnShadow) << "the sunken frame";
  EXPECT_EQ(p.GetPixel(84, 30), c.BtnHighlight);
  // The marker centred on (2.5, 66.5), its edges truncated toward zero.
  const TMemoryGraphic& marker = AppearanceManager().GetMarker(0);
  // The centre is position × (side − 5) + 2.5: 0 × 80 + 2.5 across and 1 × 64 + 2.5 down.
  // Truncation differs from rounding down once the edge is negative: a marker 8 wide would start
  // at −1.5, which becomes −1 and not −2.
  EXPECT_EQ(area.MarkerLeft(), static_cast<int32_t>(2.5 - marker.Width() / 2.0));
  EXPECT_EQ(area.MarkerTop(), static_cast<int32_t>(66.5 - marker.Height() / 2.0));
  // Back in the middle, the marker's box no longer hangs over the picture's corner, so the loop
  // below can read every pixel of it.
  area.SetPositions(0.5f, 0.5f);
  bool markerShown = false;
  for (int32_t y = area.MarkerTop(); y < area.MarkerTop() + marker.Height(); ++y)
    for (int32_t x = area.MarkerLeft(); x < area.MarkerLeft() + marker.Width(); ++x)
      markerShown |= p.GetPixel(x, y) != c.Window && p.GetPixel(x, y) != c.BtnFace;
  // The background and the guides use only Window and BtnFace inside the frame, so one pixel of
  // another colour is enough to show the marker.
  EXPECT_TRUE(markerShown);
}

// ---- the dialogs' models on a document ----

class GradientRadialModels : public testing::FilterDocument {
 protected:
  void SetUp() override {
    FilterDocument::SetUp();
    paperView.SetClientSize(64, 64);
  }
  // A document of w × h without a mask: the affected rectangle is all of it.
  void Canvas(int32_t w, int32_t h) {
    flow.reset();
    paper.reset();
    NewDocument(w, h);
    paperView.SetClientSize(w, h);
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_TRUE(IDocumentWork::Of(*paper).SyncFlowImage(*flow, 0, false));
  }
  // One dialog on a fresh run object; act inside; OK or Cancel after the
  // quiet time.
  bool Dialog(TFilterDialogModel& model, const std::function<void()>& act, bool ok, void* out) {
    // The routine the record is for, so that the previews run.
    const uint8_t kind = model.GetParamsSize() == SFltGradMap::kSize ? 54 : 66;
    CFlt4Core run(*paper, TCommandContext::Interactive(*flow), 0, *FindFilterByKind(kind));
    host.clock.now = kGradRadOpenTime;
    return RunFilterDialogModel(model, run, out, [&] {
      model.FormShow();
      act();
      // The clock has to move before the tick; otherwise a preview still waiting for the quiet
      // time would not be due.
      host.clock.now += 1000;
      model.TimerTick();
      return ok;
    });
  }
  // Builds the record a repeat would use, without opening a dialog. The run supplies the document
  // as it is now, so the result depends on the canvas and layer at the time of the call. The check
  // is an EXPECT because ASSERT cannot be used in a function that returns a value.
  SFltBlurZoom RadialRepeat(const DialogMemory& memory) {
    CFlt4Core run(*paper, TCommandContext::Interactive(*flow), 0, Flt4Nega);
    SFltBlurZoom r;
    EXPECT_TRUE(LoadLastRadialBlur4(memory, r, run));
    return r;
  }
};

TEST_F(GradientRadialModels, RadialCentreIsKeptRelativeToTheAffectedRectangle) {
  DialogMemory memory;
  Canvas(400, 200);
  // The first repeat of a run: the remembered 0, 0 of 256 × 256 is the middle.
  SFltBlurZoom first = RadialRepeat(memory);
  EXPECT_EQ(first.OffsetX, 0);
  EXPECT_EQ(first.OffsetY, 0);
  EXPECT_EQ(first.Amount, 1);
  EXPECT_EQ(first.Mode, 1);

  SFltBlurZoom out;
  {
    TRadialBlurModel model(memory, &host.clock);
    ASSERT_TRUE(Dialog(
        model,
        [&] {
          EXPECT_FALSE(model.PreviewChecked()) << "the remembered box: off at first";
          // The range is half the affected rectangle to either side, so 400 × 200 gives ±200 and
          // ±100.
          EXPECT_EQ(model.CentreX.ValueMin(), -200);
          EXPECT_EQ(model.CentreX.ValueMax(), 200);
          EXPECT_EQ(model.CentreY.ValueMin(), -100);
          EXPECT_EQ(model.CentreY.ValueMax(), 100);
          model.CentreX.SetValue(50);
          model.CentreY.SetValue(-20);
          model.Amount.Num.SetValue(12);
          // The picker shows centre / side + 0.5: 50 / 400 + 0.5 = 0.625 and −20 / 200 + 0.5 =
          // 0.4.
          EXPECT_FLOAT_EQ(model.Picker.HorzPos(), 0.625f) << "the picker follows the numbers";
          EXPECT_FLOAT_EQ(model.Picker.VertPos(), 0.4f);
        },
        true, &out));
  }
  EXPECT_EQ(out.OffsetX, 50);
  EXPECT_EQ(out.OffsetY, -20);
  EXPECT_EQ(out.Amount, 12);
  EXPECT_EQ(out.Mode, 1);
  // The size is stored with the centre because the offsets mean nothing without the rectangle they
  // were measured in.
  EXPECT_EQ(memory.RadialBlur.ReferenceWidth, 400);
  EXPECT_EQ(memory.RadialBlur.ReferenceHeight, 200);

  Canvas(200, 100);
  // The centre scales with the canvas, 50 × 200 / 400 = 25 and −20 × 100 / 200 = −10, while the
  // amount stays as it is. The second pass shows that loading does not shrink the remembered
  // centre a little more each time.
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    const SFltBlurZoom r = RadialRepeat(memory);
    EXPECT_EQ(r.OffsetX, 25);
    EXPECT_EQ(r.OffsetY, -10);
    EXPECT_EQ(r.Amount, 12);
  }

  // Cancel, after moving the centre: the stored centre and size stay; the
  // next dialog opens in the middle all the same.
  const DialogMemory before = memory;
  {
    TRadialBlurModel model(memory, &host.clock);
    SFltBlurZoom untouched;
    EXPECT_FALSE(Dialog(
        model,
        [&] {
          EXPECT_EQ(model.Params().OffsetX, 0) << "the dialog opens in the middle";
          EXPECT_EQ(model.Params().OffsetY, 0);
          // Unlike the centre, the amount does come back from the last OK.
          EXPECT_EQ(model.Params().Amount, 12);
          model.Picker.SetBounds(81, 41);
          model.Picker.MouseDown(70, 3);
        },
        false, &untouched));
  }
  EXPECT_TRUE(memory == before);
}

TEST_F(GradientRadialModels, PickerCornerGivesTheMinimaAndItsMiddleZero) {
  Canvas(300, 120);
  struct Row {
    int32_t x, y;
    int16_t centreX, centreY;
  };
  // The picker 84 × 52: its inner square spans 2..82 and 2..50.
  const Row rows[] = {{0, 0, -150, -60}, {42, 26, 0, 0}, {83, 51, 150, 60}, {22, 14, -75, -30}};
  // For the last row, (22 − 2) / 80 = 0.25 and (14 − 2) / 48 = 0.25, a quarter below the middle:
  // −0.25 × 300 = −75 and −0.25 × 120 = −30. The third row lies beyond the inner square and is
  // clamped to the maxima.
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.x << "," << row.y);
    DialogMemory memory;
    TRadialBlurModel model(memory, &host.clock);
    SFltBlurZoom out;
    ASSERT_TRUE(Dialog(
        model,
        [&] {
          model.Picker.SetBounds(84, 52);
          model.Picker.MouseDown(row.x, row.y);
          model.Picker.MouseUp();
          // Checked inside the action, before the helper moves the clock and ticks.
          EXPECT_TRUE(model.TimerEnabled()) << "the preview waits for the quiet time";
        },
        true, &out));
    EXPECT_EQ(out.OffsetX, row.centreX);
    EXPECT_EQ(out.OffsetY, row.centreY);
    EXPECT_EQ(memory.RadialBlur.CentreX, row.centreX);
  }
}

TEST_F(GradientRadialModels, RadialRecordCarriesTheLayersFlagAndRefusesAnEmptyReference) {
  DialogMemory memory;
  Layer().ProtectAlpha = true;
  SFltBlurZoom out;
  TRadialBlurModel model(memory, &host.clock);
  ASSERT_TRUE(Dialog(model, [] {}, true, &out));
  EXPECT_EQ(out.KeepAlpha, 1);
  // The flag changes after OK, so a value remembered from the dialog would still give 1 here.
  Layer().ProtectAlpha = false;
  EXPECT_EQ(RadialRepeat(memory).KeepAlpha, 0) << "the flag of the moment";
  // The stored centre is scaled by the reference size, so a height of 0 leaves no ratio to apply
  // and the load reports failure. The run is made by hand because RadialRepeat expects success.
  memory.RadialBlur.ReferenceHeight = 0;
  CFlt4Core run(*paper, TCommandContext::Interactive(*flow), 0, Flt4Nega);
  SFltBlurZoom r;
  EXPECT_FALSE(LoadLastRadialBlur4(memory, r, run));
}

// ---- gradient map ----

class GradientMapModels : public GradientRadialModels {
 protected:
  void SetUp() override {
    GradientRadialModels::SetUp();
    gradations.AddBuiltIns();
    // Index 1 differs from every entry the tests pick later, so an index that was not put back
    // shows up.
    gradations.SetCurrentIndex(1);
    host.toolWindow.gradations = &gradations;
  }
  void TearDown() override {
    // The set is a member of this fixture and is destroyed before the base's host, so the tool
    // window must let go of its pointer first.
    host.toolWindow.gradations = nullptr;
    GradientRadialModels::TearDown();
  }
  // Compares the stops by value, since the record may hold a copy and not the set's own group. A
  // null pointer counts as different.
  bool SameStops(const std::shared_ptr<const CColorSlotGroup>& stops, int32_t index) {
    return stops && stops->Equals(gradations.GetItem(index)->Stops());
  }
  CGradMngr gradations;
};

TEST_F(GradientMapModels, PickingInTheListNeverChangesTheToolWindowsGradation) {
  for (const bool ok : {false, true}) {
    SCOPED_TRACE(ok ? "OK" : "Cancel");
    DialogMemory memory;
    // Declared outside the model's scope so that the record can be examined after the model is
    // destroyed.
    SFltGradMap out;
    bool confirmed;
    {
      TGradientMapModel model(memory, &gradations, &host.clock);
      EXPECT_EQ(model.IndexAtOpen(), 1);
      EXPECT_EQ(model.GetParamsSize(), 14);
      confirmed = Dialog(
          model,
          [&] {
            EXPECT_TRUE(SameStops(model.Params().Slots, 1)) << "opens on the current gradation";
            const std::vector<uint32_t> before = Pixels();
            model.List().SelectItem(3, true);
            EXPECT_EQ(gradations.CurrentIndex(), 3) << "the set follows while the dialog is open";
            EXPECT_TRUE(SameStops(model.Params().Slots, 3));
            // The clock has not moved since the pick, so this preview did not wait for the quiet
            // time as the radial picker's does.
            EXPECT_NE(Pixels(), before) << "a pick previews at once";
            model.CheckClicked(model.Reverse, true);
            EXPECT_EQ(model.Params().Reverse, 1);
            // Taken while the dialog is open, because no output record is passed to Dialog. This
            // is also why the picked stops can be checked after Cancel.
            out = model.Params();
          },
          ok, nullptr);
      EXPECT_EQ(confirmed, ok);
    }
    // Read only after the model's scope has closed, and expected for OK and Cancel alike.
    EXPECT_EQ(gradations.CurrentIndex(), 1) << "the index from before the dialog";
    EXPECT_TRUE(SameStops(out.Slots, 3)) << "the filter takes the picked gradation";
    EXPECT_EQ(memory.GradientMap.Reverse, ok) << "only OK stores the reverse box";
    EXPECT_EQ(out.ToBytes().size(), 14u);
  }
}

TEST_F(GradientMapModels, RepeatTakesTheToolWindowsGradationOfTheMoment) {
  DialogMemory memory;
  {
    TGradientMapModel model(memory, &gradations, &host.clock);
    ASSERT_TRUE(Dialog(
        model,
        [&] {
          model.List().SelectItem(2, true);
          model.CheckClicked(model.Reverse, true);
        },
        true, nullptr));
  }
  // The dialog was confirmed with gradation 2, so getting the stops of 0 below proves that the
  // pick itself is not remembered, while Reverse is.
  gradations.SetCurrentIndex(0);
  Layer().ProtectAlpha = true;
  CFlt4Core run(*paper, TCommandContext::Interactive(*flow), 0, Flt4Nega);
  SFltGradMap repeat;
  ASSERT_TRUE(LoadLastGradientMap4(memory, repeat, run));
  EXPECT_TRUE(SameStops(repeat.Slots, 0));
  EXPECT_EQ(repeat.Reverse, 1);
  EXPECT_EQ(repeat.KeepAlpha, 1) << "the layer's flag, not remembered";
  Layer().ProtectAlpha = false;

  // The same run loaded successfully a moment ago, so the set is looked up at each load and not
  // when the run is made.
  host.toolWindow.gradations = nullptr;
  EXPECT_FALSE(LoadLastGradientMap4(memory, repeat, run)) << "no gradation set";
}

TEST_F(GradientMapModels, KeepAlphaFollowsTheLayerAndTheSameGradationKeepsItsReference) {
  for (const bool protect : {false, true}) {
    SCOPED_TRACE(protect);
    Layer().ProtectAlpha = protect;
    DialogMemory memory;
    TGradientMapModel model(memory, &gradations, &host.clock);
    ASSERT_TRUE(Dialog(
        model,
        [&] {
          EXPECT_EQ(model.Params().KeepAlpha, protect ? 1 : 0);
          // Keeps the first group alive, so comparing pointers below is reliable: a new group
          // cannot be given the same address.
          const auto stops = model.Params().Slots;
          model.CheckClicked(model.Reverse, true);
          EXPECT_EQ(model.Params().Slots, stops) << "no new copy for the same gradation";
          EXPECT_FALSE(model.ParamsChanged());
          model.List().SelectItem(0, true);
          EXPECT_NE(model.Params().Slots, stops);
        },
        true, nullptr));
  }
  Layer().ProtectAlpha = false;
}

TEST_F(GradientMapModels, MenuTicksTheListsModeAndChoosesAnother) {
  DialogMemory memory;
  TGradientMapModel model(memory, &gradations, &host.clock);
  // Ordered as the menu is: item i selects modes[i].
  const uint8_t modes[kGradMapMenuItems] = {lvmText, lvmListSmall, lvmList, lvmListLarge,
                                            lvmIconSmall, lvmIcon, lvmIconLarge};
  for (int32_t i = 0; i < kGradMapMenuItems; ++i) {
    SCOPED_TRACE(i);
    model.ChooseMenuItem(i);
    EXPECT_EQ(model.List().DisplayMode(), modes[i]);
    EXPECT_EQ(model.CheckedMenuItem(), i);
  }
  // One past the last item, so the tick must stay on the item chosen at the end of the loop.
  model.ChooseMenuItem(kGradMapMenuItems);
  EXPECT_EQ(model.CheckedMenuItem(), kGradMapMenuItems - 1) << "out of range: nothing";
}

}  // namespace
}  // namespace kp
