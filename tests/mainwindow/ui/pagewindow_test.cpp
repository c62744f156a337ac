// The page window, the About box, help pages and the drive dialog, over the
// demo content set built into build/demo.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "content/ContentDefinition.h"
#include "content/SongLibrary.h"
#include "mainwindow/DriveChoice.h"
#include "mainwindow/PageWindowPlacement.h"
#include "mainwindow/ProgramEnvironment.h"
#include "mainwindow/ui/ContentBrowser.h"
#include "mainwindow/ui/TCDLetterForm.h"
#include "mainwindow/ui/THTMLDlg.h"
#include "platform/engine/EngineBlocks.h"
#include "platform/engine/MidiPort.h"
#include "shared/MessageBox.h"
#include "shared/SettingsKeys.h"
#include "shared/SettingsPaths.h"
#include "shared/StringTable.h"
#include "shared/ui/TLanguageDialog.h"
#include "shared/ui/TXQForm.h"
#include "song/MidiDevices.h"
#include "song/ui/TDRIVERS.h"
#include "song/SongModel.h"
#include "song/ui/TEventList.h"
#include "audio/ui/TDMADialog.h"

namespace fs = std::filesystem;

namespace {

// The viewport point of the first link whose href is `href`.
QPoint LinkPoint(QTextBrowser* browser, const QString& href) {
  // Walks the document block by block and fragment by fragment, comparing the href text exactly.
  // The cursor goes one character into the fragment, so its rectangle lies within the link's own
  // text and not on the boundary before it. cursorRect already answers in viewport coordinates,
  // which is what a simulated click needs. An unknown href gives (-1, -1), and ClickLink tests x
  // for that.
  QTextDocument* doc = browser->document();
  for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      QTextFragment fragment = it.fragment();
      if (fragment.charFormat().anchorHref() != href) continue;
      QTextCursor cursor(doc);
      cursor.setPosition(fragment.position() + 1);
      QRect r = browser->cursorRect(cursor);
      return {r.left(), r.center().y()};
    }
  }
  return {-1, -1};
}

// The ASSERT needs a function that returns void, and it leaves this helper only: after a missing
// link the calling test carries on, with the failure recorded and no click sent.
void ClickLink(QTextBrowser* browser, const QString& href) {
  QPoint p = LinkPoint(browser, href);
  ASSERT_GE(p.x(), 0) << "no link " << href.toStdString();
  QTest::mouseClick(browser->viewport(), Qt::LeftButton, {}, p);
}

// Windows closed with deleteLater stay alive until their DeferredDelete event is delivered. No
// event loop is running in a test body, and processEvents alone does not deliver those events
// there, so they are sent by name first.
void FlushDeletes() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}

// Every test starts from reset global state with the demo folder as its content, and collects the
// hrefs that reach the page link handler in `links`.
class PageWindowTest : public ::testing::Test {
protected:
  // The globals are assigned after the three resets, so nothing the resets clear can undo them.
  // Emptying the font name and size keeps a font stored by one test from showing up in the next.
  void SetUp() override {
    ResetContentDefinition();
    ResetSongLibraryState();
    ResetStringTableState();
    demo = std::string(KF_BINARY_DIR) + "/demo/";
    ASSERT_TRUE(fs::exists(demo + "DEFINE.TXT")) << "the build makes the demo set";
    ContentFolders.Data = demo;
    ContentFolders.Program = demo;
    SongFilePrefix = "KD";
    ProgramTitle = "Keyfolio Demo";
    MultiDiscContent = false;
    UserSettings.HTMLFontName.clear();
    UserSettings.HTMLFontSize = 0;
    links.clear();
    SetPageLinkHandler([this](const std::string& href) { links.push_back(href); });
  }
  // The page window goes first and at once, not through deleteLater, so none is left for the next
  // test. The handlers must go too: they capture the fixture or locals of the test body, and would
  // be left holding dangling references.
  void TearDown() override {
    if (THTMLDlg* w = HTMLPageWindow()) delete w;
    SetPageLinkHandler({});
    SetWebAddressHandler({});
    SetHelpHandler({});
    ResetContentDefinition();
    ResetSongLibraryState();
    ResetStringTableState();
  }
  // A window that is closed but still waiting for its deferred delete is a top-level widget too
  // and is counted, so call FlushDeletes before relying on the number.
  int PageWindowCount() {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<THTMLDlg*>(w)) ++n;
    return n;
  }
  std::string demo;
  std::vector<std::string> links;
};

