// The filter run object and the filter commands on a document: recorded
// runs with their undo, replay of the recorded packets, previews, repeat,
// and the failures that must leave everything as it was.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "document/document_history.h"
#include "document/document_work.h"
#include "document/flow_image.h"
#include "document/paper_state.h"
#include "document/undo_ex.h"
#include "filters/adjust.h"
#include "filters/blur.h"
#include "filters/filter_commands.h"
#include "filters/old_filters.h"
#include "filters/render.h"
#include "filters/stylize.h"
#include "paint/gradation.h"
#include "raster/banded_ttc.h"
#include "raster/memory.h"
#include "raster/texts.h"
#include "testing/filters/filter_document.h"
#include "testing/filters/filter_records.h"
#include "testing/raster/image_hash.h"

namespace kp::testing {
namespace {

using Filters = FilterDocument;

// A record for every row whose dialog gives one, chosen to change pixels.
void ScriptRecords(ScriptedFilterUi& ui) {
  ScriptChangingFilterRecords(ui);
  auto stops = std::make_shared<CColorSlotGroup>();
  stops->SetStopColor(0, 0xFF2040E0u, 0x10000, 255);
  stops->SetStopColor(1, 0xFFE0C010u, 0x10000, 200);
  stops->SetStopColor(2, 0xFF10A030u, 0x8000, 255);
  stops->UpdateLayout();
  ui.gradStops = stops;
  ui.gradReverse = 1;
}

// Every row with a routine: one recorded step, pixels changed only where
// the mask covers them, undo and redo byte-exact, and the recorded packet
// replayed by the player's entry rebuilds the same layer without a step or
// an undo record of its own.
TEST_F(Filters, EveryRowRunsRecordedUndoesAndReplaysTheSameLayer) {
  ScriptRecords(ui);
  int rows = 0;
  for (const TFilterEntry& row : FilterTable()) {
    // Rows whose dialog has no scripted record here are the generated and
    // geometric filters' own tests' business.
    if (!row.Routine || (row.Dialog && row.Named() != FilterKind::kGradationMap && !ui.records.count(row.Kind)))
      continue;
    SCOPED_TRACE(row.Action);
    ++rows;
    Fresh();
    const std::vector<uint32_t> start = Pixels();
    const int32_t steps = Events().StepCount(), undos = UndoCount();
    window.modified = false;
    ASSERT_TRUE(ExecFilter(row, *paper, *flow, 0, false));
    const std::vector<uint32_t> after = Pixels();
    EXPECT_EQ(Events().StepCount(), steps + 1);
    EXPECT_EQ(UndoCount(), undos + 1);
    EXPECT_TRUE(window.modified);
    EXPECT_EQ(WorkPixels(), after) << "the next filter reads the filtered pixels";
    bool changed = false;
    for (int32_t y = 0; y < 64; ++y)
      for (int32_t x = 0; x < 64; ++x) {
        const size_t i = size_t(y) * 64 + x;
        if (MaskAt(x, y) == 0) {
          ASSERT_EQ(after[i], start[i]) << x << "," << y;
        }
        changed = changed || after[i] != start[i];
      }
    EXPECT_TRUE(changed);

    uint8_t category = 0, code = 0;
    std::vector<uint8_t> body;
    ASSERT_TRUE(LastPacket(category, code, body));
    EXPECT_EQ(code, row.Kind);
    EXPECT_EQ(category, 32 + row.Size / 8);

    ASSERT_TRUE(Undo());
    EXPECT_EQ(Pixels(), start);
    ASSERT_TRUE(Redo());
    EXPECT_EQ(Pixels(), after);
    ASSERT_TRUE(Undo());
    ASSERT_EQ(Pixels(), start);

    // As the player: the packet on a copy of the start.
    const int32_t stepsBefore = Events().StepCount(), undosBefore = UndoCount();
    const uint32_t end = Events().CommittedEnd();
    ASSERT_TRUE(PlayFilterPacket(*paper, *flow, category, code, body, 0));
    EXPECT_EQ(Pixels(), after);
    EXPECT_EQ(Events().StepCount(), stepsBefore);
    EXPECT_EQ(Events().CommittedEnd(), end);
    EXPECT_EQ(UndoCount(), undosBefore);
  }
  EXPECT_GE(rows, 20);
}

// The gradient map records its gradation as the extended record's payload
// and becomes the filter to repeat only when it ran.
TEST_F(Filters, GradientMapRecordsItsGradationAndSetsRepeatAfterItRan) {
  ScriptRecords(ui);
  auto loose = std::make_shared<CColorSlotGroup>();
  loose->SetStopColor(0, 0xFF000000u, 0x10000, 255);
  loose->SetStopColor(1, 0xFFFFFFFFu, 0x10000, 255);  // not laid out: the writer refuses it
  ui.gradStops = loose;
  const int32_t steps = Events().StepCount();
  EXPECT_FALSE(ExecFilter(FilterKind::kGradationMap, *paper, *flow, 0, false));
  EXPECT_FALSE(HasLastFilter());
  EXPECT_EQ(Events().StepCount(), steps);

  ScriptRecords(ui);
  ASSERT_TRUE(ExecFilter(FilterKind::kGradationMap, *paper, *flow, 0, false));
  EXPECT_EQ(GetLastFilterName(), "グラデーションマップ");
  uint8_t category, code;
  std::vector<uint8_t> body;
  ASSERT_TRUE(LastPacket(category, code, body));
  ASSERT_EQ(category, 38);
  ASSERT_GE(body.size(), 50u);
  EXPECT_EQ(GetLE<uint16_t>(body.data() + 6), 1) << "one element";
  EXPECT_EQ(GetLE<uint16_t>(body.data() + 8), body.size() - 50) << "of the payload's size";
  EXPECT_EQ(GetLE<uint32_t>(body.data() + 18), 3u) << "the last active stop + 1";
  EXPECT_EQ(body[22], 1) << "reverse";
  EXPECT_EQ(body[23], 0) << "keep alpha";
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(body.data() + 50), 4), "KGRD");
}

