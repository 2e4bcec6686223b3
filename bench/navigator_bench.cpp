// The navigator's re-render when its picture is resized or the document
// changes as a whole: the document's small image made again from a
// 4000 × 3000 canvas at the panel's 206 × 73 (TPaper::ResizeNavigator, a box
// downsample over the white background), then the picture drawn with the
// frame of the shown part (TPreviewModel::RefreshView).
//
//   Navigator/ResizeAndRender   both steps, as the picture's resize does
//   Navigator/Render            the picture alone (the scroll and zoom
//                               redraws), the small image kept
//
// Counter: canvas pixels per second (Mpx/s) for the first.
#include <benchmark/benchmark.h>

#include <memory>

#include "document/document_builder.h"
#include "document/document_picture.h"
#include "document/document_observer.h"
#include "document/flow_image.h"
#include "document/paper_handle.h"
#include "document/paper_state.h"
#include "raster/dib.h"
#include "kit/loupe.h"

namespace {

using namespace kp;

constexpr int32_t kCanvasW = 4000, kCanvasH = 3000;

class QuietWindow : public IDocumentObserver, public IDocumentSettings {
 public:
  TFlowImage* FlowImage() override { return flow; }
  TFlowImage* flow = nullptr;
};

struct NavigatorBench {
  QuietWindow window;
  TPaperHandle paper;
  std::unique_ptr<TFlowImage> flow;
  TPreviewModel navigator;

  bool Make() {
    paper = NewPaper(&window);
    if (!paper) return false;
    flow = std::make_unique<TFlowImage>(paper.get());
    window.flow = flow.get();
    if (!IDocumentBuilder::Of(*paper).NewCanvas("bench.kpi", flow.get(), kCanvasW, kCanvasH, 350,
                                                false, false))
      return false;
    TMTC& canvas = TPaperState::Of(*paper).CanvasImage();
    if (!TPaperState::Of(*paper).CompositeImage().MakeAllWritable()) return false;
    for (int32_t y = 0; y < canvas.Height; ++y) {
      uint32_t* row = PixelAddress32(canvas, 0, y);
      for (int32_t x = 0; x < canvas.Width; ++x)
        row[x] = 0xFF000000u | uint32_t(x * 7 + y * 3) << 8 | uint32_t(x ^ y);
    }
    navigator.SetBounds(210, 77);
    navigator.SetImageSize(kCanvasW, kCanvasH);
    navigator.SetViewSize(800, 600);
    navigator.SetCenter(2000, 1500);
    navigator.SetDocumentShown(true);
    navigator.OnRenderImage = [this](TMTC& image, int32_t, int32_t) {
      TPaperState::Of(*paper).NavigatorImage().BlendOnto(image, 0, 0, 255);
    };
    return navigator.ImageWidth() > 0;
  }
};

void BM_NavigatorResizeAndRender(benchmark::State& state) {
  NavigatorBench bench;
  if (!bench.Make()) {
    state.SkipWithError("no document");
    return;
  }
  const int32_t w = bench.navigator.ImageWidth(), h = bench.navigator.ImageHeight();
  for (auto _ : state) {
    if (!IDocumentPicture::Of(*bench.paper).ResizeNavigator(w, h)) {
      state.SkipWithError("no navigator image");
      return;
    }
    bench.navigator.RefreshView(TPreviewModel::kDirtyImage | TPreviewModel::kDirtyQuad);
    benchmark::DoNotOptimize(bench.navigator.Display().Bits);
  }
  state.counters["Mpx/s"] = benchmark::Counter(double(kCanvasW) * kCanvasH * double(state.iterations()) / 1e6,
                                               benchmark::Counter::kIsRate);
  state.SetLabel(std::to_string(w) + "x" + std::to_string(h));
}
BENCHMARK(BM_NavigatorResizeAndRender)->Name("Navigator/ResizeAndRender")->Unit(benchmark::kMillisecond);

void BM_NavigatorRender(benchmark::State& state) {
  NavigatorBench bench;
  if (!bench.Make() ||
      !IDocumentPicture::Of(*bench.paper)
           .ResizeNavigator(bench.navigator.ImageWidth(), bench.navigator.ImageHeight())) {
    state.SkipWithError("no document");
    return;
  }
  for (auto _ : state) {
    bench.navigator.RefreshView(TPreviewModel::kDirtyImage | TPreviewModel::kDirtyQuad);
    benchmark::DoNotOptimize(bench.navigator.Display().Bits);
  }
}
BENCHMARK(BM_NavigatorRender)->Name("Navigator/Render")->Unit(benchmark::kMicrosecond);

}  // namespace
