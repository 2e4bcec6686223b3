// The fills of a document: a layer with a colour or the gradation, the
// rectangle, polygon and ellipse fills, the alpha fills, the bucket fill and
// the magic wand, which share the seed fills' sampling.
//
// Every command computes its fill first (into the work image, or the
// coverage into the work channel) while the layer still holds its old
// pixels, and only then records: its packet, its undo record over what
// changed, the write-back. (The painting into the work image is the
// command's Prepare part, inside RunRecorded.) A fill that fails therefore
// leaves neither a step nor an undo record behind. The commands that replace
// the layer or the mask hand the former object to their record after the
// change and take the change back when the record is refused.
#include "document/commands/fill_commands.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <new>
#include <optional>

#include "document/canvas_math.h"
#include "document/command_report.h"
#include "document/document_texts.h"
#include "document/flow_image.h"
#include "document/layer.h"
#include "document/layer_geometry.h"
#include "document/layermngr.h"
#include "document/mask.h"
#include "document/maskmngr.h"
#include "document/paper.h"
#include "document/undo_kinds.h"
#include "events/event_mngr.h"
#include "paint/drawing_context.h"
#include "paint/seedfill.h"
#include "paint/shapefill.h"
#include "paint/stroke.h"
#include "raster/blockimage.h"
#include "raster/blockvmtc.h"
#include "raster/channeldraw.h"
#include "raster/desktop.h"
#include "raster/graybuf.h"
#include "raster/host.h"
#include "raster/out_of_memory.h"
#include "raster/prompter.h"
#include "raster/texts.h"

namespace kp {

namespace {

// The stroke's colour and use-gradation come back on every path, and the
// stroke manager reads them again.
class TStrokeFillSettings {
 public:
  TStrokeFillSettings(TPaper& paper, TStroke& stroke)
      : paper_(paper), stroke_(stroke), colour_(stroke.Color()),
        gradation_(stroke.UseGradation()) {}
  ~TStrokeFillSettings() {
    stroke_.SetColor(colour_);
    stroke_.SetUseGradation(gradation_);
    paper_.RefreshStrokeManager();
  }
  TStrokeFillSettings(const TStrokeFillSettings&) = delete;
  TStrokeFillSettings& operator=(const TStrokeFillSettings&) = delete;

 private:
  TPaper& paper_;
  TStroke& stroke_;
  uint32_t colour_;
  bool gradation_;
};

// The layer being filled is the current one meanwhile: the painting
// engine takes its clip, the selection's placement and the alpha
// protection from the current layer.
class TFillLayerCurrent {
 public:
  TFillLayerCurrent(CLayerMngr& layers, int32_t layerIndex)
      : layers_(layers), saved_(layers.Current) {
    layers_.SetCurrent(layerIndex);
  }
  ~TFillLayerCurrent() { layers_.SetCurrent(saved_); }
  TFillLayerCurrent(const TFillLayerCurrent&) = delete;
  TFillLayerCurrent& operator=(const TFillLayerCurrent&) = delete;

 private:
  CLayerMngr& layers_;
  int32_t saved_;
};

// The stroke paints the given layer meanwhile.
class TStrokeLayer {
 public:
  TStrokeLayer(TStroke& stroke, int32_t layerIndex) : stroke_(stroke), saved_(stroke.LayerIndex()) {
    stroke_.SetLayerIndex(layerIndex);
  }
  ~TStrokeLayer() { stroke_.SetLayerIndex(saved_); }
  TStrokeLayer(const TStrokeLayer&) = delete;
  TStrokeLayer& operator=(const TStrokeLayer&) = delete;

