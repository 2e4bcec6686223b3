// The commands of coverage: the seed fills' sampling, the bucket fill and the
// magic wand, the coverage they paint or select, the committed text and the
// colour range.
#include "document/commands/coverage.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>
#include <optional>

#include "document/canvas_math.h"
#include "document/command_report.h"
#include "document/commands/fill_steps.h"
#include "document/commands/layer_transform.h"
#include "document/commands/mask_record.h"
#include "document/commands/selection.h"
#include "document/document_texts.h"
#include "document/flow_image.h"
#include "document/layer.h"
#include "document/layer_geometry.h"
#include "document/layermngr.h"
#include "document/mask.h"
#include "document/maskmngr.h"
#include "document/paper.h"
#include "document/replay_objects.h"
#include "document/stroke_in_hand.h"
#include "document/undo_kinds.h"
#include "events/command_packet.h"
#include "events/event_mngr.h"
#include "events/packet_block_io.h"
#include "events/pack_codec.h"
#include "events/packet_codecs_pixels.h"
#include "events/packet_codecs_state.h"
#include "paint/drawing_context.h"
#include "paint/seedfill.h"
#include "paint/stroke.h"
#include "raster/blockimage.h"
#include "raster/blockvmtc.h"
#include "raster/channeldraw.h"
#include "raster/desktop.h"
#include "raster/graybuf.h"
#include "raster/memory.h"
#include "raster/host.h"
#include "raster/out_of_memory.h"
#include "raster/prompter.h"
#include "raster/texts.h"

namespace kp {

// What a coverage packet carries: its layer and mask, the coverage's rect
// and packed bytes, the options and the seed (the placed forms: the seed,
// the offset and the size of the area).
struct TCoveragePacket {
  int32_t layer = 0, mask = -1;
  TRectXYWH rect{};
  uint32_t unpacked = 0;
  std::vector<uint8_t> packed;
  bool antiAlias = false;
  uint8_t combine = 0;
  bool placed = false;
  TPoint seed{}, offset{};
  TRasterSize size{};
  // What the packet carries beside (not used on replay): the coverage
  // kind byte, the tool's settings, the layer's block (the seeded form).
  uint8_t kind = 0, toolOption = 0;
  uint16_t toolValue = 0;
  TRasterSize block{};

