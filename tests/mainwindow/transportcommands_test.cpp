// Transport and position commands: the moves' targets and clamps, the section
// box, the scroll bar's state machine and its jump, the loop button without a
// bar array, and the commands over the engine on the virtual clock with the
// recording port.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <chrono>

#include "audio/AudioTime.h"
#include "audio/SongWave.h"
#include "audio/WaveOutput.h"
#include "platform/audio/AlsaPcmDevice.h"
#include "platform/audio/AudioOutput.h"
#include "platform/audio/VirtualAudioDevice.h"
#include "platform/audio/WaveOutDevice.h"
#include "tests/support/SoxFixtures.h"
#include "tests/support/StallPcm.h"
#include "mainwindow/LoopPoints.h"
#include "mainwindow/PlaybackControls.h"
#include "tests/mainwindow/TransportHostFake.h"
#include "tests/song/TransportTestSupport.h"

namespace {

// Two seconds at 44100 Hz, which is one 4/4 bar at 120 bpm, or 1920 ticks at 480 a quarter note.
constexpr int64_t kBarSamples = 88200;
// Bars count from 1, so bar 1 starts at sample 0 and bar 5 at 352800.
int64_t BarStart(int bar) { return (bar - 1) * kBarSamples; }

// The 16-bit samples of a wave file of the folder (empty when it cannot be read).
std::vector<int16_t> WaveSamples(SoxFolder& dir, const std::string& name) {
  const std::vector<uint8_t> file = dir.Bytes(name);
  TWaveFileInfo info;
  std::string error;
  if (!ReadWaveFileInfo(dir.Path(name), &info, &error)) return {};
  // The data size is in bytes and a sample takes two. Left and right samples alternate, so a
  // stereo second is 88200 entries.
  std::vector<int16_t> samples(size_t(info.dataSize / 2));
  std::memcpy(samples.data(), file.data() + info.dataOffset, samples.size() * 2);
  return samples;
}

class TransportCommandsTest : public TransportTest {
protected:
  void SetUp() override {
    TransportTest::SetUp();
    // Twenty bars in pages of eight, with sections starting at bars 1, 5 and 12. The targets
    // expected in the tests below follow from these numbers.
    MakeBars(20, 8, {1, 5, 12});
    Loop = LoopState{};
  }
  void TearDown() override {
    ResetBarArrayState();
    TransportTest::TearDown();
  }
  FakeTransportHost host;
};

// Four seconds are tempo / 60 * 4 quarter notes of 480 ticks, or tempo * 32: 3840 ticks at 120 bpm
// and 1920 at 60, so 10000 goes back to 8080. The result is held between 0 and the end, which is
// why 36000 + 3840 stops at 38400.
TEST(TimeMove, StepsFourSecondsAtTheTempoAndClamps) {
  struct Case { int32_t from, tempo, end; bool forward; int32_t to; } cases[] = {
      {0, 120, 100000, true, 3840}, {1000, 120, 100000, false, 0}, {36000, 120, 38400, true, 38400},
      {10000, 60, 100000, false, 8080}, {0, 500, 100000, true, 16000}, {5, 8, 0, true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " at " + std::to_string(c.tempo) + " bpm");
    EXPECT_EQ(TimeMoveTarget(c.from, c.tempo, c.end, c.forward), c.to);
  }
}

TEST_F(TransportCommandsTest, BarAndPageMovesStopAtTheEdges) {
  struct Case { const char* name; int64_t position; bool forward; int bar; } bars[] = {
      {"last bar forward", BarStart(20) + 5, true, 20}, {"first bar back", 10, false, 1},
      {"bar 7 forward", BarStart(7) + 400, true, 8},    {"bar 7 back", BarStart(7), false, 6}};
  // A position exactly on the start of bar 7 belongs to bar 7, so back gives 6. At the edges the
  // answer is the edge bar itself, not 0.
  for (const Case& c : bars) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(BarMoveTarget(c.position, c.forward), c.bar);
  }
  // Pages of 8 bars: 1-8, 9-16, 17-20.
  struct Page { int bar; bool down; int target; } pages[] = {
      {3, true, 9}, {12, true, 17}, {18, true, 0}, {20, true, 0}, {10, false, 1}, {2, false, 1}, {0, true, 0}};
  // Down on the last page gives 0, meaning no target, while up on the first page gives bar 1. Any
  // bar of a page leads to the first bar of its neighbour: 12 down gives 17.
  for (const Page& p : pages) {
    SCOPED_TRACE("page move from bar " + std::to_string(p.bar));
    EXPECT_EQ(PageMoveTarget(p.bar, p.down), p.target);
  }
  // Without bars both moves answer 0, which is no bar number.
  ResetBarArrayState();
  EXPECT_EQ(BarMoveTarget(0, true), 0);
  EXPECT_EQ(PageMoveTarget(1, true), 0);
}

