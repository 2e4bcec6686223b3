// The commands of the layer list (new, delete, duplicate, move, rename, the
// merges, trim, the pastes) and of the layers' attributes and visibility;
// TPaper inherits them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "document/command_context.h"
#include "document/paper_types.h"
#include "events/packet_codes.h"
#include "raster/fixed_function.h"
#include "raster/geometry.h"

namespace kp {

class CLayerData;
class TFlowImage;
class TMTC;
class TPaper;
struct SLayerAttr;

class TPaperLayerCommands {
 public:
  // The family of a paper seen only declared.
  static TPaperLayerCommands& Of(TPaper& paper);

  // ---- the layer list ----
  // Every command here takes its context (the window's work image, which may
  // be null, and whether it records), runs through RunRecorded when it records
  // (its packet, then its undo record) and returns whether the document
  // changed. A refused check changes nothing, records nothing, shows nothing.
  //
  // value −1 toggles, 0 clears, above 0 sets; the current stroke keeps
  // alpha to match. (4, 20), attribute kind 26.
  bool SetProtectAlpha(int32_t layerIndex, int32_t value, bool record);
  // A canvas-size layer above the current one (NewBlankLayer).
  bool NewLayerAbove(const TCommandContext& context, uint32_t blendRow);
  // (4, 0), kind 27: a transparent layer of the row's neutral colour.
  bool NewBlankLayer(const TCommandContext& context, int32_t position, int32_t width,
                     int32_t height, uint32_t blendRow, uint8_t density, bool visible);
  // (4, 11), kind 27: a layer filled with colour (alpha in the top byte),
  // named name unless it is empty. Tests the row only.
  bool NewLayer(const TCommandContext& context, int32_t position, int32_t width, int32_t height,
                uint32_t blendRow, uint8_t density, uint32_t colour, const std::string& name,
                bool visible);
  // (4, 1), kind 28.
  bool DeleteLayer(const TCommandContext& context, int32_t layerIndex);
  // DeleteGroupBase for a layer with group members above it, else DeleteLayer.
  bool DeleteCurrentLayerOrBase(const TCommandContext& context, int32_t layerIndex);
  // (4, 3), kind 29: a copy above the layer.
  bool DuplicateLayer(const TCommandContext& context, int32_t layerIndex);
  // (4, 4), kind 31. The target is clamped into the list (the packet
  // carries the clamped place); a target that comes to the layer's own
  // position is refused.
  bool MoveLayerTo(const TCommandContext& context, int32_t layerIndex, int32_t target);
  // (4, 19), kind 25.
  bool RenameLayer(const TCommandContext& context, int32_t layerIndex, const std::string& name);
  // (2, 10), kind 33: the visible layers merged into one at the bottom.
  // Kind 0 composites and makes the result opaque; others merge by blend
  // mode with the flags.
  bool MergeVisibleLayers(const TCommandContext& context, int32_t kind, uint32_t flags);
  // (4, 5) and (4, 10), kind 32: the layer merged into the one below.
  bool BindLower(const TCommandContext& context, int32_t layerIndex);
  bool MergeDown(const TCommandContext& context, int32_t layerIndex, uint32_t flags);
  // (4, 8), kind 36: the layer rebuilt with a block of the canvas size.
  bool TrimLayerToCanvas(const TCommandContext& context, int32_t layerIndex);
  // (12, 1), kind 30: a picture as a new layer at the top, at least the
  // canvas's size, the picture at the block's origin. Attributes that came
  // with it (a copied layer's record, document/layer_attr.h) size the block
  // to hold the layer's window and are applied with the name; attributes
  // that would give a block side outside 1..32768 or that carry a negative
  // window origin are ignored (and so is the name). The packet carries the
  // picture, and the attributes and name when they were used.
  bool PasteAsNewLayer(const TCommandContext& context, const TMTC& picture,
                       const SLayerAttr* attributes, const std::string& name);
  // (12, 0), kind 5 over the pasted rect: the picture at the block's origin,
  // cut to the block; the attributes and name applied when given (they are
  // not part of the undo record).
  bool PasteIntoLayer(const TCommandContext& context, int32_t layerIndex, const TMTC& picture,
                      const SLayerAttr* attributes, const std::string& name);
  // The older player's commands (never recorded).
  bool AppendClearedLayer(TFlowImage* flow, uint32_t blendRow);
  bool DeleteLayerQuiet(TFlowImage* flow, int32_t layerIndex) {
    return DeleteLayer(TCommandContext::Replay(flow), layerIndex);
  }
  bool AppendLayerCopy(TFlowImage* flow, int32_t layerIndex);
  // The layer at position takes the link level of the layer above when the
  // one below has a smaller level than that.
  void AdoptLinkLevel(int32_t position);

