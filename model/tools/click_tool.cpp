/*
 * Carries out the tools that finish at the press: a seed click changes the paper through TSeedTool
 * and then refreshes the window, while a text press only hands a layer point to the window.
 * CommitTextCoverage is the separate later step that puts finished text coverage into a layer or
 * the mask. The hover works out the magic wand's cursor from the mode, the keys held and the
 * current mask.
 */
#include "model/tools/click_tool.h"
#include "document/commands/coverage.h"
#include "document/flow_image.h"
#include "document/layer.h"
#include "document/paper_state.h"
#include "model/canvas_input.h"
#include "model/tool_model.h"
#include "model/tool_services.h"
#include "model/tools/figure_input_tool.h"
#include "model/tools/tool_input.h"
#include "raster/host.h"

namespace kp {

namespace {
constexpr int32_t kModeWand = 20, kModeTextSelect = 26;
}  // namespace

bool CommitTextCoverage(TPaper& paper, const TCommandContext& context, int32_t layerIndex,
                        const TRectXYWH& rect, bool asSelection, uint8_t mode,
                        const TTextRecord* text, uint32_t* changes) {
  const CLayerData* layer = TPaperState::Of(paper).LayerAt(layerIndex);
  // The text's rectangle within the layer's block: nothing of it there,
  // nothing is committed.
  TRectXYWH area = rect;
  const TRectXYWH block{0, 0, layer ? layer->BlockSize().Width : 0,
                        layer ? layer->BlockSize().Height : 0};
  // The intersection works on a copy, so the caller's rect stays as given. Clearing the channel
  // keeps the refused coverage from lingering in the work image; context.Flow must be set for this
  // path.
  if (!layer || !layer->Pixels || area.w <= 0 || area.h <= 0 || !IntersectXYWHRects(area, block)) {
    context.Flow->ClearChannel();
    return false;
  }
  // The combine mode counts only for a selection; painted text passes 0. If the command fails,
  // changes is left untouched.
  CCommitTextCommand commit(layerIndex, asSelection, asSelection ? mode : 0, text);
  if (!commit.Run(paper, context)) return false;
  if (changes) *changes = commit.Changes();
  return true;
}

// The mode's family decides the path, and modes outside the text and seed families fall through
// with an empty answer.
TToolAnswer TClickTool::Begin(const TToolEvent& event) {
  const int32_t mode = windowHost_.DrawingMode();
  const TToolFamily family = FamilyOfMode(mode);
  if (family == kTextFamily) {
    clickHost_.OpenTextWindow(LayerPointOfCanvas(paper_, event.x, event.y),
                              mode == kModeTextSelect);
    return {};
  }
  int32_t index = -1;
  if (family != kSeedFamily || !SeedIndexOfMode(index, mode)) return {};
  TSeedTool::TOptions options;
  options.fillAntiAlias = clickHost_.FillAntiAlias();
  options.wandAntiAlias = clickHost_.WandAntiAlias();
  // Only the wand takes the window's selection mode; the other seeds keep the option's default.
  if (index == kSeedWandIndex) options.selectionMode = windowHost_.SelectionMode();
  // A click that reports no success leaves the document unmarked and the panels as they are.
  if (!seed_.Click(index, event.x, event.y, options)) return {};
  host_.MarkModified();
  windowHost_.RefreshView(true);
  windowHost_.RefreshLayerPanel();
  windowHost_.RefreshMaskPanel();
  windowHost_.Input().flags |= inputflag::Moved;
  return {};
}

int32_t TClickTool::Hover(int32_t shift, TPoint point) {
  windowHost_.HoverTrack(shift, point);
  return windowHost_.DrawingMode() == kModeWand ? WandCursor() : -1;
}

// Answers -1 as soon as another tool's cursor should win. With a mask, scheme 0 and Alt+Shift
// held, both flags are true and the result is 37, or 25 when the cursor setting is 0.
int32_t TClickTool::WandCursor() const {
  if (windowHost_.Input().TemporaryToolActive()) return -1;
  int32_t index = -1;
  if (!SeedIndexOfMode(index, windowHost_.DrawingMode()) || index != kSeedWandIndex) return -1;
  // Keys that would bring a temporary tool leave that tool's cursor.
  TTemporaryTool tool;
  if (windowHost_.TemporaryToolOfKeys(tool, nullptr)) return -1;
  const int32_t mods = windowHost_.ModifierState();
  // The wand subtracts with Alt under the first scheme, Ctrl under the
  // others.
  const bool subtract =
      windowHost_.KeyScheme() == 0 ? (mods & kModAlt) != 0 : (mods & kModCtrl) != 0;
  return WandCursorNumber(TPaperState::Of(paper_).HasCurrentMask(), subtract,
                          (mods & kModShift) != 0, windowHost_.OtherToolCursor());
}

}  // namespace kp
