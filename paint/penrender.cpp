#include "paint/penrender.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "paint/dab_primitives.h"
#include "paint/drawing_context.h"
#include "paint/falloff.h"
#include "paint/pentc.h"
#include "paint/plot_inline.h"
#include "raster/blockvmtc.h"
#include "raster/host.h"
#include "raster/layerblend.h"
#include "raster/pixelops.h"
#include "raster/texts.h"

namespace kp {

// Named (not file-local): the dab blur, a member template of an exported
// class, holds these in its lambdas.
namespace dab_blur {

// One column of the blur's sliding box.
struct TColumnSums {
  uint32_t R = 0, G = 0, B = 0, A = 0;
};
static_assert(sizeof(TColumnSums) == 16);

}  // namespace dab_blur

namespace {

constexpr const char* kPenSource = "main\\pen";
#define KP_PEN_ASSERT(condition) \
  do {                           \
    if (!(condition)) throw EAssertionFailure(kPenSource, __LINE__); \
  } while (false)

// The blur's memory warning.

// Dab centres beyond this many pixels from the origin cannot be held in
// 16.16 with their radius; radii beyond it neither.
constexpr float kMaxDabPosition = 32767.0f;
constexpr float kMaxDabRadius = 16383.0f;

// The coverage of one nib cell at the dab's opacity (0..255).
inline int32_t Coverage(int32_t cell, int64_t opacity) {
  return static_cast<int32_t>((int64_t{cell} * opacity) >> 32);
}

// Walks the dab rectangle row by row through the rasteriser's output grid:
// row(y, x0, count, cells, step) for each row with cells in the grid, where
// the pixels x0 .. x0 + count − 1 read cells[0], cells[step], … (cells
// outside the grid read 0 and are left out). The grid column of pixel x is
// ((x × 65536 + 0x8000 − centre x + nib centre x) × m) >> 16, which grows
// by exactly m from one pixel to the next.
template <class Row>
inline void ForNibRows(const TDabGeometry& dab, const CPenShape& shape, Row&& row) {
  const TDynGrid& grid = shape.OutputGrid();
  if (!grid.Data) return;
  const int32_t* cells = static_cast<const int32_t*>(grid.Data);
  const int64_t m = shape.Supersampling();
  const int64_t gw = grid.Width, gh = grid.Height;
  const int64_t fx0 = int64_t{dab.Left} * 65536 + 0x8000 - dab.CentreX;
  const int64_t col0 = ((fx0 + shape.CentreX()) * m) >> 16;
  // The first and one past the last pixel offsets whose columns lie in the grid.
  const int64_t width = int64_t{dab.Right} - dab.Left;
  int64_t i0 = col0 >= 0 ? 0 : (-col0 + m - 1) / m;
  int64_t i1 = col0 >= gw ? 0 : (gw - col0 + m - 1) / m;
  i0 = std::min(i0, width);
  i1 = std::min(i1, width);
  if (i0 >= i1) return;
  const int32_t x0 = static_cast<int32_t>(dab.Left + i0), count = static_cast<int32_t>(i1 - i0);
  for (int32_t y = dab.Top; y < dab.Bottom; ++y) {
    const int64_t fy = int64_t{y} * 65536 + 0x8000 - dab.CentreY;
    const int64_t r = ((fy + shape.CentreY()) * m) >> 16;
    if (r < 0 || r >= gh) continue;
    row(y, x0, count, cells + r * gw + col0 + i0 * m, static_cast<int32_t>(m));
  }
}

#if defined(__SSE2__)
// Four pixels at a time of the plain procedure with BlendPixelOver (Over) or
// BlendPixel (keep-alpha), the airbrush's everyday pair; the same integers
// as the one-pixel routines (plot_inline.h):
// - coverage c = (cell × opacity) >> 32 from the high halves of 64-bit
//   products;
// - floor(x / 255) for x ≤ 65025 is (x + 1 + (x >> 8)) >> 8, and equals the
//   (x × 32897) >> 23 of the scalar forms, which reduce to it;
// - the over weight c × 255 / a2 (a2 ≥ c ≥ 1) is the truncated, correctly
//   rounded float quotient: below 256 the float is off by less than 2^-16
//   and a quotient that is not whole lies at least 1/255 below the next
//   integer;
// - a pixel of coverage 0 gets a2 = a and weight 0 and is written back as
//   it was.
// Returns how many pixels it painted (a multiple of four); the rest of the
// row goes through the one-pixel routine.
template <bool Over, bool Aliased>
int32_t BlendRowSse2(uint32_t* p, const int32_t* cells, int32_t step, int32_t count, int64_t opacity,
                     uint32_t colour) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i op = _mm_set1_epi32(static_cast<int32_t>(opacity));
  const __m128i highDwords = _mm_set_epi32(-1, 0, -1, 0);
  const __m128i k255 = _mm_set1_epi32(255);
  const __m128i k255w = _mm_set1_epi16(255);
  const __m128i one16 = _mm_set1_epi16(1);
  const __m128i colourLanes = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int32_t>(colour)), zero);
  const __m128i rgbMask = _mm_set1_epi32(0x00FFFFFF);
  const __m128i full = _mm_set1_epi32(0xFF0000);
  int32_t i = 0;
  for (; i + 4 <= count; i += 4, cells += 4 * step) {
    __m128i cell = step == 1 ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(cells))
                             : _mm_setr_epi32(cells[0], cells[step], cells[2 * step], cells[3 * step]);
    if (Aliased) cell = _mm_and_si128(_mm_cmpgt_epi32(cell, zero), full);
    const __m128i even = _mm_mul_epu32(cell, op);
    const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(cell, 32), op);
    const __m128i c = _mm_or_si128(_mm_srli_epi64(even, 32), _mm_and_si128(odd, highDwords));
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(c, zero)) == 0xFFFF) continue;
    __m128i* at = reinterpret_cast<__m128i*>(p + i);
    const __m128i pixels = _mm_loadu_si128(at);
    __m128i w, alpha;
    if (Over) {
      const __m128i a = _mm_srli_epi32(pixels, 24);
      const __m128i t = _mm_mullo_epi16(c, _mm_sub_epi32(k255, a));
      const __m128i mt = _mm_srli_epi32(_mm_add_epi32(_mm_add_epi32(t, _mm_set1_epi32(1)), _mm_srli_epi32(t, 8)), 8);
      const __m128i a2 = _mm_add_epi32(a, mt);
      const __m128i n = _mm_mullo_epi16(c, k255);
      const __m128i d = _mm_or_si128(a2, _mm_and_si128(_mm_cmpeq_epi32(a2, zero), _mm_set1_epi32(1)));
      w = _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(n), _mm_cvtepi32_ps(d)));
      alpha = _mm_slli_epi32(a2, 24);
    } else {
      w = c;
      alpha = _mm_andnot_si128(rgbMask, pixels);
    }
    // Weights to 16-bit lanes, four per pixel.
    const __m128i w16 = _mm_packs_epi32(w, w);
    const __m128i w16x2 = _mm_unpacklo_epi16(w16, w16);
    const __m128i wLo = _mm_unpacklo_epi32(w16x2, w16x2), wHi = _mm_unpackhi_epi32(w16x2, w16x2);
    auto blend = [&](__m128i d16, __m128i w16lanes) {
      const __m128i x = _mm_add_epi16(_mm_mullo_epi16(colourLanes, w16lanes),
                                      _mm_mullo_epi16(d16, _mm_sub_epi16(k255w, w16lanes)));
      return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, one16), _mm_srli_epi16(x, 8)), 8);
    };
    const __m128i lo = blend(_mm_unpacklo_epi8(pixels, zero), wLo);
    const __m128i hi = blend(_mm_unpackhi_epi8(pixels, zero), wHi);
    const __m128i rgb = _mm_and_si128(_mm_packus_epi16(lo, hi), rgbMask);
    _mm_storeu_si128(at, _mm_or_si128(rgb, alpha));
  }
  return i;
}
#endif

