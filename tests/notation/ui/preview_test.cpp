// The print preview: the page size rule, the preview printer's bounds, and
// the preview window as the user drives it from the notation window (pages
// drawn through the printer's paint code, white under a dark palette,
// navigation, a re-render with fewer pages, Save, Save Range, Print).
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPalette>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "notation/PagePictures.h"
#include "song/KeyModes.h"
#include "notation/ui/NotationOptionsDialogs.h"
#include "notation/ui/NotationPagePainter.h"
#include "notation/ui/PrintOptionsDialogs.h"
#include "notation/ui/StaffCanvas.h"
#include "notation/ui/TPPreviewFrm.h"
#include "notation/ui/TPvPrinter.h"
#include "notation/ui/TStaffWindow.h"
#include "shared/MessageBox.h"
#include "shared/SettingsBinary.h"
#include "shared/SettingsKeys.h"
#include "shared/StringTable.h"
#include "shared/ui/FileDialogs.h"
#include "tests/song/SongTestSupport.h"

namespace {

TEST(PreviewPageSize, FromTheScreenAndFromAnEnteredSize) {
  struct Case {
    int screen, frame, caption, taskBar;
    int width, height, ppi;
  } cases[] = {
      {768, 4, 19, 30, 486, 648, 56},   // 648 / 11.5 = 56.3
      {1024, 4, 19, 0, 700, 934, 81},   // 934 * 600 / 800 = 700.5: integer division
      {600, 4, 19, 30, 360, 480, 42},
      {100, 4, 19, 30, 1, 1, 1},        // a screen too small still gives a page
  };
  for (const Case& c : cases) {
    const TPreviewPageSize p = PreviewPageForScreen(c.screen, c.frame, c.caption, c.taskBar);
    EXPECT_EQ(p.width, c.width) << c.screen;
    EXPECT_EQ(p.height, c.height) << c.screen;
    EXPECT_EQ(p.pixelsPerInch, c.ppi) << c.screen;
  }
  // The largest entry is kept to a bounded page of the same proportions.
  const TPreviewPageSize big = PreviewPageOfSize(5000, 5000);
  EXPECT_LE(int64_t(big.width) * big.height, kMaxPreviewPagePixels);
  EXPECT_NEAR(big.width, big.height, 1);
  EXPECT_GT(big.width, 3000);
  // A narrow page takes its inches from its width: the margins leave room.
  const TPreviewPageSize narrow = PreviewPageOfSize(50, 5000);
  EXPECT_EQ(narrow.width, 50);
  EXPECT_EQ(narrow.height, 5000);
  EXPECT_EQ(narrow.pixelsPerInch, 6);  // 50 * 800 / 600 = 66 high: 66 / 11.5
  EXPECT_EQ(PreviewPageOfSize(486, 648).pixelsPerInch, 56);
}

class PreviewPrinterTest : public ::testing::Test {
protected:
  void SetUp() override {
    ResetPreviewGlobals();
    previous = SetMessageSink([this](WindowHandle, const std::string& text, const std::string&, unsigned) {
      messages.push_back(text);
      return IDOK;
    });
  }
  void TearDown() override {
    SetMessageSink(previous);
    ResetPreviewGlobals();
  }
  MessageSink previous;
  std::vector<std::string> messages;
};

// A page comes back exactly as drawn once the job moves on: grey ink, a
// page with a colour in it (kept whole), a page of odd width; and after
// many other pages were asked for.
TEST_F(PreviewPrinterTest, KeptPagesComeBackPixelForPixel) {
  TPvPrinter printer;
  SetPreviewPage(PreviewPageOfSize(333, 444));
  printer.BeginDoc(nullptr);
  std::vector<QImage> drawn;
  for (int n = 1; n <= 12; ++n) {
    if (n > 1) ASSERT_EQ(printer.NewPage(), n);
    {
      QPainter p(printer.CurrentPage());
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(QPen(Qt::black, 3));
      p.drawEllipse(QPoint(100 + n * 10, 200), 60, 40 + n);
      p.drawText(20, 30 + n, QString("page %1").arg(n));
      if (n % 3 == 0) p.fillRect(QRect(n, n, 5, 7), QColor(200, 30, 90));  // a colour
    }
    drawn.push_back(printer.CurrentPage()->copy());
  }
  printer.EndDoc();
  ASSERT_EQ(printer.PageCount(), 12);
  for (int round = 0; round < 2; ++round)
    for (int n = 1; n <= 12; ++n) {
      const QImage* page = printer.Page(n);
      ASSERT_TRUE(page) << n;
      EXPECT_TRUE(*page == drawn[size_t(n - 1)]) << "page " << n;
    }
  // Kept compact: twelve pages take far less than their pixels.
  EXPECT_LT(printer.KeptBytes(), 12 * 333 * 444 * 4 / 8);
  EXPECT_TRUE(messages.empty());
}

TEST_F(PreviewPrinterTest, PagesAreBoundedAndClearLeavesNone) {
  TPvPrinter printer;
  SetPreviewPage(PreviewPageOfSize(12, 16));
  printer.BeginDoc(nullptr);
  ASSERT_EQ(printer.PageCount(), 1);
  EXPECT_EQ(printer.Page(0), nullptr);
  EXPECT_EQ(printer.Page(2), nullptr);
  EXPECT_EQ(printer.Page(1)->size(), QSize(12, 16));
  EXPECT_EQ(printer.Page(1)->pixel(5, 5), qRgb(255, 255, 255));
  while (printer.NewPage()) {
  }
  EXPECT_EQ(printer.PageCount(), TPvPrinter::kMaxPages);
  EXPECT_TRUE(printer.Refused());
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("3002"), std::string::npos) << messages[0];
  EXPECT_NE(printer.Page(3001), nullptr);
  EXPECT_EQ(printer.NewPage(), 0);  // ended: nothing more, no second message
  EXPECT_EQ(messages.size(), 1u);
  printer.Clear();
  EXPECT_EQ(printer.PageCount(), 0);
  EXPECT_EQ(printer.Page(1), nullptr);
  EXPECT_EQ(printer.CurrentPage(), nullptr);
  // A new job starts clean.
  printer.BeginDoc(nullptr);
  EXPECT_EQ(printer.PageCount(), 1);
  EXPECT_FALSE(printer.Refused());
  printer.EndDoc();
  EXPECT_EQ(printer.NewPage(), 0);
  EXPECT_EQ(printer.PageCount(), 1);
}

// Runs `f` on the next modal dialog of type T (and of that object name,
// when given) once it is up.
template <class T>
void WhenModal(std::function<void(T*)> f, const char* name = nullptr) {
  auto* timer = new QTimer;
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, f, name] {
    auto* d = qobject_cast<T*>(QApplication::activeModalWidget());
    if (d && (!name || d->objectName() == QLatin1String(name))) {
      timer->stop();
      timer->deleteLater();
      f(d);
    }
  });
  timer->start();
}

void Type(TXQForm* d, int id, const QString& text) {
  auto* edit = qobject_cast<QLineEdit*>(d->FindItem(id));
  ASSERT_NE(edit, nullptr) << id;
  edit->setText(text);
  edit->setModified(true);
}
void ClickOk(TXQForm* d) { qobject_cast<QPushButton*>(d->FindItem(1))->click(); }

// The preview options: a page size (0: kept) and a combo entry.
void AnswerOptions(int width, int height, int typeEntry) {
  WhenModal<TPrintPreviewOpt>([=](TPrintPreviewOpt* d) {
    if (width) Type(d, 101, QString::number(width));
    if (height) Type(d, 102, QString::number(height));
    qobject_cast<QComboBox*>(d->FindItem(105))->setCurrentIndex(typeEntry);
    ClickOk(d);
  });
}

QString gChosen;
void ChooseInHook(QFileDialog* d) {
  d->selectFile(gChosen);
  static_cast<QDialog*>(d)->accept();
}


// ---- what the print options decide on the printed page ----

struct TRecordedPage {
  std::vector<TDrawOp> ops;
  std::vector<TPaintedBar> bars;
  std::vector<TDrawOp> Tagged(const std::string& tag) const {
    std::vector<TDrawOp> out;
    for (const TDrawOp& op : ops)
      if (op.tag == tag) out.push_back(op);
    return out;
  }
};

