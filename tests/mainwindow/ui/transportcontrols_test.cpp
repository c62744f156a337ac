// The boxes of the control row over a fake window: what typing, the arrows
// and the program's own updates commit, and what the boxes list.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include "audio/AudioTime.h"
#include "audio/Pitch.h"
#include "audio/SongWave.h"
#include "mainwindow/MainWindowState.h"
#include "content/ContentDefinition.h"
#include "mainwindow/LoopPoints.h"
#include "mainwindow/MainTransport.h"
#include "mainwindow/PlaybackControls.h"
#include "mainwindow/ProgramEnvironment.h"
#include "mainwindow/ui/TKeyfolioTransport.h"
#include "tests/mainwindow/TransportHostFake.h"
#include "tests/song/TransportTestSupport.h"

namespace {

// Each test gets fresh boxes in a row of their own over host_, the fake that records the calls the
// controls make. Much of what the tests check lives in program globals, so SetUp gives those a
// known start.
class TransportControlsTest : public TransportTest {
protected:
  void SetUp() override {
    TransportTest::SetUp();
    FixtureParts();
    // A song tempo of 120 at ratio 1.0 makes the expected ratios easy to derive: 121 in the box is
    // 121/120.
    TempoVars->Tempo = 120;
    PlaybackRatio = 1.0;
    PitchOctaves = PitchSemitones = 0;
    PitchCents = 0;
    SemitoneShift = 0;
    PlayMediaType = 2;
    UserSettings.LoopType = kLoopPoints;
    DisableShowBarsInLoopSection = false;
    row_ = new QWidget;
    auto* layout = new QHBoxLayout(row_);
    controls_ = new TTransportControls(host_, row_, layout);
    // ShowTempo only displays, so PlaybackRatio stays at the 1.0 set above.
    controls_->ShowTempo(120);
    row_->show();
  }
  void TearDown() override {
    delete row_;
    // The loop type test sets this global to true; left so, it would shorten the loop list for
    // whatever runs next.
    DisableShowBarsInLoopSection = false;
    ResetBarArrayState();
    TransportTest::TearDown();
  }
  // Types into a spin box and ends the edit with Enter.
  static void Type(QAbstractSpinBox* box, const QString& text) {
    // The keys go to the line edit inside the spin box, and selectAll makes the typed text replace
    // the old value instead of adding to it.
    box->setFocus();
    QLineEdit* edit = box->findChild<QLineEdit*>();
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
  }

