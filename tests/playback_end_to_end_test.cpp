// Every kind of event the engine records, painted on a document A, saved
// with its record as a layered file, loaded into B, B's record saved as an
// event file and played on a fresh document C: C's layers and masks equal
// A's, pixel for pixel and attribute for attribute. Each row alone, then
// all rows in one session with undo and redo between.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "document/command_context.h"
#include "document/commands/fills.h"
#include "document/commands/layer_list.h"
#include "document/commands/mask_list.h"
#include "document/commands/selection.h"
#include "document/document_history.h"
#include "document/document_session.h"
#include "document/paper_state.h"
#include "testing/playback/end_to_end_rows.h"

namespace kp::testing {
namespace {

class EndToEnd : public PlayTest {
 protected:
  void SetUp() override {
    PlayTest::SetUp();
    previousUi_ = InstallFilterUi(&ui);
    InstallEndToEndFilterRecords(ui);
  }
  void TearDown() override { InstallFilterUi(previousUi_); }

  // The start every row paints on: a stroke on layer 0, a second layer
  // with a stroke, and a mask with a selection.
  void Start() {
    NewCanvas();
    TPaper& p = ap->P();
    ASSERT_TRUE(IDocumentSession::Of(p).SelectStrokeProc(1));
    ASSERT_TRUE(Draw(*ap, Wave(24, 20)));
    ASSERT_TRUE(CNewLayerCommand::Above(p, 3).Run(p, TCommandContext::Interactive(ap->F())));
    ap->stroke.SetColor(0x2040E0);
    ASSERT_TRUE(Draw(*ap, Wave(20, 30)));
    ASSERT_TRUE(CNewMaskCommand(TPaperState::Of(p).CurrentLayerIndex(), 0).Run(p, TCommandContext::Interactive(ap->F())));
    ASSERT_TRUE(CSelectShapeCommand::Rect(TPaperState::Of(p).CurrentLayerIndex(), {10, 8}, {50, 40}, 0).Run(p, TCommandContext::Interactive(ap->F())));
  }

  std::vector<Row> Rows() { return EndToEndRows(host, *renderer, ui); }

  ScriptedFilterUi ui;
  IFilterUi* previousUi_ = nullptr;
};

TEST_F(EndToEnd, EachRowPlaysBackToTheSameDocument) {
  const std::vector<Row> rows = Rows();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FreshA();
    Start();
    ASSERT_TRUE(row.run(*ap));
    TestDocument b, c;
    const std::string path = RoundTrip(b);
    ASSERT_FALSE(path.empty());
    {
      SCOPED_TRACE("loaded");
      ExpectSameDocument(ap->P(), b.P());
    }
    EXPECT_EQ(PlayAll(c, path), kTickEnd);
    SCOPED_TRACE("played");
    ExpectSameDocument(ap->P(), c.P());
    EXPECT_TRUE(c.Events().IsRecording());
  }
}

// Every row on one document, each undone and redone (every fourth undone
// for good), then the whole record played: the undone steps are not in it.
TEST_F(EndToEnd, AllRowsInOneSessionWithUndoAndRedoPlayBack) {
  Start();
  const std::vector<Row> rows = Rows();
  size_t ran = 0;
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TPaper& p = ap->P();
    // A row the session's state refuses (or cuts short) records only what
    // it did.
    if (row.run(*ap)) ++ran;
    TRectLTRB rect;
    if (!IDocumentHistory::Of(p).CanUndo(TPaperState::Of(p).CurrentLayerIndex())) continue;
    const uint32_t end = ap->Events().CommittedEnd();
    ASSERT_TRUE(
        IDocumentHistory::Of(p).Undo(ap->F(), TPaperState::Of(p).CurrentLayerIndex(), rect));
    EXPECT_LT(ap->Events().CommittedEnd(), end);
    if (++n % 4 == 0) continue;
    ASSERT_TRUE(
        IDocumentHistory::Of(p).Redo(ap->F(), TPaperState::Of(p).CurrentLayerIndex(), rect));
    EXPECT_EQ(ap->Events().CommittedEnd(), end);
  }
  EXPECT_GT(ran, rows.size() * 3 / 4);
  TestDocument b, c;
  const std::string path = RoundTrip(b);
  ASSERT_FALSE(path.empty());
  ExpectSameDocument(ap->P(), b.P());
  EXPECT_EQ(PlayAll(c, path), kTickEnd);
  ExpectSameDocument(ap->P(), c.P());
}

// ---- sequences that once replayed to other pixels or stopped ----------------------------

