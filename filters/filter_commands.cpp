#include "filters/filter_commands.h"
#include "events/packet_codecs_filter.h"
#include "document/document_texts.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <new>
#include <optional>
#include <type_traits>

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
#include "filters/render_params.h"
#include "filters/light.h"
#include "filters/render.h"
#include "filters/stylize.h"
#include "filters/transform.h"
#include "filters/filter_ui.h"
#include "filters/flt4core.h"
#include "filters/old_filters.h"
#include "paint/gradset.h"
#include "paint/stroke.h"
#include "raster/blendmodes.h"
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

// ---- the reaches ------------------------------------------------------------------------

// How far a routine reads its source around the affected rectangle
// (filters/filter_reach.h). A rule that needs no record fits every
// registration; one that reads the record is written over the record's
// type and fits only a registration of that type (FromRecord).

TFltReach ReadsNothing(const void*, int32_t) { return TFltReach::Nothing(); }
TFltReach ReadsEverywhere(const void*, int32_t) { return TFltReach::Everywhere(); }
// The work image at the pixel written, or inside the affected rectangle
// only (the mirrored and the masked copies of the geometric filters).
TFltReach ReadsInside(const void*, int32_t) { return TFltReach::Around(0); }
// Inside the affected rectangle through a sampler whose box may stand half
// a pixel out of it.
TFltReach ReadsInsideSampled(const void*, int32_t) { return TFltReach::Around(1); }
// The 3 × 3 kernels (their edge cells clamp to the block).
TFltReach ReadsThreeByThree(const void*, int32_t) { return TFltReach::Around(1); }
TFltReach ReadsFiveByFive(const void*, int32_t) { return TFltReach::Around(2); }
// Bilinear samples of points inside the twirl's ellipse: a pixel past its
// edge and one for the rounding.
TFltReach ReadsTwirl(const void*, int32_t) { return TFltReach::Around(2); }

// The Gaussian's taps end where a normalised weight falls below 0.01: as
// the line's sum is at least its centre weight 1, that is within
// σ × √(2 ln 100) < 3.04 σ of the pixel; a pixel more for the tap count's
// + 1 and one for the rounding.
TFltReach GaussReach(const SFltGauss& r) {
  if (!(r.Radius > 0)) return TFltReach::Nothing();  // changes nothing
  return TFltReach::AroundDistance(3.04 * r.Radius + 2);
}

// Every level's samples lie within the region of the first (largest) one:
// twice its offset (distance / 2, rounded up) and a pixel.
TFltReach MotionBlurReach(const SFltBlurMove& r) { return TFltReach::Around(int32_t{r.Distance} + 3); }

// The window; the small windows (radius 1 and 2) read their rows in
// groups of pixels, up to three groups (of at most eight) past the last
// window's right edge.
TFltReach MedianReach(const SFltMedian& r) { return TFltReach::Around(r.Radius <= 2 ? r.Radius + 24 : r.Radius); }

// A cell across the affected rectangle's edge averages its whole square.
TFltReach MosaicReach(const SFltMosaic& r) { return TFltReach::Around(r.Cell); }

// A pixel's partner lies up to the radius away; the radial form samples a
// one-pixel box around a point that far.
TFltReach DiffuseReach(const SFltDifuse& r) { return TFltReach::Around(r.Radial ? r.Radius + 2 : r.Radius); }

// Two one-pixel boxes half the height away, on either side.
TFltReach EmbossReach(const SFltEmboss& r) {
  return TFltReach::AroundDistance(std::fabs(static_cast<double>(r.Height)) / 2 + 2);
}

// The reach of a registration whose record is of the type Record.
template <class Record>
struct TRecordReach {
  TFltReachRule Rule;
  constexpr TRecordReach(TFltReachRule rule) : Rule(rule) {}  // a rule that needs no record
  TRecordReach(std::nullptr_t) = delete;                         // every filter states one
};

template <class Rule>
struct TRuleRecord;
template <class Record>
struct TRuleRecord<TFltReach (*)(const Record&)> {
  using Type = Record;
};

// A rule over the record, given the record's bytes: a record that cannot be
// read reads everywhere (the routine then refuses it anyway).
template <auto Rule>
TFltReach ReachOfRecord(const void* params, int32_t size) {
  typename TRuleRecord<decltype(Rule)>::Type record;
  if (!ReadParams(params, size, record) || !record.Valid()) return TFltReach::Everywhere();
  return Rule(record);
}

