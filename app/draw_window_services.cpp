/*
 * Answers the document's questions by passing each one on to the window, its state, its frame or
 * its viewport. The services keep no copies, so an answer is as current as the window at the
 * moment of the call.
 */
#include "app/draw_window_services.h"

#include "app/draw_window.h"
#include "app/main_form.h"
#include "files/clipboard.h"
#include "platform/desktop.h"
#include "widgets/document_links.h"

namespace kp {

uint8_t TDrawWindowServices::PlaybackKind() const { return window_.State().PlaybackKind(); }
TStroke* TDrawWindowServices::CurrentStroke() { return window_.CurrentStroke(); }
TStroke* TDrawWindowServices::OwnStroke() { return window_.OwnStroke(); }
TFlowImage* TDrawWindowServices::FlowImage() { return window_.FlowImage(); }
uint8_t TDrawWindowServices::ChosenStrokeProc() const { return window_.Frame().StrokeEngine(); }
bool TDrawWindowServices::AntialiasedView() const {
  return window_.Viewport().AntialiasInEffect();
}
bool TDrawWindowServices::Modified() const { return window_.State().Modified(); }

bool TDrawWindowServices::CanEditDocument(bool ignorePaperLock, bool allowDuringPlayback,
                                          bool onlyWhenPaused) {
  return window_.CanEditDocument(ignorePaperLock, allowDuringPlayback, onlyWhenPaused);
}

bool TDrawWindowServices::CopySelectionToClipboard(const TPaperState& paper, int32_t layerIndex,
                                                   int32_t maskIndex) {
  // QWidget::window() gives the top-level ancestor, so the handle passed on is that window's, even
  // when the document window is nested inside it.
  return CopyLayerPartToClipboard(WindowHandleOf(window_.window()), paper, layerIndex, maskIndex);
}

}  // namespace kp