// The plain dab loop over a raster of Pixel: Proc::Plot for every pixel of
// coverage above 0.
template <class Proc, bool Aliased, class Pixel>
inline void PlainDabRows(const TDrawingContext& ctx, const TDabGeometry& dab,
                         const CPenShape& shape, const TRasterAddr& target) {
  const int64_t opacity = dab.Opacity;
  const uint32_t colour = dab.Colour;
  ForNibRows(dab, shape, [&](int32_t y, int32_t x0, int32_t count, const int32_t* cells, int32_t step) {
    Pixel* p = reinterpret_cast<Pixel*>(target.Bits + target.RowOffsets[y]) + x0;
    int32_t i = 0;
#if defined(__SSE2__)
    using OverProc = plot::ImagePlain<plot::FixedImageWrite<BlendPixelOver>>;
    using BlendProc = plot::ImagePlain<plot::FixedImageWrite<BlendPixel>>;
    if constexpr (std::is_same_v<Proc, OverProc>)
      i = BlendRowSse2<true, Aliased>(p, cells, step, count, opacity, colour);
    else if constexpr (std::is_same_v<Proc, BlendProc>)
      i = BlendRowSse2<false, Aliased>(p, cells, step, count, opacity, colour);
    cells += static_cast<int64_t>(i) * step;
#endif
    for (; i < count; ++i, cells += step) {
      int32_t cell = *cells;
      if (Aliased) cell = cell >= 1 ? 0xFF0000 : 0;
      const int32_t c = Coverage(cell, opacity);
      if (c > 0) Proc::Plot(ctx, p + i, x0 + i, y, colour, c);
    }
  });
}

