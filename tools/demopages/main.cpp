// demopages IN.mid OUT_FOLDER BASE --track N [--left-hand N] [--title T] [--composer C]
//           [--screen WxH] [--dpi N] [--font-percent N] [--bars-per-line N] [--systems N]
//           [--full WxH] [--full-scale PERCENT]
//
// With --left-hand a piano part written as two tracks is engraved as one:
// the left hand's notes join the track, and the staves split them as the
// notation does (the bass part below the clef split on the bass staff).
//
// Engraves one track of a Standard MIDI File into a content set's page
// bitmaps with the notation's page painter (the same code that prints and
// fills the print preview): screen pages BASE001.BMP, BASE002.BMP ... of the
// screen size, and full pages BASEP01.BMP ... that hold the two screen pages
// of their sheet, one above the other, painted again at the full-page scale
// (not enlarged pixels). Prints, for the bar array, one line per bar drawn:
//
//   bar TICK PAGE LEFT TOP RIGHT BOTTOM
//
// with PAGE the screen page from 1 and the rectangle in that page's pixels,
// from the bar line before the bar to just past the one after it, and taller
// than the staves so that the frame drawn over it clears the bar number and
// the stems above the staff.
//
// The output depends on nothing but the input and the options: settings at
// their defaults, no clocks, fonts through the glyph layer, 8-bit grey BMPs.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "notation/ui/NotationPagePainter.h"
#include "platform/engine/EngineBlocks.h"
#include "platform/engine/EventNode.h"
#include "shared/MessageBox.h"
#include "shared/SettingsKeys.h"
#include "song/MidiFileReader.h"
#include "song/MusicalTime.h"
#include "song/SongModel.h"

namespace {

int Fail(const std::string& why) {
  std::fprintf(stderr, "demopages: %s\n", why.c_str());
  return 1;
}

bool ParseSize(const char* text, QSize& size) {
  int w = 0, h = 0;
  if (std::sscanf(text, "%dx%d", &w, &h) != 2 || w < 16 || h < 16 || w > 10000 || h > 10000) return false;
  size = QSize(w, h);
  return true;
}

bool ParseInt(const char* text, int lo, int hi, int& value) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (end == text || *end || v < lo || v > hi) return false;
  value = int(v);
  return true;
}

// 8-bit grey with a grey palette: the painter's anti-aliased ink keeps its
// shades, and the file is a third of a colour bitmap.
QImage Grey(const QImage& page) {
  QVector<QRgb> greys(256);
  for (int i = 0; i < 256; ++i) greys[i] = qRgb(i, i, i);
  QImage grey = page.convertToFormat(QImage::Format_Grayscale8)
                    .convertToFormat(QImage::Format_Indexed8, greys, Qt::ThresholdDither | Qt::AvoidDither);
  // The writer copies whole scan lines: the bytes past the last pixel of a
  // line would otherwise be whatever the allocation held.
  for (int y = 0; y < grey.height(); ++y)
    std::memset(grey.scanLine(y) + grey.width(), 0, size_t(grey.bytesPerLine() - grey.width()));
  return grey;
}

