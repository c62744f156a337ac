// The tool bar's playback-setting controls as plain code: the tempo box, the
// transposition box and its spin buttons, the solo levels and the undoing of
// temporary settings.
//
// Pitch and speed come from audio/Pitch.h (PlaybackRatio, PitchSemitones,
// PitchCents); SemitoneShift (mainwindow/ProgramEnvironment.h) is what the
// MIDI parts are moved by. Part volumes and audio track levels that the user
// saved (TrackSettings, AudioTrackLevels) are never written here: a solo
// below full strength sends its own levels and sends the saved ones back
// when it ends. Window thread only.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class TransportHost;

inline constexpr int kTempoBoxMin = 8;
inline constexpr int kTempoBoxMax = 500;
inline constexpr int kTransposeMin = -12;
inline constexpr int kTransposeMax = 12;

// ---- tempo box ----
// The playback ratio for a typed tempo on a song at `songTempo` bpm: the
// value must be a whole number 8..500 (else nothing, the tempo stays), the
// ratio is clamped to 0.5..2.0.
std::optional<double> TempoRatioFromText(std::string_view text, int32_t songTempo);
// What the tempo box shows: round(tempo x ratio).
int ShownTempo(int32_t songTempo, double ratio);
// The "Decrease/Increase Tempo By 5" entries: the box's new value, or
// nothing when it would leave 8..500.
std::optional<int> TempoMenuStep(int value, bool up);
// The tempo box's value committed (on edit end): the new ratio, the pitch
// setting derived from it and, unless MIDI plays alone, the parts moved by
// its semitones. Restart rule through `host`. False when the text was refused.
bool CommitTempoText(TransportHost& host, std::string_view text, int32_t songTempo);

// ---- transposition ----
// The spin buttons wrap (12 + 1 = -12); the menu entries stop at the ends.
int TransposeSpinStep(int value, bool up);
int TransposeMenuStep(int value, bool up);
// The box's text: the song's key (index 1..33 of the key list, 0 none) moved
// by the semitones, or the number.
std::string TranspositionText(int semitones, int songKeyIndex);
// Every part's engine transposition := its own from TrackSettings + shift;
// parts on channel 10 are left as they are.
void ApplyPartTranspositions(int shift);
// A new transposition value: applied (pitch setting, SemitoneShift, parts)
// before the song restarts, so no note ends at another pitch than it began.
void CommitTransposition(TransportHost& host, int semitones);

// ---- media type and half speed ----
// F4: "SMIDI" (3) goes to MIDI (1), anything else to "SMIDI". Shift+F4
// cycles 0, 1, 2, 3, 0. Only with two or more items in the box.
int ToggleAudioMidiIndex(int index);
int TogglePlaybackModeIndex(int index);
// Half speed on or off: one octave down through PitchOctaves (ratio 0.5 with
// no other shift), restart rule through `host`. Video songs play at half
// speed through the media player's playback rate (the window's business).
void SetHalfSpeed(TransportHost& host, bool on);

// ---- solo ----
// 100 when the other tracks are muted during a solo, else SoloStrength.
int EffectiveSoloStrength();

class SoloState {
public:
  // Solos part `track` (1..10) at strength `strength` (percent). At 100 the
  // engine plays only the current track (SoloSwitch); below, the other parts
  // get controller 7 at (100 - strength) % of the soloed part's level and
  // the other audio tracks likewise (AudioLevels()).
  void Solo(int track, int strength);
  // Ends the solo the way it was set up (whatever the strength is now): the
  // switch cleared, or every part's saved volume sent again and the audio
  // levels back to the saved ones.
  void Release();
  // The track box chose another track while soloed: the solo moves to it.
  void MoveTo(int track, int strength);

  int SoloedTrack() const { return soloedTrack_; }
  bool Scaled() const { return scaled_; }
  // The audio track levels (1..4) to play: the saved ones, or the solo's.
  std::array<uint8_t, 5> AudioLevels() const;
  // The volume each part (1..10) plays at: the saved ones, or the solo's.
  std::array<uint8_t, 11> PartLevels() const;

private:
  int soloedTrack_ = 0;
  bool scaled_ = false;
  std::array<uint8_t, 5> audio_{};
  std::array<uint8_t, 11> parts_{};
};
extern SoloState Solo;

inline constexpr uint16_t kStrCannotMuteMedia = 805;
inline constexpr uint16_t kStrSoloNotForMedia = 806;

// The Mute button for part `track` (1..10): a solo ends first; the engine's
// play flag (1 muted, 2 plays) and the part's saved mute flag follow the
// button; restart rule. `mediaOnly` (a video played with its video, or media
// without separate audio tracks) shows string 805 and goes on.
void MuteButtonClick(TransportHost& host, int track, bool down, bool mediaOnly);
// The Solo button: string 806 for media that cannot be soloed (goes on),
// then Solo or Release at EffectiveSoloStrength; restart rule.
void SoloButtonClick(TransportHost& host, int track, bool down, bool mediaOnly);

// ---- temporary settings ----
// Undoes a page button's tempo, transposition and loop: ratio 1.0 and the
// pitch derived from it, the parts moved back, the loop button up. The loop
// is switched off quietly on a song without a bar array (no message).
void ResetTemporarySettings(TransportHost& host, uint8_t& temporarySettingsActive);
