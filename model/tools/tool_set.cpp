/*
 * Routes one window's input to the object that handles it. ToolOf names the object for the left
 * button's press, drag and release; Mouse offers the other slots to the family's own handler and
 * hands what is left to the view input; Key does the same for keys, without that fallback. Several
 * families share one object, so its state is shared between them too.
 */
#include "model/tools/tool_set.h"

namespace kp {

TTool* TToolSet::ToolOf(TToolFamily family) {
  switch (family) {
    case kFreehandFamily: return &freehand;
    case kDragFamily: return &drag;
    case kShapeFamily:
    case kFillFamily:
    case kSelectFamily: return &figureInput;
    case kSeedFamily:
    case kTextFamily: return &click;
    default: return nullptr;
  }
}

TToolAnswer TToolSet::Mouse(TToolFamily family, TToolSlot slot, int32_t shift, TPoint point) {
  using S = TToolSlot;
  switch (family) {
    case kIdleFamily:
      return {};
    case kSeedFamily:
      // The wand's cursor over the selection.
      if (slot == S::Hover) return ProgramCursorAnswer(click.Hover(shift, point));
      break;
    case kDragFamily:
      // Its left drag is the tool object's.
      if (slot == S::RightDown) {
        // The return keeps the view input from also picking a colour on this press; double click
        // and hover do go on to it.
        drag.RightPress(shift, point);
        return {};
      }
      if (slot == S::LeftDown || slot == S::LeftDrag || slot == S::LeftUp) return {};
      break;
    case kShapeFamily:
    case kFillFamily:
    case kSelectFamily:
      // Press, drag and release are the tool object's; nothing is shared.
      if (slot == S::LeftDouble)
        figureInput.DoubleClick(shift, point);
      else if (slot == S::RightDown)
        figureInput.RightPress(shift, point);
      else if (slot == S::Hover)
        return ProgramCursorAnswer(figureInput.Hover(shift, point));
      return {};
    default:
      break;
  }
  viewInput.Mouse(family, slot, shift, point);
  return {};
}

void TToolSet::Key(TToolFamily family, int key) {
  // Keys of the other families, such as freehand and text, are dropped.
  if (family == kViewFamily)
    viewInput.Key(key);
  else if (family == kDragFamily)
    drag.Key(key);
  else if (IsFigureFamily(family))
    figureInput.Key(key);
}

}  // namespace kp
