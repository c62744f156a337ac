// The audio pitch setting and the playback ratio: pitch and speed change
// together (like a tape played faster), by 2^(cents / 1200).
//
// Threads: the window thread.
#pragma once
#include <cstdint>

extern int16_t PitchOctaves;    // PitchCents is the transport's (song/Transport.h)
extern int16_t PitchSemitones;
extern double PitchTotalCents;
extern double PlaybackRatio;    // 1.0 at start
extern uint16_t PlaybackStep;   // trunc(PlaybackRatio x 16384)

// Total cents from the three values; sets PlaybackRatio and PlaybackStep and
// returns the step.
int ApplyPitchSetting();
// Back from PlaybackRatio to the setting (octaves 0, semitones and cents of
// the whole cents in the ratio). Ratios that are whole cents within floating
// error (0.5, 2.0, 2^(1/12)) give exactly those cents.
void PitchSettingFromRatio();
// Whole cents of a ratio, truncated toward zero, exact for whole-cent ratios.
int32_t CentsOfRatio(double ratio);