 private:
  TStroke& stroke_;
  int32_t saved_;
};

// Whole pixels as a fill packet carries them.
TPoint WholePixels(const TFloatPoint& p) { return {RoundToInt(p.x), RoundToInt(p.y)}; }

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

}  // namespace

TPaper& TPaperFillCommands::Paper() { return static_cast<TPaper&>(*this); }

TStroke& TPaperFillCommands::FillStroke(std::optional<TStroke>& own) {
  TPaper& paper = Paper();
  // The fill paints this document: its mask, tones and gradation.
  if (paper.drawing_.Document() != &paper) paper.drawing_.SetDocument(&paper);
  TStroke* stroke = paper.CurrentStroke();
  if (!stroke) stroke = &own.emplace(paper.PlaybackVersion());
  stroke->SetAlphaLayers(paper.UsesAlphaLayers());
  return *stroke;
}

// ---- shape fills ------------------------------------------------------------------------------

bool TPaperFillCommands::RunShapeFill(
    const TCommandContext& context, int32_t layerIndex, bool undo,
    const TFixedFunction<std::unique_ptr<CFillMngr>(TStroke&)>& make,
    const TFixedFunction<bool(CEventMngr&)>& recordStep) {
  TPaper& paper = Paper();
  TFlowImage* flow = context.Flow;
  const bool record = context.Record;
  CLayerData* layer = paper.LayerAt(layerIndex);
  if (!layer || !layer->Pixels || !flow) return false;
  const TFillLayerCurrent current(*paper.layers_, layerIndex);
  std::optional<TStroke> own;
  TRectLTRB bounds;
  bool painted = false, noMemory = false;
  // make hands over the filler with its shape set, or refused: for the
  // shape, or for memory its engine could not have.
  const auto paint = [&] {
    TStroke& stroke = FillStroke(own);
    std::unique_ptr<CFillMngr> filler = make(stroke);
    if (!filler) return false;
    if (!filler->Prepared()) {
      noMemory = filler->OutOfMemory();
      return false;
    }
    TRectXYWH rect;
    filler->GetBounds(rect);
    XYWHToLTRB(rect, bounds);
    if (!ClipLTRBToSize(bounds, layer->BlockSize())) return false;
    if (paper.LoadFlowImage(*flow, layerIndex, false) == TFlowLoad::kFailed) return false;
    const TStrokeLayer target(stroke, layerIndex);
    filler->SetImageTarget();
    painted = true;
    if (filler->Fill(flow->Image) <= 0) {
      paper.SyncFlowImageRect(*flow, layerIndex, bounds, false);
      return false;
    }
    return true;
  };
  bool prepared = false;
  TRecordedCommand run;
  // The fill is painted into the work image before anything is recorded.
  run.Prepare = [&] {
    bool filled = false;
    try {
      if (!TryAllocate([&] { filled = paint(); })) {
        ReportOutOfMemory(&paper);
        if (painted) paper.SyncFlowImageRect(*flow, layerIndex, bounds, false);
        return false;
      }
    } catch (const std::exception&) {
      ReportExecException(&paper);
      if (painted) paper.SyncFlowImageRect(*flow, layerIndex, bounds, false);
      return false;
    }
    if (noMemory) ReportOutOfMemory(&paper);
    prepared = filled;
    return filled;
  };
  if (record) run.Record = recordStep;
  if (undo)
    run.RegisterUndo = [&] { return paper.RegisterLayerRectUndo(layerIndex, bounds, ukFill); };
  run.Apply = [&] { return paper.WriteFlowImageRect(*flow, layerIndex, bounds); };
  if (!paper.RunRecorded(record || undo, run)) {
    if (prepared) paper.SyncFlowImageRect(*flow, layerIndex, bounds, false);
    return false;
  }
  paper.SetModified(true);
  paper.CommitLayerRect(*flow, layerIndex, bounds, false);
  return true;
}

bool TPaperFillCommands::FillRectArea(const TCommandContext& context, int32_t layerIndex,
                                      const TPoint& corner1, const TPoint& corner2, bool undo) {
  TPaper& paper = Paper();
  return RunShapeFill(
      context, layerIndex, undo,
      [&](TStroke& stroke) {
        auto filler = std::make_unique<CFillMngr>(&paper, stroke);
        filler->SetRect(ToFloat(corner1), ToFloat(corner2));
        return filler;
      },
      [&](CEventMngr& events) {
        return events.RecordFill(layerIndex, 0, FillCode::kRectangle, corner1, corner2);
      });
}

bool TPaperFillCommands::FillPolygonArea(const TCommandContext& context, int32_t layerIndex,
                                         const TPoint* points, int32_t count) {
  TPaper& paper = Paper();
  const bool record = context.Record;
  if (!points || count < 3) return false;
  return RunShapeFill(
      context, layerIndex, record,
      [&](TStroke& stroke) {
        std::vector<TFloatPoint> corners(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i) corners[size_t(i)] = ToFloat(points[i]);
        auto filler = std::make_unique<CPolygonFiller>(&paper, stroke);
        filler->SetPoints(corners.data(), count);
        return std::unique_ptr<CFillMngr>(std::move(filler));
      },
      [&](CEventMngr& events) { return events.RecordPolygonFill(layerIndex, count, points); });
}

bool TPaperFillCommands::FillEllipseArea(const TCommandContext& context, int32_t layerIndex,
                                         uint8_t option, const TPoint& corner1,
                                         const TPoint& corner2) {
  TPaper& paper = Paper();
  const bool record = context.Record;
  // Its packet has no room for the option: the player fills with option 1,
  // so a recorded ellipse is that one.
  if (record) option = 1;
  return RunShapeFill(
      context, layerIndex, record,
      [&](TStroke& stroke) {
        std::unique_ptr<CFillMngr> filler =
            std::make_unique<CEllipseFiller>(&paper, option != 0, stroke);
        filler->SetRect(ToFloat(corner1), ToFloat(corner2));
        return filler;
      },
      [&](CEventMngr& events) {
        return events.RecordFill(layerIndex, 0, FillCode::kEllipsePlaced, corner1, corner2);
      });
}

bool TPaperFillCommands::FillLayer(const TCommandContext& context, int32_t layerIndex,
                                   uint32_t colour, bool undo) {
  return FillBlockWith(context, layerIndex, colour, undo, FillCode::kFill);
}

bool TPaperFillCommands::FillSelection(const TCommandContext& context, int32_t layerIndex,
                                       uint32_t colour) {
  TPaper& paper = Paper();
  const bool record = context.Record;
  if (!paper.SelectionEnabled || !paper.HasSelection()) return false;
  // The selection fill paints plain colour: the stroke's tone use is off
  // meanwhile.
  std::optional<TStroke> own;
  TStroke& stroke = FillStroke(own);
  const bool tone = stroke.UseTone();
  stroke.SetUseTone(false);
  const bool ok = FillBlockWith(context, layerIndex, colour, record, FillCode::kFillPlaced);
  stroke.SetUseTone(tone);
  return ok;
}

bool TPaperFillCommands::FillBlockWith(const TCommandContext& context, int32_t layerIndex,
                                       uint32_t colour, bool undo, FillCode code) {
  TPaper& paper = Paper();
  TFlowImage* flow = context.Flow;
  const CLayerData* layer = paper.LayerAt(layerIndex);
  if (!layer || !layer->Pixels || !flow) return false;
  std::optional<TStroke> own;
  TStroke& stroke = FillStroke(own);
  const TStrokeFillSettings keep(paper, stroke);
  stroke.SetColor(colour);
  paper.RefreshStrokeManager();
  ScopedWaitCursor wait;
  const TRasterSize size = layer->BlockSize();
  const TPoint corner1{0, 0}, corner2{size.Width, size.Height};
  return RunShapeFill(
      context, layerIndex, undo,
      [&](TStroke& s) {
        auto filler = std::make_unique<CFillMngr>(&paper, s);
        filler->SetRect(ToFloat(corner1), ToFloat(corner2));
        return filler;
      },
      [&](CEventMngr& events) { return events.RecordFill(layerIndex, colour, code, {}, {}); });
}

bool TPaperFillCommands::GradationFill(const TCommandContext& context, int32_t layerIndex,
                                       const TFloatPoint& start, const TFloatPoint& end,
                                       bool lineOnly) {
  TPaper& paper = Paper();
  TFlowImage* flow = context.Flow;
  const bool record = context.Record;
  if (!std::isfinite(start.x) || !std::isfinite(start.y) || !std::isfinite(end.x) ||
      !std::isfinite(end.y))
    return false;
  // The packet holds whole pixels: what is recorded is what is drawn.
  TFloatPoint a = start, b = end;
  const TPoint first = WholePixels(start), second = WholePixels(end);
  if (record && !lineOnly) {
    a = ToFloat(first);
    b = ToFloat(second);
  }
  paper.SetGradationLineF(a.x, a.y, b.x, b.y);
  if (lineOnly) return true;
  const CLayerData* layer = paper.LayerAt(layerIndex);
  if (!layer || !layer->Pixels || !flow) return false;
  std::optional<TStroke> own;
  TStroke& stroke = FillStroke(own);
  const TStrokeFillSettings keep(paper, stroke);
  stroke.SetUseGradation(true);
  paper.RefreshStrokeManager();
  ScopedWaitCursor wait;
  const TRasterSize size = layer->BlockSize();
  const TPoint corner1{0, 0}, corner2{size.Width, size.Height};
  return RunShapeFill(
      context, layerIndex, record,
      [&](TStroke& s) {
        auto filler = std::make_unique<CFillMngr>(&paper, s);
        filler->SetRect(ToFloat(corner1), ToFloat(corner2));
        return filler;
      },
      // A refused gradation (0, 40) refuses the whole step.
      [&](CEventMngr& events) {
        return events.RecordFill(layerIndex, 0, FillCode::kGradation, first, second);
      });
}

// ---- alpha fills ------------------------------------------------------------------------------

bool TPaperFillCommands::RunAlphaFill(const TCommandContext& context, int32_t layerIndex,
                                      uint8_t kind,
                                      const TFixedFunction<bool(CEventMngr&)>& recordStep,
                                      const TFixedFunction<bool(CLayerData&)>& change) {
  TPaper& paper = Paper();
  TFlowImage* flow = context.Flow;
  const bool record = context.Record;
  CLayerData* layer = paper.LayerAt(layerIndex);
  if (!layer || !layer->Pixels) return false;
  if (flow) paper.LoadFlowImage(*flow, layerIndex, false);
  TRecordedCommand run;
  run.Record = recordStep;
  run.RegisterUndo = [&] { return paper.RegisterBlockUndo(*layer, kind); };
  run.Apply = [&] {
    const bool ok = change(*layer);
    layer->Pixels->CompactTiles();
    return ok;
  };
  if (!paper.RunRecorded(record, run)) return false;
  paper.SetModified(true);
  if (flow) paper.LoadFlowImage(*flow, layerIndex, true);
  paper.RedrawLayerWhole(layerIndex);
  return true;
}

bool TPaperFillCommands::SetLayerAlpha(const TCommandContext& context, int32_t layerIndex,
                                       uint8_t alpha) {
  return RunAlphaFill(
      context, layerIndex, ukAlpha,
      [&](CEventMngr& events) {
        return events.RecordLayerOp(layerIndex, alpha, LayerCode::kFillAlpha);
      },
      [&](CLayerData& layer) { return layer.Pixels->SetAlpha(alpha); });
}

bool TPaperFillCommands::InvertLayerAlpha(const TCommandContext& context, int32_t layerIndex) {
  return RunAlphaFill(
      context, layerIndex, ukInvertAlpha,
      [&](CEventMngr& events) {
        return events.RecordLayerOp(layerIndex, 0, LayerCode::kInvertAlpha);
      },
      [&](CLayerData& layer) { return layer.Pixels->XorAll(0xFF000000u); });
}

bool TPaperFillCommands::SelectionToLayerAlpha(const TCommandContext& context, int32_t layerIndex,
                                               int32_t maskIndex) {
  TPaper& paper = Paper();
  if (maskIndex < 0) maskIndex = paper.CurrentMaskIndex();
  const CMaskData* mask = paper.MaskAt(maskIndex);
  // A mask index that names no mask is refused; no current mask at all
  // counts as an empty one.
  if (!mask && maskIndex >= 0) return false;
  return RunAlphaFill(
      context, layerIndex, ukAlpha,
      [&](CEventMngr& events) {
        return events.RecordMaskOp(layerIndex, maskIndex, MaskCode::kSelectionToLayerAlpha);
      },
      [&](CLayerData& layer) {
        if (!CMaskData::HasMask(mask)) return layer.Pixels->SetAlpha(0);
        // Alpha 0 first, then the mask's values where it covers the block
        // (a mask beside the block leaves it all transparent).
        mask->ToLayerAlpha(layer);
        return true;
      });
}

// ---- seed-fill sampling -----------------------------------------------------------------------

bool TPaperFillCommands::SeedFillLayer(TFlowImage& flow, int32_t layerIndex, const TPoint& seed,
                                       int32_t tolerance, bool antiAlias, const CMaskData* mask) {
  TPaper& paper = Paper();
  const CLayerData* layer = paper.LayerAt(layerIndex);
  if (!layer || !layer->Pixels || !flow.Channel.IsValid()) return false;
  flow.ClearChannel();
  const TRasterSize block = layer->BlockSize();
  // The layer's canvas window in block coordinates.
  const TRectLTRB limit{layer->WindowX, layer->WindowY, layer->WindowX + paper.canvasWidth_,
                        layer->WindowY + paper.canvasHeight_};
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

bool TPaperFillCommands::SeedFillMerged(TFlowImage& flow, int32_t layerIndex, TRectLTRB& bounds,
                                        const TPoint& seed, int32_t tolerance, bool antiAlias,
                                        const CMaskData* mask) {
  TPaper& paper = Paper();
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
  const TRectLTRB limit{-bounds.l, -bounds.t, -bounds.l + paper.canvasWidth_,
                        -bounds.t + paper.canvasHeight_};
  std::optional<CSeedFillTCWithMask> masked;
  std::optional<CSeedFillTCWithAlpha> plain;
  CSeedFillCore* engine;
  if (CMaskData::HasMask(mask))
    engine = &masked.emplace(
        kSeedFillSpans, flow.Image, flow.Channel, limit,
        TPoint{AddWrap(mask->OffsetX, bounds.l), AddWrap(mask->OffsetY, bounds.t)}, *mask->Channel);
  else
    engine = &plain.emplace(kSeedFillSpans, flow.Image, flow.Channel, limit);
  return RunSeedEngine(*engine, flow.Channel,
                       {static_cast<int32_t>(sx), static_cast<int32_t>(sy)}, tolerance, antiAlias,
                       size);
}

// ---- the bucket fill --------------------------------------------------------------------------

bool TPaperFillCommands::BucketFill(const TCommandContext& context, int32_t layerIndex,
                                    const TPoint& seed, bool antiAlias, bool erase) {
  TPaper& paper = Paper();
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
    covered = SeedFillMerged(*flow, layerIndex, bounds, seed, tolerance, antiAlias, mask);
    LTRBSize(bounds, size);
    offset = {-bounds.l, -bounds.t};
  } else {
    covered = SeedFillLayer(*flow, layerIndex, seed, tolerance, antiAlias, mask);
  }
  if (!covered) {
    // Nothing to fill: no change, no packet, no undo.
    paper.LoadFlowImage(*flow, layerIndex, true);
    return false;
  }
  if (!antiAlias) HardenCoverage(flow->Channel, size);
  if (size == block) return PaintCoverage(context, layerIndex, seed, antiAlias, erase);
  return PaintCoverageEnlarged(context, layerIndex, seed, offset, size, antiAlias, erase);
}

bool TPaperFillCommands::PaintCoverage(const TCommandContext& context, int32_t layerIndex,
                                       const TPoint& seed, bool antiAlias, bool erase) {
  return ApplyCoverage(context, layerIndex, seed, nullptr, nullptr, antiAlias, erase);
}

bool TPaperFillCommands::PaintCoverageEnlarged(const TCommandContext& context, int32_t layerIndex,
                                               const TPoint& seed, const TPoint& offset,
                                               const TRasterSize& size, bool antiAlias,
                                               bool erase) {
  return ApplyCoverage(context, layerIndex, seed, &offset, &size, antiAlias, erase);
}

namespace {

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

}  // namespace

bool TPaperFillCommands::ApplyCoverage(const TCommandContext& context, int32_t layerIndex,
                                       const TPoint& seed, const TPoint* offset,
                                       const TRasterSize* size, bool antiAlias, bool erase,
                                       const TFixedFunction<bool(CEventMngr&)>& recordStep) {
  TPaper& paper = Paper();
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
  const TFillLayerCurrent current(*paper.layers_, layerIndex);
  std::optional<TStroke> own;
  TStroke* stroke = nullptr;
  std::optional<TStrokeLayer> target;
  // The layer's pixels and the coverage in the work image, painted there.
  auto paint = [&] {
    if (paper.LoadFlowImage(*flow, layerIndex, false) == TFlowLoad::kFailed) return false;
    if (keep && !GrayBufCopyToChannel(kept, flow->Channel, rect)) return false;
    paper.drawing_.SelectPlotProcs(*stroke, &paper);
    if (erase)
      paper.PaintCoverageNeutral(*flow, *stroke, rect);
    else
      paper.PaintCoverageColor(*flow, *stroke, rect);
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
    stroke = &paper.FillStroke(own);
    target.emplace(*stroke, layerIndex);
    if (!enlarged) return paint();
    made = CreateLayerCopyAt(*layer, area, paper.layers_->ThumbWidth,
                             {paper.canvasWidth_, paper.canvasHeight_}, *offset, placed, -1);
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
    if (old) made = paper.layers_->ReplaceLayer(layerIndex, std::move(old));
  };
  TRecordedCommand run;
  run.Prepare = [&] {
    if (!prepare()) return false;
    fresh = made.get();
    return true;
  };
  run.Record = [&](CEventMngr& events) {
    return events.RecordCoverageEx(layerIndex, maskIndex, flow->Channel, seed, *offset,
                                   {area.Width, area.Height}, options, erase ? CoverageCode::kMagicEraserPlaced : CoverageCode::kSeedFillPlaced);
  };
  run.RegisterAfterApply = true;
  run.Apply = [&] {
    old = paper.layers_->ReplaceLayer(layerIndex, std::move(made));
    if (old.get() != former || !paint() || !paper.WriteFlowImageRect(*flow, layerIndex, content)) {
      putBack();
      return false;
    }
    return true;
  };
  run.RegisterUndo = [&] {
    std::unique_ptr<CUndoData> undo;
    undo = ReplacedLayerRecord(layerIndex, *fresh, old);
    if (paper.RegisterListUndo(undo)) return true;
    // Refused: the former layer comes back out of the record for the revert.
    old = std::move(static_cast<CUndoHeld<CLayerData>&>(*undo->Object).Item);
    return false;
  };
  run.Revert = putBack;
  if (!paper.RunRecorded(record, run)) return false;
  paper.SetModified(true);
  paper.RedrawLayerWhole(layerIndex);
  if (paper.window_) paper.window_->RefreshLayerPanel();
  return true;
}

// ---- the magic wand ---------------------------------------------------------------------------

bool TPaperFillCommands::SelectByColor(const TCommandContext& context, int32_t layerIndex,
                                       const TPoint& seed, uint8_t mode, bool antiAlias) {
  TPaper& paper = Paper();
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
    covered = SeedFillMerged(*flow, layerIndex, bounds, seed, tolerance, antiAlias, nullptr);
    LTRBSize(bounds, size);
    offset = {-bounds.l, -bounds.t};
  } else {
    covered = paper.LoadFlowImage(*flow, layerIndex, false) != TFlowLoad::kFailed &&
              SeedFillLayer(*flow, layerIndex, seed, tolerance, antiAlias, nullptr);
  }
  if (!covered) {
    flow->ClearChannel();
    if (!flow->HoldsComposite()) paper.LoadFlowImage(*flow, layerIndex, false);
    return false;
  }
  if (!antiAlias) HardenCoverage(flow->Channel, size);
  return SelectCoverageAt(context, layerIndex, seed, offset, size, mode, antiAlias);
}

