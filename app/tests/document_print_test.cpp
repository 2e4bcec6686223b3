// Printing a document window offscreen: into a PDF file through the Qt
// printer (written whole or not at all), the commands through the main
// window's runner, and a job that fails.
#include "app/document_print.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QPrinter>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/main_commands.h"
#include "app/tests/document_window_fixture.h"
#include "document/document_picture.h"
#include "document/paper_state.h"
#include "model/print_job.h"
#include "raster/texts.h"
#include "raster/ttc.h"

namespace kp::testing {
namespace {

// Tests printing a document window without showing anything: warnings and questions go to a
// recording sink, and dialogs get scripted answers. The fixture installs both before each test and
// puts the previous ones back afterwards. Some tests send the job through the form's printer into
// a PDF in the temporary folder and examine the resulting files. Others pass a fake print target
// that records or interrupts the drawing of copies, so that no printer is involved. The command
// test relies on the printer being set to PDF first, since the file's existence is its evidence of
// printing.
class PrintMessages final : public IMessageSink {
 public:
  std::vector<std::string> warnings;
  void ShowWarning(std::string_view text) override { warnings.emplace_back(text); }
  void ShowInformation(std::string_view) override {}
  // The questions asked; each takes the answer set (Cancel by default).
  std::vector<std::string> questions;
  int answer = kResultCancel;
  int AskConfirm(std::string_view text, int) override {
    questions.emplace_back(text);
    return answer;
  }
};

// Answers each dialog from a list (Cancel once it is used up) and notes
// which dialogs came; shows none.
class AnsweringRunner final : public IModalRunner {
 public:
  std::vector<int> answers;
  std::vector<std::string> dialogs;
  int RunModal(QDialog& dialog) override {
    dialogs.emplace_back(dialog.metaObject()->className());
    // With the list used up every further dialog is rejected, so a case need only list the answers
    // up to the point where the user backs out.
    if (answers.empty()) return QDialog::Rejected;
    const int answer = answers.front();
    answers.erase(answers.begin());
    return answer;
  }
};

QByteArray PdfBytes(const QString& path) {
  QFile file(path);
  // A file that can't be opened yields an empty array, which then fails the "%PDF" check and
  // counts as zero pages.
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Pages of a PDF: page objects, not the page tree.
int PdfPageCount(const QByteArray& pdf) {
  int pages = 0;
  // The searched text is 11 characters long, so the character at offset 11 tells "/Type /Page"
  // from "/Type /Pages". A file holding one of each counts as 1 page.
  for (qsizetype at = pdf.indexOf("/Type /Page"); at >= 0; at = pdf.indexOf("/Type /Page", at + 1))
    if (pdf.mid(at + 11, 1) != "s") ++pages;
  return pages;
}

class DocumentPrintTest : public DocumentWindowTest {
 protected:
  void SetUp() override {
    DocumentWindowTest::SetUp();
    // Starts from a copy of the installed services so that replacing the message sink leaves the
    // others in place.
    HostServices services = CurrentHost();
    services.messages = &messages_;
    hostBefore_ = InstallHost(services);
    runnerBefore_ = InstallModalRunner(&runner_);
  }
  void TearDown() override {
    // The host and the runner are restored before the base fixture closes down, so its teardown no
    // longer uses this fixture's sink and runner, which are destroyed with the test object.
    InstallModalRunner(runnerBefore_);
    InstallHost(hostBefore_);
    DocumentWindowTest::TearDown();
  }
  QString PdfPath() const { return dir_.filePath(QStringLiteral("out.pdf")); }
  // Returns the form's own printer, not a copy: the PDF format and path set here stay in force for
  // later jobs and commands that use it.
  QPrinter& PdfPrinter() {
    QPrinter& printer = ProgramPrinter(*form_);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(PdfPath());
    return printer;
  }
  // Files of the folder other than the settings' own.
  QStringList PdfFiles() const {
    // Hidden files are included so that a leftover temporary PDF with a dot name would show up.
    // Folders are not, so a folder called out.pdf gives an empty list.
    return QDir(dir_.path()).entryList({QStringLiteral("*.pdf")}, QDir::Files | QDir::Hidden);
  }

  PrintMessages messages_;
  AnsweringRunner runner_;
  HostServices hostBefore_;
  IModalRunner* runnerBefore_ = nullptr;
};

TEST_F(DocumentPrintTest, PrintsIntoAPdfWrittenWhole) {
  // Old content stands at the target path, so the later "%PDF" check shows that it was replaced.
  QFile old(PdfPath());
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write("old");
  old.close();
  PrintSettingsOf(*window_).RepeatX = 2;  // two copies on one page
  ASSERT_TRUE(PrintDocumentOnPrinter(*window_, PdfPrinter()));
  const QByteArray pdf = PdfBytes(PdfPath());
  EXPECT_TRUE(pdf.startsWith("%PDF"));
  EXPECT_EQ(PdfPageCount(pdf), 1);
  EXPECT_EQ(PdfFiles(), QStringList{QStringLiteral("out.pdf")});  // no temporary file left
  // The job must leave the printer's file name at the requested path, even if it wrote elsewhere
  // on the way.
  EXPECT_EQ(ProgramPrinter(*form_).outputFileName(), PdfPath());
  EXPECT_TRUE(messages_.warnings.empty());
}

TEST_F(DocumentPrintTest, APdfThatCannotTakeItsPlaceLeavesWhatWasThere) {
  // A folder stands where the file should go: the rename fails.
  ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("out.pdf")));
  EXPECT_FALSE(PrintDocumentOnPrinter(*window_, PdfPrinter()));
  EXPECT_TRUE(QFileInfo(PdfPath()).isDir());
  EXPECT_EQ(PdfFiles(), QStringList{});
  EXPECT_EQ(messages_.warnings, std::vector<std::string>{Text(TextId::PrintFailedWarning)});

