// Nibs: the shape of a brush tip. A nib is either parametric (size, aspect,
// rotation and minimum size, with a falloff profile) or a bitmap (an 8-bit
// coverage image with a scale). Every pen method owns one, the nib set
// (paint/nibset.h) is the list the user picks from, and the brush renderer
// and the nib rasteriser (paint/penshape.h) read their records.
//
// Also here: the three small records that describe a nib and their
// accessors, the seven built-in nibs, and the 120-byte nib record of the
// nib and brush files.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "paint/grademap.h"
#include "raster/dib.h"

namespace kp {

// Four int32, 16 bytes.
struct TNibGeometry {
  int32_t Size = 0;      // parametric: largest radius in px × 100; bitmap: scale percent × 100
  int32_t Aspect = 0;    // × 1000, 0..1000 (1000 circular; smaller is flatter)
  int32_t Rotation = 0;  // degrees × 10, 0..3599
  int32_t MinSize = 0;   // fraction of the size × 1000 (1000: no shrinking under pressure)
  friend bool operator==(const TNibGeometry&, const TNibGeometry&) = default;
};
static_assert(sizeof(TNibGeometry) == 16);

// 1 turns anti-aliasing of the nib edge off, 0 leaves it on.
using TNibOption = int32_t;

struct TNibDefinition {
  TFalloffParams Falloff;
  TNibGeometry Geometry;
  TNibOption Option = 0;
};
static_assert(sizeof(TNibDefinition) == 32);

// ---- record accessors (the integer forms divide with truncation) ----

// Zeroes the record, then size := round(size px × 100), aspect 1000,
// rotation 0, minimum size 1000.
void InitNibGeometry(TNibGeometry& geometry, float size);
bool SameNibGeometry(const TNibGeometry& a, const TNibGeometry& b);
float NibGeometrySize(const TNibGeometry& geometry);
int32_t NibGeometrySizeInt(const TNibGeometry& geometry);
// size := v; returns the old raw value.
int32_t SetNibGeometrySizeRaw(TNibGeometry& geometry, int32_t v);
// size := trunc(x × 100 + 0.5); returns the old size in px.
float SetNibGeometrySize(TNibGeometry& geometry, float x);
float NibGeometryMinSize(const TNibGeometry& geometry);
int32_t NibGeometryMinSizePercent(const TNibGeometry& geometry);
// minimum size := trunc(x × 1000 + 0.5), not clamped; returns the old
// fraction.
float SetNibGeometryMinSize(TNibGeometry& geometry, float x);
float NibGeometryAspect(const TNibGeometry& geometry);
int32_t NibGeometryAspectPercent(const TNibGeometry& geometry);
// aspect := clamp(trunc(x × 1000 + 0.5), 0, 1000); returns the old fraction.
float SetNibGeometryAspect(TNibGeometry& geometry, float x);
float NibGeometryRotation(const TNibGeometry& geometry);
int32_t NibGeometryRotationInt(const TNibGeometry& geometry);
// rotation := trunc(x × 10 + 0.5) modulo 3600 (a negative remainder raised
// by 3600); returns the old rotation in degrees.
float SetNibGeometryRotation(TNibGeometry& geometry, float x);

void ClearNibOption(TNibOption& option);
bool SameNibOption(TNibOption a, TNibOption b);
bool IsNibOptionSet(TNibOption option);
// option := 1 when flag, else 0; returns the old state.
bool SetNibOptionFlag(TNibOption& option, bool flag);

// Falloff reset, geometry reset with size 10 px, option 0.
void InitNibDefinition(TNibDefinition& definition);
inline constexpr int32_t kBuiltInNibCount = 7;
// Copies built-in nib 0..6; false for other indexes.
bool GetBuiltInNib(int32_t index, TNibDefinition& definition);

// ---- CPenShapeObj ----

class CPenShapeObj {
 public:
  enum : uint8_t { kParametric = 0, kBitmap = 1 };

  CPenShapeObj();
  explicit CPenShapeObj(const TNibDefinition& definition);  // Reset, then SetDefinition
  ~CPenShapeObj() = default;
  CPenShapeObj(const CPenShapeObj&) = delete;
  CPenShapeObj& operator=(const CPenShapeObj&) = delete;

  // Not valid, a new id, parametric, falloff reset, geometry reset with size
  // 10 px, option 0, no bitmap fields. It does not free a bitmap (used on new
  // objects only).
  void Reset();
  int32_t RenewId();          // returns the old id
  int32_t SetId(int32_t id);  // returns the old id
  int32_t Id() const { return id_; }

