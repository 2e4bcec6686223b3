// Recording of the painting operations: fills, packed coverage (seed fills,
// magic wand and eraser, text, colour range), filters and strokes. Each is
// preceded by all three groups of state packets.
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

uint16_t PaintWord(int32_t v) { return static_cast<uint16_t>(v); }

// The coverage kind byte of a coverage code.
uint8_t CoverageKind(CoverageCode code) {
  switch (code) {
    case CoverageCode::kMagicWand: return 1;
    case CoverageCode::kFillText: return 2;
    case CoverageCode::kSelectText: return 3;
    case CoverageCode::kColourRange: return 6;
    case CoverageCode::kSeedFillPlaced:
    case CoverageCode::kMagicEraserPlaced: return 4;
    case CoverageCode::kMagicWandPlaced: return 5;
    default: return 0;  // the seed fill and the magic eraser
  }
}

}  // namespace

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

// ---- fills -----------------------------------------------------------------------------------

bool CEventMngr::RecordFill(int32_t layer, uint32_t value, FillCode kind, const TPoint& first,
                            const TPoint& second) {
  const uint8_t code = CodeByte(kind);
  if (!DescribedWith<SFillPacket>(evcat::kFill, code) || !IsRecording()) return false;
  const auto block = SFillPacket{PaintWord(layer), value, first, second}.Encode();
  const uint32_t start = writePos_;
  // A gradation fill replays with the stops last written: they go first
  // whenever they changed, whether or not the stroke uses a gradation.
  if (!WritePendingState() || (kind == FillCode::kGradation && WriteGradation(true) == 2) ||
      !RecordPacketCode(evcat::kFill, code, block.data(), block.size()))
    return Fail(start);
  return true;
}

bool CEventMngr::RecordPolygonFill(int32_t layer, int32_t count, const TPoint* points) {
  if (count < 0 || count > 0xFFFF || (count > 0 && !points)) return false;
  const std::vector<uint8_t> payload = PointListBytes(points, count);
  SPolygonFillPacket p;
  p.layer = PaintWord(layer);
  p.points.bytes = payload;
  const auto block = p.Block();
  return RecordAfterPendingState(evcat::kFill, CodeByte(FillCode::kPolygon), block.data(),
                                 block.size(), payload.data(),
                                 static_cast<uint32_t>(payload.size()));
}

// ---- coverage ---------------------------------------------------------------------------------

template <class Packet>
bool CEventMngr::WriteCoverageStep(uint8_t code, Packet& packet, const TChannel& channel) {
  // Only the channel's non-zero rectangle is recorded; an empty channel
  // records nothing.
  TRectLTRB bounds;
  if (!channel.IsValid() || !channel.GetContentBounds(bounds)) return false;
  const TRectXYWH rect{bounds.l, bounds.t, bounds.r - bounds.l, bounds.b - bounds.t};
  const uint64_t unpacked = uint64_t(uint32_t(rect.w)) * uint32_t(rect.h);
  if (unpacked > UINT32_MAX) return false;
  const uint32_t start = writePos_;
  // The groups first: a nib or tone definition among them uses the pack
  // buffer too.
  if (!WritePendingState()) return Fail(start);
  uint32_t packed = 0;
  if (!PackChannelRect(channel, rect, packed)) return Fail(start);
  const uint32_t payload = static_cast<uint32_t>(EvenLength(packed));
  TCoverageData& data = packet.coverage;
  data.left = rect.x;
  data.top = rect.y;
  data.width = rect.w;
  data.height = rect.h;
  data.unpacked = static_cast<uint32_t>(unpacked);
  data.packed = packed;
  data.payload = {packBuffer_.get(), payload};
  const auto block = packet.Block();
  if (!RecordPacketCode(evcat::kCoverage, code, block.data(), block.size(), packBuffer_.get(),
                        payload))
    return Fail(start);
  return true;
}

bool CEventMngr::RecordCoverage(int32_t layer, int32_t mask, const TChannel& channel,
                                const TPoint& point, const TCoverageOptions& options,
                                CoverageCode kind) {
  const uint8_t code = CodeByte(kind);
  if (!DescribedWith<SCoveragePacket>(evcat::kCoverage, code) || !IsRecording()) return false;
  TRecLayerState layerState;
  Src().LayerState(layer, layerState);
  SCoveragePacket p;
  p.layer = PaintWord(layer);
  p.mask = PaintWord(mask);
  p.blockWidth = layerState.blockWidth;
  p.blockHeight = layerState.blockHeight;
  p.seed = point;
  p.options = {CoverageKind(kind), options.combine, options.toolOption, options.optionFlag,
               options.toolValue};
  return WriteCoverageStep(code, p, channel);
}

bool CEventMngr::RecordCoverageEx(int32_t layer, int32_t mask, const TChannel& channel,
                                  const TPoint& a, const TPoint& b, const TPoint& c,
                                  const TCoverageOptions& options, CoverageCode kind) {
  const uint8_t code = CodeByte(kind);
  if (!DescribedWith<SCoverageExPacket>(evcat::kCoverage, code) || !IsRecording()) return false;
  SCoverageExPacket p;
  p.layer = PaintWord(layer);
  p.mask = PaintWord(mask);
  p.a = a;
  p.b = b;
  p.c = c;
  p.options = {CoverageKind(kind), options.combine, options.toolOption, options.optionFlag,
               options.toolValue};
  return WriteCoverageStep(code, p, channel);
}

