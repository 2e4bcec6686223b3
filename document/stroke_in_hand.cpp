// The stroke a document is painting: begin / point / end with its
// recording and undo, the showing of a stroke while it grows, and the
// document's three stroke procedures.
#include "document/stroke_in_hand.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <optional>

#include "document/command_context.h"
#include "document/commands/command.h"
#include "document/document_texts.h"
#include "document/flow_image.h"
#include "document/layer.h"
#include "document/paper.h"
#include "document/paper_view.h"
#include "document/paper_dabs.h"
#include "events/event_mngr.h"
#include "paint/classic_stroke.h"
#include "paint/dab_primitives.h"
#include "paint/drawing_context.h"
#include "paint/penrender.h"
#include "paint/stroke.h"
#include "paint/strokemngr.h"
#include "paint/tool_window.h"
#include "raster/blockvmtc.h"
#include "raster/host.h"
#include "raster/layerblend.h"
#include "raster/ttc.h"

namespace kp {

// ---- the three procedures ----------------------------------------------------------------

void PaperStrokeProcDirect(TPaper& paper, TFlowImage& flow, TStroke& stroke) {
  TStrokeInHand& hand = paper.StrokeInHand();
  StrokeProcDirect(hand.Session(), hand.Target(flow), stroke);
}

void PaperStrokeProcDab(TPaper& paper, TFlowImage& flow, TStroke& stroke) {
  TStrokeInHand& hand = paper.StrokeInHand();
  StrokeProcDabWalk(hand.Session(), hand.Target(flow), stroke, PaperDabTable(), hand.DabWalk());
}

void PaperStrokeProcManaged(TPaper& paper, TFlowImage& flow, TStroke& stroke) {
  StrokeProcManaged(paper, paper.StrokeInHand().Target(flow), stroke);
}

void SetPaperStrokeProcDirect(TPaper& paper) {
  paper.StrokeInHand().SetProcedure(PaperStrokeProcDirect, 0);
}
void SetPaperStrokeProcDab(TPaper& paper) {
  paper.StrokeInHand().SetProcedure(PaperStrokeProcDab, 1);
}
void SetPaperStrokeProcManaged(TPaper& paper) {
  paper.StrokeInHand().SetProcedure(PaperStrokeProcManaged, 2);
}

void TStrokeInHand::SetProcedure(TPaperStrokeProc routine, uint8_t number) {
  procedure_ = routine;
  if (routine == PaperStrokeProcDirect) paper_.FreeUndoManager();
  paper_.HighestStrokeProc = std::max(paper_.HighestStrokeProc, number);
  paper_.CurrentStrokeProc = number;
}

TStrokeTarget TStrokeInHand::Target(TFlowImage& flow) const {
  const CLayerData* layer = paper_.LayerAt(layer_);
  return layer ? flow.StrokeTarget(layer->BlockSize()) : flow.StrokeTarget();
}

// ---- one stroke --------------------------------------------------------------------------

namespace {

// Clears the window's in-stroke flag and the paper's open stroke on every
// way out of an end.
struct TStrokeClose {
  bool& open;
  ~TStrokeClose() { open = false; }
};

TRectXYWH ToXYWH(const TRectLTRB& r) {
  TRectXYWH x;
  LTRBToXYWH(r, x);
  return x;
}

}  // namespace

bool TStrokeInHand::BeginStrokeDirect(const TCommandContext& context, TStroke& stroke, float x,
                                      float y, float pressure) {
  return BeginStrokeAt(context, stroke, x, y, pressure, kBeginDirect);
}

bool TStrokeInHand::BeginStroke(const TCommandContext& context, TStroke& stroke, float x, float y,
                                float pressure) {
  TPaper& paper = paper_;
  return BeginStrokeAt(context, stroke, x, y, pressure,
                       paper.CurrentStrokeProc == 2 ? kBeginManaged : kBeginOnFlow);
}

bool TStrokeInHand::BeginStrokeAt(const TCommandContext& context, TStroke& stroke, float x, float y,
                                  float pressure, TBeginKind kind) {
  TPaper& paper = paper_;
  TFlowImage& flow = *context.Flow;
  const bool record = context.Record;
  // A stroke that was never ended goes first, unwritten.
  if (open_) {
    RefuseStroke(flow, stroke);
    open_ = false;
  }
  if (!SanitizeStrokePoint(x, y, pressure)) return false;
  const bool managed = kind == kBeginManaged;
  if (managed && !paper.StrokeManager()) return false;
  // The stroke paints this document: its mask, tones and gradation.
  if (paper.DrawingContext().Document() != &paper) paper.DrawingContext().SetDocument(&paper);

  open_ = true;
  refused_ = false;
  unshown_ = false;
  managed_ = managed;
  layer_ = stroke.LayerIndex();
  points_ = 0;
  recorded_ = record && paper.EventManager().IsRecordingReady();
  recordStart_ = paper.EventManager().WritePos();
  firstX_ = x;
  firstY_ = y;
  // The classic engines' bounds start empty, so that a refused begin
  // restores nothing of an older stroke.
  stroke.ResetForStroke(&paper, x, y, pressure);

  if (!managed && recorded_ && !paper.EventManager().BeginStroke(x, y, pressure)) {
    RefuseStroke(flow, stroke);
    return false;
  }
  if (paper.LoadFlowImage(flow, layer_, false) == TFlowLoad::kFailed) {
    RefuseStroke(flow, stroke);
    return false;
  }
  // Taken once, with the layer loaded: no point or dab of the stroke asks
  // the document again.
  session_ = StrokeSessionOf(&paper, layer_);
  const TStrokeTarget target = Target(flow);
  if (managed) {
    CStrokeMngr& manager = *paper.StrokeManager();
    if (CPenRender* render = paper.CurrentPenRender()) manager.SetRender(render);
    manager.Begin(layer_, target, &paper, &stroke);
    if (!manager.BeginPoint({x, y, pressure})) {
      RefuseStroke(flow, stroke);
      return false;
    }
  } else if (kind == kBeginDirect) {
    stroke.BeginStroke(&paper, *target.Image, x, y, pressure);
  } else {
    stroke.BeginStrokeOnFlow(&paper, target, x, y, pressure);
  }
  dabWalk_.LastAxis = -1;
  paper.DrawingContext().SelectPlotProcs(stroke, &paper);
  if (managed && recorded_ && !paper.EventManager().BeginStroke(x, y, pressure)) {
    RefuseStroke(flow, stroke);
    return false;
  }
  return true;
}

bool TStrokeInHand::AddStrokePoint(const TCommandContext& context, TStroke& stroke, float x,
                                   float y, float pressure) {
  TPaper& paper = paper_;
  TFlowImage& flow = *context.Flow;
  if (!open_ || refused_) return false;
  // The engine is the one the stroke began with.
  const bool managed = managed_;
  if (!SanitizeStrokePoint(x, y, pressure)) return false;
  if (managed && !paper.StrokeManager()) return false;
  // The record flag of the begin holds for the whole stroke: a stroke is
  // recorded whole or not at all.
  if (recorded_ && !paper.EventManager().AddStrokePoint(x, y, pressure)) {
    RefuseStroke(flow, stroke);
    return false;
  }
  ++points_;
  TRectXYWH rect;
  if (managed) {
    paper.StrokeManager()->AddPoint({x, y, pressure});
    procedure_(paper, flow, stroke);
    paper.StrokeManager()->SegmentRect(rect);
  } else {
    stroke.PushPoint(x, y, pressure);
    procedure_(paper, flow, stroke);
    stroke.SegmentRect(rect);
  }
  return ShowStrokeRect(flow, stroke, rect);
}

void TStrokeInHand::StrokeRectNow(const TStroke& stroke, TRectXYWH& rect) const {
  TPaper& paper = paper_;
  if (managed_ && paper.StrokeManager())
    paper.StrokeManager()->StrokeRect(rect);
  else
    stroke.StrokeRect(rect);
}

bool TStrokeInHand::EndStroke(const TCommandContext& context, TStroke& stroke, TRectXYWH& rect) {
  TPaper& paper = paper_;
  TFlowImage& flow = *context.Flow;
  const bool record = context.Record;
  rect = {};
  if (!open_) return false;
  const bool managed = managed_;
  TStrokeClose close{open_};
  struct TFinish {
    CStrokeMngr* manager;
    ~TFinish() {
      if (manager) manager->Finish();
    }
  } finish{managed ? paper.StrokeManager() : nullptr};

  StrokeRectNow(stroke, rect);
  if (refused_) {
    unshown_ = false;
    RestoreStrokeRect(flow, rect);
    return false;
  }
  // What was not shown gets its coverage now, before the write-back.
  ShowGatheredStroke(flow, stroke, false);
  const int32_t layer = layer_;
  TRectLTRB touched;
  XYWHToLTRB(rect, touched);
  paper.CanvasToBlockRect(layer, touched);
  // The undo record and the write-back cover the stroke's rect within the
  // layer's block. A stroke that touched none of it (a tap, which lays no
  // dab, or a stroke off the block) still ends a step, and its undo record
  // then covers one pixel of the block, so that the two stay in pairs.
  TRectLTRB block = touched;
  bool besideBlock = false;
  if (const CLayerData* target = paper.LayerAt(layer)) {
    const TRasterSize size = target->BlockSize();
    if (!ClipLTRBToSize(block, size) && size.Width > 0 && size.Height > 0) {
      const int32_t x = ClampInt(touched.l, 0, size.Width - 1);
      const int32_t y = ClampInt(touched.t, 0, size.Height - 1);
      block = {x, y, x + 1, y + 1};
      // Where the stroke began, on the block or beside it.
      TRectLTRB first{static_cast<int32_t>(std::floor(firstX_)), static_cast<int32_t>(std::floor(firstY_)), 0, 0};
      first.r = first.l + 1;
      first.b = first.t + 1;
      paper.CanvasToBlockRect(layer, first);
      besideBlock = !ClipLTRBToSize(first, size);
    }
  }
  // A stroke the person began beside the layer's block that touched none
  // of it (a click in the grey beside the picture) changed nothing: it is
  // taken back whole, with what it recorded, and leaves no step to undo.
  if (besideBlock && recorded_ && record) {
    if (paper.EventManager().InStroke()) paper.EventManager().RollBackTo(recordStart_);
    unshown_ = false;
    RestoreStrokeRect(flow, rect);
    return false;
  }

  TRecordedCommand command;
  // A stroke changes the layer's pixels: its undo and redo refresh by it.
  command.Changes = kChangesLayerPixels;
  if (recorded_) command.Record = [](CEventMngr& events) { return events.EndStroke(); };
  // The undo manager warns itself when it cannot copy the layer's pixels.
  command.RegisterUndo = [&] { return paper.RegisterLayerRectUndo(layer, block, 3); };
  command.Apply = [&] { return paper.WriteFlowImageRect(flow, layer, block); };
  // The step is recorded whole or not at all: without a recorder that
  // records, the open stroke could not be ended.
  const bool recording = recorded_ && paper.EventManager().IsRecordingReady();
  if (recorded_ && !recording) {
    RefuseStroke(flow, stroke);
    return false;
  }
  if (!paper.RunRecorded(record || recorded_, command)) {
    // RunRecorded took back the step and reported a refused write; what the
    // stroke had recorded before its end goes too.
    if (paper.EventManager().InStroke()) paper.EventManager().RollBackTo(recordStart_);
    refused_ = true;
    unshown_ = false;
    RestoreStrokeRect(flow, rect);
    return false;
  }
  ShowGatheredStroke(flow, stroke, true);
  const TRectXYWH blockRect = ToXYWH(touched);
  if (managed) {
    if (paper.StrokeManager()) paper.StrokeManager()->ClearChannel(&blockRect, false);
  } else if (StrokeUsesChannel(stroke) && flow.Channel.IsValid()) {
    flow.Channel.FillRect(blockRect, 0);
  }
  if (!managed && paper.DocumentKind == 1) ShowStrokeRect(flow, stroke, rect);
  return true;
}

bool TStrokeInHand::AbortStroke(TFlowImage& flow, TStroke& stroke) {
  TPaper& paper = paper_;
  if (!open_) return false;
  TStrokeClose close{open_};
  if (recorded_ && paper.EventManager().InStroke()) paper.EventManager().RollBackTo(recordStart_);
  TRectXYWH rect;
  StrokeRectNow(stroke, rect);
  if (managed_ && paper.StrokeManager()) paper.StrokeManager()->Finish();
  unshown_ = false;
  RestoreStrokeRect(flow, rect);
  return true;
}

void TStrokeInHand::RefuseStroke(TFlowImage& flow, TStroke& stroke) {
  TPaper& paper = paper_;
  if (refused_) return;
  refused_ = true;
  // The recorder takes back its own failed writes; the packets of the
  // stroke written before the failure go here.
  if (paper.EventManager().InStroke()) paper.EventManager().RollBackTo(recordStart_);
  TRectXYWH rect;
  StrokeRectNow(stroke, rect);
  RestoreStrokeRect(flow, rect);
  ReportOutOfMemory(&paper);
}

void TStrokeInHand::RestoreStrokeRect(TFlowImage& flow, const TRectXYWH& canvasRect) {
  TPaper& paper = paper_;
  if (canvasRect.w <= 0 || canvasRect.h <= 0) return;
  TRectLTRB block;
  XYWHToLTRB(canvasRect, block);
  paper.CanvasToBlockRect(layer_, block);
  // The work image shows the layer again there (a work image that never
  // held the layer is not made to).
  if (flow.HoldsLayer(layer_)) paper.SyncFlowImageRect(flow, layer_, block, false);
  TRectXYWH r = canvasRect;
  if (!paper.CanvasImage().ClipXYWH(r)) return;
  paper.CompositeRect(r, true);
  paper.PaintCanvasRectXYWH(r);
}

// ---- showing the stroke ------------------------------------------------------------------

void TStrokeInHand::ShowGatheredStroke(TFlowImage& flow, TStroke& stroke, bool compose) {
  TPaper& paper = paper_;
  if (!unshown_) return;
  const TRectXYWH rect = ToXYWH(unshownRect_);
  if (!compose) {
    // The coverage goes onto the layer's pre-stroke pixels over the whole
    // rect at once: the same pixels as rect by rect, since each pass starts
    // again from the layer and the coverage only grows.
    ApplyStrokeCoverage(flow, stroke, rect);
    return;
  }
  unshown_ = false;
  // Only the cells the stroke touched changed on the canvas. A dithered
  // layer draws through a random sequence begun afresh for every rect, so
  // with one the pixels depend on the rects: then the whole gathered rect
  // is composed at once.
  if (unshownCells_.IsUsable() && !AnyLayerDithered()) {
    unshownCells_.ForEachRun([&](const TRectXYWH& run) {
      paper.ComposeRectWithWork(flow, run, layer_);
      paper.DrawGrid(run);
    });
    return;
  }
  TRectXYWH r = rect;
  if (!paper.CanvasImage().ClipXYWH(r)) return;
  paper.ComposeRectWithWork(flow, r, layer_);
  paper.DrawGrid(r);
}

bool TStrokeInHand::AnyLayerDithered() const {
  TPaper& paper = paper_;
  for (int32_t i = 0; i <= paper.LastLayerIndex(); ++i)
    if (const CLayerData* layer = paper.LayerAt(i); layer && layer->Dither) return true;
  return false;
}

bool TStrokeInHand::StrokeUsesChannel(const TStroke& stroke) const {
  TPaper& paper = paper_;
  if (paper.CurrentStrokeProc > 1) {
    const CPenRender* render = paper.CurrentPenRender();
    if (!render && paper.StrokeManager()) render = paper.StrokeManager()->Render();
    return render && render->DrawsIntoChannel();
  }
  return stroke.PenKind() == kPenPen || stroke.PenKind() == kPenBlur2;
}

bool TStrokeInHand::ApplyStrokeCoverage(TFlowImage& flow, TStroke& stroke,
                                        const TRectXYWH& canvasRect) {
  TPaper& paper = paper_;
  TRectLTRB block;
  XYWHToLTRB(canvasRect, block);
  paper.CanvasToBlockRect(stroke.LayerIndex(), block);
  if (!StrokeUsesChannel(stroke)) return false;
  const TRectXYWH rect = ToXYWH(block);
  if (paper.CurrentStrokeProc > 1 || stroke.PenKind() == kPenPen)
    PaintCoverageColor(flow, stroke, rect);
  else if (stroke.PenKind() == kPenBlur2)
    PaintCoverageBlur(flow, stroke, rect);
  return true;
}

namespace {

// paint(rect) over the pieces of blockRect where the stroke's coverage can
// change the work image, each first read again from the stroke's layer: the
// coverage only grows during a stroke, so it goes onto the layer's
// pre-stroke pixels each time, never onto what it painted before. Nothing
// without the layer, the work image or its channel.
template <class Paint>
void PaintOverReloadedPieces(TPaper& paper, TFlowImage& flow, const TStroke& stroke,
                             const TRectXYWH& blockRect, Paint&& paint) {
  const CLayerData* layer = paper.LayerAt(stroke.LayerIndex());
  if (!layer || !flow.Image.IsValid() || !flow.Channel.IsValid()) return;
  flow.ForEachCoveredPiece(blockRect, [&](const TRectXYWH& rect) {
    paper.ReadFromLayerRect(flow.Image, *layer, {rect.x, rect.y}, rect, 255, false);
    paint(rect);
  });
}

}  // namespace

void TStrokeInHand::PaintCoverageColor(TFlowImage& flow, TStroke& stroke,
                                       const TRectXYWH& blockRect) {
  TPaper& paper = paper_;
  const int32_t opacity = stroke.GetOpacityByte();
  const CGradation* gradation = stroke.UseGradation() ? paper.DrawingGradation() : nullptr;
  PaintOverReloadedPieces(paper, flow, stroke, blockRect, [&](const TRectXYWH& rect) {
    if (gradation)
      PlotChannelGradation(paper.DrawingContext(), flow.Image, flow.Channel, *gradation, opacity,
                           rect, rect, paper.DrawingContext().CurrentImageWrite());
    else
      PlotChannelCoverage(paper.DrawingContext(), flow.Image, flow.Channel, {rect.x, rect.y},
                          opacity, stroke.Color(), rect);
  });
}

void TStrokeInHand::PaintCoverageBlur(TFlowImage& flow, TStroke& stroke,
                                      const TRectXYWH& blockRect) {
  TPaper& paper = paper_;
  const CLayerData* layer = paper.LayerAt(stroke.LayerIndex());
  if (!layer || !layer->Pixels || !flow.Image.IsValid() || !flow.Channel.IsValid()) return;
  // Coverage below 2 leaves a pixel as the layer has it.
  flow.ForEachCoveredPiece(blockRect, [&](const TRectXYWH& rect) {
    CoverageBlurRect(flow.Image, *layer->Pixels, flow.Channel, nullptr, rect);
  });
}

void TStrokeInHand::PaintCoverageNeutral(TFlowImage& flow, TStroke& stroke,
                                         const TRectXYWH& blockRect) {
  TPaper& paper = paper_;
  const uint32_t colour = BlendRowNeutralColor(StrokeLayerBlendRow(stroke));
  const int32_t opacity = stroke.GetOpacityByte();
  std::optional<TScopedImageWrite> erase;
  if (!stroke.KeepAlpha()) erase.emplace(paper.DrawingContext(), AlphaErasePixel);
  PaintOverReloadedPieces(paper, flow, stroke, blockRect, [&](const TRectXYWH& rect) {
    PlotChannelCoverage(paper.DrawingContext(), flow.Image, flow.Channel, {rect.x, rect.y}, opacity,
                        colour, rect);
  });
}

bool TStrokeInHand::ShowStrokeRect(TFlowImage& flow, TStroke& stroke, const TRectXYWH& canvasRect) {
  TPaper& paper = paper_;
  if (open_ &&
      (displayDeferred_ || paper.View().ClientWidth <= 0 || paper.View().ClientHeight <= 0)) {
    // Nothing shows the document (or nothing is shown before the stroke
    // ends): the rect waits for the end.
    TRectXYWH clipped = canvasRect;
    if (canvasRect.w <= 0 || canvasRect.h <= 0) return false;
    TRectLTRB r;
    XYWHToLTRB(canvasRect, r);
    if (unshown_) {
      UnionLTRB(unshownRect_, r);
    } else {
      unshownRect_ = r;
      // Cells of 16 pixels: a few runs per row of cells along a thin
      // stroke, each not much taller than the stroke.
      unshownCells_.Reset(paper.CanvasImage().Width, paper.CanvasImage().Height, 4);
    }
    unshownCells_.Add(r);
    unshown_ = true;
    return paper.CanvasImage().ClipXYWH(clipped);
  }
  ApplyStrokeCoverage(flow, stroke, canvasRect);
  TRectXYWH rect = canvasRect;
  if (!paper.CanvasImage().ClipXYWH(rect)) return false;
  paper.ComposeRectWithWork(flow, rect, stroke.LayerIndex());
  paper.DrawGrid(rect);
  paper.PaintCanvasRectXYWH(rect);
  return true;
}

TBlendRow TStrokeInHand::StrokeLayerBlendRow(const TStroke& stroke) const {
  TPaper& paper = paper_;
  return paper.LayerBlendRow(stroke.LayerIndex());
}

}  // namespace kp
