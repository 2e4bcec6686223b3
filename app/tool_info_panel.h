// The information panel of the tool window: the cursor in document
// coordinates, the colour under it, and the start, size or offset of a
// selection or move being dragged.
#pragma once

#include <QLabel>
#include <QWidget>
#include <array>

#include "model/tool_panels.h"

namespace kp {

class TDrawWindow;

class TToolInfoPanel final : public QWidget {
  Q_OBJECT

 public:
  explicit TToolInfoPanel(QWidget* parent = nullptr);

  // Kind 0 (or no window) clears; 1 the hover at canvas point (x, y) with
  // the colour under it; 2 a point (the start of a selection); 3 a size
  // while dragging; 4 an offset while moving; any other kind the cursor
  // alone.
  void UpdateInfoPanel(TDrawWindow* window, int32_t kind, float x, float y);
  // The colour (0x00RRGGBB) in the colour labels and the box; nothing when
  // it is the one shown.
  void ShowInfoColor(uint32_t colour);

  const TInfoColorReadout& Readout() const { return readout_; }
  int32_t ColorBoxPaints() const { return colourBoxPaints_; }
  // The value labels: X, Y, R, G, B, selection X, Y, W, H, then the two
  // extra ones (U, V) and their captions.
  enum TLabel : int32_t { kX, kY, kR, kG, kB, kSelX, kSelY, kSelW, kSelH, kOpt1, kOpt2, kCap1, kCap2 };
  QLabel& Label(TLabel label) const { return *labels_[static_cast<size_t>(label)]; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ClearExtras();
  void ShowCursor(float x, float y);

  std::array<QLabel*, 13> labels_{};
  QWidget* colourBox_ = nullptr;
  TInfoColorReadout readout_;
  float lastX_ = 0, lastY_ = 0;
  int32_t colourBoxPaints_ = 0;
};

}  // namespace kp
