// The tool window's panels: built into their column and told when the
// bound document changes.
#include <QVBoxLayout>

#include "app/tool_color_panel.h"
#include "app/tool_form.h"
#include "app/tool_info_panel.h"
#include "app/tool_layer_panel.h"
#include "app/tool_mask_panel.h"
#include "paint/gradset.h"
#include "paint/stroke.h"
#include "raster/texts.h"

namespace kp {

void TToolForm::BuildPanels() {
  panelWindow_ = new QWidget(this, Qt::Tool);
  panelWindow_->setWindowTitle(QString::fromUtf8(Text(TextId::ToolPanelLayerCaption)));
  auto* column = new QVBoxLayout(panelWindow_);
  column->setContentsMargins(2, 2, 2, 2);
  column->setSpacing(4);
  infoPanel_ = new TToolInfoPanel(panelWindow_);
  colorPanel_ = new TToolColorPanel(colors_, profile_, panelWindow_);
  colorPanel_->colorsChanged = [this](uint32_t front, uint32_t back) {
    // The current stroke and the gradations take the tool colours.
    stroke_->SetColor(front & 0xFFFFFFu);
    stroke_->SetSubColor(back & 0xFFFFFFu);
    if (gradations_) gradations_->ApplyColors(front & 0xFFFFFFu, back & 0xFFFFFFu);
    ApplyToolParams();
  };
  layerPanel_ = new TToolLayerPanel(*this, panelWindow_);
  maskPanel_ = new TToolMaskPanel(*this, panelWindow_);
  column->addWidget(infoPanel_);
  column->addWidget(colorPanel_);
  column->addWidget(layerPanel_);
  column->addWidget(maskPanel_);
  column->addStretch(1);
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

void TToolForm::RedrawLayerList() {
  if (layerPanel_) layerPanel_->RedrawLayerList();
}

void TToolForm::RedrawMaskList() {
  if (maskPanel_) maskPanel_->RedrawMaskList();
}

}  // namespace kp
