/*
 * Joins the grow and shrink commands of the selection to the value form, by handing each command a
 * function that asks the user for the distance.
 */
#include "dialogs/selection_dialogs.h"

#include "dialogs/value_dialogs.h"
#include "model/selection_commands.h"

namespace kp {

namespace {

// count is passed on by reference, so the form's number gets back to the command. Only the owner
// pointer is captured.
TRunSelExtDialog SelExtFormRunner(QWidget* owner) {
  return [owner](int32_t& count, const std::string& caption) { return RunSelExtDialog(count, caption, owner); };
}

}  // namespace

bool ExpandSelectionDialog(TPaper& paper, int32_t layerIndex, int32_t maskIndex, QWidget* owner,
                           uint32_t* changes) {
  return ExpandSelection(paper, layerIndex, maskIndex, SelExtFormRunner(owner), changes);
}

bool ShrinkSelectionDialog(TPaper& paper, int32_t layerIndex, int32_t maskIndex, QWidget* owner,
                           uint32_t* changes) {
  return ShrinkSelection(paper, layerIndex, maskIndex, SelExtFormRunner(owner), changes);
}

}  // namespace kp
