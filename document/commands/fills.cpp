// The fills of a layer: the whole block with a colour or the gradation, the
// selection with a colour, the rectangle, polygon and ellipse, and the alpha
// fills; with the steps the fills and the coverage commands share.
#include "document/commands/fills.h"

#include <cmath>
#include <exception>
#include <new>
#include <optional>

#include "document/canvas_math.h"
#include "document/command_report.h"
#include "document/commands/fill_steps.h"
#include "document/commands/layer_list.h"
#include "document/commands/mask_record.h"
#include "document/document_texts.h"
#include "document/flow_image.h"
#include "document/layer.h"
#include "document/layermngr.h"
#include "document/mask.h"
#include "document/maskmngr.h"
#include "document/paper.h"
#include "document/paper_gradation.h"
#include "document/replay_objects.h"
#include "document/undo_kinds.h"
#include "events/command_packet.h"
#include "events/event_mngr.h"
#include "events/packet_codecs_layer.h"
#include "events/packet_codecs_mask.h"
#include "paint/drawing_context.h"
#include "paint/gradation.h"
#include "paint/shapefill.h"
#include "paint/stroke.h"
#include "raster/blockimage.h"
#include "raster/blockvmtc.h"
#include "raster/desktop.h"
#include "raster/host.h"
#include "raster/out_of_memory.h"
#include "raster/texts.h"

