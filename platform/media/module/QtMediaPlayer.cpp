#include "platform/media/module/QtMediaPlayer.h"

#include <QAudioOutput>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTimer>
#include <QMediaFormat>
#include <QMediaPlayer>
#include <QUrl>
#include <QVideoSink>
#include <QVideoWidget>
#include <QWindow>

QtMediaPlayer::~QtMediaPlayer() { Close(); }

bool QtMediaPlayer::VideoAvailable() {
  QMediaFormat format;
  return !format.supportedVideoCodecs(QMediaFormat::Decode).isEmpty();
}

void QtMediaPlayer::MakePlayer() {
  if (player_) return;
  player_ = new QMediaPlayer(owner_);
  audio_ = new QAudioOutput(owner_);
  player_->setAudioOutput(audio_);
  connect(player_, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus s) {
    if (s == QMediaPlayer::EndOfMedia) endReached_ = true;
  });
}

void QtMediaPlayer::StartOpen(const std::string& path) {
  Close();
  error_.clear();
  endReached_ = false;
  MakePlayer();
  if (widget_) player_->setVideoOutput(widget_);
  player_->setSource(QUrl::fromLocalFile(QString::fromStdString(path)));
}

bool QtMediaPlayer::Open(const std::string& path, int timeoutMs) {
  StartOpen(path);
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < timeoutMs) {
    auto s = player_->mediaStatus();
    if (s == QMediaPlayer::LoadedMedia || s == QMediaPlayer::BufferedMedia) break;
    if (s == QMediaPlayer::InvalidMedia || player_->error() != QMediaPlayer::NoError) break;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  auto s = player_->mediaStatus();
  if (s != QMediaPlayer::LoadedMedia && s != QMediaPlayer::BufferedMedia) {
    error_ = player_->errorString().toStdString();
    if (error_.empty()) error_ = "the media did not load";
    Close();
    return false;
  }
  path_ = path;
  return true;
}

void QtMediaPlayer::OpenAsync(const std::string& path, std::function<void(bool ok)> done, int timeoutMs) {
  StartOpen(path);
  openingPath_ = path;
  openDone_ = std::move(done);
  opening_ = new QObject(owner_);
  auto* timer = new QTimer(opening_);
  timer->setSingleShot(true);
  // Past the time-out the open has failed, whatever the back end does later.
  connect(timer, &QTimer::timeout, opening_, [this] {
    if (!SettleOpen()) {
      error_ = "the media did not load";
      std::function<void(bool)> done = std::move(openDone_);
      Close();
      if (done) done(false);
    }
  });
  // Queued: a failed open deletes the player, which must not happen inside
  // its own signal.
  connect(player_, &QMediaPlayer::mediaStatusChanged, opening_, [this] { SettleOpen(); }, Qt::QueuedConnection);
  connect(player_, &QMediaPlayer::errorOccurred, opening_, [this] { SettleOpen(); }, Qt::QueuedConnection);
  timer->start(timeoutMs);
  // A status the back end reached inside setSource is reported from the
  // event loop all the same: the caller has returned before `done` runs.
  QTimer::singleShot(0, opening_, [this] { SettleOpen(); });
}

bool QtMediaPlayer::SettleOpen() {
  if (!opening_ || !player_) return false;
  auto s = player_->mediaStatus();
  bool loaded = s == QMediaPlayer::LoadedMedia || s == QMediaPlayer::BufferedMedia;
  bool failed = s == QMediaPlayer::InvalidMedia || player_->error() != QMediaPlayer::NoError;
  if (!loaded && !failed) return false;
  std::function<void(bool)> done = std::move(openDone_);
  // Deleted later: this runs inside one of its connections.
  opening_->deleteLater();
  opening_ = nullptr;
  if (loaded) {
    path_ = openingPath_;
  } else {
    error_ = player_->errorString().toStdString();
    if (error_.empty()) error_ = "the media did not load";
    Close();
  }
  openingPath_.clear();
  if (done) done(loaded);
  return true;
}

// The player goes with its file: an emptied source keeps the backend's
// pipeline, its decoders and buffers, and each new song would add to them.
void QtMediaPlayer::Close() {
  // A waiting open is cancelled: its callback never runs.
  if (opening_) {
    opening_->deleteLater();
    opening_ = nullptr;
  }
  openDone_ = nullptr;
  openingPath_.clear();
  if (player_) {
    player_->stop();
    player_->setSource(QUrl());
    player_->setVideoOutput(nullptr);
    delete player_;
    delete audio_;
    player_ = nullptr;
    audio_ = nullptr;
  }
  path_.clear();
  endReached_ = false;
}

namespace {
// The widget draws the picture in a window of its own, which sets up its GPU
// drawing at its first update and hands it to the video sink; a sink already
// attached to media then rebuilds its end of the pipeline. That first update
// came when the window was first shown, after a play started in the
// program's first second, and the sink rebuilt under the playing media showed
// no frame. An update now sets the drawing up before any media is attached (a
// hidden window draws nothing).
void PrepareDrawing(const QWindowList& before) {
  for (QWindow* w : QGuiApplication::allWindows()) {
    // The embedded window: new, and inside the widget's new holder window.
    if (before.contains(w) || !w->parent() || before.contains(w->parent())) continue;
    QEvent update(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(w, &update);
  }
}
}  // namespace

QVideoWidget* QtMediaPlayer::VideoWidget(QWidget* parent) {
  if (!widget_) {
    const QWindowList before = QGuiApplication::allWindows();
    widget_ = new QVideoWidget(parent);
    widget_->setStyleSheet("background: black");
    PrepareDrawing(before);
    if (player_) player_->setVideoOutput(widget_);
  }
  return widget_;
}

int QtMediaPlayer::VideoWidth() const {
  return widget_ && widget_->videoSink() ? widget_->videoSink()->videoSize().width() : 0;
}
int QtMediaPlayer::VideoHeight() const {
  return widget_ && widget_->videoSink() ? widget_->videoSink()->videoSize().height() : 0;
}

int64_t QtMediaPlayer::LengthMs() const { return player_ && HasFile() ? player_->duration() : 0; }
int64_t QtMediaPlayer::PositionMs() const { return player_ && HasFile() ? player_->position() : 0; }
void QtMediaPlayer::SetPositionMs(int64_t ms) {
  if (player_ && HasFile()) player_->setPosition(ms);
}
void QtMediaPlayer::SetRate(double rate) {
  if (player_) player_->setPlaybackRate(rate);
}
void QtMediaPlayer::Play() {
  if (player_ && HasFile()) {
    endReached_ = false;
    player_->play();
  }
}
void QtMediaPlayer::Stop() {
  if (player_) player_->pause();
}
bool QtMediaPlayer::Playing() const {
  return player_ && player_->playbackState() == QMediaPlayer::PlayingState;
}

// The module's entry points (platform/media/MediaPlayer.cpp looks them up).
extern "C" Q_DECL_EXPORT bool KeyfolioMediaVideoAvailable() { return QtMediaPlayer::VideoAvailable(); }
extern "C" Q_DECL_EXPORT MediaPlayerImpl* KeyfolioMediaMakePlayer(QObject* owner) {
  return new QtMediaPlayer(owner);
}
