// The event pump over hand-built rings and the virtual clock.
#include "tests/mainwindow/MainWindowTestSupport.h"

namespace {
// Posted for a tempo entry. The expected messages below have 0 in the second field and the entry's
// value in the third.
constexpr uint32_t kShowTempo = 0x400 + 3;

using EventPumpTest = MainWindowTest;

TEST_F(EventPumpTest, EmptyRingChangesOnlyIntervalAndDrainFlag) {
  for (bool active : {true, false}) {
    SCOPED_TRACE(active);
    active_ = active;
    pump_.Pump();
    // The interval follows the active flag alone: 30 when active and 400 when not, set again on
    // each pump even with nothing to read.
    EXPECT_EQ(TimeVars->UpdateInterval, active ? 30 : 400);
    EXPECT_EQ(Switches->RingDraining, 0);
    EXPECT_TRUE(pumpPosted_.empty());
    EXPECT_TRUE(pumpSent_.empty());
  }
}

TEST_F(EventPumpTest, TimerRunsThePumpOnlyOnceEnabled) {
  pump_.SetEnabled(false);
  Push(Entry(kRingTempo, 0, 0, 100));
  // A tick while disabled leaves the entry in the ring, so the same entry is posted by the first
  // tick after enabling.
  pump_.TimerTick();
  EXPECT_TRUE(pumpPosted_.empty());
  pump_.SetEnabled(true);
  pump_.TimerTick();
  EXPECT_EQ(pumpPosted_, (std::vector<PostedMessage>{{kShowTempo, 0, 100}}));
}

TEST_F(EventPumpTest, FutureEntryBlocksTheOnesBehindItWhilePlaying) {
  Switches->Playing = 1;
  int64_t now = NowMs();
  // Entries leave strictly in ring order. This one is due 50 ms ahead and holds back the next,
  // whose due time of 0 has long passed.
  Push(Entry(kRingTempo, now + 50, 0, 90));
  Push(Entry(kRingTempo, 0, 0, 91));  // due at once, but behind
  pump_.Pump();
  EXPECT_TRUE(pumpPosted_.empty());
  // One millisecond short of the due time still blocks. At exactly 50 ms the entry is due, and one
  // pump then takes both entries, in the order they were pushed.
  clock_->AdvanceMs(49);
  pump_.Pump();
  EXPECT_TRUE(pumpPosted_.empty());
  clock_->AdvanceMs(1);
  pump_.Pump();
  EXPECT_EQ(pumpPosted_, (std::vector<PostedMessage>{{kShowTempo, 0, 90}, {kShowTempo, 0, 91}}));
  // A failed EXPECT does not leave the test, so this reset is reached either way. An ASSERT placed
  // above it could skip it and leave the engine marked as playing.
  Switches->Playing = 0;
}

TEST_F(EventPumpTest, StoppedEngineTakesEveryEntryWhateverItsDueTime) {
  // Playing is not set here, and that is the difference from the test above: with the engine
  // stopped, neither the 100 second wait nor the 5 ms one holds anything back.
  Push(Entry(kRingTempo, NowMs() + 100000, 0, 90));
  Push(Entry(kRingTempo, NowMs() + 5, 0, 91));
  pump_.Pump();
  EXPECT_EQ(pumpPosted_.size(), 2u);
  EXPECT_TRUE(CircBuf->Empty());
}

TEST_F(EventPumpTest, ReadIndexWrapsAfterTheLastEntry) {
  // Equal indexes mean an empty ring, here one that stands at its highest index. Slots count from
  // 1, so two reads step from kEntries to 1 and then to 2. A wrap to 0 would end at 1 instead.
  CircBuf->WriteIndex = TCircBuf::kEntries;
  CircBuf->ReadIndex = TCircBuf::kEntries;
  Push(Entry(kRingTempo, 0, 0, 1));
  Push(Entry(kRingTempo, 0, 0, 2));
  pump_.Pump();
  EXPECT_EQ(CircBuf->ReadIndex.load(), 2);
  EXPECT_EQ(pumpPosted_, (std::vector<PostedMessage>{{kShowTempo, 0, 1}, {kShowTempo, 0, 2}}));
}

TEST_F(EventPumpTest, EntriesOfAnOlderLoadAreIgnored) {
  Push(Entry(kRingTempo, 0, 0, 70));
  Push(Entry(kRingSongEnd));
  // The two entries pushed before this belong to the older load from here on. The pump still has
  // to step over them to reach the tempo of 71 behind them.
  BumpLoadGeneration();
  Push(Entry(kRingTempo, 0, 0, 71));
  // Playing without a loop is the state in which a song end stops the song, so SongPlaying would
  // drop to 0 if the old entry were obeyed.
  SongPlaying = 1;
  Switches->Playing = 1;
  pump_.Pump();
  EXPECT_EQ(pumpPosted_, (std::vector<PostedMessage>{{kShowTempo, 0, 71}}));
  EXPECT_EQ(SongPlaying, 1);  // the old song's end stopped nothing
  Switches->Playing = 0;
}

TEST_F(EventPumpTest, SongEndStopsOnlyAnUnloopedPlayingEngine) {
  // Only the first case ends the song. A loop keeps it going past its end, and an engine that is
  // already stopped has nothing to end.
  struct Case {
    bool playing, loop, ends;
  } cases[] = {{true, false, true}, {true, true, false}, {false, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "playing " << c.playing << " loop " << c.loop);
    // The cases share one fixture, so the recorded messages and counters go back to zero before
    // each. SongPlaying is set again because an earlier case may have cleared it.
    pumpPosted_.clear();
    listener_.clears = 0;
    playAllEnds_ = 0;
    SongPlaying = 1;
    PlayAllMode = 1;
    Switches->Playing = c.playing;
    LoopEnabled = c.loop;
    Push(Entry(kRingSongEnd));
    pump_.Pump();
    EXPECT_EQ(SongPlaying, c.ends ? 0 : 1);
    EXPECT_EQ(playAllEnds_, c.ends ? 1 : 0);
    EXPECT_EQ(listener_.clears, c.ends ? 1 : 0);
    // Ending a song also posts a tempo message with value 0, for which TempoBoxValue falls back to
    // the current tempo.
    std::vector<PostedMessage> tempo{{kShowTempo, 0, 0}};
    EXPECT_EQ(pumpPosted_, c.ends ? tempo : std::vector<PostedMessage>{});
    if (c.ends) {
      EXPECT_EQ(Switches->Playing, 0);
    }
  }
  Switches->Playing = 0;
  LoopEnabled = 0;
}

TEST_F(EventPumpTest, SongEndOutsidePlayAllDoesNotContinue) {
  SongPlaying = 1;
  // The counterpart of the first case above: the song still stops, but outside play-all mode its
  // end is not passed on to start another.
  PlayAllMode = 0;
  Switches->Playing = 1;
  Push(Entry(kRingSongEnd));
  pump_.Pump();
  EXPECT_EQ(SongPlaying, 0);
  EXPECT_EQ(playAllEnds_, 0);
}

TEST_F(EventPumpTest, PositionEntrySendsTheUpdateAndMediaEndEndsTheSong) {
  PlayAllMode = 1;
  Push(Entry(kRingPosition));
  pump_.Pump();
  EXPECT_EQ(pumpSent_, (std::vector<PostedMessage>{{WM_POSITION_CHANGED_, 0, 0}}));
  EXPECT_EQ(playAllEnds_, 0);
  // The hook runs while the position message is being handled, so the media end is reported from
  // inside Pump. This test never sets Playing, so a media end counts without it, unlike a song end
  // entry.
  onPosition_ = [this] { pump_.ReportMediaEnd(); };
  Push(Entry(kRingPosition));
  pump_.Pump();
  EXPECT_EQ(playAllEnds_, 1);
  EXPECT_EQ(listener_.clears, 1);
}

TEST_F(EventPumpTest, EngineNoticeGoesToTheWindowAsUser5) {
  // The entry's word and value arrive unchanged as the second and third message fields, and the
  // message is sent rather than posted.
  Push(Entry(kRingUser5, 0, 0x1234, 0xABCDEF));
  pump_.Pump();
  EXPECT_EQ(pumpSent_, (std::vector<PostedMessage>{{EventPump::kWmUser5, 0x1234, 0xABCDEF}}));
}

TEST_F(EventPumpTest, ThruNotesLightTheKeyboardsByTrackAndPianoMode) {
  TrackVars->CurrentTrack = 2;
  // The current track is 2 throughout. Mode 0 lights only notes of that track. Mode 1 lights other
  // tracks too, but leaves out channel 10.
  struct Case {
    int pianoMode, track, channel, note, shift;
    bool lit;
    bool red;
  } cases[] = {
      {0, 2, 1, 60, 0, true, false},    // the current track
      {0, 3, 1, 60, 0, false, false},   // another track
      {1, 3, 1, 60, 0, true, false},    // every channel in mode 1
      {1, 3, 10, 36, 0, false, false},  // but percussion
      {0, 2, 8, 60, 0, true, true},     // channel 8 is red
      {0, 2, 1, 60, 5, true, false},    // shifted
      {0, 2, 1, 125, 5, true, false},   // beyond 127: the keyboard folds it
      {0, 2, 1, 2, -5, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.pianoMode << " track " << c.track << " ch " << c.channel
                                    << " note " << c.note << " shift " << c.shift);
    listener_.keys.clear();
    listener_.numbers.clear();
    UserSettings.PianoMode = uint8_t(c.pianoMode);
    SemitoneShift = c.shift;
    // A packed MIDI message with the status byte lowest, then the note, then the velocity.
    // Channels count from 1 here and from 0 in the status byte, so channel 10 with note 36 gives
    // 0x99, 0x24 and 0x63, or 0x632499.
    uint32_t packed = uint32_t(0x90 | (c.channel - 1)) | uint32_t(c.note) << 8 | 99u << 16;
    Push(Entry(kRingThruNote, 0, uint16_t(c.track), packed));
    pump_.Pump();
    if (c.lit) {
      // The shift is added without clamping: 125 + 5 reaches the listener as 130 and 2 - 5 as -3.
      // Code that takes these keys must accept values outside 0 to 127.
      EXPECT_EQ(listener_.keys, (std::vector<LitKey>{{c.note + c.shift, 99, c.red}}));
      EXPECT_EQ(listener_.numbers, std::vector<int>{c.track}) << "the track is the event's number";
    } else
      EXPECT_TRUE(listener_.keys.empty());
  }
  SemitoneShift = 0;
}

TEST_F(EventPumpTest, SongNotesGoThroughTheirHandleAndAStaleOneLightsNothing) {
  TrackVars->CurrentTrack = 1;
  NodeIndex on = InsertEvent(1, 0x90, 64, 80, 0, 100, false);
  NodeIndex cc = InsertEvent(1, 0xB0, 7, 100, 0, 0, false);
  // Both nodes must exist before a handle is taken from them, so the test stops here if an insert
  // failed.
  ASSERT_NE(on, kNilNode);
  ASSERT_NE(cc, kNilNode);
  auto songNote = [&](NodeIndex n, uint16_t word) {
    // The ring carries a handle, not a pointer: the index goes into value and the generation into
    // extra. The generation is how the pump can tell a freed node from a living one.
    TCircBufEntry e = Entry(kRingSongNote, 0, word);
    EventHandle h = Events().HandleOf(n);
    e.value = h.index;
    e.extra = h.generation;
    return e;
  };
  Push(songNote(on, 0x0001));            // note on
  // The same node serves for start and end. The 0x0100 bit in the word marks the end, so note 64
  // comes again with velocity 0 although the event stores 80.
  Push(songNote(on, 0x0101));            // its end: velocity 0
  Push(songNote(cc, 0x0001));            // not a note: lit with zeros
  // Built while the node is still alive, so it holds the generation that was valid then. Built
  // after the free below, it would not test an outdated handle.
  TCircBufEntry stale = songNote(on, 0x0001);
  pump_.Pump();
  EXPECT_EQ(listener_.keys, (std::vector<LitKey>{{64, 80, false}, {64, 0, false}, {0, 0, false}}));
  // The staff gets the entry's word as it is, and only for the two notes. The controller event
  // reaches the keys and the guitar as 0 but not the staff.
  EXPECT_EQ(listener_.staff, (std::vector<uint16_t>{0x0001, 0x0101}));
  EXPECT_EQ(listener_.guitar, (std::vector<int>{64, 64, 0}));

  listener_.keys.clear();
  listener_.staff.clear();
  FreeAllTrackEvents();  // a reload frees the node: the handle goes stale
  Push(stale);
  pump_.Pump();
  EXPECT_TRUE(listener_.keys.empty());
  EXPECT_TRUE(listener_.staff.empty());
}

TEST_F(EventPumpTest, PumpDoesNotReenterFromAHandlersMessageLoop) {
  int inner = 0;
  // The nested call happens while the outer Pump is still inside its handler. Two position entries
  // must give two handler calls and two sent messages, and the tempo behind them must be posted
  // once.
  onPosition_ = [&] {
    ++inner;
    pump_.Pump();  // a nested message loop runs the timer
  };
  Push(Entry(kRingPosition));
  Push(Entry(kRingPosition));
  Push(Entry(kRingTempo, 0, 0, 88));
  pump_.Pump();
  EXPECT_EQ(inner, 2);
  EXPECT_EQ(pumpSent_.size(), 2u);
  EXPECT_EQ(pumpPosted_, (std::vector<PostedMessage>{{kShowTempo, 0, 88}}));
}

TEST_F(EventPumpTest, PositionUpdateDoesNothingWhileBusy) {
  // Each setter switches one busy state on or off by itself, so the loop shows that any one of the
  // three is enough to block the update.
  const std::function<void(bool)> flags[] = {[](bool on) { SongLoading = on; },
                                             [this](bool on) { pump_.SetDisplayUpdating(on); },
                                             [this](bool on) { pump_.SetPageDrawing(on); }};
  for (const auto& set : flags) {
    set(true);
    pump_.PositionChanged(0);
    set(false);
  }
  EXPECT_EQ(captions_, 0);
  EXPECT_EQ(listener_.follows, 0);
  // The counts are 1 and not 4: updates refused while busy are dropped, not saved up for later.
  pump_.PositionChanged(0);
  EXPECT_EQ(captions_, 1);
  EXPECT_EQ(listener_.follows, 1);
}

TEST_F(EventPumpTest, OnlyTheLaterOfTwoDeferredCommandsRuns) {
  SongPlaying = 1;
  StartingPlayback = 1;
  auto command = [this](int id) { return [this, id] { deferredRun_.push_back(uint8_t(id)); }; };
  // True tells the caller that its command has been dealt with and must not be run now. There is
  // room for one kept command, so 3 replaces 2.
  EXPECT_TRUE(pump_.DeferWhileBusy(pump_.StartingOrUpdating(), SongPlaying, command(2)));
  EXPECT_TRUE(pump_.DeferWhileBusy(pump_.StartingOrUpdating(), SongPlaying, command(3)));
  StartingPlayback = 0;
  // False leaves the running to the caller. The pump does not run command 4 itself, which is why
  // it is missing from deferredRun_ below.
  EXPECT_FALSE(pump_.DeferWhileBusy(pump_.StartingOrUpdating(), SongPlaying, command(4)));  // not busy: run now
  pump_.PositionChanged(0);
  EXPECT_EQ(deferredRun_, (std::vector<uint8_t>{3}));
  EXPECT_EQ(listener_.follows, 0);  // the command ran instead of the displays
  pump_.PositionChanged(0);
  EXPECT_EQ(deferredRun_.size(), 1u);
  EXPECT_EQ(listener_.follows, 1);
}

TEST_F(EventPumpTest, BusyCommandWithoutASongPlayingIsDropped) {
  SongPlaying = 0;
  SongLoading = 1;
  auto command = [this] { deferredRun_.push_back(2); };
  // StartingOrUpdating ignores SongLoading, so this command is not held back, while
  // LoadingOrUpdating in the next call does see it.
  EXPECT_FALSE(pump_.DeferWhileBusy(pump_.StartingOrUpdating(), SongPlaying, command));  // loading does not count for it
  // True again means that the caller must not run the command, but with no song playing it is not
  // kept either, so nothing runs once loading is over.
  EXPECT_TRUE(pump_.DeferWhileBusy(pump_.LoadingOrUpdating(), SongPlaying, command));
  EXPECT_FALSE(pump_.HasDeferred());
  SongLoading = 0;
  pump_.PositionChanged(0);
  EXPECT_TRUE(deferredRun_.empty());
}

TEST_F(EventPumpTest, ADeferredCommandMayDeferTheNextOne) {
  int runs = 0;
  // The closure refers to itself and to the counter by reference, so its last run has to happen
  // before this test returns.
  std::function<void()> again = [&] {
    if (++runs < 2) pump_.Defer(again);
  };
  pump_.Defer(again);
  // The kept command must be taken out of its slot before it runs. Emptying the slot afterwards
  // would throw away the one that this run has just deferred.
  pump_.PositionChanged(0);
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(pump_.HasDeferred()) << "kept for the next update, not cleared behind the command";
  pump_.PositionChanged(0);
  EXPECT_EQ(runs, 2);
  EXPECT_FALSE(pump_.HasDeferred());
}

TEST_F(EventPumpTest, LoopStartBecomesThePlayStartAfterTheFirstPass) {
  Switches->Playing = 1;
  LoopEnabled = 1;
  LoopStartTick = 480;
  PlayStartTick = 960;
  // 900 is still short of the play start at 960, so the first pass is not over. Reaching 960
  // exactly is enough to move the play start back to the loop start at 480.
  TimeVars->PlayPosition = 900;
  pump_.PositionChanged(0);
  EXPECT_EQ(PlayStartTick, 960);
  TimeVars->PlayPosition = 960;
  pump_.PositionChanged(0);
  EXPECT_EQ(PlayStartTick, 480);
  Switches->Playing = 0;
  LoopEnabled = 0;
}

TEST_F(EventPumpTest, TempoBoxShowsTheTempoAtThePlaybackRatio) {
  TempoVars->Tempo = 100;
  // An lParam of 0 means the current tempo, here 100. The result is rounded, not cut: 105.946
  // shows 106. The last case gives 62.5 and shows 62, so rounding halves up would break it.
  struct Case {
    intptr_t lParam;
    double ratio;
    int shown;
  } cases[] = {{0, 1.0, 100}, {120, 1.0, 120}, {120, 0.5, 60}, {0, 1.05946309, 106}, {125, 0.5, 62}};
  for (const Case& c : cases) {
    PlaybackRatio = c.ratio;
    EXPECT_EQ(TempoBoxValue(c.lParam), c.shown) << c.lParam << " x " << c.ratio;
  }
}
}  // namespace
