// The filter run object on documents.
//
//   FilterRun/Backup/8000: the backup of an 8000² layer whose tiles are
//     painted on a quarter of the grid (the rest uniform), beside
//     FilterRun/Memcpy/8000, a plain copy of the painted tiles' bytes.
//   FilterRun/RestorePreview: the backup copied back over a 1920 × 1080
//     preview rectangle of a 4096² layer.
//   FilterRun/PreviewRect/levels: one live preview of the levels filter on a
//     1920 × 1080 client area over a 4096² layer (the previous preview
//     restored, the visible part filtered, the view redrawn); the goal is
//     100 ms.
//   FilterRun/Command/levels: the whole levels command on a 4096² layer
//     (backup, routine, event, undo record, thumbnail, work image, redraw),
//     beside FilterRun/Routine/levels, the routine alone on the same layer;
//     FilterRun/Backup/4096 and FilterRun/Refresh/4096 are two of the
//     command's other parts (the copy of the block, and the thumbnail, work
//     image and canvas renewed after the change).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "document/document_builder.h"
#include "document/document_history.h"
#include "document/document_picture.h"
#include "document/document_work.h"
#include "document/document_observer.h"
#include "document/flow_image.h"
#include "document/layer.h"
#include "document/paper_handle.h"
#include "document/paper_state.h"
#include "document/paper_view.h"
#include "filters/adjust.h"
#include "filters/filter_commands.h"
#include "filters/filter_ui.h"
#include "filters/flt4core.h"
#include "raster/blockvmtc.h"

namespace {

using namespace kp;

uint32_t Pattern(int32_t x, int32_t y) {
  return 0xFF000000u | (uint32_t(x * 7 + y) & 0xFF) | (uint32_t(x ^ y) & 0xFF) << 8 | (uint32_t(y * 3) & 0xFF) << 16;
}

void BM_Backup(benchmark::State& state) {
  constexpr int32_t kSide = 8000;
  CLayerData layer(0);
  if (!layer.Init(kSide, kSide, RowIndex(TBlendRow::brStandard))) {
    state.SkipWithError("no layer");
    return;
  }
  int64_t painted = 0;
  {
    CBlockImage::TOperation operation(*layer.Pixels);
    for (int32_t ty = 0; ty < kSide / 32; ++ty)
      for (int32_t tx = 0; tx < kSide / 32; ++tx) {
        if ((tx + 2 * ty) % 4 != 0) continue;
        ++painted;
        for (int32_t y = ty * 32; y < ty * 32 + 32; ++y)
          for (int32_t x = tx * 32; x < tx * 32 + 32; ++x) *layer.Pixels->PixelPtr(x, y) = Pattern(x, y);
      }
  }
  for (auto _ : state) {
    std::unique_ptr<CBlockVMTC> backup;
    if (!BackupLayerImage(backup, layer)) state.SkipWithError("no backup");
    benchmark::DoNotOptimize(backup.get());
  }
  state.counters["painted tiles"] = static_cast<double>(painted);
}

void BM_Memcpy(benchmark::State& state) {
  const size_t bytes = size_t(8000) * 8000 * 4 / 4;
  std::vector<uint8_t> from(bytes, 1), to(bytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::ClobberMemory();
  }
}

class QuietWindow : public IDocumentObserver, public IDocumentSettings {
 public:
  TFlowImage* FlowImage() override { return flow; }
  TFlowImage* flow = nullptr;
};

class LevelsUi : public IFilterUi {
 public:
  SFltLevels record;
  LevelsUi() {
    record.InputMin[0] = 20;
    record.Midpoint[0] = 120;
  }
  bool ObtainParams(FilterKind, CFlt4Core&, bool, TFilterParams& params) override {
    SFltLevels* levels = params.As<SFltLevels>();
    if (levels) *levels = record;
    return levels != nullptr;
  }
};

// A 4096² document whose layer is painted everywhere, shown in a 1920 ×
// 1080 client area.
struct Document {
  QuietWindow window;
  TPaperView view;  // the window's, lent to the paper
  TPaperHandle paper;
  std::unique_ptr<TFlowImage> flow;
  LevelsUi ui;
  bool ok = false;

