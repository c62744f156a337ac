// The developer menu's bar-array and click-track tools, and the play-queue
// steps.
//
// The bar tools work on the current song's model and bar array (content/
// BarArray.h); the window offers them only in developer mode. Window thread
// only.
#pragma once
#include <cstdint>
#include <functional>

// The track that holds the click notes.
inline constexpr int kClickTrack = 11;
inline constexpr uint16_t kStrBarArrayLonger1 = 201;  // "Song has more than"
inline constexpr uint16_t kStrBarArrayLonger2 = 202;  // "bars in it.  Increase size of Bar Array?"
inline constexpr uint16_t kStrClickCount1 = 198;      // "Warning: Number of Middle C Notes is"
inline constexpr uint16_t kStrClickCount2 = 199;      // "but the Bar Array is supposed to have"
inline constexpr uint16_t kStrClickCount3 = 200;      // "in it!"
inline constexpr uint16_t kStrBarTempo1 = 203;        // "Bar Number"
inline constexpr uint16_t kStrBarTempo2 = 204;        // "has a tempo of"
inline constexpr uint16_t kStrBarTempo3 = 205;        // ". Expecting tempo of"
inline constexpr uint16_t kStrNoProblems = 206;       // "No Problems Found"
inline constexpr uint16_t kStrShiftTitle = 207;       // "Amount in MS To Shift"
inline constexpr uint16_t kStrExpand1 = 395;          // "Error: Number of Middle C Notes is"
inline constexpr uint16_t kStrExpand2 = 396;          // "but the bar array only has"
inline constexpr uint16_t kStrExpand3 = 397;          // "in it, Expand Size of Bar Array?"
inline constexpr uint16_t kStrCombinedRecord = 807;   // "Can't record click track in combined mode ..."
inline constexpr uint16_t kStrClicksAtOneTime = 9941; // "has two clicks at the same time."

// The track the click commands work on (they set it to kClickTrack).
extern uint8_t ClickTrack;                 // 6
// "Mute Midi Music Tracks" is checked.
extern uint8_t MuteMIDIMusicTracks;        // 0
// The last amount of "Shift Times of Bar Array...".
extern int32_t BarShiftAmountMs;           // 0
// The three back to their start values.
void ResetBarToolsState();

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

// Checks the click track against the bar array: the count of clicks, then
// each bar's length against the bar before it (300 ms or more apart is a
// tempo jump; two clicks at one time are named too). Every finding is a
// question; Cancel stops. When the walk ends without Cancel, the clicks'
// sample positions become the bars' positions; until then the bar array is
// untouched. Nothing while a song plays. True when the walk completed.
bool TestClickTrack(bool songPlaying);
// The clicks' sample positions become the bar array: asks to expand a too
// small array (never beyond 1310 bars) and warns of a count that still
// differs; Cancel at either leaves the array as it was. Nothing while a song
// plays. True when converted.
bool ConvertClickTrackToBarArray(bool songPlaying);
// Bars 2..n move by round(ms x 44.1) samples (ms clamped to -500..500),
// never before sample 0; the usable bars are counted again.
void ShiftBarArray(int32_t ms);
// Flips MuteMIDIMusicTracks: parts 1..10 muted (mute flag set, engine mode 1)
// or playing again (flag cleared, mode 2).
void ToggleMuteMIDIMusicTracks();

// What recording the click track needs from the window.
struct ClickRecordHost {
  bool songPlaying = false;
  bool videoSong = false;
  int64_t videoLengthMs = 0;       // the loaded video's length
  std::function<void()> play;     // starts the song (PlayCurrentSong(false, true))
};
// Starts recording the click track on track 11 against the song's audio or
// video: combined play types (2, 3) are refused with string 807. Unless the
// song plays as MIDI, the tempo map becomes 120 bpm. True when started.
bool RecordClickTrack(const ClickRecordHost& host);

// The play queue's next and previous index, wrapping; 0 for an empty queue.
int NextQueueIndex(int index, int count);
int PreviousQueueIndex(int index, int count);
