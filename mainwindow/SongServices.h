// What song loading and playing need from the content, the song's audio and
// video, the page files and the main window's controls.
//
// The main window installs one implementation; tests give a fake. Every
// method has a default for a content set or a window that lacks the part
// (no media, no page files, no controls), so the MIDI road works alone.
//
// The services also carry what the road needs of its window: the pump (the
// instruments to clear, the one deferred command) and the transport (the
// loop points), given at construction. Services without a window have an
// idle pump of their own and no transport.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "mainwindow/EventPump.h"

struct MainTransportState;

// The companion files a song has (its song-type record).
struct SongTypeFlags {
  bool midi = false;
  uint8_t audioTracks = 0;  // 0 without a wave
  bool video = false;
  bool wmv = false;
  bool pageButtons = false;  // ".ZBC"
  bool barArray = false;     // ".BRY"
  bool overview = false;     // ".OVU"
  bool overviewBitmap = false;  // ".OVB"
  bool pageArchive = false;  // a screen- or full-page archive
};

// A load whose video still opens: what its last steps need.
struct PendingSongLoad {
  int song = 0;
  SongTypeFlags type;
  int previousSong = -1;
  std::string previousMidi, previousMedia;
  bool midiChanged = false, mediaChanged = false;
  bool bars = false;  // the song's bar array was read
};

// What the song road keeps of the loaded song and of its playing. It goes
// with the services object in use (the window's SongMedia, a test's fake).
struct SongRoadState {
  bool loadingQueue = false;  // LoadQueuedSong runs after its first checks
  bool playStarting = false;  // PlayCurrentSong runs (StartingPlayback is also a song step's mark)
  bool userStopped = false;   // the last stop came from the user, not the song's end
  bool noPageBitmaps = true;  // the song has no usable bar array or page archive
  // The wave output's latency for the current format (ms), computed at each start.
  int32_t waveOutputLatencyMs = 0;
  // Output bytes that lie before the last loop return of the wave output.
  int64_t waveLoopOffset = 0;
  // The media's end as a tick (TimeVars->AudioEndTick mirrors it).
  int32_t mediaEndTick = 0;
  // The song time (ms) at which the wave stream's byte 0 is heard: the
  // loop start's after a loop return.
  int32_t waveStreamOriginMs = 0;
  // The tempo of the song's first tempo node, and the whole tempo map
  // ((tick, tempo) of every node) as loading left it.
  int32_t midiFirstTempo = 120;
  std::vector<std::pair<int32_t, int32_t>> midiTempoMap;
  // When the engine's clock last followed a slip of the wave device (us).
  int64_t lastShiftUs = 0;
  // An OpenVideo has not called back yet; the load it belongs to, and what
  // runs once it has finished (AfterSongLoad).
  bool videoOpening = false;
  std::optional<PendingSongLoad> pendingLoad;
  std::vector<std::function<void(bool loaded)>> afterLoad;
  // The pump's deferred command is a click made while the video opened.
  bool clickWaits = false;
};

class SongServices {
public:
  SongServices() = default;
  // A window's services: its pump and its transport outlive them.
  explicit SongServices(EventPump& pump, MainTransportState* transport = nullptr)
      : pump_(&pump), transport_(transport) {}
  SongServices(const SongServices&) = delete;
  SongServices& operator=(const SongServices&) = delete;
  virtual ~SongServices() = default;

  // The song road's state for the songs these services load.
  SongRoadState& RoadState() { return roadState_; }
  // The pump of the window these services belong to.
  EventPump& Pump() { return *pump_; }

  // ---- content ----
  virtual SongTypeFlags SongType(int /*song*/) { return {}; }
  // The full name of the song's file with that suffix (".MID", ".WAV",
  // ".AVI", ".WMV" (with its suffix), ".BRY" ...) where the data-file
  // locator finds it; "" when it is nowhere.
  virtual std::string SongFile(int /*song*/, const std::string& /*suffix*/) { return {}; }
  // The song's HTML pages into the panes when it asks for them.
  virtual void LoadSongHtmlPages(int /*song*/) {}

