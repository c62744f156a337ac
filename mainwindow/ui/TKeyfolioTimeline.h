// The timeline panel of the main window's top area wired to the song:
// InstallTimeline registers the start-up hook that gives the panel its host
// (clicks play from a place, move the loop marks; a click while busy is kept
// and replayed as deferred command 1), the song's length and overview after
// each load, and the position line on every position update.
#pragma once
#include <cstdint>

// Call once before the main window is created.
void InstallTimeline();

// What every jump does between its stop and its restart: the play position,
// every track and the audio sample position at `samples` (44.1 kHz). The
// caller has stopped the song.
void MoveSongPositionToSample(int64_t samples);
