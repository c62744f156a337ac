/*
 * Drives the page button dialog and the two save dialogs through real Qt widgets, then compares
 * the typed or chosen input with the global PageButtons and BarArray and with the bytes on disk.
 * Dialog tests either build TZBButtonDlg directly or go through EditPageButton; the second way
 * opens a modal dialog, so the WhenModal callback that plays the user has to be registered before
 * the call. Save tests put a name in gChosen and install ChooseFile as the file dialog hook, which
 * is global state and is taken out again at the end. Message texts are read from the recording
 * sinks of the fixture.
 */
#include <QComboBox>
#include <QMessageBox>
#include <QTest>
#include <QLabel>
#include <QPushButton>
#include <QFileDialog>
#include <QLineEdit>
#include <QPixmap>
#include <filesystem>
#include <gmock/gmock.h>

#include "content/BarArray.h"
#include "content/PageButtons.h"
#include "content/ui/ContentSaveDialogs.h"
#include "content/ui/TZBButtonDlg.h"
#include "tests/content/ContentFixtures.h"
#include "tests/support/UnwritableFolders.h"
#include "tests/shared/ui/QtTestSupport.h"
#include "shared/ui/FileDialogs.h"
#include "shared/ui/QtMessageSink.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// PageButtons and BarArray outlive a test, so they are reset on both sides of it: before, to start
// from a known state, and after, to leave nothing for the next one.
class ZBButtonDlgTest : public WidgetTest {
protected:
  void SetUp() override {
    WidgetTest::SetUp();
    ResetPageButtonState();
    ResetBarArrayState();
  }
  void TearDown() override {
    ResetPageButtonState();
    ResetBarArrayState();
    WidgetTest::TearDown();
  }
  // googletest builds the fixture's members before SetUp and destroys them after TearDown, so both
  // sinks exist for the whole test.
  RecordingMessageSink boxes_;
  RecordingAlertSink alerts_;
};

// Replaces the whole text of the edit with that object name. The ASSERT returns from this helper
// alone, so after a wrong name the calling test runs on with the failure recorded.
void Type(QWidget* d, const char* edit, const QString& text) {
  auto* e = d->findChild<QLineEdit*>(edit);
  ASSERT_NE(e, nullptr) << edit;
  e->setText(text);
}

// Precondition: d has a line edit of that object name, as the found pointer is used directly.
QString Text(QWidget* d, const char* edit) { return d->findChild<QLineEdit*>(edit)->text(); }

// A short list fills the front of the array and the rest becomes zero: {10, 20, 300, 200} gives
// those four numbers and eight zeros. Page, Left and Top keep the defaults of TButtonRecord.
TButtonRecord Record(int16_t type, std::array<int16_t, 12> data, std::string text) {
  TButtonRecord r;
  r.Type = type;
  r.Data = data;
  r.Text = std::move(text);
  return r;
}

TEST_F(ZBButtonDlgTest, GeneratedCommandStringParsesBackToTheRecord) {
  // The records cover what could get lost in a string split at '=': negative numbers, both 16-bit
  // limits, an empty text, and texts that hold '=' or ';' themselves.
  const TButtonRecord records[] = {
      Record(4, {10, 20, 300, 200}, "page.htm;My page"),
      Record(5, {3, 1, 9, 4, 0, 50, 1}, ""),
      Record(8, {4, 1, 25, -1, 0, 2, 2, 1, 0, 50, 0, 0}, ""),
      Record(8, {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, -32768, 32767}, "https://example.org/?a=b"),
      Record(0, {}, "notes = readme.txt"),
  };
  for (const TButtonRecord& r : records) {
    SCOPED_TRACE(r.Text);
    TZBButtonDlg dialog;
    dialog.SetUp(r, 0, 4);
    dialog.GenerateCommandString();
    std::string command = Text(&dialog, "CommandStringEdit").toStdString();
    EXPECT_EQ(command.front(), '=');
    EXPECT_EQ(ParseCommandString(command).record, r);
  }
}

