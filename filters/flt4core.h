// One filter run on one layer of a document: CFlt4Core.
//
// A filter command builds the run object for the current layer, takes its
// parameters (the last values or the dialog, which previews through the
// object) and runs it once. The affected rectangle is the layer's block cut
// to the mask's content; nothing outside it is written. The object keeps a
// copy of the layer's tiles over the affected rectangle from before the
// filter (the backup): previews are undone from it, a failed run is
// restored from it, and a run hands it to the undo record.
//
// The backup and the work image's tiles are made when first needed (the
// first preview, or the run), and only where the routine needs them: the
// backup over the affected rectangle, the work image over the affected
// rectangle grown by the routine's reach (filters/filter_reach.h), which
// the run object takes with its routine: from the filter's registration,
// or the rule the player states for a routine of its own. An
// interactive run makes them under its progress display, which shows at
// once; a Cancel there ends the run before anything was recorded or
// written.
//
// A run goes through TPaper::RunRecorded: the event step first, then the
// routine, then the undo record (kind 6, the backup handed over). A routine
// that fails, is cancelled or throws leaves the layer as the backup had it
// and the work image reloaded, and the step is taken back; a refused undo
// record takes the step back and the change with it. Playback runs (a
// replay context) apply and refresh only.
//
// All rectangles are block coordinates (l, t, r, b) unless said canvas.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "document/command_context.h"
#include "filters/context.h"
#include "filters/filter_reach.h"
#include "raster/fixed_function.h"
#include "raster/geometry.h"

namespace kp {

class CBlockVMTC;
class CEventMngr;
class CLayerData;
class CMaskData;
class TFlowImage;
class TMTC;
class TPaper;
struct TFilterEntry;

// Record sizes beside the plain ones (0, 8, 16, 24): the extended record
// with its payload (SFltParamArray) and the floor record (SFltFloor).
inline constexpr int32_t kExtRecordSize = 50, kFloorRecordSize = 87;
// The undo kind of a filter run (the backup of its tiles).
inline constexpr uint8_t kFilterUndoKind = 6;

// backup := a copy of every tile of the layer's block. False (backup
// empty) when the copy cannot be had; the failure is not reported.
bool BackupLayerImage(std::unique_ptr<CBlockVMTC>& backup, const CLayerData& layer);

// After a filter changed the layer: the window marked modified, the
// thumbnail renewed, the work image reloaded from the layer (so the next
// filter reads the filtered pixels), the affected part redrawn with the
// layer's previews, the navigator and the layer panel refreshed.
void RefreshAfterLayerChange(TFlowImage& flow, TPaper& paper, int32_t layerIndex);

// The filter packet of a record of size 0, 8, 16, 24 (classes 32..35),
// kExtRecordSize (38, extended, its payload after it) or kFloorRecordSize
// (the floor's packet with its pictures), for the layer and mask given.
// False for another size or a missing record.
bool RecordFilterEvent(CEventMngr& events, int32_t layer, int32_t mask, uint8_t kind, const void* params,
                       int32_t size);

class CFlt4Core {
 public:
  // Reset, then Init with the same values; the object may come out
  // unbound (IsReady false).
  // The context names the work image (required) and whether the run records.
  // Without a rule of its reach the routine reads everywhere.
  CFlt4Core(TPaper& paper, const TCommandContext& context, int32_t layerIndex, TFltRoutine routine,
            TFltReachRule reach = nullptr);
  // The run of a registered filter: its routine with its reach.
  CFlt4Core(TPaper& paper, const TCommandContext& context, int32_t layerIndex, const TFilterEntry& registration);
  ~CFlt4Core();
  CFlt4Core(const CFlt4Core&) = delete;
  CFlt4Core& operator=(const CFlt4Core&) = delete;

  // Binds the layer at the index, the current mask and the affected
  // rectangle, and makes the work image hold the layer (no tile is made, no
  // backup taken yet). False (unbound): no layer, a mask whose content
  // misses the layer, or a work image that cannot hold the layer.
  bool Init(int32_t layerIndex, TFltRoutine routine, TFltReachRule reach, bool record);
  // The unbound state; a backup still owned is freed.
  void Reset();
  bool IsReady() const;
  void SetRoutine(TFltRoutine routine, TFltReachRule reach = nullptr) {
    routine_ = routine;
    reach_ = reach;
  }
  // How far the routine reads around the affected rectangle for the record.
  TFltReach ReachOf(const void* params, int32_t size) const { return FltReachBy(reach_, params, size); }
  // Interactive runs show a progress display with this title (the filter's
  // name) and stop when it asks to cancel; empty: none.
  void SetProgressTitle(std::string title) { progressTitle_ = std::move(title); }

