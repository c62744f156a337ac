// The transport: starts and stops the MIDI engine for the loaded song, sets
// up the parts' MIDI channels before playing, sends single messages for a
// part (the guitar part fanned out to six channels), fine tuning and GM
// System On, records MIDI input into a take and merges or discards it,
// builds the tempo map of an audio song from its bar starts, orders the play
// queue at random, and chains the exit procedure that stops the engine.
//
// The transport works on the song model (SongModel.h), the engine blocks
// and the engine operations (Engine.h). It never includes window code: what
// the main window must do (post it a message, pump messages during a wait,
// start or stop the media, show the busy cursor) goes through the hooks
// below, which the main window installs and tests replace.
//
// Every wait (count-in, a SysEx done flag, the audio output delay) has a
// timeout, measured on NowMs() and, as a guard, in real time as well, so a
// virtual clock that nobody advances cannot hang it.
//
// Window thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <span>

#include "platform/engine/CircBuf.h"

// Messages the transport posts to the main window (through the post hook).
inline constexpr uint32_t kMsgPositionChanged = 0x400 + 4;  // WM_POSITION_CHANGED
// Ids of the transport's own texts (resources/strings/transport.txt).
inline constexpr uint16_t kStrBarTempoOutOfRange = 9200;
inline constexpr uint16_t kStrCountInStuck = 9201;

// ---- settings and play state (module globals; ResetTransportState) ----
// Parts set up from TrackSettings (the content's NUMBEROFTRACKS=), 1..10.
extern uint8_t PartCount;                          // 5
inline constexpr int GuitarTrackNumber = 4;        // the guitar part's track
// First of the six channels of the fanned-out guitar part (one per string), 1..11.
extern uint8_t GuitarBaseChannel;                  // 11
// Set: no bank or program changes are sent and every part's TrackPatch is 255.
extern uint8_t NoPatchChanges;                     // 0
// The song asks for the brush kit on channel 10 (set by song loading).
extern uint8_t SongUsesBrushes;                    // 0
// 0 the song's audio or video alone, 1 MIDI alone, 2 media with MIDI, 3 media with "SMIDI".
extern uint8_t PlayMediaType;                      // 1
// Cents of the audio pitch setting; MIDI is tuned by it while media plays.
extern int16_t PitchCents;                         // 0
extern uint8_t LoopEnabled;                        // 0
extern int32_t LoopStartTick;                      // 0
extern int32_t LoopEndTick;                        // 0

// ---- the take (the song model's pending chain, filled by recording) ----
extern int32_t TakeEventCount;   // events in the pending chain
extern uint8_t TakeStarting;     // 1: the next recorded event starts the chain
extern int32_t RecordStartTick;  // heard position when recording started
// More events than this in one take stop playback.
inline constexpr int32_t kMaxTakeEvents = 1'000'000'000 / 12;

// Everything above back to its start value (and the hooks and the random
// generator back to none). The take's nodes are not freed: see DiscardRecordedTake.
void ResetTransportState();

// ---- hooks to the main window (all optional; empty = nothing happens) ----
struct TransportHooks {
  // Posts a message to the main window (WM_POSITION_CHANGED, WM_NOTIFY_VIEWS).
  std::function<void(uint32_t msg, uintptr_t wParam, intptr_t lParam)> post;
  // One round of pending window messages, called by the waits between their
  // checks; it should come back within a millisecond or so (wait for the next
  // event with a short limit rather than return at once and spin). Empty: the
  // waits sleep a millisecond per round instead.
  std::function<void()> pump;
  // Starts the video or the wave output (after the count-in, or at once).
  std::function<void()> startMedia;
  // Stops a playing or seeking video, else the wave output.
  std::function<void()> stopMedia;
  // Stops the wave input when it is open.
  std::function<void()> stopWaveInput;
  // After a stop with ScrollAheadNotation set: draw the current page again
  // when the next one is being shown ahead of time.
  std::function<void()> redrawPageAhead;
  // The busy (hourglass) cursor on or off while a take is merged.
  std::function<void(bool on)> busyCursor;
};
void SetTransportHooks(TransportHooks hooks);
const TransportHooks& GetTransportHooks();