// The reach a rule over the record gives a registration of its type.
template <auto Rule>
constexpr TRecordReach<typename TRuleRecord<decltype(Rule)>::Type> FromRecord{ReachOfRecord<Rule>};

// ---- the sources of the records ----------------------------------------------------------

// A record's source fills the record of the filter's type for a run.
template <class Record>
using TRecordSource = bool (*)(FilterKind kind, CFlt4Core& run, bool repeat, Record& record);

// The record of a filter without parameters.
struct SFltNone {
  static constexpr int32_t kSize = 0;
};
bool NoRecord(FilterKind, CFlt4Core&, bool, SFltNone&) { return true; }

// The dialog of the kind (or its last values on repeat). A preview the
// dialog left on the canvas goes before anything else: repainted when
// cancelled, else the run repaints.
template <class Record>
bool FromDialog(FilterKind kind, CFlt4Core& run, bool repeat, Record& record) {
  TFilterParams params(record);
  const bool confirmed = FilterUi().ObtainParams(kind, run, repeat, params);
  run.EndPreview(!confirmed);
  return confirmed;
}

// Clouds have no dialog: the tool window's colours, a new seed every time,
// blended as the row says.
template <TBlendMode Blend>
bool CloudsOfToolColors(FilterKind, CFlt4Core&, bool, SFltCloud& record) {
  uint32_t first = 0, second = 0;
  FilterUi().ToolColors(first, second);
  record.ColorA = first | 0xFF000000u;
  record.ColorB = second | 0xFF000000u;
  record.Seed = Clock().Milliseconds();
  record.Roughness = 256;
  record.BlendMode = static_cast<uint8_t>(Blend);
  record.Opacity = 255;
  return true;
}

// Luminance to transparency: the current stroke's colour, mixed.
bool StrokeColorRecord(FilterKind, CFlt4Core& run, bool, SFltDens2A& record) {
  TStroke* stroke = IDocumentSession::Of(run.Paper()).CurrentStroke();
  record.Color = stroke ? stroke->Color() : 0;
  record.Mix = 1;
  return true;
}

// The repeat state: the row last started from a menu that got its
// parameters.
const TFilterEntry* gLastFilter = nullptr;
std::string gLastFilterName;

void BecomeLastFilter(const TFilterEntry& entry) {
  gLastFilter = &entry;
  gLastFilterName = Text(entry.Name);
}

// The record's address for the routine (none for a filter without one).
template <class Record>
const void* RoutineRecord(const Record& record) {
  if constexpr (Record::kSize == 0)
    return nullptr;
  else
    return &record;
}

// The interactive run of a row whose record of type Record comes from
// Source and is recorded as it is.
template <FilterKind Kind, class Record, TRecordSource<Record> Source>
bool ExecRecord(const TFilterEntry& entry, TPaper& paper, TFlowImage& flow, int32_t layerIndex, bool repeat) {
  CFlt4Core run(paper, TCommandContext::Interactive(flow), layerIndex, entry);
  if (!run.IsReady()) return false;
  Record record;
  if (!Source(Kind, run, repeat, record)) return false;
  // Set before the routine runs: a filter that then fails is still the
  // one to repeat.
  if (entry.Repeatable) BecomeLastFilter(entry);
  run.SetProgressTitle(Text(entry.Name));
  return run.Run(CodeByte(Kind), RoutineRecord(record), Record::kSize);
}

// The gradient map: the 14-byte record runs the routine; the event carries
// the gradation itself (its chunk as the extended record's one element),
// and the filter becomes the one to repeat only once it ran.
template <FilterKind Kind>
bool ExecGradateMap(const TFilterEntry& entry, TPaper& paper, TFlowImage& flow, int32_t layerIndex, bool repeat) {
  ScopedWaitCursor wait;
  CFlt4Core run(paper, TCommandContext::Interactive(flow), layerIndex, entry);
  if (!run.IsReady()) return false;
  SFltGradMap map;
  InitGradMapParams(map);
  if (!FromDialog(Kind, run, repeat, map) || !map.Slots) return false;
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
        return run.RecordEvent(events, CodeByte(Kind), &ext, kExtRecordSize);
      }))
    return false;
  BecomeLastFilter(entry);
  return true;
}

// ---- the registrations ---------------------------------------------------------------------

