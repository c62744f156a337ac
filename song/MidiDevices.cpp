/*
 * Opens MIDI ports by device name and keeps the port table in PortVars in step with the two name
 * arrays. An open takes the next port number, enters it in PortVars, asks the MidiDeviceAccess to
 * open it, and takes the count back if that fails. The driver dialog's selection, the settings
 * file's adapter and the output recommendation all build on this pattern. Aliases are made from
 * the last open output, so they have to be set after the outputs are opened. The engine's own
 * device list and the output buffer choice come last.
 */
#include "song/MidiDevices.h"

#include <algorithm>

#include "platform/audio/AudioOutput.h"
#include "platform/engine/Engine.h"
#include "platform/engine/MidiPort.h"
#include "shared/MessageBox.h"
#include "shared/StringTable.h"

std::array<std::string, kMaxPorts + 1> InputPortNames;
std::array<std::string, kMaxPorts + 1> OutputPortNames;

namespace {
constexpr size_t kMessageNameLimit = 80;

// Changes ASCII letters only; bytes of multi-byte UTF-8 characters pass through unchanged.
std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

void ShowNotInstalled(uint16_t whichId, const std::string& name) {
  ShowMessageOk(LoadStringById(whichId) + " '" + Utf8Prefix(name, kMessageNameLimit) + "' " + LoadStringById(47));
}

// The device of that name, or -1.
int FindDevice(const std::vector<MidiDeviceInfo>& list, const std::string& name) {
  const std::string wanted = TrimSettingsLine(name);
  // Of several devices with the same trimmed name, the lowest number wins.
  for (size_t d = 0; d < list.size(); ++d)
    if (TrimSettingsLine(list[d].name) == wanted) return int(d);
  return -1;
}

// A device number outside the list gives an empty string, so a stored number may be looked up in a
// list fetched later.
std::string DeviceName(const std::vector<MidiDeviceInfo>& list, int device) {
  return device >= 0 && size_t(device) < list.size() ? TrimSettingsLine(list[size_t(device)].name) : std::string();
}
}  // namespace

void ResetMidiDeviceState() {
  for (auto& n : InputPortNames) n.clear();
  for (auto& n : OutputPortNames) n.clear();
}

int CountMidiDevices(MidiDeviceAccess& devices) {
  size_t ins = devices.InputDevices().size(), outs = devices.OutputDevices().size();
  if (PortVars) {
    // The count field is one byte: without the limit 300 devices would be stored as 44. The
    // returned count is not limited.
    PortVars->InputDeviceCount = uint8_t(std::min<size_t>(ins, 255));
    PortVars->OutputDeviceCount = uint8_t(std::min<size_t>(outs, 255));
  }
  return int(outs);
}

bool OpenMidiInByName(MidiDeviceAccess& devices, const std::string& name) {
  int d = FindDevice(devices.InputDevices(), name);
  if (d < 0) {
    ShowNotInstalled(46, name);
    return false;
  }
  // With all ports taken this fails without a message; only an unknown name shows one.
  if (!PortVars || PortVars->OpenInputs >= kMaxPorts) return false;
  int k = PortVars->OpenInputs + 1;
  PortVars->OpenInputs = uint8_t(k);
  // OpenInput gets just the port number, so the device must be in PortVars before the call.
  PortVars->InputDevice[k] = d;
  if (!devices.OpenInput(k)) {
    // A port that did not open is not counted.
    PortVars->OpenInputs = uint8_t(k - 1);
    return false;
  }
  InputPortNames[k] = TrimSettingsLine(name);
  return true;
}

bool OpenMidiOutByName(MidiDeviceAccess& devices, const std::string& name) {
  int d = FindDevice(devices.OutputDevices(), name);
  if (d < 0) {
    ShowNotInstalled(48, name);
    return false;
  }
  if (!PortVars || PortVars->OpenOutputs >= kMaxPorts) return false;
  int k = PortVars->OpenOutputs + 1;
  PortVars->OpenOutputs = uint8_t(k);
  PortVars->OutputDevice[k] = d;
  if (!devices.OpenOutput(k)) {
    PortVars->OpenOutputs = uint8_t(k - 1);
    return false;
  }
  // Replaces a bracketed alias the slot may have held. Higher slots keep their old alias until
  // AliasFreeOutputs runs.
  OutputPortNames[k] = TrimSettingsLine(name);
  return true;
}

void AliasFreeOutputs() {
  if (!PortVars) return;
  const int n = PortVars->OpenOutputs;
  for (int k = n + 1; k <= kMaxPorts; ++k) {
    if (n >= 1) {
      // With two outputs open and the second named "Synth", slots 3 and up all read "(Synth)".
      OutputPortNames[k] = "(" + OutputPortNames[n] + ")";
      // Only the handle is shared, the device is not opened again. CloseAllMidiDevicePorts closes
      // just the counted ports, so aliases add no second close.
      PortVars->OutputHandle[k] = PortVars->OutputHandle[n].load();
    } else {
      OutputPortNames[k].clear();
      PortVars->OutputHandle[k] = 0;
    }
  }
}

