// The lighting dialog offscreen through the filter command: the kind list,
// a typed intensity and a click into the top view; OK records the
// extended record with its light, which replays on the start to the same
// pixels; Cancel changes nothing.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "dialogs/filter_ui_dialogs.h"
#include "dialogs/lighting_dialog.h"
#include "filters/filter_commands.h"
#include "filters/light.h"
#include "raster/language.h"
#include "raster/texts.h"
#include "testing/filters/filter_document.h"
#include "testing/widgets/scripted_runner.h"
#include "widgets/num_edit.h"

namespace kp {
namespace {

constexpr uint8_t kLightingKind = CodeByte(FilterKind::kLighting2);

class LightingDialogOffscreen : public testing::FilterDocument {
 protected:
  // The dialog interface is installed after the base set-up so that it is the one in force when a
  // test calls ExecFilter.
  void SetUp() override {
    FilterDocument::SetUp();
    paperView.SetClientSize(64, 64);
    InstallFilterUi(&dialogUi);
  }
  // Puts the base fixture's interface back first. The dialogUi member is destroyed soon after, and
  // the installed pointer must not outlive it.
  void TearDown() override {
    InstallFilterUi(&ui);
    FilterDocument::TearDown();
  }
  static LightingDialog& Form(QDialog& dialog) {
    auto* form = dynamic_cast<LightingDialog*>(&dialog);
    EXPECT_NE(form, nullptr);
    return *form;
  }

  testing::ScriptedModalRunner runner;
  // Members are built in declaration order, so runner exists before its address is installed and
  // is destroyed after this guard. In the same way memory precedes dialogUi, which is built from
  // it.
  ScopedModalRunner installed{&runner};
  DialogMemory memory;
  TDialogFilterUi dialogUi{memory};
};

TEST_F(LightingDialogOffscreen, OkRecordsTheLightAndItsPacketReplays) {
  const std::vector<uint32_t> start = Pixels();
  const int32_t steps = Events().StepCount();
  // Filled by the script while the form is open, then compared with the recorded packet after the
  // command returns.
  SFltLight shown;
  runner.act = [&](QDialog& dialog) {
    LightingDialog& f = Form(dialog);
    EXPECT_EQ(f.Kind->count(), 3);
    EXPECT_FALSE(f.Angle->isEnabled()) << "the point light has no direction";
    f.Kind->setCurrentIndex(2);
    EXPECT_TRUE(f.Angle->isEnabled());
    f.Intensity.Edit->setFocus();
    f.Intensity.Edit->selectAll();
    QTest::keyClicks(f.Intensity.Edit, "250");
    QTest::mouseClick(f.Top, Qt::LeftButton, {}, QPoint(60, 150));
    // Read after the last edit and before OK, so it holds the typed 250 and the clicked position
    // that the packet should carry.
    shown = f.Lighting().Light();
    QTest::mouseClick(f.ButtonOK(), Qt::LeftButton);
  };
  ASSERT_TRUE(ExecFilter(kLightingKind, *paper, *flow, 0, false));
  EXPECT_EQ(runner.runs, 1);
  EXPECT_EQ(Events().StepCount(), steps + 1);
  EXPECT_EQ(shown.Kind, 2);
  EXPECT_EQ(shown.Intensity, 250);
  EXPECT_LT(shown.X, 0.5f) << "the click moved the light left";
  const std::vector<uint32_t> after = Pixels();
  // The filter must have changed something, or the replay comparison at the end would prove
  // nothing.
  EXPECT_NE(after, start);
  uint8_t category = 0, code = 0;
  std::vector<uint8_t> body;
  ASSERT_TRUE(LastPacket(category, code, body));
  EXPECT_EQ(code, kLightingKind);
  const auto light = shown.ToBytes();
  // The size is asserted first because the next check steps back from the end of the body by the
  // light's length; a shorter body would put that iterator before the start. Bytes ahead of the
  // light are allowed and are not compared.
  ASSERT_GE(body.size(), light.size());
  EXPECT_TRUE(std::equal(light.begin(), light.end(), body.end() - light.size())) << "the light is the payload";
  // The replay has to begin from the unlit picture; without the undo the light would be applied on
  // top of itself and the pixels could differ.
  ASSERT_TRUE(Undo());
  ASSERT_TRUE(PlayFilterPacket(*paper, *flow, category, code, body, 0));
  EXPECT_EQ(Pixels(), after);
}

TEST_F(LightingDialogOffscreen, CancelChangesNothingAndTheTextsFollowTheLanguage) {
  const std::vector<uint32_t> start = Pixels();
  const int32_t steps = Events().StepCount(), undos = UndoCount();
  runner.act = [&](QDialog& dialog) {
    LightingDialog& f = Form(dialog);
    // Clicks only when the preview is off, because a click on a ticked box would turn it off.
    if (!f.CheckBoxPreview()->isChecked()) QTest::mouseClick(f.CheckBoxPreview(), Qt::LeftButton, {}, QPoint(6, 10));
    // The canvas is changed at this moment, so the pixel check after Cancel shows a real
    // restoration. The step and undo counts then show that the preview left no record.
    EXPECT_NE(Pixels(), start) << "the canvas preview";
    QTest::mouseClick(f.ButtonCancel(), Qt::LeftButton);
  };
  EXPECT_FALSE(ExecFilter(kLightingKind, *paper, *flow, 0, false));
  EXPECT_EQ(Pixels(), start);
  EXPECT_EQ(Events().StepCount(), steps);
  EXPECT_EQ(UndoCount(), undos);
  for (const TLanguage language : {TLanguage::Japanese, TLanguage::Chinese}) {
    ScopedLanguage scoped(language);
    // These forms are built directly on a model and are never run, so the script above is not
    // called again.
    TLightingModel model(memory);
    LightingDialog form(model);
    EXPECT_EQ(form.windowTitle().toStdString(), Text(TextId::FilterLighting));
    EXPECT_EQ(form.Kind->itemText(1).toStdString(), Text(TextId::FltLightWarmItem));
  }
}

}  // namespace
}  // namespace kp