  // A folder that does not exist.
  messages_.warnings.clear();
  QPrinter& printer = PdfPrinter();
  // Replaces the path that PdfPrinter() has just set, so this must come after that call.
  printer.setOutputFileName(dir_.filePath(QStringLiteral("missing/out.pdf")));
  EXPECT_FALSE(PrintDocumentOnPrinter(*window_, printer));
  EXPECT_EQ(messages_.warnings.size(), 1u);
}

// Notes whether the composite showed its grid while copies were drawn, and
// fails at the second copy.
class FailingTarget final : public IPrintTarget {
 public:
  explicit FailingTarget(TPaper& paper) : paper_(paper) {}
  std::vector<uint32_t> seen;
  bool aborted = false;
  bool BeginJob() override { return true; }
  bool DrawCopy(const TRectXYWH&) override {
    // The pixel is noted before the throw, so the copy that fails is recorded too.
    seen.push_back(TPaperState::Of(paper_).CanvasImage().GetPixel(0, 0));
    if (seen.size() == 2) throw std::runtime_error("device gone");
    return true;
  }
  bool EndJob() override { return true; }
  void AbortJob() override { aborted = true; }

 private:
  TPaper& paper_;
};

TEST_F(DocumentPrintTest, AFailedJobWarnsAnswersFalseAndKeepsTheGrid) {
  // Reads the same pixel with and without the grid, then composites with it again so that the job
  // starts with the grid showing. The two values must differ, or the comparisons below would prove
  // nothing.
  IDocumentPicture::Of(Paper()).SetGrid(true, 8, 8, true);
  const uint32_t withGrid = TPaperState::Of(Paper()).CanvasImage().GetPixel(0, 0);
  IDocumentPicture::Of(Paper()).CompositeAll(false);
  const uint32_t plain = TPaperState::Of(Paper()).CanvasImage().GetPixel(0, 0);
  IDocumentPicture::Of(Paper()).CompositeAll(true);
  ASSERT_NE(withGrid, plain);

  // Three copies are asked for and the second throws, so exactly two pixels are expected: the
  // third copy is never drawn.
  PrintSettingsOf(*window_).RepeatX = 3;
  FailingTarget target(Paper());
  TPrinterInfo a4{"dev", "Fake printer", "A4", 4961, 7016, 100, 100, 4861, 6916, 600, 600, 2, 0, 1};
  EXPECT_FALSE(PrintDocumentOn(*window_, a4, target));
  EXPECT_TRUE(target.aborted);
  EXPECT_EQ(target.seen, (std::vector<uint32_t>{plain, plain}));
  EXPECT_EQ(messages_.warnings, std::vector<std::string>{Text(TextId::PrintFailedWarning)});
  EXPECT_TRUE(TPaperState::Of(Paper()).GridVisible());
  EXPECT_EQ(TPaperState::Of(Paper()).CanvasImage().GetPixel(0, 0), withGrid);
}

// Counts the copies a job draws.
class CountingTarget final : public IPrintTarget {
 public:
  int copies = 0;
  bool BeginJob() override { return true; }
  bool DrawCopy(const TRectXYWH&) override {
    ++copies;
    return true;
  }
  bool EndJob() override { return true; }
  void AbortJob() override {}
};

// A picture larger than the printable area is printed only when the user
// agrees to lose its edges; fitted or small enough, nothing is asked.
TEST_F(DocumentPrintTest, APictureLargerThanThePaperIsPrintedOnlyWhenTheUserAgrees) {
  struct Case {
    const char* what;
    float scale;
    bool fit;
    int answer;
    bool asked, printed;
  };
  const Case cases[] = {
      {"fits at its size", 1, false, kResultNo, false, true},
      {"too large, declined", 12, false, kResultNo, true, false},
      {"too large, agreed", 12, false, kResultYes, true, true},
      {"too large but fitted", 12, true, kResultNo, false, true},
  };
  TPaperState::Of(Paper()).Resolution = 72;
  const TPrinterInfo a4{"dev", "Fake printer", "A4", 4961, 7016, 100, 100, 4861, 6916, 600, 600, 2, 0, 1};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    messages_.questions.clear();
    messages_.warnings.clear();
    messages_.answer = c.answer;
    TPrintSettings& settings = PrintSettingsOf(*window_);
    settings.Scale = c.scale;
    settings.Fit = c.fit;
    // A fresh target for each case starts its count at zero. For "too large, declined" the
    // expected result is one question, no copies, false and no warning.
    CountingTarget target;
    EXPECT_EQ(PrintDocumentOn(*window_, a4, target), c.printed);
    EXPECT_EQ(messages_.questions.size(), c.asked ? 1u : 0u);
    // EXPECT_EQ carries on after a failure, so the emptiness check keeps the index below valid
    // when no question came.
    if (c.asked && !messages_.questions.empty())
      EXPECT_EQ(messages_.questions[0], Text(TextId::PrintExceedsPaperQuestion));
    EXPECT_EQ(target.copies, c.printed ? 1 : 0);
    EXPECT_TRUE(messages_.warnings.empty()) << "a declined print is no failure";
  }
}