namespace kp {

// ---- the steps the fills share -----------------------------------------------------------------

TStrokeFillSettings::TStrokeFillSettings(const TDocumentParts& doc, TStroke& stroke)
    : doc_(doc), stroke_(stroke), colour_(stroke.Color()), gradation_(stroke.UseGradation()) {}

// The values go back before the refresh, because the stroke manager reads them from the stroke:
// refreshed first, it would go on showing the fill's colour. The stroke is held by reference and
// must outlive this object, so a caller declares the optional that may own the stroke ahead of the
// guard.
TStrokeFillSettings::~TStrokeFillSettings() {
  stroke_.SetColor(colour_);
  stroke_.SetUseGradation(gradation_);
  doc_.Session.RefreshStrokeManager();
}

// Saves the current index before changing it; the initialiser list runs before SetCurrent in the
// body. What is kept is an index and not a layer, so the order of the layers must not change while
// the guard lives, or the destructor would make a different layer current.
TFillLayerCurrent::TFillLayerCurrent(CLayerMngr& layers, int32_t layerIndex)
    : layers_(layers), saved_(layers.Current) {
  layers_.SetCurrent(layerIndex);
}

TFillLayerCurrent::~TFillLayerCurrent() { layers_.SetCurrent(saved_); }

// Prepares the painting engine as well as choosing the stroke, so it has to run before a filler is
// made from the result. When there is no current stroke the returned reference points into own,
// which the caller must keep alive for as long as the stroke is used.
TStroke& FillStroke(const TDocumentParts& doc, std::optional<TStroke>& own) {
  // The fill paints this document: its mask, tones and gradation.
  if (doc.Paint.DrawingContext().Document() != &doc.Paint)
    doc.Paint.DrawingContext().SetDocument(&doc.Paint);
  TStroke* stroke = doc.Session.CurrentStroke();
  // emplace builds the stroke inside the caller's optional and replaces whatever it held, so a
  // reference from an earlier call with the same optional is dead after this one.
  if (!stroke) stroke = &own.emplace(doc.Paint.PlaybackVersion());
  // Set on each call, on the user's current stroke too, so that its alpha handling follows this
  // document. Unlike the colour and the gradation use, this setting is not put back afterwards.
  stroke->SetAlphaLayers(doc.State.UsesAlphaLayers());
  return *stroke;
}

namespace {

// Whole pixels as a fill packet carries them.
TPoint WholePixels(const TFloatPoint& p) { return {RoundToInt(p.x), RoundToInt(p.y)}; }

// A replayed fill: the packet's layer is in the document and the work image
// holds it.
bool ReplayedFillReady(const TDocumentParts& doc, const TCommandContext& context,
                       int32_t layerIndex) {
  // The order of the tests matters: the index is checked before it is used to load, and Flow is
  // tested before it is dereferenced. A failed load refuses the replayed command before it touches
  // the stroke or the layer.
  return doc.State.IsValidLayerIndex(layerIndex) && context.Flow &&
         doc.Work.LoadFlowImage(*context.Flow, layerIndex, false) != TFlowLoad::kFailed;
}

// The version of the record that plays (200 without a player).
int32_t RecordVersionOf(const TDocumentParts& doc) {
  // The fallback of 200 lies below the thresholds tested in this file, so without a player the
  // older ellipse takes option 0.
  const IReplayObjects* replay = doc.Session.ReplayObjects();
  return replay ? replay->RecordVersion() : 200;
}

// The fills' shared body: make hands over the filler with its shape set.
bool RunShapeFill(const TDocumentParts& doc, const TCommandContext& context, uint32_t changes,
                  int32_t layerIndex,
                  bool undo, const TFixedFunction<std::unique_ptr<CFillMngr>(TStroke&)>& make,
                  const TFixedFunction<bool(CEventMngr&)>& recordStep) {
  // Runs in two phases. Prepare paints into the work image and settles bounds; the later steps
  // record, register undo and write back using that same bounds, which they capture by reference.
  // record and undo are separate: undo alone registers a step without a packet, record alone
  // writes a packet without undo. A fill with nothing to paint ends in Prepare and returns false
  // with the layer unchanged.
  TFlowImage* flow = context.Flow;
  const bool record = context.Record;
  CLayerData* layer = doc.State.LayerAt(layerIndex);
  if (!layer || !layer->Pixels || !flow) return false;
  // Held until the function returns, so the recording, the undo step and the final commit also see
  // this layer as the current one. Each early return below gives the old current layer back
  // through the destructor.
  const TFillLayerCurrent current(doc.Layers(), layerIndex);
  std::optional<TStroke> own;
  TRectLTRB bounds;
  bool painted = false, noMemory = false;
  // make hands over the filler with its shape set, or refused: for the
  // shape, or for memory its engine could not have.
  const auto paint = [&] {
    TStroke& stroke = FillStroke(doc, own);
    std::unique_ptr<CFillMngr> filler = make(stroke);
    if (!filler) return false;
    // A filler can exist and still be unusable. Only lack of memory is remembered, and it is
    // reported after the allocation guard has ended; a shape the filler refuses just makes the
    // fill return false without a message.
    if (!filler->Prepared()) {
      noMemory = filler->OutOfMemory();
      return false;
    }
    TRectXYWH rect;
    filler->GetBounds(rect);
    XYWHToLTRB(rect, bounds);
    // bounds becomes the part of the shape inside the block, and undo and write-back use nothing
    // larger. On a block 30 wide, a shape from x = -10 with width 50 first becomes -10..40 and
    // then 0..30. A shape wholly outside is refused here, before the work image is loaded.
    if (!ClipLTRBToSize(bounds, layer->BlockSize())) return false;
    if (doc.Work.LoadFlowImage(*flow, layerIndex, false) == TFlowLoad::kFailed) return false;
    const TStrokeLayer target(stroke, layerIndex);
    filler->SetImageTarget();
    // Set before Fill and not after it, because Fill may stop halfway by an exception. The
    // handlers in Prepare then know that the work image may hold half a fill and must be synced
    // from the layer again. Before this point bounds may not be settled and there is nothing to
    // take back.
    painted = true;
    // A result of zero or less counts as a failed fill. The work image is synced here because the
    // lambda returns normally, so neither the out-of-memory branch nor the exception handler in
    // Prepare will do it.
    if (filler->Fill(flow->Image) <= 0) {
      doc.Work.SyncFlowImageRect(*flow, layerIndex, bounds, false);
      return false;
    }
    return true;
  };
  bool prepared = false;
  TRecordedCommand run;
  run.Changes = changes;
  // The fill is painted into the work image before anything is recorded.
  run.Prepare = [&] {
    bool filled = false;
    try {
      // Two results are kept apart: TryAllocate tells whether memory held out, filled whether the
      // fill itself succeeded. A refused shape therefore leaves filled false without an
      // out-of-memory report from this branch.
      if (!TryAllocate([&] { filled = paint(); })) {
        ReportOutOfMemory();
        if (painted) doc.Work.SyncFlowImageRect(*flow, layerIndex, bounds, false);
        return false;
      }
    } catch (const std::exception&) {
      ReportExecException();
      if (painted) doc.Work.SyncFlowImageRect(*flow, layerIndex, bounds, false);
      return false;
    }
    if (noMemory) ReportOutOfMemory();
    // Tells the failure branch after RunRecorded who has to clean up. False means that Prepare
    // itself failed and has already synced what it painted; true means that a later step failed
    // and the finished fill still stands in the work image.
    prepared = filled;
    return filled;
  };
  if (record) run.Record = recordStep;
  if (undo)
    run.RegisterUndo = [&] {
      return doc.History.RegisterLayerRectUndo(layerIndex, bounds, ukFill);
    };
  // This is the first step that touches the layer's own pixels; everything before it worked on the
  // work image. The undo step above depends on that, since it has to take the old pixels from the
  // layer. Moving the write-back earlier would make undo restore the filled picture.
  run.Apply = [&] { return doc.Work.WriteFlowImageRect(*flow, layerIndex, bounds); };
  if (!doc.History.RunRecorded(record || undo, run)) {
    if (prepared) doc.Work.SyncFlowImageRect(*flow, layerIndex, bounds, false);
    return false;
  }
  doc.Session.SetModified(true);
  doc.Work.CommitLayerRect(*flow, layerIndex, bounds, false);
  return true;
}

// Shared by the plain layer fill and the selection fill. The command passed in supplies the change
// flags and the packet, so the same painting is recorded under the caller's own code. The colour
// is lent to the stroke for the length of the call, and keep gives it back on each return.
bool FillBlockWith(const TDocumentParts& doc, const TCommandContext& context, int32_t layerIndex,
                   uint32_t colour, bool undo, const IDocumentCommand& command) {
  TFlowImage* flow = context.Flow;
  const CLayerData* layer = doc.State.LayerAt(layerIndex);
  if (!layer || !layer->Pixels || !flow) return false;
  // Declared ahead of keep on purpose: locals are destroyed in reverse order, so keep's destructor
  // still finds the stroke alive when it writes the old colour back into it.
  std::optional<TStroke> own;
  TStroke& stroke = FillStroke(doc, own);
  const TStrokeFillSettings keep(doc, stroke);
  stroke.SetColor(colour);
  doc.Session.RefreshStrokeManager();
  ScopedWaitCursor wait;
  const TRasterSize size = layer->BlockSize();
  const TPoint corner1{0, 0}, corner2{size.Width, size.Height};
  return RunShapeFill(
      doc, context, command.Changes(), layerIndex, undo,
      [&](TStroke& s) {
        auto filler = std::make_unique<CFillMngr>(&doc.Paint, s);
        filler->SetRect(ToFloat(corner1), ToFloat(corner2));
        return filler;
      },
      RecordsPacket(command, doc, context));
}

// Works without Prepare and without a filler: change edits the layer's pixels directly inside
// Apply, after the undo step has been registered for the whole block under kind. The flow image is
// optional here; when there is one, it is loaded again after the change so that it does not keep
// the old alpha.
bool RunAlphaFill(const TDocumentParts& doc, const TCommandContext& context, uint32_t changes,
                  int32_t layerIndex,
                  uint8_t kind, const TFixedFunction<bool(CEventMngr&)>& recordStep,
                  const TFixedFunction<bool(CLayerData&)>& change) {
  TFlowImage* flow = context.Flow;
  const bool record = context.Record;
  CLayerData* layer = doc.State.LayerAt(layerIndex);
  if (!layer || !layer->Pixels) return false;
  if (flow) doc.Work.LoadFlowImage(*flow, layerIndex, false);
  TRecordedCommand run;
  run.Changes = changes;
  run.Record = recordStep;
  run.RegisterUndo = [&] {
    return doc.History.RegisterLayerRectUndo(layerIndex, doc.State.LayerBlockLTRB(layerIndex),
                                             kind);
  };
  run.Apply = [&] {
    // The result is held while the tiles are compacted, so compaction also follows a change that
    // reports failure; the failure is still passed on to RunRecorded.
    const bool ok = change(*layer);
    layer->Pixels->CompactTiles();
    return ok;
  };
  if (!doc.History.RunRecorded(record, run)) return false;
  doc.Session.SetModified(true);
  if (flow) doc.Work.LoadFlowImage(*flow, layerIndex, true);
  doc.Work.RedrawLayerWhole(layerIndex);
  return true;
}

}  // namespace

// ---- made from their packets -------------------------------------------------------------

std::unique_ptr<IDocumentCommand> CFillLayerCommand::FromPacket(std::span<const uint8_t> bytes) {
  // Replayed fills are built with undo off, so RunShapeFill gets no undo step from them. replayed_
  // makes Run check the layer index and load the work image first, since the index comes from the
  // stream and not from the user's current state.
  SFillPacket p;
  if (!PacketDecoded(bytes, p)) return nullptr;
  auto command = std::make_unique<CFillLayerCommand>(p.layer, p.value, false);
  command->replayed_ = true;
  return command;
}

std::unique_ptr<IDocumentCommand> CFillSelectionCommand::FromPacket(
    std::span<const uint8_t> bytes) {
  SFillPacket p;
  if (!PacketDecoded(bytes, p)) return nullptr;
  auto command = std::make_unique<CFillSelectionCommand>(p.layer, p.value);
  command->replayed_ = true;
  return command;
}

std::unique_ptr<IDocumentCommand> CGradationFillCommand::FromPacket(
    std::span<const uint8_t> bytes) {
  SFillPacket p;
  if (!PacketDecoded(bytes, p)) return nullptr;
  // The packet's points are whole pixels, so turning them into floats loses nothing, and rounding
  // them again in ToPacket gives the same packet. lineOnly is false, because a line without a fill
  // is never written as a packet.
  auto command = std::make_unique<CGradationFillCommand>(
      p.layer, TFloatPoint{float(p.first.x), float(p.first.y)},
      TFloatPoint{float(p.second.x), float(p.second.y)}, false);
  command->replayed_ = true;
  return command;
}

std::unique_ptr<IDocumentCommand> CFillRectCommand::FromPacket(std::span<const uint8_t> bytes) {
  SFillPacket p;
  if (!PacketDecoded(bytes, p)) return nullptr;
  auto command = std::make_unique<CFillRectCommand>(p.layer, p.first, p.second, false);
  command->replayed_ = true;
  return command;
}

std::unique_ptr<IDocumentCommand> CFillPolygonCommand::FromPacket(std::span<const uint8_t> bytes) {
  SPolygonFillPacket p;
  if (!PacketDecoded(bytes, p)) return nullptr;
  // The constructor takes a bare pointer and a count, which suits a live caller that keeps its own
  // points. Here the command has to own them, so the decoded list goes into ownPoints_ and points_
  // is aimed at it. ownPoints_ must not be resized after that, or points_ may dangle.
  auto command = std::make_unique<CFillPolygonCommand>(p.layer, nullptr, 0);
  command->ownPoints_ = p.points.ToVector();
  command->points_ = command->ownPoints_.data();
  command->count_ = int32_t(command->ownPoints_.size());
  command->replayed_ = true;
  return command;
}

std::unique_ptr<IDocumentCommand> CFillEllipseCommand::FromPacket(std::span<const uint8_t> bytes,
                                                                  FillCode code) {
  SFillPacket p;
  if (!PacketDecoded(bytes, p)) return nullptr;
  auto command = std::make_unique<CFillEllipseCommand>(p.layer, 1, p.first, p.second);
  // Both ellipse codes share one packet layout and start with option 1. Only the older code sets
  // this flag, and Run then replaces the option according to the version of the record.
  command->optionByVersion_ = code == FillCode::kEllipse;
  command->replayed_ = true;
  return command;
}

// ---- their packets ---------------------------------------------------------------------------

namespace {
// One packet layout serves all the fills except the polygon. A fill without a colour passes 0 as
// value, and a fill without corners passes empty points. The layer index is narrowed to 16 bits
// here.
TCommandPacket FillPacket(FillCode code, int32_t layerIndex, uint32_t value, const TPoint& first,
                          const TPoint& second) {
  return TCommandPacket::Of(code,
                            SFillPacket{static_cast<uint16_t>(layerIndex), value, first, second});
}
}  // namespace

bool CFillLayerCommand::ToPacket(const TDocumentParts&, const TCommandContext&,
                                 TCommandPacket& packet) const {
  packet = FillPacket(FillCode::kFill, layerIndex_, colour_, {}, {});
  return true;
}

bool CFillSelectionCommand::ToPacket(const TDocumentParts&, const TCommandContext&,
                                     TCommandPacket& packet) const {
  packet = FillPacket(FillCode::kFillPlaced, layerIndex_, colour_, {}, {});
  return true;
}

bool CFillRectCommand::ToPacket(const TDocumentParts&, const TCommandContext&,
                                TCommandPacket& packet) const {
  packet = FillPacket(FillCode::kRectangle, layerIndex_, 0, corner1_, corner2_);
  return true;
}

bool CFillPolygonCommand::ToPacket(const TDocumentParts&, const TCommandContext&,
                                   TCommandPacket& packet) const {
  // The upper limit is 65535 points. A longer list, or a count without a pointer, yields no packet
  // rather than a shortened one. The minimum of three corners is checked in Run and not here.
  if (count_ < 0 || count_ > 0xFFFF || (count_ > 0 && !points_)) return false;
  const std::vector<uint8_t> points = PointListBytes(points_, count_);
  SPolygonFillPacket p;
  p.layer = static_cast<uint16_t>(layerIndex_);
  p.points.bytes = points;
  packet = TCommandPacket::Of(FillCode::kPolygon, p);
  return true;
}

bool CFillEllipseCommand::ToPacket(const TDocumentParts&, const TCommandContext&,
                                   TCommandPacket& packet) const {
  // Recorded, an ellipse is the placed form (option 1); the older form
  // made from its packet gives that packet back.
  packet = FillPacket(optionByVersion_ ? FillCode::kEllipse : FillCode::kEllipsePlaced,
                      layerIndex_, 0, corner1_, corner2_);
  return true;
}

bool CGradationFillCommand::ToPacket(const TDocumentParts&, const TCommandContext&,
                                     TCommandPacket& packet) const {
  // The line alone records nothing. The packet holds whole pixels; the
  // stops last written go before it whenever they changed.
  if (lineOnly_ || !std::isfinite(start_.x) || !std::isfinite(start_.y) ||
      !std::isfinite(end_.x) || !std::isfinite(end_.y))
    return false;
  packet = FillPacket(FillCode::kGradation, layerIndex_, 0, WholePixels(start_), WholePixels(end_));
  packet.WithGradation();
  return true;
}

bool CLayerAlphaCommand::ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                                  TCommandPacket& packet) const {
  switch (kind_) {
    case TAlpha::kFill:
      packet = LayerValuePacket(LayerCode::kFillAlpha, layerIndex_, alpha_);
      return true;
    case TAlpha::kInvert:
      packet = LayerValuePacket(LayerCode::kInvertAlpha, layerIndex_, 0);
      return true;
    case TAlpha::kFromSelection:
      break;
  }
  // A negative index is resolved to the current mask's index before it is written, in the same way
  // as in Run, so the packet names the mask that was used and does not depend on which one is
  // current at replay.
  packet = MaskPacket(MaskCode::kSelectionToLayerAlpha, layerIndex_,
                      maskIndex_ < 0 ? doc.State.CurrentMaskIndex() : maskIndex_);
  return true;
}

