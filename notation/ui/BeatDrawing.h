// Drawing what the rhythm-notation engine spelled: a regular group
// (DrawGroup) or an irregular beat (DrawColumns) of the staff being spelled,
// onto an IStaffCanvas. Rests, heads of every chord note (at most 16) with
// accidentals, dots and ledger lines, seconds, chord stems, beams with their
// slope held to 1/4, second and further beams with hooks, the 2+3 / 3+2 split
// of a five-note beat, tuplet brackets and ties. Each drawn head becomes a
// page note cell and each slot or position a grid line for the mouse (in the
// window's StaffWinObj2). In the spacing pass nothing is drawn: the slot and
// column facts of the bar layout are recorded instead.
//
// Geometry: x values are window pixels; a column's x is the centre of its
// heads. y grows downwards; a staff's bottom line is at top + StaffHeight - 1,
// a step is StepHeight pixels, step 0 is the treble staff's bottom line (E4)
// and the bass staff's bottom line is step -12 (G2). Window thread only.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "notation/Engraver.h"
#include "notation/NotePlacement.h"
#include "notation/NoteSpacing.h"
#include "notation/ui/StaffCanvas.h"

struct TNotationFonts;
class StaffWinObj2;

// What the window knows of the line being drawn.
// The fretboard's strings (1..6) and frets for a note of a channel (1..16);
// false when there is no fretboard to ask.
using TTabPositions = std::function<bool(int channel, int pitch, std::vector<std::pair<int, int>>& out)>;

struct TDrawGeometry {
  int noteAreaLeft = 0;
  int noteAreaWidth = 1;
  int lineTicks = 1920;
  int ppq = 480;
  int32_t screenFirstTick = 0;
  int32_t barStartTick = 0;
  // Where the line's layout puts the bar (a bar opening with a key or time
  // signature gets room for it, every bar's length gives up its share): its
  // notes start this many pixels right of where the tick alone puts them, in
  // the bar's width times barScale.
  int barLead = 0;
  long double barScale = 1;
  // Of the room before the bar's notes, the pixels kept for their signs
  // (the columns' ink may reach that far left of where the notes start).
  int barSignRoom = 0;
  int upperStaffTop = 0;
  int lowerStaffTop = 0;
  int tabTop = 0;
  int rightLimit = 100000;   // window x past which no head is drawn
  bool printing = false;
  int keySignature = 0;      // shown key, -7..7
  bool minorKey = false;     // the key is minor (its raised seventh is spelled as the leading note)
  uint16_t chordCode = 0;    // transposed chord in force (0 none)
  int clefSplitPitch = 60;
  bool showTablature = false;
  std::array<uint8_t, 6> tuning{64, 59, 55, 50, 45, 40};  // strings 1..6
  TTabPositions tabPositions;  // empty: the tuning's lowest-fret string
  int shownTrack = 1;
  // The chord symbols' line: stems, beams and brackets going up stop there
  // when a symbol stands at their beat or next to it in the bar
  // (ChordSymbolLimit). -31000: no symbols on the line.
  int chordLineY = -31000;
  std::vector<int32_t> chordTicks;  // where the line's symbols stand
};

// Accidentals written on each staff step -40..40: in the line (cleared per
// line) and in the bar (cleared per bar). Values -1 flat, 1 sharp, 2 natural,
// 3 double sharp.
struct TLineAccidentals {
  std::array<int8_t, 81> line{};
  std::array<int8_t, 81> bar{};
  void ClearLine() { line.fill(0); bar.fill(0); }
  void ClearBar() { bar.fill(0); }
};

// Accidental decisions.
inline constexpr int kWriteNone = 254;
inline constexpr int kWriteAlways = 2;
inline constexpr int kWriteUnlessKey = 0;

class TBeatDrawer {
public:
  TBeatDrawer(const TNotationFonts& fonts, IStaffCanvas& canvas, StaffWinObj2* records)
      : fonts_(fonts), canvas_(&canvas), records_(records) {}
  void SetCanvas(IStaffCanvas& canvas) { canvas_ = &canvas; }
  void SetRecords(StaffWinObj2* records) { records_ = records; }

  TDrawGeometry geometry;
  TLineAccidentals memory;
  TSlotPositions slotPositions;
  // The spacing pass's facts (the window reads them after the pass).
  TBarSlotLayout barLayout;
  std::array<std::array<TBeatLayout, kMaxBeats>, 2> beatLayouts{};

  void DrawGroup(TEngraver& engine);
  void DrawColumns(TEngraver& engine);

