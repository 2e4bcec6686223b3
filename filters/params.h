// The parameter records of the filters.
//
// A filter's parameters travel from its dialog to its pixel routine as one
// record, and the filter's event stores the same values, so every record is
// also a stored format: ToBytes gives the little-endian bytes the event
// keeps and FromBytes takes them back. FromBytes checks the byte count (and
// for the extended record the payload's size fields) and refuses anything
// else without changing the record.
//
// The records by size: none (0), the word records of 8, 16, 20 and 24 bytes
// (each filter reads its own fields from the words; the equality tests
// compare the words bit for bit, so a dialog sees a change of sign of a
// zero), the gradient map (14), the extended record (50) with a payload of
// its own, and the floor (87, of which the event stores the plain first 63
// bytes; the textures travel as pictures of their own).
//
// Where the stored form held an address, the record here holds the thing
// itself: the extended record owns its payload bytes, the gradient map
// shares the gradation's colour stops, a floor texture owns its picture.
// The address bytes of the stored form are written as 0 and ignored when
// read.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "paint/gradation.h"
#include "raster/dib.h"

namespace kp {

// Little-endian fields of stored records (the machine's own order, checked
// in raster/bytestream.h).
template <class T>
inline T GetLE(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
template <class T>
inline void PutLE(uint8_t* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

// Parameter size of the filters that take none.
inline constexpr int32_t kNoParamsSize = 0;

// ---- word records (8, 16, 20, 24 bytes) -----------------------------------------------

// N 32-bit words. A filter's fields are words read as integers or floats;
// the last word of the 16-byte record often carries bytes.
template <int N>
struct TWordRecord {
  static constexpr int32_t kSize = 4 * N;
  uint32_t Words[N] = {};

  int32_t Int(int i) const { return static_cast<int32_t>(Words[i]); }
  float Float(int i) const {
    float f;
    std::memcpy(&f, &Words[i], sizeof f);
    return f;
  }
  uint8_t Byte(int offset) const { return static_cast<uint8_t>(Words[offset / 4] >> (8 * (offset % 4))); }
  void SetInt(int i, int32_t v) { Words[i] = static_cast<uint32_t>(v); }
  void SetFloat(int i, float v) { std::memcpy(&Words[i], &v, sizeof v); }
  void SetByte(int offset, uint8_t v) {
    const int shift = 8 * (offset % 4);
    Words[offset / 4] = (Words[offset / 4] & ~(0xFFu << shift)) | (static_cast<uint32_t>(v) << shift);
  }

  std::array<uint8_t, kSize> ToBytes() const {
    std::array<uint8_t, kSize> out{};
    for (int i = 0; i < N; ++i) PutLE(out.data() + 4 * i, Words[i]);
    return out;
  }
  bool FromBytes(std::span<const uint8_t> bytes) {
    if (bytes.size() != static_cast<size_t>(kSize)) return false;
    for (int i = 0; i < N; ++i) Words[i] = GetLE<uint32_t>(bytes.data() + 4 * i);
    return true;
  }
  // Every word identical, bit for bit.
  friend bool SameWords(const TWordRecord& a, const TWordRecord& b) {
    return std::memcmp(a.Words, b.Words, sizeof a.Words) == 0;
  }
};

using SFltPair = TWordRecord<2>;      // the two-word record
using SFltQuad = TWordRecord<4>;      // the four-word record
using SFltRecord20 = TWordRecord<5>;  // the colour-range record
using SFltRecord24 = TWordRecord<6>;  // the six-word record

inline void ClearFloatPair(SFltPair& r) { r = {}; }
inline void ClearQuad(SFltQuad& r) { r = {}; }
inline void ClearRecord20(SFltRecord20& r) { r = {}; }
inline void ClearRecord24(SFltRecord24& r) { r = {}; }
inline bool SameFloatPair(const SFltPair& a, const SFltPair& b) { return SameWords(a, b); }
inline bool SameQuad(const SFltQuad& a, const SFltQuad& b) { return SameWords(a, b); }
inline bool SameRecord24(const SFltRecord24& a, const SFltRecord24& b) { return SameWords(a, b); }

// ---- the plain records of the routines ---------------------------------------------------

// A record laid out exactly as its stored bytes: little-endian fields at
// their stored offsets, no padding (each kind checks its size below). A
// routine therefore reads any record of its size, its own struct or a word
// record of the same bytes, by copying them (ReadParams).
template <class Derived, int32_t N>
struct TPlainRecord {
  static constexpr int32_t kSize = N;

  std::array<uint8_t, N> ToBytes() const {
    std::array<uint8_t, N> out;
    std::memcpy(out.data(), static_cast<const Derived*>(this), N);
    return out;
  }
  bool FromBytes(std::span<const uint8_t> bytes) {
    if (bytes.size() != static_cast<size_t>(N)) return false;
    std::memcpy(static_cast<Derived*>(this), bytes.data(), N);
    return true;
  }
  // Every byte identical (a dialog sees a change of sign of a zero).
  friend bool SameParams(const Derived& a, const Derived& b) { return std::memcmp(&a, &b, N) == 0; }
};

// The record handed to a routine: false unless the size is the record's
// and there is one.
template <class Record>
bool ReadParams(const void* params, int32_t size, Record& out) {
  static_assert(sizeof(Record) == Record::kSize);
  if (params == nullptr || size != Record::kSize) return false;
  std::memcpy(&out, params, sizeof out);
  return true;
}

// Each record's Valid() checks the fields a routine uses as divisors,
// indexes or sizes; a routine refuses a record that fails it before it
// touches a pixel. Fields the routines clamp themselves are not checked.

// Levels (24 bytes). Each group of four holds master, red, green, blue.
struct SFltLevels : TPlainRecord<SFltLevels, 24> {
  uint8_t InputMin[4] = {0, 0, 0, 0};
  uint8_t Midpoint[4] = {100, 100, 100, 100};  // × 100: 1..199
  uint8_t InputMax[4] = {255, 255, 255, 255};
  uint8_t OutputMin[4] = {0, 0, 0, 0};
  uint8_t OutputMax[4] = {255, 255, 255, 255};
  uint8_t Linear = 0;
  uint8_t Zero[3] = {};
  bool Valid() const;
};

// Hue, saturation and lightness (16 bytes).
struct SFltHLS : TPlainRecord<SFltHLS, 16> {
  int32_t Hue = 0;         // degrees, −180..180
  int32_t Saturation = 0;  // −100..100
  int32_t Lightness = 0;   // −100..100
  uint8_t Colorize = 0;    // TextId::FltMonotoneCheck
  uint8_t Linear = 0;      // TextId::FltLinearCheckI
  uint8_t Zero[2] = {};
  bool Valid() const;
};

// Brightness and contrast (16 bytes).
struct SFltContrast : TPlainRecord<SFltContrast, 16> {
  int32_t Brightness = 0;  // −100..100
  int32_t Contrast = 0;    // −100..100
  uint8_t Linear = 0;
  uint8_t Zero[7] = {};
  bool Valid() const;
};

// Colour balance (16 bytes): an exponent per channel.
struct SFltGamma : TPlainRecord<SFltGamma, 16> {
  float Red = 1, Green = 1, Blue = 1;  // finite, above 0 (the dialog: 0.5..2)
  uint8_t Zero[4] = {};
  bool Valid() const;
};

// Posterize (8 bytes).
struct SFltPoster : TPlainRecord<SFltPoster, 8> {
  int32_t Levels = 2;  // clamped to 2..255 by the routine
  uint8_t Zero[4] = {};
  bool Valid() const { return true; }
};

// Threshold (8 bytes).
struct SFltThreshold : TPlainRecord<SFltThreshold, 8> {
  uint8_t Threshold = 128;  // clamped to 1..255 by the routine
  uint8_t Mode = 1;         // table mode; both keep the alpha
  uint8_t Zero[6] = {};
  bool Valid() const { return true; }
};

// Gaussian blur (8 bytes).
struct SFltGauss : TPlainRecord<SFltGauss, 8> {
  float Radius = 1;  // σ; finite (≤ 0 changes nothing)
  uint8_t Zero[4] = {};
  bool Valid() const;
};

// Motion blur (8 bytes).
struct SFltBlurMove : TPlainRecord<SFltBlurMove, 8> {
  uint8_t Distance = 1;
  uint8_t Mode = 2;     // 0 box, 1 bilinear, 2 bilinear saturating
  int16_t Angle = 0;    // degrees, read by modes 1 and 2 (as −angle)
  float AngleSingle = 0;  // degrees, read by mode 0
  bool Valid() const { return Mode <= 2; }
};

// Radial zoom blur (8 bytes).
struct SFltBlurZoom : TPlainRecord<SFltBlurZoom, 8> {
  int16_t OffsetX = 0, OffsetY = 0;  // centre offset from the affected rectangle's centre
  uint8_t Amount = 1;
  uint8_t KeepAlpha = 0;  // the layer's flag when the dialog closed; not read
  uint8_t Mode = 1;       // 1 saturating samples, otherwise plain
  uint8_t Zero = 0;
  bool Valid() const { return true; }
};

// Noise (16 bytes).
struct SFltNoise : TPlainRecord<SFltNoise, 16> {
  int32_t Amount = 0;  // 0..512
  int32_t Gray = 0;    // the monochrome check box
  uint32_t Seed = 0;
  uint8_t Zero[4] = {};
  bool Valid() const { return Amount >= 0 && Amount <= 512; }
};

// Custom sharpen (8 bytes).
struct SFltSharpCustom : TPlainRecord<SFltSharpCustom, 8> {
  float Amount = 0.3f;  // 0..1
  uint8_t Zero[4] = {};
  bool Valid() const { return Amount >= 0 && Amount <= 1; }  // NaN fails both
};

// Colour halftone (16 bytes).
struct SFltHalftone : TPlainRecord<SFltHalftone, 16> {
  int32_t Dot = 8;  // 3..255 pixels
  int32_t RedAngle = 0, GreenAngle = 0, BlueAngle = 0;  // degrees
  bool Valid() const { return Dot >= 3 && Dot <= 255; }
};

// Mosaic (8 bytes).
struct SFltMosaic : TPlainRecord<SFltMosaic, 8> {
  int32_t Cell = 2;       // 2..255 pixels
  int32_t KeepAlpha = 0;  // the layer's flag when the record was made
  bool Valid() const { return Cell >= 2 && Cell <= 255; }
};

// Median (8 bytes).
struct SFltMedian : TPlainRecord<SFltMedian, 8> {
  uint8_t Radius = 1;  // 1..100
  uint8_t KeepAlpha = 0;
  uint8_t Zero[6] = {};
  bool Valid() const { return Radius >= 1 && Radius <= 100; }
};

static_assert(sizeof(SFltLevels) == 24 && sizeof(SFltHLS) == 16 && sizeof(SFltContrast) == 16 &&
              sizeof(SFltGamma) == 16 && sizeof(SFltPoster) == 8 && sizeof(SFltThreshold) == 8 &&
              sizeof(SFltGauss) == 8 && sizeof(SFltBlurMove) == 8 && sizeof(SFltBlurZoom) == 8 &&
              sizeof(SFltNoise) == 16 && sizeof(SFltSharpCustom) == 8 && sizeof(SFltHalftone) == 16 &&
              sizeof(SFltMosaic) == 8 && sizeof(SFltMedian) == 8);

// ---- gradient map (14 bytes) ----------------------------------------------------------

struct SFltGradMap {
  static constexpr int32_t kSize = 14;
  // The chosen gradation's stops (a copy the dialog made, or the group
  // playback read from the event), shared by the record's copies. Not
  // stored (bytes 0..3 are 0 in the stored form).
  std::shared_ptr<const CColorSlotGroup> Slots;
  // Stored with their defaults; the routine does not read them.
  TGradAttr Attributes;
  uint8_t Reverse = 0;    // the reverse check box
  uint8_t KeepAlpha = 1;  // the layer's protect-transparency flag

  std::array<uint8_t, kSize> ToBytes() const;
  // Takes bytes 4..13; the stops stay as they were.
  bool FromBytes(std::span<const uint8_t> bytes);
};

// No stops, default attributes, reverse 0, keep alpha 1.
void InitGradMapParams(SFltGradMap& r);

// ---- extended record (50 bytes and its payload) -----------------------------------------

struct SFltParamArray {
  static constexpr int32_t kSize = 50;
  static constexpr int32_t kParamWords = 8;
  uint16_t PayloadSize = 0;  // = Count × ElementSize
  uint16_t Count = 0;
  uint16_t ElementSize = 0;
  uint8_t Reserved[8] = {};  // bytes 6..13: zero in every record the program makes
  uint32_t Params[kParamWords] = {};  // the filter's own words (bytes 14..45)
  std::vector<uint8_t> Payload;       // Count elements of ElementSize bytes

  int32_t ParamInt(int i) const { return static_cast<int32_t>(Params[i]); }
  // The 50 bytes with the payload address (bytes 46..49) 0.
  std::array<uint8_t, kSize> ToBytes() const;
  // Refuses (record unchanged) unless header holds 50 bytes and its payload
  // size equals count × element size equals the payload's length.
  bool FromBytes(std::span<const uint8_t> header, std::span<const uint8_t> payload);
  // The header's sizes agree with each other and with the payload held.
  bool PayloadConsistent() const;
};

// Sets count and element size, their product as the payload size, zeroes
// the parameter words and makes the payload that many zero bytes. False,
// nothing changed, when the product does not fit the 16-bit size field.
bool InitParamArrayHeader(SFltParamArray& r, uint16_t count, uint16_t elementSize);

// The light record of the lighting filter (56 bytes), its payload.
struct SFltLight {
  static constexpr int32_t kSize = 56;
  int32_t Kind = 0;       // 0 point, 1 warm, 2 spot
  int32_t Intensity = 0;  // per cent
  uint32_t Color = 0;     // pixel value, alpha 255
  int32_t Range = 0;      // per cent of the area's larger side
  float X = 0, Y = 0;     // fractions of the area's width and height
  int32_t Height = 0;     // per cent of the larger side
  float Angle = 0, Tilt = 0;  // radians
  int32_t Spread = 0;         // degrees
  uint8_t Unused[16] = {};

  std::array<uint8_t, kSize> ToBytes() const;
  bool FromBytes(std::span<const uint8_t> bytes);
};

void ClearLightRecord(SFltLight& r);
// Bytes 0..39 only: the integers as integers, the floats as numbers (+0
// equals −0, a NaN equals nothing); the unused tail is ignored.
bool SameLightParams(const SFltLight& p, const SFltLight& q);

// The custom kernel (108 bytes), the custom filter's payload.
struct SFltCustomKernel {
  static constexpr int32_t kSize = 108;
  static constexpr int32_t kSide = 5;
  int32_t Weights[kSide * kSide] = {};  // row by row from the top
  int32_t Divisor = 1;
  int32_t Offset = 0;

  std::array<uint8_t, kSize> ToBytes() const;
  bool FromBytes(std::span<const uint8_t> bytes);
};

// All weights 0, divisor 1, offset 0.
void InitCustomKernel(SFltCustomKernel& r);

// The payload of an extended record holding one element of a record kind
// (a light, a kernel): false unless it holds exactly one element of that
// size.
template <class Record>
bool ReadPayloadElement(const SFltParamArray& r, Record& out) {
  if (!r.PayloadConsistent() || r.Count != 1 || r.ElementSize != Record::kSize) return false;
  return out.FromBytes(r.Payload);
}
// Makes the record's payload the one element.
template <class Record>
bool SetPayloadElement(SFltParamArray& r, const Record& element) {
  if (!InitParamArrayHeader(r, 1, static_cast<uint16_t>(Record::kSize))) return false;
  const auto bytes = element.ToBytes();
  r.Payload.assign(bytes.begin(), bytes.end());
  return true;
}

// ---- floor (87 bytes) ---------------------------------------------------------------------

// A picture the floor tiles a plane with.
struct SFltTexture {
  int32_t Resolution = 0;       // dots per inch of the source picture
  std::unique_ptr<TMTC> Image;  // the picture scaled to the texture; none when null
  std::string Name;             // the file it came from (UTF-8); empty for the layer picture
};

void InitTexture(SFltTexture& t);

struct SFltFloor {
  static constexpr int32_t kSize = 87;        // the routine's parameter size
  static constexpr int32_t kStoredSize = 63;  // the plain values the event keeps
  int32_t X = 0;                 // texture offset along the first axis, 0..100
  float EyeDepth = 0;            // the eye's distance below the ceiling
  int32_t Z = 0;                 // texture offset along the second axis, 0..100
  float Heading = 0;             // radians
  float Tilt = 0;                // radians
  uint32_t Unused20 = 0;         // always 0
  int32_t ProjectionDistance = 0;
  int32_t CeilingHeight = 0;
  int32_t FogOpacity = 0;        // per cent
  uint32_t FogColor = 0;         // 0xAARRGGBB
  uint8_t KeepLayer = 0;         // blend over the layer instead of replacing it
  uint8_t TransparentFog = 0;
  uint8_t Planes = 0;            // bit 0 ceiling, bit 1 floor
  uint8_t FileTextures = 0;      // bit 0 ceiling picture from a file, bit 1 floor
  uint8_t InfiniteFog = 0;
  uint8_t Sampler = 0;           // 0 plain, otherwise saturating
  uint8_t FogDistance = 0;       // 0..100
  uint16_t CeilingSourceWidth = 0, CeilingSourceHeight = 0;
  uint16_t FloorSourceWidth = 0, FloorSourceHeight = 0;
  uint8_t Unused55[8] = {};
  SFltTexture Ceiling;
  SFltTexture Floor;

  // The stored 63 bytes; the textures are not part of them.
  std::array<uint8_t, kStoredSize> ToBytes() const;
  // Takes the 63 stored bytes; the textures stay as they were.
  bool FromBytes(std::span<const uint8_t> bytes);
};

// Plain values 0, infinite fog 1, fog distance 30, both textures cleared.
void InitFloorParams(SFltFloor& r);
// The ceiling (bit 0) or floor (bit 1) is drawn with a picture of its own:
// the bit is set both in the planes and in the file textures.
inline bool FloorFlagsBit0Set(const SFltFloor& r) { return (r.Planes & r.FileTextures & 1) != 0; }
inline bool FloorFlagsBit1Set(const SFltFloor& r) { return (r.Planes & r.FileTextures & 2) != 0; }

}  // namespace kp
