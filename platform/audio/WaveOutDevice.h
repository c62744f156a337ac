// Wave output as one source of the output mixer, with the contract of a
// classic wave-out device: caller-owned buffers of PCM in the wave's own
// format are queued in order and each is handed back once, in order, through
// the done callback when its frames have reached the DAC (the device's
// latency after they were rendered).
//
// The source converts the buffers to the stream's 44.1 kHz stereo float in
// one libsamplerate step that also applies the playback speed (pitch and
// tempo together, like a tape): source frames are consumed at rate x speed
// per second. Mono plays on both sides; 8-bit is unsigned, 16/24/32-bit
// signed little-endian.
//
// The wave keeps its place in the stream: a scheduled start that comes late,
// or a queue that ran dry while playing, drops the frames that should have
// sounded meanwhile rather than shifting the rest later.
//
// Position: bytes of the opened format at the DAC, i.e. the frames this
// source has put into the stream and the device has played, taken to the
// file's rate (speed not undone: at speed 2 one second of sound is `rate`
// frames). Monotonic; frozen while paused or starved; 0 after Reset.
// Pause and Reset act on this source only, never on the rest of the stream.
//
// Results are the wave-out codes below.
//
// Threads: Open/Write/Pause/Restart/Reset/Close/SetSpeed/SetVolume/Position
// on one controlling thread (the window thread); Render on the audio thread.
// The done callback runs on the audio thread (buffers played) or on the
// controlling thread inside Reset; it must be thread-safe and must not block
// (posting a message is what it is for) nor call back into the device.
#pragma once
#include <samplerate.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/audio/AudioSource.h"

class AudioOutput;

// Wave-out result codes.
enum : int {
  kWaveOutOk = 0,
  kWaveOutError = 1,
  kWaveOutAllocated = 4,
  kWaveOutInvalidHandle = 5,
  kWaveOutBadFormat = 32,
  kWaveOutStillPlaying = 33,
  kWaveOutUnprepared = 34,
};

// Header flags.
enum : uint32_t {
  kWaveHdrDone = 0x1,
  kWaveHdrPrepared = 0x2,
  kWaveHdrInQueue = 0x10,
};

struct WaveOutFormat {
  int channels = 2;  // 1 or 2
  int rate = 44100;  // frames per second, 1000..768000
  int bits = 16;     // 8, 16, 24 or 32
  int BlockBytes() const { return channels * (bits / 8); }
};

// One caller-owned buffer. The device reads `data` from Write until the
// buffer comes back; `flags` belong to the device while it is queued.
struct WaveOutHeader {
  const uint8_t* data = nullptr;
  uint32_t length = 0;  // bytes, whole frames
  uintptr_t user = 0;
  uint32_t flags = 0;
};

class WaveOutDevice : public AudioSource {
public:
  using DoneCallback = std::function<void(WaveOutHeader* header)>;

  // Plays into `output`'s mixer (borrowed; must outlive the device).
  explicit WaveOutDevice(AudioOutput* output);
  ~WaveOutDevice() override;
  WaveOutDevice(const WaveOutDevice&) = delete;
  WaveOutDevice& operator=(const WaveOutDevice&) = delete;

  // kWaveOutOk when Open would accept the format, else kWaveOutBadFormat.
  static int Query(const WaveOutFormat& format);

