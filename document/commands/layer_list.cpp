// The commands of the layer list: new, delete, duplicate, move, trim to the
// canvas.
#include "document/commands/layer_list.h"

#include <algorithm>
#include <new>

#include "document/command_report.h"
#include "document/commands/layer_transform.h"
#include "document/document_texts.h"
#include "document/flow_image.h"
#include "document/layer.h"
#include "document/layer_geometry.h"
#include "document/layermngr.h"
#include "document/paper.h"
#include "document/replay_objects.h"
#include "events/command_packet.h"
#include "events/packet_block_io.h"
#include "events/packet_codecs_layer.h"
#include "paint/drawing_context.h"
#include "paint/stroke.h"
#include "raster/codepage.h"
#include "raster/desktop.h"
#include "raster/host.h"
#include "raster/out_of_memory.h"
#include "raster/texts.h"

namespace kp {

// ---- the records ----------------------------------------------------------------------------

namespace {

// The layer of serial out of the list into held (the list keeps one layer
// at least); rect: its block.
bool TakeOutLayerBySerial(const TDocumentParts& doc, int32_t serial,
                          std::unique_ptr<CLayerData>& held, TRectXYWH& rect) {
  // Refused while held already owns a layer, so a step can never overwrite and destroy the one it
  // keeps. The search goes by serial because other edits may have shifted the layer's index.
  int32_t at = -1;
  CLayerData* layer = nullptr;
  if (held || doc.State.LayerCount() < 2 || !doc.Layers().FindBySerial(serial, at, layer))
    return false;
  rect = LayerBlockRect(*layer);
  held = doc.Layers().ExtractLayer(at);
  return true;
}

// The held layer back into the list at position (at: where it went); rect:
// its block.
bool PutBackLayerAt(const TDocumentParts& doc, int32_t position, std::unique_ptr<CLayerData>& held,
                    int32_t& at, TRectXYWH& rect) {
  // A position equal to the layer count is valid and appends: with three layers, 0 to 3 are
  // accepted.
  if (!held || position < 0 || position > doc.State.LayerCount()) return false;
  // Room is reserved before held is moved from. If that fails, held still owns the layer and the
  // record can be stepped again later.
  if (!doc.Layers().Reserve(1)) return RefuseStep(doc, true);
  at = doc.Layers().InsertLayer(position, std::move(held));
  rect = LayerBlockRect(*doc.State.LayerAt(at));
  return true;
}

// An empty holder counts as 0 bytes, so a record weighs in with its layer's memory only while that
// layer is out of the document.
int64_t LayerBytes(const std::unique_ptr<CLayerData>& layer) {
  return layer ? static_cast<int64_t>(layer->MemoryBytes()) : 0;
}

}  // namespace

// The record starts without a layer of its own: the inserted one belongs to the list, and held_ is
// filled by the first undo.
CInsertedLayerUndo::CInsertedLayerUndo(uint8_t kind, const CLayerData& layer, int32_t position,
                                       int32_t currentBefore)
    : CUndoRecord(kind, &layer), position_(position), currentBefore_(currentBefore) {}

CInsertedLayerUndo::~CInsertedLayerUndo() = default;

int64_t CInsertedLayerUndo::HeldBytes() const { return LayerBytes(held_); }

// Undo takes the layer out of the list into held_, and redo moves it back to position_. Undone
// flips only at the end, so a refused step leaves the record facing the same direction.
bool CInsertedLayerUndo::Step(const TDocumentParts& doc, int32_t& index, TRectXYWH& rect) {
  if (Undone == 0) {
    if (!TakeOutLayerBySerial(doc, LayerSerial, held_, rect)) return false;
    // The layer that was current before the insert is selected again, limited to what is left: a
    // stored 4 becomes 3 when four layers remain.
    index = std::clamp(currentBefore_, 0, doc.State.LastLayerIndex());
  } else {
    if (!PutBackLayerAt(doc, position_, held_, index, rect)) return false;
  }
  // A negative counterBefore_ means the record leaves the name counter alone. Otherwise undo and
  // redo swap between the two stored values, so the automatic names of later layers continue as if
  // the insert had or had not happened.
  if (counterBefore_ >= 0) doc.Layers().NameCounter = Undone == 0 ? counterBefore_ : counterAfter_;
  Undone ^= 1;
  return true;
}

// The base class is initialised before the members, so layer.get() still points at the layer here;
// the move into Layer comes after it.
CDeletedLayerUndo::CDeletedLayerUndo(std::unique_ptr<CLayerData> layer, int32_t position,
                                     int32_t currentBefore)
    : CUndoRecord(ukDeleteLayer, layer.get()),
      Layer(std::move(layer)),
      position_(position),
      currentBefore_(currentBefore) {}

CDeletedLayerUndo::~CDeletedLayerUndo() = default;

int64_t CDeletedLayerUndo::HeldBytes() const { return LayerBytes(Layer); }

// The mirror of the inserted layer's step: undo gives Layer back to the list and redo takes it out
// again, found by its serial. Ownership passes between list and record, and no pixels are copied.
bool CDeletedLayerUndo::Step(const TDocumentParts& doc, int32_t& index, TRectXYWH& rect) {
  if (Undone == 0) {
    // The place the layer went back to is not passed on: the index reported is that of the layer
    // current before the deletion.
    int32_t at = -1;
    if (!PutBackLayerAt(doc, position_, Layer, at, rect)) return false;
    index = std::clamp(currentBefore_, 0, doc.State.LastLayerIndex());
  } else {
    if (!TakeOutLayerBySerial(doc, LayerSerial, Layer, rect)) return false;
    // After a redo the selection is whatever the list itself made current when the layer was
    // extracted.
    index = doc.Layers().Current;
  }
  Undone ^= 1;
  return true;
}

CMovedLayerUndo::CMovedLayerUndo(const CLayerData& layer, int32_t from, int32_t to,
                                 int32_t currentBefore)
    : CUndoRecord(ukMoveLayer, &layer), from_(from), to_(to), currentBefore_(currentBefore) {}

bool CMovedLayerUndo::Step(const TDocumentParts& doc, int32_t& index, TRectXYWH& rect) {
  // For a move from 1 to 4, undo runs from 4 to 1 and redo from 1 to 4 again.
  const int32_t from = Undone == 0 ? to_ : from_;
  const int32_t to = Undone == 0 ? from_ : to_;
  const CLayerData* layer = doc.State.LayerAt(from);
  // The serial proves that the layer now at from is the one that was moved. If another one stands
  // there the step is refused before the list is touched.
  if (!layer || layer->SerialId() != LayerSerial || !doc.State.IsValidLayerIndex(to)) return false;
  // Move takes the destination first and the source second, and counts as done only when it
  // returns the destination.
  if (doc.Layers().Move(to, from) != to) return false;
  rect = LayerBlockRect(*doc.State.LayerAt(to));
  index = Undone == 0 ? std::clamp(currentBefore_, 0, doc.State.LastLayerIndex()) : to;
  Undone ^= 1;
  return true;
}

// Both numbers are narrowed to 16 bits for the packet, so callers pass indexes that are already
// checked or clamped.
TCommandPacket LayerValuePacket(LayerCode code, int32_t layerIndex, int32_t value) {
  return TCommandPacket::Of(code, SLayerValuePacket{static_cast<uint16_t>(layerIndex),
                                                    static_cast<uint16_t>(value)});
}

// ---- shared steps --------------------------------------------------------------------------

void AdoptLinkLevel(const TDocumentParts& doc, int32_t position) {
  // A layer put between a lower and a higher link level joins the higher one, which keeps a link
  // group unbroken. Between levels 0 and 1 it gets 1; between two equal levels, or without a
  // neighbour on either side, it keeps its own.
  const CLayerData* below = doc.State.LayerAt(position - 1);
  const CLayerData* above = doc.State.LayerAt(position + 1);
  CLayerData* layer = doc.State.LayerAt(position);
  if (layer && below && above && below->LinkLevel() < above->LinkLevel())
    layer->SetLinkLevel(above->LinkLevel());
}

// The common end of delete, duplicate and move, called once the list has its final order. The flow
// image is fitted to the layers before one is selected in it, and an index that is no longer valid
// falls back to the list's current layer.
void FinishListChange(const TDocumentParts& doc, TFlowImage* flow, int32_t layerIndex) {
  if (flow) flow->FitToLayers();
  doc.Work.SelectLayer(flow,
                       doc.State.IsValidLayerIndex(layerIndex) ? layerIndex : doc.Layers().Current);
  doc.Session.SetModified(true);
  doc.Picture.CompositeAll(true);
  if (IDocumentObserver* window = doc.Session.Observer()) window->RedrawLayerList();
}

// The position is captured by reference because it is still -1 when this is called and is filled
// in by the caller's Apply. The caller's variable and doc must therefore outlive the run. The
// other values are captured by copy, as the parameters end with this call.
void UndoInsertedLayerAfterApply(const TDocumentParts& doc, TRecordedCommand& run, uint8_t kind,
                                 const int32_t& at, int32_t currentBefore,
                                 std::optional<int32_t> counterBefore) {
  run.RegisterAfterApply = true;
  run.RegisterUndo = [&doc, kind, &at, currentBefore, counterBefore] {
    auto undo =
        std::make_unique<CInsertedLayerUndo>(kind, *doc.State.LayerAt(at), at, currentBefore);
    // The counter before the insert was stored by the caller, while the one after it is read here,
    // once Apply has named the layer.
    if (counterBefore) undo->KeepNameCounters(*counterBefore, doc.Layers().NameCounter);
    std::unique_ptr<CUndoData> record = std::move(undo);
    return doc.History.RegisterUndo(record);
  };
  run.Revert = [&doc, &at, currentBefore, counterBefore] {
    TakeBackInsertedLayer(doc, at, currentBefore, counterBefore);
  };
}

// Extracting without keeping the result destroys the layer. The current index is set last because
// it counts in the list without the inserted layer.
void TakeBackInsertedLayer(const TDocumentParts& doc, int32_t at, int32_t currentBefore,
                           std::optional<int32_t> counterBefore) {
  CLayerMngr& layers = doc.Layers();
  layers.ExtractLayer(at);
  if (counterBefore) layers.NameCounter = *counterBefore;
  layers.SetCurrent(currentBefore);
}

// ---- new layers ------------------------------------------------------------------------------

CNewLayerCommand CNewLayerCommand::Above(const TDocumentParts& doc, uint32_t blendRow) {
  // The new layer goes directly above the current one, at canvas size, opaque and visible. No fill
  // colour is given, so it is a blank layer and is recorded with the insert packet.
  return CNewLayerCommand(doc.State.CurrentLayerIndex() + 1, doc.State.CanvasWidth(),
                          doc.State.CanvasHeight(), blendRow, 255, true);
}

std::unique_ptr<IDocumentCommand> CNewLayerCommand::FromPacket(std::span<const uint8_t> bytes,
                                                               LayerCode code) {
  std::unique_ptr<CNewLayerCommand> command;
  uint16_t flags = 0;
  // The insert code carries neither colour nor name. Every other code passed in is decoded as the
  // filled layer's packet, so the caller must pass only these two.
  if (code == LayerCode::kInsert) {
    SInsertLayerPacket p;
    if (!PacketDecoded(bytes, p)) return nullptr;
    flags = p.flags;
    command =
        std::make_unique<CNewLayerCommand>(p.position, p.width, p.height, p.blendRow, p.density,
                                           (flags & evp::insert_layer::kVisible) != 0);
  } else {
    SNewLayerPacket p;
    if (!PacketDecoded(bytes, p)) return nullptr;
    flags = p.flags;
    command = std::make_unique<CNewLayerCommand>(p.position, p.width, p.height, p.blendRow,
                                                 p.density, p.fillColour, PacketNameText(p.name),
                                                 (flags & evp::insert_layer::kVisible) != 0);
  }
  // Set even when the flag is off: that it holds a value at all is what marks the command as a
  // replay in Run, and the value itself is the protection to apply.
  command->replayedProtect_ = (flags & evp::insert_layer::kProtected) != 0;
  return command;
}

bool CNewLayerCommand::ToPacket(const TDocumentParts&, const TCommandContext&,
                                TCommandPacket& packet) const {
  // The fields the two new-layer packets share; the protection of
  // transparency as replayed (a new layer made here has none).
  auto put = [&](auto& p) {
    p.position = static_cast<uint16_t>(position_);
    p.width = width_;
    p.height = height_;
    p.blendRow = static_cast<uint8_t>(blendRow_);
    p.density = density_;
    p.flags = static_cast<uint16_t>((visible_ ? evp::insert_layer::kVisible : 0) |
                                    (replayedProtect_.value_or(false) ? evp::insert_layer::kProtected : 0));
  };
  // Whether a fill colour is present decides the packet, matching the two branches of FromPacket,
  // so a decoded command is written back in the form it came in.
  if (colour_) {
    const std::string name = pkio::PaddedPacketName(name_);
    SNewLayerPacket p;
    put(p);
    p.fillColour = *colour_;
    p.name = pkio::NameView(name);
    packet = TCommandPacket::Of(LayerCode::kNew, p);
  } else {
    SInsertLayerPacket p;
    put(p);
    packet = TCommandPacket::Of(LayerCode::kInsert, p);
  }
  return true;
}

bool CNewLayerCommand::Run(const TDocumentParts& doc, const TCommandContext& context) {
  if (replayedProtect_) {
    // The layer the record's state packets named is the current one first.
    const int32_t stateLayer =
        doc.Session.ReplayObjects() ? doc.Session.ReplayObjects()->StateLayer() : -1;
    // The selection matters because Insert takes the current layer as the one to return to on
    // undo. If the switch fails, the command stops before a layer is added.
    if (stateLayer >= 0 && stateLayer != doc.State.CurrentLayerIndex() &&
        doc.State.IsValidLayerIndex(stateLayer) && !doc.Work.SelectLayer(context.Flow, stateLayer))
      return false;
  }
  // A filled layer tests its row only.
  if (!doc.State.CanAddLayer(colour_ ? static_cast<int32_t>(blendRow_) : -1) ||
      !Insert(doc, context))
    return false;
  // This must follow Insert, which has made the new layer current. The recorded protection goes to
  // the replay stroke, if there is one, and to the new layer. The plot procedures are selected
  // after the stroke's setting changes, so that they match it.
  if (replayedProtect_) {
    if (TStroke* stroke =
            doc.Session.ReplayObjects() ? doc.Session.ReplayObjects()->ReplayStroke() : nullptr) {
      stroke->SetKeepAlpha(*replayedProtect_);
      doc.Paint.DrawingContext().SelectStrokePlotProcs(*stroke);
    }
    if (CLayerData* layer = doc.State.CurrentLayer())
      layer->ProtectAlpha = *replayedProtect_ ? 1 : 0;
  }
  return true;
}

// Checks the values, which may come straight from a packet, then adds the layer through
// RunRecorded. The work is split into Apply, RegisterUndo and Revert so that the history can order
// them and take the insert back if recording fails.
bool CNewLayerCommand::Insert(const TDocumentParts& doc, const TCommandContext& context) {
  TFlowImage* flow = context.Flow;
  const bool record = context.Record;
  // Blend rows 0 to 21 are accepted, and each side must be from 1 to kMaxTiledImageSide. The test
  // comes before anything is recorded or allocated.
  if (blendRow_ > 21 || position_ < 0 || width_ <= 0 || height_ <= 0 ||
      width_ > kMaxTiledImageSide || height_ > kMaxTiledImageSide)
    return false;
  const int32_t currentBefore = doc.State.CurrentLayerIndex();
  // Read before Apply names the layer, so that both undo and Revert can put this value back.
  const int32_t counterBefore = doc.Layers().NameCounter;
  int32_t at = -1;
  TRecordedCommand run;
  run.Changes = Changes();
  run.Record = RecordsPacket(*this, doc, context);
  run.Apply = [&] {
    at = doc.Builder.InsertLayer(position_, width_, height_, blendRow_, density_, visible_);
    // The memory warning appears only for a recorded edit; a replay fails silently.
    if (at < 0) {
      if (record) LeaveMessage(Text(TextId::LayerMemoryWarning));
      return false;
    }
    doc.Layers().NameLayer(at, 1);
    AdoptLinkLevel(doc, at);
    CLayerData& layer = *doc.State.LayerAt(at);
    if (colour_) {
      // NameLayer has already given an automatic name, so an empty name from the command leaves
      // that one in place.
      if (!name_.empty()) layer.Name = name_;
      layer.Pixels->SetBitsRect(layer.Pixels->WholeRect(), 0xFFFFFFFF, *colour_);
      layer.Pixels->CompactTiles();
    } else if (!doc.State.UsesAlphaLayers()) {
      layer.SetAlpha(255);
    }
    layer.UpdateThumbnail();
    doc.Layers().SetCurrent(at);
    return true;
  };
  // Registered after Apply, since the undo record needs the finished layer and its real position.
  UndoInsertedLayerAfterApply(doc, run, ukNewLayer, at, currentBefore, counterBefore);
  if (!doc.History.RunRecorded(record, run)) return false;
  // Only the new layer's own content needs drawing (none for a blank one).
  if (flow) flow->FitToLayers();
  doc.Work.SelectLayer(flow, at);
  doc.Session.SetModified(true);
  doc.Work.RedrawLayer(at, true);
  if (doc.Session.Observer()) doc.Session.Observer()->RedrawLayerList();
  return true;
}

// ---- the older player's layers -----------------------------------------------------------

bool AppendClearedLayer(const TDocumentParts& doc, TFlowImage* flow, uint32_t blendRow) {
  // The layer goes on top of the list and is then cleared by the ordinary clear command under a
  // replay context, so no undo record or packet arises from it.
  if (!doc.State.CanAddLayer(-1)) return false;
  const int32_t at = doc.Builder.InsertCanvasLayer(doc.State.LayerCount(), blendRow, 255, true);
  if (at < 0) return false;
  doc.Layers().NameLayer(at, 1);
  doc.Work.SelectLayer(flow, at);
  return CClearLayerCommand(at).Run(doc, TCommandContext::Replay(flow));
}
bool AppendLayerCopy(const TDocumentParts& doc, TFlowImage* flow, int32_t layerIndex) {
  // The copy is made from the current layer. layerIndex only has to be valid and is passed to the
  // preview update.
  const CLayerData* source = doc.State.CurrentLayer();
  if (!doc.State.CanAddLayer(-1) || !source || !doc.State.IsValidLayerIndex(layerIndex))
    return false;
  // The new layer is added above all others, so this index still names the source after the
  // insert.
  const int32_t current = doc.State.CurrentLayerIndex();
  const int32_t at = doc.Builder.InsertCanvasLayer(
      doc.State.LayerCount(), static_cast<uint32_t>(RowIndex(source->BlendRow())), 255, true);
  if (at < 0) return false;
  doc.Builder.CopyLayerContent(current, at);
  doc.Builder.ResizeLayerThumbnail(at);
  doc.Picture.UpdateLayerThumbnail(at);
  doc.Picture.CompositeAll(true);
  doc.Picture.UpdatePreviews(false, layerIndex, 0, 0, doc.State.CanvasWidth(),
                             doc.State.CanvasHeight());
  doc.Work.SelectLayer(flow, at);
  return true;
}

// ---- delete, duplicate, move, trim ------------------------------------------------------------

std::unique_ptr<IDocumentCommand> CDeleteLayerCommand::FromPacket(std::span<const uint8_t> bytes) {
  SLayerValuePacket p;
  if (!PacketDecoded(bytes, p)) return nullptr;
  return std::make_unique<CDeleteLayerCommand>(p.layer);
}

bool CDeleteLayerCommand::ToPacket(const TDocumentParts&, const TCommandContext&,
                                   TCommandPacket& packet) const {
  // The layer's index fills both fields of the packet, as delete has no second value; FromPacket
  // reads only the first.
  packet = LayerValuePacket(LayerCode::kDelete, layerIndex_, layerIndex_);
  packet.NamingLayerAgain();
  return true;
}

bool CDeleteLayerCommand::Run(const TDocumentParts& doc, const TCommandContext& context) {
  TFlowImage* flow = context.Flow;
  const bool record = context.Record;
  if (!doc.State.CanDeleteLayer() || !doc.State.IsValidLayerIndex(layerIndex_)) return false;
  const int32_t currentBefore = doc.State.CurrentLayerIndex();
  // Owns the layer between leaving the list and entering the undo record, so that Revert can
  // return it if a later part of the run fails.
  std::unique_ptr<CLayerData> taken;
  TRecordedCommand run;
  run.Changes = Changes();
  run.Record = RecordsPacket(*this, doc, context);
  run.Apply = [&] {
    taken = doc.Layers().ExtractLayer(layerIndex_);
    return taken != nullptr;
  };
  // The undo record takes over the extracted layer itself, which exists only once Apply has run.
  run.RegisterAfterApply = true;
  run.RegisterUndo = [&] {
    auto undo = std::make_unique<CDeletedLayerUndo>(std::move(taken), layerIndex_, currentBefore);
    // Keeps the concrete type within reach after ownership moves to the base pointer. When the
    // history refuses the record, the layer is moved out of it again, which relies on the record
    // still being alive at that point.
    CDeletedLayerUndo& deleted = *undo;
    std::unique_ptr<CUndoData> record = std::move(undo);
    if (doc.History.RegisterUndo(record)) return true;
    taken = std::move(deleted.Layer);
    return false;
  };
  run.Revert = [&] {
    // The list just gave up this place: the insert needs no memory.
    doc.Layers().InsertAt(layerIndex_, std::move(taken));
    // The places are numbered afresh before the selection is restored, as currentBefore is an
    // index into the complete list.
    doc.Layers().Renumber();
    doc.Layers().SetCurrent(currentBefore);
  };
  if (!doc.History.RunRecorded(record, run)) return false;
  // Frees the layer at once if no undo record took it; otherwise the pointer is already empty.
  taken.reset();
  FinishListChange(doc, flow, doc.Layers().Current);
  return true;
}

std::unique_ptr<IDocumentCommand> CDuplicateLayerCommand::FromPacket(
    std::span<const uint8_t> bytes) {
  SLayerValuePacket p;
  if (!PacketDecoded(bytes, p)) return nullptr;
  return std::make_unique<CDuplicateLayerCommand>(p.layer);
}

bool CDuplicateLayerCommand::ToPacket(const TDocumentParts&, const TCommandContext&,
                                      TCommandPacket& packet) const {
  packet = LayerValuePacket(LayerCode::kDuplicate, layerIndex_, layerIndex_);
  packet.NamingLayerAgain();
  return true;
}

bool CDuplicateLayerCommand::Run(const TDocumentParts& doc, const TCommandContext& context) {
  TFlowImage* flow = context.Flow;
  const bool record = context.Record;
  const CLayerData* source = doc.State.LayerAt(layerIndex_);
  if (!doc.State.CanAddLayer(-1) || !source || !source->Pixels) return false;
  const int32_t currentBefore = doc.State.CurrentLayerIndex();
  const TRasterSize size = source->BlockSize();
  int32_t at = -1;
  TRecordedCommand run;
  run.Changes = Changes();
  run.Record = RecordsPacket(*this, doc, context);
  run.Apply = [&] {
    // The copy goes directly above its source: duplicating layer 2 puts it at 3 and moves the
    // layers above up by one.
    at = doc.Builder.InsertLayer(layerIndex_ + 1, size.Width, size.Height,
                                 static_cast<uint32_t>(RowIndex(source->BlendRow())), 255, true);
    if (at < 0) {
      if (record) LeaveMessage(Text(TextId::LayerMemoryWarning));
      return false;
    }
    // The copy's tiles share nothing with the source: a copy that cannot
    // have its memory is taken out again.
    CLayerData& copy = *doc.State.LayerAt(at);
    bool copied;
    {
      // The operation spans the whole copy and is asked for failure before it ends, which is why
      // the result leaves the block in a variable.
      CBlockImage::TOperation operation(*copy.Pixels);
      copy.Assign(*source);
      copied = !operation.Failed();
    }
    if (!copied) {
      // Apply removes its own incomplete layer before it fails. No counter is passed because
      // duplicating never calls NameLayer and takes the source's name instead.
      TakeBackInsertedLayer(doc, at, currentBefore, std::nullopt);
      LeaveMessage(Text(TextId::LayerMemoryWarning));
      return false;
    }
    copy.Name = source->Name;
    doc.Builder.ResizeLayerThumbnail(at);
    copy.UpdateThumbnail();
    doc.Layers().SetCurrent(at);
    return true;
  };
  UndoInsertedLayerAfterApply(doc, run, ukDuplicateLayer, at, currentBefore, std::nullopt);
  if (!doc.History.RunRecorded(record, run)) return false;
  FinishListChange(doc, flow, at);
  return true;
}

std::unique_ptr<IDocumentCommand> CMoveLayerCommand::FromPacket(std::span<const uint8_t> bytes) {
  SLayerValuePacket p;
  if (!PacketDecoded(bytes, p)) return nullptr;
  auto command = std::make_unique<CMoveLayerCommand>(p.layer, p.value);
  // A replayed target is taken literally. With three layers, a target of 5 from a packet is
  // refused, while the same target given directly is clamped to 2.
  command->exactTarget_ = true;
  return command;
}

bool CMoveLayerCommand::ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                                 TCommandPacket& packet) const {
  // The record names the place the layer goes to, which is what replays.
  const int32_t to = std::clamp(target_, 0, std::max(doc.State.LastLayerIndex(), 0));
  packet = LayerValuePacket(LayerCode::kMoveTo, layerIndex_, to);
  packet.NamingLayerAgain();
  return true;
}

