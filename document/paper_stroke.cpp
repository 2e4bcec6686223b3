// The stroke operations of the document: the procedure slot, the stroke
// manager's life, begin / point / end of a stroke with its recording and
// undo, and the showing of a stroke while it grows.
#include <cmath>
#include <new>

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

// ---- the three procedures ----------------------------------------------------------------

void PaperStrokeProcDirect(TPaper& paper, TFlowImage& flow, TStroke& stroke) {
  StrokeProcDirect(paper.StrokeSession(), paper.StrokeTarget(flow), stroke);
}

void PaperStrokeProcDab(TPaper& paper, TFlowImage& flow, TStroke& stroke) {
  StrokeProcDabWalk(paper.StrokeSession(), paper.StrokeTarget(flow), stroke, PaperDabTable(),
                    paper.DabWalk());
}

void PaperStrokeProcManaged(TPaper& paper, TFlowImage& flow, TStroke& stroke) {
  StrokeProcManaged(paper, paper.StrokeTarget(flow), stroke);
}

void SetPaperStrokeProcDirect(TPaper& paper) { paper.SetStrokeProc(PaperStrokeProcDirect, 0); }
void SetPaperStrokeProcDab(TPaper& paper) { paper.SetStrokeProc(PaperStrokeProcDab, 1); }
void SetPaperStrokeProcManaged(TPaper& paper) { paper.SetStrokeProc(PaperStrokeProcManaged, 2); }

bool SanitizeStrokePoint(float& x, float& y, float& pressure) {
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(pressure)) return false;
  x = ClampFloat(x, -kStrokeCoordinateLimit, kStrokeCoordinateLimit);
  y = ClampFloat(y, -kStrokeCoordinateLimit, kStrokeCoordinateLimit);
  pressure = ClampFloat(pressure, 0.0f, 1.0f);
  return true;
}

// ---- procedure slot and stroke manager ---------------------------------------------------

void TPaper::SetStrokeProc(TPaperStrokeProc routine, uint8_t number) {
  strokeProc_ = routine;
  if (routine == PaperStrokeProcDirect) FreeUndoManager();
  HighestStrokeProc = std::max(HighestStrokeProc, number);
  CurrentStrokeProc = number;
}

bool TPaper::SelectStrokeProc(int32_t number) {
  if (number < 0 || number > HighestStrokeProc) return false;
  switch (number) {
    case 1:
      SetPaperStrokeProcDab(*this);
      return true;
    case 2:
      SetPaperStrokeProcManaged(*this);
      return true;
    default:
      return false;
  }
}

bool TPaper::CreateStrokeManager() {
  if (HighestStrokeProc > 1) return true;
  strokeManager_.reset(new (std::nothrow) CStrokeMngr(CurrentStroke(), CurrentPenRender()));
  if (strokeManager_) HighestStrokeProc = 2;
  SelectStrokeProc(services_.settings ? services_.settings->ChosenStrokeProc() : 2);
  BindStrokeManager(true);
  if (strokeManager_) strokeManager_->SetStroke(CurrentStroke());
  return strokeManager_ != nullptr;
}

void TPaper::FreeStrokeManager() {
  strokeManager_.reset();
  events_->TakeStrokeManager();
  HighestStrokeProc = 1;
  if (CurrentStrokeProc > 1) SetPaperStrokeProcDab(*this);
}

CPenRender* TPaper::CurrentPenRender() const {
  if (replay_) return replay_->ReplayPenRender();
  return Playing() ? events_->PenRender() : ToolWindow().BrushRenderer();
}

void TPaper::BindStrokeManager(bool refresh) {
  events_->TakeStrokeManager();
  if (refresh && !Playing()) RefreshStrokeManager();
}

void TPaper::RefreshStrokeManager() {
  if (!strokeManager_ || Playing()) return;
  if (TStroke* stroke = CurrentStroke()) strokeManager_->SetStroke(stroke);
  strokeManager_->RefreshSettings();
}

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

bool TPaper::BeginStrokeDirect(const TCommandContext& context, TStroke& stroke, float x, float y,
                               float pressure) {
  return BeginStrokeAt(context, stroke, x, y, pressure, kBeginDirect);
}

