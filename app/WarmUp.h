// What the first window needs of the system, made ready on a thread of its
// own while the window thread builds the application object and the window:
// fontconfig's set-up (its configuration files and font caches) from the
// program's first moment, then the look for an ALSA sequencer; as soon as
// there is an application object, Qt's list of the system's fonts, then the
// ZIP library the first song's pages are read with. The window thread's first
// text then finds the fonts ready, or waits only for the rest of them (Qt's
// font list is guarded), and the first archive finds its library loaded. Then
// the work handed to it (the synthesizer's making), on the same thread: the
// threads share two malloc heaps (ShareThreadHeaps), and a second busy helper
// would share the window thread's, which then waits for it at every allocation.
#pragma once
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class WarmUp {
public:
  WarmUp();  // starts fontconfig's set-up
  // The application object exists: Qt's font list may be read now.
  void ApplicationReady();
  // Returns once fontconfig's set-up is done. The window thread calls it
  // before its first text: Qt's own FcInit while this thread is still in
  // ours would load the whole configuration a second time.
  void WaitForFontConfig();
  // Runs `job` on the thread after the fonts and the ZIP library, even when
  // Finish comes first (on the caller's thread once the thread has ended).
  void Run(std::function<void()> job);
  // Waits for the thread: before the application object goes.
  void Finish();
  ~WarmUp() { Finish(); }

  WarmUp(const WarmUp&) = delete;
  WarmUp& operator=(const WarmUp&) = delete;

private:
  std::mutex mutex_;
  std::condition_variable told_;
  bool ready_ = false;
  bool fontConfigDone_ = false;
  bool finish_ = false;
  bool ended_ = false;
  std::function<void()> job_;
  std::thread thread_;
};
