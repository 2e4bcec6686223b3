// Moving a layer's content on the canvas, alone, with its link group or
// with the selection; moving a mask.
#include "document/commands/moves.h"

#include <algorithm>
#include <new>

#include "document/commands/layer_transform.h"
#include "document/document_texts.h"
#include "document/flow_image.h"
#include "document/layer.h"
#include "document/layer_geometry.h"
#include "document/layermngr.h"
#include "document/mask.h"
#include "document/maskmngr.h"
#include "document/linkgroups.h"
#include "document/paper.h"
#include "document/undo_record.h"
#include "events/command_packet.h"
#include "events/event_mngr.h"
#include "events/packet_codecs_layer.h"
#include "raster/desktop.h"
#include "raster/host.h"
#include "raster/out_of_memory.h"
#include "raster/texts.h"

namespace kp {

namespace {

// The enlarged copy of a layer for a move by (dx, dy) with overflow bits;
// null when it cannot be had or the size passes the tiled-image limit.
// refused (when given) tells apart a move the bits do not fit (the canvas
// window would leave the enlarged block, or the block would pass the
// limit) from a copy that could not have its memory.
std::unique_ptr<CLayerData> MakeEnlargedCopy(const TDocumentParts& doc, int32_t layerIndex,
                                             uint8_t bits, int32_t dx, int32_t dy, bool* refused) {
  // Set before the first return, so that a layer that is missing or has no pixels is reported as
  // refused and the callers raise no memory message for it.
  if (refused) *refused = true;
  const CLayerData* layer = doc.State.LayerAt(layerIndex);
  if (!layer || !layer->Pixels) return nullptr;
  const TRasterSize size = layer->BlockSize();
  // Held in 64 bits because the offset may come from a packet: adding a large dx to a 32-bit width
  // could overflow before the limit is tested.
  int64_t wx = layer->WindowX, wy = layer->WindowY, w = size.Width, h = size.Height;
  int64_t destX = 0, destY = 0;
  // Bit 1 stands for the x axis and bit 2 for y. Each axis is worked out alone, so a diagonal move
  // may widen the block while its height stays.
  if (bits & 1) {
    if (dx < 0) {
      // Subtracting a negative dx adds: for a 1000 wide block with its window at 0, dx = -200
      // gives a width of 1200 and a window at 200. The new columns lie on the right.
      wx -= dx;
      w -= dx;
    } else {
      // The new columns lie on the left. The old pixels start at dx, and since the window keeps
      // its place the content appears moved by dx.
      destX = dx;
      w += dx;
    }
  } else {
    wx -= dx;
  }
  if (bits & 2) {
    if (dy < 0) {
      wy -= dy;
      h -= dy;
    } else {
      destY = dy;
      h += dy;
    }
  } else {
    // The block keeps its height, so only the window can take up the move: from 40, dy = 15 leaves
    // it at 25.
    wy -= dy;
  }
  // The bits are not trusted to match the move. A window corner outside the new block, such as wx
  // = 5 moved by dx = 8 without the bit, giving -3, is refused here and never reaches the copy.
  if (w > kMaxTiledImageSide || h > kMaxTiledImageSide || wx < 0 || wy < 0 || wx > w || wy > h)
    return nullptr;
  // From here on a null result can only come from the copy, and the callers then report it as a
  // lack of memory.
  if (refused) *refused = false;
  const TRasterSize canvas{doc.State.CanvasWidth(), doc.State.CanvasHeight()};
  return CreateLayerCopyAt(*layer, {static_cast<int32_t>(w), static_cast<int32_t>(h)},
                           doc.Layers().ThumbWidth, canvas,
                           {static_cast<int32_t>(wx), static_cast<int32_t>(wy)},
                           {static_cast<int32_t>(destX), static_cast<int32_t>(destY)}, -1);
}

// After a move: the work image reloaded from the layer, the canvas redrawn.
void FinishMove(const TDocumentParts& doc, TFlowImage* flow, int32_t layerIndex) {
  // The runs call this after RunRecorded has succeeded, so a failed command skips the redraw and
  // the modified mark. The work image is reloaded before the canvas is composed, and a null flow
  // skips that reload.
  doc.Session.SetModified(true);
  if (flow) {
    flow->FitToLayers();
    doc.Work.LoadFlowImage(*flow, layerIndex, true);
  }
  doc.Picture.CompositeAll(true);
  doc.Picture.UpdatePreviews(false, layerIndex, 0, 0, doc.State.CanvasWidth(),
                             doc.State.CanvasHeight());
}

}  // namespace

// Shared by the commands and by the undo record of a group. Returns false, with nothing changed,
// when there is no mask at the index. A move by (4, 0) lowers OffsetX by 4, and a move by (-4, 0)
// restores it.
bool ShiftMask(const TDocumentParts& doc, int32_t maskIndex, const TPoint& offset,
               bool rebuildOutline) {
  CMaskData* mask = doc.State.MaskAt(maskIndex);
  if (!mask) return false;
  mask->OffsetX = SubWrap(mask->OffsetX, offset.x);
  mask->OffsetY = SubWrap(mask->OffsetY, offset.y);
  doc.Picture.RenewMaskThumbnail(*mask);
  if (rebuildOutline) {
    doc.Picture.UpdateSelectionOutline();
    doc.Picture.RefreshMaskList(maskIndex);
  }
  return true;
}

// Bakes the move into a new block of canvas size, with no history record. The layer object stays
// in its place in the stack; only its pixels, window and thumbnail are renewed.
void ShiftLayerPixels(const TDocumentParts& doc, TFlowImage* flow, int32_t layerIndex, int32_t dx,
                      int32_t dy) {
  CLayerData* layer = doc.State.LayerAt(layerIndex);
  if (!layer || !layer->Pixels) return;
  if (flow) doc.Work.LoadFlowImage(*flow, layerIndex, false);
  const TRasterSize canvas{doc.State.CanvasWidth(), doc.State.CanvasHeight()};
  // The paste position takes in the old window: WindowX = 12 and dx = 5 give -7, so block column
  // 12, seen at canvas column 0 before, ends up at column 5.
  const int64_t x = int64_t{dx} - layer->WindowX, y = int64_t{dy} - layer->WindowY;
  // The differences are tested while still 64 bits wide, so the casts below cannot cut off a large
  // offset. Out of range, the layer stays as it is and no message is given.
  if (x < -kMaxTiledImageSide || x > kMaxTiledImageSide || y < -kMaxTiledImageSide ||
      y > kMaxTiledImageSide)
    return;
  std::unique_ptr<CLayerData> made =
      CreateLayerCopyAt(*layer, canvas, doc.Layers().ThumbWidth, canvas, {0, 0},
                        {static_cast<int32_t>(x), static_cast<int32_t>(y)}, -1);
  if (!made) {
    ReportOutOfMemory();
    return;
  }
  // On a paper without alpha layers the copy is made fully opaque, including the strip that the
  // shifted block does not reach.
  if (!doc.State.UsesAlphaLayers()) made->SetAlpha(255);
  made->Pixels->CompactTiles();
  layer->ExchangePixels(std::move(made->Pixels));
  // The new block matches the canvas exactly, so the window has to start at 0 and span all of it.
  // Keeping the old corner would count it twice.
  layer->WindowX = 0;
  layer->WindowY = 0;
  layer->WindowWidth = doc.State.CanvasWidth();
  layer->WindowHeight = doc.State.CanvasHeight();
  layer->UpdateThumbnail();
  FinishMove(doc, flow, layerIndex);
}

// ---- made from their packets -------------------------------------------------------------

std::unique_ptr<IDocumentCommand> COffsetLayerCommand::FromPacket(std::span<const uint8_t> bytes) {
  SOffsetLayerPacket p;
  // Bytes that do not decode give no command. The layer index is not checked here; Run looks it up
  // in the document.
  if (!PacketDecoded(bytes, p)) return nullptr;
  return std::make_unique<COffsetLayerCommand>(p.layer, p.dx, p.dy);
}

std::unique_ptr<IDocumentCommand> COffsetLayerAndMaskCommand::FromPacket(
    std::span<const uint8_t> bytes) {
  SOffsetLayerAndMaskPacket p;
  if (!PacketDecoded(bytes, p)) return nullptr;
  auto command = std::make_unique<COffsetLayerAndMaskCommand>(p.layer, p.mask, TPoint{p.dx, p.dy});
  // Makes Run test the mask's index against the document first. A command built directly leaves
  // this flag alone and may pass -1 for the current mask.
  command->checkMask_ = true;
  return command;
}

// Setting the optional index is what asks for the mask to move, even when its value is negative;
// left empty, it means the layer alone. The mode is fixed at 1.
COffsetEnlargingCommand COffsetEnlargingCommand::WithMask(int32_t layerIndex, int32_t maskIndex,
                                                          uint8_t bits, const TPoint& offset) {
  COffsetEnlargingCommand command(layerIndex, bits, offset.x, offset.y, 1);
  command.maskIndex_ = maskIndex;
  return command;
}

// Reads two packet layouts, chosen by the code. The layer's packet has the bits in optionFlags and
// the mode in option; the one with a mask has the bits in option and no mode.
std::unique_ptr<IDocumentCommand> COffsetEnlargingCommand::FromPacket(
    std::span<const uint8_t> bytes, LayerCode code) {
  if (code == LayerCode::kOffsetEnlarging) {
    SOffsetLayerPacket p;
    if (!PacketDecoded(bytes, p)) return nullptr;
    return std::make_unique<COffsetEnlargingCommand>(p.layer, p.optionFlags, p.dx, p.dy, p.option);
  }
  SOffsetLayerAndMaskPacket p;
  if (!PacketDecoded(bytes, p)) return nullptr;
  auto command = std::make_unique<COffsetEnlargingCommand>(
      WithMask(p.layer, p.mask, uint8_t(p.option), {p.dx, p.dy}));
  command->checkMask_ = true;
  return command;
}

COffsetLinkGroupCommand COffsetLinkGroupCommand::WithMask(int32_t layerIndex, int32_t maskIndex,
                                                          int32_t count, const TPoint& offset) {
  COffsetLinkGroupCommand command(layerIndex, count, offset);
  command.maskIndex_ = maskIndex;
  return command;
}

std::unique_ptr<IDocumentCommand> COffsetLinkGroupCommand::FromPacket(
    std::span<const uint8_t> bytes, LinkCode code) {
  SLinkOffsetPacket p;
  if (!PacketDecoded(bytes, p)) return nullptr;
  auto command = std::make_unique<COffsetLinkGroupCommand>(p.layer, p.count, TPoint{p.dx, p.dy});
  // For a plain group move the mask field is ignored, and the optional stays empty.
  if (code == LinkCode::kOffsetWithMask) command->maskIndex_ = p.mask;
  // Turns on the stricter tests at the start of Run, where the count and the mask's index are held
  // against the document.
  command->replayed_ = true;
  return command;
}

// ---- their packets --------------------------------------------------------------------------

namespace {
// The members linked above a layer (−1 when the levels cannot be read).
int32_t MembersAbove(const TPaperState& state, int32_t layerIndex) {
  std::vector<uint8_t> levels;
  // Callers compare the result with 0, so unreadable levels count as no linked members and the
  // layer is packed as a single one.
  if (!state.LayerManager().ReadLinkLevels(levels)) return -1;
  return GroupExtent(levels, layerIndex);
}
}  // namespace

bool COffsetLayerCommand::ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                                   TCommandPacket& packet) const {
  // A move of nothing records nothing; the base of a group moves the group,
  // a block that leaves the canvas grows first (as the command runs).
  if (!doc.State.LayerAt(layerIndex_) || (dx_ == 0 && dy_ == 0)) return false;
  const int32_t members = MembersAbove(doc, layerIndex_);
  // The group is tested before the overflow, in the same order as in Run, so the packet names the
  // command that really moves the layers.
  if (members > 0)
    return COffsetLinkGroupCommand(layerIndex_, members + 1, {dx_, dy_})
        .ToPacket(doc, context, packet);
  // The bits depend on where the window stands now, so this gives the right answer only while the
  // move has not been applied yet.
  if (const uint8_t bits = doc.State.OffsetOverflow(layerIndex_, dx_, dy_))
    return COffsetEnlargingCommand(layerIndex_, bits, dx_, dy_, 1).ToPacket(doc, context, packet);
  // The two zeros sit where the enlarging packet carries its bits and mode.
  packet = TCommandPacket::Of(
      LayerCode::kOffset, SOffsetLayerPacket{static_cast<uint16_t>(layerIndex_), 0, 0, dx_, dy_});
  return true;
}