// The size a record is recorded with: its own, but the gradient map travels
// as the extended record that carries its gradation.
template <class Record>
constexpr int32_t RecordedSize() {
  if constexpr (std::is_same_v<Record, SFltGradMap>)
    return kExtRecordSize;
  else
    return Record::kSize;
}

// The recorded size fits the form of the kind's packets.
constexpr bool FitsForm(FilterForm form, int32_t size) {
  return form == FilterForm::kExtended ? size == kExtRecordSize || size == kFloorRecordSize
                                       : size == 4 * FormWords(form);
}

// One filter: its kind, the type of its record, where the record comes
// from, its routine and how far it reads, its text and its playback rule.
template <FilterKind Kind, class Record, TRecordSource<Record> Source,
          TFilterExec Exec = ExecRecord<Kind, Record, Source>>
constexpr TFilterEntry Register(const char* action, TextId name, TFltRoutine routine, TRecordReach<Record> reach,
                                TFilterRebuild rebuild = nullptr, bool repeatable = true) {
  static_assert(FitsForm(FormOf(Kind), RecordedSize<Record>()), "the record does not fit the kind's packets");
  constexpr bool dialog = Source == &FromDialog<Record>;
  return {action, name, CodeByte(Kind), RecordedSize<Record>(), routine, reach.Rule, dialog, repeatable, rebuild,
          Exec};
}

// A filter without parameters.
template <FilterKind Kind>
constexpr TFilterEntry Plain(const char* action, TextId name, TFltRoutine routine, TRecordReach<SFltNone> reach) {
  return Register<Kind, SFltNone, NoRecord>(action, name, routine, reach);
}

// A filter whose record comes from its dialog.
template <FilterKind Kind, class Record>
constexpr TFilterEntry WithDialog(const char* action, TextId name, TFltRoutine routine, TRecordReach<Record> reach,
                                  TFilterRebuild rebuild = nullptr) {
  return Register<Kind, Record, FromDialog<Record>>(action, name, routine, reach, rebuild);
}

// A row that takes the layer's protection of transparency when replayed
// (TFilterEntry::KeepsAlpha).
constexpr TFilterEntry KeepingAlpha(TFilterEntry entry) {
  entry.KeepsAlpha = true;
  return entry;
}

using K = FilterKind;

