// The preview frame of the picture and event file dialogs: beside the
// dialog's own controls, the selected file's picture scaled into 126 × 126,
// its pixel size (TextId::FilePreviewSize, the canvas size of layered and event
// files) and its last-write time, and the "preview" box the settings keep.
// Selecting a file only reads it: a file its reader refuses shows no
// picture and the empty labels, never a message.
#pragma once

#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>

#include "raster/dib.h"

class QCheckBox;
class QLabel;

namespace kp {

// What the frame shows of one file.
struct TFilePreview {
  bool valid = false;  // the file exists, is no folder and its reader took it
  int32_t width = 0, height = 0;
  int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0;  // local time
  // The picture in its 126 × 126 box (opaque black around it); null when
  // none was asked for or found.
  std::unique_ptr<TMTC> picture;
};

// The side of the preview picture.
inline constexpr int32_t kFilePreviewSide = 126;

// Reads the preview of a file: layered images and event files by their
// thumbnails, BMP, JPEG, PNG and PSD pictures through the image import;
// other kinds (.qdb and .qde among them) give none. withPicture false
// reads the size only and leaves the picture black.
TFilePreview ReadFilePreview(const std::string& path, bool withPicture);
// The labels' texts: the size and date, or TextId::FilePreviewSizeNone and
// TextId::FilePreviewDateNone.
std::string FilePreviewSizeText(const TFilePreview& preview);
std::string FilePreviewDateText(const TFilePreview& preview);

class TFilePreviewFrame final : public QWidget {
  Q_OBJECT

 public:
  explicit TFilePreviewFrame(QWidget* parent = nullptr);

  // The dialog's selection moved to a path (empty: none).
  void Select(const QString& path);
  const TFilePreview& Preview() const { return preview_; }
  QLabel& SizeLabel() const { return *sizeLabel_; }
  QLabel& DateLabel() const { return *dateLabel_; }
  QCheckBox& PreviewBox() const { return *previewBox_; }
  // An extra box at the frame's foot (the event dialogs'): the frame keeps
  // it placed.
  void AddFootBox(QCheckBox* box);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Update();
  void SetPreviewValid(bool valid);

  QString selected_;
  TFilePreview preview_;
  bool shownValid_ = true;
  QLabel* sizeLabel_ = nullptr;
  QLabel* dateLabel_ = nullptr;
  QCheckBox* previewBox_ = nullptr;
  QCheckBox* footBox_ = nullptr;
};

}  // namespace kp
