// The real main window started in French: a French language module of our
// own (tests/data/languagemodule) beside the program with "Language=French"
// in the language setting file, and modules for G and J too. The menus and
// the tool-bar hints read the module's texts; help opened from a modal
// dialog can be used and closed while the dialog stays open and in view.
// One window per process (the program environment is made once).
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHelpEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "mainwindow/WindowCaptions.h"
#include "mainwindow/ui/ContentBrowser.h"
#include "mainwindow/ui/THTMLDlg.h"
#include "mainwindow/ui/TKeyfolio.h"
#include "mainwindow/ui/TNewToolBar.h"
#include "shared/Language.h"
#include "shared/SettingsBinary.h"
#include "shared/StringTable.h"
#include "tests/mainwindow/DemoWindow.h"
#include "tests/shared/ui/QtTestSupport.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps the bytes as stored, so a "\r\n" in the setting file can be compared exactly.
// A file that cannot be opened gives an empty string and no error.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The same module text is both installed beside the program and parsed for the expected texts, so
// the two cannot drift apart.
fs::path FrenchModule() { return fs::path(KF_TESTDATA) / "languagemodule" / "menus-french.txt"; }

// All tests of the suite share one window, its options and its program folder, as gtest makes a
// new fixture object for each test but runs the suite setup once. A test that changes an option or
// the setting file therefore has to put it back before it ends.
class LanguageWindowTest : public ::testing::Test {
public:
  static void SetUpTestSuite() {
    root_ = DemoWindowRoot("kf_language_window_test");
    OpenDemoWindow(root_, window_, InstallMainWindowParts, [](const fs::path& program) {
      // copy_file reports an error when the target exists, so the program folder must not hold
      // this module yet.
      fs::copy_file(FrenchModule(), program / "KEYFOLIOF.DLL");
      // One line of id, tab and text is enough for a module to be listed in the language dialog.
      // The lower-case name of the J module must be found as well: the dialog test expects
      // "Japanese".
      std::ofstream(program / "KEYFOLIOG.DLL") << "252\tSprache\n";
      std::ofstream(program / "keyfolioj.dll") << "252\tLanguage\n";
      std::ofstream(program / "KD_Lang.Ini") << "Language=French\r\n";
    });
    // The module is in code page 1252, and French() reads its strings as UTF-8, so the bytes are
    // decoded before parsing.
    french_ = ParseLanguageModule(DecodeCodePage(ReadFile(FrenchModule()), "CP1252"));
  }
  static void TearDownTestSuite() { CloseDemoWindow(root_, window_); }

protected:
  // A test that fails half way can leave its help page open, and OpenHelp() in the next test would
  // take that old page for its own. The short wait lets the events of closing run.
  void TearDown() override {
    if (THTMLDlg* help = HTMLPageWindow()) help->close();
    QTest::qWait(20);
  }
  static TKeyfolio& W() { return *window_; }
  // Runs the event loop until the condition holds, for at most 5 seconds. A time-out is only the
  // result false; the caller has to check it.
  static bool WaitFor(const std::function<bool()>& done) { return QTest::qWaitFor(done, 5000); }
  // at() throws for an id the module lacks, so a wrong id fails the test instead of comparing with
  // an empty text.
  static QString French(uint16_t id) { return QString::fromStdString(french_.at(id)); }
  // The result is null for an unknown object name, and the tests use it unchecked, so a renamed
  // action stops them with a crash.
  static QAction* MenuAction(const char* name) { return W().findChild<QAction*>(name); }
  // Waits until the page window both exists and is visible; null after the time-out. A page
  // already in view is returned at once, so an earlier one has to be closed first.
  static THTMLDlg* OpenHelp() {
    return WaitFor([] { return HTMLPageWindow() && HTMLPageWindow()->isVisible(); }) ? HTMLPageWindow() : nullptr;
  }
  // The first line of the page's plain text stands for the page. Null gives an empty heading,
  // which matches none of the expected ones.
  static QString Heading(THTMLDlg* help) {
    return help ? help->Viewer()->toPlainText().section('\n', 0, 0).trimmed() : QString();
  }
  // A mouse click on a link of the page window, as the window system
  // delivers it (a window blocked by a modal dialog never gets it).
  static bool ClickLink(THTMLDlg* help, const QString& text, const QString& href) {
    ContentBrowser* viewer = help->Viewer();
    // The search starts at the top of the document and takes the first match, so the link text
    // must not occur earlier on the page as plain text.
    QTextCursor found = viewer->document()->find(text);
    if (found.isNull()) return false;
    viewer->setTextCursor(found);
    // The click needs a point inside the viewport, so a link further down is scrolled into view
    // before its position is measured.
    viewer->ensureCursorVisible();
    // The caret before the first letter lies on the edge of the link. One character further in,
    // the middle of the caret rectangle falls within the link text.
    QTextCursor inside(found);
    inside.setPosition(found.selectionStart() + 1);
    const QPoint p = viewer->cursorRect(inside).center();
    // Confirms that the point really hits the expected link; otherwise the click could land on
    // plain text or on another link and the failure would show up much later.
    if (viewer->anchorAt(p) != href) return false;
    // The event goes to the native window, so the point is mapped from the viewport to the
    // coordinates of the top-level widget.
    QTest::mouseClick(help->windowHandle(), Qt::LeftButton, {}, viewer->viewport()->mapTo(help, p));
    return true;
  }
  // The help page that F1 (a key of the window system) opens in the modal dialog; "" none.
  static QString F1Heading(QWidget* dialog) {
    // Sent to the native window rather than to a widget, so the key takes the way of a real key
    // press through the focus and shortcut handling.
    QTest::keyClick(dialog->windowHandle(), Qt::Key_F1);
    THTMLDlg* help = OpenHelp();
    QString heading = Heading(help);
    if (help) {
      // The heading is read before this point because closing may delete the window. The QPointer
      // turns null in that case, where a plain pointer would dangle in the wait below.
      QPointer<THTMLDlg> open = help;
      QTest::keyClick(help->windowHandle(), Qt::Key_Escape);
      WaitFor([&] { return open.isNull() || !open->isVisible(); });
    }
    return heading;
  }

