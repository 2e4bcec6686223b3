// The commands of coverage: the seed fills' sampling, the bucket fill and the
// magic wand, the coverage they paint or select, the committed text and the
// colour range.
#include "document/commands/coverage.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>
#include <optional>

#include "document/canvas_math.h"
#include "document/command_report.h"
#include "document/commands/fill_steps.h"
#include "document/commands/layer_transform.h"
#include "document/commands/mask_record.h"
#include "document/commands/selection.h"
#include "document/document_texts.h"
#include "document/flow_image.h"
#include "document/layer.h"
#include "document/layer_geometry.h"
#include "document/layermngr.h"
#include "document/mask.h"
#include "document/maskmngr.h"
#include "document/paper.h"
#include "document/replay_objects.h"
#include "document/stroke_in_hand.h"
#include "document/undo_kinds.h"
#include "events/event_mngr.h"
#include "events/pack_codec.h"
#include "events/packet_codecs_pixels.h"
#include "events/packet_codecs_state.h"
#include "paint/drawing_context.h"
#include "paint/seedfill.h"
#include "paint/stroke.h"
#include "raster/blockimage.h"
#include "raster/blockvmtc.h"
#include "raster/channeldraw.h"
#include "raster/desktop.h"
#include "raster/graybuf.h"
#include "raster/memory.h"
#include "raster/host.h"
#include "raster/out_of_memory.h"
#include "raster/prompter.h"
#include "raster/texts.h"

namespace kp {

// What a coverage packet carries: its layer and mask, the coverage's rect
// and packed bytes, the options and the seed (the placed forms: the seed,
// the offset and the size of the area).
struct TCoveragePacket {
  int32_t layer = 0, mask = -1;
  TRectXYWH rect{};
  uint32_t unpacked = 0;
  std::vector<uint8_t> packed;
  bool antiAlias = false;
  uint8_t combine = 0;
  bool placed = false;
  TPoint seed{}, offset{};
  TRasterSize size{};

