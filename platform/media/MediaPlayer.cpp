#include "platform/media/MediaPlayer.h"

#include <QAudioOutput>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMediaFormat>
#include <QMediaPlayer>
#include <QUrl>
#include <QVideoSink>
#include <QVideoWidget>

MediaPlayer::MediaPlayer(QObject* parent) : QObject(parent) {}

MediaPlayer::~MediaPlayer() { Close(); }

bool MediaPlayer::VideoAvailable() {
  QMediaFormat format;
  return !format.supportedVideoCodecs(QMediaFormat::Decode).isEmpty();
}

bool MediaPlayer::Open(const std::string& path, int timeoutMs) {
  Close();
  error_.clear();
  endReached_ = false;
  if (!player_) {
    player_ = new QMediaPlayer(this);
    audio_ = new QAudioOutput(this);
    player_->setAudioOutput(audio_);
    connect(player_, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus s) {
      if (s == QMediaPlayer::EndOfMedia) endReached_ = true;
    });
  }
  if (widget_) player_->setVideoOutput(widget_);
  player_->setSource(QUrl::fromLocalFile(QString::fromStdString(path)));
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

// The player goes with its file: an emptied source keeps the backend's
// pipeline, its decoders and buffers, and each new song would add to them.
void MediaPlayer::Close() {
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

QVideoWidget* MediaPlayer::VideoWidget(QWidget* parent) {
  if (!widget_) {
    widget_ = new QVideoWidget(parent);
    widget_->setStyleSheet("background: black");
    if (player_) player_->setVideoOutput(widget_);
  }
  return widget_;
}

int MediaPlayer::VideoWidth() const {
  return widget_ && widget_->videoSink() ? widget_->videoSink()->videoSize().width() : 0;
}
int MediaPlayer::VideoHeight() const {
  return widget_ && widget_->videoSink() ? widget_->videoSink()->videoSize().height() : 0;
}

int64_t MediaPlayer::LengthMs() const { return player_ && HasFile() ? player_->duration() : 0; }
int64_t MediaPlayer::PositionMs() const { return player_ && HasFile() ? player_->position() : 0; }
void MediaPlayer::SetPositionMs(int64_t ms) {
  if (player_ && HasFile()) player_->setPosition(ms);
}
void MediaPlayer::SetRate(double rate) {
  if (player_) player_->setPlaybackRate(rate);
}
void MediaPlayer::Play() {
  if (player_ && HasFile()) {
    endReached_ = false;
    player_->play();
  }
}
void MediaPlayer::Stop() {
  if (player_) player_->pause();
}
bool MediaPlayer::Playing() const {
  return player_ && player_->playbackState() == QMediaPlayer::PlayingState;
}
