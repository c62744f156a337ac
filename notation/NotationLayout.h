// Line layout of the notation window as plain decisions: which bars a line
// (screen or printed system) holds, the ticks it spans, where a tick lies on
// it, when following playback turns the page or draws the next line ahead,
// the printed pages, the key signature's signs, the grid and bar numbers, the
// chord symbols and lyric cells of a line, tablature frets.
//
// Units decided once: every length here counts song ticks, and the beat of
// the notation is the quarter note (PPQ ticks); a meter's own beat
// (4 / denominator quarters) is used only to find where its bars start. A
// bar is spelled by the engine when it is any whole 1..4 quarters long
// (TMeterRule::WholeQuarters: the window, printing and tools/spellmidi, so
// 6/8 and 2/2 too); TMeterRule::QuarterBeats is the narrower 1..4 beats over
// a quarter note.
//
// Model code (no widgets): the window asks, then paints. Window thread only.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "notation/NotationGather.h"
#include "notation/NotationSpelling.h"

// ---- bars ----

struct TMeterBar {
  int32_t bar = 1;        // 1-based
  int32_t tick = 0;       // first tick
  int32_t ticks = 1920;   // length
  uint8_t numerator = 4;
  uint8_t denominator = 4;
};

enum class TMeterRule { QuarterBeats, WholeQuarters };
// The quarter-note beats the engine spells the bar in, or 0 when it cannot
// (the window then shows the bar's notes as heads with duration lines).
int SpelledBeats(const TMeterBar& bar, int32_t ppq, TMeterRule rule);

// The song's meter map as bar arithmetic.
class TBarMap {
public:
  struct Segment {
    int32_t tick = 0;
    int32_t bar = 1;
    uint8_t numerator = 4, denominator = 4;
  };
  // From the song model's meter map (MeterFirst); PPQ the song's.
  void LoadSong(int32_t ppq);
  // For tests and tools: segments in tick order, the first at tick 0.
  void Set(std::vector<Segment> segments, int32_t ppq);

  int32_t Ppq() const { return ppq_; }
  TMeterBar BarAt(int32_t tick) const;   // the bar holding the tick (bar 1 before 0)
  TMeterBar Bar(int32_t bar) const;      // bar >= 1
  int32_t BarStartAtOrBefore(int32_t tick) const { return BarAt(tick).tick; }

private:
  TMeterBar FromSegment(size_t s, int32_t bar) const;
  std::vector<Segment> segments_{Segment{}};
  int32_t ppq_ = 480;
};

// ---- line markers ----
// Bars per line from a controller 88 marker (value 33..48 = 1..16 bars) in
// heard ticks from..to-1: the last one (lastBefore) or the first. A
// controller 88 right before a note-on of its channel at the same tick is a
// velocity prefix of that note, not a marker. 0 when none.
int FindLineMarker(const TTrackView& track, int32_t from, int32_t to, bool lastBefore);

// ---- one line ----

// A line whose bars are not all as wide as their length: a bar opening with
// a key or time signature (or a sign on its first notes) gets that room, its
// lead, added, and a bar whose notes need more room than its length gives
// (many signs, seconds, dots) gets at least its minimum width; the bars'
// lengths share what is left, so the line keeps its bars. The notes, the
// chord symbols, the lyrics and the cursor all map ticks to x through it.
struct TLineWarp {
  int32_t firstTick = 0, lineTicks = 0;  // the line it was laid out for
  int32_t noteAreaLeft = 0, noteAreaWidth = 0;
  std::vector<int32_t> ticks;       // each bar's first tick, rising
  std::vector<int32_t> leads;       // the bar's lead in pixels
  std::vector<long double> lefts;   // where its bar line stands, right of the note area's left
  // The bar's pixels per tick over the line's even ones (noteAreaWidth / lineTicks).
  std::vector<long double> scales;
  bool operator==(const TLineWarp&) const = default;
  // The scale of the bar holding the tick (1 when the line has none).
  long double ScaleAt(int32_t tick) const;
};