  bool Valid() const { return valid_; }
  uint8_t Kind() const { return kind_; }
  // Kind 1 with a valid bitmap.
  bool IsBitmap() const;
  // Bitmap nib: longer side × scale percent / 100 / 2; parametric: size in px.
  float GetSize() const;
  float GetMinSize() const { return NibGeometryMinSize(geometry_); }
  bool GetOption() const { return option_ != 0; }
  float GetScale() const { return scale_ / 100.0f; }

  const TFalloffParams& Falloff() const { return falloff_; }
  const TNibGeometry& Geometry() const { return geometry_; }
  TNibOption Option() const { return option_; }
  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  int32_t MinScale() const { return minScale_; }
  int32_t MaxScale() const { return maxScale_; }
  int32_t ScalePercent() const { return scale_; }
  int32_t LongSide() const { return longSide_; }
  const TChannel* Bitmap() const { return bitmap_.get(); }

  // Valid, parametric (a bitmap, if any, stays), then CopyParams. True.
  bool SetParams(const TFalloffParams* falloff, const TNibGeometry* geometry, const TNibOption* option);
  // Copies each record that is given. True.
  bool CopyParams(const TFalloffParams* falloff, const TNibGeometry* geometry, const TNibOption* option);
  bool SetDefinition(const TNibDefinition& definition);
  // False when not valid; otherwise copies the three records out.
  bool GetDefinition(TNibDefinition& definition) const;
  // Copies the source's records (and its bitmap and scale); never the name
  // or the id. False when the source is not valid or not of a known kind.
  bool Assign(const CPenShapeObj& source);

  // Frees a bitmap and resets the bitmap fields; returns whether there was
  // one. The kind stays.
  bool FreeBitmap();
  // FreeBitmap, then SetParams with the reset geometry of 10 px only.
  void ResetToParametric();
  // TakeBitmap of a copy of the channel; false when no copy can be made.
  bool SetBitmap(const TChannel& channel, bool resetGeometry);
  // Takes the channel as the nib's bitmap: bitmap kind, the scale limits
  // that keep the scaled image at least 4 px on its shorter and at most
  // 512 px on its longer side within 1..500 % (the smallest wins when they
  // cross), the scale 100 % clamped to them, and a new id. An empty or
  // invalid channel is refused: false and the nib unchanged.
  bool TakeBitmap(std::unique_ptr<TChannel> channel, bool resetGeometry);
  // Only for a bitmap nib and a percent other than the current one within
  // the scale limits: scale := percent, geometry size := percent × 100.
  bool SetScale(int32_t percent);

 private:
  void ResetBitmapFields();

  bool valid_ = false;
  uint8_t kind_ = kParametric;
  int32_t id_ = 0;
  TFalloffParams falloff_;
  TNibGeometry geometry_;
  TNibOption option_ = 0;
  std::string name_;
  int32_t minScale_ = 100, maxScale_ = 100, scale_ = 100;
  std::unique_ptr<TChannel> bitmap_;  // 0 full ink, 255 none
  int32_t longSide_ = 0;
};

// ---- the 120-byte nib record ----

inline constexpr int32_t kNibRecordSize = 120;
using TNibRecord = std::array<uint8_t, kNibRecordSize>;

// The name as the files store it: in the build's code page, at most 65535
// bytes (the record's length field is 16 bits).
std::string NibNameFileBytes(const CPenShapeObj& nib);
// Writes the nib's definition, kind, name length and (bitmap nibs) scales.
// False, the record zeroed, for a nib of another kind.
bool WriteNibRecord(TNibRecord& record, const CPenShapeObj& nib);
// Reads the definition back into the nib (SetDefinition). Every field is
// brought into the range the program makes, since records come from files:
// profile kind & 0x7F; hardness, minimum density and minimum size 0..1000;
// aspect 0..1000; rotation modulo 3600; option 0 or 1; size 10..20000 for a
// parametric nib and 100..50000 for a bitmap nib. The nib kind and the
// scales are left to the nib reader.
void ReadNibRecord(CPenShapeObj& nib, const TNibRecord& record);
// The fields the nib reader takes from a record.
uint16_t NibRecordKind(const TNibRecord& record);
uint16_t NibRecordNameLength(const TNibRecord& record);
uint16_t NibRecordVersion(const TNibRecord& record);
uint16_t NibRecordScale(const TNibRecord& record);

}  // namespace kp
