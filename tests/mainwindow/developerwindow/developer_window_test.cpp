// The developer's bar-array tools in the real main window over a copy of the
// demo set, as an author uses them: the Developer menu, the bar editor's
// grid, the save dialog with the name it suggests, the message boxes, the
// song box, and the next start of the program on the same folders. The copy
// lies on a disk of its own where this process may mount one, so that a full
// disk can be made for real.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QTableWidget>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "content/BarArray.h"
#include "content/ContentDefinition.h"
#include "content/PageButtons.h"
#include "content/SongLibrary.h"
#include "content/ui/TBarEditWindow.h"
#include "mainwindow/MainWindowState.h"
#include "mainwindow/PlayQueue.h"
#include "mainwindow/SongLoader.h"
#include "mainwindow/ui/MainMenuActions.h"
#include "mainwindow/ui/TKeyfolio.h"
#include "mainwindow/ui/TKeyfolioViews.h"
#include "mainwindow/PageLayout.h"
#include "mainwindow/ui/THotSpotButton.h"
#include "mainwindow/ui/TPageView.h"
#include "tests/shared/ui/QtTestSupport.h"
#include <QLineEdit>
#include "shared/MessageBox.h"
#include "shared/ui/FileDialogs.h"
#include "song/EventList.h"
#include "song/ui/TEventList.h"
#include "platform/engine/EngineBlocks.h"
#include "tests/mainwindow/DemoWindow.h"
#include "tests/support/UnwritableFolders.h"

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> NamesLike(const fs::path& folder, const std::string& stem) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) {
    std::string name = e.path().filename().string();
    std::string upper = name;
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    if (upper.rfind(stem, 0) == 0) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The save dialog taken as it opens: the name it suggests, unchanged.
void AcceptSuggestion(QFileDialog* d) { static_cast<QDialog*>(d)->accept(); }

uintmax_t FolderBytes(const fs::path& folder) {
  uintmax_t n = 0;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.is_regular_file()) n += e.file_size();
  return n;
}

class DeveloperWindowTest : public ::testing::Test {
public:
  static void SetUpTestSuite() {
    root_ = DemoWindowRoot("kf_developer_window");
    fs::remove_all(root_);
    fs::create_directories(root_ / "bin");
    fs::create_directories(root_ / "demo");
    const fs::path demo = fs::path(KF_BINARY_DIR) / "demo";
    // Room for the set and what the program keeps beside it, not much more.
    const std::string size = "size=" + std::to_string(FolderBytes(demo) + 2 * 1024 * 1024);
    ownDisk_ = ::mount("tmpfs", (root_ / "demo").c_str(), "tmpfs", 0, size.c_str()) == 0;
    for (const auto& e : fs::directory_iterator(demo))
      fs::copy(e.path(), root_ / "demo" / e.path().filename(), fs::copy_options::recursive);
    std::ofstream(root_ / "bin" / "KD_ZBP.INI") << "[Input Ports]\r\n[Output Ports]\r\nBuilt-in Synthesizer\r\n";
    InstallMainWindowParts();
    StartDemoWindow(root_, window_);
  }
  static void TearDownTestSuite() {
    delete window_;
    window_ = nullptr;
    ExitProgramEnvironment();
    if (ownDisk_) ::umount2((root_ / "demo").c_str(), MNT_DETACH);
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

protected:
  void SetUp() override {
    DeveloperOn();
    SetFileDialogTestHook(AcceptSuggestion);
  }
  void TearDown() override {
    SetFileDialogTestHook(nullptr);
    if (TBarEditWindow* editor = OpenBarEditWindow()) editor->close();
    QTest::qWait(10);
    window_->StopButtonClick();
    DeveloperMode = 0;
    window_->MenuActions()->SetDeveloperMode(false);
  }
  static TKeyfolio& W() { return *window_; }
  static fs::path Demo() { return root_ / "demo"; }
  // As a developer set's definition does at start (the window itself started
  // on the plain demo).
  static void DeveloperOn() {
    DeveloperMode = 1;
    W().MenuActions()->SetDeveloperMode(true);
    if (auto* view = W().findChild<TPageView*>()) view->SetDeveloperMode(true);
  }
  static void Trigger(const char* action) {
    QAction* a = W().findChild<QAction*>(action);
    ASSERT_NE(a, nullptr) << action;
    a->trigger();
  }
  // The song chosen in the song box, as the user does; a song the box does
  // not list is loaded through the play queue.
  static void ChooseSong(int song) {
    QComboBox* box = W().SongCombo();
    const int at = box->findData(song);
    if (at >= 0) {
      W().SongComboChange(at);
    } else {
      FillPlayQueue({uint16_t(song)}, true, 0);
      LoadQueuedSong();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return CurrentSong == song && !SongRoadBusy(); }, 5000));
    W().StopButtonClick();
  }
  // The page view, once the switch to it has been laid out (the page area
  // gets its size after it shows).
  static TPageView* ShowPages() {
    ChooseView(W(), 0);
    auto* view = W().findChild<TPageView*>();
    if (!view) return nullptr;
    QPoint last(-1, -1);
    for (int i = 0; i < 50 && view->PageOrigin() != last; ++i) {
      last = view->PageOrigin();
      QTest::qWait(20);
    }
    return view;
  }
  static TBarEditWindow* OpenEditor() {
    Trigger("MenuEditBarArray");
    return OpenBarEditWindow();
  }
  // Typing into a cell as the cell editor commits it.
  static void Type(TBarEditWindow* editor, int row, int column, const QString& text) {
    editor->Grid()->item(row, column)->setText(text);
  }
  static std::vector<std::string> GridTexts(TBarEditWindow* editor) {
    std::vector<std::string> texts;
    for (int r = 0; r < editor->Grid()->rowCount(); ++r)
      texts.push_back(editor->Grid()->item(r, kColText)->text().toStdString());
    return texts;
  }
  static std::vector<std::string> BarTexts() {
    std::vector<std::string> texts;
    for (const TBarRecord& b : BarArray) texts.push_back(b.Text);
    return texts;
  }

  static inline fs::path root_;
  static inline TKeyfolio* window_ = nullptr;
  static inline bool ownDisk_ = false;
};

