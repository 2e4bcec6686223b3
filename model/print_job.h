// Printing a document without a window system: where the copies of the
// composite go on the paper (printer pixels, from the paper's physical
// edge), the job that draws them on a print target, and the preview's
// supersampled rendering of the repeated document.
#pragma once

#include <cstdint>
#include <vector>

#include "raster/geometry.h"
#include "model/print_layout.h"

namespace kp {

class TMTC;
class TMemoryGraphic;

// The document's resolution as printing takes it: 72..600 dpi.
int32_t PrintResolution(int32_t documentResolution);

// One copy's place and the repetition, in printer pixels.
struct TPrintPlacement {
  int32_t X0 = 0, Y0 = 0;  // the first (top-left) copy's corner
  int32_t W = 0, H = 0;    // one copy's size
  int32_t RepeatX = 1, RepeatY = 1;
  friend bool operator==(const TPrintPlacement&, const TPrintPlacement&) = default;
};

// Places the canvas on the paper by the settings: its natural size at the
// clamped resolution times the scale, or fitted into the printable area;
// centred on the paper or at the settings' millimetres. False for an empty
// canvas, a printer without paper or resolution, or a placement no printer
// coordinate can hold. The repeat counts are taken as 1..25.
bool PlacePrint(const TPrintSettings& settings, const TPrinterInfo& printer, int32_t canvasWidth,
                int32_t canvasHeight, int32_t documentResolution, TPrintPlacement& placement);

// Whether all copies lie inside the printer's printable area; what lies
// outside it is not printed.
bool PrintFitsPrintableArea(const TPrintPlacement& placement, const TPrinterInfo& printer);

// The copies' rectangles in the order they print: rows from the bottom one
// up, and in each row columns from the right one leftwards.
std::vector<TRectXYWH> PrintCopyRects(const TPrintPlacement& placement);

// Where a job draws: the printer, a PDF file, a test's recorder.
class IPrintTarget {
 public:
  virtual ~IPrintTarget() = default;
  // The job starts; false when it cannot.
  virtual bool BeginJob() = 0;
  // The whole composite scaled into the rectangle; false (or an exception)
  // fails the job.
  virtual bool DrawCopy(const TRectXYWH& rect) = 0;
  // The job ends well; false when the output could not be finished.
  virtual bool EndJob() = 0;
  // The job is dropped: nothing of it is output.
  virtual void AbortJob() = 0;
};

// Draws every copy on the target, bottom-right first. Any step that fails
// or throws aborts the job: false.
bool RunPrintJob(const TPrintPlacement& placement, IPrintTarget& target);

// Draws the composite, repeated rx × ry times, into the part of the image
// rectangle that lies on the surface, each pixel the mean of n × n samples
// (integer mean, alpha 255). Nothing for an empty composite, rectangle or
// surface.
void RenderPrintPreview(const TMTC& composite, TMemoryGraphic& surface, int32_t samples, int32_t rx,
                        int32_t ry, const TRectLTRB& image);

}  // namespace kp
