#include "widgets/progress_dlg.h"

#include <QApplication>
#include <QKeyEvent>
#include <QThread>
#include <QWindow>
#include <QString>

#include "raster/geometry.h"
#include "raster/prompter.h"
#include "raster/texts.h"
#include "widgets/dialog_runner.h"
#include "kit/progress_steps.h"

namespace kp {
namespace {

QString Q(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// What a person does to a window (a close too): while the work asks whether
// to stop, only the progress window gets it.
bool IsPersonsInput(QEvent::Type type) { return IsUserInput(type) || type == QEvent::Close; }

bool IsOwnedBy(const QObject* object, const QObject* owner) {
  for (; object; object = object->parent())
    if (object == owner) return true;
  return false;
}

// Whether the window system shows the window: a window on the offscreen
// platform or one without a handle counts as shown.
bool OnScreen(const QWidget& widget) {
  const QWindow* window = widget.windowHandle();
  return !window || window->isExposed();
}

QString ProgramTitle() {
  const QString shown = QGuiApplication::applicationDisplayName();
  return shown.isEmpty() ? QString::fromUtf8(ProductName) : shown;
}

}  // namespace

// Installed while the progress window takes its input: the rest of the
// program gets none (Esc to any of its windows is the window's Cancel), and
// its timers fire again once the work is done.
class TProgressInputFilter final : public QObject {
 public:
  explicit TProgressInputFilter(TProgressDlg& window) : window_(window) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type == QEvent::Expose && watched != window_.windowHandle()) window_.uncovered_ = true;
    if (type == QEvent::Timer) return !IsOwnedBy(watched, &window_);
    if (!IsPersonsInput(type)) return false;
    // A window's surface passes its input on to the widget, filtered then.
    if (!watched->isWidgetType()) return false;
    if (window_.isVisible() && IsOwnedBy(watched, &window_)) return false;
    if (type == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
        window_.isVisible())
      window_.Cancel();
    return true;
  }

 private:
  TProgressDlg& window_;
};

TProgressDlg::TProgressDlg(QWidget* owner)
    : TBaseForm(owner, Qt::Window | Qt::WindowTitleHint | Qt::CustomizeWindowHint) {
  setFixedSize(272, 118);
  label1_ = new QLabel(this);
  label1_->setGeometry(16, 12, 240, 13);
  label2_ = new QLabel(this);
  label2_->setGeometry(16, 36, 240, 13);
  label3_ = new QLabel(QStringLiteral("100%"), this);
  label3_->setGeometry(224, 61, 32, 13);
  label3_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  bar_ = new QProgressBar(this);
  bar_->setGeometry(16, 60, 205, 15);
  bar_->setRange(0, 100);
  bar_->setTextVisible(false);
  buttonCancel_ = new QPushButton(QString::fromUtf8(Text(TextId::ButtonCancel)), this);
  buttonCancel_->setGeometry(96, 86, 80, 22);
  buttonCancel_->setFocus();
  connect(buttonCancel_, &QPushButton::clicked, this, [this] { Cancel(); });
  setWindowTitle(ProgramTitle());
}

void TProgressDlg::Cancel() {
  if (cancelled_) return;
  cancelled_ = true;
  buttonCancel_->setEnabled(false);
  hide();
  AwaitUncovered();
}

void TProgressDlg::AwaitUncovered() {
  // The window system shows what lay under the window only once the window
  // manager has taken its frame away, a moment after the window went; until
  // the program paints it, the screen keeps the window's last picture. That
  // is painted now, while the work stops, and not once the command has put
  // everything back.
  uncovered_ = false;
  QElapsedTimer waited;
  waited.start();
  while (!uncovered_ && waited.elapsed() < kUncoverMilliseconds) {
    HandleInput();
    if (!uncovered_) QThread::msleep(2);
  }
}

bool TProgressDlg::PollCancel() {
  if (cancelled_) return true;
  if (!isVisible()) return false;
  if (sinceInput_.isValid() && sinceInput_.elapsed() < kPollMilliseconds) return false;
  HandleInput();
  return cancelled_;
}

