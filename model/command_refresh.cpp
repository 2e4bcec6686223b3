#include "model/command_refresh.h"

#include "document/commands/command.h"

namespace kp {

uint32_t AllCommandChanges() {
  return kChangesLayerList | kChangesCurrentLayer | kChangesLayerPixels | kChangesImage |
         kChangesCurrentMask | kChangesCanvasSize | kChangesEverything;
}

void RefreshAfterChanges(uint32_t changes, ICommandRefresh& window) {
  if (changes & kChangesEverything) changes |= AllCommandChanges();
  // A changed layer list redraws the view and both lists; otherwise only
  // the list whose current item changed.
  if (changes & kChangesLayerList) {
    window.RefreshViewAndPanels((changes & kChangesCanvasSize) != 0);
  } else {
    if (changes & kChangesCurrentLayer) window.RefreshLayerPanel();
    if (changes & kChangesCurrentMask) {
      window.RefreshMaskPanel();
      window.RefreshView();
    }
  }
  if (changes & kChangesLayerPixels) window.RefreshNavigator();
  if (changes & kChangesImage) window.UpdateTitle();
}

}  // namespace kp
