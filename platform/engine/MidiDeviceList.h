// The MIDI devices the program can open by name.
//
// Outputs: device 0 is always the built-in synthesizer; then the ALSA
// sequencer's output ports (when a sequencer exists); then devices added by
// the program or by tests (the recording port, virtual inputs). Inputs: the
// ALSA sequencer's input ports, then added ones. No MIDI mapper: device -1
// does not exist. Names are unique (a second "X" becomes "X #2").
//
// Threads: window thread only. Opening a device yields a port object that
// the engine then drives from its timing thread.
#pragma once
#include <functional>
#include <mutex>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/MidiPort.h"

class RecordingPort;
class VirtualInputPort;

inline constexpr const char* kBuiltinSynthName = "Built-in Synthesizer";
inline constexpr const char* kRecordingPortName = "Recording Port";

struct MidiOutputDevice {
  std::string name;
  int technology = kTechPort;
  // A new (or the device's one shared) port object; nullptr with `error` set.
  std::function<std::shared_ptr<MidiOutputPort>(std::string* error)> open;
};

struct MidiInputDevice {
  std::string name;
  std::function<std::shared_ptr<MidiInputPort>(std::string* error)> open;
};

class MidiDeviceList {
public:
  // Lists the system's devices again; added devices stay (at the end).
  void Refresh();

  int OutputCount();
  int InputCount();
  // nullptr when out of range.
  const MidiOutputDevice* Output(int device);
  const MidiInputDevice* Input(int device);
  // Exact name match; -1 when absent.
  int FindOutput(const std::string& name);
  int FindInput(const std::string& name);

  // Added devices; return the device number.
  int AddOutput(MidiOutputDevice device);
  int AddInput(MidiInputDevice device);
  // The recording port as an output device (one shared object; opening it
  // again returns the same log). Adds it on first call.
  std::shared_ptr<RecordingPort> RecordingDevice(int* deviceNumber = nullptr);
  // A virtual input device that tests feed; adds it under `name`.
  std::shared_ptr<VirtualInputPort> AddVirtualInput(const std::string& name, int* deviceNumber = nullptr);

  // Tests: forget added devices and list the system again.
  void ResetForTests();

private:
  void Build();
  void EnsureBuilt() {
    if (!built_) Build();
  }
  int Find(const std::string& name, bool output) const;
  std::string Unique(const std::string& name, bool output) const;

  bool built_ = false;
  std::vector<MidiOutputDevice> outputs_, addedOutputs_;
  std::vector<MidiInputDevice> inputs_, addedInputs_;
  std::shared_ptr<RecordingPort> recording_;
};

MidiDeviceList& MidiDevices();

// An input device fed by code (tests, benchmarks): Push from any thread.
class VirtualInputPort : public MidiInputPort {
public:
  void Push(uint8_t status, uint8_t data1, uint8_t data2, int64_t timeUs);
  void Poll(std::vector<MidiInputEvent>& out) override;

private:
  std::mutex mutex_;
  std::vector<MidiInputEvent> pending_;  // guarded by mutex_
};
