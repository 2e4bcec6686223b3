// The dialogs of the generating, geometric, stylize, tile, distortion and
// effect filters offscreen, through the filter commands: the scripted runner
// types and clicks into the form and presses OK or Cancel; the recorded
// packet replays on the start to the same pixels.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <numbers>
#include <vector>

#include "dialogs/filter_ui_dialogs.h"
#include "dialogs/generated_filter_dialogs.h"
#include "dialogs/levels_dialogs.h"
#include "dialogs/preview_frame_widget.h"
#include "filters/filter_commands.h"
#include "raster/language.h"
#include "raster/texts.h"
#include "testing/filters/filter_document.h"
#include "testing/widgets/scripted_runner.h"
#include "widgets/levels_trackbar.h"
#include "widgets/num_edit.h"
#include "widgets/trackbar.h"

namespace kp {
namespace {

using testing::BytesOf;

// Feeds a table of dialog scripts, each paired with the record it should produce, through two
// tests: one confirms and replays, the other cancels. A script fills in the form but leaves the
// closing button to the test, so both tests share one table. Expected records start from default
// values and change the fields that matter, then are compared byte for byte with the packet's
// tail. The fixture's clock is held at a fixed time because seeds come from it. Two further tests
// build forms directly, without the command, for their texts and tab order.
constexpr uint32_t kDialogTime = 1234;

// Sends the text key by key, so the edit's own handling runs after each character; selecting the
// old text first makes the first key replace it.
void TypeText(QLineEdit* edit, const char* text) {
  edit->setFocus();
  edit->selectAll();
  QTest::keyClicks(edit, QString::fromLatin1(text));
}

// Typing clamps each prefix into the range; a value whose first digits
// lie below the minimum goes in as a whole, as pasted.
void PasteText(QLineEdit* edit, const char* text) {
  edit->setFocus();
  // One change carries the whole text, so the edit does not see a prefix such as the 4 of 40.
  edit->setText(QString::fromLatin1(text));
}

// Aims at the indicator near the left edge of check boxes and radio buttons; QTest's default, the
// widget's middle, can fall outside the clickable part when the widget is wider than its text.
void Click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, 10)); }

template <class Form>
Form& DialogAs(QDialog& dialog) {
  // The form comes back as a reference, so the check is an EXPECT: ASSERT needs a function
  // returning void.
  auto* form = dynamic_cast<Form*>(&dialog);
  EXPECT_NE(form, nullptr);
  return *form;
}

struct GeneratedDialogCase {
  uint8_t kind;
  // Fills in the open form and must not close it; the test presses OK or Cancel afterwards.
  std::function<void(QDialog&)> type;
  std::vector<uint8_t> record;  // the bytes the packet ends with
};

// The levels dialog: input levels typed crossed and put right by leaving
// the edit, a channel's own entries, an output handle dragged; the
// threshold typed.
void AddLevelsCases(std::vector<GeneratedDialogCase>& cases) {
  SFltLevels levels;
  // The script types maximum 100, then minimum 200. Leaving the minimum's edit lifts the maximum
  // to one above it, so 200 and 201 are recorded rather than the typed 100.
  levels.InputMin[0] = 200;
  levels.InputMax[0] = 201;
  levels.OutputMax[2] = 128;
  // No step of the script sets this, so the dialog has to supply it; the same goes for the
  // threshold's mode below.
  levels.Linear = 1;
  cases.push_back({CodeByte(FilterKind::kLevels2),
                   [](QDialog& d) {
                     auto& f = DialogAs<LevelsDialog>(d);
                     QApplication::setActiveWindow(&d);  // focus moves as on a desktop
                     TypeText(f.EditIMax, "100");
                     TypeText(f.EditIMin, "200");
                     EXPECT_EQ(f.EditIMax->text(), "100") << "the edit is still open";
                     f.CmbC->setFocus();  // leaves the minimum
                     EXPECT_EQ(f.EditIMax->text(), "201");
                     f.CmbC->setCurrentIndex(2);
                     EXPECT_EQ(f.EditIMin->text(), "0") << "green's own entries";
                     TLevelsTrackbar* out = f.OutputSlider;
                     // The track is taken to have a 3 pixel margin at each end. Its middle is half
                     // of 0 to 255, 127.5, and the edit is expected to show 128.
                     const int middle = 3 + (out->width() - 6) / 2;
                     // Presses near the right end, where the output maximum's handle stands before
                     // it is moved.
                     QTest::mousePress(out, Qt::LeftButton, {}, QPoint(out->width() - 5, 6));
                     EXPECT_TRUE(f.EditOMax->hasFocus()) << "the handle's edit takes the focus";
                     QTest::mouseMove(out, QPoint(middle, 6));
                     QTest::mouseRelease(out, Qt::LeftButton, {}, QPoint(middle, 6));
                     EXPECT_EQ(f.EditOMax->text(), "128");
                   },
                   BytesOf(levels)});
  SFltThreshold threshold;
  threshold.Threshold = 90;
  threshold.Mode = 1;
  cases.push_back({CodeByte(FilterKind::kThreshold),
                   [](QDialog& d) { TypeText(DialogAs<ThresholdDialog>(d).Threshold.Edit, "90"); },
                   BytesOf(threshold)});
}

