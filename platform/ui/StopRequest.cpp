/*
 * Keeps process-wide state for stopping: an atomic flag, an atomic count of running jobs and a
 * mutex-guarded list of files to delete on a forced exit.
 */
#include "platform/ui/StopRequest.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace {
std::atomic<bool> gStop{false};
static_assert(std::atomic<bool>::is_always_lock_free, "stored from a signal handler");
std::atomic<int> gBusy{0};  // read by the stop watchdog's thread
std::mutex gFilesMutex;
std::vector<std::string>& Files() {
  static std::vector<std::string> files;
  return files;
}
}  // namespace

// The flag publishes no other data, so relaxed order is enough.
void RequestStop() noexcept { gStop.store(true, std::memory_order_relaxed); }
bool StopRequested() noexcept { return gStop.load(std::memory_order_relaxed); }
void ResetStopRequest() noexcept { gStop.store(false, std::memory_order_relaxed); }

BusyJob::BusyJob() { ++gBusy; }
BusyJob::~BusyJob() { --gBusy; }
int BusyJobCount() { return gBusy; }

void AddForcedExitFile(const std::string& path) {
  std::lock_guard lock(gFilesMutex);
  Files().push_back(path);
}

void RemoveForcedExitFile(const std::string& path) {
  std::lock_guard lock(gFilesMutex);
  auto& files = Files();
  // Removes all equal entries, so one call undoes repeated adds of a path.
  files.erase(std::remove(files.begin(), files.end(), path), files.end());
}

void RemoveForcedExitFiles() {
  std::lock_guard lock(gFilesMutex);
  // A failed unlink is ignored, so a file already gone does not stop the rest.
  for (const std::string& f : Files()) ::unlink(f.c_str());
  Files().clear();
}