// ---- the shapes and the whole block -------------------------------------------------------------

bool CFillLayerCommand::Run(const TDocumentParts& doc, const TCommandContext& context) {
  if (replayed_ && !ReplayedFillReady(doc, context, layerIndex_)) return false;
  return FillBlockWith(doc, context, layerIndex_, colour_, undo_, *this);
}

bool CFillSelectionCommand::Run(const TDocumentParts& doc, const TCommandContext& context) {
  if (replayed_ && !ReplayedFillReady(doc, context, layerIndex_)) return false;
  const int32_t layerIndex = layerIndex_;
  const uint32_t colour = colour_;
  const bool record = context.Record;
  // Tested before the stroke is touched, so a refusal leaves the tone setting as it was. The
  // selection must be both switched on and present; otherwise this command would colour the whole
  // block, as the shape handed to the filler is the full block.
  if (!doc.State.SelectionEnabled || !doc.State.HasSelection()) return false;
  // The selection fill paints plain colour: the stroke's tone use is off
  // meanwhile.
  std::optional<TStroke> own;
  TStroke& stroke = FillStroke(doc, own);
  const bool tone = stroke.UseTone();
  stroke.SetUseTone(false);
  const bool ok = FillBlockWith(doc, context, layerIndex, colour, record, *this);
  stroke.SetUseTone(tone);
  return ok;
}

