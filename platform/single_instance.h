// One running instance of the program per user, and the hand-over of file
// paths to it.
//
// The running instance holds a lock file in the user's runtime folder and
// listens on a local socket beside it that only the user can reach. A
// second start that finds the lock held asks the socket who answers, hands
// each path over and asks the instance to come to the front; then it ends.
// The instance takes each request at once and acts on it afterwards, in the
// order received: a path whose opening keeps a person busy (a message box
// about a missing file) never holds the second start up.
//
// Every message on the socket, either way, is a frame: its length (4 bytes,
// little-endian) and that many bytes of body, at most kMaxInstanceMessage.
// A request's body is one letter and its data:
//   'Q'          who are you? answered by the 4 bytes of the identity tag
//   'O' <path>   open the file (an absolute path in UTF-8); answered by the
//                byte 1 once the instance has taken the request
//   'R'          come to the front; answered by the byte 1 likewise
// Anything else, an oversized frame, or a path that is not a clean absolute
// path is refused with the byte 0, and the connection is closed.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QLocalServer;
class QLocalSocket;

namespace kp {

inline constexpr uint32_t kMaxInstanceMessage = 32 * 1024;

// The identity tags: four bytes that read "KP40" (a normal instance),
// "KPRe" (render mode) and "KPVw" (viewer mode); as a little-endian number
// the first letter is the lowest byte.
constexpr uint32_t IdentityTag(const char (&text)[5]) {
  return uint32_t(uint8_t(text[0])) | uint32_t(uint8_t(text[1])) << 8 |
         uint32_t(uint8_t(text[2])) << 16 | uint32_t(uint8_t(text[3])) << 24;
}
inline constexpr uint32_t kTagNormal = IdentityTag("KP40");
inline constexpr uint32_t kTagRender = IdentityTag("KPRe");
inline constexpr uint32_t kTagViewer = IdentityTag("KPVw");
std::string TagBytes(uint32_t tag);

// The frame of a body.
std::string FrameMessage(std::string_view body);

enum class TFrame { Incomplete, Ready, Refused };
// Looks at the first frame of the received bytes: Ready with its body and
// the frame's whole size, Incomplete while bytes are missing, Refused for an
// empty or oversized frame.
TFrame PeekFrame(std::string_view received, std::string_view& body, size_t& frameSize);

// Whether an open request's path can be handed to the program: valid UTF-8
// without control characters (NUL included), absolute, and not empty.
bool IsAcceptablePath(std::string_view path);

// How long a second start waits for each exchange; after that it runs on
// its own.
struct TInstanceTimeouts {
  int connectMs = 2000;
  int queryMs = 5000;   // the instance may still be starting
  int openMs = 5000;    // the instance takes the path and opens it afterwards
  int raiseMs = 2000;
  // How long a start waits for a lock whose holder does not answer: it is
  // starting (not listening yet) or ending (it stopped listening and gives
  // the lock up once its settings are written).
  int lockMs = 10000;
  int retryMs = 50;     // between two tries meanwhile
};

// The files of the instance in a runtime folder.
QString InstanceLockPath(const QString& runtimeFolder);
QString InstanceSocketPath(const QString& runtimeFolder);
// The user's runtime folder ($XDG_RUNTIME_DIR, else a private folder that
// Qt makes).
QString UserRuntimeFolder();

// The running instance's end of the socket. Requests are answered as soon
// as they are complete; the open and raise requests are kept in the order
// received and handed to the application's handlers from the event loop,
// one after the other (a handler may run an event loop of its own: the
// requests that come meanwhile wait until it has returned). The socket
// already listens while the program starts: requests taken before the
// handlers are installed wait for them.
class CInstanceServer final : public QObject {
 public:
  explicit CInstanceServer(uint32_t tag, QObject* parent = nullptr);
  ~CInstanceServer() override;

  // Listens on the socket path (a socket file left by an instance that
  // ended without cleaning up is removed first: call only while holding the
  // lock). Only this user can connect.
  bool Listen(const QString& socketPath);
  // The open handler is called with each path, the raise handler for each
  // request to come to the front, in the order the requests came.
  void SetHandlers(std::function<void(const std::string&)> open, std::function<void()> raise);

  // The instance is ending: the socket closes (its file goes) and every
  // connection with it, requests taken and not yet handed are dropped, and
  // nothing more is taken. A later start no longer finds anyone to hand its
  // paths to: it waits for the lock instead.
  void Close();
  bool Closed() const { return closed_; }

  // Requests refused so far.
  int RefusedCount() const { return refused_; }

 private:
  class Peer;
  struct TRequest {
    bool raise = false;
    std::string path;
  };
  void Accept();
  void Process(Peer* peer);
  void Refuse(Peer* peer, const char* why);
  void Take(TRequest request);
  void HandTaken();

  uint32_t tag_;
  QLocalServer* server_;
  std::function<void(const std::string&)> open_;
  std::function<void()> raise_;
  std::deque<TRequest> taken_;
  bool handing_ = false;
  bool closed_ = false;
  int refused_ = 0;
};

// The second start's end: asks the instance at the socket who it is and,
// when it is a normal instance, hands it each path in order (absolute
// paths) and asks it to come to the front, also without paths. 1 when
// everything went over;
// -2 when nothing answered as a normal instance or an exchange failed or
// timed out. `handed` counts the paths the instance took.
int32_t HandOverToInstance(const QString& socketPath, const std::vector<std::string>& paths,
                           const TInstanceTimeouts& timeouts, size_t& handed);

}  // namespace kp
