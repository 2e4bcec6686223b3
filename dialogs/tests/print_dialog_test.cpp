// The print dialog offscreen: the results and what each writes back, the
// preview drawn through the window's render callback (1 sample while the
// image is dragged, 4 after), and a PDF printer as the source of facts.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QPrinter>
#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <vector>

#include "dialogs/print_dialog.h"
#include "raster/language.h"
#include "testing/model/fake_printer.h"
#include "testing/widgets/scripted_runner.h"
#include "widgets/num_edit.h"

namespace kp {
namespace {

using test::FakePrinterInfo;

// Bundles the printer, the settings and the counters of one dialog run. A fresh object per run
// means the settings start from their defaults and no count carries over.
struct PrintDialogRun {
  FakePrinterInfo printer;
  std::vector<int32_t> samples;
  TPrintSettings settings;
  int setups = 0;

  // Runs the dialog with act as the script and returns the dialog's result. What was written back
  // is then found in settings, and the number of page set-ups in setups.
  int Run(const std::function<void(TFormPrint&)>& act) {
    testing::ScriptedModalRunner runner;
    runner.act = [&](QDialog& d) {
      auto* form = dynamic_cast<TFormPrint*>(&d);
      ASSERT_NE(form, nullptr);
      act(*form);
    };
    const ScopedModalRunner scoped(&runner);
    return RunPrintDialog(
        settings, 600, 400, 72,
        [this](TMemoryGraphic& s, int32_t n, int32_t, int32_t, const TRectLTRB& r) {
          // Notes the sample count of each render and fills the area with one solid colour, so the
          // preview has something to show without a document.
          samples.push_back(n);
          s.FillRect(r, 0xFF4070A0, kColourCopy, kAlphaCopy);
        },
        printer,
        [this] {
          // Acts as a page set-up that turns the paper. The right and bottom limits are worked out
          // after the swap, so each keeps a margin of 100 from the new sides.
          ++setups;
          printer.info.Orientation = 1;
          std::swap(printer.info.PhysicalWidth, printer.info.PhysicalHeight);
          printer.info.PrintableRight = printer.info.PhysicalWidth - 100;
          printer.info.PrintableBottom = printer.info.PhysicalHeight - 100;
          return true;
        });
  }
};

TEST(PrintDialog, ResultsAndWhatTheyWriteBack) {
  const struct {
    const char* name;
    std::function<QPushButton*(TFormPrint&)> button;
    int result;
    // Print and End both keep the settings and differ in the result alone; Cancel has to leave the
    // caller's settings as they were.
    bool written;
  } rows[] = {
      {"print", [](TFormPrint& f) { return f.ButtonOK(); }, kPrintResultPrint, true},
      {"end", [](TFormPrint& f) { return f.BtnEnd; }, kPrintResultEnd, true},
      {"cancel", [](TFormPrint& f) { return f.ButtonCancel(); }, kPrintResultCancel, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    PrintDialogRun run;
    const int result = run.Run([&](TFormPrint& f) {
      QTest::mouseClick(f.ChkRepeat, Qt::LeftButton, {}, QPoint(6, 10));
      f.EdtRepeatX->setFocus();
      f.EdtRepeatX->selectAll();
      QTest::keyClicks(f.EdtRepeatX, "2");
      QTest::mouseClick(f.ChkAutoSize, Qt::LeftButton, {}, QPoint(6, 10));
      // Fitting to the page decides both size and place, so the width field and the centring box
      // are locked.
      EXPECT_FALSE(f.EdtW->isEnabled());
      EXPECT_FALSE(f.ChkCenter->isEnabled());
      QTest::mouseClick(r.button(f), Qt::LeftButton);
    });
    EXPECT_EQ(result, r.result);
    // The default is 1, so a 2 after Cancel would mean that the dialog wrote into the caller's
    // settings while it was still open.
    EXPECT_EQ(run.settings.RepeatX, r.written ? 2 : 1);
    EXPECT_EQ(run.settings.Fit, r.written);
  }
  PrintDialogRun none;
  none.printer.present = false;
  // The script holds nothing but a failure, so the test fails if the form is ever shown. Without a
  // printer the run just answers Cancel.
  EXPECT_EQ(none.Run([](TFormPrint&) { ADD_FAILURE() << "shown without a printer"; }), kPrintResultCancel);
  PrintDialogRun broken;
  // A resolution of zero cannot turn paper units into lengths, so this printer is treated like a
  // missing one.
  broken.printer.info.DpiX = 0;
  EXPECT_EQ(broken.Run([](TFormPrint&) { ADD_FAILURE() << "shown with a broken printer"; }), kPrintResultCancel);
}

TEST(PrintDialog, DraggingRendersWithOneSampleAndFourAfter) {
  for (TLanguage language : {TLanguage::Japanese, TLanguage::Chinese}) {
    const ScopedLanguage scopedLanguage(language);
    PrintDialogRun run;
    // A centred image has no position of its own to drag. With centring off the position fields
    // are open, and the image starts at 20, 20 in half size.
    run.settings.Centre = false;
    run.settings.Scale = 0.5f;
    run.settings.PositionX = run.settings.PositionY = 20;
    const int result = run.Run([&](TFormPrint& f) {
      EXPECT_TRUE(f.EdtX->isEnabled());
      // Drops the renders made while the form opened, so the first entry left comes from the drag.
      run.samples.clear();
      const QPoint inside(120, 60);
      QTest::mousePress(f.BoxPreview, Qt::LeftButton, {}, inside);
      QTest::mouseMove(f.BoxPreview, inside + QPoint(10, 6));
      // This move names the left button as held, so it counts as part of the drag. It ends at the
      // point where the button is released.
      QMouseEvent move(QEvent::MouseMove, QPointF(inside + QPoint(12, 8)), QPointF(), Qt::NoButton, Qt::LeftButton,
                       Qt::NoModifier);
      QCoreApplication::sendEvent(f.BoxPreview, &move);
      QTest::mouseRelease(f.BoxPreview, Qt::LeftButton, {}, inside + QPoint(12, 8));
      // At least two renders are needed, one during the drag and one after it, or the first and
      // last entries would be the same one.
      ASSERT_GE(run.samples.size(), 2u);
      EXPECT_EQ(run.samples.front(), 1);
      EXPECT_EQ(run.samples.back(), 4);
      // The information panels fold.
      QTest::mouseClick(f.ChkPrinter, Qt::LeftButton, {}, QPoint(6, 9));
      // Folding the panel takes 90 pixels off the form, from 448 to 358, and the second click
      // gives them back.
      EXPECT_EQ(f.height(), 358);
      QTest::mouseClick(f.ChkPrinter, Qt::LeftButton, {}, QPoint(6, 9));
      EXPECT_EQ(f.height(), 448);
      // The page set-up turns the paper; the dialog sets up again.
      QTest::mouseClick(f.BtnSetup, Qt::LeftButton);
      EXPECT_EQ(run.setups, 1);
      // Saves a picture of the form when the variable is set. The language number in the name
      // keeps the second pass from overwriting the first.
      if (const char* out = std::getenv("KP_SHOT_DIR"))
        f.grab().save(QString::fromUtf8(out) + QString("/print_%1.png").arg(static_cast<int>(language)));
      QTest::mouseClick(f.BtnEnd, Qt::LeftButton);
    });
    EXPECT_EQ(result, kPrintResultEnd);
    EXPECT_GT(run.settings.PositionX, 20.0f);  // dragged right
  }
}

TEST(PrintDialog, APdfPrinterIsASourceOfFacts) {
  EXPECT_TRUE(HasPrinter());
  // Printing to PDF needs no device, so the page size is known. The format and size are set before
  // the source reads from the printer.
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setPageSize(QPageSize(QPageSize::A4));
  QtPrinterInfo source(printer);
  ASSERT_TRUE(source.HasPrinter());
  TPrinterInfo info;
  ASSERT_TRUE(source.ReadPrinterInfo(info));
  EXPECT_GT(info.DpiX, 0);
  EXPECT_EQ(info.DpiX, info.DpiY);
  // A4 within half a millimetre (Qt keeps page sizes in points).
  EXPECT_NEAR(info.PhysicalWidth, 210 / 25.4 * info.DpiX, info.DpiX / 50.0);
  EXPECT_NEAR(info.PhysicalHeight, 297 / 25.4 * info.DpiY, info.DpiY / 50.0);
  EXPECT_GE(info.PrintableLeft, 0);
  EXPECT_LE(info.PrintableRight, info.PhysicalWidth);
  EXPECT_LT(info.PrintableLeft, info.PrintableRight);
  // Zero goes with upright paper, where the height is the longer side.
  EXPECT_EQ(info.Orientation, 0);
  EXPECT_FALSE(info.FormName.empty());

  TPrintSettings settings;
  testing::ScriptedModalRunner runner;
  runner.act = [](QDialog& d) { QTest::mouseClick(dynamic_cast<TFormPrint&>(d).ButtonOK(), Qt::LeftButton); };
  const ScopedModalRunner scoped(&runner);
  int renders = 0;
  EXPECT_EQ(RunPrintDialog(settings, 800, 600, 150,
                           [&](TMemoryGraphic&, int32_t, int32_t, int32_t, const TRectLTRB&) { ++renders; }, printer),
            kPrintResultPrint);
  EXPECT_GT(renders, 0);
  // Nothing was changed in the form, so printing writes the defaults back: centred and at full
  // scale.
  EXPECT_TRUE(settings.Centre);
  EXPECT_NEAR(settings.Scale, 1.0f, 1e-5f);
}

}  // namespace
}  // namespace kp
