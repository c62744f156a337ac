/*
 * Draws the heads, rests, stems, beams, tuplets, ties and tablature numbers of a beat, or only
 * measures them. DrawGroup takes groups on the bar's sixteenth slots and DrawColumns takes
 * irregular beats; both fill a list of items, find where ties start and pass the list to
 * DrawItems, which draws the chords through DrawChordHeads. In a spacing pass the same path puts
 * no ink on the canvas but fills the extents and layouts. PlaceColumns turns those extents into
 * moves, so it must run between measuring and drawing, and the drawing pass adds the moves to its
 * columns. The accidental memory changes with every head visited, so the order of visits matters.
 */
#include "notation/ui/BeatDrawing.h"

#include <QFontMetrics>

#include <algorithm>
#include <cmath>

#include "notation/NotationGather.h"
#include "notation/NotationSpelling.h"
#include "notation/NotePlacement.h"
#include "notation/ui/MarkCanvas.h"
#include "notation/ui/NotationFonts.h"
#include "notation/ui/StaffWinObj2.h"
#include "song/Rounding.h"
#include "song/SongModel.h"

namespace {

int R(long double v) { return int(RoundEven(v)); }

constexpr int kUpperMiddlePitch = 71;  // B4
constexpr int kLowerMiddlePitch = 50;  // D3
// Steps count from the upper staff's bottom line, with lines on even steps: 0 to 8 for the upper
// staff and -12 to -4 for the lower. The middle lines are therefore 4 and -8.
constexpr int kUpperMiddleStep = 4;
constexpr int kLowerMiddleStep = -8;
// Says that no chord symbol is near. It lies so far above the page that taking the maximum with it
// changes nothing.
constexpr int kNoChordLimit = -31000;
constexpr int kShortTie = 8;  // the shortest tie drawn, in pixels

// The steps of a note's ledger lines: every second step outside its staff,
// from the staff out to the note.
template <typename F>
void ForEachLedger(int step, bool lower, F&& each) {
  // An upper step of 13 gives lines at 10 and 12, a lower step of 0 gives -2 and 0, and a note
  // inside its staff gives none. The two loops exclude each other.
  if (lower) {
    for (int j = -14; j >= step; j -= 2) each(j);
    for (int j = -2; j <= step; j += 2) each(j);
  } else {
    for (int j = 10; j <= step; j += 2) each(j);
    for (int j = -2; j >= step; j -= 2) each(j);
  }
}

// The head a note of this value has when the beam or the tuplet draws its stem.
int CodeOfHead(int code) { return code <= kWholeCode ? kWholeCode : code <= kHalfCode ? kHollowHeadCode : kBlackHeadCode; }

// A beat needs beam level `level` (2 = the sixteenth's) for a code: 16 for 2,
// 32 for 3...; the 128th (65) counts as 128.
bool NeedsLevel(int code, int level) {
  const int value = code == 65 ? 128 : code;
  return value >= (1 << (level + 2));
}

}  // namespace

// At least 1, since widths and stem offsets are derived from it even at the smallest sizes.
int TBeatDrawer::headWidth() const { return std::max(1, fonts_.metrics.headWidth); }
int TBeatDrawer::halfHeadWidth() const { return fonts_.metrics.halfHeadWidth; }
double TBeatDrawer::stepHeight() const { return fonts_.metrics.stepHeight; }
int TBeatDrawer::staffHeight() const { return fonts_.metrics.staffHeight; }
int TBeatDrawer::linePenWidth() const { return std::max(1, fonts_.metrics.linePenWidth); }

int TBeatDrawer::StepOf(int pitch) const {
  // The step depends on key and chord as well as on pitch, so the same pitch may stand on another
  // line after either changes.
  return PitchToStaffStep(std::clamp(pitch, 0, 127), geometry.chordCode, geometry.keySignature, geometry.minorKey);
}

bool TBeatDrawer::OnLowerStaff(int step) const {
  // The split is held between -9 and 6: steps from 6 up are on the upper staff and steps below -9
  // on the lower one, whatever split pitch is set.
  const int split = std::max(std::min(6, StepOf(geometry.clefSplitPitch)), -9);
  return step < split;
}

int TBeatDrawer::StepY(int step, bool lower) const {
  const int top = lower ? geometry.lowerStaffTop : geometry.upperStaffTop;
  const int bottomLine = top + staffHeight() - 1;
  // y grows downwards, so a higher step is subtracted. With a staff height of 33 and a step height
  // of 4, upper step 4 lies at top + 32 - 16. Lower steps get 12 added, so -8 lands at the same
  // place in its own staff.
  return bottomLine - int(TruncToInt((lower ? step + 12 : step) * (long double)stepHeight()));
}

int TBeatDrawer::NoteY(int pitch, bool* lower) const {
  const int step = StepOf(pitch);
  const bool l = OnLowerStaff(step);
  if (lower) *lower = l;
  return StepY(step, l);
}

int TBeatDrawer::MiddleLineY(bool lower) const { return StepY(lower ? kLowerMiddleStep : kUpperMiddleStep, lower); }

// Call this once per head, in drawing order: it records the sign it decides about, and a second
// call for the same note would answer kWriteNone.
int TBeatDrawer::DecideAccidental(int step, int pitch) {
  const size_t i = size_t(std::clamp(step, -40, 40) + 40);
  int c = AccidentalOfPitch(pitch, geometry.chordCode, geometry.keySignature, geometry.minorKey);
  // Stored signs are 1 and -1 as they are, 2 for a natural and 3 for a double sharp. An entry of 0
  // then means that nothing was noted at this step, and it never equals a real sign.
  if (c == 0) c = 2;
  else if (c == 2) c = 3;
  int decision;
  // The same sign already holds at this step in the bar, so it isn't repeated.
  if (c == memory.bar[i]) {
    decision = kWriteNone;
  } else if ((memory.line[i] == 2 || memory.line[i] == 3) && (c == 1 || c == -1)) {
    decision = kWriteAlways;  // after a natural or a double sharp the key's own sign is written again
  } else {
    // SignToWrite leaves out a sign the key already gives. In C major an F sharp is written under
    // this rule; an F natural after it is natural in the key, so it needs kWriteAlways to cancel
    // the sharp.
    decision = kWriteUnlessKey;
    if (IsNaturalInKey(pitch, geometry.keySignature, geometry.minorKey) &&
        (memory.line[i] == 1 || memory.line[i] == -1 || memory.line[i] == 3))
      decision = kWriteAlways;
  }
  memory.bar[i] = int8_t(c);
  memory.line[i] = int8_t(c);
  return decision;
}

// Turns a decision into the sign to draw: 1 or -1, 2 for a natural, 3 for a double sharp, 0 for
// nothing. It leaves the memory alone, so it can be called repeatedly.
int TBeatDrawer::SignToWrite(int pitch, int decision) const {
  const int sign = AccidentalOfPitch(pitch, geometry.chordCode, geometry.keySignature, geometry.minorKey);
  if (sign == 2) return decision != kWriteNone ? 3 : 0;  // no key gives a double sharp
  if (sign == 0) {
    // A natural that belongs to the key needs kWriteAlways; one that departs from the key is
    // written unless the decision forbids it.
    const bool natural = IsNaturalInKey(pitch, geometry.keySignature, geometry.minorKey);
    return (natural && decision == kWriteAlways) || (!natural && decision != kWriteNone) ? 2 : 0;
  }
  // In G major the first F sharp is kWriteUnlessKey and the key gives the sharp, so nothing is
  // drawn.
  const bool keyGives = KeySignatureAlters(pitch, geometry.keySignature, geometry.minorKey) == sign;
  return (!keyGives && decision != kWriteNone) || (decision == kWriteAlways && keyGives) ? sign : 0;
}

// x is the column's middle, not the head's left edge. Down stems stand at the left side and up
// stems at the right: with a head of 10, half of 5 and a pen of 1 that is x - 5 and x + 4. A
// thicker pen is moved inwards so its outer edge stays near the head's.
int TBeatDrawer::StemX(int x, int direction) const {
  const int pen = linePenWidth();
  if (direction < 0) return x - (halfHeadWidth() - (pen > 1 ? int(TruncToInt(0.57L * pen)) : 0));
  return x + headWidth() - halfHeadWidth() - (pen == 1 ? 1 : int(TruncToInt(0.7L * pen)));
}

void TBeatDrawer::DrawBeam(int x0, int y0, int x1, int y1, int direction, const char* tag) {
  const int t = std::max(1, R(stepHeight() / 1.5L));
  // The given y is the outer edge, where the stems end. The thickness grows towards the heads:
  // downwards for up stems, upwards for down stems.
  if (direction < 0) {
    y0 -= t - 1;
    y1 -= t - 1;
  }
  // Rows y - 1 .. y + t - 2 at each end.
  if (y0 == y1) {
    // QRect takes both corners as included, so this covers the same rows as the comment above
    // gives.
    canvas_->FillRect(tag, QRect(QPoint(x0, y0 - 1), QPoint(x1 + 1, y0 + t - 2)));
    return;
  }
  canvas_->Polygon(tag, {QPoint(x0, y0 - 1), QPoint(x1, y1 - 1), QPoint(x1, y1 + t - 2), QPoint(x0, y0 + t - 1)});
}

double TBeatDrawer::TBeamSpec::YAt(int x) const {
  // A beam without width would divide by zero. Otherwise y is read off the straight line: from
  // (10, 50) to (30, 60), x = 20 gives 55. Values outside the ends are extrapolated.
  if (lastX == firstX) return y0;
  return y0 + double(y1 - y0) * (x - firstX) / double(lastX - firstX);
}

void TBeatDrawer::DrawRestGlyph(bool lower, bool highlighted, int dots, int x, int code) {
  const std::optional<GlyphRole> role = RestRole(code);
  if (!role || !fonts_.glyphs) return;  // a code outside the table draws a blank
  const int top = lower ? geometry.lowerStaffTop : geometry.upperStaffTop;
  const int w = R(fonts_.glyphs->width(*role));
  // Centred on x, unlike heads, which get their left edge. RestExtent splits the width in the same
  // way, so the measured space fits the drawn rest.
  const int left = x - w / 2;
  const TInk ink = highlighted ? TInk::Blue : TInk::Black;
  canvas_->Glyph("rest", *role, left, top + staffHeight() - 1, ink);
  // The dots are spaced by a quarter note's width and stand in the space above the middle line:
  // step 5 above, -7 below.
  const int quarterWidth = R(fonts_.glyphs->width(GlyphRole::NoteUpQuarter));
  for (int k = 1; k <= dots; ++k)
    canvas_->Glyph("dot", GlyphRole::Dot, left + (quarterWidth + 2) * k, StepY(lower ? -7 : 5, lower), ink);
}

