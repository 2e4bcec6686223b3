// The print preview's picture of the document and one print job into a PDF.
//
//   PrintPreview/Render/1   RenderPrintPreview of a 6000 × 4000 composite
//                           repeated 3 × 2 into 800 × 600, one sample a pixel
//   PrintPreview/Render/4   the same with 4 × 4 samples (figure)
//   PrintPreview/QtScaled   QImage::scaled (fast transformation) of the same
//                           composite to 800 × 600: the yardstick of the
//                           one-sample render (goal: at least half its speed)
//   PrintJob/PdfA4          a 4000 × 3000 composite placed 2 × 2 on A4 at
//                           600 dpi, the job drawn into a PDF file (figure)
//
// Counter: preview pixels per second (Mpx/s).
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <cstring>
#include <memory>

#include "raster/dib.h"
#include "kit/memory_graphic.h"
#include "model/print_job.h"

namespace {

using namespace kp;

constexpr int32_t kPreviewSourceW = 6000, kPreviewSourceH = 4000;
constexpr int32_t kPreviewW = 800, kPreviewH = 600;

// A composite with some structure: diagonal colour bands.
std::unique_ptr<TMTC> MakePrintComposite(int32_t w, int32_t h) {
  auto image = std::make_unique<TMTC>(w, h);
  for (int32_t y = 0; y < h; ++y) {
    auto* row = static_cast<uint32_t*>(image->PixelAddress(0, y));
    for (int32_t x = 0; x < w; ++x)
      row[x] = 0xFF000000u | (static_cast<uint32_t>((x + y) & 0xFF) << 16) |
               (static_cast<uint32_t>((x >> 4) & 0xFF) << 8) | static_cast<uint32_t>((y >> 4) & 0xFF);
  }
  return image;
}

const TMTC& PreviewSource() {
  static const std::unique_ptr<TMTC> source = MakePrintComposite(kPreviewSourceW, kPreviewSourceH);
  return *source;
}

void BM_PrintPreviewRender(benchmark::State& state) {
  const TMTC& source = PreviewSource();
  TMemoryGraphic surface({kPreviewW, kPreviewH});
  const int32_t samples = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    RenderPrintPreview(source, surface, samples, 3, 2, {0, 0, kPreviewW, kPreviewH});
    benchmark::DoNotOptimize(surface.Bits());
  }
  state.counters["Mpx/s"] = benchmark::Counter(double(kPreviewW) * kPreviewH * state.iterations() / 1e6,
                                               benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PrintPreviewRender)->Name("PrintPreview/Render")->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_PrintPreviewQtScaled(benchmark::State& state) {
  const TMTC& source = PreviewSource();
  const QImage image(static_cast<const uchar*>(source.PixelAddress(0, 0)), kPreviewSourceW, kPreviewSourceH,
                     qsizetype{kPreviewSourceW} * 4, QImage::Format_RGB32);
  for (auto _ : state) {
    QImage scaled = image.scaled(kPreviewW, kPreviewH, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    benchmark::DoNotOptimize(scaled.constBits());
  }
  state.counters["Mpx/s"] = benchmark::Counter(double(kPreviewW) * kPreviewH * state.iterations() / 1e6,
                                               benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PrintPreviewQtScaled)->Name("PrintPreview/QtScaled")->Unit(benchmark::kMillisecond);

// The job's copies drawn with a painter on a PDF writer.
class PdfBenchTarget final : public IPrintTarget {
 public:
  PdfBenchTarget(const QString& path, const QImage& image) : writer_(path), image_(image) {
    writer_.setResolution(600);
    writer_.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
  }
  bool BeginJob() override { return painter_.begin(&writer_); }
  bool DrawCopy(const TRectXYWH& r) override {
    painter_.drawImage(QRect(r.x, r.y, r.w, r.h), image_);
    return true;
  }
  bool EndJob() override { return painter_.end(); }
  void AbortJob() override { painter_.end(); }

 private:
  QPdfWriter writer_;
  const QImage& image_;
  QPainter painter_;
};

void BM_PrintJobPdfA4(benchmark::State& state) {
  static const std::unique_ptr<TMTC> source = MakePrintComposite(4000, 3000);
  const QImage image(static_cast<const uchar*>(source->PixelAddress(0, 0)), 4000, 3000, qsizetype{4000} * 4,
                     QImage::Format_RGB32);
  QTemporaryDir dir;
  TPrinterInfo a4{"pdf", "PDF", "A4", 4961, 7016, 0, 0, 4961, 7016, 600, 600, 2, 0, 1};
  TPrintSettings settings;
  settings.Fit = true;
  settings.RepeatX = settings.RepeatY = 2;
  TPrintPlacement placement;
  if (!PlacePrint(settings, a4, 4000, 3000, 300, placement)) state.SkipWithError("no placement");
  for (auto _ : state) {
    PdfBenchTarget target(dir.filePath(QStringLiteral("job.pdf")), image);
    if (!RunPrintJob(placement, target)) state.SkipWithError("the job failed");
  }
}
BENCHMARK(BM_PrintJobPdfA4)->Name("PrintJob/PdfA4")->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
