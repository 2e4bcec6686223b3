// Cancel on the progress window of a long command, through the real
// window, as a person uses it: the window stands whole (bar and Cancel
// button) before the work starts, a click on its Cancel button or Esc
// while the work runs stops it, the window goes, and the document is
// exactly as it was: canvas, record and event log, undo and redo lists,
// modified mark; what was undone before still redoes; a save leaves the
// file that was there, an open leaves no window; nothing is said about it.
//
// The person's click comes from the window's own round of input handling
// (a queued call that looks at the window each round), as a click on the
// screen reaches the program while the work runs.
#include <QFile>
#include <QFileInfo>
#include <QCheckBox>
#include <QDir>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "app/scanner.h"
#include "app/tool_loupe_panel.h"
#include "dialogs/generated_filter_dialogs.h"
#include "dialogs/new_document_dialog.h"
#include "dialogs/scan_dialogs.h"
#include "dialogs/size_dialogs.h"
#include "document/document_history.h"
#include "document/document_work.h"
#include "document/flow_image.h"
#include "document/paper_state.h"
#include "document/undo_ex.h"
#include "events/event_mngr.h"
#include "model/event_list_view.h"
#include "raster/tile_memory.h"
#include "testing/raster/image_hash.h"
#include "tests/whole/program_fixture.h"
#include "widgets/num_edit.h"
#include "widgets/progress_dlg.h"

namespace kp {
namespace {

// Watches for the progress window in each round of event handling while
// it lives and acts on it once, when ready(window) says so.
class TProgressWatch {
 public:
  using TReady = std::function<bool(TProgressDlg&)>;
  using TAct = std::function<void(TProgressDlg&)>;
  TProgressWatch(TReady ready, TAct act) : ready_(std::move(ready)), act_(std::move(act)) { Post(); }
  ~TProgressWatch() { *alive_ = false; }
  TProgressWatch(const TProgressWatch&) = delete;
  TProgressWatch& operator=(const TProgressWatch&) = delete;

  // What the first look at the window found: shown with its bar and an
  // enabled Cancel button. firstLook, when set, runs at that look.
  bool seen = false, wholeAtFirstLook = false;
  std::function<void()> firstLook;
  bool acted = false;
  int barAtAct = -1;
  QPointer<TProgressDlg> window;

 private:
  void Post() {
    QMetaObject::invokeMethod(qApp, [this, alive = alive_] { if (*alive) Look(); }, Qt::QueuedConnection);
  }
  void Look() {
    if (acted) return;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<TProgressDlg*>(w);
      if (!dialog || !dialog->isVisible()) continue;
      if (!seen) {
        seen = true;
        window = dialog;
        wholeAtFirstLook = dialog->ButtonCancel()->isVisible() && dialog->ButtonCancel()->isEnabled() &&
                           dialog->ProgressBar1()->isVisible();
        if (firstLook) firstLook();
      }
      if (ready_(*dialog)) {
        barAtAct = dialog->ProgressBar1()->value();
        acted = true;
        act_(*dialog);
        return;
      }
    }
    Post();
  }

