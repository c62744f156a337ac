#include <QResizeEvent>

#include "InstrumentsUiSupport.h"
#include "instruments/ui/TKeyboards.h"
#include "tests/support/SaveShot.h"

namespace {
constexpr uint32_t kWhite = 0xFFFFFF, kBlack = 0x000000, kBlue = 0x0000FF, kGreen = 0x00FF00;
}

using KeyboardsTest = InstrumentsUiTest;

TEST_F(KeyboardsTest, StripPictureAndMarkersAgree) {
  TPIANO strip;
  strip.resize(StripKeyboardModel::kBuiltInWidth, StripKeyboardModel::kBuiltInHeight);
  QImage bare = Shot(strip);
  // Every shown note's marker lies on a key of its own colour in the picture.
  for (int n = strip.Model().Lowest(); n <= strip.Model().Highest(); ++n)
    EXPECT_EQ(Centre(bare, StripMarkerRect(n - 24)), IsWhiteKey(n) ? kWhite : kBlack) << n;

  strip.SetKey(60, 100);
  strip.SetKey(20, 100);
  strip.SetKey(24, 100);
  strip.SetKey(61, 100);  // folds onto the black key 49, out of range
  QImage lit = Shot(strip);
  EXPECT_EQ(Centre(lit, StripMarkerRect(48 - 24)), kGreen);
  EXPECT_EQ(Centre(lit, StripMarkerRect(32 - 24)), kGreen);
  EXPECT_EQ(Centre(lit, StripMarkerRect(24 - 24)), kBlue);
  const KeyRect black = StripMarkerRect(49 - 24);
  EXPECT_EQ(Centre(lit, black), kGreen);
  EXPECT_EQ(Rgb(lit, black.left, black.top), kWhite);  // the frame on a black key
  // Velocity 0 erases; ClearKeys gives the bare picture back.
  strip.SetKey(24, 0);
  EXPECT_EQ(Centre(Shot(strip), StripMarkerRect(0)), kWhite);
  strip.ClearKeys();
  EXPECT_EQ(Shot(strip), bare);
  // Velocity 0 on an unlit key leaves the picture as it was.
  strip.SetKey(30, 0);
  EXPECT_EQ(Shot(strip), bare);
}

TEST_F(KeyboardsTest, StripWhiteKeysAreDividedByLines) {
  TPIANO strip;
  strip.resize(StripKeyboardModel::kBuiltInWidth, StripKeyboardModel::kBuiltInHeight);
  const QImage img = Shot(strip);
  // Below the black keys, every two neighbouring white keys are parted by a
  // black line and nowhere else is there black between their markers.
  const int y = 20;
  int lines = 0;
  for (int n = strip.Model().Lowest(); n < strip.Model().Highest(); ++n) {
    if (!IsWhiteKey(n)) continue;
    const int next = IsWhiteKey(n + 1) ? n + 1 : n + 2;
    if (next > strip.Model().Highest()) break;
    const KeyRect a = StripMarkerRect(n - 24), b = StripMarkerRect(next - 24);
    EXPECT_EQ(CountColour(img, a.right, y, b.left, y + 1, kBlack), 1) << n;
    EXPECT_EQ(Rgb(img, a.left, y), kWhite) << n;
    ++lines;
  }
  EXPECT_EQ(lines, 20);  // 21 white keys from 24 to 59
  EXPECT_EQ(Rgb(img, 0, y), kBlack);  // the strip's left edge
}

TEST_F(KeyboardsTest, StripWidthFromResizes) {
  TPIANO strip;
  strip.show();
  strip.resize(900, 26);
  EXPECT_EQ(strip.Model().Lowest(), 0);
  strip.resize(300, 26);
  EXPECT_EQ(strip.Model().Lowest(), 0);
  strip.SetKey(0, 100);
  EXPECT_EQ(Centre(Shot(strip), StripMarkerRect(0)), kBlue);
  strip.resize(3000, 100);
  EXPECT_EQ(strip.width(), 1078);
  EXPECT_EQ(strip.height(), 38);
}