class GeneratedFilterDialogs : public testing::FilterDocument {
 protected:
  void SetUp() override {
    FilterDocument::SetUp();
    // Fresh() is followed by the same call in the tests, so each round runs with this view size.
    paperView.SetClientSize(64, 64);
    InstallFilterUi(&dialogUi);
    host.clock.now = kDialogTime;
  }
  void TearDown() override {
    // Puts the base fixture's UI back while dialogUi still exists; the installed UI would
    // otherwise outlast the object behind it.
    InstallFilterUi(&ui);
    FilterDocument::TearDown();
  }
  static bool EndsWith(const std::vector<uint8_t>& body, const std::vector<uint8_t>& record) {
    // The size test comes first: with a body shorter than the record, end() minus the record's
    // size would point before the beginning.
    return body.size() >= record.size() && std::equal(record.begin(), record.end(), body.end() - record.size());
  }

  // Builds the table from the live document, so it needs SetUp to have run: the tool colours and
  // the affected rectangle enter the expected records. Fields not set here keep the record's
  // defaults, which makes the comparison cover the values the dialog opens with as well.
  std::vector<GeneratedDialogCase> Cases() {
    uint32_t first = 0, second = 0;
    dialogUi.ToolColors(first, second);
    TRectLTRB affected;
    {
      // Started just to read the rectangle the scale will work on; the block ends the run before a
      // filter command starts its own.
      CFlt4Core run(*paper, TCommandContext::Interactive(*flow), 0, *FindFilterByKind(FilterKind::kScale));
      affected = run.AffectedRect();
    }
    std::vector<GeneratedDialogCase> cases;
    AddLevelsCases(cases);
    SFltCloudRock rock;
    // Forces the alpha byte to full, so a tool colour of 0x00123456 would be recorded as
    // 0xFF123456.
    rock.Color2 = second | 0xFF000000u;
    rock.Color1 = first | 0xFF000000u;
    rock.Seed = kDialogTime;
    rock.TileWidth = 40;
    // The script changes the width alone, so the height and the softness must come from the
    // dialog's own values.
    rock.TileHeight = 64;
    rock.Softness = 50;
    cases.push_back({CodeByte(FilterKind::kCloudsRock2),
                     [](QDialog& d) {
                       auto& f = DialogAs<CloudsDialog>(d);
                       Click(f.Rock);
                       EXPECT_TRUE(f.Softness.Edit->isEnabled());
                       PasteText(f.TileWidth.Edit, "40");
                     },
                     BytesOf(rock)});
    SFltPlasma plasma;
    plasma.Seed = kDialogTime;
    plasma.Monochrome = 1;
    // The number recorded is the list index the script selects.
    plasma.BlendMode = 2;
    cases.push_back({CodeByte(FilterKind::kPlasma),
                     [](QDialog& d) {
                       auto& f = DialogAs<PlasmaDialog>(d);
                       EXPECT_EQ(f.BlendMode->count(), 22);
                       Click(f.Monochrome);
                       f.BlendMode->setCurrentIndex(2);
                     },
                     BytesOf(plasma)});
    SFltRotate rotate;
    // The sign turns between form and record: 30 typed is recorded as -30. The emboss angle below
    // does the same.
    rotate.Angle = -30;
    cases.push_back({CodeByte(FilterKind::kRotate),
                     [](QDialog& d) { TypeText(DialogAs<RotateDialog>(d).Angle.Edit, "30"); }, BytesOf(rotate)});
    SFltScale scale;
    // A negative width stands for the horizontal mirror. Half of a 64 pixel rectangle gives -32;
    // an odd width of 101 gives 50.5, which nearbyint takes to the even 50 in the default rounding
    // mode.
    scale.Width = -static_cast<int32_t>(std::nearbyint((affected.r - affected.l) * 0.5));
    // The script types just the width's percentage, yet the height is halved too: the dialog opens
    // with the two tied together.
    scale.Height = static_cast<int32_t>(std::nearbyint((affected.b - affected.t) * 0.5));
    cases.push_back({CodeByte(FilterKind::kScale),
                     [](QDialog& d) {
                       auto& f = DialogAs<ScaleDialog>(d);
                       TypeText(f.WidthPercent.Edit, "50");
                       Click(f.MirrorH);
                     },
                     BytesOf(scale)});
    SFltTile tiles;
    // Shape 0 is what the click on Triangles has to record.
    tiles.Shape = 0;
    tiles.Size = 16;
    tiles.Colors[0] = first | 0xFF000000u;
    tiles.Colors[1] = second | 0xFF000000u;
    cases.push_back({CodeByte(FilterKind::kTiles2),
                     [](QDialog& d) {
                       auto& f = DialogAs<TilesDialog>(d);
                       EXPECT_FALSE(f.Opacity[2].Edit->isEnabled());
                       Click(f.Triangles);
                       PasteText(f.Size.Edit, "16");
                     },
                     BytesOf(tiles)});
    SFltDifuse difuse;
    difuse.Radius = 3;
    difuse.Mode = 1;
    difuse.Seed = kDialogTime;
    cases.push_back({CodeByte(FilterKind::kDiffuse),
                     [](QDialog& d) {
                       auto& f = DialogAs<DifuseDialog>(d);
                       TypeText(f.Radius.Edit, "3");
                       Click(f.Modes[1]);
                     },
                     BytesOf(difuse)});
    SFltEmboss emboss;
    emboss.Angle = -45;
    cases.push_back({CodeByte(FilterKind::kEmboss2),
                     [](QDialog& d) { TypeText(DialogAs<EmbossDialog>(d).Angle.Edit, "45"); }, BytesOf(emboss)});
    SFltCustomKernel kernel;
    // The kernel's starting weights come from this function rather than from the constructor, so
    // it must run before the two typed values are set.
    CustomKernelDefault(kernel);
    kernel.Weights[0] = 1;
    kernel.Offset = 20;
    cases.push_back({CodeByte(FilterKind::kCustom),
                     [](QDialog& d) {
                       auto& f = DialogAs<CustomDialog>(d);
                       TypeText(f.Weights[0], "1");
                       TypeText(f.Offset, "20");
                     },
                     BytesOf(kernel)});
    SFltPolar polar;
    polar.Mode = 1;
    cases.push_back({CodeByte(FilterKind::kPolar),
                     [](QDialog& d) { Click(DialogAs<PolarDialog>(d).ToRect); }, BytesOf(polar)});
    SFltWave wave;
    wave.HorizontalStrength = 20;
    // The form takes degrees and the record holds radians: 90 becomes pi / 2, about 1.5708. The
    // bytes are compared, so the narrowing to float has to give the same last bit as the dialog's.
    wave.Phase = static_cast<float>(std::numbers::pi / 2);
    cases.push_back({CodeByte(FilterKind::kWave4),
                     [](QDialog& d) {
                       auto& f = DialogAs<WaveDialog>(d);
                       TypeText(f.HorizontalStrength.Edit, "20");
                       TypeText(f.Phase.Edit, "90");
                     },
                     BytesOf(wave)});
    SFltTwirl twirl;
    // Recorded with the sign as typed, unlike the rotate and emboss angles.
    twirl.Angle = 120;
    cases.push_back({CodeByte(FilterKind::kTwirl2),
                     [](QDialog& d) { TypeText(DialogAs<TwirlDialog>(d).Angle.Edit, "120"); }, BytesOf(twirl)});
    SFltHalftone halftone;
    halftone.Dot = 12;
    // The script leaves the angles alone; these two are the dialog's opening values, while the
    // dot's diameter is pasted.
    halftone.RedAngle = 18;
    halftone.GreenAngle = 72;
    cases.push_back({CodeByte(FilterKind::kHalftone),
                     [](QDialog& d) {
                       auto& f = DialogAs<HalftoneDialog>(d);
                       EXPECT_FALSE(f.CheckBoxPreview()->isChecked()) << "the halftone opens unticked";
                       PasteText(f.Diameter.Edit, "12");
                     },
                     BytesOf(halftone)});
    SFltMosaic mosaic;
    mosaic.Cell = 8;
    cases.push_back({CodeByte(FilterKind::kMosaic2),
                     [](QDialog& d) { TypeText(DialogAs<MosaicDialog>(d).Cell.Edit, "8"); }, BytesOf(mosaic)});
    SFltMedian median;
    median.Radius = 3;
    cases.push_back({CodeByte(FilterKind::kMedian),
                     [](QDialog& d) { TypeText(DialogAs<MedianDialog>(d).Radius.Edit, "3"); }, BytesOf(median)});
    SFltNoise noise;
    noise.Amount = 40;
    noise.Gray = 1;
    noise.Seed = kDialogTime;
    cases.push_back({CodeByte(FilterKind::kNoise2),
                     [](QDialog& d) {
                       auto& f = DialogAs<NoiseDialog>(d);
                       TypeText(f.Amount.Edit, "40");
                       Click(f.Monochrome);
                     },
                     BytesOf(noise)});
    SFltSharpCustom sharpen;
    // A half is exact in binary, so the typed text and this constant give identical bytes.
    sharpen.Amount = 0.5f;
    cases.push_back(
        {CodeByte(FilterKind::kSharpenCustom2),
         [](QDialog& d) { TypeText(DialogAs<SharpenCustomDialog>(d).Amount.Edit, "0.5"); }, BytesOf(sharpen)});
    return cases;
  }