bool TBeatDrawer::IsBracketed(EventHandle event) const {
  // The mark is a controller event directly after the note in the event chain. Its channel is
  // ignored. A handle that no longer resolves, or a note at the end, is not bracketed.
  const TEventNode* n = Events().Resolve(event);
  if (!n || n->next == kNilNode) return false;
  const TEventNode& next = Events()[n->next];
  return (next.status & 0xF0) == 0xB0 && next.Data1 == kIrregularLowerController && next.Data2 == kBracketedNoteValue;
}

// Returns the head's y, which callers use for the cell and the tie. It also leaves in lastHead_
// what was drawn, for AddCell to copy.
int TBeatDrawer::DrawNoteGlyph(const TNoteGlyph& g) {
  const int step = g.step;
  const bool lower = g.staff < 0 ? OnLowerStaff(step) : g.staff == 1;
  const int y = StepY(step, lower);
  if (!fonts_.glyphs) return y;
  // A note on the middle line itself counts as not above it, so with no direction given its stem
  // goes up.
  const bool aboveMiddle = lower ? step >= kLowerMiddleStep + 1 : step > kUpperMiddleStep;
  const bool stemDown = g.direction < 0 || (g.direction == 0 && aboveMiddle);
  // The two bare head codes skip NoteRole, whose glyphs may bring their own stem and flag.
  const std::optional<GlyphRole> role =
      g.code == kBlackHeadCode    ? std::optional(GlyphRole::HeadBlack)
      : g.code == kHollowHeadCode ? std::optional(GlyphRole::HeadHollow)
                                  : NoteRole(g.code, stemDown, g.grace);
  const bool bracketed = IsBracketed(g.event);
  const TInk ink = g.highlighted ? TInk::Red : bracketed ? TInk::Blue : TInk::Black;
  // Bare heads have no grace variant among the roles, so a grace head is the normal one drawn
  // smaller.
  const double scale = g.grace && (g.code == kBlackHeadCode || g.code == kHollowHeadCode) ? kGraceScale : 1;

  // Ledger lines, every second step outside the staff up to the note.
  const int ledgerLeft = g.x - R(fonts_.glyphs->ledgerExtension());
  ForEachLedger(step, lower, [&](int j) { canvas_->Glyph("ledger", GlyphRole::Ledger, ledgerLeft, StepY(j, lower)); });
  // Cleared before the test, so a code without a glyph doesn't leave the previous head in the next
  // cell.
  lastHead_ = {};
  if (!role) return y;  // a code outside the table draws no head
  canvas_->Glyph("head", *role, g.x, y, ink, scale);
  lastHead_ = {true, *role, scale};

  // Dots.
  const int quarterWidth = R(fonts_.glyphs->width(GlyphRole::NoteUpQuarter));
  const int dotY = step % 2 == 0 ? StepY(step + 1, lower) : y;  // a head on a line dots the space above
  for (int k = 1; k <= g.dots; ++k)
    canvas_->Glyph("dot", GlyphRole::Dot, g.x + quarterWidth + (k - 1) * int(TruncToInt(quarterWidth * 0.75L)) + 2, dotY, ink);

  // Accidental.
  const int drawn = SignToWrite(g.pitch, g.decision);
  if (drawn != 0) {
    if (const std::optional<GlyphRole> acc = AccidentalRole(drawn, g.grace)) {
      const int w = R(fonts_.glyphs->width(*acc));
      // The sign's right edge ends one pixel before the head, or before the displaced head that
      // accidentalRoom makes way for.
      canvas_->Glyph("accidental", *acc, g.x - g.accidentalRoom - w - 1, y, ink);
    }
  }

  if (bracketed) {
    const QFontMetrics label(FaceFont(fonts_, TTextFace::Label));
    const QFontMetrics lyric(FaceFont(fonts_, TTextFace::Lyric));
    canvas_->Text("bracket-label", TTextFace::Label, g.x, y - R(1.3L * label.height()), QStringLiteral("B"), TInk::Blue);
    const int base = y + lyric.ascent() / 2;
    canvas_->Text("bracket", TTextFace::Lyric, g.x - R(headWidth() / 2.0L) - lyric.horizontalAdvance('('), base,
                  QStringLiteral("("), TInk::Blue);
    canvas_->Text("bracket", TTextFace::Lyric, g.x + R(headWidth() * 1.3L), base, QStringLiteral(")"), TInk::Blue);
  }
  // A tied note is not struck again, so it gets no number. tabX is the column's plain x, which
  // keeps the numbers of a chord in line even when a head is displaced.
  if (geometry.showTablature && !g.tied) DrawTablatureNumber(g.tabX >= 0 ? g.tabX : g.x, bracketed, g.pitch, g.channel);
  return y;
}

void TBeatDrawer::DrawTablatureNumber(int x, bool bracketed, int pitch, int channel) {
  std::vector<std::pair<int, int>> frets;
  // When the callback returns true its positions are drawn as they come and the string search
  // below is skipped; these numbers are not entered in tabTaken_.
  if (geometry.tabPositions && geometry.tabPositions(channel, std::clamp(pitch, 0, 127), frets)) {
    // As the fretboard lights it: every position its filter lets through.
    const QFontMetrics fm(FaceFont(fonts_, TTextFace::TabNumber));
    for (const auto& [string, fret] : frets) {
      // Strings from the callback count from 1, while the search below counts from 0.
      if (string < 1 || string > int(geometry.tuning.size()) || fret < 0 || fret > 24) continue;
      // The strings share 1.35 staff heights evenly. With six strings and a staff height of 40
      // they are 10.8 apart, so string 3 lies 22 below the top. Half the ascent centres the digits
      // on the line.
      const int y = geometry.tabTop + R(staffHeight() * 1.35L / (int(geometry.tuning.size()) - 1) * (string - 1)) +
                    fm.ascent() / 2;
      QString text = QString::number(fret);
      if (bracketed) {
        text = QStringLiteral("(") + text + QStringLiteral(")");
        canvas_->Text("tab-label", TTextFace::Label, x, y - fm.height(), QStringLiteral("B"), TInk::Blue);
      }
      TabNumberText(x, y, text, bracketed ? TInk::Blue : TInk::Black);
    }
    return;
  }
  int p = std::clamp(pitch, 0, 127);
  const auto& tuning = geometry.tuning;
  // Notes below the lowest string are raised by octaves until it can play them: with a lowest
  // string of 40, pitch 35 becomes 47.
  const int lowest = *std::min_element(tuning.begin(), tuning.end());
  while (p < lowest) p += 12;
  const QFontMetrics fm(FaceFont(fonts_, TTextFace::TabNumber));
  const int gap = std::max(1, fm.horizontalAdvance(QLatin1Char(' ')) / 2);
  // The string that plays it lowest on the neck (the highest string whose
  // open note is at or below it, frets 0..24) that no other number there
  // holds: a chord's notes, or the other staff's at the same time, take a
  // string each, and a number never runs into the one before it.
  const auto extent = [&](int string) {
    // Measures the number this string would show at the current x. x is captured by reference, so
    // the result follows when x is moved further down.
    const int w = fm.horizontalAdvance(QString::number(p - tuning[size_t(string)]));
    return std::make_pair(x - gap, x + w + gap);
  };
  const auto free = [&](int string) {
    const auto [left, right] = extent(string);
    for (const TTabTaken& t : tabTaken_)
      if (t.string == string && t.left < right && left < t.right) return false;
    return true;
  };
  // `best` is the highest-tuned string that is free, `first` the highest-tuned that can play the
  // note at all. For pitch 66 on strings tuned 64 and 59, fret 2 on the first is taken, or fret 7
  // on the second if the first is occupied.
  int best = -1, first = -1;
  for (int i = 0; i < int(tuning.size()); ++i) {
    const int t = tuning[size_t(i)];
    if (t > p || p > t + 24) continue;
    if (first < 0 || t > tuning[size_t(first)]) first = i;
    if (free(i) && (best < 0 || t > tuning[size_t(best)])) best = i;
  }
  // With no string free, `first` is used and the number is moved sideways. If no string reaches
  // the pitch within 24 frets, nothing is drawn.
  if (best < 0) best = first;
  if (best < 0) return;
  // No other string plays it: beside the numbers there, not over them.
  for (int moved = 0; moved < 8 && !free(best); ++moved)
    for (const TTabTaken& t : tabTaken_)
      if (t.string == best && t.left < extent(best).second && extent(best).first < t.right) x = t.right + gap;
  // Worked out again after any move, so that later numbers keep clear of where this one really
  // stands.
  const auto [takenLeft, takenRight] = extent(best);
  tabTaken_.push_back({best, takenLeft, takenRight});
  const int strings = int(tuning.size());
  const int y = geometry.tabTop + R(staffHeight() * 1.35L / (strings - 1) * best) + fm.ascent() / 2;
  QString text = QString::number(p - tuning[size_t(best)]);
  if (bracketed) {
    text = QStringLiteral("(") + text + QStringLiteral(")");
    canvas_->Text("tab-label", TTextFace::Label, x, y - fm.height(), QStringLiteral("B"), TInk::Blue);
  }
  TabNumberText(x, y, text, bracketed ? TInk::Blue : TInk::Black);
}

void TBeatDrawer::TabNumberText(int x, int y, const QString& text, TInk ink) {
  // On paper the string line is black: the number stands in a gap of it, as
  // engraved tablature has it, instead of being struck through.
  if (geometry.printing) {
    const QFontMetrics fm(FaceFont(fonts_, TTextFace::TabNumber));
    const int pad = std::max(1, fm.horizontalAdvance(QLatin1Char(' ')) / 4);
    // The text's bounds are relative to its baseline point, so they are shifted to x, y. The gap
    // must be filled before the text is drawn, or it would cover the digits.
    canvas_->FillRect("tab-gap", fm.tightBoundingRect(text).translated(x, y).adjusted(-pad, -pad, pad, pad), TInk::Paper);
  }
  canvas_->Text("tab", TTextFace::TabNumber, x, y, text, ink);
}