bool CFillRectCommand::Run(const TDocumentParts& doc, const TCommandContext& context) {
  if (replayed_ && !ReplayedFillReady(doc, context, layerIndex_)) return false;
  const int32_t layerIndex = layerIndex_;
  const TPoint corner1 = corner1_, corner2 = corner2_;
  const bool undo = undo_;
  return RunShapeFill(
      doc, context, Changes(), layerIndex, undo,
      [&](TStroke& stroke) {
        auto filler = std::make_unique<CFillMngr>(&doc.Paint, stroke);
        filler->SetRect(ToFloat(corner1), ToFloat(corner2));
        return filler;
      },
      RecordsPacket(*this, doc, context));
}

bool CFillPolygonCommand::Run(const TDocumentParts& doc, const TCommandContext& context) {
  if (replayed_ && !ReplayedFillReady(doc, context, layerIndex_)) return false;
  const int32_t layerIndex = layerIndex_;
  const TPoint* points = points_;
  const int32_t count = count_;
  const bool record = context.Record;
  // Fewer than three corners enclose no area. The test comes before RunShapeFill, so neither the
  // stroke nor the current layer is touched.
  if (!points || count < 3) return false;
  return RunShapeFill(
      doc, context, Changes(), layerIndex, record,
      [&](TStroke& stroke) {
        std::vector<TFloatPoint> corners(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i) corners[size_t(i)] = ToFloat(points[i]);
        auto filler = std::make_unique<CPolygonFiller>(&doc.Paint, stroke);
        filler->SetPoints(corners.data(), count);
        return std::unique_ptr<CFillMngr>(std::move(filler));
      },
      RecordsPacket(*this, doc, context));
}

