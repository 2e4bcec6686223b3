// The colour-range dialog without a window: the region and preview size,
// picks in the preview and through the view's crop and zoom, the modes
// from the radio group or Shift and Ctrl, the range's quiet time on the
// fake clock (across its wrap), the displays, the target switch, and the
// command: the empty-selection message and one recorded step whose mask is
// the one CColorMask builds directly.
#include "document/color_mask.h"
#include "document/command_context.h"
#include "document/commands/selection.h"
#include "document/document_picture.h"
#include "document/document_work.h"
#include "document/layer.h"
#include "document/mask.h"
#include "document/maskmngr.h"
#include "document/paper_state.h"
#include "events/event_mngr.h"
#include "model/color_mask_dialog.h"
#include "model/selection_commands.h"
#include "paint/stroke.h"
#include "raster/blockvmtc.h"
#include "raster/texts.h"
#include "testing/document/paper_fixture.h"
#include <gtest/gtest.h>
#include <memory>

namespace kp {
namespace {

constexpr uint32_t kCmRed = 0xFFFF0000u, kCmBlue = 0xFF0000FFu, kCmGreen = 0xFF00C000u;

// A 40 × 30 layer: red on the left half, blue on the right, a green square
// at (4, 4)..(12, 12) and a transparent column at x = 39.
class ColorMaskDialog : public testing::PaperTest {
 protected:
  void SetUp() override {
    NewDocument(40, 30);
    window.stroke = &stroke;
    stroke.SetColorQuiet(0x00FF00);
    CLayerData& layer = *TPaperState::Of(*paper).LayerAt(0);
    layer.Pixels->SetBitsRect({0, 0, 20, 30}, 0xFFFFFFFFu, kCmRed);
    layer.Pixels->SetBitsRect({20, 0, 20, 30}, 0xFFFFFFFFu, kCmBlue);
    layer.Pixels->SetBitsRect({4, 4, 8, 8}, 0xFFFFFFFFu, kCmGreen);
    layer.Pixels->SetBitsRect({39, 0, 1, 30}, 0xFFFFFFFFu, 0);
    ASSERT_TRUE(IDocumentWork::Of(*paper).SyncFlowImage(*flow, 0, false));
    IDocumentPicture::Of(*paper).CompositeRect({0, 0, 40, 30}, false);
  }
  // The preview point over a layer pixel (the region is the whole layer).
  TPoint PreviewPointOf(const TColorMaskModel& m, int32_t x, int32_t y) {
    const TPoint o = m.PreviewOrigin();
    return {o.x + x * m.PreviewSize().Width / 40, o.y + y * m.PreviewSize().Height / 30};
  }
  bool PickLayerPixel(TColorMaskModel& m, int32_t x, int32_t y) {
    const TPoint p = PreviewPointOf(m, x, y);
    return m.PickInPreview(p.x, p.y);
  }
  TStroke stroke{4};
  TColorMaskMemory memory;
};

TEST(ColorMaskPreviewSize, FitsTheRegionIntoTheBoxAtLeastOnePixel) {
  struct Row {
    int32_t w, h, boxW, boxH, expectW, expectH;
  } rows[] = {
      {40, 30, 240, 240, 240, 180},  // wider than tall
      {30, 40, 240, 240, 180, 240},  // narrower than tall
      {50, 50, 240, 240, 240, 240},  // square keeps the box
      {50, 50, 240, 200, 200, 200},  // a box of another shape keeps the square
      {1, 500, 240, 240, 1, 240},    // a strip keeps one column
      {500, 1, 240, 240, 240, 1},
      {0, 10, 240, 240, 1, 1},       // an empty region still has a pixel
      {100, 400, 300, 200, 50, 200},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::Message() << r.w << " x " << r.h);
    const TRasterSize s = TColorMaskModel::FitPreviewSize(r.w, r.h, r.boxW, r.boxH);
    EXPECT_EQ(s.Width, r.expectW);
    EXPECT_EQ(s.Height, r.expectH);
  }
}

TEST_F(ColorMaskDialog, SetupPicksModesAndKeys) {
  TColorMaskModel m(memory);
  ASSERT_TRUE(m.Setup(*paper, *flow, 0));
  EXPECT_EQ(m.Region().w, 40);
  EXPECT_EQ(m.Region().h, 30);
  EXPECT_EQ(m.PreviewSize().Width, 240);
  EXPECT_EQ(m.PreviewSize().Height, 180);
  // The stroke's colour opens the list.
  ASSERT_EQ(m.Colors().Count(), 1);
  EXPECT_EQ(m.Colors().Entries()[0].Color & 0xFFFFFF, 0x00FF00u);
  EXPECT_EQ(m.Range(), 50);

  // New: the red alone; its mask covers the red part only.
  ASSERT_TRUE(PickLayerPixel(m, 1, 20));
  ASSERT_EQ(m.Colors().Count(), 1);
  EXPECT_EQ(m.NewestColor(), kCmRed);
  const TPoint red = PreviewPointOf(m, 1, 20), blue = PreviewPointOf(m, 30, 20);
  const TPoint origin = m.PreviewOrigin();
  EXPECT_EQ(m.PreviewMask().GetPixel(red.x - origin.x, red.y - origin.y), 255);
  EXPECT_EQ(m.PreviewMask().GetPixel(blue.x - origin.x, blue.y - origin.y), 0);

  struct KeyRow {
    int32_t radio;
    bool shift, ctrl;
    int32_t mode;
    bool move;
    TextId label;
    TColorMaskModel::TCursor cursor;
  } keys[] = {
      {0, false, false, 0, false, TextId::ColorMaskLabelNew, TColorMaskModel::TCursor::New},
      {0, true, false, 1, false, TextId::ColorMaskLabelAdd, TColorMaskModel::TCursor::Add},
      {0, false, true, 2, false, TextId::ColorMaskLabelSubtract, TColorMaskModel::TCursor::Subtract},
      {0, true, true, 1, true, TextId::ColorMaskLabelAdd, TColorMaskModel::TCursor::Hand},
      {1, false, true, 1, false, TextId::ColorMaskLabelAdd, TColorMaskModel::TCursor::Add},
      {2, true, false, 2, false, TextId::ColorMaskLabelSubtract, TColorMaskModel::TCursor::Subtract},
      {3, false, false, 0, true, TextId::ColorMaskLabelNew, TColorMaskModel::TCursor::Hand},
  };
  for (const KeyRow& k : keys) {
    SCOPED_TRACE(::testing::Message() << k.radio << k.shift << k.ctrl);
    m.SetRadio(0);
    m.KeysChanged(false, false);
    m.SetRadio(k.radio);
    m.KeysChanged(k.shift, k.ctrl);
    EXPECT_EQ(m.Mode(), k.mode);
    EXPECT_EQ(m.MoveMode(), k.move);
    EXPECT_EQ(m.ModeLabel(), k.label);
    EXPECT_EQ(m.Cursor(), k.cursor);
  }
  // In move mode nothing is picked.
  EXPECT_FALSE(PickLayerPixel(m, 30, 20));
  EXPECT_EQ(m.Colors().Count(), 1);

  // Shift adds the blue; a transparent pixel is ignored; the red again in
  // add mode moves to the end.
  m.SetRadio(0);
  m.KeysChanged(true, false);
  ASSERT_TRUE(PickLayerPixel(m, 30, 20));
  EXPECT_FALSE(PickLayerPixel(m, 39, 5)) << "transparent";
  ASSERT_TRUE(PickLayerPixel(m, 1, 20));
  ASSERT_EQ(m.Colors().Count(), 2);
  EXPECT_EQ(m.Colors().Entries()[0].Color, kCmBlue);
  EXPECT_EQ(m.Colors().Entries()[1].Color, kCmRed);
  EXPECT_EQ(m.PreviewMask().GetPixel(blue.x - origin.x, blue.y - origin.y), 255);
  // Ctrl subtracts the green inside the red part: an entry that subtracts.
  m.KeysChanged(false, true);
  ASSERT_TRUE(PickLayerPixel(m, 6, 6));
  EXPECT_EQ(m.Colors().Entries().back().Add, 0);
  // The new mode (keys up) replaces the list.
  m.KeysChanged(false, false);
  ASSERT_TRUE(PickLayerPixel(m, 6, 6));
  EXPECT_EQ(m.Colors().Count(), 1);

  // Reset: the stroke's colour alone, the range back at 50.
  m.RangeChanged(90);
  m.ResetClick();
  EXPECT_EQ(m.Colors().Count(), 1);
  EXPECT_EQ(m.Range(), 50);
  EXPECT_EQ(m.Radio(), 0);
}

TEST_F(ColorMaskDialog, PicksInTheViewGoThroughCropAndZoom) {
  TColorMaskModel m(memory);
  ASSERT_TRUE(m.Setup(*paper, *flow, 0));
  TPreviewLayerModel& view = m.View();
  view.SetPaintBoxSize(208, 208);
  EXPECT_EQ(view.ViewWidth(), 40) << "the canvas at 100 %";
  // The canvas fits at 100 %; at 800 % the crop is a part of it.
  view.Zoom().SetValue(800);
  ASSERT_LT(view.CropWidth(), 40);
  view.SetCropLeft(14);
  view.SetCropTop(2);
  view.RenderPreview();
  TPoint at;
  // The view's left edge is the crop's left column: 14 (red), 8 pixels on 15.
  ASSERT_TRUE(view.SourcePointAt(view.ViewLeft(), view.ViewTop() + 8, at));
  EXPECT_EQ(at.x, 14);
  EXPECT_EQ(at.y, 3);
  ASSERT_TRUE(m.PickInView(view.ViewLeft() + 8 * 7, view.ViewTop()));
  EXPECT_EQ(m.NewestColor(), kCmBlue) << "canvas column 21";
  EXPECT_FALSE(m.PickInView(view.ViewLeft() - 1, view.ViewTop())) << "outside the view";
  // The view shows the layer's pixels.
  EXPECT_EQ(view.Crop().GetPixel(0, 0), kCmRed);
}

// The 257th colour is refused with the message; a result that selects
// nothing changes nothing (below, in the command's test).
TEST_F(ColorMaskDialog, TheListHoldsTwoHundredFiftySixColours) {
  CLayerData& layer = *TPaperState::Of(*paper).LayerAt(0);
  for (int32_t y = 0; y < 30; ++y)
    for (int32_t x = 0; x < 40; ++x) layer.Pixels->SetPixel(x, y, 0xFF000000u | uint32_t(y * 40 + x) * 97u);
  TColorMaskModel m(memory);
  ASSERT_TRUE(m.Setup(*paper, *flow, 0));
  TPreviewLayerModel& view = m.View();
  m.SetRadio(TColorMaskModel::kRadioAdd);
  // The stroke's colour is the first entry: 255 picks fill the list.
  for (int32_t i = 0; i < 255; ++i)
    ASSERT_TRUE(m.PickInView(view.ViewLeft() + i % 40, view.ViewTop() + i / 40)) << i;
  EXPECT_EQ(m.Colors().Count(), 256);
  EXPECT_TRUE(host.messages.warnings.empty());
  EXPECT_FALSE(m.PickInView(view.ViewLeft() + 5, view.ViewTop() + 20));
  EXPECT_EQ(m.Colors().Count(), 256);
  ASSERT_EQ(host.messages.warnings.size(), 1u);
  EXPECT_EQ(host.messages.warnings[0], FormatText(TextId::ColorRangeListFull, {Text(TextId::WordColor)}));
}

TEST_F(ColorMaskDialog, RangeChangesRecomputeOnceAfterTheQuietTimeAcrossTheWrap) {
  for (const uint32_t start : {1000u, 0xFFFFFF00u}) {
    SCOPED_TRACE(start);
    host.clock.now = start;
    TColorMaskModel m(memory);
    ASSERT_TRUE(m.Setup(*paper, *flow, 0));
    int timerChanges = 0;
    m.OnTimerEnabled = [&](bool) { ++timerChanges; };
    const int32_t before = m.Recomputes();
    for (const uint32_t step : {0u, 150u, 300u, 450u}) {
      host.clock.now = start + step;
      m.RangeChanged(60 + int32_t(step / 10));
      EXPECT_FALSE(m.TimerTick());
    }
    EXPECT_TRUE(m.TimerEnabled());
    host.clock.now = start + 450 + 499;
    EXPECT_FALSE(m.TimerTick()) << "499 ms after the last change";
    host.clock.now = start + 450 + 500;
    EXPECT_TRUE(m.TimerTick());
    EXPECT_FALSE(m.TimerEnabled());
    EXPECT_FALSE(m.TimerTick());
    EXPECT_EQ(m.Recomputes(), before + 1);
    EXPECT_EQ(timerChanges, 2);
    EXPECT_EQ(m.Colors().Entries().back().Range, 105);
  }
}

TEST_F(ColorMaskDialog, DisplaysAndTargetSwitch) {
  TColorMaskModel m(memory);
  ASSERT_TRUE(m.Setup(*paper, *flow, 0));
  ASSERT_TRUE(PickLayerPixel(m, 1, 20));
  const TPoint o = m.PreviewOrigin();
  const TPoint red = PreviewPointOf(m, 1, 20), blue = PreviewPointOf(m, 30, 20);
  struct Row {
    int32_t display;
    uint32_t selected, unselected;
  } rows[] = {
      {TColorMaskModel::kDisplayGray, 0xFFFFFFFFu, 0xFF000000u},
      {TColorMaskModel::kDisplayWhite, kCmRed, 0xFFFFFFFFu},
      {TColorMaskModel::kDisplayBlack, kCmRed, 0xFF000000u},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.display);
    m.SetDisplay(r.display);
    EXPECT_EQ(m.PreviewImage().GetPixel(red.x - o.x, red.y - o.y), r.selected);
    EXPECT_EQ(m.PreviewImage().GetPixel(blue.x - o.x, blue.y - o.y), r.unselected);
  }
  // The displayed image: the transparent column shows the backdrop, opaque,
  // and a pick there is a colour. The layer shows it transparent.
  EXPECT_EQ(m.SourcePixelAt({39, 3}) >> 24, 0u);
  ASSERT_TRUE(m.SetTarget(kColorRangeTargetImage));
  EXPECT_EQ(m.Params().Target, kColorRangeTargetImage);
  EXPECT_EQ(m.SourcePixelAt({39, 3}) >> 24, 0xFFu);
  EXPECT_EQ(m.WorkImage().GetPixel(m.PreviewSize().Width - 1, 0) >> 24, 0xFFu);
  EXPECT_EQ(m.View().Target(), kColorRangeTargetImage);

