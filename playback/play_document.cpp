// The player's handlers of the document's packets: image-wide commands,
// layers, link groups, fills, masks and selections, images, coverage and
// the filters. Each checks its block against the packet and the document,
// then calls the operation that recorded it with recording off.
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <iterator>
#include <optional>

#include "document/color_mask.h"
#include "document/command_context.h"
#include "document/commands/canvas_commands.h"
#include "document/commands/fill_commands.h"
#include "document/commands/layer_commands.h"
#include "document/commands/link_commands.h"
#include "document/commands/mask_commands.h"
#include "document/commands/move_commands.h"
#include "document/commands/selection_commands.h"
#include "document/commands/transform_commands.h"
#include "document/document_builder.h"
#include "document/document_work.h"
#include "document/draw_window.h"
#include "document/flow_image.h"
#include "document/layer.h"
#include "document/layer_attr.h"
#include "document/mask.h"
#include "document/maskmngr.h"
#include "document/paper_handle.h"
#include "document/paper_state.h"
#include "events/event_mngr.h"
#include "events/pack_codec.h"
#include "events/packet_codecs.h"
#include "events/packet_codecs_filter.h"
#include "events/packet_codecs_layer.h"
#include "events/packet_codecs_mask.h"
#include "events/packet_codecs_pixels.h"
#include "filters/filter_commands.h"
#include "filters/floor.h"
#include "filters/old_filters.h"
#include "filters/params.h"
#include "paint/drawing_context.h"
#include "paint/paint_document.h"
#include "paint/stroke.h"
#include "playback/event_player.h"
#include "playback/play_body.h"
#include "raster/codepage.h"
#include "raster/dib.h"
#include "raster/prompter.h"
#include "raster/texts.h"