// The rows in menu order.
constexpr TFilterEntry kRegistrations[] = {
    WithDialog<K::kContrast2, SFltContrast>("actFilterContrast4", TextId::FilterContrast4, Flt4Contrast,
                                            ReadsNothing, RebuildContrast),
    WithDialog<K::kGamma2, SFltGamma>("actFilterGamma4", TextId::FilterGamma4, Flt4Gamma, ReadsNothing,
                                      RebuildThreeWords),
    KeepingAlpha(Register<K::kGradationMap, SFltGradMap, FromDialog<SFltGradMap>, ExecGradateMap<K::kGradationMap>>(
        "actFilterGradateMap", TextId::FilterGradateMap, Flt4GradateMap, ReadsNothing)),
    // Hue and saturation of all zeros copies the work image back.
    WithDialog<K::kHueSaturation2, SFltHLS>("actFilterHLS4", TextId::FilterHLS4, Flt4HLS, ReadsInside, RebuildHLS),
    Plain<K::kNegative>("actFilterNega", TextId::FilterNega, Flt4Nega, ReadsNothing),
    Plain<K::kFlipHorizontal>("actFilterFlipLR", TextId::FilterFlipLR, Flt4FlipLR, ReadsInside),
    Plain<K::kFlipVertical>("actFilterFlipTB", TextId::FilterFlipTB, Flt4FlipTB, ReadsInside),
    Plain<K::kRotate180>("actFilterRot180", TextId::FilterRot180, Flt4Rot180, ReadsInside),
    WithDialog<K::kLevels2, SFltLevels>("actFilterLevels4", TextId::FilterLevels4, Flt4Levels, ReadsNothing,
                                        RebuildLevels),
    WithDialog<K::kPosterize2, SFltPoster>("actFilterPoster4", TextId::FilterPoster4, Flt4Poster, ReadsNothing,
                                           RebuildOneWord),
    WithDialog<K::kThreshold, SFltThreshold>("actFilterMonotone", TextId::FilterMonotone, Flt4Monotone,
                                             ReadsNothing),
    KeepingAlpha(Plain<K::kBlur2>("actFilterBlur", TextId::FilterBlur, Flt4Blur, ReadsThreeByThree)),
    KeepingAlpha(
        Plain<K::kBlurMore2>("actFilterBlurStrong", TextId::FilterBlurStrong, Flt4BlurStrong, ReadsThreeByThree)),
    // Rays from a centre the record moves anywhere.
    WithDialog<K::kZoomBlur2, SFltBlurZoom>("actFilterBlurZoom", TextId::FilterBlurZoom, Flt4BlurZoom,
                                            ReadsEverywhere),
    KeepingAlpha(WithDialog<K::kMotionBlur2, SFltBlurMove>("actFilterBlurMove4", TextId::FilterBlurMove4,
                                                           Flt4BlurMove, FromRecord<MotionBlurReach>,
                                                           RebuildMotion)),
    WithDialog<K::kGaussianBlur2, SFltGauss>("actFilterGauss", TextId::FilterGauss, Flt4Gauss,
                                             FromRecord<GaussReach>),
    KeepingAlpha(WithDialog<K::kPolar, SFltPolar>("actFilterPolar", TextId::FilterPolar, Flt4Polar,
                                                  ReadsInsideSampled, RebuildPolar)),
    KeepingAlpha(WithDialog<K::kRotate, SFltRotate>("actFilterRotate4", TextId::FilterRotate4, Flt4Rotate,
                                                    ReadsInsideSampled, RebuildRotate)),
    KeepingAlpha(WithDialog<K::kScale, SFltScale>("actFilterZoom4", TextId::FilterZoom4, Flt4Zoom,
                                                  ReadsInsideSampled, RebuildZoom)),
    WithDialog<K::kNoise2, SFltNoise>("actFilterNoise4", TextId::FilterNoise4, Flt4Noise, ReadsInside,
                                      RebuildNoise),
    // Dots whose boxes are cut to the affected rectangle.
    WithDialog<K::kHalftone, SFltHalftone>("actFilterHalftone", TextId::FilterHalftone, Flt4Halftone,
                                           ReadsInside),
    KeepingAlpha(WithDialog<K::kMosaic2, SFltMosaic>("actFilterMosaic4", TextId::FilterMosaic4, Flt4Mosaic,
                                                     FromRecord<MosaicReach>, RebuildMosaic)),
    WithDialog<K::kMedian, SFltMedian>("actFilterMedian4", TextId::FilterMedian4, Flt4Median,
                                       FromRecord<MedianReach>),
    KeepingAlpha(Plain<K::kSharpen2>("actFilterSharp4", TextId::FilterSharp4, Flt4Sharp, ReadsThreeByThree)),
    KeepingAlpha(Plain<K::kSharpenMore2>("actFilterSharpStrong4", TextId::FilterSharpStrong4, Flt4SharpStrong,
                                         ReadsThreeByThree)),
    WithDialog<K::kSharpenCustom2, SFltSharpCustom>("actFilterSharpCustom4", TextId::FilterSharpCustom4,
                                                    Flt4SharpCustom, ReadsThreeByThree, RebuildOneWord),
    KeepingAlpha(WithDialog<K::kDiffuse, SFltDifuse>("actFilterDifuse", TextId::FilterDifuse, Flt4Difuse,
                                                     FromRecord<DiffuseReach>, RebuildDifuse)),
    WithDialog<K::kEmboss2, SFltEmboss>("actFilterEmboss4", TextId::FilterEmboss4, Flt4Emboss,
                                        FromRecord<EmbossReach>, RebuildThreeWords),
    Plain<K::kFindEdges>("actFilterFindEdge", TextId::FilterFindEdge, Flt4FindEdge, ReadsThreeByThree),
    Plain<K::kSolarize>("actFilterSolarization", TextId::FilterSolarization, Flt4Solarization, ReadsNothing),
    // The generated pictures draw over the layer's pixels.
    WithDialog<K::kTiles2, SFltTile>("actFilterTile", TextId::FilterTile, Flt4Tile, ReadsNothing),
    Register<K::kClouds2, SFltCloud, CloudsOfToolColors<TBlendMode::bmStandard>>(
        "actFilterCloud", TextId::FilterCloud, Flt4Cloud, ReadsNothing),
    Register<K::kClouds2, SFltCloud, CloudsOfToolColors<TBlendMode::bmDifference>>(
        "actFilterCloud2", TextId::FilterCloud2, Flt4Cloud, ReadsNothing),
    WithDialog<K::kPlasma, SFltPlasma>("actFilterPlasma", TextId::FilterPlasma, Flt4Plasma, ReadsNothing),
    WithDialog<K::kCloudsRock2, SFltCloudRock>("actFilterRock", TextId::FilterRock, Flt4Rock, ReadsNothing),
    // Positions that wrap around the block.
    WithDialog<K::kWave4, SFltWave>("actFilterWave", TextId::FilterWave, Flt4Wave85, ReadsEverywhere),
    WithDialog<K::kTwirl2, SFltTwirl>("actFilterTwist", TextId::FilterTwist, Flt4Twist, ReadsTwirl),
    WithDialog<K::kCustom, SFltParamArray>("actFilterCustom55", TextId::FilterCustom55, Flt4Custom55,
                                           ReadsFiveByFive),
    Register<K::kLumaToAlpha2, SFltDens2A, StrokeColorRecord>("ActEditDens2A", kNoText, Flt4Dens2A, ReadsInside,
                                                              RebuildDens2A, false),
    WithDialog<K::kLighting2, SFltParamArray>("actFilterLighting", TextId::FilterLighting, Flt4Lighting,
                                              ReadsInside),
    WithDialog<K::kFloor, SFltFloor>("actFilterFloor", TextId::FilterFloor, Flt4Floor, ReadsNothing),
};