  // Order of declaration matters here: runner before the scope holding its address, memory before
  // the UI referring to it.
  testing::ScriptedModalRunner runner;
  ScopedModalRunner installed{&runner};
  DialogMemory memory;
  TDialogFilterUi dialogUi{memory};
};

TEST_F(GeneratedFilterDialogs, OkRunsTheFilterAndItsPacketReplays) {
  for (const GeneratedDialogCase& c : Cases()) {
    const TFilterEntry* entry = FindFilterByKind(c.kind);
    ASSERT_NE(entry, nullptr);
    SCOPED_TRACE(entry->Action);
    Fresh();
    paperView.SetClientSize(64, 64);
    // The runner is shared by the whole loop, so its count starts again for each case.
    runner.runs = 0;
    const std::vector<uint32_t> start = Pixels();
    const int32_t steps = Events().StepCount();
    runner.act = [&](QDialog& dialog) {
      c.type(dialog);
      QTest::mouseClick(DialogAs<FilterDialog>(dialog).ButtonOK(), Qt::LeftButton);
    };
    ASSERT_TRUE(ExecFilter(c.kind, *paper, *flow, 0, false));
    EXPECT_EQ(runner.runs, 1);
    EXPECT_EQ(Events().StepCount(), steps + 1);
    const std::vector<uint32_t> after = Pixels();
    EXPECT_NE(after, start);
    uint8_t category = 0, code = 0;
    std::vector<uint8_t> body;
    ASSERT_TRUE(LastPacket(category, code, body));
    EXPECT_EQ(code, c.kind);
    // Other fields lead the packet, so just its tail is held against the record.
    EXPECT_TRUE(EndsWith(body, c.record)) << "the packet carries the dialog's record";

    // The replay must begin on the pixels the dialog began on; replayed over the filtered layer,
    // it would filter twice.
    ASSERT_TRUE(Undo());
    ASSERT_EQ(Pixels(), start);
    ASSERT_TRUE(PlayFilterPacket(*paper, *flow, category, code, body, 0));
    EXPECT_EQ(Pixels(), after) << "the packet replays to the painted pixels";

    // Repeat: the last confirmed values (the same clock: the same seed).
    ASSERT_TRUE(ExecFilter(c.kind, *paper, *flow, 0, true));
    EXPECT_EQ(runner.runs, 1);
    std::vector<uint8_t> repeated;
    ASSERT_TRUE(LastPacket(category, code, repeated));
    // The repeat ran on top of the replayed result, so the pixels say nothing here; equal packets
    // show that the same values were used.
    EXPECT_EQ(repeated, body);
  }
}