// Values above 0 in the current mask.
int64_t SelectedPixels(const TPaper& paper) {
  const DocumentState s = StateOf(paper);
  if (TPaperState::Of(paper).CurrentMaskIndex() < 0 ||
      size_t(TPaperState::Of(paper).CurrentMaskIndex()) >= s.masks.size())
    return -1;
  int64_t n = 0;
  for (uint8_t v : s.masks[size_t(TPaperState::Of(paper).CurrentMaskIndex())].values) n += v != 0;
  return n;
}

struct Sequence {
  const char* name;
  std::function<bool(TestDocument&)> run;
  // What the painted document must hold besides playing back (may be empty).
  std::function<void(const TPaper&)> check;
};

// Each sequence on a new canvas, recorded, round-tripped and played on a
// fresh document, which must end equal to the painted one.
TEST_F(EndToEnd, SequencesPlayBackToTheSameDocument) {
  const std::vector<Sequence> sequences = {
      {"a replacing shape selection after a stroke",
       [](TestDocument& d) {
         TPaper& p = d.P();
         return CNewMaskCommand(0, 0).Run(p, TCommandContext::Interactive(d.F())) &&
                CSelectShapeCommand::Rect(0, {2, 2}, {20, 20}, 0).Run(p, TCommandContext::Interactive(d.F())) &&
                IDocumentSession::Of(p).SelectStrokeProc(1) && Draw(d, Wave(24, 20)) &&
                CSelectShapeCommand::Rect(0, {30, 10}, {60, 40}, 0).Run(p, TCommandContext::Interactive(d.F()));
       },
       [](const TPaper& p) { EXPECT_EQ(SelectedPixels(p), 31 * 31); }},
      {"classic strokes with pressure size and no minimum",
       [](TestDocument& d) {
         IDocumentSession::Of(d.P()).SelectStrokeProc(1);
         d.stroke.SetPressureSize(true);
         d.stroke.SetMinSize(0);
         d.stroke.SetWidth(12);
         bool ok = true;
         float y = 8;
         for (int32_t kind : {kPenWatercolor, kPenBlur, kPenEraser, kPenBlur2}) {
           d.stroke.SetPenKind(kind);
           ok = ok && Draw(d, Wave(24, y));
           y += 10;
         }
         return ok;
       },
       {}},
      {"a layer moved past the top of the list",
       [](TestDocument& d) {
         return CNewLayerCommand::Above(d.P(), 3).Run(d.P(), TCommandContext::Interactive(d.F())) &&
                CMoveLayerCommand(0, 2).Run(d.P(), TCommandContext::Interactive(d.F()));
       },
       [](const TPaper& p) { EXPECT_EQ(TPaperState::Of(p).LayerAt(1)->Name, "レイヤ1"); }},
      {"a tone stroke undone and redone, then another",
       [](TestDocument& d) {
         TPaper& p = d.P();
         IDocumentSession::Of(p).SelectStrokeProc(1);
         d.stroke.SetUseTone(true);
         TRectLTRB rect;
         const bool ok = Draw(d, Wave(24, 22)) && IDocumentHistory::Of(p).Undo(d.F(), 0, rect) &&
                         IDocumentHistory::Of(p).Redo(d.F(), 0, rect) && Draw(d, Wave(16, 34));
         d.stroke.SetUseTone(false);
         return ok;
       },
       {}},
      {"a bitmap-nib stroke undone and redone, then another",
       [this](TestDocument& d) {
         TPaper& p = d.P();
         IDocumentSession::Of(p).SelectStrokeProc(2);
         TRectLTRB rect;
         return PaintWithBitmapNib(host.toolWindow, *renderer, [&](CPenShapeObj&) {
           return Draw(d, Wave(24, 18)) && IDocumentHistory::Of(p).Undo(d.F(), 0, rect) &&
                  IDocumentHistory::Of(p).Redo(d.F(), 0, rect) && Draw(d, Wave(16, 30));
         });
       },
       {}},
  };
  for (const Sequence& sequence : sequences) {
    SCOPED_TRACE(sequence.name);
    FreshA();
    NewCanvas();
    // Something on layer 0 for the blurs and the eraser to work on.
    ASSERT_TRUE(CFillLayerCommand(0, 0x336699, true).Run(ap->P(), TCommandContext::Interactive(ap->F())));
    ASSERT_TRUE(sequence.run(*ap));
    if (sequence.check) sequence.check(ap->P());
    ExpectReplaysToA();
  }
}

}  // namespace
}  // namespace kp::testing
