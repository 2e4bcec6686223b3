// The print dialog: the printer's paper with the document placed on it,
// over PrintLayoutModel (model/print_layout.h), with the Qt printer as
// the source of the printer's facts, and its runner.
#pragma once

#include <functional>

#include "widgets/base_form.h"
#include "model/print_layout.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QPrinter;
class QPushButton;

namespace kp {

class TNumEdit;
enum class TextId : uint16_t;

// The printer's facts from a Qt printer (any printer, PDF output included).
class QtPrinterInfo final : public IPrinterInfo {
 public:
  explicit QtPrinterInfo(QPrinter& printer) : printer_(printer) {}
  // Printing to PDF is always there: true.
  bool HasPrinter() override;
  bool ReadPrinterInfo(TPrinterInfo& info) override;
  QPrinter& Printer() { return printer_; }

 private:
  QPrinter& printer_;
};

// Whether the program can print (printing to PDF counts).
bool HasPrinter();

class TFormPrint final : public TDialogBaseForm {
  Q_OBJECT

 public:
  // pageSetup: runs the page set-up dialog; true when it was confirmed.
  TFormPrint(PrintLayoutModel& model, std::function<bool()> pageSetup, QWidget* owner = nullptr);
  ~TFormPrint() override;

  QWidget* BoxPreview;
  QPushButton *BtnEnd, *BtnSetup;
  QCheckBox *ChkAutoSize, *ChkCenter, *ChkRepeat, *ChkImage, *ChkPrinter;
  TNumEdit *EdtX, *EdtY, *EdtW, *EdtH, *EdtScale, *EdtRepeatX, *EdtRepeatY;
  QComboBox *CmbX, *CmbY, *CmbW, *CmbH, *CmbScale, *CmbPaperW, *CmbPaperH, *CmbImageW, *CmbImageH;
  QFrame *GrpImage, *GrpPrinter;
  QLabel *LblImageW, *LblImageH, *LblPPI, *LblPrinterName, *LblPaperSize, *LblPaperW, *LblPaperH, *LblDpiX,
      *LblDpiY, *LblPaperC, *LblOrientation;

  void RefreshControls();

 private:
  QComboBox* AddUnitBox(int box, bool imageUnits, QWidget* parent, int x, int y);
  TNumEdit* AddField(TNumMngr& field, TextId label, int x, int y, QWidget* parent = nullptr);
  void ApplyFold();

  PrintLayoutModel& model_;
  std::function<bool()> pageSetup_;
  bool refreshing_ = false;
};

// Runs the dialog over the print settings of a document (canvas size and
// resolution); 1 print, 8 settings kept without printing (the settings
// written back on both), 2 otherwise: no printer, a set-up that fails or
// Cancel.
int RunPrintDialog(TPrintSettings& settings, int32_t width, int32_t height, int32_t resolution,
                   TPrintRenderCallback render, IPrinterInfo& printer, std::function<bool()> pageSetup,
                   QWidget* owner = nullptr);
// The same on a Qt printer, with the system's page set-up dialog.
int RunPrintDialog(TPrintSettings& settings, int32_t width, int32_t height, int32_t resolution,
                   TPrintRenderCallback render, QPrinter& printer, QWidget* owner = nullptr);

}  // namespace kp
