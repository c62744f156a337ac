// The notation window as the user drives it: a song in the model, the real
// widget (offscreen), following playback, the tool strip, keys and mouse,
// printing to PDF, and the inputs that must give a clear message and lose
// nothing.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QDir>
#include <QTimer>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "notation/ui/TStaffWindow.h"
#include "platform/ui/StopRequest.h"
#include "shared/EntryChecks.h"
#include "shared/MessageBox.h"
#include "shared/SettingsBinary.h"
#include "shared/SettingsKeys.h"
#include "shared/StringTable.h"
#include "shared/ui/PrinterChoice.h"
#include "shared/ui/TMSGCANCEL.h"
#include "tests/shared/ui/QtTestSupport.h"
#include "tests/support/SmallDisk.h"
#include "tests/song/SongTestSupport.h"

namespace {

class StaffWindowTest : public SongModelTest {
protected:
  void SetUp() override {
    SongModelTest::SetUp();
    EnsureSongMaps();
    UserSettings.QuarterNotesPerScreen = 8;
    UserSettings.OptionsBarsPerLine = 2;
    UserSettings.ScrollAheadEnabled = 1;
    UserSettings.ScrollAheadTriggerAt = 70;
    UserSettings.ScrollAheadAmount = 50;
    // The zoom is stored in the options: each test starts from the same.
    savedOptions = Options;
    previous = SetMessageSink([this](WindowHandle, const std::string& text, const std::string&, unsigned) {
      messages.push_back(text);
      return IDOK;
    });
  }
  void TearDown() override {
    win.reset();
    ResetPrinterChoice();
    SetMessageSink(previous);
    Options = savedOptions;
    SongModelTest::TearDown();
  }
  TOptions savedOptions;
  // Bars of sixteenths over two staves.
  void Sixteenths(int bars) {
    for (int i = 0; i < bars * 16; ++i) {
      InsertEvent(1, 0x90, uint8_t(72 + (i % 5)), 90, i * 120, 110, false);
      if (i % 4 == 0) InsertEvent(1, 0x90, uint8_t(48 + (i % 7)), 80, i * 120, 470, false);
    }
  }
  void Open(int w = 1000, int h = 480) {
    win = std::make_unique<TStaffWindow>();
    TStaffWindow::THooks hooks;
    hooks.playing = [this] { return playing; };
    hooks.position = [this] { return position; };
    hooks.moveTo = [this](int32_t t) { moved.push_back(t); };
    hooks.toMain = [this](uint32_t msg, uintptr_t wp) { sent.emplace_back(msg, wp); };
    hooks.passKey = [this](QKeyEvent*) { ++keysPassed; };
    hooks.tabPositions = tabPositions;
    hooks.barNumberOffset = [this] { return songBarOffset; };
    win->SetHooks(hooks);
    win->resize(w, h);
    win->show();
    ASSERT_TRUE(win->SetUp());
  }
  bool Printed(const QString& file) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    return win->PrintNotation(printer);
  }

  MessageSink previous;
  std::vector<std::string> messages;
  std::vector<int32_t> moved;
  std::vector<std::pair<uint32_t, uintptr_t>> sent;
  int keysPassed = 0;
  bool playing = false;
  int32_t position = 0;
  int songBarOffset = 0;
  TTabPositions tabPositions;
  std::unique_ptr<TStaffWindow> win;
};

}  // namespace

TEST_F(StaffWindowTest, TheFirstScreenDrawsTheTracksNotes) {
  Sixteenths(4);
  Open();
  EXPECT_EQ(win->Line().ScreenFirstTick, 0);
  EXPECT_GT(win->Layer().PageNoteCount(), 20);
  EXPECT_FALSE(win->Backing().isNull());
  // Every recorded head lies inside the window.
  for (int i = 0; i < win->Layer().PageNoteCount(); ++i) {
    const TPageNoteCell& c = win->Layer().PageNote(i);
    EXPECT_GE(c.x, 0);
    EXPECT_LT(c.x, win->width());
    EXPECT_GT(c.y, 35);
  }
  // Both staves get notes.
  std::set<int> staves;
  for (int i = 0; i < win->Layer().PageNoteCount(); ++i) staves.insert(win->Layer().PageNote(i).upperStaff);
  EXPECT_EQ(staves.size(), 2u);
}

TEST_F(StaffWindowTest, TheCursorMovesByItsStripAndPagesTurn) {
  Sixteenths(8);
  Open();
  playing = true;
  const int renders = win->FullRenders();
  win->FollowPlayback(240, true);
  const int x1 = win->CursorX();
  EXPECT_GT(x1, win->Geometry().NoteAreaLeft);
  win->FollowPlayback(480, true);
  const int x2 = win->CursorX();
  EXPECT_GT(x2, x1);
  EXPECT_EQ(win->FullRenders(), renders);
  // Only the two strips of the band are repainted.
  EXPECT_EQ(win->LastUpdateRect(), win->CursorStrip(x1) | win->CursorStrip(x2));
  EXPECT_LE(win->LastUpdateRect().height(), 35);
  // Past the line: the page turns to the line that holds the position.
  const int32_t lineEnd = win->Line().ScreenFirstTick + win->Line().LineTicks;
  win->FollowPlayback(lineEnd + 10, true);
  EXPECT_EQ(win->Line().ScreenFirstTick, lineEnd);
  EXPECT_EQ(win->FullRenders(), renders + 1);
  // Back before the screen: the page turns back to the bar that holds it.
  win->FollowPlayback(100, true);
  EXPECT_EQ(win->Line().ScreenFirstTick, 0);
}