bool CFillEllipseCommand::Run(const TDocumentParts& doc, const TCommandContext& context) {
  if (replayed_ && !ReplayedFillReady(doc, context, layerIndex_)) return false;
  const int32_t layerIndex = layerIndex_;
  const TPoint corner1 = corner1_, corner2 = corner2_;
  uint8_t option = option_;
  // The older ellipse's edge follows the whole ellipse only in records above
  // 3.05.
  if (optionByVersion_) option = RecordVersionOf(doc) > 305 ? 1 : 0;
  const bool record = context.Record;
  // Its packet has no room for the option: the player fills with option 1,
  // so a recorded ellipse is that one.
  if (record) option = 1;
  return RunShapeFill(
      doc, context, Changes(), layerIndex, record,
      [&](TStroke& stroke) {
        std::unique_ptr<CFillMngr> filler =
            std::make_unique<CEllipseFiller>(&doc.Paint, option != 0, stroke);
        filler->SetRect(ToFloat(corner1), ToFloat(corner2));
        return filler;
      },
      RecordsPacket(*this, doc, context));
}

bool CGradationFillCommand::Run(const TDocumentParts& doc, const TCommandContext& context) {
  if (replayed_) {
    if (!ReplayedFillReady(doc, context, layerIndex_)) return false;
    // Records below 2.82 and of 2.98 and 2.99 fill from the stroke's second
    // colour to its paint colour, whatever stops they hold.
    IReplayObjects* replay = doc.Session.ReplayObjects();
    const int32_t version = RecordVersionOf(doc);
    // Versions 281, 298 and 299 enter this branch, while 282, 297 and 300 keep the stops they
    // hold. Without a player or its stroke the branch is skipped, although the fallback version
    // 200 would match.
    if (replay && replay->ReplayStroke() && (version < 282 || version == 298 || version == 299)) {
      const TStroke& stroke = *replay->ReplayStroke();
      CColorSlotGroup& slots = replay->ReplaySlots();
      slots.Reset(0);
      // The mask drops the top byte of the stroke's colour so that the stop's kind can take its
      // place. Stop 0 gets the second colour and stop 1 the paint colour. If a stop or the layout
      // is refused, the fill is given up before anything is painted.
      if (!slots.SetStopColor(0, (uint32_t{kStopOwnColor} << 24) | (stroke.SubColor() & 0xFFFFFF),
                              0x10000, 255) ||
          !slots.SetStopColor(1, (uint32_t{kStopOwnColor} << 24) | (stroke.Color() & 0xFFFFFF),
                              0x10000, 255) ||
          !slots.UpdateLayout())
        return false;
    }
  }
  return Fill(doc, context);
}

