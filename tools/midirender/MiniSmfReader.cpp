/*
 * Decodes a MIDI file held in memory into tracks, tempos and meters. ReadSmf loads the whole file
 * and passes its bytes to ParseSmf, which checks the header, walks the chunks and gives each track
 * body to ParseTrack. ParseTrack appends to the shared SmfFile, so tempos and meters from
 * different tracks land in one list each and are sorted only at the end. A failure returns false
 * at once with the error text set and may leave the result partly filled.
 */
#include "tools/midirender/MiniSmfReader.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace {
// Bounded reader over bytes it does not own, so the buffer must outlive it. A failed Be or Vlq may
// already have moved the position; callers give up rather than retry.
class Cursor {
public:
  Cursor(const uint8_t* p, size_t n) : p_(p), end_(p + n) {}
  bool Byte(uint8_t& v) {
    if (p_ >= end_) return false;
    v = *p_++;
    return true;
  }
  bool Peek(uint8_t& v) const {
    if (p_ >= end_) return false;
    v = *p_;
    return true;
  }
  bool Be(int bytes, uint32_t& v) {
    v = 0;
    for (int i = 0; i < bytes; ++i) {
      uint8_t b;
      if (!Byte(b)) return false;
      v = (v << 8) | b;
    }
    return true;
  }
  // Seven bits per byte, with the high bit set on all but the last: 81 48 gives (1 << 7) | 72 =
  // 200.
  bool Vlq(uint32_t& v) {
    v = 0;
    for (int i = 0; i < 4; ++i) {
      uint8_t b;
      if (!Byte(b)) return false;
      v = (v << 7) | (b & 0x7F);
      if (!(b & 0x80)) return true;
    }
    return false;  // more than four bytes
  }
  bool Skip(size_t n) {
    if (size_t(end_ - p_) < n) return false;
    p_ += n;
    return true;
  }
  bool Tag(const char* four) {
    if (end_ - p_ < 4 || !std::equal(four, four + 4, p_)) return false;
    p_ += 4;
    return true;
  }
  size_t Left() const { return size_t(end_ - p_); }
  const uint8_t* Here() const { return p_; }

private:
  const uint8_t* p_;
  const uint8_t* end_;
};

// Works on its own cursor, limited to the chunk, so the caller's position stays put until it skips
// the chunk itself.
bool ParseTrack(Cursor c, SmfFile& f, std::string& error) {
  SmfTrack track;
  int64_t tick = 0;
  uint8_t running = 0;
  while (c.Left() > 0) {
    uint32_t delta;
    if (!c.Vlq(delta)) return error = "truncated delta time", false;
    tick += delta;
    uint8_t b;
    // Only peeked: under running status this byte is already the first data byte and must stay for
    // the read below.
    if (!c.Peek(b)) return error = "truncated event", false;
    if (b == 0xFF) {
      c.Byte(b);
      uint8_t type;
      uint32_t len;
      if (!c.Byte(type) || !c.Vlq(len) || c.Left() < len) return error = "truncated meta event", false;
      const uint8_t* d = c.Here();
      if (type == 0x51 && len == 3) {
        // 07 A1 20 gives 500000 microseconds per quarter note, 120 quarter notes a minute.
        uint32_t us = (uint32_t(d[0]) << 16) | (uint32_t(d[1]) << 8) | d[2];
        if (us > 0) f.tempos.push_back({tick, us});
      } else if (type == 0x58 && len >= 2 && d[1] < 8) {
        // The denominator is stored as a power of two: 6, 3 means 6/8. The limit on d[1] keeps it
        // at 128 or less, which fits a byte; a numerator of 0 becomes 4.
        f.meters.push_back({tick, d[0] ? d[0] : uint8_t(4), uint8_t(1u << d[1])});
      }
      c.Skip(len);
      f.lastTick = std::max(f.lastTick, tick);
      if (type == 0x2F) break;
      continue;
    }
    if (b == 0xF0 || b == 0xF7) {
      c.Byte(b);
      uint32_t len;
      if (!c.Vlq(len) || !c.Skip(len)) return error = "truncated SysEx", false;
      continue;  // running status goes on after it, as players expect
    }
    uint8_t status;
    if (b & 0x80) {
      c.Byte(status);
      running = status;
    } else if (running) {
      status = running;
    } else {
      return error = "data byte without a status", false;
    }
    if (status >= 0xF0) return error = "unexpected system message", false;
    uint8_t d1 = 0, d2 = 0;
    uint8_t hi = status & 0xF0;
    if (!c.Byte(d1)) return error = "truncated channel message", false;
    // Program change and channel pressure carry one data byte, so d2 stays 0 for them.
    if (hi != 0xC0 && hi != 0xD0 && !c.Byte(d2)) return error = "truncated channel message", false;
    if ((d1 | d2) & 0x80) return error = "data byte with the high bit set", false;
    track.events.push_back({tick, status, d1, d2});
    f.lastTick = std::max(f.lastTick, tick);
  }
  f.tracks.push_back(std::move(track));
  return true;
}
}  // namespace

bool ParseSmf(const std::vector<uint8_t>& bytes, SmfFile& f, std::string& error) {
  f = SmfFile{};
  Cursor c(bytes.data(), bytes.size());
  uint32_t len, format, ntracks, division;
  if (!c.Tag("MThd")) return error = "not a MIDI file", false;
  if (!c.Be(4, len) || len < 6 || !c.Be(2, format) || !c.Be(2, ntracks) || !c.Be(2, division) || !c.Skip(len - 6))
    return error = "truncated header", false;
  if (format > 1) return error = "MIDI file format " + std::to_string(format) + " is not supported", false;
  if (division & 0x8000) return error = "SMPTE-timed MIDI files are not supported", false;
  if (division == 0) return error = "the MIDI file's time division is invalid", false;
  f.format = int(format);
  f.ticksPerQuarter = int(division);
  for (uint32_t t = 0; t < ntracks && c.Left() > 0; ++t) {
    if (!c.Tag("MTrk")) {  // an unknown chunk: skip it
      uint32_t skip;
      if (!c.Skip(4) || !c.Be(4, skip) || !c.Skip(skip)) return error = "truncated chunk", false;
      // An unknown chunk does not count as a track. At t = 0 the unsigned value wraps, and the
      // loop's ++t brings it back to 0.
      --t;
      continue;
    }
    if (!c.Be(4, len) || c.Left() < len) return error = "track " + std::to_string(t + 1) + " is truncated", false;
    if (!ParseTrack(Cursor(c.Here(), len), f, error)) return error = "track " + std::to_string(t + 1) + ": " + error, false;
    c.Skip(len);
  }
  auto byTick = [](const auto& a, const auto& b) { return a.tick < b.tick; };
  // Stable, so changes on the same tick keep the order they had in the file.
  std::stable_sort(f.tempos.begin(), f.tempos.end(), byTick);
  std::stable_sort(f.meters.begin(), f.meters.end(), byTick);
  return true;
}

bool ReadSmf(const std::string& path, SmfFile& out, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return error = "cannot open " + path, false;
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return ParseSmf(bytes, out, error);
}
