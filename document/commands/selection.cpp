// The selection's commands: the shapes, select all, cancel, invert, the
// two flags, moving, growing and shrinking, a layer from the selection and
// the cut.
#include "document/commands/selection.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <optional>
#include <vector>

#include "document/canvas_math.h"
#include "document/command_report.h"
#include "document/commands/layer_list.h"
#include "document/commands/mask_record.h"
#include "document/commands/moves.h"
#include "document/document_texts.h"
#include "document/flow_image.h"
#include "document/layer.h"
#include "document/layer_geometry.h"
#include "document/layermngr.h"
#include "document/mask.h"
#include "document/mask_expand.h"
#include "document/maskmngr.h"
#include "document/paper.h"
#include "document/undo_kinds.h"
#include "events/command_packet.h"
#include "events/event_mngr.h"
#include "events/packet_codecs_layer.h"
#include "events/packet_codecs_mask.h"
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
  // The old opacity is read in the initializer list, before the body overwrites it.
  explicit TFullOpacity(TStroke& stroke) : stroke_(stroke), saved_(stroke.Opacity()) {
    stroke_.SetOpacity(1.0f);
  }
  ~TFullOpacity() { stroke_.SetOpacity(saved_); }
  // A copy would restore the opacity a second time, possibly after someone else had changed it.
  TFullOpacity(const TFullOpacity&) = delete;
  TFullOpacity& operator=(const TFullOpacity&) = delete;

 private:
  TStroke& stroke_;
  float saved_;
};

// Packs both flags into one value: selection use in bit 16, the outline in bit 0. Both on gives
// 65537, use alone 65536, the outline alone 1. The packets and the undo record of the flag
// commands share this form.
int32_t FlagPair(uint8_t enabled, uint8_t outline) {
  return (enabled ? 1 << 16 : 0) | (outline ? 1 : 0);
}

// Fills a prepared shape into the work channel with 255 and gives its
// bounds. The channel takes the plain shape: the mask being replaced or
// combined (the combine mode does that) and the stroke's tone have no
// part in it, so that the shape is what the packet names and nothing else.
int32_t FillSelectionShape(CFillMngr& filler, TChannel& channel, TRectXYWH& bounds) {
  // The caller must have given the filler its shape already, since the bounds are read before
  // anything is filled.
  filler.GetBounds(bounds);
  filler.SetChannelTarget(255);
  TDrawingContext& context = filler.Context();
  // The context's own proc comes back however the fill ends.
  struct TRestoreProc {
    TDrawingContext& context;
    ChannelPixelProc previous;
    ~TRestoreProc() { context.SetChannelPixelProc(previous); }
  } restore{context, context.CurrentChannelPixelProc()};
  // Has to come after restore is built, because that is what captures the previous proc.
  context.SetChannelPixelProc(ChannelPixelPlain);
  return filler.Fill(channel);
}

// A command of the selection made from its mask packet: the packet's layer
// and mask are checked against the document first.
template <class Make>
std::unique_ptr<IDocumentCommand> FromSelectionPacket(std::span<const uint8_t> bytes, MaskCode code,
                                                      Make make) {
  TMaskPacket p;
  if (!DecodeMaskPacket(bytes, code, p)) return nullptr;
  // No document is at hand while decoding, so the command is made now and the positions it has to
  // be checked against travel with it.
  return CheckedAgainst(p.layer, p.mask, make(p));
}

}  // namespace

// Stores both flags before the outline is updated, so that the outline and the window refresh see
// the new pair together.
void SetSelectionFlags(const TDocumentParts& doc, bool enabled, bool outlineShown) {
  doc.State.SelectionEnabled = enabled ? 1 : 0;
  doc.State.SelectionOutlineShown = outlineShown ? 1 : 0;
  doc.Picture.UpdateSelectionOutline();
  doc.Picture.RefreshWindow(true);
}

// Stores the flag without redrawing. A caller that wants the change seen refreshes the window
// itself, as CSelectionFlagsUndo::Step does through SetShowSelectionOutline.
void SetSelectionEnabled(const TDocumentParts& doc, bool value) {
  doc.State.SelectionEnabled = value ? 1 : 0;
}

void SetShowSelectionOutline(const TDocumentParts& doc, bool value) {
  doc.State.SelectionOutlineShown = value ? 1 : 0;
  doc.Picture.RefreshWindow(true);
}

// ---- the shapes ----------------------------------------------------------------------------

CSelectShapeCommand CSelectShapeCommand::Rect(int32_t layerIndex, const TPoint& corner1,
                                              const TPoint& corner2, uint8_t mode) {
  CSelectShapeCommand command(MaskCode::kSelectRectangle, layerIndex, mode);
  command.corner1_ = corner1;
  command.corner2_ = corner2;
  return command;
}

CSelectShapeCommand CSelectShapeCommand::Ellipse(int32_t layerIndex, uint8_t option,
                                                 const TPoint& corner1, const TPoint& corner2,
                                                 uint8_t mode) {
  CSelectShapeCommand command(MaskCode::kSelectEllipsePlaced, layerIndex, mode);
  command.option_ = option;
  command.corner1_ = corner1;
  command.corner2_ = corner2;
  return command;
}

CSelectShapeCommand CSelectShapeCommand::Polygon(int32_t layerIndex, const TPoint* points,
                                                 int32_t count, uint8_t mode) {
  // The command keeps the caller's pointer and does not copy the points, so the array has to
  // outlive every later Run and ToPacket. Only FromPacket gives the command points of its own.
  CSelectShapeCommand command(MaskCode::kSelectPolygon, layerIndex, mode);
  command.points_ = points;
  command.count_ = count;
  return command;
}

std::unique_ptr<IDocumentCommand> CSelectShapeCommand::FromPacket(std::span<const uint8_t> bytes,
                                                                  MaskCode code) {
  std::unique_ptr<CSelectShapeCommand> command;
  if (code == MaskCode::kSelectPolygon) {
    SSelectPolygonPacket p;
    if (!PacketDecoded(bytes, p)) return nullptr;
    // Built without points first. points_ is aimed at ownPoints_ only once the command is in its
    // final place on the heap; a copy made after that would still point into the first command's
    // vector.
    command.reset(new CSelectShapeCommand(Polygon(p.layer, nullptr, 0, p.combine)));
    command->ownPoints_ = p.points.ToVector();
    command->points_ = command->ownPoints_.data();
    command->count_ = int32_t(command->ownPoints_.size());
    // The packet's mask position is left unchecked, because Run works on whichever mask is current
    // when it plays.
    return CheckedAgainst(p.layer, std::nullopt, std::move(command));
  }
  SSelectShapePacket p;
  if (!PacketDecoded(bytes, p)) return nullptr;
  command.reset(new CSelectShapeCommand(code == MaskCode::kSelectRectangle
                                            ? Rect(p.layer, p.origin, p.extent, p.combine)
                                            : Ellipse(p.layer, 1, p.origin, p.extent, p.combine)));
  return CheckedAgainst(p.layer, std::nullopt, std::move(command));
}

