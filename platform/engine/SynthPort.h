// The built-in synthesizer: FluidSynth rendering into the shared audio
// output (device 0 of the device list, always present).
//
// Every message is stamped with the stream frame at which it is due: the
// frame at the DAC at its due time, plus the heard delay (the synth latency
// setting) or the device's own latency when that is longer. It is applied
// right before the 64-frame block that holds that frame; FluidSynth starts
// voices only at its block edges, and our blocks are its blocks (always 64
// frames, aligned to the stream's frame 0). So timing is exact to the block,
// never rounded to milliseconds or to the device's period. While a song's
// wave plays the output's stream lock gives the frame instead (a fixed map
// from time to frames shared with the wave, see StreamLock.h). A message that
// arrives after its block was rendered plays at the next block (counted).
//
// GM System On (and GM2 On, and the reset byte FF) resets the synthesizer
// (fluid_synth_system_reset), so bank selects work as after a power-up.
//
// A synthesizer may also be made ahead (Prepare): FluidSynth loads the
// SoundFont on a thread of its own (or one the caller names) while the
// program starts, and the port an
// Open gives can already take messages; it renders nothing until the load is
// done, and AwaitReady (the start of a song) waits for that.
//
// Threads: Send on the engine's timing thread; Render on the audio thread;
// the two meet only in a lock-free single-producer queue. Open and the
// destructor on the window thread. Neither Send nor Render allocates: SysEx
// bytes go into one of kSysexSlots preallocated slots that the audio thread
// hands back once applied, and messages wait in a preallocated overflow
// queue when the audio thread falls behind. A SysEx longer than a slot, or
// one arriving while every slot is in use, is dropped (counted).
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/audio/AudioSource.h"
#include "platform/engine/MidiPort.h"
#include "platform/engine/SpscQueue.h"

typedef struct _fluid_hashtable_t fluid_settings_t;
typedef struct _fluid_synth_t fluid_synth_t;

inline constexpr const char* kDefaultSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

// The SoundFont the next Open loads (a setting may name another .sf2).
void SetSynthSoundFont(const std::string& path);
std::string SynthSoundFont();

// Output gain of the built-in synthesizer. Twice FluidSynth's own 0.2 (which
// leaves the demo piano near -25 dBFS): the output limiter catches the few
// peaks of the loudest General MIDI sounds that would pass full scale
// (measured on the all-sounds test file: 63 limited frames in 353 s).
inline constexpr double kSynthGain = 0.4;
// The gain the next Open uses (kSynthGain unless set; 0 < gain <= 10).
void SetSynthGain(double gain);
double SynthGain();

class SynthPort : public MidiOutputPort, public AudioSource {
public:
  static constexpr int kBlock = 64;

  // Loads the SoundFont, opens the shared audio output and joins its mixer.
  // nullptr with `error` set when FluidSynth or the SoundFont fails. A
  // synthesizer prepared for the same SoundFont and gain is taken instead,
  // still loading when its file looks like a whole SoundFont (RIFF "sfbk",
  // as long as it says); for any other file Open waits for its verdict.
  static std::shared_ptr<SynthPort> Open(const std::string& soundFont, std::string* error);
  // Starts making a synthesizer for `soundFont` at the current gain on a
  // thread of its own, for the next Open. The program calls it first thing.
  // With `runOn` the making is handed to it instead, to run once on a thread
  // of its choice; it must run it (a dropped synthesizer's making stops at
  // once), and the synthesizer's destructor waits until it has.
  using Runner = std::function<void(std::function<void()> making)>;
  static void Prepare(const std::string& soundFont, const Runner& runOn = {});
  // Drops a prepared synthesizer no Open took (its load stops at its next read).
  static void DropPrepared();
  ~SynthPort() override;

  // Window thread: waits until the synthesizer is made. False when its load
  // failed; `failure` gets the reason the first time only.
  bool AwaitReady(std::string* failure) override;
  bool Ready() const { return state_.load(std::memory_order_acquire) == kReady; }

