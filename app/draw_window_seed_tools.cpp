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

namespace kp {

namespace {
constexpr int32_t kSeedFill = 2, kSeedWand = 3, kSeedErase = 4;
constexpr int32_t kTextFamily = 9, kModeTextSelect = 26, kModeWand = 20;
}  // namespace

TPoint TDrawWindow::LayerPointOf(const QPoint& point) const {
  float x = float(point.x()), y = float(point.y());
  paper_->WindowToCanvas(clientWidth_, clientHeight_, x, y);
  TPoint at{RoundToInt(x), RoundToInt(y)};
  if (const CLayerData* layer = paper_->LayerAt(paper_->CurrentLayerIndex())) {
    at.x = SaturateToInt32(double(at.x) + layer->WindowX);
    at.y = SaturateToInt32(double(at.y) + layer->WindowY);
  }
  return at;
}

void TDrawWindow::SeedClick(int32_t, const QPoint& point) {
  if (!paper_ || !flow_) return;
  int32_t index = -1;
  if (!SeedIndexOfMode(index, DocumentToolWindow().DrawingMode())) return;
  const int32_t layerIndex = paper_->CurrentLayerIndex();
  const CLayerData* layer = paper_->LayerAt(layerIndex);
  if (!layer) return;
  // Only the layer's canvas window takes a seed: canvas points (0, 0) up to
  // its size, whatever the layer's offset.
  const TPoint seed = LayerPointOf(point);
  if (seed.x < layer->WindowX || seed.y < layer->WindowY ||
      int64_t(seed.x) >= int64_t(layer->WindowX) + layer->WindowWidth ||
      int64_t(seed.y) >= int64_t(layer->WindowY) + layer->WindowHeight)
    return;
  bool done = false;
  switch (index) {
    case kSeedFill:
    case kSeedErase:
      done = paper_->BucketFill(flow_.get(), layerIndex, seed, profile_.fillAntiAlias,
                                index == kSeedErase, true);
      break;
    case kSeedWand:
      done = paper_->SelectByColor(flow_.get(), layerIndex, seed, SelectionModeFromKeys(*paper_),
                                   profile_.wandAntiAlias, true);
      break;
    default: return;
  }
  // A fill with nothing to fill (the seed outside the selection) changed
  // nothing and recorded nothing.
  if (!done) return;
  SetModified(true);
  RefreshView(true);
  RefreshLayerPanel();
  RefreshMaskPanel();
  inputFlags_ |= inputflag::Moved;
}

void TDrawWindow::SeedHover(int32_t shift, const QPoint& point) {
  HoverTrack(shift, point);
  if (DocumentToolWindow().DrawingMode() == kModeWand) WandCursor();
}

void TDrawWindow::WandCursor() {
  if (!paper_ || IsTemporaryToolActive()) return;
  const int32_t mode = DocumentToolWindow().DrawingMode();
  int32_t index = -1;
  if (!SeedIndexOfMode(index, mode) || index != kSeedWand) return;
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