bool CSelectShapeCommand::ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                                   TCommandPacket& packet) const {
  const auto layer = static_cast<uint16_t>(layerIndex_);
  const auto mask = static_cast<uint16_t>(doc.State.CurrentMaskIndex());
  if (code_ == MaskCode::kSelectPolygon) {
    // The packet counts its points in 16 bits, so more than 65535 cannot be written. A missing
    // array is accepted here only with a count of 0; Run itself asks for at least three points.
    if (count_ < 0 || count_ > 0xFFFF || (count_ > 0 && !points_)) return false;
    const std::vector<uint8_t> points = PointListBytes(points_, count_);
    SSelectPolygonPacket p;
    p.layer = layer;
    p.mask = mask;
    p.combine = mode_;
    p.points.bytes = points;
    packet = TCommandPacket::Of(code_, p);
    return true;
  }
  SSelectShapePacket p;
  p.layer = layer;
  p.mask = mask;
  p.combine = mode_;
  // Both corners are stored as they are: despite the field's name, extent is the second corner and
  // not a size. FromPacket hands the two fields back as corners in the same order.
  p.origin = corner1_;
  p.extent = corner2_;
  packet = TCommandPacket::Of(code_, p);
  return true;
}

// Fills the shape into the channel and gives the rows it filled.
int32_t CSelectShapeCommand::FillShape(const TDocumentParts& doc, TStroke& stroke,
                                       TChannel& channel, TRectXYWH& bounds) const {
  // Each case sets up its own filler and returns 0 when the filler refuses the shape, which Run
  // treats as a failed change. The default case is the ellipse, the one code besides these two
  // that the factories use.
  switch (code_) {
    case MaskCode::kSelectRectangle: {
      CFillMngr filler(&doc.Paint, stroke);
      if (!filler.SetRect(ToFloat(corner1_), ToFloat(corner2_))) return 0;
      return FillSelectionShape(filler, channel, bounds);
    }
    case MaskCode::kSelectPolygon: {
      std::vector<TFloatPoint> corners(static_cast<size_t>(count_));
      for (int32_t i = 0; i < count_; ++i) corners[size_t(i)] = ToFloat(points_[i]);
      CPolygonFiller filler(&doc.Paint, stroke);
      if (!filler.SetPoints(corners.data(), count_)) return 0;
      return FillSelectionShape(filler, channel, bounds);
    }
    default: {
      CEllipseFiller filler(&doc.Paint, option_ != 0, stroke);
      if (!filler.SetRect(ToFloat(corner1_), ToFloat(corner2_))) return 0;
      return FillSelectionShape(filler, channel, bounds);
    }
  }
}

bool CSelectShapeCommand::Run(const TDocumentParts& doc, const TCommandContext& context) {
  TFlowImage* flow = context.Flow;
  const bool record = context.Record;
  // Fewer than three corners enclose no area. This is checked before the document is touched, and
  // it also keeps a negative count away from the vector sized in FillShape.
  if (code_ == MaskCode::kSelectPolygon && (!points_ || count_ < 3)) return false;
  // Its packet has no room for the option: the player fills with option 1,
  // so a recorded ellipse is that one.
  if (record) option_ = 1;
  CLayerData* layer = doc.State.LayerAt(layerIndex_);
  // The mode can come straight from a packet, so values beyond the last combine mode are refused
  // here, before ApplySelection sees them.
  if (!layer || !layer->Pixels || !flow || mode_ > kCombineIntersect) return false;
  const int32_t maskIndex = doc.State.CurrentMaskIndex();
  if (!doc.Masks().IsValidIndex(maskIndex)) return false;
  // The shape is filled into this flow image's channel, so the image has to be loaded for the
  // layer first. A failure here leaves before any record or undo step exists.
  if (doc.Work.LoadFlowImage(*flow, layerIndex_, false) == TFlowLoad::kFailed) return false;
  // The shape is filled for this document, not for whichever painted last.
  if (doc.Paint.DrawingContext().Document() != &doc.Paint)
    doc.Paint.DrawingContext().SetDocument(&doc.Paint);
  // The document window's stroke, or one with the defaults when there is
  // none (a document without a tool window).
  std::optional<TStroke> own;
  TStroke* stroke = doc.Session.CurrentStroke();
  // own is declared at function level because Apply uses the pointer later, from inside
  // RunRecorded; a narrower scope would leave it dangling.
  if (!stroke) stroke = &own.emplace(doc.Paint.PlaybackVersion());
  stroke->SetAlphaLayers(doc.State.UsesAlphaLayers());
  const int32_t before = doc.State.CurrentMaskIndex();
  TRectXYWH bounds{};
  // ApplySelection puts the replaced mask here and the undo record takes it from here. The
  // callbacks hold it by reference, so it has to live until RunRecorded has returned.
  std::unique_ptr<CMaskData> old;
  TRecordedCommand run;
  run.Changes = Changes();
  run.Record = RecordsPacket(*this, doc, context);
  run.Apply = [&] {
    ScopedWaitCursor wait;
    // Destructors run in reverse order: the channel is cleared first, then the opacity comes back,
    // and the wait cursor goes last. This holds for a refused fill as well as a successful one.
    TFullOpacity opacity(*stroke);
    flow->ClearChannel();
    // The work channel is left clear however the change ends (the runner
    // refuses it when it runs out of memory).
    struct TClearChannel {
      TFlowImage& flow;
      ~TClearChannel() { flow.ClearChannel(); }
    } clear{*flow};
    const int32_t rows = FillShape(doc, *stroke, flow->Channel, bounds);
    // A shape that fills no rows ends the change here: ApplySelection is not called and the
    // current mask stays as it was.
    return rows > 0 &&
           doc.Masks().ApplySelection(maskIndex, flow->Channel, mode_, old,
                                      {layer->WindowX, layer->WindowY}, layer->BlockSize());
  };
  // The undo step has to be made after Apply, since the previous mask content reaches old only
  // during the change.
  UndoMaskContentAfterApply(doc, run, layerIndex_, maskIndex, before, old);
  if (!doc.History.RunRecorded(record, run)) return false;
  // Switched on only after success, so a refused shape leaves the user's flags alone. A selection
  // that was hidden or disabled shows and takes effect again once it has been changed.
  doc.State.SelectionEnabled = doc.State.SelectionOutlineShown = 1;
  TRectLTRB rect;
  // bounds was filled in by FillShape during Apply, so it means something only after RunRecorded
  // has succeeded.
  XYWHToLTRB(bounds, rect);
  doc.Work.CommitLayerRect(*flow, layerIndex_, rect, false);
  FinishMaskChange(doc, maskIndex);
  return true;
}

