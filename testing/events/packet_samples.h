// Packets that their codecs' decode takes, one for each described packet
// (events/packet_list.h), with its codec's round trip: for the tests that
// walk the descriptions and those that play what they describe.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <vector>

#include "events/packet_codecs.h"
#include "events/packet_codecs_layer.h"
#include "events/packet_codecs_mask.h"
#include "events/packet_codecs_pixels.h"
#include "events/packet_codecs_state.h"
#include "events/packet_codecs_stroke.h"

namespace kp::testing {

using RowBytes = std::vector<uint8_t>;

// Bytes of a seeded generator: the same every run.
inline RowBytes Seeded(size_t size, uint32_t seed) {
  // A linear congruential generator in wrapping 32-bit arithmetic, stepped once for each byte.
  // Equal seeds give equal bytes, and a shorter run is a prefix of a longer one.
  RowBytes b(size);
  uint32_t x = seed;
  for (uint8_t& v : b) {
    x = x * 1103515245u + 12345u;
    // The top byte is taken because the low bits of such a generator repeat in short cycles. Seed
    // 5 first gives the state 1222621274, so the first byte is 72.
    v = static_cast<uint8_t>(x >> 24);
  }
  return b;
}

// ---- a packet of each codec that its decode takes ----------------------------------
//
// Seeded bytes for a fixed block, with the values its decode checks put in
// range; a block with a payload built from its fields.

inline void SideAt(RowBytes& b, uint32_t at, int32_t side) { PutLEInt(b.data() + at, side); }
// Replaces the four bytes at each offset with a float made from the first of them, since four
// random bytes could spell a NaN or an infinity. A byte of 0 gives -16, 72 gives -7 and 255 gives
// 15.875. Each offset needs four bytes of the block after it.
inline void FiniteAt(RowBytes& b, std::initializer_list<uint32_t> offsets) {
  for (uint32_t at : offsets) PutLEFloat(b.data() + at, float(b[at]) / 8.0f - 16.0f);
}

// The fallback, for blocks used just as seeded. A specialization has to be declared ahead of
// Sample's use of it.
template <class P>
void Fix(RowBytes&) {}
template <>
inline void Fix<SAppStatusPacket>(RowBytes& b) { PutLE16(b.data() + evp::app_status::kExtensionFlags, 0); }
template <>
inline void Fix<SNewCanvasSimplePacket>(RowBytes& b) {
  // Each side comes from its own low byte, read before the write replaces it, and lands in 1 to
  // 200: a byte of 255 gives 56.
  for (uint32_t at : {0u, 4u, 8u, 12u}) SideAt(b, at, 1 + b[at] % 200);
}
template <>
inline void Fix<SNewCanvasPacket>(RowBytes& b) { Fix<SNewCanvasSimplePacket>(b); }
template <>
inline void Fix<SCanvasSizePacket>(RowBytes& b) {
  // The two sides take opposite extremes, so one sample exercises both.
  SideAt(b, evp::canvas_size::kWidth, 1);
  SideAt(b, evp::canvas_size::kHeight, kMaxPacketCanvasSide);
}
template <>
inline void Fix<SResolutionPacket>(RowBytes& b) {
  SideAt(b, evp::resolution::kWidth, kMaxPacketCanvasSide);
  SideAt(b, evp::resolution::kHeight, 7);
}
template <>
inline void Fix<STrimImagePacket>(RowBytes& b) {
  SideAt(b, evp::trim_image::kWidth, 3);
  SideAt(b, evp::trim_image::kHeight, 4);
}
template <>
inline void Fix<SPaintColourPacket>(RowBytes& b) { FiniteAt(b, {evp::paint_colour::kOpacity}); }
template <>
inline void Fix<SStrokeSizePacket>(RowBytes& b) { FiniteAt(b, {0, 4}); }
template <>
inline void Fix<SDynamicsPacket>(RowBytes& b) { FiniteAt(b, {0, 4, 8, 12, 16}); }
template <>
inline void Fix<SDrawingModePacket>(RowBytes& b) {
  b[evp::drawing_mode::kModes] %= kPacketDrawingModes;
}
template <>
inline void Fix<SInsertLayerPacket>(RowBytes& b) {
  // Any byte gives a side of 1 to 256, so it does not matter whether writing the width has already
  // changed b[1].
  SideAt(b, evp::insert_layer::kWidth, 1 + b[0]);
  SideAt(b, evp::insert_layer::kHeight, 1 + b[1]);
  // The right side is evaluated whole, so the remainder runs from 0 to kMaxPacketBlendRow
  // inclusive.
  b[evp::insert_layer::kBlendRow] %= kMaxPacketBlendRow + 1;
}
template <>
inline void Fix<SLayerAttributesPacket>(RowBytes& b) {
  b[evp::layer_attributes::kBlendRow] %= kMaxPacketBlendRow + 1;
}
template <>
inline void Fix<SLayerDitherPacket>(RowBytes& b) { Fix<SLayerAttributesPacket>(b); }
template <>
inline void Fix<SRotateLayerPacket>(RowBytes& b) { FiniteAt(b, {evp::rotate_layer::kAngle}); }
template <>
inline void Fix<SScaleLayerPacket>(RowBytes& b) {
  SideAt(b, evp::scale_layer::kWidth, 1 + b[0]);
  SideAt(b, evp::scale_layer::kHeight, 1 + b[1]);
}
template <>
inline void Fix<SLinkOffsetPacket>(RowBytes& b) { SideAt(b, evp::link_offset::kValue2, 1 + b[0]); }

// The payload packets, built from their fields over a payload of seeded
// bytes.
inline const RowBytes& Payload() {
  // Built on first use and never changed afterwards, so the spans that the samples below take into
  // it stay valid after each function returns.
  static const RowBytes payload = Seeded(200, 5);
  return payload;
}
// n must not exceed the 200 bytes of Payload; the span does not have to check it.
inline std::span<const uint8_t> PayloadOf(size_t n) { return std::span(Payload()).first(n); }

template <class P>
RowBytes Encoded(const P& p) {
  // The result is kept in a variable so that both iterators come from the same object; two calls
  // of Encode would give a mismatched pair.
  const auto bytes = p.Encode();
  return RowBytes(bytes.begin(), bytes.end());
}

// The pointer parameter only selects the overload by packet type. Sample passes null, so it must
// not be dereferenced.
inline RowBytes PayloadSample(const SFontNamePacket*) {
  SFontNamePacket p;
  p.payload = PayloadOf(7);
  p.length = 7;
  return Encoded(p);
}
inline RowBytes PayloadSample(const SToneDefinitionPacket*) {
  SToneDefinitionPacket p;
  p.kind = evp::tone_definition::kKindBitmap;
  p.bitsPerPixel = 8;
  p.width = 5;
  p.height = 3;
  // 5 × 3 pixels at 8 bits make 15 bytes. The payload length is one more than the packed length,
  // as in the nib and coverage samples, and must equal the size of the span.
  p.pixelBytes = 15;
  p.packedLength = 9;
  p.payloadLength = 10;
  p.payload = PayloadOf(10);
  return Encoded(p);
}
inline RowBytes PayloadSample(const SGradationPacket*) {
  SGradationPacket p;
  // The last argument is the byte length of the stops, so it has to agree with the span set next.
  p.kinds = SGradationKindsPacket::Of(1, 2, 3, 4, 2 * evp::gradation::kStopSize);
  p.stops = PayloadOf(2 * evp::gradation::kStopSize);
  return Encoded(p);
}
inline RowBytes PayloadSample(const SNibDefinitionPacket*) {
  SNibDefinitionPacket p;
  p.width = 4;
  p.height = 6;
  p.pixelBytes = 24;
  p.packedLength = 11;
  p.payloadLength = 12;
  p.payload = PayloadOf(12);
  return Encoded(p);
}
inline RowBytes PayloadSample(const SColourRangePointsPacket*) {
  SColourRangePointsPacket p;
  // Set before the payload, which is cut to this length: one record and two points.
  p.length = evp::colour_range_points::kRecordSize + 2 * evp::colour_range_points::kPointSize;
  p.payload = PayloadOf(p.length);
  return Encoded(p);
}
inline RowBytes PayloadSample(const SImagePacket*) {
  SImagePacket p;
  p.width = 3;
  p.height = 2;
  p.hasAttributes = 1;
  // 3 × 2 pixels of four bytes each. The name and the pixels come from separate slices of the
  // payload, bytes 100 to 103 and 120 to 143.
  p.pixelBytes = 24;
  p.attributes = PayloadOf(evp::image_data::kAttributeSize);
  p.name = std::span(Payload()).subspan(100, 4);
  p.pixels = std::span(Payload()).subspan(120, 24);
  return Encoded(p);
}
template <class P>
RowBytes CoverageSample() {
  P p;
  p.coverage.width = 4;
  p.coverage.height = 3;
  p.coverage.unpacked = 12;
  p.coverage.packed = 9;
  p.coverage.payload = PayloadOf(10);
  return Encoded(p);
}
inline RowBytes PayloadSample(const SCoveragePacket*) { return CoverageSample<SCoveragePacket>(); }
inline RowBytes PayloadSample(const SCoverageExPacket*) { return CoverageSample<SCoverageExPacket>(); }
inline RowBytes PayloadSample(const SNewLayerPacket*) {
  SNewLayerPacket p;
  p.width = 640;
  p.height = 480;
  p.name = PayloadOf(6);
  return Encoded(p);
}
inline RowBytes PayloadSample(const SRenameLayerPacket*) {
  SRenameLayerPacket p;
  p.name = PayloadOf(4);
  return Encoded(p);
}
inline RowBytes PayloadSample(const SLinkChangePacket*) {
  SLinkChangePacket p;
  // The six bytes of levels are two for each of the three counted.
  p.count = 3;
  p.levels = PayloadOf(6);
  return Encoded(p);
}
inline RowBytes PayloadSample(const SPolygonFillPacket*) {
  SPolygonFillPacket p;
  p.points.bytes = PayloadOf(3 * TPacketPoints::kPointSize);
  return Encoded(p);
}
inline RowBytes PayloadSample(const SRenameMaskPacket*) {
  SRenameMaskPacket p;
  p.name = PayloadOf(2);
  return Encoded(p);
}
inline RowBytes PayloadSample(const SSelectPolygonPacket*) {
  SSelectPolygonPacket p;
  p.points.bytes = PayloadOf(2 * TPacketPoints::kPointSize);
  return Encoded(p);
}

template <class P>
RowBytes Sample(uint32_t seed) {
  // A codec that has kLengthRule needs a PayloadSample overload, or this does not compile; its
  // sample is the same for every seed. The others need kBlock and get seeded bytes, which Fix then
  // adjusts.
  if constexpr (requires { P::kLengthRule; }) {
    return PayloadSample(static_cast<const P*>(nullptr));
  } else {
    RowBytes b = Seeded(P::kBlock, seed);
    Fix<P>(b);
    return b;
  }
}

// Decode, then encode what decoded.
template <class P>
PacketDecode RoundTrip(uint8_t, const RowBytes& in, RowBytes& out) {
  // The unnamed code parameter gives this the same signature as BatchRoundTrip. When decoding
  // fails, out is left as it was.
  P p;
  const PacketDecode result = P::Decode(in, p);
  if (result == PacketDecode::kOk) out = Encoded(p);
  return result;
}

// A point batch: its code is the count of its points.
inline RowBytes BatchSample(uint8_t count) {
  // The count is also the seed, so batches of different lengths differ in content too. Every four
  // bytes then become a finite float.
  RowBytes b = Seeded(size_t(count) * SPointBatchPacket::kPointSize, count);
  for (uint32_t at = 0; at < b.size(); at += 4) FiniteAt(b, {at});
  return b;
}
inline PacketDecode BatchRoundTrip(uint8_t count, const RowBytes& in, RowBytes& out) {
  SPointBatchPacket p;
  const PacketDecode result = SPointBatchPacket::Decode(count, in, p);
  if (result != PacketDecode::kOk) return result;
  // Three floats a point, sized for the largest batch.
  float values[3 * SPointBatchPacket::kMaxPoints];
  p.CopyValues(values);
  // Encode writes through a bare pointer, so out must have its full size first.
  out.assign(in.size(), 0);
  SPointBatchPacket::Encode(values, count, out.data());
  return result;
}

// ---- the described packets, each with its codec ----------------------------------

struct DescribedRow {
  uint8_t category, code;
  // Identifies the codec by address: each packet type has its own tag, so equal pointers mean the
  // same codec.
  const void* codec;
  std::function<RowBytes(uint8_t code, uint32_t seed)> sample;
  std::function<PacketDecode(uint8_t code, const RowBytes&, RowBytes&)> roundTrip;
};

template <class P>
DescribedRow RowOf(uint8_t category, uint8_t code) {
  // The code is dropped here because the packet type alone decides the sample.
  return {category, code, &kPacketCodecTag<P>, [](uint8_t, uint32_t seed) { return Sample<P>(seed); },
          &RoundTrip<P>};
}

inline std::vector<DescribedRow> DescribedRows() {
  std::vector<DescribedRow> rows;
// Name and Extra are accepted because the lists supply them, but go unused. The wrappers below fix
// the category and forward the rest.
#define KP_ROW(Category, Name, Code, Codec, Extra) \
  rows.push_back(RowOf<Codec>(evcat::Category, Code));
#define KP_STATE_ROW(...) KP_ROW(kState, __VA_ARGS__)
#define KP_IMAGE_ROW(...) KP_ROW(kImage, __VA_ARGS__)
#define KP_LAYER_ROW(...) KP_ROW(kLayer, __VA_ARGS__)
#define KP_LINK_ROW(...) KP_ROW(kLink, __VA_ARGS__)
#define KP_FILL_ROW(...) KP_ROW(kFill, __VA_ARGS__)
#define KP_MASK_ROW(...) KP_ROW(kMask, __VA_ARGS__)
#define KP_PIXELS_ROW(...) KP_ROW(kPixels, __VA_ARGS__)
#define KP_COVERAGE_ROW(...) KP_ROW(kCoverage, __VA_ARGS__)
#define KP_BEGIN_ROW(Category) \
  rows.push_back(RowOf<SStrokeBeginPacket>(evcat::Category, CodeByte(StrokeBeginCode::kBegin)));
  // Each list applies its macro to every entry, so a packet added to a list gets a row here
  // without further edits.
  KP_STATE_PACKETS(KP_STATE_ROW)
  KP_IMAGE_PACKETS(KP_IMAGE_ROW)
  KP_LAYER_PACKETS(KP_LAYER_ROW)
  KP_LINK_PACKETS(KP_LINK_ROW)
  KP_FILL_PACKETS(KP_FILL_ROW)
  KP_MASK_PACKETS(KP_MASK_ROW)
  KP_PIXELS_PACKETS(KP_PIXELS_ROW)
  KP_COVERAGE_PACKETS(KP_COVERAGE_ROW)
  KP_STROKE_BEGIN_CATEGORIES(KP_BEGIN_ROW)
#undef KP_ROW
#undef KP_STATE_ROW
#undef KP_IMAGE_ROW
#undef KP_LAYER_ROW
#undef KP_LINK_ROW
#undef KP_FILL_ROW
#undef KP_MASK_ROW
#undef KP_PIXELS_ROW
#undef KP_COVERAGE_ROW
#undef KP_BEGIN_ROW
  // The point batches of every count the player draws.
  for (uint8_t category : {evcat::kBatchMore, evcat::kBatchFinal})
    for (uint8_t count = 1; count <= SPointBatchPacket::kMaxPoints; ++count)
      rows.push_back({category, count, &kPacketCodecTag<SPointBatchPacket>,
                      [](uint8_t code, uint32_t) { return BatchSample(code); }, &BatchRoundTrip});
  // The batch rows come last, all counts of kBatchMore before those of kBatchFinal. Their samples
  // ignore the seed.
  return rows;
}

}  // namespace kp::testing
