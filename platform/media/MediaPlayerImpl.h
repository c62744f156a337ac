// The player over Qt Multimedia as MediaPlayer reaches it: the module
// (module/QtMediaPlayer.cpp) is a library of its own, loaded at the first
// player that needs it, so that a start with no video binds none of Qt
// Multimedia and its sound and codec libraries. MediaPlayer's calls one for
// one; the module and the program are built together.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

class QObject;
class QVideoWidget;
class QWidget;

class MediaPlayerImpl {
public:
  virtual ~MediaPlayerImpl() = default;
  virtual bool Open(const std::string& path, int timeoutMs) = 0;
  virtual void OpenAsync(const std::string& path, std::function<void(bool ok)> done, int timeoutMs) = 0;
  virtual bool Opening() const = 0;
  virtual void Close() = 0;
  virtual bool HasFile() const = 0;
  virtual const std::string& LastError() const = 0;
  virtual QVideoWidget* VideoWidget(QWidget* parent) = 0;
  virtual int VideoWidth() const = 0;
  virtual int VideoHeight() const = 0;
  virtual int64_t LengthMs() const = 0;
  virtual int64_t PositionMs() const = 0;
  virtual void SetPositionMs(int64_t ms) = 0;
  virtual void SetRate(double rate) = 0;
  virtual void Play() = 0;
  virtual void Stop() = 0;
  virtual bool Playing() const = 0;
  virtual bool EndReached() const = 0;
};

// The module's entry points, by these names. The player made hangs what it
// makes (the Qt player, its sound output, an open's helpers) under `owner`,
// the MediaPlayer, so that they stand in its object tree as before.
using MediaVideoAvailableFunction = bool (*)();
using MediaMakePlayerFunction = MediaPlayerImpl* (*)(QObject* owner);
inline constexpr const char* kMediaVideoAvailableName = "KeyfolioMediaVideoAvailable";
inline constexpr const char* kMediaMakePlayerName = "KeyfolioMediaMakePlayer";
