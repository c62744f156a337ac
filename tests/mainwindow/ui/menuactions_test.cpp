// Every shortcut of the menu table runs its command when pressed in the
// window; developer keys do nothing outside developer mode.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <vector>

#include "content/ContentDefinition.h"
#include "mainwindow/ui/MainMenuActions.h"

namespace {

// Both tests assign DeveloperMode, which lives outside the fixture, so the content definition is
// reset before and after each one.
class MenuActionsTest : public ::testing::Test {
protected:
  void SetUp() override { ResetContentDefinition(); }
  void TearDown() override { ResetContentDefinition(); }

  // Presses the key in an active window and returns the commands it ran.
  std::vector<MenuCommand> Press(QMainWindow& window, const QKeySequence& key) {
    // The menus' callback appends to ran, and keyClick delivers the key before it returns, so
    // after this clear the list holds just what this press ran.
    ran.clear();
    // Only the first chord is pressed, so the sequence must not be empty, and a shortcut of
    // several chords would not fire.
    QKeyCombination combo = key[0];
    QTest::keyClick(&window, combo.key(), combo.keyboardModifiers());
    return ran;
  }
  std::vector<MenuCommand> ran;
};

TEST_F(MenuActionsTest, EveryShortcutRunsItsCommand) {
  DeveloperMode = true;
  QMainWindow window;
  MainMenuActions menus(&window, window.menuBar(), [this](MenuCommand c) { ran.push_back(c); });
  window.resize(400, 300);
  window.show();
  // Qt fires window shortcuts only in the active window, so a key pressed before activation would
  // run nothing.
  QApplication::setActiveWindow(&window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  int keys = 0;
  for (const MenuEntry& entry : MenuEntries()) {
    if (entry.key.empty()) continue;
    ++keys;
    SCOPED_TRACE(std::string(entry.objectName) + " " + std::string(entry.key));
    QAction* action = menus.Action(entry.command);
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->objectName().toStdString(), entry.objectName);
    ASSERT_FALSE(action->shortcut().isEmpty());
    // Comparing the whole list also catches a key given to two actions: Qt treats it as ambiguous,
    // triggers neither, and the list stays empty.
    EXPECT_EQ(Press(window, action->shortcut()), std::vector<MenuCommand>{entry.command});
  }
  // Without this count the loop would also pass on an empty table or one that had lost keys.
  EXPECT_EQ(keys, 35);
  // The hidden rows are on no menu; the others are on theirs.
  EXPECT_FALSE(menus.PlayMenu()->actions().contains(menus.Action(MenuCommand::ChordBack)));
  EXPECT_TRUE(menus.PlayMenu()->actions().contains(menus.Action(MenuCommand::PlayNextSong)));
  EXPECT_TRUE(menus.FileMenu()->actions().contains(menus.Action(MenuCommand::CdRomDrive)));
}

TEST_F(MenuActionsTest, DeveloperKeysDoNothingOutsideDeveloperMode) {
  DeveloperMode = false;
  QMainWindow window;
  MainMenuActions menus(&window, window.menuBar(), [this](MenuCommand c) { ran.push_back(c); });
  window.show();
  QApplication::setActiveWindow(&window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  EXPECT_TRUE(Press(window, QKeySequence("B")).empty());
  EXPECT_TRUE(Press(window, QKeySequence("Ctrl+Alt+M")).empty());
  EXPECT_FALSE(menus.Action(MenuCommand::RecordClickTrack)->isEnabled());
  // Shows that presses do reach the window, so the empty results above come from the mode.
  EXPECT_EQ(Press(window, QKeySequence("H")), std::vector<MenuCommand>{MenuCommand::HalfSpeed}) << "others still work";
  // The mode changes on the existing menus, and the same B that ran nothing before now gives one
  // command.
  menus.SetDeveloperMode(true);
  EXPECT_EQ(Press(window, QKeySequence("B")), std::vector<MenuCommand>{MenuCommand::RecordClickTrack});
}

}  // namespace
