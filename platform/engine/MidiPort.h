// What the engine sends to and reads from: one open MIDI device.
//
// Threads: Send and Poll are called on the engine's timing thread only; the
// port is created and destroyed on the window thread (the engine makes sure
// no tick is running when it drops its last reference).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Technology values of the device list (the capability record's meaning).
enum MidiTechnology : int {
  kTechPort = 1,
  kTechSynth = 2,
  kTechSquareWave = 3,
  kTechFm = 4,
  kTechMapper = 5,
  kTechWavetable = 6,
  kTechSoftwareSynth = 7,
};

class MidiOutputPort {
public:
  virtual ~MidiOutputPort() = default;
  // One message: a channel or system message of 1..3 bytes, or a complete
  // SysEx (F0 ... F7). `dueUs` is when it is due on the engine clock (NowUs),
  // `nowUs` the time of the tick that hands it over (>= dueUs unless the port
  // schedules ahead). Data bytes arrive already masked to 7 bits.
  virtual void Send(const uint8_t* bytes, int length, int64_t dueUs, int64_t nowUs) = 0;
  // How long after its due time the listener is meant to hear a message (the
  // synth latency setting). A port that renders sound itself (the built-in
  // synthesizer) plays each message that much after its due time; others
  // ignore it.
  virtual void SetHeardDelayUs(int64_t) {}
  // Window thread, before a song starts: waits until the port sounds what it
  // is sent (a synthesizer still loading). False when it never will; the
  // reason goes to `failure` the first time.
  virtual bool AwaitReady(std::string* /*failure*/) { return true; }
};

// One message received from an input device, with its own timestamp.
struct MidiInputEvent {
  uint8_t bytes[3] = {0, 0, 0};
  uint8_t length = 0;
  int64_t timeUs = 0;  // NowUs clock
};

class MidiInputPort {
public:
  virtual ~MidiInputPort() = default;
  // Appends what arrived since the last call; never blocks.
  virtual void Poll(std::vector<MidiInputEvent>& out) = 0;
};
