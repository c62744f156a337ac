// Loading the queued song: its MIDI file, its media, the content's values
// for it, its page files, and what loading remembers of its tempo map.
#include "mainwindow/SongLoader.h"

#include <algorithm>
#include <filesystem>

#include "content/ContentDefinition.h"
#include "mainwindow/EventPump.h"
#include "audio/AudioTime.h"
#include "audio/Overview.h"
#include "audio/Pitch.h"
#include "audio/WaveOutput.h"
#include "content/BarArray.h"
#include "content/SongLibrary.h"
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
constexpr uint16_t kStrBarArrayMissing = 385;
constexpr uint16_t kStrArchiveFailed = 386;
constexpr uint16_t kStrNotInContent = 9763;
constexpr int kSkippedAlertMs = 4000;

// The road's state of the services in use.
SongRoadState& Road() { return Services().RoadState(); }
}  // namespace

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
                      const std::string& cacheFolder, const OverviewLoader& load) {
  // Built the first time the song is opened, and again when its file went
  // missing or broke: a wave song's timeline is never left blank for want of it.
  std::filesystem::path base;
  if (type.overview && !ovuFile.empty()) base = std::filesystem::path(ovuFile).replace_extension();
  else if (type.audioTracks > 0 && !type.video && !waveFile.empty()) base = std::filesystem::path(waveFile).replace_extension();
  if (base.empty()) return false;
  OverviewResult r = load ? load(base, cacheFolder) : LoadOrBuildOverview(base, cacheFolder, {});
  return r == OverviewResult::Loaded || r == OverviewResult::Built;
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
    int32_t endTick = PlayedLengthTick(midiEnd, road.mediaEndTick);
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
  // Taken out first: a play start among the steps drops the pump's command.
  DeferredCommand click = road.clickWaits ? Services().Pump().TakeDeferred() : nullptr;
  road.clickWaits = false;
  bool loaded = FinishSongLoad(load);
  std::vector<std::function<void(bool)>> steps = std::move(road.afterLoad);
  road.afterLoad.clear();
  for (auto& step : steps) step(loaded);
  if (click) click();
}
}  // namespace

bool SongLoadWaitsForVideo() { return Road().pendingLoad.has_value(); }

bool DeferWhileVideoOpens(DeferredCommand command) {
  SongRoadState& road = Road();
  if (!road.pendingLoad) return false;
  Services().Pump().Defer(std::move(command));
  road.clickWaits = true;
  return true;
}

void DropClickWaitingForVideo() {
  SongRoadState& road = Road();
  if (!road.clickWaits) return;
  road.clickWaits = false;
  Services().Pump().DropDeferred();
}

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
  std::string skipped;  // the songs passed over for want of their files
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
    if (song >= 1) skipped += (skipped.empty() ? "" : ", ") + SongFileName(song, ".MID");
    AdvancePlayQueue();
    previousSong = -1;
    if (attempt >= PlayQueueCount || PlayQueueCount == 1) break;
  }
  load.song = song;
  load.type = type;
  load.previousSong = previousSong;
  bool loaded = !SongMidiFileName.empty() || !SongWaveFileName.empty();
  // Songs without their files are named: in a box when nothing could be
  // loaded, else in the passing alert, so that play-all goes on.
  if (!skipped.empty()) {
    std::string text = LoadStringById(kStrNotInContent) + " " + skipped;
    if (loaded) {
      ShowAlert(text, kSkippedAlertMs);
    } else {
      ShowErrorText(text);
      Services().SongNotLoaded(song);
    }
  }
  if (loaded) {
    ApplySongValues(song);
    Services().SelectLoadedSongInBox();
    Services().LoadSongHtmlPages(song);
    if (song != previousSong) {
      Services().LoadOverview(song, type);
      load.bars = type.barArray && Services().ReadBarArray(song);
      if (!load.bars) {
        // Only for a bar array (or, below, an archive) the song-type index
        // promises: a song made without one is no fault, and a box at its
        // every load would tell the user nothing.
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
