// The document's gradation: its line and kinds over the colour slots in
// effect.
#include "document/paper_gradation.h"

#include <new>

#include "document/document_session.h"
#include "document/replay_objects.h"
#include "paint/gradation.h"
#include "paint/gradset.h"
#include "paint/paint_document.h"
#include "paint/tool_window.h"
#include "raster/host.h"

namespace kp {

namespace {

// Keeps one gradation line with its kinds and joins them to colour slots at the moment of use. The
// integer and float setters both end in SetGradationLineFixed, so the line is held in 16.16 alone;
// ToFixed saturates, as 40000 pixels would overflow 32 bits. Drawing goes through
// DrawingGradation, which looks the slots up again and may find none.
int32_t ToFixed(int32_t v) { return SaturateToInt32(static_cast<double>(v) * kFixedOne); }

}  // namespace

std::unique_ptr<TPaperGradation> TPaperGradation::Create(const IPaintDocument& painting,
                                                         const IDocumentSession& session) {
  std::unique_ptr<CGradation> gradation(new (std::nothrow) CGradation(nullptr));
  if (!gradation) return nullptr;
  std::unique_ptr<TPaperGradation> made(
      new (std::nothrow) TPaperGradation(painting, session, std::move(gradation)));
  // Loaded before the object is handed out, so a new document starts with the tool window's kinds.
  if (made) made->LoadGradationSettings();
  return made;
}

TPaperGradation::TPaperGradation(const IPaintDocument& painting, const IDocumentSession& session,
                                 std::unique_ptr<CGradation> gradation)
    : painting_(painting), session_(session), gradation_(std::move(gradation)) {}

// Defined here because the header only declares CGradation, and unique_ptr needs the whole type to
// delete it.
TPaperGradation::~TPaperGradation() = default;

void TPaperGradation::SetGradationLine(const TPoint& start, const TPoint& end) {
  SetGradationLineFixed({ToFixed(start.x), ToFixed(start.y)}, {ToFixed(end.x), ToFixed(end.y)});
}

void TPaperGradation::SetGradationLineF(float startX, float startY, float endX, float endY) {
  SetGradationLineFixed({FloatToFixed(startX), FloatToFixed(startY)},
                        {FloatToFixed(endX), FloatToFixed(endY)});
}

void TPaperGradation::SetGradationLineFixed(const TPoint& start, const TPoint& end) {
  gradation_->SetPoints(start, end);
}

void TPaperGradation::GetGradationLine(TPoint& start, TPoint& end) const {
  gradation_->GetPoints(start, end);
}

void TPaperGradation::GetGradationAttr(TGradAttr& attributes) const {
  attributes = gradation_->Kinds();
}

const CColorSlotGroup* TPaperGradation::GradationSlots() const {
  if (painting_.Playing()) {
    IReplayObjects* replay = session_.ReplayObjects();
    // During playback there is no fallback to the tool window: without replay objects the answer
    // is null.
    return replay ? &replay->ReplaySlots() : nullptr;
  }
  return ToolWindow().CurrentGradationSlots();
}

void TPaperGradation::SetGradationSettings(uint8_t shape, uint8_t colourMap, uint8_t repeatMode,
                                           int32_t repeatCount) {
  gradation_->SetStops(GradationSlots());
  // A count of 0 or -3 becomes 1.
  gradation_->SetKinds(shape, colourMap, repeatMode, repeatCount < 1 ? 1 : repeatCount);
  // The extents follow the shape: the line is laid out again.
  TPoint start, end;
  gradation_->GetPoints(start, end);
  gradation_->SetPoints(start, end);
}

void TPaperGradation::LoadGradationSettings() {
  // The current gradation's own kinds when it keeps them, else the set's.
  TGradAttr attributes;
  // Defaults come first, then the set's kinds, then the current gradation's own, each overwriting
  // the one before.
  InitGradAttr(attributes);
  if (const CGradMngr* set = ToolWindow().GradationManager()) {
    set->GetDefaultAttr(attributes);
    if (const CGradObj* current = set->Current(); current && current->Attr().OwnAttr)
      attributes = current->Attr();
  }
  SetGradationSettings(attributes.Shape, attributes.ColorMap, attributes.RepeatMode,
                       attributes.RepeatCount);
}

void TPaperGradation::ResetGradationSettings() {
  TGradAttr attributes;
  InitGradAttr(attributes);
  SetGradationSettings(attributes.Shape, attributes.ColorMap, attributes.RepeatMode,
                       attributes.RepeatCount);
}

const CGradation* TPaperGradation::DrawingGradation() const {
  const CColorSlotGroup* slots = GradationSlots();
  // Set even when slots is null, so the gradation does not go on using slots that have since gone.
  gradation_->SetStops(slots);
  return slots ? gradation_.get() : nullptr;
}

// The rect's size is ignored, and 0 is the answer when there are no slots.
uint32_t TPaperGradation::GradationValueAt(const TRectXYWH& rect) const {
  const CGradation* gradation = DrawingGradation();
  return gradation ? gradation->ColorAt(rect.x, rect.y) : 0;
}

}  // namespace kp
