/*
 * Fills the context of one filter run from a layer, its mask, a work image and a backup, and holds
 * the check that refuses a context whose rectangles or rasters do not fit together. The builders
 * mostly collect borrowed pointers, so those objects must outlive the context. A builder can
 * return true for a context the check then refuses, so the check has to run before a pixel is
 * touched. While a run goes on, its rows report through the progress helpers, which pass quietly
 * when no progress is set.
 */
#include "filters/context.h"

#include <algorithm>
#include <climits>
#include <new>

#include "document/flow_image.h"
#include "document/layer.h"
#include "document/mask.h"
#include "raster/out_of_memory.h"

namespace kp {

int32_t MaskCoverage(const CMaskData* mask, const TPoint& origin, int32_t x, int32_t y) {
  if (!mask) return 0;
  // Block position minus origin is the canvas position: with the origin at x = 10, block column 25
  // asks for canvas column 15.
  const int32_t v = mask->ValueAtCanvas(SubWrap(x, origin.x), SubWrap(y, origin.y));
  return v < 0 ? 0 : v;
}

int32_t FullCoverage(const CMaskData*, const TPoint&, int32_t, int32_t) { return 255; }

namespace {

// A reversed rectangle counts as empty too.
bool HasArea(const TRectLTRB& r) { return r.r > r.l && r.b > r.t; }

bool Inside(const TRectLTRB& inner, const TRectLTRB& outer) {
  return inner.l >= outer.l && inner.t >= outer.t && inner.r <= outer.r && inner.b <= outer.b;
}

bool Covers(const CDibCore* raster, const CBlockVMTC& block) {
  return CDibCore::IsReady(raster) && raster->Width >= block.Width() && raster->Height >= block.Height();
}

}  // namespace

bool CheckFltContext(const SFltContext& c) {
  if (!c.Pixels || !c.Pixels->IsValid() || !c.Mask || !c.Backup || !c.Source || !c.Channel || !c.Coverage)
    return false;
  if (!HasArea(c.AffectedRect) || !HasArea(c.WorkRect)) return false;
  const TRectLTRB block{0, 0, c.Pixels->Width(), c.Pixels->Height()};
  // The backup's extent in block coordinates: 100 columns placed at x = 40 cover 40 up to, not
  // including, 140.
  const TRectLTRB backup{c.BackupAt.x, c.BackupAt.y, c.BackupAt.x + c.Backup->Width(),
                         c.BackupAt.y + c.Backup->Height()};
  return Inside(c.WorkRect, c.AffectedRect) && Inside(c.AffectedRect, block) && Inside(c.AffectedRect, backup) &&
         Covers(c.Source, *c.Pixels) && Covers(c.Channel, *c.Pixels);
}

bool BuildFltContext(SFltContext& c, CLayerData& layer, const CMaskData* mask, TFlowImage& work,
                     const CBlockVMTC* backup, const TRectLTRB& affected, const TRectLTRB* clip) {
  if (!layer.Pixels || !mask || !backup) return false;
  // The routine may read its source anywhere in the block: its tiles are
  // made now, from the layer's pixels before the routine writes any.
  work.Image.Touch({0, 0, layer.Pixels->Width(), layer.Pixels->Height()});
  return BuildFltContextPrepared(c, layer, mask, work, backup, {0, 0}, affected, clip);
}

bool BuildFltContextPrepared(SFltContext& c, CLayerData& layer, const CMaskData* mask, TFlowImage& work,
                             const CBlockVMTC* backup, TPoint backupAt, const TRectLTRB& affected,
                             const TRectLTRB* clip) {
  if (!layer.Pixels || !mask || !backup) return false;
  c.Pixels = layer.Pixels.get();
  c.BlendRow = layer.BlendRow();
  c.Origin = {layer.WindowX, layer.WindowY};
  c.KeepAlpha = layer.ProtectAlpha != 0;
  c.Mask = mask;
  c.AffectedRect = affected;
  c.Backup = backup;
  c.BackupAt = backupAt;
  c.Source = &work.Image;
  // Drops the view of an earlier fill, so a reused context keeps none when the new work image is
  // too small to get one.
  c.SourceView.reset();
  // A work image that does not cover the block is left for CheckFltContext
  // to refuse.
  if (work.Image.IsValid() && work.Image.Width >= layer.Pixels->Width() &&
      work.Image.Height >= layer.Pixels->Height()) {
    // The view is given the work image's own bits and row offsets, only with the block's size.
    if (!TryAllocate([&] {
          auto view = std::make_shared<TMTC>();
          view->AttachView(layer.Pixels->Width(), layer.Pixels->Height(), work.Image.Bits,
                           work.Image.RowOffsets);
          c.SourceView = std::move(view);
          c.Source = c.SourceView.get();
        }))
      return false;
  }
  c.Channel = &work.Channel;
  c.WorkRect = affected;
  // An empty work rectangle makes the check fail.
  if (clip && !IntersectLTRB(c.WorkRect, *clip)) c.WorkRect = {};
  c.Coverage = mask->HasMask() ? MaskCoverage : FullCoverage;
  return true;
}

bool StepFltRow(const SFltContext& c) {
  if (!c.Progress) return true;
  c.Progress->StepBy(1);
  return !c.Progress->CancelRequested();
}

void SetFltPasses(const SFltContext& c, int32_t passes) {
  if (!c.Progress) return;
  const int64_t rows = int64_t{c.WorkRect.b} - c.WorkRect.t;
  // Multiplied in 64 bits and held within 1 .. INT32_MAX: 300 rows in 3 passes give 900.
  c.Progress->SetMaximum(static_cast<int>(std::clamp<int64_t>(rows * std::max(passes, 1), 1, INT32_MAX)));
}

}  // namespace kp
