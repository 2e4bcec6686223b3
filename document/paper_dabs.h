// The classic engine's dab routines of the document (document/paper_dabs.cpp).
#pragma once

#include "paint/classic_stroke.h"
#include "paint/paint_document.h"

namespace kp {

// Declares the routines the dab table hands out by pen kind, sharing one signature so that the
// walk can call whichever the table gives. A call paints one dab centred on x, y, and the painting
// routines return early when their channel or image is missing or invalid. State that carries over
// from dab to dab lives in the TStroke, so the dabs of a stroke must run in order.
class TStroke;

// The classic engine's dab routines by pen kind (document/paper_dabs.cpp):
// pen, watercolour, blur, eraser, second blur (nothing), airbrush, rub pen,
// darken, lighten.
const TClassicDabTable& PaperDabTable();
void DabPen(const TStrokeSession& session, const TStrokeTarget& target, TStroke& stroke,
            const TDabWalkState& walk, float x, float y, float density, float size);
// Moves the stroke's mix towards the surrounding colour by at most Env() / 10 a channel per dab.
void DabWatercolor(const TStrokeSession& session, const TStrokeTarget& target, TStroke& stroke,
                   const TDabWalkState& walk, float x, float y, float density, float size);
void DabBlur(const TStrokeSession& session, const TStrokeTarget& target, TStroke& stroke,
             const TDabWalkState& walk, float x, float y, float density, float size);
void DabEraser(const TStrokeSession& session, const TStrokeTarget& target, TStroke& stroke,
               const TDabWalkState& walk, float x, float y, float density, float size);
void DabNothing(const TStrokeSession& session, const TStrokeTarget& target, TStroke& stroke,
                const TDabWalkState& walk, float x, float y, float density, float size);
void DabAirbrush(const TStrokeSession& session, const TStrokeTarget& target, TStroke& stroke,
                 const TDabWalkState& walk, float x, float y, float density, float size);
// Refills the sample window before painting, so a first dab with no previous window leaves no
// mark.
void DabRubPen(const TStrokeSession& session, const TStrokeTarget& target, TStroke& stroke,
               const TDabWalkState& walk, float x, float y, float density, float size);
void DabDarkenLighten(const TStrokeSession& session, const TStrokeTarget& target, TStroke& stroke,
                      const TDabWalkState& walk, float x, float y, float density, float size);
void DabLighten(const TStrokeSession& session, const TStrokeTarget& target, TStroke& stroke,
                const TDabWalkState& walk, float x, float y, float density, float size);

}  // namespace kp