bool TPaper::BeginStroke(const TCommandContext& context, TStroke& stroke, float x, float y,
                         float pressure) {
  return BeginStrokeAt(context, stroke, x, y, pressure,
                       CurrentStrokeProc == 2 ? kBeginManaged : kBeginOnFlow);
}

bool TPaper::BeginStrokeAt(const TCommandContext& context, TStroke& stroke, float x, float y,
                           float pressure, int kind) {
  TFlowImage& flow = *context.Flow;
  const bool record = context.Record;
  // A stroke that was never ended goes first, unwritten.
  if (strokeOpen_) {
    RefuseStroke(flow, stroke);
    strokeOpen_ = false;
  }
  if (!SanitizeStrokePoint(x, y, pressure)) return false;
  const bool managed = kind == kBeginManaged;
  if (managed && !strokeManager_) return false;
  // The stroke paints this document: its mask, tones and gradation.
  if (drawing_.Document() != this) drawing_.SetDocument(this);

  strokeOpen_ = true;
  strokeRefused_ = false;
  strokeUnshown_ = false;
  strokeManaged_ = managed;
  strokeLayer_ = stroke.LayerIndex();
  strokePoints_ = 0;
  strokeRecorded_ = record && events_->IsRecordingReady();
  strokeRecordStart_ = events_->WritePos();
  // The classic engines' bounds start empty, so that a refused begin
  // restores nothing of an older stroke.
  stroke.ResetForStroke(this, x, y, pressure);

  if (!managed && strokeRecorded_ && !events_->BeginStroke(x, y, pressure)) {
    RefuseStroke(flow, stroke);
    return false;
  }
  if (LoadFlowImage(flow, strokeLayer_, false) == TFlowLoad::kFailed) {
    RefuseStroke(flow, stroke);
    return false;
  }
  // Taken once, with the layer loaded: no point or dab of the stroke asks
  // the document again.
  strokeSession_ = StrokeSessionOf(this, strokeLayer_);
  const TStrokeTarget target = StrokeTarget(flow);
  if (managed) {
    CStrokeMngr& manager = *strokeManager_;
    if (CPenRender* render = CurrentPenRender()) manager.SetRender(render);
    manager.Begin(strokeLayer_, target, this, &stroke);
    if (!manager.BeginPoint({x, y, pressure})) {
      RefuseStroke(flow, stroke);
      return false;
    }
  } else if (kind == kBeginDirect) {
    stroke.BeginStroke(this, *target.Image, x, y, pressure);
  } else {
    stroke.BeginStrokeOnFlow(this, target, x, y, pressure);
  }
  dabWalk_.LastAxis = -1;
  drawing_.SelectPlotProcs(stroke, this);
  if (managed && strokeRecorded_ && !events_->BeginStroke(x, y, pressure)) {
    RefuseStroke(flow, stroke);
    return false;
  }
  return true;
}

TStrokeTarget TPaper::StrokeTarget(TFlowImage& flow) const {
  const CLayerData* layer = LayerAt(strokeLayer_);
  return layer ? flow.StrokeTarget(layer->BlockSize()) : flow.StrokeTarget();
}

bool TPaper::AddStrokePoint(const TCommandContext& context, TStroke& stroke, float x, float y,
                            float pressure) {
  TFlowImage& flow = *context.Flow;
  if (!strokeOpen_ || strokeRefused_) return false;
  // The engine is the one the stroke began with.
  const bool managed = strokeManaged_;
  if (!SanitizeStrokePoint(x, y, pressure)) return false;
  if (managed && !strokeManager_) return false;
  // The record flag of the begin holds for the whole stroke: a stroke is
  // recorded whole or not at all.
  if (strokeRecorded_ && !events_->AddStrokePoint(x, y, pressure)) {
    RefuseStroke(flow, stroke);
    return false;
  }
  ++strokePoints_;
  TRectXYWH rect;
  if (managed) {
    strokeManager_->AddPoint({x, y, pressure});
    strokeProc_(*this, flow, stroke);
    strokeManager_->SegmentRect(rect);
  } else {
    stroke.PushPoint(x, y, pressure);
    strokeProc_(*this, flow, stroke);
    stroke.SegmentRect(rect);
  }
  return ShowStrokeRect(flow, stroke, rect);
}

