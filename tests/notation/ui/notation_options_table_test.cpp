// Every option of the notation window's options dialogs, set both ways
// through the dialog the window's "Opt." button opens, and what the window
// then draws (its painted operations, its highlight, its drawing ahead or
// its printed page). An option whose two values draw the same fails, and a
// control of the dialogs that the table does not list fails too.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCryptographicHash>
#include <QFontDialog>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "notation/ui/NotationOptionsDialogs.h"
#include "notation/ui/NotationPagePainter.h"
#include "notation/ui/TStaffWindow.h"
#include "shared/MessageBox.h"
#include "shared/SettingsBinary.h"
#include "shared/SettingsKeys.h"
#include "song/ChordCodes.h"
#include "song/LyricPool.h"
#include "tests/notation/ui/NotationDefaultsTest.h"
#include "tests/song/SongTestSupport.h"

namespace {

// Compares what the window shows under two values of each setting. A row of Table() names the
// controls, an action that applies the first or second value, and the kind of output to look at;
// SetThroughDialog applies it through the modal dialogs, and Seeing turns the output into a
// string. WhenModal must be called before the step that opens a dialog, because that step blocks
// until the dialog closes. The rows share the global settings and one fixed song, so the settings
// are put back to a common start and a new window is opened for each row.
template <class T>
void WhenModal(std::function<void(T*)> f) {
  auto* timer = new QTimer;
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, f] {
    // A modal widget of another type leaves the timer running, so a wait for an inner dialog can
    // be armed while an outer one is still in front.
    if (auto* d = qobject_cast<T*>(QApplication::activeModalWidget())) {
      // Stopped before f runs: f may open a further dialog, whose event loop would otherwise fire
      // this timer again.
      timer->stop();
      // Deletion is deferred because the lambda being executed belongs to this timer's connection.
      timer->deleteLater();
      f(d);
    }
  });
  timer->start();
}

// What the window shows of an option.
enum class Seen { Drawing, StaffRoll, Highlight, DrawAhead, Playing, Print };

struct Option {
  const char* name;
  std::vector<int> tags;  // the dialog's controls it is set with
  bool other;             // in "Other Notation Options"
  Seen seen;
  // Called with false, true and false again for each row, so the first value has to be set
  // explicitly and not taken from the state on opening.
  std::function<void(TXQForm*, bool second)> set;
  // Settings the option needs to show (e.g. the glitch filter needs Clean).
  std::function<void()> before = [] {};
  // Why two values may draw the same (empty: they must differ).
  const char* unseen = "";
};

void Type(TXQForm* d, int id, const QString& text) {
  auto* edit = qobject_cast<QLineEdit*>(d->FindItem(id));
  ASSERT_NE(edit, nullptr) << id;
  edit->setText(text);
  edit->setModified(true);
}
void Check(TXQForm* d, int id, bool on) {
  auto* box = qobject_cast<QAbstractButton*>(d->FindItem(id));
  ASSERT_NE(box, nullptr) << id;
  box->setChecked(on);
}
// A pick by the user emits activated, which setCurrentIndex does not, so it is emitted here. For
// an "Other..." entry this call lasts until the font dialog is closed.
void Pick(TXQForm* d, int id, int index) {
  auto* combo = qobject_cast<QComboBox*>(d->FindItem(id));
  ASSERT_NE(combo, nullptr) << id;
  combo->setCurrentIndex(index);
  emit combo->activated(index);
}
// The lambda keeps the two pointers, not copies of the text, so a and b must be string literals or
// live as long as the table.
std::function<void(TXQForm*, bool)> Edit(int id, const char* a, const char* b) {
  return [=](TXQForm* d, bool second) { Type(d, id, QString::fromLatin1(second ? b : a)); };
}
// The first value is unchecked, the second checked.
std::function<void(TXQForm*, bool)> Box(int id) {
  return [=](TXQForm* d, bool second) { Check(d, id, second); };
}
std::function<void(TXQForm*, bool)> Combo(int id, int a, int b) {
  return [=](TXQForm* d, bool second) { Pick(d, id, second ? b : a); };
}
// A font combo's "Other..." entry, answered in the font dialog with a face.
std::function<void(TXQForm*, bool)> OtherFont(int id, int otherIndex) {
  return [=](TXQForm* d, bool second) {
    if (!second) {
      Pick(d, id, 0);
      return;
    }
    // The answer is armed before Pick, since Pick does not return while the font dialog is open.
    WhenModal<QFontDialog>([](QFontDialog* f) {
      f->setCurrentFont(QFont(QStringLiteral("Liberation Serif"), 20));
      f->accept();
    });
    Pick(d, id, otherIndex);
  };
}

