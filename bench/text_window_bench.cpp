// The windows of the text tool and the colour-range selection, one step of
// each as the user waits for it. No peer: the figures stand alone.
//
//   TextWindow/Preview/4000x4000: one preview step of the text window on a
//     4000 × 4000 document (the canvas copied into the preview image, 200
//     CJK characters at 72 pt rendered into the work channel, plotted onto
//     the copy and the view rendered from it), moving the text's origin.
//   ColorMaskDialog/Recompute/256: the dialog's full recompute of a 400 ×
//     300 preview with 256 colours (every fourth subtracting) and its
//     display in grey.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "document/color_mask.h"
#include "document/document_builder.h"
#include "document/document_picture.h"
#include "document/document_observer.h"
#include "document/flow_image.h"
#include "document/layer.h"
#include "document/paper_handle.h"
#include "document/paper_state.h"
#include "document/paper_view.h"
#include "paint/stroke.h"
#include "raster/blockvmtc.h"
#include "raster/codepage.h"
#include "model/color_mask_dialog.h"
#include "model/text_window.h"
#include "bench_kanji.h"

namespace {

using namespace kp;

class TextWinBenchWindow : public IDocumentObserver, public IDocumentSettings {
 public:
  TFlowImage* FlowImage() override { return flow; }
  TStroke* CurrentStroke() override { return stroke; }
  TFlowImage* flow = nullptr;
  TStroke* stroke = nullptr;
};

struct TextWinBenchDocument {
  TextWinBenchWindow window;
  TStroke stroke{4};
  TPaperView view;  // the window's, lent to the paper
  TPaperHandle paper;
  std::unique_ptr<TFlowImage> flow;

  TextWinBenchDocument(int32_t width, int32_t height) {
    window.stroke = &stroke;
    stroke.SetColor(0x2050C0);
    paper = NewPaper(&window, {});
    if (!paper) return;
    flow = std::make_unique<TFlowImage>(paper.get());
    window.flow = flow.get();
    if (!IDocumentBuilder::Of(*paper).NewCanvas("bench.kpi", flow.get(), width, height, 350, false,
                                                false)) {
      paper.reset();
      return;
    }
    IDocumentPicture::Of(*paper).SetView(&view);
    view.SetClientSize(1200, 900);
    IDocumentPicture::Of(*paper).RebuildView();
  }
};

void BM_TextWindowPreview(benchmark::State& state) {
  TextWinBenchDocument doc(4000, 4000);
  if (!doc.paper) {
    state.SkipWithError("no document");
    return;
  }
  TTextWindowMemory memory;
  TTextWindowModel model(doc.paper.get(), doc.flow.get(), memory);
  TTextWindowSettings settings;
  settings.Face = "IPAGothic";
  settings.Point = 72;
  settings.Charset = 128;
  settings.UsePreview = false;
  TTextWindowFont form;
  form.Name = "IPAGothic";
  model.Begin(settings, form);
  model.SetText(CodePageToUtf8(kp::bench::KanjiCp932(200, 20), 932));
  model.SetPreview(true);
  int32_t step = 0, glyphs = 0;
  for (auto _ : state) {
    model.SetTextOrigin({100 + (step & 7) * 8, 200 + (step & 3) * 8});
    glyphs = model.Preview();
    ++step;
  }
  if (glyphs != 200) state.SkipWithError("not every glyph was drawn");
  model.HidePreview();
}

void BM_ColorMaskRecompute(benchmark::State& state) {
  TextWinBenchDocument doc(400, 300);
  if (!doc.paper) {
    state.SkipWithError("no document");
    return;
  }
  CLayerData& layer = *TPaperState::Of(*doc.paper).LayerAt(0);
  for (int32_t y = 0; y < 300; ++y)
    for (int32_t x = 0; x < 400; ++x)
      layer.Pixels->SetPixel(x, y, 0xFF000000u | uint32_t(x * 5 % 256) << 16 | uint32_t(y * 7 % 256) << 8 |
                                       uint32_t((x + y) * 3 % 256));
  TColorMaskMemory memory;
  TColorMaskModel model(memory);
  // The preview box of the region's size: one preview pixel per layer pixel.
  if (!model.Setup(*doc.paper, *doc.flow, 0, 400, 300)) {
    state.SkipWithError("no dialog");
    return;
  }
  model.SetRadio(TColorMaskModel::kRadioAdd);
  for (int i = 0; i < 255; ++i) {
    if (i % 4 == 3)
      model.SetRadio(TColorMaskModel::kRadioSubtract);
    else
      model.SetRadio(TColorMaskModel::kRadioAdd);
    model.PickInPreview((i * 37) % 400, (i * 53) % 300);
  }
  for (auto _ : state) {
    model.RangeChanged(40 + (state.iterations() & 15));
    // The quiet time is skipped: the recompute itself is measured.
    model.Recompute();
  }
  state.SetLabel(std::to_string(model.Colors().Count()) + " colours");
}

}  // namespace

BENCHMARK(BM_TextWindowPreview)->Name("TextWindow/Preview/4000x4000")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColorMaskRecompute)->Name("ColorMaskDialog/Recompute/256")->Unit(benchmark::kMillisecond);