TEST_F(TransportCommandsTest, BarMoveBeforeTheFirstBarIsInBarOne) {
  MakeBars(20, 8, {}, 30000);  // bar 1 starts after the audio's start
  // Position 0 lies before every bar but is treated as bar 1, so forward gives 2 and back stays at
  // 1.
  EXPECT_EQ(BarMoveTarget(0, true), 2);
  EXPECT_EQ(BarMoveTarget(0, false), 1);
}

TEST_F(TransportCommandsTest, SectionBoxFollowsThePosition) {
  struct Case { int64_t position; int cursorBefore, boxBefore; bool changed; int cursor, box; } cases[] = {
      {BarStart(6), 2, 1, false, 2, 1},   // the box is right
      {BarStart(12), 2, 1, true, 3, 2},   // into the last section
      {BarStart(3), 3, 2, true, 1, 0},    // back to the first
      {BarStart(20), 3, 2, false, 3, 2},  // inside the last section
      {BarStart(5), 0, 0, true, 2, 1},    // a stale cursor
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("position " + std::to_string(c.position));
    // Both are passed by reference and updated, so each case works on its own copies. The cursor
    // counts sections from 1 and the box counts rows from 0: bar 12 gives cursor 3 and row 2.
    int cursor = c.cursorBefore, box = c.boxBefore;
    EXPECT_EQ(SelectSectionFromPosition(c.position, cursor, box), c.changed);
    EXPECT_EQ(cursor, c.cursor);
    EXPECT_EQ(box, c.box);
  }
  // With no sections the call must report no change and leave the caller's cursor as it was.
  SectionCount = 0;
  int cursor = 2, box = 1;
  EXPECT_FALSE(SelectSectionFromPosition(BarStart(12), cursor, box));
  EXPECT_EQ(cursor, 2);
}

TEST(VideoStep, OneSecondWithinTheSongAndInPlayerUnits) {
  struct Case { int32_t ms; bool forward; int32_t length, to; } cases[] = {
      {5000, true, 60000, 6000}, {500, false, 60000, 0}, {59500, true, 60000, 60000}, {3000, false, 60000, 2000}};
  // A step is 1000 ms, held between 0 and the length: 500 back gives 0, and 59500 forward gives
  // 60000.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ms);
    EXPECT_EQ(VideoStepMs(c.ms, c.forward, c.length), c.to);
  }
  // The second argument is the player's units per second: 1500 ms * 10,000,000 / 1000 is
  // 15,000,000. Halves round to the even neighbour, so 0.5 becomes 0 and 1.5 becomes 2.
  EXPECT_EQ(MediaPositionFromMs(1500, 10'000'000), 15'000'000);  // 100 ns units
  EXPECT_EQ(MediaPositionFromMs(1500, 1000), 1500);
  EXPECT_EQ(MediaPositionFromMs(5, 100), 0);   // 0.5 to even
  EXPECT_EQ(MediaPositionFromMs(15, 100), 2);  // 1.5 to even
}

