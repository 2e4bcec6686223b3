// A layer with its work image, backup and mask as the run object prepares
// them, and the context of a routine over them, for the routine tests.
// The canvas origin is the block origin and the mask lies on the canvas, so
// block, canvas and mask coordinates agree.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "document/flow_image.h"
#include "document/layer.h"
#include "document/mask.h"
#include "filters/context.h"
#include "filters/filter_helpers.h"
#include "raster/pixelops.h"
#include "testing/raster/fake_host.h"

namespace kp::testing {

using TFakeProgressState = fakes::FakeProgress::State;

using TPixelFn = std::function<uint32_t(int32_t x, int32_t y)>;
using TMaskFn = std::function<uint8_t(int32_t x, int32_t y)>;

// A pixel pattern that varies in every channel, with transparent, faint and
// opaque alphas (seeded).
inline uint32_t NoisePixel(uint32_t seed, int32_t x, int32_t y) {
  uint32_t h = seed * 0x9E3779B9u ^ (static_cast<uint32_t>(x) * 0x85EBCA6Bu) ^ (static_cast<uint32_t>(y) * 0xC2B2AE35u);
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  const uint32_t a = (h >> 24) % 5 == 0 ? 0 : ((h >> 24) % 5 == 1 ? 255 : h >> 24);
  return (h & 0x00FFFFFFu) | (a << 24);
}

// A feathered ellipse over the middle of a w × h canvas: 255 inside, 0
// outside, a soft rim.
inline TMaskFn SoftEllipse(int32_t w, int32_t h) {
  return [w, h](int32_t x, int32_t y) -> uint8_t {
    const double dx = (x + 0.5 - w / 2.0) / (w * 0.42), dy = (y + 0.5 - h / 2.0) / (h * 0.42);
    const double d = std::sqrt(dx * dx + dy * dy);
    return static_cast<uint8_t>(d < 0.6 ? 255 : (d < 1 ? 255 * (1 - d) / 0.4 : 0));
  };
}

class FilterLayer {
 public:
  // A w × h layer of the pattern, no mask (coverage 255 everywhere).
  void Make(int32_t w, int32_t h, const TPixelFn& pixel) {
    layer = std::make_unique<CLayerData>(0);
    ASSERT_TRUE(layer->Init(w, h, RowIndex(TBlendRow::brStandard)));
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) layer->Pixels->SetPixel(x, y, pixel(x, y));
    ASSERT_TRUE(work.Image.Resize(w, h));
    ASSERT_TRUE(work.Channel.Resize(w, h));
    layer->Pixels->DrawTo(work.Image, 0, 0, 255, false);
    backup = CBlockVMTC::CreateCopy(*layer->Pixels);
    ASSERT_TRUE(backup);
    mask.reset();
    Bind();
  }
  // A mask of these values over the canvas (the affected rectangle shrinks
  // to its content).
  void SetMask(const TMaskFn& value) {
    const int32_t w = Width(), h = Height();
    mask = std::make_unique<CMaskData>(0, w, h);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        if (const uint8_t v = value(x, y)) mask->Channel->SetPixel(x, y, v);
    mask->Channel->CompactTiles();
    Bind();
  }
  // The context over the affected rectangle, or its part in clip (a
  // preview); the keep-alpha flag as given.
  void Bind(const TRectLTRB* clip = nullptr, bool keepAlpha = false) {
    const CMaskData* m = mask ? mask.get() : &noMask;
    TRectLTRB affected;
    ASSERT_TRUE(GetAffectedRect(*layer, m, affected));
    ctx = SFltContext{};
    ASSERT_TRUE(BuildFltContext(ctx, *layer, m, work, backup.get(), affected, clip));
    ctx.KeepAlpha = keepAlpha;
  }
  // The layer as it was before the last run.
  void Restore() { ASSERT_TRUE(layer->Pixels->CopyFrom(*backup)); }