  // The routine once over the affected rectangle, or its part in clip
  // (the backup and the work image made first, where not yet). Neither
  // refreshes, records nor registers undo; on failure the layer may be half
  // written (Run and the previews restore it; RestoreAffected).
  bool Apply(const void* params, int32_t size, const TRectLTRB* clip = nullptr);
  // The backup over the affected rectangle and the work image read again
  // from the layer (nothing when no backup was taken).
  void RestoreAffected();
  // The real run for a record of size 0, 8, 16, 24, kExtRecordSize or
  // kFloorRecordSize, recorded as the event kind. An exception raised by
  // the routine is passed on after the layer was restored and the step
  // taken back. A run object runs once.
  bool Run(uint8_t kind, const void* params, int32_t size);
  bool Run0(uint8_t kind) { return Run(kind, nullptr, 0); }
  // The same run with a recording step of the caller's (a filter whose
  // event record is not its parameter record: the gradient map).
  bool RunWith(const void* params, int32_t size, const TFixedFunction<bool(CEventMngr&)>& record);

  // ---- live preview ----
  // The previous preview undone, then the routine over the part of the
  // affected rectangle the window shows, and that part redrawn.
  bool PreviewRect(const void* params, int32_t size);
  void AddDirtyRect(const TRectLTRB& rect);
  // The backup copied over the preview rectangle; out receives it in canvas
  // coordinates. False when no preview was shown.
  bool RestorePreview(TRectLTRB* out);
  // RestorePreview, and with repaint the restored part redrawn. Without,
  // the canvas still shows the preview there until the run redraws it: a
  // run that does not change the layer (refused, cancelled) redraws it.
  bool EndPreview(bool repaint);
  // The preview frame: the filtered pixels of the crop (block coordinates,
  // cut to the affected rectangle) into raster (resized to the crop). The
  // layer is left exactly as it was, a canvas preview included.
  bool RenderPreviewInto(TMTC& raster, const TRectLTRB& crop, const void* params, int32_t size);

  // ---- the two steps behind a run ----
  // The filter packet of the size's class (32..35, 38 extended or floor).
  bool RecordEvent(CEventMngr& events, uint8_t kind, const void* params, int32_t size);
  // The backup handed to a kind-6 undo record; kept (and freed with the
  // object) when refused.
  bool PushUndo();

  // ---- bindings ----
  TPaper& Paper() const { return paper_; }
  TFlowImage& Flow() const { return flow_; }
  int32_t LayerIndex() const { return layerIndex_; }
  CLayerData* Layer() const { return layer_; }
  const CMaskData* Mask() const { return mask_; }
  const TRectLTRB& AffectedRect() const { return affected_; }
  bool Records() const { return record_; }
  bool PreviewShown() const { return previewShown_; }
  const TRectLTRB& PreviewArea() const { return previewRect_; }

 private:
  friend bool BuildFltContext(SFltContext& context, const CFlt4Core& run, const TRectLTRB* clip);
  // What a run with the reach sets up: the backup's tiles (none once it
  // was taken) and the work image's part.
  struct TSetup {
    TRectLTRB backup, source;
    int32_t Steps() const;
  };
  TSetup SetupFor(const TFltReach& reach) const;
  // The backup taken and the work image made over the reach (each a band
  // of rows at a time, stepping and asking the progress when given); false
  // when one cannot be had or a Cancel was asked (the layer untouched).
  bool Prepare(const TFltReach& reach, TWorkProgress* progress) const;
  bool TakeBackup(const TRectLTRB& rect, TWorkProgress* progress) const;
  bool MakeSource(const TRectLTRB& rect, TWorkProgress* progress) const;
  // Prepare, then the routine's context over the affected rectangle (∩
  // clip when given).
  bool BuildContext(SFltContext& context, const TFltReach& reach, const TRectLTRB* clip) const;
  // A rect of the block as the backup's own.
  TRectXYWH InBackup(const TRectLTRB& rect) const;
  // What EndPreview left on the canvas drawn from the layer again.
  void RedrawUnpaintedPreview();

  TPaper& paper_;
  TFlowImage& flow_;
  int32_t layerIndex_ = -1;
  CLayerData* layer_ = nullptr;
  const CMaskData* mask_ = nullptr;
  std::unique_ptr<CMaskData> noMask_;  // stands for the mask of a document without one
  TRectLTRB affected_;
  // Taken at first need (also by a const look at the context).
  mutable std::unique_ptr<CBlockVMTC> backup_;
  mutable TPoint backupAt_;  // where the backup's pixel (0, 0) lies in the block
  bool record_ = true;
  bool previewShown_ = false;
  TRectLTRB previewRect_;
  TRectLTRB previewUnpainted_;  // canvas; what EndPreview restored but left on the canvas
  TFltRoutine routine_ = nullptr;
  TFltReachRule reach_ = nullptr;  // none: the routine reads everywhere
  std::string progressTitle_;
  TWorkProgress* progress_ = nullptr;  // while an interactive run applies
  bool ran_ = false;
};

// The context of the run object's routine over the affected rectangle (∩
// clip when given), for a reader of its source (the dialogs' thumbnails):
// the work image made over the affected rectangle and a little around it,
// and over the routine's reach for any record. False when the object is not
// ready or the backup cannot be had.
bool BuildFltContext(SFltContext& context, const CFlt4Core& run, const TRectLTRB* clip);

}  // namespace kp