  TReady ready_;
  TAct act_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The moments a person clicks, and what they do.
const TProgressWatch::TReady kAtOnce = [](TProgressDlg&) { return true; };
const TProgressWatch::TReady kOnceTheBarMoved = [](TProgressDlg& d) { return d.ProgressBar1()->value() > 0; };
// Past the setting up, with the work itself under way.
const TProgressWatch::TReady kHalfWay = [](TProgressDlg& d) {
  return d.ProgressBar1()->value() > d.ProgressBar1()->maximum() / 2;
};
const TProgressWatch::TAct kClickCancel = [](TProgressDlg& d) {
  QTest::mouseClick(d.ButtonCancel(), Qt::LeftButton, {}, d.ButtonCancel()->rect().center());
};
const TProgressWatch::TAct kEscape = [](TProgressDlg& d) { QTest::keyClick(&d, Qt::Key_Escape); };
// The window's close, as its frame's close button asks for it.
const TProgressWatch::TAct kCloseWindow = [](TProgressDlg& d) { d.close(); };

// What a Cancel must leave as it was.
struct TDocumentTrace {
  uint64_t canvas = 0;
  int32_t width = 0, height = 0;
  uint32_t recordEnd = 0, recordWrite = 0;
  int32_t recordSteps = 0, recordRedos = 0, undos = 0, redos = 0;
  bool modified = false;
  std::string title;
  std::vector<std::string> log;  // the event log panel
  friend bool operator==(const TDocumentTrace&, const TDocumentTrace&) = default;
};

void PrintTo(const TDocumentTrace& t, std::ostream* out) {
  *out << "canvas " << t.canvas << " " << t.width << "x" << t.height << ", record " << t.recordEnd << "/"
       << t.recordWrite << " in " << t.recordSteps << " steps (" << t.recordRedos << " to redo), undo " << t.undos
       << " redo " << t.redos
       << (t.modified ? ", modified" : "") << ", \"" << t.title << "\", log";
  for (const std::string& entry : t.log) *out << " [" << entry << "]";
}

class ProgressCancelTest : public testing::ProgramTest {
 protected:
  TDocumentTrace Trace() {
    TDrawWindow& window = *Document();
    const TPaperState& state = TPaperState::Of(window.Paper());
    const CEventMngr& events = state.EventManager();
    const CUndoMngrEx* undo = IDocumentHistory::Of(window.Paper()).UndoManager();
    TEventListView& log = Tools().EventPanel().Log();
    std::vector<std::string> entries;
    for (int32_t i = 0; i < log.GetCount(); ++i) entries.push_back(log.GetItemText(i));
    return {kp::test::ImageHash(state.CanvasImage()),
            state.CanvasWidth(),
            state.CanvasHeight(),
            events.CommittedEnd(),
            events.WritePos(),
            events.StepCount(),
            events.RedoCount(),
            undo ? undo->UndoCount() : -1,
            undo ? undo->RedoCount() : -1,
            window.State().Modified(),
            window.windowTitle().toStdString(),
            entries};
  }

