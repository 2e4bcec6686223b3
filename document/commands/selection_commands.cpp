// The selection of the document: the commands that make and change it
// (shapes, select all, cancel, invert, the two flags, moving, growing and
// shrinking, a layer from the selection, the colour range).
//
// A command that replaces the mask hands the former one to its record
// (kind 56) after the change, and takes the change back exactly when the
// record is refused.
#include "document/commands/selection_commands.h"

#include <cmath>
#include <new>
#include <optional>
#include <vector>

#include "document/canvas_math.h"
#include "document/color_mask.h"
#include "document/command_report.h"
#include "document/document_texts.h"
#include "document/flow_image.h"
#include "document/layer.h"
#include "document/layer_geometry.h"
#include "document/layermngr.h"
#include "document/mask.h"
#include "document/mask_expand.h"
#include "document/maskmngr.h"
#include "document/paper.h"
#include "document/paper_view.h"
#include "document/undo_kinds.h"
#include "events/event_mngr.h"
#include "events/packet_format.h"
#include "paint/drawing_context.h"
#include "paint/shapefill.h"
#include "paint/stroke.h"
#include "raster/blockvmtc.h"
#include "raster/desktop.h"
#include "raster/graybuf.h"
#include "raster/host.h"
#include "raster/out_of_memory.h"
#include "raster/texts.h"

namespace kp {

namespace {

// The stroke's opacity is 1 while a shape selection is filled, and comes
// back on every path.
class TFullOpacity {
 public:
  // Reads the opacity before setting it, so nested guards on one stroke unwind in the right order.
  // The stroke is held by reference and must outlive the guard.
  explicit TFullOpacity(TStroke& stroke) : stroke_(stroke), saved_(stroke.Opacity()) {
    stroke_.SetOpacity(1.0f);
  }
  ~TFullOpacity() { stroke_.SetOpacity(saved_); }
  // A copy would put the opacity back a second time, at a moment of its own, so copying is ruled
  // out.
  TFullOpacity(const TFullOpacity&) = delete;
  TFullOpacity& operator=(const TFullOpacity&) = delete;