TRecordedPage RecordPage(TNotationPagePainter& painter, int page) {
  QImage image(painter.PageSize(), QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  TRecordingCanvas record;
  TRecordedPage out;
  out.bars = painter.PaintPage(p, page, &record);
  out.ops = record.ops();
  return out;
}

class PrintOptionsPageTest : public SongModelTest {
protected:
  void SetUp() override {
    SongModelTest::SetUp();
    EnsureSongMaps();
    Options = TOptions{};
    // Track 1: eighths 72..76 above, quarters 48..54 below; 16 bars.
    for (int i = 0; i < 16 * 8; ++i) {
      InsertEvent(1, 0x90, uint8_t(72 + (i % 5)), 90, i * 240, 230, false);
      if (i % 2 == 0) InsertEvent(1, 0x90, uint8_t(48 + (i % 7)), 80, i * 240, 470, false);
    }
    KeySignature = 2;
    for (int beat = 0; beat < 64; beat += 4) BeatChords[size_t(beat)] = MakeChordCode(1, beat % 8 ? 8 : 1, 0);
    job.track = 1;
    job.barsPerLine = 2;
    job.stavesPerPage = 6;  // three two-staff systems on later pages
    job.thruBar = 16;
  }
  void TearDown() override {
    KeySignature = 0;
    SongModelTest::TearDown();
  }
  TRecordedPage Page(int n, const TNotationPageJob& j) {
    EXPECT_EQ(painter.Prepare(j, QSize(600, 800), 70), TNotationPagePainter::TPrepared::Ok);
    return RecordPage(painter, n);
  }
  static int Count(const std::vector<TDrawOp>& ops, std::function<bool(const TDrawOp&)> f) {
    return int(std::count_if(ops.begin(), ops.end(), f));
  }
  TNotationPageJob job;
  TNotationPagePainter painter;
};

TEST_F(PrintOptionsPageTest, ClefsKeysBarNumbersChordsAndNotesFollowTheOptions) {
  const TRecordedPage both1 = Page(1, job), both2 = Page(2, job);
  const int systems = painter.PageSystems();
  ASSERT_GE(painter.PageCount(), 2);
  ASSERT_GE(systems, 2);
  // Every bar holds eight eighths above and four quarters below, one head each.
  const size_t bars = both2.bars.size();
  ASSERT_GE(bars, 4u);
  EXPECT_EQ(both2.Tagged("head").size(), 12 * bars);
  // Every system opens with both clefs and both key signatures, on the
  // first page and the later ones; the time signature once, at the start.
  EXPECT_EQ(both1.Tagged("clef").size(), size_t(2 * painter.FirstPageSystems()));
  EXPECT_EQ(both1.Tagged("key").size(), size_t(4 * painter.FirstPageSystems()));
  EXPECT_EQ(both2.Tagged("clef").size(), size_t(2 * systems));
  EXPECT_EQ(both2.Tagged("key").size(), size_t(4 * systems));
  EXPECT_FALSE(both1.Tagged("time").empty());
  EXPECT_TRUE(both2.Tagged("time").empty());
  EXPECT_EQ(both2.Tagged("staff").size(), size_t(10 * systems));
  EXPECT_FALSE(both2.Tagged("chord").empty());
  // One number a bar, the bar's own.
  const std::vector<TDrawOp> numbers = both2.Tagged("bar-number");
  ASSERT_EQ(numbers.size(), both2.bars.size());
  EXPECT_EQ(numbers[0].text, QString::number(both2.bars[0].bar));

  struct Case {
    const char* what;
    std::function<void(TNotationPageJob&)> set;
    std::function<void(const TRecordedPage&)> check;
  } cases[] = {
      {"clef and key every line", [](TNotationPageJob& j) { j.clefEveryLine = j.keyEveryLine = true; },
       [&](const TRecordedPage& p) {
         EXPECT_EQ(p.Tagged("clef").size(), size_t(2 * systems));
         EXPECT_EQ(p.Tagged("key").size(), size_t(4 * systems));
       }},
      {"treble only", [](TNotationPageJob& j) { j.bass = false; j.clefEveryLine = true; },
       [&](const TRecordedPage& p) {
         EXPECT_EQ(p.Tagged("staff").size(), size_t(5 * systems));
         for (const TDrawOp& c : p.Tagged("clef")) EXPECT_EQ(c.role, GlyphRole::TrebleClef);
         // The upper staff's notes, and none of the lower's.
         EXPECT_EQ(p.Tagged("head").size(), 8 * bars);
       }},
      {"bass only", [](TNotationPageJob& j) { j.treble = false; j.clefEveryLine = true; },
       [&](const TRecordedPage& p) {
         EXPECT_EQ(p.Tagged("staff").size(), size_t(5 * systems));
         for (const TDrawOp& c : p.Tagged("clef")) EXPECT_EQ(c.role, GlyphRole::BassClef);
         EXPECT_EQ(p.Tagged("head").size(), 4 * bars);
       }},
      {"split below every note, treble only", [](TNotationPageJob& j) { j.clefSplit = 40; j.bass = false; },
       [&](const TRecordedPage& p) { EXPECT_EQ(p.Tagged("head").size(), 12 * bars); }},
      {"split below every note, bass only", [](TNotationPageJob& j) { j.clefSplit = 40; j.treble = false; },
       [&](const TRecordedPage& p) {
         EXPECT_TRUE(p.Tagged("head").empty());
         EXPECT_EQ(p.Tagged("staff").size(), size_t(5 * systems));
       }},
      {"split above every note, bass only", [](TNotationPageJob& j) { j.clefSplit = 80; j.treble = false; },
       [&](const TRecordedPage& p) { EXPECT_EQ(p.Tagged("head").size(), 12 * bars); }},
      {"bar number offset", [](TNotationPageJob& j) { j.barNumberOffset = -2; },
       [&](const TRecordedPage& p) {
         const std::vector<TDrawOp> n = p.Tagged("bar-number");
         ASSERT_EQ(n.size(), p.bars.size());
         for (size_t i = 0; i < n.size(); ++i) EXPECT_EQ(n[i].text, QString::number(p.bars[i].bar - 2));
       }},
      {"no bar numbers", [](TNotationPageJob& j) { j.barNumbers = false; },
       [&](const TRecordedPage& p) {
         EXPECT_TRUE(p.Tagged("bar-number").empty());
         EXPECT_EQ(p.Tagged("head").size(), 12 * bars);
       }},
      {"no chord symbols", [](TNotationPageJob& j) { j.chordSymbols = false; },
       [&](const TRecordedPage& p) {
         EXPECT_TRUE(p.Tagged("chord").empty());
         EXPECT_EQ(p.Tagged("head").size(), 12 * bars);
       }},
      {"no notes", [](TNotationPageJob& j) { j.notes = false; },
       [&](const TRecordedPage& p) {
         EXPECT_TRUE(p.Tagged("head").empty());
         EXPECT_EQ(p.Tagged("staff").size(), size_t(10 * systems));
         EXPECT_EQ(p.bars.size(), both2.bars.size());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TNotationPageJob j = job;
    c.set(j);
    c.check(Page(2, j));
  }
  // A bar number offset below the first bar prints 0, never a negative number.
  TNotationPageJob j = job;
  j.barNumberOffset = -5;
  EXPECT_EQ(Page(1, j).Tagged("bar-number").front().text, QStringLiteral("0"));
}


TEST_F(PrintOptionsPageTest, SeveralTracksPrintTheirStavesInEverySystem) {
  for (int i = 0; i < 32; ++i) InsertEvent(2, 0x90, 84, 90, i * 960, 900, false);  // half notes
  job.stavesPerPage = 2;  // one system whatever its staves
  const TRecordedPage single = Page(2, job);
  TNotationPageJob j = job;
  j.tracks = {{1, true, true}, {2, true, false}};
  j.clefEveryLine = true;
  const TRecordedPage p = Page(2, j);
  ASSERT_EQ(painter.TrackCount(), 2);
  ASSERT_EQ(painter.PageSystems(), 1);
  ASSERT_EQ(p.bars.size(), single.bars.size());
  // Three staves: track 1's two, then track 2's treble staff.
  std::vector<TDrawOp> staff = p.Tagged("staff");
  ASSERT_EQ(staff.size(), 15u);
  std::sort(staff.begin(), staff.end(), [](const TDrawOp& a, const TDrawOp& b) { return a.y0 < b.y0; });
  std::vector<GlyphRole> clefs;
  for (const TDrawOp& c : p.Tagged("clef")) clefs.push_back(c.role);
  EXPECT_EQ(clefs, std::vector<GlyphRole>({GlyphRole::TrebleClef, GlyphRole::BassClef, GlyphRole::TrebleClef}));
  const int firstBottom = staff[9].y0, secondTop = staff[10].y0;
  ASSERT_LT(firstBottom, secondTop);
  // Each track's notes on its own staves: track 1 as printed alone, track 2
  // a half note twice a bar.
  const std::vector<TDrawOp> heads = p.Tagged("head");
  const int below = Count(heads, [&](const TDrawOp& h) { return h.y0 > (firstBottom + secondTop) / 2; });
  EXPECT_EQ(below, int(2 * p.bars.size()));
  EXPECT_EQ(int(heads.size()) - below, int(single.Tagged("head").size()));
  // Joined at both ends over the whole system; one bar number a bar, one chord row.
  const std::vector<TDrawOp> joins = p.Tagged("system-join");
  ASSERT_EQ(joins.size(), 2u);
  for (const TDrawOp& l : joins) {
    EXPECT_EQ(l.y0, staff[0].y0);
    EXPECT_EQ(l.y1, staff[14].y0);
  }
  EXPECT_LT(joins[0].x0, p.bars.front().rect.left());
  EXPECT_GT(joins[1].x0, p.bars.back().rect.right());
  EXPECT_EQ(p.bars.front().rect.top(), staff[0].y0);
  EXPECT_EQ(p.bars.front().rect.bottom(), staff[14].y0);
  EXPECT_EQ(p.Tagged("bar-number").size(), p.bars.size());
  EXPECT_EQ(p.Tagged("chord").size(), single.Tagged("chord").size());
  // A track without notes is refused as on its own.
  j.tracks.push_back({3, true, true});
  EXPECT_EQ(painter.Prepare(j, QSize(600, 800), 70), TNotationPagePainter::TPrepared::EmptyTrack);
}

// "Staves per page" counts staves: a two-staff system takes two, a system of
// several tracks all of theirs, the tablature one; on one track's first page
// the title takes one system's place, and a page never holds no system.
TEST_F(PrintOptionsPageTest, StavesPerPageCountsEveryStaffOfASystem) {
  for (int i = 16 * 8; i < 32 * 8; ++i) InsertEvent(1, 0x90, uint8_t(72 + (i % 5)), 90, i * 240, 230, false);
  for (int i = 0; i < 64; ++i) InsertEvent(2, 0x90, 84, 90, i * 960, 900, false);
  struct Case {
    const char* what;
    int staves;
    std::function<void(TNotationPageJob&)> set;
    int perSystem, first, later;
  } cases[] = {
      {"two staves", 10, [](TNotationPageJob&) {}, 2, 4, 5},
      {"treble only", 10, [](TNotationPageJob& j) { j.bass = false; }, 1, 9, 10},
      {"two staves, room for the title only", 2, [](TNotationPageJob&) {}, 2, 1, 1},
      {"two staves, an odd count", 7, [](TNotationPageJob&) {}, 2, 2, 3},
      {"treble and tablature", 10, [](TNotationPageJob& j) { j.tablature = true; }, 2, 4, 5},
      {"two tracks of three staves", 10, [](TNotationPageJob& j) { j.tracks = {{1, true, true}, {2, true, false}}; },
       3, 3, 3},
      {"two tracks, fewer staves than a system", 2,
       [](TNotationPageJob& j) { j.tracks = {{1, true, true}, {2, true, false}}; }, 3, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TNotationPageJob j = job;
    j.barsPerLine = 1;
    j.thruBar = 32;
    j.stavesPerPage = c.staves;
    c.set(j);
    ASSERT_EQ(painter.Prepare(j, QSize(600, 4000), 70), TNotationPagePainter::TPrepared::Ok);
    EXPECT_EQ(painter.StavesPerSystem(), c.perSystem);
    const TRecordedPage first = RecordPage(painter, 1), second = RecordPage(painter, 2);
    // What the pages draw: five lines a staff, six a tablature, one bar a system.
    const auto staves = [](const TRecordedPage& p) {
      return int(p.Tagged("staff").size() / 5 + p.Tagged("tab-staff").size() / 6);
    };
    EXPECT_EQ(int(first.bars.size()), c.first);
    EXPECT_EQ(staves(first), c.first * c.perSystem);
    EXPECT_EQ(int(second.bars.size()), c.later);
    EXPECT_EQ(staves(second), c.later * c.perSystem);
    ASSERT_FALSE(second.bars.empty());
    EXPECT_EQ(second.bars.front().bar, c.first + 1);
  }
  // A page shorter than the title block still prints a system on every page.
  TNotationPageJob j = job;
  j.stavesPerPage = 20;
  ASSERT_EQ(painter.Prepare(j, QSize(600, 60), 70), TNotationPagePainter::TPrepared::Ok);
  EXPECT_EQ(painter.FirstPageSystems(), 1);
  EXPECT_EQ(painter.PageSystems(), 1);
  EXPECT_EQ(RecordPage(painter, 1).bars.size(), size_t(j.barsPerLine));
}

// The tablature prints under the treble staff as the screen draws it (every
// note the guitar plays on the treble staff, its fret on the string that
// plays it lowest, or where the fretboard puts it), and the lyrics under the
// upper staff.
TEST_F(PrintOptionsPageTest, TablatureAndLyricsPrintUnderTheirStaff) {
  for (int i = 0; i < 16 * 4; ++i) {
    std::string w = i % 2 ? "la" : "lo-";
    Node(InsertEvent(1, kLyricStatus, 0, 0, i * 480, 0, false)).word = AddLyric(w);
  }
  const TRecordedPage plain = Page(2, job);
  const size_t bars = plain.bars.size();
  ASSERT_GE(bars, 2u);
  std::vector<TDrawOp> staff = plain.Tagged("staff");
  std::sort(staff.begin(), staff.end(), [](const TDrawOp& a, const TDrawOp& b) { return a.y0 < b.y0; });
  // Four syllables a bar, each between the first system's two staves.
  const std::vector<TDrawOp> lyrics = plain.Tagged("lyric");
  EXPECT_EQ(lyrics.size(), 4 * bars);
  for (const TDrawOp& l : lyrics)
    if (l.y0 < staff[10].y0) {
      EXPECT_GT(l.y0, staff[4].y0);
      EXPECT_LT(l.y0, staff[5].y0);
    }
  EXPECT_TRUE(plain.Tagged("tab").empty());
  EXPECT_TRUE(plain.Tagged("tab-staff").empty());

  TNotationPageJob j = job;
  j.tablature = true;
  const TRecordedPage tab = Page(2, j);
  ASSERT_EQ(tab.bars.size(), bars);
  const int systems = painter.PageSystems();
  EXPECT_EQ(tab.Tagged("staff").size(), size_t(5 * systems));
  EXPECT_EQ(tab.Tagged("tab-staff").size(), size_t(6 * systems));
  // The bass notes join the treble staff: twelve heads, twelve frets a bar.
  EXPECT_EQ(tab.Tagged("head").size(), 12 * bars);
  const std::vector<TDrawOp> frets = tab.Tagged("tab");
  ASSERT_EQ(frets.size(), 12 * bars);
  std::vector<TDrawOp> lines = tab.Tagged("tab-staff");
  std::sort(lines.begin(), lines.end(), [](const TDrawOp& a, const TDrawOp& b) { return a.y0 < b.y0; });
  // No head or ledger line reaches into a tablature; every fret is on one.
  const auto onTablature = [&](int y, int reach) {
    for (size_t k = 0; k + 5 < lines.size(); k += 6)
      if (y + reach >= lines[k].y0 && y - reach <= lines[k + 5].y0) return true;
    return false;
  };
  for (const TDrawOp& h : tab.Tagged("head")) EXPECT_FALSE(onTablature(h.y0, 4)) << h.y0;
  for (const TDrawOp& l : tab.Tagged("ledger")) EXPECT_FALSE(onTablature(l.y0, 0)) << l.y0;
  for (const TDrawOp& f : frets) EXPECT_TRUE(onTablature(f.y0, 8)) << f.y0;
  std::set<QString> written;
  for (const TDrawOp& f : frets) written.insert(f.text);
  // 72..76 on the first string (E 64), 48..54 on the fifth (A 45) or the fourth (D 50).
  EXPECT_EQ(written, (std::set<QString>{"0", "1", "2", "3", "4", "8", "9", "10", "11", "12"}));
  EXPECT_EQ(lyrics.size(), tab.Tagged("lyric").size());
  // With the fretboard open, where it puts the notes.
  j.tabPositions = [](int, int, std::vector<std::pair<int, int>>& out) {
    out = {{2, 5}};
    return true;
  };
  const TRecordedPage board = Page(2, j);
  ASSERT_EQ(board.Tagged("tab").size(), 12 * bars);
  for (const TDrawOp& f : board.Tagged("tab")) EXPECT_EQ(f.text, QStringLiteral("5"));
}

// Notes held over a line or page end: the tie leaves the line's last note
// to the line's end and arrives at the next line's first note, even when
// the note began bars before the page; any page is the same picture
// whichever pages were painted before it.
TEST_F(PrintOptionsPageTest, TiesCrossLineAndPageBreaksWhateverThePaintingOrder) {
  KeySignature = 0;
  InsertEvent(3, 0x90, 72, 90, 0, 470, false);
  InsertEvent(3, 0x90, 79, 90, 1920 + 960, 1920, false);      // bar 2 beat 3 into bar 3
  InsertEvent(3, 0x90, 67, 90, 3 * 1920, 3 * 1920 + 480, false);  // bar 4 into bar 7
  InsertEvent(3, 0x90, 72, 90, 7 * 1920, 1910, false);         // bar 8
  for (bool spacing : {false, true}) {
    SCOPED_TRACE(spacing ? "spacing" : "no spacing");
    UserSettings.EngraverSpacing = spacing ? 1 : 0;
    TNotationPageJob j = job;
    j.track = 3;
    j.barsPerLine = 1;
    j.systemsPerPage = 2;  // every page two systems
    ASSERT_EQ(painter.Prepare(j, QSize(600, 800), 70), TNotationPagePainter::TPrepared::Ok);
    ASSERT_EQ(painter.PageSystems(), 2);
    ASSERT_EQ(painter.FirstPageSystems(), 2);
    ASSERT_EQ(painter.PageCount(), 4);
    const int half = 12;  // wider than half a head at this size
    const auto tiesIn = [&](const TRecordedPage& p) {
      return Count(p.Tagged("tie"), [&](const TDrawOp& t) {
        return t.rect.left() <= p.bars.front().rect.left() + half && t.rect.bottom() < p.bars.front().rect.bottom() + 40;
      });
    };
    const auto tiesOut = [&](const TRecordedPage& p) {
      return Count(p.Tagged("tie"), [&](const TDrawOp& t) {
        return t.rect.right() >= p.bars.back().rect.right() && t.rect.top() > p.bars.back().rect.top() - 40;
      });
    };
    std::vector<TRecordedPage> pages;
    for (int n = 1; n <= 4; ++n) pages.push_back(RecordPage(painter, n));
    EXPECT_EQ(tiesOut(pages[0]), 1);  // bar 2's last note
    EXPECT_EQ(tiesIn(pages[1]), 1);   // arrives in bar 3
    EXPECT_EQ(tiesOut(pages[1]), 1);  // bar 4 into bar 5
    EXPECT_EQ(tiesIn(pages[2]), 1);
    EXPECT_EQ(tiesOut(pages[2]), 1);  // bar 6 into bar 7
    EXPECT_EQ(tiesIn(pages[3]), 1);   // begun three bars before the page
    EXPECT_EQ(tiesOut(pages[3]), 0);
    // Inside page 3, the line break between bars 5 and 6 too.
    EXPECT_EQ(pages[2].Tagged("tie").size(), 4u);
    // Page 4 painted first, last or again: the same picture.
    const QImage afterOthers = painter.RenderPage(4);
    TNotationPagePainter fresh;
    ASSERT_EQ(fresh.Prepare(j, QSize(600, 800), 70), TNotationPagePainter::TPrepared::Ok);
    EXPECT_TRUE(fresh.RenderPage(4) == afterOthers);
    EXPECT_TRUE(fresh.RenderPage(3) == painter.RenderPage(3));
  }
}

class PreviewWindowTest : public SongModelTest {
protected:
  void SetUp() override {
    SongModelTest::SetUp();
    EnsureSongMaps();
    ResetPreviewGlobals();
    UserSettings.QuarterNotesPerScreen = 8;
    UserSettings.OptionsBarsPerLine = 2;
    Options = TOptions{};
    Options.PrintFontPercent = 100;
    previous = SetMessageSink([this](WindowHandle, const std::string& text, const std::string&, unsigned) {
      messages.push_back(text);
      return IDYES;
    });
    savedPalette = QApplication::palette();
    // A dark desktop theme: the pages must stay white.
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    dark.setColor(QPalette::Base, QColor(20, 20, 20));
    dark.setColor(QPalette::WindowText, Qt::white);
    QApplication::setPalette(dark);
    for (int i = 0; i < 40 * 16; ++i) {
      InsertEvent(1, 0x90, uint8_t(72 + (i % 5)), 90, i * 120, 110, false);
      if (i % 4 == 0) InsertEvent(1, 0x90, uint8_t(48 + (i % 7)), 80, i * 120, 470, false);
    }
    ::SongTitle = "Blues";
    win = std::make_unique<TStaffWindow>();
    TStaffWindow::THooks hooks;
    hooks.playing = [] { return false; };
    hooks.position = [] { return 0; };
    hooks.songPath = [this] { return songPath; };
    hooks.choosePrinter = [this](QPrinter& printer) {
      printer.setOutputFormat(QPrinter::PdfFormat);
      printer.setOutputFileName(dir.filePath("again.pdf"));
      return true;
    };
    win->SetHooks(hooks);
    win->resize(900, 480);
    win->show();
    ASSERT_TRUE(win->SetUp());
    win->PrintOptions().stavesPerPage = 6;
  }
  void TearDown() override {
    SetFileDialogTestHook(nullptr);
    win.reset();
    QApplication::setPalette(savedPalette);
    SetMessageSink(previous);
    ResetPreviewGlobals();
    SongModelTest::TearDown();
  }
  // Opens the preview and runs `drive` on the window while it is up.
  void Preview(std::function<void(TPPreviewFrm*)> drive) {
    bool ran = false;
    WhenModal<TPPreviewFrm>([&](TPPreviewFrm* f) {
      drive(f);
      ran = true;
      if (f->isVisible()) f->reject();
    });
    ASSERT_TRUE(win->PrintToPreview());
    EXPECT_TRUE(ran);
  }

  QTemporaryDir dir;
  std::string songPath;
  std::unique_ptr<TStaffWindow> win;
  MessageSink previous;
  std::vector<std::string> messages;
  QPalette savedPalette;
};

bool Enabled(TPPreviewFrm* f, int tag) { return f->Button(tag)->isEnabled(); }

TEST_F(PreviewWindowTest, PagesArePrintedPagesOnWhiteAndTheButtonsFollowThePage) {
  Preview([&](TPPreviewFrm* f) {
    TPvPrinter* printer = win->PreviewPrinter();
    ASSERT_NE(printer, nullptr);
    ASSERT_GE(printer->PageCount(), 3);
    const QImage& first = *printer->Page(1);
    EXPECT_EQ(first.size(), QSize(PreviewPageWidth, PreviewPageHeight));
    // The same picture as the printer's paint code makes of page 2.
    TNotationPagePainter painter;
    ASSERT_EQ(painter.Prepare(win->PageJob(win->PrintOptions()), first.size(), PreviewPixelsPerInch),
              TNotationPagePainter::TPrepared::Ok);
    EXPECT_EQ(painter.PageCount(), printer->PageCount());
    EXPECT_TRUE(painter.RenderPage(2) == *printer->Page(2));
    // White paper with ink on it, whatever the palette.
    EXPECT_EQ(first.pixel(1, 1), qRgb(255, 255, 255));
    int ink = 0;
    for (int y = 0; y < first.height(); ++y)
      for (int x = 0; x < first.width(); ++x) ink += qGray(first.pixel(x, y)) < 100;
    EXPECT_GT(ink, 500);
    // The shown page, grabbed from the window, is the page.
    const QImage shown = f->ScrollArea()->widget()->grab(f->PageRect()).toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(shown == first);

    EXPECT_EQ(f->CurrentPage(), 1);
    EXPECT_FALSE(Enabled(f, TPPreviewFrm::kFirst));
    EXPECT_FALSE(Enabled(f, TPPreviewFrm::kPrior));
    EXPECT_TRUE(Enabled(f, TPPreviewFrm::kNext));
    f->PriorBtnClick();
    EXPECT_EQ(f->CurrentPage(), 1);
    f->Button(TPPreviewFrm::kNext)->click();
    EXPECT_EQ(f->CurrentPage(), 2);
    EXPECT_TRUE(Enabled(f, TPPreviewFrm::kPrior));
    f->Button(TPPreviewFrm::kLast)->click();
    EXPECT_EQ(f->CurrentPage(), printer->PageCount());
    EXPECT_FALSE(Enabled(f, TPPreviewFrm::kNext));
    EXPECT_FALSE(Enabled(f, TPPreviewFrm::kLast));
    f->NextBtnClick();
    EXPECT_EQ(f->CurrentPage(), printer->PageCount());
    f->Button(TPPreviewFrm::kFirst)->click();
    EXPECT_EQ(f->CurrentPage(), 1);
  });
  EXPECT_EQ(win->PreviewPrinter(), nullptr);
  EXPECT_TRUE(messages.empty());
}

TEST_F(PreviewWindowTest, ALargerPageGivesFewerPagesAndTheCurrentPageFollows) {
  Preview([&](TPPreviewFrm* f) {
    TPvPrinter* printer = win->PreviewPrinter();
    // Width 49 is refused; the dialog stays open until a good size. A page
    // too small for more than one system a page makes many pages.
    WhenModal<TPrintPreviewOpt>([&](TPrintPreviewOpt* d) {
      Type(d, 101, "49");
      ClickOk(d);
      EXPECT_TRUE(d->isVisible());
      Type(d, 101, "50");
      Type(d, 102, "60");
      ClickOk(d);
    });
    f->OptBtnClick();
    const int before = printer->PageCount();
    f->LastBtnClick();
    ASSERT_EQ(f->CurrentPage(), before);
    AnswerOptions(5000, 5000, 0);
    f->OptBtnClick();
    ASSERT_LT(printer->PageCount(), before);
    EXPECT_EQ(f->CurrentPage(), printer->PageCount());
    const QImage* page = printer->Page(f->CurrentPage());
    ASSERT_NE(page, nullptr);
    EXPECT_LE(int64_t(page->width()) * page->height(), kMaxPreviewPagePixels);
    // Drawn after the change (a freed page would trip the sanitizer here).
    f->ScrollArea()->widget()->grab(QRect(f->PageRect().topLeft(), QSize(50, 50)));
    EXPECT_FALSE(Enabled(f, TPPreviewFrm::kNext));
  });
}

TEST_F(PreviewWindowTest, SaveWritesTheMonoPageAndSaveRangeTheChosenPages) {
  songPath = dir.filePath("Blues.MID").toStdString();
  Preview([&](TPPreviewFrm* f) {
    TPvPrinter* printer = win->PreviewPrinter();
    AnswerOptions(486, 648, 0);
    f->OptBtnClick();
    ASSERT_EQ(printer->Page(1)->size(), QSize(486, 648));
    ASSERT_GE(printer->PageCount(), 4);
    // Save: a 1-bit BMP; an existing name is asked about first (Yes here).
    const QString bmp = dir.filePath("Page1.BMP");
    QFile old(bmp);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write(std::string(100000, 'x').c_str(), 100000);
    old.close();
    gChosen = bmp;
    SetFileDialogTestHook(ChooseInHook);
    AnswerOptions(0, 0, 1);
    messages.clear();
    f->SaveBtnClick();
    EXPECT_EQ(QFileInfo(bmp).size(), 41534);  // the older, larger file replaced whole
    ASSERT_FALSE(messages.empty());            // the overwrite question
    QImage back(bmp);
    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(back.size(), QSize(486, 648));
    EXPECT_TRUE(back.convertToFormat(QImage::Format_Mono) == MonoPage(*printer->Page(1)).convertToFormat(QImage::Format_Mono));

    // Save Range 2..4 as TIF (LZW) into a folder of its own.
    const QString folder = dir.filePath("range");
    ASSERT_TRUE(QDir().mkpath(folder));
    gChosen = folder;
    AnswerOptions(0, 0, 8);
    WhenModal<TXQForm>(
        [&](TXQForm* d) {
          Type(d, 101, "4");
      Type(d, 102, "2");
      ClickOk(d);  // Thru below From: refused
      EXPECT_TRUE(d->isVisible());
      Type(d, 101, "2");
      Type(d, 102, "4");
      ClickOk(d);
        },
        "TPreviewSaveRange");
    f->SaveRangeBtnClick();
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name),
              QStringList({"Blues002.TIF", "Blues003.TIF", "Blues004.TIF"}));
    // Each a TIFF of its own page (the encoders' pixels are checked with their tools elsewhere).
    QByteArray files[3];
    for (int i = 0; i < 3; ++i) {
      QFile tif(folder + QString("/Blues00%1.TIF").arg(i + 2));
      ASSERT_TRUE(tif.open(QIODevice::ReadOnly));
      files[i] = tif.readAll();
      EXPECT_TRUE(files[i].startsWith("II*") || files[i].startsWith("MM")) << i;
    }
    EXPECT_NE(files[0], files[1]);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"Page1.BMP"}));  // nothing else left behind
  });
  EXPECT_NE(std::find(messages.begin(), messages.end(), LoadStringById(471)), messages.end());
}

