// The font and playback layer over an offscreen canvas: metrics at every
// zoom, the missing music font, highlight, clearing after a reload,
// scrubbing and audition on the recording port, bounded tables.
#include <gtest/gtest.h>

#include <QImage>

#include "notation/ui/StaffWinObj2.h"
#include "platform/engine/RecordingPort.h"
#include "shared/MessageBox.h"
#include "song/Rounding.h"
#include "tests/song/SongTestSupport.h"

namespace {

TFontRequest ScreenRequest() {
  TFontRequest r;
  r.device = {kDeviceScreen, 96, 96, 1280, 1024, 0};
  r.screenHeight = 1024;
  r.windowHeight = 800;
  r.lineWidthAvailable = 1200;
  return r;
}

bool IsRed(QRgb c) { return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60; }
bool IsBlack(QRgb c) { return qRed(c) < 60 && qGreen(c) < 60 && qBlue(c) < 60; }

}  // namespace

TEST(NotationZoom, StepsRoundHalfToEvenAndSnapTo100) {
  const struct { int from; bool in; int to; } kSteps[] = {
      {100, true, 110}, {95, true, 100}, {110, false, 100}, {10, false, 10}, {11, false, 10},
      {1000, true, 1000}, {950, true, 1000}, {105, false, 95}, {90, true, 100}, {200, false, 182},
      {5, true, 10}, {5000, false, 1000}};
  for (const auto& s : kSteps) EXPECT_EQ(ZoomedFontPercent(s.from, s.in), s.to) << s.from << (s.in ? " in" : " out");
}

TEST(NotationFonts, MetricsAtEveryZoomKeepFourEqualSpaces) {
  RecordingMessageSink sink;
  TFontRequest r = ScreenRequest();
  for (int percent = 10; percent <= 1000; percent += percent < 200 ? 1 : 9) {
    SCOPED_TRACE(percent);
    r.screenFontPercent = percent;
    TNotationFonts f;
    ASSERT_TRUE(CreateNotationFonts(r, f));
    const TNotationMetrics& m = f.metrics;
    EXPECT_EQ((m.staffHeight - 5 * m.linePenWidth) % 4, 0);
    EXPECT_GE(m.linePenWidth, 1);
    if (m.staffHeight <= 61) {
      EXPECT_EQ(m.linePenWidth, 1);
    }
    EXPECT_DOUBLE_EQ(m.stepHeight, (m.staffHeight - 1) / 8.0);
    EXPECT_GE(m.noteAreaWidth, 1);  // at 1000 % the clef alone is wider than the line
    EXPECT_GT(m.lineTicks, 0);
    EXPECT_GE(m.headWidth, 1);
    EXPECT_EQ(m.halfHeadWidth, int(RoundEven(m.headWidth / 2.0L)));
    EXPECT_GT(m.lowerStaffTop, m.upperStaffTop);
    EXPECT_LE(std::abs(m.ledgerWidth - m.headWidth - 1 - 2 * m.ledgerOffset), 1);
  }
  EXPECT_TRUE(sink.boxes().empty());
  // The Noto staff is one em: at 100 % on a 1024-line screen, about Round(1024 / 14.7) = 70.
  r.screenFontPercent = 100;
  TNotationFonts f;
  ASSERT_TRUE(CreateNotationFonts(r, f));
  EXPECT_EQ(f.metrics.musicPixelSize, 70);
  EXPECT_NEAR(f.metrics.staffHeight, 70, 4);
  EXPECT_EQ(f.durationPens[0].color(), QColor(0, 255, 0));
  r.durLineColor = 1;
  ASSERT_TRUE(CreateNotationFonts(r, f));
  EXPECT_EQ(f.durationPens[0].color(), QColor(0, 0, 255));
  EXPECT_FALSE(f.title.has_value());
}