class OptionsTableTest : public NotationDefaultsTest {
protected:
  void SetUp() override {
    NotationDefaultsTest::SetUp();
    // Marks the once-per-run beats warning as already given, so its box cannot come up while a row
    // is going through the dialogs.
    TStaffOptions::BeatsWarningShown() = true;
    Song();
  }
  void TearDown() override {
    // The window goes first, while the song and the settings it was opened on still exist.
    win.reset();
    KeyChanges.clear();
    KeySignature = 0;
    NotationDefaultsTest::TearDown();
  }
  // Two bars of notes of every kind the options change: sharps and flats,
  // gaps for the rests, an ornament a semitone up, a spread chord, a soft
  // short note, a bass line, lyrics and chord symbols.
  void Song() {
    // The values are chosen to fall between the two settings of a row. The note at tick 1500 has
    // velocity 10, between the 0 and 40 of Glitch Velocity, and the chord from tick 1920 starts
    // its notes 15 ticks apart, which gives the separation settings something to join.
    const struct {
      uint8_t pitch, velocity;
      int32_t tick, length;
    } notes[] = {
        {73, 100, 0, 200},   {70, 60, 240, 120},  {76, 90, 480, 120},  {71, 100, 960, 100},
        {72, 100, 980, 400}, {67, 80, 1440, 20},  {79, 10, 1500, 15},  {64, 90, 1920, 960},
        {67, 90, 1935, 940}, {72, 90, 1950, 930}, {74, 100, 2915, 200}, {71, 90, 2970, 150}, {77, 70, 3360, 120},
        {48, 90, 0, 900},    {43, 80, 960, 450},  {50, 100, 1920, 1900},
    };
    for (const auto& n : notes) InsertEvent(1, 0x90, n.pitch, n.velocity, n.tick, n.length, false);
    // Two bars more: a line to draw ahead.
    for (int q = 0; q < 8; ++q) InsertEvent(1, 0x90, uint8_t(72 + q % 3), 90, 3840 + q * 480, 400, false);
    int i = 0;
    // One word on each beat of 480 ticks: the eight words fall at 0, 480 and so on up to 3360,
    // filling the first two bars.
    for (const char* w : {"Twin-", "kle", "lit-", "tle", "star", "how", "I", "won-"}) {
      std::string word = w;
      // The event is inserted without a word; the word is then attached through the index that
      // InsertEvent returns.
      const NodeIndex n = InsertEvent(1, kLyricStatus, 0, 0, i++ * 480, 0, false);
      Node(n).word = AddLyric(word);
    }
    BeatChords[0] = MakeChordCode(1, 1, 0);
    BeatChords[2] = MakeChordCode(1, 8, 0);
    BeatChords[4] = MakeChordCode(1, 6, 0);
    KeySignature = 2;  // D major
    KeyChanges = {{0, 2}};
  }
  void Open() {
    win = std::make_unique<TStaffWindow>();
    TStaffWindow::THooks hooks;
    // The hooks read the fixture's members when they are called, so a test starts or moves
    // playback just by changing playing and position.
    hooks.playing = [this] { return playing; };
    hooks.position = [this] { return position; };
    hooks.moveTo = [](int32_t) {};
    hooks.toMain = [](uint32_t, uintptr_t) {};
    win->SetHooks(hooks);
    // A fixed size keeps the recorded coordinates and picture hashes comparable between windows.
    win->resize(1280, 700);
    win->show();
    ASSERT_TRUE(win->SetUp());
  }
  // Sets the option through the dialogs the "Opt." button opens; OK.
  void SetThroughDialog(const Option& o, bool second) {
    // Set only inside the innermost callback, so it stays false if the expected dialog never came
    // up.
    bool reached = false;
    // The callbacks refer to locals of this function. That holds because the click on the tool
    // below returns only after the dialog has closed.
    WhenModal<TStaffOptions>([&](TStaffOptions* d) {
      if (o.other) {
        // Armed inside the first dialog's callback and before the button that opens the second.
        // When the second closes on its OK, control comes back here and the first dialog is closed
        // with OK as well.
        WhenModal<TOtherStaffOpt>([&](TOtherStaffOpt* other) {
          o.set(other, second);
          reached = true;
          qobject_cast<QPushButton*>(other->FindItem(1))->click();
        });
        qobject_cast<QPushButton*>(d->FindItem(TStaffOptions::kOtherOptionsButton))->click();
      } else {
        o.set(d, second);
        reached = true;
      }
      qobject_cast<QPushButton*>(d->FindItem(1))->click();
    });
    static_cast<QPushButton*>(win->Tool(kToolOptions))->click();
    ASSERT_TRUE(reached) << o.name;
  }
  std::string Ops(bool staffRoll) {
    // Set on every call, because the mode stays with the window and an earlier call may have left
    // the other one.
    win->SetStandardNotation(!staffRoll);
    TRecordingCanvas record;
    SetPaintTap(&record);
    win->Refresh();
    // The tap points to a local canvas, so it is taken off before the function returns.
    SetPaintTap(nullptr);
    std::ostringstream out;
    const TNotationFonts& f = win->Layer().fonts();
    for (const TDrawOp& op : record.ops()) {
      out << int(op.kind) << op.tag << int(op.ink) << int(op.role) << op.scale << ' ' << op.x0 << ',' << op.y0 << ','
          << op.x1 << ',' << op.y1 << ',' << op.width << op.text.toStdString();
      // An operation holds only which face it uses. Without the font itself in the string, another
      // family with the same positions would look like no change.
      if (op.kind == TDrawOp::Text) out << FaceFont(f, op.face).toString().toStdString();
      out << ';';
    }
    return out.str();
  }
  std::string Seeing(Seen seen) {
    switch (seen) {
      case Seen::Drawing: return Ops(false);
      case Seen::StaffRoll: return Ops(true);
      case Seen::Playing: {
        // Only the refresh inside Ops sees playback running; the flag is cleared before the next
        // dialog opens.
        playing = true;
        const std::string s = Ops(false);
        playing = false;
        return s;
      }
      case Seen::Highlight: {
        win->SetStandardNotation(true);
        win->Refresh();
        const TPageNoteCell c = win->Layer().PageNote(0);
        win->StaffNote(1, false, c.event);
        // Sampled half a head width into the note, on its own height, and before the second
        // StaffNote call can change the head again.
        const QColor at = win->Backing().pixelColor(c.x + win->Layer().metrics().headWidth / 2, c.y);
        win->StaffNote(1, true, c.event);
        // A white pixel also has red above 200, so the limit on green is what tells red ink from
        // paper. Anything that is not red counts as black.
        return at.red() > 200 && at.green() < 80 ? "red" : "black";
      }
      case Seen::DrawAhead: {
        // A window of its own: what it drew ahead before is not drawn again.
        win.reset();
        // Set before Open, so the new window reads position 0 from its hook from the start.
        position = 0;
        Open();
        playing = true;
        std::ostringstream out;
        // When the window's picture changes as the cursor runs (the cursor
        // itself is painted over it, not into it), and how.
        QByteArray last;
        // Moves the cursor in 64 steps of 60 ticks, over the first 3840. Only steps that change
        // the picture are written, each with its tick, so a change in timing shows as well as a
        // change in content. last starts empty, so the first step is written in any case.
        for (int32_t t = 0; t < 3840; t += 60) {
          position = t;
          win->FollowPlayback(t, true);
          const QImage& b = win->Backing();
          const QByteArray now =
              QCryptographicHash::hash(QByteArrayView(b.constBits(), b.sizeInBytes()), QCryptographicHash::Md5);
          if (now != last) out << t << ':' << now.toHex().toStdString() << ';';
          last = now;
        }
        playing = false;
        position = 0;
        return out.str();
      }
      case Seen::Print: {
        TNotationPagePainter painter;
        // A failed Prepare gives the same words for both values, so the row then fails for showing
        // no difference and cannot pass by accident.
        if (painter.Prepare(win->PageJob(win->PrintOptions()), QSize(850, 1100), 100, win->FontRequest()) !=
            TNotationPagePainter::TPrepared::Ok)
          return "not prepared";
        QImage page(850, 1100, QImage::Format_RGB32);
        // The memory of a new QImage is not initialised; without the fill, the hash would depend
        // on leftover bytes.
        page.fill(Qt::white);
        QPainter p(&page);
        painter.PaintPage(p, 1);
        // Painting is ended before the pixels are read for the hash.
        p.end();
        return QCryptographicHash::hash(QByteArrayView(page.constBits(), page.sizeInBytes()), QCryptographicHash::Md5)
            .toHex()
            .toStdString();
      }
    }
    return {};
  }

