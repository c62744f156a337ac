// Gathering the notes of a track into what the rhythm-notation engine
// spells: the track as a flat list in heard order, the notes of each beat
// joined into columns (chords, micro-chords of a rolled or human-played
// chord), the glitch filter, the marker controllers, and the choice of each
// beat's grid: the bar's sixteenth slots, or an irregular beat of n evenly
// spaced positions when the columns do not fit the slots.
//
// Units: ticks are song ticks; a beat is a quarter note (PPQ ticks) and a bar
// is spelled as 1..4 such beats. Every table has a fixed bound; input beyond
// it is dropped or merged (never written past a table).
//
// Model code (no widgets): the notation window and tools/spellmidi use the
// same gathering. Window thread only.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "notation/Engraver.h"
#include "platform/engine/EventNode.h"

// Controller numbers and values the notation reads from a track.
inline constexpr uint8_t kIrregularUpperController = 86;  // value 1..32: beat of n positions
inline constexpr uint8_t kIrregularLowerController = 85;  // (and the note marks below)
inline constexpr uint8_t kLineMarkerController = 88;      // value 33..48: bars per line 1..16
inline constexpr uint8_t kRestMarkerValue = 37;
inline constexpr uint8_t kGraceNoteValue = 33;   // controller 85 right after a note
inline constexpr uint8_t kHiddenNoteValue = 34;  // controller 85 right after a note
inline constexpr uint8_t kBracketedNoteValue = 35;  // controller 85 right after a note: drawn in brackets
inline constexpr uint8_t kFiveSplit23Value = 38;
inline constexpr uint8_t kFiveSplit32Value = 39;

inline constexpr int kColumnsPerBeat = 32;
inline constexpr int kNotesPerColumn = 16;

struct TNotationSettings {
  int32_t PPQ = 480;
  int NotationTickOffset = 0;  // -120..120 hundred-twentieths of a quarter
  int NotationTranspose = 0;   // semitones
  int ClefSplit = 60;          // lower staff below this shown pitch
  bool TwoStaves = true;       // false: every note on the upper staff
  bool HandSplitting = false;  // channel 9 right hand, 8 left hand
  bool AutoDetectMicroChords = true;
  bool CleanMode = false;      // the glitch filter is on
  int GlitchVelocity = 20;
  int GlitchDurationMS = 30;
  int ChordNoteSeparationMS = 63;
  int ChordTotalSeparationMS = 63;
  int FirstTempo = 120;        // beats per minute: the song's first tempo
  bool DetectIrregularRhythms = true;
  int MaxColumnsPerBeat = 4;   // the resolution (1..4 slots per beat)
};

// The shift the notation tick offset gives a note at this tick: a positive
// offset as it is; a negative one moves a note at most to 9/120 of a quarter
// before its quarter's start (a note in a quarter's last 9/120 at most to
// 111/120 of it), and never before tick 0.
int32_t TickOffsetAt(int32_t tick, int notationTickOffset, int32_t ppq);
// A note too soft and too short to show (only with CleanMode).
bool IsGlitch(const TNotationSettings& s, int velocity, int32_t durationTicks);
// 0 upper staff, 1 lower staff for a note of this shown pitch and channel (0..15).
int StaffOfNote(const TNotationSettings& s, int shownPitch, int channel);
// The chord windows in ticks: notes within `noteGap` of the column's last
// onset and `total` of its first join it. Both are kept at most 3/4 of a
// 32nd note so that two successive 32nds never make one chord (a chord
// played by hand, ±20 ticks at 480, still is one); halved for the regather
// of a cluster.
struct TChordWindow {
  int32_t noteGap = 1;
  int32_t total = 1;
};
TChordWindow ChordWindowTicks(const TNotationSettings& s, bool halved);

// One event of the shown track as the notation reads it.
struct TTrackEvent {
  int32_t tick = 0;      // song tick
  int32_t heard = 0;     // tick + TickOffsetAt(tick)
  int32_t duration = 0;  // note-on: ticks
  EventHandle event;
  uint8_t kind = 0;      // kNoteKind, kControllerKind, kLyricKind
  uint8_t channel = 0;
  uint8_t data1 = 0;     // note: raw pitch; controller: number
  uint8_t data2 = 0;     // note: velocity; controller: value
  uint8_t shown = 0;     // note: shown pitch (TransposeForNotation)
  uint8_t mark = 0;      // note: 0, kGraceNoteValue or kHiddenNoteValue (from the controller after it)
  uint16_t word = 0;     // lyric slot
  static constexpr uint8_t kNoteKind = 1, kControllerKind = 2, kLyricKind = 3;
};

