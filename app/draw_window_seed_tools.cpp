// The document window's part of the one-click tools (model/tools/
// click_tool.h): the anti-alias settings of the fill and the wand, and the
// text window the text tool's press opens at the clicked point.
#include <QTimer>

#include "app/draw_window.h"
#include "app/draw_window_tool_host.h"
#include "app/main_form.h"
#include "dialogs/text_window.h"
#include "document/flow_image.h"
#include "paint/stroke.h"
#include "raster/app_profile.h"
#include "widgets/dialog_runner.h"
#include "widgets/document_links.h"
#include "model/text_window.h"
#include "model/tools/seed_tool.h"

namespace kp {

bool TDrawWindowToolHost::FillAntiAlias() const { return w_.Profile().fillAntiAlias; }
bool TDrawWindowToolHost::WandAntiAlias() const { return w_.Profile().wandAntiAlias; }

void TDrawWindowToolHost::OpenTextWindow(TPoint origin, bool asSelection) {
  TDrawWindow* window = &w_;
  // The text window runs its own loop: it starts once this press has been
  // handled, so that the button's release reaches the window first.
  QTimer::singleShot(0, window, [window, origin, asSelection] {
    if (!window->HasPaper()) return;
    // What the text window last held, for the whole session.
    TTextWindowMemory& memory = window->Frame().DialogMemories().TextWindow;
    {
      TextWindowForm form(
          &window->Paper(), window->FlowImage(), window->Profile(), memory, window,
          [window](QPoint windowPoint) {
            const TFloatPoint at =
                window->ToCanvas(float(windowPoint.x()), float(windowPoint.y()), false);
            return LayerPointOfCanvas(window->Paper(), at.x, at.y);
          },
          window);
      form.Model().SetTextOrigin(origin);
      // OK commits through this window's checks.
      uint32_t changes = 0;
      form.Model().CommitHook = [window, &changes](int32_t layerIndex, bool selection,
                                                   const TTextRecord& text) {
        TStroke* stroke = window->CurrentStroke();
        if (!stroke || !window->FlowImage()) return false;
        stroke->SetLayerIndex(layerIndex);
        TRectLTRB content{};
        TRectXYWH rect{};
        if (window->FlowImage()->Channel.GetContentBounds(content)) LTRBToXYWH(content, rect);
        return window->CommitText(*stroke, rect, true, selection, &text, &changes);
      };
      if (asSelection) form.SetAsSelection(true);
      RunTextWindow(window->Frame().Dialogs(), form);
      // The window redraws what the commits said they changed.
      window->RefreshAfterCommand(changes);
    }
    // The panels held still while the text window was open: they follow the
    // document's edit permission again.
    IDocumentToolWindow& tools = DocumentToolWindow();
    tools.UpdateNavigatorState();
    window->RefreshLayerPanel();
    window->RefreshMaskPanel();
  });
}

}  // namespace kp