// ---- all, cancel, invert ----------------------------------------------------------------------

std::unique_ptr<IDocumentCommand> CSelectAllCommand::FromPacket(std::span<const uint8_t> bytes) {
  return FromSelectionPacket(bytes, MaskCode::kSelectAll, [](const TMaskPacket& p) {
    return std::make_unique<CSelectAllCommand>(p.layer);
  });
}

bool CSelectAllCommand::ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                                 TCommandPacket& packet) const {
  packet = MaskPacket(MaskCode::kSelectAll, layerIndex_, doc.State.CurrentMaskIndex());
  return true;
}

bool CSelectAllCommand::Run(const TDocumentParts& doc, const TCommandContext& context) {
  TFlowImage* flow = context.Flow;
  const bool record = context.Record;
  CLayerData* layer = doc.State.LayerAt(layerIndex_);
  const int32_t maskIndex = doc.State.CurrentMaskIndex();
  // All requirements are checked together before the flow image is loaded. Unlike the cancel and
  // invert commands, this one needs no existing selection, only a valid current mask position.
  if (!layer || !layer->Pixels || !flow || !doc.Masks().IsValidIndex(maskIndex)) return false;
  if (doc.Work.LoadFlowImage(*flow, layerIndex_, false) == TFlowLoad::kFailed) return false;
  const TRasterSize block = layer->BlockSize();
  std::unique_ptr<CMaskData> old;
  TRecordedCommand run;
  run.Changes = Changes();
  run.Record = RecordsPacket(*this, doc, context);
  run.Apply = [&] {
    ScopedWaitCursor wait;
    // What gets selected is the layer's block, not the whole paper: the channel is filled over the
    // block's size and then placed by the layer's window offset. The replace mode drops whatever
    // the mask held before.
    flow->Channel.FillRect({0, 0, block.Width, block.Height}, 255);
    const bool ok = doc.Masks().ApplySelection(maskIndex, flow->Channel, kCombineReplace, old,
                                               {layer->WindowX, layer->WindowY}, block);
    // The result is kept in ok so that the work channel is emptied whether or not the mask took
    // the selection. Left filled, it would carry the 255s into the next use of the flow image.
    flow->ClearChannel();
    return ok;
  };
  UndoMaskContentAfterApply(doc, run, layerIndex_, maskIndex, maskIndex, old);
  if (!doc.History.RunRecorded(record, run)) return false;
  doc.State.SelectionEnabled = doc.State.SelectionOutlineShown = 1;
  FinishMaskChange(doc, maskIndex);
  return true;
}

std::unique_ptr<IDocumentCommand> CCancelSelectionCommand::FromPacket(
    std::span<const uint8_t> bytes) {
  return FromSelectionPacket(bytes, MaskCode::kCancelSelection, [](const TMaskPacket& p) {
    return std::make_unique<CCancelSelectionCommand>(p.layer);
  });
}

bool CCancelSelectionCommand::ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                                       TCommandPacket& packet) const {
  packet = MaskPacket(MaskCode::kCancelSelection, layerIndex_, doc.State.CurrentMaskIndex());
  return true;
}

bool CCancelSelectionCommand::Run(const TDocumentParts& doc, const TCommandContext& context) {
  const bool record = context.Record;
  if (!doc.State.HasSelection()) return false;
  const int32_t maskIndex = doc.State.CurrentMaskIndex();
  std::unique_ptr<CMaskData> old;
  // Two flags tell three outcomes apart. Neither is set when the record refused the step and Apply
  // never ran; tried alone means the mask could not be cleared; both mean the selection is gone.
  // RunRecorded's result alone could not separate the first two.
  bool tried = false, cleared = false;
  TRecordedCommand run;
  run.Changes = Changes();
  run.Record = RecordsPacket(*this, doc, context);
  run.Apply = [&] {
    tried = true;
    cleared = doc.Masks().ClearMask(maskIndex, old);
    return cleared;
  };
  UndoMaskContentAfterApply(doc, run, layerIndex_, maskIndex, maskIndex, old);
  // The undo record names a layer, so an index the document lacks turns recording off instead of
  // refusing the cancel.
  const bool ok = doc.History.RunRecorded(record && doc.State.IsValidLayerIndex(layerIndex_), run);
  // Played back, or when the mask could not be replaced, the history no
  // longer describes the masks. (A step the record refused changed
  // nothing.)
  if ((tried && !cleared) || (!record && cleared)) doc.History.DiscardUndoHistory();
  // The outline and the windows are brought up to date whatever the outcome, and ok still tells
  // the caller how it went.
  doc.Masks().ClearOutline();
  doc.Picture.RefreshWindow(true);
  doc.Picture.RefreshMaskList(maskIndex);
  return ok;
}

std::unique_ptr<IDocumentCommand> CInvertSelectionCommand::FromPacket(
    std::span<const uint8_t> bytes) {
  return FromSelectionPacket(bytes, MaskCode::kInvertSelection, [](const TMaskPacket& p) {
    return std::make_unique<CInvertSelectionCommand>(p.layer);
  });
}

bool CInvertSelectionCommand::ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                                       TCommandPacket& packet) const {
  packet = MaskPacket(MaskCode::kInvertSelection, layerIndex_, doc.State.CurrentMaskIndex());
  return true;
}

bool CInvertSelectionCommand::Run(const TDocumentParts& doc, const TCommandContext& context) {
  const bool record = context.Record;
  // Inverting needs a selection to start from. The layer index is checked too, because
  // RegisterUndo below dereferences that layer.
  if (!doc.State.HasSelection() || !doc.State.IsValidLayerIndex(layerIndex_)) return false;
  const int32_t maskIndex = doc.State.CurrentMaskIndex();
  std::unique_ptr<CMaskData> old;
  TRecordedCommand run;
  run.Changes = Changes();
  run.Record = RecordsPacket(*this, doc, context);
  run.Apply = [&] {
    ScopedWaitCursor wait;
    // Leaves old empty when the mask was inverted in place and fills it when the mask was
    // replaced. RegisterUndo and Revert both choose their way by that.
    return doc.Masks().InvertMask(maskIndex, old);
  };
  // Which kind of undo record fits is known only once InvertMask has run, so registration has to
  // wait for it.
  run.RegisterAfterApply = true;
  run.RegisterUndo = [&] {
    const CLayerData& layer = *doc.State.LayerAt(layerIndex_);
    // Read after the change, so it is the serial of the mask now at the position, the one a later
    // undo will look for.
    const int32_t serial = doc.State.MaskAt(maskIndex)->SerialId();
    // An inversion done in place undoes itself when repeated, so the record needs only the
    // position and serial and no copy of the pixels.
    if (!old)
      return RegisterRecord(doc, std::make_unique<CInvertMaskUndo>(layer, maskIndex, serial));
    // The record takes over the old mask. If registration is refused, the last callback moves the
    // mask back into old, so that Revert still has something to restore.
    return RegisterRecord(doc,
                          std::make_unique<CMaskContentUndo>(ukMaskContent, layer, maskIndex,
                                                             serial, maskIndex, std::move(old)),
                          [&](CMaskContentUndo& record) { old = std::move(record.Mask); });
  };
  // Mirrors the two outcomes of Apply: a replaced mask is put back, and one inverted in place is
  // inverted once more.
  run.Revert = [&] {
    if (old)
      doc.Masks().ReplaceMask(maskIndex, std::move(old));
    else
      doc.Masks().InvertInPlace(maskIndex);
  };
  if (!doc.History.RunRecorded(record, run)) return false;
  doc.Masks().UpdateCurrentThumbnail();
  FinishMaskChange(doc, maskIndex);
  return true;
}

