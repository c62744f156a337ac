// Which thread may run a worker method, written down and checked.
//
// The engine binds its tick role to the thread that runs Advance for the
// duration of the tick; worker methods (player, port routing, ring writer)
// check it on entry. The check is one relaxed load and stays on in release
// builds: a violation means a data race, so it aborts with a message.
#pragma once
#include <atomic>
#include <thread>

class ThreadRole {
public:
  void Bind() { id_.store(std::this_thread::get_id(), std::memory_order_relaxed); }
  void Unbind() { id_.store(std::thread::id(), std::memory_order_relaxed); }
  bool IsCurrent() const { return id_.load(std::memory_order_relaxed) == std::this_thread::get_id(); }

private:
  std::atomic<std::thread::id> id_{};
};

[[noreturn]] void ThreadRoleViolation(const char* role, const char* file, int line);

#define KF_ASSERT_THREAD(role) \
  do { \
    if (!(role).IsCurrent()) ThreadRoleViolation(#role, __FILE__, __LINE__); \
  } while (0)

// The engine's tick role: bound while a thread runs MidiEngine::Advance.
ThreadRole& EngineTickRole();
