// The audio mixer's decisions as plain functions over the audio tracks'
// levels, mutes and the solo: what the mixer window's buttons and knobs do to
// them. The window (audio/ui/TAudioControls) copies the results into the
// shared settings and the engine, and restarts a playing song.
//
// Tracks are 1..4 (index 0 unused). Volumes and pans are 0..127. A solo
// strength s is the percent by which the other tracks are lowered; 100 (full
// strength) leaves every level alone and sets the solo switch instead, so
// the mix-down keeps only the soloed track.
//
// A solo remembers the levels and the strength it was made with, so that a
// change of strength while soloed (Full Solo Strength ticked or cleared)
// first puts the levels back and then solos again at the new strength; a
// partial solo turned full and then released leaves every level as it was.
#pragma once
#include <array>
#include <cstdint>

inline constexpr int kMixerTracks = 4;

// The soloed part, 0 none (set by the main window's Solo command and the
// mixer's Solo buttons).
extern uint8_t SoloedTrack;

struct MixerState {
  std::array<uint8_t, kMixerTracks + 1> volume{};
  std::array<uint8_t, kMixerTracks + 1> pan{};
  std::array<bool, kMixerTracks + 1> muted{};
  int soloedTrack = 0;     // 0: none
  bool soloSwitch = false;
  int currentTrack = 1;    // the main window's current track
  // Set by a solo: its strength and the volumes before it.
  int soloStrength = 0;
  std::array<uint8_t, kMixerTracks + 1> volumeBeforeSolo{};
};

// 100 when full solo strength is on, else the user's strength.
int EffectiveSoloStrength(bool muteOtherTracksDuringSolo, int soloStrength);

// Solo button n went down (down) or up. Down: n becomes the current track
// and the soloed one and is unmuted; below full strength a volume under 60
// becomes 80 and the others round((100 - s)% of it). Up: tracks 2 and 3 also
// become the current track; below full strength the others take n's volume;
// at full strength the switch is cleared. Up on a track not soloed only
// moves the current track.
void MixerSolo(MixerState& m, int n, bool down, int strength);

// Mute button n: muting a soloed track releases its solo first.
void MixerMute(MixerState& m, int n, bool down);

// The strength changed while a track is soloed: the solo is made again at
// the new strength from the levels it started with.
void MixerSoloStrengthChanged(MixerState& m, int newStrength);

void MixerMono(MixerState& m);                   // every pan 63
void MixerStereo(MixerState& m);                 // 43, 83, 103, 23
void MixerAllVolumes(MixerState& m, int volume); // Vol=90, Vol=40

struct WindowPos {
  int left = 0, top = 0;
  bool operator==(const WindowPos&) const = default;
};
inline constexpr int kMixerPositionUnset = -1000;
inline constexpr WindowPos kMixerFormPosition{1, 81};
// Where the mixer window opens: the remembered position (unset: the form's
// own), pulled back to at most 20 pixels from the right and bottom edges.
WindowPos MixerWindowPosition(int lastX, int lastY, int screenWidth, int screenHeight);

// The state from the shared settings: AudioTrackLevels, the parts' mute
// bytes, SoloedTrack, the engine's SoloSwitch and current track, and what the
// last solo remembered.
MixerState LoadMixerState();
// Back into them: levels, mute bytes and, for a changed mute, the engine's
// TrackMode (1 muted, 2 plays) of tracks 1..4, SoloedTrack, SoloSwitch, the engine's current track.
void StoreMixerState(const MixerState& m);
