/*
 * Sends each outgoing message to the port object behind an open port number and notes what it
 * leaves sounding. Send resolves the port first, then passes short messages to Track, which
 * updates the note, program and pedal tables; SysEx bypasses them. AllNotesOff and SustainOff read
 * those tables back and send their releases through Send, so the releases clear the same entries.
 */
#include "platform/engine/EngineOutput.h"

#include <vector>

#include "platform/engine/ThreadRole.h"

EngineOutput::EngineOutput() : sysexScratch_(kSysexScratchBytes) {
  for (auto& s : slots_) s.store(nullptr, std::memory_order_relaxed);
  ForgetPrograms();
}

void EngineOutput::PublishDevice(int device, MidiOutputPort* port) {
  if (device < 0 || device >= kMaxDevices) return;
  slots_[device].store(port, std::memory_order_seq_cst);  // see MidiEngine::AwaitTickBoundary
}

MidiOutputPort* EngineOutput::Resolve(const TPortVars* ports, int port) const {
  if (!ports || port < 1 || port > kMaxPorts) return nullptr;
  // A handle is the device number plus one, so handle 3 reads slot 2, and 0 means the port is not
  // open.
  int32_t handle = ports->OutputHandle[port].load();
  if (handle < 1 || handle > kMaxDevices) return nullptr;
  return slots_[handle - 1].load(std::memory_order_seq_cst);
}

bool EngineOutput::Send(const TPortVars* ports, int port, const uint8_t* bytes, int length,
                        int64_t dueUs, int64_t nowUs) {
  KF_ASSERT_THREAD(EngineTickRole());
  if (length <= 0 || !bytes || bytes[0] < 0x80) return false;
  MidiOutputPort* out = Resolve(ports, port);
  if (!out) return false;
  if (bytes[0] == 0xF0) {
    // SendSysex masks the data bytes on the window thread, so this is the
    // common case: the bytes go out as they are, without a copy.
    bool clean = true;
    // The last byte is left to the next check because it may be the closing F7; any other byte of
    // 0x80 or more after the status sends the message through the masking copy.
    for (int i = 1; i < length - 1 && clean; ++i) clean = bytes[i] < 0x80;
    if (clean && bytes[length - 1] != 0xF7) clean = bytes[length - 1] < 0x80;
    if (clean) {
      out->Send(bytes, length, dueUs, nowUs);
      return true;
    }
    if (length > int(sysexScratch_.size())) return false;  // too long to mask here
    for (int i = 0; i < length; ++i)
      sysexScratch_[size_t(i)] = i == 0 || (i == length - 1 && bytes[i] == 0xF7) ? bytes[i] : uint8_t(bytes[i] & 0x7F);
    out->Send(sysexScratch_.data(), length, dueUs, nowUs);
    return true;
  }
  if (length > 3) length = 3;
  uint8_t m[3] = {bytes[0], 0, 0};
  for (int i = 1; i < length; ++i) m[i] = bytes[i] & 0x7F;
  Track(port, m, length);
  out->Send(m, length, dueUs, nowUs);
  return true;
}

void EngineOutput::Track(int port, const uint8_t* m, int length) {
  int p = Clamp(port);
  uint8_t hi = m[0] & 0xF0, ch = m[0] & 0x0F;
  if (length < 2) return;
  // A note-on with velocity 0 is a note-off in MIDI, so it falls to the next branch and clears the
  // bit.
  if (hi == 0x90 && length >= 3 && m[2] > 0) sounding_[p][ch][m[1]] = true;
  else if (hi == 0x80 || hi == 0x90) sounding_[p][ch][m[1]] = false;
  else if (hi == 0xC0) program_[p][ch] = m[1];
  else if (hi == 0xB0 && length >= 3) {
    if (m[1] == 64) sustain_[p][ch] = m[2] >= 64;
    if (m[1] == 123 || m[1] == 120) sounding_[p][ch].reset();  // all notes / sound off
  }
}

void EngineOutput::AllNotesOff(const TPortVars* ports, int64_t dueUs, int64_t nowUs) {
  KF_ASSERT_THREAD(EngineTickRole());
  for (int p = 1; p <= kMaxPorts; ++p)
    for (int ch = 0; ch < 16; ++ch) {
      if (sounding_[p][ch].none()) continue;
      for (int n = 0; n < 128; ++n) {
        if (!sounding_[p][ch][n]) continue;
        uint8_t m[3] = {uint8_t(0x80 | ch), uint8_t(n), 0};
        // A successful Send clears the bit through Track. When nothing could go out, for example
        // because the port is closed, it is cleared here, so no note stays marked after the pass.
        if (!Send(ports, p, m, 3, dueUs, nowUs)) sounding_[p][ch][n] = false;
      }
    }
}

void EngineOutput::SustainOff(const TPortVars* ports, int64_t dueUs, int64_t nowUs) {
  KF_ASSERT_THREAD(EngineTickRole());
  for (int p = 1; p <= kMaxPorts; ++p)
    for (int ch = 0; ch < 16; ++ch) {
      if (!sustain_[p][ch]) continue;
      uint8_t m[3] = {uint8_t(0xB0 | ch), 64, 0};
      if (!Send(ports, p, m, 3, dueUs, nowUs)) sustain_[p][ch] = false;
    }
}

void EngineOutput::ForgetPrograms() {
  // -1 marks "none" because 0 is a real program number.
  for (auto& port : program_) port.fill(-1);
}

void EngineOutput::Reset() {
  for (auto& port : sounding_)
    for (auto& ch : port) ch.reset();
  for (auto& s : sustain_) s.reset();
  ForgetPrograms();
}
