// One line (system) of notation: the staves, clefs, key and time signatures,
// bar lines and numbers, and the bars the rhythm-notation engine spells
// there, drawn onto an IStaffCanvas. The screen and every printed line go
// through it; the window decides what line to draw, this draws it.
//
// The engine's gathering requests go to the gatherer the window passes in
// (the notation model); its drawing requests go to the beat drawer. A bar
// that is not 1..4 whole quarters long (3/8, 9/8, 5/4) is not spelled: its
// notes show as heads with duration lines, as in the staff roll, and it
// counts as a jump for the engine (nothing is carried across it).
#pragma once
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "notation/Engraver.h"
#include "notation/NotationGather.h"
#include "notation/NotationLayout.h"
#include "notation/ui/BeatDrawing.h"
#include "notation/ui/MarkCanvas.h"
#include "notation/ui/StaffCanvas.h"

class StaffWinObj2;


struct TLineRequest {
  int32_t firstTick = 0;
  int32_t lineTicks = 1920;
  int32_t stopTick = INT32_MAX;  // bars starting at or after it are not drawn (printing)
  int noteAreaLeft = 100;
  int noteAreaWidth = 800;
  int staffLeft = 0;
  int staffRight = 1000;
  int upperTop = 0, lowerTop = 0, tabTop = 0;
  bool upper = true, lower = true, tablature = false;
  std::array<uint8_t, 6> tuning{64, 59, 55, 50, 45, 40};  // the tablature's strings 1..6
  TTabPositions tabPositions;                           // the fretboard's positions (empty: none)
  bool clef = true, keySignature = true, timeSignature = false;
  bool printing = false;
  int key = 0;
  bool minor = false;  // the key is minor
  int track = 1;
  int ppq = 480;
  int clefSplitPitch = 60;
  bool spellNotes = true;
  // After a jump the engine spells from this bar, drawing nothing before the
  // line, so that the notes held into the line arrive tied (0: one bar back).
  int32_t carryFromBar = 0;
  bool barNumbers = true;
  // Added to the bar numbers shown: the song's display offset (and on paper
  // the print's own); a printed number is never below 0.
  int barNumberOffset = 0;
  // The spacing pass: each bar is spelled once without drawing, its slots
  // laid out by what they hold (ComputeBarSlotLayout), then drawn there.
  bool spacing = false;
  // Time signatures: at the line's start, and after every bar line where
  // the meter changes inside the line.
  bool meterChanges = true;
  bool chordSymbols = false;
  int chordVerticalPosition = 5;  // steps above the staff (ChordVerticalPosition)
  int chordFontChoice = 0;
  int notationTranspose = 0;
  // The lyric and text events of this track are written under the upper
  // staff (nullptr: none).
  const TTrackView* lyrics = nullptr;
  int lyricPosition = 0;          // LyricPosition, -32..32: 32nds of the band lower
  // Staff-roll mode: no spelling; every note of the track is a head at its
  // heard tick, on beat and subdivision lines (`subdivisions` per quarter),
  // with a duration line when asked.
  bool staffRoll = false;
  const TTrackView* rollTrack = nullptr;
  TNotationSettings rollSettings;
  int subdivisions = 4;
  bool durationLines = false;
  // Staff roll: the bar lines with the beat and subdivision lines
  // (ShowBarLines), and a velocity line up from each head (ShowVelLines).
  bool barLines = true;
  bool velocityLines = false;
  // The engine's own switches: a note lasts up to the next onset
  // (MinimizeRests); ornament notes gathered into a chord are dropped
  // (CleanMode).
  bool minimizeRests = true;
  bool cleanMode = false;
  // The bars' leads and widths to lay the line out by, so that the tracks of
  // a printed system keep their bar lines one above the other (null: the
  // line's own, measured).
  const std::vector<TBarRoom>* rooms = nullptr;
  TNotationDevice device;   // sizes of the spacing pass in this device's pixels
  int fontPercent = 100;    // the zoom of those sizes
};

class TStaffLine : public IEngraverWindow {
public:
  // `gatherer` answers GatherBar and GatherBeat from the shown track, `bars`
  // is the song's meter map; `records` gets the page note cells and grid
  // lines (all borrowed).
  TStaffLine(const TNotationFonts& fonts, StaffWinObj2* records, TStaffGatherer* gatherer, const TBarMap* bars);

  // Draws one line. `painter` (may be null) draws the time signature.
  void Draw(IStaffCanvas& canvas, QPainter* painter, const TLineRequest& request);
  // The bars of the line the request gives as its layout sees them (their
  // leads and least widths), measured without drawing anything; the engine
  // is put back as it was.
  std::vector<TBarRoom> MeasureRooms(const TLineRequest& request);
  // Forget the last spelled bar: the next line starts the engine afresh.
  void ResetSpelling() { lastSpelledBar_ = -2; }
  void SetGatherer(TStaffGatherer* gatherer) { gatherer_ = gatherer; }
  void SetFonts(const TNotationFonts& fonts);
  TEngraver& engine() { return *engine_; }
  TBeatDrawer& drawer() { return *drawer_; }
  // The x of a tick on the line drawn last (a bar's first tick: right of a
  // signature there), and of the bar line before a tick.
  int TickX(int32_t tick) const;
  int BarX(int32_t tick) const;
  // How the line drawn last maps ticks to x (its bars' leads).
  const TLineWarp& Warp() const { return lineGeometry_.Warp; }
  int BarsDrawn() const { return barsDrawn_; }
  int LastBarDrawn() const { return lastBarDrawn_; }

