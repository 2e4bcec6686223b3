// A record source for recorder tests: the settings the state packets record,
// as plain fields a test changes between operations.
#pragma once

#include <map>

#include "events/record_source.h"

namespace kp::testing {

// Each getter copies the whole field as it stands at the call and caches nothing, so a change made
// by a test shows from the next call on. The object arguments are ignored: every stroke, renderer
// or tone manager gets the same answer.
class FakeRecordSource final : public IRecordSource {
 public:
  TRecDocumentState document;
  // Keyed by layer index; an index without an entry makes LayerState return false and leave the
  // caller's state alone.
  std::map<int32_t, TRecLayerState> layers;
  TRecStrokeState stroke;
  TRecRendererState renderer;
  TRecSmoothingState smoothing;
  TRecNibState nib;
  bool hasTone = false;
  TRecTonePattern tone;
  bool hasGradation = false;
  TRecGradation gradation;

  void DocumentState(TRecDocumentState& state) override { state = document; }
  bool LayerState(int32_t layer, TRecLayerState& state) override {
    auto it = layers.find(layer);
    if (it == layers.end()) return false;
    state = it->second;
    return true;
  }
  void StrokeState(const TStroke*, TRecStrokeState& state) override { state = stroke; }
  void RendererState(const CPenRender*, TRecRendererState& state) override { state = renderer; }
  void SmoothingState(const CStrokeMngr*, TRecSmoothingState& state) override {
    state = smoothing;
  }
  void NibState(TRecNibState& state) override { state = nib; }
  bool TonePattern(const CToneMngr*, TRecTonePattern& pattern) override {
    // Without a tone the caller's pattern is left as it was; GradationState follows the same rule.
    if (hasTone) pattern = tone;
    return hasTone;
  }
  bool GradationState(TRecGradation& state) override {
    if (hasGradation) state = gradation;
    return hasGradation;
  }
};

}  // namespace kp::testing