TEST(SectionAnchor, ContentsPageScrollsToTheSectionNumber) {
  struct Case { const char* shown; const char* contents; int section; const char* page; } cases[] = {
      {"/data/kd001toc.htm", "KD001TOC.HTM", 3, "KD001TOC.HTM#3"},
      {"C:\\data\\KD001TOC.HTM", "kd001toc.htm", 12, "KD001TOC.HTM#12"},
      {"/d/ABCDEFGHIJKLMNOPQRST.HTM", "abcdefghijklmnopqrst.htm", 2, "ABCDEFGHIJKLMNOPQRST#2"},  // the anchor stays
      {"/data/OTHER.HTM", "KD001TOC.HTM", 1, nullptr},
      {"/data/KD001TOC.HTM", "", 1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    // Folder and letter case do not count in the comparison, and the page comes back in upper
    // case. The overlong name loses its extension so that "#2" still fits. Another page, or
    // content without a contents page, gives no value.
    std::optional<std::string> page = SectionAnchorPage(c.shown, c.contents, c.section);
    if (!c.page) {
      EXPECT_FALSE(page.has_value());
    } else {
      ASSERT_TRUE(page.has_value());
      EXPECT_EQ(*page, c.page);
    }
  }
}

TEST_F(TransportCommandsTest, ScrollLineMovesJumpAtOnceAndRestartOnlyWhenScrollingEnds) {
  // Scroll stops a playing song and asks the host for a sync; the test then calls SyncPosition
  // itself, as the handler of that request would.
  PageScrollState scroll;
  host.playing = true;
  EXPECT_EQ(scroll.Scroll(host, kScrollLineDown, 4), 5);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"stop", "sync"}));
  EXPECT_TRUE(scroll.RestartPending());
  scroll.SyncPosition(host);
  EXPECT_EQ(TimeVars->PlayPosition, SamplePositionToTick(BarStart(5), false));
  EXPECT_EQ(host.Count("play 01"), 0) << "no restart while the user still scrolls";
  // The song was stopped by the first line move, so this one asks for a sync but must not stop it
  // again.
  EXPECT_EQ(scroll.Scroll(host, kScrollLineDown, 5), 6);
  scroll.SyncPosition(host);
  // The key or mouse release ends the scroll: the jump restarts playback once.
  scroll.Release(host, 6);
  EXPECT_FALSE(scroll.InProgress());
  // Only now, with the scroll over, may the sync start playback from bar 6.
  scroll.SyncPosition(host);
  EXPECT_EQ(host.Count("play 01"), 1);
  EXPECT_EQ(host.Count("stop"), 1);
  EXPECT_FALSE(scroll.RestartPending());
  EXPECT_EQ(TimeVars->PlayPosition, SamplePositionToTick(BarStart(6), false));
  // The three syncs are two line moves and one release; a second release must not add a fourth.
  scroll.Release(host, 6);
  EXPECT_EQ(host.Count("sync"), 3) << "a release after the end is no new scroll";
}

TEST_F(TransportCommandsTest, ThumbDragMovesNothingUntilRelease) {
  PageScrollState scroll;
  host.playing = true;
  TimeVars->PlayPosition = 100;
  // Tracking returns the bar under the thumb for display but asks for no sync, so the position
  // stays at 100 through the whole drag.
  for (int bar : {8, 10, 12}) EXPECT_EQ(scroll.Scroll(host, kScrollThumbTrack, bar), bar);
  EXPECT_EQ(host.Count("sync"), 0);
  EXPECT_EQ(TimeVars->PlayPosition, 100);
  scroll.Release(host, 12);
  scroll.SyncPosition(host);
  EXPECT_EQ(TimeVars->PlayPosition, SamplePositionToTick(BarStart(12), false));
  EXPECT_EQ(host.Count("play 01"), 1);
}

TEST_F(TransportCommandsTest, ScrollPageDownOnTheLastPageStays) {
  PageScrollState scroll;
  // PageMoveTarget gives 0 for bar 18 because no page follows, and the scroll bar then keeps its
  // bar.
  EXPECT_EQ(scroll.Scroll(host, kScrollPageDown, 18), 18);
  EXPECT_EQ(scroll.Scroll(host, kScrollPageDown, 3), 9);
  EXPECT_EQ(scroll.Scroll(host, kScrollPageUp, 3), 1);
  // Without bars the scroll bar falls back to bar 1, and no jump may be left pending.
  ResetBarArrayState();
  EXPECT_EQ(scroll.Scroll(host, kScrollPageDown, 3), 1);
  EXPECT_EQ(scroll.PendingJump(), 0);
}