TEST_F(ZBButtonDlgTest, FieldsAreCheckedAndAFailureKeepsTheDialogOpen) {
  // Mostly values just past a limit: page 4 when there are pages 0 to 3, 32768 and -32769 beside
  // the 16-bit range, type 9 when the list ends at 8. "1x" starts as a number but is not one.
  struct Case {
    const char* edit;
    const char* text;
  } cases[] = {{"PageEdit", "4"},       {"PageEdit", "-1"},   {"TopEdit", "32768"}, {"Data1Edit", "40000"},
               {"Data12Edit", "-32769"}, {"ButtonTypeEdit", "9"}, {"Data3Edit", "1x"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.edit) + " " + c.text);
    // A new dialog for each case, so that the one field typed here is the sole reason for the
    // refusal.
    TZBButtonDlg dialog;
    dialog.SetUp(Record(0, {}, "a"), 0, 4);  // pages 0..3
    Type(&dialog, c.edit, c.text);
    TButtonRecord r;
    EXPECT_FALSE(dialog.ReadFields(r));
    dialog.accept();
    // An accept that went through would set the result to QDialog::Accepted, which is 1.
    EXPECT_EQ(dialog.result(), 0);  // still open
  }
  EXPECT_FALSE(boxes_.boxes().empty() && alerts_.alerts().empty());

  TZBButtonDlg dialog;
  // The other side of the limits: the last page (3 of 4) and both ends of the 16-bit range must be
  // taken.
  dialog.SetUp(Record(0, {}, "a"), 3, 4);
  Type(&dialog, "Data1Edit", "-32768");
  Type(&dialog, "TopEdit", "32767");
  TButtonRecord r;
  ASSERT_TRUE(dialog.ReadFields(r));
  EXPECT_EQ(r.Page, 3);
  EXPECT_EQ(r.Top, 32767);
  EXPECT_EQ(r.Data[0], -32768);
}

TEST_F(ZBButtonDlgTest, TypeListWritesTheTypeNumber) {
  TZBButtonDlg dialog;
  dialog.SetUp(Record(8, {}, ""), 0, 1);
  auto* combo = dialog.findChild<QComboBox*>("ButtonTypeCombo");
  // One entry for each type 0 to 8, in order, so the index in the list equals the type number.
  ASSERT_EQ(combo->count(), 9);
  EXPECT_EQ(combo->currentText(), "General Purpose=8");
  combo->setCurrentIndex(4);
  // setCurrentIndex does not emit activated, which Qt keeps for a choice by the user, so the
  // signal is sent by hand.
  emit combo->activated(4);
  EXPECT_EQ(Text(&dialog, "ButtonTypeEdit"), "4");
}

TEST_F(ZBButtonDlgTest, CaptionsComeFromTheLanguageModule) {
  InstallLanguageTable({{211, "Seite"}, {223, "Knopf bearbeiten"}, {757, "Daten 12"}, {787, "Erzeugen >"}});
  // Both the table and this switch must be set before the dialog is built, since the captions are
  // checked straight after the constructor.
  LocalizeCaptions = true;
  TZBButtonDlg dialog;
  EXPECT_EQ(dialog.windowTitle(), "Knopf bearbeiten");
  EXPECT_EQ(dialog.findChild<QLabel*>("PageLabel")->text(), "Seite");
  EXPECT_EQ(dialog.findChild<QLabel*>("Data12Label")->text(), "Daten 12");
  EXPECT_EQ(dialog.findChild<QPushButton*>("GenerateCommandStringButton")->text(), "Erzeugen >");
  EXPECT_EQ(dialog.findChild<QLabel*>("TopLabel")->text(), "Top");  // the program's own table
}