TEST_F(DocumentPrintTest, CommandsRunTheirDialogsThroughTheRunner) {
  TMainCommands& commands = form_->Commands();
  // Called for its effect on the form's printer: the commands below then write to out.pdf.
  PdfPrinter();
  struct Case {
    const char* command;
    std::vector<int> answers;
    std::vector<std::string> dialogs;
    bool printed;
  };
  // A preview that ends with kPrintResultPrint goes on to the print dialog, which can still be
  // rejected: two dialogs, no file. Ending the preview any other way opens no second dialog.
  const Case cases[] = {
      {"ActFilePrint", {}, {"QPrintDialog"}, false},
      {"ActFilePrint", {QDialog::Accepted}, {"QPrintDialog"}, true},
      {"ActFilePrintPreview", {}, {"kp::TFormPrint"}, false},
      {"ActFilePrintPreview", {kPrintResultEnd}, {"kp::TFormPrint"}, false},
      {"ActFilePrintPreview", {kPrintResultPrint, QDialog::Rejected}, {"kp::TFormPrint", "QPrintDialog"}, false},
      {"ActFilePrintPreview", {kPrintResultPrint, QDialog::Accepted}, {"kp::TFormPrint", "QPrintDialog"}, true},
      {"ActFilePrinterSetup", {}, {"QPageSetupDialog"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + std::to_string(c.answers.size()));
    // Clears the file of an earlier case. Without this, the PDF from the second case would make
    // the third, which prints nothing, look as if it had printed.
    QFile::remove(PdfPath());
    runner_.answers = c.answers;
    runner_.dialogs.clear();
    commands.Execute(c.command);
    EXPECT_EQ(runner_.dialogs, c.dialogs);
    EXPECT_EQ(QFile::exists(PdfPath()), c.printed);
  }
  EXPECT_TRUE(messages_.warnings.empty());
}

}  // namespace
}  // namespace kp::testing
