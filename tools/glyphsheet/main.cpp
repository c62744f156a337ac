// glyphsheet OUT.png [--no-lilypond]
//
// Renders the glyph layer's sheet (every role at three sizes) and, below it,
// the same kinds of symbols engraved by lilypond from a small score written
// here, so the two can be compared by eye. The lilypond part is skipped when
// the program is missing or fails (the sheet is still written).
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>

#include "notation/ui/GlyphSheet.h"
#include "notation/ui/NotationGlyphs.h"

namespace {

// Notes up and down of each value, heads, rests, accidentals, dots, clefs,
// grace notes both ways and middle C on its ledger line.
constexpr const char* kScore = R"(\version "2.22.0"
\header { tagline = ##f }
\paper { indent = 0 paper-width = 260\mm paper-height = 60\mm }
\layout { \context { \Score \remove "Bar_number_engraver" } }
{
  \clef treble \omit Staff.TimeSignature \cadenzaOn
  \stemUp b'1 b'2 b'4 b'8 b'16 b'32 b'64 b'128
  \stemDown b'2 b'4 b'8 b'16 b'32 b'64 b'128 \stemNeutral
  r1 r2 r4 r8 r16 r32 r64 r128
  bis'4 bes'4 b'!4 b'4. \grace { \stemUp bis'8 } b'4 \grace { \stemDown bes'8 } b'4
  \clef bass d4 \clef treble c'4
}
)";

QImage Engrave(const QString& dir) {
  const QString lily = QStandardPaths::findExecutable(QStringLiteral("lilypond"));
  if (lily.isEmpty()) {
    std::fprintf(stderr, "glyphsheet: lilypond not found, its part left out\n");
    return {};
  }
  QFile ly(dir + QStringLiteral("/symbols.ly"));
  if (!ly.open(QIODevice::WriteOnly)) return {};
  ly.write(kScore);
  ly.close();
  QProcess p;
  p.setWorkingDirectory(dir);
  p.start(lily, {QStringLiteral("--png"), QStringLiteral("-dresolution=150"), QStringLiteral("-o"),
                 dir + QStringLiteral("/symbols"), ly.fileName()});
  if (!p.waitForFinished(120000) || p.exitCode() != 0) {
    std::fprintf(stderr, "glyphsheet: lilypond failed:\n%s\n", p.readAllStandardError().constData());
    return {};
  }
  return QImage(dir + QStringLiteral("/symbols.png"));
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: glyphsheet OUT.png [--no-lilypond]\n");
    return 2;
  }
  const bool withLily = !(argc > 2 && QString::fromLocal8Bit(argv[2]) == QStringLiteral("--no-lilypond"));
  const QRawFont music = FindMusicFont();
  if (!music.isValid()) {
    std::fprintf(stderr, "glyphsheet: the music font Noto Music is missing (package fonts-noto-core)\n");
    return 1;
  }
  const TGlyphSheet sheet = RenderGlyphSheet(music, {20, 48, 120});
  if (sheet.image.isNull()) {
    std::fprintf(stderr, "glyphsheet: Noto Music lacks a music character\n");
    return 1;
  }
  QImage out = sheet.image;
  QTemporaryDir tmp;
  if (withLily && tmp.isValid()) {
    const QImage lily = Engrave(tmp.path());
    if (!lily.isNull()) {
      QImage both(std::max(out.width(), lily.width()), out.height() + lily.height() + 20, QImage::Format_RGB32);
      both.fill(Qt::white);
      QPainter p(&both);
      p.drawImage(0, 0, out);
      p.fillRect(0, out.height() + 9, both.width(), 2, Qt::gray);
      p.drawImage(0, out.height() + 20, lily);
      p.end();
      out = both;
    }
  }
  if (!out.save(QString::fromLocal8Bit(argv[1]))) {
    std::fprintf(stderr, "glyphsheet: cannot write %s\n", argv[1]);
    return 1;
  }
  for (const TGlyphSheetRow& row : sheet.rows)
    std::printf("em %.0f px: staff space %.2f, line %.2f, head width %.2f\n", row.pixelSize, row.space,
                row.lineThickness, row.headWidth);
  return 0;
}
