// The strokes of the document: begin / point / end of a stroke with its
// recording and undo, and the showing of a stroke while it grows, written
// on the paper's members.
#include "document/commands/stroke_commands.h"

#include <cmath>
#include <new>
#include <optional>

#include "document/document_texts.h"
#include "document/flow_image.h"
#include "document/layer.h"
#include "document/paper.h"
#include "document/paper_view.h"
#include "document/paper_dabs.h"
#include "document/paper_stroke.h"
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

// ---- one stroke --------------------------------------------------------------------------

namespace {

enum TBeginKind { kBeginDirect, kBeginOnFlow, kBeginManaged };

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

TPaper& TPaperStrokeCommands::Paper() { return static_cast<TPaper&>(*this); }

const TPaper& TPaperStrokeCommands::Paper() const { return static_cast<const TPaper&>(*this); }

bool TPaperStrokeCommands::BeginStrokeDirect(const TCommandContext& context, TStroke& stroke,
                                             float x, float y, float pressure) {
  return BeginStrokeAt(context, stroke, x, y, pressure, kBeginDirect);
}

bool TPaperStrokeCommands::BeginStroke(const TCommandContext& context, TStroke& stroke, float x,
                                       float y, float pressure) {
  TPaper& paper = Paper();
  return BeginStrokeAt(context, stroke, x, y, pressure,
                       paper.CurrentStrokeProc == 2 ? kBeginManaged : kBeginOnFlow);
}

bool TPaperStrokeCommands::BeginStrokeAt(const TCommandContext& context, TStroke& stroke, float x,
                                         float y, float pressure, int kind) {
  TPaper& paper = Paper();
  TFlowImage& flow = *context.Flow;
  const bool record = context.Record;
  // A stroke that was never ended goes first, unwritten.
  if (paper.strokeOpen_) {
    RefuseStroke(flow, stroke);
    paper.strokeOpen_ = false;
  }
  if (!SanitizeStrokePoint(x, y, pressure)) return false;
  const bool managed = kind == kBeginManaged;
  if (managed && !paper.strokeManager_) return false;
  // The stroke paints this document: its mask, tones and gradation.
  if (paper.drawing_.Document() != &paper) paper.drawing_.SetDocument(&paper);

  paper.strokeOpen_ = true;
  paper.strokeRefused_ = false;
  paper.strokeUnshown_ = false;
  paper.strokeManaged_ = managed;
  paper.strokeLayer_ = stroke.LayerIndex();
  paper.strokePoints_ = 0;
  paper.strokeRecorded_ = record && paper.events_->IsRecordingReady();
  paper.strokeRecordStart_ = paper.events_->WritePos();
  // The classic engines' bounds start empty, so that a refused begin
  // restores nothing of an older stroke.
  stroke.ResetForStroke(&paper, x, y, pressure);

  if (!managed && paper.strokeRecorded_ && !paper.events_->BeginStroke(x, y, pressure)) {
    RefuseStroke(flow, stroke);
    return false;
  }
  if (paper.LoadFlowImage(flow, paper.strokeLayer_, false) == TFlowLoad::kFailed) {
    RefuseStroke(flow, stroke);
    return false;
  }
  // Taken once, with the layer loaded: no point or dab of the stroke asks
  // the document again.
  paper.strokeSession_ = StrokeSessionOf(&paper, paper.strokeLayer_);
  const TStrokeTarget target = paper.StrokeTarget(flow);
  if (managed) {
    CStrokeMngr& manager = *paper.strokeManager_;
    if (CPenRender* render = paper.CurrentPenRender()) manager.SetRender(render);
    manager.Begin(paper.strokeLayer_, target, &paper, &stroke);
    if (!manager.BeginPoint({x, y, pressure})) {
      RefuseStroke(flow, stroke);
      return false;
    }
  } else if (kind == kBeginDirect) {
    stroke.BeginStroke(&paper, *target.Image, x, y, pressure);
  } else {
    stroke.BeginStrokeOnFlow(&paper, target, x, y, pressure);
  }
  paper.dabWalk_.LastAxis = -1;
  paper.drawing_.SelectPlotProcs(stroke, &paper);
  if (managed && paper.strokeRecorded_ && !paper.events_->BeginStroke(x, y, pressure)) {
    RefuseStroke(flow, stroke);
    return false;
  }
  return true;
}

bool TPaperStrokeCommands::AddStrokePoint(const TCommandContext& context, TStroke& stroke, float x,
                                          float y, float pressure) {
  TPaper& paper = Paper();
  TFlowImage& flow = *context.Flow;
  if (!paper.strokeOpen_ || paper.strokeRefused_) return false;
  // The engine is the one the stroke began with.
  const bool managed = paper.strokeManaged_;
  if (!SanitizeStrokePoint(x, y, pressure)) return false;
  if (managed && !paper.strokeManager_) return false;
  // The record flag of the begin holds for the whole stroke: a stroke is
  // recorded whole or not at all.
  if (paper.strokeRecorded_ && !paper.events_->AddStrokePoint(x, y, pressure)) {
    RefuseStroke(flow, stroke);
    return false;
  }
  ++paper.strokePoints_;
  TRectXYWH rect;
  if (managed) {
    paper.strokeManager_->AddPoint({x, y, pressure});
    paper.strokeProc_(paper, flow, stroke);
    paper.strokeManager_->SegmentRect(rect);
  } else {
    stroke.PushPoint(x, y, pressure);
    paper.strokeProc_(paper, flow, stroke);
    stroke.SegmentRect(rect);
  }
  return ShowStrokeRect(flow, stroke, rect);
}

void TPaperStrokeCommands::StrokeRectNow(const TStroke& stroke, TRectXYWH& rect) const {
  const TPaper& paper = Paper();
  if (paper.strokeManaged_ && paper.strokeManager_)
    paper.strokeManager_->StrokeRect(rect);
  else
    stroke.StrokeRect(rect);
}

bool TPaperStrokeCommands::EndStroke(const TCommandContext& context, TStroke& stroke,
                                     TRectXYWH& rect) {
  TPaper& paper = Paper();
  TFlowImage& flow = *context.Flow;
  const bool record = context.Record;
  rect = {};
  if (!paper.strokeOpen_) return false;
  const bool managed = paper.strokeManaged_;
  TStrokeClose close{paper.strokeOpen_};
  struct TFinish {
    CStrokeMngr* manager;
    ~TFinish() {
      if (manager) manager->Finish();
    }
  } finish{managed ? paper.strokeManager_.get() : nullptr};

  StrokeRectNow(stroke, rect);
  if (paper.strokeRefused_) {
    paper.strokeUnshown_ = false;
    RestoreStrokeRect(flow, stroke, rect);
    return false;
  }
  // What was not shown gets its coverage now, before the write-back.
  ShowGatheredStroke(flow, stroke, false);
  const int32_t layer = paper.strokeLayer_;
  TRectLTRB touched;
  XYWHToLTRB(rect, touched);
  paper.CanvasToBlockRect(layer, touched);
  // The undo record and the write-back cover the stroke's rect within the
  // layer's block. A stroke that touched none of it (a tap, which lays no
  // dab, or a stroke off the block) still ends a step, and its undo record
  // then covers one pixel of the block, so that the two stay in pairs.
  TRectLTRB block = touched;
  if (const CLayerData* target = paper.LayerAt(layer)) {
    const TRasterSize size = target->BlockSize();
    if (!ClipLTRBToSize(block, size) && size.Width > 0 && size.Height > 0) {
      const int32_t x = ClampInt(touched.l, 0, size.Width - 1);
      const int32_t y = ClampInt(touched.t, 0, size.Height - 1);
      block = {x, y, x + 1, y + 1};
    }
  }

  TRecordedCommand command;
  if (paper.strokeRecorded_) command.Record = [](CEventMngr& events) { return events.EndStroke(); };
  // The undo manager warns itself when it cannot copy the layer's pixels.
  command.RegisterUndo = [&] { return paper.RegisterLayerRectUndo(layer, block, 3); };
  command.Apply = [&] { return paper.WriteFlowImageRect(flow, layer, block); };
  // The step is recorded whole or not at all: without a recorder that
  // records, the open stroke could not be ended.
  const bool recording = paper.strokeRecorded_ && paper.events_->IsRecordingReady();
  if (paper.strokeRecorded_ && !recording) {
    RefuseStroke(flow, stroke);
    return false;
  }
  if (!paper.RunRecorded(record || paper.strokeRecorded_, command)) {
    // RunRecorded took back the step and reported a refused write; what the
    // stroke had recorded before its end goes too.
    if (paper.events_->InStroke()) paper.events_->RollBackTo(paper.strokeRecordStart_);
    paper.strokeRefused_ = true;
    paper.strokeUnshown_ = false;
    RestoreStrokeRect(flow, stroke, rect);
    return false;
  }
  ShowGatheredStroke(flow, stroke, true);
  const TRectXYWH blockRect = ToXYWH(touched);
  if (managed) {
    if (paper.strokeManager_) paper.strokeManager_->ClearChannel(&blockRect, false);
  } else if (StrokeUsesChannel(stroke) && flow.Channel.IsValid()) {
    flow.Channel.FillRect(blockRect, 0);
  }
  if (!managed && paper.DocumentKind == 1) ShowStrokeRect(flow, stroke, rect);
  return true;
}

bool TPaperStrokeCommands::AbortStroke(TFlowImage& flow, TStroke& stroke) {
  TPaper& paper = Paper();
  if (!paper.strokeOpen_) return false;
  TStrokeClose close{paper.strokeOpen_};
  if (paper.strokeRecorded_ && paper.events_->InStroke())
    paper.events_->RollBackTo(paper.strokeRecordStart_);
  TRectXYWH rect;
  StrokeRectNow(stroke, rect);
  if (paper.strokeManaged_ && paper.strokeManager_) paper.strokeManager_->Finish();
  paper.strokeUnshown_ = false;
  RestoreStrokeRect(flow, stroke, rect);
  return true;
}

void TPaperStrokeCommands::RefuseStroke(TFlowImage& flow, TStroke& stroke) {
  TPaper& paper = Paper();
  if (paper.strokeRefused_) return;
  paper.strokeRefused_ = true;
  // The recorder takes back its own failed writes; the packets of the
  // stroke written before the failure go here.
  if (paper.events_->InStroke()) paper.events_->RollBackTo(paper.strokeRecordStart_);
  TRectXYWH rect;
  StrokeRectNow(stroke, rect);
  RestoreStrokeRect(flow, stroke, rect);
  ReportOutOfMemory(&paper);
}

void TPaperStrokeCommands::RestoreStrokeRect(TFlowImage& flow, TStroke&,
                                             const TRectXYWH& canvasRect) {
  TPaper& paper = Paper();
  if (canvasRect.w <= 0 || canvasRect.h <= 0) return;
  TRectLTRB block;
  XYWHToLTRB(canvasRect, block);
  paper.CanvasToBlockRect(paper.strokeLayer_, block);
  // The work image shows the layer again there (a work image that never
  // held the layer is not made to).
  if (flow.HoldsLayer(paper.strokeLayer_))
    paper.SyncFlowImageRect(flow, paper.strokeLayer_, block, false);
  TRectXYWH r = canvasRect;
  if (!paper.canvasImage_->ClipXYWH(r)) return;
  paper.CompositeRect(r, true);
  paper.PaintCanvasRectXYWH(r);
}

// ---- showing the stroke ------------------------------------------------------------------

void TPaperStrokeCommands::ShowGatheredStroke(TFlowImage& flow, TStroke& stroke, bool compose) {
  TPaper& paper = Paper();
  if (!paper.strokeUnshown_) return;
  const TRectXYWH rect = ToXYWH(paper.unshownRect_);
  if (!compose) {
    // The coverage goes onto the layer's pre-stroke pixels over the whole
    // rect at once: the same pixels as rect by rect, since each pass starts
    // again from the layer and the coverage only grows.
    ApplyStrokeCoverage(flow, stroke, rect);
    return;
  }
  paper.strokeUnshown_ = false;
  // Only the cells the stroke touched changed on the canvas. A dithered
  // layer draws through a random sequence begun afresh for every rect, so
  // with one the pixels depend on the rects: then the whole gathered rect
  // is composed at once.
  if (paper.unshownCells_.IsUsable() && !AnyLayerDithered()) {
    paper.unshownCells_.ForEachRun([&](const TRectXYWH& run) {
      paper.ComposeRectWithWork(flow, run, paper.strokeLayer_);
      paper.DrawGrid(run);
    });
    return;
  }
  TRectXYWH r = rect;
  if (!paper.canvasImage_->ClipXYWH(r)) return;
  paper.ComposeRectWithWork(flow, r, paper.strokeLayer_);
  paper.DrawGrid(r);
}

bool TPaperStrokeCommands::AnyLayerDithered() const {
  const TPaper& paper = Paper();
  for (int32_t i = 0; i <= paper.LastLayerIndex(); ++i)
    if (const CLayerData* layer = paper.LayerAt(i); layer && layer->Dither) return true;
  return false;
}

bool TPaperStrokeCommands::StrokeUsesChannel(const TStroke& stroke) const {
  const TPaper& paper = Paper();
  if (paper.CurrentStrokeProc > 1) {
    const CPenRender* render = paper.CurrentPenRender();
    if (!render && paper.strokeManager_) render = paper.strokeManager_->Render();
    return render && render->DrawsIntoChannel();
  }
  return stroke.PenKind() == kPenPen || stroke.PenKind() == kPenBlur2;
}

bool TPaperStrokeCommands::ApplyStrokeCoverage(TFlowImage& flow, TStroke& stroke,
                                               const TRectXYWH& canvasRect) {
  TPaper& paper = Paper();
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

void TPaperStrokeCommands::PaintCoverageColor(TFlowImage& flow, TStroke& stroke,
                                              const TRectXYWH& blockRect) {
  TPaper& paper = Paper();
  const CLayerData* layer = paper.LayerAt(stroke.LayerIndex());
  if (!layer || !flow.Image.IsValid() || !flow.Channel.IsValid()) return;
  const int32_t opacity = stroke.GetOpacityByte();
  const CGradation* gradation = stroke.UseGradation() ? paper.DrawingGradation() : nullptr;
  // The coverage only grows during a stroke: it goes onto the layer's
  // pre-stroke pixels each time, never onto what it painted before.
  flow.ForEachCoveredPiece(blockRect, [&](const TRectXYWH& rect) {
    paper.ReadFromLayerRect(flow.Image, *layer, {rect.x, rect.y}, rect, 255, false);
    if (gradation)
      PlotChannelGradation(paper.drawing_, flow.Image, flow.Channel, *gradation, opacity, rect, rect,
                           paper.drawing_.CurrentImageWrite());
    else
      PlotChannelCoverage(paper.drawing_, flow.Image, flow.Channel, {rect.x, rect.y}, opacity,
                          stroke.Color(), rect);
  });
}

void TPaperStrokeCommands::PaintCoverageBlur(TFlowImage& flow, TStroke& stroke,
                                             const TRectXYWH& blockRect) {
  TPaper& paper = Paper();
  const CLayerData* layer = paper.LayerAt(stroke.LayerIndex());
  if (!layer || !layer->Pixels || !flow.Image.IsValid() || !flow.Channel.IsValid()) return;
  // Coverage below 2 leaves a pixel as the layer has it.
  flow.ForEachCoveredPiece(blockRect, [&](const TRectXYWH& rect) {
    CoverageBlurRect(flow.Image, *layer->Pixels, flow.Channel, nullptr, rect);
  });
}

void TPaperStrokeCommands::PaintCoverageNeutral(TFlowImage& flow, TStroke& stroke,
                                                const TRectXYWH& blockRect) {
  TPaper& paper = Paper();
  const CLayerData* layer = paper.LayerAt(stroke.LayerIndex());
  if (!layer || !flow.Image.IsValid() || !flow.Channel.IsValid()) return;
  const uint32_t colour = BlendRowNeutralColor(StrokeLayerBlendRow(stroke));
  const int32_t opacity = stroke.GetOpacityByte();
  std::optional<TScopedImageWrite> erase;
  if (!stroke.KeepAlpha()) erase.emplace(paper.drawing_, AlphaErasePixel);
  flow.ForEachCoveredPiece(blockRect, [&](const TRectXYWH& rect) {
    paper.ReadFromLayerRect(flow.Image, *layer, {rect.x, rect.y}, rect, 255, false);
    PlotChannelCoverage(paper.drawing_, flow.Image, flow.Channel, {rect.x, rect.y}, opacity, colour,
                        rect);
  });
}

bool TPaperStrokeCommands::ShowStrokeRect(TFlowImage& flow, TStroke& stroke,
                                          const TRectXYWH& canvasRect) {
  TPaper& paper = Paper();
  if (paper.strokeOpen_ && (paper.strokeDisplayDeferred_ || paper.View().ClientWidth <= 0 ||
                            paper.View().ClientHeight <= 0)) {
    // Nothing shows the document (or nothing is shown before the stroke
    // ends): the rect waits for the end.
    TRectXYWH clipped = canvasRect;
    if (canvasRect.w <= 0 || canvasRect.h <= 0) return false;
    TRectLTRB r;
    XYWHToLTRB(canvasRect, r);
    if (paper.strokeUnshown_) {
      UnionLTRB(paper.unshownRect_, r);
    } else {
      paper.unshownRect_ = r;
      // Cells of 16 pixels: a few runs per row of cells along a thin
      // stroke, each not much taller than the stroke.
      paper.unshownCells_.Reset(paper.canvasImage_->Width, paper.canvasImage_->Height, 4);
    }
    paper.unshownCells_.Add(r);
    paper.strokeUnshown_ = true;
    return paper.canvasImage_->ClipXYWH(clipped);
  }
  ApplyStrokeCoverage(flow, stroke, canvasRect);
  TRectXYWH rect = canvasRect;
  if (!paper.canvasImage_->ClipXYWH(rect)) return false;
  paper.ComposeRectWithWork(flow, rect, stroke.LayerIndex());
  paper.DrawGrid(rect);
  paper.PaintCanvasRectXYWH(rect);
  return true;
}

void TPaperStrokeCommands::SetStrokeDisplayDeferred(bool deferred) {
  TPaper& paper = Paper();
  paper.strokeDisplayDeferred_ = deferred;
}

TBlendRow TPaperStrokeCommands::StrokeLayerBlendRow(const TStroke& stroke) const {
  const TPaper& paper = Paper();
  return paper.LayerBlendRow(stroke.LayerIndex());
}

}  // namespace kp
