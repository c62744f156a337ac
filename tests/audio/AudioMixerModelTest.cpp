// The mixer's solo, mute, pan and volume rules and its opening position.
#include <gtest/gtest.h>

#include "audio/AudioMixerModel.h"

namespace {
using Levels = std::array<uint8_t, kMixerTracks + 1>;

// Entry 0 belongs to no track; tracks 1 to 4 take the given volumes and start at pan 64.
// Everything else keeps its default.
MixerState Mixer(Levels volume) {
  MixerState m;
  m.volume = volume;
  m.pan = {0, 64, 64, 64, 64};
  return m;
}

TEST(AudioMixerModel, PartialSoloRaisesAQuietTrackLowersTheOthersAndReleaseGivesThemItsVolume) {
  MixerState m = Mixer({0, 100, 50, 90, 127});
  MixerSolo(m, 2, true, 70);
  // Track 2 is raised from 50 to 80, and the others get 30 % of that, 24, whatever their own
  // levels were.
  EXPECT_EQ(m.volume, (Levels{0, 24, 80, 24, 24}));
  EXPECT_EQ(m.soloedTrack, 2);
  EXPECT_EQ(m.currentTrack, 2);
  EXPECT_FALSE(m.soloSwitch);
  MixerSolo(m, 2, false, 70);
  // A plain release does not bring back 100, 90 and 127: every track ends at the soloed track's
  // 80.
  EXPECT_EQ(m.volume, (Levels{0, 80, 80, 80, 80}));
  EXPECT_EQ(m.soloedTrack, 0);
}

TEST(AudioMixerModel, SoloLoweringRoundsHalvesToEvenAndKeepsALoudTrack) {
  struct Case { int strength, volume, others; };
  // 75 % of 90 leaves 22.5 -> 22; 50 % of 61 leaves 30.5 -> 30; 0 % keeps it.
  for (Case c : {Case{75, 90, 22}, Case{50, 61, 30}, Case{0, 70, 70}, Case{10, 127, 114}}) {
    SCOPED_TRACE(c.strength);
    // The other tracks start at 1, 2 and 3, so the expected level can only come from the soloed
    // track's volume. At strength 10, 127 leaves 114.3 -> 114.
    MixerState m = Mixer({0, 1, 2, uint8_t(c.volume), 3});
    MixerSolo(m, 3, true, c.strength);
    EXPECT_EQ(m.volume[3], c.volume);
    for (int t : {1, 2, 4}) EXPECT_EQ(m.volume[t], c.others);
  }
}

TEST(AudioMixerModel, FullStrengthSoloSetsTheSwitchAndLeavesVolumes) {
  MixerState m = Mixer({0, 10, 20, 30, 40});
  m.muted[4] = true;
  // Strength 100 works through the switch instead of the volumes, so the release below has no
  // level to undo.
  MixerSolo(m, 4, true, 100);
  EXPECT_TRUE(m.soloSwitch);
  EXPECT_FALSE(m.muted[4]) << "a soloed track plays";
  EXPECT_EQ(m.volume, (Levels{0, 10, 20, 30, 40}));
  MixerSolo(m, 4, false, 100);
  EXPECT_FALSE(m.soloSwitch);
  EXPECT_EQ(m.volume, (Levels{0, 10, 20, 30, 40}));
}

TEST(AudioMixerModel, ReleasingMovesTheCurrentTrackOnlyForTracksTwoAndThree) {
  for (int n = 1; n <= 4; ++n) {
    SCOPED_TRACE(n);
    MixerState m = Mixer({0, 90, 90, 90, 90});
    MixerSolo(m, n, true, 100);
    // Always a track other than n, so a release that moves the current track shows: n = 2 goes
    // from 1 back to 2, n = 4 stays at 1.
    m.currentTrack = n == 1 ? 4 : 1;  // the user picked another track meanwhile
    int before = m.currentTrack;
    MixerSolo(m, n, false, 100);
    EXPECT_EQ(m.currentTrack, (n == 2 || n == 3) ? n : before);
  }
}

TEST(AudioMixerModel, MutingASoloedTrackReleasesItsSoloFirst) {
  MixerState m = Mixer({0, 100, 50, 90, 127});
  MixerSolo(m, 2, true, 70);
  MixerMute(m, 2, true);
  EXPECT_TRUE(m.muted[2]);
  EXPECT_EQ(m.soloedTrack, 0);
  // The same levels as after an ordinary release: all at the soloed track's 80.
  EXPECT_EQ(m.volume, (Levels{0, 80, 80, 80, 80}));

  MixerSolo(m, 1, true, 100);
  MixerMute(m, 3, true);  // another track: the solo stays
  EXPECT_EQ(m.soloedTrack, 1);
  EXPECT_TRUE(m.soloSwitch);
  MixerMute(m, 1, true);
  EXPECT_FALSE(m.soloSwitch);
  MixerMute(m, 1, false);
  EXPECT_FALSE(m.muted[1]);
}

TEST(AudioMixerModel, PartialSoloTurnedFullAndReleasedLeavesEveryLevelAsBefore) {
  const Levels before{0, 100, 50, 90, 127};
  MixerState m = Mixer(before);
  MixerSolo(m, 2, true, 70);
  MixerSoloStrengthChanged(m, 100);
  // Track 2 is back at 50 too, not at its raised 80, so the levels from before the solo must be
  // remembered while it lasts.
  EXPECT_EQ(m.volume, before);
  EXPECT_TRUE(m.soloSwitch);
  EXPECT_EQ(m.soloedTrack, 2);
  MixerSolo(m, 2, false, 100);
  EXPECT_EQ(m.volume, before);
  EXPECT_FALSE(m.soloSwitch);

  // And back: a full solo made partial lowers the others from the start levels.
  MixerSolo(m, 2, true, 100);
  MixerSoloStrengthChanged(m, 70);
  EXPECT_FALSE(m.soloSwitch);
  EXPECT_EQ(m.volume, (Levels{0, 24, 80, 24, 24}));
  // Released while the setting already says otherwise: undone as it was made.
  MixerSolo(m, 2, false, 100);
  EXPECT_EQ(m.volume, (Levels{0, 80, 80, 80, 80}));
  EXPECT_FALSE(m.soloSwitch);
}

TEST(AudioMixerModel, PanAndVolumeButtons) {
  MixerState m = Mixer({0, 1, 2, 3, 4});
  MixerStereo(m);
  // One fixed pan for each track, independent of the pan it had.
  EXPECT_EQ(m.pan, (Levels{0, 43, 83, 103, 23}));
  MixerMono(m);
  // Mono sets 63, not the 64 that Mixer starts with, so pans left untouched would fail.
  EXPECT_EQ(m.pan, (Levels{0, 63, 63, 63, 63}));
  MixerAllVolumes(m, 90);
  EXPECT_EQ(m.volume, (Levels{0, 90, 90, 90, 90}));
  MixerAllVolumes(m, 40);
  EXPECT_EQ(m.volume, (Levels{0, 40, 40, 40, 40}));
}

TEST(AudioMixerModel, OpeningPosition) {
  struct Case { int x, y; WindowPos want; };
  // On a 1280 x 1024 screen x is held to 1..1260 and y to 81..1004, each axis by itself: {1270,
  // -1000} becomes {1260, 81}. The last case lies exactly on the upper limits and stays.
  for (Case c : {Case{-1000, -1000, {1, 81}}, Case{300, 200, {300, 200}}, Case{5000, 4000, {1260, 1004}},
                 Case{1270, -1000, {1260, 81}}, Case{1260, 1004, {1260, 1004}}}) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    EXPECT_EQ(MixerWindowPosition(c.x, c.y, 1280, 1024), c.want);
  }
}

TEST(AudioMixerModel, EffectiveStrength) {
  // With the switch argument on, the setting of 40 is overridden by 100; otherwise it passes
  // through.
  EXPECT_EQ(EffectiveSoloStrength(true, 40), 100);
  EXPECT_EQ(EffectiveSoloStrength(false, 40), 40);
}
}  // namespace
