// The classic engine's dab routines of the document (document/paper_dabs.cpp).
#pragma once

#include "paint/classic_stroke.h"
#include "paint/paint_document.h"

namespace kp {

class TStroke;

// The classic engine's dab routines by pen kind (document/paper_dabs.cpp):
// pen, watercolour, blur, eraser, second blur (nothing), airbrush, rub pen,
// darken, lighten.
const TClassicDabTable& PaperDabTable();
void DabPen(IPaintDocument& document, const TStrokeTarget& target, TStroke& stroke,
            const TDabWalkState& walk, float x, float y, float density, float size);
void DabWatercolor(IPaintDocument& document, const TStrokeTarget& target, TStroke& stroke,
                   const TDabWalkState& walk, float x, float y, float density, float size);
void DabBlur(IPaintDocument& document, const TStrokeTarget& target, TStroke& stroke,
             const TDabWalkState& walk, float x, float y, float density, float size);
void DabEraser(IPaintDocument& document, const TStrokeTarget& target, TStroke& stroke,
               const TDabWalkState& walk, float x, float y, float density, float size);
void DabNothing(IPaintDocument& document, const TStrokeTarget& target, TStroke& stroke,
                const TDabWalkState& walk, float x, float y, float density, float size);
void DabAirbrush(IPaintDocument& document, const TStrokeTarget& target, TStroke& stroke,
                 const TDabWalkState& walk, float x, float y, float density, float size);
void DabRubPen(IPaintDocument& document, const TStrokeTarget& target, TStroke& stroke,
               const TDabWalkState& walk, float x, float y, float density, float size);
void DabDarkenLighten(IPaintDocument& document, const TStrokeTarget& target, TStroke& stroke,
                      const TDabWalkState& walk, float x, float y, float density, float size);
void DabLighten(IPaintDocument& document, const TStrokeTarget& target, TStroke& stroke,
                const TDabWalkState& walk, float x, float y, float density, float size);

}  // namespace kp
