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
// window (IDocumentObserver, document/document_observer.h) owns the paper, the work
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
// The commands: every recorded command of the document is an object of its
// own (document/commands/command.h) that runs on the document's public
// interfaces with one TCommandContext (document/command_context.h): the
// window and the models make it with an interactive context, the player from
// its packet with a replay one. The document is made of its state and the
// interfaces below; the stroke in hand and its gradation are objects its
// state holds (document/stroke_in_hand.h, document/paper_gradation.h).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "document/command_context.h"
#include "document/document_builder.h"
#include "document/document_history.h"
#include "document/document_picture.h"
#include "document/document_session.h"
#include "document/document_work.h"
#include "document/document_observer.h"
#include "document/paper_state.h"
#include "document/paper_types.h"
#include "document/replay_objects.h"
#include "document/undo_ex.h"
#include "events/packet_codes.h"
#include "paint/drawing_context.h"
#include "paint/paint_document.h"
#include "raster/banded_ttc.h"
#include "raster/geometry.h"

namespace kp {

class CAntView;
class CBlockVMTC;
class CColorSlotGroup;
class CGradation;
class CPenRender;
class CLayerData;
class CLayerMngr;
class CMaskData;
class CMaskMngr;
class CStrokeMngr;
class TFlowImage;
class TMTC;
class TPaperRecordSource;
class TPaperView;
class TStroke;
enum class TFlowLoad : uint8_t;

class TPaper : public TPaperState,
               public IDocumentSession,
               public IDocumentBuilder,
               public IDocumentWork,
               public IDocumentPicture,
               public IDocumentHistory,
               public IUndoDocument,
               public IPaintDocument {
 public:
  // The paper of a window (which may be null), or nullptr when any of its
  // managers or images cannot be created.
  static std::unique_ptr<TPaper> Create(IDocumentObserver* window, const TPaperOptions& options = {});
  // The same with the services the document is lent (it asks them from
  // its making on: the recorder starts with the current stroke).
  static std::unique_ptr<TPaper> Create(IDocumentObserver* window, const TDocumentServices& services,
                                        const TPaperOptions& options = {});
  // The paper of a window that also lends the document services
  // (document/document_services.h): the paper takes every one the window
  // implements.
  template <class Window>
    requires(std::is_base_of_v<IDocumentObserver, Window> && !std::is_same_v<Window, IDocumentObserver>)
  static std::unique_ptr<TPaper> Create(Window* window, const TPaperOptions& options = {}) {
    return Create(static_cast<IDocumentObserver*>(window), TDocumentServices::Of(window), options);
  }
  ~TPaper() override;
  TPaper(const TPaper&) = delete;
  TPaper& operator=(const TPaper&) = delete;

  // ---- window and managers ----
  // IDocumentSession
  IDocumentObserver* Observer() const override { return window_; }
  const TDocumentServices& Services() const override { return services_; }
  bool MayEdit(bool ignorePaperLock, bool allowDuringPlayback, bool onlyWhenPaused) const override;
  IReplayObjects* ReplayObjects() const override { return replay_; }
  TStroke* CurrentStroke() const override;

  // kNotPlaying, or the kind of record replayed into the document (its
  // settings' answer).
  uint8_t PlaybackKind() const;
  bool Modified() const override;                // IDocumentSession
  bool SetModified(bool modified) override;      // IDocumentSession
  // Calls OnChange (paper, ready) when set.
  void DoChange(bool ready);
  // While a record is replayed into the document (its settings' playback
  // kind), or a player is installed.
  bool Playing() const override;
  // IDocumentSession
  void SetReplayObjects(IReplayObjects* replay) override { replay_ = replay; }
  // What the recorder reads of the document (its source).
  TPaperRecordSource& RecordSource() const { return *recordSource_; }
  CUndoMngrEx* UndoManager() const override { return undo_.get(); }  // IDocumentHistory
  bool HasUndoManager() const override { return undo_ != nullptr; }  // IDocumentHistory
  bool UndoEnabled() const override;  // IDocumentHistory
  bool CreateUndoManager() override;                          // IDocumentHistory
  void FreeUndoManager() override;                            // IDocumentHistory
  int32_t UndoDepth() const override { return undoDepth_; }  // IDocumentHistory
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

  bool CopyLayerContent(int32_t source, int32_t destination) override;  // IDocumentBuilder
  bool SetBlockAlpha(int32_t index, uint8_t alpha);
  bool FixLayerAlpha(int32_t index, uint32_t blendRow) override;  // IDocumentBuilder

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

  // ---- the stroke procedures and the stroke manager (document/paper_stroke.cpp) ----
  // IDocumentSession
  bool SelectStrokeProc(int32_t number) override;
  bool CreateStrokeManager() override;
  CPenRender* CurrentPenRender() const override;
  void BindStrokeManager(bool refresh) override;
  void RefreshStrokeManager() override;

  // The manager goes; procedure 2 falls back to 1.
  void FreeStrokeManager();

  // ---- masks ----
  // IDocumentPicture
  void RenewMaskThumbnail(CMaskData& mask) override;
  void RefreshMaskList(int32_t maskIndex) override;
  void RefreshMaskPanel() override;
  void RefreshMaskThumbnails() override;

  // ---- background, title, memory ----
  // IDocumentBuilder
  void SetBackgroundColor(uint32_t colour) override { backgroundColor_ = colour; }
  // IDocumentSession
  int64_t MemoryUsage(int64_t& layerBytes, int64_t& undoBytes) const override;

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

  // IDocumentWork
  bool WriteToLayerRect(CLayerData& layer, const TMTC& image, const TPoint& position,
                        const TRectXYWH& rect, uint8_t opacity) override;
  // IDocumentWork
  bool ReadFromLayerRect(TMTC& image, const CLayerData& layer, const TPoint& position,
                         const TRectXYWH& rect, uint8_t opacity, bool skipTransparent) override;
  bool SyncFlowImageRect(TFlowImage& flow, int32_t layerIndex, TRectLTRB rect,
                         bool commit) override;
  bool WriteFlowImageRect(TFlowImage& flow, int32_t layerIndex, const TRectLTRB& rect) override;
  bool CompositeVisibleToFlowImage(TFlowImage& flow, TRectLTRB& bounds) override;  // IDocumentWork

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

  void CompositeRectTransparent(const TRectXYWH& rect, bool drawGrid);
  // As CompositeRect without grid, the work image standing in for the layer
  // workLayer.
  void ComposeRectWithWork(const TFlowImage& flow, const TRectXYWH& rect, int32_t workLayer);
  void SetComposeBandRows(int32_t rows) override { composeBandRows_ = rows; }  // IDocumentPicture
  // IDocumentPicture
  int32_t EffectiveDensity(const CLayerData& layer, TLevelSlot* stack) const override;
  // The grid over a rect of the canvas image (when shown).
  void DrawGrid(const TRectXYWH& rect);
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

  // ---- the view image ----
  // IDocumentPicture
  void SetView(const TPaperView* view) override { view_ = view; }
  bool UseAntialiasedView(const TPaperView& view) const override;
  void PaintCanvasRect(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
  bool RebuildView() override;
  void RefreshWindow(bool rebuild) override;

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

  bool DrawSelectionOutline(const TRectXYWH* clip = nullptr) override;  // IDocumentPicture

  // ---- layer redraw ----
  // IDocumentWork
  bool CommitLayer(TFlowImage& flow, int32_t layerIndex, bool commit) override;
  void RedrawDirtyTiles(int32_t layerIndex, const TRectXYWH* clip, bool thumbnails) override;

  // IDocumentWork
  bool CommitLayerRect(TFlowImage& flow, int32_t layerIndex, TRectLTRB rect,
                       bool commit) override;
  void RedrawLayerWhole(int32_t layerIndex) override;
  void RedrawLayerRect(int32_t layerIndex, const TRectXYWH& rect) override;
  bool RedrawLayer(int32_t layerIndex, bool thumbnails) override;

  // ---- canvas set-up ----
  // IDocumentBuilder
  bool SwapLayerManager(int32_t width, int32_t height,
                        std::unique_ptr<CLayerMngr>& manager) override;
  void SwapMaskManager(int32_t width, int32_t height,
                       std::unique_ptr<CMaskMngr>& manager) override;
  bool SetCanvasSize(TFlowImage* flow, int32_t width, int32_t height) override;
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
  bool Undo(TFlowImage* flow, int32_t layerIndex, TRectLTRB& rect) override;
  bool Redo(TFlowImage* flow, int32_t layerIndex, TRectLTRB& rect) override;
  uint32_t LastStepChanges() const override { return lastStepChanges_; }
  void DiscardRedoHistory() override;
  void DiscardUndoHistory() override;
  void ClearAllUndo() override;
  bool ApplyUndoDepth(int32_t depth = -1) override;

  // Registrations (true when a record was pushed): the shared tile backup
  // of a rect of a layer (l, t, r, b, block coordinates), which falls back
  // to the layer's own undo without the document's undo manager; and any
  // record made whole beforehand (a command's own, or one the undo manager
  // applies, document/undo_ex.h), which the manager takes only on true.
  // Each record takes the step of the command RunRecorded runs.
  // IDocumentHistory
  bool RegisterLayerRectUndo(int32_t layerIndex, const TRectLTRB& rect, uint8_t kind) override;
  bool RegisterUndo(std::unique_ptr<CUndoData>& record) override;
  using UndoFilter = IDocumentHistory::UndoFilter;
  void SetUndoFilter(UndoFilter filter) override {
    undoFilter_ = std::move(filter);
  }  // IDocumentHistory
  // The work image, canvas and window rebuilt after an undo that changed
  // the whole document.
  void ReloadAfterUndo(TFlowImage* flow, int32_t layerIndex, bool refit);

  // ---- the commands' own undo records (document/undo_record.h) ----
  // The record's step, then, for a record of the layer list that asks for
  // it, the list renumbered and composed again; for a mask record, the mask
  // panel refreshed.
  bool StepRecord(CUndoRecord& record, int32_t& index, TRectXYWH& rect) override;
  bool StepRefused() const override { return stepRefused_; }
  void RefuseStep() override { stepRefused_ = true; }  // IDocumentHistory

  std::function<void(TPaper&, bool)> OnChange;

 private:
  TPaper(IDocumentObserver* window, const TPaperOptions& options);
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


  IDocumentObserver* window_;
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
  IReplayObjects* replay_ = nullptr;
  int32_t pendingStep_ = -1;
  // What the command RunRecorded runs changes: each record it registers
  // carries it; and what the last undo or redo step changed.
  uint32_t pendingChanges_ = 0;
  uint32_t lastStepChanges_ = 0;
  bool stepRefused_ = false;
};

}  // namespace kp
