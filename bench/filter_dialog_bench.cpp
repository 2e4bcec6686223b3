// The filter dialogs' previews on a 4096² document shown in a 1920 × 1080
// client area, one thread.
//
//   FilterDialog/CanvasPreview/gauss_sigma10: one canvas preview of the
//     Gaussian blur dialog at σ = 10 (the previous preview restored, the
//     routine over the visible part, the view redrawn), beside
//     OpenCV/GaussianBlur/visible_sigma10, cv::GaussianBlur of a flat
//     1920 × 1080 image of the same pixels (edges replicated). Goal: the
//     preview at least 0.7× OpenCV's speed.
//   FilterDialog/FrameRender/fit: the preview frame's picture of the whole
//     layer at its fit zoom (the crop copied from the work image, area
//     scaled into the view, checker and frame), unfiltered.
#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstring>
#include <memory>

#include "document/document_builder.h"
#include "document/document_picture.h"
#include "document/document_work.h"
#include "document/document_observer.h"
#include "document/flow_image.h"
#include "document/layer.h"
#include "document/paper_handle.h"
#include "document/paper_state.h"
#include "document/paper_view.h"
#include "filters/blur.h"
#include "filters/filter_commands.h"
#include "filters/flt4core.h"
#include "raster/blockvmtc.h"
#include "raster/thread_pool.h"
#include "model/dialog_memory.h"
#include "model/preview_frame.h"
#include "model/simple_filter_dialogs.h"

namespace {

using namespace kp;

constexpr int32_t kDialogSide = 4096, kClientW = 1920, kClientH = 1080;
constexpr int32_t kScrollX = 1000, kScrollY = 1500;

uint32_t DialogPattern(int32_t x, int32_t y) {
  return 0xFF000000u | (uint32_t(x * 7 + y) & 0xFF) | (uint32_t(x ^ y) & 0xFF) << 8 | (uint32_t(y * 3) & 0xFF) << 16;
}

class DialogBenchWindow : public IDocumentObserver, public IDocumentSettings {
 public:
  TFlowImage* FlowImage() override { return flow; }
  TFlowImage* flow = nullptr;
};

struct DialogDocument {
  DialogBenchWindow window;
  TPaperView view;  // the window's, lent to the paper
  TPaperHandle paper;
  std::unique_ptr<TFlowImage> flow;
  bool ok = false;

  DialogDocument() {
    paper = NewPaper(&window);
    if (!paper) return;
    flow = std::make_unique<TFlowImage>(paper.get());
    window.flow = flow.get();
    if (!IDocumentBuilder::Of(*paper).NewCanvas("bench.kpi", flow.get(), kDialogSide, kDialogSide,
                                                350, false, false))
      return;
    CLayerData& layer = *TPaperState::Of(*paper).LayerAt(0);
    {
      CBlockImage::TOperation operation(*layer.Pixels);
      for (int32_t y = 0; y < kDialogSide; ++y)
        for (int32_t x = 0; x < kDialogSide; ++x) *layer.Pixels->PixelPtr(x, y) = DialogPattern(x, y);
    }
    IDocumentPicture::Of(*paper).SetView(&view);
    view.SetClientSize(kClientW, kClientH);
    view.ScrollX = kScrollX;
    view.ScrollY = kScrollY;
    ok = IDocumentWork::Of(*paper).SyncFlowImage(*flow, 0, false);
  }
};

DialogDocument& DialogDoc() {
  static DialogDocument d;
  return d;
}

void BM_DialogCanvasPreview(benchmark::State& state) {
  DialogDocument& d = DialogDoc();
  if (!d.ok) return state.SkipWithError("no document");
  ScopedThreadCount one(1);
  CFlt4Core run(*d.paper, TCommandContext::Interactive(*d.flow), 0, *FindFilterByKind(FilterKind::kGaussianBlur2));
  DialogMemory memory;
  memory.GaussianBlur.Radius = 10;
  TGaussianBlurModel model(memory);
  if (!model.Setup(&run)) return state.SkipWithError("no dialog");
  for (auto _ : state)
    if (!model.ApplyPreview()) state.SkipWithError("no preview");
  run.EndPreview(false);
}

void BM_DialogOpenCVGaussian(benchmark::State& state) {
  DialogDocument& d = DialogDoc();
  if (!d.ok) return state.SkipWithError("no document");
  cv::setNumThreads(1);
  cv::Mat visible(kClientH, kClientW, CV_8UC4), out(kClientH, kClientW, CV_8UC4);
  for (int32_t y = 0; y < kClientH; ++y)
    for (int32_t x = 0; x < kClientW; ++x)
      visible.at<uint32_t>(y, x) = DialogPattern(x + kScrollX, y + kScrollY);
  for (auto _ : state) cv::GaussianBlur(visible, out, cv::Size(0, 0), 10, 10, cv::BORDER_REPLICATE);
  cv::setNumThreads(-1);
}

void BM_DialogFrameRenderFit(benchmark::State& state) {
  DialogDocument& d = DialogDoc();
  if (!d.ok) return state.SkipWithError("no document");
  TPreviewFrameModel frame;
  if (!frame.BindPreview(d.paper.get(), d.flow.get(), 0)) return state.SkipWithError("no frame");
  frame.Zoom().SetValue(frame.Zoom().ValueMin());
  for (auto _ : state) frame.RenderPreview();
}

}  // namespace

BENCHMARK(BM_DialogCanvasPreview)->Name("FilterDialog/CanvasPreview/gauss_sigma10")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DialogOpenCVGaussian)->Name("OpenCV/GaussianBlur/visible_sigma10")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DialogFrameRenderFit)->Name("FilterDialog/FrameRender/fit")->Unit(benchmark::kMillisecond);
