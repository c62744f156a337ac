// The play queue, song loading and the start of playback, over MIDI files
// in a temporary folder and fake content services.
#include "tests/mainwindow/MainWindowTestSupport.h"

#include <filesystem>

#include "mainwindow/SongSelection.h"
#include "platform/engine/MidiEngine.h"
#include "platform/engine/SynthPort.h"

namespace {
using PlayQueueTest = MainWindowTest;
using SongLoaderTest = MainWindowTest;

TEST_F(PlayQueueTest, SingleListAndRandomOrders) {
  const std::vector<uint16_t> list = {4, 7, 9};
  FillPlayQueue(list, true, 2);
  EXPECT_EQ(QueuedSong(), 9);
  EXPECT_EQ(PlayAllMode, 0);
  FillPlayQueue(list, true, 99);  // a stale selection stays inside the list
  EXPECT_EQ(QueuedSong(), 9);

  RandomPlayback = 0;
  FillPlayQueue(list, false, 2);
  EXPECT_EQ(PlayAllMode, 1);
  std::vector<uint16_t> played;
  for (int i = 0; i < 4; ++i, AdvancePlayQueue()) played.push_back(QueuedSong());
  EXPECT_EQ(played, (std::vector<uint16_t>{4, 7, 9, 4}));  // wraps after the last

  RandomPlayback = 1;
  SetShuffleRandom([](uint32_t n) { return n - 1; });
  FillPlayQueue(list, false, 0);
  played.clear();
  for (int i = 0; i < 3; ++i, AdvancePlayQueue()) played.push_back(QueuedSong());
  std::vector<uint16_t> sorted = played;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, list);  // every song once
  EXPECT_NE(played, list);
  RandomPlayback = 0;

  FillPlayQueue({}, true, 0);
  EXPECT_EQ(QueuedSong(), 0);

  // A shorter queue put in place under a place of the longer one: nothing is
  // queued there (the longer queue's song is not played again).
  FillPlayQueue(list, true, 2);
  QueuePlan shorter;
  shorter.songs = {5};
  shorter.order = {0};
  InstallQueuePlan(shorter);
  EXPECT_EQ(QueuedSong(), 0);
}

TEST_F(SongLoaderTest, AFileThatIsNoMidiFileFailsTheLoadAndTheNextSongLoads) {
  AddSong(1, folder_.Write("AB001.MID", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0}));
  AddSong(2, WriteSong("AB002.MID"));
  FillPlayQueue({1, 2}, true, 0);
  EXPECT_TRUE(LoadQueuedSong());
  EXPECT_EQ(CurrentSong, 2);
  ASSERT_FALSE(boxes_.boxes().empty());
  EXPECT_EQ(boxes_.boxes()[0].text, LoadStringById(42));
  EXPECT_TRUE(SongHasEvents());
  EXPECT_EQ(SongLoading, 0);
}

TEST_F(SongLoaderTest, ACorruptArchiveShowsItsMessageAndLaterSongsLoad) {
  AddSong(1, WriteSong("AB001.MID"), true);
  AddSong(2, WriteSong("AB002.MID", 70), true);
  songs_.archiveFails = {1};
  FillPlayQueue({1, 2}, true, 0);
  EXPECT_TRUE(LoadQueuedSong());
  EXPECT_EQ(CurrentSong, 1);
  EXPECT_TRUE(Services().RoadState().noPageBitmaps);
  ASSERT_EQ(boxes_.boxes().size(), 1u);
  EXPECT_EQ(boxes_.boxes()[0].text, LoadStringById(386));
  AdvancePlayQueue();
  EXPECT_TRUE(LoadQueuedSong());
  EXPECT_EQ(CurrentSong, 2);
  EXPECT_FALSE(Services().RoadState().noPageBitmaps);
  EXPECT_EQ(boxes_.boxes().size(), 1u);
}

TEST_F(SongLoaderTest, ReloadingTheLoadedSongOpensNothingAgain) {
  AddSong(1, WriteSong("AB001.MID"), true);
  FillPlayQueue({1}, true, 0);
  ASSERT_TRUE(LoadQueuedSong());
  uint32_t changes = SongChangeCount;
  int displays = songs_.displaysChanged;
  ASSERT_TRUE(LoadQueuedSong());
  EXPECT_EQ(SongChangeCount, changes);
  EXPECT_EQ(songs_.archivesLoaded, (std::vector<int>{1}));
  EXPECT_EQ(songs_.displaysChanged, displays);
}

