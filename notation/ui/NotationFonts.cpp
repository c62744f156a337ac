/*
 * Turns a request into one consistent set of glyphs, fonts, pens and metrics. The em comes first,
 * the glyphs composed at that size give the staff and head measures, and the text sizes, pens and
 * horizontal layout follow from those or from the device's inch. Each step reads metrics filled
 * before it, so the order matters. The visible part of a line is not set here until
 * ComputeHorizontalScale runs with a client width, which must happen again after each new set of
 * fonts.
 */
#include "notation/ui/NotationFonts.h"

#include <QFontDatabase>
#include <QRawFont>

#include <algorithm>

#include "shared/MessageBox.h"
#include "shared/StringTable.h"
#include "song/Rounding.h"

namespace {

constexpr uint16_t kStrMusicFontMissing = 9870;
constexpr uint16_t kStrTopNumberFont = 445;

int R(long double v) { return int(RoundEven(v)); }

bool HasFamily(const QString& family) { return QFontDatabase::families().contains(family, Qt::CaseInsensitive); }

QFont PixelFont(const QString& family, int pixels, int weight = QFont::Normal) {
  QFont f(family);
  // Qt refuses pixel sizes of zero or less, so tiny results become 1.
  f.setPixelSize(std::max(1, pixels));
  f.setWeight(QFont::Weight(weight));
  f.setStyleStrategy(QFont::PreferAntialias);
  return f;
}

int ScaleFontSize(const TFontRequest& r, long double size) {
  switch (r.device.kind) {
    case kDevicePrinter: return R(size * r.printFontPercent / 100);
    // In the preview a zoom of 33 means unchanged size.
    case kDevicePreview: return R(size * r.notationZoom / 33);
    default: return R(size * std::clamp(r.screenFontPercent, 10, 1000) / 100);
  }
}

}  // namespace

// The sizes are carried as negative heights, and only the magnitude is returned. A printer page
// 3500 high gives 100 at 100 percent; a preview 960 high at zoom 100 gives 200.
double MusicFontPixels(const TFontRequest& r) {
  long double h = 0;
  if (r.printing && r.device.kind == kDevicePrinter) {
    h = ScaleFontSize(r, R(-(long double)r.device.height / 35));
  } else if (r.printing && r.device.kind == kDevicePreview) {
    h = R((long double)r.device.height / 480 * -r.notationZoom);
  } else {
    const int m = std::max(r.device.height, 480);
    // A device 1024 high gives -70 at 100 percent.
    h = ScaleFontSize(r, -R((long double)m / 14.7));
    // A short window gets a smaller staff; a window of no height (being
    // created or minimised) is measured as a full one rather than as 0.
    if (r.windowHeight > 0 && r.screenHeight > 0) {
      // The window's height as it would be on a screen 480 high. A window of 600 on a screen of
      // 1024 counts as 281.25, below 360, so an em of 70 shrinks to about 54.7.
      const long double v = 480.0L / r.screenHeight * r.windowHeight;
      if (v < 360) h = h * v / 360;
      // Makes up for the height the guitar window takes: 200 beside a window of 600 enlarges the
      // staff by (174 + 600) / 600 = 1.29.
      if (r.guitarWindowHeight > 0) h = h * (r.guitarWindowHeight * 0.87L + r.windowHeight) / r.windowHeight;
    }
  }
  return std::clamp<double>(double(h < 0 ? -h : h), 1.0, 2000.0);
}