TEST_F(GeneratedFilterDialogs, CancelLeavesLayerRecordAndLastValuesAlone) {
  for (const GeneratedDialogCase& c : Cases()) {
    SCOPED_TRACE(int(c.kind));
    Fresh();
    paperView.SetClientSize(64, 64);
    const std::vector<uint32_t> start = Pixels();
    const int32_t steps = Events().StepCount(), undos = UndoCount();
    runner.act = [&](QDialog& dialog) {
      auto& form = DialogAs<FilterDialog>(dialog);
      c.type(dialog);
      // Some forms, the halftone among them, open without the preview, and without it the canvas
      // would not change before Cancel.
      if (!form.CheckBoxPreview()->isChecked()) Click(form.CheckBoxPreview());
      // Moves the test clock on and calls the timer's handler by hand, so the delayed preview is
      // painted without real waiting. The clock then returns to the fixed time, ready for the next
      // case.
      host.clock.now += 700;
      form.TimerUpdateTimer();
      host.clock.now = kDialogTime;
      EXPECT_NE(Pixels(), start) << "the canvas preview";
      QTest::mouseClick(form.ButtonCancel(), Qt::LeftButton);
    };
    // A copy taken inside the loop, for the clouds case may change the memory and the next case
    // has to be held against that newer state.
    const DialogMemory before = memory;
    EXPECT_FALSE(ExecFilter(c.kind, *paper, *flow, 0, false));
    EXPECT_EQ(Pixels(), start);
    EXPECT_EQ(Events().StepCount(), steps);
    EXPECT_EQ(UndoCount(), undos);
    if (c.kind != CodeByte(FilterKind::kCloudsRock2))  // the clouds keep the contrast of the kind left at once
      EXPECT_TRUE(memory == before) << "the last values as they were";
  }
}