TEST_F(SongLoaderTest, SongsWithoutFilesAnEmptyQueueOrABusyLoadReturnFalse) {
  SongTypeFlags midiMissing;
  midiMissing.midi = true;  // flagged, but the locator finds no file
  songs_.types[1] = songs_.types[2] = midiMissing;
  FillPlayQueue({1, 2}, false, 0);
  EXPECT_FALSE(LoadQueuedSong());
  EXPECT_EQ(CurrentSong, -1);
  FillPlayQueue({}, false, 0);
  EXPECT_FALSE(LoadQueuedSong());

  AddSong(3, WriteSong("AB003.MID"));
  FillPlayQueue({3}, true, 0);
  SongLoading = 1;
  EXPECT_FALSE(LoadQueuedSong());
  EXPECT_EQ(CurrentSong, -1);
  SongLoading = 0;
}

TEST_F(SongLoaderTest, NoRingEntryOfThePreviousSongReachesTheNewOne) {
  AddSong(1, WriteSong("AB001.MID"));
  AddSong(2, WriteSong("AB002.MID"));
  FillPlayQueue({1, 2}, true, 0);
  ASSERT_TRUE(LoadQueuedSong());
  Push(Entry(kRingTempo, 0, 0, 77));
  Push(Entry(kRingSongEnd));
  Push(Entry(kRingThruNote, 0, 0, 0x633C90));
  AdvancePlayQueue();
  ASSERT_TRUE(LoadQueuedSong());
  // One the engine writes late with the old song's stamp.
  TCircBufEntry late = Entry(kRingTempo, 0, 0, 78);
  late.loadGeneration -= 1;
  Push(late);
  SongPlaying = 1;
  Switches->Playing = 1;
  pump_.Pump();
  EXPECT_TRUE(pumpPosted_.empty());
  EXPECT_TRUE(listener_.keys.empty());
  EXPECT_EQ(SongPlaying, 1);
  Switches->Playing = 0;
}

TEST_F(SongLoaderTest, PlayAllGoesOnWithTheNextSongAndWraps) {
  OpenRecordingPort();
  AddSong(1, WriteSong("AB001.MID"));
  AddSong(2, WriteSong("AB002.MID", 70));
  FillPlayQueue({1, 2}, false, 0);
  ASSERT_TRUE(LoadQueuedSong());
  PlayCurrentSong(true, true);
  ASSERT_EQ(SongPlaying, 1);
  std::vector<int> songs;
  for (int i = 0; i < 2; ++i) {
    StopPlayback(true);  // the song end
    SongPlaying = 0;
    ContinuePlayAll();
    songs.push_back(CurrentSong);
    EXPECT_EQ(SongPlaying, 1);
    EXPECT_EQ(TimeVars->PlayPosition, 0);
  }
  EXPECT_EQ(songs, (std::vector<int>{2, 1}));
  StopCurrentSong();
  EXPECT_EQ(SongPlaying, 0);
}

TEST_F(SongLoaderTest, PlayAllWithOneSongReloadsItAndRaisesThePlayButton) {
  OpenRecordingPort();
  AddSong(1, WriteSong("AB001.MID"));
  FillPlayQueue({1}, false, 0);
  ASSERT_TRUE(LoadQueuedSong());
  ContinuePlayAll();
  EXPECT_EQ(CurrentSong, 1);
  EXPECT_EQ(SongPlaying, 0);
  EXPECT_EQ(songs_.raised, 1);
}

TEST_F(SongLoaderTest, PlayAtTheSongEndStartsAgainAndPlayWhilePlayingChangesNothing) {
  OpenRecordingPort();
  AddSong(1, WriteSong("AB001.MID"));
  FillPlayQueue({1}, true, 0);
  ASSERT_TRUE(LoadQueuedSong());
  TimeVars->PlayPosition = TimeVars->SongEnd;
  ASSERT_GT(TimeVars->SongEnd, 0);
  PlayCurrentSong(false, true);
  ASSERT_EQ(SongPlaying, 1);
  EXPECT_EQ(TimeVars->PlayPosition, 0);
  EXPECT_EQ(songs_.pressed, 1);

  pump_.Defer([] {});
  PlayCurrentSong(false, true);
  EXPECT_EQ(StartingPlayback, 0);  // nothing left blocked
  EXPECT_TRUE(pump_.HasDeferred()) << "a refused start leaves the waiting command";
  EXPECT_EQ(songs_.pressed, 1);
  StopCurrentSong();
  EXPECT_TRUE(Services().RoadState().userStopped);
}

