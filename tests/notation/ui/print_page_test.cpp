// Printed pages of the demo songs as a musician reads them: the lyrics clear
// of every head, each system opening with its clef and key signature, read
// from the page painter's display list.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QTransform>

#include <string>
#include <vector>

#include "notation/PagePictures.h"
#include "notation/ui/NotationPagePainter.h"
#include "notation/ui/StaffCanvas.h"
#include "shared/SettingsBinary.h"
#include "shared/SettingsKeys.h"
#include "song/MidiFileReader.h"
#include "song/SongModel.h"
#include "tests/song/SongTestSupport.h"

namespace {

class DemoPrintTest : public SongModelTest {
protected:
  void SetUp() override {
    SongModelTest::SetUp();
    Options = TOptions{};
  }
  void Load(const char* name) {
    std::string path = std::string(KF_BINARY_DIR) + "/demo/" + name;
    ASSERT_EQ(LoadMidiFile(path), MidiLoadResult::Loaded) << path << " (the demo set is built with the program)";
  }
  std::vector<TDrawOp> Record(int page) {
    QImage image(painter.PageSize(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    TRecordingCanvas record;
    painter.PaintPage(p, page, &record);
    return record.ops();
  }
  static std::vector<TDrawOp> Tagged(const std::vector<TDrawOp>& ops, const std::string& tag) {
    std::vector<TDrawOp> out;
    for (const TDrawOp& op : ops)
      if (op.tag == tag) out.push_back(op);
    return out;
  }
  QRect InkOf(const TDrawOp& op) const {
    const TNotationFonts& f = painter.Fonts();
    if (op.kind == TDrawOp::Text) return QFontMetrics(FaceFont(f, op.face)).tightBoundingRect(op.text).translated(op.x0, op.y0);
    QPainterPath path = f.glyphs->path(op.role);
    if (op.scale != 1) path = QTransform::fromScale(op.scale, op.scale).map(path);
    return path.boundingRect().toAlignedRect().translated(op.x0, op.y0);
  }
  TNotationPagePainter painter;
};

// Twinkle: the middle C's of "Twin-kle" and "are!" on their ledger line
// under the treble staff, the lyric line between the staves. On the preview's
// page, a printer's page and at twice the print font size, no syllable's ink
// touches a head or a ledger line.
TEST_F(DemoPrintTest, LyricsStayClearOfEveryHeadAndLedgerLine) {
  Load("KD002.MID");
  struct Case {
    QSize page;
    int dpi, fontPercent;
  };
  for (const Case c : {Case{{600, 800}, 70, 100}, Case{{2480, 3508}, 300, 100}, Case{{9921, 14031}, 1200, 100}, Case{{600, 800}, 70, 200}}) {
    SCOPED_TRACE(testing::Message() << c.page.width() << "x" << c.page.height() << " at " << c.fontPercent << "%");
    TNotationPageJob job;
    job.track = 1;
    job.barsPerLine = 4;
    job.printFontPercent = c.fontPercent;
    ASSERT_EQ(painter.Prepare(job, c.page, c.dpi), TNotationPagePainter::TPrepared::Ok);
    for (int page = 1; page <= painter.PageCount(); ++page) {
      const std::vector<TDrawOp> ops = Record(page);
      const std::vector<TDrawOp> lyrics = Tagged(ops, "lyric");
      ASSERT_FALSE(lyrics.empty());
      int middleCs = 0;
      for (const TDrawOp& l : lyrics) {
        const QRect text = InkOf(l);
        for (const TDrawOp& h : Tagged(ops, "head")) {
          EXPECT_FALSE(text.intersects(InkOf(h))) << "\"" << l.text.toStdString() << "\" on a head at " << h.x0 << ","
                                                   << h.y0;
          middleCs += h.y0 < text.top() && h.y0 + 3 * painter.Fonts().metrics.stepHeight > text.top();
        }
        for (const TDrawOp& g : Tagged(ops, "ledger")) {
          const QRect line(QPoint(std::min(g.x0, g.x1), g.y0 - g.width / 2), QPoint(std::max(g.x0, g.x1), g.y0 + g.width / 2));
          EXPECT_FALSE(text.intersects(line)) << "\"" << l.text.toStdString() << "\" on a ledger line";
        }
      }
      if (page == 1) {
        EXPECT_GT(middleCs, 0) << "the heads just over the syllables are the ledgered C's";
      }
    }
  }
}

}  // namespace

namespace {

// How dark a drawn line is on a picture: the darkest row within two pixels
// of y, as the share of its pixels from x0 to x1 darker than mid-grey.
double DarkShare(const QImage& image, int y, int x0, int x1) {
  double best = 0;
  for (int row = std::max(0, y - 2); row <= std::min(image.height() - 1, y + 2); ++row) {
    int dark = 0;
    for (int x = x0; x < x1; ++x) dark += qGray(image.pixel(x, row)) < 128;
    best = std::max(best, double(dark) / std::max(1, x1 - x0));
  }
  return best;
}
// Rows darker than mid-grey at x, counted from y up and down: a line's width.
int DarkRows(const QImage& image, int x, int y) {
  int n = 0;
  for (int row = std::max(0, y - 8); row <= std::min(image.height() - 1, y + 8); ++row) n += qGray(image.pixel(x, row)) < 128;
  return n;
}

}  // namespace

// The tablature's six lines are as dark and as wide as the staff's lines on
// the printed page (the preview's and a printer's resolution) and stay in
// the Mono BMP saved from it.
TEST_F(DemoPrintTest, TablatureLinesPrintAsDarkAsStaffLines) {
  Load("KD002.MID");
  TNotationPageJob job;
  job.track = 1;
  job.tablature = true;
  for (const int dpi : {70, 300}) {
    SCOPED_TRACE(dpi);
    const QSize page(dpi * 17 / 2, dpi * 11);
    ASSERT_EQ(painter.Prepare(job, page, dpi), TNotationPagePainter::TPrepared::Ok);
    const std::vector<TDrawOp> ops = Record(1);
    const std::vector<TDrawOp> tab = Tagged(ops, "tab-staff"), staff = Tagged(ops, "staff");
    ASSERT_GE(tab.size(), 6u);
    ASSERT_GE(staff.size(), 5u);
    const QImage colour = painter.RenderPage(1);
    QImage mono;
    const std::string bmp = BuildBmpFile(colour, true);
    ASSERT_TRUE(mono.loadFromData(reinterpret_cast<const uchar*>(bmp.data()), int(bmp.size()), "BMP"));
    ASSERT_EQ(mono.depth(), 1);
    // Between the clef area and the right end, away from the bar lines' ends.
    const int x0 = staff[0].x0 + (staff[0].x1 - staff[0].x0) / 5, x1 = staff[0].x1 - 4;
    const int staffWidth = DarkRows(colour, x0, staff[1].y0);
    ASSERT_GE(staffWidth, 1);
    for (const QImage& picture : {colour, mono}) {
      const double staffShare = DarkShare(picture, staff[1].y0, x0, x1);
      EXPECT_GT(staffShare, 0.9);
      for (size_t i = 0; i < 6; ++i) {
        // The fret numbers stand on the lines: most of each line is still ink.
        EXPECT_GT(DarkShare(picture, tab[i].y0, x0, x1), 0.75) << "tablature line " << i;
      }
    }
    // Each fret number stands in a gap of its string line, not struck through.
    const std::vector<TDrawOp> frets = Tagged(ops, "tab");
    ASSERT_FALSE(frets.empty());
    for (const TDrawOp& f : frets) {
      const QRect ink = InkOf(f);
      int line = tab[0].y0;
      for (const TDrawOp& t : tab)
        if (std::abs(t.y0 - ink.center().y()) < std::abs(line - ink.center().y())) line = t.y0;
      ASSERT_LE(std::abs(line - ink.center().y()), ink.height()) << "a fret number off its string";
      EXPECT_GT(qGray(colour.pixel(ink.left() - 1, line)), 200) << f.text.toStdString() << " at " << f.x0;
      EXPECT_GT(qGray(colour.pixel(ink.right() + 1, line)), 200) << f.text.toStdString() << " at " << f.x0;
    }
    for (size_t i = 0; i < 6; ++i) {
      // Where no fret number stands: the line's right end.
      const int x = tab[i].x1 - 2;
      // As wide as a staff line, give or take the pixel its place rounds to.
      EXPECT_NEAR(DarkRows(colour, x, tab[i].y0), staffWidth, 1) << "tablature line " << i;
    }
  }
}

// Ode to Joy in the preview: every system of every page opens with the
// clef of each staff and the same key signature as the first.
TEST_F(DemoPrintTest, EverySystemOpensWithItsClefAndKey) {
  Load("KD001.MID");
  TNotationPageJob job;
  job.track = 1;
  job.barsPerLine = 2;
  ASSERT_EQ(painter.Prepare(job, QSize(486, 648), 56), TNotationPagePainter::TPrepared::Ok);
  ASSERT_GE(painter.Lines().size(), 3u);
  size_t firstKeys = 0;
  for (int page = 1; page <= painter.PageCount(); ++page) {
    SCOPED_TRACE(page);
    const std::vector<TDrawOp> ops = Record(page);
    const size_t staves = Tagged(ops, "staff").size() / 5;
    const size_t systems = staves / 2;
    ASSERT_GE(systems, 1u);
    EXPECT_EQ(Tagged(ops, "clef").size(), staves);
    const size_t keys = Tagged(ops, "key").size();
    if (page == 1) firstKeys = keys / systems;
    EXPECT_EQ(keys, firstKeys * systems);
    for (const TDrawOp& c : Tagged(ops, "clef")) EXPECT_LT(c.x0, Tagged(ops, "staff")[0].x0 + 40);
  }
  EXPECT_GT(firstKeys, 0u) << "Ode to Joy is written in a key with a signature";
}
