/*
 * Keeps a brush nib's state and converts it to and from a fixed 120-byte record. Sizes, fractions
 * and angles are held as scaled integers, which the accessors turn into floats and back. SetParams
 * makes a nib valid but also parametric, so a bitmap has to be attached after it, through
 * SetBitmap or TakeBitmap. TakeBitmap derives the scale limits from the image, and SetScale works
 * within them. Reading a record clamps its fields and ends in SetDefinition.
 */
#include "paint/nib.h"

#include <algorithm>
#include <utility>

#include "raster/codepage.h"
#include "raster/geometry.h"
#include "raster/out_of_memory.h"

namespace kp {

namespace {

// Ids are unique within the run; the first is 1.
uint32_t g_nextNibId = 1;

// The mask keeps ids non-negative as int32: after 0x7FFFFFFF comes 0, and then the numbers repeat.
int32_t DrawNibId() { return static_cast<int32_t>(g_nextNibId++ & 0x7FFFFFFFu); }

// trunc(x × factor + 0.5), saturated.
int32_t ScaledHalfUp(float x, double factor) {
  return SaturateToInt32(static_cast<double>(x) * factor + 0.5);
}

constexpr TNibDefinition BuiltIn(uint8_t kind, int32_t hardness, int32_t size, int32_t minSize) {
  TNibDefinition d;
  d.Falloff.Kind = kind;
  d.Falloff.Hardness = hardness;
  d.Falloff.MinDensity = 0;
  d.Geometry = {size, 1000, 0, minSize};
  d.Option = 0;
  return d;
}

// Arguments are falloff kind, hardness, size and minimum size: the first entry has a radius of 1
// px and a minimum of 75 %, the second 16 px and a third.
constexpr TNibDefinition kBuiltInNibs[kBuiltInNibCount] = {
    BuiltIn(3, 1000, 100, 750),  BuiltIn(3, 1000, 1600, 333), BuiltIn(3, 1000, 1200, 1000),
    BuiltIn(3, 0, 1200, 1000),   BuiltIn(3, 0, 3000, 600),    BuiltIn(3, 0, 1500, 600),
    BuiltIn(0, 0, 2500, 600),
};

// Record offsets.
constexpr int kOffKind = 0, kOffNameLength = 2, kOffVersion = 4, kOffProfile = 16, kOffHardness = 20,
              kOffMinDensity = 22, kOffSize = 40, kOffMinSize = 42, kOffAspect = 44, kOffRotation = 46,
              kOffOption = 64, kOffScale = 88, kOffMinScale = 92, kOffMaxScale = 94;

// Low byte first, whatever the host's byte order. Higher bits are dropped, so a value must lie in
// 0..65535 to come back unchanged from Get16.
void Put16(TNibRecord& r, int offset, int32_t v) {
  r[offset] = static_cast<uint8_t>(v);
  r[offset + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(TNibRecord& r, int offset, int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) r[offset + i] = static_cast<uint8_t>(u >> (8 * i));
}
uint16_t Get16(const TNibRecord& r, int offset) {
  return static_cast<uint16_t>(r[offset] | (r[offset + 1] << 8));
}
uint32_t Get32(const TNibRecord& r, int offset) {
  uint32_t u = 0;
  for (int i = 3; i >= 0; --i) u = (u << 8) | r[offset + i];
  return u;
}

}  // namespace

// ---- record accessors ------------------------------------------------------------------------

void InitNibGeometry(TNibGeometry& geometry, float size) {
  geometry = TNibGeometry{};
  geometry.Size = RoundToInt(static_cast<double>(size) * 100.0);
  geometry.Aspect = 1000;
  geometry.Rotation = 0;
  geometry.MinSize = 1000;
}

bool SameNibGeometry(const TNibGeometry& a, const TNibGeometry& b) { return a == b; }

float NibGeometrySize(const TNibGeometry& geometry) { return geometry.Size / 100.0f; }
int32_t NibGeometrySizeInt(const TNibGeometry& geometry) { return geometry.Size / 100; }

int32_t SetNibGeometrySizeRaw(TNibGeometry& geometry, int32_t v) {
  return std::exchange(geometry.Size, v);
}

float SetNibGeometrySize(TNibGeometry& geometry, float x) {
  const float old = NibGeometrySize(geometry);
  geometry.Size = ScaledHalfUp(x, 100.0);
  return old;
}

float NibGeometryMinSize(const TNibGeometry& geometry) { return geometry.MinSize / 1000.0f; }
int32_t NibGeometryMinSizePercent(const TNibGeometry& geometry) { return geometry.MinSize / 10; }

float SetNibGeometryMinSize(TNibGeometry& geometry, float x) {
  const float old = NibGeometryMinSize(geometry);
  geometry.MinSize = ScaledHalfUp(x, 1000.0);
  return old;
}

float NibGeometryAspect(const TNibGeometry& geometry) { return geometry.Aspect / 1000.0f; }
int32_t NibGeometryAspectPercent(const TNibGeometry& geometry) { return geometry.Aspect / 10; }

float SetNibGeometryAspect(TNibGeometry& geometry, float x) {
  const float old = NibGeometryAspect(geometry);
  geometry.Aspect = ClampInt(ScaledHalfUp(x, 1000.0), 0, 1000);
  return old;
}

float NibGeometryRotation(const TNibGeometry& geometry) { return geometry.Rotation / 10.0f; }
int32_t NibGeometryRotationInt(const TNibGeometry& geometry) { return geometry.Rotation / 10; }

float SetNibGeometryRotation(TNibGeometry& geometry, float x) {
  const float old = NibGeometryRotation(geometry);
  // The remainder takes the sign of its left side, hence the correction below. For -45 degrees,
  // -450 + 0.5 truncates to -449, and adding 3600 stores 3151.
  int32_t r = ScaledHalfUp(x, 10.0) % 3600;
  if (r < 0) r += 3600;
  geometry.Rotation = r;
  return old;
}

void ClearNibOption(TNibOption& option) { option = 0; }
bool SameNibOption(TNibOption a, TNibOption b) { return a == b; }
bool IsNibOptionSet(TNibOption option) { return option != 0; }

bool SetNibOptionFlag(TNibOption& option, bool flag) {
  const bool old = option != 0;
  option = flag ? 1 : 0;
  return old;
}

void InitNibDefinition(TNibDefinition& definition) {
  CGradeMapObj::InitParams(definition.Falloff);
  InitNibGeometry(definition.Geometry, 10.0f);
  ClearNibOption(definition.Option);
}

bool GetBuiltInNib(int32_t index, TNibDefinition& definition) {
  if (index < 0 || index >= kBuiltInNibCount) return false;
  definition = kBuiltInNibs[index];
  return true;
}

// ---- CPenShapeObj ----------------------------------------------------------------------------

CPenShapeObj::CPenShapeObj() { Reset(); }

CPenShapeObj::CPenShapeObj(const TNibDefinition& definition) {
  Reset();
  SetDefinition(definition);
}

// The nib stays invalid until SetParams runs, and GetDefinition refuses it meanwhile. The name is
// left as it is.
void CPenShapeObj::Reset() {
  valid_ = false;
  RenewId();
  kind_ = kParametric;
  CGradeMapObj::InitParams(falloff_);
  InitNibGeometry(geometry_, 10.0f);
  option_ = 0;
  ResetBitmapFields();
}

void CPenShapeObj::ResetBitmapFields() {
  minScale_ = maxScale_ = scale_ = 100;
  longSide_ = 0;
}

int32_t CPenShapeObj::RenewId() { return std::exchange(id_, DrawNibId()); }
int32_t CPenShapeObj::SetId(int32_t id) { return std::exchange(id_, id); }

// Both tests matter: SetParams makes the kind parametric while a bitmap stays, and FreeBitmap
// removes the bitmap while the kind stays.
bool CPenShapeObj::IsBitmap() const { return kind_ == kBitmap && bitmap_ && bitmap_->IsValid(); }

float CPenShapeObj::GetSize() const {
  // A radius in px, like the parametric size: a long side of 300 at 50 % gives 15000 / 100 / 2 =
  // 75. The product is formed in 64 bits so that it cannot overflow.
  if (IsBitmap()) return static_cast<float>(int64_t{longSide_} * scale_) / 100.0f / 2.0f;
  return NibGeometrySize(geometry_);
}

bool CPenShapeObj::SetParams(const TFalloffParams* falloff, const TNibGeometry* geometry,
                             const TNibOption* option) {
  valid_ = true;
  kind_ = kParametric;
  return CopyParams(falloff, geometry, option);
}

// Leaves validity and kind alone, unlike SetParams, so a bitmap nib stays one.
bool CPenShapeObj::CopyParams(const TFalloffParams* falloff, const TNibGeometry* geometry,
                              const TNibOption* option) {
  if (falloff) falloff_ = *falloff;
  if (geometry) geometry_ = *geometry;
  if (option) option_ = *option;
  return true;
}

bool CPenShapeObj::SetDefinition(const TNibDefinition& definition) {
  return SetParams(&definition.Falloff, &definition.Geometry, &definition.Option);
}

bool CPenShapeObj::GetDefinition(TNibDefinition& definition) const {
  if (!valid_) return false;
  definition.Falloff = falloff_;
  definition.Geometry = geometry_;
  definition.Option = option_;
  return true;
}

bool CPenShapeObj::Assign(const CPenShapeObj& source) {
  if (!source.valid_) return false;
  if (source.kind_ == kParametric) {
    FreeBitmap();
    return SetParams(&source.falloff_, &source.geometry_, &source.option_);
  }
  if (source.kind_ != kBitmap) return false;
  // This makes the nib parametric for the moment; SetBitmap switches the kind back. If the copy
  // fails, the nib is left valid and parametric with the source's records.
  SetParams(&source.falloff_, &source.geometry_, &source.option_);
  if (!source.bitmap_ || !SetBitmap(*source.bitmap_, false)) return false;
  SetScale(source.scale_);  // a refusal leaves the scale taken from the bitmap
  return true;
}

bool CPenShapeObj::FreeBitmap() {
  if (!bitmap_) return false;
  bitmap_.reset();
  ResetBitmapFields();
  return true;
}

void CPenShapeObj::ResetToParametric() {
  FreeBitmap();
  TNibGeometry geometry;
  InitNibGeometry(geometry, 10.0f);
  // The null falloff and option keep the nib's present ones, and the id stays too, so this is less
  // than a Reset.
  SetParams(nullptr, &geometry, nullptr);
}

// The copy is made before the nib is touched, so a failed allocation leaves the present bitmap and
// scale in place.
bool CPenShapeObj::SetBitmap(const TChannel& channel, bool resetGeometry) {
  if (!channel.IsValid()) return false;
  std::unique_ptr<TChannel> copy;
  if (!TryAllocate([&] { copy = TChannel::CreateCopy(channel); })) return false;
  if (!copy->IsValid()) return false;
  return TakeBitmap(std::move(copy), resetGeometry);
}

bool CPenShapeObj::TakeBitmap(std::unique_ptr<TChannel> channel, bool resetGeometry) {
  // An empty channel would divide by zero below.
  if (!channel || !channel->IsValid() || channel->Width <= 0 || channel->Height <= 0) return false;
  FreeBitmap();
  kind_ = kBitmap;
  // Both sides are read before the move below, which leaves channel null.
  const int32_t longSide = std::max(channel->Width, channel->Height);
  const int32_t shortSide = std::min(channel->Width, channel->Height);
  bitmap_ = std::move(channel);
  longSide_ = longSide;
  // 400 / side is the percent that makes a side 4 px, 51200 / side the one that makes it 512 px. A
  // 200 × 50 image gets the limits 8 and 256 and the scale 100. A 2000 × 2 image gets 200 and 25,
  // which cross: min(100, 25) = 25 is raised to 200. The floor of 1 covers short sides above 400,
  // where the division gives 0.
  minScale_ = std::max(400 / shortSide, 1);
  maxScale_ = std::min(51200 / longSide, 500);
  // When the limits cross, the smallest wins.
  scale_ = std::max(std::min(100, maxScale_), minScale_);
  // Either way Size ends as the scale percent × 100. Without a reset, aspect, rotation and minimum
  // size survive.
  if (resetGeometry)
    InitNibGeometry(geometry_, static_cast<float>(scale_));
  else
    geometry_.Size = scale_ * 100;
  RenewId();
  return true;
}

bool CPenShapeObj::SetScale(int32_t percent) {
  // Crossed limits, such as 200 and 25, refuse every percent. Asking for the present scale also
  // returns false.
  if (!IsBitmap() || percent == scale_ || percent < minScale_ || percent > maxScale_) return false;
  scale_ = percent;
  geometry_.Size = percent * 100;
  return true;
}

// ---- the nib record --------------------------------------------------------------------------

std::string NibNameFileBytes(const CPenShapeObj& nib) {
  std::string bytes = Utf8ToCodePage(nib.Name());
  // Cuts by bytes, not characters. WriteNibRecord takes its length field from here, so the stored
  // name has to be these same bytes.
  if (bytes.size() > 0xFFFF) bytes.resize(0xFFFF);
  return bytes;
}

bool WriteNibRecord(TNibRecord& record, const CPenShapeObj& nib) {
  TNibDefinition definition;
  InitNibDefinition(definition);
  // For an invalid nib this copies nothing, and the defaults set just above are what gets written.
  nib.GetDefinition(definition);
  // Zeroed before the kind is checked, so a refusal returns a blank record and a parametric nib
  // has zeros in its scale fields.
  record.fill(0);
  if (nib.Kind() == CPenShapeObj::kParametric) {
    Put16(record, kOffKind, 0);
  } else if (nib.Kind() == CPenShapeObj::kBitmap) {
    Put16(record, kOffKind, 1);
    Put16(record, kOffScale, nib.ScalePercent());
    Put16(record, kOffMinScale, nib.MinScale());
    Put16(record, kOffMaxScale, nib.MaxScale());
  } else {
    return false;
  }
  Put16(record, kOffNameLength, static_cast<int32_t>(NibNameFileBytes(nib).size()));
  Put16(record, kOffVersion, 1);
  Put16(record, kOffProfile, definition.Falloff.Kind);
  Put16(record, kOffHardness, definition.Falloff.Hardness);
  Put16(record, kOffMinDensity, definition.Falloff.MinDensity);
  Put16(record, kOffSize, definition.Geometry.Size);
  Put16(record, kOffMinSize, definition.Geometry.MinSize);
  Put16(record, kOffAspect, definition.Geometry.Aspect);
  Put16(record, kOffRotation, definition.Geometry.Rotation);
  Put32(record, kOffOption, definition.Option);
  return true;
}

void ReadNibRecord(CPenShapeObj& nib, const TNibRecord& record) {
  TNibDefinition definition;
  InitNibDefinition(definition);
  const bool bitmap = Get16(record, kOffKind) == CPenShapeObj::kBitmap;
  definition.Falloff.Kind = record[kOffProfile] & 0x7F;
  definition.Falloff.Hardness = ClampInt(Get16(record, kOffHardness), 0, 1000);
  definition.Falloff.MinDensity = ClampInt(Get16(record, kOffMinDensity), 0, 1000);
  const int32_t size = Get16(record, kOffSize);
  // The unit depends on the kind: 100..50000 is 1 to 500 % for a bitmap, 10..20000 a radius of 0.1
  // to 200 px.
  definition.Geometry.Size = bitmap ? ClampInt(size, 100, 50000) : ClampInt(size, 10, 20000);
  definition.Geometry.MinSize = ClampInt(Get16(record, kOffMinSize), 0, 1000);
  definition.Geometry.Aspect = ClampInt(Get16(record, kOffAspect), 0, 1000);
  definition.Geometry.Rotation = Get16(record, kOffRotation) % 3600;
  definition.Option = Get32(record, kOffOption) != 0 ? 1 : 0;
  // Leaves the nib valid and parametric even for a bitmap record. Attaching the bitmap later
  // through TakeBitmap replaces Size with its own scale × 100.
  nib.SetDefinition(definition);
}

// These return the raw 16 bits without clamping; SetScale is what checks a scale against the
// bitmap's limits.
uint16_t NibRecordKind(const TNibRecord& record) { return Get16(record, kOffKind); }
uint16_t NibRecordNameLength(const TNibRecord& record) { return Get16(record, kOffNameLength); }
uint16_t NibRecordVersion(const TNibRecord& record) { return Get16(record, kOffVersion); }
uint16_t NibRecordScale(const TNibRecord& record) { return Get16(record, kOffScale); }

}  // namespace kp
