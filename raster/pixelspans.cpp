/*
 * Picks the row and rectangle loops that run a pixel routine, keyed by the routine's address. A
 * lookup tries the vector table of the level in use, then the scalar table with the routine
 * inlined, and last falls back to loops that call the routine for each pixel. The level is one
 * atomic number, settled on first use and changed by SetSimdLevel; loops already handed out keep
 * their pointers when it changes. Dithered draws go round the tables, since their random values
 * must be taken pixel by pixel in a fixed order.
 */
#include "raster/pixelspans.h"

#include <atomic>
#include <cstddef>

#include "raster/blendkernels.h"
#include "raster/blendmodes.h"
#include "raster/spantable.h"

namespace kp {

namespace {

// ---- generic loops --------------------------------------------------------------------

void SpanByCall(PixelRoutine routine, uint32_t* dst, const uint32_t* src, int32_t count, int32_t parameter) {
  // The source pixel is passed by value before the routine writes, so dst and src may be the same
  // row. A count of 0 or less does nothing.
  for (int32_t i = 0; i < count; ++i) routine(dst + i, src[i], parameter);
}
void FillByCall(PixelRoutine routine, uint32_t* dst, uint32_t colour, int32_t count, int32_t parameter) {
  for (int32_t i = 0; i < count; ++i) routine(dst + i, colour, parameter);
}
void SpanNothing(PixelRoutine, uint32_t*, const uint32_t*, int32_t, int32_t) {}
void FillNothing(PixelRoutine, uint32_t*, uint32_t, int32_t, int32_t) {}

// A rectangle row by row through a span loop known at compile time.
template <PixelSpanProc Span>
void RectBySpans(PixelRoutine routine, const TRasterAddr& dst, TPoint at, const TRasterAddr& src, TPoint from,
                 int32_t w, int32_t h, int32_t parameter, const TRasterAddr*) {
  // Each row's address is worked out from the raster again, so nothing here depends on how rows
  // are laid out. The unnamed last argument is only the hint about the next piece, which these
  // loops ignore.
  for (int32_t j = 0; j < h; ++j)
    Span(routine, PixelAddress32(dst, at.x, at.y + j), PixelAddress32(src, from.x, from.y + j), w, parameter);
}
template <PixelFillProc Fill>
void FillRectBySpans(PixelRoutine routine, const TRasterAddr& dst, const TRectXYWH& rect, uint32_t colour,
                     int32_t parameter) {
  for (int32_t j = 0; j < rect.h; ++j) Fill(routine, PixelAddress32(dst, rect.x, rect.y + j), colour, rect.w, parameter);
}

// The same loops with the routine known at compile time, so that it inlines.
template <PixelRoutine Op>
void SpanInlined(PixelRoutine, uint32_t* dst, const uint32_t* src, int32_t count, int32_t parameter) {
  // The routine argument is ignored and kept only so that the signature fits PixelSpanProc; the
  // work is done by Op.
  for (int32_t i = 0; i < count; ++i) Op(dst + i, src[i], parameter);
}
template <PixelRoutine Op>
void FillInlined(PixelRoutine, uint32_t* dst, uint32_t colour, int32_t count, int32_t parameter) {
  for (int32_t i = 0; i < count; ++i) Op(dst + i, colour, parameter);
}

// The routine is the key callers look up, and Op is the body that gets inlined. They may be
// different functions, because a routine such as MultiplyPixelOp is defined in another source file
// and its body cannot be seen here. A change to one must be made in the other, or the fast loops
// stop matching the plain routine.
#define KP_INLINED_ENTRY(routine, Op)                                               \
  TSpanEntry {                                                                      \
    routine, SpanInlined<Op>, FillInlined<Op>, RectBySpans<SpanInlined<Op>>,        \
        FillRectBySpans<FillInlined<Op>>                                            \
  }

using kernels::BySrcAlpha;
using kernels::PaintChannels;
using kernels::PaintColour;

// The scalar level: every routine of the two tables, inlined. The standard
// routines come first: the tables are searched from the start.
const TSpanEntry kScalarEntries[] = {
    KP_INLINED_ENTRY(BlendPixelBySrcAlpha, BySrcAlpha<BlendPixel>),
    KP_INLINED_ENTRY(BlendPixel, BlendPixel),
    KP_INLINED_ENTRY(MultiplyPixelBySrcAlpha, BySrcAlpha<kernels::Multiply>),
    KP_INLINED_ENTRY(MultiplyPixelOp, kernels::Multiply),
    KP_INLINED_ENTRY(ScreenPixelBySrcAlpha, BySrcAlpha<PaintChannels<kernels::Screen>>),
    KP_INLINED_ENTRY(ScreenPixelOp, PaintChannels<kernels::Screen>),
    KP_INLINED_ENTRY(AddPixelBySrcAlpha, BySrcAlpha<kernels::Add>),
    KP_INLINED_ENTRY(AddPixelOp, kernels::Add),
    KP_INLINED_ENTRY(BlendPixelOverBySrcAlpha, BlendPixelOverBySrcAlpha),
    KP_INLINED_ENTRY(BlendPixelOver, BlendPixelOver),
    KP_INLINED_ENTRY(SubtractPixelBySrcAlpha, BySrcAlpha<kernels::Subtract>),
    KP_INLINED_ENTRY(SubtractPixelOp, kernels::Subtract),
#define KP_ROW_ENTRIES(Name, Body) \
  KP_INLINED_ENTRY(Name##PixelBySrcAlpha, BySrcAlpha<Body>), KP_INLINED_ENTRY(Name##PixelOp, Body)
    KP_ROW_ENTRIES(Overlay, PaintChannels<kernels::Overlay>),
    KP_ROW_ENTRIES(Hardlight, PaintChannels<kernels::Hardlight>),
    KP_ROW_ENTRIES(Softlight, PaintChannels<kernels::Softlight>),
    KP_ROW_ENTRIES(Difference, PaintChannels<kernels::Difference>),
    KP_ROW_ENTRIES(Exclusion, PaintChannels<kernels::Exclusion>),
    KP_ROW_ENTRIES(Darken, PaintChannels<kernels::Darken>),
    KP_ROW_ENTRIES(Lighten, PaintChannels<kernels::Lighten>),
    KP_ROW_ENTRIES(Burn, PaintChannels<kernels::Burn>),
    KP_ROW_ENTRIES(Dodge, PaintChannels<kernels::Dodge>),
    KP_ROW_ENTRIES(Hue, PaintColour<kernels::Hue>),
    KP_ROW_ENTRIES(Saturation, PaintColour<kernels::Saturation>),
    KP_ROW_ENTRIES(Color, PaintColour<kernels::Color>),
    KP_ROW_ENTRIES(Luminosity, PaintColour<kernels::Luminosity>),
    KP_ROW_ENTRIES(SubtractNega, kernels::SubtractNega),
    KP_ROW_ENTRIES(Linearlight, PaintChannels<kernels::Linearlight>),
    KP_ROW_ENTRIES(Vividlight, PaintChannels<kernels::Vividlight>),
    KP_ROW_ENTRIES(Pinlight, PaintChannels<kernels::Pinlight>),
#undef KP_ROW_ENTRIES
};

#undef KP_INLINED_ENTRY

const TSpanEntry* Find(const TSpanTable& table, PixelRoutine routine) {
  // A linear search is enough because it runs once per lookup, not per pixel. An inline routine
  // such as BlendPixel still has a single address in the whole program, so comparing pointers
  // finds it.
  for (int32_t i = 0; i < table.count; ++i)
    if (table.entries[i].routine == routine) return &table.entries[i];
  return nullptr;
}

TSpanTable ScalarTable() {
  return {kScalarEntries, static_cast<int32_t>(sizeof kScalarEntries / sizeof kScalarEntries[0])};
}

// The vector table of a level (empty for the scalar level).
TSpanTable VectorTableOf(TSimdLevel level) {
  // The scalar level leaves the switch and gets the empty table, in which Find matches nothing, so
  // PixelSpansOf moves on to the scalar entries.
  switch (level) {
    case TSimdLevel::kAvx512:
      return spans_avx512::VectorTable();
    case TSimdLevel::kAvx2:
      return spans_avx2::VectorTable();
    case TSimdLevel::kSse2:
      return spans_sse2::VectorTable();
    case TSimdLevel::kScalar:
      break;
  }
  return {};
}

bool ProcessorHasAvx2() {
#if defined(__x86_64__) && defined(__GNUC__)
  // The static is set once, on the first call. The explicit init lets the query work even when
  // that call comes during static initialisation, before the compiler's own setup may have run.
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
#else
  return false;
#endif
}

// AVX-512 with the byte and word operations (BW) and the double-word masks
// (DQ) the loops use.
bool ProcessorHasAvx512() {
#if defined(__x86_64__) && defined(__GNUC__)
  static const bool has = [] {
    __builtin_cpu_init();
    // All three are required: a processor with only the foundation set would fault on the byte,
    // word or double-word mask instructions.
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512dq");
  }();
  return has;
#else
  return false;
#endif
}

// The level in use; chosen on first use (-1 until then).
std::atomic<int> g_level{-1};

// The order follows the fields of TPixelSpans. The four loop types all differ, so a swapped pair
// does not compile.
TPixelSpans SpansOfEntry(const TSpanEntry& e) { return {e.routine, e.span, e.fill, e.rect, e.fillRect}; }

}  // namespace

bool SimdLevelAvailable(TSimdLevel level) {
  switch (level) {
    case TSimdLevel::kScalar:
      return true;
    case TSimdLevel::kSse2:
      // A count above 0 means the build contains the loops. SSE2 needs no processor test because
      // it is part of x86-64, while the wider levels must pass both checks.
      return spans_sse2::VectorTable().count > 0;
    case TSimdLevel::kAvx2:
      return spans_avx2::VectorTable().count > 0 && ProcessorHasAvx2();
    case TSimdLevel::kAvx512:
      return spans_avx512::VectorTable().count > 0 && ProcessorHasAvx512();
  }
  return false;
}

TSimdLevel BestSimdLevel() {
  // Widest first, so the first level that passes is the best one.
  for (TSimdLevel level : {TSimdLevel::kAvx512, TSimdLevel::kAvx2, TSimdLevel::kSse2})
    if (SimdLevelAvailable(level)) return level;
  return TSimdLevel::kScalar;
}

TSimdLevel CurrentSimdLevel() {
  int level = g_level.load(std::memory_order_relaxed);
  // Threads that arrive here together on first use each work out the same best level. Relaxed
  // order is enough because the number guards no other data.
  if (level < 0) {
    level = static_cast<int>(BestSimdLevel());
    g_level.store(level, std::memory_order_relaxed);
  }
  return static_cast<TSimdLevel>(level);
}

bool SetSimdLevel(TSimdLevel level) {
  // Refused before the store, so the old level stays. ScopedSimdLevel relies on this: after a
  // refused level its destructor merely sets the unchanged one again.
  if (!SimdLevelAvailable(level)) return false;
  g_level.store(static_cast<int>(level), std::memory_order_relaxed);
  return true;
}

const char* SimdLevelName(TSimdLevel level) {
  switch (level) {
    case TSimdLevel::kScalar:
      return "scalar";
    case TSimdLevel::kSse2:
      return "SSE2";
    case TSimdLevel::kAvx2:
      return "AVX2";
    case TSimdLevel::kAvx512:
      return "AVX512";
  }
  return "?";
}

void RandomOpRect(TRandomOp& op, const TRasterAddr& dst, TPoint at, const TRasterAddr& src, TPoint from,
                  int32_t w, int32_t h, int32_t parameter) {
  // The op is taken by reference, so its generator runs on across rows and into the next call. A 4
  // × 3 rectangle takes 12 values, and visiting its pixels in another order would change which of
  // them are drawn.
  for (int32_t j = 0; j < h; ++j) {
    uint32_t* d = PixelAddress32(dst, at.x, at.y + j);
    const uint32_t* s = PixelAddress32(src, from.x, from.y + j);
    for (int32_t i = 0; i < w; ++i) op.Apply(d + i, s[i], parameter);
  }
}

void RandomOpFillRect(TRandomOp& op, const TRasterAddr& dst, const TRectXYWH& rect, uint32_t colour,
                      int32_t parameter) {
  for (int32_t j = 0; j < rect.h; ++j) {
    uint32_t* d = PixelAddress32(dst, rect.x, rect.y + j);
    // The threshold is the same for every pixel here, but each still draws its own value; that is
    // what scatters the fill.
    for (int32_t i = 0; i < rect.w; ++i) op.Apply(d + i, colour, parameter);
  }
}

TPixelSpans PixelSpansByCall(PixelRoutine routine) {
  if (!routine)
    return {nullptr, SpanNothing, FillNothing, RectBySpans<SpanNothing>, FillRectBySpans<FillNothing>};
  return {routine, SpanByCall, FillByCall, RectBySpans<SpanByCall>, FillRectBySpans<FillByCall>};
}

TPixelSpans PixelSpansOf(PixelRoutine routine) {
  // The level is read at each lookup. A routine with no vector entry at this level still gets its
  // inlined scalar loops, and a null routine matches neither table and ends with the loops that do
  // nothing.
  if (const TSpanEntry* e = Find(VectorTableOf(CurrentSimdLevel()), routine)) return SpansOfEntry(*e);
  if (const TSpanEntry* e = Find(ScalarTable(), routine)) return SpansOfEntry(*e);
  return PixelSpansByCall(routine);
}

// Only the scalar table is asked, so the answer does not depend on the level. A routine given
// vector loops needs a scalar entry as well for this to report it.
bool HasInlinedSpans(PixelRoutine routine) { return Find(ScalarTable(), routine) != nullptr; }

bool HasVectorSpans(PixelRoutine routine) {
  // This answer changes with the level, and at the scalar level it is false for every routine.
  return Find(VectorTableOf(CurrentSimdLevel()), routine) != nullptr;
}

}  // namespace kp