  int32_t Width() const { return layer->Pixels->Width(); }
  int32_t Height() const { return layer->Pixels->Height(); }
  uint32_t At(int32_t x, int32_t y) const { return layer->Pixels->GetPixel(x, y); }
  uint32_t Before(int32_t x, int32_t y) const { return backup->GetPixel(x, y); }
  int32_t Coverage(int32_t x, int32_t y) const { return ctx.CoverageAt(x, y); }
  std::vector<uint32_t> Pixels() const {
    std::vector<uint32_t> v;
    for (int32_t y = 0; y < Height(); ++y)
      for (int32_t x = 0; x < Width(); ++x) v.push_back(At(x, y));
    return v;
  }
  bool Unchanged() const {
    for (int32_t y = 0; y < Height(); ++y)
      for (int32_t x = 0; x < Width(); ++x)
        if (At(x, y) != Before(x, y)) return false;
    return true;
  }

  std::unique_ptr<CLayerData> layer;
  std::unique_ptr<CMaskData> mask;
  CMaskData noMask{0};
  TFlowImage work{nullptr};
  std::unique_ptr<CBlockVMTC> backup;
  SFltContext ctx;
};

// Runs the routine over each clip of the affected rectangle (a preview of
// that part) and checks that it writes exactly the full run's pixels there
// and leaves the rest.
inline ::testing::AssertionResult PreviewsMatchFullRun(FilterLayer& f, TFltRoutine routine, const void* params,
                                                       int32_t size, const std::vector<TRectLTRB>& clips) {
  f.Restore();
  f.Bind();
  if (!routine(f.ctx, params, size)) return ::testing::AssertionFailure() << "the full run failed";
  const std::vector<uint32_t> full = f.Pixels();
  for (const TRectLTRB& clip : clips) {
    f.Restore();
    f.Bind(&clip);
    if (!CheckFltContext(f.ctx)) return ::testing::AssertionFailure() << "a clip misses the affected rectangle";
    if (!routine(f.ctx, params, size))
      return ::testing::AssertionFailure() << "the preview of " << clip.l << "," << clip.t << " failed";
    const TRectLTRB& w = f.ctx.WorkRect;
    for (int32_t y = 0; y < f.Height(); ++y)
      for (int32_t x = 0; x < f.Width(); ++x) {
        const bool inside = x >= w.l && x < w.r && y >= w.t && y < w.b;
        const uint32_t want = inside ? full[size_t(y) * f.Width() + x] : f.Before(x, y);
        if (f.At(x, y) != want)
          return ::testing::AssertionFailure() << "clip " << clip.l << "," << clip.t << "," << clip.r << "," << clip.b
                                               << ": pixel (" << x << ", " << y << ") is " << std::hex << f.At(x, y)
                                               << ", the full run gave " << want;
      }
  }
  f.Restore();
  f.Bind();
  return ::testing::AssertionSuccess();
}

// Runs the routine once without a Cancel, with a progress display whose
// state the fake host keeps: the bar goes to its end (every row of every
// pass stepped), and the routine asks whether to stop at least once for
// every row of tiles it steps over.
inline ::testing::AssertionResult AsksEveryRowAndFillsTheBar(FilterLayer& f, const TFakeProgressState& progress,
                                                             TFltRoutine routine, const void* params, int32_t size) {
  f.Restore();
  f.Bind();
  TWorkProgress running(f.Height(), "filter", "");
  f.ctx.Progress = &running;
  const bool ran = routine(f.ctx, params, size);
  f.ctx.Progress = nullptr;
  if (!ran) return ::testing::AssertionFailure() << "the run failed";
  if (progress.position < progress.maximum)
    return ::testing::AssertionFailure() << "the bar stopped at " << progress.position << " of " << progress.maximum;
  if (progress.mostStepsUnasked > kLayerTileSize)
    return ::testing::AssertionFailure() << progress.mostStepsUnasked << " rows went by without a question";
  return ::testing::AssertionSuccess();
}

}  // namespace kp::testing
