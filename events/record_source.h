// What the event recorder reads of the objects whose settings it records.
//
// The state packets of a record name the settings an operation depends on:
// the document's (background, gradation line, current layer and mask), the
// recording stroke's (colour, size, dynamics, pressure, tone and gradation
// use), the pen renderer's (falloff, nib geometry, drawing mode), the stroke
// manager's smoothing, the current nib and tone pattern, and the stops of the
// tool window's current gradation. Those objects live on higher floors (the
// document, the painting engine), so the recorder reads them through this
// interface in plain records; the document implements it over its objects
// and hands it to its recorder (CEventMngr::SetSource), tests fake it.
//
// The recorder keeps the stroke, pen renderer, stroke manager and tone set
// it records from as opaque references (given at the start of recording or
// taken from the source) and hands them back here, so that the source reads
// exactly the objects the record was started with.
//
// Every member has a quiet default: the settings of a fresh stroke, renderer
// and document. A source overrides what it holds.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kp {

class CPenRender;
class CStrokeMngr;
class CToneMngr;
class TChannel;
class TStroke;

// The document group: (0,2), (0,3) (with the stroke's second colour), (0,4),
// (0,5), (0,8) and the selection bit of (0,12).
struct TRecDocumentState {
  uint32_t backgroundColour = 0xFFFFFF;  // 0x00RRGGBB
  bool showBackgroundColour = true;
  bool backgroundPattern = false;
  int32_t gradStartX = 0, gradStartY = 0, gradEndX = 0, gradEndY = 0;
  uint8_t gradShape = 0, gradColourMap = 0, gradRepeatMode = 0;
  int32_t gradRepeatCount = 1;
  int32_t currentLayer = -1, currentMask = -1;
  bool selectionEnabled = false;
  // The stroke procedure in use (0, 1, 2): below 2 a stroke is recorded as
  // category 23 (24 for a figure), else 48 (49).
  uint8_t strokeProc = 1;
};

// A layer as the layer packets carry it.
struct TRecLayerState {
  uint8_t blendRow = 3;  // 0..21; row 3 is the normal blend mode
  uint8_t density = 255;
  bool visible = true, protectAlpha = false, dither = false;
  // The size of the layer's pixel block (coverage packets).
  int32_t blockWidth = 0, blockHeight = 0;
};

// The recording stroke: (0,3)'s second colour, (0,12)'s tone and gradation
// bits, (0,13), (0,16), (0,17), (0,18), (0,58) and the stroke begin.
struct TRecStrokeState {
  uint32_t colour = 0, secondColour = 0xFFFFFF;  // 0x00RRGGBB
  uint8_t penKind = 0;
  float opacity = 1.0f;  // the effective opacity 0..1
  float width = 0, minSize = 0, effect = 0, env = 0, speed = 0, gamma = 1.0f;
  float spacing = 0.02f;  // the effective spacing
  uint8_t falloffKind = 3;
  bool usesTone = false, usesGradation = false;
  bool pressureSize = false, pressureOpacity = false, pressureEdge = false;
  bool figure = false;  // drawn by the line and shape tools
  int32_t layerIndex = 0;
};

// The pen renderer: (0,48), (0,50), (0,52), (0,53), (0,56), (0,57).
struct TRecRendererState {
  int32_t curveKind = 0, hardness = 0, minDensity = 0;
  uint32_t paintColour = 0, secondColour = 0;
  // Nib parameters: size × 100, minimum size × 1000, aspect × 1000,
  // rotation × 10.
  int32_t size = 1000, minSize = 1000, aspect = 1000, rotation = 0;
  int32_t nibOption = 0;
  std::array<uint8_t, 4> modes{};
  std::array<uint32_t, 3> values{};
};

// The stroke manager's parameters: (0,60).
struct TRecSmoothingState {
  bool pressureSize = false, pressureOpacity = false;
  // Opacity (thousandths), gamma (hundredths), spacing (thousandths), the
  // dense and the sub-step thresholds.
  std::array<int32_t, 5> values{1000, 100, 100, 0, 0};
};

// The document's current nib: (0,52)'s nib kind, (0,44) and (0,45).
struct TRecNibState {
  bool valid = false, bitmap = false;
  uint32_t id = 0;
  int32_t scale = 100, lowerScale = 100, upperScale = 100;
  // The bitmap nib's pixels (not owned); null for a parametric nib.
  const TChannel* pixels = nullptr;
};

// The current pattern of a tone set: (0,36) and (0,37).
struct TRecTonePattern {
  uint32_t id = 0;
  uint8_t kind = 0;  // 0 bitmap pattern, 1 generated tone
  bool toneAttribute = false;  // the generated tone's Boolean attribute
  bool inverted = false;
  int32_t scale = 100, originX = 0, originY = 0, width = 0, height = 0;
  std::array<uint32_t, 6> toneAttributes{};  // generated tones
  uint32_t toneValue = 0;                    // the generator's value (generated tones)
  std::string name;                          // UTF-8
  // A bitmap pattern's pixels (not owned); null for a generated tone.
  const TChannel* pixels = nullptr;
};

// The tool window's current gradation: (0,40).
struct TRecGradation {
  uint8_t shape = 0, colourMap = 0, repeatMode = 0;
  int32_t repeatCount = 1;
  // The active stops laid out, 24 bytes each, as a gradation stores them.
  std::vector<uint8_t> stops;
};

class IRecordSource {
 public:
  virtual ~IRecordSource() = default;
  virtual void DocumentState(TRecDocumentState& state) {}
  // False for a layer index outside the document.
  virtual bool LayerState(int32_t layer, TRecLayerState& state) { return false; }
  virtual void StrokeState(const TStroke* stroke, TRecStrokeState& state) {}
  virtual void RendererState(const CPenRender* renderer, TRecRendererState& state) {}
  virtual void SmoothingState(const CStrokeMngr* manager, TRecSmoothingState& state) {}
  virtual void NibState(TRecNibState& nib) {}
  // The tone set's current pattern; false when it has none.
  virtual bool TonePattern(const CToneMngr* toneSet, TRecTonePattern& pattern) { return false; }
  // False when the tool window has no current gradation.
  virtual bool GradationState(TRecGradation& gradation) { return false; }
  // The document's stroke manager and pen renderer (the recorder keeps them).
  virtual CStrokeMngr* StrokeManager() { return nullptr; }
  virtual CPenRender* PenRender() { return nullptr; }
};

}  // namespace kp