bool CGradationFillCommand::Fill(const TDocumentParts& doc, const TCommandContext& context) {
  const int32_t layerIndex = layerIndex_;
  const TFloatPoint start = start_, end = end_;
  const bool lineOnly = lineOnly_;
  TFlowImage* flow = context.Flow;
  const bool record = context.Record;
  // NaN and infinity have no whole pixel to round to, so they are refused before WholePixels is
  // called and before the document's gradation line is changed.
  if (!std::isfinite(start.x) || !std::isfinite(start.y) || !std::isfinite(end.x) ||
      !std::isfinite(end.y))
    return false;
  // The packet holds whole pixels: what is recorded is what is drawn.
  TFloatPoint a = start, b = end;
  const TPoint first = WholePixels(start), second = WholePixels(end);
  // With recording on, a start at x = 10.6 is drawn from 11, the value the packet carries, so a
  // replay gives the same picture. Without recording, or for the line alone, the fractions are
  // kept.
  if (record && !lineOnly) {
    a = ToFloat(first);
    b = ToFloat(second);
  }
  doc.State.DocumentGradation().SetGradationLineF(a.x, a.y, b.x, b.y);
  // Setting the line needs neither a layer, a flow image nor a stroke, so the line alone succeeds
  // before any of them is looked at, and it registers no undo.
  if (lineOnly) return true;
  const CLayerData* layer = doc.State.LayerAt(layerIndex);
  if (!layer || !layer->Pixels || !flow) return false;
  std::optional<TStroke> own;
  TStroke& stroke = FillStroke(doc, own);
  const TStrokeFillSettings keep(doc, stroke);
  stroke.SetUseGradation(true);
  doc.Session.RefreshStrokeManager();
  ScopedWaitCursor wait;
  const TRasterSize size = layer->BlockSize();
  const TPoint corner1{0, 0}, corner2{size.Width, size.Height};
  return RunShapeFill(
      doc, context, Changes(), layerIndex, record,
      [&](TStroke& s) {
        auto filler = std::make_unique<CFillMngr>(&doc.Paint, s);
        filler->SetRect(ToFloat(corner1), ToFloat(corner2));
        return filler;
      },
      // A refused gradation (0, 40) refuses the whole step.
      RecordsPacket(*this, doc, context));
}