void TBeatDrawer::DrawTie(int originX, int x, int headY, bool curveOver) {
  // The arc starts and ends 1.4 half heads away from the two columns, clear of their heads.
  int from = originX + R(halfHeadWidth() * 1.4L);
  int to = x - R(halfHeadWidth() * 1.4L);
  // The tie would start right of the note area, so there is nothing to show.
  if (from > geometry.noteAreaLeft + geometry.noteAreaWidth) return;
  int lift = 0;
  // Widened about its own middle: from 100 to 102 becomes 97 to 105. An arc that short would lie
  // over the heads, so it is also lifted away from them.
  if (to - from < kShortTie) {
    from -= R((from - to + kShortTie) / 2.0L);
    to = from + kShortTie;
    lift = R(stepHeight() * 1.2L);
  }
  if (geometry.printing) {
    // Printing sets no clip rectangle, so the ends are cut here by hand.
    from = std::max(from, geometry.noteAreaLeft);
    to = std::min(to, geometry.rightLimit);
  }
  const int half = R(1.5L * stepHeight());
  // Over the head, or under it; the placement may take the other side when
  // this one runs through other notes.
  const int over = headY - lift - R(stepHeight());
  const int under = headY + lift;
  if (curveOver) {
    // The last argument is the distance to the arc's other possible place, with the sign that
    // leads there.
    canvas_->Arc("tie", QRect(QPoint(from, over - half), QPoint(to, over + half)), 0, 180, linePenWidth(), under - over);
  } else {
    canvas_->Arc("tie", QRect(QPoint(from, under - half), QPoint(to, under + half)), 180, 180, linePenWidth(),
                 over - under);
  }
}

int TBeatDrawer::SlotX(int slot, int staff) const {
  // Column of a slot in the bar before, read from the positions and moves kept for it. The fixed 4
  // beats affect only the bar width, which isn't used here.
  int u = 0, a = 0, barW = 0;
  BarLeftOfScreen(u, a, barW, 4);
  const size_t s = size_t(std::clamp(slot, 0, kBarSlots - 1));
  const size_t staffIndex = size_t(std::clamp(staff, 0, 1));
  // A note of an irregular beat stands at its position, not at the slot
  // the engine rounds it to.
  if (lastMoves.carriedX[staffIndex] != INT32_MIN) return lastMoves.carriedX[staffIndex];
  return ColumnX(slotPositions.lastBar[s], u, a) + lastMoves.bySlot[staffIndex][s];
}

int TBeatDrawer::PreviousBeatMove(const TEngraver& engine, int staff, int position) const {
  // Finds the last beat of the previous bar: 12 slots at four to a beat give beat 3, which is
  // index 2.
  const int beats = std::clamp(int(engine.PrevSlots / kSlotsPerBeat), 1, kMaxBeats);
  return lastMoves.byPosition[size_t(std::clamp(staff, 0, 1))][size_t(beats - 1)][size_t(position & 31)];
}

void TBeatDrawer::CollectColumns(const TEngraver& measured, bool upper, bool lower,
                                 std::array<std::vector<TColumnInk>, 2>& staves,
                                 std::array<std::vector<int>, 2>& keys) const {
  // `staves` and `keys` grow together, so the same index means the same column in both.
  // PlaceColumns relies on that to send the moves back.
  const int beats = std::clamp(int(measured.Beats), 1, kMaxBeats);
  int u = 0, a = 0, barW = 0;
  BarLeftOfScreen(u, a, barW, beats);
  for (int staff = 0; staff < 2; ++staff) {
    if ((staff == 0 && !upper) || (staff == 1 && !lower)) continue;
    for (int b = 0; b < beats; ++b) {
      if (measured.IrregularBeatFlag[size_t(staff)][size_t(b)]) {
        const int n = std::clamp(int(measured.IrregularBeatNotes[size_t(staff)][size_t(b)]), 1, kMaxPositions);
        const bool laidOut = irregularPercents && irregularPercents->laidOut[size_t(staff)][size_t(b)];
        for (int p = 0; p < n; ++p) {
          const TColumnExtent& e = extents.byPosition[size_t(staff)][size_t(b)][size_t(p)];
          // Positions that got no item in the measuring pass have no extent and take no part.
          if (!e.used) continue;
          // As the beat was spelled (the engine spreads its positions
          // evenly), unless the spacing pass laid it out.
          const double pct = laidOut ? irregularPercents->x[size_t(staff)][size_t(b)][size_t(p)]
                                     : measured.IrregularXHistory[size_t(staff)][size_t(b + 1)][size_t(p)];
          // The partner starts as -1, for none, and is filled in below.
          staves[size_t(staff)].push_back({ColumnX(pct, u, a), e.left, e.right, -1, e.top, e.bottom});
          keys[size_t(staff)].push_back(kBarSlots + b * kMaxPositions + p);
        }
        continue;
      }
      for (int s = b * kSlotsPerBeat; s < (b + 1) * kSlotsPerBeat; ++s) {
        const TColumnExtent& e = extents.bySlot[size_t(staff)][size_t(s)];
        if (!e.used) continue;
        staves[size_t(staff)].push_back({ColumnX(slotPositions.working[size_t(s)], u, a), e.left, e.right, -1, e.top, e.bottom});
        keys[size_t(staff)].push_back(s);
      }
    }
  }
  // Partners: the same slot, or the same position of beats of as many
  // positions on both staves (the spacing lines those up too).
  for (size_t i = 0; i < keys[0].size(); ++i) {
    // Partners are stored on the upper staff's columns only, as an index into the lower staff's
    // list.
    const int k = keys[0][i];
    // A triplet lines up with a triplet on the other staff, but its positions mean other times
    // than those of a group of five, so those don't pair up. Regular and irregular keys never
    // match, as their ranges are apart.
    if (k >= kBarSlots) {
      const int b = (k - kBarSlots) / kMaxPositions;
      if (measured.IrregularBeatNotes[0][size_t(b)] != measured.IrregularBeatNotes[1][size_t(b)]) continue;
    }
    for (size_t j = 0; j < keys[1].size(); ++j)
      if (keys[1][j] == k) staves[0][i].partner = int(j);
  }
}

// Collects exactly as PlaceColumns does, so the width asked for and the later placement rest on
// the same columns. Nothing is moved.
int TBeatDrawer::MeasuredWidth(const TEngraver& measured, bool upper, bool lower, int gap) const {
  std::array<std::vector<TColumnInk>, 2> staves;
  std::array<std::vector<int>, 2> keys;
  CollectColumns(measured, upper, lower, staves, keys);
  return ColumnsSpan(staves, gap);
}

void TBeatDrawer::PlaceColumns(const TEngraver& measured, bool upper, bool lower) {
  // Starts from no moves, so columns missing from the extents don't keep those of an earlier bar.
  moves = TBarMoves{};
  const int beats = std::clamp(int(measured.Beats), 1, kMaxBeats);
  int u = 0, a = 0, barW = 0;
  BarLeftOfScreen(u, a, barW, beats);
  std::array<std::vector<TColumnInk>, 2> staves;
  // Where each column came from: slot (0..15) or 16 + beat * 32 + position.
  std::array<std::vector<int>, 2> keys;
  CollectColumns(measured, upper, lower, staves, keys);
  // Both limits lie half a head before the bar's edges, because heads reach half their width to
  // the left of their column. The room for signs at the start of the bar moves the left limit
  // further out.
  const int barLeft = geometry.noteAreaLeft + u - halfHeadWidth() - geometry.barSignRoom;
  const int barRight = geometry.noteAreaLeft + u + barW - halfHeadWidth();
  const std::array<std::vector<int>, 2> moved =
      ColumnMoves(staves, barLeft, barRight, PlacementRulesFor(fonts_.metrics).gap + 1);
  for (size_t staff = 0; staff < 2; ++staff)
    for (size_t i = 0; i < keys[staff].size(); ++i) {
      const int k = keys[staff][i];
      // Clamped because the moves are stored in 16 bits.
      const int16_t m = int16_t(std::clamp(moved[staff][i], -30000, 30000));
      // Undoes the key: 51 is past the 16 slots, and 51 - 16 = 35 gives beat index 1, position 3.
      if (k < kBarSlots) moves.bySlot[staff][size_t(k)] = m;
      else moves.byPosition[staff][size_t((k - kBarSlots) / kMaxPositions)][size_t((k - kBarSlots) % kMaxPositions)] = m;
    }
}

void TBeatDrawer::DrawTieOut(int x, int pitch, bool lower, int rightX, int rank, int count) {
  // Draws a tie that leaves towards the right with no second head to end at.
  const int step = StepOf(pitch);
  const int y = StepY(step, lower);
  const bool stemUp = y >= MiddleLineY(lower);
  // DrawTie stops 1.4 half heads short of its end, so the same amount is added and the arc reaches
  // rightX itself.
  DrawTie(x, rightX + R(halfHeadWidth() * 1.4L), y,
          TieCurvesOver(rank, count, step - (lower ? kLowerMiddleStep : kUpperMiddleStep), stemUp));
}

// Positions are percentages of four quarter notes, whatever the meter. With a note area at 50, a
// whole width of 400 and an offset of 100, 25 percent lies at 250.
int TBeatDrawer::ColumnX(double percent, int barOffset, int wholeWidth) const {
  return geometry.noteAreaLeft + R(wholeWidth * (long double)percent / 100) + barOffset;
}

// Keeps this bar's offset and scale for ties that the next bar draws back into it. A spacing pass
// leaves them alone, since it draws nothing.
void TBeatDrawer::NotePlace(int u, int a) {
  if (spacingPass_) return;
  moves.barOffset = u;
  moves.wholeWidth = a;
}

int TBeatDrawer::PreviousBarX(long double percent, long double length, int u, int a) const {
  // Uses the previous bar's own recorded scale, which may differ from this one's. Without a record
  // the place is counted back from this bar's start: 75 of 100 percent at a width of 400 lies 100
  // pixels before it.
  if (lastMoves.wholeWidth > 0) return ColumnX(double(percent), lastMoves.barOffset, lastMoves.wholeWidth);
  return geometry.noteAreaLeft + u - R((length - percent) * a / 100);
}

// The outputs are filled in whatever the answer is; callers use the widths even for a bar they
// skip.
bool TBeatDrawer::BarLeftOfScreen(int& barOffset, int& wholeWidth, int& barWidth, int beats) const {
  const long double lineTicks = std::max(1, geometry.lineTicks);
  barOffset = R((geometry.barStartTick - geometry.screenFirstTick) / lineTicks * geometry.noteAreaWidth);
  wholeWidth = R(R(geometry.ppq * 4.0L) / lineTicks * geometry.noteAreaWidth);
  barWidth = R(wholeWidth * (long double)beats / 4);
  // True when the bar ends left of the note area. It is decided before the lead and scale are
  // applied, so those adjustments don't change which bars are skipped.
  const bool left = barOffset < 0 && barOffset + barWidth < 1;
  if (geometry.barLead != 0 || geometry.barScale != 1) {
    barOffset += geometry.barLead;
    wholeWidth = R(wholeWidth * geometry.barScale);
    barWidth = R(barWidth * geometry.barScale);
  }
  return left;
}

