#include "app/WarmUp.h"

#include <fontconfig/fontconfig.h>

#include <QFontDatabase>
#include <QStringList>

#include "platform/archive/ZipLibrary.h"
#include "platform/engine/AlsaSequencer.h"

WarmUp::WarmUp() {
  thread_ = std::thread([this] {
    // Qt calls FcInit itself at its first font; done here, that call returns
    // at once.
    FcInit();
    std::unique_lock<std::mutex> lock(mutex_);
    fontConfigDone_ = true;
    told_.notify_all();
    // While the application object is made: the MIDI device list's look for
    // a sequencer (ALSA's configuration read, then usually no sequencer),
    // which the settings' read would else make on the window thread.
    lock.unlock();
    AlsaSequencer::Instance().Available();
    lock.lock();
    told_.wait(lock, [this] { return ready_ || finish_; });
    if (ready_) {
      lock.unlock();
      QFontDatabase::families();
      LoadZipLibrary();
      lock.lock();
    }
    for (;;) {
      told_.wait(lock, [this] { return job_ || finish_; });
      if (!job_) break;
      std::function<void()> job = std::move(job_);
      job_ = nullptr;
      lock.unlock();
      job();
      lock.lock();
    }
    ended_ = true;
  });
}

void WarmUp::ApplicationReady() {
  std::lock_guard<std::mutex> lock(mutex_);
  ready_ = true;
  told_.notify_all();
}

void WarmUp::WaitForFontConfig() {
  std::unique_lock<std::mutex> lock(mutex_);
  told_.wait(lock, [this] { return fontConfigDone_; });
}

void WarmUp::Run(std::function<void()> job) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (ended_) {
    lock.unlock();
    job();
    return;
  }
  if (job_) {
    // One waits already: the new one runs after it.
    job_ = [first = std::move(job_), second = std::move(job)] {
      first();
      second();
    };
  } else {
    job_ = std::move(job);
  }
  told_.notify_all();
}

void WarmUp::Finish() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    finish_ = true;
    told_.notify_all();
  }
  if (thread_.joinable()) thread_.join();
}
