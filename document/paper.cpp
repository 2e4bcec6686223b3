// TPaper: construction, managers, accessors, layer helpers, background,
// title and memory, the work image operations and the failure reports.
#include "document/paper.h"
#include "document/document_texts.h"

#include <algorithm>
#include <exception>
#include <new>
#include <utility>

#include "document/ant_draw.h"
#include "document/command_report.h"
#include "document/flow_image.h"
#include "document/layer.h"
#include "document/layercomposite.h"
#include "document/layermngr.h"
#include "document/mask.h"
#include "document/maskmngr.h"
#include "document/paper_gradation.h"
#include "document/paper_record.h"
#include "events/event_mngr.h"
#include "paint/drawing_context.h"
#include "paint/gradation.h"
#include "paint/stroke.h"
#include "paint/strokemngr.h"
#include "paint/tool_window.h"
#include "raster/blockvmtc.h"
#include "raster/host.h"
#include "raster/out_of_memory.h"
#include "raster/scaleimage.h"
#include "raster/ttc.h"
#include "raster/texts.h"

namespace kp {

namespace {
constexpr int32_t kLayerListCapacity = 24;
constexpr int32_t kMaskListCapacity = 16;
}  // namespace

// ---- free helpers ------------------------------------------------------------------------

int32_t EventRingSizeFor(int32_t undoDepth) {
  return CEventMngr::RingSizeForUndoLevels(undoDepth < 0 ? 0 : undoDepth);
}

// ---- construction --------------------------------------------------------------------------

TPaper::TPaper(IDocumentObserver* window, const TPaperOptions& options)
    : TPaperState(*this), window_(window), options_(options) {
  undoDepth_ = options.undoDepth >= 0 ? options.undoDepth : UndoMaxSetting();
}

std::unique_ptr<TPaper> TPaper::Create(IDocumentObserver* window, const TPaperOptions& options) {
  return Create(window, TDocumentServices{}, options);
}

std::unique_ptr<TPaper> TPaper::Create(IDocumentObserver* window, const TDocumentServices& services,
                                       const TPaperOptions& options) {
  std::unique_ptr<TPaper> paper;
  if (!TryAllocate([&] { paper.reset(new TPaper(window, options)); })) return nullptr;
  paper->services_ = services;
  if (!paper->CreateManagers()) return nullptr;
  return paper;
}

bool TPaper::CreateManagers() {
  if (!TryAllocate([&] {
        canvasImage_ = std::make_unique<TBandedTTC>(1, 1);
        viewImage_ = std::make_unique<TTC>();
        antView_ = std::make_unique<CAntView>();
        navigatorImage_ = std::make_unique<TMTC>();
      })) {
    DebugLog().Write("failed to create the document images!");
    return false;
  }
  if (!canvasImage_->IsValid()) {
    DebugLog().Write("failed to create the document images!");
    return false;
  }
  if (!TryAllocate([&] {
        layers_ = std::make_unique<CLayerMngr>(kLayerListCapacity, options_.layerThumbnailEdge);
      })) {
    DebugLog().Write("failed to create layerMngr!");
    return false;
  }
  if (!TryAllocate([&] {
        masks_ = std::make_unique<CMaskMngr>(kMaskListCapacity, options_.maskThumbnailEdge);
      })) {
    DebugLog().Write("failed to create maskMngr!");
    return false;
  }
  if (!CreateUndoManager()) return false;
  gradation_ = TPaperGradation::Create(*this, *this);
  if (!gradation_) return false;
  if (!TryAllocate([&] {
        recordSource_ = std::make_unique<TPaperRecordSource>(*this, *this);
        events_ = std::make_unique<CEventMngr>(this, options_.eventExpectedBytes,
                                               options_.eventSegmentSize);
        events_->SetSource(recordSource_.get());
      }))
    events_.reset();
  // The record's strokes use the tool window's current stroke and tone set.
  const int32_t ring = EventRingSize();
  if (!events_ ||
      !events_->StartRecording(CurrentStroke(), &ToolWindow().ToneManager(), ring, ring)) {
    DebugLog().Write("failed to create eventMngr!");
    return false;
  }
  return true;
}

TPaper::~TPaper() {
  Ready = 0;
  DoChange(false);
  strokeManager_.reset();
  // The undo records may refer to layers and masks: they go first.
  undo_.reset();
  masks_.reset();
  layers_.reset();
  events_.reset();
  recordSource_.reset();
}

bool TPaper::CreateUndoManager() {
  if (undo_) return true;
  if (!TryAllocate([&] {
        undo_ = std::make_unique<CUndoMngrEx>(this, layers_.get(), undoDepth_, undoDepth_,
                                              kUndoLightAllowance);
      })) {
    DebugLog().Write("failed to create undoMngrEx!");
    return false;
  }
  // The document's undo takes over from the layers' own.
  layers_->FreeOwnUndo();
  return true;
}

void TPaper::FreeUndoManager() { undo_.reset(); }

bool TPaper::UndoEnabled() const { return undo_ && undo_->IsEnabled(); }

bool TPaper::SetModified(bool modified) {
  return window_ ? window_->SetModified(modified) : false;
}

void TPaper::DoChange(bool ready) {
  if (OnChange) OnChange(*this, ready);
}

uint8_t TPaper::PlaybackKind() const {
  return services_.settings ? services_.settings->PlaybackKind() : kNotPlaying;
}

bool TPaper::MayEdit(bool ignorePaperLock, bool allowDuringPlayback, bool onlyWhenPaused) const {
  return !services_.editPermission ||
         services_.editPermission->CanEditDocument(ignorePaperLock, allowDuringPlayback, onlyWhenPaused);
}

bool TPaper::Modified() const { return services_.settings && services_.settings->Modified(); }

bool TPaper::Playing() const { return replay_ != nullptr || PlaybackKind() != kNotPlaying; }

TStroke* TPaper::CurrentStroke() const {
  if (replay_) return replay_->ReplayStroke();
  IDocumentSettings* settings = services_.settings;
  if (!settings) return nullptr;
  return settings->PlaybackKind() == kPlayingOlderStream ? settings->OwnStroke() : settings->CurrentStroke();
}

TFlowImage* TPaper::FlowImage() const { return services_.settings ? services_.settings->FlowImage() : nullptr; }

// ---- layers --------------------------------------------------------------------------------

int32_t TPaper::InsertLayer(int32_t position, int32_t width, int32_t height, uint32_t blendRow,
                            uint8_t density, bool visible) {
  // Layers keep their own undo only where the document has none (an older
  // event stream plays).
  const int32_t index = layers_->NewLayer(position, width, height, blendRow, !undo_, density,
                                          visible ? 1 : 0);
  if (index < 0) return -1;
  FixLayerAlpha(index, blendRow);
  // The new layer joins the link level of the layer below it.
  const CLayerData* below = LayerAt(index - 1);
  LayerAt(index)->SetLinkLevel(below ? below->LinkLevel() : 0);
  return index;
}

bool TPaper::RemoveLayer(int32_t index) { return layers_->Delete(index); }

bool TPaper::ResizeLayerThumbnail(int32_t index) {
  return IsValidLayerIndex(index) &&
         layers_->ResizeLayerThumbnail(index, layers_->ThumbWidth, layers_->ThumbHeight);
}

bool TPaper::CopyLayerContent(int32_t source, int32_t destination) {
  if (!IsValidLayerIndex(source) || !IsValidLayerIndex(destination)) return false;
  return layers_->AssignLayer(destination, source);
}

bool TPaper::SetBlockAlpha(int32_t index, uint8_t alpha) {
  CLayerData* layer = LayerAt(index);
  if (!layer || !layer->Pixels) return false;
  layer->SetAlpha(alpha);
  return true;
}

bool TPaper::MakeLayerOpaque(int32_t index, uint32_t blendRow) {
  return blendRow < 3 && SetBlockAlpha(index, 255);
}

bool TPaper::FixLayerAlpha(int32_t index, uint32_t blendRow) {
  if (UsesAlphaLayers()) return false;
  MakeLayerOpaque(index, blendRow);
  return true;
}

// ---- painting ----------------------------------------------------------------------------

int32_t TPaper::PlaybackVersion() const { return events_->Version(); }

const CBlockVMTC* TPaper::LayerPixels(int32_t index) const {
  const CLayerData* layer = LayerAt(index);
  return layer ? layer->Pixels.get() : nullptr;
}

const CBlockVCH* TPaper::DrawingMask(TPoint& offset) const {
  offset = {0, 0};
  const CMaskData* mask = CurrentMask();
  if (!CMaskData::HasMask(mask)) return nullptr;
  const TPoint layer = LayerOrigin(CurrentLayerIndex());
  offset = {SubWrap(mask->OffsetX, layer.x), SubWrap(mask->OffsetY, layer.y)};
  return mask->Channel.get();
}

CToneMngr& TPaper::DrawingTones() {
  if (replay_ && replay_->ReplayToneSet()) return *replay_->ReplayToneSet();
  if (Playing() && events_->ToneSet()) return *events_->ToneSet();
  return ToolWindow().ToneManager();
}

const CGradation* TPaper::DrawingGradation() const { return gradation_->DrawingGradation(); }

CPenShapeObj* TPaper::CurrentPenShape() {
  if (replay_) return replay_->ReplayPenShape();
  return Playing() ? nullptr : ToolWindow().CurrentNib();
}

void TPaper::SetStrokeManager(std::unique_ptr<CStrokeMngr> manager) {
  strokeManager_ = std::move(manager);
  if (strokeManager_) HighestStrokeProc = std::max<uint8_t>(HighestStrokeProc, 2);
  // The recorder records the smoothing of the manager the document uses.
  events_->TakeStrokeManager();
}

// ---- masks ---------------------------------------------------------------------------------

void TPaper::RefreshMaskList(int32_t) {
  if (window_) window_->RedrawMaskList();
}

void TPaper::RefreshMaskPanel() {
  if (window_) window_->RefreshMaskPanel();
}

void TPaper::RenewMaskThumbnail(CMaskData& mask) { masks_->UpdateThumbnail(&mask); }

void TPaper::RefreshMaskThumbnails() {
  masks_->UpdateAllThumbnails();
  RefreshMaskPanel();
}

// ---- background, title, memory ------------------------------------------------------------

int64_t TPaper::UndoMemory() const { return undo_ ? undo_->ByteSize() : layers_->OwnUndoBytes(); }

namespace {
// The pixel memory a raster holds now: none without pixels.
int64_t HeldBytes(const CDibCore* raster) { return raster && raster->IsValid() ? raster->ByteSize() : 0; }
}  // namespace

int64_t TPaper::MemoryUsage(int64_t& layerBytes, int64_t& undoBytes) const {
  layerBytes = layers_->MemoryBytes();
  undoBytes = UndoMemory();
  // What the document's images hold at their allocated sizes, not what a
  // canvas of this size would need: an image that could not be had counts
  // nothing, and the work image counts at the size it has grown to.
  int64_t images = canvasImage_->HeldBytes() + canvasImage_->ReducedLevelBytes() +
                   HeldBytes(viewImage_.get()) + HeldBytes(navigatorImage_.get());
  if (const TFlowImage* flow = FlowImage()) images += flow->HeldBytes();
  return images + layerBytes + masks_->MemoryBytes() + undoBytes;
}

// ---- the work image ------------------------------------------------------------------------

bool TPaper::ReleaseWorkImage() {
  // The composite's spare bands and its reduced levels go back with it.
  CompositeImage().TrimSpare();
  TFlowImage* flow = FlowImage();
  // An open stroke paints into it.
  if (!flow || InStroke()) return false;
  return flow->Release();
}

TFlowLoad TPaper::LoadFlowImage(TFlowImage& flow, int32_t layerIndex, bool force) {
  CLayerData* layer = LayerAt(layerIndex);
  if (!layer || !layer->Pixels) {
    flow.Invalidate();
    return TFlowLoad::kFailed;
  }
  // Making a released work image again is the one way a load of a layer
  // that fits runs out of memory: the command that asked is refused with
  // the warning.
  const bool remake = flow.IsReleased();
  const TFlowLoad result = flow.LoadLayer(layerIndex, *layer->Pixels, force);
  if (result == TFlowLoad::kFailed && remake) ReportOutOfMemory(this);
  return result;
}

bool TPaper::WriteToLayerRect(CLayerData& layer, const TMTC& image, const TPoint& position,
                              const TRectXYWH& rect, uint8_t opacity) {
  return layer.Pixels && layer.Pixels->CopyFromTMTCRect(image, position, rect, opacity);
}

bool TPaper::WriteToLayer(CLayerData& layer, const TMTC& image, int32_t x, int32_t y,
                          uint8_t opacity) {
  return WriteToLayerRect(layer, image, {x, y}, {0, 0, image.Width, image.Height}, opacity);
}

bool TPaper::ReadFromLayerRect(TMTC& image, const CLayerData& layer, const TPoint& position,
                               const TRectXYWH& rect, uint8_t opacity, bool skipTransparent) {
  return layer.Pixels && layer.Pixels->DrawRectTo(image, position, rect, opacity, skipTransparent);
}

bool TPaper::ReadFromLayer(TMTC& image, const CLayerData& layer, int32_t x, int32_t y,
                           uint8_t opacity, bool skipTransparent) {
  return layer.Pixels &&
         ReadFromLayerRect(image, layer, {x, y}, layer.Pixels->WholeRect(), opacity,
                           skipTransparent);
}

bool TPaper::WriteFlowImageRect(TFlowImage& flow, int32_t layerIndex, const TRectLTRB& rect) {
  CLayerData* layer = LayerAt(layerIndex);
  if (!layer || !flow.HoldsLayer(layerIndex)) return false;
  TRectLTRB r = rect;
  if (!flow.Image.ClipLTRB(r)) return false;
  TRectXYWH xywh;
  LTRBToXYWH(r, xywh);
  // Only the tiles of the rect change, so only they are compacted; of the
  // work image only the tiles made can differ from the layer.
  return layer->Pixels && layer->Pixels->CopyHeldFromSparseCompact(flow.Image, {xywh.x, xywh.y}, xywh);
}

bool TPaper::SyncFlowImageRect(TFlowImage& flow, int32_t layerIndex, TRectLTRB rect,
                               bool commit) {
  CLayerData* layer = LayerAt(layerIndex);
  if (flow.IsReleased() && layer && layer->Pixels) {
    // Reading back into a released work image renews nothing: what it
    // would hold is the layer's pixels anyway.
    if (!commit) {
      const bool ok = flow.ClipLTRB(rect);
      if (!ok || !flow.WouldHoldLayer(layerIndex)) flow.Invalidate();
      return ok;
    }
    if (!flow.Restore()) {
      ReportOutOfMemory(this);
      return false;
    }
  }
  bool ok = false;
  if (layer && layer->Pixels && flow.Image.ClipLTRB(rect)) {
    if (commit) {
      ok = WriteFlowImageRect(flow, layerIndex, rect);
    } else {
      TRectXYWH xywh;
      LTRBToXYWH(rect, xywh);
      const bool held = flow.HoldsLayer(layerIndex);
      ok = flow.ReadBackRect(layerIndex, *layer, xywh);
      // Reading a rect renews what the work image already held; it does not
      // make a work image that held something else hold this layer, and
      // what that one held is no longer whole: it holds nothing.
      if (!ok || !held) flow.Invalidate();
    }
  }
  flow.ClearChannel();
  return ok;
}

bool TPaper::SyncFlowImage(TFlowImage& flow, int32_t layerIndex, bool commit) {
  CLayerData* layer = LayerAt(layerIndex);
  if (flow.IsReleased() && layer && layer->Pixels) {
    if (!commit) return flow.NoteReadBack(layerIndex);
    if (!flow.Restore()) {
      ReportOutOfMemory(this);
      return false;
    }
  }
  bool ok = false;
  if (layer && layer->Pixels && flow.Image.IsValid()) {
    if (commit) {
      ok = WriteFlowImageRect(flow, layerIndex, {0, 0, flow.Image.Width, flow.Image.Height});
    } else {
      // Nothing is copied: the work image reads the layer from now on.
      ok = true;
      flow.ReadBack(layerIndex, *layer);
    }
  }
  flow.ClearChannel();
  return ok;
}

bool TPaper::MakeLayerCurrent(TFlowImage* flow, int32_t index) {
  if (!IsValidLayerIndex(index)) return false;
  layers_->SetCurrent(index);
  if (TStroke* stroke = CurrentStroke()) {
    stroke->SetKeepAlpha(LayerAt(index)->ProtectAlpha != 0);
    // The stroke paints the current layer, also when the work image is not
    // loaded with it here (a caller may still set another one after).
    stroke->SetLayerIndex(index);
  }
  if (!flow) return true;
  // Only named here: a released work image takes no memory for it.
  CLayerData* layer = LayerAt(index);
  if (!layer->Pixels) {
    flow->Invalidate();
    return false;
  }
  switch (flow->NoteLayer(index, *layer->Pixels, false)) {
    case TFlowLoad::kLoaded:
      return true;
    case TFlowLoad::kAlreadyLoaded:
      return SyncFlowImage(*flow, index, false);
    case TFlowLoad::kFailed:
      break;
  }
  return false;
}

bool TPaper::SelectLayer(TFlowImage* flow, int32_t index) {
  if (!IsValidLayerIndex(index)) return false;
  const bool ok = MakeLayerCurrent(flow, index);
  if (window_) {
    window_->RefreshLayerPanel();
    window_->RefreshMaskPanel();
  }
  return ok;
}

// ---- recorded commands ---------------------------------------------------------------------

bool TPaper::RunRecorded(bool record, const TRecordedCommand& command) {
  if (!command.Apply) return false;
  // What the command has to tell the person goes to the message service
  // when it is over (document/command_report.h).
  TCommandReport report;
  // The memory rule for what the command makes first: without it the
  // command is refused here, with the out-of-memory message, before
  // anything of it is recorded.
  if (command.Prepare) {
    bool prepared = false;
    try {
      prepared = command.Prepare();
    } catch (const std::bad_alloc&) {
      ReportOutOfMemory(this);
    }
    if (!prepared) return false;
  }
  // The memory rule for the change itself: a command takes the memory its
  // change needs before it changes anything, so that std::bad_alloc from
  // Apply leaves the document as it was; the command is then refused here,
  // with the out-of-memory message, and its step and undo record go too.
  auto apply = [&] {
    try {
      return command.Apply();
    } catch (const std::bad_alloc&) {
      ReportOutOfMemory(this);
      return false;
    }
  };
  if (!record) return apply();

  CEventMngr& events = *events_;
  // The event log hears of the step once the command stands.
  const CEventMngr::TStepTellHold tellWhenDone(events);
  // Redo ends only once the command stands: until then the record's redo
  // part and the undo side's redo list wait aside, and a command taken back
  // (refused, failed, cancelled) leaves both as they were.
  CEventMngr::TRedoKeep keepRedo(events);
  CUndoMngr::TCommandRun undoRun(undo_.get());
  const bool recording = events.IsRecordingReady();
  const int32_t stepsBefore = events.StepCount();
  const uint32_t writeStart = events.WritePos();
  // A committed step ends the record's redo part; the undo side's redo list
  // goes with it, so that the two keep the same redo. (A step that was only
  // written, never committed, leaves the redo part as it was.)
  auto followRedo = [&] {
    if (recording && undo_ && events.RedoCount() == 0) undo_->ClearRedo();
  };
  // Takes back the command's step (or what was written of it), and with
  // it the end of redo.
  auto dropStep = [&] {
    if (events.StepCount() == stepsBefore + 1) events.PopRecordedStep();
    events.RollBackTo(std::min(writeStart, events.WritePos()));
    keepRedo.Withdraw();
    followRedo();
  };

  // The memory rule: a step that cannot be written, or an undo record that
  // cannot be made (std::bad_alloc from Record or RegisterUndo), refuses the
  // command here, with its message, and nothing of it stays.
  auto writeStep = [&] {
    try {
      return command.Record(events);
    } catch (const std::bad_alloc&) {
      return false;
    }
  };
  if (recording && command.Record && !writeStep()) {
    dropStep();
    ReportOutOfMemory(this);
    return false;
  }
  const bool withUndo = command.RegisterUndo && UndoEnabled();
  const int32_t previousPending = pendingStep_;
  pendingStep_ = recording && events.StepCount() == stepsBefore + 1 ? events.StepCount() : -1;
  auto registerUndo = [&] {
    bool ok = false;
    const uint32_t previousChanges = std::exchange(pendingChanges_, command.Changes);
    try {
      ok = command.RegisterUndo();
    } catch (const std::bad_alloc&) {
      LeaveMessage(Text(TextId::UndoMemoryWarning));
    }
    pendingChanges_ = previousChanges;
    pendingStep_ = previousPending;
    return ok;
  };

  if (!command.RegisterAfterApply && withUndo && !registerUndo()) {
    dropStep();
    return false;
  }
  if (!apply()) {
    if (!command.RegisterAfterApply && withUndo) undo_->DropNewestUndo();
    pendingStep_ = previousPending;
    dropStep();
    return false;
  }
  if (command.RegisterAfterApply && withUndo && !registerUndo()) {
    if (command.Revert) command.Revert();
    dropStep();
    return false;
  }
  pendingStep_ = previousPending;
  undoRun.Stands();
  followRedo();
  return true;
}

}  // namespace kp
