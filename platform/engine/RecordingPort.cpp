/*
 * Copies each sent message into its own log entry and gives readers a copy of the whole log, so a
 * snapshot stays valid while sends continue.
 */
#include "platform/engine/RecordingPort.h"

#include <cstdio>

std::string RecordedMidi::Hex() const {
  std::string s;
  char buf[4];
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(buf, sizeof buf, "%02X", bytes[i]);
    if (i) s += ' ';
    s += buf;
  }
  return s;
}

void RecordingPort::Send(const uint8_t* bytes, int length, int64_t dueUs, int64_t nowUs) {
  RecordedMidi m;
  m.dueUs = dueUs;
  m.sentUs = nowUs;
  // A zero or negative length still logs an entry, with its times but no bytes.
  m.bytes.assign(bytes, bytes + (length > 0 ? length : 0));
  // Locked only now, so copying the bytes never makes a reader wait.
  std::lock_guard<std::mutex> lock(mutex_);
  log_.push_back(std::move(m));
}

std::vector<RecordedMidi> RecordingPort::Log() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return log_;
}

size_t RecordingPort::Size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return log_.size();
}

void RecordingPort::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Capacity is kept, so the constructor's reserve still serves later sends.
  log_.clear();
}
