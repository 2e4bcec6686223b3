// TPaper: canvas set-up, and the write-back and redraw of a changed layer.
#include <algorithm>

#include "document/commands/canvas.h"
#include "document/document_texts.h"
#include "document/flow_image.h"
#include "document/layer.h"
#include "document/layermngr.h"
#include "document/maskmngr.h"
#include "document/paper.h"
#include "document/paper_gradation.h"
#include "events/command_packet.h"
#include "events/event_mngr.h"
#include "raster/blockvmtc.h"
#include "raster/desktop.h"
#include "raster/ttc.h"
#include "raster/update_region.h"

namespace kp {

// ---- write-back and redraw -----------------------------------------------------------------

bool TPaper::CommitLayerRect(TFlowImage& flow, int32_t layerIndex, TRectLTRB rect,
                             bool commit) {
  if (!IsValidLayerIndex(layerIndex)) return false;
  const bool ok = SyncFlowImageRect(flow, layerIndex, rect, commit);
  flow.ClipLTRB(rect);
  BlockToCanvasRect(layerIndex, rect);
  TRectXYWH canvasRect;
  LTRBToXYWH(rect, canvasRect);
  CompositeRect(canvasRect, true);
  UpdatePreviews(false, layerIndex, rect.l, rect.t, rect.r - rect.l, rect.b - rect.t);
  PaintCanvasRect(rect.l, rect.t, rect.r, rect.b);
  if (window_) {
    window_->RefreshLayerPanel();
    window_->RefreshMaskPanel();
  }
  return ok;
}

bool TPaper::CommitLayer(TFlowImage& flow, int32_t layerIndex, bool commit) {
  const CLayerData* layer = LayerAt(layerIndex);
  if (!layer) return false;
  const TRasterSize size = layer->BlockSize();
  return CommitLayerRect(flow, layerIndex, {0, 0, size.Width, size.Height}, commit);
}

void TPaper::RedrawLayerWhole(int32_t layerIndex) {
  RedrawLayerRect(layerIndex, {0, 0, canvasWidth_, canvasHeight_});
}

void TPaper::RedrawLayerRect(int32_t layerIndex, const TRectXYWH& rect) {
  CompositeRect(rect, true);
  PaintCanvasRectXYWH(rect);
  UpdatePreviews(false, layerIndex, rect.x, rect.y, rect.w, rect.h);
  if (layerIndex != CurrentLayerIndex() && window_) window_->RedrawLayerList();
}

void TPaper::RedrawDirtyTiles(int32_t layerIndex, const TRectXYWH* clip, bool thumbnails) {
  CLayerData* layer = LayerAt(layerIndex);
  if (!layer || !layer->Pixels) return;
  layer->Pixels->UpdateUsedArea();
  const TUpdateRegion& used = layer->Pixels->UsedArea();
  const TRasterSize canvas{canvasWidth_, canvasHeight_};
  for (int32_t i = 0; i < used.Count; ++i) {
    TRectLTRB area = used.Rects[i];
    OffsetLTRB(area, -layer->WindowX, -layer->WindowY);
    TRectXYWH r;
    LTRBToXYWH(area, r);
    if (!ClipXYWHToSize(r, canvas)) continue;
    if (clip && !IntersectXYWHRects(r, *clip)) continue;
    CompositeRect(r, true);
    PaintCanvasRectXYWH(r);
    if (thumbnails) UpdatePreviews(false, layerIndex, r.x, r.y, r.w, r.h);
  }
  if (layerIndex != CurrentLayerIndex() && window_) window_->RedrawLayerList();
}

bool TPaper::RedrawLayer(int32_t layerIndex, bool thumbnails) {
  if (!IsValidLayerIndex(layerIndex)) return false;
  const int32_t members = std::max(layers_->LinkedAbove(layerIndex, true), 0);
  // The used areas of the layer and the members of its group, in canvas
  // coordinates, gathered into at most four rects.
  TUpdateRegion region;
  UpdateRegionSetArea(region, {canvasWidth_, canvasHeight_});
  for (int32_t i = layerIndex; i <= layerIndex + members && i <= LastLayerIndex(); ++i) {
    CLayerData* layer = LayerAt(i);
    if (!layer->Pixels) continue;
    layer->Pixels->UpdateUsedArea();
    const TUpdateRegion& used = layer->Pixels->UsedArea();
    for (int32_t k = 0; k < used.Count; ++k) {
      TRectLTRB area = used.Rects[k];
      OffsetLTRB(area, -layer->WindowX, -layer->WindowY);
      UpdateRegionAdd(region, area);
    }
  }
  bool redrawn = false;
  for (int32_t k = 0; k < region.Count; ++k) {
    TRectXYWH r;
    LTRBToXYWH(region.Rects[k], r);
    if (r.w <= 0 || r.h <= 0) continue;
    CompositeRect(r, true);
    if (thumbnails) UpdatePreviews(false, layerIndex, r.x, r.y, r.w, r.h);
    redrawn = true;
  }
  return redrawn;
}

// ---- canvas set-up -------------------------------------------------------------------------

bool TPaper::SetCanvasSize(TFlowImage* flow, int32_t width, int32_t height) {
  if (width < 1 || height < 1 || width > kMaxTiledImageSide || height > kMaxTiledImageSide)
    return false;
  canvasWidth_ = width;
  canvasHeight_ = height;
  layers_->SetCanvasSize(width, height);
  masks_->SetCanvasSize(width, height);
  RefreshMaskThumbnails();
  if (TFlowImage* f = flow ? flow : FlowImage()) {
    f->Invalidate();
    f->FitToLayers();
  }
  const bool ok = canvasImage_->Resize(width, height);
  if (ok) canvasImage_->FillUniform(0);
  if (window_) window_->UpdateScrollBars();
  return ok;
}

bool TPaper::MarkRecordingStart() { return events_->WriteRecordingStart(); }

bool TPaper::ContinueEventRecording() { return ResumeLoadedRecord(); }

bool TPaper::ResumeLoadedRecord() {
  // A protected record is played, never extended.
  bool isProtected = true;
  if (events_->CommittedEnd() > 0 && events_->ScanProtectFlag(false, isProtected) && isProtected)
    return false;
  // An event file ends with the end marker; the record goes on after the
  // last operation, not after the marker (a replay would end there).
  events_->DropTrailingEndMarker();
  return events_->ResumeRecording();
}

bool TPaper::SwapLayerManager(int32_t width, int32_t height, std::unique_ptr<CLayerMngr>& manager) {
  if (!manager) return false;
  std::swap(layers_, manager);
  if (undo_) undo_->SetLayers(layers_.get());
  return SetCanvasSize(nullptr, width, height);
}

void TPaper::SwapMaskManager(int32_t width, int32_t height, std::unique_ptr<CMaskMngr>& manager) {
  if (!manager) return;
  const bool outline = masks_->OutlineReady();
  std::swap(masks_, manager);
  masks_->SetCanvasSize(width, height);
  RefreshMaskThumbnails();
  if (outline) masks_->BuildOutline({width, height}, -1);
  manager->ClearOutline();
}

bool TPaper::InitCanvas(const std::string& name, TFlowImage* flow, int32_t canvasWidth,
                        int32_t canvasHeight, int32_t layerWidth, int32_t layerHeight,
                        int32_t resolution, bool noBackground, bool transparent) {
  ScopedWaitCursor wait;
  // A size outside the canvas limits is refused as a check, without a
  // message; past it, a failure means that memory ran out (the record, the
  // canvas or the work image could not be had) and is reported once.
  if (canvasWidth < 1 || canvasHeight < 1 || canvasWidth > kMaxTiledImageSide ||
      canvasHeight > kMaxTiledImageSide)
    return false;
  auto outOfMemory = [this] {
    ReportOutOfMemory(this);
    return false;
  };
  FileName = name;
  Resolution = resolution;
  ShowBackgroundColor = noBackground ? 0 : 1;
  if (!SetCanvasSize(flow, canvasWidth, canvasHeight)) return outOfMemory();
  gradation_->SetGradationLine({0, 0}, {canvasWidth, 0});

  // Without alpha layers (an older event stream) the first layer is a
  // canvas-sized multiply layer; otherwise a normal layer of the layer size.
  const bool alphaLayers = UsesAlphaLayers();
  const uint32_t row = alphaLayers ? static_cast<uint32_t>(TBlendRow::brStandard)
                                   : static_cast<uint32_t>(TBlendRow::brMultiply);
  const int32_t index = alphaLayers ? InsertLayer(0, layerWidth, layerHeight, row, 255, true)
                                    : InsertLayer(0, canvasWidth, canvasHeight, row, 255, true);
  if (index < 0) return false;  // the layer manager has warned
  CLayerData& layer = *LayerAt(index);
  layers_->NameLayer(index, 1);
  layer.Pixels->FillNeutral(layer.BlendRow());
  const bool clear = alphaLayers && transparent;
  layer.SetAlpha(clear ? 0 : 255);
  layer.ClearThumbnail(clear);

  if (!MakeLayerCurrent(flow ? flow : FlowImage(), index)) return outOfMemory();
  CompositeRect({0, 0, canvasWidth_, canvasHeight_}, true);
  // The first composition of a new canvas comes out one colour: its bands
  // go back to the system at once rather than when the window is idle.
  canvasImage_->TrimSpare();

  // The new canvas is the record's first step (when it records).
  const auto recordCanvas = [&] {
    if (!events_->IsRecording()) return true;
    TCommandPacket packet;
    return CNewCanvasCommand(canvasWidth, canvasHeight, layerWidth, layerHeight, resolution,
                             noBackground, transparent)
               .ToPacket(*this, TCommandContext::Replay(flow), packet) &&
           events_->RecordCommand(packet);
  };
  if (!recordCanvas() || !MarkRecordingStart()) return outOfMemory();
  Ready = 1;
  DoChange(true);
  RefreshWindow(true);
  return true;
}

}  // namespace kp
