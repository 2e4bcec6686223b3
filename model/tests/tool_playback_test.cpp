// The tool window's playback state without a window: groups per mode, the
// event popup and the playback buttons against a fake replay.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "raster/language.h"
#include "kit/menu_entries.h"
#include "model/tool_playback.h"

namespace kp {
namespace {

// A replay that logs what it was asked to do.
struct FakeReplay final : IPlaybackCommands {
  // The defaults describe a running, unprotected replay in the new format, so a test sets only the
  // flags its case is about.
  bool playing = true, newFormat = true, protectedRecord = false, paused = false;
  std::vector<std::string> log;
  bool IsPlaying() const override { return playing; }
  bool IsNewFormatPlayback() const override { return newFormat; }
  bool IsRecordProtected() const override { return protectedRecord; }
  bool IsPlaybackPaused() const override { return paused; }
  // Changes the state as well as logging it, so a PlayStep that follows in the same click sees the
  // pause.
  void SetPlaybackPaused(bool p) override {
    paused = p;
    log.push_back(p ? "pause" : "resume");
  }
  void RequestPlaybackStop() override { log.push_back("stop"); }
  // The window's step runs only from a pause (and keeps it), as the real
  // one does.
  void PlayStep() override { log.push_back(paused ? "step" : "step refused"); }
};

// One object goes through the whole sequence, so each step relies on the one before. SetMode takes
// the group being left, keeps it for the old mode and returns the group to show in the new one.
TEST(ToolPlayback, ModesKeepTheirGroupsAndPlaybackUsesGrabOrZoom) {
  TToolPlaybackMode mode;  // starts in playback, as the window does
  // Playback is already on, so there is nothing to switch: the answer is -1, which is no group.
  EXPECT_EQ(mode.SetMode(true, 3), -1);
  EXPECT_EQ(mode.SetMode(false, 9), 0);  // editing starts on group 0
  // Sets both kept groups, editing then playback, so the steps below start from 0 and 14 whatever
  // the calls above left.
  mode.SetGroups(0, kPlaybackGroupGrab);
  // Editing on group 5, then playback: the grabber; back: 5 again.
  EXPECT_EQ(mode.SetMode(true, 5), kPlaybackGroupGrab);
  EXPECT_EQ(mode.SetMode(false, kPlaybackGroupZoom), 5);
  // Zoom chosen while playing is kept for the next playback.
  EXPECT_EQ(mode.SetMode(true, 7), kPlaybackGroupZoom);
  EXPECT_EQ(mode.SetMode(false, 2), 7);
  // A playback group that is neither 14 nor 15 becomes 14.
  mode.SetGroups(7, 3);
  EXPECT_EQ(mode.SetMode(true, 7), kPlaybackGroupGrab);
  EXPECT_EQ(mode.PlaybackGroup(), kPlaybackGroupGrab);
  for (int32_t g = 0; g < 16; ++g) {
    EXPECT_TRUE(ToolGroupEnabled(g, false)) << g;
    EXPECT_EQ(ToolGroupEnabled(g, true), g >= 14) << g;
  }
  EXPECT_FALSE(PlaybackEventLockLit(true, false));
  EXPECT_TRUE(PlaybackEventLockLit(true, true));
  EXPECT_TRUE(PlaybackEventLockLit(false, false));
}

// The wait maps to one of six speed items by range: up to 0 gives item 0, 1 item 1, 2 to 4 item 2,
// 5 to 8 item 3, 9 to 16 item 4 and anything above item 5. A wait of 3 has no item of its own, so
// it ticks item 2.
TEST(ToolPlayback, SpeedItemsTickTheRangeAndSetTheirWait) {
  const struct {
    int32_t wait, item;
  } rows[] = {{-5, 0}, {0, 0}, {1, 1}, {2, 2}, {3, 2}, {4, 2}, {5, 3},
              {8, 3},  {9, 4}, {12, 4}, {16, 4}, {17, 5}, {40, 5}};
  for (const auto& r : rows) {
    int32_t wait = r.wait;
    // The functions hold the local wait by reference, so menu and host must not outlive this pass.
    // The speed items need no replay, hence the null pointer.
    TPlaybackMenuHost host{nullptr, [&] { return wait; }, [&](int32_t w) { wait = w; }};
    TPopupMenuModel menu;
    BuildPlaybackEventMenu(menu, host);
    // Ten items exist in the menu but the last four stay hidden; they are found all the same and
    // must not be ticked.
    for (int32_t item = 0; item < 10; ++item) {
      const TMenuEntry* entry = menu.Find(kEventMenuWait0 + item);
      ASSERT_NE(entry, nullptr);
      EXPECT_EQ(entry->Checked, item == r.item) << r.wait << " item " << item;
      EXPECT_EQ(entry->Visible, item < 6);
    }
  }
  // Choosing an item sets the upper end of its range, so the new wait ticks the same item: item 3
  // sets 8, which the table above maps back to 3. The open-ended last item sets 32.
  const int32_t waits[] = {0, 1, 4, 8, 16, 32};
  for (int32_t item = 0; item < 6; ++item) {
    // 99 is none of the waits, so a choice that writes nothing fails too.
    int32_t wait = 99;
    TPlaybackMenuHost host{nullptr, [&] { return wait; }, [&](int32_t w) { wait = w; }};
    TPopupMenuModel menu;
    BuildPlaybackEventMenu(menu, host);
    const auto& entries = menu.Entries();
    for (size_t i = 0; i < entries.size(); ++i)
      if (entries[i].Id == kEventMenuWait0 + item) EXPECT_TRUE(menu.Choose(static_cast<int32_t>(i)));
    EXPECT_EQ(wait, waits[item]) << item;
  }
}

TEST(ToolPlayback, EventMenuEnablesByTheReplayAndRunsItsCommands) {
  ScopedLanguage japanese(TLanguage::Japanese);
  // Step and stop need only a playing document; pause also needs the new format. An older stream
  // can thus be stepped and stopped but not paused.
  const struct {
    const char* name;
    bool bound, playing, newFormat, paused;
    bool pauseEnabled, pauseTicked, stepStopEnabled;
  } rows[] = {
      {"no document", false, false, false, false, false, false, false},
      {"idle document", true, false, true, false, false, false, false},
      {"current record", true, true, true, false, true, false, true},
      {"paused record", true, true, true, true, true, true, true},
      {"older stream", true, true, false, false, false, false, true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    FakeReplay replay;
    replay.playing = r.playing;
    replay.newFormat = r.newFormat;
    replay.paused = r.paused;
    TPopupMenuModel menu;
    BuildPlaybackEventMenu(menu, {r.bound ? &replay : nullptr, {}, {}});
    EXPECT_EQ(menu.Find(kEventMenuPause)->Enabled, r.pauseEnabled);
    EXPECT_EQ(menu.Find(kEventMenuPause)->Checked, r.pauseTicked);
    EXPECT_EQ(menu.Find(kEventMenuStep)->Enabled, r.stepStopEnabled);
    EXPECT_EQ(menu.Find(kEventMenuStop)->Enabled, r.stepStopEnabled);
  }
  FakeReplay replay;
  TPopupMenuModel menu;
  BuildPlaybackEventMenu(menu, {&replay, {}, {}});
  EXPECT_EQ(menu.Entries()[0].Caption, "一時停止(&P)");
  EXPECT_EQ(menu.Find(kEventMenuWait0 + 3)->Caption, "&3");
  auto choose = [&](int32_t id) {
    for (size_t i = 0; i < menu.Entries().size(); ++i)
      if (menu.Entries()[i].Id == id) return menu.Choose(static_cast<int32_t>(i));
    return false;
  };
  // Pause has to come first: the fake logs "step refused" when a step arrives while it is running.
  EXPECT_TRUE(choose(kEventMenuPause));
  EXPECT_TRUE(choose(kEventMenuStep));
  EXPECT_TRUE(choose(kEventMenuStop));
  EXPECT_FALSE(choose(kEventMenuSpeed));  // the heading does nothing
  EXPECT_EQ(replay.log, (std::vector<std::string>{"pause", "step", "stop"}));
  EXPECT_TRUE(replay.paused);
}

TEST(ToolPlayback, ButtonsActOnlyWhileTheDocumentPlays) {
  FakeReplay replay;
  replay.paused = true;
  // The step of a paused replay runs exactly one step and leaves it paused;
  // a running one is paused first.
  EXPECT_TRUE(PlaybackButtonClick(&replay, TPlaybackButton::kStep));
  EXPECT_EQ(replay.log, (std::vector<std::string>{"step"}));
  EXPECT_TRUE(replay.paused);
  replay.paused = false;
  replay.log.clear();
  EXPECT_TRUE(PlaybackButtonClick(&replay, TPlaybackButton::kStep));
  EXPECT_EQ(replay.log, (std::vector<std::string>{"pause", "step"}));
  EXPECT_TRUE(replay.paused);
  replay.log.clear();
  // The step above left the replay paused, so the same button resumes it here.
  EXPECT_TRUE(PlaybackButtonClick(&replay, TPlaybackButton::kPlayPause));
  EXPECT_FALSE(replay.paused);
  EXPECT_TRUE(PlaybackButtonClick(&replay, TPlaybackButton::kStop));
  EXPECT_EQ(replay.log.back(), "stop");
  // Without playback each button returns false and sends no command.
  replay.playing = false;
  replay.log.clear();
  for (TPlaybackButton b : {TPlaybackButton::kPlayPause, TPlaybackButton::kStop, TPlaybackButton::kStep})
    EXPECT_FALSE(PlaybackButtonClick(&replay, b));
  EXPECT_TRUE(replay.log.empty());
  EXPECT_FALSE(PlaybackButtonClick(nullptr, TPlaybackButton::kStop));
}

TEST(ToolPlayback, ProgressModeCyclesAndCaption) {
  EXPECT_EQ(NextProgressDisplayMode(0), 1);
  EXPECT_EQ(NextProgressDisplayMode(1), 2);
  EXPECT_EQ(NextProgressDisplayMode(2), 0);
  // A value outside the cycle goes back to 0 rather than on to 4.
  EXPECT_EQ(NextProgressDisplayMode(3), 0);
  {
    ScopedLanguage japanese(TLanguage::Japanese);
    EXPECT_EQ(PlaybackDisplayCaption(), "イベント - 再生");
    EXPECT_EQ(PlaybackDisplayCaption(true), "イベント - 一時停止");
  }
  ScopedLanguage chinese(TLanguage::Chinese);
  EXPECT_EQ(PlaybackDisplayCaption(), "事件 - 回放");
  EXPECT_EQ(PlaybackDisplayCaption(true), "事件 - 暂停");
}

}  // namespace
}  // namespace kp