void TBeatDrawer::CollectChord(const TPitchNotes& events, const TPitchFlags& flags, TItem& item) const {
  item.count = 0;
  // From the highest pitch down, so notes[0] is the top note and the last one the bottom;
  // ChordDirection and DrawChordHeads count on this. After 16 notes the lower ones are left out.
  for (int p = kShownPitches - 1; p >= 0 && item.count < 16; --p) {
    const TNoteRef& ref = events[size_t(p)];
    if (!ref.IsNote()) continue;
    TChordNote& n = item.notes[size_t(item.count++)];
    n.pitch = p;
    n.event = ref.event;
    n.flag = flags[size_t(p)];
    n.duration = ref.duration;
  }
}

int TBeatDrawer::ChordDirection(const TItem& item) const {
  // A single note gets 0, and the stem direction is then taken from its place on the staff.
  if (item.count < 2) return 0;
  const int middle = item.lower ? kLowerMiddlePitch : kUpperMiddlePitch;
  const int above = std::max(0, item.notes[0].pitch - middle);
  const int below = std::max(0, middle - item.notes[size_t(item.count - 1)].pitch);
  // The note farther from the middle wins, and a draw goes up. On the upper staff 76 and 60 lie 5
  // above and 11 below 71, so the stem goes up.
  return above > below ? -1 : 1;
}

void TBeatDrawer::AddCell(int x, int y, int pitch, EventHandle event, int step, int code, bool upper, bool grace) {
  // Cells describe drawn heads, so a measuring pass adds none.
  if (!records_ || spacingPass_) return;
  TPageNoteCell cell;
  cell.x = x;
  cell.y = y;
  cell.pitch = pitch;
  cell.track = geometry.shownTrack;
  if (const TEventNode* n = Events().Resolve(event)) cell.velocity = n->Data2;
  cell.event = event;
  cell.step = int8_t(std::clamp(step, -128, 127));
  cell.accidentalDecision = kWriteNone;
  cell.headCode = grace ? 255 : CodeOfHead(code);
  cell.upperStaff = upper ? 1 : 0;
  cell.chordCode = geometry.chordCode;
  // Taken from the DrawNoteGlyph call just before; no other head may be drawn between that call
  // and this one.
  cell.hasGlyph = lastHead_.drawn;
  cell.role = lastHead_.role;
  cell.scale = float(lastHead_.scale);
  records_->AddPageNote(cell);
}

TBeatDrawer::TColumnFacts TBeatDrawer::DrawChordHeads(TItem& item, bool stemless, bool keepFirstCode, int tieOrigin) {
  TColumnFacts facts;
  // The chord's ink as the placement will see it: heads (with stem and flag
  // for a single note) and the signs before them.
  std::vector<TBox> heads;
  std::vector<TSignToPlace> signs;
  int inkRight = item.x + halfHeadWidth();
  const int dir = item.stemDir;
  // How far a head moves aside when it is a second away from its neighbour: 9 pixels for a half
  // head of 6.
  const int second = R(halfHeadWidth() * 1.5L);
  int d = 0;
  int prevStep = 1000;
  // Starts at the end the stem points to: the lowest note for a down stem, the highest otherwise.
  // That note may carry the flag.
  const bool fromLow = dir < 0;
  const int middleY = MiddleLineY(item.lower);
  // Ties into the chord all end at one x, short of its leftmost heads: a
  // head on the other side of the stem on a second would end its tie apart
  // from the others', into the arcs of its neighbours.
  int tieEnd = item.x;
  for (int w = 1; w < item.count && dir < 0; ++w) {
    const int idx = item.count - 1 - w;
    const int apart = StepOf(item.notes[size_t(idx)].pitch) - StepOf(item.notes[size_t(idx + 1)].pitch);
    if (std::abs(apart) <= 1) tieEnd = item.x - second;
  }
  for (int w = 0; w < item.count; ++w) {
    const int idx = fromLow ? item.count - 1 - w : w;
    const TChordNote& n = item.notes[size_t(idx)];
    const int step = StepOf(n.pitch);
    const bool isSecond = w > 0 && std::abs(step - prevStep) <= 1;
    // In a cluster the heads alternate: the first stays, the second moves aside, the third is back
    // in the column.
    d = isSecond ? (d == 0 ? second : 0) : 0;
    prevStep = step;
    const bool grace = n.flag == kGraceNoteValue;
    // Only the first note keeps a code that may have a flag. The others are drawn as quarters, so
    // a chord of eighths shows one flag.
    int code = w == 0 ? item.code
               : (item.code == kWholeCode || item.code == kHalfCode || item.code == kQuarterCode) ? item.code
                                                                                                  : kQuarterCode;
    // The beam or tuplet supplies the stem, so bare heads are used. An unbeamed tuplet note keeps
    // its first glyph complete, because no beam will draw its flag.
    if (stemless && !(w == 0 && keepFirstCode)) code = CodeOfHead(item.code);
    // A displaced head is bare as well: its own stem would stand beside the chord's.
    if (d != 0) code = CodeOfHead(item.code);
    // Displaced heads go to the far side of the stem: right for up stems, left for down stems.
    const int shift = dir > 0 ? d : dir < 0 ? -d : 0;
    if (shift > 0) facts.displacedRight = true;
    if (shift < 0) facts.displacedLeft = true;
    const int headLeft = item.x - halfHeadWidth() + shift;
    // Makes the sign clear the whole chord. An up-stem head that moved right reaches back over the
    // column; a down-stem head leaves room for a neighbour that will move left after it.
    int room = dir > 0 ? d : 0;
    if (dir < 0 && w + 1 < item.count) {
      const int next = fromLow ? item.count - 2 - w : w + 1;
      if (std::abs(StepOf(item.notes[size_t(next)].pitch) - step) <= 1) room = second;
    }
    // Runs for tied notes too, so the memory still learns which sign holds at this step; only the
    // decision is dropped afterwards.
    int decision = DecideAccidental(step, n.pitch);
    // A note tied over from the one before (across a bar line, or into a
    // new line) keeps that note's sign: it is not written again.
    if (tieOrigin != INT32_MIN) decision = kWriteNone;
    const int sign = SignToWrite(n.pitch, decision);
    const bool accidental = sign != 0;
    const uint8_t kind = grace ? (accidental ? kColumnGraceAccidental : kColumnGrace)
                               : (accidental ? kColumnNoteAccidental : kColumnNote);
    // The column keeps the highest kind among its heads, so one note with an accidental decides
    // for the chord.
    facts.kind = std::max(facts.kind, kind);
    // The ink is gathered in both passes, with the same glyph choice as DrawNoteGlyph; a change to
    // one must be made in the other.
    if (fonts_.glyphs) {
      const int y = StepY(step, item.lower);
      const bool aboveMiddle = item.lower ? step >= kLowerMiddleStep + 1 : step > kUpperMiddleStep;
      const bool stemDown = dir < 0 || (dir == 0 && aboveMiddle);
      const std::optional<GlyphRole> role = code == kBlackHeadCode    ? std::optional(GlyphRole::HeadBlack)
                                            : code == kHollowHeadCode ? std::optional(GlyphRole::HeadHollow)
                                                                      : NoteRole(code, stemDown, grace);
      const double scale = grace && (code == kBlackHeadCode || code == kHollowHeadCode) ? kGraceScale : 1;
      if (role) {
        const TBox box = NoteHeadInk(fonts_, *role, headLeft, y, scale);
        heads.push_back(box);
        // A flag reaches right of its head: the next column's signs keep clear of it.
        inkRight = std::max(inkRight, GlyphInk(fonts_, *role, headLeft, y, scale).right);
      }
      // The ledger lines, which the signs keep clear of as the heads.
      const int ledgerLeft = headLeft - R(fonts_.glyphs->ledgerExtension());
      ForEachLedger(step, item.lower, [&](int ledgerStep) {
        heads.push_back(GlyphInk(fonts_, GlyphRole::Ledger, ledgerLeft, StepY(ledgerStep, item.lower)));
      });
      if (item.dots > 0) {
        const int quarterWidth = R(fonts_.glyphs->width(GlyphRole::NoteUpQuarter));
        inkRight = std::max(inkRight, headLeft + quarterWidth + (item.dots - 1) * int(TruncToInt(quarterWidth * 0.75L)) + 2 +
                                          R(fonts_.glyphs->width(GlyphRole::Dot)));
      }
      if (const std::optional<GlyphRole> acc = accidental ? AccidentalRole(sign, grace) : std::nullopt) {
        // Where DrawNoteGlyph puts it, before the placement packs it.
        const int w = R(fonts_.glyphs->width(*acc));
        signs.push_back({GlyphInk(fonts_, *acc, headLeft - room - w - 1, y), step});
      }
    }
    // All that follows puts ink on the canvas or adds records; a measuring pass has what it needs
    // by now.
    if (spacingPass_) continue;
    // A head that starts past the right limit is not drawn, and neither are its cell and tie.
    if (headLeft - geometry.noteAreaLeft > geometry.rightLimit - geometry.noteAreaLeft) continue;
    TNoteGlyph g;
    g.pitch = n.pitch;
    g.event = n.event;
    g.grace = grace;
    g.accidentalRoom = room;
    g.direction = dir;
    g.dots = item.dots;
    g.step = step;
    g.decision = decision;
    g.x = headLeft;
    g.code = code;
    g.tied = tieOrigin != INT32_MIN;
    g.staff = item.lower ? 1 : 0;
    g.tabX = item.x - halfHeadWidth();
    // Event status bytes count channels from 0, the tablature lookup from 1.
    if (const TEventNode* e = Events().Resolve(n.event)) g.channel = (e->status & 0x0F) + 1;
    const int y = DrawNoteGlyph(g);
    AddCell(headLeft, y, n.pitch, n.event, step, item.code, !item.lower, grace);
    if (tieOrigin != INT32_MIN) {
      const bool stemUp = dir > 0 || (dir == 0 && y >= middleY);
      DrawTie(tieOrigin, tieEnd, y,
              TieCurvesOver(idx, item.count, step - (item.lower ? kLowerMiddleStep : kUpperMiddleStep), stemUp));
    }
  }
  // The heads, ledger lines and packed signs together give the room needed left of the column.
  int inkLeft = item.x - halfHeadWidth();
  for (const TBox& h : heads) {
    inkLeft = std::min(inkLeft, h.left);
    facts.ink = facts.ink.United(h);
  }
  if (!signs.empty()) {
    const TPlacementRules rules = PlacementRulesFor(fonts_.metrics);
    // The signs are measured where packing puts them, not where they were first laid, since
    // packing can stack them further left or tuck them in.
    const std::vector<int> moved = PackAccidentals(signs, heads, rules.gap, rules.tuck);
    for (size_t k = 0; k < signs.size(); ++k) {
      inkLeft = std::min(inkLeft, signs[k].box.left + moved[k]);
      facts.ink = facts.ink.United(signs[k].box.Moved(moved[k], 0));
    }
  }
  // Distances from the column's x, not coordinates, so they remain valid when the column is moved.
  facts.left = item.x - inkLeft;
  // A tie into the chord needs room of its own between the heads: the arc
  // runs from past the head before to short of this chord's leftmost
  // (DrawTie), and should be seen as an arc (most of a head's width,
  // kShortTie pixels at least), so the heads stand that much further apart
  // than their ink alone asks.
  if (tieOrigin != INT32_MIN) {
    const int arc = std::max(kShortTie, R(headWidth() * 0.8L));
    facts.left =
        std::max(facts.left, item.x - tieEnd + R(halfHeadWidth() * 1.8L) + arc - PlacementRulesFor(fonts_.metrics).gap);
  }
  facts.right = inkRight - item.x;
  return facts;
}

