// The document's gradation: the line the gradation tool drew last and the
// kinds (shape, colour map, repeat), over the colour slots in effect. The
// gradation fill and the strokes that use a gradation read it; the recorder
// writes its line and kinds with every step.
#include "document/paper.h"
#include "events/event_mngr.h"
#include "paint/gradation.h"
#include "paint/gradset.h"
#include "paint/tool_window.h"
#include "raster/host.h"

namespace kp {

namespace {

int32_t ToFixed(int32_t v) { return SaturateToInt32(static_cast<double>(v) * kFixedOne); }

}  // namespace

void TPaper::SetGradationLine(const TPoint& start, const TPoint& end) {
  SetGradationLineFixed({ToFixed(start.x), ToFixed(start.y)}, {ToFixed(end.x), ToFixed(end.y)});
}

void TPaper::SetGradationLineF(float startX, float startY, float endX, float endY) {
  SetGradationLineFixed({FloatToFixed(startX), FloatToFixed(startY)},
                        {FloatToFixed(endX), FloatToFixed(endY)});
}

void TPaper::SetGradationLineFixed(const TPoint& start, const TPoint& end) {
  gradation_->SetPoints(start, end);
}

void TPaper::GetGradationLine(TPoint& start, TPoint& end) const {
  gradation_->GetPoints(start, end);
}

void TPaper::GetGradationAttr(TGradAttr& attributes) const { attributes = gradation_->Kinds(); }

const CColorSlotGroup* TPaper::GradationSlots() const {
  if (Playing()) return playbackSlots_;
  return ToolWindow().CurrentGradationSlots();
}

const CGradation* TPaper::DrawingGradation() const {
  // The slots are asked for each time: the tool window's current gradation
  // may have changed (or gone) since the last stroke.
  const CColorSlotGroup* slots = GradationSlots();
  gradation_->SetStops(slots);
  return slots ? gradation_.get() : nullptr;
}

void TPaper::SetGradationSettings(uint8_t shape, uint8_t colourMap, uint8_t repeatMode,
                                  int32_t repeatCount) {
  gradation_->SetStops(GradationSlots());
  gradation_->SetKinds(shape, colourMap, repeatMode, repeatCount < 1 ? 1 : repeatCount);
  // The extents follow the shape: the line is laid out again.
  TPoint start, end;
  gradation_->GetPoints(start, end);
  gradation_->SetPoints(start, end);
}

void TPaper::LoadGradationSettings() {
  // The current gradation's own kinds when it keeps them, else the set's.
  TGradAttr attributes;
  InitGradAttr(attributes);
  if (const CGradMngr* set = ToolWindow().GradationManager()) {
    set->GetDefaultAttr(attributes);
    if (const CGradObj* current = set->Current(); current && current->Attr().OwnAttr)
      attributes = current->Attr();
  }
  SetGradationSettings(attributes.Shape, attributes.ColorMap, attributes.RepeatMode,
                       attributes.RepeatCount);
}

void TPaper::ResetGradationSettings() {
  TGradAttr attributes;
  InitGradAttr(attributes);
  SetGradationSettings(attributes.Shape, attributes.ColorMap, attributes.RepeatMode,
                       attributes.RepeatCount);
}

uint32_t TPaper::GradationValueAt(const TRectXYWH& rect) const {
  const CGradation* gradation = DrawingGradation();
  return gradation ? gradation->ColorAt(rect.x, rect.y) : 0;
}

}  // namespace kp