// Each kind of href must arrive as written in the page. The comparison is on the whole text, so an
// href split at a comma or semicolon, cut at the # or percent-decoded on the way would fail.
TEST_F(PageWindowTest, LinksReachTheHandlerRaw) {
  ShowHTMLPage(demo + "Commands.htm", "Commands", false);
  THTMLDlg* w = HTMLPageWindow();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->windowTitle(), "Commands");
  const QString hrefs[] = {"=4=10=20=300=200=0=0=0=0=0=0=0=0=Lesson.htm;Lesson notes",
                           "%Chapters.htm,Song007.htm#chorus,=5=7=1=5=8", "$Lesson.htm", "KD002.MID"};
  // The fixture's handler only records and opens nothing, so the same window serves all four
  // clicks and `w` stays valid.
  for (const QString& href : hrefs) ClickLink(w->Viewer(), href);
  ASSERT_EQ(links.size(), 4u);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(links[i], hrefs[i].toStdString());
}

TEST_F(PageWindowTest, PicturesResolveInAnyCaseButNeverOutside) {
  ContentBrowser browser;
  ASSERT_TRUE(browser.LoadPage(demo + "Lesson.htm"));
  // The same picture is asked for in two spellings, so at least one of them differs in case from
  // the file on disk and is found only by a lookup that ignores case.
  for (const char* name : {"Fiddle.jpg", "FIDDLE.JPG", "Keyboard.png"}) {
    SCOPED_TRACE(name);
    QVariant image = browser.loadResource(QTextDocument::ImageResource, QUrl(name));
    ASSERT_TRUE(image.canConvert<QImage>());
    EXPECT_FALSE(image.value<QImage>().isNull());
  }
  // A name outside gets a picture of its own, never none: with none Qt
  // would open the name itself.
  for (const char* outside : {"../demo/Fiddle.jpg", "/etc/hostname", "http://example.org/a.png"}) {
    SCOPED_TRACE(outside);
    QVariant image = browser.loadResource(QTextDocument::ImageResource, QUrl(outside));
    ASSERT_EQ(image.userType(), QMetaType::QImage);
    EXPECT_EQ(image.value<QImage>().size(), QSize(1, 1));
  }
  EXPECT_FALSE(browser.LoadPage(demo + "Missing.htm"));

  // Loaded through setSource (the panes), pictures come as addresses resolved
  // against the page's own: still only inside its folder.
  ContentBrowser pane;
  QUrl page = QUrl::fromLocalFile(QString::fromStdString(demo + "Lesson.htm"));
  pane.setSource(page);
  EXPECT_TRUE(pane.toPlainText().contains("Lesson notes"));
  EXPECT_EQ(pane.source(), page);
  EXPECT_TRUE(pane.loadResource(QTextDocument::ImageResource, page.resolved(QUrl("FIDDLE.JPG"))).isValid());
  // Files that exist, read as bytes: refused outside the folder.
  EXPECT_TRUE(pane.loadResource(QTextDocument::StyleSheetResource, page.resolved(QUrl("../demo/KDREADME.TXT"))).isValid());
  // The names are resolved against the page's address before the request. The first climbs from
  // the demo folder to the build folder above it; the second becomes the same file address as the
  // third. By contrast ../demo/KDREADME.TXT, just above, leads back into the page's folder and is
  // served.
  for (const char* outside : {"../CMakeCache.txt", "/etc/hostname", "file:///etc/hostname"}) {
    SCOPED_TRACE(outside);
    QVariant bytes = pane.loadResource(QTextDocument::StyleSheetResource, page.resolved(QUrl(outside)));
    EXPECT_TRUE(bytes.isValid()) << "an empty resource, so that Qt does not read the file itself";
    EXPECT_TRUE(bytes.toByteArray().isEmpty());
  }
}

