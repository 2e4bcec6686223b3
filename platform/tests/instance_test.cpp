// The single running instance across processes: each test starts the probe
// program (tests/probe), which starts up as the program does, in a private
// runtime and configuration folder, and reads what the instances report.
// Every wait is on an event (output, connection, exit) with a time limit.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>
#include <string>
#include <vector>

#include "platform/single_instance.h"

using namespace kp;

namespace {

constexpr int kWaitMs = 20000;  // generous: the probes run under the sanitizers

class Probe {
 public:
  Probe(const QProcessEnvironment& env, const QString& folder, const QStringList& args) {
    process_.setProcessEnvironment(env);
    process_.setWorkingDirectory(folder);
    process_.start(QStringLiteral(KP_INSTANCE_PROBE), args);
  }
  ~Probe() {
    if (process_.state() != QProcess::NotRunning) {
      process_.closeWriteChannel();
      if (!process_.waitForFinished(kWaitMs)) process_.kill();
      process_.waitForFinished(kWaitMs);
    }
  }
  // The next line of output; "<none>" when none came in time.
  std::string Line() {
    QElapsedTimer clock;
    clock.start();
    while (!process_.canReadLine()) {
      const int left = kWaitMs - int(clock.elapsed());
      if (left <= 0 || !process_.waitForReadyRead(left)) {
        if (!process_.canReadLine()) return "<none>";
      }
    }
    return process_.readLine().trimmed().toStdString();
  }
  // Waits for the end; the exit code, or -100 when it did not end in time.
  int Finish() {
    if (!process_.waitForFinished(kWaitMs)) return -100;
    return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -101;
  }
  // Everything written so far that has not been read as lines.
  std::string Rest() { return process_.readAllStandardOutput().toStdString(); }
  std::string Errors() { return process_.readAllStandardError().toStdString(); }
  // Ends it as a crash would: no clean-up of its lock and socket.
  void Kill() {
    process_.kill();
    process_.waitForFinished(kWaitMs);
  }
  void CloseInput() { process_.closeWriteChannel(); }
  void Write(const char* text) {
    process_.write(text);
    process_.waitForBytesWritten(kWaitMs);
  }

 private:
  QProcess process_;
};

// Sends the bytes to the socket and returns what came back until the
// connection closed or a whole frame arrived; "<timeout>" when neither
// happened in time.
std::string Ask(const QString& socketPath, const std::string& bytes) {
  QLocalSocket socket;
  socket.connectToServer(socketPath);
  if (!socket.waitForConnected(kWaitMs)) return "<no connection>";
  socket.write(bytes.data(), qint64(bytes.size()));
  socket.waitForBytesWritten(kWaitMs);
  std::string received;
  QElapsedTimer clock;
  clock.start();
  for (;;) {
    received += socket.readAll().toStdString();
    std::string_view body;
    size_t size;
    if (PeekFrame(received, body, size) == TFrame::Ready) return std::string(body);
    if (socket.state() != QLocalSocket::ConnectedState) return received;
    const int left = kWaitMs - int(clock.elapsed());
    if (left <= 0) return "<timeout>";
    if (!socket.waitForReadyRead(left) && socket.state() != QLocalSocket::ConnectedState)
      return received + socket.readAll().toStdString();
  }
}

class Instances : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runtime_.isValid() && config_.isValid() && work_.isValid());
    ASSERT_TRUE(QDir(work_.path()).mkdir(QStringLiteral("sub")));
    env_ = QProcessEnvironment::systemEnvironment();
    env_.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
    env_.insert(QStringLiteral("XDG_CONFIG_HOME"), config_.path());
    env_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  }
  std::unique_ptr<Probe> Start(const QStringList& args, const QString& folder = {}) {
    return std::make_unique<Probe>(env_, folder.isEmpty() ? work_.path() : folder, args);
  }
  QString Socket() const { return InstanceSocketPath(runtime_.path()); }
  std::string Work() const { return work_.path().toStdString(); }

  QTemporaryDir runtime_, config_, work_;
  QProcessEnvironment env_;
};

}  // namespace

TEST_F(Instances, ASecondStartHandsItsPathsOverInOrderAndEnds) {
  auto a = Start({});
  ASSERT_EQ(a->Line(), "result 0");
  ASSERT_EQ(a->Line(), "ready");

  // From another folder, with relative paths: they reach the instance as
  // absolute paths of that folder, in command-line order.
  auto b = Start({QStringLiteral("b.kpi"), QStringLiteral("sub/c.ke4")}, work_.filePath("sub"));
  EXPECT_EQ(b->Line(), "result 1");
  EXPECT_EQ(b->Finish(), 0);
  EXPECT_EQ(a->Line(), "open " + Work() + "/sub/b.kpi");
  EXPECT_EQ(a->Line(), "open " + Work() + "/sub/sub/c.ke4");
  EXPECT_EQ(a->Line(), "raise");

  EXPECT_EQ(Ask(Socket(), FrameMessage("Q")), "KP40");

  // A batch start runs beside the instance: no lock, no hand-over, and its
  // warning goes to standard error without waiting for anybody.
  auto render = Start({QStringLiteral("-render"), QStringLiteral("-x"), QStringLiteral("e.ke4")});
  EXPECT_EQ(render->Line(), "result 0");
  EXPECT_EQ(render->Line(), "left e.ke4");
  EXPECT_EQ(render->Finish(), 3);
  EXPECT_NE(render->Errors().find("unknown command line switch! |     arg = -x"), std::string::npos);

  // A raise and a last query show that nothing else reached the instance.
  EXPECT_EQ(Ask(Socket(), FrameMessage("R")), "\1");
  EXPECT_EQ(a->Line(), "raise");
  a->CloseInput();
  EXPECT_EQ(a->Finish(), 0);
  EXPECT_EQ(a->Rest(), "");
  EXPECT_FALSE(QFile::exists(InstanceLockPath(runtime_.path()))) << "released at the end";
}

