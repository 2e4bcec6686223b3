// A record replaying in one document while a person paints in another: the
// player ticks between the other document's stroke calls, and each document
// ends as it does alone.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/command_context.h"
#include "document/commands/layer_list.h"
#include "document/commands/mask_list.h"
#include "document/commands/selection.h"
#include "document/document_builder.h"
#include "document/document_session.h"
#include "document/maskmngr.h"
#include "document/paper_gradation.h"
#include "document/paper_state.h"
#include "document/stroke_in_hand.h"
#include "paint/falloff.h"
#include "testing/playback/play_fixture.h"

namespace kp::testing {
namespace {

class ReplayBeside : public PlayTest {
 protected:
  // A's record: a mask, a toned stroke of the dab walk with the hard falloff,
  // then a gradation stroke of the stroke manager.
  void RecordA() {
    NewCanvas();
    TPaper& a = ap->P();
    ASSERT_TRUE(CNewMaskCommand(0, 0).Run(a, TCommandContext::Interactive(ap->F())));
    ASSERT_TRUE(CSelectShapeCommand::Ellipse(0, 1, {6, 4}, {50, 40}, kCombineReplace).Run(a, TCommandContext::Interactive(ap->F())));
    ASSERT_TRUE(IDocumentSession::Of(a).SelectStrokeProc(1));
    ap->stroke.SetPenKind(kPenAirbrush);
    ap->stroke.SetFalloffKind(kFalloffHardEdge);
    ap->stroke.SetUseTone(true);
    ASSERT_TRUE(Draw(*ap, Wave(22, 16)));
    ap->stroke.SetUseTone(false);
    ap->stroke.SetPenKind(kPenPen);
    ASSERT_TRUE(IDocumentSession::Of(a).SelectStrokeProc(2));
    TPaperState::Of(a).DocumentGradation().SetGradationLine({4, 4}, {60, 40});
    ap->stroke.SetUseGradation(true);
    ASSERT_TRUE(Draw(*ap, Wave(26, 30)));
  }

  // D: a second layer, no mask, the smooth falloff, no tone; the calls of its
  // two strokes (the dab walk, then the stroke manager) one by one.
  bool MakeD(TestDocument& d) {
    if (!d.Make() ||
        !IDocumentBuilder::Of(d.P()).NewCanvas("d.kpi", d.F(), 64, 48, 350, false, false))
      return false;
    if (!CNewLayerCommand::Above(d.P(), 3).Run(d.P(), TCommandContext::Interactive(d.F())))
      return false;
    d.stroke.SetColor(0x1040E0);
    d.stroke.SetWidth(8);
    d.stroke.SetPenKind(kPenAirbrush);
    d.stroke.SetFalloffKind(kFalloffSmooth);
    d.stroke.SetLayerIndex(TPaperState::Of(d.P()).CurrentLayerIndex());
    return true;
  }
  std::vector<std::function<bool()>> CallsOfD(TestDocument& d) {
    std::vector<std::function<bool()>> calls;
    const auto stroke = [&](uint8_t proc, const std::vector<TStrokePoint>& points) {
      calls.push_back([this, &d, proc, points] {
        renderer->SetStroke(&d.stroke);
        if (!IDocumentSession::Of(d.P()).SelectStrokeProc(proc)) return false;
        const TStrokePoint& q = points[0];
        return TPaperState::Of(d.P()).StrokeInHand().BeginStroke(TCommandContext::Interactive(*d.F()), d.stroke, q.x, q.y, q.p);
      });
      for (size_t i = 1; i < points.size(); ++i)
        calls.push_back([&d, q = points[i]] {
          return TPaperState::Of(d.P()).StrokeInHand().AddStrokePoint(TCommandContext::Interactive(*d.F()), d.stroke, q.x, q.y, q.p);
        });
      calls.push_back([&d] {
        TRectXYWH rect;
        return TPaperState::Of(d.P()).StrokeInHand().EndStroke(TCommandContext::Interactive(*d.F()), d.stroke, rect);
      });
    };
    stroke(1, Wave(20, 22, 4.0f, 2.8f));
    stroke(2, Wave(18, 12, 8.0f, 3.0f));
    return calls;
  }
};

TEST_F(ReplayBeside, ARecordReplayingBetweenTheStrokeCallsOfAnotherDocumentPaintsAsAlone) {
  RecordA();
  TestDocument b;
  const std::string path = RoundTrip(b);
  ASSERT_FALSE(path.empty());

  // Each alone.
  TestDocument c;
  ASSERT_EQ(PlayAll(c, path), kTickEnd);
  TestDocument d;
  ASSERT_TRUE(MakeD(d));
  for (const auto& call : CallsOfD(d)) ASSERT_TRUE(call());

  // Side by side: ticks of the player between d's calls, one or several.
  for (const int ticksBetween : {1, 3}) {
    SCOPED_TRACE(ticksBetween);
    TestDocument c2, d2;
    ASSERT_TRUE(c2.Make());
    ASSERT_TRUE(MakeD(d2));
    CEventPlayer player(c2.P(), c2.F(), TPlayMode::kInteractive);
    ASSERT_EQ(player.PlayStart(path), kPlayStarted);
    uint8_t result = kTickPlayed;
    for (const auto& call : CallsOfD(d2)) {
      for (int i = 0; i < ticksBetween && result == kTickPlayed; ++i) result = player.PlayTick();
      ASSERT_TRUE(call());
    }
    for (int i = 0; i < 100000 && result == kTickPlayed; ++i) result = player.PlayTick();
    ASSERT_EQ(result, kTickEnd);
    ASSERT_TRUE(player.PlayStop(false));
    ExpectSameDocument(c.P(), c2.P());
    ExpectSameDocument(d.P(), d2.P());
  }
}

}  // namespace
}  // namespace kp::testing
