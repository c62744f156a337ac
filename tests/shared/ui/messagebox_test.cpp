/*
 * Checks the program's own message box, first directly and then through AppMessageBox. The direct
 * tests build a box, call Prepare with a text, a title and a type, and read back the buttons. The
 * others install the Qt message sink, set UseOwnMessageBox and queue an action with WhenModal
 * before the call that opens the box, since that call does not return until the box is answered.
 * They put the earlier sink back at the end.
 */
#include <QCheckBox>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QKeyEvent>
#include <QPushButton>

#include "QtTestSupport.h"
#include "shared/ui/QtMessageSink.h"
#include "shared/ui/TMsgBoxDlg.h"

namespace {

class OwnMessageBoxTest : public WidgetTest {};

// What one type value should give. Entry i of buttons, captions and results describes the same
// button, so the three lists must be equally long: the loop below counts by the first and indexes
// the others with it.
struct TypeCase {
  unsigned type;
  std::vector<const char*> buttons;  // visible, left to right
  std::vector<const char*> captions;
  std::vector<int> results;
  const char* defaultButton;
};

// Finds the buttons by object name in their order from left to right. A child is visible only once
// its window is shown, so before show() this returns an empty list.
std::vector<QPushButton*> VisibleButtons(TMsgBoxDlg& d) {
  std::vector<QPushButton*> out;
  for (const char* name : {"OK", "Cancel", "Cancel2"}) {
    auto* b = d.findChild<QPushButton*>(name);
    if (b && b->isVisible()) out.push_back(b);
  }
  return out;
}

TEST_F(OwnMessageBoxTest, ButtonsCaptionsAndResultsByType) {
  // The type is a sum of bit groups. 0x124 is 0x004 for Yes/No, 0x020 for an icon and 0x100 for
  // the second button as default, so the button named Cancel, captioned &No, is the default one.
  const TypeCase cases[] = {
      {0x00, {"OK"}, {"OK"}, {IDOK}, "OK"},
      // Any type whose button bits are 0 is an OK box, icon or default bit set.
      {0x40, {"OK"}, {"OK"}, {IDOK}, "OK"},
      {0x110, {"OK"}, {"OK"}, {IDOK}, "OK"},
      {0x01, {"OK", "Cancel"}, {"OK", "Cancel"}, {IDOK, IDCANCEL}, "OK"},
      {0x04, {"OK", "Cancel"}, {"&Yes", "&No"}, {IDYES, IDNO}, "OK"},
      {0x24, {"OK", "Cancel"}, {"&Yes", "&No"}, {IDYES, IDNO}, "OK"},
      {0x124, {"OK", "Cancel"}, {"&Yes", "&No"}, {IDYES, IDNO}, "Cancel"},
      {0x05, {"OK", "Cancel"}, {"&Yes", "&No"}, {IDYES, IDNO}, "OK"},  // Retry/Cancel falls into Yes/No
      {0x03, {"OK", "Cancel", "Cancel2"}, {"&Yes", "&No", "&Cancel"}, {IDYES, IDNO, IDCANCEL}, "OK"},
  };
  for (const TypeCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "type 0x" << std::hex << c.type);
    TMsgBoxDlg d;
    d.Prepare("Some text\r\nand more.", "Title", c.type);
    d.show();
    EXPECT_EQ(d.windowTitle(), "Title");
    // The CR LF pair in the text comes back as a single line feed, not as an empty line in
    // between.
    EXPECT_EQ(d.findChild<QPlainTextEdit*>("Text")->toPlainText(), "Some text\nand more.");
    EXPECT_FALSE(d.findChild<QCheckBox*>("CheckBox1")->isVisible());
    const auto buttons = VisibleButtons(d);
    ASSERT_EQ(buttons.size(), c.buttons.size());
    for (size_t i = 0; i < buttons.size(); ++i) {
      EXPECT_EQ(buttons[i]->objectName(), c.buttons[i]);
      EXPECT_EQ(buttons[i]->text(), c.captions[i]);
      // The object name does not tell the result: the button named OK yields IDYES in a Yes/No
      // box, so the result has to be asked of the box.
      EXPECT_EQ(d.ResultOf(buttons[i]), c.results[i]);
    }
    EXPECT_TRUE(d.findChild<QPushButton*>(c.defaultButton)->isDefault());
    // The visible buttons are centred as a group.
    const int left = buttons.front()->geometry().left();
    // QRect::right() is the last pixel inside the rectangle, hence the extra 1. In a dialog 300
    // wide, a group on pixels 100 to 199 has 100 free on the left and 300 - 1 - 199 = 100 on the
    // right. Two pixels of difference are allowed for rounding.
    const int right = d.width() - 1 - buttons.back()->geometry().right();
    EXPECT_LE(std::abs(left - right), 2) << left << " / " << right;
  }
}

