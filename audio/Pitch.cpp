/*
 * Converts between the pitch setting and the playback ratio, one function each way.
 * PitchSettingFromRatio leaves PitchTotalCents and PlaybackStep untouched.
 */
#include "audio/Pitch.h"

#include <cmath>

#include "song/Transport.h"

int16_t PitchOctaves = 0;
int16_t PitchSemitones = 0;
double PitchTotalCents = 0.0;
double PlaybackRatio = 1.0;
uint16_t PlaybackStep = 16384;

int ApplyPitchSetting() {
  PitchTotalCents = double(PitchOctaves) * 1200 + double(PitchSemitones) * 100 + double(PitchCents);
  PlaybackRatio = std::exp2(PitchTotalCents / 1200.0);
  double step = std::trunc(PlaybackRatio * 16384.0);
  // Ratio 4.0 gives 65536, stored as 65535 but returned unclamped.
  PlaybackStep = uint16_t(step < 0 ? 0 : step > 65535 ? 65535 : step);
  return int(step);
}

int32_t CentsOfRatio(double ratio) {
  if (!(ratio > 0)) return 0;
  double c = 1200.0 * std::log2(ratio);
  double nearest = std::nearbyint(c);
  // Without this, a logarithm landing at 699.9999999 would truncate to 699.
  if (std::fabs(c - nearest) < 1e-6) return int32_t(nearest);
  return int32_t(std::trunc(c));
}

void PitchSettingFromRatio() {
  if (PlaybackRatio == 1.0) {
    PitchOctaves = PitchSemitones = 0;
    PitchCents = 0;
    return;
  }
  int32_t c = CentsOfRatio(PlaybackRatio);
  PitchOctaves = 0;
  PitchSemitones = int16_t(c / 100);
  // Both parts keep the sign: -150 gives -1 semitone and -50 cents.
  PitchCents = int16_t(c - PitchSemitones * 100);
}
