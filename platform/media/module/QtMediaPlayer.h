// MediaPlayer's side in the Qt Multimedia module (see MediaPlayerImpl.h);
// what each call does is told in platform/media/MediaPlayer.h.
#pragma once
#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/media/MediaPlayerImpl.h"

class QMediaPlayer;
class QAudioOutput;
class QVideoWidget;
class QWidget;

class QtMediaPlayer : public QObject, public MediaPlayerImpl {
  Q_OBJECT
public:
  // What it makes hangs under `owner` (see MediaPlayerImpl.h), which outlives it.
  explicit QtMediaPlayer(QObject* owner) : owner_(owner) {}
  ~QtMediaPlayer() override;

  // True when this system can play video at all (a Qt Multimedia back end
  // with video decoding is present).
  static bool VideoAvailable();

  // Opens the file; false when it cannot be opened (the error text is kept).
  // Waits at most `timeoutMs` for the media to load, pumping events.
  bool Open(const std::string& path, int timeoutMs) override;
  // Starts opening the file and returns at once; `done` runs once, from the
  // event loop, when the media has loaded (true) or failed or taken longer
  // than `timeoutMs` (false, the error text kept). A Close() or another open
  // before then cancels it: `done` does not run.
  void OpenAsync(const std::string& path, std::function<void(bool ok)> done, int timeoutMs) override;
  // An OpenAsync waits for its media.
  bool Opening() const override { return opening_ != nullptr; }
  void Close() override;
  bool HasFile() const override { return !path_.empty(); }
  const std::string& LastError() const override { return error_; }

  // The widget that shows the picture (created on first use, owned by `parent`).
  QVideoWidget* VideoWidget(QWidget* parent) override;
  // The source picture's size in pixels (0 x 0 without video).
  int VideoWidth() const override;
  int VideoHeight() const override;

  int64_t LengthMs() const override;
  int64_t PositionMs() const override;
  void SetPositionMs(int64_t ms) override;
  void SetRate(double rate) override;
  void Play() override;
  void Stop() override;
  bool Playing() const override;
  // True once the media has played to its end by itself.
  bool EndReached() const override { return endReached_; }

private:
  void MakePlayer();
  void StartOpen(const std::string& path);
  // Ends a waiting OpenAsync by the media's status: true when it settled.
  bool SettleOpen();

  QObject* owner_;
  QMediaPlayer* player_ = nullptr;
  QAudioOutput* audio_ = nullptr;
  QVideoWidget* widget_ = nullptr;
  std::string path_;
  std::string error_;
  bool endReached_ = false;
  // The waiting OpenAsync: its file, its callback and its time-out.
  std::string openingPath_;
  std::function<void(bool)> openDone_;
  QObject* opening_ = nullptr;  // owns the open's connections and timer
};