// fn(x, y, coverage) for every pixel of the dab rectangle, also where the
// nib gives 0: for the loops that visit pixels of coverage 0 too.
template <class Fn>
inline void ForDabPixels(const TDabGeometry& dab, const CPenShape& shape, bool aliased, Fn&& fn) {
  for (int32_t y = dab.Top; y < dab.Bottom; ++y) {
    const int32_t fy = static_cast<int32_t>(int64_t{y} * 65536 + 0x8000 - dab.CentreY);
    for (int32_t x = dab.Left; x < dab.Right; ++x) {
      const int32_t fx = static_cast<int32_t>(int64_t{x} * 65536 + 0x8000 - dab.CentreX);
      int32_t c = shape.SampleNib(fx, fy);
      if (aliased) c = c >= 1 ? 0xFF0000 : 0;
      fn(x, y, Coverage(c, dab.Opacity));
    }
  }
}

// trunc(v) held to 0..255 (NaN gives 0): opacities and colour bytes made
// from replayed effect values.
int32_t ByteOf(float v) {
  if (!(v >= 0.0f)) return 0;
  return v >= 255.0f ? 255 : static_cast<int32_t>(v);
}

// Puts the sub-pixel flag and the y-major flag back on leaving.
class TScopedByte {
 public:
  TScopedByte(uint8_t& field, uint8_t value) : field_(field), previous_(field) { field = value; }
  ~TScopedByte() { field_ = previous_; }
  TScopedByte(const TScopedByte&) = delete;
  TScopedByte& operator=(const TScopedByte&) = delete;

 private:
  uint8_t& field_;
  uint8_t previous_;
};

}  // namespace

EAssertionFailure::EAssertionFailure(const char* source, int32_t line)
    : std::runtime_error("Assertion failure (" + std::string(source) + ", line " +
                         std::to_string(line) + ")"),
      source_(source),
      line_(line) {}

// ---- construction and settings ----

CPenRender::CPenRender(TStroke* stroke) : stroke_(stroke), gradeMap_(kGradeMapEntries), shape_(&gradeMap_) {
  InitNibGeometry(nibParams_, 10.0f);
  shape_.SetAntiAlias(true);
  shape_.SetUseDistance(true);
  shape_.SetUseTable(true);
  DynBufInit(work_);
  DynBufInit(column_);
}

CPenRender::~CPenRender() {
  DynBufFree(work_);
  DynBufFree(column_);
}

TStroke* CPenRender::SetStroke(TStroke* stroke) { return std::exchange(stroke_, stroke); }

IPaintDocument* CPenRender::SetPaper(IPaintDocument* document) {
  IPaintDocument* previous = document_;
  SetSession(StrokeSessionOf(document, stroke_ ? stroke_->LayerIndex() : -1));
  return previous;
}

void CPenRender::SetSession(const TStrokeSession& session) {
  document_ = session.Document;
  context_ = session.Context;
  layerBlendRow_ = session.BlendRow;
}

bool CPenRender::SetNibParams(const TNibGeometry& params) {
  if (params == nibParams_) return false;
  nibParams_ = params;
  return true;
}

bool CPenRender::SetNibOption(TNibOption option) {
  if (option == nibOption_) return false;
  nibOption_ = option;
  return true;
}

bool CPenRender::SetFalloffParams(const TFalloffParams& params) {
  if (!gradeMap_.SetParams(params)) return false;
  shape_.Invalidate();
  return true;
}

void CPenRender::SetPenShape(CPenShapeObj* shape, bool copyFalloff, bool copyNibParams,
                             bool copyOption) {
  if (shape) {
    if (copyFalloff) SetFalloffParams(shape->Falloff());
    if (copyNibParams) SetNibParams(shape->Geometry());
    if (copyOption) SetNibOption(shape->Option());
  }
  // A bitmap nib is drawn at the renderer's aspect and rotation, never its
  // own: the renderer's geometry is the one the record carries and the
  // replay draws with.
  if (shape && shape->IsBitmap()) {
    bitmapNib_ = shape;
    bitmapFlag_ = 1;
    shape_.SetBitmapNib(*shape, nibParams_, false);
  } else {
    bitmapNib_ = nullptr;
    bitmapFlag_ = 0;
    savedScale_ = 0;
  }
}

bool CPenRender::SetModes(uint8_t mode, uint8_t subPixel, int32_t subMode, int32_t channel) {
  bool changed = false;
  auto store = [&changed](uint8_t& field, uint8_t value) {
    if (field != value) changed = true;
    field = value;
  };
  if (mode != kKeep && mode < kModeCount) store(mode_.Mode, mode);
  if (subPixel != kKeep) store(mode_.SubPixel, subPixel);
  if (subMode >= 0) store(mode_.SubMode, static_cast<uint8_t>(subMode));
  if (channel >= 0) store(mode_.Channel, channel != 0 ? 1 : 0);
  return changed;
}