void TPaper::StrokeRectNow(const TStroke& stroke, TRectXYWH& rect) const {
  if (strokeManaged_ && strokeManager_)
    strokeManager_->StrokeRect(rect);
  else
    stroke.StrokeRect(rect);
}

bool TPaper::EndStroke(const TCommandContext& context, TStroke& stroke, TRectXYWH& rect) {
  TFlowImage& flow = *context.Flow;
  const bool record = context.Record;
  rect = {};
  if (!strokeOpen_) return false;
  const bool managed = strokeManaged_;
  TStrokeClose close{strokeOpen_};
  struct TFinish {
    CStrokeMngr* manager;
    ~TFinish() {
      if (manager) manager->Finish();
    }
  } finish{managed ? strokeManager_.get() : nullptr};

  StrokeRectNow(stroke, rect);
  if (strokeRefused_) {
    strokeUnshown_ = false;
    RestoreStrokeRect(flow, stroke, rect);
    return false;
  }
  // What was not shown gets its coverage now, before the write-back.
  ShowGatheredStroke(flow, stroke, false);
  const int32_t layer = strokeLayer_;
  TRectLTRB touched;
  XYWHToLTRB(rect, touched);
  CanvasToBlockRect(layer, touched);
  // The undo record and the write-back cover the stroke's rect within the
  // layer's block. A stroke that touched none of it (a tap, which lays no
  // dab, or a stroke off the block) still ends a step, and its undo record
  // then covers one pixel of the block, so that the two stay in pairs.
  TRectLTRB block = touched;
  if (const CLayerData* target = LayerAt(layer)) {
    const TRasterSize size = target->BlockSize();
    if (!ClipLTRBToSize(block, size) && size.Width > 0 && size.Height > 0) {
      const int32_t x = ClampInt(touched.l, 0, size.Width - 1);
      const int32_t y = ClampInt(touched.t, 0, size.Height - 1);
      block = {x, y, x + 1, y + 1};
    }
  }

  TRecordedCommand command;
  if (strokeRecorded_) command.Record = [](CEventMngr& events) { return events.EndStroke(); };
  // The undo manager warns itself when it cannot copy the layer's pixels.
  command.RegisterUndo = [&] { return RegisterLayerRectUndo(layer, block, 3); };
  command.Apply = [&] { return WriteFlowImageRect(flow, layer, block); };
  // The step is recorded whole or not at all: without a recorder that
  // records, the open stroke could not be ended.
  const bool recording = strokeRecorded_ && events_->IsRecordingReady();
  if (strokeRecorded_ && !recording) {
    RefuseStroke(flow, stroke);
    return false;
  }
  if (!RunRecorded(record || strokeRecorded_, command)) {
    // RunRecorded took back the step and reported a refused write; what the
    // stroke had recorded before its end goes too.
    if (events_->InStroke()) events_->RollBackTo(strokeRecordStart_);
    strokeRefused_ = true;
    strokeUnshown_ = false;
    RestoreStrokeRect(flow, stroke, rect);
    return false;
  }
  ShowGatheredStroke(flow, stroke, true);
  const TRectXYWH blockRect = ToXYWH(touched);
  if (managed) {
    if (strokeManager_) strokeManager_->ClearChannel(&blockRect, false);
  } else if (StrokeUsesChannel(stroke) && flow.Channel.IsValid()) {
    flow.Channel.FillRect(blockRect, 0);
  }
  if (!managed && DocumentKind == 1) ShowStrokeRect(flow, stroke, rect);
  return true;
}

bool TPaper::AbortStroke(TFlowImage& flow, TStroke& stroke) {
  if (!strokeOpen_) return false;
  TStrokeClose close{strokeOpen_};
  if (strokeRecorded_ && events_->InStroke()) events_->RollBackTo(strokeRecordStart_);
  TRectXYWH rect;
  StrokeRectNow(stroke, rect);
  if (strokeManaged_ && strokeManager_) strokeManager_->Finish();
  strokeUnshown_ = false;
  RestoreStrokeRect(flow, stroke, rect);
  return true;
}