TEST_F(ZBButtonDlgTest, EditPageButtonStoresInsertsMovesAndDeletes) {
  auto page = [](int16_t p) {
    TButtonRecord r;
    r.Page = p;
    return r;
  };
  // The list is in page order 0, 1, 3, so the new button for page 2 has to land at index 2, before
  // the one on page 3.
  PageButtons.Assign({page(0), page(1), page(3)});
  int redraws = 0;
  auto redraw = [&] { ++redraws; };

  // A new button on shown page 2, typed as a text button.
  WhenModal([](QWidget* d) {
    EXPECT_EQ(Text(d, "PageEdit"), "2");
    EXPECT_EQ(Text(d, "LeftEdit"), "50");
    Type(d, "DataStringEdit", "readme.txt");
    Click(d, "OKButton");
  });
  // The arguments are left, top, index of the button (-1 for a new one), shown page and number of
  // pages, then the redraw callback.
  EXPECT_TRUE(EditPageButton(50, 60, -1, 2, 5, redraw));
  ASSERT_EQ(PageButtons.Count(), 4);
  EXPECT_EQ(PageButtons.At(2).Text, "readme.txt");
  EXPECT_EQ(PageButtons.At(2).Top, 60);

  // The same button moved to page 4: deleted and appended.
  WhenModal([](QWidget* d) {
    Type(d, "PageEdit", "4");
    Click(d, "OKButton");
  });
  EXPECT_TRUE(EditPageButton(50, 60, 2, 2, 5, redraw));
  // Taking index 2 out leaves pages 0, 1, 3; the edited record then goes to the end, at index 3.
  EXPECT_EQ(PageButtons.At(3).Page, 4);
  EXPECT_EQ(PageButtons.At(3).Text, "readme.txt");

  // Cancel changes nothing; Delete removes it.
  WhenModal([](QWidget* d) { Click(d, "CancelButton"); });
  EXPECT_FALSE(EditPageButton(0, 0, 0, 0, 5, redraw));
  WhenModal([](QWidget* d) { Click(d, "TheDeleteButton"); });
  EXPECT_TRUE(EditPageButton(0, 0, 3, 4, 5, redraw));
  EXPECT_EQ(PageButtons.Count(), 3);
  // One redraw each for the insert, the move and the delete; the cancelled edit adds none.
  EXPECT_EQ(redraws, 3);

  PageButtons.Assign(std::vector<TButtonRecord>(300, page(0)));  // full: the new one is refused
  WhenModal([](QWidget* d) { Click(d, "OKButton"); });
  EXPECT_FALSE(EditPageButton(0, 0, -1, 0, 5, redraw));
  EXPECT_EQ(PageButtons.Count(), 300);
  ASSERT_FALSE(boxes_.boxes().empty());
  EXPECT_THAT(boxes_.boxes().back().text, HasSubstr("300 buttons"));
}

// The data string is bytes in the content's code page: shown decoded, stored
// one byte a character, refused (the dialog stays open) for a character the
// code page has not.
TEST_F(ZBButtonDlgTest, TheDataStringIsStoredInTheContentsCodePage) {
  TButtonRecord old;
  // 0xE9 is é in Windows-1252, while the edit must show the same letter from the two UTF-8 bytes
  // C3 A9. A hex escape runs on through hex digits, so the character after it matters: the '.'
  // ends this one.
  old.Text = "caf\xE9.htm";  // Windows-1252
  PageButtons.Assign({old});
  WhenModal([](QWidget* d) {
    EXPECT_EQ(Text(d, "DataStringEdit"), QString::fromUtf8("caf\xC3\xA9.htm"));
    Type(d, "DataStringEdit", QString::fromUtf8("\xE6\x97\xA5.htm"));  // no such character in it
    Click(d, "OKButton");
    EXPECT_TRUE(d->isVisible());
    // Both characters exist in Windows-1252: é becomes 0xE9 and the euro sign 0x80, which gives
    // the stored bytes checked at the end.
    Type(d, "DataStringEdit", QString::fromUtf8("Caf\xC3\xA9 \xE2\x82\xAC.htm"));
    Click(d, "GenerateCommandStringButton");
    EXPECT_TRUE(Text(d, "CommandStringEdit").endsWith(QString::fromUtf8("=Caf\xC3\xA9 \xE2\x82\xAC.htm")))
        << Text(d, "CommandStringEdit").toStdString();
    Click(d, "OKButton");
  });
  EXPECT_TRUE(EditPageButton(0, 0, 0, 0, 5, {}));
  ASSERT_FALSE(boxes_.boxes().empty());
  EXPECT_EQ(boxes_.boxes()[0].text, "An invalid character was typed.");
  EXPECT_EQ(PageButtons.At(0).Text, "Caf\xE9 \x80.htm");
}

// A picture of the dialog for review (under Xvfb with QT_QPA_PLATFORM=xcb,
// or offscreen): written to the build folder.
TEST_F(ZBButtonDlgTest, Screenshot) {
  TZBButtonDlg dialog;
  dialog.SetUp(Record(4, {10, 20, 300, 200}, "page.htm;My page"), 2, 8);
  dialog.GenerateCommandString();
  dialog.show();
  // Lets Qt handle the pending show and layout events before the picture is taken.
  QCoreApplication::processEvents();
  QPixmap shot = dialog.grab();
  ASSERT_FALSE(shot.isNull());
  EXPECT_GE(shot.width(), 400);
  // QPixmap::save does not create folders, so the folder has to be there first; an existing one is
  // no error.
  std::filesystem::create_directories(std::string(KF_BINARY_DIR) + "/screenshots");
  EXPECT_TRUE(shot.save(QString(KF_BINARY_DIR) + "/screenshots/TZBButtonDlg.png"));
}