TEST_F(StaffWindowTest, ScrollAheadDrawsTheNextLinesLeftPartIntoTheBackingImage) {
  Sixteenths(8);
  Open();
  playing = true;
  const QImage before = win->Backing().copy();
  const int32_t lineTicks = win->Line().LineTicks;
  const int renders = win->FullRenders();
  win->FollowPlayback(lineTicks * 3 / 4, true);
  EXPECT_EQ(win->FullRenders(), renders);
  const QImage after = win->Backing();
  const int left = win->Geometry().NoteAreaLeft + 5;
  const int split = win->Geometry().NoteAreaLeft + win->Geometry().NoteAreaWidth / 2;
  int changedLeft = 0, changedRight = 0;
  for (int y = 40; y < win->height() - 20; ++y) {
    for (int x = left; x < split - 2; ++x) changedLeft += before.pixel(x, y) != after.pixel(x, y);
    for (int x = split + 3; x < win->width() - 10; ++x) changedRight += before.pixel(x, y) != after.pixel(x, y);
  }
  EXPECT_GT(changedLeft, 50);
  EXPECT_EQ(changedRight, 0);
  EXPECT_EQ(win->Line().ScreenFirstTick, 0);  // still the current line
  // Left of the notes the part ahead looks as the next line will: the first
  // line's time signature does not stay in front of the next line's bars.
  const QRect clefArea(0, 40, win->Geometry().NoteAreaLeft - win->Layer().metrics().headWidth - 1, win->height() - 60);
  const QImage ahead = after.copy(clefArea);
  win->FollowPlayback(lineTicks + 10, true);
  ASSERT_EQ(win->Line().ScreenFirstTick, lineTicks);
  EXPECT_TRUE(win->Backing().copy(clefArea) == ahead);
}

TEST_F(StaffWindowTest, ToolStripTagsAreUniqueAndTheButtonsSend) {
  Open();
  std::set<int> tags;
  int count = 0;
  for (QWidget* w : win->findChildren<QWidget*>()) {
    if (!w->property("tag").isValid()) continue;
    ++count;
    tags.insert(w->property("tag").toInt());
  }
  EXPECT_EQ(int(tags.size()), count);
  EXPECT_EQ(count, 11);
  QTest::mouseClick(static_cast<QPushButton*>(win->Tool(kToolStepForward)), Qt::LeftButton);
  QTest::mouseClick(static_cast<QPushButton*>(win->Tool(kToolChordBack)), Qt::LeftButton);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].first, WM_STEP_FORWARD);
  EXPECT_EQ(sent[1], std::make_pair(WM_CHORD_BACK, uintptr_t(1)));
  // Zoom in makes the staff taller.
  const int before = win->Layer().metrics().staffHeight;
  QTest::mouseClick(static_cast<QPushButton*>(win->Tool(kToolZoomIn)), Qt::LeftButton);
  EXPECT_GT(win->Layer().metrics().staffHeight, before);
}

TEST_F(StaffWindowTest, PageKeysScrollOnlyWhenStoppedAndEveryKeyReachesTheMainWindow) {
  Sixteenths(8);
  Open();
  QTest::keyClick(win.get(), Qt::Key_PageDown);
  EXPECT_GT(win->Line().ScrollQuarter, 0);
  const int q = win->Line().ScrollQuarter;
  playing = true;
  QTest::keyClick(win.get(), Qt::Key_PageDown);
  EXPECT_EQ(win->Line().ScrollQuarter, q);
  EXPECT_EQ(keysPassed, 2);
  playing = false;
  QTest::keyClick(win.get(), Qt::Key_PageUp);
  EXPECT_EQ(win->Line().ScrollQuarter, 0);
  QTest::keyClick(win.get(), Qt::Key_0, Qt::KeypadModifier);
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back().first, WM_CHORD_BACK);
}

TEST_F(StaffWindowTest, TheMouseShowsThePitchAndMovesThePlayPosition) {
  Sixteenths(2);
  Open();
  const TNotationMetrics& m = win->Layer().metrics();
  // The treble staff's bottom line is E4 (64).
  const int upperTop = m.upperStaffTop - int(std::lround(m.stepHeight * 11)) + 35;
  std::string name;
  EXPECT_EQ(win->PitchUnderY(upperTop + m.staffHeight - 1, &name), 64);
  EXPECT_EQ(win->PitchUnderY(upperTop, nullptr), 77);  // F5, the top line
  const int x = win->Geometry().NoteAreaLeft + win->Geometry().NoteAreaWidth / 2;
  QTest::mousePress(win.get(), Qt::LeftButton, {}, QPoint(x, 200));
  QTest::mouseRelease(win.get(), Qt::LeftButton, {}, QPoint(x, 200));
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_NEAR(moved[0], win->Line().LineTicks / 2, 10);
  // The drag cursors are our own pixmaps.
  EXPECT_FALSE(TStaffWindow::DragCursor().pixmap().isNull());
  EXPECT_FALSE(TStaffWindow::NoDropCursor().pixmap().isNull());
  EXPECT_FALSE(TStaffWindow::ScrubCursor().pixmap().isNull());
}

// The pitch panel read as the mouse goes down from above the treble staff to
// below the bass staff: the pitch never goes up again (not in the gap
// between the staves either), and it passes middle C there.
TEST_F(StaffWindowTest, ThePitchPanelFallsAsTheMouseGoesDown) {
  Sixteenths(1);
  Open();
  QLabel* panel = nullptr;
  for (QLabel* l : win->findChildren<QLabel*>())
    if (l->geometry().topLeft() == QPoint(158, 2)) panel = l;
  ASSERT_TRUE(panel);
  const TNotationMetrics& m = win->Layer().metrics();
  const int upperTop = m.upperStaffTop - int(std::lround(m.stepHeight * 11)) + 35;
  const int x = win->Geometry().NoteAreaLeft + 7;
  int last = 128, seen = 0;
  bool middleC = false;
  for (int y = upperTop - 10; y < win->height() - 30; ++y) {
    QTest::mouseMove(win.get(), QPoint(x, y));
    std::string text = panel->text().toStdString();
    if (text.empty()) continue;
    const int pitch = ParseNoteName(text);
    ASSERT_GE(pitch, 0) << panel->text().toStdString();
    EXPECT_LE(pitch, last) << "at y " << y;
    middleC = middleC || pitch == 60;
    last = pitch;
    ++seen;
  }
  EXPECT_GT(seen, 50);
  EXPECT_TRUE(middleC);
  EXPECT_LT(last, 43) << "below the bass staff";
}

