/*
 * Prints a window's composite picture on a Qt printer and runs the dialogs around that.
 * PrintDocumentWindow lets the system dialog set up the frame's one printer,
 * PrintDocumentOnPrinter chooses between direct output and a temporary PDF, and PrintDocumentOn
 * places the picture and runs the job through an IPrintTarget. The printer and each window's
 * settings live in QObject children found again by name, so they last as long as their parent.
 * GridLeftOut changes the shared composite itself, so pixels must be taken while it is alive.
 */
#include "app/document_print.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QTemporaryFile>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include "app/draw_window.h"
#include "app/main_form.h"
#include "dialogs/print_dialog.h"
#include "document/document_picture.h"
#include "document/paper_state.h"
#include "raster/prompter.h"
#include "raster/texts.h"
#include "raster/ttc.h"
#include "widgets/base_form.h"
#include "model/print_job.h"

namespace kp {

namespace {

// What the frame and the windows keep: found again as their children.
class ProgramPrinterHolder final : public QObject {
 public:
  // The object name is the key ProgramPrinter searches by; changed in one place only, the search
  // would miss and make a new printer at each call.
  explicit ProgramPrinterHolder(QObject* parent) : QObject(parent), printer(QPrinter::HighResolution) {
    setObjectName(QStringLiteral("kpProgramPrinter"));
    printer.setFullPage(true);
  }
  QPrinter printer;
};

// Owned by its window, so print settings are separate for each document and vanish when it closes.
class PrintSettingsHolder final : public QObject {
 public:
  explicit PrintSettingsHolder(QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("kpPrintSettings"));
  }
  TPrintSettings settings;
};

// The composite without the grid while it lives.
class GridLeftOut {
 public:
  explicit GridLeftOut(TPaper& paper)
      : picture_(IDocumentPicture::Of(paper)), shown_(TPaperState::Of(paper).GridVisible()) {
    // With the grid hidden the composite is already right, and both rebuilds are saved.
    if (shown_) picture_.CompositeAll(false);
  }
  // Being a destructor, this also puts the grid back on an early return or a thrown exception.
  ~GridLeftOut() {
    if (shown_) picture_.CompositeAll(true);
  }
  GridLeftOut(const GridLeftOut&) = delete;
  GridLeftOut& operator=(const GridLeftOut&) = delete;

 private:
  IDocumentPicture& picture_;
  bool shown_;
};

// The composite as a Qt image: over its pixels when its rows lie top-down
// one after another, else a copy.
QImage CompositeImage(const TMTC& composite) {
  const int32_t w = composite.Width, h = composite.Height;
  if (w <= 0 || h <= 0 || !composite.Bits) return {};
  const auto* first = static_cast<const uchar*>(composite.PixelAddress(0, 0));
  const qsizetype rowBytes = static_cast<qsizetype>(w) * 4;
  // Row y must start exactly y × 4w bytes after row 0. At width 100 row 1 belongs 400 bytes on; in
  // a bottom-up bitmap it lies before row 0, the test fails and the rows are copied in turn.
  bool topDown = true;
  for (int32_t y = 1; y < h && topDown; ++y)
    topDown = static_cast<const uchar*>(composite.PixelAddress(0, y)) == first + y * rowBytes;
  // The image borrows these pixels and does not own them: the composite must stay in place until
  // the image is gone.
  if (topDown) return QImage(first, w, h, rowBytes, QImage::Format_RGB32);
  QImage copy(w, h, QImage::Format_RGB32);
  if (copy.isNull()) return {};
  for (int32_t y = 0; y < h; ++y) std::memcpy(copy.scanLine(y), composite.PixelAddress(0, y), rowBytes);
  return copy;
}

// The copies drawn with a painter on the printer.
class QtPrintTarget final : public IPrintTarget {
 public:
  // Only references are stored. The image is made in BeginJob, because the target is built before
  // PrintDocumentOn takes the grid out; made here, it could show the grid.
  QtPrintTarget(QPrinter& printer, const TMTC& composite) : printer_(printer), composite_(composite) {}
  bool BeginJob() override {
    image_ = CompositeImage(composite_);
    return !image_.isNull() && painter_.begin(&printer_);
  }
  bool DrawCopy(const TRectXYWH& r) override {
    painter_.drawImage(QRect(r.x, r.y, r.w, r.h), image_);
    return painter_.isActive();
  }
  // Ending the painter comes first, since errors in the last output can show in the printer's
  // state only after it.
  bool EndJob() override { return painter_.end() && printer_.printerState() != QPrinter::Error; }
  void AbortJob() override {
    // Aborted before the painter ends, as ending it first would complete the job in the normal
    // way.
    printer_.abort();
    if (painter_.isActive()) painter_.end();
  }

 private:
  QPrinter& printer_;
  const TMTC& composite_;
  QPainter painter_;
  QImage image_;
};

bool ReadProgramPrinter(QPrinter& printer, TPrinterInfo& info) {
  QtPrinterInfo source(printer);
  return source.HasPrinter() && source.ReadPrinterInfo(info);
}

}  // namespace