bool Save(const QImage& image, const QString& folder, const QString& name) {
  QImage out = Grey(image);
  // No resolution in the file: the pages are screen pixels.
  out.setDotsPerMeterX(0);
  out.setDotsPerMeterY(0);
  const QString path = QDir(folder).filePath(name);
  if (out.save(path, "BMP")) return true;
  std::fprintf(stderr, "demopages: cannot write %s\n", path.toLocal8Bit().constData());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // Pages need no display; the build may run without one.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  if (argc < 4) {
    std::fprintf(stderr,
                 "usage: demopages IN.mid OUT_FOLDER BASE --track N [--left-hand N] [--title T] [--composer C] [--screen WxH]\n"
                 "                 [--dpi N] [--font-percent N] [--bars-per-line N] [--systems N] [--full WxH]\n                 [--full-scale PERCENT]\n");
    return 2;
  }
  TNotationPageJob job;
  job.track = 0;
  job.barsPerLine = 2;
  job.systemsPerPage = 2;
  // Each screen page is shown on its own: every line has its clef and key.
  job.clefEveryLine = job.keyEveryLine = true;
  QSize screen(632, 400), full(850, 1100);
  int dpi = 60, fullScale = 125, leftHand = 0;
  for (int i = 4; i < argc; ++i) {
    const bool more = i + 1 < argc;
    const char* a = argv[i];
    bool ok = more;
    if (!std::strcmp(a, "--track") && more) ok = ParseInt(argv[++i], 1, kTrackCount, job.track);
    else if (!std::strcmp(a, "--left-hand") && more) ok = ParseInt(argv[++i], 1, kTrackCount, leftHand);
    else if (!std::strcmp(a, "--title") && more) job.title = argv[++i];
    else if (!std::strcmp(a, "--composer") && more) job.composer = argv[++i];
    else if (!std::strcmp(a, "--screen") && more) ok = ParseSize(argv[++i], screen);
    else if (!std::strcmp(a, "--full") && more) ok = ParseSize(argv[++i], full);
    else if (!std::strcmp(a, "--dpi") && more) ok = ParseInt(argv[++i], 10, 600, dpi);
    else if (!std::strcmp(a, "--bars-per-line") && more) ok = ParseInt(argv[++i], 1, 16, job.barsPerLine);
    else if (!std::strcmp(a, "--systems") && more) ok = ParseInt(argv[++i], 1, 40, job.systemsPerPage);
    else if (!std::strcmp(a, "--font-percent") && more) ok = ParseInt(argv[++i], 25, 400, job.printFontPercent);
    else if (!std::strcmp(a, "--full-scale") && more) ok = ParseInt(argv[++i], 10, 1000, fullScale);
    else return Fail(std::string("unknown option ") + a);
    if (!ok) return Fail(std::string("bad value for ") + a);
  }
  if (!job.track) return Fail("--track is needed");
  if (leftHand == job.track) return Fail("the left hand needs a track of its own");
  const QSize scaled(screen.width() * fullScale / 100, screen.height() * fullScale / 100);
  if (scaled.width() > full.width() || 40 + 2 * scaled.height() + 20 > full.height())
    return Fail("two screen pages at the full-page scale do not fit on a full page");

  if (!AllocateEngineBlocks()) return Fail("out of memory");
  ResetUserSettings();
  Switches->TempoTracking = 1;  // as the program starts
  TempoVars->Resolution = 480;
  EnsureSongMaps();
  bool complained = false;
  SetMessageSink([&complained](WindowHandle, const std::string& text, const std::string&, unsigned) {
    std::fprintf(stderr, "demopages: %s\n", text.c_str());
    complained = true;
    return IDOK;
  });
  std::string file = argv[1];
  if (LoadMidiFile(file) != MidiLoadResult::Loaded || complained) return Fail("the MIDI file did not load cleanly");
  if (leftHand) {
    std::vector<NodeIndex> notes;
    for (NodeIndex n = TrackFirst[size_t(leftHand)]; n != kNilNode; n = Node(n).next)
      if ((Node(n).status & 0xF0) == 0x90 && Node(n).Data2 > 0) notes.push_back(n);
    if (notes.empty()) return Fail("the left hand's track has no notes");
    for (NodeIndex n : notes) {
      const TEventNode& e = Node(n);
      if (InsertEvent(job.track, e.status, e.Data1, e.Data2, e.Tick(), e.word, false) == kNilNode)
        return Fail("out of memory");
    }
  }

  TNotationPagePainter painter;
  switch (painter.Prepare(job, screen, dpi)) {
    case TNotationPagePainter::TPrepared::Ok: break;
    case TNotationPagePainter::TPrepared::EmptyTrack: return Fail("the track has no notes");
    case TNotationPagePainter::TPrepared::NothingToPrint: return Fail("no bars to print");
    case TNotationPagePainter::TPrepared::NoMusicFont: return Fail("no music font");
  }
  const QString folder = QString::fromLocal8Bit(argv[2]);
  const QString base = QString::fromLocal8Bit(argv[3]);
  const int pages = painter.PageCount();
  if (pages > 999) return Fail("more than 999 pages");
  for (int page = 1; page <= pages; ++page) {
    std::vector<TPaintedBar> bars;
    const QImage image = painter.RenderPage(page, &bars);
    if (image.isNull()) return Fail("out of memory");
    if (!Save(image, folder, QStringLiteral("%1%2.BMP").arg(base).arg(page, 3, 10, QLatin1Char('0')))) return 1;
    for (const TPaintedBar& b : bars) {
      // The painter's rectangle holds the two staves (about twelve staff
      // spaces): a third more above takes in the bar number and stems up to
      // the second ledger line, an eighth below the notes hanging under it.
      const int h = b.rect.height();
      const QRect r = b.rect.adjusted(0, -h / 3, 0, h / 8).intersected(QRect(QPoint(0, 0), screen));
      std::printf("bar %d %d %d %d %d %d %d\n", b.bar, b.tick, page, r.left(), r.top(), r.right() + 1,
                  r.bottom() + 1);
    }
  }
  // Full pages: each sheet's screen pages painted again at the larger scale,
  // without the screen pages' footers (a sheet is one printed page).
  job.pageFooters = false;
  if (painter.Prepare(job, screen, dpi) != TNotationPagePainter::TPrepared::Ok || painter.PageCount() != pages)
    return Fail("the full pages do not lay out as the screen pages");
  const int sheets = (pages + 1) / 2;
  for (int sheet = 1; sheet <= sheets; ++sheet) {
    QImage image(full, QImage::Format_RGB32);
    if (image.isNull()) return Fail("out of memory");
    image.fill(Qt::white);
    QPainter p(&image);
    for (int k = 0; k < 2 && 2 * sheet - 1 + k <= pages; ++k) {
      p.save();
      p.translate((full.width() - scaled.width()) / 2, 40 + k * (scaled.height() + 20));
      p.scale(fullScale / 100.0, fullScale / 100.0);
      p.setClipRect(QRect(QPoint(0, 0), screen));
      painter.PaintPage(p, 2 * sheet - 1 + k);
      p.restore();
    }
    p.end();
    if (!Save(image, folder, QStringLiteral("%1P%2.BMP").arg(base).arg(sheet, 2, 10, QLatin1Char('0')))) return 1;
  }
  std::fflush(stdout);
  return std::ferror(stdout) ? Fail("cannot write the bars") : 0;
}
