/*
 * Shows one document in a bare widget and keeps its view image at the widget's size. CreateNew
 * builds the document, its work image and the canvas in that order. Changes come back through
 * ViewChanged, which queues a repaint that paintEvent serves from the view image.
 */
#include "app/document_view.h"

#include <QResizeEvent>

#include "files/clipboard.h"
#include "platform/desktop.h"
#include "platform/display.h"
#include "raster/ttc.h"

namespace kp {

TDocumentView::TDocumentView(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
}

TDocumentView::~TDocumentView() {
  // The document tells its window that it goes; the work image goes first.
  flow_.reset();
  // Done in the body, while the window's members and overrides still stand for the document's last
  // call.
  paper_.reset();
}

TDocumentView* TDocumentView::CreateNew(int32_t width, int32_t height, QWidget* parent) {
  // Held raw: each failure below falls through to the delete, and success hands the window to the
  // caller or its Qt parent.
  auto* view = new TDocumentView(parent);
  view->paper_ = TPaper::Create(view);
  if (view->paper_) {
    view->flow_ = std::make_unique<TFlowImage>(view->paper_.get());
    if (view->paper_->NewCanvas("", view->flow_.get(), width, height, 0, false, false)) {
      // Strokes run on the stroke manager once the document stands (without
      // one the classic engine draws).
      view->paper_->CreateStrokeManager();
      view->setWindowTitle(QString::fromUtf8(view->paper_->DocumentTitle().c_str()));
      return view;
    }
  }
  delete view;
  return nullptr;
}

bool TDocumentView::CopySelectionToClipboard(TPaper& paper, int32_t layerIndex,
                                             int32_t maskIndex) {
  return CopyLayerPartToClipboard(WindowHandleOf(window()), paper, layerIndex, maskIndex);
}

// Returns the flag as it was before, so a caller can tell whether it changed.
bool TDocumentView::SetModified(bool modified) {
  const bool previous = modified_;
  modified_ = modified;
  return previous;
}

// A null rect means the whole widget; update only queues the paint.
void TDocumentView::ViewChanged(const TRectXYWH* rect) {
  if (rect)
    update(rect->x, rect->y, rect->w, rect->h);
  else
    update();
}

void TDocumentView::paintEvent(QPaintEvent*) {
  if (paper_ && paper_->ViewImage().IsValid()) DrawToWindow(paper_->ViewImage(), *this, 0, 0, false);
}

void TDocumentView::resizeEvent(QResizeEvent* event) {
  if (!paper_) return;
  paper_->SetClientSize(event->size().width(), event->size().height());
  paper_->RebuildView();
}

}  // namespace kp