  // Adds the source to the mixer, running with nothing queued. Codes: ok,
  // bad format, allocated (already open, or the mixer has no free slot).
  int Open(const WaveOutFormat& format, DoneCallback done);
  // Queues a prepared buffer behind the others.
  int Write(WaveOutHeader* header);
  // No buffer follows those queued (until the next Write): once they are
  // read, the converter's tail is played too, and the last buffer comes back
  // when its last frame has played.
  int MarkEndOfInput();
  int Pause();
  // Pauses once stream frame `streamFrame` is reached (the frames before it
  // still play); at once when it has already been rendered. Restart or
  // RestartAtFrame goes on from the frame after the last one played.
  int PauseAtFrame(int64_t streamFrame);
  int Restart();
  // Restart so that the first frame played lands exactly on stream frame
  // `streamFrame`: silence until then. When that frame has already been
  // rendered, as much of the start as is late is skipped, so the rest still
  // lies where it belongs in the stream. On the frame of a pause not yet
  // reached, the pause is undone: the wave plays on without a break.
  int RestartAtFrame(int64_t streamFrame);
  // Frames skipped by the last RestartAtFrame because it came late (tests).
  int64_t LateStartFrames() const;
  // Returns every queued buffer (in order, through the callback, before it
  // returns) and sets the position to 0. The pause state stays.
  int Reset();
  // Refuses with kWaveOutStillPlaying while buffers are queued.
  int Close();

  // Header preparation (marks the header; the device keeps nothing).
  static int Prepare(WaveOutHeader* header);
  static int Unprepare(WaveOutHeader* header);

  // Playback speed (1.0 normal; 0.25..4); takes effect from the next render.
  void SetSpeed(double speed);
  // Software volume, 0..1 (1 = unchanged).
  void SetVolume(float volume);

  bool IsOpen() const;
  bool IsPaused() const;
  int QueuedBuffers() const;
  int64_t PositionBytes() const;
  // Position in 44.1 kHz stream frames played by this source.
  int64_t PositionFrames44k() const;
  const WaveOutFormat& Format() const { return format_; }

  void Render(float* out, int frames, int64_t firstFrame) override;

private:
  // A buffer read and waiting for its frames to reach the DAC.
  struct Pending {
    WaveOutHeader* header;
    int64_t streamEnd;  // stream frame after its last frame
  };
  // One stretch of stream frames that this source filled.
  struct Segment {
    int64_t streamFirst;
    int64_t emittedFirst;
    int64_t count;
  };
  // Reads up to `frames` input frames from the queue as float stereo into
  // in_; returns how many; finished buffers move to `done`.
  int PullInput(int frames, std::vector<WaveOutHeader*>& done);
  // Adds up to `frames` converted frames into `o`; returns how many.
  int Produce(float* o, int frames, std::vector<WaveOutHeader*>& done);
  int64_t EmittedAtDac(int64_t dacFrame) const;
  void ResetStreamLocked();

  AudioOutput* output_;
  mutable std::mutex mutex_;  // everything below; Render holds it while it runs
  WaveOutFormat format_;
  DoneCallback done_;
  bool open_ = false;
  bool paused_ = false;
  double speed_ = 1.0;
  float volume_ = 1.0f;
  std::vector<WaveOutHeader*> queue_;
  size_t head_ = 0;          // first queued buffer not yet finished
  uint32_t headOffset_ = 0;  // bytes of it consumed
  SRC_STATE* src_ = nullptr;
  std::vector<float> in_;    // converted input frames (stereo)
  size_t inStart_ = 0, inEnd_ = 0;  // unconsumed part of in_, in frames
  std::vector<float> resampled_;
  std::vector<float> discard_;     // where skipped frames go, reserved at Open
  int64_t startFrame_ = -1;        // stream frame of a scheduled start, -1: none
  int64_t pauseFrame_ = -1;        // stream frame of a scheduled pause, -1: none
  std::vector<Pending> pending_;   // read, not yet played; oldest first
  bool endOfInput_ = false;        // MarkEndOfInput and nothing written since
  bool drained_ = false;           // the converter has given its tail
  bool bypassLast_ = true;         // the last Produce needed no converter
  int64_t lateStart_ = 0;
  int64_t owed_ = 0;               // stream frames passed without data (late start, starved)
  std::vector<WaveOutHeader*> doneScratch_;  // Render's returns, reserved at Open
  int64_t emitted_ = 0;      // frames put into the stream since Open/Reset
  std::vector<Segment> segments_;  // most recent last; bounded
  int64_t lastStreamFrame_ = -1;
};