bool TPaperFillCommands::SelectCoverage(const TCommandContext& context, int32_t layerIndex,
                                        const TPoint& seed, uint8_t mode, bool antiAlias) {
  return CombineCoverage(context, layerIndex, seed, nullptr, nullptr, mode, antiAlias);
}

bool TPaperFillCommands::SelectCoverageAt(const TCommandContext& context, int32_t layerIndex,
                                          const TPoint& seed, const TPoint& offset,
                                          const TRasterSize& size, uint8_t mode, bool antiAlias) {
  return CombineCoverage(context, layerIndex, seed, &offset, &size, mode, antiAlias);
}

bool TPaperFillCommands::CombineCoverage(const TCommandContext& context, int32_t layerIndex,
                                         const TPoint& seed, const TPoint* offset,
                                         const TRasterSize* size, uint8_t mode, bool antiAlias,
                                         const TFixedFunction<bool(CEventMngr&)>& recordStep) {
  TPaper& paper = Paper();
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
  if (mode > kCombineIntersect || !paper.masks_->IsValidIndex(maskIndex)) return false;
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
                                     {area.Width, area.Height}, options, CoverageCode::kMagicWandPlaced);
    return events.RecordCoverage(layerIndex, maskIndex, flow->Channel, seed, options, CoverageCode::kMagicWand);
  };
  run.Apply = [&] {
    ScopedWaitCursor wait;
    return paper.masks_->ApplySelection(maskIndex, flow->Channel, mode, old, place, area);
  };
  paper.UndoMaskContentAfterApply(run, layerIndex, maskIndex, before, old);
  if (!paper.RunRecorded(record, run)) return false;
  paper.SelectionEnabled = paper.SelectionOutlineShown = 1;
  paper.FinishMaskChange(maskIndex);
  return true;
}