void TPaper::RefuseStroke(TFlowImage& flow, TStroke& stroke) {
  if (strokeRefused_) return;
  strokeRefused_ = true;
  // The recorder takes back its own failed writes; the packets of the
  // stroke written before the failure go here.
  if (events_->InStroke()) events_->RollBackTo(strokeRecordStart_);
  TRectXYWH rect;
  StrokeRectNow(stroke, rect);
  RestoreStrokeRect(flow, stroke, rect);
  ReportOutOfMemory(this);
}

void TPaper::RestoreStrokeRect(TFlowImage& flow, TStroke&, const TRectXYWH& canvasRect) {
  if (canvasRect.w <= 0 || canvasRect.h <= 0) return;
  TRectLTRB block;
  XYWHToLTRB(canvasRect, block);
  CanvasToBlockRect(strokeLayer_, block);
  // The work image shows the layer again there (a work image that never
  // held the layer is not made to).
  if (flow.HoldsLayer(strokeLayer_)) SyncFlowImageRect(flow, strokeLayer_, block, false);
  TRectXYWH r = canvasRect;
  if (!canvasImage_->ClipXYWH(r)) return;
  CompositeRect(r, true);
  PaintCanvasRectXYWH(r);
}

// ---- showing the stroke ------------------------------------------------------------------

void TPaper::ShowGatheredStroke(TFlowImage& flow, TStroke& stroke, bool compose) {
  if (!strokeUnshown_) return;
  const TRectXYWH rect = ToXYWH(unshownRect_);
  if (!compose) {
    // The coverage goes onto the layer's pre-stroke pixels over the whole
    // rect at once: the same pixels as rect by rect, since each pass starts
    // again from the layer and the coverage only grows.
    ApplyStrokeCoverage(flow, stroke, rect);
    return;
  }
  strokeUnshown_ = false;
  // Only the cells the stroke touched changed on the canvas. A dithered
  // layer draws through a random sequence begun afresh for every rect, so
  // with one the pixels depend on the rects: then the whole gathered rect
  // is composed at once.
  if (unshownCells_.IsUsable() && !AnyLayerDithered()) {
    unshownCells_.ForEachRun([&](const TRectXYWH& run) {
      ComposeRectWithWork(flow, run, strokeLayer_);
      DrawGrid(run);
    });
    return;
  }
  TRectXYWH r = rect;
  if (!canvasImage_->ClipXYWH(r)) return;
  ComposeRectWithWork(flow, r, strokeLayer_);
  DrawGrid(r);
}

bool TPaper::AnyLayerDithered() const {
  for (int32_t i = 0; i <= LastLayerIndex(); ++i)
    if (const CLayerData* layer = LayerAt(i); layer && layer->Dither) return true;
  return false;
}

bool TPaper::StrokeUsesChannel(const TStroke& stroke) const {
  if (CurrentStrokeProc > 1) {
    const CPenRender* render = CurrentPenRender();
    if (!render && strokeManager_) render = strokeManager_->Render();
    return render && render->DrawsIntoChannel();
  }
  return stroke.PenKind() == kPenPen || stroke.PenKind() == kPenBlur2;
}

bool TPaper::ApplyStrokeCoverage(TFlowImage& flow, TStroke& stroke, const TRectXYWH& canvasRect) {
  TRectLTRB block;
  XYWHToLTRB(canvasRect, block);
  CanvasToBlockRect(stroke.LayerIndex(), block);
  if (!StrokeUsesChannel(stroke)) return false;
  const TRectXYWH rect = ToXYWH(block);
  if (CurrentStrokeProc > 1 || stroke.PenKind() == kPenPen)
    PaintCoverageColor(flow, stroke, rect);
  else if (stroke.PenKind() == kPenBlur2)
    PaintCoverageBlur(flow, stroke, rect);
  return true;
}