  // File > New of the size, with clouds over it (a filter without a
  // dialog), so that every filter changes what the canvas shows.
  void NewCloudyDocument(int32_t width, int32_t height) {
    AnswerNewDocument(width, height);
    ASSERT_TRUE(Command("ActFileNew"));
    ASSERT_TRUE(answers.empty());
    ASSERT_EQ(TPaperState::Of(Document()->Paper()).CanvasWidth(), width);
    ASSERT_TRUE(Command("actFilterCloud"));
  }
  // A filter dialog left with OK, its values as they stand.
  static TAnswer OkAsItStands() {
    return [](QDialog& dialog) {
      auto* form = qobject_cast<TDialogBaseForm*>(&dialog);
      ASSERT_NE(form, nullptr) << dialog.metaObject()->className();
      form->ButtonOK()->click();
    };
  }
  static TAnswer MedianOfRadius(int32_t radius) {
    return [radius](QDialog& dialog) {
      auto* form = qobject_cast<MedianDialog*>(&dialog);
      ASSERT_NE(form, nullptr) << dialog.metaObject()->className();
      // Without the preview, which would take the filter's time once more.
      if (form->CheckBoxPreview()->isChecked()) form->CheckBoxPreview()->click();
      TypeNumber(*form->Radius.Edit, radius);
      form->ButtonOK()->click();
    };
  }
  // A stroke of the current tool across the canvas, undone by Ctrl+Z on
  // the canvas: what a Cancel must leave to redo. Returns the canvas with
  // the stroke.
  uint64_t StrokeUndone() {
    const uint64_t plain = Trace().canvas;
    DragCanvas({40, 40}, {400, 300});
    const uint64_t stroked = Trace().canvas;
    EXPECT_NE(stroked, plain) << "the stroke drew nothing";
    Canvas().setFocus(Qt::MouseFocusReason);
    Keys(QKeySequence(Qt::CTRL | Qt::Key_Z));
    EXPECT_EQ(Trace().canvas, plain);
    EXPECT_EQ(Trace().redos, 1);
    return stroked;
  }
  // Edit > redo and Edit > free memory stand enabled; Ctrl+Y on the canvas
  // redoes and shows the canvas given.
  void RedoesTo(uint64_t canvas) {
    Main().Commands().UpdateAll();
    EXPECT_TRUE(Action("ActEditRedo")->isEnabled());
    EXPECT_TRUE(Action("ActEditUndoClear")->isEnabled());
    Activate(Main());
    Canvas().setFocus(Qt::MouseFocusReason);
    Keys(QKeySequence(Qt::CTRL | Qt::Key_Y));
    EXPECT_EQ(Trace().canvas, canvas);
  }
  // Runs a command with the dialogs' answers while the watch acts on its
  // progress window; checks what the watch saw.
  void CancelDuring(const char* command, std::vector<TAnswer> dialogAnswers, const TProgressWatch::TReady& ready,
                    const TProgressWatch::TAct& act, std::function<void()> firstLook = {}) {
    for (TAnswer& a : dialogAnswers) answers.push_back(std::move(a));
    TProgressWatch watch(ready, act);
    watch.firstLook = std::move(firstLook);
    Command(command);
    EXPECT_TRUE(answers.empty()) << "every dialog came";
    answers.clear();
    EXPECT_TRUE(watch.seen) << "a progress window showed";
    EXPECT_TRUE(watch.wholeAtFirstLook) << "bar and Cancel there from the first look";
    EXPECT_TRUE(watch.acted) << "the person's Cancel came while the work ran";
    EXPECT_TRUE(watch.window.isNull()) << "the window went with the work";
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* dialog = qobject_cast<TProgressDlg*>(w)) EXPECT_FALSE(dialog->isVisible());
  }
};

// The median of a large radius over a large document, cancelled through
// the real Cancel button and through Esc, at once and once the bar has
// moved, and by closing its window: each time the filter stops and the document is as it was, the
// stroke undone before it still to redo (the menu's redo and free-memory
// items enabled, Ctrl+Y draws it again). The same filter without a Cancel
// changes the canvas, is recorded and undone.
TEST_F(ProgressCancelTest, ASlowFilterCancelledByItsButtonOrEscLeavesTheDocumentAsItWas) {
  Start();
  NewCloudyDocument(1400, 1000);
  const uint64_t stroked = StrokeUndone();
  const TDocumentTrace before = Trace();
  const size_t boxes = MessageBoxes().size();
  struct Case {
    const char* what;
    TProgressWatch::TReady ready;
    TProgressWatch::TAct act;
  };
  const Case cases[] = {
      {"Cancel clicked as the window shows", kAtOnce, kClickCancel},
      {"Cancel clicked once the bar moved", kOnceTheBarMoved, kClickCancel},
      {"Esc as the window shows", kAtOnce, kEscape},
      {"Esc once the bar moved", kOnceTheBarMoved, kEscape},
      {"the window closed once the bar moved", kOnceTheBarMoved, kCloseWindow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CancelDuring("actFilterMedian4", {MedianOfRadius(100)}, c.ready, c.act);
    EXPECT_EQ(Trace(), before);
  }
  EXPECT_EQ(MessageBoxes().size(), boxes) << "a Cancel says nothing";
  RedoesTo(stroked);
  Keys(QKeySequence(Qt::CTRL | Qt::Key_Z));
  ASSERT_EQ(Trace(), before);

  // Without a Cancel (a small radius, to be quick): the filter is made.
  answers.push_back(MedianOfRadius(2));
  ASSERT_TRUE(Command("actFilterMedian4"));
  const TDocumentTrace after = Trace();
  EXPECT_NE(after.canvas, before.canvas);
  EXPECT_EQ(after.recordSteps, before.recordSteps + 1);
  EXPECT_EQ(after.undos, before.undos + 1);
  EXPECT_TRUE(after.modified);
}

// A filter without a dialog on a large document: its progress window
// stands whole at once, before the run copies anything (the layer's backup,
// the work image), and a Cancel as it shows or while the run still sets up
// leaves the document as it was, the stroke undone before it to redo.
TEST_F(ProgressCancelTest, AFilterWithoutADialogShowsItsWindowBeforeItSetsUpAndCancelsThere) {
  Start();
  NewCloudyDocument(3000, 2000);
  const uint64_t stroked = StrokeUndone();
  const TDocumentTrace before = Trace();
  const TFlowImage& flow = *IDocumentWork::Of(Document()->Paper()).FlowImage();
  struct Case {
    const char* what;
    const char* command;
    TProgressWatch::TReady ready;
  };
  const Case cases[] = {
      {"clouds, Cancel as the window shows", "actFilterCloud", kAtOnce},
      {"negative, Cancel as the window shows", "actFilterNega", kAtOnce},
      {"blur, Cancel as the window shows", "actFilterBlur", kAtOnce},
      {"clouds, Cancel once the bar moved", "actFilterCloud", kOnceTheBarMoved},
      {"blur, Cancel once the bar moved", "actFilterBlur", kOnceTheBarMoved},
      {"clouds, Cancel half way", "actFilterCloud", kHalfWay},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The layer's tiles in memory and the work image's made before the run.
    const int64_t blocks = tilememory::BlocksInUse();
    const int32_t made = flow.Image.HeldTiles();
    int64_t blocksAtFirstLook = -1;
    int32_t madeAtFirstLook = -1;
    CancelDuring(c.command, {}, c.ready, kClickCancel, [&] {
      blocksAtFirstLook = tilememory::BlocksInUse();
      madeAtFirstLook = flow.Image.HeldTiles();
    });
    EXPECT_EQ(blocksAtFirstLook, blocks) << "no tile of the layer was copied before the window stood";
    EXPECT_EQ(madeAtFirstLook, made) << "no tile of the work image was made before the window stood";
    EXPECT_EQ(Trace(), before);
  }
  RedoesTo(stroked);
}

// Every long command with a progress window keeps the promise: a filter of
// each family that runs long, the resampling of the image, and reading and
// writing the program's own files, PSD files and event files. A filter
// undone before them all stays to redo.
TEST_F(ProgressCancelTest, EveryLongCommandCancelledLeavesEverythingAsItWas) {
  Start();
  NewCloudyDocument(900, 700);
  const QString kpi = FilePath(QStringLiteral("picture.kpi")), psd = FilePath(QStringLiteral("picture.psd"));
  const QString otherKpi = FilePath(QStringLiteral("other.kpi")), otherPsd = FilePath(QStringLiteral("other.psd"));
  // Saved once as each kind (the files a cancelled save must leave; copies
  // to open), then changed again.
  for (const QString& path : {psd, kpi}) {
    answers.push_back(ChooseFile(path));
    answers.push_back(Press(QMessageBox::Ok));  // what was saved is told
    ASSERT_TRUE(Command("ActFileSaveAs"));
    ASSERT_TRUE(answers.empty());
  }
  const QString ke4 = FilePath(QStringLiteral("record.ke4")), otherKe4 = FilePath(QStringLiteral("other.ke4"));
  answers.push_back(ChooseFile(ke4));
  ASSERT_TRUE(Command("ActEventSaveAs"));
  ASSERT_TRUE(answers.empty());
  ASSERT_TRUE(QFile::copy(kpi, otherKpi));
  ASSERT_TRUE(QFile::copy(psd, otherPsd));
  ASSERT_TRUE(QFile::copy(ke4, otherKe4));
  ASSERT_TRUE(Command("actFilterNega"));
  const uint64_t negated = Trace().canvas;
  ASSERT_TRUE(Command("ActEditUndo"));
  const auto bytesOf = [](const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  };
  const QByteArray kpiBytes = bytesOf(kpi), psdBytes = bytesOf(psd), ke4Bytes = bytesOf(ke4);
  ASSERT_FALSE(kpiBytes.isEmpty());
  ASSERT_FALSE(psdBytes.isEmpty());
  ASSERT_FALSE(ke4Bytes.isEmpty());
  const QStringList files = QDir(QFileInfo(kpi).path()).entryList(QDir::Files);
  const TDocumentTrace before = Trace();
  const size_t documents = Documents().size();
  size_t boxes = MessageBoxes().size();

  struct Case {
    const char* what;
    const char* command;
    std::vector<TAnswer> dialogs;
    TProgressWatch::TReady ready;
    size_t questions = 0;  // the message boxes among the dialogs
  };
  const auto resampleTo = [](int32_t width) -> TAnswer {
    return [width](QDialog& dialog) {
      auto* form = qobject_cast<ResolutionForm*>(&dialog);
      ASSERT_NE(form, nullptr) << dialog.metaObject()->className();
      TypeNumber(*form->EdtPixelW, width);
      form->ButtonOK()->click();
    };
  };
  const Case cases[] = {
      // Quick on this size (a few rounds of input at most): the click
      // comes as the window shows.
      {"Gaussian blur", "actFilterGauss", {OkAsItStands()}, kAtOnce},
      {"motion blur", "actFilterBlurMove4", {OkAsItStands()}, kOnceTheBarMoved},
      {"colour halftone", "actFilterHalftone", {OkAsItStands()}, kOnceTheBarMoved},
      {"rotation", "actFilterRotate4", {OkAsItStands()}, kOnceTheBarMoved},
      {"plasma", "actFilterPlasma", {OkAsItStands()}, kAtOnce},
      {"clouds", "actFilterCloud", {}, kAtOnce},
      {"resampling the image", "ActImgReso", {resampleTo(2000)}, kOnceTheBarMoved},
      // The file chosen is there: the question whether to replace it, Yes.
      {"saving over the program's own file", "ActFileSaveAs", {ChooseFile(kpi), Press(QMessageBox::Yes)},
       kOnceTheBarMoved, 1},
      {"saving over a PSD file", "ActFileSaveAs", {ChooseFile(psd), Press(QMessageBox::Yes)}, kOnceTheBarMoved, 1},
      {"opening the program's own file", "ActFileOpen", {ChooseFile(otherKpi)}, kAtOnce},
      {"opening a PSD file", "ActFileOpen", {ChooseFile(otherPsd)}, kAtOnce},
      {"saving the record over an event file", "ActEventSaveAs", {ChooseFile(ke4), Press(QMessageBox::Yes)},
       kAtOnce, 1},
      {"opening an event file", "ActEventOpen", {ChooseFile(otherKe4)}, kAtOnce},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CancelDuring(c.command, c.dialogs, c.ready, kClickCancel);
    ASSERT_EQ(Documents().size(), documents) << "no window left by a cancelled open";
    EXPECT_EQ(Trace(), before);
    EXPECT_EQ(bytesOf(kpi), kpiBytes);
    EXPECT_EQ(bytesOf(psd), psdBytes);
    EXPECT_EQ(bytesOf(ke4), ke4Bytes);
    EXPECT_EQ(QDir(QFileInfo(kpi).path()).entryList(QDir::Files), files) << "no file left behind";
    boxes += c.questions;
    EXPECT_EQ(MessageBoxes().size(), boxes) << "a Cancel says nothing";
    boxes = MessageBoxes().size();
  }
  RedoesTo(negated);
}


// A scanner of the test's own: one device that sends the first lines of a
// colour frame and then waits inside a read until it is cancelled, as a
// device that hangs in one call does; told to, it stays there after the
// Cancel too, until the test lets it go. It refuses what the library
// refuses: a call while another runs (Cancel aside), a read before a
// start, its close while a read waits, and the session's end before the
// device's close.
struct TStuckScannerState {
  std::mutex mutex;
  std::condition_variable changed;
  bool slowToStop = false;   // the read stays after a Cancel until released
  bool released = false;
  bool reading = false;      // a thread waits inside a read
  bool cancelled = false, closed = false, ended = false;
  std::thread::id readThread, cancelThread;
  int calls = 0;             // calls running other than Cancel
  std::vector<std::string> faults;

  void Fault(std::string what) { faults.push_back(std::move(what)); }
  // Waits a while for what the test expects of the device's thread.
  bool WaitFor(const std::function<bool()>& what) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(20), what);
  }
};

