// The document window hands the replayed pens to the tool window.
#include "app/draw_window.h"
#include "app/tool_form.h"
#include "ui/document_links.h"

namespace kp {

void TDrawWindow::ShowReplayTools(const TStroke& stroke, const uint8_t* drawingRecord,
                                  const uint8_t* strokeParams) {
  auto* tools = dynamic_cast<TToolForm*>(&DocumentToolWindow());
  if (!tools || tools->BoundDocument() != this) return;
  tools->ShowReplayTools(Paper(), stroke, drawingRecord, strokeParams);
}

}  // namespace kp
