// The document window and the tool window's playback display: the replayed
// pens go to the tool window, its pause, stop and step come back to the
// window's playback control.
#include "app/draw_window.h"
#include "app/playback_host.h"
#include "app/tool_form.h"
#include "widgets/document_links.h"

namespace kp {

void TDrawWindow::ShowReplayTools(const TStroke& stroke, const uint8_t* drawingRecord,
                                  const uint8_t* strokeParams) {
  auto* tools = dynamic_cast<TToolForm*>(&DocumentToolWindow());
  if (!tools || tools->BoundDocument() != this) return;
  tools->ShowReplayTools(Paper(), stroke, drawingRecord, strokeParams);
}

bool TDrawWindow::IsRecordProtected() const { return playback && playback->Control().IsRecordProtected(); }

void TDrawWindow::SetPlaybackPaused(bool paused) {
  if (playing_ && playback) playback->Control().SetPlaybackPaused(paused);
}

void TDrawWindow::RequestPlaybackStop() {
  if (playing_ && playback) playback->Control().RequestStop();
}

void TDrawWindow::PlayStep() {
  if (playing_ && playback) playback->Control().StepWhilePaused();
}

}  // namespace kp