  // Static, since the suite setup and teardown have no fixture object; inline lets them be defined
  // here in the class.
  static inline fs::path root_;
  static inline TKeyfolio* window_ = nullptr;
  static inline std::unordered_map<uint16_t, std::string> french_;
};

TEST_F(LanguageWindowTest, LanguageFrenchLoadsTheFrenchModuleAtStart) {
  // The index counts the module letters from A = 1, so F is 6. The same letter ends KEYFOLIOF.DLL
  // and the text file extension below.
  EXPECT_EQ(LanguageIndex, 6);
  EXPECT_NE(LanguageModule, 0);
  EXPECT_TRUE(LocalizeCaptions) << "a chosen language localises the forms";
  EXPECT_EQ(TextFileExtension, "TXF");
}

TEST_F(LanguageWindowTest, MenusShowTheModulesTexts) {
  // Every menu and item of the menu bar that has an id, sub-menus included.
  std::set<std::string> seen;
  // A std::function, because the lambda calls itself for sub-menus. A sub-menu is checked twice:
  // by its own title, and by the text of the action that opens it.
  std::function<void(QMenu*)> walk = [&](QMenu* menu) {
    for (const CaptionId& row : MenuCaptionIds())
      if (row.objectName == menu->objectName().toStdString()) {
        EXPECT_EQ(menu->title(), French(row.id)) << row.objectName;
        // Only objects whose name is in the caption table are compared; others are passed over
        // silently. The set records what was really compared, so the list below can tell a correct
        // menu from one never reached.
        seen.insert(std::string(row.objectName));
      }
    for (QAction* a : menu->actions()) {
      if (a->menu()) walk(a->menu());
      for (const CaptionId& row : MenuCaptionIds())
        if (row.objectName == a->objectName().toStdString()) {
          EXPECT_EQ(a->text(), French(row.id)) << row.objectName;
          seen.insert(std::string(row.objectName));
        }
    }
  };
  for (QAction* top : W().menuBar()->actions())
    if (top->menu()) walk(top->menu());
  for (const char* name : {"File1", "Play1", "MenuOptions", "MenuLanguage", "MenuExit", "MenuHelp", "MenuStop",
                           "MenuPlayAll", "MenuHalfSpeed", "MenuToggleLooping", "MenuDeveloper", "MenuEditBarArray"})
    EXPECT_TRUE(seen.count(name)) << name << " is not on the menus";
  // Written out here, because the comparisons above take both sides from the module and would not
  // notice a text that was read wrongly in both.
  EXPECT_EQ(W().menuBar()->actions().first()->text(), "&Fichier");
  EXPECT_EQ(MenuAction("MenuExit")->text(), "&Quitter");
}

