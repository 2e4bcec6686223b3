// The colour-range form offscreen: a click in the preview picks, Shift shows
// the add mode on the label and the cursor, the range field starts the
// quiet time, the display and the source combo reach the model, and OK
// applies one recorded step and keeps the settings.
#include "dialogs/color_mask_dialog.h"

#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <cstdlib>

#include "dialogs/preview_frame_widget.h"
#include "document/document_picture.h"
#include "document/document_work.h"
#include "document/layer.h"
#include "document/mask.h"
#include "document/paper_state.h"
#include "events/event_mngr.h"
#include "paint/stroke.h"
#include "raster/blockvmtc.h"
#include "raster/language.h"
#include "raster/texts.h"
#include "testing/document/paper_fixture.h"
#include "testing/widgets/scripted_runner.h"
#include "widgets/cursors.h"

namespace kp {
namespace {

class ColorMaskFormTest : public testing::PaperTest {
 protected:
  void SetUp() override {
    NewDocument(40, 30);
    window.stroke = &stroke;
    CLayerData& layer = *TPaperState::Of(*paper).LayerAt(0);
    layer.Pixels->SetBitsRect({0, 0, 20, 30}, 0xFFFFFFFFu, 0xFFFF0000u);
    layer.Pixels->SetBitsRect({20, 0, 20, 30}, 0xFFFFFFFFu, 0xFF0000FFu);
    ASSERT_TRUE(IDocumentWork::Of(*paper).SyncFlowImage(*flow, 0, false));
    IDocumentPicture::Of(*paper).CompositeAll(false);
  }
  TStroke stroke{4};
  kp::testing::ScriptedModalRunner runner;
  ScopedModalRunner scoped{&runner};
  TColorMaskMemory memory;
};

TEST_F(ColorMaskFormTest, PickModesRangeAndOk) {
  const int32_t steps = TPaperState::Of(*paper).EventManager().StepCount();
  runner.act = [&](QDialog& d) {
    auto& form = dynamic_cast<ColorMaskForm&>(d);
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8(Text(TextId::ColorMaskCaption)));
    EXPECT_EQ(form.LabelV()->text(), QString::fromUtf8(Text(TextId::ColorMaskLabelNew)));
    EXPECT_EQ(form.NumR()->value(), 50);
    // The preview of 40 × 30 sits centred in its box: a click on the right
    // half picks the blue.
    QTest::mouseClick(form.PreviewS(), Qt::LeftButton, {}, QPoint(200, 120));
    // Shift: the add mode, its label and cursor.
    QTest::keyPress(&form, Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_EQ(form.LabelV()->text(), QString::fromUtf8(Text(TextId::ColorMaskLabelAdd)));
    EXPECT_EQ(form.PreviewS()->cursor().shape(), ProgramCursor(crSpuitPlus).shape());
    QTest::keyRelease(&form, Qt::Key_Shift, Qt::NoModifier);
    EXPECT_EQ(form.LabelV()->text(), QString::fromUtf8(Text(TextId::ColorMaskLabelNew)));
    // "移動(&H)": the hand, and a click on the view pans instead of picking.
    form.RadioGroupM()->button(TColorMaskModel::kRadioMove)->click();
    EXPECT_EQ(form.PreviewS()->cursor().shape(), Qt::PointingHandCursor);
    form.RadioGroupM()->button(TColorMaskModel::kRadioNew)->click();
    // The range: the trackbar follows, the quiet time starts.
    form.NumR()->setValue(60);
    EXPECT_TRUE(form.Timer1()->isActive());
    form.ComboBoxS()->setCurrentIndex(TColorMaskModel::kDisplayBlack);
    QTest::mouseClick(form.ButtonOK(), Qt::LeftButton);
  };
  EXPECT_EQ(ColorRangeSelectDialog(*paper, *flow, 0, memory), TColorRangeOutcome::Applied);
  EXPECT_EQ(runner.runs, 1);
  EXPECT_EQ(TPaperState::Of(*paper).EventManager().StepCount(), steps + 1);
  const CMaskData* mask = TPaperState::Of(*paper).CurrentMask();
  ASSERT_TRUE(CMaskData::HasMask(mask));
  EXPECT_EQ(mask->ValueAtCanvas(30, 10), 255);
  EXPECT_EQ(mask->ValueAtCanvas(5, 10), 0);
  EXPECT_EQ(memory.Range, 60);
  EXPECT_EQ(memory.Display, TColorMaskModel::kDisplayBlack);

  // Cancel: nothing changes; the Chinese texts.
  ScopedLanguage chinese(TLanguage::Chinese);
  runner.act = [&](QDialog& d) {
    auto& form = dynamic_cast<ColorMaskForm&>(d);
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8(Text(TextId::ColorMaskCaption)));
    EXPECT_EQ(form.PreviewLayer1()->ComboBox1()->itemText(1), QString::fromUtf8(Text(TextId::ColorMaskTargetImage)));
    if (const char* dir = std::getenv("KP_DIALOG_SHOTS"))
      form.grab().save(QString::fromUtf8(dir) + "/color_mask_zh.png");
    form.reject();
  };
  EXPECT_EQ(ColorRangeSelectDialog(*paper, *flow, 0, memory), TColorRangeOutcome::Cancelled);
  EXPECT_EQ(TPaperState::Of(*paper).EventManager().StepCount(), steps + 1);
}

TEST_F(ColorMaskFormTest, ViewPicksAndTargetCombo) {
  runner.act = [&](QDialog& d) {
    auto& form = dynamic_cast<ColorMaskForm&>(d);
    if (const char* dir = std::getenv("KP_DIALOG_SHOTS"))
      form.grab().save(QString::fromUtf8(dir) + "/color_mask_ja.png");
    PreviewLayerWidget* view = form.PreviewLayer1();
    EXPECT_EQ(view->PaintBox1()->mapTo(view, QPoint(0, 0)).y(), TPreviewLayerModel::kPaintBoxTop);
    EXPECT_EQ(view->PaintBox1()->height(), view->height() - TPreviewLayerModel::kHeightLess);
    // A click in the view picks through its crop and zoom: the canvas's
    // left half is red.
    TPreviewLayerModel& model = form.Model().View();
    QTest::mouseClick(view->PaintBox1(), Qt::LeftButton, {}, QPoint(model.ViewLeft() + 5, model.ViewTop() + 5));
    EXPECT_EQ(form.Model().NewestColor(), 0xFFFF0000u);
    view->ComboBox1()->setCurrentIndex(kColorRangeTargetImage);
    QTest::mouseClick(form.ButtonOK(), Qt::LeftButton);
  };
  std::vector<TColorRangeEntry> list;
  TColorRangeParams params;
  ASSERT_TRUE(RunColorMaskDialog(*paper, *flow, 0, memory, list, params));
  EXPECT_EQ(params.Target, kColorRangeTargetImage);
  EXPECT_EQ(memory.Target, kColorRangeTargetImage);
}

}  // namespace
}  // namespace kp