  // From the packet's bytes; false for bytes its codec refuses.
  bool Decode(std::span<const uint8_t> bytes, bool placedForm);
  // The coverage unpacked, after its layer and mask and its rect were
  // checked against the document: the rect lies on the layer's block or on
  // the canvas, or within the bounds of every layer (the composite of the
  // fills on the visible layers). limit receives that extent.
  GuardedPtr<uint8_t> Unpack(const TPaper& paper, TRasterSize& limit) const;
  // Unpacked and laid into the work image's channel at its rect, over the
  // packet's layer: the command then takes it from there. The placed forms
  // make their mask or layer of the area they name, cut to the channel: the
  // channel spans that area as it did when the step was painted (the
  // composite's), not only the coverage's rect.
  bool LayIntoChannel(TPaper& paper, const TCommandContext& context) const;
};

bool TCoveragePacket::Decode(std::span<const uint8_t> bytes, bool placedForm) {
  const TCoverageData* data;
  const TCoverageFields* options;
  SCoveragePacket seeded;
  SCoverageExPacket ex;
  placed = placedForm;
  if (placed) {
    if (!PacketDecoded(bytes, ex)) return false;
    layer = ex.layer;
    mask = ex.mask == evp::kCurrentIndex ? -1 : int32_t(ex.mask);
    seed = ex.a;
    offset = ex.b;
    size = {ex.c.x, ex.c.y};
    data = &ex.coverage;
    options = &ex.options;
  } else {
    if (!PacketDecoded(bytes, seeded)) return false;
    layer = seeded.layer;
    mask = seeded.mask == evp::kCurrentIndex ? -1 : int32_t(seeded.mask);
    seed = seeded.seed;
    data = &seeded.coverage;
    options = &seeded.options;
  }
  rect = {data->left, data->top, data->width, data->height};
  unpacked = data->unpacked;
  const std::span<const uint8_t> bytesPacked = data->Packed();
  packed.assign(bytesPacked.begin(), bytesPacked.end());
  antiAlias = options->optionFlag != 0;
  combine = options->combine;
  return true;
}

GuardedPtr<uint8_t> TCoveragePacket::Unpack(const TPaper& paper, TRasterSize& limit) const {
  if (!paper.IsValidLayerIndex(layer) || !PacketMaskValid(paper, mask)) return nullptr;
  const TRasterSize blockSize = paper.LayerAt(layer)->BlockSize();
  const int64_t right = int64_t(rect.x) + rect.w, bottom = int64_t(rect.y) + rect.h;
  TRectLTRB all;
  paper.AllLayerBounds(all);
  const int64_t limitW = std::max({blockSize.Width, paper.CanvasWidth(), all.r - all.l});
  const int64_t limitH = std::max({blockSize.Height, paper.CanvasHeight(), all.b - all.t});
  if (rect.x < 0 || rect.y < 0 || right > limitW || bottom > limitH) return nullptr;
  limit = {int32_t(limitW), int32_t(limitH)};
  GuardedPtr<uint8_t> coverage = GuardedAllocArray<uint8_t>(unpacked);
  if (!coverage) return nullptr;
  uint32_t got = 0;
  if (kp::Unpack(packed.data(), uint32_t(packed.size()), coverage.get(), unpacked, got) !=
          UnpackStatus::kOk ||
      got != unpacked)
    return nullptr;
  return coverage;
}

bool TCoveragePacket::LayIntoChannel(TPaper& paper, const TCommandContext& context) const {
  TFlowImage* flow = context.Flow;
  TRasterSize limit;
  GuardedPtr<uint8_t> coverage = Unpack(paper, limit);
  if (!coverage || !flow) return false;
  const int64_t right = int64_t(rect.x) + rect.w, bottom = int64_t(rect.y) + rect.h;
  int64_t growW = right, growH = bottom;
  if (placed) {
    growW = std::max<int64_t>(growW, std::clamp<int64_t>(size.Width, 0, limit.Width));
    growH = std::max<int64_t>(growH, std::clamp<int64_t>(size.Height, 0, limit.Height));
  }
  if (!flow->GrowTo({int32_t(growW), int32_t(growH)}) && flow->Channel.Width < right) return false;
  if (paper.LoadFlowImage(*flow, layer, true) == TFlowLoad::kFailed) return false;
  if (flow->Channel.Width < right || flow->Channel.Height < bottom) return false;
  for (int32_t y = 0; y < rect.h; ++y)
    std::memcpy(PixelAddress8(flow->Channel, rect.x, rect.y + y),
                coverage.get() + uint64_t(y) * rect.w, size_t(rect.w));
  return true;
}

namespace {

// The tool's settings a coverage packet carries along (not used on replay).
CEventMngr::TCoverageOptions CoverageOptions(bool wand, bool antiAlias, uint8_t mode) {
  ISettings& settings = Settings();
  CEventMngr::TCoverageOptions options;
  options.combine = mode;
  options.toolOption = settings.BoolOr("config", wand ? "wandTarget" : "fillTarget", false) ? 1 : 0;
  options.optionFlag = antiAlias ? 1 : 0;
  const int32_t tolerance = settings.IntOr("config", wand ? "wandLimit" : "fillLimit", 20);
  options.toolValue = static_cast<uint16_t>(ClampInt(tolerance, 0, 0xFFFF));
  return options;
}

// Without anti-aliasing every covered pixel inside the coverage (not on its
// border, no 4-neighbour uncovered) becomes 255; edge pixels keep their
// values (graded ones after a span stack ran out).
void HardenCoverage(TChannel& channel, const TRasterSize& size) {
  // Only around the coverage: a pixel beyond it is 0 and stays so, and with
  // a pixel of margin its neighbours are judged as over the whole area (the
  // work image's channel then reads only the pages written).
  TRectLTRB content;
  if (!channel.GetContentBounds(content)) return;
  TRectLTRB r{std::max(content.l - 1, 0), std::max(content.t - 1, 0), std::min(content.r + 1, size.Width),
              std::min(content.b + 1, size.Height)};
  if (r.r <= r.l || r.b <= r.t) return;
  ScanOutlinePixels(channel, {r.l, r.t, r.r - r.l, r.b - r.t}, FillInteriorOp);
}

// The channel outside (0, 0, size) cleared: the soft rim may reach a pixel
// past the area the coverage belongs to.
void ClearOutside(TChannel& channel, const TRasterSize& size) {
  if (!channel.IsValid()) return;
  if (size.Width < channel.Width)
    channel.FillRect({size.Width, 0, channel.Width - size.Width, channel.Height}, 0);
  if (size.Height < channel.Height)
    channel.FillRect({0, size.Height, channel.Width, channel.Height - size.Height}, 0);
}

// The coverage's bounds lie inside (0, 0, size); false without coverage.
bool CoverageInside(const TChannel& channel, const TRasterSize& size, TRectLTRB& content) {
  if (!channel.IsValid() || !channel.GetContentBounds(content)) return false;
  return content.l >= 0 && content.t >= 0 && content.r <= size.Width && content.b <= size.Height;
}

bool ValidSize(const TRasterSize& size) {
  return size.Width > 0 && size.Height > 0 && size.Width <= kMaxTiledImageSide &&
         size.Height <= kMaxTiledImageSide;
}

// Runs a seed-fill engine: the tolerance as a squared distance, the finish,
// the warning of a span stack that ran out.
bool RunSeedEngine(CSeedFillCore& engine, TChannel& channel, const TPoint& seed, int32_t tolerance,
                   bool antiAlias, const TRasterSize& size) {
  if (!engine.QueueAllocated()) {
    ReportOutOfMemory();
    return false;
  }
  engine.AntiAlias = antiAlias;
  engine.Tolerance = ToleranceToDistance(tolerance);
  // 0 keeps the tolerance set above (also a tolerance of 0).
  const bool filled = engine.Fill(seed, 0);
  if (engine.Overflow) LeaveMessage(Text(TextId::FillTooComplexWarning));
  ClearOutside(channel, size);
  TRectLTRB content;
  return filled && channel.GetContentBounds(content);
}

// The work image is read again from the layer in full when a coverage
// command ends, whichever way it ends.
class TReloadAtEnd {
 public:
  TReloadAtEnd(TPaper& paper, TFlowImage& flow, int32_t layerIndex)
      : paper_(paper), flow_(flow), layer_(layerIndex) {}
  ~TReloadAtEnd() { paper_.LoadFlowImage(flow_, layer_, true); }
  TReloadAtEnd(const TReloadAtEnd&) = delete;
  TReloadAtEnd& operator=(const TReloadAtEnd&) = delete;