  // From the packet's bytes; false for bytes its codec refuses.
  bool Decode(std::span<const uint8_t> bytes, bool placedForm);
  // The coverage a channel holds: its non-zero rect, packed. False for an
  // empty channel or a rect whose sizes do not fit the packet.
  bool Pack(const TChannel& channel);
  // The packet (13, code) of these values and the packed coverage.
  TCommandPacket Encode(CoverageCode code) const;
  // The coverage unpacked, after its layer and mask and its rect were
  // checked against the document: the rect lies on the layer's block or on
  // the canvas, or within the bounds of every layer (the composite of the
  // fills on the visible layers). limit receives that extent.
  GuardedPtr<uint8_t> Unpack(const TDocumentParts& doc, TRasterSize& limit) const;
  // Unpacked and laid into the work image's channel at its rect, over the
  // packet's layer: the command then takes it from there. The placed forms
  // make their mask or layer of the area they name, cut to the channel: the
  // channel spans that area as it did when the step was painted (the
  // composite's), not only the coverage's rect.
  bool LayIntoChannel(const TDocumentParts& doc, const TCommandContext& context) const;
};

bool TCoveragePacket::Decode(std::span<const uint8_t> bytes, bool placedForm) {
  const TCoverageData* data;
  const TCoverageFields* options;
  SCoveragePacket seeded;
  SCoverageExPacket ex;
  placed = placedForm;
  if (placed) {
    if (!PacketDecoded(bytes, ex)) return false;
    layer = ex.layer;
    mask = ex.mask == evp::kCurrentIndex ? -1 : int32_t(ex.mask);
    seed = ex.a;
    offset = ex.b;
    size = {ex.c.x, ex.c.y};
    data = &ex.coverage;
    options = &ex.options;
  } else {
    if (!PacketDecoded(bytes, seeded)) return false;
    layer = seeded.layer;
    mask = seeded.mask == evp::kCurrentIndex ? -1 : int32_t(seeded.mask);
    seed = seeded.seed;
    data = &seeded.coverage;
    options = &seeded.options;
  }
  if (!placed) block = {seeded.blockWidth, seeded.blockHeight};
  rect = {data->left, data->top, data->width, data->height};
  unpacked = data->unpacked;
  const std::span<const uint8_t> bytesPacked = data->Packed();
  packed.assign(bytesPacked.begin(), bytesPacked.end());
  antiAlias = options->optionFlag != 0;
  combine = options->combine;
  kind = options->kind;
  toolOption = options->toolOption;
  toolValue = options->toolValue;
  return true;
}

bool TCoveragePacket::Pack(const TChannel& channel) {
  // Only the channel's non-zero rectangle is recorded; an empty channel
  // records nothing.
  TRectLTRB bounds;
  if (!channel.IsValid() || !channel.GetContentBounds(bounds)) return false;
  rect = {bounds.l, bounds.t, bounds.r - bounds.l, bounds.b - bounds.t};
  const uint64_t bytes = uint64_t(uint32_t(rect.w)) * uint32_t(rect.h);
  // The unpacked size is a dword of the block; the packed bytes must fit the
  // record, which a 32-bit position addresses.
  if (rect.w <= 0 || rect.h <= 0 || bytes > UINT32_MAX) return false;
  TGrayBuf rows;  // rows from the top, whichever way the channel stores them
  TRectXYWH r = rect;
  if (!GrayBufCopyFromChannel(rows, channel, r) || r.w != rect.w || r.h != rect.h) return false;
  GuardedPtr<uint8_t> buffer = GuardedAllocArray<uint8_t>(65536);
  uint32_t bufferSize = buffer ? 65536 : 0;
  const uint32_t length =
      PackToMemory(rows.Data, static_cast<uint32_t>(bytes), buffer, bufferSize);
  if (length == 0 || EvenLength(length) > bufferSize) return false;
  unpacked = static_cast<uint32_t>(bytes);
  packed.assign(buffer.get(), buffer.get() + length);
  return true;
}

TCommandPacket TCoveragePacket::Encode(CoverageCode code) const {
  const auto layerWord = static_cast<uint16_t>(layer), maskWord = static_cast<uint16_t>(mask);
  const TCoverageFields fields{kind, combine, toolOption, uint8_t(antiAlias ? 1 : 0), toolValue};
  // The payload: the packed bytes and the pad byte of an odd length.
  std::vector<uint8_t> payload(EvenLength(packed.size()), 0);
  std::copy(packed.begin(), packed.end(), payload.begin());
  auto put = [&](TCoverageData& data) {
    data.left = rect.x;
    data.top = rect.y;
    data.width = rect.w;
    data.height = rect.h;
    data.unpacked = unpacked;
    data.packed = static_cast<uint32_t>(packed.size());
    data.payload = payload;
  };
  if (placed) {
    SCoverageExPacket p;
    p.layer = layerWord;
    p.mask = maskWord;
    p.a = seed;
    p.b = offset;
    p.c = {size.Width, size.Height};
    p.options = fields;
    put(p.coverage);
    return TCommandPacket::WithOwnPayload(code, p, std::move(payload));
  }
  SCoveragePacket p;
  p.layer = layerWord;
  p.mask = maskWord;
  p.blockWidth = block.Width;
  p.blockHeight = block.Height;
  p.seed = seed;
  p.options = fields;
  put(p.coverage);
  return TCommandPacket::WithOwnPayload(code, p, std::move(payload));
}

GuardedPtr<uint8_t> TCoveragePacket::Unpack(const TDocumentParts& doc, TRasterSize& limit) const {
  if (!doc.State.IsValidLayerIndex(layer) || !PacketMaskValid(doc, mask)) return nullptr;
  const TRasterSize blockSize = doc.State.LayerAt(layer)->BlockSize();
  const int64_t right = int64_t(rect.x) + rect.w, bottom = int64_t(rect.y) + rect.h;
  TRectLTRB all;
  doc.State.AllLayerBounds(all);
  const int64_t limitW = std::max({blockSize.Width, doc.State.CanvasWidth(), all.r - all.l});
  const int64_t limitH = std::max({blockSize.Height, doc.State.CanvasHeight(), all.b - all.t});
  if (rect.x < 0 || rect.y < 0 || right > limitW || bottom > limitH) return nullptr;
  limit = {int32_t(limitW), int32_t(limitH)};
  GuardedPtr<uint8_t> coverage = GuardedAllocArray<uint8_t>(unpacked);
  if (!coverage) return nullptr;
  uint32_t got = 0;
  if (kp::Unpack(packed.data(), uint32_t(packed.size()), coverage.get(), unpacked, got) !=
          UnpackStatus::kOk ||
      got != unpacked)
    return nullptr;
  return coverage;
}

bool TCoveragePacket::LayIntoChannel(const TDocumentParts& doc,
                                     const TCommandContext& context) const {
  TFlowImage* flow = context.Flow;
  TRasterSize limit;
  GuardedPtr<uint8_t> coverage = Unpack(doc, limit);
  if (!coverage || !flow) return false;
  const int64_t right = int64_t(rect.x) + rect.w, bottom = int64_t(rect.y) + rect.h;
  int64_t growW = right, growH = bottom;
  if (placed) {
    growW = std::max<int64_t>(growW, std::clamp<int64_t>(size.Width, 0, limit.Width));
    growH = std::max<int64_t>(growH, std::clamp<int64_t>(size.Height, 0, limit.Height));
  }
  if (!flow->GrowTo({int32_t(growW), int32_t(growH)}) && flow->Channel.Width < right) return false;
  if (doc.Work.LoadFlowImage(*flow, layer, true) == TFlowLoad::kFailed) return false;
  if (flow->Channel.Width < right || flow->Channel.Height < bottom) return false;
  for (int32_t y = 0; y < rect.h; ++y)
    std::memcpy(PixelAddress8(flow->Channel, rect.x, rect.y + y),
                coverage.get() + uint64_t(y) * rect.w, size_t(rect.w));
  return true;
}

namespace {

// The coverage kind byte of a coverage code.
uint8_t CoverageKind(CoverageCode code) {
  switch (code) {
    case CoverageCode::kMagicWand: return 1;
    case CoverageCode::kFillText: return 2;
    case CoverageCode::kSelectText: return 3;
    case CoverageCode::kColourRange: return 6;
    case CoverageCode::kSeedFillPlaced:
    case CoverageCode::kMagicEraserPlaced: return 4;
    case CoverageCode::kMagicWandPlaced: return 5;
    default: return 0;  // the seed fill and the magic eraser
  }
}

// The coverage packet of a command on the document: its layer (with the
// layer's block) and the current mask, the coverage kind of its code, and
// the coverage the channel holds packed; false for an empty channel.
bool CoverageOf(const TPaperState& state, int32_t layerIndex, CoverageCode code,
                const TChannel& channel, TCoveragePacket& p) {
  p.layer = layerIndex;
  p.mask = state.CurrentMaskIndex();
  if (const CLayerData* layer = state.LayerAt(layerIndex)) p.block = layer->BlockSize();
  p.kind = CoverageKind(code);
  return p.Pack(channel);
}

// The tool's settings a coverage packet carries along (not used on replay).
void PutToolSettings(TCoveragePacket& p, bool wand) {
  ISettings& settings = Settings();
  p.toolOption = settings.BoolOr("config", wand ? "wandTarget" : "fillTarget", false) ? 1 : 0;
  const int32_t tolerance = settings.IntOr("config", wand ? "wandLimit" : "fillLimit", 20);
  p.toolValue = static_cast<uint16_t>(ClampInt(tolerance, 0, 0xFFFF));
}

// Without anti-aliasing every covered pixel inside the coverage (not on its
// border, no 4-neighbour uncovered) becomes 255; edge pixels keep their
// values (graded ones after a span stack ran out).
void HardenCoverage(TChannel& channel, const TRasterSize& size) {
  // Only around the coverage: a pixel beyond it is 0 and stays so, and with
  // a pixel of margin its neighbours are judged as over the whole area (the
  // work image's channel then reads only the pages written).
  TRectLTRB content;
  if (!channel.GetContentBounds(content)) return;
  TRectLTRB r{std::max(content.l - 1, 0), std::max(content.t - 1, 0), std::min(content.r + 1, size.Width),
              std::min(content.b + 1, size.Height)};
  if (r.r <= r.l || r.b <= r.t) return;
  ScanOutlinePixels(channel, {r.l, r.t, r.r - r.l, r.b - r.t}, FillInteriorOp);
}

// The channel outside (0, 0, size) cleared: the soft rim may reach a pixel
// past the area the coverage belongs to.
void ClearOutside(TChannel& channel, const TRasterSize& size) {
  if (!channel.IsValid()) return;
  if (size.Width < channel.Width)
    channel.FillRect({size.Width, 0, channel.Width - size.Width, channel.Height}, 0);
  if (size.Height < channel.Height)
    channel.FillRect({0, size.Height, channel.Width, channel.Height - size.Height}, 0);
}

// The coverage's bounds lie inside (0, 0, size); false without coverage.
bool CoverageInside(const TChannel& channel, const TRasterSize& size, TRectLTRB& content) {
  if (!channel.IsValid() || !channel.GetContentBounds(content)) return false;
  return content.l >= 0 && content.t >= 0 && content.r <= size.Width && content.b <= size.Height;
}

bool ValidSize(const TRasterSize& size) {
  return size.Width > 0 && size.Height > 0 && size.Width <= kMaxTiledImageSide &&
         size.Height <= kMaxTiledImageSide;
}

// Runs a seed-fill engine: the tolerance as a squared distance, the finish,
// the warning of a span stack that ran out.
bool RunSeedEngine(CSeedFillCore& engine, TChannel& channel, const TPoint& seed, int32_t tolerance,
                   bool antiAlias, const TRasterSize& size) {
  if (!engine.QueueAllocated()) {
    ReportOutOfMemory();
    return false;
  }
  engine.AntiAlias = antiAlias;
  engine.Tolerance = ToleranceToDistance(tolerance);
  // 0 keeps the tolerance set above (also a tolerance of 0).
  const bool filled = engine.Fill(seed, 0);
  if (engine.Overflow) LeaveMessage(Text(TextId::FillTooComplexWarning));
  ClearOutside(channel, size);
  TRectLTRB content;
  return filled && channel.GetContentBounds(content);
}

// The work image is read again from the layer in full when a coverage
// command ends, whichever way it ends.
class TReloadAtEnd {
 public:
  TReloadAtEnd(const TDocumentParts& doc, TFlowImage& flow, int32_t layerIndex)
      : doc_(doc), flow_(flow), layer_(layerIndex) {}
  ~TReloadAtEnd() { doc_.Work.LoadFlowImage(flow_, layer_, true); }
  TReloadAtEnd(const TReloadAtEnd&) = delete;
  TReloadAtEnd& operator=(const TReloadAtEnd&) = delete;