// Follows the choices of this command's Run: without a usable current mask it hands over to the
// layer's packet, then come the group, the enlarging and the plain form.
bool COffsetLayerAndMaskCommand::ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                                          TCommandPacket& packet) const {
  if (!doc.State.LayerAt(layerIndex_) || (offset_.x == 0 && offset_.y == 0)) return false;
  const int32_t maskIndex = maskIndex_ < 0 ? doc.State.CurrentMaskIndex() : maskIndex_;
  if (!CMaskData::HasMask(doc.State.MaskAt(maskIndex)) || maskIndex != doc.State.CurrentMaskIndex())
    return COffsetLayerCommand(layerIndex_, offset_.x, offset_.y).ToPacket(doc, context, packet);
  const int32_t members = MembersAbove(doc, layerIndex_);
  if (members > 0)
    return COffsetLinkGroupCommand::WithMask(layerIndex_, maskIndex, members + 1, offset_)
        .ToPacket(doc, context, packet);
  if (const uint8_t bits = doc.State.OffsetOverflow(layerIndex_, offset_.x, offset_.y))
    return COffsetEnlargingCommand::WithMask(layerIndex_, maskIndex, bits, offset_)
        .ToPacket(doc, context, packet);
  packet = TCommandPacket::Of(
      LayerCode::kOffsetWithMask,
      SOffsetLayerAndMaskPacket{static_cast<uint16_t>(layerIndex_),
                                static_cast<uint16_t>(maskIndex), offset_.x, offset_.y});
  return true;
}