TEST_F(LanguageWindowTest, ToolBarHintsShowTheModulesFirstLines) {
  TNewToolBar* bar = W().NewToolBar();
  ASSERT_TRUE(bar);
  // The first expectations need hint mode 1, and the test sets it back at its end for the tests
  // that share the window.
  ASSERT_EQ(Options.HintMode, 1) << "the regular hints";
  // The hint a user sees: the tool tip the button shows when hovered.
  auto tipOf = [](QWidget* w) {
    QHelpEvent e(QEvent::ToolTip, QPoint(2, 2), w->mapToGlobal(QPoint(2, 2)));
    // sendEvent delivers the event before it returns, so the tip can be read at once without
    // hovering or waiting. A widget that shows no tip gives an empty string.
    QApplication::sendEvent(w, &e);
    QString text = QToolTip::isVisible() ? QToolTip::text() : QString();
    QToolTip::hideText();
    return text;
  };
  QWidget* play = bar->widgetForAction(bar->Action(ToolbarRole::Play));
  QWidget* stop = bar->widgetForAction(bar->Action(ToolbarRole::Stop));
  ASSERT_TRUE(play && stop);
  EXPECT_EQ(tipOf(play), "Jouer");
  // The bytes C3 AA are the UTF-8 form of the circumflex e, and the hex escape ends at "t", which
  // is no hex digit. This also checks the conversion from the module's code page.
  EXPECT_EQ(tipOf(stop), QString::fromUtf8("Arr\xC3\xAAt"));
  EXPECT_EQ(play->toolTipDuration(), 2500);
  EXPECT_EQ(W().SongCombo()->toolTip(), "Morceau");
  EXPECT_EQ(W().findChild<QWidget*>("TempoSpin")->toolTip(), "Tempo");
  EXPECT_EQ(W().findChild<QWidget*>("LoopTypeCombo")->toolTip(), "Type de boucle");

  // Hints "None" in the options: the buttons show none after OK.
  WhenModal([](QWidget* d) {
    auto* hints = d->findChild<QComboBox*>("HintsCombo");
    if (hints) hints->setCurrentIndex(0);
    if (auto* ok = d->findChild<QPushButton*>("OK")) ok->click();
    // Closes the dialog if OK did not, for instance because the button was not found; otherwise
    // trigger() would never return.
    if (d->isVisible()) d->close();
  });
  MenuAction("MenuOptions")->trigger();
  EXPECT_EQ(Options.HintMode, 0);
  EXPECT_EQ(tipOf(play), "");
  EXPECT_EQ(tipOf(W().SongCombo()), "");
  // "Comprehensive": the whole text, longer on screen.
  WhenModal([](QWidget* d) {
    if (auto* hints = d->findChild<QComboBox*>("HintsCombo")) hints->setCurrentIndex(2);
    if (auto* ok = d->findChild<QPushButton*>("OK")) ok->click();
    if (d->isVisible()) d->close();
  });
  MenuAction("MenuOptions")->trigger();
  // In this mode the tip is the full text of the id; in the regular mode the same text is cut to
  // "Jouer", and it stays for 2500 ms instead of 7000.
  EXPECT_EQ(tipOf(play), French(855));
  EXPECT_EQ(play->toolTipDuration(), 7000);
  // Back to the regular hints, which also shows that a button gets its short tip again after the
  // other two modes.
  WhenModal([](QWidget* d) {
    if (auto* hints = d->findChild<QComboBox*>("HintsCombo")) hints->setCurrentIndex(1);
    if (auto* ok = d->findChild<QPushButton*>("OK")) ok->click();
    if (d->isVisible()) d->close();
  });
  MenuAction("MenuOptions")->trigger();
  EXPECT_EQ(tipOf(play), "Jouer");
}

