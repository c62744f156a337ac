// MIDI devices: opening ports by device name, the port names the settings
// file stores, the output recommendation and the driver dialog's selection.
//
// Open ports are numbered 1..16 in opening order (TPortVars); the engine
// addresses them by these numbers. Device numbers index the device list:
// output device 0 is the built-in synthesizer, then the ALSA sequencer ports
// in a stable order. Linux has no MIDI mapper, so output devices are listed
// from 0 (FirstMidiOutDevice is always 0 here).
//
// Everything runs on the window thread.
#pragma once
#include <array>
#include <string>
#include <vector>

#include "platform/engine/EngineBlocks.h"
#include "shared/SettingsText.h"

struct MidiDeviceInfo {
  std::string name;    // as the system reports it; may be longer than 32 characters
  int technology = 1;  // MidiTechnology (platform/engine/MidiPort.h)
};

// The engine's device list and port operations. The program uses
// ProgramMidiDevices() (the engine's own list); tests give a fake.
class MidiDeviceAccess {
public:
  virtual ~MidiDeviceAccess() = default;
  // Lists the system's devices again (the driver dialog does on opening).
  virtual void Refresh() {}
  virtual std::vector<MidiDeviceInfo> InputDevices() = 0;
  virtual std::vector<MidiDeviceInfo> OutputDevices() = 0;
  // Open port `openPort` on the device already stored in TPortVars
  // (InputDevice / OutputDevice of that port); true when it opened.
  virtual bool OpenInput(int openPort) = 0;
  virtual bool OpenOutput(int openPort) = 0;
  virtual void CloseInput(int openPort) = 0;
  virtual void CloseOutput(int openPort) = 0;
  // The output latency in ms that a synthesizer device measures itself (the
  // built-in synthesizer: its audio device's delay), or -1 when it cannot tell.
  virtual int MeasuredLatencyMs(int outputDevice) = 0;
};

inline constexpr int kBuiltInSynthDevice = 0;

// The engine's devices: output 0 the built-in synthesizer, then the ALSA
// sequencer ports; inputs the ALSA input ports. The built-in synthesizer's
// latency is the shared audio output's own (frames between rendering and
// the DAC), -1 while no audio device is open.
class EngineMidiDevices : public MidiDeviceAccess {
public:
  void Refresh() override;
  std::vector<MidiDeviceInfo> InputDevices() override;
  std::vector<MidiDeviceInfo> OutputDevices() override;
  bool OpenInput(int openPort) override;
  bool OpenOutput(int openPort) override;
  void CloseInput(int openPort) override;
  void CloseOutput(int openPort) override;
  int MeasuredLatencyMs(int outputDevice) override;
  // The window that input ports report to (MainWindowHandle); borrowed.
  void SetInputWindow(void* window) { window_ = window; }

private:
  void* window_ = nullptr;
};
EngineMidiDevices& ProgramMidiDevices();
// The output stream's buffer from the MIDI inputs open and thru
// (OutputBufferFor): small while a live input plays through.
void UpdateOutputBuffer();

// Names of the open ports, indexed by open-port number 1..16 (index 0 unused).
// Free output slots after the last open output hold "(" + its name + ")".
extern std::array<std::string, kMaxPorts + 1> InputPortNames;
extern std::array<std::string, kMaxPorts + 1> OutputPortNames;
void ResetMidiDeviceState();

// Counts the devices into TPortVars; returns the output count.
int CountMidiDevices(MidiDeviceAccess& devices);

// Opens the first device whose name equals `name` (both trimmed) as the next
// port and stores its name. A failed open is not counted as open. An unknown
// name shows string 46/48 + " '" + name + "' " + string 47 (the name cut to 80
// characters) in an OK box. False when nothing was opened.
bool OpenMidiInByName(MidiDeviceAccess& devices, const std::string& name);
bool OpenMidiOutByName(MidiDeviceAccess& devices, const std::string& name);

// With 1..15 outputs open, every slot after the last open one up to 16 gets
// its name in brackets and its handle, so songs that address a higher port
// still sound. Call again after a port is opened or closed: the aliases then
// follow the current last port instead of keeping a stale handle.
void AliasFreeOutputs();

// Closes every open port through the device list; both counts 0; the output
// names (and aliases) cleared.
void CloseAllMidiDevicePorts(MidiDeviceAccess& devices);

// Whether a device's technology belongs to a recommendation kind: every bit
// of the kind is set in the technology value (kind 2 takes synth 2, square
// wave 3, wavetable 6 and software synth 7, not FM 4; kind 4 takes 4..7;
// kind 1 the odd values).
bool TechnologyMatchesKind(int technology, int kind);

// Recommends an output when none is open: the kinds synthesizer, "VSC" in the
// name, FM, port, each first without "S/W SYNTH" in the name, then any.
// Returns 1 when a device was opened and the user kept it, 0 otherwise (a
// "No" closes the ports and stops the search).
int RecommendMidiOutput(MidiDeviceAccess& devices);

// The synth latency for the output on port 1: the built-in synthesizer sets
// SynthLatency to its own measured latency (no question); otherwise a "VSC"
// software synth with latency 0 is offered 420 ms, and (with
// offerZeroForHardware, as after the driver dialog; start-up asks only the
// first question) another device with a latency is offered 0.
void CheckSynthLatencyForOutput(MidiDeviceAccess& devices, bool offerZeroForHardware = true);

// The driver dialog's OK (the close query), after the dialog has checked the
// latency entry (0..2000): stores the latency, closes every port, opens the
// selected devices by name (a failure closes all ports again), aliases the
// free outputs and asks strings 53/54 when no input/output is open. True when
// the dialog may close.
struct DriverSelection {
  int32_t latencyMs = 0;
  std::vector<std::string> inputs, outputs;  // device names; "<None>" is not one
};
bool ApplyDriverSelection(MidiDeviceAccess& devices, const DriverSelection& selection);

// The settings file's view of the devices.
class DeviceSettingsPorts : public SettingsMidiPorts {
public:
  explicit DeviceSettingsPorts(MidiDeviceAccess& devices) : devices_(devices) {}
  int CountDevices() override;
  void ForgetOpenPorts() override;
  bool OpenInputByName(const std::string& name) override;
  bool OpenOutputByName(const std::string& name) override;
  void AliasFreeOutputs() override;
  std::vector<std::string> OpenInputDeviceNames() override;
  std::vector<std::string> OpenOutputDeviceNames() override;

private:
  MidiDeviceAccess& devices_;
};
