// The document window's viewport and state without a window: a real
// document, a host that logs what the viewport asks of the window.
#include "model/document_viewport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "document/document_builder.h"
#include "document/document_picture.h"
#include "document/paper_handle.h"
#include "document/paper_state.h"
#include "model/draw_window_state.h"
#include "raster/app_profile.h"
#include "raster/texts.h"
#include "testing/document/paper_fixture.h"
#include "testing/raster/fake_host.h"

namespace kp {
namespace {

// Stands for the window. Requests that change something are logged in order, and the tests compare
// the whole sequence; plain questions are answered from the fields below and leave no entry.
class LoggingViewHost : public IViewportHost {
 public:
  TPoint BarPositions() const override { return bars; }
  // Stores the position exactly as given. The viewport reads it back through BarPositions, so any
  // limiting seen in a test was done by the viewport.
  void SetBarPositions(TPoint position) override {
    bars = position;
    log.push_back("bars " + std::to_string(position.x) + "," + std::to_string(position.y));
  }
  void SetupBars(const TScrollBarSetup* h, const TScrollBarSetup* v, bool visible) override {
    // One missing setup is enough to count as hiding the bars.
    log.push_back(!h || !v ? "hide" : visible ? "setup shown" : "setup");
  }
  void InvalidateClient() override { log.push_back("invalidate"); }
  void RepaintClient() override { log.push_back("repaint"); }
  bool SizeToZoomedCanvas() override {
    log.push_back("size");
    // True for a window in its normal state. A test sets the field to false for a maximised one,
    // after which the bars must be left alone.
    return normalState;
  }
  void ZoomChanging() override { log.push_back("zoom changing"); }
  void ZoomChanged(float ratio) override { log.push_back("zoom " + std::to_string(ratio)); }
  void AntialiasSwitched(bool on) override { log.push_back(on ? "aa on" : "aa off"); }
  bool KeyboardMoveRuns() const override { return keyboardMove; }
  bool PlaysEvents() const override { return playing; }

