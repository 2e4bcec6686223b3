// The document's stroke operations: begin, points and end of a stroke with
// its step in the event record and its one undo record, refused whole when
// any part is refused; replay from the recorded points; the procedure slot;
// the classic engine's dab routines.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "document/flow_image.h"
#include "document/layer.h"
#include "document/paper.h"
#include "document/paper_dabs.h"
#include "document/paper_gradation.h"
#include "document/paper_stroke.h"
#include "document/stroke_in_hand.h"
#include "events/event_mngr.h"
#include "paint/dab_primitives.h"
#include "paint/drawing_context.h"
#include "paint/gradation.h"
#include "paint/gradset.h"
#include "paint/nib.h"
#include "paint/penrender.h"
#include "paint/stroke.h"
#include "paint/strokemngr.h"
#include "paint/toneset.h"
#include "raster/blockvmtc.h"
#include "raster/channeldraw.h"
#include "raster/memory.h"
#include "raster/pixelops.h"
#include "raster/ttc.h"
#include "testing/document/paper_fixture.h"
#include "testing/events/recording_fixture.h"
#include "testing/paint/fake_tool_window.h"
#include "testing/raster/image_hash.h"

namespace kp::testing {
namespace {

// Hashes the pixels, so two images can be compared by one number in an expectation.
uint64_t Hash(const CDibCore& image) { return kp::test::ImageHash(image); }

// Tells the packets of a stroke from the rest of the event record. A stroke is one begin packet
// followed by its point batches. Whatever else lies in the same range drops out of the comparisons
// below.
bool IsStrokePacket(const Packet& p) {
  return IsStrokeBeginCategory(p.info.category) || p.info.category == evcat::kBatchMore ||
         p.info.category == evcat::kBatchFinal;
}

// Reduces a range of packets to its stroke packets, each as a pair of category and code. For a
// batch the code is the number of points it carries, so a final batch with one point reads
// {evcat::kBatchFinal, 1}.
std::vector<Kind> StrokeKinds(const std::vector<Packet>& packets) {
  std::vector<Kind> kinds;
  for (const Packet& p : packets)
    if (IsStrokePacket(p)) kinds.push_back(p.kind());
  return kinds;
}

// The points of the recorded point batches, in order.
std::vector<TStrokePoint> RecordedPoints(const std::vector<Packet>& packets) {
  std::vector<TStrokePoint> points;
  for (const Packet& p : packets) {
    // Only in the batches does the code count points, so the begin packet has to be skipped here.
    if (p.info.category != evcat::kBatchMore && p.info.category != evcat::kBatchFinal) continue;
    for (int32_t i = 0; i < p.info.code; ++i) {
      // A point takes 12 bytes: x at 0, y at 4 and pressure at 8, each a little-endian float. The
      // second point of a batch therefore starts at byte 12 and its pressure lies at byte 20.
      const uint8_t* at = p.bytes.data() + 12 * i;
      points.push_back({GetLEFloat(at), GetLEFloat(at + 4), GetLEFloat(at + 8)});
    }
  }
  return points;
}

// A wave across the canvas with changing pressure.
std::vector<TStrokePoint> Wave(int32_t count) {
  // The points depend on the count alone, so a second call with the same count gives the same
  // floats and recorded points can be compared exactly. x starts at 8 and grows by 2.5, y stays
  // within 21 to 39, and the pressure within 0.3 to 1. Point 22 has x = 63, the last inside a
  // canvas 64 wide; longer waves run off its right side.
  std::vector<TStrokePoint> points;
  for (int32_t i = 0; i < count; ++i) {
    const float t = static_cast<float>(i);
    points.push_back({8.0f + 2.5f * t, 30.0f + 9.0f * std::sin(t * 0.4f),
                      0.3f + 0.7f * std::fabs(std::sin(t * 0.25f))});
  }
  return points;
}

// Paints a checkerboard of 8 × 8 cells in two opaque colours, so that blurring, smearing and
// erasing have something to change. Pixel (8, 0) has the cell sum 1 and gets 0xFF3060C0; pixel (8,
// 8) has the sum 2 and gets 0xFFE0D040. The function returns void because ASSERT_TRUE needs that,
// and a failure there leaves only this function.
void FillCells(CLayerData& layer) {
  const TRasterSize size = layer.BlockSize();
  TMTC cells(size.Width, size.Height);
  for (int32_t y = 0; y < size.Height; ++y)
    for (int32_t x = 0; x < size.Width; ++x)
      *PixelAddress32(cells, x, y) = ((x / 8 + y / 8) & 1) ? 0xFF3060C0 : 0xFFE0D040;
  ASSERT_TRUE(layer.Pixels->CopyFromTMTCRect(cells, {0, 0}, {0, 0, size.Width, size.Height}, 255));
}

// A document of 64 × 64 opaque cells, the tool window's stroke and brush
// renderer, and the paper's stroke manager.
class StrokeOps : public PaperTest {
 protected:
  // The order matters: the stroke exists before the renderer that is built over its address, and
  // the layer has its cells before it is read into the work image, so both start with equal
  // pixels. The stroke manager comes last, on a finished document, and makes procedure 2 available
  // to the tests.
  void SetUp() override {
    stroke = std::make_unique<TStroke>(2);
    stroke->SetColor(0xC02010);
    stroke->SetWidth(5);
    window.stroke = stroke.get();
    renderer = MakeRenderer(*stroke);
    host.toolWindow.renderer = renderer.get();
    const TRasterSize size = CanvasSize();
    NewDocument(size.Width, size.Height);
    FillCells(*paper->LayerAt(0));
    ASSERT_EQ(paper->LoadFlowImage(*flow, 0, true), TFlowLoad::kLoaded);
    ASSERT_TRUE(paper->CreateStrokeManager());
  }

  // Overridden by fixtures that need another canvas. The call comes from SetUp, when the object is
  // complete, so the override is the one that answers; from a constructor it would not be.
  virtual TRasterSize CanvasSize() const { return {64, 64}; }

  // Builds a brush renderer with a fixed falloff and nib, so the managed engine has the same brush
  // in each test until a test sets other modes.
  static std::unique_ptr<CPenRender> MakeRenderer(TStroke& s) {
    auto r = std::make_unique<CPenRender>(&s);
    TFalloffParams falloff;
    falloff.Hardness = 400;
    r->SetFalloffParams(falloff);
    TNibGeometry nib;
    InitNibGeometry(nib, 6);
    r->SetNibParams(nib);
    return r;
  }

  // The stroke through the calls of the paper's current procedure; the
  // result of the end.
  bool Draw(TPaper& p, const TCommandContext& context, const std::vector<TStrokePoint>& points,
            TRectXYWH* out = nullptr) {
    // The list must hold at least one point, since the first one goes into the begin. With exactly
    // one point the loop does not run and the stroke is a begin and an end alone.
    const TStrokePoint& first = points.front();
    // The results of the begin and of the added points are not looked at. A refusal in any of them
    // has to come back from EndStroke, which is what the refusal tests rely on.
    p.StrokeInHand().BeginStroke(context, *stroke, first.x, first.y, first.p);
    for (size_t i = 1; i < points.size(); ++i) {
      const TStrokePoint& q = points[i];
      p.StrokeInHand().AddStrokePoint(context, *stroke, q.x, q.y, q.p);
    }
    TRectXYWH rect;
    const bool ok = p.StrokeInHand().EndStroke(context, *stroke, rect);
    if (out) *out = rect;
    return ok;
  }
  // The short form for the fixture's own paper and work image. The flag says whether the stroke
  // goes into the event record and the undo list.
  bool Draw(const std::vector<TStrokePoint>& points, bool record, TRectXYWH* out = nullptr) {
    return Draw(*paper, TCommandContext{flow.get(), record}, points, out);
  }