// A load and a play start may pump the window's messages while they wait; a
// Play or a song-box click delivered then (here from the archive read of the
// load and from the hook at the start) starts nothing, and both finish.
TEST_F(SongLoaderTest, ClicksDeliveredDuringALoadOrAStartStartNothing) {
  OpenRecordingPort();
  class ClickingSongs : public FakeSongs {
  public:
    using FakeSongs::FakeSongs;
    std::function<void()> duringLoad;
    bool LoadPageArchive(int song) override {
      if (duringLoad) duringLoad();
      return FakeSongs::LoadPageArchive(song);
    }
  } songs{pump_};
  SetSongServices(&songs);
  auto addSong = [&](int song, const std::string& path) {
    songs.midi[song] = path;
    SongTypeFlags f;
    f.midi = f.pageArchive = f.barArray = true;
    songs.types[song] = f;
  };
  addSong(1, WriteSong("AB001.MID"));
  addSong(2, WriteSong("AB002.MID", 70));
  FillPlayQueue({2}, true, 0);
  ASSERT_TRUE(LoadQueuedSong());

  // Play (of song 2, loaded), and a load of song 2, clicked while song 1 loads.
  FillPlayQueue({1}, true, 0);
  bool nestedLoad = true;
  songs.duringLoad = [&] {
    songs.duringLoad = {};
    EXPECT_TRUE(SongRoadBusy());
    PlayCurrentSong(false, true);
    FillPlayQueue({2}, true, 0);
    nestedLoad = LoadQueuedSong();
    FillPlayQueue({1}, true, 0);
  };
  ASSERT_TRUE(LoadQueuedSong());
  EXPECT_FALSE(nestedLoad);
  EXPECT_EQ(SongPlaying, 0);
  EXPECT_EQ(CurrentSong, 1);
  EXPECT_EQ(songs.pressed, 0);

  // A load of song 2 and a second Play, clicked while song 1 starts.
  int startsSeen = 0;
  SetBeforePlayHook([&] {
    ++startsSeen;
    EXPECT_TRUE(SongRoadBusy());
    FillPlayQueue({2}, true, 0);
    nestedLoad = LoadQueuedSong();
    PlayCurrentSong(false, true);
  });
  PlayCurrentSong(false, true);
  SetBeforePlayHook({});
  EXPECT_EQ(startsSeen, 1);
  EXPECT_FALSE(nestedLoad);
  EXPECT_EQ(CurrentSong, 1);
  EXPECT_EQ(SongPlaying, 1);
  EXPECT_EQ(songs.pressed, 1);
  EXPECT_FALSE(SongRoadBusy());
  StopCurrentSong();
  SetSongServices(&songs_);
}

TEST_F(SongLoaderTest, FirstProgramChangeBecomesThePatchAndLeavesTheTrack) {
  for (bool useFilePatches : {false, true}) {
    SCOPED_TRACE(useFilePatches);
    ResetSongModel();
    TrackVars->TrackPatch[1] = 255;
    TrackVars->TrackPatch[2] = 7;  // a part with its own patch keeps its change
    InsertEvent(1, 0xC0, 33, 0, 0, 0, false);
    InsertEvent(1, 0x90, 60, 90, 0, 10, false);
    InsertEvent(2, 0xC1, 40, 0, 0, 0, false);
    RecountTracks();
    EXPECT_FALSE(ApplyPatchAndDrumFixes(useFilePatches, true));
    EXPECT_EQ(TrackVars->TrackPatch[1], useFilePatches ? 33 : 255);
    EXPECT_EQ(TrackVars->TrackEventCount[1], 1);
    EXPECT_EQ(TrackVars->TrackEventCount[2], 1);
  }
}

TEST_F(SongLoaderTest, BrushKitWithoutCardSupportDropsTheFirstDrumTrack) {
  for (bool supported : {false, true}) {
    SCOPED_TRACE(supported);
    ResetSongModel();
    TrackVars->TrackPatch[3] = TrackVars->TrackPatch[4] = 0;
    InsertEvent(3, 0xC9, 40, 0, 0, 0, false);
    InsertEvent(3, 0x99, 38, 90, 0, 10, false);
    InsertEvent(4, 0x99, 36, 90, 0, 10, false);
    RecountTracks();
    EXPECT_TRUE(ApplyPatchAndDrumFixes(false, supported));
    EXPECT_EQ(TrackVars->TrackEventCount[3], supported ? 2 : 0);
    EXPECT_EQ(TrackVars->TrackEventCount[4], 1);
  }
}