bool CPenRender::SetModesFrom(const TPenMethodKind& record) {
  return SetModes(record.Mode, record.SubPixel, record.SubMode, record.Channel);
}

bool CPenRender::SetModeValues(const TPenMethodKind& record, uint32_t flags) {
  uint8_t* to = reinterpret_cast<uint8_t*>(&mode_);
  const uint8_t* from = reinterpret_cast<const uint8_t*>(&record);
  bool changed = false;
  for (int32_t group = 0; group < 3; ++group) {
    if (!(flags & (1u << group))) continue;
    const int32_t at = 4 + 4 * group;
    if (std::memcmp(to + at, from + at, 4) != 0) changed = true;
    std::memcpy(to + at, from + at, 4);
  }
  return changed;
}

bool CPenRender::SetModesAndValues(const TPenMethodKind& record, uint32_t flags) {
  const bool modes = SetModesFrom(record);
  const bool values = SetModeValues(record, flags);
  return modes || values;
}

TStroke& CPenRender::RequireStroke() const {
  KP_PEN_ASSERT(stroke_ != nullptr);
  return *stroke_;
}

void CPenRender::UpdateColors() {
  const TStroke& stroke = RequireStroke();
  colours_[0] = stroke.Color();
  colours_[1] = stroke.SubColor();
}

// ---- sizes ----

float CPenRender::NibSize() const {
  return bitmapNib_ ? static_cast<float>(savedScale_) : NibGeometrySize(nibParams_);
}

float CPenRender::MinNibSize(float size) const {
  if (bitmapNib_) {
    const int64_t low = bitmapNib_->MinScale();
    const int64_t percent = nibParams_.MinSize / 10;
    return static_cast<float>(low + (int64_t{savedScale_} - low) * percent / 100);
  }
  return NibGeometryMinSize(nibParams_) * size;
}

float CPenRender::DabInterval(float size, float spacing) const {
  if (bitmapNib_) {
    const float side = static_cast<float>(bitmapNib_->LongSide());
    return spacing * (side * size * 0.01f);
  }
  return spacing * size;
}

TPoint CPenRender::DabExtent(float size) const {
  if (bitmapNib_ && bitmapNib_->Bitmap()) {
    const TChannel& bitmap = *bitmapNib_->Bitmap();
    TPoint e{CeilToInt(bitmap.Width * size * 0.005), CeilToInt(bitmap.Height * size * 0.005)};
    // A turned nib reaches past its unturned box: the dab was drawn over
    // the box of the grid it was built in.
    if (shape_.Valid() && shape_.GridKind() == CPenShape::TGridKind::Bitmap) {
      e.x = std::max(e.x, FixedCeil(shape_.HalfWidth()));
      e.y = std::max(e.y, FixedCeil(shape_.HalfHeight()));
    }
    return e;
  }
  const int32_t e = CeilToInt(size);
  return {e, e};
}

// ---- per stroke ----

void CPenRender::SetBlurSource(const CBlockVMTC* tiles, float size) {
  blurSource_ = tiles;
  // A replayed effect may be far beyond the tool's range: the radius stops
  // where the classic blur's box does.
  blurRadius_ = std::min(RoundToInt(static_cast<double>(mode_.Effect1) * size / 100.0), kMaxBlurBoxHalf);
}

void CPenRender::BeginStroke(TMTC& image, float x, float y, float pressure) {
  // A held nib that stopped being a bitmap nib (its owner made it
  // parametric) is let go: the stroke paints the renderer's parametric nib,
  // as the record, which describes the painting nib, says.
  if (bitmapNib_ && !bitmapNib_->IsBitmap()) SetPenShape(nullptr, false, false, false);
  savedScale_ = bitmapNib_ ? bitmapNib_->ScalePercent() : 0;
  blurWarned_ = false;
  switch (mode_.Mode) {
    case kModeWatercolor:
      PrepareWatercolor(image, x, y);
      break;
    case kModeBlur:
      PrepareBlur();
      break;
    case kModeStretch:
    case kModeFinger:
      PrepareSmudge(image, x, y, pressure);
      break;
    case kModeBurn:
      PrepareBurn();
      break;
    default:
      break;
  }
}

void CPenRender::RestoreNibScale() {
  if (bitmapNib_) bitmapNib_->SetScale(savedScale_);
}

// ---- one dab ----

