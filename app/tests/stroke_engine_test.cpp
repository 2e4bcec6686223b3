// The stroke procedure follows the selected brush tool, offscreen through the
// real frame, tool window and document window: the version-3 tools draw
// with the classic stroke, the others with the stroke manager; what a drag
// on the canvas painted, its record and the record's replay on a fresh
// document agree pixel for pixel.
#include <gtest/gtest.h>

#include <QMdiArea>
#include <QTest>
#include <string>
#include <vector>

#include "app/document_open.h"
#include "app/draw_window.h"
#include "app/main_form.h"
#include "app/playback_host.h"
#include "app/tests/document_window_fixture.h"
#include "app/tool_form.h"
#include "document/layer.h"
#include "document/paper_state.h"
#include "document/paper_view.h"
#include "events/event_mngr.h"
#include "events/packet_format.h"
#include "files/event_sections.h"
#include "playback/event_player.h"
#include "raster/dib.h"
#include "testing/events/recording_fixture.h"
#include "testing/raster/fake_host.h"
#include "model/tool_model.h"

namespace kp {
namespace {

class StrokeEngineTest : public testing::DocumentWindowTest {
 protected:
  void SetUp() override {
    DocumentWindowTest::SetUp();
    // The frame holds the tool window, as in the program.
    form_->SetToolWindow(tools_.get());
  }
  void TearDown() override {
    form_->SetToolWindow(nullptr);
    DocumentWindowTest::TearDown();
  }

  // A drag across the canvas of a window, the pressure of the mouse.
  void DragAcross(TDrawWindow* window, int y) {
    float ox = 0, oy = 0;
    window->Viewport().PaperView().WindowToCanvas(window->width(), window->height(), ox, oy);
    const auto at = [&](int x, int yy) { return QPoint(int(float(x) - ox), int(float(yy) - oy)); };
    QTest::mousePress(window, Qt::LeftButton, {}, at(6, y));
    for (int i = 1; i <= 18; ++i) QTest::mouseMove(window, at(6 + 3 * i, y + (i % 4) * 2 - 3));
    QTest::mouseRelease(window, Qt::LeftButton, {}, at(60, y));
  }

  // The layer's pixels, row by row.
  static std::vector<uint32_t> LayerPixels(const TPaperState& paper, int32_t index) {
    const CLayerData& layer = *paper.LayerAt(index);
    TMTC image(layer.BlockSize().Width, layer.BlockSize().Height);
    std::vector<uint32_t> pixels;
    for (int32_t y = 0; y < image.Height; ++y)
      for (int32_t x = 0; x < image.Width; ++x) *PixelAddress32(image, x, y) = 0;
    layer.DrawTo(image);
    for (int32_t y = 0; y < image.Height; ++y)
      for (int32_t x = 0; x < image.Width; ++x) pixels.push_back(image.GetPixel(x, y));
    return pixels;
  }

  // The category of the last stroke begin recorded since a write position.
  static int LastStrokeBegin(const CEventMngr& events, uint32_t from) {
    int category = -1;
    for (const auto& packet : testing::PacketsOf(events, from, events.WritePos()))
      if (IsStrokeBeginCategory(packet.info.category)) category = packet.info.category;
    return category;
  }
};

// Each version-3 tool draws with the classic stroke: the drag paints, the
// record holds a classic stroke, and the record played on a fresh document
// gives the same pixels.
TEST_F(StrokeEngineTest, TheVersion3ToolsDrawRecordAndReplayWithTheClassicStroke) {
  // Something to blur, smudge, burn and erase: a dark classic-pencil band.
  tools_->Colors().SetPrimary(0xFF204080u);
  tools_->Model().SelectTool(1);
  tools_->ApplyToolParams();
  for (int y = 10; y <= 38; y += 4) DragAcross(window_, y);
  tools_->Colors().SetPrimary(0xFFE0A020u);

  CEventMngr& events = State().EventManager();
  int y = 8;
  for (const int32_t tool : {1, 4, 6, 8, 12, 13, 16, 17}) {
    SCOPED_TRACE(tool);
    tools_->Model().SelectTool(tool);
    ASSERT_EQ(tools_->Model().CurrentTool(), tool);
    tools_->ApplyToolParams();
    EXPECT_EQ(form_->StrokeEngine(), 1);
    EXPECT_EQ(State().CurrentStrokeProc, 1);
    const std::vector<uint32_t> before = LayerPixels(State(), State().CurrentLayerIndex());
    const uint32_t from = events.WritePos();
    DragAcross(window_, y);
    y += 4;
    EXPECT_EQ(LastStrokeBegin(events, from), evcat::kStroke2);
    EXPECT_NE(before, LayerPixels(State(), State().CurrentLayerIndex())) << "the stroke painted nothing";
  }

  // The record played on a fresh document paints the same pixels.
  const std::string path = (dir_.path() + "/classic.ke4").toStdString();
  ASSERT_TRUE(SaveEventFile(path, Paper(), false, true, -1, -1));
  TDrawWindow* target = NewDocumentWindow(*form_);
  ASSERT_NE(target, nullptr);
  target->State().SetPlaying(true, true, false);
  {
    CEventPlayer player(target->Paper(), target->FlowImage(), TPlayMode::kInteractive);
    ASSERT_EQ(player.PlayStart(path), kPlayStarted);
    uint8_t result = kTickPlayed;
    for (int i = 0; i < 1000000 && result == kTickPlayed; ++i) result = player.PlayTick();
    EXPECT_EQ(result, kTickEnd);
    player.PlayStop(false);
  }
  target->State().SetPlaying(false, false, false);
  ASSERT_EQ(TPaperState::Of(target->Paper()).LayerCount(), State().LayerCount());
  for (int32_t i = 0; i < State().LayerCount(); ++i)
    EXPECT_TRUE(LayerPixels(State(), i) == LayerPixels(TPaperState::Of(target->Paper()), i)) << "layer " << i;
}

// The procedure switches with the tool's class, back and forth, and the
// record says which engine drew each stroke.
TEST_F(StrokeEngineTest, TheEngineFollowsTheToolBackAndForth) {
  struct Row {
    int32_t tool;
    uint8_t engine;    // the frame's procedure for new strokes
    uint8_t category;  // the recorded stroke begin
  };
  const Row rows[] = {
      {1, 1, evcat::kStroke2},  {0, 2, evcat::kStroke4}, {4, 1, evcat::kStroke2},
      {5, 2, evcat::kStroke4},  {12, 1, evcat::kStroke2}, {11, 2, evcat::kStroke4},
      {17, 1, evcat::kStroke2}, {15, 2, evcat::kStroke4},
  };
  CEventMngr& events = State().EventManager();
  int y = 8;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.tool);
    tools_->Model().SelectTool(row.tool);
    tools_->ApplyToolParams();
    EXPECT_EQ(form_->StrokeEngine(), row.engine);
    EXPECT_EQ(State().CurrentStrokeProc, row.engine);
    const uint32_t from = events.WritePos();
    DragAcross(window_, y);
    y += 4;
    EXPECT_EQ(LastStrokeBegin(events, from), row.category);
  }
}

