#include "filters/filter_commands.h"
#include "events/packet_codecs_filter.h"
#include "document/document_texts.h"

#include <cstring>
#include <new>

#include "document/document_session.h"
#include "document/document_work.h"
#include "document/document_observer.h"
#include "document/flow_image.h"
#include "document/paper_state.h"
#include "filters/adjust.h"
#include "filters/area_filters.h"
#include "filters/blur.h"
#include "filters/distort.h"
#include "filters/floor.h"
#include "filters/light.h"
#include "filters/render.h"
#include "filters/stylize.h"
#include "filters/transform.h"
#include "filters/filter_ui.h"
#include "filters/flt4core.h"
#include "filters/old_filters.h"
#include "paint/gradset.h"
#include "paint/stroke.h"
#include "raster/bytestream.h"
#include "raster/desktop.h"
#include "raster/blockvmtc.h"
#include "raster/host.h"
#include "raster/out_of_memory.h"
#include "raster/texts.h"

namespace kp {

// ---- the dialog seam -------------------------------------------------------------------

namespace {
IFilterUi gDefaultFilterUi;
IFilterUi* gFilterUi = nullptr;
}  // namespace

IFilterUi& FilterUi() { return gFilterUi ? *gFilterUi : gDefaultFilterUi; }

IFilterUi* InstallFilterUi(IFilterUi* ui) {
  IFilterUi* previous = gFilterUi;
  gFilterUi = ui;
  return previous;
}

const void* TFilterRecord::ForSize(int32_t size) const {
  switch (size) {
    case 0: return nullptr;
    case SFltGradMap::kSize: return &GradMap;
    case kExtRecordSize: return &Ext;
    case kFloorRecordSize: return &Floor;
    default: return Words.Words;
  }
}

// ---- playback rebuild rules ------------------------------------------------------------

namespace {

uint8_t Flag(uint8_t b) { return b != 0 ? 1 : 0; }
uint8_t ByteOf(std::span<const uint32_t> w, int offset) {
  return static_cast<uint8_t>(w[size_t(offset / 4)] >> (8 * (offset % 4)));
}
void CopyWords(std::span<const uint32_t> w, int count, SFltRecord24& out) {
  for (int i = 0; i < count && size_t(i) < w.size(); ++i) out.Words[i] = w[size_t(i)];
}

// Brightness and contrast: words 0-1; byte 8 = the low byte of word 2 as a flag.
void RebuildContrast(std::span<const uint32_t> w, uint8_t, SFltRecord24& out) {
  CopyWords(w, 2, out);
  out.SetByte(8, Flag(ByteOf(w, 8)));
}
void RebuildThreeWords(std::span<const uint32_t> w, uint8_t, SFltRecord24& out) { CopyWords(w, 3, out); }
void RebuildOneWord(std::span<const uint32_t> w, uint8_t, SFltRecord24& out) { CopyWords(w, 1, out); }
void RebuildHLS(std::span<const uint32_t> w, uint8_t, SFltRecord24& out) {
  CopyWords(w, 3, out);
  out.SetByte(12, Flag(ByteOf(w, 12)));
  out.SetByte(13, Flag(ByteOf(w, 13)));
}
void RebuildLevels(std::span<const uint32_t> w, uint8_t, SFltRecord24& out) {
  CopyWords(w, 5, out);
  out.SetByte(20, Flag(ByteOf(w, 20)));
}
// Motion blur: distance, format and (format ≠ 0) the 16-bit angle in word
// 0; records of older versions (format 0) kept the angle in word 1.
void RebuildMotion(std::span<const uint32_t> w, uint8_t, SFltRecord24& out) {
  const uint8_t format = ByteOf(w, 1);
  if (format != 0) {
    out.Words[0] = w[0];
  } else {
    out.Words[0] = w[0] & 0xFFFFu;
    out.Words[1] = w[1];
  }
}
void RebuildPolar(std::span<const uint32_t> w, uint8_t keep, SFltRecord24& out) {
  out.SetByte(0, ByteOf(w, 0));
  out.SetByte(1, keep);
}
void RebuildRotate(std::span<const uint32_t> w, uint8_t keep, SFltRecord24& out) {
  CopyWords(w, 1, out);
  out.SetByte(4, keep);
  out.SetByte(5, ByteOf(w, 5));
}
void RebuildZoom(std::span<const uint32_t> w, uint8_t keep, SFltRecord24& out) {
  CopyWords(w, 2, out);
  out.SetByte(8, keep);
  out.SetByte(9, ByteOf(w, 9));
}
void RebuildNoise(std::span<const uint32_t> w, uint8_t, SFltRecord24& out) {
  out.Words[0] = w[0];
  out.Words[1] = w[1] != 0 ? 1 : 0;
  out.Words[2] = w[2];
}
void RebuildMosaic(std::span<const uint32_t> w, uint8_t keep, SFltRecord24& out) {
  out.Words[0] = w[0];
  out.Words[1] = keep;
}
void RebuildDifuse(std::span<const uint32_t> w, uint8_t keep, SFltRecord24& out) {
  CopyWords(w, 3, out);
  out.SetByte(12, Flag(ByteOf(w, 12)));
  out.SetByte(13, Flag(ByteOf(w, 13)));
  out.SetByte(14, keep);
}
void RebuildDens2A(std::span<const uint32_t> w, uint8_t, SFltRecord24& out) {
  out.Words[0] = w[0];
  out.SetByte(4, Flag(ByteOf(w, 4)));
}

constexpr int32_t kExt = kExtRecordSize, kFloor = kFloorRecordSize;

// The rows. BindFilterRoutine replaces a row's routine (tests use it for
// probes).
TFilterEntry gFilters[] = {
    {"actFilterContrast4", TextId::FilterContrast4, 62, 16, Flt4Contrast, true, true, RebuildContrast},
    {"actFilterGamma4", TextId::FilterGamma4, 24, 16, Flt4Gamma, true, true, RebuildThreeWords},
    {"actFilterGradateMap", TextId::FilterGradateMap, 54, kExt, Flt4GradateMap, true, true, nullptr},
    {"actFilterHLS4", TextId::FilterHLS4, 61, 16, Flt4HLS, true, true, RebuildHLS},
    {"actFilterNega", TextId::FilterNega, 81, 0, Flt4Nega, false, true, nullptr},
    {"actFilterFlipLR", TextId::FilterFlipLR, 82, 0, Flt4FlipLR, false, true, nullptr},
    {"actFilterFlipTB", TextId::FilterFlipTB, 83, 0, Flt4FlipTB, false, true, nullptr},
    {"actFilterRot180", TextId::FilterRot180, 84, 0, Flt4Rot180, false, true, nullptr},
    {"actFilterLevels4", TextId::FilterLevels4, 60, 24, Flt4Levels, true, true, RebuildLevels},
    {"actFilterPoster4", TextId::FilterPoster4, 27, 8, Flt4Poster, true, true, RebuildOneWord},
    {"actFilterMonotone", TextId::FilterMonotone, 49, 8, Flt4Monotone, true, true, nullptr},
    {"actFilterBlur", TextId::FilterBlur, 64, 0, Flt4Blur, false, true, nullptr},
    {"actFilterBlurStrong", TextId::FilterBlurStrong, 65, 0, Flt4BlurStrong, false, true, nullptr},
    {"actFilterBlurZoom", TextId::FilterBlurZoom, 66, 8, Flt4BlurZoom, true, true, nullptr},
    {"actFilterBlurMove4", TextId::FilterBlurMove4, 4, 8, Flt4BlurMove, true, true, RebuildMotion},
    {"actFilterGauss", TextId::FilterGauss, 67, 8, Flt4Gauss, true, true, nullptr},
    {"actFilterPolar", TextId::FilterPolar, 55, 8, Flt4Polar, true, true, RebuildPolar},
    {"actFilterRotate4", TextId::FilterRotate4, 58, 8, Flt4Rotate, true, true, RebuildRotate},
    {"actFilterZoom4", TextId::FilterZoom4, 57, 16, Flt4Zoom, true, true, RebuildZoom},
    {"actFilterNoise4", TextId::FilterNoise4, 25, 16, Flt4Noise, true, true, RebuildNoise},
    {"actFilterHalftone", TextId::FilterHalftone, 48, 16, Flt4Halftone, true, true, nullptr},
    {"actFilterMosaic4", TextId::FilterMosaic4, 26, 8, Flt4Mosaic, true, true, RebuildMosaic},
    {"actFilterMedian4", TextId::FilterMedian4, 86, 8, Flt4Median, true, true, nullptr},
    {"actFilterSharp4", TextId::FilterSharp4, 12, 0, Flt4Sharp, false, true, nullptr},
    {"actFilterSharpStrong4", TextId::FilterSharpStrong4, 13, 0, Flt4SharpStrong, false, true, nullptr},
    {"actFilterSharpCustom4", TextId::FilterSharpCustom4, 14, 8, Flt4SharpCustom, true, true, RebuildOneWord},
    {"actFilterDifuse", TextId::FilterDifuse, 59, 16, Flt4Difuse, true, true, RebuildDifuse},
    {"actFilterEmboss4", TextId::FilterEmboss4, 50, 16, Flt4Emboss, true, true, RebuildThreeWords},
    {"actFilterFindEdge", TextId::FilterFindEdge, 53, 0, Flt4FindEdge, false, true, nullptr},
    {"actFilterSolarization", TextId::FilterSolarization, 56, 0, Flt4Solarization, false, true, nullptr},
    {"actFilterTile", TextId::FilterTile, 73, 16, Flt4Tile, true, true, nullptr},
    {"actFilterCloud", TextId::FilterCloud, 70, 16, Flt4Cloud, false, true, nullptr},
    {"actFilterCloud2", TextId::FilterCloud2, 70, 16, Flt4Cloud, false, true, nullptr},
    {"actFilterPlasma", TextId::FilterPlasma, 71, 16, Flt4Plasma, true, true, nullptr},
    {"actFilterRock", TextId::FilterRock, 72, 24, Flt4Rock, true, true, nullptr},
    {"actFilterWave", TextId::FilterWave, 85, 8, Flt4Wave85, true, true, nullptr},
    {"actFilterTwist", TextId::FilterTwist, 68, 8, Flt4Twist, true, true, nullptr},
    {"actFilterCustom55", TextId::FilterCustom55, 51, kExt, Flt4Custom55, true, true, nullptr},
    {"ActEditDens2A", kNoText, 63, 8, Flt4Dens2A, false, false, RebuildDens2A},
    {"actFilterLighting", TextId::FilterLighting, 74, kExt, Flt4Lighting, true, true, nullptr},
    {"actFilterFloor", TextId::FilterFloor, 40, kFloor, Flt4Floor, true, true, nullptr},
};

// The repeat state: the row last started from a menu that got its
// parameters.
const TFilterEntry* gLastFilter = nullptr;
std::string gLastFilterName;

bool IsCloudRow(const TFilterEntry& e) { return e.Kind == 70; }

}  // namespace

std::span<const TFilterEntry> FilterTable() { return gFilters; }

const TFilterEntry* FindFilterByAction(std::string_view action) {
  for (const TFilterEntry& e : gFilters)
    if (action == e.Action) return &e;
  return nullptr;
}

const TFilterEntry* FindFilterByKind(uint8_t kind) {
  for (const TFilterEntry& e : gFilters)
    if (e.Kind == kind) return &e;
  return nullptr;
}

bool BindFilterRoutine(std::string_view action, TFltRoutine routine) {
  for (TFilterEntry& e : gFilters)
    if (action == e.Action) {
      e.Routine = routine;
      return true;
    }
  return false;
}

// ---- the interactive entry ------------------------------------------------------------

namespace {

// The gradient map: the 14-byte record runs the routine; the event carries
// the gradation itself (its chunk as the extended record's one element),
// and the filter becomes the one to repeat only once it ran.
bool ExecFilterGradateMap(const TFilterEntry& entry, TPaper& paper, TFlowImage& flow, int32_t layerIndex,
                          bool repeat) {
  ScopedWaitCursor wait;
  CFlt4Core run(paper, TCommandContext::Interactive(flow), layerIndex, entry.Routine);
  if (!run.IsReady()) return false;
  TFilterRecord record;
  InitGradMapParams(record.GradMap);
  const bool confirmed = FilterUi().ObtainParams(entry.Kind, run, repeat, record);
  run.EndPreview(!confirmed);
  const SFltGradMap& map = record.GradMap;
  if (!confirmed || !map.Slots) return false;
  TMemoryStream stream;
  if (WriteGradationSafe(stream, *map.Slots, map.Attributes) != 0) return false;
  const int64_t length = stream.GetSize();
  SFltParamArray ext;
  if (length <= 0 || length > UINT16_MAX || !InitParamArrayHeader(ext, 1, static_cast<uint16_t>(length))) return false;
  ext.Payload.assign(stream.Memory(), stream.Memory() + length);
  const auto bytes = map.ToBytes();
  ext.Params[0] = static_cast<uint32_t>(map.Slots->LastActiveIndex() + 1);
  ext.Params[1] = uint32_t{bytes[12]} | uint32_t{bytes[13]} << 8;
  run.SetProgressTitle(Text(entry.Name));
  if (!run.RunWith(&map, SFltGradMap::kSize, [&](CEventMngr& events) {
        return run.RecordEvent(events, entry.Kind, &ext, kExtRecordSize);
      }))
    return false;
  gLastFilter = &entry;
  gLastFilterName = Text(entry.Name);
  return true;
}

}  // namespace

bool ExecFilter(const TFilterEntry& entry, TPaper& paper, TFlowImage& flow, int32_t layerIndex, bool repeat) {
  IDocumentSession& session = IDocumentSession::Of(paper);
  if (!session.MayEdit(true, false, true)) return false;
  if (!entry.Routine) return false;
  const auto exec = [&] {
    if (entry.Kind == 54) return ExecFilterGradateMap(entry, paper, flow, layerIndex, repeat);
    CFlt4Core run(paper, TCommandContext::Interactive(flow), layerIndex, entry.Routine);
    if (!run.IsReady()) return false;
    TFilterRecord record;
    if (IsCloudRow(entry)) {
      // No dialog: the tool window's colours, a new seed every time.
      uint32_t first = 0, second = 0;
      FilterUi().ToolColors(first, second);
      record.Words.Words[0] = first | 0xFF000000u;
      record.Words.Words[1] = second | 0xFF000000u;
      record.Words.Words[2] = Clock().Milliseconds();
      record.Words.Words[3] = 256u | (uint32_t{std::strcmp(entry.Action, "actFilterCloud2") == 0 ? 16u : 0u} << 16) |
                              (255u << 24);
    } else if (entry.Kind == 63) {
      // Luminance to transparency: the current stroke's colour, byte 4 = 1.
      TStroke* stroke = session.CurrentStroke();
      record.Words.Words[0] = stroke ? stroke->Color() : 0;
      record.Words.SetByte(4, 1);
    } else if (entry.Dialog) {
      const bool confirmed = FilterUi().ObtainParams(entry.Kind, run, repeat, record);
      // A preview the dialog left on the canvas goes before anything else:
      // repainted when cancelled, else the run repaints.
      run.EndPreview(!confirmed);
      if (!confirmed) return false;
    }
    // Set before the routine runs: a filter that then fails is still the
    // one to repeat.
    if (entry.Repeatable) {
      gLastFilter = &entry;
      gLastFilterName = Text(entry.Name);
    }
    run.SetProgressTitle(Text(entry.Name));
    return run.Run(entry.Kind, record.ForSize(entry.Size), entry.Size);
  };
  try {
    bool done = false;
    if (TryAllocate([&] { done = exec(); })) return done;
    ReportOutOfMemory(&paper);
  } catch (...) {
    ReportExecException(&paper);
  }
  return false;
}

bool ExecFilter(uint8_t kind, TPaper& paper, TFlowImage& flow, int32_t layerIndex, bool repeat) {
  const TFilterEntry* entry = FindFilterByKind(kind);
  return entry && ExecFilter(*entry, paper, flow, layerIndex, repeat);
}

bool HasLastFilter() { return gLastFilter != nullptr; }
std::string GetLastFilterName() { return gLastFilterName; }

std::string RepeatFilterCaption() {
  return gLastFilterName.empty() ? std::string(Text(TextId::RepeatFilter))
                                 : FormatText(TextId::RepeatFilterNamed, {gLastFilterName});
}

bool RepeatLastFilter(TPaper& paper, TFlowImage& flow, int32_t layerIndex, bool repeat) {
  return gLastFilter && ExecFilter(*gLastFilter, paper, flow, layerIndex, repeat);
}

void ClearRepeatStateForTests() {
  gLastFilter = nullptr;
  gLastFilterName.clear();
}

// ---- playback ------------------------------------------------------------------------------

bool RebuildFilterRecord(const TFilterEntry& entry, std::span<const uint32_t> words, uint8_t playerKeep,
                         SFltRecord24& out) {
  out = {};
  if (entry.Size > 24 || words.size() != size_t(entry.Size / 4)) return false;
  if (entry.Rebuild)
    entry.Rebuild(words, playerKeep, out);
  else
    CopyWords(words, entry.Size / 4, out);
  return true;
}

namespace {

// A current-generation row replayed: run object with record false.
bool PlayRow(TPaper& paper, TFlowImage& flow, int32_t layerIndex, const TFilterEntry& entry, TFltRoutine routine,
             std::span<const uint32_t> words, uint8_t playerKeep) {
  if (!routine) return false;
  SFltRecord24 record;
  if (!RebuildFilterRecord(entry, words, playerKeep, record)) return false;
  CFlt4Core run(paper, TCommandContext::Replay(flow), layerIndex, routine);
  if (!run.IsReady()) return false;
  return run.Run(entry.Kind, entry.Size ? record.Words : nullptr, entry.Size);
}

// The number of parameter words of a packet of the older kinds.
int OldKindWords(uint8_t kind) {
  switch (kind) {
    case 0: case 1: case 8: case 9: case 20: case 52: return 0;
    case 2: case 10: case 18: case 21: case 22: case 23: case 32: case 34: case 69: case 80: return 2;
    case 3: case 17: case 19: case 33: case 36: return 4;
    case 16: case 35: case 37: case 38: return 6;
    default: return -1;
  }
}

}  // namespace

bool PlayFilter(TPaper& paper, TFlowImage& flow, int32_t layerIndex, uint8_t kind, std::span<const uint32_t> words,
                uint8_t playerKeep) {
  const TPaperState& state = TPaperState::Of(paper);
  IDocumentSession& session = IDocumentSession::Of(paper);
  IDocumentWork& work = IDocumentWork::Of(paper);
  if (!state.LayerAt(layerIndex)) return false;
  if (work.LoadFlowImage(flow, layerIndex, true) == TFlowLoad::kFailed) return false;
  const int oldWords = OldKindWords(kind);
  if (oldWords >= 0) {
    if (words.size() != size_t(oldWords)) return false;
    std::unique_ptr<CBlockVMTC> slot;
    switch (kind) {
      case 0:
      case 1: {
        // The older box kernels under the current rows.
        const TFilterEntry* row = FindFilterByKind(kind == 0 ? 64 : 65);
        return row && PlayRow(paper, flow, layerIndex, *row, kind == 0 ? Flt4BlurOld : Flt4BlurStrongOld, words,
                              playerKeep);
      }
      case 17: {
        const TFilterEntry* row = FindFilterByKind(24);
        return row && PlayRow(paper, flow, layerIndex, *row, row->Routine, words, playerKeep);
      }
      case 52: {
        // Luminance to transparency of older records: the current stroke's
        // colour at playback time, byte 4 = 0.
        const TFilterEntry* row = FindFilterByKind(63);
        if (!row) return false;
        TStroke* stroke = session.CurrentStroke();
        const uint32_t w[2] = {stroke ? stroke->Color() : 0u, 0u};
        return PlayRow(paper, flow, layerIndex, *row, row->Routine, w, playerKeep);
      }
      case 69:
      case 80: {
        // The first two versions of the wave routine, on the wave's record.
        const TFilterEntry* row = FindFilterByKind(85);
        return row && PlayRow(paper, flow, layerIndex, *row, kind == 69 ? Flt4Wave69 : Flt4Wave80, words, playerKeep);
      }
      case 10:
      case 32:
      case 33:
      case 34:
      case 35:
      case 36:
      case 37:
      case 38: return PlayOldFilterWrapper(kind, paper, TCommandContext::Replay(flow), layerIndex, words, slot);
      default: return PlayOldFilter(kind, paper, TCommandContext::Replay(flow), layerIndex, slot, words, playerKeep);
    }
  }
  const TFilterEntry* row = FindFilterByKind(kind);
  if (!row || row->Size > 24) return false;
  return PlayRow(paper, flow, layerIndex, *row, row->Routine, words, playerKeep);
}

bool PlayFilterExt(TPaper& paper, TFlowImage& flow, int32_t layerIndex, uint8_t kind, const SFltParamArray& record,
                   uint8_t playerKeep) {
  const TPaperState& state = TPaperState::Of(paper);
  IDocumentWork& work = IDocumentWork::Of(paper);
  (void)playerKeep;
  // One element of the payload's whole size, as every extended record the
  // program makes.
  if (!record.PayloadConsistent() || record.Count != 1 || record.ElementSize != record.Payload.size()) return false;
  if (!state.LayerAt(layerIndex)) return false;
  if (work.LoadFlowImage(flow, layerIndex, true) == TFlowLoad::kFailed) return false;
  if (kind == 39) {
    std::unique_ptr<CBlockVMTC> slot;
    return PlayOldLightingWrapper(paper, TCommandContext::Replay(flow), layerIndex, record, slot);
  }
  if (kind == 54) return PlayFilterGradateMap(paper, flow, layerIndex, record, playerKeep);
  const TFilterEntry* row = FindFilterByKind(kind);
  if (!row || row->Size != kExtRecordSize || !row->Routine) return false;
  CFlt4Core run(paper, TCommandContext::Replay(flow), layerIndex, row->Routine);
  if (!run.IsReady()) return false;
  return run.Run(kind, &record, kExtRecordSize);
}

bool PlayFilterGradateMap(TPaper& paper, TFlowImage& flow, int32_t layerIndex, const SFltParamArray& record,
                          uint8_t playerKeep) {
  const TPaperState& state = TPaperState::Of(paper);
  IDocumentWork& work = IDocumentWork::Of(paper);
  const TFilterEntry* row = FindFilterByAction("actFilterGradateMap");
  if (!row || !row->Routine) return false;
  if (!record.PayloadConsistent() || record.Count != 1 || record.ElementSize != record.Payload.size()) return false;
  TMemoryStream stream;
  if (!record.Payload.empty() &&
      (!stream.WriteExact(record.Payload.data(), int64_t(record.Payload.size())) || stream.Seek(0, soBeginning) != 0))
    return false;
  auto stops = std::make_shared<CColorSlotGroup>(16);
  SFltGradMap map;
  InitGradMapParams(map);
  if (ReadGradation(stream, *stops, map.Attributes) != 0) return false;
  map.Slots = std::move(stops);
  map.Reverse = static_cast<uint8_t>(record.Params[1] & 0xFF);
  map.KeepAlpha = playerKeep;
  if (!state.LayerAt(layerIndex) || work.LoadFlowImage(flow, layerIndex, true) == TFlowLoad::kFailed) return false;
  CFlt4Core run(paper, TCommandContext::Replay(flow), layerIndex, row->Routine);
  if (!run.IsReady()) return false;
  return run.Run(row->Kind, &map, SFltGradMap::kSize);
}

bool PlayFilterFloor(TPaper& paper, TFlowImage& flow, int32_t layerIndex, const SFltFloor& record) {
  const TPaperState& state = TPaperState::Of(paper);
  IDocumentWork& work = IDocumentWork::Of(paper);
  const TFilterEntry* row = FindFilterByAction("actFilterFloor");
  if (!row || !row->Routine || !state.LayerAt(layerIndex)) return false;
  if (work.LoadFlowImage(flow, layerIndex, true) == TFlowLoad::kFailed) return false;
  CFlt4Core run(paper, TCommandContext::Replay(flow), layerIndex, row->Routine);
  if (!run.IsReady()) return false;
  return run.Run(row->Kind, &record, kFloorRecordSize);
}

namespace {

// The words of a packet of categories 32..35, played when the kind takes
// that many words.
template <class Packet>
bool PlayFilterWords(TPaper& paper, TFlowImage& flow, uint8_t kind,
                     std::span<const uint8_t> body, uint8_t playerKeep) {
  Packet p;
  if (Packet::Decode(body, p) != PacketDecode::kOk) return false;
  const int32_t count = int32_t(p.params.size());
  const int oldWords = OldKindWords(kind);
  const TFilterEntry* row = FindFilterByKind(kind);
  const int want = oldWords >= 0 ? oldWords : (row && row->Size <= 24 ? row->Size / 4 : -1);
  if (want != count) return false;
  return PlayFilter(paper, flow, p.layer, kind, std::span<const uint32_t>(p.params.data(), p.params.size()),
                    playerKeep);
}

}  // namespace

bool PlayFilterPacket(TPaper& paper, TFlowImage& flow, uint8_t category, uint8_t kind,
                      std::span<const uint8_t> body, uint8_t playerKeep) {
  switch (category) {
    case evcat::kFilter0: return PlayFilterWords<SFilter0Packet>(paper, flow, kind, body, playerKeep);
    case evcat::kFilter8: return PlayFilterWords<SFilter8Packet>(paper, flow, kind, body, playerKeep);
    case evcat::kFilter16: return PlayFilterWords<SFilter16Packet>(paper, flow, kind, body, playerKeep);
    case evcat::kFilter24: return PlayFilterWords<SFilter24Packet>(paper, flow, kind, body, playerKeep);
    case evcat::kFilterExt: {
      SFilterExtPacket p;
      if (SFilterExtPacket::Decode(body, p) != PacketDecode::kOk) return false;
      SFltParamArray record;
      record.PayloadSize = static_cast<uint16_t>(p.payload.size());
      record.Count = p.elementCount;
      record.ElementSize = p.elementSize;
      static_assert(SFltParamArray::kParamWords == SFilterExtPacket::kParamWords);
      for (int i = 0; i < SFltParamArray::kParamWords; ++i) record.Params[i] = p.params[i];
      record.Payload.assign(p.payload.begin(), p.payload.end());
      return PlayFilterExt(paper, flow, p.layer, kind, record, playerKeep);
    }
    default: break;
  }
  return false;
}

}  // namespace kp
