// The real main window over a content set built to escape its folder, and
// written with the slips of a new author (a misspelt key, a bad value, a
// listed song without its file, no help pages):
// symbolic links to files and folders outside, "../", absolute names and
// "file:" addresses, reached through every way in (the song's start-up page,
// the song's own files, memos and trivia, page links, media links and page
// buttons of each type). Nothing outside is shown, played or run, and each
// gets a message naming it; so does each slip.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QPixmap>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBrowser>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "content/ContentDefinition.h"
#include "content/SongLibrary.h"
#include "mainwindow/MainWindowState.h"
#include "mainwindow/ProgramEnvironment.h"
#include "mainwindow/ui/ContentBrowser.h"
#include "mainwindow/ui/MainWindowParts.h"
#include "mainwindow/ui/TKeyfolio.h"
#include "mainwindow/ui/TKeyfolioViews.h"
#include "shared/StringTable.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kSecret = "OUTSIDE-SECRET";

void Write(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

class OutsideLinksTest : public ::testing::Test {
public:
  static void SetUpTestSuite() {
    root_ = fs::temp_directory_path() / ("kf_outside_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    const fs::path demo = fs::path(KF_BINARY_DIR) / "demo";
    const fs::path out = root_ / "outside";
    set_ = root_ / "set";
    fs::create_directories(out);
    fs::create_directories(set_);
    fs::create_directories(root_ / "bin");
    // What lies outside: pages, texts and media that would show or sound.
    const std::string page = std::string("<html><body><p>") + kSecret + "</p></body></html>";
    Write(out / "page.htm", page);
    Write(out / "secret.txt", kSecret);
    Write(out / "memo.txt", std::string("@1\r\n") + kSecret + "\r\n");
    Write(out / "trivia.txt", std::string("@1\r\n") + kSecret + "\r\n");
    fs::copy_file(demo / "KD001.WAV", out / "clip.wav");
    fs::copy_file(demo / "KD001.BRY", out / "song.bry");
    fs::copy_file(demo / "KD001.ZBC", out / "song.zbc");
    fs::copy_file(demo / "KD001B.ZIP", out / "songb.zip");
    fs::copy_file(demo / "KD002.MID", out / "song.mid");
    Write(out / "run.sh", "#!/bin/sh\ntouch \"$(dirname \"$0\")/ran\"\n");
    fs::permissions(out / "run.sh", fs::perms::owner_all);

    // The set: its own pages and first song, and links out of it.
    Write(set_ / "Chapters.htm", "<p>Own chapters</p>");
    Write(set_ / "Contents.htm", "<p>Own contents</p>");
    fs::copy_file(demo / "KD001.MID", set_ / "KH001.MID");
    fs::create_symlink(out / "page.htm", set_ / "KHLINKP.HTM");
    fs::create_symlink("../outside/secret.txt", set_ / "KHLINK.TXT");
    fs::create_symlink(out, set_ / "KHOUT");
    fs::create_symlink(out / "clip.wav", set_ / "KHLINK.WAV");
    fs::create_symlink(out / "clip.wav", set_ / "KH001.WAV");
    fs::create_symlink(out / "song.bry", set_ / "KH001.BRY");
    fs::create_symlink(out / "song.zbc", set_ / "KH001.ZBC");
    fs::create_symlink(out / "songb.zip", set_ / "KH001B.ZIP");
    fs::create_symlink(out / "song.mid", set_ / "KH002.MID");
    fs::create_symlink(out / "memo.txt", set_ / "KHMEMO0.TXT");
    fs::create_symlink(out / "trivia.txt", set_ / "KHTRIV0.TXT");
    Write(set_ / "DEFINE.TXT",
          "PREFIX=KH\r\nPROGRAMTITLE=Outside\r\nQZNUMBEROFSONGS=3\r\nQZNUMBEROFLISTS=1\r\nLISTTITLES=All\r\n"
          "LIST=1=1,2,3\r\nSONGTITLE=1=One\r\nSONGTITLE=2=Two\r\nSONGTITLE=3=Three\r\nMULTICD=FALSE\r\n"
          "USINGSONGMEMOS=TRUE\r\nHTMLLOAD=1=Chapters.htm=KHLINKP.HTM\r\n"
          "TEMPOO=1=90\r\n"   // line 13
          "KEY=2=H\r\n");     // line 14
    Write(root_ / "bin" / "KH_ZBP.INI", "[Input Ports]\r\n[Output Ports]\r\nBuilt-in Synthesizer\r\n");

    InstallMainWindowParts();
    EnvironmentOptions options;
    options.programPath = (root_ / "bin" / "keyfolio").string();
    options.dataFolder = set_.string();
    AutomationOptions automation;
    automation.messageLog = (root_ / "log").string();
    window_ = new TKeyfolio(options, automation);
    ASSERT_TRUE(window_->CreateCompleted());
    window_->show();
    ASSERT_TRUE(QTest::qWaitFor([] { return window_->Pump().Enabled(); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([] { return CurrentSong == 1; }, 10000));
    QTest::qWait(200);
  }
  static void TearDownTestSuite() {
    delete window_;
    window_ = nullptr;
    ExitProgramEnvironment();
    fs::remove_all(root_);
  }

protected:
  static std::string Log() {
    std::ifstream in(root_ / "log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static ContentBrowser* Pane(bool chapter) {
    return qobject_cast<ContentBrowser*>(chapter ? window_->ChapterPane() : window_->ContentsPane());
  }
  // Any widget of the program showing the text of a file outside, or any
  // window besides the main one (a text viewer, a clip player, a page window).
  static std::string WhatShowsOutside() {
    for (QWidget* w : QApplication::allWidgets()) {
      QString text;
      if (auto* b = qobject_cast<QTextEdit*>(w)) text = b->toPlainText();
      else if (auto* e = qobject_cast<QPlainTextEdit*>(w)) text = e->toPlainText();
      else if (auto* l = qobject_cast<QLabel*>(w)) text = l->text();
      if (text.contains(kSecret)) return w->metaObject()->className();
    }
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w != window_ && w->isVisible() && w->isWindow() && !w->inherits("QMenu") && !w->inherits("TAlerterForm"))
        return std::string("window ") + w->metaObject()->className() + " " + w->windowTitle().toStdString();
    return {};
  }

  static inline fs::path root_, set_;
  static inline TKeyfolio* window_ = nullptr;
};

TEST_F(OutsideLinksTest, TheSongsStartPageAndItsOwnFilesAreRefusedByName) {
  const std::string log = Log();
  const std::string refused = LoadStringById(9754);
  // The start-up page of song 1, the song's wave, bar array, buttons and page
  // archive, and the memo and trivia files are all links out of the set.
  for (const char* name : {"KHLINKP.HTM", "KH001.WAV", "KH001.BRY", "KH001.ZBC", "KH001B.ZIP", "KHMEMO0.TXT"}) {
    SCOPED_TRACE(name);
    EXPECT_NE(log.find(refused + " " + name), std::string::npos) << log;
  }
  EXPECT_EQ(Pane(false)->source().fileName(), "Contents.htm") << "the contents pane keeps the set's own page";
  EXPECT_EQ(SongTypeOf(1).AudioTracks, 0) << "the wave outside was not read";
  EXPECT_EQ(WhatShowsOutside(), "");

  // Song 2's MIDI file is a link out: the song does not play from it.
  int index = window_->SongCombo()->findData(2);
  ASSERT_GE(index, 0);
  window_->SongComboChange(index);
  ASSERT_TRUE(QTest::qWaitFor([] { return Log().find(LoadStringById(9754) + " KH002.MID") != std::string::npos; }, 5000))
      << Log();
  EXPECT_NE(CurrentSong, 2);
}

TEST_F(OutsideLinksTest, SlipsOfTheAuthorAreNamedWithTheirKeyValueOrFile) {
  const std::string log = Log();
  EXPECT_NE(log.find("Error\t" + LoadStringById(9475) + " 13: TEMPOO=1=90"), std::string::npos) << log;
  EXPECT_NE(log.find("Error\tError in line 14 in Define.Txt: KEY=2=H"), std::string::npos) << log;

  // Song 3 is listed but has no file. Chosen in the box, it is passed over
  // for the next song of the box, and the alert names its file; played
  // alone, it is named in a box and the song box goes back to the song
  // still loaded.
  fs::remove(root_ / "log");
  int index = window_->SongCombo()->findData(3);
  ASSERT_GE(index, 0);
  window_->SongCombo()->setCurrentIndex(index);
  window_->SongComboChange(index);
  ASSERT_TRUE(QTest::qWaitFor([] { return CurrentSong == 1; }, 5000));
  EXPECT_TRUE(QTest::qWaitFor([] { return Log().find("alert\t" + LoadStringById(9763) + " KH003.MID") != std::string::npos; }, 5000))
      << Log();
  EXPECT_EQ(window_->SongCombo()->currentData().toInt(), 1);

  fs::remove(root_ / "log");
  PlaySongAlone(*window_, 3);
  ASSERT_TRUE(QTest::qWaitFor([] { return Log().find("Error\t" + LoadStringById(9763) + " KH003.MID") != std::string::npos; }, 5000))
      << Log();
  EXPECT_EQ(CurrentSong, 1);
  EXPECT_EQ(window_->SongCombo()->currentData().toInt(), 1);

  // F1 with no help pages says so, naming the page looked for.
  fs::remove(root_ / "log");
  window_->activateWindow();
  QTest::keyClick(window_, Qt::Key_F1);
  EXPECT_TRUE(QTest::qWaitFor([] { return Log().find(LoadStringById(9476) + " KHH001.HTM") != std::string::npos; }, 5000))
      << Log();
}

TEST_F(OutsideLinksTest, LinksAndButtonsOfEveryKindLeadNowhereOutsideAndSaySo) {
  const std::string outside = (root_ / "outside").string();
  const std::string refused = LoadStringById(9754);
  const struct {
    bool fromChapter;
    std::string href;
    std::string message;  // the log line must hold it
  } cases[] = {
      // Page links into either pane, plain and combined.
      {true, "KHLINKP.HTM", refused + " KHLINKP.HTM"},
      {false, "$khout/page.htm", refused + " khout/page.htm"},
      {true, "%KHLINKP.HTM,Contents.htm", refused + " KHLINKP.HTM"},
      {true, "../outside/page.htm", LoadStringById(9902) + "../outside/page.htm"},
      {true, "%Chapters.htm,../outside/page.htm,", LoadStringById(9902) + "%Chapters.htm,../outside/page.htm,"},
      {true, "file://" + outside + "/page.htm", LoadStringById(9902) + "file://" + outside + "/page.htm"},
      {true, outside + "/page.htm", LoadStringById(9902)},
      // A media link to a wave outside.
      {true, "KHLINK.WAV", refused + " KHLINK.WAV"},
      // Buttons: a text file (a link, a folder link, an absolute name), clips
      // of each kind, the HTML page window, a program.
      {false, "=0=KHLINK.TXT", refused + " KHLINK.TXT"},
      {false, "=0=KHOUT\\secret.txt", refused + " KHOUT\\secret.txt"},
      {false, "=0=" + outside + "/secret.txt", refused + " " + outside + "/secret.txt"},
      {false, "=1=0=0=0=0=0=0=0=0=0=0=0=0=KHLINK.WAV", refused + " KHLINK.WAV"},
      {false, "=2=0=0=0=0=0=0=0=0=0=0=0=0=KHOUT/clip.wav", refused + " KHOUT/clip.wav"},
      {false, "=3=0=0=0=0=0=0=0=0=0=0=0=0=KHLINK.WAV;Clip;KHLINKP.HTM", refused + " KHLINK.WAV"},
      {false, "=4=0=0=0=0=0=0=0=0=0=0=0=0=KHLINKP.HTM", refused + " KHLINKP.HTM"},
      {false, "=6=0=0=0=0=0=0=0=0=0=0=0=0=KHOUT/run.sh", refused + " KHOUT/run.sh"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.href);
    fs::remove(root_ / "log");
    emit Pane(c.fromChapter)->linkClickedRaw(QString::fromStdString(c.href));
    QTest::qWait(50);
    const std::string log = Log();
    EXPECT_NE(log.find(c.message), std::string::npos) << log;
    EXPECT_EQ(Pane(true)->source().fileName(), "Chapters.htm");
    EXPECT_EQ(Pane(false)->source().fileName(), "Contents.htm");
    EXPECT_EQ(WhatShowsOutside(), "");
  }
  EXPECT_FALSE(fs::exists(root_ / "outside" / "ran")) << "the program outside was run";
}

TEST_F(OutsideLinksTest, APagesPicturesAndStyleSheetsOutsideAreNotReadAndEachIsNamedOnce) {
  const fs::path out = root_ / "outside";
  QImage(7, 5, QImage::Format_RGB32).save(QString::fromStdString((out / "pic.png").string()), "PNG");
  QImage(3, 3, QImage::Format_RGB32).save(QString::fromStdString((set_ / "KHOWN.PNG").string()), "PNG");
  Write(out / "style.css", "p { color: #ff0000 }");
  fs::create_symlink(out / "pic.png", set_ / "KHPIC.PNG");
  const std::string refused = LoadStringById(9754);
  const std::vector<std::string> outside = {"../outside/pic.png", (out / "pic.png").string(),
                                            "file://" + (out / "pic.png").string(), "KHPIC.PNG",
                                            "KHOUT/pic.png", (out / "style.css").string()};
  std::string page = "<html><head><link rel=\"stylesheet\" href=\"" + (out / "style.css").string() +
                     "\"></head><body><p>Pictures</p>";
  for (size_t i = 0; i + 1 < outside.size(); ++i) page += "<img src=\"" + outside[i] + "\">";
  page += "<img src=\"khown.png\"><img src=\"KHPIC.PNG\"></body></html>";
  Write(set_ / "KHPAGE.HTM", page);
  fs::remove(root_ / "log");
  emit Pane(true)->linkClickedRaw("KHPAGE.HTM");
  ContentBrowser* pane = Pane(false);
  ASSERT_TRUE(QTest::qWaitFor([&] { return pane->source().fileName() == "KHPAGE.HTM"; }, 5000));
  pane->grab();  // laid out and painted: every picture asked for
  QTest::qWait(100);

  // What the viewer got for each name: the set's own picture, and for a
  // name outside nothing of the file there.
  auto size = [&](const std::string& name) {
    QVariant v = pane->document()->resource(QTextDocument::ImageResource, QUrl(QString::fromStdString(name)));
    if (v.userType() == QMetaType::QImage) return v.value<QImage>().size();
    if (v.userType() == QMetaType::QPixmap) return v.value<QPixmap>().size();
    QImage image;
    image.loadFromData(v.toByteArray());
    return image.size();
  };
  EXPECT_EQ(size("khown.png"), QSize(3, 3));
  for (size_t i = 0; i + 1 < outside.size(); ++i) {
    SCOPED_TRACE(outside[i]);
    EXPECT_NE(size(outside[i]), QSize(7, 5)) << "the picture outside reached the page";
  }
  QVariant css = pane->document()->resource(QTextDocument::StyleSheetResource, QUrl(QString::fromStdString(outside.back())));
  EXPECT_FALSE(css.toByteArray().contains("ff0000")) << "the style sheet outside reached the page";

  const std::string log = Log();
  for (const std::string& name : outside) {
    SCOPED_TRACE(name);
    size_t count = 0;
    for (size_t at = log.find(refused + " " + name + "\n"); at != std::string::npos;
         at = log.find(refused + " " + name + "\n", at + 1))
      ++count;
    EXPECT_EQ(count, 1u) << log;
  }
  EXPECT_EQ(log.find("KHOWN"), std::string::npos) << log;
}

}  // namespace