// ---- the flags ------------------------------------------------------------------------------

std::unique_ptr<IDocumentCommand> CSelectionFlagCommand::FromPacket(std::span<const uint8_t> bytes,
                                                                    MaskCode code) {
  // The new flag pair (selection use × 65536 + outline) in the first value.
  return FromSelectionPacket(bytes, code, [code](const TMaskPacket& p) {
    // Only the half that belongs to the command's own flag is used. A kSelectionUse packet with
    // 65536 turns the use on, and the outline half is ignored; a kSelectionOutline packet looks at
    // the low 16 bits alone.
    std::unique_ptr<CSelectionFlagCommand> command(new CSelectionFlagCommand(
        code == MaskCode::kSelectionUse ? Use((p.value1 >> 16) != 0)
                                        : Outline((p.value1 & 0xFFFF) != 0)));
    // A replayed command is not recorded again by Run. Both recorded pairs are kept as they came,
    // so that ToPacket writes the same values back whatever the document's flags are by then.
    command->replayed_ = true;
    command->recordedNew_ = p.value1;
    command->recordedOld_ = p.value2;
    return command;
  });
}

// Works out the flags before and after without changing the state. Without a current mask the flag
// keeps its value, so both pairs are equal. Example: turning the use on while only the outline is
// shown gives an old pair of 1 and a new pair of 65537.
void CSelectionFlagCommand::Pairs(const TPaperState& state, uint8_t& enabled, uint8_t& outline,
                                  int32_t& newPair, int32_t& oldPair) const {
  const bool hasMask = state.HasCurrentMask();
  oldPair = FlagPair(state.SelectionEnabled, state.SelectionOutlineShown);
  enabled =
      useFlag_ ? (hasMask ? uint8_t(value_) : state.SelectionEnabled) : state.SelectionEnabled;
  outline = useFlag_ ? state.SelectionOutlineShown
                     : (hasMask ? uint8_t(value_) : state.SelectionOutlineShown);
  newPair = FlagPair(enabled, outline);
}

bool CSelectionFlagCommand::ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                                     TCommandPacket& packet) const {
  uint8_t enabled = 0, outline = 0;
  int32_t newPair = 0, oldPair = 0;
  Pairs(doc, enabled, outline, newPair, oldPair);
  packet = MaskPacket(useFlag_ ? MaskCode::kSelectionUse : MaskCode::kSelectionOutline,
                      doc.State.CurrentLayerIndex(), doc.State.CurrentMaskIndex(),
                      replayed_ ? recordedNew_ : uint32_t(newPair),
                      replayed_ ? recordedOld_ : uint32_t(oldPair));
  return true;
}

bool CSelectionFlagCommand::Run(const TDocumentParts& doc, const TCommandContext& context) {
  const bool record = context.Record && !replayed_;
  const int32_t layerIndex = doc.State.CurrentLayerIndex();
  uint8_t enabled = 0, outline = 0;
  int32_t newPair = 0, oldPair = 0;
  // Has to be read before Apply: afterwards oldPair would already describe the new flags, and the
  // undo step would lead nowhere.
  Pairs(doc, enabled, outline, newPair, oldPair);
  TRecordedCommand run;
  run.Changes = Changes();
  run.Record = RecordsPacket(*this, doc, context);
  run.RegisterUndo = [&] {
    // The dereference needs a valid layer index; the first argument to RunRecorded below asks for
    // recording only when there is one.
    return RegisterRecord(doc, std::make_unique<CSelectionFlagsUndo>(*doc.State.LayerAt(layerIndex),
                                                                     oldPair, newPair));
  };
  run.Apply = [&] {
    doc.State.SelectionEnabled = enabled;
    doc.State.SelectionOutlineShown = outline;
    return true;
  };
  // The result is not looked at, because the return value below is taken from the document's flags
  // and so shows what really took effect.
  doc.History.RunRecorded(record && doc.State.IsValidLayerIndex(layerIndex), run);
  if (!useFlag_) doc.Picture.RefreshWindow(true);
  if (replayed_) return true;
  // Returns the flag's resulting state, not success: turning a flag off returns false although it
  // worked. Replay leaves above with true, so that a flag played back as off does not look like a
  // failed command.
  return useFlag_ ? doc.State.SelectionEnabled != 0 : doc.State.SelectionOutlineShown != 0;
}

// ---- moving, growing and shrinking --------------------------------------------------------------

std::unique_ptr<IDocumentCommand> COffsetMaskCommand::FromPacket(std::span<const uint8_t> bytes) {
  return FromSelectionPacket(bytes, MaskCode::kOffset, [](const TMaskPacket& p) {
    // The packet's values are unsigned, and the casts bring negative offsets back. An offset of -3
    // is written by ToPacket as 4294967293 and becomes -3 again here.
    return std::make_unique<COffsetMaskCommand>(TPoint{int32_t(p.value1), int32_t(p.value2)});
  });
}

bool COffsetMaskCommand::ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                                  TCommandPacket& packet) const {
  packet = MaskPacket(MaskCode::kOffset, doc.State.CurrentLayerIndex(),
                      doc.State.CurrentMaskIndex(), uint32_t(offset_.x), uint32_t(offset_.y));
  return true;
}

