/*
 * Drives a real guitar window and its options dialog, then judges them by the model's state and by
 * the colours in a rendered image. Notes enter through ShowNote and commands through
 * HandleMessage; the layout supplies the rectangles in which pixels are counted. Settings live in
 * globals, so a test changes them first and then sends the message that makes the window take them
 * up. Message boxes are diverted into a list, which lets refusals be checked without a user.
 */
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QCheckBox>
#include <QTimer>

#include "InstrumentsUiSupport.h"
#include "instruments/ui/TGUITARSETTINGS.h"
#include "instruments/ui/TGuitarWindow.h"
#include "shared/MessageBox.h"
#include "song/SongModel.h"
#include "song/Transport.h"
#include "ui_TGUITARSETTINGS.h"

namespace {
// Green marks a lit note of the key, yellow a lit note outside it, blue a flashing position and
// brown the bare board.
constexpr uint32_t kGreen = 0x00FF00, kYellow = 0xFFFF00, kBlue = 0x0000FF, kBrown = 0x804000;

// The count is clipped to the image, so a rectangle lying outside the window yields 0 rather than
// an error.
int Count(const QImage& img, const BoardRect& r, uint32_t rgb) { return CountColour(img, r.left, r.top, r.right, r.bottom, rgb); }
int Area(const BoardRect& r) { return r.Width() * r.Height(); }

class GuitarWindowTest : public InstrumentsUiTest {
protected:
  void SetUp() override {
    InstrumentsUiTest::SetUp();
    // String channels start here: 11 is string 1, so channel 13 is string 3 and channel 16 is
    // string 6.
    GuitarBaseChannel = 11;
    messages.clear();
    // Returning IDOK at once keeps a refused entry from stopping the test at a modal box. The
    // earlier sink is kept to be put back.
    previous = SetMessageSink([this](WindowHandle, const std::string& text, const std::string&, unsigned) {
      messages.push_back(text);
      return IDOK;
    });
  }
  // The sink captures this fixture, so it must be gone before the fixture is destroyed.
  void TearDown() override { SetMessageSink(std::move(previous)); }
  std::vector<std::string> messages;
  MessageSink previous;
};
}  // namespace

TEST_F(GuitarWindowTest, LitPositionsShowOnTheirStringsAndFrets) {
  TGuitarWindow w;
  w.SaveFretboardSize(700, 140);
  // -1 means every position, so no fret is filtered out by the hand's place on the neck.
  w.Model().IndexFingerFret = -1;
  w.ShowNote(1, 64, 100);
  QImage img = Shot(w);
  const FretboardLayout& g = w.Layout();
  // Each fret is 64 minus the open pitch of its string: 64, 59, 55, 50, 45 and 40 give 0, 5, 9,
  // 14, 19 and 24.
  for (auto [s, f] : {std::pair{1, 0}, {2, 5}, {3, 9}, {4, 14}, {5, 19}, {6, 24}}) {
    const BoardRect& r = g.note[size_t(s)][size_t(f)];
    EXPECT_GT(Count(img, r, kGreen), Area(r) / 3) << s << "/" << f;
  }
  // An unlit position shows the board; a note outside C major lights yellow.
  EXPECT_EQ(Count(img, g.note[2][4], kGreen), 0);
  w.ShowNote(1, 61, 100);  // C#: string 2 fret 2
  img = Shot(w);
  EXPECT_GT(Count(img, g.note[2][2], kYellow), Area(g.note[2][2]) / 3);
  // Channel 13 with base 11: string 3 only.
  w.HandleMessage(WM_GUITAR_CLEAR, 0, 0);
  // 57 is two above the open G of string 3 (55). The board was cleared first, so the count of one
  // position below covers this note alone.
  w.ShowNote(13, 57, 100);
  img = Shot(w);
  EXPECT_GT(Count(img, g.note[3][2], kGreen), Area(g.note[3][2]) / 3);
  EXPECT_EQ(w.Model().LitPositions().size(), 1u);
  // Flashing: the string's last fret in blue.
  w.HandleMessage(WM_GUITAR_FLASH, 13, 0);
  EXPECT_GT(Count(Shot(w), g.note[3][2], kBlue), Area(g.note[3][2]) / 4);
  // Velocity 0 must end the flash as well as the light, or the position would stay blue after the
  // note stopped.
  w.ShowNote(13, 57, 0);
  EXPECT_EQ(Count(Shot(w), g.note[3][2], kGreen), 0);
  EXPECT_FALSE(w.Model().Flashing(3, 2));
}