TEST_F(TransportCommandsTest, SyncPositionWithNoJumpPendingDoesNothing) {
  PageScrollState scroll;
  TimeVars->PlayPosition = 500;
  scroll.SyncPosition(host);
  EXPECT_EQ(TimeVars->PlayPosition, 500);
  // A jump posted, then the song started and stopped before the post is handled.
  scroll.Scroll(host, kScrollLineDown, 4);
  host.playing = true;
  // A sync that finds the song playing throws the jump away. The one after it, with the song
  // stopped again, must therefore find nothing and leave 500 in place; a jump that survived would
  // move to bar 5.
  scroll.SyncPosition(host);
  host.playing = false;
  scroll.SyncPosition(host);
  EXPECT_EQ(TimeVars->PlayPosition, 500);
  EXPECT_EQ(host.Count("refresh"), 0);
}

TEST_F(TransportCommandsTest, LoopWithoutBarArrayShowsItsMessageOnceAndStopShowsNothing) {
  ResetBarArrayState();
  TransportCommands commands{host};
  host.loopDown = true;
  // The button is already down when the click is handled, so a refusal has to raise it again as
  // well as show the message.
  commands.LoopButtonClick();
  ASSERT_EQ(boxes_.boxes().size(), 1u);
  EXPECT_EQ(boxes_.boxes()[0].text, LoadStringById(kStrNoBarArrayLoop));
  EXPECT_FALSE(host.loopDown);
  EXPECT_EQ(LoopEnabled, 0);
  // The stop runs the reset it is handed, which also ends looping. That path must not go through
  // the message of the loop button.
  uint8_t temporary = 1;
  commands.StopButtonClick(true, [&] { ResetTemporarySettings(host, temporary); });
  EXPECT_EQ(boxes_.boxes().size(), 1u) << "a stop shows no loop message";
  EXPECT_EQ(temporary, 0);
  bool changing = false;
  commands.LoopTypeChanged(changing);
  ASSERT_EQ(boxes_.boxes().size(), 2u);
  EXPECT_EQ(boxes_.boxes()[1].text, LoadStringById(kStrNoBarArrayLoopType));
}

TEST_F(TransportCommandsTest, LoopPointsSwitchedOnWhileStoppedOfferTheCurrentPosition) {
  TransportCommands commands{host};
  UserSettings.LoopType = kLoopPoints;
  host.loopDown = true;
  commands.LoopButtonClick();
  ASSERT_EQ(boxes_.boxes().size(), 1u);
  EXPECT_EQ(boxes_.boxes()[0].text, LoadStringById(kStrMoveLoopStart));
  // The loop start moves first, so the calls after it already work with the new start.
  EXPECT_EQ(host.calls, (std::vector<std::string>{"loop start", "loop", "refresh"}));
  EXPECT_EQ(LoopEnabled, 1);
  // No question while playing, for other types, or when switching off.
  boxes_.Clear();
  host.calls.clear();
  // Three clicks follow, each failing one condition for the question: the song plays, the type is
  // not loop points, the button is up. The last one also switches looping off.
  host.playing = true;
  commands.LoopButtonClick();
  host.playing = false;
  UserSettings.LoopType = 5;
  commands.LoopButtonClick();
  UserSettings.LoopType = kLoopPoints;
  host.loopDown = false;
  commands.LoopButtonClick();
  EXPECT_TRUE(boxes_.boxes().empty());
  EXPECT_EQ(host.Count("loop start"), 0);
  EXPECT_EQ(LoopEnabled, 0);
}

TEST_F(TransportCommandsTest, ChoosingALoopTypeSwitchesLoopingOn) {
  TransportCommands commands{host};
  // Passed by reference; it must be false again after the call, or the caller would go on
  // believing a change is under way.
  bool changing = false;
  commands.LoopTypeChanged(changing);
  EXPECT_TRUE(host.loopDown);
  EXPECT_EQ(LoopEnabled, 1);
  EXPECT_FALSE(changing);
  EXPECT_TRUE(boxes_.boxes().empty());
}