  // OK keeps the range, display and target for the next dialog.
  m.RangeChanged(77);
  m.Confirm();
  EXPECT_EQ(memory.Range, 77);
  EXPECT_EQ(memory.Display, TColorMaskModel::kDisplayBlack);
  EXPECT_EQ(memory.Target, kColorRangeTargetImage);
  TColorMaskModel next(memory);
  ASSERT_TRUE(next.Setup(*paper, *flow, 0));
  EXPECT_EQ(next.Range(), 77);
  EXPECT_EQ(next.Target(), kColorRangeTargetImage);
}

TEST_F(ColorMaskDialog, CommandAppliesOneStepOfTheDirectMask) {
  // A selection of the left 30 columns limits the result.
  ASSERT_TRUE(CSelectShapeCommand::Rect(0, {0, 0}, {30, 30}, kCombineReplace).Run(*paper, TCommandContext::Interactive(flow.get())));
  const std::unique_ptr<CMaskData> limit =
      CMaskData::CreateCopy(*TPaperState::Of(*paper).CurrentMask());
  ASSERT_TRUE(limit);
  const int32_t steps = TPaperState::Of(*paper).EventManager().StepCount();
  std::vector<TColorRangeEntry> list;
  TColorRangeParams params;
  int dialogs = 0;
  const auto outcome = ColorRangeSelect(
      *paper, *flow, 0,
      [&](TPaper& p, TFlowImage& f, int32_t layer, std::vector<TColorRangeEntry>& out, TColorRangeParams& par) {
        ++dialogs;
        TColorMaskModel m(memory);
        if (!m.Setup(p, f, layer)) return false;
        PickLayerPixel(m, 30, 20);  // blue, new
        m.KeysChanged(true, false);
        PickLayerPixel(m, 6, 6);    // green, added
        m.Confirm();
        out = list = m.List();
        par = params = m.Params();
        return true;
      });
  EXPECT_EQ(outcome, TColorRangeOutcome::Applied);
  EXPECT_EQ(dialogs, 1);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(TPaperState::Of(*paper).EventManager().StepCount(), steps + 1);

  // The same built directly: the old selection limits it.
  TChannel expected;
  int64_t selected = 0;
  ASSERT_TRUE(BuildColorMask(*TPaperState::Of(*paper).LayerAt(0),
                             TPaperState::Of(*paper).CanvasImage(), expected, selected, list,
                             params, limit.get()));
  ASSERT_GT(selected, 0);
  const CMaskData& mask = *TPaperState::Of(*paper).CurrentMask();
  for (int32_t y = 0; y < 30; ++y)
    for (int32_t x = 0; x < 40; ++x) ASSERT_EQ(mask.ValueAtCanvas(x, y), expected.GetPixel(x, y)) << x << "," << y;
  EXPECT_EQ(mask.ValueAtCanvas(25, 5), 255) << "blue inside the selection";
  EXPECT_EQ(mask.ValueAtCanvas(35, 5), 0) << "blue outside it";
  EXPECT_EQ(mask.ValueAtCanvas(6, 6), 255) << "green";
  EXPECT_EQ(mask.ValueAtCanvas(1, 20), 0) << "red";

  // A result without a selected pixel changes and records nothing.
  const std::vector<TColorRangeEntry> none{{0xFF808080u, 1, 1}};
  EXPECT_EQ(ColorRangeSelect(*paper, *flow, 0,
                             [&](TPaper&, TFlowImage&, int32_t, std::vector<TColorRangeEntry>& out,
                                 TColorRangeParams& par) {
                               out = none;
                               par = {1, kColorRangeTargetLayer};
                               return true;
                             }),
            TColorRangeOutcome::Applied);
  EXPECT_EQ(TPaperState::Of(*paper).EventManager().StepCount(), steps + 1);
  EXPECT_EQ(TPaperState::Of(*paper).CurrentMask()->ValueAtCanvas(6, 6), 255);
}

