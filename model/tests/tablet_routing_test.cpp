// The tablet's routing over a fake document and tool window: which packets
// draw, end strokes or switch tool sets, with exact or whole-pixel points.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "model/tablet_routing.h"

namespace kp {
namespace {

// Writes each command the router gives as one line of text, so that a test can compare order and
// arguments with a single vector. The public fields are the answers the router gets when it asks
// about the document; the defaults describe an idle active document in freehand mode, and a test
// changes them before routing.
class FakeRouteTarget final : public ITabletRouteTarget {
 public:
  bool document = true, busy = false, playing = false, dragging = false, sizeMove = false, freehand = true;
  std::vector<std::string> calls;
  bool HasActiveDocument() const override { return document; }
  bool ActiveDocumentBusy() const override { return busy; }
  bool ActiveDocumentPlaying() const override { return playing; }
  bool ActiveDocumentDragging() const override { return dragging; }
  bool ActiveDocumentInSizeMove() const override { return sizeMove; }
  bool FreehandMode() const override { return freehand; }
  void SwitchToolSet(int32_t set) override { calls.push_back("set " + std::to_string(set)); }
  void StrokePoint(float x, float y, float p) override {
    calls.push_back("point " + Num(x) + " " + Num(y) + " " + Num(p));
  }
  void EndStroke(float x, float y) override { calls.push_back("end " + Num(x) + " " + Num(y)); }
  void SetAutoScroll(bool on) override { calls.push_back(on ? "scroll on" : "scroll off"); }

 private:
  // "%g" drops trailing zeros: 10.25f gives "10.25" and 10 gives "10". std::to_string would give
  // "10.250000", and the expected strings below would no longer match.
  static std::string Num(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
  }
};

// The exact point (10.25, 20.75) and the cursor point (10, 20) differ in both coordinates, so the
// log shows which pair was used. Rounding 20.75 would give 21, not 20, so a rounded exact point
// cannot pass for the cursor's.
TTabletMessage Packet(float pressure, bool onDocument = true, bool eraser = false) {
  TTabletMessage m;
  m.x = 10.25f;
  m.y = 20.75f;
  m.cursorX = 10;
  m.cursorY = 20;
  m.pressure = pressure;
  m.onActiveDocument = onDocument;
  m.eraser = eraser;
  return m;
}

TTabletMessage Proximity(bool enter) {
  TTabletMessage m;
  m.kind = enter ? TTabletMessage::EnterProximity : TTabletMessage::LeaveProximity;
  return m;
}

// The adjust function runs on a new target before the packet is routed. It is a plain function
// pointer, so the lambdas in the rows must not capture anything. An empty list of calls means that
// the packet must not cause any command at all.
struct PacketCase {
  const char* name;
  TTabletMessage message;
  bool exact;
  void (*adjust)(FakeRouteTarget&);
  std::vector<std::string> calls;
};

TEST(TabletRouting, PacketsDrawOnlyWhereAndWhenTheyMay) {
  const auto none = [](FakeRouteTarget&) {};
  // Only busy leaves drawing on, because an open stroke must go on receiving its points. A shape
  // mode suppresses the point and the end of the stroke, yet a lift still turns scrolling off.
  // Playback holds back only the eraser's change of tool set.
  const PacketCase cases[] = {
      {"pressure on the document, exact", Packet(0.5f), true, none, {"point 10.25 20.75 0.5", "scroll on"}},
      {"pressure on the document, whole pixels", Packet(0.5f), false, none, {"point 10 20 0.5", "scroll on"}},
      {"pressure off every document", Packet(0.5f, false), true, none, {}},
      {"pressure in a shape mode", Packet(0.5f), true, [](FakeRouteTarget& t) { t.freehand = false; }, {}},
      {"pressure while a stroke is open", Packet(0.5f), true, [](FakeRouteTarget& t) { t.busy = true; },
       {"point 10.25 20.75 0.5", "scroll on"}},
      {"pressure in the keyboard move mode", Packet(0.5f), true, [](FakeRouteTarget& t) { t.dragging = true; },
       {}},
      {"during a size-move", Packet(0.5f), true, [](FakeRouteTarget& t) { t.sizeMove = true; }, {}},
      {"without a document", Packet(0.5f), true, [](FakeRouteTarget& t) { t.document = false; }, {}},
      {"the pen lifts", Packet(0), false, none, {"end 10 20", "scroll off"}},
      {"the pen lifts in a shape mode", Packet(0), false, [](FakeRouteTarget& t) { t.freehand = false; },
       {"scroll off"}},
      {"the eraser hovers", Packet(0, true, true), true, none, {"end 10.25 20.75", "set 1", "scroll off"}},
      {"the eraser hovers during playback", Packet(0, true, true), true,
       [](FakeRouteTarget& t) { t.playing = true; }, {"end 10.25 20.75", "scroll off"}},
      {"proximity alone", Proximity(true), true, none, {}},
  };
  for (const PacketCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new target and router for each row: the router remembers proximity and the eraser between
    // packets, so a shared one would make the rows depend on their order.
    FakeRouteTarget target;
    c.adjust(target);
    TTabletRouter router;
    router.Route(c.message, c.exact, target);
    EXPECT_EQ(target.calls, c.calls);
  }
}

TEST(TabletRouting, TheEraserEndSwitchesOnceAndBackWhenThePenLeaves) {
  FakeRouteTarget target;
  target.freehand = false;  // no stroke ends in the log
  TTabletRouter router;
  router.Route(Proximity(true), true, target);
  EXPECT_TRUE(router.InProximity());
  // Three equal packets give "set 1" once but "scroll off" three times: the change of set depends
  // on the remembered eraser state, the scrolling on each packet.
  for (int i = 0; i < 3; ++i) router.Route(Packet(0, true, true), true, target);
  EXPECT_EQ(target.calls, (std::vector<std::string>{"set 1", "scroll off", "scroll off", "scroll off"}));
  EXPECT_TRUE(router.EraserActive());

  // Leaving while a stroke is open: postponed until the document is free.
  target.calls.clear();
  // With a stroke open, leaving ends the proximity at once, but the way back to set 0 is only
  // noted as pending, without any command.
  target.busy = true;
  router.Route(Proximity(false), true, target);
  EXPECT_FALSE(router.InProximity());
  EXPECT_TRUE(router.SwitchPending());
  EXPECT_TRUE(target.calls.empty());
  router.Route(Proximity(true), true, target);  // still busy
  EXPECT_TRUE(target.calls.empty());
  target.busy = false;
  // The first packet after the document is free carries out the pending switch before its own
  // work, hence the look at front() only. That "set 0" still comes also shows that entering again
  // while busy did not drop it.
  router.Route(Packet(0), true, target);
  EXPECT_EQ(target.calls.front(), "set 0");
  EXPECT_FALSE(router.EraserActive());
  EXPECT_FALSE(router.SwitchPending());
}

}  // namespace
}  // namespace kp
