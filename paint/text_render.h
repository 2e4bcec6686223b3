// Text layout: a whole multi-line text into an 8-bit channel, horizontally
// or in vertical columns, as coverage (0..255). The text tool renders into
// the document's work channel, which the document paints in the stroke
// colour or makes a mask; text events replay through the same routine.
#pragma once

#include <cstdint>
#include <string_view>

#include "paint/font.h"
#include "raster/dib.h"
#include "raster/geometry.h"

namespace kp {

struct TRenderTextParams {
  void* Owner = nullptr;          // the document window; handed to the glyphs only
  TFont Font;
  // The text's bytes in the build's code page, double-byte characters in
  // it; a zero byte ends it. CR LF starts a new line.
  std::string_view Text;
  TChannel* Target = nullptr;     // cleared, then drawn into
  int32_t X = 0, Y = 0;           // left end of the first baseline, or the top of the
                                  // first (rightmost) column of a vertical face
  int32_t Spacing = 0;            // extra pixels between characters
  int32_t Leading = 0;            // extra pixels between lines
  TLogFontRecord LogFont;         // out: the font's record, for the event
  TRectXYWH Result;               // out: bounds of the drawn glyph areas
};

// Lays the text out and composites each glyph into the target: the number
// of glyphs drawn, or −1 (target untouched) when the face or its metrics
// cannot be had or there is no target. A glyph without ink advances the pen
// without being counted; so does one that falls wholly outside the target.
int32_t RenderText(TRenderTextParams& params);

}  // namespace kp