// A bar of the line as the layout sees it: its ticks, the room it needs
// before its notes and the width its notes want after that: minWidth with
// room between their columns, tightWidth with their ink just clear (at most
// minWidth; 0: as minWidth).
struct TBarRoom {
  int32_t tick = 0, ticks = 0;
  int32_t lead = 0;
  int32_t minWidth = 0;
  int32_t tightWidth = 0;
};

struct TLineGeometry {
  int32_t NoteAreaLeft = 0;
  int32_t NoteAreaWidth = 800;     // pixels of the note area (line width - left - EndMargin)
  int32_t EndMargin = 0;
  int32_t VisibleNoteWidth = 800;  // the part of the note area the window shows
  TLineWarp Warp;                  // the line drawn last (used only for that line)
};

// The line's bars laid out across the note area: each gets its lead, then
// its length at the line's scale or its minimum width, whichever is wider.
// The leads together take at most 3/4 of the note area (beyond that each is
// narrowed alike). A line too full for its bars' minimums (the bars' lengths
// keeping a quarter of their even share) narrows them towards their tight
// widths, all alike; one too full for those shares the room in proportion
// to them.
TLineWarp WarpLineBars(int32_t firstTick, int32_t lineTicks, int32_t noteAreaLeft, int32_t noteAreaWidth,
                       const std::vector<TBarRoom>& bars);

struct TLayoutSettings {
  int OptionsBarsPerLine = 2;       // 0: QuarterNotesPerScreen quarters
  int QuarterNotesPerScreen = 8;
  int NotationResolution = 4;
  double ScrollAheadFactor = 1.0;   // part of a line a page turn moves (not while playing)
  bool Playing = false;
  bool Printing = false;
};

// Everything a line's layout decides. The draw-ahead keeps a copy of the
// whole record and puts it back, so nothing of the next line leaks into the
// current one.
struct TLineState {
  int32_t ScrollQuarter = 0;
  int32_t ScreenFirstQuarter = 1;
  int32_t ScreenFirstTick = 0;
  int32_t LineTicks = 0;
  int32_t LineScrollTicks = 0;
  int32_t ScreenTickSpan = 0;
  int32_t MinScrollQuarters = 1;
  uint32_t ScrollRange = 0;
  int32_t LineBeatsShown = 8;
  int32_t MaxColumnsPerBeat = 4;
  int32_t BarsPerLineMarker = 0;
  int32_t MarkerScanStart = 0;
  int32_t FirstBar = 1;
  int32_t BarCount = 0;            // bars on the line (0 with a quarter-count line)
  int32_t CursorX = 0;             // drawn play cursor, 0 none
  int32_t NoteCount = 0;           // page note cells in use
  int32_t LyricCount = 0;
  bool operator==(const TLineState&) const = default;
};

// SetScreenStart: the line that holds the tick, starting at its bar's first
// tick (bars per line from the settings or the line's marker).
TLineState LayoutLineAt(int32_t tick, const TBarMap& bars, const TTrackView* markers,
                        const TLayoutSettings& s, const TLineGeometry& g, const TLineState& previous);
// The scroll range in quarters: the song's whole bars of the first meter,
// at least the line's scroll quarters, at most 32766.
uint32_t HorizontalScrollRange(int32_t songEndTick, const TBarMap& bars, const TLineState& line);
// Window x of a tick on the line, or 0 when the tick is not on the screen.
int32_t CursorXAt(const TLineState& line, const TLineGeometry& g, int32_t tick);
// Window x of a tick on the line, without the on-screen test (a bar's first
// tick: where its notes start, right of a signature there).
int32_t TickX(const TLineState& line, const TLineGeometry& g, int32_t tick);
// Where the bar line before a tick stands: a bar's lead left out.
int32_t BarLineX(const TLineState& line, const TLineGeometry& g, int32_t tick);
// The tick at a window x of the line (inside a bar's lead: the bar's first).
int32_t TickAtLineX(const TLineState& line, const TLineGeometry& g, int32_t x);

// ---- following playback ----