void CloseAllMidiDevicePorts(MidiDeviceAccess& devices) {
  if (PortVars) {
    for (int i = 1; i <= PortVars->OpenInputs; ++i) devices.CloseInput(i);
    for (int i = 1; i <= PortVars->OpenOutputs; ++i) devices.CloseOutput(i);
    // The counts bound the two loops above, so they are zeroed only after the closing.
    PortVars->OpenInputs = 0;
    PortVars->OpenOutputs = 0;
    // No alias may keep a handle of a closed port.
    for (int k = 1; k <= kMaxPorts; ++k) PortVars->OutputHandle[k] = 0;
  }
  ResetMidiDeviceState();
}

// Kind 2 takes technology 6, as 6 & 2 is 2, but not 4, as 4 & 2 is 0. Kind 0 is ruled out first
// because its empty bit set would match every device.
bool TechnologyMatchesKind(int technology, int kind) {
  // The rule of the recommendation: every bit of the kind is set in the
  // technology value. So kind 2 takes synthesizers, square-wave, wavetable
  // and software synthesizers (2, 3, 6, 7) but not FM (4), which comes only
  // after a "VSC" device.
  return kind > 0 && (technology & kind) == kind;
}

int RecommendMidiOutput(MidiDeviceAccess& devices) {
  // One copy of the list serves the whole search, so the indexes in pick and failed keep their
  // meaning.
  const std::vector<MidiDeviceInfo> outs = devices.OutputDevices();
  if (outs.empty() || !PortVars) return 0;
  struct Try {
    int kind;  // 0: by name ("VSC")
  };
  const Try tries[] = {{2}, {0}, {4}, {1}};
  // A device that failed to open is not offered again by a later kind (the
  // bit rule lets one device match several kinds).
  std::vector<bool> failed(outs.size(), false);
  for (const Try& t : tries) {
    auto matches = [&](size_t d) {
      if (failed[d]) return false;
      return t.kind == 0 ? outs[d].name.find("VSC") != std::string::npos
                         : TechnologyMatchesKind(outs[d].technology, t.kind);
    };
    int pick = -1;
    // The first pass passes over "S/W SYNTH" names in any letter case, the second accepts them. If
    // devices 0 "A S/W Synth" and 1 "B" both match, 1 is picked.
    for (size_t d = 0; d < outs.size() && pick < 0; ++d)
      if (matches(d) && Upper(outs[d].name).find("S/W SYNTH") == std::string::npos) pick = int(d);
    for (size_t d = 0; d < outs.size() && pick < 0; ++d)
      if (matches(d)) pick = int(d);
    if (pick < 0) continue;

    int k = PortVars->OpenOutputs + 1;
    if (k > kMaxPorts) return 0;
    PortVars->OpenOutputs = uint8_t(k);
    PortVars->OutputDevice[k] = pick;
    if (!devices.OpenOutput(k)) {
      PortVars->OpenOutputs = uint8_t(k - 1);
      // The search goes on with the next kind, so each kind opens at most one device.
      failed[size_t(pick)] = true;
      continue;
    }
    const std::string name = TrimSettingsLine(outs[size_t(pick)].name);
    OutputPortNames[k] = name;
    if (AskYesNo(LoadStringById(798) + " " + name + ".\n\n" + LoadStringById(799) + " " + LoadStringById(800)))
      return 1;
    // This closes the inputs too, not just the output tried here.
    CloseAllMidiDevicePorts(devices);
    return 0;
  }
  return 0;
}

void CheckSynthLatencyForOutput(MidiDeviceAccess& devices, bool offerZeroForHardware) {
  if (!PortVars || !Switches || PortVars->OpenOutputs < 1) return;
  const int device = PortVars->OutputDevice[1];
  if (device == kBuiltInSynthDevice) {
    // The built-in synthesizer knows its own latency: no guess, no question.
    int ms = devices.MeasuredLatencyMs(device);
    // A result of -1 leaves the stored latency as it is; 2500 would be stored as 2000.
    if (ms >= 0) Switches->SynthLatency = std::clamp(ms, 0, 2000);
    return;
  }
  const std::string name = DeviceName(devices.OutputDevices(), device);
  const bool softwareSynth = name.find("VSC") != std::string::npos;
  // A "VSC" device that already has a latency gets neither question, and a "No" leaves the value
  // unchanged.
  if (softwareSynth && Switches->SynthLatency == 0) {
    if (AskYesNo(LoadStringById(802) + " " + LoadStringById(803) + " " + LoadStringById(800)))
      Switches->SynthLatency = 420;
  } else if (offerZeroForHardware && !softwareSynth && Switches->SynthLatency != 0) {
    if (AskYesNo(LoadStringById(827) + " " + LoadStringById(828) + " " + LoadStringById(800)))
      Switches->SynthLatency = 0;
  }
}

