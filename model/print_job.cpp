/*
 * Computes where the copies of a canvas land in printer pixels, sends them to a target and draws
 * the matching preview. PlacePrint turns settings and printer data into a placement, which
 * PrintFitsPrintableArea checks and RunPrintJob expands through PrintCopyRects into one DrawCopy
 * call per rectangle. RenderPrintPreview stands apart: it takes its rectangle in surface pixels
 * and repeats the composite itself. No state is kept between calls.
 */
#include "model/print_job.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "raster/dib.h"
#include "raster/units.h"
#include "kit/memory_graphic.h"

namespace kp {

namespace {

constexpr int32_t kMaxPrintRepeat = 25;
// Printer coordinates beyond this are no placement a page can show; the
// copies' far edges still fit an int32 at 25 repeats.
constexpr double kPrintCoordLimit = 50'000'000.0;

// At the limit the far edge is 50 million + 25 × 50 million = 1.3 billion, still below the int32
// maximum of about 2.1 billion.
bool PrintCoordFits(double v) { return std::isfinite(v) && std::fabs(v) <= kPrintCoordLimit; }

}  // namespace

int32_t PrintResolution(int32_t documentResolution) { return std::clamp(documentResolution, 72, 600); }

// The placement is written only after every check has passed; on false the caller's value is
// unchanged.
bool PlacePrint(const TPrintSettings& s, const TPrinterInfo& p, int32_t canvasWidth, int32_t canvasHeight,
                int32_t documentResolution, TPrintPlacement& placement) {
  if (canvasWidth <= 0 || canvasHeight <= 0) return false;
  if (p.PhysicalWidth <= 0 || p.PhysicalHeight <= 0 || p.DpiX <= 0 || p.DpiY <= 0) return false;
  const int32_t rx = std::clamp(s.RepeatX, 1, kMaxPrintRepeat);
  const int32_t ry = std::clamp(s.RepeatY, 1, kMaxPrintRepeat);
  const double r = PrintResolution(documentResolution);
  double width, height;
  if (s.Fit) {
    // Each copy gets an equal cell of the printable area, and the smaller factor wins. A canvas of
    // 1000 × 1000 in a cell of 2400 × 3400 has factors 2.4 and 3.4, so the height drops to 2400.
    // Equal factors already fill the cell.
    width = static_cast<double>(p.PrintableRight - p.PrintableLeft) / rx;
    height = static_cast<double>(p.PrintableBottom - p.PrintableTop) / ry;
    const double fx = width / canvasWidth, fy = height / canvasHeight;
    if (fx < fy)
      height = fx * canvasHeight;
    else if (fx > fy)
      width = fy * canvasWidth;
  } else {
    const double scale = std::isfinite(s.Scale) ? s.Scale : 1.0;
    // Pixels over resolution are inches, times the printer's dpi are printer pixels: 1500 pixels
    // at 300 dpi are 5 inches, or 3000 pixels at 600 dpi.
    width = canvasWidth * static_cast<double>(p.DpiX) * scale / r;
    height = canvasHeight * static_cast<double>(p.DpiY) * scale / r;
  }
  double x, y;
  if (s.Centre) {
    // Centres the whole block of copies on the physical paper, not on the printable area, so
    // uneven margins do not shift it.
    x = (p.PhysicalWidth - rx * width) / 2;
    y = (p.PhysicalHeight - ry * height) / 2;
  } else {
    x = ConvertUnit(kUnitMm, kUnitPixel, std::isfinite(s.PositionX) ? s.PositionX : 0.0f,
                    static_cast<float>(p.DpiX));
    y = ConvertUnit(kUnitMm, kUnitPixel, std::isfinite(s.PositionY) ? s.PositionY : 0.0f,
                    static_cast<float>(p.DpiY));
  }
  // Must come before the casts below, which are undefined for NaN and for values outside int32.
  if (!PrintCoordFits(x) || !PrintCoordFits(y) || !PrintCoordFits(width) || !PrintCoordFits(height)) return false;
  if (width < 0 || height < 0) return false;
  // floor also rounds positions left of or above the paper edge to the nearest: -2.7 becomes -3,
  // where truncation would give -2. The sizes cannot be negative here, so trunc serves them.
  placement.X0 = static_cast<int32_t>(std::floor(x + 0.5));
  placement.Y0 = static_cast<int32_t>(std::floor(y + 0.5));
  placement.W = static_cast<int32_t>(std::trunc(width + 0.5));
  placement.H = static_cast<int32_t>(std::trunc(height + 0.5));
  placement.RepeatX = rx;
  placement.RepeatY = ry;
  return true;
}

bool PrintFitsPrintableArea(const TPrintPlacement& placement, const TPrinterInfo& printer) {
  // Summed in 64 bits, as a placement not made by PlacePrint may hold larger values. The edges are
  // exclusive, so a copy ending exactly at PrintableRight fits.
  const int64_t right = int64_t(placement.X0) + int64_t(placement.RepeatX) * placement.W;
  const int64_t bottom = int64_t(placement.Y0) + int64_t(placement.RepeatY) * placement.H;
  return placement.X0 >= printer.PrintableLeft && placement.Y0 >= printer.PrintableTop &&
         right <= printer.PrintableRight && bottom <= printer.PrintableBottom;
}

std::vector<TRectXYWH> PrintCopyRects(const TPrintPlacement& placement) {
  std::vector<TRectXYWH> rects;
  if (placement.RepeatX <= 0 || placement.RepeatY <= 0) return rects;
  rects.reserve(static_cast<size_t>(placement.RepeatX) * placement.RepeatY);
  for (int32_t row = placement.RepeatY - 1; row >= 0; --row)
    for (int32_t column = placement.RepeatX - 1; column >= 0; --column)
      rects.push_back({placement.X0 + column * placement.W, placement.Y0 + row * placement.H, placement.W,
                       placement.H});
  return rects;
}

bool RunPrintJob(const TPrintPlacement& placement, IPrintTarget& target) {
  bool begun = false;
  try {
    // Built before the job starts, so running out of memory here leaves no open job behind.
    const std::vector<TRectXYWH> rects = PrintCopyRects(placement);
    begun = target.BeginJob();
    if (!begun) return false;
    for (const TRectXYWH& rect : rects)
      if (!target.DrawCopy(rect)) {
        target.AbortJob();
        return false;
      }
    const bool ended = target.EndJob();
    // Once EndJob has returned, the job is over even if it reports false, and must not be aborted.
    // If EndJob throws, begun is still true and the handler aborts.
    begun = false;
    return ended;
  } catch (...) {
    if (begun) {
      // An exception from the abort itself is swallowed, so the caller sees a plain false.
      try {
        target.AbortJob();
      } catch (...) {
      }
    }
    return false;
  }
}

void RenderPrintPreview(const TMTC& composite, TMemoryGraphic& surface, int32_t samples, int32_t rx, int32_t ry,
                        const TRectLTRB& image) {
  const int32_t cw = composite.Width, ch = composite.Height;
  if (cw <= 0 || ch <= 0 || !surface.IsValid()) return;
  const int32_t rw = image.r - image.l, rh = image.b - image.t;
  if (rw <= 0 || rh <= 0) return;
  // Only the part on the surface is drawn, but the sample positions below still count from image.l
  // and image.t, so clipping does not shift the picture.
  const int32_t x0 = std::max(0, image.l), x1 = std::min(surface.Width(), image.r);
  const int32_t y0 = std::max(0, image.t), y1 = std::min(surface.Height(), image.b);
  if (x0 >= x1 || y0 >= y1) return;
  const int32_t n = std::clamp(samples, 1, 16);
  rx = std::clamp(rx, 1, kMaxPrintRepeat);
  ry = std::clamp(ry, 1, kMaxPrintRepeat);
  // Source pixels per preview pixel over all repeats: a composite 1000 wide, repeated twice across
  // 100 pixels, steps by 20. Pixel 50 then reads 1000 % 1000 = 0, the start of the second copy.
  const double sx = static_cast<double>(cw) * rx / rw, sy = static_cast<double>(ch) * ry / rh;
  const double step = 1.0 / n;
  // The source of each sample, repeated by the modulo: one table per axis.
  auto sourceOf = [](double v, int32_t size) {
    const int64_t at = static_cast<int64_t>(v);
    const int64_t m = at % size;
    return static_cast<int32_t>(m < 0 ? m + size : m);
  };
  const int32_t columns = x1 - x0, rows = y1 - y0;
  std::vector<int32_t> sourceColumn(static_cast<size_t>(columns) * n);
  for (int32_t x = 0; x < columns; ++x)
    for (int32_t j = 0; j < n; ++j)
      sourceColumn[static_cast<size_t>(x) * n + j] = sourceOf((j * step + (x + x0 - image.l)) * sx + 0.5, cw);
  std::vector<const uint32_t*> sourceRow(static_cast<size_t>(rows) * n);
  for (int32_t y = 0; y < rows; ++y)
    for (int32_t i = 0; i < n; ++i)
      sourceRow[static_cast<size_t>(y) * n + i] = static_cast<const uint32_t*>(
          composite.PixelAddress(0, sourceOf((i * step + (y + y0 - image.t)) * sy + 0.5, ch)));
  const int32_t* const columnTable = sourceColumn.data();
  if (n == 1) {
    for (int32_t y = 0; y < rows; ++y) {
      const uint32_t* src = sourceRow[static_cast<size_t>(y)];
      uint32_t* out = surface.PixelAddress(x0, y + y0);
      for (int32_t x = 0; x < columns; ++x) out[x] = src[columnTable[x]] | 0xFF000000u;
    }
    return;
  }
  // The channel sums cannot overflow: 16 × 16 samples of 255 make 65280. The division rounds down,
  // so 255, 255, 255 and 254 give 254.
  const uint32_t count = static_cast<uint32_t>(n) * n;
  for (int32_t y = 0; y < rows; ++y) {
    const uint32_t* const* srcRows = &sourceRow[static_cast<size_t>(y) * n];
    uint32_t* out = surface.PixelAddress(x0, y + y0);
    for (int32_t x = 0; x < columns; ++x) {
      const int32_t* cols = columnTable + static_cast<size_t>(x) * n;
      uint32_t r = 0, g = 0, b = 0;
      for (int32_t i = 0; i < n; ++i) {
        const uint32_t* src = srcRows[i];
        for (int32_t j = 0; j < n; ++j) {
          const uint32_t c = src[cols[j]];
          r += (c >> 16) & 0xFF;
          g += (c >> 8) & 0xFF;
          b += c & 0xFF;
        }
      }
      out[x] = 0xFF000000u | ((r / count) << 16) | ((g / count) << 8) | (b / count);
    }
  }
}

}  // namespace kp
