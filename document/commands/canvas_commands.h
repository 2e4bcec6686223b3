// TPaperCanvasCommands: the canvas size around an anchor, the crop and the
// resolution, each through whole new layer (and mask) managers kept for
// undo, with the in-place forms for runs without undo and the older
// stream's direct forms. A family of the document's commands: TPaper
// (document/paper.h) inherits it, and its bodies work on the paper's
// members.
#pragma once

#include <cstdint>
#include <memory>

#include "document/command_context.h"
#include "events/packet_codes.h"
#include "raster/fixed_function.h"
#include "raster/geometry.h"

namespace kp {

class CEventMngr;
class CLayerMngr;
class CMaskMngr;
class CUndoData;
class TFlowImage;
class TPaper;

class TPaperCanvasCommands {
 public:
  // The family of a paper seen only declared.
  static TPaperCanvasCommands& Of(TPaper& paper);

  // The paper takes the manager (which holds the old one afterwards), the
  // undo manager follows, the canvas takes the size; false when the canvas
  // image cannot be had (the caller swaps back).
  bool SwapLayerManager(int32_t width, int32_t height, std::unique_ptr<CLayerMngr>& manager);
  // The paper takes the mask manager (which holds the old one afterwards);
  // thumbnails renewed, the outline rebuilt when the old one had one.
  void SwapMaskManager(int32_t width, int32_t height, std::unique_ptr<CMaskMngr>& manager);
  // The outline of the current mask rebuilt over the canvas when it is
  // built; whether it was.
  bool RebuildOutline();
  // Every mask's offset −= offset (the canvas origin moved by offset), then
  // the outline; false without masks.
  bool OffsetMasks(const TPoint& offset);
  // The canvas cropped to rect (x, y, w, h on the canvas) through new
  // layers, recorded as (2, 6) with layerIndex and the rect, undone by kind
  // 52. The crop of a size outside 1..32768 is refused; new layers that
  // cannot be made are reported (TextId::WordCrop) and change nothing.
  bool TrimImage(const TCommandContext& context, int32_t layerIndex, const TRectXYWH& rect);
  // The canvas size around an anchor, recorded as (2, 2). With record and
  // undo the layers are rebuilt into a new manager that keeps every pixel
  // (kind 50 keeps the old one); when that cannot be made the user is asked
  // to go on without undo (OK: in place, the history cleared; Cancel:
  // nothing, no packet). Without record or undo: in place, the history
  // cleared. False when nothing changed, for a size outside 1..32768, or
  // when the in-place form failed.
  bool ChangeCanvasSize(const TCommandContext& context, int32_t width, int32_t height,
                        uint8_t anchor, bool keepAttributes);
  // The canvas size in place: each block grows to hold the new canvas (no
  // pixel is lost). A block that cannot grow leaves every layer at the old
  // canvas (the grown blocks keep their pixels) and the failure reported.
  bool ResizeCanvasInPlace(TFlowImage* flow, const TRasterSize& newSize, uint8_t anchor,
                           bool keepAttributes);
  // The resolution: every layer and mask resampled by area (ResampleImage,
  // (2, 9)) or by 4 × 4 samples (ResampleImageSampled, (2, 3), replayed
  // records only), with the question and paths of ChangeCanvasSize (kind 51
  // keeps the old layer and mask managers). New masks that cannot be made
  // count as new layers that cannot be made.
  bool ResampleImage(const TCommandContext& context, int32_t width, int32_t height,
                     bool keepAttributes) {
    return Resample(context, width, height, keepAttributes, ImageCode::kResample);
  }
  bool ResampleImageSampled(const TCommandContext& context, int32_t width, int32_t height,
                            bool keepAttributes) {
    return Resample(context, width, height, keepAttributes, ImageCode::kResampleSampled);
  }
  // Every layer's block resampled in its place (kResampleSampled or
  // kResampleArea). A layer whose new block cannot be had ends the walk:
  // the canvas and every window then take the smaller of the old and new
  // size on each side (which every block holds, resampled or not) and the
  // failure is reported.
  bool ResampleLayersInPlace(TFlowImage* flow, const TRasterSize& newSize, int32_t method,
                             bool keepAttributes);
  // The older stream's forms: each block becomes one of the new size, the
  // old canvas at the anchor (pixels outside the new canvas lost), or the
  // old block resampled by 4 × 4 samples; failures as ResampleLayersInPlace.
  bool ChangeCanvasSizeDirect(TFlowImage* flow, int32_t width, int32_t height, uint8_t anchor);
  bool ResampleImageDirect(TFlowImage* flow, int32_t width, int32_t height);

 protected:
  TPaperCanvasCommands() = default;
  ~TPaperCanvasCommands() = default;

 private:
  TPaper& Paper();
  bool Resample(const TCommandContext& context, int32_t width, int32_t height, bool keepAttributes,
                ImageCode code);
  // Asks whether to run without undo; true for OK.
  bool AskRunWithoutUndo();
  // A command of a whole new manager: the swap, the registration after it
  // and the swap back (kinds 50, 51, 52).
  bool RunManagerCommand(const TCommandContext& context,
                         const TFixedFunction<bool(CEventMngr&)>& recordStep,
                         std::unique_ptr<CLayerMngr>& layers, std::unique_ptr<CMaskMngr>* masks,
                         const TRasterSize& size, const TPoint& maskOffset,
                         const TFixedFunction<std::unique_ptr<CUndoData>()>& makeRecord);
  // After a layer walk that stopped part-way: the canvas and every window at
  // the smaller of the two sizes on each side.
  void FitLayersToCommonSize(TFlowImage* flow, const TRasterSize& oldSize,
                             const TRasterSize& newSize);
  // After an in-place canvas change: canvas, thumbnails, panels.
  void FinishCanvasChange(TFlowImage* flow, const TRasterSize& size);
};

}  // namespace kp
