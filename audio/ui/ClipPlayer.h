// What the clip window needs of a media player: a file opened, its length
// and position in milliseconds, play and stop, and for pictures the source
// size and a widget that shows them.
//
// The clip window gets its player from the factory installed here, by the
// clip's upper-case extension, so that the program plays sound and video
// clips on the shared media player (platform/media) and ".MID" clips on a
// synthesizer of their own (never through the loaded song), and tests use a
// player of their own. With no factory, or none for the extension, the clip
// is refused with a message.
//
// Window thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QWidget;

class ClipPlayer {
public:
  virtual ~ClipPlayer() = default;
  // False with LastError set when the file cannot be played.
  virtual bool Open(const std::string& path) = 0;
  virtual std::string LastError() const = 0;
  // The picture's widget, owned by `parent`; nullptr for sound.
  virtual QWidget* VideoWidget(QWidget* parent) = 0;
  virtual int VideoWidth() const = 0;
  virtual int VideoHeight() const = 0;
  virtual int64_t LengthMs() const = 0;
  virtual int64_t PositionMs() const = 0;
  virtual void SetPositionMs(int64_t ms) = 0;
  virtual void Play() = 0;
  virtual void Stop() = 0;
  virtual bool Playing() const = 0;
  // True once the clip has played to its end by itself.
  virtual bool EndReached() const = 0;
};

using ClipPlayerFactory = std::function<std::unique_ptr<ClipPlayer>(const std::string& upperExtension)>;
// Returns the factory replaced.
ClipPlayerFactory SetClipPlayerFactory(ClipPlayerFactory factory);
std::unique_ptr<ClipPlayer> MakeClipPlayer(const std::string& upperExtension);
// The players this folder has: ".MID" and ".MIDI" on a MidiClipPlayer of the
// shared audio output; nullptr for the rest (sound and video files go to the
// shared media player, which the main window adds).
std::unique_ptr<ClipPlayer> MakeMidiClipPlayer(const std::string& upperExtension);