void TBeatDrawer::RestExtent(int code, int& left, int& right) const {
  // A code without a glyph still keeps half a head free on each side.
  left = right = halfHeadWidth();
  const std::optional<GlyphRole> role = RestRole(code);
  if (!role || !fonts_.glyphs) return;
  // The whole and half rests' short line through them is ink too: a rest
  // next to one keeps clear of it.
  const int w = R(fonts_.glyphs->width(*role));
  // An odd width gives its extra pixel to the right: 7 becomes 3 and 4.
  left = w / 2;
  right = w - w / 2;
}


int TBeatDrawer::ChordSymbolLimit(int firstBeat, int lastBeat, int beats) const {
  if (geometry.chordLineY <= kNoChordLimit || geometry.chordTicks.empty()) return kNoChordLimit;
  // Looks one beat to each side as well, because a symbol's text may reach over the neighbouring
  // beat. For beat 2 of 4 at 480 ticks the range is 0 up to but not including 1440 from the bar's
  // start.
  const int from = std::max(1, firstBeat - 1), to = std::min(beats, lastBeat + 1);
  const int64_t lo = int64_t(geometry.barStartTick) + int64_t(from - 1) * geometry.ppq;
  const int64_t hi = int64_t(geometry.barStartTick) + int64_t(to) * geometry.ppq;
  for (const int32_t t : geometry.chordTicks)
    if (t >= lo && t < hi) return geometry.chordLineY;
  return kNoChordLimit;
}

TBeatDrawer::TBeamSpec TBeatDrawer::PlaceBeam(const TItems& items, int first, int last, int dir, int clear,
                                              int chordLimit) const {
  TBeamSpec b;
  b.dir = dir;
  b.firstX = StemX(items[size_t(first)].x, dir);
  b.lastX = StemX(items[size_t(last)].x, dir);
  // The first guess for the stem length at both ends, before slope and clearance are applied.
  const int off = R(staffHeight() - stepHeight());
  const auto endY = [&](const TItem& it) { return dir > 0 ? it.highY - off : it.lowY + off; };
  b.y0 = endY(items[size_t(first)]);
  b.y1 = endY(items[size_t(last)]);
  const int dx = b.lastX - b.firstX;
  // The slope is at most one in four: a difference of 20 over 40 pixels is cut to 10. The end
  // farther from the heads stays and the other follows it, so flattening never brings the beam
  // closer to the notes.
  if (dx > 0 && std::abs(b.y1 - b.y0) * 4 > dx) {
    const int lim = R(0.25L * dx);
    if (dir > 0) {
      if (b.y0 < b.y1) b.y1 = b.y0 + lim;
      else b.y0 = b.y1 + lim;
    } else {
      if (b.y0 > b.y1) b.y1 = b.y0 - lim;
      else b.y0 = b.y1 - lim;
    }
  }
  // Move the beam clear of the heads: each chord by StaffHeight / 1.25, the
  // nearest one by a whole StaffHeight.
  const int each = R(staffHeight() / 1.25L);
  // Starts at 0, so this step can only lengthen stems. Both ends move by the same amount, which
  // keeps the slope.
  int shift = 0;
  int nearest = -1;
  for (int k = first; k <= last; ++k) {
    const TItem& it = items[size_t(k)];
    // Rests and grace notes inside the group don't touch the beam, so they ask for no clearance.
    if (!it.beamed || it.rest || it.grace) continue;
    if (nearest < 0 || (dir > 0 ? it.highY > items[size_t(nearest)].highY : it.lowY < items[size_t(nearest)].lowY))
      nearest = k;
    const double by = b.YAt(StemX(it.x, dir));
    // Positive when the beam is closer to the chord than `each`, measured where that chord's stem
    // meets it.
    const double need = dir > 0 ? by - (it.highY - each) : (it.lowY + each) - by;
    shift = std::max(shift, int(std::ceil(need)));
  }
  if (nearest >= 0) {
    const TItem& it = items[size_t(nearest)];
    const double by = b.YAt(StemX(it.x, dir));
    const double need = dir > 0 ? by - (it.highY - staffHeight()) : (it.lowY + staffHeight()) - by;
    shift = std::max(shift, int(std::ceil(need)));
  }
  if (dir > 0) {
    b.y0 -= shift;
    b.y1 -= shift;
    // Under a chord symbol neither end goes above its line, unless the heads
    // need the room: then the whole beam rises until every stem keeps
    // `clear` above its highest head (a stem always reaches its beam).
    if (chordLimit > kNoChordLimit) {
      // May flatten or tilt the beam, as each end is limited by itself. The loop below then
      // measures the new line against the heads.
      b.y0 = std::max(b.y0, chordLimit);
      b.y1 = std::max(b.y1, chordLimit);
      int up = 0;
      for (int k = first; k <= last; ++k) {
        const TItem& it = items[size_t(k)];
        if (!it.beamed || it.rest || it.grace || it.count == 0) continue;
        up = std::max(up, int(std::ceil(b.YAt(StemX(it.x, dir)) - (it.highY - clear))));
      }
      b.y0 -= up;
      b.y1 -= up;
    }
  } else {
    b.y0 += shift;
    b.y1 += shift;
  }
  // Stems reach the staff's middle line: the beam of a group far above or
  // below the staff lies on it instead of floating among the ledger lines.
  const int middle = MiddleLineY(items[size_t(first)].lower);
  if (dir > 0) {
    b.y0 = std::min(b.y0, middle + 1);
    b.y1 = std::min(b.y1, middle + 1);
    // A lower staff's beam stays clear of the upper staff's bottom line, as
    // far as its stems keep a staff space above the highest head.
    if (items[size_t(first)].lower && geometry.lowerStaffTop > geometry.upperStaffTop + staffHeight()) {
      // Below the bottom line by its pen width and a small gap: a staff at 100 with height 33, pen
      // 1 and step height 4 gives 135.
      const int limit = geometry.upperStaffTop + staffHeight() - 1 + linePenWidth() + std::max(2, R(stepHeight() / 2));
      int highest = INT32_MAX;
      for (int k = first; k <= last; ++k) {
        const TItem& it = items[size_t(k)];
        if (it.beamed && !it.rest && it.count > 0) highest = std::min(highest, it.highY);
      }
      // Applied only if the highest head leaves two steps of stem; otherwise the beam may touch
      // the other staff rather than the notes.
      if (highest != INT32_MAX && highest - R(stepHeight() * 2) >= limit) {
        b.y0 = std::max(b.y0, limit);
        b.y1 = std::max(b.y1, limit);
      }
    }
  } else {
    b.y0 = std::max(b.y0, middle + 1);
    b.y1 = std::max(b.y1, middle + 1);
    // An upper staff's beam stays clear of the lower staff's top line: its
    // stems are shortened (and the beam flattened) as far as they keep a
    // staff space below the lowest head.
    if (!items[size_t(first)].lower && geometry.lowerStaffTop > geometry.upperStaffTop + staffHeight()) {
      // The same gap above the lower staff: with its top at 200, pen 1 and step height 4 the limit
      // is 197.
      const int limit = geometry.lowerStaffTop - linePenWidth() - std::max(2, R(stepHeight() / 2));
      int lowest = INT32_MIN;
      for (int k = first; k <= last; ++k) {
        const TItem& it = items[size_t(k)];
        if (it.beamed && !it.rest && it.count > 0) lowest = std::max(lowest, it.lowY);
      }
      if (lowest != INT32_MIN && lowest + R(stepHeight() * 2) <= limit) {
        b.y0 = std::min(b.y0, limit);
        b.y1 = std::min(b.y1, limit);
      }
    }
  }
  return b;
}

void TBeatDrawer::DrawTuplet(int firstX, int lastX, int y, int number) {
  const int half = halfHeadWidth();
  // y is where the end hooks stop; the horizontal line runs 1.2 steps above it.
  const int ly = y - R(stepHeight() * 1.2L);
  const int mid = firstX + R((lastX - firstX) / 2.0L);
  const int right = lastX + half + linePenWidth();
  // The line is left open by one head's width in the middle, where the number goes.
  canvas_->Line("bracket", firstX - half, ly, mid - half, ly, linePenWidth());
  canvas_->Line("bracket", mid + half, ly, right, ly, linePenWidth());
  canvas_->Line("bracket", firstX - half, y, firstX - half, ly, linePenWidth());
  canvas_->Line("bracket", right, y, right, ly, linePenWidth());
  const QFontMetrics fm(FaceFont(fonts_, TTextFace::TupletNumber));
  const QString text = QString::number(number);
  // Text is placed by its baseline, so half the capital height centres the digits on the line.
  canvas_->Text("tuplet", TTextFace::TupletNumber, mid - fm.horizontalAdvance(text) / 2, ly + fm.capHeight() / 2, text);
}

