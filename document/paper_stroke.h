// The stroke procedures of the document and its check of input points
// (document/paper_stroke.cpp).
#pragma once

namespace kp {

class TFlowImage;
class TPaper;
class TStroke;

// A stroke procedure: what the document runs after each input point of a
// stroke.
using TPaperStrokeProc = void (*)(TPaper& paper, TFlowImage& flow, TStroke& stroke);
// The three procedures: 0 the segment renderer of the older event stream,
// 1 the classic dab walk over the document's dab routines, 2 the stroke
// manager.
void PaperStrokeProcDirect(TPaper& paper, TFlowImage& flow, TStroke& stroke);
void PaperStrokeProcDab(TPaper& paper, TFlowImage& flow, TStroke& stroke);
void PaperStrokeProcManaged(TPaper& paper, TFlowImage& flow, TStroke& stroke);
// TPaper::SetStrokeProc with procedure 0, 1 or 2.
void SetPaperStrokeProcDirect(TPaper& paper);
void SetPaperStrokeProcDab(TPaper& paper);
void SetPaperStrokeProcManaged(TPaper& paper);

// Input points of a stroke come from the user or from a replayed record. A
// point with a coordinate or pressure that is not finite is dropped; the
// pressure is held to 0..1 and the coordinates to ±kStrokeCoordinateLimit,
// which the engines' float and 32-bit arithmetic hold with the layer's
// origin and the widest dab added. False for a dropped point.
inline constexpr float kStrokeCoordinateLimit = 16777216.0f;
bool SanitizeStrokePoint(float& x, float& y, float& pressure);

}  // namespace kp
