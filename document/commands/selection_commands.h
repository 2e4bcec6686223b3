// TPaperSelectionCommands: the document's selection commands (the shapes,
// select all, cancel, invert, the two flags, moving, growing and shrinking,
// a layer from the selection, the colour range). TPaper is one; the
// commands work on its members.
#pragma once

#include <cstdint>
#include <span>

#include "document/command_context.h"
#include "raster/fixed_function.h"
#include "raster/geometry.h"

namespace kp {

class CEventMngr;
class TChannel;
class TPaper;
class TStroke;
struct TColorRangeEntry;
struct TColorRangeParams;

class TPaperSelectionCommands {
 public:
  // The family of a paper seen only declared.
  static TPaperSelectionCommands& Of(TPaper& paper);

  // ---- the selection (the current mask) ----
  // Sets selection use and outline display, rebuilds the outline over the
  // canvas and invalidates the window (no event, no undo).
  void SetSelectionFlags(bool enabled, bool outlineShown);

  // ---- selection commands ----
  // Each changes the current mask (or the one at maskIndex, −1 the current)
  // and, recorded, writes its mask packet (10, code) and registers the
  // former mask (kind 56) after the change. Refused checks return false
  // with nothing changed.
  // The shapes are filled into the work channel (anti-aliased, the stroke's
  // opacity taken as 1 meanwhile) over the layer's block and combined into
  // the current mask by the mode (kCombine*); (10, 16), (10, 18), (10, 19).
  // A polygon needs 3 points. The ellipse's option (the edge slopes follow
  // the whole ellipse) is 1 when recorded: its packet does not carry it.
  bool SelectRect(const TCommandContext& context, int32_t layerIndex, const TPoint& corner1,
                  const TPoint& corner2, uint8_t mode);
  bool SelectPolygon(const TCommandContext& context, int32_t layerIndex, const TPoint* points,
                     int32_t count, uint8_t mode);
  bool SelectEllipse(const TCommandContext& context, int32_t layerIndex, uint8_t option,
                     const TPoint& corner1, const TPoint& corner2, uint8_t mode);
  // The layer's whole block (beyond the canvas too); (10, 20).
  bool SelectAll(const TCommandContext& context, int32_t layerIndex);
  // The current mask replaced by an empty one of its name; (10, 1). Run
  // without recording (playback) it discards the undo history, as it does
  // when the mask cannot be replaced.
  bool CancelSelection(const TCommandContext& context, int32_t layerIndex);
  // In place (kind 59) or into a channel that covers the canvas (kind 56);
  // (10, 3).
  bool InvertSelection(const TCommandContext& context, int32_t layerIndex);
  // Set the flag of the current mask's document; recorded (also without a
  // mask) as (10, 13) / (10, 14) with the new and the old flag pair
  // (enabled × 65536 + outline), kind 61. Return the flag.
  bool SetShowSelectionOutline(bool value, bool record);
  bool SetSelectionEnabled(bool value, bool record);
  // The two selection flags, without recording.
  void SetSelectionEnabled(bool value);
  void SetShowSelectionOutline(bool value);
  // Moves the current mask's content by offset on the canvas; (10, 8), kind
  // 60. Nothing for (0, 0).
  bool OffsetMask(const TPoint& offset, bool record);
  // Grows or shrinks the mask by one pixel (3 × 3); the channel grows by a
  // pixel on each side the content touches, which keeps its place;
  // (10, 10) with 1 and grow.
  bool InflateMaskOnePixel(const TCommandContext& context, int32_t layerIndex, int32_t maskIndex,
                           bool grow);
  // The same keeping the channel's size and offset; (10, 10) with 0.
  bool InflateMaskOnePixelInPlace(const TCommandContext& context, int32_t layerIndex, bool grow,
                                  int32_t maskIndex);
  // A new layer above holding the selected part of the layer; unless
  // keepSource, the part is cut out of the layer by the erase mode (0 as a
  // cut, 1 scaled). The new layer is in the list before the source is cut,
  // and a failure leaves both as they were. (10, 11) for erase mode 0,
  // (10, 24) with the erase mode and the keep flag; kind 37.
  bool LayerFromSelection(const TCommandContext& context, int32_t layerIndex, int32_t maskIndex,
                          uint8_t eraseMode, bool keepSource);
  // The selected part of the layer goes to the clipboard (through the
  // window) and is cut out of the layer as erase mode 0 does; (4, 9) with
  // the mask index, alpha kind 16 over the block. Needs selection use on and
  // a mask that meets the layer's block. A replay (a context that does not
  // record) cuts without the clipboard: the record's result must not depend on it.
  bool CutSelection(const TCommandContext& context, int32_t layerIndex, int32_t maskIndex);
  // Grows or shrinks the mask by n = 1..32 pixels over an octagon
  // (document/mask_expand.h); option only travels in the packet. (10, 25)
  // / (10, 26) with 0 and option × 65536 + n.
  bool ExpandMaskBy(int32_t layerIndex, int32_t maskIndex, bool record, uint16_t option,
                    int32_t n);
  bool ShrinkMaskBy(int32_t layerIndex, int32_t maskIndex, bool record, uint16_t option,
                    int32_t n);
  // The mask at maskIndex replaced by a built channel placed at offset.
  bool ApplyMaskChannel(const TChannel& channel, int32_t layerIndex, bool record,
                        const TPoint& offset, uint16_t option, int32_t n, int32_t maskIndex,
                        bool expand);
  // The colour-range selection of the layer (target 0) or the displayed
  // image (target 1) inside the current selection, at full resolution
  // (document/color_mask.h); nothing selected changes nothing (true).
  // False for values that cannot be applied.
  bool ApplyColorRange(const TCommandContext& context, int32_t layerIndex,
                       std::span<const TColorRangeEntry> list, const TColorRangeParams& params,
                       int32_t maskIndex);
  // The built channel becomes the mask (at the canvas origin for target 1,
  // placed like the layer's block for target 0); recorded as (0, 136) with
  // the parameter record and the list, then (13, 32) with the channel.
  bool CommitColorRange(const TChannel& channel, int32_t layerIndex, bool record,
                        std::span<const TColorRangeEntry> list, const TColorRangeParams& params,
                        int32_t maskIndex);

 protected:
  TPaperSelectionCommands() = default;
  ~TPaperSelectionCommands() = default;

 private:
  TPaper& Paper();
  // The shape selections' common body: fill writes the shape into the
  // channel and gives the rows it filled.
  bool SelectShape(const TCommandContext& context, int32_t layerIndex, uint8_t mode,
                   const TFixedFunction<bool(CEventMngr&, int32_t)>& recordStep,
                   const TFixedFunction<int32_t(TStroke&, TChannel&, TRectXYWH&)>& fill);
  bool SetSelectionFlag(bool enabledFlag, bool value, bool record);
  bool InflateMask(int32_t layerIndex, int32_t maskIndex, bool grow, bool inPlace, bool record);
  bool ResizeMaskBy(int32_t layerIndex, int32_t maskIndex, bool record, uint16_t option,
                    int32_t n, bool expand);
};

}  // namespace kp
