/*
 * Converts between float samples and 16-bit PCM wave files, with the whole file held in memory.
 * WriteWave16 builds a 44-byte header and the samples through Le, then writes a temporary file and
 * renames it. ReadWave16 walks the chunks with GetLe until it has met a usable format chunk and,
 * after it, the data.
 */
#include "tools/midirender/WaveWriter.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace {
void Le(std::vector<uint8_t>& b, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
uint32_t GetLe(const uint8_t* p, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}
}  // namespace

bool WriteWave16(const std::string& path, const std::vector<float>& s, int channels, int rate, std::string& error) {
  uint32_t dataBytes = uint32_t(s.size() * 2);
  std::vector<uint8_t> b;
  b.reserve(44 + dataBytes);
  b.insert(b.end(), {'R', 'I', 'F', 'F'});
  // The size counts what follows this field: 4 bytes for WAVE, 24 for the format chunk and 8 for
  // the data chunk's header, then the samples.
  Le(b, 36 + dataBytes, 4);
  b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  Le(b, 16, 4);
  Le(b, 1, 2);  // PCM
  Le(b, uint32_t(channels), 2);
  Le(b, uint32_t(rate), 4);
  Le(b, uint32_t(rate * channels * 2), 4);
  Le(b, uint32_t(channels * 2), 2);
  Le(b, 16, 2);
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  Le(b, dataBytes, 4);
  for (float x : s) {
    long v = std::lrint(x * 32768.0f);
    // 1.0 scales to 32768, one above the 16-bit maximum, and is cut to 32767; -1.0 fits exactly.
    v = v > 32767 ? 32767 : (v < -32768 ? -32768 : v);
    Le(b, uint32_t(uint16_t(int16_t(v))), 2);
  }
  std::string tmp = path + ".tmp";
  {
    // The enclosing block closes the stream before the rename.
    std::ofstream out(tmp, std::ios::binary);
    if (!out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()))) {
      error = "cannot write " + path;
      std::remove(tmp.c_str());
      return false;
    }
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    error = "cannot write " + path;
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

bool ReadWave16(const std::string& path, std::vector<float>& s, int& channels, int& rate, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return error = "cannot open " + path, false;
  std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (b.size() < 12 || std::string(b.begin(), b.begin() + 4) != "RIFF" || std::string(b.begin() + 8, b.begin() + 12) != "WAVE")
    return error = path + " is not a wave file", false;
  size_t p = 12;
  bool fmt = false;
  while (p + 8 <= b.size()) {
    std::string id(b.begin() + long(p), b.begin() + long(p) + 4);
    uint32_t len = GetLe(&b[p + 4], 4);
    p += 8;
    // A length past the end of the file is cut to the bytes left, which keeps the reads below
    // inside the buffer.
    if (len > b.size() - p) len = uint32_t(b.size() - p);
    if (id == "fmt " && len >= 16) {
      if (GetLe(&b[p], 2) != 1 || GetLe(&b[p + 14], 2) != 16) return error = path + " is not 16-bit PCM", false;
      channels = int(GetLe(&b[p + 2], 2));
      rate = int(GetLe(&b[p + 4], 4));
      fmt = channels > 0;
    } else if (id == "data" && fmt) {
      // Two bytes per sample; an odd last byte is dropped.
      s.resize(len / 2);
      for (size_t i = 0; i < s.size(); ++i) s[i] = float(int16_t(GetLe(&b[p + 2 * i], 2))) / 32768.0f;
      return true;
    }
    // Chunks are padded to an even length: one of 5 bytes advances by 6.
    p += len + (len & 1);
  }
  return error = path + " has no audio data", false;
}