  // ---- audio and video ----
  // Reads the wave header of SongWaveFileName; false: the song plays as MIDI.
  virtual bool LoadWaveHeader() { return false; }
  // Opens a video and calls `opened` once with the result, at once or later
  // from the event loop (false: it cannot be opened, string 28 shown).
  virtual void OpenVideo(const std::string& /*path*/, std::function<void(bool ok)> opened) { opened(false); }
  virtual void CloseMedia() {}
  // The media end as a tick (the wave's end, or the video's length).
  virtual int32_t MediaEndTick() { return 0; }
  // Opens and primes the output at the heard position; false: stays stopped.
  virtual bool PrepareMedia(int32_t /*heardTick*/) { return false; }
  virtual void StartMedia() {}
  virtual void StopMedia() {}
  // The video's position (ms) while it plays; false when no video plays.
  virtual bool VideoPositionMs(int64_t& /*ms*/) { return false; }
  // True once the video has stopped by itself at its end.
  virtual bool VideoEnded() { return false; }
  // Moves the video to `ms` and plays it from there (loop return).
  virtual void RestartVideoAt(int64_t /*ms*/) {}
  // How long after the engine sends a note it is heard (ms).
  virtual int32_t MidiHeardDelayMs();
  // The wave output's latency for the song's format (ComputeWaveOutputLatencyMs)
  // and the extra offset in ms; 0 without a wave.
  virtual int32_t WaveOutputLatencyMs();
  // The overview of the song's audio.
  virtual void LoadOverview(int /*song*/, const SongTypeFlags& /*type*/) {}
  // Where the media ends as a 44.1 kHz sample number (the last bar's end
  // for the tempo map from the bar array); 0 without media.
  virtual int64_t MediaEndSamples44k();

  // ---- page files ----
  virtual bool ReadBarArray(int /*song*/) { return false; }
  virtual void ClearBarArray() {}
  // Reads the page-button file; false: no buttons.
  virtual bool ReadPageButtons(int /*song*/) { return false; }
  virtual void ClearPageButtons() {}
  // Loads the song's page archive into memory; false: no page bitmaps.
  virtual bool LoadPageArchive(int /*song*/) { return false; }

  // ---- the main window's controls ----
  virtual void SelectLoadedSongInBox() {}
  // The song chosen alone could not be loaded (it has none of its files):
  // the boxes go back to the song still loaded.
  virtual void SongNotLoaded(int /*song*/) {}
  virtual void ShowPlayType() {}
  // After a load that changed the files: length text, timeline, tempo box,
  // section box, memo and bitmap.
  virtual void SongDisplaysChanged() {}
  virtual void RaisePlayButton() {}
  // A song ended in play-all mode (the window may do more, such as ending
  // an automated run); the default goes on with the next queue entry.
  virtual void SongEndedInPlayAll();
  virtual void PressPlayButton() {}
  virtual void ShowSongMemoAndBitmap(int /*song*/) {}
  // A new song: the window's per-song controls go back to their start
  // (half speed up; unless `keepTemporary`: transposition and cents 0, the
  // Loop button up). The pitch and loop values themselves are reset by the
  // loader.
  virtual void ResetSongControls(bool /*keepTemporary*/) {}
  // The notation window takes the new song's values (WM_STAFF_REFRESH).
  virtual void RefreshNotation() {}

  // ---- loop points (the defaults go to the transport, when there is one) ----
  // ComputeLoopPoints with the window's inputs; keepLength keeps the loop's length.
  virtual void RecomputeLoopPoints(bool keepLength);
  // The timeline's loop start mark moves to the play position.
  virtual void MoveLoopStartToPosition();
  virtual void RepaintTimeline() {}

private:
  SongRoadState roadState_;
  EventPump ownPump_;
  EventPump* pump_ = &ownPump_;
  MainTransportState* transport_ = nullptr;
};

// The services in use (never null: a default object until one is installed).
SongServices& Services();
// Installs `services` (borrowed); nullptr restores the default.
void SetSongServices(SongServices* services);
