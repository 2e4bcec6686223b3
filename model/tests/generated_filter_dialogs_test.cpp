// The models of the generating, geometric, stylize, tile, distortion and
// effect filters' dialogs: the record each opens with, what OK stores and
// Cancel does not, the repeat's LoadLast, and each dialog's own rules
// (signs, coupled sizes, per-kind contrast, opacity bytes, the phase in
// radians, the halftone's unticked box, the layer's flag of the moment,
// the noise seeds, the custom sharpen's fixed opening amount).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <vector>

#include "filters/flt4core.h"
#include "filters/adjust.h"
#include "testing/filters/filter_document.h"
#include "testing/raster/fake_host.h"
#include "model/distort_filter_dialogs.h"
#include "model/effect_filter_dialogs.h"
#include "model/geometry_filter_dialogs.h"
#include "model/render_filter_dialogs.h"
#include "model/stylize_filter_dialogs.h"

namespace kp {
namespace {

using testing::BytesOf;

// Opens the filter dialogs' models on a test document, works their controls from code and compares
// the resulting parameter records. A table holds one row per dialog, and a single test takes each
// row through a cancelled, a confirmed and a reopened dialog that share one DialogMemory; the
// other tests cover rules the table cannot express. Dialog() stands in for the user's session. The
// fake clock supplies both the quiet time that delayed previews wait for and the noise seeds, so
// it is set to this fixed time before each opening and each repeat of the table.
constexpr uint32_t kOpenTime = 5000;

// Copies the record out as raw bytes through the base class, so one test can compare records of
// different types. Equality is therefore stricter than ==: even the sign of a zero counts.
std::vector<uint8_t> RawRecordOf(const TFilterDialogModel& model) {
  const auto* p = static_cast<const uint8_t*>(model.GetParams());
  return {p, p + model.GetParamsSize()};
}

// One dialog's script and its expected records. The confirmed record is used three times: for the
// model after act, for what OK hands out, and for what the repeat loads. The reopening record is
// separate because some dialogs start afresh although the repeat remembers.
struct GeneratedDialogRow {
  const char* name;
  std::function<std::unique_ptr<TFilterDialogModel>(DialogMemory&, IClock*)> make;
  std::vector<uint8_t> opening;
  std::function<void(TFilterDialogModel&)> act;
  std::vector<uint8_t> confirmed;
  std::vector<uint8_t> reopening;
  // Takes the run object as well, since some loaders need the document to fill their record.
  std::function<std::vector<uint8_t>(const DialogMemory&, const CFlt4Core&)> loadLast;
  bool openingPreview = true;  // the preview box as the dialog opens
};

// Makes a new model for each dialog, so whatever survives from one to the next must have gone
// through the memory.
template <class Model>
std::function<std::unique_ptr<TFilterDialogModel>(DialogMemory&, IClock*)> MakerOf() {
  return [](DialogMemory& m, IClock* c) { return std::make_unique<Model>(m, c); };
}
// The loader is a template argument, so a row names its function and needs no lambda of its own.
// The run object is ignored here.
template <class Record, bool (*Load)(const DialogMemory&, Record&)>
std::function<std::vector<uint8_t>(const DialogMemory&, const CFlt4Core&)> LoaderOf() {
  return [](const DialogMemory& m, const CFlt4Core&) {
    Record r;
    // The table's test also loads before any OK, so a loader has to succeed on a fresh memory and
    // give its default values.
    EXPECT_TRUE(Load(m, r));
    return BytesOf(r);
  };
}
// The same for loaders that read the document too, as for a layer's size or its flag.
template <class Record, bool (*Load)(const DialogMemory&, Record&, const CFlt4Core&)>
std::function<std::vector<uint8_t>(const DialogMemory&, const CFlt4Core&)> RunLoaderOf() {
  return [](const DialogMemory& m, const CFlt4Core& run) {
    Record r;
    EXPECT_TRUE(Load(m, r, run));
    return BytesOf(r);
  };
}
// The cast is unchecked: a row's act must name the same model as its MakerOf, or the calls land in
// an object of another type.
template <class Model>
Model& AsModel(TFilterDialogModel& m) {
  return static_cast<Model&>(m);
}

// The tool window of the fixture: 0xFF102030 and 0xFFC0B0A0.
std::vector<GeneratedDialogRow> GeneratedDialogRows() {
  std::vector<GeneratedDialogRow> rows;
  {
    SFltCloudRock opening;
    opening.Color2 = 0xFFC0B0A0u;
    opening.Color1 = 0xFF102030u;
    opening.Seed = kOpenTime;
    opening.TileWidth = opening.TileHeight = 64;  // the layer's size caps 256
    SFltCloudRock confirmed = opening;
    // Set as 32.5 below: the half goes up to 33, where rounding to even would give 32.
    confirmed.TileWidth = 33;
    confirmed.Contrast = 250;
    confirmed.Softness = 10;
    rows.push_back({"clouds and rock", MakerOf<TCloudsModel>(), BytesOf(opening),
                    [](TFilterDialogModel& m) {
                      auto& d = AsModel<TCloudsModel>(m);
                      // The kind is chosen first because each kind has its own contrast and
                      // softness applies to rock; a contrast set before this would belong to the
                      // clouds. In the expected record the switch shows through the softness
                      // alone.
                      d.SelectKind(TCloudsModel::kRock);
                      d.Softness.Num.SetValue(10);
                      d.TileWidth.Num.SetValue(32.5f);
                      d.Contrast.Num.SetValue(250);
                    },
                    BytesOf(confirmed), BytesOf(confirmed), RunLoaderOf<SFltCloudRock, LoadLastClouds4>()});
  }
  {
    SFltPlasma opening;
    opening.Seed = kOpenTime;
    // The seed is carried over from the opening record, as working these controls must not draw a
    // new one.
    SFltPlasma confirmed = opening;
    confirmed.Monochrome = 1;
    confirmed.Roughness = 128;  // 50 % × 256 / 100
    confirmed.BlendMode = 3;
    confirmed.Opacity = 76;  // 30 % × 255 / 100 = 76.5, halves to even
    rows.push_back({"plasma", MakerOf<TPlasmaModel>(), BytesOf(opening),
                    [](TFilterDialogModel& m) {
                      auto& d = AsModel<TPlasmaModel>(m);
                      d.SelectMonochrome(true);
                      d.Contrast.Num.SetValue(50);
                      d.SelectBlendMode(3);
                      d.Opacity.Num.SetValue(30);
                    },
                    BytesOf(confirmed), BytesOf(confirmed), LoaderOf<SFltPlasma, LoadLastPlasma4>()});
  }
  {
    SFltRotate opening;
    // The record holds the negated angle, and a negated zero is −0.0. It equals 0.0 as a number
    // but has other bytes, and the comparison is by bytes.
    opening.Angle = -0.0f;
    SFltRotate confirmed;
    confirmed.Angle = 160;  // 200 wraps to −160, negated
    // Reopens with the opening record: the repeat still turns by 160, but a new dialog starts from
    // no rotation.
    rows.push_back({"rotate", MakerOf<TRotateModel>(), BytesOf(opening),
                    [](TFilterDialogModel& m) { AsModel<TRotateModel>(m).Angle.Num.SetValue(200); },
                    BytesOf(confirmed), BytesOf(opening), RunLoaderOf<SFltRotate, LoadLastRotate4>()});
  }
  {
    SFltDifuse opening;
    opening.Seed = kOpenTime;
    // Seed stays at kOpenTime through OK and the repeat because the fixture puts the clock back
    // each time.
    SFltDifuse confirmed = opening;
    confirmed.Radius = 7;
    confirmed.Mode = 2;
    confirmed.Radial = 1;
    rows.push_back({"diffuse", MakerOf<TDifuseModel>(), BytesOf(opening),
                    [](TFilterDialogModel& m) {
                      auto& d = AsModel<TDifuseModel>(m);
                      d.Radius.Num.SetValue(7);
                      d.SelectMode(2);
                      d.CheckClicked(d.Radial, true);
                    },
                    BytesOf(confirmed), BytesOf(confirmed), RunLoaderOf<SFltDifuse, LoadLastDifuse4>()});
  }
  {
    SFltEmboss opening;  // the dialog shows 120, the record −120
    SFltEmboss confirmed;
    // Like the rotation: 200 wraps to −160 and the record takes the opposite sign.
    confirmed.Angle = 160;
    confirmed.Height = 2.5f;
    confirmed.Amount = 250;
    rows.push_back({"emboss", MakerOf<TEmbossModel>(), BytesOf(opening),
                    [](TFilterDialogModel& m) {
                      auto& d = AsModel<TEmbossModel>(m);
                      d.Angle.Num.SetValue(200);
                      d.Height.Num.SetValue(2.5f);
                      d.Amount.Num.SetValue(250);
                    },
                    BytesOf(confirmed), BytesOf(confirmed), LoaderOf<SFltEmboss, LoadLastEmboss4>()});
  }
  {
    SFltTile opening;
    // The first two colours come from the tool window with full opacity in the top byte; the
    // opacity control of a colour changes that byte alone.
    opening.Colors[0] = 0xFF102030u;
    opening.Colors[1] = 0xFFC0B0A0u;
    SFltTile confirmed = opening;
    confirmed.Shape = 0;
    confirmed.ThirdColor = 1;
    confirmed.Size = 100;
    confirmed.Colors[0] = 0x80102030u;  // 50 % gives 128
    confirmed.Colors[2] = 0xFF123456u;
    rows.push_back({"tiles", MakerOf<TTilesModel>(), BytesOf(opening),
                    [](TFilterDialogModel& m) {
                      auto& d = AsModel<TTilesModel>(m);
                      d.SelectSquares(false);
                      d.Size.Num.SetValue(100);
                      d.Opacity[0].Num.SetValue(50);
                      // The colour is given without opacity; the record adds 0xFF from the third
                      // opacity, which is still at 100 %.
                      d.SetColor(2, 0x123456);
                      d.CheckClicked(d.ThirdColor, true);
                    },
                    BytesOf(confirmed), BytesOf(confirmed), LoaderOf<SFltTile, LoadLastTiles4>()});
  }
  {
    SFltPolar opening, confirmed;
    confirmed.Mode = 1;
    rows.push_back({"polar coordinates", MakerOf<TPolarModel>(), BytesOf(opening),
                    [](TFilterDialogModel& m) { AsModel<TPolarModel>(m).SelectMode(1); }, BytesOf(confirmed),
                    BytesOf(confirmed), RunLoaderOf<SFltPolar, LoadLastPolarCoordinates4>()});
  }
  {
    SFltWave opening;
    SFltWave confirmed;
    confirmed.HorizontalCount = 5;
    confirmed.VerticalStrength = 40;
    // The comparison is by bytes, so this has to be the very float the model computes: worked out
    // in double, then narrowed, about 1.5707964.
    confirmed.Phase = static_cast<float>(90 * std::numbers::pi / 180);
    rows.push_back({"wave", MakerOf<TWaveModel>(), BytesOf(opening),
                    [](TFilterDialogModel& m) {
                      auto& d = AsModel<TWaveModel>(m);
                      d.HorizontalCount.Num.SetValue(5);
                      d.VerticalStrength.Num.SetValue(40);
                      d.Phase.Num.SetValue(90);
                    },
                    BytesOf(confirmed), BytesOf(confirmed), LoaderOf<SFltWave, LoadLastWave4>()});
  }
  {
    SFltTwirl opening, confirmed;
    // Passes through as it is: a twirl may go beyond half a turn, so there is no wrap to 60 and no
    // change of sign.
    confirmed.Angle = -300;
    rows.push_back({"twirl", MakerOf<TTwirlModel>(), BytesOf(opening),
                    [](TFilterDialogModel& m) { AsModel<TTwirlModel>(m).Angle.Num.SetValue(-300); },
                    BytesOf(confirmed), BytesOf(confirmed), LoaderOf<SFltTwirl, LoadLastTwirl4>()});
  }
  {
    SFltHalftone opening;
    opening.Dot = 8;
    opening.RedAngle = 18;
    opening.GreenAngle = 72;
    opening.BlueAngle = 0;
    // Not copied from the opening record, so the untouched green angle has to be written out again
    // as 72.
    SFltHalftone confirmed;
    confirmed.Dot = 13;            // 12.5 halves away from zero
    confirmed.RedAngle = -170;     // 190 wraps
    confirmed.GreenAngle = 72;
    confirmed.BlueAngle = -45;
    // The trailing false is openingPreview: this dialog opens with its box unticked.
    rows.push_back({"halftone", MakerOf<THalftoneModel>(), BytesOf(opening),
                    [](TFilterDialogModel& m) {
                      auto& d = AsModel<THalftoneModel>(m);
                      d.Diameter.Num.SetValue(12.5f);
                      d.Angles[0].Num.SetValue(190);
                      d.Angles[2].Num.SetValue(-45);
                    },
                    BytesOf(confirmed), BytesOf(confirmed), LoaderOf<SFltHalftone, LoadLastColorHalftone4>(), false});
  }
  {
    SFltMosaic opening;
    opening.Cell = 16;
    // 400 is asked for below and is held at the top of the range.
    SFltMosaic confirmed;
    confirmed.Cell = 255;  // beyond the range
    rows.push_back({"mosaic", MakerOf<TMosaicModel>(), BytesOf(opening),
                    [](TFilterDialogModel& m) { AsModel<TMosaicModel>(m).Cell.Num.SetValue(400); },
                    BytesOf(confirmed), BytesOf(confirmed), RunLoaderOf<SFltMosaic, LoadLastMosaic4>()});
  }
  {
    SFltMedian opening;
    opening.Radius = 8;
    // KeepAlpha stays at its default here; a test further down turns the layer's flag on.
    SFltMedian confirmed;
    confirmed.Radius = 3;  // 2.5 + 0.5 truncated
    rows.push_back({"median", MakerOf<TMedianModel>(), BytesOf(opening),
                    [](TFilterDialogModel& m) { AsModel<TMedianModel>(m).Radius.Num.SetValue(2.5f); },
                    BytesOf(confirmed), BytesOf(confirmed), RunLoaderOf<SFltMedian, LoadLastMedian4>()});
  }
  {
    SFltNoise opening;
    opening.Amount = 1;
    opening.Seed = kOpenTime;
    // Amount and the grey flag change, the seed does not: moving the controls must keep the noise
    // pattern.
    SFltNoise confirmed = opening;
    confirmed.Amount = 200;
    confirmed.Gray = 1;
    rows.push_back({"noise", MakerOf<TNoiseModel>(), BytesOf(opening),
                    [](TFilterDialogModel& m) {
                      auto& d = AsModel<TNoiseModel>(m);
                      d.Amount.Num.SetValue(200);
                      d.CheckClicked(d.Monochrome, true);
                    },
                    BytesOf(confirmed), BytesOf(confirmed), LoaderOf<SFltNoise, LoadLastNoise4>()});
  }
  {
    SFltSharpCustom opening;
    opening.Amount = 0.3f;
    SFltSharpCustom confirmed;
    confirmed.Amount = 0.75f;  // unrounded
    // Reopens at 0.3 although 0.75 was confirmed; the repeat is what uses the 0.75.
    rows.push_back({"custom sharpen", MakerOf<TSharpenCustomModel>(), BytesOf(opening),
                    [](TFilterDialogModel& m) { AsModel<TSharpenCustomModel>(m).Amount.Num.SetValue(0.75f); },
                    BytesOf(confirmed), BytesOf(opening),
                    LoaderOf<SFltSharpCustom, LoadLastSharpenCustom4>()});
  }
  return rows;
}

class GeneratedDialogModels : public testing::FilterDocument {
 protected:
  void SetUp() override {
    FilterDocument::SetUp();
    paperView.SetClientSize(64, 64);
  }
  // One dialog on a fresh run object opened at kOpenTime; act inside; OK
  // or Cancel after the quiet time.
  bool Dialog(TFilterDialogModel& model, const std::function<void(CFlt4Core&)>& act, bool ok,
              std::vector<uint8_t>& out) {
    // A new run object for each dialog, as a preview belongs to one opening.
    CFlt4Core run(*paper, TCommandContext::Interactive(*flow), 0, Flt4Nega);
    host.clock.now = kOpenTime;
    // Filled with a marker byte, so a test can tell a buffer that Cancel left alone from one that
    // was written with zeros.
    out.assign(model.GetParamsSize(), 0xEE);
    // The callback takes the place of the modal loop: it runs with the model already set up, and
    // its result decides between OK and Cancel.
    return RunFilterDialogModel(model, run, out.data(), [&] {
      model.FormShow();
      act(run);
      // Moves past the quiet time and ticks once, so that an edit still waiting for its preview is
      // dealt with before the dialog closes.
      host.clock.now += 1000;
      model.TimerTick();
      // Back to the opening time, so that a seed taken from the clock after this point is still
      // the expected one.
      host.clock.now = kOpenTime;
      return ok;
    });
  }
  // Sets the clock before loading, since loaders of seeded filters read it; the seed in the
  // expected records is kOpenTime.
  std::vector<uint8_t> LoadLast(const GeneratedDialogRow& row, const DialogMemory& memory) {
    CFlt4Core run(*paper, TCommandContext::Interactive(*flow), 0, Flt4Nega);
    host.clock.now = kOpenTime;
    return row.loadLast(memory, run);
  }
};

TEST_F(GeneratedDialogModels, ControlsRecordOpeningValuesAndLastValues) {
  for (const GeneratedDialogRow& row : GeneratedDialogRows()) {
    SCOPED_TRACE(row.name);
    DialogMemory memory;
    // Taken before any dialog has run: the state that Cancel has to leave behind.
    const std::vector<uint8_t> initialLast = LoadLast(row, memory);
    std::vector<uint8_t> out;
    {
      // First dialog: the controls are worked and then cancelled. It checks the opening record,
      // the changed one, and that neither the caller's buffer nor the memory took anything over.
      auto model = row.make(memory, &host.clock);
      EXPECT_FALSE(Dialog(
          *model,
          [&](CFlt4Core&) {
            EXPECT_EQ(RawRecordOf(*model), row.opening);
            EXPECT_EQ(model->PreviewChecked(), row.openingPreview);
            row.act(*model);
            // Checked before the clock moves: the record follows the controls at once, and only
            // the preview waits.
            EXPECT_EQ(RawRecordOf(*model), row.confirmed);
          },
          false, out));
      EXPECT_EQ(out, std::vector<uint8_t>(out.size(), 0xEE));
      EXPECT_EQ(LoadLast(row, memory), initialLast) << "Cancel stores nothing";
    }
    {
      // Second dialog, on the same memory: the same edits, this time confirmed. The preview box is
      // cleared as well, so that the third dialog can show whether its state was kept.
      auto model = row.make(memory, &host.clock);
      EXPECT_TRUE(Dialog(
          *model,
          [&](CFlt4Core&) {
            row.act(*model);
            model->SetPreviewChecked(false);
          },
          true, out));
      EXPECT_EQ(out, row.confirmed);
      EXPECT_EQ(LoadLast(row, memory), row.confirmed);
    }
    {
      // Third dialog: nothing is touched, as its opening state alone shows what OK stored. It is
      // cancelled, and the result is not needed.
      auto model = row.make(memory, &host.clock);
      Dialog(
          *model,
          [&](CFlt4Core&) {
            EXPECT_EQ(RawRecordOf(*model), row.reopening);
            EXPECT_FALSE(model->PreviewChecked()) << "the box keeps its last state";
          },
          false, out);
    }
  }
}

TEST_F(GeneratedDialogModels, SeedsComeFromTheClockOnOpenRecreateAndEveryRepeat) {
  DialogMemory memory;
  std::vector<uint8_t> out;
  TCloudsModel clouds(memory, &host.clock);
  Dialog(
      clouds,
      [&](CFlt4Core&) {
        EXPECT_EQ(clouds.Params().Seed, kOpenTime);
        // A time unlike the opening one, so the new seed cannot be mistaken for the old.
        host.clock.now = 777;
        clouds.PressRecreate();
        EXPECT_EQ(clouds.Params().Seed, 777u);
        EXPECT_FALSE(clouds.TimerEnabled()) << "a new seed previews at once";
      },
      false, out);
  TPlasmaModel plasma(memory, &host.clock);
  Dialog(
      plasma,
      [&](CFlt4Core&) {
        host.clock.now = 778;
        plasma.PressRecreate();
        EXPECT_EQ(plasma.Params().Seed, 778u);
      },
      false, out);
  TDifuseModel difuse(memory, &host.clock);
  Dialog(
      difuse,
      [&](CFlt4Core&) {
        host.clock.now = 779;
        difuse.PressRecreate();
        EXPECT_EQ(difuse.Params().Seed, 779u);
      },
      false, out);
  CFlt4Core run(*paper, TCommandContext::Interactive(*flow), 0, Flt4Nega);
  // None of the three was confirmed, and the dialogs last used other times, so 4242 can come only
  // from the clock at the moment of loading.
  host.clock.now = 4242;
  SFltCloudRock rock;
  SFltPlasma plasmaRecord;
  SFltDifuse difuseRecord;
  LoadLastClouds4(memory, rock, run);
  LoadLastPlasma4(memory, plasmaRecord);
  LoadLastDifuse4(memory, difuseRecord, run);
  EXPECT_EQ(rock.Seed, 4242u);
  EXPECT_EQ(plasmaRecord.Seed, 4242u);
  EXPECT_EQ(difuseRecord.Seed, 4242u);
}

// Switches between the kinds and back, then cancels, to tell the two stores apart: the contrasts
// are kept as the user goes, the rest on OK.
TEST_F(GeneratedDialogModels, CloudsKeepOneContrastPerKindEvenWhenCancelled) {
  DialogMemory memory;
  std::vector<uint8_t> out;
  TCloudsModel model(memory, &host.clock);
  Dialog(
      model,
      [&](CFlt4Core&) {
        EXPECT_FALSE(model.SoftnessEnabled());
        // Set while clouds are chosen; it must be back when the user returns from rock.
        model.Contrast.Num.SetValue(300);
        model.SelectKind(TCloudsModel::kRock);
        EXPECT_TRUE(model.SoftnessEnabled());
        EXPECT_EQ(model.Contrast.Value(), 100) << "rock's own contrast";
        EXPECT_EQ(model.Params().Softness, 50);
        model.Contrast.Num.SetValue(40);
        model.SelectKind(TCloudsModel::kClouds);
        EXPECT_EQ(model.Contrast.Value(), 300);
        EXPECT_EQ(model.Params().Softness, 0) << "clouds have none";
        model.PressDefaults();
        EXPECT_EQ(model.Contrast.Value(), 100);
        // Without wrap-around the tile size has no choice left: the size controls are disabled and
        // the tile takes the layer's 64.
        model.CheckClicked(model.WrapAround, false);
        EXPECT_FALSE(model.SizeEnabled());
        EXPECT_EQ(model.Params().TileWidth, 64) << "one tile covers the layer";
      },
      false, out);
  // These are the contrasts set before each change of kind, 300 for clouds and 40 for rock. The
  // 100 from the defaults button is not among them, and the kind and the wrap-around box keep
  // their stored state, as the dialog was cancelled.
  EXPECT_EQ(memory.Clouds.Contrast[0], 300);
  EXPECT_EQ(memory.Clouds.Contrast[1], 40);
  EXPECT_FALSE(memory.Clouds.Rock);
  EXPECT_TRUE(memory.Clouds.WrapAround);
}

TEST_F(GeneratedDialogModels, TilesShowTheToolColoursAndTheLastThirdColour) {
  DialogMemory memory;
  // The stored first colour is there to be overruled: the tool window's primary colour must win,
  // while the third colour has no tool to come from and is taken from the memory.
  memory.Tiles.Colors[0] = 0x111111;
  memory.Tiles.Colors[2] = 0x333333;
  memory.Tiles.Opacities[1] = 128;
  memory.Tiles.ThirdColor = true;
  ui.primary = 0xFFABCDEFu;
  std::vector<uint8_t> out;
  TTilesModel model(memory, &host.clock);
  Dialog(
      model,
      [&](CFlt4Core&) {
        EXPECT_EQ(model.Params().Colors[0], 0xFFABCDEFu);
        EXPECT_EQ(model.Params().Colors[1], 0x80C0B0A0u) << "128 shows as 50.2 % and stays 128";
        EXPECT_EQ(model.Params().Colors[2], 0xFF333333u);
        EXPECT_TRUE(model.ThirdColorEnabled());
        model.CheckClicked(model.ThirdColor, false);
        EXPECT_FALSE(model.ThirdColorEnabled());
        EXPECT_EQ(model.Params().ThirdColor, 0);
      },
      false, out);
  // The percentage is scaled by 255 and rounded: 1 % is 2.55 and gives 3, 50 % is 127.5 and gives
  // 128, 99.9 % is 254.745 and gives 255.
  const std::pair<float, uint8_t> opacities[] = {{0, 0}, {1, 3}, {50, 128}, {99.9f, 255}, {100, 255}};
  for (const auto& [percent, byte] : opacities) EXPECT_EQ(PercentToOpacityByte(percent), byte) << percent;
}

TEST_F(GeneratedDialogModels, ScaleCouplesItsSidesMirrorsAndResets) {
  DialogMemory memory;
  std::vector<uint8_t> out;
  TScaleModel model(memory, &host.clock);
  EXPECT_TRUE(Dialog(
      model,
      [&](CFlt4Core& run) {
        const int32_t w = run.AffectedRect().r - run.AffectedRect().l;
        const int32_t h = run.AffectedRect().b - run.AffectedRect().t;
        ASSERT_EQ(model.SourceWidth(), w);
        EXPECT_EQ(model.Params().Width, w);
        EXPECT_EQ(model.Params().Height, h);
        // Two limits, the smaller wins: 16 times the source, matching the 1600 % below, or 10000
        // pixels. A width of 64 would allow 1024.
        EXPECT_EQ(model.Width.ValueMax(), std::min(10000, w * 16));
        EXPECT_EQ(model.WidthPercent.Num.ValueMax(), 1600);
        // Fixed aspect: the other side follows the percentage.
        model.WidthPercent.Num.SetValue(50);
        // The pixel control holds the unrounded product, so an odd width shows its half.
        EXPECT_EQ(model.Width.GetValue(), w * 0.5f);
        EXPECT_EQ(model.HeightPercent.Value(), 50);
        EXPECT_EQ(model.Height.GetValue(), h * 0.5f);
        // Now from the other end: a height typed in pixels sets its percentage, and the fixed
        // aspect carries the 200 % over to the width.
        model.Height.SetValue(static_cast<float>(h * 2));
        EXPECT_EQ(model.HeightPercent.Value(), 200);
        EXPECT_EQ(model.WidthPercent.Value(), 200);
        EXPECT_EQ(model.Params().Width, w * 2);
        // The per-cent edit being typed into is not rewritten.
        model.SetPercentFocus(0, true);
        // By itself this would mean 100 %, but the width's percentage has the focus and keeps its
        // 200, and the height's stays at 200 with it.
        model.Width.SetValue(static_cast<float>(w));
        EXPECT_EQ(model.WidthPercent.Value(), 200);
        EXPECT_EQ(model.HeightPercent.Value(), 200);
        model.SetPercentFocus(0, false);
        // Free aspect: the sides part.
        model.FixedAspect = false;
        model.Width.SetValue(static_cast<float>(w * 3));
        EXPECT_EQ(model.WidthPercent.Value(), 300);
        EXPECT_EQ(model.HeightPercent.Value(), 200);
        model.CheckClicked(model.MirrorH, true);
        // Mirroring is the sign of the size: three times the width, negated, with the height left
        // as it was.
        EXPECT_EQ(model.Params().Width, -3 * w);
        EXPECT_EQ(model.Params().Height, 2 * h);
        // Reset has to undo all of it: the sizes, the mirroring and the freed aspect.
        model.PressReset();
        EXPECT_TRUE(model.FixedAspect);
        EXPECT_FALSE(model.MirrorH);
        EXPECT_EQ(model.Params().Width, w);
        EXPECT_EQ(model.Params().Height, h);
        model.FixedAspect = false;
        // The aspect is free here, so the width stays at 100 % and the stored pair is 100 and −25,
        // the minus standing for the vertical mirroring.
        model.HeightPercent.Num.SetValue(25);
        model.CheckClicked(model.MirrorV, true);
      },
      true, out));
  EXPECT_EQ(memory.Scale.WidthPercent, 100);
  EXPECT_EQ(memory.Scale.HeightPercent, -25);
  EXPECT_TRUE(memory.Scale.FixedAspect) << "OK always stores a fixed aspect";
  CFlt4Core run(*paper, TCommandContext::Interactive(*flow), 0, Flt4Nega);
  SFltScale last;
  ASSERT_TRUE(LoadLastScale4(memory, last, run));
  const int32_t h = run.AffectedRect().b - run.AffectedRect().t;
  // The memory holds percentages, so the repeat works out its pixels from the area it is run on. A
  // height of 64 would give −16; halves go to the even number.
  EXPECT_EQ(last.Height, -static_cast<int32_t>(std::nearbyint(h * 0.25)));
  // The next dialog opens at 100 % without mirroring.
  TScaleModel again(memory, &host.clock);
  Dialog(
      again,
      [&](CFlt4Core&) {
        EXPECT_EQ(again.HeightPercent.Value(), 100);
        EXPECT_FALSE(again.MirrorV);
        EXPECT_GT(again.Params().Height, 0);
      },
      false, out);
}

// Selecting −1 leaves no mode chosen. The record's mode is an unsigned byte, so −1 is kept as 255
// and comes back as 255 from the repeat.
TEST_F(GeneratedDialogModels, PolarWithNoModeChosenRecords255) {
  DialogMemory memory;
  std::vector<uint8_t> out;
  TPolarModel model(memory, &host.clock);
  EXPECT_TRUE(Dialog(model, [&](CFlt4Core&) { model.SelectMode(-1); }, true, out));
  EXPECT_EQ(out[0], 255);
  SFltPolar last;
  CFlt4Core run(*paper, TCommandContext::Interactive(*flow), 0, Flt4Nega);
  LoadLastPolarCoordinates4(memory, last, run);
  EXPECT_EQ(last.Mode, 255);
}

TEST_F(GeneratedDialogModels, WavePhaseTurnsBetweenDegreesAndRadians) {
  // Degrees set and radians expected: −180 stays at that end of the range instead of turning into
  // +180, and 270 wraps to −90.
  const std::pair<float, float> phases[] = {{90, 1.5707964f}, {-180, -3.1415927f}, {270, -1.5707964f}};
  for (const auto& phase : phases) {
    const float degrees = phase.first, radians = phase.second;
    DialogMemory memory;
    std::vector<uint8_t> out;
    TWaveModel model(memory, &host.clock);
    ASSERT_TRUE(Dialog(model, [&](CFlt4Core&) { model.Phase.Num.SetValue(degrees); }, true, out));
    EXPECT_FLOAT_EQ(model.Params().Phase, radians) << degrees;
    EXPECT_FLOAT_EQ(memory.Wave.Phase, radians);
    TWaveModel again(memory, &host.clock);
    // The expected value is turned back from the radians, so the 270 case must reopen as −90. The
    // tolerance allows for what the float loses on the way to radians and back.
    Dialog(
        again, [&](CFlt4Core&) { EXPECT_NEAR(again.Phase.Value(), radians * 180 / std::numbers::pi, 1e-3); },
        false, out);
  }
}

TEST_F(GeneratedDialogModels, CustomKernelRoundTripsWeightsDivisorAndOffset) {
  DialogMemory memory;
  SFltCustomKernel factory;
  CustomKernelDefault(factory);
  TCustomModel model(memory, &host.clock);
  CFlt4Core run(*paper, TCommandContext::Interactive(*flow), 0, Flt4Nega);
  // Called directly instead of through Dialog(), as no buffer is asked for here: the result is
  // read from the model's kernel and the memory.
  ASSERT_TRUE(RunFilterDialogModel(model, run, nullptr, [&] {
    EXPECT_EQ(model.Params().Count, 1);
    EXPECT_EQ(model.Params().ElementSize, SFltCustomKernel::kSize);
    EXPECT_EQ(model.Kernel().ToBytes(), factory.ToBytes()) << "the factory kernel at first";
    model.FormShow();
    model.Weights[0].SetValue(12.5f);
    model.Weights[24].SetValue(-2000);  // beyond the range
    model.Divisor.SetValue(0);
    model.Offset.SetValue(-7);
    EXPECT_TRUE(model.TimerEnabled()) << "every cell waits for the quiet time";
    EXPECT_TRUE(model.ParamsChanged());
    // Cell 12 goes back to its factory value, so the expected kernel below starts from the factory
    // one and leaves that cell alone.
    model.Weights[12].ResetToDefault();
    return true;
  }));
  SFltCustomKernel want = factory;
  // Rounded and held in range: 12.5 goes up to 13, −2000 stops at −999, and a divisor of 0 becomes
  // 1, which keeps it usable as a divisor.
  want.Weights[0] = 13;
  want.Weights[24] = -999;
  want.Divisor = 1;
  want.Offset = -7;
  EXPECT_EQ(model.Kernel().ToBytes(), want.ToBytes());
  SFltParamArray last;
  ASSERT_TRUE(LoadLastCustom4(memory, last));
  SFltCustomKernel lastKernel;
  // The repeat's record is a general array of elements, so the kernel has to be unpacked from it
  // before it can be compared.
  ASSERT_TRUE(ReadPayloadElement(last, lastKernel));
  EXPECT_EQ(lastKernel.ToBytes(), want.ToBytes());
  TCustomModel again(memory, &host.clock);
  CFlt4Core run2(*paper, TCommandContext::Interactive(*flow), 0, Flt4Nega);
  ASSERT_TRUE(again.Setup(&run2));
  EXPECT_EQ(again.Weights[0].GetValue(), 13);
  EXPECT_EQ(again.Offset.GetValue(), -7);
  // Setup() was called by hand, without RunFilterDialogModel around it, so the test ends the
  // preview itself.
  run2.EndPreview(true);
}

TEST_F(GeneratedDialogModels, HalftoneOpensUntickedAndMeasuresTheBoxAgainstTheRememberedState) {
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
          // The box opens unticked in both passes. Against a remembered tick that counts as a
          // change; against a remembered empty box it does not.
          EXPECT_EQ(model.ParamsChanged(), remembered) << "nothing but the box differs";
          model.SetPreviewChecked(true);
          EXPECT_FALSE(model.ParamsChanged());
        },
        true, out));
    // The box was ticked before OK, so both passes store a tick, whatever was remembered before.
    EXPECT_TRUE(memory.Halftone.Preview);
  }
}

