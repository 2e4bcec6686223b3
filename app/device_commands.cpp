// The commands that reach devices: printing, the print preview, the printer
// set-up and the scanner import.
#include "app/document_print.h"
#include "app/document_scan.h"
#include "app/draw_window.h"
#include "app/main_commands.h"
#include "app/main_form.h"
#include "raster/prompter.h"
#include "raster/texts.h"

namespace kp {

void TMainCommands::BindDeviceCommands() {
  TCommandDispatcher& d = dispatcher_;
  // After each print dialog the printers may have changed: the next update
  // asks again.
  d.Bind("ActFilePrint", [this](const TCommandEntry&) {
    if (TDrawWindow* window = Window()) PrintDocumentWindow(*window);
    hasPrinter.Forget();
  });
  d.Bind("ActFilePrintPreview", [this](const TCommandEntry&) {
    if (TDrawWindow* window = Window()) PrintPreviewDocumentWindow(*window);
    hasPrinter.Forget();
  });
  d.Bind("ActFilePrinterSetup", [this](const TCommandEntry&) {
    if (!hasPrinter())
      ShowWarning(Text(TextId::PrinterMissingWarning));
    else
      RunPrinterSetup(form_);
    hasPrinter.Forget();
  });
  d.Bind("ActFileNewFromTwain32", [this](const TCommandEntry&) { ImportFromScanner(form_); });
}

}  // namespace kp