TEST_F(LanguageWindowTest, TheLanguageDialogNamesTheModulesAndWritesTheName) {
  QStringList listed;
  QString selected;
  // The handler may capture locals by reference because it runs inside trigger(). It notes the
  // list and the selection before choosing another entry, so they show the state at opening.
  WhenModal([&](QWidget* d) {
    if (auto* box = d->findChild<QComboBox*>("ComboBoxID101")) {
      for (int i = 0; i < box->count(); ++i) listed << box->itemText(i);
      selected = box->currentText();
      box->setCurrentIndex(box->findText("German"));
    }
    if (auto* ok = d->findChild<QPushButton*>("OK")) ok->click();
    if (d->isVisible()) d->close();
  });
  MenuAction("MenuLanguage")->trigger();
  EXPECT_EQ(listed, (QStringList{"English", "French", "German", "Japanese"}));
  EXPECT_EQ(selected, "French");
  // The whole file is compared, so the dialog must replace the old line and not append to it.
  EXPECT_EQ(ReadFile(root_ / "bin" / "KD_Lang.Ini"), "Language=German\r\n");
  EXPECT_EQ(LanguageIndex, 6) << "the running program keeps its language";
  // The temporary stream is closed at the end of the statement, so the setting is on disk again
  // before the next test starts.
  std::ofstream(root_ / "bin" / "KD_Lang.Ini") << "Language=French\r\n";
}

// Help from a modal dialog: usable at once (Esc and the Close link work
// while the dialog is open), beside the dialog rather than over it where the
// screen has room (1280 x 1024 here; a small screen: test_window_small_screen).
TEST_F(LanguageWindowTest, HelpFromAModalDialogClosesWhileTheDialogStaysOpenAndInView) {
  const struct {
    const char* menu;
    const char* helpButton;
    const char* heading;
  } dialogs[] = {
      {"MenuLanguage", "Help", "Language"},
      {"MenuOptions", "Help", "Options"},
  };
  for (const auto& c : dialogs) {
    SCOPED_TRACE(c.menu);
    // The expectations sit in the handler. If the menu opened no dialog, none of them would run,
    // and this flag makes that a failure.
    bool ran = false;
    WhenModal([&](QWidget* d) {
      ran = true;
      const QRect screen = d->screen()->availableGeometry();
      // The layout expectations below depend on the room of the screen set up in qt_app.cpp, so
      // another screen is reported here first.
      EXPECT_EQ(screen.size(), QSize(1280, 1024));
      // Both ways run on the same open dialog, so the second also shows that help can be opened
      // again after it was closed.
      for (int way = 0; way < 2; ++way) {
        SCOPED_TRACE(way == 0 ? "F1, then Esc" : "the Help button, then the Close link");
        if (way == 0) QTest::keyClick(d->windowHandle(), Qt::Key_F1);
        else if (auto* b = d->findChild<QPushButton*>(c.helpButton)) b->click();
        QPointer<THTMLDlg> help = OpenHelp();
        if (!help) {
          ADD_FAILURE() << "no help page";
          // An ASSERT would leave the handler here, skip the close() at its end and keep the modal
          // dialog open, with trigger() never returning.
          continue;
        }
        EXPECT_EQ(Heading(help), c.heading);
        EXPECT_FALSE(help->frameGeometry().intersects(d->frameGeometry()))
            << "help " << help->frameGeometry().x() << "," << help->frameGeometry().y() << " "
            << help->frameGeometry().width() << "x" << help->frameGeometry().height() << " over the dialog "
            << d->frameGeometry().x() << "," << d->frameGeometry().y() << " " << d->frameGeometry().width() << "x"
            << d->frameGeometry().height();
        EXPECT_TRUE(screen.contains(help->frameGeometry()));
        // A window squeezed to almost nothing would also pass the two geometry checks above.
        EXPECT_GT(help->width(), 100);
        if (way == 0) QTest::keyClick(help->windowHandle(), Qt::Key_Escape);
        else EXPECT_TRUE(ClickLink(help, "Close", "CLOSE"));
        EXPECT_TRUE(WaitFor([&] { return help.isNull() || !help->isVisible(); })) << "the help page did not close";
        EXPECT_TRUE(d->isVisible());
        // The dialog must be the active modal widget again, or its own buttons would stay blocked
        // after help has gone.
        EXPECT_EQ(QApplication::activeModalWidget(), d);
      }
      d->close();
    });
    MenuAction(c.menu)->trigger();
    EXPECT_TRUE(ran);
  }
}

