#include "notation/ui/StaffLine.h"

#include <QFontMetrics>

#include <algorithm>
#include <cmath>

#include "notation/ui/MarkCanvas.h"
#include "notation/ui/NotationFonts.h"
#include "notation/ui/NotationGlyphs.h"
#include "notation/ui/StaffWinObj2.h"
#include "song/LyricPool.h"
#include "song/MusicalTime.h"
#include "song/Rounding.h"
#include "song/SongModel.h"

namespace {
int R(long double v) { return int(RoundEven(v)); }
constexpr std::array<int, 7> kFlatSteps{4, 7, 3, 6, 2, 5, 1};
constexpr std::array<int, 7> kSharpSteps{8, 5, 9, 6, 3, 7, 4};

// What the notes drew: heads, ledger lines, stems, beams, signs, tuplets.
bool IsNoteInk(const TDrawOp& op) {
  static const char* const kTags[] = {"head", "ledger", "stem", "beam", "beam2", "beam3", "beam4+", "hook",
                                      "accidental", "dot", "tuplet", "bracket", "tie"};
  for (const char* t : kTags)
    if (op.tag == t) return true;
  return false;
}

// Passes every operation on and keeps what the texts of the line must keep
// clear of: the x of the heads drawn above a y (the upper staff's, for the
// lyrics) and everything the notes drew.
class THeadTap : public IStaffCanvas {
public:
  THeadTap(IStaffCanvas& to, int belowY, std::vector<int>& heads, std::vector<TDrawOp>& marks)
      : to_(to), belowY_(belowY), heads_(heads), marks_(marks) {}
  void Add(const TDrawOp& op) override {
    if (op.kind == TDrawOp::Glyph && op.y0 < belowY_ && op.tag == "head" && heads_.size() < 4096)
      heads_.push_back(op.x0);
    if (marks_.size() < 16384 && IsNoteInk(op)) marks_.push_back(op);
    to_.Add(op);
  }

private:
  IStaffCanvas& to_;
  int belowY_;
  std::vector<int>& heads_;
  std::vector<TDrawOp>& marks_;
};
}  // namespace

TStaffLine::TStaffLine(const TNotationFonts& fonts, StaffWinObj2* records, TStaffGatherer* gatherer,
                       const TBarMap* bars)
    : fonts_(&fonts), records_(records), gatherer_(gatherer), bars_(bars), nothing_(0), engine_(std::make_unique<TEngraver>()),
      drawer_(std::make_unique<TBeatDrawer>(fonts, nothing_, records)) {}

void TStaffLine::SetFonts(const TNotationFonts& fonts) {
  fonts_ = &fonts;
  drawer_ = std::make_unique<TBeatDrawer>(fonts, nothing_, records_);
  ResetSpelling();
}

int TStaffLine::TickX(int32_t tick) const { return ::TickX(lineState_, lineGeometry_, tick); }

int TStaffLine::BarX(int32_t tick) const { return ::BarLineX(lineState_, lineGeometry_, tick); }

int TStaffLine::BarLead(const TBarMap& map, int b, int firstShown, TLineKey& barKey, int* signRoom) const {
  const TLineRequest& r = request_;
  const TNotationMetrics& m = fonts_->metrics;
  const TMeterBar info = map.Bar(b);
  int lead = 0;
  if (b > firstShown && b > 1) {
    const TMeterBar before = map.Bar(b - 1);
    const TLineKey was = KeyChanges.size() >= 2 ? LineKeyAt(before.tick) : barKey;
    const TLineKey now = KeyChanges.size() >= 2 ? LineKeyAt(info.tick) : was;
    if (!(now == was)) {
      barKey = now;
      const int w = KeyChangeWidth(was.key, now.key);
      lead += w + (w > 0 ? m.halfHeadWidth : 0);
    }
    if (r.meterChanges && (before.numerator != info.numerator || before.denominator != info.denominator))
      lead += TimeSignatureWidth(info) + m.halfHeadWidth;
  }
  // A sign on the bar's first notes keeps right of its bar line.
  int room = 0;
  if (b >= firstShown && (info.tick > r.firstTick || b > 1) && r.spellNotes && !r.staffRoll)
    room = OpeningSignRoom(info, barKey);
  if (lead + room == 0) return 0;
  if (signRoom) *signRoom = room + m.halfHeadWidth;
  return lead + room + m.halfHeadWidth;
}

int TStaffLine::KeySignatureWidth(int key) const {
  if (!fonts_->glyphs || key == 0) return 0;
  const GlyphRole role = key < 0 ? GlyphRole::Flat : GlyphRole::Sharp;
  return std::abs(key) * (R(fonts_->glyphs->width(role)) + 2);
}

void TStaffLine::DrawKeySignature(IStaffCanvas& canvas, int x, int top, bool lower, int key) {
  if (!fonts_->glyphs || key == 0) return;
  const GlyphRole role = key < 0 ? GlyphRole::Flat : GlyphRole::Sharp;
  const auto& steps = key < 0 ? kFlatSteps : kSharpSteps;
  const int w = R(fonts_->glyphs->width(role)) + 2;
  const int bottom = top + fonts_->metrics.staffHeight - 1;
  for (int i = 0; i < std::min(7, std::abs(key)); ++i) {
    const int step = steps[size_t(i)] - (lower ? 2 : 0);
    canvas.Glyph("key", role, x + i * w, bottom - int(TruncToInt(step * (long double)fonts_->metrics.stepHeight)));
  }
}

int TStaffLine::OpeningSignRoom(const TMeterBar& bar, const TLineKey& key) const {
  const TTrackView* track = request_.rollTrack ? request_.rollTrack : gatherer_ ? gatherer_->Track() : nullptr;
  if (!track || !fonts_->glyphs) return 0;
  // The notes heard within the bar's first sixteenth share its first column.
  const int32_t end = bar.tick + std::max(1, request_.ppq / 4);
  const std::vector<TTrackEvent>& ev = track->Events();
  int widest = 0;
  for (size_t i = track->FirstHeardAtOrAfter(bar.tick); i < ev.size() && ev[i].heard < end; ++i) {
    const TTrackEvent& e = ev[i];
    if (e.kind != TTrackEvent::kNoteKind || e.mark == kHiddenNoteValue) continue;
    const TSpelledPitch p = SpellPitch(e.shown, 0, std::clamp(key.key, -7, 7), key.minor);
    if (p.alter == KeyLetterAlter(p.letter, std::clamp(key.key, -7, 7))) continue;
    const GlyphRole role = p.alter == 0 ? GlyphRole::Natural : p.alter < 0 ? GlyphRole::Flat : GlyphRole::Sharp;
    widest = std::max(widest, R(fonts_->glyphs->width(role)) + 2);
  }
  return widest;
}

int TStaffLine::TimeSignatureWidth(const TMeterBar& meter) const {
  const QFontMetrics fm(FaceFont(*fonts_, TTextFace::Digits));
  return std::max(fm.horizontalAdvance(QString::number(meter.numerator)),
                  fm.horizontalAdvance(QString::number(meter.denominator)));
}

