// The audio settings dialog: entries checked on a change of format and on
// OK, Cancel undoing every change, the format names and the help note.
#include <gtest/gtest.h>

#include "tests/support/SaveShot.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include "audio/ui/TDMADialog.h"
#include "shared/MessageBox.h"
#include "shared/SettingsBinary.h"
#include "shared/SettingsKeys.h"

namespace {
// Opens the dialog on known table entries and counts its save calls. The two sinks are members, so
// they are in place before SetUp makes the dialog and last through the test.
class DmaDialogTest : public ::testing::Test {
protected:
  void SetUp() override {
    SetBinarySettingsDefaults();
    ResetUserSettings();
    // Each code gets its own pair, for example {300, -3} for code 3, so a shown or stored value
    // tells which entry it came from. Codes count from 1.
    for (int c = 1; c <= kWaveFormatCodes; ++c) DmaTable[c] = {100 * c, -c};
    UserSettings.OffsetInMS = 15;
    // Made after the table and offset are filled, because it shows them and Cancel must be able to
    // bring them back.
    d_ = std::make_unique<TDMADialog>([this] { ++saves_; });
  }
  QLineEdit* Edit(const char* name) { return d_->findChild<QLineEdit*>(name); }
  QComboBox* Box() { return d_->findChild<QComboBox*>("FileTypeCombo"); }
  std::unique_ptr<TDMADialog> d_;
  int saves_ = 0;
  RecordingMessageSink boxes_;
  RecordingAlertSink alerts_;
};

TEST_F(DmaDialogTest, ListsTheClassicFormatsAndShowsTheFirstEntry) {
  ASSERT_EQ(Box()->count(), 12);
  EXPECT_EQ(Box()->itemText(0).toStdString(), "16-Bit, Stereo, 44.1");
  EXPECT_EQ(Box()->itemText(5).toStdString(), "16-Bit, Mono, 11.025");
  EXPECT_EQ(Box()->itemText(9).toStdString(), "8-Bit, Mono, 44.1");
  EXPECT_EQ(Edit("DMASizeEdit")->text(), "100");
  EXPECT_EQ(Edit("DMAOffsetEdit")->text(), "-1");
  EXPECT_EQ(Edit("OffsetInMSEdit")->text(), "15");
  EXPECT_NE(d_->findChild<QLabel*>("HelpTextLabel")->text().indexOf("are 0"), -1);
  EXPECT_TRUE(SaveShot(d_.get(), "TDMADialog"));
}

TEST_F(DmaDialogTest, ChangingTheFormatStoresTheShownEntryOrStaysOnABadOne) {
  Edit("DMASizeEdit")->setText("4096");
  // The list counts from 0 and the codes from 1, so row 2 is code 3. Leaving code 1 stores its
  // edited size, and then the fields show code 3's entry.
  Box()->setCurrentIndex(2);  // as the user picks it
  EXPECT_EQ(d_->CurrentCode(), 3);
  EXPECT_EQ(DmaTable[1].Size, 4096);
  EXPECT_EQ(Edit("DMASizeEdit")->text(), "300");

  Edit("DMAOffsetEdit")->setText("x");
  // The bad text blocks the change: the code and the list row stay where they were, and entry 3
  // keeps its old offset.
  EXPECT_FALSE(d_->ChooseCode(5));
  EXPECT_EQ(d_->CurrentCode(), 3);
  EXPECT_EQ(Box()->currentIndex(), 2);
  EXPECT_EQ(DmaTable[3].Offset, -3);
  EXPECT_FALSE(boxes_.boxes().empty());
}

TEST_F(DmaDialogTest, OutOfRangeEntriesKeepTheDialogOpenWithTheRangeMessage) {
  struct Case {
    const char* edit;
    const char* text;
    const char* bound;
  };
  // Two of the values lie just one past their limit, and the offset is tried on its negative side.
  // The message must name the limit that was broken.
  for (Case c : {Case{"DMASizeEdit", "60000", "50000"}, Case{"DMAOffsetEdit", "-50001", "50000"},
                 Case{"OffsetInMSEdit", "2001", "2000"}}) {
    SCOPED_TRACE(c.edit);
    // The sink is shared by the three cases, so it is emptied for the count of one to hold in
    // each.
    alerts_.Clear();
    const QString old = Edit(c.edit)->text();
    Edit(c.edit)->setText(c.text);
    EXPECT_FALSE(d_->Accept());
    EXPECT_EQ(d_->result(), 0) << "still open";
    ASSERT_EQ(alerts_.alerts().size(), 1u);
    EXPECT_NE(alerts_.alerts()[0].text.find(c.bound), std::string::npos) << alerts_.alerts()[0].text;
    // Puts the good value back, or the next case would be stopped by this field instead of its
    // own.
    Edit(c.edit)->setText(old);
  }
  EXPECT_EQ(saves_, 0);
}

TEST_F(DmaDialogTest, OkStoresAndSaves) {
  // Zero is accepted for both size and offset, and the millisecond offset may be negative.
  Edit("DMASizeEdit")->setText("0");
  Edit("DMAOffsetEdit")->setText("0");
  Edit("OffsetInMSEdit")->setText("-40");
  EXPECT_TRUE(d_->Accept());
  EXPECT_EQ(d_->result(), mrOk);
  EXPECT_EQ(DmaTable[1].Size, 0);
  EXPECT_EQ(DmaTable[1].Offset, 0);
  EXPECT_EQ(UserSettings.OffsetInMS, -40);
  EXPECT_EQ(saves_, 1);
}

TEST_F(DmaDialogTest, CancelUndoesEntriesStoredByFormatChanges) {
  Edit("DMASizeEdit")->setText("4096");
  Edit("OffsetInMSEdit")->setText("99");
  // Changing the format writes entry 1 into the table before OK is pressed, so Cancel has to
  // restore the table and not merely drop the texts in the fields.
  ASSERT_TRUE(d_->ChooseCode(2));
  EXPECT_EQ(DmaTable[1].Size, 4096);
  d_->Cancel();
  EXPECT_EQ(d_->result(), mrCancel);
  EXPECT_EQ(DmaTable[1].Size, 100);
  EXPECT_EQ(UserSettings.OffsetInMS, 15);
  EXPECT_EQ(saves_, 0);
}
}  // namespace