// ---- the older stream's fill --------------------------------------------------------------

bool FillLayerColor(const TDocumentParts& doc, TFlowImage& flow, int32_t layerIndex,
                    uint32_t colour) {
  // Writes straight into the layer's block without RunRecorded, a filler or a mask, so it leaves
  // no packet and no undo step. The work image is brought up to date by the commit at the end.
  CLayerData* layer = doc.State.LayerAt(layerIndex);
  if (!layer || !layer->Pixels) return false;
  doc.Work.LoadFlowImage(flow, layerIndex, false);
  // The document's own stroke: what a replay uses, never the user's tool.
  const TStroke* stroke = doc.Session.CurrentStroke();
  CBlockVMTC& block = *layer->Pixels;
  // Alpha is kept only when the document uses alpha layers and the current stroke asks for it. In
  // every other case, a missing stroke included, the pixels become opaque: colour 0x00123456 is
  // written as 0xFF123456, and any top byte the colour had is dropped.
  if (doc.State.UsesAlphaLayers() && stroke && stroke->KeepAlpha())
    block.SetColorKeepAlpha(colour);
  else
    block.SetBitsRect(block.WholeRect(), 0xFFFFFFFF, 0xFF000000u | (colour & 0x00FFFFFFu));
  block.CompactTiles();
  doc.Work.CommitLayer(flow, layerIndex, false);
  return true;
}

