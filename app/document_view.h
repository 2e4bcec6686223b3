// A plain document window: it owns one document and its work image and
// shows the document's view image. (The full document window, with input,
// scrolling and the tools, comes with the application frame.)
#pragma once

#include <QWidget>
#include <memory>

#include "document/draw_window.h"
#include "document/flow_image.h"
#include "document/paper.h"

namespace kp {

class TDocumentView final : public QWidget, public IDrawWindow {
 public:
  // nullptr when the document cannot be made.
  static TDocumentView* CreateNew(int32_t width, int32_t height, QWidget* parent = nullptr);
  ~TDocumentView() override;

  TPaper& Paper() { return *paper_; }

  // IDrawWindow
  bool SetModified(bool modified) override;
  void ViewChanged(const TRectXYWH* rect) override;
  TFlowImage* FlowImage() override { return flow_.get(); }
  bool CopySelectionToClipboard(TPaper& paper, int32_t layerIndex, int32_t maskIndex) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  explicit TDocumentView(QWidget* parent);

  std::unique_ptr<TPaper> paper_;
  std::unique_ptr<TFlowImage> flow_;
  bool modified_ = false;
};

}  // namespace kp