bool COffsetEnlargingCommand::ToPacket(const TDocumentParts& doc, const TCommandContext&,
                                       TCommandPacket& packet) const {
  // An empty optional becomes -1 but is not turned into the current mask; that happens only when a
  // mask was asked for with a negative index.
  int32_t maskIndex = maskIndex_.value_or(-1);
  if (maskIndex_ && maskIndex < 0) maskIndex = doc.State.CurrentMaskIndex();
  const bool withMask = maskIndex_ && CMaskData::HasMask(doc.State.MaskAt(maskIndex));
  const auto layer = static_cast<uint16_t>(layerIndex_);
  // The form follows what will really move: if a mask was asked for but HasMask turns it down, the
  // layer's packet is written. The mode travels only in that packet.
  if (withMask)
    packet = TCommandPacket::Of(LayerCode::kOffsetWithMaskEnlarging,
                                SOffsetLayerAndMaskPacket{layer, static_cast<uint16_t>(maskIndex),
                                                          offset_.x, offset_.y, bits_});
  else
    packet = TCommandPacket::Of(LayerCode::kOffsetEnlarging,
                                SOffsetLayerPacket{layer, bits_, mode_, offset_.x, offset_.y});
  return true;
}

bool COffsetLinkGroupCommand::ToPacket(const TDocumentParts& doc, const TCommandContext&,
                                       TCommandPacket& packet) const {
  if (!doc.State.IsValidLayerIndex(layerIndex_) || count_ <= 0 ||
      (offset_.x == 0 && offset_.y == 0))
    return false;
  int32_t maskIndex = maskIndex_.value_or(-1);
  if (maskIndex_ && maskIndex < 0) maskIndex = doc.State.CurrentMaskIndex();
  const bool withMask = maskIndex_ && CMaskData::HasMask(doc.State.MaskAt(maskIndex));
  // The packet gets the count already cut at the top of the stack, the same number of layers that
  // Run moves.
  const int32_t count = std::min(count_, doc.State.LayerCount() - layerIndex_);
  const int32_t layers = doc.State.LayerCount();
  SLinkOffsetPacket p;
  p.layer = static_cast<uint16_t>(layerIndex_);
  p.mask = withMask ? static_cast<uint16_t>(maskIndex) : uint16_t{0xFFFF};
  p.dx = offset_.x;
  p.dy = offset_.y;
  // Masks go in the upper 16 bits and layers in the lower: 1 mask and 12 layers give 65536 + 12 =
  // 65548. Without a mask the value is the layer count alone.
  p.value =
      withMask ? (uint32_t(doc.State.MaskCount()) << 16) + uint32_t(layers) : uint32_t(layers);
  p.count = count;
  packet = TCommandPacket::Of(withMask ? LinkCode::kOffsetWithMask : LinkCode::kOffset, p);
  return true;
}

