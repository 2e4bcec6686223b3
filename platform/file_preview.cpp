/*
 * Reads what a file dialog shows of the selected file and paints it in a narrow frame.
 * ReadFilePreview picks a reader by file kind and fills a TFilePreview with the date, the size and
 * a scaled picture; TFilePreviewFrame keeps the latest one. Selecting a file and toggling the
 * check box both end in Update, which reads the file again, sets the labels and schedules a
 * repaint. Painting uses only the stored preview and touches no file.
 */
#include "platform/file_preview.h"

#include <QCheckBox>
#include <QDateTime>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <algorithm>

#include "files/event_sections.h"
#include "files/image_chunks.h"
#include "files/image_import.h"
#include "platform/shell.h"
#include "raster/app_profile.h"
#include "raster/texts.h"

namespace kp {
namespace {

constexpr uint32_t kPreviewBlack = 0xFF000000u;
// Wide enough for the date in either language.
constexpr int kFrameWidth = 170;

// The picture 1:1 and centred when it fits the box, else the largest
// centred rectangle of its aspect ratio.
void ScaleIntoPreview(const TMTC& source, TMTC& box) {
  // 64-bit values keep the products with the box side below from overflowing on large pictures.
  const int64_t w = source.Width, h = source.Height;
  if (w <= 0 || h <= 0) return;
  constexpr int64_t side = kFilePreviewSide;
  if (w <= side && h <= side) {
    source.BlendRectOnto(box, TPoint{static_cast<int32_t>((side - w) / 2), static_cast<int32_t>((side - h) / 2)},
                         TRectXYWH{0, 0, source.Width, source.Height}, 255);
    return;
  }
  // The longer side becomes 126 and the other follows: 400 × 300 gives 126 × 94, placed 16 pixels
  // down. The lower bound of 1 keeps a very flat picture visible: 1000 × 2 would otherwise round
  // to a height of 0.
  const int64_t dw = w >= h ? side : std::max<int64_t>(1, w * side / h);
  const int64_t dh = w >= h ? std::max<int64_t>(1, h * side / w) : side;
  source.DownsampleBoxTo(box, static_cast<int32_t>((side - dw) / 2), static_cast<int32_t>((side - dh) / 2),
                         static_cast<int32_t>(dw), static_cast<int32_t>(dh));
}

}  // namespace

TFilePreview ReadFilePreview(const std::string& path, bool withPicture) {
  TFilePreview out;
  const QFileInfo info(QString::fromStdString(path));
  if (path.empty() || !info.exists() || info.isDir()) return out;
  const QDateTime when = info.lastModified().toLocalTime();
  if (!when.isValid()) return out;
  // The date is filled before a reader is tried, so a refused file returns with a date but valid
  // still false. The label texts therefore go by valid, not by the fields.
  out.year = when.date().year();
  out.month = when.date().month();
  out.day = when.date().day();
  out.hour = when.time().hour();
  out.minute = when.time().minute();

  std::unique_ptr<TMTC> picture;
  TRasterSize size{};
  bool read = false;
  switch (GetFileKind(path)) {
    case fkKpi:
      read = ReadImageFileThumbnail(path, picture, size) == 0;
      break;
    case fkKes:
    case fkKe3:
    case fkKe4:
      read = ReadEventFileThumbnail(path, picture, size) == 0;
      break;
    case fkBmp:
    case fkJpeg:
    case fkPng:
    case fkPsd:
      // The PSD preview is tried first for all four kinds and gives its own size; only when it
      // returns nothing does the general import run, and the size is then that of the decoded
      // picture.
      picture = ImportPsdPreview(path, size);
      if (!picture) {
        picture = ImportImageFile(path);
        if (picture) size = {picture->Width, picture->Height};
      }
      read = picture != nullptr;
      break;
    default:
      break;
  }
  if (!read) return out;
  // From here the preview counts as valid even if the box picture cannot be created: the labels
  // still show size and date, and paintEvent fills the square black.
  out.valid = true;
  out.width = size.Width;
  out.height = size.Height;
  out.picture = TMTC::CreateSize(kFilePreviewSide, kFilePreviewSide);
  if (!out.picture || !out.picture->IsValid()) {
    out.picture.reset();
    return out;
  }
  out.picture->FillColor(kPreviewBlack);
  // With withPicture false the file has still been read above; only the scaling is left out, so
  // the box stays black.
  if (withPicture && picture && picture->IsValid()) ScaleIntoPreview(*picture, *out.picture);
  return out;
}

std::string FilePreviewSizeText(const TFilePreview& preview) {
  return preview.valid ? FormatText(TextId::FilePreviewSize, {preview.width, preview.height})
                       : Text(TextId::FilePreviewSizeNone);
}

std::string FilePreviewDateText(const TFilePreview& preview) {
  return preview.valid ? FormatText(TextId::FilePreviewDate, {preview.year, preview.month, preview.day,
                                                               preview.hour, preview.minute})
                       : Text(TextId::FilePreviewDateNone);
}

// ---- the frame ----------------------------------------------------------------------------

TFilePreviewFrame::TFilePreviewFrame(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("filePreviewFrame"));
  setFixedWidth(kFrameWidth);
  setMinimumHeight(252);
  sizeLabel_ = new QLabel(this);
  sizeLabel_->setObjectName(QStringLiteral("previewSizeLabel"));
  sizeLabel_->setGeometry(0, 142, kFrameWidth, 20);
  dateLabel_ = new QLabel(this);
  dateLabel_->setObjectName(QStringLiteral("previewDateLabel"));
  dateLabel_->setGeometry(0, 166, kFrameWidth, 20);
  previewBox_ = new QCheckBox(QString::fromUtf8(Text(TextId::FilePreviewCheck)), this);
  previewBox_->setObjectName(QStringLiteral("previewCheck"));
  previewBox_->setGeometry(0, 186, kFrameWidth, 20);
  // Set before the signal is connected, so restoring the stored state does not run the handler.
  previewBox_->setChecked(AppProfile().useFilePreview);
  connect(previewBox_, &QCheckBox::toggled, this, [this](bool on) {
    AppProfile().useFilePreview = on;
    Update();
  });
  // Nothing is selected yet, so this puts the empty texts into the labels and disables them. It
  // needs both labels and the check box to exist.
  Update();
}