// From one key to another inside a line: naturals where the old signs are
// dropped (all of them when the kind of sign changes), then the new ones.
int TStaffLine::CancelledSigns(int from, int to) {
  if (to == 0 || (from > 0) != (to > 0)) return std::abs(from);
  return std::abs(from) > std::abs(to) ? std::abs(from) - std::abs(to) : 0;
}

int TStaffLine::KeyChangeWidth(int from, int to) const {
  if (!fonts_->glyphs) return 0;
  const int naturals = CancelledSigns(from, to);
  return naturals * (R(fonts_->glyphs->width(GlyphRole::Natural)) + 2) + KeySignatureWidth(to);
}

void TStaffLine::DrawKeyChange(IStaffCanvas& canvas, int x, int top, bool lower, int from, int to) {
  if (!fonts_->glyphs) return;
  const int naturals = CancelledSigns(from, to);
  const auto& steps = from < 0 ? kFlatSteps : kSharpSteps;
  const int w = R(fonts_->glyphs->width(GlyphRole::Natural)) + 2;
  const int bottom = top + fonts_->metrics.staffHeight - 1;
  // The naturals stand where the dropped signs stood (the last ones of the old key).
  const int kept = std::abs(from) - naturals;
  for (int i = 0; i < naturals; ++i) {
    const int step = steps[size_t(kept + i)] - (lower ? 2 : 0);
    canvas.Glyph("key", GlyphRole::Natural, x + i * w,
                 bottom - int(TruncToInt(step * (long double)fonts_->metrics.stepHeight)));
  }
  DrawKeySignature(canvas, x + naturals * w, top, lower, to);
}

void TStaffLine::DrawTimeSignature(IStaffCanvas& canvas, int x, int top, const TMeterBar& meter) {
  // Each number fills half the staff, the numerator's baseline on the middle line.
  const int bottom = top + fonts_->metrics.staffHeight - 1;
  canvas.Text("time", TTextFace::Digits, x, top + (fonts_->metrics.staffHeight - 1) / 2, QString::number(meter.numerator));
  canvas.Text("time", TTextFace::Digits, x, bottom, QString::number(meter.denominator));
}

void TStaffLine::BeginLine(const TLineRequest& r) {
  request_ = r;
  engine_->Settings.MinimizeRests = r.minimizeRests;
  engine_->Settings.CleanMode = r.cleanMode;
  lineState_ = TLineState{};
  lineState_.ScreenFirstTick = r.firstTick;
  lineState_.LineTicks = std::max(1, r.lineTicks);
  lineState_.ScreenTickSpan = std::clamp<int64_t>(int64_t(r.stopTick) - r.firstTick, 1, lineState_.LineTicks);
  lineState_.LineBeatsShown = std::max(1, lineState_.LineTicks / std::max(1, r.ppq));
  lineGeometry_ = TLineGeometry{};
  lineGeometry_.NoteAreaLeft = r.noteAreaLeft;
  lineGeometry_.NoteAreaWidth = std::max(1, r.noteAreaWidth);
}

int TStaffLine::BeginBars(const TMeterBar& bar, int key) {
  const TLineRequest& r = request_;
  const int ppq = std::max(1, r.ppq);
  TBeatDrawer& d = *drawer_;
  d.geometry.noteAreaLeft = r.noteAreaLeft;
  d.geometry.noteAreaWidth = r.noteAreaWidth;
  d.geometry.lineTicks = std::max(1, r.lineTicks);
  d.geometry.ppq = ppq;
  d.geometry.screenFirstTick = r.firstTick;
  d.geometry.upperStaffTop = r.upperTop;
  d.geometry.lowerStaffTop = r.lowerTop;
  d.geometry.tabTop = r.tabTop;
  d.ResetTablature();
  d.geometry.rightLimit = r.staffRight;
  d.geometry.printing = r.printing;
  d.geometry.keySignature = key;
  d.geometry.minorKey = r.minor;
  d.geometry.clefSplitPitch = r.clefSplitPitch;
  d.geometry.showTablature = r.tablature;
  // A tuning left unset (a string of pitch 0) keeps the standard one.
  if (std::find(r.tuning.begin(), r.tuning.end(), 0) == r.tuning.end()) d.geometry.tuning = r.tuning;
  d.geometry.tabPositions = r.tabPositions;
  d.geometry.shownTrack = r.track;
  d.memory.ClearLine();
  d.StartLine();
  // The engine carries held notes from bar to bar: a line that does not
  // follow the last spelled bar starts one bar early, drawing nothing there.
  int from = bar.bar;
  if (bar.bar != lastSpelledBar_ + 1) {
    engine_->ResetTieCarry();
    engine_->ResetGroupState();
    from = std::max(1, bar.bar - 1);
    if (r.carryFromBar > 0) from = std::clamp<int>(r.carryFromBar, 1, from);
  }
  return from;
}

std::vector<TBarRoom> TStaffLine::BarRooms(const TBarMap& map, int from, const TMeterBar& bar, int key) {
  const TLineRequest& r = request_;
  const int32_t lineEnd = r.firstTick + r.lineTicks;
  const std::vector<std::pair<int, int>> inkWidths = MeasureLine(map, from, bar.bar, lineEnd);
  std::vector<TBarRoom> rooms;
  TLineKey k{key, r.minor};
  for (int b = bar.bar; b <= int(kMaxBar) && rooms.size() < 4096; ++b) {
    const TMeterBar info = map.Bar(b);
    if (info.tick >= lineEnd || info.tick >= r.stopTick) break;
    int signRoom = 0;
    const int lead = BarLead(map, b, bar.bar, k, &signRoom);
    const size_t i = rooms.size();
    const auto [wide, tight] = i < inkWidths.size() ? inkWidths[i] : std::pair{0, 0};
    const int kept = lead > 0 ? signRoom : 0;
    rooms.push_back({info.tick, info.ticks, lead, std::max(0, wide - kept), std::max(0, tight - kept)});
  }
  return rooms;
}

std::vector<TBarRoom> TStaffLine::MeasureRooms(const TLineRequest& r) {
  BeginLine(r);
  static const TBarMap kNoMeter;
  const TBarMap& map = bars_ ? *bars_ : kNoMeter;
  const TMeterBar bar = map.BarAt(std::max<int32_t>(0, r.firstTick));
  const int key = std::clamp(r.key, -7, 7);
  const int from = BeginBars(bar, key);
  return BarRooms(map, from, bar, key);
}