void TBeatDrawer::DrawItems(TItems& items, int count, int tuplet, int beamLevels, bool irregular, TFiveSplit split,
                            int wholeWidth, int chordLimit, const std::array<int, kMaxPositions>& tieOrigins,
                            std::array<TColumnFacts, kMaxPositions>& facts) {
  const bool inArea = true;
  (void)inArea;
  // In a regular group only a triplet is bracketed; for irregular beats TupletNeedsBracket
  // decides.
  const bool bracketed = irregular ? TupletNeedsBracket(tuplet) : tuplet == 3;
  const bool inTuplet = tuplet != 0;
  // First pass: rests and every note not drawn with the beam.
  for (int i = 0; i < count; ++i) {
    TItem& it = items[size_t(i)];
    if (it.rest) {
      // A whole rest is left out of the kinds, since it stands in the middle of the bar and not in
      // a slot.
      if (it.code != kWholeRestCode && spacingPass_) facts[size_t(i)].kind = kColumnRest;
      RestExtent(it.code - kRestCode, facts[size_t(i)].left, facts[size_t(i)].right);
      const int rel = it.x - geometry.noteAreaLeft;
      if (!spacingPass_ && rel >= 0 && rel <= geometry.noteAreaWidth) {
        // The column number is kept in the item, so that a stem drawn later can join the marks of
        // its head.
        canvas_->SetColumn(it.column = NewColumn());
        DrawRestGlyph(it.lower, it.restMarker != 0, it.dots, it.x, it.code - kRestCode);
      }
      continue;
    }
    if (it.count == 0) continue;
    it.stemDir = ChordDirection(it);
    const bool up = it.stemDir > 0 || (it.stemDir == 0 && it.highY >= MiddleLineY(it.lower));
    // Noted before the deferral below. A later pass must not overwrite the whole entry, or this
    // mark is lost; that is why the facts are copied field by field.
    if (!it.beamed && (it.code == kEighthCode || it.code == kSixteenthCode) && up) facts[size_t(i)].flagHookUp = true;
    // Beamed and tuplet notes wait until the direction for the whole group is known. Grace notes
    // keep their own and are drawn at once.
    if ((it.beamed || inTuplet) && !it.grace) continue;
    canvas_->SetColumn(it.column = NewColumn());
    const TColumnFacts f = DrawChordHeads(it, false, false, tieOrigins[size_t(i)]);
    facts[size_t(i)].kind = f.kind;
    facts[size_t(i)].displacedRight = f.displacedRight;
    facts[size_t(i)].displacedLeft = f.displacedLeft;
    facts[size_t(i)].left = f.left;
    facts[size_t(i)].right = f.right;
    facts[size_t(i)].ink = f.ink;
    // The glyph of a single note brings its own stem; a chord needs a line joining its outer
    // heads.
    if (!spacingPass_ && it.count > 1 && it.code != kWholeCode && !inTuplet && !it.grace) {
      const int sx = StemX(it.x, it.stemDir);
      canvas_->Line("stem", sx, it.highY, sx, it.lowY, linePenWidth());
    }
  }

  // Second pass: the beamed notes and the tuplet's notes share one direction.
  int minLow = INT32_MAX, maxHigh = INT32_MIN, deferred = 0;
  for (int i = 0; i < count; ++i) {
    const TItem& it = items[size_t(i)];
    if (it.rest || it.grace || it.count == 0 || !(it.beamed || inTuplet)) continue;
    // The smallest y among the lowest heads and the largest among the highest ones: the heads'
    // narrowest spread, from which the common direction is taken.
    minLow = std::min(minLow, it.lowY);
    maxHigh = std::max(maxHigh, it.highY);
    ++deferred;
  }
  canvas_->SetColumn(-1);
  if (deferred == 0) return;
  const bool lower = items[0].lower;
  const int midY = MiddleLineY(lower);
  // With the middle line at 100, heads at 80 and 90 give -20 < 10 and the stems go down; heads at
  // 110 and 130 give 10 against -30 and they go up.
  const int dir = (minLow - midY) < (midY - maxHigh) ? -1 : 1;
  int first = -1, last = -1;
  bool sixteenths = false;
  for (int i = 0; i < count; ++i) {
    TItem& it = items[size_t(i)];
    if (it.rest || it.grace || it.count == 0 || !(it.beamed || inTuplet)) continue;
    it.stemDir = dir;
    canvas_->SetColumn(it.column = NewColumn());
    // Heads are drawn without stems, as the beam supplies them. Only an unbeamed tuplet note keeps
    // its own code.
    const TColumnFacts f = DrawChordHeads(it, true, inTuplet && !it.beamed, tieOrigins[size_t(i)]);
    facts[size_t(i)].kind = f.kind;
    facts[size_t(i)].displacedRight = f.displacedRight;
    facts[size_t(i)].displacedLeft = f.displacedLeft;
    facts[size_t(i)].left = f.left;
    facts[size_t(i)].right = f.right;
    facts[size_t(i)].ink = f.ink;
    if (it.beamed) {
      if (first < 0) first = i;
      last = i;
      if (NeedsLevel(it.code, 2)) sixteenths = true;
    }
  }
  canvas_->SetColumn(-1);
  // Beams and brackets take no column space, so measuring ends here.
  if (spacingPass_) return;

  TBeamSpec beam;
  // A beam needs two notes to join.
  const bool beamed = first >= 0 && last > first;
  if (beamed) {
    // Stems up keep a step above the highest head, a step more for each
    // further beam.
    const int levels = std::max(beamLevels, sixteenths ? 2 : 1);
    // With a step height of 4 this is 4 for one beam, 12 for two and 16 for three.
    const int clear = int(std::lround(stepHeight() * (levels == 1 ? 1 : levels + 1)));
    beam = PlaceBeam(items, first, last, dir, clear, chordLimit);
    for (int i = first; i <= last; ++i) {
      const TItem& it = items[size_t(i)];
      if (!it.beamed || it.rest || it.grace || it.count == 0) continue;
      const int sx = StemX(it.x, dir);
      int end = int(std::lround(beam.YAt(sx)));
      // Back to the column given to the head, so that stem and head belong together.
      canvas_->SetColumn(it.column);
      if (dir > 0) {
        // Rounding or a chord symbol's limit must not shorten the stem below its clearance; y is
        // smaller further up.
        end = std::min(end, it.highY - clear);
        canvas_->Line("stem", sx, it.lowY, sx, end, linePenWidth());
      } else {
        canvas_->Line("stem", sx, it.highY, sx, end, linePenWidth());
      }
    }
    canvas_->SetColumn(-1);
    DrawBeam(beam.firstX, beam.y0, beam.lastX, beam.y1, dir, "beam");

    // Further beams: whole when every beamed note needs the level, else
    // segments between neighbours that both need it and hooks elsewhere.
    const int gap = R(dir * stepHeight() * 1.2L);
    // A hook is 2.5 percent of the whole width, less with more levels: at 400 pixels it is 10 for
    // up to two beams and 5 for three.
    const int hook = R(2.5L / std::max(1, beamLevels - 1) / 100 * wholeWidth);
    // Only the notes on the beam, so that neighbours are found across rests and grace notes
    // between them.
    std::array<int, kMaxPositions> beamedIdx{};
    int nb = 0;
    for (int i = first; i <= last; ++i)
      if (items[size_t(i)].beamed && !items[size_t(i)].rest && !items[size_t(i)].grace && items[size_t(i)].count > 0)
        beamedIdx[size_t(nb++)] = i;
    for (int level = 2; level <= std::max(beamLevels, sixteenths ? 2 : 1); ++level) {
      const int off = gap * (level - 1);
      const char* tag = level == 2 ? "beam2" : level == 3 ? "beam3" : "beam4+";
      // Takes its height from the main beam at the same x, which keeps all beams parallel.
      const auto seg = [&](int a, int b) {
        const int xa = StemX(items[size_t(a)].x, dir), xb = StemX(items[size_t(b)].x, dir);
        DrawBeam(xa, int(std::lround(beam.YAt(xa))) + off, xb, int(std::lround(beam.YAt(xb))) + off, dir, tag);
      };
      bool all = true, any = false;
      for (int k = 0; k < nb; ++k) {
        const bool need = NeedsLevel(items[size_t(beamedIdx[size_t(k)])].code, level);
        all = all && need;
        any = any || need;
      }
      // A note that needs a higher level needs this one too, so no further level can follow.
      if (!any) break;
      // Five equal notes have their second beam broken to show the grouping: 2 + 3 joins notes 0-1
      // and 2-4, 3 + 2 joins 0-2 and 3-4. The main beam stays whole.
      if (level == 2 && split != TFiveSplit::None && all && nb == 5) {
        const int cut = split == TFiveSplit::TwoThree ? 2 : 3;
        seg(beamedIdx[0], beamedIdx[size_t(cut - 1)]);
        seg(beamedIdx[size_t(cut)], beamedIdx[4]);
        continue;
      }
      if (all) {
        seg(beamedIdx[0], beamedIdx[size_t(nb - 1)]);
        continue;
      }
      for (int k = 0; k < nb; ++k) {
        const int i = beamedIdx[size_t(k)];
        // For a dotted eighth and a sixteenth only the second note needs this level; it is the
        // last, so its hook points left. In the reverse order the first note's hook points right.
        if (!NeedsLevel(items[size_t(i)].code, level)) continue;
        const bool nextNeeds = k + 1 < nb && NeedsLevel(items[size_t(beamedIdx[size_t(k + 1)])].code, level);
        if (nextNeeds) {
          seg(i, beamedIdx[size_t(k + 1)]);
          continue;
        }
        const bool prevNeeds = k > 0 && NeedsLevel(items[size_t(beamedIdx[size_t(k - 1)])].code, level);
        if (prevNeeds) continue;  // the segment from the previous note covers it
        const bool left = i == count - 1 || k == nb - 1 || prevNeeds;
        const int sx = StemX(items[size_t(i)].x, dir);
        const int hx = left ? sx - hook : sx + hook;
        // DrawBeam expects its left end first, so the ends are sorted.
        DrawBeam(std::min(sx, hx), int(std::lround(beam.YAt(std::min(sx, hx)))) + off, std::max(sx, hx),
                 int(std::lround(beam.YAt(std::max(sx, hx)))) + off, dir, "hook");
      }
    }
  }

  if (!bracketed) return;
  // The bracket: over the three-note part of a split five, else the whole group.
  int bFirst = 0, bLast = count - 1;
  int number = tuplet;
  // The count is shown as 3 because only the three-note part is a tuplet: items 2 to 4 for 2 + 3,
  // items 0 to 2 for 3 + 2.
  if (split != TFiveSplit::None && count == 5) {
    number = 3;
    if (split == TFiveSplit::TwoThree) bFirst = 2;
    else bLast = 2;
  }
  int topHead = INT32_MAX;
  for (int i = bFirst; i <= bLast; ++i)
    if (!items[size_t(i)].rest && items[size_t(i)].count > 0) topHead = std::min(topHead, items[size_t(i)].highY);
  // With rests only, the bracket is placed as if over a head one staff height above the middle
  // line.
  if (topHead == INT32_MAX) topHead = MiddleLineY(lower) - staffHeight();
  int v = topHead;
  // With stems up the bracket clears the higher end of the beam, or an assumed stem of one staff
  // height. With stems down it stands over the heads.
  if (dir > 0) v = beamed ? std::min(beam.y0, beam.y1) : topHead - staffHeight();
  // Not above a chord symbol's line, yet never down onto the beam, the
  // stems or the heads it stands over.
  const int floor = dir > 0 ? v - 2 : topHead - R(stepHeight()) - 1;
  // With v at 60 and a staff height of 48 the bracket lies at 50. A chord line at 55 pushes it
  // down to 55, but one at 70 gets no further than the floor of 58.
  int y = std::min(std::max(v - R(staffHeight() / 4.8L), chordLimit), floor);
  // Over the staff, clear of its top line: a bracket on a line reads as a
  // thick staff line, its hooks as bar lines.
  const int topLine = lower ? geometry.lowerStaffTop : geometry.upperStaffTop;
  y = std::min(y, topLine - linePenWidth() - std::max(2, R(stepHeight() / 2)));
  // The bracket gets a column of its own, as it belongs to no single note.
  canvas_->SetColumn(NewColumn());
  DrawTuplet(items[size_t(bFirst)].x, items[size_t(bLast)].x, y, number);
  canvas_->SetColumn(-1);
}

