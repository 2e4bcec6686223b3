// The levels and threshold models: neutral opening, typed input levels and
// leaving the edit, the records that never hold a minimum at its maximum,
// the channel list, automatic levels and threshold from the histogram
// counted when the dialog opened, and the repeat records.
#include "model/levels_dialogs.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "document/document_work.h"
#include "filters/adjust.h"
#include "filters/filter_commands.h"
#include "filters/flt4core.h"
#include "raster/dib.h"
#include "testing/filters/filter_document.h"

namespace kp {
namespace {

// Paints a layer, binds a filter run to it and drives the levels or threshold model through its
// fields, handles and buttons, then compares the record from Params() with what the controls show.
// The order is fixed: the pixels are written and synced first, then Bind makes the run, then the
// model is set up from it, because the histogram is taken at that moment. RunFilterDialogModel
// covers a whole session instead, with a callback standing for the user and its result for OK. The
// remembered values are shared by the models a test makes.
class LevelsModels : public testing::FilterDocument {
 protected:
  // Opaque greys lo..hi across the layer, no selection.
  void Greys(int32_t lo, int32_t hi) {
    Fresh(false);
    for (int32_t y = 0; y < 64; ++y)
      for (int32_t x = 0; x < 64; ++x) {
        // Integer division still hits both ends: x = 0 gives lo and x = 63 gives hi. Greys(40,
        // 200) starts 40, 42, 45. The multiplication copies g into all three colour bytes.
        const uint32_t g = static_cast<uint32_t>(lo + (hi - lo) * x / 63);
        Layer().Pixels->SetPixel(x, y, 0xFF000000u | g * 0x010101u);
      }
    // SetPixel wrote to the layer alone, so the flow's image has to catch up before a run is bound
    // to it.
    ASSERT_TRUE(IDocumentWork::Of(*paper).SyncFlowImage(*flow, 0, false));
  }
  // Grey 0x80 under alpha 0, so no pixel is visible. The automatic results expected for it are 127
  // to 255 for the levels and 128 for the threshold.
  void Transparent() {
    Fresh(false);
    for (int32_t y = 0; y < 64; ++y)
      for (int32_t x = 0; x < 64; ++x) Layer().Pixels->SetPixel(x, y, 0x00808080u);
    ASSERT_TRUE(IDocumentWork::Of(*paper).SyncFlowImage(*flow, 0, false));
  }
  void Bind(FilterKind kind = FilterKind::kLevels2) {
    // The old run goes first, so that two runs never exist side by side on the same paper.
    run.reset();
    run = std::make_unique<CFlt4Core>(*paper, TCommandContext::Interactive(*flow), 0, *FindFilterByKind(kind));
    ASSERT_TRUE(run->IsReady());
  }
  // The kind must suit the model: the threshold test passes its own. The model gets a plain
  // pointer and the fixture keeps the ownership.
  void Open(TFilterDialogModel& model, FilterKind kind = FilterKind::kLevels2) {
    Bind(kind);
    ASSERT_TRUE(model.Setup(run.get()));
  }
  static void ExpectOrdered(const SFltLevels& r) {
    for (int32_t c = 0; c < 4; ++c) EXPECT_LT(r.InputMin[c], r.InputMax[c]) << "channel " << c;
  }