// The save dialogs: the chosen name's base in capitals, the file as written.
std::string gChosen;
// Plays the user in the file dialog. QFileDialog::accept is protected, so the call goes through
// the public QDialog::accept; being virtual, it still runs the file dialog's own version.
void ChooseFile(QFileDialog* d) {
  d->selectFile(QString::fromStdString(gChosen));
  static_cast<QDialog*>(d)->accept();
}

TEST_F(ZBButtonDlgTest, SaveDialogsWriteUnderTheCapitalizedName) {
  TempFolder folder;
  SetFileDialogTestHook(ChooseFile);
  ResizeBarArray(2);
  BarArray[1].SamplePosition = 500;
  gChosen = folder / "song007.bry";
  EXPECT_TRUE(SaveBarArrayAs(folder.path().string(), "/cd/SONG007.MID"));
  // Capitals apply to the base name and not to the extension: "song007.bry" is written as
  // "SONG007.bry".
  EXPECT_EQ(ReadAllBytes(folder / "SONG007.bry"), BarArrayFileBytes());

  PageButtons.Assign({Record(0, {1}, "x")});
  gChosen = folder / "song007.zbc";
  EXPECT_TRUE(SaveButtonFileAs(folder.path().string(), "/cd/SONG007.MID"));
  EXPECT_EQ(ReadAllBytes(folder / "SONG007.zbc"), ButtonFileBytes());
  SetFileDialogTestHook(nullptr);
}

// The question is about the file that will be written: a name typed in
// another case than the capitals written is asked about too.
TEST_F(ZBButtonDlgTest, SaveDialogsAskBeforeReplacingTheFileWritten) {
  // A file whose name differs in case alone counts as the same file and keeps its spelling: with
  // "Ab001.Bry" there, typing "ab001.bry" asks once and, on yes, writes into "Ab001.Bry". With no
  // such file there is no question, and "ab001.BRY" becomes "AB001.BRY".
  struct Case {
    const char* existing;  // "" = none
    const char* typed;
    int answer;
    size_t questions;
    bool replaced;
    const char* written;  // the one file of that name afterwards
  } cases[] = {
      {"AB001.BRY", "ab001.BRY", IDNO, 1, false, "AB001.BRY"},
      {"AB001.BRY", "ab001.BRY", IDYES, 1, true, "AB001.BRY"},
      {"AB001.BRY", "AB001.BRY", IDNO, 1, false, "AB001.BRY"},
      {"", "ab001.BRY", IDNO, 0, true, "AB001.BRY"},
      // The suggested name differs from the stored one in the extension's case.
      {"AB001.BRY", "ab001.bry", IDYES, 1, true, "AB001.BRY"},
      {"AB001.BRY", "AB001.bry", IDNO, 1, false, "AB001.BRY"},
      {"Ab001.Bry", "ab001.bry", IDYES, 1, true, "Ab001.Bry"},
  };
  SetFileDialogTestHook(ChooseFile);
  ResizeBarArray(2);
  BarArray[1].SamplePosition = 500;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.existing) + " / " + c.typed);
    TempFolder folder;
    // The sink is shared by all cases, so the boxes of the case before must go or the count below
    // would include them.
    boxes_.Clear();
    boxes_.SetAnswer(c.answer);
    if (*c.existing) WriteAllBytes(folder / c.existing, {'o', 'l', 'd'});
    gChosen = folder / c.typed;
    EXPECT_EQ(SaveBarArrayAs(folder.path().string(), "/cd/AB001.MID"), c.replaced);
    EXPECT_EQ(boxes_.boxes().size(), c.questions);
    if (c.questions) {
      EXPECT_THAT(boxes_.boxes()[0].text, HasSubstr(folder / c.written));
    }
    EXPECT_EQ(ReadAllBytes(folder / c.written) == BarArrayFileBytes(), c.replaced);
    // Where file names are case-sensitive, a save under another spelling would create a second
    // file, which the byte comparison alone would miss; hence the full listing.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder.path())) names.push_back(e.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{c.written}) << "never a second file beside it";
  }
  SetFileDialogTestHook(nullptr);
}

