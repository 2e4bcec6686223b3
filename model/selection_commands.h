// The selection commands that ask the user first: growing or shrinking the
// selection by a number of pixels (the value form TextId::SelExtCaption or
// TextId::SelShrinkCaption) and the colour-range selection (its dialog, the model in
// model/color_mask_dialog.h).
//
// Each asks the document's window whether the document may be edited (the
// paper lock ignored), runs its dialog through the function it is given and
// applies the result through the document's recorded command, so that the
// change is one step that replays exactly.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace kp {

class TFlowImage;
class TPaper;
struct TColorRangeEntry;
struct TColorRangeParams;

// The combine mode the keys held now ask for (kCombine*), which the
// selection commands of the tools take: replace without a selection; with
// Shift, intersect when the subtract key is also held, else add; without
// Shift, subtract or replace. The subtract key follows the "ShortcutMode"
// setting: Ctrl under scheme 1, Alt under scheme 0, none under any other.
uint8_t SelectionModeFromKeys(const TPaper& paper);

// Runs the distance dialog under a caption; true on OK with count set
// (already rounded, 1..32).
using TRunSelExtDialog = std::function<bool(int32_t& count, const std::string& caption)>;

// The selection of the layer grown (or shrunk) by the confirmed distance:
// the dialog opens at 1; the distance is the value + 0.5 truncated. False
// when refused, cancelled or when the document command fails. Out of memory
// and other exceptions are reported. changes (when given) receives what the
// command that ran says it changed.
bool ExpandSelection(TPaper& paper, int32_t layerIndex, int32_t maskIndex, const TRunSelExtDialog& dialog,
                     uint32_t* changes = nullptr);
bool ShrinkSelection(TPaper& paper, int32_t layerIndex, int32_t maskIndex, const TRunSelExtDialog& dialog,
                     uint32_t* changes = nullptr);

// The colour-range dialog's side of ColorRangeSelect: runs the dialog for the
// document, the work image and the layer; on OK fills the list and the
// parameter record and returns true.
using TRunColorRangeDialog = std::function<bool(TPaper& paper, TFlowImage& flow, int32_t layerIndex,
                                                std::vector<TColorRangeEntry>& list,
                                                TColorRangeParams& params)>;

// What ColorRangeSelect did.
enum class TColorRangeOutcome : uint8_t {
  Refused,         // the window refused editing, or no such layer
  NoSelection,     // the selection is empty or misses the layer (NoValidSelection)
  Cancelled,       // the dialog was cancelled
  Applied,         // the result is the new mask (or selected nothing: no change)
  Failed,          // the document command failed (reported)
};

// The colour-range selection of the layer: the edit check, the affected
// rectangle, the dialog and, on OK, the recorded ApplyColorRange on the
// current mask. The empty-selection message is shown through the host.
TColorRangeOutcome ColorRangeSelect(TPaper& paper, TFlowImage& flow, int32_t layerIndex,
                                    const TRunColorRangeDialog& dialog);

}  // namespace kp
