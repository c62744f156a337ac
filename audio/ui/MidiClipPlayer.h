// The clip window's player for ".MID" clips: a FluidSynth synthesizer and
// MIDI file player of its own (the built-in synthesizer's SoundFont), added
// to the shared audio output's mixer while open. The loaded song and the MIDI
// engine are not touched.
//
// The player advances with the frames rendered (FluidSynth's sample timing),
// so position and length are exact in stream time: the length is found once
// at Open by running the file through a silent synthesizer (no SoundFont, so
// no voices: it takes milliseconds).
//
// Threads: Open/Play/Stop/SetPositionMs/Position on the window thread;
// Render on the audio thread (FluidSynth's thread-safe API between them).
#pragma once
#include <atomic>
#include <string>

#include "audio/ui/ClipPlayer.h"
#include "platform/audio/AudioSource.h"

class AudioOutput;
typedef struct _fluid_hashtable_t fluid_settings_t;
typedef struct _fluid_synth_t fluid_synth_t;
typedef struct _fluid_player_t fluid_player_t;

class MidiClipPlayer : public ClipPlayer, public AudioSource {
public:
  // Plays into `output` (borrowed; must outlive the player).
  explicit MidiClipPlayer(AudioOutput& output);
  ~MidiClipPlayer() override;

  bool Open(const std::string& path) override;
  std::string LastError() const override { return error_; }
  QWidget* VideoWidget(QWidget*) override { return nullptr; }
  int VideoWidth() const override { return 0; }
  int VideoHeight() const override { return 0; }
  int64_t LengthMs() const override { return lengthMs_; }
  int64_t PositionMs() const override;
  void SetPositionMs(int64_t ms) override;
  void Play() override;
  void Stop() override;
  bool Playing() const override { return playing_.load(std::memory_order_acquire); }
  bool EndReached() const override { return ended_.load(std::memory_order_acquire); }

  void Render(float* out, int frames, int64_t firstFrame) override;

private:
  void Close();
  // Holds the output awake while the clip plays (any thread).
  void HoldStream(bool on);

  AudioOutput& output_;
  std::string path_, error_;
  fluid_settings_t* settings_ = nullptr;
  fluid_synth_t* synth_ = nullptr;
  fluid_player_t* player_ = nullptr;
  bool inMixer_ = false;
  int64_t lengthMs_ = 0;
  int totalTicks_ = 0;
  std::atomic<int64_t> frames_{0};  // rendered since the start of the file
  std::atomic<bool> playing_{false}, ended_{false};
  std::atomic<bool> awake_{false};  // the output is held awake by this clip
};