// Save Bar Array As with the name it suggests ("KD001.bry") replaces the
// song's "KD001.BRY" after asking, and the song loads the edits again.
TEST_F(DeveloperWindowTest, TheSuggestedNameReplacesTheSongsFileAfterAsking) {
  ChooseSong(1);
  const std::vector<uint8_t> original = FileBytes(Demo() / "KD001.BRY");
  TBarEditWindow* editor = OpenEditor();
  ASSERT_NE(editor, nullptr);
  ASSERT_GE(editor->Grid()->rowCount(), 3);
  Type(editor, 2, kColText, "Edited row three");

  {
    RecordingMessageSink no(IDNO);
    Trigger("MenuSaveBarArrayAs");
    ASSERT_EQ(no.boxes().size(), 1u);
    EXPECT_NE(no.boxes()[0].text.find((Demo() / "KD001.BRY").string()), std::string::npos) << no.boxes()[0].text;
    EXPECT_NE(no.boxes()[0].text.find("File Already Exists.  Overwrite?"), std::string::npos);
  }
  EXPECT_EQ(FileBytes(Demo() / "KD001.BRY"), original) << "No keeps the file";
  {
    RecordingMessageSink yes(IDYES);
    Trigger("MenuSaveBarArrayAs");
    EXPECT_EQ(yes.boxes().size(), 1u);
  }
  EXPECT_EQ(NamesLike(Demo(), "KD001.BRY"), std::vector<std::string>{"KD001.BRY"}) << "no second file beside it";
  EXPECT_EQ(FileBytes(Demo() / "KD001.BRY"), BarArrayFileBytes());
  EXPECT_NE(FileBytes(Demo() / "KD001.BRY"), original);

  ChooseSong(4);
  ChooseSong(1);
  ASSERT_GE(BarArray.size(), 3u);
  EXPECT_EQ(BarArray[2].Text, "Edited row three") << "the song reads what was saved";
}

