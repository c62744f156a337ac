/*
 * Reads and checks RIFF/WAVE headers, and holds the current wave format with the table of numbered
 * ones. A single parser sees the bytes through a read callback, so a memory block and an open file
 * pass the same checks. ReadWaveHeader adds the error box and the WaveFormatIsPcm flag on top. The
 * format functions share the global WaveFormat, whose derived sizes are stale after a base field
 * changes until RecomputeWaveSizes runs.
 */
#include "audio/WaveFile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>

#include "audio/AudioStrings.h"
#include "audio/WaveErrorBox.h"
#include "shared/StringTable.h"

TWaveFormat WaveFormat;
bool WaveFormatIsPcm = true;
bool ExtensibleForHighBits = true;

// A format's code is its index plus 1, and the latency table is indexed by that code: moving or
// inserting a row would pair entries with the wrong format.
const WaveFormatEntry kWaveFormatTable[kWaveFormatCodeCount] = {
    {16, 2, 44100}, {16, 2, 22050}, {16, 2, 11025}, {16, 1, 44100}, {16, 1, 22050}, {16, 1, 11025},
    {8, 2, 44100},  {8, 2, 22050},  {8, 2, 11025},  {8, 1, 44100},  {8, 1, 22050},  {8, 1, 11025},
    {16, 2, 48000}, {16, 2, 96000}, {24, 2, 22050}, {24, 2, 44100}, {24, 2, 48000}, {24, 2, 96000},
};

namespace {
// Reads n bytes at an offset; false when fewer are there.
using ReadAt = std::function<bool(int64_t offset, uint8_t* out, size_t n)>;

// Built byte by byte, so neither the alignment of the pointer nor the host's byte order matters.
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// The PCM sub-format GUID {00000001-0000-0010-8000-00AA00389B71} after its
// first two bytes (the format tag they hold).
constexpr uint8_t kPcmGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

struct Chunk {
  int64_t dataOffset = -1;  // -1: not found
  uint32_t size = 0;        // as declared
};

// Writes to info only after the last check has passed, so a refused header leaves the caller's
// data as it was.
bool Parse(const ReadAt& read, int64_t fileSize, int64_t start, TWaveFileInfo* info, std::string* error) {
  auto fail = [&](uint16_t id) {
    if (error) *error = LoadStringById(id);
    return false;
  };
  uint8_t riff[12];
  // Comparing with fileSize - 12 avoids adding to a huge start, and a file under 12 bytes makes
  // the limit negative, so start 0 is refused too.
  if (start < 0 || start > fileSize - 12 || !read(start, riff, 12) || std::memcmp(riff, "RIFF", 4) != 0 ||
      std::memcmp(riff + 8, "WAVE", 4) != 0)
    return fail(kStrNotAWaveFile);
  // The RIFF size is often wrong in files written by streaming tools: the
  // file's end bounds it, and a writer that could not go back to fill it in
  // (0 or 0xFFFFFFFF) leaves the file's end as the only bound.
  const uint32_t riffSize = Le32(riff + 4);
  const bool streamedRiff = riffSize == 0 || riffSize == 0xFFFFFFFFu;
  // The RIFF size leaves out its own 8-byte head: size 36 at start 0 ends at byte 44.
  int64_t riffEnd = streamedRiff ? fileSize : std::min<int64_t>(start + 8 + int64_t(riffSize), fileSize);

  Chunk fmt, data;
  int64_t pos = start + 12;
  // Takes fmt and data in either order, keeps the first of each and stops once both are found.
  while (pos + 8 <= riffEnd && (fmt.dataOffset < 0 || data.dataOffset < 0)) {
    uint8_t head[8];
    // A failed read only ends the search; the checks below then report which chunk is missing.
    if (!read(pos, head, 8)) break;
    uint32_t size = Le32(head + 4);
    Chunk c{pos + 8, size};
    if (std::memcmp(head, "fmt ", 4) == 0 && fmt.dataOffset < 0) fmt = c;
    else if (std::memcmp(head, "data", 4) == 0 && data.dataOffset < 0) data = c;
    // Size 5 moves on by 8 + 5 + 1 = 14 bytes. The 64-bit sum cannot wrap on a huge size, and each
    // pass advances at least 8, so the loop ends.
    pos += 8 + int64_t(size) + (size & 1);  // odd chunks are padded to even
  }
  if (fmt.dataOffset < 0) return fail(kStrFormatInfoNotFound);
  uint8_t f[40] = {};
  if (fmt.size < 16 || fmt.dataOffset + 16 > fileSize) return fail(kStrFailedToReadFormat);
  // A declared size of 18 reads 18 bytes and one of 1000 reads 40. The check above ensures that at
  // least 16 remain after the cut to the file's end.
  size_t fmtRead = std::min<size_t>(fmt.size, sizeof f);
  fmtRead = size_t(std::min<int64_t>(int64_t(fmtRead), fileSize - fmt.dataOffset));
  if (!read(fmt.dataOffset, f, fmtRead)) return fail(kStrFailedToReadFormat);

  uint16_t tag = Le16(f);
  uint16_t channels = Le16(f + 2);
  uint32_t rate = Le32(f + 4);
  uint16_t bits = Le16(f + 14);
  uint16_t validBits = bits;
  if (tag == kWaveTagExtensible) {
    // cbSize 22 and the PCM sub-format; anything else is another encoding.
    if (fmtRead < 40 || Le16(f + 16) < 22 || Le16(f + 24) != kWaveTagPcm ||
        std::memcmp(f + 26, kPcmGuidTail, sizeof kPcmGuidTail) != 0)
      return fail(kStrWaveNotPcm);
    // 24 valid bits in a 32-bit container give validBits 24 and bits 32; frame sizes follow the
    // container.
    validBits = Le16(f + 18);
    if (validBits == 0) validBits = bits;
  } else if (tag != kWaveTagPcm) {
    return fail(kStrWaveNotPcm);
  }
  // The channel limit is what the uint8_t field in info can hold.
  if (channels == 0 || channels > 255 || rate == 0 || rate > 768000 || validBits > bits ||
      (bits != 8 && bits != 16 && bits != 24 && bits != 32))
    return fail(kStrWaveBadFormat);

  if (data.dataOffset < 0) return fail(kStrNoDataChunk);
  // At least 1 after the checks above, so the division below cannot be by zero.
  int block = int(channels) * (bits / 8);
  // A streaming writer's data size (0xFFFFFFFF, or 0 in a RIFF of size 0):
  // the samples run to the end of the file. A real size past the end stays refused.
  int64_t dataSize = int64_t(data.size);
  if (data.size == 0xFFFFFFFFu || (data.size == 0 && streamedRiff)) dataSize = std::max<int64_t>(fileSize - data.dataOffset, 0);
  else if (data.dataOffset + dataSize > fileSize) return fail(kStrWaveDataPastEnd);

  // 1003 bytes of 16-bit stereo, 4 bytes a frame, become 1000.
  info->dataSize = dataSize / block * block;  // whole frames only
  info->fileSize = fileSize;
  info->reserved = 0;
  info->dataOffset = data.dataOffset;
  info->fmtOffset = fmt.dataOffset;
  info->fmtSize = uint16_t(fmt.size & 0xFFFF);
  info->channels = uint8_t(channels);
  info->rate = int32_t(rate);
  info->bits = uint8_t(bits);
  info->formatTag = tag;
  info->validBits = validBits;
  return true;
}
}  // namespace

