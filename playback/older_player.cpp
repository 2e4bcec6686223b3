/*
 * Replays a stream in the older event format into a document, one record or one stroke point per
 * call. RunOlderStream keeps calling PlayPacketEvent, which takes its input from the packet reader
 * and hands records to PlayRecord, until a call answers false or the stream stops inside a record.
 * A new-canvas record switches the document to direct strokes and makes the selection slots;
 * EndPacketPlayback takes both back. The stroke object is shared by the calls, so settings read
 * for one stroke stay in force until a later record brings new ones. Flipping, filling and merging
 * go through the document's own commands and services.
 */
#include "playback/older_player.h"
#include "document/canvas_math.h"
#include "document/command_context.h"
#include "document/commands/canvas.h"
#include "document/commands/fills.h"
#include "document/commands/image_transform.h"
#include "document/commands/layer_blend_mode.h"
#include "document/commands/layer_density.h"
#include "document/commands/layer_list.h"
#include "document/commands/layer_merge.h"
#include "document/commands/layer_transform.h"
#include "document/commands/layer_visible.h"
#include "document/commands/moves.h"
#include "document/document_builder.h"
#include "document/document_history.h"
#include "document/document_picture.h"
#include "document/document_session.h"
#include "document/document_texts.h"
#include "document/document_work.h"
#include "document/document_observer.h"
#include "document/flow_image.h"
#include "document/layer.h"
#include "document/layercomposite.h"
#include "document/paper_state.h"
#include "document/paper_stroke.h"
#include "document/stroke_in_hand.h"
#include "events/older_event_stream.h"
#include "paint/stroke.h"
#include "raster/desktop.h"
#include "raster/layerblend.h"
#include "raster/texts.h"
#include <atomic>
#include <cstdio>
#include <vector>

