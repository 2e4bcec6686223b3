// The transforms of one layer: flips, inversion and half turn (of its block
// or under a mask), the quarter turns, the free rotation, the scale, and
// clearing it.
#include "document/commands/layer_transform.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <new>

#include "document/command_report.h"
#include "document/document_texts.h"
#include "document/flow_image.h"
#include "document/layer.h"
#include "document/layer_geometry.h"
#include "document/layermngr.h"
#include "document/mask.h"
#include "document/maskmngr.h"
#include "document/commands/layer_list.h"
#include "document/commands/moves.h"
#include "document/paper.h"
#include "events/command_packet.h"
#include "events/event_mngr.h"
#include "events/packet_codecs_layer.h"
#include "raster/blockvmtc.h"
#include "raster/desktop.h"
#include "raster/host.h"
#include "raster/out_of_memory.h"
#include "raster/texts.h"

namespace kp {

namespace {

// The packet of the transforms 7..10 in the run of four codes that starts
// at first (the whole layer's or the layer's in a mask). False for other
// commands.
bool TransformCodeIn(LayerCode first, uint8_t command, LayerCode& code) {
  // Searches the table backwards: the index at which the command stands is its distance from
  // first. A command found at index 2 gives first's code plus 2. When nothing matches, code is
  // left as it was.
  for (uint8_t offset = 0; offset < std::size(kTransformByCodeOffset); ++offset)
    if (kTransformByCodeOffset[offset] == command) {
      code = static_cast<LayerCode>(CodeByte(first) + offset);
      return true;
    }
  return false;
}

// A transform of the work image's rect: flips, inversion, half turn.
bool TransformFlat(TMTC& image, uint8_t command, const TRectXYWH& rect) {
  switch (command) {
    case kFlipHorizontal:
      return image.FlipHorizontalRect(rect);
    case kFlipVertical:
      return image.FlipVerticalRect(rect);
    case kInvertColours:
      // Flips the three colour bytes and leaves the top byte, the alpha: 0x80FF0010 becomes
      // 0x8000FFEF.
      return image.XorRect(rect, 0x00FFFFFF);
    case kTurnHalf:
      return image.Rotate180Rect(rect);
    default:
      return false;
  }
}

}  // namespace

// The base class remembers the layer now in the list, while the record owns the one it replaced.
// Each Step exchanges the two.
CReplacedLayerUndo::CReplacedLayerUndo(uint8_t kind, const CLayerData& now,
                                       std::unique_ptr<CLayerData> old)
    : CUndoRecord(kind, &now), Layer(std::move(old)) {}

CReplacedLayerUndo::~CReplacedLayerUndo() = default;

// For a command that shifted a mask together with the layer. Without this call Step leaves the
// masks alone.
void CReplacedLayerUndo::MovesMask(int32_t maskIndex, int32_t maskSerial, TPoint offset) {
  mask_ = TMaskMove{maskIndex, maskSerial, offset};
}

int64_t CReplacedLayerUndo::HeldBytes() const {
  return Layer ? static_cast<int64_t>(Layer->MemoryBytes()) : 0;
}

// Undo and redo are the same exchange: the held layer goes into the list and the listed one into
// the record. Only the direction of the mask's shift depends on Undone.
bool CReplacedLayerUndo::Step(const TDocumentParts& doc, int32_t& index, TRectXYWH& rect) {
  int32_t at = -1;
  CLayerData* current = nullptr;
  // Found by serial id and not by a stored index, so the layer's place in the list is looked up
  // afresh at each step.
  if (!Layer || !doc.Layers().FindBySerial(LayerSerial, at, current)) return false;
  CMaskData* mask = mask_ ? doc.State.MaskAt(mask_->index) : nullptr;
  // Tested before the exchange: if the mask is gone or another one has its index, the step is
  // refused with the layer untouched.
  if (mask_ && (!CMaskData::HasMask(mask) || mask->SerialId() != mask_->serial)) return false;
  // Taken before the exchange empties Layer: this is the block about to enter the list. Rect below
  // gets the block that left it.
  rect = LayerBlockRect(*Layer);
  std::unique_ptr<CLayerData> out = doc.Layers().ReplaceLayer(at, std::move(Layer));
  Layer = std::move(out);
  // The record now has to find the layer it just put in, or the next step would look for the one
  // it holds.
  LayerSerial = doc.Layers().Layer(at)->SerialId();
  Rect = LayerBlockRect(*Layer);
  if (mask_) {
    // Undo moves the mask back, redo forward again.
    const int32_t sign = Undone == 0 ? -1 : 1;
    ShiftMask(doc, mask_->index, {MulWrap(sign, mask_->offset.x), MulWrap(sign, mask_->offset.y)},
              false);
  }
  Undone ^= 1;
  index = at;
  return true;
}

// On success old is empty and the history owns the layer. On refusal old is filled again, which
// the Revert of ReplaceLayerRecorded depends on.
bool RegisterReplacedLayerUndo(const TDocumentParts& doc, int32_t index, const CLayerData& now,
                               std::unique_ptr<CLayerData>& old) {
  auto undo = std::make_unique<CReplacedLayerUndo>(ukReplaceLayer, now, std::move(old));
  CReplacedLayerUndo& replaced = *undo;
  std::unique_ptr<CUndoData> record = std::move(undo);
  if (doc.History.RegisterUndo(record)) return true;
  old = std::move(replaced.Layer);
  return false;
}

// The shared course of the commands that put a newly made layer in another's place. The make
// function runs in Prepare, while the old layer is still in the list and can be read as the
// source; a null result ends the command with nothing changed.
bool ReplaceLayerRecorded(const TDocumentParts& doc, const TCommandContext& context, uint32_t changes,
                          int32_t layerIndex,
                          const TFixedFunction<std::unique_ptr<CLayerData>()>& make,
                          const TFixedFunction<bool(CEventMngr&)>& recordStep) {
  TFlowImage* flow = context.Flow;
  const bool record = context.Record;
  std::unique_ptr<CLayerData> made;
  CLayerData* fresh = nullptr;
  std::unique_ptr<CLayerData> old;
  TRecordedCommand run;
  run.Changes = changes;
  run.Prepare = [&] {
    made = make();
    if (!made) return false;
    TrimLayer({doc.State.CanvasWidth(), doc.State.CanvasHeight()}, made);
    // Taken after the trim, which gets the owning pointer itself and so may put another object
    // there. The address stays good when Apply moves ownership into the list, and RegisterUndo
    // needs it then.
    fresh = made.get();
    return true;
  };
  run.Record = recordStep;
  run.RegisterAfterApply = true;
  run.Apply = [&] {
    // The old layer is kept for the record or for Revert; getting none back counts as failure.
    old = doc.Layers().ReplaceLayer(layerIndex, std::move(made));
    return old != nullptr;
  };
  run.RegisterUndo = [&] { return RegisterReplacedLayerUndo(doc, layerIndex, *fresh, old); };
  // The new layer returns to made and is freed when this function ends.
  run.Revert = [&] { made = doc.Layers().ReplaceLayer(layerIndex, std::move(old)); };
  if (!doc.History.RunRecorded(record, run)) return false;
  doc.Session.SetModified(true);
  // The work image still shows the replaced layer, so it is loaded anew.
  if (flow) doc.Work.LoadFlowImage(*flow, layerIndex, true);
  doc.Work.RedrawLayerWhole(layerIndex);
  return true;
}

// ---- flips, inversion, half turn ---------------------------------------------------------

std::unique_ptr<IDocumentCommand> CTransformLayerCommand::FromPacket(std::span<const uint8_t> bytes,
                                                                     LayerCode code) {
  SLayerValuePacket p;
  if (!PacketDecoded(bytes, p)) return nullptr;
  // The distance from the first code picks the transform, the reverse of TransformCodeIn;
  // kFlipHorizontal itself has distance 0.
  return std::make_unique<CTransformLayerCommand>(
      p.layer, TransformOfCodeOffset(CodeByte(code) - CodeByte(LayerCode::kFlipHorizontal)));
}

bool CTransformLayerCommand::ToPacket(const TDocumentParts&, const TCommandContext&,
                                      TCommandPacket& packet) const {
  // The inversion of the alpha is not recorded.
  LayerCode code{};
  if (!TransformCodeIn(LayerCode::kFlipHorizontal, command_, code)) return false;
  // These codes need no value, so the layer's index fills that field too.
  packet = LayerValuePacket(code, layerIndex_, layerIndex_);
  return true;
}

bool CTransformLayerCommand::Run(const TDocumentParts& doc, const TCommandContext& context) {
  TFlowImage* flow = context.Flow;
  const bool record = context.Record;
  CLayerData* layer = doc.State.LayerAt(layerIndex_);
  if (!layer || !layer->Pixels) return false;
  // A range test that depends on the command constants being consecutive, from the horizontal flip
  // to the inversion of the alpha.
  if (command_ < kFlipHorizontal || command_ > ukInvertAlpha) return false;
  LayerCode code{};
  // False for the inversion of the alpha, which has no packet code. It then gets neither a packet
  // nor an undo step, but is still applied.
  const bool recorded = TransformCodeIn(LayerCode::kFlipHorizontal, command_, code);
  TRecordedCommand run;
  run.Changes = Changes();
  if (recorded) {
    run.Record = RecordsPacket(*this, doc, context);
    run.RegisterUndo = [&] {
      // Covers the whole block under the command's own kind. RegisterAfterApply is not set here,
      // as the record is made from the pixels before they change.
      return doc.History.RegisterLayerRectUndo(layerIndex_, doc.State.LayerBlockLTRB(layerIndex_),
                                               command_);
    };
  }
  run.Apply = [&] {
    if (!ApplyLayerTransform(*layer, command_, *layer->Pixels, layer->Pixels->WholeRect())) {
      LeaveMessage(Text(TextId::LayerCommandFailed));
      return false;
    }
    return true;
  };
  // Recording takes both the caller's wish and a command that has a packet.
  if (!doc.History.RunRecorded(record && recorded, run)) return false;
  doc.Session.SetModified(true);
  doc.Picture.CompositeAll(true);
  doc.Picture.UpdatePreviews(false, layerIndex_, 0, 0, doc.State.CanvasWidth(),
                             doc.State.CanvasHeight());
  // The work image is brought in line with the block, which was transformed directly.
  if (flow) doc.Work.SyncFlowImage(*flow, layerIndex_, false);
  return true;
}

std::unique_ptr<IDocumentCommand> CTransformLayerInMaskCommand::FromPacket(
    std::span<const uint8_t> bytes, LayerCode code) {
  SMaskedTransformPacket p;
  if (!PacketDecoded(bytes, p)) return nullptr;
  auto command = std::make_unique<CTransformLayerInMaskCommand>(
      p.layer, p.mask,
      TransformOfCodeOffset(CodeByte(code) - CodeByte(LayerCode::kMaskedFlipHorizontal)),
      p.replaceAlpha != 0);
  // The mask index came from a packet, so Run tests it before use.
  command->checkMask_ = true;
  return command;
}

bool CTransformLayerInMaskCommand::ToPacket(const TDocumentParts& doc,
                                            const TCommandContext& context,
                                            TCommandPacket& packet) const {
  const CLayerData* layer = doc.State.LayerAt(layerIndex_);
  LayerCode code{};
  if (!layer || !TransformCodeIn(LayerCode::kMaskedFlipHorizontal, command_, code)) return false;
  // A negative index stands for the current mask. The packet gets the resolved index, so a replay
  // does not depend on which mask is current then.
  const int32_t maskIndex = maskIndex_ < 0 ? doc.State.CurrentMaskIndex() : maskIndex_;
  const CMaskData* mask = doc.State.MaskAt(maskIndex);
  TRectLTRB bounds;
  // Without a selection it is the layer's own transform.
  if (!CMaskData::HasMask(mask) || !mask->ContentBounds(bounds))
    return CTransformLayerCommand(layerIndex_, command_).ToPacket(doc, context, packet);
  // The choice is written out, so a replay repeats it even if the layer's protection differs by
  // then.
  const bool replaceAlpha = replaceAlpha_.value_or(layer->ProtectAlpha == 0);
  packet = TCommandPacket::Of(
      code, SMaskedTransformPacket{static_cast<uint16_t>(layerIndex_),
                                   static_cast<uint16_t>(maskIndex), replaceAlpha ? 1u : 0u, 0u});
  return true;
}

// The rect around the mask's content is transformed in the work image, then blended back into the
// layer through the mask. The layer's own pixels stay intact until that blend, which is what lets
// the mask keep some of them.
bool CTransformLayerInMaskCommand::Run(const TDocumentParts& doc, const TCommandContext& context) {
  TFlowImage* flow = context.Flow;
  const bool record = context.Record;
  CLayerData* layer = doc.State.LayerAt(layerIndex_);
  LayerCode code{};
  if (!layer || !layer->Pixels ||
      !TransformCodeIn(LayerCode::kMaskedFlipHorizontal, command_, code))
    return false;
  if (checkMask_ && !PacketMaskValid(doc, maskIndex_)) return false;
  // Without a flag the alpha is replaced unless the layer protects its
  // transparency.
  const bool replaceAlpha = replaceAlpha_.value_or(layer->ProtectAlpha == 0);
  const int32_t maskIndex = maskIndex_ < 0 ? doc.State.CurrentMaskIndex() : maskIndex_;
  const CMaskData* mask = doc.State.MaskAt(maskIndex);
  TRectLTRB bounds;
  // An empty selection hands over to the plain command, which transforms the whole block and
  // records itself as such.
  if (!CMaskData::HasMask(mask) || !mask->ContentBounds(bounds))
    return CTransformLayerCommand(layerIndex_, command_).Run(doc, context);
  // The work image is needed as scratch space even when the caller gave none.
  if (!flow) flow = doc.Work.FlowImage();
  if (!flow) return false;
  // The content bounds in block coordinates, within the block.
  doc.State.CanvasToBlockRect(layerIndex_, bounds);
  // Refused when no part of the mask's content lies on the layer's block. For a block starting at
  // canvas x = -20, canvas x = 10 has become block x = 30.
  if (!layer->Pixels->ClipLTRB(bounds)) return false;
  TRectXYWH rect;
  LTRBToXYWH(bounds, rect);
  TRecordedCommand run;
  run.Changes = Changes();
  run.Record = RecordsPacket(*this, doc, context);
  // Saves just the clipped rect, since no pixel outside it is written.
  run.RegisterUndo = [&] { return doc.History.RegisterLayerRectUndo(layerIndex_, bounds, ukFill); };
  run.Apply = [&] {
    // The tiles under the rect first (all or none, the block warns): the
    // blend back cannot then stop half-way.
    if (!AllocTilesOrNone(*layer->Pixels, rect, [](const TBlockTile& t) { return !t.Allocated(); }))
      return false;
    // The flip or turn is about the rect and not the canvas: with x = 30 and a width of 100,
    // column 30 changes places with column 129.
    if (doc.Work.LoadFlowImage(*flow, layerIndex_, false) == TFlowLoad::kFailed ||
        !TransformFlat(flow->Image, command_, rect)) {
      // Tiles allocated for a blend that will not happen are compacted again.
      layer->Pixels->CompactTiles();
      // The transform may have stopped with the work image partly changed. If it holds this layer,
      // the rect is restored from the layer's pixels, which are still the old ones.
      if (flow->HoldsLayer(layerIndex_))
        doc.Work.SyncFlowImageRect(*flow, layerIndex_, bounds, false);
      LeaveMessage(Text(TextId::LayerCommandFailed));
      return false;
    }
    // The two blends differ in whether alpha is written as well as colour.
    if (replaceAlpha)
      MaskedBlendWriteAlpha(*layer, flow->Image, {rect.x, rect.y}, rect, *mask);
    else
      MaskedBlendWrite(*layer, flow->Image, {rect.x, rect.y}, rect, *mask);
    return true;
  };
  if (!doc.History.RunRecorded(record, run)) return false;
  // The work image still has the transformed rect without the mask's effect; this replaces it with
  // what the layer really holds.
  doc.Work.SyncFlowImageRect(*flow, layerIndex_, bounds, false);
  // A copy goes back to canvas coordinates for the redraw, and bounds stays in those of the block.
  TRectLTRB canvas = bounds;
  doc.State.BlockToCanvasRect(layerIndex_, canvas);
  TRectXYWH canvasRect;
  LTRBToXYWH(canvas, canvasRect);
  doc.Picture.CompositeRect(canvasRect, true);
  doc.Picture.UpdatePreviews(false, layerIndex_, canvas.l, canvas.t, canvas.r - canvas.l,
                             canvas.b - canvas.t);
  doc.Session.SetModified(true);
  return true;
}

// ---- new layers in the layer's place -------------------------------------------------------

std::unique_ptr<IDocumentCommand> CRotateLayer90Command::FromPacket(std::span<const uint8_t> bytes,
                                                                    LayerCode code) {
  SLayerValuePacket p;
  if (!PacketDecoded(bytes, p)) return nullptr;
  // Any code other than the clockwise one makes a counter-clockwise turn.
  return std::make_unique<CRotateLayer90Command>(p.layer, code == LayerCode::kRotateClockwise);
}

// The turned layer is made from the one in the list, then ReplaceLayerRecorded exchanges the two;
// this layer's pixels are never turned in place.
bool CRotateLayer90Command::Run(const TDocumentParts& doc, const TCommandContext& context) {
  const CLayerData* layer = doc.State.LayerAt(layerIndex_);
  if (!layer) return false;
  ScopedWaitCursor wait;
  return ReplaceLayerRecorded(
      doc, context, Changes(), layerIndex_,
      [&] {
        return QuarterTurnLayer({doc.State.CanvasWidth(), doc.State.CanvasHeight()}, *layer,
                                clockwise_);
      },
      RecordsPacket(*this, doc, context));
}

bool CRotateLayer90Command::ToPacket(const TDocumentParts&, const TCommandContext&,
                                     TCommandPacket& packet) const {
  packet = LayerValuePacket(
      clockwise_ ? LayerCode::kRotateClockwise : LayerCode::kRotateCounterClockwise, layerIndex_,
      layerIndex_);
  return true;
}

std::unique_ptr<IDocumentCommand> CRotateLayerCommand::FromPacket(std::span<const uint8_t> bytes) {
  SRotateLayerPacket p;
  if (!PacketDecoded(bytes, p)) return nullptr;
  return std::make_unique<CRotateLayerCommand>(p.layer, p.angle);
}

bool CRotateLayerCommand::Run(const TDocumentParts& doc, const TCommandContext& context) {
  const CLayerData* layer = doc.State.LayerAt(layerIndex_);
  // The angle may come from a packet, so infinities and NaN are refused before any layer is made.
  if (!layer || !std::isfinite(degrees_)) return false;
  ScopedWaitCursor wait;
  return ReplaceLayerRecorded(
      doc, context, Changes(), layerIndex_,
      [&] {
        return RotateLayerBilinear({doc.State.CanvasWidth(), doc.State.CanvasHeight()}, *layer,
                                   degrees_);
      },
      RecordsPacket(*this, doc, context));
}

bool CRotateLayerCommand::ToPacket(const TDocumentParts&, const TCommandContext&,
                                   TCommandPacket& packet) const {
  packet = TCommandPacket::Of(LayerCode::kRotate,
                              SRotateLayerPacket{static_cast<uint16_t>(layerIndex_), 0, degrees_, 0});
  return true;
}

std::unique_ptr<IDocumentCommand> CScaleLayerCommand::FromPacket(std::span<const uint8_t> bytes) {
  SScaleLayerPacket p;
  if (!PacketDecoded(bytes, p)) return nullptr;
  return std::make_unique<CScaleLayerCommand>(p.layer, p.width, p.height);
}

bool CScaleLayerCommand::Run(const TDocumentParts& doc, const TCommandContext& context) {
  const CLayerData* layer = doc.State.LayerAt(layerIndex_);
  if (!layer) return false;
  ScopedWaitCursor wait;
  // The size is not tested here: when ScaleLayerTo returns no layer, the command ends in Prepare
  // with the list unchanged.
  return ReplaceLayerRecorded(
      doc, context, Changes(), layerIndex_,
      [&] {
        return ScaleLayerTo({doc.State.CanvasWidth(), doc.State.CanvasHeight()}, *layer, width_,
                            height_);
      },
      RecordsPacket(*this, doc, context));
}

bool CScaleLayerCommand::ToPacket(const TDocumentParts&, const TCommandContext&,
                                  TCommandPacket& packet) const {
  packet = TCommandPacket::Of(
      LayerCode::kScale, SScaleLayerPacket{static_cast<uint16_t>(layerIndex_), 0, width_, height_});
  return true;
}

// ---- clearing ------------------------------------------------------------------------------

std::unique_ptr<IDocumentCommand> CClearLayerCommand::FromPacket(std::span<const uint8_t> bytes) {
  SLayerValuePacket p;
  if (!PacketDecoded(bytes, p)) return nullptr;
  return std::make_unique<CClearLayerCommand>(p.layer);
}

bool CClearLayerCommand::ToPacket(const TDocumentParts&, const TCommandContext&,
                                  TCommandPacket& packet) const {
  packet = LayerValuePacket(LayerCode::kClear, layerIndex_, layerIndex_);
  return true;
}

bool CClearLayerCommand::Run(const TDocumentParts& doc, const TCommandContext& context) {
  TFlowImage* flow = context.Flow;
  const bool record = context.Record;
  CLayerData* layer = doc.State.LayerAt(layerIndex_);
  if (!layer || !layer->Pixels) return false;
  TRecordedCommand run;
  run.Changes = Changes();
  run.Record = RecordsPacket(*this, doc, context);
  // Saves the whole block, because the clearing reaches past the canvas to all of the layer's
  // pixels.
  run.RegisterUndo = [&] {
    return doc.History.RegisterLayerRectUndo(layerIndex_, doc.State.LayerBlockLTRB(layerIndex_),
                                             ukClearLayer);
  };
  run.Apply = [&] {
    CBlockVMTC& block = *layer->Pixels;
    // Whole tiles only change their value: nothing to allocate.
    block.FillNeutralRect(block.WholeRect(), layer->BlendRow());
    // Follows the fill, so that this alpha is the one that stays: transparent where layers use
    // alpha, opaque 255 otherwise.
    block.SetAlpha(doc.State.UsesAlphaLayers() ? 0 : 255);
    block.CompactTiles();
    return true;
  };
  if (!doc.History.RunRecorded(record, run)) return false;
  if (flow) doc.Work.SyncFlowImage(*flow, layerIndex_, false);
  doc.Picture.CompositeAll(true);
  // The thumbnail is cleared directly instead of being drawn from the pixels, under the same
  // condition that chose the alpha above.
  layer->ClearThumbnail(doc.State.UsesAlphaLayers());
  return true;
}

}  // namespace kp
