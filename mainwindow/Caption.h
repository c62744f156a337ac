// The main window's caption (program title, song title, bar, length) and the
// key name shown with the transposition.
//
// Plain functions; the window reads the play position's bar and the SMPTE
// time of the song's end and passes them in. Window thread only.
#pragma once
#include <climits>
#include <optional>
#include <string>

// "mm:ss" with the minutes right-aligned in two characters (blank padded)
// and the seconds in two digits: 3 min 25 s gives " 3:25". Hours count as
// 60 minutes each. At most 12 characters.
std::string TickToTimeText(int hours, int minutes, int seconds);
// The song length text kept for the caption (at most 6 characters) from the
// SMPTE time of max(song end tick, end-of-audio tick).
std::string SongLengthText(int hours, int minutes, int seconds);

// The key name of a key code (1..33) moved by `semitoneShift`: a shift
// beyond +-12 is reduced (13 counts as 1, 24 as 12, -13 as -1); minor keys
// (codes 18 and up) are named by their relative major's semitone. "" for a
// code outside 1..33.
std::string KeyNameForCode(int keyCode, int semitoneShift);
// KeyNameForCode for the current song from SongKeyTable; "" when there is no
// key table or no song (-1).
std::string KeyNameText(int currentSong, int semitoneShift);

// What the caption is built from.
struct CaptionInput {
  std::string programTitle;  // UTF-8
  int currentSong = -1;      // -1: no song loaded
  std::string songTitle;     // SONGTITLE= bytes of the content's code page
  int bar = 0;               // the play position's bar
  int barNumberOffset = 0;   // the song's offset for shown bar numbers
  std::string lengthText;    // SongLengthText
  bool showCurrentBar = true;  // SHOWCURRENTBARINTITLEBAR=
  bool developerMode = false;  // adds the absolute bar
};

// The last title (first 45 bytes) and bar, so that updates inside one bar
// leave the caption alone.
struct CaptionCache {
  std::string title;
  int bar = INT_MIN;
};

// The caption to set, or nullopt when it stays: a loaded song whose title
// and bar match the cache, or (without the bar) a text equal to `current`.
std::optional<std::string> UpdateCaption(const CaptionInput& input, CaptionCache& cache, const std::string& current);