void TStaffLine::Draw(IStaffCanvas& target, QPainter* painter, const TLineRequest& r) {
  BeginLine(r);
  upperHeads_.clear();
  marks_.clear();
  barNumbers_.clear();
  // Heads above the middle between the staves are the upper staff's.
  const int headsAbove = r.upper && r.lower ? (r.upperTop + fonts_->metrics.staffHeight + r.lowerTop) / 2 : INT32_MAX;
  // Everything goes into the line's records first; they are placed apart and
  // painted onto the target at the end.
  if (!collect_ || collectFonts_ != fonts_) {
    collect_ = std::make_unique<TMarkCanvas>(*fonts_);
    collectFonts_ = fonts_;
  }
  collect_->Clear();
  drawer_->ResetColumns();
  THeadTap canvas(*collect_, r.upper ? headsAbove : INT32_MIN, upperHeads_, marks_);
  barsDrawn_ = 0;
  lastBarDrawn_ = 0;
  const TNotationMetrics& m = fonts_->metrics;
  const int sh = m.staffHeight;
  const int pen = std::max(1, m.linePenWidth);
  const int key = std::clamp(r.key, -7, 7);

  // Staves, clefs, key signatures.
  const auto staff = [&](int top, bool lower) {
    for (int i = 0; i < 5; ++i) {
      const int y = top + R(i * (sh - 1) / 4.0L);
      canvas.Line("staff", r.staffLeft, y, r.staffRight, y, pen);
    }
    int x = r.staffLeft + m.halfHeadWidth;
    if (r.clef) {
      canvas.Glyph("clef", lower ? GlyphRole::BassClef : GlyphRole::TrebleClef, x,
                   top + sh - 1 - (lower ? 0 : 0));
      x += m.clefWidth + m.halfHeadWidth;
    }
    if (r.keySignature) DrawKeySignature(canvas, x, top, lower, key);
    x += KeySignatureWidth(key) + m.halfHeadWidth;
    if (r.timeSignature) {
      static const TBarMap kNone;
      DrawTimeSignature(canvas, x, top, (bars_ ? *bars_ : kNone).BarAt(std::max<int32_t>(0, r.firstTick)));
    }
  };
  if (r.upper) staff(r.upperTop, false);
  if (r.lower) staff(r.lowerTop, true);
  if (r.tablature) {
    for (int i = 0; i < 6; ++i) {
      const int y = r.tabTop + R(sh * 1.35L / 5 * i);
      // Paper gets black lines of the staff's width: a grey hairline is lost
      // on a printer and in a one-bit picture.
      if (r.printing) canvas.Line("tab-staff", r.staffLeft, y, r.staffRight, y, pen);
      else canvas.Line("tab-staff", r.staffLeft, y, r.staffRight, y, 1, TInk::Grey);
    }
    const QString tab = QStringLiteral("Tab");
    const int tabX = r.staffLeft + m.halfHeadWidth, tabY = r.tabTop + R(m.stepHeight * 4);
    if (r.printing) {
      // Clear of the black string lines it stands on, as the fret numbers are.
      const QFontMetrics fm(FaceFont(*fonts_, TTextFace::TabNumber));
      canvas.FillRect("tab-gap", fm.tightBoundingRect(tab).translated(tabX, tabY).adjusted(-1, -1, 1, 1), TInk::Paper);
    }
    canvas.Text("tab-clef", TTextFace::TabNumber, tabX, tabY, tab);
  }
  const int systemTop = r.upper ? r.upperTop : r.lowerTop;
  const int systemBottom = (r.lower ? r.lowerTop : r.upperTop) + sh - 1;

  // Bars.
  const int ppq = std::max(1, r.ppq);
  const int32_t lineEnd = r.firstTick + r.lineTicks;
  static const TBarMap kNoMeter;
  const TBarMap& map = bars_ ? *bars_ : kNoMeter;
  const TMeterBar bar = map.BarAt(std::max<int32_t>(0, r.firstTick));
  TBeatDrawer& d = *drawer_;
  const int from = BeginBars(bar, key);
  // The room each shown bar needs before its notes (a key or meter change,
  // a sign on its first notes) and the least width of its notes, laid out
  // across the line before anything is drawn: chord symbols, lyrics and the
  // cursor map ticks through it.
  lineGeometry_.Warp = WarpLineBars(r.firstTick, lineState_.LineTicks, r.noteAreaLeft, lineGeometry_.NoteAreaWidth,
                                    r.rooms ? *r.rooms : BarRooms(map, from, bar, key));
  // Stems, beams and brackets going up stop at the chord symbols' line
  // where a symbol stands near them: the line is known before the notes.
  d.geometry.chordLineY = -31000;
  d.geometry.chordTicks.clear();
  if (r.chordSymbols) {
    for (const TChordSymbol& c : LayoutChordSymbols(RequestLineState(), RequestLineGeometry(), r.notationTranspose, 0))
      d.geometry.chordTicks.push_back(c.tick);
    if (!d.geometry.chordTicks.empty()) d.geometry.chordLineY = ChordLineY();
  }

  const QFontMetrics numbers(FaceFont(*fonts_, TTextFace::BarNumber));
  struct TGridBar {
    TMeterBar bar;
    int lead = 0;
    int signRoom = 0;
    int key = 0;
  };
  std::vector<TGridBar> gridBars;
  TLineKey barKey{key, r.minor};
  for (int b = from; b <= int(kMaxBar); ++b) {
    const TMeterBar info = map.Bar(b);
    if (info.tick >= lineEnd || info.tick >= r.stopTick) break;
    const int beats = SpelledBeats(info, ppq, TMeterRule::WholeQuarters);
    const bool shown = b >= bar.bar;
    const int x = BarX(info.tick);
    if (shown && x >= r.noteAreaLeft - m.halfHeadWidth) {
      if ((info.tick > r.firstTick || b > 1) && (r.barLines || !r.staffRoll))
        canvas.Line("barline", x - m.halfHeadWidth, systemTop, x - m.halfHeadWidth, systemBottom, pen);
      if (r.barNumbers && barNumbers_.size() < 1024)
        barNumbers_.push_back({x, QString::number(r.printing ? std::max(0, b + r.barNumberOffset) : b + r.barNumberOffset)});
    }
    // A key or meter change inside the line: its signatures after the bar
    // line, and the bar's notes moved right of them, as on paper (the line's
    // layout gave the bar that room).
    if (b > bar.bar && b > 1) {
      const TMeterBar before = map.Bar(b - 1);
      const TLineKey was = KeyChanges.size() >= 2 ? LineKeyAt(before.tick) : TLineKey{key, r.minor};
      const TLineKey now = KeyChanges.size() >= 2 ? LineKeyAt(info.tick) : was;
      int signX = x;
      if (!(now == was)) {
        barKey = now;
        d.memory.ClearLine();
        if (shown) {
          if (r.upper) DrawKeyChange(canvas, signX, r.upperTop, false, was.key, now.key);
          if (r.lower) DrawKeyChange(canvas, signX, r.lowerTop, true, was.key, now.key);
        }
        const int w = KeyChangeWidth(was.key, now.key);
        signX += w + (w > 0 ? m.halfHeadWidth : 0);
      }
      if (shown && r.meterChanges && (before.numerator != info.numerator || before.denominator != info.denominator)) {
        if (r.upper) DrawTimeSignature(canvas, signX, r.upperTop, info);
        if (r.lower) DrawTimeSignature(canvas, signX, r.lowerTop, info);
      }
    }
    // The bar's notes where the line's layout puts them: its first tick right
    // of its lead, its length in the line's scale.
    const long double span = std::max(1, r.lineTicks);
    d.geometry.barLead = TickX(info.tick) - (r.noteAreaLeft + R((info.tick - r.firstTick) / span * r.noteAreaWidth));
    d.geometry.barScale = lineGeometry_.Warp.ScaleAt(info.tick);
    // The part of the lead kept for the signs of the bar's first notes: the
    // columns may reach into it.
    d.geometry.barSignRoom = 0;
    if (shown) {
      TLineKey k = barKey;
      int room = 0;
      if (BarLead(map, b, bar.bar, k, &room) > 0) d.geometry.barSignRoom = std::min(room, TickX(info.tick) - x);
    }
    d.geometry.keySignature = std::clamp(barKey.key, -7, 7);
    d.geometry.minorKey = barKey.minor;
    if (shown) {
      ++barsDrawn_;
      lastBarDrawn_ = b;
    }
    if (r.spellNotes && !r.staffRoll) {
      if (beats == 0) {
        // A bar the engine cannot spell in quarter beats still shows its
        // notes, as the grid view draws them.
        engine_->SkipBar();
        d.moves = {};
        d.EndBarMoves();
        if (shown && gridBars.size() < 256)
          gridBars.push_back({info, TickX(info.tick) - x, d.geometry.barSignRoom, barKey.key});
      } else {
        d.geometry.barStartTick = info.tick;
        d.memory.ClearBar();
        engine_->Settings.PPQ = ppq;
        if (gatherer_) gatherer_->SetBar(info.tick, beats);
        const int resolution = gatherer_ ? std::clamp(gatherer_->Settings.MaxColumnsPerBeat, 1, 4) : 4;
        // Measured first, so that each column gets the room its signs,
        // dots and seconds need (and with the spacing pass, its layout).
        if (shown) MeasureBar(beats, resolution);
        else d.moves = {};
        d.SetCanvas(shown ? canvas : static_cast<IStaffCanvas&>(nothing_));
        d.SetRecords(shown ? records_ : nullptr);
        SpellStaves(beats, resolution, r.spacing);
        d.irregularPercents = nullptr;
        d.EndBarMoves();
        if (r.spacing) {
          EndSpacingPass(d.slotPositions);
          irregular_ = {};
        }
        engine_->PrevSlots = engine_->Slots;
      }
    }
    lastSpelledBar_ = b;
  }
  // The line's closing bar line where the last bar ends inside it.
  const TMeterBar last = map.Bar(std::max(1, lastBarDrawn_));
  if (lastBarDrawn_ > 0 && last.tick + last.ticks <= lineEnd && last.tick + last.ticks <= r.stopTick &&
      (r.barLines || !r.staffRoll)) {
    const int x = BarX(last.tick + last.ticks) - m.halfHeadWidth;
    canvas.Line("barline", x, systemTop, x, systemBottom, pen);
  }
  DrawBarNumbers(canvas, systemTop - R(m.stepHeight * 2));
  // A note held past the line's last bar leaves it with its tie, on paper
  // and on screen alike (the next line draws the tie coming in).
  const bool lastBarEnds = last.tick + last.ticks <= lineEnd && last.tick + last.ticks <= r.stopTick;
  if (r.spellNotes && !r.staffRoll && lastBarDrawn_ > 0 && lastSpelledBar_ == lastBarDrawn_ && (r.printing || lastBarEnds))
    DrawTiesOut(canvas, last);
  if (r.staffRoll) DrawStaffRoll(canvas);
  const TTrackView* gridTrack = r.rollTrack ? r.rollTrack : gatherer_ ? gatherer_->Track() : nullptr;
  if (!gridBars.empty() && gridTrack) {
    const TLineState line = RequestLineState();
    const TLineGeometry g = RequestLineGeometry();
    for (const TGridBar& b : gridBars)
      DrawRollNotes(canvas, *gridTrack, line, g, true, &b.bar, b.lead, b.signRoom, b.key);
  }
  if (r.chordSymbols) DrawChordSymbols(canvas);
  if (r.lyrics) DrawLyrics(canvas);
  collect_->Resolve(PlacementRulesFor(m));
  collect_->Replay(target);
  (void)painter;
  d.SetCanvas(nothing_);
  d.SetRecords(records_);
}