// QPointer turns null when its object is destroyed, so it tells a window really deleted from one
// merely hidden. Each check comes after FlushDeletes, because the closing window is deleted only
// then.
TEST_F(PageWindowTest, OneWindowAtATimeClosedByCloseLinkAndEsc) {
  ShowHTMLPage(demo + "Contents.htm", "", false);
  QPointer<THTMLDlg> first = HTMLPageWindow();
  ShowHTMLPage(demo + "Lesson.htm", "", false);
  FlushDeletes();
  EXPECT_TRUE(first.isNull());
  EXPECT_EQ(PageWindowCount(), 1);
  QPointer<THTMLDlg> second = HTMLPageWindow();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->windowTitle().toStdString(), demo + "Lesson.htm") << "no caption: the path";
  EXPECT_TRUE(second->Viewer()->toPlainText().contains("Lesson notes"));
  // The window handles this href itself, and the empty `links` below proves that the page link
  // handler never saw it.
  ClickLink(second->Viewer(), "CLOSE");
  FlushDeletes();
  EXPECT_TRUE(second.isNull());
  EXPECT_EQ(HTMLPageWindow(), nullptr);
  EXPECT_TRUE(links.empty()) << "CLOSE is the window's own";

  ShowHTMLPage(demo + "Contents.htm", "", false);
  QPointer<THTMLDlg> third = HTMLPageWindow();
  // The key goes to the viewer, not to the window, since the text browser is where a reader's key
  // presses would land; Esc has to close the window from there as well.
  QTest::keyClick(third->Viewer(), Qt::Key_Escape);
  FlushDeletes();
  EXPECT_TRUE(third.isNull());
}

TEST_F(PageWindowTest, ALinkOfTheWindowMayReplaceIt) {
  // A page button in the page (type 4) opens the next page from inside the click.
  SetPageLinkHandler([this](const std::string& href) {
    links.push_back(href);
    ShowHTMLPage(demo + "Lesson.htm", "next", false);
  });
  ShowHTMLPage(demo + "Commands.htm", "", false);
  QPointer<THTMLDlg> first = HTMLPageWindow();
  // The handler opens the second page while the first viewer is still inside its own mouse event.
  // The old window therefore has to outlive the click and is gone only after the flush, which
  // leaves the new one as the sole page window.
  ClickLink(first->Viewer(), "$Lesson.htm");
  FlushDeletes();
  EXPECT_TRUE(first.isNull());
  ASSERT_NE(HTMLPageWindow(), nullptr);
  EXPECT_EQ(HTMLPageWindow()->windowTitle(), "next");
  EXPECT_EQ(PageWindowCount(), 1);
}

// With the help flag set, the caption argument is ignored in favour of the program title plus
// "Help", and the window is placed against the right edge of the screen.
TEST_F(PageWindowTest, HelpPlacementAndCaption) {
  QRect screen = QGuiApplication::primaryScreen()->geometry();
  ShowHTMLPage(demo + "KDH001.HTM", "ignored", true);
  THTMLDlg* w = HTMLPageWindow();
  EXPECT_EQ(w->windowTitle(), "Keyfolio Demo Help");
  EXPECT_EQ(w->geometry().x(), screen.width() - w->geometry().width()) << "right edge";

  // The rectangle is scaled from a 640 by 480 base to the real screen: 320 of 640 and 240 of 480
  // are both one half. On a 1920 by 1080 screen it becomes x 960, y 540, width 960, height 540.
  HelpWindowRect = {320, 240, 320, 240};
  ShowHTMLPage(demo + "KDH001.HTM", "", true);
  WindowRect expected = *ScaledHelpWindowRect(HelpWindowRect, screen.width(), screen.height());
  QRect g = HTMLPageWindow()->geometry();
  EXPECT_EQ((WindowRect{g.x(), g.y(), g.width(), g.height()}), expected);
  EXPECT_EQ(expected, (WindowRect{screen.width() / 2, screen.height() / 2, screen.width() / 2, screen.height() / 2}));
}

// Copy answers with a message box either way: text 9900 when nothing is selected, 9901 after a
// copy. The sink gathers the boxes in order, so the second click is judged by index 1.
TEST_F(PageWindowTest, CopyNeedsASelection) {
  RecordingMessageSink sink;
  ShowHTMLPage(demo + "Lesson.htm", "", false);
  THTMLDlg* w = HTMLPageWindow();
  auto* copy = w->findChild<QAbstractButton*>("ClipboardButton");
  copy->click();
  ASSERT_EQ(sink.boxes().size(), 1u);
  EXPECT_EQ(sink.boxes()[0].text, LoadStringById(9900));
  w->Viewer()->selectAll();
  copy->click();
  ASSERT_EQ(sink.boxes().size(), 2u);
  EXPECT_EQ(sink.boxes()[1].text, LoadStringById(9901));
  EXPECT_TRUE(QApplication::clipboard()->text().contains("Lesson notes"));
  EXPECT_FALSE(w->findChild<QAbstractButton*>("PrintButton")->isEnabled()) << "no print handler installed";
}