  // ---- layer attributes and visibility ----
  // (4, 17), kind 18 (19 for the base of a link group).
  bool SetLayerDensity(int32_t layerIndex, uint8_t density, bool record);
  void SetDensityQuiet(int32_t layerIndex, uint8_t density);
  // (4, 16), kind 21.
  bool SetLayerBlendMode(int32_t layerIndex, uint32_t blendRow, bool record);
  // (4, 21), kind 20.
  bool SetLayerDither(int32_t layerIndex, bool enabled, uint8_t amount, bool record);
  // (4, 18), kind 22; true, nothing recorded, when the flag already has the
  // value.
  bool SetLayerVisible(int32_t layerIndex, bool visible, bool record);
  bool SetLayerOrGroupVisible(int32_t layerIndex, bool visible, bool record);
  // (5, 16), kind 48.
  bool SetLinkGroupVisible(int32_t layerIndex, int32_t count, bool visible, bool record);
  // (2, 25), kind 45.
  bool ShowOnlyLayer(int32_t layerIndex, bool record);
  // (2, 24), kind 46.
  bool SetAllLayersVisible(int32_t layerIndex, bool visible, bool record);
  // (2, 26), kind 47.
  void InvertLayersVisibility(int32_t layerIndex, bool record);

 protected:
  TPaperLayerCommands() = default;
  ~TPaperLayerCommands() = default;

  // After a layer-list change: the layer selected, the canvas recomposed,
  // thumbnails and panels.
  void FinishListChange(TFlowImage* flow, int32_t layerIndex);
  // The layer that layers are merged into: bounds' size (l, t, r, b, canvas
  // coordinates) and place, cleared to neutral, blend row 3 after its
  // set-up with base's, base's name. Null when it is larger than a layer can
  // be or its memory cannot be had.
  std::unique_ptr<CLayerData> NewMergeTarget(int32_t index, const TRectLTRB& bounds,
                                             const CLayerData& base);

 private:
  TPaper& Paper();

  // A command that inserts one layer (at: where its Apply put it): a list
  // record of the kind registered after the insertion, naming the layer
  // current before it (and the name counters, when the command numbers the
  // new layer's name); refused, the layer is taken out again.
  void UndoInsertedLayerAfterApply(TRecordedCommand& run, uint8_t kind, const int32_t& at,
                                   int32_t currentBefore, int32_t serialBefore,
                                   std::optional<int32_t> counterBefore);
  // Takes the inserted layer out; the current layer and the name counter
  // (when given) as they were before.
  void TakeBackInsertedLayer(int32_t at, int32_t currentBefore,
                             std::optional<int32_t> counterBefore);
  bool NewLayerOf(const TCommandContext& context, int32_t position, int32_t width, int32_t height,
                  uint32_t blendRow, uint8_t density, const uint32_t* colour,
                  const std::string& name, bool visible);
  bool MergeDownWith(const TCommandContext& context, int32_t layerIndex, uint32_t flags,
                     bool withFlags);
  bool VisibilityCommand(int32_t layerIndex, ImageCode code, uint8_t kind, int32_t value,
                         const TFixedFunction<bool()>& change, bool record);
};

}  // namespace kp