bool CPenRender::SetupDab(const CDibCore& target, const TStrokePoint& point, float rx, float ry,
                          uint32_t colour) {
  if (!(point.p > 0.0f) || !std::isfinite(rx) || !std::isfinite(ry)) return false;
  rx = std::max(0.1f, rx);
  ry = std::max(0.1f, ry);
  // Values from a replayed record can be anything: only what 16.16 holds
  // with room for the radius is drawn.
  if (!(std::fabs(point.x) <= kMaxDabPosition) || !(std::fabs(point.y) <= kMaxDabPosition) ||
      !(rx <= kMaxDabRadius) || !(ry <= kMaxDabRadius) || !target.IsValid())
    return false;
  dab_.CentreX = FloatToFixed(point.x);
  dab_.CentreY = FloatToFixed(point.y);
  dab_.RadiusX = FloatToFixed(rx);
  dab_.RadiusY = FloatToFixed(ry);
  dab_.Opacity = FloatToFixed(std::min(point.p, 1.0f));
  dab_.Colour = colour;
  // The rectangle in 64 bits: centre ± radius may pass the 16.16 range.
  const int64_t left = (int64_t{dab_.CentreX} - dab_.RadiusX) >> 16;
  const int64_t top = (int64_t{dab_.CentreY} - dab_.RadiusY) >> 16;
  const int64_t right = (int64_t{dab_.CentreX} + dab_.RadiusX + 0xFFFF) >> 16;
  const int64_t bottom = (int64_t{dab_.CentreY} + dab_.RadiusY + 0xFFFF) >> 16;
  const int64_t l = std::max<int64_t>(left, 0), t = std::max<int64_t>(top, 0);
  const int64_t r = std::min<int64_t>(right, target.Width), b = std::min<int64_t>(bottom, target.Height);
  if (l >= r || t >= b) return false;
  dab_.Left = static_cast<int32_t>(l);
  dab_.Top = static_cast<int32_t>(t);
  dab_.Right = static_cast<int32_t>(r);
  dab_.Bottom = static_cast<int32_t>(b);
  dab_.ClipX = static_cast<int32_t>(l - left);
  dab_.ClipY = static_cast<int32_t>(t - top);
  // The dab's pixels, and the watercolour's samples a pixel or two beyond.
  target.Touch({dab_.Left - 2, dab_.Top - 2, dab_.Right - dab_.Left + 4, dab_.Bottom - dab_.Top + 4});
  return true;
}

bool CPenRender::PrepareNib(float size) {
  if (bitmapNib_) {
    bitmapNib_->SetScale(SaturateToInt32(size + 0.5f));
    return shape_.SetBitmapNib(*bitmapNib_, nibParams_, false);
  }
  BuildParametricNib();
  return true;
}

void CPenRender::BuildParametricNib() {
  const int32_t aspect = NibGeometryAspectPercent(nibParams_);
  const int32_t rotation = -NibGeometryRotationInt(nibParams_);
  const bool subPixel = mode_.SubPixel != 0;
  bool built;
  if (aspect == 100)
    built = subPixel ? shape_.RenderRoundDab(dab_.CentreX, dab_.CentreY, yMajor_ != 0, dab_.RadiusX)
                     : shape_.SetCircle(dab_.RadiusX);
  else
    built = subPixel ? shape_.RenderEllipseDab(dab_.CentreX, dab_.CentreY, yMajor_ != 0, rotation,
                                               aspect, dab_.RadiusX)
                     : shape_.SetEllipse(dab_.RadiusX, aspect, rotation);
  KP_PEN_ASSERT(built);
}

bool CPenRender::DrawDab(TMTC& image, const TStrokePoint& point, uint32_t colour, float size) {
  if (!std::isfinite(size)) return false;
  if (!bitmapNib_) {
    if (!SetupDab(image, point, size, size, colour)) return false;
    if (!PrepareNib(size)) return false;
  } else {
    if (!PrepareNib(size)) return false;
    if (!SetupDab(image, point, shape_.HalfWidth() / 65536.0f, shape_.HalfHeight() / 65536.0f, colour))
      return false;
  }
  ImageDab(image);
  return true;
}

bool CPenRender::DrawChannelDabOnce(TChannel& channel, const TStrokePoint& point, uint8_t value,
                                    float size) {
  if (!std::isfinite(size)) return false;
  if (!bitmapNib_) {
    if (!SetupDab(channel, point, size, size, value)) return false;
    if (!PrepareNib(size)) return false;
  } else {
    if (!PrepareNib(size)) return false;
    if (!SetupDab(channel, point, shape_.HalfWidth() / 65536.0f, shape_.HalfHeight() / 65536.0f, value))
      return false;
  }
  ChannelDabLoop(channel);
  return true;
}

bool CPenRender::DrawChannelDab(TChannel& channel, const TStrokePoint& point, uint8_t value,
                                float size) {
  TScopedByte subPixel(mode_.SubPixel, 1);
  if (size >= 0.5f && size < 3.0f) {
    bool drawn;
    {
      TScopedByte yMajor(yMajor_, 1);
      drawn = DrawChannelDabOnce(channel, point, value, size);
    }
    // The flag then stands at 0 for the second pass, whatever it was.
    yMajor_ = 0;
    return DrawChannelDabOnce(channel, point, value, size) || drawn;
  }
  return DrawChannelDabOnce(channel, point, value, size);
}