// ---- text ----------------------------------------------------------------------------------

bool TPaperFillCommands::CommitText(const TCommandContext& context, int32_t layerIndex,
                                    bool asSelection, uint8_t mode, const TTextRecord* text) {
  TPaper& paper = Paper();
  TFlowImage* flow = context.Flow;
  const bool record = context.Record;
  if (!flow || (record && (!text || !text->FontRecord))) {
    if (flow) flow->ClearChannel();
    return false;
  }
  const TPoint point = text ? text->Point : TPoint{0, 0};
  const int32_t maskIndex = paper.CurrentMaskIndex();
  const auto recordText = [&](CEventMngr& events) {
    return events.RecordText(layerIndex, maskIndex, asSelection ? CoverageCode::kSelectText : CoverageCode::kFillText, text->Value1, text->Value2,
                             text->FontRecord, text->FontName, text->Flag, text->Point, flow->Channel,
                             asSelection ? mode : 0);
  };
  if (asSelection)
    return CombineCoverage(context, layerIndex, point, nullptr, nullptr, mode, true, recordText);
  return ApplyCoverage(context, layerIndex, point, nullptr, nullptr, true, false, recordText);
}

bool TPaperFillCommands::SelectFromChannel(TFlowImage& flow, bool undo, uint8_t mode) {
  TPaper& paper = Paper();
  const int32_t layerIndex = paper.CurrentLayerIndex();
  const CLayerData* layer = paper.LayerAt(layerIndex);
  const int32_t maskIndex = paper.CurrentMaskIndex();
  if (!layer || !layer->Pixels || !paper.masks_->IsValidIndex(maskIndex)) {
    flow.ClearChannel();
    return false;
  }
  const int32_t before = maskIndex;
  std::unique_ptr<CMaskData> old;
  TRecordedCommand run;
  run.Apply = [&] {
    return paper.masks_->ApplySelection(maskIndex, flow.Channel, mode, old,
                                        {layer->WindowX, layer->WindowY}, layer->BlockSize());
  };
  // Without undo the command does not record: only Apply runs.
  paper.UndoMaskContentAfterApply(run, layerIndex, maskIndex, before, old);
  const bool ok = paper.RunRecorded(undo, run);
  flow.ClearChannel();
  if (!ok) return false;
  paper.SelectionEnabled = paper.SelectionOutlineShown = 1;
  paper.FinishMaskChange(maskIndex);
  return true;
}

}  // namespace kp