TEST(NotationFonts, WindowHeightsAndDevices) {
  TFontRequest r = ScreenRequest();
  const double full = MusicFontPixels(r);
  r.windowHeight = 0;  // being created or collapsed: measured as a full window
  EXPECT_EQ(MusicFontPixels(r), full);
  r.windowHeight = 384;  // 480 / 1024 x 384 = 180 < 360: half size
  EXPECT_EQ(MusicFontPixels(r), 35);
  r.guitarWindowHeight = 200;  // (200 x 0.87 + 384) / 384
  EXPECT_NEAR(MusicFontPixels(r), 35 * (200 * 0.87 + 384) / 384, 1e-9);
  r.screenHeight = 0;
  EXPECT_EQ(MusicFontPixels(r), full);

  TFontRequest printer = ScreenRequest();
  printer.printing = true;
  printer.device = {kDevicePrinter, 600, 600, 4800, 6600, 0};
  EXPECT_EQ(MusicFontPixels(printer), 189);  // Round(6600 / 35)
  TNotationFonts f;
  RecordingMessageSink sink;
  ASSERT_TRUE(CreateNotationFonts(printer, f));
  ASSERT_TRUE(f.title.has_value());
  EXPECT_EQ(f.title->pixelSize(), 225);  // 0.375 inch
  EXPECT_EQ(f.metrics.endMargin, 0);
  EXPECT_EQ(f.metrics.lineTicks, 4 * 4 * 480);

  TFontRequest preview = printer;
  preview.device = {kDevicePreview, 96, 96, 700, 960, 0};
  preview.notationZoom = 100;
  EXPECT_EQ(MusicFontPixels(preview), 200);  // 960 / 480 x 100

  // Japanese texts take the CJK face; the others stay in the text face.
  TFontRequest japanese = ScreenRequest();
  japanese.japanese = true;
  ASSERT_TRUE(CreateNotationFonts(japanese, f));
  EXPECT_EQ(f.lyric.family(), QStringLiteral("Noto Sans CJK JP"));
  EXPECT_EQ(f.chord.family(), QStringLiteral("Liberation Sans"));
  EXPECT_TRUE(sink.boxes().empty());
}

TEST(NotationFonts, AMissingMusicFontIsNamedWithItsPackage) {
  RecordingMessageSink sink;
  TFontRequest r = ScreenRequest();
  r.musicFamily = QStringLiteral("No Such Music Face");
  TNotationFonts f;
  EXPECT_FALSE(CreateNotationFonts(r, f));
  EXPECT_EQ(f.glyphs, nullptr);
  ASSERT_EQ(sink.boxes().size(), 1u);
  EXPECT_NE(sink.boxes()[0].text.find("fonts-noto-core"), std::string::npos);

  // The layer keeps the fonts it had when new ones cannot be made.
  TStaffHost host;
  host.fonts = ScreenRequest();
  StaffWinObj2 win(host);
  ASSERT_TRUE(win.CreateNotationFonts());
  const int staff = win.metrics().staffHeight;
  host.fonts.musicFamily = QStringLiteral("No Such Music Face");
  win.Zoom(true);
  EXPECT_EQ(host.fonts.screenFontPercent, 100);
  EXPECT_EQ(win.metrics().staffHeight, staff);
  ASSERT_NE(win.fonts().glyphs, nullptr);

  r = ScreenRequest();
  r.textFamily = QStringLiteral("No Such Text Face");
  EXPECT_FALSE(CreateNotationFonts(r, f));
  EXPECT_EQ(sink.boxes().back().text, "Top Number Font Could Not Be Created");
}

TEST(NotationFonts, ChordFlatsInTheSecondFace) {
  EXPECT_EQ(ChordTextForFace("Bbm7/Db", 2), QString::fromUtf8("B\u266Dm7/D\u266D"));
  EXPECT_EQ(ChordTextForFace("Bbm7/Db", 0), QStringLiteral("Bbm7/Db"));
  EXPECT_EQ(ChordTextForFace("Cdim", 2), QStringLiteral("Cdim"));   // no flat
  EXPECT_EQ(ChordTextForFace("Ebsus b9", 2), QString::fromUtf8("E\u266Dsus b9"));  // a tension's b stays
}