TEST_F(TransportCommandsTest, SectionChoiceWaitsWhileBusyAndPlayingAndIsLostWhenNotPlaying) {
  TransportCommands commands{host};
  host.busy = true;
  host.playing = true;
  // Sections are given as box rows from 0, so 2 is the section at bar 12. The choice is kept in
  // the pump until the host is no longer busy.
  commands.SectionChosen(2);
  EXPECT_TRUE(host.calls.empty());
  EXPECT_TRUE(host.pump.HasDeferred());
  host.busy = false;
  EXPECT_TRUE(host.pump.RunDeferred());
  EXPECT_EQ(host.playedFrom, SamplePositionToTick(BarStart(12), false));
  EXPECT_EQ(host.Count("play 11"), 1);
  // Loading while stopped: the choice is dropped.
  host.calls.clear();
  host.busy = true;
  host.playing = false;
  commands.SectionChosen(1);
  host.busy = false;
  // False means nothing was waiting: a choice made while busy and stopped is not stored at all.
  EXPECT_FALSE(host.pump.RunDeferred());
  EXPECT_TRUE(host.calls.empty());
  // Not busy: the jump runs at once and always plays.
  commands.SectionChosen(1);
  EXPECT_EQ(host.playedFrom, SamplePositionToTick(BarStart(5), false));
}

TEST_F(TransportCommandsTest, RestartRuleStopsChangesAndRestartsOnlyAPlayingSong) {
  bool sawStopped = false;
  host.playing = true;
  // The change runs between stop and refresh, so it sees a stopped song. The digits logged after
  // "play" are the two flags passed in, here true and false.
  EXPECT_TRUE(RunWithRestart(host, true, false, [&] { sawStopped = !host.playing; }));
  EXPECT_TRUE(sawStopped);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"stop", "refresh", "play 10"}));
  host.calls.clear();
  host.playing = false;
  // With nothing playing there is no stop and no restart, and the result is false, but the refresh
  // still happens.
  EXPECT_FALSE(RunWithRestart(host, true, true, [] {}));
  EXPECT_EQ(host.calls, (std::vector<std::string>{"refresh"}));
}

// ---- over the engine ----

class TransportEngineTest : public TransportCommandsTest {
protected:
  void SetUp() override {
    TransportCommandsTest::SetUp();
    OpenRecordingPort();
    FixtureParts();
    LoadFixture("loop_song.mid");
    // With both maps cleared the song runs at 120 bpm in 4/4, so 480 ticks last half a second and
    // a bar has 1920. The ticks and times expected below depend on this.
    ClearTempoMap();
    ClearMeterMap();
    SeekAllTracks(0);
    // From here the fake host drives the real engine instead of only noting the calls.
    host.engine = true;
  }
  void TearDown() override {
    // Playback has to end before the base class takes down the port and clock the engine runs on.
    if (Switches->Playing) StopPlayback();
    TransportCommandsTest::TearDown();
  }
  // The note numbers of every note-on the recording port got.
  std::vector<int> LoggedNotes() const {
    std::vector<int> v;
    // The upper four bits 0x90 mean note-on for any channel. A note-on with velocity 0 is a
    // note-off in MIDI, so it is left out.
    for (const Sent& m : Log())
      if (m.bytes.size() == 3 && (m.bytes[0] & 0xF0) == 0x90 && m.bytes[2]) v.push_back(m.bytes[1]);
    return v;
  }
};

// loop_song.mid with its tempo map cleared to 120 bpm: the melody (part 1)
// has a quarter note every 480 ticks, 60 62 64 65 67 69 71 72 74 76 ...
TEST_F(TransportEngineTest, AdvanceMoves3840TicksAt120BpmAndPlaysFromThere) {
  ASSERT_EQ(TempoVars->Tempo, 120);
  TransportCommands commands{host};
  // Empties the log so that only notes sent after the move are judged.
  rec_->Clear();
  // From tick 0 this lands on 3840, eight quarter notes in, where the melody has its ninth note,
  // 74.
  commands.MoveByTime(true);
  ASSERT_TRUE(host.playing);
  ASSERT_TRUE(Switches->Playing);
  EXPECT_EQ(host.playedFrom, 3840);
  RunUntil(Now() + 1'100'000);  // two quarter notes
  std::vector<int> notes = LoggedNotes();
  auto has = [&](int n) { return std::find(notes.begin(), notes.end(), n) != notes.end(); };
  EXPECT_TRUE(has(74)) << "the melody note at tick 3840";
  EXPECT_TRUE(has(76)) << "and the next one";
  for (int before : {60, 62, 64, 65, 67, 69, 71, 72}) EXPECT_FALSE(has(before)) << before;
  // Backup from a paused song restarts it: the engine stood still under it.
  commands.Pause();
  // While paused the engine stands still but the host still counts the song as playing. The move
  // back relies on that difference to start the engine again.
  ASSERT_FALSE(Switches->Playing);
  ASSERT_TRUE(host.playing);
  // Read before the move, which changes it.
  int32_t pausedAt = TimeVars->PlayPosition;
  commands.MoveByTime(false);
  EXPECT_TRUE(Switches->Playing);
  EXPECT_EQ(host.playedFrom, std::max(pausedAt - 3840, 0));
  EXPECT_EQ(host.Count("stop"), 1);
}

