// The playback report: a modal window shown when a document's event
// playback ends (model/event_report.h holds its texts and picture
// layout). How playback ended, the file's name and whether events may be
// appended to it, the playing time, the number of steps and up to ten
// pictures taken during playback. OK only; Esc and Enter close it too.
#pragma once

#include <memory>

#include "widgets/base_form.h"
#include "model/playback_seams.h"

class QLabel;

namespace kp {

class TMemoryGraphic;

class TFormEventReport final : public TDialogBaseForm {
  Q_OBJECT

 public:
  explicit TFormEventReport(QWidget* owner = nullptr);
  ~TFormEventReport() override;

  // Fills the labels and lays the pictures out; false when the picture
  // surface cannot be had.
  bool Fill(const TEventReportParam& param);
  const TMemoryGraphic& Pictures() const { return *pictures_; }

  QWidget* BoxIndex;
  QLabel* LblState;
  QLabel* LblFileName;
  QLabel* StaticTime;
  QLabel* StaticStep;
  QLabel* LblTime;
  QLabel* LblStep;

 private:
  std::unique_ptr<TMemoryGraphic> pictures_;
};

// Fills the report and shows it through the installed modal runner (the
// main window's); false when the form cannot be made.
bool ShowEventReport(const TEventReportParam& param, QWidget* owner = nullptr);

// The report the playback control shows at a playback's end.
class TPlaybackReportDialog final : public IPlaybackReport {
 public:
  explicit TPlaybackReportDialog(QWidget* owner = nullptr) : owner_(owner) {}
  bool ShowEventReport(const TEventReportParam& param) override {
    return kp::ShowEventReport(param, owner_);
  }

 private:
  QWidget* owner_;
};

}  // namespace kp
