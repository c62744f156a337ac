#include "notation/ui/NotationPagePainter.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

#include "notation/NotationSettings.h"
#include "notation/ui/StaffLine.h"
#include "platform/engine/EngineBlocks.h"
#include "shared/SettingsKeys.h"
#include "shared/StringTable.h"
#include "song/MusicalTime.h"
#include "song/Rounding.h"
#include "song/KeyModes.h"
#include "song/SongModel.h"

namespace {

int R(long double v) { return int(RoundEven(v)); }

constexpr uint16_t kStrUntitled = 474, kStrPage = 492;

int Ppq() { return TempoVars ? std::max<int>(1, TempoVars->Resolution) : 480; }

// The tuning's lowest open string (a tuning left unset: the standard one's).
int LowestString() {
  const auto& t = UserSettings.GuitarTuning;
  if (std::find(t.begin(), t.end(), 0) != t.end()) return 40;
  return *std::min_element(t.begin(), t.end());
}

}  // namespace

TNotationPagePainter::TNotationPagePainter() = default;
TNotationPagePainter::~TNotationPagePainter() = default;

TNotationPagePainter::TPrepared TNotationPagePainter::Prepare(const TNotationPageJob& job, QSize page, int dpi,
                                                             const TFontRequest& base) {
  job_ = job;
  job_.track = std::clamp(job.track, 1, int(kTrackCount));
  page_ = QSize(std::max(1, page.width()), std::max(1, page.height()));
  dpi_ = std::max(1, dpi);
  pageCount_ = 0;
  lines_.clear();
  parts_.clear();

  std::vector<TPrintedTrack> shown = job_.tracks;
  if (shown.size() < 2) shown = {TPrintedTrack{job_.track, job_.treble, job_.bass, job_.tablature}};
  if (shown.size() > size_t(kMaxPrintedTracks)) shown.resize(size_t(kMaxPrintedTracks));
  const TNotationSettings settings =
      NotationSettingsFromUser(Ppq(), TempoFirst ? std::max<int32_t>(1, TempoFirst->Tempo) : 120);
  bars_.LoadSong(Ppq());
  int32_t lastTick = 0;
  for (TPrintedTrack t : shown) {
    t.track = std::clamp(t.track, 1, int(kTrackCount));
    if (!t.treble && !t.bass) t.treble = t.bass = true;
    if (t.tablature) {
      t.treble = true;
      t.bass = false;
    }
    auto part = std::make_unique<TPart>();
    part->shown = t;
    part->gatherer.Settings = settings;
    int split = job_.clefSplit >= 0 ? std::clamp(job_.clefSplit, 0, 127) : settings.ClefSplit;
    // With the tablature the treble staff takes every note the guitar can
    // play: the split is its lowest string.
    if (t.tablature) split = std::clamp(LowestString() + UserSettings.NotationTranspose, 0, 127);
    // A single staff keeps its own range: the other staff's notes are not printed.
    if (!t.bass) split = std::max(split, 36);
    if (!t.treble) split = std::min(split, 84);
    part->gatherer.Settings.ClefSplit = split;
    part->track.LoadSongTrack(t.track, part->gatherer.Settings);
    part->gatherer.SetTrack(&part->track);
    bool hasNotes = false;
    for (const TTrackEvent& ev : part->track.Events()) {
      hasNotes = hasNotes || ev.kind == TTrackEvent::kNoteKind;
      part->lyrics = part->lyrics || ev.kind == TTrackEvent::kLyricKind;
    }
    if (!hasNotes) {
      parts_.clear();
      return TPrepared::EmptyTrack;
    }
    lastTick = std::max(lastTick, part->track.LastTick());
    parts_.push_back(std::move(part));
  }

  TPrintSettings ps;
  ps.FromBar = std::max<int32_t>(1, job_.fromBar);
  ps.ThruBar = std::max<int32_t>(1, job_.thruBar);
  ps.BarsPerLine = std::clamp(job_.barsPerLine, 1, 16);
  ps.FirstBarIsLeadIn = job_.firstBarIsLeadIn;
  // The print ends at the last event's bar (or the thru bar), or up to 8
  // bars later where a note started before its end stops sounding, on the
  // resolution's grid (a note held a few ticks over adds no bar).
  const int32_t eventBar = std::min(bars_.BarAt(lastTick).bar, ps.ThruBar);
  int32_t lastBar = eventBar;
  const int32_t endTick = bars_.Bar(eventBar + 1).tick;
  const int32_t grid = std::max(1, Ppq() / std::clamp(settings.MaxColumnsPerBeat, 1, 4));
  for (const auto& part : parts_)
    for (const TTrackEvent& ev : part->track.Events()) {
      if (ev.kind != TTrackEvent::kNoteKind || ev.mark == kHiddenNoteValue || ev.heard >= endTick) continue;
      const int64_t start = int64_t(RoundEven((long double)std::max(0, ev.heard) / grid)) * grid;
      const int64_t length = std::max<int64_t>(grid, int64_t(RoundEven((long double)std::max(0, ev.duration) / grid)) * grid);
      const int64_t end = std::min<int64_t>(start + length - 1, INT32_MAX);
      lastBar = std::max(lastBar, std::min(bars_.BarAt(int32_t(end)).bar, eventBar + 8));
    }
  ps.ThruBar = std::max(ps.ThruBar, lastBar);
  lines_ = LayoutPrintLines(ps, lastBar, bars_, &parts_.front()->track);
  if (lines_.empty()) return TPrepared::NothingToPrint;

  fonts_ = base;
  fonts_.printing = true;
  fonts_.device = {kDevicePrinter, dpi_, dpi_, page_.width(), page_.height(), 0};
  fonts_.ppq = Ppq();
  leftMargin_ = R(dpi_ * std::clamp(job_.marginLeft, 0.0, 2.0));
  rightMargin_ = R(dpi_ * std::clamp(job_.marginRight, 0.0, 2.0)) + 1;
  fonts_.lineWidthAvailable = std::max(1, page_.width() - leftMargin_ - rightMargin_);
  fonts_.barsPerLine = ps.BarsPerLine;
  fonts_.printFontPercent = std::clamp(job_.printFontPercent, 25, 400);
  pf_ = TNotationFonts{};
  if (!CreateNotationFonts(fonts_, pf_)) {
    lines_.clear();
    parts_.clear();
    return TPrepared::NoMusicFont;
  }

  const TNotationMetrics& m = pf_.metrics;
  // Each track's block: its staves with room for the bar numbers and ledger
  // lines above and below.
  systemHeight_ = 0;
  stavesPerSystem_ = 0;
  for (auto& part : parts_) {
    part->line = std::make_unique<TStaffLine>(pf_, nullptr, &part->gatherer, &bars_);
    part->offset = systemHeight_;
    const TPrintedTrack& t = part->shown;
    // The paper's staves lie closer than the screen's: a track with lyrics
    // gets a line of them more between its staves (or under its one staff).
    part->lyricRoom = part->lyrics && t.treble ? QFontMetrics(FaceFont(pf_, TTextFace::Lyric)).lineSpacing() : 0;
    const int staves = t.treble && t.bass ? m.lowerStaffTop - m.upperStaffTop : 0;
    part->height = staves + part->lyricRoom + m.staffHeight + R(m.stepHeight * 10);
    if (t.tablature) part->height += TabOffset() + TabHeight() - m.staffHeight;
    systemHeight_ += part->height;
    stavesPerSystem_ += int(t.treble) + int(t.bass) + int(t.tablature);
  }
  title_ = !job_.title.empty() ? job_.title : ::SongTitle.empty() ? LoadStringById(kStrUntitled) : ::SongTitle;
  copyright_ = !job_.copyright.empty() ? job_.copyright : ::SongCopyright;
  const int staves = std::clamp(job_.stavesPerPage, 1, 40);
  titleBlock_ = dpi_;  // one inch
  const int fixed = std::clamp(job_.systemsPerPage, 0, 40);
  const int firstWanted = fixed ? fixed : SystemsForStaves(staves, stavesPerSystem_, parts_.size() == 1);
  const int laterWanted = fixed ? fixed : SystemsForStaves(staves, stavesPerSystem_, false);
  firstPageSystems_ = SystemsThatFit(page_.height(), titleBlock_, systemHeight_, firstWanted);
  pageSystems_ = SystemsThatFit(page_.height() - InchesToPixelsY(fonts_.device, 0.5), 0, systemHeight_, laterWanted);
  keyWidth_ = WidestLineKey() * (R(pf_.glyphs->width(GlyphRole::Sharp)) + 2);
  // A line ends early where its bars' ink would not fit it (a bar crowded
  // with signs), the bars left over opening the next line.
  if (job_.notes) {
    lines_ = LayoutPrintLines(ps, lastBar, bars_, &parts_.front()->track, [&](int32_t firstBar, int count) {
      const int32_t from = bars_.Bar(firstBar).tick;
      const TPrintLine line{1, firstBar, count, from, bars_.Bar(firstBar + count).tick - from};
      std::vector<TLineRequest> requests;
      for (size_t t = 0; t < parts_.size(); ++t) {
        parts_[t]->line->ResetSpelling();
        requests.push_back(LineRequest(*parts_[t], t, line, false, 0));
        requests.back().carryFromBar = CarryFromBar(*parts_[t], firstBar);
      }
      return BarsThatFit(SystemRooms(requests), requests.front().noteAreaWidth);
    });
  }
  const size_t rest = lines_.size() > size_t(firstPageSystems_) ? lines_.size() - size_t(firstPageSystems_) : 0;
  pageCount_ = 1 + int((rest + size_t(pageSystems_) - 1) / size_t(pageSystems_));
  return TPrepared::Ok;
}