TEST_F(LanguageWindowTest, F1InEveryDialogWithAHelpPageOpensIt) {
  // The dialog a step opens, from the menu or from the options dialog.
  auto inOptions = [](const char* button, QString& heading) {
    // Two nested modal dialogs: the inner handler is set before the click that opens the second
    // dialog, and that click returns only after it has closed. Then the options are closed, which
    // ends trigger().
    WhenModal([button, &heading](QWidget* options) {
      WhenModal([&heading](QWidget* d) {
        heading = F1Heading(d);
        d->close();
      });
      if (auto* b = options->findChild<QPushButton*>(button)) b->click();
      options->close();
    });
    MenuAction("MenuOptions")->trigger();
  };
  auto fromMenu = [](const char* menu, QString& heading) {
    WhenModal([&heading](QWidget* d) {
      heading = F1Heading(d);
      d->close();
    });
    MenuAction(menu)->trigger();
  };
  const struct {
    std::function<void(QString&)> open;
    const char* heading;
    const char* what;
  } cases[] = {
      {[&](QString& h) { fromMenu("MenuOptions", h); }, "Options", "program options"},
      {[&](QString& h) { fromMenu("MenuLanguage", h); }, "Language", "language"},
      {[&](QString& h) { fromMenu("MenuCDROMDriveLetter", h); }, "The CD-ROM drive", "drive letter"},
      {[&](QString& h) { inOptions("DMASettingsButton", h); }, "Audio settings", "audio settings"},
      {[&](QString& h) { inOptions("DriverSetupButton", h); }, "Audio mixer", "MIDI drivers (page 011)"},
      // The demo has no page 012: the guitar options fall back to the main page.
      {[&](QString& h) { fromMenu("MenuGuitarSettings", h); }, "Keyfolio help", "guitar options"},
      {[&](QString& h) {
         WhenModal([&h](QWidget* d) {
           h = F1Heading(d);
           d->close();
         });
         W().NewToolBar()->Action(ToolbarRole::Trivia)->trigger();
       },
       "Keyfolio help", "trivia quiz"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts empty in each case, so a dialog that never opened or showed no help fails against its
    // expected heading.
    QString heading;
    c.open(heading);
    EXPECT_EQ(heading, c.heading);
  }
}

TEST_F(LanguageWindowTest, ALinkBetweenHelpPagesStaysInTheHelpWindow) {
  const QUrl contents = W().ContentsPane()->source();
  // The text of the lesson pane before any help link is followed; it must be the same afterwards.
  const QString contentsText = W().ContentsPane()->toPlainText();
  MenuAction("MenuHelp")->trigger();
  QPointer<THTMLDlg> help = OpenHelp();
  ASSERT_TRUE(help);
  EXPECT_EQ(Heading(help), "Keyfolio help");
  ASSERT_TRUE(ClickLink(help, "menus", "KDH002.HTM"));
  // The condition tests the pointer again on each poll, because the window could be deleted while
  // the wait runs the event loop.
  EXPECT_TRUE(WaitFor([&] { return help && Heading(help) == "Menus"; })) << Heading(help).toStdString();
  EXPECT_EQ(HTMLPageWindow(), help.data()) << "the same window";
  EXPECT_EQ(W().ContentsPane()->toPlainText(), contentsText) << "the lesson page stays";
  // Back to the contents, and its Close link still closes the window.
  ASSERT_TRUE(ClickLink(help, "Help contents", "KDH001.HTM"));
  EXPECT_TRUE(WaitFor([&] { return help && Heading(help) == "Keyfolio help"; }));
  ASSERT_TRUE(ClickLink(help, "Close", "CLOSE"));
  EXPECT_TRUE(WaitFor([&] { return help.isNull() || !help->isVisible(); }));
}

}  // namespace
