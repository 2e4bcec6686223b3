// The tool window's playback display with real document windows, offscreen:
// binding a playing or an idle document switches the mode and its groups;
// a replayed record's pens reach the display once per change.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "app/draw_window.h"
#include "app/main_form.h"
#include "app/tool_form.h"
#include "app/tool_options_panel.h"
#include "document/document_session.h"
#include "document/paper_view.h"
#include "document/replay_objects.h"
#include "paint/nib.h"
#include "files/event_sections.h"
#include "paint/paint_param.h"
#include "platform/desktop.h"
#include "playback/event_player.h"
#include "raster/app_profile.h"
#include "raster/host.h"
#include "raster/language.h"
#include "widgets/document_links.h"
#include "widgets/item_picker.h"
#include "kit/menu_entries.h"
#include "model/tool_model.h"
#include "widgets/option_editors.h"
#include "widgets/popup_base_form.h"
#include "testing/widgets/config_home.h"

namespace kp {
namespace {

// The tool window is installed as a global for the documents, so the fixture keeps whatever was
// installed before and puts it back. tools_ must outlive form_.
class ToolPlaybackTest : public ::testing::Test {
 protected:
  // The tool window is created and installed before the main form, so the form and its document
  // windows find it from the start.
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    profile_.undoMax = 8;
    profile_.AutoSizeAdjust = 0;
    tools_ = std::make_unique<TToolForm>(profile_);
    previousTools_ = InstallDocumentToolWindow(tools_.get());
    previousToolWindow_ = InstallToolWindow(tools_.get());
    TMainForm::TSetup setup;
    setup.title = "Kestrelpad test";
    form_ = std::make_unique<TMainForm>(profile_, setup);
    form_->resize(900, 700);
    form_->show();
  }
  // Undoes SetUp backwards. The form goes while its tool window still exists, and the earlier
  // pointers are restored before tools_ is destroyed, so no global is left pointing at a dead
  // object.
  void TearDown() override {
    form_.reset();
    InstallToolWindow(previousToolWindow_);
    InstallDocumentToolWindow(previousTools_);
    tools_.reset();
  }
  // Activates the window by hand. The result is null when none could be created, which callers
  // must check, and the tests never delete it.
  TDrawWindow* NewWindow() {
    TDrawWindow* window = TDrawWindow::CreateNew(*form_, profile_, 64, 48);
    if (window) window->FormActivate();
    return window;
  }
  // Draws one stroke from x 4 to 44, given in canvas pixels. With y up to 38 it stays inside the
  // 64 by 48 canvas, since the wobble adds 2 at most.
  void Drag(TDrawWindow* window, int y) {
    float ox = 0, oy = 0;
    window->Viewport().PaperView().WindowToCanvas(window->width(), window->height(), ox, oy);
    // Only shifts the point and does not scale it, so one canvas pixel must equal one window
    // pixel. With ox at -100, canvas x 4 becomes window x 104.
    const auto at = [&](int x, int yy) { return QPoint(int(float(x) - ox), int(float(yy) - oy)); };
    QTest::mousePress(window, Qt::LeftButton, {}, at(4, y));
    // Twenty moves of 2 pixels, with y running through +1, +2 and +0, so the stroke has many
    // distinct points and not just two ends.
    for (int i = 1; i <= 20; ++i) QTest::mouseMove(window, at(4 + 2 * i, y + (i % 3)));
    QTest::mouseRelease(window, Qt::LeftButton, {}, at(44, y));
  }
  std::array<bool, kToolGroupCount> EnabledGroups() {
    std::array<bool, kToolGroupCount> enabled{};
    for (int32_t g = 0; g < kToolGroupCount; ++g) enabled[g] = tools_->GroupButton(g).isEnabled();
    return enabled;
  }

