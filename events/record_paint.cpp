// Recording of the filters and strokes. Each is preceded by all three
// groups of state packets.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "events/event_mngr.h"
#include "events/event_names.h"
#include "events/packet_block_io.h"
#include "events/packet_codecs_filter.h"
#include "events/packet_codecs_mask.h"
#include "events/packet_codecs_pixels.h"
#include "events/packet_codecs_state.h"
#include "events/packet_codecs_stroke.h"
#include "raster/dib.h"

namespace kp {
namespace {

// Turns filter runs and brush strokes into packets of the event record. A filter method checks its
// kind, encodes a block and passes it to RecordAfterPendingState, which writes the state groups
// and then the packet. A stroke goes through BeginStroke, AddStrokePoint and EndStroke in that
// order: points collect in pointBuffer_ and leave in batches, and strokeStart_ marks where the
// record is cut back when a batch cannot be written. The floor filter puts the pictures of its
// planes between the state and its own packet.
uint16_t PaintWord(int32_t v) { return static_cast<uint16_t>(v); }

}  // namespace

// The start position is taken before the state groups, so a packet that cannot be written also
// takes away the state packets written for it. The refusal while nothing is being recorded has to
// come from here, because WritePendingState reports success in that case.
bool CEventMngr::RecordAfterPendingState(uint8_t category, uint8_t code, const void* block,
                                         uint32_t blockLength, const void* payload,
                                         uint32_t payloadLength) {
  if (!IsRecording()) return false;
  const uint32_t start = writePos_;
  if (!WritePendingState() ||
      !RecordPacketCode(category, code, block, blockLength, payload, payloadLength))
    return Fail(start);
  return true;
}

namespace {
// The payload of an image packet: the attribute record, the padded name and
// the pixels. False when it does not fit the packet's dword fields.
bool ImagePayloadFits(const TMTC& image, bool attributes, size_t nameBytes, uint64_t& rowBytes,
                      uint64_t& pixelBytes, uint64_t& head) {
  if (!image.IsValid() || image.BytesPerPixel() != 4 || image.Width <= 0 || image.Height <= 0)
    return false;
  // Widened to 64 bits before multiplying, so an oversized image is recognised: 40000 by 30000
  // pixels give 4800000000 bytes, which is refused, while a 32-bit product would wrap to
  // 505032704.
  rowBytes = uint64_t(uint32_t(image.Width)) * 4;
  pixelBytes = rowBytes * uint32_t(image.Height);
  head = (attributes ? evp::image_data::kAttributeSize : 0) + nameBytes;
  // Every part has an even length, so the payload needs no pad.
  return pixelBytes <= UINT32_MAX && head + pixelBytes <= UINT32_MAX;
}

// An image's name as its payload: none for an empty name.
std::string ImageName(std::string_view name) {
  return name.empty() ? std::string() : pkio::PaddedPacketName(name);
}

}  // namespace

// Writes the block, attributes and name through AppendPacketCode, then the pixel rows straight
// behind them, so the image is not gathered in memory first. The block already announces the full
// pixelBytes; the packet is complete only once the last row is in. The state has to be written by
// the caller. Attributes may be null, else they must hold kAttributeSize bytes.
bool CEventMngr::AppendImagePacket(uint8_t category, uint8_t code, int32_t layer,
                                   const TMTC& image, const uint8_t* attributes,
                                   std::string_view name) {
  namespace id = evp::image_data;
  const std::string nameBytes = ImageName(name);
  uint64_t rowBytes, pixelBytes, head;
  if (!ImagePayloadFits(image, attributes != nullptr, nameBytes.size(), rowBytes, pixelBytes,
                        head))
    return false;
  SImagePacket p;
  p.layer = PaintWord(layer);
  p.width = image.Width;
  p.height = image.Height;
  p.hasAttributes = attributes ? 1 : 0;
  p.pixelBytes = static_cast<uint32_t>(pixelBytes);
  if (attributes) p.attributes = {attributes, id::kAttributeSize};
  p.name = pkio::NameView(nameBytes);
  const auto block = p.Block();
  std::vector<uint8_t> prefix;
  prefix.reserve(head);
  if (attributes) prefix.insert(prefix.end(), attributes, attributes + id::kAttributeSize);
  prefix.insert(prefix.end(), nameBytes.begin(), nameBytes.end());
  // Position of the packet's first byte: a row that fails takes the block, the prefix and the
  // earlier rows with it.
  const uint32_t at = writePos_;
  if (!AppendPacketCode(category, code, block.data(), block.size(), prefix.data(),
                        static_cast<uint32_t>(prefix.size())))
    return false;
  // The rows go top row first through the raster's row table, whichever way
  // it stores them; the image itself is never touched.
  for (int32_t y = 0; y < image.Height; ++y) {
    const uint32_t n = static_cast<uint32_t>(rowBytes);
    if (WriteAcross(writePos_, image.PixelAddress(0, y), n) != n) {
      RewindTo(at);
      return false;
    }
  }
  return true;
}

// ---- filters ----------------------------------------------------------------------------------

namespace {
// A kind is accepted when LengthRuleOf knows a rule for it in this category. The filter methods
// ask before any state is written, so an unknown kind leaves the record as it was.
bool FilterKindOf(uint8_t category, uint8_t kind) {
  return LengthRuleOf(category, kind).Known();
}
}  // namespace

bool CEventMngr::RecordFilter0(int32_t layer, int32_t mask, uint8_t kind) {
  if (!FilterKindOf(evcat::kFilter0, kind)) return false;
  const auto block = SFilter0Packet{PaintWord(layer), PaintWord(mask)}.Encode();
  return RecordAfterPendingState(evcat::kFilter0, kind, block.data(), block.size());
}

bool CEventMngr::RecordFilter8(int32_t layer, int32_t mask, uint8_t kind, uint32_t p1,
                               uint32_t p2) {
  if (!FilterKindOf(evcat::kFilter8, kind)) return false;
  const auto block = SFilter8Packet{PaintWord(layer), PaintWord(mask), {p1, p2}}.Encode();
  return RecordAfterPendingState(evcat::kFilter8, kind, block.data(), block.size());
}

bool CEventMngr::RecordFilter16(int32_t layer, int32_t mask, uint8_t kind, uint32_t p1,
                                uint32_t p2, uint32_t p3, uint32_t p4) {
  if (!FilterKindOf(evcat::kFilter16, kind)) return false;
  const auto block =
      SFilter16Packet{PaintWord(layer), PaintWord(mask), {p1, p2, p3, p4}}.Encode();
  return RecordAfterPendingState(evcat::kFilter16, kind, block.data(), block.size());
}

bool CEventMngr::RecordFilter24(int32_t layer, int32_t mask, uint8_t kind, uint32_t p1,
                                uint32_t p2, uint32_t p3, uint32_t p4, uint32_t p5,
                                uint32_t p6) {
  if (!FilterKindOf(evcat::kFilter24, kind)) return false;
  const auto block =
      SFilter24Packet{PaintWord(layer), PaintWord(mask), {p1, p2, p3, p4, p5, p6}}.Encode();
  return RecordAfterPendingState(evcat::kFilter24, kind, block.data(), block.size());
}

// Takes a block of kBlock bytes already in packet layout, with its payload. Both are joined and
// run through Decode before anything is written, so a block the decoder refuses adds nothing to
// the record.
bool CEventMngr::RecordFilter50(uint8_t kind, const uint8_t* record,
                                std::span<const uint8_t> payload) {
  if (!(kind == CodeByte(FilterKind::kLighting) || kind == CodeByte(FilterKind::kCustom) || kind == CodeByte(FilterKind::kGradationMap) || kind == CodeByte(FilterKind::kLighting2)) || !record) return false;
  // The record's length field measures the packet: exactly that many bytes
  // of payload follow it.
  const uint16_t length = StoredField<&SFilterExtPacket::PayloadLength>(record);
  if (payload.size() < length) return false;
  std::vector<uint8_t> bytes(record, record + SFilterExtPacket::kBlock);
  // Payload beyond the stored length is left out: a length of 20 with 32 bytes given records the
  // first 20.
  bytes.insert(bytes.end(), payload.begin(), payload.begin() + length);
  SFilterExtPacket p;
  if (SFilterExtPacket::Decode(bytes, p) != PacketDecode::kOk) return false;
  const auto block = p.Block();
  return RecordAfterPendingState(evcat::kFilterExt, kind, block.data(), block.size(),
                                 length ? p.payload.data() : nullptr, length);
}

// Writes the state, the ceiling picture, the floor picture and the filter packet in that order,
// all under one start position, so a failure at a later step removes the earlier ones too. The
// floor record must hold kFloorRecordSize bytes.
bool CEventMngr::RecordFloorFilter(int32_t layer, int32_t mask, const uint8_t* floorRecord,
                                   const TFloorTexture& ceiling, const TFloorTexture& floor) {
  namespace fx = evp::filter_ext;
  if (!floorRecord || !IsRecording()) return false;
  SFilterExtPacket record;
  record.layer = PaintWord(layer);
  record.mask = PaintWord(mask);
  record.elementCount = 1;
  record.elementSize = fx::kFloorRecordSize;
  // The low 16 bits of each texture's resolution, in the first word.
  record.params[0] = uint32_t(static_cast<uint16_t>(ceiling.resolution)) |
                     uint32_t(static_cast<uint16_t>(floor.resolution)) << 16;
  record.payload = {floorRecord, fx::kFloorRecordSize};
  const auto block = record.Block();
  // A plane drawn with its own picture (bit set in both the drawn-planes and
  // the own-picture bytes) carries the picture.
  constexpr uint32_t kDrawnPlanes = 42, kOwnPicture = 43;
  // Bit 0 is the ceiling and bit 1 the floor. Drawn planes 3 with own pictures 2 give 2, so only
  // the floor's picture is written.
  const uint8_t own = floorRecord[kDrawnPlanes] & floorRecord[kOwnPicture];
  const uint32_t start = writePos_;
  if (!WritePendingState()) return Fail(start);
  if ((own & 1) && ceiling.picture &&
      !AppendImagePacket(evcat::kState, CodeByte(StateCode::kFloorTexture1), layer, *ceiling.picture, nullptr, ceiling.name))
    return Fail(start);
  if ((own & 2) && floor.picture &&
      !AppendImagePacket(evcat::kState, CodeByte(StateCode::kFloorTexture2), layer, *floor.picture, nullptr, floor.name))
    return Fail(start);
  if (!RecordPacketCode(evcat::kFilterExt, fx::kFloorKind, block.data(), block.size(),
                        floorRecord, fx::kFloorRecordSize))
    return Fail(start);
  return true;
}

// ---- strokes ----------------------------------------------------------------------------------

void CEventMngr::CloseStroke() {
  // The open flag shares validWord_ with the state bits, so only that bit is cleared. Buffered
  // points are dropped unwritten and no bytes leave the record; discarding a stroke also needs
  // RollBackTo.
  validWord_ &= ~kStatusStrokeOpen;
  bufferedPoints_ = strokePoints_ = pointPackets_ = 0;
}

bool CEventMngr::BeginStroke(float x, float y, float pressure) {
  if (!IsRecording()) return false;
  // A stroke that was never ended does not stay half recorded.
  if (InStroke()) {
    RollBackTo(strokeStart_);
    CloseStroke();
  }
  const uint32_t start = writePos_;
  if (!WritePendingState()) return Fail(start);
  TRecDocumentState document;
  TRecStrokeState stroke;
  Src().DocumentState(document);
  Src().StrokeState(recordStroke_, stroke);
  SStrokeBeginPacket begin;
  begin.layer = PaintWord(stroke.layerIndex);
  begin.mask = PaintWord(document.currentMask);
  const auto block = begin.Encode();
  // Procedures 0 and 1 share a pair of categories: strokeProc 1 with a figure gives kFigure2,
  // strokeProc 2 without one gives kStroke4.
  const uint8_t category = document.strokeProc < 2
                               ? (stroke.figure ? evcat::kFigure2 : evcat::kStroke2)
                               : (stroke.figure ? evcat::kFigure4 : evcat::kStroke4);
  // Differs from start when state packets came first. RollBackTo compares against this position to
  // tell whether the stroke's begin packet goes.
  const uint32_t beginAt = writePos_;
  if (!AppendPacketCode(category, CodeByte(StrokeBeginCode::kBegin), block.data(),
                        static_cast<uint32_t>(block.size())))
    return Fail(start);
  strokeStart_ = start;
  strokeBegin_ = beginAt;
  // Called here to reset the counters. It also clears the open flag, so the flag must be set after
  // it.
  CloseStroke();
  validWord_ |= kStatusStrokeOpen;
  return AddStrokePoint(x, y, pressure);
}

// A full buffer is written only when a further point arrives, so an open stroke keeps at least one
// point for the final batch. With kMax points EndStroke writes one batch; with kMax + 1 a
// kBatchMore packet goes first and the final one holds a single point.
bool CEventMngr::AddStrokePoint(float x, float y, float pressure) {
  constexpr int32_t kMax = SPointBatchPacket::kMaxPoints;
  if (!IsRecording() || !InStroke() || bufferedPoints_ < 0 || bufferedPoints_ > kMax)
    return false;
  if (bufferedPoints_ == kMax) {
    uint8_t batch[kMax * SPointBatchPacket::kPointSize];
    SPointBatchPacket::Encode(pointBuffer_.data(), kMax, batch);
    if (!AppendPacketCode(evcat::kBatchMore, kMax, batch, sizeof batch)) {
      // The record holds whole strokes or none.
      RollBackTo(strokeStart_);
      CloseStroke();
      return false;
    }
    ++pointPackets_;
    bufferedPoints_ = 0;
  }
  float* p = pointBuffer_.data() + 3 * bufferedPoints_;
  p[0] = x;
  p[1] = y;
  p[2] = pressure;
  ++bufferedPoints_;
  ++strokePoints_;
  return true;
}

// Writes the remaining 1 to kMax points as the final batch, with the count as the packet's code.
// The stroke is then closed whether or not that worked; on failure everything since strokeStart_,
// its state packets included, is cut off.
bool CEventMngr::EndStroke() {
  constexpr int32_t kMax = SPointBatchPacket::kMaxPoints;
  if (!IsRecording() || !InStroke() || bufferedPoints_ < 1 || bufferedPoints_ > kMax)
    return false;
  const int32_t n = bufferedPoints_;
  uint8_t batch[kMax * SPointBatchPacket::kPointSize];
  SPointBatchPacket::Encode(pointBuffer_.data(), static_cast<uint32_t>(n), batch);
  const bool ok = RecordPacketCode(evcat::kBatchFinal, static_cast<uint8_t>(n), batch,
                                   static_cast<uint32_t>(n) * SPointBatchPacket::kPointSize);
  if (!ok) RollBackTo(strokeStart_);
  CloseStroke();
  return ok;
}

}  // namespace kp
