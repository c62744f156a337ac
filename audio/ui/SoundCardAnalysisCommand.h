// The "Analyze Sound Card" command's window part: the analysis
// (audio/SoundCardAnalysis) behind the progress box (caption string 1520
// "Analyzing Sound Card..."), whose Cancel stops it before the next format;
// the formats not yet measured keep their entries.
//
// The caller stops playback first, sets and clears the analysis flag the
// buffer-return handler looks at, and saves the binary settings afterwards.
//
// Window thread only.
#pragma once
#include "audio/SoundCardAnalysis.h"

// Returns the number of formats measured.
int RunSoundCardAnalysis(WaveProbe& probe, TDmaTable& table);