TEST_F(PreviewWindowTest, PrintPrintsTheJobAgainAfterThePreviewCloses) {
  Preview([&](TPPreviewFrm* f) { f->Button(TPPreviewFrm::kPrint)->click(); });
  EXPECT_EQ(win->PreviewPrinter(), nullptr);
  EXPECT_FALSE(QFile::exists(dir.filePath("again.pdf")));  // posted: not yet
  QCoreApplication::processEvents();
  QFile pdf(dir.filePath("again.pdf"));
  ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
  EXPECT_TRUE(pdf.readAll().startsWith("%PDF"));
  EXPECT_GE(win->PrintedPages(), 2);
  // Closing without Print prints nothing.
  QFile::remove(dir.filePath("again.pdf"));
  Preview([](TPPreviewFrm* f) { f->Button(TPPreviewFrm::kClose)->click(); });
  QCoreApplication::processEvents();
  EXPECT_FALSE(QFile::exists(dir.filePath("again.pdf")));
}


// The user's path: the print options dialog's staves, split, bar numbers and
// chord symbols reach the pages the preview shows.
TEST_F(PreviewWindowTest, ThePrintOptionsDialogDecidesWhatThePreviewShows) {
  const auto setBox = [](TXQForm* d, int id, bool on) {
    auto* box = qobject_cast<QCheckBox*>(d->FindItem(id));
    ASSERT_NE(box, nullptr) << id;
    box->setChecked(on);
  };
  bool previewShown = false;
  WhenModal<TPrintOptions>([&](TPrintOptions* d) {
    setBox(d, 102, false);  // no bass staff
    setBox(d, 103, true);   // clef every line
    setBox(d, 105, false);  // no bar numbers
    setBox(d, 119, false);  // no chord symbols
    Type(d, 117, "-3");
    Type(d, 118, QString::fromStdString(NoteNameText(48)));
    WhenModal<TPPreviewFrm>([&](TPPreviewFrm* f) {
      previewShown = true;
      const TStaffWindow::TPrintOptions& o = win->PrintOptions();
      EXPECT_TRUE(o.treble);
      EXPECT_FALSE(o.bass);
      EXPECT_TRUE(o.clefEveryLine);
      EXPECT_FALSE(o.barNumbers);
      EXPECT_FALSE(o.chordSymbols);
      EXPECT_EQ(o.barNumberOffset, -3);
      EXPECT_EQ(o.clefSplit, 48);
      EXPECT_EQ(UserSettings.ClefSplit, 48);  // the notation options' split too
      // The page shown is the painter's page of a job with those choices:
      // one staff a system, the notes from the split up.
      TNotationPageJob job;
      job.track = 1;
      job.barsPerLine = o.barsPerLine;
      job.stavesPerPage = o.stavesPerPage;
      job.bass = false;
      job.clefSplit = 48;
      job.clefEveryLine = true;
      job.barNumbers = false;
      job.chordSymbols = false;
      job.barNumberOffset = -3;
      TNotationPagePainter painter;
      ASSERT_EQ(painter.Prepare(job, win->PreviewPrinter()->Page(1)->size(), PreviewPixelsPerInch),
                TNotationPagePainter::TPrepared::Ok);
      const TRecordedPage page = RecordPage(painter, 1);
      EXPECT_TRUE(page.Tagged("bar-number").empty());
      EXPECT_EQ(page.Tagged("staff").size(), size_t(5 * painter.FirstPageSystems()));
      EXPECT_TRUE(painter.RenderPage(1) == *win->PreviewPrinter()->Page(1));
      f->reject();
    });
    qobject_cast<QPushButton*>(d->FindItem(5))->click();
  });
  static_cast<QPushButton*>(win->Tool(kToolPrint))->click();
  EXPECT_TRUE(previewShown);
  // Back to the defaults for the run ("Close" keeps the settings, prints nothing).
  WhenModal<TPrintOptions>([&](TPrintOptions* d) {
    setBox(d, 102, true);
    setBox(d, 103, false);
    setBox(d, 105, true);
    setBox(d, 119, true);
    Type(d, 117, "0");
    Type(d, 118, QString::fromStdString(NoteNameText(60)));
    qobject_cast<QPushButton*>(d->FindItem(4))->click();
  });
  static_cast<QPushButton*>(win->Tool(kToolPrint))->click();
  EXPECT_TRUE(win->PrintOptions().bass);
  EXPECT_EQ(UserSettings.ClefSplit, 60);
}


