// The per-pixel context of one filter application, its coverage routines,
// the check every routine and driver makes first, and a plain builder.
//
// A pixel routine receives a context, its parameter record and the record's
// size. It visits the work rectangle row by row, top to bottom, each row
// left to right, skips pixels of coverage 0 and blends its new colour into
// the layer pixel with the coverage as opacity (the drivers of
// filters/drivers.h do that walk). All rectangles are in block coordinates
// of the layer's pixel block (left, top, right, bottom; right and bottom
// exclusive); canvas = block − origin.
//
// Replay depends on a routine's exact arithmetic: single precision where
// the parameters are single, extended where they say so, no contraction of
// multiply-adds (the folder builds with -ffp-contract=off), float to
// integer only through the saturating helpers of raster/geometry.h.
#pragma once

#include <cstdint>
#include <memory>

#include "raster/blendmodes.h"
#include "raster/blockvmtc.h"
#include "raster/dib.h"
#include "raster/geometry.h"
#include "raster/host.h"
#include "raster/work_progress.h"

namespace kp {

class CLayerData;
class CMaskData;
class TFlowImage;

// The random generator of one filter run: one 32-bit state, seeded from
// the parameter record before the first draw, so a run draws the same
// numbers wherever and however often it is repeated.
struct TSharedRandom {
  uint32_t State = 0;

  void Seed(uint32_t seed) { State = seed; }
  // state × 134775813 + 1, then the high 32 bits of state × n: 0 .. n − 1.
  uint32_t NextRandomBelow(uint32_t n) {
    State = State * 134775813u + 1u;
    return static_cast<uint32_t>((static_cast<uint64_t>(State) * n) >> 32);
  }
  // The state after count more draws, in O(log count): the step is an
  // affine map modulo 2^32, so count steps are one affine map, found by
  // squaring.
  void Skip(uint64_t count) {
    uint32_t mul = 1, add = 0, stepMul = 134775813u, stepAdd = 1u;
    for (; count != 0; count >>= 1) {
      if (count & 1) {
        mul *= stepMul;
        add = add * stepMul + stepAdd;
      }
      stepAdd = stepAdd * stepMul + stepAdd;
      stepMul *= stepMul;
    }
    State = State * mul + add;
  }
};

// The weight 0..255 with which a filtered colour replaces the old one at
// block pixel (x, y).
using TCoverageFunc = int32_t (*)(const CMaskData* mask, const TPoint& origin, int32_t x, int32_t y);

// The mask's value at the pixel's canvas position (0 outside the channel).
int32_t MaskCoverage(const CMaskData* mask, const TPoint& origin, int32_t x, int32_t y);
// Always 255 (a document without a selection).
int32_t FullCoverage(const CMaskData* mask, const TPoint& origin, int32_t x, int32_t y);

struct SFltContext {
  CBlockVMTC* Pixels = nullptr;  // the layer's pixel block; the result is written here
  TBlendRow BlendRow = TBlendRow::brStandard;  // the layer's blend mode
  TPoint Origin;                 // block position of the canvas origin
  bool KeepAlpha = false;        // the layer's protect-transparency flag
  const CMaskData* Mask = nullptr;
  TRectLTRB AffectedRect;        // the part of the block the filter may change
  // The layer's pixels as they were before the run, at least over the
  // affected rectangle; its pixel (0, 0) lies at block position BackupAt.
  const CBlockVMTC* Backup = nullptr;
  TPoint BackupAt;
  // The work image: the unfiltered pixels, block coordinates. It is seen
  // through a view of the block's size: the work image may be larger (it
  // only grows, and keeps whatever a larger block left beyond this one),
  // and what lies there depends on the document's past, never on the layer.
  // Reads beyond the block clamp, wrap or fall back as at the edge of a
  // work image of the block's size.
  const TMTC* Source = nullptr;
  std::shared_ptr<const TMTC> SourceView;  // what Source points at
  TChannel* Channel = nullptr;   // the work image's 8-bit channel
  TRectLTRB WorkRect;            // the part to process now
  TCoverageFunc Coverage = nullptr;
  // The run's progress: stepped once per row of each pass and asked once
  // per row (on every thread of a threaded pass) whether to stop; when it
  // says so, the routine stops and returns false (the run object then
  // restores the layer). Previews, playback and most tests pass none.
  TWorkProgress* Progress = nullptr;
  TSharedRandom Random;

  int32_t CoverageAt(int32_t x, int32_t y) const { return Coverage(Mask, Origin, x, y); }
};

// True when the pixels, mask, backup, source, channel and coverage are set
// and both rectangles have area. Besides, the rectangles must nest (work in
// affected in the block), the backup must cover the affected rectangle and
// the source and the channel the block, so that no routine reads or writes
// outside them.
bool CheckFltContext(const SFltContext& context);

// Fills a context for the layer: its pixels, blend row, canvas window and
// protect-transparency flag, the mask (coverage by the mask when it has a
// channel, else full), the work image and its channel, the backup (of the
// whole block) and the affected rectangle; work rectangle = affected ∩ clip
// (empty when they do not meet). Every tile of the work image over the
// block is made, so that the routine may read it anywhere. False when the
// layer has no pixels or the mask or backup is missing; the context may
// still fail CheckFltContext (an empty work rectangle, a work image too
// small).
bool BuildFltContext(SFltContext& context, CLayerData& layer, const CMaskData* mask, TFlowImage& work,
                     const CBlockVMTC* backup, const TRectLTRB& affected, const TRectLTRB* clip);
// The same for a caller that made the work image hold the layer's pixels
// wherever the routine reads (no tile is made here) and whose backup lies
// at backupAt.
bool BuildFltContextPrepared(SFltContext& context, CLayerData& layer, const CMaskData* mask, TFlowImage& work,
                             const CBlockVMTC* backup, TPoint backupAt, const TRectLTRB& affected,
                             const TRectLTRB* clip);

// After a row (any thread): steps the context's progress; false when
// cancel was asked.
bool StepFltRow(const SFltContext& context);
// Whether the person asked to stop the run (any thread; false without a
// progress).
inline bool FltCancelAsked(const SFltContext& context) {
  return context.Progress && context.Progress->CancelRequested();
}
// Whether a stop was asked for already; asks nothing.
inline bool FltCancelled(const SFltContext& context) {
  return context.Progress && context.Progress->Cancelled();
}
// A routine whose passes before its walk step rows too: the progress counts
// passes × the work rectangle's rows.
void SetFltPasses(const SFltContext& context, int32_t passes);

// A filter's pixel routine: the context, the parameter record (the record
// struct of filters/params.h or the filter's own whose kSize equals size;
// null for size 0) and its size.
using TFltRoutine = bool (*)(SFltContext& context, const void* params, int32_t size);

}  // namespace kp
