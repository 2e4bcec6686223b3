// The selection queries and outline helpers of the document.
#include <cmath>

#include "document/mask.h"
#include "document/maskmngr.h"
#include "document/paper.h"
#include "raster/host.h"

namespace kp {

// Answers questions about the current selection and passes outline changes on to masks_. The value
// lookup, the size check and the choice of combine mode all begin by asking whether the current
// mask really is one, so no selection is an ordinary answer and not an error.
bool TPaper::HasSelection() const { return CMaskData::HasMask(CurrentMask()); }

bool TPaper::MaskExceedsCanvas() const {
  const CMaskData* mask = CurrentMask();
  if (!CMaskData::HasMask(mask)) return false;
  return mask->Channel->Width() > canvasWidth_ || mask->Channel->Height() > canvasHeight_;
}

// Gives -1 when there is no selection at all and 0 when there is one but the point misses it, so
// callers can tell the two apart.
int32_t TPaper::SelectionValueAt(const TPoint& clientPoint) const {
  const CMaskData* mask = CurrentMask();
  if (!CMaskData::HasMask(mask)) return -1;
  float x = static_cast<float>(clientPoint.x), y = static_cast<float>(clientPoint.y);
  WindowToCanvas(ClientWidth, ClientHeight, x, y);
  // Outside the mask's channel nothing is selected.
  const int32_t v = mask->ValueAtCanvas(FloorToInt(x), FloorToInt(y));
  return v < 0 ? 0 : v;
}

uint8_t TPaper::SelectionModeFromKeys() const {
  if (!HasSelection()) return kCombineReplace;
  IKeyState& keys = Keys();
  const int32_t scheme = Settings().IntOr("config", "ShortcutMode", 0);
  // Scheme 0 subtracts with Alt, scheme 1 with Control, and any other scheme has no subtract key.
  // Shift adds, and both keys together intersect.
  const int subtractKey = scheme == 1 ? vk::Control : scheme == 0 ? vk::Menu : 0;
  const bool subtract = subtractKey != 0 && keys.IsKeyDown(subtractKey);
  if (keys.IsKeyDown(vk::Shift)) return subtract ? kCombineIntersect : kCombineAdd;
  return subtract ? kCombineSubtract : kCombineReplace;
}

void TPaper::SetSelectionFlags(bool enabled, bool outlineShown) {
  SelectionEnabled = enabled ? 1 : 0;
  SelectionOutlineShown = outlineShown ? 1 : 0;
  UpdateSelectionOutline();
  InvalidateWindow();
}

// A null area builds the outline through BuildOutlineLocal instead of for a given size.
bool TPaper::UpdateSelectionOutline(const TRasterSize* area) {
  if (area) return masks_->BuildOutline(*area, -1);
  return masks_->BuildOutlineLocal(-1);
}

void TPaper::SetOutlineOrigin(const TPoint& origin) { masks_->SetOutlineOffset(origin); }

TPoint TPaper::GetOutlineOrigin() const { return masks_->GetOutlineOffset(); }

}  // namespace kp
