#include "mainwindow/ui/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QElapsedTimer>
#include <QLockFile>
#include <QSysInfo>
#include <QThread>

#include <cerrno>
#include <csignal>

SingleInstance::SingleInstance(const std::string& key, std::function<int()> answer)
    : key_(key), answer_(std::move(answer)) {}

SingleInstance::~SingleInstance() {
  if (server_) server_->close();
}

std::string SingleInstance::KeyFor(const std::string& user, const std::string& contentTitle,
                                   const std::string& dataFolder) {
  QByteArray all = QByteArray::fromStdString(user + '\n' + contentTitle + '\n' + dataFolder);
  return "kf-instance-" + QCryptographicHash::hash(all, QCryptographicHash::Sha256).toHex().left(24).toStdString();
}

int SingleInstance::AskOther() {
  QLocalSocket socket;
  socket.connectToServer(QString::fromStdString(key_));
  if (!socket.waitForConnected(2000)) return -1;
  socket.write("query\n");
  socket.flush();
  if (!socket.waitForReadyRead(3000)) return -1;
  return socket.readLine().trimmed().toInt();
}

bool SingleInstance::Claim() {
  QString base = QDir::temp().filePath(QString::fromStdString(key_));
  lock_ = std::make_unique<QLockFile>(base + ".lock");
  lock_->setStaleLockTime(0);  // only a dead owner makes it stale
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (lock_->tryLock(200)) {
      QLocalServer::removeServer(QString::fromStdString(key_));
      server_ = new QLocalServer(this);
      server_->setSocketOptions(QLocalServer::UserAccessOption);
      server_->listen(QString::fromStdString(key_));
      connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* s = server_->nextPendingConnection()) {
          connect(s, &QLocalSocket::readyRead, s, [this, s] {
            s->readAll();
            int reply = answer_ ? answer_() : 259;
            s->write(QByteArray::number(reply) + "\n");
            s->flush();
            s->disconnectFromServer();
          });
          connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
        }
      });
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
