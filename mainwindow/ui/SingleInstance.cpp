#include "mainwindow/ui/SingleInstance.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QLockFile>
#include <QSocketNotifier>
#include <QSysInfo>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

// Plain sockets, not Qt Network: that library and the ones it binds would
// cost every start their loading for this one question.
namespace {
// Where a QLocalServer of this name listens: a copy of an earlier build is
// asked, and answers, at the same place.
std::string SocketPath(const std::string& key) { return QDir::temp().filePath(QString::fromStdString(key)).toStdString(); }

bool Address(const std::string& path, sockaddr_un& a) {
  std::memset(&a, 0, sizeof a);
  a.sun_family = AF_UNIX;
  if (path.size() >= sizeof a.sun_path) return false;
  std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
  return true;
}

struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Whether `fd` became readable within `ms`.
bool Readable(int fd, int ms) {
  QElapsedTimer t;
  t.start();
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    int left = std::max(0, ms - int(t.elapsed()));
    int n = ::poll(&p, 1, left);
    if (n > 0) return true;
    if (n == 0 || errno != EINTR) return false;
  }
}

// One asking copy: the first bytes it sends are its query.
class Asker : public QObject {
public:
  Asker(int fd, std::function<int()>& answer, QObject* parent) : QObject(parent), fd_(fd), answer_(answer) {
    auto* n = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(n, &QSocketNotifier::activated, this, [this, n] {
      char buf[256];
      ssize_t got = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
      if (got < 0 && (errno == EAGAIN || errno == EINTR)) return;
      n->setEnabled(false);  // the answer may run an event loop of its own
      if (got > 0) {
        // Drained first, as the reply closes the connection.
        while (::recv(fd_, buf, sizeof buf, MSG_DONTWAIT) > 0) {
        }
        int reply = answer_ ? answer_() : 259;
        std::string line = std::to_string(reply) + "\n";
        [[maybe_unused]] ssize_t sent = ::send(fd_, line.data(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      }
      deleteLater();
    });
  }
  ~Asker() override { ::close(fd_); }

private:
  int fd_;
  std::function<int()>& answer_;
};
}  // namespace

SingleInstance::SingleInstance(const std::string& key, std::function<int()> answer)
    : key_(key), answer_(std::move(answer)) {}

SingleInstance::~SingleInstance() {
  if (server_ >= 0) {
    delete accepting_;
    ::close(server_);
    ::unlink(socketPath_.c_str());
  }
}

std::string SingleInstance::KeyFor(const std::string& user, const std::string& contentTitle,
                                   const std::string& dataFolder) {
  QByteArray all = QByteArray::fromStdString(user + '\n' + contentTitle + '\n' + dataFolder);
  return "kf-instance-" + QCryptographicHash::hash(all, QCryptographicHash::Sha256).toHex().left(24).toStdString();
}

int SingleInstance::AskOther() {
  sockaddr_un a;
  if (!Address(SocketPath(key_), a)) return -1;
  Fd s{::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)};
  if (s.fd < 0) return -1;
  // A busy first copy's queue of connections is waited on for 2 s at most.
  timeval connectWait{2, 0};
  ::setsockopt(s.fd, SOL_SOCKET, SO_SNDTIMEO, &connectWait, sizeof connectWait);
  if (::connect(s.fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return -1;
  static const char kQuery[] = "query\n";
  if (::send(s.fd, kQuery, sizeof kQuery - 1, MSG_NOSIGNAL) != ssize_t(sizeof kQuery - 1)) return -1;
  // The reply line, within 3 s of the query.
  std::string line;
  QElapsedTimer t;
  t.start();
  while (line.find('\n') == std::string::npos) {
    if (!Readable(s.fd, std::max(0, 3000 - int(t.elapsed())))) break;
    char buf[64];
    ssize_t got = ::recv(s.fd, buf, sizeof buf, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    line.append(buf, size_t(got));
  }
  if (line.empty()) return -1;
  // As QByteArray::toInt: anything but a whole number reads as 0.
  QByteArray text = QByteArray::fromStdString(line.substr(0, line.find('\n'))).trimmed();
  return text.toInt();
}

// As QLocalServer with its user-only access: bound in a folder only the user
// may enter, then moved to its place, so no one else ever reaches it there.
void SingleInstance::Listen() {
  socketPath_ = SocketPath(key_);
  sockaddr_un a;
  if (!Address(socketPath_, a)) return;  // a temporary folder too deep: no copy could ask
  ::unlink(socketPath_.c_str());  // a dead copy's
  std::string folder = QDir::tempPath().toStdString() + "/" + key_ + "-XXXXXX";
  if (!::mkdtemp(folder.data())) return;
  const std::string bound = folder + "/s";
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  bool ok = fd >= 0 && Address(bound, a) &&
            ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::chmod(bound.c_str(), S_IRWXU) == 0 &&
            ::listen(fd, 50) == 0 && ::rename(bound.c_str(), socketPath_.c_str()) == 0;
  ::unlink(bound.c_str());
  ::rmdir(folder.c_str());
  if (!ok) {
    if (fd >= 0) ::close(fd);
    return;
  }
  server_ = fd;
  accepting_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
  connect(accepting_, &QSocketNotifier::activated, this, [this] { Accept(); });
}

void SingleInstance::Accept() {
  for (;;) {
    int fd = ::accept4(server_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      if (errno == EINTR) continue;
      return;  // none left (or none to take now)
    }
    new Asker(fd, answer_, this);
  }
}

bool SingleInstance::Claim() {
  QString base = QDir::temp().filePath(QString::fromStdString(key_));
  lock_ = std::make_unique<QLockFile>(base + ".lock");
  lock_->setStaleLockTime(0);  // only a dead owner makes it stale
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (lock_->tryLock(200)) {
      Listen();
      return true;
    }
    // A copy that is busy or stopped for a while answers late: keep asking
    // while its owner lives, about ten seconds in all.
    QElapsedTimer asking;
    asking.start();
    int reply = AskOther();
    while (reply == -1 && OwnerAlive() && asking.elapsed() < 10000) {
      QThread::msleep(200);
      reply = AskOther();
    }
    if (reply == 259) return false;
    // A copy that restarts itself answers 0 and is about to go: wait for its lock.
    if (reply == 0) {
      if (lock_->tryLock(10000)) {
        lock_->unlock();
        continue;
      }
      return true;
    }
    if (reply == -1 && OwnerAlive()) {
      // Running beside it would share its settings and caches.
      unreachable_ = true;
      return false;
    }
    // No answer: a lock whose owner is gone.
    lock_->removeStaleLockFile();
  }
  return true;
}

bool SingleInstance::OwnerAlive() const {
  qint64 pid = 0;
  QString host, app;
  if (!lock_->getLockInfo(&pid, &host, &app) || pid <= 0) return false;
  if (host != QSysInfo::machineHostName()) return true;  // another machine's copy: assume it runs
  return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}