// The editor follows the loaded song: edits made for song 1 never go into
// song 7's bars; they are offered for saving into song 1's file.
TEST_F(DeveloperWindowTest, ASongChangeNeverWritesOneSongsEditsIntoAnothersBars) {
  ChooseSong(1);
  const std::vector<uint8_t> one = FileBytes(Demo() / "KD001.BRY");
  const std::vector<uint8_t> seven = FileBytes(Demo() / "KD007.BRY");
  TBarEditWindow* editor = OpenEditor();
  ASSERT_NE(editor, nullptr);
  Type(editor, 2, kColText, "Song one's edit");
  const std::vector<std::string> oneEdited = BarTexts();

  // No: song 1's file stays; the grid shows song 7's own bars.
  {
    RecordingMessageSink no(IDNO);
    ChooseSong(7);
    ASSERT_EQ(no.boxes().size(), 1u);
    EXPECT_NE(no.boxes()[0].text.find((Demo() / "KD001.BRY").string()), std::string::npos) << no.boxes()[0].text;
  }
  ASSERT_EQ(OpenBarEditWindow(), editor);
  EXPECT_EQ(editor->Grid()->rowCount(), int(BarArray.size()));
  EXPECT_EQ(GridTexts(editor), BarTexts());
  EXPECT_FALSE(editor->NoBarArrayLabel()->isVisible());
  EXPECT_EQ(FileBytes(Demo() / "KD001.BRY"), one);
  EXPECT_EQ(FileBytes(Demo() / "KD007.BRY"), seven);
  for (const std::string& t : BarTexts()) EXPECT_NE(t, "Song one's edit");

  // Song 7's edit goes into song 7's bars and, asked at the next change, into
  // song 7's file; song 1 comes back with its own bars.
  Type(editor, 2, kColText, "Song seven's edit");
  const std::vector<uint8_t> sevenEdited = BarArrayFileBytes();
  {
    RecordingMessageSink yes(IDYES);
    ChooseSong(1);
    ASSERT_EQ(yes.boxes().size(), 1u);
    EXPECT_NE(yes.boxes()[0].text.find((Demo() / "KD007.BRY").string()), std::string::npos) << yes.boxes()[0].text;
  }
  EXPECT_EQ(FileBytes(Demo() / "KD007.BRY"), sevenEdited);
  EXPECT_EQ(FileBytes(Demo() / "KD001.BRY"), one);
  EXPECT_EQ(GridTexts(editor), BarTexts());
  EXPECT_NE(BarTexts(), oneEdited) << "song 1 as its file holds it";

  // A song without a bar array: the editor says so and shows no rows; no
  // question when nothing was changed.
  {
    RecordingMessageSink boxes(IDYES);
    ChooseSong(2);
    EXPECT_TRUE(boxes.boxes().empty());
  }
  EXPECT_EQ(editor->Grid()->rowCount(), 0);
  EXPECT_TRUE(editor->NoBarArrayLabel()->isVisible());
  EXPECT_EQ(editor->NoBarArrayLabel()->text(), "This song has no bar array. Change Size makes one.");
}

// Bars deleted down to none are never written over the song's file when the
// song changes: there is no bar array to save.
TEST_F(DeveloperWindowTest, AnEditorEmptiedOfBarsAsksNothingAtASongChange) {
  ChooseSong(1);
  const std::vector<uint8_t> one = FileBytes(Demo() / "KD001.BRY");
  TBarEditWindow* editor = OpenEditor();
  ASSERT_NE(editor, nullptr);
  auto answer = [](const QString& value) {
    WhenModal([value](QWidget* d) {
      d->findChild<QLineEdit*>("MemoID217")->setText(value);
      Click(d, "OKButton");
    });
  };
  RecordingMessageSink yes(IDOK);
  answer("1");
  Click(editor, "ChangeSizeButton");
  answer("1");
  Click(editor, "DeleteButton");  // the last bar: no question
  ASSERT_EQ(BarArray.size(), 0u);
  ASSERT_TRUE(editor->Edited());
  yes.Clear();
  ChooseSong(7);
  EXPECT_TRUE(yes.boxes().empty());
  EXPECT_EQ(FileBytes(Demo() / "KD001.BRY"), one);
}

