/*
 * Checks the logic behind the layer and colour panels: density conversion and dragging, ranges and
 * values of colour components, the choice of colour space per layout, the colour readout and the
 * list menus. The drag tests pass clock values in by hand and record what reaches a fake host, so
 * the waiting time needs no real timer. The colour tests go from a colour to control values and
 * from edits back to components. The menu tests build entries and click them through hooks that
 * record the commands.
 */
#include "model/tool_panels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kit/color_pickers.h"
#include "kit/num_mngr.h"

namespace kp {
namespace {

TEST(LayerDensity, PercentAndByte) {
  struct Row {
    float percent;
    uint8_t byte;
  };
  // Percentages are rounded and then limited: 50 gives 127.5 and so 128, 1 gives 2.55 and so 3,
  // while -5 and 140 end at 0 and 255. The table below leads 128 and 3 back to 50 and 1.
  for (const Row& r : {Row{50, 128}, Row{1, 3}, Row{100, 255}, Row{0, 0}, Row{-5, 0}, Row{140, 255}})
    EXPECT_EQ(DensityPercentToByte(r.percent), r.byte) << r.percent;
  // NaN compares false with every number, so ordinary limit checks can let it through; the result
  // must still be a defined 0.
  EXPECT_EQ(DensityPercentToByte(std::nanf("")), 0);
  struct Back {
    int32_t byte, percent;
  };
  for (const Back& r : {Back{128, 50}, Back{3, 1}, Back{255, 100}, Back{0, 0}, Back{1000, 100}})
    EXPECT_EQ(DensityByteToPercent(r.byte), r.percent) << r.byte;
}

// The document side of the drag: a layer density with the recorded changes.
class FakeDragHost final : public IDensityDragHost {
 public:
  bool editable = true, playing = false, timer = false, antiOff = false;
  uint8_t density = 255;
  // A recorded change takes its "from" value out of density at the moment of the call, so the pair
  // depends on what the drag last put there.
  std::vector<std::pair<uint8_t, uint8_t>> recorded;  // from, to
  int liveChanges = 0, redraws = 0;

