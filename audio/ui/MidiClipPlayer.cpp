#include "audio/ui/MidiClipPlayer.h"

#include <fluidsynth.h>

#include <algorithm>
#include <vector>

#include "platform/audio/AudioOutput.h"
#include "platform/engine/SynthPort.h"

namespace {
constexpr int kRate = 44100, kBlock = 64;
// A clip longer than this is cut when its length is found (and shown so).
constexpr int64_t kMaxFrames = int64_t(kRate) * 60 * 60 * 3;

fluid_settings_t* NewSettings() {
  fluid_settings_t* s = new_fluid_settings();
  if (!s) return nullptr;
  fluid_settings_setnum(s, "synth.sample-rate", kRate);
  fluid_settings_setint(s, "synth.cpu-cores", 1);
  fluid_settings_setstr(s, "player.timing-source", "sample");
  fluid_settings_setint(s, "player.reset-synth", 1);
  return s;
}

// Frames the file plays for, on a synthesizer without sounds; -1 when it
// does not load.
int64_t MeasureFrames(const std::string& path, int* totalTicks) {
  fluid_settings_t* s = NewSettings();
  fluid_synth_t* synth = s ? new_fluid_synth(s) : nullptr;
  fluid_player_t* player = synth ? new_fluid_player(synth) : nullptr;
  int64_t frames = -1;
  if (player && fluid_player_add(player, path.c_str()) == FLUID_OK && fluid_player_play(player) == FLUID_OK) {
    std::vector<float> l(kBlock), r(kBlock);
    // The player runs on for a while after the last event (to let notes
    // ring): the clip ends where the last tick is reached.
    int64_t rendered = 0;
    while (fluid_player_get_status(player) == FLUID_PLAYER_PLAYING && rendered < kMaxFrames) {
      fluid_synth_write_float(synth, kBlock, l.data(), 0, 1, r.data(), 0, 1);
      rendered += kBlock;
      if (fluid_player_get_current_tick(player) >= fluid_player_get_total_ticks(player)) {
        frames = rendered;
        break;
      }
    }
    if (frames < 0 && rendered >= kMaxFrames) frames = rendered;
    if (totalTicks) *totalTicks = fluid_player_get_total_ticks(player);
    // A file whose tracks hold no events (or that broke off before any) has nothing to play.
    if (fluid_player_get_total_ticks(player) <= 0) frames = -1;
  }
  if (player) delete_fluid_player(player);
  if (synth) delete_fluid_synth(synth);
  if (s) delete_fluid_settings(s);
  return frames;
}
}  // namespace

MidiClipPlayer::MidiClipPlayer(AudioOutput& output) : output_(output) {}

MidiClipPlayer::~MidiClipPlayer() { Close(); }

void MidiClipPlayer::Close() {
  if (inMixer_) output_.Mixer().RemoveSource(this);
  inMixer_ = false;
  HoldStream(false);
  if (player_) delete_fluid_player(player_);
  if (synth_) delete_fluid_synth(synth_);
  if (settings_) delete_fluid_settings(settings_);
  player_ = nullptr;
  synth_ = nullptr;
  settings_ = nullptr;
  playing_ = false;
}

bool MidiClipPlayer::Open(const std::string& path) {
  Close();
  path_ = path;
  if (!fluid_is_midifile(path.c_str())) {
    error_ = "Not a MIDI file.";
    return false;
  }
  const int64_t frames = MeasureFrames(path, &totalTicks_);
  if (frames <= 0) {
    error_ = "The MIDI file cannot be read.";
    return false;
  }
  lengthMs_ = frames * 1000 / kRate;
  settings_ = NewSettings();
  synth_ = settings_ ? new_fluid_synth(settings_) : nullptr;
  if (synth_) fluid_synth_set_gain(synth_, float(SynthGain()));
  if (!synth_ || fluid_synth_sfload(synth_, SynthSoundFont().c_str(), 1) == FLUID_FAILED) {
    error_ = "The SoundFont " + SynthSoundFont() + " cannot be loaded.";
    Close();
    return false;
  }
  player_ = new_fluid_player(synth_);
  if (!player_ || fluid_player_add(player_, path.c_str()) != FLUID_OK) {
    error_ = "The MIDI file cannot be read.";
    Close();
    return false;
  }
  output_.EnsureOpen();
  inMixer_ = output_.Mixer().AddSource(this);
  if (!inMixer_) {
    error_ = "The sound output has no room for another player.";
    Close();
    return false;
  }
  frames_ = 0;
  ended_ = false;
  return true;
}

int64_t MidiClipPlayer::PositionMs() const {
  return std::min(lengthMs_, frames_.load(std::memory_order_acquire) * 1000 / kRate);
}

void MidiClipPlayer::SetPositionMs(int64_t ms) {
  if (!player_ || lengthMs_ <= 0) return;
  ms = std::clamp<int64_t>(ms, 0, lengthMs_);
  // Ticks in proportion: exact for one tempo, close with tempo changes.
  fluid_player_seek(player_, int(int64_t(totalTicks_) * ms / lengthMs_));
  frames_ = ms * kRate / 1000;
}

void MidiClipPlayer::Play() {
  if (!player_) return;
  if (ended_) {
    // A finished player starts again from the top.
    fluid_player_stop(player_);
    fluid_player_seek(player_, 0);
    frames_ = 0;
  }
  ended_ = false;
  fluid_player_play(player_);
  playing_ = true;
  // A stream that stopped on silence starts again, and stays on while the
  // clip plays: its synthesizer only moves on as the stream renders.
  HoldStream(true);
}

void MidiClipPlayer::HoldStream(bool on) {
  if (awake_.exchange(on, std::memory_order_acq_rel) != on) output_.Mixer().HoldAwake(on);
}

void MidiClipPlayer::Stop() {
  if (!player_) return;
  fluid_player_stop(player_);
  playing_ = false;
  if (synth_) fluid_synth_all_notes_off(synth_, -1);
  HoldStream(false);
}

void MidiClipPlayer::Render(float* out, int frames, int64_t) {
  if (!synth_ || frames <= 0) return;
  float l[kBlock], r[kBlock];
  const bool playing = playing_.load(std::memory_order_acquire);
  // A paused clip whose notes have died away adds nothing: skip the synthesizer.
  if (!playing && fluid_synth_get_active_voice_count(synth_) == 0) return;
  for (int done = 0; done < frames; done += kBlock) {
    const int n = std::min(kBlock, frames - done);
    fluid_synth_write_float(synth_, n, l, 0, 1, r, 0, 1);
    for (int i = 0; i < n; ++i) {
      out[2 * (done + i)] += l[i];
      out[2 * (done + i) + 1] += r[i];
    }
    if (playing) frames_.fetch_add(n, std::memory_order_acq_rel);
  }
  if (playing && player_ && fluid_player_get_status(player_) == FLUID_PLAYER_DONE) {
    playing_ = false;
    ended_ = true;
    HoldStream(false);
  }
}