struct TFollowSettings {
  bool ScrollAheadEnabled = true;
  int ScrollAheadTriggerAt = 70;  // percent of the note area
  int ScrollAheadAmount = 50;     // percent, at most the trigger
  bool Looping = false;
  bool Playing = false;
  bool TempoTracking = true;
};

enum class TFollowAction { None, MoveCursor, PageTurn, DrawAhead };

struct TFollowStep {
  TFollowAction action = TFollowAction::None;
  int32_t oldCursorX = 0;    // to erase (0 none)
  int32_t cursorX = 0;       // to draw (0 none)
  int32_t screenTick = 0;    // PageTurn: the tick SetScreenStart takes; DrawAhead: the next line's
  int32_t aheadRight = 0;    // DrawAhead: right edge of the part drawn ahead
  bool keepAhead = false;    // PageTurn: the part drawn ahead stays (do not repaint it)
};

// One position update (FollowPlayback). Keeps the line and the draw-ahead
// state; the window paints what each step says.
class TFollowModel {
public:
  TLineState Line;
  bool AheadDrawn = false;
  int32_t AheadQuarter = 0;

  TFollowStep Follow(int32_t heardTick, const TBarMap& bars, const TTrackView* markers, const TLayoutSettings& s,
                     const TLineGeometry& g, const TFollowSettings& f);
  // The draw-ahead: the line after the current one (its layout only); the
  // window paints it, then calls EndDrawAhead, which restores Line whole.
  TLineState BeginDrawAhead(int32_t nextTick, const TBarMap& bars, const TTrackView* markers,
                            const TLayoutSettings& s, const TLineGeometry& g);
  void EndDrawAhead();

private:
  TLineState saved_{};
  bool inAhead_ = false;
};

// ---- printed pages ----

struct TPrintLine {
  int32_t page = 1;
  int32_t firstBar = 1;
  int32_t barCount = 1;
  int32_t startTick = 0;
  int32_t ticks = 0;
};
struct TPrintSettings {
  int32_t FromBar = 1;
  int32_t ThruBar = 1000;
  int BarsPerLine = 4;
  bool FirstBarIsLeadIn = false;  // the first line gets one bar more
  int SystemsPerPage = 4;         // at least 1
};
// The lines of a print from FromBar to the smaller of ThruBar and lastBar.
// Empty when FromBar lies beyond (the caller says so and prints nothing).
// At most kMaxPrintLines lines. `fit`, when given, answers how many of the
// `count` bars from `firstBar` on fit on one line (a line too full for its
// bars' ink ends early, and the next line starts with the bars left over).
inline constexpr int kMaxPrintLines = 20000;
using TBarsThatFit = std::function<int(int32_t firstBar, int count)>;
std::vector<TPrintLine> LayoutPrintLines(const TPrintSettings& p, int32_t lastBar, const TBarMap& bars,
                                         const TTrackView* markers, const TBarsThatFit& fit = {});
// How many of the bars, from the first, fit in the note area with at least
// their tight widths after their leads: at least 1.
int BarsThatFit(const std::vector<TBarRoom>& bars, int32_t noteAreaWidth);
// Systems of height systemHeight that fit between the title block and the
// page bottom, gaps included: at least 1.
int SystemsThatFit(int32_t pageHeight, int32_t titleBlock, int32_t systemHeight, int wanted);
// The systems a page of `stavesPerPage` staves holds when each system has
// `stavesPerSystem` staves (a two-staff track, or several tracks together).
// On a single track's first page the title block takes one system's place.
// At least 1, so that a page never prints nothing.
int SystemsForStaves(int stavesPerPage, int stavesPerSystem, bool titleTakesASystem);
// The gap above each system: (page height - title block - a x d) / (a + 1), not below 0.
int32_t SystemGap(int32_t pageHeight, int32_t titleBlock, int systems, int32_t systemHeight);

// ---- staff facts ----

