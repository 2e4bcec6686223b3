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
#include "document/commands/canvas_commands.h"
#include "document/commands/link_commands.h"
#include "document/commands/move_commands.h"
#include "document/commands/transform_commands.h"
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

class TPaper : public TPaperState,
               public TPaperTransformCommands,
               public TPaperCanvasCommands,
               public TPaperMoveCommands,
               public TPaperLinkCommands,
               public IUndoDocument,
               public IPaintDocument {
  // The command families (document/commands/) are written on the paper's
  // members.
  friend class TPaperTransformCommands;
  friend class TPaperCanvasCommands;
  friend class TPaperMoveCommands;
  friend class TPaperLinkCommands;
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
  IDrawWindow* DrawWindow() const { return window_; }
  void SetDrawWindow(IDrawWindow* window) { window_ = window; }
  // What the program around the document lends it (none by default).
  const TDocumentServices& Services() const { return services_; }
  void SetServices(const TDocumentServices& services) { services_ = services; }
  // kNotPlaying, or the kind of record replayed into the document (its
  // settings' answer).
  uint8_t PlaybackKind() const;
  // Whether a command may change the document now (IEditPermission); true
  // when nothing was lent to say otherwise.
  bool MayEdit(bool ignorePaperLock, bool allowDuringPlayback, bool onlyWhenPaused) const;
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
  IReplayObjects* ReplayObjects() const { return replay_; }
  // The stroke whose settings the document's operations use: the player's
  // while a record plays, the window's own while an older event stream
  // plays, else the tool window's current stroke.
  TStroke* CurrentStroke() const;
  // What the recorder reads of the document (its source).
  TPaperRecordSource& RecordSource() const { return *recordSource_; }
  CUndoMngrEx* UndoManager() const { return undo_.get(); }
  bool HasUndoManager() const { return undo_ != nullptr; }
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
  // A new layer of a block size at the position (appended past the end);
  // it takes the link level of the layer below it. The new index, or −1.
  int32_t InsertLayer(int32_t position, int32_t width, int32_t height, uint32_t blendRow,
                      uint8_t density, bool visible);
  int32_t InsertCanvasLayer(int32_t position, uint32_t blendRow, uint8_t density, bool visible) {
    return InsertLayer(position, canvasWidth_, canvasHeight_, blendRow, density, visible);
  }
  // Frees and removes a layer; no event, no undo.
  bool RemoveLayer(int32_t index);
  bool ResizeLayerThumbnail(int32_t index);
  // The destination takes the source's pixels, thumbnail, attributes and
  // window, then its name.
  bool CopyLayerContent(int32_t source, int32_t destination);
  bool SetBlockAlpha(int32_t index, uint8_t alpha);
  // SetBlockAlpha (index, 255) for blend rows below 3.
  bool MakeLayerOpaque(int32_t index, uint32_t blendRow);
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
  // 1 or 2 when available (2 needs the stroke manager); false, nothing
  // changed, for another number or one above the highest.
  bool SelectStrokeProc(int32_t number);
  // Makes the stroke manager over the current stroke and pen renderer (true
  // at once when the highest procedure is already 2), switches to the
  // engine its settings choose (IDocumentSettings::ChosenStrokeProc) and
  // binds the manager. Whether one was made.
  bool CreateStrokeManager();
  // The manager goes; procedure 2 falls back to 1.
  void FreeStrokeManager();
  // The brush renderer strokes use: the recorder's while a record plays,
  // otherwise the main window's (through the tool window seam).
  CPenRender* CurrentPenRender() const;
  // The recorder takes the document's manager; with refresh (and nothing
  // playing) RefreshStrokeManager.
  void BindStrokeManager(bool refresh);
  // The manager re-reads the current stroke's settings (after the tool
  // settings changed); nothing while a record plays.
  void RefreshStrokeManager();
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
  // Stores the colour only.
  void SetBackgroundColor(uint32_t colour) override { backgroundColor_ = colour; }
  // A recorded, undoable change of the background colour (kind 17); the
  // canvas is recomposed. False (nothing changed) when the record's write or
  // the undo record was refused.
  bool ChangeBackgroundColor(uint32_t colour, bool record);
  // Bytes of the undo and redo lists.
  int64_t UndoMemory() const;
  // What the document holds, in 64 bits: the canvas, view and navigator
  // images and the window's work image and channel at their allocated
  // sizes, the layers (tile memory taken, bookkeeping, thumbnails), the
  // masks and the undo and redo lists; the layer and undo parts also go out.
  int64_t MemoryUsage(int64_t& layerBytes, int64_t& undoBytes) const;

  // ---- the work image (document/flow_image.h) ----
  // The window's work image; nullptr without a window or work image.
  TFlowImage* FlowImage() const;
  // Gives the memory of the work image (FlowImage) back while no stroke is
  // open; the next command that needs it makes it again. True when memory
  // was given back. The composite's spare bands go back too.
  bool ReleaseWorkImage();
  // TFlowImage::LoadLayer with the layer's block; kFailed for a bad index.
  TFlowLoad LoadFlowImage(TFlowImage& flow, int32_t layerIndex, bool force);
  // A rect (x, y, w, h) of an image into the layer's block at a position.
  bool WriteToLayerRect(CLayerData& layer, const TMTC& image, const TPoint& position,
                        const TRectXYWH& rect, uint8_t opacity);
  bool WriteToLayer(CLayerData& layer, const TMTC& image, int32_t x, int32_t y, uint8_t opacity);
  // A rect of the layer's block drawn into an image at a position; with
  // skipTransparent the image keeps its pixels under uniform transparent
  // tiles.
  bool ReadFromLayerRect(TMTC& image, const CLayerData& layer, const TPoint& position,
                         const TRectXYWH& rect, uint8_t opacity, bool skipTransparent);
  bool ReadFromLayer(TMTC& image, const CLayerData& layer, int32_t x, int32_t y, uint8_t opacity,
                     bool skipTransparent);
  // The rect (l, t, r, b, block coordinates) of the work image written back
  // into the layer (commit) or read again from it. A commit is refused
  // (false) unless the work image holds that layer's pixels. Either way the
  // channel is cleared.
  bool SyncFlowImageRect(TFlowImage& flow, int32_t layerIndex, TRectLTRB rect, bool commit);
  bool SyncFlowImage(TFlowImage& flow, int32_t layerIndex, bool commit);
  // The one way to write a work image's rect (block coordinates) into its
  // layer at full opacity: refused unless the work image holds the layer.
  bool WriteFlowImageRect(TFlowImage& flow, int32_t layerIndex, const TRectLTRB& rect);
  // Makes the layer current; with a work image, loads it (or reloads it
  // when it already held the layer; a released work image only notes it).
  // False for a bad index or when the work image could not be loaded.
  bool MakeLayerCurrent(TFlowImage* flow, int32_t index);
  // MakeLayerCurrent, then the layer and mask panels are refreshed.
  bool SelectLayer(TFlowImage* flow, int32_t index);
  // The visible layers composed into the work image over the union of the
  // canvas and every layer block (bounds, canvas coordinates), for the
  // samplers of the fills and the wand; the work image then holds the
  // composite (and is never taken for a layer's pixels).
  bool CompositeVisibleToFlowImage(TFlowImage& flow, TRectLTRB& bounds);

  // ---- composition (canvas image) ----
  // rect: x, y, w, h in canvas coordinates.
  void CompositeRect(const TRectXYWH& rect, bool drawGrid);
  void CompositeRectXYWH(int32_t x, int32_t y, int32_t w, int32_t h, bool drawGrid) {
    CompositeRect({x, y, w, h}, drawGrid);
  }
  // The whole canvas, then the window.
  void CompositeAll(bool drawGrid);
  void CompositeRectOverColor(const TRectXYWH& rect, bool drawGrid);
  void CompositeRectTransparent(const TRectXYWH& rect, bool drawGrid);
  // As CompositeRect without grid, the work image standing in for the layer
  // workLayer.
  void ComposeRectWithWork(const TFlowImage& flow, const TRectXYWH& rect, int32_t workLayer);
  // The background colour over the rect (alpha kept), or transparent white
  // when the background is hidden.
  void FillBackground(TMTC& image, const TRectXYWH& rect) const;
  // The layer move's cache: the background and the visible layers below
  // layerIndex composed over rect (canvas coordinates; clipped to the
  // canvas on return) into cache, which takes the clipped rect's size.
  // False when the rect misses the canvas or the cache cannot be had.
  bool ComposeLayersBelow(TMTC& cache, TRectXYWH& rect, int32_t layerIndex);
  // The canvas image over rect (within cacheRect, the rect the cache was
  // made for) := the cache, then the layers from layerIndex upward and the
  // grid composed over it: the same pixels as CompositeRect while the
  // layers below have not changed.
  void ComposeOverCache(const TMTC& cache, const TRectXYWH& cacheRect, const TRectXYWH& rect,
                        int32_t layerIndex);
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
  void RedrawGrid();
  // Shows or hides the grid, with cell sizes of at least 2.
  void SetGrid(bool shown, int32_t width, int32_t height, bool redraw);
  // SetGrid with the "gridW" and "gridH" settings (default 32).
  void ApplyGridSettings(bool redraw);
  // Background display: only for the white background; false when nothing
  // changes.
  bool SetBackgroundDisplay(bool showColour, bool checker, bool redraw);
  bool SetShowBackgroundColor(bool value) {
    return SetBackgroundDisplay(value, CheckerBackdrop != 0, true);
  }
  bool SetCheckerBackdrop(bool value) {
    return SetBackgroundDisplay(ShowBackgroundColor != 0, value, true);
  }

  // ---- thumbnails and navigator ----
  void RenderLayerThumbnailRect(int32_t index, int32_t x, int32_t y, int32_t w, int32_t h);
  void UpdateLayerThumbnail(int32_t index);
  void UpdateAllLayerThumbnails();
  // The layer's thumbnail and the navigator over a canvas rect.
  void UpdatePreviews(bool skipThumbnail, int32_t layer, int32_t x, int32_t y, int32_t w,
                      int32_t h);
  void UpdatePreviewsRect(bool skipThumbnail, int32_t layer, const TRectLTRB& rect) {
    UpdatePreviews(skipThumbnail, layer, rect.l, rect.t, rect.r - rect.l, rect.b - rect.t);
  }
  void UpdatePreviewsAll(bool skipThumbnail, int32_t layer) {
    UpdatePreviews(skipThumbnail, layer, 0, 0, canvasWidth_, canvasHeight_);
  }
  // A navigator rect (navigator coordinates) from the canvas image.
  void UpdateNavigatorRect(int32_t x, int32_t y, int32_t w, int32_t h);
  // The navigator image at a size, rendered whole; false when it cannot be
  // had.
  bool ResizeNavigator(int32_t width, int32_t height);

  // ---- the view image ----
  // The view the view image is rendered for: the window's, lent to the
  // document (not owned; nullptr takes it off). Without one the document
  // has no view: nothing is rendered (as for an empty client area) and a
  // stroke's rects are shown at its end.
  void SetView(const TPaperView* view) { view_ = view; }
  bool UseAntialiasedView(const TPaperView& view) const;
  // Renders the part of the view image that shows the canvas rect (l, t, r,
  // b), with the selection outline, and tells the window.
  void PaintCanvasRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
  void PaintCanvasRectXYWH(const TRectXYWH& rect) {
    PaintCanvasRect(rect.x, rect.y, rect.x + rect.w, rect.y + rect.h);
  }
  // The view image at the client size, rendered whole; false when the image
  // cannot be had.
  bool RebuildView();
  // Rebuilds the view (always: it is what the window shows), then has the
  // window repaint, at once while a record plays.
  void RefreshWindow(bool rebuild);
  void RefreshWindowNow() { RefreshWindow(true); }
  void InvalidateWindow() { RefreshWindow(true); }
  // Renders a window rect of the view image from the canvas image along the
  // path of the view (no outline).
  void RenderViewRect(const TPaperView& view, TRectXYWH rect);

  // ---- the selection outline ----
  // Rebuilds the outline of the current mask over the canvas.
  bool UpdateSelectionOutline();
  // The same from a channel of the given size at the canvas origin, or
  // over the mask's whole channel (placed by its offset) when area is null.
  bool UpdateSelectionOutline(const TRasterSize* area);
  // The drawing offset of the outline while a selection is dragged.
  void SetOutlineOrigin(const TPoint& origin);
  // Draws the marching ants into the view image (within the clip when
  // given) while the outline is shown; false when nothing was drawn.
  bool DrawSelectionOutline(const TRectXYWH* clip = nullptr);
  // The colour of what lies beside the canvas (OutsideColor).
  void SetOutsideColor(uint32_t colour) { outsideColor_ = colour; }
  // One step of the ants' animation, drawn into the view image; true when
  // the ants moved.
  bool StepOutlineAnts();

  // ---- layer redraw ----
  // The work image's rect (block coordinates) written back (commit) or read
  // again; then the canvas, thumbnails, window and panels over it.
  bool CommitLayerRect(TFlowImage& flow, int32_t layerIndex, TRectLTRB rect, bool commit);
  bool CommitLayer(TFlowImage& flow, int32_t layerIndex, bool commit);
  void RedrawLayerWhole(int32_t layerIndex);
  // rect: canvas coordinates, x, y, w, h.
  void RedrawLayerRect(int32_t layerIndex, const TRectXYWH& rect);
  // The used area of the layer's block (at most four rects), within the clip
  // (canvas coordinates) when given.
  void RedrawDirtyTiles(int32_t layerIndex, const TRectXYWH* clip, bool thumbnails);
  bool RedrawLayer(int32_t layerIndex, bool thumbnails);

  // ---- canvas set-up ----
  // Stores the canvas size here and in the managers, resets the work image
  // (the window's when none is given) and resizes the canvas image. False
  // (the paper not usable) for a size outside 1..32768 or when the canvas
  // image cannot be had.
  bool SetCanvasSize(TFlowImage* flow, int32_t width, int32_t height);
  // The recorder writes its recording-start packet.
  bool MarkRecordingStart();
  // After an event record was loaded with the document: recording goes on
  // after the loaded events (as ResumeLoadedRecord; a document is loaded
  // into a window that plays nothing).
  bool ContinueEventRecording();
  // The recorder resumes recording after a loaded record (a trailing end
  // marker removed first); false for a protected record or a recorder that
  // cannot record.
  bool ResumeLoadedRecord();
  bool NewCanvas(const std::string& name, TFlowImage* flow, int32_t width, int32_t height,
                 int32_t resolution, bool noBackground, bool transparent) {
    return InitCanvas(name, flow, width, height, width, height, resolution, noBackground,
                      transparent);
  }
  // Sets the canvas up with its first layer and records it; the paper is
  // ready afterwards. False (not ready) when anything fails: a size outside
  // 1..32768 silently, a failure for lack of memory with one warning.
  bool InitCanvas(const std::string& name, TFlowImage* flow, int32_t canvasWidth,
                  int32_t canvasHeight, int32_t layerWidth, int32_t layerHeight,
                  int32_t resolution, bool noBackground, bool transparent);

  // ---- recorded commands, undo and redo ----
  // Runs a command: first Prepare (when it has one), which makes what the
  // command needs and refuses it, with nothing changed, when it cannot;
  // then without record only Apply. With record: Record, then
  // RegisterUndo (when the document can register undo), then Apply; a
  // refused write fails the command with nothing changed (the user is told
  // that memory ran out); a refused undo record removes the step again; a
  // failed change removes both. Returns whether the change was made.
  // Every recorded command goes through here: an undo record registered
  // outside it belongs to no step, and while the recorder records, undo
  // finds it out of step (and discards the history).
  bool RunRecorded(bool record, const TRecordedCommand& command);
  // The event step an undo record registered now belongs to: the step of
  // the command RunRecorded runs, else −1 (none).
  int32_t PendingUndoStep() const { return pendingStep_; }

  bool CanUndo(int32_t layerIndex) const;
  bool CanRedo(int32_t layerIndex) const;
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
  // A whole backup of a layer's block (kind 6, the filters): the record
  // takes the block only on true.
  bool RegisterBackupUndo(int32_t layerIndex, uint8_t kind, const TRectXYWH& rect,
                          std::unique_ptr<CBlockVMTC>& block);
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
  // Undo and redo of the newest record, with the event record in step; rect
  // receives the refreshed rect (l, t, r, b, block coordinates). A step
  // refused for lack of memory changes nothing, keeps both histories and
  // shows one warning.
  bool Undo(TFlowImage* flow, int32_t layerIndex, TRectLTRB& rect);
  bool Redo(TFlowImage* flow, int32_t layerIndex, TRectLTRB& rect);
  // The layer's own newest record undone (while an older event stream plays
  // and the document has no undo manager).
  bool UndoLayerOwn(TFlowImage* flow, int32_t layerIndex, TRectLTRB& rect);
  // The work image, canvas and window rebuilt after an undo that changed
  // the whole document.
  void ReloadAfterUndo(TFlowImage* flow, int32_t layerIndex, bool refit);
  // The redo list, and the record's redo part with it.
  void DiscardRedoHistory();
  // The undo and redo lists, and the record's redo part (never its past).
  void DiscardUndoHistory();
  // Every layer's own undo, then the history.
  void ClearAllUndo();
  // The "undoMax" setting (or the depth given) taken again: the event ring
  // first, then the undo manager; the warning and false when the ring
  // cannot be resized.
  bool ApplyUndoDepth(int32_t depth = -1);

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

  // The undo of the geometry commands (document/paper_list_undo.cpp): the
  // objects of the list kinds name the handlers below.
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
