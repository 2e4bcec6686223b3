// The six simple filter dialogs offscreen, through the filter commands:
// the scripted runner types into the form and presses OK or Cancel.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstring>
#include <functional>
#include <vector>

#include "dialogs/filter_ui_dialogs.h"
#include "dialogs/preview_frame_widget.h"
#include "dialogs/simple_filter_dialogs.h"
#include "filters/filter_commands.h"
#include "raster/language.h"
#include "raster/texts.h"
#include "testing/filters/filter_document.h"
#include "testing/widgets/scripted_runner.h"
#include "widgets/num_edit.h"
#include "widgets/trackbar.h"

namespace kp {
namespace {

using testing::BytesOf;

// Sends real key events so that the form's own change handling runs. Without selecting the old
// text first, the new digits would be added to it.
void TypeInto(QLineEdit* edit, const char* text) {
  edit->setFocus();
  edit->selectAll();
  QTest::keyClicks(edit, QString::fromLatin1(text));
}

// Works for a concrete form, to reach its own fields, and for the common FilterDialog base, to
// reach the OK, Cancel and preview controls that the forms share.
template <class Form>
Form& FormOf(QDialog& dialog) {
  auto* form = dynamic_cast<Form*>(&dialog);
  EXPECT_NE(form, nullptr);
  return *form;
}

// One row of the tests below: kind finds the filter, type plays the user in its form, and record
// is compared with the end of the recorded packet.
struct DialogCase {
  uint8_t kind;
  std::function<void(QDialog&)> type;  // what the person types and clicks
  std::vector<uint8_t> record;         // what the filter then runs with
};

// Each record starts from its struct's defaults and changes just the fields that the script types.
// A control left alone therefore has to deliver its default, or the bytes will not match.
std::vector<DialogCase> DialogCases() {
  std::vector<DialogCase> cases;
  SFltContrast contrast;
  contrast.Brightness = 25;
  contrast.Linear = 1;
  cases.push_back({CodeByte(FilterKind::kContrast2),
                   [](QDialog& d) {
                     auto& f = FormOf<BrightnessContrastDialog>(d);
                     TypeInto(f.Brightness.Edit, "25");
                     QTest::mouseClick(f.Linear, Qt::LeftButton, {}, QPoint(6, 10));
                   },
                   BytesOf(contrast)});
  SFltGamma gamma;
  gamma.Red = 1.5f;
  cases.push_back({CodeByte(FilterKind::kGamma2),
                   [](QDialog& d) { TypeInto(FormOf<ColorBalanceDialog>(d).Red.Edit, "1.5"); }, BytesOf(gamma)});
  SFltHLS hls;
  // A negative value, so the minus sign has to get through the edit field as well.
  hls.Hue = -30;
  cases.push_back({CodeByte(FilterKind::kHueSaturation2),
                   [](QDialog& d) { TypeInto(FormOf<HueSaturationDialog>(d).Hue.Edit, "-30"); }, BytesOf(hls)});
  SFltPoster poster;
  poster.Levels = 6;
  cases.push_back({CodeByte(FilterKind::kPosterize2),
                   [](QDialog& d) { TypeInto(FormOf<PosterizeDialog>(d).Levels.Edit, "6"); }, BytesOf(poster)});
  SFltBlurMove motion;
  motion.Distance = 5;
  motion.Angle = 150;
  cases.push_back({CodeByte(FilterKind::kMotionBlur2),
                   [](QDialog& d) {
                     auto& f = FormOf<MotionBlurDialog>(d);
                     // The angle is typed before the distance, though the record sets them the
                     // other way round; the order of typing must not matter to the result.
                     TypeInto(f.Angle.Edit, "150");
                     TypeInto(f.Distance.Edit, "5");
                   },
                   BytesOf(motion)});
  SFltGauss gauss;
  gauss.Radius = 2.5f;
  cases.push_back({CodeByte(FilterKind::kGaussianBlur2),
                   [](QDialog& d) { TypeInto(FormOf<GaussianBlurDialog>(d).Radius.Edit, "2.5"); }, BytesOf(gauss)});
  return cases;
}

// Puts the dialog-based filter interface in place of the one the base fixture uses, so that
// running a filter opens the real forms under the scripted runner.
class SimpleFilterDialogs : public testing::FilterDocument {
 protected:
  void SetUp() override {
    FilterDocument::SetUp();
    paperView.SetClientSize(64, 64);
    InstallFilterUi(&dialogUi);
  }
  void TearDown() override {
    // The base fixture's interface is put back before dialogUi is destroyed, so the installed
    // pointer never points at a dead member.
    InstallFilterUi(&ui);
    FilterDocument::TearDown();
  }
  // Compares the record with the last bytes of the body. The size is checked first, because
  // stepping back further than the body is long would leave the buffer: a body of 20 bytes and a
  // record of 8 compare bytes 12 to 19.
  bool EndsWith(const std::vector<uint8_t>& body, const std::vector<uint8_t>& record) {
    return body.size() >= record.size() && std::equal(record.begin(), record.end(), body.end() - record.size());
  }