  // ---- the room of a bar's columns ----
  // How far each column's ink reaches left and right of its x, per staff
  // [0 upper, 1 lower] and slot or irregular beat position: the measuring
  // spelling (SpacingPass) fills it.
  struct TColumnExtent {
    int16_t left = 0, right = 0;
    int16_t top = 0, bottom = -1;  // the rows of its heads and signs (empty: none)
    bool used = false;
    void AddRows(const TBox& ink) {
      if (ink.Empty()) return;
      const bool none = bottom < top;
      top = int16_t(std::clamp(none ? ink.top : std::min<int>(top, ink.top), -30000, 30000));
      bottom = int16_t(std::clamp(none ? ink.bottom : std::max<int>(bottom, ink.bottom), -30000, 30000));
    }
  };
  struct TBarExtents {
    std::array<std::array<TColumnExtent, kBarSlots>, 2> bySlot{};
    std::array<std::array<std::array<TColumnExtent, kMaxPositions>, kMaxBeats>, 2> byPosition{};
  };
  // The moves (pixels) that keep the columns of a bar apart.
  struct TBarMoves {
    std::array<std::array<int16_t, kBarSlots>, 2> bySlot{};
    std::array<std::array<std::array<int16_t, kMaxPositions>, kMaxBeats>, 2> byPosition{};
    // Where the bar's notes were drawn on this line (ColumnX's offset and
    // whole-note width; bars of a line differ in scale); 0: not drawn.
    int barOffset = 0, wholeWidth = 0;
    // Per staff: the x of the note an irregular last beat holds past the
    // bar (INT32_MIN: none).
    std::array<int, 2> carriedX{INT32_MIN, INT32_MIN};
  };
  TBarExtents extents;
  TBarMoves moves;      // of the bar being drawn
  TBarMoves lastMoves;  // of the bar before it (ties come from there)
  // After the measuring spelling of a bar: the moves of its columns
  // (ColumnMoves), from the slot and irregular positions the drawing will
  // use (`measured` is the engine as the measuring left it). `upper` and
  // `lower` are the staves shown.
  void PlaceColumns(const TEngraver& measured, bool upper, bool lower);
  // After the measuring spelling: the least width (pixels from the bar's
  // start to its end, its sign room included) that holds its columns' ink
  // `gap` pixels apart.
  int MeasuredWidth(const TEngraver& measured, bool upper, bool lower, int gap) const;
  // The bar is drawn: its moves are the ones ties to the next bar leave from.
  void EndBarMoves() {
    lastMoves = moves;
    moves = TBarMoves{};
  }
  // A new line: the bar before was drawn elsewhere, if at all.
  void StartLine() { lastMoves.wholeWidth = 0; }

  // ---- the shared operations ----
  // Spelled step of a shown pitch and whether it goes on the lower staff.
  int StepOf(int pitch) const;
  bool OnLowerStaff(int step) const;
  int StepY(int step, bool lower) const;
  int NoteY(int pitch, bool* lower = nullptr) const;
  int DecideAccidental(int step, int pitch);
  // The sign a head is written with for a decision: -1, 1, 2 (natural), 3
  // (double sharp) or 0.
  int SignToWrite(int pitch, int decision) const;
  int StemX(int x, int direction) const;
  // The chord line when a symbol stands at beats first..last of the bar
  // being drawn (1-based) or at the beat before or after them in the bar,
  // else -31000.
  int ChordSymbolLimit(int firstBeat, int lastBeat, int beats) const;
  // A beam from (x0, y0) to (x1, y1) on the side given by direction.
  void DrawBeam(int x0, int y0, int x1, int y1, int direction, const char* tag = "beam");
  void DrawRestGlyph(bool lower, bool highlighted, int dots, int x, int code);
  struct TNoteGlyph {
    int pitch = 60;
    EventHandle event;
    bool grace = false;
    int accidentalRoom = 0;  // pixels left of the head kept for the sign (0: just before it)
    int direction = 0;       // stem -1 down, +1 up, 0 the note's own
    int dots = 0;
    int step = 0;
    int decision = kWriteUnlessKey;
    bool highlighted = false;
    int x = 0;               // the head's left edge
    int code = 4;
    int channel = 1;         // 1..16
    bool tied = false;       // continues a tied note (no tablature number)
    int staff = -1;          // 0 upper, 1 lower, -1 by the clef split
    int tabX = -1;           // the tablature number's x (a chord's, not a head set beside); -1: x
  };
  // Returns the head's y.
  int DrawNoteGlyph(const TNoteGlyph& g);
  // The head glyph the last DrawNoteGlyph drew (drawn false: none).
  struct THeadDrawn {
    bool drawn = false;
    GlyphRole role = GlyphRole::HeadBlack;
    double scale = 1;
  };
  const THeadDrawn& LastHead() const { return lastHead_; }
  void DrawTablatureNumber(int x, bool bracketed, int pitch, int channel);
  // The line's fret numbers are placed anew (each keeps its string clear of the others').
  void ResetTablature() { tabTaken_.clear(); }
  // A fret number at its string (x, baseline y); on paper in a gap of the line.
  void TabNumberText(int x, int y, const QString& text, TInk ink);
  // A tie from origin x to x (both column centres) at a head, over it or under it.
  void DrawTie(int originX, int x, int headY, bool curveOver);
  // The column x of a slot of the bar spelled last on a staff (of the note
  // its irregular last beat holds past it: that note's own).
  int SlotX(int slot, int staff) const;
  // The move of a position of the last beat of the bar before.
  int PreviousBeatMove(const TEngraver& engine, int staff, int position) const;
  // The irregular beats the spacing pass laid out (borrowed; nullptr or a
  // beat not laid out: the engine's even spread of its positions).
  const TIrregularColumns* irregularPercents = nullptr;
  // A tie leaving the head of this shown pitch at column x, to rightX: the
  // rank-th from the top of `count` notes held out of the line together.
  void DrawTieOut(int x, int pitch, bool lower, int rightX, int rank, int count);

