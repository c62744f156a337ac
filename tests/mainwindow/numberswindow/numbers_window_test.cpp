// The real main window started with "NUMBERS.YES" in the program folder: a
// translator sees the string id at the start of every menu caption and
// tool-bar hint. One window per process (the program environment is made once).
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QToolBar>
#include <filesystem>
#include <fstream>
#include <string>

#include "mainwindow/WindowCaptions.h"
#include "mainwindow/ui/TKeyfolio.h"
#include "mainwindow/ui/TNewToolBar.h"
#include "shared/StringTable.h"
#include "tests/mainwindow/DemoWindow.h"

namespace fs = std::filesystem;

namespace {

class NumbersWindowTest : public ::testing::Test {
public:
  static void SetUpTestSuite() {
    root_ = DemoWindowRoot("kf_numbers_window_test");
    OpenDemoWindow(root_, window_, InstallMainWindowParts,
                   [](const fs::path& program) { std::ofstream(program / "NUMBERS.YES") << ""; });
  }
  static void TearDownTestSuite() { CloseDemoWindow(root_, window_); }

protected:
  static TKeyfolio& W() { return *window_; }
  static inline fs::path root_;
  static inline TKeyfolio* window_ = nullptr;
};

// The id of a name in a table, 0 when it has none.
uint16_t IdOf(std::span<const CaptionId> table, const QString& name) {
  for (const CaptionId& row : table)
    if (row.objectName == name.toStdString()) return row.id;
  return 0;
}

TEST_F(NumbersWindowTest, EveryFileAndPlayMenuCaptionBeginsWithItsId) {
  ASSERT_TRUE(ShowStringIds);
  // Entries that have no id of their own in the table.
  const QStringList withoutId{"MenuNotationPrintPreview", "MenuPause"};
  int checked = 0;
  std::function<void(QMenu*)> walk = [&](QMenu* menu) {
    const uint16_t menuId = IdOf(MenuCaptionIds(), menu->objectName());
    EXPECT_TRUE(menuId != 0 && menu->title().startsWith(QString::number(menuId)))
        << menu->objectName().toStdString() << ": " << menu->title().toStdString();
    for (QAction* a : menu->actions()) {
      if (a->isSeparator() || !a->isVisible()) continue;
      if (a->menu()) {
        walk(a->menu());
        continue;
      }
      if (withoutId.contains(a->objectName())) continue;
      ++checked;
      const uint16_t id = IdOf(MenuCaptionIds(), a->objectName());
      // About and the web entry are made of a text and more (the title, the address).
      const uint16_t expected = id            ? id
                                : a->objectName() == "MenuAbout"        ? 262
                                : a->objectName() == "MenuConnectToWWW" ? 823
                                                                        : 0;
      EXPECT_TRUE(expected != 0 && a->text().startsWith(QString::number(expected)))
          << a->objectName().toStdString() << ": " << a->text().toStdString();
    }
  };
  QMenu* file = W().findChild<QMenu*>("File1");
  QMenu* play = W().findChild<QMenu*>("Play1");
  ASSERT_TRUE(file && play);
  walk(file);
  walk(play);
  EXPECT_GT(checked, 20) << "the menus were empty";
  EXPECT_EQ(file->title(), "934e");
  EXPECT_EQ(W().findChild<QAction*>("MenuExit")->text(), "263t") << "\"E&xit\": the & goes, then the id";
  EXPECT_EQ(W().findChild<QAction*>("MenuOptions")->text(), "254ions...");
}

TEST_F(NumbersWindowTest, ToolBarHintsBeginWithTheirIds) {
  TNewToolBar* bar = W().NewToolBar();
  ASSERT_TRUE(bar);
  int checked = 0;
  for (QAction* a : bar->actions()) {
    const uint16_t id = IdOf(ToolbarHintIds(), a->objectName());
    if (id == 0) continue;
    ++checked;
    EXPECT_TRUE(a->toolTip().startsWith(QString::number(id)))
        << a->objectName().toStdString() << ": " << a->toolTip().toStdString();
    EXPECT_FALSE(a->toolTip().contains('\n')) << "the regular hint is the first line";
  }
  EXPECT_GT(checked, 10);
  EXPECT_EQ(bar->Action(ToolbarRole::Play)->toolTip(), "855y");
  for (const char* box : {"ListsCombo", "SongCombo", "PlayTypeCombo", "TempoSpin", "SemiToneEdit", "CentsSpin",
                          "LoopTypeCombo", "BarSectionCombo", "TracksCombo", "FavoritesCheckbox"}) {
    QWidget* w = W().findChild<QWidget*>(box);
    ASSERT_TRUE(w) << box;
    EXPECT_TRUE(w->toolTip().startsWith(QString::number(IdOf(ToolbarHintIds(), box))))
        << box << ": " << w->toolTip().toStdString();
  }
}

}  // namespace