class TStuckScanDevice final : public IScanDevice {
 public:
  explicit TStuckScanDevice(std::shared_ptr<TStuckScannerState> state) : s_(std::move(state)) {}
  ~TStuckScanDevice() override {
    const std::lock_guard<std::mutex> lock(s_->mutex);
    if (s_->reading || s_->calls) s_->Fault("closed while a call runs");
    s_->closed = true;
    s_->changed.notify_all();
  }
  void ReadChoices(TScanChoices& choices) override {
    const TCall call(*s_);
    choices.modes = {"Color"};
    choices.mode = 0;
  }
  TScanStatus ApplyChoices(const TScanChoices&) override {
    const TCall call(*s_);
    return {};
  }
  TScanStatus Start() override {
    const TCall call(*s_);
    started_ = true;
    return {};
  }
  TScanStatus Parameters(TScanParameters& parameters) override {
    const TCall call(*s_);
    parameters = {static_cast<int32_t>(TScanFormat::Rgb), true, 3 * kWidth, kWidth, 100, 8};
    return {};
  }
  TScanStatus Read(uint8_t* buffer, int32_t size, int32_t& length) override {
    const TCall call(*s_);
    length = 0;
    if (!started_) {
      s_->Fault("a read before the start");
      return {TScanStatus::kFailed, "Invalid argument"};
    }
    if (!sent_) {
      sent_ = true;
      length = std::min(size, 10 * 3 * kWidth);
      std::fill(buffer, buffer + length, uint8_t{0x80});
      return {};
    }
    std::unique_lock<std::mutex> lock(s_->mutex);
    s_->reading = true;
    s_->readThread = std::this_thread::get_id();
    s_->changed.notify_all();
    s_->changed.wait(lock, [&] { return s_->cancelled && (!s_->slowToStop || s_->released); });
    s_->reading = false;
    s_->changed.notify_all();
    return {TScanStatus::kCancelled, {}};
  }
  void Cancel() override {
    const std::lock_guard<std::mutex> lock(s_->mutex);
    if (s_->closed) s_->Fault("cancelled after the close");
    s_->cancelled = true;
    s_->cancelThread = std::this_thread::get_id();
    s_->changed.notify_all();
  }