void TStaffLine::DrawBarNumbers(IStaffCanvas& canvas, int baseline) {
  // At their row: the placement raises each clear of what the notes drew
  // under it (tuplets, high heads with their ledger lines).
  canvas.SetColumn(-1);
  for (const auto& [x, text] : barNumbers_) canvas.Text("bar-number", TTextFace::BarNumber, x, baseline, text);
}

void TStaffLine::DrawTiesOut(IStaffCanvas& canvas, const TMeterBar& bar) {
  if (SpelledBeats(bar, std::max(1, request_.ppq), TMeterRule::WholeQuarters) == 0) return;
  TBeatDrawer& d = *drawer_;
  d.SetCanvas(canvas);
  for (int staff = 0; staff < TEngraver::kStaves; ++staff) {
    if ((staff == 0 && !request_.upper) || (staff == 1 && !request_.lower)) continue;
    const TCarry& carry = engine_->BarCarry[size_t(staff)];
    if (carry.length <= 0 || carry.origin >= kBarSlots) continue;
    const int x = d.SlotX(carry.origin, staff);
    int count = 0;
    for (int p = 0; p < kShownPitches; ++p) count += carry.events[size_t(p)].IsNote();
    for (int p = kShownPitches - 1, rank = 0; p >= 0; --p)
      if (carry.events[size_t(p)].IsNote()) d.DrawTieOut(x, p, staff == 1, request_.staffRight, rank++, count);
  }
  d.SetCanvas(nothing_);
}

