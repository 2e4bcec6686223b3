/*
 * Connects a picture area, a zoom trackbar and a percent label to a TPreviewFrameModel. The paint
 * and mouse events of the picture are caught in one event filter and handed to the model, which
 * answers through three callbacks: start or stop the timer, repaint the picture, show the zoom
 * again. The model is held by reference, so it must outlive the widget, whose destructor takes the
 * callbacks out again.
 */
#include "dialogs/preview_frame_widget.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <cstring>

#include "raster/texts.h"
#include "widgets/num_label.h"
#include "widgets/trackbar.h"
#include "model/preview_frame.h"

namespace kp {

namespace {

constexpr int kZoomRowHeight = 22;

// The picture as a Qt image (a copy, row by row).
QImage ImageOfRaster(const TMTC& raster) {
  QImage image(raster.Width, raster.Height, QImage::Format_ARGB32_Premultiplied);
  // The source address is asked for anew on each row, so the raster's row stride need not match
  // the image's.
  for (int32_t y = 0; y < raster.Height; ++y)
    std::memcpy(image.scanLine(y), raster.PixelAddress(0, y), size_t(raster.Width) * 4);
  return image;
}

}  // namespace

PreviewFrameWidget::PreviewFrameWidget(TPreviewFrameModel& model, QWidget* parent)
    : QWidget(parent), model_(model) {
  paintBox_ = new QWidget(this);
  paintBox_->setGeometry(0, 0, TPreviewFrameModel::kPaintBoxSize, TPreviewFrameModel::kPaintBoxSize);
  // Qt no longer clears the background before a paint, so the drawn picture has to cover the box
  // by itself.
  paintBox_->setAttribute(Qt::WA_OpaquePaintEvent);
  paintBox_->installEventFilter(this);

  caption_ = new QLabel(QString::fromUtf8(Text(TextId::PreviewZoomLabel)), this);
  caption_->setGeometry(0, 212, 24, 12);
  track_ = new TGraphicTrackbar(this);
  track_->setGeometry(28, 214, 129, 12);
  track_->OnInFilter = [this](float& p) { model_.TrackInFilter(p); };
  track_->OnOutFilter = [this](float& p) { model_.TrackOutFilter(p); };
  track_->OnChange = [this] {
    // ShowZoom moves the thumb from code; without this check that move would go back into the
    // model as if the user had made it.
    if (!showing_) model_.TrackChanged(track_->Position());
  };
  track_->installEventFilter(this);
  label_ = new TNumLabel(this);
  label_->setGeometry(158, 210, 36, 16);
  label_->SetFormatString("%1.1f");
  label_->SetAssociate(&model_.Zoom());
  unit_ = new QLabel(QString::fromUtf8(FormatText(TextId::PreviewZoomUnit, {})), this);
  unit_->setGeometry(196, 212, 12, 12);

  timer_ = new QTimer(this);
  timer_->setInterval(TPreviewFrameModel::kPanInterval);
  connect(timer_, &QTimer::timeout, this, [this] { model_.TimerTick(); });
  model_.OnTimerEnabled = [this](bool enabled) {
    if (enabled)
      timer_->start();
    else
      timer_->stop();
  };
  model_.OnInvalidate = [this] { paintBox_->update(); };
  model_.OnZoomChanged = [this] { ShowZoom(); };
  resize(TPreviewFrameModel::kPaintBoxSize, TPreviewFrameModel::kPaintBoxSize + kZoomRowHeight);
  ShowZoom();
}

// The callbacks capture this and the label refers to the model's zoom, so both ties are cut while
// the model lives on. The child widgets are deleted later, by the QWidget destructor, so label_ is
// still valid here.
PreviewFrameWidget::~PreviewFrameWidget() {
  model_.OnTimerEnabled = nullptr;
  model_.OnInvalidate = nullptr;
  model_.OnZoomChanged = nullptr;
  label_->SetAssociate(nullptr);
}

void PreviewFrameWidget::ShowZoom() {
  showing_ = true;
  track_->SetCenterLine(model_.TrackCenterLine());
  track_->SetPosition(model_.TrackPosition());
  label_->ShowValue();
  showing_ = false;
}

void PreviewFrameWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The zoom row's 22 pixels come off the height: 230 leaves a picture of 208. A widget lower than
  // the row still gives the model a height of 1, not zero or less.
  const int h = std::max(1, height() - kZoomRowHeight);
  paintBox_->setGeometry(0, 0, width(), h);
  model_.SetPaintBoxSize(width(), h);
}

// Returning true ends the handling of a picture event here. Trackbar events are only observed and
// go on to the trackbar itself.
bool PreviewFrameWidget::eventFilter(QObject* watched, QEvent* event) {
  if (watched == paintBox_) {
    switch (event->type()) {
      case QEvent::Paint: {
        QPainter painter(paintBox_);
        painter.drawImage(0, 0, ImageOfRaster(model_.PaintImage()));
        return true;
      }
      case QEvent::MouseButtonPress: {
        auto* m = static_cast<QMouseEvent*>(event);
        model_.MouseDown(m->position().toPoint().x(), m->position().toPoint().y(), m->button() == Qt::LeftButton);
        return true;
      }
      case QEvent::MouseMove: {
        auto* m = static_cast<QMouseEvent*>(event);
        model_.MouseMove(m->position().toPoint().x(), m->position().toPoint().y(),
                         (m->buttons() & Qt::LeftButton) != 0);
        return true;
      }
      case QEvent::MouseButtonRelease:
        model_.MouseUp();
        return true;
      default:
        break;
    }
  } else if (watched == track_) {
    // Ahead of the trackbar's own handling: its press moves the thumb while
    // the fast picture is on already.
    if (event->type() == QEvent::MouseButtonPress) model_.TrackMouseDown();
    if (event->type() == QEvent::MouseButtonRelease) model_.TrackMouseUp();
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace kp
