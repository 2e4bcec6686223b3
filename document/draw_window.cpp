/*
 * Gives some of the window's hooks default bodies that forward to TPaper; they live here because
 * the calls need TPaper's full definition, which the header only declares.
 */
#include "document/draw_window.h"

#include "document/paper.h"

namespace kp {

bool IDrawWindow::ContinueEventRecording(TPaper& paper) { return paper.ResumeLoadedRecord(); }

bool IDrawWindow::FillAtPoint(TPaper& paper, TFlowImage* flow, int32_t layerIndex, uint32_t value,
                              const TPoint&, const TPoint&) {
  return paper.FillSelection(flow, layerIndex, value, false);
}

bool IDrawWindow::CommitText(TPaper& paper, TFlowImage* flow, int32_t layerIndex, const TRectXYWH&,
                             bool asSelection, uint8_t mode) {
  return paper.CommitText(flow, layerIndex, asSelection, mode, nullptr, false);
}

bool IDrawWindow::ShowAllLayers(TPaper& paper, int32_t layerIndex) {
  const bool changed = paper.SetAllLayersVisible(layerIndex, true, true);
  // The view and panels are refreshed only when SetAllLayersVisible reports a change.
  if (changed) RefreshViewAndPanels(false, true, 1);
  return changed;
}

}  // namespace kp
