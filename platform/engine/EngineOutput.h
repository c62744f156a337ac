// Routing of the engine's output: open-port number -> device -> port object,
// plus what the engine knows is sounding on each port and channel.
//
// A port number k (1..16) resolves through `OutputHandle[k]` of TPortVars:
// the engine writes device + 1 there when it opens a device, so handles are
// per device, not per open call. Aliases that the driver set-up copies into
// free slots therefore stay valid when the device is closed and opened
// again, and a port whose device is closed simply sends nothing.
//
// Threads: PublishDevice runs on the window thread (seq_cst store, read
// seq_cst: see MidiEngine::AwaitTickBoundary); every
// other method runs on the timing thread (checked) and owns the tables.
#pragma once
#include <array>
#include <atomic>
#include <bitset>
#include <cstdint>
#include <vector>

#include "platform/engine/EngineBlocks.h"
#include "platform/engine/MidiPort.h"

class EngineOutput {
public:
  static constexpr int kMaxDevices = 64;

  EngineOutput();

  // Window thread. nullptr unpublishes; the caller keeps the object alive
  // until no tick can still be using it.
  void PublishDevice(int device, MidiOutputPort* port);
  // The published port of a device, or nullptr (timing thread).
  MidiOutputPort* Port(int device) const {
    return device >= 0 && device < kMaxDevices ? slots_[device].load(std::memory_order_seq_cst) : nullptr;
  }

  // Timing thread. Sends one message to open port `port` (1..16): a short
  // message (status >= 0x80, data bytes masked to 7 bits) or a SysEx
  // (F0 .. F7, inner bytes masked). Returns false when nothing was sent.
  bool Send(const TPortVars* ports, int port, const uint8_t* bytes, int length, int64_t dueUs,
            int64_t nowUs);

  bool Sounding(int port, int channel, int note) const { return sounding_[Clamp(port)][channel & 15][note & 127]; }
  // A note-off for every note the engine has sounded and not ended.
  void AllNotesOff(const TPortVars* ports, int64_t dueUs, int64_t nowUs);
  // Sustain off on each channel whose pedal the engine has put down.
  void SustainOff(const TPortVars* ports, int64_t dueUs, int64_t nowUs);
  // The last program sent on a port and channel (-1: none since ForgetPrograms).
  int Program(int port, int channel) const { return program_[Clamp(port)][channel & 15]; }
  void ForgetPrograms();
  void Reset();  // timing thread or no tick running

private:
  static int Clamp(int port) { return port >= 1 && port <= kMaxPorts ? port : 0; }
  MidiOutputPort* Resolve(const TPortVars* ports, int port) const;
  void Track(int port, const uint8_t* bytes, int length);

  std::array<std::atomic<MidiOutputPort*>, kMaxDevices> slots_;
  // Where a SysEx with unmasked data bytes is masked (made once, never grown).
  static constexpr size_t kSysexScratchBytes = 65536;
  std::vector<uint8_t> sysexScratch_;
  // Timing thread only. Index 0 collects out-of-range ports (never sent).
  std::array<std::array<std::bitset<128>, 16>, kMaxPorts + 1> sounding_{};
  std::array<std::array<int16_t, 16>, kMaxPorts + 1> program_{};
  std::array<std::bitset<16>, kMaxPorts + 1> sustain_{};
};