 private:
  TPaper& paper_;
  TFlowImage& flow_;
  int32_t layer_;
};

// recordStep replaces the coverage packet (the text's step).
bool ApplyCoverage(TPaper& paper, const TCommandContext& context, int32_t layerIndex,
                   const TPoint& seed, const TPoint* offset, const TRasterSize* size,
                   bool antiAlias, bool erase,
                   const TFixedFunction<bool(CEventMngr&)>& recordStep = {}) {
  TFlowImage* flow = context.Flow;
  const bool record = context.Record;
  CLayerData* layer = paper.LayerAt(layerIndex);
  if (!layer || !layer->Pixels || !flow) return false;
  const TReloadAtEnd reload(paper, *flow, layerIndex);
  const bool enlarged = offset != nullptr && size != nullptr;
  const TRasterSize block = layer->BlockSize();
  const TRasterSize area = enlarged ? *size : block;
  TPoint placed{0, 0};
  if (enlarged) {
    // The enlarged block stays within the tiled-image limit, and the old
    // block and the canvas window lie inside it (a damaged packet may name
    // anything).
    if (!ValidSize(area)) return false;
    const int64_t x = int64_t{offset->x} - layer->WindowX, y = int64_t{offset->y} - layer->WindowY;
    if (x < 0 || y < 0 || x + block.Width > area.Width || y + block.Height > area.Height ||
        offset->x < 0 || offset->y < 0 || offset->x > area.Width || offset->y > area.Height)
      return false;
    placed = {static_cast<int32_t>(x), static_cast<int32_t>(y)};
  }
  // The coverage lies inside the area it belongs to; anything else is
  // refused, never clipped into another place.
  TRectLTRB content;
  if (!CoverageInside(flow->Channel, area, content)) return false;
  TRectXYWH rect;
  LTRBToXYWH(content, rect);
  // Loading the layer clears the channel: the coverage is kept aside when
  // the work image must be loaded (it holds the composite, another layer or
  // is about to hold the enlarged copy).
  TGrayBuf kept;
  const bool keep = enlarged || !flow->HoldsLayer(layerIndex);
  const TFillLayerCurrent current(paper.LayerManager(), layerIndex);
  std::optional<TStroke> own;
  TStroke* stroke = nullptr;
  std::optional<TStrokeLayer> target;
  // The layer's pixels and the coverage in the work image, painted there.
  auto paint = [&] {
    if (paper.LoadFlowImage(*flow, layerIndex, false) == TFlowLoad::kFailed) return false;
    if (keep && !GrayBufCopyToChannel(kept, flow->Channel, rect)) return false;
    paper.DrawingContext().SelectPlotProcs(*stroke, &paper);
    if (erase)
      paper.StrokeInHand().PaintCoverageNeutral(*flow, *stroke, rect);
    else
      paper.StrokeInHand().PaintCoverageColor(*flow, *stroke, rect);
    return true;
  };
  std::unique_ptr<CLayerData> made;
  // Made before anything is recorded: the coverage kept aside, the stroke,
  // and the painted work image (in place) or the enlarged copy of the layer.
  const auto prepare = [&] {
    if (keep && !GrayBufCopyFromChannel(kept, flow->Channel, rect)) {
      ReportOutOfMemory(&paper);
      return false;
    }
    stroke = &FillStroke(paper, own);
    target.emplace(*stroke, layerIndex);
    if (!enlarged) return paint();
    made = CreateLayerCopyAt(*layer, area, paper.LayerManager().ThumbWidth,
                             {paper.CanvasWidth(), paper.CanvasHeight()}, *offset, placed, -1);
    if (!made || !made->Pixels) {
      ReportOutOfMemory(&paper);
      return false;
    }
    return true;
  };
  const int32_t maskIndex = paper.CurrentMaskIndex();
  const CEventMngr::TCoverageOptions options = CoverageOptions(false, antiAlias, 0);

  if (!enlarged) {
    TRecordedCommand run;
    run.Prepare = prepare;
    run.Record = [&](CEventMngr& events) {
      if (recordStep) return recordStep(events);
      return events.RecordCoverage(layerIndex, maskIndex, flow->Channel, seed, options,
                                   erase ? CoverageCode::kMagicEraser : CoverageCode::kSeedFill);
    };
    run.RegisterUndo = [&] { return paper.RegisterBlockRectUndo(*layer, content, ukFill); };
    run.Apply = [&] { return paper.WriteFlowImageRect(*flow, layerIndex, content); };
    if (!paper.RunRecorded(record, run)) return false;
    paper.SetModified(true);
    TRectLTRB canvas = content;
    paper.BlockToCanvasRect(layerIndex, canvas);
    TRectXYWH canvasRect;
    LTRBToXYWH(canvas, canvasRect);
    paper.RedrawLayerRect(layerIndex, canvasRect);
    return true;
  }

  CLayerData* const former = layer;
  CLayerData* fresh = nullptr;
  std::unique_ptr<CLayerData> old;
  auto putBack = [&] {
    if (old) made = paper.LayerManager().ReplaceLayer(layerIndex, std::move(old));
  };
  TRecordedCommand run;
  run.Prepare = [&] {
    if (!prepare()) return false;
    fresh = made.get();
    return true;
  };
  run.Record = [&](CEventMngr& events) {
    return events.RecordCoverageEx(
        layerIndex, maskIndex, flow->Channel, seed, *offset, {area.Width, area.Height}, options,
        erase ? CoverageCode::kMagicEraserPlaced : CoverageCode::kSeedFillPlaced);
  };
  run.RegisterAfterApply = true;
  run.Apply = [&] {
    old = paper.LayerManager().ReplaceLayer(layerIndex, std::move(made));
    if (old.get() != former || !paint() || !paper.WriteFlowImageRect(*flow, layerIndex, content)) {
      putBack();
      return false;
    }
    return true;
  };
  run.RegisterUndo = [&] { return RegisterReplacedLayerUndo(paper, layerIndex, *fresh, old); };
  run.Revert = putBack;
  if (!paper.RunRecorded(record, run)) return false;
  paper.SetModified(true);
  paper.RedrawLayerWhole(layerIndex);
  if (paper.DrawWindow()) paper.DrawWindow()->RefreshLayerPanel();
  return true;
}

bool CombineCoverage(TPaper& paper, const TCommandContext& context, int32_t layerIndex,
                     const TPoint& seed, const TPoint* offset, const TRasterSize* size,
                     uint8_t mode, bool antiAlias,
                     const TFixedFunction<bool(CEventMngr&)>& recordStep = {}) {
  TFlowImage* flow = context.Flow;
  const bool record = context.Record;
  const CLayerData* layer = paper.LayerAt(layerIndex);
  if (!layer || !layer->Pixels || !flow) return false;
  const bool at = offset != nullptr && size != nullptr;
  // The channel is cleared and the work image shows the layer again at the
  // end; the placed form leaves a composite in it (never taken for the
  // layer's pixels).
  struct TFinish {
    TPaper& paper;
    TFlowImage& flow;
    int32_t layer;
    bool keepComposite;
    ~TFinish() {
      flow.ClearChannel();
      if (!(keepComposite && flow.HoldsComposite())) paper.LoadFlowImage(flow, layer, false);
      flow.ClearChannel();
    }
  } finish{paper, *flow, layerIndex, at};
  const int32_t maskIndex = paper.CurrentMaskIndex();
  if (mode > kCombineIntersect || !paper.MaskManager().IsValidIndex(maskIndex)) return false;
  const TPoint place = at ? *offset : TPoint{layer->WindowX, layer->WindowY};
  const TRasterSize area = at ? *size : layer->BlockSize();
  TRectLTRB content;
  if (!ValidSize(area) || !CoverageInside(flow->Channel, area, content)) return false;
  const CEventMngr::TCoverageOptions options = CoverageOptions(true, antiAlias, mode);
  const int32_t before = paper.CurrentMaskIndex();
  std::unique_ptr<CMaskData> old;
  TRecordedCommand run;
  run.Record = [&](CEventMngr& events) {
    if (recordStep) return recordStep(events);
    if (at)
      return events.RecordCoverageEx(layerIndex, maskIndex, flow->Channel, seed, place,
                                     {area.Width, area.Height}, options,
                                     CoverageCode::kMagicWandPlaced);
    return events.RecordCoverage(layerIndex, maskIndex, flow->Channel, seed, options,
                                 CoverageCode::kMagicWand);
  };
  run.Apply = [&] {
    ScopedWaitCursor wait;
    return paper.MaskManager().ApplySelection(maskIndex, flow->Channel, mode, old, place, area);
  };
  UndoMaskContentAfterApply(paper, run, layerIndex, maskIndex, before, old);
  if (!paper.RunRecorded(record, run)) return false;
  paper.SelectionEnabled = paper.SelectionOutlineShown = 1;
  FinishMaskChange(paper, maskIndex);
  return true;
}

// The built channel becomes the mask, recorded as (0, 136) and (13, 32).
bool CommitColorRange(TPaper& paper, const TCommandContext& context, const TChannel& channel,
                      int32_t layerIndex, std::span<const TColorRangeEntry> list,
                      const TColorRangeParams& params, int32_t maskIndex) {
  const CLayerData* layer = paper.LayerAt(layerIndex);
  if (maskIndex < 0) maskIndex = paper.CurrentMaskIndex();
  if (!layer || !channel.IsValid() || !paper.MaskManager().IsValidIndex(maskIndex) ||
      !ColorRangeValid(params, list))
    return false;
  const bool image = params.Target == kColorRangeTargetImage;
  const TPoint offset = image ? TPoint{0, 0} : TPoint{layer->WindowX, layer->WindowY};
  const TRasterSize size =
      image ? TRasterSize{paper.CanvasWidth(), paper.CanvasHeight()} : layer->BlockSize();
  const int32_t before = paper.CurrentMaskIndex();
  std::unique_ptr<CMaskData> old;
  TRecordedCommand run;
  run.Record = [&](CEventMngr& events) {
    uint8_t rangeRecord[TColorRangeParams::kSize];
    params.Write(rangeRecord);
    // The colour entries travel as the record's 8-byte points.
    std::vector<TPoint> entries(static_cast<size_t>(params.Count));
    for (int32_t i = 0; i < params.Count; ++i) {
      uint8_t bytes[TColorRangeEntry::kSize];
      list[size_t(i)].Write(bytes);
      entries[size_t(i)] = {GetLEInt(bytes), GetLEInt(bytes + 4)};
    }
    return events.RecordColorRange(layerIndex, maskIndex, 0, channel, entries.data(), params.Count,
                                   rangeRecord);
  };
  run.Apply = [&] {
    return paper.MaskManager().ApplySelection(maskIndex, channel, kCombineReplace, old, offset,
                                              size);
  };
  UndoMaskContentAfterApply(paper, run, layerIndex, maskIndex, before, old);
  if (!paper.RunRecorded(context.Record, run)) return false;
  FinishMaskChange(paper, maskIndex);
  SetSelectionFlags(paper, true, true);
  return true;
}

bool ApplyColorRange(TPaper& paper, const TCommandContext& context, int32_t layerIndex,
                     std::span<const TColorRangeEntry> list, const TColorRangeParams& params,
                     int32_t maskIndex) {
  TFlowImage* flow = context.Flow;
  const CLayerData* layer = paper.LayerAt(layerIndex);
  if (!layer || !ColorRangeValid(params, list)) return false;
  ScopedWaitCursor wait;
  const bool image = params.Target == kColorRangeTargetImage;
  // The displayed image without the grid lines.
  if (image) paper.CompositeRect({0, 0, paper.CanvasWidth(), paper.CanvasHeight()}, false);
  TChannel built;
  int64_t selected = 0;
  bool ok = false;
  const bool noMemory = !TryAllocate([&] {
    ok = BuildColorMask(*layer, paper.CanvasImage(), built, selected, list, params,
                        paper.CurrentMask());
  });
  if (image && paper.GridVisible())
    paper.CompositeRect({0, 0, paper.CanvasWidth(), paper.CanvasHeight()}, true);
  if (flow) flow->ClearChannel();
  if (noMemory) ReportOutOfMemory(&paper);
  if (!ok) return false;
  if (selected == 0) return true;
  return CommitColorRange(paper, context, built, layerIndex, list, params, maskIndex);
}

}  // namespace

// ---- the seed fills' sampling ---------------------------------------------------------------

bool SeedFillLayer(TPaper& paper, TFlowImage& flow, int32_t layerIndex, const TPoint& seed,
                   int32_t tolerance, bool antiAlias, const CMaskData* mask) {
  const CLayerData* layer = paper.LayerAt(layerIndex);
  if (!layer || !layer->Pixels || !flow.Channel.IsValid()) return false;
  flow.ClearChannel();
  const TRasterSize block = layer->BlockSize();
  // The layer's canvas window in block coordinates.
  const TRectLTRB limit{layer->WindowX, layer->WindowY, layer->WindowX + paper.CanvasWidth(),
                        layer->WindowY + paper.CanvasHeight()};
  // The engines are held in place: only their span queue takes memory.
  std::optional<CSeedFillWithMask> masked;
  std::optional<CSeedFillWithAlpha> plain;
  CSeedFillCore* engine;
  if (CMaskData::HasMask(mask))
    engine = &masked.emplace(
        kSeedFillSpans, *layer->Pixels, flow.Channel, limit,
        TPoint{SubWrap(mask->OffsetX, layer->WindowX), SubWrap(mask->OffsetY, layer->WindowY)},
        *mask->Channel);
  else
    engine = &plain.emplace(kSeedFillSpans, *layer->Pixels, flow.Channel, limit);
  return RunSeedEngine(*engine, flow.Channel, seed, tolerance, antiAlias, block);
}

bool SeedFillMerged(TPaper& paper, TFlowImage& flow, int32_t layerIndex, TRectLTRB& bounds,
                    const TPoint& seed, int32_t tolerance, bool antiAlias, const CMaskData* mask) {
  const CLayerData* layer = paper.LayerAt(layerIndex);
  if (!layer || !layer->Pixels) return false;
  if (!paper.CompositeVisibleToFlowImage(flow, bounds) || !flow.Channel.IsValid()) return false;
  flow.ClearChannel();
  TRasterSize size;
  LTRBSize(bounds, size);
  // The seed and the canvas in the composite's coordinates.
  const int64_t sx = int64_t{seed.x} - layer->WindowX - bounds.l;
  const int64_t sy = int64_t{seed.y} - layer->WindowY - bounds.t;
  if (sx < 0 || sy < 0 || sx >= size.Width || sy >= size.Height) return false;
  const TRectLTRB limit{-bounds.l, -bounds.t, -bounds.l + paper.CanvasWidth(),
                        -bounds.t + paper.CanvasHeight()};
  std::optional<CSeedFillTCWithMask> masked;
  std::optional<CSeedFillTCWithAlpha> plain;
  CSeedFillCore* engine;
  if (CMaskData::HasMask(mask))
    engine = &masked.emplace(
        kSeedFillSpans, flow.Image, flow.Channel, limit,
        TPoint{AddWrap(mask->OffsetX, bounds.l), AddWrap(mask->OffsetY, bounds.t)}, *mask->Channel);
  else
    engine = &plain.emplace(kSeedFillSpans, flow.Image, flow.Channel, limit);
  return RunSeedEngine(*engine, flow.Channel, {static_cast<int32_t>(sx), static_cast<int32_t>(sy)},
                       tolerance, antiAlias, size);
}

// ---- the bucket fill and the magic wand -------------------------------------------------------

bool CBucketFillCommand::Run(TPaper& paper, const TCommandContext& context) {
  const int32_t layerIndex = layerIndex_;
  const TPoint seed = seed_;
  const bool antiAlias = antiAlias_, erase = erase_;
  TFlowImage* flow = context.Flow;
  CLayerData* layer = paper.LayerAt(layerIndex);
  if (!layer || !layer->Pixels || !flow) return false;
  ScopedWaitCursor wait;
  if (paper.LoadFlowImage(*flow, layerIndex, false) == TFlowLoad::kFailed) return false;
  ISettings& settings = Settings();
  const int32_t tolerance = settings.IntOr("config", "fillLimit", 20);
  const CMaskData* mask = paper.HasSelection() ? paper.CurrentMask() : nullptr;
  const TRasterSize block = layer->BlockSize();
  TRasterSize size = block;
  TPoint offset{layer->WindowX, layer->WindowY};
  bool covered = false;
  if (settings.BoolOr("config", "fillTarget", false)) {
    TRectLTRB bounds;
    covered = SeedFillMerged(paper, *flow, layerIndex, bounds, seed, tolerance, antiAlias, mask);
    LTRBSize(bounds, size);
    offset = {-bounds.l, -bounds.t};
  } else {
    covered = SeedFillLayer(paper, *flow, layerIndex, seed, tolerance, antiAlias, mask);
  }
  if (!covered) {
    // Nothing to fill: no change, no packet, no undo.
    paper.LoadFlowImage(*flow, layerIndex, true);
    return false;
  }
  if (!antiAlias) HardenCoverage(flow->Channel, size);
  if (size == block)
    return CPaintCoverageCommand(layerIndex, seed, antiAlias, erase).Run(paper, context);
  return CPaintCoverageCommand::Enlarged(layerIndex, seed, offset, size, antiAlias, erase)
      .Run(paper, context);
}

bool CMagicWandCommand::Run(TPaper& paper, const TCommandContext& context) {
  const int32_t layerIndex = layerIndex_;
  const TPoint seed = seed_;
  const uint8_t mode = mode_;
  const bool antiAlias = antiAlias_;
  TFlowImage* flow = context.Flow;
  const CLayerData* layer = paper.LayerAt(layerIndex);
  if (!layer || !layer->Pixels || !flow) return false;
  ScopedWaitCursor wait;
  ISettings& settings = Settings();
  const int32_t tolerance = settings.IntOr("config", "wandLimit", 20);
  TRasterSize size = layer->BlockSize();
  TPoint offset{layer->WindowX, layer->WindowY};
  bool covered = false;
  if (settings.BoolOr("config", "wandTarget", false)) {
    if (!flow->HoldsComposite()) paper.LoadFlowImage(*flow, layerIndex, false);
    TRectLTRB bounds;
    covered = SeedFillMerged(paper, *flow, layerIndex, bounds, seed, tolerance, antiAlias, nullptr);
    LTRBSize(bounds, size);
    offset = {-bounds.l, -bounds.t};
  } else {
    covered = paper.LoadFlowImage(*flow, layerIndex, false) != TFlowLoad::kFailed &&
              SeedFillLayer(paper, *flow, layerIndex, seed, tolerance, antiAlias, nullptr);
  }
  if (!covered) {
    flow->ClearChannel();
    if (!flow->HoldsComposite()) paper.LoadFlowImage(*flow, layerIndex, false);
    return false;
  }
  if (!antiAlias) HardenCoverage(flow->Channel, size);
  return CSelectCoverageCommand::At(layerIndex, seed, offset, size, mode, antiAlias)
      .Run(paper, context);
}

// ---- the coverage painted or selected ----------------------------------------------------------

CCoverageCommand::CCoverageCommand(int32_t layerIndex, const TPoint& seed, bool antiAlias)
    : layerIndex_(layerIndex), seed_(seed), antiAlias_(antiAlias) {}

CCoverageCommand::~CCoverageCommand() = default;
CCoverageCommand::CCoverageCommand(CCoverageCommand&&) noexcept = default;

void CCoverageCommand::Place(const TPoint& offset, const TRasterSize& size) {
  offset_ = offset;
  size_ = size;
}

template <class TMake>
std::unique_ptr<IDocumentCommand> CCoverageCommand::FromCoverage(std::span<const uint8_t> bytes,
                                                                 bool placed, TMake make) {
  auto packet = std::make_unique<TCoveragePacket>();
  if (!packet->Decode(bytes, placed)) return nullptr;
  auto command = make(*packet);
  if (placed) command->Place(packet->offset, packet->size);
  command->packet_ = std::move(packet);
  return command;
}

bool CCoverageCommand::Run(TPaper& paper, const TCommandContext& context) {
  if (packet_ && !packet_->LayIntoChannel(paper, context)) return false;
  return Apply(paper, context, offset_ ? &*offset_ : nullptr, offset_ ? &size_ : nullptr);
}

CPaintCoverageCommand CPaintCoverageCommand::Enlarged(int32_t layerIndex, const TPoint& seed,
                                                      const TPoint& offset, const TRasterSize& size,
                                                      bool antiAlias, bool erase) {
  CPaintCoverageCommand command(layerIndex, seed, antiAlias, erase);
  command.Place(offset, size);
  return command;
}

std::unique_ptr<IDocumentCommand> CPaintCoverageCommand::FromPacket(std::span<const uint8_t> bytes,
                                                                    CoverageCode code) {
  const bool erase = code == CoverageCode::kMagicEraser || code == CoverageCode::kMagicEraserPlaced;
  return FromCoverage(
      bytes, code == CoverageCode::kSeedFillPlaced || code == CoverageCode::kMagicEraserPlaced,
      [erase](const TCoveragePacket& p) {
        return std::make_unique<CPaintCoverageCommand>(p.layer, p.seed, p.antiAlias, erase);
      });
}

bool CPaintCoverageCommand::Apply(TPaper& paper, const TCommandContext& context,
                                  const TPoint* offset, const TRasterSize* size) {
  return ApplyCoverage(paper, context, layerIndex_, seed_, offset, size, antiAlias_, erase_);
}

CSelectCoverageCommand CSelectCoverageCommand::At(int32_t layerIndex, const TPoint& seed,
                                                  const TPoint& offset, const TRasterSize& size,
                                                  uint8_t mode, bool antiAlias) {
  CSelectCoverageCommand command(layerIndex, seed, mode, antiAlias);
  command.Place(offset, size);
  return command;
}

std::unique_ptr<IDocumentCommand> CSelectCoverageCommand::FromPacket(std::span<const uint8_t> bytes,
                                                                     CoverageCode code) {
  return FromCoverage(bytes, code == CoverageCode::kMagicWandPlaced, [](const TCoveragePacket& p) {
    return std::make_unique<CSelectCoverageCommand>(p.layer, p.seed, p.combine, p.antiAlias);
  });
}

bool CSelectCoverageCommand::Apply(TPaper& paper, const TCommandContext& context,
                                   const TPoint* offset, const TRasterSize* size) {
  return CombineCoverage(paper, context, layerIndex_, seed_, offset, size, mode_, antiAlias_);
}

// ---- text ----------------------------------------------------------------------------------

CCommitTextCommand::CCommitTextCommand(int32_t layerIndex, bool asSelection, uint8_t mode,
                                       const TTextRecord* text)
    : layerIndex_(layerIndex), asSelection_(asSelection), mode_(mode), text_(text) {}

CCommitTextCommand::~CCommitTextCommand() = default;

std::unique_ptr<IDocumentCommand> CCommitTextCommand::FromPacket(std::span<const uint8_t> bytes,
                                                                 CoverageCode code) {
  auto packet = std::make_unique<TCoveragePacket>();
  if (!packet->Decode(bytes, false)) return nullptr;
  auto command = std::make_unique<CCommitTextCommand>(
      packet->layer, code == CoverageCode::kSelectText, packet->combine, nullptr);
  command->packet_ = std::move(packet);
  return command;
}

bool CCommitTextCommand::Run(TPaper& paper, const TCommandContext& context) {
  if (packet_) {
    if (!packet_->LayIntoChannel(paper, context)) return false;
    // The text is drawn with the replay's stroke on the current layer, or
    // combined into the selection by the recorded mode.
    IReplayObjects* replay = paper.ReplayObjects();
    if (TStroke* stroke = replay ? replay->ReplayStroke() : nullptr)
      stroke->SetLayerIndex(paper.CurrentLayerIndex());
    if (asSelection_ && mode_ > kCombineIntersect) return false;
  }
  const int32_t layerIndex = layerIndex_;
  const bool asSelection = asSelection_;
  const uint8_t mode = mode_;
  const TTextRecord* text = text_;
  TFlowImage* flow = context.Flow;
  const bool record = context.Record;
  if (!flow || (record && (!text || !text->FontRecord))) {
    if (flow) flow->ClearChannel();
    return false;
  }
  const TPoint point = text ? text->Point : TPoint{0, 0};
  const int32_t maskIndex = paper.CurrentMaskIndex();
  const auto recordText = [&](CEventMngr& events) {
    return events.RecordText(layerIndex, maskIndex,
                             asSelection ? CoverageCode::kSelectText : CoverageCode::kFillText,
                             text->Value1, text->Value2, text->FontRecord, text->FontName,
                             text->Flag, text->Point, flow->Channel, asSelection ? mode : 0);
  };
  if (asSelection)
    return CombineCoverage(paper, context, layerIndex, point, nullptr, nullptr, mode, true,
                           recordText);
  return ApplyCoverage(paper, context, layerIndex, point, nullptr, nullptr, true, false,
                       recordText);
}

bool SelectFromChannel(TPaper& paper, TFlowImage& flow, bool undo, uint8_t mode) {
  const int32_t layerIndex = paper.CurrentLayerIndex();
  const CLayerData* layer = paper.LayerAt(layerIndex);
  const int32_t maskIndex = paper.CurrentMaskIndex();
  if (!layer || !layer->Pixels || !paper.MaskManager().IsValidIndex(maskIndex)) {
    flow.ClearChannel();
    return false;
  }
  const int32_t before = maskIndex;
  std::unique_ptr<CMaskData> old;
  TRecordedCommand run;
  run.Apply = [&] {
    return paper.MaskManager().ApplySelection(maskIndex, flow.Channel, mode, old,
                                              {layer->WindowX, layer->WindowY}, layer->BlockSize());
  };
  // Without undo the command does not record: only Apply runs.
  UndoMaskContentAfterApply(paper, run, layerIndex, maskIndex, before, old);
  const bool ok = paper.RunRecorded(undo, run);
  flow.ClearChannel();
  if (!ok) return false;
  paper.SelectionEnabled = paper.SelectionOutlineShown = 1;
  FinishMaskChange(paper, maskIndex);
  return true;
}

// ---- the colour range -----------------------------------------------------------------------

CColourRangeCommand::CColourRangeCommand(int32_t layerIndex, std::span<const TColorRangeEntry> list,
                                         const TColorRangeParams& params, int32_t maskIndex)
    : layerIndex_(layerIndex), list_(list), params_(params), maskIndex_(maskIndex) {}

CColourRangeCommand::~CColourRangeCommand() = default;

std::unique_ptr<IDocumentCommand> CColourRangeCommand::FromPacket(std::span<const uint8_t> bytes) {
  auto packet = std::make_unique<TCoveragePacket>();
  if (!packet->Decode(bytes, false)) return nullptr;
  auto command = std::unique_ptr<CColourRangeCommand>(
      new CColourRangeCommand(packet->layer, {}, TColorRangeParams{}, packet->mask));
  command->packet_ = std::move(packet);
  return command;
}

bool CColourRangeCommand::Run(TPaper& paper, const TCommandContext& context) {
  if (!packet_) return ApplyColorRange(paper, context, layerIndex_, list_, params_, maskIndex_);
  // The coverage the packet carries is checked as any, and the colour range
  // of the last (0, 136) computed again by the document.
  TRasterSize limit;
  if (!packet_->Unpack(paper, limit)) return false;
  IReplayObjects* replay = paper.ReplayObjects();
  std::vector<uint8_t> range;
  if (!replay || !replay->TakeColourRange(range)) return false;
  namespace cr = evp::colour_range_points;
  TColorRangeParams params;
  std::vector<TColorRangeEntry> list;
  const std::span<const uint8_t> bytes(range);
  if (!ReadColorRange(bytes.subspan(0, cr::kRecordSize), bytes.subspan(cr::kRecordSize), params,
                      list))
    return false;
  return ApplyColorRange(paper, context, layerIndex_, list, params, maskIndex_);
}

}  // namespace kp