TEST_F(GuitarWindowTest, BoardAndInlays) {
  TGuitarWindow w;
  w.SaveFretboardSize(700, 140);
  const FretboardLayout& g = w.Layout();
  EXPECT_EQ(w.width(), g.controlWidth);
  EXPECT_EQ(w.height(), g.controlHeight);
  QImage img = Shot(w);
  // Halfway between two fret lines and two strings, so the sample hits bare board and neither a
  // line nor a string.
  const int midX = (g.fretX[1] + g.fretX[2]) / 2, midY = (g.stringY[3] + g.stringY[4]) / 2;
  EXPECT_EQ(Rgb(img, midX, midY), kBrown);
  // Inlays show only while neither position is shown.
  const BoardRect& in = g.inlay[0];
  const int ix = (in.left + in.right) / 2, iy = (g.stringY[3] + g.stringY[4]) / 2;
  EXPECT_EQ(Rgb(img, ix, iy), kBrown);
  // Changing the options alone does not redraw anything; the relayout message below makes the
  // window read them again.
  Options.ShowAeolianPosition = Options.ShowPhrygianPosition = 0;
  w.HandleMessage(WM_GUITAR_RELAYOUT, 0, 0);
  EXPECT_EQ(Rgb(Shot(w), ix, iy), 0x808080u);
  GuitarLookSettings.blackFretboard = true;
  w.HandleMessage(WM_GUITAR_COLOUR, 0, 0);
  EXPECT_EQ(Rgb(Shot(w), midX, midY), 0u);
  // Open-string names in the panels.
  auto* panel = w.findChild<QLabel*>("ZeroFretStatic1");
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->text(), "E");
  EXPECT_EQ(w.findChild<QLabel*>("ZeroFretStatic5")->text(), "A");
}

TEST_F(GuitarWindowTest, RelayoutDoesNotShrinkTheBoard) {
  TGuitarWindow w;
  w.SaveFretboardSize(900, 150);
  const QSize first = w.size();
  for (int i = 0; i < 10; ++i) {
    w.HandleMessage(WM_GUITAR_RELAYOUT, 1, 0);
    // The window's own height is fed back as the next request, so a rounding loss of even one
    // pixel per pass would add up over ten passes.
    w.SaveFretboardSize(900, w.height());
  }
  EXPECT_EQ(w.size(), first);
}

TEST_F(GuitarWindowTest, ClickingTheFretRowPicksThePosition) {
  TGuitarWindow w;
  w.SaveFretboardSize(700, 140);
  const FretboardLayout& g = w.Layout();
  w.Model().IndexFingerFret = 5;
  w.ShowNote(1, 67, 100);  // string 2 fret 8 only
  ASSERT_EQ(w.Model().LitPositions().size(), 1u);
  // The press goes straight to the window at the centre of the cell; no release is sent, so the
  // press alone must select.
  auto click = [&](const BoardRect& r) {
    QPointF at((r.left + r.right) / 2.0, (r.top + r.bottom) / 2.0);
    QMouseEvent e(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &e);
  };
  click(g.numberCell[5]);  // the cell already selected: nothing
  EXPECT_EQ(w.Model().LitPositions().size(), 1u);
  // 67 lies at frets 3, 8, 12, 17 and 22 of strings 1 to 5. String 6 would need fret 27, beyond
  // the last fret 24, hence five positions.
  click(g.allCell);
  EXPECT_EQ(w.Model().IndexFingerFret, -1);
  // The kept note again at every position.
  EXPECT_EQ(w.Model().LitPositions().size(), 5u);  // 67 on strings 1..5
  QImage img = Shot(w);
  EXPECT_EQ(Rgb(img, g.allCell.left + 1, g.allCell.top + 1), 0xFFFFFFu);  // the selected cell is white
  click(g.numberCell[3]);
  EXPECT_EQ(w.Model().IndexFingerFret, 3);
  // The position message: 127 is "All", 25..126 ignored.
  w.HandleMessage(WM_GUITAR_SET_POSITION, 0, 60);
  EXPECT_EQ(w.Model().IndexFingerFret, 3);
  w.HandleMessage(WM_GUITAR_SET_POSITION, 0, 127);
  EXPECT_EQ(w.Model().IndexFingerFret, -1);
  // On wide screens the first column is far wider: "All" is still on the
  // window, white when picked.
  for (int screen : {1280, 1920}) {
    w.SaveFretboardSize(screen, 168);
    // Leaves "All" first, because a click on the cell already selected does nothing and would
    // prove nothing.
    w.Model().IndexFingerFret = 5;
    click(g.allCell);
    EXPECT_EQ(w.Model().IndexFingerFret, -1) << screen;
    EXPECT_EQ(Rgb(Shot(w), g.allCell.left + 2, g.allCell.top + 2), 0xFFFFFFu) << screen;
  }
}

