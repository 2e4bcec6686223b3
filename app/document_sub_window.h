// The frame of a document window in the main window's document area. It
// keeps the place the window has in its normal state, also while it is
// maximised or minimised, and brings the window back there when it is
// restored: a window made while another stood maximised (it opens
// maximised) comes back at the place and size its canvas asks for, not at
// the size of the bare frame it had before its first sizing. It also keeps
// the size a person or the program gave it, which tiling does not change:
// a cascade after a tiling gives each window its own size back.
#pragma once

#include <QMdiSubWindow>
#include <QRect>
#include <QSize>

namespace kp {

class TDocumentSubWindow final : public QMdiSubWindow {
  Q_OBJECT

 public:
  explicit TDocumentSubWindow(QWidget* parent = nullptr);

  // The place of the normal state: where the window stands now when it is
  // shown normal, else where a restore brings it.
  QRect NormalPlace() const;
  // Shown normal: the window moves there. Maximised or minimised: a restore
  // brings it there.
  void SetNormalPlace(const QRect& place);
  // The size a person or the program gave the window in its normal state;
  // a tile's size is not one.
  QSize OwnSize() const { return ownSize_; }
  // The window shown normal at a tile's place; its own size stays.
  void PlaceAsTile(const QRect& place);

 signals:
  // The window went down to its icon.
  void Minimised();
  // The window came back from maximised or minimised to its normal place.
  void RestoredToPlace();

 protected:
  void changeEvent(QEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool ShownNormal() const;
  void NoteGeometry();

  QRect normalPlace_;
  QSize ownSize_;
  // While the window changes its state or is tiled, its geometry is not
  // the person's.
  int placing_ = 0;
  bool tiling_ = false;
};

}  // namespace kp
