/*
 * Opens option editors by a press and checks that Escape brings back the values from before the
 * edit, while Return in the nib field keeps the new one. Presses are sent straight to a widget,
 * but the popup's closing keys go to a separate focused target, since an open popup takes them
 * from there. Closed popups and fields are deleted later by Qt, so the tests flush deferred
 * deletions between steps. The remaining tests set values from code or by a press and check the
 * text or picture that the widget makes of them.
 */
#include "widgets/option_editors.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QTest>
#include <cstdlib>

#include "paint/paint_param.h"
#include "platform/qt_text_renderer.h"
#include "raster/language.h"
#include "widgets/popup_base_form.h"

namespace kp {
namespace {

// A window with a focused target and a Ctrl+S action, active, with Qt's text
// renderer installed; KP_SHOT_DIR set saves pictures of what the tests show.
class OptionEditorsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previousRenderer = InstallTextRenderer(&renderer);
    window.setGeometry(0, 0, 320, 200);
    target = new QWidget(&window);
    target->setGeometry(300, 180, 10, 10);
    target->setFocusPolicy(Qt::StrongFocus);
    auto* save = new QAction(&window);
    save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    window.addAction(save);
    QObject::connect(save, &QAction::triggered, [this] { ++saves; });
    window.show();
    QApplication::setActiveWindow(&window);
    target->setFocus();
  }
  void TearDown() override {
    // Closed forms wait for a deferred deletion; it is forced here, while the fixture's renderer
    // is still installed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // renderer is a member and must not stay installed after the fixture is gone.
    InstallTextRenderer(previousRenderer);
  }
  static void Shot(QWidget& w, const char* name) {
    if (const char* dir = std::getenv("KP_SHOT_DIR"))
      w.grab().save(QString::fromUtf8(dir) + "/" + name + ".png");
  }
  static void Press(QWidget* w, QPoint at, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, mods);
    QCoreApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, mods);
    QCoreApplication::sendEvent(w, &release);
  }

  QtTextRenderer renderer;
  ITextRenderer* previousRenderer = nullptr;
  QWidget window;
  QWidget* target = nullptr;
  int saves = 0;
};

TEST_F(OptionEditorsTest, EscapeInTheAirMapPopupBringsBackEveryValue) {
  TAirMapDropDown dropDown(&window);
  dropDown.setGeometry(10, 10, 40, 24);
  dropDown.show();
  TAirMapDropDownModel& model = dropDown.AirMap();
  model.SetPreset(5);
  model.SetFlat(10);
  model.SetAdd(20);
  int changes = 0;
  // Connected after the three values are set, so the setup is not counted.
  model.OnChange = [&](TItemPickerModel&) { ++changes; };
  Press(&dropDown, {10, 10});
  TPopupBaseForm* popup = dropDown.Popup();
  ASSERT_NE(popup, nullptr);
  ASSERT_TRUE(popup->Shown());
  EXPECT_EQ(popup->width(), 182);
  // The button of preset 1 stands in the second slot.
  QWidget* second = popup->childAt(40, 10);
  ASSERT_NE(second, nullptr);
  Press(second, {5, 5});
  EXPECT_EQ(model.Preset(), 1);
  EXPECT_FALSE(model.PresetButton(5)->Down());
  // A drag in the graph moves flat and add.
  QWidget* graph = popup->childAt(50, 80);
  ASSERT_NE(graph, nullptr);
  Press(graph, {80, 30});
  EXPECT_NE(model.GetFlat(), 10);
  Shot(*popup, "air_map_popup");
  // Only what Escape does is to be counted, not the presses before it.
  changes = 0;
  // The key goes to target, outside the popup, and the popup still gets it.
  QTest::keyClick(target, Qt::Key_Escape);
  EXPECT_EQ(dropDown.Popup(), nullptr);
  EXPECT_EQ(model.Preset(), 5);
  EXPECT_EQ(model.GetFlat(), 10);
  EXPECT_EQ(model.GetAdd(), 20);
  // Three values come back, preset, flat and add, and three changes are reported.
  EXPECT_EQ(changes, 3);
  EXPECT_FALSE(model.Dropped());
  // The form goes once its own handling has returned; it can open again.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  Press(&dropDown, {10, 10});
  ASSERT_NE(dropDown.Popup(), nullptr);
  QTest::keyClick(target, Qt::Key_Return);
  EXPECT_EQ(dropDown.Popup(), nullptr);
  Shot(dropDown, "air_map_drop_down");
}