void CPenRender::ImageDab(TMTC& image) {
  switch (mode_.Mode) {
    case kModeWatercolor:
      WatercolorDab(image);
      break;
    case kModeBlur:
      BlurDab(image);
      break;
    case kModeEraser:
      EraserDab(image);
      break;
    case kModeStretch:
      StretchDab(image);
      break;
    case kModeFinger:
      FingerDab(image);
      break;
    case kModeBurn:
      BurnDab(image);
      break;
    default:
      ImageDabLoop(image);
      break;
  }
}

// ---- the plain loops ----

void CPenRender::ImageDabLoop(TMTC& image) {
  const TDabGeometry dab = dab_;
  const bool aliased = nibOption_ != 0;
  const TDrawingContext& ctx = Context();
  plot::WithImagePlot(ctx, [&](auto proc) {
    using Proc = decltype(proc);
    if (aliased)
      PlainDabRows<Proc, true, uint32_t>(ctx, dab, shape_, image);
    else
      PlainDabRows<Proc, false, uint32_t>(ctx, dab, shape_, image);
  });
}

void CPenRender::ChannelDabLoop(TChannel& channel) {
  const TDabGeometry dab = dab_;
  const bool aliased = nibOption_ != 0;
  const TDrawingContext& ctx = Context();
  plot::WithChannelPlot(ctx, [&](auto proc) {
    using Proc = decltype(proc);
    if (aliased)
      PlainDabRows<Proc, true, uint8_t>(ctx, dab, shape_, channel);
    else
      PlainDabRows<Proc, false, uint8_t>(ctx, dab, shape_, channel);
  });
}

// ---- watercolour ----

void CPenRender::PrepareWatercolor(const TMTC& image, float x, float y) {
  TStroke& stroke = RequireStroke();
  stroke.SampledColor = AverageColor11(image, x, y);
  stroke.MixRed = static_cast<float>(ChannelR(stroke.SampledColor));
  stroke.MixGreen = static_cast<float>(ChannelG(stroke.SampledColor));
  stroke.MixBlue = static_cast<float>(ChannelB(stroke.SampledColor));
  stroke.MixColor = stroke.SampledColor;
  BlendPixel(&stroke.MixColor, colours_[0], 255 - PercentToByte(static_cast<float>(mode_.Effect1)));
}

void CPenRender::WatercolorDab(TMTC& image) {
  TStroke& stroke = RequireStroke();
  // 1, 2: the dab colour moves from the picked-up mix to the paint colour
  // over the effect distance.
  const float d = static_cast<float>(mode_.Effect3) * NibSize() * 2.0f;
  int32_t t = 0x10000;
  if (d != 0.0f) t = std::clamp(RoundToInt(static_cast<double>(stroke.Distance / d) * 65536.0), 0, 0x10000);
  stroke.WorkColor = stroke.MixColor;
  BlendPixel(&stroke.WorkColor, colours_[0], (t * 255) >> 16);
  // 3: four canvas samples just outside the dab.
  const int32_t cx = FixedFloor(dab_.CentreX), cy = FixedFloor(dab_.CentreY);
  uint32_t r = 0, g = 0, b = 0;
  image.AccumulatePixel(cx, FixedFloor(SubWrap(dab_.CentreY, dab_.RadiusY) + 1), r, g, b);
  image.AccumulatePixel(cx, FixedFloor(AddWrap(dab_.CentreY, dab_.RadiusY) + 1), r, g, b);
  image.AccumulatePixel(FixedFloor(SubWrap(dab_.CentreX, dab_.RadiusX) + 1), cy, r, g, b);
  image.AccumulatePixel(FixedFloor(AddWrap(dab_.CentreX, dab_.RadiusX) + 1), cy, r, g, b);
  r >>= 2;
  g >>= 2;
  b >>= 2;
  // 4: each mix channel approaches the sample average by at most a step.
  const int32_t step = RoundToInt(static_cast<double>(mode_.Effect2) / 10.0 * 65536.0);
  auto approach = [step](float& channel, uint32_t average) {
    const int32_t m = FloatToFixed(channel), a = static_cast<int32_t>(average) * 65536;
    int32_t v;
    if (std::abs(int64_t{a} - m) < step)
      v = a;
    else
      v = a > m ? m + step : m - step;
    channel = static_cast<float>(v / 65536.0);
  };
  approach(stroke.MixRed, r);
  approach(stroke.MixGreen, g);
  approach(stroke.MixBlue, b);
  // 5: the work colour toward the mix.
  const uint32_t mix = MakeBGRA(static_cast<uint32_t>(ByteOf(stroke.MixBlue)),
                                static_cast<uint32_t>(ByteOf(stroke.MixGreen)),
                                static_cast<uint32_t>(ByteOf(stroke.MixRed)), 0);
  BlendPixel(&stroke.WorkColor, mix, ByteOf(static_cast<float>(mode_.Effect2) * 2.55f));
  // 6: the watercolour paints at 35 % of its opacity.
  constexpr int64_t kWaterOpacity = 0x5999;
  if (stroke.PressureOpacity())
    dab_.Opacity = static_cast<int32_t>((int64_t{dab_.Opacity} * kWaterOpacity) >> 16);
  else
    dab_.Opacity = static_cast<int32_t>(
        (int64_t{FloatToFixed(stroke.GetEffectiveOpacity())} * kWaterOpacity) >> 16);
  // 7.
  dab_.Colour = stroke.WorkColor;
  ImageDabLoop(image);
}

