// Steps of the shapes the document's commands record, for the tests of the
// recorder: each makes the command's packet from its codec (the commands
// themselves live in document/commands/ and make theirs the same way) and
// records it with the recorder's writer for a command's step.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "events/command_packet.h"
#include "events/event_mngr.h"
#include "events/pack_codec.h"
#include "events/packet_block_io.h"
#include "events/packet_codecs.h"
#include "events/packet_codecs_layer.h"
#include "events/packet_codecs_mask.h"
#include "events/packet_codecs_pixels.h"
#include "events/packet_codecs_state.h"
#include "raster/dib.h"
#include "raster/graybuf.h"

namespace kp::testing {

// The plain route for a command that needs no leading packets and no extra pieces; the result is
// whatever the recorder's writer answers.
template <class Code, class Codec>
bool RecordStepOf(CEventMngr& m, Code code, const Codec& codec) {
  return m.RecordCommand(TCommandPacket::Of(code, codec));
}

// (2, 8): its step opens with the application status alone.
inline TCommandPacket NewCanvasPacket(int32_t width, int32_t height, int32_t layerWidth,
                                      int32_t layerHeight, int32_t resolution, bool noBackground,
                                      bool transparent) {
  SNewCanvasPacket p;
  p.canvasWidth = width;
  p.canvasHeight = height;
  p.layerWidth = layerWidth;
  p.layerHeight = layerHeight;
  p.resolution = resolution;
  // The argument is turned round here: noBackground true writes 0 and false writes 0xFF. The next
  // field does the same with transparent.
  p.hasBackground = noBackground ? 0 : 0xFF;
  p.opaqueLayer = transparent ? 0 : 0xFF;
  TCommandPacket packet = TCommandPacket::Of(ImageCode::kNewCanvas, p);
  packet.OpensWith(TStepState::kAppStatus);
  return packet;
}
inline bool RecordNewCanvasStep(CEventMngr& m, int32_t width, int32_t height,
                                int32_t layerWidth, int32_t layerHeight, int32_t resolution,
                                bool noBackground, bool transparent) {
  return m.RecordCommand(
      NewCanvasPacket(width, height, layerWidth, layerHeight, resolution, noBackground, transparent));
}

// (6, code); the gradation fill writes the stops first when they changed.
inline bool RecordFillStep(CEventMngr& m, int32_t layer, uint32_t value, FillCode code,
                           const TPoint& first, const TPoint& second) {
  // The layer index is narrowed to 16 bits, so a test must keep it within 0 to 65535; 65536 would
  // be recorded as layer 0.
  TCommandPacket packet =
      TCommandPacket::Of(code, SFillPacket{static_cast<uint16_t>(layer), value, first, second});
  if (code == FillCode::kGradation) packet.WithGradation();
  return m.RecordCommand(packet);
}

// A name's packet with the layer or mask it names.
template <class Codec, class Code>
bool RecordNameStep(CEventMngr& m, Code code, Codec codec, std::string_view name) {
  // The padded name sits in a local that lives past the record call, so the bytes codec.name is
  // made from stay in place until the step is written. The codec came by value, so the caller's
  // own is not changed.
  const std::string bytes = pkio::PaddedPacketName(name);
  codec.name = pkio::NameView(bytes);
  return m.RecordCommand(TCommandPacket::Of(code, codec));
}

// The coverage a channel holds: its non-zero rect, packed rows from the top
// (as the coverage commands pack it); false for an empty channel.
struct TCoverageStep {
  // Pack fills only the coverage part; layer, mask, block size, seed and options are left to the
  // caller.
  SCoveragePacket packet;
  // The packed bytes, padded to an even length. The record helpers pass them on as the packet's
  // piece, so the step object has to stay alive until RecordCommand returns.
  std::vector<uint8_t> payload;
  // Finds the content bounds, copies that rect into a tight gray buffer and packs it. Any stage
  // that fails returns false before packet or payload is touched, so callers can give up without
  // recording.
  bool Pack(const TChannel& channel) {
    TRectLTRB bounds;
    if (!channel.IsValid() || !channel.GetContentBounds(bounds)) return false;
    // Right and bottom are exclusive: bounds from 10 to 14 give a width of 4.
    TRectXYWH rect{bounds.l, bounds.t, bounds.r - bounds.l, bounds.b - bounds.t};
    // Multiplied in 64 bits because the packet holds the size in 32: a rect of 65536 by 65536
    // gives 4294967296 and is refused, where a 32-bit product would wrap to 0.
    const uint64_t bytes = uint64_t(uint32_t(rect.w)) * uint32_t(rect.h);
    if (bytes > UINT32_MAX) return false;
    TGrayBuf rows;
    if (!GrayBufCopyFromChannel(rows, channel, rect)) return false;
    GuardedPtr<uint8_t> block;
    uint32_t size = 0;
    const uint32_t packed = PackToMemory(rows.Data, uint32_t(bytes), block, size);
    if (packed == 0) return false;
    payload.assign(block.get(), block.get() + EvenLength(packed));
    // An odd length gets one filler byte, set to 0 so that equal coverage gives equal records.
    // With 7 packed bytes the payload has 8, while the packet still states 7.
    if (packed & 1) payload.back() = 0;
    packet.coverage = {rect.x, rect.y, rect.w, rect.h, uint32_t(bytes), packed, payload};
    return true;
  }
};

inline bool RecordCoverageStep(CEventMngr& m, int32_t layer, int32_t mask,
                               const TChannel& channel, const TPoint& seed, uint8_t kind,
                               CoverageCode code, uint8_t optionFlag = 0, uint8_t combine = 0) {
  // An empty channel ends the call with false and nothing is recorded.
  TCoverageStep step;
  if (!step.Pack(channel)) return false;
  SCoveragePacket& p = step.packet;
  p.layer = static_cast<uint16_t>(layer);
  p.mask = static_cast<uint16_t>(mask);
  // A fixed block size, independent of the channel's own.
  p.blockWidth = 64;
  p.blockHeight = 48;
  p.seed = seed;
  p.options = {kind, combine, 0, optionFlag, 0};
  return m.RecordCommand(TCommandPacket::WithPieces(code, p, {step.payload}));
}

// A text: the settings (0, 32) and the font name (0, 33), then its
// coverage.
inline bool RecordTextStep(CEventMngr& m, CoverageCode code, uint16_t value1, uint16_t value2,
                           const uint8_t* fontRecord, std::string_view face, uint8_t flag,
                           const TPoint& point, const TChannel& channel) {
  TCoverageStep step;
  if (!step.Pack(channel)) return false;
  SCoveragePacket& p = step.packet;
  p.blockWidth = 64;
  p.blockHeight = 48;
  p.seed = point;
  // The first option tells the two text forms apart: 2 for kFillText, 3 for any other code passed
  // in.
  p.options = {uint8_t(code == CoverageCode::kFillText ? 2 : 3), 0, 0, flag, 0};
  TCommandPacket packet = TCommandPacket::WithPieces(code, p, {step.payload});
  STextSettingsPacket settings;
  // Copies as many bytes as the packet's array holds, so fontRecord must point to at least that
  // many.
  std::copy_n(fontRecord, settings.fontRecord.size(), settings.fontRecord.begin());
  settings.value1 = value1;
  settings.value2 = value2;
  const std::string name = pkio::PaddedPacketName(face);
  SFontNamePacket font;
  // The length counts the padded name, not the face as given; the unpadded face goes to
  // KeepingFontName below.
  font.length = static_cast<uint16_t>(name.size());
  font.payload = pkio::NameView(name);
  packet.Leading(StateCode::kTextSettings, settings, true)
      .Leading(StateCode::kFontName, font, false)
      .KeepingFontName(std::string(face));
  return m.RecordCommand(packet);
}

// A colour range: (0, 136) with the record and the points, then (13, 32).
inline bool RecordColourRangeStep(CEventMngr& m, const TChannel& channel, const TPoint* points,
                                  int32_t count, const uint8_t* rangeRecord, uint8_t flag) {
  // Layer, mask and seed are not set here and keep the packet's defaults.
  TCoverageStep step;
  if (!step.Pack(channel)) return false;
  SCoveragePacket& p = step.packet;
  p.blockWidth = 64;
  p.blockHeight = 48;
  p.options = {6, 0, 0, flag, 0};
  TCommandPacket packet = TCommandPacket::WithPieces(CoverageCode::kColourRange, p, {step.payload});
  // The payload is one run of bytes: the fixed-size range record, then the point list. rangeRecord
  // must therefore supply kRecordSize bytes, and the length set below covers both parts.
  std::vector<uint8_t> range(rangeRecord, rangeRecord + evp::colour_range_points::kRecordSize);
  const std::vector<uint8_t> pointBytes = PointListBytes(points, count);
  range.insert(range.end(), pointBytes.begin(), pointBytes.end());
  SColourRangePointsPacket head;
  head.length = static_cast<uint32_t>(range.size());
  head.payload = range;
  packet.Leading(StateCode::kColourRangePoints, head, false);
  return m.RecordCommand(packet);
}

// A picture: its rows from the top, the name (when given) in front.
inline bool RecordImageStep(CEventMngr& m, PixelsCode code, int32_t layer, const TMTC& image,
                            std::string_view name) {
  // An empty name stays empty instead of being padded, so the packet then carries no name bytes.
  const std::string bytes = name.empty() ? std::string() : pkio::PaddedPacketName(name);
  // Worked out in 64 bits so the limit check is sound: 32768 by 32768 pixels take 4294967296
  // bytes, one more than 32 bits can hold, and are refused. The name's bytes count towards the
  // same limit.
  const uint64_t pixelBytes = uint64_t(uint32_t(image.Width)) * 4 * uint32_t(image.Height);
  if (!image.IsValid() || pixelBytes + bytes.size() > UINT32_MAX) return false;
  SImagePacket p;
  p.layer = static_cast<uint16_t>(layer);
  p.width = image.Width;
  p.height = image.Height;
  p.pixelBytes = uint32_t(image.Width) * uint32_t(image.Height) * 4;
  p.name = pkio::NameView(bytes);
  TCommandPacket packet = TCommandPacket::WithPieces(code, p, {p.name});
  // Each row is a piece of its own, exactly width times 4 bytes long, so bytes that may lie
  // between rows in memory never reach the record.
  for (int32_t y = 0; y < image.Height; ++y)
    packet.ThenPiece(
        {static_cast<const uint8_t*>(image.PixelAddress(0, y)), size_t(image.Width) * 4});
  return m.RecordCommand(packet);
}

}  // namespace kp::testing
