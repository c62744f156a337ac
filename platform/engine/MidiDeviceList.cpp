/*
 * Keeps two numbered lists, outputs and inputs, in which a device's number is its index and its
 * `open` function makes or hands out the port only when called. The public calls build the lists
 * on first use, and a refresh rebuilds them from the system's ports followed by the separately
 * kept added devices. Input fed by code waits in a locked queue until it is polled.
 */
#include "platform/engine/MidiDeviceList.h"

#include "platform/engine/AlsaSequencer.h"
#include "platform/engine/RecordingPort.h"
#include "platform/engine/SynthPort.h"

MidiDeviceList& MidiDevices() {
  static MidiDeviceList list;
  return list;
}

// Tries suffixes from 2 up until one is free: with "X" and "X #2" listed, another "X" becomes "X
// #3".
std::string MidiDeviceList::Unique(const std::string& name, bool output) const {
  std::string n = name;
  for (int k = 2; Find(n, output) >= 0; ++k) n = name + " #" + std::to_string(k);
  return n;
}

void MidiDeviceList::Build() {
  outputs_.clear();
  inputs_.clear();
  outputs_.push_back({kBuiltinSynthName, kTechSoftwareSynth, [](std::string* error) -> std::shared_ptr<MidiOutputPort> {
                        return SynthPort::Open(SynthSoundFont(), error);
                      }});
  AlsaSequencer& seq = AlsaSequencer::Instance();
  if (seq.Available()) {
    for (const auto& p : seq.Outputs()) {
      auto info = p;
      outputs_.push_back({Unique(p.name, true), p.technology, [info](std::string* error) {
                            return AlsaSequencer::Instance().OpenOutput(info, error);
                          }});
    }
    for (const auto& p : seq.Inputs()) {
      auto info = p;
      inputs_.push_back({Unique(p.name, false), [info](std::string* error) {
                           return AlsaSequencer::Instance().OpenInput(info, error);
                         }});
    }
  }
  // Renames a copy, so the added list keeps the name first asked for and each rebuild numbers
  // duplicates afresh.
  for (auto d : addedOutputs_) {
    d.name = Unique(d.name, true);
    outputs_.push_back(d);
  }
  for (auto d : addedInputs_) {
    d.name = Unique(d.name, false);
    inputs_.push_back(d);
  }
  built_ = true;
}

void MidiDeviceList::Refresh() { Build(); }

int MidiDeviceList::OutputCount() {
  EnsureBuilt();
  return int(outputs_.size());
}

int MidiDeviceList::InputCount() {
  EnsureBuilt();
  return int(inputs_.size());
}

// The pointer goes into the vector, so adding an output or rebuilding the list can invalidate it.
const MidiOutputDevice* MidiDeviceList::Output(int device) {
  EnsureBuilt();
  return device >= 0 && device < int(outputs_.size()) ? &outputs_[device] : nullptr;
}

const MidiInputDevice* MidiDeviceList::Input(int device) {
  EnsureBuilt();
  return device >= 0 && device < int(inputs_.size()) ? &inputs_[device] : nullptr;
}

// Must not call EnsureBuilt: Build gets here through Unique while `built_` is still false, and
// would recurse.
int MidiDeviceList::Find(const std::string& name, bool output) const {
  if (output) {
    for (size_t i = 0; i < outputs_.size(); ++i)
      if (outputs_[i].name == name) return int(i);
  } else {
    for (size_t i = 0; i < inputs_.size(); ++i)
      if (inputs_[i].name == name) return int(i);
  }
  return -1;
}

int MidiDeviceList::FindOutput(const std::string& name) {
  EnsureBuilt();
  return Find(name, true);
}

int MidiDeviceList::FindInput(const std::string& name) {
  EnsureBuilt();
  return Find(name, false);
}

int MidiDeviceList::AddOutput(MidiOutputDevice device) {
  // Build before storing the device; a first build afterwards would list it from `addedOutputs_`,
  // and the push below would list it again.
  EnsureBuilt();
  addedOutputs_.push_back(device);
  device.name = Unique(device.name, true);
  outputs_.push_back(std::move(device));
  return int(outputs_.size()) - 1;
}

int MidiDeviceList::AddInput(MidiInputDevice device) {
  EnsureBuilt();
  addedInputs_.push_back(device);
  device.name = Unique(device.name, false);
  inputs_.push_back(std::move(device));
  return int(inputs_.size()) - 1;
}

std::shared_ptr<RecordingPort> MidiDeviceList::RecordingDevice(int* deviceNumber) {
  EnsureBuilt();
  if (!recording_) {
    recording_ = std::make_shared<RecordingPort>();
    auto port = recording_;
    AddOutput({kRecordingPortName, kTechPort, [port](std::string*) -> std::shared_ptr<MidiOutputPort> { return port; }});
  }
  // Looked up at each call, since a refresh that finds more or fewer system ports shifts the
  // number.
  if (deviceNumber) *deviceNumber = FindOutput(kRecordingPortName);
  return recording_;
}

std::shared_ptr<VirtualInputPort> MidiDeviceList::AddVirtualInput(const std::string& name, int* deviceNumber) {
  auto port = std::make_shared<VirtualInputPort>();
  int n = AddInput({name, [port](std::string*) -> std::shared_ptr<MidiInputPort> { return port; }});
  if (deviceNumber) *deviceNumber = n;
  return port;
}

void MidiDeviceList::ResetForTests() {
  addedOutputs_.clear();
  addedInputs_.clear();
  // Were this kept, RecordingDevice would skip AddOutput and find no device in the rebuilt list.
  recording_.reset();
  Build();
}

void VirtualInputPort::Push(uint8_t status, uint8_t data1, uint8_t data2, int64_t timeUs) {
  MidiInputEvent e;
  e.bytes[0] = status;
  e.bytes[1] = data1;
  e.bytes[2] = data2;
  uint8_t hi = status & 0xF0;
  // Program change and channel pressure carry one data byte: 0xC5 masks to 0xC0, giving length 2.
  e.length = (hi == 0xC0 || hi == 0xD0) ? 2 : 3;
  e.timeUs = timeUs;
  std::lock_guard<std::mutex> lock(mutex_);
  pending_.push_back(e);
}

// Appends, so one vector can gather the events of several ports.
void VirtualInputPort::Poll(std::vector<MidiInputEvent>& out) {
  std::lock_guard<std::mutex> lock(mutex_);
  out.insert(out.end(), pending_.begin(), pending_.end());
  pending_.clear();
}