// ---- the moves ---------------------------------------------------------------------------

bool COffsetLayerCommand::Run(const TDocumentParts& doc, const TCommandContext& context) {
  const int32_t layerIndex = layerIndex_, dx = dx_, dy = dy_;
  TFlowImage* flow = context.Flow;
  const bool record = context.Record;
  CLayerData* layer = doc.State.LayerAt(layerIndex);
  if (!layer) return false;
  if (dx == 0 && dy == 0) return true;
  // A move of a group's base passes to the group command, which does its own recording; the + 1
  // counts the base itself.
  const int32_t members = doc.Layers().LinkedAbove(layerIndex, true);
  if (members > 0)
    return COffsetLinkGroupCommand(layerIndex, members + 1, {dx, dy}).Run(doc, context);
  if (const uint8_t bits = doc.State.OffsetOverflow(layerIndex, dx, dy))
    return COffsetEnlargingCommand(layerIndex, bits, dx, dy, 1).Run(doc, context);
  // Copied as values now, so the undo record names the position from before the move whenever it
  // is built.
  const int32_t oldX = layer->WindowX, oldY = layer->WindowY;
  TRecordedCommand run;
  run.Changes = Changes();
  run.Record = RecordsPacket(*this, doc, context);
  run.RegisterUndo = [&] {
    return RegisterRecord(doc,
                          MakeAttributeUndo(*layer, ukOffsetLayer, oldX, oldY, &doc.UndoTarget));
  };
  run.Apply = [&] {
    layer->OffsetContent(dx, dy);
    return true;
  };
  if (!doc.History.RunRecorded(record, run)) return false;
  FinishMove(doc, flow, layerIndex);
  return true;
}

