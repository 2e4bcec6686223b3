// Documents for the player's tests: a recording document A with the tool
// window's stroke, renderer and nib (through the fake host), the round trip
// of its record through a layered file (B) and an event file, and a fresh
// document C that plays it.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "document/flow_image.h"
#include "document/paper.h"
#include "document/tests/support/document_state.h"
#include "document/tests/support/paper_fixture.h"
#include "events/event_mngr.h"
#include "files/event_sections.h"
#include "files/layered_file.h"
#include "paint/gradation.h"
#include "paint/nib.h"
#include "paint/penrender.h"
#include "paint/stroke.h"
#include "paint/toneset.h"
#include "playback/event_player.h"
#include "raster/tests/support/fake_host.h"
#include "raster/tests/support/temp_dir.h"

namespace kp::testing {

// A document with its window, work image and the window's stroke.
struct TestDocument {
  FakeDrawWindow window;
  // The tool window's current stroke, of the version the tool window makes.
  TStroke stroke{2};
  std::unique_ptr<TPaper> paper;
  std::unique_ptr<TFlowImage> flow;

  bool Make() {
    window.stroke = &stroke;
    paper = TPaper::Create(&window);
    if (!paper) return false;
    flow = std::make_unique<TFlowImage>(paper.get());
    window.flow = flow.get();
    return paper->CreateStrokeManager();
  }
  TPaper& P() { return *paper; }
  TFlowImage* F() { return flow.get(); }
  CEventMngr& Events() { return paper->EventManager(); }
};

class PlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    renderer = std::make_unique<CPenRender>(nullptr);
    TFalloffParams falloff;
    falloff.Hardness = 400;
    renderer->SetFalloffParams(falloff);
    TNibGeometry geometry;
    InitNibGeometry(geometry, 6);
    renderer->SetNibParams(geometry);
    host.toolWindow.renderer = renderer.get();
    // The tool window's tone set with a dotted pattern, and its gradation.
    TChannel dots(4, 4);
    for (int32_t y = 0; y < 4; ++y)
      for (int32_t x = 0; x < 4; ++x) *PixelAddress8(dots, x, y) = (x + y) % 3 ? 255 : 0;
    ASSERT_EQ(tones.AddPattern(dots, 100, nullptr), 0);
    ASSERT_EQ(tones.SetCurrentIndex(0), 0);
    host.toolWindow.tones = &tones;
    gradation = CGradObj::CreateTwoColor(0x0000FF, 0xFF8000, "g");
    ASSERT_TRUE(gradation);
    host.toolWindow.currentGradationSlots = &gradation->Stops();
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
    ASSERT_TRUE(ap->P().NewCanvas("a.kpi", ap->F(), w, h, 350, false, false));
  }

  // A saved as a layered file with its record, loaded into B; B's record
  // saved as an event file. The path of the event file ("" on failure).
  std::string RoundTrip(TestDocument& b) {
    const std::string image = dir.File("a.kpi"), events = dir.File("b.ke4");
    if (!SaveImageFile(image, ap->P(), kSaveLayers | kSaveMasks | kSaveEvents)) return {};
    if (!b.Make() || LoadImageFile(image, b.P()) != 0) return {};
    if (!SaveEventFile(events, b.P(), false, true, -1, -1)) return {};
    return events;
  }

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

  fakes::ScopedFakeHost host;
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
    if (!e.masks[i].values.empty()) EXPECT_EQ(g.masks[i].offset, e.masks[i].offset);
    EXPECT_EQ(g.masks[i].name, e.masks[i].name);
    EXPECT_TRUE(g.masks[i].values == e.masks[i].values) << "mask values differ";
  }
}

}  // namespace kp::testing
