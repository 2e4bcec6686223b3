/*
 * Turns the held modifier keys into a selection combine mode and runs the selection changes that
 * need a dialog first. Growing and shrinking share one helper and differ in a flag, while the
 * colour-range path first checks that layer and mask leave an area to work on. Both paths keep the
 * same order: permission, dialog, recorded command. Dialog and command run inside one TryAllocate
 * call, and the result leaves its lambda through a captured local, because the call's own return
 * value separates completion from running out of memory.
 */
#include "model/selection_commands.h"
#include "document/color_mask.h"
#include "document/commands/coverage.h"
#include "document/commands/selection.h"
#include "document/document_session.h"
#include "document/document_texts.h"
#include "document/layer.h"
#include "document/mask.h"
#include "document/mask_expand.h"
#include "document/maskmngr.h"
#include "document/paper_state.h"
#include "filters/filter_helpers.h"
#include "model/value_dialogs.h"
#include "raster/host.h"
#include "raster/out_of_memory.h"
#include "raster/texts.h"
#include <new>
#include <vector>

namespace kp {

uint8_t SelectionModeFromKeys(const TPaper& paper) {
  if (!TPaperState::Of(paper).HasSelection()) return kCombineReplace;
  IKeyState& keys = Keys();
  const int32_t scheme = Settings().IntOr("config", "ShortcutMode", 0);
  // Scheme 0 is also the fallback when the setting is absent. A key of 0 stands for no subtract
  // key, and the test below keeps it from being asked for as a key code.
  const int subtractKey = scheme == 1 ? vk::Control : scheme == 0 ? vk::Menu : 0;
  const bool subtract = subtractKey != 0 && keys.IsKeyDown(subtractKey);
  if (keys.IsKeyDown(vk::Shift)) return subtract ? kCombineIntersect : kCombineAdd;
  return subtract ? kCombineSubtract : kCombineReplace;
}

namespace {

// The window's permission; a document without one may always be edited.
bool SelectionCommandAllowed(TPaper& paper) {
  return IDocumentSession::Of(paper).MayEdit(true, false, false);
}

// Shared body of both public commands. changes is written only after the command has succeeded, so
// a refusal, a cancel or a failure leaves the caller's value untouched.
bool RunMaskExtent(TPaper& paper, int32_t layerIndex, int32_t maskIndex, bool expand,
                   const TRunSelExtDialog& dialog, uint32_t* changes) {
  if (!SelectionCommandAllowed(paper) || !dialog) return false;
  try {
    bool done = false;
    if (TryAllocate([&] {
          int32_t n = 1;
          if (!dialog(n, Text(expand ? TextId::SelExtCaption : TextId::SelShrinkCaption))) return;
          // The count comes from a function the caller supplies, so it is checked here too. One
          // outside the limits ends like a cancel: no command runs and done stays false.
          if (n < kMaskExtentMin || n > kMaskExtentMax) return;
          CResizeMaskCommand resize(layerIndex, maskIndex, 0, n, expand);
          done = resize.Run(paper, TCommandContext::Interactive(nullptr));
          if (done && changes) *changes = resize.Changes();
        }))
      return done;
    ReportOutOfMemory(&paper);
  } catch (...) {
    ReportExecException(&paper);
  }
  return false;
}

}  // namespace

bool ExpandSelection(TPaper& paper, int32_t layerIndex, int32_t maskIndex, const TRunSelExtDialog& dialog,
                     uint32_t* changes) {
  return RunMaskExtent(paper, layerIndex, maskIndex, true, dialog, changes);
}

bool ShrinkSelection(TPaper& paper, int32_t layerIndex, int32_t maskIndex, const TRunSelExtDialog& dialog,
                     uint32_t* changes) {
  return RunMaskExtent(paper, layerIndex, maskIndex, false, dialog, changes);
}

TColorRangeOutcome ColorRangeSelect(TPaper& paper, TFlowImage& flow, int32_t layerIndex,
                                    const TRunColorRangeDialog& dialog) {
  if (!SelectionCommandAllowed(paper) || !dialog) return TColorRangeOutcome::Refused;
  const TPaperState& state = TPaperState::Of(paper);
  const CLayerData* layer = state.LayerAt(layerIndex);
  if (!layer) return TColorRangeOutcome::Refused;
  // This mask serves the area check alone. The command gets the current mask's index, which is
  // asked for after the dialog has closed.
  const CMaskData* mask = state.CurrentMask();
  TRectLTRB affected;
  if (!GetAffectedRect(*layer, mask, affected)) {
    // A selection that is empty or lies beside the layer is worth a word; a
    // layer without pixels is simply refused.
    if (CMaskData::HasMask(mask)) {
      Messages().ShowWarning(Text(TextId::NoValidSelection));
      return TColorRangeOutcome::NoSelection;
    }
    return TColorRangeOutcome::Refused;
  }
  try {
    // Failed is the starting value, so a command that returns false needs no branch of its own.
    TColorRangeOutcome outcome = TColorRangeOutcome::Failed;
    if (TryAllocate([&] {
          std::vector<TColorRangeEntry> list;
          TColorRangeParams params;
          if (!dialog(paper, flow, layerIndex, list, params)) {
            outcome = TColorRangeOutcome::Cancelled;
          } else if (CColourRangeCommand(layerIndex, list, params, state.CurrentMaskIndex())
                         .Run(paper, TCommandContext::Interactive(&flow))) {
            outcome = TColorRangeOutcome::Applied;
          }
        }))
      return outcome;
    ReportOutOfMemory(&paper);
  } catch (...) {
    ReportExecException(&paper);
  }
  return TColorRangeOutcome::Failed;
}

}  // namespace kp