QPrinter& ProgramPrinter(TMainForm& frame) {
  // Direct children only, so a holder deeper in the widget tree cannot be taken for this one.
  auto* holder = frame.findChild<ProgramPrinterHolder*>(QStringLiteral("kpProgramPrinter"), Qt::FindDirectChildrenOnly);
  if (!holder) holder = new ProgramPrinterHolder(&frame);
  return holder->printer;
}

TPrintSettings& PrintSettingsOf(TDrawWindow& window) {
  auto* holder = window.findChild<PrintSettingsHolder*>(QStringLiteral("kpPrintSettings"), Qt::FindDirectChildrenOnly);
  if (!holder) holder = new PrintSettingsHolder(&window);
  return holder->settings;
}

bool PrintDocumentOn(TDrawWindow& window, const TPrinterInfo& printer, IPrintTarget& target) {
  TPaper& paper = window.Paper();
  const TPaperState& state = TPaperState::Of(paper);
  TPrintPlacement placement;
  bool printed = false;
  // When no placement can be worked out the job is skipped and the warning at the end reports it.
  if (PlacePrint(PrintSettingsOf(window), printer, state.CanvasWidth(), state.CanvasHeight(), state.Resolution,
                 placement)) {
    // A picture larger than the printable area loses its edges: the user
    // decides (the preview's fit puts it on the paper).
    if (!PrintFitsPrintableArea(placement, printer) &&
        AskConfirm(Text(TextId::PrintExceedsPaperQuestion), kButtonYes | kButtonNo) != kResultYes)
      return false;
    // Made after the question, so the grid stays visible while the user decides, and gone before
    // the warning below appears.
    const GridLeftOut noGrid(paper);
    printed = RunPrintJob(placement, target);
  }
  if (!printed) ShowWarning(Text(TextId::PrintFailedWarning));
  return printed;
}

bool PrintDocumentOnPrinter(TDrawWindow& window, QPrinter& printer) {
  TPrinterInfo info;
  // Set before the printer's measures are read, so placement and drawing count from the same paper
  // edge.
  printer.setFullPage(true);
  if (!ReadProgramPrinter(printer, info)) return false;
  const QString target = printer.outputFileName();
  // Anything but a PDF with a file name is drawn straight to the device.
  if (printer.outputFormat() != QPrinter::PdfFormat || target.isEmpty()) {
    QtPrintTarget device(printer, TPaperState::Of(window.Paper()).CanvasImage());
    return PrintDocumentOn(window, info, device);
  }
  // The file is written whole beside its place and only then put there.
  QTemporaryFile temporary(QFileInfo(target).absoluteDir().filePath(QStringLiteral(".kp-print-XXXXXX.pdf")));
  if (!temporary.open()) {
    ShowWarning(Text(TextId::PrintFailedWarning));
    return false;
  }
  // Opening was needed to create the unique name; it is closed so that the printer can write the
  // file itself.
  temporary.close();
  printer.setOutputFileName(temporary.fileName());
  QtPrintTarget device(printer, TPaperState::Of(window.Paper()).CanvasImage());
  bool printed = PrintDocumentOn(window, info, device);
  // The printer is kept by the frame for later jobs, so it gets the user's file name back whether
  // or not this job worked.
  printer.setOutputFileName(target);
  if (printed) {
    std::error_code error;
    // Both names are in one folder, so the rename replaces an old file in a single step.
    std::filesystem::rename(temporary.fileName().toStdString(), target.toStdString(), error);
    if (error) {
      ShowWarning(Text(TextId::PrintFailedWarning));
      printed = false;
    } else {
      // The temporary name no longer exists after the rename, so there is nothing left to remove.
      // On failure the automatic removal clears the partial file.
      temporary.setAutoRemove(false);
    }
  }
  return printed;
}

bool PrintDocumentWindow(TDrawWindow& window) {
  QPrinter& printer = ProgramPrinter(window.Frame());
  QPrintDialog dialog(&printer, &window.Frame());
  if (RunModal(dialog) != QDialog::Accepted) return false;
  return PrintDocumentOnPrinter(window, printer);
}

bool PrintPreviewDocumentWindow(TDrawWindow& window) {
  TPaper& paper = window.Paper();
  const TPaperState& state = TPaperState::Of(paper);
  QPrinter& printer = ProgramPrinter(window.Frame());
  printer.setFullPage(true);
  int result = kPrintResultCancel;
  {
    // The block ends before printing starts: the preview's grid guard is finished before
    // PrintDocumentOn makes its own.
    const GridLeftOut noGrid(paper);
    const TMTC& composite = state.CanvasImage();
    result = RunPrintDialog(
        PrintSettingsOf(window), state.CanvasWidth(), state.CanvasHeight(), PrintResolution(state.Resolution),
        [&composite](TMemoryGraphic& surface, int32_t samples, int32_t rx, int32_t ry, const TRectLTRB& image) {
          RenderPrintPreview(composite, surface, samples, rx, ry, image);
        },
        printer, &window.Frame());
  }
  if (result == kPrintResultPrint) PrintDocumentWindow(window);
  // The same answer whether the dialog was cancelled or the job ran, so a caller cannot learn from
  // it that something was printed.
  return false;
}

bool RunPrinterSetup(TMainForm& frame) {
  QPageSetupDialog dialog(&ProgramPrinter(frame), &frame);
  return RunModal(dialog) == QDialog::Accepted;
}

}  // namespace kp
