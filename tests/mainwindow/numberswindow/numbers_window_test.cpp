// The real main window started with "NUMBERS.YES" in the program folder: a
// translator sees the string id at the start of every menu caption and
// tool-bar hint. One window per process (the program environment is made once).
#include <gtest/gtest.h>

#include <QAction>
#include <QTimer>
#include <QTabWidget>
#include <QSpinBox>
#include <QLabel>
#include <QGroupBox>
#include <QApplication>
#include <QAbstractButton>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QToolBar>
#include <filesystem>
#include <fstream>
#include <string>

#include "content/ContentDefinition.h"
#include "mainwindow/MenuCommands.h"
#include "mainwindow/WindowCaptions.h"
#include "mainwindow/ui/TQJMIDISETTINGS.h"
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
    // The demo without its guitar window or part and without the song history's tool
    // bar commands (CONTROL=20, 21), and with the tempo box out of sight.
    OpenDemoWindow(root_, window_, [] {
      const fs::path define = root_ / "demo" / "DEFINE.TXT";
      std::ifstream in(define, std::ios::binary);
      std::string kept, line;
      while (std::getline(in, line))
        if (line.rfind("GUITARWINDOW=", 0) != 0 && line.rfind("TRACKISGUITAR=", 0) != 0 &&
            line.rfind("CONTROL=20,", 0) != 0 && line.rfind("CONTROL=21,", 0) != 0)
          kept += line + "\n";
      in.close();
      std::ofstream(define, std::ios::binary | std::ios::trunc) << kept << "SHOWTEMPOCONTROL=FALSE\r\n";
      InstallMainWindowParts();
    }, [](const fs::path& program) { std::ofstream(program / "NUMBERS.YES") << ""; });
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

// What the content leaves out is not offered: no Guitar Options without a
// guitar window, no song-history entries in the Play menu without their tool
// bar commands (their keys stay), no Toggle Video Mode without CONTROL=10,
// and SHOWTEMPOCONTROL=FALSE puts the tempo box out of sight while "]"
// still steps the tempo it keeps.
TEST_F(NumbersWindowTest, WhatTheContentLeavesOutIsNotOffered) {
  QMenu* file = W().findChild<QMenu*>("File1");
  QMenu* play = W().findChild<QMenu*>("Play1");
  ASSERT_TRUE(file && play);
  ASSERT_TRUE(GuitarWindowTable.empty());
  EXPECT_FALSE(file->actions().contains(W().findChild<QAction*>("MenuGuitarSettings")));
  for (const char* name : {"MenuPlayNextSongHistory", "MenuPlayPrevSongHISTORY", "MenuToggleVideoMode"}) {
    QAction* a = W().findChild<QAction*>(name);
    ASSERT_TRUE(a) << name;
    EXPECT_FALSE(play->actions().contains(a)) << name;
    EXPECT_TRUE(W().actions().contains(a) && a->isEnabled()) << name << ": its key went too";
  }
  auto* tempo = W().findChild<QSpinBox*>("TempoSpin");
  ASSERT_TRUE(tempo);
  EXPECT_FALSE(tempo->isVisible());
  const int before = tempo->value();
  W().RunMenuCommand(MenuCommand::IncreaseTempo);
  EXPECT_EQ(tempo->value(), before + 5);
  W().RunMenuCommand(MenuCommand::DecreaseTempo);
}

// Program Options with the translator aid: every caption of its pages is
// in the program's string table and shows its id, as a translator finds it.
TEST_F(NumbersWindowTest, ProgramOptionsCaptionsComeFromTheStringTable) {
  const std::pair<const char*, int> captions[] = {
      {"SemiLabel", 677}, {"CentsLabel", 678}, {"PartGroupBox", 344}, {"TuneLabel", 346}, {"AllVolumeLabel", 347},
      {"PartSettings", 348}, {"BankMSBLabel", 349}, {"TransposeLabel", 351}, {"MuteCheckBox", 359},
      {"MIDIThruEnabled", 364}, {"DriverSetupButton", 365}, {"AudioGroupBox", 369}, {"ScrollAheadCheckBox", 371},
      {"GMButton", 372}, {"RandomPlaybackCheckbox", 759}, {"BitmapSetLabel", 763}, {"AnalyzeSoundCardButton", 836},
      {"AudioDelayLabel", 838}, {"AudioControlsButton", 839}, {"BigPianoCheckBox", 893}, {"BrushesCheckBox", 894},
      {"ShowMemoCheckBox", 967}, {"LoadMostRecentSongAndHTMLCheckbox", 978}, {"ShowToolBarCaptionsButton", 979},
      {"HintsLabel", 980}, {"CheckBox1", 1904}};
  int checked = 0;
  QStringList tabs;
  QTimer::singleShot(0, [&] {
    auto* d = qobject_cast<TQJMIDISETTINGS*>(QApplication::activeModalWidget());
    if (!d) return;
    for (auto [name, id] : captions) {
      QWidget* w = d->findChild<QWidget*>(name);
      if (!w) {
        ADD_FAILURE() << name << " missing";
        continue;
      }
      QString text;
      if (auto* b = qobject_cast<QAbstractButton*>(w)) text = b->text();
      else if (auto* l = qobject_cast<QLabel*>(w)) text = l->text();
      else if (auto* g = qobject_cast<QGroupBox*>(w)) text = g->title();
      EXPECT_TRUE(HasStringId(uint16_t(id))) << id << " is not in the program's string table";
      EXPECT_TRUE(text.startsWith(QString::number(id))) << name << ": " << text.toStdString();
      EXPECT_EQ(text.toStdString(), LoadStringById(uint16_t(id))) << name;
      ++checked;
    }
    auto* pages = d->findChild<QTabWidget*>("TabbedNotebook1");
    for (int i = 0; pages && i < pages->count(); ++i) tabs << pages->tabText(i);
    d->reject();
  });
  W().RunMenuCommand(MenuCommand::Options);
  EXPECT_EQ(checked, int(std::size(captions)));
  ASSERT_GE(tabs.size(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(tabs[i].startsWith(QString::number(366 + i))) << tabs[i].toStdString();
}

}  // namespace