 private:
  TDocumentParts doc_;
  TFlowImage& flow_;
  int32_t layer_;
};

// recordStep writes the command's step.
bool ApplyCoverage(const TDocumentParts& doc, const TCommandContext& context, uint32_t changes,
                   int32_t layerIndex,
                   const TPoint* offset, const TRasterSize* size, bool erase,
                   const TFixedFunction<bool(CEventMngr&)>& recordStep) {
  TFlowImage* flow = context.Flow;
  const bool record = context.Record;
  CLayerData* layer = doc.State.LayerAt(layerIndex);
  if (!layer || !layer->Pixels || !flow) return false;
  const TReloadAtEnd reload(doc, *flow, layerIndex);
  const bool enlarged = offset != nullptr && size != nullptr;
  const TRasterSize block = layer->BlockSize();
  const TRasterSize area = enlarged ? *size : block;
  TPoint placed{0, 0};
  if (enlarged) {
    // The enlarged block stays within the tiled-image limit, and the old
    // block and the canvas window lie inside it (a damaged packet may name
    // anything).
    if (!ValidSize(area)) return false;
    const int64_t x = int64_t{offset->x} - layer->WindowX, y = int64_t{offset->y} - layer->WindowY;
    if (x < 0 || y < 0 || x + block.Width > area.Width || y + block.Height > area.Height ||
        offset->x < 0 || offset->y < 0 || offset->x > area.Width || offset->y > area.Height)
      return false;
    placed = {static_cast<int32_t>(x), static_cast<int32_t>(y)};
  }
  // The coverage lies inside the area it belongs to; anything else is
  // refused, never clipped into another place.
  TRectLTRB content;
  if (!CoverageInside(flow->Channel, area, content)) return false;
  TRectXYWH rect;
  LTRBToXYWH(content, rect);
  // Loading the layer clears the channel: the coverage is kept aside when
  // the work image must be loaded (it holds the composite, another layer or
  // is about to hold the enlarged copy).
  TGrayBuf kept;
  const bool keep = enlarged || !flow->HoldsLayer(layerIndex);
  const TFillLayerCurrent current(doc.Layers(), layerIndex);
  std::optional<TStroke> own;
  TStroke* stroke = nullptr;
  std::optional<TStrokeLayer> target;
  // The layer's pixels and the coverage in the work image, painted there.
  auto paint = [&] {
    if (doc.Work.LoadFlowImage(*flow, layerIndex, false) == TFlowLoad::kFailed) return false;
    if (keep && !GrayBufCopyToChannel(kept, flow->Channel, rect)) return false;
    doc.Paint.DrawingContext().SelectPlotProcs(*stroke, &doc.Paint);
    if (erase)
      doc.State.StrokeInHand().PaintCoverageNeutral(*flow, *stroke, rect);
    else
      doc.State.StrokeInHand().PaintCoverageColor(*flow, *stroke, rect);
    return true;
  };
  std::unique_ptr<CLayerData> made;
  // Made before anything is recorded: the coverage kept aside, the stroke,
  // and the painted work image (in place) or the enlarged copy of the layer.
  const auto prepare = [&] {
    if (keep && !GrayBufCopyFromChannel(kept, flow->Channel, rect)) {
      ReportOutOfMemory();
      return false;
    }
    stroke = &FillStroke(doc, own);
    target.emplace(*stroke, layerIndex);
    if (!enlarged) return paint();
    made =
        CreateLayerCopyAt(*layer, area, doc.Layers().ThumbWidth,
                          {doc.State.CanvasWidth(), doc.State.CanvasHeight()}, *offset, placed, -1);
    if (!made || !made->Pixels) {
      ReportOutOfMemory();
      return false;
    }
    return true;
  };
  if (!enlarged) {
    TRecordedCommand run;
    run.Changes = changes;
    run.Prepare = prepare;
    run.Record = recordStep;
    run.RegisterUndo = [&] {
      return doc.History.RegisterLayerRectUndo(layerIndex, content, ukFill);
    };
    run.Apply = [&] { return doc.Work.WriteFlowImageRect(*flow, layerIndex, content); };
    if (!doc.History.RunRecorded(record, run)) return false;
    doc.Session.SetModified(true);
    TRectLTRB canvas = content;
    doc.State.BlockToCanvasRect(layerIndex, canvas);
    TRectXYWH canvasRect;
    LTRBToXYWH(canvas, canvasRect);
    doc.Work.RedrawLayerRect(layerIndex, canvasRect);
    return true;
  }

  CLayerData* const former = layer;
  CLayerData* fresh = nullptr;
  std::unique_ptr<CLayerData> old;
  auto putBack = [&] {
    if (old) made = doc.Layers().ReplaceLayer(layerIndex, std::move(old));
  };
  TRecordedCommand run;
  run.Changes = changes;
  run.Prepare = [&] {
    if (!prepare()) return false;
    fresh = made.get();
    return true;
  };
  run.Record = recordStep;
  run.RegisterAfterApply = true;
  run.Apply = [&] {
    old = doc.Layers().ReplaceLayer(layerIndex, std::move(made));
    if (old.get() != former || !paint() ||
        !doc.Work.WriteFlowImageRect(*flow, layerIndex, content)) {
      putBack();
      return false;
    }
    return true;
  };
  run.RegisterUndo = [&] { return RegisterReplacedLayerUndo(doc, layerIndex, *fresh, old); };
  run.Revert = putBack;
  if (!doc.History.RunRecorded(record, run)) return false;
  doc.Session.SetModified(true);
  doc.Work.RedrawLayerWhole(layerIndex);
  if (doc.Session.Observer()) doc.Session.Observer()->RefreshLayerPanel();
  return true;
}

bool CombineCoverage(const TDocumentParts& doc, const TCommandContext& context, uint32_t changes,
                     int32_t layerIndex,
                     const TPoint* offset, const TRasterSize* size, uint8_t mode,
                     const TFixedFunction<bool(CEventMngr&)>& recordStep) {
  TFlowImage* flow = context.Flow;
  const bool record = context.Record;
  const CLayerData* layer = doc.State.LayerAt(layerIndex);
  if (!layer || !layer->Pixels || !flow) return false;
  const bool at = offset != nullptr && size != nullptr;
  // The channel is cleared and the work image shows the layer again at the
  // end; the placed form leaves a composite in it (never taken for the
  // layer's pixels).
  struct TFinish {
    const TDocumentParts& doc;
    TFlowImage& flow;
    int32_t layer;
    bool keepComposite;
    ~TFinish() {
      flow.ClearChannel();
      if (!(keepComposite && flow.HoldsComposite())) doc.Work.LoadFlowImage(flow, layer, false);
      flow.ClearChannel();
    }
  } finish{doc, *flow, layerIndex, at};
  const int32_t maskIndex = doc.State.CurrentMaskIndex();
  if (mode > kCombineIntersect || !doc.Masks().IsValidIndex(maskIndex)) return false;
  const TPoint place = at ? *offset : TPoint{layer->WindowX, layer->WindowY};
  const TRasterSize area = at ? *size : layer->BlockSize();
  TRectLTRB content;
  if (!ValidSize(area) || !CoverageInside(flow->Channel, area, content)) return false;
  const int32_t before = doc.State.CurrentMaskIndex();
  std::unique_ptr<CMaskData> old;
  TRecordedCommand run;
  run.Changes = changes;
  run.Record = recordStep;
  run.Apply = [&] {
    ScopedWaitCursor wait;
    return doc.Masks().ApplySelection(maskIndex, flow->Channel, mode, old, place, area);
  };
  UndoMaskContentAfterApply(doc, run, layerIndex, maskIndex, before, old);
  if (!doc.History.RunRecorded(record, run)) return false;
  doc.State.SelectionEnabled = doc.State.SelectionOutlineShown = 1;
  FinishMaskChange(doc, maskIndex);
  return true;
}

// The step of a colour range: (0, 136) with the parameter record and the
// colour list, then the built channel as (13, 32); false for an empty
// channel.
bool ColourRangePacket(const TPaperState& state, int32_t layerIndex, int32_t maskIndex,
                       std::span<const TColorRangeEntry> list, const TColorRangeParams& params,
                       const TChannel& channel, TCommandPacket& packet) {
  namespace cr = evp::colour_range_points;
  TCoveragePacket coverage;
  if (params.Count < 0 || size_t(params.Count) > list.size() ||
      !CoverageOf(state, layerIndex, CoverageCode::kColourRange, channel, coverage))
    return false;
  coverage.mask = maskIndex;
  // The colour entries travel as the record's 8-byte points.
  std::vector<uint8_t> range(cr::kRecordSize);
  params.Write(range.data());
  for (int32_t i = 0; i < params.Count; ++i) {
    uint8_t bytes[TColorRangeEntry::kSize];
    list[size_t(i)].Write(bytes);
    range.insert(range.end(), bytes, bytes + cr::kPointSize);
  }
  SColourRangePointsPacket points;
  points.length = static_cast<uint32_t>(range.size());
  points.payload = range;
  packet = coverage.Encode(CoverageCode::kColourRange);
  packet.Leading(StateCode::kColourRangePoints, points, false);
  return true;
}

// The built channel becomes the mask, recorded as (0, 136) and (13, 32).
bool CommitColorRange(const TDocumentParts& doc, const TCommandContext& context, uint32_t changes,
                      const TChannel& channel, int32_t layerIndex,
                      std::span<const TColorRangeEntry> list, const TColorRangeParams& params,
                      int32_t maskIndex) {
  const CLayerData* layer = doc.State.LayerAt(layerIndex);
  if (maskIndex < 0) maskIndex = doc.State.CurrentMaskIndex();
  if (!layer || !channel.IsValid() || !doc.Masks().IsValidIndex(maskIndex) ||
      !ColorRangeValid(params, list))
    return false;
  const bool image = params.Target == kColorRangeTargetImage;
  const TPoint offset = image ? TPoint{0, 0} : TPoint{layer->WindowX, layer->WindowY};
  const TRasterSize size =
      image ? TRasterSize{doc.State.CanvasWidth(), doc.State.CanvasHeight()} : layer->BlockSize();
  const int32_t before = doc.State.CurrentMaskIndex();
  std::unique_ptr<CMaskData> old;
  TRecordedCommand run;
  run.Changes = changes;
  run.Record = [&](CEventMngr& events) {
    TCommandPacket packet;
    return ColourRangePacket(doc, layerIndex, maskIndex, list, params, channel, packet) &&
           RecordStep(events, packet);
  };
  run.Apply = [&] {
    return doc.Masks().ApplySelection(maskIndex, channel, kCombineReplace, old, offset, size);
  };
  UndoMaskContentAfterApply(doc, run, layerIndex, maskIndex, before, old);
  if (!doc.History.RunRecorded(context.Record, run)) return false;
  FinishMaskChange(doc, maskIndex);
  SetSelectionFlags(doc, true, true);
  return true;
}

bool ApplyColorRange(const TDocumentParts& doc, const TCommandContext& context, uint32_t changes,
                     int32_t layerIndex, std::span<const TColorRangeEntry> list,
                     const TColorRangeParams& params, int32_t maskIndex) {
  TFlowImage* flow = context.Flow;
  const CLayerData* layer = doc.State.LayerAt(layerIndex);
  if (!layer || !ColorRangeValid(params, list)) return false;
  ScopedWaitCursor wait;
  const bool image = params.Target == kColorRangeTargetImage;
  // The displayed image without the grid lines.
  if (image)
    doc.Picture.CompositeRect({0, 0, doc.State.CanvasWidth(), doc.State.CanvasHeight()}, false);
  TChannel built;
  int64_t selected = 0;
  bool ok = false;
  const bool noMemory = !TryAllocate([&] {
    ok = BuildColorMask(*layer, doc.State.CanvasImage(), built, selected, list, params,
                        doc.State.CurrentMask());
  });
  if (image && doc.State.GridVisible())
    doc.Picture.CompositeRect({0, 0, doc.State.CanvasWidth(), doc.State.CanvasHeight()}, true);
  if (flow) flow->ClearChannel();
  if (noMemory) ReportOutOfMemory();
  if (!ok) return false;
  if (selected == 0) return true;
  return CommitColorRange(doc, context, changes, built, layerIndex, list, params, maskIndex);
}

}  // namespace

// ---- the seed fills' sampling ---------------------------------------------------------------

bool SeedFillLayer(const TDocumentParts& doc, TFlowImage& flow, int32_t layerIndex,
                   const TPoint& seed, int32_t tolerance, bool antiAlias, const CMaskData* mask) {
  const CLayerData* layer = doc.State.LayerAt(layerIndex);
  if (!layer || !layer->Pixels || !flow.Channel.IsValid()) return false;
  flow.ClearChannel();
  const TRasterSize block = layer->BlockSize();
  // The layer's canvas window in block coordinates.
  const TRectLTRB limit{layer->WindowX, layer->WindowY, layer->WindowX + doc.State.CanvasWidth(),
                        layer->WindowY + doc.State.CanvasHeight()};
  // The engines are held in place: only their span queue takes memory.
  std::optional<CSeedFillWithMask> masked;
  std::optional<CSeedFillWithAlpha> plain;
  CSeedFillCore* engine;
  if (CMaskData::HasMask(mask))
    engine = &masked.emplace(
        kSeedFillSpans, *layer->Pixels, flow.Channel, limit,
        TPoint{SubWrap(mask->OffsetX, layer->WindowX), SubWrap(mask->OffsetY, layer->WindowY)},
        *mask->Channel);
  else
    engine = &plain.emplace(kSeedFillSpans, *layer->Pixels, flow.Channel, limit);
  return RunSeedEngine(*engine, flow.Channel, seed, tolerance, antiAlias, block);
}

bool SeedFillMerged(const TDocumentParts& doc, TFlowImage& flow, int32_t layerIndex,
                    TRectLTRB& bounds, const TPoint& seed, int32_t tolerance, bool antiAlias,
                    const CMaskData* mask) {
  const CLayerData* layer = doc.State.LayerAt(layerIndex);
  if (!layer || !layer->Pixels) return false;
  if (!doc.Work.CompositeVisibleToFlowImage(flow, bounds) || !flow.Channel.IsValid()) return false;
  flow.ClearChannel();
  TRasterSize size;
  LTRBSize(bounds, size);
  // The seed and the canvas in the composite's coordinates.
  const int64_t sx = int64_t{seed.x} - layer->WindowX - bounds.l;
  const int64_t sy = int64_t{seed.y} - layer->WindowY - bounds.t;
  if (sx < 0 || sy < 0 || sx >= size.Width || sy >= size.Height) return false;
  const TRectLTRB limit{-bounds.l, -bounds.t, -bounds.l + doc.State.CanvasWidth(),
                        -bounds.t + doc.State.CanvasHeight()};
  std::optional<CSeedFillTCWithMask> masked;
  std::optional<CSeedFillTCWithAlpha> plain;
  CSeedFillCore* engine;
  if (CMaskData::HasMask(mask))
    engine = &masked.emplace(
        kSeedFillSpans, flow.Image, flow.Channel, limit,
        TPoint{AddWrap(mask->OffsetX, bounds.l), AddWrap(mask->OffsetY, bounds.t)}, *mask->Channel);
  else
    engine = &plain.emplace(kSeedFillSpans, flow.Image, flow.Channel, limit);
  return RunSeedEngine(*engine, flow.Channel, {static_cast<int32_t>(sx), static_cast<int32_t>(sy)},
                       tolerance, antiAlias, size);
}

// ---- the bucket fill and the magic wand -------------------------------------------------------

bool CBucketFillCommand::Run(const TDocumentParts& doc, const TCommandContext& context) {
  const int32_t layerIndex = layerIndex_;
  const TPoint seed = seed_;
  const bool antiAlias = antiAlias_, erase = erase_;
  TFlowImage* flow = context.Flow;
  CLayerData* layer = doc.State.LayerAt(layerIndex);
  if (!layer || !layer->Pixels || !flow) return false;
  ScopedWaitCursor wait;
  if (doc.Work.LoadFlowImage(*flow, layerIndex, false) == TFlowLoad::kFailed) return false;
  ISettings& settings = Settings();
  const int32_t tolerance = settings.IntOr("config", "fillLimit", 20);
  const CMaskData* mask = doc.State.HasSelection() ? doc.State.CurrentMask() : nullptr;
  const TRasterSize block = layer->BlockSize();
  TRasterSize size = block;
  TPoint offset{layer->WindowX, layer->WindowY};
  bool covered = false;
  if (settings.BoolOr("config", "fillTarget", false)) {
    TRectLTRB bounds;
    covered = SeedFillMerged(doc, *flow, layerIndex, bounds, seed, tolerance, antiAlias, mask);
    LTRBSize(bounds, size);
    offset = {-bounds.l, -bounds.t};
  } else {
    covered = SeedFillLayer(doc, *flow, layerIndex, seed, tolerance, antiAlias, mask);
  }
  if (!covered) {
    // Nothing to fill: no change, no packet, no undo.
    doc.Work.LoadFlowImage(*flow, layerIndex, true);
    return false;
  }
  if (!antiAlias) HardenCoverage(flow->Channel, size);
  if (size == block)
    return CPaintCoverageCommand(layerIndex, seed, antiAlias, erase).Run(doc, context);
  return CPaintCoverageCommand::Enlarged(layerIndex, seed, offset, size, antiAlias, erase)
      .Run(doc, context);
}

bool CMagicWandCommand::Run(const TDocumentParts& doc, const TCommandContext& context) {
  const int32_t layerIndex = layerIndex_;
  const TPoint seed = seed_;
  const uint8_t mode = mode_;
  const bool antiAlias = antiAlias_;
  TFlowImage* flow = context.Flow;
  const CLayerData* layer = doc.State.LayerAt(layerIndex);
  if (!layer || !layer->Pixels || !flow) return false;
  ScopedWaitCursor wait;
  ISettings& settings = Settings();
  const int32_t tolerance = settings.IntOr("config", "wandLimit", 20);
  TRasterSize size = layer->BlockSize();
  TPoint offset{layer->WindowX, layer->WindowY};
  bool covered = false;
  if (settings.BoolOr("config", "wandTarget", false)) {
    if (!flow->HoldsComposite()) doc.Work.LoadFlowImage(*flow, layerIndex, false);
    TRectLTRB bounds;
    covered = SeedFillMerged(doc, *flow, layerIndex, bounds, seed, tolerance, antiAlias, nullptr);
    LTRBSize(bounds, size);
    offset = {-bounds.l, -bounds.t};
  } else {
    covered = doc.Work.LoadFlowImage(*flow, layerIndex, false) != TFlowLoad::kFailed &&
              SeedFillLayer(doc, *flow, layerIndex, seed, tolerance, antiAlias, nullptr);
  }
  if (!covered) {
    flow->ClearChannel();
    if (!flow->HoldsComposite()) doc.Work.LoadFlowImage(*flow, layerIndex, false);
    return false;
  }
  if (!antiAlias) HardenCoverage(flow->Channel, size);
  return CSelectCoverageCommand::At(layerIndex, seed, offset, size, mode, antiAlias)
      .Run(doc, context);
}

// What the bucket fill and the wand record is the step of the coverage
// command they run, over the coverage they lay into the work channel: on
// the document as it stands, what that channel holds.
bool CBucketFillCommand::ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                                  TCommandPacket& packet) const {
  return CPaintCoverageCommand(layerIndex_, seed_, antiAlias_, erase_)
      .ToPacket(doc, context, packet);
}