// Edits saved with Save Bar Array As are not offered again at the next song
// change; a display change of the same song keeps the edit mark and asks nothing.
TEST_F(DeveloperWindowTest, SavedEditsAreNotAskedForAgainAndADisplayChangeKeepsTheEdits) {
  ChooseSong(1);
  TBarEditWindow* editor = OpenEditor();
  ASSERT_NE(editor, nullptr);
  ASSERT_GE(editor->Grid()->rowCount(), 3);
  Type(editor, 2, kColText, "Kept through a display change");
  {
    RecordingMessageSink boxes(IDYES);
    W().SongDisplaysChanged();  // as a piano-mode or video-mode change does
    EXPECT_TRUE(boxes.boxes().empty());
  }
  EXPECT_TRUE(editor->Edited());
  EXPECT_EQ(GridTexts(editor)[2], "Kept through a display change");
  {
    RecordingMessageSink yes(IDYES);
    Trigger("MenuSaveBarArrayAs");
    ASSERT_EQ(yes.boxes().size(), 1u) << "the overwrite question";
  }
  EXPECT_FALSE(editor->Edited());
  RecordingMessageSink boxes(IDYES);
  ChooseSong(7);
  EXPECT_TRUE(boxes.boxes().empty()) << "saved already: nothing to ask";
}

// Edits of a song without a bar array, saved at the song change, are in the
// song-type index: the song shows them when it is chosen again.
TEST_F(DeveloperWindowTest, ANewBarArraySavedAtASongChangeIsLoadedWithItsSong) {
  ChooseSong(5);
  ASSERT_EQ(BarArray.size(), 0u);
  ASSERT_TRUE(NamesLike(Demo(), "KD005.BRY").empty());
  TBarEditWindow* editor = OpenEditor();
  ASSERT_NE(editor, nullptr);
  WhenModal([](QWidget* d) {
    d->findChild<QLineEdit*>("MemoID217")->setText("3");
    Click(d, "OKButton");
  });
  {
    RecordingMessageSink ok(IDOK);
    Click(editor, "ChangeSizeButton");
  }
  ASSERT_EQ(BarArray.size(), 3u);
  ASSERT_TRUE(editor->Edited());
  const std::vector<uint8_t> made = BarArrayFileBytes();
  {
    RecordingMessageSink yes(IDYES);
    ChooseSong(4);
    ASSERT_EQ(yes.boxes().size(), 1u) << "the edits of song 5 offered for saving";
  }
  ASSERT_EQ(NamesLike(Demo(), "KD005.BRY").size(), 1u);
  EXPECT_EQ(SongTypeOf(5).BarArrayPresent, 1);
  ChooseSong(5);
  EXPECT_EQ(BarArray.size(), 3u) << "the song loads the bar array saved for it";
  EXPECT_EQ(BarArrayFileBytes(), made);
}

// A bar array saved for a song that had none is in the song-type index, so
// the next start of the program loads it.
TEST_F(DeveloperWindowTest, ASavedNewBarArrayIsUsedByTheNextStart) {
  ChooseSong(2);
  ASSERT_EQ(BarArray.size(), 0u);
  ASSERT_TRUE(NamesLike(Demo(), "KD002.BRY").empty());
  {
    RecordingMessageSink yes(IDYES);  // "make the bar array longer?"
    Trigger("MenuConvertToSampleFrameLocs");
  }
  ASSERT_GT(BarCount, 1);
  const std::vector<uint8_t> made = BarArrayFileBytes();
  const int bars = BarCount;
  {
    RecordingMessageSink boxes(IDYES);
    Trigger("MenuSaveBarArrayAs");
    EXPECT_TRUE(boxes.boxes().empty()) << "a new file: nothing to ask";
  }
  ASSERT_EQ(NamesLike(Demo(), "KD002.BRY").size(), 1u);
  EXPECT_EQ(FileBytes(Demo() / NamesLike(Demo(), "KD002.BRY")[0]), made);

  RestartDemoWindow(root_, window_);
  DeveloperOn();
  ChooseSong(4);
  ChooseSong(2);
  // Every bar as saved (the header's page count is the reader's own).
  const std::vector<uint8_t> loaded = BarArrayFileBytes();
  ASSERT_EQ(loaded.size(), made.size()) << "the next start loads the saved bar array";
  EXPECT_TRUE(std::equal(loaded.begin() + 16, loaded.end(), made.begin() + 16));
  EXPECT_EQ(BarCount, bars);
  EXPECT_EQ(SongTypeOf(2).BarArrayPresent, 1);
}