bool CMoveLayerCommand::Run(const TDocumentParts& doc, const TCommandContext& context) {
  TFlowImage* flow = context.Flow;
  const bool record = context.Record;
  if (!doc.State.CanAddLayer(-1) || !doc.State.IsValidLayerIndex(layerIndex_) ||
      (exactTarget_ && !doc.State.IsValidLayerIndex(target_)))
    return false;
  // A move onto the layer's own place (also after clamping) is refused
  // before anything is recorded.
  const int32_t to = std::clamp(target_, 0, doc.State.LastLayerIndex());
  // With four layers, moving layer 3 to 9 clamps to 3 and ends here, leaving no undo step or
  // packet behind.
  if (to == layerIndex_) return false;
  const CLayerData& layer = *doc.State.LayerAt(layerIndex_);
  const int32_t currentBefore = doc.State.CurrentLayerIndex();
  TRecordedCommand run;
  run.Changes = Changes();
  run.Record = RecordsPacket(*this, doc, context);
  // Unlike insert and delete, this record needs only the layer's serial and the two places, all
  // known before the move, so it does not ask to be registered after Apply.
  run.RegisterUndo = [&] {
    std::unique_ptr<CUndoData> record =
        std::make_unique<CMovedLayerUndo>(layer, layerIndex_, to, currentBefore);
    return doc.History.RegisterUndo(record);
  };
  run.Apply = [&] { return doc.Layers().Move(to, layerIndex_) == to; };
  if (!doc.History.RunRecorded(record, run)) return false;
  FinishListChange(doc, flow, to);
  return true;
}

