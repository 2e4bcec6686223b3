// The tool window's panels: built for their dock views and told when the
// bound document changes.
#include <algorithm>

#include "app/draw_window.h"
#include "app/tool_color_panel.h"
#include "app/tool_form.h"
#include "app/tool_info_panel.h"
#include "app/tool_layer_panel.h"
#include "app/tool_mask_panel.h"
#include "document/paper_state.h"
#include "paint/gradset.h"
#include "paint/stroke.h"
#include "model/layer_mask_lists.h"

namespace kp {

void TToolForm::BuildPanels() {
  // Each panel goes into its dock view (app/dock_views.cpp).
  infoPanel_ = new TToolInfoPanel();
  colorPanel_ = new TToolColorPanel(colors_, profile_);
  colorPanel_->colorsChanged = [this](uint32_t front, uint32_t back) {
    // The current stroke and the gradations take the tool colours.
    stroke_->SetColor(front & 0xFFFFFFu);
    stroke_->SetSubColor(back & 0xFFFFFFu);
    if (gradations_) gradations_->ApplyColors(front & 0xFFFFFFu, back & 0xFFFFFFu);
    ApplyToolParams();
  };
  layerPanel_ = new TToolLayerPanel(*this);
  maskPanel_ = new TToolMaskPanel(*this);
}

void TToolForm::UpdateInfoPanel(int32_t mode, float x, float y) {
  if (infoPanel_) infoPanel_->UpdateInfoPanel(BoundWindow(), mode, x, y);
}

void TToolForm::ClearCursorReadout() {
  if (infoPanel_) infoPanel_->UpdateInfoPanel(nullptr, 0, 0, 0);
}

void TToolForm::RefreshLayerPanel() {
  if (layerPanel_) layerPanel_->RefreshLayerPanel();
}

void TToolForm::RefreshMaskPanel() {
  if (maskPanel_) maskPanel_->RefreshMaskPanel();
}

// Ctrl+[ / ]: the layer list's own move, so the keys obey what a drag of
// the row obeys (the link groups, a document that may not be edited).
void TToolForm::MoveCurrentLayer(bool up) {
  TDrawWindow* window = BoundWindow();
  if (!window || !layerPanel_) return;
  TLayerListView& list = layerPanel_->ListView();
  const TPaperState& paper = TPaperState::Of(window->Paper());
  const int32_t current = paper.CurrentLayerIndex();
  const int32_t target =
      up ? current + 1 + paper.LinkGroupSize(current) : std::max(current - 1, 0);
  if (list.MoveItem(target, current, true)) RefreshLayerPanel();
}

// Alt+[ / ]: the nearest visible layer below or above, wrapping.
void TToolForm::SelectVisibleLayer(bool up) {
  if (!BoundWindow() || !layerPanel_) return;
  TLayerListView& list = layerPanel_->ListView();
  if (up)
    list.SelectNextVisible();
  else
    list.SelectPrevVisible();
  RefreshLayerPanel();
}

void TToolForm::RedrawLayerList() {
  if (layerPanel_) layerPanel_->RedrawLayerList();
}

void TToolForm::RedrawMaskList() {
  if (maskPanel_) maskPanel_->RedrawMaskList();
}

}  // namespace kp