TEST_F(PageWindowTest, ShiftJisPageShowsItsText) {
  // The process id in the folder name keeps test runs going on at the same time out of each
  // other's files.
  fs::path dir = fs::temp_directory_path() / ("kf_sjis_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string utf8 = "<html><body><p>\xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3\x81\xAF "
                           "\xE6\x97\xA5\xE6\x9C\xAC</p></body></html>";  // konnichiwa, nihon
  { std::ofstream(dir / "page.utf8") << utf8; }
  std::string cmd = "iconv -f UTF-8 -t SHIFT_JIS '" + (dir / "page.utf8").string() + "' > '" +
                    (dir / "PAGE.HTM").string() + "'";
  // Relies on an iconv command on the machine; a non-zero exit status stops the test here, before
  // the page is loaded.
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  // The seven Japanese characters take three bytes each in UTF-8 and two in Shift-JIS, so a
  // converted file is seven bytes shorter. Equal sizes would mean that the bytes went through
  // unchanged.
  ASSERT_NE(fs::file_size(dir / "PAGE.HTM"), utf8.size()) << "iconv converted it";
  // The page declares no charset of its own, so the language is set before the load.
  LanguageIndex = 10;
  ContentBrowser browser;
  ASSERT_TRUE(browser.LoadPage((dir / "PAGE.HTM").string()));
  EXPECT_EQ(browser.toPlainText().trimmed().toStdString(),
            "\xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3\x81\xAF \xE6\x97\xA5\xE6\x9C\xAC");
  fs::remove_all(dir);
}

// The version line is independent of the page: with a prefix that has no about page the viewer
// stays empty, yet the panel shows the same text.
TEST_F(PageWindowTest, AboutBoxPageVersionAndWebButton) {
  std::vector<std::string> opened;
  // The handler fills a local vector by reference. It stays installed until TearDown clears it, so
  // nothing may call it once this body has returned.
  SetWebAddressHandler([&](const std::string& a) { opened.push_back(a); });
  WebPageAddress = "https://example.org/keyfolio/";
  TAboutHTMLDlg box;
  EXPECT_EQ(box.windowTitle(), "About Keyfolio Demo");
  EXPECT_EQ(box.findChild<QLabel*>("VersionPanel")->text(), "Version 1.0  (Build 76)");
  EXPECT_FALSE(box.Viewer()->toPlainText().isEmpty()) << "KDABOUT.HTM";
  box.findChild<QPushButton*>("WebPageButton")->click();
  EXPECT_EQ(opened, std::vector<std::string>{"https://example.org/keyfolio/"});

  SongFilePrefix = "ZZ";  // a content without the about page
  TAboutHTMLDlg empty;
  EXPECT_TRUE(empty.Viewer()->toPlainText().isEmpty());
  EXPECT_EQ(empty.findChild<QLabel*>("VersionPanel")->text(), "Version 1.0  (Build 76)");
}

// Stands in for a machine without MIDI: both lists are empty and every open fails, so TDRIVERS can
// be built without real hardware.
class NoDevices : public MidiDeviceAccess {
public:
  std::vector<MidiDeviceInfo> InputDevices() override { return {}; }
  std::vector<MidiDeviceInfo> OutputDevices() override { return {}; }
  bool OpenInput(int) override { return false; }
  bool OpenOutput(int) override { return false; }
  void CloseInput(int) override {}
  void CloseOutput(int) override {}
  int MeasuredLatencyMs(int) override { return -1; }
};

// Each block builds one dialog, asks for help by F1 or by its help button, and recognises the page
// by a phrase in its text. InstallHelpPages has to come first, as it connects the dialogs' help
// requests to the page window; TearDown takes the handler away again.
TEST_F(PageWindowTest, DialogHelpOpensItsPage) {
  InstallHelpPages();
  {
    SettingsPaths paths{demo, demo, "", "KD"};
    TLanguageDialog dialog(paths);
    dialog.show();
    QTest::keyClick(&dialog, Qt::Key_F1);
    ASSERT_NE(HTMLPageWindow(), nullptr);
    EXPECT_TRUE(HTMLPageWindow()->Viewer()->toPlainText().contains("Language")) << "KDH005.HTM";
    EXPECT_EQ(HTMLPageWindow()->windowTitle(), "Keyfolio Demo Help");
  }
  {
    PortVars = AllocGlobalBlock<TPortVars>();
    Switches = AllocGlobalBlock<TSwitches>();
    TrackVars = AllocGlobalBlock<TTrackVars>();
    NoDevices devices;
    TDRIVERS dialog(devices);
    dialog.findChild<QAbstractButton*>("Help")->click();
    EXPECT_TRUE(HTMLPageWindow()->Viewer()->toPlainText().contains("Audio mixer")) << "KDH011.HTM";
    FreeGlobalBlock(PortVars);
    FreeGlobalBlock(Switches);
    FreeGlobalBlock(TrackVars);
  }
  {
    // No volumes are needed for the help button, and the second argument false leaves out the
    // warning label.
    TCDLetterForm dialog({}, false);
    dialog.findChild<QAbstractButton*>("HelpButton")->click();
    EXPECT_TRUE(HTMLPageWindow()->Viewer()->toPlainText().contains("CD-ROM")) << "KDH004.HTM";
  }
  {
    TDMADialog dialog([] {});
    dialog.findChild<QAbstractButton*>("HelpButton")->click();
    EXPECT_TRUE(HTMLPageWindow()->Viewer()->toPlainText().contains("Audio settings")) << "KDH006.HTM";
  }
  {
    ASSERT_TRUE(AllocateEngineBlocks());  // the list shows the song's events
    SetEngineBlockStartValues();
    ResetSongModel();
    {
      // The inner scope destroys the list before the song model is reset and the engine blocks are
      // freed, so the window never outlives the data it displays.
      TEventList list;
      list.show();
      QTest::keyClick(&list, Qt::Key_F1);
      EXPECT_TRUE(HTMLPageWindow()->Viewer()->toPlainText().contains("Event list")) << "KDH022.HTM";
    }
    ResetSongModel();
    FreeEngineBlocks();
  }
  ShowHelpContext(0);  // the trivia dialog's context: the main help page
  EXPECT_TRUE(HTMLPageWindow()->Viewer()->toPlainText().contains("Keyfolio help"));
  // Six help pages have been opened in this test, each replacing the one before; after the flush
  // only the last may remain.
  FlushDeletes();
  EXPECT_EQ(PageWindowCount(), 1);
}

TEST_F(PageWindowTest, DriveDialogChoosesAVolumeWithTheContent) {
  fs::path base = fs::temp_directory_path() / ("kf_drives_" + std::to_string(::getpid()));
  fs::create_directories(base / "EMPTY_DISC");
  // The file inside is named in lower case while the prefix is "KD", so finding content on this
  // volume also shows that case does not matter.
  fs::create_directories(base / "KEYFOLIO_2");
  { std::ofstream(base / "KEYFOLIO_2" / "kd004.mid") << "x"; }
  std::string mounts = "/dev/sr0 " + (base / "EMPTY_DISC").string() + " iso9660 ro 0 0\n" +
                       "/dev/sda1 / ext4 rw 0 0\n" + "/dev/sr1 " + (base / "KEYFOLIO_2").string() +
                       " udf ro 0 0\n";
  // The text has the layout of the Linux mount table: device, mount point, file system type,
  // options. The ext4 line is dropped and the iso9660 and udf lines are kept in order, which gives
  // two volumes, with KEYFOLIO_2 at index 1. A label is the last part of the mount path.
  std::vector<OpticalVolume> volumes = OpticalVolumesFrom(mounts);
  ASSERT_EQ(volumes.size(), 2u);
  EXPECT_EQ(volumes[1].label, "KEYFOLIO_2");
  EXPECT_FALSE(VolumeHoldsContent(volumes[0].mountPath));
  EXPECT_TRUE(VolumeHoldsContent(volumes[1].mountPath));

  // Recognisable starting values, so that a setting touched by a cancelled or refused dialog shows
  // up in the checks.
  CdRomMountPath = "/old";
  UserSettings.CDROM = 'E';
  UserSettings.CDROMChosen = 0;
  UserSettings.CDSearchingEnabled = 1;
  RecordingMessageSink sink;
  {
    TCDLetterForm dialog(volumes, true);
    // The dialog is never shown here, so isVisible would be false for all its widgets. isHidden
    // reports only whether the label itself was hidden.
    EXPECT_FALSE(dialog.findChild<QLabel*>("WarningLabel")->isHidden());
    // The box means "do not search" and so shows the reverse of the setting: CDSearchingEnabled is
    // 1, and it starts unchecked.
    EXPECT_FALSE(dialog.findChild<QCheckBox*>("CDSearchCheckbox")->isChecked());
    dialog.SelectVolume(0);
    // Volume 0 is the empty disc. OK refuses it with text 921, stores nothing and leaves the
    // result at 0, so the user can pick another.
    dialog.OkClicked();
    ASSERT_EQ(sink.boxes().size(), 1u);
    EXPECT_EQ(sink.boxes()[0].text, LoadStringById(921));
    EXPECT_EQ(dialog.result(), 0) << "stays open";
    EXPECT_EQ(UserSettings.CDROMChosen, 0);
    dialog.reject();
    EXPECT_EQ(dialog.result(), mrCancel);
    EXPECT_EQ(CdRomMountPath, "/old");
    EXPECT_EQ(UserSettings.CDROM, 'E');
    EXPECT_EQ(UserSettings.CDROMPath, "");
  }
  {
    TCDLetterForm dialog(volumes, false);
    EXPECT_TRUE(dialog.findChild<QLabel*>("WarningLabel")->isHidden());
    dialog.SelectVolume(1);
    dialog.SetSearchDisabled(true);
    // OK on a volume with content writes both the running path and the stored one, marks the drive
    // as chosen and turns searching off, because the box was ticked.
    dialog.OkClicked();
    EXPECT_EQ(dialog.result(), mrOk);
    EXPECT_EQ(CdRomMountPath, volumes[1].mountPath);
    EXPECT_EQ(UserSettings.CDROMPath, volumes[1].mountPath) << "kept under its own settings key";
    EXPECT_EQ(UserSettings.CDROMChosen, 1);
    EXPECT_EQ(UserSettings.CDSearchingEnabled, 0);
    EXPECT_EQ(UserSettings.CDROM, 'E') << "the letter stays as the settings file had it";
  }
  {
    bool written = false;
    // ShowCDLetterDialog blocks until its dialog closes. The zero timer is queued beforehand and
    // fires inside the dialog's own event loop, where it finds the form among the top-level
    // widgets and rejects it; without it the call would not return.
    QTimer::singleShot(0, [] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<TCDLetterForm*>(w)) d->reject();
    });
    // Cancelling returns false and must not run the callback that writes the settings.
    EXPECT_FALSE(ShowCDLetterDialog(false, [&] { written = true; }, mounts));
    EXPECT_FALSE(written);
  }
  CdRomMountPath.clear();
  fs::remove_all(base);
}

}  // namespace