// A save the disk refuses says so and why, and the song's file stays as it
// was, byte for byte.
TEST_F(DeveloperWindowTest, AFullDiskAndAReadOnlyFolderEachGiveAMessageAndKeepTheOldFile) {
  struct Case {
    UnwritableFolder::Kind kind;
    std::vector<std::string> reasons;
  } cases[] = {
      {UnwritableFolder::FullDisk, {"Disk Full"}},
      {UnwritableFolder::ReadOnly, {"Disk is Write Protected", "File Access Denied"}},
  };
  ChooseSong(1);
  TBarEditWindow* editor = OpenEditor();
  ASSERT_NE(editor, nullptr);
  Type(editor, 1, kColText, "Not saved");
  const std::vector<uint8_t> old = FileBytes(Demo() / "KD001.BRY");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind == UnwritableFolder::FullDisk ? "full disk" : "read-only");
    UnwritableFolder folder(Demo(), c.kind);
    // The data folder is a small disk of its own only where this process
    // could mount one; elsewhere the full disk is faked at the writer.
    if (ownDisk_) folder.UseSmallDisk();
    if (!folder.Seal()) GTEST_SKIP() << "no folder can be made unwritable here";
    RecordingMessageSink yes(IDYES);
    Trigger("MenuSaveBarArrayAs");
    ASSERT_EQ(yes.boxes().size(), 2u) << "the overwrite question, then the failure";
    const std::string& text = yes.boxes()[1].text;
    EXPECT_NE(text.find("Error Writing " + (Demo() / "KD001.BRY").string()), std::string::npos) << text;
    bool reason = false;
    for (const std::string& r : c.reasons) reason = reason || text.find(r) != std::string::npos;
    EXPECT_TRUE(reason) << text;
    EXPECT_NE(text.find("The file that was there is unchanged."), std::string::npos) << text;
    EXPECT_EQ(FileBytes(Demo() / "KD001.BRY"), old);
    folder.Unseal();
    EXPECT_EQ(NamesLike(Demo(), "KD001.BRY"), std::vector<std::string>{"KD001.BRY"});
  }
}

// Ctrl+Alt+M opens the button dialog on the page shown now, and the new
// button is on the page as soon as the dialog closes.
TEST_F(DeveloperWindowTest, TheButtonDialogOpensOnTheShownPageAndItsButtonShowsAtOnce) {
  ChooseSong(1);
  ChooseView(W(), 0);
  auto* view = W().findChild<TPageView*>();
  ASSERT_NE(view, nullptr);
  for (int i = 0; i < 4 && view->State().shownPage < 1; ++i) {
    W().MenuActions()->Action(MenuCommand::PageDown)->trigger();
    QTest::qWait(50);
  }
  ASSERT_EQ(view->State().shownPage, 1);
  const int shown = view->VisibleHotSpots();
  const int buttons = PageButtons.Count();
  QString page;
  WhenModal([&](QWidget* d) {
    page = d->findChild<QLineEdit*>("PageEdit")->text();
    d->findChild<QLineEdit*>("TopEdit")->setText("40");
    d->findChild<QLineEdit*>("LeftEdit")->setText("60");
    Click(d, "OKButton");
  });
  QApplication::setActiveWindow(&W());
  ASSERT_TRUE(QTest::qWaitFor([] { return W().isActiveWindow(); }, 5000));
  QTest::keyClick(&W(), Qt::Key_M, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_EQ(page, "1");
  ASSERT_EQ(PageButtons.Count(), buttons + 1);
  EXPECT_EQ(view->VisibleHotSpots(), shown + 1) << "no page turn needed";
  ChooseSong(4);  // the song's buttons as its file holds them again
}

// A right click on the page makes a new button where it was clicked: the
// dialog opens with that place on the shown page, and the saved button is
// on the page at once, at the clicked spot.
TEST_F(DeveloperWindowTest, ARightClickOnThePageMakesAButtonWhereItWasClicked) {
  ChooseSong(7);  // pages, but no button file
  TPageView* view = ShowPages();
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->State().shownPage, 0);
  ASSERT_EQ(PageButtons.Count(), 0);
  ASSERT_EQ(view->VisibleHotSpots(), 0);
  const PageDisplaySize& size = view->Layout().size;
  // Page-bitmap pixel (150, 90), where the user clicks on screen.
  const QPoint at = view->PageOrigin() + QPoint(ScalePageX(150, size), ScalePageY(90, size));
  ASSERT_TRUE(view->rect().contains(at));
  QString page, top, left;
  WhenModal([&](QWidget* d) {
    page = d->findChild<QLineEdit*>("PageEdit")->text();
    top = d->findChild<QLineEdit*>("TopEdit")->text();
    left = d->findChild<QLineEdit*>("LeftEdit")->text();
    Click(d, "OKButton");
  });
  QTest::mouseClick(view, Qt::RightButton, Qt::NoModifier, at);
  EXPECT_EQ(page, "0");
  EXPECT_NEAR(top.toInt(), 90, 1);
  EXPECT_NEAR(left.toInt(), 150, 1);
  ASSERT_EQ(PageButtons.Count(), 1);
  EXPECT_EQ(PageButtons.At(0).Page, 0);
  ASSERT_EQ(view->VisibleHotSpots(), 1) << "no page turn needed";
  EXPECT_LE((view->HotSpot(0)->pos() - at).manhattanLength(), 2) << "the button sits where the click was";
  ChooseSong(4);  // song 7 without buttons again
}

