#include "document/ant_draw.h"

#include "document/antpoints.h"
#include "document/paper_view.h"

namespace kp {

namespace {

struct TAntRun {
  TMTC& image;
  const CAntPoints& ants;
  TRectXYWH clip;  // clip ∩ image
  int32_t zoom, sin, cos;  // 16.16

  // The run of one edge point. Left and top edges (leading) start at the
  // point; right and bottom edges lie one pixel before it (after it below
  // zoom 1, where the point's pixel is shared with the next one). Vertical
  // boundaries (direction 0) run along the canvas y axis, horizontal ones
  // along x, both turned with the view.
  void Run(TPoint p, bool leading, int32_t direction) const {
    p.x += ants.OffsetX;
    p.y += ants.OffsetY;
    if (!PointInXYWH(clip, p)) return;
    const int32_t count = zoom < 0x10000 ? 1 : (zoom + 0xA000) >> 16;
    if (!leading) {
      const int32_t d = zoom >= 0x10000 ? 1 : -1;
      (direction == 0 ? p.x : p.y) -= d;
    }
    const int64_t sx = direction == 0 ? sin : cos;
    const int64_t sy = direction == 0 ? cos : -int64_t{sin};
    int64_t fx = int64_t{p.x} * 65536, fy = int64_t{p.y} * 65536;
    for (int32_t i = 0; i < count; ++i) {
      if (PointInXYWH(clip, p))
        *PixelAddress32(image, p.x, p.y) = 0xFF000000u | ants.PatternColor(p);
      fx += sx;
      fy += sy;
      p.x = static_cast<int32_t>((fx + 0x6000) / 65536);
      p.y = static_cast<int32_t>((fy + 0x6000) / 65536);
    }
  }

  void List(const CPointList& list, const TPaperView& view, bool leading,
            int32_t direction) const {
    const int32_t blocks = list.BlockCount();
    for (int32_t b = 0; b < blocks; ++b) {
      const TPoint* points = list.Block(b);
      const int32_t n = b == blocks - 1 ? list.LastBlockCount() : CPointList::kBlockPoints;
      for (int32_t i = 0; i < n; ++i) {
        TPoint p = points[i];
        view.CanvasToWindowInt(p);
        Run(p, leading, direction);
      }
    }
  }
};

}  // namespace

bool DrawAntPoints(TMTC& image, const CAntPoints& ants, const TPaperView& view,
                   const TRectXYWH& clip) {
  if (!ants.HasPoints() || !image.IsValid()) return false;
  TRectXYWH area = clip;
  if (!image.ClipXYWH(area)) return false;
  const TAntRun run{image, ants, area, FloatToFixed(view.ZoomRatio()),
                    FloatToFixed(view.AngleSin), FloatToFixed(view.AngleCos)};
  run.List(ants.LeftEdges, view, true, 0);
  run.List(ants.TopEdges, view, true, 1);
  run.List(ants.RightEdges, view, false, 0);
  run.List(ants.BottomEdges, view, false, 1);
  return true;
}

}  // namespace kp
