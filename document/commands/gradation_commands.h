// The document's gradation: the line the gradation tool drew last and the
// kinds (shape, colour map, repeat), over the colour slots in effect. The
// gradation tool and the dabs read it; TPaper inherits these commands.
#pragma once

#include <cstdint>

#include "raster/geometry.h"

namespace kp {

class CColorSlotGroup;
class CGradation;
class TPaper;
struct TGradAttr;

class TPaperGradationCommands {
 public:
  // The family of a paper seen only declared.
  static TPaperGradationCommands& Of(TPaper& paper);

  // ---- the document's gradation (the gradation tool and dabs read it) ----
  // The line: integer pixels, float pixels (rounded), or 16.16 as recorded.
  void SetGradationLine(const TPoint& start, const TPoint& end);
  void SetGradationLineF(float startX, float startY, float endX, float endY);
  void SetGradationLineFixed(const TPoint& start, const TPoint& end);
  // The line in 16.16.
  void GetGradationLine(TPoint& start, TPoint& end) const;
  void GetGradationAttr(TGradAttr& attributes) const;
  // The colour slots in effect: while a record plays the player's, else
  // those of the tool window's current gradation; nullptr when none.
  const CColorSlotGroup* GradationSlots() const;
  // The slots the player hands in for the record it plays (not owned).
  void SetPlaybackGradationSlots(const CColorSlotGroup* group);
  // The slots in effect and the kinds; a repeat count below 1 is taken as
  // 1, kinds out of range leave the previous ones.
  void SetGradationSettings(uint8_t shape, uint8_t colourMap, uint8_t repeatMode,
                            int32_t repeatCount);
  // The kinds of the tool window's current gradation when it keeps its
  // own, else the gradation set's; the defaults without a set.
  void LoadGradationSettings();
  void ResetGradationSettings();
  // The gradation's colour (0xAABBGGRR) at the rect's origin.
  uint32_t GradationValueAt(const TRectXYWH& rect) const;
  const CGradation& Gradation() const;

 protected:
  TPaperGradationCommands() = default;
  ~TPaperGradationCommands() = default;

 private:
  TPaper& Paper();
  const TPaper& Paper() const;
};

}  // namespace kp
