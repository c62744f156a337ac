// Printing a song's page bitmaps to PDF, checked as a user would: the page
// count (pdfinfo) and the pictures of the sheets (pdftoppm).
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrinter>
#include <QTextDocument>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>

#include "content/SongLibrary.h"
#include "mainwindow/BitmapPrint.h"
#include "mainwindow/ui/BitmapPrinting.h"
#include "platform/archive/MemoryZipObj.h"
#include "platform/ui/StopRequest.h"
#include "shared/ui/PrinterChoice.h"
#include "tests/shared/ui/PrintDialogAnswer.h"
#include "tests/shared/ui/QtTestSupport.h"
#include "tests/support/SaveShot.h"
#include "tests/support/SmallDisk.h"

namespace fs = std::filesystem;
using ::testing::HasSubstr;

namespace {

// Runs a shell command and returns its standard output. The exit status is dropped and a failed
// popen gives an empty string, so callers notice a failure only by the missing text or file.
std::string Run(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[512];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  return out;
}

// Returns -1 when pdfinfo prints no "Pages:" line, as for a file that is missing or is no PDF. The
// 6 skips the label itself, and stoi skips the blanks before the number.
int PdfPages(const std::string& pdf) {
  const std::string info = Run("pdfinfo '" + pdf + "' 2>/dev/null");
  const size_t at = info.find("Pages:");
  return at == std::string::npos ? -1 : std::stoi(info.substr(at + 6));
}

// One page of the PDF as a picture at `dpi`.
QImage PdfPicture(const std::string& pdf, int page, int dpi, const std::string& out) {
  // -singlefile keeps pdftoppm from adding a page number to the name, so the picture is exactly
  // `out` plus ".png". If the command fails, the image is null, which the size checks in the tests
  // catch.
  Run("pdftoppm -png -r " + std::to_string(dpi) + " -f " + std::to_string(page) + " -l " + std::to_string(page) +
      " -singlefile '" + pdf + "' '" + out + "'");
  return QImage(QString::fromStdString(out + ".png"));
}

// Allows a little off full white, so slight rendering differences do not count as print.
bool IsWhite(QRgb c) { return qRed(c) > 240 && qGreen(c) > 240 && qBlue(c) > 240; }

// Prints from a folder of its own that plays the song's directory. A test makes an archive, queues
// the answers to the dialogs, then prints from Source() to the printer Pdf() sets up, and examines
// the resulting file. Margins, printer choice and stop request are shared by the whole program and
// are reset around each test.
class BitmapPrintingTest : public WidgetTest {
protected:
  void SetUp() override {
    WidgetTest::SetUp();
    ResetBitmapPrintState();
    // The process id and test name keep tests that run at the same time out of each other's
    // folders.
    dir_ = fs::temp_directory_path() / ("kf_print_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    before_ = fs::current_path();
  }
  void TearDown() override {
    EXPECT_EQ(fs::current_path(), before_) << "the folder never changes";
    // Looked at before the folder is removed: a name starting with a dot here is a temporary file
    // the print did not clean up.
    for (const auto& e : fs::directory_iterator(dir_))
      EXPECT_NE(e.path().filename().string()[0], '.') << "temporary file left: " << e.path();
    fs::remove_all(dir_);
    ResetPrinterChoice();
    // A stop request left standing could end the next test's job too.
    ResetStopRequest();
    WidgetTest::TearDown();
  }
  // A bitmap of one colour, 632 x 400 like a screen page.
  void WriteBmp(const std::string& name, QColor colour) {
    QImage image(632, 400, QImage::Format_RGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(QString::fromStdString((dir_ / name).string()), "BMP"));
  }
  // Zips the named files (in order) into `zip` and removes them.
  void Zip(const std::string& zip, const std::vector<std::string>& members) {
    std::string list;
    for (const std::string& m : members) list += " '" + m + "'";
    // The cd keeps folder names out of the archive, so the members are plain file names in the
    // order given.
    ASSERT_EQ(std::system(("cd '" + dir_.string() + "' && zip -q -X '" + zip + "'" + list).c_str()), 0);
    // With the loose files gone, the pages can come only from the archive.
    for (const std::string& m : members) fs::remove(dir_ / m);
  }
  // Makes a screen archive of `pages` members, KD001001.BMP onwards, each in its own colour, so a
  // printed sheet shows which members it holds. ScreenZip1 is the record's note that this archive
  // exists.
  void ScreenArchive(int pages) {
    std::vector<std::string> names;
    for (int i = 1; i <= pages; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "KD001%03d.BMP", i);
      WriteBmp(name, MemberColour(i));
      names.push_back(name);
    }
    Zip("KD001B.ZIP", names);
    record_.ScreenZip1 = 1;
  }
  // Also sets pdf_, which the answer queued by AnswerOptions reads only when the dialog opens.
  // That is why tests may call AnswerOptions before Pdf. The quarter-inch margins are what the
  // pixel positions in the tests are worked out from.
  QPrinter& Pdf(const std::string& name) {
    printer_.setOutputFormat(QPrinter::PdfFormat);
    printer_.setPageSize(QPageSize(QPageSize::Letter));
    printer_.setPageMargins(QMarginsF(0.25, 0.25, 0.25, 0.25), QPageLayout::Inch);
    pdf_ = (dir_ / name).string();
    printer_.setOutputFileName(QString::fromStdString(pdf_));
    return printer_;
  }
  // Finds files by suffix: "B.ZIP" gives KD001B.ZIP in the test folder, or an empty string if it
  // does not exist. The source points at record_ and captures the fixture, so it must not outlive
  // them.
  SongBitmapSource Source() {
    SongBitmapSource s;
    s.record = &record_;
    s.base = "KD001";
    s.fileOf = [this](std::string_view suffix) {
      const fs::path p = dir_ / ("KD001" + std::string(suffix));
      return fs::exists(p) ? p.string() : std::string();
    };
    return s;
  }
  // The options dialog answered with these margins and sheets (default the
  // full range), then the system print dialog with the PDF file.
  void AnswerOptions(const char* left = nullptr, const char* start = nullptr, const char* end = nullptr) {
    // Only queued here; it runs when the print call opens the options dialog, so this must come
    // before that call. A null argument leaves the field as the dialog filled it.
    WhenModal([this, left, start, end](QWidget* d) {
      if (left) d->findChild<QLineEdit*>("LeftMarginEdit")->setText(left);
      if (start) d->findChild<QLineEdit*>("StartPageEdit")->setText(start);
      if (end) d->findChild<QLineEdit*>("EndPageEdit")->setText(end);
      // Must be set up before the click, because the click opens the system print dialog and does
      // not return until that one is closed.
      AnswerPrintDialog(pdf_, &printDialog_);
      Click(d, "OKPrint");
    });
  }
  // Steps of 40 degrees give nine different hues before they repeat: member 9 is back at hue 0 and
  // member 10 would look like member 1. The tests use at most eight.
  static QColor MemberColour(int member) { return QColor::fromHsv((member * 40) % 360, 255, 200); }
  // Under 12 per channel is far less than the step between neighbours: member 3 is (0, 200, 0),
  // member 4 about (0, 200, 133).
  static bool Near(QRgb a, QColor b) {
    return std::abs(qRed(a) - b.red()) < 12 && std::abs(qGreen(a) - b.green()) < 12 && std::abs(qBlue(a) - b.blue()) < 12;
  }
  // A file that does not exist reads as an empty string.
  std::string Bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  fs::path dir_, before_;
  std::string pdf_;
  TSongTypeRecord record_;
  QPrinter printer_{QPrinter::HighResolution};
  BitmapPagePrinter pages_;
  PrintDialogSeen printDialog_;
  RecordingMessageSink boxes_{IDYES};
  RecordingAlertSink alerts_;
};

// Two screen pages share a sheet, so seven need four sheets, and the last holds member 7 alone.
TEST_F(BitmapPrintingTest, SevenScreenPagesGiveFourSheetsTheLastWithTheUpperHalfOnly) {
  ScreenArchive(7);
  AnswerOptions();
  EXPECT_EQ(PrintSongBitmapPages(Pdf("seven.pdf"), pages_, Source(), nullptr), PrintOutcome::Done);
  EXPECT_TRUE(printDialog_.answered) << "the system print dialog asks where it prints";
  EXPECT_TRUE(boxes_.boxes().empty());
  EXPECT_EQ(PdfPages(pdf_), 4);
  EXPECT_EQ(pages_.SheetsPrinted(), 4);
  EXPECT_LE(pages_.MostImagesHeld(), 2) << "one sheet's bitmaps at a time";
  // At 20 dpi a letter page is 170 x 220; the printable area starts 5 pixels in.
  const QImage sheet1 = PdfPicture(pdf_, 1, 20, (dir_ / "sheet1").string());
  const QImage sheet4 = PdfPicture(pdf_, 4, 20, (dir_ / "sheet4").string());
  ASSERT_EQ(sheet4.size(), QSize(170, 220));
  // Copies go to the build folder for people to look at, since the test folder is removed at the
  // end.
  fs::create_directories(std::string(KF_BINARY_DIR) + "/screenshots");
  sheet1.save(QString(KF_BINARY_DIR) + "/screenshots/print_sheet1.png");
  sheet4.save(QString(KF_BINARY_DIR) + "/screenshots/print_sheet4.png");
  // A sheet is 220 pixels high here, so 55 and 165 are the middles of its upper and lower halves,
  // and 85 is the middle of its width.
  const QRgb upper = sheet4.pixel(85, 55), lower = sheet4.pixel(85, 165);
  EXPECT_FALSE(IsWhite(upper)) << "member 7 in the upper half";
  EXPECT_TRUE(IsWhite(lower)) << "nothing in the lower half";
  EXPECT_NE(sheet1.pixel(85, 55), sheet1.pixel(85, 165)) << "members 1 and 2 one above the other";
  EXPECT_FALSE(IsWhite(sheet1.pixel(85, 165)));
  EXPECT_TRUE(fs::exists(dir_ / "KD001B.ZIP"));
  // The four are the archive, seven.pdf and the two sheet pictures made above.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 4) << "no member written to disk";
}

TEST_F(BitmapPrintingTest, OneInchLeftMarginStartsTheImageOneInchFromThePaperEdge) {
  WriteBmp("KD001P01.BMP", QColor(0, 0, 160));
  Zip("KD001P.ZIP", {"KD001P01.BMP"});
  record_.PageZip1 = 1;
  AnswerOptions("1");
  EXPECT_EQ(PrintSongBitmapPages(Pdf("margin.pdf"), pages_, Source(), nullptr), PrintOutcome::Done);
  EXPECT_EQ(BitmapPrintMargins.left, 1.0);
  const QImage page = PdfPicture(pdf_, 1, 100, (dir_ / "margin").string());
  ASSERT_EQ(page.width(), 850);
  // Scans one row across the image for its first and last pixel that is not white; these are the
  // edges of the print.
  int first = -1, last = -1;
  for (int x = 0; x < page.width(); ++x)
    if (!IsWhite(page.pixel(x, 500))) {
      if (first < 0) first = x;
      last = x;
    }
  // At 100 dpi one inch is 100 pixels. Measured from the printable area instead, the image would
  // start at 125.
  EXPECT_NEAR(first, 100, 1) << "1 inch from the paper's edge";
  EXPECT_NEAR(last, 850 - 25, 1) << "the right margin of a quarter inch";
  int top = -1;
  for (int y = 0; y < page.height() && top < 0; ++y)
    if (!IsWhite(page.pixel(400, y))) top = y;
  // The top margin was not changed, so it is the printer's quarter inch: 25 pixels.
  EXPECT_NEAR(top, 25, 1);
}

TEST_F(BitmapPrintingTest, CancelInTheCancelBoxEndsTheJobAtTheNextSheet) {
  ScreenArchive(8);
  // Called after each sheet while the job is still running, which is the only time the cancel box
  // exists. The click after sheet 2 is seen before sheet 3, so two of the four sheets count as
  // printed.
  pages_.afterSheet = [this](int sheet) {
    ASSERT_NE(pages_.CancelBox(), nullptr);
    EXPECT_TRUE(pages_.CancelBox()->isVisible());
    std::string text;
    // The labels are joined, so the check does not depend on which of them names the printer.
    for (QLabel* label : pages_.CancelBox()->findChildren<QLabel*>()) text += label->text().toStdString();
    EXPECT_THAT(text, HasSubstr("Printing on the cancel.pdf")) << "where it prints";
    if (sheet == 2) Click(pages_.CancelBox(), "Cancel");
  };
  AnswerOptions();
  // The job's target already holds something else, so a job that wrote into it directly would be
  // noticed.
  std::ofstream(dir_ / "cancel.pdf") << "the old file";
  EXPECT_EQ(PrintSongBitmapPages(Pdf("cancel.pdf"), pages_, Source(), nullptr), PrintOutcome::Cancelled);
  EXPECT_EQ(pages_.SheetsPrinted(), 2);
  EXPECT_EQ(Bytes(pdf_), "the old file") << "a cancelled job keeps what the file held";
  EXPECT_EQ(pages_.CancelBox(), nullptr) << "the box is gone with the job";
}

// A stop asked for by a signal ends the job at the next sheet, as Cancel does.
TEST_F(BitmapPrintingTest, AStopRequestEndsTheJobAndKeepsTheOldFile) {
  ScreenArchive(8);
  pages_.afterSheet = [](int sheet) {
    if (sheet == 1) RequestStop();
  };
  AnswerOptions();
  std::ofstream(dir_ / "stop.pdf") << "the old file";
  EXPECT_EQ(PrintSongBitmapPages(Pdf("stop.pdf"), pages_, Source(), nullptr), PrintOutcome::Cancelled);
  // The request comes after sheet 1 of 4, and no further sheet is printed.
  EXPECT_EQ(pages_.SheetsPrinted(), 1);
  EXPECT_EQ(Bytes(pdf_), "the old file");
}

// Sheets 2 to 3 of 7 screen pages: two sheets, the first holding members 3 and 4.
TEST_F(BitmapPrintingTest, ARangeOfSheetsPrintsFromItsStart) {
  ScreenArchive(7);
  // Sheet n holds members 2n-1 and 2n, so sheets 2 to 3 are members 3 to 6. Page 1 of the PDF is
  // therefore sheet 2, and page 2 starts with member 5.
  AnswerOptions(nullptr, "2", "3");
  std::ofstream(dir_ / "range.pdf") << "an older print";
  EXPECT_EQ(PrintSongBitmapPages(Pdf("range.pdf"), pages_, Source(), nullptr), PrintOutcome::Done);
  EXPECT_EQ(PdfPages(pdf_), 2) << "the whole new file replaced the old one";
  const QImage first = PdfPicture(pdf_, 1, 20, (dir_ / "first").string());
  ASSERT_EQ(first.size(), QSize(170, 220));
  EXPECT_TRUE(Near(first.pixel(85, 55), MemberColour(3))) << "member 3 in the upper half";
  EXPECT_TRUE(Near(first.pixel(85, 165), MemberColour(4))) << "member 4 in the lower half";
  const QImage second = PdfPicture(pdf_, 2, 20, (dir_ / "second").string());
  EXPECT_TRUE(Near(second.pixel(85, 55), MemberColour(5)));
}

// A file that cannot be made (the automatic print into a missing folder;
// the system print dialog refuses such a file itself): the job does not
// start, and says so.
TEST_F(BitmapPrintingTest, AJobThatCannotStartSaysSo) {
  ScreenArchive(2);
  // With an automatic print file set, the job asks nothing, so no dialog answers are queued in
  // this test.
  SetAutomaticPrintFile((dir_ / "no such folder" / "out.pdf").string());
  EXPECT_EQ(PrintSongBitmapPages(SessionPrinter(), pages_, Source(), nullptr), PrintOutcome::Failed);
  ASSERT_EQ(boxes_.boxes().size(), 1u);
  EXPECT_THAT(boxes_.boxes()[0].text, HasSubstr(LoadStringById(kStrPrintCannotStart)));
  EXPECT_THAT(boxes_.boxes()[0].text, HasSubstr("no such folder"));
}

TEST_F(BitmapPrintingTest, AMemberThatIsNoBitmapEndsTheJobAndKeepsThePrintedSheets) {
  WriteBmp("KD001001.BMP", Qt::red);
  WriteBmp("KD001002.BMP", Qt::green);
  // The bad member is the third, so sheet 1 with members 1 and 2 is already printed when the job
  // fails. Sheet 2 is not counted, although member 4 is a good bitmap.
  std::ofstream(dir_ / "KD001003.BMP") << "not a bitmap";
  WriteBmp("KD001004.BMP", Qt::blue);
  Zip("KD001B.ZIP", {"KD001001.BMP", "KD001002.BMP", "KD001003.BMP", "KD001004.BMP"});
  record_.ScreenZip1 = 1;
  AnswerOptions();
  EXPECT_EQ(PrintSongBitmapPages(Pdf("bad.pdf"), pages_, Source(), nullptr), PrintOutcome::Failed);
  ASSERT_EQ(boxes_.boxes().size(), 1u);
  EXPECT_THAT(boxes_.boxes()[0].text, HasSubstr(LoadStringById(kStrUnzipError)));
  EXPECT_EQ(pages_.SheetsPrinted(), 1);
  EXPECT_EQ(PdfPages(pdf_), 1);
}

// A damaged first member: nothing was printed, so the old file stays as it was.
TEST_F(BitmapPrintingTest, ADamagedFirstMemberKeepsTheOldFile) {
  std::ofstream(dir_ / "KD001001.BMP") << "not a bitmap";
  WriteBmp("KD001002.BMP", Qt::green);
  Zip("KD001B.ZIP", {"KD001001.BMP", "KD001002.BMP"});
  record_.ScreenZip1 = 1;
  AnswerOptions();
  std::ofstream(dir_ / "first.pdf") << "the old file";
  EXPECT_EQ(PrintSongBitmapPages(Pdf("first.pdf"), pages_, Source(), nullptr), PrintOutcome::Failed);
  // The difference from the test above: no sheet was finished, so there is nothing worth keeping
  // in place of the old file.
  EXPECT_EQ(pages_.SheetsPrinted(), 0);
  EXPECT_EQ(Bytes(pdf_), "the old file");
}

TEST_F(BitmapPrintingTest, MissingUnreadableAndEmptyArchivesAreNamed) {
  struct Case {
    const char* name;
    std::function<void()> make;
    uint16_t message;
  };
  // The cases share one record_ and run in this order. The first clears the record, and each of
  // the others sets the flag it needs.
  const Case cases[] = {
      {"no bitmaps in the record", [this] { record_ = {}; }, kStrNoBitmaps},
      {"missing", [this] { record_.ScreenZip1 = 1; }, kStrZipReadError},
      {"unreadable",
       [this] {
         record_.ScreenZip1 = 1;
         std::ofstream(dir_ / "KD001B.ZIP") << "garbage, not an archive";
       },
       kStrZipReadError},
      {"empty",
       [this] {
         record_.ScreenZip1 = 1;
         // A ZIP with only its end record. The bytes after the signature are zero, so it counts no
         // members: it can be read, but there is nothing in it.
         const char eocd[22] = {'P', 'K', 5, 6};
         std::ofstream(dir_ / "KD001B.ZIP", std::ios::binary).write(eocd, sizeof eocd);
       },
       kStrZipEmpty},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the previous case's archive; without this, "missing" could find one.
    fs::remove(dir_ / "KD001B.ZIP");
    boxes_.Clear();
    c.make();
    // No answer is queued for a dialog: these archives must be refused before the options are
    // asked for.
    EXPECT_EQ(PrintSongBitmapPages(Pdf("none.pdf"), pages_, Source(), nullptr), PrintOutcome::Failed);
    ASSERT_EQ(boxes_.boxes().size(), 1u);
    EXPECT_EQ(boxes_.boxes()[0].text, LoadStringById(c.message));
    EXPECT_FALSE(fs::exists(pdf_));
  }
}

TEST_F(BitmapPrintingTest, OptionsRefuseMarginsThatWouldMirrorThePrint) {
  // One margin is negative, the other larger than the whole sheet.
  for (const char* margin : {"-1", "20"}) {
    SCOPED_TRACE(margin);
    boxes_.Clear();
    int start = 1, end = 3;
    WhenModal([margin](QWidget* d) {
      d->findChild<QLineEdit*>("TopMarginEdit")->setText(margin);
      Click(d, "OKPrint");
      EXPECT_TRUE(d->isVisible()) << "the dialog stays open";
      // Changed just before Cancel, so the check that start is still 1 shows that a cancelled
      // dialog hands nothing back.
      d->findChild<QLineEdit*>("StartPageEdit")->setText("2");
      Click(d, "Cancel");
    });
    EXPECT_FALSE(RunBitmapPrintOptions(nullptr, start, end, 3, nullptr));
    ASSERT_EQ(boxes_.boxes().size(), 1u);
    EXPECT_THAT(boxes_.boxes()[0].text, HasSubstr("Number is out of range."));
    EXPECT_EQ(BitmapPrintMargins, BitmapMargins{});
    EXPECT_EQ(start, 1);
  }
  int start = 1, end = 3;
  WhenModal([this](QWidget* d) {
    // The dialog was opened for 3 sheets, so a start of 4 is refused and the same dialog stays
    // open for the corrected entries.
    d->findChild<QLineEdit*>("StartPageEdit")->setText("4");
    Click(d, "OKPrint");
    EXPECT_TRUE(d->isVisible()) << "start beyond the sheets";
    d->findChild<QLineEdit*>("StartPageEdit")->setText("2");
    d->findChild<QLineEdit*>("BottomMarginEdit")->setText("0.5");
    // Queued only now, because the refused OK opens no print dialog; the one that passes does.
    AnswerPrintDialog((dir_ / "options.pdf").string());
    Click(d, "OKPrint");
  });
  EXPECT_TRUE(RunBitmapPrintOptions(nullptr, start, end, 3, nullptr));
  EXPECT_EQ(start, 2);
  EXPECT_EQ(BitmapPrintMargins.bottom, 0.5);
}

TEST_F(BitmapPrintingTest, HtmlPrintsThroughTheDocument) {
  QTextDocument doc;
  doc.setHtml("<html><head><title>Contents</title></head><body><h1>Chapter</h1><p>Text</p></body></html>");
  Pdf("html.pdf").setDocName("Notation");  // what a notation print left
  EXPECT_TRUE(PrintHtmlDocument(&doc, &printer_));
  EXPECT_EQ(PdfPages(pdf_), 1);
  // The `::` is needed: inside a test body a plain Run would find the test class's own Run method.
  // The document name was set to "Notation" before, so this title can only come from the page.
  EXPECT_THAT(::Run("pdfinfo '" + pdf_ + "'"), ::testing::ContainsRegex("Title: +Contents\n")) << "the page's title";
  WhenModal([this](QWidget* d) {
    EXPECT_EQ(d->windowTitle(), "Print: Chapter");
    AnswerPrintDialog(pdf_, &printDialog_);
    Click(d, "OKPrint");
  });
  EXPECT_TRUE(ConfirmPrint(nullptr, "Print: Chapter", nullptr));
  EXPECT_TRUE(printDialog_.answered);
  // The session's printer keeps the choice.
  EXPECT_EQ(SessionPrinter().outputFileName().toStdString(), pdf_);
  WhenModal([](QWidget* d) { Click(d, "Cancel"); });
  EXPECT_FALSE(ConfirmPrint(nullptr, "Print: Chapter", nullptr));
}

// Setup Printer... opens the system print dialog (no page-setup warning for
// a PDF printer), and OK - Print then asks no more.
TEST_F(BitmapPrintingTest, SetupPrinterChoosesWhereItPrints) {
  // Static because a Qt message handler is a plain function pointer, so the lambda may not capture
  // anything. Being static, the list must be cleared first.
  static std::vector<std::string> warnings;
  warnings.clear();
  QtMessageHandler previous = qInstallMessageHandler(
      [](QtMsgType, const QMessageLogContext&, const QString& text) { warnings.push_back(text.toStdString()); });
  const std::string pdf = (dir_ / "setup.pdf").string();
  int opened = 0;
  WhenModal([&](QWidget* d) {
    // One answer for two clicks: SetupPrinter uses it, and no second one is prepared because
    // OKPrint must not open the print dialog again.
    AnswerPrintDialog(pdf, &printDialog_);
    Click(d, "SetupPrinter");
    ++opened;
    Click(d, "OKPrint");
  });
  EXPECT_TRUE(ConfirmPrint(nullptr, "Print: Chapter", nullptr));
  // Puts the old handler back before the checks, so later messages no longer land in the list.
  qInstallMessageHandler(previous);
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(printDialog_.dialogClass.find("PrintDialog") != std::string::npos, true) << printDialog_.dialogClass;
  EXPECT_EQ(SessionPrinter().outputFileName().toStdString(), pdf);
  for (const std::string& w : warnings) EXPECT_THAT(w, ::testing::Not(HasSubstr("non-native"))) << w;
}

// A print to a file on a full disk (a real small tmpfs, with no room and
// with some): the old PDF stays byte for byte, the user is told which file
// and why, the job failed; the next print of the run writes a whole PDF.
TEST_F(BitmapPrintingTest, AFullDiskKeepsTheOldFileAndTheNextPrintIsWhole) {
  ScreenArchive(8);
  // The old file: this print, whole, made elsewhere first.
  SetAutomaticPrintFile((dir_ / "long.pdf").string());
  ASSERT_EQ(PrintSongBitmapPages(SessionPrinter(), pages_, Source(), nullptr), PrintOutcome::Done);
  const std::string old = Bytes(dir_ / "long.pdf");
  // The larger room below is 12 KiB. A smaller print could fit in it, and then the disk would not
  // run full.
  ASSERT_GT(old.size(), 16u * 1024) << "a print larger than the room left";
  // With no room the first write already fails; with 12 KiB the print gets under way and fails in
  // the middle.
  for (size_t room : {size_t(0), size_t(12 * 1024)}) {
    SCOPED_TRACE(room);
    const fs::path full = dir_ / ("full" + std::to_string(room));
    SmallDisk disk(full, 200);
    if (!disk.Mounted()) GTEST_SKIP() << "this system lets no test mount a small disk (CI runs as root)";
    std::ofstream(full / "long.pdf", std::ios::binary) << old;
    // Filled only after the old file is in place, since writing that file needs room as well.
    disk.Fill(room);
    boxes_.Clear();
    SetAutomaticPrintFile((full / "long.pdf").string());
    EXPECT_EQ(PrintSongBitmapPages(SessionPrinter(), pages_, Source(), nullptr), PrintOutcome::Failed);
    EXPECT_EQ(Bytes(full / "long.pdf"), old) << "the old file is byte-identical";
    ASSERT_EQ(boxes_.boxes().size(), 1u);
    EXPECT_THAT(boxes_.boxes()[0].text,
                HasSubstr(LoadStringById(kStrPrintFileNotWritten) + (full / "long.pdf").string()));
    // The reason is the system's own text for a full disk.
    EXPECT_THAT(boxes_.boxes()[0].text, HasSubstr(std::strerror(ENOSPC)));
    // TearDown looks only in the test folder itself, not in folders below it, so leftovers on the
    // small disk are checked here.
    for (const auto& e : fs::directory_iterator(full))
      EXPECT_NE(e.path().filename().string()[0], '.') << "temporary file left: " << e.path();
    // The next print of the run, elsewhere, is whole.
    const fs::path after = dir_ / ("after" + std::to_string(room) + ".pdf");
    SetAutomaticPrintFile(after.string());
    EXPECT_EQ(PrintSongBitmapPages(SessionPrinter(), pages_, Source(), nullptr), PrintOutcome::Done);
    // Eight screen pages, two to a sheet. The failed print before it must leave nothing behind
    // that shortens this one.
    EXPECT_EQ(PdfPages(after.string()), 4);
  }
}

}  // namespace
