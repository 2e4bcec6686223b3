// TPaperTransformCommands: the flips, inversions and turns of a layer, of a
// layer inside a mask and of the whole image; the free rotation and the scale
// of a layer; the quarter turn of the image; clearing a layer. A family of
// the document's commands: TPaper (document/paper.h) inherits it, and its
// bodies work on the paper's members.
#pragma once

#include <cstdint>
#include <memory>

#include "document/command_context.h"
#include "document/paper_types.h"
#include "raster/fixed_function.h"

namespace kp {

class CEventMngr;
class CLayerData;
class CUndoData;
class TFlowImage;
class TPaper;

// The undo record (kind 36) of a layer replaced by now at index, holding the
// former layer; old moves in only once the record exists (it throws
// std::bad_alloc otherwise).
std::unique_ptr<CUndoData> ReplacedLayerRecord(int32_t index, const CLayerData& now,
                                               std::unique_ptr<CLayerData>& old);

class TPaperTransformCommands {
 public:
  // The family of a paper seen only declared.
  static TPaperTransformCommands& Of(TPaper& paper);

  // A layer's block flipped, inverted or turned by half (kFlipHorizontal ..
  // kTurnHalf; kInvertAlpha too, neither recorded nor undoable): recorded as
  // (4, 32..35) and undone by the same transform. False for a bad index or a
  // command of no transform; a transform that fails warns and changes
  // nothing.
  bool TransformLayer(const TCommandContext& context, int32_t layerIndex, uint8_t command);
  bool FlipLayerHorizontal(const TCommandContext& context, int32_t layerIndex) {
    return TransformLayer(context, layerIndex, kFlipHorizontal);
  }
  bool FlipLayerVertical(const TCommandContext& context, int32_t layerIndex) {
    return TransformLayer(context, layerIndex, kFlipVertical);
  }
  bool InvertLayer(const TCommandContext& context, int32_t layerIndex) {
    return TransformLayer(context, layerIndex, kInvertColours);
  }
  bool RotateLayer180(const TCommandContext& context, int32_t layerIndex) {
    return TransformLayer(context, layerIndex, kTurnHalf);
  }
  // The same transform on the part of the layer under a mask (negative: the
  // current one): the content bounds of the mask (within the block) are
  // transformed in the work image and blended back into the layer by the
  // mask's values, the alpha too with replaceAlpha. Recorded as (4, 48..51)
  // with the mask index and the flag, undone by the saved tiles. A mask
  // without content transforms the whole layer. Needs the work image.
  bool TransformLayerInMask(const TCommandContext& context, int32_t layerIndex, int32_t maskIndex,
                            uint8_t command, bool replaceAlpha);
  // With the current mask; the alpha is replaced unless the layer protects
  // its transparency.
  bool FlipLayerHorizontalInMask(const TCommandContext& context, int32_t layerIndex) {
    return TransformLayerInCurrentMask(context, layerIndex, kFlipHorizontal);
  }
  bool FlipLayerVerticalInMask(const TCommandContext& context, int32_t layerIndex) {
    return TransformLayerInCurrentMask(context, layerIndex, kFlipVertical);
  }
  bool InvertLayerInMask(const TCommandContext& context, int32_t layerIndex) {
    return TransformLayerInCurrentMask(context, layerIndex, kInvertColours);
  }
  bool RotateLayer180InMask(const TCommandContext& context, int32_t layerIndex) {
    return TransformLayerInCurrentMask(context, layerIndex, kTurnHalf);
  }
  // A new layer in the layer's place: turned by 90 degrees, rotated by an
  // angle (bilinear) or scaled to a size, then trimmed. Recorded as (4, 36 or
  // 37), (4, 38) with the angle's float bits and (4, 39) with the size; the
  // old layer goes to an undo record of kind 36 (undo puts that very object
  // back). False, nothing changed, when the new layer cannot be made, for an
  // angle that is not finite or a size outside 1..32768.
  bool RotateLayer90(const TCommandContext& context, int32_t layerIndex, bool clockwise);
  bool RotateLayer(const TCommandContext& context, int32_t layerIndex, float degrees);
  bool ScaleLayer(const TCommandContext& context, int32_t layerIndex, int32_t width,
                  int32_t height);
  // kImageFlipHorizontal .. kImageTurnHalf on every visible layer, recorded
  // as (2, 16..19) and undone on exactly those layers (kinds 12..15 with
  // their serial ids); on every layer, (2, 32..35). A layer that fails
  // takes the layers done back with it: all or nothing. With no layer to
  // change (every layer hidden) false: nothing recorded or registered.
  bool TransformVisibleLayers(const TCommandContext& context, uint8_t command);
  bool TransformAllLayers(const TCommandContext& context, uint8_t command);
  // The image commands: on the visible layers or on all, recorded.
  bool FlipImageHorizontal(TFlowImage* flow, bool allLayers) {
    return TransformImage(flow, kImageFlipHorizontal, allLayers);
  }
  bool FlipImageVertical(TFlowImage* flow, bool allLayers) {
    return TransformImage(flow, kImageFlipVertical, allLayers);
  }
  bool InvertImage(TFlowImage* flow, bool allLayers) {
    return TransformImage(flow, kImageInvertColours, allLayers);
  }
  bool RotateImage180(TFlowImage* flow, bool allLayers) {
    return TransformImage(flow, kImageTurnHalf, allLayers);
  }
  // The canvas and every layer turned by 90 degrees (masks stay as they
  // are). Every turned block is made before any is put in: a failure
  // changes nothing. No record, no undo.
  bool TurnImageQuarter(bool clockwise);
  // TurnImageQuarter recorded as (2, 4) or (2, 5) with an undo record of
  // kind 49.
  bool RotateImage90(const TCommandContext& context, bool clockwise);
  // The older stream's fill of a layer with a colour: with alpha layers and
  // a current stroke that keeps alpha (the window's own stroke while an
  // older stream plays), only R, G, B change; otherwise the colour at alpha
  // 255. The work image is loaded again from the block.
  bool FillLayerColor(TFlowImage& flow, int32_t layerIndex, uint32_t colour);
  // The layer's colour becomes its row's neutral colour and its alpha 0
  // (255 without alpha layers); recorded as (4, 2), undone by the saved
  // tiles.
  bool ClearLayer(const TCommandContext& context, int32_t layerIndex);

 protected:
  TPaperTransformCommands() = default;
  ~TPaperTransformCommands() = default;

  // The layer at index replaced by the one make builds (kind 36; a null
  // one refuses the command), the step written by record.
  bool ReplaceLayerRecorded(const TCommandContext& context, int32_t layerIndex,
                            const TFixedFunction<std::unique_ptr<CLayerData>()>& make,
                            const TFixedFunction<bool(CEventMngr&)>& recordStep);

 private:
  TPaper& Paper();
  bool TransformLayerInCurrentMask(const TCommandContext& context, int32_t layerIndex,
                                   uint8_t command);
  bool TransformImage(TFlowImage* flow, uint8_t command, bool allLayers);
  bool TransformLayers(const TCommandContext& context, uint8_t command, bool visibleOnly);
  // What a quarter turn of the image replaced, to put back.
  struct TTurnedImage;
  bool TurnImageKeeping(bool clockwise, TTurnedImage* replaced);
  void RestoreTurnedImage(TTurnedImage& replaced);
};

}  // namespace kp
