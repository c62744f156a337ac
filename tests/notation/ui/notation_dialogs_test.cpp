// The notation options, print options, margins and preview options dialogs,
// driven through their controls and buttons.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFontDialog>
#include <QGroupBox>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "notation/ui/NotationOptionsDialogs.h"
#include "notation/ui/PrintOptionsDialogs.h"
#include "shared/MessageBox.h"
#include "shared/StringTable.h"
#include "song/SongModel.h"

#include <functional>
#include <memory>

namespace {

// Checks what each dialog does to the settings it is given: an accepted dialog writes the entries
// into the caller's variables, and a refused OK leaves them as they were. Type, Check and Click
// find a control by its number through FindItem, and AnyBoxSays searches the message boxes the
// sink has recorded. The fixture resets the shared user settings before its tests, while the plain
// TEST cases build their own settings and sinks. The dialogs keep working on the variables passed
// to them, so those are declared first and outlive the dialog.
void Type(TXQForm& d, int id, const char* text) {
  auto* edit = qobject_cast<QLineEdit*>(d.FindItem(id));
  // A failed ASSERT leaves only this helper; the calling test runs on, with the id in the failure
  // message.
  ASSERT_NE(edit, nullptr) << id;
  edit->setText(text);
  // setText clears the modified flag of a QLineEdit, so the flag is set afterwards; the entry then
  // looks typed by hand.
  edit->setModified(true);
}
// The cast goes to QAbstractButton so that check boxes and radio buttons both work. setChecked
// emits toggled but not clicked, so a handler connected to clicked does not run.
void Check(TXQForm& d, int id, bool on) {
  auto* box = qobject_cast<QAbstractButton*>(d.FindItem(id));
  ASSERT_NE(box, nullptr) << id;
  box->setChecked(on);
}
// The click handler runs inside click(), so the dialog's result and the stored values can be read
// on the next line. Qt ignores the call on a disabled button.
void Click(TXQForm& d, int id) {
  auto* button = qobject_cast<QPushButton*>(d.FindItem(id));
  ASSERT_NE(button, nullptr) << id;
  button->click();
}
// Matches a part of the text, so a caller need not know the whole message. An empty text is found
// in whichever box was recorded, which is why the print options test skips the call for cases
// without a message.
bool AnyBoxSays(const RecordingMessageSink& boxes, const std::string& text) {
  for (const RecordedBox& b : boxes.boxes())
    if (b.text.find(text) != std::string::npos) return true;
  return false;
}

// Tests copy settings_ into a local s and hand that to the dialog, so settings_ stays the
// reference for "unchanged". options_ is handed over directly, so changes to it carry on through
// the loops of one test.
class NotationDialogsTest : public ::testing::Test {
protected:
  void SetUp() override {
    ResetUserSettings();
    settings_ = UserSettings;
    options_ = TOptions{};
    options_.ScreenFontPercent = 100;
    options_.FontSizePercent = {100, 100, 100, 100};
    // The flag is static and outlives each dialog. Without this reset, a test that accepted a
    // beats choice earlier would use up the warning another test waits for.
    TStaffOptions::BeatsWarningShown() = false;
  }
  RecordingMessageSink boxes_;
  RecordingAlertSink alerts_;
  TUserSettings settings_{};
  TOptions options_{};
};

// The amount may equal the trigger but not exceed it: 60/60 is stored, 50/60 is refused.
TEST_F(NotationDialogsTest, ScrollAheadAmountMayNotPassTheTrigger) {
  struct Case {
    const char* trigger;
    const char* amount;
    bool accepted;
  } cases[] = {{"50", "60", false}, {"60", "60", true}, {"99", "1", true}};
  for (const Case& c : cases) {
    // A box recorded for an earlier case would otherwise satisfy or spoil the check of this one.
    boxes_.Clear();
    TUserSettings s = settings_;
    TStaffOptions d(s, options_);
    d.show();
    d.activateWindow();
    // QApplication::focusWidget() reports a widget only while the application has an active
    // window, so the focus check below depends on this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    Type(d, 126, c.trigger);
    Type(d, 127, c.amount);
    Type(d, 104, "5");  // read before the refusal, and still not stored
    // Focus starts away from 127, so finding it there after the refusal shows that the dialog
    // moved it.
    d.FindItem(104)->setFocus();
    Click(d, 1);
    EXPECT_EQ(d.result() == mrOk, c.accepted) << c.trigger << "/" << c.amount;
    EXPECT_EQ(AnyBoxSays(boxes_, LoadStringById(1414)), !c.accepted);
    if (c.accepted) {
      EXPECT_EQ(s.ScrollAheadTriggerAt, std::stoi(c.trigger));
      EXPECT_EQ(s.ScrollAheadAmount, std::stoi(c.amount));
      EXPECT_EQ(s.NotationTranspose, 5);
    } else {
      EXPECT_EQ(s.ScrollAheadTriggerAt, settings_.ScrollAheadTriggerAt);
      EXPECT_EQ(s.NotationTranspose, settings_.NotationTranspose);
      // Still open, with the amount to mend in focus.
      EXPECT_TRUE(d.isVisible());
      EXPECT_EQ(QApplication::focusWidget(), d.FindItem(127));
    }
  }
}

// The second pass builds a new dialog and a new copy of the settings, so only the static flag can
// keep the warning from coming again.
TEST_F(NotationDialogsTest, TwoBeatsZoomsAndWarnsOncePerRun) {
  for (int run = 0; run < 2; ++run) {
    boxes_.Clear();
    TUserSettings s = settings_;
    // Starts from a bar count other than zero, so the 0 expected below shows that choosing beats
    // clears it.
    s.OptionsBarsPerLine = 2;
    TStaffOptions d(s, options_);
    qobject_cast<QComboBox*>(d.FindItem(101))->setCurrentIndex(1);  // "2 Beats"
    Click(d, 1);
    ASSERT_EQ(d.result(), mrOk);
    EXPECT_EQ(s.QuarterNotesPerScreen, 2);
    EXPECT_EQ(s.OptionsBarsPerLine, 0);
    EXPECT_EQ(AnyBoxSays(boxes_, LoadStringById(1452)), run == 0) << "run " << run;
  }
  // A bar count: index 5 is 2 bars, the beats setting untouched.
  TUserSettings s = settings_;
  // The same combo offers beats and bars. A bar choice writes OptionsBarsPerLine only, whereas the
  // beats choice above writes both settings.
  TStaffOptions d(s, options_);
  qobject_cast<QComboBox*>(d.FindItem(101))->setCurrentIndex(5);
  Click(d, 1);
  EXPECT_EQ(s.OptionsBarsPerLine, 2);
  EXPECT_EQ(s.QuarterNotesPerScreen, settings_.QuarterNotesPerScreen);
}

// The refused and accepted texts sit next to the limits: for control 113, 120 passes while 121 and
// -121 do not. Control 115 reads note names, so "C#4" passes and "X9" does not.
TEST_F(NotationDialogsTest, EntryRangesRefuseAndKeepTheDialogOpen) {
  struct Case {
    int id;
    const char* text;
    bool accepted;
  } cases[] = {{113, "121", false}, {113, "120", true}, {113, "-121", false}, {104, "25", false},
               {117, "0", false},   {122, "65", false}, {115, "X9", false},   {115, "C#4", true}};
  for (const Case& c : cases) {
    TUserSettings s = settings_;
    // Each case gets a fresh dialog, so a bad entry left by one case cannot cause the refusal of
    // the next.
    TStaffOptions d(s, options_);
    Type(d, c.id, c.text);
    Click(d, 1);
    EXPECT_EQ(d.result() == mrOk, c.accepted) << c.id << " " << c.text;
    if (!c.accepted) {
      EXPECT_EQ(s.NotationTickOffset, settings_.NotationTickOffset);
    }
  }
  TUserSettings s = settings_;
  TStaffOptions d(s, options_);
  // The loop above looks only at the result code of accepted entries; this dialog shows that the
  // limit value itself is stored.
  Type(d, 113, "120");
  Click(d, 1);
  EXPECT_EQ(s.NotationTickOffset, 120);
}

// Two rules differ from the range checks elsewhere in this dialog: a bad font size does not block
// OK but keeps the old percentage, and the KF Text box is written back as 0 even when it is still
// checked.
TEST_F(NotationDialogsTest, KfTextFontBoxAlwaysStoresZeroAndFontSizesKeepOldOnBadEntry) {
  // Set before the dialog is built, since the check box takes its state from this global on
  // opening.
  UseKFTextFont = 1;
  TUserSettings s = settings_;
  TStaffOptions d(s, options_);
  EXPECT_TRUE(qobject_cast<QCheckBox*>(d.FindItem(123))->isChecked());
  Type(d, TStaffOptions::kChordSize, "250");
  Type(d, TStaffOptions::kTitleSize, "5");  // out of range: kept, still closes
  Click(d, 1);
  EXPECT_EQ(d.result(), mrOk);
  EXPECT_EQ(UseKFTextFont, 0);
  // The chord size belongs to index 2 and the title size to index 3, so 250 is stored beside an
  // untouched 100.
  EXPECT_EQ(options_.FontSizePercent[2], 250);
  EXPECT_EQ(options_.FontSizePercent[3], 100);
}

TEST_F(NotationDialogsTest, FontRecordsRoundTripThroughQFont) {
  QFont font("Liberation Serif");
  font.setPixelSize(22);
  font.setBold(true);
  font.setItalic(true);
  StoreNotationRecordFont(options_, 2, font);
  QFont back = NotationRecordFont(options_, 2);
  EXPECT_EQ(back.family(), "Liberation Serif");
  EXPECT_EQ(back.pixelSize(), 22);
  EXPECT_TRUE(back.bold());
  EXPECT_TRUE(back.italic());
  // Taken after the first store. Storing the font read back from the record must give the same
  // record byte for byte, unused bytes included, because memcmp covers the whole struct.
  TLogFont before = options_.Font2;
  StoreNotationRecordFont(options_, 2, back);
  EXPECT_EQ(std::memcmp(&before, &options_.Font2, sizeof before), 0);
  EXPECT_NE(NotationRecordFont(options_, 1).family(), "Liberation Serif");  // other slots untouched
}

// Three outcomes around two limits: 60 is stored silently, 61 is stored with a warning, and 128 is
// refused without that warning, leaving the old value.
TEST_F(NotationDialogsTest, OtherOptionsStoreHighGlitchVelocityWithAWarning) {
  struct Case {
    const char* velocity;
    bool accepted, warned;
  } cases[] = {{"61", true, true}, {"60", true, false}, {"128", false, false}};
  for (const Case& c : cases) {
    boxes_.Clear();
    TUserSettings s = settings_;
    TOtherStaffOpt d(s, options_, 120, 480);
    EXPECT_NE(d.findChild<QLabel*>("TempoNote")->text().indexOf("equivalent to 48 ticks"), -1);
    Type(d, 116, c.velocity);
    Click(d, 1);
    EXPECT_EQ(d.result() == mrOk, c.accepted) << c.velocity;
    EXPECT_EQ(AnyBoxSays(boxes_, LoadStringById(1457)), c.warned) << c.velocity;
    EXPECT_EQ(s.GlitchVelocity, c.accepted ? std::stoi(c.velocity) : settings_.GlitchVelocity);
  }
}

TEST(PrintOptionsDialog, RefusalsStoreNothing) {
  RecordingMessageSink boxes;
  RecordingAlertSink alerts;
  struct Case {
    const char* name;
    // A lambda without captures converts to this plain function pointer, so a case can change only
    // the dialog it is passed.
    void (*edit)(TPrintOptions&);
    bool tablature;
    // Text that one recorded box has to contain. When it is empty, only the refusal and the
    // unchanged settings are checked.
    std::string message;
  } cases[] = {
      {"from 5 thru 4", [](TPrintOptions& d) { Type(d, 106, "5"), Type(d, 107, "4"); }, false, LoadStringById(471)},
      {"one clef in tablature", [](TPrintOptions& d) { Check(d, 102, false); }, true,
       TablatureNeedsBothClefsText()},
      {"no clef", [](TPrintOptions& d) { Check(d, 101, false), Check(d, 102, false); }, false, LoadStringById(472)},
      {"bar offset 1", [](TPrintOptions& d) { Type(d, 117, "1"); }, false, ""},
      {"staves 21", [](TPrintOptions& d) { Type(d, 116, "21"); }, false, ""},
      {"one track together", [](TPrintOptions& d) { Type(d, 122, "3"); }, false, "Tracks printed together"},
      {"eight tracks together", [](TPrintOptions& d) { Type(d, 122, "1,2,3,4,5,6,7,8"); }, false,
       "Tracks printed together"},
      {"track 49", [](TPrintOptions& d) { Type(d, 122, "1, 49"); }, false, "Tracks printed together"},
      {"a track twice", [](TPrintOptions& d) { Type(d, 122, "2, 2"); }, false, "Tracks printed together"},
      {"not a number", [](TPrintOptions& d) { Type(d, 122, "1, two"); }, false, "Tracks printed together"},
  };
  for (const Case& c : cases) {
    boxes.Clear();
    TPrintDialogSettings s;
    s.ShowTablature = c.tablature;
    const TPrintDialogSettings before = s;
    TPrintOptions d(s);
    Type(d, 111, "A New Title");  // read and edited, yet not stored
    Type(d, 108, "4");
    // Applied after the valid edits above, so each case is a dialog with good entries and one bad
    // part. A dialog that stored field by field until it met the bad one would be caught by the
    // comparisons below.
    c.edit(d);
    Click(d, 5);  // OK - Print Preview
    EXPECT_NE(d.result(), mrOk) << c.name;
    EXPECT_EQ(s.PrintFromBar, before.PrintFromBar) << c.name;
    EXPECT_EQ(s.PrintBarsPerLine, before.PrintBarsPerLine) << c.name;
    EXPECT_EQ(s.SongTitle, before.SongTitle) << c.name;
    EXPECT_FALSE(s.TitleEdited) << c.name;
    EXPECT_EQ(s.ShowBassStaff, before.ShowBassStaff) << c.name;
    // The list starts empty, so for "1, 49" this also shows that the valid 1 was not kept from a
    // list that was refused.
    EXPECT_TRUE(s.PrintTracks.empty()) << c.name;
    if (!c.message.empty()) {
      EXPECT_TRUE(AnyBoxSays(boxes, c.message)) << c.name;
    }
  }
  const std::string three = TablatureNeedsBothClefsText();
  // The text carries its line breaks as carriage returns, and this pins their number at four.
  EXPECT_EQ(std::count(three.begin(), three.end(), '\r'), 4);
}

// The three blocks share s, so each dialog opens on what the one before stored. Buttons 1 and 5
// both end with mrOk and differ only in PrintToPreview.
TEST(PrintOptionsDialog, ButtonsStoreAndChooseTheTarget) {
  RecordingMessageSink boxes;
  TPrintDialogSettings s;
  {
    TPrintOptions d(s);
    Type(d, 106, "3");
    Type(d, 107, "9");
    Type(d, 114, std::string(70, 'c').c_str());
    // The space inside the note name is ignored. G is 7 semitones above C, so octave 4 gives 4 *
    // 12 + 7 = 55.
    Type(d, 118, "G 4");
    // Blanks and semicolons separate tracks as commas do, and the order typed is kept: 4, 2, 7 is
    // not sorted.
    Type(d, 122, " 4 2;7 ");
    Click(d, 4);  // Close: stored, nothing printed
    EXPECT_EQ(d.result(), TPrintOptions::kClosedKeepingSettings);
    EXPECT_EQ(s.PrintFromBar, 3);
    EXPECT_EQ(s.PrintThruBar, 9);
    EXPECT_EQ(s.PrintCopyright.size(), 54u);
    EXPECT_EQ(s.ClefSplit, 55);
    // None of the entries typed above is the title, which is control 111, so storing alone sets
    // the flag.
    EXPECT_TRUE(s.TitleEdited);
    // True at this point, so the false after the next block comes from its OK - Print button.
    EXPECT_TRUE(s.PrintToPreview);
    EXPECT_EQ(s.PrintTracks, (std::vector<int>{4, 2, 7}));
  }
  {
    TPrintOptions d(s);
    // The stored list is shown in one form, comma and blank, whatever separators were typed.
    EXPECT_EQ(qobject_cast<QLineEdit*>(d.FindItem(122))->text(), QStringLiteral("4, 2, 7"));
    Click(d, 1);  // OK - Print
    EXPECT_EQ(d.result(), mrOk);
    EXPECT_FALSE(s.PrintToPreview);
  }
  {
    TPrintOptions d(s);
    Click(d, 5);
    EXPECT_EQ(d.result(), mrOk);
    EXPECT_TRUE(s.PrintToPreview);
  }
  EXPECT_TRUE(boxes.boxes().empty());
}

// Both ends count as valid, 0 and 2. One bad margin keeps both old values: with "2.01" and "1" the
// right margin stays at 0.25 too.
TEST(PrintMarginsDialog, MarginsStayWithinTwoInches) {
  RecordingMessageSink boxes;
  RecordingAlertSink alerts;
  struct Case {
    const char* left;
    const char* right;
    bool accepted;
  } cases[] = {{"0", "2", true}, {"1.5", "0.75", true}, {"2.01", "1", false}, {"1", "-0.1", false},
               {"abc", "1", false}};
  for (const Case& c : cases) {
    double left = 0.25, right = 0.25;
    TPRINTMARGINS d(left, right);
    EXPECT_EQ(qobject_cast<QLineEdit*>(d.FindItem(101))->text(), "0.25");
    Type(d, 101, c.left);
    Type(d, 102, c.right);
    Click(d, 1);
    EXPECT_EQ(d.result() == mrOk, c.accepted) << c.left << " " << c.right;
    if (c.accepted) {
      EXPECT_DOUBLE_EQ(left, std::stod(c.left));
      EXPECT_DOUBLE_EQ(right, std::stod(c.right));
    } else {
      EXPECT_DOUBLE_EQ(left, 0.25);
      EXPECT_DOUBLE_EQ(right, 0.25);
    }
  }
}

TEST(PreviewOptionsDialog, PageSizeRangeAndTypeEntries) {
  RecordingMessageSink boxes;
  RecordingAlertSink alerts;
  struct Case {
    const char* width;
    bool accepted;
  } cases[] = {{"49", false}, {"50", true}, {"5000", true}, {"5001", false}};
  for (const Case& c : cases) {
    TPreviewOptions o;
    TPrintPreviewOpt d(o, false);
    Type(d, 101, c.width);
    Click(d, 1);
    EXPECT_EQ(d.result() == mrOk, c.accepted) << c.width;
    // 486 is the width a new TPreviewOptions starts with, so a refused entry leaves it in place.
    EXPECT_EQ(o.Width, c.accepted ? std::stoi(c.width) : 486);
  }
  // Save-only: the size is not checked; entry 8 is TIF (LZW), stored type 9.
  TPreviewOptions o;
  o.FileType = 3;  // not offered: shown as colour BMP
  TPrintPreviewOpt d(o, true);
  auto* type = qobject_cast<QComboBox*>(d.FindItem(105));
  EXPECT_EQ(type->currentIndex(), 0);
  EXPECT_TRUE(d.FindItem(106)->isHidden());
  // Position in the list and stored type are different numbers: index 8 comes back as type 9
  // below, so the one must not be used for the other.
  type->setCurrentIndex(8);
  // isHidden() reads the control's own state. isVisible() would be false here in either case,
  // because this dialog is never shown.
  EXPECT_FALSE(d.FindItem(106)->isHidden());
  // Far below the minimum of 50 that the loop above checks, and still accepted in save-only mode.
  Type(d, 101, "1");
  Type(d, 103, "40");
  Click(d, 1);
  EXPECT_EQ(d.result(), mrOk);
  EXPECT_EQ(o.FileType, 9);
  EXPECT_EQ(o.Quality, 40);
}

TEST_F(NotationDialogsTest, HelpOpensEachDialogsPage) {
  std::vector<int> asked;
  HelpHandler old = SetHelpHandler([&asked](int context) { asked.push_back(context); });
  TUserSettings s = settings_;
  TPrintDialogSettings print;
  double left = 0.25, right = 0.25;
  TPreviewOptions preview;
  {
    TStaffOptions d(s, options_);
    Click(d, 3);
  }
  {
    TOtherStaffOpt d(s, options_);
    Click(d, 3);
  }
  {
    TPrintOptions d(print);
    Click(d, 3);
  }
  {
    TPRINTMARGINS d(left, right);
    Click(d, 3);
  }
  {
    TPrintPreviewOpt d(preview, true);
    Click(d, 3);
  }
  // The handler refers to the local asked, so it has to be replaced before this test returns.
  SetHelpHandler(old);
  // In the order of the blocks above. Margins shares page 9 with the print options, and the
  // preview options share page 7 with the notation options.
  EXPECT_EQ(asked, (std::vector<int>{7, 8, 9, 9, 7}));
  EXPECT_TRUE(boxes_.boxes().empty());
}

// Each dialog as it opens: it fits a 800x600 screen with its buttons, no
// label shows a literal "&", and Enter in an entry accepts it.
struct TDialogCase {
  const char* name;
  // A factory, not a finished dialog, so each one is built only when its turn comes and sees the
  // settings as the previous one left them.
  std::function<std::unique_ptr<TXQForm>()> make;
  int entry;  // an edit to press Enter in
};
// The lambdas refer to the caller's variables, not to copies, so these must outlive the returned
// cases and every dialog made from them.
std::vector<TDialogCase> DialogCases(TUserSettings& s, TOptions& o, TPrintDialogSettings& print, double& left,
                                     double& right, TPreviewOptions& preview) {
  return {
      {"Notation Window Options", [&] { return std::make_unique<TStaffOptions>(s, o); }, 113},
      {"Other Notation Options", [&] { return std::make_unique<TOtherStaffOpt>(s, o); }, 106},
      {"Print Options", [&] { return std::make_unique<TPrintOptions>(print); }, 106},
      {"Margins", [&] { return std::make_unique<TPRINTMARGINS>(left, right); }, 101},
      {"Preview Options", [&] { return std::make_unique<TPrintPreviewOpt>(preview, false); }, 101},
      {"Save Options", [&] { return std::make_unique<TPrintPreviewOpt>(preview, true); }, 103},
  };
}

TEST_F(NotationDialogsTest, EveryDialogFitsASmallScreenAndEnterAcceptsIt) {
  TUserSettings s = settings_;
  TPrintDialogSettings print;
  double left = 0.25, right = 0.25;
  TPreviewOptions preview;
  for (const TDialogCase& c : DialogCases(s, options_, print, left, right, preview)) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<TXQForm> d = c.make();
    d->show();
    // 800x600 less a title bar and a frame.
    EXPECT_LE(d->width(), 790);
    EXPECT_LE(d->height(), 560);
    for (int button : {1, 2, 3}) {
      QWidget* b = d->FindItem(button);
      ASSERT_TRUE(b) << button;
      EXPECT_TRUE(b->isVisible()) << button;
      // A button may sit inside nested widgets, so its corner is mapped to the dialog's
      // coordinates before the test for lying wholly inside.
      EXPECT_TRUE(d->rect().contains(QRect(b->mapTo(d.get(), QPoint(0, 0)), b->size()))) << button;
    }
    // Qt turns "&" into an underlined shortcut only for a label that has a buddy; without one the
    // character itself is shown.
    for (const QLabel* label : d->findChildren<QLabel*>())
      if (label->isVisible() && label->text().contains('&'))
        EXPECT_TRUE(label->buddy()) << "shows a literal &: " << label->text().toStdString();
    d->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(d.get()));
    QWidget* entry = d->FindItem(c.entry);
    ASSERT_TRUE(entry);
    entry->setFocus();
    // The key goes to the entry, not to a button, so the dialog closes only if Return reaches its
    // default button from there.
    QTest::keyClick(entry, Qt::Key_Return);
    EXPECT_EQ(d->result(), mrOk);
    EXPECT_FALSE(d->isVisible());
  }
  EXPECT_FALSE(print.PrintToPreview) << "Enter in Print Options is OK - Print";
  EXPECT_TRUE(boxes_.boxes().empty());
}