// Enter on the real question keeps the file: the suggested name is the
// song's own, so Enter twice must not replace it.
TEST_F(ZBButtonDlgTest, EnterOnTheOverwriteQuestionKeepsTheFile) {
  SetFileDialogTestHook(ChooseFile);
  // The recording sink answers by itself and has no default button, so a real QMessageBox is
  // needed to see what Enter does.
  MessageSink previous = InstallQtMessageBoxes();
  ResizeBarArray(2);
  BarArray[1].SamplePosition = 500;
  PageButtons.Assign({Record(0, {1}, "x")});
  for (const char* name : {"AB001.BRY", "AB001.ZBC"}) {
    SCOPED_TRACE(name);
    TempFolder folder;
    WriteAllBytes(folder / name, {'o', 'l', 'd'});
    gChosen = folder / name;
    bool asked = false;
    WhenModal([&](QWidget* modal) {
      // Stays false if no modal window came up or if it was something other than a message box, so
      // the kept file cannot be credited to a question that was not asked.
      asked = qobject_cast<QMessageBox*>(modal) != nullptr;
      QTest::keyClick(modal, Qt::Key_Return);
    });
    // Index 6 is the first letter of the extension: 'B' in "AB001.BRY", 'Z' in "AB001.ZBC".
    const bool bars = name[6] == 'B';
    EXPECT_FALSE(bars ? SaveBarArrayAs(folder.path().string(), "/cd/AB001.MID")
                      : SaveButtonFileAs(folder.path().string(), "/cd/AB001.MID"));
    EXPECT_TRUE(asked);
    EXPECT_EQ(ReadAllBytes(folder / name), (std::vector<uint8_t>{'o', 'l', 'd'}));
  }
  SetMessageSink(std::move(previous));
  SetFileDialogTestHook(nullptr);
}

// A save that cannot be written says so, with the reason, and the file that
// was there stays as it was, byte for byte; nothing is left beside it.
TEST_F(ZBButtonDlgTest, AFailedSaveSaysWhyAndKeepsTheOldFile) {
  struct Case {
    UnwritableFolder::Kind kind;
    std::vector<std::string> reasons;  // one of them
  } cases[] = {
      {UnwritableFolder::FullDisk, {"Disk Full"}},
      {UnwritableFolder::ReadOnly, {"Disk is Write Protected", "File Access Denied"}},
  };
  SetFileDialogTestHook(ChooseFile);
  ResizeBarArray(2);
  BarArray[1].SamplePosition = 500;
  PageButtons.Assign({Record(0, {1}, "x")});
  // Zero and other non-text bytes are included so that the comparison covers more than plain text.
  const std::vector<uint8_t> old = {'o', 'l', 'd', 0, 1, 2};
  for (const Case& c : cases) {
    for (const char* name : {"AB001.BRY", "AB001.ZBC"}) {
      SCOPED_TRACE(std::string(name) + (c.kind == UnwritableFolder::FullDisk ? " full disk" : " read-only"));
      TempFolder root;
      const std::filesystem::path folder = root.path() / "songs";
      std::filesystem::create_directories(folder);
      UnwritableFolder disk(folder, c.kind);
      // The order matters: the small disk is mounted before the old file is written, so the file
      // lies on it, and sealing comes last because the old file could not be written afterwards.
      disk.MountSmallDisk();
      WriteAllBytes((folder / name).string(), old);
      if (!disk.Seal()) GTEST_SKIP() << "no folder can be made unwritable here";
      boxes_.Clear();
      boxes_.SetAnswer(IDYES);
      // Typed in small letters although the stored name is in capitals, so the question, the error
      // message and the kept bytes must all concern the stored file.
      gChosen = (folder / "ab001.").string() + (name[6] == 'B' ? "bry" : "zbc");
      const bool bars = name[6] == 'B';
      EXPECT_FALSE(bars ? SaveBarArrayAs(folder.string(), "/cd/AB001.MID")
                        : SaveButtonFileAs(folder.string(), "/cd/AB001.MID"));
      // An ASSERT, because the second box is read by index next.
      ASSERT_EQ(boxes_.boxes().size(), 2u) << "the overwrite question, then the failure";
      const std::string& text = boxes_.boxes()[1].text;
      EXPECT_THAT(text, HasSubstr("Error Writing " + (folder / name).string()));
      bool reason = false;
      // One match is enough: a read-only folder may be reported as either of its two reasons.
      for (const std::string& r : c.reasons) reason = reason || text.find(r) != std::string::npos;
      EXPECT_TRUE(reason) << text;
      EXPECT_THAT(text, HasSubstr("unchanged"));
      EXPECT_EQ(ReadAllBytes((folder / name).string()), old);
      disk.Unseal();
      std::vector<std::string> names;
      for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename());
      EXPECT_EQ(names, std::vector<std::string>{name}) << "no temporary file left";
    }
  }
  SetFileDialogTestHook(nullptr);
}

}  // namespace