TEST_F(StaffWindowTest, PrintsPageByPageToPdf) {
  Sixteenths(40);
  ::SongTitle = "Window Test Tune";
  ::SongCopyright = "Copyright Keyfolio Tests";
  Open();
  QTemporaryDir dir;
  const QString file = dir.filePath("out.pdf");
  ASSERT_TRUE(Printed(file));
  // Four bars of these sixteenths and their signs are too full for a line:
  // twenty lines of two bars, of two staves at ten staves a page: four under
  // the title, five, five, five, one.
  EXPECT_EQ(win->PrintedPages(), 5);
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_TRUE(f.readAll().startsWith("%PDF"));
  EXPECT_TRUE(messages.empty());
  // What poppler reads back: the page count, the title, "Page 2", the copyright.
  QProcess info;
  info.start("pdfinfo", {file});
  ASSERT_TRUE(info.waitForFinished(20000));
  const QString infoText = QString::fromUtf8(info.readAllStandardOutput());
  EXPECT_TRUE(infoText.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\b").arg(win->PrintedPages()))))
      << infoText.toStdString();
  QProcess text;
  text.start("pdftotext", {"-layout", file, "-"});
  ASSERT_TRUE(text.waitForFinished(20000));
  const QString all = QString::fromUtf8(text.readAllStandardOutput());
  EXPECT_TRUE(all.contains("Window Test Tune"));
  EXPECT_TRUE(all.contains("Window Test Tune - Page 2"));
  EXPECT_TRUE(all.contains("Copyright Keyfolio Tests"));
  EXPECT_EQ(all.count("Copyright Keyfolio Tests"), 1);
}

// Over an existing file: a stop asked for by a signal (or Cancel) during the
// job ends it at the next page and leaves the old file as it was; a whole job
// replaces it, and no temporary file stays beside it.
TEST_F(StaffWindowTest, AnInterruptedPrintKeepsTheOldFile) {
  Sixteenths(40);
  Open();
  QTemporaryDir dir;
  const QString file = dir.filePath("print.pdf");
  auto write = [&](const QByteArray& bytes) {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
  };
  auto read = [&] {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  };
  write("the old file");
  QTimer::singleShot(0, [] { RequestStop(); });  // arrives in the first page's message dispatch
  EXPECT_FALSE(Printed(file));
  ResetStopRequest();
  EXPECT_EQ(win->PrintedPages(), 1);
  EXPECT_EQ(read(), QByteArray("the old file"));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
  ASSERT_TRUE(Printed(file));
  EXPECT_EQ(win->PrintedPages(), 5);
  EXPECT_TRUE(read().startsWith("%PDF"));
  EXPECT_TRUE(read().trimmed().endsWith("%%EOF"));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

// The cancel box names the file printed to, not the temporary file the job
// writes first. While the job runs it counts as busy, so that a SIGTERM
// waits for it to end (and keep or discard its file) before closing.
TEST_F(StaffWindowTest, TheCancelBoxNamesTheFilePrintedTo) {
  Sixteenths(8);
  Open();
  QTemporaryDir dir;
  const QString file = dir.filePath("named.pdf");
  QString text;
  int busy = -1;
  QTimer::singleShot(0, [&] {
    busy = BusyJobCount();
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<TMSGCANCEL*>(w))
        for (QLabel* label : w->findChildren<QLabel*>()) text += label->text();
  });
  ASSERT_TRUE(Printed(file));
  EXPECT_TRUE(text.contains("on the named.pdf")) << text.toStdString();
  EXPECT_GT(busy, 0);
  EXPECT_EQ(BusyJobCount(), 0) << "not busy after the job";
}

namespace {
QString PdfText(const QString& file, const QStringList& options = {}) {
  QProcess text;
  text.start("pdftotext", options + QStringList{file, "-"});
  text.waitForFinished(60000);
  return QString::fromUtf8(text.readAllStandardOutput());
}
int PdfPages(const QString& file) {
  QProcess info;
  info.start("pdfinfo", {file});
  info.waitForFinished(20000);
  const QRegularExpressionMatch m =
      QRegularExpression("Pages:\\s+(\\d+)").match(QString::fromUtf8(info.readAllStandardOutput()));
  return m.hasMatch() ? m.captured(1).toInt() : -1;
}
}  // namespace

// Print as the tool strip and File > Print give it: the print options with
// their defaults (two bars a line, Thru at the song's last bar past the
// default 1000), then the chosen printer: a 1,100-bar song prints whole.
TEST_F(StaffWindowTest, PrintWithOptionsPrintsALongSongWhole) {
  for (int i = 0; i < 1100 * 4; ++i) InsertEvent(1, 0x90, uint8_t(60 + (i % 8)), 90, i * 480, 470, false);
  Open();
  QTemporaryDir dir;
  const QString file = dir.filePath("long.pdf");
  SetAutomaticPrintFile(file.toStdString());
  ASSERT_TRUE(win->PrintWithOptions());
  EXPECT_EQ(win->PrintOptions().barsPerLine, 2);
  const int pages = PdfPages(file);
  ASSERT_EQ(pages, win->PrintedPages());
  const QString last = PdfText(file, {"-f", QString::number(pages), "-l", QString::number(pages)});
  // The last line starts at bar 1099 (two bars a line from bar 1).
  EXPECT_TRUE(last.contains(QRegularExpression("\\b1099\\b"))) << last.toStdString();
  EXPECT_TRUE(messages.empty());
}

// A print to a file on a full disk (a real small tmpfs): the old PDF stays
// byte for byte, the user is told which file and why; the next print of the
// run writes a whole PDF.
TEST_F(StaffWindowTest, AFullDiskKeepsTheOldFileAndTheNextPrintIsWhole) {
  Sixteenths(40);
  Open();
  QTemporaryDir dir;
  const QString old = dir.filePath("long.pdf");
  SetAutomaticPrintFile(old.toStdString());
  ASSERT_TRUE(win->PrintWithOptions());
  QFile oldFile(old);
  ASSERT_TRUE(oldFile.open(QIODevice::ReadOnly));
  const QByteArray bytes = oldFile.readAll();
  ASSERT_GT(bytes.size(), 16 * 1024);
  const QString full = dir.filePath("full");
  // Room for the old file and a little more.
  SmallDisk disk(full.toStdString(), int(bytes.size() / 1024) + 64);
  if (!disk.Mounted()) GTEST_SKIP() << "this system lets no test mount a small disk (CI runs as root)";
  for (int room : {0, 8 * 1024}) {
    SCOPED_TRACE(room);
    const QString target = full + "/long.pdf";
    QFile::remove(target);
    QFile::remove(full + "/filler");
    ASSERT_TRUE(QFile::copy(old, target)) << bytes.size() << " bytes";
    disk.Fill(size_t(room));
    messages.clear();
    SetAutomaticPrintFile(target.toStdString());
    EXPECT_FALSE(win->PrintWithOptions());
    QFile kept(target);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_TRUE(kept.readAll() == bytes) << "the old file is byte-identical";
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(LoadStringById(kStrPrintFileNotWritten) + target.toStdString()), std::string::npos)
        << messages[0];
    EXPECT_NE(messages[0].find(std::strerror(ENOSPC)), std::string::npos) << messages[0];
    EXPECT_EQ(QDir(full).entryList({".long-*"}, QDir::Files | QDir::Hidden).size(), 0) << "no temporary file left";
    const QString after = dir.filePath(QString("after%1.pdf").arg(room));
    SetAutomaticPrintFile(after.toStdString());
    ASSERT_TRUE(win->PrintWithOptions());
    EXPECT_EQ(PdfPages(after), win->PrintedPages());
    EXPECT_TRUE(PdfText(after).contains("Page 2"));
  }
}