#include "mainwindow/ui/HtmlFontChoice.h"

namespace {

TEST_F(PageWindowTest, ChosenFontIsStoredAndShownByEveryPane) {
  ContentBrowser chapter, contents;
  ASSERT_TRUE(chapter.LoadPage(demo + "Chapters.htm"));
  ASSERT_TRUE(contents.LoadPage(demo + "Lesson.htm"));
  // One call stores the font in the settings and applies it to every pane passed in. Both pages
  // are loaded beforehand, so text still present afterwards shows that the change did not leave a
  // pane blank.
  ApplyHtmlFont("Liberation Serif", 15, {&chapter, &contents});
  EXPECT_EQ(UserSettings.HTMLFontName, "Liberation Serif");
  EXPECT_EQ(UserSettings.HTMLFontSize, 15);
  for (ContentBrowser* pane : {&chapter, &contents}) {
    EXPECT_EQ(pane->document()->defaultFont().family(), "Liberation Serif");
    EXPECT_EQ(pane->document()->defaultFont().pointSize(), 15);
    EXPECT_FALSE(pane->toPlainText().isEmpty()) << "the page was reloaded";
  }
  // A page window opened afterwards takes the stored font.
  ShowHTMLPage(demo + "Lesson.htm", "", false);
  EXPECT_EQ(HTMLPageWindow()->Viewer()->document()->defaultFont().family(), "Liberation Serif");
  // A name longer than 40 characters is cut to 40, so 60 become 40. An empty pane list is allowed
  // and size 0 is stored as it is.
  ApplyHtmlFont(std::string(60, 'x'), 0, {});
  EXPECT_EQ(UserSettings.HTMLFontName.size(), 40u);
  EXPECT_EQ(UserSettings.HTMLFontSize, 0);
}

}  // namespace
