// The large Standard MIDI File the benchmarks share: format 1, 480 per
// quarter, 17 tracks (a conductor track with tempo and meter changes, 16
// parts of notes, controllers and pitch bends with running status), about
// 390,000 events and 1.6 MB. Generated once per process into the
// temporary folder.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/engine/EngineBlocks.h"
#include "shared/MessageBox.h"
#include "song/SongModel.h"

namespace large_smf {
struct Generated {
  std::string path;
  size_t bytes = 0;
  size_t events = 0;
};

inline void PutVarLen(std::vector<uint8_t>& b, uint32_t v) {
  uint8_t tmp[5];
  int n = 0;
  tmp[n++] = v & 0x7F;
  while (v >>= 7) tmp[n++] = uint8_t(0x80 | (v & 0x7F));
  while (n) b.push_back(tmp[--n]);
}

inline void PutChunk(std::vector<uint8_t>& file, const char* id, const std::vector<uint8_t>& body) {
  file.insert(file.end(), id, id + 4);
  uint32_t n = uint32_t(body.size());
  for (int s = 24; s >= 0; s -= 8) file.push_back(uint8_t(n >> s));
  file.insert(file.end(), body.begin(), body.end());
}

inline Generated& TestFile() {
  static Generated g = [] {
    Generated out;
    std::mt19937 rng(1606);
    std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 17, 0x01, 0xE0};
    constexpr int kEventsPerPart = 24300;
    {  // conductor: a tempo change every bar, a few meter changes
      std::vector<uint8_t> t;
      for (int bar = 0; bar < 800; ++bar) {
        PutVarLen(t, bar == 0 ? 0 : 1920);
        uint32_t us = 400000 + rng() % 300000;
        t.insert(t.end(), {0xFF, 0x51, 3, uint8_t(us >> 16), uint8_t(us >> 8), uint8_t(us)});
        ++out.events;
        if (bar % 100 == 0) {
          t.insert(t.end(), {0, 0xFF, 0x58, 4, 4, 2, 24, 8});
          ++out.events;
        }
      }
      t.insert(t.end(), {0, 0xFF, 0x2F, 0});
      ++out.events;
      PutChunk(file, "MTrk", t);
    }
    for (int part = 0; part < 16; ++part) {
      std::vector<uint8_t> t;
      const char name[] = "Part";
      t.insert(t.end(), {0, 0xFF, 0x03, 4});
      t.insert(t.end(), name, name + 4);
      ++out.events;
      uint8_t status = 0;
      int written = 0;
      std::vector<int> open;
      while (written < kEventsPerPart) {
        uint32_t r = rng();
        uint32_t delta = (r & 3) == 0 ? 0 : 20 + (r >> 2) % 720;
        uint8_t want;
        std::vector<uint8_t> data;
        int kind = int(r >> 12) % 16;
        if (kind == 0) {
          want = uint8_t(0xB0 | part);
          data = {uint8_t(1 + (r >> 16) % 10), uint8_t((r >> 20) % 128)};
        } else if (kind == 1) {
          want = uint8_t(0xE0 | part);
          data = {uint8_t((r >> 16) % 128), uint8_t(64 + (r >> 24) % 8)};
        } else if (!open.empty() && (kind % 2 == 0 || open.size() > 6)) {
          // Half the parts write note-offs as 8x (breaking the running
          // status), half as note-ons of velocity 0.
          want = uint8_t((part % 2 ? 0x80 : 0x90) | part);
          data = {uint8_t(open.front()), uint8_t(part % 2 ? 64 : 0)};
          open.erase(open.begin());
        } else {
          int note = 36 + int((r >> 16) % 48);
          want = uint8_t(0x90 | part);
          data = {uint8_t(note), uint8_t(40 + (r >> 24) % 80)};
          open.push_back(note);
        }
        PutVarLen(t, delta);
        if (want != status) t.push_back(want);
        status = want;
        t.insert(t.end(), data.begin(), data.end());
        ++written;
      }
      for (int note : open) {
        t.insert(t.end(), {10, uint8_t(0x90 | part), uint8_t(note), 0});
        ++written;
      }
      t.insert(t.end(), {0, 0xFF, 0x2F, 0});
      out.events += size_t(written) + 1;
      PutChunk(file, "MTrk", t);
    }
    out.path = (std::filesystem::temp_directory_path() / ("kf_smf_bench_" + std::to_string(::getpid()) + ".mid")).string();
    std::ofstream(out.path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    out.bytes = file.size();
    return out;
  }();
  return g;
}

// The engine blocks and song maps a load needs, once; reader messages go to stderr.
inline void SetUpSongModel() {
  static bool done = false;
  if (done) return;
  done = true;
  if (!AllocateEngineBlocks()) std::fprintf(stderr, "out of memory\n");
  TempoVars->Resolution = 480;
  EnsureSongMaps();
  SetMessageSink([](WindowHandle, const std::string& text, const std::string&, unsigned) {
    std::fprintf(stderr, "reader message: %s\n", text.c_str());
    return IDOK;
  });
}
}  // namespace large_smf
