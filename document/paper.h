// TPaper: the document.
//
// A document is the canvas of one document window: its layers and masks,
// its undo history, its event record, the images from which the window is
// painted. Every change to a document is a TPaper operation.
//
// What the document is (its canvas, layers and masks, images and flags) and
// the questions that only read it are its base, TPaperState
// (document/paper_state.h): a reader that only asks includes that.
//
// Ownership: the paper owns its layer manager, mask manager, undo manager,
// event recorder, canvas image, view image, navigator image and view
// scaler. Layers belong to the layer manager, masks to the mask manager. The
// window (IDrawWindow, document/draw_window.h) owns the paper, the work
// image (TFlowImage, document/flow_image.h) and the view (zoom, scroll,
// rotation, client size: TPaperView, document/paper_view.h), which it lends
// to the paper (SetView) for the view image to be rendered through it.
//
// Construction: TPaper::Create makes a paper with every manager or none at
// all: when a manager cannot be created the factory frees what it made and
// returns nullptr, so no operation ever meets a missing manager. (The undo
// manager alone may go later: an older event stream plays without one, and
// every undo path tests for it.)
//
// Images: the canvas image holds the visible layers composed over the
// background, canvas-sized. The view image holds what the window shows, the
// size of the window's client area: the canvas image zoomed, turned and
// placed for the view, over a backdrop where the background colour is
// hidden, with the selection outline drawn over it. The window only copies
// the view image to the screen.
//
// Undo and the event record: a recorded command commits one step to the
// event record and registers one undo record. RunRecorded runs the three
// parts of a command in the order that keeps the two in step (record,
// register undo, apply) and takes back what was done when a later part
// fails. Each undo record remembers the step it belongs to
// (CUndoData::EventStep); Undo and Redo step the record only when it
// agrees, and otherwise warn and discard the undo history, never the
// record's past.
//
// The commands: each command that changes the document through the work
// image takes one TCommandContext (document/command_context.h) in place of
// the work image and a record flag: the window and the models make an
// interactive one per command, the player a replay one.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "document/command_context.h"
#include "document/document_builder.h"
#include "document/document_history.h"
#include "document/document_picture.h"
#include "document/document_session.h"
#include "document/document_work.h"
#include "document/draw_window.h"
#include "document/paper_state.h"
#include "document/paper_stroke.h"
#include "document/paper_types.h"
#include "document/replay_objects.h"
#include "document/undo_ex.h"
#include "events/packet_codes.h"
#include "paint/classic_stroke.h"
#include "paint/drawing_context.h"
#include "paint/paint_document.h"
#include "raster/banded_ttc.h"
#include "raster/cell_region.h"
#include "raster/geometry.h"