bool ApplyDriverSelection(MidiDeviceAccess& devices, const DriverSelection& selection) {
  if (!PortVars) return false;
  // Stored before any port is touched, so the new latency stays even when an open fails below.
  if (Switches) Switches->SynthLatency = std::clamp<int32_t>(selection.latencyMs, 0, 2000);
  // Closing first makes the selected devices number from port 1 again, in the order of the
  // selection.
  CloseAllMidiDevicePorts(devices);
  for (const std::string& name : selection.inputs)
    if (!OpenMidiInByName(devices, name)) {
      CloseAllMidiDevicePorts(devices);
      return false;
    }
  for (const std::string& name : selection.outputs)
    if (!OpenMidiOutByName(devices, name)) {
      // Also closes the inputs opened above, so a failed open leaves no part of the selection
      // behind.
      CloseAllMidiDevicePorts(devices);
      return false;
    }
  AliasFreeOutputs();
  // A "No" here or below returns false but leaves the opened ports open, unlike a failed open.
  if (PortVars->OpenInputs == 0 && !AskYesNo(LoadStringById(53))) return false;
  if (PortVars->OpenOutputs == 0 && !AskYesNo(LoadStringById(54))) return false;
  return true;
}

int DeviceSettingsPorts::CountDevices() { return CountMidiDevices(devices_); }

// Resets the counts and names only: no device is closed and the output handles stay. The next open
// starts at port 1.
void DeviceSettingsPorts::ForgetOpenPorts() {
  if (PortVars) {
    PortVars->OpenInputs = 0;
    PortVars->OpenOutputs = 0;
  }
  ResetMidiDeviceState();
}

bool DeviceSettingsPorts::OpenInputByName(const std::string& name) { return OpenMidiInByName(devices_, name); }
bool DeviceSettingsPorts::OpenOutputByName(const std::string& name) { return OpenMidiOutByName(devices_, name); }
// The leading :: picks the free function; without it the method would call itself without end.
void DeviceSettingsPorts::AliasFreeOutputs() { ::AliasFreeOutputs(); }

std::vector<std::string> DeviceSettingsPorts::OpenInputDeviceNames() {
  std::vector<std::string> out;
  if (!PortVars) return out;
  const auto list = devices_.InputDevices();
  // A device no longer in the list adds an empty string, so entry k - 1 still belongs to port k.
  for (int k = 1; k <= PortVars->OpenInputs; ++k) out.push_back(DeviceName(list, PortVars->InputDevice[k]));
  return out;
}

std::vector<std::string> DeviceSettingsPorts::OpenOutputDeviceNames() {
  std::vector<std::string> out;
  if (!PortVars) return out;
  const auto list = devices_.OutputDevices();
  for (int k = 1; k <= PortVars->OpenOutputs; ++k) out.push_back(DeviceName(list, PortVars->OutputDevice[k]));
  return out;
}

// ---- the engine's devices ----

void EngineMidiDevices::Refresh() { RefreshMidiDevices(); }

std::vector<MidiDeviceInfo> EngineMidiDevices::InputDevices() {
  std::vector<MidiDeviceInfo> out;
  // Every device is added, even one with an odd name, because the position in the list is the
  // device number.
  for (int d = 0, n = MidiInDeviceCount(); d < n; ++d) out.push_back({MidiInDeviceName(d), kTechPort});
  return out;
}

std::vector<MidiDeviceInfo> EngineMidiDevices::OutputDevices() {
  std::vector<MidiDeviceInfo> out;
  for (int d = 0, n = MidiOutDeviceCount(); d < n; ++d)
    out.push_back({MidiOutDeviceName(d), MidiOutDeviceTechnology(d)});
  return out;
}

bool EngineMidiDevices::OpenInput(int openPort) {
  bool ok = OpenMidiIn(window_, openPort, 0);
  // Runs after a failed open as well, since the buffer size follows from whether an input is open
  // now.
  UpdateOutputBuffer();
  return ok;
}
bool EngineMidiDevices::OpenOutput(int openPort) { return OpenMidiOut(openPort); }
void EngineMidiDevices::CloseInput(int openPort) {
  CloseMidiIn(openPort);
  // Must follow the close, or the port being closed could still count as open.
  UpdateOutputBuffer();
}
void EngineMidiDevices::CloseOutput(int openPort) { CloseMidiOut(openPort); }

void UpdateOutputBuffer() {
  // Without Switches, thru counts as off.
  AudioOutput::Shared().SetOutputBuffer(OutputBufferFor(MidiInputOpen(), Switches && Switches->MidiThru.load()));
}

int EngineMidiDevices::MeasuredLatencyMs(int outputDevice) {
  if (outputDevice != kBuiltInSynthDevice) return -1;
  AudioOutput& audio = AudioOutput::Shared();
  if (!audio.Device()) return -1;
  const int64_t frames = audio.LatencyFrames();
  // Adding half the rate rounds to the nearest millisecond: at a rate of 48000, 1000 frames are
  // 20.83 ms and give 21, not 20.
  return int((frames * 1000 + AudioDevice::kRate / 2) / AudioDevice::kRate);
}

EngineMidiDevices& ProgramMidiDevices() {
  // Created on the first call and shared by all callers, so a window set through SetInputWindow
  // holds for later opens.
  static EngineMidiDevices devices;
  return devices;
}
