/*
 * Carries a wake-up from any thread to the window thread through an eventfd watched by a socket
 * notifier. The object and each function from Notifier() share one State, and the last holder
 * closes the descriptor.
 */
#include "mainwindow/ui/EngineWake.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <atomic>

struct EngineWake::State {
  int fd = -1;
  std::atomic<bool> pending{false};
  ~State() {
    if (fd >= 0) ::close(fd);
  }
  void Notify() {
    if (fd < 0 || pending.exchange(true, std::memory_order_acq_rel)) return;
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(fd, &one, sizeof one);
  }
};

EngineWake::EngineWake(std::function<void()> onWake, QObject* parent)
    : QObject(parent), state_(std::make_shared<State>()), onWake_(std::move(onWake)) {
  state_->fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (state_->fd < 0) return;
  notifier_ = new QSocketNotifier(state_->fd, QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] {
    uint64_t count = 0;
    // The read must come before the mark is cleared: the other way round, it could swallow the
    // count of a Notify made in between, leaving the mark set and later calls writing nothing.
    [[maybe_unused]] ssize_t n = ::read(state_->fd, &count, sizeof count);
    // Cleared before the callback: news arriving while it runs wakes again.
    state_->pending.store(false, std::memory_order_release);
    if (onWake_) onWake_();
  });
}

EngineWake::~EngineWake() {
  if (notifier_) notifier_->setEnabled(false);
}

bool EngineWake::Valid() const { return state_->fd >= 0; }

std::function<void()> EngineWake::Notifier() const {
  std::shared_ptr<State> state = state_;
  return [state] { state->Notify(); };
}
