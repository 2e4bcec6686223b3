// The commands of the canvas: a new canvas, the background colour, the
// canvas size around an anchor, the crop and the resolution; with the
// in-place forms for runs without undo and the older stream's direct forms.
//
// The size, crop and resolution go through whole new layer (and mask)
// managers: the command swaps them in (IDocumentBuilder::SwapLayerManager) and the
// undo record (kinds 50, 51, 52) holds the old ones and swaps back. When the
// new managers cannot be had the user may run the command in place without
// undo. The in-place forms replace blocks one layer at a time, so that a
// run without undo needs the memory of one new block beyond the document.
// When a block cannot be had part-way, the document still ends at one
// canvas size: the canvas size grows blocks only, so every layer goes back
// to the old canvas (no memory needed, no pixel lost); the resample and the
// direct forms leave every layer at the smaller of the old and new size on
// each side, which every block holds whether it was replaced or not.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "document/commands/command.h"
#include "document/document_parts.h"
#include "document/undo_record.h"
#include "events/packet_codes.h"
#include "raster/geometry.h"

namespace kp {

class CLayerData;
class CLayerMngr;
class CMaskMngr;
class TFlowImage;

// Kinds 50, 51, 52: the document's layer manager (and for 51 its mask
// manager) replaced by new ones of another canvas size. Layers (and Masks)
// hold the managers not in the document, which a step exchanges with the
// document's; the masks move back or forth with the canvas origin (50: by
// the anchor's offset, 52: by the crop's origin).
class CManagerSwapUndo final : public CUndoRecord {
 public:
  // Each names the current layer of the new managers.
  static std::unique_ptr<CManagerSwapUndo> CanvasSize(const CLayerData& current, int32_t index,
                                                      uint8_t anchor, TRasterSize size);
  static std::unique_ptr<CManagerSwapUndo> Resample(const CLayerData& current, int32_t index,
                                                    TRasterSize size);
  static std::unique_ptr<CManagerSwapUndo> Crop(const CLayerData& layer, int32_t index,
                                                const TRectXYWH& crop);
  ~CManagerSwapUndo() override;
  bool Step(const TDocumentParts& doc, int32_t& index, TRectXYWH& rect) override;
  int64_t HeldBytes() const override;

  std::unique_ptr<CLayerMngr> Layers;
  std::unique_ptr<CMaskMngr> Masks;

 private:
  CManagerSwapUndo(uint8_t kind, const CLayerData& layer, int32_t index);

  uint8_t anchor_ = 0;
  // 50, 51: exchanged with Rect's size at each step (the new canvas size
  // while the change is in effect).
  TRasterSize other_{};
  TRectXYWH crop_{};  // 52
};

// The outline of the current mask rebuilt over the canvas when it is built;
// whether it was.
bool RebuildOutline(const TDocumentParts& doc);
// Every mask's offset −= offset (the canvas origin moved by offset), then
// the outline; false without masks.
bool OffsetMasks(const TDocumentParts& doc, const TPoint& offset);

// The canvas size in place: each block grows to hold the new canvas (no
// pixel is lost). A block that cannot grow leaves every layer at the old
// canvas (the grown blocks keep their pixels) and the failure reported.
bool ResizeCanvasInPlace(const TDocumentParts& doc, TFlowImage* flow, const TRasterSize& newSize,
                         uint8_t anchor, bool keepAttributes);
// Every layer's block resampled in its place (kResampleSampled or
// kResampleArea). A layer whose new block cannot be had ends the walk: the
// canvas and every window then take the smaller of the old and new size on
// each side (which every block holds, resampled or not) and the failure is
// reported.
bool ResampleLayersInPlace(const TDocumentParts& doc, TFlowImage* flow, const TRasterSize& newSize,
                           int32_t method, bool keepAttributes);
// The older stream's forms: each block becomes one of the new size, the old
// canvas at the anchor (pixels outside the new canvas lost), or the old
// block resampled by 4 × 4 samples; failures as ResampleLayersInPlace.
bool ChangeCanvasSizeDirect(const TDocumentParts& doc, TFlowImage* flow, int32_t width,
                            int32_t height, uint8_t anchor);
bool ResampleImageDirect(const TDocumentParts& doc, TFlowImage* flow, int32_t width,
                         int32_t height);

// The record's canvas, (2, 0) in its older form and (2, 8): the document
// made again at its size with one layer (IDocumentBuilder::InitCanvas). The recorder
// writes it when it starts recording; the command replays it.
class CNewCanvasCommand final : public IDocumentCommand {
 public:
  CNewCanvasCommand(int32_t canvasWidth, int32_t canvasHeight, int32_t layerWidth,
                    int32_t layerHeight, int32_t resolution, bool noBackground, bool transparent)
      : canvasWidth_(canvasWidth),
        canvasHeight_(canvasHeight),
        layerWidth_(layerWidth),
        layerHeight_(layerHeight),
        resolution_(resolution),
        noBackground_(noBackground),
        transparent_(transparent) {}
  static std::unique_ptr<IDocumentCommand> FromPacket(std::span<const uint8_t> bytes,
                                                      ImageCode code);
  bool Run(const TDocumentParts& doc, const TCommandContext& context) override;
  bool ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                TCommandPacket& packet) const override;
  uint32_t Changes() const override { return kChangesEverything; }

