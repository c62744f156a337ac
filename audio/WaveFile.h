// RIFF/WAVE headers: the reader of a wave file's header facts, the current
// wave format of the song's audio and the 18 numbered formats that the
// latency table is indexed by.
//
// The reader trusts no length: the RIFF size and every chunk size are
// clamped to the file, odd chunks skip their pad byte, and a header that
// cannot be played is refused with a message text (no fmt or data chunk, a
// fmt chunk shorter than 16 bytes, zero channels, rate or bits, an encoding
// other than integer PCM, data running past the end of the file). Accepted:
// format tag 1 and the extensible tag 0xFFFE with the PCM sub-format, 8, 16,
// 24 or 32 bits per sample.
//
// Threads: the window thread (the format globals have one writer).
#pragma once
#include <cstdint>
#include <string>

// Format tags of the fmt chunk.
inline constexpr uint16_t kWaveTagPcm = 1;
inline constexpr uint16_t kWaveTagExtensible = 0xFFFE;

// The header facts of one file. Sizes and offsets in bytes; data size is a
// whole number of frames and lies inside the file.
struct TWaveFileInfo {
  int64_t dataSize = 0;
  int64_t fileSize = 0;
  int32_t reserved = 0;
  int64_t dataOffset = 0;  // file offset of the first sample byte
  int64_t fmtOffset = 0;   // file offset of the fmt chunk's data
  uint16_t fmtSize = 0;    // low word of the fmt chunk's size
  std::string name;        // not filled by the reader
  uint8_t channels = 0;
  int32_t rate = 0;         // frames per second
  uint8_t bits = 0;         // container bits per sample: 8, 16, 24 or 32
  uint16_t formatTag = 0;   // kWaveTagPcm or kWaveTagExtensible
  uint16_t validBits = 0;   // extensible: valid bits per sample; else = bits

  int BlockBytes() const { return int(channels) * (bits / 8); }
};

// Reads the header of the file at `path`, the RIFF chunk starting at byte
// `startOffset`. True with `info` filled (its name untouched); false with
// `error` set to the message text to show (string-table texts), `info`
// unchanged.
bool ReadWaveFileInfo(const std::string& path, TWaveFileInfo* info, std::string* error, int64_t startOffset = 0);

// The same over a whole file held in memory (`size` bytes), for the fuzz
// target and callers that hold the bytes already.
bool ParseWaveHeader(const uint8_t* bytes, size_t size, TWaveFileInfo* info, std::string* error);

// ReadWaveFileInfo that shows a failure in WaveErrorBox. Sets WaveFormatIsPcm
// to 1 first and clears it when the file is not plain PCM (format tag 1).
bool ReadWaveHeader(const std::string& path, TWaveFileInfo& info, int64_t startOffset = 0);

// The current format of the song's audio and the sizes derived from it.
struct TWaveFormat {
  uint8_t channels = 1;        // of the data played (2 for a multi-channel file)
  uint8_t outputChannels = 2;  // of the output buffers
  uint8_t outputBits = 16;     // bits per sample sent to the device: 8, 16 or 24
  uint8_t sourceBits = 16;     // bits per sample of the file
  int32_t rate = 44100;        // frames per second
  int32_t bytesPerSecPerChannel = 88200;  // rate x (source bits / 8)
  // Derived (RecomputeWaveSizes).
  int16_t sourceBlock = 2;        // channels x source bits / 8
  int16_t outputBlock = 2;        // channels x output bits / 8
  int16_t sourceSampleBytes = 2;  // source bits / 8
};
extern TWaveFormat WaveFormat;
extern bool WaveFormatIsPcm;
extern bool ExtensibleForHighBits;

// Recomputes the derived sizes and the bytes per second per channel of `f`.
void RecomputeWaveSizes(TWaveFormat& f);

// The format table: code 1..18 -> output bits, channels, rate.
struct WaveFormatEntry {
  uint8_t bits;
  uint8_t channels;
  int32_t rate;
};
inline constexpr int kWaveFormatCodeCount = 18;
extern const WaveFormatEntry kWaveFormatTable[kWaveFormatCodeCount];

// The code of (output bits, channels, rate); 1 for a combination not listed.
uint8_t WaveFormatCodeOf(int bits, int channels, int rate);
// The code of WaveFormat's output bits, channels and rate.
uint8_t GetWaveFormatCode();
// Sets WaveFormat's output bits, channels and rate from the table (and the
// derived sizes); a code outside 1..18 changes nothing.
void SetWaveFormatByCode(int code);
