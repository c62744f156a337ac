// The real main window on an 800 x 600 screen: help opened from the
// notation window's dialogs, which leave no room beside them for a help
// window, is still one that can be read, covers none of the dialog's
// buttons, and gives the keys back to the dialog when it closes; the system
// print dialog's Printer Properties fit the screen with their buttons.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPrintDialog>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTextBrowser>
#include <filesystem>
#include <functional>

#include "mainwindow/PageWindowPlacement.h"
#include "mainwindow/PlayQueue.h"
#include "mainwindow/SongLoader.h"
#include "mainwindow/ui/ContentBrowser.h"
#include "mainwindow/MenuCommands.h"
#include "mainwindow/ui/THTMLDlg.h"
#include "mainwindow/ui/TKeyfolio.h"
#include "notation/ui/PrintOptionsDialogs.h"
#include "notation/ui/TStaffWindow.h"
#include "shared/ui/PrinterChoice.h"
#include "shared/SettingsBinary.h"
#include "tests/mainwindow/DemoWindow.h"
#include "tests/shared/ui/QtTestSupport.h"

namespace fs = std::filesystem;

namespace {

// One main window serves the whole suite, so what a test leaves open or loaded is still there for
// the next one. W() dereferences window_ unchecked and may be used only after SetUpTestSuite has
// run.
class SmallScreenTest : public ::testing::Test {
public:
  static void SetUpTestSuite() {
    root_ = DemoWindowRoot("kf_small_screen_test");
    OpenDemoWindow(root_, window_);
  }
  static void TearDownTestSuite() { CloseDemoWindow(root_, window_); }

protected:
  // A help page left open by a failed test would be found by the next one through
  // HTMLPageWindow(). The short wait lets the events of the closing run first.
  void TearDown() override {
    if (THTMLDlg* help = HTMLPageWindow()) help->close();
    QTest::qWait(20);
  }
  static TKeyfolio& W() { return *window_; }
  static bool WaitFor(const std::function<bool()>& done) { return QTest::qWaitFor(done, 5000); }

  // The notation window of song 2 (no pages), shown.
  static TStaffWindow* Notation() {
    // Song 4 goes first so that loading song 2 is a real change of song even when an earlier test
    // left song 2 loaded; loading the same song again would open nothing anew.
    for (int s : {4, 2}) {
      FillPlayQueue({uint16_t(s)}, true, 0);
      if (!LoadQueuedSong()) return nullptr;
    }
    if (!W().RunMenuCommand(MenuCommand::NotationWindow)) return nullptr;
    auto* staff = W().findChild<TStaffWindow*>("StaffWindow");
    return staff && staff->isVisible() ? staff : nullptr;
  }
  // Returns the first button with this tag, or null. A button without the property reads as 0, so
  // tag 0 would match an untagged one.
  static QPushButton* Tool(TStaffWindow* staff, int tag) {
    for (QPushButton* b : staff->findChildren<QPushButton*>())
      if (b->property("tag").toInt() == tag) return b;
    return nullptr;
  }