// Falls back step by step: to the layer's own command when the mask is absent or not the current
// one, then to the group, then to the enlarging. Only a move that fits the block is run and
// recorded here.
bool COffsetLayerAndMaskCommand::Run(const TDocumentParts& doc, const TCommandContext& context) {
  const int32_t layerIndex = layerIndex_;
  const TPoint offset = offset_;
  int32_t maskIndex = maskIndex_;
  TFlowImage* flow = context.Flow;
  const bool record = context.Record;
  CLayerData* layer = doc.State.LayerAt(layerIndex);
  // The mask's index from a packet is tested before it is used and before the zero test, so a bad
  // one fails even for a move by nothing.
  if (!layer || (checkMask_ && !PacketMaskValid(doc, maskIndex))) return false;
  if (offset.x == 0 && offset.y == 0) return true;
  if (maskIndex < 0) maskIndex = doc.State.CurrentMaskIndex();
  // The undo record of the plain move names the current mask.
  if (!CMaskData::HasMask(doc.State.MaskAt(maskIndex)) || maskIndex != doc.State.CurrentMaskIndex())
    return COffsetLayerCommand(layerIndex, offset.x, offset.y).Run(doc, context);
  const int32_t members = doc.Layers().LinkedAbove(layerIndex, true);
  if (members > 0)
    return COffsetLinkGroupCommand::WithMask(layerIndex, maskIndex, members + 1, offset)
        .Run(doc, context);
  if (const uint8_t bits = doc.State.OffsetOverflow(layerIndex, offset.x, offset.y))
    return COffsetEnlargingCommand::WithMask(layerIndex, maskIndex, bits, offset).Run(doc, context);
  TRecordedCommand run;
  run.Changes = Changes();
  run.Record = RecordsPacket(*this, doc, context);
  // The record holds the offset, from which both the window and the mask can be moved back.
  run.RegisterUndo = [&] {
    return RegisterRecord(
        doc, MakeAttributeUndo(*layer, ukOffsetLayerAndMask, offset.x, offset.y, &doc.UndoTarget));
  };
  run.Apply = [&] {
    ShiftMask(doc, maskIndex, offset, true);
    layer->OffsetContent(offset.x, offset.y);
    return true;
  };
  if (!doc.History.RunRecorded(record, run)) return false;
  FinishMove(doc, flow, layerIndex);
  return true;
}

