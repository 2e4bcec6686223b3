// The command line, the start-up checks in one process, and the messages of
// the instance socket.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/single_instance.h"
#include "platform/startup.h"
#include "raster/prompter.h"

using namespace kp;

TEST(CommandLine, SwitchesPathsAndRefusals) {
  struct Case {
    std::vector<std::string> args;
    bool render, viewer;
    std::string output;
    int32_t window, wait;
    std::vector<std::string> paths, refused;
  };
  const Case cases[] = {
      {{}, false, false, "", 0, 0, {}, {}},
      {{"-Render"}, true, false, "", 0, 0, {}, {}},
      {{"-VIEWER"}, true, true, "", 0, 0, {}, {}},
      {{"-viewer", "-render"}, true, false, "", 0, 0, {}, {}},
      {{"-render", "-viewer"}, true, true, "", 0, 0, {}, {}},
      {{"-O/tmp/out"}, false, false, "/tmp/out", 0, 0, {}, {}},
      {{"-O/first", "-o"}, false, false, "", 0, 0, {}, {}},
      {{"-W12", "-t5"}, false, false, "", 12, 5, {}, {}},
      {{"-W-7", "-T+3"}, false, false, "", -7, 3, {}, {}},
      {{"-W12", "-Wabc", "-T", "-T5s", "-W99999999999"}, false, false, "", 12, 0, {},
       {"-Wabc", "-T", "-T5s", "-W99999999999"}},
      {{"-x", "-", "-renderx"}, false, false, "", 0, 0, {}, {"-x", "-", "-renderx"}},
      {{"/home/u/a.kpi", "", "rel/b.ke4", "-render", "/c.ke4"}, true, false, "", 0, 0,
       {"/home/u/a.kpi", "rel/b.ke4", "/c.ke4"}, {}},
  };
  for (const Case& c : cases) {
    const TCommandLine line = ParseCommandLine(c.args);
    const std::string what = c.args.empty() ? "<none>" : c.args.front();
    EXPECT_EQ(line.state.RenderMode, c.render) << what;
    EXPECT_EQ(line.state.ViewerMode, c.viewer) << what;
    EXPECT_EQ(line.state.OutputFolder, c.output) << what;
    EXPECT_EQ(line.state.ResultWindow, c.window) << what;
    EXPECT_EQ(line.state.ResultWaitSeconds, c.wait) << what;
    EXPECT_EQ(line.paths, c.paths) << what;
    EXPECT_EQ(line.refused, c.refused) << what;
  }
  std::string_view rest;
  EXPECT_FALSE(IsSwitch("", rest));
  EXPECT_FALSE(IsSwitch("/render", rest)) << "on this system '/' begins a path";
  ASSERT_TRUE(IsSwitch("-Ofolder", rest));
  EXPECT_EQ(rest, "Ofolder");
}

TEST(CommandLine, IdentityAnswerAndTitleByMode) {
  TStartupState normal, render, viewer;
  render.RenderMode = true;
  viewer.RenderMode = viewer.ViewerMode = true;
  EXPECT_EQ(TagBytes(AnswerIdentityQuery(normal, 0)), "KP40");
  EXPECT_EQ(TagBytes(AnswerIdentityQuery(render, 0)), "KPRe");
  EXPECT_EQ(TagBytes(AnswerIdentityQuery(viewer, 0)), "KPVw");
  EXPECT_EQ(AnswerIdentityQuery(normal, 1), 0u);
  EXPECT_EQ(BuildTitle(normal), "Kestrelpad 4.5.15 Zarvo");
  EXPECT_EQ(BuildTitle(render), "Kestrelpad 4.5.15 Zarvo Render!");
  EXPECT_EQ(BuildTitle(viewer), "Kestrelpad 4.5.15 Zarvo");
}

TEST(InstanceMessages, FramesAndPathsOfTheSocket) {
  std::string_view body;
  size_t size = 0;
  const std::string two = FrameMessage("Q") + "rest";
  EXPECT_EQ(PeekFrame(two, body, size), TFrame::Ready);
  EXPECT_EQ(body, "Q");
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(PeekFrame(std::string("\5\0\0", 3), body, size), TFrame::Incomplete);
  const std::string part = FrameMessage("Oabc").substr(0, 6);
  EXPECT_EQ(PeekFrame(part, body, size), TFrame::Incomplete);
  EXPECT_EQ(PeekFrame(std::string(4, '\0'), body, size), TFrame::Refused) << "empty";
  EXPECT_EQ(PeekFrame(TagBytes(kMaxInstanceMessage + 1), body, size), TFrame::Refused);
  EXPECT_EQ(PeekFrame("/tmp/a.kpi", body, size), TFrame::Refused) << "a path without its length";
  const std::string biggest = FrameMessage(std::string(kMaxInstanceMessage, 'O'));
  EXPECT_EQ(PeekFrame(biggest, body, size), TFrame::Ready);

  const struct {
    std::string path;
    bool ok;
  } paths[] = {
      {"/home/u/絵.kpi", true},     {"/a b/c,d;e.png", true},   {"relative.kpi", false},
      {"./a.kpi", false},           {"", false},                {"/a\nb", false},
      {std::string("/a\0b", 4), false}, {"/a\x7f", false},     {"/a\xc2\x85", false},
      {"/a\xff\xfe", false},        {"/a\xe3\x81", false},      {"/" + std::string(kMaxInstanceMessage, 'a'), false},
  };
  for (const auto& p : paths) EXPECT_EQ(IsAcceptablePath(p.path), p.ok) << p.path;
}