// The rows as bound: BindFilterRoutine replaces a row's routine (tests
// bind probes).
std::array<TFilterEntry, std::size(kRegistrations)> gFilters = std::to_array(kRegistrations);

// The older kinds that replay under a current row with a routine of their
// own time.
constexpr TOlderReplay kOlderReplays[] = {
    // The older box kernels under the current blurs.
    {K::kBlur, K::kBlur2, Flt4BlurOld, ReadsThreeByThree, true},
    {K::kBlurMore, K::kBlurMore2, Flt4BlurStrongOld, ReadsFiveByFive, true},
    // The first two versions of the wave routine, on the wave's record
    // (positions that wrap around the block).
    {K::kWave2, K::kWave4, Flt4Wave69, ReadsEverywhere},
    {K::kWave3, K::kWave4, Flt4Wave80, ReadsEverywhere},
};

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

const TFilterEntry* FindFilterByKind(FilterKind kind) { return FindFilterByKind(CodeByte(kind)); }

bool BindFilterRoutine(std::string_view action, TFltRoutine routine) {
  for (size_t i = 0; i < gFilters.size(); ++i)
    if (action == gFilters[i].Action) {
      const TFilterEntry& registered = kRegistrations[i];
      gFilters[i].Routine = routine;
      gFilters[i].Reach = routine == registered.Routine ? registered.Reach : nullptr;
      return true;
    }
  return false;
}

std::span<const TOlderReplay> OlderReplays() { return kOlderReplays; }

bool FilterKeepsAlpha(uint8_t kind) {
  for (const TFilterEntry& row : kRegistrations)
    if (row.Kind == kind && row.KeepsAlpha) return true;
  for (const TOlderReplay& older : kOlderReplays)
    if (CodeByte(older.Kind) == kind) return older.KeepsAlpha;
  return OldFilterKeepsAlpha(kind);
}

// ---- the interactive entry ------------------------------------------------------------

