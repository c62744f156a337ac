// The notation window's fonts, pens and glyph metrics for the screen, a
// printer page or the preview (CreateNotationFonts).
//
// Faces come from fontconfig and are never registered by the program: Noto
// Music for the music glyphs (also for the jazz option: there is no separate
// jazz face), Liberation Sans for every text ("Arial" and "KF Text"), Noto
// Sans CJK JP for Japanese texts. Sizes are logical pixels of the device.
#pragma once
#include <QColor>
#include <QFont>
#include <QPen>
#include <QRawFont>
#include <QString>

#include <memory>
#include <optional>

#include "notation/NoteSpacing.h"
#include "notation/ui/NotationGlyphs.h"

struct TFontRequest {
  TNotationDevice device;
  bool printing = false;
  int screenFontPercent = 100;  // 10..1000
  int printFontPercent = 100;
  int notationZoom = 100;       // the preview's zoom
  int screenHeight = 1024;      // of the whole screen
  int windowHeight = 600;       // of the notation window's client area (0 allowed)
  int guitarWindowHeight = 0;   // 0 when the guitar window is not shown
  // The options' text font choices: lyric 0 "Arial", 1 the user's stored
  // font; chord 0 "Arial", 1 "KF Text" (bold), 2 "KF Chords", 3 the user's;
  // title 0 "Arial", 1 "KF Text" (bold, underlined), 2 "KF TextJ"
  // (underlined), 3 the user's. A stored font takes the face's size.
  int lyricFontChoice = 0, chordFontChoice = 0, titleFontChoice = 0;
  std::optional<QFont> lyricFont, chordFont, titleFont;
  int chordSizePercent = 100, lyricSizePercent = 100, titleSizePercent = 100;
  bool japanese = false;
  bool jazzFont = false;
  int durLineColor = 0;         // 1 blue, else green
  // Horizontal geometry.
  int lineWidthAvailable = 1000;  // screen: client width less scroll bar and frames; printing: page less margins
  int keySignatureWidth = 0;
  bool showKeySignature = true;
  int ppq = 480;
  int quarterNotesPerScreen = 16;
  int barsPerLine = 4;          // printing
  // Faces (tests name missing ones).
  QString musicFamily = QStringLiteral("Noto Music");
  QString textFamily = QStringLiteral("Liberation Sans");
  QString japaneseFamily = QStringLiteral("Noto Sans CJK JP");
};

struct TNotationMetrics {
  double musicPixelSize = 0;  // the music font's em
  int textHeight = 0, lineOffset = 0;
  int staffHeight = 0;        // after the line alignment
  double stepHeight = 0;      // (staffHeight - 1) / 8
  int headWidth = 0, halfHeadWidth = 0, linePenWidth = 1, halfPenWidth = 1;
  int upperStaffTop = 0, lowerStaffTop = 0, staffDistance = 0;
  int digitWidth = 0, digitHeight = 0, clefWidth = 0, ledgerWidth = 0, ledgerOffset = 0;
  int lineWidth = 0, noteAreaLeft = 0, noteAreaWidth = 1, endMargin = 0;
  int lineTicks = 0, screenTickSpan = 0;
  // The part of the line the window shows (ComputeHorizontalScale).
  int visibleTicks = 0, visibleQuarters = 1, lineScrollTicks = 0;
};

struct TNotationFonts {
  std::unique_ptr<NotationGlyphs> glyphs;
  QFont topNumber, tabNumber, chord, lyric, tab, digits;
  std::optional<QFont> title, style, composer, copyright;  // printing only
  QPen linePen, beamPen, halfPen, durationPens[2];
  TNotationMetrics metrics;
};

// The music font's em in pixels for a request (steps 1.2 of the old drawing:
// from the device height, the zoom percent, the window and guitar window
// heights). A window 0 pixels high is measured as a full one. At least 1.
double MusicFontPixels(const TFontRequest& request);
// The horizontal scale from the metrics' left part and the request: the note
// area is never narrower than 1 pixel.
void ComputeHorizontalGeometry(const TFontRequest& request, TNotationMetrics& m);

// The scale for a client width after a refresh or resize: a window narrower
// than the line keeps the end margin and spreads the line's ticks over the
// width up to it; a window that shows the whole line drops the margin (the
// line's ticks fill the note area). Then the visible ticks (at least one
// quarter) and the ticks a scroll moves.
void ComputeHorizontalScale(TNotationMetrics& m, int clientWidth, int ppq, bool preview);

// Fills `out`. A face that cannot be found shows its message (the music
// font's names the package fonts-noto-core) and returns false; out is then
// left without glyphs.
bool CreateNotationFonts(const TFontRequest& request, TNotationFonts& out);

// The chord text for the chord face: choice 2 writes the flat of a root or
// bass as U+266D.
QString ChordTextForFace(const std::string& chordName, int chordFontChoice);