void TProgressDlg::HandleInput() {
  TProgressInputFilter filter(*this);
  QCoreApplication::instance()->installEventFilter(&filter);
  struct Remove {
    TProgressInputFilter& filter;
    ~Remove() { QCoreApplication::instance()->removeEventFilter(&filter); }
  } remove{filter};
  QCoreApplication::processEvents();
  sinceInput_.start();
}

void TProgressDlg::Finish() {
  hide();
  HandleInput();
}

void TProgressDlg::Repaint() {
  if (isVisible()) repaint();
}

void TProgressDlg::SetCaption(std::string_view text) {
  setWindowTitle(text.empty() ? ProgramTitle() : Q(text));
  Repaint();
}

void TProgressDlg::SetTitle(std::string_view text) {
  label1_->setText(Q(text));
  Repaint();
}

void TProgressDlg::SetDetail(std::string_view text) {
  label2_->setText(Q(text));
  Repaint();
}

void TProgressDlg::SetTexts(std::string_view caption, std::string_view title,
                            std::string_view detail) {
  SetCaption(caption);
  SetTitle(title);
  SetDetail(detail);
}

int32_t TProgressDlg::SetMax(int32_t maximum, int32_t position) {
  maximum_ = maximum < 1 ? 1 : maximum;
  return SetPosition(position);
}

bool TProgressDlg::Start(QWidget* owner, int32_t maximum, int32_t position) {
  owner_ = owner;
  SetMax(maximum, position);
  if (owner) {
    QRect frame = frameGeometry();
    frame.moveCenter(owner->window()->frameGeometry().center());
    move(frame.topLeft());
  }
  show();
  activateWindow();
  // The window system maps the window and asks for its paint a moment
  // later; the work must not start before, or the window stays an empty
  // frame until the work first asks whether to stop.
  QElapsedTimer waited;
  waited.start();
  do {
    HandleInput();
    if (OnScreen(*this) || !isVisible()) break;
    QThread::msleep(2);
  } while (waited.elapsed() < 1000);
  Repaint();
  return true;
}

void TProgressDlg::StepBy(int32_t delta) { SetPosition(AddWrap(position_, delta)); }

int32_t TProgressDlg::SetPosition(int32_t position) {
  position_ = position;
  const int32_t percent = ProgressPercent(position, maximum_);
  const QString shown = QString::number(percent) + QLatin1Char('%');
  // What is shown changes with the percentage only.
  if (bar_->value() == percent && label3_->text() == shown) return percent;
  bar_->setValue(percent);
  label3_->setText(shown);
  Repaint();
  return percent;
}

TProgressHandle::~TProgressHandle() {
  if (!dialog_) return;
  dialog_->Finish();
  delete dialog_.data();
}

bool TProgressHandle::CancelRequested() { return dialog_ && dialog_->PollCancel(); }

void TProgressHandle::SetDetail(std::string_view text) {
  if (dialog_) dialog_->SetDetail(text);
}

void TProgressHandle::StepBy(int delta) {
  if (dialog_) dialog_->StepBy(delta);
}

void TProgressHandle::SetMaximum(int maximum) {
  if (dialog_) dialog_->SetMax(maximum, dialog_->Position());
}

std::unique_ptr<TProgressHandle> CreateProgressDlg(QWidget* owner, int32_t maximum,
                                                   std::string_view title,
                                                   std::string_view detail) {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
    return std::make_unique<TProgressHandle>(nullptr);
  auto* dialog = new TProgressDlg(owner);
  dialog->SetTexts({}, title, detail);
  dialog->Start(owner, maximum, 0);
  return std::make_unique<TProgressHandle>(dialog);
}

std::unique_ptr<IProgress> ProgressDlgFactory::Create(int maximum, std::string_view title,
                                                      std::string_view detail) {
  return CreateProgressDlg(owner_, maximum, title, detail);
}

ScopedProgressDlgs::ScopedProgressDlgs(QWidget* frame) : factory_(frame) {
  if (!frame) return;
  HostServices services = CurrentHost();
  previous_ = services.progress;
  services.progress = &factory_;
  InstallHost(services);
  installed_ = true;
}

ScopedProgressDlgs::~ScopedProgressDlgs() {
  if (!installed_) return;
  HostServices services = CurrentHost();
  if (services.progress == &factory_) services.progress = previous_;
  InstallHost(services);
}

}  // namespace kp
