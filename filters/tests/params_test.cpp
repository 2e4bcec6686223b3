/*
 * Checks the byte layout of the stored filter records, their defaults and initialisers, and their
 * comparison rules. A table of record kinds hides each type behind one read-and-write function, so
 * a single loop can send patterned bytes through all of them. Tests with literal offsets complete
 * this, because a round trip alone would still pass if two fields of equal size were swapped. The
 * record with a payload has its own tests, since its header and payload must agree in size before
 * either is taken over.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "filters/params.h"

using namespace kp;

namespace {

// Bytes 0..n−1 with a pattern that differs in every byte, with the given
// bytes (the address slots of the stored forms) 0.
std::vector<uint8_t> Pattern(size_t n, std::vector<size_t> zero = {}) {
  // 37 is odd, so the values repeat only after 256 bytes, more than any record here needs: byte 0
  // is 11, byte 7 is 270 − 256 = 14. The indices in zero must be below n, as they are not checked.
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 37 + 11);
  for (size_t i : zero) v[i] = 0;
  return v;
}

// Brings byte arrays of different lengths to one type, so that they can be compared with each
// other and with expected vectors.
template <class Array>
std::vector<uint8_t> Vec(const Array& a) {
  return {a.begin(), a.end()};
}

// One stored record kind: its stored size, bytes that are always written
// 0, and a read and a write of its bytes through a fresh record.
struct RecordKind {
  // The size is written out by hand in the table and not taken from the record, so a changed
  // stored size makes the test fail.
  std::string name;
  size_t size;
  std::vector<size_t> zeroBytes;
  std::function<bool(std::span<const uint8_t>, std::vector<uint8_t>&)> readWrite;
};

// Each call starts from a default record, so nothing carries over between reads. On refusal, out
// is left alone and the record must still give the bytes it had before the call.
template <class Record>
RecordKind Kind(std::string name, size_t size, std::vector<size_t> zero = {}) {
  return {std::move(name), size, std::move(zero), [](std::span<const uint8_t> in, std::vector<uint8_t>& out) {
            Record r;
            const auto before = Vec(r.ToBytes());
            if (!r.FromBytes(in)) {
              EXPECT_EQ(Vec(r.ToBytes()), before) << "a refused block changed the record";
              return false;
            }
            out = Vec(r.ToBytes());
            return true;
          }};
}

// A new record type with ToBytes and FromBytes is covered by adding a row. Bytes that are written
// as 0 whatever was read must be listed, or the round trip fails; the gradient map has four of
// them at its start.
std::vector<RecordKind> Kinds() {
  return {Kind<SFltPair>("pair", 8),
          Kind<SFltQuad>("quad", 16),
          Kind<SFltRecord20>("record20", 20),
          Kind<SFltRecord24>("record24", 24),
          Kind<SFltGradMap>("gradient map", 14, {0, 1, 2, 3}),
          Kind<SFltLight>("light", 56),
          Kind<SFltCustomKernel>("kernel", 108),
          Kind<SFltFloor>("floor", 63),
          Kind<SFltLevels>("levels", 24),
          Kind<SFltHLS>("hue, saturation, lightness", 16),
          Kind<SFltContrast>("contrast", 16),
          Kind<SFltGamma>("colour balance", 16),
          Kind<SFltPoster>("posterize", 8),
          Kind<SFltThreshold>("threshold", 8),
          Kind<SFltGauss>("gaussian", 8),
          Kind<SFltBlurMove>("motion blur", 8),
          Kind<SFltBlurZoom>("zoom blur", 8),
          Kind<SFltNoise>("noise", 16),
          Kind<SFltSharpCustom>("custom sharpen", 8),
          Kind<SFltHalftone>("halftone", 16),
          Kind<SFltMosaic>("mosaic", 8),
          Kind<SFltMedian>("median", 8)};
}

}  // namespace

TEST(FilterRecords, StoredBytesRoundTripAndWrongSizesAreRefused) {
  for (const RecordKind& kind : Kinds()) {
    SCOPED_TRACE(kind.name);
    const auto bytes = Pattern(kind.size, kind.zeroBytes);
    std::vector<uint8_t> out;
    ASSERT_TRUE(kind.readWrite(bytes, out));
    EXPECT_EQ(out, bytes);
    // One byte short, one byte long and empty: the size must match exactly, so a longer block is
    // not read as a prefix.
    for (size_t n : {kind.size - 1, kind.size + 1, size_t{0}}) {
      const auto wrong = Pattern(n);
      EXPECT_FALSE(kind.readWrite(wrong, out)) << n << " bytes";
    }
  }
}

TEST(FilterRecords, FieldsSitWhereTheStoredFormPutsThem) {
  SFltLight light;
  light.Kind = 2;
  light.Spread = -7;
  light.X = 1.5f;
  const auto lb = light.ToBytes();
  EXPECT_EQ(GetLE<int32_t>(lb.data() + 0), 2);
  EXPECT_EQ(GetLE<float>(lb.data() + 16), 1.5f);
  EXPECT_EQ(GetLE<int32_t>(lb.data() + 36), -7);

  SFltFloor floor;
  // Odd offsets such as 45 and 53 show that the stored form is packed without padding, which is
  // why the fields are read back with GetLE.
  floor.Sampler = 2;
  floor.FogDistance = 77;
  floor.FloorSourceHeight = 0xBEEF;
  floor.FogColor = 0xFF102030;
  const auto fb = floor.ToBytes();
  EXPECT_EQ(fb[45], 2);
  EXPECT_EQ(fb[46], 77);
  EXPECT_EQ(GetLE<uint16_t>(fb.data() + 53), 0xBEEF);
  EXPECT_EQ(GetLE<uint32_t>(fb.data() + 36), 0xFF102030u);

  SFltCustomKernel kernel;
  // The weights are four bytes each, so the last of the 25 sits at 24 · 4 = 96, with the offset
  // two words later.
  kernel.Weights[24] = -3;
  kernel.Offset = 9;
  const auto kb = kernel.ToBytes();
  EXPECT_EQ(GetLE<int32_t>(kb.data() + 96), -3);
  EXPECT_EQ(GetLE<int32_t>(kb.data() + 104), 9);

  SFltQuad quad;
  // Byte 13 lies in word 3 and float 1 covers bytes 4 to 7, so neither write disturbs the other.
  quad.SetByte(13, 0xAB);
  quad.SetFloat(1, -2.0f);
  EXPECT_EQ(quad.ToBytes()[13], 0xAB);
  EXPECT_EQ(quad.Byte(13), 0xAB);
  EXPECT_EQ(quad.Float(1), -2.0f);
}

TEST(FilterRecords, RoutineRecordsStartAtTheirDefaultsAndCompareByteForByte) {
  auto bytes = [](const auto& r) { return Vec(r.ToBytes()); };
  std::vector<uint8_t> levels(24, 0);
  for (int i = 0; i < 4; ++i) {
    levels[size_t(4 + i)] = 100;
    levels[size_t(8 + i)] = 255;
    levels[size_t(16 + i)] = 255;
  }
  EXPECT_EQ(bytes(SFltLevels{}), levels);
  EXPECT_EQ(bytes(SFltPoster{}), (std::vector<uint8_t>{2, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(bytes(SFltThreshold{}), (std::vector<uint8_t>{128, 1, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(bytes(SFltMosaic{}), (std::vector<uint8_t>{2, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(bytes(SFltMedian{}), (std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(bytes(SFltBlurMove{}), (std::vector<uint8_t>{1, 2, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(GetLE<float>(SFltGauss{}.ToBytes().data()), 1.0f);
  EXPECT_EQ(GetLE<float>(SFltSharpCustom{}.ToBytes().data()), 0.3f);
  EXPECT_EQ(GetLE<int32_t>(SFltHalftone{}.ToBytes().data()), 8);
  const auto gamma = SFltGamma{}.ToBytes();
  EXPECT_EQ(GetLE<float>(gamma.data() + 8), 1.0f);

  // Fields at their stored offsets.
  SFltBlurMove move;
  move.Angle = -90;
  move.AngleSingle = 12.5f;
  const auto mb = move.ToBytes();
  EXPECT_EQ(GetLE<int16_t>(mb.data() + 2), -90);
  EXPECT_EQ(GetLE<float>(mb.data() + 4), 12.5f);
  SFltBlurZoom zoom;
  zoom.OffsetY = -7;
  zoom.Mode = 9;
  const auto zb = zoom.ToBytes();
  EXPECT_EQ(GetLE<int16_t>(zb.data() + 2), -7);
  EXPECT_EQ(zb[6], 9);

  // A change of sign of a zero is a change.
  SFltGauss a, b;
  EXPECT_TRUE(SameParams(a, b));
  // The two zeros are equal as numbers but differ in the sign bit, so this comparison works on the
  // stored bytes.
  a.Radius = 0.0f;
  b.Radius = -0.0f;
  EXPECT_FALSE(SameParams(a, b));
}

TEST(FilterRecords, Initialisers) {
  SFltFloor floor;
  // Fields are dirtied first, including the image and the name, so the checks show that the
  // initialiser resets a used record and does not rely on a fresh one.
  floor.X = 5;
  floor.Unused55[3] = 9;
  floor.Ceiling.Resolution = 300;
  floor.Ceiling.Image = std::make_unique<TMTC>(4, 4);
  floor.Floor.Name = "石.png";
  InitFloorParams(floor);
  std::vector<uint8_t> expected(63, 0);
  expected[44] = 1;
  expected[46] = 30;
  EXPECT_EQ(Vec(floor.ToBytes()), expected);
  EXPECT_EQ(floor.Ceiling.Resolution, 0);
  EXPECT_FALSE(floor.Ceiling.Image);
  EXPECT_TRUE(floor.Floor.Name.empty());

  SFltGradMap map;
  map.Reverse = 1;
  map.KeepAlpha = 0;
  map.Attributes.RepeatCount = 9;
  map.Attributes.Shape = 2;
  map.Slots = std::make_shared<CColorSlotGroup>();
  InitGradMapParams(map);
  EXPECT_EQ(Vec(map.ToBytes()), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
  EXPECT_FALSE(map.Slots);

  SFltCustomKernel kernel;
  kernel.Weights[3] = 4;
  // The initialiser must replace a divisor of 0 by 1, stored at byte 100.
  kernel.Divisor = 0;
  InitCustomKernel(kernel);
  std::vector<uint8_t> k(108, 0);
  k[100] = 1;
  EXPECT_EQ(Vec(kernel.ToBytes()), k);

  SFltParamArray array;
  // The array initialiser clears Params and sizes the payload to 3 · 4 = 12 zero bytes, yet keeps
  // Reserved.
  array.Reserved[2] = 7;  // left alone by the initialiser
  array.Params[5] = 99;
  ASSERT_TRUE(InitParamArrayHeader(array, 3, 4));
  EXPECT_EQ(array.PayloadSize, 12);
  EXPECT_EQ(array.Payload, std::vector<uint8_t>(12, 0));
  EXPECT_EQ(array.Params[5], 0u);
  EXPECT_EQ(array.Reserved[2], 7);
  // The product must fit the 16-bit size field; nothing changes otherwise.
  EXPECT_FALSE(InitParamArrayHeader(array, 300, 300));
  // 300 · 300 = 90000 is above 65535, so the earlier header of 3 × 4 must survive the refusal.
  EXPECT_EQ(array.Count, 3);
  EXPECT_EQ(array.PayloadSize, 12);
}

TEST(FilterRecords, ExtendedRecordChecksItsPayloadSizes) {
  SFltParamArray r;
  // Bytes 46 to 49 are zeroed because they are written back as 0. The size, count and element size
  // are then set to agree, 12 = 3 · 4.
  auto header = Pattern(50, {46, 47, 48, 49});
  PutLE<uint16_t>(header.data() + 0, 12);
  PutLE<uint16_t>(header.data() + 2, 3);
  PutLE<uint16_t>(header.data() + 4, 4);
  const auto payload = Pattern(12);
  ASSERT_TRUE(r.FromBytes(header, payload));
  EXPECT_EQ(Vec(r.ToBytes()), header);
  EXPECT_EQ(r.Payload, payload);
  EXPECT_EQ(r.ParamInt(0), static_cast<int32_t>(GetLE<uint32_t>(header.data() + 14)));

  const SFltParamArray before = r;
  auto mismatch = header;
  // The body is 13 bytes too, so it matches the size field and only the product 3 · 4 = 12
  // disagrees.
  PutLE<uint16_t>(mismatch.data() + 0, 13);  // size ≠ count × element size
  const auto longer = Pattern(13);
  struct Case {
    const char* what;
    std::span<const uint8_t> head, body;
  } cases[] = {
      {"payload short", header, std::span(payload).first(11)},
      {"payload long", header, longer},
      {"size field disagrees", mismatch, longer},
      {"header short", std::span(header).first(49), payload},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(r.FromBytes(c.head, c.body)) << c.what;
    EXPECT_EQ(Vec(r.ToBytes()), Vec(before.ToBytes())) << c.what;
    EXPECT_EQ(r.Payload, before.Payload) << c.what;
  }

  // One light as the payload, read back; a kernel is refused from it.
  SFltLight light;
  light.Intensity = 300;
  light.Tilt = 0.25f;
  // Storing one element rewrites the header to 1 × 56, which is why the 108-byte kernel cannot be
  // read from it afterwards.
  ASSERT_TRUE(SetPayloadElement(r, light));
  EXPECT_EQ(r.Count, 1);
  EXPECT_EQ(r.ElementSize, 56);
  SFltLight back;
  ASSERT_TRUE(ReadPayloadElement(r, back));
  EXPECT_TRUE(SameLightParams(back, light));
  SFltCustomKernel kernel;
  EXPECT_FALSE(ReadPayloadElement(r, kernel));
}

TEST(FilterRecords, EqualityRules) {
  // Word records compare bits: a zero of the other sign is a change.
  SFltPair a, b;
  a.SetFloat(0, 0.0f);
  b.SetFloat(0, -0.0f);
  EXPECT_FALSE(SameFloatPair(a, b));
  b.SetFloat(0, 0.0f);
  EXPECT_TRUE(SameFloatPair(a, b));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // NaN is unequal to itself as a number, but the same bits compare equal here; lights, below,
  // behave the other way round.
  a.SetFloat(1, nan);
  b.SetFloat(1, nan);
  EXPECT_TRUE(SameFloatPair(a, b));
  SFltQuad q1, q2;
  q2.SetByte(15, 1);
  EXPECT_FALSE(SameQuad(q1, q2));
  SFltRecord24 r1, r2;
  r2.SetInt(5, -1);
  EXPECT_FALSE(SameRecord24(r1, r2));

  // Lights compare the first 40 bytes, floats as numbers.
  SFltLight p, l;
  p.X = 0.0f;
  l.X = -0.0f;
  // This byte lies behind the 40 compared ones, so it must not count as a difference.
  l.Unused[15] = 0xFF;
  EXPECT_TRUE(SameLightParams(p, l));
  l.Angle = nan;
  p.Angle = nan;
  EXPECT_FALSE(SameLightParams(p, l));
  // The NaN is removed first, so that Spread, in bytes 36 to 39 and thus the last compared field,
  // is the only difference left.
  p.Angle = l.Angle = 1;
  l.Spread = 1;
  EXPECT_FALSE(SameLightParams(p, l));
}

TEST(FilterRecords, FloorTextureFlagsNeedBothBits) {
  SFltFloor f;
  // A flag holds only if its bit is set in Planes and in FileTextures: 1 & 3 gives bit 0 alone, 2
  // & 3 gives bit 1.
  f.Planes = 1;
  EXPECT_FALSE(FloorFlagsBit0Set(f));
  f.FileTextures = 3;
  EXPECT_TRUE(FloorFlagsBit0Set(f));
  EXPECT_FALSE(FloorFlagsBit1Set(f));
  f.Planes = 2;
  EXPECT_TRUE(FloorFlagsBit1Set(f));
}