namespace kp {

class CAntView;
class CBlockVMTC;
class CColorSlotGroup;
class CEventMngr;
class CFillMngr;
class CGradation;
class CPenRender;
class CLayerData;
class CLayerMngr;
class CMaskData;
class CMaskMngr;
class CStrokeMngr;
class TChannel;
class TFlowImage;
class TMTC;
class TPaperRecordSource;
class TPaperView;
class TStroke;
class TTC;
struct SLayerAttr;
struct TColorRangeEntry;
struct TColorRangeParams;
struct TGradAttr;
enum class TFlowLoad : uint8_t;

// The undo record (kind 36) of a layer replaced by now at index, holding the
// former layer; old moves in only once the record exists (it throws
// std::bad_alloc otherwise).
std::unique_ptr<CUndoData> ReplacedLayerRecord(int32_t index, const CLayerData& now,
                                               std::unique_ptr<CLayerData>& old);

class TPaper : public TPaperState,
               public IDocumentSession,
               public IDocumentBuilder,
               public IDocumentWork,
               public IDocumentPicture,
               public IDocumentHistory,
               public IUndoDocument,
               public IPaintDocument {
  // The command families (document/commands/) are written on the paper's
  // members.
 public:
  // The paper of a window (which may be null), or nullptr when any of its
  // managers or images cannot be created.
  static std::unique_ptr<TPaper> Create(IDrawWindow* window, const TPaperOptions& options = {});
  // The same with the services the document is lent (it asks them from
  // its making on: the recorder starts with the current stroke).
  static std::unique_ptr<TPaper> Create(IDrawWindow* window, const TDocumentServices& services,
                                        const TPaperOptions& options = {});
  // The paper of a window that also lends the document services
  // (document/document_services.h): the paper takes every one the window
  // implements.
  template <class Window>
    requires(std::is_base_of_v<IDrawWindow, Window> && !std::is_same_v<Window, IDrawWindow>)
  static std::unique_ptr<TPaper> Create(Window* window, const TPaperOptions& options = {}) {
    return Create(static_cast<IDrawWindow*>(window), TDocumentServices::Of(window), options);
  }
  ~TPaper() override;
  TPaper(const TPaper&) = delete;
  TPaper& operator=(const TPaper&) = delete;

  // ---- window and managers ----
  // IDocumentSession
  IDrawWindow* DrawWindow() const override { return window_; }
  const TDocumentServices& Services() const override { return services_; }
  bool MayEdit(bool ignorePaperLock, bool allowDuringPlayback, bool onlyWhenPaused) const override;
  IReplayObjects* ReplayObjects() const override { return replay_; }
  TStroke* CurrentStroke() const override;

  void SetDrawWindow(IDrawWindow* window) { window_ = window; }
  void SetServices(const TDocumentServices& services) { services_ = services; }
  // kNotPlaying, or the kind of record replayed into the document (its
  // settings' answer).
  uint8_t PlaybackKind() const;
  // Whether the document has changes not saved yet (its settings' answer).
  bool Modified() const;
  // Tells the window; false without one.
  bool SetModified(bool modified);
  // Calls OnChange (paper, ready) when set.
  void DoChange(bool ready);
  // While a record is replayed into the document (its settings' playback
  // kind), or a player is installed.
  bool Playing() const override;
  // The player of a record installs its replay objects for the time it
  // plays (nullptr takes them off); not owned.
  void SetReplayObjects(IReplayObjects* replay) { replay_ = replay; }
  // What the recorder reads of the document (its source).
  TPaperRecordSource& RecordSource() const { return *recordSource_; }
  CUndoMngrEx* UndoManager() const { return undo_.get(); }
  bool HasUndoManager() const override { return undo_ != nullptr; }  // IDocumentHistory
  // The undo manager exists and its depth is above 0.
  bool UndoEnabled() const;
  // Creates the undo manager when there is none (depth from the options);
  // false when it cannot be made.
  bool CreateUndoManager();
  // Frees the undo manager (an older event stream plays without one).
  void FreeUndoManager();
  int32_t UndoDepth() const { return undoDepth_; }
  int32_t EventRingSize() const { return EventRingSizeFor(undoDepth_); }

  // ---- what the painting and undo interfaces ask: the state's answers ----
  int32_t CurrentLayerIndex() const override { return TPaperState::CurrentLayerIndex(); }
  int32_t LastLayerIndex() const override { return TPaperState::LastLayerIndex(); }
  bool UsesAlphaLayers() const override { return TPaperState::UsesAlphaLayers(); }
  TPoint LayerOrigin(int32_t index) const override { return TPaperState::LayerOrigin(index); }
  TBlendRow LayerBlendRow(int32_t index) const override {
    return TPaperState::LayerBlendRow(index);
  }
  bool LayerProtectsAlpha(int32_t index) const override {
    return TPaperState::LayerProtectsAlpha(index);
  }
  uint32_t BackgroundColor() const override { return TPaperState::BackgroundColor(); }
  using TPaperState::CurrentMask;
  using TPaperState::MaskAt;
  CMaskData* MaskAt(int32_t index) override { return std::as_const(*this).MaskAt(index); }
  CMaskData* CurrentMask() override { return std::as_const(*this).CurrentMask(); }

  // ---- layers ----
  // IDocumentBuilder
  int32_t InsertLayer(int32_t position, int32_t width, int32_t height, uint32_t blendRow,
                      uint8_t density, bool visible) override;
  int32_t InsertCanvasLayer(int32_t position, uint32_t blendRow, uint8_t density,
                            bool visible) override {
    return InsertLayer(position, canvasWidth_, canvasHeight_, blendRow, density, visible);
  }
  bool RemoveLayer(int32_t index) override;
  bool ResizeLayerThumbnail(int32_t index) override;
  bool MakeLayerOpaque(int32_t index, uint32_t blendRow) override;

  // The destination takes the source's pixels, thumbnail, attributes and
  // window, then its name.
  bool CopyLayerContent(int32_t source, int32_t destination);
  bool SetBlockAlpha(int32_t index, uint8_t alpha);
  // Without alpha layers: MakeLayerOpaque, true; otherwise nothing, false.
  bool FixLayerAlpha(int32_t index, uint32_t blendRow);

  // ---- painting (what the painting engine reads, paint/paint_document.h) ----
  bool PaintReady() const override { return Ready != 0; }
  // The format version of the record in the recorder.
  int32_t PlaybackVersion() const override;
  const CBlockVMTC* LayerPixels(int32_t index) const override;
  // The current mask's channel when it has content; offset: the mask's
  // offset minus the current layer's window origin.
  const CBlockVCH* DrawingMask(TPoint& offset) const override;
  // While a record plays, the recorder's tone set (when it carries one);
  // otherwise the tool window's.
  CToneMngr& DrawingTones() override;
  // The document's gradation over the colour slots in effect
  // (GradationSlots); nullptr when there are none.
  const CGradation* DrawingGradation() const override;
  // The tool window's current nib; while a record plays, none (the player
  // supplies its own).
  CPenShapeObj* CurrentPenShape() override;
  CStrokeMngr* StrokeManager() override { return strokeManager_.get(); }
  TDrawingContext& DrawingContext() override { return drawing_; }
  // Installs the document's stroke manager (replacing one it had; with one
  // the highest procedure becomes 2); the event recorder takes it too.
  void SetStrokeManager(std::unique_ptr<CStrokeMngr> manager);

  // ---- stroke procedures and the stroke manager (document/paper_stroke.cpp) ----
  // Stores the routine as the procedure of that number: highest :=
  // max(highest, number), current := number. Procedure 0's routine frees the
  // undo manager (an older event stream plays without one).
  void SetStrokeProc(TPaperStrokeProc routine, uint8_t number);
  TPaperStrokeProc StrokeProc() const { return strokeProc_; }
  // IDocumentSession
  bool SelectStrokeProc(int32_t number) override;
  bool CreateStrokeManager() override;
  CPenRender* CurrentPenRender() const override;
  void BindStrokeManager(bool refresh) override;
  void RefreshStrokeManager() override;

  // The manager goes; procedure 2 falls back to 1.
  void FreeStrokeManager();
  // The classic engine's walk state (axis of the segment, last axis).
  TDabWalkState& DabWalk() { return dabWalk_; }
  // What the stroke in hand took from the document when it began (its
  // drawing context, the playing flag and the layer): the classic engines'
  // dabs paint for it without asking the document.
  const TStrokeSession& StrokeSession() const { return strokeSession_; }
  // The work image as the stroke in hand paints it: seen at its layer's
  // block.
  TStrokeTarget StrokeTarget(TFlowImage& flow) const;

  // ---- strokes (document/paper_stroke.cpp) ----
  // A stroke is begin, one call per point, end. The points are canvas
  // coordinates; the stroke paints into the work image of its layer, which
  // is shown in the view image as it grows and written into the layer only
  // at the end, with one undo record (kind 3) and, when recorded, one step
  // of the event record (begin, batches of 16 points, the final batch).
  // A stroke whose begin, a point batch, its end or its undo record is
  // refused, or whose work image cannot hold its layer, is refused whole:
  // what it recorded is rolled back, the work image is read again from the
  // layer, the out-of-memory report is shown once and nothing reaches the
  // layer; its further points are ignored and its end returns false.
  //
  // The engine is the document's procedure slot at the begin: the stroke
  // manager for procedure 2, the classic engines for 0 and 1; the points
  // and the end go to the engine the stroke began with.
  // BeginStroke takes canvas coordinates (the classic engines move the
  // point by the layer's origin); BeginStrokeDirect takes work-image
  // coordinates, as the older records hold them, and always paints with a
  // classic engine.
  bool BeginStrokeDirect(const TCommandContext& context, TStroke& stroke, float x, float y,
                         float pressure);
  bool BeginStroke(const TCommandContext& context, TStroke& stroke, float x, float y,
                   float pressure);
  // The point is recorded (when the begin was), the procedure runs and the
  // segment's rect is shown; the result of ShowStrokeRect, false for a
  // dropped or refused point.
  bool AddStrokePoint(const TCommandContext& context, TStroke& stroke, float x, float y,
                      float pressure);
  // rect receives the stroke's rect (canvas coordinates, even-aligned).
  // True when the stroke reached the layer.
  bool EndStroke(const TCommandContext& context, TStroke& stroke, TRectXYWH& rect);
  // Ends an open stroke without writing it: the work image is read again
  // from the layer over the stroke's rect and the canvas recomposed there,
  // the stroke's packets are rolled back, no undo record is made and
  // nothing is reported (Escape, a lost capture, a dialog opening mid-
  // stroke, a replay stopped inside a stroke). False when no stroke was
  // open.
  bool AbortStroke(TFlowImage& flow, TStroke& stroke);

  // The stroke paints coverage into the channel (the renderer's mode with
  // procedure 2; pen kinds 0 and 4 otherwise).
  bool StrokeUsesChannel(const TStroke& stroke) const;
  // The channel's coverage over a canvas rect turned into work-image pixels
  // (colour or gradation, or the second blur); the channel flag.
  bool ApplyStrokeCoverage(TFlowImage& flow, TStroke& stroke, const TRectXYWH& canvasRect);
  // Over a block rect, always from the layer's pre-stroke pixels: the
  // stroke's colour (or the gradation) by coverage × opacity; the 3 × 3
  // blur where coverage is 2 or more; the neutral colour of the layer's
  // blend row, erasing alpha unless the stroke keeps it (the coverage
  // fills).
  void PaintCoverageColor(TFlowImage& flow, TStroke& stroke, const TRectXYWH& blockRect);
  void PaintCoverageBlur(TFlowImage& flow, TStroke& stroke, const TRectXYWH& blockRect);
  void PaintCoverageNeutral(TFlowImage& flow, TStroke& stroke, const TRectXYWH& blockRect);
  // The coverage applied, the canvas image recomposed over the rect with the
  // work image for the stroke's layer, the grid, and the view image
  // rendered there; false when the rect misses the canvas. A document
  // without a view (no client area: a record replayed unattended) only
  // gathers the rects and does all of it once, at the stroke's end, which
  // gives the same work and canvas images.
  bool ShowStrokeRect(TFlowImage& flow, TStroke& stroke, const TRectXYWH& canvasRect);
  // While set, an open stroke's rects are gathered and shown at its end as
  // for a document without a view (the player's batch ticks, which replay
  // whole strokes with nothing painted on the screen between their batches).
  void SetStrokeDisplayDeferred(bool deferred) { strokeDisplayDeferred_ = deferred; }
  TBlendRow StrokeLayerBlendRow(const TStroke& stroke) const { return LayerBlendRow(stroke.LayerIndex()); }

  // ---- the document's gradation (the gradation tool and dabs read it) ----
  // The line: integer pixels, float pixels (rounded), or 16.16 as recorded.
  void SetGradationLine(const TPoint& start, const TPoint& end);
  void SetGradationLineF(float startX, float startY, float endX, float endY);
  void SetGradationLineFixed(const TPoint& start, const TPoint& end);
  // The line in 16.16.
  void GetGradationLine(TPoint& start, TPoint& end) const;
  void GetGradationAttr(TGradAttr& attributes) const;
  // The colour slots in effect: while a record plays the player's, else
  // those of the tool window's current gradation; nullptr when none.
  const CColorSlotGroup* GradationSlots() const;
  // The slots the player hands in for the record it plays (not owned).
  void SetPlaybackGradationSlots(const CColorSlotGroup* group) { playbackSlots_ = group; }
  // The slots in effect and the kinds; a repeat count below 1 is taken as
  // 1, kinds out of range leave the previous ones.
  void SetGradationSettings(uint8_t shape, uint8_t colourMap, uint8_t repeatMode,
                            int32_t repeatCount);
  // The kinds of the tool window's current gradation when it keeps its
  // own, else the gradation set's; the defaults without a set.
  void LoadGradationSettings();
  void ResetGradationSettings();
  // The gradation's colour (0xAABBGGRR) at the rect's origin.
  uint32_t GradationValueAt(const TRectXYWH& rect) const;
  const CGradation& Gradation() const { return *gradation_; }

  // ---- masks ----
  void RenewMaskThumbnail(CMaskData& mask) override;
  void RefreshMaskList(int32_t maskIndex);
  void RefreshMaskPanel();
  void RefreshMaskThumbnails();

  // ---- the selection (the current mask; document/paper_selection.cpp) ----
  // Sets selection use and outline display, rebuilds the outline over the
  // canvas and invalidates the window (no event, no undo).
  void SetSelectionFlags(bool enabled, bool outlineShown);

  // ---- selection commands (document/paper_selection.cpp) ----
  // Each changes the current mask (or the one at maskIndex, −1 the current)
  // and, recorded, writes its mask packet (10, code) and registers the
  // former mask (kind 56) after the change. Refused checks return false
  // with nothing changed.
  // The shapes are filled into the work channel (anti-aliased, the stroke's
  // opacity taken as 1 meanwhile) over the layer's block and combined into
  // the current mask by the mode (kCombine*); (10, 16), (10, 18), (10, 19).
  // A polygon needs 3 points. The ellipse's option (the edge slopes follow
  // the whole ellipse) is 1 when recorded: its packet does not carry it.
  bool SelectRect(const TCommandContext& context, int32_t layerIndex, const TPoint& corner1,
                  const TPoint& corner2, uint8_t mode);
  bool SelectPolygon(const TCommandContext& context, int32_t layerIndex, const TPoint* points,
                     int32_t count, uint8_t mode);
  bool SelectEllipse(const TCommandContext& context, int32_t layerIndex, uint8_t option,
                     const TPoint& corner1, const TPoint& corner2, uint8_t mode);
  // The layer's whole block (beyond the canvas too); (10, 20).
  bool SelectAll(const TCommandContext& context, int32_t layerIndex);
  // The current mask replaced by an empty one of its name; (10, 1). Run
  // without recording (playback) it discards the undo history, as it does
  // when the mask cannot be replaced.
  bool CancelSelection(const TCommandContext& context, int32_t layerIndex);
  // In place (kind 59) or into a channel that covers the canvas (kind 56);
  // (10, 3).
  bool InvertSelection(const TCommandContext& context, int32_t layerIndex);
  // Set the flag of the current mask's document; recorded (also without a
  // mask) as (10, 13) / (10, 14) with the new and the old flag pair
  // (enabled × 65536 + outline), kind 61. Return the flag.
  bool SetShowSelectionOutline(bool value, bool record);
  bool SetSelectionEnabled(bool value, bool record);
  // Moves the current mask's content by offset on the canvas; (10, 8), kind
  // 60. Nothing for (0, 0).
  bool OffsetMask(const TPoint& offset, bool record);
  // Grows or shrinks the mask by one pixel (3 × 3); the channel grows by a
  // pixel on each side the content touches, which keeps its place;
  // (10, 10) with 1 and grow.
  bool InflateMaskOnePixel(const TCommandContext& context, int32_t layerIndex, int32_t maskIndex,
                           bool grow);
  // The same keeping the channel's size and offset; (10, 10) with 0.
  bool InflateMaskOnePixelInPlace(const TCommandContext& context, int32_t layerIndex, bool grow,
                                  int32_t maskIndex);
  // A new layer above holding the selected part of the layer; unless
  // keepSource, the part is cut out of the layer by the erase mode (0 as a
  // cut, 1 scaled). The new layer is in the list before the source is cut,
  // and a failure leaves both as they were. (10, 11) for erase mode 0,
  // (10, 24) with the erase mode and the keep flag; kind 37.
  bool LayerFromSelection(const TCommandContext& context, int32_t layerIndex, int32_t maskIndex,
                          uint8_t eraseMode, bool keepSource);
  // The selected part of the layer goes to the clipboard (through the
  // window) and is cut out of the layer as erase mode 0 does; (4, 9) with
  // the mask index, alpha kind 16 over the block. Needs selection use on and
  // a mask that meets the layer's block. A replay (a context that does not
  // record) cuts without the clipboard: the record's result must not depend on it.
  bool CutSelection(const TCommandContext& context, int32_t layerIndex, int32_t maskIndex);
  // Grows or shrinks the mask by n = 1..32 pixels over an octagon
  // (document/mask_expand.h); option only travels in the packet. (10, 25)
  // / (10, 26) with 0 and option × 65536 + n.
  bool ExpandMaskBy(int32_t layerIndex, int32_t maskIndex, bool record, uint16_t option,
                    int32_t n);
  bool ShrinkMaskBy(int32_t layerIndex, int32_t maskIndex, bool record, uint16_t option,
                    int32_t n);
  // The mask at maskIndex replaced by a built channel placed at offset.
  bool ApplyMaskChannel(const TChannel& channel, int32_t layerIndex, bool record,
                        const TPoint& offset, uint16_t option, int32_t n, int32_t maskIndex,
                        bool expand);
  // The colour-range selection of the layer (target 0) or the displayed
  // image (target 1) inside the current selection, at full resolution
  // (document/color_mask.h); nothing selected changes nothing (true).
  // False for values that cannot be applied.
  bool ApplyColorRange(const TCommandContext& context, int32_t layerIndex,
                       std::span<const TColorRangeEntry> list, const TColorRangeParams& params,
                       int32_t maskIndex);
  // The built channel becomes the mask (at the canvas origin for target 1,
  // placed like the layer's block for target 0); recorded as (0, 136) with
  // the parameter record and the list, then (13, 32) with the channel.
  bool CommitColorRange(const TChannel& channel, int32_t layerIndex, bool record,
                        std::span<const TColorRangeEntry> list, const TColorRangeParams& params,
                        int32_t maskIndex);

  // ---- fills (document/paper_fill.cpp) ----
  // Each fills pixels of one layer through RunRecorded: the fill is first
  // computed into the work image (or its channel) while the layer keeps its
  // old pixels; then the packet, the undo record over what changed, and the
  // write-back. A fill that fails changes and records nothing. Points and
  // rects are block coordinates of the layer.
  //
  // The whole block with a colour: (6, 0) with the colour, kind 1 over the
  // block when undo is set. The stroke's colour is the fill's meanwhile.
  bool FillLayer(const TCommandContext& context, int32_t layerIndex, uint32_t colour, bool undo);
  // The gradation line from start to end (16.16); unless lineOnly, the
  // whole block filled with the gradation (the stroke uses it meanwhile):
  // (6, 2) with both points, kind 1 when recording. The packet carries whole
  // pixels, so a recorded fill draws with its points rounded to them.
  bool GradationFill(const TCommandContext& context, int32_t layerIndex, const TFloatPoint& start,
                     const TFloatPoint& end, bool lineOnly);
  // The shapes with the stroke's settings: (6, 1) and kind 1 when undo is
  // set; (6, 4) (3 points at least) and (6, 6), kind 1 when recording. The
  // ellipse's option (the edge slopes follow the whole ellipse) is 1 when
  // recorded: its packet does not carry it.
  bool FillRectArea(const TCommandContext& context, int32_t layerIndex, const TPoint& corner1,
                    const TPoint& corner2, bool undo);
  bool FillPolygonArea(const TCommandContext& context, int32_t layerIndex, const TPoint* points,
                       int32_t count);
  bool FillEllipseArea(const TCommandContext& context, int32_t layerIndex, uint8_t option,
                       const TPoint& corner1, const TPoint& corner2);
  // The alpha fills over the whole block: every alpha := alpha ((4, 24),
  // kind 16), 255 − alpha ((4, 25), kind 11), or the mask's value where it
  // covers the block and 0 elsewhere (the mask at maskIndex, −1 the current
  // one; (10, 21), kind 16).
  bool SetLayerAlpha(const TCommandContext& context, int32_t layerIndex, uint8_t alpha);
  bool InvertLayerAlpha(const TCommandContext& context, int32_t layerIndex);
  bool SelectionToLayerAlpha(const TCommandContext& context, int32_t layerIndex, int32_t maskIndex);

  // The seed fills into the work channel (cleared first), within the
  // layer's canvas window and, given a mask with content, where it is not
  // empty. Graded coverage 1..255 finished hard or soft-rimmed; a span
  // stack that runs out warns and leaves the coverage as the engine had it.
  // False when nothing was covered (the seed outside the window too).
  // SeedFillLayer samples the layer's block (block coordinates);
  // SeedFillMerged the visible layers composed into the work image over
  // bounds (the seed still in block coordinates, the coverage in the
  // composite's: canvas point (x, y) at (x − bounds.l, y − bounds.t)).
  bool SeedFillLayer(TFlowImage& flow, int32_t layerIndex, const TPoint& seed,
                     int32_t tolerance, bool antiAlias, const CMaskData* mask);
  bool SeedFillMerged(TFlowImage& flow, int32_t layerIndex, TRectLTRB& bounds, const TPoint& seed,
                      int32_t tolerance, bool antiAlias, const CMaskData* mask);
  // The bucket fill: the region around the seed (the "fillLimit" tolerance,
  // on the composite with "fillTarget", inside the current selection)
  // painted with the stroke's colour or gradation, or erased toward the
  // layer's neutral colour; through PaintCoverage, or PaintCoverageEnlarged
  // when the composite is larger than the layer's block.
  bool BucketFill(const TCommandContext& context, int32_t layerIndex, const TPoint& seed,
                  bool antiAlias, bool erase);
  // The coverage in the work channel (block coordinates) applied to the
  // layer: (13, 0) to paint, (13, 4) to erase, kind 1 over its bounds. The
  // player hands in the coverage its packet carries. Refused (false,
  // nothing changed) without coverage or with coverage outside the block.
  // The work image is reloaded from the layer afterwards on every path.
  bool PaintCoverage(const TCommandContext& context, int32_t layerIndex, const TPoint& seed,
                     bool antiAlias, bool erase);
  // The same for coverage of size whose pixel (0, 0) lies at canvas
  // (−offset.x, −offset.y): the layer is first replaced by a copy with a
  // block of that size (its old block inside it), kind 36 holding the
  // former layer; (13, 2) to paint, (13, 5) to erase, with the seed, the
  // offset and the size. Refused for a size past the tiled-image limit, an
  // old block or canvas window that does not lie inside it, or coverage
  // outside it.
  bool PaintCoverageEnlarged(const TCommandContext& context, int32_t layerIndex, const TPoint& seed,
                             const TPoint& offset, const TRasterSize& size, bool antiAlias,
                             bool erase);
  // The magic wand: the region around the seed ("wandLimit", on the
  // composite with "wandTarget", which then stays in the work image) made
  // the selection by the combine mode, through SelectCoverageAt.
  bool SelectByColor(const TCommandContext& context, int32_t layerIndex, const TPoint& seed,
                     uint8_t mode, bool antiAlias);
  // The coverage in the work channel combined into the current mask by
  // mode, placed like the layer's block ((13, 1)) or as the coverage of
  // PaintCoverageEnlarged ((13, 3) with the seed, offset and size); kind 56
  // holding the former mask, after the change. Selection use and outline on.
  // Refused for coverage outside the area.
  bool SelectCoverage(const TCommandContext& context, int32_t layerIndex, const TPoint& seed,
                      uint8_t mode, bool antiAlias);
  bool SelectCoverageAt(const TCommandContext& context, int32_t layerIndex, const TPoint& seed,
                        const TPoint& offset, const TRasterSize& size, uint8_t mode,
                        bool antiAlias);
  // Text committed from its coverage in the work channel (block
  // coordinates of the layer): drawn with the stroke's colour, or the
  // gradation when it uses one, at its opacity through the mask and tone
  // ((13, 16), kind 1 over the coverage's bounds), or combined into the
  // current mask by mode ((13, 17), kind 56). One step: the text settings
  // (0, 32), the font name (0, 33) and the coverage packet, from text;
  // recording needs text. The channel is cleared and the work image shows
  // the layer again afterwards.
  using TTextRecord = kp::TTextRecord;  // document/paper_types.h
  bool CommitText(const TCommandContext& context, int32_t layerIndex, bool asSelection,
                  uint8_t mode, const TTextRecord* text);
  // The selection filled with a colour: the whole block through the
  // current mask, tones off; (6, 5) with the colour, kind 1 when recording.
  // False without a selection in use.
  bool FillSelection(const TCommandContext& context, int32_t layerIndex, uint32_t colour);
  // The work image's channel combined into the current mask by the mode
  // (kCombine*; the caller's, from the keys held), placed like the current
  // layer's block (the text tool); no event, kind 56 when undo is set. The
  // channel is cleared afterwards.
  bool SelectFromChannel(TFlowImage& flow, bool undo, uint8_t mode = 0 /* kCombineReplace */);

  // ---- background, title, memory ----
  // IDocumentBuilder
  void SetBackgroundColor(uint32_t colour) override { backgroundColor_ = colour; }
  // IDocumentSession
  int64_t MemoryUsage(int64_t& layerBytes, int64_t& undoBytes) const override;

  // A recorded, undoable change of the background colour (kind 17); the
  // canvas is recomposed. False (nothing changed) when the record's write or
  // the undo record was refused.
  bool ChangeBackgroundColor(uint32_t colour, bool record);
  // Bytes of the undo and redo lists.
  int64_t UndoMemory() const;

  // ---- the work image (document/flow_image.h) ----
  // IDocumentWork
  TFlowImage* FlowImage() const override;
  bool ReleaseWorkImage() override;
  TFlowLoad LoadFlowImage(TFlowImage& flow, int32_t layerIndex, bool force) override;
  bool WriteToLayer(CLayerData& layer, const TMTC& image, int32_t x, int32_t y,
                    uint8_t opacity) override;
  bool ReadFromLayer(TMTC& image, const CLayerData& layer, int32_t x, int32_t y, uint8_t opacity,
                     bool skipTransparent) override;
  bool SyncFlowImage(TFlowImage& flow, int32_t layerIndex, bool commit) override;
  bool MakeLayerCurrent(TFlowImage* flow, int32_t index) override;
  bool SelectLayer(TFlowImage* flow, int32_t index) override;

  // A rect (x, y, w, h) of an image into the layer's block at a position.
  bool WriteToLayerRect(CLayerData& layer, const TMTC& image, const TPoint& position,
                        const TRectXYWH& rect, uint8_t opacity);
  // A rect of the layer's block drawn into an image at a position; with
  // skipTransparent the image keeps its pixels under uniform transparent
  // tiles.
  bool ReadFromLayerRect(TMTC& image, const CLayerData& layer, const TPoint& position,
                         const TRectXYWH& rect, uint8_t opacity, bool skipTransparent);
  // The rect (l, t, r, b, block coordinates) of the work image written back
  // into the layer (commit) or read again from it. A commit is refused
  // (false) unless the work image holds that layer's pixels. Either way the
  // channel is cleared.
  bool SyncFlowImageRect(TFlowImage& flow, int32_t layerIndex, TRectLTRB rect, bool commit);
  // The one way to write a work image's rect (block coordinates) into its
  // layer at full opacity: refused unless the work image holds the layer.
  bool WriteFlowImageRect(TFlowImage& flow, int32_t layerIndex, const TRectLTRB& rect);
  // The visible layers composed into the work image over the union of the
  // canvas and every layer block (bounds, canvas coordinates), for the
  // samplers of the fills and the wand; the work image then holds the
  // composite (and is never taken for a layer's pixels).
  bool CompositeVisibleToFlowImage(TFlowImage& flow, TRectLTRB& bounds);

  // ---- composition (canvas image) ----
  // IDocumentPicture
  void CompositeRect(const TRectXYWH& rect, bool drawGrid) override;
  void CompositeAll(bool drawGrid) override;
  void CompositeRectOverColor(const TRectXYWH& rect, bool drawGrid) override;
  bool ComposeLayersBelow(TMTC& cache, TRectXYWH& rect, int32_t layerIndex) override;
  void ComposeOverCache(const TMTC& cache, const TRectXYWH& cacheRect, const TRectXYWH& rect,
                        int32_t layerIndex) override;
  void RedrawGrid() override;
  void SetGrid(bool shown, int32_t width, int32_t height, bool redraw) override;
  bool SetBackgroundDisplay(bool showColour, bool checker, bool redraw) override;

  void CompositeRectXYWH(int32_t x, int32_t y, int32_t w, int32_t h, bool drawGrid) {
    CompositeRect({x, y, w, h}, drawGrid);
  }
  void CompositeRectTransparent(const TRectXYWH& rect, bool drawGrid);
  // As CompositeRect without grid, the work image standing in for the layer
  // workLayer.
  void ComposeRectWithWork(const TFlowImage& flow, const TRectXYWH& rect, int32_t workLayer);
  // The background colour over the rect (alpha kept), or transparent white
  // when the background is hidden.
  void FillBackground(TMTC& image, const TRectXYWH& rect) const;
  // How a composition walks its rect. 0 (the default): a large rect goes in
  // bands of rows sized for the second-level cache, every layer composed
  // into a band before the next band starts (bands on the thread pool). A
  // positive value: bands of that many rows whatever the rect's size.
  // kComposeLayerByLayer: one layer after another over the whole rect. The
  // pixels are the same every way; a stack with a dithering layer always
  // goes layer by layer (its thresholds are drawn in call order).
  static constexpr int32_t kComposeLayerByLayer = -1;
  void SetComposeBandRows(int32_t rows) { composeBandRows_ = rows; }
  // One step of the link-level walk: the layer writes its slot; its density
  // times the densities of the slots below its level (0 when hidden).
  struct TLevelSlot {
    int32_t index = 0, level = 0, density = 0;
  };
  static constexpr int32_t kLevelSlots = 255;
  int32_t EffectiveDensity(const CLayerData& layer, TLevelSlot* stack) const;
  // The grid over a rect of the canvas image (when shown).
  void DrawGrid(const TRectXYWH& rect);
  void DrawGridAll();
  // SetGrid with the "gridW" and "gridH" settings (default 32).
  void ApplyGridSettings(bool redraw);
  bool SetShowBackgroundColor(bool value) {
    return SetBackgroundDisplay(value, CheckerBackdrop != 0, true);
  }
  bool SetCheckerBackdrop(bool value) {
    return SetBackgroundDisplay(ShowBackgroundColor != 0, value, true);
  }

  // ---- thumbnails and navigator ----
  // IDocumentPicture
  void UpdateLayerThumbnail(int32_t index) override;
  void UpdateAllLayerThumbnails() override;
  void UpdatePreviews(bool skipThumbnail, int32_t layer, int32_t x, int32_t y, int32_t w,
                      int32_t h) override;
  void UpdateNavigatorRect(int32_t x, int32_t y, int32_t w, int32_t h) override;
  bool ResizeNavigator(int32_t width, int32_t height) override;

  void RenderLayerThumbnailRect(int32_t index, int32_t x, int32_t y, int32_t w, int32_t h);
  void UpdatePreviewsRect(bool skipThumbnail, int32_t layer, const TRectLTRB& rect) {
    UpdatePreviews(skipThumbnail, layer, rect.l, rect.t, rect.r - rect.l, rect.b - rect.t);
  }
  void UpdatePreviewsAll(bool skipThumbnail, int32_t layer) {
    UpdatePreviews(skipThumbnail, layer, 0, 0, canvasWidth_, canvasHeight_);
  }

  // ---- the view image ----
  // IDocumentPicture
  void SetView(const TPaperView* view) override { view_ = view; }
  bool UseAntialiasedView(const TPaperView& view) const override;
  void PaintCanvasRect(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
  bool RebuildView() override;
  void RefreshWindow(bool rebuild) override;

  void RefreshWindowNow() { RefreshWindow(true); }
  void InvalidateWindow() { RefreshWindow(true); }
  // Renders a window rect of the view image from the canvas image along the
  // path of the view (no outline).
  void RenderViewRect(const TPaperView& view, TRectXYWH rect);

  // ---- the selection outline ----
  // IDocumentPicture
  bool UpdateSelectionOutline() override;
  bool UpdateSelectionOutline(const TRasterSize* area) override;
  void SetOutlineOrigin(const TPoint& origin) override;
  void SetOutsideColor(uint32_t colour) override { outsideColor_ = colour; }
  bool StepOutlineAnts() override;

  // Draws the marching ants into the view image (within the clip when
  // given) while the outline is shown; false when nothing was drawn.
  bool DrawSelectionOutline(const TRectXYWH* clip = nullptr);

  // ---- layer redraw ----
  // IDocumentWork
  bool CommitLayer(TFlowImage& flow, int32_t layerIndex, bool commit) override;
  void RedrawDirtyTiles(int32_t layerIndex, const TRectXYWH* clip, bool thumbnails) override;

  // The work image's rect (block coordinates) written back (commit) or read
  // again; then the canvas, thumbnails, window and panels over it.
  bool CommitLayerRect(TFlowImage& flow, int32_t layerIndex, TRectLTRB rect, bool commit);
  void RedrawLayerWhole(int32_t layerIndex);
  // rect: canvas coordinates, x, y, w, h.
  void RedrawLayerRect(int32_t layerIndex, const TRectXYWH& rect);
  bool RedrawLayer(int32_t layerIndex, bool thumbnails);

  // ---- canvas set-up ----
  // Stores the canvas size here and in the managers, resets the work image
  // (the window's when none is given) and resizes the canvas image. False
  // (the paper not usable) for a size outside 1..32768 or when the canvas
  // image cannot be had.
  bool SetCanvasSize(TFlowImage* flow, int32_t width, int32_t height);
  // The recorder resumes recording after a loaded record (a trailing end
  // marker removed first); false for a protected record or a recorder that
  // cannot record.
  bool ResumeLoadedRecord();
  // IDocumentBuilder
  bool MarkRecordingStart() override;
  bool ContinueEventRecording() override;
  bool InitCanvas(const std::string& name, TFlowImage* flow, int32_t canvasWidth,
                  int32_t canvasHeight, int32_t layerWidth, int32_t layerHeight,
                  int32_t resolution, bool noBackground, bool transparent) override;

  // ---- recorded commands, undo and redo ----
  // IDocumentHistory
  bool RunRecorded(bool record, const TRecordedCommand& command) override;
  bool CanUndo(int32_t layerIndex) const override;
  bool CanRedo(int32_t layerIndex) const override;
  bool RegisterBackupUndo(int32_t layerIndex, uint8_t kind, const TRectXYWH& rect,
                          std::unique_ptr<CBlockVMTC>& block) override;
  bool Undo(TFlowImage* flow, int32_t layerIndex, TRectLTRB& rect) override;
  bool Redo(TFlowImage* flow, int32_t layerIndex, TRectLTRB& rect) override;
  void DiscardRedoHistory() override;
  void DiscardUndoHistory() override;
  void ClearAllUndo() override;
  bool ApplyUndoDepth(int32_t depth = -1) override;

  // The event step an undo record registered now belongs to: the step of
  // the command RunRecorded runs, else −1 (none).
  int32_t PendingUndoStep() const { return pendingStep_; }
  // Registrations (true when a record was pushed): pixels of the whole block
  // or of a rect (l, t, r, b, block coordinates), attributes, a backup block
  // handed over, and records that commands build themselves. Each record
  // takes the step of the command being run (PendingUndoStep). Without the
  // document's undo manager the pixel registrations fall back to the
  // layer's own undo.
  bool RegisterLayerUndo(int32_t layerIndex, uint8_t kind);
  bool RegisterLayerRectUndo(int32_t layerIndex, const TRectLTRB& rect, uint8_t kind);
  bool RegisterLayerRectUndoLTRB(int32_t layerIndex, int32_t left, int32_t top, int32_t right,
                                 int32_t bottom, uint8_t kind) {
    return RegisterLayerRectUndo(layerIndex, {left, top, right, bottom}, kind);
  }
  // Kind 1 over a rect or the whole block (an older event stream plays).
  bool RegisterPaintUndo(int32_t layerIndex, const TRectLTRB& rect) {
    return RegisterLayerRectUndo(layerIndex, rect, 1);
  }
  bool RegisterLayerPaintUndo(int32_t layerIndex) { return RegisterLayerUndo(layerIndex, 1); }
  bool RegisterBlockUndo(CLayerData& layer, uint8_t kind);
  bool RegisterBlockRectUndo(CLayerData& layer, const TRectLTRB& rect, uint8_t kind);
  bool RegisterImageUndo(int32_t layerIndex, uint8_t kind);
  // Kinds 12..15 of a transform of the layers named by serial id.
  bool RegisterLayersTransformUndo(int32_t layerIndex, uint8_t kind,
                                   std::vector<int32_t> layerSerials);
  bool RegisterAttributeUndo(CLayerData& layer, int32_t value, int32_t value2, uint8_t kind);
  // The background colour (kind 17).
  bool RegisterBackgroundUndo(uint32_t colour);
  // Records of the layer list and whole document, and of the masks, built by
  // the command (objects moved in); the manager takes them only on true.
  bool RegisterListUndo(std::unique_ptr<CUndoData>& record);
  // A layer's name before and after a rename (kind 25); the visibility of
  // every layer before a change of several (kinds 45..48).
  bool RegisterNameUndo(CLayerData& layer, std::string oldName, std::string newName);
  bool RegisterVisibilityUndo(uint8_t kind, int32_t layerIndex, int32_t value2, int32_t value3);
  bool RegisterMaskUndo(std::unique_ptr<CUndoData>& record);
  // Test seam: consulted before every undo registration; false refuses it
  // as a manager short of memory does. Empty: every registration goes ahead.
  using UndoFilter = std::function<bool()>;
  void SetUndoFilter(UndoFilter filter) { undoFilter_ = std::move(filter); }
  // The layer's own newest record undone (while an older event stream plays
  // and the document has no undo manager).
  bool UndoLayerOwn(TFlowImage* flow, int32_t layerIndex, TRectLTRB& rect);
  // The work image, canvas and window rebuilt after an undo that changed
  // the whole document.
  void ReloadAfterUndo(TFlowImage* flow, int32_t layerIndex, bool refit);

  // ---- layer and image transforms (document/paper_transform.cpp) ----
  // A layer's block flipped, inverted or turned by half (kFlipHorizontal ..
  // kTurnHalf; kInvertAlpha too, neither recorded nor undoable): recorded as
  // (4, 32..35) and undone by the same transform. False for a bad index or a
  // command of no transform; a transform that fails warns and changes
  // nothing.
  bool TransformLayer(const TCommandContext& context, int32_t layerIndex, uint8_t command);
  bool FlipLayerHorizontal(const TCommandContext& context, int32_t layerIndex) {
    return TransformLayer(context, layerIndex, kFlipHorizontal);
  }
  bool FlipLayerVertical(const TCommandContext& context, int32_t layerIndex) {
    return TransformLayer(context, layerIndex, kFlipVertical);
  }
  bool InvertLayer(const TCommandContext& context, int32_t layerIndex) {
    return TransformLayer(context, layerIndex, kInvertColours);
  }
  bool RotateLayer180(const TCommandContext& context, int32_t layerIndex) {
    return TransformLayer(context, layerIndex, kTurnHalf);
  }
  // The same transform on the part of the layer under a mask (negative: the
  // current one): the content bounds of the mask (within the block) are
  // transformed in the work image and blended back into the layer by the
  // mask's values, the alpha too with replaceAlpha. Recorded as (4, 48..51)
  // with the mask index and the flag, undone by the saved tiles. A mask
  // without content transforms the whole layer. Needs the work image.
  bool TransformLayerInMask(const TCommandContext& context, int32_t layerIndex, int32_t maskIndex,
                            uint8_t command, bool replaceAlpha);
  // With the current mask; the alpha is replaced unless the layer protects
  // its transparency.
  bool FlipLayerHorizontalInMask(const TCommandContext& context, int32_t layerIndex) {
    return TransformLayerInCurrentMask(context, layerIndex, kFlipHorizontal);
  }
  bool FlipLayerVerticalInMask(const TCommandContext& context, int32_t layerIndex) {
    return TransformLayerInCurrentMask(context, layerIndex, kFlipVertical);
  }
  bool InvertLayerInMask(const TCommandContext& context, int32_t layerIndex) {
    return TransformLayerInCurrentMask(context, layerIndex, kInvertColours);
  }
  bool RotateLayer180InMask(const TCommandContext& context, int32_t layerIndex) {
    return TransformLayerInCurrentMask(context, layerIndex, kTurnHalf);
  }
  // A new layer in the layer's place: turned by 90 degrees, rotated by an
  // angle (bilinear) or scaled to a size, then trimmed. Recorded as (4, 36 or
  // 37), (4, 38) with the angle's float bits and (4, 39) with the size; the
  // old layer goes to an undo record of kind 36 (undo puts that very object
  // back). False, nothing changed, when the new layer cannot be made, for an
  // angle that is not finite or a size outside 1..32768.
  bool RotateLayer90(const TCommandContext& context, int32_t layerIndex, bool clockwise);
  bool RotateLayer(const TCommandContext& context, int32_t layerIndex, float degrees);
  bool ScaleLayer(const TCommandContext& context, int32_t layerIndex, int32_t width,
                  int32_t height);
  // kImageFlipHorizontal .. kImageTurnHalf on every visible layer, recorded
  // as (2, 16..19) and undone on exactly those layers (kinds 12..15 with
  // their serial ids); on every layer, (2, 32..35). A layer that fails
  // takes the layers done back with it: all or nothing. With no layer to
  // change (every layer hidden) false: nothing recorded or registered.
  bool TransformVisibleLayers(const TCommandContext& context, uint8_t command);
  bool TransformAllLayers(const TCommandContext& context, uint8_t command);
  // The image commands: on the visible layers or on all, recorded.
  bool FlipImageHorizontal(TFlowImage* flow, bool allLayers) {
    return TransformImage(flow, kImageFlipHorizontal, allLayers);
  }
  bool FlipImageVertical(TFlowImage* flow, bool allLayers) {
    return TransformImage(flow, kImageFlipVertical, allLayers);
  }
  bool InvertImage(TFlowImage* flow, bool allLayers) {
    return TransformImage(flow, kImageInvertColours, allLayers);
  }
  bool RotateImage180(TFlowImage* flow, bool allLayers) {
    return TransformImage(flow, kImageTurnHalf, allLayers);
  }
  // The canvas and every layer turned by 90 degrees (masks stay as they
  // are). Every turned block is made before any is put in: a failure
  // changes nothing. No record, no undo.
  bool TurnImageQuarter(bool clockwise);
  // TurnImageQuarter recorded as (2, 4) or (2, 5) with an undo record of
  // kind 49.
  bool RotateImage90(const TCommandContext& context, bool clockwise);
  // The older stream's fill of a layer with a colour: with alpha layers and
  // a current stroke that keeps alpha (the window's own stroke while an
  // older stream plays), only R, G, B change; otherwise the colour at alpha
  // 255. The work image is loaded again from the block.
  bool FillLayerColor(TFlowImage& flow, int32_t layerIndex, uint32_t colour);
  // The layer's colour becomes its row's neutral colour and its alpha 0
  // (255 without alpha layers); recorded as (4, 2), undone by the saved
  // tiles.
  bool ClearLayer(const TCommandContext& context, int32_t layerIndex);

  // ---- canvas size, crop and resolution (document/paper_canvas_size.cpp) ----
  // The paper takes the manager (which holds the old one afterwards), the
  // undo manager follows, the canvas takes the size; false when the canvas
  // image cannot be had (the caller swaps back).
  bool SwapLayerManager(int32_t width, int32_t height, std::unique_ptr<CLayerMngr>& manager);
  // The paper takes the mask manager (which holds the old one afterwards);
  // thumbnails renewed, the outline rebuilt when the old one had one.
  void SwapMaskManager(int32_t width, int32_t height, std::unique_ptr<CMaskMngr>& manager);
  // The outline of the current mask rebuilt over the canvas when it is
  // built; whether it was.
  bool RebuildOutline();
  // Every mask's offset −= offset (the canvas origin moved by offset), then
  // the outline; false without masks.
  bool OffsetMasks(const TPoint& offset);
  // The canvas cropped to rect (x, y, w, h on the canvas) through new
  // layers, recorded as (2, 6) with layerIndex and the rect, undone by kind
  // 52. The crop of a size outside 1..32768 is refused; new layers that
  // cannot be made are reported (TextId::WordCrop) and change nothing.
  bool TrimImage(const TCommandContext& context, int32_t layerIndex, const TRectXYWH& rect);
  // The canvas size around an anchor, recorded as (2, 2). With record and
  // undo the layers are rebuilt into a new manager that keeps every pixel
  // (kind 50 keeps the old one); when that cannot be made the user is asked
  // to go on without undo (OK: in place, the history cleared; Cancel:
  // nothing, no packet). Without record or undo: in place, the history
  // cleared. False when nothing changed, for a size outside 1..32768, or
  // when the in-place form failed.
  bool ChangeCanvasSize(const TCommandContext& context, int32_t width, int32_t height,
                        uint8_t anchor, bool keepAttributes);
  // The canvas size in place: each block grows to hold the new canvas (no
  // pixel is lost). A block that cannot grow leaves every layer at the old
  // canvas (the grown blocks keep their pixels) and the failure reported.
  bool ResizeCanvasInPlace(TFlowImage* flow, const TRasterSize& newSize, uint8_t anchor,
                           bool keepAttributes);
  // The resolution: every layer and mask resampled by area (ResampleImage,
  // (2, 9)) or by 4 × 4 samples (ResampleImageSampled, (2, 3), replayed
  // records only), with the question and paths of ChangeCanvasSize (kind 51
  // keeps the old layer and mask managers). New masks that cannot be made
  // count as new layers that cannot be made.
  bool ResampleImage(const TCommandContext& context, int32_t width, int32_t height,
                     bool keepAttributes) {
    return Resample(context, width, height, keepAttributes, ImageCode::kResample);
  }
  bool ResampleImageSampled(const TCommandContext& context, int32_t width, int32_t height,
                            bool keepAttributes) {
    return Resample(context, width, height, keepAttributes, ImageCode::kResampleSampled);
  }
  // Every layer's block resampled in its place (kResampleSampled or
  // kResampleArea). A layer whose new block cannot be had ends the walk:
  // the canvas and every window then take the smaller of the old and new
  // size on each side (which every block holds, resampled or not) and the
  // failure is reported.
  bool ResampleLayersInPlace(TFlowImage* flow, const TRasterSize& newSize, int32_t method,
                             bool keepAttributes);
  // The older stream's forms: each block becomes one of the new size, the
  // old canvas at the anchor (pixels outside the new canvas lost), or the
  // old block resampled by 4 × 4 samples; failures as ResampleLayersInPlace.
  bool ChangeCanvasSizeDirect(TFlowImage* flow, int32_t width, int32_t height, uint8_t anchor);
  bool ResampleImageDirect(TFlowImage* flow, int32_t width, int32_t height);

  // ---- the layer list (document/paper_layers.cpp) ----
  // Every command here takes its context (the window's work image, which may
  // be null, and whether it records), runs through RunRecorded when it records
  // (its packet, then its undo record) and returns whether the document
  // changed. A refused check changes nothing, records nothing, shows nothing.
  //
  // value −1 toggles, 0 clears, above 0 sets; the current stroke keeps
  // alpha to match. (4, 20), attribute kind 26.
  bool SetProtectAlpha(int32_t layerIndex, int32_t value, bool record);
  // A canvas-size layer above the current one (NewBlankLayer).
  bool NewLayerAbove(const TCommandContext& context, uint32_t blendRow);
  // (4, 0), kind 27: a transparent layer of the row's neutral colour.
  bool NewBlankLayer(const TCommandContext& context, int32_t position, int32_t width,
                     int32_t height, uint32_t blendRow, uint8_t density, bool visible);
  // (4, 11), kind 27: a layer filled with colour (alpha in the top byte),
  // named name unless it is empty. Tests the row only.
  bool NewLayer(const TCommandContext& context, int32_t position, int32_t width, int32_t height,
                uint32_t blendRow, uint8_t density, uint32_t colour, const std::string& name,
                bool visible);
  // (4, 1), kind 28.
  bool DeleteLayer(const TCommandContext& context, int32_t layerIndex);
  // DeleteGroupBase for a layer with group members above it, else DeleteLayer.
  bool DeleteCurrentLayerOrBase(const TCommandContext& context, int32_t layerIndex);
  // (4, 3), kind 29: a copy above the layer.
  bool DuplicateLayer(const TCommandContext& context, int32_t layerIndex);
  // (4, 4), kind 31. The target is clamped into the list (the packet
  // carries the clamped place); a target that comes to the layer's own
  // position is refused.
  bool MoveLayerTo(const TCommandContext& context, int32_t layerIndex, int32_t target);
  // (4, 19), kind 25.
  bool RenameLayer(const TCommandContext& context, int32_t layerIndex, const std::string& name);
  // (2, 10), kind 33: the visible layers merged into one at the bottom.
  // Kind 0 composites and makes the result opaque; others merge by blend
  // mode with the flags.
  bool MergeVisibleLayers(const TCommandContext& context, int32_t kind, uint32_t flags);
  // (4, 5) and (4, 10), kind 32: the layer merged into the one below.
  bool BindLower(const TCommandContext& context, int32_t layerIndex);
  bool MergeDown(const TCommandContext& context, int32_t layerIndex, uint32_t flags);
  // (4, 8), kind 36: the layer rebuilt with a block of the canvas size.
  bool TrimLayerToCanvas(const TCommandContext& context, int32_t layerIndex);
  // (12, 1), kind 30: a picture as a new layer at the top, at least the
  // canvas's size, the picture at the block's origin. Attributes that came
  // with it (a copied layer's record, document/layer_attr.h) size the block
  // to hold the layer's window and are applied with the name; attributes
  // that would give a block side outside 1..32768 or that carry a negative
  // window origin are ignored (and so is the name). The packet carries the
  // picture, and the attributes and name when they were used.
  bool PasteAsNewLayer(const TCommandContext& context, const TMTC& picture,
                       const SLayerAttr* attributes, const std::string& name);
  // (12, 0), kind 5 over the pasted rect: the picture at the block's origin,
  // cut to the block; the attributes and name applied when given (they are
  // not part of the undo record).
  bool PasteIntoLayer(const TCommandContext& context, int32_t layerIndex, const TMTC& picture,
                      const SLayerAttr* attributes, const std::string& name);
  // The older player's commands (never recorded).
  bool AppendClearedLayer(TFlowImage* flow, uint32_t blendRow);
  bool DeleteLayerQuiet(TFlowImage* flow, int32_t layerIndex) {
    return DeleteLayer(TCommandContext::Replay(flow), layerIndex);
  }
  bool AppendLayerCopy(TFlowImage* flow, int32_t layerIndex);
  // The layer at position takes the link level of the layer above when the
  // one below has a smaller level than that.
  void AdoptLinkLevel(int32_t position);

  // ---- layer attributes and visibility (document/paper_layers.cpp) ----
  // (4, 17), kind 18 (19 for the base of a link group).
  bool SetLayerDensity(int32_t layerIndex, uint8_t density, bool record);
  void SetDensityQuiet(int32_t layerIndex, uint8_t density);
  // (4, 16), kind 21.
  bool SetLayerBlendMode(int32_t layerIndex, uint32_t blendRow, bool record);
  // (4, 21), kind 20.
  bool SetLayerDither(int32_t layerIndex, bool enabled, uint8_t amount, bool record);
  // (4, 18), kind 22; true, nothing recorded, when the flag already has the
  // value.
  bool SetLayerVisible(int32_t layerIndex, bool visible, bool record);
  bool SetLayerOrGroupVisible(int32_t layerIndex, bool visible, bool record);
  // (5, 16), kind 48.
  bool SetLinkGroupVisible(int32_t layerIndex, int32_t count, bool visible, bool record);
  // (2, 25), kind 45.
  bool ShowOnlyLayer(int32_t layerIndex, bool record);
  // (2, 24), kind 46.
  bool SetAllLayersVisible(int32_t layerIndex, bool visible, bool record);
  // (2, 26), kind 47.
  void InvertLayersVisibility(int32_t layerIndex, bool record);

  // ---- link groups (document/paper_links.cpp) ----
  bool CanChangeLinkAt(int32_t layerIndex, bool link, bool refresh);
  bool CanChangeLayerLink(bool link, bool refresh) {
    return CanChangeLinkAt(CurrentLayerIndex(), link, refresh);
  }
  // (5, 0) link, (5, 1) unlink; kind 38.
  bool SetLayerLink(const TCommandContext& context, int32_t layerIndex, bool link);
  // (5, 11), kind 42.
  bool MoveLinkGroup(const TCommandContext& context, int32_t layerIndex, int32_t size,
                     int32_t target);
  // (5, 12), kind 40.
  bool MergeLinkGroup(const TCommandContext& context, int32_t layerIndex, int32_t size);
  // (5, 13), kind 41.
  bool DeleteLinkGroup(const TCommandContext& context, int32_t layerIndex, int32_t size);
  // (5, 8), kind 39: the base deleted, its members one level lower.
  bool DeleteGroupBase(const TCommandContext& context, int32_t layerIndex);

  // ---- moving layers and masks (document/paper_move.cpp) ----
  // (4, 6), attribute kind 23; a move that would uncover the canvas goes to
  // OffsetLayerEnlarging.
  bool OffsetLayer(const TCommandContext& context, int32_t layerIndex, int32_t dx, int32_t dy);
  // (4, 7), kind 34.
  bool OffsetLayerEnlarging(const TCommandContext& context, int32_t layerIndex, uint8_t bits,
                            int32_t dx, int32_t dy, uint8_t mode);
  // (4, 12), attribute kind 24.
  bool OffsetLayerAndMask(const TCommandContext& context, int32_t layerIndex, int32_t maskIndex,
                          const TPoint& offset);
  // (4, 13), kind 35.
  bool OffsetLayerAndMaskEnlarging(const TCommandContext& context, int32_t layerIndex,
                                   int32_t maskIndex, uint8_t bits, const TPoint& offset);
  // (5, 9), kind 43; (5, 10), kind 44.
  bool OffsetLinkGroup(const TCommandContext& context, int32_t layerIndex, int32_t count,
                       const TPoint& offset);
  bool OffsetLinkGroupAndMask(const TCommandContext& context, int32_t layerIndex, int32_t maskIndex,
                              int32_t count, const TPoint& offset);
  // The mask's content moved by offset (its offset fields decrease).
  bool ShiftMask(int32_t maskIndex, const TPoint& offset, bool rebuildOutline);
  // The older player's move: a new canvas-size block with the old one moved
  // by (dx, dy).
  void ShiftLayerPixels(TFlowImage* flow, int32_t layerIndex, int32_t dx, int32_t dy);

  // ---- the mask list (document/paper_masks.cpp) ----
  // layerIndex names the current layer for the packet and the record; a
  // mask index of −1 is the current mask.
  bool SelectMask(const TCommandContext& context, int32_t layerIndex, int32_t maskIndex);
  bool NewMask(const TCommandContext& context, int32_t layerIndex, int32_t position);
  // Source kind 0: the darkness of the layer's pixels, 1: its alpha.
  bool NewMaskFromLayer(const TCommandContext& context, int32_t layerIndex, int32_t position,
                        int32_t sourceKind);
  bool DuplicateMask(const TCommandContext& context, int32_t layerIndex, int32_t maskIndex);
  bool DeleteMask(const TCommandContext& context, int32_t layerIndex, int32_t maskIndex);
  bool RenameMask(const TCommandContext& context, int32_t layerIndex, int32_t maskIndex,
                  const std::string& name);
  bool MoveMask(const TCommandContext& context, int32_t layerIndex, int32_t target,
                int32_t maskIndex);
  bool CombineMasks(const TCommandContext& context, int32_t layerIndex, int32_t target,
                    int32_t source, uint8_t mode);
  bool TrimMask(const TCommandContext& context, int32_t layerIndex, int32_t maskIndex);
  // The two selection flags, without recording.
  void SetSelectionEnabled(bool value) { SelectionEnabled = value ? 1 : 0; }
  void SetShowSelectionOutline(bool value);
  bool ApplyMaskRecord(CUndoData& record, int32_t& index, TRectXYWH& rect) override;

  // ---- undo of the layer list and the whole document (document/paper_list_undo.cpp) ----
  bool ApplyListRecord(CUndoData& record, int32_t& index, TRectXYWH& rect) override;
  bool ListStepRefused() const override { return listStepRefused_; }

  std::function<void(TPaper&, bool)> OnChange;

 private:
  TPaper(IDrawWindow* window, const TPaperOptions& options);
  bool CreateManagers();

  // The rendering of the view (document/paper_render.cpp).
  void RenderZoomedRect(const TPaperView& view, const TRectXYWH& rect);
  void RenderRotatedRect(const TPaperView& view, const TRectXYWH& rect);
  void ViewChanged(const TRectXYWH* rect);
  // DrawSelectionOutline, with the rect of the view image the ants touched.
  bool DrawSelectionOutlineAt(const TRectXYWH* clip, TRectXYWH& drawn);
  // Composition over the background colour or over transparency, with an
  // optional work image standing in for one layer.
  void ComposeLayers(const TRectXYWH& rect, const TFlowImage* flow, int32_t workLayer,
                     bool overColour);
  // The layers first..last composed onto target, whose point `at` shows the
  // canvas rect r. bandStart, when given, first lays the base under each
  // part of r that is walked (given as the rect of target it covers).
  // banded, when given, is the target itself: each part is made writable
  // before (a part that cannot be is skipped) and compacted after, and the
  // parts walked on threads never share one of its bands.
  void ComposeLayerRange(TMTC& target, const TPoint& at, const TRectXYWH& r, int32_t first,
                         int32_t last, const TFlowImage* flow, int32_t workLayer, bool overColour,
                         const std::function<void(const TRectXYWH&)>& bandStart = {},
                         TBandedTTC* banded = nullptr);
  void FillBackgroundAs(TMTC& image, const TRectXYWH& rect, bool overColour) const;
  // Undo or redo of the newest record with the event record in step.
  bool StepHistory(bool redo, TFlowImage* flow, int32_t layerIndex, TRectLTRB& rect);
  // After an undo or redo step: the refresh that the record's kind asks for.
  void RefreshAfterStep(TFlowImage* flow, int32_t& layerIndex, uint16_t flags, TRectLTRB& rect,
                        bool isRedo);
  // Registration through the undo manager with the pending step's tag.
  template <class Fn>
  bool Register(Fn&& fn);

  // The geometry commands' shared steps (document/paper_transform.cpp,
  // document/paper_canvas_size.cpp, document/paper_list_undo.cpp).
  bool TransformLayerInCurrentMask(const TCommandContext& context, int32_t layerIndex,
                                   uint8_t command);
  bool TransformImage(TFlowImage* flow, uint8_t command, bool allLayers);
  bool TransformLayers(const TCommandContext& context, uint8_t command, bool visibleOnly);
  // The layer at index replaced by the one make builds (kind 36; a null
  // one refuses the command), the step written by record.
  bool ReplaceLayerRecorded(const TCommandContext& context, int32_t layerIndex,
                            const TFixedFunction<std::unique_ptr<CLayerData>()>& make,
                            const TFixedFunction<bool(CEventMngr&)>& recordStep);
  // What a quarter turn of the image replaced, to put back.
  struct TTurnedImage;
  bool TurnImageKeeping(bool clockwise, TTurnedImage* replaced);
  void RestoreTurnedImage(TTurnedImage& replaced);
  bool Resample(const TCommandContext& context, int32_t width, int32_t height, bool keepAttributes,
                ImageCode code);
  // Asks whether to run without undo; true for OK.
  bool AskRunWithoutUndo();
  // A command of a whole new manager: the swap, the registration after it
  // and the swap back (kinds 50, 51, 52).
  bool RunManagerCommand(const TCommandContext& context,
                         const TFixedFunction<bool(CEventMngr&)>& recordStep,
                         std::unique_ptr<CLayerMngr>& layers, std::unique_ptr<CMaskMngr>* masks,
                         const TRasterSize& size, const TPoint& maskOffset,
                         const TFixedFunction<std::unique_ptr<CUndoData>()>& makeRecord);
  // After a layer walk that stopped part-way: the canvas and every window at
  // the smaller of the two sizes on each side.
  void FitLayersToCommonSize(TFlowImage* flow, const TRasterSize& oldSize,
                             const TRasterSize& newSize);
  // After an in-place canvas change: canvas, thumbnails, panels.
  void FinishCanvasChange(TFlowImage* flow, const TRasterSize& size);
  // The objects of the list kinds name the handlers below.
  friend class CListUndoKind;
  bool ApplyReplacedLayer(CUndoData& record, int32_t& index, TRectXYWH& rect);
  bool ApplyImageTurn(CUndoData& record, int32_t& index, TRectXYWH& rect);
  bool ApplyCanvasSizeSwap(CUndoData& record, int32_t& index, TRectXYWH& rect);
  bool ApplyResampleSwap(CUndoData& record, int32_t& index, TRectXYWH& rect);
  bool ApplyCropSwap(CUndoData& record, int32_t& index, TRectXYWH& rect);
  // The three above: the held layer manager (and mask manager, when one)
  // and the document's change places; the masks move by offset (null: they
  // stay); keepsSize: the record keeps the canvas size it replaced.
  bool SwapManagers(CUndoData& record, int32_t& index, TRectXYWH& rect,
                    std::unique_ptr<CLayerMngr>& layers, std::unique_ptr<CMaskMngr>* masks,
                    const TPoint* offset, bool keepsSize);
  // Marks a list step refused for lack of memory (warned) and returns false.
  bool RefuseListStep();
  // The layer-list handlers (document/paper_list_undo.cpp).
  bool ApplyNewLayer(CUndoData& record, int32_t& index, TRectXYWH& rect);
  bool ApplyDeletedLayer(CUndoData& record, int32_t& index, TRectXYWH& rect);
  bool ApplyMovedLayer(CUndoData& record, int32_t& index, TRectXYWH& rect);
  bool ApplyMergeDown(CUndoData& record, int32_t& index, TRectXYWH& rect);
  bool ApplyMergeVisible(CUndoData& record, int32_t& index, TRectXYWH& rect);
  bool ApplyReplacedLayerAndMask(CUndoData& record, int32_t& index, TRectXYWH& rect);
  bool ApplyLayerFromSelection(CUndoData& record, int32_t& index, TRectXYWH& rect);
  bool ApplyLinkLevels(CUndoData& record, int32_t& index, TRectXYWH& rect);
  bool ApplyDeletedGroupBase(CUndoData& record, int32_t& index, TRectXYWH& rect);
  bool ApplyMergedGroup(CUndoData& record, int32_t& index, TRectXYWH& rect);
  bool ApplyDeletedGroup(CUndoData& record, int32_t& index, TRectXYWH& rect);
  bool ApplyMovedGroup(CUndoData& record, int32_t& index, TRectXYWH& rect);
  bool ApplyOffsetGroup(CUndoData& record, int32_t& index, TRectXYWH& rect);
  // After a layer-list change: the layer selected, the canvas recomposed,
  // thumbnails and panels.
  void FinishListChange(TFlowImage* flow, int32_t layerIndex);
  // The enlarged copy of a layer for a move by (dx, dy) with overflow bits;
  // null when it cannot be had or the size passes the tiled-image limit.
  // refused (when given) tells apart a move the bits do not fit (the
  // canvas window would leave the enlarged block, or the block would pass
  // the limit) from a copy that could not have its memory.
  std::unique_ptr<CLayerData> MakeEnlargedCopy(int32_t layerIndex, uint8_t bits, int32_t dx,
                                               int32_t dy, bool* refused = nullptr) const;
  bool OffsetGroup(const TCommandContext& context, int32_t layerIndex, int32_t maskIndex,
                   int32_t count, const TPoint& offset, bool withMask);
  bool OffsetLayerEnlargingEx(const TCommandContext& context, int32_t layerIndex, int32_t maskIndex,
                              uint8_t bits, const TPoint& offset, uint8_t mode, bool withMask);
  void FinishMaskChange(int32_t maskIndex);
  // The fills' shared bodies (document/paper_fill.cpp).
  bool RunShapeFill(const TCommandContext& context, int32_t layerIndex, bool undo,
                    const TFixedFunction<std::unique_ptr<CFillMngr>(TStroke&)>& make,
                    const TFixedFunction<bool(CEventMngr&)>& recordStep);
  bool RunAlphaFill(const TCommandContext& context, int32_t layerIndex, uint8_t kind,
                    const TFixedFunction<bool(CEventMngr&)>& recordStep,
                    const TFixedFunction<bool(CLayerData&)>& change);
  // recordStep replaces the coverage packet (the text's step).
  bool ApplyCoverage(const TCommandContext& context, int32_t layerIndex, const TPoint& seed,
                     const TPoint* offset, const TRasterSize* size, bool antiAlias, bool erase,
                     const TFixedFunction<bool(CEventMngr&)>& recordStep = {});
  bool CombineCoverage(const TCommandContext& context, int32_t layerIndex, const TPoint& seed,
                       const TPoint* offset, const TRasterSize* size, uint8_t mode, bool antiAlias,
                       const TFixedFunction<bool(CEventMngr&)>& recordStep = {});
  bool FillBlockWith(const TCommandContext& context, int32_t layerIndex, uint32_t colour, bool undo,
                     FillCode code);
  // The stroke the fills use: the current one, else own made in place with
  // the defaults (a document without a tool window); the painting engine
  // is bound to this document.
  TStroke& FillStroke(std::optional<TStroke>& own);
  // The shape selections' common body (document/paper_selection.cpp): fill
  // writes the shape into the channel and gives the rows it filled.
  bool SelectShape(const TCommandContext& context, int32_t layerIndex, uint8_t mode,
                   const TFixedFunction<bool(CEventMngr&, int32_t)>& recordStep,
                   const TFixedFunction<int32_t(TStroke&, TChannel&, TRectXYWH&)>& fill);
  bool SetSelectionFlag(bool enabledFlag, bool value, bool record);
  bool InflateMask(int32_t layerIndex, int32_t maskIndex, bool grow, bool inPlace, bool record);
  bool ResizeMaskBy(int32_t layerIndex, int32_t maskIndex, bool record, uint16_t option,
                    int32_t n, bool expand);
  void FinishMove(TFlowImage* flow, int32_t layerIndex);
  std::unique_ptr<CUndoData> MaskRecord(int32_t layerIndex, uint8_t kind, int32_t valueA,
                                        int32_t valueB, int32_t valueC, int32_t valueD);
  bool RegisterMaskRecord(std::unique_ptr<CUndoData> record, std::unique_ptr<CMaskData>* mask);
  // The command's undo for a new content of mask maskIndex: a mask-content
  // record registered after the change, holding the old mask (before: the
  // mask current before the command); refused, the old mask goes back.
  void UndoMaskContentAfterApply(TRecordedCommand& run, int32_t layerIndex, int32_t maskIndex,
                                 int32_t before, std::unique_ptr<CMaskData>& old);
  // A command that inserts one layer (at: where its Apply put it): a list
  // record of the kind registered after the insertion, naming the layer
  // current before it (and the name counters, when the command numbers the
  // new layer's name); refused, the layer is taken out again.
  void UndoInsertedLayerAfterApply(TRecordedCommand& run, uint8_t kind, const int32_t& at,
                                   int32_t currentBefore, int32_t serialBefore,
                                   std::optional<int32_t> counterBefore);
  // Takes the inserted layer out; the current layer and the name counter
  // (when given) as they were before.
  void TakeBackInsertedLayer(int32_t at, int32_t currentBefore,
                             std::optional<int32_t> counterBefore);
  // The layer that layers are merged into: bounds' size (l, t, r, b, canvas
  // coordinates) and place, cleared to neutral, blend row 3 after its
  // set-up with base's, base's name. Null when it is larger than a layer can
  // be or its memory cannot be had.
  std::unique_ptr<CLayerData> NewMergeTarget(int32_t index, const TRectLTRB& bounds,
                                             const CLayerData& base);
  bool NewLayerOf(const TCommandContext& context, int32_t position, int32_t width, int32_t height,
                  uint32_t blendRow, uint8_t density, const uint32_t* colour,
                  const std::string& name, bool visible);
  bool MergeDownWith(const TCommandContext& context, int32_t layerIndex, uint32_t flags,
                     bool withFlags);
  bool VisibilityCommand(int32_t layerIndex, ImageCode code, uint8_t kind, int32_t value,
                         const TFixedFunction<bool()>& change, bool record);

  IDrawWindow* window_;
  TDocumentServices services_;
  TPaperOptions options_;
  int32_t undoDepth_ = 8;
  int32_t composeBandRows_ = 0;  // SetComposeBandRows
  // The marching ants' pixels in the view image, kept between the steps.
  std::unique_ptr<CAntView> antView_;
  std::unique_ptr<CUndoMngrEx> undo_;
  std::unique_ptr<TPaperRecordSource> recordSource_;
  UndoFilter undoFilter_;
  std::unique_ptr<CStrokeMngr> strokeManager_;
  // What this document's strokes, fills, selections and replays paint
  // through; no other document shares it.
  TDrawingContext drawing_;
  std::unique_ptr<CGradation> gradation_;
  const CColorSlotGroup* playbackSlots_ = nullptr;
  IReplayObjects* replay_ = nullptr;
  int32_t pendingStep_ = -1;
  bool listStepRefused_ = false;

  // The stroke in hand (document/paper_stroke.cpp).
  bool BeginStrokeAt(const TCommandContext& context, TStroke& stroke, float x, float y,
                     float pressure, int kind);
  void RefuseStroke(TFlowImage& flow, TStroke& stroke);
  void StrokeRectNow(const TStroke& stroke, TRectXYWH& rect) const;
  void RestoreStrokeRect(TFlowImage& flow, TStroke& stroke, const TRectXYWH& canvasRect);
  TPaperStrokeProc strokeProc_ = PaperStrokeProcDab;
  TDabWalkState dabWalk_;
  TStrokeSession strokeSession_;
  bool strokeRecorded_ = false;
  bool strokeManaged_ = false;
  // The rects a stroke gathered while the document had no view: their
  // bounding rect (canvas coordinates, not clipped) and the canvas cells
  // they touched, which is all the canvas that needs composing again.
  bool strokeUnshown_ = false;
  bool strokeDisplayDeferred_ = false;
  TRectLTRB unshownRect_;
  TCellRegion unshownCells_;
  void ShowGatheredStroke(TFlowImage& flow, TStroke& stroke, bool compose);
  bool AnyLayerDithered() const;
  int32_t strokeLayer_ = -1;
  uint32_t strokeRecordStart_ = 0;
};

}  // namespace kp
