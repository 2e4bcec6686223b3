// The gradient map and radial blur dialogs offscreen, through the filter
// commands: the scripted runner clicks into the list or the centre picker,
// types and presses OK or Cancel; the recorded packet replays on the start
// to the same pixels; Cancel changes nothing, the tool window's gradation
// included.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dialogs/filter_ui_dialogs.h"
#include "dialogs/tests/dialog_filter_document.h"
#include "dialogs/gradient_radial_dialogs.h"
#include "filters/filter_commands.h"
#include "paint/gradset.h"
#include "platform/qt_text_renderer.h"
#include "raster/language.h"
#include "raster/bytestream.h"
#include "raster/texts.h"
#include "testing/filters/filter_document.h"
#include "testing/widgets/scripted_runner.h"
#include "widgets/item_list_widget.h"
#include "widgets/num_edit.h"

namespace kp {
namespace {

// Runs two dialogs that take their main value from a custom widget: a gradation list and a centre
// picker. A test sets the runner's script first, then a shared helper runs the command, undoes it
// and replays the packet, returning the packet's body for closer checks. The gradation set belongs
// to the fixture and is shared with the dialog, so its current index is watched during and after
// each run. Picking in the list moves that index while the dialog is open, and closing moves it
// back.
constexpr uint8_t kGradientMapKind = CodeByte(FilterKind::kGradationMap),
                  kRadialBlurKind = CodeByte(FilterKind::kZoomBlur2);

class GradientRadialOffscreen : public DialogFilterDocument {
 protected:
  template <class Form>
  static Form& FormOf(QDialog& dialog) {
    auto* form = dynamic_cast<Form*>(&dialog);
    EXPECT_NE(form, nullptr);
    return *form;
  }
  // A click on item index of the dialog's gradation list.
  static void ClickItem(GradientMapDialog& form, int32_t index) {
    // The view's item rectangle serves directly as widget coordinates, and the click goes to its
    // middle.
    const TRectLTRB r = form.List->View().GetItemRect(index);
    QTest::mouseClick(form.List, Qt::LeftButton, {}, QPoint((r.l + r.r) / 2, (r.t + r.b) / 2));
  }
  // The gradation chunk the event carries for gradation index.
  std::vector<uint8_t> ChunkOf(int32_t index) {
    TMemoryStream stream;
    // Builds the chunk the way the packet is expected to hold it: the gradation's compacted stops
    // with freshly initialised attributes. The returned vector copies the bytes, since the
    // stream's memory goes with the stream.
    const auto stops = gradations.GetItem(index)->Stops().Compact();
    TGradAttr attributes;
    InitGradAttr(attributes);
    EXPECT_EQ(WriteGradationSafe(stream, *stops, attributes), 0);
    return {stream.Memory(), stream.Memory() + stream.GetSize()};
  }
  static bool EndsWith(const std::vector<uint8_t>& body, const std::vector<uint8_t>& tail) {
    // Guards the subtraction from end() against a body shorter than the tail.
    return body.size() >= tail.size() && std::equal(tail.begin(), tail.end(), body.end() - tail.size());
  }
  // OK through the command: one more step, the packet's body, and the
  // packet replayed on the start gives the painted pixels.
  std::vector<uint8_t> OkAndReplay(uint8_t kind) {
    // The caller must have set a script that presses OK, and the runner must not have run before,
    // as the count is expected to be exactly 1. Checks are EXPECTs because the function returns a
    // value. On return the layer holds the replayed result, not the start.
    const std::vector<uint32_t> start = Pixels();
    const int32_t steps = Events().StepCount();
    EXPECT_TRUE(ExecFilter(kind, *paper, *flow, 0, false));
    EXPECT_EQ(runner.runs, 1);
    EXPECT_EQ(Events().StepCount(), steps + 1);
    const std::vector<uint32_t> after = Pixels();
    EXPECT_NE(after, start);
    uint8_t category = 0, code = 0;
    std::vector<uint8_t> body;
    EXPECT_TRUE(LastPacket(category, code, body));
    EXPECT_EQ(code, kind);
    EXPECT_TRUE(Undo());
    EXPECT_EQ(Pixels(), start);
    EXPECT_TRUE(PlayFilterPacket(*paper, *flow, category, code, body, 0));
    EXPECT_EQ(Pixels(), after) << "the packet replays to the painted pixels";
    return body;
  }
  std::vector<uint8_t> RepeatBody(uint8_t kind) {
    // Runs on whatever the layer holds at the time, which is the filtered picture after
    // OkAndReplay; callers therefore compare packets and not pixels.
    EXPECT_TRUE(ExecFilter(kind, *paper, *flow, 0, true));
    uint8_t category = 0, code = 0;
    std::vector<uint8_t> body;
    EXPECT_TRUE(LastPacket(category, code, body));
    return body;
  }
};

TEST_F(GradientRadialOffscreen, RadialBlurOkRecordsThePickedCentreAndReplays) {
  TRectLTRB affected;
  {
    // A run opened for its rectangle alone and ended by the block, so that it is gone before the
    // command begins.
    CFlt4Core run(*paper, TCommandContext::Interactive(*flow), 0, *FindFilterByKind(kRadialBlurKind));
    affected = run.AffectedRect();
  }
  const int32_t w = affected.r - affected.l, h = affected.b - affected.t;
  runner.act = [&](QDialog& dialog) {
    auto& f = FormOf<RadialBlurDialog>(dialog);
    EXPECT_EQ(f.CentreX->text(), "0") << "opens in the middle";
    // The picker's top-left corner: both minima; the edit takes the focus.
    // (QTest reads the point (0, 0) as the widget's middle.)
    QTest::mouseClick(f.Picker, Qt::LeftButton, {}, QPoint(1, 1));
    // The centre is an offset from the middle of the affected rectangle: 64 pixels wide gives -32
    // at the left edge. For an odd width of 65 the integer division also gives -32.
    EXPECT_EQ(f.CentreX->text().toInt(), -w / 2);
    EXPECT_EQ(f.CentreY->text().toInt(), -h / 2);
    EXPECT_EQ(f.focusWidget(), f.CentreX);
    // The middle: 0, 0; then typed numbers move the picker.
    QTest::mouseClick(f.Picker, Qt::LeftButton, {}, QPoint(f.Picker->width() / 2, f.Picker->height() / 2));
    EXPECT_EQ(f.CentreX->text(), "0");
    EXPECT_EQ(f.CentreY->text(), "0");
    f.CentreY->setFocus();
    f.CentreY->selectAll();
    QTest::keyClicks(f.CentreY, "-10");
    f.Amount.Edit->setFocus();
    f.Amount.Edit->selectAll();
    QTest::keyClicks(f.Amount.Edit, "8");
    QTest::mouseClick(f.ButtonOK(), Qt::LeftButton);
  };
  const std::vector<uint8_t> body = OkAndReplay(kRadialBlurKind);
  SFltBlurZoom expected;
  // The horizontal offset stays at its default, for the click in the middle brought it back to 0
  // after the corner; just the typed -10 and 8 differ.
  expected.OffsetY = -10;
  expected.Amount = 8;
  EXPECT_TRUE(EndsWith(body, testing::BytesOf(expected)));
  // The width the centre was picked on is kept with the last values, and the repeat on that same
  // width must yield the same centre.
  EXPECT_EQ(memory.RadialBlur.ReferenceWidth, w);
  EXPECT_EQ(RepeatBody(kRadialBlurKind), body) << "the same rectangle: the same centre";
}

TEST_F(GradientRadialOffscreen, GradientMapOkFiltersWithThePickedGradationAndReplays) {
  runner.act = [&](QDialog& dialog) {
    auto& f = FormOf<GradientMapDialog>(dialog);
    EXPECT_EQ(f.List->View().GetCount(), 4);
    ClickItem(f, 3);
    // The pick reaches the shared gradation set at once, before OK; the old index returns when the
    // dialog has closed.
    EXPECT_EQ(gradations.CurrentIndex(), 3);
    QTest::mouseClick(f.Reverse, Qt::LeftButton, {}, QPoint(6, 10));
    QTest::mouseClick(f.ButtonOK(), Qt::LeftButton);
  };
  const std::vector<uint8_t> body = OkAndReplay(kGradientMapKind);
  EXPECT_EQ(gradations.CurrentIndex(), 1) << "the tool window's gradation from before";
  const std::vector<uint8_t> chunk = ChunkOf(3);
  // An ASSERT, as the byte checks below rely on the packet having this form.
  ASSERT_TRUE(EndsWith(body, chunk)) << "the event carries the picked gradation";
  // The extended record's second parameter word (after layer, mask, the
  // three sizes and 8 zero bytes): reverse, then the keep-alpha byte.
  ASSERT_EQ(body.size(), evp::filter_ext::kBlock + chunk.size());
  EXPECT_EQ(body[22], 1);
  EXPECT_EQ(body[23], 0);
  EXPECT_TRUE(memory.GradientMap.Reverse);

  // The repeat takes the tool window's gradation of the moment.
  EXPECT_TRUE(EndsWith(RepeatBody(kGradientMapKind), ChunkOf(1)));
}

TEST_F(GradientRadialOffscreen, CancelLeavesLayerRecordGradationAndLastValuesAlone) {
  // Both kinds run on the same document without a reset between them, which works because the
  // first Cancel must have put everything back.
  for (const uint8_t kind : {kGradientMapKind, kRadialBlurKind}) {
    SCOPED_TRACE(int(kind));
    const std::vector<uint32_t> start = Pixels();
    const int32_t steps = Events().StepCount(), undos = UndoCount();
    runner.act = [&](QDialog& dialog) {
      auto& form = FormOf<FilterDialog>(dialog);
      // One script serves both kinds; the cast finds out which dialog is open and changes a value
      // there, so that Cancel has something to discard.
      if (auto* map = dynamic_cast<GradientMapDialog*>(&dialog)) {
        ClickItem(*map, 2);
        QTest::mouseClick(map->Reverse, Qt::LeftButton, {}, QPoint(6, 10));
      }
      if (auto* radial = dynamic_cast<RadialBlurDialog*>(&dialog))
        QTest::mouseClick(radial->Picker, Qt::LeftButton, {}, QPoint(4, 4));
      if (!form.CheckBoxPreview()->isChecked()) QTest::mouseClick(form.CheckBoxPreview(), Qt::LeftButton, {}, QPoint(6, 10));
      // Lets the preview's delay pass on the test clock and calls the timer's handler directly
      // instead of waiting.
      host.clock.now += 700;
      form.TimerUpdateTimer();
      EXPECT_NE(Pixels(), start) << "the canvas preview";
      QTest::mouseClick(form.ButtonCancel(), Qt::LeftButton);
    };
    const DialogMemory before = memory;
    EXPECT_FALSE(ExecFilter(kind, *paper, *flow, 0, false));
    EXPECT_EQ(Pixels(), start);
    EXPECT_EQ(Events().StepCount(), steps);
    EXPECT_EQ(UndoCount(), undos);
    EXPECT_TRUE(memory == before);
    EXPECT_EQ(gradations.CurrentIndex(), 1);
  }
}

TEST_F(GradientRadialOffscreen, PopupMenuTicksTheListsModeAndSwitchesIt) {
  TGradientMapModel model(memory, &gradations);
  GradientMapDialog form(model);
  form.show();
  // The ticks are read with the menu open, and it is opened again after the switch to see them
  // brought up to date.
  form.PopMenu->popup(form.mapToGlobal(QPoint(20, 20)));
  EXPECT_TRUE(form.MenuItems[1]->isChecked()) << "the small list the dialog opens with";
  EXPECT_FALSE(form.MenuItems[0]->isChecked());
  form.MenuItems[5]->trigger();
  form.PopMenu->hide();
  EXPECT_EQ(form.List->View().DisplayMode(), lvmIcon);
  form.PopMenu->popup(form.mapToGlobal(QPoint(20, 20)));
  // Exactly one entry may be ticked, so the small list's entry 1 must have lost its tick.
  for (int i = 0; i < kGradMapMenuItems; ++i) EXPECT_EQ(form.MenuItems[i]->isChecked(), i == 5) << i;
  form.PopMenu->hide();

  // The list keeps its distance to the right edge.
  const int right = form.width() - form.List->geometry().right();
  // The form grows by 40 pixels; an unchanged gap means that the list's right edge moved by the
  // same 40.
  form.resize(form.width() + 40, form.height());
  EXPECT_EQ(form.width() - form.List->geometry().right(), right);
}

TEST_F(GradientRadialOffscreen, FormsShowTheirTextsInBothLanguages) {
  for (const TLanguage language : {TLanguage::Japanese, TLanguage::Chinese}) {
    ScopedLanguage scoped(language);
    TGradientMapModel mapModel(memory, &gradations);
    GradientMapDialog map(mapModel);
    EXPECT_EQ(map.windowTitle().toStdString(), Text(TextId::FilterGradateMap));
    EXPECT_EQ(map.Reverse->text().toStdString(), Text(TextId::FltReverseCheck));
    EXPECT_EQ(map.MenuItems[6]->text().toStdString(), Text(TextId::FltGradMapMenuIconL));
    TRadialBlurModel radialModel(memory);
    RadialBlurDialog radial(radialModel);
    EXPECT_EQ(radial.windowTitle().toStdString(), Text(TextId::FilterBlurZoom));
    bool centreShown = false;
    for (const QLabel* label : radial.findChildren<QLabel*>())
      centreShown |= label->text().toStdString() == Text(TextId::FltCentreLabel);
    EXPECT_TRUE(centreShown);
    if (const char* out = std::getenv("KP_SHOT_DIR")) {
      const QString tag = language == TLanguage::Japanese ? "ja" : "zh";
      QtTextRenderer renderer;
      // Declared after the renderer it points to, so it is destroyed first.
      ScopedTextRenderer text(&renderer);
      // Unlike the text checks above, a picture needs a model with real values, so a run is set up
      // around each shot. EndPreview closes the preview before the run goes out of scope.
      const auto shoot = [&](TFilterDialogModel& model, QWidget& form, uint8_t kind, const char* name) {
        CFlt4Core run(*paper, TCommandContext::Interactive(*flow), 0, *FindFilterByKind(kind));
        ASSERT_TRUE(model.Setup(&run));
        model.FormShow();
        form.grab().save(QString::fromUtf8(out) + "/" + name + "_" + tag + ".png");
        run.EndPreview(true);
      };
      shoot(mapModel, map, kGradientMapKind, "gradient_map");
      shoot(radialModel, radial, kRadialBlurKind, "radial_blur");
    }
  }
}

}  // namespace
}  // namespace kp