TEST_F(ColorMaskDialog, EmptySelectionIsReportedWithoutTheDialog) {
  ASSERT_TRUE(CSelectShapeCommand::Rect(0, {0, 0}, {10, 10}, kCombineReplace).Run(*paper, TCommandContext::Interactive(flow.get())));
  TPaperState::Of(*paper).CurrentMask()->Channel->FillRect({0, 0, 40, 30}, 0);
  int dialogs = 0;
  const auto dialog = [&](TPaper&, TFlowImage&, int32_t, std::vector<TColorRangeEntry>&, TColorRangeParams&) {
    ++dialogs;
    return false;
  };
  EXPECT_EQ(ColorRangeSelect(*paper, *flow, 0, dialog), TColorRangeOutcome::NoSelection);
  ASSERT_EQ(host.messages.warnings.size(), 1u);
  EXPECT_EQ(host.messages.warnings[0], Text(TextId::NoValidSelection));
  // A selection beside the layer is the same.
  TPaperState::Of(*paper).CurrentMask()->Channel->FillRect({0, 0, 40, 30}, 255);
  TPaperState::Of(*paper).CurrentMask()->OffsetX = 500;
  EXPECT_EQ(ColorRangeSelect(*paper, *flow, 0, dialog), TColorRangeOutcome::NoSelection);
  EXPECT_EQ(dialogs, 0);
  // While a record plays the command is refused silently.
  TPaperState::Of(*paper).CurrentMask()->OffsetX = 0;
  window.playback = kPlayingRecord;
  EXPECT_EQ(ColorRangeSelect(*paper, *flow, 0, dialog), TColorRangeOutcome::Refused);
  window.playback = kNotPlaying;
  EXPECT_EQ(ColorRangeSelect(*paper, *flow, 0, dialog), TColorRangeOutcome::Cancelled);
  EXPECT_EQ(dialogs, 1);
}

}  // namespace
}  // namespace kp