void TStaffLine::DrawStaffRoll(IStaffCanvas& canvas) {
  const TLineRequest& r = request_;
  if (!r.rollTrack) return;
  const TNotationMetrics& m = fonts_->metrics;
  const TLineState line = RequestLineState();
  const TLineGeometry g = RequestLineGeometry();

  // Beat lines solid, subdivisions lighter, both grey, across the staves.
  static const TBarMap kNoMeter;
  auto grid = std::make_unique<TLineGrid>();
  // A quarter marked as a tuplet (controller 86 or 85, either staff) is
  // divided by its count of notes.
  const TTrackView& track = *r.rollTrack;
  const int32_t ppq = std::max(1, r.ppq);
  const auto marked = [&](int32_t quarter) {
    const std::vector<TTrackEvent>& ev = track.Events();
    int count = 0;
    for (size_t i = track.FirstHeardAtOrAfter(quarter); i < ev.size() && ev[i].heard < quarter + ppq; ++i) {
      const TTrackEvent& e = ev[i];
      if (e.kind != TTrackEvent::kControllerKind ||
          (e.data1 != kIrregularUpperController && e.data1 != kIrregularLowerController))
        continue;
      if (e.data2 >= 1 && e.data2 <= kMaxPositions) count = e.data2;
      else if (e.data2 == kFiveSplit23Value || e.data2 == kFiveSplit32Value) count = 5;
    }
    return count;
  };
  LayoutLineGrid(line, g, bars_ ? *bars_ : kNoMeter, r.subdivisions, 0, m.halfHeadWidth, *grid, marked);
  const int top = r.upper ? r.upperTop : r.lowerTop;
  const int bottom = (r.lower ? r.lowerTop : r.upperTop) + m.staffHeight - 1;
  for (int i = 0; i < grid->count && r.barLines; ++i) {
    const TGridMark& k = grid->marks[size_t(i)];
    if (k.kind == 0) continue;  // bar lines are the line's own
    const int x = k.x - m.halfHeadWidth;
    if (k.kind == 1) {
      canvas.Line("grid-beat", x, top, x, bottom, 1, TInk::Grey);
    } else {
      // Dotted: every other pair of pixels.
      for (int y = top; y < bottom; y += 4) canvas.Line("grid-subdivision", x, y, x, std::min(bottom, y + 1), 1, TInk::Grey);
    }
  }

  DrawRollNotes(canvas, *r.rollTrack, line, g, r.durationLines, nullptr, 0, 0, r.key, r.velocityLines);
}

void TStaffLine::DrawRollNotes(IStaffCanvas& canvas, const TTrackView& track, const TLineState& line,
                               const TLineGeometry& g, bool durationLines, const TMeterBar* bar, int lead, int signRoom,
                               int key, bool velocityLines) {
  const TLineRequest& r = request_;
  const TNotationMetrics& m = fonts_->metrics;
  TChordRun run{};
  FillChordRun(run, r.firstTick, r.firstTick);
  auto notes = std::make_unique<TLineNotes>();
  key = std::clamp(key, -7, 7);
  if (bar) LayoutStaffRollNotes(line, g, track, r.rollSettings, run, key, *notes, bar->tick, bar->tick + bar->ticks);
  else LayoutStaffRollNotes(line, g, track, r.rollSettings, run, key, *notes);
  // In a bar drawn this way among spelled ones, the heads keep inside its
  // bar lines (and right of a signature there): the bar's span is narrowed
  // by a head at its end and by `margin` (a head, or what the first notes'
  // signs need) at its start.
  int barLeft = 0, barRight = INT32_MAX, start = 0, x1 = 0, margin = m.headWidth;
  long double squeeze = 1;
  const auto narrow = [&] {
    squeeze = x1 > start ? std::max<long double>(0, x1 - start - margin - m.headWidth) / (x1 - start) : 0;
  };
  if (bar) {
    // The heads' x already stand right of the bar's lead.
    start = BarX(bar->tick) + lead;
    x1 = BarX(bar->tick + bar->ticks);
    barLeft = start - m.halfHeadWidth;
    barRight = x1 - m.halfHeadWidth - 1;
    narrow();
  }
  TBeatDrawer& d = *drawer_;
  d.SetCanvas(canvas);
  const int lineKey = d.geometry.keySignature;
  d.geometry.keySignature = key;
  auto headX = [&](const TRollNote& n) {
    return bar ? barLeft + margin + R((n.x - start) * squeeze) : n.x - m.halfHeadWidth;
  };
  // The signs of notes sounding together (heads of a staff each overlapping
  // the one before, a rolled chord's too), and of a note whose sign would
  // reach the heads just before it, packed in columns against their heads,
  // as a spelled chord's are. Returns the leftmost sign's left edge.
  std::vector<int> pushed(size_t(notes->count), 0);
  const TPlacementRules rules = PlacementRulesFor(m);
  const auto signMeets = [&](const TRollNote& n, int x, const std::vector<TBox>& before) {
    std::vector<TBox> own;
    std::vector<TSignToPlace> sign;
    GridNoteInk(n, x, own, sign);
    return !sign.empty() && std::any_of(before.begin(), before.end(), [&](const TBox& h) { return sign.front().box.Overlaps(h, rules.gap); });
  };
  const auto packSigns = [&] {
    int leftmost = INT32_MAX;
    if (!fonts_->glyphs) return leftmost;
    for (int i = 0; i < notes->count;) {
      const TRollNote& first = notes->notes[size_t(i)];
      const int x = headX(first);
      int j = i;
      std::vector<TSignToPlace> signs;
      std::vector<TBox> heads;
      std::vector<int> owner;
      for (int last = x; j < notes->count && notes->notes[size_t(j)].upper == first.upper &&
                         (headX(notes->notes[size_t(j)]) - last < m.headWidth ||
                          signMeets(notes->notes[size_t(j)], headX(notes->notes[size_t(j)]), heads));
           ++j) {
        const TRollNote& n = notes->notes[size_t(j)];
        const size_t had = signs.size();
        GridNoteInk(n, last = headX(n), heads, signs);
        if (signs.size() > had) owner.push_back(j);
      }
      if (!signs.empty()) {
        const std::vector<int> moved = PackAccidentals(signs, heads, rules.gap, rules.tuck);
        for (size_t k = 0; k < owner.size(); ++k) {
          pushed[size_t(owner[k])] = -moved[k];
          leftmost = std::min(leftmost, signs[k].box.left + moved[k]);
        }
      }
      i = std::max(j, i + 1);
    }
    return leftmost;
  };
  const int leftmost = packSigns();
  // Signs packed in more columns than the bar's opening room holds (a
  // rolled chord's) move its heads right, clear of the bar line.
  const int barLine = barLeft - std::max(0, signRoom) + rules.gap + 1;
  if (bar && leftmost < barLine) {
    margin += std::min(barLine - leftmost, std::max(0, x1 - start - 2 * m.headWidth));
    narrow();
    packSigns();
  }
  for (int i = 0; i < notes->count; ++i) {
    const TRollNote& n = notes->notes[size_t(i)];
    if ((n.upper && !r.upper) || (!n.upper && !r.lower)) continue;
    d.geometry.chordCode = n.chord;
    TBeatDrawer::TNoteGlyph glyph;
    glyph.pitch = n.pitch;
    glyph.event = n.event;
    glyph.step = n.step;
    glyph.staff = n.upper ? 0 : 1;
    glyph.code = kBlackHeadCode;
    glyph.x = headX(n);
    glyph.accidentalRoom = pushed[size_t(i)];
    glyph.decision = n.accidental == kAccidentalNone ? kWriteNone : kWriteAlways;
    const int y = d.DrawNoteGlyph(glyph);
    if (durationLines) {
      const long double scale = g.Warp.ScaleAt(n.tick);
      int end = n.x + R(std::max(1, n.duration) / (long double)line.LineTicks * g.NoteAreaWidth * scale);
      if (bar) end = std::min(barRight, barLeft + margin + R((end - start) * squeeze));
      // Raised for a sharp, lowered for a flat: the line tells them apart
      // from the natural on the same step.
      const int sign = d.SignToWrite(n.pitch, kWriteAlways);
      const int shift = R(m.stepHeight / 2.5L);
      const int lineY = sign == 1 || sign == 3 ? y - shift : sign == -1 ? y + shift : y;
      if (end > glyph.x + m.headWidth)
        canvas.Line("duration", glyph.x + m.headWidth, lineY, std::min(end, r.staffRight), lineY, DurationPenWidth(),
                    DurationInk());
    }
    if (velocityLines) {
      const int length = R(m.stepHeight * 8 * n.velocity / 127.0L);
      if (length > 0)
        canvas.Line("velocity", glyph.x + m.halfHeadWidth, y, glyph.x + m.halfHeadWidth, y - length, DurationPenWidth(),
                    DurationInk());
    }
    if (records_) {
      TPageNoteCell cell;
      cell.x = glyph.x;
      cell.y = y;
      cell.pitch = n.pitch;
      cell.track = r.track;
      cell.velocity = n.velocity;
      cell.event = n.event;
      cell.step = n.step;
      cell.upperStaff = n.upper;
      cell.chordCode = n.chord;
      cell.hasGlyph = d.LastHead().drawn;
      cell.role = d.LastHead().role;
      cell.scale = float(d.LastHead().scale);
      records_->AddPageNote(cell);
    }
  }
  d.geometry.chordCode = 0;
  d.geometry.keySignature = lineKey;
  d.SetCanvas(nothing_);
}