// Tracks chosen in the print options dialog print together, each with the
// staves the options record keeps for it (none kept: both).
TEST_F(PreviewWindowTest, SeveralChosenTracksPreviewTogether) {
  for (int i = 0; i < 40 * 2; ++i) InsertEvent(2, 0x90, 84, 90, i * 960, 900, false);
  Options.TrebleStaffPrinted[2] = 1;
  Options.TablaturePrinted[3] = 1;
  for (int i = 0; i < 40 * 4; ++i) InsertEvent(3, 0x90, uint8_t(60 + i % 12), 90, i * 480, 470, false);
  bool previewShown = false;
  WhenModal<TPrintOptions>([&](TPrintOptions* d) {
    Type(d, 122, "1, 2, 3");
    WhenModal<TPPreviewFrm>([&](TPPreviewFrm* f) {
      previewShown = true;
      EXPECT_EQ(win->PrintOptions().tracks, (std::vector<int>{1, 2, 3}));
      const TNotationPageJob job = win->PageJob(win->PrintOptions());
      ASSERT_EQ(job.tracks.size(), 3u);
      EXPECT_EQ(job.tracks[1].track, 2);
      EXPECT_TRUE(job.tracks[1].treble);
      EXPECT_FALSE(job.tracks[1].bass);
      EXPECT_FALSE(job.tracks[1].tablature);
      EXPECT_TRUE(job.tracks[2].tablature);
      TNotationPagePainter painter;
      ASSERT_EQ(painter.Prepare(job, win->PreviewPrinter()->Page(1)->size(), PreviewPixelsPerInch),
                TNotationPagePainter::TPrepared::Ok);
      ASSERT_EQ(painter.TrackCount(), 3);
      EXPECT_TRUE(painter.PrintedTrack(0).bass);
      // Two staves, one, then a treble staff with its tablature.
      EXPECT_EQ(painter.StavesPerSystem(), 5);
      const TRecordedPage page = RecordPage(painter, 1);
      EXPECT_EQ(page.Tagged("staff").size(), size_t(20 * painter.FirstPageSystems()));
      EXPECT_EQ(page.Tagged("tab-staff").size(), size_t(6 * painter.FirstPageSystems()));
      EXPECT_TRUE(painter.RenderPage(2) == *win->PreviewPrinter()->Page(2));
      f->reject();
    });
    qobject_cast<QPushButton*>(d->FindItem(5))->click();
  });
  static_cast<QPushButton*>(win->Tool(kToolPrint))->click();
  EXPECT_TRUE(previewShown);
  // Emptied, the shown track prints alone again.
  WhenModal<TPrintOptions>([&](TPrintOptions* d) {
    Type(d, 122, "");
    qobject_cast<QPushButton*>(d->FindItem(4))->click();
  });
  static_cast<QPushButton*>(win->Tool(kToolPrint))->click();
  EXPECT_TRUE(win->PrintOptions().tracks.empty());
  EXPECT_TRUE(win->PageJob(win->PrintOptions()).tracks.empty());
}