// Ctrl+click on a hot spot edits that button: the dialog shows its place,
// and the moved button shows moved at once; the button count stays.
TEST_F(DeveloperWindowTest, CtrlClickOnAHotSpotEditsThatButton) {
  ChooseSong(1);
  TPageView* view = ShowPages();
  ASSERT_NE(view, nullptr);
  ASSERT_GT(view->VisibleHotSpots(), 0);
  THotSpotButton* spot = view->HotSpot(0);
  const int index = spot->ButtonIndex();
  const TButtonRecord before = PageButtons.At(index);
  const int buttons = PageButtons.Count();
  QString top, left;
  WhenModal([&](QWidget* d) {
    top = d->findChild<QLineEdit*>("TopEdit")->text();
    left = d->findChild<QLineEdit*>("LeftEdit")->text();
    d->findChild<QLineEdit*>("LeftEdit")->setText(QString::number(before.Left + 40));
    Click(d, "OKButton");
  });
  QTest::mouseClick(spot, Qt::LeftButton, Qt::ControlModifier, spot->rect().center());
  EXPECT_EQ(top.toInt(), before.Top);
  EXPECT_EQ(left.toInt(), before.Left);
  ASSERT_EQ(PageButtons.Count(), buttons);
  EXPECT_EQ(PageButtons.At(index).Left, before.Left + 40);
  EXPECT_EQ(PageButtons.At(index).Type, before.Type);
  EXPECT_EQ(view->HotSpot(0)->x(), view->PageOrigin().x() + ScalePageX(before.Left + 40, view->Layout().size));
  ChooseSong(4);  // song 1's buttons as its file holds them again
}

// A bar edge moved with the mouse (keypad 8, then a click) shows at once in
// the open bar editor, and the next song change offers it for saving.
TEST_F(DeveloperWindowTest, ABarEdgeMovedWithTheMouseShowsInTheEditorAndIsOfferedForSaving) {
  ChooseSong(1);
  const std::vector<uint8_t> one = FileBytes(Demo() / "KD001.BRY");
  TPageView* view = ShowPages();
  ASSERT_NE(view, nullptr);
  TBarEditWindow* editor = OpenEditor();
  ASSERT_NE(editor, nullptr);
  ASSERT_FALSE(editor->Edited());
  const int bar = view->State().currentBar;
  ASSERT_GE(bar, 1);
  ASSERT_EQ(BarArray[size_t(bar - 1)].Page, view->State().shownPage);
  const TBarRecord before = BarArray[size_t(bar - 1)];
  const int newTop = before.Top - 12;
  const PageDisplaySize& size = view->Layout().size;
  QTest::keyClick(view, Qt::Key_8, Qt::KeypadModifier);
  ASSERT_EQ(view->Edge(), EdgeCursor::Top);
  QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier,
                    view->PageOrigin() + QPoint(ScalePageX(before.Left + 5, size), ScalePageY(newTop, size)));
  QTest::keyClick(view, Qt::Key_5, Qt::KeypadModifier);
  const int top = BarArray[size_t(bar - 1)].Top;
  EXPECT_NEAR(top, newTop, 1);
  EXPECT_EQ(BarArray[size_t(bar - 1)].Bottom, before.Bottom);
  EXPECT_EQ(editor->Grid()->item(bar - 1, kColTop)->text().toInt(), top) << "the grid shows the moved edge";
  EXPECT_TRUE(editor->Edited());
  {
    RecordingMessageSink no(IDNO);
    ChooseSong(4);
    ASSERT_EQ(no.boxes().size(), 1u) << "the moved edge is offered for saving";
    EXPECT_NE(no.boxes()[0].text.find((Demo() / "KD001.BRY").string()), std::string::npos) << no.boxes()[0].text;
  }
  EXPECT_EQ(FileBytes(Demo() / "KD001.BRY"), one);
}

