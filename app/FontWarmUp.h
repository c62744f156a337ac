// The fonts the first window draws with are looked up on a thread of its
// own while the window thread builds the application object and the window:
// fontconfig's set-up (its configuration files and font caches) from the
// program's first moment, and Qt's list of the system's fonts as soon as
// there is an application object. The window thread's first text then finds
// both ready, or waits only for the rest of them (Qt's font list is guarded).
#pragma once
#include <condition_variable>
#include <mutex>
#include <thread>

class FontWarmUp {
public:
  FontWarmUp();  // starts fontconfig's set-up
  // The application object exists: Qt's font list may be read now.
  void ApplicationReady();
  // Waits for the thread: before the application object goes.
  void Finish();
  ~FontWarmUp() { Finish(); }

  FontWarmUp(const FontWarmUp&) = delete;
  FontWarmUp& operator=(const FontWarmUp&) = delete;

private:
  std::mutex mutex_;
  std::condition_variable told_;
  bool ready_ = false;
  bool finish_ = false;
  std::thread thread_;
};