 private:
  static constexpr int32_t kWidth = 100;
  // A call other than Cancel: never two at once.
  struct TCall {
    explicit TCall(TStuckScannerState& s) : s(s) {
      const std::lock_guard<std::mutex> lock(s.mutex);
      if (s.calls++) s.Fault("two calls at once");
    }
    ~TCall() {
      const std::lock_guard<std::mutex> lock(s.mutex);
      --s.calls;
    }
    TStuckScannerState& s;
  };
  std::shared_ptr<TStuckScannerState> s_;
  bool started_ = false, sent_ = false;
};

class TStuckScanner final : public IScanner {
 public:
  explicit TStuckScanner(std::shared_ptr<TStuckScannerState> state) : s_(std::move(state)) {}
  ~TStuckScanner() override {
    const std::lock_guard<std::mutex> lock(s_->mutex);
    if (opened_ && !s_->closed) s_->Fault("the session ended before its device closed");
    s_->ended = true;
    s_->changed.notify_all();
  }
  TScanStatus Devices(std::vector<TScanDeviceInfo>& devices) override {
    devices = {{"stuck:0", "Test", "Stuck scanner", "flatbed scanner"}};
    return {};
  }
  TScanStatus Open(const std::string& name, std::unique_ptr<IScanDevice>& device) override {
    if (name != "stuck:0") return {TScanStatus::kFailed, "Invalid argument"};
    opened_ = true;
    device = std::make_unique<TStuckScanDevice>(s_);
    return {};
  }