bool CMagicWandCommand::ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                                 TCommandPacket& packet) const {
  return CSelectCoverageCommand(layerIndex_, seed_, mode_, antiAlias_)
      .ToPacket(doc, context, packet);
}

// ---- the coverage painted or selected ----------------------------------------------------------

CCoverageCommand::CCoverageCommand(int32_t layerIndex, const TPoint& seed, bool antiAlias)
    : layerIndex_(layerIndex), seed_(seed), antiAlias_(antiAlias) {}

CCoverageCommand::~CCoverageCommand() = default;
CCoverageCommand::CCoverageCommand(CCoverageCommand&&) noexcept = default;

void CCoverageCommand::Place(const TPoint& offset, const TRasterSize& size) {
  offset_ = offset;
  size_ = size;
}

template <class TMake>
std::unique_ptr<IDocumentCommand> CCoverageCommand::FromCoverage(std::span<const uint8_t> bytes,
                                                                 bool placed, TMake make) {
  auto packet = std::make_unique<TCoveragePacket>();
  if (!packet->Decode(bytes, placed)) return nullptr;
  auto command = make(*packet);
  if (placed) command->Place(packet->offset, packet->size);
  command->packet_ = std::move(packet);
  return command;
}

bool CCoverageCommand::ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                                TCommandPacket& packet) const {
  const CoverageCode code = Code(offset_.has_value());
  if (packet_) {
    packet = packet_->Encode(code);
    return true;
  }
  TCoveragePacket p;
  if (!context.Flow || !CoverageOf(doc, layerIndex_, code, context.Flow->Channel, p)) return false;
  p.seed = seed_;
  p.antiAlias = antiAlias_;
  const bool wand = Combine() != kNotCombined;
  p.combine = wand ? Combine() : 0;
  PutToolSettings(p, wand);
  if (offset_) {
    p.placed = true;
    p.offset = *offset_;
    p.size = size_;
  }
  packet = p.Encode(code);
  return true;
}