bool ExecFilter(const TFilterEntry& entry, TPaper& paper, TFlowImage& flow, int32_t layerIndex, bool repeat) {
  IDocumentSession& session = IDocumentSession::Of(paper);
  if (!session.MayEdit(true, false, true)) return false;
  if (!entry.Routine || !entry.Exec) return false;
  try {
    bool done = false;
    if (TryAllocate([&] { done = entry.Exec(entry, paper, flow, layerIndex, repeat); })) return done;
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

bool ExecFilter(FilterKind kind, TPaper& paper, TFlowImage& flow, int32_t layerIndex, bool repeat) {
  return ExecFilter(CodeByte(kind), paper, flow, layerIndex, repeat);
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

// A current-generation row replayed with the routine and reach given: run
// object with record false.
bool PlayRow(TPaper& paper, TFlowImage& flow, int32_t layerIndex, const TFilterEntry& entry, TFltRoutine routine,
             TFltReachRule reach, std::span<const uint32_t> words, uint8_t playerKeep) {
  if (!routine) return false;
  SFltRecord24 record;
  if (!RebuildFilterRecord(entry, words, playerKeep, record)) return false;
  CFlt4Core run(paper, TCommandContext::Replay(flow), layerIndex, routine, reach);
  if (!run.IsReady()) return false;
  return run.Run(entry.Kind, entry.Size ? record.Words : nullptr, entry.Size);
}

// The parameter words of a packet of the older generation's kinds (those
// no row records); -1 for others.
int OldKindWords(uint8_t code) {
  const std::optional<FilterKind> kind = FilterKindOf(code);
  return kind && !FindFilterByKind(code) ? FormWords(FormOf(*kind)) : -1;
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
    for (const TOlderReplay& older : kOlderReplays)
      if (kind == CodeByte(older.Kind)) {
        const TFilterEntry* row = FindFilterByKind(older.Row);
        return row && PlayRow(paper, flow, layerIndex, *row, older.Routine, older.Reach, words, playerKeep);
      }
    std::unique_ptr<CBlockVMTC> slot;
    switch (static_cast<FilterKind>(kind)) {
      case FilterKind::kGamma: {
        const TFilterEntry* row = FindFilterByKind(FilterKind::kGamma2);
        return row && PlayRow(paper, flow, layerIndex, *row, row->Routine, row->Reach, words, playerKeep);
      }
      case FilterKind::kLumaToAlpha: {
        // Luminance to transparency of older records: the current stroke's
        // colour at playback time, byte 4 = 0.
        const TFilterEntry* row = FindFilterByKind(FilterKind::kLumaToAlpha2);
        if (!row) return false;
        TStroke* stroke = session.CurrentStroke();
        const uint32_t w[2] = {stroke ? stroke->Color() : 0u, 0u};
        return PlayRow(paper, flow, layerIndex, *row, row->Routine, row->Reach, w, playerKeep);
      }
      case FilterKind::kSharpenCustom:
      case FilterKind::kGaussianBlur:
      case FilterKind::kTwirl:
      case FilterKind::kEmboss:
      case FilterKind::kWave:
      case FilterKind::kTiles:
      case FilterKind::kClouds:
      case FilterKind::kRock:
        return PlayOldFilterWrapper(kind, paper, TCommandContext::Replay(flow), layerIndex, words, slot);
      default: return PlayOldFilter(kind, paper, TCommandContext::Replay(flow), layerIndex, slot, words, playerKeep);
    }
  }
  const TFilterEntry* row = FindFilterByKind(kind);
  if (!row || row->Size > 24) return false;
  return PlayRow(paper, flow, layerIndex, *row, row->Routine, row->Reach, words, playerKeep);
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
  if (kind == CodeByte(FilterKind::kLighting)) {
    std::unique_ptr<CBlockVMTC> slot;
    return PlayOldLightingWrapper(paper, TCommandContext::Replay(flow), layerIndex, record, slot);
  }
  if (kind == CodeByte(FilterKind::kGradationMap))
    return PlayFilterGradateMap(paper, flow, layerIndex, record, playerKeep);
  const TFilterEntry* row = FindFilterByKind(kind);
  if (!row || row->Size != kExtRecordSize || !row->Routine) return false;
  CFlt4Core run(paper, TCommandContext::Replay(flow), layerIndex, *row);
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
  CFlt4Core run(paper, TCommandContext::Replay(flow), layerIndex, *row);
  if (!run.IsReady()) return false;
  return run.Run(row->Kind, &map, SFltGradMap::kSize);
}

bool PlayFilterFloor(TPaper& paper, TFlowImage& flow, int32_t layerIndex, const SFltFloor& record) {
  const TPaperState& state = TPaperState::Of(paper);
  IDocumentWork& work = IDocumentWork::Of(paper);
  const TFilterEntry* row = FindFilterByAction("actFilterFloor");
  if (!row || !row->Routine || !state.LayerAt(layerIndex)) return false;
  if (work.LoadFlowImage(flow, layerIndex, true) == TFlowLoad::kFailed) return false;
  CFlt4Core run(paper, TCommandContext::Replay(flow), layerIndex, *row);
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
  const std::optional<FilterKind> named = FilterKindOf(kind);
  if (!named || FormWords(FormOf(*named)) != count) return false;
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
