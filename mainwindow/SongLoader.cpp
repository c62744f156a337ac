#include "mainwindow/SongLoader.h"

#include <algorithm>
#include <cstdlib>

#include <filesystem>

#include "content/ContentDefinition.h"
#include "mainwindow/EventPump.h"
#include "audio/AudioTime.h"
#include "audio/Overview.h"
#include "audio/Pitch.h"
#include "audio/WaveOutput.h"
#include "content/BarArray.h"
#include "mainwindow/LoopPoints.h"
#include "mainwindow/MainTransport.h"
#include "mainwindow/PlaybackControls.h"
#include "mainwindow/MainWindowState.h"
#include "mainwindow/PlayQueue.h"
#include "mainwindow/ProgramEnvironment.h"
#include "mainwindow/SongServices.h"
#include "platform/engine/Engine.h"
#include "platform/ui/Clock.h"
#include "shared/MessageBox.h"
#include "shared/SettingsBinary.h"
#include "shared/SettingsKeys.h"
#include "shared/StringTable.h"
#include "song/HandAssignment.h"
#include "song/MidiFileReader.h"
#include "song/MusicalTime.h"
#include "song/Rounding.h"
#include "song/SongModel.h"
#include "song/Transport.h"

uint8_t TemporarySettingsActive = 0;
int32_t SongBarNumberOffset = 0;
int32_t SongNotationResolution = 0;

namespace {
SongServices gDefaultServices;
SongServices* gServices = &gDefaultServices;

constexpr uint16_t kStrBarArrayMissing = 385;
constexpr uint16_t kStrArchiveFailed = 386;

// The road's state of the services in use.
SongRoadState& Road() { return Services().RoadState(); }
}  // namespace

SongServices& Services() { return *gServices; }
void SongServices::SongEndedInPlayAll() { ContinuePlayAll(); }
int32_t SongServices::MidiHeardDelayMs() { return Switches ? std::clamp<int32_t>(Switches->SynthLatency, 0, 2000) : 0; }
void SetSongServices(SongServices* services) { gServices = services ? services : &gDefaultServices; }
int64_t SongServices::MediaEndSamples44k() {
  return SongWaveFileName.empty() ? 0 : WaveBytesToSamples44k(WaveEvent.dataSize);
}
void SongServices::RecomputeLoopPoints(bool keepLength) { MainTransport().host.RecomputeLoopPoints(keepLength); }
void SongServices::MoveLoopStartToPosition() { MainTransport().host.MoveLoopStartToPosition(); }

void ResetSongLoaderState() {
  Road() = {};
  TemporarySettingsActive = 0;
  SongBarNumberOffset = 0;
  SongNotationResolution = 0;
}

int KeySignatureForSongKey(int keyIndex) {
  // KEY= order: C Db D Eb E F Gb G Ab A Bb B C# D# F# G# A#, then the minors
  // Cm Dbm Dm Ebm Em Fm Gbm Gm Abm Am Bbm Bm C#m D#m F#m G#m.
  static constexpr int8_t kSignature[34] = {0,  0, -5, 2,  -3, 4,  -1, -6, 1,  -4, 3,  -2, 5,  7, -3, 6, -4, -2,
                                            -3, 4, -1, -6, 1,  -4, 3,  -2, -7, 0,  -5, 2,  4, 6,  3, 5};
  return keyIndex >= 1 && keyIndex <= 33 ? kSignature[keyIndex] : 0;
}

void RememberMidiTempo() {
  SongRoadState& road = Road();
  road.midiTempoMap.clear();
  for (const TTempoNode* n = TempoFirst; n; n = n == TempoLast ? nullptr : n->next)
    road.midiTempoMap.emplace_back(n->tick, n->Tempo);
  road.midiFirstTempo = TempoFirst ? TempoFirst->Tempo : 120;
}

