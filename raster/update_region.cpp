/*
 * Keeps a short list of clipped rectangles covering an area. UpdateRegionAdd drops, appends or
 * unites each new rectangle; its unions go through UpdateRegionMergeInto, which repeats merge
 * passes until no pair touches. Set the area before adding, because a reset region is 0 × 0.
 */
#include "raster/update_region.h"

namespace kp {

namespace {
bool Touch(const TRectLTRB& a, const TRectLTRB& b) { return RectGapSquared(a, b) == 0; }
}  // namespace

void UpdateRegionReset(TUpdateRegion& region) { region = TUpdateRegion{}; }

void UpdateRegionSetArea(TUpdateRegion& region, const TRasterSize& size) {
  UpdateRegionReset(region);
  region.Width = size.Width;
  region.Height = size.Height;
}

bool UpdateRegionAdd(TUpdateRegion& region, const TRectLTRB& rect) {
  TRectLTRB r = rect;
  if (!ClipLTRBToSize(r, {region.Width, region.Height})) return false;
  // A rect inside one already there changes nothing: that one is the first
  // it touches (no two rects touch), and merging leaves it as it is. Most
  // tiles of a used-area rebuild end here.
  for (int32_t i = 0; i < region.Count; ++i) {
    const TRectLTRB& u = region.Rects[i];
    if (u.l <= r.l && u.t <= r.t && r.r <= u.r && r.b <= u.b) return true;
  }
  const int32_t touching = UpdateRegionFindTouching(region, r);
  if (touching >= 0) return UpdateRegionMergeInto(region, touching, r);
  if (region.Count < 4) {
    region.Rects[region.Count++] = r;
    return true;
  }
  // Four rects and none touched: -1 selects the nearest, so Count never passes 4.
  return UpdateRegionMergeInto(region, -1, r);
}

int32_t UpdateRegionFindTouching(const TUpdateRegion& region, const TRectLTRB& rect) {
  for (int32_t i = 0; i < region.Count; ++i)
    if (Touch(region.Rects[i], rect)) return i;
  return -1;
}

int32_t UpdateRegionFindNearest(const TUpdateRegion& region, const TRectLTRB& rect) {
  if (region.Count <= 0) return -1;
  int32_t best = 0;
  int64_t bestGap = RectGapSquared(region.Rects[0], rect);
  int64_t bestArea = LTRBArea(region.Rects[0]);
  for (int32_t i = 1; i < region.Count; ++i) {
    const int64_t gap = RectGapSquared(region.Rects[i], rect);
    const int64_t area = LTRBArea(region.Rects[i]);
    // Gaps 9, 4, 4 with areas 50, 80, 20 pick index 2; if the areas tie as well, the lower index
    // stays.
    if (gap < bestGap || (gap == bestGap && area < bestArea)) {
      best = i;
      bestGap = gap;
      bestArea = area;
    }
  }
  return best;
}

bool UpdateRegionMergeFollowing(TUpdateRegion& region, int32_t i) {
  if (i < 0 || i >= region.Count) return false;
  for (int32_t j = i + 1; j < region.Count; ++j) {
    if (!Touch(region.Rects[i], region.Rects[j])) continue;
    MergeLTRB(region.Rects[i], region.Rects[j]);
    // Closes the hole at j and keeps the order: with Count 4 and j 1, rects 2 and 3 move to 1 and
    // 2.
    for (int32_t k = j; k + 1 < region.Count; ++k) region.Rects[k] = region.Rects[k + 1];
    region.Count -= 1;
    return true;
  }
  return false;
}

bool UpdateRegionMergePass(TUpdateRegion& region) {
  for (int32_t i = 0; i + 1 < region.Count; ++i)
    if (UpdateRegionMergeFollowing(region, i)) return true;
  return false;
}

bool UpdateRegionMergeInto(TUpdateRegion& region, int32_t i, const TRectLTRB& rect) {
  if (i < 0) {
    i = UpdateRegionFindNearest(region, rect);
    if (i < 0) {
      region.Rects[0] = rect;
      region.Count = 1;
      return true;
    }
  }
  if (i >= region.Count || i > 3) return false;
  MergeLTRB(region.Rects[i], rect);
  // A grown rect can reach ones it did not touch before, including those at lower indices, so the
  // search restarts after each merge. Every merge lowers Count by one, so at most three happen
  // before the loop ends.
  while (UpdateRegionMergePass(region)) {
  }
  return true;
}

}  // namespace kp