// Replaying the noise twice from the same start gives the same pixels.
TEST_F(Filters, NoiseReplaysWithItsSeed) {
  ScriptRecords(ui);
  const auto start = CBlockVMTC::CreateCopy(*Layer().Pixels);
  ASSERT_TRUE(ExecFilter(FilterKind::kNoise2, *paper, *flow, 0, false));
  const std::vector<uint32_t> after = Pixels();
  uint8_t category, code;
  std::vector<uint8_t> body;
  ASSERT_TRUE(LastPacket(category, code, body));
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(Layer().Pixels->CopyFrom(*start));
    ASSERT_TRUE(IDocumentWork::Of(*paper).SyncFlowImage(*flow, 0, false));
    ASSERT_TRUE(PlayFilterPacket(*paper, *flow, category, code, body, 0));
    EXPECT_EQ(Pixels(), after);
  }
}

// The playback column of the table, row by row.
TEST(FilterRebuild, PacketWordsBecomeTheRowsRecord) {
  struct Case {
    const char* action;
    std::vector<uint32_t> words;
    uint8_t keep;
    std::vector<uint32_t> want;
  } cases[] = {
      {"actFilterContrast4", {5, 6, 0x0000AB01u, 0xFFFFFFFFu}, 0, {5, 6, 1, 0}},
      {"actFilterContrast4", {5, 6, 0x0000FF00u, 7}, 0, {5, 6, 0, 0}},
      {"actFilterGamma4", {1, 2, 3, 4}, 0, {1, 2, 3, 0}},
      {"actFilterHLS4", {1, 2, 3, 0xFF0507u}, 0, {1, 2, 3, 0x0101u}},
      {"actFilterLevels4", {1, 2, 3, 4, 5, 0xFFFF02u}, 0, {1, 2, 3, 4, 5, 1}},
      {"actFilterPoster4", {9, 8}, 0, {9, 0}},
      {"actFilterMonotone", {9, 8}, 0, {9, 8}},
      // Motion blur: format ≠ 0 keeps distance, format and angle of word 0.
      {"actFilterBlurMove4", {0x00960205u, 77}, 0, {0x00960205u, 0}},
      // Format 0 (older records): the angle came in word 1.
      {"actFilterBlurMove4", {0x12340005u, 77}, 0, {0x0005u, 77}},
      {"actFilterPolar", {0x0000FF01u, 5}, 1, {0x0101u, 0}},
      {"actFilterRotate4", {7, 0x0000AA33u}, 1, {7, 0xAA01u}},
      {"actFilterZoom4", {1, 2, 0x0000BB44u, 3}, 1, {1, 2, 0xBB01u, 0}},
      {"actFilterNoise4", {60, 5, 99, 4}, 0, {60, 1, 99, 0}},
      {"actFilterMosaic4", {4, 1}, 0, {4, 0}},
      {"actFilterMosaic4", {4, 0}, 1, {4, 1}},
      {"actFilterSharpCustom4", {3, 4}, 0, {3, 0}},
      {"actFilterDifuse", {1, 2, 3, 0xFFFF0207u}, 1, {1, 2, 3, 0x00010101u}},
      {"actFilterEmboss4", {1, 2, 3, 4}, 0, {1, 2, 3, 0}},
      {"ActEditDens2A", {0x123456u, 0x0309u}, 0, {0x123456u, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    const TFilterEntry* row = FindFilterByAction(c.action);
    ASSERT_NE(row, nullptr);
    SFltRecord24 out;
    ASSERT_TRUE(RebuildFilterRecord(*row, c.words, c.keep, out));
    for (size_t i = 0; i < c.want.size(); ++i) EXPECT_EQ(out.Words[i], c.want[i]) << "word " << i;
    for (size_t i = c.want.size(); i < 6; ++i) EXPECT_EQ(out.Words[i], 0u) << "word " << i;
  }
  SFltRecord24 out;
  EXPECT_FALSE(RebuildFilterRecord(*FindFilterByAction("actFilterPoster4"), std::vector<uint32_t>{1, 2, 3}, 0, out));
}

// Packets the player must refuse: unknown kinds, word counts that are not
// the kind's, a layer the document lacks, extended records whose sizes
// disagree. Nothing changes.
TEST_F(Filters, RefusedPacketsChangeNothing) {
  const std::vector<uint32_t> start = Pixels();
  const auto packet = [](uint16_t layer, std::vector<uint32_t> words) {
    std::vector<uint8_t> b(4 + 4 * words.size());
    PutLE<uint16_t>(b.data(), layer);
    for (size_t i = 0; i < words.size(); ++i) PutLE<uint32_t>(b.data() + 4 + 4 * i, words[i]);
    return b;
  };
  struct Case {
    const char* what;
    uint8_t category, kind;
    std::vector<uint8_t> body;
  } cases[] = {
      {"unknown kind", 32, 200, packet(0, {})},
      {"a 0-byte kind in the 8-byte class", 33, 64, packet(0, {0, 0})},
      {"an 8-byte kind with four words", 34, 27, packet(0, {4, 0, 0, 0})},
      {"body shorter than its words", 33, 27, {0, 0, 0, 0, 4, 0}},
      {"no such layer", 33, 27, packet(5, {4, 0})},
      {"no such layer, older kind", 33, 21, packet(9, {4, 0})},
      {"extended record shorter than 50 bytes", 38, 51, std::vector<uint8_t>(20)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(PlayFilterPacket(*paper, *flow, c.category, c.kind, c.body, 0));
    EXPECT_EQ(Pixels(), start);
  }
  SFltParamArray ext;
  ASSERT_TRUE(InitParamArrayHeader(ext, 2, 54));
  EXPECT_FALSE(PlayFilterExt(*paper, *flow, 0, 51, ext, 0)) << "two elements";
  ext.Count = 1;
  EXPECT_FALSE(PlayFilterExt(*paper, *flow, 0, 51, ext, 0)) << "sizes disagree";
}

// ---- previews ----

struct PreviewParams {
  SFltLevels first, second;
  PreviewParams() {
    first.InputMin[0] = 40;
    second.OutputMax[0] = 100;
  }
};

TEST_F(Filters, PreviewsShowTheVisiblePartAndEndPreviewRestoresTheLayer) {
  const std::vector<uint32_t> start = Pixels();
  PreviewParams p;
  // The full run's pixels, for comparison.
  std::vector<uint32_t> full;
  {
    CFlt4Core run(*paper, TCommandContext::Replay(*flow), 0, *FindFilterByKind(FilterKind::kLevels2));
    ASSERT_TRUE(run.IsReady());
    ASSERT_TRUE(run.Apply(&p.second, SFltLevels::kSize));
    full = Pixels();
    run.RestoreAffected();
  }
  paperView.SetClientSize(40, 24);  // zoom 1, scrolled to the origin
  CFlt4Core run(*paper, TCommandContext::Interactive(*flow), 0, *FindFilterByKind(FilterKind::kLevels2));
  ASSERT_TRUE(run.IsReady());
  ASSERT_TRUE(run.PreviewRect(&p.first, SFltLevels::kSize));
  ASSERT_TRUE(run.PreviewRect(&p.second, SFltLevels::kSize));
  TRectLTRB visible;
  ASSERT_TRUE(TPaperState::Of(*paper).VisibleCanvasRect(paperView, visible));
  EXPECT_LE(visible.r, 64);
  const std::vector<uint32_t> shown = Pixels();
  for (int32_t y = 0; y < 64; ++y)
    for (int32_t x = 0; x < 64; ++x) {
      const size_t i = size_t(y) * 64 + x;
      const bool inside = x >= visible.l && x < visible.r && y >= visible.t && y < visible.b;
      ASSERT_EQ(shown[i], inside ? full[i] : start[i]) << x << "," << y;
    }
  EXPECT_GT(window.viewChanges, 0);
  EXPECT_TRUE(run.EndPreview(true));
  EXPECT_EQ(Pixels(), start);
  EXPECT_FALSE(run.EndPreview(true)) << "nothing left to restore";

  // Scrolled away from the canvas: no work rectangle, nothing changes.
  paperView.ScrollX = 5000;
  EXPECT_FALSE(run.PreviewRect(&p.first, SFltLevels::kSize));
  EXPECT_EQ(Pixels(), start);
  run.EndPreview(true);
  EXPECT_EQ(Pixels(), start);
}

// The preview frame equals the crop of a full run and leaves the layer as
// it was, a canvas preview included.
TEST_F(Filters, RenderPreviewIntoLeavesTheLayerAndEqualsTheFullRunsCrop) {
  PreviewParams p;
  SFltGauss gauss;
  gauss.Radius = 3;
  std::vector<uint32_t> full;
  {
    CFlt4Core run(*paper, TCommandContext::Replay(*flow), 0, *FindFilterByKind(FilterKind::kGaussianBlur2));
    ASSERT_TRUE(run.Apply(&gauss, SFltGauss::kSize));
    full = Pixels();
    run.RestoreAffected();
  }
  paperView.SetClientSize(30, 30);
  CFlt4Core run(*paper, TCommandContext::Interactive(*flow), 0, *FindFilterByKind(FilterKind::kLevels2));
  ASSERT_TRUE(run.PreviewRect(&p.first, SFltLevels::kSize));  // the canvas preview
  const std::vector<uint32_t> before = Pixels();
  const TFilterEntry& gaussian = *FindFilterByKind(FilterKind::kGaussianBlur2);
  run.SetRoutine(gaussian.Routine, gaussian.Reach);
  TMTC frame;
  const TRectLTRB crop{12, 20, 44, 50};
  ASSERT_TRUE(run.RenderPreviewInto(frame, crop, &gauss, SFltGauss::kSize));
  EXPECT_EQ(Pixels(), before);
  ASSERT_EQ(frame.Width, 32);
  ASSERT_EQ(frame.Height, 30);
  for (int32_t y = 0; y < 30; ++y)
    for (int32_t x = 0; x < 32; ++x)
      ASSERT_EQ(frame.GetPixel(x, y), full[size_t(y + 20) * 64 + x + 12]) << x << "," << y;
}

// ---- refusals and failures ----

TEST_F(Filters, AMaskMissingTheLayerRunsNothing) {
  TPaperState::Of(*paper).MaskManager().CurrentMask()->OffsetX =
      1000;  // its content far right of the layer
  const std::vector<uint32_t> start = Pixels();
  const int32_t steps = Events().StepCount();
  CFlt4Core run(*paper, TCommandContext::Interactive(*flow), 0, Flt4Nega);
  EXPECT_FALSE(run.IsReady());
  EXPECT_FALSE(ExecFilter(FilterKind::kNegative, *paper, *flow, 0, false));
  EXPECT_FALSE(HasLastFilter());
  EXPECT_EQ(Pixels(), start);
  EXPECT_EQ(Events().StepCount(), steps);
  // No layer at the index.
  EXPECT_FALSE(ExecFilter(FilterKind::kNegative, *paper, *flow, 3, false));
  // During playback the window refuses.
  TPaperState::Of(*paper).MaskManager().CurrentMask()->OffsetX = 0;
  window.playback = kPlayingRecord;
  EXPECT_FALSE(ExecFilter(FilterKind::kNegative, *paper, *flow, 0, false));
  window.playback = kNotPlaying;
  EXPECT_EQ(Pixels(), start);
  EXPECT_EQ(Events().StepCount(), steps);
  EXPECT_TRUE(ExecFilter(FilterKind::kNegative, *paper, *flow, 0, false));
}

// A run that cannot finish leaves layer, work image, record and undo as
// they were: out of memory for the backup, a routine that throws part way
// (out of memory or otherwise, reported), a cancel from the progress
// display as the run sets up (before any tile is copied) or in the middle
// of the routine, and an undo manager that refuses the record. A filter
// undone before stays to redo, on both sides, and its redo gives back its
// pixels and its step's bytes.
TEST_F(Filters, FailedRunsLeaveLayerWorkImageRecordAndUndoAsBefore) {
  ScriptRecords(ui);
  static int thrown = 0;
  // Cancels a few rows into the routine, whatever the setting up counted.
  static fakes::FakeProgress::State* progress = nullptr;
  progress = &host.progress.state;
  const TFltRoutine cancelledPartWay = [](SFltContext& c, const void* p, int32_t size) -> bool {
    progress->cancelAt = progress->position + 5;
    return Flt4Blur(c, p, size);
  };
  const TFltRoutine throwsOutOfMemory = [](SFltContext& c, const void*, int32_t) -> bool {
    Flt4Nega(c, nullptr, 0);  // the layer half written first
    ++thrown;
    throw std::bad_alloc();
  };
  const TFltRoutine throwsOther = [](SFltContext& c, const void*, int32_t) -> bool {
    Flt4Nega(c, nullptr, 0);
    ++thrown;
    throw std::runtime_error("broken");
  };
  struct Case {
    const char* what;
    std::function<void()> arrange;
    const char* action;
    const char* warning;  // expected report, or null
  } cases[] = {
      {"no memory for the backup", [] {}, "actFilterBlur", nullptr},
      {"out of memory part way", [&] { BindFilterRoutine("actFilterFindEdge", throwsOutOfMemory); },
       "actFilterFindEdge", Text(TextId::OutOfMemoryWarning)},
      {"another exception part way", [&] { BindFilterRoutine("actFilterFindEdge", throwsOther); },
       "actFilterFindEdge", Text(TextId::ExecExceptionWarning)},
      {"cancelled as the window shows", [&] { host.progress.state.cancelAt = 0; }, "actFilterBlur", nullptr},
      {"cancelled part way", [&] { BindFilterRoutine("actFilterBlur", cancelledPartWay); }, "actFilterBlur",
       nullptr},
      {"undo refused", [&] { IDocumentHistory::Of(*paper).SetUndoFilter([] { return false; }); },
       "actFilterGauss", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    host.messages.warnings.clear();
    host.progress.state.cancelAt = -1;
    ASSERT_TRUE(ExecFilter(FilterKind::kNegative, *paper, *flow, 0, false));
    const std::vector<uint32_t> redone = Pixels();
    const std::vector<uint8_t> recordRedone = RecordBytes();
    ASSERT_TRUE(Undo());
    c.arrange();
    const std::vector<uint32_t> start = Pixels(), work = WorkPixels();
    const int32_t steps = Events().StepCount(), undos = UndoCount();
    const int32_t redos = RedoCount(), recordRedos = Events().RedoCount();
    ASSERT_EQ(redos, 1);
    ASSERT_EQ(recordRedos, 1);
    const uint32_t end = Events().CommittedEnd(), write = Events().WritePos();
    const int64_t made = flow->Image.TilesMade();
    bool ran;
    if (std::string(c.what) == "no memory for the backup") {
      ScopedMemoryLimits limits(MemoryLimits{1024, 1 << 20});
      ran = ExecFilter(*FindFilterByAction(c.action), *paper, *flow, 0, false);
    } else {
      ran = ExecFilter(*FindFilterByAction(c.action), *paper, *flow, 0, false);
    }
    EXPECT_FALSE(ran);
    EXPECT_EQ(Pixels(), start);
    EXPECT_EQ(WorkPixels(), work);
    EXPECT_EQ(Events().StepCount(), steps);
    EXPECT_EQ(Events().CommittedEnd(), end);
    EXPECT_EQ(Events().WritePos(), write);
    EXPECT_EQ(UndoCount(), undos);
    EXPECT_EQ(RedoCount(), redos);
    EXPECT_EQ(Events().RedoCount(), recordRedos);
    if (c.warning) {
      ASSERT_FALSE(host.messages.warnings.empty());
      EXPECT_EQ(host.messages.warnings.front(), c.warning);
    }
    if (host.progress.state.cancelAt == 0) {
      EXPECT_TRUE(host.progress.state.cancelled);
      EXPECT_EQ(host.progress.state.position, 0) << "nothing was set up";
      EXPECT_EQ(flow->Image.TilesMade(), made) << "no tile of the work image was made";
    }
    IDocumentHistory::Of(*paper).SetUndoFilter(nullptr);
    BindFilterRoutine("actFilterFindEdge", Flt4FindEdge);
    BindFilterRoutine("actFilterBlur", Flt4Blur);
    ASSERT_TRUE(Redo());
    EXPECT_EQ(Pixels(), redone);
    EXPECT_EQ(WorkPixels(), redone);
    EXPECT_EQ(RecordBytes(), recordRedone);
    EXPECT_EQ(RedoCount(), 0);
  }
  EXPECT_EQ(thrown, 2);
  EXPECT_FALSE(host.progress.state.open) << "the progress display closed";
}

// An interactive run shows its progress under the filter's name.
// The name comes from the process language's texts.
TEST_F(Filters, InteractiveRunsShowProgressTitledByTheName) {
  const struct {
    TLanguage language;
    const char* title;
  } cases[] = {{TLanguage::Japanese, "ぼかし"}, {TLanguage::Chinese, "模糊"}};
  for (const auto& c : cases) {
    ScopedLanguage language(c.language);
    SCOPED_TRACE(c.title);
    Fresh();
    ASSERT_TRUE(ExecFilter(FilterKind::kBlur2, *paper, *flow, 0, false));
    EXPECT_EQ(host.progress.state.title, c.title);
    EXPECT_GT(host.progress.state.position, 0);
  }
}

// ---- the dialog seam and repeat ----

TEST_F(Filters, RepeatRunsTheLastFilterWithItsLastValues) {
  EXPECT_FALSE(HasLastFilter());
  EXPECT_FALSE(RepeatLastFilter(*paper, *flow, 0, true));
  EXPECT_EQ(RepeatFilterCaption(), "フィルタの再実行(&L)");

  // The default seam has no dialogs: a filter with one ends false.
  InstallFilterUi(nullptr);
  EXPECT_FALSE(ExecFilter(FilterKind::kGaussianBlur2, *paper, *flow, 0, false));
  EXPECT_FALSE(HasLastFilter());
  InstallFilterUi(&ui);

  // A cancelled dialog leaves the repeat state.
  ScriptRecords(ui);
  ui.cancel = true;
  EXPECT_FALSE(ExecFilter(FilterKind::kGaussianBlur2, *paper, *flow, 0, false));
  EXPECT_FALSE(HasLastFilter());
  ui.cancel = false;

  // A filter that fails after its parameters were chosen is still repeated.
  SFltGauss bad;
  bad.Radius = std::numeric_limits<float>::quiet_NaN();
  ui.records[CodeByte(FilterKind::kGaussianBlur2)] = BytesOf(bad);
  EXPECT_FALSE(ExecFilter(FilterKind::kGaussianBlur2, *paper, *flow, 0, false));
  EXPECT_TRUE(HasLastFilter());
  EXPECT_EQ(GetLastFilterName(), "ぼかし(ガウス)");
  EXPECT_EQ(RepeatFilterCaption(), "ぼかし(ガウス)(&L)");
  {
    ScopedLanguage chinese(TLanguage::Chinese);
    EXPECT_FALSE(ExecFilter(FilterKind::kGaussianBlur2, *paper, *flow, 0, false));
    EXPECT_EQ(RepeatFilterCaption(), "高斯模糊(&L)");
  }
  EXPECT_FALSE(ExecFilter(FilterKind::kGaussianBlur2, *paper, *flow, 0, false));
  EXPECT_EQ(RepeatFilterCaption(), "ぼかし(ガウス)(&L)");

  ScriptRecords(ui);
  const int32_t steps = Events().StepCount();
  ASSERT_TRUE(RepeatLastFilter(*paper, *flow, 0, true));
  EXPECT_TRUE(ui.lastRepeat);
  EXPECT_EQ(Events().StepCount(), steps + 1);

  // Neither grayscale nor luminance to transparency becomes the filter to
  // repeat.
  ASSERT_TRUE(ExecFilterMono(*paper, *flow, 0));
  ASSERT_TRUE(ExecFilter(*FindFilterByAction("ActEditDens2A"), *paper, *flow, 0, false));
  EXPECT_EQ(GetLastFilterName(), "ぼかし(ガウス)");
}

// Clouds take the tool colours and a new seed from the clock every run.
TEST_F(Filters, CloudRepeatTakesANewSeed) {
  static std::vector<SFltRecord24> seen;
  seen.clear();
  ASSERT_TRUE(BindFilterRoutine("actFilterCloud2", [](SFltContext& c, const void* p, int32_t size) {
    SFltRecord24 r;
    std::memcpy(r.Words, p, size_t(size));
    seen.push_back(r);
    return Flt4Nega(c, nullptr, 0);
  }));
  host.clock.now = 1111;
  ASSERT_TRUE(ExecFilter(*FindFilterByAction("actFilterCloud2"), *paper, *flow, 0, false));
  host.clock.now = 2222;
  ASSERT_TRUE(RepeatLastFilter(*paper, *flow, 0, true));
  BindFilterRoutine("actFilterCloud2", Flt4Cloud);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].Words[0], 0xFF102030u);
  EXPECT_EQ(seen[0].Words[1], 0xFFC0B0A0u);
  EXPECT_EQ(seen[0].Words[2], 1111u);
  EXPECT_EQ(seen[1].Words[2], 2222u);
  EXPECT_EQ(seen[0].Words[3], 256u | (16u << 16) | (255u << 24));  // roughness, difference, opacity
  EXPECT_EQ(GetLastFilterName(), "雲模様2");
  EXPECT_EQ(ui.calls, 0) << "no dialog";
}

// The dialog previews through the run object; a preview it leaves on the
// canvas is taken back before the run, which then gives exactly the full
// result, or, cancelled, leaves the layer as it was.
TEST_F(Filters, ADialogsPreviewIsGoneBeforeTheRun) {
  ScriptRecords(ui);
  paperView.SetClientSize(64, 64);
  ui.duringDialog = [](CFlt4Core& run) {
    SFltLevels shown;
    shown.InputMin[0] = 90;
    ASSERT_TRUE(run.PreviewRect(&shown, SFltLevels::kSize));
  };
  const std::vector<uint32_t> start = Pixels();
  ui.cancel = true;
  EXPECT_FALSE(ExecFilter(FilterKind::kLevels2, *paper, *flow, 0, false));
  EXPECT_EQ(Pixels(), start);
  ui.cancel = false;
  std::vector<uint32_t> full;
  {
    CFlt4Core run(*paper, TCommandContext::Replay(*flow), 0, *FindFilterByKind(FilterKind::kLevels2));
    SFltLevels r;
    ASSERT_TRUE(r.FromBytes(ui.records[CodeByte(FilterKind::kLevels2)]));
    ASSERT_TRUE(run.Apply(&r, SFltLevels::kSize));
    full = Pixels();
    run.RestoreAffected();
    ASSERT_TRUE(IDocumentWork::Of(*paper).SyncFlowImage(*flow, 0, false));
  }
  ASSERT_TRUE(ExecFilter(FilterKind::kLevels2, *paper, *flow, 0, false));
  EXPECT_EQ(Pixels(), full);
}

// A document without a selection: the whole block, coverage 255; a run
// without undo manager frees its backup (nothing leaks).
TEST_F(Filters, WithoutAMaskTheWholeBlockIsFiltered) {
  Fresh(false);
  const std::vector<uint32_t> start = Pixels();
  ASSERT_TRUE(ExecFilter(FilterKind::kNegative, *paper, *flow, 0, false));
  const std::vector<uint32_t> after = Pixels();
  for (size_t i = 0; i < after.size(); ++i)
    if ((start[i] >> 24) == 255) {
      ASSERT_EQ(after[i], (start[i] ^ 0x00FFFFFFu)) << i;
    }
  IDocumentHistory::Of(*paper).FreeUndoManager();
  ASSERT_TRUE(ExecFilter(FilterKind::kNegative, *paper, *flow, 0, false));
  EXPECT_EQ(Pixels(), start);
}

// On a canvas large enough to be held in bands, a filter over a selected
// part undone leaves the composite as the new document's once the window
// is idle: no band held, the same bytes.
TEST_F(Filters, AnUndoneFilterOverAPartGivesTheCompositesBandsBack) {
  flow.reset();
  paper.reset();
  NewDocument(4096, 1024);
  const TRectXYWH part{700, 300, 900, 150};
  auto channel = TChannel::CreateSize(part.w, part.h);
  channel->Fill(255);
  std::unique_ptr<CMaskData> old;
  ASSERT_TRUE(TPaperState::Of(*paper).MaskManager().ApplySelection(
      TPaperState::Of(*paper).CurrentMaskIndex(), *channel, kCombineReplace, old,
      {-part.x, -part.y}, {part.w, part.h}));
  TBandedTTC& canvas = TPaperState::Of(*paper).CompositeImage();
  IDocumentWork::Of(*paper).ReleaseWorkImage();
  ASSERT_EQ(canvas.HeldBandCount(), 0);
  const uint64_t fresh = test::ImageHash(canvas);
  ASSERT_TRUE(ExecFilter(FilterKind::kNegative, *paper, *flow, 0, false));
  IDocumentWork::Of(*paper).ReleaseWorkImage();
  EXPECT_GT(canvas.HeldBandCount(), 0);
  ASSERT_TRUE(Undo());
  IDocumentWork::Of(*paper).ReleaseWorkImage();
  EXPECT_EQ(canvas.HeldBandCount(), 0);
  EXPECT_EQ(test::ImageHash(canvas), fresh);
}

}  // namespace
}  // namespace kp::testing
