// The developer menu's bar-array and click-track tools, and the play-queue
// steps.
//
// The bar tools work on the current song's model and bar array (content/
// BarArray.h); the window offers them only in developer mode. Window thread
// only.
#pragma once
#include <cstdint>

// The track that holds the click notes.
inline constexpr int kClickTrack = 11;
inline constexpr uint16_t kStrBarArrayLonger1 = 201;  // "Song has more than"
inline constexpr uint16_t kStrBarArrayLonger2 = 202;  // "bars in it.  Increase size of Bar Array?"

// Every bar's sample position from the MIDI file's bars (bar i's tick through
// the tempo map). A song with more bars than the array asks whether to grow
// it; bars beyond the array are not stored. Nothing while a song plays.
void BarArrayFromMidiBars(bool songPlaying);
// The tempo map cleared to 120 bpm and a click (note 60, velocity 100, 18
// ticks) inserted on the click track at every usable bar's start. Nothing
// without usable bars.
void ClickTrackFromBarArray();
// The click track's C notes (note numbers that are multiples of 12).
int CountClickTrackNotes();

// The play queue's next and previous index, wrapping; 0 for an empty queue.
int NextQueueIndex(int index, int count);
int PreviousQueueIndex(int index, int count);
