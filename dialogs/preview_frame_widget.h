// The preview frame of the filter dialogs: the picture (drag with the left
// button to pan), the zoom trackbar and the zoom in percent beneath it,
// over a TPreviewFrameModel (model/preview_frame.h). The 100 ms timer
// only ticks while the model asks for it.
#pragma once

#include <QWidget>

class QLabel;
class QTimer;

namespace kp {

class TGraphicTrackbar;
class TNumLabel;
class TPreviewFrameModel;

class PreviewFrameWidget : public QWidget {
  Q_OBJECT

 public:
  // 208 × 230: the 208 × 208 picture and the zoom row.
  PreviewFrameWidget(TPreviewFrameModel& model, QWidget* parent = nullptr);
  ~PreviewFrameWidget() override;

  QWidget* PaintBox() const { return paintBox_; }
  TGraphicTrackbar* ZoomTrack() const { return track_; }
  TNumLabel* ZoomLabel() const { return label_; }
  QTimer* PanTimer() const { return timer_; }
  // The trackbar and the label shown from the model's zoom.
  void ShowZoom();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  TPreviewFrameModel& model_;
  QWidget* paintBox_;
  TGraphicTrackbar* track_;
  TNumLabel* label_;
  QLabel* caption_;
  QLabel* unit_;
  QTimer* timer_;
  bool showing_ = false;
};

}  // namespace kp
