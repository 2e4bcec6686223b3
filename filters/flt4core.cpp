#include "filters/flt4core.h"

#include <algorithm>
#include <exception>
#include <new>
#include <optional>

#include "document/document_history.h"
#include "document/document_picture.h"
#include "document/document_session.h"
#include "document/document_work.h"
#include "document/document_observer.h"
#include "document/flow_image.h"
#include "document/layer.h"
#include "document/mask.h"
#include "document/paper_state.h"
#include "document/paper_types.h"
#include "events/event_mngr.h"
#include "events/packet_format.h"
#include "filters/filter_commands.h"
#include "filters/filter_helpers.h"
#include "filters/params.h"
#include "raster/blockvmtc.h"
#include "raster/desktop.h"
#include "raster/dib.h"
#include "raster/out_of_memory.h"
#include "raster/sparse_raster.h"
#include "raster/work_progress.h"

namespace kp {

namespace {

bool HasArea(const TRectLTRB& r) { return r.r > r.l && r.b > r.t; }

TRectXYWH ToXYWH(const TRectLTRB& r) { return {r.l, r.t, r.r - r.l, r.b - r.t}; }

// The union, an empty side taking the other.
TRectLTRB Joined(const TRectLTRB& a, const TRectLTRB& b) {
  if (!HasArea(a)) return b;
  if (!HasArea(b)) return a;
  return {std::min(a.l, b.l), std::min(a.t, b.t), std::max(a.r, b.r), std::max(a.b, b.b)};
}

// The rows the backup and the work image are made in at a time between two
// looks at the progress: a few rows of tiles of either.
constexpr int32_t kSetupBandRows = 4 * TSparseMTC::kTileRows;
static_assert(kSetupBandRows % kLayerTileSize == 0, "bands of whole rows of the layer's tiles");

// The rect grown out to the layer's tile grid, cut to the block.
TRectLTRB OnTileGrid(const TRectLTRB& r, const CBlockVMTC& block) {
  const int32_t mask = kLayerTileSize - 1;
  return {r.l & ~mask, r.t & ~mask, static_cast<int32_t>(std::min<int64_t>((int64_t{r.r} + mask) & ~int64_t{mask}, block.Width())),
          static_cast<int32_t>(std::min<int64_t>((int64_t{r.b} + mask) & ~int64_t{mask}, block.Height()))};
}

}  // namespace

bool BackupLayerImage(std::unique_ptr<CBlockVMTC>& backup, const CLayerData& layer) {
  backup.reset();
  if (!layer.Pixels) return false;
  if (!TryAllocate([&] { backup = CBlockVMTC::CreateCopy(*layer.Pixels); })) backup.reset();
  return backup != nullptr;
}

void RefreshAfterLayerChange(TFlowImage& flow, TPaper& paper, int32_t layerIndex) {
  const TPaperState& state = TPaperState::Of(paper);
  IDocumentSession& session = IDocumentSession::Of(paper);
  IDocumentWork& work = IDocumentWork::Of(paper);
  IDocumentPicture& picture = IDocumentPicture::Of(paper);
  if (IDocumentObserver* window = session.Observer()) window->SetModified(true);
  picture.UpdateLayerThumbnail(layerIndex);
  work.SyncFlowImage(flow, layerIndex, false);
  CLayerData* layer = state.LayerAt(layerIndex);
  TRectLTRB canvas;
  if (layer && GetAffectedCanvasRect(*layer, state.CurrentMask(), canvas)) {
    const TRectXYWH rect = ToXYWH(canvas);
    work.RedrawDirtyTiles(layerIndex, &rect, true);
    picture.UpdateNavigatorRect(rect.x, rect.y, rect.w, rect.h);
  }
  if (IDocumentObserver* window = session.Observer()) window->RefreshLayerPanel();
}

// ---- binding ---------------------------------------------------------------------------

CFlt4Core::CFlt4Core(TPaper& paper, const TCommandContext& context, int32_t layerIndex, TFltRoutine routine,
                     TFltReachRule reach)
    : paper_(paper), flow_(*context.Flow) {
  Reset();
  Init(layerIndex, routine, reach, context.Record);
}

CFlt4Core::CFlt4Core(TPaper& paper, const TCommandContext& context, int32_t layerIndex,
                     const TFilterEntry& registration)
    : CFlt4Core(paper, context, layerIndex, registration.Routine, registration.Reach) {}

CFlt4Core::~CFlt4Core() {
  RedrawUnpaintedPreview();
  Reset();
}

void CFlt4Core::RedrawUnpaintedPreview() {
  if (!HasArea(previewUnpainted_)) return;
  // The canvas still shows the dialog's last preview there.
  const TRectXYWH rect = ToXYWH(previewUnpainted_);
  previewUnpainted_ = {};
  IDocumentWork::Of(paper_).RedrawDirtyTiles(layerIndex_, &rect, false);
}


void CFlt4Core::Reset() {
  layerIndex_ = -1;
  layer_ = nullptr;
  mask_ = nullptr;
  affected_ = {};
  backup_.reset();
  backupAt_ = {};
  record_ = true;
  previewShown_ = false;
  previewRect_ = {};
  previewUnpainted_ = {};
  routine_ = nullptr;
  reach_ = nullptr;
  ran_ = false;
}

bool CFlt4Core::Init(int32_t layerIndex, TFltRoutine routine, TFltReachRule reach, bool record) {
  const TPaperState& state = TPaperState::Of(paper_);
  IDocumentWork& work = IDocumentWork::Of(paper_);
  Reset();
  layerIndex_ = layerIndex;
  CLayerData* layer = state.LayerAt(layerIndex);
  const CMaskData* mask = state.CurrentMask();
  if (!mask) {
    if (!noMask_) noMask_ = std::make_unique<CMaskData>(0);
    mask = noMask_.get();
  }
  TRectLTRB affected;
  if (!layer || !layer->Pixels || !mask || !GetAffectedRect(*layer, mask, affected)) return false;
  // The routines read the unfiltered pixels from the work image: it holds
  // the layer from now on, its tiles made where a routine needs them.
  if (work.LoadFlowImage(flow_, layerIndex, false) == TFlowLoad::kFailed) return false;
  layer_ = layer;
  mask_ = mask;
  affected_ = affected;
  routine_ = routine;
  reach_ = reach;
  record_ = record;
  return true;
}

bool CFlt4Core::IsReady() const { return layerIndex_ >= 0 && layer_ && mask_ && routine_; }

// ---- the backup and the work image ---------------------------------------------------

int32_t CFlt4Core::TSetup::Steps() const {
  return (HasArea(backup) ? backup.b - backup.t : 0) + (HasArea(source) ? source.b - source.t : 0);
}

CFlt4Core::TSetup CFlt4Core::SetupFor(const TFltReach& reach) const {
  const CBlockVMTC& pixels = *layer_->Pixels;
  TSetup setup;
  if (!backup_) setup.backup = OnTileGrid(affected_, pixels);
  setup.source = FltReachRect(reach, affected_, {pixels.Width(), pixels.Height()});
  return setup;
}

bool CFlt4Core::Prepare(const TFltReach& reach, TWorkProgress* progress) const {
  if (!IsReady()) return false;
  // A Cancel that came as the progress window showed: nothing is made.
  if (progress && progress->CancelRequested()) return false;
  const TSetup setup = SetupFor(reach);
  return (!HasArea(setup.backup) || TakeBackup(setup.backup, progress)) && MakeSource(setup.source, progress);
}

bool CFlt4Core::TakeBackup(const TRectLTRB& rect, TWorkProgress* progress) const {
  const CBlockVMTC& pixels = *layer_->Pixels;
  std::unique_ptr<CBlockVMTC> backup;
  bool ok = false;
  // Whole tiles of the layer (the rect lies on their grid): the undo record
  // puts them back as they were, the memory of each included.
  const bool allocated = TryAllocate([&] {
    backup = std::make_unique<CBlockVMTC>(rect.r - rect.l, rect.b - rect.t);
    if (!backup->IsValid()) return;
    for (int32_t y = rect.t; y < rect.b; y += kSetupBandRows) {
      const int32_t rows = std::min(kSetupBandRows, rect.b - y);
      if (!backup->CopyBlockImageRect(pixels, {0, y - rect.t}, {rect.l, y, rect.r - rect.l, rows})) return;
      if (progress) {
        progress->StepBy(rows);
        if (progress->CancelRequested()) return;
      }
    }
    ok = true;
  });
  if (!allocated || !ok) return false;
  // A copy of one colour throughout (a new layer) keeps no table of its own.
  backup->ShareTableIfUniform();
  backup_ = std::move(backup);
  backupAt_ = {rect.l, rect.t};
  return true;
}

bool CFlt4Core::MakeSource(const TRectLTRB& rect, TWorkProgress* progress) const {
  if (!HasArea(rect)) return true;
  TSparseMTC& image = flow_.Image;
  // Tiles made while a preview stands on the layer read the preview's
  // pixels there: the backup gives them the layer's own.
  TRectLTRB previewed = previewRect_;
  const bool underPreview = previewShown_ && IntersectLTRB(previewed, rect) && !image.Holds(ToXYWH(previewed));
  for (int32_t y = rect.t; y < rect.b; y += kSetupBandRows) {
    const int32_t rows = std::min(kSetupBandRows, rect.b - y);
    image.Touch({rect.l, y, rect.r - rect.l, rows});
    if (progress) {
      progress->StepBy(rows);
      if (progress->CancelRequested()) return false;
    }
  }
  if (underPreview && backup_)
    backup_->DrawRectTo(image, {previewed.l, previewed.t}, InBackup(previewed), 255, false);
  return true;
}

TRectXYWH CFlt4Core::InBackup(const TRectLTRB& rect) const {
  return {rect.l - backupAt_.x, rect.t - backupAt_.y, rect.r - rect.l, rect.b - rect.t};
}

bool CFlt4Core::BuildContext(SFltContext& context, const TFltReach& reach, const TRectLTRB* clip) const {
  if (!Prepare(reach, nullptr)) return false;
  context = SFltContext{};
  if (!BuildFltContextPrepared(context, *layer_, mask_, flow_, backup_.get(), backupAt_, affected_, clip))
    return false;
  context.Progress = progress_;
  return true;
}

bool BuildFltContext(SFltContext& context, const CFlt4Core& run, const TRectLTRB* clip) {
  if (!run.IsReady()) return false;
  // The readers sample the affected rectangle, a pixel or two past its
  // edges included.
  const TFltReach reach = TFltReach::Wider(run.ReachOf(nullptr, 0), TFltReach::Around(2));
  return run.BuildContext(context, reach, clip);
}

// ---- applying and running ------------------------------------------------------------

bool CFlt4Core::Apply(const void* params, int32_t size, const TRectLTRB* clip) {
  SFltContext context;
  if (!BuildContext(context, ReachOf(params, size), clip)) return false;
  return routine_(context, params, size);
}

void CFlt4Core::RestoreAffected() {
  IDocumentWork& work = IDocumentWork::Of(paper_);
  if (!layer_ || !backup_) return;
  layer_->Pixels->CopyRectFrom(*backup_, {affected_.l, affected_.t}, InBackup(affected_));
  work.SyncFlowImage(flow_, layerIndex_, false);
}

bool CFlt4Core::Run(uint8_t kind, const void* params, int32_t size) {
  return RunWith(params, size, [&](CEventMngr& events) { return RecordEvent(events, kind, params, size); });
}

bool CFlt4Core::RunWith(const void* params, int32_t size, const TFixedFunction<bool(CEventMngr&)>& record) {
  IDocumentHistory& history = IDocumentHistory::Of(paper_);
  if (!IsReady() || ran_) return false;
  ran_ = true;
  ScopedWaitCursor wait;
  std::exception_ptr failure;

  // An interactive run shows its progress window first, and only then
  // takes the backup and makes the work image under it: on a large layer
  // that takes a while, and a Cancel there ends the run with nothing
  // recorded or written.
  std::optional<TWorkProgress> work;
  if (!progressTitle_.empty()) {
    const TFltReach reach = ReachOf(params, size);
    const int32_t setup = SetupFor(reach).Steps();
    work.emplace(std::max(1, affected_.b - affected_.t) + setup, progressTitle_, "");
    const bool prepared = Prepare(reach, &*work);
    // The routine's passes go on from where the bar stands.
    work->SetLeadIn(setup);
    if (!prepared) {
      work.reset();
      RedrawUnpaintedPreview();
      return false;
    }
  }

  TRecordedCommand command;
  // Its undo and redo refresh by what a filter changes.
  command.Changes = kFilterChanges;
  command.Record = record;
  command.Apply = [&] {
    bool ok = false;
    try {
      if (work) progress_ = &*work;
      ok = Apply(params, size, nullptr);
      // A Cancel that came with the last rows cancels too: the window
      // went at the click.
      if (work && work->CancelRequested()) ok = false;
    } catch (...) {
      failure = std::current_exception();
    }
    progress_ = nullptr;
    work.reset();
    // A routine that gave up (refused, cancelled, short of memory, threw)
    // may have written part of the layer: the backup puts it back.
    if (!ok) RestoreAffected();
    return ok;
  };
  // The backup is the undo record of the change, so it is handed over after
  // the change; a refusal takes the change back.
  command.RegisterAfterApply = true;
  command.RegisterUndo = [&] { return PushUndo(); };
  command.Revert = [&] { RestoreAffected(); };

  const bool ok = history.RunRecorded(record_, command);
  if (ok)
    previewUnpainted_ = {};  // the refresh below covers it
  else
    RedrawUnpaintedPreview();
  if (failure) std::rethrow_exception(failure);
  if (!ok) return false;
  RefreshAfterLayerChange(flow_, paper_, layerIndex_);
  return true;
}

bool CFlt4Core::RecordEvent(CEventMngr& events, uint8_t kind, const void* params, int32_t size) {
  const TPaperState& state = TPaperState::Of(paper_);
  if (!IsReady()) return false;
  return RecordFilterEvent(events, layerIndex_, state.CurrentMaskIndex(), kind, params, size);
}

bool RecordFilterEvent(CEventMngr& events, int32_t layer, int32_t mask, uint8_t kind, const void* params,
                       int32_t size) {
  const auto* bytes = static_cast<const uint8_t*>(params);
  uint32_t w[6] = {};
  if (size == 8 || size == 16 || size == 24) {
    if (!bytes) return false;
    for (int32_t i = 0; i < size / 4; ++i) w[i] = GetLE<uint32_t>(bytes + 4 * i);
  }
  switch (size) {
    case 0: return events.RecordFilter0(layer, mask, kind);
    case 8: return events.RecordFilter8(layer, mask, kind, w[0], w[1]);
    case 16: return events.RecordFilter16(layer, mask, kind, w[0], w[1], w[2], w[3]);
    case 24: return events.RecordFilter24(layer, mask, kind, w[0], w[1], w[2], w[3], w[4], w[5]);
    case kExtRecordSize: {
      const auto* ext = static_cast<const SFltParamArray*>(params);
      if (!ext || !ext->PayloadConsistent()) return false;
      // The event's record: layer, mask, the three sizes, 8 zero bytes and
      // the filter's 32 bytes of parameters; the payload follows it.
      uint8_t record[evp::filter_ext::kBlock] = {};
      PutLE<uint16_t>(record + evp::filter_ext::kLayer, static_cast<uint16_t>(layer));
      PutLE<uint16_t>(record + evp::filter_ext::kMask, static_cast<uint16_t>(mask));
      PutLE<uint16_t>(record + evp::filter_ext::kPayloadLength, ext->PayloadSize);
      PutLE<uint16_t>(record + evp::filter_ext::kElementCount, ext->Count);
      PutLE<uint16_t>(record + evp::filter_ext::kElementSize, ext->ElementSize);
      for (int i = 0; i < SFltParamArray::kParamWords; ++i) PutLE<uint32_t>(record + 18 + 4 * i, ext->Params[i]);
      return events.RecordFilter50(kind, record, ext->Payload);
    }
    case kFloorRecordSize: {
      const auto* floor = static_cast<const SFltFloor*>(params);
      if (!floor) return false;
      const auto stored = floor->ToBytes();
      CEventMngr::TFloorTexture ceiling{floor->Ceiling.Resolution, floor->Ceiling.Image.get(), floor->Ceiling.Name};
      CEventMngr::TFloorTexture ground{floor->Floor.Resolution, floor->Floor.Image.get(), floor->Floor.Name};
      return events.RecordFloorFilter(layer, mask, stored.data(), ceiling, ground);
    }
    default: return false;
  }
}

bool CFlt4Core::PushUndo() {
  if (!IsReady() || !backup_) return false;
  // The tiles of the affected rectangle: the only ones the run changed.
  const TRectXYWH covered{backupAt_.x, backupAt_.y, backup_->Width(), backup_->Height()};
  return RegisterBackupUndo(paper_, layerIndex_, kFilterUndoKind, covered, backup_);
}

// ---- previews ----------------------------------------------------------------------------

bool CFlt4Core::PreviewRect(const void* params, int32_t size) {
  const TPaperState& state = TPaperState::Of(paper_);
  if (!IsReady()) return false;
  ScopedWaitCursor wait;
  RestorePreview(nullptr);
  TRectLTRB visible;
  state.VisibleCanvasRect(state.View(), visible);
  TRectLTRB r = visible;
  OffsetLTRB(r, layer_->WindowX, layer_->WindowY);
  TRectLTRB work = r;
  if (!IntersectLTRB(work, affected_)) return false;
  // Marked before the routine: a routine that stops half way has written
  // part of it, which the next restore must take back too.
  AddDirtyRect(work);
  if (!Apply(params, size, &r)) return false;
  if (HasArea(visible)) {
    const TRectXYWH shown = ToXYWH(visible);
    IDocumentWork::Of(paper_).RedrawDirtyTiles(layerIndex_, &shown, false);
  }
  return true;
}

void CFlt4Core::AddDirtyRect(const TRectLTRB& rect) {
  if (!previewShown_) {
    previewRect_ = rect;
    previewShown_ = true;
  } else {
    previewRect_ = Joined(previewRect_, rect);
    previewShown_ = HasArea(previewRect_);
  }
}

bool CFlt4Core::RestorePreview(TRectLTRB* out) {
  if (!previewShown_) return false;
  if (layer_ && backup_ && HasArea(previewRect_))
    layer_->Pixels->CopyRectFrom(*backup_, {previewRect_.l, previewRect_.t}, InBackup(previewRect_));
  if (out) {
    *out = previewRect_;
    if (layer_) OffsetLTRB(*out, -layer_->WindowX, -layer_->WindowY);
  }
  previewRect_ = {};
  previewShown_ = false;
  return true;
}

bool CFlt4Core::EndPreview(bool repaint) {
  IDocumentWork& work = IDocumentWork::Of(paper_);
  TRectLTRB restored;
  const bool ok = RestorePreview(&restored);
  if (ok && repaint && HasArea(restored)) {
    const TRectXYWH rect = ToXYWH(restored);
    work.RedrawDirtyTiles(layerIndex_, &rect, false);
  } else if (ok && HasArea(restored)) {
    previewUnpainted_ = Joined(previewUnpainted_, restored);
  }
  return ok;
}

bool CFlt4Core::RenderPreviewInto(TMTC& raster, const TRectLTRB& crop, const void* params, int32_t size) {
  if (!IsReady()) return false;
  TRectLTRB area = crop;
  if (!IntersectLTRB(area, affected_)) return false;
  if (!Prepare(ReachOf(params, size), nullptr)) return false;
  const TRectXYWH rect = ToXYWH(area);
  // What the layer holds there now (perhaps a canvas preview) is kept aside
  // and put back on every path.
  CBlockVMTC& pixels = *layer_->Pixels;
  CBlockVMTC saved(rect.w, rect.h);
  if (!saved.IsValid() || !saved.CopyRectFrom(pixels, {0, 0}, rect)) return false;
  struct PutBack {
    CBlockVMTC& pixels;
    CBlockVMTC& saved;
    TPoint at;
    ~PutBack() { pixels.CopyRectFrom(saved, at, saved.WholeRect()); }
  } putBack{pixels, saved, {rect.x, rect.y}};
  if (!pixels.CopyRectFrom(*backup_, {rect.x, rect.y}, InBackup(area))) return false;
  if (!Apply(params, size, &area)) return false;
  if (!raster.Resize(rect.w, rect.h)) return false;
  return pixels.DrawRectTo(raster, {0, 0}, rect, 255, false);
}

}  // namespace kp
