/*
 * Turns tempo, key, mute and solo input into playback settings. The parsing and stepping functions
 * only calculate; the functions that act on a click or an entry hand their change to
 * RunWithRestart as a callback, while ResetTemporarySettings makes its changes directly. Solo
 * holds working copies of the volumes in audio_ and parts_ and leaves the stored ones in
 * AudioTrackLevels and TrackSettings as they are, so Release can go back to them. A click on a
 * mute button ends a solo first.
 */
#include "mainwindow/PlaybackControls.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "audio/MixDown.h"
#include "audio/Pitch.h"
#include "content/BarArray.h"
#include "content/ContentDefinition.h"
#include "mainwindow/LoopPoints.h"
#include "mainwindow/ProgramEnvironment.h"
#include "mainwindow/TransportCommands.h"
#include "platform/engine/EngineBlocks.h"
#include "shared/SettingsBinary.h"
#include "shared/MessageBox.h"
#include "shared/SettingsKeys.h"
#include "shared/StringTable.h"
#include "song/Rounding.h"
#include "song/Transport.h"

SoloState Solo;

namespace {

constexpr int kPercussionChannel = 10;
constexpr int kAudioTracks = 4;

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

int Parts() { return std::clamp<int>(PartCount, 0, kPartCount); }

void SendPartVolume(int part, uint8_t volume) {
  uint8_t channel = TrackSettings.PartChannel[size_t(part)];
  // A MIDI control change: channels are stored from 1 but sent from 0, so channel 10 gives 0xB9,
  // and a stored 0 is sent as channel 1. Controller 7 is the channel volume.
  uint8_t status = uint8_t(0xB0 | (std::max<int>(channel, 1) - 1));
  SendTrackEvent(part, status, 7, volume, 3);
}

// Strength is how far the other tracks are lowered: 75 turns a level of 80 into 20, and 100
// silences it.
uint8_t Scale(int strength, int level) {
  return uint8_t(std::clamp<int64_t>(RoundEven(static_cast<long double>(100 - strength) / 100 * level), 0, 127));
}

// Major keys by pitch class, then minor keys, as indexes of the key list.
constexpr int kMajorKeys[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
// Several key indexes share a pitch class, and this table picks the one shown: indexes 19 and 30
// both have pitch 1, and 30 is used.
constexpr int kMinorKeys[12] = {18, 30, 20, 21, 22, 23, 32, 25, 33, 27, 28, 29};
// Pitch class of each key index 1..33 (0 unused).
constexpr int kKeyPitch[34] = {0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 1, 3, 6, 8, 10,
                               0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 1, 3, 6, 8};

}  // namespace

// ---- tempo ----

std::optional<double> TempoRatioFromText(std::string_view text, int32_t songTempo) {
  text = Trim(text);
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be a number: 120x leaves a rest and is refused, as is a value too large
  // for int.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (value < kTempoBoxMin || value > kTempoBoxMax || songTempo <= 0) return std::nullopt;
  // A ratio out of range is held, not refused, so the tempo that results can differ from the one
  // typed.
  return std::clamp(double(value) / double(songTempo), 0.5, 2.0);
}

int ShownTempo(int32_t songTempo, double ratio) {
  return int(RoundEven(static_cast<long double>(songTempo) * ratio));
}

std::optional<int> TempoMenuStep(int value, bool up) {
  int next = value + (up ? 5 : -5);
  if (next < kTempoBoxMin || next > kTempoBoxMax) return std::nullopt;
  return next;
}

bool CommitTempoText(TransportHost& host, std::string_view text, int32_t songTempo) {
  std::optional<double> ratio = TempoRatioFromText(text, songTempo);
  if (!ratio) return false;
  RunWithRestart(host, false, true, [&] {
    PlaybackRatio = *ratio;
    // A fixed-point copy of the ratio with 16384 for 1.0: 0.75 gives 12288.
    PlaybackStep = uint16_t(std::clamp(std::trunc(PlaybackRatio * 16384.0), 0.0, 65535.0));
    // MIDI alone changes its tempo without its pitch: the transposition the
    // key box shows stays as it was, the cents (not heard in MIDI) go.
    if (PlayMediaType == 1) {
      PitchCents = 0;
      host.ShowPitchSetting();
      return;
    }
    PitchSettingFromRatio();
    SemitoneShift = PitchSemitones;
    ApplyPartTranspositions(SemitoneShift);
    host.ShowPitchSetting();
  });
  return true;
}

// ---- transposition ----

int TransposeSpinStep(int value, bool up) {
  int v = value + (up ? 1 : -1);
  if (v > kTransposeMax) return kTransposeMin;
  if (v < kTransposeMin) return kTransposeMax;
  return v;
}

int TransposeMenuStep(int value, bool up) {
  return std::clamp(value + (up ? 1 : -1), kTransposeMin, kTransposeMax);
}

std::string TranspositionText(int semitones, int songKeyIndex) {
  if (songKeyIndex < 1 || songKeyIndex > kSongKeyCount) return std::to_string(semitones);
  // Key index 4 has pitch 3; five semitones down is -2, which ModPositive brings to 10, and the
  // major table gives index 11.
  int pc = ModPositive(kKeyPitch[songKeyIndex] + semitones, 12);
  int index = songKeyIndex >= 18 ? kMinorKeys[pc] : kMajorKeys[pc];
  return std::string(SongKeyName(index));
}

void ApplyPartTranspositions(int shift) {
  if (!TrackVars) return;
  for (int p = 1; p <= Parts(); ++p) {
    // On the percussion channel a note number selects an instrument, so a shift would change the
    // drums, not the key.
    if (TrackSettings.PartChannel[size_t(p)] == kPercussionChannel) continue;
    // Starts from the stored transposition each time, so calls do not add up: a part at 2 goes to
    // 5 with shift 3 and back to 2 with shift 0.
    int value = TrackSettings.PartTranspose[size_t(p)] + shift;
    TrackVars->TrackTranspose[size_t(p)] = int8_t(std::clamp(value, -127, 127));
  }
}

void CommitTransposition(TransportHost& host, int semitones) {
  semitones = std::clamp(semitones, kTransposeMin, kTransposeMax);
  RunWithRestart(host, false, true, [&] {
    PitchSemitones = int16_t(semitones);
    if (PlayMediaType != 1) ApplyPitchSetting();
    SemitoneShift = PitchSemitones;
    ApplyPartTranspositions(SemitoneShift);
    host.ShowPitchSetting();
  });
}

// ---- media type and half speed ----

int ToggleAudioMidiIndex(int index) { return index == 3 ? 1 : 3; }

// Cycles 0, 1, 2, 3, 0; a negative index counts as 0 and gives 1.
int TogglePlaybackModeIndex(int index) { return index >= 3 ? 0 : std::max(index, 0) + 1; }

void SetHalfSpeed(TransportHost& host, bool on) {
  RunWithRestart(host, false, true, [on] {
    PitchOctaves = on ? -1 : 0;
    ApplyPitchSetting();
  });
}

// ---- solo ----

int EffectiveSoloStrength() {
  return UserSettings.MuteOtherTracksDuringSolo ? 100 : std::clamp<int>(UserSettings.SoloStrength, 0, 100);
}

void SoloState::Solo(int track, int strength) {
  // An earlier solo is undone first, so its switch or its lowered volumes do not carry into this
  // one.
  if (soloedTrack_ != 0) Release();
  track = std::clamp(track, 1, kPartCount);
  strength = std::clamp(strength, 0, 100);
  for (int a = 1; a <= kAudioTracks; ++a) audio_[size_t(a)] = AudioTrackLevels.Volume[size_t(a)];
  for (int p = 1; p <= kPartCount; ++p) parts_[size_t(p)] = TrackSettings.PartVolume[size_t(p)];
  if (strength >= 100) {
    if (Switches) Switches->SoloSwitch = 1;
    scaled_ = false;
  } else {
    if (Switches) Switches->SoloSwitch = 0;
    scaled_ = true;
    if (track <= kAudioTracks) {
      // The others are scaled from the soloed track's level, not from their own. With strength 75,
      // a soloed audio track at 50 is raised to 80 and the others go to 20; a soloed part is
      // raised to at least 100, which puts the others at 25.
      uint8_t level = audio_[size_t(track)] < 60 ? 80 : audio_[size_t(track)];
      for (int a = 1; a <= kAudioTracks; ++a) audio_[size_t(a)] = a == track ? level : Scale(strength, level);
    }
    uint8_t volume = std::max<uint8_t>(parts_[size_t(track)], 100);
    for (int p = 1; p <= kPartCount; ++p) parts_[size_t(p)] = p == track ? volume : Scale(strength, volume);
    for (int p = 1; p <= Parts(); ++p) SendPartVolume(p, parts_[size_t(p)]);
    SetSoloAudioLevels(audio_);
  }
  // The soloed track is also unmuted, and stays so after Release.
  if (TrackVars) TrackVars->TrackMode[size_t(track)] = 2;
  TrackSettings.PartMute[size_t(track)] = 0;
  SyncAudioTrackMutes();
  soloedTrack_ = track;
}

void SoloState::Release() {
  if (soloedTrack_ == 0) return;
  for (int a = 1; a <= kAudioTracks; ++a) audio_[size_t(a)] = AudioTrackLevels.Volume[size_t(a)];
  for (int p = 1; p <= kPartCount; ++p) parts_[size_t(p)] = TrackSettings.PartVolume[size_t(p)];
  // scaled_ tells which way the solo was done, so it is read before it is cleared. parts_ already
  // holds the stored volumes again here, and sending them undoes the lowering.
  if (scaled_) {
    for (int p = 1; p <= Parts(); ++p) SendPartVolume(p, parts_[size_t(p)]);
  } else if (Switches) {
    Switches->SoloSwitch = 0;
  }
  scaled_ = false;
  soloedTrack_ = 0;
  ClearSoloAudioLevels();
}

std::array<uint8_t, 5> SoloState::AudioLevels() const {
  // Only a partial solo has levels of its own; with a full one or none the stored volumes hold.
  // Entry 0 stays 0 there, as tracks count from 1.
  if (scaled_) return audio_;
  std::array<uint8_t, 5> saved{};
  for (int a = 1; a <= kAudioTracks; ++a) saved[size_t(a)] = AudioTrackLevels.Volume[size_t(a)];
  return saved;
}

std::array<uint8_t, 11> SoloState::PartLevels() const {
  if (scaled_) return parts_;
  std::array<uint8_t, 11> saved{};
  for (int p = 1; p <= kPartCount; ++p) saved[size_t(p)] = TrackSettings.PartVolume[size_t(p)];
  return saved;
}

void SoloState::MoveTo(int track, int strength) {
  if (soloedTrack_ == 0) return;
  Release();
  Solo(track, strength);
}

void MuteButtonClick(TransportHost& host, int track, bool down, bool mediaOnly) {
  if (mediaOnly) ShowMessageOk(LoadStringById(kStrCannotMuteMedia));
  if (track < 1 || track > kPartCount) return;
  RunWithRestart(host, false, true, [&] {
    Solo.Release();
    if (TrackVars) TrackVars->TrackMode[size_t(track)] = down ? 1 : 2;
    TrackSettings.PartMute[size_t(track)] = down ? 1 : 0;
    SyncAudioTrackMutes();
  });
}

void SoloButtonClick(TransportHost& host, int track, bool down, bool mediaOnly) {
  if (mediaOnly) ShowMessageOk(LoadStringById(kStrSoloNotForMedia));
  if (track < 1 || track > kPartCount) return;
  RunWithRestart(host, false, true, [&] {
    if (down) Solo.Solo(track, EffectiveSoloStrength());
    else Solo.Release();
  });
}

// ---- temporary settings ----

void ResetTemporarySettings(TransportHost& host, uint8_t& temporarySettingsActive) {
  temporarySettingsActive = 0;
  PlaybackRatio = 1.0;
  PlaybackStep = 16384;
  PitchSettingFromRatio();
  // As in CommitTempoText, media type 1 keeps its transposition when the tempo changes.
  if (PlayMediaType != 1) {
    SemitoneShift = PitchSemitones;
    ApplyPartTranspositions(SemitoneShift);
    host.ShowPitchSetting();
  }
  // The button is raised before LoopButtonClick runs, so that the click is handled with the button
  // up.
  host.SetLoopButtonDown(false);
  if (BarCount <= 0) {
    LoopEnabled = 0;  // nothing to loop over: no message on a stop
    Loop.rememberedType = -1;
    return;
  }
  TransportCommands{host}.LoopButtonClick();
}