// The key a line is written and spelled in: with key changes in the song,
// the one in force at the line's first tick; else the song's one key
// (KeySignature, which the content may set). KeySignature alone is the last
// key the file gave, so a tune that changes key would be shown wholly in
// its closing key.
struct TLineKey {
  int key = 0;
  bool minor = false;
  bool operator==(const TLineKey&) const = default;
};
TLineKey LineKeyAt(int32_t tick);
// The most signs of any key a line may be written in (the room kept left
// of the notes).
int WidestLineKey();

// MIDI pitch of the middle line: B4 (71) on the upper staff, D3 (50) on the lower.
int StaffMiddlePitch(bool lowerStaff);
// The steps above the staff's reference line of each sign of the key
// signature, in order; sharps or flats by the key's sign.
struct TKeySignatureSigns {
  int count = 0;
  bool sharps = true;
  std::array<int, 7> height{};
};
TKeySignatureSigns KeySignatureSigns(int key, bool lowerStaff);
// A rest's vertical place in staff steps above the bottom line (step 0):
// the whole rest hangs from the fourth line (its top at step 6), the half
// rest sits on the middle line (its bottom at step 4); others centre on 4.
struct TRestPlace {
  int step = 4;
  bool hangs = false;  // the glyph's top edge is at the step (else its bottom or centre)
  bool whole = false;
};
TRestPlace RestPlace(int durationCode);

// ---- grid, bar numbers, chord symbols, lyrics of a line ----

inline constexpr int kMaxGridLines = 2048;
struct TGridMark {
  int32_t x = 0;
  int32_t tick = 0;
  uint8_t kind = 0;  // 0 bar line, 1 beat line, 2 subdivision line
};
struct TBarNumber {
  int32_t x = 0;
  int32_t number = 1;
};
struct TLineGrid {
  std::array<TGridMark, kMaxGridLines> marks{};
  int count = 0;
  std::array<TBarNumber, 64> numbers{};
  int numberCount = 0;
};
// Bar, beat and subdivision lines from the line's first tick to its span
// (subdivisions per quarter: 1 for none); bar numbers one half head right of
// each bar line, plus the display offset, never below 0.
// `subdivisionsAt` (when given) gives a quarter its own count by its first
// tick (0: the line's).
void LayoutLineGrid(const TLineState& line, const TLineGeometry& g, const TBarMap& bars, int subdivisions,
                    int barNumberOffset, int32_t halfHeadWidth, TLineGrid& out,
                    const std::function<int(int32_t)>& subdivisionsAt = {});

struct TChordSymbol {
  int32_t x = 0;
  int32_t tick = 0;
  std::string text;
  bool raised = false;  // the alternate, higher row
};
// The chord symbols of the line's beats (BeatChords), transposed; every
// other one raised when symbols crowd (long names or many quarters).
std::vector<TChordSymbol> LayoutChordSymbols(const TLineState& line, const TLineGeometry& g, int notationTranspose,
                                             int barsPerLine);

// The chord in force for a note, from the line's chord run (FillChordRun
// with the line's first tick): the chord of the beat the note STARTS in
// (heard tick; a note is spelled by the harmony it is struck in), beats
// counted with floor division so that a tick just before the line reads the
// beat before it; 0 outside the run's -4..100. Transposed when transpose is not 0.
uint16_t ChordForNote(const TChordRun& run, int32_t heardTick, int32_t lineFirstTick, int32_t ppq, int transpose,
                      int key);

