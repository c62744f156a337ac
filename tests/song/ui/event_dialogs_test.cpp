/*
 * Tests the dialogs for editing one event and for choosing the kind of a new one. Most tests build
 * the dialog directly, type into fields found by number, call accept and compare the event it then
 * holds. The rest go through EditEvent and ChooseEventKind, which block, so the action on the
 * dialog is set up with OnModal before the call. Bar, beat and tick limits come from the meter
 * list of the song model, and the field last focused is remembered in a global from one dialog to
 * the next.
 */
#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include "shared/EntryChecks.h"
#include "shared/MessageBox.h"
#include "song/EventList.h"
#include "song/ui/TEVENT.h"
#include "song/ui/TEVENTCHOICE.h"
#include "tests/song/SongTestSupport.h"
#include "tests/song/ui/EventUiSupport.h"

namespace {

// For a note, word is its length in ticks; the other kinds leave it 0.
TEventNode Ev(uint8_t status, uint8_t d1, uint8_t d2, int32_t tick = 0, uint16_t word = 0) {
  TEventNode e{};
  e.status = status;
  e.Data1 = d1;
  e.Data2 = d2;
  e.word = word;
  e.SetTick(tick);
  return e;
}

class EventDialogTest : public SongModelTest {
protected:
  static void SetUpTestSuite() { EnsureTestApplication(); }
  void SetUp() override {
    SongModelTest::SetUp();
    // Accepting a dialog changes this global, so it is put back for each test; otherwise the focus
    // would depend on which test ran before.
    LastEventField = 103;
  }
  // Gives null if the item with this number is not a line edit.
  static QLineEdit* Field(TEVENT& d, int id) { return qobject_cast<QLineEdit*>(d.FindItem(id)); }
  // setText does not emit textEdited, so code that listens for typing does not hear this.
  static void Type(TEVENT& d, int id, const char* text) { Field(d, id)->setText(text); }
  // Compares only what the dialog edits and leaves out the links to other nodes.
  static bool Same(const TEventNode& a, const TEventNode& b) {
    return a.status == b.status && a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Tick() == b.Tick() && a.word == b.word;
  }
  RecordingMessageSink boxes;
};

// Channels are shown from 1, so status 0x92 is channel 3. Octaves count from C 0 at note 0, so 61
// = 5 * 12 + 1 is C#5.
TEST_F(EventDialogTest, ShowsTheEventByKind) {
  // Bar 2 beat 3 tick 17 at 480 per quarter in 4/4; a note of 1 quarter and 100 ticks.
  TEVENT note(Ev(0x92, 61, 90, 1920 + 960 + 17, 580), 3, kLookInvisible);
  EXPECT_EQ(note.windowTitle().toStdString(), "NOTE (480 - Ticks per Quarter)");
  EXPECT_EQ(Field(note, 101)->text(), "3");
  EXPECT_EQ(Field(note, 103)->text(), "C#5");
  EXPECT_EQ(Field(note, 105)->text(), "90");
  EXPECT_EQ(Field(note, 205)->text(), "2");
  EXPECT_EQ(Field(note, 207)->text(), "3");
  EXPECT_EQ(Field(note, 209)->text(), "17");
  EXPECT_EQ(Field(note, 107)->text(), "1");
  EXPECT_EQ(Field(note, 108)->text(), "100");
  EXPECT_TRUE(note.findChild<QRadioButton*>("Invisible")->isChecked());
  EXPECT_FALSE(note.findChild<QGroupBox*>("GroupBox1")->isHidden());

  // The two data bytes make 64 * 128 + 0 = 8192, which is shown as 0, the centre.
  TEVENT bend(Ev(0xE0, 0, 64), 1, kLookNormal);
  EXPECT_EQ(bend.windowTitle().toStdString(), "PITCH BEND (480 - Ticks per Quarter)");
  EXPECT_EQ(Field(bend, 103)->text(), "0");
  // Only a note has a look to choose, so the group is hidden for a bend.
  EXPECT_TRUE(bend.findChild<QGroupBox*>("GroupBox1")->isHidden());
  EXPECT_TRUE(Field(bend, 105)->isHidden());
  EXPECT_TRUE(Field(bend, 107)->isHidden());
  EXPECT_EQ(qobject_cast<QLabel*>(bend.FindItem(104))->text(), "");
  EXPECT_TRUE(bend.FindItem(104)->isHidden()) << "an empty row for the second value";

  TEVENT control(Ev(0xB5, 7, 100), 1, kLookNormal);
  EXPECT_EQ(qobject_cast<QLabel*>(control.FindItem(102))->text(), "&Controller:");
  EXPECT_FALSE(Field(control, 105)->isHidden());
}

TEST_F(EventDialogTest, OkStoresTheFields) {
  struct Case {
    const char* name;
    TEventNode in;
    std::vector<std::pair<int, const char*>> typed;
    TEventNode out;
  };
  // A bend is stored as value + 8192 in two 7-bit halves, low half first: 1 becomes 8193, that is
  // 1 and 64, and 8191 becomes 127 and 127. Note names count 12 to the octave, so Eb5 is 5 * 12 +
  // 3 = 63 and G 9 is 115. A length of 136 quarters is 65,280 ticks; with 479 more it would be
  // 65,759, which is capped at 65,535 to fit in 16 bits.
  const std::vector<Case> cases = {
      {"pitch bend 0 is the centre", Ev(0xE3, 5, 9), {{103, "0"}}, Ev(0xE3, 0, 64)},
      {"pitch bend lowest", Ev(0xE0, 5, 9), {{103, "-8192"}}, Ev(0xE0, 0, 0)},
      {"pitch bend highest", Ev(0xE0, 5, 9), {{103, "8191"}}, Ev(0xE0, 127, 127)},
      {"pitch bend 1", Ev(0xE0, 5, 9), {{103, "1"}}, Ev(0xE0, 1, 64)},
      {"note by name, channel, position, duration", Ev(0x90, 60, 100, 0, 480),
       {{101, "10"}, {103, "Eb5"}, {105, "127"}, {205, "3"}, {207, "4"}, {209, "479"}, {107, "136"}, {108, "0"}},
       Ev(0x99, 63, 127, 2 * 1920 + 3 * 480 + 479, 65280)},
      {"note by number, duration capped", Ev(0x90, 60, 100, 0, 480), {{103, "0"}, {107, "136"}, {108, "479"}},
       Ev(0x90, 0, 100, 0, 65535)},
      {"key aftertouch", Ev(0xA1, 60, 10), {{103, "G 9"}, {105, "0"}}, Ev(0xA1, 115, 0)},
      {"program", Ev(0xC0, 4, 0), {{103, "127"}}, Ev(0xC0, 127, 0)},
      {"control change", Ev(0xB0, 7, 1), {{103, "91"}, {105, "40"}, {101, "16"}}, Ev(0xBF, 91, 40)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TEVENT d(c.in, 1, kLookNormal);
    d.show();
    for (const auto& [id, text] : c.typed) Type(d, id, text);
    d.accept();
    EXPECT_EQ(d.result(), mrOk);
    EXPECT_TRUE(Same(d.Event(), c.out)) << int(d.Event().status) << " " << int(d.Event().Data1) << " "
                                        << int(d.Event().Data2) << " " << d.Event().Tick() << " " << d.Event().word;
  }
  EXPECT_TRUE(boxes.boxes().empty());
}

// Each bad entry keeps the dialog open on that field with the event as it was.
TEST_F(EventDialogTest, BadEntriesKeepTheDialogOpen) {
  // The field with this id gets the bad text and must also be the one with the focus after OK is
  // refused.
  struct Case {
    const char* name;
    TEventNode in;
    int id;
    const char* text;
    std::string message;
  };
  // The range message is two table strings followed by the limits of the field.
  const std::string range = LoadStringById(32) + " " + LoadStringById(33) + " ";
  // The limits for position and length are worked out: a quarter has ticks 0 to 479, and 136
  // quarters are the most that fit, as 137 * 480 = 65,760 is past 65,535.
  const std::vector<Case> cases = {
      {"note name", Ev(0x90, 60, 100, 0, 480), 103, "H9", LoadStringById(35)},
      {"note number", Ev(0x90, 60, 100, 0, 480), 103, "128", range + "0 and 127."},
      {"channel 17", Ev(0x90, 60, 100, 0, 480), 101, "17", range + "1 and 16."},
      {"bar 0", Ev(0x90, 60, 100, 0, 480), 205, "0", range + "1 and 65535."},
      {"beat 5 in 4/4", Ev(0x90, 60, 100, 0, 480), 207, "5", range + "1 and 4."},
      {"tick of a beat", Ev(0x90, 60, 100, 0, 480), 209, "480", range + "0 and 479."},
      {"velocity 128", Ev(0x90, 60, 100, 0, 480), 105, "128", range + "0 and 127."},
      {"pitch bend 9000", Ev(0xE0, 0, 64), 103, "9000", range + "-8192 and 8191."},
      {"1 beat 500 ticks", Ev(0x90, 60, 100, 0, 480), 108, "500", range + "0 and 479."},
      {"137 beats", Ev(0x90, 60, 100, 0, 480), 107, "137", range + "0 and 136."},
      {"a letter in a number", Ev(0xC0, 1, 0), 103, "1x", LoadStringById(31)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boxes.Clear();
    TEVENT d(c.in, 1, kLookNormal);
    d.show();
    // This case fills in the quarters as well; the ticks field stays the one at fault.
    if (std::string(c.name) == "1 beat 500 ticks") Type(d, 107, "1");
    Type(d, c.id, c.text);
    d.accept();
    EXPECT_NE(d.result(), mrOk);
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(d.focusWidget(), Field(d, c.id));
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, c.message);
    // Nothing typed may reach the event unless all fields are good.
    EXPECT_TRUE(Same(d.Event(), c.in));
  }
}

TEST_F(EventDialogTest, TickWithinTheBeatFollowsTheMeterAtTheBar) {
  // 6/8 from bar 3 (tick 3840): 240 ticks per beat, six beats.
  MeterLast = MeterFirst->next = new TMeterNode{nullptr, MeterFirst, 3, 3840, 6, 8};
  struct Case {
    const char* bar;
    const char* beat;
    const char* tick;
    bool ok;
    int32_t result;
  };
  // The limits are those of the bar typed, not of bar 1 where the event starts out. Tick 300 is
  // too much for a beat of 240 in bar 3 but fine for one of 480 in bar 2. Bar 3, beat 6, tick 239
  // is 3840 + 1200 + 239 = 5279, the last tick of that bar. Beat 7 does not exist in 6/8.
  for (const Case& c : std::vector<Case>{{"3", "1", "300", false, 0},
                                         {"3", "6", "239", true, 3840 + 5 * 240 + 239},
                                         {"2", "4", "300", true, 1920 + 3 * 480 + 300},
                                         {"4", "7", "0", false, 0}}) {
    SCOPED_TRACE(std::string(c.bar) + ":" + c.beat + ":" + c.tick);
    boxes.Clear();
    TEVENT d(Ev(0xC0, 1, 0), 1, kLookNormal);
    d.show();
    Type(d, 205, c.bar);
    Type(d, 207, c.beat);
    Type(d, 209, c.tick);
    d.accept();
    EXPECT_EQ(d.result() == mrOk, c.ok);
    if (c.ok) EXPECT_EQ(d.Event().Tick(), c.result);
    else EXPECT_EQ(boxes.boxes().size(), 1u);
  }
}

TEST_F(EventDialogTest, SpinButtonsWrap) {
  // Every value starts at one of its limits: channel 16, note 127, velocity 0, tick 0 and the
  // longest length. One step is enough to wrap each of them.
  TEVENT d(Ev(0x9F, 127, 0, 0, 65535), 1, kLookNormal);
  d.show();
  d.findChild<QSpinBox*>("ChannelSpin")->stepBy(1);
  EXPECT_EQ(Field(d, 101)->text(), "1");
  d.findChild<QSpinBox*>("ChannelSpin")->stepBy(-1);
  EXPECT_EQ(Field(d, 101)->text(), "16");
  d.findChild<QSpinBox*>("Byte1Spin")->stepBy(1);  // note 127 up wraps to 0, shown by name
  EXPECT_EQ(Field(d, 103)->text(), "C 0");
  Field(d, 103)->setText("A 5");
  // Emitted by hand because setText alone does not send it. The step up must go from A 5 to Bb5
  // and not from the 0 reached before.
  emit Field(d, 103)->textEdited("A 5");  // a typed note is where the step starts
  d.findChild<QSpinBox*>("Byte1Spin")->stepBy(1);
  EXPECT_EQ(Field(d, 103)->text(), "Bb5");
  d.findChild<QSpinBox*>("Byte2Spin")->stepBy(-1);
  EXPECT_EQ(Field(d, 105)->text(), "127");
  d.findChild<QSpinBox*>("TimeSpin")->stepBy(-1);  // below 0: the last tick
  uint16_t bar;
  uint8_t beat;
  int32_t tick;
  // The expected position is worked out from kMaxTick, so the test holds whatever that limit is.
  TickToBarBeatTick(kMaxTick, bar, beat, tick);
  EXPECT_EQ(Field(d, 205)->text().toInt(), bar);
  EXPECT_EQ(Field(d, 209)->text().toInt(), tick);
  EXPECT_EQ(d.focusWidget(), Field(d, 209));
  d.findChild<QSpinBox*>("TimeSpin")->stepBy(1);
  EXPECT_EQ(Field(d, 205)->text(), "1");
  EXPECT_EQ(Field(d, 209)->text(), "0");
  d.findChild<QSpinBox*>("DurSpin")->stepBy(1);  // 65,535 + 1 wraps to 0
  EXPECT_EQ(Field(d, 107)->text(), "0");
  EXPECT_EQ(Field(d, 108)->text(), "0");
  EXPECT_EQ(d.focusWidget(), Field(d, 108));
  // Back from 0 to 65,535 = 136 * 480 + 255.
  d.findChild<QSpinBox*>("DurSpin")->stepBy(-1);
  EXPECT_EQ(Field(d, 107)->text(), "136");
  EXPECT_EQ(Field(d, 108)->text(), "255");
  // A position that cannot be read steps from 0.
  Type(d, 205, "x");
  d.findChild<QSpinBox*>("TimeSpin")->stepBy(1);
  EXPECT_EQ(Field(d, 209)->text(), "1");
}

TEST_F(EventDialogTest, LookAndRememberedFocusField) {
  TEVENT d(Ev(0x90, 60, 100, 0, 480), 1, kLookNormal);
  d.show();
  Field(d, 105)->setFocus();
  d.findChild<QRadioButton*>("GraceNote")->setChecked(true);
  d.accept();
  ASSERT_EQ(d.result(), mrOk);
  EXPECT_EQ(d.Look(), kLookGrace);
  // The field with the focus at OK is the one remembered, and the next dialog opens on it.
  EXPECT_EQ(LastEventField, 105);

  TEVENT next(Ev(0x90, 60, 100, 0, 480), 1, kLookNormal);
  next.show();
  EXPECT_EQ(next.focusWidget(), Field(next, 105));
  // A program change has no second value: no field takes the focus.
  TEVENT program(Ev(0xC0, 1, 0), 1, kLookNormal);
  program.show();
  // The remembered field is hidden for a program change, so the dialog must not try to focus it.
  EXPECT_NE(program.focusWidget(), Field(program, 105));
}

TEST_F(EventDialogTest, EditEventResults) {
  TEventNode e = Ev(0x90, 60, 100, 480, 240);
  const TEventNode before = e;
  int look = kLookGrace;
  // Must be set up before EditEvent, which does not return until the dialog is closed.
  OnModal<TEVENT>([](TEVENT& d) {
    d.findChild<QLineEdit*>("Byte2Edit")->setText("1");
    d.findChild<QPushButton*>("Delete")->click();
  });
  // The velocity was changed before Delete was pressed, yet event and look stay as they were: only
  // OK copies them back.
  EXPECT_EQ(EditEvent(e, 0, 1, look), kEditEventDelete);
  EXPECT_EQ(kEditEventDelete, 255);
  EXPECT_TRUE(Same(e, before));
  EXPECT_EQ(look, kLookGrace);

  OnModal<TEVENT>([](TEVENT& d) { d.findChild<QPushButton*>("Cancel")->click(); });
  EXPECT_EQ(EditEvent(e, 0, 1, look), kEditEventCancel);
  EXPECT_TRUE(Same(e, before));

  OnModal<TEVENT>([](TEVENT& d) {
    d.findChild<QLineEdit*>("Byte2Edit")->setText("1");
    d.findChild<QRadioButton*>("Normal")->setChecked(true);
    d.findChild<QPushButton*>("OK")->click();
  });
  EXPECT_EQ(EditEvent(e, 0, 1, look), kEditEventOk);
  EXPECT_EQ(e.Data2, 1);
  EXPECT_EQ(look, kLookNormal);

  TEventNode lyric = Ev(kLyricStatus, 0, 0);
  // No action is waiting here, so a dialog would stay open with nothing to answer it.
  EXPECT_EQ(EditEvent(lyric, 0, 1, look), kEditEventCancel);  // not edited, nothing shown
}

TEST_F(EventDialogTest, ChoiceDialog) {
  TEVENTCHOICE d;
  d.Prepare("Event to Add", 0x90);
  d.show();
  EXPECT_EQ(d.windowTitle(), "Event to Add");
  EXPECT_TRUE(d.ButtonFor(0x90)->isChecked());
  EXPECT_EQ(d.focusWidget(), d.ButtonFor(0x90));
  // The button for lyrics exists but is not offered in this use.
  EXPECT_FALSE(d.ButtonFor(kLyricStatus)->isVisible());
  EXPECT_EQ(d.Status(), 0x90);
  // Each click must replace the choice before it, so Status gives one kind at a time.
  for (uint8_t s : {0xA0, 0xB0, 0xC0, 0xD0, 0xE0}) {
    d.ButtonFor(s)->click();
    EXPECT_EQ(d.Status(), s);
  }
  TEVENTCHOICE none;
  none.Prepare("x", 0);
  // A status of 0 checks no button, and Status then gives 0 as well.
  EXPECT_EQ(none.Status(), 0);

  OnModal<TEVENTCHOICE>([](TEVENTCHOICE& c) {
    c.ButtonFor(0xC0)->click();
    c.findChild<QPushButton*>("OK")->click();
  });
  EXPECT_EQ(ChooseEventKind("Event to Add", 0x90, 0), 0xC0);
  OnModal<TEVENTCHOICE>([](TEVENTCHOICE& c) { c.findChild<QPushButton*>("Cancel")->click(); });
  // Cancel gives 0, which is none of the kinds on offer, so a caller can tell it from a choice.
  EXPECT_EQ(ChooseEventKind("Event to Add", 0x90, 0), 0);
}

}  // namespace
