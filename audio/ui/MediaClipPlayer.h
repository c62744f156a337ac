// The clip window's player for sound and video files: the shared media
// player (platform/media/MediaPlayer) behind the ClipPlayer calls.
//
// Window thread only.
#pragma once
#include "audio/ui/ClipPlayer.h"
#include "platform/media/MediaPlayer.h"

class MediaClipPlayer : public ClipPlayer {
public:
  bool Open(const std::string& path) override { return player_.Open(path); }
  std::string LastError() const override { return player_.LastError(); }
  QWidget* VideoWidget(QWidget* parent) override;
  int VideoWidth() const override { return player_.VideoWidth(); }
  int VideoHeight() const override { return player_.VideoHeight(); }
  int64_t LengthMs() const override { return player_.LengthMs(); }
  int64_t PositionMs() const override { return player_.PositionMs(); }
  void SetPositionMs(int64_t ms) override { player_.SetPositionMs(ms); }
  void Play() override { player_.Play(); }
  void Stop() override { player_.Stop(); }
  bool Playing() const override { return player_.Playing(); }
  bool EndReached() const override { return player_.EndReached(); }

private:
  MediaPlayer player_;
};

// The program's players: ".MID"/".MIDI" on a MidiClipPlayer, every other
// clip on the media player. The main window installs it at start-up:
// SetClipPlayerFactory(MakeDefaultClipPlayer).
std::unique_ptr<ClipPlayer> MakeDefaultClipPlayer(const std::string& upperExtension);