bool COffsetMaskCommand::Run(const TDocumentParts& doc, const TCommandContext& context) {
  const bool record = context.Record;
  const int32_t maskIndex = doc.State.CurrentMaskIndex(),
                layerIndex = doc.State.CurrentLayerIndex();
  CMaskData* mask = doc.State.MaskAt(maskIndex);
  // A zero offset is refused like a missing mask, so no empty step reaches the record or the undo
  // history.
  if (!CMaskData::HasMask(mask) || (offset_.x == 0 && offset_.y == 0)) return false;
  TRecordedCommand run;
  run.Changes = Changes();
  run.Record = RecordsPacket(*this, doc, context);
  run.RegisterUndo = [&] {
    // A shift loses no pixels, so the undo step needs only the offset and the mask's serial, not a
    // copy of its content.
    return RegisterRecord(
        doc, std::make_unique<CShiftMaskUndo>(*doc.State.LayerAt(layerIndex), maskIndex,
                                              mask->SerialId(), offset_));
  };
  run.Apply = [&] { return ShiftMask(doc, maskIndex, offset_, false); };
  if (!doc.History.RunRecorded(record && doc.State.IsValidLayerIndex(layerIndex), run))
    return false;
  FinishMaskChange(doc, maskIndex);
  return true;
}

std::unique_ptr<IDocumentCommand> CInflateMaskCommand::FromPacket(std::span<const uint8_t> bytes) {
  return FromSelectionPacket(bytes, MaskCode::kInflateOnePixel, [](const TMaskPacket& p) {
    // The inverse of ToPacket: value2 nonzero means grow, and value1 is 0 for in place and 1 for a
    // channel that may be enlarged. Note that the in-place flag is stored inverted.
    return std::make_unique<CInflateMaskCommand>(p.layer, p.mask, p.value2 != 0, p.value1 == 0);
  });
}

bool CInflateMaskCommand::ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                                   TCommandPacket& packet) const {
  packet = MaskPacket(MaskCode::kInflateOnePixel, layerIndex_,
                      maskIndex_ < 0 ? doc.State.CurrentMaskIndex() : maskIndex_, inPlace_ ? 0 : 1,
                      grow_ ? 1 : 0);
  return true;
}

bool CInflateMaskCommand::Run(const TDocumentParts& doc, const TCommandContext& context) {
  const bool record = context.Record;
  const int32_t maskIndex = maskIndex_ < 0 ? doc.State.CurrentMaskIndex() : maskIndex_;
  const CMaskData* mask = doc.State.MaskAt(maskIndex);
  // The in-place form works only on the current mask; naming another one is refused.
  if (!CMaskData::HasMask(mask) || (inPlace_ && maskIndex != doc.State.CurrentMaskIndex()))
    return false;
  ScopedWaitCursor wait;
  const CBlockVCH& channel = *mask->Channel;
  TRectLTRB content;
  // A mask without content has nothing to grow or shrink, so the command ends here without a
  // record and without reporting a memory error.
  if (!channel.GetContentBounds(content)) return false;
  const int32_t w = channel.Width(), h = channel.Height();
  // The sides the content touches: there the channel grows by a pixel, so
  // that growing has room and shrinking meets the 0 beyond the content.
  const bool left = !inPlace_ && content.l == 0, top = !inPlace_ && content.t == 0;
  const bool right = !inPlace_ && content.r == w, bottom = !inPlace_ && content.b == h;
  // Each touched side adds one pixel. A 100 by 80 channel with content reaching its left and right
  // edges but neither top nor bottom becomes 102 by 80. The sums are made in 64 bits so that they
  // cannot overflow before the limit is checked.
  const int64_t newW = int64_t{w} + left + right, newH = int64_t{h} + top + bottom;
  if (newW > kMaxTiledImageSide || newH > kMaxTiledImageSide) return false;
  std::unique_ptr<CMaskData> made;
  const int32_t before = doc.State.CurrentMaskIndex();
  TRecordedCommand run;
  run.Changes = Changes();
  // The grown or shrunk mask is made whole before anything is recorded.
  run.Prepare = [&] {
    made = std::make_unique<CMaskData>(maskIndex, int32_t(newW), int32_t(newH), mask->ThumbEdge);
    if (!made->HasMask()) {
      ReportOutOfMemory();
      return false;
    }
    bool ok;
    if (left || top || right || bottom) {
      // The content is first copied into a channel of the new size, moved one pixel in where a
      // left or top column or row was added. Source and result then have the same size and the
      // same coordinates.
      CBlockVCH enlarged{static_cast<int32_t>(newW), static_cast<int32_t>(newH)};
      ok = enlarged.IsValid() && enlarged.CopyFrom(channel, left ? 1 : 0, top ? 1 : 0);
      if (ok)
        ok = grow_ ? made->Channel->DilateGrownFrom(enlarged) : made->Channel->ErodeFrom(enlarged);
    } else if (grow_) {
      ok = inPlace_ ? made->Channel->DilateUsedFrom(channel)
                    : made->Channel->DilateGrownFrom(channel);
    } else {
      ok = made->Channel->ErodeFrom(channel);
    }
    if (!ok) {
      ReportOutOfMemory();
      return false;
    }
    made->Channel->CompactTiles();
    made->Name = mask->Name;
    // Where the content moved by one pixel inside the channel, the offset grows by one to hold it
    // still on the paper. Channel x 0 with offset 5 and channel x 1 with offset 6 are the same
    // place. Additions on the right or bottom need no correction.
    made->OffsetX = mask->OffsetX + (left ? 1 : 0);
    made->OffsetY = mask->OffsetY + (top ? 1 : 0);
    doc.Masks().UpdateThumbnail(made.get());
    return true;
  };
  run.Record = RecordsPacket(*this, doc, context);
  // After the swap made holds the previous mask and the document the new one. The undo record
  // therefore takes made as the old content, and Revert undoes the change by the very same call.
  run.Apply = [&] { return doc.Masks().SwapMaskObject(maskIndex, made); };
  run.RegisterAfterApply = true;
  run.RegisterUndo = [&] {
    // The serial is looked up after the swap, so it belongs to the new mask. A refused
    // registration moves the previous mask back into made, where Revert expects it.
    return RegisterRecord(doc,
                          std::make_unique<CMaskContentUndo>(
                              ukMaskContent, *doc.State.LayerAt(layerIndex_), maskIndex,
                              MaskSerialAt(doc, maskIndex), before, std::move(made)),
                          [&](CMaskContentUndo& record) { made = std::move(record.Mask); });
  };
  run.Revert = [&] { doc.Masks().SwapMaskObject(maskIndex, made); };
  if (!doc.History.RunRecorded(record && doc.State.IsValidLayerIndex(layerIndex_), run))
    return false;
  SetSelectionFlags(doc, true, true);
  doc.Picture.RefreshMaskList(maskIndex);
  if (doc.Session.Observer()) doc.Session.Observer()->RefreshMaskPanel();
  return true;
}

