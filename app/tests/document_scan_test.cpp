// The scanner import over SANE's test backend, offscreen: the configuration
// folder of app/tests/data/sane, copied with each case's lines, is the
// library's SANE_CONFIG_DIR; the device "test:0" is chosen through the
// dialogs' runner. Each case checks the document made (or that none was),
// the messages and that the tablet is open again.
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTextStream>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <map>
#include <string>
#include <vector>

#include "app/document_scan.h"
#include "app/main_commands.h"
#include "app/tablet_input.h"
#include "app/tests/document_window_fixture.h"
#include "dialogs/scan_dialogs.h"
#include "document/layer.h"
#include "document/paper_state.h"
#include "playback/older_player.h"
#include "raster/texts.h"

// SANE's test backend loses its reader thread's buffer when a scan is
// cancelled while that thread still runs (every error case): a leak of the
// fixture's device, kept loaded so that the report can name it.
extern "C" const char* __lsan_default_suppressions() { return "leak:libsane-test.so\n"; }

namespace kp::testing {
namespace {

class ScanMessages final : public IMessageSink {
 public:
  std::vector<std::string> warnings, informations;
  void ShowWarning(std::string_view text) override { warnings.emplace_back(text); }
  void ShowInformation(std::string_view text) override { informations.emplace_back(text); }
  int AskConfirm(std::string_view, int) override { return kResultCancel; }
};

// Chooses "test:0" and keeps the options as the device has them (or picks
// a mode); cancels where it is told to.
class ScanDialogRunner final : public IModalRunner {
 public:
  bool cancelDevice = false, cancelOptions = false;
  int mode = -1;
  std::vector<std::string> shown;
  bool tabletOpenDuringDialogs = false;
  TTabletInput* tablet = nullptr;
  int RunModal(QDialog& dialog) override {
    shown.emplace_back(dialog.metaObject()->className());
    if (tablet && tablet->IsOpen()) tabletOpenDuringDialogs = true;
    if (auto* devices = qobject_cast<TFormScanDevice*>(&dialog)) {
      if (cancelDevice) return mrCancel;
      const auto found = devices->ListDevices->findItems(QStringLiteral("(test:0)"), Qt::MatchEndsWith);
      if (found.isEmpty()) return mrCancel;
      devices->ListDevices->setCurrentItem(found.front());
      return mrOk;
    }
    if (auto* options = qobject_cast<TFormScanOptions*>(&dialog)) {
      if (cancelOptions) return mrCancel;
      if (mode >= 0) options->CmbMode->setCurrentIndex(mode);
      return mrOk;
    }
    return mrCancel;
  }
};

// The library reads SANE_CONFIG_DIR once a process: one folder for all cases.
QTemporaryDir& SaneConfigDir() {
  static QTemporaryDir dir;
  return dir;
}

// The backend stops its reader thread by cancelling it, which can leave the
// C library's locale lock taken by a thread that no longer exists; a
// library's destructor that takes that lock at exit then waits for ever. A
// process that scanned therefore ends after its tests without running the
// libraries' destructors (and so without the exit's leak check, which
// would find the program's own objects still standing here).
bool gScanned = false;
class EndScanningProcess final : public ::testing::Environment {
 public:
  void TearDown() override {
    if (!gScanned) return;
    std::fflush(nullptr);
    std::_Exit(::testing::UnitTest::GetInstance()->Passed() ? 0 : 1);
  }
};
[[maybe_unused]] ::testing::Environment* const gEndScanning =
    ::testing::AddGlobalTestEnvironment(new EndScanningProcess);

class DocumentScanTest : public DocumentWindowTest {
 protected:
  void SetUp() override {
    gScanned = true;
    DocumentWindowTest::SetUp();
    ASSERT_TRUE(config_.isValid());
    static void* const backend = dlopen(KP_SANE_TEST_BACKEND, RTLD_NOW | RTLD_NODELETE);
    (void)backend;
    previousSaneDir_ = qgetenv("SANE_CONFIG_DIR");
    qputenv("SANE_CONFIG_DIR", config_.path().toUtf8());
    HostServices services = CurrentHost();
    services.messages = &messages_;
    hostBefore_ = InstallHost(services);
    runnerBefore_ = InstallModalRunner(&runner_);
    tablet_ = TTabletInput::Of(*form_);
    ASSERT_NE(tablet_, nullptr);
    tablet_->stylusKnown = [] { return true; };
    tablet_->Resume();
    runner_.tablet = tablet_;
  }
  void TearDown() override {
    InstallModalRunner(runnerBefore_);
    InstallHost(hostBefore_);
    qputenv("SANE_CONFIG_DIR", previousSaneDir_);
    DocumentWindowTest::TearDown();
  }
  // The fixture's configuration with some of its lines replaced.
  void Configure(const std::map<std::string, std::string>& lines) {
    const QDir fixture(QStringLiteral(KP_SANE_FIXTURE_DIR));
    QFile::remove(config_.filePath(QStringLiteral("dll.conf")));
    ASSERT_TRUE(QFile::copy(fixture.filePath(QStringLiteral("dll.conf")), config_.filePath(QStringLiteral("dll.conf"))));
    QFile in(fixture.filePath(QStringLiteral("test.conf")));
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    QString text;
    for (const QString& line : QString::fromUtf8(in.readAll()).split('\n')) {
      const std::string key = line.section(' ', 0, 0).toStdString();
      const auto it = lines.find(key);
      text += it == lines.end() ? line : QString::fromStdString(key + " " + it->second);
      text += '\n';
    }
    QFile out(config_.filePath(QStringLiteral("test.conf")));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(text.toUtf8());
  }
  int Windows() const { return static_cast<int>(form_->Area().subWindowList().size()); }
  TDrawWindow* Newest() const {
    const QList<QMdiSubWindow*> subs = form_->Area().subWindowList(QMdiArea::CreationOrder);
    return subs.isEmpty() ? nullptr : qobject_cast<TDrawWindow*>(subs.back()->widget());
  }

