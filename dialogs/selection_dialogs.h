// The selection commands with their dialogs: grow and shrink through the
// value form, the colour range through its own form (color_mask_dialog.h).
#pragma once

#include <cstdint>

class QWidget;

namespace kp {

class TPaper;

// The selection of the layer grown or shrunk by the distance the value form
// confirms (TextId::SelExtCaption / TextId::SelShrinkCaption); false when refused or
// cancelled. changes (when given) receives what the command that ran says
// it changed.
bool ExpandSelectionDialog(TPaper& paper, int32_t layerIndex, int32_t maskIndex, QWidget* owner = nullptr,
                           uint32_t* changes = nullptr);
bool ShrinkSelectionDialog(TPaper& paper, int32_t layerIndex, int32_t maskIndex, QWidget* owner = nullptr,
                           uint32_t* changes = nullptr);

}  // namespace kp
