// The levels and threshold dialogs: thin forms over their models
// (model/levels_dialogs.h) with the histogram of the pixels the filter
// will change, and their runners.
//
// Levels: the channel list, the input levels (minimum, midpoint, maximum)
// and output levels with their three- and two-handle sliders under the
// histogram, linear, defaults and automatic. Leaving the input minimum's or
// maximum's edit puts a crossed pair right. Threshold: the value with its
// trackbar under the histogram, defaults and automatic.
#pragma once

#include "dialogs/filter_dialog.h"
#include "model/levels_dialogs.h"

class QComboBox;
class QGroupBox;

namespace kp {

class TLevelsTrackbar;
class THistogramView;
class TNumEdit;

class LevelsDialog final : public FilterDialog {
  Q_OBJECT
 public:
  LevelsDialog(TLevelsModel& model, QWidget* owner = nullptr);
  QGroupBox* GroupBoxC;
  QComboBox* CmbC;
  TNumEdit* EditIMin;
  TNumEdit* EditIMid;
  TNumEdit* EditIMax;
  TNumEdit* EditOMin;
  TNumEdit* EditOMax;
  TLevelsTrackbar* InputSlider;
  TLevelsTrackbar* OutputSlider;
  THistogramView* Histogram;
  QCheckBox* ChkL;
  QPushButton* ButtonD;
  QPushButton* ButtonA;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  TLevelsModel& levels_;
};

class ThresholdDialog final : public FilterDialog {
  Q_OBJECT
 public:
  ThresholdDialog(TThresholdModel& model, QWidget* owner = nullptr);
  THistogramView* Histogram;
  TValueRow Threshold;
  QPushButton* ButtonD;
  QPushButton* ButtonA;
};

// True on OK with the record filled; false when cancelled or when the run
// object is not ready (nothing shown then).
bool RunDialogLevels4(DialogMemory& memory, SFltLevels& params, CFlt4Core& run, QWidget* owner = nullptr);
bool RunDialogThreshold4(DialogMemory& memory, SFltThreshold& params, CFlt4Core& run, QWidget* owner = nullptr);

}  // namespace kp