std::unique_ptr<IDocumentCommand> CResizeMaskCommand::FromPacket(std::span<const uint8_t> bytes,
                                                                 MaskCode code) {
  return FromSelectionPacket(bytes, code, [code](const TMaskPacket& p) {
    // value2 carries the option in its high word and the extent in its low word, matching
    // ResizeMaskPacket. Run checks the extent's range, since any 16-bit number can arrive here.
    return std::make_unique<CResizeMaskCommand>(p.layer, p.mask, uint16_t(p.value2 >> 16),
                                                int32_t(p.value2 & 0xFFFF),
                                                code == MaskCode::kExpand);
  });
}

TCommandPacket ResizeMaskPacket(bool expand, int32_t layerIndex, int32_t maskIndex,
                                uint16_t option, int32_t n) {
  // Option 1 with an extent of 5 packs to 65541, that is 65536 + 5. The mask with 0xFFFF keeps a
  // negative n from spilling into the option's half.
  return MaskPacket(expand ? MaskCode::kExpand : MaskCode::kShrink, layerIndex, maskIndex, 0,
                    uint32_t(option) << 16 | uint32_t(n & 0xFFFF));
}

bool CResizeMaskCommand::ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                                  TCommandPacket& packet) const {
  packet =
      ResizeMaskPacket(expand_, layerIndex_,
                       maskIndex_ < 0 ? doc.State.CurrentMaskIndex() : maskIndex_, option_, n_);
  return true;
}

bool CResizeMaskCommand::Run(const TDocumentParts& doc, const TCommandContext& context) {
  // n_ comes from the dialog (1..32) or from the low word of a recorded
  // value: anything else is refused rather than sized.
  if (n_ < kMaskExtentMin || n_ > kMaskExtentMax) return false;
  const int32_t maskIndex = maskIndex_ < 0 ? doc.State.CurrentMaskIndex() : maskIndex_;
  const CMaskData* mask = doc.State.MaskAt(maskIndex);
  if (!CMaskData::HasMask(mask)) return false;
  ScopedWaitCursor wait;
  TChannel result;
  TPoint offset;
  const bool built = expand_ ? ExpandMaskChannel(result, *mask, n_, offset)
                             : ShrinkMaskChannel(result, *mask, n_, offset);
  // A build can fail for two reasons. A mask that has content must have run out of memory, and
  // that is reported; an empty one simply has nothing to resize and is refused quietly.
  if (!built) {
    TRectLTRB content;
    if (mask->Channel->GetContentBounds(content)) ReportOutOfMemory();
    return false;
  }
  return ApplyMaskChannel(doc, context, Changes(), result, layerIndex_, offset, option_, n_, maskIndex,
                          expand_);
}

// Makes a finished channel the content of a mask, as a recorded and undoable step.
// CResizeMaskCommand::Run calls it with the channel it has built. The caller passes the resize
// parameters along only for the packet; the pixels are taken as given.
bool ApplyMaskChannel(const TDocumentParts& doc, const TCommandContext& context, uint32_t changes,
                      const TChannel& channel, int32_t layerIndex, const TPoint& offset,
                      uint16_t option, int32_t n, int32_t maskIndex, bool expand) {
  const bool record = context.Record;
  if (maskIndex < 0) maskIndex = doc.State.CurrentMaskIndex();
  if (!doc.Masks().IsValidIndex(maskIndex) || !channel.IsValid()) return false;
  const int32_t before = doc.State.CurrentMaskIndex();
  std::unique_ptr<CMaskData> old;
  TRecordedCommand run;
  run.Changes = changes;
  // The packet holds the option and extent but no pixels, so playback builds the channel anew from
  // the mask it finds. maskIndex is already resolved at this point, so the packet names a real
  // position rather than -1.
  run.Record = [&](CEventMngr& events) {
    return RecordStep(events, ResizeMaskPacket(expand, layerIndex, maskIndex, option, n));
  };
  run.Apply = [&] {
    return doc.Masks().ApplySelection(maskIndex, channel, kCombineReplace, old, offset,
                                      {channel.Width, channel.Height});
  };
  UndoMaskContentAfterApply(doc, run, layerIndex, maskIndex, before, old);
  if (!doc.History.RunRecorded(record && doc.State.IsValidLayerIndex(layerIndex), run))
    return false;
  FinishMaskChange(doc, maskIndex);
  SetSelectionFlags(doc, true, true);
  return true;
}

// ---- a layer from the selection, the cut ------------------------------------------------------

std::unique_ptr<IDocumentCommand> CLayerFromSelectionCommand::FromPacket(
    std::span<const uint8_t> bytes, MaskCode code) {
  return FromSelectionPacket(bytes, code, [code](const TMaskPacket& p) {
    if (code == MaskCode::kLayerFromSelection)
      return std::make_unique<CLayerFromSelectionCommand>(p.layer, p.mask, 0, false);
    return std::make_unique<CLayerFromSelectionCommand>(p.layer, p.mask, uint8_t(p.value1),
                                                        p.value2 != 0);
  });
}

bool CLayerFromSelectionCommand::ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                                          TCommandPacket& packet) const {
  const int32_t maskIndex = maskIndex_ < 0 ? doc.State.CurrentMaskIndex() : maskIndex_;
  // (10, 11) has no keep flag and replays as a cut: a copy that keeps its
  // source is recorded in the form that carries the flag.
  if (eraseMode_ == 0 && !keepSource_)
    packet = MaskPacket(MaskCode::kLayerFromSelection, layerIndex_, maskIndex);
  else
    packet = MaskPacket(MaskCode::kLayerFromSelectionEx, layerIndex_, maskIndex, eraseMode_,
                        keepSource_ ? 1 : 0);
  return true;
}