TEST_F(TransportEngineTest, PauseTogglesTheEngineUnderAPlayingSong) {
  int mediaStops = 0, mediaStarts = 0;
  // Starts from the installed hooks and replaces two of them, so the others keep working.
  TransportHooks hooks = GetTransportHooks();
  hooks.stopMedia = [&] { ++mediaStops; };
  hooks.startMedia = [&] { ++mediaStarts; };
  SetTransportHooks(hooks);
  PlayMediaType = 2;  // audio with MIDI
  TransportCommands commands{host};
  host.PlayCurrentSong(false, true);
  RunUntil(Now() + 500'000);
  int32_t at = TimeVars->PlayPosition;
  commands.Pause();
  EXPECT_FALSE(Switches->Playing);
  EXPECT_TRUE(host.SongPlaying());
  RunUntil(Now() + 500'000);
  // Half a second of clock time has passed, so an engine still running would be about 480 ticks
  // further on.
  EXPECT_EQ(TimeVars->PlayPosition, at);
  EXPECT_EQ(mediaStops, 1) << "the audio or video pauses too";
  commands.Pause();
  EXPECT_TRUE(Switches->Playing);
  // One start comes from the play and one from the resume.
  EXPECT_EQ(mediaStarts, 2);
}

// Pause on an audio song through the real wave output: the device stays
// open and the stream holds silence while paused; the resume goes on with
// the sample after the last one played, none lost or repeated.
TEST_F(TransportEngineTest, PauseOnAnAudioSongPausesTheWaveAndResumesWhereItStopped) {
  SoxFolder dir;
  // Never a zero sample: the pause is the only silence.
  ASSERT_TRUE(dir.Sox("-n -b 16 -c 2 -r 44100 song.wav synth 4 sine 440 gain -12 dcshift 0.3"));
  AudioOutput out;
  auto v = std::make_unique<VirtualAudioDevice>(true);
  // The output takes ownership of the device; this plain pointer is kept to pump it and read what
  // it captured, and is good only while the output holds it.
  VirtualAudioDevice* virt = v.get();
  ASSERT_TRUE(out.UseDevice(std::move(v)));
  SetWaveAudioOutput(&out);
  // The window's MM_WOM_DONE handler: each played buffer refills the queue.
  std::mutex postedMutex;
  std::vector<std::pair<uintptr_t, intptr_t>> posted;
  // The list is guarded because buffers may be reported from another thread than the one that
  // empties it.
  SetWaveOutPoster([&](uintptr_t device, intptr_t id) {
    std::lock_guard<std::mutex> lock(postedMutex);
    posted.push_back({device, id});
  });
  TransportHooks hooks = GetTransportHooks();
  hooks.startMedia = [] { StartWaveOutput(); };  // as the main window's
  hooks.stopMedia = [] { CloseWavePlayback(); };
  SetTransportHooks(hooks);
  PlayMediaType = 2;  // audio with MIDI
  SongWaveFileName = dir.Path("song.wav");
  WaveHeaderStale = true;
  ASSERT_TRUE(PrepareWavePlayback());
  TransportCommands commands{host};
  host.PlayCurrentSong(false, true);
  // Moves the clock in steps of at most 10 ms and pumps the device after each, so engine and sound
  // stay together and finished buffers are refilled in time.
  auto run = [&](int64_t us) {
    const int64_t end = Now() + us;
    while (Now() < end) {
      RunUntil(std::min(end, Now() + 10'000));
      virt->Pump(Now());
      std::vector<std::pair<uintptr_t, intptr_t>> now;
      {
        // The list is swapped out under the lock and handled after it is released. WaveOutDone may
        // cause new posts, and the poster takes the same mutex.
        std::lock_guard<std::mutex> lock(postedMutex);
        now.swap(posted);
      }
      for (auto [device, id] : now) WaveOutDone(device, id);
    }
  };
  run(700'000);
  commands.Pause();
  EXPECT_FALSE(Switches->Playing);
  ASSERT_NE(CurrentWaveOutDevice(), nullptr) << "the wave device stays open";
  run(500'000);
  EXPECT_TRUE(CurrentWaveOutDevice()->IsPaused());
  commands.Pause();
  EXPECT_TRUE(Switches->Playing);
  run(700'000);
  // The whole capture is split at three points: first sound, start of the pause, and sound again.
  // The wave contains no zero sample, so a zero can only be silence.
  const std::vector<int16_t> heard = virt->CapturedInt16();
  const std::vector<int16_t> samples = WaveSamples(dir, "song.wav");
  ASSERT_FALSE(samples.empty());
  // Sound, then the pause's silence, then sound again.
  size_t first = 0;
  while (first < heard.size() && heard[first] == 0) ++first;
  size_t pause = first;
  while (pause < heard.size() && heard[pause] != 0) ++pause;
  size_t again = pause;
  while (again < heard.size() && heard[again] == 0) ++again;
  ASSERT_LT(again, heard.size()) << "no sound after the resume";
  const size_t played = pause - first;
  // Divided by two channels and by the rate to get seconds. The tolerance leaves room for whole
  // buffers, since a pause need not fall exactly at 0.7 s.
  EXPECT_NEAR(double(played) / 2 / 44100, 0.7, 0.15);
  EXPECT_NEAR(double(again - pause) / 2 / 44100, 0.5, 0.15);
  // Makes sure the file is long enough for the comparison after the resume, which reads up to
  // 44100 entries, half a second of stereo.
  ASSERT_LT(played + 44100, samples.size());
  EXPECT_TRUE(std::equal(samples.begin(), samples.begin() + long(played), heard.begin() + long(first)));
  const size_t after = std::min<size_t>(heard.size() - again, 44100);
  // Compared from the entry right after the last one played: a lost or repeated sample would shift
  // everything that follows.
  EXPECT_TRUE(std::equal(samples.begin() + long(played), samples.begin() + long(played + after), heard.begin() + long(again)))
      << "the resume goes on with the next sample";
  // Unlike the pause, a full stop closes the wave device.
  StopPlayback(true);
  EXPECT_EQ(CurrentWaveOutDevice(), nullptr);
  // The poster refers to local variables and the output is local too, so both are unhooked before
  // they go out of scope.
  SetWaveOutPoster(nullptr);
  SetWaveAudioOutput(nullptr);
  out.Close();
}

// The same on the real ALSA device, which holds the stream through the
// pause: nothing more is written while paused, what it had queued stays, and
// the resume goes on in place: the stream it was handed is the wave without
// a gap, every sample once.
TEST_F(TransportEngineTest, PauseOnTheRealDeviceHoldsTheStreamAndTheResumeGoesOnInPlace) {
  // The device opened below must carry the same name, and the samples are fetched by that name at
  // the end.
  StallPcm pcm({{"kfhold", 0, true}});
  clock_.reset();  // the device paces itself by the real clock
  TransportHooks hooks = GetTransportHooks();
  // The virtual clock is gone, so waits inside the engine have to advance it by real time and
  // sleep a little for the device to catch up.
  hooks.pump = [] {
    EngineAdvance(NowUs());
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  hooks.startMedia = [] { StartWaveOutput(); };  // as the main window's
  hooks.stopMedia = [] { CloseWavePlayback(); };
  SetTransportHooks(hooks);
  SoxFolder dir;
  // The sine at -12 dB peaks at about 0.25, and the shift of 0.3 lifts it wholly above zero. A
  // zero in the result is therefore silence and not part of the tone.
  ASSERT_TRUE(dir.Sox("-n -b 16 -c 2 -r 44100 song.wav synth 4 sine 440 gain -12 dcshift 0.3"));
  AudioOutput out;
  auto d = std::make_unique<AlsaPcmDevice>("kfhold");
  AlsaPcmDevice* device = d.get();
  ASSERT_TRUE(out.UseDevice(std::move(d)));
  SetWaveAudioOutput(&out);
  std::mutex postedMutex;
  std::vector<std::pair<uintptr_t, intptr_t>> posted;
  SetWaveOutPoster([&](uintptr_t dev, intptr_t id) {
    std::lock_guard<std::mutex> lock(postedMutex);
    posted.push_back({dev, id});
  });
  PlayMediaType = 2;  // audio with MIDI
  SongWaveFileName = dir.Path("song.wav");
  WaveHeaderStale = true;
  // The wave locks to the stream as for the built-in synthesizer (the
  // recording port stands in for it): ahead of what the device has queued.
  PortVars->OutputDevice[1] = 0;
  ASSERT_TRUE(PrepareWavePlayback());
  TransportCommands commands{host};
  host.PlayCurrentSong(false, true);
  // Here real time passes by itself, so the loop only advances the engine, refills finished
  // buffers and sleeps; no pump is needed.
  auto run = [&](int64_t us) {
    const int64_t end = NowUs() + us;
    while (NowUs() < end) {
      EngineAdvance(NowUs());
      std::vector<std::pair<uintptr_t, intptr_t>> now;
      {
        std::lock_guard<std::mutex> lock(postedMutex);
        now.swap(posted);
      }
      for (auto [dev, id] : now) WaveOutDone(dev, id);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  };
  run(700'000);
  commands.Pause();
  EXPECT_FALSE(Switches->Playing);
  // A short wait first, so that a write already under way at the pause is not counted against the
  // hold measured next.
  run(50'000);
  const int64_t held = device->FramesWritten();
  run(450'000);
  EXPECT_EQ(device->FramesWritten(), held) << "the stream holds while paused";
  commands.Pause();
  EXPECT_TRUE(Switches->Playing);
  run(700'000);
  StopPlayback(true);
  SetWaveOutPoster(nullptr);
  SetWaveAudioOutput(nullptr);
  out.Close();

  // Read only after the stop and the close, when the device writes nothing more.
  const std::vector<int16_t> heard = pcm.Samples("kfhold");
  const std::vector<int16_t> samples = WaveSamples(dir, "song.wav");
  ASSERT_FALSE(samples.empty());
  size_t first = 0;
  while (first < heard.size() && heard[first] == 0) ++first;
  // The run ends at the first zero. A gap at the resume would cut it at about 0.7 s, well below
  // the 1.2 s asked for, while an unbroken run is near 1.4 s.
  size_t end = first;
  while (end < heard.size() && heard[end] != 0) ++end;
  // 0.7 s before the pause and 0.7 s after it, as one run of sound.
  EXPECT_GT(double(end - first) / 2 / 44100, 1.2) << "a gap at the resume";
  ASSERT_LE(end - first, samples.size());
  EXPECT_TRUE(std::equal(samples.begin(), samples.begin() + long(end - first), heard.begin() + long(first)))
      << "every sample once, in order";
}

TEST_F(TransportEngineTest, BarAndSectionMovesRestartAtTheBar) {
  TransportCommands commands{host};
  // Bar 5 begins after four bars of 1920 ticks. The clock does not run between these calls, so the
  // position can be compared exactly.
  commands.GoToSection(1);  // bar 5
  EXPECT_TRUE(Switches->Playing);
  EXPECT_EQ(TimeVars->PlayPosition, 4 * 1920);
  commands.MoveOneBar(true);
  EXPECT_EQ(TimeVars->PlayPosition, 5 * 1920);
  EXPECT_TRUE(Switches->Playing);
  // Taken away while the song plays: the next move still stops it, but has no bar to go to, so it
  // neither changes the position nor restarts.
  ResetBarArrayState();
  commands.MoveOneBar(true);
  EXPECT_FALSE(Switches->Playing) << "no bar array: the move ends stopped";
  EXPECT_EQ(TimeVars->PlayPosition, 5 * 1920);
}

}  // namespace
