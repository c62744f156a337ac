/*
 * Runs the small modal dialogs for a number, a text file and a font, and the progress gauge. For a
 * modal dialog the user's actions are queued with WhenModal first, then the function that opens it
 * is called and blocks until those actions end it. After that the return value and the caller's
 * variable are compared: confirming stores the choice, cancelling leaves the variable as it was.
 */
#include <QFontDialog>
#include <QFontInfo>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "QtTestSupport.h"
#include "shared/ui/TGaugeDialog.h"
#include "shared/ui/TINTEGEREDIT.h"
#include "shared/ui/TTextDialog.h"

namespace {

class SmallDialogsTest : public WidgetTest {};

// Replaces the whole content of the named edit. The ASSERT leaves only this function, so a missing
// edit is reported and the caller goes on.
void Type(QWidget* dialog, const char* edit, const char* text) {
  auto* e = dialog->findChild<QLineEdit*>(edit);
  ASSERT_NE(e, nullptr);
  e->setText(text);
}

TEST_F(SmallDialogsTest, InputIntegerOk) {
  WhenModal([](QWidget* d) {
    EXPECT_EQ(d->windowTitle(), "Play Song #");
    EXPECT_EQ(d->findChild<QLineEdit*>("MemoID217")->text(), "7");
    EXPECT_FALSE(d->findChild<QPushButton*>("HelpButton")->isVisible());
    // Spaces around the number are accepted: " 12 " is stored as 12.
    Type(d, "MemoID217", " 12 ");
    Click(d, "OKButton");
  });
  // The variable goes in as the first content of the edit and comes out as the result, here 7 and
  // then 12.
  int32_t value = 7;
  EXPECT_TRUE(InputIntegerDialog(value, 1, 40, 0, "Play Song #", nullptr));
  EXPECT_EQ(value, 12);
}

TEST_F(SmallDialogsTest, InputIntegerCancelLeavesTheValue) {
  WhenModal([](QWidget* d) {
    Type(d, "MemoID217", "30");
    Click(d, "CancelButton");
  });
  int32_t value = 7;
  EXPECT_FALSE(InputIntegerDialog(value, 1, 40, 0, "Play Song #", nullptr));
  EXPECT_EQ(value, 7);
}

TEST_F(SmallDialogsTest, InputIntegerKeepsTheDialogOnABadEntry) {
  RecordingMessageSink boxes;
  RecordingAlertSink alerts;
  // All three attempts are made in the same open dialog. 600 is above 500 and 5x is no number, so
  // the dialog stays; -250 is valid and closes it.
  WhenModal([&](QWidget* d) {
    Type(d, "MemoID217", "600");
    Click(d, "OKButton");  // out of range: a seven-second alert, the dialog stays
    EXPECT_TRUE(d->isVisible());
    ASSERT_EQ(alerts.alerts().size(), 1u);
    EXPECT_EQ(alerts.alerts()[0].text, "Number is out of range. The number should be between -500 and 500.");
    EXPECT_EQ(alerts.alerts()[0].milliseconds, 7000);
    Type(d, "MemoID217", "5x");
    Click(d, "OKButton");  // a bad character: a box
    EXPECT_TRUE(d->isVisible());
    // Still one box after two bad entries: the range error went to the alert sink alone.
    EXPECT_EQ(boxes.boxes().size(), 1u);
    Type(d, "MemoID217", "-250");
    Click(d, "OKButton");
  });
  int32_t value = 0;
  EXPECT_TRUE(InputIntegerDialog(value, -500, 500, 0, "Amount in MS To Shift", nullptr));
  EXPECT_EQ(value, -250);
}

TEST_F(SmallDialogsTest, GaugeProgressAndCancelFlag) {
  TGaugeDialog gauge;
  EXPECT_EQ(gauge.windowTitle(), "Please Wait...");
  gauge.show();
  gauge.SetProgress(150);
  // Progress is held within 0 to 100, so 150 reads back as 100 and -3 as 0.
  EXPECT_EQ(gauge.Progress(), 100);
  gauge.SetProgress(-3);
  EXPECT_EQ(gauge.Progress(), 0);
  EXPECT_FALSE(gauge.Cancelled());
  Click(&gauge, "Button1");
  // The button only raises the flag. Whoever runs the long job has to ask Cancelled() and stop by
  // itself.
  EXPECT_TRUE(gauge.Cancelled());
  EXPECT_TRUE(gauge.isVisible());  // its user closes it
}

TEST_F(SmallDialogsTest, ShowTextFile) {
  EXPECT_FALSE(ShowTextFile("/nonexistent/x.txt"));  // nothing shown, no dialog to close

  const std::string name = (std::filesystem::temp_directory_path() / "kf_showtext.txt").string();
  std::FILE* f = std::fopen(name.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  // The file is opened in binary mode so these bytes reach it as they are. The single byte E9 must
  // be shown as e-acute, which it would not be if the file were read as UTF-8.
  std::fputs("Caf\xE9 au lait\r\nline two", f);  // Western code page bytes
  std::fclose(f);
  WhenModal([&](QWidget* d) {
    EXPECT_EQ(d->windowTitle().toStdString(), name);
    EXPECT_EQ(d->findChild<QPlainTextEdit*>("Memo1")->toPlainText(), "Caf\u00e9 au lait\nline two");
    d->close();
  });
  EXPECT_TRUE(ShowTextFile(name));
  std::remove(name.c_str());
}

TEST_F(SmallDialogsTest, ChooseFontDialog) {
  QFont font("Liberation Sans", 11);
  WhenModal([](QWidget* d) { qobject_cast<QDialog*>(d)->reject(); });
  EXPECT_FALSE(ChooseFontDialog(font, false));
  EXPECT_EQ(font.family(), "Liberation Sans");

  // An empty face starts on "Times New Roman" (as the font system serves it),
  // not on the default font.
  const QString timesFace = QFontInfo(QFont("Times New Roman")).family();
  // With both faces equal the check could not tell a start on Times from a start on the default
  // font, so the rest is skipped.
  if (timesFace == QFontInfo(QFont()).family()) GTEST_SKIP() << "the default font is the Times substitute here";
  QFont empty;
  empty.setFamily("");
  empty.setPointSize(12);
  QString shown;
  WhenModal([&](QWidget* d) {
    const auto lists = d->findChildren<QListView*>();
    // Checked before lists[2] is used, since a shorter list would be read past its end.
    ASSERT_GE(lists.size(), 3);
    EXPECT_FALSE(lists[2]->isVisible());  // hideSize
    shown = QFontInfo(qobject_cast<QFontDialog*>(d)->currentFont()).family();
    qobject_cast<QDialog*>(d)->accept();
  });
  EXPECT_TRUE(ChooseFontDialog(empty, true));
  EXPECT_EQ(shown, timesFace);
  EXPECT_EQ(QFontInfo(empty).family(), timesFace);
  // The size list is hidden, yet the size that came in must come back.
  EXPECT_EQ(empty.pointSize(), 12);
}

// The stored record through the dialog: confirmed unchanged it comes back
// byte for byte (fields Qt has no notion of included); an empty face becomes
// the Times face the dialog started on.
TEST_F(SmallDialogsTest, ChooseFontDialogOnTheStoredRecord) {
  TLogFont stored{};
  stored.Height = -17;
  stored.Weight = 700;
  stored.Italic = 1;
  stored.CharSet = 128;
  stored.Escapement = 900;
  stored.PitchAndFamily = 0x22;
  stored.SetFace("Liberation Serif");
  TLogFont kept = stored;
  WhenModal([](QWidget* d) { qobject_cast<QDialog*>(d)->accept(); });
  EXPECT_TRUE(ChooseFontDialog(kept, false));
  // Compares every byte, so a field such as Escapement that was lost on the way through QFont
  // would show.
  EXPECT_EQ(std::memcmp(&kept, &stored, sizeof stored), 0) << kept.Face() << " " << kept.Height << " " << kept.Weight;

  TLogFont cancelled = stored;
  WhenModal([](QWidget* d) {
    auto* dialog = qobject_cast<QFontDialog*>(d);
    // The dialog's font is really changed before the reject, so the test shows that a changed
    // choice is dropped too.
    dialog->setCurrentFont(QFont("Liberation Mono", 30));
    dialog->reject();
  });
  EXPECT_FALSE(ChooseFontDialog(cancelled, false));
  EXPECT_EQ(cancelled.Face(), "Liberation Serif");

  TLogFont chosen = stored;
  WhenModal([](QWidget* d) {
    QFont f("Liberation Mono");
    f.setPixelSize(24);
    qobject_cast<QFontDialog*>(d)->setCurrentFont(f);
    qobject_cast<QDialog*>(d)->accept();
  });
  EXPECT_TRUE(ChooseFontDialog(chosen, false));
  // The expected face is also asked of the font system, which may serve another family where
  // Liberation Mono is not installed.
  EXPECT_EQ(chosen.Face(), QFontInfo(QFont("Liberation Mono")).family().toStdString());
  EXPECT_EQ(chosen.CharSet, 128) << "what Qt does not carry stays";
}

}  // namespace
