// The transforms of the whole image: the flips, inversion and half turn of
// the visible layers or of every layer, and the quarter turns.
#include "document/commands/image_transform.h"

#include <algorithm>
#include <new>

#include "document/command_report.h"
#include "document/commands/canvas.h"
#include "document/commands/layer_transform.h"
#include "document/document_texts.h"
#include "document/flow_image.h"
#include "document/layer.h"
#include "document/layer_geometry.h"
#include "document/layermngr.h"
#include "document/paper.h"
#include "document/undo_record.h"
#include "events/command_packet.h"
#include "events/event_mngr.h"
#include "events/packet_codecs.h"
#include "raster/blockvmtc.h"
#include "raster/desktop.h"
#include "raster/host.h"
#include "raster/out_of_memory.h"
#include "raster/texts.h"

namespace kp {

namespace {

bool ImageTransformCode(uint8_t command, bool allLayers, ImageCode& code) {
  switch (command) {
    case kImageFlipHorizontal:
      code = allLayers ? ImageCode::kFlipHorizontal : ImageCode::kVisibleFlipHorizontal;
      return true;
    case kImageFlipVertical:
      code = allLayers ? ImageCode::kFlipVertical : ImageCode::kVisibleFlipVertical;
      return true;
    case kImageInvertColours:
      code = allLayers ? ImageCode::kInvertColours : ImageCode::kVisibleInvertColours;
      return true;
    case kImageTurnHalf:
      code = allLayers ? ImageCode::kTurnHalf : ImageCode::kVisibleTurnHalf;
      return true;
    default:
      return false;
  }
}

bool IsImageCommand(uint8_t command) {
  return command >= kImageFlipHorizontal && command <= kImageTurnHalf;
}

// What a quarter turn of the image replaced: each layer's block and window,
// and the canvas size.
struct TTurnedImage {
  std::vector<std::unique_ptr<CBlockVMTC>> blocks;
  std::vector<TRectXYWH> windows;
  TRasterSize canvas;
};

void RestoreTurnedImage(const TDocumentParts& doc, TTurnedImage& replaced);

bool TurnImageKeeping(const TDocumentParts& doc, bool clockwise, TTurnedImage* replaced) {
  const int32_t count = doc.State.LayerCount();
  const int32_t W = doc.State.CanvasWidth(), H = doc.State.CanvasHeight();
  std::vector<std::unique_ptr<CBlockVMTC>> turned;
  const auto turnAll = [&] {
    turned.reserve(static_cast<size_t>(count));
    if (replaced) {
      replaced->blocks.reserve(static_cast<size_t>(count));
      replaced->windows.reserve(static_cast<size_t>(count));
    }
    // Every turned block first; nothing changes until all exist.
    for (int32_t i = 0; i < count; ++i) {
      const CBlockVMTC& block = *doc.State.LayerAt(i)->Pixels;
      auto next = std::make_unique<CBlockVMTC>(block.Height(), block.Width());
      if (!next->IsValid()) {
        LeaveMessage(CommandMemoryWarning(Text(TextId::WordTurn)));
        return false;
      }
      // A tile that cannot be had has warned already.
      if (!block.RotateToTiled({0, 0}, *next, clockwise)) return false;
      next->CompactTiles();
      turned.push_back(std::move(next));
    }
    return true;
  };
  bool made = false;
  if (!TryAllocate([&] { made = turnAll(); })) {
    LeaveMessage(CommandMemoryWarning(Text(TextId::WordTurn)));
    return false;
  }
  if (!made) return false;
  for (int32_t i = 0; i < count; ++i) {
    CLayerData& layer = *doc.State.LayerAt(i);
    const int32_t w = layer.Pixels->Width(), h = layer.Pixels->Height();
    const int32_t ox = layer.WindowX, oy = layer.WindowY;
    std::unique_ptr<CBlockVMTC> old =
        layer.ExchangePixels(std::move(turned[static_cast<size_t>(i)]));
    if (replaced) {
      replaced->blocks.push_back(std::move(old));
      replaced->windows.push_back({ox, oy, layer.WindowWidth, layer.WindowHeight});
    }
    layer.WindowX = clockwise ? h - (oy + H) : oy;
    layer.WindowY = clockwise ? ox : w - (ox + W);
    layer.WindowWidth = H;
    layer.WindowHeight = W;
    layer.ResizeThumbnail();
    layer.UpdateThumbnail();
  }
  if (replaced) replaced->canvas = {W, H};
  // The masks stay where they are: the outline is traced again over the
  // turned canvas, or it keeps edges that now lie off it and lacks those
  // the new canvas edge cuts.
  if (doc.Builder.SetCanvasSize(nullptr, H, W)) {
    RebuildOutline(doc);
    return true;
  }
  // The canvas image of the turned size could not be had: back as it was.
  if (replaced) RestoreTurnedImage(doc, *replaced);
  LeaveMessage(CommandMemoryWarning(Text(TextId::WordTurn)));
  return false;
}

void RestoreTurnedImage(const TDocumentParts& doc, TTurnedImage& replaced) {
  for (int32_t i = 0;
       i < doc.State.LayerCount() && i < static_cast<int32_t>(replaced.blocks.size()); ++i) {
    CLayerData& layer = *doc.State.LayerAt(i);
    layer.ExchangePixels(std::move(replaced.blocks[static_cast<size_t>(i)]));
    const TRectXYWH& window = replaced.windows[static_cast<size_t>(i)];
    layer.WindowX = window.x;
    layer.WindowY = window.y;
    layer.WindowWidth = window.w;
    layer.WindowHeight = window.h;
    layer.ResizeThumbnail();
    layer.UpdateThumbnail();
  }
  doc.Builder.SetCanvasSize(nullptr, replaced.canvas.Width, replaced.canvas.Height);
  RebuildOutline(doc);
}

}  // namespace

bool TurnImageQuarter(const TDocumentParts& doc, bool clockwise) {
  ScopedWaitCursor wait;
  TTurnedImage replaced;
  return TurnImageKeeping(doc, clockwise, &replaced);
}

// ---- the layers ----------------------------------------------------------------------------

std::unique_ptr<IDocumentCommand> CTransformLayersCommand::FromPacket(
    std::span<const uint8_t> bytes, ImageCode code) {
  SEmptyPacket p;
  if (!PacketDecoded(bytes, p)) return nullptr;
  const bool visibleOnly = CodeByte(code) < CodeByte(ImageCode::kFlipHorizontal);
  const ImageCode first =
      visibleOnly ? ImageCode::kVisibleFlipHorizontal : ImageCode::kFlipHorizontal;
  auto command = std::make_unique<CTransformLayersCommand>(
      uint8_t(TransformOfCodeOffset(CodeByte(code) - CodeByte(first)) +
              (kImageFlipHorizontal - kFlipHorizontal)),
      visibleOnly);
  command->replayed_ = true;
  return command;
}

bool CTransformLayersCommand::ToPacket(const TDocumentParts&, const TCommandContext&,
                                       TCommandPacket& packet) const {
  ImageCode code{};
  if (!ImageTransformCode(command_, !visibleOnly_, code)) return false;
  packet = TCommandPacket::Of(code, SEmptyPacket{});
  return true;
}

bool CTransformLayersCommand::Run(const TDocumentParts& doc, const TCommandContext& context) {
  TFlowImage* flow = context.Flow;
  const bool record = context.Record;
  if (!IsImageCommand(command_)) return false;
  // A record of the visible layers' turn or flip made while every layer was
  // hidden (the command is refused now) turned nothing: it plays as
  // nothing.
  if (replayed_ && visibleOnly_ && doc.State.VisibleLayerCount() == 0) return true;
  std::vector<int32_t> serials;
  std::vector<CLayerData*> targets;
  TRecordedCommand run;
  run.Changes = Changes();
  run.Prepare = [&] {
    for (int32_t i = 0; i <= doc.State.LastLayerIndex(); ++i) {
      CLayerData* layer = doc.State.LayerAt(i);
      if (!layer->Pixels || (visibleOnly_ && !layer->Visible)) continue;
      targets.push_back(layer);
      serials.push_back(layer->SerialId());
    }
    // With no layer to turn or flip (every layer hidden) nothing changes,
    // and nothing is recorded or registered.
    return !targets.empty();
  };
  run.Record = RecordsPacket(*this, doc, context);
  // The record names the layers it turned, also when that is every layer.
  run.RegisterUndo = [&] {
    const CLayerData* layer = doc.State.CurrentLayer();
    return layer && RegisterRecord(doc, MakeLayersTransformUndo(*layer, LayerBlockRect(*layer),
                                                                command_, serials));
  };
  run.Apply = [&] {
    for (size_t k = 0; k < targets.size(); ++k) {
      CLayerData& layer = *targets[k];
      if (ApplyLayerTransform(layer, command_, *layer.Pixels, layer.Pixels->WholeRect())) continue;
      // Each transform is its own inverse: the layers done go back.
      for (size_t d = 0; d < k; ++d)
        ApplyLayerTransform(*targets[d], command_, *targets[d]->Pixels,
                            targets[d]->Pixels->WholeRect());
      LeaveMessage(Text(TextId::LayerCommandFailed));
      return false;
    }
    return true;
  };
  if (!doc.History.RunRecorded(record, run)) return false;
  for (int32_t i = 0; i <= doc.State.LastLayerIndex(); ++i) doc.Picture.UpdateLayerThumbnail(i);
  doc.Picture.CompositeAll(true);
  doc.Work.SelectLayer(flow, doc.State.CurrentLayerIndex());
  doc.Session.SetModified(true);
  return true;
}

// ---- the quarter turns ---------------------------------------------------------------------

std::unique_ptr<IDocumentCommand> CRotateImageCommand::FromPacket(std::span<const uint8_t> bytes,
                                                                  ImageCode code) {
  SEmptyPacket p;
  if (!PacketDecoded(bytes, p)) return nullptr;
  return std::make_unique<CRotateImageCommand>(code == ImageCode::kRotateClockwise);
}

bool CRotateImageCommand::ToPacket(const TDocumentParts&, const TCommandContext&,
                                   TCommandPacket& packet) const {
  packet = TCommandPacket::Of(
      clockwise_ ? ImageCode::kRotateClockwise : ImageCode::kRotateCounterClockwise,
      SEmptyPacket{});
  return true;
}

bool CRotateImageCommand::Run(const TDocumentParts& doc, const TCommandContext& context) {
  TFlowImage* flow = context.Flow;
  const bool record = context.Record;
  ScopedWaitCursor wait;
  TTurnedImage replaced;
  TRecordedCommand run;
  run.Changes = Changes();
  run.Record = RecordsPacket(*this, doc, context);
  run.RegisterAfterApply = true;
  run.Apply = [&] { return TurnImageKeeping(doc, clockwise_, &replaced); };
  run.RegisterUndo = [&] {
    const CLayerData* layer = doc.State.CurrentLayer();
    return layer && RegisterRecord(doc, std::make_unique<CImageTurnUndo>(*layer, clockwise_));
  };
  run.Revert = [&] { RestoreTurnedImage(doc, replaced); };
  if (!doc.History.RunRecorded(record, run)) return false;
  doc.Session.SetModified(true);
  doc.Picture.CompositeAll(true);
  doc.Work.SelectLayer(flow, doc.State.CurrentLayerIndex());
  return true;
}

// ---- the record of a quarter turn --------------------------------------------------------------

CImageTurnUndo::CImageTurnUndo(const CLayerData& current, bool clockwise)
    : CUndoRecord(ukTurnImage, &current), turnedClockwise_(clockwise) {}

bool CImageTurnUndo::Step(const TDocumentParts& doc, int32_t&, TRectXYWH& rect) {
  if (doc.State.LayerCount() == 0) return false;
  // A turn that cannot have its blocks changes nothing and has warned.
  if (!TurnImageQuarter(doc, !turnedClockwise_)) return RefuseStep(doc, false);
  std::swap(rect.w, rect.h);
  Rect = rect;
  turnedClockwise_ = !turnedClockwise_;
  return true;
}

}  // namespace kp
