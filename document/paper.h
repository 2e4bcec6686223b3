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
#include "document/commands/fill_commands.h"
#include "document/commands/gradation_commands.h"
#include "document/commands/layer_commands.h"
#include "document/commands/link_commands.h"
#include "document/commands/list_undo.h"
#include "document/commands/mask_commands.h"
#include "document/commands/move_commands.h"
#include "document/commands/selection_commands.h"
#include "document/commands/stroke_commands.h"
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
               public TPaperSelectionCommands,
               public TPaperFillCommands,
               public TPaperMaskCommands,
               public TPaperLayerCommands,
               public TPaperStrokeCommands,
               public TPaperGradationCommands,
               public TPaperTransformCommands,
               public TPaperCanvasCommands,
               public TPaperMoveCommands,
               public TPaperLinkCommands,
               public TPaperListUndo,
               public IUndoDocument,
               public IPaintDocument {
  // The command families (document/commands/) are written on the paper's
  // members.
  friend class TPaperSelectionCommands;
  friend class TPaperFillCommands;
  friend class TPaperMaskCommands;
  friend class TPaperLayerCommands;
  friend class TPaperStrokeCommands;
  friend class TPaperGradationCommands;
  friend class TPaperTransformCommands;
  friend class TPaperCanvasCommands;
  friend class TPaperMoveCommands;
  friend class TPaperLinkCommands;
  friend class TPaperListUndo;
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

  // ---- masks ----
  void RenewMaskThumbnail(CMaskData& mask) override;
  void RefreshMaskList(int32_t maskIndex);
  void RefreshMaskPanel();
  void RefreshMaskThumbnails();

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

  // ---- the mask records' undo (document/commands/mask_commands.cpp) ----
  bool ApplyMaskRecord(CUndoData& record, int32_t& index, TRectXYWH& rect) override;

  // ---- undo of the layer list and the whole document (document/commands/list_undo.cpp) ----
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

  // The stroke in hand (document/commands/stroke_commands.cpp).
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
  int32_t strokeLayer_ = -1;
  uint32_t strokeRecordStart_ = 0;
};

}  // namespace kp