// ---- blur ----

bool CPenRender::GrowWorkBuffer(int32_t entries) {
  if (!(work_.Data && work_.Count >= entries) &&
      !DynBufAlloc(work_, static_cast<int32_t>(sizeof(dab_blur::TColumnSums)), entries))
    return false;
  if (!(column_.Data && column_.Count >= entries) &&
      !DynBufAlloc(column_, static_cast<int32_t>(sizeof(uint32_t)), entries))
    return false;
  return true;
}

void CPenRender::PrepareBlur() {
  GrowWorkBuffer(static_cast<int32_t>(std::clamp(NibSize(), 0.0f, 1.0e6f)) + 1);
}

void CPenRender::BlurDab(TMTC& image) {
  if (RequireStroke().KeepAlpha()) {
    BlurDabBy<false>(image);
    return;
  }
  TScopedImageWrite write(Context(), BlendPixelLerpAlpha);
  BlurDabBy<true>(image);
}

namespace dab_blur {

// The sliding box of the blur over one row: N column sums of N pixels each.
// Column k covers source x = first + k; entries live in a ring.
class TBlurBox {
 public:
  // column: room for 2n + 1 pixels.
  TBlurBox(TColumnSums* ring, uint32_t* column, int32_t n, const CBlockVMTC& source, bool premultiply)
      : ring_(ring), column_(column), n_(n), size_(2 * n + 1), source_(source), premultiply_(premultiply) {}

  // The N columns x − n .. x + n over rows y − n .. y + n.
  void Start(int32_t x, int32_t y) {
    y_ = y;
    head_ = 0;
    total_ = {};
    for (int32_t k = 0; k < size_; ++k) {
      ring_[k] = Column(x - n_ + k);
      Add(ring_[k], +1);
    }
  }
  // Moves the box one pixel right (to centre x).
  void Next(int32_t x) {
    Add(ring_[head_], -1);
    ring_[head_] = Column(x + n_);
    Add(ring_[head_], +1);
    head_ = head_ + 1 == size_ ? 0 : head_ + 1;
  }
  int64_t R() const { return total_.R; }
  int64_t G() const { return total_.G; }
  int64_t B() const { return total_.B; }
  int64_t A() const { return total_.A; }
  uint32_t LastAlpha() const { return lastAlpha_; }

 private:
  struct TTotals {
    int64_t R = 0, G = 0, B = 0, A = 0;
  };
  TColumnSums Column(int32_t x) {
    TColumnSums s;
    source_.GetColumnClamped(x, y_ - n_, size_, column_);
    for (int32_t j = 0; j < size_; ++j) {
      const uint32_t p = column_[j];
      const uint32_t a = ChannelA(p);
      lastAlpha_ = a;
      if (premultiply_) {
        if (a == 0) continue;
        s.R += MulDiv255(a, ChannelR(p));
        s.G += MulDiv255(a, ChannelG(p));
        s.B += MulDiv255(a, ChannelB(p));
        s.A += a;
      } else {
        s.R += ChannelR(p);
        s.G += ChannelG(p);
        s.B += ChannelB(p);
      }
    }
    return s;
  }
  void Add(const TColumnSums& s, int64_t sign) {
    total_.R += sign * s.R;
    total_.G += sign * s.G;
    total_.B += sign * s.B;
    total_.A += sign * s.A;
  }

  TColumnSums* ring_;
  uint32_t* column_;
  int32_t n_, size_;
  const CBlockVMTC& source_;
  bool premultiply_;
  int32_t y_ = 0;
  int32_t head_ = 0;
  TTotals total_;
  uint32_t lastAlpha_ = 0;
};

}  // namespace dab_blur

