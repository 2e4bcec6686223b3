// What the painting engine needs of the document it paints.
//
// paint/ sits below document/ and never includes it. The document (TPaper)
// implements this interface and owns its drawing context
// (paint/drawing_context.h); the stroke, the brush renderer and the stroke
// manager reach the document only through it. Tests implement it with a
// small fake.
#pragma once

#include <cstdint>

#include "raster/blendmodes.h"
#include "raster/geometry.h"

namespace kp {

class CBlockVCH;
class CBlockVMTC;
class CGradation;
class CPenShapeObj;
class CStrokeMngr;
class TDrawingContext;
class CToneMngr;
class IPaintDocument;
class TChannel;
class TMTC;

// The work image a stroke paints into, as the document hands it over: a
// layer's pixel block (block coordinates) with its coverage channel, and the
// block position of canvas point (0, 0).
struct TStrokeTarget {
  TMTC* Image = nullptr;
  TChannel* Channel = nullptr;
  int32_t OriginX = 0, OriginY = 0;
};

// What one stroke takes from its document once, when it begins, and carries
// to its end, so that no dab asks the document anything: the drawing
// context the dabs paint through, whether a record replays and of which
// format version, and the layer the stroke paints on (its origin, its blend
// row and its tiles). A stroke without a document paints through the
// renderer's own context on a standard layer at (0, 0).
struct TStrokeSession {
  IPaintDocument* Document = nullptr;
  TDrawingContext* Context = nullptr;
  bool Playing = false;
  int32_t PlaybackVersion = 0;
  int32_t Layer = -1;
  TPoint Origin{};
  TBlendRow BlendRow = TBlendRow::brStandard;
  const CBlockVMTC* LayerPixels = nullptr;
};

class IPaintDocument {
 public:
  virtual ~IPaintDocument() = default;

  // The document has a canvas and can be painted.
  virtual bool PaintReady() const = 0;
  // Its window replays a record (or an older event stream).
  virtual bool Playing() const = 0;
  // The format version of the record being replayed.
  virtual int32_t PlaybackVersion() const = 0;
  // Layers keep their alpha: stroke procedures 1 and 2 (false only while an
  // older event stream plays).
  virtual bool UsesAlphaLayers() const = 0;

  // ---- layers (block coordinate = canvas coordinate + the layer's origin) ----
  virtual int32_t CurrentLayerIndex() const = 0;
  virtual int32_t LastLayerIndex() const = 0;
  // (0, 0) for an index outside the list.
  virtual TPoint LayerOrigin(int32_t index) const = 0;
  // The standard row for an index outside the list.
  virtual TBlendRow LayerBlendRow(int32_t index) const = 0;
  // The layer protects its transparency (keep alpha).
  virtual bool LayerProtectsAlpha(int32_t index) const = 0;
  // The layer's tiles; nullptr outside the list or without pixels.
  virtual const CBlockVMTC* LayerPixels(int32_t index) const = 0;

  // ---- what every painted pixel goes through ----
  // The current mask's channel when the mask has content, else nullptr;
  // offset receives where the current layer's block pixel (0, 0) lies in
  // that channel (mask origin minus layer origin).
  virtual const CBlockVCH* DrawingMask(TPoint& offset) const = 0;
  // The tone set painting uses: the player's while a record plays, else the
  // tool window's.
  virtual CToneMngr& DrawingTones() = 0;
  // The document's gradation; nullptr when it has none.
  virtual const CGradation* DrawingGradation() const = 0;

  // ---- the brush ----
  // The nib strokes use: the player's while a record plays, else the tool
  // window's current nib; nullptr when there is none.
  virtual CPenShapeObj* CurrentPenShape() = 0;
  // The document's stroke manager; nullptr when it has none.
  virtual CStrokeMngr* StrokeManager() = 0;
  // The document's own drawing context (paint/drawing_context.h): what its
  // strokes, fills and replays paint through.
  virtual TDrawingContext& DrawingContext() = 0;
};

// The session of a stroke on the document's layer (an index outside the
// list gives what the document answers for one); the defaults without a
// document.
inline TStrokeSession StrokeSessionOf(IPaintDocument* document, int32_t layer) {
  TStrokeSession session;
  session.Layer = layer;
  if (!document) return session;
  session.Document = document;
  session.Context = &document->DrawingContext();
  session.Playing = document->Playing();
  session.PlaybackVersion = document->PlaybackVersion();
  session.Origin = document->LayerOrigin(layer);
  session.BlendRow = document->LayerBlendRow(layer);
  session.LayerPixels = document->LayerPixels(layer);
  return session;
}

}  // namespace kp
