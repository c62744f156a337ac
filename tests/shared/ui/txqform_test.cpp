/*
 * Checks TXQForm, the base of the program's dialogs, which reaches its controls by number.
 * ItemForm supplies one control of each kind, and the tests read, write and message them through
 * those ids. Number and note readers return a value and a status, and the ones that are not quiet
 * also show an error box, caught by a RecordingMessageSink. Later tests cover captions, fonts, the
 * rules for closing, and the tick positions of a track bar.
 */
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "QtTestSupport.h"
#include "shared/EntryChecks.h"
#include "shared/ui/ItemMessages.h"
#include "shared/ui/TrackBarStyle.h"

namespace {

// A form with one control of each kind, ids 10..18.
class ItemForm : public TXQForm {
public:
  // The "tag" property holds the id by which the form finds a control. Adding a widget to the
  // layout makes the form its parent, so the plain pointers below are not owners and are valid as
  // long as the form lives.
  ItemForm() {
    auto* l = new QVBoxLayout(this);
    auto add = [&](QWidget* w, int id) {
      w->setProperty("tag", id);
      l->addWidget(w);
      return w;
    };
    check = static_cast<QCheckBox*>(add(new QCheckBox("check"), 10));
    radio = static_cast<QRadioButton*>(add(new QRadioButton("radio"), 11));
    edit = static_cast<QLineEdit*>(add(new QLineEdit, 12));
    memo = static_cast<QPlainTextEdit*>(add(new QPlainTextEdit, 13));
    label = static_cast<QLabel*>(add(new QLabel("label"), 14));
    button = static_cast<QPushButton*>(add(new QPushButton("button"), 15));
    list = static_cast<QListWidget*>(add(new QListWidget, 16));
    combo = static_cast<QComboBox*>(add(new QComboBox, 17));
    group = static_cast<QGroupBox*>(add(new QGroupBox("group"), 18));
    second = static_cast<QLineEdit*>(add(new QLineEdit, 12));  // a second control with id 12
    second->setObjectName("SecondEdit");
  }
  QCheckBox* check;
  QRadioButton* radio;
  QLineEdit* edit;
  QPlainTextEdit* memo;
  QLabel* label;
  QPushButton* button;
  QListWidget* list;
  QComboBox* combo;
  QGroupBox* group;
  QLineEdit* second;
};

class TXQFormTest : public WidgetTest {};

// One text for GetItemInt and what it should give. The result is the number itself when the status
// is kEntryOk, 0 for kEntryEmpty, and the current value for the other errors.
struct GetIntCase {
  const char* text;
  int64_t lo, hi, current;
  int status;
  int64_t result;
  const char* box;  // nullptr: no box
};

TEST_F(TXQFormTest, GetItemIntStatusesAndMessages) {
  const char* bad = "An invalid character was typed.";
  const char* range116 = "Number is out of range. The number should be between 1 and 16.";
  // An empty text counts as 0 in the range check: with 1..16 it is out of range and gives 5, with
  // 0..16 it passes and is then reported as empty, giving 0. 4294967297 is 2^32 + 1 and would turn
  // into a valid 1 if it were cut to 32 bits before the check.
  const GetIntCase cases[] = {
      {" 12 ", 1, 16, 5, kEntryOk, 12, nullptr},
      {"", 1, 16, 5, kEntryOutOfRange, 5, range116},  // empty is range-checked as 0 first
      {"", 0, 16, 5, kEntryEmpty, 0, bad},
      {"-", 0, 16, 5, kEntryEmpty, 0, bad},
      {"12a", 1, 16, 5, kEntryBadChar, 5, bad},
      {"1 2", 1, 16, 5, kEntryBadChar, 5, bad},
      {"-3", 1, 16, 5, kEntryOutOfRange, 5, range116},
      {"4294967297", 1, 16, 5, kEntryOutOfRange, 5, range116},
  };
  for (const GetIntCase& c : cases) {
    SCOPED_TRACE(std::string("text \"") + c.text + "\"");
    ItemForm form;
    RecordingMessageSink sink;
    form.memo->setPlainText(c.text);
    // Changes the id from 13 to 40 after the form is built. The lookup has to read the property at
    // the time of the call.
    form.memo->setProperty("tag", 40);
    // Puts the focus elsewhere first, so the check below shows that the error moved it to the
    // field.
    form.button->setFocus();
    int status = -1;
    EXPECT_EQ(form.GetItemInt(40, c.lo, c.hi, c.current, status), c.result);
    EXPECT_EQ(status, c.status);
    if (c.box) {
      ASSERT_EQ(sink.boxes().size(), 1u);
      EXPECT_EQ(sink.boxes()[0].caption, "Data Entry Error");
      EXPECT_EQ(sink.boxes()[0].text, c.box);
      EXPECT_EQ(form.focusWidget(), form.memo);  // focus back to the field
    } else {
      EXPECT_TRUE(sink.boxes().empty());
    }
  }
}

TEST_F(TXQFormTest, QuietReadersShowNothing) {
  ItemForm form;
  RecordingMessageSink sink;
  int status = -1;
  form.edit->setText("1000000");
  EXPECT_EQ(form.GetItemIntQuiet(12, 0, 9'999'999, 5, status), 1'000'000);  // the whole text
  EXPECT_EQ(status, kEntryOk);
  form.edit->setText(" 12");
  // The quiet reader does not skip blanks: " 12" is a bad character here and gives the current
  // value 5, while GetItemInt above takes " 12 " as 12.
  EXPECT_EQ(form.GetItemIntQuiet(12, 0, 99, 5, status), 5);
  EXPECT_EQ(status, kEntryBadChar);
  // A missing control is reported through the status and the current value. No box appears, even
  // from the reader that is not quiet, as the empty sink at the end confirms.
  EXPECT_EQ(form.GetItemInt(99, 0, 9, 7, status), 7);  // no control with the id
  EXPECT_EQ(status, kEntryBadChar);

  std::string text;
  form.edit->setText("c#4");
  // Notes are counted in semitones with 48 for C in octave 4, so c#4 is 48 + 1 = 49 and the G4 of
  // the next test is 48 + 7 = 55.
  EXPECT_EQ(form.GetItemNoteQuiet(12, status, text, 60), 49);
  EXPECT_EQ(text, "c#4");
  form.edit->setText("A10");
  // An invalid note gives back the last argument, here 60, with status 1.
  EXPECT_EQ(form.GetItemNoteQuiet(12, status, text, 60), 60);
  EXPECT_EQ(status, 1);
  EXPECT_TRUE(sink.boxes().empty());
}

TEST_F(TXQFormTest, GetItemNoteShowsItsMessage) {
  ItemForm form;
  RecordingMessageSink sink;
  int status = -1;
  std::string text = "unchanged";
  form.memo->setPlainText("X9");
  EXPECT_EQ(form.GetItemNote(13, status, text, 60), 60);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(text, "unchanged");
  ASSERT_EQ(sink.boxes().size(), 1u);
  EXPECT_EQ(sink.boxes()[0].caption, "Data Entry Error");
  EXPECT_EQ(sink.boxes()[0].text, "An invalid Note String was typed.");
  form.memo->setPlainText("G4");
  EXPECT_EQ(form.GetItemNote(13, status, text, 60), 55);
  // After a valid entry the text comes back in the form "G 4", whereas the quiet reader returned
  // it as typed. After the bad entry above it was left alone.
  EXPECT_EQ(text, "G 4");
}

TEST_F(TXQFormTest, ItemTextsAndLookup) {
  ItemForm form;
  form.SetItemText(12, "both");  // every control with the id
  EXPECT_EQ(form.edit->text(), "both");
  EXPECT_EQ(form.second->text(), "both");
  form.SetItemText(18, "Group");
  EXPECT_EQ(form.group->title(), "Group");
  form.SetItemText(13, "memo");
  EXPECT_EQ(form.memo->toPlainText(), "memo");
  form.SetItemCaption("caption", 15);  // buttons take no caption this way
  EXPECT_EQ(form.button->text(), "button");
  // The value comes first and the id second, the reverse of SetItemText.
  form.SetItemInt(-42, 14);
  EXPECT_EQ(form.label->text(), "-42");

  EXPECT_EQ(form.FindItem(12), form.edit);
  // With two controls of id 12 the functions differ: FindItem returns the one added first,
  // GetItemHandle the one added last. Exchanging them would reach another control.
  EXPECT_EQ(form.GetItemHandle(12), form.second);
  EXPECT_EQ(form.FindItem(99), nullptr);
  EXPECT_EQ(form.FindItemByName("SecondEdit"), form.second);
}

TEST_F(TXQFormTest, SendItemMessageTable) {
  ItemForm form;
  std::string out;
  struct Row {
    int id;
    uint32_t msg;
    const char* text;
    intptr_t value;
    intptr_t result;
  };
  // The rows run in order on one form, and later rows rely on earlier ones. The list holds a, b
  // and cc, so reading entry 2 returns the length 2 and entry 9 gives -1. Setting a check box to 2
  // leaves it unchecked. For LB_SETSEL the text "0" is the row and the value 1 means select.
  const Row rows[] = {
      {10, BM_SETCHECK, "", 1, 0},  {10, BM_GETCHECK, "", 0, 1},   {10, BM_SETCHECK, "", 2, 0},
      {10, BM_GETCHECK, "", 0, 0},  {11, BM_SETCHECK, "", 1, 0},   {11, BM_GETCHECK, "", 0, 1},
      {16, LB_ADDSTRING, "a", 0, 0}, {16, LB_ADDSTRING, "b", 0, 0}, {16, LB_ADDSTRING, "cc", 0, 0},
      {16, LB_GETCURSEL, "", 0, -1}, {16, LB_SETCURSEL, "", 2, 0}, {16, LB_GETCURSEL, "", 0, 2},
      {16, LB_FINDSTRING, "b", 0, 1}, {16, LB_FINDSTRING, "zz", 0, -1}, {16, LB_GETTEXT, "", 2, 2},
      {16, LB_GETTEXT, "", 9, -1},  {16, LB_SETSEL, "0", 1, 0},
      {17, CB_GETCURSEL, "", 0, -1}, {17, CB_ADDSTRING, "one", 0, 0}, {17, CB_ADDSTRING, "two", 0, 0},
      {17, CB_SETCURSEL, "", 1, 0}, {17, CB_GETCURSEL, "", 0, 1},  {17, CB_GETLBTEXT, "", 0, 3},
      {17, CB_GETLBTEXT, "", 5, -1},
      // Combinations outside the table do nothing.
      {12, LB_ADDSTRING, "x", 0, 0}, {16, BM_GETCHECK, "", 0, 0}, {10, 9999, "", 0, 0}, {99, BM_GETCHECK, "", 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "id " << r.id << " msg " << r.msg << " value " << r.value);
    EXPECT_EQ(form.SendItemMessage(r.id, r.msg, r.text, r.value), r.result);
  }
  EXPECT_TRUE(form.check->isChecked() == false);
  EXPECT_TRUE(form.radio->isChecked());
  EXPECT_TRUE(form.list->item(0)->isSelected());
  out.clear();
  // Here a std::string is passed, which receives the entry's text while the return value is its
  // length.
  EXPECT_EQ(form.SendItemMessage(16, LB_GETTEXT, out, 1), 1);
  EXPECT_EQ(out, "b");
  EXPECT_EQ(form.SendItemMessage(17, CB_GETLBTEXT, out, 1), 3);
  EXPECT_EQ(out, "two");
  EXPECT_EQ(form.SendItemMessage(16, LB_RESETCONTENT), 0);
  EXPECT_EQ(form.list->count(), 0);
  EXPECT_EQ(form.edit->text(), "");  // LB_ADDSTRING on an edit changed nothing
}

TEST_F(TXQFormTest, SetTextAndGetTextReturnStrings) {
  ItemForm form;
  for (int id : {10, 12, 14, 15, 13}) form.SendItemMessage(id, WM_SETTEXT, "\xC3\xA9t\xC3\xA9", 0);
  EXPECT_EQ(form.check->text(), "\u00e9t\u00e9");
  EXPECT_EQ(form.edit->text(), "\u00e9t\u00e9");
  EXPECT_EQ(form.label->text(), "\u00e9t\u00e9");
  EXPECT_EQ(form.button->text(), "\u00e9t\u00e9");
  EXPECT_EQ(form.memo->toPlainText(), "\u00e9t\u00e9");
  form.SendItemMessage(11, WM_SETTEXT, "not for radio buttons", 0);
  EXPECT_EQ(form.radio->text(), "radio");

  std::string out;
  // The text is three characters but five bytes in UTF-8, and the result counts characters. The
  // value 0 sets no limit; the value 4 further down cuts 5000 characters to four.
  EXPECT_EQ(form.SendItemMessage(12, WM_GETTEXT, out, 0), 3);
  EXPECT_EQ(out, "\xC3\xA9t\xC3\xA9");
  form.memo->setPlainText(QString(5000, 'm'));  // no caller buffer can overflow
  EXPECT_EQ(form.SendItemMessage(13, WM_GETTEXT, out, 4), 4);
  EXPECT_EQ(out, "mmmm");
  EXPECT_EQ(form.SendItemMessage(13, WM_GETTEXT, out, 100000), 5000);
  EXPECT_EQ(out.size(), 5000u);
}

TEST_F(TXQFormTest, LocalizeButtonsOnlyWhenAsked) {
  TXQForm form;
  auto* ok = new QPushButton("OK", &form);
  ok->setProperty("tag", 1);
  auto* help = new QPushButton("Help", &form);
  help->setProperty("tag", 3);
  InstallLanguageTable({{270, "Aceptar"}, {272, "Ayuda"}});
  // The table is installed but the switch is still off, so the captions stay. After the switch is
  // set, the button with tag 1 takes string 270 and the one with tag 3 takes string 272.
  form.LocalizeButtons();
  EXPECT_EQ(ok->text(), "OK");
  LocalizeDialogButtons = true;
  form.LocalizeButtons();
  EXPECT_EQ(ok->text(), "Aceptar");
  EXPECT_EQ(help->text(), "Ayuda");
}

TEST_F(TXQFormTest, JapaneseFontRule) {
  LanguageIndex = 10;
  JapaneseFontAvailable = false;  // no Japanese face: the system's dialog font
  TXQForm plain;
  EXPECT_EQ(plain.font().family(), QApplication::font().family());
  EXPECT_FALSE(plain.font().bold());
  JapaneseFontName = "Noto Sans CJK JP";
  JapaneseFontAvailable = true;
  // The font is chosen while the form is built, so a new form is needed after the globals change.
  TXQForm japanese;
  EXPECT_EQ(japanese.font().family(), "Noto Sans CJK JP");
  EXPECT_EQ(japanese.font().pointSize(), 9);
}

// Lets a test set both decisions on closing: CloseQuery may refuse it, and FormClose picks what
// happens to the form if it is allowed.
class QueryForm : public TXQForm {
public:
  bool allow = true;
  CloseAction chosen = CloseAction::Free;
  bool CloseQuery() override { return allow; }
  void FormClose(CloseAction& action) override { action = chosen; }
};

TEST_F(TXQFormTest, ClosingAModelessDialogDestroysIt) {
  QPointer<TXQForm> form = new TXQForm;
  form->show();
  EXPECT_TRUE(form->close());
  // The form is not deleted inside close() but by a deferred delete, which this call carries out.
  // Only then does the QPointer turn null.
  FlushDeletes();
  EXPECT_TRUE(form.isNull());

  QPointer<TXQForm> escaped = new TXQForm;  // Esc closes by the same rule
  escaped->show();
  escaped->reject();
  FlushDeletes();
  EXPECT_TRUE(escaped.isNull());
}

TEST_F(TXQFormTest, CloseQueryAndCloseHandlerDecide) {
  QueryForm form;
  form.show();
  form.allow = false;
  EXPECT_FALSE(form.close());
  EXPECT_TRUE(form.isVisible());
  form.allow = true;
  // Must be set before a close that is allowed: the form lives on the stack, and the default
  // action Free would have it deleted.
  form.chosen = CloseAction::Hide;
  EXPECT_TRUE(form.close());
  FlushDeletes();
  EXPECT_FALSE(form.isVisible());  // hidden, still alive (a stack object)
  form.show();
  form.chosen = CloseAction::None;
  // None keeps the form open, and close() reports that with false, as it does when CloseQuery
  // refuses.
  EXPECT_FALSE(form.close());
  EXPECT_TRUE(form.isVisible());
}

TEST_F(TXQFormTest, ClosingAModalDialogEndsItWithCancel) {
  QPointer<TXQForm> form = new TXQForm;
  WhenModal([](QWidget* modal) { modal->close(); });
  EXPECT_EQ(form->exec(), mrCancel);
  FlushDeletes();
  EXPECT_FALSE(form.isNull());  // a modal dialog is not freed by closing
  // Closing did not free the form, so whoever created it deletes it after exec().
  delete form.data();
}

TEST_F(TXQFormTest, TrackBarTicks) {
  struct Case {
    int first, last, min, max, frequency;
    std::vector<int> ticks;
  };
  // The two end ticks come first, then those between. For 0 to 100 every 25 there are n = 4 steps;
  // the 100 pixels divided by n + 1 give 20, so from the first tick at 5 the inner ones fall on
  // 25, 45 and 65. The last row has n = 80000 / 20000 = 4 as well, and 200 / 5 = 40 leads from 20
  // to 60, 100 and 140.
  const Case cases[] = {
      {0, 99, 0, 10, 5, {5, 94, 38}},            // n = 2: one tick between the ends
      {0, 99, 0, 100, 25, {5, 94, 25, 45, 65}},  // n = 4
      {0, 99, 0, 10, 0, {5, 94}},                // frequency 0: the ends only
      {0, 99, 5, 5, 1, {5, 94}},                 // no span
      {10, 209, -40000, 40000, 20000, {20, 199, 60, 100, 140}},  // spans past 16 bits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.min << ".." << c.max << " every " << c.frequency);
    EXPECT_EQ(TrackBarTickOffsets(c.first, c.last, c.min, c.max, c.frequency), c.ticks);
  }
  // A tiny frequency over a long span gives no more ticks than pixels.
  EXPECT_LE(TrackBarTickOffsets(0, 99, 0, 1'000'000, 1).size(), 102u);
}

}  // namespace
