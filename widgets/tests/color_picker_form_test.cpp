/*
 * Drives the colour dialog, the picker widget and the colour cells with synthetic events and
 * compares their state and pixels. Tests of the form itself build it directly and type into its
 * fields, while those that open it through ShowColorPickerDialog or a cell install
 * PickerDialogRunner, whose act plays the user's part. A replaced picker is deleted later, so the
 * tests that change the kind deliver the DeferredDelete events themselves before expecting it
 * gone.
 */
#include "widgets/color_picker_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <numbers>

#include "raster/language.h"
#include "raster/texts.h"
#include "widgets/color_cell_widgets.h"
#include "widgets/color_picker_widget.h"
#include "kit/color_pickers.h"
#include "widgets/num_edit.h"

namespace kp {
namespace {

// Acts on the dialog as a person would, without a nested event loop.
class PickerDialogRunner final : public IModalRunner {
 public:
  std::function<void(TColorPickerForm&)> act;
  int runs = 0;
  // Shows the dialog, lets act work on it and reads the result once act has closed it. A dialog
  // left open gives 0, and without act it is merely shown and hidden.
  int RunModal(QDialog& dialog) override {
    ++runs;
    dialog.show();
    // The cast is unchecked, so this runner may only be installed where the dialogs run are colour
    // picker forms.
    if (act) act(static_cast<TColorPickerForm&>(dialog));
    const int result = dialog.isVisible() ? 0 : dialog.result();
    dialog.hide();
    return result;
  }
};

using F = TColorPickerForm;

// Sends a press and its release straight to the widget, in widget coordinates. The type can turn
// the first event into a double click; the release reports no buttons held, as the left one has
// just gone up.
void PickerClick(QWidget* w, QPoint at, QEvent::Type type = QEvent::MouseButtonPress) {
  QMouseEvent press(type, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &release);
}

// The selection makes the typed text replace the old. Keys arrive one by one, so "370" passes
// through "3" and "37" on its way.
void TypeInto(TNumEdit* edit, const char* text) {
  edit->selectAll();
  QTest::keyClicks(edit, text);
}

// Sends the event by hand, so the code for leaving a field runs whether or not the window really
// has the focus.
void LoseFocus(QWidget* w) {
  QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
  QCoreApplication::sendEvent(w, &out);
}

// Saves the dialog as a PNG when KP_PICKER_SHOTS names a folder, to look at.
void SavePickerShot(QWidget& w, const char* name) {
  const char* folder = std::getenv("KP_PICKER_SHOTS");
  if (!folder) return;
  w.grab().save(QDir(QString::fromUtf8(folder)).filePath(QString::fromUtf8(name) + ".png"));
}

TPickerColor FormRGB(float r, float g, float b) { return PickerColorFromRGB(r, g, b); }

}  // namespace

TEST(ColorPickerForm, TextsInBothLanguages) {
  struct Row {
    TLanguage language;
    const char* caption;
    const char* live;
    const char* items[3];
  } rows[] = {
      {TLanguage::Japanese, "カラーピッカー", "スライダの色を変える(&D)",
       {"エリアとスライダ", "色相環とエリア", "色相環とスライダ"}},
      {TLanguage::Chinese, "拾色器", "改变滑块的颜色(&D)", {"区域和滑块", "色环和区域", "色环和滑块"}},
  };
  for (const Row& row : rows) {
    ScopedLanguage language(row.language);
    F form;
    EXPECT_EQ(form.windowTitle().toStdString(), row.caption);
    EXPECT_EQ(form.CheckBoxC()->text().toStdString(), row.live);
    ASSERT_EQ(form.ComboBoxK()->count(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(form.ComboBoxK()->itemText(i).toStdString(), row.items[i]);
    EXPECT_EQ(form.RadioButton(F::fU)->text(), "H(&U)");
    form.show();
    EXPECT_EQ(form.width(), 488);
    EXPECT_EQ(form.height(), 300);
    SavePickerShot(form, row.language == TLanguage::Japanese ? "dialog_ja" : "dialog_zh");
  }
}

TEST(ColorPickerForm, TypedHueWrapsAtOnceAndShowsOnLeaving) {
  F form;
  form.SetColor(FormRGB(1, 0, 0));
  form.show();
  TNumEdit* edit = form.Edit(F::fH);
  TypeInto(edit, "370");
  const float hue = form.Picker()->Model().Manager().GetHSV().h;
  // 370 - 360 = 10 degrees, held by the manager in radians: 10 * pi / 180 is about 0.1745.
  EXPECT_NEAR(hue, 10 * std::numbers::pi / 180, 1e-6);
  EXPECT_EQ(form.Num(F::fH).GetValue(), 10);
  EXPECT_EQ(form.Num(F::fU).GetValue(), 10);
  // The model has wrapped already, but the typed text stays until the field loses the focus.
  EXPECT_EQ(edit->text(), "370");
  LoseFocus(edit);
  EXPECT_EQ(edit->text(), "10");
  // The preview cell follows; R, G and B too.
  EXPECT_EQ(IsEqualPickerColor(form.GetColor(), form.Picker()->Model().GetColor()), 0);
  EXPECT_EQ(form.Num(F::fR).GetValue(), 255);
  EXPECT_GT(form.Num(F::fG).GetValue(), 0);

  // RGB fields: the hue comes back in degrees within 0..360.
  TypeInto(form.Edit(F::fB), "255");
  TypeInto(form.Edit(F::fG), "0");
  // Red 255, green 0 and blue 255 is magenta, at 300 degrees.
  EXPECT_NEAR(form.Num(F::fH).GetValue(), 300, 1e-3);
  EXPECT_EQ(form.Num(F::fU).GetValue(), form.Num(F::fH).GetValue());
  EXPECT_EQ(form.Num(F::fA).GetValue(), 100);
}

TEST(ColorPickerForm, NumberFieldsLeaveThePickersOwnEventQuiet) {
  F form;
  int pickerEvents = 0;
  auto previous = form.Picker()->Model().OnChange;
  // Wraps the handler already installed instead of dropping it, so a picker event would be counted
  // and still reach the form.
  form.Picker()->SetOnChange([&](TCustomColorPicker& p) {
    ++pickerEvents;
    previous(p);
  });
  TypeInto(form.Edit(F::fL), "40");
  TypeInto(form.Edit(F::fR), "30");
  EXPECT_EQ(pickerEvents, 0);
  EXPECT_FLOAT_EQ(form.GetColor().rgb.r, 30 / 255.0f);
}

TEST(ColorPickerForm, KindsRadiosAndRememberedSpaces) {
  F form;
  form.show();
  ASSERT_EQ(form.Picker()->GetPickerKind(), kPickerSquare);
  EXPECT_TRUE(form.RadioButton(F::fH)->isChecked());
  form.SetColor(FormRGB(0.2f, 0.5f, 0.7f));
  const TPickerColor colour = form.GetColor();

  // SHV is chosen while the square kind is shown; coming back to index 0 at the end must find it
  // again.
  form.RadioButton(F::fS)->click();
  EXPECT_EQ(form.Picker()->Model().ColorSpace(), cpSHV);

  QPointer<TColorPickerWidget> old = form.Picker();
  form.ComboBoxK()->setCurrentIndex(1);  // the ring and area
  TColorPickerWidget* picker = form.Picker();
  EXPECT_EQ(picker->GetPickerKind(), kPickerTriangle);
  EXPECT_EQ(picker->Model().ColorSpace(), cpHSL);
  EXPECT_EQ(picker->geometry(), QRect(11, 5, 284, 266));
  EXPECT_EQ(picker->parentWidget(), &form);
  EXPECT_TRUE(form.RadioButton(F::fU)->isChecked());
  for (int f = 0; f < F::kFieldCount; ++f)
    EXPECT_EQ(form.RadioButton(static_cast<F::TField>(f))->isEnabled(), f == F::fH || f == F::fU) << f;
  EXPECT_FALSE(form.CheckBoxC()->isEnabled());
  // The colour moved with the manager; the old picker goes later.
  EXPECT_LE(IsEqualPickerColor(picker->Model().GetColor(), colour), 1);
  // The comparison above may answer 1, but red must come over exactly.
  EXPECT_EQ(picker->Model().GetColor().rgb.r, colour.rgb.r);
  // No event loop runs in the test, so the deferred deletion is delivered by hand; the QPointer
  // then turns null.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(old.isNull());
  SavePickerShot(form, "dialog_triangle");

  form.ComboBoxK()->setCurrentIndex(2);  // the ring and strip
  EXPECT_EQ(form.Picker()->GetPickerKind(), kPickerCircle);
  EXPECT_TRUE(form.RadioButton(F::fL)->isChecked());
  EXPECT_TRUE(form.CheckBoxC()->isEnabled());
  SavePickerShot(form, "dialog_circle");

  form.ComboBoxK()->setCurrentIndex(0);
  EXPECT_EQ(form.Picker()->GetPickerKind(), kPickerSquare);
  EXPECT_EQ(form.Picker()->Model().ColorSpace(), cpSHV);
  EXPECT_TRUE(form.RadioButton(F::fS)->isChecked());
  EXPECT_EQ(form.RememberedSpace(0), cpSHV);

  // The live box reaches the picker; a picker change reaches the cell.
  form.CheckBoxC()->click();
  EXPECT_FALSE(form.Picker()->Model().LiveGradient());
  PickerClick(form.Picker(), QPoint(150, 130));
  EXPECT_EQ(IsEqualPickerColor(form.GetColor(), form.Picker()->Model().GetColor()), 0);
  SavePickerShot(form, "dialog_square");
}

TEST(ColorPickerForm, UpperHalfOfThePreviewRestoresTheInitialColour) {
  F form;
  // In bytes, 0.9 * 255 is 229.5, as a float just below it, and gives 229 (E5); 0.1 gives 25.5 and
  // so 26 (1A); 0.3 gives 76.5 and so 77 (4D). The pixel and field values expected below come from
  // these.
  const TPickerColor initial = FormRGB(0.9f, 0.1f, 0.3f);
  form.SetInitialColor(initial);
  form.SetColor(initial);
  form.show();
  TypeInto(form.Edit(F::fG), "200");
  ASSERT_NE(IsEqualPickerColor(form.GetColor(), initial), 0);
  PickerClick(form.PreviewCell(), QPoint(28, 40));  // the lower half: nothing
  EXPECT_NE(IsEqualPickerColor(form.GetColor(), initial), 0);
  // On the screen: the initial colour above, the new one below.
  const QImage shot = form.PreviewCell()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(shot.pixel(28, 10), 0xFFE51A4Du);
  EXPECT_EQ(shot.pixel(28, 50), 0xFFE5C84Du);
  PickerClick(form.PreviewCell(), QPoint(28, 10));
  EXPECT_EQ(form.GetColor().rgb.g, initial.rgb.g);
  EXPECT_EQ(IsEqualPickerColor(form.Picker()->Model().GetColor(), initial), 0);
  EXPECT_EQ(form.Num(F::fG).GetValue(), 26);
}

TEST(ColorPickerForm, OkAnswersThePreviewAndCancelLeavesTheRecord) {
  PickerDialogRunner runner;
  ScopedModalRunner installed(&runner);
  TPickerColor colour = FormRGB(0, 0, 1);
  runner.act = [](F& form) {
    EXPECT_EQ(form.Num(F::fB).GetValue(), 255);
    TypeInto(form.Edit(F::fR), "255");
    form.ButtonOK()->click();
  };
  // The argument is both the starting colour and, after OK, the answer; red 255 in the field comes
  // back as exactly 1.
  EXPECT_TRUE(ShowColorPickerDialog(colour));
  EXPECT_EQ(colour.rgb.r, 1);
  EXPECT_EQ(colour.rgb.b, 1);

  const TPickerColor kept = colour;
  // The edit is made before Cancel, so an answer written too early would show in the caller's
  // colour.
  runner.act = [](F& form) {
    TypeInto(form.Edit(F::fR), "0");
    form.ButtonCancel()->click();
  };
  EXPECT_FALSE(ShowColorPickerDialog(colour));
  EXPECT_EQ(IsEqualPickerColor(colour, kept), 0);
  EXPECT_EQ(runner.runs, 2);
}

// ---- the controls --------------------------------------------------------------------

TEST(ColorPickerWidget, ShowsTheDisplayAndTakesPresses) {
  QWidget parent;
  parent.resize(200, 160);
  auto* picker = new TColorPickerWidget(&parent, CreateColorPicker(kPickerCircle));
  picker->setGeometry(10, 10, 120, 80);
  parent.show();
  TCustomColorPicker& model = picker->Model();
  const QImage shot = picker->grab().toImage().convertToFormat(QImage::Format_ARGB32);
  const TMemoryGraphic& display = model.Display();
  const TPoint at = model.PictureOffset();
  int wrong = 0;
  // Each display pixel is looked up in the shot at the picture offset. The mask drops alpha, and
  // the mismatches are summed so that a failure gives one count instead of a message for each
  // pixel.
  for (int y = 0; y < display.Height(); ++y)
    for (int x = 0; x < display.Width(); ++x)
      wrong += (shot.pixel(x + at.x, y + at.y) & 0xFFFFFF) != (display.GetPixel(x, y) & 0xFFFFFF);
  EXPECT_EQ(wrong, 0);

  int changes = 0, clicks = 0;
  picker->SetOnChange([&](TCustomColorPicker&) { ++changes; });
  picker->OnClick = [&] { ++clicks; };
  const int h = static_cast<TCircleColorPicker&>(model).PictureHeight();
  PickerClick(picker, QPoint(at.x + h / 3, at.y + h / 3));
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(clicks, 1);
  // Outside the circle picker's picture a press is not taken at all.
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 79), picker->mapToGlobal(QPointF(1, 79)),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  // The point lies in the bottom left corner of the 120 by 80 widget. The picker refuses the
  // press, Qt passes it up to the plain parent, which ignores it as well, so the event ends
  // unaccepted.
  QCoreApplication::sendEvent(picker, &press);
  EXPECT_FALSE(press.isAccepted());
  EXPECT_EQ(changes, 1);
}

TEST(ColorPickerWidget, ChangePickerKindMovesTheManagerOrKeepsTheOldPicker) {
  QWidget parent;
  auto* picker = new TColorPickerWidget(&parent);
  picker->setGeometry(5, 6, 150, 120);
  picker->Model().SetColor(FormRGB(0.3f, 0.6f, 0.1f));
  picker->Model().SetLiveGradient(false);
  int changes = 0;
  picker->SetOnChange([&](TCustomColorPicker&) { ++changes; });
  // ChangePickerKind works on the caller's pointer: after a change it points at the new widget,
  // otherwise it stays as it was.
  TColorPickerWidget* slot = picker;
  EXPECT_TRUE(ChangePickerKind(slot, kPickerSquare, cpRGB));  // already that kind
  EXPECT_EQ(slot, picker);
  // 9 is refused as a kind: the call answers false and the old picker stays in use and visible.
  EXPECT_FALSE(ChangePickerKind(slot, 9, cpRGB));
  EXPECT_EQ(slot, picker);
  EXPECT_FALSE(picker->isHidden());

  QPointer<TColorPickerWidget> old = picker;
  ASSERT_TRUE(ChangePickerKind(slot, kPickerSliders, cpHSV));
  EXPECT_NE(slot, picker);
  EXPECT_EQ(slot->parentWidget(), &parent);
  EXPECT_EQ(slot->geometry(), QRect(5, 6, 150, 120));
  EXPECT_EQ(slot->Model().ColorSpace(), cpHSV);
  EXPECT_FALSE(slot->Model().LiveGradient());
  EXPECT_FLOAT_EQ(slot->Model().GetColor().rgb.g, 0.6f);
  EXPECT_TRUE(old->isHidden());
  slot->Model().SetColor(FormRGB(1, 1, 1));
  EXPECT_EQ(changes, 1);  // the handler moved along
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(old.isNull());
}

TEST(ColorCellWidgets, TwinDoubleClickActivatesAndOpensTheDialog) {
  PickerDialogRunner runner;
  ScopedModalRunner installed(&runner);
  runner.act = [](F& form) {
    TypeInto(form.Edit(F::fR), "0");
    form.ButtonOK()->click();
  };
  QWidget parent;
  auto* twin = new TTwinColorCellWidget(&parent);
  twin->setGeometry(0, 0, 45, 45);
  parent.show();
  // Within the second cell, towards the lower right of the 45 by 45 control, which is why index 2
  // becomes active.
  const QPoint back(40, 40);
  PickerClick(twin, back);
  PickerClick(twin, back, QEvent::MouseButtonDblClick);
  EXPECT_EQ(twin->Model().ActiveIndex(), 2);
  EXPECT_EQ(runner.runs, 1);
  EXPECT_EQ(twin->Model().GetColor2().rgb.r, 0);
  // Green keeps the value the cell started with, as only red was typed.
  EXPECT_EQ(twin->Model().GetColor2().rgb.g, 1);

  // A picker cell opens the dialog off its border only.
  auto* cell = new TPickerColorCellWidget(&parent);
  cell->setGeometry(50, 0, 30, 20);
  cell->show();
  // x = 1 is on the border and opens nothing; x = 15 in a cell 30 wide is well inside.
  PickerClick(cell, QPoint(1, 10));
  EXPECT_EQ(runner.runs, 1);
  PickerClick(cell, QPoint(15, 10));
  EXPECT_EQ(runner.runs, 2);
}

}  // namespace kp
