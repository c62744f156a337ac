// What loading a song sets beyond its files: the content's per-song values,
// the resets of the playback settings, the tempo map an audio song takes
// from its bars, the remembered MIDI tempo, and the loop-start question at
// play.
#include "audio/Overview.h"
#include "audio/Pitch.h"
#include "content/BarArray.h"
#include "content/ContentDefinition.h"
#include "mainwindow/LoopPoints.h"
#include "shared/SettingsKeys.h"
#include "tests/mainwindow/MainWindowTestSupport.h"
#include "tests/support/SoxFixtures.h"

namespace {

// Songs 1..: MIDI files; songs listed in `waves` also have a wave (never
// opened: the header is taken as read) and a bar array of `bars`.
class AudioSongs : public FakeSongs {
public:
  std::map<int, std::vector<int32_t>> bars;  // bar start samples per song
  int64_t endSamples = 0;
  std::vector<bool> controlResets;  // keepTemporary of each reset
  std::vector<std::string> loopCalls;

  SongTypeFlags SongType(int song) override {
    SongTypeFlags f = FakeSongs::SongType(song);
    if (bars.count(song)) f.audioTracks = 2, f.barArray = true;
    return f;
  }
  std::string SongFile(int song, const std::string& suffix) override {
    if (suffix == ".WAV" && bars.count(song)) return "/nowhere/AB00" + std::to_string(song) + ".WAV";
    return FakeSongs::SongFile(song, suffix);
  }
  bool LoadWaveHeader() override { return true; }
  int64_t MediaEndSamples44k() override { return endSamples; }
  int32_t MediaEndTick() override { return 9600; }
  bool ReadBarArray(int song) override {
    auto it = bars.find(song);
    if (it == bars.end()) return false;
    BarArray.clear();
    for (int32_t s : it->second) {
      TBarRecord r;
      r.SamplePosition = s;
      BarArray.push_back(r);
    }
    BarArrayHeader.SetCount(int32_t(BarArray.size()));
    BarCount = int16_t(BarArray.size());
    return true;
  }
  void ClearBarArray() override { ResetBarArrayState(); }
  void ResetSongControls(bool keepTemporary) override { controlResets.push_back(keepTemporary); }
  void RecomputeLoopPoints(bool keepLength) override { loopCalls.push_back(keepLength ? "compute keep" : "compute"); }
  void MoveLoopStartToPosition() override { loopCalls.push_back("move start"); }
};

class SongValuesTest : public MainWindowTest {
protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    SetSongServices(&audio_);
    ResetBarArrayState();
  }
  void TearDown() override {
    SongKeyTable.clear();
    BarNumberOffsetTable.clear();
    SongResolutionTable.clear();
    ResetBarArrayState();
    TemporarySettingsActive = 0;
    LoopEnabled = 0;
    PitchSemitones = PitchOctaves = PitchCents = 0;
    ApplyPitchSetting();
    SemitoneShift = 0;
    MainWindowTest::TearDown();
  }
  void Add(int song, const std::string& path) {
    audio_.midi[song] = path;
    SongTypeFlags f;
    f.midi = true;
    audio_.types[song] = f;
  }
  // Tempo 120 from tick 0, 60 from tick 960.
  std::string WriteTwoTempoSong(const std::string& name) {
    TrackBytes t;
    t.Tempo(0, 500000).On(0, 0, 60, 100).Off(960, 0, 60).Tempo(0, 1000000).On(0, 0, 62, 100).Off(960, 0, 62).End();
    return folder_.Write(name, Smf(0, 480, {t}));
  }
  static std::vector<std::pair<int32_t, int32_t>> TempoMap() {
    std::vector<std::pair<int32_t, int32_t>> map;
    for (const TTempoNode* n = TempoFirst; n; n = n == TempoLast ? nullptr : n->next) map.emplace_back(n->tick, n->Tempo);
    return map;
  }
  // Every setting a new song clears, set to something else.
  static void ChangePlaySettings() {
    PitchSemitones = 3;
    PitchCents = 20;
    ApplyPitchSetting();
    SemitoneShift = 2;
    LoopEnabled = 1;
  }

  AudioSongs audio_;
};