  void GatherBar(TEngraver& e) override;
  void DrawGroup(TEngraver& e) override;
  void GatherBeat(TEngraver& e) override;
  void DrawColumns(TEngraver& e) override;

private:
  // The request's line and note area, before its bars are measured.
  void BeginLine(const TLineRequest& r);
  // The drawer set up for the line's bars from `bar` on; the bar the engine
  // starts spelling from (earlier when the line does not follow the last
  // spelled bar, for the notes held into it).
  int BeginBars(const TMeterBar& bar, int key);
  // Each shown bar's lead and least widths, spelling from bar `from`.
  std::vector<TBarRoom> BarRooms(const TBarMap& map, int from, const TMeterBar& bar, int key);
  int KeySignatureWidth(int key) const;
  void DrawTimeSignature(IStaffCanvas& canvas, int x, int top, const TMeterBar& meter);
  int TimeSignatureWidth(const TMeterBar& meter) const;
  // The room a sign on the bar's first notes needs left of them (0: none).
  int OpeningSignRoom(const TMeterBar& bar, const TLineKey& key) const;
  // A key change inside the line: naturals for the signs dropped, then the
  // new key's signs; its width in pixels.
  static int CancelledSigns(int from, int to);
  int KeyChangeWidth(int from, int to) const;
  void DrawKeyChange(IStaffCanvas& canvas, int x, int top, bool lower, int from, int to);
  void DrawChordSymbols(IStaffCanvas& canvas);
  // The line and its note area as the request gives them (ticks to x).
  const TLineState& RequestLineState() const { return lineState_; }
  const TLineGeometry& RequestLineGeometry() const { return lineGeometry_; }
  // The room bar `b` needs before its notes (0: none); `barKey` follows
  // the key changes bar by bar; `signRoom` gets the part of it kept for
  // the signs of the bar's first notes.
  int BarLead(const TBarMap& map, int b, int firstShown, TLineKey& barKey, int* signRoom = nullptr) const;
  // The baseline of the chord symbols' row.
  int ChordLineY() const;
  void DrawLyrics(IStaffCanvas& canvas);
  // The bar numbers of the line at their baseline, each raised clear of the
  // tuplets' numbers and brackets drawn under it.
  void DrawBarNumbers(IStaffCanvas& canvas, int baseline);
  void DrawStaffRoll(IStaffCanvas& canvas);
  // The notes of the line (or of one bar of it) as heads at their pitch and
  // heard tick, with duration lines when asked. In a bar, `lead` is the room
  // before its notes, the last `signRoom` of it free for their signs.
  void DrawRollNotes(IStaffCanvas& canvas, const TTrackView& track, const TLineState& line, const TLineGeometry& g,
                     bool durationLines, const TMeterBar* bar, int lead, int signRoom, int key,
                     bool velocityLines = false);
  // The duration and velocity lines' ink and width: the fonts' duration
  // pens (green, or blue with DurLineColor 1).
  TInk DurationInk() const;
  int DurationPenWidth() const;
  // The ink of one grid head at x and of its sign, if it has one, before
  // packing (as DrawRollNotes draws them).
  void GridNoteInk(const TRollNote& n, int x, std::vector<TBox>& heads, std::vector<TSignToPlace>& signs) const;
  // The least width of a bar shown as grid heads in which the heads of
  // each staff, at their ticks, keep their signs `gap` clear of the head
  // before.
  int GridBarWidth(const TMeterBar& bar, int key, int gap) const;
  // Spells one bar on both shown staves (the drawer's canvas decides whether
  // anything is drawn).
  void SpellStaves(int beats, int resolution, bool keepBeatTables);
  // Before the line's layout: the least width of each shown bar's columns
  // (its sign room included; 0 for a bar not spelled), with room between
  // them and with their ink just clear, from a measuring spelling of bars
  // from..; the engine and the drawer are put back after.
  std::vector<std::pair<int, int>> MeasureLine(const TBarMap& map, int from, int firstShown, int32_t lineEnd);
  // Measures the bar, lays its slots and irregular beats out and puts the
  // engine back as it was before the bar, ready to spell it again.
  void MeasureBar(int beats, int resolution);
  void DrawKeySignature(IStaffCanvas& canvas, int x, int top, bool lower, int key);
  // A printed line ending inside a held note: the tie leaves it to the
  // line's end (the next line brings the note in tied).
  void DrawTiesOut(IStaffCanvas& canvas, const TMeterBar& bar);

  const TNotationFonts* fonts_;
  StaffWinObj2* records_;
  TStaffGatherer* gatherer_;
  const TBarMap* bars_;
  TRecordingCanvas nothing_;
  // The line's operations as placement records (kept for their capacity).
  std::unique_ptr<TMarkCanvas> collect_;
  const TNotationFonts* collectFonts_ = nullptr;
  // The x of every head drawn on the upper staff of the line (lyrics go
  // under the nearest one).
  std::vector<int> upperHeads_;
  // Heads, ledger lines, tuplet numbers and brackets of the line, and its
  // bar numbers (x, text), drawn after the notes.
  std::vector<TDrawOp> marks_;
  std::vector<std::pair<int, QString>> barNumbers_;
  std::unique_ptr<TEngraver> engine_;
  std::unique_ptr<TBeatDrawer> drawer_;
  std::unique_ptr<TEngraver> beforeBar_;  // the engine before the measuring spelling
  std::unique_ptr<TEngraver> beforeLine_;  // the engine before the line's measuring
  // Final column x (percent of the bar) of each staff's irregular beats in
  // the bar being drawn with the spacing pass.
  TIrregularColumns irregular_;
  TLineRequest request_;
  TLineState lineState_;
  TLineGeometry lineGeometry_;  // with the line's warp
  int lastSpelledBar_ = -2;
  int barsDrawn_ = 0;
  int lastBarDrawn_ = 0;
};