 private:
  std::shared_ptr<TStuckScannerState> s_;
  bool opened_ = false;
};

// File > acquire from the scanner with a device that hangs inside a read:
// the progress window's Cancel is heard at once, the device is asked to
// cancel from the interface's thread and the program is the person's
// again, also while the device is slow to stop (its read still waits).
// No document and no message; the device closes when its read comes back.
TEST_F(ProgressCancelTest, AScanHangingInADeviceReadIsCancelledAtOnce) {
  Start();
  const size_t documents = Documents().size();
  const size_t boxes = MessageBoxes().size();
  for (const bool slowToStop : {false, true}) {
    SCOPED_TRACE(slowToStop ? "a device slow to stop" : "a device that stops when cancelled");
    auto state = std::make_shared<TStuckScannerState>();
    state->slowToStop = slowToStop;
    const TScannerStart before = InstallScanner([state](TScanStatus&) -> std::unique_ptr<IScanner> {
      return std::make_unique<TStuckScanner>(state);
    });
    answers.push_back([](QDialog& dialog) {
      auto* devices = qobject_cast<TFormScanDevice*>(&dialog);
      ASSERT_NE(devices, nullptr) << dialog.metaObject()->className();
      devices->ListDevices->setCurrentRow(0);
      devices->ButtonOK()->click();
    });
    answers.push_back(OkAsItStands());
    const auto readWaits = [state](TProgressDlg&) {
      const std::lock_guard<std::mutex> lock(state->mutex);
      return state->reading;
    };
    CancelDuring("ActFileNewFromTwain32", {}, readWaits, kClickCancel);
    {
      const std::lock_guard<std::mutex> lock(state->mutex);
      EXPECT_TRUE(state->cancelled) << "the device was asked to cancel";
      EXPECT_EQ(state->cancelThread, std::this_thread::get_id()) << "from the interface's thread";
      EXPECT_NE(state->readThread, std::this_thread::get_id()) << "the read waited on a thread of its own";
      if (slowToStop) EXPECT_TRUE(state->reading) << "back to the person while the read still waits";
      state->released = true;
      state->changed.notify_all();
    }
    EXPECT_TRUE(state->WaitFor([&] { return state->closed && state->ended; })) << "the device closed";
    EXPECT_EQ(Documents().size(), documents) << "no document";
    EXPECT_EQ(MessageBoxes().size(), boxes) << "a Cancel says nothing";
    EXPECT_TRUE(state->faults.empty()) << state->faults.front();
    InstallScanner(before);
  }
}

}  // namespace
}  // namespace kp