void ComputeHorizontalGeometry(const TFontRequest& r, TNotationMetrics& m) {
  m.lineWidth = std::max(1, r.lineWidthAvailable);
  const int keySig = (r.printing || r.showKeySignature) ? std::max(0, r.keySignatureWidth) : 0;
  // Needs the head, clef and digit widths, so the glyphs and the digit font must have been
  // measured already.
  m.noteAreaLeft = keySig + m.halfHeadWidth + m.clefWidth + 4 * m.digitWidth;
  // A printed bar counts as four quarters: 4 bars at 480 ticks give 7680, as do 16 quarters on the
  // screen.
  m.lineTicks = r.printing ? std::max(1, r.barsPerLine) * 4 * std::max(1, r.ppq)
                           : std::max(1, r.ppq) * std::max(1, r.quarterNotesPerScreen);
  m.endMargin = r.printing ? 0 : m.halfHeadWidth;
  // At a large zoom the clef and key signature can fill the line: the note
  // area keeps one pixel (it is divided by).
  m.noteAreaWidth = std::max(1, m.lineWidth - m.noteAreaLeft - m.endMargin);
  // The ticks up to the line's very end, margin included. With a line of 1000, a left part of 100
  // and a margin of 5, 7680 ticks over 895 pixels become 7723 over 900.
  m.screenTickSpan = R((long double)std::max(1, m.lineWidth - m.noteAreaLeft) / m.noteAreaWidth * m.lineTicks);
}

// Reuses lineWidth, noteAreaLeft and lineTicks, so ComputeHorizontalGeometry must have run before.
void ComputeHorizontalScale(TNotationMetrics& m, int clientWidth, int ppq, bool preview) {
  ppq = std::max(1, ppq);
  m.endMargin = preview ? 0 : m.halfHeadWidth;
  m.noteAreaWidth = std::max(1, m.lineWidth - m.noteAreaLeft - m.endMargin);
  const int visibleWidth = clientWidth - m.noteAreaLeft - m.endMargin;
  // This comes down to a client width less than the line width minus one end margin: for a line of
  // 1000 and a margin of 5, 994 is narrow and 995 is not.
  if (visibleWidth < m.lineWidth - m.noteAreaLeft - 2 * m.endMargin) {
    m.screenTickSpan = R((long double)std::max(1, m.lineWidth - m.noteAreaLeft) / m.noteAreaWidth * m.lineTicks);
  } else {
    m.endMargin = 0;
    m.noteAreaWidth = std::max(1, m.lineWidth - m.noteAreaLeft);
    m.screenTickSpan = m.lineTicks;
  }
  const long double f = std::clamp((long double)visibleWidth / m.noteAreaWidth, 0.0L, 1.0L);
  // In a client 500 wide, a left part of 100 and a margin of 5 leave 395 of 895 pixels, so 3389 of
  // 7680 ticks show. That is 7 whole quarters, and the scroll distance is 7723 + 3389 - 7680 =
  // 3432.
  m.visibleTicks = std::max(int(R(m.lineTicks * f)), ppq);
  m.visibleQuarters = std::max(m.visibleTicks / ppq, 1);
  m.lineScrollTicks = m.screenTickSpan + m.visibleTicks - m.lineTicks;
}