  bool CanEditDensity() override { return editable; }
  bool PlaybackMode() override { return playing; }
  uint8_t LayerDensity() override { return density; }
  void SetLayerDensity(uint8_t value, bool record) override {
    if (record)
      recorded.emplace_back(density, value);
    else
      ++liveChanges;
    density = value;
  }
  // Changes the density without counting it as live or recorded, so a test can tell a silent store
  // from a visible change.
  void StoreLayerDensity(uint8_t value) override { density = value; }
  void RedrawDocument(bool) override { ++redraws; }
  void RedrawLayerList() override {}
  void SetDensityTimer(bool enabled) override { timer = enabled; }
  void DisplayAntiOff() override { antiOff = true; }
  void DisplayAntiRestore() override { antiOff = false; }
  void SetWaitCursor(bool) override {}
};

TEST(LayerDensityDrag, LiveChangesAndOneRecordedChange) {
  FakeDragHost host;
  TLayerDensityDrag drag(host);
  drag.Start();
  ASSERT_TRUE(drag.Active());
  EXPECT_TRUE(host.antiOff);
  // 100 → 40: the timer waits until the value rested 500 ms.
  drag.Change(1000);
  EXPECT_TRUE(host.timer);
  // Only 400 ms after the change at 1000, so the value must wait. The tick at 1500 is exactly 500
  // ms later and already applies it, which makes the limit inclusive.
  drag.Tick(1400, 40);
  EXPECT_EQ(host.liveChanges, 0);
  drag.Tick(1500, 40);
  EXPECT_EQ(host.density, DensityPercentToByte(40));
  EXPECT_FALSE(host.timer);
  // ... and back to 100 before the release: nothing recorded.
  drag.Change(2000);
  drag.Tick(2600, 100);
  drag.End(100);
  EXPECT_FALSE(drag.Active());
  EXPECT_FALSE(host.antiOff);
  EXPECT_TRUE(host.recorded.empty());
  EXPECT_EQ(host.density, 255);

  // Released at 40: one change from the density before the drag.
  drag.Start();
  drag.Change(3000);
  drag.Tick(3500, 40);
  drag.End(40);
  ASSERT_EQ(host.recorded.size(), 1u);
  // The live change had already set the density to 40 %. The pair starts at 255 only if the drag
  // puts the starting density back before it makes the recorded change, so that one undo step
  // covers the whole drag.
  EXPECT_EQ(host.recorded[0].first, 255);
  EXPECT_EQ(host.recorded[0].second, DensityPercentToByte(40));
}

TEST(LayerDensityDrag, TimerComparesAcrossTheClockWrap) {
  FakeDragHost host;
  TLayerDensityDrag drag(host);
  drag.Start();
  // Close to the end of the 32-bit clock. The elapsed time has to come from an unsigned
  // difference: 0 - 0xFFFFFF00 is 256, still below 500, and 0x200 - 0xFFFFFF00 is 768, which is
  // enough.
  drag.Change(0xFFFFFF00u);
  // 256 ms later, past the wrap: still waiting.
  drag.Tick(0x00000000u, 60);
  EXPECT_EQ(host.liveChanges, 0);
  EXPECT_TRUE(host.timer);
  drag.Tick(0x00000200u, 60);
  EXPECT_EQ(host.liveChanges, 1);
}

TEST(LayerDensityDrag, RefusedStates) {
  struct Row {
    bool editable, playing;
  };
  for (const Row& r : {Row{false, false}, Row{true, true}}) {
    FakeDragHost host;
    TLayerDensityDrag drag(host);
    // The drag starts while editing is allowed, and the state changes afterwards, so Change and
    // Tick have to check it again themselves.
    host.editable = true;
    drag.Start();
    host.editable = r.editable;
    host.playing = r.playing;
    drag.Change(100);
    EXPECT_FALSE(host.timer);
    // Switched on by hand, because Change refused to do it. The tick comes 4900 ms later, so the
    // missing live change cannot be due to the waiting time.
    host.timer = true;
    drag.Tick(5000, 10);
    EXPECT_FALSE(host.timer) << "the timer stops itself";
    EXPECT_EQ(host.liveChanges, 0);
  }
  // Without an editable document the drag does not begin.
  FakeDragHost host;
  host.editable = false;
  TLayerDensityDrag drag(host);
  drag.Start();
  EXPECT_FALSE(drag.Active());
  drag.End(10);
  EXPECT_TRUE(host.recorded.empty());
}

TEST(ColorComponents, EditsWrapAndClamp) {
  TNumMngr first, second, third;
  // Hue is an angle and wraps, so 400 becomes 40 and -30 becomes 330, while saturation stops at
  // 100. Changing the same controls to an RGB order must also remove the wrapping, or 400 would
  // not stop at 255.
  ASSERT_TRUE(ApplyColorComponentRanges(cpHSV, first, second, third));
  first.SetValue(400);
  EXPECT_EQ(first.GetValue(), 40);
  first.SetValue(-30);
  EXPECT_EQ(first.GetValue(), 330);
  second.SetValue(150);
  EXPECT_EQ(second.GetValue(), 100);
  ASSERT_TRUE(ApplyColorComponentRanges(cpGRB, first, second, third));
  second.SetValue(300);
  EXPECT_EQ(second.GetValue(), 255);
  first.SetValue(400);
  EXPECT_EQ(first.GetValue(), 255) << "red does not wrap";
  EXPECT_FALSE(ApplyColorComponentRanges(9, first, second, third));
  TColorComponentRanges ranges;
  ASSERT_TRUE(ColorComponentRanges(cpLHS, ranges));
  // The L comes third although the space is named LHS: the order in the name does not reorder the
  // components.
  EXPECT_EQ(std::string(ranges.labels[2]), "L");
  EXPECT_EQ(ranges.firstStep, 3);
}

TEST(ColorComponents, ValuesAndBack) {
  const TPickerColor orange = PickerColorFromRGB(1.0f, 0.5f, 0.0f);
  struct Row {
    uint8_t space;
    float values[3];
  };
  // Values are rounded to whole numbers in the order of the components, not of the name: 0.5 * 255
  // = 127.5 shows as 128, and SHV still gives hue 30 first.
  for (const Row& r : {Row{cpRGB, {255, 128, 0}}, Row{cpSHV, {30, 100, 100}},
                       Row{cpHSL, {30, 100, 50}}}) {
    float values[3];
    ASSERT_TRUE(ColorComponentValues(orange, r.space, values));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(values[i], r.values[i]) << int(r.space) << i;
  }
  // A hue the conversions give as a negative angle rounds like a positive one.
  float bluish[3];
  ASSERT_TRUE(ColorComponentValues(PickerColorFromRGB(16 / 255.0f, 32 / 255.0f, 48 / 255.0f), cpHSV, bluish));
  // Blue is the largest part, so the hue is 240 + 60 * (16 - 32) / 32 = 210, the same angle as
  // -150.
  EXPECT_EQ(bluish[0], 210);
  // The same three edits are read in two ways: as hue, 180 degrees becomes pi and the percentages
  // become fractions; as RGB, 180 is divided by 255.
  const float edits[3] = {180, 50, 25};
  float c[3];
  ASSERT_TRUE(ComponentsFromEdits(cpVHS, edits, c));
  EXPECT_NEAR(c[0], 3.14159f, 1e-4);
  EXPECT_FLOAT_EQ(c[1], 0.5f);
  EXPECT_FLOAT_EQ(c[2], 0.25f);
  ASSERT_TRUE(ComponentsFromEdits(cpBRG, edits, c));
  EXPECT_NEAR(c[0], 180 / 255.0f, 1e-6);
  EXPECT_FALSE(ComponentsFromEdits(12, edits, c));
}

TEST(ColorLayouts, CaptionsAndCycles) {
  // Layouts 0 and 3 show the chosen order with a slash after the first letter. Layouts 1 and 2
  // show only the family, so GRB reads "RGB" and SHL reads "HSL".
  EXPECT_EQ(ColorSpaceCaption(0, cpLHS), "L/HS");
  EXPECT_EQ(ColorSpaceCaption(3, cpSHV), "S/HV");
  EXPECT_EQ(ColorSpaceCaption(1, cpGRB), "RGB");
  EXPECT_EQ(ColorSpaceCaption(2, cpSHL), "HSL");
  EXPECT_EQ(ColorSpaceCaption(4, cpRGB), "");
  struct Row {
    int32_t layout;
    uint8_t from, to;
  };
  // Layout 2 switches between two spaces, layout 3 runs through four orders and layout 1 through
  // three families. A space outside the cycle, such as GRB in layout 1, is returned unchanged.
  for (const Row& r : {Row{2, cpHSV, cpHSL}, Row{2, cpHSL, cpHSV}, Row{3, cpSHV, cpVHS},
                       Row{3, cpVHS, cpSHL}, Row{3, cpSHL, cpLHS}, Row{3, cpLHS, cpSHV},
                       Row{1, cpRGB, cpHSV}, Row{1, cpHSV, cpHSL}, Row{1, cpHSL, cpRGB},
                       Row{1, cpGRB, cpGRB}, Row{0, cpHSV, cpHSV}})
    EXPECT_EQ(NextColorSpaceOfCycle(r.layout, r.from), r.to) << r.layout << " " << int(r.from);
}

TEST(ColorLayouts, SpaceRememberedPerLayout) {
  TColorLayoutMemory memory;
  uint8_t space = 0xFF;
  EXPECT_FALSE(memory.Choose(0, cpLHS, space)) << "already the layout";
  // The second argument is the space in use, remembered for the layout being left; the third
  // receives the one for the new layout. Leaving 0 with LHS is why going back to 0 returns LHS,
  // and leaving 1 with HSL is why RememberedSpace(1) is HSL.
  ASSERT_TRUE(memory.Choose(1, cpLHS, space));
  EXPECT_EQ(memory.Layout(), 1);
  EXPECT_EQ(space, cpRGB);
  ASSERT_TRUE(memory.Choose(0, cpHSL, space));
  EXPECT_EQ(space, cpLHS);
  EXPECT_EQ(memory.RememberedSpace(1), cpHSL);
  EXPECT_FALSE(memory.Choose(7, cpRGB, space));
}

TEST(InfoColorReadout, SameColourRepaintsOnce) {
  TInfoColorReadout readout;
  EXPECT_TRUE(readout.Show(0x123456));
  EXPECT_FALSE(readout.Show(0x123456));
  EXPECT_TRUE(readout.Show(0x123457));
  // Clearing forgets the last colour, so the same value has to be painted again.
  readout.Clear();
  EXPECT_TRUE(readout.Show(0x123457));
}

TEST(ListMenus, ItemsFollowTheCommandsAndTheDisplayMode) {
  std::vector<std::string> ran;
  int32_t mode = -1;
  TListMenuHooks hooks;
  hooks.snapshot = [] { return TCommandState{}; };
  hooks.run = [&](std::string_view command) {
    ran.emplace_back(command);
    return true;
  };
  hooks.setDisplayMode = [&](uint8_t m) { mode = m; };
  // Finds an entry by the caption of its command and returns null if the menu lacks it. The
  // command itself must exist, since its lookup result is dereferenced. Each use searches again,
  // so no pointer is kept across a rebuild.
  const auto find = [](TPopupMenuModel& menu, const char* command) -> TMenuEntry* {
    for (TMenuEntry& e : menu.Entries())
      if (e.Caption == CommandCaption(*FindCommand(command))) return &e;
    return nullptr;
  };
  TPopupMenuModel menu;
  BuildLayerListMenu(menu, hooks, 4, false, true);
  std::vector<int32_t> display;
  for (const TMenuEntry& e : menu.Entries())
    if (e.Id >= kListMenuDisplayId) {
      // Display entries carry their mode as an offset from the base id, so subtracting the base
      // gives the mode. The list keeps menu order, which is why 6 comes before the lower modes in
      // the expected result.
      display.push_back(e.Id - kListMenuDisplayId);
      EXPECT_EQ(e.Checked, e.Id == kListMenuDisplayId + 4);
    }
  EXPECT_EQ(display, (std::vector<int32_t>{6, 3, 4, 5}));
  // The transparency group follows its condition whatever the command says.
  for (const char* command : {"ActLyrClearA", "ActLyrProtectA"}) {
    ASSERT_NE(find(menu, command), nullptr) << command;
    EXPECT_FALSE(find(menu, command)->Enabled) << command;
  }
  ASSERT_NE(find(menu, "ActLyrDup"), nullptr);
  find(menu, "ActLyrDup")->OnClick();
  EXPECT_EQ(ran, (std::vector<std::string>{"ActLyrDup"}));
  menu.Find(kListMenuDisplayId + 3)->OnClick();
  EXPECT_EQ(mode, 3);

  // Builds into the menu that is already filled. The exact list expected below shows that the
  // layer entries were replaced and not added to.
  BuildMaskListMenu(menu, hooks, 0);
  display.clear();
  for (const TMenuEntry& e : menu.Entries())
    if (e.Id >= kListMenuDisplayId) display.push_back(e.Id - kListMenuDisplayId);
  EXPECT_EQ(display, (std::vector<int32_t>{6, 0, 1, 2, 3, 4, 5}));
  EXPECT_TRUE(menu.Find(kListMenuDisplayId)->Checked);
  ASSERT_NE(find(menu, "ActMaskOption"), nullptr);
  find(menu, "ActMaskOption")->OnClick();
  EXPECT_EQ(ran.back(), "ActMaskOption");
}

}  // namespace
}  // namespace kp