  static inline fs::path root_;
  static inline TKeyfolio* window_ = nullptr;
};

// An empty rectangle counts as 0 instead of the product of its sides, since two negative sides
// would multiply to a positive area: -3 by -4 would give 12.
long Area(const QRect& r) { return r.isEmpty() ? 0 : long(r.width()) * r.height(); }

TEST_F(SmallScreenTest, HelpFromADialogWithNoRoomBesideItIsUsableAndLeavesItsButtonsFree) {
  TStaffWindow* staff = Notation();
  ASSERT_TRUE(staff);
  const struct {
    const char* what;
    std::function<void()> open;
  } dialogs[] = {
      {"Print Options", [staff] { Tool(staff, kToolPrint)->click(); }},
      {"Notation Window Options", [staff] { Tool(staff, kToolOptions)->click(); }},
      {"the program's Options", [] { W().findChild<QAction*>("MenuOptions")->trigger(); }},
  };
  // The lambdas above look their buttons up only when called, so this check still comes before the
  // first null pointer could be used.
  ASSERT_TRUE(Tool(staff, kToolPrint) && Tool(staff, kToolOptions) && W().findChild<QAction*>("MenuOptions"));
  for (const auto& c : dialogs) {
    SCOPED_TRACE(c.what);
    bool ran = false;
    // Set up before open(), because the callback has to run while the dialog is up; ran is checked
    // as soon as open() returns. All checks on the dialog therefore happen in here.
    WhenModal([&](QWidget* d) {
      ran = true;
      const QRect screen = d->screen()->availableGeometry();
      EXPECT_EQ(screen.size(), QSize(800, 600));
      const QRect dialog = d->frameGeometry();
      QTest::keyClick(d->windowHandle(), Qt::Key_F1);
      // The QPointer turns null if the page is deleted on closing, which the wait after Escape
      // accepts as closed.
      QPointer<THTMLDlg> help =
          WaitFor([] { return HTMLPageWindow() && HTMLPageWindow()->isVisible(); }) ? HTMLPageWindow() : nullptr;
      // Without a help page the dialog must still be closed before returning, or it would stay up
      // and hold the test.
      if (!help) {
        ADD_FAILURE() << "no help page";
        d->close();
        return;
      }
      const QRect h = help->frameGeometry();
      const std::string where = std::to_string(h.x()) + "," + std::to_string(h.y()) + " " +
                                std::to_string(h.width()) + "x" + std::to_string(h.height());
      EXPECT_TRUE(screen.contains(h)) << where;
      EXPECT_GE(h.width(), kUsableHelpWidth) << where;
      EXPECT_GE(h.height(), kUsableHelpHeight) << where;
      EXPECT_GT(help->Viewer()->viewport()->height(), 200) << "lines of text to read";
      // No larger than it needs to be over the dialog.
      EXPECT_LE(Area(h.intersected(dialog)), long(kUsableHelpWidth) * kUsableHelpHeight) << where;
      int buttons = 0;
      for (QPushButton* b : d->findChildren<QPushButton*>()) {
        // Buttons hidden inside the dialog can't be covered, so they are neither checked nor
        // counted.
        if (!b->isVisibleTo(d)) continue;
        ++buttons;
        // A button's own position is relative to its parent; mapping its corner to the screen
        // makes it comparable with the help window's frame.
        const QRect r(b->mapToGlobal(QPoint(0, 0)), b->size());
        EXPECT_FALSE(r.intersects(h)) << "over the button " << b->text().toStdString() << " (help " << where << ")";
      }
      // Keeps the loop from passing merely because it found no buttons to compare.
      EXPECT_GE(buttons, 3);
      // Escape is meant for the help page alone: the dialog has to stay visible and become the
      // active window again, which may take a few events, hence the wait.
      QTest::keyClick(help->windowHandle(), Qt::Key_Escape);
      EXPECT_TRUE(WaitFor([&] { return help.isNull() || !help->isVisible(); })) << "the help page did not close";
      EXPECT_TRUE(d->isVisible());
      EXPECT_TRUE(WaitFor([&] { return QApplication::activeWindow() == d; })) << "the keys go back to the dialog";
      d->close();
    });
    c.open();
    EXPECT_TRUE(ran);
  }
}

// Print Options, Setup Printer..., Properties of "Print to File (PDF)": the
// Printer Properties (taller than 600 pixels as they come) are held to the
// screen, their OK and Cancel on it, their contents in a scroll area.
TEST_F(SmallScreenTest, ThePrinterPropertiesFitTheScreenWithTheirButtons) {
  // The printer choice outlives a single dialog, so it is reset here and again at the end to keep
  // this test and later ones apart.
  ResetPrinterChoice();
  TStaffWindow* staff = Notation();
  ASSERT_TRUE(staff);
  // Filled in while the dialogs are up and checked after they have closed, so these hold copies of
  // the geometry and texts, not pointers to widgets.
  QRect screen, frame;
  std::vector<std::pair<QString, QRect>> buttons;
  bool opened = false;
  // Three dialogs open on top of each other. Each callback is set up just before the click that
  // opens its dialog, and each closes its own dialog so that the click below it can return.
  WhenModal([&](QWidget* options) {
    WhenModal([&](QWidget* d) {
      ASSERT_TRUE(qobject_cast<QPrintDialog*>(d)) << d->metaObject()->className();
      auto* printers = d->findChild<QComboBox*>("printers");
      ASSERT_TRUE(printers);
      printers->setCurrentIndex(printers->count() - 1);
      auto* properties = d->findChild<QPushButton*>("properties");
      ASSERT_TRUE(properties && properties->isEnabled());
      WhenModal([&](QWidget* p) {
        opened = true;
        screen = p->screen()->availableGeometry();
        frame = p->frameGeometry();
        // Without a button box the list stays empty, and the count of 2 expected at the end fails.
        if (auto* box = p->findChild<QDialogButtonBox*>())
          for (QAbstractButton* b : box->buttons())
            buttons.push_back({b->text(), QRect(b->mapToGlobal(QPoint(0, 0)), b->size())});
        p->close();
      });
      properties->click();
      d->close();
    });
    // Either cast may give null; both cases end in the one failure message, and the options dialog
    // is closed all the same.
    auto* form = dynamic_cast<::TPrintOptions*>(options);
    auto* setup = form ? qobject_cast<QPushButton*>(form->FindItem(::TPrintOptions::kSetupPrinterButton)) : nullptr;
    if (setup) setup->click();
    else ADD_FAILURE() << "no Setup Printer... in " << options->metaObject()->className();
    options->close();
  });
  Tool(staff, kToolPrint)->click();
  // A failed ASSERT inside a callback leaves only that callback, so this stops the test before it
  // compares rectangles that were never filled in.
  ASSERT_TRUE(opened);
  EXPECT_EQ(screen.size(), QSize(800, 600));
  EXPECT_TRUE(screen.contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
  EXPECT_EQ(buttons.size(), 2u) << "OK and Cancel";
  for (const auto& [text, r] : buttons) EXPECT_TRUE(screen.contains(r)) << text.toStdString() << " off the screen";
  ResetPrinterChoice();
}

}  // namespace