namespace {
void ItemExtremes(const std::array<int, 16>& ys, const std::array<bool, 16>& grace, int count, int& high, int& low) {
  // The first round ignores grace notes, so they don't affect stems and beams; the second runs
  // only when there are none but grace notes. An empty chord leaves both limits at their extreme
  // start values, so callers check the count.
  high = INT32_MAX;
  low = INT32_MIN;
  for (int pass = 0; pass < 2 && high == INT32_MAX; ++pass)
    for (int k = 0; k < count; ++k) {
      if (pass == 0 && grace[size_t(k)]) continue;
      high = std::min(high, ys[size_t(k)]);
      low = std::max(low, ys[size_t(k)]);
    }
}
}  // namespace

void TBeatDrawer::CollectNoteItem(const TPitchNotes& events, const TPitchFlags& flags, TItem& it) const {
  // The item's staff, code and beam must be set before this call: the heights depend on the staff,
  // and code and beam may be changed below.
  CollectChord(events, flags, it);
  std::array<int, 16> ys{};
  std::array<bool, 16> gr{};
  for (int k = 0; k < it.count; ++k) {
    ys[size_t(k)] = StepY(StepOf(it.notes[size_t(k)].pitch), it.lower);
    gr[size_t(k)] = it.notes[size_t(k)].flag == kGraceNoteValue;
  }
  ItemExtremes(ys, gr, it.count, it.highY, it.lowY);
  // The outer notes decide: a chord with a normal note at its top or bottom counts as normal.
  it.grace = it.count > 0 && gr[0] && gr[size_t(it.count - 1)];
  // A grace note is taken out of the beam and so must show its own value; the callers count the
  // beamed notes after this.
  if (it.grace && it.beamed) {
    it.beamed = false;
    it.code = 1;
  }
}

void TBeatDrawer::DrawGroup(TEngraver& engine) {
  TBeatGroup g = engine.CurrentGroup;
  const bool lower = engine.UpperStaff == 0;
  const int staff = lower ? 1 : 0;
  // Set here and in DrawColumns; the methods called below read it to know whether to draw.
  spacingPass_ = engine.SpacingPass != 0;
  const int beats = std::clamp(engine.Beats, 1, kMaxBeats);
  const int count = std::clamp(int(g.count), 0, kGroupNotes);
  if (count == 0) return;
  int u = 0, a = 0, barW = 0;
  const bool leftOfScreen = BarLeftOfScreen(u, a, barW, beats);
  // Stored before the test for bars left of the screen, so the spacing has the group and the width
  // even when nothing is measured.
  if (spacingPass_) {
    engine.StaffGroups[size_t(staff)][size_t(g.slot[0] & 15)] = g;
    barLayout.barWidthPixels = barW;
    barLayout.beats = uint8_t(beats);
  }
  if (leftOfScreen) return;
  NotePlace(u, a);
  // Cuts off ink left of the note area except for one head's width. The matching Unclip stands at
  // the end, so an early return added between them must undo it too.
  if (!geometry.printing && !spacingPass_)
    canvas_->ClipTo(QRect(geometry.noteAreaLeft - headWidth(), -1000000, 2000000, 2000000));

  // Slots for the mouse.
  if (!spacingPass_ && records_) {
    const int first = g.slot[0] & 15;
    const int end = std::min(first + int(g.length), engine.Slots);
    // Only the slots that fit the beat's subdivision become grid lines: each fourth slot for 1,
    // each second for 2, all for 4.
    const int sub = std::clamp(engine.BeatSubdivision, 1, 4);
    for (int s = first; s < end; ++s) {
      // Triplets use the first three slots of every four. Slot 5 is then the fourth triplet
      // position counted from 0: with 480 ticks per quarter, 4 * 160 = 640, one triplet eighth
      // after the second beat.
      if (sub == 3 && s % 4 == 3) continue;
      if (sub < 3 && s % R(4.0L / sub) != 0) continue;
      const int rel = R(a * (long double)slotPositions.working[size_t(s)] / 100) + u;
      if (rel < 0) continue;
      const int32_t tick = sub == 3 ? geometry.barStartTick + (s - s / 4) * R(geometry.ppq * 4.0L / 12)
                                    : geometry.barStartTick + s * R(geometry.ppq * 4.0L / 16);
      records_->AddGridLine(staff, {geometry.noteAreaLeft + rel, tick});
    }
  }

  TItems items{};
  int beamedNotes = 0;
  for (int i = 0; i < count; ++i) {
    TItem& it = items[size_t(i)];
    const int s = g.slot[size_t(i)] & 15;
    it.slot = s;
    it.code = g.code[size_t(i)];
    it.dots = g.dots[size_t(i)];
    it.rest = it.code >= kRestCode;
    it.beamed = g.beam[size_t(i)] != 0;
    it.lower = lower;
    it.tiedFrom = engine.SlotTiedFrom[size_t(s)];
    it.restMarker = engine.SlotRestMarker[size_t(s)];
    // The slot's planned place plus the move that PlaceColumns found for this staff.
    it.x = ColumnX(slotPositions.working[size_t(s)], u, a) + moves.bySlot[size_t(staff)][size_t(s)];
    if (it.rest) {
      // A rest filling the whole bar is the whole rest, whatever the meter
      // (the engine spells an empty short bar with a shorter one).
      if (count == 1 && s == 0 && int(g.length) >= engine.Slots) {
        it.code = kWholeRestCode;
        it.dots = 0;
      }
      // Centred in the bar instead of at its slot. A group as long as the bar gives a factor of 1,
      // so the rest lies at half the bar's width.
      if (it.code == kWholeRestCode)
        it.x = geometry.noteAreaLeft + u + R(engine.Slots / (long double)std::max(1, int(g.length)) * barW / 2) -
               halfHeadWidth();
      continue;
    }
    CollectNoteItem(engine.SlotEvents[size_t(s)], engine.SlotPitchFlags[size_t(s)], it);
    if (it.beamed) ++beamedNotes;
  }
  // A single note left over, for instance after a grace note dropped out, goes back to its own
  // flag.
  if (beamedNotes < 2)
    for (int i = 0; i < count; ++i) items[size_t(i)].beamed = false;

  // Where ties into each note come from.
  std::array<int, kMaxPositions> origins{};
  // INT32_MIN stands for no tie.
  origins.fill(INT32_MIN);
  const int beat = (items[0].slot / 4) + 1;
  // For the first beat the answer comes from the end of the bar before.
  const bool prevIrregular = beat > 1 ? engine.IrregularBeatFlag[size_t(staff)][size_t(beat - 2)] != 0
                                      : engine.LastBeatIrregularNotes[size_t(staff)] != 0;
  // Length of the previous bar in percent of four quarter notes: 12 slots give 75.
  const int c = R(engine.PrevSlots / 16.0L * 100);
  for (int i = 0; i < count; ++i) {
    const TItem& it = items[size_t(i)];
    if (it.rest || it.count == 0) continue;
    // The sound came out of an irregular beat, whose positions are not slots; the first entry of
    // tiedFrom holds the position it left from.
    if (prevIrregular && it.slot % 4 == 0) {
      const uint8_t t = engine.IrregularGroup.tiedFrom[0];
      if (i != 0 || t == kNotTied) continue;
      const double p = engine.LastIrregularX[size_t(staff)][size_t(t & 31)];
      origins[size_t(i)] = beat > 1 ? ColumnX(p, u, a) + moves.byPosition[size_t(staff)][size_t(beat - 2)][t & 31]
                                    : PreviousBarX(p, c, u, a) + PreviousBeatMove(engine, staff, t);
      continue;
    }
    const uint8_t t = it.tiedFrom;
    if (t == kNotTied) continue;
    // A note can't be tied from a slot at or after its own, so such a number means the bar before.
    if (it.slot == 0 || t >= it.slot) {
      const int p = slotPositions.lastBar[size_t(t & 15)];
      origins[size_t(i)] = PreviousBarX(p, c, u, a) + lastMoves.bySlot[size_t(staff)][t & 15];
    } else {
      origins[size_t(i)] = ColumnX(slotPositions.working[size_t(t & 15)], u, a) + moves.bySlot[size_t(staff)][t & 15];
    }
  }

  int levels = 1;
  for (int i = 0; i < count; ++i)
    if (items[size_t(i)].beamed && NeedsLevel(items[size_t(i)].code, 2)) levels = 2;
  // Filled by DrawItems, one entry for each item in the same order.
  std::array<TColumnFacts, kMaxPositions> facts{};
  const int firstSlot = g.slot[0] & 15;
  const int lastSlot = std::clamp(firstSlot + std::max(1, int(g.length)) - 1, firstSlot, kBarSlots - 1);
  // The last slot is held inside the bar, then both ends are turned into beats counted from 1.
  const int chordLimit = ChordSymbolLimit(firstSlot / 4 + 1, lastSlot / 4 + 1, beats);
  DrawItems(items, count, g.tuplet, levels, false, TFiveSplit::None, a, chordLimit, origins, facts);

  if (spacingPass_) {
    for (int i = 0; i < count; ++i) {
      const TItem& it = items[size_t(i)];
      const size_t s = size_t(it.slot);
      const TColumnFacts& f = facts[size_t(i)];
      // A rest marks a slot only while it is empty; a note found there on either staff takes
      // precedence.
      if (f.kind == kColumnRest) {
        if (barLayout.kind[s] == kColumnEmpty) barLayout.kind[s] = kColumnRest;
      } else {
        barLayout.kind[s] = std::max(barLayout.kind[s], f.kind);
      }
      if (it.dots > 0 && !it.rest) barLayout.slotFacts[s].dotted = 1;
      if (f.flagHookUp) barLayout.slotFacts[s].flagHookUp = 1;
      if (f.displacedRight) barLayout.slotFacts[s].displacedRight = 1;
      if (f.displacedLeft) barLayout.slotFacts[s].displacedLeft = f.kind;
      // A whole rest stands alone in its bar, wherever the slots go.
      if (it.rest && it.code == kWholeRestCode) continue;
      TColumnExtent& e = extents.bySlot[size_t(staff)][s];
      // Widened, not replaced, so the slot keeps the room of its widest content so far. Clamped to
      // fit the 16-bit fields.
      e.left = int16_t(std::clamp(std::max<int>(e.left, f.left), 0, 30000));
      e.right = int16_t(std::clamp(std::max<int>(e.right, f.right), 0, 30000));
      e.AddRows(f.ink);
      e.used = true;
    }
    return;
  }
  if (!geometry.printing) canvas_->Unclip();
}

