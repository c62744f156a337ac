/*
 * Mixer changes are worked out on a MixerState copy and reach the shared settings and the engine
 * only when StoreMixerState writes it back. The path is to load the state, apply solo, mute, pan
 * or volume changes, then store it. Between such rounds the solo's strength and its earlier
 * volumes survive in two file-level variables.
 */
#include "audio/AudioMixerModel.h"

#include <algorithm>

#include "audio/MixDown.h"
#include "platform/engine/EngineBlocks.h"
#include "shared/SettingsBinary.h"
#include "song/Rounding.h"

uint8_t SoloedTrack = 0;

namespace {
bool ValidTrack(int n) { return n >= 1 && n <= kMixerTracks; }
// Clamps before narrowing: 300 gives 127, where a bare cast to eight bits would wrap to 44.
uint8_t Level(int64_t v) { return uint8_t(std::clamp<int64_t>(v, 0, 127)); }
// What a solo remembers between calls.
int soloStrengthMemory = 0;
std::array<uint8_t, kMixerTracks + 1> volumeBeforeSoloMemory{};
}  // namespace

int EffectiveSoloStrength(bool muteOtherTracksDuringSolo, int soloStrength) {
  return muteOtherTracksDuringSolo ? 100 : soloStrength;
}

void MixerSolo(MixerState& m, int n, bool down, int strength) {
  if (!ValidTrack(n)) return;
  if (down) {
    // An earlier solo is released first, with its own strength, so that the snapshot below holds
    // the levels after its undoing and not the lowered ones.
    if (m.soloedTrack != 0 && m.soloedTrack != n) MixerSolo(m, m.soloedTrack, false, m.soloStrength);
    m.currentTrack = n;
    m.soloedTrack = n;
    m.soloStrength = strength;
    m.volumeBeforeSolo = m.volume;
    if (strength != 100) {
      // Must come before the loop, which derives the others from this volume: at strength 70 a
      // volume of 50 becomes 80 and the others become 24.
      if (m.volume[n] < 60) m.volume[n] = 80;
      for (int t = 1; t <= kMixerTracks; ++t)
        if (t != n) m.volume[t] = Level(RoundEven((100.0L - strength) / 100.0L * m.volume[n]));
    } else {
      m.soloSwitch = true;
    }
    m.muted[n] = false;
    return;
  }
  if (n == 2 || n == 3) m.currentTrack = n;
  if (m.soloedTrack != n) return;
  m.soloedTrack = 0;
  // Undo with the strength the solo was made with, whatever the setting says now.
  if (m.soloStrength != 100) {
    // The release uses n's present volume; the snapshot serves only MixerSoloStrengthChanged.
    for (int t = 1; t <= kMixerTracks; ++t)
      if (t != n) m.volume[t] = m.volume[n];
  } else {
    m.soloSwitch = false;
  }
}

void MixerMute(MixerState& m, int n, bool down) {
  if (!ValidTrack(n)) return;
  if (down && m.soloedTrack == n) MixerSolo(m, n, false, m.soloStrength);
  m.muted[n] = down;
}

void MixerSoloStrengthChanged(MixerState& m, int newStrength) {
  int n = m.soloedTrack;
  if (n == 0 || newStrength == m.soloStrength) return;
  // A full-strength solo lowered nothing, so volumes changed during it are kept.
  if (m.soloStrength != 100) m.volume = m.volumeBeforeSolo;
  m.soloSwitch = false;
  // MixerSolo makes n the current track, which a mere change of strength must not do.
  int current = m.currentTrack;
  MixerSolo(m, n, true, newStrength);
  m.currentTrack = current;
}

void MixerMono(MixerState& m) {
  for (int t = 1; t <= kMixerTracks; ++t) m.pan[t] = 63;
}

void MixerStereo(MixerState& m) {
  const uint8_t pans[] = {0, 43, 83, 103, 23};
  for (int t = 1; t <= kMixerTracks; ++t) m.pan[t] = pans[t];
}

void MixerAllVolumes(MixerState& m, int volume) {
  for (int t = 1; t <= kMixerTracks; ++t) m.volume[t] = Level(volume);
}

WindowPos MixerWindowPosition(int lastX, int lastY, int screenWidth, int screenHeight) {
  WindowPos p = kMixerFormPosition;
  if (lastX != kMixerPositionUnset) p.left = lastX;
  if (lastY != kMixerPositionUnset) p.top = lastY;
  // Only the right and bottom are bounded: on a 1920 pixel wide screen a left of 1910 becomes
  // 1900, while a negative one stays.
  p.top = std::min(p.top, screenHeight - 20);
  p.left = std::min(p.left, screenWidth - 20);
  return p;
}

MixerState LoadMixerState() {
  MixerState m;
  for (int t = 1; t <= kMixerTracks; ++t) {
    m.volume[t] = AudioTrackLevels.Volume[t];
    m.pan[t] = AudioTrackLevels.Pan[t];
    m.muted[t] = TrackSettings.PartMute[t] != 0;
  }
  // A stored number above 4 counts as no solo, so it never indexes the arrays.
  m.soloedTrack = SoloedTrack <= kMixerTracks ? SoloedTrack : 0;
  m.soloSwitch = Switches && Switches->SoloSwitch != 0;
  if (TrackVars) m.currentTrack = TrackVars->CurrentTrack;
  m.soloStrength = soloStrengthMemory;
  m.volumeBeforeSolo = volumeBeforeSoloMemory;
  return m;
}

void StoreMixerState(const MixerState& m) {
  for (int t = 1; t <= kMixerTracks; ++t) {
    AudioTrackLevels.Volume[t] = m.volume[t];
    AudioTrackLevels.Pan[t] = m.pan[t];
    // Only a changed mute touches the engine: a track the song leaves off stays off.
    if (TrackVars && (TrackSettings.PartMute[t] != 0) != m.muted[t]) TrackVars->TrackMode[t] = m.muted[t] ? 1 : 2;
    // Written after the comparison above, which needs the old mute byte.
    TrackSettings.PartMute[t] = m.muted[t] ? 1 : 0;
  }
  SyncAudioTrackMutes();
  SoloedTrack = uint8_t(m.soloedTrack);
  if (Switches) Switches->SoloSwitch = m.soloSwitch ? 1 : 0;
  if (TrackVars) TrackVars->CurrentTrack = m.currentTrack;
  soloStrengthMemory = m.soloStrength;
  volumeBeforeSoloMemory = m.volumeBeforeSolo;
}
