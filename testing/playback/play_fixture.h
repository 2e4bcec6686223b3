// Documents for the player's tests: a recording document A with the tool
// window's stroke, renderer and nib (through the fake host), the round trip
// of its record through a layered file (B) and an event file, and a fresh
// document C that plays it.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/stroke_in_hand.h"
#include "document/document_builder.h"
#include "document/document_session.h"
#include "document/flow_image.h"
#include "document/paper_handle.h"
#include "document/paper_state.h"
#include "testing/document/document_state.h"
#include "testing/document/paper_fixture.h"
#include "events/event_mngr.h"
#include "files/event_sections.h"
#include "files/layered_file.h"
#include "paint/gradation.h"
#include "paint/nib.h"
#include "paint/penrender.h"
#include "paint/stroke.h"
#include "paint/strokemngr.h"
#include "paint/toneset.h"
#include "playback/event_player.h"
#include "testing/paint/fake_tool_window.h"
#include "testing/raster/temp_dir.h"

namespace kp::testing {

// A document with its window, work image and the window's stroke.
struct TestDocument {
  FakeDrawWindow window;
  // The tool window's current stroke, of the version the tool window makes.
  TStroke stroke{2};
  TPaperHandle paper;
  std::unique_ptr<TFlowImage> flow;

  bool Make() {
    window.stroke = &stroke;
    paper = NewPaper(&window);
    if (!paper) return false;
    flow = std::make_unique<TFlowImage>(paper.get());
    window.flow = flow.get();
    return IDocumentSession::Of(*paper).CreateStrokeManager();
  }
  TPaper& P() { return *paper; }
  TFlowImage* F() { return flow.get(); }
  CEventMngr& Events() { return TPaperState::Of(*paper).EventManager(); }
};

// The tool window documents are painted under: a brush renderer (hardness
// 400, nib 6), a tone set with a dotted pattern and a two-colour gradation.
inline bool InstallPaintingTools(fakes::FakeToolWindow& toolWindow,
                                 std::unique_ptr<CPenRender>& renderer, CToneMngr& tones,
                                 std::unique_ptr<CGradObj>& gradation) {
  renderer = std::make_unique<CPenRender>(nullptr);
  TFalloffParams falloff;
  falloff.Hardness = 400;
  renderer->SetFalloffParams(falloff);
  TNibGeometry geometry;
  InitNibGeometry(geometry, 6);
  renderer->SetNibParams(geometry);
  toolWindow.renderer = renderer.get();
  TChannel dots(4, 4);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 4; ++x) *PixelAddress8(dots, x, y) = (x + y) % 3 ? 255 : 0;
  if (tones.AddPattern(dots, 100, nullptr) != 0 || tones.SetCurrentIndex(0) != 0) return false;
  toolWindow.tones = &tones;
  gradation = CGradObj::CreateTwoColor(0x0000FF, 0xFF8000, "g");
  if (!gradation) return false;
  toolWindow.currentGradationSlots = &gradation->Stops();
  return true;
}

// A wave from x0 across the canvas with changing pressure.
inline std::vector<TStrokePoint> Wave(int32_t count, float y0, float x0 = 6.0f, float step = 2.0f) {
  std::vector<TStrokePoint> points;
  for (int32_t i = 0; i < count; ++i) {
    const float t = static_cast<float>(i);
    points.push_back({x0 + step * t, y0 + 8.0f * std::sin(t * 0.4f),
                      0.3f + 0.7f * std::fabs(std::sin(t * 0.25f))});
  }
  return points;
}

// A straight line from (x0, y0) to (x1, y1) of n points, the pressure rising
// from 0.4 to 1.
inline std::vector<TStrokePoint> StraightLine(float x0, float y0, float x1, float y1, int32_t n = 24) {
  std::vector<TStrokePoint> points;
  for (int32_t i = 0; i < n; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(n - 1);
    points.push_back({x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, 0.4f + 0.6f * t});
  }
  return points;
}

// A recorded stroke through the document's current procedure.
inline bool Draw(TestDocument& d, const std::vector<TStrokePoint>& points) {
  TStrokeInHand& p = TPaperState::Of(d.P()).StrokeInHand();
  const TStrokePoint& first = points.front();
  if (!p.BeginStroke(TCommandContext::Interactive(*d.F()), d.stroke, first.x, first.y, first.p)) return false;
  for (size_t i = 1; i < points.size(); ++i) {
    const TStrokePoint& q = points[i];
    p.AddStrokePoint(TCommandContext::Interactive(*d.F()), d.stroke, q.x, q.y, q.p);
  }
  TRectXYWH rect;
  return p.EndStroke(TCommandContext::Interactive(*d.F()), d.stroke, rect);
}

// Runs paint while the tool window hands a 9 × 7 bitmap nib to the
// renderer (paint gets the nib); the renderer's nib settings come back after.
inline bool PaintWithBitmapNib(fakes::FakeToolWindow& toolWindow, CPenRender& renderer,
                               const std::function<bool(CPenShapeObj&)>& paint) {
  auto pixels = std::make_unique<TChannel>(9, 7);
  for (int32_t y = 0; y < 7; ++y)
    for (int32_t x = 0; x < 9; ++x) *PixelAddress8(*pixels, x, y) = uint8_t((x * 29 + y * 13) & 0xFF);
  auto nib = std::make_unique<CPenShapeObj>();
  TNibDefinition definition;
  InitNibDefinition(definition);
  definition.Falloff.Hardness = 300;
  nib->SetDefinition(definition);
  if (!nib->TakeBitmap(std::move(pixels), false) || !nib->IsBitmap()) return false;
  toolWindow.nib = nib.get();
  const TFalloffParams falloff = renderer.GetFalloffParams();
  const TNibGeometry geometry = renderer.GetNibParams();
  const TNibOption option = renderer.GetNibOption();
  renderer.SetPenShape(nib.get(), true, true, true);
  const bool ok = paint(*nib);
  renderer.SetPenShape(nullptr, false, false, false);
  renderer.SetFalloffParams(falloff);
  renderer.SetNibParams(geometry);
  renderer.SetNibOption(option);
  toolWindow.nib = nullptr;
  return ok;
}