  FakeTransportHost host_;
  QWidget* row_ = nullptr;
  TTransportControls* controls_ = nullptr;
};

TEST_F(TransportControlsTest, TypedTempoCommitsOnEnterOnlyAndBadValuesLeaveTheTempo) {
  // With the song marked as playing, an accepted tempo shows up as a stop and a play call, so an
  // empty call list proves the refusal.
  host_.playing = true;
  // One text is no number; the other two lie outside the range 8..500.
  for (const char* bad : {"abc", "1000", "7"}) {
    SCOPED_TRACE(bad);
    Type(controls_->TempoSpin(), bad);
    EXPECT_EQ(PlaybackRatio, 1.0);
    EXPECT_EQ(controls_->TempoSpin()->value(), 120);
    EXPECT_TRUE(host_.calls.empty()) << "no restart for a refused tempo";
  }
  // Typing "300" goes through "3" and "30": nothing is taken before Enter.
  controls_->TempoSpin()->setFocus();
  QLineEdit* edit = controls_->TempoSpin()->findChild<QLineEdit*>();
  edit->selectAll();
  QTest::keyClicks(edit, "300");
  EXPECT_EQ(PlaybackRatio, 1.0);
  QTest::keyClick(edit, Qt::Key_Return);
  // 300 / 120 would be 2.5; the ratio stops at 2.0.
  EXPECT_DOUBLE_EQ(PlaybackRatio, 2.0);
  EXPECT_EQ(controls_->TempoSpin()->value(), 240);  // 300 on 120 bpm clamps to twice the tempo
  // One accepted edit restarts the song once, however many digits were typed.
  EXPECT_EQ(host_.Count("stop"), 1);
  EXPECT_EQ(host_.Count("play 01"), 1);
}

TEST_F(TransportControlsTest, ArrowsAndMenuStepsCommitButShownTempoDoesNot) {
  controls_->ShowTempo(130);
  EXPECT_EQ(controls_->TempoSpin()->value(), 130);
  EXPECT_EQ(PlaybackRatio, 1.0);
  controls_->ShowTempo(120);
  controls_->TempoSpin()->stepBy(1);
  EXPECT_DOUBLE_EQ(PlaybackRatio, 121.0 / 120.0);
  controls_->StepTempo(true);  // "]": +5 from what the box shows
  EXPECT_EQ(controls_->TempoSpin()->value(), 126);
  // 498 + 5 is 503, past the limit: the step is refused as a whole, not cut to 500. The ratio is
  // put back to 1.0 first so that a wrongly taken step would show.
  controls_->ShowTempo(498);
  PlaybackRatio = 1.0;
  controls_->StepTempo(true);  // would leave 8..500
  EXPECT_EQ(PlaybackRatio, 1.0);
  // A tempo beyond the box shows its limit; leaving the box commits nothing.
  host_.calls.clear();
  controls_->ShowTempo(600);
  EXPECT_EQ(controls_->TempoSpin()->value(), kTempoBoxMax);
  // Stands for leaving the box without typing. A commit here would take the displayed limit for
  // the song's real tempo of 600.
  emit controls_->TempoSpin()->editingFinished();
  EXPECT_EQ(PlaybackRatio, 1.0);
  EXPECT_TRUE(host_.calls.empty());
}

TEST_F(TransportControlsTest, TranspositionArrowsWrapMenuStopsAndKeyNameShows) {
  TTransposeSpin* box = controls_->TransposeSpin();
  controls_->CommitTransposition(12);
  EXPECT_EQ(PitchSemitones, 12);
  // The arrow goes round from 12 to -12, while the menu step below stops at the end of the range.
  box->stepBy(1);
  EXPECT_EQ(PitchSemitones, -12);
  EXPECT_EQ(SemitoneShift, -12);
  controls_->StepTransposition(false);  // F6 at -12 stays
  EXPECT_EQ(PitchSemitones, -12);
  controls_->CommitTransposition(2);
  controls_->SetSongKey(1);  // C major moved up 2: D
  EXPECT_EQ(box->text().toStdString(), TranspositionText(2, 1));
  // Guards the comparison above: it would also hold if both sides were just the plain number.
  EXPECT_NE(box->text(), QString("2"));
  controls_->SetSongKey(0);
  EXPECT_EQ(box->text(), QString("2"));
  EXPECT_EQ(PitchSemitones, 2) << "showing a key changes nothing";
}

TEST_F(TransportControlsTest, LoopTypesFollowTheContentAndChoosingOneSwitchesLoopingOn) {
  QComboBox* box = controls_->LoopTypeBox();
  // One row for each type from 0 to kLastLoopType, so a row's index is the loop type itself.
  ASSERT_EQ(box->count(), kLastLoopType + 1);
  EXPECT_EQ(box->itemText(0).toStdString(), LoadStringById(379));
  EXPECT_EQ(box->itemText(4).toStdString(), LoadStringById(381));
  EXPECT_EQ(box->itemText(7).toStdString(), "4 " + LoadStringById(758));
  EXPECT_EQ(box->itemText(kLastLoopType).toStdString(), "32 " + LoadStringById(758));
  EXPECT_EQ(box->currentIndex(), kLoopPoints);

  DisableShowBarsInLoopSection = true;
  UserSettings.LoopType = 9;
  // Refilling also corrects the stored setting: type 9 has no row among the four left, so it drops
  // to the last one.
  controls_->FillLoopTypes();
  EXPECT_EQ(box->count(), 4);
  EXPECT_EQ(UserSettings.LoopType, kLoopSong) << "at most the last type offered";

  // No bar array: string 808, looping stays off.
  controls_->ChooseLoopType(kLoopSong);
  ASSERT_EQ(boxes_.boxes().size(), 1u);
  EXPECT_EQ(boxes_.boxes()[0].text, LoadStringById(808));
  EXPECT_FALSE(host_.loopDown);

  // The same choice now succeeds, since there are bars to loop over.
  MakeBars(8, 4);
  controls_->ChooseLoopType(kLoopSong);
  EXPECT_EQ(UserSettings.LoopType, kLoopSong);
  EXPECT_TRUE(host_.loopDown);
  EXPECT_EQ(LoopEnabled, 1);
}

TEST_F(TransportControlsTest, SectionBoxListsSectionBarsAndFollowsThePosition) {
  // Sections start at bars 1, 5 and 9. BarArray counts from 0, so their names go into elements 0,
  // 4 and 8.
  MakeBars(12, 4, {1, 5, 9});
  BarArray[0].Text = "Intro*";
  BarArray[4].Text = "Verse*";
  BarArray[8].Text = "Coda*";
  controls_->FillSectionBox();
  QComboBox* box = controls_->SectionBox();
  ASSERT_EQ(box->count(), 3);
  EXPECT_EQ(box->itemText(1), QString("Verse*"));
  EXPECT_EQ(box->currentIndex(), 0);
  // Element 9 is bar 10, inside the section that starts at bar 9: row 2 of the box, with the
  // section cursor at 3.
  AudioSamplePosition = BarArray[9].SamplePosition;
  controls_->FollowSection();
  EXPECT_EQ(box->currentIndex(), 2);
  EXPECT_EQ(controls_->SectionCursor(), 3);
  EXPECT_TRUE(host_.calls.empty()) << "following moves nothing";

  // Chosen while a song loads and plays: the jump waits for the position update.
  host_.busy = host_.playing = true;
  // While the host is busy the choice is only stored in the pump; RunDeferred carries it out once
  // busy is cleared, landing on bar 5, the start of row 1.
  controls_->ChooseSection(1);
  EXPECT_TRUE(host_.pump.HasDeferred());
  EXPECT_EQ(host_.Count("stop"), 0);
  host_.busy = false;
  EXPECT_TRUE(host_.pump.RunDeferred());
  EXPECT_EQ(TimeVars->PlayPosition, SamplePositionToTick(BarArray[4].SamplePosition, false));
  EXPECT_EQ(host_.Count("play 11"), 1);

  // With the bars gone, a refill must empty the box rather than keep the old sections.
  ResetBarArrayState();
  controls_->FillSectionBox();
  EXPECT_EQ(box->count(), 0);
}

TEST_F(TransportControlsTest, TrackBoxListsThePartsForTheMediaType) {
  PartCount = 3;
  MaxAudioTracks = 2;
  MultiTrackNames[1] = "Melody";
  MultiTrackNames[2] = "Bass";
  MultiTrackNames[3] = "";
  SingleTrackName = "Song";
  // Type 1 lists all PartCount parts, and the unnamed third shows its number. Type 0 shows the
  // single name without separate channels, and with four channels only the first MaxAudioTracks =
  // 2 parts. Type 2 lists all parts again, even with channels.
  struct Case { uint8_t type; int16_t channels; std::vector<QString> items; } cases[] = {
      {1, 0, {"Melody", "Bass", "3"}},
      {0, 0, {"Song"}},
      {0, 4, {"Melody", "Bass"}},
      {2, 4, {"Melody", "Bass", "3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.type));
    PlayMediaType = c.type;
    MultiChannelCount = c.channels;
    controls_->FillTrackBox();
    std::vector<QString> items;
    for (int i = 0; i < controls_->TrackBox()->count(); ++i) items.push_back(controls_->TrackBox()->itemText(i));
    EXPECT_EQ(items, c.items);
  }
  // These globals are not reset by this class's own TearDown, so the test clears them itself.
  MultiChannelCount = 0;
  MultiTrackNames = {};
  SingleTrackName.clear();
}

}  // namespace