  bool playing = false;
  int32_t position = 0;
  std::unique_ptr<TStaffWindow> win;
};

const std::vector<Option>& Table() {
  const auto clean = [] { UserSettings.CleanMode = 1; };
  // The line colour can be compared only while duration lines are drawn, so its row turns them on
  // first.
  const auto roll = [] { UserSettings.ShowDurLines = 1; };
  static const std::vector<Option> table = {
      // "Notation Window Options"
      {"Bars Per Line", {101}, false, Seen::Drawing, Combo(101, 5, 4)},
      {"Resolution", {102}, false, Seen::Drawing, Combo(102, 3, 0)},
      {"Transpose", {104}, false, Seen::Drawing, Edit(104, "0", "2")},
      {"Tick Offset", {113}, false, Seen::Drawing, Edit(113, "0", "100")},
      {"Clefs split at", {115}, false, Seen::Drawing, Edit(115, "C5", "C3")},
      {"Chord Vertical Position", {117}, false, Seen::Drawing, Edit(117, "2", "9")},
      {"Lyric Position", {122}, false, Seen::Drawing, Edit(122, "0", "20")},
      {"Scroll Ahead Trigger at %", {126}, false, Seen::DrawAhead, Edit(126, "90", "60")},
      {"Scroll Ahead Amount %", {127}, false, Seen::DrawAhead, Edit(127, "50", "20")},
      {"Font Size%", {TStaffOptions::kScreenFontSize}, false, Seen::Drawing, Edit(TStaffOptions::kScreenFontSize, "100", "130")},
      {"Lyrics Font", {TStaffOptions::kLyricCombo}, false, Seen::Drawing, OtherFont(TStaffOptions::kLyricCombo, 1)},
      {"Lyrics size", {TStaffOptions::kLyricSize}, false, Seen::Drawing, Edit(TStaffOptions::kLyricSize, "100", "300")},
      {"Chords Font", {TStaffOptions::kChordCombo}, false, Seen::Drawing, OtherFont(TStaffOptions::kChordCombo, 3)},
      {"Chords Font KF Text", {TStaffOptions::kChordCombo}, false, Seen::Drawing, Combo(TStaffOptions::kChordCombo, 0, 1)},
      {"Chords size", {TStaffOptions::kChordSize}, false, Seen::Drawing, Edit(TStaffOptions::kChordSize, "100", "150")},
      {"Title Font", {TStaffOptions::kTitleCombo}, false, Seen::Print, OtherFont(TStaffOptions::kTitleCombo, 3)},
      {"Title Font KF Text", {TStaffOptions::kTitleCombo}, false, Seen::Print, Combo(TStaffOptions::kTitleCombo, 0, 1)},
      {"Title size", {TStaffOptions::kTitleSize}, false, Seen::Print, Edit(TStaffOptions::kTitleSize, "100", "200")},
      {"Lyrics size on paper", {TStaffOptions::kLyricSize}, false, Seen::Print, Edit(TStaffOptions::kLyricSize, "100", "200")},
      {"Show Bar/Beat Lines", {103}, false, Seen::StaffRoll, Box(103)},
      {"Show Note Durations", {109}, false, Seen::StaffRoll, Box(109)},
      {"Snap to grid lines", {105}, false, Seen::Drawing, Box(105), [] {},
       "it places notes inserted or dragged with the mouse, and the window edits no notes"},
      {"Highlight Played Notes", {116}, false, Seen::Highlight, Box(116)},
      {"Minimize Rests", {114}, false, Seen::Drawing, Box(114)},
      {"Show Key Signature", {119}, false, Seen::Drawing, Box(119)},
      {"Show Velocity Lines", {120}, false, Seen::StaffRoll, Box(120)},
      {"Scroll Ahead Enabled", {125}, false, Seen::DrawAhead, Box(125)},
      {"Detect fine resolution notation", {128}, false, Seen::Drawing, Box(128)},
      {"Show Tablature", {118}, false, Seen::Drawing, Box(118)},
      {"Use KF Text font", {123}, false, Seen::Drawing, Box(123), [] {}, "OK always stores 0: there is no KF Text face"},
      {"Engraver Spacing", {121}, false, Seen::Drawing, Box(121)},
      {"Engraver Spacing During Playback", {131}, false, Seen::Playing,
       [](TXQForm* d, bool second) {
         // Set for both values, so 131 is the only difference between them.
         Check(d, 121, true);
         Check(d, 131, second);
       }},
      {"Duration Line Color", {110, 111}, false, Seen::StaffRoll, [](TXQForm* d, bool second) { Check(d, second ? 111 : 110, true); },
       roll},
      // "Other Notation Options": the visible ones.
      {"Chord Note Separation in MS", {113}, true, Seen::Drawing, Edit(113, "0", "255")},
      {"Chord Total Separation in MS", {114}, true, Seen::Drawing, Edit(114, "0", "255")},
      {"Glitch Duration in MS", {115}, true, Seen::Drawing, Edit(115, "0", "100"), clean},
      {"Glitch Velocity", {116}, true, Seen::Drawing, Edit(116, "0", "40"), clean},
  };
  return table;
}