TEST_F(PreviewWindowTest, TheToolStripOpensTheOptionsThePrintOptionsAndThePreview) {
  // "Opt.": the notation options; Cancel changes nothing.
  const TUserSettings before = UserSettings;
  bool optionsShown = false;
  WhenModal<TStaffOptions>([&](TStaffOptions* d) {
    optionsShown = true;
    Type(d, 113, "100");  // a tick offset typed, then Cancel
    d->reject();
  });
  static_cast<QPushButton*>(win->Tool(kToolOptions))->click();
  EXPECT_TRUE(optionsShown);
  EXPECT_EQ(UserSettings.NotationTickOffset, before.NotationTickOffset);
  EXPECT_EQ(UserSettings.QuarterNotesPerScreen, before.QuarterNotesPerScreen);
  // "Print": the print options; OK - Print Preview opens the preview with
  // the entered staves per page.
  bool previewShown = false;
  WhenModal<TPrintOptions>([&](TPrintOptions* d) {
    Type(d, 116, "2");
    WhenModal<TPPreviewFrm>([&](TPPreviewFrm* f) {
      previewShown = true;
      EXPECT_EQ(win->PrintOptions().stavesPerPage, 2);
      EXPECT_GT(win->PreviewPrinter()->PageCount(), 3);
      f->reject();
    });
    qobject_cast<QPushButton*>(d->FindItem(5))->click();
  });
  static_cast<QPushButton*>(win->Tool(kToolPrint))->click();
  EXPECT_TRUE(previewShown);
  EXPECT_FALSE(QFile::exists(dir.filePath("again.pdf")));
}