  testing::ScriptedModalRunner runner;
  ScopedModalRunner installed{&runner};
  // Keeps the last confirmed values between runs. It stands before dialogUi, which is built on it.
  DialogMemory memory;
  TDialogFilterUi dialogUi{memory};
};

TEST_F(SimpleFilterDialogs, OkRunsTheFilterOnceRecordedAndItsPacketReplays) {
  for (const DialogCase& c : DialogCases()) {
    const TFilterEntry* entry = FindFilterByKind(c.kind);
    ASSERT_NE(entry, nullptr);
    SCOPED_TRACE(entry->Action);
    // Each case starts on a new document, so one filter's result never becomes the next one's
    // input. The view size is set again after it.
    Fresh();
    paperView.SetClientSize(64, 64);
    runner.runs = 0;
    const std::vector<uint32_t> start = Pixels();
    const int32_t steps = Events().StepCount(), undos = UndoCount();
    runner.act = [&](QDialog& dialog) {
      c.type(dialog);
      QTest::mouseClick(FormOf<FilterDialog>(dialog).ButtonOK(), Qt::LeftButton);
    };
    // The last argument chooses between asking and repeating: false opens the form, true runs
    // again with the confirmed values.
    ASSERT_TRUE(ExecFilter(c.kind, *paper, *flow, 0, false));
    EXPECT_EQ(runner.runs, 1);
    EXPECT_EQ(Events().StepCount(), steps + 1);
    EXPECT_EQ(UndoCount(), undos + 1);
    const std::vector<uint32_t> after = Pixels();
    EXPECT_NE(after, start);
    uint8_t category = 0, code = 0;
    std::vector<uint8_t> body;
    ASSERT_TRUE(LastPacket(category, code, body));
    // The code in the packet is the filter kind itself, which is how a replay finds the filter to
    // run.
    EXPECT_EQ(code, c.kind);
    EXPECT_TRUE(EndsWith(body, c.record)) << "the packet carries the typed record ";

    // The packet on a copy of the start gives the same pixels.
    ASSERT_TRUE(Undo());
    ASSERT_EQ(Pixels(), start);
    ASSERT_TRUE(PlayFilterPacket(*paper, *flow, category, code, body, 0));
    EXPECT_EQ(Pixels(), after);

    // Repeat: the last confirmed values, no dialog.
    ASSERT_TRUE(ExecFilter(c.kind, *paper, *flow, 0, true));
    // Still one run, the one from the first call, so the repeat showed no form. Its packet has to
    // equal the first one in full, not just at the end.
    EXPECT_EQ(runner.runs, 1);
    std::vector<uint8_t> repeated;
    ASSERT_TRUE(LastPacket(category, code, repeated));
    EXPECT_EQ(repeated, body);
  }
}

TEST_F(SimpleFilterDialogs, CancelLeavesLayerRecordUndoAndLastValuesAlone) {
  for (const DialogCase& c : DialogCases()) {
    SCOPED_TRACE(int(c.kind));
    Fresh();
    paperView.SetClientSize(64, 64);
    const std::vector<uint32_t> start = Pixels();
    const int32_t steps = Events().StepCount(), undos = UndoCount();
    const uint32_t end = Events().CommittedEnd();
    // A full copy, taken before the form opens, to show later that cancelled input did not become
    // the last values.
    const DialogMemory before = memory;
    runner.act = [&](QDialog& dialog) {
      auto& form = FormOf<FilterDialog>(dialog);
      c.type(dialog);
      // Whatever the box said, the canvas shows the preview once it is on.
      if (!form.CheckBoxPreview()->isChecked()) QTest::mouseClick(form.CheckBoxPreview(), Qt::LeftButton, {}, QPoint(6, 10));
      // Moves the fake clock on and calls the timer handler directly, so the delayed canvas update
      // happens without any real waiting.
      host.clock.now += 700;
      form.TimerUpdateTimer();
      // The preview has to have changed the canvas by now; otherwise finding the old pixels after
      // Cancel would prove nothing.
      EXPECT_NE(Pixels(), start) << "the canvas preview";
      QTest::mouseClick(form.ButtonCancel(), Qt::LeftButton);
    };
    EXPECT_FALSE(ExecFilter(c.kind, *paper, *flow, 0, false));
    EXPECT_EQ(Pixels(), start);
    EXPECT_EQ(Events().StepCount(), steps);
    // The end of the committed record has to stay put too, so no bytes are left behind by the
    // preview.
    EXPECT_EQ(Events().CommittedEnd(), end);
    EXPECT_EQ(UndoCount(), undos);
    EXPECT_TRUE(memory == before) << "the last values as they were";
  }
}

TEST_F(SimpleFilterDialogs, FormsShowTheirTextsInBothLanguages) {
  for (const TLanguage language : {TLanguage::Japanese, TLanguage::Chinese}) {
    ScopedLanguage scoped(language);
    // The model and form are built anew in each pass, after the language is set, so that their
    // texts come from that language.
    TBrightnessContrastModel model(memory);
    BrightnessContrastDialog form(model);
    EXPECT_EQ(form.windowTitle().toStdString(), Text(TextId::FilterContrast4));
    EXPECT_EQ(form.CheckBoxPreview()->text().toStdString(), Text(TextId::FilterPreviewCheck));
    EXPECT_EQ(form.Linear->text().toStdString(), Text(TextId::FltLinearCheckL));
  }
}

// The frame's picture is the model's, and its trackbar is bent so that
// 100 % sits in the middle of a large layer's range.
TEST_F(SimpleFilterDialogs, ThePreviewFrameShowsTheFilteredCropAndPans) {
  // The filter run is made by hand here, with no command and no modal loop, so the test can look
  // at the model and the form between steps.
  CFlt4Core run(*paper, TCommandContext::Interactive(*flow), 0, *FindFilterByKind(FilterKind::kGaussianBlur2));
  TGaussianBlurModel model(memory);
  GaussianBlurDialog form(model);
  // The form is built on the model first and Setup comes after, so the first picture has been
  // rendered by the time the count is taken.
  ASSERT_TRUE(model.Setup(&run));
  ASSERT_NE(form.Preview(), nullptr);
  const int renders = model.Frame().RenderCount();
  EXPECT_GT(renders, 0);
  QWidget* box = form.Preview()->PaintBox();
  QTest::mousePress(box, Qt::LeftButton, {}, QPoint(100, 100));
  // The timer runs just while the button is held; releasing it has to stop the timer, or the
  // picture would go on panning.
  EXPECT_TRUE(form.Preview()->PanTimer()->isActive());
  QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(100, 100));
  EXPECT_FALSE(form.Preview()->PanTimer()->isActive());
  // Compared with the count before the press, so at least one new picture must come from the pan
  // itself.
  EXPECT_GT(model.Frame().RenderCount(), renders);
  EXPECT_FALSE(form.Preview()->ZoomTrack()->CenterLine()) << "a layer smaller than the view";
  // Ends the preview while the model and the form still exist, as both go out of scope right
  // after.
  run.EndPreview(true);
}

}  // namespace
}  // namespace kp
