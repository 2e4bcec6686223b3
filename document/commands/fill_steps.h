// What the fills and the coverage commands share while they paint: the
// stroke they paint with, the layer being filled made the current one, the
// stroke's layer, colour and gradation use kept and given back.
#pragma once

#include <cstdint>
#include <optional>

#include "document/document_parts.h"
#include "paint/stroke.h"

namespace kp {

class CLayerMngr;

// The stroke the fills use: the current one, else own made in place with
// the defaults (a document without a tool window); the painting engine is
// bound to this document.
TStroke& FillStroke(const TDocumentParts& doc, std::optional<TStroke>& own);

// The stroke's colour and use-gradation come back on every path, and the
// stroke manager reads them again.
class TStrokeFillSettings {
 public:
  TStrokeFillSettings(const TDocumentParts& doc, TStroke& stroke);
  ~TStrokeFillSettings();
  TStrokeFillSettings(const TStrokeFillSettings&) = delete;
  TStrokeFillSettings& operator=(const TStrokeFillSettings&) = delete;

 private:
  TDocumentParts doc_;
  TStroke& stroke_;
  uint32_t colour_;
  bool gradation_;
};

// The layer being filled is the current one meanwhile: the painting engine
// takes its clip, the selection's placement and the alpha protection from
// the current layer.
class TFillLayerCurrent {
 public:
  TFillLayerCurrent(CLayerMngr& layers, int32_t layerIndex);
  ~TFillLayerCurrent();
  TFillLayerCurrent(const TFillLayerCurrent&) = delete;
  TFillLayerCurrent& operator=(const TFillLayerCurrent&) = delete;

 private:
  CLayerMngr& layers_;
  int32_t saved_;
};

// The stroke paints the given layer meanwhile.
class TStrokeLayer {
 public:
  TStrokeLayer(TStroke& stroke, int32_t layerIndex) : stroke_(stroke), saved_(stroke.LayerIndex()) {
    stroke_.SetLayerIndex(layerIndex);
  }
  ~TStrokeLayer() { stroke_.SetLayerIndex(saved_); }
  TStrokeLayer(const TStrokeLayer&) = delete;
  TStrokeLayer& operator=(const TStrokeLayer&) = delete;

 private:
  TStroke& stroke_;
  int32_t saved_;
};

}  // namespace kp