// The printed page spells a minor key as the window does: in G# minor the
// raised seventh is F double sharp, in B major the same key the note is G.
TEST_F(PrintOptionsPageTest, AMinorKeysRaisedSeventhPrintsAsADoubleSharp) {
  InsertEvent(1, 0x90, 67, 90, 0, 230, false);
  KeySignature = 5;
  const auto doubleSharps = [&](bool minor) {
    KeyIsMinor = minor;
    const TRecordedPage page = Page(1, job);
    EXPECT_FALSE(page.Tagged("head").empty());
    return Count(page.Tagged("accidental"), [](const TDrawOp& op) { return op.role == GlyphRole::DoubleSharp; });
  };
  EXPECT_EQ(doubleSharps(true), 1);
  EXPECT_EQ(doubleSharps(false), 0);
}

// A key change at a system's start: that system shows the new signature
// without "key every line", the next one none again, and every bar is
// spelled in its own system's key.
TEST_F(PrintOptionsPageTest, ASystemWhereTheKeyChangesShowsTheNewKey) {
  KeyChanges = {{0, 2}, {2 * 1920, -3}};
  KeySignature = -3;  // the file's last key, as the reader leaves it
  const TRecordedPage page = Page(1, job);
  ASSERT_GE(painter.FirstPageSystems(), 2);  // the change starts the second
  std::vector<int> flats, sharps;
  for (const TDrawOp& op : page.Tagged("key")) (op.role == GlyphRole::Flat ? flats : sharps).push_back(op.y0);
  ASSERT_EQ(sharps.size(), 4u);  // two sharps on each staff of the first system
  ASSERT_EQ(flats.size(), 6u);   // three flats on each staff of the second
  const int secondSystem = *std::min_element(flats.begin(), flats.end()) - 40;
  EXPECT_GT(secondSystem, *std::max_element(sharps.begin(), sharps.end()));
  // C sharp in D major, D flat under three flats.
  const std::vector<TDrawOp> signs = page.Tagged("accidental");
  const auto flatsIn = [&](bool second) {
    return Count(signs, [&](const TDrawOp& op) { return op.role == GlyphRole::Flat && (op.y0 > secondSystem) == second; });
  };
  EXPECT_EQ(flatsIn(false), 0);
  EXPECT_GT(flatsIn(true), 0);
  KeyChanges.clear();
}

