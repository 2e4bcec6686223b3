// The progress window of long operations: a title line, a detail line, a
// bar with its percentage and a Cancel button. The work runs on the
// interface thread without an event loop, so every change of what it
// shows repaints the window at once; it is a plain window, not a modal one.
//
// It is shown and painted whole before the work starts: Start waits (a
// moment at most) until the window system shows the window. The work asks
// whether to stop (IProgress::CancelRequested, every row or block): each
// question, at most every kPollMilliseconds, hands the window the input
// that came meanwhile, so a click on Cancel, Esc (in any of the program's
// windows) or the window's close is heard while the work runs. Cancel
// hides the window at once and answers every later question with yes.
// Input for the other windows is dropped meanwhile (and once more as the
// window goes, so clicks made while the work ended do not reach what lies
// under it) and their timers wait, so nothing else runs in the middle of
// the work.
//
// Every operation accepts a missing dialog: the handle that
// CreateProgressDlg returns absorbs every call when the window could not be
// made, so callers never test for it.
#pragma once

#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <memory>
#include <string_view>

#include "raster/host.h"
#include "widgets/base_form.h"

namespace kp {

class TProgressInputFilter;

class TProgressDlg : public TBaseForm {
  Q_OBJECT

 public:
  // Client size 272 × 88; the labels and the bar at their designed places.
  explicit TProgressDlg(QWidget* owner = nullptr);

  // Window caption; empty gives the program's title.
  void SetCaption(std::string_view text);
  void SetTitle(std::string_view text);
  void SetDetail(std::string_view text);
  void SetTexts(std::string_view caption, std::string_view title, std::string_view detail);
  // Maximum = max(maximum, 1), then SetPosition(position); its percentage.
  int32_t SetMax(int32_t maximum, int32_t position);
  // Shows the window at the position of the maximum, over the owner's
  // window, and waits until it is on the screen; true.
  bool Start(QWidget* owner, int32_t maximum, int32_t position);
  void StepBy(int32_t delta);
  // The bar and the percentage show position × 100 div Maximum, held to
  // 0..100; returns it.
  int32_t SetPosition(int32_t position);

  int32_t Maximum() const { return maximum_; }
  int32_t Position() const { return position_; }
  QLabel* Label1() const { return label1_; }
  QLabel* Label2() const { return label2_; }
  QLabel* Label3() const { return label3_; }
  QProgressBar* ProgressBar1() const { return bar_; }
  QPushButton* ButtonCancel() const { return buttonCancel_; }

  // The least time between two rounds of input handling.
  static constexpr int kPollMilliseconds = 15;
  // The work asks whether to stop: the input that came meanwhile is handled
  // (unless that was done less than kPollMilliseconds ago), and the answer
  // is whether Cancel was asked for.
  bool PollCancel();
  bool Cancelled() const { return cancelled_; }
  // What Cancel does: the work is asked to stop and the window hides; what
  // it covered is painted again before the work goes on (waiting at most
  // kUncoverMilliseconds for the window system to show it).
  void Cancel();
  static constexpr int kUncoverMilliseconds = 100;
  // The window goes (the work is over): hidden, and the input that came
  // for the program's windows meanwhile dropped.
  void Finish();

 protected:
  // Esc and the window's close: Cancel.
  void reject() override { Cancel(); }

 private:
  void Repaint();
  // The input and window-system events that came, with only this window
  // taking input.
  void HandleInput();
  void AwaitUncovered();
  friend class TProgressInputFilter;

  QLabel* label1_;
  QLabel* label2_;
  QLabel* label3_;
  QProgressBar* bar_;
  QPushButton* buttonCancel_;
  bool cancelled_ = false;
  bool uncovered_ = false;  // another window was shown again since AwaitUncovered began
  QElapsedTimer sinceInput_;
  QPointer<QWidget> owner_;
  int32_t maximum_ = 1, position_ = 0;
};

// The progress display of a running operation; a handle to a dialog that may
// be missing (then every call does nothing). Destroying it closes the
// dialog.
class TProgressHandle final : public IProgress {
 public:
  explicit TProgressHandle(TProgressDlg* dialog) : dialog_(dialog) {}
  ~TProgressHandle() override;
  TProgressHandle(const TProgressHandle&) = delete;
  TProgressHandle& operator=(const TProgressHandle&) = delete;

  void SetDetail(std::string_view text) override;
  void StepBy(int delta) override;
  // TProgressDlg::PollCancel; false without a dialog.
  bool CancelRequested() override;
  // A new maximum, keeping the position.
  void SetMaximum(int maximum) override;

  // nullptr when the dialog could not be made (or is gone).
  TProgressDlg* Dialog() const { return dialog_; }

 private:
  QPointer<TProgressDlg> dialog_;
};

// Makes and shows a progress dialog over owner with the program's title as
// caption, the two lines and position 0 of maximum; a handle without a
// dialog when there is no application to show it in.
std::unique_ptr<TProgressHandle> CreateProgressDlg(QWidget* owner, int32_t maximum,
                                                   std::string_view title,
                                                   std::string_view detail);

// The progress displays of the engine (Progress(), raster/host.h), as
// dialogs over owner.
class ProgressDlgFactory final : public IProgressFactory {
 public:
  explicit ProgressDlgFactory(QWidget* owner = nullptr) : owner_(owner) {}
  std::unique_ptr<IProgress> Create(int maximum, std::string_view title,
                                    std::string_view detail) override;

 private:
  QPointer<QWidget> owner_;
};

// The program's progress windows over the main window, installed in the
// host services for a scope (the previous ones back after it). A null
// window installs nothing: a run without a user shows no progress.
class ScopedProgressDlgs {
 public:
  explicit ScopedProgressDlgs(QWidget* frame);
  ~ScopedProgressDlgs();
  ScopedProgressDlgs(const ScopedProgressDlgs&) = delete;
  ScopedProgressDlgs& operator=(const ScopedProgressDlgs&) = delete;

 private:
  ProgressDlgFactory factory_;
  IProgressFactory* previous_ = nullptr;
  bool installed_ = false;
};

}  // namespace kp
