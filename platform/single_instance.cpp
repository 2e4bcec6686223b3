#include "platform/single_instance.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTimer>

#include "raster/sysutil.h"

namespace kp {

std::string TagBytes(uint32_t tag) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((tag >> (8 * i)) & 0xFF);
  return s;
}

std::string FrameMessage(std::string_view body) {
  const auto n = static_cast<uint32_t>(body.size());
  std::string frame = TagBytes(n);  // the same little-endian layout
  frame.append(body);
  return frame;
}

TFrame PeekFrame(std::string_view received, std::string_view& body, size_t& frameSize) {
  if (received.size() < 4) return TFrame::Incomplete;
  uint32_t n = 0;
  for (int i = 3; i >= 0; --i) n = n << 8 | static_cast<uint8_t>(received[size_t(i)]);
  if (n == 0 || n > kMaxInstanceMessage) return TFrame::Refused;
  if (received.size() - 4 < n) return TFrame::Incomplete;
  body = received.substr(4, n);
  frameSize = 4 + size_t(n);
  return TFrame::Ready;
}

bool IsAcceptablePath(std::string_view path) {
  if (path.empty() || path.size() >= kMaxInstanceMessage || path.front() != '/') return false;
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = utf8(QByteArrayView(path.data(), qsizetype(path.size())));
  if (utf8.hasError()) return false;
  for (const QChar c : text)
    if (c.category() == QChar::Other_Control) return false;  // C0, DEL and C1, NUL among them
  return true;
}

QString InstanceLockPath(const QString& runtimeFolder) {
  return runtimeFolder + QStringLiteral("/kestrelpad4.lock");
}
QString InstanceSocketPath(const QString& runtimeFolder) {
  return runtimeFolder + QStringLiteral("/kestrelpad4.socket");
}
QString UserRuntimeFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

// ---- the running instance's end -------------------------------------------------------------

namespace {

// Only the user who runs the instance may talk to it: the socket file is
// closed to others already, and the peer's credentials say who connected.
bool PeerIsThisUser(QLocalSocket* socket) {
  struct ucred cred {};
  socklen_t length = sizeof cred;
  const qintptr fd = socket->socketDescriptor();
  if (fd < 0 || ::getsockopt(int(fd), SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0) return false;
  return cred.uid == ::geteuid();
}

// A peer that sends no complete request for this long is dropped.
constexpr int kIdleMs = 10000;

}  // namespace

class CInstanceServer::Peer final : public QObject {
 public:
  Peer(QLocalSocket* s, QObject* parent) : QObject(parent), socket(s), idle(this) {
    socket->setParent(this);
    idle.setSingleShot(true);
    idle.setInterval(kIdleMs);
  }
  QLocalSocket* socket;
  QTimer idle;
  std::string received;
  bool busy = false;    // a request of this peer is being handled
  bool closed = false;  // refused or gone: nothing more is read
};

CInstanceServer::CInstanceServer(uint32_t tag, QObject* parent)
    : QObject(parent), tag_(tag), server_(new QLocalServer(this)) {
  connect(server_, &QLocalServer::newConnection, this, [this] { Accept(); });
}

CInstanceServer::~CInstanceServer() = default;

bool CInstanceServer::Listen(const QString& socketPath) {
  QLocalServer::removeServer(socketPath);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  return server_->listen(socketPath);
}

void CInstanceServer::Close() {
  if (closed_) return;
  closed_ = true;
  server_->close();
  taken_.clear();
  const QObjectList children = this->children();
  for (QObject* child : children) {
    auto* peer = dynamic_cast<Peer*>(child);
    if (!peer || peer->closed) continue;
    peer->closed = true;
    peer->socket->abort();
    if (!peer->busy) peer->deleteLater();
  }
}

void CInstanceServer::SetHandlers(std::function<void(const std::string&)> open,
                                  std::function<void()> raise) {
  open_ = std::move(open);
  raise_ = std::move(raise);
  // Requests taken while the program started go on now.
  if (!taken_.empty()) QTimer::singleShot(0, this, [this] { HandTaken(); });
}

void CInstanceServer::Take(TRequest request) {
  if (closed_) return;
  taken_.push_back(std::move(request));
  // From the event loop, never inside the exchange: the answer goes out
  // first, whatever the handler then does.
  QTimer::singleShot(0, this, [this] { HandTaken(); });
}

void CInstanceServer::HandTaken() {
  // A handler that runs an event loop of its own (a message box) comes back
  // here for the requests taken meanwhile: they wait for it, in order.
  if (handing_) return;
  handing_ = true;
  QPointer<CInstanceServer> self(this);
  while (open_ && !closed_ && !taken_.empty()) {
    const TRequest request = std::move(taken_.front());
    taken_.pop_front();
    if (request.raise) {
      if (raise_) raise_();
    } else {
      open_(request.path);
    }
    if (!self) return;  // the handler ended the program's server
  }
  handing_ = false;
}

void CInstanceServer::Accept() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    if (closed_) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    if (!PeerIsThisUser(socket)) {
      ++refused_;
      DebugOutput("instance: a connection of another user was refused");
      socket->abort();
      socket->deleteLater();
      continue;
    }
    auto* peer = new Peer(socket, this);
    connect(socket, &QLocalSocket::readyRead, peer, [this, peer] {
      peer->received += peer->socket->readAll().toStdString();
      Process(peer);
    });
    connect(socket, &QLocalSocket::disconnected, peer, [peer] {
      peer->closed = true;
      if (!peer->busy) peer->deleteLater();
    });
    connect(&peer->idle, &QTimer::timeout, peer, [peer] {
      peer->closed = true;
      peer->socket->abort();
      if (!peer->busy) peer->deleteLater();
    });
    peer->idle.start();
    // Bytes that came with the connection.
    if (socket->bytesAvailable() > 0) {
      peer->received += socket->readAll().toStdString();
      Process(peer);
    }
  }
}