TEST_F(OwnMessageBoxTest, LocalisedCaptionsKeepTheLayoutWithoutAModule) {
  LocalizeCaptions = true;  // a language chosen, but no module holds 4012..4015
  {
    TMsgBoxDlg d;
    // The check box has its caption from the constructor, while the buttons get theirs in Prepare.
    // A change of the string table is therefore tested with a new box.
    EXPECT_EQ(d.findChild<QCheckBox*>("CheckBox1")->text(), "Ne&ver ask this again.");
    d.Prepare("q", "t", MB_YESNO);
    EXPECT_EQ(d.findChild<QPushButton*>("OK")->text(), "&Yes");
    EXPECT_EQ(d.findChild<QPushButton*>("Cancel")->text(), "&No");
  }
  InstallLanguageTable({{4012, "Nie wieder fragen."}, {4013, "&Ja"}, {4014, "&Nein"}, {270, "Gut"}});
  TMsgBoxDlg d;
  EXPECT_EQ(d.findChild<QCheckBox*>("CheckBox1")->text(), "Nie wieder fragen.");
  d.Prepare("q", "t", MB_YESNO);
  EXPECT_EQ(d.findChild<QPushButton*>("OK")->text(), "&Ja");
  TMsgBoxDlg ok;
  ok.Prepare("q", "t", MB_OK);  // step 7 comes after the localised captions
  EXPECT_EQ(ok.findChild<QPushButton*>("OK")->text(), "Gut");
}

// With NUMBERS.YES and no module the box's own captions show their ids, as
// every other text does, so a translator can find them.
TEST_F(OwnMessageBoxTest, TheTranslatorsNumbersNameTheBoxesOwnCaptions) {
  LocalizeCaptions = true;
  ShowStringIds = true;
  TMsgBoxDlg d;
  EXPECT_TRUE(d.findChild<QCheckBox*>("CheckBox1")->text().startsWith("4012"))
      << d.findChild<QCheckBox*>("CheckBox1")->text().toStdString();
  d.Prepare("q", "t", MB_YESNOCANCEL);
  EXPECT_EQ(d.findChild<QPushButton*>("OK")->text(), "4013");
  EXPECT_EQ(d.findChild<QPushButton*>("Cancel")->text(), "4014");
  // Of the letters in Cancel the four digits cover Canc and leave el. Yes and No have fewer than
  // four letters, so their ids stand alone.
  EXPECT_EQ(d.findChild<QPushButton*>("Cancel2")->text(), "4015el") << "the id over the first characters";
  // A global: left on, it would put ids into the captions that later tests in the same process
  // compare.
  ShowStringIds = false;
}

// The default button holds the focus (no caret in the text): Space presses it.
TEST_F(OwnMessageBoxTest, SpacePressesTheDefaultButton) {
  MessageSink previous = InstallQtMessageBoxes();
  UseOwnMessageBox = true;
  struct Case {
    unsigned type;
    const char* focused;
    int result;
  } cases[] = {{MB_YESNO, "OK", IDYES}, {MB_YESNO | MB_DEFBUTTON2, "Cancel", IDNO}, {MB_OK, "OK", IDOK}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.focused);
    WhenModal([&c](QWidget* modal) {
      // The box's own focus widget: the application's is null while no
      // window is active (the run's first box offscreen, or a busy desktop).
      QWidget* focus = modal->focusWidget();
      EXPECT_EQ(focus, modal->findChild<QPushButton*>(c.focused)) << (focus ? focus->objectName().toStdString() : "none");
      EXPECT_EQ(modal->findChild<QPlainTextEdit*>("Text")->focusPolicy(), Qt::NoFocus);
      QWidget* target = focus ? focus : modal;
      // A Qt button goes down on the key press and clicks on the release, so both events are
      // needed to answer the box.
      QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
      QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, " ");
      QCoreApplication::sendEvent(target, &press);
      QCoreApplication::sendEvent(target, &release);
      if (QApplication::activeModalWidget() == modal) Click(modal, "Cancel2");  // not answered: end it
    });
    EXPECT_EQ(AppMessageBox(nullptr, "Replace the file?", "Save", c.type), c.result);
  }
  UseOwnMessageBox = false;
  SetMessageSink(std::move(previous));
}

TEST_F(OwnMessageBoxTest, AppMessageBoxUsesItWhileAskedTo) {
  MessageSink previous = InstallQtMessageBoxes();
  UseOwnMessageBox = true;
  WhenModal([](QWidget* modal) {
    EXPECT_NE(qobject_cast<TMsgBoxDlg*>(modal), nullptr);
    // The button named Cancel is the No button of this box, which makes AskYesNo return false.
    Click(modal, "Cancel");
  });
  EXPECT_FALSE(AskYesNo("Print again?"));
  WhenModal([](QWidget* modal) { Click(modal, "OK"); });
  EXPECT_EQ(AppMessageBox(nullptr, "Printed.", "Print", MB_OK | MB_ICONINFORMATION), IDOK);
  WhenModal([](QWidget* modal) { Click(modal, "Cancel2"); });
  EXPECT_EQ(AppMessageBox(nullptr, "Save?", "Print", MB_YESNOCANCEL), IDCANCEL);
  WhenModal([](QWidget* modal) { modal->close(); });
  // Closing the window gives IDCANCEL even though a Yes/No box has no such button. A caller that
  // compares with IDNO alone would miss it.
  EXPECT_EQ(AppMessageBox(nullptr, "Closed.", "Print", MB_YESNO), IDCANCEL);

  UseOwnMessageBox = false;  // the system box otherwise
  WhenModal([](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->icon(), QMessageBox::Question);
    EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));  // 0x100: the second
    box->button(QMessageBox::Yes)->click();
  });
  EXPECT_TRUE(AskYesNoText("Overwrite?", MB_DEFBUTTON2));
  SetMessageSink(std::move(previous));
}

}  // namespace
