// Text layout: 1,000 kanji at 72 pt (96-pixel em) in IPAGothic, across the
// page and in vertical columns, with and without bold, in glyphs per second.
// Every glyph is a different character (CP932 level-1 kanji), 40 to a line.
// No peer: the figures stand alone.
#include <benchmark/benchmark.h>

#include <string>

#include "paint/text_render.h"
#include "bench_kanji.h"

namespace {

void BM_RenderText(benchmark::State& state) {
  const bool vertical = state.range(0) != 0, bold = state.range(1) != 0;
  static const std::string text = kp::bench::KanjiCp932(1000, 40);
  kp::TChannel channel(4200, 4200);
  kp::TRenderTextParams p;
  p.Font.Name = vertical ? "@IPAGothic" : "IPAGothic";
  p.Font.Charset = kp::kShiftJisCharset;
  p.Font.Size = 72;
  p.Font.Style = bold ? kp::fsBold : 0;
  p.Text = text;
  p.Target = &channel;
  p.X = vertical ? 4100 : 10;
  p.Y = vertical ? 10 : 100;
  int64_t glyphs = 0;
  for (auto _ : state) {
    const int32_t n = kp::RenderText(p);
    if (n != 1000) {
      state.SkipWithError("not every glyph was drawn");
      break;
    }
    glyphs += n;
  }
  state.counters["glyphs/s"] = benchmark::Counter(double(glyphs), benchmark::Counter::kIsRate);
  state.SetLabel(std::string(vertical ? "vertical" : "horizontal") + (bold ? ", bold" : ""));
}

}  // namespace

BENCHMARK(BM_RenderText)
    ->Name("RenderText/1000kanji72pt")
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
