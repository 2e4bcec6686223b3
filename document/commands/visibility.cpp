// The visibility of several layers at once.
#include "document/commands/visibility.h"

#include <algorithm>

#include "document/commands/layer_visible.h"
#include "document/layer.h"
#include "document/layermngr.h"
#include "document/paper.h"
#include "document/undo_record.h"
#include "document/undo_kinds.h"
#include "events/command_packet.h"
#include "events/event_mngr.h"
#include "events/packet_codecs.h"
#include "events/packet_codecs_layer.h"

namespace kp {

// Shows and hides layers several at a time: a layer with those linked to it, one layer alone, all
// of them, or the inverse of what is shown. A command is built either directly, as
// SetLayerOrGroupVisible does, or by FromPacket from recorded bytes that ToPacket lays out. Run
// checks the state first, then fills a TRecordedCommand with the recording, undo and apply steps
// and hands it to the history's RunRecorded. The picture and the layer panel are refreshed only
// after that succeeds.
bool SetLayerOrGroupVisible(const TDocumentParts& doc, const TCommandContext& context,
                            int32_t layerIndex, bool visible, uint32_t* changes) {
  // The caller's changes is written only when the command succeeds; after a refusal it keeps its
  // old value.
  const auto run = [&](IDocumentCommand&& command) {
    if (!command.Run(doc, context)) return false;
    if (changes) *changes = command.Changes();
    return true;
  };
  // The count leaves out the layer itself, hence members + 1 below: two layers linked above make a
  // group of 3. With none, the single layer command is enough.
  const int32_t members = doc.Layers().LinkedAbove(layerIndex, true);
  if (members > 0) return run(CLinkGroupVisibleCommand(layerIndex, members + 1, visible));
  return run(CLayerVisibleCommand(layerIndex, visible));
}

// ---- every layer -----------------------------------------------------------------------------

std::unique_ptr<IDocumentCommand> CLayersVisibilityCommand::FromPacket(
    std::span<const uint8_t> bytes, ImageCode code) {
  SVisibilityPacket p;
  if (!PacketDecoded(bytes, p)) return nullptr;
  return std::unique_ptr<IDocumentCommand>(
      new CLayersVisibilityCommand(p.layer, code, p.value != 0));
}

bool CLayersVisibilityCommand::ToPacket(const TDocumentParts&, const TCommandContext&,
                                        TCommandPacket& packet) const {
  // Only kShowAllLayers carries a value; the other codes write 0, so visible_ is lost for them.
  const uint16_t value = code_ == ImageCode::kShowAllLayers && visible_ ? 1 : 0;
  packet = TCommandPacket::Of(code_, SVisibilityPacket{static_cast<uint16_t>(layerIndex_), value});
  return true;
}

bool CLayersVisibilityCommand::Run(const TDocumentParts& doc, const TCommandContext& context) {
  switch (code_) {
    case ImageCode::kShowOnlyLayer: {
      const CLayerData* current = doc.State.CurrentLayer();
      // A count of 1 is not enough to refuse: if the current layer is hidden, the one shown is
      // another, and the command still has work to do.
      if (doc.State.VisibleLayerCount() <= 1 && current && current->Visible) return false;
      return Change(doc, context, ukShowOnlyLayer, 0);
    }
    case ImageCode::kShowAllLayers: {
      const int32_t shown = doc.State.VisibleLayerCount();
      if (visible_) {
        // Records of the older versions refused one step earlier.
        const int32_t limit =
            doc.Paint.PlaybackVersion() < 37 ? doc.State.LayerCount() - 1 : doc.State.LayerCount();
        // With 5 layers, playback version 36 refuses once 4 are shown, version 37 only when all 5
        // are.
        if (shown >= limit) return false;
      } else if (shown == 0) {
        return false;
      }
      return Change(doc, context, ukAllLayersVisible, visible_ ? 1 : 0);
    }
    // Inverting changes something whenever there is a layer, so no visible count is tested here,
    // only the index.
    default:
      if (!doc.State.IsValidLayerIndex(layerIndex_)) return false;
      Change(doc, context, ukInvertLayersVisibility, 0);
      return true;
  }
}

// The shared path of the three codes: kind and value go into the undo record, while code_ picks
// the layer operation in Apply.
bool CLayersVisibilityCommand::Change(const TDocumentParts& doc, const TCommandContext& context,
                                      uint8_t kind, int32_t value) {
  if (!doc.State.IsValidLayerIndex(layerIndex_)) return false;
  CLayerMngr& layers = doc.Layers();
  TRecordedCommand run;
  run.Changes = Changes();
  run.Record = RecordsPacket(*this, doc, context);
  // The lambdas capture locals by reference, so they are valid only until this method returns.
  run.RegisterUndo = [&] {
    return RegisterRecord(doc, MakeVisibilityUndo(doc.Layers(), kind, layerIndex_, value, 0));
  };
  run.Apply = [&] {
    switch (code_) {
      case ImageCode::kShowOnlyLayer:
        return layers.ShowOnly(layerIndex_);
      case ImageCode::kShowAllLayers:
        return layers.SetAllVisible(visible_ ? 1 : 0);
      default:
        return layers.InvertVisibility();
    }
  };
  if (!doc.History.RunRecorded(context.Record, run)) return false;
  doc.Picture.CompositeAll(true);
  if (IDocumentObserver* window = doc.Session.Observer()) window->RefreshLayerPanel();
  return true;
}

// ---- a link group ----------------------------------------------------------------------------

std::unique_ptr<IDocumentCommand> CLinkGroupVisibleCommand::FromPacket(
    std::span<const uint8_t> bytes) {
  SLinkGroupPacket p;
  if (!PacketDecoded(bytes, p)) return nullptr;
  // The high 16 bits hold the count and bit 0 the visibility: 0x00030001 means 3 layers, shown. A
  // count of 0 gets through here and is refused by Run.
  return std::make_unique<CLinkGroupVisibleCommand>(p.layer, int32_t(p.value2 >> 16),
                                                    (p.value2 & 1) != 0);
}

bool CLinkGroupVisibleCommand::ToPacket(const TDocumentParts& doc, const TCommandContext&,
                                        TCommandPacket& packet) const {
  if (!doc.State.IsValidLayerIndex(layerIndex_) || count_ <= 0) return false;
  // Cuts the group at the top of the stack: index 4 and count 5 among 6 layers give 2. The index
  // check above keeps the result at 1 or more.
  const int32_t count = std::min(count_, doc.State.LayerCount() - layerIndex_);
  const uint32_t packed = (uint32_t(count) << 16) | (visible_ ? 1u : 0u);
  packet = TCommandPacket::Of(LinkCode::kGroupVisibility,
                              SLinkGroupPacket{static_cast<uint16_t>(layerIndex_), 0, packed,
                                               static_cast<uint32_t>(doc.State.LayerCount())});
  return true;
}

bool CLinkGroupVisibleCommand::Run(const TDocumentParts& doc, const TCommandContext& context) {
  const bool record = context.Record;
  const CLayerData* layer = doc.State.LayerAt(layerIndex_);
  if (!layer || count_ <= 0) return false;
  // The layer at layerIndex_ speaks for the group: if it already has the wanted state, the command
  // succeeds with nothing recorded or changed, whatever the others show.
  if ((layer->Visible != 0) == visible_) return true;
  const int32_t count = std::min(count_, doc.State.LayerCount() - layerIndex_);
  // Same layout as in ToPacket, with the clamped count, so the undo record covers the same range
  // that Apply sets.
  const int32_t packed = static_cast<int32_t>((uint32_t(count) << 16) | (visible_ ? 1u : 0u));
  TRecordedCommand run;
  run.Changes = Changes();
  run.Record = RecordsPacket(*this, doc, context);
  run.RegisterUndo = [&] {
    return RegisterRecord(
        doc, MakeVisibilityUndo(doc.Layers(), ukLinkGroupVisible, layerIndex_, packed, 0));
  };
  run.Apply = [&] {
    doc.Layers().SetVisibleRange(layerIndex_, count, visible_ ? 1 : 0);
    return true;
  };
  if (!doc.History.RunRecorded(record, run)) return false;
  doc.Session.SetModified(true);
  doc.Work.RedrawLayer(layerIndex_, true);
  if (doc.Session.Observer()) doc.Session.Observer()->RefreshLayerPanel();
  return true;
}

}  // namespace kp
