// What a document's event recorder reads of it: the document's settings, its
// layers, the recording stroke, the brush renderer, the stroke manager and
// the current nib, and, through the tool window, the tone set's current
// pattern and the current gradation's stops. The recorder sits below the document and
// the painting engine and reads them through its source interface
// (events/record_source.h); this is the document's implementation of it.
#pragma once

#include "events/record_source.h"

namespace kp {

class IDocumentSession;
class TPaperState;

class TPaperRecordSource final : public IRecordSource {
 public:
  TPaperRecordSource(const TPaperState& paper, IDocumentSession& session)
      : paper_(paper), session_(session) {}

  void DocumentState(TRecDocumentState& state) override;
  bool LayerState(int32_t layer, TRecLayerState& state) override;
  void StrokeState(const TStroke* stroke, TRecStrokeState& state) override;
  void RendererState(const CPenRender* renderer, TRecRendererState& state) override;
  void SmoothingState(const CStrokeMngr* manager, TRecSmoothingState& state) override;
  void NibState(TRecNibState& nib) override;
  bool TonePattern(const CToneMngr* toneSet, TRecTonePattern& pattern) override;
  bool GradationState(TRecGradation& gradation) override;
  // The document's stroke manager, and the brush renderer its strokes use
  // (the tool window's).
  CStrokeMngr* StrokeManager() override;
  CPenRender* PenRender() override;

 private:
  const TPaperState& paper_;
  IDocumentSession& session_;
};

}  // namespace kp