// The click-track recording and the button editor are developer tools: the
// Developer submenu, after Options in the File menu, holds them, not the File
// menu itself.
TEST_F(DeveloperWindowTest, TheDeveloperEntriesAreInTheDeveloperSubmenuOnly) {
  MainMenuActions* menus = W().MenuActions();
  auto* developer = W().findChild<QMenu*>("MenuDeveloper");
  ASSERT_NE(developer, nullptr);
  for (MenuCommand c : {MenuCommand::RecordClickTrack, MenuCommand::LaunchButtonDialog}) {
    QAction* a = menus->Action(c);
    SCOPED_TRACE(a->objectName().toStdString());
    EXPECT_FALSE(menus->FileMenu()->actions().contains(a));
    EXPECT_TRUE(developer->actions().contains(a));
    EXPECT_TRUE(a->isVisible());
  }
  const QList<QAction*> file = menus->FileMenu()->actions();
  const qsizetype at = file.indexOf(developer->menuAction());
  ASSERT_GT(at, 0);
  EXPECT_EQ(file[at - 1], menus->Action(MenuCommand::Options)) << "Developer follows Options";
}

// Edit Click Track shows the clicks it makes in an event list that is
// already open on several tracks, and the list's Ins then starts from them.
TEST_F(DeveloperWindowTest, EditClickTrackShowsTheClicksInAnOpenEventList) {
  auto clickRows = [](TEventList* list) {
    int n = 0;
    for (int r = 0; r < list->Model().RowCount(); ++r) n += list->Model().Row(r).track == 11;
    return n;
  };
  // Played a moment, the song's parts are heard: the list opens on them all.
  ChooseSong(1);
  W().MenuActions()->Action(MenuCommand::PlayOrStop)->trigger();
  ASSERT_TRUE(QTest::qWaitFor([] { return SongPlaying != 0; }, 5000));
  QTest::qWait(400);
  W().StopButtonClick();
  ASSERT_TRUE(QTest::qWaitFor([] { return SongPlaying == 0; }, 5000));
  Trigger("MenuEditClickTrack");
  TEventList* list = EventListWindow();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->windowTitle(), "Event List - Multiple Tracks");
  EXPECT_GT(clickRows(list), 0);

  ChooseSong(4);
  ASSERT_EQ(EventListWindow(), list) << "the list stays open";
  Trigger("MenuEditClickTrack");
  ASSERT_GT(TrackVars->TrackEventCount[11], 0);
  EXPECT_EQ(list->windowTitle(), "Event List - Multiple Tracks");
  EXPECT_TRUE(list->Model().IsSelected(11));
  EXPECT_GT(clickRows(list), 0) << "the new song's clicks are listed";
  int32_t events = 0;
  for (int t : list->Model().SelectedTracks()) events += TrackVars->TrackEventCount[t];
  EXPECT_EQ(list->Model().TotalEvents(), events);
  int row = 0;
  while (row < list->Model().RowCount() && list->Model().Row(row).track != 11) ++row;
  ASSERT_LT(row, list->Model().RowCount());
  ASSERT_TRUE(list->Model().ClickRow(row));
  int track = 0;
  list->Model().InsertReference(track);
  EXPECT_EQ(track, 11) << "Ins on a click adds to the click track";
  list->close();
}

}  // namespace