namespace {

class StartupChecks : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(runtime_.isValid()); }
  TStartupEnvironment Environment(int depth = 32) const {
    TStartupEnvironment e;
    e.runtimeFolder = runtime_.path();
    e.displayDepth = depth;
    e.display = 1;
    return e;
  }
  QTemporaryDir runtime_;
};

}  // namespace

TEST_F(StartupChecks, AShallowDisplayAsksWhetherToGoOn) {
  for (int answer : {kResultNo, kResultYes}) {
    ScriptedPrompter prompter{answer};
    CStartup startup(prompter, Environment(8));
    EXPECT_EQ(startup.Run({"/a.kpi"}), answer == kResultYes ? 0 : 1);
    ASSERT_EQ(prompter.prompts.size(), 1u);
    EXPECT_EQ(prompter.prompts[0].buttons, kButtonYes | kButtonNo);
    EXPECT_EQ(prompter.prompts[0].text.rfind("Kestrelpad はパレットモードでの動作には対応していません!\r", 0), 0u);
    EXPECT_EQ(startup.HoldsInstanceLock(), answer == kResultYes);
  }
  ScriptedPrompter quiet;
  CStartup deep(quiet, Environment(24));
  EXPECT_EQ(deep.Run({}), 0);
  EXPECT_TRUE(quiet.prompts.empty());
}

TEST_F(StartupChecks, RefusedSwitchesAreWarnedAboutWithoutStoppingTheStart) {
  ScriptedPrompter prompter;
  CStartup startup(prompter, Environment());
  EXPECT_EQ(startup.Run({"-x", "/a.kpi", "-Wnope"}), 0);
  EXPECT_EQ(prompter.Texts(ScriptedPrompter::pkWarning),
            (std::vector<std::string>{"unknown command line switch!\r    arg = -x",
                                      "unknown command line switch!\r    arg = -Wnope"}));
  EXPECT_EQ(prompter.prompts[0].caption, "警告 (Kestrelpad)");
  EXPECT_EQ(startup.PathsToOpen(), std::vector<std::string>{"/a.kpi"});
  // This run is the instance now: it holds the lock and serves the socket.
  EXPECT_TRUE(startup.HoldsInstanceLock());
  ASSERT_NE(startup.Server(), nullptr);
  EXPECT_TRUE(QFileInfo::exists(InstanceSocketPath(runtime_.path())));
}

// In render and viewer mode no box may wait for a user: the warning and the
// display question go to the prompter that never waits, however early in
// the command line the mode switch comes.
TEST_F(StartupChecks, BatchRunsNeverAskTheUserAndTakeNoLock) {
  for (const char* mode : {"-render", "-viewer"}) {
    ScriptedPrompter interactive;
    CStartup startup(interactive, Environment(8));
    EXPECT_EQ(startup.Run({"-x", mode, "events.ke4"}), 1) << "the display question's default";
    EXPECT_TRUE(interactive.prompts.empty()) << mode;
    EXPECT_NE(dynamic_cast<NonInteractivePrompter*>(&Messages()), nullptr);

    CStartup deep(interactive, Environment(32));
    EXPECT_EQ(deep.Run({mode, "-x", "events.ke4"}), 0);
    EXPECT_TRUE(interactive.prompts.empty());
    EXPECT_FALSE(deep.HoldsInstanceLock());
    EXPECT_EQ(deep.Server(), nullptr);
    EXPECT_FALSE(QFileInfo::exists(InstanceLockPath(runtime_.path())));
    EXPECT_EQ(deep.PathsToOpen(), std::vector<std::string>{"events.ke4"});
    EXPECT_TRUE(StartupState().RenderMode);
  }
}