// The blur dab: the box average of the source around each dab pixel. With
// the source's alpha the colour is weighted by it and the average alpha is
// painted; keeping the alpha paints the plain average colour with the alpha
// of the box's last pixel.
template <bool kWeighted>
void CPenRender::BlurDabBy(TMTC& image) {
  if (dab_.Opacity == 0 || !blurSource_ || !blurSource_->IsValid()) return;
  const int32_t n = std::max(1, blurRadius_);
  const int64_t size = 2 * int64_t{n} + 1;
  if (size > INT32_MAX || !GrowWorkBuffer(static_cast<int32_t>(size))) {
    if (!blurWarned_) {
      blurWarned_ = true;
      std::string text = FormatText(TextId::CommandMemoryWarning, {Text(TextId::ToolBlur)});
      Messages().ShowWarning(text);
    }
    return;
  }
  const int64_t area = size * size;
  dab_blur::TBlurBox box(static_cast<dab_blur::TColumnSums*>(work_.Data), static_cast<uint32_t*>(column_.Data), n,
               *blurSource_, kWeighted);
  const TDabGeometry dab = dab_;
  const TDrawingContext& ctx = Context();
  const ImagePixelProc plot = ctx.CurrentImagePixelProc();
  int32_t rowY = INT32_MIN;
  bool started = false;
  ForDabPixels(dab, shape_, nibOption_ != 0, [&](int32_t x, int32_t y, int32_t c) {
    if (y != rowY) {
      rowY = y;
      started = false;
    }
    if (!started) {
      if (c == 0) return;
      box.Start(x, y);
      started = true;
    } else {
      box.Next(x);
    }
    uint32_t colour;
    if constexpr (kWeighted) {
      const int64_t s = box.A();
      if (s == 0) return;
      colour = MakeBGRA(static_cast<uint32_t>(box.B() * 255 / s),
                        static_cast<uint32_t>(box.G() * 255 / s),
                        static_cast<uint32_t>(box.R() * 255 / s), static_cast<uint32_t>(s / area));
    } else {
      colour = MakeBGRA(static_cast<uint32_t>(box.B() / area), static_cast<uint32_t>(box.G() / area),
                        static_cast<uint32_t>(box.R() / area), box.LastAlpha());
    }
    plot(ctx, PixelAddress32(image, x, y), x, y, colour, c);
  });
}

// ---- eraser ----

void CPenRender::EraserDab(TMTC& image) {
  const TStroke& stroke = RequireStroke();
  dab_.Colour = BlendRowNeutralColor(layerBlendRow_);
  if (stroke.KeepAlpha()) {
    ImageDabLoop(image);
    return;
  }
  TScopedImageWrite write(Context(), AlphaErasePixel);
  ImageDabLoop(image);
}

// ---- stretch and finger ----

void CPenRender::PrepareSmudge(const TMTC& image, float x, float y, float pressure) {
  RequireStroke().ResetSampleWindows(image, x, y, pressure, NibSize());
}

void CPenRender::SmudgeDab(TMTC& image, CPenTC* window) {
  if (dab_.Opacity == 0 || !window || !window->IsValid()) return;
  TPoint offset;
  if (!window->WindowOffset16(offset, dab_.RadiusX, dab_.RadiusY)) return;
  offset.x += dab_.ClipX;
  offset.y += dab_.ClipY;
  const int32_t w = dab_.Right - dab_.Left, h = dab_.Bottom - dab_.Top;
  KP_PEN_ASSERT(offset.x >= 0 && offset.y >= 0 && int64_t{offset.x} + w <= window->Width &&
                int64_t{offset.y} + h <= window->Height);
  const TDabGeometry dab = dab_;
  const TDrawingContext& ctx = Context();
  const ImagePixelProc plot = ctx.CurrentImagePixelProc();
  ForDabPixels(dab, shape_, nibOption_ != 0, [&](int32_t x, int32_t y, int32_t c) {
    const uint32_t sample = window->GetPixel(offset.x + x - dab.Left, offset.y + y - dab.Top);
    plot(ctx, PixelAddress32(image, x, y), x, y, ChannelA(sample) != 0 ? sample : dab.Colour, c);
  });
}

void CPenRender::StretchDab(TMTC& image) {
  TStroke& stroke = RequireStroke();
  {
    TScopedImageWrite write(
        Context(), stroke.KeepAlpha() ? Context().CurrentImageWrite() : BlendPixelLerpAlpha);
    SmudgeDab(image, stroke.GetSampleWindow(0));
  }
  stroke.UpdateSampleWindow(image, CentreXf(), CentreYf(), NibSize());
}

void CPenRender::FingerDab(TMTC& image) {
  TStroke& stroke = RequireStroke();
  stroke.UpdateSampleWindowAlt(image, CentreXf(), CentreYf(), NibSize());
  CPenTC* previous = stroke.PreviousSampleWindow();
  if (!previous) return;
  TScopedImageWrite write(Context(),
                          stroke.KeepAlpha() ? Context().CurrentImageWrite() : BlendPixelLerpAlpha);
  SmudgeDab(image, previous);
}

// ---- burn and dodge ----

void CPenRender::PrepareBurn() {
  const double e = 1.0 + mode_.Effect1 * 0.002;
  if (mode_.SubMode == 0)
    BuildPowerTable(Context().PowerTable(), e);
  else if (mode_.SubMode == 1)
    BuildPowerTable(Context().PowerTable(), 1.0 / e);
}

void CPenRender::BurnDab(TMTC& image) {
  TScopedImageWrite write(Context(), LightnessCurvePixel);
  ImageDabLoop(image);
}

}  // namespace kp