namespace kp {
namespace {

// A name from its payload bytes: up to the first zero, in the build's code
// page.
std::string PacketNameText(std::span<const uint8_t> name) {
  // A name field may be padded. With no zero in it, find gives npos and substr takes the whole
  // field; a zero in the first byte gives an empty name. The view points into the packet's bytes,
  // so it serves only until the conversion returns.
  std::string_view raw(reinterpret_cast<const char*>(name.data()), name.size());
  return CodePageToUtf8(raw.substr(0, raw.find('\0')));
}

// The mask transforms' command of (4,32..35) and (4,48..51).
uint8_t TransformOf(uint8_t offset) {
  // The table follows the order of the transform codes: offset 0 is the horizontal flip, 1 the
  // vertical, 2 the half turn. Offset 3, like any larger one, falls through to inverting the
  // colours, so callers must pass only the distance from the first code of a run of four.
  constexpr uint8_t kByOffset[] = {kFlipHorizontal, kFlipVertical, kTurnHalf};
  return offset < std::size(kByOffset) ? kByOffset[offset] : kInvertColours;
}

// A packet's fields from its bytes; false for bytes its codec refuses.
template <class Packet>
bool Decoded(std::span<const uint8_t> bytes, Packet& packet) {
  // The packet's fields count only when this is true, which is why the handlers test it first and
  // let && or || keep the layer checks from reading a refused packet.
  return Packet::Decode(bytes, packet) == PacketDecode::kOk;
}

// The layer of a filter packet of words; -1 for bytes its codec refuses.
template <class Packet>
int32_t FilterLayerOf(std::span<const uint8_t> bytes) {
  // The layer is widened to a signed int so that -1 can stand apart from a real index;
  // PlayFilterPacket tests for a negative result before it asks ValidLayer.
  Packet p;
  return Packet::Decode(bytes, p) == PacketDecode::kOk ? int32_t(p.layer) : -1;
}

}  // namespace

// ---- category 2 ----------------------------------------------------------------------

bool CEventPlayer::PlayImageCommand(ImageCode code, const TBody& body) {
  TFlowImage* flow = flow_;
  // The replay context goes to the commands that take one. Commands without a context parameter,
  // such as the visibility ones, get a closing false instead.
  const TCommandContext replay = TCommandContext::Replay(flow);
  const std::span<const uint8_t> bytes(body.bytes);
  // Shared by the commands that can alter the canvas measurements: canvas size, both resamplings,
  // the quarter turns and the trim. In these cases the hints are raised once the packet is decoded
  // and before the command runs, so they stay set even when the command then answers false.
  constexpr uint8_t kResized = kHintLayerList | kHintLayerPixels | kHintImage | kHintCanvasSize;
  switch (code) {
    case ImageCode::kNewCanvasSimple: {
      SNewCanvasSimplePacket p;
      if (!Decoded(bytes, p)) return false;
      changeHints_ |= 0xFF;
      // This short form has no resolution or background fields. Its fixed 350 stands where
      // kNewCanvas passes the packet's resolution, and the two false values equal a kNewCanvas
      // packet whose hasBackground and opaqueLayer are both nonzero.
      return IDocumentBuilder::Of(paper_).InitCanvas(
          "", flow, p.canvasWidth, p.canvasHeight, p.layerWidth, p.layerHeight, 350, false, false);
    }
    case ImageCode::kNewCanvas: {
      SNewCanvasPacket p;
      if (!Decoded(bytes, p)) return false;
      changeHints_ |= 0xFF;
      // The last two arguments are the packet's flags turned round: hasBackground 0 passes true,
      // hasBackground 1 passes false, and opaqueLayer likewise. Dropping the comparison with 0
      // would swap the meaning of both.
      return IDocumentBuilder::Of(paper_).InitCanvas("", flow, p.canvasWidth, p.canvasHeight,
                                                     p.layerWidth, p.layerHeight, p.resolution,
                                                     p.hasBackground == 0, p.opaqueLayer == 0);
    }
    case ImageCode::kBackgroundColour: {
      SImageBackgroundPacket p;
      if (!Decoded(bytes, p)) return false;
      changeHints_ |= kHintImage;
      // The mask drops the top byte and keeps the 24 colour bits: 0xFF102030 is passed on as
      // 0x102030.
      return IDocumentBuilder::Of(paper_).ChangeBackgroundColor(p.colour & 0xFFFFFF, false);
    }
    case ImageCode::kCanvasSize: {
      SCanvasSizePacket p;
      if (!Decoded(bytes, p)) return false;
      changeHints_ |= kResized;
      return TPaperCanvasCommands::Of(paper_).ChangeCanvasSize(replay, p.width, p.height, p.anchor,
                                                               p.mode != 0);
    }
    case ImageCode::kResampleSampled:
    case ImageCode::kResample: {
      SResolutionPacket p;
      if (!Decoded(bytes, p)) return false;
      changeHints_ |= kResized;
      // Both resampling codes share one packet layout and one reading of mode, where any nonzero
      // value counts as true; the code alone picks the command.
      const bool keep = p.mode != 0;
      return code == ImageCode::kResampleSampled
                 ? TPaperCanvasCommands::Of(paper_).ResampleImageSampled(replay, p.width, p.height,
                                                                         keep)
                 : TPaperCanvasCommands::Of(paper_).ResampleImage(replay, p.width, p.height, keep);
    }
    case ImageCode::kRotateClockwise:
    case ImageCode::kRotateCounterClockwise: {
      // The packet has no fields to use, but it is still decoded so that a block its codec refuses
      // stops here, before the hints or the image are touched.
      SEmptyPacket p;
      if (!Decoded(bytes, p)) return false;
      changeHints_ |= kResized;
      return TPaperTransformCommands::Of(paper_).RotateImage90(replay,
                                                               code == ImageCode::kRotateClockwise);
    }
    case ImageCode::kTrim: {
      STrimImagePacket p;
      if (!Decoded(bytes, p)) return false;
      changeHints_ |= kResized;
      return TPaperCanvasCommands::Of(paper_).TrimImage(replay, p.layer,
                                                        TRectXYWH{p.x, p.y, p.width, p.height});
    }
    case ImageCode::kMergeVisible: {
      SMergeVisiblePacket p;
      if (!Decoded(bytes, p)) return false;
      changeHints_ |= kHintLayerList | kHintLayerPixels | kHintImage;
      return TPaperLayerCommands::Of(paper_).MergeVisibleLayers(replay, p.kind, p.value);
    }
    case ImageCode::kVisibleFlipHorizontal:
    case ImageCode::kVisibleFlipVertical:
    case ImageCode::kVisibleTurnHalf:
    case ImageCode::kVisibleInvertColours: {
      SEmptyPacket p;
      if (!Decoded(bytes, p)) return false;
      changeHints_ |= kHintLayerList | kHintLayerPixels | kHintImage;
      // Records of a turn or flip while every layer was hidden (the command
      // is refused now) turned nothing: they play as nothing.
      if (TPaperState::Of(paper_).VisibleLayerCount() == 0) return true;
      // The four codes of this group must stay consecutive and in the order of TransformOf's
      // table, since only the distance from the first one is used: kVisibleTurnHalf gives 2 and so
      // kTurnHalf.
      const uint8_t offset =
          CodeByte(code) - CodeByte(ImageCode::kVisibleFlipHorizontal);
      // The commands that work on several layers take the single-layer transform number plus 5.
      // PlayLayerCommand passes the same TransformOf result without the 5, so the two forms must
      // not be mixed up.
      return TPaperTransformCommands::Of(paper_).TransformVisibleLayers(
          replay, uint8_t(TransformOf(offset) + 5));
    }
    case ImageCode::kFlipHorizontal:
    case ImageCode::kFlipVertical:
    case ImageCode::kTurnHalf:
    case ImageCode::kInvertColours: {
      SEmptyPacket p;
      if (!Decoded(bytes, p)) return false;
      changeHints_ |= kHintLayerList | kHintLayerPixels | kHintImage;
      // The same scheme as for the visible layers, counted from this group's own first code. There
      // is no test for hidden layers here, as this command is not limited to the visible ones.
      const uint8_t offset = CodeByte(code) - CodeByte(ImageCode::kFlipHorizontal);
      return TPaperTransformCommands::Of(paper_).TransformAllLayers(
          replay, uint8_t(TransformOf(offset) + 5));
    }
    case ImageCode::kShowAllLayers:
    case ImageCode::kShowOnlyLayer:
    case ImageCode::kInvertVisibility: {
      SVisibilityPacket p;
      if (!Decoded(bytes, p)) return false;
      const int32_t layer = p.layer;
      // The index is checked before the hints are raised, so a packet naming a layer the document
      // lacks changes nothing. The check covers the three codes alike.
      if (!ValidLayer(layer)) return false;
      changeHints_ |= kHintLayerList | kHintLayerPixels | kHintImage;
      if (code == ImageCode::kShowAllLayers)
        return TPaperLayerCommands::Of(paper_).SetAllLayersVisible(layer, p.value != 0, false);
      if (code == ImageCode::kShowOnlyLayer)
        return TPaperLayerCommands::Of(paper_).ShowOnlyLayer(layer, false);
      // The result of this call is not used, so once the layer index has passed, the inversion
      // counts as played.
      TPaperLayerCommands::Of(paper_).InvertLayersVisibility(layer, false);
      return true;
    }
    case ImageCode::kRecordingStart: {
      SEmptyPacket p;
      if (!Decoded(bytes, p)) return false;
      // A recording started inside the record: its definitions follow.
      knownNibs_.clear();
      // The nib and pattern caches are emptied together with the nib images, so that no later
      // stroke finds a definition left from before the restart.
      nibImages_.clear();
      knownPatterns_.clear();
      return true;
    }
    case ImageCode::kRecordingEnd: {
      SEmptyPacket p;
      if (!Decoded(bytes, p)) return false;
      // This only marks that the end record has been read; the document is left as it is.
      endRead_ = true;
      return true;
    }
    default: break;
  }
  // A code without a case comes here with nothing decoded and no hint raised.
  return false;
}

// ---- category 4 ----------------------------------------------------------------------

bool CEventPlayer::PlayNewLayer(bool blank, std::span<const uint8_t> bytes) {
  TFlowImage* flow = flow_;
  const TCommandContext replay = TCommandContext::Replay(flow);
  // Both layouts are declared, but only the one chosen by blank is decoded. Each later use has to
  // choose by blank again, because the other struct holds nothing from the packet.
  SInsertLayerPacket blankLayer;
  SNewLayerPacket filledLayer;
  if (blank ? !Decoded(bytes, blankLayer) : !Decoded(bytes, filledLayer)) return false;
  // The layer cached from (0,8) is the current one first.
  if (stateLayer_ >= 0 && stateLayer_ != TPaperState::Of(paper_).CurrentLayerIndex() &&
      ValidLayer(stateLayer_) && !IDocumentWork::Of(paper_).SelectLayer(flow, stateLayer_))
    return false;
  // The two layouts carry the same flag bits, so visibility and protection are read from one
  // variable from here on.
  const uint16_t flags = blank ? blankLayer.flags : filledLayer.flags;
  const bool visible = (flags & evp::insert_layer::kVisible) != 0;
  const bool ok = blank ? TPaperLayerCommands::Of(paper_).NewBlankLayer(
                              replay, blankLayer.position, blankLayer.width, blankLayer.height,
                              blankLayer.blendRow, blankLayer.density, visible)
                        : TPaperLayerCommands::Of(paper_).NewLayer(
                              replay, filledLayer.position, filledLayer.width, filledLayer.height,
                              filledLayer.blendRow, filledLayer.density, filledLayer.fillColour,
                              PacketNameText(filledLayer.name), visible);
  // The protection below is applied only after a successful insert; otherwise it would land on
  // whichever layer was current before.
  if (!ok) return false;
  const bool protect = (flags & evp::insert_layer::kProtected) != 0;
  // Protection lives in two places, the stroke and the layer. The stroke gets it first, because
  // the plot procedures are selected for the stroke as it stands at that call; setting it
  // afterwards would leave the selection made with the former value.
  stroke_->SetKeepAlpha(protect);
  PaintDocumentOf(paper_).DrawingContext().SelectStrokePlotProcs(*stroke_);
  // The current layer is taken to be the one just inserted. The flag is written in both cases, so
  // an unprotected packet clears it rather than leaving what the layer had.
  if (CLayerData* layer = TPaperState::Of(paper_).CurrentLayer())
    layer->ProtectAlpha = protect ? 1 : 0;
  changeHints_ |= kHintCurrentLayer;
  return true;
}

// Works in two stages. The first switch handles the codes with a packet layout of their own and
// returns from each; whatever is left is decoded as a layer and one value, and the second switch
// gives that value its meaning. A new code with its own layout belongs in the first switch, or its
// bytes would be read as SLayerValuePacket.
bool CEventPlayer::PlayLayerCommand(LayerCode code, const TBody& body) {
  const TCommandContext replay = TCommandContext::Replay(flow_);
  const std::span<const uint8_t> bytes(body.bytes);
  switch (code) {
    case LayerCode::kInsert:
    case LayerCode::kNew: return PlayNewLayer(code == LayerCode::kInsert, bytes);
    case LayerCode::kOffset:
    case LayerCode::kOffsetEnlarging: {
      SOffsetLayerPacket p;
      // The order of the two tests matters: p.layer is looked at only when the decoding succeeded.
      if (!Decoded(bytes, p) || !ValidLayer(p.layer)) return false;
      changeHints_ |= kHintLayerList;
      // The plain form takes just the offset. The enlarging form has two further fields that stand
      // on either side of the offset in the call, optionFlags before it and option after it.
      if (code == LayerCode::kOffset)
        return TPaperMoveCommands::Of(paper_).OffsetLayer(replay, p.layer, p.dx, p.dy);
      return TPaperMoveCommands::Of(paper_).OffsetLayerEnlarging(replay, p.layer, p.optionFlags,
                                                                 p.dx, p.dy, p.option);
    }
    case LayerCode::kOffsetWithMask:
    case LayerCode::kOffsetWithMaskEnlarging: {
      SOffsetLayerAndMaskPacket p;
      // Here the mask is checked and passed on as the codec delivers it, unlike kCutSelection
      // below, which turns the current-mask mark into -1 itself.
      if (!Decoded(bytes, p) || !ValidLayer(p.layer) || !ValidMaskOrCurrent(p.mask)) return false;
      changeHints_ |= kHintLayerList;
      const TPoint offset{p.dx, p.dy};
      if (code == LayerCode::kOffsetWithMask)
        return TPaperMoveCommands::Of(paper_).OffsetLayerAndMask(replay, p.layer, p.mask, offset);
      // Only the low byte of option reaches the command.
      return TPaperMoveCommands::Of(paper_).OffsetLayerAndMaskEnlarging(replay, p.layer, p.mask,
                                                                        uint8_t(p.option), offset);
    }
    case LayerCode::kMergeDown: {
      SMergeDownPacket p;
      if (!Decoded(bytes, p) || !ValidLayer(p.layer)) return false;
      changeHints_ |= kHintLayerList;
      return TPaperLayerCommands::Of(paper_).MergeDown(replay, p.layer, p.flags);
    }
    case LayerCode::kRotate: {
      SRotateLayerPacket p;
      if (!Decoded(bytes, p) || !ValidLayer(p.layer)) return false;
      changeHints_ |= kHintLayerList;
      return TPaperTransformCommands::Of(paper_).RotateLayer(replay, p.layer, p.angle);
    }
    case LayerCode::kScale: {
      SScaleLayerPacket p;
      if (!Decoded(bytes, p) || !ValidLayer(p.layer)) return false;
      changeHints_ |= kHintLayerList;
      return TPaperTransformCommands::Of(paper_).ScaleLayer(replay, p.layer, p.width, p.height);
    }
    case LayerCode::kMaskedFlipHorizontal:
    case LayerCode::kMaskedFlipVertical:
    case LayerCode::kMaskedTurnHalf:
    case LayerCode::kMaskedInvertColours: {
      SMaskedTransformPacket p;
      if (!Decoded(bytes, p) || !ValidLayer(p.layer) || !ValidMaskOrCurrent(p.mask)) return false;
      changeHints_ |= kHintLayerList;
      // As with the image-wide groups, the four masked codes must stay consecutive. The result is
      // used without the added 5, because this transform works on a single layer.
      const uint8_t offset = CodeByte(code) - CodeByte(LayerCode::kMaskedFlipHorizontal);
      return TPaperTransformCommands::Of(paper_).TransformLayerInMask(
          replay, p.layer, p.mask, TransformOf(offset), p.replaceAlpha != 0);
    }
    default: break;
  }
  // Any code not handled above is read with this layout, even one the second switch does not know;
  // such a code raises the layer list hint and then ends in the final false.
  SLayerValuePacket p;
  if (!Decoded(bytes, p) || !ValidLayer(p.layer)) return false;
  // What value means depends on the code: a mask index for kCutSelection, a target layer for
  // kMoveTo, an alpha for kFillAlpha. The other cases leave it unused.
  const int32_t index = p.layer, value = p.value;
  changeHints_ |= kHintLayerList;
  switch (code) {
    case LayerCode::kCutSelection: {
      // The field marks the current mask with 0xFFFF, while the commands expect -1, so 0xFFFF
      // becomes -1 and 2 stays 2. The conversion has to come before ValidMaskOrCurrent, which is
      // given the signed form.
      const int32_t mask = value == evp::kCurrentIndex ? -1 : value;
      if (!ValidMaskOrCurrent(mask)) return false;
      return TPaperSelectionCommands::Of(paper_).CutSelection(replay, index, mask);
    }
    case LayerCode::kDelete:
      return TPaperLayerCommands::Of(paper_).DeleteLayer(replay, index);
    case LayerCode::kClear:
      return TPaperTransformCommands::Of(paper_).ClearLayer(replay, index);
    case LayerCode::kDuplicate:
      return TPaperLayerCommands::Of(paper_).DuplicateLayer(replay, index);
    case LayerCode::kMoveTo:
      // For this code the value is itself a layer index, so it gets the same check as the layer
      // being moved.
      if (!ValidLayer(value)) return false;
      return TPaperLayerCommands::Of(paper_).MoveLayerTo(replay, index, value);
    case LayerCode::kBindLower:
      return TPaperLayerCommands::Of(paper_).BindLower(replay, index);
    case LayerCode::kTrimToCanvas:
      return TPaperLayerCommands::Of(paper_).TrimLayerToCanvas(replay, index);
    case LayerCode::kFlipHorizontal:
    case LayerCode::kFlipVertical:
    case LayerCode::kTurnHalf:
    case LayerCode::kInvertColours:
      return TPaperTransformCommands::Of(paper_).TransformLayer(
          replay, index, TransformOf(CodeByte(code) - CodeByte(LayerCode::kFlipHorizontal)));
    case LayerCode::kRotateClockwise:
    case LayerCode::kRotateCounterClockwise:
      return TPaperTransformCommands::Of(paper_).RotateLayer90(replay, index,
                                                               code == LayerCode::kRotateClockwise);
    case LayerCode::kFillAlpha:
      // The alpha is the low byte of the value: 128 is passed as 128, and 0x1FF as 255.
      return TPaperFillCommands::Of(paper_).SetLayerAlpha(replay, index, uint8_t(value));
    case LayerCode::kInvertAlpha:
      return TPaperFillCommands::Of(paper_).InvertLayerAlpha(replay, index);
    default: break;
  }
  return false;
}

// ---- category 5 ----------------------------------------------------------------------

bool CEventPlayer::PlayLinkCommand(LinkCode code, const TBody& body) {
  const TCommandContext replay = TCommandContext::Replay(flow_);
  const std::span<const uint8_t> bytes(body.bytes);
  // Codes with their own layout come first and return; the remaining group commands share
  // SLinkGroupPacket below.
  switch (code) {
    case LinkCode::kLink:
    case LinkCode::kUnlink: {
      SLinkChangePacket p;
      if (!Decoded(bytes, p) || !ValidLayer(p.layer)) return false;
      changeHints_ |= kHintCurrentLayer;
      return TPaperLinkCommands::Of(paper_).SetLayerLink(replay, p.layer, code == LinkCode::kLink);
    }
    case LinkCode::kOffset:
    case LinkCode::kOffsetWithMask: {
      SLinkOffsetPacket p;
      if (!Decoded(bytes, p) || !ValidLayer(p.layer)) return false;
      changeHints_ |= kHintLayerList | kHintLayerPixels;
      // The count of the group's layers as recorded cannot exceed the layers the document has now;
      // a larger one means that record and document no longer match, and the offset is refused.
      if (p.count > TPaperState::Of(paper_).LayerCount()) return false;
      const TPoint offset{p.dx, p.dy};
      if (code == LinkCode::kOffset)
        return TPaperMoveCommands::Of(paper_).OffsetLinkGroup(replay, p.layer, p.count, offset);
      // The mask is checked only on this path, because the plain group offset does not use the
      // field and its content there must not cause a refusal.
      if (!ValidMaskOrCurrent(p.mask)) return false;
      return TPaperMoveCommands::Of(paper_).OffsetLinkGroupAndMask(replay, p.layer, p.mask, p.count,
                                                                   offset);
    }
    default: break;
  }
  // The two value words are packed differently from code to code: kMoveTo uses the low half of
  // value2 and all of value3, the merge and the group deletion only value3, and the visibility
  // both halves of value2.
  SLinkGroupPacket p;
  if (!Decoded(bytes, p) || !ValidLayer(p.layer)) return false;
  changeHints_ |= kHintLayerList | kHintLayerPixels;
  const int32_t index = p.layer;
  switch (code) {
    case LinkCode::kDeleteLayer:
      return TPaperLinkCommands::Of(paper_).DeleteGroupBase(replay, index);
    case LinkCode::kMoveTo:
      // Only the low 16 bits of value2 count: 0x00050002 gives 2. The upper half is dropped here,
      // whereas kGroupVisibility reads it.
      return TPaperLinkCommands::Of(paper_).MoveLinkGroup(replay, index, int32_t(p.value2 & 0xFFFF),
                                                          int32_t(p.value3));
    case LinkCode::kMergeDown:
      return TPaperLinkCommands::Of(paper_).MergeLinkGroup(replay, index, int32_t(p.value3));
    case LinkCode::kDeleteGroup:
      return TPaperLinkCommands::Of(paper_).DeleteLinkGroup(replay, index, int32_t(p.value3));
    case LinkCode::kGroupVisibility:
      // One word holds two things: the upper 16 bits are a number and bit 0 is the visibility.
      // 0x00030001 passes 3 and true, 0x00030000 passes 3 and false.
      return TPaperLayerCommands::Of(paper_).SetLinkGroupVisible(index, int32_t(p.value2 >> 16),
                                                                 (p.value2 & 1) != 0, false);
    default: break;
  }
  return false;
}

// ---- category 6 ----------------------------------------------------------------------

bool CEventPlayer::PlayFill(FillCode code, const TBody& body) {
  const std::span<const uint8_t> bytes(body.bytes);
  // The polygon form has its own layout with a list of points; the other codes share SFillPacket.
  // One of the two is decoded, and the layer is taken from that one.
  SFillPacket fill;
  SPolygonFillPacket polygon;
  if (code == FillCode::kPolygon ? !Decoded(bytes, polygon) : !Decoded(bytes, fill)) return false;
  const int32_t layer = code == FillCode::kPolygon ? polygon.layer : fill.layer;
  if (!ValidLayer(layer)) return false;
  // The work image is loaded for the layer before any of the fills runs. If that fails the packet
  // is refused with no hint raised, since nothing in the document has been filled yet.
  if (IDocumentWork::Of(paper_).LoadFlowImage(*flow_, layer, false) == TFlowLoad::kFailed)
    return false;
  changeHints_ |= kHintLayerList | kHintLayerPixels;
  // For a polygon these hold nothing from the packet, because fill was not decoded; that case uses
  // its own points instead.
  const TPoint a = fill.first, z = fill.second;
  switch (code) {
    case FillCode::kFillPlaced:
      return TPaperFillCommands::Of(paper_).FillSelection(TCommandContext::Replay(flow_), layer,
                                                          fill.value);
    case FillCode::kFill:
      return TPaperFillCommands::Of(paper_).FillLayer(TCommandContext::Replay(flow_), layer,
                                                      fill.value, false);
    case FillCode::kRectangle:
      return TPaperFillCommands::Of(paper_).FillRectArea(TCommandContext::Replay(flow_), layer, a,
                                                         z, false);
    case FillCode::kGradation:
      // Records below 2.82 and of 2.98 and 2.99 fill from the stroke's
      // second colour to its paint colour, whatever stops they hold.
      if (appVersion_ < 282 || appVersion_ == 298 || appVersion_ == 299) {
        // The recorded stops are replaced by two of the stroke's colours. By the test above 281
        // comes here, 282 to 297 do not, 298 and 299 do again, and 300 does not. Records that skip
        // this block fill with the stops as earlier packets left them.
        slots_.Reset(0);
        // Stop 0 gets the second colour and stop 1 the paint colour; swapping them would reverse
        // the gradation. Each stop word has the kStopOwnColor mark in its top byte and the colour
        // in the low 24 bits, hence the mask. UpdateLayout comes last so that it works on both new
        // stops, and a failure of any of the three refuses the fill.
        if (!slots_.SetStopColor(0, (uint32_t{kStopOwnColor} << 24) | (stroke_->SubColor() & 0xFFFFFF), 0x10000, 255) ||
            !slots_.SetStopColor(1, (uint32_t{kStopOwnColor} << 24) | (stroke_->Color() & 0xFFFFFF), 0x10000, 255) ||
            !slots_.UpdateLayout())
          return false;
      }
      // The packet's points are whole pixels, while the gradation takes floating-point ends: first
      // is where it starts and second where it stops.
      return TPaperFillCommands::Of(paper_).GradationFill(TCommandContext::Replay(flow_), layer,
                                                          {float(a.x), float(a.y)},
                                                          {float(z.x), float(z.y)}, false);
    // The older ellipse fill: its edge follows the whole ellipse only in
    // records above 3.05.
    case FillCode::kEllipse:
      // The recorded version picks the edge: 305 passes 0, 306 passes 1. The comparison keeps old
      // pictures looking as they were painted, so it must not be simplified to the newer form.
      return TPaperFillCommands::Of(paper_).FillEllipseArea(TCommandContext::Replay(flow_), layer,
                                                            appVersion_ > 305 ? 1 : 0, a, z);
    case FillCode::kEllipsePlaced:
      // The placed form passes 1 whatever the version of the record.
      return TPaperFillCommands::Of(paper_).FillEllipseArea(TCommandContext::Replay(flow_), layer,
                                                            1, a, z);
    case FillCode::kPolygon: {
      // The command wants a plain array and a count, so the packet's points are copied into a
      // vector, which must live until the call returns.
      const std::vector<TPoint> points = polygon.points.ToVector();
      return TPaperFillCommands::Of(paper_).FillPolygonArea(TCommandContext::Replay(flow_), layer,
                                                            points.data(), int32_t(points.size()));
    }
    default: break;
  }
  return false;
}

// ---- category 10 ---------------------------------------------------------------------

namespace {

// The mask field of a packet: 0xFFFF names the current mask (−1).
int32_t PacketMaskIndex(uint16_t mask) {
  // The result is signed so that -1 cannot collide with an index: 0xFFFF gives -1, 0 gives 0, 7
  // gives 7.
  return mask == evp::kCurrentIndex ? -1 : int32_t(mask);
}

// Tells which codes carry only a layer and a mask. The first test relies on the numeric order of
// the codes: everything up to kTrimToCanvas is short, and three later codes are named one by one.
// A new code numbered below kTrimToCanvas would be read as short too.
bool ShortMaskCode(MaskCode code) {
  return CodeByte(code) <= CodeByte(MaskCode::kTrimToCanvas) ||
         code == MaskCode::kLayerFromSelection || code == MaskCode::kSelectAll ||
         code == MaskCode::kSelectionToLayerAlpha;
}

}  // namespace

// Shape selections are decoded first, with layouts of their own. The rest come as a short or a
// long packet and are brought into one long form, so that the second switch need not care which it
// was. Unlike the layer, link and fill handlers, this one raises no change hints.
bool CEventPlayer::PlayMaskCommand(MaskCode code, const TBody& body) {
  const TCommandContext replay = TCommandContext::Replay(flow_);
  const std::span<const uint8_t> bytes(body.bytes);
  switch (code) {
    case MaskCode::kSelectRectangle:
    case MaskCode::kSelectEllipsePlaced: {
      SSelectShapePacket p;
      if (!Decoded(bytes, p) || !ValidLayer(p.layer)) return false;
      if (code == MaskCode::kSelectRectangle)
        return TPaperSelectionCommands::Of(paper_).SelectRect(replay, p.layer, p.origin, p.extent,
                                                              p.combine);
      return TPaperSelectionCommands::Of(paper_).SelectEllipse(replay, p.layer, 1, p.origin,
                                                               p.extent, p.combine);
    }
    case MaskCode::kSelectPolygon: {
      SSelectPolygonPacket p;
      if (!Decoded(bytes, p) || !ValidLayer(p.layer)) return false;
      // The copy gives the command one contiguous array, as for the polygon fill, and must outlive
      // the call.
      const std::vector<TPoint> points = p.points.ToVector();
      return TPaperSelectionCommands::Of(paper_).SelectPolygon(replay, p.layer, points.data(),
                                                               int32_t(points.size()), p.combine);
    }
    default: break;
  }
  SMaskShortPacket shortPacket;
  SMaskLongPacket p;
  if (ShortMaskCode(code)) {
    if (!Decoded(bytes, shortPacket)) return false;
    // Layer and mask are copied into the long form. value1 and value2 keep the values the struct
    // starts with, so the cases for short codes must not read them.
    p.layer = shortPacket.layer;
    p.mask = shortPacket.mask;
  } else if (!Decoded(bytes, p)) {
    return false;
  }
  const int32_t layer = p.layer;
  // Two forms of the field stay in use: mask, where the current one is -1, for cases that name an
  // existing mask, and the raw p.mask for the two codes that create one.
  const int32_t mask = PacketMaskIndex(p.mask);
  const uint32_t value1 = p.value1, value2 = p.value2;
  if (!ValidLayer(layer)) return false;
  // Code 0 carries the insert position in the mask field.
  if (code != MaskCode::kNew && !ValidMaskOrCurrent(mask)) return false;
  switch (code) {
    case MaskCode::kNew:
      // The raw field is passed because it is a position to insert at, for which the change of
      // 0xFFFF into -1 would be wrong.
      return TPaperMaskCommands::Of(paper_).NewMask(replay, layer, p.mask);
    case MaskCode::kCancelSelection:
      return TPaperSelectionCommands::Of(paper_).CancelSelection(replay, layer);
    case MaskCode::kDelete:
      // A mask named by index that is not the current one is selected first, and the deletion is
      // given up if that fails. With -1 the current mask is meant, so there is nothing to select.
      if (mask >= 0 && mask != TPaperState::Of(paper_).CurrentMaskIndex() &&
          !TPaperMaskCommands::Of(paper_).SelectMask(replay, layer, mask))
        return false;
      return TPaperMaskCommands::Of(paper_).DeleteMask(replay, layer, mask);
    case MaskCode::kInvertSelection:
      return TPaperSelectionCommands::Of(paper_).InvertSelection(replay, layer);
    case MaskCode::kDuplicate:
      return TPaperMaskCommands::Of(paper_).DuplicateMask(replay, layer, mask);
    case MaskCode::kSelect:
      return TPaperMaskCommands::Of(paper_).SelectMask(replay, layer, mask);
    case MaskCode::kTrimToCanvas:
      return TPaperMaskCommands::Of(paper_).TrimMask(replay, layer, mask);
    case MaskCode::kMove:
      // The value from the long packet goes before the mask. Both are plain integers, so the
      // compiler would not notice if they were exchanged.
      return TPaperMaskCommands::Of(paper_).MoveMask(replay, layer, int32_t(value2), mask);
    case MaskCode::kOffset:
      // The two words are signed distances stored as unsigned: 0xFFFFFFFF means one pixel back.
      // The call takes neither the layer nor the mask of the packet, though both have been checked
      // above.
      return TPaperSelectionCommands::Of(paper_).OffsetMask({int32_t(value1), int32_t(value2)},
                                                            false);
    case MaskCode::kCombine:
      // value2 is the second mask of the pair and is passed ahead of the packet's own mask; the
      // low byte of value1 says how the two are combined.
      return TPaperMaskCommands::Of(paper_).CombineMasks(replay, layer, int32_t(value2), mask,
                                                         uint8_t(value1));
    case MaskCode::kInflateOnePixel:
      // value1 chooses the command: nonzero for InflateMaskOnePixel, zero for the in-place form.
      // The two take the same mask and flag in opposite order, so their argument lists cannot be
      // copied from one to the other.
      return value1 ? TPaperSelectionCommands::Of(paper_).InflateMaskOnePixel(replay, layer, mask,
                                                                              value2 != 0)
                    : TPaperSelectionCommands::Of(paper_).InflateMaskOnePixelInPlace(
                          replay, layer, value2 != 0, mask);
    case MaskCode::kLayerFromSelection:
      // The older short form has no option fields, so it passes the fixed 0 and false where
      // kLayerFromSelectionEx passes value1 and value2.
      return TPaperSelectionCommands::Of(paper_).LayerFromSelection(replay, layer, mask, 0, false);
    case MaskCode::kSelectionOutline:
      // The new flag pair (selection use × 65536 + outline) at offset 4.
      TPaperSelectionCommands::Of(paper_).SetShowSelectionOutline((value1 & 0xFFFF) != 0, false);
      // The setter's answer is not consulted, so a packet that got through the checks counts as
      // played.
      return true;
    case MaskCode::kSelectionUse:
      // The upper half of the same word is used here and the lower half by kSelectionOutline:
      // 0x00010000 turns the selection's use on, and 0x00000001 turns it off. Each code applies
      // its own half and leaves the other setting alone.
      TPaperSelectionCommands::Of(paper_).SetSelectionEnabled((value1 >> 16) != 0, false);
      return true;
    case MaskCode::kSelectAll:
      return TPaperSelectionCommands::Of(paper_).SelectAll(replay, layer);
    case MaskCode::kSelectionToLayerAlpha:
      return TPaperFillCommands::Of(paper_).SelectionToLayerAlpha(replay, layer, mask);
    case MaskCode::kNewFromLayer:
      return TPaperMaskCommands::Of(paper_).NewMaskFromLayer(replay, layer, p.mask,
                                                             int32_t(value2));
    case MaskCode::kLayerFromSelectionEx:
      return TPaperSelectionCommands::Of(paper_).LayerFromSelection(replay, layer, mask,
                                                                    uint8_t(value1), value2 != 0);
    case MaskCode::kExpand:
      // value2 packs two numbers, the upper 16 bits first: 0x00020005 passes 2 and then 5.
      return TPaperSelectionCommands::Of(paper_).ExpandMaskBy(
          layer, mask, false, uint16_t(value2 >> 16), int32_t(value2 & 0xFFFF));
    case MaskCode::kShrink:
      // Unpacked just as for kExpand, so the two must change together.
      return TPaperSelectionCommands::Of(paper_).ShrinkMaskBy(
          layer, mask, false, uint16_t(value2 >> 16), int32_t(value2 & 0xFFFF));
    default: break;
  }
  return false;
}

// ---- category 12 and the floor textures ----------------------------------------------

bool CEventPlayer::ReadImagePacket(const TBody& body, std::unique_ptr<TMTC>& image,
                                   std::vector<uint8_t>& attributes, std::string& name,
                                   int32_t& layer) {
  // LoadLayerAttr is later given only a pointer to the attribute bytes, with no length, so the
  // document's record size and the packet's must agree; a change of either one stops the build
  // here.
  static_assert(kLayerAttrSize == evp::image_data::kAttributeSize);
  SImagePacket p;
  if (!Decoded(std::span<const uint8_t>(body.bytes), p)) return false;
  // The outputs are filled in as the function goes along, so after a false answer some of them may
  // already be set and the caller must not use them.
  layer = p.layer;
  // The bytes may be empty, which PlayImagePaste takes to mean that the picture came without layer
  // attributes.
  attributes.assign(p.attributes.begin(), p.attributes.end());
  name = PacketNameText(p.name);
  // The nothrow form turns a failed allocation of the object into a null pointer, and IsValid then
  // tells whether the picture itself could be made. Both are checked before any row is written.
  image.reset(new (std::nothrow) TMTC(p.width, p.height));
  if (!image || !image->IsValid()) return false;
  // Four bytes a pixel, widened before the multiplication so that a large width does not overflow
  // an int.
  const size_t rowBytes = size_t(p.width) * 4;
  // The packet's rows follow each other without gaps, while the picture's row addresses come from
  // PixelAddress32, so the copy goes row by row. At a width of 100 a row has 400 bytes, and row 3
  // is read from byte 1200.
  for (int32_t y = 0; y < p.height; ++y)
    std::memcpy(PixelAddress32(*image, 0, y), p.pixels.data() + uint64_t(y) * rowBytes, rowBytes);
  return true;
}

bool CEventPlayer::PlayImagePaste(PixelsCode code, const TBody& body) {
  // Other codes are turned away before the picture is unpacked, so no memory is taken for them.
  if (code != PixelsCode::kPaste && code != PixelsCode::kPasteAsNewLayer && code != PixelsCode::kOpen)
    return false;
  std::unique_ptr<TMTC> image;
  std::vector<uint8_t> attributes;
  std::string name;
  int32_t layer = 0;
  if (!ReadImagePacket(body, image, attributes, name, layer)) return false;
  if (!ValidLayer(layer)) return false;
  changeHints_ |= kHintLayerList | kHintLayerPixels;
  // The record lives in this optional because applied below points into it; it must stay in scope
  // until the paste commands have returned. Without attributes applied is null.
  std::optional<SLayerAttr> record;
  if (!attributes.empty()) record = LoadLayerAttr(attributes.data());
  const SLayerAttr* applied = record ? &*record : nullptr;
  // The packet's layer had to be valid, but it is not passed on here: the command gets no index.
  if (code == PixelsCode::kPasteAsNewLayer)
    return TPaperLayerCommands::Of(paper_).PasteAsNewLayer(TCommandContext::Replay(flow_), *image,
                                                           applied, name);
  if (code == PixelsCode::kOpen) {
    // An opened picture of another size than the packet's layer takes the
    // place of the first layer: a new empty one of its size at 0, the
    // former first layer removed.
    const TRasterSize block = TPaperState::Of(paper_).LayerAt(layer)->BlockSize();
    // Either side differing is enough. When both agree, the picture goes straight into the
    // existing layer and the layer list is left alone.
    if (block.Width != image->Width || block.Height != image->Height) {
      // InsertLayer answers with the index of the new layer, so anything but 0 means that it was
      // not put in front, and the former first layer must then not be removed.
      if (IDocumentBuilder::Of(paper_).InsertLayer(0, image->Width, image->Height, 3, 255, true) !=
          0)
        return false;
      // After the insert at 0 the former first layer stands at 1. Inserting before removing also
      // means that the document is never without a layer.
      IDocumentBuilder::Of(paper_).RemoveLayer(1);
      // The layer list has just been changed, so the index is checked once more before it is used.
      if (!ValidLayer(layer)) return false;
    }
  }
  return TPaperLayerCommands::Of(paper_).PasteIntoLayer(TCommandContext::Replay(flow_), layer,
                                                        *image, applied, name);
}

// ---- category 13 ---------------------------------------------------------------------

bool CEventPlayer::PlayCoverage(CoverageCode code, const TBody& body) {
  // The placed forms use the longer SCoverageExPacket, with three extra points; this flag decides
  // below which of the two structs is read.
  const bool extended = code == CoverageCode::kSeedFillPlaced || code == CoverageCode::kMagicWandPlaced || code == CoverageCode::kMagicEraserPlaced;
  if (!extended && code != CoverageCode::kSeedFill && code != CoverageCode::kMagicWand && code != CoverageCode::kMagicEraser && code != CoverageCode::kFillText && code != CoverageCode::kSelectText && code != CoverageCode::kColourRange)
    return false;
  const std::span<const uint8_t> bytes(body.bytes);
  SCoveragePacket seeded;
  SCoverageExPacket placed;
  if (extended ? !Decoded(bytes, placed) : !Decoded(bytes, seeded)) return false;
  const int32_t layer = extended ? placed.layer : seeded.layer;
  // From here to the rect, the fields common to both layouts are picked out once, so that the
  // checks and the copying need not tell the two forms apart.
  const int32_t mask = PacketMaskIndex(extended ? placed.mask : seeded.mask);
  const TCoverageData& data = extended ? placed.coverage : seeded.coverage;
  const TCoverageFields& options = extended ? placed.options : seeded.options;
  const TRectXYWH rect{data.left, data.top, data.width, data.height};
  const uint32_t unpacked = data.unpacked;
  if (!ValidLayer(layer) || !ValidMaskOrCurrent(mask)) return false;
  // The coverage lies on the layer's block (or, for the colour range of
  // the displayed image, on the canvas).
  const TRasterSize blockSize = TPaperState::Of(paper_).LayerAt(layer)->BlockSize();
  // The sums are made in 64 bits because a left edge near the top of the int range plus a width
  // would overflow 32 bits and could slip past the limit test as a negative number.
  const int64_t right = int64_t(rect.x) + rect.w, bottom = int64_t(rect.y) + rect.h;
  // (The composite of the fills on the visible layers spans the canvas and
  // every layer's block.)
  TRectLTRB all;
  TPaperState::Of(paper_).AllLayerBounds(all);
  // The widest of the three counts: with a block of 800, a canvas of 1000 and layers that together
  // span 1200, coverage may reach to 1200.
  const int64_t limitW =
      std::max({blockSize.Width, TPaperState::Of(paper_).CanvasWidth(), all.r - all.l});
  const int64_t limitH =
      std::max({blockSize.Height, TPaperState::Of(paper_).CanvasHeight(), all.b - all.t});
  // An edge that lies exactly on the limit is allowed, since right and bottom are one past the
  // last pixel.
  if (rect.x < 0 || rect.y < 0 || right > limitW || bottom > limitH) return false;
  GuardedPtr<uint8_t> coverage = GuardedAllocArray<uint8_t>(unpacked);
  if (!coverage) return false;
  uint32_t got = 0;
  // The unpacked length must match the announced one exactly; a shorter result would leave part of
  // the buffer unfilled.
  if (Unpack(data.Packed().data(), data.packed, coverage.get(), unpacked, got) != UnpackStatus::kOk ||
      got != unpacked)
    return false;
  changeHints_ |= kHintLayerPixels;
  if (code == CoverageCode::kColourRange) {
    // The colour range of the last (0,136), computed again by the document.
    if (!colorRangeValid_) return false;
    namespace cr = evp::colour_range_points;
    // The coverage unpacked above is not used for this code; the selection is worked out from the
    // stored colour range, whose block is a fixed record followed by its entries. The subspan
    // calls need at least kRecordSize stored bytes, so colorRangeValid_ may be set only for a
    // block that long.
    TColorRangeParams params;
    std::vector<TColorRangeEntry> list;
    const std::span<const uint8_t> bytes(colorRange_);
    if (!ReadColorRange(bytes.subspan(0, cr::kRecordSize), bytes.subspan(cr::kRecordSize), params, list))
      return false;
    const bool ok = TPaperSelectionCommands::Of(paper_).ApplyColorRange(
        TCommandContext::Replay(flow_), layer, list, params, mask);
    // The stored range serves once, whether or not the command succeeded. A second colour range
    // packet without a new definition before it is refused.
    colorRange_.clear();
    colorRangeValid_ = false;
    return ok;
  }
  // The coverage the packet carries goes into the work image's channel at
  // its rect; the document's coverage command takes it from there. The
  // placed forms make their mask or layer of the area they name, cut to the
  // channel: the channel spans that area as it did when the step was
  // painted (the composite's), not only the coverage's rect.
  int64_t growW = right, growH = bottom;
  // The far corner c is held between 0 and the limits and can only enlarge the area. With right at
  // 300 and a limit of 1000, a c.x of 500 gives 500, one of 5000 gives 1000, and one of -20 leaves
  // 300.
  if (extended) {
    growW = std::max<int64_t>(growW, std::clamp<int64_t>(placed.c.x, 0, limitW));
    growH = std::max<int64_t>(growH, std::clamp<int64_t>(placed.c.y, 0, limitH));
  }
  // A failed growth is accepted when the channel is already wide enough for the coverage; the
  // height is tested after the load. The casts cannot lose anything, since both values were kept
  // within limits that come from ints.
  if (!flow_->GrowTo({int32_t(growW), int32_t(growH)}) && flow_->Channel.Width < right) return false;
  // The load has to come before the coverage is copied, as the copy must be the last thing written
  // to the channel before the command reads it.
  if (IDocumentWork::Of(paper_).LoadFlowImage(*flow_, layer, true) == TFlowLoad::kFailed)
    return false;
  // The size is tested again after the load, directly before the copy, so that each row below
  // lands inside the channel.
  if (flow_->Channel.Width < right || flow_->Channel.Height < bottom) return false;
  // The coverage has one byte a pixel in rows of rect.w with no gaps, while the channel is usually
  // wider, so each row is placed separately. For a rect at (10, 20) and 50 wide, row 2 is read
  // from byte 100 and written at (10, 22).
  for (int32_t y = 0; y < rect.h; ++y)
    std::memcpy(PixelAddress8(flow_->Channel, rect.x, rect.y + y), coverage.get() + uint64_t(y) * rect.w,
                size_t(rect.w));
  const bool antiAlias = options.optionFlag != 0;
  const uint8_t combine = options.combine;
  switch (code) {
    case CoverageCode::kSeedFill:
    case CoverageCode::kMagicEraser:
      // The fill and the eraser share this command, and the last argument tells them apart. The
      // seed comes from the short layout, the one decoded for these codes.
      return TPaperFillCommands::Of(paper_).PaintCoverage(TCommandContext::Replay(flow_), layer,
                                                          seeded.seed, antiAlias,
                                                          code == CoverageCode::kMagicEraser);
    case CoverageCode::kMagicWand:
      return TPaperFillCommands::Of(paper_).SelectCoverage(TCommandContext::Replay(flow_), layer,
                                                           seeded.seed, combine, antiAlias);
    case CoverageCode::kSeedFillPlaced:
    case CoverageCode::kMagicEraserPlaced:
      // The point c is passed on as recorded, not as held within the limits for the growth above.
      return TPaperFillCommands::Of(paper_).PaintCoverageEnlarged(
          TCommandContext::Replay(flow_), layer, placed.a, placed.b, {placed.c.x, placed.c.y},
          antiAlias, code == CoverageCode::kMagicEraserPlaced);
    case CoverageCode::kMagicWandPlaced:
      return TPaperFillCommands::Of(paper_).SelectCoverageAt(
          TCommandContext::Replay(flow_), layer, placed.a, placed.b, {placed.c.x, placed.c.y},
          combine, antiAlias);
    case CoverageCode::kFillText:
    case CoverageCode::kSelectText: {
      // The text is drawn with the replay's stroke on the current layer,
      // or combined into the selection by the recorded mode.
      stroke_->SetLayerIndex(TPaperState::Of(paper_).CurrentLayerIndex());
      // The combine mode matters only when text becomes a selection, so a value above
      // kCombineIntersect refuses that code alone and does not stop filled text.
      if (code == CoverageCode::kSelectText && combine > kCombineIntersect) return false;
      return TPaperFillCommands::Of(paper_).CommitText(TCommandContext::Replay(flow_), layer,
                                                       code == CoverageCode::kSelectText, combine,
                                                       nullptr);
    }
    default: break;
  }
  return false;
}

// ---- filters -------------------------------------------------------------------------

uint8_t CEventPlayer::FilterKeep(uint8_t category, uint8_t kindByte, int32_t layer) const {
  // The same enum is used for each category, so a kind counts only together with its category:
  // kBlur is listed under kFilter0 and nowhere else.
  const auto kind = static_cast<FilterKind>(kindByte);
  // These kinds take the layer's transparency protection, in records of
  // 2.07 and later.
  bool listed = false;
  // A category without a case, such as kFilter24, leaves listed false, and its filters run without
  // the protection.
  switch (category) {
    case evcat::kFilter0:
      listed = kind == FilterKind::kBlur || kind == FilterKind::kBlurMore ||
               kind == FilterKind::kSharpen2 || kind == FilterKind::kSharpenMore2 ||
               kind == FilterKind::kBlur2 || kind == FilterKind::kBlurMore2;
      break;
    case evcat::kFilter8:
      listed = kind == FilterKind::kMotionBlur || kind == FilterKind::kMotionBlur2 ||
               kind == FilterKind::kMosaic || kind == FilterKind::kMosaic2 ||
               kind == FilterKind::kPolar || kind == FilterKind::kRotate;
      break;
    case evcat::kFilter16:
      listed = kind == FilterKind::kZoomBlur || kind == FilterKind::kScale ||
               kind == FilterKind::kDiffuse;
      break;
    case evcat::kFilterExt: listed = kind == FilterKind::kGradationMap; break;
  }
  // The version is used only once the record's application status has been seen. A record of 2.06
  // gives 0 even for a protected layer; from 2.07 on the layer's own setting decides.
  if (!listed || !appStatusSeen_ || appVersion_ < 207) return 0;
  return TPaperState::Of(paper_).LayerProtectsAlpha(layer) ? 1 : 0;
}

bool CEventPlayer::PlayFilterPacket(uint8_t category, uint8_t kind, const TBody& body) {
  const std::span<const uint8_t> bytes(body.bytes);
  // The extended category has a layout with a payload of varying content, so its elements are
  // checked against the kind as well; the other categories need only their layer here.
  if (category == evcat::kFilterExt) {
    SFilterExtPacket p;
    if (!Decoded(bytes, p) || !ValidLayer(p.layer)) return false;
    changeHints_ |= kHintLayerPixels;
    if (p.CheckElements(static_cast<FilterKind>(kind)) != PacketDecode::kOk) return false;
    // The floor leaves the common path because it needs the two texture pictures this player
    // holds, which the general filter function is not given.
    if (static_cast<FilterKind>(kind) == FilterKind::kFloor) return PlayFloor(body);
    // The kp:: prefix is needed: without it the name would mean this member function and not the
    // free function that runs the filter.
    return kp::PlayFilterPacket(paper_, *flow_, category, kind, bytes, FilterKeep(category, kind, p.layer));
  }
  // Stays -1 for an unknown category as well as for bytes the codec refuses, so the one test after
  // the switch covers both.
  int32_t layer = -1;
  switch (category) {
    case evcat::kFilter0: layer = FilterLayerOf<SFilter0Packet>(bytes); break;
    case evcat::kFilter8: layer = FilterLayerOf<SFilter8Packet>(bytes); break;
    case evcat::kFilter16: layer = FilterLayerOf<SFilter16Packet>(bytes); break;
    case evcat::kFilter24: layer = FilterLayerOf<SFilter24Packet>(bytes); break;
    default: break;
  }
  if (layer < 0 || !ValidLayer(layer)) return false;
  changeHints_ |= kHintLayerPixels;
  // The filters play the words by the kind.
  return kp::PlayFilterPacket(paper_, *flow_, category, kind, bytes, FilterKeep(category, kind, layer));
}

bool CEventPlayer::PlayFloor(const TBody& body) {
  // Only the body is handed over, so the packet is decoded and its elements checked again; the
  // function thus does not depend on what its caller has tested.
  SFilterExtPacket packet;
  if (!Decoded(std::span<const uint8_t>(body.bytes), packet) ||
      packet.CheckElements(FilterKind::kFloor) != PacketDecode::kOk)
    return false;
  const int32_t layerIndex = packet.layer;
  SFltFloor floor;
  // The parameters get their defaults before the payload is read over them, so the struct never
  // goes on with unset fields.
  InitFloorParams(floor);
  if (!floor.FromBytes(packet.payload)) return false;
  // A plane drawn with a file's picture needs it from its picture packet;
  // without it the layer's own pixels stand in (PlayFloorRecord).
  const bool fromFile[2] = {FloorFlagsBit0Set(floor), FloorFlagsBit1Set(floor)};
  // Each plane is tested against its own picture, and one missing picture is enough for the
  // warning. It is only a warning: the floor is still played afterwards.
  if ((fromFile[0] && !floorTexture1_.image) || (fromFile[1] && !floorTexture2_.image)) {
    ShowWarning(FormatText(TextId::MissingTextureWarning, {38, 40}));
  }
  return PlayFloorRecord(paper_, *flow_, layerIndex, floor, floorTexture1_, floorTexture2_);
}

}  // namespace kp
