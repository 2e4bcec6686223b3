// The document window's one-click tools: the bucket fill, the seed eraser
// and the magic wand at a seed point, the wand's hover cursor, and the text
// tool's press that opens the text window at the clicked point.
#include <QTimer>

#include "app/draw_window.h"
#include "app/main_form.h"
#include "dialogs/text_window.h"
#include "document/flow_image.h"
#include "document/layer.h"
#include "document/paper.h"
#include "paint/stroke.h"
#include "raster/app_profile.h"
#include "raster/desktop.h"
#include "raster/host.h"
#include "widgets/cursors.h"
#include "widgets/dialog_runner.h"
#include "widgets/document_links.h"
#include "model/canvas_input.h"
#include "model/selection_commands.h"
#include "model/text_window.h"
#include "model/tool_model.h"
#include "model/tool_services.h"
#include "model/tools/tool_set.h"

namespace kp {

namespace {
constexpr int32_t kTextFamily = 9, kModeTextSelect = 26, kModeWand = 20;
}  // namespace

TPoint TDrawWindow::LayerPointOf(const QPoint& point) const {
  const TFloatPoint at = ToCanvas(float(point.x()), float(point.y()), false);
  return LayerPointOfCanvas(*paper_, at.x, at.y);
}

void TDrawWindow::SeedClick(int32_t, const QPoint& point) {
  TToolSet* tools = Tools();
  int32_t index = -1;
  if (!tools || !SeedIndexOfMode(index, DocumentToolWindow().DrawingMode())) return;
  TSeedTool::TOptions options;
  options.fillAntiAlias = profile_.fillAntiAlias;
  options.wandAntiAlias = profile_.wandAntiAlias;
  if (index == kSeedWandIndex) options.selectionMode = SelectionModeFromKeys(*paper_);
  const TFloatPoint at = ToCanvas(float(point.x()), float(point.y()), false);
  if (!tools->seed.Click(index, at.x, at.y, options)) return;
  SetModified(true);
  RefreshView(true);
  RefreshLayerPanel();
  RefreshMaskPanel();
  input_.flags |= inputflag::Moved;
}

void TDrawWindow::SeedHover(int32_t shift, const QPoint& point) {
  HoverTrack(shift, point);
  if (DocumentToolWindow().DrawingMode() == kModeWand) WandCursor();
}

void TDrawWindow::WandCursor() {
  if (!paper_ || IsTemporaryToolActive()) return;
  const int32_t mode = DocumentToolWindow().DrawingMode();
  int32_t index = -1;
  if (!SeedIndexOfMode(index, mode) || index != kSeedWandIndex) return;
  // Keys that would bring a temporary tool leave that tool's cursor.
  THeldKeys held;
  TTemporaryTool tool;
  if (TemporaryToolOfKeys(held, tool)) return;
  const bool subtract = profile_.ShortcutMode == 0 ? held.alt : held.ctrl;
  cursor_ = ProgramCursor(WandCursorNumber(paper_->HasCurrentMask(), subtract, held.shift,
                                           profile_.OtherToolCursor));
  setCursor(cursor_);
}

void TDrawWindow::TextPress(int32_t, const QPoint& point) {
  const int32_t mode = DocumentToolWindow().DrawingMode();
  if (!paper_ || FamilyOfMode(mode) != kTextFamily) return;
  const TPoint origin = LayerPointOf(point);
  const bool asSelection = mode == kModeTextSelect;
  // The text window runs its own loop: it starts once this press has been
  // handled, so that the button's release reaches the window first.
  QTimer::singleShot(0, this, [this, origin, asSelection] {
    if (!paper_) return;
    // What the text window last held, for the whole session.
    TTextWindowMemory& memory = frame_.DialogMemories().TextWindow;
    {
      TextWindowForm form(
          paper_.get(), flow_.get(), profile_, memory, this,
          [this](QPoint windowPoint) { return LayerPointOf(windowPoint); }, this);
      form.Model().SetTextOrigin(origin);
      // OK commits through this window's checks.
      form.Model().CommitHook = [this](int32_t layerIndex, bool selection,
                                       const TPaper::TTextRecord& text) {
        TStroke* stroke = CurrentStroke();
        if (!stroke || !flow_) return false;
        stroke->SetLayerIndex(layerIndex);
        TRectLTRB content{};
        TRectXYWH rect{};
        if (flow_->Channel.GetContentBounds(content)) LTRBToXYWH(content, rect);
        return CommitText(*stroke, rect, true, selection, &text);
      };
      if (asSelection) form.SetAsSelection(true);
      RunTextWindow(frame_.Dialogs(), form);
    }
    IDocumentToolWindow& tools = DocumentToolWindow();
    tools.UpdateNavigatorState();
    RefreshLayerPanel();
    RefreshMaskPanel();
  });
}

}  // namespace kp