TInk TStaffLine::DurationInk() const {
  const QColor c = fonts_->durationPens[0].color();
  return c.blue() > c.green() ? TInk::Blue : TInk::Green;
}

int TStaffLine::DurationPenWidth() const { return std::max(1, fonts_->durationPens[0].width()); }

void TStaffLine::GridNoteInk(const TRollNote& n, int x, std::vector<TBox>& heads,
                             std::vector<TSignToPlace>& signs) const {
  const int y = drawer_->StepY(n.step, !n.upper);
  heads.push_back(NoteHeadInk(*fonts_, GlyphRole::HeadBlack, x, y));
  if (n.accidental == kAccidentalNone || !fonts_->glyphs) return;
  if (const std::optional<GlyphRole> role = AccidentalRole(drawer_->SignToWrite(n.pitch, kWriteAlways), false)) {
    const int w = R(fonts_->glyphs->width(*role));
    signs.push_back({GlyphInk(*fonts_, *role, x - w - 1, y), n.step});
  }
}

int TStaffLine::GridBarWidth(const TMeterBar& bar, int key, int gap) const {
  const TLineRequest& r = request_;
  const TTrackView* track = r.rollTrack ? r.rollTrack : gatherer_ ? gatherer_->Track() : nullptr;
  if (!track || !fonts_->glyphs || bar.ticks <= 0) return 0;
  TChordRun run{};
  FillChordRun(run, r.firstTick, r.firstTick);
  auto notes = std::make_unique<TLineNotes>();
  LayoutStaffRollNotes(lineState_, lineGeometry_, *track, r.rollSettings, run, std::clamp(key, -7, 7), *notes, bar.tick,
                       bar.tick + bar.ticks);
  const int head = fonts_->metrics.headWidth;
  // Notes closer than a 32nd share a chord (a rolled one); the heads stand
  // in proportion to their ticks across the bar, less a head at each end.
  const int32_t together = std::max(1, r.ppq / 8);
  const TPlacementRules rules = PlacementRulesFor(fonts_->metrics);
  long double across = 0;
  int opening = 0;
  for (const bool upper : {true, false}) {
    int32_t last = INT32_MIN;
    for (int i = 0; i < notes->count;) {
      const int32_t at = notes->notes[size_t(i)].tick;
      std::vector<TBox> heads;
      std::vector<TSignToPlace> signs;
      int j = i;
      for (; j < notes->count && notes->notes[size_t(j)].tick - at < together; ++j)
        if (bool(notes->notes[size_t(j)].upper) == upper) GridNoteInk(notes->notes[size_t(j)], 0, heads, signs);
      i = j;
      if (heads.empty()) continue;
      int reach = 0;  // the signs' ink left of the heads
      const std::vector<int> moved = PackAccidentals(signs, heads, rules.gap, rules.tuck);
      for (size_t k = 0; k < signs.size(); ++k) reach = std::max(reach, -(signs[k].box.left + moved[k]));
      if (last == INT32_MIN) opening = std::max(opening, reach + gap);
      else across = std::max(across, (long double)(head + gap + reach) * bar.ticks / std::max(1, at - last));
      last = at;
    }
  }
  return std::max(head, opening) + head + int(std::ceil(across));
}

int TStaffLine::ChordLineY() const {
  const TLineRequest& r = request_;
  const QFontMetrics fm(FaceFont(*fonts_, TTextFace::Chord));
  const int h = fm.boundingRect(QStringLiteral("C")).height();
  // Over the upper staff (the lower when only it is shown).
  const int top = r.upper ? r.upperTop : r.lowerTop;
  return top - R(fonts_->metrics.stepHeight) * (std::clamp(r.chordVerticalPosition, 0, 40) + 6) + h;
}

void TStaffLine::DrawChordSymbols(IStaffCanvas& canvas) {
  const TLineRequest& r = request_;
  const TNotationMetrics& m = fonts_->metrics;
  const std::vector<TChordSymbol> symbols =
      LayoutChordSymbols(RequestLineState(), RequestLineGeometry(), r.notationTranspose, barsDrawn_);
  if (symbols.empty()) return;
  const QFontMetrics fm(FaceFont(*fonts_, TTextFace::Chord));
  const int h = fm.boundingRect(QStringLiteral("C")).height();
  // Above the bar's highest note too.
  const int row = ChordLineY();
  for (const TChordSymbol& c : symbols) {
    int y = row - (c.raised ? R(0.8L * h) + 1 : 0);
    const int highest = HighestPitchInBar(r.track, TickToBeatIndex(c.tick), r.notationTranspose);
    if (highest > 0) {
      bool lower = false;
      const int headY = drawer_->NoteY(highest, &lower);
      if (!lower || !r.upper) y = std::min(y, headY - R(m.stepHeight) - R(0.8L * h));
    }
    canvas.Text("chord", TTextFace::Chord, c.x, y, ChordTextForFace(c.text, r.chordFontChoice));
  }
}

