// Compositing of a tiled layer onto a flat raster or into another tiled
// image, and the merge of one layer into another. An unallocated tile costs
// one routine call on its Uniform (over a whole unallocated destination
// tile) or one rectangle fill.
#include "raster/blockvmtc.h"
#include "raster/host.h"

namespace kp {

namespace {

bool IsTransparent(const TBlockTile& tile) { return !tile.Allocated && ChannelA(tile.Uniform) == 0; }

}  // namespace

// ---- onto a flat raster ----------------------------------------------------------------

bool CBlockVMTC::CompositeLayerTo(TMTC& flat, const TLayerBlendParams& layer, TPoint point,
                                  const TRectXYWH& rect, bool freshDither) const {
  if (layer.Density == 0) return false;
  if (!flat.IsValid()) return true;
  PixelRoutine routine = BlendModeInfo(layer.BlendRow).LayerOp;
  if (layer.Dither) {
    TRandomGen generator = layer.Random;
    if (freshDither) InitRandom(generator, Clock().Milliseconds(), 0, 255);
    SetRandomOp(routine, generator, static_cast<uint8_t>(layer.DitherDensity));
    routine = RandomThresholdOp;
  }
  // The used rectangles never touch, so no flat pixel is drawn twice.
  for (int32_t i = 0; i < usedArea_.Count; ++i) {
    TPoint at = point;
    TRectXYWH r = rect;
    if (!ClipToUsedRect(i, at, r)) continue;
    ForEachPieceToFlat(flat, at, r, [&](const TBlockTile& tile, const TRectXYWH& piece, TPoint to) {
      if (IsTransparent(tile)) return;
      if (tile.Allocated)
        ViewOf(tile).CombineRectOntoUnclipped(flat, to, Local(piece), layer.Density, routine);
      else
        flat.ApplyRectUnclipped({to.x, to.y, piece.w, piece.h}, tile.Uniform, layer.Density, routine);
    });
  }
  return true;
}

bool CBlockVMTC::CombineLayerTo(TMTC& flat, const TLayerBlendParams& layer, const TRectXYWH& rect,
                                TPoint point) const {
  if (!flat.IsValid()) return false;
  const TBlendRowProcs procs = BlendRowProcs(layer.BlendRow);
  return ForEachPieceToFlat(flat, point, rect,
                            [&](const TBlockTile& tile, const TRectXYWH& piece, TPoint to) {
    if (IsTransparent(tile)) return;
    if (tile.Allocated)
      ViewOf(tile).CombineRectOntoUnclipped(flat, to, Local(piece), layer.Density, procs.PieceOp);
    else
      flat.ApplyRectUnclipped({to.x, to.y, piece.w, piece.h}, tile.Uniform, layer.Density,
                              procs.UniformOp);
  });
}

bool CBlockVMTC::MergeRectToFlat(TMTC& flat, TPoint point, PixelRoutine routine, int32_t opacity,
                                 int32_t alphaScale, const TRectXYWH& rect) const {
  if (!flat.IsValid()) return false;
  return ForEachPieceToFlat(flat, point, rect,
                            [&](const TBlockTile& tile, const TRectXYWH& piece, TPoint to) {
    if (tile.Allocated)
      TMTC::CombineRectScaled(flat, ViewOf(tile), to, routine, opacity, alphaScale, Local(piece));
    else
      TMTC::FillRectScaled(flat, {to.x, to.y, piece.w, piece.h}, tile.Uniform, routine, opacity,
                           alphaScale);
  });
}

bool CBlockVMTC::MergeRectToFlatByRecord(TMTC& flat, TPoint point, const TBlendOpRecord& record,
                                         int32_t opacity, int32_t alphaScale,
                                         const TRectXYWH& rect) const {
  if (!flat.IsValid()) return false;
  bool any = false;
  for (int32_t i = 0; i < usedArea_.Count; ++i) {
    TPoint at = point;
    TRectXYWH r = rect;
    if (!ClipToUsedRect(i, at, r)) continue;
    any |= ForEachPieceToFlat(flat, at, r,
                              [&](const TBlockTile& tile, const TRectXYWH& piece, TPoint to) {
      if (tile.Allocated)
        TMTC::CombineRectByRecord(flat, ViewOf(tile), to, record, opacity, alphaScale, Local(piece));
      else
        TMTC::FillRectByRecord(flat, {to.x, to.y, piece.w, piece.h}, tile.Uniform, record, opacity,
                               alphaScale);
    });
  }
  return any;
}

// ---- into a tiled image ----------------------------------------------------------------

bool CBlockVMTC::CompositeRectFrom(const CBlockVMTC& other, const TLayerBlendParams& layer,
                                   const TRectXYWH& rect, TPoint point) {
  const PixelRoutine routine = BlendModeInfo(layer.BlendRow).LayerOp;
  const int32_t density = layer.Density;
  return ForEachPiecePair(other, point, rect,
                          [&](TBlockTile& dst, const TBlockTile& src, TPoint at,
                              const TRectXYWH& piece) {
    if (IsTransparent(src)) return;
    const TRectXYWH target{at.x, at.y, piece.w, piece.h};
    if (src.Allocated) {
      if (AllocTile(dst))
        ViewOf(src).CombineRectOntoUnclipped(ViewOf(dst), Local(at), Local(piece), density, routine);
    } else if (!dst.Allocated && RectCoversTile(dst, target)) {
      routine(&dst.Uniform, src.Uniform, density);
    } else if (AllocTile(dst)) {
      ViewOf(dst).ApplyRectUnclipped(Local(target), src.Uniform, density, routine);
    }
  });
}

namespace {

// The two merge forms differ only in how a rect and a single pixel are
// combined; Merge walks the pieces for both.
struct TRoutineMerge {
  PixelRoutine routine;
  bool Rect(TMTC& d, const TMTC& s, TPoint p, int32_t o, int32_t a, const TRectXYWH& r) const {
    return TMTC::CombineRectScaled(d, s, p, routine, o, a, r);
  }
  bool Fill(TMTC& d, const TRectXYWH& r, uint32_t c, int32_t o, int32_t a) const {
    return TMTC::FillRectScaled(d, r, c, routine, o, a);
  }
  void Pixel(uint32_t* p, uint32_t c, int32_t o) const { routine(p, c, o); }
};

struct TRecordMerge {
  const TBlendOpRecord& record;
  bool Rect(TMTC& d, const TMTC& s, TPoint p, int32_t o, int32_t a, const TRectXYWH& r) const {
    return TMTC::CombineRectByRecord(d, s, p, record, o, a, r);
  }
  bool Fill(TMTC& d, const TRectXYWH& r, uint32_t c, int32_t o, int32_t a) const {
    return TMTC::FillRectByRecord(d, r, c, record, o, a);
  }
  void Pixel(uint32_t* p, uint32_t c, int32_t o) const { BlendRecordPixel(p, c, o, record); }
};

template <class Merge>
bool MergePieces(CBlockVMTC& self, const CBlockVMTC& other, TPoint point, const Merge& merge,
                        int32_t opacity, int32_t alphaScale, const TRectXYWH& rect) {
  constexpr int32_t kMask = kLayerTileSize - 1;
  auto local = [](const TRectXYWH& r) { return TRectXYWH{r.x & kMask, r.y & kMask, r.w, r.h}; };
  return self.ForEachPiecePair(other, point, rect,
                               [&](TBlockTile& dst, const TBlockTile& src, TPoint at,
                                   const TRectXYWH& piece) {
    const TRectXYWH target{at.x, at.y, piece.w, piece.h};
    if (src.Allocated) {
      if (self.AllocTile(dst))
        merge.Rect(CBlockVMTC::ViewOf(dst), CBlockVMTC::ViewOf(src), {at.x & kMask, at.y & kMask},
                   opacity, alphaScale, local(piece));
    } else if (!dst.Allocated && RectCoversTile(dst, target)) {
      // As the rect forms, an opacity of 0 leaves the tile alone (its alpha
      // is not scaled either), so the result does not depend on whether
      // the destination tile has memory.
      if (opacity == 0) return;
      dst.Uniform = (dst.Uniform & 0x00FFFFFFu) |
                    (static_cast<uint32_t>(MulTab(ChannelA(dst.Uniform), alphaScale & 0xFF)) << 24);
      merge.Pixel(&dst.Uniform, src.Uniform, opacity);
    } else if (self.AllocTile(dst)) {
      merge.Fill(CBlockVMTC::ViewOf(dst), local(target), src.Uniform, opacity, alphaScale);
    }
  });
}

}  // namespace

bool CBlockVMTC::MergeRectFrom(const CBlockVMTC& other, TPoint point, PixelRoutine routine,
                               int32_t opacity, int32_t alphaScale, const TRectXYWH& rect) {
  return MergePieces(*this, other, point, TRoutineMerge{routine}, opacity, alphaScale, rect);
}

bool CBlockVMTC::MergeRectFromByRecord(const CBlockVMTC& other, TPoint point,
                                       const TBlendOpRecord& record, int32_t opacity,
                                       int32_t alphaScale, const TRectXYWH& rect) {
  return MergePieces(*this, other, point, TRecordMerge{record}, opacity, alphaScale, rect);
}

bool CBlockVMTC::CombineLayerInto(CBlockVMTC& destination, const TLayerBlendParams& layer,
                                  const TRectXYWH& rect, TPoint point) const {
  const TBlendRowProcs procs = BlendRowProcs(layer.BlendRow);
  const int32_t density = layer.Density;
  return destination.ForEachPiecePair(*this, point, rect,
                                      [&](TBlockTile& dst, const TBlockTile& src, TPoint at,
                                          const TRectXYWH& piece) {
    if (IsTransparent(src)) return;
    const TRectXYWH target{at.x, at.y, piece.w, piece.h};
    if (!src.Allocated && !dst.Allocated && RectCoversTile(dst, target)) {
      procs.UniformOp(&dst.Uniform, src.Uniform, density);
      dst.Uniform |= 0xFF000000u;
      return;
    }
    if (!destination.AllocTile(dst)) return;
    TVMTC& view = ViewOf(dst);
    if (src.Allocated)
      ViewOf(src).CombineRectOntoUnclipped(view, Local(at), Local(piece), density, procs.PieceOp);
    else
      view.ApplyRectUnclipped(Local(target), src.Uniform, density, procs.UniformOp);
    view.SetAlphaRect(Local(target), 255);
  });
}

}  // namespace kp
