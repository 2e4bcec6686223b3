// libFuzzer target of the packet codecs: the first byte picks a packet kind
// with a codec, the rest is its bytes. Decode must refuse or accept without
// reading past them, and what it accepts must encode back to the same
// bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "events/packet_codecs.h"
#include "events/packet_codecs_layer.h"
#include "events/packet_codecs_filter.h"
#include "events/packet_codecs_mask.h"
#include "events/packet_codecs_pixels.h"
#include "events/packet_codecs_state.h"
#include "events/packet_codecs_stroke.h"

namespace {

template <class Packet>
void RoundTrip(std::span<const uint8_t> bytes) {
  Packet packet;
  if (Packet::Decode(bytes, packet) != kp::PacketDecode::kOk) return;
  const auto encoded = packet.Encode();
  if (!std::equal(encoded.begin(), encoded.end(), bytes.begin(), bytes.end())) std::abort();
}

using RoundTripFn = void (*)(std::span<const uint8_t>);
constexpr RoundTripFn kKinds[] = {
    RoundTrip<kp::SNewCanvasSimplePacket>, RoundTrip<kp::SNewCanvasPacket>,
    RoundTrip<kp::SImageBackgroundPacket>, RoundTrip<kp::SCanvasSizePacket>,
    RoundTrip<kp::SResolutionPacket>,      RoundTrip<kp::STrimImagePacket>,
    RoundTrip<kp::SMergeVisiblePacket>,    RoundTrip<kp::SVisibilityPacket>,
    RoundTrip<kp::SEmptyPacket>,
};

// Layers and link groups.
constexpr RoundTripFn kLayerKinds[] = {
    RoundTrip<kp::SInsertLayerPacket>,     RoundTrip<kp::SNewLayerPacket>,
    RoundTrip<kp::SLayerValuePacket>,      RoundTrip<kp::SOffsetLayerPacket>,
    RoundTrip<kp::SOffsetLayerAndMaskPacket>, RoundTrip<kp::SLayerAttributesPacket>,
    RoundTrip<kp::SLayerDitherPacket>,     RoundTrip<kp::SRenameLayerPacket>,
    RoundTrip<kp::SMergeDownPacket>,       RoundTrip<kp::SRotateLayerPacket>,
    RoundTrip<kp::SScaleLayerPacket>,      RoundTrip<kp::SMaskedTransformPacket>,
    RoundTrip<kp::SLinkChangePacket>,      RoundTrip<kp::SLinkGroupPacket>,
    RoundTrip<kp::SLinkOffsetPacket>,
};

// Fills, masks and selections.
constexpr RoundTripFn kMaskKinds[] = {
    RoundTrip<kp::SFillPacket>,      RoundTrip<kp::SPolygonFillPacket>,
    RoundTrip<kp::SMaskShortPacket>, RoundTrip<kp::SMaskLongPacket>,
    RoundTrip<kp::SRenameMaskPacket>, RoundTrip<kp::SSelectShapePacket>,
    RoundTrip<kp::SSelectPolygonPacket>,
};

// Images and coverage.
constexpr RoundTripFn kPixelKinds[] = {
    RoundTrip<kp::SImagePacket>,
    RoundTrip<kp::SCoveragePacket>,
    RoundTrip<kp::SCoverageExPacket>,
};

// Filters.
constexpr RoundTripFn kFilterKinds[] = {
    RoundTrip<kp::SFilter0Packet>,  RoundTrip<kp::SFilter8Packet>,
    RoundTrip<kp::SFilter16Packet>, RoundTrip<kp::SFilter24Packet>,
    RoundTrip<kp::SFilterExtPacket>,
};

// State packets and strokes. A point batch: the first byte is the
// packet's code (its count).
void RoundTripPointBatch(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return;
  kp::SPointBatchPacket batch;
  const std::span<const uint8_t> points = bytes.subspan(1);
  if (kp::SPointBatchPacket::Decode(bytes[0], points, batch) != kp::PacketDecode::kOk) return;
  if (batch.points.data() != points.data()) std::abort();  // a view, not a copy
  float values[3 * kp::SPointBatchPacket::kMaxPoints];
  batch.CopyValues(values);
  uint8_t encoded[kp::SPointBatchPacket::kMaxPoints * kp::SPointBatchPacket::kPointSize];
  kp::SPointBatchPacket::Encode(values, batch.count, encoded);
  if (!std::equal(points.begin(), points.end(), encoded, encoded + points.size())) std::abort();
}

constexpr RoundTripFn kStateStrokeKinds[] = {
    RoundTrip<kp::SAppStatusPacket>,       RoundTrip<kp::SSecondColourPacket>,
    RoundTrip<kp::SGradationLinePacket>,   RoundTrip<kp::SGradationKindsPacket>,
    RoundTrip<kp::SLayerAndMaskPacket>,    RoundTrip<kp::SStateFlagsPacket>,
    RoundTrip<kp::SPaintColourPacket>,     RoundTrip<kp::SStrokeSizePacket>,
    RoundTrip<kp::SDynamicsPacket>,        RoundTrip<kp::STextSettingsPacket>,
    RoundTrip<kp::SFontNamePacket>,        RoundTrip<kp::SToneDefinitionPacket>,
    RoundTrip<kp::SToneReferencePacket>,   RoundTrip<kp::SGradationPacket>,
    RoundTrip<kp::SNibDefinitionPacket>,   RoundTrip<kp::SNibReferencePacket>,
    RoundTrip<kp::SFalloffPacket>,         RoundTrip<kp::SRendererColoursPacket>,
    RoundTrip<kp::SNibGeometryPacket>,     RoundTrip<kp::SNibOptionPacket>,
    RoundTrip<kp::SDrawingModePacket>,     RoundTrip<kp::SDrawingValuesPacket>,
    RoundTrip<kp::SColourOptionsPacket>,   RoundTrip<kp::SSmoothingPacket>,
    RoundTrip<kp::SColourRangePointsPacket>, RoundTripPointBatch,
};

// Every block of kinds, in turn.
constexpr std::span<const RoundTripFn> kKindBlocks[] = {kKinds, kLayerKinds, kMaskKinds,
                                                        kPixelKinds, kFilterKinds, kStateStrokeKinds};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // An exact copy, so that a read past the bytes is seen.
  const std::vector<uint8_t> bytes(data + 1, data + size);
  size_t pick = data[0] % [] {
    size_t all = 0;
    for (auto block : kKindBlocks) all += block.size();
    return all;
  }();
  for (auto block : kKindBlocks) {
    if (pick < block.size()) {
      block[pick](bytes);
      break;
    }
    pick -= block.size();
  }
  return 0;
}