void TStaffLine::DrawLyrics(IStaffCanvas& canvas) {
  const TLineRequest& r = request_;
  if (!r.upper || upperHeads_.empty()) return;
  const TNotationMetrics& m = fonts_->metrics;
  const TLineState& line = lineState_;
  const TLineGeometry& g = lineGeometry_;
  auto cells = std::make_unique<TLineLyrics>();
  CollectLyricCells(line, g, *r.lyrics, *cells);
  if (cells->count == 0) return;

  const QFont font = FaceFont(*fonts_, TTextFace::Lyric);
  const QFontMetrics fm(font);
  // The middle of the band under the upper staff, clear of the heads and
  // ledger lines of both staves (a middle C on its ledger line reaches into
  // it from either side).
  const int sh = m.staffHeight;
  const int band = r.lower ? r.lowerTop - r.upperTop : 2 * sh;
  int top = r.upperTop + sh, bottom = r.upperTop + band;
  const int middle = (top + bottom) / 2;
  // Clear of the heads' and ledger lines' ink by a line's width: a head's
  // ink is a little taller than the staff space, and at a printer's
  // resolution the difference is plain to see.
  const int clearance = std::max(m.linePenWidth + 1, int(m.stepHeight / 3));
  for (const TDrawOp& op : marks_) {
    if (op.tag != "head" && op.tag != "ledger") continue;
    int inkTop = op.y0 - op.width / 2 - 1, inkBottom = op.y0 + op.width / 2 + 1;
    if (op.kind == TDrawOp::Glyph) {
      inkTop = op.y0 - int(std::ceil(m.stepHeight));
      inkBottom = op.y0 + int(std::ceil(m.stepHeight));
      if (fonts_->glyphs) {
        const QRectF ink = fonts_->glyphs->path(op.role).boundingRect();
        // The head's own ink (a note glyph's stem reaches far the other way).
        inkTop = std::max(inkTop - 2, op.y0 + int(std::floor(ink.top() * op.scale)));
        inkBottom = std::min(inkBottom + 2, op.y0 + int(std::ceil(ink.bottom() * op.scale)));
      }
    }
    if (op.y0 <= middle) top = std::max(top, inkBottom + clearance);
    else bottom = std::min(bottom, inkTop - clearance);
  }
  std::vector<int> heads = upperHeads_;
  std::sort(heads.begin(), heads.end());
  std::vector<int32_t> wanted, widths;
  std::vector<bool> hyphens, sameOnset;
  std::vector<QString> texts;
  std::vector<uint16_t> lyricSlots;
  std::vector<std::string> raw;
  for (int i = 0; i < cells->count; ++i) raw.push_back(GetLyricDisplayText(cells->cells[size_t(i)].slot));
  int32_t lastTick = INT32_MIN;
  for (const TShownSyllable& syllable : ShownSyllables(raw, MarksWordStarts(*r.lyrics))) {
    // Under the nearest head of the upper staff.
    const int x = cells->cells[syllable.index].x;
    auto it = std::lower_bound(heads.begin(), heads.end(), x);
    int best = it == heads.end() ? heads.back() : *it;
    if (it != heads.begin() && (it == heads.end() || x - *(it - 1) < *it - x)) best = *(it - 1);
    const QString q = QString::fromStdString(syllable.text);
    texts.push_back(q);
    lyricSlots.push_back(cells->cells[syllable.index].slot);
    wanted.push_back(best);
    widths.push_back(fm.horizontalAdvance(q));
    hyphens.push_back(syllable.hyphen);
    sameOnset.push_back(cells->cells[syllable.index].tick == lastTick);  // a second verse's
    lastTick = cells->cells[syllable.index].tick;
  }
  if (texts.empty()) return;
  // The syllables' ink, not the font's cell: a cell with its leading is
  // taller than a short band holds, and would be pushed onto the lower staff.
  int inkAbove = 0, inkBelow = 0;
  for (const QString& t : texts) {
    const QRect ink = fm.tightBoundingRect(t);
    inkAbove = std::max(inkAbove, -ink.top());
    inkBelow = std::max(inkBelow, ink.bottom() + 1);
  }
  // The middle of the band, moved only as far as the heads ask: first clear
  // of the upper staff's.
  int y = R(middle + (inkAbove - inkBelow) / 2.0L);
  if (y + inkBelow > bottom - m.linePenWidth) y = bottom - m.linePenWidth - inkBelow;
  if (y - inkAbove < top) y = top + inkAbove;
  const int offset = y - fm.ascent() - r.upperTop;
  const int bandY = y;
  const auto moved = [&](int position, int limit) {
    return bandY + R((offset + fm.ascent() + 1) * (long double)std::clamp(position, -limit, limit) / 32);
  };
  if (r.lyricPosition != 0) y = moved(r.lyricPosition, 32);
  const std::vector<TLyricPlace> places = PlaceSyllables(wanted, widths, hyphens, fm.horizontalAdvance(QLatin1Char(' ')),
                                                         r.staffRight, sameOnset);
  // More rows (a second verse, words carried over) rise as far as the band
  // lets them, so that the last stays clear of the lower staff.
  int rows = 0;
  for (const TLyricPlace& p : places) rows = std::max(rows, p.row);
  if (rows > 0 && r.lyricPosition == 0) {
    const int last = y + rows * fm.lineSpacing();
    if (last + inkBelow > bottom - m.linePenWidth) y = std::max(top + inkAbove, bottom - m.linePenWidth - inkBelow - rows * fm.lineSpacing());
  }
  for (size_t i = 0; i < places.size(); ++i) {
    // A tagged text stands where its tag says, blue in the staff roll, and
    // framed for mode 2.
    const int position = GetTextTagPosition(lyricSlots[i]);
    const bool tagged = position != -32000;
    const int at = (tagged ? moved(position, 64) : y) + places[i].row * fm.lineSpacing();
    canvas.Text("lyric", TTextFace::Lyric, places[i].x, at, texts[i], tagged && r.staffRoll ? TInk::Blue : TInk::Black);
    if (tagged && GetTextTagMode(lyricSlots[i]) == 2) {
      const QRect box = fm.boundingRect(texts[i]).translated(places[i].x, at).adjusted(-2, -1, 2, 1);
      canvas.Line("lyric-frame", box.left(), box.top(), box.right(), box.top());
      canvas.Line("lyric-frame", box.right(), box.top(), box.right(), box.bottom());
      canvas.Line("lyric-frame", box.right(), box.bottom(), box.left(), box.bottom());
      canvas.Line("lyric-frame", box.left(), box.bottom(), box.left(), box.top());
    }
  }
}

void TStaffLine::SpellStaves(int beats, int resolution, bool keepBeatTables) {
  const TLineRequest& r = request_;
  if (r.upper) {
    engine_->FirstStaffOfBar = keepBeatTables ? 0 : 1;
    engine_->LastStaffOfBar = r.lower ? 0 : 1;
    engine_->SpellBar(*this, true, beats, resolution);
  }
  if (r.lower) {
    engine_->FirstStaffOfBar = r.upper || keepBeatTables ? 0 : 1;
    engine_->LastStaffOfBar = 1;
    engine_->SpellBar(*this, false, beats, resolution);
  }
}

