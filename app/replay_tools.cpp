// The document window and the tool window's playback display: the replayed
// pens go to the tool window (its pause, stop and step come back to the
// window's playback control through the window's state).
#include "app/draw_window_services.h"

#include "app/draw_window.h"
#include "app/tool_form.h"
#include "widgets/document_links.h"

namespace kp {

void TDrawWindowServices::ShowReplayTools(const TStroke& stroke, const uint8_t* drawingRecord,
                                          const uint8_t* strokeParams) {
  auto* tools = dynamic_cast<TToolForm*>(&DocumentToolWindow());
  if (!tools || tools->BoundDocument() != static_cast<IDocumentObserver*>(&window_)) return;
  tools->ShowReplayTools(window_.Paper(), stroke, drawingRecord, strokeParams);
}

}  // namespace kp