TEST_F(StaffWindowTest, PrintingIsRefusedWithAMessage) {
  QTemporaryDir dir;
  // A track without notes.
  Open();
  EXPECT_FALSE(Printed(dir.filePath("a.pdf")));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], LoadStringById(469));
  // While playing.
  Sixteenths(4);
  win->Refresh();
  playing = true;
  EXPECT_FALSE(Printed(dir.filePath("b.pdf")));
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1], LoadStringById(468));
  // From a bar after the last: nothing, and it says so.
  playing = false;
  PrintFromBar = 500;
  EXPECT_FALSE(Printed(dir.filePath("c.pdf")));
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[2], LoadStringById(9871));
  EXPECT_EQ(win->PrintedPages(), 0);
  EXPECT_FALSE(QFile::exists(dir.filePath("c.pdf")));
  PrintFromBar = 1;
}

// The tool strip's Print says why it cannot print before any dialog opens:
// while a song plays, and for a track without notes.
TEST_F(StaffWindowTest, PrintRefusesBeforeThePrintOptionsDialog) {
  Open();  // no notes yet
  DialogWatcher dialogs;
  const auto print = [&] {
    messages.clear();
    static_cast<QPushButton*>(win->Tool(kToolPrint))->click();
    QTest::qWait(30);
  };
  print();
  EXPECT_EQ(messages, std::vector<std::string>{LoadStringById(469)});
  Sixteenths(4);
  win->Refresh();
  playing = true;
  print();
  EXPECT_EQ(messages, std::vector<std::string>{LoadStringById(468)});
  EXPECT_EQ(dialogs.Seen(), "");
  // Stopped, with notes: the print options open.
  playing = false;
  print();
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(dialogs.Seen(), "TPrintOptions");
}

TEST_F(StaffWindowTest, BadInputStaysInItsTables) {
  // More heads than the page's table holds on one screen: every sixteenth of
  // the line's four bars a chord of nine notes on each staff (as many as a
  // column keeps; pitches 0 and 127 among them), 1152 heads, each sent twice.
  UserSettings.OptionsBarsPerLine = 4;
  for (int i = 0; i < 64; ++i)
    for (int k = 0; k < 9; ++k)
      for (int twice = 0; twice < 2; ++twice) {
        InsertEvent(1, 0x90, uint8_t(k ? 120 - k : 127), 90, i * 120, 100, false);
        InsertEvent(1, 0x90, uint8_t(k ? 7 + k : 0), 90, i * 120, 100, false);
      }
  Open();
  ASSERT_EQ(win->Line().LineTicks, 4 * 1920);
  EXPECT_EQ(win->Layer().PageNoteCount(), kPageNoteCapacity);
  for (int i = 0; i < win->Layer().PageNoteCount(); ++i) {
    const TPageNoteCell& c = win->Layer().PageNote(i);
    ASSERT_TRUE(c.pitch <= 15 || c.pitch >= 112) << int(c.pitch);
    ASSERT_GE(c.x, 0);
    ASSERT_LT(c.x, win->width());
  }
}

// A bar in another meter between 4/4 bars, on the window the user sees: in
// 2/2 and 6/8 (whole quarters) the engine spells its notes; in 3/8 they show
// as the grid view draws them, heads with blue duration lines. Never empty.
TEST_F(StaffWindowTest, ABarInAnotherMeterShowsItsNotes) {
  struct Meter {
    uint8_t numerator, denominator;
    bool spelled;
  };
  for (const Meter meter : {Meter{2, 2, true}, Meter{6, 8, true}, Meter{3, 8, false}}) {
    SCOPED_TRACE(std::to_string(meter.numerator) + "/" + std::to_string(meter.denominator));
    ResetSongModel();
    EnsureSongMaps();
    const int32_t oddStart = 1920, oddTicks = meter.numerator * 1920 / meter.denominator;
    TMeterNode* odd = new TMeterNode{};
    odd->bar = 2;
    odd->tick = oddStart;
    odd->numerator = meter.numerator;
    odd->denominator = meter.denominator;
    TMeterNode* four = new TMeterNode{};
    four->bar = 3;
    four->tick = oddStart + oddTicks;
    MeterFirst->next = odd;
    odd->previous = MeterFirst;
    odd->next = four;
    four->previous = odd;
    MeterLast = four;
    for (int i = 0; i < 16; ++i) InsertEvent(1, 0x90, uint8_t(72 + i % 3), 90, i * 240, 220, false);  // eighths
    UserSettings.OptionsBarsPerLine = 3;
    position = oddStart;
    Open(1200);
    const TLineGeometry& g = win->Geometry();
    const int32_t first = win->Line().ScreenFirstTick;
    ASSERT_LE(first, oddStart);
    ASSERT_GE(first + win->Line().LineTicks, oddStart + oddTicks);
    const auto xOf = [&](int32_t t) {
      return g.NoteAreaLeft + int(int64_t(t - first) * g.NoteAreaWidth / win->Line().LineTicks);
    };
    const int left = xOf(oddStart), right = xOf(oddStart + oddTicks) - 10;
    int inside = 0;
    for (int i = 0; i < win->Layer().PageNoteCount(); ++i) {
      const int x = win->Layer().PageNote(i).x;
      if (x > left && x < right) ++inside;
    }
    EXPECT_EQ(inside, oddTicks / 240) << "every eighth of the bar";
    int blue = 0;
    const QImage shot = win->Backing();
    for (int y = 0; y < shot.height(); ++y)
      for (int x = left; x < right; ++x)
        // The duration lines' colour: green, or blue when chosen.
        if (const QColor c = shot.pixelColor(x, y);
            c.red() < 60 && ((c.blue() > 200 && c.green() < 60) || (c.green() > 200 && c.blue() < 60)))
          ++blue;
    if (meter.spelled) EXPECT_EQ(blue, 0);
    else EXPECT_GT(blue, 10);
    win.reset();
    position = 0;
  }
}