 private:
  CNewCanvasCommand() = default;

  int32_t canvasWidth_ = 0, canvasHeight_ = 0, layerWidth_ = 0, layerHeight_ = 0;
  int32_t resolution_ = 350;
  bool noBackground_ = false, transparent_ = false;
  bool simple_ = false;  // made from the older form
};

// (2, 1), kind 17: the colour under all layers (0xRRGGBB).
class CBackgroundColourCommand final : public IDocumentCommand {
 public:
  explicit CBackgroundColourCommand(uint32_t colour) : colour_(colour) {}
  static std::unique_ptr<IDocumentCommand> FromPacket(std::span<const uint8_t> bytes);
  bool Run(const TDocumentParts& doc, const TCommandContext& context) override;
  bool ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                TCommandPacket& packet) const override;
  uint32_t Changes() const override { return kChangesImage; }

 private:
  uint32_t colour_;
};

// The canvas size around an anchor, recorded as (2, 2). With record and
// undo the layers are rebuilt into a new manager that keeps every pixel
// (kind 50 keeps the old one); when that cannot be made the user is asked
// to go on without undo (OK: in place, the history cleared; Cancel:
// nothing, no packet). Without record or undo: in place, the history
// cleared. False when nothing changed, for a size outside 1..32768, or when
// the in-place form failed.
class CCanvasSizeCommand final : public IDocumentCommand {
 public:
  CCanvasSizeCommand(int32_t width, int32_t height, uint8_t anchor, bool keepAttributes)
      : width_(width), height_(height), anchor_(anchor), keepAttributes_(keepAttributes) {}
  static std::unique_ptr<IDocumentCommand> FromPacket(std::span<const uint8_t> bytes);
  bool Run(const TDocumentParts& doc, const TCommandContext& context) override;
  bool ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                TCommandPacket& packet) const override;
  uint32_t Changes() const override {
    return kChangesLayerList | kChangesLayerPixels | kChangesImage | kChangesCanvasSize;
  }

 private:
  int32_t width_, height_;
  uint8_t anchor_;
  bool keepAttributes_;
};

// The resolution: every layer and mask resampled by area ((2, 9)) or by
// 4 × 4 samples ((2, 3), replayed records only), with the question and
// paths of the canvas size (kind 51 keeps the old layer and mask
// managers). New masks that cannot be made count as new layers that cannot
// be made.
class CResampleCommand final : public IDocumentCommand {
 public:
  CResampleCommand(int32_t width, int32_t height, bool keepAttributes,
                   ImageCode code = ImageCode::kResample)
      : width_(width), height_(height), keepAttributes_(keepAttributes), code_(code) {}
  static std::unique_ptr<IDocumentCommand> FromPacket(std::span<const uint8_t> bytes,
                                                      ImageCode code);
  bool Run(const TDocumentParts& doc, const TCommandContext& context) override;
  bool ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                TCommandPacket& packet) const override;
  uint32_t Changes() const override {
    return kChangesLayerList | kChangesLayerPixels | kChangesImage | kChangesCanvasSize;
  }

 private:
  int32_t width_, height_;
  bool keepAttributes_;
  ImageCode code_;
};

// The canvas cropped to rect (x, y, w, h on the canvas) through new layers,
// recorded as (2, 6) with layerIndex and the rect, undone by kind 52. The
// crop of a size outside 1..32768 is refused; new layers that cannot be
// made are reported (TextId::WordCrop) and change nothing.
class CTrimImageCommand final : public IDocumentCommand {
 public:
  CTrimImageCommand(int32_t layerIndex, const TRectXYWH& rect)
      : layerIndex_(layerIndex), rect_(rect) {}
  static std::unique_ptr<IDocumentCommand> FromPacket(std::span<const uint8_t> bytes);
  bool Run(const TDocumentParts& doc, const TCommandContext& context) override;
  bool ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                TCommandPacket& packet) const override;
  uint32_t Changes() const override {
    return kChangesLayerList | kChangesLayerPixels | kChangesImage | kChangesCanvasSize;
  }

 private:
  int32_t layerIndex_;
  TRectXYWH rect_;
};

}  // namespace kp
