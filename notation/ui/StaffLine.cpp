#include "notation/ui/StaffLine.h"

#include <QFontMetrics>

#include <algorithm>

#include "notation/ui/NotationFonts.h"
#include "notation/ui/StaffWinObj2.h"
#include "song/Rounding.h"
#include "song/SongModel.h"

namespace {
int R(long double v) { return int(RoundEven(v)); }
constexpr std::array<int, 7> kFlatSteps{4, 7, 3, 6, 2, 5, 1};
constexpr std::array<int, 7> kSharpSteps{8, 5, 9, 6, 3, 7, 4};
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

int TStaffLine::TickX(int32_t tick) const {
  const long double span = std::max(1, request_.lineTicks);
  return request_.noteAreaLeft + R((tick - request_.firstTick) / span * request_.noteAreaWidth);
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

void TStaffLine::Draw(IStaffCanvas& canvas, QPainter* painter, const TLineRequest& r) {
  request_ = r;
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
      // The meter of the line's first bar, each number filling half the staff.
      static const TBarMap kNone;
      const TMeterBar first = (bars_ ? *bars_ : kNone).BarAt(std::max<int32_t>(0, r.firstTick));
      const int bottom = top + sh - 1;
      canvas.Text("time", TTextFace::Digits, x, top + (sh - 1) / 2, QString::number(first.numerator));
      canvas.Text("time", TTextFace::Digits, x, bottom, QString::number(first.denominator));
    }
  };
  if (r.upper) staff(r.upperTop, false);
  if (r.lower) staff(r.lowerTop, true);
  if (r.tablature) {
    for (int i = 0; i < 6; ++i) {
      const int y = r.tabTop + R(sh * 1.35L / 5 * i);
      canvas.Line("tab-staff", r.staffLeft, y, r.staffRight, y, 1, TInk::Grey);
    }
    canvas.Text("tab-clef", TTextFace::TabNumber, r.staffLeft + m.halfHeadWidth, r.tabTop + R(m.stepHeight * 4),
                QStringLiteral("Tab"));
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
  d.geometry.noteAreaLeft = r.noteAreaLeft;
  d.geometry.noteAreaWidth = r.noteAreaWidth;
  d.geometry.lineTicks = std::max(1, r.lineTicks);
  d.geometry.ppq = ppq;
  d.geometry.screenFirstTick = r.firstTick;
  d.geometry.upperStaffTop = r.upperTop;
  d.geometry.lowerStaffTop = r.lowerTop;
  d.geometry.tabTop = r.tabTop;
  d.geometry.rightLimit = r.staffRight;
  d.geometry.printing = r.printing;
  d.geometry.keySignature = key;
  d.geometry.clefSplitPitch = r.clefSplitPitch;
  d.geometry.showTablature = r.tablature;
  d.geometry.shownTrack = r.track;
  d.memory.ClearLine();

  // The engine carries held notes from bar to bar: a line that does not
  // follow the last spelled bar starts one bar early, drawing nothing there.
  int from = bar.bar;
  if (bar.bar != lastSpelledBar_ + 1) {
    engine_->ResetTieCarry();
    engine_->ResetGroupState();
    from = std::max(1, bar.bar - 1);
  }
  const QFontMetrics numbers(FaceFont(*fonts_, TTextFace::BarNumber));
  for (int b = from; b <= int(kMaxBar); ++b) {
    const TMeterBar info = map.Bar(b);
    if (info.tick >= lineEnd || info.tick >= r.stopTick) break;
    const int beats = SpelledBeats(info, ppq, TMeterRule::QuarterBeats);
    const bool shown = b >= bar.bar;
    const int x = TickX(info.tick);
    if (shown && x >= r.noteAreaLeft - m.halfHeadWidth) {
      if (info.tick > r.firstTick || b > 1)
        canvas.Line("barline", x - m.halfHeadWidth, systemTop, x - m.halfHeadWidth, systemBottom, pen);
      if (r.barNumbers)
        canvas.Text("bar-number", TTextFace::BarNumber, x, systemTop - R(m.stepHeight * 2),
                    QString::number(std::max(0, b + r.barNumberOffset)));
    }
    if (shown) {
      ++barsDrawn_;
      lastBarDrawn_ = b;
    }
    if (r.spellNotes) {
      if (beats == 0) {
        engine_->SkipBar();
      } else {
        d.SetCanvas(shown ? canvas : static_cast<IStaffCanvas&>(nothing_));
        d.SetRecords(shown ? records_ : nullptr);
        d.geometry.barStartTick = info.tick;
        d.memory.ClearBar();
        engine_->Settings.PPQ = ppq;
        if (gatherer_) gatherer_->SetBar(info.tick, beats);
        const int resolution = gatherer_ ? std::clamp(gatherer_->Settings.MaxColumnsPerBeat, 1, 4) : 4;
        if (r.upper) {
          engine_->FirstStaffOfBar = 1;
          engine_->LastStaffOfBar = r.lower ? 0 : 1;
          engine_->SpellBar(*this, true, beats, resolution);
        }
        if (r.lower) {
          engine_->FirstStaffOfBar = r.upper ? 0 : 1;
          engine_->LastStaffOfBar = 1;
          engine_->SpellBar(*this, false, beats, resolution);
        }
        engine_->PrevSlots = engine_->Slots;
      }
    }
    lastSpelledBar_ = b;
  }
  // The line's closing bar line where the last bar ends inside it.
  const TMeterBar last = map.Bar(std::max(1, lastBarDrawn_));
  if (lastBarDrawn_ > 0 && last.tick + last.ticks <= lineEnd && last.tick + last.ticks <= r.stopTick) {
    const int x = TickX(last.tick + last.ticks) - m.halfHeadWidth;
    canvas.Line("barline", x, systemTop, x, systemBottom, pen);
  }
  (void)painter;
  d.SetCanvas(nothing_);
  d.SetRecords(records_);
}

void TStaffLine::GatherBar(TEngraver& e) {
  if (gatherer_) gatherer_->GatherBar(e);
}
void TStaffLine::GatherBeat(TEngraver& e) {
  if (gatherer_) gatherer_->GatherBeat(e);
}
void TStaffLine::DrawGroup(TEngraver& e) { drawer_->DrawGroup(e); }
void TStaffLine::DrawColumns(TEngraver& e) { drawer_->DrawColumns(e); }
