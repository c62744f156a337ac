// A video (or other media) player over Qt Multimedia: a file, its picture in
// a video widget, the position in milliseconds, the rate, start and stop.
// The main window plays song videos through it; the clip window shares it.
// Qt Multimedia is loaded (MediaPlayerImpl.h) at the first call that needs
// it: VideoAvailable(), an open, or the video widget.
//
// Window thread only. Every call is safe on a player with no file.
#pragma once
#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class MediaPlayerImpl;
class QVideoWidget;
class QWidget;

class MediaPlayer : public QObject {
  Q_OBJECT
public:
  explicit MediaPlayer(QObject* parent = nullptr);
  ~MediaPlayer() override;

  // True when this system can play video at all (a Qt Multimedia back end
  // with video decoding is present).
  static bool VideoAvailable();

  // Opens the file; false when it cannot be opened (the error text is kept).
  // Waits at most `timeoutMs` for the media to load, pumping events.
  bool Open(const std::string& path, int timeoutMs = 3000);
  // Starts opening the file and returns at once; `done` runs once, from the
  // event loop, when the media has loaded (true) or failed or taken longer
  // than `timeoutMs` (false, the error text kept). A Close() or another open
  // before then cancels it: `done` does not run.
  void OpenAsync(const std::string& path, std::function<void(bool ok)> done, int timeoutMs = 3000);
  // An OpenAsync waits for its media.
  bool Opening() const;
  void Close();
  bool HasFile() const;
  const std::string& LastError() const;

  // The widget that shows the picture (created on first use, owned by `parent`).
  QVideoWidget* VideoWidget(QWidget* parent);
  // The source picture's size in pixels (0 x 0 without video).
  int VideoWidth() const;
  int VideoHeight() const;

  int64_t LengthMs() const;
  int64_t PositionMs() const;
  void SetPositionMs(int64_t ms);
  void SetRate(double rate);
  void Play();
  void Stop();
  bool Playing() const;
  // True once the media has played to its end by itself.
  bool EndReached() const;

private:
  // The player in the module, made at the first call that needs one; null
  // while none was needed, or when the module could not be loaded.
  MediaPlayerImpl* Impl();

  std::unique_ptr<MediaPlayerImpl> impl_;
  std::string error_;  // why the module could not be loaded
  // An OpenAsync without the module: fails from the event loop.
  QObject* failing_ = nullptr;
};