  void Send(const uint8_t* bytes, int length, int64_t dueUs, int64_t nowUs) override;
  void SetHeardDelayUs(int64_t us) override { heardDelayUs_.store(us, std::memory_order_relaxed); }
  void Render(float* out, int frames, int64_t firstFrame) override;

  // Messages applied after their block had been rendered.
  uint64_t LateEvents() const { return late_.load(std::memory_order_relaxed); }
  uint64_t AppliedEvents() const { return applied_.load(std::memory_order_relaxed); }
  // Messages that could not be queued (a SysEx too long or with no free
  // slot, or both queues full).
  uint64_t DroppedEvents() const { return dropped_.load(std::memory_order_relaxed); }
  // Blocks written as zeros without running FluidSynth: no voice sounded, no
  // message fell in the block and the output had been below kQuietLevel for
  // kQuietBlocks blocks (so a reverb tail has died away). Event frames are
  // ours, not FluidSynth's, so skipping moves no event.
  uint64_t SkippedBlocks() const { return skipped_.load(std::memory_order_relaxed); }
  static constexpr float kQuietLevel = 1e-6f;  // about -120 dBFS
  static constexpr int kQuietBlocks = 64;      // about 93 ms
  static constexpr int kSysexSlots = 64;
  static constexpr int kSysexSlotBytes = 1024;
  // Preset number on a channel (0-based); for tests, while nothing renders.
  int ProgramOf(int channel) const;

private:
  struct Event {
    int64_t frame = 0;
    uint8_t bytes[3] = {0, 0, 0};
    uint8_t length = 0;
    uint8_t* sysex = nullptr;  // a slot of sysexPool_, handed back where applied
    int sysexLength = 0;
    int16_t slot = -1;
  };

  SynthPort();
  // FluidSynth with the SoundFont loaded and its first voice played; any
  // thread. False with `error` set, or when `stop_` ended the load.
  bool Make(const std::string& soundFont, double gain, std::string* error);
  // Until the making has ended (its thread joined, or its Runner done with it).
  void AwaitMade();
  void Apply(const Event& e);
  void RenderBlock();

  fluid_settings_t* settings_ = nullptr;
  fluid_synth_t* synth_ = nullptr;  // made by the maker until state_ says kReady
  bool joined_ = false;  // in the mixer

  // A prepared synthesizer: its maker thread (window thread joins it; none
  // when a Runner makes it: then state_ is waited on), what it was asked
  // for and what went wrong.
  enum State { kMaking, kReady, kFailed };
  std::atomic<int> state_{kReady};
  std::atomic<bool> stop_{false};
  std::thread maker_;
  std::string soundFont_;
  double gain_ = 0;
  std::string makeError_;  // written by the maker, read once it is done
  bool failureTold_ = false;

  SpscQueue<Event, 16384> queue_;
  SpscQueue<Event, 4096> overflow_;       // timing thread only: waits for room in the queue
  std::unique_ptr<uint8_t[]> sysexPool_;  // kSysexSlots x kSysexSlotBytes
  SpscQueue<int16_t, kSysexSlots> freeSlots_;  // audio thread hands slots back, timing thread takes them
  std::atomic<uint64_t> dropped_{0};
  std::atomic<int64_t> heardDelayUs_{0};

  // Audio thread only.
  float left_[kBlock] = {}, right_[kBlock] = {};
  int64_t blockFrame_ = 0;                // stream frame of the block in left_/right_
  int blockUsed_ = kBlock;                // frames of it already handed out
  int64_t expectFrame_ = -1;              // where the next Render should start
  bool flushQueued_ = false;              // audio thread: a new device, apply what is queued
  int quietBlocks_ = 0;                   // rendered blocks in a row with no voice and no sound
  std::atomic<uint64_t> late_{0}, applied_{0}, skipped_{0};
};