void TFilePreviewFrame::AddFootBox(QCheckBox* box) {
  footBox_ = box;
  // Reparenting hides a widget, hence the show() at the end.
  box->setParent(this);
  box->setGeometry(0, height() - 23, kFrameWidth, 20);
  box->show();
}

void TFilePreviewFrame::resizeEvent(QResizeEvent*) {
  if (footBox_) footBox_->setGeometry(0, height() - 23, kFrameWidth, 20);
}

void TFilePreviewFrame::Select(const QString& path) {
  selected_ = path;
  Update();
}

void TFilePreviewFrame::Update() {
  preview_ = ReadFilePreview(selected_.toStdString(), previewBox_->isChecked());
  sizeLabel_->setText(QString::fromStdString(FilePreviewSizeText(preview_)));
  dateLabel_->setText(QString::fromStdString(FilePreviewDateText(preview_)));
  SetPreviewValid(preview_.valid);
  // QWidget's own update(), which only schedules paintEvent.
  update();
}

void TFilePreviewFrame::SetPreviewValid(bool valid) {
  // shownValid_ starts out true because new labels are enabled, so the first invalid preview does
  // disable them.
  if (valid == shownValid_) return;
  shownValid_ = valid;
  sizeLabel_->setEnabled(valid);
  dateLabel_->setEnabled(valid);
}

void TFilePreviewFrame::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect box(0, 5, kFilePreviewSide + 2, kFilePreviewSide + 2);
  painter.setPen(palette().color(QPalette::Dark));
  // drawRect with a one-pixel pen reaches one pixel past the rectangle's width and height; the
  // adjustment keeps the border within the 128-pixel square, around the 126-pixel picture.
  painter.drawRect(box.adjusted(0, 0, -1, -1));
  const QRect inside = box.adjusted(1, 1, -1, -1);
  if (!preview_.picture || !preview_.valid) {
    painter.fillRect(inside, Qt::black);
    return;
  }
  const TMTC& picture = *preview_.picture;
  QImage image(picture.Width, picture.Height, QImage::Format_RGB32);
  for (int32_t y = 0; y < picture.Height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(image.scanLine(y));
    // Format_RGB32 expects the top byte to be 0xFF, whatever alpha the picture holds.
    for (int32_t x = 0; x < picture.Width; ++x) row[x] = picture.GetPixel(x, y) | 0xFF000000u;
  }
  painter.drawImage(inside.topLeft(), image);
}

}  // namespace kp