inline constexpr int kMaxLyricCells = 98;
struct TLyricCell {
  int32_t x = 0;
  int32_t tick = 0;
  uint16_t slot = 0;
};
struct TLineLyrics {
  std::array<TLyricCell, kMaxLyricCells> cells{};
  int count = 0;
};
// The lyric and text events of the line (at most kMaxLyricCells; the rest
// are not shown).
void CollectLyricCells(const TLineState& line, const TLineGeometry& g, const TTrackView& track, TLineLyrics& out);
// The texts a line shows of its lyric and text events, in order: karaoke
// headers and other texts beginning with "@" are dropped, and so are texts
// with nothing to show; "_" goes, and the blanks and the line marks ("/",
// "\") around a syllable. Where the track marks the start of each word (the
// karaoke way: a blank, "/" or "\" before it), a syllable that goes on with
// the same word gives the one before it its hyphen ("So", "uth": "So-"
// "uth"); otherwise a syllable ending in "-" keeps it. `hyphen` is true for a
// syllable ending in its hyphen. `index` is the text's place in `raw`.
struct TShownSyllable {
  size_t index = 0;
  std::string text;
  bool hyphen = false;
  bool endsWord = false;  // the text ended in a blank: the next syllable is a new word
};
std::vector<TShownSyllable> ShownSyllables(const std::vector<std::string>& raw, bool wordStartsMarked);
// Whether a track's lyric texts mark word starts (some text begins with a
// blank, "/" or "\" after the first).
bool MarksWordStarts(const TTrackView& track);
// Syllable x positions on text lines (rows): each no earlier than the
// previous end on its row plus a space (none after a syllable ending in
// "-"); a second syllable at the same time (a second verse: sameOnset,
// else under the same head) takes the next row; a syllable that would pass rightEdge goes on to the next row
// after what that holds, the last row right-aligned.
inline constexpr int kLyricRows = 4;
struct TLyricPlace {
  int32_t x = 0;
  int row = 0;
};
std::vector<TLyricPlace> PlaceSyllables(const std::vector<int32_t>& wantedX, const std::vector<int32_t>& widths,
                                        const std::vector<bool>& endsWithHyphen, int32_t spaceWidth,
                                        int32_t rightEdge,
                                        const std::vector<bool>& sameOnset = {});

// ---- accidentals and the notes of a staff-roll line ----

// The sign last written on each staff step -40..40 (in the line or the bar):
// a note gets a sign when its spelled sign differs from what the step
// already shows (the memory, else the key signature); the memory then takes
// it. So the second C# of a bar has no sign and the C after it a natural.
inline constexpr int kAccidentalNone = 0, kAccidentalNatural = 2;  // else -1 flat, +1 sharp
class TAccidentalMemory {
public:
  void Clear() { memory_.fill(0); }
  // The sign to write before the note (kAccidentalNone, -1, +1 or
  // kAccidentalNatural); remembered for its step.
  int Decide(const TSpelledPitch& p, int key);

private:
  std::array<int8_t, 81> memory_{};  // 0 none, -1, +1, 2 natural
};

inline constexpr int kMaxPageNotes = 1000;
struct TRollNote {
  int32_t x = 0;
  int32_t tick = 0;
  EventHandle event;
  uint8_t pitch = 0;      // shown pitch
  uint8_t velocity = 0;
  uint8_t upper = 1;      // on the upper staff
  int8_t step = 0;        // spelled staff step (PitchToStaffStep)
  int8_t accidental = 0;  // TAccidentalMemory::Decide
  uint16_t chord = 0;     // chord in force (ChordForNote)
  int32_t duration = 0;   // ticks
};
struct TLineNotes {
  std::array<TRollNote, kMaxPageNotes> notes{};
  int count = 0;
  int dropped = 0;  // notes of the line beyond the table (not shown)
};
// The staff-roll line: every note-on of the line's span as a cell at its x,
// spelled against its chord and the key, with the line's accidental memory.
// Only notes heard in [from, to) when a range is given (one bar of the line).
void LayoutStaffRollNotes(const TLineState& line, const TLineGeometry& g, const TTrackView& track,
                          const TNotationSettings& s, const TChordRun& chords, int key, TLineNotes& out,
                          int32_t from = INT32_MIN, int32_t to = INT32_MAX);

// ---- tablature ----
// The string (0 = the first entry of the tuning, the lowest) and fret of a
// pitch: the highest string whose open pitch is at or below it, within 24
// frets; string -1 when the pitch lies below the lowest string.
struct TTabFret {
  int string = -1;
  int fret = 0;
};
TTabFret TabFretOf(int pitch, const std::array<uint8_t, 6>& tuning);