// The controls of a dialog that set something (not OK, Cancel, Help or the
// "Other Options..." button), by tag; hidden ones apart.
std::set<int> SettingTags(QWidget* d, bool visible) {
  std::set<int> tags;
  for (QWidget* w : d->findChildren<QWidget*>()) {
    // Skips widgets that carry no number, such as the parts Qt itself creates inside a combo box.
    if (!w->property("tag").isValid()) continue;
    const int tag = w->property("tag").toInt();
    if (tag <= 3 || tag == TStaffOptions::kOtherOptionsButton) continue;
    // isVisibleTo answers as if the dialog were on screen. The dialogs checked here are never
    // shown, so isVisible would be false for all their controls.
    if (w->isVisibleTo(d) == visible) tags.insert(tag);
  }
  return tags;
}

TEST_F(OptionsTableTest, EveryOptionOfTheDialogsChangesWhatTheWindowDraws) {
  // The table lists every control the two dialogs show.
  std::set<int> main, other;
  // Several rows may name the same control, as the two for the lyrics size do; the sets keep it
  // once.
  for (const Option& o : Table())
    for (int t : o.tags) (o.other ? other : main).insert(t);
  {
    TStaffOptions d(UserSettings, Options);
    // Equality works both ways: a control without a row fails, and so does a row whose control is
    // gone or hidden.
    EXPECT_EQ(SettingTags(&d, true), main);
    TOtherStaffOpt o(UserSettings, Options);
    EXPECT_EQ(SettingTags(&o, true), other);
  }
  for (const Option& o : Table()) {
    SCOPED_TRACE(o.name);
    ResetUserSettings();
    UserSettings.QuarterNotesPerScreen = 8;
    UserSettings.OptionsBarsPerLine = 2;
    Options.FontChoice1 = Options.FontChoice2 = Options.FontChoice3 = 0;
    Options.FontSizePercent = {100, 100, 100, 100};
    Options.ScreenFontPercent = 100;
    // Runs after the reset, which would undo it, and before Open, so the window already starts
    // with the settings the row needs.
    o.before();
    position = 0;
    Open();
    SetThroughDialog(o, false);
    const std::string first = Seeing(o.seen);
    // The first value went through the dialogs in the same way, so a side effect of pressing OK is
    // in both strings and cannot pass for the option's own effect.
    SetThroughDialog(o, true);
    const std::string second = Seeing(o.seen);
    // And back: the first drawing again.
    SetThroughDialog(o, false);
    const std::string again = Seeing(o.seen);
    // A row with a reason must draw the same for both values. Once its option begins to show, the
    // row fails and the reason has to be removed from the table.
    if (*o.unseen) {
      EXPECT_EQ(first, second) << o.unseen;
    } else {
      EXPECT_NE(first, second);
      // Finds the first differing character, so the message can show its surroundings: a
      // difference at 500 prints 240 characters from 420 on, and one within the first 80 prints
      // from the start.
      size_t at = 0;
      while (at < first.size() && at < again.size() && first[at] == again[at]) ++at;
      EXPECT_EQ(first, again) << "from " << first.substr(at > 80 ? at - 80 : 0, 240) << "\n  to "
                              << again.substr(at > 80 ? at - 80 : 0, 240);
    }
    // Closed before the next row resets the settings, so no window from this row is open while
    // they change.
    win.reset();
  }
}

}  // namespace