// A system in C after one in seven sharps opens its first bar where its
// own clef and time leave room, not seven signs further on.
TEST_F(PrintOptionsPageTest, EachSystemTakesTheRoomOfItsOwnKeySignature) {
  KeyChanges = {{0, 7}, {2 * 1920, 0}};
  KeySignature = 0;
  const TRecordedPage page = Page(1, job);
  ASSERT_GE(page.bars.size(), 3u);
  int sharpsLeft = 1 << 30, sharpsRight = 0;
  for (const TDrawOp& op : page.Tagged("key")) sharpsLeft = std::min(sharpsLeft, op.x0), sharpsRight = std::max(sharpsRight, op.x0);
  ASSERT_GT(sharpsRight, sharpsLeft);
  const TPaintedBar& first = page.bars[0];
  const auto second = std::find_if(page.bars.begin(), page.bars.end(), [](const TPaintedBar& b) { return b.bar == 3; });
  ASSERT_NE(second, page.bars.end());
  EXPECT_LE(second->rect.left(), first.rect.left() - (sharpsRight - sharpsLeft)) << first.rect.left();
  KeyChanges.clear();
}

// Bars crowded with signs (sixteenth chords of three altered notes): a line
// of two of them would squeeze each sign into the head before it, so the
// line ends early and the bars left over open the next; every bar is still
// printed once, in order, and no sign's ink touches a head.
TEST_F(PrintOptionsPageTest, ALineTooFullForItsBarsInkEndsEarly) {
  Page(1, job);
  ASSERT_EQ(painter.Lines().front().barCount, 2);
  for (int i = 0; i < 64; ++i)
    for (int pitch : {65, 68, 72}) InsertEvent(1, 0x90, uint8_t(pitch + i % 2), 90, 1920 + i * 120, 110, false);
  const TRecordedPage page = Page(1, job);
  const std::vector<TPrintLine>& lines = painter.Lines();
  EXPECT_EQ(lines.front().barCount, 1);
  int32_t next = 1;
  for (const TPrintLine& l : lines) {
    EXPECT_EQ(l.firstBar, next);
    next += l.barCount;
  }
  EXPECT_EQ(next, 17);
  const TNotationFonts& f = painter.Fonts();
  const auto ink = [&](const TDrawOp& op) {
    QPainterPath path = f.glyphs->path(op.role);
    if (op.scale != 1) path = QTransform::fromScale(op.scale, op.scale).map(path);
    return path.boundingRect().translated(op.x0, op.y0).adjusted(0.5, 0.5, -0.5, -0.5);
  };
  const std::vector<TDrawOp> signs = page.Tagged("accidental"), heads = page.Tagged("head");
  ASSERT_GT(signs.size(), 30u);
  int touching = 0;
  for (const TDrawOp& s : signs)
    for (const TDrawOp& h : heads) touching += ink(s).intersects(ink(h)) ? 1 : 0;
  EXPECT_EQ(touching, 0);
}

// The tracks of a system share its bars' widths: a bar crowded on one track
// is as wide on the other, and their bar lines stand one above the other.
TEST_F(PrintOptionsPageTest, TheTracksOfASystemKeepTheirBarLinesInLine) {
  for (int i = 0; i < 32; ++i) InsertEvent(2, 0x90, 84, 90, i * 960, 900, false);
  for (int i = 0; i < 8; ++i)
    for (int pitch : {77, 80, 84}) InsertEvent(2, 0x90, uint8_t(pitch + i % 2), 90, 1920 + i * 120, 110, false);
  TNotationPageJob j = job;
  j.tracks = {{1, true, true}, {2, true, false}};
  const TRecordedPage page = Page(1, j);
  ASSERT_EQ(painter.TrackCount(), 2);
  // Each system's staves top down: track 1's two, then track 2's one.
  std::vector<TDrawOp> staff = page.Tagged("staff");
  ASSERT_EQ(staff.size() % 15, 0u);
  std::sort(staff.begin(), staff.end(), [](const TDrawOp& a, const TDrawOp& b) { return a.y0 < b.y0; });
  std::set<int> secondTops;
  for (size_t i = 10; i < staff.size(); i += 15) secondTops.insert(staff[i].y0);
  std::vector<int> first, second;
  for (const TDrawOp& l : page.Tagged("barline")) (secondTops.count(l.y0) ? second : first).push_back(l.x0);
  std::sort(first.begin(), first.end());
  std::sort(second.begin(), second.end());
  ASSERT_GE(first.size(), 4u);
  EXPECT_EQ(first, second);
}

}  // namespace

namespace {

// Save Range into a folder whose volume has no free space (/proc holds no
// blocks) says so before it writes, and writes nothing; Enter accepts the
// range.
TEST_F(PreviewWindowTest, SaveRangeChecksTheFreeSpaceFirst) {
  songPath = dir.filePath("Blues.MID").toStdString();
  Preview([&](TPPreviewFrm* f) {
    ASSERT_GE(win->PreviewPrinter()->PageCount(), 2);
    gChosen = "/proc";
    SetFileDialogTestHook(ChooseInHook);
    AnswerOptions(0, 0, 1);
    bool ranged = false;
    WhenModal<TXQForm>(
        [&](TXQForm* d) {
          ranged = true;
          QWidget* from = d->FindItem(101);
          from->setFocus();
          QTest::keyClick(from, Qt::Key_Return);
        },
        "TPreviewSaveRange");
    messages.clear();
    f->SaveRangeBtnClick();
    EXPECT_TRUE(ranged);
    EXPECT_NE(std::find(messages.begin(), messages.end(), LoadStringById(5053) + "\r\r"), messages.end());
    EXPECT_TRUE(QDir("/proc").entryList({"Blues*"}, QDir::Files).isEmpty());
  });
}

}  // namespace

