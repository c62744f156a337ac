// One running copy per user, content and data folder: a lock file says a
// copy runs, a local socket lets a starting copy ask it to come forward.
//
// The first copy holds the QLockFile and listens on a local socket named
// after the key in the temporary folder (where a QLocalServer of that name
// would be, only the user may reach it); a second copy fails to take the
// lock, connects, sends a query and gets 259 (INSTANCE_REPLY) back, or 0
// while the first one restarts itself. A stale lock (its owner died) is
// taken over; a live owner that does not answer is never run beside.
#pragma once
#include <QObject>
#include <functional>
#include <memory>
#include <string>

class QLockFile;
class QSocketNotifier;

class SingleInstance : public QObject {
  Q_OBJECT
public:
  // `key` names the user, content and data folder; `answer` gives the reply
  // to a query and brings the window forward.
  SingleInstance(const std::string& key, std::function<int()> answer);
  ~SingleInstance() override;

  // True when this copy is the first (it now holds the lock and listens).
  // False when another copy answered 259 (it was asked to come forward), or
  // when its owner lives but did not answer within about ten seconds
  // (Unreachable() then says so).
  bool Claim();
  bool Unreachable() const { return unreachable_; }

  // The name made from the parts (a short hash, safe for a socket name).
  static std::string KeyFor(const std::string& user, const std::string& contentTitle, const std::string& dataFolder);

private:
  int AskOther();
  bool OwnerAlive() const;
  void Listen();
  void Accept();
  bool unreachable_ = false;
  std::string key_;
  std::function<int()> answer_;
  std::unique_ptr<QLockFile> lock_;
  int server_ = -1;  // the listening socket
  std::string socketPath_;
  QSocketNotifier* accepting_ = nullptr;
};