// A tune that changes key: each line is written in the key in force at its
// start, not in the file's last key (which the reader leaves in
// KeySignature): F is E sharp under seven sharps, B is C flat under seven
// flats, and the room left of the notes fits the widest signature.
// Drawn ahead into a line in a new key (the key changed inside the line
// before), the part ahead brings its key signature with it; in the same key
// the clef and key area is left alone.
TEST_F(StaffWindowTest, ADrawAheadIntoANewKeyBringsItsSignature) {
  Sixteenths(8);
  for (const int nextKey : {-7, 0}) {
    SCOPED_TRACE(nextKey);
    // The second line (no time signature) changes key in its second bar.
    KeyChanges = {{0, 0}, {3 * 1920, int8_t(nextKey)}, {4 * 1920, int8_t(nextKey)}};
    position = 2 * 1920;
    Open();
    playing = true;
    const int32_t lineTicks = win->Line().LineTicks;
    ASSERT_EQ(win->Line().ScreenFirstTick, 2 * 1920);
    ASSERT_EQ(lineTicks, 2 * 1920) << "a new key stands inside the line";
    const QImage before = win->Backing().copy();
    win->FollowPlayback(2 * 1920 + lineTicks * 3 / 4, true);
    ASSERT_EQ(win->Line().ScreenFirstTick, 2 * 1920) << "not turned yet";
    const QImage after = win->Backing();
    int changed = 0;
    for (int y = 40; y < win->height() - 20; ++y)
      for (int x = 0; x < win->Geometry().NoteAreaLeft - win->Layer().metrics().headWidth - 1; ++x)
        changed += before.pixel(x, y) != after.pixel(x, y);
    if (nextKey != 0) EXPECT_GT(changed, 50);
    else EXPECT_EQ(changed, 0);
  }
  KeyChanges.clear();
  position = 0;
}

// A key change inside a line gives its bar the signs' room and moves the
// bar's notes right: the play cursor goes with them, over each head as it
// sounds, on the line first shown and on the line a page turn brings.
TEST_F(StaffWindowTest, TheCursorStandsOverEachHeadPastAKeyChange) {
  KeyChanges = {{0, 0}, {1920, 7}, {3 * 1920, -7}};
  for (int q = 0; q < 16; ++q) InsertEvent(1, 0x90, 72, 90, q * 480, 470, false);
  Open(1000);
  playing = true;
  const int head = win->Layer().metrics().headWidth;
  // The line's own heads (one a quarter) left to right, as the window recorded them.
  const auto heads = [this] {
    std::vector<int> xs;
    for (int i = 0; i < win->Layer().PageNoteCount(); ++i) xs.push_back(win->Layer().PageNote(i).x);
    std::sort(xs.begin(), xs.end());
    return xs;
  };
  std::vector<int> first = heads();
  ASSERT_EQ(first.size(), 8u);
  EXPECT_GT(first[4] - first[3], first[1] - first[0] + 5 * head) << "the new key's signs stand before bar 2";
  win->FollowPlayback(0, true);
  // The cursor at the head, as everywhere on the line: at its column's start,
  // the head a little right of it (the more, the wider the line's columns).
  const int half = win->Layer().metrics().halfHeadWidth;
  int offset = win->CursorX() - first[0];
  EXPECT_LE(std::abs(offset), head + half);
  for (int q = 1; q < 8; ++q) {
    win->FollowPlayback(q * 480, true);
    EXPECT_NEAR(win->CursorX() - first[size_t(q)], offset, 1) << q;
  }
  // The page turns onto bars 3 and 4 (a key change of seven naturals and
  // seven flats in bar 4) at bar 3's last beat.
  win->FollowPlayback(2 * 1920 + 3 * 480, true);
  ASSERT_EQ(win->Line().ScreenFirstTick, 2 * 1920);
  std::vector<int> second = heads();
  ASSERT_EQ(second.size(), 8u);
  // This line has its own key's room, its columns their own width: its own offset.
  offset = win->CursorX() - second[3];
  EXPECT_LE(std::abs(offset), head + half) << "right after the page turn";
  for (int q = 4; q < 8; ++q) {
    win->FollowPlayback(2 * 1920 + q * 480, true);
    EXPECT_NEAR(win->CursorX() - second[size_t(q)], offset, 1) << q;
  }
  KeyChanges.clear();
}

TEST_F(StaffWindowTest, EachLineIsWrittenInTheKeyInForceAtItsStart) {
  KeyChanges = {{0, 7}, {2 * 1920, -7}, {4 * 1920, 0}};
  KeySignature = 0;
  for (int bar = 0; bar < 6; ++bar) {
    InsertEvent(1, 0x90, 65, 90, bar * 1920, 470, false);  // F
    InsertEvent(1, 0x90, 71, 90, bar * 1920 + 960, 470, false);  // B
  }
  Open(1200);
  const auto steps = [this] {
    std::vector<std::pair<int, int>> out;  // (pitch, step) of each head
    for (int i = 0; i < win->Layer().PageNoteCount(); ++i)
      out.push_back({win->Layer().PageNote(i).pitch, win->Layer().PageNote(i).step});
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
  };
  // Each line takes the room of its own signature: seven signs, seven, none.
  const int sign = int(std::lround(win->Layer().fonts().glyphs->width(GlyphRole::Sharp))) + 2;
  const int bare = win->Layer().metrics().noteAreaLeft;
  struct Page {
    int32_t at;
    int fStep, bStep;  // E#4 on E's step (0), Cb5 on C's (5), else F (1) and B (4)
    int signs;
  } pages[] = {{0, 0, 4, 7}, {2 * 1920 + 10, 1, 5, 7}, {4 * 1920 + 10, 1, 4, 0}};
  playing = true;
  for (const Page& p : pages) {
    win->FollowPlayback(p.at, true);
    const std::vector<std::pair<int, int>> want{{65, p.fStep}, {71, p.bStep}};
    EXPECT_EQ(steps(), want) << "line at " << p.at;
    EXPECT_NEAR(win->Geometry().NoteAreaLeft, bare + p.signs * sign, 1) << "line at " << p.at;
    // The line's first head stands right of its own signature, not of the widest.
    int firstHead = win->width();
    for (int i = 0; i < win->Layer().PageNoteCount(); ++i) firstHead = std::min(firstHead, win->Layer().PageNote(i).x);
    EXPECT_GE(firstHead, bare + p.signs * sign - win->Layer().metrics().headWidth) << "line at " << p.at;
    EXPECT_LT(firstHead, bare + p.signs * sign + 3 * win->Layer().metrics().headWidth) << "line at " << p.at;
  }
  KeyChanges.clear();
}