  // Placement columns: each drawn chord, rest and tuplet bracket gets its
  // own, so that its marks are known as one (see NotePlacement.h).
  int32_t NewColumn() { return nextColumn_++; }
  void ResetColumns() { nextColumn_ = 0; }

  int headWidth() const;
  int halfHeadWidth() const;
  double stepHeight() const;
  int staffHeight() const;
  int linePenWidth() const;

private:
  THeadDrawn lastHead_;
  struct TTabTaken {
    int string, left, right;
  };
  std::vector<TTabTaken> tabTaken_;  // the line's fret numbers so far: their strings and extents
  struct TChordNote {
    int pitch = 0;
    EventHandle event;
    uint8_t flag = 0;
    int duration = 0;
  };
  struct TItem {
    bool rest = false;
    bool grace = false;
    bool beamed = false;
    int code = 0, dots = 0;
    int x = 0;                 // column centre
    int highY = 0, lowY = 0;   // highest and lowest heads (grace marks left out)
    int stemDir = 0;
    int count = 0;
    std::array<TChordNote, 16> notes{};
    int slot = 0;              // slot or position
    uint8_t tiedFrom = kNotTied;
    uint8_t restMarker = 0;
    bool lower = false;
    int32_t column = -1;       // its placement column (set when drawn)
  };
  struct TBeamSpec {
    int firstX = 0, lastX = 0, y0 = 0, y1 = 0, dir = 1;
    double YAt(int x) const;
  };

  bool BarLeftOfScreen(int& barOffset, int& wholeWidth, int& barWidth, int beats) const;
  // The measured columns of a bar in x order per staff, with their partners,
  // and where each came from: slot (0..15) or 16 + beat * 32 + position.
  void CollectColumns(const TEngraver& measured, bool upper, bool lower, std::array<std::vector<TColumnInk>, 2>& staves,
                      std::array<std::vector<int>, 2>& keys) const;
  void CollectChord(const TPitchNotes& events, const TPitchFlags& flags, TItem& item) const;
  // The chord of a note item whose staff (lower) is set, its highest and lowest heads,
  // and whether it is a grace chord, which is never beamed.
  void CollectNoteItem(const TPitchNotes& events, const TPitchFlags& flags, TItem& item) const;
  int ChordDirection(const TItem& item) const;
  int MiddleLineY(bool lower) const;
  struct TColumnFacts {
    uint8_t kind = 0;          // TColumnKind
    bool displacedRight = false;
    bool displacedLeft = false;
    bool flagHookUp = false;
    int left = 0, right = 0;   // the heads' and signs' ink left and right of the column's x
    TBox ink;                  // the heads' and signs' box
  };
  // The ink of a rest glyph left and right of its column's x.
  void RestExtent(int code, int& left, int& right) const;
  using TItems = std::array<TItem, kMaxPositions>;
  // Draws (or in the spacing pass only decides) the heads of one item; with
  // `stemless` every head but (keepFirstCode) the first is drawn without a
  // stem. tieOrigin: x a tie into the item comes from, INT32_MIN for none.
  TColumnFacts DrawChordHeads(TItem& item, bool stemless, bool keepFirstCode, int tieOrigin);
  // Everything after the items were collected: heads, stems, beams, hooks,
  // the bracket; `split`: how a five-note beat is split under its second beam.
  void DrawItems(TItems& items, int count, int tuplet, int beamLevels, bool irregular, TFiveSplit split,
                 int wholeWidth, int chordLimit, const std::array<int, kMaxPositions>& tieOrigins,
                 std::array<TColumnFacts, kMaxPositions>& facts);
  // clear: how far stems up reach above their highest head at the least.
  TBeamSpec PlaceBeam(const TItems& items, int first, int last, int dir, int clear, int chordLimit) const;
  void DrawTuplet(int firstX, int lastX, int y, int number);
  bool IsBracketed(EventHandle event) const;
  void AddCell(int x, int y, int pitch, EventHandle event, int step, int code, bool upper, bool grace);
  int ColumnX(double percent, int barOffset, int wholeWidth) const;
  // Keeps where the bar being drawn stands (u, a), for ties out of it.
  void NotePlace(int u, int a);
  // The x of a column of the bar before, `percent` of a whole note from its
  // start (the bar `length` percent long), for this bar at (u, a): where
  // that bar was drawn, else reckoned back from this bar's start.
  int PreviousBarX(long double percent, long double length, int u, int a) const;

  const TNotationFonts& fonts_;
  IStaffCanvas* canvas_;
  StaffWinObj2* records_;
  bool spacingPass_ = false;
  int32_t nextColumn_ = 0;
};