TEST_F(GeneratedFilterDialogs, FormsShowTheirTextsInBothLanguages) {
  for (const TLanguage language : {TLanguage::Japanese, TLanguage::Chinese}) {
    // Set before the forms are built, because their texts are checked straight after construction.
    ScopedLanguage scoped(language);
    TScaleModel scale(memory);
    ScaleDialog scaleForm(scale);
    EXPECT_EQ(scaleForm.windowTitle().toStdString(), Text(TextId::FltScaleCaption));
    EXPECT_EQ(scaleForm.FixedAspect->text().toStdString(), Text(TextId::FltFixedAspectCheck));
    TPlasmaModel plasma(memory);
    PlasmaDialog plasmaForm(plasma);
    EXPECT_EQ(plasmaForm.Monochrome->text().toStdString(), Text(TextId::FltMonochromeRadio));
    TNoiseModel noise(memory);
    NoiseDialog noiseForm(noise);
    EXPECT_EQ(noiseForm.Monochrome->text().toStdString(), Text(TextId::FltMonochromeCheckM));
    EXPECT_EQ(noiseForm.Recreate->text().toStdString(), Text(TextId::FltRecreateButton));
    THalftoneModel halftone(memory);
    HalftoneDialog halftoneForm(halftone);
    EXPECT_EQ(halftoneForm.AngleGroup->title().toStdString(), Text(TextId::FltHalftoneAngleGroup));
    // Pictures are saved just when the variable is set; the checks do not depend on them.
    if (const char* out = std::getenv("KP_SHOT_DIR")) {
      const QString tag = language == TLanguage::Japanese ? "ja" : "zh";
      halftoneForm.grab().save(QString::fromUtf8(out) + "/halftone_" + tag + ".png");
      noiseForm.grab().save(QString::fromUtf8(out) + "/noise_" + tag + ".png");
    }
    bool percentShown = false;
    // Looks for a label that is exactly one sign, so a doubled "%%" left over from a format string
    // would not count.
    for (const QLabel* label : plasmaForm.findChildren<QLabel*>()) percentShown |= label->text() == "%";
    EXPECT_TRUE(percentShown) << "the unit is one per-cent sign";
  }
}

TEST_F(GeneratedFilterDialogs, TheCustomCellsFollowThePreviewFrameInTabOrder) {
  TCustomModel model(memory);
  CustomDialog form(model);
  // The focus chain runs through child widgets too, so the walk starts after the frame and skips
  // its direct children.
  QWidget* next = form.Preview()->nextInFocusChain();
  while (next && next->parentWidget() == form.Preview()) next = next->nextInFocusChain();
  // The frame's own children come first, then the 25 cells row by row.
  for (TNumEdit* cell : form.Weights) {
    while (next && !qobject_cast<QLineEdit*>(next)) next = next->nextInFocusChain();
    // Widgets that are not line edits are passed over between cells, so the order is asserted
    // among line edits alone.
    ASSERT_EQ(next, cell);
    next = next->nextInFocusChain();
  }
  // Five cells make a row: cell 7 is column 2 of row 1, hence 2 * 42 = 84 pixels right and 28
  // down.
  EXPECT_EQ(form.Weights[7]->geometry().topLeft() - form.Weights[0]->geometry().topLeft(), QPoint(2 * 42, 28));
}

}  // namespace
}  // namespace kp