int TNotationPagePainter::TabOffset() const {
  // Under the treble staff, clear of the ledger lines down to the lowest
  // string (two octaves under the staff's bottom line).
  const TNotationMetrics& m = pf_.metrics;
  return std::max(m.lowerStaffTop - m.upperStaffTop, m.staffHeight + R(m.stepHeight * 17));
}

int TNotationPagePainter::TabHeight() const { return R(pf_.metrics.staffHeight * 1.35L); }

int32_t TNotationPagePainter::CarryFromBar(const TPart& part, int32_t bar) const {
  // Notes are held over at most this many bars back (as the engine's carry
  // reaches: one bar into the next, again and again).
  constexpr int32_t kMaxBarsBack = 8;
  const int32_t start = bars_.Bar(bar).tick;
  int32_t from = std::max(1, bar - 1);
  const std::vector<TTrackEvent>& ev = part.track.Events();
  const int32_t earliest = bars_.Bar(std::max(1, bar - kMaxBarsBack)).tick;
  for (size_t i = part.track.FirstHeardAtOrAfter(earliest); i < ev.size() && ev[i].heard < start; ++i) {
    if (ev[i].kind != TTrackEvent::kNoteKind || ev[i].heard + ev[i].duration <= start) continue;
    from = std::min(from, bars_.BarAt(std::max<int32_t>(0, ev[i].heard)).bar);
  }
  return std::max(1, from);
}