bool CEventMngr::RecordText(int32_t layer, int32_t mask, CoverageCode kind, uint16_t value1,
                            uint16_t value2, const uint8_t* fontRecord, std::string_view fontName,
                            uint8_t flag, const TPoint& point, const TChannel& channel,
                            uint8_t combine) {
  if ((kind != CoverageCode::kFillText && kind != CoverageCode::kSelectText) || !fontRecord ||
      !IsRecording())
    return false;
  STextSettingsPacket settings;
  std::copy_n(fontRecord, settings.fontRecord.size(), settings.fontRecord.begin());
  settings.value1 = value1;
  settings.value2 = value2;
  const uint32_t start = writePos_;
  // Both are written with every text, changed or not.
  if (WriteState(StateCode::kTextSettings, settings, true) == 2) return Fail(start);
  const std::string name = pkio::PaddedPacketName(fontName);
  SFontNamePacket font;
  font.length = static_cast<uint16_t>(name.size());
  const auto nameBlock = font.Block();
  if (!AppendPacketCode(evcat::kState, CodeByte(StateCode::kFontName), nameBlock.data(),
                        static_cast<uint32_t>(nameBlock.size()), name.data(), font.length))
    return Fail(start);
  uint32_t nameBit = 0;
  StateValidBit(CodeByte(StateCode::kFontName), nameBit);
  validWord_ |= nameBit;
  fontName_ = fontName;
  TCoverageOptions options;
  options.optionFlag = flag;
  options.combine = combine;
  if (!RecordCoverage(layer, mask, channel, point, options, kind)) return Fail(start);
  return true;
}

bool CEventMngr::RecordColorRange(int32_t layer, int32_t mask, uint8_t flag,
                                  const TChannel& channel, const TPoint* points, int32_t count,
                                  const uint8_t* rangeRecord) {
  namespace cr = evp::colour_range_points;
  if (count < 0 || (count > 0 && !points) || !rangeRecord || !IsRecording()) return false;
  const uint64_t length = cr::kRecordSize + uint64_t(uint32_t(count)) * cr::kPointSize;
  if (length > UINT32_MAX) return false;
  std::vector<uint8_t> payload(rangeRecord, rangeRecord + cr::kRecordSize);
  const std::vector<uint8_t> pointBytes = PointListBytes(points, count);
  payload.insert(payload.end(), pointBytes.begin(), pointBytes.end());
  SColourRangePointsPacket range;
  range.length = static_cast<uint32_t>(length);
  const auto block = range.Block();
  const uint32_t start = writePos_;
  TCoverageOptions options;
  options.optionFlag = flag;
  if (!AppendPacketCode(evcat::kState, CodeByte(StateCode::kColourRangePoints), block.data(),
                        static_cast<uint32_t>(block.size()), payload.data(),
                        static_cast<uint32_t>(payload.size())) ||
      !RecordCoverage(layer, mask, channel, {}, options, CoverageCode::kColourRange))
    return Fail(start);
  return true;
}

// ---- filters ----------------------------------------------------------------------------------

namespace {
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

bool CEventMngr::RecordFilter50(uint8_t kind, const uint8_t* record,
                                std::span<const uint8_t> payload) {
  if (!(kind == CodeByte(FilterKind::kLighting) || kind == CodeByte(FilterKind::kCustom) || kind == CodeByte(FilterKind::kGradationMap) || kind == CodeByte(FilterKind::kLighting2)) || !record) return false;
  // The record's length field measures the packet: exactly that many bytes
  // of payload follow it.
  const uint16_t length = StoredField<&SFilterExtPacket::PayloadLength>(record);
  if (payload.size() < length) return false;
  std::vector<uint8_t> bytes(record, record + SFilterExtPacket::kBlock);
  bytes.insert(bytes.end(), payload.begin(), payload.begin() + length);
  SFilterExtPacket p;
  if (SFilterExtPacket::Decode(bytes, p) != PacketDecode::kOk) return false;
  const auto block = p.Block();
  return RecordAfterPendingState(evcat::kFilterExt, kind, block.data(), block.size(),
                                 length ? p.payload.data() : nullptr, length);
}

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
  const uint8_t category = document.strokeProc < 2
                               ? (stroke.figure ? evcat::kFigure2 : evcat::kStroke2)
                               : (stroke.figure ? evcat::kFigure4 : evcat::kStroke4);
  const uint32_t beginAt = writePos_;
  if (!AppendPacketCode(category, CodeByte(StrokeBeginCode::kBegin), block.data(),
                        static_cast<uint32_t>(block.size())))
    return Fail(start);
  strokeStart_ = start;
  strokeBegin_ = beginAt;
  CloseStroke();
  validWord_ |= kStatusStrokeOpen;
  return AddStrokePoint(x, y, pressure);
}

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