void RestoreMidiTempo() {
  const std::vector<std::pair<int32_t, int32_t>>& remembered = Road().midiTempoMap;
  if (PlayMediaType == 1 && !remembered.empty()) {
    // Rebuilt only when something changed it since loading.
    std::vector<std::pair<int32_t, int32_t>> now;
    for (const TTempoNode* n = TempoFirst; n; n = n == TempoLast ? nullptr : n->next) now.emplace_back(n->tick, n->Tempo);
    if (now != remembered) {
      ClearTempoMap();
      TempoFirst->Tempo = remembered[0].second;
      TTempoNode* last = TempoFirst;
      for (size_t i = 1; i < remembered.size(); ++i) {
        auto* node = new TTempoNode{};
        node->tick = remembered[i].first;
        node->Tempo = remembered[i].second;
        last->next = node;
        last = node;
      }
      TempoLast = last;
      RecomputeTempoMs();
    }
  }
  if (TimeVars) SeekTempoToTick(GetHeardPositionTick());
}

bool LoadSongOverview(const SongTypeFlags& type, const std::string& ovuFile, const std::string& waveFile,
                      const std::string& cacheFolder, bool developerMode) {
  std::filesystem::path base;
  if (type.overview && !ovuFile.empty()) base = std::filesystem::path(ovuFile).replace_extension();
  else if (developerMode && type.audioTracks > 0 && !type.video && !waveFile.empty())
    base = std::filesystem::path(waveFile).replace_extension();
  if (base.empty()) return false;
  OverviewResult r = LoadOrBuildOverview(base, cacheFolder, {});
  return r == OverviewResult::Loaded || r == OverviewResult::Built;
}

void CheckLoopStartOnPlay() {
  if (!LoopEnabled || UserSettings.LoopType != kLoopPoints || TemporarySettingsActive) return;
  int32_t position = TimeVars->PlayPosition;
  if (position >= LoopStartTick && position <= LoopEndTick) return;
  if (!AskYesNo(LoadStringById(kStrMoveLoopStart))) return;
  Services().MoveLoopStartToPosition();
  Services().RecomputeLoopPoints(true);
  Services().RepaintTimeline();
}