std::unique_ptr<IDocumentCommand> CTrimLayerToCanvasCommand::FromPacket(
    std::span<const uint8_t> bytes) {
  SLayerValuePacket p;
  if (!PacketDecoded(bytes, p)) return nullptr;
  return std::make_unique<CTrimLayerToCanvasCommand>(p.layer);
}

bool CTrimLayerToCanvasCommand::Run(const TDocumentParts& doc, const TCommandContext& context) {
  const CLayerData* layer = doc.State.LayerAt(layerIndex_);
  // A layer that lies within the canvas has nothing to trim and is refused, so no empty undo step
  // is recorded.
  if (!layer || !layer->Pixels || !layer->ExceedsCanvas()) return false;
  ScopedWaitCursor wait;
  const TRasterSize canvas{doc.State.CanvasWidth(), doc.State.CanvasHeight()};
  // Builds the trimmed layer as a separate object and leaves the original untouched;
  // ReplaceLayerRecorded receives this function and does the exchange. A null result means that
  // nothing was made.
  const auto make = [&]() -> std::unique_ptr<CLayerData> {
    // The negated window position is the canvas corner counted from the layer's own corner: a
    // layer at WindowX -30 passes 30. The copy itself is canvas-sized and placed at 0, 0.
    std::unique_ptr<CLayerData> made =
        CreateLayerCopyAt(*layer, canvas, doc.Layers().ThumbWidth, canvas, {0, 0},
                          {-layer->WindowX, -layer->WindowY}, -1);
    if (!made) {
      // Nothing changed: the failure is reported and the command fails.
      ReportOutOfMemory();
      return nullptr;
    }
    made->WindowWidth = doc.State.CanvasWidth();
    made->WindowHeight = doc.State.CanvasHeight();
    made->Pixels->CompactTiles();
    // The thumbnail is sized and drawn last, from the pixels that remain after the trim.
    made->ResizeThumbnailTo(doc.Layers().ThumbWidth, doc.Layers().ThumbHeight);
    made->UpdateThumbnail();
    return made;
  };
  return ReplaceLayerRecorded(doc, context, Changes(), layerIndex_, make,
                              RecordsPacket(*this, doc, context));
}

bool CTrimLayerToCanvasCommand::ToPacket(const TDocumentParts&, const TCommandContext&,
                                         TCommandPacket& packet) const {
  packet = LayerValuePacket(LayerCode::kTrimToCanvas, layerIndex_, layerIndex_);
  return true;
}

}  // namespace kp