TEST_F(StaffWindowTest, ASongReloadedWhileNotesAreHighlighted) {
  Sixteenths(2);
  Open();
  const TPageNoteCell cell = win->Layer().PageNote(0);
  win->StaffNote(1, false, cell.event);
  EXPECT_EQ(win->Layer().HeldNote(1, cell.pitch), cell.event);
  ResetSongModel();
  EnsureSongMaps();
  InsertEvent(1, 0x90, 60, 90, 0, 480, false);
  win->Refresh();
  win->ClearNotes();
  win->StaffNote(1, true, cell.event);  // the old handle is stale: nothing happens
  EXPECT_EQ(win->Layer().HeldNote(1, cell.pitch), EventHandle{});
  EXPECT_EQ(win->Layer().PageNoteCount(), 1);
}

TEST_F(StaffWindowTest, ALineMarkerSetsBarsPerLineAndAnOutOfRangeValueIsIgnored) {
  struct Case {
    int value;
    int bars;
  };
  for (const Case c : {Case{36, 4}, Case{50, 2}, Case{33, 1}}) {
    SCOPED_TRACE(c.value);
    ResetSongModel();
    EnsureSongMaps();
    InsertEvent(1, 0xB5, 88, uint8_t(c.value), 0, 0, false);  // not before a note of its channel
    Sixteenths(8);
    win.reset();
    Open();
    EXPECT_EQ(win->Line().LineTicks, c.bars * 1920);
  }
}

// A line that reaches below the window (zoomed in) scrolls vertically: the
// scroll bar appears, the heads move up by what it scrolls, the pitch under
// the mouse follows; a window that holds the line has no vertical scroll.
TEST_F(StaffWindowTest, ALineTallerThanTheWindowScrollsVertically) {
  Sixteenths(2);
  Open(800, 400);
  EXPECT_EQ(win->VertRange(), 0);
  for (int i = 0; i < 8; ++i) win->Zoom(true);
  ASSERT_GT(win->VertRange(), 0);
  const int y0 = win->Layer().PageNote(0).y;
  const int pitchAt = win->PitchUnderY(y0);
  const int by = std::min(win->VertRange(), 30);
  win->ScrollVertTo(by);
  EXPECT_EQ(win->VertPosition(), by);
  EXPECT_EQ(win->Layer().PageNote(0).y, y0 - by);
  EXPECT_EQ(win->PitchUnderY(y0 - by), pitchAt);
  // Never past its range; a wider scroll stops at the end.
  win->ScrollVertTo(100000);
  EXPECT_EQ(win->VertPosition(), win->VertRange());
  // The notes stay left of the scroll bar.
  for (int i = 0; i < win->Layer().PageNoteCount(); ++i) EXPECT_LT(win->Layer().PageNote(i).x, win->width() - 16);
}

// The mode button switches to staff-roll mode and back: the same notes as
// plain heads at their ticks, then spelled again.
TEST_F(StaffWindowTest, TheModeButtonTogglesStaffRollMode) {
  Sixteenths(2);
  Open();
  const int spelled = win->Layer().PageNoteCount();
  auto* mode = qobject_cast<QPushButton*>(win->Tool(kToolMode));
  ASSERT_NE(mode, nullptr);
  mode->click();
  EXPECT_FALSE(win->StandardNotation());
  EXPECT_EQ(win->Layer().PageNoteCount(), 2 * 16 + 2 * 4);  // every note of the two bars
  EXPECT_NE(std::find(sent.begin(), sent.end(), std::make_pair(uint32_t(WM_NOTIFY_VIEWS), uintptr_t(1))), sent.end());
  mode->click();
  EXPECT_TRUE(win->StandardNotation());
  EXPECT_EQ(win->Layer().PageNoteCount(), spelled);
}

namespace {
struct HeardNotes : INoteOutput {
  std::vector<std::array<int, 3>> notes;  // key, velocity, channel
  void Note(int, int channel, int key, int velocity) override { notes.push_back({key, velocity, channel}); }
};
}  // namespace

// Scrubbing: a press on empty note area moves the play position with the
// mouse and sounds the notes under it, silenced at the release. Dragging a
// head sounds the note at each new pitch for 120 ms.
TEST_F(StaffWindowTest, ScrubbingAndDraggingANoteSoundWhatIsUnderTheMouse) {
  InsertEvent(1, 0x90, 72, 90, 0, 470, false);
  InsertEvent(1, 0x92, 76, 70, 960, 470, false);
  Open();
  HeardNotes heard;
  win->SetNoteOutput(&heard);
  const TLineGeometry& g = win->Geometry();
  const int y = win->Layer().PageNote(0).y;
  const auto xAt = [&](int32_t tick) { return g.NoteAreaLeft + int(int64_t(tick) * g.NoteAreaWidth / win->Line().LineTicks); };
  // Empty space between the notes, well under the staves' heads.
  QTest::mousePress(win.get(), Qt::LeftButton, {}, QPoint(xAt(700), y + 3 * win->Layer().metrics().staffHeight));
  ASSERT_TRUE(win->Scrubbing());
  EXPECT_TRUE(heard.notes.empty());  // nothing sounds at 700
  QTest::mouseMove(win.get(), QPoint(xAt(1000), y + 40));
  ASSERT_EQ(heard.notes.size(), 1u);
  EXPECT_EQ(heard.notes[0], (std::array<int, 3>{76, 70, 2}));
  ASSERT_FALSE(moved.empty());
  EXPECT_NEAR(moved.back(), 1000, 10);
  QTest::mouseRelease(win.get(), Qt::LeftButton, {}, QPoint(xAt(1000), y + 40));
  EXPECT_FALSE(win->Scrubbing());
  ASSERT_EQ(heard.notes.size(), 2u);
  EXPECT_EQ(heard.notes[1], (std::array<int, 3>{76, 0, 2}));

  // Dragging the C up two steps sounds E, then stops it.
  heard.notes.clear();
  const TPageNoteCell c = win->Layer().PageNote(0);
  ASSERT_EQ(c.pitch, 72);
  const int step = int(win->Layer().metrics().stepHeight + 0.5);
  QTest::mousePress(win.get(), Qt::LeftButton, {}, QPoint(c.x + 2, c.y));
  EXPECT_FALSE(win->Scrubbing());
  QTest::mouseMove(win.get(), QPoint(c.x + 2, c.y - 2 * step));
  ASSERT_EQ(heard.notes.size(), 1u);
  EXPECT_EQ(heard.notes[0][0], win->PitchUnderY(c.y - 2 * step));
  EXPECT_EQ(heard.notes[0][1], 90);
  QTest::qWait(200);
  ASSERT_EQ(heard.notes.size(), 2u);
  EXPECT_EQ(heard.notes[1][1], 0);
  QTest::mouseRelease(win.get(), Qt::LeftButton, {}, QPoint(c.x + 2, c.y - 2 * step));
}