  TPoint bars{};
  bool keyboardMove = false, playing = false, normalState = true;
  std::vector<std::string> log;
};

// Opens protected members to the tests and fixes the margin at 50, on which the expected numbers
// below are based.
class Viewport : public TDocumentViewport {
 public:
  Viewport(IViewportHost& host, const CAppProfile& profile) : TDocumentViewport(host, profile, 50) {}
  using TDocumentViewport::SetViewDocument;
  bool Stale() const { return ViewStale(); }
};

// A 100 × 80 canvas in a client of 200 × 150 with margins of 50.
class DocumentViewportTest : public testing::PaperTest {
 protected:
  void SetUp() override {
    NewDocument(100, 80);
    view.SetViewDocument(paper.get());
    view.SetClientSize(200, 150);
  }
  CAppProfile profile;
  LoggingViewHost host;
  // Declared after the profile and the host, because it is built with references to both. A test
  // can change either later and the viewport works with the new values.
  Viewport view{host, profile};
};

TEST_F(DocumentViewportTest, ScrollingCarriesTheLimitedBarsOntoTheMarginsAndTheViewOrigin) {
  // The position is what is asked for; the other points are what must come out, and the last two
  // are where the side margins end and begin.
  struct Case {
    TRatio zoom;
    TPoint position, bars, viewOrigin, scroll;
    int32_t leftMargin, rightMarginStart;
  } const cases[] = {
      // Nothing to scroll across at 1/1: the canvas stands 50 in, margins each side.
      {{1, 1}, {30, 0}, {0, 0}, {50, 50}, {0, 0}, 50, 150},
      // Past the end: limited to maximum − client (300 − 200 across, 260 − 150 down).
      {{2, 1}, {500, 500}, {100, 110}, {0, 0}, {25, 30}, 0, 150},
      // Below 1/1 the view image fills the margins itself.
      {{1, 2}, {10, 10}, {0, 0}, {50, 50}, {0, 0}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.zoom.num) + "/" + std::to_string(c.zoom.den));
    // Set on the view itself and not through SetZoom, which would move the bars and call the
    // window's hooks as well.
    view.PaperView().SetZoom(c.zoom.num, c.zoom.den);
    view.ScrollTo(c.position.x, c.position.y);
    EXPECT_EQ(host.bars.x, c.bars.x);
    EXPECT_EQ(host.bars.y, c.bars.y);
    EXPECT_EQ(view.PaperView().ViewOriginX, c.viewOrigin.x);
    EXPECT_EQ(view.PaperView().ViewOriginY, c.viewOrigin.y);
    // At 2/1 the bar at 100 less the margin of 50 leaves 50 zoomed pixels, which are 25 of the
    // canvas; down, (110 − 50) / 2 gives 30.
    EXPECT_EQ(view.PaperView().ScrollX, c.scroll.x);
    EXPECT_EQ(view.PaperView().ScrollY, c.scroll.y);
    EXPECT_EQ(view.Margins()[0].w, c.leftMargin);
    // At 2/1 the canvas columns from 25 on are shown: 75 of them take 150 pixels, so the right
    // margin starts at 150 in the client of 200.
    EXPECT_EQ(view.Margins()[1].x, c.rightMarginStart);
  }
}

TEST_F(DocumentViewportTest, ATurnedViewHasNoBarsAndIgnoresScrolling) {
  view.PaperView().SetViewAngleDegrees(30.0f);
  // Read after the turn, so that the comparison at the end shows the effect of scrolling alone.
  const int32_t originX = view.PaperView().ViewOriginX, scrollX = view.PaperView().ScrollX;
  view.UpdateScrollBarsAt(nullptr);
  view.ScrollTo(40, 40);
  // One entry covers both calls: the bars are hidden, and the scroll does not touch their
  // positions.
  EXPECT_EQ(host.log, (std::vector<std::string>{"hide"}));
  EXPECT_EQ(view.PaperView().ViewOriginX, originX);
  EXPECT_EQ(view.PaperView().ScrollX, scrollX);
}

TEST_F(DocumentViewportTest, AZoomCentresTheCanvasPointLimitedToTheCanvasBetweenTheWindowsHooks) {
  // Makes the log say "setup shown" where it would otherwise say "setup".
  profile.showScrollBar = true;
  // x past the canvas is taken as its right edge (100 at 2/1: 200 − 100 + 50),
  // y above it as its top (0 − 75 + 50, the half pixel truncated), then the
  // bars are limited by the scroll.
  const TPoint at{500, -7};
  EXPECT_FLOAT_EQ(view.SetZoom(2, 1, &at, true), 2.0f);
  // The bars are set twice. The first time they centre the point without limits, before the window
  // is told that the zoom is changing; the second time the scroll limits 150 to 100 and -24 to 0.
  // The repaint request and the report of the new zoom must follow the final position.
  EXPECT_EQ(host.log, (std::vector<std::string>{"size", "setup shown", "bars 150,-24",
                                                "zoom changing", "setup shown", "bars 100,0",
                                                "invalidate", "zoom 2.000000"}));
  host.log.clear();
  // A step of nothing must not even reach the window, hence the empty log.
  view.ZoomStepAtCentre(0);
  EXPECT_TRUE(host.log.empty());
  view.ZoomStepAtCentre(-120);
  // A negative step enlarges. The factor 1.0 turns the division into one of floating point; whole
  // numbers would drop the fraction, and a zoom between 2 and 3 would look like 2.
  EXPECT_EQ(view.Zoom().num * 1.0 / view.Zoom().den > 2.0, true);
}

TEST_F(DocumentViewportTest, AntialiasSwitchesRepaintOnlyWhenTurnedOnAndAThumbDragSuspendsIt) {
  // The return value is the setting before the call, so turning it on for the first time gives
  // false and repeating it gives true.
  EXPECT_FALSE(view.SetAntialias(true));
  EXPECT_EQ(host.log, (std::vector<std::string>{"setup", "bars 0,0", "repaint", "aa on"}));
  host.log.clear();
  EXPECT_TRUE(view.SetAntialias(true));  // as it is: nothing
  EXPECT_TRUE(host.log.empty());
  view.SuspendAntialias();
  // Suspending changes what is in effect but not the setting, which is how the restore knows what
  // to go back to.
  EXPECT_FALSE(view.AntialiasInEffect());
  EXPECT_TRUE(view.AntialiasSetting());
  view.RestoreAntialias();
  EXPECT_TRUE(view.AntialiasInEffect());
  EXPECT_TRUE(view.SetAntialias(false));
  // The log was last cleared before the suspension, so this also shows that suspending and
  // restoring ask nothing of the window.
  EXPECT_EQ(host.log, (std::vector<std::string>{"aa off"}));
}

TEST_F(DocumentViewportTest, ARepaintOfACanvasShownDirectlyLeavesTheViewImageForLater) {
  // The fixture starts at 1/1 without a turn, the case in which the canvas needs no view image.
  ASSERT_TRUE(view.ShowsCanvasDirectly());
  view.RepaintAt(true, nullptr);
  // The window is repainted at once, while the view image is only marked out of date.
  EXPECT_TRUE(view.Stale());
  EXPECT_EQ(host.log.back(), "repaint");
  // A whole zoom renders nothing but the canvas; a fraction or a turn the
  // view image.
  EXPECT_FALSE(view.NeedsViewRebuild());
  view.PaperView().SetZoom(2, 1);
  EXPECT_FALSE(view.NeedsViewRebuild());
  // The two questions differ here: at 2/1 the canvas is not shown directly, yet the view needs no
  // rebuild.
  EXPECT_FALSE(view.ShowsCanvasDirectly());
  view.PaperView().SetZoom(1, 2);
  EXPECT_TRUE(view.NeedsViewRebuild());
  view.PaperView().SetZoom(1, 1);
  // A quarter turn counts like any other, even at 1/1.
  view.PaperView().SetViewAngleDegrees(90.0f);
  EXPECT_TRUE(view.NeedsViewRebuild());
}

TEST_F(DocumentViewportTest, TheZoomThatFitsAndTheAutomaticFit) {
  // The client less 80 each way: 120 / 100 across, 70 / 80 down.
  EXPECT_TRUE(view.FitDiffers());
  // While a keyboard move runs the fit is reported as not differing, although the zoom has not
  // changed.
  host.keyboardMove = true;
  EXPECT_FALSE(view.FitDiffers());
  host.keyboardMove = false;
  ASSERT_TRUE(view.FitZoomToWindow(false, true));
  // The smaller ratio wins, 70/80 against 120/100, so that the canvas fits both ways. The fraction
  // is kept as computed and not reduced to 7/8.
  EXPECT_EQ(view.Zoom().num, 70);
  EXPECT_EQ(view.Zoom().den, 80);
  EXPECT_FALSE(view.FitDiffers());

  struct Case {
    // In these rows 0 does not fit, 1 fits without playback, and 3 fits only while events are
    // played.
    int32_t autoSizeAdjust;
    bool playing, applies;
  } const cases[] = {{0, false, false}, {1, false, true}, {3, false, false}, {3, true, true}};
  for (const Case& c : cases) {
    profile.AutoSizeAdjust = c.autoSizeAdjust;
    host.playing = c.playing;
    EXPECT_EQ(view.AutoFitApplies(), c.applies) << c.autoSizeAdjust << " " << c.playing;
  }
}

TEST_F(DocumentViewportTest, AResizedCanvasIsFittedOrCentredInAWindowSizedToIt) {
  // Fitted automatically: the zoom that fits, the window left as it is.
  profile.AutoSizeAdjust = 1;
  view.CanvasResized();
  EXPECT_EQ(view.Zoom().num, 70);
  EXPECT_EQ(view.Zoom().den, 80);
  // The log is searched for this entry alone, since other requests of the fit do not matter here.
  EXPECT_EQ(std::count(host.log.begin(), host.log.end(), "size"), 0);
  // Else the window takes the canvas's size and the bars centre it: half the
  // maximum less half the zoomed canvas, less 32.
  profile.AutoSizeAdjust = 0;
  // Undoes the zoom left by the automatic fit; the centring below is worked out for 1/1.
  view.PaperView().SetZoom(1, 1);
  host.log.clear();
  view.CanvasResized();
  // Across, half of 200 less half of 100 less 32 is 18; down, half of 180 less half of 80 less 32
  // is 18 as well.
  EXPECT_EQ(host.log, (std::vector<std::string>{"size", "setup", "bars 18,18"}));
  // A maximised window keeps its bars.
  host.normalState = false;
  host.log.clear();
  view.CanvasResized();
  EXPECT_EQ(host.log, (std::vector<std::string>{"size"}));
}

// The view is the viewport's: the document shown renders its view image
// through it, and a document the viewport stops showing has no view left
// (it renders nothing) while the one shown next renders through the same
// view.
TEST_F(DocumentViewportTest, TheDocumentShownRendersThroughTheViewportsView) {
  view.SetZoom(2, 1, nullptr, false);
  ASSERT_TRUE(IDocumentPicture::Of(*paper).RebuildView());
  EXPECT_EQ(TPaperState::Of(*paper).ViewImage().Width, 200);
  // The view image has the client's height of 150 and not the 160 of the zoomed canvas.
  EXPECT_EQ(TPaperState::Of(*paper).ViewImage().Height, 150);
  EXPECT_FLOAT_EQ(TPaperState::Of(*paper).View().ZoomRatio(), 2.0f);

  testing::FakeDrawWindow otherWindow;
  auto other = NewPaper(&otherWindow, {});
  ASSERT_TRUE(other);
  // The flow image needs the finished document, and the window is then pointed at it before the
  // canvas is made with it.
  TFlowImage otherFlow(other.get());
  otherWindow.flow = &otherFlow;
  ASSERT_TRUE(IDocumentBuilder::Of(*other).NewCanvas("/pictures/other.kpi", &otherFlow, 60, 40, 350,
                                                     false, false));
  EXPECT_FALSE(IDocumentPicture::Of(*other).RebuildView());  // not shown yet
  view.SetViewDocument(other.get());
  EXPECT_FALSE(IDocumentPicture::Of(*paper).RebuildView());
  // The first document is back to a view without a client size, which is why it has nothing to
  // render.
  EXPECT_EQ(TPaperState::Of(*paper).View().ClientWidth, 0);
  ASSERT_TRUE(IDocumentPicture::Of(*other).RebuildView());
  // Client size and zoom were set while the first document was shown. They belong to the viewport
  // and so apply to the second without being set again.
  EXPECT_EQ(TPaperState::Of(*other).ViewImage().Width, 200);
  EXPECT_FLOAT_EQ(TPaperState::Of(*other).View().ZoomRatio(), 2.0f);
  // Also ends the tie to a document that is local to this test and is destroyed before the
  // fixture's viewport.
  view.SetViewDocument(nullptr);
  EXPECT_FALSE(IDocumentPicture::Of(*other).RebuildView());
}

class WindowState : public TDrawWindowState {
 public:
  WindowState() : TDrawWindowState(false) {}
  using TDrawWindowState::SetStateDocument;
  using TDrawWindowState::SetTextWindowQuery;
  // Writes the stroke fields directly, so a test can have a stroke under way without drawing one.
  void SetStroke(bool inStroke, int32_t points) {
    strokeLock_ = inStroke;
    strokePointCount_ = points;
  }
};

TEST(DrawWindowState, PausedAndTheRecordsFormatCountOnlyWhilePlaying) {
  // The first three are the values handed in, the last two what may be reported. The third row
  // hands in a new format and a pause without playing, and neither may show.
  struct Case {
    bool playing, newFormat, paused;
    bool isPaused, isNewFormat;
  } const cases[] = {
      {true, true, true, true, true},
      {true, false, true, true, false},
      {false, true, true, false, false},
  };
  for (const Case& c : cases) {
    WindowState state;
    state.SetPlaying(c.playing, c.newFormat, c.paused);
    EXPECT_EQ(state.IsPlaying(), c.playing);
    EXPECT_EQ(state.IsPlaybackPaused(), c.isPaused);
    EXPECT_EQ(state.IsNewFormatPlayback(), c.isNewFormat);
    EXPECT_EQ(state.Facts().playbackPaused, c.isPaused);
    // Without a playback control the display's commands do nothing.
    state.SetPlaybackPaused(!c.paused);
    state.PlayStep();
    state.RequestPlaybackStop();
    EXPECT_FALSE(state.IsRecordProtected());
    // The call above asked for the opposite pause state; with no control to carry it out, the
    // reported state stays as it was.
    EXPECT_EQ(state.IsPlaybackPaused(), c.isPaused);
  }
}

TEST(DrawWindowState, TheFactsReadTheStateTheTextWindowAndTheDocument) {
  WindowState state;
  EXPECT_TRUE(state.IsIdle());
  EXPECT_FALSE(state.Facts().textWindowOpen);
  bool textOpen = true;
  // The query is kept and called when the facts are gathered. It reads a local variable by
  // reference, so that variable has to live as long as the state may ask.
  state.SetTextWindowQuery([&] { return textOpen; });
  state.SetFilePath("/pictures/a.kpi");
  state.SetPaperLock(2);
  state.SetStroke(true, 7);
  state.SetInputFlagsQuery([] { return kInputKeyboardMove; });
  const TDrawWindowFacts facts = state.Facts();
  EXPECT_TRUE(facts.textWindowOpen);
  EXPECT_TRUE(facts.hasFilePath);
  EXPECT_EQ(facts.paperLock, 2);
  EXPECT_TRUE(facts.strokeLock);
  // Without a document the older stroke procedure is not assumed.
  EXPECT_TRUE(facts.usesAlphaLayers);
  EXPECT_EQ(state.StrokePointCount(), 7);
  EXPECT_TRUE(state.IsDragging());
  EXPECT_FALSE(state.IsIdle());
}

class DrawWindowStateDocument : public testing::PaperTest {};

TEST_F(DrawWindowStateDocument, TheFactsReadTheDocumentsStrokeProcedure) {
  NewDocument(16, 16);
  WindowState state;
  state.SetStateDocument(&TPaperState::Of(*paper));
  // Changed after the document was handed over. The facts must follow it on each call instead of
  // keeping the value seen at first.
  TPaperState::Of(*paper).CurrentStrokeProc = 0;
  EXPECT_FALSE(state.Facts().usesAlphaLayers);
  TPaperState::Of(*paper).CurrentStrokeProc = 2;
  EXPECT_TRUE(state.Facts().usesAlphaLayers);
  EXPECT_FALSE(state.Facts().recorderInStroke);
}

TEST(DrawWindowState, WindowsSharingADisplayNameAreNumberedInChildOrder) {
  // The result has one caption for each other window, at the same index. An empty one means that
  // the name is not shared and needs no number.
  struct Case {
    std::vector<std::string> others;
    std::string own;
    std::vector<std::string> captions;
  } const cases[] = {
      {{}, "a.kpi", {}},
      {{"b.kpi", "c.kpi"}, "a.kpi", {"", ""}},
      {{"b.kpi", "a.kpi", "c.kpi", "a.kpi"}, "a.kpi (1)", {"", "a.kpi (2)", "", "a.kpi (3)"}},
  };
  for (const Case& c : cases) {
    // In the last case the own window takes (1), and the two others of that name, at indexes 1 and
    // 3, get (2) and (3) in the order of the list.
    const TSharedCaptions captions = NumberSharedCaptions("a.kpi", c.others);
    EXPECT_EQ(captions.own, c.own);
    EXPECT_EQ(captions.others, c.captions);
  }
}

TEST(DrawWindowCloseQuery, AModifiedDocumentIsAskedAboutAndYesSavesFirst) {
  // The first fields set the scene, the last three are what is expected. Drags, keyboard moves and
  // temporary tools refuse to close without a question, even for an unmodified document. A
  // protected record and render mode close without one, even for a modified document.
  struct Case {
    const char* what;
    uint16_t inputFlags;
    bool buttonDragging, modified, recordProtected, renderMode;
    int answer;
    bool saves;
    bool asked, closes, saved;
  } const cases[] = {
      {"unmodified", 0, false, false, false, false, kResultYes, true, false, true, false},
      {"no", 0, false, true, false, false, kResultNo, true, true, true, false},
      {"yes, saved", 0, false, true, false, false, kResultYes, true, true, true, true},
      {"yes, not saved", 0, false, true, false, false, kResultYes, false, true, false, true},
      {"cancel", 0, false, true, false, false, kResultCancel, true, true, false, false},
      {"a protected record", 0, false, true, true, false, kResultCancel, true, false, true, false},
      {"render mode", 0, false, true, false, true, kResultCancel, true, false, true, false},
      {"a button drags", 0, true, true, false, false, kResultNo, true, false, false, false},
      {"a keyboard move", kInputKeyboardMove, false, false, false, false, kResultNo, true, false,
       false, false},
      {"a temporary tool", kInputTemporaryTool, false, true, false, false, kResultNo, true,
       false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fakes::FakeMessages messages;
    // Set in every row, also where no question may come: the rows that close unasked carry a
    // cancel, which would keep the window open if it were used.
    messages.confirmAnswer = c.answer;
    TDrawWindowFacts facts;
    facts.inputFlags = c.inputFlags;
    facts.renderMode = c.renderMode;
    bool saved = false;
    const bool closes = AnswerCloseQuery(facts, c.buttonDragging, c.modified, c.recordProtected,
                                         "picture.kpi", messages, [&] {
                                           // Records the attempt apart from its outcome. In "yes,
                                           // not saved" the saving is tried and fails, and the
                                           // window must then stay open.
                                           saved = true;
                                           return c.saves;
                                         });
    EXPECT_EQ(closes, c.closes);
    EXPECT_EQ(saved, c.saved);
    // An ASSERT, because the first confirmation is read right after it and must exist.
    ASSERT_EQ(messages.confirmations.size(), c.asked ? 1u : 0u);
    if (c.asked)
      EXPECT_EQ(messages.confirmations[0],
                FormatText(TextId::CloseModifiedQuestion, {std::string("picture.kpi")}));
  }
}

}  // namespace
}  // namespace kp