// Any process of the user may write to the socket: whatever is not a sound
// request is refused with the byte 0 and the connection closed, and the
// instance carries on.
TEST_F(Instances, MalformedRequestsAreRefusedAndTheInstanceCarriesOn) {
  auto a = Start({});
  ASSERT_EQ(a->Line(), "result 0");
  ASSERT_EQ(a->Line(), "ready");
  const std::string requests[] = {
      "/tmp/a.kpi",                                   // a path without its length
      TagBytes(kMaxInstanceMessage + 1) + "O/x",     // oversized
      std::string(4, '\0'),                          // empty
      FrameMessage("Orelative/a.kpi"),               // not absolute
      FrameMessage("O/tmp/\xff\xfe.kpi"),            // not UTF-8
      FrameMessage(std::string("O/tmp/a\0b.kpi", 13)),  // embedded NUL
      FrameMessage("O/tmp/a\nb.kpi"),                // control character
      FrameMessage("X"),                             // unknown request
      FrameMessage("Qextra"),                        // a query carries nothing
  };
  for (const std::string& r : requests) EXPECT_EQ(Ask(Socket(), r), std::string("\0", 1)) << r;
  // A frame that never completes is dropped after a while, without harm.
  {
    QLocalSocket stalled;
    stalled.connectToServer(Socket());
    ASSERT_TRUE(stalled.waitForConnected(kWaitMs));
    stalled.write("\10\0", 2);
    stalled.waitForBytesWritten(kWaitMs);
    EXPECT_EQ(Ask(Socket(), FrameMessage("Q")), "KP40") << "served beside a stalled peer";
  }
  EXPECT_EQ(Ask(Socket(), FrameMessage("O/tmp/sound.kpi")), "\1");
  EXPECT_EQ(a->Line(), "open /tmp/sound.kpi");
  a->CloseInput();
  EXPECT_EQ(a->Finish(), 0);
  EXPECT_EQ(a->Rest(), "") << "no refused request was handed to the program";
}

// The lock of an instance that crashed is stale: the next start takes it
// and serves a new socket in place of the dead one.
TEST_F(Instances, AStaleLockOfADeadInstanceIsTakenOver) {
  auto dead = Start({});
  ASSERT_EQ(dead->Line(), "result 0");
  ASSERT_EQ(dead->Line(), "ready");
  dead->Kill();
  ASSERT_TRUE(QFile::exists(InstanceLockPath(runtime_.path())));

  auto a = Start({});
  EXPECT_EQ(a->Line(), "result 0");
  EXPECT_EQ(a->Line(), "ready");
  auto b = Start({QStringLiteral("/x/y.kpi")});
  EXPECT_EQ(b->Line(), "result 1");
  EXPECT_EQ(b->Finish(), 0);
  EXPECT_EQ(a->Line(), "open /x/y.kpi");
}

// A start while the instance ends (its main window has closed, it writes
// its settings): the ending instance takes nothing more, so nothing is
// handed to a program on its way out; the start waits for the lock, becomes
// the running instance with every path, and serves the starts after it.
TEST_F(Instances, AStartWhileTheInstanceEndsWaitsForItAndTakesItsPlace) {
  auto a = Start({});
  ASSERT_EQ(a->Line(), "result 0");
  ASSERT_EQ(a->Line(), "ready");
  a->Write("end\n");
  ASSERT_EQ(a->Line(), "ending");
  auto b = Start({QStringLiteral("/x/y.kpi")});
  EXPECT_EQ(b->Line(), "result 0");
  EXPECT_EQ(b->Line(), "left /x/y.kpi");
  EXPECT_EQ(b->Line(), "ready");
  EXPECT_EQ(a->Finish(), 0);
  EXPECT_EQ(a->Rest(), "") << "the ending instance took nothing";
  auto c = Start({QStringLiteral("/x/z.kpi")});
  EXPECT_EQ(c->Line(), "result 1");
  EXPECT_EQ(c->Finish(), 0);
  EXPECT_EQ(b->Line(), "open /x/z.kpi");
}

// A lock held by a process that does not answer, or answers too slowly:
// the second start waits no longer than its timeouts and runs on its own
// with every path it could not hand over.
TEST_F(Instances, WithoutAnAnsweringInstanceASecondStartRunsOnItsOwn) {
  QLockFile lock(InstanceLockPath(runtime_.path()));
  ASSERT_TRUE(lock.tryLock(0));
  env_.insert(QStringLiteral("KP_PROBE_TIMEOUT_MS"), QStringLiteral("300"));

  // Nothing listens.
  auto b = Start({QStringLiteral("a.kpi")});
  EXPECT_EQ(b->Line(), "result -2");
  EXPECT_EQ(b->Line(), "left a.kpi");
  EXPECT_EQ(b->Finish(), 3) << "runs, but not as the instance";

  // Something listens but never answers: this process, busy waiting for b.
  QLocalServer mute;
  ASSERT_TRUE(mute.listen(Socket()));
  auto c = Start({QStringLiteral("/p/1.kpi"), QStringLiteral("/p/2.kpi")});
  EXPECT_EQ(c->Line(), "result -2");
  EXPECT_EQ(c->Line(), "left /p/1.kpi");
  EXPECT_EQ(c->Line(), "left /p/2.kpi");
  EXPECT_EQ(c->Finish(), 3);
}