bool CCoverageCommand::Run(const TDocumentParts& doc, const TCommandContext& context) {
  if (packet_ && !packet_->LayIntoChannel(doc, context)) return false;
  return Apply(doc, context, offset_ ? &*offset_ : nullptr, offset_ ? &size_ : nullptr);
}

CPaintCoverageCommand CPaintCoverageCommand::Enlarged(int32_t layerIndex, const TPoint& seed,
                                                      const TPoint& offset, const TRasterSize& size,
                                                      bool antiAlias, bool erase) {
  CPaintCoverageCommand command(layerIndex, seed, antiAlias, erase);
  command.Place(offset, size);
  return command;
}

std::unique_ptr<IDocumentCommand> CPaintCoverageCommand::FromPacket(std::span<const uint8_t> bytes,
                                                                    CoverageCode code) {
  const bool erase = code == CoverageCode::kMagicEraser || code == CoverageCode::kMagicEraserPlaced;
  return FromCoverage(
      bytes, code == CoverageCode::kSeedFillPlaced || code == CoverageCode::kMagicEraserPlaced,
      [erase](const TCoveragePacket& p) {
        return std::make_unique<CPaintCoverageCommand>(p.layer, p.seed, p.antiAlias, erase);
      });
}

bool CPaintCoverageCommand::Apply(const TDocumentParts& doc, const TCommandContext& context,
                                  const TPoint* offset, const TRasterSize* size) {
  return ApplyCoverage(doc, context, Changes(), layerIndex_, offset, size, erase_,
                       RecordsPacket(*this, doc, context));
}

