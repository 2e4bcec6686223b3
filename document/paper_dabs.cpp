// The classic engine's dab routines, one per pen kind, which the dab walk
// calls for every dab of a segment. They paint into the work image (the pen
// into its coverage channel) through the drawing context's slots; a routine
// that needs another final write for its dab swaps it with
// TScopedImageWrite, which puts the stroke's write back on every path.
#include <cmath>

#include "document/paper.h"
#include "document/paper_dabs.h"
#include "paint/dab_primitives.h"
#include "paint/drawing_context.h"
#include "paint/stroke.h"
#include "raster/channeldraw.h"
#include "raster/layerblend.h"
#include "raster/pixelops.h"
#include "raster/rasterops.h"

namespace kp {

namespace {

// trunc(v) held to 0..255 (NaN gives 0).
int32_t ByteOf(float v) {
  if (!(v >= 0.0f)) return 0;
  return v >= 255.0f ? 255 : static_cast<int32_t>(v);
}

// The pen's anti-aliased disc is used for its first few dabs; after them the
// spans across the walk are enough and much cheaper.
constexpr int32_t kPenDiscDabs = 5;
constexpr float kPenDiscRadius = 3.0f;

}  // namespace

void DabPen(const TStrokeSession& session, const TStrokeTarget& target, TStroke& stroke,
            const TDabWalkState& walk, float x, float y, float density, float size) {
  if (!target.Channel || !target.Channel->IsValid()) return;
  TChannel& channel = *target.Channel;
  if (size < kPenDiscRadius) {
    ChannelDabRows(*session.Context, channel, 255, x, y, size, density);
    ChannelDabColumns(*session.Context, channel, 255, x, y, size, density);
  } else if (stroke.DabCount < kPenDiscDabs) {
    channel.DrawRoundDabAA(255, true, x, y, size, density, false, ChannelPlotChecked,
                           session.Context);
  } else if (walk.XMajor == 0) {
    ChannelDabRows(*session.Context, channel, 255, x, y, size, density);
  } else {
    ChannelDabColumns(*session.Context, channel, 255, x, y, size, density);
  }
}

void DabWatercolor(const TStrokeSession& session, const TStrokeTarget& target, TStroke& stroke,
                   const TDabWalkState&, float x, float y, float density, float size) {
  if (!target.Image || !target.Image->IsValid()) return;
  TMTC& image = *target.Image;
  // The dab colour moves from the picked-up mix to the paint colour over the
  // first Speed × 2 widths of the stroke.
  const float e = stroke.Speed() * stroke.Width() * 2.0f;
  const float t = e == 0.0f ? 1.0f : std::min(stroke.Distance / e, 1.0f);
  stroke.WorkColor = stroke.MixColor;
  BlendPixelByTable(&stroke.WorkColor, stroke.Color(), ByteOf(t * 255.0f));
  const float o = stroke.PressureOpacity() ? density * 0.35f : 0.35f;
  // Four samples of the work image just outside the dab.
  uint32_t sumR = 0, sumG = 0, sumB = 0;
  const int32_t cx = SaturateToInt32(x), cy = SaturateToInt32(y);
  image.AccumulatePixel(cx, SaturateToInt32(y + size + 1.0f), sumR, sumG, sumB);
  image.AccumulatePixel(cx, SaturateToInt32(y - size + 1.0f), sumR, sumG, sumB);
  image.AccumulatePixel(SaturateToInt32(x + size + 1.0f), cy, sumR, sumG, sumB);
  image.AccumulatePixel(SaturateToInt32(x - size + 1.0f), cy, sumR, sumG, sumB);
  const float step = stroke.Env() / 10.0f;
  auto approach = [step](float& mix, uint32_t sum) {
    const float average = static_cast<float>(sum >> 2);
    if (std::fabs(average - mix) >= step)
      mix = average > mix ? mix + step : mix - step;
    else
      mix = average;
  };
  approach(stroke.MixRed, sumR);
  approach(stroke.MixGreen, sumG);
  approach(stroke.MixBlue, sumB);
  const uint32_t mixed = MakeBGRA(static_cast<uint32_t>(ByteOf(stroke.MixBlue)),
                                  static_cast<uint32_t>(ByteOf(stroke.MixGreen)),
                                  static_cast<uint32_t>(ByteOf(stroke.MixRed)), 0);
  BlendPixelByTable(&stroke.WorkColor, mixed, ByteOf(stroke.Env() * 2.55f));
  DrawRoundDabProc(image, ImagePlotChecked, session.Context, stroke.WorkColor, true, x,
                   y, size, stroke.GetEffectiveOpacity() * o, stroke.PressureEdge());
}

void DabBlur(const TStrokeSession& session, const TStrokeTarget& target, TStroke& stroke,
             const TDabWalkState&, float x, float y, float density, float size) {
  const CBlockVMTC* tiles = session.LayerPixels;
  if (!tiles || !target.Image || !target.Image->IsValid()) return;
  // The box radius; the blurs hold it to at least 1.
  const int32_t e = SaturateToInt32(size * stroke.Effect() / 100.0f);
  const float opacity = stroke.GetEffectiveOpacity() * density;
  if (stroke.KeepAlpha()) {
    BlurDabFalloffKeepAlphaFast(*session.Context, *target.Image, *tiles, e, opacity, x, y,
                                size);
  } else {
    const TScopedImageWrite write(*session.Context, BlendPixelLerpAlpha);
    BlurDabFalloffFast(*session.Context, *target.Image, *tiles, e, opacity, x, y, size);
  }
}

void DabEraser(const TStrokeSession& session, const TStrokeTarget& target, TStroke& stroke,
               const TDabWalkState&, float x, float y, float density, float size) {
  if (!target.Image || !target.Image->IsValid()) return;
  const uint32_t colour = BlendRowNeutralColor(session.BlendRow);
  const float opacity = stroke.GetEffectiveOpacity() * density;
  if (stroke.KeepAlpha()) {
    DrawRoundDabProc(*target.Image, ImagePlotChecked, session.Context, colour, true, x,
                     y, size, opacity, stroke.PressureEdge());
  } else {
    const TScopedImageWrite write(*session.Context, AlphaErasePixel);
    DrawRoundDabProc(*target.Image, ImagePlotChecked, session.Context, colour, true, x,
                     y, size, opacity, stroke.PressureEdge());
  }
}

void DabNothing(const TStrokeSession&, const TStrokeTarget&, TStroke&, const TDabWalkState&, float,
                float, float, float) {}

void DabAirbrush(const TStrokeSession& session, const TStrokeTarget& target, TStroke& stroke,
                 const TDabWalkState&, float x, float y, float density, float size) {
  if (!target.Image || !target.Image->IsValid()) return;
  PlotRoundDab(*session.Context, *target.Image, stroke.Color(), x, y, size,
               stroke.GetEffectiveOpacity() * density);
}

void DabRubPen(const TStrokeSession& session, const TStrokeTarget& target, TStroke& stroke,
               const TDabWalkState&, float x, float y, float density, float size) {
  if (!target.Image || !target.Image->IsValid()) return;
  stroke.UpdateSampleWindowAt(*target.Image, x, y);
  const CPenTC* window = stroke.PreviousSampleWindow();
  // Nothing to smear until the window has been filled a second time.
  if (!window) return;
  const float opacity = stroke.GetEffectiveOpacity() * density;
  if (stroke.KeepAlpha()) {
    PlotRoundDabFromWindow(*session.Context, *target.Image, stroke.NeutralColor, *window,
                           x, y, size, opacity);
  } else {
    const TScopedImageWrite write(*session.Context, BlendPixelLerpAlpha);
    PlotRoundDabFromWindow(*session.Context, *target.Image, stroke.NeutralColor, *window,
                           x, y, size, opacity);
  }
}

void DabDarkenLighten(const TStrokeSession& session, const TStrokeTarget& target, TStroke& stroke,
                      const TDabWalkState&, float x, float y, float density, float size) {
  if (!target.Image || !target.Image->IsValid()) return;
  // The power table was prepared at the stroke's start (darken or lighten).
  const TScopedImageWrite write(*session.Context, LightnessCurvePixel);
  PlotRoundDab(*session.Context, *target.Image, stroke.Color(), x, y, size,
               stroke.GetEffectiveOpacity() * density);
}

void DabLighten(const TStrokeSession& session, const TStrokeTarget& target, TStroke& stroke,
                const TDabWalkState& walk, float x, float y, float density, float size) {
  DabDarkenLighten(session, target, stroke, walk, x, y, density, size);
}

const TClassicDabTable& PaperDabTable() {
  static const TClassicDabTable table = {DabPen,    DabWatercolor, DabBlur,
                                         DabEraser, DabNothing,    DabAirbrush,
                                         DabRubPen, DabDarkenLighten, DabLighten};
  return table;
}

}  // namespace kp