  // Draws the layer into a plain image first, so the hash stands for the pixels seen and not for
  // how the tiles are stored.
  static uint64_t LayerHash(const TPaper& p) {
    const CLayerData& layer = *p.LayerAt(0);
    TMTC image(layer.BlockSize().Width, layer.BlockSize().Height);
    layer.DrawTo(image);
    return Hash(image);
  }
  uint64_t LayerHash() const { return LayerHash(*paper); }
  CEventMngr& Events() const { return paper->EventManager(); }
  int32_t UndoCount() const { return paper->UndoManager()->UndoCount(); }
  // The work image shows the layer over the canvas.
  bool WorkImageShowsLayer() const {
    // Compares pixel by pixel over 64 × 64, so it fits only the fixture's default canvas size.
    TMTC image(64, 64);
    paper->LayerAt(0)->DrawTo(image);
    for (int32_t y = 0; y < 64; ++y)
      for (int32_t x = 0; x < 64; ++x)
        if (image.GetPixel(x, y) != flow->PixelAt(x, y)) return false;
    return true;
  }

  // The renderer is declared after the stroke it was built over, so it is destroyed first.
  std::unique_ptr<TStroke> stroke;
  std::unique_ptr<CPenRender> renderer;
};

// ---- one step, one undo record ----------------------------------------------------------

TEST_F(StrokeOps, BeginAndEndAloneMakeOneStepAndOneKind3Record) {
  // Both procedures run on the same paper, one after the other. The counts are read anew in each
  // round because the first stroke stays in the record.
  for (const uint8_t proc : {1, 2}) {
    SCOPED_TRACE(proc);
    ASSERT_TRUE(paper->SelectStrokeProc(proc));
    const int32_t steps = Events().StepCount(), records = UndoCount();
    // The write position before the stroke marks where its packets begin; PacketsOf then reads
    // only what this stroke added.
    const uint32_t from = Events().WritePos();
    TRectXYWH rect;
    ASSERT_TRUE(Draw({{20, 22, 1}}, true, &rect));
    EXPECT_EQ(Events().StepCount(), steps + 1);
    ASSERT_EQ(UndoCount(), records + 1);
    // Index 0 is the newest record: in the second round it must carry the step just made, not that
    // of the first round.
    const CUndoData& record = *paper->UndoManager()->UndoList().Get(0);
    EXPECT_EQ(record.Kind, 3);
    EXPECT_EQ(record.EventStep, Events().StepCount());
    const uint8_t begin = proc == 1 ? evcat::kStroke2 : evcat::kStroke4;
    // The begin packet carries no points. Even the point given to BeginStroke is recorded in a
    // batch, which is why a stroke without added points still has a final batch of 1.
    EXPECT_EQ(StrokeKinds(PacketsOf(Events(), from, Events().WritePos())),
              (std::vector<Kind>{{begin, 0}, {evcat::kBatchFinal, 1}}));
    EXPECT_FALSE(paper->InStroke());
    EXPECT_FALSE(window.inStroke);
  }
}

// A full batch is written as "more" only once a further point arrives. So 16 points give a single
// final batch of 16, 17 points give 16 and 1, and 40 give 16, 16 and 8. No empty final batch
// follows a full one.
TEST_F(StrokeOps, StrokesAreRecordedInBatchesOf16AndOneUndoTakesOneStep) {
  struct Row {
    int32_t points;
    std::vector<Kind> kinds;
  };
  const Row rows[] = {
      {1, {{48, 0}, {18, 1}}},
      {16, {{48, 0}, {18, 16}}},
      {17, {{48, 0}, {17, 16}, {18, 1}}},
      {40, {{48, 0}, {17, 16}, {17, 16}, {18, 8}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.points);
    // The redo at the end of each round leaves its stroke on the layer, so the rows build on each
    // other and the starting state is taken again for each.
    const uint64_t before = LayerHash();
    const int32_t steps = Events().StepCount();
    const uint32_t from = Events().WritePos();
    const std::vector<TStrokePoint> points = Wave(row.points);
    TRectXYWH rect;
    ASSERT_TRUE(Draw(points, true, &rect));
    const std::vector<Packet> packets = PacketsOf(Events(), from, Events().WritePos());
    EXPECT_EQ(StrokeKinds(packets), row.kinds);
    EXPECT_EQ(RecordedPoints(packets), points);
    // The window counts the points added after the begin: a stroke of 17 points gives 16, and one
    // of a single point gives 0. The count starts over with each stroke.
    EXPECT_EQ(window.strokePoints, row.points - 1);
    const uint64_t after = LayerHash();
    // One light touch need not change a pixel, so the change is demanded only where there is a
    // line between points.
    if (row.points > 1) {
      EXPECT_NE(after, before) << "the stroke reached the layer";
    }
    TRectLTRB r;
    // Undo takes back the pixels and the step in the record together, and redo brings both back. A
    // step count that did not move with the pixels would leave the record telling of a stroke the
    // layer lacks.
    ASSERT_TRUE(paper->Undo(flow.get(), 0, r));
    EXPECT_EQ(LayerHash(), before);
    EXPECT_EQ(Events().StepCount(), steps);
    ASSERT_TRUE(paper->Redo(flow.get(), 0, r));
    EXPECT_EQ(LayerHash(), after);
    EXPECT_EQ(Events().StepCount(), steps + 1);
  }
}

// Recording off still writes the pixels back, but adds no undo record and no packet. The write
// position shows the latter more strictly than a step count, as it would also move for packets
// outside a finished step.
TEST_F(StrokeOps, WithRecordOffThePixelsReachTheLayerAlone) {
  const uint64_t before = LayerHash();
  const int32_t records = UndoCount();
  const uint32_t end = Events().WritePos();
  ASSERT_TRUE(Draw(Wave(12), false));
  EXPECT_NE(LayerHash(), before);
  EXPECT_EQ(UndoCount(), records);
  EXPECT_EQ(Events().WritePos(), end);
}

// ---- a refused part refuses the whole stroke -----------------------------------------------

TEST_F(StrokeOps, ARefusedPartLeavesLayerRecordAndUndoAsBefore) {
  // Each row makes one part fail under one of the two procedures. Whichever part it is, the stroke
  // must count as a whole: no pixels, packets, step or undo record may stay behind.
  struct Row {
    const char* name;
    uint8_t proc;
    uint8_t refusedCategory;  // 0: the undo record is refused
  };
  const Row rows[] = {
      {"begin, classic", 1, evcat::kStroke2}, {"begin, managed", 2, evcat::kStroke4},
      {"batch, classic", 1, evcat::kBatchMore}, {"batch, managed", 2, evcat::kBatchMore},
      {"end, classic", 1, evcat::kBatchFinal},  {"end, managed", 2, evcat::kBatchFinal},
      {"undo, classic", 1, 0},                  {"undo, managed", 2, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(paper->SelectStrokeProc(row.proc));
    const uint64_t before = LayerHash();
    const int32_t steps = Events().StepCount(), records = UndoCount();
    const uint32_t end = Events().WritePos(), committed = Events().CommittedEnd();
    const size_t warnings = host.messages.warnings.size();
    // 20 points are more than one batch of 16, so the stroke writes both a "more" and a final
    // batch. With 16 or fewer the rows that refuse kBatchMore would have nothing to refuse.
    const std::vector<TStrokePoint> points = Wave(20);
    bool ok;
    if (row.refusedCategory) {
      // The filter refuses one category and lets the rest through, so the packets before the
      // refused one are really written and have to be taken back. It refers to the row by
      // reference and is removed right after the stroke.
      Events().SetAppendFilter(
          [&](uint8_t category, uint8_t) { return category != row.refusedCategory; });
      ok = Draw(points, true);
      Events().SetAppendFilter({});
    } else {
      // The layer's tiles are all allocated: the write-back needs no memory,
      // the undo record's copy does.
      const TStrokePoint& first = points.front();
      // Written out instead of calling Draw because the memory limit may cover the end alone; the
      // begin and the points need their memory as usual.
      paper->StrokeInHand().BeginStroke(TCommandContext::Interactive(*flow), *stroke, first.x, first.y, first.p);
      for (size_t i = 1; i < points.size(); ++i) {
        paper->StrokeInHand().AddStrokePoint(TCommandContext::Interactive(*flow), *stroke, points[i].x, points[i].y, points[i].p);
      }
      // The total is set to what is in use at this moment, so any further allocation fails while
      // the size allowed for one block stays as it was. The limit ends with this branch, before
      // the next stroke is drawn.
      ScopedMemoryLimits noMore({GetMemoryLimits().maxBlock, MemoryInUse()});
      TRectXYWH rect;
      ok = paper->StrokeInHand().EndStroke(TCommandContext::Interactive(*flow), *stroke, rect);
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(LayerHash(), before);
    EXPECT_EQ(Events().StepCount(), steps);
    // The write position is back where it was even when a begin and a full batch had been accepted
    // before the refusal.
    EXPECT_EQ(Events().WritePos(), end);
    EXPECT_EQ(Events().CommittedEnd(), committed);
    EXPECT_FALSE(Events().InStroke());
    EXPECT_EQ(UndoCount(), records);
    EXPECT_TRUE(WorkImageShowsLayer()) << "the work image is read again from the layer";
    // Exactly one warning, even when the refusal comes at the begin and the remaining points and
    // the end are still called.
    EXPECT_EQ(host.messages.warnings.size(), warnings + 1) << "one memory report";
    EXPECT_FALSE(paper->InStroke());
    EXPECT_FALSE(window.inStroke);
    // The next stroke records and registers as usual.
    ASSERT_TRUE(Draw(Wave(3), true));
    EXPECT_EQ(Events().StepCount(), steps + 1);
    EXPECT_EQ(UndoCount(), records + 1);
  }
}

// An aborted stroke (Escape, a lost capture, a stopped replay) leaves the
// layer, the work image, the canvas, the record and the undo lists as they
// were, reports nothing, and the next stroke records as usual; whether the
// stroke was shown as it went (a window with a client area) or gathered for
// its end (none).
TEST_F(StrokeOps, AnAbortedStrokeLeavesEverythingAsBefore) {
  // One combination of procedure, recording and view. Two values each give the eight cases built
  // below.
  struct Case {
    uint8_t proc;
    bool record, shown;
  };
  std::vector<Case> cases;
  for (const uint8_t proc : {1, 2})
    for (const bool record : {true, false})
      for (const bool shown : {true, false}) cases.push_back({proc, record, shown});
  for (const auto [proc, record, shown] : cases) {
    SCOPED_TRACE(::testing::Message() << "procedure " << int(proc) << (record ? ", recorded" : "")
                                      << (shown ? ", shown" : ""));
    paperView.SetClientSize(shown ? 64 : 0, shown ? 64 : 0);
    ASSERT_TRUE(paper->SelectStrokeProc(proc));
    // Brings the canvas up to date before it is hashed. Otherwise a difference after the abort
    // could come from an older composition and not from the stroke.
    paper->CompositeAll(false);
    const uint64_t before = LayerHash(), canvas = Hash(paper->CanvasImage());
    const int32_t steps = Events().StepCount(), records = UndoCount();
    const uint32_t end = Events().WritePos(), committed = Events().CommittedEnd();
    const size_t warnings = host.messages.warnings.size();
    // 30 points pass the batch size of 16, so a recorded stroke is beyond its first batch when it
    // is aborted.
    const std::vector<TStrokePoint> points = Wave(30);
    ASSERT_TRUE(paper->StrokeInHand().BeginStroke(TCommandContext{flow.get(), record}, *stroke, points[0].x, points[0].y, points[0].p));
    for (size_t i = 1; i < points.size(); ++i) {
      paper->StrokeInHand().AddStrokePoint(TCommandContext{flow.get(), record}, *stroke, points[i].x, points[i].y, points[i].p);
    }
    // Guards the later checks: if the stroke had not reached the work image, finding the image
    // unchanged after the abort would prove nothing. Without a client area the pixels are gathered
    // for the end, so nothing is claimed there.
    if (shown) EXPECT_FALSE(WorkImageShowsLayer()) << "the stroke is in the work image";
    ASSERT_TRUE(paper->StrokeInHand().AbortStroke(*flow, *stroke));
    EXPECT_FALSE(paper->InStroke());
    EXPECT_FALSE(window.inStroke);
    EXPECT_EQ(LayerHash(), before);
    EXPECT_TRUE(WorkImageShowsLayer());
    EXPECT_EQ(Hash(paper->CanvasImage()), canvas) << "the canvas is composed again there";
    EXPECT_EQ(Events().StepCount(), steps);
    EXPECT_EQ(Events().WritePos(), end);
    EXPECT_EQ(Events().CommittedEnd(), committed);
    EXPECT_FALSE(Events().InStroke());
    EXPECT_EQ(UndoCount(), records);
    EXPECT_EQ(host.messages.warnings.size(), warnings) << "nothing reported";
    // The first abort closed the stroke, so a second abort and an end both find nothing open and
    // return false without recording.
    EXPECT_FALSE(paper->StrokeInHand().AbortStroke(*flow, *stroke)) << "no stroke is open";
    TRectXYWH rect;
    EXPECT_FALSE(paper->StrokeInHand().EndStroke(TCommandContext::Interactive(*flow), *stroke, rect));
    ASSERT_TRUE(Draw(Wave(3), true));
    EXPECT_EQ(Events().StepCount(), steps + 1);
    EXPECT_EQ(UndoCount(), records + 1);
    TRectLTRB r;
    // Takes the trial stroke back, so the next case starts from the same layer.
    ASSERT_TRUE(paper->Undo(flow.get(), 0, r));
  }
  paperView.SetClientSize(0, 0);
}

// A stroke onto a blank layer gives the layer a table of tile records of
// its own. When that table cannot be had the stroke is refused whole, as
// when a tile cannot be had; with its own table the layer paints under the
// same limit.
TEST_F(StrokeOps, ABlankLayerWhoseTableCannotBeHadRefusesTheStroke) {
  // Two blank layers of 1024 × 1024 read one table of 1024 records (8 KB):
  // a tile block (4 KB) fits under the limit, the table does not.
  constexpr uint64_t kBelowTheTable = 6000;
  // The sizes are chosen to tell table and tile apart. 1024 records for 1024 × 1024 pixels make
  // tiles of 32 × 32, which is 4096 bytes at 4 bytes a pixel, and the table takes 8192 bytes. The
  // limit of 6000 lies between the two.
  ASSERT_EQ(paper->InsertLayer(1, 1024, 1024, 3, 255, true), 1);
  ASSERT_EQ(paper->InsertLayer(2, 1024, 1024, 3, 255, true), 2);
  CBlockVMTC& pixels = *paper->LayerAt(1)->Pixels;
  // The test depends on both layers still reading the shared table. A layer with a table of its
  // own would need only tile blocks and would not be refused.
  ASSERT_TRUE(pixels.SharesTileTable());
  ASSERT_TRUE(paper->LayerAt(2)->Pixels->SharesTileTable());
  // (8, 30) is the first point of Wave, so a stroke that reaches the layer changes this pixel.
  const uint32_t blank = pixels.GetPixel(8, 30);
  stroke->SetLayerIndex(1);
  ASSERT_TRUE(paper->SelectStrokeProc(2));
  // Draws with normal memory and puts the limit on only for the end, where the pixels go to the
  // layer. The returned call is evaluated before the limit object is destroyed, so the whole end
  // runs under it.
  auto drawWithTheLimitAtTheEnd = [&] {
    const std::vector<TStrokePoint> points = Wave(10);
    paper->StrokeInHand().BeginStroke(TCommandContext::Interactive(*flow), *stroke, points[0].x, points[0].y, points[0].p);
    for (size_t i = 1; i < points.size(); ++i)
      paper->StrokeInHand().AddStrokePoint(TCommandContext::Interactive(*flow), *stroke, points[i].x, points[i].y, points[i].p);
    ScopedMemoryLimits limits(kBelowTheTable);
    TRectXYWH rect;
    return paper->StrokeInHand().EndStroke(TCommandContext::Interactive(*flow), *stroke, rect);
  };
  const int32_t steps = Events().StepCount(), records = UndoCount();
  const uint32_t end = Events().WritePos();
  const size_t warnings = host.messages.warnings.size();
  EXPECT_FALSE(drawWithTheLimitAtTheEnd());
  // The refused stroke leaves the layer as blank as it was: still on the shared table, with no
  // tile allocated.
  EXPECT_TRUE(pixels.SharesTileTable());
  EXPECT_EQ(pixels.AllocatedTileCount(), 0);
  EXPECT_EQ(pixels.GetPixel(8, 30), blank);
  EXPECT_EQ(Events().StepCount(), steps);
  EXPECT_EQ(Events().WritePos(), end);
  EXPECT_EQ(UndoCount(), records);
  EXPECT_EQ(host.messages.warnings.size(), warnings + 1) << "one memory report";
  EXPECT_FALSE(paper->InStroke());
  // The neighbour reads the same table, so it must not have been changed or detached on the way.
  EXPECT_TRUE(paper->LayerAt(2)->Pixels->SharesTileTable());

  // The table is allocated here, outside the limit. The same stroke under the same limit then
  // needs only blocks of tile size and goes through, which shows that it was the table that caused
  // the refusal.
  ASSERT_TRUE(pixels.OwnTileTable());
  EXPECT_TRUE(drawWithTheLimitAtTheEnd());
  EXPECT_GT(pixels.AllocatedTileCount(), 0);
  EXPECT_NE(pixels.GetPixel(8, 30), blank);
  EXPECT_EQ(Events().StepCount(), steps + 1);
  EXPECT_EQ(UndoCount(), records + 1);
  EXPECT_EQ(host.messages.warnings.size(), warnings + 1);
}

TEST_F(StrokeOps, AWorkImageThatCannotHoldTheLayerPaintsAndWritesNothing) {
  // A second layer larger than the work image: the work image cannot grow.
  const int32_t big = paper->InsertLayer(1, 256, 256, 3, 255, true);
  ASSERT_EQ(big, 1);
  FillCells(*paper->LayerAt(1));
  const CLayerData& layer = *paper->LayerAt(1);
  TMTC pixels(256, 256);
  layer.DrawTo(pixels);
  const uint64_t before = Hash(pixels);
  // Directs the strokes to the large layer, while the work image still has the size of the small
  // one.
  stroke->SetLayerIndex(1);
  const int32_t steps = Events().StepCount(), records = UndoCount();
  const uint32_t end = Events().WritePos();
  for (const uint8_t proc : {1, 2}) {
    SCOPED_TRACE(proc);
    ASSERT_TRUE(paper->SelectStrokeProc(proc));
    {
      // The layer needs 256 × 256 × 4 = 262144 bytes in the work image, and the limit is 16384.
      // Here it covers the whole stroke, since the image would have to grow as the stroke starts.
      ScopedMemoryLimits small(64 * 64 * 4);
      EXPECT_FALSE(Draw(Wave(10), true));
    }
    layer.DrawTo(pixels);
    EXPECT_EQ(Hash(pixels), before);
    EXPECT_EQ(Events().StepCount(), steps);
    EXPECT_EQ(Events().WritePos(), end);
    EXPECT_EQ(UndoCount(), records);
  }
  // A work image that lost its layer during the stroke is not written back.
  stroke->SetLayerIndex(0);
  const uint64_t layer0 = LayerHash();
  ASSERT_TRUE(paper->SelectStrokeProc(2));
  ASSERT_TRUE(paper->StrokeInHand().BeginStroke(TCommandContext::Interactive(*flow), *stroke, 10, 10, 1));
  paper->StrokeInHand().AddStrokePoint(TCommandContext::Interactive(*flow), *stroke, 30, 30, 1);
  // Cuts the tie between the work image and its layer while the stroke is open. Its pixels can no
  // longer be taken for those of layer 0, so the end has to refuse rather than write them back.
  flow->Invalidate();
  TRectXYWH rect;
  EXPECT_FALSE(paper->StrokeInHand().EndStroke(TCommandContext::Interactive(*flow), *stroke, rect));
  EXPECT_EQ(LayerHash(), layer0);
  EXPECT_EQ(Events().StepCount(), steps);
  EXPECT_EQ(Events().WritePos(), end);
  EXPECT_EQ(UndoCount(), records);
}

TEST_F(StrokeOps, ReplayedPointsOutOfRangeAreDroppedOrHeld) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Nine points go in and six are recorded. The three with a NaN or an infinity in any component
  // are dropped. The finite ones are held to the range: (1e30, -1e30, 7) becomes (L, -L, 1) and
  // (-3e9, 20, -2) becomes (-L, 20, 0). 3e38 is still a finite float, so that point is held and
  // not dropped.
  const std::vector<TStrokePoint> wild = {
      {10, 10, 0.5f}, {nan, 12, 1}, {14, inf, 1}, {16, 16, nan}, {1e30f, -1e30f, 7},
      {-3e9f, 20, -2}, {20, 20, 0.5f}, {3e38f, 3e38f, 1}, {22, 24, 1},
  };
  for (const uint8_t proc : {1, 2}) {
    // Every pen kind runs under both procedures, as each has a dab routine of its own that must
    // cope with these distances. The record must come out the same for all of them.
    for (int32_t kind = 0; kind < kPenKindCount; ++kind) {
      SCOPED_TRACE(::testing::Message() << "proc " << int(proc) << " kind " << kind);
      ASSERT_TRUE(paper->SelectStrokeProc(proc));
      stroke->SetPenKind(static_cast<uint8_t>(kind));
      const uint32_t from = Events().WritePos();
      ASSERT_TRUE(Draw(wild, true));
      const std::vector<TStrokePoint> recorded =
          RecordedPoints(PacketsOf(Events(), from, Events().WritePos()));
      const float L = kStrokeCoordinateLimit;
      EXPECT_EQ(recorded, (std::vector<TStrokePoint>{{10, 10, 0.5f},
                                                     {L, -L, 1},
                                                     {-L, 20, 0},
                                                     {20, 20, 0.5f},
                                                     {L, L, 1},
                                                     {22, 24, 1}}));
    }
  }
  // A begin at a point that is not finite starts nothing.
  const int32_t steps = Events().StepCount();
  // Within a stroke a bad point is only left out, but there is no stroke without a first point.
  // The begin therefore fails, and the end that follows finds nothing open.
  EXPECT_FALSE(paper->StrokeInHand().BeginStroke(TCommandContext::Interactive(*flow), *stroke, nan, 1, 1));
  EXPECT_FALSE(paper->InStroke());
  TRectXYWH rect;
  EXPECT_FALSE(paper->StrokeInHand().EndStroke(TCommandContext::Interactive(*flow), *stroke, rect));
  EXPECT_EQ(Events().StepCount(), steps);
}

// ---- replay parity ----------------------------------------------------------------------

TEST_F(StrokeOps, ReplayedFromItsRecordedPointsAStrokePaintsTheSameLayer) {
  // The tool window's gradation and tone.
  std::unique_ptr<CGradObj> gradation = CGradObj::CreateTwoColor(0x0000FF, 0xFF8000, "g");
  ASSERT_TRUE(gradation);
  // The tool window gets a pointer to the stops, not a copy, so the gradation object has to
  // outlive the strokes drawn with it.
  host.toolWindow.currentGradationSlots = &gradation->Stops();
  CToneMngr tones;
  TChannel dots(4, 4);
  // The value depends on x + y, so the gaps run diagonally: (0, 0), (1, 2) and (3, 0) are 0 and
  // the rest of the first row is 255. A tone laid out from another origin in one of the documents
  // would show as different pixels.
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 4; ++x) *PixelAddress8(dots, x, y) = (x + y) % 3 ? 255 : 0;
  ASSERT_EQ(tones.AddPattern(dots, 100, nullptr), 0);
  ASSERT_EQ(tones.SetCurrentIndex(0), 0);
  host.toolWindow.tones = &tones;
  paper->DocumentGradation().SetGradationLine({4, 4}, {60, 50});

  // The recording document is shown; the copy, replayed unattended, has no
  // view and shows each stroke once, at its end.
  paperView.SetClientSize(64, 64);
  paper->CompositeAll(false);
  // The copy of the starting document: a second window and paper.
  FakeDrawWindow windowB;
  // Both windows point to the same stroke, so each setting made in a row holds for the original
  // and the replay alike.
  windowB.stroke = stroke.get();
  std::unique_ptr<TPaper> paperB = TPaper::Create(&windowB);
  ASSERT_TRUE(paperB);
  TFlowImage flowB(paperB.get());
  windowB.flow = &flowB;
  ASSERT_TRUE(paperB->NewCanvas("/pictures/copy.kpi", &flowB, 64, 64, 350, false, false));
  FillCells(*paperB->LayerAt(0));
  ASSERT_EQ(paperB->LoadFlowImage(flowB, 0, true), TFlowLoad::kLoaded);
  paperB->CompositeAll(false);
  // Layers and canvases must be equal before the first row; only then does an equal result say
  // something about the replay.
  ASSERT_EQ(Hash(paperB->CanvasImage()), Hash(paper->CanvasImage()));
  ASSERT_TRUE(paperB->CreateStrokeManager());
  paperB->DocumentGradation().SetGradationLine({4, 4}, {60, 50});

  // The classic rows vary the pen kind, the managed rows the mode and channel of the renderer. The
  // rows paint over each other in both documents, so a difference in one would carry into the
  // next, and the check at the start of each row shows where it began.
  struct Row {
    const char* name;
    uint8_t proc, penKind;
    bool gradation, tone;
    uint8_t mode, channel;
  };
  const Row rows[] = {
      {"classic pen", 1, kPenPen, false, false, 0, 0},
      {"classic pen, gradation", 1, kPenPen, true, false, 0, 0},
      {"classic airbrush, tone", 1, kPenAirbrush, false, true, 0, 0},
      {"classic watercolour", 1, kPenWatercolor, false, false, 0, 0},
      {"classic eraser", 1, kPenEraser, false, false, 0, 0},
      {"managed airbrush", 2, kPenPen, false, false, 0, 0},
      {"managed pencil, gradation", 2, kPenPen, true, false, 0, 1},
      {"managed airbrush, tone", 2, kPenPen, false, true, 0, 0},
      {"managed blur", 2, kPenPen, false, false, 2, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(paper->SelectStrokeProc(row.proc));
    ASSERT_TRUE(paperB->SelectStrokeProc(row.proc));
    stroke->SetPenKind(row.penKind);
    stroke->SetEffect(60);
    stroke->SetEnv(40);
    stroke->SetSpeed(2);
    stroke->SetUseGradation(row.gradation);
    stroke->SetUseTone(row.tone);
    // The fields not set here keep their default values, so nothing of the previous row's method
    // is carried over.
    TPenMethodKind kind;
    kind.Mode = row.mode;
    kind.Channel = row.channel;
    kind.Effect1 = 60;
    renderer->SetModesAndValues(kind, 7);
    const uint64_t start = LayerHash();
    EXPECT_EQ(LayerHash(*paperB), start) << "the copies start equal";

    const uint32_t from = Events().WritePos();
    ASSERT_TRUE(Draw(Wave(23), true));
    EXPECT_NE(LayerHash(), start) << "the stroke painted";
    // The replay is fed from the bytes of the record and not from Wave again. A value changed by
    // writing or reading the packets would thus show up in the pixels.
    const std::vector<TStrokePoint> points =
        RecordedPoints(PacketsOf(Events(), from, Events().WritePos()));
    ASSERT_EQ(points.size(), 23u);
    // The replayed stroke paints through the same calls, but its context keeps it out of the
    // record. The end of the copy's record must not move.
    const uint32_t endB = paperB->EventManager().WritePos();
    ASSERT_TRUE(Draw(*paperB, TCommandContext::Replay(flowB), points));
    EXPECT_EQ(paperB->EventManager().WritePos(), endB) << "the replay records nothing";
    EXPECT_EQ(LayerHash(*paperB), LayerHash());
    EXPECT_EQ(Hash(paperB->CanvasImage()), Hash(paper->CanvasImage()));
  }
}

// A canvas whose sides cut through the cells in which a stroke without a
// view gathers what it must compose again.
class UnshownStroke : public StrokeOps {
 protected:
  // Neither side is a multiple of 8, 16 or 32, so the last cells in each direction are only partly
  // covered by the canvas.
  TRasterSize CanvasSize() const override { return {100, 70}; }
};

TEST_F(UnshownStroke, LeavesTheCanvasAsAWholeCompositionWould) {
  paper->CompositeAll(false);
  // A loop that leaves its middle untouched, and a wave that runs off the
  // right and bottom edges.
  std::vector<TStrokePoint> loop, edge;
  // An ellipse around (50, 35) with radii 32 and 24, so it stays within 18 to 82 and 11 to 59. The
  // last angle is 39 × 0.17 = 6.63, a little over a full turn of 6.28, so the loop closes and
  // overlaps itself.
  for (int32_t i = 0; i < 40; ++i) {
    const float a = 0.17f * static_cast<float>(i);
    loop.push_back({50.0f + 32.0f * std::cos(a), 35.0f + 24.0f * std::sin(a), 0.8f});
  }
  // The last point has t = 29 and lies at about (116, 73.6), beyond both the right side at 100 and
  // the bottom at 70.
  for (int32_t i = 0; i < 30; ++i) {
    const float t = static_cast<float>(i);
    edge.push_back({58.0f + 2.0f * t, 40.0f + 0.9f * t + 8.0f * std::sin(t * 0.5f), 0.9f});
  }
  struct Row {
    const char* name;
    uint8_t proc, penKind, channel;
  };
  const Row rows[] = {
      {"managed airbrush", 2, kPenPen, 0},
      {"managed pencil (coverage)", 2, kPenPen, 1},
      {"classic pen (coverage)", 1, kPenPen, 0},
      {"classic airbrush", 1, kPenAirbrush, 0},
  };
  for (const Row& row : rows) {
    // Going through pointers lets the trace compare with &loop to name the path without copying
    // the points.
    for (const std::vector<TStrokePoint>* points : {&loop, &edge}) {
      SCOPED_TRACE(::testing::Message() << row.name << (points == &loop ? ", loop" : ", edge"));
      ASSERT_TRUE(paper->SelectStrokeProc(row.proc));
      stroke->SetPenKind(row.penKind);
      TPenMethodKind kind;
      kind.Channel = row.channel;
      renderer->SetModesAndValues(kind, 7);
      const uint64_t before = Hash(paper->CanvasImage());
      ASSERT_TRUE(Draw(*points, true));
      const uint64_t shown = Hash(paper->CanvasImage());
      EXPECT_NE(shown, before) << "the stroke shows";
      // The stroke composed only the parts it had noted. Composing everything again must change
      // nothing: a difference means that a touched part was left out or composed wrongly.
      paper->CompositeAll(false);
      EXPECT_EQ(shown, Hash(paper->CanvasImage()));
    }
  }
}

// ---- procedures, showing, gradation --------------------------------------------------------

TEST(StrokeProcs, TheManagerRaisesTheHighestProcedureAndTheWindowChoosesTheEngine) {
  // Built without the StrokeOps fixture, which already creates the stroke manager; this test needs
  // the paper as it is before that.
  fakes::ScopedFakePaintHost host;
  FakeDrawWindow window;
  std::unique_ptr<TPaper> paper = TPaper::Create(&window);
  ASSERT_TRUE(paper);
  EXPECT_EQ(paper->CurrentStrokeProc, 1);
  EXPECT_EQ(paper->HighestStrokeProc, 1);
  EXPECT_EQ(paper->StrokeInHand().Procedure(), &PaperStrokeProcDab);
  // Without a manager procedure 2 is refused and nothing changes.
  EXPECT_FALSE(paper->SelectStrokeProc(2));
  EXPECT_EQ(paper->CurrentStrokeProc, 1);
  EXPECT_EQ(paper->StrokeInHand().Procedure(), &PaperStrokeProcDab);
  // The selectable numbers start at 1. Procedure 0 has its own call, used at the end of this test.
  EXPECT_FALSE(paper->SelectStrokeProc(0));
  EXPECT_FALSE(paper->SelectStrokeProc(-1));

  // Has to be set before the manager is created, as that is when the window is asked. The highest
  // procedure rises to 2 while the current one follows the window and stays at 1.
  window.chosenStrokeProc = 1;
  ASSERT_TRUE(paper->CreateStrokeManager());
  EXPECT_EQ(paper->HighestStrokeProc, 2);
  EXPECT_EQ(paper->CurrentStrokeProc, 1) << "the window's choice";
  EXPECT_EQ(paper->EventManager().StrokeManager(), paper->StrokeManager()) << "the recorder took it";
  EXPECT_TRUE(paper->SelectStrokeProc(2));
  EXPECT_EQ(paper->StrokeInHand().Procedure(), &PaperStrokeProcManaged);
  // A number above the highest is refused and the current choice stays, here 2.
  EXPECT_FALSE(paper->SelectStrokeProc(3));
  EXPECT_EQ(paper->CurrentStrokeProc, 2);
  // Freeing the manager undoes all it brought: both numbers fall back to 1, even though 2 was
  // selected, and the event manager lets go of its pointer.
  paper->FreeStrokeManager();
  EXPECT_EQ(paper->HighestStrokeProc, 1);
  EXPECT_EQ(paper->CurrentStrokeProc, 1);
  EXPECT_EQ(paper->EventManager().StrokeManager(), nullptr);

  // Procedure 0 plays without the document's undo manager and alpha layers.
  ASSERT_TRUE(paper->HasUndoManager());
  SetPaperStrokeProcDirect(*paper);
  EXPECT_FALSE(paper->HasUndoManager());
  EXPECT_FALSE(paper->UsesAlphaLayers());
}

TEST_F(StrokeOps, OnlyANetworkDocumentShowsTheFinalRectOfAClassicStroke) {
  paperView.SetClientSize(64, 64);
  // The view is built for the new client size first, so the strokes below are shown as they go.
  ASSERT_TRUE(paper->RebuildView());
  ASSERT_TRUE(paper->SelectStrokeProc(1));
  for (const uint8_t kind : {0, 1}) {
    SCOPED_TRACE(int(kind));
    paper->DocumentKind = kind;
    const std::vector<TStrokePoint> points = Wave(6);
    const TStrokePoint& first = points.front();
    ASSERT_TRUE(paper->StrokeInHand().BeginStroke(TCommandContext::Interactive(*flow), *stroke, first.x, first.y, first.p));
    for (size_t i = 1; i < points.size(); ++i)
      paper->StrokeInHand().AddStrokePoint(TCommandContext::Interactive(*flow), *stroke, points[i].x, points[i].y, points[i].p);
    // Drops the rectangles reported while the stroke was drawn, so that only what EndStroke itself
    // reports is counted.
    window.changedRects.clear();
    TRectXYWH rect;
    ASSERT_TRUE(paper->StrokeInHand().EndStroke(TCommandContext::Interactive(*flow), *stroke, rect));
    EXPECT_EQ(window.changedRects.size(), kind == 1 ? 1u : 0u);
  }
}

TEST_F(StrokeOps, APenStrokeShownTwiceLooksTheSame) {
  paperView.SetClientSize(64, 64);
  ASSERT_TRUE(paper->RebuildView());
  ASSERT_TRUE(paper->SelectStrokeProc(1));
  stroke->SetPenKind(kPenPen);
  // With half opacity a second application of the coverage would darken the pixels visibly. At
  // full opacity the same mistake could go unnoticed.
  stroke->SetOpacity(0.5f);
  const std::vector<TStrokePoint> points = Wave(10);
  ASSERT_TRUE(paper->StrokeInHand().BeginStroke(TCommandContext::Interactive(*flow), *stroke, points[0].x, points[0].y, points[0].p));
  for (size_t i = 1; i < points.size(); ++i)
    paper->StrokeInHand().AddStrokePoint(TCommandContext::Interactive(*flow), *stroke, points[i].x, points[i].y, points[i].p);
  TRectXYWH rect;
  stroke->StrokeRect(rect);
  // Shows the stroke's whole rectangle once to have a state to compare with. A further call must
  // start from the layer's pixels again and not from the result of the last one.
  ASSERT_TRUE(paper->StrokeInHand().ShowStrokeRect(*flow, *stroke, rect));
  const uint64_t once = Hash(flow->Image), canvas = Hash(paper->CanvasImage());
  EXPECT_TRUE(paper->StrokeInHand().ShowStrokeRect(*flow, *stroke, rect));
  EXPECT_EQ(Hash(flow->Image), once) << "the coverage is not applied twice";
  EXPECT_EQ(Hash(paper->CanvasImage()), canvas);
  EXPECT_FALSE(paper->StrokeInHand().ShowStrokeRect(*flow, *stroke, {100, 100, 10, 10})) << "off the canvas";
  ASSERT_TRUE(paper->StrokeInHand().EndStroke(TCommandContext::Interactive(*flow), *stroke, rect));
  EXPECT_EQ(flow->Channel.GetPixel(30, 30), 0) << "the channel is cleared over the stroke";
}

// The stroke is still accepted and ends with success; only its dabs do nothing. Layer and coverage
// channel must both stay untouched, so the channel is compared with one filled with 0.
TEST_F(StrokeOps, TheSecondBlurDabsNothingInTheClassicEngine) {
  ASSERT_TRUE(paper->SelectStrokeProc(1));
  stroke->SetPenKind(kPenBlur2);
  const uint64_t before = LayerHash();
  ASSERT_TRUE(Draw(Wave(12), true));
  EXPECT_EQ(LayerHash(), before);
  TChannel empty(64, 64);
  empty.Fill(0);
  EXPECT_EQ(Hash(flow->Channel), Hash(empty));
}

TEST_F(StrokeOps, TheLayerAndTheStrokeFollowEachOther) {
  const int32_t second = paper->InsertCanvasLayer(1, 3, 255, true);
  ASSERT_EQ(second, 1);
  // Only the second layer has the flag. Switching there and back shows that the stroke takes it on
  // and also gives it up again.
  paper->LayerAt(1)->ProtectAlpha = 1;
  ASSERT_TRUE(paper->MakeLayerCurrent(flow.get(), 1));
  EXPECT_EQ(stroke->LayerIndex(), 1) << "the work image's layer";
  EXPECT_TRUE(stroke->KeepAlpha()) << "the layer's protect-transparency flag";
  ASSERT_TRUE(paper->MakeLayerCurrent(flow.get(), 0));
  EXPECT_EQ(stroke->LayerIndex(), 0);
  EXPECT_FALSE(stroke->KeepAlpha());
  float x = 1.5f, y = 2.5f;
  // Moves the layer's window by 4 in x only, so x becomes 1.5 + 4 = 5.5 and y stays at 2.5.
  paper->LayerAt(1)->WindowX = 4;
  paper->CanvasToBlockPoint(1, x, y);
  EXPECT_EQ(x, 5.5f);
  EXPECT_EQ(y, 2.5f);
}

TEST_F(StrokeOps, TheDocumentsGradationFollowsTheToolWindow) {
  TPoint start, end;
  paper->DocumentGradation().GetGradationLine(start, end);
  EXPECT_EQ(start, (TPoint{0, 0}));
  EXPECT_EQ(end, (TPoint{64 * 65536, 0})) << "a new canvas lays it across the canvas";
  EXPECT_EQ(paper->DrawingGradation(), nullptr) << "no slots, no gradation";

  std::unique_ptr<CGradObj> gradation = CGradObj::CreateTwoColor(0x000000, 0xFFFFFF, "g");
  host.toolWindow.currentGradationSlots = &gradation->Stops();
  // The set's current gradation keeps kinds of its own; the set's defaults
  // are angular.
  CGradMngr set;
  // One variable is used for two settings: first the set's defaults, then the gradation's own
  // kinds. The set keeps the angular shape it was given although the variable is changed
  // afterwards, as the second load below shows.
  TGradAttr attributes;
  InitGradAttr(attributes);
  attributes.Shape = kGradAngular;
  set.SetDefaultAttr(attributes);
  attributes.OwnAttr = 1;
  attributes.Shape = kGradCircular;
  attributes.RepeatCount = 3;
  std::unique_ptr<CGradObj> own = CGradObj::CreateTwoColor(0x000000, 0xFFFFFF, "own");
  own->SetAttr(attributes);
  ASSERT_EQ(set.Add(std::move(own)), 0);
  ASSERT_EQ(set.Add(CGradObj::CreateTwoColor(0x000000, 0xFFFFFF, "set's")), 1);
  ASSERT_EQ(set.SetCurrentIndex(0), 0);
  host.toolWindow.gradations = &set;
  // The document's kinds change only when they are loaded. Selecting another gradation in the set
  // therefore needs a load of its own below.
  paper->DocumentGradation().LoadGradationSettings();
  TGradAttr got;
  paper->DocumentGradation().GetGradationAttr(got);
  EXPECT_EQ(got.Shape, kGradCircular);
  EXPECT_EQ(got.RepeatCount, 3);
  // The second gradation has no kinds of its own, so the set's defaults answer: the angular shape,
  // and a repeat count of 1 instead of the 3 loaded before.
  ASSERT_EQ(set.SetCurrentIndex(1), 1);
  paper->DocumentGradation().LoadGradationSettings();
  paper->DocumentGradation().GetGradationAttr(got);
  EXPECT_EQ(got.Shape, kGradAngular);
  EXPECT_EQ(got.RepeatCount, 1);
  host.toolWindow.gradations = nullptr;
  paper->DocumentGradation().SetGradationSettings(9, 0, 0, 0);  // a shape out of range keeps the old kinds
  paper->DocumentGradation().GetGradationAttr(got);
  EXPECT_EQ(got.Shape, kGradAngular);
  paper->DocumentGradation().ResetGradationSettings();
  paper->DocumentGradation().GetGradationAttr(got);
  EXPECT_EQ(got.Shape, kGradLinear);
  EXPECT_EQ(got.RepeatCount, 1);

  // The line is kept in fixed point with 16 fraction bits: 0.5 × 65536 = 32768 and 10.25 × 65536 =
  // 671744.
  paper->DocumentGradation().SetGradationLineF(0.5f, 0, 10.25f, 0);
  paper->DocumentGradation().GetGradationLine(start, end);
  EXPECT_EQ(start, (TPoint{32768, 0}));
  EXPECT_EQ(end, (TPoint{671744, 0}));
  ASSERT_NE(paper->DrawingGradation(), nullptr);
  // The mask leaves the top byte out of the comparison. The pixel at x = 0 lies at the start of
  // the line and gives black; the one at x = 20 lies past the end at 10.25 and gives the last
  // colour, white.
  EXPECT_EQ(paper->DocumentGradation().GradationValueAt({0, 0, 1, 1}) & 0xFFFFFF, 0u);
  EXPECT_EQ(paper->DocumentGradation().GradationValueAt({20, 0, 1, 1}) & 0xFFFFFF, 0xFFFFFFu);
  // While a record plays, the player's slots answer (none here).
  window.playback = kPlayingRecord;
  EXPECT_EQ(paper->DrawingGradation(), nullptr);
  window.playback = kNotPlaying;
  host.toolWindow.currentGradationSlots = nullptr;
  EXPECT_EQ(paper->DrawingGradation(), nullptr);
}

// ---- the classic engine's dab routines ------------------------------------------------------

class ClassicDabs : public StrokeOps {
 protected:
  // Prepares a target that belongs to the test, so the dab routines can be called directly without
  // a stroke on the paper. The image starts as a copy of layer 0, and the layer itself stays
  // untouched as the reference. The base set-up must come first, since it makes the paper and the
  // cells.
  void SetUp() override {
    StrokeOps::SetUp();
    channel.Resize(64, 64);
    channel.Fill(0);
    image.Resize(64, 64);
    paper->LayerAt(0)->DrawTo(image);
    Context().SetDocument(paper.get());
  }
  TDrawingContext& Context() { return paper->DrawingContext(); }
  // Chooses the plot routines from the stroke's present settings, so it has to be called after the
  // pen kind and other settings are made.
  void Select() { Context().SelectPlotProcs(*stroke, paper.get()); }
  TStrokeTarget Target() { return {&image, &channel, 0, 0}; }
  // What a stroke on the stroke's layer takes from the document as it begins.
  TStrokeSession Session() { return StrokeSessionOf(paper.get(), stroke->LayerIndex()); }

  TChannel channel;
  TMTC image;
  TDabWalkState walk;
};

// The rows sit on both sides of each limit. Radius 2.5 draws rows and columns whatever the count.
// From radius 3 the counts 0 to 4 draw the disc; from 5 on the walk's direction decides, with rows
// for XMajor 0 and columns for 1.
TEST_F(ClassicDabs, ThePenDrawsSpansBelowRadius3AndTheDiscForItsFirstFiveDabs) {
  stroke->SetPenKind(kPenPen);
  Select();
  struct Row {
    float radius;
    int32_t dabCount, xMajor;
    int expected;  // 0 rows and columns, 1 disc, 2 rows, 3 columns
  };
  const Row rows[] = {{2.5f, 0, 0, 0}, {2.5f, 9, 1, 0}, {3, 0, 0, 1},
                      {3, 4, 1, 1},    {3, 5, 0, 2},    {6, 7, 1, 3}};
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.radius << " " << row.dabCount << " " << row.xMajor);
    channel.Fill(0);
    // Count and direction are normally the product of a walk; setting them by hand picks the
    // branch without drawing the dabs before it.
    stroke->DabCount = row.dabCount;
    walk.XMajor = row.xMajor;
    DabPen(Session(), Target(), *stroke, walk, 20.3f, 21.6f, 0.8f, row.radius);
    // The expected dab is drawn with the primitives under the same context and arguments, so the
    // comparison tests the choice of routine and not the shape of a dab.
    TChannel expected(64, 64);
    expected.Fill(0);
    switch (row.expected) {
      case 0:
        ChannelDabRows(Context(), expected, 255, 20.3f, 21.6f, row.radius, 0.8f);
        ChannelDabColumns(Context(), expected, 255, 20.3f, 21.6f, row.radius, 0.8f);
        break;
      case 1:
        expected.DrawRoundDabAA(255, true, 20.3f, 21.6f, row.radius, 0.8f, false,
                                ChannelPlotChecked, &Context());
        break;
      case 2:
        ChannelDabRows(Context(), expected, 255, 20.3f, 21.6f, row.radius, 0.8f);
        break;
      default:
        ChannelDabColumns(Context(), expected, 255, 20.3f, 21.6f, row.radius, 0.8f);
        break;
    }
    EXPECT_EQ(Hash(channel), Hash(expected));
    // Two empty channels would have equal hashes too, so the dab must also have left coverage near
    // its centre.
    EXPECT_GT(channel.GetPixel(20, 21), 0);
  }
}

TEST_F(ClassicDabs, TheBlurOfEffect0StillAveragesItsSmallestBox) {
  stroke->SetPenKind(kPenBlur);
  Select();
  // The blur may use a different write routine for its own work. The stroke's routine is kept here
  // to check that it is in place again afterwards.
  const ImageWriteRoutine write = Context().CurrentImageWrite();
  stroke->SetEffect(0);
  DabBlur(Session(), Target(), *stroke, walk, 24, 24, 1, 6);
  const uint64_t effect0 = Hash(image);
  EXPECT_EQ(Context().CurrentImageWrite(), write) << "the stroke's write is back";
  // Restores the cells. The fresh copy first proves that the blur did change something, then
  // serves as the start for the second blur.
  paper->LayerAt(0)->DrawTo(image);
  EXPECT_NE(Hash(image), effect0) << "the blur changed the cells";
  // Effect 0 gives 6 × 0 / 100 = 0, which is raised to the smallest half size of 1. Effect 20
  // gives 1.2, cut to 1, so both must blur alike.
  stroke->SetEffect(20);  // trunc(6 × 20 / 100): a box of half size 1
  DabBlur(Session(), Target(), *stroke, walk, 24, 24, 1, 6);
  EXPECT_EQ(Hash(image), effect0);
}

TEST_F(ClassicDabs, TheEraserWithKeepAlphaPaintsTheNeutralColourAndKeepsAlpha) {
  stroke->SetPenKind(kPenEraser);
  for (const bool keep : {true, false}) {
    SCOPED_TRACE(keep);
    // An even, half transparent colour: alpha 0x80 and blue 0x30. Any change of alpha or colour at
    // the centre then comes from the eraser alone.
    image.Fill(0x80102030);
    stroke->SetKeepAlpha(keep);
    // The flag has to be set before the plot routines are selected, because the selection depends
    // on it.
    Context().SelectStrokePlotProcs(*stroke);
    const ImageWriteRoutine write = Context().CurrentImageWrite();
    DabEraser(Session(), Target(), *stroke, walk, 20, 20, 1, 5);
    EXPECT_EQ(Context().CurrentImageWrite(), write);
    const uint32_t centre = image.GetPixel(20, 20);
    if (keep) {
      EXPECT_EQ(ChannelA(centre), 0x80u);
      EXPECT_GT(ChannelB(centre), 0x30u) << "toward white";
    } else {
      EXPECT_LT(ChannelA(centre), 0x80u);
      EXPECT_EQ(centre & 0xFFFFFF, 0x102030u) << "the colour stays";
    }
    // A pixel about 28 away from the centre, far beyond the radius of 5, must keep its value.
    EXPECT_EQ(image.GetPixel(40, 40), 0x80102030u);
  }
}

TEST_F(ClassicDabs, AWatercolourOfSpeed0StartsFromThePaintColour) {
  stroke->SetPenKind(kPenWatercolor);
  stroke->SetSpeed(0);
  stroke->SetEnv(0);
  stroke->SetColor(0x2040E0);
  // The begin comes after colour, speed and Env are set, so the stroke starts with them, and
  // before the dab, which works on the stroke's working colour.
  stroke->BeginStroke(paper.get(), image, 20, 20, 1);
  Select();
  stroke->Distance = 0;
  DabWatercolor(Session(), Target(), *stroke, walk, 20, 20, 1, 4);
  EXPECT_EQ(stroke->WorkColor & 0xFFFFFF, 0x2040E0u) << "t = 1, nothing of the canvas at Env 0";
  EXPECT_NE(image.GetPixel(20, 20), paper->LayerAt(0)->Pixels->GetPixel(20, 20));
  // With Env the sampled canvas mixes in.
  stroke->SetEnv(100);
  // The same dab with only Env changed, so the new working colour comes from the canvas mixed in.
  DabWatercolor(Session(), Target(), *stroke, walk, 20, 20, 1, 4);
  EXPECT_NE(stroke->WorkColor & 0xFFFFFF, 0x2040E0u);
}

TEST_F(ClassicDabs, TheRubPenPaintsNothingBeforeItsSecondWindow) {
  stroke->SetPenKind(kPenRubPen);
  // The begin at (12, 12) sets the cell that the first dab is compared with. (12.2, 12.4) falls
  // into the same whole cell, so no new sample window is filled and there is no earlier one to
  // smear from. The step to x = 15 fills the second.
  stroke->BeginStroke(paper.get(), image, 12, 12, 1);
  Select();
  const uint64_t before = Hash(image);
  DabRubPen(Session(), Target(), *stroke, walk, 12.2f, 12.4f, 1, 5);  // the same cell
  EXPECT_EQ(Hash(image), before);
  EXPECT_EQ(stroke->PreviousSampleWindow(), nullptr);
  DabRubPen(Session(), Target(), *stroke, walk, 15, 12, 1, 5);  // the second fill
  EXPECT_NE(Hash(image), before) << "the earlier window is smeared";
}

TEST_F(ClassicDabs, TheTableHoldsOneRoutinePerPenKind) {
  // The entries are found by pen kind, so their order must follow the constants. Those named here
  // are checked by address; the loop makes sure that no kind leads to a null call.
  const TClassicDabTable& table = PaperDabTable();
  EXPECT_EQ(table[kPenPen], &DabPen);
  EXPECT_EQ(table[kPenBlur2], &DabNothing);
  EXPECT_EQ(table[kPenDarken], &DabDarkenLighten);
  EXPECT_EQ(table[kPenLighten], &DabLighten);
  for (const TClassicDabRoutine routine : table) EXPECT_NE(routine, nullptr);
}

}  // namespace
}  // namespace kp::testing