  QTemporaryDir& config_ = SaneConfigDir();
  QByteArray previousSaneDir_;
  ScanMessages messages_;
  ScanDialogRunner runner_;
  HostServices hostBefore_;
  IModalRunner* runnerBefore_ = nullptr;
  TTabletInput* tablet_ = nullptr;
};

struct ScanCase {
  const char* name;
  std::map<std::string, std::string> lines;
  int width, height;
  uint32_t pixel;  // every pixel of the document
};

TEST_F(DocumentScanTest, EachKindOfScanBecomesAnUntitledDocument) {
  // 25.4 × 12.7 mm at 20 dpi: the test backend sends 19 × 9 pixels.
  const ScanCase cases[] = {
      {"colour 8-bit", {{"mode", "Color"}}, 19, 9, 0xFFFFFFFF},
      {"colour 8-bit black", {{"mode", "Color"}, {"test-picture", "\"Solid black\""}}, 19, 9, 0xFF000000},
      {"grey 8-bit black", {{"mode", "Gray"}, {"test-picture", "\"Solid black\""}}, 19, 9, 0xFF000000},
      {"grey 16-bit", {{"mode", "Gray"}, {"depth", "16"}}, 19, 9, 0xFFFFFFFF},
      {"line art black", {{"mode", "Gray"}, {"depth", "1"}, {"test-picture", "\"Solid black\""}}, 19, 9, 0xFF000000},
      {"line art white", {{"mode", "Gray"}, {"depth", "1"}}, 19, 9, 0xFFFFFFFF},
      {"three-pass", {{"three-pass", "true"}, {"test-picture", "\"Solid black\""}}, 19, 9, 0xFF000000},
      // A hand scanner is 11 cm wide; its height comes with the data.
      {"hand scanner", {{"mode", "Gray"}, {"hand-scanner", "true"}}, 86, -1, 0xFFFFFFFF},
  };
  for (const ScanCase& c : cases) {
    SCOPED_TRACE(c.name);
    Configure(c.lines);
    const int before = Windows();
    const int32_t untitled = NextUntitledNumber();
    runner_.shown.clear();
    ASSERT_TRUE(ImportFromScanner(*form_));
    EXPECT_EQ(runner_.shown, (std::vector<std::string>{"kp::TFormScanDevice", "kp::TFormScanOptions"}));
    EXPECT_FALSE(runner_.tabletOpenDuringDialogs);
    EXPECT_TRUE(tablet_->IsOpen());
    EXPECT_TRUE(messages_.warnings.empty());
    ASSERT_EQ(Windows(), before + 1);
    TDrawWindow* window = Newest();
    ASSERT_NE(window, nullptr);
    const TPaperState& paper = TPaperState::Of(window->Paper());
    EXPECT_EQ(paper.CanvasWidth(), c.width);
    if (c.height > 0)
      EXPECT_EQ(paper.CanvasHeight(), c.height);
    else
      EXPECT_GT(paper.CanvasHeight(), 0);
    EXPECT_EQ(paper.Resolution, 0);
    EXPECT_EQ(paper.FileName, UntitledDocumentName(untitled + 1));
    const CLayerData& layer = *paper.LayerAt(0);
    TMTC image(layer.BlockSize().Width, layer.BlockSize().Height);
    layer.DrawTo(image);
    int other = 0;
    for (int32_t y = 0; y < image.Height; ++y)
      for (int32_t x = 0; x < image.Width; ++x) other += image.GetPixel(x, y) != c.pixel;
    EXPECT_EQ(other, 0);
  }
}

TEST_F(DocumentScanTest, FailuresAndCancelsLeaveNothing) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> lines;
    bool cancelDevice, cancelOptions, warned;
  };
  const Case cases[] = {
      {"cancelled device choice", {}, true, false, false},
      {"cancelled options", {}, false, true, false},
      {"read error", {{"read-status-code", "\"SANE_STATUS_IO_ERROR\""}}, false, false, true},
      {"jammed", {{"read-status-code", "\"SANE_STATUS_JAMMED\""}}, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Configure(c.lines);
    messages_.warnings.clear();
    runner_.cancelDevice = c.cancelDevice;
    runner_.cancelOptions = c.cancelOptions;
    const int before = Windows();
    EXPECT_FALSE(form_->Commands().Execute("ActFileNewFromTwain32") && Windows() != before);
    EXPECT_EQ(Windows(), before);
    EXPECT_EQ(messages_.warnings.size(), c.warned ? 1u : 0u);
    if (c.warned) EXPECT_EQ(messages_.warnings.front().rfind(std::string(Text(TextId::ScanFailedWarning)).substr(0, 9), 0), 0u);
    EXPECT_TRUE(messages_.informations.empty());
    EXPECT_TRUE(tablet_->IsOpen());
  }
}

TEST_F(DocumentScanTest, TheModeChosenInTheDialogIsTheOneScanned) {
  // The device starts in grey; the dialog picks colour (its second mode):
  // the colour pattern then has pixels that are not grey.
  Configure({{"mode", "Gray"}, {"test-picture", "\"Color pattern\""}});
  runner_.mode = 1;
  ASSERT_TRUE(ImportFromScanner(*form_)) << (messages_.warnings.empty() ? "" : messages_.warnings.front());
  ASSERT_TRUE(messages_.warnings.empty());
  const CLayerData& layer = *TPaperState::Of(Newest()->Paper()).LayerAt(0);
  TMTC image(layer.BlockSize().Width, layer.BlockSize().Height);
  layer.DrawTo(image);
  int coloured = 0;
  for (int32_t y = 0; y < image.Height; ++y)
    for (int32_t x = 0; x < image.Width; ++x) {
      const uint32_t p = image.GetPixel(x, y);
      coloured += ((p >> 16) & 0xFF) != ((p >> 8) & 0xFF) || ((p >> 8) & 0xFF) != (p & 0xFF);
    }
  EXPECT_GT(coloured, 0);
}

}  // namespace
}  // namespace kp::testing
