// TPaperGradation: the document's gradation.
//
// The line the gradation tool drew last and the kinds (shape, colour map,
// repeat), over the colour slots in effect: while a record plays the
// player's, otherwise those of the tool window's current gradation. The
// gradation fill and the strokes that use a gradation read it; the recorder
// writes its line and kinds with every step. The document owns one
// (TPaperState::DocumentGradation).
#pragma once

#include <cstdint>
#include <memory>

#include "raster/geometry.h"

namespace kp {

class CColorSlotGroup;
class CGradation;
class IDocumentSession;
class IPaintDocument;
struct TGradAttr;

class TPaperGradation {
 public:
  // The gradation of a document (which it asks whether a record plays, and
  // the player's slots while one does); nullptr when its memory cannot be
  // had.
  static std::unique_ptr<TPaperGradation> Create(const IPaintDocument& painting,
                                                 const IDocumentSession& session);
  ~TPaperGradation();
  TPaperGradation(const TPaperGradation&) = delete;
  TPaperGradation& operator=(const TPaperGradation&) = delete;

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
  // The slots in effect and the kinds; a repeat count below 1 is taken as
  // 1, kinds out of range leave the previous ones.
  void SetGradationSettings(uint8_t shape, uint8_t colourMap, uint8_t repeatMode,
                            int32_t repeatCount);
  // The kinds of the tool window's current gradation when it keeps its
  // own, else the gradation set's; the defaults without a set.
  void LoadGradationSettings();
  void ResetGradationSettings();
  // The gradation over the slots in effect, asked for each time (the tool
  // window's current gradation may have changed or gone since the last
  // stroke); nullptr when there are none.
  const CGradation* DrawingGradation() const;
  // The gradation's colour (0xAABBGGRR) at the rect's origin.
  uint32_t GradationValueAt(const TRectXYWH& rect) const;
  const CGradation& Gradation() const { return *gradation_; }

 private:
  TPaperGradation(const IPaintDocument& painting, const IDocumentSession& session,
                  std::unique_ptr<CGradation> gradation);

  const IPaintDocument& painting_;
  const IDocumentSession& session_;
  std::unique_ptr<CGradation> gradation_;
};

}  // namespace kp