// ---- alpha fills ------------------------------------------------------------------------------

std::unique_ptr<IDocumentCommand> CLayerAlphaCommand::FromPacket(std::span<const uint8_t> bytes,
                                                                 LayerCode code) {
  SLayerValuePacket p;
  if (!PacketDecoded(bytes, p)) return nullptr;
  // Only the low byte of the value is used, so 300 would become alpha 44. Each code other than
  // kFillAlpha makes the inverting command, which ignores the value. No mask takes part, so only
  // the layer is given to be checked.
  return CheckedAgainst(
      p.layer, std::nullopt,
      std::unique_ptr<IDocumentCommand>(new CLayerAlphaCommand(
          code == LayerCode::kFillAlpha ? Fill(p.layer, uint8_t(p.value)) : Invert(p.layer))));
}

std::unique_ptr<IDocumentCommand> CLayerAlphaCommand::FromMaskPacket(
    std::span<const uint8_t> bytes) {
  TMaskPacket p;
  if (!DecodeMaskPacket(bytes, MaskCode::kSelectionToLayerAlpha, p)) return nullptr;
  return CheckedAgainst(
      p.layer, p.mask,
      std::unique_ptr<IDocumentCommand>(new CLayerAlphaCommand(FromSelection(p.layer, p.mask))));
}

bool CLayerAlphaCommand::Run(const TDocumentParts& doc, const TCommandContext& context) {
  const int32_t layerIndex = layerIndex_;
  switch (kind_) {
    case TAlpha::kFill:
      return RunAlphaFill(doc, context, Changes(), layerIndex, ukAlpha,
                          RecordsPacket(*this, doc, context),
                          [&](CLayerData& layer) { return layer.Pixels->SetAlpha(alpha_); });
    case TAlpha::kInvert:
      // Flipping the eight alpha bits equals 255 minus alpha: 200 (0xC8) becomes 55 (0x37). The
      // colour bits are untouched, and a second run brings the first alpha back.
      return RunAlphaFill(doc, context, Changes(), layerIndex, ukInvertAlpha,
                          RecordsPacket(*this, doc, context),
                          [&](CLayerData& layer) { return layer.Pixels->XorAll(0xFF000000u); });
    case TAlpha::kFromSelection:
      break;
  }
  // The mask is looked up once, before recording starts, so a bad index is refused with no packet,
  // undo step or pixel change. The lambda below uses this same pointer when the change is applied.
  const int32_t maskIndex = maskIndex_ < 0 ? doc.State.CurrentMaskIndex() : maskIndex_;
  const CMaskData* mask = doc.State.MaskAt(maskIndex);
  // A mask index that names no mask is refused; no current mask at all
  // counts as an empty one.
  if (!mask && maskIndex >= 0) return false;
  return RunAlphaFill(doc, context, Changes(), layerIndex, ukAlpha,
                      RecordsPacket(*this, doc, context),
                      [&](CLayerData& layer) {
                        if (!CMaskData::HasMask(mask)) return layer.Pixels->SetAlpha(0);
                        // Alpha 0 first, then the mask's values where it covers the block
                        // (a mask beside the block leaves it all transparent).
                        mask->ToLayerAlpha(layer);
                        return true;
                      });
}

}  // namespace kp
