// Conversions between ticks and bar:beat:tick, beat indexes, SMPTE time,
// milliseconds and the position the listener hears.
//
// They work over the song model's maps (SongModel.h) and the segment blocks
// TempoVars, MeterVars, SMPTERec, TimeVars and Switches, which must be
// allocated. Rounding is RoundEven (halves to even) on extended precision.
//
// Cursor side effects: TickToBarBeatTick moves the shared meter cursor and
// puts it back on the play position. Every other function leaves the shared
// cursors and segment blocks as they were (TickToSmpte reads the tempo map
// for a tick away from the play position). Window thread only.
#pragma once
#include <cstdint>
#include <string>

// The play position at which the transport last started (set by the transport).
extern int32_t PlayStartTick;
// PlayStartTick 0.
void ResetMusicalTimeState();

// ---- bar, beat and tick ----
// bar from 1, beat from 1, tickInBeat 0..ticks per beat - 1 (ticks before the
// first meter node's tick give bar 1 and negative offsets).
void TickToBarBeatTick(int32_t tick, uint16_t& bar, uint8_t& beat, int32_t& tickInBeat);
// The tick of a bar:beat:tick, never negative.
void BarBeatTickToTick(int32_t& tick, uint16_t bar, uint8_t beat, int32_t tickInBeat);
int TickToBeatInBar(int32_t tick);
int32_t TicksPerBeatAtTick(int32_t tick);

// ---- beat index (addresses BeatChords) ----
// The number of whole beats from the song start to the tick; at most 65535.
int32_t TickToBeatIndex(int32_t tick);
int32_t BeatIndexToTick(int32_t index);

// ---- SMPTE ----
// Frames from SMPTE fields at a frame rate and format (0 = 24, 1 = 25,
// 2 = 30 drop-frame, 3 = 30 non-drop). Drop-frame labels that do not exist
// (minute not a multiple of 10, second 0, frame 0 or 1) count as frame 2.
double SmpteFieldsToFrames(int frameRate, int format, int hours, int minutes, int seconds, int frames);
// Splits a frame count at the format's rate (24, 25, else 30). A frame value
// outside 0..255 shows "Invalid SMPTE Frames" and the value; the fields are
// still stored (as bytes).
void FramesToSmpteFields(double value, int format, uint8_t& hours, uint8_t& minutes, uint8_t& seconds,
                         uint8_t& frames);
void TickToSmpte(int32_t tick, uint8_t& hours, uint8_t& minutes, uint8_t& seconds, uint8_t& frames);
// The tick of an SMPTE time after the song's SMPTE offset (times before the
// offset give the first tick). Sets FramesPerSecond; the shared tempo cursor
// and TempoVars are left as they were.
int32_t SmpteToTick(uint8_t hours, uint8_t minutes, uint8_t seconds, uint8_t frames);

// ---- milliseconds ----
// Milliseconds of a tick within the tempo segment now loaded in TempoVars
// (the caller chooses the segment).
int64_t TickToMs(int32_t tick);
// Milliseconds of a tick through the whole tempo map (no cursor is moved),
// and the inverse (ms before 0 give tick 0).
double MsAtTick(int32_t tick);
int32_t TickAtMs(double ms);
// The position the listener hears while playing: the play position less the
// synthesizer's latency, taken in real milliseconds (song time runs at
// PlaybackRatio), never before the tick playback started from; the play
// position itself when not playing or without latency.
int32_t GetHeardPositionTick();
// SynthLatency while playing, else 0.
int32_t GetActiveSynthLatency();

int32_t TicksForMs(int32_t tempo, int32_t resolution, int32_t ms);
// The settings ChordNoteSeparationMS and ChordTotalSeparationMS
// (UserSettings) as ticks at a tempo; at least 1.
int32_t ChordNoteSeparationTicks(int32_t tempo);
int32_t ChordTotalSeparationTicks(int32_t tempo);
// Ticks in units of 1/120 quarter note.
int32_t TicksToHundredTwentieths(int32_t ticks);

// ---- texts ----
// Four characters for notes up to 119 ("C 5 " for 60, "Db5 " for 61 in a
// flat key; "C 10" for 120 and "C#10" for 121); middle C is octave 5.
std::string NoteNameText(int note);
// The decimal text of value, filled on the left with `fill` up to width.
std::string IntToStrPadded(int64_t value, int width, char fill);
