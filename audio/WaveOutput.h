// Playing the song's wave file on the wave-out source of the one output
// stream, in step with the MIDI engine.
//
// Start: PrepareWavePlayback opens the source paused with about a second
// queued; the transport's startMedia calls StartWaveOutput as the engine
// starts. Each played buffer comes back as MM_WOM_DONE posted through the
// poster (wParam device 0, lParam the buffer's id); the main window's
// handler calls WaveOutDone, which frees the buffer and refills the queue,
// and when it reports the last buffer, FinishWaveAfterLastBuffer. Stop:
// StopWaveOutput (returns and frees every buffer itself; messages posted for
// them arrive later and WaveOutDone ignores them).
//
// Byte counts (WaveBytesConsumed, the wraps) are bytes of the output
// format (output bits, 2 channels for a file of 3 or 4) of the source
// stream; the loop positions are bytes of the source stream (see below). The source plays the stream at PlaybackRatio (pitch and
// speed together), converting to 44.1 kHz in the same step, so every byte
// read is played: the count of bytes kept between buffers is always 0, the
// position does not drift and WaveBytesRemaining reaches 0 at the end.
//
// Threads: everything on the window thread, except the poster, which the
// audio thread calls (it must be thread-safe and must not block).
#pragma once
#include <array>
#include <cstdint>
#include <functional>

#include "audio/SongWave.h"

class AudioOutput;
class WaveOutDevice;

inline constexpr uint32_t MM_WOM_DONE = 957;

extern std::array<int16_t, 16> WaveQueuedBuffers;  // buffers written and not yet returned, per device
extern int64_t WaveBytesRemaining;   // output bytes still to queue; 0 stops the refilling
extern int64_t WaveBytesConsumed;    // output-stream position of the next byte to queue
extern uint16_t WaveBufferTarget;    // 4096-byte blocks in four seconds of source audio
// The song time at which the stream begins (set at every prepare), and the
// measured lag of the heard audio behind the MIDI clock: -1 until the main
// window measures it (GetWaveLagMs) after the prepare.
extern int32_t WaveStartMs;
extern int32_t WaveLagMs;
// The output latency the main window computed at play start from the latency
// table and the extra offset (ms, may be negative): on the locked stream the
// wave sounds that much ahead of the MIDI of the same time, as the position
// chase of an unlocked device does.
extern int32_t WaveOutputLatencyMs;
// Loop positions in bytes of the source stream (the file's sample width,
// stereo for a file of 3 or 4 channels: TickToWaveByteOffset's unit), set by
// the main window, frame-aligned; the end frame still plays. The output
// stream's bytes come from LoopWaveOutputBytes, the one conversion.
extern int64_t LoopStartWaveBytes;
extern int64_t LoopEndWaveBytes;
extern int64_t LoopLastWaveByte;     // LoopEndWaveBytes + source block - 1
extern int64_t WaveNextWrapBytes;    // device byte counts of the loop wraps (media sync)
extern int64_t WaveLoopWrapBytes;
int64_t LoopWaveOutputBytes(int64_t sourceBytes);
// What one pass adds to the device's byte count at a wrap (+1: the wrap
// is counted from the byte after the end frame's first).
int64_t LoopWrapOutputBytes();

// True while LoopEnabled, not recording and SyncMode at most 1.
bool WaveLoopActive();

// Where MM_WOM_DONE goes: (device, buffer id). Called on the audio thread;
// once SetWaveOutPoster has returned, the poster it replaced is not called
// again (a window may clear it and go).
using WaveOutPoster = std::function<void(uintptr_t device, intptr_t id)>;
void SetWaveOutPoster(WaveOutPoster poster);
// The output stream to play on (default AudioOutput::Shared()).
void SetWaveAudioOutput(AudioOutput* output);

bool PrepareWavePlayback();
// The stream lock (platform/audio/StreamLock.h) while the wave plays: set by
// PrepareWavePlayback (kWaveStartMarginMs beyond the output's latency),
// cleared when the device closes. StartWaveOutput then starts the wave on
// the frame of the engine's start time, and MIDI needs no chasing.
inline constexpr int kWaveStartMarginMs = 50;
void LockStreamForWave();
bool WaveStreamLocked();
// How far the sound device has fallen behind the stream lock since it was
// set (negative: run ahead), in microseconds of the clock; 0 unlocked. An
// underrun, or a device clock slower than the system's, makes it grow.
int64_t WaveStreamSlipUs();
bool QueueWaveBuffers(const TWaveEvent& event);
void StartWaveOutput();
void StopWaveOutput();
// Pause: the device stays open with its queue and position; the wave stops
// at the stream frame where what is due now sounds, and StartWaveOutput
// (the transport's startMedia at the next start) goes on from there. False
// when no wave is open.
bool PauseWaveOutput();
// Pause and resume without the device's delay: the output stream stands
// still with what it has queued (PauseWaveOutput does so for a wave, this for
// a song without one) and, at the resume, ResumeHeldOutput (before the
// engine starts) plays it on at once; a paused wave then goes on from its
// frame with the engine's start tick on it. Once the pause's own messages
// are through, LetSoundEndPauseHold lets any other sound end the hold (its
// frames are dropped and the resume starts as after any pause). False when
// the device cannot hold.
bool HoldOutputForPause();
void LetSoundEndPauseHold();
void ResumeHeldOutput();
void CloseWavePlayback();
// No wave input is ever opened: nothing to stop.
void StopWaveInput();

// What WaveOutDone found.
enum class WaveDoneResult {
  Stale,             // the buffer was already handled (a stop returned it)
  Returned,          // freed, refilled when data remains
  LastBufferPlayed,  // nothing queued and nothing left: the audio has ended
};
// The main window's MM_WOM_DONE handler's part: frees the returned buffer,
// queues one more while data remains, and a second when fewer than the
// target are queued and `inputWaiting` is false.
WaveDoneResult WaveOutDone(uintptr_t device, intptr_t id, bool inputWaiting = false);
// Handles every returned buffer now (frees them; no refill).
void PumpWaveOutDone();
// After the last buffer: clears MediaOnlyPlaying, resets and closes the
// device and closes the stream file.
void FinishWaveAfterLastBuffer();

// Bytes of the output format at the DAC since the prepare; 0 with no device.
int64_t WaveOutPositionBytes();
// The open source, or nullptr (borrowed).
WaveOutDevice* CurrentWaveOutDevice();

// The format headers of the device open (PCM and extensible).
struct TWaveFormatHeader {
  uint16_t formatTag = 1;
  uint16_t channels = 2;
  uint32_t samplesPerSec = 44100;
  uint32_t avgBytesPerSec = 176400;
  uint16_t blockAlign = 4;
  uint16_t bitsPerSample = 16;
  uint16_t extraSize = 0;
  uint16_t validBitsPerSample = 0;  // extensible only
  uint32_t channelMask = 0;
  std::array<uint8_t, 16> subFormat{};
};
TWaveFormatHeader BuildPcmWaveHeader();         // from WaveFormat's channels, rate, output bits
TWaveFormatHeader BuildExtensibleWaveHeader();
bool UseExtensibleHeader();                     // output bits > 16 and ExtensibleForHighBits
// The device's answer to a header (0 accepted, 32 not): PCM, or extensible
// with the PCM sub-format.
int QueryWaveFormat(const TWaveFormatHeader& header);
