// The print dialog's model over a fake printer: set-up from the saved
// settings, the scale in both units, fit and centring, the preview's hit
// test and drag, the folding panels, and printers that report nothing.
#include <gtest/gtest.h>

#include <vector>

#include "testing/model/fake_printer.h"
#include "model/print_layout.h"

namespace kp {
namespace {

using test::FakePrinterInfo;

// The arguments of one preview render as the model passed them; the tests read the last one to see
// what was drawn.
struct RenderCall {
  int32_t samples, rx, ry;
  TRectLTRB rect;
};

// The model under test with its surroundings. The order of the members matters: printer and calls
// come before model, because they are built in that order and the model is handed both. The
// callback holds this, so a fixture must stay where it was made.
struct PrintFixture {
  FakePrinterInfo printer;
  std::vector<RenderCall> calls;
  PrintLayoutModel model{printer, [this](TMemoryGraphic& s, int32_t n, int32_t rx, int32_t ry, const TRectLTRB& r) {
                           calls.push_back({n, rx, ry, r});
                           // Stands in for the real rendering with one flat colour, which the test
                           // of the composed box looks for.
                           s.FillRect(r, 0xFF336699, kColourCopy, kAlphaCopy);
                         }};
};

TEST(PrintLayoutModel, SetsUpFromTheSavedSettings) {
  PrintFixture f;
  TPrintSettings s;  // centred, scale 1
  ASSERT_TRUE(f.model.Setup(s, 600, 400, 72));
  EXPECT_TRUE(f.model.Ready());
  // 600 pixels at 72 dpi on a 600 dpi printer: 600 × 600 / 72 = 5000 device pixels.
  EXPECT_DOUBLE_EQ(f.model.W(), 5000);
  EXPECT_NEAR(f.model.H(), 3333.333, 1e-3);
  // The model keeps fractions, here -19.5; nothing is rounded to device pixels as in a print
  // placement.
  EXPECT_DOUBLE_EQ(f.model.X(), (4961 - 5000) / 2.0);
  EXPECT_FALSE(f.model.Repeat);
  EXPECT_NEAR(f.model.NumW.GetValue(), 5000 / 600.0 * 25.4, 1e-3);  // mm
  EXPECT_NEAR(f.model.NumScale.GetValue(), 100, 1e-4);
  // Two measures of the same size: CurrentScale(true) is device pixels per canvas pixel, 8.333,
  // while the field shows the percentage of the natural size, 100.
  EXPECT_NEAR(f.model.CurrentScale(true), 5000 / 600.0, 1e-9);
  EXPECT_FALSE(f.model.PositionEnabled());
  ASSERT_FALSE(f.calls.empty());
  EXPECT_EQ(f.calls.back().samples, 4);

  TPrintSettings placed;
  placed.Centre = false;
  placed.PositionX = 10;
  placed.PositionY = 20;
  placed.Scale = 0.5f;
  placed.RepeatX = 3;
  // Setup again on the same model has to replace the state of the first call, the centring and the
  // single copy included.
  ASSERT_TRUE(f.model.Setup(placed, 600, 400, 72));
  EXPECT_NEAR(f.model.X(), 10 / 25.4 * 600, 1e-3);
  EXPECT_NEAR(f.model.Y(), 20 / 25.4 * 600, 1e-3);
  EXPECT_DOUBLE_EQ(f.model.W(), 2500);
  // No setting says repeat outright; a count above 1 turns it on.
  EXPECT_TRUE(f.model.Repeat);
  EXPECT_EQ(f.calls.back().rx, 3);
  EXPECT_NEAR(f.model.NumX.GetValue(), 10, 1e-4);
  EXPECT_TRUE(f.model.PositionEnabled());
  TPrintSettings stored;
  // The settings survive the round trip through device pixels, within float rounding.
  f.model.StoreSettings(stored);
  EXPECT_EQ(stored.RepeatX, 3);
  EXPECT_EQ(stored.RepeatY, 1);
  EXPECT_FALSE(stored.Centre);
  EXPECT_NEAR(stored.PositionX, 10, 1e-4);
  EXPECT_NEAR(stored.PositionY, 20, 1e-4);
  EXPECT_NEAR(stored.Scale, 0.5, 1e-6);
}

TEST(PrintLayoutModel, ScaleUnitsChangeTheShownValueOnly) {
  PrintFixture f;
  ASSERT_TRUE(f.model.Setup(TPrintSettings{}, 600, 400, 72));
  // The first argument picks the group of fields, 4 for the scale and 2 for the size, and the
  // second the unit. The image stays 5000 wide; the field now shows 5000 / 600 × 100.
  f.model.SetUnit(4, 1);  // PrintLogicalPercent
  EXPECT_NEAR(f.model.NumScale.GetValue(), 833.333, 1e-3);
  EXPECT_DOUBLE_EQ(f.model.W(), 5000);
  f.model.SetUnit(4, 0);
  EXPECT_NEAR(f.model.NumScale.GetValue(), 100, 1e-4);
  TPrintSettings stored;
  f.model.StoreSettings(stored);
  // The stored scale is a share of the natural size, whichever unit the field was showing.
  EXPECT_NEAR(stored.Scale, 1.0, 1e-6);
  // A typed scale sets the size, the height keeping the proportions.
  f.model.NumScale.SetValue(50);
  EXPECT_DOUBLE_EQ(f.model.W(), 2500);
  EXPECT_NEAR(f.model.H(), 1666.667, 1e-3);
  EXPECT_DOUBLE_EQ(f.model.X(), (4961 - 2500) / 2.0);  // re-centred
  // A typed width: the height and the scale follow.
  f.model.NumW.SetValue(25.4f);  // one inch
  EXPECT_NEAR(f.model.W(), 600, 1e-3);
  EXPECT_NEAR(f.model.H(), 400, 1e-3);
  EXPECT_NEAR(f.model.NumH.GetValue(), 400 / 600.0 * 25.4, 1e-3);
  // 600 of the natural 5000 device pixels are 12 %.
  EXPECT_NEAR(f.model.NumScale.GetValue(), 12, 1e-3);
  // The units of the fields: inches.
  f.model.SetUnit(2, 1);
  EXPECT_NEAR(f.model.NumW.GetValue(), 1, 1e-5);
  // The step of the field changes with the unit as well.
  EXPECT_FLOAT_EQ(f.model.NumW.Amount(), 0.1f);
}

TEST(PrintLayoutModel, FitWithRepeatAndCentring) {
  PrintFixture f;
  ASSERT_TRUE(f.model.Setup(TPrintSettings{}, 600, 400, 72));
  f.model.SetRepeat(true);
  f.model.NumRepeatX.SetValue(2);
  // The block of copies is centred, not the first copy: two of 5000 on a paper of 4961 start at
  // -2519.5.
  EXPECT_DOUBLE_EQ(f.model.X(), (4961 - 2 * 5000) / 2.0);  // centre follows the repeat
  f.model.SetCenter(false);
  // Centring was switched off just above, and fit has to switch it on again and lock it, since a
  // fitted image has no position of its own.
  f.model.SetAutoSize(true);
  EXPECT_TRUE(f.model.Center);
  EXPECT_FALSE(f.model.CenterEnabled());
  EXPECT_FALSE(f.model.SizeEnabled());
  // The printable width (4761) holds two copies: 2380.5 each.
  EXPECT_DOUBLE_EQ(f.model.W(), 2380.5);
  // 2380.5 × 400 / 600. Three such rows would fit into the printable height, so the width is the
  // limit.
  EXPECT_DOUBLE_EQ(f.model.H(), 1587);
  // The two copies fill the printable width, so the first one starts at the left margin.
  EXPECT_DOUBLE_EQ(f.model.X(), 100);
  EXPECT_DOUBLE_EQ(f.model.Y(), (7016 - 1587) / 2.0);
  EXPECT_EQ(f.calls.back().rx, 2);
  // Typing a size does nothing while fitting.
  f.model.NumW.SetValue(50);
  EXPECT_DOUBLE_EQ(f.model.W(), 2380.5);
  // Unticking the repeat sets both counts to 1 and fits again.
  f.model.NumRepeatY.SetValue(3);
  f.model.SetRepeat(false);
  EXPECT_FLOAT_EQ(f.model.NumRepeatX.GetValue(), 1);
  EXPECT_FLOAT_EQ(f.model.NumRepeatY.GetValue(), 1);
  EXPECT_DOUBLE_EQ(f.model.W(), 4761);
  // Unticking fit leaves centre on.
  f.model.SetAutoSize(false);
  // Centre was off before fit was ticked, and that earlier state is not brought back.
  EXPECT_TRUE(f.model.Center);
  TPrintSettings stored;
  f.model.StoreSettings(stored);
  EXPECT_FALSE(stored.Fit);
  EXPECT_TRUE(stored.Centre);
}

TEST(PrintLayoutModel, HitTestAndDragging) {
  PrintFixture f;
  TPrintSettings s;
  s.Centre = false;
  s.PositionX = 20;
  s.PositionY = 30;
  s.Scale = 0.5f;
  ASSERT_TRUE(f.model.Setup(s, 600, 400, 72));
  // The page keeps the paper's proportions in the box less 8 pixels.
  EXPECT_EQ(f.model.PageRect(), (TRectLTRB{39, 4, 209, 244}));
  const TRectLTRB r = f.model.ImageRect();
  // The rows pin the borders of the corner handles: 6 pixels outside the left edge still hit and 7
  // miss, 5 outside the right edge hit and 6 miss. Between the handles the inside takes over.
  const struct {
    int32_t x, y;
    uint8_t kind;
  } hits[] = {
      {r.l - 6, r.t - 6, PrintLayoutModel::dkTopLeft},      {r.l + 4, r.t + 4, PrintLayoutModel::dkTopLeft},
      {r.r - 5, r.t - 6, PrintLayoutModel::dkTopRight},     {r.l - 6, r.b - 5, PrintLayoutModel::dkBottomLeft},
      {r.r + 5, r.b + 5, PrintLayoutModel::dkBottomRight},  {r.r + 6, r.b + 5, PrintLayoutModel::dkNone},
      {(r.l + r.r) / 2, (r.t + r.b) / 2, PrintLayoutModel::dkInside}, {r.l - 7, r.t, PrintLayoutModel::dkNone},
  };
  for (const auto& h : hits) EXPECT_EQ(f.model.HitTest(h.x, h.y), h.kind) << h.x << "," << h.y;

  const double x0 = f.model.X(), y0 = f.model.Y();
  const int32_t cx = (r.l + r.r) / 2, cy = (r.t + r.b) / 2;
  // Cleared so that the last call below belongs to the drag and not to Setup.
  f.calls.clear();
  f.model.MouseDown(cx, cy);
  f.model.MouseMove(cx + 10, cy + 5);
  // Device pixels per preview pixel, about 29.2. The page keeps the paper's proportions, so one
  // factor serves both axes.
  const double factor = 4961.0 / 170;
  EXPECT_NEAR(f.model.X(), x0 + 10 * factor, 1e-6);
  EXPECT_NEAR(f.model.Y(), y0 + 5 * factor, 1e-6);
  EXPECT_NEAR(f.model.NumX.GetValue(), (x0 + 10 * factor) / 600 * 25.4, 1e-3);
  ASSERT_FALSE(f.calls.empty());
  // One sample per axis while the mouse is down; the release renders again with four.
  EXPECT_EQ(f.calls.back().samples, 1);
  f.model.MouseUp();
  EXPECT_EQ(f.calls.back().samples, 4);
  EXPECT_EQ(f.model.DragKind(), PrintLayoutModel::dkNone);

  // Centred: the inside no longer hits, a corner does, nothing moves.
  f.model.SetCenter(true);
  const TRectLTRB c = f.model.ImageRect();
  EXPECT_EQ(f.model.HitTest((c.l + c.r) / 2, (c.t + c.b) / 2), PrintLayoutModel::dkNone);
  const double xc = f.model.X();
  f.model.MouseDown(c.l, c.t);
  EXPECT_EQ(f.model.DragKind(), PrintLayoutModel::dkTopLeft);
  f.model.MouseMove(c.l + 30, c.t + 30);
  EXPECT_DOUBLE_EQ(f.model.X(), xc);
  f.model.MouseUp();

  // The box's picture: page white, image drawn inside the page.
  TMemoryGraphic box;
  // The graphic is created without a size, so Compose has to give it one before it paints.
  f.model.Compose(box);
  EXPECT_EQ(box.GetPixel(f.model.PageRect().l + 1, f.model.PageRect().t + 1), 0xFFFFFFFFu);
  // The colour of the fixture's own renderer, which shows that the rendered image reaches the box.
  EXPECT_EQ(box.GetPixel((c.l + c.r) / 2, (c.t + c.b) / 2), 0xFF336699u);
  EXPECT_EQ(box.GetPixel(2, 2), 0xFFC0C0C0u);
}

TEST(PrintLayoutModel, FoldingPanels) {
  PrintFixture f;
  const struct {
    bool image, printer;
    int32_t imageHeight, checkTop, panelTop, panelHeight, client;
  } rows[] = {{true, true, 48, 328, 336, 104, 448},
              {true, false, 48, 328, 336, 14, 358},
              {false, true, 14, 294, 302, 104, 414},
              {false, false, 14, 294, 302, 14, 324}};
  // Folding the image panel takes off 48 - 14 = 34 pixels and moves what lies below it up by as
  // much, 328 to 294. Folding the printer panel takes off 104 - 14 = 90 from the client height
  // alone, 448 to 358. With both folded, 448 - 34 - 90 = 324.
  for (const auto& r : rows) {
    f.model.ShowImageInfo = r.image;
    f.model.ShowPrinterInfo = r.printer;
    const PrintLayoutModel::TFold fold = f.model.Fold();
    EXPECT_EQ(fold.ImagePanelHeight, r.imageHeight);
    EXPECT_EQ(fold.PrinterCheckTop, r.checkTop);
    EXPECT_EQ(fold.PrinterPanelTop, r.panelTop);
    EXPECT_EQ(fold.PrinterPanelHeight, r.panelHeight);
    EXPECT_EQ(fold.ClientHeight, r.client);
  }
}

TEST(PrintLayoutModel, RefusesWhatWouldDivideByNothing) {
  const struct {
    const char* name;
    int32_t width, height, resolution;
    TPrinterInfo info;
    bool present;
  } rows[] = {
      {"no printer", 600, 400, 72, {}, false},
      {"empty canvas", 0, 400, 72, {}, true},
      {"no resolution", 600, 400, 0, {}, true},
      {"paper width 0", 600, 400, 72, {"d", "p", "f", 0, 7016, 0, 0, 100, 100, 600, 600, 2, 0}, true},
      {"paper height 0", 600, 400, 72, {"d", "p", "f", 4961, 0, 0, 0, 100, 100, 600, 600, 2, 0}, true},
      {"dpi x 0", 600, 400, 72, {"d", "p", "f", 4961, 7016, 0, 0, 100, 100, 0, 600, 2, 0}, true},
      {"dpi y 0", 600, 400, 72, {"d", "p", "f", 4961, 7016, 0, 0, 100, 100, 600, 0, 2, 0}, true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // A new fixture for each row, so the model has no earlier successful Setup and no renders to
    // show.
    PrintFixture f;
    f.printer.present = r.present;
    // The rows without printer data of their own keep the fake's working values, so that the row's
    // one bad input is the reason for the refusal.
    if (r.info.DeviceName == "d") f.printer.info = r.info;
    TPrintSettings fit;
    // Fit brings the canvas's sides and the paper into the divisions as well, so the zeros would
    // matter most here.
    fit.Fit = true;
    EXPECT_FALSE(f.model.Setup(fit, r.width, r.height, r.resolution));
    EXPECT_FALSE(f.model.Ready());
    EXPECT_TRUE(f.calls.empty());
  }
}

TEST(PrintLayoutModel, VeryLongCanvasKeepsAUsableSizeRange) {
  PrintFixture f;
  // 200:1 — the shorter side's 10 mm would need 2000 mm for the longer one.
  ASSERT_TRUE(f.model.Setup(TPrintSettings{}, 20000, 100, 600));
  // The upper limit wins: the least width is lowered from 2000 to 1000 mm, and with both limits
  // equal the height is fixed at 1000 / 200 = 5 mm.
  EXPECT_FLOAT_EQ(f.model.NumW.ValueMin(), 1000);
  EXPECT_FLOAT_EQ(f.model.NumW.ValueMax(), 1000);
  EXPECT_FLOAT_EQ(f.model.NumH.ValueMin(), 5);
  EXPECT_FLOAT_EQ(f.model.NumH.ValueMax(), 5);
  // The natural width, 20000 / 600 × 25.4 = 846.7 mm, lies outside that range and is pulled to it.
  EXPECT_FLOAT_EQ(f.model.NumW.GetValue(), 1000);
  EXPECT_LE(f.model.NumScale.ValueMin(), f.model.NumScale.ValueMax());
  // An ordinary canvas keeps its two limits.
  ASSERT_TRUE(f.model.Setup(TPrintSettings{}, 600, 400, 72));
  // The shorter side's 10 mm give 10 × 600 / 400 = 15 for the width, and the longer side's 1000 mm
  // give 666.7 for the height. The narrow range of the long canvas must not linger after the new
  // Setup.
  EXPECT_NEAR(f.model.NumW.ValueMin(), 15, 1e-4);
  EXPECT_NEAR(f.model.NumW.ValueMax(), 1000, 1e-3);
  EXPECT_NEAR(f.model.NumH.ValueMin(), 10, 1e-4);
  EXPECT_NEAR(f.model.NumH.ValueMax(), 1000 / 1.5, 1e-3);
}

}  // namespace
}  // namespace kp