CoverageCode CPaintCoverageCommand::Code(bool placed) const {
  if (placed) return erase_ ? CoverageCode::kMagicEraserPlaced : CoverageCode::kSeedFillPlaced;
  return erase_ ? CoverageCode::kMagicEraser : CoverageCode::kSeedFill;
}

CSelectCoverageCommand CSelectCoverageCommand::At(int32_t layerIndex, const TPoint& seed,
                                                  const TPoint& offset, const TRasterSize& size,
                                                  uint8_t mode, bool antiAlias) {
  CSelectCoverageCommand command(layerIndex, seed, mode, antiAlias);
  command.Place(offset, size);
  return command;
}

std::unique_ptr<IDocumentCommand> CSelectCoverageCommand::FromPacket(std::span<const uint8_t> bytes,
                                                                     CoverageCode code) {
  return FromCoverage(bytes, code == CoverageCode::kMagicWandPlaced, [](const TCoveragePacket& p) {
    return std::make_unique<CSelectCoverageCommand>(p.layer, p.seed, p.combine, p.antiAlias);
  });
}

bool CSelectCoverageCommand::Apply(const TDocumentParts& doc, const TCommandContext& context,
                                   const TPoint* offset, const TRasterSize* size) {
  return CombineCoverage(doc, context, Changes(), layerIndex_, offset, size, mode_,
                         RecordsPacket(*this, doc, context));
}

