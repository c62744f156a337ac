// A stop asked for from outside (SIGTERM, SIGINT), and the jobs that must end
// before the program may close.
//
// A print job runs its own loop; it ends at its next page once a stop is
// asked for, and the program's close waits for it, so the file it writes is
// never left half written.
#pragma once
#include <string>

// Async-signal-safe: only stores a lock-free atomic.
void RequestStop() noexcept;
bool StopRequested() noexcept;
// Tests only.
void ResetStopRequest() noexcept;

// Held while a job runs that the close must wait for (window thread).
class BusyJob {
public:
  BusyJob();
  ~BusyJob();
  BusyJob(const BusyJob&) = delete;
  BusyJob& operator=(const BusyJob&) = delete;
};
int BusyJobCount();  // any thread

// Files a running job has half written: should the program be ended before
// the job can end (a forced exit), they are removed first. Thread-safe.
void AddForcedExitFile(const std::string& path);
void RemoveForcedExitFile(const std::string& path);
void RemoveForcedExitFiles();
