/*
 * Forwards a media player's calls to an implementation that lives in a separately loaded library,
 * so the program still runs when that library is absent. The library is searched for once per
 * process, on first need. Opening a file or asking for the video widget creates the
 * implementation; the other calls use it only if it exists. Without it, opens fail and the reason
 * is kept for LastError().
 */
#include "platform/media/MediaPlayer.h"

#include <dlfcn.h>
#include <unistd.h>

#include <QTimer>
#include <climits>
#include <vector>

#include "platform/media/MediaPlayerImpl.h"

namespace {
struct MediaModule {
  MediaVideoAvailableFunction videoAvailable = nullptr;
  MediaMakePlayerFunction makePlayer = nullptr;
  std::string error;
};

// Where the module is: beside the installed program (its library folder),
// else where this build made it.
std::vector<std::string> ModulePlaces() {
  std::vector<std::string> places;
  char self[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n > 0) {
    std::string dir(self, size_t(n));
    // Keeps the trailing slash, since the relative path is appended directly: for
    // "/opt/app/bin/play" the last slash is at 12, so erasing from 13 leaves "/opt/app/bin/".
    dir.erase(dir.rfind('/') + 1);
    places.push_back(dir + KF_MEDIA_MODULE_FROM_PROGRAM);
  }
  places.push_back(KF_MEDIA_MODULE_BUILT);
  return places;
}

const MediaModule& Module() {
  // The static runs the search once and keeps a failure too, so a library installed later is not
  // noticed until restart. The handle is never closed, which keeps the function pointers valid.
  static const MediaModule module = [] {
    MediaModule m;
    for (const std::string& place : ModulePlaces()) {
      // Only an absent file moves on to the next place. One that exists but fails to load ends the
      // search, so its own error is reported.
      if (::access(place.c_str(), F_OK) != 0) continue;
      void* handle = dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (!handle) {
        const char* why = dlerror();
        m.error = "the video player library could not be loaded (" + std::string(why ? why : place) + ")";
        return m;
      }
      m.videoAvailable = reinterpret_cast<MediaVideoAvailableFunction>(dlsym(handle, kMediaVideoAvailableName));
      m.makePlayer = reinterpret_cast<MediaMakePlayerFunction>(dlsym(handle, kMediaMakePlayerName));
      if (!m.videoAvailable || !m.makePlayer) {
        // Clears both pointers, so that a lone makePlayer cannot be used by Impl().
        m = MediaModule();
        m.error = "the video player library " + place + " is not this program's";
      }
      return m;
    }
    m.error = "the video player library is missing (" + std::string(KF_MEDIA_MODULE_NAME) + ")";
    return m;
  }();
  return module;
}
}  // namespace

MediaPlayer::MediaPlayer(QObject* parent) : QObject(parent) {}

MediaPlayer::~MediaPlayer() { Close(); }

// May load the library but creates no player, and a false result leaves LastError() unchanged.
bool MediaPlayer::VideoAvailable() {
  const MediaModule& m = Module();
  return m.videoAvailable && m.videoAvailable();
}

MediaPlayerImpl* MediaPlayer::Impl() {
  if (!impl_) {
    const MediaModule& m = Module();
    if (m.makePlayer) impl_.reset(m.makePlayer(this));
    else error_ = m.error;
  }
  return impl_.get();
}

bool MediaPlayer::Open(const std::string& path, int timeoutMs) {
  MediaPlayerImpl* p = Impl();
  return p && p->Open(path, timeoutMs);
}

void MediaPlayer::OpenAsync(const std::string& path, std::function<void(bool ok)> done, int timeoutMs) {
  if (MediaPlayerImpl* p = Impl()) {
    p->OpenAsync(path, std::move(done), timeoutMs);
    return;
  }
  // Like any failed open: from the event loop, and not after a Close() or
  // another open.
  Close();
  failing_ = new QObject(this);
  QTimer::singleShot(0, failing_, [this, done = std::move(done)] {
    failing_->deleteLater();
    // Cleared before the callback runs, so Opening() is already false inside it and it may start
    // another open.
    failing_ = nullptr;
    if (done) done(false);
  });
}

bool MediaPlayer::Opening() const { return impl_ ? impl_->Opening() : failing_ != nullptr; }

void MediaPlayer::Close() {
  if (impl_) impl_->Close();
  if (failing_) {
    failing_->deleteLater();
    failing_ = nullptr;
  }
}

bool MediaPlayer::HasFile() const { return impl_ && impl_->HasFile(); }
const std::string& MediaPlayer::LastError() const { return impl_ ? impl_->LastError() : error_; }

QVideoWidget* MediaPlayer::VideoWidget(QWidget* parent) {
  MediaPlayerImpl* p = Impl();
  return p ? p->VideoWidget(parent) : nullptr;
}

int MediaPlayer::VideoWidth() const { return impl_ ? impl_->VideoWidth() : 0; }
int MediaPlayer::VideoHeight() const { return impl_ ? impl_->VideoHeight() : 0; }
int64_t MediaPlayer::LengthMs() const { return impl_ ? impl_->LengthMs() : 0; }
int64_t MediaPlayer::PositionMs() const { return impl_ ? impl_->PositionMs() : 0; }
void MediaPlayer::SetPositionMs(int64_t ms) {
  if (impl_) impl_->SetPositionMs(ms);
}
// Before an implementation exists the rate is discarded, not remembered for a later open;
// SetPositionMs() does the same.
void MediaPlayer::SetRate(double rate) {
  if (impl_) impl_->SetRate(rate);
}
void MediaPlayer::Play() {
  if (impl_) impl_->Play();
}
void MediaPlayer::Stop() {
  if (impl_) impl_->Stop();
}
bool MediaPlayer::Playing() const { return impl_ && impl_->Playing(); }
bool MediaPlayer::EndReached() const { return impl_ && impl_->EndReached(); }
