// The recording port: an output device that logs every message it is sent
// with its due and sent times. Tests compare its log with an expected
// timeline; benchmarks measure sent - due.
//
// Threads: Send runs on the engine's timing thread; Log/Clear on any other
// thread. A mutex guards the log (the timing thread holds it only to append).
#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/engine/MidiPort.h"

struct RecordedMidi {
  int64_t dueUs = 0;
  int64_t sentUs = 0;
  std::vector<uint8_t> bytes;

  // "90 3C 64" style, for readable test failures.
  std::string Hex() const;
  bool operator==(const RecordedMidi&) const = default;
};

class RecordingPort : public MidiOutputPort {
public:
  explicit RecordingPort(size_t reserve = 4096) { log_.reserve(reserve); }

  void Send(const uint8_t* bytes, int length, int64_t dueUs, int64_t nowUs) override;

  std::vector<RecordedMidi> Log() const;
  size_t Size() const;
  void Clear();

private:
  mutable std::mutex mutex_;
  std::vector<RecordedMidi> log_;  // guarded by mutex_
};