  Document() {
    paper = NewPaper(&window);
    if (!paper) return;
    flow = std::make_unique<TFlowImage>(paper.get());
    window.flow = flow.get();
    if (!IDocumentBuilder::Of(*paper).NewCanvas("bench.kpi", flow.get(), 4096, 4096, 350, false,
                                                false))
      return;
    CLayerData& layer = *TPaperState::Of(*paper).LayerAt(0);
    {
      CBlockImage::TOperation operation(*layer.Pixels);
      for (int32_t y = 0; y < 4096; ++y)
        for (int32_t x = 0; x < 4096; ++x) *layer.Pixels->PixelPtr(x, y) = Pattern(x, y);
    }
    IDocumentPicture::Of(*paper).SetView(&view);
    view.SetClientSize(1920, 1080);
    view.ScrollX = 1000;
    view.ScrollY = 1500;
    ok = IDocumentWork::Of(*paper).SyncFlowImage(*flow, 0, false);
  }
};

Document& Doc() {
  static Document d;
  return d;
}

void BM_RestorePreview(benchmark::State& state) {
  Document& d = Doc();
  if (!d.ok) return state.SkipWithError("no document");
  CFlt4Core run(*d.paper, TCommandContext::Replay(*d.flow), 0, *FindFilterByKind(FilterKind::kLevels2));
  const TRectLTRB rect{1000, 1500, 2920, 2580};
  for (auto _ : state) {
    run.AddDirtyRect(rect);
    if (!run.RestorePreview(nullptr)) state.SkipWithError("nothing restored");
  }
}

void BM_PreviewRect(benchmark::State& state) {
  Document& d = Doc();
  if (!d.ok) return state.SkipWithError("no document");
  CFlt4Core run(*d.paper, TCommandContext::Interactive(*d.flow), 0, *FindFilterByKind(FilterKind::kLevels2));
  for (auto _ : state)
    if (!run.PreviewRect(&d.ui.record, SFltLevels::kSize)) state.SkipWithError("no preview");
  run.EndPreview(false);
}

void BM_Command(benchmark::State& state) {
  Document& d = Doc();
  if (!d.ok) return state.SkipWithError("no document");
  IFilterUi* previous = InstallFilterUi(&d.ui);
  const TFilterEntry* levels = FindFilterByAction("actFilterLevels4");
  for (auto _ : state) {
    if (!ExecFilter(*levels, *d.paper, *d.flow, 0, false)) state.SkipWithError("the command failed");
    state.PauseTiming();
    TRectLTRB r;
    IDocumentHistory& history = IDocumentHistory::Of(*d.paper);
    history.Undo(d.flow.get(), 0, r);
    history.DiscardUndoHistory();
    state.ResumeTiming();
  }
  InstallFilterUi(previous);
}

void BM_Routine(benchmark::State& state) {
  Document& d = Doc();
  if (!d.ok) return state.SkipWithError("no document");
  CFlt4Core run(*d.paper, TCommandContext::Replay(*d.flow), 0, *FindFilterByKind(FilterKind::kLevels2));
  for (auto _ : state) {
    if (!run.Apply(&d.ui.record, SFltLevels::kSize)) state.SkipWithError("the routine failed");
    state.PauseTiming();
    run.RestoreAffected();
    state.ResumeTiming();
  }
}

void BM_Refresh(benchmark::State& state) {
  Document& d = Doc();
  if (!d.ok) return state.SkipWithError("no document");
  for (auto _ : state) RefreshAfterLayerChange(*d.flow, *d.paper, 0);
}

void BM_Backup4096(benchmark::State& state) {
  Document& d = Doc();
  if (!d.ok) return state.SkipWithError("no document");
  for (auto _ : state) {
    std::unique_ptr<CBlockVMTC> backup;
    if (!BackupLayerImage(backup, *TPaperState::Of(*d.paper).LayerAt(0)))
      state.SkipWithError("no backup");
    benchmark::DoNotOptimize(backup.get());
  }
}

BENCHMARK(BM_Backup)->Name("FilterRun/Backup/8000")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy)->Name("FilterRun/Memcpy/8000")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RestorePreview)->Name("FilterRun/RestorePreview")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreviewRect)->Name("FilterRun/PreviewRect/levels")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Command)->Name("FilterRun/Command/levels")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Routine)->Name("FilterRun/Routine/levels")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Backup4096)->Name("FilterRun/Backup/4096")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Refresh)->Name("FilterRun/Refresh/4096")->Unit(benchmark::kMillisecond);

}  // namespace