int32_t ComputeWaveOutputLatencyMs(int formatCode, int64_t bytesPerSecond) {
  // A MIDI-only song has no wave format: no latency rather than a division by 0.
  if (bytesPerSecond <= 0 || formatCode < 1 || formatCode > kWaveFormatCodes) return 0;
  const TDmaEntry& e = DmaTable[formatCode];
  long double perMs = (long double)bytesPerSecond / 1000.0L;
  int64_t ms = RoundEven(e.Size * 1.5L / perMs);
  if (e.Offset != 0) ms += RoundEven(e.Offset / perMs);
  return int32_t(std::clamp<int64_t>(ms, 0, 60'000));
}

// ---- patch and drum fixes ----

namespace {
// Calls f(node, prev) for a track's opening events: every event at tick 0
// and at least the first 20. f returns false to stop.
template <class F>
void WalkOpeningEvents(int track, F f) {
  NodeIndex prev = kNilNode;
  int count = 0;
  for (NodeIndex n = TrackFirst[track]; n != kNilNode; ++count) {
    if (count >= 20 && Node(n).Tick() != 0) break;
    NodeIndex next = Node(n).next;
    if (!f(n, prev)) return;
    prev = n;
    n = next;
  }
}

bool IsDrumTrack(int track) {
  bool drum = false;
  WalkOpeningEvents(track, [&](NodeIndex n, NodeIndex) {
    uint8_t s = Node(n).status;
    if (s >= 0x80 && s < 0xF0) {
      drum = (s & 15) == 9;
      return false;
    }
    return true;
  });
  return drum;
}
}  // namespace

bool ApplyPatchAndDrumFixes(bool useFilePatches, bool cardSupportsBrushes) {
  bool brushes = false;
  for (int t = 1; t <= kTrackCount && !brushes; ++t) {
    if (TrackFirst[t] == kNilNode) continue;
    WalkOpeningEvents(t, [&](NodeIndex n, NodeIndex) {
      const TEventNode& e = Node(n);
      if (e.status == 0xC9 && e.Data1 == 40) brushes = true;
      return !brushes;
    });
  }
  if (brushes && !cardSupportsBrushes) {
    for (int t = 1; t <= kTrackCount; ++t) {
      if (TrackFirst[t] != kNilNode && IsDrumTrack(t)) {
        FreeTrackEvents(t);
        RecountTracks();
        break;
      }
    }
  }
  for (int t = 1; t <= kTrackCount; ++t) {
    if (TrackFirst[t] == kNilNode || TrackVars->TrackPatch[t] != 255) continue;
    WalkOpeningEvents(t, [&](NodeIndex n, NodeIndex) {
      const TEventNode& e = Node(n);
      if ((e.status & 0xF0) != 0xC0) return true;
      if (useFilePatches) TrackVars->TrackPatch[t] = e.Data1;
      DeleteEvent(t, n);
      return false;
    });
  }
  return brushes;
}

int32_t LastNoteEndTick() {
  int32_t end = TimeVars->SongEnd;
  for (int t = 1; t <= kTrackCount; ++t)
    for (NodeIndex n = TrackFirst[t]; n != kNilNode; n = Node(n).next) {
      const TEventNode& e = Node(n);
      // Only note-ons carry a duration (0xB0, 0xD0 and 0xF0 share the bits).
      if ((e.status & 0xF0) == 0x90) end = std::max(end, e.Tick() + int32_t(e.word));
    }
  return end;
}

// ---- stopping and queueing ----

void StopCurrentSong() {
  if (!SongPlaying) return;
  SongPlaying = 0;
  UserStopped = 1;
  SyncMidiToMedia();
  StopPlayback(true);
  MainPump().ClearInstruments();
}

void PlaySongQueue(const std::vector<uint16_t>& listSongs, bool single, int selected) {
  // While a load waits for its video the queue stays as it is.
  if (SongPlaying || SongRoadBusy()) return;
  FillPlayQueue(listSongs, single, selected);
  MainPump().ClearInstruments();
  if (LoadQueuedSong()) AfterSongLoad([](bool loaded) {
      if (loaded) PlayCurrentSong(true, true);
    });
}

bool LoadSelectedSongAtStart(const std::vector<uint16_t>& listSongs, int selected) {
  if (Switches && Switches->Playing) return false;
  FillPlayQueue(listSongs, true, selected);
  return LoadQueuedSong();
}

void ContinuePlayAll() {
  AdvancePlayQueue();
  TimeVars->PlayPosition = 0;
  SeekTempoToTick(0);
  AudioSamplePosition = TickToSamplePosition(GetHeardPositionTick());
  LoadQueuedSong();
  AfterSongLoad([](bool) {
    if (PlayQueueCount < 2) Services().RaisePlayButton();
    else if (!StartingPlayback) PlayCurrentSong(true, true);
  });
}

// ---- loading ----

namespace {
void VideoOpened(bool ok);

// Opens the MIDI file of `song`; true when the song's MIDI was (re)loaded.
void LoadSongMidi(int song, const SongTypeFlags& type, bool& midiChanged) {
  std::string name = type.midi ? Services().SongFile(song, ".MID") : std::string();
  if (!type.midi || name.empty()) {
    // Without a MIDI file the model is emptied once per song change.
    if (!SongMidiFileName.empty() || CurrentSong != song) {
      FreeAllTrackEvents();
      ClearTempoMap();
      ClearMeterMap();
      ResetSongState();
      TempoVars->Resolution = 480;
      SongMidiFileName.clear();
      RememberMidiTempo();
      midiChanged = true;
    }
    return;
  }
  if (name == SongMidiFileName) return;
  CurrentSong = song;
  midiChanged = true;
  FreeAllTrackEvents();
  ClearMeterMap();
  ClearTempoMap();
  ResetSongState();
  std::string file = name;
  // A file that is not a MIDI file fails the load (its message was shown).
  if (LoadMidiFile(file) == MidiLoadResult::Refused) {
    SongMidiFileName.clear();
    RememberMidiTempo();  // nothing of the previous song's tempos comes back
    return;
  }
  SongMidiFileName = name;
  SongUsesBrushes =
      ApplyPatchAndDrumFixes(ContentLayout.UsePatchesInMidiFiles != 0, UserSettings.SoundCardSupportsBrushes != 0);
  RecountTracks();
  UpdateSongEnd();
  if (UserSettings.PianoHandSplitting && PianoTrack >= 1 && PianoTrack <= kTrackCount)
    SplitTrackIntoHands(0, TimeVars->SongEnd, PianoTrack);
  RememberMidiTempo();
  if (type.audioTracks == 0 || type.video) {
    SeekAllTracks(0);
    Road().mediaEndTick = LastNoteEndTick();
  }
}

void LoadSongMedia(int song, const SongTypeFlags& type, bool& mediaChanged) {
  if (type.audioTracks == 0 && !type.video) {
    if (!SongWaveFileName.empty()) {
      Services().CloseMedia();
      mediaChanged = true;
    }
    SongWaveFileName.clear();
    return;
  }
  std::string suffix = type.video ? (type.wmv ? ".WMV" : ".AVI") : ".WAV";
  std::string name = Services().SongFile(song, suffix);
  if (name == SongWaveFileName && !name.empty()) return;
  mediaChanged = true;
  RestoreMidiTempo();
  CurrentSong = song;
  Services().CloseMedia();
  SongWaveFileName = name;
  WaveHeaderStale = true;
  if (name.empty()) return;
  if (type.video) {
    // The video opens in the background: the load's last steps wait for it.
    Road().videoOpening = true;
    Services().OpenVideo(name, [](bool ok) { VideoOpened(ok); });
  } else if (!Services().LoadWaveHeader()) {
    SongWaveFileName.clear();
  }
}
// The content's values for the song and the per-song resets of the
// playback settings.
void ApplySongValues(int song) {
  if (song >= 0 && size_t(song) < SongKeyTable.size() && SongKeyTable[size_t(song)] != 0)
    KeySignature = int8_t(KeySignatureForSongKey(SongKeyTable[size_t(song)]));
  if (!TemporarySettingsActive) {
    PitchOctaves = PitchSemitones = 0;
    PitchCents = 0;
    ApplyPitchSetting();
    SemitoneShift = 0;
    ApplyPartTranspositions(0);
    LoopEnabled = 0;
  }
  Services().ResetSongControls(TemporarySettingsActive != 0);
  Loop.rememberedType = -1;
  SongBarNumberOffset = song >= 0 && size_t(song) < BarNumberOffsetTable.size() ? BarNumberOffsetTable[size_t(song)] : 0;
  SongNotationResolution =
      song >= 0 && size_t(song) < SongResolutionTable.size() ? SongResolutionTable[size_t(song)] : 0;
  Services().RefreshNotation();
}

// An audio or video song follows its bars: one tempo node per bar.
void TempoMapFromBars() {
  int64_t end = Services().MediaEndSamples44k();
  if (BarCount <= 0 || end <= 0) return;
  std::vector<int32_t> starts;
  starts.reserve(size_t(BarCount));
  for (int b = 0; b < BarCount && size_t(b) < BarArray.size(); ++b) starts.push_back(BarArray[size_t(b)].SamplePosition);
  BuildTempoMapFromAudioBars(starts, end);
  RememberMidiTempo();
}
}  // namespace

namespace {
// PlayCurrentSong runs (StartingPlayback is also a song step's busy mark,
// and a step loads).
struct PlayStartScope {
  SongRoadState& road = Road();
  PlayStartScope() { road.playStarting = true; }
  ~PlayStartScope() { road.playStarting = false; }
};
}  // namespace

bool SongRoadBusy() { return SongLoading || Road().playStarting; }

namespace {
// The load's steps once its media is known: the tempo map from the bars,
// the media's end, the play type, the length and the position, the
// displays. Ends the load.
bool FinishSongLoad(const PendingSongLoad& load) {
  SongRoadState& road = Road();
  const int song = load.song;
  bool loaded = !SongMidiFileName.empty() || !SongWaveFileName.empty();
  if (loaded && song != load.previousSong) {
    if (load.bars && !SongWaveFileName.empty()) TempoMapFromBars();
    if (!SongWaveFileName.empty()) road.mediaEndTick = Services().MediaEndTick();
    else if (SongMidiFileName.empty()) road.mediaEndTick = 0;
  }
  // The play type follows what the song has.
  if (PlayMediaType != 1 && SongWaveFileName.empty()) PlayMediaType = 1;
  else if (PlayMediaType != 0 && SongMidiFileName.empty()) PlayMediaType = 0;
  Services().ShowPlayType();
  if (loaded) {
    if (PlayMediaType != 0 && !SongMidiFileName.empty()) UpdateSongEnd();
    else TimeVars->SongEnd = road.mediaEndTick;
    if (SongWaveFileName.empty()) TimeVars->AudioEndTick = std::max<int32_t>(road.mediaEndTick, TimeVars->SongEnd);
    else TimeVars->AudioEndTick = road.mediaEndTick;
    // The length runs to the last note's end, not to its start.
    int32_t midiEnd = std::max<int32_t>(TimeVars->SongEnd, LastNoteEndTick());
    int32_t endTick = SongWaveFileName.empty() ? midiEnd : std::min<int32_t>(midiEnd, road.mediaEndTick);
    if (PlayMediaType == 0) endTick = road.mediaEndTick;
    SeekTempoToTick(std::max(endTick, 0));
    SongLengthMs = int32_t(RoundEven(MsAtTick(std::max(endTick, 0))));
    bool filesChanged = SongMidiFileName != load.previousMidi || SongWaveFileName != load.previousMedia ||
                        load.midiChanged || load.mediaChanged;
    if (filesChanged) {
      TimeVars->PlayPosition = 0;
      SeekAllTracks(0);
      RestoreMidiTempo();
      AudioSamplePosition = TickToSamplePosition(GetHeardPositionTick());
      Services().SongDisplaysChanged();
      Services().ShowSongMemoAndBitmap(song);
    }
  } else {
    road.noPageBitmaps = true;
  }
  SongLoading = 0;
  return loaded;
}

// The video of the song being loaded opened (or failed): at once, inside
// LoadQueuedSong, or later from the event loop, when the load ends here.
void VideoOpened(bool ok) {
  SongRoadState& road = Road();
  if (!road.videoOpening) return;
  road.videoOpening = false;
  if (!ok) SongWaveFileName.clear();
  if (road.loadingQueue || !road.pendingLoad) return;
  PendingSongLoad load = std::move(*road.pendingLoad);
  road.pendingLoad.reset();
  bool loaded = FinishSongLoad(load);
  std::vector<std::function<void(bool)>> steps = std::move(road.afterLoad);
  road.afterLoad.clear();
  for (auto& step : steps) step(loaded);
}
}  // namespace

bool SongLoadWaitsForVideo() { return Road().pendingLoad.has_value(); }

void AfterSongLoad(std::function<void(bool loaded)> step) {
  SongRoadState& road = Road();
  if (road.pendingLoad) road.afterLoad.push_back(std::move(step));
  else step(!SongMidiFileName.empty() || !SongWaveFileName.empty());
}

bool LoadQueuedSong() {
  if (SongRoadBusy()) return false;
  SongLoading = 1;
  if (PlayQueueCount == 0) {
    SongLoading = 0;
    return false;
  }
  SongRoadState& road = Road();
  road.loadingQueue = true;
  PlayMediaType = PreferredPlayMediaType;
  Services().ShowPlayType();
  PendingSongLoad load;
  load.previousSong = CurrentSong;
  load.previousMidi = SongMidiFileName;
  load.previousMedia = SongWaveFileName;
  int previousSong = CurrentSong;
  int song = 0;
  SongTypeFlags type;
  for (int attempt = 1;; ++attempt) {
    song = QueuedSong();
    type = Services().SongType(song);
    if (song != previousSong) {
      // Entries the engine wrote for the old song must not reach this one.
      BumpLoadGeneration();
      if (CircBuf) CircBuf->Flush();
    }
    LoadSongMidi(song, type, load.midiChanged);
    LoadedSongIsVideo = type.video && !GuitarWindowActive;
    LoadSongMedia(song, type, load.mediaChanged);
    if (!SongMidiFileName.empty() || !SongWaveFileName.empty()) {
      CurrentSong = song;
      break;
    }
    AdvancePlayQueue();
    previousSong = -1;
    if (attempt >= PlayQueueCount || PlayQueueCount == 1) break;
  }
  load.song = song;
  load.type = type;
  load.previousSong = previousSong;
  bool loaded = !SongMidiFileName.empty() || !SongWaveFileName.empty();
  if (loaded) {
    ApplySongValues(song);
    Services().SelectLoadedSongInBox();
    Services().LoadSongHtmlPages(song);
    if (song != previousSong) {
      Services().LoadOverview(song, type);
      load.bars = type.barArray && Services().ReadBarArray(song);
      if (!load.bars) {
        if (type.barArray && ShowErrorMessages) ShowErrorBox(LoadStringById(kStrBarArrayMissing));
        LoopEnabled = 0;
        Services().ClearBarArray();
      }
      if (!type.pageButtons || !Services().ReadPageButtons(song)) Services().ClearPageButtons();
      // A bad archive costs only the page bitmaps; the song still loads.
      bool archive = type.pageArchive && Services().LoadPageArchive(song);
      if (type.pageArchive && !archive && ShowErrorMessages)
        ShowErrorBox(LoadStringById(kStrArchiveFailed));
      // Page bitmaps need both the bar array and the archive.
      road.noPageBitmaps = !(load.bars && archive);
    }
  }
  road.loadingQueue = false;
  if (road.videoOpening) {
    // SongLoading stays set: the road is busy until the video's answer.
    road.pendingLoad = std::move(load);
    return true;
  }
  return FinishSongLoad(load);
}

// ---- playing ----

namespace {
std::function<void()> gBeforePlay;
}  // namespace

void SetBeforePlayHook(std::function<void()> hook) { gBeforePlay = std::move(hook); }

void PlayCurrentSong(bool preloadPage, bool refreshLoop) {
  (void)preloadPage;
  // Nothing may change while a song already plays: check that first.
  if (SongPlaying || StartingPlayback || SongRoadBusy()) return;
  if (CurrentSong < 0 || (SongMidiFileName.empty() && SongWaveFileName.empty())) return;
  PlayStartScope starting;
  StartingPlayback = 1;
  if (gBeforePlay) gBeforePlay();
  CheckLoopStartOnPlay();
  SongRoadState& road = starting.road;
  road.waveOutputLatencyMs = Services().WaveOutputLatencyMs();
  if (PortVars && PortVars->OutputDeviceCount > 0 && PortVars->OutputHandle[1] == 0) OpenMidiOut(1);
  MainPump().DropDeferred();
  SongPlaying = 1;
  UserStopped = 0;
  road.waveLoopOffset = 0;
  int parts = std::min<int>(10, kTrackCount);
  if (PlayMediaType == 0) {
    Switches->CountIn = 0;
    TrackVars->MediaOnlyPlaying = 1;
    for (int t = 1; t <= parts; ++t) TrackVars->TrackMode[t] = 0;
  } else {
    TrackVars->MediaOnlyPlaying = 0;
    for (int t = 1; t <= parts; ++t) TrackVars->TrackMode[t] = 2;
  }
  if (PlayMediaType != 0 && !SongMidiFileName.empty()) UpdateSongEnd();
  else TimeVars->SongEnd = road.mediaEndTick;
  int32_t songEnd = TimeVars->SongEnd;
  int32_t midiEnd = std::max<int32_t>(songEnd, LastNoteEndTick());
  int32_t lengthTick = SongWaveFileName.empty() ? midiEnd : std::min(midiEnd, road.mediaEndTick);
  SeekTempoToTick(std::max(lengthTick, 0));
  SongLengthMs = int32_t(RoundEven(MsAtTick(std::max(lengthTick, 0))));
  if (refreshLoop && LoopEnabled) Services().RecomputeLoopPoints(false);
  AudioSamplePosition = 0;
  int32_t heard = GetHeardPositionTick();
  if (heard != 0 && songEnd != 0 && heard >= songEnd) TimeVars->PlayPosition = 0;
  if (PlayMediaType == 1) RestoreMidiTempo();
  if (LoopEnabled) {
    heard = GetHeardPositionTick();
    if (heard >= LoopEndTick || heard < LoopStartTick) TimeVars->PlayPosition = LoopStartTick;
  }
  heard = GetHeardPositionTick();
  SeekAllTracks(heard);
  AudioSamplePosition = TickToSamplePosition(heard);
  TimeVars->PlaybackRatio = PlaybackRatio;
  for (int t = 1; t <= 11; ++t) {
    TrackVars->TrackVelocityOverride[t] = PlayMediaType == 3 ? 1 : 0;
    if (PlayMediaType != 3) TrackVars->TrackVelocity[t] = t <= kPartCount ? TrackSettings.PartVelocity[t] : 0;
  }
  if (PlayMediaType != 1 && !SongWaveFileName.empty()) {
    if (!Services().PrepareMedia(heard)) {
      SongPlaying = 0;
      StartingPlayback = 0;
      return;
    }
    // The prepare puts the ratio on whole cents: the engine plays at the wave's speed.
    TimeVars->PlaybackRatio = PlaybackRatio;
  }
  if (!StartPlayback()) {
    // The clock did not start (its message was shown): nothing plays.
    SongPlaying = 0;
    Services().StopMedia();
    Services().RaisePlayButton();
  } else {
    Services().PressPlayButton();
  }
  StartingPlayback = 0;
}

void WMWaveOutDone(uintptr_t device, intptr_t id) {
  // WaveOutDone frees and refills; a buffer a stop already took back (a
  // previous stream) changes nothing.
  WaveDoneResult result = WaveOutDone(device, id, false);
  // The first return shows the stream has settled: media sync starts then.
  if (result == WaveDoneResult::Returned && WaveLagMs == -1 && !InCountDown() && Switches->Playing)
    WaveLagMs = GetWaveLagMs(WaveOutPositionBytes());
  if (result != WaveDoneResult::LastBufferPlayed) return;
  FinishWaveAfterLastBuffer();
  if (!Switches->CountIn && Switches->Playing) StopPlayback(true);
  if (UserStopped || Switches->Playing || !SongPlaying) return;
  SongPlaying = 0;
  MainPump().ClearInstruments();
  if (PlayAllMode) Services().SongEndedInPlayAll();
  else Services().RaisePlayButton();
}

namespace {
void ChaseTo(int32_t tick, bool chased) {
  // While the engine plays, its timing thread alone writes PlayPosition and
  // the tempo segment: the chase and the new anchor go through its mailbox
  // (DLLChaseTime, CalcSongStart), and it enters the segment itself at the
  // anchor. Stopped, the window moves them.
  const bool engineOwns = EnginePlayInForce();
  const uint8_t tracking = Switches->TempoTracking;
  if (!engineOwns) {
    Switches->TempoTracking = 0;
    TimeVars->PlayPosition = tick;
  }
  if (chased) {
    if (PlayMediaType == 2 || PlayMediaType == 3) {
      TTimeVars* tv = TimeVars;
      DLLChaseTime(tick, tv);
    }
    DLLChaseTempo(tick);  // writes only when the engine does not
    if (PlayMediaType >= 1) SendNoteOffs(1);
  }
  CalcSongStart(tick);
  if (!engineOwns) Switches->TempoTracking = tracking;
}

int64_t HeardSamplePosition() {
  return TickToSamplePosition(GetHeardPositionTick()) - MsToSamples44k(GetActiveSynthLatency());
}

void SyncMidiToVideo() {
  int64_t ms = 0;
  if (Services().VideoEnded()) {
    if (SongPlaying && Switches->Playing) {
      StopPlayback(true);
      SongPlaying = 0;
      MediaEndReached = 1;
    }
    return;
  }
  if (!Services().VideoPositionMs(ms)) return;
  if (PlayMediaType != 0) ms += UserSettings.AudioOutputDelay;
  if (LoopEnabled && LoopEndTick > LoopStartTick && ms >= MsAtTick(LoopEndTick)) {
    SeekAllTracks(LoopStartTick);
    ms = int64_t(RoundEven(MsAtTick(LoopStartTick)));
    Services().RestartVideoAt(ms);
  }
  int32_t tick = std::max(0, WaveMsToTick(int32_t(ms), false));
  ChaseTo(tick, false);
  AudioSamplePosition = std::max<int64_t>(0, HeardSamplePosition());
}
}  // namespace

namespace {
// Below this the device's position jitter, not a slip; after a shift the
// engine takes it at its next tick and the device settles.
constexpr int64_t kSlipDeadBandUs = 15'000;
constexpr int64_t kSlipSettleUs = 100'000;
}  // namespace

void SyncMidiToMedia() {
  if (!Switches || Switches->SyncMode != 1 || !TimeVars) return;
  SongRoadState& road = Road();
  if (LoadedSongIsVideo && PlayMediaType != 1) return SyncMidiToVideo();
  // Wave and MIDI share the stream's frame clock: the engine's own time is
  // the wave's, nothing to chase (a chase would only add the jitter of
  // reading two clocks at two moments).
  if (TrackVars->MediaOnlyPlaying && WaveStreamLocked()) {
    // The device ran behind the clock (an underrun) or ahead of it: the
    // engine follows, the notes keep their frames.
    int64_t now = NowUs();
    int64_t slip = WaveStreamSlipUs();
    if (std::abs(slip) > kSlipDeadBandUs && now - road.lastShiftUs > kSlipSettleUs && Switches->Playing && !InCountDown()) {
      ShiftEngineClock(slip);
      road.lastShiftUs = now;
    }
    AudioSamplePosition = std::max<int64_t>(0, HeardSamplePosition());
    if (LoopEnabled) AudioSamplePosition = std::max<int64_t>(AudioSamplePosition, TickToSamplePosition(LoopStartTick));
    return;
  }
  // Until the first buffer came back the device's position is not settled.
  if (!TrackVars->MediaOnlyPlaying || WaveLagMs <= -1) return;
  int64_t bytes = WaveOutPositionBytes();
  if (bytes <= 0) return;
  if (PlaybackRatio != 1.0) bytes = RoundEven(bytes * (long double)PlaybackRatio);
  int64_t before = road.waveLoopOffset;
  if (WaveNextWrapBytes > 0 && bytes >= WaveNextWrapBytes) {
    road.waveLoopOffset = bytes >= WaveLoopWrapBytes ? WaveLoopWrapBytes : WaveNextWrapBytes;
    WaveLoopWrapBytes += LoopWrapOutputBytes();
    WaveNextWrapBytes = WaveLoopWrapBytes;
    road.waveStreamOriginMs = int32_t(WaveBytesToMs(LoopStartWaveBytes));
  }
  bool chased = road.waveLoopOffset != before;
  bytes -= road.waveLoopOffset;
  // One stream origin: the wave's position is where it is heard, and a note
  // the engine sends now is heard MidiHeardDelayMs later, so the engine runs
  // that far ahead of the heard audio.
  long double ms = road.waveStreamOriginMs + WaveBytesToMs(bytes) + Services().MidiHeardDelayMs();
  if (UserSettings.AudioOutputDelay != 0) ms += RoundEven(UserSettings.AudioOutputDelay * (long double)PlaybackRatio);
  ms -= RoundEven(road.waveOutputLatencyMs * (long double)PlaybackRatio);
  // Before the stream's first byte is heard the time would be negative.
  int32_t tick = std::max(0, WaveMsToTick(int32_t(std::max<long double>(ms, 0)), false));
  if (LoopEnabled && PlayMediaType == 0 && tick < LoopStartTick) tick = LoopStartTick;
  ChaseTo(tick, chased);
  AudioSamplePosition = std::max<int64_t>(0, HeardSamplePosition());
  if (LoopEnabled) AudioSamplePosition = std::max<int64_t>(AudioSamplePosition, TickToSamplePosition(LoopStartTick));
}