// Replaces the layer by one with a larger block and, when asked, moves the mask with it. The old
// layer passes from the document to old and on to the undo record, or back to the document on
// failure.
bool COffsetEnlargingCommand::Run(const TDocumentParts& doc, const TCommandContext& context) {
  const int32_t layerIndex = layerIndex_;
  const uint8_t bits = bits_;
  const TPoint offset = offset_;
  // checkMask_ is set only where a command is made by WithMask, so the optional holds a value when
  // it is read here.
  if (checkMask_ && !PacketMaskValid(doc, *maskIndex_)) return false;
  int32_t maskIndex = maskIndex_.value_or(-1);
  if (maskIndex_ && maskIndex < 0) maskIndex = doc.State.CurrentMaskIndex();
  const bool withMask = maskIndex_ && CMaskData::HasMask(doc.State.MaskAt(maskIndex));
  TFlowImage* flow = context.Flow;
  const bool record = context.Record;
  if (!doc.State.IsValidLayerIndex(layerIndex) || (bits & 3) == 0) return false;
  ScopedWaitCursor wait;
  std::unique_ptr<CLayerData> made;
  const int32_t maskSerial = withMask ? doc.State.MaskAt(maskIndex)->SerialId() : -1;
  std::unique_ptr<CLayerData> old;
  TRecordedCommand run;
  run.Changes = Changes();
  // All that needs much memory happens here, before the document changes. A refused move fails
  // silently, while a failed copy is reported.
  run.Prepare = [&] {
    bool refused = false;
    made = MakeEnlargedCopy(doc, layerIndex, bits, offset.x, offset.y, &refused);
    // Bits that do not fit the move are the caller's; memory is not.
    if (!made && !refused) ReportOutOfMemory();
    return made != nullptr;
  };
  run.Record = RecordsPacket(*this, doc, context);
  run.Apply = [&] {
    old = doc.Layers().ReplaceLayer(layerIndex, std::move(made));
    if (!old) return false;
    if (withMask) ShiftMask(doc, maskIndex, offset, true);
    return true;
  };
  // The undo record takes over the replaced layer, which is in hand only after Apply.
  run.RegisterAfterApply = true;
  run.RegisterUndo = [&] {
    auto undo = std::make_unique<CReplacedLayerUndo>(
        withMask ? ukOffsetLayerAndMaskEnlarging : ukOffsetLayerEnlarging,
        *doc.State.LayerAt(layerIndex), std::move(old));
    // Kept because the pointer is moved to the base type below; through this reference the layer
    // can be taken back if the history rejects the record.
    CReplacedLayerUndo& replaced = *undo;
    if (withMask) replaced.MovesMask(maskIndex, maskSerial, offset);
    std::unique_ptr<CUndoData> record = std::move(undo);
    if (doc.History.RegisterUndo(record)) return true;
    old = std::move(replaced.Layer);
    return false;
  };
  run.Revert = [&] {
    // Depends on old being filled again by the failed registration. The enlarged layer comes back
    // into made and is freed when Run ends.
    made = doc.Layers().ReplaceLayer(layerIndex, std::move(old));
    if (withMask) ShiftMask(doc, maskIndex, {SubWrap(0, offset.x), SubWrap(0, offset.y)}, true);
  };
  if (!doc.History.RunRecorded(record, run)) return false;
  old.reset();
  FinishMove(doc, flow, layerIndex);
  return true;
}