namespace kp {

namespace {

// The older format's canvas records and the document agree on this range.
constexpr int32_t kMaxCanvasSide = 32768;
// Rect and polygon records name layers 0..23 only.
constexpr int32_t kOlderSlotLayers = 24;

// The earlier line numbered its anchors row by row; ours go column by
// column.
constexpr uint8_t kAnchorTransposed[9] = {0, 3, 6, 1, 4, 7, 2, 5, 8};

// Both ends are allowed: 1 and 32768 pass, 0 and 32769 do not. The test is needed because a side
// read from a record is a 16-bit value and can be as large as 65535.
bool SideFits(int32_t side) { return side >= 1 && side <= kMaxCanvasSide; }

// One counter for the whole process. Being atomic, it gives two callers two different numbers even
// when they ask at the same time.
std::atomic<int32_t> untitledCounter{0};

}  // namespace

std::string UntitledDocumentName(int32_t number) {
  return FormatText(TextId::UntitledDocument, {number});
}

// The counter is raised first and then returned, so the first number after the start or after a
// reset is 1.
int32_t NextUntitledNumber() { return ++untitledCounter; }

void ResetUntitledNumbers() { untitledCounter = 0; }

COlderPlayer::COlderPlayer(TPaper& paper, TFlowImage& flow, TEventPacket& packet, TStroke& stroke)
    : paper_(paper), flow_(flow), packet_(packet), stroke_(stroke) {}

// Does nothing when playback was already ended. Otherwise it still works on the paper and the work
// image, which are held by reference, so both must outlive the player.
COlderPlayer::~COlderPlayer() { EndPacketPlayback(); }

// ---- the older mode ----------------------------------------------------------------------

bool COlderPlayer::StartPacketPlayback(const std::string& name, int32_t width, int32_t height) {
  // The sides are checked and the new slots made before the document is touched, so a bad size or
  // a lack of memory here leaves document and old slots as they were.
  if (!SideFits(width) || !SideFits(height)) return false;
  std::unique_ptr<TSelectMng> slots = TSelectMng::Create(width, height);
  if (!slots) {
    ReportOutOfMemory(&paper_);
    return false;
  }
  SetPaperStrokeProcDirect(paper_);
  // Set before NewCanvas, so that if the canvas cannot be made EndPacketPlayback still takes back
  // the direct stroke procedure set just above.
  started_ = true;
  if (!IDocumentBuilder::Of(paper_).NewCanvas(name, &flow_, width, height, 0, false, true))
    return false;
  // The member takes the new slots only once the canvas exists; until then a canvas record met in
  // mid-stream keeps the earlier ones.
  slots_ = std::move(slots);
  return true;
}

void COlderPlayer::EndPacketPlayback() {
  // Makes a second call harmless: the runner ends playback and the destructor calls this again. It
  // also leaves the document alone when no canvas record was ever started.
  if (!started_) return;
  started_ = false;
  SetPaperStrokeProcDab(paper_);
  IDocumentHistory::Of(paper_).CreateUndoManager();
  slots_.reset();
  // Every layer, and the work image if there is one, leaves the older mode with its alpha at 255,
  // whatever the played records left in it.
  for (int32_t i = 0; i < TPaperState::Of(paper_).LayerCount(); ++i)
    TPaperState::Of(paper_).LayerAt(i)->SetAlpha(255);
  if (flow_.Image.IsValid()) flow_.Image.SetAlpha(255);
  TPaperState::Of(paper_).HighestStrokeProc = TPaperState::Of(paper_).CurrentStrokeProc = 1;
  IDocumentSession::Of(paper_).CreateStrokeManager();
}

// Brings the slots to the canvas size after a turn. No slots, or slots of the right size, count as
// success without work; slots of 800 × 600 on a canvas now 600 × 800 are resized, and a failure is
// passed on to the caller.
bool COlderPlayer::FitSlotsToCanvas(int32_t width, int32_t height) {
  if (!slots_) return true;
  if (slots_->Width() == width && slots_->Height() == height) return true;
  return slots_->Resize(width, height);
}

// Tells the window the present canvas size. A document without an observer is played the same way,
// just without this notice.
void COlderPlayer::NavigatorFollows() {
  if (IDocumentObserver* window = IDocumentSession::Of(paper_).Observer())
    window->NavigatorCanvasSize(TPaperState::Of(paper_).CanvasWidth(),
                                TPaperState::Of(paper_).CanvasHeight());
}

// Stricter than the layer test of the other records: the layer must exist and also be below 24. In
// a document of 30 layers, layer 24 can be flipped or cleared but takes no rect or polygon.
bool COlderPlayer::OlderSlotLayer(int32_t layer) const {
  return layer < kOlderSlotLayers && TPaperState::Of(paper_).IsValidLayerIndex(layer);
}

// ---- one call ------------------------------------------------------------------------------

bool COlderPlayer::PlayPacketEvent(bool& refresh, uint16_t& opcode) {
  // Plays one step and answers whether playback may go on; refresh tells the caller whether the
  // step asks for a window refresh. The opcode is written only when a record is read, so on a
  // stroke point the caller's value stays.
  refresh = false;
  // Between strokes, a record that has not arrived whole is left unread and the answer is true, so
  // the caller can try again later. Inside a stroke this test is skipped, as the next thing to
  // read is a point.
  if (!packet_.InStroke && !packet_.NextRecordWhole()) return true;
  refresh = true;
  if (packet_.InStroke) {
    refresh = false;
    return PlayStrokePoint();
  }
  // A marker word costs no call of its own.
  do {
    // The loop leaves the first word that is not a marker in opcode, so PlayRecord never sees a
    // marker.
    opcode = packet_.NextOpcode();
  } while (IsOlderMarker(opcode));
  return PlayRecord(opcode, refresh);
}

// Copies a record's settings to the shared stroke. When none were read, the stroke keeps
// everything from the record before. Both callers apply them before they look at the read result.
void COlderPlayer::ApplyStrokeSettings(const TOlderStrokeSettings& settings) {
  if (!settings.Read) return;
  stroke_.SetLayerIndex(settings.Layer);
  stroke_.SetColor(settings.Colour);
  stroke_.SetPressureSize(settings.PressureSize);
  stroke_.SetPressureOpacity(settings.PressureOpacity);
  stroke_.SetPressureEdge(settings.PressureEdge);
  stroke_.SetMinSize(settings.MinSize);
  stroke_.SetWidth(settings.Width);
  stroke_.SetGamma(settings.Gamma);
  stroke_.SetEffect(settings.Effect);
  stroke_.SetEnv(settings.Env);
  stroke_.SetSpeed(settings.Speed);
}

// Plays one point of the open stroke. Whether the point was read well and whether it was the last
// are separate answers: a bad point is left out but can still close the stroke, and neither case
// ends playback.
bool COlderPlayer::PlayStrokePoint() {
  TOlderPoint point;
  bool ok = false;
  const bool last = packet_.ReadStrokePoint(point, ok);
  if (ok)
    TPaperState::Of(paper_).StrokeInHand().AddStrokePoint(TCommandContext::Replay(flow_), stroke_,
                                                          point.X, point.Y, point.Pressure);
  if (last) {
    TRectXYWH rect;
    // The previews are redrawn only when EndStroke answers true, and then just over the rect it
    // filled in.
    if (TPaperState::Of(paper_).StrokeInHand().EndStroke(TCommandContext::Replay(flow_), stroke_,
                                                         rect))
      IDocumentPicture::Of(paper_).UpdatePreviews(false, stroke_.LayerIndex(), rect.x, rect.y,
                                                  rect.w, rect.h);
  }
  return true;
}

// Reads the fields of one record and carries it out. False means that a read failed or playback is
// over; a record naming a missing layer is read to its end, then passed over with true, so the
// next read starts at the next record.
bool COlderPlayer::PlayRecord(uint16_t opcode, bool& refresh) {
  uint8_t layer = 0, value = 0;
  uint16_t width = 0, height = 0;
  uint32_t colour = 0;
  // Both helpers work on the local layer by reference, so layerByte must come first; valid called
  // before it would test layer 0.
  auto layerByte = [&] { return packet_.ReadU8(layer); };
  auto valid = [&] { return TPaperState::Of(paper_).IsValidLayerIndex(layer); };

  if (IsOlderStroke(opcode)) {
    refresh = false;
    TOlderPoint first;
    TOlderStrokeSettings settings;
    const bool read = packet_.ReadStrokeStart(settings, first);
    ApplyStrokeSettings(settings);
    if (!read) return false;
    // The pen kind of a stroke record is its opcode: the cast keeps the low eight bits. It follows
    // ApplyStrokeSettings and a successful read, so a broken record leaves the earlier kind.
    stroke_.SetPenKind(static_cast<uint8_t>(opcode));
    // A stroke on a layer the document does not have is refused by the
    // begin; its points are still read and change nothing.
    TPaperState::Of(paper_).StrokeInHand().BeginStrokeDirect(
        TCommandContext::Replay(flow_), stroke_, first.X, first.Y, first.Pressure);
    if (!packet_.InStroke) {
      // No further points: the stroke ends with its first.
      TRectXYWH rect;
      TPaperState::Of(paper_).StrokeInHand().EndStroke(TCommandContext::Replay(flow_), stroke_,
                                                       rect);
    }
    return true;
  }

  switch (opcode) {
    case kOlderNewLayer:
      if (!packet_.ReadU8(value)) return false;
      // A blend mode without an entry adds no layer, but the record has been read and playback
      // goes on.
      if (BlendModeInfo(value) != nullptr) AppendClearedLayer(paper_, &flow_, value);
      return true;
    case kOlderDeleteLayer:
      if (!layerByte()) return false;
      if (valid()) CDeleteLayerCommand(layer).Run(paper_, TCommandContext::Replay(&flow_));
      return true;
    case kOlderMergeVisible:
      MergeVisible();
      return true;
    case kOlderDuplicateLayer:
      if (!layerByte()) return false;
      if (valid()) AppendLayerCopy(paper_, &flow_, layer);
      return true;
    case kOlderMoveLayer:
      if (!layerByte() || !packet_.ReadU8(value)) return false;
      if (valid()) CMoveLayerCommand(layer, value).Run(paper_, TCommandContext::Replay(&flow_));
      return true;
    case kOlderMergeDown:
      if (!layerByte()) return false;
      if (valid()) CMergeDownCommand::BindLower(layer).Run(paper_, TCommandContext::Replay(&flow_));
      return true;
    case kOlderWriteBack:
      refresh = false;
      if (!layerByte()) return false;
      // The work image is written back only if it holds the very layer the record names; otherwise
      // its pixels would belong to another layer and the record does nothing.
      if (valid() && flow_.HoldsLayer(layer)) {
        ScopedWaitCursor wait;
        IDocumentWork::Of(paper_).CommitLayer(flow_, layer, true);
      }
      return true;
    case kOlderSelectLayer:
      refresh = false;
      if (!layerByte()) return false;
      if (valid()) IDocumentWork::Of(paper_).SelectLayer(&flow_, layer);
      return true;
    case kOlderLayerVisible:
      if (!layerByte() || !packet_.ReadU8(value)) return false;
      if (valid()) {
        // Only the value 1 shows the layer; 0, 2 or 255 all hide it. The whole picture is then
        // composited anew.
        CLayerVisibleCommand(layer, value == 1).Run(paper_, TCommandContext::Replay(nullptr));
        IDocumentPicture::Of(paper_).CompositeAll(true);
      }
      return true;
    case kOlderLayerDensity:
      if (!layerByte() || !packet_.ReadU8(value)) return false;
      if (valid()) CLayerDensityCommand(layer, value).Run(paper_, TCommandContext::Replay(nullptr));
      return true;
    case kOlderLayerBlend:
      if (!layerByte() || !packet_.ReadU8(value)) return false;
      // As for a new layer, an unknown mode is dropped and the layer keeps the one it has.
      if (valid() && BlendModeInfo(value) != nullptr)
        CLayerBlendModeCommand(layer, value).Run(paper_, TCommandContext::Replay(nullptr));
      return true;
    case kOlderFlipVisibility:
      if (!layerByte()) return false;
      if (valid()) FlipVisibility(layer);
      return true;
    case kOlderFlipLayerVertical:
    case kOlderFlipLayerHorizontal:
    case kOlderTurnLayerHalf:
    case kOlderInvertLayer:
    case kOlderClearLayer:
      if (!layerByte()) return false;
      if (!valid()) return true;
      // The five records of this group share one undo entry over the layer's whole block. It has
      // to be registered before the switch below changes the pixels.
      IDocumentHistory::Of(paper_).RegisterLayerRectUndo(
          layer, TPaperState::Of(paper_).LayerBlockLTRB(layer), 1);
      switch (opcode) {
        case kOlderFlipLayerVertical:
          CTransformLayerCommand(layer, kFlipVertical).Run(paper_, TCommandContext::Replay(&flow_));
          break;
        case kOlderFlipLayerHorizontal:
          CTransformLayerCommand(layer, kFlipHorizontal)
              .Run(paper_, TCommandContext::Replay(&flow_));
          break;
        case kOlderTurnLayerHalf:
          CTransformLayerCommand(layer, kTurnHalf).Run(paper_, TCommandContext::Replay(&flow_));
          break;
        case kOlderInvertLayer:
          CTransformLayerCommand(layer, kInvertColours)
              .Run(paper_, TCommandContext::Replay(&flow_));
          break;
        // The outer labels let just five opcodes in and four are handled above, so the default can
        // only be kOlderClearLayer.
        default:
          CClearLayerCommand(layer).Run(paper_, TCommandContext::Replay(&flow_));
          break;
      }
      return true;
    case kOlderFillLayer:
      if (!layerByte() || !packet_.ReadColour(colour)) return false;
      if (valid()) {
        // Registered ahead of the fill, over the whole block, as for the flips above.
        IDocumentHistory::Of(paper_).RegisterLayerRectUndo(
          layer, TPaperState::Of(paper_).LayerBlockLTRB(layer), 1);
        FillLayerColor(paper_, flow_, layer, colour);
      }
      return true;
    case kOlderShiftLayer: {
      // The shifts are signed: negative values move the pixels the opposite way.
      int16_t dx = 0, dy = 0;
      if (!layerByte() || !packet_.ReadI16(dx) || !packet_.ReadI16(dy)) return false;
      if (valid()) {
        IDocumentHistory::Of(paper_).RegisterLayerRectUndo(
          layer, TPaperState::Of(paper_).LayerBlockLTRB(layer), 1);
        ShiftLayerPixels(paper_, &flow_, layer, dx, dy);
      }
      return true;
    }
    case kOlderEraseRect:
    case kOlderFillRect: {
      refresh = false;
      int16_t left, top, w, h;
      if (!layerByte() || !packet_.ReadI16(left) || !packet_.ReadI16(top) ||
          !packet_.ReadI16(w) || !packet_.ReadI16(h))
        return false;
      // Only the fill record carries a colour, here after the rect; the polygon record below has
      // it before its points. Reading it in the wrong place would shift every later field.
      if (opcode == kOlderFillRect && !packet_.ReadColour(colour)) return false;
      if (!OlderSlotLayer(layer)) return true;
      // Erasing is filling with the colour that is neutral for the layer's blend mode, so both
      // records can use FillRect. The colour depends on the layer and is looked up only after the
      // layer was accepted.
      if (opcode == kOlderEraseRect)
        colour = BlendRowNeutralColor(TPaperState::Of(paper_).LayerBlendRow(layer));
      FillRect(layer, left, top, w, h, colour);
      return true;
    }
    case kOlderErasePolygon:
    case kOlderFillPolygon: {
      refresh = false;
      std::vector<TPoint> points;
      if (!layerByte()) return false;
      // The colour is read ahead of the points, and the layer is tested only after the points, so
      // a refused polygon still leaves the stream at the next record.
      if (opcode == kOlderFillPolygon && !packet_.ReadColour(colour)) return false;
      if (!packet_.ReadPolygon(points)) return false;
      if (!OlderSlotLayer(layer)) return true;
      if (opcode == kOlderErasePolygon)
        colour = BlendRowNeutralColor(TPaperState::Of(paper_).LayerBlendRow(layer));
      FillPolygon(layer, points.data(), static_cast<int32_t>(points.size()), colour);
      return true;
    }
    case kOlderStraightStroke: {
      refresh = false;
      int16_t penKind = 0;
      TPoint from, to;
      TOlderStrokeSettings settings;
      const bool read = packet_.ReadStraightStroke(settings, penKind, from, to);
      // The settings stay on the shared stroke after this record, and StraightStroke takes its
      // layer from them.
      ApplyStrokeSettings(settings);
      if (!read) return false;
      StraightStroke(penKind, from, to);
      return true;
    }
    case kOlderNewCanvas:
      if (!packet_.ReadCanvasSize(width, height)) return false;
      return NewCanvasRecord(width, height);
    case kOlderBackground:
      if (!packet_.ReadColour(colour)) return false;
      CBackgroundColourCommand(colour).Run(paper_, TCommandContext::Replay(nullptr));
      return true;
    case kOlderCanvasSize:
    case kOlderResample: {
      if (!packet_.ReadCanvasSize(width, height)) return false;
      uint8_t anchor = 0;
      // Only the canvas-size record has an anchor byte; for a resample it stays 0 and is not used.
      if (opcode == kOlderCanvasSize && !packet_.ReadU8(anchor)) return false;
      // A side of 0 or one the document refuses ends the playback with
      // nothing changed (the slots are made first, swapped in after).
      if (!SideFits(width) || !SideFits(height)) return false;
      std::unique_ptr<TSelectMng> slots;
      // New slots are made only when there are some to replace. Without any, the pointer stays
      // null and the swap after the size change is skipped.
      if (slots_ && !(slots = TSelectMng::Create(width, height))) {
        ReportOutOfMemory(&paper_);
        return false;
      }
      // The anchor is turned from rows to columns: 5 is row 1, column 2 counted by rows, and
      // becomes 2 × 3 + 1 = 7 counted by columns. A value of 9 or more is outside the table and is
      // passed on as read.
      const bool done =
          opcode == kOlderCanvasSize
              ? ChangeCanvasSizeDirect(paper_, &flow_, width, height,
                                       anchor < 9 ? kAnchorTransposed[anchor] : anchor)
              : ResampleImageDirect(paper_, &flow_, width, height);
      if (!done) return false;
      if (slots) slots_ = std::move(slots);
      NavigatorFollows();
      return true;
    }
    case kOlderTurnRight:
    case kOlderTurnLeft:
      // A turn that does not run is passed over and playback goes on. After one that does, the new
      // size is asked of the document, since the record holds none; slots that cannot follow it
      // end playback.
      if (!CRotateImageCommand(opcode == kOlderTurnRight)
               .Run(paper_, TCommandContext::Replay(&flow_)))
        return true;
      if (!FitSlotsToCanvas(TPaperState::Of(paper_).CanvasWidth(),
                            TPaperState::Of(paper_).CanvasHeight()))
        return false;
      NavigatorFollows();
      return true;
    case kOlderClearAllUndo:
      IDocumentHistory::Of(paper_).ClearAllUndo();
      NavigatorFollows();
      return true;
    case kOlderClearLayerUndo:
      if (!layerByte()) return false;
      if (valid()) TPaperState::Of(paper_).LayerAt(layer)->ClearOwnUndo();
      NavigatorFollows();
      return true;
    case kOlderFlipImageVertical:
      // The four whole-image records run with an interactive context, where the layer records use
      // a replay context, and no layer rect is registered for undo here.
      CTransformLayersCommand(kImageFlipVertical, true)
          .Run(paper_, TCommandContext::Interactive(&flow_));
      return true;
    case kOlderFlipImageHorizontal:
      CTransformLayersCommand(kImageFlipHorizontal, true)
          .Run(paper_, TCommandContext::Interactive(&flow_));
      return true;
    case kOlderTurnImageHalf:
      CTransformLayersCommand(kImageTurnHalf, true)
          .Run(paper_, TCommandContext::Interactive(&flow_));
      return true;
    case kOlderInvertImage:
      CTransformLayersCommand(kImageInvertColours, true)
          .Run(paper_, TCommandContext::Interactive(&flow_));
      return true;
    default:
      // The end, 520 (a size marker, never executed) and opcodes the format
      // does not define end the playback.
      refresh = false;
      return false;
  }
}

// ---- the records' operations -------------------------------------------------------------

bool COlderPlayer::NewCanvasRecord(uint16_t width, uint16_t height) {
  // Takes the automatic document title, then starts the older mode again with the new size. A
  // refused size or canvas ends playback.
  if (!StartPacketPlayback(UntitledDocumentName(UntitledNumber()), width, height)) return false;
  NavigatorFollows();
  return true;
}

void COlderPlayer::FillRect(int32_t layer, int32_t left, int32_t top, int32_t width,
                            int32_t height, uint32_t colour) {
  // A width or height of zero or less draws nothing. The values come from 16-bit fields, so the
  // sums below stay far inside 32 bits: at most 32767 + 32767 = 65534.
  if (width <= 0 || height <= 0) return;
  TRectLTRB rect{left, top, left + width, top + height};
  // From here on rect is in the layer block's own coordinates and is cut to the block. A rect
  // wholly outside it ends the call before anything is loaded or registered.
  TPaperState::Of(paper_).CanvasToBlockRect(layer, rect);
  if (!ClipLTRBToSize(rect, TPaperState::Of(paper_).LayerAt(layer)->BlockSize())) return;
  // Loaded before the undo entry is made, so a failed load leaves neither an entry nor a change.
  if (IDocumentWork::Of(paper_).LoadFlowImage(flow_, layer, false) == TFlowLoad::kFailed) return;
  IDocumentHistory::Of(paper_).RegisterLayerRectUndo(layer, rect, 1);
  TRectXYWH xywh;
  LTRBToXYWH(rect, xywh);
  // The top byte is replaced by full alpha: a colour of 0x00123456 is written as 0xFF123456.
  flow_.Image.FillRect(xywh, 0xFF000000u | (colour & 0x00FFFFFFu));
  CommitRect(layer, rect);
}

// Writes a finished rect of the work image back to its layer and shows it. The rect must be in
// block coordinates and already cut to the block, as FillRect and FillPolygon leave it.
void COlderPlayer::CommitRect(int32_t layer, const TRectLTRB& rect) {
  // Only the rect: the layer's tiles are not compacted and the work image's
  // coverage channel is not cleared (no stroke is open), both of which
  // would cost a pass over the whole canvas for every fill.
  TRectXYWH xywh;
  LTRBToXYWH(rect, xywh);
  IDocumentWork::Of(paper_).WriteToLayerRect(*TPaperState::Of(paper_).LayerAt(layer), flow_.Image,
                                             {xywh.x, xywh.y}, xywh, 255);
  // The layer is written in block coordinates, but compositing, previews and painting need canvas
  // ones, so a copy is converted. The order counts: the composite is built from the layer just
  // written, and the window is painted last.
  TRectLTRB canvas = rect;
  TPaperState::Of(paper_).BlockToCanvasRect(layer, canvas);
  TRectXYWH canvasRect;
  LTRBToXYWH(canvas, canvasRect);
  IDocumentPicture::Of(paper_).CompositeRect(canvasRect, true);
  IDocumentPicture::Of(paper_).UpdatePreviews(false, layer, canvas.l, canvas.t, canvas.r - canvas.l,
                                              canvas.b - canvas.t);
  IDocumentPicture::Of(paper_).PaintCanvasRect(canvas.l, canvas.t, canvas.r, canvas.b);
}

void COlderPlayer::FillPolygon(int32_t layer, const TPoint* points, int32_t count,
                               uint32_t colour) {
  // The slots exist only after a canvas record, and slot 0 is needed for the coverage, so without
  // them a polygon is passed over.
  if (!slots_ || count <= 0) return;
  TRectXYWH bounds;
  PointsBounds(points, count, bounds);
  // The coverage lies on the canvas (the slot's size); the layer's block
  // may be placed elsewhere.
  TRectLTRB canvasRect;
  XYWHToLTRB(bounds, canvasRect);
  // The bounds are cut twice: to the canvas, where the coverage lies, and after conversion to the
  // layer's block, where the pixels lie. What is left is the part both share.
  if (!ClipLTRBToSize(canvasRect, {slots_->Width(), slots_->Height()})) return;
  TRectLTRB rect = canvasRect;
  TPaperState::Of(paper_).CanvasToBlockRect(layer, rect);
  if (!ClipLTRBToSize(rect, TPaperState::Of(paper_).LayerAt(layer)->BlockSize())) return;
  if (IDocumentWork::Of(paper_).LoadFlowImage(flow_, layer, false) == TFlowLoad::kFailed) return;
  IDocumentHistory::Of(paper_).RegisterLayerRectUndo(layer, rect, 1);
  // Slot 0 serves as a scratch mask: the points are drawn into it in canvas coordinates, and the
  // loop below reads the result as coverage.
  if (!slots_->DrawPolygonToSlot(0, points, count)) return;
  const TChannel& coverage = *slots_->Slot(0).Channel;
  const TPoint origin = TPaperState::Of(paper_).LayerOrigin(layer);
  // The top byte is cleared, as the strength of each pixel is passed apart, as its coverage.
  const uint32_t pixel = colour & 0x00FFFFFFu;
  flow_.Image.Touch({rect.l, rect.t, rect.r - rect.l, rect.b - rect.t});
  for (int32_t y = rect.t; y < rect.b; ++y) {
    // The loop runs in block coordinates and the origin leads back to the canvas: with origin.y at
    // 20, block row 25 reads coverage row 5. Positions outside the coverage are skipped, so
    // GetPixel gets no bad index.
    const int32_t cy = y - origin.y;
    if (cy < 0 || cy >= coverage.Height) continue;
    for (int32_t x = rect.l; x < rect.r; ++x) {
      const int32_t cx = x - origin.x;
      if (cx < 0 || cx >= coverage.Width) continue;
      const uint8_t value = coverage.GetPixel(cx, cy);
      if (value != 0) flow_.Image.BlendPixelAt(x, y, pixel, value);
    }
  }
  CommitRect(layer, rect);
  // Empties the scratch slot again, so that the next polygon does not start with this one's
  // coverage.
  slots_->ResetSlot(0);
}

void COlderPlayer::StraightStroke(int16_t penKind, const TPoint& from, const TPoint& to) {
  // Tested as a signed number before the cast to eight bits, which would turn −1 into 255. Kinds 0
  // to 4 are drawn, others dropped.
  if (penKind < 0 || penKind > 4) return;
  stroke_.SetPenKind(static_cast<uint8_t>(penKind));
  if (!TPaperState::Of(paper_).IsValidLayerIndex(stroke_.LayerIndex())) return;
  // The line is a whole stroke of two points, both at full pressure, begun and ended in this one
  // call. If the begin is refused, no point is added and no end is called.
  if (!TPaperState::Of(paper_).StrokeInHand().BeginStrokeDirect(
          TCommandContext::Replay(flow_), stroke_, float(from.x), float(from.y), 1.0f))
    return;
  TPaperState::Of(paper_).StrokeInHand().AddStrokePoint(TCommandContext::Replay(flow_), stroke_,
                                                        float(to.x), float(to.y), 1.0f);
  TRectXYWH rect;
  TPaperState::Of(paper_).StrokeInHand().EndStroke(TCommandContext::Replay(flow_), stroke_, rect);
  IDocumentPicture::Of(paper_).RefreshWindow(true);
}

// Merges all visible layers into the lowest visible one. Nothing happens with fewer than two, or
// when their blend modes differ; hidden layers between them stay.
void COlderPlayer::MergeVisible() {
  std::vector<int32_t> visible;
  for (int32_t i = 0; i < TPaperState::Of(paper_).LayerCount(); ++i)
    if (TPaperState::Of(paper_).LayerAt(i)->Visible) visible.push_back(i);
  if (visible.size() < 2) return;
  const TBlendRow row = TPaperState::Of(paper_).LayerAt(visible[0])->BlendRow();
  for (const int32_t i : visible)
    if (TPaperState::Of(paper_).LayerAt(i)->BlendRow() != row) return;
  const int32_t lower = visible[0];
  // One canvas-sized picture serves every round. It is made before any layer changes, so a lack of
  // memory here leaves the document as it was.
  TMTC image(TPaperState::Of(paper_).CanvasWidth(), TPaperState::Of(paper_).CanvasHeight());
  if (!image.IsValid()) {
    ReportOutOfMemory(&paper_);
    return;
  }
  for (;;) {
    // The search starts anew above lower each round, because deleting a layer moves those above it
    // down. With layers 1, 3 and 4 visible, 3 is merged into 1 and deleted; the old 4 is then
    // found at 3, and after it no more.
    int32_t upper = lower + 1;
    while (upper < TPaperState::Of(paper_).LayerCount() &&
           !TPaperState::Of(paper_).LayerAt(upper)->Visible)
      ++upper;
    if (upper >= TPaperState::Of(paper_).LayerCount()) break;
    CLayerData& low = *TPaperState::Of(paper_).LayerAt(lower);
    const CLayerData& up = *TPaperState::Of(paper_).LayerAt(upper);
    // The picture starts from the neutral colour of the shared blend mode, then takes the lower
    // layer before the upper one. Their window offsets are negated here and given unchanged when
    // writing back, so the pixels return to their place.
    image.Fill(0xFF000000u | BlendRowNeutralColor(low.BlendRow()));
    CombineLayerAt(low, image, -low.WindowX, -low.WindowY);
    CombineLayerAt(up, image, -up.WindowX, -up.WindowY);
    // A failed write leaves the loop before the upper layer is deleted, so its pixels are not
    // lost.
    if (!IDocumentWork::Of(paper_).WriteToLayer(low, image, low.WindowX, low.WindowY, 255)) {
      ReportOutOfMemory(&paper_);
      break;
    }
    low.Pixels->CompactTiles();
    // The merged pixels are to show at full density; a lower value left from before would weaken
    // them in the next round.
    if (CLayerData* layer = TPaperState::Of(paper_).LayerAt(lower)) layer->Density = 255;
    // A failed delete must end the loop: the same upper layer would be found and merged again
    // without end.
    if (!CDeleteLayerCommand(upper).Run(paper_, TCommandContext::Replay(&flow_))) break;
  }
  IDocumentPicture::Of(paper_).UpdatePreviews(false, lower, 0, 0,
                                              TPaperState::Of(paper_).CanvasWidth(),
                                              TPaperState::Of(paper_).CanvasHeight());
  IDocumentPicture::Of(paper_).CompositeAll(true);
  IDocumentWork::Of(paper_).SelectLayer(&flow_, 0);
}

// Switches between the named layer alone and all layers but it. If layer 2 of four is hidden, it
// becomes the only visible one; played again, 0, 1 and 3 show and 2 is hidden. The earlier state
// of the other layers does not count.
void COlderPlayer::FlipVisibility(int32_t layer) {
  // Read before the loop, which overwrites this layer's flag too.
  const uint8_t v = TPaperState::Of(paper_).LayerAt(layer)->Visible ? 1 : 0;
  for (int32_t i = 0; i < TPaperState::Of(paper_).LayerCount(); ++i)
    TPaperState::Of(paper_).LayerAt(i)->Visible = v;
  TPaperState::Of(paper_).LayerAt(layer)->Visible = v ? 0 : 1;
  IDocumentPicture::Of(paper_).CompositeAll(true);
  IDocumentPicture::Of(paper_).UpdatePreviews(false, layer, 0, 0,
                                              TPaperState::Of(paper_).CanvasWidth(),
                                              TPaperState::Of(paper_).CanvasHeight());
}

// ---- the runner ----------------------------------------------------------------------------

TOlderRunResult RunOlderStream(COlderPlayer& player, TEventPacket& packet) {
  TOlderRunResult result;
  for (;;) {
    // Must come before the call: a record cut off by the end of the stream is answered with true
    // and nothing read, so the loop would never finish. An open stroke is left to its own point
    // reading.
    if (!packet.InStroke && packet.EndsInsideRecord()) {
      result.EndedInside = true;
      break;
    }
    bool refresh = false;
    uint16_t opcode = 0;
    // Counts the call that ends playback as well. LastOpcode is likewise that of the last call,
    // and 0 if it played a stroke point.
    ++result.Calls;
    const bool more = player.PlayPacketEvent(refresh, opcode);
    result.LastOpcode = opcode;
    if (!more) break;
  }
  // Both ways out of the loop come here, so the document leaves the older mode before the result
  // is returned, even after a cut-off stream.
  player.EndPacketPlayback();
  return result;
}

}  // namespace kp