CoverageCode CSelectCoverageCommand::Code(bool placed) const {
  return placed ? CoverageCode::kMagicWandPlaced : CoverageCode::kMagicWand;
}

// ---- text ----------------------------------------------------------------------------------

CCommitTextCommand::CCommitTextCommand(int32_t layerIndex, bool asSelection, uint8_t mode,
                                       const TTextRecord* text)
    : layerIndex_(layerIndex), asSelection_(asSelection), mode_(mode), text_(text) {}

CCommitTextCommand::~CCommitTextCommand() = default;

std::unique_ptr<IDocumentCommand> CCommitTextCommand::FromPacket(std::span<const uint8_t> bytes,
                                                                 CoverageCode code) {
  auto packet = std::make_unique<TCoveragePacket>();
  if (!packet->Decode(bytes, false)) return nullptr;
  auto command = std::make_unique<CCommitTextCommand>(
      packet->layer, code == CoverageCode::kSelectText, packet->combine, nullptr);
  command->packet_ = std::move(packet);
  return command;
}

bool CCommitTextCommand::Run(const TDocumentParts& doc, const TCommandContext& context) {
  if (packet_) {
    if (!packet_->LayIntoChannel(doc, context)) return false;
    // The text is drawn with the replay's stroke on the current layer, or
    // combined into the selection by the recorded mode.
    IReplayObjects* replay = doc.Session.ReplayObjects();
    if (TStroke* stroke = replay ? replay->ReplayStroke() : nullptr)
      stroke->SetLayerIndex(doc.State.CurrentLayerIndex());
    if (asSelection_ && mode_ > kCombineIntersect) return false;
  }
  const int32_t layerIndex = layerIndex_;
  const bool asSelection = asSelection_;
  const uint8_t mode = mode_;
  const TTextRecord* text = text_;
  TFlowImage* flow = context.Flow;
  const bool record = context.Record;
  if (!flow || (record && (!text || !text->FontRecord))) {
    if (flow) flow->ClearChannel();
    return false;
  }
  const TFixedFunction<bool(CEventMngr&)> recordText = RecordsPacket(*this, doc, context);
  if (asSelection)
    return CombineCoverage(doc, context, Changes(), layerIndex, nullptr, nullptr, mode, recordText);
  return ApplyCoverage(doc, context, Changes(), layerIndex, nullptr, nullptr, false, recordText);
}

