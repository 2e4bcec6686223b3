// Pictures entering the document: pasted as a new layer or into a layer.
#include "document/commands/paste.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>

#include "document/command_report.h"
#include "document/commands/layer_list.h"
#include "document/document_texts.h"
#include "document/flow_image.h"
#include "document/layer.h"
#include "document/layer_attr.h"
#include "document/layermngr.h"
#include "document/paper.h"
#include "events/command_packet.h"
#include "events/packet_block_io.h"
#include "events/event_mngr.h"
#include "events/packet_codecs_pixels.h"
#include "raster/codepage.h"
#include "raster/host.h"
#include "raster/out_of_memory.h"
#include "raster/texts.h"

namespace kp {

// Owns what was decoded from one image packet. A command made from a packet keeps this object in
// packet_ and points picture_ and attributes_ into it, so it has to live as long as the command. A
// command made by a caller leaves packet_ null and points at the caller's objects instead, which
// is why Run tests packet_ to tell a replay from a direct call.
struct TPastedPacket {
  int32_t layer = 0;
  std::unique_ptr<TMTC> picture;
  std::optional<SLayerAttr> attributes;
  std::string name;
};

namespace {

// The block side of a pasted layer along one axis: the larger of the
// picture and the canvas, grown to hold the copied layer's window (a record
// from the clipboard, flag 0x40: its origin plus the canvas, and its block)
// or moved by its origin (older records). In 64 bits: the record is
// outside data.
int64_t PastedSide(int32_t picture, int32_t canvas, const SLayerAttr* attr, bool horizontal) {
  int64_t side = std::max(picture, canvas);
  if (!attr) return side;
  // Widened before the addition below: an origin near the 32-bit maximum plus the canvas would
  // overflow an int32_t.
  const int64_t origin = horizontal ? attr->WindowX : attr->WindowY;
  const int64_t block = horizontal ? attr->BlockWidth : attr->BlockHeight;
  // With picture 300, canvas 1000, origin 200 and block 1500 this gives max(1000, 1200, 1500) =
  // 1500. The same numbers without the flag give 1000 + 200 = 1200, and the record's block is not
  // looked at.
  if (attr->Flags & kLayerAttrClipboard) return std::max({side, origin + canvas, block});
  return side + origin;
}

}  // namespace

std::unique_ptr<TMTC> PacketPicture(const SImagePacket& packet) {
  // Two failures end in nullptr: the object itself not allocated, and an object whose pixel memory
  // could not be had, which IsValid reports.
  std::unique_ptr<TMTC> image(new (std::nothrow) TMTC(packet.width, packet.height));
  if (!image || !image->IsValid()) return nullptr;
  const size_t rowBytes = size_t(packet.width) * 4;
  // Copied row by row through PixelAddress32, so the raster's own row order does not matter. The
  // packet's pixels must hold width * 4 * height bytes. The offset is 64-bit because, at width
  // 32768, row 20000 already starts at byte 2,621,440,000, past the int32_t range.
  for (int32_t y = 0; y < packet.height; ++y)
    std::memcpy(PixelAddress32(*image, 0, y), packet.pixels.data() + uint64_t(y) * rowBytes,
                rowBytes);
  return image;
}

namespace {

// What an image packet carries, its picture in memory of its own; nullptr
// for bytes its codec refuses or a picture that cannot be had.
std::unique_ptr<TPastedPacket> PastedPacket(std::span<const uint8_t> bytes) {
  // LoadLayerAttr below gets a bare pointer and no length, so the record it reads must be exactly
  // as long as the one the packet codec cuts out.
  static_assert(kLayerAttrSize == evp::image_data::kAttributeSize);
  SImagePacket p;
  if (!PacketDecoded(bytes, p)) return nullptr;
  auto pasted = std::make_unique<TPastedPacket>();
  pasted->layer = p.layer;
  pasted->name = PacketNameText(p.name);
  pasted->picture = PacketPicture(p);
  // A packet without its picture is dropped whole; the commands dereference picture_ without a
  // null test and rely on this.
  if (!pasted->picture) return nullptr;
  if (!p.attributes.empty()) pasted->attributes = LoadLayerAttr(p.attributes.data());
  return pasted;
}

}  // namespace

// The packet (12, code) of a picture: its rows from the top whichever way
// the raster stores them (the picture is never copied for it), with the
// attribute record and the name when given. False for a picture whose
// bytes do not fit the packet.
bool ImagePacketOf(PixelsCode code, int32_t layerIndex, const TMTC& image,
                   const SLayerAttr* attributes, std::string_view name, TCommandPacket& packet) {
  namespace id = evp::image_data;
  // Rows go out as raw bytes of width * 4, so only 4-byte pixels can be sent. Positive sides also
  // keep the unsigned casts below exact.
  if (!image.IsValid() || image.BytesPerPixel() != 4 || image.Width <= 0 || image.Height <= 0)
    return false;
  const std::string nameBytes = name.empty() ? std::string() : pkio::PaddedPacketName(name);
  const uint64_t rowBytes = uint64_t(uint32_t(image.Width)) * 4;
  const uint64_t pixelBytes = rowBytes * uint32_t(image.Height);
  const uint64_t head = (attributes ? id::kAttributeSize : 0) + nameBytes.size();
  // Every part has an even length, so the payload needs no pad.
  if (pixelBytes > UINT32_MAX || head + pixelBytes > UINT32_MAX) return false;
  // Holds the attribute record first and the name bytes after it, either of which may be absent;
  // the two spans of p below are cut at that boundary.
  std::vector<uint8_t> prefix(attributes ? id::kAttributeSize : 0);
  if (attributes) StoreLayerAttr(*attributes, prefix.data());
  prefix.insert(prefix.end(), nameBytes.begin(), nameBytes.end());
  SImagePacket p;
  // The packet field has 16 bits, so the index must be in 0..65535 to survive the trip.
  p.layer = static_cast<uint16_t>(layerIndex);
  p.width = image.Width;
  p.height = image.Height;
  p.hasAttributes = attributes ? 1 : 0;
  p.pixelBytes = static_cast<uint32_t>(pixelBytes);
  p.attributes = std::span<const uint8_t>(prefix).first(attributes ? id::kAttributeSize : 0);
  p.name = std::span<const uint8_t>(prefix).subspan(attributes ? id::kAttributeSize : 0);
  // The spans in p point into prefix, and moving a vector hands over its buffer without relocating
  // the bytes, so they stay valid. Changing the size of prefix after the spans are made would
  // break them.
  packet = TCommandPacket::WithOwnPayload(code, p, std::move(prefix));
  // The pieces refer to the picture's own memory, so the picture must stay alive and unchanged as
  // long as the packet is in use. Together they make up pixelBytes: a 3 by 2 picture gives two
  // pieces of 12 bytes for a total of 24.
  for (int32_t y = 0; y < image.Height; ++y)
    packet.ThenPiece({static_cast<const uint8_t*>(image.PixelAddress(0, y)), size_t(rowBytes)});
  return true;
}

// ---- as a new layer ------------------------------------------------------------------------

CPasteAsNewLayerCommand::CPasteAsNewLayerCommand(const TMTC& picture, const SLayerAttr* attributes,
                                                 std::string name)
    : picture_(&picture), attributes_(attributes), name_(std::move(name)) {}

// Members are initialised in the order of their declaration, and packet_ is declared first; the
// other initialisers read through it, so it must stay there.
CPasteAsNewLayerCommand::CPasteAsNewLayerCommand(std::unique_ptr<TPastedPacket> packet)
    : packet_(std::move(packet)),
      picture_(packet_->picture.get()),
      attributes_(packet_->attributes ? &*packet_->attributes : nullptr),
      name_(packet_->name) {}

// Defined here because the header only declares TPastedPacket, and unique_ptr needs the complete
// type to delete it.
CPasteAsNewLayerCommand::~CPasteAsNewLayerCommand() = default;

std::unique_ptr<IDocumentCommand> CPasteAsNewLayerCommand::FromPacket(
    std::span<const uint8_t> bytes) {
  std::unique_ptr<TPastedPacket> packet = PastedPacket(bytes);
  if (!packet) return nullptr;
  // The constructor is private, so make_unique could not call it.
  return std::unique_ptr<IDocumentCommand>(new CPasteAsNewLayerCommand(std::move(packet)));
}

// Run and ToPacket both ask here, so the packet carries a record exactly when the paste applies
// it. Example: an older record with origin 200 on a canvas 32700 wide asks for 32900, past 32768,
// and is ignored; PastedSide then gets nullptr and returns the larger of picture and canvas.
const SLayerAttr* CPasteAsNewLayerCommand::UsedAttributes(const TPaperState& state) const {
  const SLayerAttr* attributes = attributes_;
  if (attributes) {
    const TMTC& picture = *picture_;
    const int64_t w = PastedSide(picture.Width, state.CanvasWidth(), attributes, true);
    const int64_t h = PastedSide(picture.Height, state.CanvasHeight(), attributes, false);
    if (attributes->WindowX < 0 || attributes->WindowY < 0 || w < 1 || w > kMaxTiledImageSide ||
        h < 1 || h > kMaxTiledImageSide)
      attributes = nullptr;
  }
  return attributes;
}

bool CPasteAsNewLayerCommand::ToPacket(const TDocumentParts& doc, const TCommandContext&,
                                       TCommandPacket& packet) const {
  // The packet names the layer current before the paste; the name goes
  // with the attributes.
  const SLayerAttr* attributes = UsedAttributes(doc);
  // A replayed command writes back the index its packet named, not the layer current at the
  // replay.
  return ImagePacketOf(
      PixelsCode::kPasteAsNewLayer, packet_ ? packet_->layer : doc.State.CurrentLayerIndex(),
      *picture_, attributes, attributes ? std::string_view(name_) : std::string_view(), packet);
}

bool CPasteAsNewLayerCommand::Run(const TDocumentParts& doc, const TCommandContext& context) {
  TFlowImage* flow = context.Flow;
  const bool record = context.Record;
  const TMTC& picture = *picture_;
  // The packet's index is only checked; the new layer goes to the top of the list whatever it
  // says.
  if (packet_ && !doc.State.IsValidLayerIndex(packet_->layer)) return false;
  if (!picture.IsValid() || !doc.State.CanAddLayer(-1)) return false;
  const SLayerAttr* attributes = UsedAttributes(doc);
  const int64_t width = PastedSide(picture.Width, doc.State.CanvasWidth(), attributes, true);
  const int64_t height = PastedSide(picture.Height, doc.State.CanvasHeight(), attributes, false);
  // Still needed after UsedAttributes, since the picture or the canvas alone can exceed the limit.
  // It also makes the narrowing casts in the insertion exact.
  if (width > kMaxTiledImageSide || height > kMaxTiledImageSide) return false;
  // Both values are read before anything is inserted, because the failure path and the undo need
  // the state from before the paste.
  const int32_t currentBefore = doc.State.CurrentLayerIndex();
  const int32_t counterBefore = doc.Layers().NameCounter;
  int32_t at = -1;
  TRecordedCommand run;
  run.Changes = Changes();
  run.Record = RecordsPacket(*this, doc, context);
  // The lambda captures locals by reference and sets at, which stays −1 until the insertion has
  // run.
  run.Apply = [&] {
    at = doc.Builder.InsertLayer(doc.State.LayerCount(), static_cast<int32_t>(width),
                                 static_cast<int32_t>(height), 3, 255, true);
    if (at < 0) {
      if (record) LeaveMessage(Text(TextId::LayerMemoryWarning));
      return false;
    }
    doc.Layers().NameLayer(at, 1);
    CLayerData& layer = *doc.State.LayerAt(at);
    // The window starts at the block's origin with the canvas's size. Without attributes it stays
    // so: a picture 3000 wide on a canvas 1000 wide shows its first 1000 columns, and the rest
    // lies in the block outside the window.
    layer.WindowX = layer.WindowY = 0;
    layer.WindowWidth = doc.State.CanvasWidth();
    layer.WindowHeight = doc.State.CanvasHeight();
    bool copied;
    {
      // The braces end the operation before the layer is taken back or its tiles compacted.
      // Success needs both the write's result and the operation's failure flag, which must be read
      // while the operation exists.
      CBlockImage::TOperation operation(*layer.Pixels);
      copied = doc.Work.WriteToLayer(layer, picture, 0, 0, 255) && !operation.Failed();
    }
    if (!copied) {
      TakeBackInsertedLayer(doc, at, currentBefore, counterBefore);
      LeaveMessage(Text(TextId::LayerMemoryWarning));
      return false;
    }
    layer.Pixels->CompactTiles();
    // Without attributes name_ is not used, and the layer keeps the name NameLayer gave it.
    if (attributes) ApplyClipLayerAttr(layer, *attributes, &name_);
    doc.Builder.ResizeLayerThumbnail(at);
    layer.UpdateThumbnail();
    doc.Layers().SetCurrent(at);
    return true;
  };
  // Must come before RunRecorded, which works from the completed run.
  UndoInsertedLayerAfterApply(doc, run, ukPasteAsNewLayer, at, currentBefore, counterBefore);
  if (!doc.History.RunRecorded(record, run)) return false;
  FinishListChange(doc, flow, at);
  if (doc.Session.Observer()) doc.Session.Observer()->RefreshLayerPanel();
  return true;
}

// ---- into a layer -----------------------------------------------------------------------------

CPasteIntoLayerCommand::CPasteIntoLayerCommand(int32_t layerIndex, const TMTC& picture,
                                               const SLayerAttr* attributes, std::string name,
                                               PixelsCode code)
    : layerIndex_(layerIndex),
      picture_(&picture),
      attributes_(attributes),
      name_(std::move(name)),
      code_(code) {}

// opened also picks the packet code, so a replayed command records under the code it came with.
CPasteIntoLayerCommand::CPasteIntoLayerCommand(std::unique_ptr<TPastedPacket> packet, bool opened)
    : packet_(std::move(packet)),
      layerIndex_(packet_->layer),
      picture_(packet_->picture.get()),
      attributes_(packet_->attributes ? &*packet_->attributes : nullptr),
      name_(packet_->name),
      opened_(opened),
      code_(opened ? PixelsCode::kOpen : PixelsCode::kPaste) {}

CPasteIntoLayerCommand::~CPasteIntoLayerCommand() = default;

std::unique_ptr<IDocumentCommand> CPasteIntoLayerCommand::FromPacket(std::span<const uint8_t> bytes,
                                                                     PixelsCode code) {
  std::unique_ptr<TPastedPacket> packet = PastedPacket(bytes);
  if (!packet) return nullptr;
  return std::unique_ptr<IDocumentCommand>(
      new CPasteIntoLayerCommand(std::move(packet), code == PixelsCode::kOpen));
}

// The attributes go out unfiltered, unlike in CPasteAsNewLayerCommand: here they do not size a
// block, and Paste applies them as given.
bool CPasteIntoLayerCommand::ToPacket(const TDocumentParts&, const TCommandContext&,
                                      TCommandPacket& packet) const {
  return ImagePacketOf(code_, layerIndex_, *picture_, attributes_,
                       attributes_ ? std::string_view(name_) : std::string_view(), packet);
}

bool CPasteIntoLayerCommand::Run(const TDocumentParts& doc, const TCommandContext& context) {
  if (packet_ && !doc.State.IsValidLayerIndex(layerIndex_)) return false;
  if (opened_) {
    // An opened picture of another size than the packet's layer takes the
    // place of the first layer: a new empty one of its size at 0, the
    // former first layer removed.
    const TMTC& picture = *picture_;
    // The index was checked above, because opened_ is set only by the constructor that takes a
    // packet. The comparison is with the block, not the window.
    const TRasterSize block = doc.State.LayerAt(layerIndex_)->BlockSize();
    if (block.Width != picture.Width || block.Height != picture.Height) {
      // Inserting at 0 pushes the former first layer to 1, which is why 1 is removed. For a
      // picture of 800 by 600 and a block of 640 by 480, a paste into layer 0 now covers the whole
      // picture instead of being cut to 640 by 480.
      if (doc.Builder.InsertLayer(0, picture.Width, picture.Height, 3, 255, true) != 0)
        return false;
      doc.Builder.RemoveLayer(1);
      if (!doc.State.IsValidLayerIndex(layerIndex_)) return false;
    }
  }
  return Paste(doc, context);
}

bool CPasteIntoLayerCommand::Paste(const TDocumentParts& doc, const TCommandContext& context) {
  TFlowImage* flow = context.Flow;
  const bool record = context.Record;
  const TMTC& picture = *picture_;
  // Looked up only now, since Run may just have exchanged the first layer. The null test covers a
  // caller's index, which Run does not check.
  CLayerData* layer = doc.State.LayerAt(layerIndex_);
  if (!layer || !layer->Pixels || !picture.IsValid()) return false;
  const TRasterSize block = layer->BlockSize();
  // A picture of 500 by 400 on a block of 300 by 600 gives a rect of 300 by 400.
  const TRectXYWH rect{0, 0, std::min(picture.Width, block.Width),
                       std::min(picture.Height, block.Height)};
  // What the picture covers, kept so that a paste that cannot have its
  // tiles leaves the layer as it was.
  TMTC before;
  if (!before.Resize(rect.w, rect.h) ||
      !doc.Work.ReadFromLayerRect(before, *layer, {0, 0}, rect, 255, false)) {
    ReportOutOfMemory();
    return false;
  }
  TRecordedCommand run;
  run.Changes = Changes();
  run.Record = RecordsPacket(*this, doc, context);
  // Covers the same rect as the write below, so the undo record holds the pixels the paste can
  // change.
  run.RegisterUndo = [&] {
    return doc.History.RegisterLayerRectUndo(layerIndex_, {0, 0, rect.w, rect.h}, ukPasteIntoLayer);
  };
  run.Apply = [&] {
    bool copied;
    {
      CBlockImage::TOperation operation(*layer->Pixels);
      copied = doc.Work.WriteToLayerRect(*layer, picture, {0, 0}, rect, 255) && !operation.Failed();
    }
    if (!copied) {
      // Runs after the operation's scope has closed and puts the saved pixels back over the same
      // rect.
      doc.Work.WriteToLayerRect(*layer, before, {0, 0}, {0, 0, rect.w, rect.h}, 255);
      LeaveMessage(Text(TextId::LayerMemoryWarning));
      return false;
    }
    // Comes after the pixels have succeeded, so a failed paste leaves the layer's attributes and
    // name untouched.
    if (attributes_) ApplyClipLayerAttr(*layer, *attributes_, &name_);
    return true;
  };
  if (!doc.History.RunRecorded(record, run)) return false;
  doc.Session.SetModified(true);
  doc.Picture.CompositeAll(true);
  doc.Picture.UpdateLayerThumbnail(layerIndex_);
  // The flow image is optional. It is fitted before it is loaded, because an opened picture may
  // have brought in a layer of another size.
  if (flow) {
    flow->FitToLayers();
    doc.Work.LoadFlowImage(*flow, layerIndex_, true);
  }
  if (doc.Session.Observer()) doc.Session.Observer()->RefreshLayerPanel();
  return true;
}

}  // namespace kp