// Without a display no box can be seen: every message goes to the
// prompter that never waits, questions take their default, and the run
// is otherwise a normal one (it takes the instance lock). On the tests'
// offscreen platform that is what the platform says.
TEST_F(StartupChecks, WithoutADisplayEveryMessageGoesToStandardError) {
  for (int display : {0, -1}) {
    SCOPED_TRACE(display);
    QTemporaryDir runtime;
    TStartupEnvironment e = Environment(8);
    e.runtimeFolder = runtime.path();
    e.display = display;
    ScriptedPrompter interactive;
    CStartup startup(interactive, e);
    EXPECT_EQ(startup.Run({"--help", "/a.kpi"}), 1) << "the display question's default";
    EXPECT_TRUE(interactive.prompts.empty());
    EXPECT_NE(dynamic_cast<NonInteractivePrompter*>(&Messages()), nullptr);

    CStartup deep(interactive, [&] {
      TStartupEnvironment d = e;
      d.displayDepth = 32;
      return d;
    }());
    EXPECT_EQ(deep.Run({"--help", "/a.kpi"}), 0);
    EXPECT_TRUE(interactive.prompts.empty());
    EXPECT_NE(dynamic_cast<NonInteractivePrompter*>(&Messages()), nullptr);
    EXPECT_TRUE(deep.HoldsInstanceLock());
    EXPECT_FALSE(StartupState().RenderMode);
  }
}

TEST_F(StartupChecks, WithoutAUsableRuntimeFolderTheStartGoesOnUnprotected) {
  QFile file(runtime_.filePath("plain-file"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  TStartupEnvironment e = Environment();
  e.runtimeFolder = runtime_.filePath("plain-file/run");
  ScriptedPrompter prompter;
  CStartup startup(prompter, e);
  EXPECT_EQ(startup.Run({"a.kpi"}), -1);
  EXPECT_EQ(startup.PathsToOpen(), std::vector<std::string>{"a.kpi"});
  EXPECT_EQ(startup.Server(), nullptr);
}

namespace {

// Runs an event loop until the condition holds (looked at every few
// milliseconds) or a generous time has passed.
void RunEventLoopUntil(const std::function<bool()>& done) {
  if (done()) return;
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  poll.start(5);
  QTimer::singleShot(30000, &loop, &QEventLoop::quit);
  loop.exec();
}

}  // namespace

// Two starts in one process, as two runs of the program: the first becomes
// the instance; the second, started on another thread beside the first's
// event loop, hands its paths over and ends, whatever they hold. The
// instance's handler does what the program does with a missing file: it
// shows a message that a person closes only later (here: once the second
// start has ended). Without paths the second start still asks the instance
// to come to the front.
TEST_F(StartupChecks, ASecondStartHandsOverAndEndsWhateverThePathsHold) {
  ScriptedPrompter prompter;
  CStartup first(prompter, Environment());
  ASSERT_EQ(first.Run({}), 0);
  ASSERT_NE(first.Server(), nullptr);
  QFile present(runtime_.filePath("present.kpi"));
  ASSERT_TRUE(present.open(QIODevice::WriteOnly));
  present.close();
  const std::string there = runtime_.filePath("present.kpi").toStdString();
  const std::string gone = runtime_.filePath("gone.png").toStdString();

  std::atomic<bool> secondEnded{false};
  std::vector<std::string> received;
  first.Server()->SetHandlers(
      [&](const std::string& path) {
        received.push_back("open " + path);
        if (QFileInfo::exists(QString::fromStdString(path))) return;
        // The missing file's message, open until the person closes it.
        RunEventLoopUntil([&] { return secondEnded.load(); });
      },
      [&] { received.emplace_back("raise"); });

  const struct {
    std::vector<std::string> args;
    std::vector<std::string> received;
  } cases[] = {
      {{gone}, {"open " + gone, "raise"}},
      {{}, {"raise"}},
      {{there, gone, there}, {"open " + there, "open " + gone, "open " + there, "raise"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "<none>" : c.args.back());
    received.clear();
    secondEnded = false;
    int32_t result = 0;
    std::vector<std::string> left;
    std::thread second([&] {
      ScriptedPrompter quiet;
      TStartupEnvironment e = Environment();
      e.timeouts = {2000, 2000, 2000, 2000};
      CStartup start(quiet, e);
      result = start.Run(c.args);
      left = start.PathsToOpen();
      EXPECT_FALSE(start.HoldsInstanceLock());
      EXPECT_TRUE(quiet.prompts.empty());
      secondEnded = true;
    });
    // The first run's event loop, until the second has ended and every
    // request it made has reached the handlers.
    RunEventLoopUntil([&] { return secondEnded && received.size() >= c.received.size(); });
    second.join();
    EXPECT_EQ(result, 1) << "handed over";
    EXPECT_TRUE(left.empty());
    EXPECT_EQ(received, c.received);
  }
  EXPECT_TRUE(first.HoldsInstanceLock());
}
