// The tempo box, the transposition box, the solo levels and the undoing of
// temporary settings. Controller 7 goes out through the recording port.
#include <gtest/gtest.h>

#include <cmath>

#include "audio/MixDown.h"
#include "audio/Pitch.h"
#include "content/ContentDefinition.h"
#include "mainwindow/LoopPoints.h"
#include "mainwindow/PlaybackControls.h"
#include "mainwindow/ProgramEnvironment.h"
#include "tests/mainwindow/TransportHostFake.h"
#include "tests/song/TransportTestSupport.h"

namespace {

// Runs the controls against a fake host and a recording port. The controls work on global
// settings, so everything a test may change is set back before and after it.
class PlaybackControlsTest : public TransportTest {
protected:
  void SetUp() override {
    TransportTest::SetUp();
    OpenRecordingPort();
    FixtureParts();  // parts 1, 2, 3 on channels 1, 2, 10
    for (int p = 1; p <= 3; ++p) TrackSettings.PartTranspose[p] = 0;
    // Part 2 carries its own transposition, so tests can see that a shift is added to it and does
    // not replace it.
    TrackSettings.PartTranspose[2] = -12;
    PlayMediaType = 2;
    PlaybackRatio = 1.0;
    PitchOctaves = PitchSemitones = 0;
    PitchCents = 0;
    SemitoneShift = 0;
    Solo = SoloState{};
    ClearSoloAudioLevels();
    // Drops whatever the setup sent, so a test sees only its own messages.
    rec_->Clear();
  }
  void TearDown() override {
    Solo = SoloState{};
    ClearSoloAudioLevels();
    // Removes the bars that the reset test makes, which would otherwise reach later tests.
    ResetBarArrayState();
    TransportTest::TearDown();
  }
  // (channel, value) of every controller 7 sent.
  std::vector<std::pair<int, int>> VolumesSent() const {
    // A control change has 0xB in the high half of its status byte and the channel, counted from
    // 0, in the low half: 0xB9 with controller 7 is channel 10.
    std::vector<std::pair<int, int>> v;
    for (const Sent& m : Log())
      if (m.bytes.size() == 3 && (m.bytes[0] & 0xF0) == 0xB0 && m.bytes[1] == 7) v.emplace_back((m.bytes[0] & 15) + 1, m.bytes[2]);
    return v;
  }
  // Moves the clock on so that pending output reaches the port; the solo tests do this before
  // reading VolumesSent.
  void Pump() { RunUntil(Now() + 20'000); }
  FakeTransportHost host;
};

// Two separate limits apply. The typed number must be from 8 to 500 or it is refused, while the
// ratio is held between 0.5 and 2: 300 / 120 = 2.5 becomes 2.0 and 40 / 120 becomes 0.5. Spaces
// around the number are accepted, but signs, exponents and trailing letters are not.
TEST(TempoBox, TypedValueGivesAClampedRatioOrNothing) {
  struct Case { const char* text; int32_t tempo; double ratio; } accepted[] = {
      {"300", 120, 2.0}, {"40", 120, 0.5}, {"100", 120, 100.0 / 120}, {" 120 ", 120, 1.0}, {"8", 10, 0.8}, {"500", 400, 1.25}};
  for (const Case& c : accepted) {
    SCOPED_TRACE(c.text);
    std::optional<double> r = TempoRatioFromText(c.text, c.tempo);
    ASSERT_TRUE(r.has_value());
    EXPECT_DOUBLE_EQ(*r, c.ratio);
  }
  for (const char* bad : {"abc", "1000", "7", "501", "", "12x", "-120", "1e2"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(TempoRatioFromText(bad, 120).has_value());
  }
  EXPECT_EQ(TempoMenuStep(120, true), 125);
  EXPECT_EQ(TempoMenuStep(13, false), 8);
  // Steps are 5 wide, and one that would leave the range, 12 to 7 or 496 to 501, is refused and
  // not shortened.
  EXPECT_FALSE(TempoMenuStep(12, false).has_value());
  EXPECT_FALSE(TempoMenuStep(496, true).has_value());
  EXPECT_EQ(ShownTempo(120, 2.0), 240);
  EXPECT_EQ(ShownTempo(120, 0.5), 60);
  EXPECT_EQ(ShownTempo(125, 0.5), 62);  // 62.5 to even
}

TEST_F(PlaybackControlsTest, TempoTypedOnA120BpmSongShows240AndMovesTheParts) {
  host.playing = true;
  ASSERT_TRUE(CommitTempoText(host, "300", 120));
  EXPECT_EQ(ShownTempo(120, PlaybackRatio), 240);
  // A doubled ratio is one octave, 12 * log2(2) = 12 semitones, with no cents left over.
  EXPECT_EQ(PitchSemitones, 12);
  EXPECT_EQ(PitchCents, 0);
  EXPECT_EQ(SemitoneShift, 12);
  EXPECT_EQ(TrackVars->TrackTranspose[1], 12);
  EXPECT_EQ(TrackVars->TrackTranspose[2], 0);  // its own -12 + 12
  EXPECT_EQ(TrackVars->TrackTranspose[3], 0) << "the drum part is not transposed";
  // A playing song is stopped before the change and started again after it.
  EXPECT_EQ(host.calls, (std::vector<std::string>{"stop", "refresh", "play 01"}));
  // Refused texts leave everything, and do not stop the song.
  host.calls.clear();
  for (const char* bad : {"abc", "1000"}) EXPECT_FALSE(CommitTempoText(host, bad, 120));
  EXPECT_DOUBLE_EQ(PlaybackRatio, 2.0);
  EXPECT_TRUE(host.calls.empty());
}

TEST_F(PlaybackControlsTest, TempoWithMidiAloneChangesOnlyTheRatio) {
  // With this media type the pitch stays apart from the tempo, so the 2 semitones set below must
  // survive the change.
  PlayMediaType = 1;
  PitchSemitones = 2;  // a transposition the key box shows
  PitchCents = 0;
  ASSERT_TRUE(CommitTempoText(host, "90", 120));
  EXPECT_DOUBLE_EQ(PlaybackRatio, 0.75);
  EXPECT_EQ(PitchSemitones, 2);
  EXPECT_EQ(PitchCents, 0);
  EXPECT_EQ(SemitoneShift, 0);
  EXPECT_EQ(TrackVars->TrackTranspose[1], 0);
}

TEST(Transposition, SpinWrapsMenuStopsAndKeyNamesFollow) {
  // At either end the spin button wraps to the other, 12 up giving -12, while the menu stays where
  // it is.
  struct Step { int from; bool up; int spin, menu; } steps[] = {
      {12, true, -12, 12}, {-12, false, 12, -12}, {0, true, 1, 1}, {5, false, 4, 4}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.from);
    EXPECT_EQ(TransposeSpinStep(s.from, s.up), s.spin);
    EXPECT_EQ(TransposeMenuStep(s.from, s.up), s.menu);
  }
  // Key 1 is C, so 2 up gives D, and 4 down from key 4 passes below C to B. Key 0 has no name, and
  // the number itself is shown.
  struct Name { int semitones, key; const char* text; } names[] = {
      {2, 1, "D"}, {0, 1, "C"}, {-4, 4, "B"}, {3, 27, "Cm"}, {1, 32, "Gm"}, {12, 13, "Db"}, {-3, 0, "-3"}, {5, 0, "5"}};
  for (const Name& n : names) {
    SCOPED_TRACE(n.text);
    EXPECT_EQ(TranspositionText(n.semitones, n.key), n.text);
  }
}

TEST_F(PlaybackControlsTest, TranspositionIsAppliedBeforeTheRestart) {
  // Notes the transposition of part 1 at the moment of each call and then forwards to the fake.
  // The start value 99 matches no expected result, so a call that never comes fails the test.
  struct Seen : FakeTransportHost {
    int stopTranspose = 99, playTranspose = 99;
    void StopCurrentSong() override {
      stopTranspose = TrackVars->TrackTranspose[1];
      FakeTransportHost::StopCurrentSong();
    }
    void PlayCurrentSong(bool p, bool r) override {
      playTranspose = TrackVars->TrackTranspose[1];
      FakeTransportHost::PlayCurrentSong(p, r);
    }
  } seen;
  seen.playing = true;
  CommitTransposition(seen, 3);
  EXPECT_EQ(seen.stopTranspose, 0) << "notes end at the pitch they began";
  EXPECT_EQ(seen.playTranspose, 3);
  EXPECT_EQ(SemitoneShift, 3);
  EXPECT_EQ(PitchSemitones, 3);
  // Each semitone is a twelfth of an octave, so 3 give 2^(3/12), about 1.19.
  EXPECT_NEAR(PlaybackRatio, std::exp2(3 / 12.0), 1e-12);
  EXPECT_EQ(TrackVars->TrackTranspose[3], 0);
}

TEST_F(PlaybackControlsTest, SoloBelowFullStrengthSendsScaledVolumesAndReleaseRestoresTheSavedOnes) {
  // With this setting at 0 the effective strength is SoloStrength; at 1 it is 100.
  UserSettings.MuteOtherTracksDuringSolo = 0;
  UserSettings.SoloStrength = 70;
  // The other parts take their level from the soloed part and not from their own volume. At
  // strength 70 they get 30 percent of it: in the last row 120 * 0.3 = 36 for both, although they
  // were saved at 90 and 60.
  struct Case { int track; std::array<int, 3> saved; std::vector<std::pair<int, int>> solo; } cases[] = {
      {1, {100, 100, 100}, {{1, 100}, {2, 30}, {10, 30}}},
      {2, {100, 80, 127}, {{1, 30}, {2, 100}, {10, 30}}},  // the soloed part is raised to 100
      {3, {90, 60, 120}, {{1, 36}, {2, 36}, {10, 120}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("solo part " + std::to_string(c.track));
    for (int p = 1; p <= 3; ++p) TrackSettings.PartVolume[p] = uint8_t(c.saved[size_t(p - 1)]);
    rec_->Clear();
    Solo.Solo(c.track, EffectiveSoloStrength());
    Pump();
    EXPECT_EQ(VolumesSent(), c.solo);
    EXPECT_EQ(Switches->SoloSwitch, 0);
    // Release reads the saved volumes back, so a solo must leave them as they were.
    for (int p = 1; p <= 3; ++p) EXPECT_EQ(TrackSettings.PartVolume[p], c.saved[size_t(p - 1)]) << "saved volume overwritten";
    rec_->Clear();
    Solo.Release();
    Pump();
    EXPECT_EQ(VolumesSent(), (std::vector<std::pair<int, int>>{{1, c.saved[0]}, {2, c.saved[1]}, {10, c.saved[2]}}));
  }
}

TEST_F(PlaybackControlsTest, SoloThenFullStrengthThenReleaseRestoresEveryLevel) {
  UserSettings.MuteOtherTracksDuringSolo = 0;
  UserSettings.SoloStrength = 70;
  TrackSettings.PartVolume[2] = 90;
  // Entry 0 is not a track; the four audio tracks are 1 to 4.
  AudioTrackLevels.Volume = {0, 100, 50, 90, 40};
  Solo.Solo(2, EffectiveSoloStrength());
  // Track 2 is raised to 80, and the others get 80 * 0.3 = 24.
  EXPECT_EQ(Solo.AudioLevels(), (std::array<uint8_t, 5>{0, 24, 80, 24, 24}));  // 50 < 60 becomes 80
  // The audio mix-down plays the solo's levels, not the saved ones.
  AudioTrackLevels.Pan = {0, 64, 64, 64, 64};
  const TrackGains soloed = AudioTrackGains(4);
  for (int j = 1; j <= 4; ++j) EXPECT_DOUBLE_EQ(soloed[size_t(j)].left, GainOf(Solo.AudioLevels()[size_t(j)], 64).left) << j;
  // The strength changes between solo and release. Release must still send the volumes, although a
  // solo begun at full strength would have sent none.
  UserSettings.MuteOtherTracksDuringSolo = 1;  // "Full Solo Strength" while soloed
  ASSERT_EQ(EffectiveSoloStrength(), 100);
  Pump();
  rec_->Clear();
  Solo.Release();
  Pump();
  EXPECT_EQ(VolumesSent(), (std::vector<std::pair<int, int>>{{1, 100}, {2, 90}, {10, 100}}));
  EXPECT_EQ(Solo.AudioLevels(), (std::array<uint8_t, 5>{0, 100, 50, 90, 40}));
  EXPECT_EQ(AudioTrackLevels.Volume, (std::array<uint8_t, 5>{0, 100, 50, 90, 40}));
  EXPECT_EQ(Solo.SoloedTrack(), 0);
  const TrackGains released = AudioTrackGains(4);
  for (int j = 1; j <= 4; ++j) EXPECT_DOUBLE_EQ(released[size_t(j)].left, GainOf(AudioTrackLevels.Volume[size_t(j)], 64).left) << j;
}

TEST_F(PlaybackControlsTest, FullStrengthSoloOnlySetsTheSwitch) {
  UserSettings.MuteOtherTracksDuringSolo = 1;
  Solo.Solo(1, EffectiveSoloStrength());
  Pump();
  EXPECT_EQ(Switches->SoloSwitch, 1);
  // At full strength the switch alone silences the other parts, so no volume is sent.
  EXPECT_TRUE(VolumesSent().empty());
  Solo.Release();
  EXPECT_EQ(Switches->SoloSwitch, 0);
  // A part beyond the audio tracks: audio levels stay.
  UserSettings.MuteOtherTracksDuringSolo = 0;
  UserSettings.SoloStrength = 50;
  AudioTrackLevels.Volume = {0, 100, 100, 100, 100};
  // There are four audio tracks, so soloing part 7 changes the part levels only: part 1 drops to
  // 100 * 0.5 = 50.
  TrackSettings.PartVolume[7] = 100;
  Solo.Solo(7, EffectiveSoloStrength());
  EXPECT_EQ(Solo.AudioLevels(), (std::array<uint8_t, 5>{0, 100, 100, 100, 100}));
  EXPECT_EQ(Solo.PartLevels()[1], 50);
}

TEST_F(PlaybackControlsTest, SoloMovesWithTheTrackBox) {
  UserSettings.MuteOtherTracksDuringSolo = 0;
  UserSettings.SoloStrength = 70;
  Solo.Solo(1, 70);
  Pump();
  rec_->Clear();
  Solo.MoveTo(2, 70);
  Pump();
  std::vector<std::pair<int, int>> sent = VolumesSent();
  // The first part's saved levels back, then the new solo.
  EXPECT_EQ(sent, (std::vector<std::pair<int, int>>{{1, 100}, {2, 100}, {10, 100}, {1, 30}, {2, 100}, {10, 30}}));
  EXPECT_EQ(Solo.SoloedTrack(), 2);
}

TEST_F(PlaybackControlsTest, ResetTemporarySettingsUndoesPitchAndLoop) {
  MakeBars(4, 8);
  PlaybackRatio = 2.0;
  // Derives the pitch from the ratio of 2, one octave, to match the shift of 12 applied to the
  // parts below.
  PitchSettingFromRatio();
  SemitoneShift = 12;
  ApplyPartTranspositions(12);
  host.loopDown = true;
  LoopEnabled = 1;
  uint8_t temporary = 1;
  // The flag goes in by reference and is cleared by the reset.
  ResetTemporarySettings(host, temporary);
  EXPECT_EQ(temporary, 0);
  EXPECT_DOUBLE_EQ(PlaybackRatio, 1.0);
  EXPECT_EQ(PitchSemitones, 0);
  EXPECT_EQ(SemitoneShift, 0);
  EXPECT_EQ(TrackVars->TrackTranspose[1], 0);
  EXPECT_FALSE(host.loopDown);
  EXPECT_EQ(LoopEnabled, 0);
  EXPECT_EQ(host.Count("loop"), 1);
  // The whole reset runs without a message to the user.
  EXPECT_TRUE(boxes_.boxes().empty());
}

}  // namespace

namespace {

TEST(MediaTypeKeys, F4AndShiftF4Cycle) {
  // F4 leads to 3 from anywhere else and from 3 to 1, so it never reaches 0 or 2. Shift+F4 goes
  // round all four in order.
  struct Case { int from, f4, shiftF4; } cases[] = {{0, 3, 1}, {1, 3, 2}, {2, 3, 3}, {3, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    EXPECT_EQ(ToggleAudioMidiIndex(c.from), c.f4);
    EXPECT_EQ(TogglePlaybackModeIndex(c.from), c.shiftF4);
  }
}

TEST_F(PlaybackControlsTest, HalfSpeedIsAnOctaveDownAndBack) {
  host.playing = true;
  PitchSemitones = 2;
  SetHalfSpeed(host, true);
  // The octave is added to the transposition already set: 2 - 12 = -10 semitones.
  EXPECT_NEAR(PlaybackRatio, std::exp2(-10 / 12.0), 1e-12);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"stop", "refresh", "play 01"}));
  // Cleared by hand, because half speed builds on the current transposition; from 0 it gives
  // exactly 0.5.
  PitchSemitones = 0;
  SetHalfSpeed(host, true);
  EXPECT_DOUBLE_EQ(PlaybackRatio, 0.5);
  EXPECT_EQ(ShownTempo(120, PlaybackRatio), 60);
  SetHalfSpeed(host, false);
  EXPECT_DOUBLE_EQ(PlaybackRatio, 1.0);
}

}  // namespace

namespace {

TEST_F(PlaybackControlsTest, MuteEndsASoloAndFollowsTheButton) {
  // Full strength makes the solo visible in SoloSwitch, which the checks below read.
  UserSettings.MuteOtherTracksDuringSolo = 1;
  host.playing = true;
  SoloButtonClick(host, 2, true, false);
  EXPECT_EQ(Switches->SoloSwitch, 1);
  EXPECT_EQ(Solo.SoloedTrack(), 2);
  MuteButtonClick(host, 2, true, false);
  EXPECT_EQ(Switches->SoloSwitch, 0) << "muting ends the solo";
  EXPECT_EQ(Solo.SoloedTrack(), 0);
  // Mode 1 is a muted part and mode 2 a playing one; the saved PartMute changes along with it.
  EXPECT_EQ(TrackVars->TrackMode[2], 1);
  EXPECT_EQ(TrackSettings.PartMute[2], 1);
  // The solo click and the mute click each restarted the playing song once.
  EXPECT_EQ(host.Count("play 01"), 2);
  MuteButtonClick(host, 2, false, false);
  EXPECT_EQ(TrackVars->TrackMode[2], 2);
  EXPECT_EQ(TrackSettings.PartMute[2], 0);
  EXPECT_TRUE(boxes_.boxes().empty());
  // Media that cannot be muted or soloed: the message, and the button still works.
  MuteButtonClick(host, 1, true, true);
  SoloButtonClick(host, 1, true, true);
  ASSERT_EQ(boxes_.boxes().size(), 2u);
  EXPECT_EQ(boxes_.boxes()[0].text, LoadStringById(kStrCannotMuteMedia));
  EXPECT_EQ(boxes_.boxes()[1].text, LoadStringById(kStrSoloNotForMedia));
  EXPECT_EQ(TrackVars->TrackMode[1], 2) << "soloing a muted part plays it";
  EXPECT_EQ(TrackSettings.PartMute[1], 0);
}

}  // namespace