// Moves a run of neighbouring layers as one command. Members that need a larger block are
// exchanged for copies, the others have their window shifted, and a failure part way can be turned
// back as a whole.
bool COffsetLinkGroupCommand::Run(const TDocumentParts& doc, const TCommandContext& context) {
  const int32_t layerIndex = layerIndex_;
  const TPoint offset = offset_;
  // A packet that counts more layers than the document has is refused. A count within that total
  // may still pass the top: 10 layers, index 7 and count 5 get through here and are cut to 3
  // below.
  if (replayed_ && (!doc.State.IsValidLayerIndex(layerIndex) || count_ > doc.State.LayerCount() ||
                    (maskIndex_ && !PacketMaskValid(doc, *maskIndex_))))
    return false;
  int32_t maskIndex = maskIndex_.value_or(-1);
  if (maskIndex_ && maskIndex < 0) maskIndex = doc.State.CurrentMaskIndex();
  const bool withMask = maskIndex_ && CMaskData::HasMask(doc.State.MaskAt(maskIndex));
  int32_t count = count_;
  TFlowImage* flow = context.Flow;
  const bool record = context.Record;
  if (!doc.State.IsValidLayerIndex(layerIndex) || count <= 0) return false;
  if (offset.x == 0 && offset.y == 0) return true;
  count = std::min(count, doc.State.LayerCount() - layerIndex);
  ScopedWaitCursor wait;
  std::vector<std::unique_ptr<CLayerData>> items;
  std::vector<int32_t> serials;
  TRecordedCommand run;
  run.Changes = Changes();
  // Every enlarged member is made before any changes.
  run.Prepare = [&] {
    // One slot for each member, empty unless it needs a copy. If one copy fails, those already
    // made are freed with the vector and no layer has moved.
    items.resize(size_t(count));
    serials.resize(size_t(count));
    for (int32_t k = 0; k < count; ++k) {
      if (const uint8_t bits = doc.State.OffsetOverflow(layerIndex + k, offset.x, offset.y)) {
        bool refused = false;
        items[size_t(k)] =
            MakeEnlargedCopy(doc, layerIndex + k, bits, offset.x, offset.y, &refused);
        if (!items[size_t(k)]) {
          if (!refused) ReportOutOfMemory();
          return false;
        }
      }
    }
    return true;
  };
  const int32_t maskSerial = withMask ? doc.State.MaskAt(maskIndex)->SerialId() : -1;
  // Apply calls this with 1 and Revert with -1. Swapped members return on the second call because
  // items then holds the old layers; members moved by their window need the opposite sign.
  auto exchange = [&](int32_t sign) {
    for (int32_t k = 0; k < count; ++k) {
      std::unique_ptr<CLayerData>& item = items[size_t(k)];
      if (item) {
        std::unique_ptr<CLayerData> out =
            doc.Layers().ReplaceLayer(layerIndex + k, std::move(item));
        item = std::move(out);
      } else {
        doc.State.LayerAt(layerIndex + k)
            ->OffsetContent(MulWrap(sign, offset.x), MulWrap(sign, offset.y));
      }
      // The record compares these numbers before it steps, so they must name the layers as they
      // stand after the move.
      serials[size_t(k)] = doc.State.LayerAt(layerIndex + k)->SerialId();
    }
    if (withMask)
      ShiftMask(doc, maskIndex, {MulWrap(sign, offset.x), MulWrap(sign, offset.y)}, true);
  };
  run.Record = RecordsPacket(*this, doc, context);
  run.Apply = [&] {
    exchange(1);
    return true;
  };
  run.RegisterAfterApply = true;
  run.RegisterUndo = [&] {
    // The serials are copied into the record after exchange(1) has filled them, which is why
    // registration waits for Apply.
    auto undo = std::make_unique<COffsetGroupUndo>(
        withMask ? ukOffsetLinkGroupAndMask : ukOffsetLinkGroup, *doc.State.LayerAt(layerIndex),
        layerIndex, offset, serials);
    COffsetGroupUndo& group = *undo;
    if (withMask) group.MovesMask(maskIndex, maskSerial);
    group.Layers = std::move(items);
    std::unique_ptr<CUndoData> record = std::move(undo);
    if (doc.History.RegisterUndo(record)) return true;
    // Without this, items would be empty and the revert would index past its end.
    items = std::move(group.Layers);
    return false;
  };
  run.Revert = [&] { exchange(-1); };
  if (!doc.History.RunRecorded(record, run)) return false;
  // Drops the replaced layers if no record took them over.
  items.clear();
  FinishMove(doc, flow, layerIndex);
  return true;
}

