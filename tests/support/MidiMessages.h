// One MIDI message as the engine and transport tests expect it (due time and
// bytes), and how a failing comparison prints it.
#pragma once
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

struct Msg {
  int64_t dueUs;
  std::vector<uint8_t> bytes;
  bool operator==(const Msg&) const = default;
};

inline void PrintTo(const Msg& m, std::ostream* os) {
  char buf[16];
  *os << m.dueUs << ":";
  for (uint8_t b : m.bytes) {
    std::snprintf(buf, sizeof buf, " %02X", b);
    *os << buf;
  }
}

// One line per message: "due: bytes".
inline std::string Show(const std::vector<Msg>& v) {
  std::string s;
  char buf[64];
  for (const Msg& m : v) {
    std::snprintf(buf, sizeof buf, "%10lld:", (long long)m.dueUs);
    s += buf;
    for (uint8_t b : m.bytes) {
      std::snprintf(buf, sizeof buf, " %02X", b);
      s += buf;
    }
    s += "\n";
  }
  return s;
}