// Two recorded strokes with that nib (between them, when given, a change of
// the nib or the renderer).
inline bool DrawWithBitmapNib(fakes::FakeToolWindow& toolWindow, CPenRender& renderer,
                              TestDocument& d, const std::vector<TStrokePoint>& first,
                              const std::vector<TStrokePoint>& second,
                              const std::function<void(CPenShapeObj&)>& between = {}) {
  return PaintWithBitmapNib(toolWindow, renderer, [&](CPenShapeObj& nib) {
    bool ok = Draw(d, first);
    if (ok && between) between(nib);
    return ok && Draw(d, second);
  });
}

// A saved as a layered file with its record ("a.kpi" in dir), loaded into
// B; B's record saved as an event file ("b.ke4"). The path of the event
// file ("" on failure).
inline std::string SaveLoadAndExport(TPaper& a, TestDocument& b, const test::TempDir& dir) {
  const std::string image = dir.File("a.kpi"), events = dir.File("b.ke4");
  if (!SaveImageFile(image, a, kSaveLayers | kSaveMasks | kSaveEvents)) return {};
  if (!b.Make() || LoadImageFile(image, b.P()) != 0) return {};
  if (!SaveEventFile(events, b.P(), false, true, -1, -1)) return {};
  return events;
}

class PlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(InstallPaintingTools(host.toolWindow, renderer, tones, gradation));
    FreshA();
  }

  // A new recording document A (no canvas yet).
  void FreshA() {
    ap = std::make_unique<TestDocument>();
    renderer->SetStroke(&ap->stroke);
    ASSERT_TRUE(ap->Make());
    ap->stroke.SetColor(0xC02010);
    ap->stroke.SetWidth(5);
  }

  // A new recorded canvas on A.
  void NewCanvas(int32_t w = 64, int32_t h = 48) {
    ASSERT_TRUE(IDocumentBuilder::Of(ap->P()).NewCanvas("a.kpi", ap->F(), w, h, 350, false, false));
  }

  // A saved as a layered file with its record, loaded into B; B's record
  // saved as an event file. The path of the event file ("" on failure).
  std::string RoundTrip(TestDocument& b) { return SaveLoadAndExport(ap->P(), b, dir); }

  // Plays the event file on C to the end and stops: the last tick's result
  // (2 at the end), or 99 when it never ended.
  uint8_t PlayAll(TestDocument& c, const std::string& path, uint8_t* start = nullptr) {
    if (!c.Make()) return 98;
    CEventPlayer player(c.P(), c.F(), TPlayMode::kInteractive);
    const uint8_t started = player.PlayStart(path);
    if (start) *start = started;
    if (started != kPlayStarted) return 97;
    uint8_t result = kTickPlayed;
    for (int i = 0; i < 1000000 && result == kTickPlayed; ++i) result = player.PlayTick();
    if (result == kTickPlayed) return 99;
    if (!player.PlayStop(false)) return 96;
    return result;
  }

  // A's record through a layered file and an event file, played to the end
  // on a fresh document: the played document must equal A.
  void ExpectReplaysToA();

  fakes::ScopedFakePaintHost host;
  test::TempDir dir;
  std::unique_ptr<CPenRender> renderer;
  CToneMngr tones;
  std::unique_ptr<CGradObj> gradation;
  std::unique_ptr<TestDocument> ap;
};

// Layers (pixels and attributes) and masks of two documents.
inline void ExpectSameDocument(const TPaper& expected, const TPaper& actual) {
  DocumentState e = StateOf(expected), g = StateOf(actual);
  EXPECT_EQ(g.canvas, e.canvas);
  ASSERT_EQ(g.layers.size(), e.layers.size());
  for (size_t i = 0; i < e.layers.size(); ++i) {
    SCOPED_TRACE(i);
    const LayerState &x = e.layers[i], &y = g.layers[i];
    EXPECT_EQ(y.block, x.block);
    EXPECT_EQ(y.window, x.window);
    EXPECT_EQ(y.name, x.name);
    EXPECT_EQ(y.visible, x.visible);
    EXPECT_EQ(y.density, x.density);
    EXPECT_EQ(y.protect, x.protect);
    EXPECT_EQ(y.dither, x.dither);
    EXPECT_EQ(y.ditherDensity, x.ditherDensity);
    EXPECT_EQ(y.row, x.row);
    EXPECT_EQ(y.link, x.link);
    EXPECT_TRUE(y.pixels == x.pixels) << "layer pixels differ";
  }
  ASSERT_EQ(g.masks.size(), e.masks.size());
  for (size_t i = 0; i < e.masks.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(g.masks[i].channel, e.masks[i].channel);
    // A mask without content has no place (files do not keep it).
    if (!e.masks[i].values.empty()) {
      EXPECT_EQ(g.masks[i].offset, e.masks[i].offset);
    }
    EXPECT_EQ(g.masks[i].name, e.masks[i].name);
    EXPECT_TRUE(g.masks[i].values == e.masks[i].values) << "mask values differ";
  }
}

inline void PlayTest::ExpectReplaysToA() {
  TestDocument b, c;
  const std::string path = RoundTrip(b);
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(PlayAll(c, path), kTickEnd);
  ExpectSameDocument(ap->P(), c.P());
}

}  // namespace kp::testing