TEST_F(SongLoaderTest, WaveLatencyFromTheTableAndNoneWithoutAWave) {
  DmaTable[4] = {4096, 0};
  DmaTable[5] = {4096, 1764};
  EXPECT_EQ(ComputeWaveOutputLatencyMs(4, 176400), 35);       // 4096 x 1.5 / 176.4
  EXPECT_EQ(ComputeWaveOutputLatencyMs(5, 176400), 35 + 10);
  EXPECT_EQ(ComputeWaveOutputLatencyMs(4, 0), 0);             // a MIDI-only song
  EXPECT_EQ(ComputeWaveOutputLatencyMs(19, 176400), 0);
}

TEST_F(SongLoaderTest, LastNoteEndCountsOnlyNoteOns) {
  InsertEvent(1, 0x90, 60, 90, 100, 500, false);
  NodeIndex cc = InsertEvent(1, 0xB0, 7, 90, 200, 0, false);
  Node(cc).word = 5000;  // a stray word on a controller is no duration
  RecountTracks();
  UpdateSongEnd();
  EXPECT_EQ(LastNoteEndTick(), 600);
}

TEST_F(SongLoaderTest, TheSongLengthRunsToTheLastNotesEnd) {
  // The last note starts at 0.5 s and holds for 2 s (120 bpm, 480 ticks a beat).
  TrackBytes t;
  t.Tempo(0, 500000).On(0, 0, 60, 100).Off(480, 0, 60).On(0, 0, 62, 100).Off(1920, 0, 62).End();
  AddSong(1, folder_.Write("AB001.MID", Smf(0, 480, {t})));
  FillPlayQueue({1}, true, 0);
  ASSERT_TRUE(LoadQueuedSong());
  EXPECT_EQ(SongLengthMs, 2500);
}

// A Play right after start: the built-in synthesizer the program prepared
// may still be loading its SoundFont. The start waits until it sounds, so
// that neither the song's first notes nor a wave's lock are timed against a
// synthesizer that renders nothing yet; one that never will is said once.
TEST_F(SongLoaderTest, APlayWhileThePreparedSynthesizerLoadsStartsOnceItSounds) {
  if (!std::filesystem::exists(kDefaultSoundFont)) GTEST_SKIP() << "no " << kDefaultSoundFont;
  const std::string damaged = folder_.Write("damaged.sf2", Bytes{'R', 'I', 'F', 'F', 8, 0, 0, 0, 's', 'f', 'b', 'k', 'x', 'x', 'x', 'x'});
  AddSong(1, WriteSong("AB001.MID"));
  FillPlayQueue({1}, true, 0);
  ASSERT_TRUE(LoadQueuedSong());
  ASSERT_TRUE(AudioOutput::Shared().UseDevice(std::make_unique<VirtualAudioDevice>(false)));
  PortVars->OutputDevice[1] = 0;  // the built-in synthesizer
  PortVars->OpenOutputs = 1;
  for (const std::string& font : {std::string(kDefaultSoundFont), damaged}) {
    SCOPED_TRACE(font);
    boxes_.Clear();
    SetSynthSoundFont(font);
    SynthPort::Prepare(font);
    ASSERT_TRUE(OpenMidiOut(1)) << EngineLastError();
    auto synth = std::dynamic_pointer_cast<SynthPort>(MidiEngine::Instance().OutputPortObject(1));
    ASSERT_TRUE(synth);
    ASSERT_FALSE(synth->Ready()) << "made before the Play";
    for (int play = 0; play < 2; ++play) {
      PlayCurrentSong(false, true);
      EXPECT_EQ(SongPlaying, 1);
      EXPECT_EQ(synth->Ready(), font == kDefaultSoundFont) << "the song started before the synthesizer was made";
      StopCurrentSong();
    }
    if (font == kDefaultSoundFont) {
      EXPECT_TRUE(boxes_.boxes().empty());
    } else {
      ASSERT_EQ(boxes_.boxes().size(), 1u) << "said once";
      EXPECT_EQ(boxes_.boxes()[0].text.rfind(LoadStringById(9601), 0), 0u) << boxes_.boxes()[0].text;
    }
    CloseMidiOut(1);
  }
  SetSynthSoundFont("");
}
}  // namespace
