/*
 * Builds the caption text and the transposed key name. UpdateCaption holds back needless updates
 * in two ways: by the caller's cache of title and bar, and, when the bar is not shown, by
 * comparing the finished text with the current caption. Key names come from a semitone table, with
 * the shift folded into one octave first.
 */
#include "mainwindow/Caption.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "content/ContentDefinition.h"
#include "shared/StringTable.h"

namespace {

constexpr uint16_t kStrBar = 251;
constexpr uint16_t kStrAbsoluteBar = 833;
constexpr size_t kTitleCacheLimit = 45;
constexpr size_t kProgramPartLimit = 81;
constexpr size_t kLengthTextLimit = 6;

// Semitone of key codes 1..33 (index 0 unused); minors count by their
// relative major.
constexpr std::array<int, 34> kKeySemitone = {
    0,                                   // unused
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11,  // 1..12
    1, 3, 6, 8, 10,                      // 13..17
    3, 4, 5, 6, 7, 8, 9, 10, 11,         // 18..26
    0, 1, 2,                             // 27..29
    4, 6, 9, 11};                        // 30..33

constexpr std::array<const char*, 12> kMajorNames = {"C", "Db", "D", "Eb", "E", "F",
                                                     "Gb", "G", "Ab", "A", "Bb", "B"};
constexpr std::array<const char*, 12> kMinorNames = {"Am", "Bbm", "Bm", "Cm", "C#m", "Dm",
                                                     "Ebm", "Em", "Fm", "Gbm", "Gm", "Abm"};

// The result lies in -12..12; whole octaves stay 12 or -12, which name the same key as 0.
int ReduceShift(int d) {
  if (d > 12) {
    int r = d % 12;
    return r == 0 ? 12 : r;
  }
  if (d < -12) {
    int r = d % 12;  // C++ keeps the sign of d
    return r == 0 ? -12 : r;
  }
  return d;
}

}  // namespace

std::string TickToTimeText(int hours, int minutes, int seconds) {
  // 1 h 2 min 5 s becomes "62:05".
  long total = static_cast<long>(hours) * 60 + minutes;
  char text[32];
  std::snprintf(text, sizeof text, "%2ld:%02d", total, seconds);
  std::string out = text;
  if (out.size() > 12) out.resize(12);
  return out;
}

std::string SongLengthText(int hours, int minutes, int seconds) {
  std::string text = TickToTimeText(hours, minutes, seconds);
  if (text.size() > kLengthTextLimit) text.resize(kLengthTextLimit);
  return text;
}

std::string KeyNameForCode(int keyCode, int semitoneShift) {
  if (keyCode < 1 || keyCode > 33) return {};
  // The sum lies in -12..23, so one correction by 12 is enough. Code 18 has semitone 3; shifted by
  // -5 it gives -2, then 10, which is "Gm".
  int s = kKeySemitone[static_cast<size_t>(keyCode)] + ReduceShift(semitoneShift);
  if (s < 0) s += 12;
  if (s > 11) s -= 12;
  s = std::clamp(s, 0, 11);
  return keyCode < 18 ? kMajorNames[static_cast<size_t>(s)] : kMinorNames[static_cast<size_t>(s)];
}

std::string KeyNameText(int currentSong, int semitoneShift) {
  if (SongKeyTable.empty() || currentSong < 0 || currentSong >= static_cast<int>(SongKeyTable.size())) return {};
  return KeyNameForCode(SongKeyTable[static_cast<size_t>(currentSong)], semitoneShift);
}

std::optional<std::string> UpdateCaption(const CaptionInput& input, CaptionCache& cache, const std::string& current) {
  bool loaded = input.currentSong != -1;
  // The cut is made on the raw bytes, before ContentText, and the cache holds this cut form;
  // titles that differ only after byte 45 count as equal.
  std::string title = input.songTitle.substr(0, kTitleCacheLimit);
  if (loaded) {
    // Only title and bar are compared, so a change of just the length text, the offset or a mode
    // flag returns nullopt while a song is loaded.
    if (title == cache.title && input.bar == cache.bar) return std::nullopt;
    cache.title = title;
    cache.bar = input.bar;
  }
  std::string text = input.programTitle + " ";
  // The limit includes the blank added above.
  if (text.size() > kProgramPartLimit) text.resize(kProgramPartLimit);
  std::string shownTitle = ContentText(title);
  if (input.showCurrentBar) {
    // Without a song there is no title to close and no bar to show.
    if (!loaded) return text;
    // With bar 5 and offset -1 the first bracket shows 4, and developer mode adds a second one
    // with 5.
    text += "'" + shownTitle;
    text += "' [" + LoadStringById(kStrBar) + " " + std::to_string(input.bar + input.barNumberOffset) + "] ";
    if (input.developerMode) text += " [" + LoadStringById(kStrAbsoluteBar) + " " + std::to_string(input.bar) + "] ";
    text += input.lengthText;
    return text;
  }
  if (loaded) text += "'" + shownTitle + "'";
  text += input.lengthText;
  // A new bar gets past the cache but leaves this text the same, so it is stopped here.
  if (text == current) return std::nullopt;
  return text;
}
