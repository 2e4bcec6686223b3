// The brush editor's two pages offscreen, in both languages: the kind combo
// drives the effect rows, the check boxes and buttons reach the model and
// fire OnChange, the nib page swaps its radius and scale edits with the
// bitmap, and the distribution buttons follow the map.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <vector>

#include "dialogs/pen_frames.h"
#include "raster/language.h"
#include "raster/texts.h"
#include "testing/raster/fake_host.h"
#include "widgets/item_picker.h"
#include "widgets/num_edit.h"
#include "widgets/trackbar.h"

namespace kp {
namespace {

// Does nothing unless KP_DIALOG_SHOTS names a folder. grab() renders a widget that has not been
// shown, so callers need not call show() first.
void ShotOfFrame(QWidget& frame, const char* name) {
  if (const char* dir = std::getenv("KP_DIALOG_SHOTS")) frame.grab().save(QString::fromUtf8(dir) + "/" + name);
}

TEST(PenFrameWidgets, MethodPageFollowsTheKindAndReportsChanges) {
  // Declared outside the loop so that the fake host outlives each frame built in it.
  fakes::ScopedFakeHost host;
  for (TLanguage language : {TLanguage::Japanese, TLanguage::Chinese}) {
    ScopedLanguage scoped(language);
    TFramePenMtdEditor frame;
    EXPECT_EQ(frame.size(), QSize(352, 384));
    int changes = 0;
    frame.OnChange = [&changes] { ++changes; };
    // The combo row is not the kind number: kind 11 appears at row 2, and choosing row 0 further
    // down gives kind 9.
    TPaintParam p(11);
    p.SetName("wash");
    p.SetPressureOpacity(true);
    ASSERT_TRUE(frame.LoadFromParams(&p));
    // Loading is silent, so the later counts measure only the edits made after it.
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(frame.CmbType->count(), 9);
    EXPECT_EQ(frame.CmbType->currentIndex(), 2);
    EXPECT_EQ(frame.CmbType->itemText(0), QString::fromUtf8(Text(TextId::ToolPencil)));
    EXPECT_EQ(frame.EdtName->text(), "wash");
    EXPECT_TRUE(frame.ChkPrsDensity->isChecked());
    EXPECT_FALSE(frame.BtnIconRemove->isEnabled());
    // The ampersand makes the digit a keyboard mnemonic; the rows are numbered from 1 while the
    // array starts at 0.
    EXPECT_EQ(frame.StaticEffect[2]->text(), QString::fromUtf8(Text(TextId::EffectReach)) + "(&3)");
    for (int i = 0; i < 3; ++i) {
      EXPECT_TRUE(frame.EdtEffect[i]->isEnabled()) << i;
      EXPECT_TRUE(frame.TrackEffect[i]->isEnabled()) << i;
    }
    ShotOfFrame(frame, language == TLanguage::Japanese ? "pen_method_ja.png" : "pen_method_zh.png");

    // The lock is set through the model and the combo follows. Neither locking nor unlocking fires
    // OnChange, as the count is just 1 after the row is changed below.
    frame.Model().SetKindEnabled(false);
    EXPECT_FALSE(frame.CmbType->isEnabled()) << "the kind lock";
    frame.Model().SetKindEnabled(true);
    frame.CmbType->setCurrentIndex(0);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(frame.GetKind(), 9);
    EXPECT_EQ(frame.StaticEffect[0]->text(), QString::fromUtf8(Text(TextId::EffectDefault)) + "(&1)");
    // Kind 9 uses none of the three effects, so the edits that kind 11 had enabled are switched
    // off.
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(frame.EdtEffect[i]->isEnabled()) << i;
    frame.ChkPrsRadius->click();
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(frame.Model().PressureSize());
    // The bottom of the track means 1 percent, not 0: the edit shows 1 and the saved opacity is 1
    // / 100 = 0.01.
    frame.TrackDensity->SetPosition(0);
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(frame.EdtDensity->text(), "1");
    // Writes over the record that was loaded, so kind 11 must come back as 9.
    ASSERT_TRUE(frame.SaveToParams(&p));
    EXPECT_EQ(p.Kind, 9);
    EXPECT_FLOAT_EQ(p.Values.Opacity, 0.01f);
    EXPECT_TRUE(p.Values.PressureSize);
  }
}

TEST(PenFrameWidgets, NibPageSwapsRadiusAndScaleWithTheBitmap) {
  fakes::ScopedFakeHost host;
  for (TLanguage language : {TLanguage::Japanese, TLanguage::Chinese}) {
    ScopedLanguage scoped(language);
    TFramePenNibEditor frame;
    int changes = 0;
    frame.OnChange = [&changes] { ++changes; };
    TPaintParam p(9);
    // A width of 20 puts the radius track at its middle, position 0.5.
    p.SetWidth(20);
    p.SetFalloffKind(2);
    ASSERT_TRUE(frame.LoadFromParams(&p));
    EXPECT_FALSE(frame.EdtRadius->isHidden());
    EXPECT_TRUE(frame.EdtScale->isHidden());
    EXPECT_EQ(frame.LblRadiusUnit->text(), "px");
    EXPECT_NEAR(frame.TrackRadius->Position(), 0.5f, 1e-5);
    EXPECT_FALSE(frame.BtnShapeCreate->isEnabled()) << "no document";
    EXPECT_FALSE(frame.BtnShapeRemove->isEnabled());
    for (TItemButton* b : frame.BtnDistribute) EXPECT_FALSE(b->Model().Down()) << "kind 2 has no button";

    // A bitmap nib of 256 × 128 from stored bytes.
    std::vector<uint8_t> bytes(256 * 128);
    // One byte per pixel and 256 pixels per row, so each of the 128 rows is the same ramp from 0
    // to 255.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i % 256);
    p.SetBitmapBytes(bytes.data(), 256, 128);
    // The scale is a factor in the record and a percentage in the edit: 1.5 is shown as 150.
    p.SetNibScale(1.5f);
    // The same frame is loaded again, so the radius edit must give way to the scale edit. This
    // load is silent too, since the count is only 1 after the button click below.
    ASSERT_TRUE(frame.LoadFromParams(&p));
    EXPECT_TRUE(frame.EdtRadius->isHidden());
    EXPECT_FALSE(frame.EdtScale->isHidden());
    EXPECT_EQ(frame.LblRadiusUnit->text(), "%");
    EXPECT_EQ(frame.EdtScale->text(), "150");
    EXPECT_TRUE(frame.BtnShapeRemove->isEnabled());
    ShotOfFrame(frame, language == TLanguage::Japanese ? "pen_nib_ja.png" : "pen_nib_zh.png");

    frame.show();
    // The pointer is brought over the button before the click, as with a real mouse.
    QTest::mouseMove(frame.BtnDistribute[0], QPoint(16, 16));
    QTest::mouseClick(frame.BtnDistribute[0], Qt::LeftButton, {}, QPoint(16, 16));
    // Button 0 stands for distribution kind 6, which is also the value saved as the curve at the
    // end.
    EXPECT_EQ(frame.Model().Map().Kind(), 6);
    EXPECT_TRUE(frame.BtnDistribute[0]->Model().Down());
    EXPECT_EQ(changes, 1);
    // Removing the bitmap counts as one change and brings the radius edit and its px unit back.
    // The radius then reads 1.0, although the width was set to 20 before the bitmap was loaded.
    frame.BtnShapeRemove->click();
    EXPECT_EQ(changes, 2);
    EXPECT_FALSE(frame.EdtRadius->isHidden());
    EXPECT_EQ(frame.LblRadiusUnit->text(), "px");
    EXPECT_EQ(frame.EdtRadius->text(), "1.0");
    ASSERT_TRUE(frame.SaveToParams(&p));
    EXPECT_FALSE(p.HoldsBitmapNib());
    EXPECT_EQ(p.Values.Curve, 6);
  }
}

}  // namespace
}  // namespace kp