// ---- playing ----
// Hands the song to the engine and starts it from PlayPosition: track
// pointers, loop points, maps, fine tuning, the parts' set-up, BeginPlay;
// waits out a count-in (pumping messages, with a timeout) and starts the
// media. False (string 210 shown, transport stopped) when the engine clock
// could not start, or when a count-in never ended.
bool StartPlayback();
// Stops the engine clock, keeps the last recorded entries in the take,
// restarts the idle clock (MIDI thru), silences every channel (notes off,
// modulation and sustain off, pitch wheel centred) and offers the take.
// `stopMedia` false stops the engine only (pause): the video or wave output
// keeps its state; true (every other caller) stops it too.
void StopPlayback(bool stopMedia = true);
// Before the song's events are freed or replaced (LoadMidiFile and
// ResetSongState call it first): stops playback when the engine plays or
// its clock runs (StopPlayback), then bumps the load generation and flushes
// the event ring, so no entry of the old song (a song end, a note naming a
// node about to be freed) reaches the next one. Entries the engine still
// holds back carry the old generation and are discarded on its side, and the
// drain drops any written late. Idempotent; safe before the blocks exist.
void PrepareSongLoad();
// AssignTrackPointer(cursor, first, last, t) for every track 1..48 (an
// empty track hands over nil lists).
void AssignAllTrackPointers();
// For each part 1..PartCount: the engine's channel, mode and patch for it,
// then bank, program (brush kit 40 on channel 10 when asked and supported),
// pan, chorus, reverb and volume. A part on channel 0 ("none") gets no
// messages (its events play on their own channels).
void SendTrackSettings();
// Registered parameter 1 (fine tuning) on every channel but 10 of port 1;
// a is -8192..8191 (8192 = a semitone); values outside are clamped.
void SendChannelFineTuning(int32_t a);
// A System Exclusive message to every open output port, waiting for each
// buffer's done flag (2 s at most). A port whose buffer cannot be had is
// skipped. False when a port could not take it.
bool SendSysExToAllPorts(std::span<const uint8_t> message);
// GM System On (F0 7E 7F 09 01 F7) through SendSysExToAllPorts.
bool SendGMSystemOn();
// One channel message for a track on port 1. The fanned-out guitar part
// sends it on its six channels; a part whose channel is 0 ("none") sends
// nothing.
void SendTrackEvent(int track, uint8_t status, uint8_t data1, uint8_t data2, int dataBytes);
// True when the guitar part is sent on six channels (no own channel, or the
// forced guitar channel option is off).
bool GuitarFansOut();
// The fine tuning StartPlayback sends: the stored fine tuning, plus
// round(PitchCents x 81.91) while media plays, clamped to -8192..8191.
int32_t PlaybackFineTuning();

// ---- recording ----
// A ring entry of kind 1 (the event pump passes them while Recording):
// appended to the take. Entries of an older song load, events outside the
// punch range and non-channel statuses are dropped. A tick below the
// previous event's is raised to it. A full take or a failed allocation stops
// playback.
void AppendRecordedInputEvents(const TCircBufEntry& entry);
// With events in the take: ask string 208 "Keep Take?" (when `ask`; without
// it the take is kept unasked); yes replaces the record track's events from
// the record start (a click at the record start, the take merged with its
// notes paired); no discards the take.
void KeepRecordedTake(bool ask);
// Merges the take into `track` (notes paired first when pairNotes; with
// PunchRecord the punch range of the track is replaced). Counts, the song
// end and SongChangeCount follow; the take is empty afterwards.
void MergeRecordedTake(int track, bool pairNotes);
// Frees the take's events; TakeEventCount 0, TakeStarting 1.
void DiscardRecordedTake();
// Pairs the take's note-ons with their note-offs (a note-on's duration is
// the gap, below 65,535 ticks) and removes every note-off, every velocity-0
// note-on and every note-on left unpaired.
void PairRecordedNotes();
// Deletes the track's events with ticks from..to; counts, the song end,
// TracksInUse and HighestTrack follow. Leaves the cursors sought to `from`.
void DeleteTrackRange(int32_t fromTick, int32_t toTick, int track);

// True when one of the track's first ten events is on channel 8 or 9 (the
// hand channels). False for an empty track.
bool HasHandChannels(int track);

// ---- tempo map of an audio song ----
// `barSamples` holds the start of each bar as a sample number at 44.1 kHz
// (the first must be 0: otherwise string 209 is shown and it is set to 0);
// `audioEndSample` ends the last bar. The tempo map becomes one node per
// bar, rounding errors carried so they do not add up. Stops at the first bar
// shorter than 1 ms (or not after the previous one). A bar whose tempo
// would be 0 or too fast for 16-bit ticks per second is clamped, and one
// message names the first such bar. Returns the number of tempo nodes.
int BuildTempoMapFromAudioBars(std::span<int32_t> barSamples, int64_t audioEndSample);

// ---- play queue order ----
// random(n): a number 0..n-1. Empty: a generator seeded from the clock at
// every shuffle.
using ShuffleRandom = std::function<uint32_t(uint32_t n)>;
void SetShuffleRandom(ShuffleRandom random);
// queueIndex := 0; order[i] := i, or with RandomPlayback a random
// permutation of 0..order.size()-1.
void ShuffleSongOrder(std::span<uint16_t> order, uint16_t& queueIndex);

// ---- exit procedure ----
using ExitProcFn = void (*)();
// The program's exit procedure chain; the program block runs it once at exit.
extern ExitProcFn ExitProc;
// Chains the transport's procedure: stop the engine clock when it runs, close
// every MIDI port, free the engine blocks, then the previous procedure.
void InstallTransportExitProc();
void RunExitProc();