// Scrubbing past the line's right edge moves the line on, a line at once and
// more while the mouse stays there; back inside it stops; past the left
// edge it comes back by the line before. The play position follows the edge.
TEST_F(StaffWindowTest, ScrubbingPastTheEdgeMovesTheLineOn) {
  Sixteenths(8);
  Open();
  const TLineGeometry& g = win->Geometry();
  const int y = win->Layer().PageNote(0).y + 3 * win->Layer().metrics().staffHeight;
  const auto move = [&](int x) {
    QMouseEvent e(QEvent::MouseMove, QPointF(x, y), win->mapToGlobal(QPointF(x, y)), Qt::NoButton, Qt::LeftButton,
                  Qt::NoModifier);
    QApplication::sendEvent(win.get(), &e);
  };
  const int right = g.NoteAreaLeft + g.NoteAreaWidth;
  QTest::mousePress(win.get(), Qt::LeftButton, {}, QPoint(right - 40, y));
  ASSERT_TRUE(win->Scrubbing());
  ASSERT_EQ(win->Line().ScreenFirstTick, 0);
  move(right + 30);
  const int32_t once = win->Line().ScreenFirstTick;
  EXPECT_EQ(once, 2 * 1920);  // two bars a line
  ASSERT_FALSE(moved.empty());
  EXPECT_NEAR(moved.back(), once + win->Line().LineTicks, 10);
  QTest::qWait(500);
  const int32_t held = win->Line().ScreenFirstTick;
  EXPECT_GE(held, once + 2 * 1920);
  ASSERT_EQ(win->Line().LineTicks, 2 * 1920);
  EXPECT_NEAR(moved.back(), held + win->Line().LineTicks, 10);
  move(right - 40);
  QTest::qWait(400);
  EXPECT_EQ(win->Line().ScreenFirstTick, held);
  move(g.NoteAreaLeft - 20);
  EXPECT_EQ(win->Line().ScreenFirstTick, held - 2 * 1920);
  EXPECT_NEAR(moved.back(), held - 2 * 1920, 10);
  QTest::mouseRelease(win.get(), Qt::LeftButton, {}, QPoint(g.NoteAreaLeft - 20, y));
  EXPECT_FALSE(win->Scrubbing());
  QTest::qWait(400);
  EXPECT_EQ(win->Line().ScreenFirstTick, held - 2 * 1920);
}

// The tablature under the staves asks the fretboard where each note is
// played, and takes the settings' tuning when there is no fretboard.
TEST_F(StaffWindowTest, TheTablatureFollowsTheFretboardAndTheTuning) {
  UserSettings.ShowTablature = 1;
  UserSettings.GuitarTuning = {64, 59, 55, 50, 45, 38};  // drop D
  InsertEvent(1, 0x92, 64, 90, 0, 470, false);
  InsertEvent(1, 0x90, 38, 90, 480, 470, false);
  std::vector<std::pair<int, int>> asked;
  bool fretboard = false;
  tabPositions = [&](int channel, int pitch, std::vector<std::pair<int, int>>& out) {
    asked.emplace_back(channel, pitch);
    out = {{2, 5}};
    return fretboard;
  };
  Open();
  EXPECT_EQ(win->ScreenRequest().tuning, UserSettings.GuitarTuning);
  EXPECT_NE(std::find(asked.begin(), asked.end(), std::make_pair(3, 64)), asked.end());  // channel 3, as played
  const QImage own = win->Backing().copy();
  // With a fretboard the numbers stand where it puts the notes.
  fretboard = true;
  win->SetHooks([&] {
    TStaffWindow::THooks h;
    h.playing = [] { return false; };
    h.position = [] { return 0; };
    h.tabPositions = tabPositions;
    return h;
  }());
  win->Refresh();
  EXPECT_FALSE(win->Backing() == own);
}

// Staff lines lie on whole pixels: down a column of the window's image each
// of the ten lines is one dark row, with no grey rows half-way beside it.
TEST_F(StaffWindowTest, StaffLinesAreOneBlackRowEach) {
  InsertEvent(1, 0x90, 72, 90, 0, 470, false);
  Open();
  const QImage shot = win->Backing();
  const int x = win->width() - 40;  // right of the notes, left of the scroll bar
  int dark = 0, grey = 0;
  for (int y = 40; y < shot.height() - 20; ++y) {
    const int v = qGray(shot.pixel(x, y));
    if (v < 60) ++dark;
    else if (v < 200) ++grey;
  }
  EXPECT_EQ(dark, 10);
  EXPECT_EQ(grey, 0);
}