  testing::ScopedConfigHome dir_;
  PlatformHost host_;
  ScopedLanguage language_{TLanguage::Japanese};
  IDocumentToolWindow* previousTools_ = nullptr;
  IToolWindow* previousToolWindow_ = nullptr;
  CAppProfile profile_;
  std::unique_ptr<TToolForm> tools_;
  std::unique_ptr<TMainForm> form_;
};

TEST_F(ToolPlaybackTest, BindingAPlayingDocumentLocksTheGroupsAndAnIdleOneReturns) {
  TDrawWindow* playing = NewWindow();
  TDrawWindow* idle = NewWindow();
  ASSERT_TRUE(playing && idle);
  tools_->SetActiveDocument(idle);
  EXPECT_FALSE(tools_->PlaybackMode());
  // Group 5 is the editing group that must come back after each playback, whatever was chosen
  // while playing.
  tools_->Model().SelectToolOfGroup(5, false);
  ASSERT_EQ(tools_->Model().CurrentGroup(), 5);

  playing->State().SetPlaying(true, true, false);
  tools_->SetActiveDocument(playing);
  EXPECT_TRUE(tools_->PlaybackMode());
  // No playback group has been chosen on this form yet, so the first binding lands on grab.
  EXPECT_EQ(tools_->Model().CurrentGroup(), kPlaybackGroupGrab);
  for (int32_t g = 0; g < kToolGroupCount; ++g) EXPECT_EQ(EnabledGroups()[g], g >= 14) << g;
  EXPECT_TRUE(tools_->PlaybackProgressBar().isVisibleTo(&tools_->OptionsPanel()));
  EXPECT_TRUE(tools_->PlaybackButton(TPlaybackButton::kStep).isEnabled());
  EXPECT_EQ(tools_->PlaybackCaption(), "イベント - 再生");
  // Zoom chosen while playing is the playback group next time.
  tools_->GroupButtonClicked(kPlaybackGroupZoom, false);

  tools_->SetActiveDocument(idle);
  EXPECT_FALSE(tools_->PlaybackMode());
  // Editing and playback each remember their own group: the zoom choice did not overwrite 5, and
  // returning to 5 does not lose zoom, as the next binding shows.
  EXPECT_EQ(tools_->Model().CurrentGroup(), 5);
  for (int32_t g = 0; g < kToolGroupCount; ++g) EXPECT_TRUE(EnabledGroups()[g]) << g;
  EXPECT_FALSE(tools_->PlaybackProgressBar().isVisibleTo(&tools_->OptionsPanel()));

  // An older stream: no pause or step.
  playing->State().SetPlaying(true, false, false);
  tools_->SetActiveDocument(playing);
  EXPECT_EQ(tools_->Model().CurrentGroup(), kPlaybackGroupZoom);
  EXPECT_FALSE(tools_->PlaybackButton(TPlaybackButton::kStep).isEnabled());
  EXPECT_FALSE(tools_->PlaybackButton(TPlaybackButton::kPlayPause).isEnabled());
  // No document: editing again.
  tools_->SetActiveDocument(nullptr);
  EXPECT_FALSE(tools_->PlaybackMode());
  EXPECT_EQ(tools_->Model().CurrentGroup(), 5);
}

TEST_F(ToolPlaybackTest, ProgressColoursAndTheEventPopup) {
  TDrawWindow* window = NewWindow();
  ASSERT_NE(window, nullptr);
  window->State().SetPlaying(true, true, false);
  tools_->SetActiveDocument(window);
  tools_->SetPlaybackProgress(30, 120, 0);
  EXPECT_EQ(tools_->PlaybackProgressBar().Model().Position(), 30);
  EXPECT_EQ(tools_->PlaybackProgressBar().Model().Total(), 120);
  // Read as signed 32-bit numbers these would be -16 and -1, so a total above zero shows that they
  // did not wrap.
  tools_->SetPlaybackProgress(0xFFFFFFF0u, 0xFFFFFFFFu, 0);  // beyond the bar's range: held
  EXPECT_GT(tools_->PlaybackProgressBar().Model().Total(), 0);
  // Each click moves to the next display mode and wraps from 2 to 0. The fourth click shows that
  // the cycle goes on.
  const uint8_t modes[] = {1, 2, 0, 1};
  for (uint8_t mode : modes) {
    QTest::mouseClick(&tools_->PlaybackProgressBar(), Qt::LeftButton, {}, {5, 5});
    EXPECT_EQ(tools_->PlaybackProgressBar().Model().DisplayMode(), mode);
  }
  tools_->SetPlaybackColors(0xFF123456u, 0x00ABCDEFu);
  uint32_t first = 0, second = 0;
  tools_->GetPlaybackColors(first, second);
  // The top byte is dropped: 0xFF123456 comes back as 0x123456, while the second colour had none
  // to lose.
  EXPECT_EQ(first, 0x123456u);
  EXPECT_EQ(second, 0xABCDEFu);
  profile_.eventWait = 12;
  TPopupMenuModel& menu = tools_->PopEvent();
  // The profile's wait of 12 belongs to entry 4, and choosing entry 5 below writes 32 back, so the
  // menu is checked in both directions.
  EXPECT_TRUE(menu.Find(kEventMenuWait0 + 4)->Checked);
  // Choose takes a position and not an id, so the entry is searched for first.
  for (size_t i = 0; i < menu.Entries().size(); ++i)
    if (menu.Entries()[i].Id == kEventMenuWait0 + 5) menu.Choose(static_cast<int32_t>(i));
  EXPECT_EQ(profile_.eventWait, 32);
  if (const char* shots = std::getenv("KP_DIALOG_SHOTS"))
    tools_->grab().save(QString::fromUtf8(shots) + "/tool_playback.png");
}

TEST_F(ToolPlaybackTest, ReplayedPensReachTheDisplayOncePerChange) {
  TDrawWindow* source = NewWindow();
  ASSERT_NE(source, nullptr);
  tools_->SetActiveDocument(source);
  // Three strokes: the second with another nib and colour, the third as the
  // second.
  Drag(source, 10);
  tools_->PaintParam().SetWidth(tools_->PaintParam().Values.Width + 7);
  tools_->Colors().SetPrimary(0xFF20C040u);
  // Hands the changed width and colour on before the next stroke. The third stroke follows without
  // another change, so it repeats the same pens.
  tools_->ApplyToolParams();
  Drag(source, 25);
  Drag(source, 38);
  const std::string path = (dir_.path() + "/pens.ke4").toStdString();
  // The strokes go through a file because the player starts from a path.
  ASSERT_TRUE(SaveEventFile(path, source->Paper(), false, true, -1, -1));

  // The record plays into a second window, which leaves source free to serve as the other bound
  // document at the end.
  TDrawWindow* target = NewWindow();
  ASSERT_NE(target, nullptr);
  target->State().SetPlaying(true, true, false);
  tools_->SetActiveDocument(target);
  {
    CEventPlayer player(target->Paper(), nullptr, TPlayMode::kInteractive);
    ASSERT_EQ(player.PlayStart(path), kPlayStarted);
    uint8_t result = kTickPlayed;
    int32_t hinted = 0, sizeChanges = 0, lastSize = -1;
    const int32_t first = tools_->PlaybackParamChanges();
    // The limit keeps a player that never finishes from hanging the test. It then fails at the
    // check for kTickEnd.
    for (int i = 0; i < 100000 && result == kTickPlayed; ++i) {
      result = player.PlayTick();
      // Ticks that touch neither the stroke nor the nib are skipped, as they have no new pens to
      // show.
      if (!(player.ChangeHints() & (kHintStroke | kHintNib))) continue;
      ++hinted;
      // The replayed size is in hundredths, so 1700 is a width of 17. That is why it is divided by
      // 100 for the comparison below.
      const int32_t size =
          IDocumentSession::Of(target->Paper()).ReplayObjects()->ReplayPenShape()->Geometry().Size;
      // The counter is read around the first call, so shown is 1 for a change and 0 for pens
      // already on display. The second call must leave it where it is.
      const int32_t before = tools_->PlaybackParamChanges();
      player.ShowReplayTools();
      const int32_t shown = tools_->PlaybackParamChanges() - before;
      // The same pens again change nothing.
      player.ShowReplayTools();
      EXPECT_EQ(tools_->PlaybackParamChanges() - before, shown) << "tick " << i;
      EXPECT_LE(shown, 1);
      // lastSize is -1 until the first hinted tick, which has no earlier nib to compare with.
      if (lastSize >= 0 && size != lastSize) {
        EXPECT_EQ(shown, 1) << "tick " << i << ": the nib went from " << lastSize << " to " << size;
        ++sizeChanges;
      }
      if (shown) EXPECT_EQ(tools_->PlaybackParam().Values.Width, float(size) / 100) << "tick " << i;
      lastSize = size;
    }
    EXPECT_EQ(result, kTickEnd);
    // These minimums keep the test from passing when the loop compared nothing: at least two
    // hinted ticks and one change of nib size must have occurred.
    EXPECT_GE(hinted, 2);
    EXPECT_GE(sizeChanges, 1);
    EXPECT_GE(tools_->PlaybackParamChanges() - first, 1);
    // A window that is not bound does not reach the display.
    const int32_t bound = tools_->PlaybackParamChanges();
    // The player still plays into target, but source is now the bound window, so the counter must
    // stand still.
    tools_->SetActiveDocument(source);
    player.ShowReplayTools();
    EXPECT_EQ(tools_->PlaybackParamChanges(), bound);
    player.PlayStop(false);
  }
  target->State().SetPlaying(false, false, false);
}

}  // namespace
}  // namespace kp