bool CreateNotationFonts(const TFontRequest& r, TNotationFonts& out) {
  // Dropped first and set again only at the end, so null glyphs mark a failed call. The metrics
  // may be partly filled by then.
  out.glyphs.reset();
  const QRawFont music = FindMusicFont(r.musicFamily);
  TNotationMetrics& m = out.metrics;
  m = {};
  m.musicPixelSize = MusicFontPixels(r);
  auto glyphs = music.isValid() ? std::make_unique<NotationGlyphs>(music, m.musicPixelSize) : nullptr;
  if (!glyphs || !glyphs->valid()) {
    ShowErrorBox(LoadStringById(kStrMusicFontMissing));
    return false;
  }
  const NotationGlyphs& g = *glyphs;

  // Vertical metrics.
  const double tmHeight = g.ascent() + g.descent();
  m.textHeight = R(tmHeight * 0.91);
  m.lineOffset = R(tmHeight / -50);
  m.staffHeight = R(g.staffHeight());
  m.headWidth = std::max(1, R(g.headWidth()));
  m.halfHeadWidth = R(m.headWidth / 2.0L);
  // The pen is chosen first and the staff aligned to it, so the four spaces
  // stay equal whatever the pen.
  m.linePenWidth = m.staffHeight <= 61 ? 1 : std::max(1, R(m.headWidth / 2.0L / 5.99L));
  // What remains after five lines must divide by four. A height of 40 with a pen of 1 leaves 35,
  // is cut to 32, and gives a staff of 37 with four gaps of 8.
  if ((m.staffHeight - 5 * m.linePenWidth) % 4 != 0)
    m.staffHeight = (m.staffHeight - 5 * m.linePenWidth) / 4 * 4 + 5 * m.linePenWidth;
  // Keeps at least one pixel of white in each gap.
  m.staffHeight = std::max(m.staffHeight, 5 * m.linePenWidth + 4);
  m.stepHeight = (m.staffHeight - 1) / 8.0;
  m.halfPenWidth = std::max(1, R(m.linePenWidth / 2.0L));

  m.upperStaffTop = (r.printing ? InchesToPixelsY(r.device, 0.5) : R(m.stepHeight * 36)) + m.lineOffset;
  m.lowerStaffTop = m.upperStaffTop + m.textHeight;
  m.staffDistance = m.lowerStaffTop - m.upperStaffTop;

  // Texts: every text font is of the one face, so the first one's message
  // stands for all when it is missing.
  QString text = r.textFamily;
  // Qt would silently put another face in place of a missing one, so the family is looked up by
  // name.
  if (!HasFamily(text)) {
    ShowErrorBox(LoadStringById(kStrTopNumberFont));
    return false;
  }
  // A missing Japanese face falls back to the text face without a message.
  const QString lyricFace = r.japanese && HasFamily(r.japaneseFamily) ? r.japaneseFamily : text;
  out.topNumber = PixelFont(text, r.printing ? R(InchesToPixelsY(r.device, 1) / 8.0L) : 16);
  // Fret numbers on neighbouring strings (a sixth of the tablature's 1.35
  // staff heights apart) keep clear of each other: a digit's height is
  // about 0.72 of its font's size.
  out.tabNumber = PixelFont(text, R(m.stepHeight * 2.5));
  // A face the user chose with "Other...", at the size the face is made at.
  const auto stored = [](const std::optional<QFont>& font, const QFont& fallback, int pixels) {
    // Without a usable stored font the built-in choice stays.
    if (!font || font->family().isEmpty()) return fallback;
    QFont f = *font;
    f.setPixelSize(std::max(1, pixels));
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
  };
  // The percentage is cut to 10..1000 so that a stored 0 cannot make the text vanish.
  const int chordPixels = R(InchesToPixelsY(r.device, 1) / 4.0L) * std::clamp(r.chordSizePercent, 10, 1000) / 100;
  out.chord = PixelFont(text, chordPixels, r.chordFontChoice == 1 ? QFont::Bold : QFont::Normal);
  if (r.chordFontChoice == 3) out.chord = stored(r.chordFont, out.chord, chordPixels);
  const int lyricPixels = R(m.stepHeight * 3.7) * std::clamp(r.lyricSizePercent, 10, 1000) / 100;
  out.lyric = PixelFont(lyricFace, lyricPixels, 500);
  if (r.lyricFontChoice == 1 && !r.japanese) out.lyric = stored(r.lyricFont, out.lyric, lyricPixels);
  out.tab = PixelFont(text, R(m.stepHeight * 3 * 1.1), QFont::Bold);
  // Time signature digits: bold, each two spaces high.
  const QRawFont digitRaw = QRawFont::fromFont(PixelFont(text, 100, QFont::Bold));
  const QList<quint32> four = digitRaw.glyphIndexesForString(QStringLiteral("4"));
  const double fourHeight = four.isEmpty() ? 72 : digitRaw.pathForGlyph(four[0]).boundingRect().height();
  out.digits = PixelFont(text, std::max(1, R(2 * g.staffSpace() / std::max(1.0, fourHeight) * 100)), QFont::Bold);
  if (r.printing) {
    const QString titleFace = r.japanese && HasFamily(r.japaneseFamily) ? r.japaneseFamily : text;
    const int titlePixels = InchesToPixelsY(r.device, 0.375) * std::clamp(r.titleSizePercent, 10, 1000) / 100;
    out.title = PixelFont(titleFace, titlePixels, r.titleFontChoice == 1 ? QFont::Bold : QFont::Normal);
    if (r.titleFontChoice == 3 && !r.japanese) out.title = stored(r.titleFont, *out.title, titlePixels);
    // Applied last, so it also clears an underline the user's own title font may carry.
    out.title->setUnderline(r.titleFontChoice == 1 || r.titleFontChoice == 2);
    out.style = PixelFont(text, InchesToPixelsY(r.device, 1) / 6);
    out.composer = PixelFont(text, InchesToPixelsY(r.device, 1) / 5);
    out.copyright = PixelFont(text, InchesToPixelsY(r.device, 1) / 6);
  } else {
    // Clears what an earlier printing request left in the same object.
    out.title.reset();
    out.style.reset();
    out.composer.reset();
    out.copyright.reset();
  }

  // Widths.
  const QRawFont digitFace = QRawFont::fromFont(out.digits);
  const QList<quint32> d4 = digitFace.glyphIndexesForString(QStringLiteral("4"));
  // The "4" stands for every digit; without it the head's width is used.
  m.digitWidth = d4.isEmpty() ? m.headWidth : std::max(1, R(digitFace.advancesForGlyphIndexes(d4).value(0).x()));
  m.digitHeight = d4.isEmpty() ? R(2 * g.staffSpace()) : R(digitFace.pathForGlyph(d4[0]).boundingRect().height());
  m.clefWidth = R(g.width(GlyphRole::TrebleClef));
  m.ledgerWidth = R(g.width(GlyphRole::Ledger));
  // How far the ledger line starts left of the head: widths of 17 and 12 give 2.
  m.ledgerOffset = R((m.ledgerWidth - m.headWidth - 1) / 2.0L);

  // Pens.
  out.linePen = QPen(Qt::black, m.linePenWidth, Qt::SolidLine, Qt::FlatCap);
  out.beamPen = QPen(Qt::black, std::max(1, R(m.stepHeight / 1.5)), Qt::SolidLine, Qt::FlatCap);
  out.halfPen = QPen(Qt::black, m.halfPenWidth);
  const QColor durColour = r.durLineColor == 1 ? QColor(0, 0, 255) : QColor(0, 255, 0);
  for (QPen& pen : out.durationPens) pen = QPen(durColour, std::max(1, R(m.stepHeight / 3)));

  ComputeHorizontalGeometry(r, m);
  out.glyphs = std::move(glyphs);
  return true;
}

QString ChordTextForFace(const std::string& chordName, int chordFontChoice) {
  QString s = QString::fromLatin1(chordName.data(), qsizetype(chordName.size()));
  // Only choice 2 gets the flat sign; the others keep the plain letter.
  if (chordFontChoice != 2) return s;
  // A flat follows the root's letter (at the start, after a blank) or the bass's (after "/").
  for (qsizetype i = 1; i < s.size(); ++i) {
    const QChar letter = s[i - 1];
    const bool afterNoteLetter = letter >= QLatin1Char('A') && letter <= QLatin1Char('G') &&
                                 (i - 1 == 0 || s[i - 2] == QLatin1Char('/') || s[i - 2] == QLatin1Char(' '));
    // In "Bb7/Eb" both flats change, while the b of "C7b5" follows a digit and stays. In "Abb"
    // only the first changes, because the second no longer follows a letter.
    if (s[i] == QLatin1Char('b') && afterNoteLetter) s[i] = QChar(0x266D);
  }
  return s;
}