 private:
  TStroke& stroke_;
  float saved_;
};

// Packs the two flags into one value: enabled in bit 16, outline in bit 0. Enabled with the
// outline hidden gives 0x10000, both on give 0x10001. A nonzero input counts as 1, whatever its
// value.
int32_t FlagPair(uint8_t enabled, uint8_t outline) {
  return (enabled ? 1 << 16 : 0) | (outline ? 1 : 0);
}

// Fills a prepared shape into the work channel with 255 and gives its
// bounds. The channel takes the plain shape: the mask being replaced or
// combined (the combine mode does that) and the stroke's tone have no
// part in it, so that the shape is what the packet names and nothing else.
int32_t FillSelectionShape(CFillMngr& filler, TChannel& channel, TRectXYWH& bounds) {
  // The bounds go out even when the fill then yields nothing, so a caller must look at the
  // returned count before it uses them.
  filler.GetBounds(bounds);
  filler.SetChannelTarget(255);
  TDrawingContext& context = filler.Context();
  // The context's own proc comes back however the fill ends.
  struct TRestoreProc {
    TDrawingContext& context;
    ChannelPixelProc previous;
    ~TRestoreProc() { context.SetChannelPixelProc(previous); }
  } restore{context, context.CurrentChannelPixelProc()};
  // The guard above has already stored the former proc at this point. Setting the plain proc
  // before building the guard would make it restore the wrong one.
  context.SetChannelPixelProc(ChannelPixelPlain);
  // The filler's own count is passed on. SelectShape takes anything above 0 as success and 0 or
  // less as a shape that was not filled.
  return filler.Fill(channel);
}

}  // namespace

// An unchecked downcast: it holds only while this object is the base part of a TPaper, so the
// class must not be instantiated by itself.
TPaper& TPaperSelectionCommands::Paper() { return static_cast<TPaper&>(*this); }

// Writes both flags directly, with no event and no undo record. The growing, shrinking and colour
// range commands call it once their change has gone through. Both fields are set before the
// outline is updated, so that the update sees the final pair.
void TPaperSelectionCommands::SetSelectionFlags(bool enabled, bool outlineShown) {
  TPaper& paper = Paper();
  paper.SelectionEnabled = enabled ? 1 : 0;
  paper.SelectionOutlineShown = outlineShown ? 1 : 0;
  paper.UpdateSelectionOutline();
  paper.InvalidateWindow();
}

// The one-argument setters write the field and record nothing. The overloads that take a record
// flag go through SetSelectionFlag instead, so choosing the wrong overload loses the undo step.
void TPaperSelectionCommands::SetSelectionEnabled(bool value) {
  Paper().SelectionEnabled = value ? 1 : 0;
}

void TPaperSelectionCommands::SetShowSelectionOutline(bool value) {
  TPaper& paper = Paper();
  paper.SelectionOutlineShown = value ? 1 : 0;
  paper.InvalidateWindow();
}

// The shape selections share one body: fill decides the shape (false when it
// refuses it) and writes it into the work channel.
bool TPaperSelectionCommands::SelectShape(
    const TCommandContext& context, int32_t layerIndex, uint8_t mode,
    const TFixedFunction<bool(CEventMngr&, int32_t)>& recordStep,
    const TFixedFunction<int32_t(TStroke&, TChannel&, TRectXYWH&)>& fill) {
  // Gets its result in three stages: check the layer, mask, mode and flow image; describe the
  // change as a Record and an Apply step; let the runner carry them out. The flags and the redraw
  // follow only a successful run, so a refused shape leaves them as they were.
  TPaper& paper = Paper();
  TFlowImage* flow = context.Flow;
  const bool record = context.Record;
  CLayerData* layer = paper.LayerAt(layerIndex);
  if (!layer || !layer->Pixels || !flow || mode > kCombineIntersect) return false;
  // The index is taken once and handed to the event, the change and the final refresh, so that all
  // three name the same mask.
  const int32_t maskIndex = paper.CurrentMaskIndex();
  if (!paper.masks_->IsValidIndex(maskIndex)) return false;
  if (paper.LoadFlowImage(*flow, layerIndex, false) == TFlowLoad::kFailed) return false;
  // The shape is filled for this document, not for whichever painted last.
  if (paper.drawing_.Document() != &paper) paper.drawing_.SetDocument(&paper);
  // The document window's stroke, or one with the defaults when there is
  // none (a document without a tool window).
  std::optional<TStroke> own;
  TStroke* stroke = paper.CurrentStroke();
  // The default stroke lives in the optional outside the closures, because Apply uses the pointer
  // later, while the command runs.
  if (!stroke) stroke = &own.emplace(paper.PlaybackVersion());
  // Set on both kinds of stroke, since a window's stroke may have been left with the setting of
  // another document.
  stroke->SetAlphaLayers(paper.UsesAlphaLayers());
  const int32_t before = paper.CurrentMaskIndex();
  TRectXYWH bounds{};
  // Declared before the command, so it is destroyed after it: the closures refer to this pointer
  // and must not outlive it.
  std::unique_ptr<CMaskData> old;
  TRecordedCommand run;
  run.Record = [&](CEventMngr& events) { return recordStep(events, maskIndex); };
  run.Apply = [&] {
    ScopedWaitCursor wait;
    TFullOpacity opacity(*stroke);
    // The fill writes just its shape, so anything left in the channel by earlier work would become
    // part of the selection.
    flow->ClearChannel();
    // The work channel is left clear however the change ends (the runner
    // refuses it when it runs out of memory).
    struct TClearChannel {
      TFlowImage& flow;
      ~TClearChannel() { flow.ClearChannel(); }
    } clear{*flow};
    // A filler that refuses its corners returns 0 here. The && then stops before ApplySelection,
    // so the mask is not touched and Apply reports failure.
    const int32_t rows = fill(*stroke, flow->Channel, bounds);
    return rows > 0 &&
           paper.masks_->ApplySelection(maskIndex, flow->Channel, mode, old,
                                        {layer->WindowX, layer->WindowY}, layer->BlockSize());
  };
  paper.UndoMaskContentAfterApply(run, layerIndex, maskIndex, before, old);
  if (!paper.RunRecorded(record, run)) return false;
  // A new selection is put into use and shown at once, even if both flags were off before.
  paper.SelectionEnabled = paper.SelectionOutlineShown = 1;
  // The bounds were filled in by the fill step inside Apply, so they mean something only after the
  // run has succeeded.
  TRectLTRB rect;
  XYWHToLTRB(bounds, rect);
  paper.CommitLayerRect(*flow, layerIndex, rect, false);
  paper.FinishMaskChange(maskIndex);
  return true;
}

// Supplies the two parts SelectShape lacks: the event with the integer corners, and a fill through
// a rectangle filler. Playback with the same corners and mode therefore goes through the same
// code.
bool TPaperSelectionCommands::SelectRect(const TCommandContext& context, int32_t layerIndex,
                                         const TPoint& corner1, const TPoint& corner2,
                                         uint8_t mode) {
  TPaper& paper = Paper();
  return SelectShape(
      context, layerIndex, mode,
      [&](CEventMngr& events, int32_t mask) {
        return events.RecordSelectShape(layerIndex, mask, MaskCode::kSelectRectangle, mode, corner1, corner2);
      },
      [&](TStroke& stroke, TChannel& channel, TRectXYWH& bounds) {
        CFillMngr filler(&paper, stroke);
        // Returning 0 is the way to refuse the shape: SelectShape needs a count above 0 to go on
        // to the mask.
        if (!filler.SetRect(ToFloat(corner1), ToFloat(corner2))) return 0;
        return FillSelectionShape(filler, channel, bounds);
      });
}

bool TPaperSelectionCommands::SelectPolygon(const TCommandContext& context, int32_t layerIndex,
                                            const TPoint* points, int32_t count, uint8_t mode) {
  TPaper& paper = Paper();
  // Fewer than three points enclose no area. The test also keeps a negative count away from the
  // size_t cast below, where it would become a huge vector size.
  if (!points || count < 3) return false;
  return SelectShape(
      context, layerIndex, mode,
      [&](CEventMngr& events, int32_t mask) {
        return events.RecordPolygonSelect(layerIndex, mask, mode, points, count);
      },
      [&](TStroke& stroke, TChannel& channel, TRectXYWH& bounds) {
        // The float corners are made inside the fill, not ahead of the command, so that a failed
        // allocation happens while the runner is in charge.
        std::vector<TFloatPoint> corners(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i) corners[size_t(i)] = ToFloat(points[i]);
        CPolygonFiller filler(&paper, stroke);
        if (!filler.SetPoints(corners.data(), count)) return 0;
        return FillSelectionShape(filler, channel, bounds);
      });
}

bool TPaperSelectionCommands::SelectEllipse(const TCommandContext& context, int32_t layerIndex,
                                            uint8_t option, const TPoint& corner1,
                                            const TPoint& corner2, uint8_t mode) {
  TPaper& paper = Paper();
  const bool record = context.Record;
  // Its packet has no room for the option: the player fills with option 1,
  // so a recorded ellipse is that one.
  if (record) option = 1;
  return SelectShape(
      context, layerIndex, mode,
      [&](CEventMngr& events, int32_t mask) {
        return events.RecordSelectShape(layerIndex, mask, MaskCode::kSelectEllipsePlaced, mode, corner1, corner2);
      },
      [&](TStroke& stroke, TChannel& channel, TRectXYWH& bounds) {
        // The option reduces to a bool here: 0 is one form and anything else the other, so 1 and 7
        // fill alike.
        CEllipseFiller filler(&paper, option != 0, stroke);
        if (!filler.SetRect(ToFloat(corner1), ToFloat(corner2))) return 0;
        return FillSelectionShape(filler, channel, bounds);
      });
}

// Works like SelectShape without a stroke or filler. The area is the layer's block, not the
// canvas, so the result depends on which layer is named and where it lies.
bool TPaperSelectionCommands::SelectAll(const TCommandContext& context, int32_t layerIndex) {
  TPaper& paper = Paper();
  TFlowImage* flow = context.Flow;
  const bool record = context.Record;
  CLayerData* layer = paper.LayerAt(layerIndex);
  const int32_t maskIndex = paper.CurrentMaskIndex();
  if (!layer || !layer->Pixels || !flow || !paper.masks_->IsValidIndex(maskIndex)) return false;
  if (paper.LoadFlowImage(*flow, layerIndex, false) == TFlowLoad::kFailed) return false;
  const TRasterSize block = layer->BlockSize();
  std::unique_ptr<CMaskData> old;
  TRecordedCommand run;
  run.Record = [&](CEventMngr& events) { return events.RecordMaskOp(layerIndex, maskIndex, MaskCode::kSelectAll); };
  run.Apply = [&] {
    ScopedWaitCursor wait;
    // The rectangle starts at 0,0 because the channel is in block coordinates. The layer's
    // position enters through the offset given to ApplySelection.
    flow->Channel.FillRect({0, 0, block.Width, block.Height}, 255);
    const bool ok = paper.masks_->ApplySelection(maskIndex, flow->Channel, kCombineReplace, old,
                                                 {layer->WindowX, layer->WindowY}, block);
    // The result is kept in ok first, so that the work channel is cleared both when the mask was
    // replaced and when it was not.
    flow->ClearChannel();
    return ok;
  };
  paper.UndoMaskContentAfterApply(run, layerIndex, maskIndex, maskIndex, old);
  if (!paper.RunRecorded(record, run)) return false;
  // Reached only when the run succeeded, so a failed select all does not switch on a selection
  // that was off.
  paper.SelectionEnabled = paper.SelectionOutlineShown = 1;
  paper.FinishMaskChange(maskIndex);
  return true;
}

bool TPaperSelectionCommands::CancelSelection(const TCommandContext& context, int32_t layerIndex) {
  TPaper& paper = Paper();
  const bool record = context.Record;
  if (!paper.HasSelection()) return false;
  const int32_t maskIndex = paper.CurrentMaskIndex();
  std::unique_ptr<CMaskData> old;
  // Two flags tell three outcomes apart: the step was refused before Apply ran (tried false), the
  // clear failed (tried true, cleared false), or the mask was cleared (both true). The runner's
  // single bool cannot separate the first two, and the history is treated differently for them.
  bool tried = false, cleared = false;
  TRecordedCommand run;
  run.Record = [&](CEventMngr& events) { return events.RecordMaskOp(layerIndex, maskIndex, MaskCode::kCancelSelection); };
  run.Apply = [&] {
    tried = true;
    cleared = paper.masks_->ClearMask(maskIndex, old);
    return cleared;
  };
  paper.UndoMaskContentAfterApply(run, layerIndex, maskIndex, maskIndex, old);
  // With an invalid layer index the selection is still cancelled, but the run is made without
  // recording, as the event would name a layer that does not exist.
  const bool ok = paper.RunRecorded(record && paper.IsValidLayerIndex(layerIndex), run);
  // Played back, or when the mask could not be replaced, the history no
  // longer describes the masks. (A step the record refused changed
  // nothing.)
  if ((tried && !cleared) || (!record && cleared)) paper.DiscardUndoHistory();
  paper.masks_->ClearOutline();
  paper.InvalidateWindow();
  paper.RefreshMaskList(maskIndex);
  return ok;
}

// InvertMask can end in two ways: it changes the mask where it stands and leaves old empty, or it
// puts a new mask in place and hands back the former one in old. The undo record and the revert
// below both branch on old to match.
bool TPaperSelectionCommands::InvertSelection(const TCommandContext& context, int32_t layerIndex) {
  TPaper& paper = Paper();
  const bool record = context.Record;
  if (!paper.HasSelection() || !paper.IsValidLayerIndex(layerIndex)) return false;
  const int32_t maskIndex = paper.CurrentMaskIndex();
  std::unique_ptr<CMaskData> old;
  TRecordedCommand run;
  run.Record = [&](CEventMngr& events) { return events.RecordMaskOp(layerIndex, maskIndex, MaskCode::kInvertSelection); };
  run.Apply = [&] {
    ScopedWaitCursor wait;
    return paper.masks_->InvertMask(maskIndex, old);
  };
  // Whether old holds a mask is known only after Apply, so the undo record must be made after the
  // change.
  run.RegisterAfterApply = true;
  run.RegisterUndo = [&] {
    // Read from the mask manager after the change, because the mask object at this index may by
    // now be a different one.
    const int32_t serial = paper.MaskAt(maskIndex)->SerialId();
    // An inversion done in place needs no saved pixels, since inverting again brings the mask
    // back. The record therefore carries just the kind and the mask's identity.
    if (!old)
      return paper.RegisterMaskRecord(
          paper.MaskRecord(layerIndex, ukInvertMask, maskIndex, serial, 0, 0), nullptr);
    return paper.RegisterMaskRecord(
        paper.MaskRecord(layerIndex, ukMaskContent, maskIndex, serial, maskIndex, 0), &old);
  };
  run.Revert = [&] {
    // This relies on old still holding the former mask after a refused registration. Moving it out
    // any earlier would leave nothing to put back.
    if (old)
      paper.masks_->ReplaceMask(maskIndex, std::move(old));
    else
      paper.masks_->InvertInPlace(maskIndex);
  };
  if (!paper.RunRecorded(record, run)) return false;
  paper.masks_->UpdateCurrentThumbnail();
  paper.FinishMaskChange(maskIndex);
  return true;
}

// The return value of both recorded setters is the state of the flag afterwards, not success:
// switching the outline off gives false even when all went well.
bool TPaperSelectionCommands::SetShowSelectionOutline(bool value, bool record) {
  return SetSelectionFlag(false, value, record);
}

bool TPaperSelectionCommands::SetSelectionEnabled(bool value, bool record) {
  return SetSelectionFlag(true, value, record);
}

bool TPaperSelectionCommands::SetSelectionFlag(bool enabledFlag, bool value, bool record) {
  TPaper& paper = Paper();
  const int32_t layerIndex = paper.CurrentLayerIndex(), maskIndex = paper.CurrentMaskIndex();
  const bool hasMask = paper.HasCurrentMask();
  // Taken before anything changes, since both the event and the undo record need the former state.
  const int32_t oldPair = FlagPair(paper.SelectionEnabled, paper.SelectionOutlineShown);
  // Without a current mask the asked value is ignored and the flag keeps its state. The other flag
  // of the pair is carried over unchanged in either case.
  const uint8_t enabled =
      enabledFlag ? (hasMask ? uint8_t(value) : paper.SelectionEnabled) : paper.SelectionEnabled;
  const uint8_t outline = enabledFlag ? paper.SelectionOutlineShown
                                      : (hasMask ? uint8_t(value) : paper.SelectionOutlineShown);
  // With both flags on, switching the selection off gives an old pair of 0x10001 and a new pair of
  // 0x00001. Packing both flags lets one record describe either setter.
  const int32_t newPair = FlagPair(enabled, outline);
  TRecordedCommand run;
  run.Record = [&](CEventMngr& events) {
    // The event takes the new pair first and the old one second, while the undo record below takes
    // the old one first. Swapping either order would reverse its meaning.
    return events.RecordMaskOpWithValues(layerIndex, maskIndex, enabledFlag ? MaskCode::kSelectionUse : MaskCode::kSelectionOutline,
                                         uint32_t(newPair), uint32_t(oldPair));
  };
  run.RegisterUndo = [&] {
    return paper.RegisterMaskRecord(
        paper.MaskRecord(layerIndex, ukSelectionFlags, oldPair, newPair, maskIndex, 0), nullptr);
  };
  run.Apply = [&] {
    paper.SelectionEnabled = enabled;
    paper.SelectionOutlineShown = outline;
    return true;
  };
  // The result is not needed: the return below reads the fields, so a refused step reports the
  // state that is still in force.
  paper.RunRecorded(record && paper.IsValidLayerIndex(layerIndex), run);
  if (!enabledFlag) paper.InvalidateWindow();
  return enabledFlag ? paper.SelectionEnabled != 0 : paper.SelectionOutlineShown != 0;
}

// A zero offset is refused before the command is built, so it leaves no empty step in the event
// record or the undo history.
bool TPaperSelectionCommands::OffsetMask(const TPoint& offset, bool record) {
  TPaper& paper = Paper();
  const int32_t maskIndex = paper.CurrentMaskIndex(), layerIndex = paper.CurrentLayerIndex();
  CMaskData* mask = paper.MaskAt(maskIndex);
  if (!CMaskData::HasMask(mask) || (offset.x == 0 && offset.y == 0)) return false;
  TRecordedCommand run;
  run.Record = [&](CEventMngr& events) {
    // Negative offsets travel as their unsigned 32-bit form: -3 is stored as 4294967293 and
    // becomes -3 again when cast back to int32_t.
    return events.RecordMaskOpWithValues(layerIndex, maskIndex, MaskCode::kOffset, uint32_t(offset.x),
                                         uint32_t(offset.y));
  };
  run.RegisterUndo = [&] {
    // The shift is kept as a mask identity and two numbers, without a copy of the mask, so no
    // former mask is handed over here.
    return paper.RegisterMaskRecord(
        paper.MaskRecord(layerIndex, ukShiftMask, maskIndex, mask->SerialId(), offset.x, offset.y),
        nullptr);
  };
  run.Apply = [&] { return paper.ShiftMask(maskIndex, offset, false); };
  if (!paper.RunRecorded(record && paper.IsValidLayerIndex(layerIndex), run)) return false;
  paper.FinishMaskChange(maskIndex);
  return true;
}

bool TPaperSelectionCommands::InflateMaskOnePixel(const TCommandContext& context,
                                                  int32_t layerIndex, int32_t maskIndex,
                                                  bool grow) {
  const bool record = context.Record;
  // The argument before record is inPlace: false lets the channel gain a pixel on the sides the
  // content touches.
  return InflateMask(layerIndex, maskIndex, grow, false, record);
}

bool TPaperSelectionCommands::InflateMaskOnePixelInPlace(const TCommandContext& context,
                                                         int32_t layerIndex, bool grow,
                                                         int32_t maskIndex) {
  const bool record = context.Record;
  // In place, the channel keeps its size, so growth stops at its edges. InflateMask accepts this
  // form for the current mask only.
  return InflateMask(layerIndex, maskIndex, grow, true, record);
}

// Builds a whole new mask object from the old one, then swaps the two. The old mask is read but
// not altered, so a failure while building leaves the document as it was.
bool TPaperSelectionCommands::InflateMask(int32_t layerIndex, int32_t maskIndex, bool grow,
                                          bool inPlace, bool record) {
  TPaper& paper = Paper();
  // A negative index stands for the current mask. It is resolved before the event is recorded, so
  // the event holds a real index.
  if (maskIndex < 0) maskIndex = paper.CurrentMaskIndex();
  const CMaskData* mask = paper.MaskAt(maskIndex);
  if (!CMaskData::HasMask(mask) || (inPlace && maskIndex != paper.CurrentMaskIndex())) return false;
  ScopedWaitCursor wait;
  const CBlockVCH& channel = *mask->Channel;
  TRectLTRB content;
  // A mask without content has no bounds and is refused: there is nothing to grow or shrink.
  if (!channel.GetContentBounds(content)) return false;
  const int32_t w = channel.Width(), h = channel.Height();
  // The sides the content touches: there the channel grows by a pixel, so
  // that growing has room and shrinking meets the 0 beyond the content.
  const bool left = !inPlace && content.l == 0, top = !inPlace && content.t == 0;
  // Right and bottom are compared with the size itself, as these bounds lie one past the last
  // pixel. Content that ends in the last column of a channel 100 wide has r == 100.
  const bool right = !inPlace && content.r == w, bottom = !inPlace && content.b == h;
  // The flags add as 0 or 1: a 100 x 80 channel touched on the left, right and top becomes 102 x
  // 81. The sums are 64-bit, so that the limit test comes before any narrowing to int32_t.
  const int64_t newW = int64_t{w} + left + right, newH = int64_t{h} + top + bottom;
  if (newW > kMaxTiledImageSide || newH > kMaxTiledImageSide) return false;
  std::unique_ptr<CMaskData> made;
  const int32_t before = paper.CurrentMaskIndex();
  TRecordedCommand run;
  // The grown or shrunk mask is made whole before anything is recorded.
  run.Prepare = [&] {
    made = std::make_unique<CMaskData>(maskIndex, int32_t(newW), int32_t(newH), mask->ThumbEdge);
    if (!made->HasMask()) {
      ReportOutOfMemory(&paper);
      return false;
    }
    bool ok;
    if (left || top || right || bottom) {
      CBlockVCH enlarged{static_cast<int32_t>(newW), static_cast<int32_t>(newH)};
      // The old pixels move one step right or down when a column or row is added on the left or
      // top. Additions on the right and bottom need no shift.
      ok = enlarged.IsValid() && enlarged.CopyFrom(channel, left ? 1 : 0, top ? 1 : 0);
      if (ok) ok = grow ? made->Channel->DilateGrownFrom(enlarged) : made->Channel->ErodeFrom(enlarged);
    } else if (grow) {
      ok = inPlace ? made->Channel->DilateUsedFrom(channel) : made->Channel->DilateGrownFrom(channel);
    } else {
      ok = made->Channel->ErodeFrom(channel);
    }
    if (!ok) {
      ReportOutOfMemory(&paper);
      return false;
    }
    made->Channel->CompactTiles();
    made->Name = mask->Name;
    // The offset grows with the added column so that the mask stays where it is on the canvas. A
    // pixel at column 0 with OffsetX 5 lands at column 1 with OffsetX 6: the difference is -5 both
    // times.
    made->OffsetX = mask->OffsetX + (left ? 1 : 0);
    made->OffsetY = mask->OffsetY + (top ? 1 : 0);
    paper.masks_->UpdateThumbnail(made.get());
    return true;
  };
  run.Record = [&](CEventMngr& events) {
    // The first value is the inverse of inPlace and the second is the direction, so shrinking with
    // room to extend is written as 1, 0.
    return events.RecordMaskOpWithValues(layerIndex, maskIndex, MaskCode::kInflateOnePixel, inPlace ? 0 : 1, grow ? 1 : 0);
  };
  // After the swap, made owns the former mask. That is why the undo record takes made, and why the
  // revert is simply the same swap again.
  run.Apply = [&] { return paper.masks_->SwapMaskObject(maskIndex, made); };
  run.RegisterAfterApply = true;
  run.RegisterUndo = [&] {
    // The serial must come from the manager here: the local mask pointer still refers to the
    // former object, which made now owns.
    return paper.RegisterMaskRecord(
        paper.MaskRecord(layerIndex, ukMaskContent, maskIndex, paper.MaskAt(maskIndex)->SerialId(),
                         before, 0),
        &made);
  };
  run.Revert = [&] { paper.masks_->SwapMaskObject(maskIndex, made); };
  if (!paper.RunRecorded(record && paper.IsValidLayerIndex(layerIndex), run)) return false;
  SetSelectionFlags(true, true);
  paper.RefreshMaskList(maskIndex);
  if (paper.window_) paper.window_->RefreshMaskPanel();
  return true;
}

// Copies the selected part of a layer into a new layer right after it and, unless keepSource is
// set, cuts that part from the source's alpha. Both changes form one undo step, so either both
// stay or both are taken back.
bool TPaperSelectionCommands::LayerFromSelection(const TCommandContext& context, int32_t layerIndex,
                                                 int32_t maskIndex, uint8_t eraseMode,
                                                 bool keepSource) {
  TPaper& paper = Paper();
  TFlowImage* flow = context.Flow;
  const bool record = context.Record;
  if (maskIndex < 0) maskIndex = paper.CurrentMaskIndex();
  const CMaskData* mask = paper.MaskAt(maskIndex);
  CLayerData* source = paper.LayerAt(layerIndex);
  if (!CMaskData::HasMask(mask) || !paper.SelectionEnabled || !source || !source->Visible ||
      !source->Pixels || eraseMode > 1)
    return false;
  // A mask that misses the block has nothing to take.
  TRectLTRB content, block;
  source->BlockBounds(block);
  if (!mask->ContentBounds(content) || !IntersectLTRB(content, block)) return false;
  ScopedWaitCursor wait;
  // Inserting a layer moves the positions of those behind it, so from here on both layers are
  // looked up by serial rather than by index.
  const int32_t sourceSerial = source->SerialId();
  const int32_t position = layerIndex + 1;
  // The source's alpha as it was: the record keeps it, and a cut that
  // fails part-way is taken back from it.
  TGrayBuf alpha;
  TRectXYWH whole = source->Pixels->WholeRect();
  std::unique_ptr<CLayerData> made;
  int32_t madeSerial = -1;
  TRecordedCommand run;
  run.Prepare = [&] {
    // The copy is made only once the alpha has been saved. Room in the layer list is reserved too,
    // so the memory these steps need is asked for before the document changes.
    if (GrayBufFromAlpha(alpha, *source->Pixels, whole)) made = MaskedLayerCopy(*source, *mask);
    if (!made || !paper.layers_->Reserve(1)) {
      ReportOutOfMemory(&paper);
      return false;
    }
    // Noted while made still owns the layer; Apply moves it into the list, after which made is
    // empty.
    madeSerial = made->SerialId();
    return true;
  };
  run.Record = [&](CEventMngr& events) {
    // (10, 11) has no keep flag and replays as a cut: a copy that keeps its
    // source is recorded in the form that carries the flag.
    if (eraseMode == 0 && !keepSource) return events.RecordMaskOp(layerIndex, maskIndex, MaskCode::kLayerFromSelection);
    return events.RecordMaskOpWithValues(layerIndex, maskIndex, MaskCode::kLayerFromSelectionEx, eraseMode, keepSource ? 1 : 0);
  };
  // Serves both a failed cut and a refused undo record. The new layer goes back into made, then
  // the source's alpha is rewritten from the saved copy, which is harmless if the cut had not
  // touched it.
  auto takeBack = [&] {
    int32_t at = -1;
    CLayerData* layer = nullptr;
    if (paper.layers_->FindBySerial(madeSerial, at, layer)) made = paper.layers_->ExtractLayer(at);
    if (paper.layers_->FindBySerial(sourceSerial, at, layer))
      AlphaFromGrayBuf(alpha, *layer->Pixels, layer->Pixels->WholeRect());
  };
  run.Apply = [&] {
    // The new layer goes in first: a cut that cannot be done then leaves
    // the source as it was and the new layer is taken out again.
    if (paper.layers_->InsertLayer(position, std::move(made)) < 0) return false;
    paper.layers_->Renumber();
    CLayerData* layer = nullptr;
    int32_t at = -1;
    paper.layers_->FindBySerial(sourceSerial, at, layer);
    // When the source is kept, the && skips the cut, and the insertion is the whole change.
    if (!keepSource && !ApplyMaskToLayerAlpha(*layer, *mask, eraseMode)) {
      takeBack();
      return false;
    }
    return true;
  };
  run.RegisterAfterApply = true;
  run.RegisterUndo = [&] {
    int32_t at = -1;
    CLayerData* layer = nullptr;
    paper.layers_->FindBySerial(sourceSerial, at, layer);
    // A record that cannot be made throws before it takes the alpha.
    auto undo = std::make_unique<CUndoData>();
    undo->SetValues(1, sourceSerial, 0, madeSerial, 0, position, ukLayerFromSelection, ucList);
    // The source's index is looked up now, after the insertion and renumbering, so that the record
    // names its present place.
    undo->LayerIndex = at;
    undo->Rect = layer->Pixels->WholeRect();
    undo->Object = std::make_unique<CUndoHeld<CLayerData>>();
    undo->Data = std::move(alpha);
    std::unique_ptr<CUndoData> registered = std::move(undo);
    if (paper.RegisterListUndo(registered)) return true;
    // A refused record has the alpha inside it. It must come back before the revert runs, since
    // takeBack restores the source from this buffer.
    alpha = std::move(registered->Data);
    return false;
  };
  run.Revert = takeBack;
  if (!paper.RunRecorded(record, run)) return false;
  int32_t at = -1;
  CLayerData* layer = nullptr;
  // The new layer is found by serial and becomes the selected one. The flow image is optional in
  // this command, so it is loaded only when given.
  if (paper.layers_->FindBySerial(madeSerial, at, layer)) {
    paper.SelectLayer(flow, at);
    if (flow) paper.LoadFlowImage(*flow, at, true);
    paper.RedrawLayerWhole(at);
  }
  paper.SetModified(true);
  if (paper.window_) paper.window_->RedrawLayerList();
  return true;
}

// Clears the selected part of the layer's alpha. No layer is added or removed, so the layer
// pointer and index stay usable through the whole command.
bool TPaperSelectionCommands::CutSelection(const TCommandContext& context, int32_t layerIndex,
                                           int32_t maskIndex) {
  TPaper& paper = Paper();
  TFlowImage* flow = context.Flow;
  const bool record = context.Record;
  if (maskIndex < 0) maskIndex = paper.CurrentMaskIndex();
  const CMaskData* mask = paper.MaskAt(maskIndex);
  CLayerData* layer = paper.LayerAt(layerIndex);
  if (!CMaskData::HasMask(mask) || !paper.SelectionEnabled || !layer || !layer->Pixels)
    return false;
  // A mask that misses the block has nothing to cut (and nothing to copy).
  TRectLTRB content, block;
  layer->BlockBounds(block);
  if (!mask->ContentBounds(content) || !IntersectLTRB(content, block)) return false;
  ScopedWaitCursor wait;
  TGrayBuf alpha;
  TRectXYWH whole = layer->Pixels->WholeRect();
  TRecordedCommand run;
  // The clipboard is used only when recording: a played-back cut leaves the user's clipboard
  // alone. With recording on, a missing clipboard service refuses the cut, as the removed pixels
  // would otherwise be copied nowhere.
  run.Prepare = [&] {
    // The cut's copy goes to the clipboard first; a cut the clipboard
    // cannot take is refused.
    if (record &&
        !(paper.services_.clipboard &&
          paper.services_.clipboard->CopySelectionToClipboard(paper, layerIndex, maskIndex)))
      return false;
    // The alpha as it was: a cut that cannot have its tiles is taken back.
    if (!GrayBufFromAlpha(alpha, *layer->Pixels, whole)) {
      ReportOutOfMemory(&paper);
      return false;
    }
    return true;
  };
  run.Record = [&](CEventMngr& events) { return events.RecordLayerOp(layerIndex, maskIndex, LayerCode::kCutSelection); };
  // The undo record is given just the layer and the kind, not the saved alpha. RegisterAfterApply
  // stays unset here, unlike in the commands that hand over a former mask.
  run.RegisterUndo = [&] { return paper.RegisterLayerUndo(layerIndex, ukAlpha); };
  run.Apply = [&] {
    if (ApplyMaskToLayerAlpha(*layer, *mask, 0)) return true;
    // The cut may have changed part of the alpha before it failed, so the whole of it is written
    // back and the thumbnail made to match.
    AlphaFromGrayBuf(alpha, *layer->Pixels, whole);
    layer->UpdateThumbnail();
    return false;
  };
  if (!paper.RunRecorded(record, run)) return false;
  paper.SelectLayer(flow, layerIndex);
  if (flow) paper.LoadFlowImage(*flow, layerIndex, true);
  paper.RedrawLayerWhole(layerIndex);
  paper.SetModified(true);
  return true;
}

// ---- grow and shrink by N --------------------------------------------------------------------

bool TPaperSelectionCommands::ExpandMaskBy(int32_t layerIndex, int32_t maskIndex, bool record,
                                           uint16_t option, int32_t n) {
  return ResizeMaskBy(layerIndex, maskIndex, record, option, n, true);
}

bool TPaperSelectionCommands::ShrinkMaskBy(int32_t layerIndex, int32_t maskIndex, bool record,
                                           uint16_t option, int32_t n) {
  return ResizeMaskBy(layerIndex, maskIndex, record, option, n, false);
}

// Builds the resized channel from the present mask, then passes it to ApplyMaskChannel to be
// recorded and put in place. The option has no effect on the shape here; it is carried along for
// the event.
bool TPaperSelectionCommands::ResizeMaskBy(int32_t layerIndex, int32_t maskIndex, bool record,
                                           uint16_t option, int32_t n, bool expand) {
  TPaper& paper = Paper();
  // n comes from the dialog (1..32) or from the low word of a recorded
  // value: anything else is refused rather than sized.
  if (n < kMaskExtentMin || n > kMaskExtentMax) return false;
  if (maskIndex < 0) maskIndex = paper.CurrentMaskIndex();
  const CMaskData* mask = paper.MaskAt(maskIndex);
  if (!CMaskData::HasMask(mask)) return false;
  ScopedWaitCursor wait;
  TChannel result;
  TPoint offset;
  const bool built = expand ? ExpandMaskChannel(result, *mask, n, offset)
                            : ShrinkMaskChannel(result, *mask, n, offset);
  if (!built) {
    // A failed build has two causes. If the mask has content, memory ran out and is reported; if
    // it is empty, there was nothing to resize and the refusal is silent.
    TRectLTRB content;
    if (mask->Channel->GetContentBounds(content)) ReportOutOfMemory(&paper);
    return false;
  }
  return ApplyMaskChannel(result, layerIndex, record, offset, option, n, maskIndex, expand);
}

bool TPaperSelectionCommands::ApplyMaskChannel(const TChannel& channel, int32_t layerIndex,
                                               bool record, const TPoint& offset, uint16_t option,
                                               int32_t n, int32_t maskIndex, bool expand) {
  TPaper& paper = Paper();
  if (maskIndex < 0) maskIndex = paper.CurrentMaskIndex();
  if (!paper.masks_->IsValidIndex(maskIndex) || !channel.IsValid()) return false;
  const int32_t before = paper.CurrentMaskIndex();
  std::unique_ptr<CMaskData> old;
  TRecordedCommand run;
  run.Record = [&](CEventMngr& events) {
    // The second value packs the option into the high word and n into the low word: option 2 with
    // n 5 gives 0x00020005. The pixels are not stored in it, so playback has to compute the resize
    // again from n.
    return events.RecordMaskOpWithValues(layerIndex, maskIndex, expand ? MaskCode::kExpand : MaskCode::kShrink, 0,
                                         uint32_t(option) << 16 | uint32_t(n & 0xFFFF));
  };
  run.Apply = [&] {
    // The channel replaces the mask outright, because it already contains the old selection in its
    // resized form. The offset from the builder places it, as its size may differ from the old
    // one.
    return paper.masks_->ApplySelection(maskIndex, channel, kCombineReplace, old, offset,
                                        {channel.Width, channel.Height});
  };
  paper.UndoMaskContentAfterApply(run, layerIndex, maskIndex, before, old);
  if (!paper.RunRecorded(record && paper.IsValidLayerIndex(layerIndex), run)) return false;
  paper.FinishMaskChange(maskIndex);
  SetSelectionFlags(true, true);
  return true;
}

// ---- colour range ----------------------------------------------------------------------------

bool TPaperSelectionCommands::ApplyColorRange(const TCommandContext& context, int32_t layerIndex,
                                              std::span<const TColorRangeEntry> list,
                                              const TColorRangeParams& params, int32_t maskIndex) {
  TPaper& paper = Paper();
  TFlowImage* flow = context.Flow;
  const bool record = context.Record;
  const CLayerData* layer = paper.LayerAt(layerIndex);
  if (!layer || !ColorRangeValid(params, list)) return false;
  ScopedWaitCursor wait;
  // For this target the colours are read from the composited canvas image, which is redrawn
  // without the grid so that grid pixels cannot be matched as picture colours.
  const bool image = params.Target == kColorRangeTargetImage;
  // The displayed image without the grid lines.
  if (image) paper.CompositeRect({0, 0, paper.canvasWidth_, paper.canvasHeight_}, false);
  TChannel built;
  int64_t selected = 0;
  bool ok = false;
  // An allocation failure ends here as a bool instead of leaving the function, so the grid is
  // still put back and the flow channel cleared before the failure is reported.
  const bool noMemory = !TryAllocate([&] {
    ok = BuildColorMask(*layer, *paper.canvasImage_, built, selected, list, params,
                        paper.CurrentMask());
  });
  if (image && paper.GridVisible())
    paper.CompositeRect({0, 0, paper.canvasWidth_, paper.canvasHeight_}, true);
  if (flow) flow->ClearChannel();
  if (noMemory) ReportOutOfMemory(&paper);
  if (!ok) return false;
  // No pixel matched: the command succeeds, but the mask stays and nothing is recorded. A return
  // of true therefore does not prove that the selection changed.
  if (selected == 0) return true;
  return CommitColorRange(built, layerIndex, record, list, params, maskIndex);
}

// The checks are repeated here because this method takes a finished channel and does not depend on
// ApplyColorRange having run first.
bool TPaperSelectionCommands::CommitColorRange(const TChannel& channel, int32_t layerIndex,
                                               bool record, std::span<const TColorRangeEntry> list,
                                               const TColorRangeParams& params, int32_t maskIndex) {
  TPaper& paper = Paper();
  const CLayerData* layer = paper.LayerAt(layerIndex);
  if (maskIndex < 0) maskIndex = paper.CurrentMaskIndex();
  if (!layer || !channel.IsValid() || !paper.masks_->IsValidIndex(maskIndex) ||
      !ColorRangeValid(params, list))
    return false;
  const bool image = params.Target == kColorRangeTargetImage;
  // A channel built from the image lies at the canvas origin, one built from a layer at that
  // layer's position. Offset and size must follow the same target, or the selection would land in
  // the wrong place.
  const TPoint offset = image ? TPoint{0, 0} : TPoint{layer->WindowX, layer->WindowY};
  const TRasterSize size =
      image ? TRasterSize{paper.canvasWidth_, paper.canvasHeight_} : layer->BlockSize();
  const int32_t before = paper.CurrentMaskIndex();
  std::unique_ptr<CMaskData> old;
  TRecordedCommand run;
  run.Record = [&](CEventMngr& events) {
    uint8_t rangeRecord[TColorRangeParams::kSize];
    params.Write(rangeRecord);
    // The colour entries travel as the record's 8-byte points.
    std::vector<TPoint> entries(static_cast<size_t>(params.Count));
    // The loop indexes the list by params.Count, so the list must hold at least that many entries.
    for (int32_t i = 0; i < params.Count; ++i) {
      uint8_t bytes[TColorRangeEntry::kSize];
      list[size_t(i)].Write(bytes);
      // The entry's bytes are split into two little-endian 32-bit halves: 01 00 00 00 02 00 00 00
      // becomes the point {1, 2}. No value is converted, so the reader gets the same bytes back.
      entries[size_t(i)] = {GetLEInt(bytes), GetLEInt(bytes + 4)};
    }
    // The finished channel is recorded beside the parameters, unlike in ApplyMaskChannel, whose
    // event carries just the numbers.
    return events.RecordColorRange(layerIndex, maskIndex, 0, channel, entries.data(),
                                   params.Count, rangeRecord);
  };
  run.Apply = [&] {
    return paper.masks_->ApplySelection(maskIndex, channel, kCombineReplace, old, offset, size);
  };
  paper.UndoMaskContentAfterApply(run, layerIndex, maskIndex, before, old);
  if (!paper.RunRecorded(record, run)) return false;
  paper.FinishMaskChange(maskIndex);
  SetSelectionFlags(true, true);
  return true;
}

}  // namespace kp