bool CLayerFromSelectionCommand::Run(const TDocumentParts& doc, const TCommandContext& context) {
  TFlowImage* flow = context.Flow;
  const bool record = context.Record;
  const int32_t maskIndex = maskIndex_ < 0 ? doc.State.CurrentMaskIndex() : maskIndex_;
  const CMaskData* mask = doc.State.MaskAt(maskIndex);
  CLayerData* source = doc.State.LayerAt(layerIndex_);
  // A hidden source layer or a switched-off selection refuses the command. The erase mode can come
  // from a packet, and only 0 and 1 are accepted.
  if (!CMaskData::HasMask(mask) || !doc.State.SelectionEnabled || !source || !source->Visible ||
      !source->Pixels || eraseMode_ > 1)
    return false;
  // A mask that misses the block has nothing to take.
  TRectLTRB content, block;
  source->BlockBounds(block);
  if (!mask->ContentBounds(content) || !IntersectLTRB(content, block)) return false;
  ScopedWaitCursor wait;
  // Inserting a layer shifts the positions above it, so the callbacks find both layers by serial
  // and not by index or by the source pointer taken above.
  const int32_t sourceSerial = source->SerialId();
  // The new layer goes directly after its source: from layer 2 it becomes layer 3.
  const int32_t position = layerIndex_ + 1;
  // The source's alpha as it was: the record keeps it, and a cut that
  // fails part-way is taken back from it.
  TGrayBuf alpha;
  TRectXYWH whole = source->Pixels->WholeRect();
  std::unique_ptr<CLayerData> made;
  int32_t madeSerial = -1;
  TRecordedCommand run;
  run.Changes = Changes();
  run.Prepare = [&] {
    // The copy is made only if the alpha could be saved, so a missing made stands for either
    // failure. Room for one more layer is reserved here too, while nothing has been changed yet.
    if (GrayBufFromAlpha(alpha, *source->Pixels, whole)) made = MaskedLayerCopy(*source, *mask);
    if (!made || !doc.Layers().Reserve(1)) {
      ReportOutOfMemory();
      return false;
    }
    // Noted now because Apply moves made into the layer list, after which the pointer no longer
    // leads to the layer.
    madeSerial = made->SerialId();
    return true;
  };
  run.Record = RecordsPacket(*this, doc, context);
  // Takes the new layer out of the list, back into made, and writes the saved alpha into the
  // source. It serves both a cut that fails inside Apply and a Revert after a refused
  // registration, so alpha must still be held here in either case.
  auto takeBack = [&] {
    int32_t at = -1;
    CLayerData* layer = nullptr;
    if (doc.Layers().FindBySerial(madeSerial, at, layer)) made = doc.Layers().ExtractLayer(at);
    if (doc.Layers().FindBySerial(sourceSerial, at, layer))
      AlphaFromGrayBuf(alpha, *layer->Pixels, layer->Pixels->WholeRect());
  };
  run.Apply = [&] {
    // The new layer goes in first: a cut that cannot be done then leaves
    // the source as it was and the new layer is taken out again.
    if (doc.Layers().InsertLayer(position, std::move(made)) < 0) return false;
    doc.Layers().Renumber();
    // Looked up afresh after the insertion instead of relying on the earlier source pointer.
    CLayerData* layer = nullptr;
    int32_t at = -1;
    doc.Layers().FindBySerial(sourceSerial, at, layer);
    // With keepSource_ set the source is left untouched and the command is a plain copy; otherwise
    // the mask is applied to the source's alpha, which makes it a cut.
    if (!keepSource_ && !ApplyMaskToLayerAlpha(*layer, *mask, eraseMode_)) {
      takeBack();
      return false;
    }
    return true;
  };
  run.RegisterAfterApply = true;
  run.RegisterUndo = [&] {
    int32_t at = -1;
    CLayerData* layer = nullptr;
    doc.Layers().FindBySerial(sourceSerial, at, layer);
    // A record that cannot be made throws before it takes the alpha.
    auto undo = std::make_unique<CLayerFromSelectionUndo>(*layer, position, madeSerial);
    undo->Data = std::move(alpha);
    // The record now owns the alpha. If registration is refused, the callback moves it back out,
    // since takeBack restores the source from that buffer.
    return RegisterRecord(doc, std::move(undo),
                          [&](CLayerFromSelectionUndo& record) { alpha = std::move(record.Data); });
  };
  run.Revert = takeBack;
  if (!doc.History.RunRecorded(record, run)) return false;
  int32_t at = -1;
  CLayerData* layer = nullptr;
  // The new layer becomes the current one. The flow image is optional in this command: without one
  // the layer is still selected and redrawn, only not loaded.
  if (doc.Layers().FindBySerial(madeSerial, at, layer)) {
    doc.Work.SelectLayer(flow, at);
    if (flow) doc.Work.LoadFlowImage(*flow, at, true);
    doc.Work.RedrawLayerWhole(at);
  }
  doc.Session.SetModified(true);
  if (doc.Session.Observer()) doc.Session.Observer()->RedrawLayerList();
  return true;
}

std::unique_ptr<IDocumentCommand> CCutSelectionCommand::FromPacket(std::span<const uint8_t> bytes) {
  SLayerValuePacket p;
  if (!PacketDecoded(bytes, p)) return nullptr;
  // The packet's marker for the current mask becomes -1, the form in which Run and ToPacket
  // resolve the current mask themselves.
  const int32_t mask = p.value == evp::kCurrentIndex ? -1 : p.value;
  return CheckedAgainst(p.layer, mask, std::make_unique<CCutSelectionCommand>(p.layer, mask));
}

bool CCutSelectionCommand::ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                                    TCommandPacket& packet) const {
  packet = LayerValuePacket(LayerCode::kCutSelection, layerIndex_,
                            maskIndex_ < 0 ? doc.State.CurrentMaskIndex() : maskIndex_);
  return true;
}

bool CCutSelectionCommand::Run(const TDocumentParts& doc, const TCommandContext& context) {
  TFlowImage* flow = context.Flow;
  const bool record = context.Record;
  const int32_t maskIndex = maskIndex_ < 0 ? doc.State.CurrentMaskIndex() : maskIndex_;
  const CMaskData* mask = doc.State.MaskAt(maskIndex);
  CLayerData* layer = doc.State.LayerAt(layerIndex_);
  // Unlike the layer from a selection, the cut does not ask for the layer to be visible.
  if (!CMaskData::HasMask(mask) || !doc.State.SelectionEnabled || !layer || !layer->Pixels)
    return false;
  // A mask that misses the block has nothing to cut (and nothing to copy).
  TRectLTRB content, block;
  layer->BlockBounds(block);
  if (!mask->ContentBounds(content) || !IntersectLTRB(content, block)) return false;
  ScopedWaitCursor wait;
  TGrayBuf alpha;
  TRectXYWH whole = layer->Pixels->WholeRect();
  TRecordedCommand run;
  run.Changes = Changes();
  // Playback runs with record off and skips the clipboard, so replaying a cut neither overwrites
  // what the user has copied nor fails for want of a clipboard.
  run.Prepare = [&] {
    // The cut's copy goes to the clipboard first; a cut the clipboard
    // cannot take is refused.
    if (record && !(doc.Session.Services().clipboard &&
                    doc.Session.Services().clipboard->CopySelectionToClipboard(
                        doc.State, layerIndex_, maskIndex)))
      return false;
    // The alpha as it was: a cut that cannot have its tiles is taken back.
    if (!GrayBufFromAlpha(alpha, *layer->Pixels, whole)) {
      ReportOutOfMemory();
      return false;
    }
    return true;
  };
  run.Record = RecordsPacket(*this, doc, context);
  // Saves the alpha of the layer's block for the undo step, so it has to run while the alpha is
  // still uncut; RegisterAfterApply therefore stays unset.
  run.RegisterUndo = [&] {
    return doc.History.RegisterLayerRectUndo(layerIndex_, doc.State.LayerBlockLTRB(layerIndex_),
                                             ukAlpha);
  };
  run.Apply = [&] {
    // A failed cut may already have changed part of the alpha, so the whole of it is written back
    // from the copy made in Prepare, and the thumbnail is renewed to match.
    if (ApplyMaskToLayerAlpha(*layer, *mask, 0)) return true;
    AlphaFromGrayBuf(alpha, *layer->Pixels, whole);
    layer->UpdateThumbnail();
    return false;
  };
  if (!doc.History.RunRecorded(record, run)) return false;
  // Reached only after a successful cut. The flow image, if there is one, is loaded again because
  // the layer's alpha has changed underneath it.
  doc.Work.SelectLayer(flow, layerIndex_);
  if (flow) doc.Work.LoadFlowImage(*flow, layerIndex_, true);
  doc.Work.RedrawLayerWhole(layerIndex_);
  doc.Session.SetModified(true);
  return true;
}

