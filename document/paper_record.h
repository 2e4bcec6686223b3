// What a document's event recorder reads of it: the document's settings, its
// layers, and, through the tool window, the tone set's current pattern and
// the current gradation's stops. The recorder sits below the document and
// the painting engine and reads them through its source interface
// (events/record_source.h); this is the document's implementation of it.
#pragma once

#include "events/record_source.h"

namespace kp {

class TPaper;

class TPaperRecordSource final : public IRecordSource {
 public:
  explicit TPaperRecordSource(TPaper& paper) : paper_(paper) {}

  void DocumentState(TRecDocumentState& state) override;
  bool LayerState(int32_t layer, TRecLayerState& state) override;
  bool TonePattern(const CToneMngr* toneSet, TRecTonePattern& pattern) override;
  bool GradationState(TRecGradation& gradation) override;

 private:
  TPaper& paper_;
};

}  // namespace kp