bool ParseWaveHeader(const uint8_t* bytes, size_t size, TWaveFileInfo* info, std::string* error) {
  int64_t have = int64_t(size);
  ReadAt read = [&](int64_t offset, uint8_t* out, size_t n) {
    // Subtracting from the size keeps a large offset plus n from overflowing.
    if (offset < 0 || offset > have || int64_t(n) > have - offset) return false;
    std::memcpy(out, bytes + offset, n);
    return true;
  };
  return Parse(read, have, 0, info, error);
}

bool ReadWaveFileInfo(const std::string& path, TWaveFileInfo* info, std::string* error, int64_t startOffset) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  struct stat st {};
  // The parser needs a known size and free seeking, hence regular files only. An empty file gets
  // the same message as one that cannot be opened.
  if (!file || fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) {
    if (file) std::fclose(file);
    if (error) *error = LoadStringById(kStrCouldNotOpenFile) + ": " + path;
    return false;
  }
  ReadAt read = [file](int64_t offset, uint8_t* out, size_t n) {
    // Seeks before each read because the parser goes back to the fmt chunk after its search; a
    // short read counts as failure.
    return fseeko(file, off_t(offset), SEEK_SET) == 0 && std::fread(out, 1, n, file) == n;
  };
  bool ok = Parse(read, int64_t(st.st_size), startOffset, info, error);
  std::fclose(file);
  return ok;
}

bool ReadWaveHeader(const std::string& path, TWaveFileInfo& info, int64_t startOffset) {
  // Set before the read, so a failed read leaves it true.
  WaveFormatIsPcm = true;
  std::string error;
  if (!ReadWaveFileInfo(path, &info, &error, startOffset)) {
    WaveErrorBox(error);
    return false;
  }
  // An extensible file clears the flag even though its samples are PCM.
  if (info.formatTag != kWaveTagPcm) WaveFormatIsPcm = false;
  return true;
}

// Stereo at 44100 with 24 source and 16 output bits gives a source block of 6, an output block of
// 4 and 132300 bytes per second per channel.
void RecomputeWaveSizes(TWaveFormat& f) {
  f.sourceSampleBytes = int16_t(f.sourceBits / 8);
  f.sourceBlock = int16_t(f.channels * (f.sourceBits / 8));
  f.outputBlock = int16_t(f.channels * (f.outputBits / 8));
  f.bytesPerSecPerChannel = f.rate * (f.sourceBits / 8);
}

uint8_t WaveFormatCodeOf(int bits, int channels, int rate) {
  for (int i = 0; i < kWaveFormatCodeCount; ++i) {
    const WaveFormatEntry& e = kWaveFormatTable[i];
    if (e.bits == bits && e.channels == channels && e.rate == rate) return uint8_t(i + 1);
  }
  // The caller cannot tell this from a real match of the first row.
  return 1;
}

uint8_t GetWaveFormatCode() { return WaveFormatCodeOf(WaveFormat.outputBits, WaveFormat.channels, WaveFormat.rate); }

// The source bits and outputChannels stay as they are; code 15 sets 24 bits, 2 channels and 22050,
// which makes the output block 6.
void SetWaveFormatByCode(int code) {
  if (code < 1 || code > kWaveFormatCodeCount) return;
  const WaveFormatEntry& e = kWaveFormatTable[code - 1];
  WaveFormat.outputBits = e.bits;
  WaveFormat.channels = e.channels;
  WaveFormat.rate = e.rate;
  RecomputeWaveSizes(WaveFormat);
}