TEST_F(KeyboardsTest, StripRepaintsOnlyTheMarker) {
  TPIANO strip;
  strip.resize(295, 26);
  strip.show();
  QApplication::processEvents();
  // A key lit with the widget on screen asks for its marker's rectangle only.
  struct Spy : QObject {
    QRegion region;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) region += static_cast<QPaintEvent*>(e)->region();
      return false;
    }
  } spy;
  strip.installEventFilter(&spy);
  strip.SetKey(40, 90);
  QApplication::processEvents();
  const KeyRect r = StripMarkerRect(40 - 24);
  EXPECT_EQ(spy.region.boundingRect(), QRect(r.left, r.top, 8, 8));
}

TEST_F(KeyboardsTest, BigKeyboardMarkers) {
  TBIGPIANO big;
  big.show();
  big.resize(1024, 192);
  QImage bare = Shot(big);
  for (int n = kBigLowest; n <= kBigHighest; ++n)
    EXPECT_EQ(Centre(bare, BigMarkerRect(n)), IsWhiteKey(n) ? kWhite : kBlack) << n;
  big.SetKey(11, 100);
  big.SetKey(120, 100);
  EXPECT_EQ(Shot(big), bare);
  big.SetKey(60, 100);
  QImage lit = Shot(big);
  EXPECT_EQ(CountColour(lit, 411, 118, 435, 176, kBlue), 24 * 58);
  EXPECT_EQ(CountColour(lit, 0, 0, 1024, 192, kBlue), 24 * 58);
  big.resize(1024, 250);
  EXPECT_EQ(big.height(), 192);
}

TEST_F(KeyboardsTest, SizeableKeyboardLightsFoldedNotes) {
  TBigSizeablePiano piano;
  piano.show();
  piano.resize(1270, 100);
  const SizeableLayout& l = piano.Model().Layout();
  EXPECT_EQ(l.pixelsPerOctave, 148);
  QImage bare = Shot(piano);
  for (int n = 24; n < 120; ++n) EXPECT_EQ(Centre(bare, l.dot[size_t(n)]), IsWhiteKey(n) ? kWhite : kBlack) << n;
  piano.NoteEvent(0x90, 1, 100, 120);
  piano.NoteEvent(0x92, 1, 100, 12);
  piano.NoteEvent(0xB0, 1, 100, 60);  // not a note message
  QImage lit = Shot(piano);
  EXPECT_EQ(Centre(lit, l.dot[108]), kBlue);
  EXPECT_EQ(Centre(lit, l.dot[36]), kBlue);
  EXPECT_EQ(Centre(lit, l.dot[60]), kWhite);
  piano.KeyboardNote(62, 90, true);
  EXPECT_EQ(Centre(Shot(piano), l.dot[62]), 0xFF0000u);
  piano.ClearKeys(false);
  EXPECT_FALSE(piano.Model().Lit(108));
  EXPECT_EQ(Shot(piano), bare);
}

// What the main window hands on (KeyboardNote): with ColourByEventNumber
// the note's track picks the colour, without it every note is blue; a note
// shifted beyond 0..127 is folded onto the board.
TEST_F(KeyboardsTest, SizeableKeyboardColoursByTheEventsNumberAndFoldsBeyond127) {
  struct Case {
    bool byNumber;
    int number, key, shownKey;
    uint32_t colour;
  } cases[] = {
      {true, 1, 62, 62, 0x000080u}, {true, 3, 62, 62, 0xFF00FFu}, {true, 12, 64, 64, 0x808000u},
      {true, 10, 64, 64, 0x000080u},  // number mod 10 is 0: entry 1
      {false, 3, 62, 62, kBlue},      {false, 1, 130, 118, kBlue}, {false, 1, -3, 33, kBlue},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.byNumber << " " << c.number << " " << c.key);
    Options.ColourByEventNumber = c.byNumber ? 1 : 0;
    TBigSizeablePiano piano;
    piano.show();
    piano.resize(1270, 100);
    piano.KeyboardNote(c.key, 90, false, c.number);
    EXPECT_EQ(Centre(Shot(piano), piano.Model().Layout().dot[size_t(c.shownKey)]), c.colour);
  }
  Options.ColourByEventNumber = 0;
}