TEST_F(NotationDialogsTest, TheOptionsGroupsAreCaptioned) {
  TUserSettings s = settings_;
  TStaffOptions d(s, options_);
  QStringList titles;
  for (const QGroupBox* g : d.findChildren<QGroupBox*>()) titles << g->title();
  for (const char* title : {"Bars Per Line", "Engraver Spacing", "Duration Line Color"})
    EXPECT_TRUE(titles.contains(title)) << title;
  // What each group holds.
  const auto groupOf = [&](int id) {
    // Only the direct parent is looked at. A control moved into a container inside the group would
    // give an empty caption and fail.
    const QGroupBox* g = qobject_cast<QGroupBox*>(d.FindItem(id)->parentWidget());
    return g ? g->title().toStdString() : std::string();
  };
  EXPECT_EQ(groupOf(101), "Bars Per Line");
  EXPECT_EQ(groupOf(121), "Engraver Spacing");
  EXPECT_EQ(groupOf(131), "Engraver Spacing");
  EXPECT_EQ(groupOf(110), "Duration Line Color");
  EXPECT_EQ(groupOf(111), "Duration Line Color");
}

// "Other Options..." opens the other options on the same settings; what is
// stored there stays when this dialog is then cancelled.
TEST_F(NotationDialogsTest, OtherOptionsOpenFromTheNotationOptions) {
  EnsureSongMaps();
  TUserSettings s = settings_;
  TStaffOptions d(s, options_);
  bool shown = false;
  // Armed before the click, because the click does not return until the other dialog closes. The
  // timer fires inside that dialog's own event loop.
  QTimer::singleShot(0, [&] {
    auto* other = qobject_cast<TOtherStaffOpt*>(QApplication::activeModalWidget());
    // Ends only this lambda when it fails; shown then stays false and the test body notices.
    ASSERT_TRUE(other);
    shown = true;
    Type(*other, 115, "44");
    Click(*other, 1);
  });
  Click(d, TStaffOptions::kOtherOptionsButton);
  EXPECT_TRUE(shown);
  EXPECT_EQ(s.GlitchDurationMS, 44);
  EXPECT_TRUE(d.OtherOptionsStored());
  Click(d, 2);
  EXPECT_EQ(s.GlitchDurationMS, 44);
}

