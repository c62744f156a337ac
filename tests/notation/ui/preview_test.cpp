// The print preview: the page size rule, the preview printer's bounds, and
// the preview window as the user drives it from the notation window (pages
// drawn through the printer's paint code, white under a dark palette,
// navigation, a re-render with fewer pages, Save, Save Range, Print).
#include <gtest/gtest.h>

#include <QApplication>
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
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "notation/PagePictures.h"
#include "notation/ui/NotationOptionsDialogs.h"
#include "notation/ui/NotationPagePainter.h"
#include "notation/ui/PrintOptionsDialogs.h"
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
    win->PrintOptions().systemsPerPage = 3;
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
  // the entered systems per page.
  bool previewShown = false;
  WhenModal<TPrintOptions>([&](TPrintOptions* d) {
    Type(d, 116, "2");
    WhenModal<TPPreviewFrm>([&](TPPreviewFrm* f) {
      previewShown = true;
      EXPECT_EQ(win->PrintOptions().systemsPerPage, 2);
      EXPECT_GT(win->PreviewPrinter()->PageCount(), 3);
      f->reject();
    });
    qobject_cast<QPushButton*>(d->FindItem(5))->click();
  });
  static_cast<QPushButton*>(win->Tool(kToolPrint))->click();
  EXPECT_TRUE(previewShown);
  EXPECT_FALSE(QFile::exists(dir.filePath("again.pdf")));
}

}  // namespace
