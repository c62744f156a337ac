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
#include "song/SongModel.h"

namespace {

int R(long double v) { return int(RoundEven(v)); }

constexpr uint16_t kStrUntitled = 474, kStrPage = 492;

int Ppq() { return TempoVars ? std::max<int>(1, TempoVars->Resolution) : 480; }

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
  line_.reset();

  gatherer_.Settings =
      NotationSettingsFromUser(Ppq(), TempoFirst ? std::max<int32_t>(1, TempoFirst->Tempo) : 120);
  track_.LoadSongTrack(job_.track, gatherer_.Settings);
  gatherer_.SetTrack(&track_);
  bars_.LoadSong(Ppq());
  bool hasNotes = false;
  for (const TTrackEvent& ev : track_.Events()) hasNotes = hasNotes || ev.kind == TTrackEvent::kNoteKind;
  if (!hasNotes) return TPrepared::EmptyTrack;

  TPrintSettings ps;
  ps.FromBar = std::max<int32_t>(1, job_.fromBar);
  ps.ThruBar = std::max<int32_t>(1, job_.thruBar);
  ps.BarsPerLine = std::clamp(job_.barsPerLine, 1, 16);
  ps.FirstBarIsLeadIn = job_.firstBarIsLeadIn;
  const int32_t lastBar = bars_.BarAt(track_.LastTick()).bar;
  lines_ = LayoutPrintLines(ps, lastBar, bars_, &track_);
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
    return TPrepared::NoMusicFont;
  }
  line_ = std::make_unique<TStaffLine>(pf_, nullptr, &gatherer_, &bars_);

  const TNotationMetrics& m = pf_.metrics;
  title_ = !job_.title.empty() ? job_.title : ::SongTitle.empty() ? LoadStringById(kStrUntitled) : ::SongTitle;
  copyright_ = !job_.copyright.empty() ? job_.copyright : ::SongCopyright;
  const int wanted = std::clamp(job_.systemsPerPage, 1, 40);
  titleBlock_ = dpi_;  // one inch
  systemHeight_ = (m.lowerStaffTop - m.upperStaffTop) + m.staffHeight + R(m.stepHeight * 10);
  firstPageSystems_ = SystemsThatFit(page_.height(), titleBlock_, systemHeight_, wanted);
  pageSystems_ = SystemsThatFit(page_.height() - InchesToPixelsY(fonts_.device, 0.5), 0, systemHeight_, wanted);
  keyWidth_ = std::abs(std::clamp<int>(KeySignature, -7, 7)) * (R(pf_.glyphs->width(GlyphRole::Sharp)) + 2);
  const size_t rest = lines_.size() > size_t(firstPageSystems_) ? lines_.size() - size_t(firstPageSystems_) : 0;
  pageCount_ = 1 + int((rest + size_t(pageSystems_) - 1) / size_t(pageSystems_));
  return TPrepared::Ok;
}

size_t TNotationPagePainter::FirstLineOf(int page) const {
  if (page <= 1) return 0;
  return size_t(firstPageSystems_) + size_t(page - 2) * size_t(pageSystems_);
}

std::vector<TPaintedBar> TNotationPagePainter::PaintPage(QPainter& p, int pageNumber) {
  std::vector<TPaintedBar> painted;
  if (!line_ || pageNumber < 1 || pageNumber > pageCount_) return painted;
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
  } else {
    p.setFont(smallFont);
    const QFontMetrics fm(smallFont);
    const QString t =
        QString::fromStdString(title_ + " - " + LoadStringById(kStrPage) + " ") + QString::number(pageNumber);
    p.drawText(width - rightMargin_ - InchesToPixelsX(fonts_.device, 0.125) - fm.horizontalAdvance(t),
               height - InchesToPixelsY(fonts_.device, 0.375), t);
  }
  TPainterCanvas canvas(p, pf_);
  line_->ResetSpelling();
  size_t next = FirstLineOf(pageNumber);
  int y = block + gap;
  int lastSystemBottom = y;
  for (int k = 0; k < systems && next < lines_.size(); ++k, ++next) {
    const TPrintLine& line = lines_[next];
    TLineRequest r;
    r.firstTick = line.startTick;
    r.lineTicks = std::max(1, line.ticks);
    r.stopTick = line.startTick + line.ticks;
    r.noteAreaLeft = leftMargin_ + m.halfHeadWidth + m.clefWidth + keyWidth_ + 2 * m.digitWidth;
    r.staffLeft = leftMargin_;
    // A page narrower than its margins still draws a staff to the right of
    // its left edge, and the note area keeps a pixel.
    r.staffRight = std::max(r.noteAreaLeft + 1, width - rightMargin_);
    r.noteAreaWidth = std::max(1, r.staffRight - r.noteAreaLeft);
    r.upperTop = y + R(m.stepHeight * 8);
    r.lowerTop = r.upperTop + (m.lowerStaffTop - m.upperStaffTop);
    r.printing = true;
    r.key = KeySignature;
    r.track = job_.track;
    r.ppq = Ppq();
    r.clefSplitPitch = gatherer_.Settings.ClefSplit;
    r.timeSignature = first && k == 0;
    r.spacing = UserSettings.EngraverSpacing != 0;
    r.device = fonts_.device;
    r.fontPercent = fonts_.printFontPercent;
    line_->Draw(canvas, &p, r);
    for (int32_t b = line.firstBar; b < line.firstBar + line.barCount; ++b) {
      const int32_t from = bars_.Bar(b).tick, to = bars_.Bar(b + 1).tick;
      const int left = line_->TickX(from) - m.halfHeadWidth, right = line_->TickX(to) - m.halfHeadWidth;
      painted.push_back({b, from, QRect(QPoint(left, r.upperTop), QPoint(right, r.lowerTop + m.staffHeight - 1))});
    }
    lastSystemBottom = r.lowerTop + m.staffHeight;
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
  if (!line_ || page < 1 || page > pageCount_) return QImage();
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