void TPaper::PaintCoverageColor(TFlowImage& flow, TStroke& stroke, const TRectXYWH& blockRect) {
  const CLayerData* layer = LayerAt(stroke.LayerIndex());
  if (!layer || !flow.Image.IsValid() || !flow.Channel.IsValid()) return;
  TRectXYWH rect = blockRect;
  if (!flow.Image.ClipXYWH(rect)) return;
  // The coverage only grows during a stroke: it goes onto the layer's
  // pre-stroke pixels each time, never onto what it painted before.
  ReadFromLayerRect(flow.Image, *layer, {rect.x, rect.y}, rect, 255, false);
  const int32_t opacity = stroke.GetOpacityByte();
  const CGradation* gradation = stroke.UseGradation() ? DrawingGradation() : nullptr;
  if (gradation)
    PlotChannelGradation(drawing_, flow.Image, flow.Channel, *gradation, opacity, rect, rect,
                         drawing_.CurrentImageWrite());
  else
    PlotChannelCoverage(drawing_, flow.Image, flow.Channel, {rect.x, rect.y}, opacity, stroke.Color(), rect);
}

void TPaper::PaintCoverageBlur(TFlowImage& flow, TStroke& stroke, const TRectXYWH& blockRect) {
  const CLayerData* layer = LayerAt(stroke.LayerIndex());
  if (!layer || !layer->Pixels || !flow.Image.IsValid() || !flow.Channel.IsValid()) return;
  CoverageBlurRect(flow.Image, *layer->Pixels, flow.Channel, nullptr, blockRect);
}

void TPaper::PaintCoverageNeutral(TFlowImage& flow, TStroke& stroke, const TRectXYWH& blockRect) {
  const CLayerData* layer = LayerAt(stroke.LayerIndex());
  if (!layer || !flow.Image.IsValid() || !flow.Channel.IsValid()) return;
  TRectXYWH rect = blockRect;
  if (!flow.Image.ClipXYWH(rect)) return;
  ReadFromLayerRect(flow.Image, *layer, {rect.x, rect.y}, rect, 255, false);
  const uint32_t colour = BlendRowNeutralColor(StrokeLayerBlendRow(stroke));
  const int32_t opacity = stroke.GetOpacityByte();
  if (stroke.KeepAlpha()) {
    PlotChannelCoverage(drawing_, flow.Image, flow.Channel, {rect.x, rect.y}, opacity, colour, rect);
  } else {
    const TScopedImageWrite erase(drawing_, AlphaErasePixel);
    PlotChannelCoverage(drawing_, flow.Image, flow.Channel, {rect.x, rect.y}, opacity, colour, rect);
  }
}

bool TPaper::ShowStrokeRect(TFlowImage& flow, TStroke& stroke, const TRectXYWH& canvasRect) {
  if (strokeOpen_ &&
      (strokeDisplayDeferred_ || View().ClientWidth <= 0 || View().ClientHeight <= 0)) {
    // Nothing shows the document (or nothing is shown before the stroke
    // ends): the rect waits for the end.
    TRectXYWH clipped = canvasRect;
    if (canvasRect.w <= 0 || canvasRect.h <= 0) return false;
    TRectLTRB r;
    XYWHToLTRB(canvasRect, r);
    if (strokeUnshown_) {
      UnionLTRB(unshownRect_, r);
    } else {
      unshownRect_ = r;
      // Cells of 16 pixels: a few runs per row of cells along a thin
      // stroke, each not much taller than the stroke.
      unshownCells_.Reset(canvasImage_->Width, canvasImage_->Height, 4);
    }
    unshownCells_.Add(r);
    strokeUnshown_ = true;
    return canvasImage_->ClipXYWH(clipped);
  }
  ApplyStrokeCoverage(flow, stroke, canvasRect);
  TRectXYWH rect = canvasRect;
  if (!canvasImage_->ClipXYWH(rect)) return false;
  ComposeRectWithWork(flow, rect, stroke.LayerIndex());
  DrawGrid(rect);
  PaintCanvasRectXYWH(rect);
  return true;
}

}  // namespace kp