TEST_F(OptionEditorsTest, BlendModeSetFromCodeShowsItsName) {
  for (TLanguage language : {TLanguage::Japanese, TLanguage::Chinese}) {
    ScopedLanguage scoped(language);
    TBlendModeDropDown blend(&window);
    blend.setGeometry(10, 50, 110, 20);
    blend.show();
    const QImage before = blend.grab().toImage();
    int changes = 0;
    blend.Blend().OnChange = [&](TItemPickerModel&) { ++changes; };
    // Set through the widget rather than by a pick: the caption must follow, and the change is
    // reported once.
    blend.SetBlendMode(TBlendMode::bmScreen);
    std::string name;
    // Looked up under the scoped language, so the same check covers both names.
    GetBlendModeName(TBlendMode::bmScreen, name);
    EXPECT_EQ(blend.Blend().Caption(), name);
    EXPECT_EQ(changes, 1);
    EXPECT_NE(blend.grab().toImage(), before);
    Shot(blend, language == TLanguage::Japanese ? "blend_ja" : "blend_zh");
  }
}

TEST_F(OptionEditorsTest, EscapeInTheNibShapeFieldRestoresItsValue) {
  TAspectRotation editor(&window);
  editor.move(20, 20);
  editor.Model().SetAngle(30);
  editor.show();
  const TRectLTRB r = editor.Model().AngleValueRect();
  // One pixel in from the corner; the next line makes sure that this point still belongs to the
  // angle field.
  const QPoint at(r.l + 1, r.t + 1);
  ASSERT_EQ(editor.Model().HitPart(at.x(), at.y()), npAngleValue);
  Press(&editor, at);
  TCaptureNumEdit* field = editor.Field();
  ASSERT_NE(field, nullptr);
  EXPECT_TRUE(field->isVisible());
  EXPECT_EQ(field->text(), QStringLiteral("30"));
  field->selectAll();
  QTest::keyClicks(field, "-75");
  // The model follows while typing, before any confirmation, so Escape has something to take back.
  EXPECT_EQ(editor.Model().GetAngle(), -75);
  Shot(window, "nib_shape_field");
  QTest::keyClick(field, Qt::Key_Escape);
  EXPECT_EQ(editor.Field(), nullptr);
  EXPECT_EQ(editor.Model().GetAngle(), 30);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // Afterwards clicks and shortcuts work again.
  QTest::keyClick(target, Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(saves, 1);
  // Second round from the restored 30: Return must keep 45, where Escape dropped -75.
  Press(&editor, at);
  ASSERT_NE(editor.Field(), nullptr);
  editor.Field()->selectAll();
  QTest::keyClicks(editor.Field(), "45");
  QTest::keyClick(editor.Field(), Qt::Key_Return);
  EXPECT_EQ(editor.Model().GetAngle(), 45);
  EXPECT_EQ(editor.Field(), nullptr);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  editor.Model().SetNibButtonVisible(true);
  editor.Model().MouseEnter();
  Shot(editor, "nib_shape");
}

TEST_F(OptionEditorsTest, PressureProgressAndGradientShowTheirModels) {
  ScopedLanguage japanese(TLanguage::Japanese);
  TPressureGamma gamma(&window);
  gamma.setGeometry(10, 10, 120, 60);
  gamma.show();
  QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(30, 30), gamma.mapToGlobal(QPointF(30, 30)),
                  Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  // Moved away from 1 first, so that the 1.00 below can only come from the double click.
  gamma.SetGamma(2.5f);
  QCoreApplication::sendEvent(&gamma, &dbl);
  EXPECT_EQ(gamma.Model().ValueText(), "1.00");
  gamma.SetGamma(0.4f);
  Shot(gamma, "pressure_gamma");

  TGraphicProgressBar bar(&window);
  bar.setGeometry(10, 80, 200, 18);
  // 50 of 200 is a quarter, shown with two decimals as 25.00%.
  bar.SetProgress(50, 200, 0);
  bar.show();
  EXPECT_EQ(bar.Model().Text(), "25.00%");
  Shot(bar, "progress");

  TGradientEdit gradient(&window);
  gradient.setGeometry(10, 110, 215, 24);
  gradient.show();
  int changes = 0;
  gradient.OnChange = [&] { ++changes; };
  // Halfway along the strip: 215 / 2 is 107. The press leaves three positions in the gradient.
  Press(&gradient, {107, 12});
  EXPECT_EQ(gradient.Model().Count(), 3);
  EXPECT_GT(changes, 0);
  // Position 1 gets its own colour and position 2 an opacity of 0.3, for the picture only; no
  // check reads them.
  gradient.Model().SetKind(TGradientEditPos::kOwn, 1);
  gradient.Model().SetColor(PickerColorFromRGB(1, 0, 0), 1);
  gradient.Model().SetOpacity(2, 0.3f);
  Shot(gradient, "gradient");
}

}  // namespace
}  // namespace kp