namespace {

// The longest preview: a 3,010-bar song at one bar a line and one system a
// page reaches the 3001-page limit (page 3002 refused with its message), the
// pages kept compact, and any page shown is the page as drawn.
TEST_F(PreviewWindowTest, TheLongestPreviewReachesItsPageLimitInBoundedMemory) {
  for (int i = 40 * 4; i < 3010 * 4; ++i) InsertEvent(1, 0x90, uint8_t(64 + i % 12), 90, i * 480, 470, false);
  win->Refresh();
  win->PrintOptions().barsPerLine = 1;
  win->PrintOptions().stavesPerPage = 2;
  PrintThruBar = 3010;
  messages.clear();
  Preview([&](TPPreviewFrm* f) {
    TPvPrinter* printer = win->PreviewPrinter();
    ASSERT_EQ(printer->PageCount(), TPvPrinter::kMaxPages);
    EXPECT_TRUE(printer->Refused());
    // A notation page keeps a small part of its 4 bytes a pixel.
    const int64_t raw = int64_t(PreviewPageWidth) * PreviewPageHeight * 4;
    EXPECT_LT(printer->KeptBytes(), int64_t(TPvPrinter::kMaxPages) * raw / 10);
    EXPECT_LT(printer->KeptBytes(), int64_t(300) << 20);
    TNotationPagePainter painter;
    ASSERT_EQ(painter.Prepare(win->PageJob(win->PrintOptions()), printer->Page(1)->size(), PreviewPixelsPerInch),
              TNotationPagePainter::TPrepared::Ok);
    for (const int page : {3001, 1, 1500, 3001}) {
      f->ShowPage(page);
      EXPECT_EQ(f->CurrentPage(), page);
      const QImage* shown = printer->Page(page);
      ASSERT_TRUE(shown);
      EXPECT_TRUE(*shown == painter.RenderPage(page)) << page;
    }
    // Pages asked for in between leave a copy taken before intact.
    const QImage kept = *printer->Page(2);
    for (int page = 3; page < 20; ++page) ASSERT_TRUE(printer->Page(page));
    EXPECT_TRUE(kept == painter.RenderPage(2));
  });
  PrintThruBar = 1000;
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("3002"), std::string::npos) << messages[0];
}

}  // namespace

namespace {

// Every dialog of the notation window's options, print options and preview
// is reached from the window's own buttons, and ours fit a 800x600 screen.
TEST_F(PreviewWindowTest, EveryDialogIsReachedFromTheWindow) {
  std::vector<std::string> seen;
  const auto note = [&](QWidget* d, bool ours) {
    seen.push_back(d->windowTitle().toStdString());
    if (ours) {
      EXPECT_LE(d->width(), 800) << seen.back();
      EXPECT_LE(d->height(), 570) << seen.back();
    }
  };
  const auto closeNext = [&](const char* what) {
    WhenModal<QDialog>([&, what](QDialog* d) {
      EXPECT_STREQ(d->metaObject()->className(), what);
      note(d, false);
      d->reject();
    });
  };
  WhenModal<TStaffOptions>([&](TStaffOptions* d) {
    note(d, true);
    WhenModal<TOtherStaffOpt>([&](TOtherStaffOpt* o) {
      note(o, true);
      o->reject();
    });
    qobject_cast<QPushButton*>(d->FindItem(TStaffOptions::kOtherOptionsButton))->click();
    closeNext("QFontDialog");
    auto* lyricFont = qobject_cast<QComboBox*>(d->FindItem(TStaffOptions::kLyricCombo));
    lyricFont->setCurrentIndex(1);
    emit lyricFont->activated(1);
    d->reject();
  });
  static_cast<QPushButton*>(win->Tool(kToolOptions))->click();

  songPath = dir.filePath("Blues.MID").toStdString();
  WhenModal<TPrintOptions>([&](TPrintOptions* d) {
    note(d, true);
    WhenModal<TPRINTMARGINS>([&](TPRINTMARGINS* m) {
      note(m, true);
      m->reject();
    });
    qobject_cast<QPushButton*>(d->FindItem(6))->click();
    closeNext("QPrintDialog");  // the session's printer, as every print path chooses it
    qobject_cast<QPushButton*>(d->FindItem(TPrintOptions::kSetupPrinterButton))->click();
    WhenModal<TPPreviewFrm>([&](TPPreviewFrm* f) {
      seen.push_back(f->windowTitle().toStdString());
      WhenModal<TPrintPreviewOpt>([&](TPrintPreviewOpt* o) {
        note(o, true);
        o->reject();
      });
      f->OptBtnClick();
      WhenModal<TPrintPreviewOpt>([&](TPrintPreviewOpt* o) {
        note(o, true);
        o->reject();
      });
      f->SaveBtnClick();
      WhenModal<TPrintPreviewOpt>([&](TPrintPreviewOpt* o) {
        note(o, true);
        ClickOk(o);
      });
      WhenModal<TXQForm>(
          [&](TXQForm* r) {
            note(r, true);
            r->reject();
          },
          "TPreviewSaveRange");
      f->SaveRangeBtnClick();
      f->reject();
    });
    qobject_cast<QPushButton*>(d->FindItem(5))->click();  // OK - Print Preview
  });
  static_cast<QPushButton*>(win->Tool(kToolPrint))->click();
  EXPECT_EQ(seen, (std::vector<std::string>{"Notation Window Options", "Other Notation Options", seen.size() > 2 ? seen[2] : "",
                                            "Print Options", "Margins", seen.size() > 5 ? seen[5] : "",
                                            LoadStringById(5023), "Preview Options", "Save Options", "Save Options",
                                            LoadStringById(5024)}));
}

}  // namespace

// Page Down and Page Up scroll a page wider than the window, and at its end
// turn to the next or previous page.
TEST_F(PreviewWindowTest, PageKeysScrollAndTurnThePages) {
  Preview([&](TPPreviewFrm* f) {
    f->resize(800, 500);
    f->ScreenWidthBtnClick();
    QScrollBar* bar = f->ScrollArea()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the page at the window's width is taller than it";
    ASSERT_EQ(f->CurrentPage(), 1);
    QTest::keyClick(f, Qt::Key_PageDown);
    EXPECT_GT(bar->value(), 0);
    for (int i = 0; i < 50 && bar->value() < bar->maximum(); ++i) QTest::keyClick(f, Qt::Key_PageDown);
    ASSERT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(f->CurrentPage(), 1);
    QTest::keyClick(f, Qt::Key_PageDown);
    EXPECT_EQ(f->CurrentPage(), 2);
    EXPECT_EQ(bar->value(), 0);
    QTest::keyClick(f, Qt::Key_PageUp);
    EXPECT_EQ(f->CurrentPage(), 1);
    EXPECT_EQ(bar->value(), bar->maximum());
    QTest::keyClick(f, Qt::Key_PageUp);
    EXPECT_LT(bar->value(), bar->maximum());
  });
}

// Save... of a song whose content folder holds its own picture of that name
// (the memo picture) never offers that file: it offers the user's folder,
// and then the folder of the last save.
TEST_F(PreviewWindowTest, SaveNeverOffersAFileOfTheContentSet) {
  songPath = dir.filePath("KD001.MID").toStdString();
  QFile memo(dir.filePath("KD001.BMP"));
  ASSERT_TRUE(memo.open(QIODevice::WriteOnly));
  memo.write("the content's picture");
  memo.close();
  static QStringList offered;
  offered.clear();
  SetFileDialogTestHook([](QFileDialog* d) {
    offered << d->selectedFiles().value(0);
    d->selectFile(gChosen);
    static_cast<QDialog*>(d)->accept();
  });
  QDir(dir.path()).mkdir("mine");
  gChosen = dir.filePath("mine/first.bmp");
  Preview([&](TPPreviewFrm* f) {
    AnswerOptions(0, 0, 1);
    f->SaveBtnClick();
    AnswerOptions(0, 0, 1);
    f->SaveBtnClick();
  });
  ASSERT_EQ(offered.size(), 2);
  EXPECT_NE(QFileInfo(offered[0]).absolutePath(), QDir(dir.path()).absolutePath()) << offered[0].toStdString();
  EXPECT_NE(QFileInfo(offered[0]).fileName().toUpper(), "KD001.BMP");
  EXPECT_EQ(QFileInfo(offered[1]).absolutePath(), QDir(dir.filePath("mine")).absolutePath()) << offered[1].toStdString();
  EXPECT_TRUE(QFileInfo(offered[1]).fileName().startsWith("KD001")) << offered[1].toStdString();
  QFile back(dir.filePath("KD001.BMP"));
  ASSERT_TRUE(back.open(QIODevice::ReadOnly));
  EXPECT_EQ(back.readAll(), QByteArray("the content's picture"));
}