size_t TNotationPagePainter::FirstLineOf(int page) const {
  if (page <= 1) return 0;
  return size_t(firstPageSystems_) + size_t(page - 2) * size_t(pageSystems_);
}

namespace {
// Paints and also hands every operation to a second canvas.
class TTeeCanvas : public IStaffCanvas {
public:
  TTeeCanvas(IStaffCanvas& a, IStaffCanvas* b) : a_(a), b_(b) {}
  void Add(const TDrawOp& op) override {
    a_.Add(op);
    if (b_) b_->Add(op);
  }

private:
  IStaffCanvas& a_;
  IStaffCanvas* b_;
};
}  // namespace

TLineRequest TNotationPagePainter::LineRequest(const TPart& part, size_t t, const TPrintLine& line, bool firstSystem,
                                              int y) const {
  const TNotationMetrics& m = pf_.metrics;
  const int width = page_.width();
  TLineRequest r;
  r.firstTick = line.startTick;
  r.lineTicks = std::max(1, line.ticks);
  r.stopTick = line.startTick + line.ticks;
  // Each system keeps the room its own key signature takes, not the widest
  // of the song (a system in C after one in seven sharps).
  const int keyRoom = std::abs(LineKeyAt(line.startTick).key) * (R(pf_.glyphs->width(GlyphRole::Sharp)) + 2);
  r.noteAreaLeft = leftMargin_ + m.halfHeadWidth + m.clefWidth + std::min(keyRoom, keyWidth_) + 2 * m.digitWidth;
  r.staffLeft = leftMargin_;
  // A page narrower than its margins still draws a staff to the right of
  // its left edge, and the note area keeps a pixel.
  r.staffRight = std::max(r.noteAreaLeft + 1, width - rightMargin_);
  r.noteAreaWidth = std::max(1, r.staffRight - r.noteAreaLeft);
  r.upper = part.shown.treble;
  r.lower = part.shown.bass;
  r.upperTop = y + part.offset + R(m.stepHeight * 8);
  r.lowerTop = r.upper ? r.upperTop + (m.lowerStaffTop - m.upperStaffTop) + part.lyricRoom : r.upperTop;
  r.tablature = part.shown.tablature;
  r.tabTop = r.upperTop + TabOffset();
  r.tuning = UserSettings.GuitarTuning;
  r.tabPositions = job_.tabPositions;
  r.lyrics = &part.track;
  r.lyricPosition = UserSettings.LyricPosition;
  r.printing = true;
  const TLineKey key = LineKeyAt(r.firstTick);
  r.key = key.key;
  r.minor = key.minor;
  r.track = part.shown.track;
  r.ppq = Ppq();
  r.clefSplitPitch = part.gatherer.Settings.ClefSplit;
  // Every system opens with its clef and key signature: a reader (or a
  // page picked up alone) cannot tell the staves apart without them. The
  // "every line" options only ever added them, so they change nothing.
  r.clef = true;
  r.keySignature = true;
  r.timeSignature = firstSystem;
  r.spellNotes = job_.notes;
  // Bar numbers and chord symbols once a system, over its first track.
  r.barNumbers = job_.barNumbers && t == 0;
  r.barNumberOffset = std::clamp(job_.barNumberOffset, -1000, 0) + std::clamp(job_.songBarNumberOffset, -128, 127);
  r.chordSymbols = job_.chordSymbols && t == 0;
  r.chordVerticalPosition = UserSettings.ChordVerticalPosition;
  r.chordFontChoice = fonts_.chordFontChoice;
  r.notationTranspose = UserSettings.NotationTranspose;
  r.spacing = UserSettings.EngraverSpacing != 0;
  r.minimizeRests = UserSettings.MinimizeRests != 0;
  r.cleanMode = UserSettings.CleanMode != 0;
  r.device = fonts_.device;
  r.fontPercent = fonts_.printFontPercent;
  return r;
}