// ---- the record of a group's move ------------------------------------------------------------

COffsetGroupUndo::COffsetGroupUndo(uint8_t kind, const CLayerData& base, int32_t position,
                                   TPoint offset, std::vector<int32_t> serials)
    : CUndoRecord(kind, &base), position_(position), offset_(offset), serials_(std::move(serials)) {}

COffsetGroupUndo::~COffsetGroupUndo() = default;

// Counts the layers held whole. Members moved by their window have an empty slot and add nothing:
// in a group of three with one enlarged, just that one counts.
int64_t COffsetGroupUndo::HeldBytes() const {
  int64_t bytes = 0;
  for (const auto& layer : Layers)
    if (layer) bytes += static_cast<int64_t>(layer->MemoryBytes());
  return bytes;
}

// Performs undo and redo with the same code, told apart by Undone. Everything is checked before
// the first change, so a false result leaves the layers, the mask and the record untouched.
bool COffsetGroupUndo::Step(const TDocumentParts& doc, int32_t& index, TRectXYWH& rect) {
  const int32_t a = position_, n = static_cast<int32_t>(serials_.size());
  // The sum is taken in 64 bits so that a large position cannot wrap round and pass the test.
  if (n < 1 || Layers.size() != size_t(n) || a < 0 || int64_t{a} + n > doc.State.LayerCount())
    return false;
  // The positions must still hold the layers this record was made for; if one was replaced or
  // moved meanwhile, the step is refused.
  for (int32_t k = 0; k < n; ++k)
    if (doc.State.LayerAt(a + k)->SerialId() != serials_[size_t(k)]) return false;
  const bool withMask = Kind == ukOffsetLinkGroupAndMask;
  if (withMask) {
    const CMaskData* mask = doc.State.MaskAt(maskIndex_);
    if (!CMaskData::HasMask(mask) || mask->SerialId() != maskSerial_) return false;
  }
  // Undo moves the content back, redo forward again.
  const int32_t sign = Undone == 0 ? -1 : 1;
  // For an offset of (5, -3), undo shifts by (-5, 3) and redo by (5, -3).
  const int32_t dx = MulWrap(sign, offset_.x), dy = MulWrap(sign, offset_.y);
  for (int32_t k = 0; k < n; ++k) {
    std::unique_ptr<CLayerData>& item = Layers[size_t(k)];
    if (item) {
      std::unique_ptr<CLayerData> out = doc.Layers().ReplaceLayer(a + k, std::move(item));
      // The slot now keeps the layer just taken out, which is what the opposite step will put
      // back.
      item = std::move(out);
      // The position holds another layer now; without the new number the next step would fail the
      // serial test above. Members shifted by their window stay the same object and keep theirs.
      serials_[size_t(k)] = doc.State.LayerAt(a + k)->SerialId();
    } else {
      doc.State.LayerAt(a + k)->OffsetContent(dx, dy);
    }
  }
  // Passing false leaves out the selection outline and the mask list; the mask's thumbnail is
  // still renewed.
  if (withMask) ShiftMask(doc, maskIndex_, {dx, dy}, false);
  index = a;
  rect = LayerBlockRect(*doc.State.LayerAt(a));
  // Flipped last, after the work is done, so that the next call goes the other way.
  Undone ^= 1;
  return true;
}

}  // namespace kp