// A shown track without notes (a count-in of controllers, a program change)
// gives way to the first track that has them, on opening and when chosen;
// a track with notes is shown as chosen.
TEST_F(StaffWindowTest, ATrackWithoutNotesShowsTheFirstTrackThatHasThem) {
  InsertEvent(1, 0xB0, 7, 100, 0, 0, false);  // controllers only
  InsertEvent(1, 0xC0, 0, 0, 480, 0, false);
  InsertEvent(3, 0x90, 64, 90, 0, 480, false);
  InsertEvent(4, 0x90, 48, 90, 0, 480, false);
  TrackVars->CurrentTrack = 1;
  UserSettings.StaffWindowTrack = 0;
  Open(600, 300);
  EXPECT_EQ(win->ShownTrack(), 3);
  EXPECT_EQ(UserSettings.StaffWindowTrack, 1) << "the settings keep the track asked for";
  ASSERT_GT(win->Layer().PageNoteCount(), 0);
  EXPECT_EQ(win->Layer().PageNote(0).pitch, 64);
  win->SetShownTrack(4);
  EXPECT_EQ(win->ShownTrack(), 4);
  ASSERT_GT(win->Layer().PageNoteCount(), 0);
  EXPECT_EQ(win->Layer().PageNote(0).pitch, 48);
  win->SetShownTrack(2);  // nothing at all on it
  EXPECT_EQ(win->ShownTrack(), 3);
  // The song changes under the window: its chosen track has notes now.
  InsertEvent(2, 0x90, 67, 90, 0, 480, false);
  win->Refresh();
  EXPECT_EQ(win->ShownTrack(), 2);
}

// The placement is kept in the settings as the window is moved, resized,
// maximised and closed, and a window made again (the next start) comes back
// there with its track. Stored values off the screen or larger than it
// bring the window back onto the screen whole; a stored track the song has
// nothing on leaves the engine's current track.
TEST_F(StaffWindowTest, ThePlacementComesBackAndStaysOnTheScreen) {
  InsertEvent(1, 0x90, 60, 90, 0, 480, false);
  InsertEvent(3, 0x90, 64, 90, 0, 480, false);
  TrackVars->CurrentTrack = 1;
  Open(600, 300);
  win->SetShownTrack(3);
  const QRect placed(40, 50, 620, 330);
  win->setGeometry(placed);
  win->close();
  EXPECT_EQ(UserSettings.StaffWindowLeft, 40);
  EXPECT_EQ(UserSettings.StaffWindowHeight, 330);
  EXPECT_EQ(UserSettings.StaffWindowState, 0);

  Open(600, 300);
  EXPECT_EQ(win->geometry(), placed);
  EXPECT_EQ(win->ShownTrack(), 3);
  EXPECT_TRUE(win->windowTitle().endsWith(QStringLiteral("3")));
  win->showMaximized();
  win->close();
  EXPECT_EQ(UserSettings.StaffWindowState, 2);
  EXPECT_EQ(UserSettings.StaffWindowWidth, 620);  // the rectangle it comes back to
  Open(600, 300);
  EXPECT_TRUE(win->windowState() & Qt::WindowMaximized);
  win->showNormal();
  EXPECT_EQ(win->geometry(), placed);
  win->close();

  const QRect screen = win->screen()->availableGeometry();
  const QRect bad[] = {{30000, -30000, 700, 300}, {-32000, 32000, 32000, 32000}, {100, 100, 1, 1}};
  for (const QRect& r : bad) {
    SCOPED_TRACE(r.x());
    UserSettings.StaffWindowLeft = r.x();
    UserSettings.StaffWindowTop = r.y();
    UserSettings.StaffWindowWidth = r.width();
    UserSettings.StaffWindowHeight = r.height();
    UserSettings.StaffWindowState = 0;
    Open(600, 300);
    EXPECT_TRUE(screen.contains(win->geometry())) << win->geometry().x() << "," << win->geometry().y();
    EXPECT_GE(win->width(), win->minimumWidth());
    EXPECT_GE(win->height(), win->minimumHeight());
    EXPECT_GT(win->Layer().PageNoteCount(), 0);  // and it draws
  }

  UserSettings.StaffWindowTrack = 7;
  Open(600, 300);
  EXPECT_EQ(win->ShownTrack(), 1);
}

// The song's own bar-number offset shows on screen and on paper, the print
// options' offset added on paper, where no number goes below 0.
TEST_F(StaffWindowTest, BarNumbersFollowTheSongsOffsetOnScreenAndOnPaper) {
  Sixteenths(8);
  const auto numbers = [](const std::vector<TDrawOp>& ops) {
    std::vector<QString> out;
    for (const TDrawOp& op : ops)
      if (op.tag == "bar-number") out.push_back(op.text);
    return out;
  };
  const auto screen = [&] {
    // The window's own line request drawn on a recording canvas.
    TTrackView track;
    TStaffGatherer gatherer;
    TBarMap bars;
    bars.LoadSong(480);
    track.LoadSongTrack(1, gatherer.Settings);
    gatherer.SetTrack(&track);
    TStaffLine line(win->Layer().fonts(), nullptr, &gatherer, &bars);
    TRecordingCanvas canvas;
    line.Draw(canvas, nullptr, win->ScreenRequest());
    return numbers(canvas.ops());
  };
  const auto paper = [&](int printOffset) {
    TStaffWindow::TPrintOptions o;
    o.barsPerLine = 4;
    o.barNumberOffset = printOffset;
    TNotationPagePainter painter;
    EXPECT_EQ(painter.Prepare(win->PageJob(o), QSize(600, 800), 70), TNotationPagePainter::TPrepared::Ok);
    QImage image(painter.PageSize(), QImage::Format_RGB32);
    QPainter p(&image);
    TRecordingCanvas canvas;
    painter.PaintPage(p, 1, &canvas);
    return numbers(canvas.ops());
  };
  using V = std::vector<QString>;
  Open();
  const V plain = screen();
  ASSERT_GE(plain.size(), 2u);
  EXPECT_EQ(plain[0], "1");
  songBarOffset = 4;
  win->Refresh();
  EXPECT_EQ(screen()[0], "5");
  EXPECT_EQ(screen()[1], "6");
  EXPECT_EQ(paper(0), (V{"5", "6", "7", "8", "9", "10", "11", "12"}));
  EXPECT_EQ(paper(-6), (V{"0", "0", "1", "2", "3", "4", "5", "6"}));
  // A lead-in counted as bar 0.
  songBarOffset = -1;
  win->Refresh();
  EXPECT_EQ(screen()[0], "0");
  EXPECT_EQ(paper(-2), (V{"0", "0", "0", "1", "2", "3", "4", "5"}));
}