// A track's events in heard-tick order (stable), with the note marks of the
// controller 85 events that follow notes resolved onto the notes.
class TTrackView {
public:
  void Clear() { events_.clear(); }
  // Reads track 1..48 of the song model (nothing for another number).
  void LoadSongTrack(int track, const TNotationSettings& s);
  // For tests and tools: one event, then Finish once all are added.
  void Add(const TTrackEvent& e) { events_.push_back(e); }
  void AddNote(int32_t tick, int pitch, int velocity, int32_t duration, int channel = 0);
  void AddController(int32_t tick, int number, int value, int channel = 0);
  void AddLyric(int32_t tick, uint16_t slot);
  void Finish(const TNotationSettings& s);

  const std::vector<TTrackEvent>& Events() const { return events_; }
  bool Empty() const { return events_.empty(); }
  // Index of the first event whose heard tick is at or after the tick.
  size_t FirstHeardAtOrAfter(int32_t heard) const;
  // The largest song tick of any event (0 when empty).
  int32_t LastTick() const;

private:
  std::vector<TTrackEvent> events_;
};

// One column: notes that sound together as one chord.
struct TColumn {
  std::array<const TTrackEvent*, kNotesPerColumn> notes{};
  uint8_t count = 0;
  bool rest = false;         // a rest marker column
  int32_t firstOnset = 0;    // heard ticks
  int32_t lastOnset = 0;
  uint8_t lowPitch = 127, highPitch = 0;
  uint8_t position = 0;      // slot of the beat (0..3) or position of the irregular beat
};

struct TBeatColumns {
  std::array<TColumn, kColumnsPerBeat> columns{};
  uint8_t count = 0;
  uint8_t irregular = 0;     // n positions when spelled as an irregular beat, else 0
  uint8_t kind = 0;          // 2 or 3 (the 2+3 / 3+2 split of five), 5 a marked five, else 0
  bool marked = false;       // n came from a controller marker
  int32_t beatStart = 0;
  int32_t lateness = 0;      // ticks the player's beats of this bar lie late (early < 0)
};

// Fills the engine's slot tables for one staff-bar and its irregular beats:
// the notation window's IEngraverWindow forwards GatherBar and GatherBeat here.
class TStaffGatherer {
public:
  TNotationSettings Settings;

  void SetTrack(const TTrackView* track) { track_ = track; }
  const TTrackView* Track() const { return track_; }
  // The bar to gather next: its first tick and its beats (1..4 quarters).
  void SetBar(int32_t barStartTick, int beats);
  void GatherBar(TEngraver& e);
  void GatherBeat(TEngraver& e);

  // The columns of a beat (0-based) of the staff last gathered.
  const TBeatColumns& Beat(int beat) const { return beats_[size_t(beat & 3)]; }
  // Builds one beat's columns for a staff without touching an engine (tests,
  // and the spacing pass's note counts).
  void GatherBeatColumns(int staff, int beat, TBeatColumns& out) const;

private:
  struct TTripletEvidence {
    bool candidate = false;
    long double sixteenths = 0, triplets = 0;  // squared offsets, ticks squared
  };
  void AddColumns(int staff, int32_t from, int32_t to, TBeatColumns& out, bool halved) const;
  void GatherRawBeat(int staff, int beatIndex, int32_t lateness, TBeatColumns& out) const;
  void GatherBarColumns(int staff, std::array<TBeatColumns, kMaxBeats>& bar) const;
  TTripletEvidence TripletEvidence(const TBeatColumns& beat) const;
  void ChooseGrid(TBeatColumns& beat, long double clearness) const;
  void ReadMarkers(int staff, int beatIndex, TBeatColumns& beat) const;
  int32_t BarLateness(int staff) const;

  const TTrackView* track_ = nullptr;
  int32_t barStart_ = 0;
  int beats_n_ = 4;
  std::array<TBeatColumns, kMaxBeats> beats_{};
};

// The percent of a whole bar the previous bar's slots cover, never 0 (the
// drawing divides by it; before the first bar it is a full bar).
int PreviousBarPercent(int prevSlots);