  // Handed to each model. Tests fill it before opening and read it again after OK.
  DialogMemory memory;
  std::unique_ptr<CFlt4Core> run;
};

// Of the remembered values only the two boxes reach the dialog. The byte comparison covers the
// whole record, so the remembered minimum of 30 would show there.
TEST_F(LevelsModels, OpensNeutralWithTheLastLinearBox) {
  memory.Levels.Levels[0] = 30;
  memory.Levels.Linear = false;
  memory.Levels.Preview = false;
  TLevelsModel m(memory);
  Open(m);
  SFltLevels neutral;
  neutral.Linear = 0;
  EXPECT_EQ(m.Params().ToBytes(), neutral.ToBytes());
  EXPECT_FALSE(m.Linear);
  EXPECT_FALSE(m.PreviewChecked());
  EXPECT_EQ(m.InputMin.GetValue(), 0);
  EXPECT_EQ(m.InputMid.GetValue(), 1);
  EXPECT_FLOAT_EQ(m.InputSlider.PositionMid(), 0.5f);
  EXPECT_EQ(m.Histogram.Channel(), 0);

  // The repeat takes the remembered levels.
  SFltLevels last;
  // Setup has not written to the memory: the 30 set above is still there although the dialog shows
  // 0.
  ASSERT_TRUE(LoadLastLevels4(memory, last));
  EXPECT_EQ(last.InputMin[0], 30);
  EXPECT_EQ(last.Linear, 0);
}

TEST_F(LevelsModels, TypedLevelsWaitForTheEditToBeLeft) {
  Greys(0, 255);
  TLevelsModel m(memory);
  Open(m);
  m.InputMax.SetValue(100);
  const float maxHandle = m.InputSlider.PositionMax();
  EXPECT_FLOAT_EQ(maxHandle, 100.0f / 255);
  const float minHandle = m.InputSlider.PositionMin();
  // 200 lies above the maximum of 100. The record is put in order at once, to 200 and 201, while
  // the other field and the handles wait.
  m.InputMin.SetValue(200);
  EXPECT_EQ(m.InputMax.GetValue(), 100) << "nothing moves while the edit is open";
  EXPECT_EQ(m.InputSlider.PositionMin(), minHandle);
  EXPECT_EQ(m.Params().InputMin[0], 200);
  EXPECT_EQ(m.Params().InputMax[0], 201) << "the preview's record is ordered already";
  // Leaving the edit brings the ordered pair into the fields and handles. The control is named by
  // its address.
  m.EditExit(&m.InputMin);
  EXPECT_EQ(m.InputMax.GetValue(), 201);
  EXPECT_FLOAT_EQ(m.InputSlider.PositionMin(), 200.0f / 255);
  EXPECT_FLOAT_EQ(m.InputSlider.PositionMax(), 201.0f / 255);

  // A maximum typed below the minimum: the minimum goes one below it.
  m.InputMax.SetValue(50);
  EXPECT_EQ(m.Params().InputMin[0], 49);
  m.EditExit(&m.InputMax);
  EXPECT_EQ(m.InputMin.GetValue(), 49);
  EXPECT_EQ(m.Params().InputMax[0], 50);
}

// The value typed last stands and its partner moves one away. At the end of the range there is no
// room for the partner, so the typed value gives way: a minimum of 255 becomes 254, a maximum of 0
// becomes 1.
TEST_F(LevelsModels, RecordsNeverHoldAMinimumAtItsMaximum) {
  struct Case {
    const char* what;
    float min, max;
    bool maxTyped;  // the maximum typed last (and left)
    // Expected three times: in the preview's record, in the fields once the edit is left, and in
    // the record OK delivers.
    uint8_t low, high;
  };
  const Case cases[] = {
      {"minimum 255 at the top", 255, 255, false, 254, 255},
      {"maximum 0 at the bottom", 0, 0, true, 0, 1},
      {"minimum typed onto the maximum", 120, 120, false, 120, 121},
      {"maximum typed onto the minimum", 120, 120, true, 119, 120},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TLevelsModel m(memory);
    Bind();
    SFltLevels out;
    ASSERT_TRUE(RunFilterDialogModel(m, *run, &out, [&] {
      // A colour channel rather than the master, so ordering only entry 0 would not pass.
      m.SelectChannel(2);
      // The order of typing decides the result: 120 and 120 give 120..121 with the minimum last,
      // but 119..120 with the maximum last.
      if (c.maxTyped) {
        m.InputMin.SetValue(c.min);
        m.InputMax.SetValue(c.max);
      } else {
        m.InputMax.SetValue(c.max);
        m.InputMin.SetValue(c.min);
      }
      EXPECT_EQ(m.Params().InputMin[2], c.low) << "preview";
      EXPECT_EQ(m.Params().InputMax[2], c.high);
      ExpectOrdered(m.Params());
      m.EditExit(c.maxTyped ? static_cast<TControlId>(&m.InputMax) : &m.InputMin);
      EXPECT_EQ(m.InputMin.GetValue(), c.low) << "left";
      EXPECT_EQ(m.InputMax.GetValue(), c.high);
      return true;
    }));
    EXPECT_EQ(out.InputMin[2], c.low) << "OK";
    EXPECT_EQ(out.InputMax[2], c.high);
  }
}

TEST_F(LevelsModels, HandlesMoveTheLevelsAndKeepThemApart) {
  TLevelsModel m(memory);
  Open(m);
  // Handle places are pixels worked out from the width, so the bounds come before HandleX and
  // Press.
  m.InputSlider.SetBounds(264, 12);
  m.InputSlider.Press(m.InputSlider.HandleX(ltpMax));
  m.InputSlider.Drag(-50);
  m.InputSlider.Release();
  EXPECT_EQ(m.InputMax.GetValue(), 1) << "dragged onto the minimum: one above it";
  EXPECT_FLOAT_EQ(m.InputSlider.PositionMax(), 1.0f / 255);
  m.InputSlider.SetPositionMax(1);
  EXPECT_EQ(m.InputMax.GetValue(), 255);
  // The right end stands for 1.99, not 2, and the record holds hundredths: 199. The middle, 0.5,
  // stands for 1.
  m.InputSlider.SetPositionMid(1);
  EXPECT_FLOAT_EQ(m.InputMid.GetValue(), 1.99f);
  EXPECT_EQ(m.Params().Midpoint[0], 199);
  m.OutputSlider.SetPositionMin(0.5f);
  // 0.5 × 255 = 127.5, rounded up to 128.
  EXPECT_EQ(m.OutputMin.GetValue(), 128);
  EXPECT_EQ(m.Params().OutputMin[0], 128);
}

TEST_F(LevelsModels, ChannelListShowsEachChannelsEntries) {
  TLevelsModel m(memory);
  Open(m);
  m.SelectChannel(1);
  m.InputMin.SetValue(10);
  m.OutputMax.SetValue(200);
  m.SelectChannel(3);
  m.InputMid.SetValue(1.5f);
  EXPECT_EQ(m.Histogram.Channel(), 3);
  EXPECT_EQ(m.OutputSlider.Channel(), lcBlue);
  // Back on channel 1 the one set of fields must show that channel's own entries, untouched by the
  // edit made on channel 3.
  m.SelectChannel(1);
  EXPECT_EQ(m.InputMin.GetValue(), 10);
  EXPECT_EQ(m.OutputMax.GetValue(), 200);
  EXPECT_FLOAT_EQ(m.InputSlider.PositionMin(), 10.0f / 255);
  EXPECT_FLOAT_EQ(m.OutputSlider.PositionMax(), 200.0f / 255);
  EXPECT_FLOAT_EQ(m.InputSlider.PositionMid(), 0.5f);
  const SFltLevels& r = m.Params();
  EXPECT_EQ(r.InputMin[1], 10);
  EXPECT_EQ(r.Midpoint[3], 150);
  EXPECT_EQ(r.InputMin[0], 0);
  EXPECT_EQ(r.Midpoint[1], 100);
  EXPECT_EQ(r.OutputMax[3], 255);
}

TEST_F(LevelsModels, AutomaticLevelsFromTheOpeningHistogram) {
  struct Case {
    bool transparent;
    int32_t channel;
    uint8_t low, high;    // each colour channel's input range
    float shownMin, shownMax;  // the values shown
  };
  const Case cases[] = {
      {false, 0, 40, 200, 0, 255},  // "RGB": the master entries stay neutral
      {false, 2, 40, 200, 40, 200},
      {true, 0, 127, 255, 0, 255},
      {true, 1, 127, 255, 127, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.channel);
    if (c.transparent)
      Transparent();
    else
      Greys(40, 200);
    TLevelsModel m(memory);
    Open(m);
    // Counted when the dialog opened: later pixels change nothing.
    for (int32_t y = 0; y < 64; ++y)
      for (int32_t x = 0; x < 64; ++x) *PixelAddress32(flow->Image, x, y) = 0xFFFFFFFFu;
    m.SelectChannel(c.channel);
    // Moves the selected channel off neutral, so the automatic result has to replace a typed
    // value.
    m.InputMin.SetValue(5);
    m.PressAuto();
    const SFltLevels& r = m.Params();
    // All three colour channels are set, whichever one is selected. The master entries return to
    // neutral, which is why the fields show 0 and 255 on channel 0.
    for (int32_t k = 1; k <= 3; ++k) {
      EXPECT_EQ(r.InputMin[k], c.low) << k;
      EXPECT_EQ(r.InputMax[k], c.high) << k;
    }
    EXPECT_EQ(r.InputMin[0], 0);
    EXPECT_EQ(r.InputMax[0], 255);
    EXPECT_EQ(m.InputMin.GetValue(), c.shownMin);
    EXPECT_EQ(m.InputMax.GetValue(), c.shownMax);
    EXPECT_FLOAT_EQ(m.InputSlider.PositionMin(), c.shownMin / 255);
    m.PressDefaults();
    SFltLevels neutral;
    neutral.Linear = 1;
    EXPECT_EQ(m.Params().ToBytes(), neutral.ToBytes());
  }
}

TEST_F(LevelsModels, ThresholdOpensAtItsLastValueAndFindsTheMiddle) {
  struct Case {
    bool transparent;
    int32_t auto_;
  };
  // Differs from the default of 128, so opening at the remembered value can be told from opening
  // at the default.
  memory.Threshold.Threshold = 77;
  for (const Case c : {Case{false, 120}, Case{true, 128}}) {
    if (c.transparent)
      Transparent();
    else
      Greys(40, 200);
    TThresholdModel m(memory);
    Open(m, FilterKind::kThreshold);
    // Holds in the second pass too: neither the automatic value nor the defaults reach the memory
    // without OK.
    EXPECT_EQ(m.Params().Threshold, 77);
    EXPECT_EQ(m.Params().Mode, 1) << "the alpha kept";
    m.PressAuto();
    // For the greys, 120 is halfway between 40 and 200.
    EXPECT_EQ(m.Params().Threshold, c.auto_);
    EXPECT_FLOAT_EQ(m.Threshold.Track, m.Threshold.Num.GetPosition());
    m.PressDefaults();
    EXPECT_EQ(m.Params().Threshold, 128);
  }
  TThresholdModel m(memory);
  Bind(FilterKind::kThreshold);
  SFltThreshold out;
  ASSERT_TRUE(RunFilterDialogModel(m, *run, &out, [&] {
    m.Threshold.Set(200);
    return true;
  }));
  EXPECT_EQ(memory.Threshold.Threshold, 200);
  SFltThreshold last;
  ASSERT_TRUE(LoadLastThreshold4(memory, last));
  // A repeat gets byte for byte the record that OK delivered.
  EXPECT_EQ(last.ToBytes(), out.ToBytes());
  EXPECT_EQ(last.Mode, 1);
}

}  // namespace
}  // namespace kp