void TStaffLine::MeasureBar(int beats, int resolution) {
  TBeatDrawer& d = *drawer_;
  if (!beforeBar_) beforeBar_ = std::make_unique<TEngraver>();
  *beforeBar_ = *engine_;
  const TLineAccidentals memory = d.memory;
  d.SetCanvas(nothing_);
  d.SetRecords(nullptr);
  // On the screen the sizes follow the staff drawn, not the zoom alone.
  TNotationDevice device = request_.device;
  if (device.kind == kDeviceScreen) device.staffPixels = fonts_->metrics.musicPixelSize;
  d.barLayout = TBarSlotLayout{};
  d.barLayout.device = device;
  d.beatLayouts = {};
  irregular_ = {};

  d.extents = {};
  engine_->SpacingPass = 1;
  SpellStaves(beats, resolution, false);
  engine_->SpacingPass = 0;

  if (request_.spacing) {
    // A bar that drew no group (wholly left of the line) still has its width.
    const long double lineTicks = std::max(1, request_.lineTicks);
    const int whole = R(R(request_.ppq * 4.0L) / lineTicks * request_.noteAreaWidth * drawer_->geometry.barScale);
    d.barLayout.barWidthPixels = R(whole * (long double)beats / 4);
    d.barLayout.beats = uint8_t(beats);
    TBeatPercents start = engine_->BeatStartPercent, width = engine_->BeatWidthPercent;
    ComputeBarSlotLayout(d.barLayout, request_.fontPercent, start, width);
    BeginSpacingPass(d.slotPositions, d.barLayout);
    LayoutIrregularBeats(d.beatLayouts, engine_->IrregularBeatFlag, request_.upper, request_.lower, beats,
                         device, start, width, irregular_);
    engine_->BeatStartPercent = start;
    engine_->BeatWidthPercent = width;
  }
  // The room of the columns where the drawing will put them: the laid-out
  // irregular beats, else the engine's even spread of their positions.
  d.irregularPercents = &irregular_;
  d.PlaceColumns(*engine_, request_.upper, request_.lower);
  const TBeatPercents start = engine_->BeatStartPercent, width = engine_->BeatWidthPercent;
  *engine_ = *beforeBar_;
  if (request_.spacing) {
    engine_->BeatStartPercent = start;
    engine_->BeatWidthPercent = width;
  }
  d.memory = memory;
}

std::vector<std::pair<int, int>> TStaffLine::MeasureLine(const TBarMap& map, int from, int firstShown,
                                                        int32_t lineEnd) {
  const TLineRequest& r = request_;
  std::vector<std::pair<int, int>> widths;
  if (!r.spellNotes || r.staffRoll || !fonts_->glyphs) return widths;
  TBeatDrawer& d = *drawer_;
  if (!beforeLine_) beforeLine_ = std::make_unique<TEngraver>();
  *beforeLine_ = *engine_;
  const TLineAccidentals memory = d.memory;
  const TDrawGeometry geometry = d.geometry;
  const TBeatDrawer::TBarMoves lastMoves = d.lastMoves;
  d.SetCanvas(nothing_);
  d.SetRecords(nullptr);
  d.irregularPercents = nullptr;
  d.geometry.barLead = 0;
  d.geometry.barScale = 1;
  d.geometry.barSignRoom = 0;
  const TNotationMetrics& m = fonts_->metrics;
  // Columns closer than half a staff space look run together, though their
  // ink is clear (the gap the columns' moves keep).
  const int tight = PlacementRulesFor(m).gap + 1;
  const int gap = std::max(tight, R(m.stepHeight));
  const int ppq = std::max(1, r.ppq);
  TLineKey barKey{std::clamp(r.key, -7, 7), r.minor};
  for (int b = from; b <= int(kMaxBar); ++b) {
    const TMeterBar info = map.Bar(b);
    if (info.tick >= lineEnd || info.tick >= r.stopTick) break;
    const bool shown = b >= firstShown;
    if (b > firstShown && b > 1 && KeyChanges.size() >= 2) {
      const TLineKey now = LineKeyAt(info.tick);
      if (!(now == LineKeyAt(map.Bar(b - 1).tick))) {
        barKey = now;
        d.memory.ClearLine();
      }
    }
    d.geometry.keySignature = std::clamp(barKey.key, -7, 7);
    d.geometry.minorKey = barKey.minor;
    const int beats = SpelledBeats(info, ppq, TMeterRule::WholeQuarters);
    if (beats == 0) {
      engine_->SkipBar();
      d.moves = {};
      d.EndBarMoves();
      // Shown as grid heads: the width their heads and signs need.
      if (shown) widths.push_back({GridBarWidth(info, barKey.key, gap), GridBarWidth(info, barKey.key, tight)});
      continue;
    }
    d.geometry.barStartTick = info.tick;
    d.memory.ClearBar();
    engine_->Settings.PPQ = ppq;
    if (gatherer_) gatherer_->SetBar(info.tick, beats);
    const int resolution = gatherer_ ? std::clamp(gatherer_->Settings.MaxColumnsPerBeat, 1, 4) : 4;
    d.extents = {};
    engine_->SpacingPass = shown ? 1 : 0;
    SpellStaves(beats, resolution, false);
    engine_->SpacingPass = 0;
    if (shown)
      widths.push_back({d.MeasuredWidth(*engine_, r.upper, r.lower, gap), d.MeasuredWidth(*engine_, r.upper, r.lower, tight)});
    d.EndBarMoves();
    engine_->PrevSlots = engine_->Slots;
  }
  *engine_ = *beforeLine_;
  d.memory = memory;
  d.geometry = geometry;
  d.lastMoves = lastMoves;
  d.moves = {};
  d.extents = {};
  d.ResetColumns();
  return widths;
}

void TStaffLine::GatherBar(TEngraver& e) {
  if (gatherer_) gatherer_->GatherBar(e);
}
void TStaffLine::GatherBeat(TEngraver& e) {
  if (gatherer_) gatherer_->GatherBeat(e);
}
void TStaffLine::DrawGroup(TEngraver& e) { drawer_->DrawGroup(e); }
void TStaffLine::DrawColumns(TEngraver& e) {
  const size_t staff = e.UpperStaff ? 0 : 1;
  const size_t beat = size_t(std::clamp<int>(e.IrregularGroup.beat, 1, kMaxBeats) - 1);
  if (!e.SpacingPass && irregular_.laidOut[staff][beat]) e.IrregularX = irregular_.x[staff][beat];
  drawer_->DrawColumns(e);
  if (e.SpacingPass) {
    // Measuring raises the beat's width to what its columns need.
    TBeatLayout& layout = drawer_->beatLayouts[staff][beat];
    layout.device = request_.device;
    if (layout.device.kind == kDeviceScreen) layout.device.staffPixels = fonts_->metrics.musicPixelSize;
    std::array<double, kMaxPositions> unused{};
    LayoutBarSpacing(layout, e.BeatStartPercent, e.BeatWidthPercent, unused, false);
  }
}