bool CCommitTextCommand::ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                                  TCommandPacket& packet) const {
  const CoverageCode code = asSelection_ ? CoverageCode::kSelectText : CoverageCode::kFillText;
  if (packet_) {
    packet = packet_->Encode(code);
    return true;
  }
  // Recorded, the text settings (0, 32) and the font name (0, 33) open the
  // step, changed or not.
  TCoveragePacket p;
  if (!text_ || !text_->FontRecord || !context.Flow ||
      !CoverageOf(doc, layerIndex_, code, context.Flow->Channel, p))
    return false;
  p.seed = text_->Point;
  p.antiAlias = text_->Flag != 0;
  p.combine = asSelection_ ? mode_ : 0;
  STextSettingsPacket settings;
  std::copy_n(text_->FontRecord, settings.fontRecord.size(), settings.fontRecord.begin());
  settings.value1 = text_->Value1;
  settings.value2 = text_->Value2;
  const std::string name = pkio::PaddedPacketName(text_->FontName);
  SFontNamePacket font;
  font.length = static_cast<uint16_t>(name.size());
  font.payload = pkio::NameView(name);
  packet = p.Encode(code);
  packet.Leading(StateCode::kTextSettings, settings, true)
      .Leading(StateCode::kFontName, font, false)
      .KeepingFontName(text_->FontName);
  return true;
}

bool SelectFromChannel(const TDocumentParts& doc, TFlowImage& flow, bool undo, uint8_t mode) {
  const int32_t layerIndex = doc.State.CurrentLayerIndex();
  const CLayerData* layer = doc.State.LayerAt(layerIndex);
  const int32_t maskIndex = doc.State.CurrentMaskIndex();
  if (!layer || !layer->Pixels || !doc.Masks().IsValidIndex(maskIndex)) {
    flow.ClearChannel();
    return false;
  }
  const int32_t before = maskIndex;
  std::unique_ptr<CMaskData> old;
  TRecordedCommand run;
  run.Apply = [&] {
    return doc.Masks().ApplySelection(maskIndex, flow.Channel, mode, old,
                                      {layer->WindowX, layer->WindowY}, layer->BlockSize());
  };
  // Without undo the command does not record: only Apply runs.
  UndoMaskContentAfterApply(doc, run, layerIndex, maskIndex, before, old);
  const bool ok = doc.History.RunRecorded(undo, run);
  flow.ClearChannel();
  if (!ok) return false;
  doc.State.SelectionEnabled = doc.State.SelectionOutlineShown = 1;
  FinishMaskChange(doc, maskIndex);
  return true;
}

// ---- the colour range -----------------------------------------------------------------------

CColourRangeCommand::CColourRangeCommand(int32_t layerIndex, std::span<const TColorRangeEntry> list,
                                         const TColorRangeParams& params, int32_t maskIndex)
    : layerIndex_(layerIndex), list_(list), params_(params), maskIndex_(maskIndex) {}

CColourRangeCommand::~CColourRangeCommand() = default;

std::unique_ptr<IDocumentCommand> CColourRangeCommand::FromPacket(std::span<const uint8_t> bytes) {
  auto packet = std::make_unique<TCoveragePacket>();
  if (!packet->Decode(bytes, false)) return nullptr;
  auto command = std::unique_ptr<CColourRangeCommand>(
      new CColourRangeCommand(packet->layer, {}, TColorRangeParams{}, packet->mask));
  command->packet_ = std::move(packet);
  return command;
}

bool CColourRangeCommand::ToPacket(const TDocumentParts& doc, const TCommandContext&,
                                   TCommandPacket& packet) const {
  if (packet_) {
    packet = packet_->Encode(CoverageCode::kColourRange);
    return true;
  }
  // The colour mask the command would build on the document as it stands.
  const CLayerData* layer = doc.State.LayerAt(layerIndex_);
  if (!layer || !ColorRangeValid(params_, list_)) return false;
  TChannel built;
  int64_t selected = 0;
  bool ok = false;
  if (!TryAllocate([&] {
        ok = BuildColorMask(*layer, doc.State.CanvasImage(), built, selected, list_, params_,
                            doc.State.CurrentMask());
      }) ||
      !ok || selected == 0)
    return false;
  return ColourRangePacket(doc, layerIndex_,
                           maskIndex_ < 0 ? doc.State.CurrentMaskIndex() : maskIndex_, list_,
                           params_, built, packet);
}

bool CColourRangeCommand::Run(const TDocumentParts& doc, const TCommandContext& context) {
  if (!packet_) return ApplyColorRange(doc, context, Changes(), layerIndex_, list_, params_, maskIndex_);
  // The coverage the packet carries is checked as any, and the colour range
  // of the last (0, 136) computed again by the document.
  TRasterSize limit;
  if (!packet_->Unpack(doc, limit)) return false;
  IReplayObjects* replay = doc.Session.ReplayObjects();
  std::vector<uint8_t> range;
  if (!replay || !replay->TakeColourRange(range)) return false;
  namespace cr = evp::colour_range_points;
  TColorRangeParams params;
  std::vector<TColorRangeEntry> list;
  const std::span<const uint8_t> bytes(range);
  if (!ReadColorRange(bytes.subspan(0, cr::kRecordSize), bytes.subspan(cr::kRecordSize), params,
                      list))
    return false;
  return ApplyColorRange(doc, context, Changes(), layerIndex_, list, params, maskIndex_);
}

}  // namespace kp