std::vector<TBarRoom> TNotationPagePainter::SystemRooms(const std::vector<TLineRequest>& requests) {
  std::vector<TBarRoom> rooms;
  for (size_t t = 0; t < requests.size() && t < parts_.size(); ++t) {
    const std::vector<TBarRoom> own = parts_[t]->line->MeasureRooms(requests[t]);
    if (t == 0) {
      rooms = own;
      continue;
    }
    for (size_t i = 0; i < rooms.size() && i < own.size(); ++i) {
      if (own[i].tick != rooms[i].tick) break;
      rooms[i].lead = std::max(rooms[i].lead, own[i].lead);
      rooms[i].minWidth = std::max(rooms[i].minWidth, own[i].minWidth);
      rooms[i].tightWidth = std::max(rooms[i].tightWidth, own[i].tightWidth);
    }
  }
  return rooms;
}

std::vector<TPaintedBar> TNotationPagePainter::PaintPage(QPainter& p, int pageNumber, IStaffCanvas* record) {
  std::vector<TPaintedBar> painted;
  if (parts_.empty() || !parts_.front()->line || pageNumber < 1 || pageNumber > pageCount_) return painted;
  const TNotationMetrics& m = pf_.metrics;
  const QFont titleFont = FaceFont(pf_, TTextFace::Title), smallFont = FaceFont(pf_, TTextFace::Copyright);
  const int width = page_.width(), height = page_.height();
  const bool first = pageNumber == 1;
  const int systems = first ? firstPageSystems_ : pageSystems_;
  const int block = first ? titleBlock_ : 0;
  const int gap = SystemGap(height - InchesToPixelsY(fonts_.device, 0.5), block, systems, systemHeight_);
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(Qt::black);
  if (first) {
    p.setFont(titleFont);
    const QFontMetrics fm(titleFont);
    const QString t = QString::fromStdString(title_);
    p.drawText(fonts_.lineWidthAvailable / 2 + leftMargin_ - fm.horizontalAdvance(t) / 2, block - R(fm.height() * 0.5L),
               t);
    p.setFont(smallFont);
    const QFontMetrics sm(smallFont);
    if (!job_.style.empty()) p.drawText(leftMargin_, block, QString::fromStdString(job_.style));
    if (!job_.composer.empty()) {
      const QString c = QString::fromStdString(job_.composer);
      p.drawText(width - rightMargin_ - InchesToPixelsX(fonts_.device, 0.125) - sm.horizontalAdvance(c), block, c);
    }
  } else if (job_.pageFooters) {
    p.setFont(smallFont);
    const QFontMetrics fm(smallFont);
    const QString t =
        QString::fromStdString(title_ + " - " + LoadStringById(kStrPage) + " ") + QString::number(pageNumber);
    p.drawText(width - rightMargin_ - InchesToPixelsX(fonts_.device, 0.125) - fm.horizontalAdvance(t),
               height - InchesToPixelsY(fonts_.device, 0.375), t);
  }
  TPainterCanvas painterCanvas(p, pf_);
  TTeeCanvas canvas(painterCanvas, record);
  size_t next = FirstLineOf(pageNumber);
  int y = block + gap;
  int lastSystemBottom = y;
  const int pen = std::max(1, m.linePenWidth);
  for (int k = 0; k < systems && next < lines_.size(); ++k, ++next) {
    const TPrintLine& line = lines_[next];
    const bool firstSystem = first && k == 0;
    int systemTop = INT32_MAX, systemBottom = 0, staffRight = 0;
    std::vector<TLineRequest> requests;
    for (size_t t = 0; t < parts_.size(); ++t) {
      TPart& part = *parts_[t];
      requests.push_back(LineRequest(part, t, line, firstSystem, y));
      // Each page is spelled afresh, from far enough back for the notes
      // held into it: page n is the same whichever pages were drawn before.
      if (k == 0) {
        part.line->ResetSpelling();
        requests.back().carryFromBar = CarryFromBar(part, line.firstBar);
      }
    }
    // The system's tracks share one layout of its bars, each bar as wide as
    // its most crowded track needs: their bar lines stand one above the other.
    std::vector<TBarRoom> shared;
    if (parts_.size() > 1) {
      shared = SystemRooms(requests);
      for (TLineRequest& r : requests) r.rooms = &shared;
    }
    for (size_t t = 0; t < parts_.size(); ++t) {
      TPart& part = *parts_[t];
      const TLineRequest& r = requests[t];
      part.line->Draw(canvas, &p, r);
      systemTop = std::min(systemTop, r.upper ? r.upperTop : r.lowerTop);
      systemBottom = r.tablature ? r.tabTop + TabHeight() : (r.lower ? r.lowerTop : r.upperTop) + m.staffHeight - 1;
      staffRight = r.staffRight;
    }
    if (parts_.size() > 1) {
      canvas.Line("system-join", leftMargin_, systemTop, leftMargin_, systemBottom, pen);
      canvas.Line("system-join", staffRight, systemTop, staffRight, systemBottom, pen);
    }
    const TStaffLine& ruler = *parts_.front()->line;
    for (int32_t b = line.firstBar; b < line.firstBar + line.barCount; ++b) {
      const int32_t from = bars_.Bar(b).tick, to = bars_.Bar(b + 1).tick;
      const int left = ruler.BarX(from) - m.halfHeadWidth, right = ruler.BarX(to) - m.halfHeadWidth;
      painted.push_back({b, from, QRect(QPoint(left, systemTop), QPoint(right, systemBottom))});
    }
    lastSystemBottom = systemBottom + 1;
    y += systemHeight_ + gap;
  }
  if (next >= lines_.size() && !copyright_.empty()) {
    p.setFont(smallFont);
    p.setPen(Qt::black);
    p.drawText(leftMargin_, std::min(height - 2, lastSystemBottom + InchesToPixelsY(fonts_.device, 0.375)),
               QString::fromStdString(copyright_));
  }
  p.restore();
  return painted;
}

QImage TNotationPagePainter::RenderPage(int page, std::vector<TPaintedBar>* bars) {
  if (parts_.empty() || page < 1 || page > pageCount_) return QImage();
  QImage image(page_, QImage::Format_RGB32);
  if (image.isNull()) return image;
  image.setDotsPerMeterX(R(dpi_ / 0.0254L));
  image.setDotsPerMeterY(R(dpi_ / 0.0254L));
  image.fill(Qt::white);
  QPainter p(&image);
  std::vector<TPaintedBar> painted = PaintPage(p, page);
  p.end();
  if (bars) *bars = std::move(painted);
  return image;
}