// The tools that draw with the stroke manager (every class-2 paint kind):
// the drags, their record saved as an event file, the file opened in the
// frame and played out by the driver's ticks: the same pixels.
TEST_F(StrokeEngineTest, TheStrokeManagersStrokesReplayThroughThePlaybackAsDrawn) {
  fakes::FakeClock clock;
  clock.now = 5000;
  HostServices services = CurrentHost();
  services.clock = &clock;
  struct Restore {
    HostServices before;
    ~Restore() { InstallHost(before); }
  } restore{InstallHost(services)};
  auto* host = new TPlaybackHost(*form_);
  host->Driver().SetReport(nullptr);

  CEventMngr& events = State().EventManager();
  int y = 6;
  // A dark pencil line first, for the blur, smudge and burn tools to work on.
  tools_->Colors().SetPrimary(0xFF204080u);
  for (const int32_t tool : {0, 0, 2, 5, 7, 9, 10, 11, 14, 15}) {
    SCOPED_TRACE(tool);
    tools_->Model().SelectTool(tool);
    tools_->ApplyToolParams();
    ASSERT_EQ(State().CurrentStrokeProc, 2);
    const uint32_t from = events.WritePos();
    DragAcross(window_, y);
    y += 4;
    EXPECT_EQ(LastStrokeBegin(events, from), evcat::kStroke4);
    tools_->Colors().SetPrimary(0xFFE0A020u);
  }
  const std::string path = (dir_.path() + "/managed.ke4").toStdString();
  ASSERT_TRUE(SaveEventFile(path, Paper(), false, true, -1, -1));

  profile_.eventWait = 16;
  auto* played = qobject_cast<TDrawWindow*>(OpenDocument(*form_, path));
  ASSERT_NE(played, nullptr);
  ASSERT_TRUE(played->State().IsPlaying());
  for (int tick = 0; tick < 100000 && played->State().IsPlaying(); ++tick) {
    clock.now += 50;
    host->Driver().TimerStep();
    for (int i = 0; i < 10 && host->Driver().AppIdle(); ++i) ++clock.now;
  }
  EXPECT_FALSE(played->State().IsPlaying());
  ASSERT_EQ(TPaperState::Of(played->Paper()).LayerCount(), State().LayerCount());
  for (int32_t i = 0; i < State().LayerCount(); ++i)
    EXPECT_TRUE(LayerPixels(State(), i) == LayerPixels(TPaperState::Of(played->Paper()), i)) << "layer " << i;
}

// A document that plays its record keeps its procedure (the record's) and
// takes the frame's when it is activated again; with no document the frame
// alone follows the tools.
TEST_F(StrokeEngineTest, APlayingDocumentKeepsItsProcedure) {
  window_->State().SetPlaying(true, true, false);
  tools_->Model().SelectTool(4);
  EXPECT_EQ(form_->StrokeEngine(), 1);
  EXPECT_EQ(State().CurrentStrokeProc, 2);
  window_->State().SetPlaying(false, false, false);
  window_->FormActivate();
  EXPECT_EQ(State().CurrentStrokeProc, 1);

  tools_->SetActiveDocument(nullptr);
  delete form_->Area().subWindowList().front();
  window_ = nullptr;
  ASSERT_EQ(form_->ActiveDocument(), nullptr);
  tools_->Model().SelectTool(0);
  EXPECT_EQ(form_->StrokeEngine(), 2);
  tools_->Model().SelectTool(17);
  EXPECT_EQ(form_->StrokeEngine(), 1);
}

}  // namespace
}  // namespace kp
