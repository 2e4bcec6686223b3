// TPaper: registration of undo records, undo and redo with the event record
// kept in step, the refresh each record's kind asks for, and the history.
//
// Pairing: every undo record carries the event step it belongs to
// (CUndoData::EventStep: the recorder's step count once the command's step
// was committed, or −1 when nothing was recorded). Undo takes the record's
// step only when the newest undo record belongs to the record's last step;
// redo only when the newest redo record belongs to the step redo would
// restore. Any other state means the two have fallen apart: the document
// warns and discards its undo history, never the record's past. The record
// is stepped first, because that can be taken back exactly; a document
// undo that fails steps it back again.
#include <algorithm>

#include "document/command_report.h"
#include "document/flow_image.h"
#include "document/layer.h"
#include "document/layermngr.h"
#include "document/paper.h"
#include "document/undo_ex.h"
#include "document/undo_kinds.h"
#include "document/undo_record.h"
#include "events/event_mngr.h"
#include "raster/blockvmtc.h"
#include "raster/desktop.h"
#include "raster/host.h"
#include "raster/texts.h"

namespace kp {

namespace {
const char kFailedUndoEvent[] = "failed to undo event!";
const char kFailedRedoEvent[] = "failed to redo event!";

// The work image made to hold the layer after a step: a kept one loads it
// (LoadFlowImage), one given back only notes it. The command that needs it
// next makes it again from the layer as it is then, so a step on an idle
// document costs no copy of the whole layer.
void NoteStepLayer(TPaper& paper, TFlowImage& flow, int32_t layerIndex) {
  CLayerData* layer = paper.LayerAt(layerIndex);
  if (layer && layer->Pixels)
    flow.NoteLayer(layerIndex, *layer->Pixels, false);
  else
    flow.Invalidate();
}
}  // namespace

// ---- registration --------------------------------------------------------------------------

template <class Fn>
bool TPaper::Register(Fn&& fn) {
  if (!undo_ || (undoFilter_ && !undoFilter_()) || !fn(*undo_)) return false;
  CUndoData* record = nullptr;
  if (undo_->PeekUndo(record) && record) {
    record->EventStep = pendingStep_;
    record->Changes = pendingChanges_;
  }
  return true;
}

// Without the document's undo manager (an older event stream plays) the
// layer's own undo keeps pixel records.
bool TPaper::CanUndo(int32_t layerIndex) const {
  if (undo_) return undo_->CanUndo();
  const CLayerData* layer = LayerAt(layerIndex);
  return layer && layer->CanUndoOwn();
}

bool TPaper::CanRedo(int32_t layerIndex) const {
  if (undo_) return undo_->CanRedo();
  const CLayerData* layer = LayerAt(layerIndex);
  return layer && layer->CanRedoOwn();
}

bool TPaper::RegisterLayerRectUndo(int32_t layerIndex, const TRectLTRB& rect, uint8_t kind) {
  CLayerData* layer = LayerAt(layerIndex);
  if (!layer) return false;
  TRectXYWH r;
  LTRBToXYWH(rect, r);
  if (!undo_) return layer->SaveOwnUndoRect(r);
  return Register([&](CUndoMngrEx& undo) { return undo.SaveLayerRect(*layer, r, kind); });
}

bool TPaper::RegisterUndo(std::unique_ptr<CUndoData>& record) {
  return Register([&](CUndoMngrEx& undo) { return undo.Register(record); });
}

bool RegisterBackupUndo(TPaper& paper, int32_t layerIndex, uint8_t kind, const TRectXYWH& rect,
                        std::unique_ptr<CBlockVMTC>& block) {
  const CLayerData* layer = paper.LayerAt(layerIndex);
  if (!layer) return false;
  std::unique_ptr<CUndoData> record = MakeBackupUndo(layerIndex, layer->SerialId(), kind, rect, block);
  if (paper.RegisterUndo(record)) return true;
  if (record) block = std::move(record->Tiles);
  return false;
}

// ---- undo and redo -------------------------------------------------------------------------

bool TPaper::Undo(TFlowImage* flow, int32_t layerIndex, TRectLTRB& rect) {
  return StepHistory(false, flow, layerIndex, rect);
}

bool TPaper::Redo(TFlowImage* flow, int32_t layerIndex, TRectLTRB& rect) {
  return StepHistory(true, flow, layerIndex, rect);
}

bool TPaper::StepHistory(bool redo, TFlowImage* flow, int32_t layerIndex, TRectLTRB& rect) {
  if (!undo_ || !(redo ? CanRedo(layerIndex) : CanUndo(layerIndex))) return false;
  ScopedWaitCursor wait;
  CEventMngr& events = *events_;
  const bool recording = events.IsRecordingReady();
  CUndoData* newest = nullptr;
  if (redo)
    undo_->PeekRedo(newest);
  else
    undo_->PeekUndo(newest);
  // The record's step must be the one the event record cuts (undo) or
  // restores (redo); nothing may be paired while nothing is recorded.
  const int64_t step = newest ? newest->EventStep : -1;
  lastStepChanges_ = 0;
  const uint32_t changes = newest ? newest->Changes : 0;
  const bool agree =
      !recording ? step < 0
      : redo     ? step == int64_t{events.StepCount()} + 1 && events.RedoCount() > 0
                 : step == events.StepCount() && events.BackCount() > 0;
  if (!agree) {
    LeaveMessage(Text(TextId::EventRecordProblemWarning));
    DiscardUndoHistory();
    return false;
  }
  if (recording && !(redo ? events.RedoStep() : events.UndoStep())) {
    LeaveMessage(redo ? kFailedRedoEvent : kFailedUndoEvent);
    DiscardUndoHistory();
    return false;
  }
  if (recording && !redo) {
    // The current layer and mask are named again before the next packet.
    TValidSnapshot snapshot;
    events.MarkLayerStateStale(snapshot);
  }
  int32_t index = layerIndex;
  uint16_t flags = 0;
  TRectLTRB r{};
  if (!(redo ? undo_->RedoNewest(index, flags, r) : undo_->UndoNewest(index, flags, r))) {
    // The document keeps its state, so the record steps back to where it
    // was.
    const bool steppedBack = !recording || (redo ? events.UndoStep() : events.RedoStep());
    // A step refused for lack of memory kept its record (and has warned):
    // both stay as they were and the user may try again.
    if (undo_->LastStepRefused()) {
      if (!steppedBack) DiscardUndoHistory();
      return false;
    }
    // The record that could not be applied is gone: the history behind it
    // can no longer be walked in step with the record.
    if (redo)
      DiscardRedoHistory();
    else
      DiscardUndoHistory();
    return false;
  }
  rect = r;
  lastStepChanges_ = changes;
  RefreshAfterStep(flow, index, flags, rect, redo);
  return true;
}

void TPaper::RefreshAfterStep(TFlowImage* flow, int32_t& layerIndex, uint16_t flags,
                              TRectLTRB& rect, bool isRedo) {
  if (flags & ufFullReload) {
    ReloadAfterUndo(flow, layerIndex, (flags & ufRefit) != 0);
    if (flags & ufRebuildOutline) {
      UpdateSelectionOutline();
      RefreshWindow(true);
    }
    return;
  }
  if (CurrentLayerIndex() != layerIndex && !(flags & ufKeepCurrentLayer))
    SelectLayer(flow, layerIndex);
  if (flags & ufWholeBlock) {
    if (const CLayerData* current = CurrentLayer()) {
      const TRasterSize size = current->BlockSize();
      rect = {0, 0, size.Width, size.Height};
    }
  }
  if (flow && !(flags & ufNoFlowReload) && (isRedo || CurrentLayerIndex() == layerIndex)) {
    // The step's rect is read again into a work image that holds the
    // current layer; one that holds another layer (or nothing) takes the
    // current layer whole, so that its label and its pixels agree.
    const int32_t current = CurrentLayerIndex();
    if (flow->HoldsLayer(current))
      SyncFlowImageRect(*flow, current, rect, false);
    else
      NoteStepLayer(*this, *flow, current);
  }
  if (flags & ufMaskChanged) {
    if (flags & ufRebuildOutline) UpdateSelectionOutline();
    if (flags & ufToolLayerPanel)
      flags &= static_cast<uint16_t>(~ufMaskChanged);
    else
      RefreshWindow(true);
    RefreshMaskPanel();
  }
  if (!(flags & ufMaskChanged)) {
    if (!(flags & ufNoLayerRedraw)) {
      if (flags & ufRedrawUsedArea) {
        RedrawDirtyTiles(layerIndex, nullptr, true);
      } else {
        TRectLTRB canvas = rect;
        BlockToCanvasRect(layerIndex, canvas);
        TRectXYWH r;
        LTRBToXYWH(canvas, r);
        RedrawLayerRect(layerIndex, r);
      }
    }
    if (flags & ufLayerPanel) flags |= ufToolLayerPanel;
  }
  if ((flags & ufToolLayerPanel) && window_) window_->RefreshLayerPanel();
}

void TPaper::ReloadAfterUndo(TFlowImage* flow, int32_t layerIndex, bool refit) {
  if (flow) {
    flow->FitToLayers();
    NoteStepLayer(*this, *flow, layerIndex);
    SyncFlowImage(*flow, layerIndex, false);
  }
  CompositeAll(true);
  if (!window_) return;
  if (refit) window_->UpdateScrollBars();
  window_->RefreshViewAndPanels(refit, true, 1);
  window_->UpdateTitle(false);
}

// ---- history -------------------------------------------------------------------------------

void TPaper::DiscardRedoHistory() {
  if (undo_) undo_->ClearRedo();
  if (events_->IsRecordingReady()) events_->DiscardRedo();
}

void TPaper::ClearAllUndo() {
  for (int32_t i = 0; i <= LastLayerIndex(); ++i) LayerAt(i)->ClearOwnUndo();
  if (undo_) DiscardUndoHistory();
}

void TPaper::DiscardUndoHistory() {
  if (undo_) undo_->ClearAll();
  if (events_->IsRecordingReady()) events_->DiscardRedo();
}

bool TPaper::ApplyUndoDepth(int32_t depth) {
  const int32_t d = depth >= 0 ? depth : UndoMaxSetting();
  if (!undo_) {
    undoDepth_ = d;
    return true;
  }
  const int32_t ring = EventRingSizeFor(d);
  if (!events_->SetUndoDepth(ring, ring)) {
    LeaveMessage(Text(TextId::UndoDepthWarning));
    return false;
  }
  undo_->SetDepth(d, d);
  undoDepth_ = d;
  return true;
}

bool RefuseStep(const TDocumentParts& doc, bool warn) {
  if (warn) LeaveMessage(Text(TextId::UndoMemoryWarning));
  doc.History.RefuseStep();
  return false;
}

bool TPaper::StepRecord(CUndoRecord& record, int32_t& index, TRectXYWH& rect) {
  stepRefused_ = false;
  if (!record.Step(*this, index, rect)) return false;
  if (record.RecordClass == ucMask) {
    if (window_) window_->RefreshMaskPanel();
    return true;
  }
  if (!record.RecomposesList()) return true;
  // The list changed under the canvas: every layer is composed again.
  layers_->ClampCurrent();
  layers_->Renumber();
  if (IsValidLayerIndex(index)) layers_->SetCurrent(index);
  CompositeAll(true);
  if (window_) window_->RedrawLayerList();
  return true;
}

}  // namespace kp