// "Other..." in a font box opens the font dialog on the stored face; its
// choice is stored at once, Cancel there keeps the record.
TEST_F(NotationDialogsTest, OtherInAFontBoxChoosesTheFace) {
  struct Case {
    int combo, slot, entry;
  } cases[] = {{TStaffOptions::kLyricCombo, 1, 1}, {TStaffOptions::kChordCombo, 2, 3}, {TStaffOptions::kTitleCombo, 3, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot);
    // Cancel comes first on purpose. After an accepted pass the record already holds the chosen
    // face, and a kept record could not be told from a stored one.
    for (const bool accept : {false, true}) {
      TUserSettings s = settings_;
      const QFont before = NotationRecordFont(options_, c.slot);
      TStaffOptions d(s, options_);
      auto* combo = qobject_cast<QComboBox*>(d.FindItem(c.combo));
      ASSERT_TRUE(combo);
      bool asked = false;
      QTimer::singleShot(0, [&] {
        auto* fonts = qobject_cast<QFontDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(fonts);
        asked = true;
        QFont chosen("DejaVu Sans");
        chosen.setPointSize(17);
        chosen.setBold(true);
        fonts->setCurrentFont(chosen);
        if (accept) fonts->accept();
        else fonts->reject();
      });
      combo->setCurrentIndex(c.entry);
      // setCurrentIndex does not emit activated, so the signal is sent by hand. It returns once
      // the font dialog is closed, which lets asked be read right after.
      emit combo->activated(c.entry);  // the user's pick
      EXPECT_TRUE(asked);
      const QFont after = NotationRecordFont(options_, c.slot);
      if (accept) {
        // QFontInfo gives the family the system really uses, so the comparison also holds where
        // DejaVu Sans is replaced by another face.
        EXPECT_EQ(after.family(), QFontInfo(QFont("DejaVu Sans")).family());
        EXPECT_TRUE(after.bold());
      } else {
        EXPECT_EQ(after.family(), before.family());
      }
      // Checked in both passes: cancelling the font dialog keeps the old face, yet the choice
      // stays on the "Other..." entry.
      EXPECT_EQ(c.slot == 1 ? options_.FontChoice1 : c.slot == 2 ? options_.FontChoice2 : options_.FontChoice3, c.entry);
    }
  }
}

// The print options' "Setup Printer..." hands over to the printer settings.
TEST(PrintOptionsDialog, SetupPrinterOpensThePrinterSettings) {
  TPrintDialogSettings s;
  TPrintOptions d(s);
  auto* button = qobject_cast<QPushButton*>(d.FindItem(TPrintOptions::kSetupPrinterButton));
  ASSERT_TRUE(button);
  EXPECT_EQ(button->text(), "&Setup Printer...");
  QWidget* owner = nullptr;
  d.SetupPrinter = [&](QWidget* o) { owner = o; };
  button->click();
  // The callback receives the dialog itself, so a printer window can be opened with it as parent.
  EXPECT_EQ(owner, &d);
  EXPECT_EQ(d.result(), 0) << "the dialog stays open";
}

}  // namespace
