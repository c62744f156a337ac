// Wakes the window thread from the engine's timing thread without
// allocating or locking there.
//
// The first Notify after a wake-up was delivered writes one count to an
// eventfd; the window thread's socket notifier reads it, clears the mark and
// runs the callback. Notifies before that delivery only find the mark set,
// so a busy engine costs one wake-up per event-loop turn at most.
//
// Threads: construct, destroy and receive on the window thread; the
// function from Notifier() may be called from any thread, also after the
// EngineWake is gone (its state lives as long as the function).
#pragma once
#include <QObject>
#include <functional>
#include <memory>

class QSocketNotifier;

class EngineWake : public QObject {
public:
  explicit EngineWake(std::function<void()> onWake, QObject* parent = nullptr);
  ~EngineWake() override;

  // False when the eventfd could not be made (nothing wakes; a timer must).
  bool Valid() const;
  // The allocation-free notify for the engine (PassHandles).
  std::function<void()> Notifier() const;

private:
  struct State;
  std::shared_ptr<State> state_;
  QSocketNotifier* notifier_ = nullptr;
  std::function<void()> onWake_;
};