// ---- the records -----------------------------------------------------------------------------

CInvertMaskUndo::CInvertMaskUndo(const CLayerData& layer, int32_t position, int32_t serial)
    : CUndoRecord(ukInvertMask, &layer), position_(position), serial_(serial) {
  LayerIndex = layer.Index();
}

// Undo and redo are the same inversion, so the direction is not looked at. The serial check
// refuses the step when another mask has taken the position, which would otherwise be inverted in
// its place.
bool CInvertMaskUndo::Step(const TDocumentParts& doc, int32_t&, TRectXYWH&) {
  CMaskMngr& masks = doc.Masks();
  if (MaskSerialAt(doc, position_) != serial_ || !masks.InvertInPlace(position_)) return false;
  masks.UpdateThumbnail(doc.State.MaskAt(position_));
  return true;
}

CShiftMaskUndo::CShiftMaskUndo(const CLayerData& layer, int32_t position, int32_t serial,
                               TPoint offset)
    : CUndoRecord(ukShiftMask, &layer), position_(position), serial_(serial), offset_(offset) {
  LayerIndex = layer.Index();
}

bool CShiftMaskUndo::Step(const TDocumentParts& doc, int32_t&, TRectXYWH&) {
  CMaskData* mask = doc.State.MaskAt(position_);
  // A position alone could by now belong to a different mask; the serial makes sure the offset
  // goes to the one that was moved.
  if (!mask || mask->SerialId() != serial_) return false;
  // Undo moves the content back (the offset fields grow), redo forward.
  const int32_t sign = Undone != 0 ? -1 : 1;
  // With a move of 10 and an OffsetX of 4, undo gives 14 and the following redo 4 again. The
  // wrapping helpers give a defined result even when recorded offsets are extreme.
  mask->OffsetX = AddWrap(mask->OffsetX, MulWrap(sign, offset_.x));
  mask->OffsetY = AddWrap(mask->OffsetY, MulWrap(sign, offset_.y));
  doc.Picture.RenewMaskThumbnail(*mask);
  return true;
}

// apply_ is the pair the next step will set. It starts as the old flags because the first step is
// an undo.
CSelectionFlagsUndo::CSelectionFlagsUndo(const CLayerData& layer, int32_t before, int32_t after)
    : CUndoRecord(ukSelectionFlags, &layer), apply_(before), other_(after) {
  LayerIndex = layer.Index();
}

bool CSelectionFlagsUndo::Step(const TDocumentParts& doc, int32_t&, TRectXYWH&) {
  SetSelectionEnabled(doc, (apply_ >> 16) != 0);
  SetShowSelectionOutline(doc, (apply_ & 0xFFFF) != 0);
  // Swapping turns the next step into the opposite one without asking for a direction. With 0
  // before and 65537 after, the first step sets 0, the second 65537, and so on.
  std::swap(apply_, other_);
  return true;
}

CLayerFromSelectionUndo::CLayerFromSelectionUndo(const CLayerData& source, int32_t position,
                                                 int32_t madeSerial)
    : CUndoRecord(ukLayerFromSelection, &source), position_(position), madeSerial_(madeSerial) {
  LayerIndex = source.Index();
}

// Defined here, where layer.h makes CLayerData complete, because destroying made_ has to delete a
// layer.
CLayerFromSelectionUndo::~CLayerFromSelectionUndo() = default;

// The layer counts only while this record owns it, that is between an undo and the redo that puts
// it back; the rest of the time it belongs to the document.
int64_t CLayerFromSelectionUndo::HeldBytes() const {
  return made_ ? static_cast<int64_t>(made_->MemoryBytes()) : 0;
}

bool CLayerFromSelectionUndo::Step(const TDocumentParts& doc, int32_t& index, TRectXYWH& rect) {
  CLayerMngr& layers = doc.Layers();
  int32_t source = -1;
  CLayerData* layer = nullptr;
  if (!layers.FindBySerial(LayerSerial, source, layer) || !layer->Pixels || !GrayBufAssigned(Data))
    return false;
  const TRasterSize size = layer->BlockSize();
  // The whole alpha is exchanged, so a buffer of another size than the layer's block cannot be
  // used and the step is refused.
  if (Data.Width != size.Width || Data.Height != size.Height) return false;
  if (Undone == 0) {
    int32_t at = -1;
    CLayerData* made = nullptr;
    // An undo expects the made layer in the document and not in this record; a redo expects the
    // reverse. Anything else means the history and the layers no longer agree.
    if (made_ || !layers.FindBySerial(madeSerial_, at, made)) return false;
    // After the exchange Data holds the cut alpha, ready for the redo. It comes before the
    // extraction, so that a refusal leaves the layer list as it was.
    if (!SwapAlphaWithGrayBuf(Data, *layer->Pixels)) return RefuseStep(doc, false);
    made_ = layers.ExtractLayer(at);
  } else {
    if (!made_ || position_ < 0 || position_ > doc.State.LayerCount()) return false;
    // Room is reserved before the alpha is exchanged: the insertion is the last part of the redo,
    // and a failure there would leave the source cut with no new layer beside it.
    if (!layers.Reserve(1)) return RefuseStep(doc, true);
    if (!SwapAlphaWithGrayBuf(Data, *layer->Pixels)) return RefuseStep(doc, false);
    layers.InsertLayer(position_, std::move(made_));
  }
  layer->UpdateThumbnail();
  // The layer list has just changed, so the source's position and pointer are looked up again
  // before they are used below.
  layers.FindBySerial(LayerSerial, source, layer);
  // An undo leads back to the source layer, a redo to the layer it has put in again. Undone still
  // has its old value here, so it must not be flipped before this line.
  index = Undone == 0 ? source : std::clamp(position_, 0, doc.State.LastLayerIndex());
  rect = LayerBlockRect(*layer);
  Undone ^= 1;
  return true;
}

}  // namespace kp
