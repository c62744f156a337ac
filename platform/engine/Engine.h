// The MIDI engine: timing, output and input over the shared blocks.
//
// The program hands the engine its blocks (Assign*), the track lists and the
// maps, and calls the operations below from the window thread. The engine
// keeps its own timing thread; it reports only through the shared blocks and
// the event ring (CircBuf.h), and wakes the window through the notify target
// given to PassHandles. Booleans are bool here.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/engine/CircBuf.h"
#include "platform/engine/EngineBlocks.h"
#include "platform/engine/EventNode.h"

// Registration: the engine keeps the pointers (borrowed; owned by the program).
void AssignTrackVars(TTrackVars* block);
void AssignPortVars(TPortVars* block);
void AssignSwitches(TSwitches* block);
void AssignTimeVars(TTimeVars* block);
void AssignTempoVars(TTempoVars* block);
void AssignMeterVars(TMeterVars* block);
void AssignSMPTERec(TSMPTERec* block);
void AssignCircBuf(TCircBuf* block);
// Keeps the tension map (256 chord types x 6 bytes). The program fills it
// from its chord-name table before handing it over.
void InitDLLTensionMap(TTensionMap* block);

// Registers the eight blocks (the globals of EngineBlocks.h) in the
// established order: ring, ports, tempo, meter, time, switches, tracks, SMPTE.
void RegisterEngineBlocks();
// Makes the engine forget every block (before they are freed).
void UnregisterEngineBlocks();

// Copies of the song lists for playback. Track 1..48.
void AssignTrackPointer(NodeIndex cursor, NodeIndex first, NodeIndex last, int track);
void AssignTempo(TTempoNode* cursor, TTempoNode* first, TTempoNode* last);
void AssignMeter(TMeterNode* cursor, TMeterNode* first, TMeterNode* last);

// Loop [startTick, endTick) while playing: at the loop end every sounding
// note ends, the state at the loop start (controllers, program, bend) is sent
// and playback goes on from the start. Taken by the next BeginPlay, or at once
// while playing.
void SetLoopPoints(bool enabled, int32_t startTick, int32_t endTick);
// 1: sustain pedals the engine put down are released now and at loop jumps.
void ShutOffSustainedNotes(int value);
// Forgets which programs were sent, so TrackPatch is sent again at play start.
void CacheThePatches(int value);

// Starts playback from PlayPosition; false when the clock could not start.
// With CountIn set, one bar of clicks (channel 10) at the meter and tempo in
// force comes first; InCountDown is true meanwhile.
bool BeginPlay(int value);
// Window thread, before anything of a song's start is timed (a wave's
// stream lock included): waits until every open output sounds what it is
// sent (the built-in synthesizer may still be loading its SoundFont). False
// when one never will; `failure` then says why, once per such output.
bool AwaitOutputsReady(std::string* failure);
bool InCountDown();
// After a successful BeginPlay: the engine time (NowUs clock) at which the
// start tick is due, after the count-in. Window thread.
int64_t PlayStartUs();
// The next BeginPlay's start tick is due at `startUs` (engine time, at most
// a little in the past) rather than at the moment it is called: a resume
// whose sound was kept in the device goes on where those frames end.
// Window thread; applies to one BeginPlay.
void StartNextPlayAt(int64_t startUs);
// True from a successful-or-not BeginPlay to the next StopClock: the timing
// thread may be reading the song lists (even after the song end, until the
// program stops playback). Window thread.
bool EnginePlayInForce();
// True while the timing thread writes the TTempoVars segment (playing with
// TempoTracking): the program's own cursor moves must leave it alone.
bool EngineWritesTempoSegment();
// Returns only after the timing thread has left the song lists.
void StopClock();
// Keeps MIDI thru and input alive while not playing; false: thru unavailable.
bool StartIdleClock();
// The timing thread's longest sleep (1..100 ms); due events wake it on time.
void SetTimerPeriod(int ms);

// One channel message now. byteCount is 1..3; data bytes are masked to 7 bits.
void SendOut(int port, uint8_t status, uint8_t data1, uint8_t data2, int byteCount);
void SendMixerMessage(int port, uint8_t status, uint8_t data1, uint8_t data2, int byteCount);
void SendOutAllPorts(uint8_t status);
// The controller to all 16 channels of every open port (each device once).
// Controller 128 is the pitch wheel: it is centred (never a 0x80 data byte).
void SendControllerChanges(uint8_t controller, uint8_t value);
// A note-off for every note the engine has sounded and not ended.
void SendNoteOffs(int value);
// Returns when queued output is sent, or false after timeoutMs.
bool WaitForBufferToEmpty(int timeoutMs = 2000);
// Sounds one event by the track's settings (mode, channel, transposition,
// velocity). flag 1 also reports a note in the ring (kind 9) so it lights.
void SendMidiEvent(const TEventNode& event, int flag, int track);

