// The document's gradation: the line the gradation tool drew last and the
// kinds (shape, colour map, repeat), over the colour slots in effect. The
// gradation fill and the strokes that use a gradation read it; the recorder
// writes its line and kinds with every step.
#include "document/commands/gradation_commands.h"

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

TPaper& TPaperGradationCommands::Paper() { return static_cast<TPaper&>(*this); }

const TPaper& TPaperGradationCommands::Paper() const { return static_cast<const TPaper&>(*this); }

void TPaperGradationCommands::SetGradationLine(const TPoint& start, const TPoint& end) {
  SetGradationLineFixed({ToFixed(start.x), ToFixed(start.y)}, {ToFixed(end.x), ToFixed(end.y)});
}

void TPaperGradationCommands::SetGradationLineF(float startX, float startY, float endX,
                                                float endY) {
  SetGradationLineFixed({FloatToFixed(startX), FloatToFixed(startY)},
                        {FloatToFixed(endX), FloatToFixed(endY)});
}

void TPaperGradationCommands::SetGradationLineFixed(const TPoint& start, const TPoint& end) {
  TPaper& paper = Paper();
  paper.gradation_->SetPoints(start, end);
}

void TPaperGradationCommands::GetGradationLine(TPoint& start, TPoint& end) const {
  const TPaper& paper = Paper();
  paper.gradation_->GetPoints(start, end);
}

void TPaperGradationCommands::GetGradationAttr(TGradAttr& attributes) const {
  const TPaper& paper = Paper();
  attributes = paper.gradation_->Kinds();
}

const CColorSlotGroup* TPaperGradationCommands::GradationSlots() const {
  const TPaper& paper = Paper();
  if (paper.Playing()) return paper.playbackSlots_;
  return ToolWindow().CurrentGradationSlots();
}

void TPaperGradationCommands::SetPlaybackGradationSlots(const CColorSlotGroup* group) {
  TPaper& paper = Paper();
  paper.playbackSlots_ = group;
}

void TPaperGradationCommands::SetGradationSettings(uint8_t shape, uint8_t colourMap,
                                                   uint8_t repeatMode, int32_t repeatCount) {
  TPaper& paper = Paper();
  paper.gradation_->SetStops(GradationSlots());
  paper.gradation_->SetKinds(shape, colourMap, repeatMode, repeatCount < 1 ? 1 : repeatCount);
  // The extents follow the shape: the line is laid out again.
  TPoint start, end;
  paper.gradation_->GetPoints(start, end);
  paper.gradation_->SetPoints(start, end);
}

void TPaperGradationCommands::LoadGradationSettings() {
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

void TPaperGradationCommands::ResetGradationSettings() {
  TGradAttr attributes;
  InitGradAttr(attributes);
  SetGradationSettings(attributes.Shape, attributes.ColorMap, attributes.RepeatMode,
                       attributes.RepeatCount);
}

uint32_t TPaperGradationCommands::GradationValueAt(const TRectXYWH& rect) const {
  const TPaper& paper = Paper();
  const CGradation* gradation = paper.DrawingGradation();
  return gradation ? gradation->ColorAt(rect.x, rect.y) : 0;
}

const CGradation& TPaperGradationCommands::Gradation() const {
  const TPaper& paper = Paper();
  return *paper.gradation_;
}

}  // namespace kp
