// TUpdateRegion: a changed or used area of a raster described by at most
// four rectangles. Rectangles are clipped to the area as they are added; a
// rectangle that touches one already there (overlapping or sharing an edge
// or a corner) is merged into it, a fifth one into the nearest, and merged
// rectangles that now touch others are merged again, so that the region
// always holds at most four rectangles of which no two touch.
#pragma once

#include <cstdint>

#include "raster/geometry.h"

namespace kp {

struct TUpdateRegion {
  int32_t Width = 0, Height = 0;  // the area rectangles are clipped to
  int32_t Count = 0;              // 0..4
  TRectLTRB Rects[4] = {};        // entries from Count on mean nothing
};

void UpdateRegionReset(TUpdateRegion& region);
// Reset, then the area from the size.
void UpdateRegionSetArea(TUpdateRegion& region, const TRasterSize& size);
// False when the rect lies wholly outside the area (the region unchanged).
bool UpdateRegionAdd(TUpdateRegion& region, const TRectLTRB& rect);
// First rect that touches rect; −1 when none.
int32_t UpdateRegionFindTouching(const TUpdateRegion& region, const TRectLTRB& rect);
// The rect closest to rect, ties going to the smaller one; −1 when empty.
int32_t UpdateRegionFindNearest(const TUpdateRegion& region, const TRectLTRB& rect);
// Merges into rect i the first later rect that touches it (removing that
// one); reports whether it merged.
bool UpdateRegionMergeFollowing(TUpdateRegion& region, int32_t i);
// UpdateRegionMergeFollowing for each rect until one merges.
bool UpdateRegionMergePass(TUpdateRegion& region);
// Unites rect with rect i (i < 0: the nearest; an empty region becomes rect
// alone), then merges until no two rects touch. False for an index that
// names no rect.
bool UpdateRegionMergeInto(TUpdateRegion& region, int32_t i, const TRectLTRB& rect);

}  // namespace kp
