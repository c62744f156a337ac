// A small Standard MIDI File reader for the developer tools, until the
// project's reader lands (then LoadSongForRender switches to it; see
// RenderSong.h). Reads formats 0 and 1 with ticks-per-quarter timing:
// channel messages, tempo and time-signature meta events. Every read is
// bounded: a truncated or malformed file gives an error text, never a crash.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct SmfChannelEvent {
  int64_t tick = 0;
  uint8_t status = 0, data1 = 0, data2 = 0;
};

struct SmfTrack {
  std::vector<SmfChannelEvent> events;  // in file order (ticks non-decreasing)
};

struct SmfTempoChange {
  int64_t tick = 0;
  uint32_t usPerQuarter = 500000;
};

struct SmfMeterChange {
  int64_t tick = 0;
  uint8_t numerator = 4, denominator = 4;
};

struct SmfFile {
  int format = 0;
  int ticksPerQuarter = 480;
  std::vector<SmfTrack> tracks;
  std::vector<SmfTempoChange> tempos;   // sorted by tick
  std::vector<SmfMeterChange> meters;   // sorted by tick
  int64_t lastTick = 0;                 // of any event, end-of-track included
};

// False with `error` set (file missing, not a MIDI file, truncated, SMPTE
// timing, a chunk length past the end ...).
bool ReadSmf(const std::string& path, SmfFile& out, std::string& error);
bool ParseSmf(const std::vector<uint8_t>& bytes, SmfFile& out, std::string& error);