class StaffLayer : public SongModelTest {
protected:
  void SetUp() override {
    SongModelTest::SetUp();
    canvas = QImage(1200, 500, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    host.canvas = &canvas;
    host.output = &output;
    host.fonts = ScreenRequest();
    win = std::make_unique<StaffWinObj2>(host);
    ASSERT_TRUE(win->CreateNotationFonts());
  }
  // A page note cell for an event, its head at (x, y).
  EventHandle Show(NodeIndex n, int x, int y) {
    TPageNoteCell cell;
    cell.x = x;
    cell.y = y;
    cell.pitch = Node(n).Data1;
    cell.track = 1;
    cell.event = Events().HandleOf(n);
    EXPECT_TRUE(win->AddPageNote(cell));
    return cell.event;
  }
  QRgb HeadPixel(int x, int y) const { return canvas.pixel(x + win->metrics().headWidth / 2, y); }
  std::vector<std::string> Sent() const {
    std::vector<std::string> out;
    for (const RecordedMidi& m : port.Log()) out.push_back(m.Hex());
    return out;
  }
  // Scrubs to the x of a tick.
  void ScrubAt(int32_t tick) {
    const TNotationMetrics& m = win->metrics();
    win->ScrubTo(m.noteAreaLeft + int(RoundEven((long double)tick * m.noteAreaWidth / m.lineTicks)));
  }

  QImage canvas;
  RecordingPort port;
  PortNoteOutput output{port};
  TStaffHost host;
  std::unique_ptr<StaffWinObj2> win;
};

TEST_F(StaffLayer, PlayedNotesTurnRedAndBackToBlack) {
  const NodeIndex c = InsertEvent(1, 0x90, 60, 100, 0, 480, false);
  const NodeIndex e = InsertEvent(1, 0x90, 64, 100, 480, 480, false);
  const EventHandle hc = Show(c, 100, 200);
  win->StaffNote(1, false, hc);
  EXPECT_TRUE(IsRed(HeadPixel(100, 200)));
  EXPECT_EQ(win->HeldNote(1, 60), hc);
  EXPECT_EQ(win->PageNote(0).highlighted, 1);
  win->StaffNote(1, true, hc);
  EXPECT_TRUE(IsBlack(HeadPixel(100, 200)));
  EXPECT_EQ(win->HeldNote(1, 60), EventHandle{});
  EXPECT_EQ(win->PageNote(0).highlighted, 0);

  // Another track, or highlighting off: nothing.
  win->StaffNote(2, false, hc);
  host.highlightPlayedNotes = false;
  win->StaffNote(1, false, hc);
  EXPECT_TRUE(IsBlack(HeadPixel(100, 200)));
  host.highlightPlayedNotes = true;

  // A note not on the screen: only its held entry (a note-on keeps none).
  const EventHandle he = Events().HandleOf(e);
  win->StaffNote(1, false, he);
  EXPECT_EQ(win->HeldNote(1, 64), EventHandle{});
  win->StaffNote(1, false, hc);
  win->StaffNote(1, true, he);
  EXPECT_EQ(win->HeldNote(1, 60), hc);
  EXPECT_TRUE(port.Log().empty());  // the highlight sounds nothing
}

TEST_F(StaffLayer, ClearNotesAfterAReloadTouchesNothingFreed) {
  const NodeIndex c = InsertEvent(1, 0x90, 60, 100, 0, 480, false);
  const EventHandle hc = Show(c, 100, 200);
  win->StaffNote(1, false, hc);
  ASSERT_TRUE(IsRed(HeadPixel(100, 200)));
  // A new song: the old node is freed and its slot reused by another event.
  ResetSongModel();
  const NodeIndex again = InsertEvent(1, 0x90, 60, 100, 0, 480, false);
  ASSERT_FALSE(Events().IsLive(hc));
  const EventHandle fresh = Show(again, 300, 200);
  win->StaffNote(1, false, fresh);
  ASSERT_TRUE(IsRed(HeadPixel(300, 200)));
  // The stale note-off finds no cell and no event.
  win->StaffNote(1, true, hc);
  EXPECT_TRUE(IsRed(HeadPixel(300, 200)));
  win->ClearNotes();
  EXPECT_TRUE(IsBlack(HeadPixel(300, 200)));
  EXPECT_EQ(win->HeldNote(1, 60), EventHandle{});
  // The stale cell was not redrawn: its pixels are as they were.
  EXPECT_TRUE(IsRed(HeadPixel(100, 200)));
  win->Refresh();
  EXPECT_EQ(win->HeldNote(1, 60), EventHandle{});
}

TEST_F(StaffLayer, ScrubbingSoundsEachNoteOnceAndSilencesItOnLeaving) {
  InsertEvent(1, 0x91, 60, 90, 0, 960, false);
  const NodeIndex e = InsertEvent(1, 0x91, 64, 80, 480, 480, false);
  InsertEvent(1, 0x91, 67, 70, 960, 480, false);
  InsertEvent(1, 0xB1, 7, 100, 600, 0, false);  // not a note
  InsertEvent(1, 0x91, 72, 0, 700, 100, false);  // velocity 0: not a note-on
  Show(e, 400, 200);
  for (int32_t tick : {0, 100, 240, 500, 600, 700, 1000, 1200, 1500, 2000}) {
    ScrubAt(tick);
    EXPECT_NEAR(host.playPosition, tick, win->metrics().lineTicks / win->metrics().noteAreaWidth + 1);
    if (tick == 600) {
      EXPECT_TRUE(IsRed(HeadPixel(400, 200)));
    }
  }
  EXPECT_TRUE(IsBlack(HeadPixel(400, 200)));
  EXPECT_EQ(Sent(), (std::vector<std::string>{"91 3C 5A", "91 40 50", "91 3C 00", "91 40 00", "91 43 46",
                                              "91 43 00"}));
  // Back into a note: it sounds again, once.
  port.Clear();
  ScrubAt(100);
  ScrubAt(110);
  EXPECT_EQ(Sent(), (std::vector<std::string>{"91 3C 5A"}));
  // Not while playing, nor with scrubbing off.
  port.Clear();
  host.playing = true;
  ScrubAt(1000);
  host.playing = false;
  host.scrubbingEnabled = false;
  ScrubAt(1000);
  EXPECT_TRUE(port.Log().empty());
  // A reload under the cursor: clearing silences the key on its channel,
  // without reading the freed event.
  host.scrubbingEnabled = true;
  ResetSongModel();
  win->Audition(0);  // an empty track: nothing
  EXPECT_TRUE(port.Log().empty());
  win->ClearNotes();
  EXPECT_EQ(Sent(), (std::vector<std::string>{"91 3C 00"}));
  EXPECT_EQ(win->PitchCursor(60), EventHandle{});
}

TEST_F(StaffLayer, ScrubTicksAcrossTheNoteArea) {
  const TNotationMetrics& m = win->metrics();
  host.screenFirstTick = 1920;
  EXPECT_EQ(win->ScrubTick(m.noteAreaLeft), 1920);
  EXPECT_EQ(win->ScrubTick(0), 1920);  // left of the area
  EXPECT_EQ(win->ScrubTick(m.noteAreaLeft + m.noteAreaWidth), 1920 + m.lineTicks);
  // Zoomed to the end: the note area keeps a pixel and the ticks stay finite.
  for (int i = 0; i < 40; ++i) win->Zoom(true);
  EXPECT_EQ(host.fonts.screenFontPercent, 1000);
  host.fonts.lineWidthAvailable = 300;
  win->Refresh();
  win->Resize(300, 0);  // narrow, and a window 0 pixels high
  EXPECT_GE(win->metrics().noteAreaWidth, 1);
  EXPECT_EQ(host.fonts.windowHeight, 800);
  EXPECT_GE(win->ScrubTick(5000), 1920);
  for (int i = 0; i < 60; ++i) win->Zoom(false);
  EXPECT_EQ(host.fonts.screenFontPercent, 10);
  EXPECT_GE(win->metrics().staffHeight, 5);
}

TEST_F(StaffLayer, TablesAreBounded) {
  const NodeIndex c = InsertEvent(1, 0x90, 60, 100, 0, 480, false);
  TPageNoteCell cell;
  cell.event = Events().HandleOf(c);
  int accepted = 0;
  for (int i = 0; i < kPageNoteCapacity + 250; ++i) {
    cell.x = i;
    accepted += win->AddPageNote(cell);
  }
  EXPECT_EQ(accepted, kPageNoteCapacity);
  EXPECT_EQ(win->PageNoteCount(), kPageNoteCapacity);
  EXPECT_EQ(win->PageNote(kPageNoteCapacity - 1).x, kPageNoteCapacity - 1);
  EXPECT_EQ(win->PageNote(kPageNoteCapacity + 5).x, kPageNoteCapacity - 1);  // cut, not read past
  int lines = 0;
  for (int i = 0; i < kGridLineCapacity + 10; ++i) lines += win->AddGridLine(1, {i, i});
  EXPECT_EQ(lines, kGridLineCapacity);
  EXPECT_EQ(win->GridLineCount(0), 0);
  EXPECT_EQ(win->HeldNote(0, 60), EventHandle{});
  EXPECT_EQ(win->HeldNote(49, 60), EventHandle{});
  EXPECT_EQ(win->HeldNote(1, 128), EventHandle{});
  win->StaffNote(49, false, cell.event);  // out of range: ignored
  win->ClearPage();
  EXPECT_EQ(win->PageNoteCount(), 0);
}

TEST_F(StaffLayer, TimeSignaturesFillTheStaff) {
  const TNotationMetrics& m = win->metrics();
  const int top = 100, x = 50;
  for (auto [numerator, width] : {std::pair{4, 1}, {12, 2}}) {
    SCOPED_TRACE(numerator);
    canvas.fill(Qt::white);
    QPainter p(&canvas);
    win->DrawTimeSignature(p, top, 8, numerator, x);
    p.end();
    int inkTop = canvas.height(), inkBottom = -1, inkLeft = canvas.width(), inkRight = -1;
    for (int yy = 0; yy < canvas.height(); ++yy)
      for (int xx = 0; xx < canvas.width(); ++xx)
        if (qGray(canvas.pixel(xx, yy)) < 128) {
          inkTop = std::min(inkTop, yy);
          inkBottom = std::max(inkBottom, yy);
          inkLeft = std::min(inkLeft, xx);
          inkRight = std::max(inkRight, xx);
        }
    EXPECT_NEAR(inkTop, top, 3);
    EXPECT_NEAR(inkBottom, top + m.staffHeight, 3);
    // One digit from x; two digits centred half a digit further left.
    EXPECT_NEAR(inkLeft, width == 1 ? x : x - m.digitWidth / 2, m.digitWidth / 4 + 2);
    EXPECT_LE(inkRight - inkLeft, width * m.digitWidth + 2);
  }
}

TEST(NotationScale, ANarrowWindowKeepsTheEndMargin) {
  TNotationMetrics m;
  m.lineWidth = 1000;
  m.noteAreaLeft = 100;
  m.halfHeadWidth = 10;
  m.lineTicks = 16 * 480;
  // Wide enough for the whole line: no margin, the line's ticks over the note area.
  ComputeHorizontalScale(m, 1200, 480, false);
  EXPECT_EQ(m.endMargin, 0);
  EXPECT_EQ(m.noteAreaWidth, 900);
  EXPECT_EQ(m.screenTickSpan, m.lineTicks);
  EXPECT_EQ(m.visibleTicks, m.lineTicks);
  EXPECT_EQ(m.visibleQuarters, 16);
  EXPECT_EQ(m.lineScrollTicks, m.lineTicks);
  // Half the line shown: the margin stays, the span reaches into it.
  ComputeHorizontalScale(m, 545, 480, false);
  EXPECT_EQ(m.endMargin, 10);
  EXPECT_EQ(m.noteAreaWidth, 890);
  EXPECT_EQ(m.screenTickSpan, int(RoundEven(900.0L / 890 * m.lineTicks)));
  EXPECT_EQ(m.visibleTicks, int(RoundEven(435.0L / 890 * m.lineTicks)));
  EXPECT_EQ(m.visibleQuarters, m.visibleTicks / 480);
  EXPECT_EQ(m.lineScrollTicks, m.screenTickSpan + m.visibleTicks - m.lineTicks);
  // No width at all: still a quarter visible, nothing divided by zero.
  m.lineWidth = 50;
  ComputeHorizontalScale(m, 0, 480, false);
  EXPECT_GE(m.noteAreaWidth, 1);
  EXPECT_EQ(m.visibleTicks, 480);
  EXPECT_EQ(m.visibleQuarters, 1);
}
