#include "audio/AudioMixerModel.h"

#include <algorithm>

#include "song/Rounding.h"

namespace {
bool ValidTrack(int n) { return n >= 1 && n <= kMixerTracks; }
uint8_t Level(int64_t v) { return uint8_t(std::clamp<int64_t>(v, 0, 127)); }
}  // namespace

int EffectiveSoloStrength(bool muteOtherTracksDuringSolo, int soloStrength) {
  return muteOtherTracksDuringSolo ? 100 : soloStrength;
}

void MixerSolo(MixerState& m, int n, bool down, int strength) {
  if (!ValidTrack(n)) return;
  if (down) {
    if (m.soloedTrack != 0 && m.soloedTrack != n) MixerSolo(m, m.soloedTrack, false, m.soloStrength);
    m.currentTrack = n;
    m.soloedTrack = n;
    m.soloStrength = strength;
    m.volumeBeforeSolo = m.volume;
    if (strength != 100) {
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
  if (m.soloStrength != 100) m.volume = m.volumeBeforeSolo;
  m.soloSwitch = false;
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
  p.top = std::min(p.top, screenHeight - 20);
  p.left = std::min(p.left, screenWidth - 20);
  return p;
}
