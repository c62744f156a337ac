// Editing the current song's bar array (BarArray.h) for the developer's
// editors: resize, insert and delete with their questions, section names,
// and the generator that lays out a new bar array from a page layout.
//
// The questions go through the message boxes (AskOkCancel), so a test
// answers them; a No or Cancel leaves the bar array exactly as it was. The
// bar array never grows beyond kMaxBars. Window thread only.
#pragma once
#include <cstdint>
#include <string>

// Texts of the editors (resources/strings).
inline constexpr uint16_t kStrResizeTo = 290;        // "Resize Bar Array to"
inline constexpr uint16_t kStrResizeBars = 291;      // "bars?"
inline constexpr uint16_t kStrInsertBefore = 292;    // "Insert 1 bar before Bar"
inline constexpr uint16_t kStrDeleteBar = 294;       // "Delete Bar"
inline constexpr uint16_t kStrBarWord = 251;         // "Bar"
inline constexpr uint16_t kStrGenerateFor = 243;     // "Generate new .BRY file for"

// The resize entry offers 1..1305 bars.
inline constexpr int kMaxResizeEntry = 1305;

// After the user confirmed "Resize Bar Array to n bars?": the new count
// (n within 1..kMaxBars). False when n is the current count, out of range,
// not confirmed, or memory ran out.
bool ResizeBarArrayAsked(int n);
// A copy of bar `bar` (1..n) is inserted before it, so bars from `bar` on
// move up one place; asks "Insert 1 bar before Bar <bar>?". False (nothing
// changed, nothing asked) for the last bar, out of range or a full array;
// false when not confirmed.
bool InsertBarAsked(int bar);
// Bar `bar` (1..n) removed after "Delete Bar <bar>?"; the last bar is
// removed without the question.
bool DeleteBarAsked(int bar);

// ---- sections ----
struct SectionParams {
  int startBar = 1;       // 1..n
  int numberOfBars = 1;   // 1..999
  int startingNumber = 1; // 1..100
  bool appendNumber = true;
  std::string nameText;   // the start bar's text
  std::string barText;    // the text of the other bars
};
// The name as stored: at most 31 characters and always ending in "*" (a
// 31-character name gives up its last character for it).
std::string SectionNameText(const std::string& name);
// The dialog's proposal for the other bars: the start bar's text without a
// final "*", a blank and "Bar".
std::string DefaultSectionBarText(const std::string& startText);
// Writes the name into the start bar and the numbered bar text into the
// following bars of the run (clipped to the array). Returns the row the
// editor selects afterwards: min(n, start + number of bars).
int ApplySection(const SectionParams& params);

// ---- generator ----
struct RepeatGroup {
  int count = 0, bars = 0, copyFrom = 0, pasteTo = 0;  // each 0..100; all non-zero to apply
};
struct GeneratorParams {
  int numberOfBars = 100;     // 4..1310
  int linesPerPage = 2;       // 1..100 each
  int barsPerLine = 2;
  int linesOnFirstPage = 2;
  int barsPerLineFirstPage = 2;
  int barsInFirstLine = 2;
  bool keepRects = false, keepSamples = false, keepText = false;
  RepeatGroup repeats[3];
};
// Builds the new bar array on a page bitmap of pageWidth x pageHeight pixels,
// spreading the bar starts over waveFrames sample frames (0 without a wave).
// Resizes the array, lays out the bars, copies the repeat groups, collects
// the sections, counts the usable bars and sets the header's page count to
// the number of pages used. Returns that page count. No question is asked.
int GenerateBarArray(const GeneratorParams& params, int pageWidth, int pageHeight, int64_t waveFrames);
// Copies rectangle, page and text of one repeat group (sample positions stay).
void ApplyRepeatGroup(const RepeatGroup& group);