void CInstanceServer::Refuse(Peer* peer, const char* why) {
  ++refused_;
  DebugOutput(std::string("instance: request refused (") + why + ")");
  const std::string reply = FrameMessage(std::string_view("\0", 1));
  peer->socket->write(reply.data(), qint64(reply.size()));
  peer->socket->flush();
  peer->closed = true;
  peer->received.clear();
  peer->socket->disconnectFromServer();
}

// Answers the peer's complete requests in order; the open and raise
// requests are taken for the application's handlers.
void CInstanceServer::Process(Peer* peer) {
  if (peer->busy || peer->closed || closed_) return;
  peer->busy = true;
  while (!peer->closed) {
    std::string_view body;
    size_t size = 0;
    const TFrame frame = PeekFrame(peer->received, body, size);
    if (frame == TFrame::Refused) {
      Refuse(peer, "bad length");
      break;
    }
    if (frame == TFrame::Incomplete) break;
    const char kind = body[0];
    std::string request(body);
    peer->received.erase(0, size);
    peer->idle.start();
    std::string reply;
    if (kind == 'Q' && request.size() == 1) {
      reply = TagBytes(tag_);
    } else if (kind == 'R' && request.size() == 1) {
      Take({true, {}});
      reply = "\1";
    } else if (kind == 'O' && IsAcceptablePath(std::string_view(request).substr(1))) {
      Take({false, request.substr(1)});
      reply = "\1";
    } else {
      Refuse(peer, kind == 'O' ? "not a clean absolute path" : "unknown request");
      break;
    }
    const std::string frameOut = FrameMessage(reply);
    peer->socket->write(frameOut.data(), qint64(frameOut.size()));
    peer->socket->flush();
  }
  peer->busy = false;
  if (peer->closed) peer->deleteLater();
}

// ---- the second start's end ------------------------------------------------------------------

namespace {

// Sends one request and waits for its answer until the deadline.
bool Exchange(QLocalSocket& socket, std::string_view request, int timeoutMs, std::string& reply) {
  if (request.empty() || request.size() > kMaxInstanceMessage) return false;
  const QDeadlineTimer deadline(timeoutMs);
  const std::string frame = FrameMessage(request);
  if (socket.write(frame.data(), qint64(frame.size())) != qint64(frame.size())) return false;
  while (socket.bytesToWrite() > 0)
    if (deadline.hasExpired() || !socket.waitForBytesWritten(int(deadline.remainingTime())))
      return false;
  std::string received;
  for (;;) {
    received += socket.readAll().toStdString();
    std::string_view body;
    size_t size = 0;
    switch (PeekFrame(received, body, size)) {
      case TFrame::Ready: reply.assign(body); return true;
      case TFrame::Refused: return false;
      case TFrame::Incomplete: break;
    }
    if (deadline.hasExpired() || !socket.waitForReadyRead(int(deadline.remainingTime())))
      return false;
  }
}

}  // namespace

int32_t HandOverToInstance(const QString& socketPath, const std::vector<std::string>& paths,
                           const TInstanceTimeouts& timeouts, size_t& handed) {
  handed = 0;
  QLocalSocket socket;
  socket.connectToServer(socketPath);
  if (!socket.waitForConnected(timeouts.connectMs)) return -2;
  std::string reply;
  if (!Exchange(socket, "Q", timeouts.queryMs, reply) || reply != TagBytes(kTagNormal)) return -2;
  for (const std::string& path : paths) {
    if (!Exchange(socket, "O" + path, timeouts.openMs, reply) || reply != "\1") return -2;
    ++handed;
  }
  Exchange(socket, "R", timeouts.raiseMs, reply);  // coming to the front is a courtesy
  socket.disconnectFromServer();
  return 1;
}

}  // namespace kp