TEST_F(GeneratedDialogModels, MosaicAndMedianCarryTheLayersFlagOfTheMoment) {
  for (const bool protect : {false, true}) {
    SCOPED_TRACE(protect);
    // The flag is set before the dialogs open, so the record at OK carries this state.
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
    // The flag was flipped after OK. A repeat that reused the stored record would give the old
    // value; the expected ones below are the opposite of those above.
    CFlt4Core run(*paper, TCommandContext::Interactive(*flow), 0, Flt4Nega);
    SFltMosaic lastMosaic;
    SFltMedian lastMedian;
    ASSERT_TRUE(LoadLastMosaic4(memory, lastMosaic, run));
    ASSERT_TRUE(LoadLastMedian4(memory, lastMedian, run));
    EXPECT_EQ(lastMosaic.KeepAlpha, protect ? 0 : 1);
    EXPECT_EQ(lastMedian.KeepAlpha, protect ? 0 : 1);
  }
  Layer().ProtectAlpha = false;
}

TEST_F(GeneratedDialogModels, NoiseSeedsOnOpenOnRecreateAndOnEveryRepeat) {
  DialogMemory memory;
  std::vector<uint8_t> out;
  TNoiseModel model(memory, &host.clock);
  ASSERT_TRUE(Dialog(
      model,
      [&](CFlt4Core&) {
        EXPECT_EQ(model.Params().Seed, kOpenTime);
        // 811 differs from the opening time and from the two times used for the repeats, so each
        // seed below names its source.
        host.clock.now = 811;
        model.PressRecreate();
        EXPECT_EQ(model.Params().Seed, 811u);
        EXPECT_FALSE(model.TimerEnabled()) << "a new seed previews at once";
        model.CheckClicked(model.Monochrome, true);
        EXPECT_FALSE(model.TimerEnabled()) << "so does the monochrome box";
        // Done last, because it starts the timer that the two checks before it need to find idle.
        model.Amount.Num.SetValue(30);
        EXPECT_TRUE(model.TimerEnabled()) << "the amount waits for the quiet time";
      },
      true, out));
  EXPECT_EQ(model.Params().Seed, 811u) << "the run draws the noise the preview showed";
  host.clock.now = 912;
  SFltNoise first, second;
  ASSERT_TRUE(LoadLastNoise4(memory, first));
  host.clock.now = 913;
  ASSERT_TRUE(LoadLastNoise4(memory, second));
  EXPECT_EQ(first.Seed, 912u);
  EXPECT_EQ(second.Seed, 913u) << "every repeat draws new noise";
  // Amount and grey come from the memory as confirmed; the seed is the part that is new for each
  // repeat.
  EXPECT_EQ(first.Amount, 30);
  EXPECT_EQ(first.Gray, 1);
}

}  // namespace
}  // namespace kp
