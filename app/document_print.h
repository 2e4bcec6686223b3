// Printing a document window: the system print dialog and the program's
// print dialog through the main window's runner, the copies drawn on a Qt
// printer (a PDF file written whole or not at all), the printer set-up.
#pragma once

class QPrinter;

namespace kp {

class IPrintTarget;
class TDrawWindow;
class TMainForm;
struct TPrintSettings;
struct TPrinterInfo;

// The window's print settings, kept with the window (centred, scale 1, one
// copy at first).
TPrintSettings& PrintSettingsOf(TDrawWindow& window);

// The program's printer (high resolution, painter coordinates from the
// paper's physical edge), made at its first use and kept by the frame.
QPrinter& ProgramPrinter(TMainForm& frame);

// Prints the window's composite on a target as the window's print settings
// place it on the printer's paper. The grid is left out for the job and
// shown again on every path. A job that fails or throws is dropped, the
// failure reported (PrintFailedWarning): false.
bool PrintDocumentOn(TDrawWindow& window, const TPrinterInfo& printer, IPrintTarget& target);
// The same on a Qt printer. Output to a PDF file goes to a temporary file
// beside it, renamed over the file only when the job ended well.
bool PrintDocumentOnPrinter(TDrawWindow& window, QPrinter& printer);
// The system print dialog, then the job; false when it was cancelled or
// the job failed.
bool PrintDocumentWindow(TDrawWindow& window);
// The program's print dialog over the window's print settings with the
// live preview; its print button goes on to PrintDocumentWindow. False.
bool PrintPreviewDocumentWindow(TDrawWindow& window);
// The page set-up dialog of the program's printer; true when confirmed.
bool RunPrinterSetup(TMainForm& frame);

}  // namespace kp
