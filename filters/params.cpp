/*
 * Checks field values for a few filter records and turns the larger ones into their stored bytes
 * and back. ToBytes and FromBytes of a record mirror each other offset by offset, so a change to
 * one needs the same change in the other or saved events no longer read back. Reading tests the
 * sizes first and assigns afterwards, which is what leaves a refused record untouched. For an
 * extended record the light or kernel is serialised on its own and its bytes become the payload,
 * after InitParamArrayHeader has set the sizes.
 */
#include "filters/params.h"

#include <cmath>

namespace kp {

// ---- plain records ---------------------------------------------------------------------------

bool SFltLevels::Valid() const {
  // One bad midpoint among master, red, green and blue refuses the whole record: 0 and 200 fail, 1
  // and 199 pass. The other byte groups may hold any value.
  for (uint8_t m : Midpoint)
    if (m < 1 || m > 199) return false;
  return true;
}

bool SFltHLS::Valid() const {
  return InRange(Hue, -180, 180) && InRange(Saturation, -100, 100) && InRange(Lightness, -100, 100);
}

bool SFltContrast::Valid() const { return InRange(Brightness, -100, 100) && InRange(Contrast, -100, 100); }

bool SFltGamma::Valid() const {
  // Zero of either sign, negative numbers, infinities and NaN are all refused, in any one of the
  // three channels.
  for (float g : {Red, Green, Blue})
    if (!std::isfinite(g) || !(g > 0)) return false;
  return true;
}

// Only NaN and the infinities are refused; zero and negative radii pass, since they count as a
// blur that changes nothing.
bool SFltGauss::Valid() const { return std::isfinite(Radius); }


// ---- gradient map ---------------------------------------------------------------------------

std::array<uint8_t, SFltGradMap::kSize> SFltGradMap::ToBytes() const {
  // The zero fill matters: bytes 0..3 are not written below and must come out as 0 in place of the
  // stops.
  std::array<uint8_t, kSize> out{};
  out[4] = Attributes.OwnAttr;
  out[5] = Attributes.Shape;
  out[6] = Attributes.ColorMap;
  out[7] = Attributes.RepeatMode;
  // PutLE writes as many bytes as its argument's type has, so this 32-bit count fills bytes 8..11
  // and the next flag lands at 12. Changing the field's type would change the stored layout.
  PutLE(out.data() + 8, Attributes.RepeatCount);
  out[12] = Reverse;
  out[13] = KeepAlpha;
  return out;
}

bool SFltGradMap::FromBytes(std::span<const uint8_t> bytes) {
  if (bytes.size() != static_cast<size_t>(kSize)) return false;
  Attributes.OwnAttr = bytes[4];
  Attributes.Shape = bytes[5];
  Attributes.ColorMap = bytes[6];
  Attributes.RepeatMode = bytes[7];
  Attributes.RepeatCount = GetLE<int32_t>(bytes.data() + 8);
  Reverse = bytes[12];
  KeepAlpha = bytes[13];
  return true;
}

void InitGradMapParams(SFltGradMap& r) {
  // Gives up only this record's share of the stops; copies of the record that hold the same group
  // keep it alive.
  r.Slots.reset();
  InitGradAttr(r.Attributes);
  r.Reverse = 0;
  r.KeepAlpha = 1;
}

// ---- extended record ---------------------------------------------------------------------

std::array<uint8_t, SFltParamArray::kSize> SFltParamArray::ToBytes() const {
  std::array<uint8_t, kSize> out{};
  PutLE(out.data() + 0, PayloadSize);
  PutLE(out.data() + 2, Count);
  PutLE(out.data() + 4, ElementSize);
  std::memcpy(out.data() + 6, Reserved, sizeof Reserved);
  // The words start at 14, which is not a multiple of four, so they go through PutLE's byte copy
  // rather than a pointer cast. The last one ends at byte 45, and 46..49 keep the zero fill.
  for (int i = 0; i < kParamWords; ++i) PutLE(out.data() + 14 + 4 * i, Params[i]);
  return out;
}

bool SFltParamArray::FromBytes(std::span<const uint8_t> header, std::span<const uint8_t> payload) {
  if (header.size() != static_cast<size_t>(kSize)) return false;
  const uint16_t size = GetLE<uint16_t>(header.data() + 0);
  const uint16_t count = GetLE<uint16_t>(header.data() + 2);
  const uint16_t element = GetLE<uint16_t>(header.data() + 4);
  // The product is formed in unsigned 32 bits, where even 65535 × 65535 fits. Count 2 with element
  // size 32768 gives 65536, which does not pass for a size field of 0.
  if (uint32_t{count} * element != size || payload.size() != size) return false;
  PayloadSize = size;
  Count = count;
  ElementSize = element;
  std::memcpy(Reserved, header.data() + 6, sizeof Reserved);
  for (int i = 0; i < kParamWords; ++i) Params[i] = GetLE<uint32_t>(header.data() + 14 + 4 * i);
  Payload.assign(payload.begin(), payload.end());
  return true;
}

// The fields and the payload are public and can drift apart, so ReadPayloadElement asks this
// before it decodes an element.
bool SFltParamArray::PayloadConsistent() const {
  return uint32_t{Count} * ElementSize == PayloadSize && Payload.size() == PayloadSize;
}

bool InitParamArrayHeader(SFltParamArray& r, uint16_t count, uint16_t elementSize) {
  const uint32_t size = uint32_t{count} * elementSize;
  // Tested before anything is assigned. With 56-byte lights, 1170 elements make 65520 bytes and
  // fit, while 1171 make 65576 and are refused.
  if (size > 0xFFFF) return false;
  r.Count = count;
  r.ElementSize = elementSize;
  r.PayloadSize = static_cast<uint16_t>(size);
  std::memset(r.Params, 0, sizeof r.Params);
  // Earlier payload bytes are discarded, so elements must be filled in after this call. A count of
  // 0 succeeds and leaves an empty payload.
  r.Payload.assign(size, 0);
  return true;
}

// ---- light ------------------------------------------------------------------------------------

std::array<uint8_t, SFltLight::kSize> SFltLight::ToBytes() const {
  std::array<uint8_t, kSize> out{};
  uint8_t* p = out.data();
  PutLE(p + 0, Kind);
  PutLE(p + 4, Intensity);
  PutLE(p + 8, Color);
  PutLE(p + 12, Range);
  PutLE(p + 16, X);
  PutLE(p + 20, Y);
  PutLE(p + 24, Height);
  PutLE(p + 28, Angle);
  PutLE(p + 32, Tilt);
  PutLE(p + 36, Spread);
  // The ten fields above take four bytes each, 0..39; the 16 unused bytes are carried along so
  // that a record read and written again keeps them.
  std::memcpy(p + 40, Unused, sizeof Unused);
  return out;
}

bool SFltLight::FromBytes(std::span<const uint8_t> bytes) {
  if (bytes.size() != static_cast<size_t>(kSize)) return false;
  const uint8_t* p = bytes.data();
  Kind = GetLE<int32_t>(p + 0);
  Intensity = GetLE<int32_t>(p + 4);
  Color = GetLE<uint32_t>(p + 8);
  Range = GetLE<int32_t>(p + 12);
  X = GetLE<float>(p + 16);
  Y = GetLE<float>(p + 20);
  Height = GetLE<int32_t>(p + 24);
  Angle = GetLE<float>(p + 28);
  Tilt = GetLE<float>(p + 32);
  Spread = GetLE<int32_t>(p + 36);
  std::memcpy(Unused, p + 40, sizeof Unused);
  return true;
}

void ClearLightRecord(SFltLight& r) { r = SFltLight{}; }

bool SameLightParams(const SFltLight& p, const SFltLight& q) {
  return p.Kind == q.Kind && p.Intensity == q.Intensity && p.Color == q.Color && p.Range == q.Range &&
         p.X == q.X && p.Y == q.Y && p.Height == q.Height && p.Angle == q.Angle && p.Tilt == q.Tilt &&
         p.Spread == q.Spread;
}

// ---- custom kernel ------------------------------------------------------------------------

std::array<uint8_t, SFltCustomKernel::kSize> SFltCustomKernel::ToBytes() const {
  std::array<uint8_t, kSize> out{};
  // Weight i sits at byte 4 × i: row 2, column 3 (from 0) is i = 13, at byte 52. The 25 weights
  // end at byte 99, hence the divisor at 100.
  for (int i = 0; i < kSide * kSide; ++i) PutLE(out.data() + 4 * i, Weights[i]);
  PutLE(out.data() + 100, Divisor);
  PutLE(out.data() + 104, Offset);
  return out;
}

bool SFltCustomKernel::FromBytes(std::span<const uint8_t> bytes) {
  if (bytes.size() != static_cast<size_t>(kSize)) return false;
  for (int i = 0; i < kSide * kSide; ++i) Weights[i] = GetLE<int32_t>(bytes.data() + 4 * i);
  Divisor = GetLE<int32_t>(bytes.data() + 100);
  Offset = GetLE<int32_t>(bytes.data() + 104);
  return true;
}

void InitCustomKernel(SFltCustomKernel& r) { r = SFltCustomKernel{}; }

// ---- floor ----------------------------------------------------------------------------------

void InitTexture(SFltTexture& t) {
  t.Resolution = 0;
  // The texture owns its picture, so this frees it; pointers taken from Image earlier are invalid
  // afterwards.
  t.Image.reset();
  t.Name.clear();
}

std::array<uint8_t, SFltFloor::kStoredSize> SFltFloor::ToBytes() const {
  std::array<uint8_t, kStoredSize> out{};
  uint8_t* p = out.data();
  PutLE(p + 0, X);
  PutLE(p + 4, EyeDepth);
  PutLE(p + 8, Z);
  PutLE(p + 12, Heading);
  PutLE(p + 16, Tilt);
  PutLE(p + 20, Unused20);
  PutLE(p + 24, ProjectionDistance);
  PutLE(p + 28, CeilingHeight);
  PutLE(p + 32, FogOpacity);
  PutLE(p + 36, FogColor);
  p[40] = KeepLayer;
  p[41] = TransparentFog;
  p[42] = Planes;
  p[43] = FileTextures;
  p[44] = InfiniteFog;
  p[45] = Sampler;
  p[46] = FogDistance;
  // Seven single bytes at 40..46 put the four 16-bit sizes at odd offsets, so the record is
  // written field by field instead of being copied as a block.
  PutLE(p + 47, CeilingSourceWidth);
  PutLE(p + 49, CeilingSourceHeight);
  PutLE(p + 51, FloorSourceWidth);
  PutLE(p + 53, FloorSourceHeight);
  std::memcpy(p + 55, Unused55, sizeof Unused55);
  return out;
}

bool SFltFloor::FromBytes(std::span<const uint8_t> bytes) {
  // The stored 63 bytes are expected here, not the routine's parameter size of 87, which would be
  // refused.
  if (bytes.size() != static_cast<size_t>(kStoredSize)) return false;
  const uint8_t* p = bytes.data();
  X = GetLE<int32_t>(p + 0);
  EyeDepth = GetLE<float>(p + 4);
  Z = GetLE<int32_t>(p + 8);
  Heading = GetLE<float>(p + 12);
  Tilt = GetLE<float>(p + 16);
  Unused20 = GetLE<uint32_t>(p + 20);
  ProjectionDistance = GetLE<int32_t>(p + 24);
  CeilingHeight = GetLE<int32_t>(p + 28);
  FogOpacity = GetLE<int32_t>(p + 32);
  FogColor = GetLE<uint32_t>(p + 36);
  KeepLayer = p[40];
  TransparentFog = p[41];
  Planes = p[42];
  FileTextures = p[43];
  InfiniteFog = p[44];
  Sampler = p[45];
  FogDistance = p[46];
  CeilingSourceWidth = GetLE<uint16_t>(p + 47);
  CeilingSourceHeight = GetLE<uint16_t>(p + 49);
  FloorSourceWidth = GetLE<uint16_t>(p + 51);
  FloorSourceHeight = GetLE<uint16_t>(p + 53);
  std::memcpy(Unused55, p + 55, sizeof Unused55);
  return true;
}

void InitFloorParams(SFltFloor& r) {
  r = SFltFloor{};  // the textures' pictures are freed with the old values
  // These two differ from the member defaults of 0, so they have to follow the assignment that
  // resets the record.
  r.InfiniteFog = 1;
  r.FogDistance = 30;
}

}  // namespace kp