// The scale marks rebuilt on a relayout move the position to the key's
// Aeolian fret: the notes lit before are shown again under it, and the
// notation is told to redraw its tablature.
TEST_F(GuitarWindowTest, AnAutomaticMoveShowsTheLitNotesAgainAndRepaintsTheNotation) {
  Options.ShowAeolianPosition = 1;
  Options.ShowPhrygianPosition = 0;
  Options.AutoSetPosition = 1;
  // An automatic octave change would move the lit note, and the check that string plus fret still
  // sounds 64 would no longer hold.
  Options.AutoSetOctave = 0;
  KeySignature = 0;
  TGuitarWindow w;
  w.SaveFretboardSize(700, 140);
  int repaints = 0;
  GuitarWindowHost host;
  host.positionChanged = [&] { ++repaints; };
  w.SetHost(host);
  w.Model().IndexFingerFret = -1;
  w.ShowNote(1, 64, 100);
  ASSERT_GT(w.Model().LitPositions().size(), 1u);
  // Earlier steps may already have called the host, so the count starts again just before the
  // relayout.
  repaints = 0;
  w.HandleMessage(WM_GUITAR_RELAYOUT, 0, 0);
  EXPECT_EQ(w.Model().IndexFingerFret, 5);
  const std::vector<FretPos> lit = w.Model().LitPositions();
  ASSERT_FALSE(lit.empty()) << "the lit note was not shown again";
  // Which strings carry the note under the new position is left open; each lit position only has
  // to sound 64.
  for (FretPos p : lit) EXPECT_EQ(w.Model().Open(p.string) + p.fret, 64) << p.string << "/" << p.fret;
  const QImage img = Shot(w);
  EXPECT_GT(Count(img, w.Layout().note[size_t(lit[0].string)][size_t(lit[0].fret)], kGreen), 0);
  EXPECT_GE(repaints, 1) << "the notation was not repainted";
  Options.ShowAeolianPosition = 1;
  Options.ShowPhrygianPosition = 1;
  Options.AutoSetPosition = 0;
}