void TBeatDrawer::DrawColumns(TEngraver& engine) {
  const TIrregularResult& r = engine.IrregularResult;
  const TIrregularGroup& grp = engine.IrregularGroup;
  const bool lower = engine.UpperStaff == 0;
  const int staff = lower ? 1 : 0;
  spacingPass_ = engine.SpacingPass != 0;
  const int beats = std::clamp(engine.Beats, 1, kMaxBeats);
  const int n = std::clamp(int(r.n), 1, kMaxPositions);
  const int beat = std::clamp(int(grp.beat), 1, kMaxBeats);
  const int count = std::clamp(int(r.itemCount), 0, kMaxPositions);
  int u = 0, a = 0, barW = 0;
  const bool leftOfScreen = BarLeftOfScreen(u, a, barW, beats);
  // Stays null when drawing, and the end of the method uses that to tell the two passes apart.
  TBeatLayout* layout = nullptr;
  if (spacingPass_) {
    // Reset before the test for bars left of the screen, so a skipped beat doesn't keep the layout
    // of an earlier bar.
    layout = &beatLayouts[size_t(staff)][size_t(beat - 1)];
    *layout = TBeatLayout{};
    layout->widthPixels = R(barW / (long double)beats);
    layout->columnCount = uint8_t(n);
    layout->beat = uint8_t(beat);
    layout->barBeats = uint8_t(beats);
  }
  if (leftOfScreen || count == 0) return;
  NotePlace(u, a);

  // The positions' x: the spacing layout's, else evenly over the beat.
  std::array<double, kMaxPositions> pct{};
  bool laidOut = false;
  // A single position other than 0 shows that the spacing has laid the beat out.
  for (int p = 0; p < n; ++p) laidOut = laidOut || engine.IrregularX[size_t(p)] != 0;
  for (int p = 0; p < n; ++p) {
    if (laidOut) {
      pct[size_t(p)] = engine.IrregularX[size_t(p)];
    } else {
      const double start = engine.BeatStartPercent[size_t(beat - 1)];
      const double width = engine.BeatWidthPercent[size_t(beat - 1)] ? engine.BeatWidthPercent[size_t(beat - 1)] : 25;
      // Leaves an equal gap before the first and after the last position: a beat from 25 to 50
      // with three positions gets 31.25, 37.5 and 43.75. A beat width of 0 is taken as 25.
      pct[size_t(p)] = start + width * (p + 1) / (n + 1);
    }
  }
  if (!geometry.printing && !spacingPass_)
    canvas_->ClipTo(QRect(geometry.noteAreaLeft - headWidth(), -1000000, 2000000, 2000000));
  const int32_t beatTick = geometry.barStartTick + (beat - 1) * geometry.ppq;
  if (!spacingPass_ && records_)
    for (int p = 0; p < n; ++p) {
      const int x = ColumnX(pct[size_t(p)], u, a);
      if (x - geometry.noteAreaLeft < 0) continue;
      // The ticks divide the beat evenly, whatever the x positions: 480 ticks and three positions
      // give 0, 160 and 320.
      records_->AddGridLine(staff, {x, beatTick + R(p * (long double)geometry.ppq / n)});
    }

  TItems items{};
  int beamedNotes = 0;
  bool allSixteenths = true;
  int notes = 0;
  for (int i = 0; i < count; ++i) {
    TItem& it = items[size_t(i)];
    const int p = std::clamp(int(r.position[size_t(i)]), 0, n - 1);
    // In this method `slot` holds a position inside the beat, not a sixteenth of the bar.
    it.slot = p;
    it.code = r.code[size_t(i)];
    it.dots = r.dots[size_t(i)];
    it.rest = it.code >= kRestCode;
    it.beamed = r.beam[size_t(i)] != 0;
    it.lower = lower;
    it.tiedFrom = grp.tiedFrom[size_t(p)];
    it.restMarker = grp.restMarker[size_t(p)];
    it.x = ColumnX(pct[size_t(p)], u, a) + moves.byPosition[size_t(staff)][size_t(beat - 1)][size_t(p)];
    if (it.rest) continue;
    // Kept for a tie into the next bar: SlotX prefers this x over the column of a rounded slot.
    if (!spacingPass_ && beat == beats && p == grp.carryPosition) moves.carriedX[size_t(staff)] = it.x;
    CollectNoteItem(grp.events[size_t(p)], grp.flags[size_t(p)], it);
    if (it.beamed) ++beamedNotes;
    ++notes;
    if (it.code != kSixteenthCode) allSixteenths = false;
  }
  if (beamedNotes < 2)
    for (int i = 0; i < count; ++i) items[size_t(i)].beamed = false;

  std::array<int, kMaxPositions> origins{};
  origins.fill(INT32_MIN);
  const int c = R(engine.PrevSlots / 16.0L * 100);
  for (int i = 0; i < count; ++i) {
    const TItem& it = items[size_t(i)];
    if (it.rest || it.count == 0) continue;
    // One note written as two symbols: the tie starts at the item just before, whose x is already
    // known.
    if (i > 0 && r.tiedToNext[size_t(i - 1)] && !items[size_t(i - 1)].rest) {
      origins[size_t(i)] = items[size_t(i - 1)].x;
      continue;
    }
    const uint8_t t = it.tiedFrom;
    if (t == kNotTied) continue;
    // An earlier position of the same beat.
    if (it.slot > 0 && t < it.slot) {
      origins[size_t(i)] = ColumnX(pct[size_t(t)], u, a) + moves.byPosition[size_t(staff)][size_t(beat - 1)][t & 31];
    } else if (const uint8_t slot = grp.tiedFromSlot; i == 0 && slot != kNotTied) {
      // Out of a regular beat: its slot's column, in this bar or the last.
      origins[size_t(i)] =
          beat > 1 ? ColumnX(slotPositions.working[size_t(slot & 15)], u, a) + moves.bySlot[size_t(staff)][slot & 15]
                   : PreviousBarX(slotPositions.lastBar[size_t(slot & 15)], c, u, a) +
                         lastMoves.bySlot[size_t(staff)][slot & 15];
    } else {
      // Out of the irregular beat before this one, in this bar or at the end of the last. Its
      // moves are stored under that beat, hence the index beat - 2.
      const double p = engine.LastIrregularX[size_t(staff)][size_t(t & 31)];
      origins[size_t(i)] = beat > 1 ? ColumnX(p, u, a) + moves.byPosition[size_t(staff)][size_t(beat - 2)][t & 31]
                                    : PreviousBarX(p, c, u, a) + PreviousBeatMove(engine, staff, t);
    }
  }

  TFiveSplit split = TFiveSplit::None;
  if (engine.IrregularBeatNotes[size_t(staff)][size_t(beat - 1)] == 5 && notes == 5 && count == 5 && allSixteenths) {
    // An unmarked beat is split by where its first note lies: with n = 12, position 5 gives 600 <
    // 660 and so 3 + 2, position 6 gives 720 and so 2 + 3.
    const int kind = engine.IrregularBeatKind[size_t(staff)][size_t(beat - 1)];
    if (kind == kBeatKindSplit23) split = TFiveSplit::TwoThree;
    else if (kind == kBeatKindSplit32) split = TFiveSplit::ThreeTwo;
    // A beat marked as a quintuplet stays one group of five.
    else if (kind != kBeatKindFive) split = items[0].slot * 120 < 55 * n ? TFiveSplit::ThreeTwo : TFiveSplit::TwoThree;
  }
  std::array<TColumnFacts, kMaxPositions> facts{};
  // The beam class is the number of beam levels, held between 1 and 5.
  DrawItems(items, count, r.tuplet, std::clamp(int(grp.beamClass), 1, 5), true, split, a,
            ChordSymbolLimit(beat, beat, beats), origins, facts);

  if (layout) {
    for (int i = 0; i < count; ++i) {
      const TItem& it = items[size_t(i)];
      const size_t p = size_t(it.slot);
      const TColumnFacts& f = facts[size_t(i)];
      if (f.kind == kColumnRest) {
        // As in DrawGroup, a rest never hides a note at the same position.
        if (layout->kind[p] == kColumnEmpty) layout->kind[p] = kColumnRest;
      } else {
        layout->kind[p] = std::max(layout->kind[p], f.kind);
      }
      if (!it.rest) layout->columns[p].dots = it.dots;
      if (f.flagHookUp) layout->columns[p].flagHookUp = 1;
      if (f.displacedRight) layout->columns[p].displacedRight = 1;
      if (f.displacedLeft) layout->columns[p].displacedLeft = f.kind;
      // Extents are kept per beat and position, separate from the slots, since the two kinds of
      // column can fall at different times.
      TColumnExtent& e = extents.byPosition[size_t(staff)][size_t(beat - 1)][p];
      e.left = int16_t(std::clamp(std::max<int>(e.left, f.left), 0, 30000));
      e.right = int16_t(std::clamp(std::max<int>(e.right, f.right), 0, 30000));
      e.AddRows(f.ink);
      e.used = true;
    }
    return;
  }
  if (!geometry.printing) canvas_->Unclip();
}
