// The codecs of the state and stroke packets without a document: each kind
// against the event names and the length table (the length a codec's bytes
// claim is the length the record's walk measures), bytes that decode encode
// back to themselves, and every value the player refuses is refused by
// Decode with its reason.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "events/event_names.h"
#include "events/packet_codecs_state.h"
#include "events/packet_codecs_stroke.h"
#include "events/tests/codec_rows.h"

namespace kp {
namespace {

using codec_rows::CodecRow;
using codec_rows::DecodeBytes;
using codec_rows::EncodedOf;
using codec_rows::RowBytes;
using codec_rows::RowOf;

namespace td = evp::tone_definition;
namespace nd = evp::nib_definition;

// Seeded bytes: the same every run.
struct SeededBytes {
  // The whole state of the generator: equal values of x give equal sequences. Samplers take it by
  // reference, so successive samples of one kind differ.
  uint32_t x;
  // A linear congruential step modulo 2^32. The top byte is returned because the low bits of such
  // a generator repeat after short periods.
  uint8_t Next() {
    x = x * 1103515245u + 12345u;
    return static_cast<uint8_t>(x >> 24);
  }
  // Joins two bytes into a number up to 65535 before the remainder, so a limit above 65536 would
  // not be reached in full. n must not be 0.
  uint32_t Below(uint32_t n) { return (uint32_t(Next()) << 8 | Next()) % n; }
  RowBytes Take(size_t n) {
    RowBytes b(n);
    for (uint8_t& v : b) v = Next();
    return b;
  }
};

// A float field made finite by clearing one exponent bit when the seeded
// bits make a NaN or an infinity; denormals and -0 stay as they came.
void MakeFinite(RowBytes& b, uint32_t at) {
  // In a little-endian float, byte 3 holds the sign and the upper seven exponent bits, and the top
  // bit of byte 2 is the last exponent bit. All eight set mean infinity or NaN. Clearing 0x40 in
  // byte 3 breaks the pattern: infinity, 0x7F800000, becomes 0x3F800000, which is 1.0.
  if ((b[at + 3] & 0x7F) == 0x7F && (b[at + 2] & 0x80)) b[at + 3] &= 0xBF;
}

// Only joins the two parts. The caller must already have written the payload's length into the
// block.
RowBytes WithPayload(RowBytes block, const RowBytes& payload) {
  block.insert(block.end(), payload.begin(), payload.end());
  return block;
}

// One kind of the table: its codec and seeded bytes it accepts.
struct StateCodecKind {
  CodecRow codec;
  // Has to return bytes the codec accepts, as the round trip test asserts kOk for each sample;
  // random bytes that would be refused are patched first.
  std::function<RowBytes(SeededBytes&)> sample;
};

// For packets that are a fixed block alone. The optional fix runs after the block is filled, since
// it overwrites the fields whose random values would be refused.
template <class Packet>
StateCodecKind StateKind(StateCode code, std::function<void(RowBytes&, SeededBytes&)> fix = {}) {
  // The fix is captured by copy because the sampler is called long after this function has
  // returned. The test for an empty one matters: calling an empty std::function throws.
  return {RowOf<Packet>(evcat::kState, CodeByte(code)), [fix](SeededBytes& r) {
            RowBytes b = r.Take(Packet::kBlock);
            if (fix) fix(b, r);
            return b;
          }};
}

// A batch has no count in its bytes; the code byte of the event is the count. The row therefore
// needs its own round trip that hands the count to Decode, where the other kinds use RowOf.
CodecRow BatchCodecOf(uint8_t category, uint8_t count) {
  CodecRow row;
  row.category = category;
  row.code = count;
  row.roundTrip = [count](const RowBytes& in, RowBytes& out) {
    SPointBatchPacket p;
    const PacketDecode result = SPointBatchPacket::Decode(count, in, p);
    if (result == PacketDecode::kOk) {
      // Sized for the largest batch, so that one array serves each count Decode accepts. The
      // values pass through real floats here, so the byte comparison also covers the conversion
      // both ways.
      float values[3 * SPointBatchPacket::kMaxPoints];
      p.CopyValues(values);
      // Encode writes through a bare pointer and is told only the count, so the output must have
      // its full size beforehand.
      out.assign(size_t(count) * SPointBatchPacket::kPointSize, 0);
      SPointBatchPacket::Encode(values, count, out.data());
    }
    return result;
  };
  return row;
}

RowBytes BatchSample(SeededBytes& r, uint32_t count) {
  RowBytes b = r.Take(size_t(count) * SPointBatchPacket::kPointSize);
  // A point is three floats of four bytes, and a batch with a NaN or an infinity in any of them is
  // refused, so each float is patched.
  for (uint32_t at = 0; at < b.size(); at += 4) MakeFinite(b, at);
  return b;
}

// Turns a random block into a bitmap tone that Decode accepts and hands back the payload to
// append. The remaining fields keep their random bytes, which the round trip must preserve.
void FixBitmapTone(RowBytes& b, SeededBytes& r, RowBytes& payload) {
  // From 1 to 40 bytes: a bitmap tone with an empty payload is refused.
  const uint32_t length = 1 + r.Below(40);
  PutLE16(b.data() + td::kKind, td::kKindBitmap);
  PutLE16(b.data() + td::kBitsPerPixel, 8);
  // Sides from 1 to 300 keep the area at 90000 or less, so the product below cannot overflow an
  // int.
  const int32_t w = 1 + int32_t(r.Below(300)), h = 1 + int32_t(r.Below(300));
  PutLEInt(b.data() + td::kWidth, w);
  PutLEInt(b.data() + td::kHeight, h);
  // Up to two bytes more than the area are added on purpose: only fewer pixel bytes than pixels
  // are refused.
  PutLE32(b.data() + td::kPixelBytes, uint32_t(w * h) + r.Below(3));
  // The packed part may be anything from nothing to the whole payload, but not longer.
  PutLE32(b.data() + td::kPackedLength, r.Below(length + 1));
  PutLE32(b.data() + td::kPayloadLength, length);
  payload = r.Take(length);
}

// The table both sweeping tests run over: fixed blocks first, then the kinds whose length is in
// their bytes, then strokes and batches.
std::vector<StateCodecKind> StateCodecKinds() {
  // A kind listed without a fix must accept whatever bytes the generator gives. If its codec
  // starts to refuse a value, it needs a fix here, or the round trip test fails.
  std::vector<StateCodecKind> kinds = {
      StateKind<SAppStatusPacket>(StateCode::kAppStatus,
                                  [](RowBytes& b, SeededBytes&) {
                                    // Any random word but 0 would be refused here.
                                    PutLE16(b.data() + evp::app_status::kExtensionFlags, 0);
                                  }),
      StateKind<SStateBackgroundPacket>(StateCode::kBackgroundColour),
      StateKind<SSecondColourPacket>(StateCode::kSecondColour),
      StateKind<SGradationLinePacket>(StateCode::kGradationLine),
      StateKind<SGradationKindsPacket>(StateCode::kGradationKinds),
      StateKind<SLayerAndMaskPacket>(StateCode::kLayerAndMask),
      StateKind<SStateFlagsPacket>(StateCode::kFlagsWord),
      StateKind<SStateFlagsPacket>(StateCode::kPressure),
      StateKind<SPaintColourPacket>(StateCode::kPaintColour,
                                    [](RowBytes& b, SeededBytes&) { MakeFinite(b, 4); }),
      StateKind<SStrokeSizePacket>(StateCode::kStrokeSize,
                                   [](RowBytes& b, SeededBytes&) {
                                     MakeFinite(b, 0);
                                     MakeFinite(b, 4);
                                   }),
      StateKind<SDynamicsPacket>(StateCode::kDynamics,
                                 [](RowBytes& b, SeededBytes&) {
                                   // The five floats fill the first 20 of the block's 22 bytes;
                                   // the last two may hold anything.
                                   for (uint32_t at : {0u, 4u, 8u, 12u, 16u}) MakeFinite(b, at);
                                 }),
      StateKind<STextSettingsPacket>(StateCode::kTextSettings),
      StateKind<SToneReferencePacket>(StateCode::kToneReference),
      StateKind<SNibReferencePacket>(StateCode::kNibReference),
      StateKind<SFalloffPacket>(StateCode::kFalloff),
      StateKind<SRendererColoursPacket>(StateCode::kRendererColours),
      StateKind<SNibGeometryPacket>(StateCode::kNibGeometry),
      StateKind<SNibOptionPacket>(StateCode::kNibOption),
      StateKind<SDrawingModePacket>(StateCode::kDrawingMode,
                                    [](RowBytes& b, SeededBytes& r) {
                                      // Only values below kPacketDrawingModes are accepted; the
                                      // first one past the range is a refusal case further down.
                                      b[evp::drawing_mode::kModes] =
                                          uint8_t(r.Below(kPacketDrawingModes));
                                    }),
      StateKind<SDrawingValuesPacket>(StateCode::kDrawingValues),
      StateKind<SColourOptionsPacket>(StateCode::kColourOptions),
      StateKind<SSmoothingPacket>(StateCode::kSmoothing),
  };
  // The packets with a payload.
  kinds.push_back({RowOf<SFontNamePacket>(evcat::kState, CodeByte(StateCode::kFontName)),
                   [](SeededBytes& r) {
                     // From 0 to 39, so an empty name can occur and must be accepted as well.
                     const uint16_t length = uint16_t(r.Below(40));
                     RowBytes b(2);
                     PutLE16(b.data(), length);
                     return WithPayload(b, r.Take(length));
                   }});
  kinds.push_back(
      {RowOf<SToneDefinitionPacket>(evcat::kState, CodeByte(StateCode::kToneDefinition)),
       [](SeededBytes& r) {
         RowBytes b = r.Take(td::kBlock), payload;
         // Both forms of the packet are drawn, as they obey opposite rules: a bitmap needs a
         // payload and a tone must not have one.
         if (r.Below(2)) {
           FixBitmapTone(b, r, payload);
         } else {
           PutLE16(b.data() + td::kKind, td::kKindTone);
           PutLE32(b.data() + td::kPayloadLength, 0);
           // Four floats, at 4, 8, 12 and 16 bytes into the tone attributes, have to be finite;
           // the four bytes before them are left random.
           for (uint32_t at = td::kToneAttributes + 4; at < td::kToneAttributes + 20; at += 4)
             MakeFinite(b, at);
         }
         return WithPayload(b, payload);
       }});
  kinds.push_back({RowOf<SGradationPacket>(evcat::kState, CodeByte(StateCode::kGradation)),
                   [](SeededBytes& r) {
                     RowBytes b = r.Take(evp::gradation::kBlock);
                     // One to four whole stops: no stops at all and a part of a stop are both
                     // refused.
                     const uint16_t length = uint16_t(evp::gradation::kStopSize * (1 + r.Below(4)));
                     PutLE16(b.data() + evp::gradation::kPayloadLength, length);
                     return WithPayload(b, r.Take(length));
                   }});
  kinds.push_back(
      {RowOf<SNibDefinitionPacket>(evcat::kState, CodeByte(StateCode::kNibDefinition)),
       [](SeededBytes& r) {
         RowBytes b = r.Take(nd::kBlock);
         const uint32_t length = 1 + r.Below(40);
         const int32_t w = 1 + int32_t(r.Below(200)), h = 1 + int32_t(r.Below(200));
         PutLEInt(b.data() + nd::kWidth, w);
         PutLEInt(b.data() + nd::kHeight, h);
         // The area exactly, unlike the bitmap tone above. With sides up to 200 it stays at 40000
         // or less.
         PutLE32(b.data() + nd::kPixelBytes, uint32_t(w * h));
         PutLE32(b.data() + nd::kPackedLength, r.Below(length + 1));
         PutLE32(b.data() + nd::kPayloadLength, length);
         return WithPayload(b, r.Take(length));
       }});
  kinds.push_back({RowOf<SColourRangePointsPacket>(evcat::kState,
                                                     CodeByte(StateCode::kColourRangePoints)),
                   [](SeededBytes& r) {
                     // The fixed record is required, while the list of points after it may be
                     // empty.
                     const uint32_t length = evp::colour_range_points::kRecordSize +
                                             evp::colour_range_points::kPointSize * r.Below(5);
                     RowBytes b(4);
                     // The length leaves out its own four bytes, so the whole packet is length + 4
                     // bytes.
                     PutLE32(b.data(), length);
                     return WithPayload(b, r.Take(length));
                   }});
  // The stroke packets: every begin category, batches of every count.
  for (uint8_t category : {evcat::kStroke0, evcat::kFigure0, evcat::kStroke1, evcat::kFigure1,
                           evcat::kStroke2, evcat::kFigure2, evcat::kStroke4, evcat::kFigure4})
    kinds.push_back({RowOf<SStrokeBeginPacket>(category, CodeByte(StrokeBeginCode::kBegin)),
                     [](SeededBytes& r) { return r.Take(SStrokeBeginPacket::kBlock); }});
  // Each count is a kind of its own, because the count stands in the code byte and decides the
  // length.
  for (uint8_t category : {evcat::kBatchMore, evcat::kBatchFinal})
    for (uint8_t count = 1; count <= SPointBatchPacket::kMaxPoints; ++count)
      kinds.push_back({BatchCodecOf(category, count),
                       [count](SeededBytes& r) { return BatchSample(r, count); }});
  return kinds;
}

// Labels a failure with its category and code, since many kinds share one packet type.
std::string KindName(const CodecRow& k) {
  return std::to_string(k.category) + "," + std::to_string(k.code);
}

// Every kind has its name; the length the record's walk reads from a
// packet's bytes is the length its codec decoded and encoded; a fixed
// block is the length table's; a byte more or less is refused as a size.
TEST(StateStrokeCodecs, AgreeWithTheNamesAndTheLengthTable) {
  for (const StateCodecKind& kind : StateCodecKinds()) {
    const CodecRow& k = kind.codec;
    SCOPED_TRACE(KindName(k));
    // A stroke begin has no name of its own: the stroke is named by its points.
    if (IsStrokeBeginCategory(k.category))
      EXPECT_TRUE(IsStrokeEventKind(k.category) && EventName(k.category, k.code).empty());
    else
      EXPECT_FALSE(EventName(k.category, k.code).empty());
    const PacketLengthRule rule = LengthRuleOf(k.category, k.code);
    ASSERT_TRUE(rule.Known());
    // Kinds whose length depends on a field or on the count have no single size to compare with
    // the block.
    if (rule.kind == PacketLengthRule::kFixed) EXPECT_EQ(rule.base, k.block);
    // Seeded from the kind, so a failing kind gives the same samples whatever else is in the
    // table.
    SeededBytes r{k.code * 977u + k.category};
    for (int i = 0; i < 4; ++i) {
      const RowBytes bytes = kind.sample(r);
      // Measures the packet from its bytes without the codec, so the table's rule and the codec
      // must agree on each sampled length.
      EXPECT_EQ(PacketLengthFromHead(k.category, k.code, bytes.data(), uint32_t(bytes.size())),
                int64_t(bytes.size()));
      // The extra byte leaves the length fields as they were, so size and claim differ by exactly
      // one.
      RowBytes out, longer = bytes;
      longer.push_back(0);
      EXPECT_EQ(k.roundTrip(longer, out), PacketDecode::kBadSize);
      // Without bytes there is none to take away, and stepping back from the end of an empty
      // vector is undefined.
      if (!bytes.empty()) {
        const RowBytes shorter(bytes.begin(), bytes.end() - 1);
        EXPECT_EQ(k.roundTrip(shorter, out), PacketDecode::kBadSize);
      }
    }
  }
  // The sizes of the recorded blocks, held at compile time. They are not sizes of structs:
  // dynamics is 22 bytes, where a struct of five floats and two bytes would be padded to 24.
  static_assert(SAppStatusPacket::kBlock == 12 && STextSettingsPacket::kBlock == 68);
  static_assert(SToneDefinitionPacket::kBlock == 160 && SNibDefinitionPacket::kBlock == 40);
  static_assert(SDynamicsPacket::kBlock == 22 && SSmoothingPacket::kBlock == 16);
}

// Seeded bytes of every kind (denormals, -0 and every unused byte among
// them) decode and encode back to themselves.
TEST(StateStrokeCodecs, WhatDecodesEncodesBackToTheSameBytes) {
  for (const StateCodecKind& kind : StateCodecKinds()) {
    const CodecRow& k = kind.codec;
    SCOPED_TRACE(KindName(k));
    // A different seed from the length test's, so the two tests see different samples of a kind.
    // The generator then runs on through all eight passes.
    SeededBytes r{0x9E3779B9u ^ (k.code * 131u + k.category)};
    for (int i = 0; i < 8; ++i) {
      const RowBytes bytes = kind.sample(r);
      RowBytes out;
      // When decoding fails, out holds nothing worth comparing, so the test ends here and the
      // trace names the kind.
      ASSERT_EQ(k.roundTrip(bytes, out), PacketDecode::kOk);
      EXPECT_EQ(out, bytes);
    }
  }
}

// The recorder's values come back as the player reads them; names stop at
// their zero and the tone name at its 64 bytes; a batch is a view over the
// bytes it decoded from.
TEST(StateStrokeCodecs, FieldsAndViewsReadAsThePlayerUsesThem) {
  SSecondColourPacket second;
  second.colour = 0x123456;
  second.flags = evp::second_colour::kBackgroundPattern;
  // Written byte by byte to fix the layout itself, which a round trip cannot do: the colour takes
  // the low three bytes, lowest first, and the flags the fourth.
  EXPECT_EQ(EncodedOf(second), (RowBytes{0x56, 0x34, 0x12, 2}));
  SSecondColourPacket secondBack;
  ASSERT_EQ(SSecondColourPacket::Decode(EncodedOf(second), secondBack), PacketDecode::kOk);
  EXPECT_EQ(secondBack.colour, 0x123456u);
  EXPECT_EQ(secondBack.flags, 2);

  SSmoothingPacket smoothing;
  smoothing.flags = 3;
  smoothing.values = {1000, 100, 0xFFFF, 7, 8};
  // In order: the flags 3 as a word, 1000 as E8 03 with two zero bytes after it, then 100, 0xFFFF,
  // 7 and 8 as words, and two zero bytes that bring the block to 16.
  EXPECT_EQ(EncodedOf(smoothing),
            (RowBytes{3, 0, 0xE8, 3, 0, 0, 100, 0, 0xFF, 0xFF, 7, 0, 8, 0, 0, 0}));

  // The length word says 6 but the text ends after three letters: the name stops at the zero,
  // while the payload still begins right after the length word.
  const RowBytes nameBytes = {6, 0, 'A', 'r', 'i', 0, 0, 0};
  SFontNamePacket font;
  ASSERT_EQ(SFontNamePacket::Decode(nameBytes, font), PacketDecode::kOk);
  EXPECT_EQ(font.Name(), "Ari");
  EXPECT_EQ(font.payload.data(), nameBytes.data() + 2);

  SToneDefinitionPacket tone;
  tone.kind = td::kKindTone;
  tone.nameLength = 200;  // longer than the field: read to its end
  // No zero anywhere in the field, so only the limit of the field can end the name.
  tone.name.fill('n');
  const RowBytes toneBytes = EncodedOf(tone);
  // Decoding into the packet that was encoded is fine here, as toneBytes already holds a full copy
  // of its values.
  ASSERT_EQ(SToneDefinitionPacket::Decode(toneBytes, tone), PacketDecode::kOk);
  EXPECT_EQ(tone.Name(), std::string(td::kNameMax, 'n'));

  SNibDefinitionPacket nib;
  nib.scale = 0xFFFF;  // the recorder's word scale reads back as a word
  nib.width = nib.height = 2;
  nib.pixelBytes = 4;
  nib.packedLength = 3;
  // Set by hand: Encode writes this field as it stands and does not take it from the payload. The
  // refusal cases below rely on that to make lengths that disagree.
  nib.payloadLength = 4;
  const RowBytes payload = {1, 2, 3, 0};
  nib.payload = payload;
  const RowBytes nibBytes = nib.Encode();
  EXPECT_EQ(nibBytes.size(), nd::kBlock + 4);
  // The two bytes above the scale's low word must be zero; a sign-extended 0xFFFF would leave
  // 0xFFFF there.
  EXPECT_EQ(GetLE16(nibBytes.data() + nd::kScale + 2), 0);
  SNibDefinitionPacket nibBack;
  ASSERT_EQ(SNibDefinitionPacket::Decode(nibBytes, nibBack), PacketDecode::kOk);
  EXPECT_EQ(nibBack.scale, 0xFFFF);
  EXPECT_EQ(nibBack.payload.data(), nibBytes.data() + nd::kBlock);

  // The last two are the delicate ones: a negative zero and 1e-40, which is a denormal. A codec
  // that normalised or flushed values would change them.
  const float values[6] = {1.5f, -2.25f, 0.5f, 1e30f, -0.0f, 1e-40f};
  RowBytes batchBytes(24);
  SPointBatchPacket::Encode(values, 2, batchBytes.data());
  SPointBatchPacket batch;
  ASSERT_EQ(SPointBatchPacket::Decode(2, batchBytes, batch), PacketDecode::kOk);
  EXPECT_EQ(batch.points.data(), batchBytes.data());
  // Value takes the point and then the field: (0, 1) is the second float of the array and (1, 0)
  // the fourth.
  EXPECT_EQ(batch.Value(0, 1), -2.25f);
  EXPECT_EQ(batch.Value(1, 0), 1e30f);
  float back[6];
  batch.CopyValues(back);
  // Compared as bytes because == treats -0.0 and 0.0 as equal and would miss a lost sign.
  EXPECT_EQ(std::memcmp(back, values, sizeof values), 0);
}

// Every value the player refuses, refused by Decode with its reason.
TEST(StateStrokeCodecs, RefusedValuesAreRefusedWithTheirReason) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // The packet is built and decoded only when the loop calls decode, so a failure is reported
  // under the trace of its own case.
  struct Refusal {
    const char* what;
    PacketDecode expected;
    std::function<PacketDecode()> decode;
  };
  // Starts from a 4 × 4 bitmap tone of 8 bits that is accepted with a two-byte payload, then
  // applies one edit, so that the edit alone causes the refusal. With the default empty payload
  // the bitmap is refused already.
  auto toneWith = [](std::function<void(SToneDefinitionPacket&)> edit, RowBytes payload = {}) {
    return [edit, payload] {
      SToneDefinitionPacket p;
      p.kind = td::kKindBitmap;
      p.bitsPerPixel = 8;
      p.width = p.height = 4;
      p.pixelBytes = 16;
      p.packedLength = 2;
      p.payloadLength = uint32_t(payload.size());
      p.payload = payload;
      // The edit comes last, so it can override anything set above. The payload is a view of the
      // closure's own copy, which lives through the call.
      edit(p);
      return DecodeBytes<SToneDefinitionPacket>(p.Encode());
    };
  };
  // The same scheme for a nib: an accepted 4 × 4 nib with two payload bytes, changed in one
  // respect.
  auto nibWith = [](std::function<void(SNibDefinitionPacket&)> edit) {
    return [edit] {
      const RowBytes payload = {9, 9};
      SNibDefinitionPacket p;
      p.width = p.height = 4;
      p.pixelBytes = 16;
      p.packedLength = 2;
      p.payloadLength = 2;
      p.payload = payload;
      edit(p);
      return DecodeBytes<SNibDefinitionPacket>(p.Encode());
    };
  };
  // Takes the claimed length and the real number of bytes separately. Equal but ill-formed
  // lengths, such as 25 and 25, give kBadValue; a claim beyond the bytes, 48 against 24, gives
  // kBadSize.
  auto gradation = [](uint16_t length, size_t stopBytes) {
    return [=] {
      RowBytes b(evp::gradation::kBlock + stopBytes, 0);
      PutLE16(b.data() + evp::gradation::kPayloadLength, length);
      return DecodeBytes<SGradationPacket>(b);
    };
  };
  auto colourRange = [](uint32_t length, size_t bytes) {
    return [=] {
      RowBytes b(4 + bytes, 0);
      PutLE32(b.data(), length);
      return DecodeBytes<SColourRangePointsPacket>(b);
    };
  };
  // All values are zero except the one at badAt. In a batch of 16, offset 188 is 15 × 12 + 8, the
  // third float of the last point, so a check that stops early would miss it.
  auto batch = [](uint8_t count, size_t bytes, uint32_t badAt, float bad) {
    return [=] {
      RowBytes b(bytes, 0);
      // Keeps the write inside the buffer: the batch of no point has no bytes to write into.
      if (badAt + 4 <= bytes) PutLEFloat(b.data() + badAt, bad);
      SPointBatchPacket p;
      return SPointBatchPacket::Decode(count, b, p);
    };
  };
  // Two bytes, matching the packed length toneWith sets, so the cases using it fail for their edit
  // and not for a missing payload.
  const RowBytes wide = {1, 2};
  const std::vector<Refusal> refusals = {
      {"app status with extension flags", PacketDecode::kBadValue,
       [] {
         // Starts from the current values so that the extension flags are the only thing wrong.
         SAppStatusPacket p = SAppStatusPacket::Current();
         p.extensionFlags = 1;
         return DecodeBytes<SAppStatusPacket>(EncodedOf(p));
       }},
      {"opacity NaN", PacketDecode::kBadValue,
       [&] {
         SPaintColourPacket p;
         p.opacity = nan;
         return DecodeBytes<SPaintColourPacket>(EncodedOf(p));
       }},
      {"minimum size infinite", PacketDecode::kBadValue,
       [&] {
         SStrokeSizePacket p;
         p.minSize = -inf;
         return DecodeBytes<SStrokeSizePacket>(EncodedOf(p));
       }},
      {"dynamics spacing NaN", PacketDecode::kBadValue,
       [&] {
         SDynamicsPacket p;
         p.spacing = nan;
         return DecodeBytes<SDynamicsPacket>(EncodedOf(p));
       }},
      {"dynamics effect infinite", PacketDecode::kBadValue,
       [&] {
         SDynamicsPacket p;
         p.effect = inf;
         return DecodeBytes<SDynamicsPacket>(EncodedOf(p));
       }},
      {"drawing mode the renderer does not know", PacketDecode::kBadValue,
       [] {
         SDrawingModePacket p;
         // The first value past the range, which catches a check that is off by one.
         p.modes[0] = kPacketDrawingModes;
         return DecodeBytes<SDrawingModePacket>(EncodedOf(p));
       }},
      {"font name shorter than its length", PacketDecode::kBadSize,
       [] { return DecodeBytes<SFontNamePacket>(RowBytes{4, 0, 'a', 'b', 0}); }},
      {"font name without its length word", PacketDecode::kBadSize,
       [] { return DecodeBytes<SFontNamePacket>(RowBytes{4}); }},
      {"tone payload length past the bytes", PacketDecode::kBadSize,
       [] {
         SToneDefinitionPacket p;
         p.payloadLength = 1;
         return DecodeBytes<SToneDefinitionPacket>(p.Encode());
       }},
      {"bitmap tone without pixels", PacketDecode::kBadValue, toneWith([](auto&) {})},
      {"bitmap tone of 4 bits", PacketDecode::kBadValue,
       toneWith([](auto& p) { p.bitsPerPixel = 4; }, wide)},
      {"bitmap tone packed past its payload", PacketDecode::kBadValue,
       toneWith([](auto& p) { p.packedLength = 3; }, wide)},
      {"bitmap tone of width 0", PacketDecode::kBadValue,
       toneWith([](auto& p) { p.width = 0; }, wide)},
      {"bitmap tone of height -1", PacketDecode::kBadValue,
       toneWith([](auto& p) { p.height = -1; }, wide)},
      {"bitmap tone with fewer pixel bytes than pixels", PacketDecode::kBadValue,
       toneWith([](auto& p) { p.pixelBytes = 15; }, wide)},
      // 65536 × 65536 wraps to 0 in 32 bits.
      {"bitmap tone whose pixel count passes 32 bits", PacketDecode::kBadValue,
       toneWith(
           [](auto& p) {
             // The true area is 4294967296, one more than the largest pixel byte count a dword can
             // hold. Only a product taken in 64 bits sees that the bytes are too few; a wrapped 0
             // would pass.
             p.width = p.height = 65536;
             p.pixelBytes = 0xFFFFFFFFu;
           },
           wide)},
      {"tone with a payload", PacketDecode::kBadValue,
       toneWith([](auto& p) { p.kind = td::kKindTone; }, wide)},
      {"tone angle NaN", PacketDecode::kBadValue,
       toneWith([&](auto& p) {
         // No payload is given here, as a tone of this kind must have none; the NaN is then the
         // only fault.
         p.kind = td::kKindTone;
         p.angle = nan;
       })},
      {"tone of an unknown kind", PacketDecode::kBadValue,
       toneWith([](auto& p) { p.kind = 2; }, wide)},
      {"gradation without stops", PacketDecode::kBadValue, gradation(0, 0)},
      {"gradation of a part stop", PacketDecode::kBadValue, gradation(25, 25)},
      {"gradation shorter than its length", PacketDecode::kBadSize, gradation(48, 24)},
      {"nib without pixels", PacketDecode::kBadValue,
       [] {
         SNibDefinitionPacket p;
         p.width = p.height = 1;
         p.pixelBytes = 1;
         return DecodeBytes<SNibDefinitionPacket>(p.Encode());
       }},
      {"nib packed past its payload", PacketDecode::kBadValue,
       nibWith([](auto& p) { p.packedLength = 3; })},
      {"nib of width 0", PacketDecode::kBadValue, nibWith([](auto& p) { p.width = 0; })},
      {"nib of height -5", PacketDecode::kBadValue, nibWith([](auto& p) { p.height = -5; })},
      {"nib whose pixel count passes 32 bits", PacketDecode::kBadValue,
       nibWith([](auto& p) {
         // The product is 0x100010000, whose low 32 bits are 0x10000, exactly the pixel bytes
         // given. A 32-bit product would match and let the nib through.
         p.width = 0x10000;
         p.height = 0x10001;
         p.pixelBytes = 0x10000;
       })},
      {"nib payload length past the bytes", PacketDecode::kBadSize,
       nibWith([](auto& p) { p.payloadLength = 3; })},
      {"colour range without its record", PacketDecode::kBadValue, colourRange(19, 19)},
      {"colour range with a part point", PacketDecode::kBadValue, colourRange(21, 21)},
      {"colour range past the bytes", PacketDecode::kBadSize, colourRange(28, 20)},
      {"colour range of a length near 2^32", PacketDecode::kBadSize,
       colourRange(0xFFFFFFFCu, 20)},
      {"batch of no point", PacketDecode::kBadValue, batch(0, 0, 0, 0)},
      {"batch of 17 points", PacketDecode::kBadValue, batch(17, 17 * 12, 0, 0)},
      {"batch shorter than its count", PacketDecode::kBadSize, batch(3, 24, 0, 0)},
      {"batch with its last pressure NaN", PacketDecode::kBadValue, batch(16, 192, 188, nan)},
      {"batch with a y infinite", PacketDecode::kBadValue, batch(1, 12, 4, -inf)},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.what);
    // The reason is compared as well as the refusal, so a codec that checks a value before the
    // size, or the other way round, can fail here.
    EXPECT_EQ(r.decode(), r.expected);
  }
}

}  // namespace
}  // namespace kp