// The options dialog is framed as a dialog: title and Close only.
TEST_F(GuitarWindowTest, OptionsDialogHasNoMinimiseOrMaximise) {
  TGuitarWindow w;
  TGUITARSETTINGS d(w);
  const Qt::WindowFlags f = d.windowFlags();
  // With this flag Qt takes the frame's buttons from the hints given instead of adding its usual
  // set.
  EXPECT_TRUE(f.testFlag(Qt::CustomizeWindowHint)) << "the window manager's full frame";
  EXPECT_FALSE(f.testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_FALSE(f.testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_TRUE(f.testFlag(Qt::WindowCloseButtonHint));
  EXPECT_EQ(d.windowType(), Qt::Dialog);
}

TEST_F(GuitarWindowTest, OptionsDialogStoresAndSendsColourMessages) {
  TGuitarWindow w;
  int settingsWritten = 0;
  GuitarWindowHost host;
  host.settingsChanged = [&] { ++settingsWritten; };
  w.SetHost(host);
  w.Model().IndexFingerFret = -1;
  w.ShowNote(1, 60, 100);
  {
    // Each dialog lives in its own block, so it is destroyed before the next one is built from the
    // settings stored so far.
    TGUITARSETTINGS d(w);
    d.accept();  // unchanged: still clears the lit positions
    EXPECT_EQ(d.result(), int(mrOk));
    EXPECT_EQ(d.ColourMessagesSent(), 0);
  }
  EXPECT_TRUE(w.Model().LitPositions().empty());
  {
    TGUITARSETTINGS d(w);
    d.Form().Black->setChecked(true);
    d.accept();
    EXPECT_EQ(d.ColourMessagesSent(), 1);
  }
  EXPECT_TRUE(GuitarLookSettings.blackFretboard);
  {
    TGUITARSETTINGS d(w);
    d.Form().Brown->setChecked(true);
    d.Form().UseInlaysCheck->setChecked(false);
    d.Form().PhrygianCheckbox->setChecked(false);
    d.Form().NoteNamesCombo->setCurrentIndex(1);
    d.accept();
    // Four fields changed but two colour messages went out, so not every edit sends one.
    EXPECT_EQ(d.ColourMessagesSent(), 2);
  }
  EXPECT_EQ(Options.ShowPhrygianPosition, 0);
  EXPECT_EQ(Options.NoteNamesMode, 1);
  EXPECT_FALSE(GuitarLookSettings.useInlays);
  // Through the settings message: the dialog runs modally and OK ends it.
  QTimer::singleShot(0, [] {
    // Runs inside the dialog's own event loop. It has to be queued before the settings message,
    // which does not return until the dialog closes.
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<TGUITARSETTINGS*>(top)) d->accept();
  });
  w.HandleMessage(WM_GUITAR_SETTINGS, 0, 0);
  // The three dialogs built directly above did not report to the host; only the one opened by the
  // message did.
  EXPECT_EQ(settingsWritten, 1);
  EXPECT_TRUE(messages.empty());
}

TEST_F(GuitarWindowTest, OptionsDialogRefusesBadEntries) {
  TGuitarWindow w;
  // A copy, so a tuning changed by a refused dialog would show up in the comparison.
  const auto tuning = UserSettings.GuitarTuning;
  struct Case {
    const char* field;
    // Base channel 12 is refused because six strings would need channels 12 to 17, and MIDI ends
    // at 16; 11 is the last that fits. Octave shifts of 4 and -4 are too large.
    const char* text;
  } cases[] = {{"MemoID108", "X9"}, {"MemoID105", "12"}, {"MemoID101", "4"}, {"MemoID101", "-4"}, {"MemoID106", ""}};
  for (const Case& c : cases) {
    messages.clear();
    TGUITARSETTINGS d(w);
    d.findChild<QLineEdit*>(c.field)->setText(c.text);
    // A valid change made beside the bad entry shows that a refusal stores nothing at all, not
    // merely that the bad field is skipped.
    d.Form().Black->setChecked(true);
    d.accept();
    EXPECT_NE(d.result(), int(mrOk)) << c.field << " " << c.text;
    ASSERT_EQ(messages.size(), 1u) << c.field;
    EXPECT_FALSE(GuitarLookSettings.blackFretboard);  // nothing stored
    EXPECT_EQ(UserSettings.GuitarTuning, tuning);
    EXPECT_EQ(GuitarBaseChannel, 11);
  }
  EXPECT_EQ(messages.back().empty(), false);
  {
    messages.clear();
    TGUITARSETTINGS d(w);
    d.findChild<QLineEdit*>("MemoID108")->setText("X9");
    d.accept();
    ASSERT_EQ(messages.size(), 1u);
    // The expected text comes from the string table, so rewording it there does not break the
    // test.
    EXPECT_EQ(messages[0], LoadStringById(35));
  }
  // Good entries are stored.
  TGUITARSETTINGS d(w);
  d.findChild<QLineEdit*>("MemoID111")->setText("D 4");
  d.findChild<QLineEdit*>("MemoID105")->setText("5");
  d.findChild<QLineEdit*>("MemoID101")->setText("-1");
  d.accept();
  EXPECT_EQ(d.result(), int(mrOk));
  // Index 5 is string 6. The octave number counts from pitch 0, so "D 4" is 4 x 12 + 2 = 50, and
  // the blank between name and number is accepted.
  EXPECT_EQ(UserSettings.GuitarTuning[5], 50);
  EXPECT_EQ(GuitarBaseChannel, 5);
  EXPECT_EQ(w.Model().OctaveShift, -1);
  GuitarBaseChannel = 11;
}
