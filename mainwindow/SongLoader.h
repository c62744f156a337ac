// The road every song choice takes: stop the current song, fill the queue,
// load the song at the queue position (MIDI file, overview, audio or video,
// HTML pages, bar array, page buttons, page archive, then the boxes, the
// length and position 0), and start it: PlayCurrentSong, the wave buffers'
// return and the MIDI engine chasing the audio or video.
//
// Loading is SongLoader.cpp, stopping, queueing and starting
// SongPlayback.cpp, following the media while playing MediaSync.cpp.
//
// Plain code over the song model, the engine blocks and the transport; what
// comes from the content, the media and the window goes through
// SongServices (Services()), which also holds the road's state. Window
// thread only.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "audio/Overview.h"
#include "mainwindow/MediaSync.h"
#include "mainwindow/MidiFileFixes.h"
#include "mainwindow/SongServices.h"

// The loader's own state (the media end, the page bitmaps, the wave sync,
// the remembered tempo map) is the SongRoadState of the services in use
// (Services().RoadState()). What stays here is shared with the transport, the
// page buttons and the notation.

// ---- per-song values, set at loading ----
// A page button's loop-song command holds temporary play settings; while it
// is set, loading a song keeps the pitch and the loop.
extern uint8_t TemporarySettingsActive;
// Added to the bar numbers the notation shows (BARNUMBERDISPLAYOFFSET=).
extern int32_t SongBarNumberOffset;
// The notation's lines per beat for the song (SONGRESOLUTION=, 1..4); 0 when
// the content gives no table.
extern int32_t SongNotationResolution;

// Back to a fresh road: these values and the road state of the services in use.
void ResetSongLoaderState();

// The key signature (sharps positive, flats negative) of a KEY= index 1..33;
// 0 for 0 or an index out of range. Keys past seven accidentals take their
// enharmonic (D# as Eb, G# as Ab, A# as Bb).
int KeySignatureForSongKey(int keyIndex);

// The song's tempo map as loading left it (the MIDI file's, or the one the
// bar array gave an audio song), kept so MIDI-only playback can get it back.
void RememberMidiTempo();
// With PlayMediaType 1 the tempo map gets back what loading remembered; in
// every case the tempo segment follows the heard position.
void RestoreMidiTempo();

// The song's audio overview into OverviewColumns (audio/Overview.h): the
// ".OVU" at `ovuFile` when the song has one, else the one beside `waveFile`
// (a video has none); a missing or unreadable file is built from the wave
// (through `load`, which may show progress and be cancelled; by default
// LoadOrBuildOverview without). `cacheFolder` takes what a read-only content
// folder cannot. True when the columns belong to the song.
using OverviewLoader = std::function<OverviewResult(const std::filesystem::path& base, const std::filesystem::path& cacheFolder)>;
bool LoadSongOverview(const SongTypeFlags& type, const std::string& ovuFile, const std::string& waveFile,
                      const std::string& cacheFolder, const OverviewLoader& load = {});

// Before playing: with looping on, the loop type "Loop Points" and no
// temporary settings, a play position outside the loop asks (string 822)
// whether the loop start moves there; yes moves the start mark and
// recomputes the loop keeping its length.
void CheckLoopStartOnPlay();
// The song's length in ticks as the timeline shows it: the longer of what
// plays (the MIDI to its last note's end, the song's audio), by play type.
int32_t PlayedLengthTick(int32_t midiEnd, int32_t mediaEnd);

// When a song plays: stops it (the media too) and clears the instruments.
void StopCurrentSong();
// Nothing while a song plays. Fills the queue from `listSongs` (position
// `selected` with `single`), loads the queued song and plays it.
void PlaySongQueue(const std::vector<uint16_t>& listSongs, bool single, int selected);
// At start-up: the selected song of the list loaded, not played.
bool LoadSelectedSongAtStart(const std::vector<uint16_t>& listSongs, int selected);
// A load or a play start is under way. A play start may wait pumping the
// window's messages (a count-in, SysEx sends), and a load lasts until its
// video has opened: a click delivered meanwhile starts neither a second
// load nor a play, here and nowhere else.
bool SongRoadBusy();
// Loads the song at the queue position, trying the next entries while a
// song has neither a MIDI nor a media file. True when a file was loaded, or
// when the song's video still opens: the load then ends when the video has
// opened or failed (SongLoadWaitsForVideo() until then, and SongRoadBusy()).
// False at once while SongRoadBusy().
bool LoadQueuedSong();
// The last load waits for its video to open.
bool SongLoadWaitsForVideo();
// A click (Play, a song choice, a song step) made while the last load waits
// for its video: kept as the pump's deferred command, replacing an earlier
// one, and run once the load has ended (the video opened, failed or timed
// out), after the load's own steps. True then: the caller does nothing now.
bool DeferWhileVideoOpens(DeferredCommand command);
// A Stop while the video opens: the click that waited is dropped.
void DropClickWaitingForVideo();
// Runs `step` once the last load has ended: at once unless it waits for its
// video, else when the video opened or failed. `loaded`: the song has a file.
void AfterSongLoad(std::function<void(bool loaded)> step);
// Starts the loaded song from the heard position; nothing while
// SongRoadBusy() or a song plays.
void PlayCurrentSong(bool preloadPage, bool refreshLoop);
// Runs in PlayCurrentSong once it is sure to start, before the loop and the
// ratio are taken (test automation sets a ratio or a loop there).
void SetBeforePlayHook(std::function<void()> hook);
// Runs in PlayCurrentSong once the loop type's points are worked out (test
// automation's own loop stands over them there).
void SetAfterLoopPointsHook(std::function<void()> hook);
// MM_WOM_DONE: a wave buffer came back (wParam the device, lParam its id).
void WMWaveOutDone(uintptr_t device, intptr_t id);
// A song ended in play-all mode: the next queue entry loads and, with two or
// more songs queued, plays.
void ContinuePlayAll();

// round(DmaTable[code].Size x 1.5 / bytesPerSecond x 1000), plus the extra
// bytes' time; 0 without a wave (bytesPerSecond 0) or for an unknown code.
int32_t ComputeWaveOutputLatencyMs(int formatCode, int64_t bytesPerSecond);
