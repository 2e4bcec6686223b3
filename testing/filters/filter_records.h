// The records a scripted filter dialog answers with in the filter and
// replay tests: one for every filter whose dialog gives one, each chosen to
// change pixels (the gradient map's stops are the caller's).
#pragma once

#include "filters/params.h"
#include "testing/filters/filter_document.h"

namespace kp::testing {

inline void ScriptChangingFilterRecords(ScriptedFilterUi& ui) {
  SFltContrast contrast;
  contrast.Brightness = 30;
  contrast.Contrast = 40;
  contrast.Linear = 1;
  ui.records[62] = BytesOf(contrast);
  SFltGamma gamma;
  gamma.Red = 1.5f;
  gamma.Green = 0.8f;
  gamma.Blue = 1.2f;
  ui.records[24] = BytesOf(gamma);
  SFltHLS hls;
  hls.Hue = 40;
  hls.Saturation = 20;
  hls.Lightness = -10;
  hls.Linear = 1;
  ui.records[61] = BytesOf(hls);
  SFltLevels levels;
  levels.InputMin[0] = 20;
  levels.Midpoint[0] = 130;
  levels.OutputMax[2] = 200;
  levels.Linear = 1;
  ui.records[60] = BytesOf(levels);
  SFltPoster poster;
  poster.Levels = 4;
  ui.records[27] = BytesOf(poster);
  SFltThreshold threshold;
  ui.records[49] = BytesOf(threshold);
  SFltBlurZoom zoom;
  zoom.Amount = 10;
  ui.records[66] = BytesOf(zoom);
  SFltBlurMove move;
  move.Distance = 5;
  move.Angle = 150;
  ui.records[4] = BytesOf(move);
  SFltGauss gauss;
  gauss.Radius = 2;
  ui.records[67] = BytesOf(gauss);
  SFltNoise noise;
  noise.Amount = 60;
  noise.Seed = 1234;
  ui.records[25] = BytesOf(noise);
  SFltHalftone halftone;
  halftone.Dot = 6;
  halftone.GreenAngle = 30;
  ui.records[48] = BytesOf(halftone);
  SFltMosaic mosaic;
  mosaic.Cell = 4;
  ui.records[26] = BytesOf(mosaic);
  SFltMedian median;
  median.Radius = 2;
  ui.records[86] = BytesOf(median);
  SFltSharpCustom custom;
  custom.Amount = 0.5f;
  ui.records[14] = BytesOf(custom);
}

}  // namespace kp::testing
