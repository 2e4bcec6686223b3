/*
 * Exercises the drawing context from its lookup tables down to the bytes that reach a raster. The
 * falloff and power tables are checked entry by entry. A stroke's flags and the document's state
 * are then turned into a channel procedure, an image procedure and a final write, which the
 * context holds. The pixel procedures are also called directly: they weigh the coverage by mask,
 * tone or gradation, and the image ones finish through the write set beforehand with
 * SetImageWrite. Cases that select or run procedures for a document open a ScopedDrawWindow on it
 * first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "paint/drawing_context.h"
#include "paint/falloff.h"
#include "paint/stroke.h"
#include "paint_fixture.h"
#include "raster/channeldraw.h"
#include "raster/rasterops.h"

using namespace kp;
using namespace kp::test;

// ---- the tables ----------------------------------------------------------------------

TEST(FalloffTable, KindsAtTheirEndsAndInBetween) {
  // Entries are 16.16 fixed point, so full coverage, 255.0, is 0xFF0000. Index 0 is the centre and
  // 2047 the outer end.
  int32_t t[kFalloffEntries];
  BuildFalloffTable(kFalloffHardEdge, t);
  for (int32_t i = 0; i < 1844; ++i) ASSERT_EQ(t[i], 0xFF0000) << i;
  // The hard edge falls over the last 2047 − 1844 = 203 steps: 16711680 / 203 = 82323.55, which
  // rounds to 82324 for the first of them.
  EXPECT_EQ(t[1845], 0xFF0000 - 82324);  // MulDiv rounds to nearest
  EXPECT_EQ(t[2047], 0);
  BuildFalloffTable(kFalloffLinear, t);
  EXPECT_EQ(t[0], 0xFF0000);
  EXPECT_EQ(t[2046], 8164);  // 16711680 / 2047 = 8163.99…
  EXPECT_EQ(t[2047], 0);
  BuildFalloffTable(kFalloffCircle, t);
  EXPECT_EQ(t[0], 0xFF0000);
  EXPECT_EQ(t[2047], 0);
  BuildFalloffTable(kFalloffSmooth, t);
  // The cubic is truncated, whereas the hard and linear entries above are rounded. At x = 1023 /
  // 2047 its factor is just over one half.
  EXPECT_EQ(t[1023], std::trunc((2 * std::pow(1023 / 2047.0, 3) - 3 * std::pow(1023 / 2047.0, 2) + 1) * 16711680));
  BuildFalloffTable(kFalloffInverseCircle, t);
  EXPECT_EQ(t[0], 0xFF0000);
  // For comparison, one linear step loses 1 / 2047, about 0.05 %; this shape must lose more than 3
  // % in the same step.
  EXPECT_LT(t[1], 0xFF0000 * 0.97) << "falls steeply at once";
  EXPECT_EQ(t[2047], 0);
  for (int32_t kind = 0; kind < kFalloffKinds; ++kind) {
    BuildFalloffTable(static_cast<uint8_t>(kind), t);
    for (int32_t i = 0; i < kFalloffEntries; ++i) {
      ASSERT_TRUE(t[i] >= 0 && t[i] <= 0xFF0000) << kind << " " << i;
      if (i > 0) {
        ASSERT_LE(t[i], t[i - 1]) << "coverage never grows outward: " << kind << " " << i;
      }
    }
  }
  // Presets write "none" as 255: the constant full table, not a read past the builders.
  for (uint8_t kind : {uint8_t{5}, uint8_t{7}, uint8_t{255}}) {
    BuildFalloffTable(kind, t);
    for (int32_t i = 0; i < kFalloffEntries; ++i) ASSERT_EQ(t[i], 0xFF0000) << int(kind) << " " << i;
  }
}

TEST(FalloffTable, SelectFalloffRebuildsOnlyForANewKindOrWhenForced) {
  TDrawingContext ctx;
  TStroke s(2);
  ctx.SelectFalloff(&s, kFalloffHardEdge, true);
  EXPECT_EQ(s.FalloffKind(), kFalloffHardEdge);
  EXPECT_EQ(ctx.FalloffTableKind(), kFalloffHardEdge);
  // The 7 is a marker no builder would leave at index 0: it survives if the table is kept and
  // turns back into 0xFF0000 if it is rebuilt.
  ctx.FalloffTable()[0] = 7;
  ctx.SelectFalloff(&s, kFalloffHardEdge, false);
  EXPECT_EQ(ctx.FalloffTable()[0], 7) << "same kind: kept";
  ctx.SelectFalloff(nullptr, kFalloffHardEdge, true);
  EXPECT_EQ(ctx.FalloffTable()[0], 0xFF0000);
  // A change of kind rebuilds without being forced. The stroke may be null, since the table
  // belongs to the context.
  ctx.SelectFalloff(nullptr, kFalloffLinear, false);
  EXPECT_EQ(ctx.FalloffTable()[2046], 8164);
}

TEST(PowerTable, EntriesAndTheLightnessLookup) {
  int32_t t[kFalloffEntries];
  BuildPowerTable(t, 2.0);
  EXPECT_EQ(t[0], 0);
  EXPECT_EQ(t[2047], 65536);
  EXPECT_EQ(t[1000], std::lround(std::pow(1000 / 2047.0, 2.0) * 65536));
  // v = 255.0 in 16.16 reads the last entry: 255.0 back.
  EXPECT_EQ(PowerCurveLookup(t, 0xFF0000), 65536 * 255);
  EXPECT_EQ(PowerCurveLookup(t, 0), 0);
  // The 8-bit value is scaled by 8 and stretched so that 255 lands on 2047: 128 gives 1024 × 2047
  // / 2040 = 1027 in integer division. The entry, a 0..1 factor in 16.16, times 255 is the new
  // value in 16.16.
  EXPECT_EQ(PowerCurveLookup(t, 128 << 16), t[(128 << 3) * 2047 / 2040] * 255);
  EXPECT_EQ(PowerCurveLookup(t, 0x7FFFFFFF), 65536 * 255) << "held to 0..255";
}

// ---- choosing the routines -------------------------------------------------------------

TEST(PlotSelection, TheFourByTwoMatrixWithAndWithoutMask) {
  // Gradation changes the image procedure but not the channel one, so each channel procedure
  // stands in two rows. The mask column also drives keep-alpha in the loop, which lets the same
  // rows check the final write.
  struct Case {
    bool tone, gradation, mask;
    ChannelPixelProc channel;
    ImagePixelProc image;
  } cases[] = {
      {false, false, false, ChannelPixelPlain, ImagePixelPlain},
      {false, true, false, ChannelPixelPlain, ImagePixelGradation},
      {true, false, false, ChannelPixelTone, ImagePixelTone},
      {true, true, false, ChannelPixelTone, ImagePixelToneGradation},
      {false, false, true, ChannelPixelMask, ImagePixelMask},
      {false, true, true, ChannelPixelMask, ImagePixelMaskGradation},
      {true, false, true, ChannelPixelMaskTone, ImagePixelMaskTone},
      {true, true, true, ChannelPixelMaskTone, ImagePixelMaskToneGradation},
  };
  FakePaintDocument doc;
  doc.AddRedGradation();
  ScopedDrawWindow window(&doc);
  for (const Case& c : cases) {
    // The mask is replaced before SelectStrokePlotProcs runs, because the selection depends on
    // whether the document has one at that moment.
    doc.mask = c.mask ? std::make_unique<CBlockVCH>(8, 8) : nullptr;
    TStroke s(2);
    s.SetUseTone(c.tone);
    s.SetUseGradation(c.gradation);
    s.SetKeepAlpha(c.mask);
    doc.context.SelectStrokePlotProcs(s);
    EXPECT_EQ(doc.context.CurrentChannelPixelProc(), c.channel) << c.tone << c.gradation << c.mask;
    EXPECT_EQ(doc.context.CurrentImagePixelProc(), c.image) << c.tone << c.gradation << c.mask;
    EXPECT_EQ(doc.context.CurrentImageWrite(),
              c.mask ? ImageWriteRoutine{BlendPixel} : ImageWriteRoutine{BlendPixelOver})
        << "keep-alpha chooses the write";
  }
  // Without a document gradation the gradation flag paints as without it.
  doc.gradation.reset();
  doc.mask.reset();
  TStroke s(2);
  s.SetUseGradation(true);
  doc.context.SelectStrokePlotProcs(s);
  EXPECT_EQ(doc.context.CurrentImagePixelProc(), ImagePixelPlain);
}

TEST(PlotSelection, LockedSlotsOnlyFollowTheFalloff) {
  FakePaintDocument doc;
  ScopedDrawWindow window(&doc);
  TStroke s(2);
  doc.context.SelectStrokePlotProcs(s);
  // The lock comes after a first selection, so the slots hold the plain procedures. The tone set
  // below would replace both of them if the lock were ignored.
  doc.context.SetPlotProcsLocked(true);
  s.SetFalloffKind(kFalloffHardEdge);
  s.SetUseTone(true);
  doc.context.SelectStrokePlotProcs(s);
  EXPECT_EQ(doc.context.CurrentChannelPixelProc(), ChannelPixelPlain);
  EXPECT_EQ(doc.context.CurrentImagePixelProc(), ImagePixelPlain);
  EXPECT_EQ(doc.context.FalloffTableKind(), kFalloffHardEdge);
}

TEST(PlotSelection, PaperRulesForKeepAlphaAndOlderStreams) {
  FakePaintDocument doc;
  ScopedDrawWindow window(&doc);
  TStroke s(2);
  doc.protectAlpha = true;
  doc.context.SelectPlotProcs(s, &doc);
  EXPECT_TRUE(s.KeepAlpha()) << "from the current layer's protect-transparency flag";
  EXPECT_EQ(doc.context.CurrentImageWrite(), ImageWriteRoutine{BlendPixel});
  // Clearing the layer's flag has to clear the stroke's keep-alpha too, otherwise the value left
  // by the previous call would still choose BlendPixel.
  doc.protectAlpha = false;
  doc.context.SelectPlotProcs(s, &doc);
  EXPECT_EQ(doc.context.CurrentImageWrite(), ImageWriteRoutine{BlendPixelOver});
  doc.playing = true;
  doc.alphaLayers = false;  // an older stream replays with procedure 0
  doc.context.SelectPlotProcs(s, &doc);
  EXPECT_EQ(doc.context.CurrentImageWrite(), ImageWriteRoutine{BlendPixel});
  // A document without layers leaves keep-alpha alone.
  s.SetKeepAlpha(true);
  // The layer flag is still false here, so keep-alpha would come back false if it were read
  // without a layer.
  doc.layerCount = 0;
  doc.context.SelectPlotProcs(s, &doc);
  EXPECT_TRUE(s.KeepAlpha());
}

TEST(PlotSelection, AScopedWriteIsRestoredWhenAnExceptionPasses) {
  FakePaintDocument doc;
  ScopedDrawWindow window(&doc);
  doc.context.SetImageWrite(BlendPixelOver);
  try {
    // The guard installs the erase write for its own lifetime. Its destructor runs while the stack
    // unwinds, before the handler is entered, so the write that was in force is back by the time
    // of the last check.
    TScopedImageWrite erase(doc.context, AlphaErasePixel);
    EXPECT_EQ(doc.context.CurrentImageWrite(), ImageWriteRoutine{AlphaErasePixel});
    throw std::runtime_error("dab failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(doc.context.CurrentImageWrite(), ImageWriteRoutine{BlendPixelOver});
}

// ---- the pixel procedures and final writes ------------------------------------------------

TEST(PixelProcedures, MaskToneAndGradationStages) {
  FakePaintDocument doc;
  doc.AddRedGradation();
  doc.mask = std::make_unique<CBlockVCH>(80, 16);
  doc.mask->FillRect({0, 0, 80, 16}, 128);
  doc.mask->SetPixel(5, 3, 0);
  // The offset is added to the pixel position to find the mask position: pixel (3, 2) reads mask
  // (3 + 2, 2 + 1) = (5, 3), the one zero set above.
  doc.maskOffset = {2, 1};
  ScopedDrawWindow window(&doc);
  doc.context.SetImageWrite(BlendPixel);

  // A mask value of 0 means nobody touches the pixel.
  uint32_t p = 0xFF000000;
  ImagePixelMask(doc.context, &p, 3, 2, 0xFFFFFF, 255);  // mask (5, 3)
  EXPECT_EQ(p, 0xFF000000u);
  uint8_t b = 0;
  ChannelPixelMask(doc.context, &b, 3, 2, 255, 255);
  EXPECT_EQ(b, 0);
  // Elsewhere mask × coverage / 255.
  ImagePixelMask(doc.context, &p, 0, 0, 0xFFFFFF, 255);
  EXPECT_EQ(p, 0xFF808080u);
  ChannelPixelMask(doc.context, &b, 0, 0, 255, 255);
  EXPECT_EQ(b, 128);
  b = 0;
  // Pixel row 20 reads mask row 21, beyond the 16 rows. Outside the mask counts as 0, not as
  // unmasked.
  ChannelPixelMask(doc.context, &b, 20, 20, 255, 255);  // below the mask
  EXPECT_EQ(b, 0);

  // Without a working pattern the tone passes the coverage through.
  b = 0;
  ChannelPixelTone(doc.context, &b, 1, 1, 255, 200);
  EXPECT_EQ(b, 200);
  doc.AddLineTone();
  b = 0;
  ChannelPixelTone(doc.context, &b, 1, 1, 255, 200);
  EXPECT_EQ(b, 0);
  // The line pattern blocks column 1 and lets column 4 through; a blocked pixel is left as it was.
  ChannelPixelTone(doc.context, &b, 4, 1, 255, 200);
  EXPECT_EQ(b, 200);
  b = 0;
  // The stages multiply: the tone passes column 4 and the mask value of 128 then weighs the full
  // coverage, 255 × 128 / 255 = 128.
  ChannelPixelMaskTone(doc.context, &b, 4, 1, 255, 255);
  EXPECT_EQ(b, 128);

  // The gradation's colour in pixel order; its alpha weighs the coverage.
  p = 0xFF000000;
  ImagePixelGradation(doc.context, &p, 64, 0, 0x00FF00, 255);
  EXPECT_EQ(p, 0xFFFF0000u) << "red at the end, whatever colour was handed in";
  p = 0xFF000000;
  ImagePixelToneGradation(doc.context, &p, 5, 0, 0, 255);
  EXPECT_EQ(p, 0xFF000000u) << "the tone blocks column 5";
  // The pixel is still opaque black because the tone blocked the call before. Column 64 passes the
  // tone, and the mask's 128 takes red to 0x80.
  ImagePixelMaskToneGradation(doc.context, &p, 64, 0, 0, 255);
  EXPECT_EQ(p, 0xFF800000u);
}

TEST(PixelProcedures, CheckedPlotsStayInsideTheirRaster) {
  FakePaintDocument doc;
  ScopedDrawWindow window(&doc);
  TChannel channel(4, 4);
  channel.Fill(0);
  ChannelPlotChecked(&doc.context, channel, 3, 3, 255, 255);
  // Column 4 is the first one past a width of 4 and −1 the last one before it, so both ends of the
  // range are tried.
  ChannelPlotChecked(&doc.context, channel, 4, 0, 255, 255);
  ChannelPlotChecked(&doc.context, channel, -1, 0, 255, 255);
  EXPECT_EQ(channel.GetPixel(3, 3), 255);
  TMTC image(4, 4);
  image.Fill(0xFF000000);
  doc.context.SetImageWrite(BlendPixel);
  ImagePlotChecked(&doc.context, image, 0, 0, 0xFFFFFF, 255);
  ImagePlotChecked(&doc.context, image, 0, 4, 0xFFFFFF, 255);
  ImagePlotChecked(&doc.context, image, INT32_MIN, 0, 0xFFFFFF, 255);
  EXPECT_EQ(image.GetPixel(0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(image.GetPixel(0, 3), 0xFF000000u);
}

TEST(FinalWrites, MaxNeverLowersEraserClearsLightnessFollowsTheCurve) {
  uint8_t b = 0;
  ChannelMaxWrite(&b, 255, 200);
  ChannelMaxWrite(&b, 255, 100);
  EXPECT_EQ(b, 200) << "a weaker dab over a stronger one";

  uint32_t p = 0xFF336699;
  // Full coverage takes the alpha to 0 while the colour bytes stay as they were.
  AlphaErasePixel(&p, 0, 255);
  EXPECT_EQ(p, 0x00336699u);

  // An identity curve keeps the pixel within the lookup's step; exponent 2
  // darkens mid greys.
  TDrawingContext ctx;
  ctx.SetImageWrite(LightnessCurvePixel);
  p = 0xFF808080;
  ctx.WriteImage(&p, 0, 255);
  // The one-level loss comes from the table step: 128 reads entry 1027, and 1027 / 2047 × 255 =
  // 127.9, which is cut to 127 = 0x7F.
  EXPECT_EQ(p, 0xFF7F7F7Fu);
  uint32_t bare = 0xFF808080;
  LightnessCurvePixel(&bare, 0, 255);
  EXPECT_EQ(bare, 0xFF7F7F7Fu) << "the marker alone: the identity curve";
  BuildPowerTable(ctx.PowerTable(), 2.0);
  // The pixel still holds 0x7F from above: 127 reads entry 1019, and (1019 / 2047)² × 255 is about
  // 63, well under 0x50.
  ctx.WriteImage(&p, 0, 255);
  EXPECT_LT(ChannelR(p), 0x50u);
  EXPECT_EQ(ChannelA(p), 0xFFu);
  const uint32_t full = p;
  p = 0xFF808080;
  // The pixel starts again from 0x80, for which the curve gives about 64, so half coverage should
  // stop near 96, above the full result.
  ctx.WriteImage(&p, 0, 128);
  EXPECT_GT(ChannelR(p), ChannelR(full)) << "half coverage: half way";
  // Building the power table changed the first context's own storage; a shared table would make
  // this pixel come out dark as well.
  TDrawingContext other;
  other.SetImageWrite(LightnessCurvePixel);
  p = 0xFF808080;
  other.WriteImage(&p, 0, 255);
  EXPECT_EQ(p, 0xFF7F7F7Fu) << "another context keeps its own curve";
}