// KeyMarkNamesMode writes the note names into the scale marks: none, the
// root only, the chord tones (the key's triad) or every scale tone.
TEST_F(KeyboardsTest, SizeableKeyboardWritesNoteNamesIntoItsScaleMarks) {
  auto inked = [](const QImage& img, const KeyRect& r) {
    int n = 0;
    for (int y = r.top + 3; y < r.bottom - 3; ++y)
      for (int x = r.left + 3; x < r.right - 3; ++x) {
        const QColor c = img.pixelColor(x, y);
        if (c.red() < 100 && c.green() < 100 && c.blue() < 100) ++n;
      }
    return n;
  };
  struct Case {
    int mode;
    bool c, d, e;  // named: C (the root), D (a scale tone), E (a chord tone)
  } cases[] = {{0, false, false, false}, {1, true, false, false}, {2, true, false, true}, {3, true, true, true}};
  Options.ShowScaleMarksOnKeys = 1;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.mode);
    Options.KeyMarkNamesMode = uint8_t(k.mode);
    TBigSizeablePiano piano;
    piano.show();
    piano.resize(1270, 160);
    piano.SetTonicPitchClass(0);
    const QImage img = Shot(piano);
    const SizeableLayout& l = piano.Model().Layout();
    EXPECT_EQ(inked(img, l.dot[60]) > 0, k.c);
    EXPECT_EQ(inked(img, l.dot[62]) > 0, k.d);
    EXPECT_EQ(inked(img, l.dot[64]) > 0, k.e);
    if (k.mode == 3) EXPECT_TRUE(SaveShot(&piano, "TBigSizeablePiano-note-names"));
  }
}

TEST_F(KeyboardsTest, SizeableKeyboardTooNarrowDrawsNothing) {
  TBigSizeablePiano piano;
  piano.show();
  for (int w : {1, 40, 80}) {
    piano.resize(w, 100);
    piano.NoteEvent(0x90, 1, 100, 60);
    QImage img = Shot(piano);
    EXPECT_EQ(CountColour(img, 0, 0, img.width(), img.height(), kBlack), img.width() * img.height()) << w;
  }
}

TEST_F(KeyboardsTest, SizeableKeyboardFromADamagedOptionsRecord) {
  // Bytes a damaged file may hold, clamped as after reading.
  std::vector<uint8_t> image = EncodeBinarySettings();
  std::fill(image.begin() + 8, image.end(), 0xFF);
  DecodeBinarySettings(std::span<const uint8_t>(image).subspan(8));
  ClampBinarySettings(0);
  TBigSizeablePiano piano;
  piano.show();
  piano.resize(1000, 90);
  const SizeableLayout& l = piano.Model().Layout();
  EXPECT_GT(l.keys, 0);
  EXPECT_LE(l.aboveLast, 128);
  piano.NoteEvent(0x90, 1, 100, l.lowest);
  EXPECT_TRUE(piano.Model().Lit(l.lowest));
  Options.ShowScaleMarksOnKeys = 1;
  Options.MarkOutOfScaleKeys = 1;
  piano.RelayoutKeyboard();
  piano.NoteEvent(0x90, 1, 100, l.lowest + 1);  // C#: outside C major
  EXPECT_EQ(piano.Model().Colour(l.lowest + 1), kOutOfScaleColour);
}

TEST_F(KeyboardsTest, SizeableKeyboardHeldButtonDefersRepaint) {
  TBigSizeablePiano piano;
  piano.resize(1270, 100);
  piano.show();
  QApplication::processEvents();
  struct Spy : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) ++paints;
      return false;
    }
  } spy;
  piano.installEventFilter(&spy);
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(100, 10), QPointF(100, 10), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(&piano, &press);
  piano.NoteEvent(0x90, 1, 100, 64);
  QApplication::processEvents();
  EXPECT_TRUE(piano.Model().Lit(64));  // lit, not yet repainted
  EXPECT_EQ(spy.paints, 0);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(100, 10), QPointF(100, 10), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(&piano, &release);
  QApplication::processEvents();
  EXPECT_GT(spy.paints, 0);
  EXPECT_EQ(Centre(Shot(piano), piano.Model().Layout().dot[64]), kBlue);
}