// A SysEx output buffer. `done` is set by the engine when it has been sent.
struct TMidiOutBuffer {
  uint8_t* data = nullptr;   // owned by the buffer
  int32_t length = 0;
  int port = 0;
  std::atomic<uint32_t> flags{0};  // bit 0 = done
  static constexpr uint32_t kDone = 1;       // the engine is finished with it
  static constexpr uint32_t kFailed = 2;     // with kDone: not sent (port closed, queue stuck)
  static constexpr uint32_t kAbandoned = 4;  // DeleteOutBuffer came first: the engine frees it
  static constexpr uint32_t kQueued = 8;     // handed to the engine by SendSysexBuffer
  bool Done() const { return (flags.load(std::memory_order_acquire) & 1u) != 0; }
};
TMidiOutBuffer* AllocateOutBuffer(int port, int byteCount);
bool SendSysexBuffer(int port, TMidiOutBuffer* buffer);
void DeleteOutBuffer(TMidiOutBuffer*& buffer);

// Ports are numbered from 1 (open-port numbers); devices come from the device list.
bool OpenMidiIn(void* window, int openPort, int reserved);
bool OpenMidiOut(int openPort);
void CloseMidiIn(int openPort);
// True while any MIDI input port is open.
bool MidiInputOpen();
void CloseMidiOut(int openPort);

// The notification target: called (from the engine thread) when the ring has
// new entries worth draining now. The window side posts itself WM_ENGINE_EVENTS.
void PassHandles(std::function<void()> notify);

// Moves every track to `tick` and sets PlayPosition: sounding notes end, the
// state before it (controllers, programs, bends) is sent, and the notes in
// between are skipped, not burst out. The clock is not touched: pair it with
// CalcSongStart.
void DLLChaseTime(int32_t tick, TTimeVars*& timeVars);
// Writes the tempo segment in force at `playPosition` into TTempoVars now.
void DLLChaseTempo(int32_t playPosition);
// While playing: `tick` is where the song is now (the clock's new anchor).
void CalcSongStart(int32_t tick);
// While playing: the rest of the song, and the output's stream lock with it,
// `deltaUs` later (negative: earlier). Notes keep their frames in the stream;
// only their moment on the clock moves (the sound device runs behind or ahead
// of the clock). Applied at the engine's next tick, before it sends anything.
void ShiftEngineClock(int64_t deltaUs);

void SetLanguage(int languageIndex);
void SetHResourceDLL(intptr_t languageModule);
bool DLLCompatibleWithProgram(double identity);
double GetMIDIDLLVersion();

// The identity value the program passes to DLLCompatibleWithProgram.
inline constexpr double kEngineIdentity = 1.0;
// The lowest engine version the program accepts.
inline constexpr double kMinEngineVersion = 1.269;

// ---- The device list (ports open the device named by TPortVars
// OutputDevice/InputDevice). Output device 0 is the built-in synthesizer;
// ALSA sequencer ports follow when the system has a sequencer. Names are
// stable ("client port", no numbers), at most 31 characters. There is no
// MIDI mapper. See MidiDeviceList.h for added devices (the recording port).
int MidiOutDeviceCount();
std::string MidiOutDeviceName(int device);   // "" when out of range
int MidiOutDeviceTechnology(int device);     // 1 port, 2 synthesizer, 7 software synthesizer; 0 out of range
int MidiInDeviceCount();
std::string MidiInDeviceName(int device);
// Lists the system's devices again (the driver set-up dialog calls it).
void RefreshMidiDevices();

// ---- Time injection. With a manual clock no timing thread runs: the
// driver (a test, midirender) calls EngineAdvance with its own clock, and
// the synchronous operations run one tick at NowUs() themselves. Set it
// while the clock is stopped. See MidiEngine.h.
void SetEngineManualClock(bool manual);
void EngineAdvance(int64_t nowUs);
// Why the latest failed BeginPlay/OpenMidiOut/OpenMidiIn failed.
std::string EngineLastError();