TEST_F(SongValuesTest, KeyIndexesGiveTheirSignatures) {
  const struct {
    int index, signature;
  } cases[] = {{1, 0},  {2, -5}, {7, -6}, {12, 5},  {13, 7},  {14, -3}, {15, 6}, {16, -4}, {17, -2},
               {18, -3}, {26, -7}, {27, 0}, {30, 4}, {31, 6}, {33, 5},  {0, 0},  {34, 0},  {-1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(KeySignatureForSongKey(c.index), c.signature);
  }
}

TEST_F(SongValuesTest, ANewSongTakesItsContentValuesAndClearsThePlaySettings) {
  Add(1, WriteSong("AB001.MID"));
  Add(2, WriteSong("AB002.MID", 70));
  SongKeyTable.assign(3, 0);
  SongKeyTable[1] = 15;  // F#
  BarNumberOffsetTable.assign(3, 0);
  BarNumberOffsetTable[1] = -1;
  SongResolutionTable.assign(3, 4);
  SongResolutionTable[1] = 2;

  ChangePlaySettings();
  FillPlayQueue({1, 2}, true, 0);
  ASSERT_TRUE(LoadQueuedSong());
  EXPECT_EQ(KeySignature, 6);
  EXPECT_EQ(SongBarNumberOffset, -1);
  EXPECT_EQ(SongNotationResolution, 2);
  EXPECT_EQ(PitchSemitones, 0);
  EXPECT_EQ(PitchCents, 0);
  EXPECT_DOUBLE_EQ(PlaybackRatio, 1.0);
  EXPECT_EQ(SemitoneShift, 0);
  EXPECT_EQ(LoopEnabled, 0);
  EXPECT_EQ(Loop.rememberedType, -1);

  // A page button's temporary settings survive the next song.
  ChangePlaySettings();
  TemporarySettingsActive = 1;
  AdvancePlayQueue();
  ASSERT_TRUE(LoadQueuedSong());
  EXPECT_EQ(CurrentSong, 2);
  EXPECT_EQ(KeySignature, 0);  // no KEY= for song 2: the file's
  EXPECT_EQ(SongBarNumberOffset, 0);
  EXPECT_EQ(SongNotationResolution, 4);
  EXPECT_EQ(PitchSemitones, 3);
  EXPECT_EQ(SemitoneShift, 2);
  EXPECT_EQ(LoopEnabled, 0);  // kept, but a song without a bar array cannot loop
  EXPECT_EQ(audio_.controlResets, (std::vector<bool>{false, true}));

  // Without the tables (content that gives none) nothing is read.
  SongKeyTable.clear();
  BarNumberOffsetTable.clear();
  SongResolutionTable.clear();
  AdvancePlayQueue();
  ASSERT_TRUE(LoadQueuedSong());
  EXPECT_EQ(SongBarNumberOffset, 0);
  EXPECT_EQ(SongNotationResolution, 0);
}

TEST_F(SongValuesTest, AnAudioSongFollowsItsBarsAndAMidiSongKeepsItsTempos) {
  Add(1, WriteTwoTempoSong("AB001.MID"));
  Add(2, WriteTwoTempoSong("AB002.MID"));
  // 4/4 at 480: bars of 2 s, 2 s and 3 s, and a last bar whose 1 s to the
  // audio end keeps the tempo of the bar before.
  audio_.bars[2] = {0, 88200, 176400, 308700};
  audio_.endSamples = 352800;

  FillPlayQueue({1, 2}, true, 0);
  ASSERT_TRUE(LoadQueuedSong());
  const std::vector<std::pair<int32_t, int32_t>> midi = {{0, 120}, {960, 60}};
  EXPECT_EQ(TempoMap(), midi);

  AdvancePlayQueue();
  ASSERT_TRUE(LoadQueuedSong());
  ASSERT_EQ(CurrentSong, 2);
  const std::vector<std::pair<int32_t, int32_t>> bars = {{0, 120}, {1920, 120}, {3840, 80}, {5760, 80}};
  EXPECT_EQ(TempoMap(), bars);
  EXPECT_EQ(Services().RoadState().midiFirstTempo, 120);

  // A wave that did not open leaves the MIDI file's tempos: nothing to follow.
  audio_.bars[1] = {0, 88200};
  FillPlayQueue({1}, true, 0);
  audio_.endSamples = 0;
  ASSERT_TRUE(LoadQueuedSong());
  EXPECT_EQ(TempoMap(), midi);
}

TEST_F(SongValuesTest, MidiOnlyPlaybackGetsTheRememberedTempoMapBack) {
  Add(1, WriteTwoTempoSong("AB001.MID"));
  FillPlayQueue({1}, true, 0);
  ASSERT_TRUE(LoadQueuedSong());
  const auto loaded = TempoMap();
  auto spoil = [] {
    TempoFirst->Tempo = 200;
    auto* extra = new TTempoNode{};
    extra->tick = 5000;
    extra->Tempo = 90;
    TempoLast->next = extra;
    TempoLast = extra;
    RecomputeTempoMs();
  };

  spoil();
  PlayMediaType = 0;  // the media plays: its tempos stay
  RestoreMidiTempo();
  EXPECT_NE(TempoMap(), loaded);

  PlayMediaType = 1;
  TimeVars->PlayPosition = 1200;  // in the second segment
  RestoreMidiTempo();
  EXPECT_EQ(TempoMap(), loaded);
  EXPECT_EQ(TempoVars->Tempo, 60);
  EXPECT_DOUBLE_EQ(TempoLast->ms, 1000.0);  // 960 ticks at 120

  // Play with MIDI alone restores it as well.
  OpenRecordingPort();
  spoil();
  TimeVars->PlayPosition = 0;
  PlayCurrentSong(false, false);
  EXPECT_EQ(SongPlaying, 1);
  EXPECT_EQ(TempoMap(), loaded);
  StopCurrentSong();
}

TEST_F(SongValuesTest, PlayOutsideALoopPointsLoopAsksToMoveTheLoopStart) {
  Add(1, WriteSong("AB001.MID"));
  FillPlayQueue({1}, true, 0);
  ASSERT_TRUE(LoadQueuedSong());
  OpenRecordingPort();
  const struct {
    const char* name;
    int loopType;
    bool temporary;
    int32_t position;
    int answer;
    std::vector<std::string> calls;  // ComputeLoopPoints(false) comes from the refresh flag
  } cases[] = {
      {"outside, yes", kLoopPoints, false, 200, IDYES, {"move start", "compute keep", "compute"}},
      {"outside, no", kLoopPoints, false, 200, IDNO, {"compute"}},
      {"inside", kLoopPoints, false, 400, IDYES, {"compute"}},
      {"at the loop end", kLoopPoints, false, 480, IDYES, {"compute"}},
      {"another loop type", kLoopSection, false, 200, IDYES, {"compute"}},
      {"temporary settings", kLoopPoints, true, 200, IDYES, {"compute"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    boxes_.Clear();
    boxes_.SetAnswer(c.answer);
    audio_.loopCalls.clear();
    UserSettings.LoopType = uint8_t(c.loopType);
    TemporarySettingsActive = c.temporary;
    LoopEnabled = 1;
    LoopStartTick = 240;
    LoopEndTick = 480;
    TimeVars->PlayPosition = c.position;
    PlayCurrentSong(true, true);
    bool outside = c.position < 240 || c.position > 480;
    bool asks = c.loopType == kLoopPoints && !c.temporary && outside;
    ASSERT_EQ(boxes_.boxes().size(), asks ? 1u : 0u);
    if (asks) {
      EXPECT_EQ(boxes_.boxes()[0].text, LoadStringById(822));
    }
    EXPECT_EQ(audio_.loopCalls, c.calls);
    EXPECT_EQ(SongPlaying, 1);
    StopCurrentSong();
  }

  // Play while playing asks nothing; without looping nothing is recomputed.
  LoopEnabled = 0;
  TemporarySettingsActive = 0;
  UserSettings.LoopType = kLoopPoints;
  audio_.loopCalls.clear();
  boxes_.Clear();
  PlayCurrentSong(true, true);
  LoopEnabled = 1;
  TimeVars->PlayPosition = 100;
  PlayCurrentSong(true, true);
  EXPECT_TRUE(boxes_.boxes().empty());
  EXPECT_TRUE(audio_.loopCalls.empty());
  StopCurrentSong();
}

TEST_F(SongValuesTest, TheOverviewComesFromTheSongsFileOrIsBuiltFromItsWave) {
  SoxFolder dir;
  ASSERT_TRUE(dir.Sox("-r 44100 -n -b 16 -c 2 AB001.WAV synth 2 sine 440 fade q 0.5 -0 0.5"));
  const std::string wave = dir.Path("AB001.WAV"), ovu = dir.Path("AB001.OVU");
  OverviewBytes stored{};
  for (size_t i = 0; i < stored.size(); ++i) stored[i] = uint8_t(i % 200);
  SongTypeFlags audio;
  audio.audioTracks = 2;
  SongTypeFlags withOvu = audio;
  withOvu.overview = true;
  SongTypeFlags video = audio;
  video.video = true;

  // A video has none; a cancelled build leaves none and writes nothing.
  OverviewColumns.fill(7);
  EXPECT_FALSE(LoadSongOverview(video, "", wave, dir.Path("cache")));
  EXPECT_FALSE(LoadSongOverview(audio, "", wave, dir.Path("cache"),
                                [](const std::filesystem::path&, const std::filesystem::path&) { return OverviewResult::Cancelled; }));
  EXPECT_FALSE(std::filesystem::exists(ovu));

  // A wave song without its ".OVU" (or whose types still mark one that went
  // missing) gets it built beside the wave.
  for (const SongTypeFlags& type : {audio, withOvu}) {
    std::filesystem::remove(ovu);
    ASSERT_TRUE(LoadSongOverview(type, "", wave, dir.Path("cache")));
    EXPECT_TRUE(std::filesystem::exists(ovu));
  }
  EXPECT_EQ(OverviewColumns[0], 0);       // the fade starts in silence
  EXPECT_NE(OverviewColumns[310], 0);     // and is loud in the middle
  OverviewBytes built = OverviewColumns;

  // The song's own file is read as it is.
  {
    std::ofstream f(ovu, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(stored.data()), std::streamsize(stored.size()));
  }
  ASSERT_TRUE(LoadSongOverview(withOvu, ovu, wave, dir.Path("cache")));
  EXPECT_EQ(OverviewColumns, stored);
  // A broken one is built again from the wave.
  std::filesystem::resize_file(ovu, 100);
  ASSERT_TRUE(LoadSongOverview(withOvu, ovu, wave, dir.Path("cache")));
  EXPECT_EQ(OverviewColumns, built);
}

}  // namespace
