#include "app/WarmUp.h"

#include <fontconfig/fontconfig.h>

#include <QFontDatabase>

#include "platform/archive/ZipLibrary.h"

WarmUp::WarmUp() {
  thread_ = std::thread([this] {
    // Qt calls FcInit itself at its first font; done here, that call returns
    // at once.
    FcInit();
    std::unique_lock<std::mutex> lock(mutex_);
    told_.wait(lock, [this] { return ready_ || finish_; });
    if (!ready_) return;
    lock.unlock();
    QFontDatabase::families();
    LoadZipLibrary();
  });
}

void WarmUp::ApplicationReady() {
  std::lock_guard<std::mutex> lock(mutex_);
  ready_ = true;
  told_.notify_one();
}

void WarmUp::Finish() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    finish_ = true;
    told_.notify_one();
  }
  if (thread_.joinable()) thread_.join();
}
