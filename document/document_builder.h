// IDocumentBuilder: a document as the loaders build it.
//
// The file formats and the window's loading set a document up from what
// they read: the canvas, then its layers one by one, the background colour,
// and the event record going on after the loaded one. The document's
// fields (its resolution, flags and file name) and managers are its state
// (document/paper_state.h). TPaper (document/paper.h) is one; a file that
// holds a TPaper reaches it through Of without seeing TPaper's definition.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace kp {

class CLayerMngr;
class CMaskMngr;
class TFlowImage;
class TPaper;

class IDocumentBuilder {
 public:
  static IDocumentBuilder& Of(TPaper& paper);
  virtual ~IDocumentBuilder() = default;

  // ---- canvas set-up ----
  // Sets the canvas up with its first layer and records it; the paper is
  // ready afterwards. False (not ready) when anything fails: a size outside
  // 1..32768 silently, a failure for lack of memory with one warning.
  virtual bool InitCanvas(const std::string& name, TFlowImage* flow, int32_t canvasWidth,
                          int32_t canvasHeight, int32_t layerWidth, int32_t layerHeight,
                          int32_t resolution, bool noBackground, bool transparent) = 0;
  bool NewCanvas(const std::string& name, TFlowImage* flow, int32_t width, int32_t height,
                 int32_t resolution, bool noBackground, bool transparent) {
    return InitCanvas(name, flow, width, height, width, height, resolution, noBackground,
                      transparent);
  }
  // The recorder writes its recording-start packet.
  virtual bool MarkRecordingStart() = 0;
  // After an event record was loaded with the document: recording goes on
  // after the loaded events (as ResumeLoadedRecord; a document is loaded
  // into a window that plays nothing).
  virtual bool ContinueEventRecording() = 0;

  // ---- layers ----
  // A new layer of a block size at the position (appended past the end);
  // it takes the link level of the layer below it. The new index, or −1.
  virtual int32_t InsertLayer(int32_t position, int32_t width, int32_t height, uint32_t blendRow,
                              uint8_t density, bool visible) = 0;
  // The same with the canvas's size.
  virtual int32_t InsertCanvasLayer(int32_t position, uint32_t blendRow, uint8_t density,
                                    bool visible) = 0;
  // Frees and removes a layer; no event, no undo.
  virtual bool RemoveLayer(int32_t index) = 0;
  virtual bool ResizeLayerThumbnail(int32_t index) = 0;
  // The layer's block made opaque (alpha 255) for blend rows below 3.
  virtual bool MakeLayerOpaque(int32_t index, uint32_t blendRow) = 0;
  // The destination takes the source's pixels, thumbnail, attributes and
  // window, then its name.
  virtual bool CopyLayerContent(int32_t source, int32_t destination) = 0;
  // Without alpha layers: MakeLayerOpaque, true; otherwise nothing, false.
  virtual bool FixLayerAlpha(int32_t index, uint32_t blendRow) = 0;

  // ---- whole managers ----
  // The document takes the manager (which holds the old one afterwards),
  // the undo manager follows, the canvas takes the size; false when the
  // canvas image cannot be had (the caller swaps back).
  virtual bool SwapLayerManager(int32_t width, int32_t height,
                                std::unique_ptr<CLayerMngr>& manager) = 0;
  // The document takes the mask manager (which holds the old one
  // afterwards); thumbnails renewed, the outline rebuilt when the old one
  // had one.
  virtual void SwapMaskManager(int32_t width, int32_t height,
                               std::unique_ptr<CMaskMngr>& manager) = 0;
  // Stores the canvas size here and in the managers, resets the work image
  // (the window's when none is given) and resizes the canvas image. False
  // (the document not usable) for a size outside 1..32768 or when the
  // canvas image cannot be had.
  virtual bool SetCanvasSize(TFlowImage* flow, int32_t width, int32_t height) = 0;

  // ---- background ----
  // Stores the colour only (the recorded change: CBackgroundColourCommand,
  // document/commands/canvas.h).
  virtual void SetBackgroundColor(uint32_t colour) = 0;
};

}  // namespace kp
