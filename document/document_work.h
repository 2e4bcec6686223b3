// IDocumentWork: the window's work image as a document's commands use it.
//
// The work image (TFlowImage, document/flow_image.h) holds a copy of one
// layer's pixels while a command changes them: it is loaded from the layer,
// changed, written back or read again, and the layer then redrawn. These
// are the calls its users outside the document make (the filters, the
// window's saving and loading). TPaper (document/paper.h) is one; a file
// that holds a TPaper reaches it through Of without seeing TPaper's
// definition.
#pragma once

#include <cstdint>

#include "raster/geometry.h"

namespace kp {

class CLayerData;
class TFlowImage;
class TMTC;
class TPaper;
enum class TFlowLoad : uint8_t;

class IDocumentWork {
 public:
  static IDocumentWork& Of(TPaper& paper);
  virtual ~IDocumentWork() = default;

  // The window's work image; nullptr without a window or work image.
  virtual TFlowImage* FlowImage() const = 0;
  // Gives the memory of the work image (FlowImage) back while no stroke is
  // open; the next command that needs it makes it again. True when memory
  // was given back. The composite's spare bands go back too.
  virtual bool ReleaseWorkImage() = 0;
  // TFlowImage::LoadLayer with the layer's block; kFailed for a bad index.
  virtual TFlowLoad LoadFlowImage(TFlowImage& flow, int32_t layerIndex, bool force) = 0;
  // The whole image into the layer's block at (x, y).
  virtual bool WriteToLayer(CLayerData& layer, const TMTC& image, int32_t x, int32_t y,
                            uint8_t opacity) = 0;
  // The layer's block from (x, y) drawn into the whole image; with
  // skipTransparent the image keeps its pixels under uniform transparent
  // tiles.
  virtual bool ReadFromLayer(TMTC& image, const CLayerData& layer, int32_t x, int32_t y,
                             uint8_t opacity, bool skipTransparent) = 0;
  // A rect (x, y, w, h) of an image into the layer's block at a position.
  virtual bool WriteToLayerRect(CLayerData& layer, const TMTC& image, const TPoint& position,
                                const TRectXYWH& rect, uint8_t opacity) = 0;
  // The work image written back into the layer (commit) or read again from
  // it. A commit is refused (false) unless the work image holds that
  // layer's pixels. Either way the channel is cleared.
  virtual bool SyncFlowImage(TFlowImage& flow, int32_t layerIndex, bool commit) = 0;
  // Makes the layer current; with a work image, loads it (or reloads it
  // when it already held the layer; a released work image only notes it).
  // False for a bad index or when the work image could not be loaded.
  virtual bool MakeLayerCurrent(TFlowImage* flow, int32_t index) = 0;
  // MakeLayerCurrent, then the layer and mask panels are refreshed.
  virtual bool SelectLayer(TFlowImage* flow, int32_t index) = 0;
  // The visible layers composed into the work image over the union of the
  // canvas and every layer block (bounds, canvas coordinates), for the
  // samplers of the fills and the wand; the work image then holds the
  // composite (and is never taken for a layer's pixels).
  virtual bool CompositeVisibleToFlowImage(TFlowImage& flow, TRectLTRB& bounds) = 0;

  // A rect of the layer's block drawn into an image at a position; with
  // skipTransparent the image keeps its pixels under uniform transparent
  // tiles.
  virtual bool ReadFromLayerRect(TMTC& image, const CLayerData& layer, const TPoint& position,
                                 const TRectXYWH& rect, uint8_t opacity,
                                 bool skipTransparent) = 0;
  // The rect (l, t, r, b, block coordinates) of the work image written back
  // into the layer (commit) or read again from it. A commit is refused
  // (false) unless the work image holds that layer's pixels. Either way the
  // channel is cleared.
  virtual bool SyncFlowImageRect(TFlowImage& flow, int32_t layerIndex, TRectLTRB rect,
                                 bool commit) = 0;
  // The one way to write a work image's rect (block coordinates) into its
  // layer at full opacity: refused unless the work image holds the layer.
  virtual bool WriteFlowImageRect(TFlowImage& flow, int32_t layerIndex,
                                  const TRectLTRB& rect) = 0;

  // ---- layer redraw ----
  // The work image written back (commit) or read again; then the canvas,
  // thumbnails, window and panels over the layer.
  virtual bool CommitLayer(TFlowImage& flow, int32_t layerIndex, bool commit) = 0;
  // The used area of the layer's block (at most four rects), within the clip
  // (canvas coordinates) when given.
  virtual void RedrawDirtyTiles(int32_t layerIndex, const TRectXYWH* clip, bool thumbnails) = 0;
  // The work image's rect (block coordinates) written back (commit) or read
  // again; then the canvas, thumbnails, window and panels over it.
  virtual bool CommitLayerRect(TFlowImage& flow, int32_t layerIndex, TRectLTRB rect,
                               bool commit) = 0;
  virtual void RedrawLayerWhole(int32_t layerIndex) = 0;
  // rect: canvas coordinates, x, y, w, h.
  virtual void RedrawLayerRect(int32_t layerIndex, const TRectXYWH& rect) = 0;
  virtual bool RedrawLayer(int32_t layerIndex, bool thumbnails) = 0;
};

}  // namespace kp
