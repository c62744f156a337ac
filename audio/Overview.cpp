/*
 * Reduces a wave file to one peak byte per column and keeps the result on disk.
 * LoadOrBuildOverview tries the file beside the wave, then the cached one, and only then scans the
 * wave with BuildOverviewColumns and saves the outcome. Reading and scanning both fill a local
 * buffer first, so a file of the wrong size, a failed scan or a cancel leaves OverviewColumns as
 * it was.
 */
#include "audio/Overview.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <system_error>
#include <vector>

#include "audio/MixDown.h"
#include "audio/WaveErrorBox.h"
#include "audio/WaveFile.h"
#include "shared/BufferedFile.h"
#include "shared/ContentPath.h"

OverviewBytes OverviewColumns{};
bool OverviewBitmapLoaded = false;

// A maximum of 20000 gives 9 and a minimum of -5000 gives 2, so the byte is 0x92. The clamps turn
// a peak on the wrong side of zero into 0.
uint8_t OverviewColumnByte16(int32_t maximum, int32_t minimum) {
  if (minimum == -32768) minimum = -32767;
  uint32_t pos = uint32_t(std::clamp(maximum, 0, 32767)) >> 11;
  uint32_t neg = uint32_t(std::clamp(-minimum, 0, 32767)) >> 11;
  return uint8_t((pos & 15) << 4 | (neg & 15));
}

uint8_t OverviewColumnByte8(int32_t maximum, int32_t minimum) {
  if (minimum == -128) minimum = -127;
  // Dividing by 8 maps 0..127 to 0..15: a maximum of 100 and a minimum of -20 give 12 and 2, byte
  // 0xC2.
  int32_t pos = std::clamp(maximum, 0, 127) / 8, neg = std::clamp(-minimum, 0, 127) / 8;
  return uint8_t((pos & 15) << 4 | (neg & 15));
}

bool ParseOverviewBytes(const uint8_t* bytes, size_t size, OverviewBytes& columns) {
  if (size != columns.size()) return false;
  std::copy(bytes, bytes + size, columns.begin());
  return true;
}

bool ReadOverviewFile(const std::filesystem::path& file, OverviewBytes& columns) {
  std::FILE* f = std::fopen(file.c_str(), "rb");
  if (!f) return false;
  // One byte more than a valid file holds, so a longer file reads as 621 bytes and fails the size
  // check instead of passing as its first 620.
  uint8_t buf[kOverviewColumns + 1];
  size_t n = std::fread(buf, 1, sizeof buf, f);
  std::fclose(f);
  return ParseOverviewBytes(buf, n, columns);
}

OverviewResult BuildOverviewColumns(const std::filesystem::path& wave, OverviewBytes& columns,
                                    const std::function<bool(int)>& progress, std::string* error) {
  TWaveFileInfo info;
  if (!ReadWaveFileInfo(wave.string(), &info, error)) return OverviewResult::Failed;
  std::FILE* f = std::fopen(wave.c_str(), "rb");
  if (!f) return OverviewResult::Failed;
  const int block = info.BlockBytes(), bytes = info.bits / 8;
  const int64_t frames = info.dataSize / block;
  // Under 620 frames: one frame per column for the first ones.
  const int64_t perColumn = std::max<int64_t>(frames / kOverviewColumns, frames > 0 ? 1 : 0);
  OverviewBytes built{};
  // Holds one column at a time, so memory grows with the song's length: 6,200,000 frames need room
  // for 10,000.
  std::vector<uint8_t> buf(size_t(perColumn * block));
  bool ok = fseeko(f, off_t(info.dataOffset), SEEK_SET) == 0;
  for (int c = 0; ok && c < kOverviewColumns; ++c) {
    // The added half column rounds to the nearest percent. The call comes before the column is
    // read, so 100 is reported while the last one is still to be done.
    if (progress && !progress(int((int64_t(c + 1) * 100 + kOverviewColumns / 2) / kOverviewColumns))) {
      std::fclose(f);
      return OverviewResult::Cancelled;
    }
    // Ends a short file: with 100 frames and one per column, column 100 would need frame 101.
    if (int64_t(c) * perColumn + perColumn > frames) break;  // the rest stays 0
    if (std::fread(buf.data(), 1, buf.size(), f) != buf.size()) {
      ok = false;
      break;
    }
    // A file with no frames reads nothing in each column and leaves these start values, which the
    // clamps in the column functions turn into byte 0.
    int32_t hi = INT32_MIN, lo = INT32_MAX;
    const size_t samples = size_t(perColumn) * info.channels;
    const uint8_t* p = buf.data();
    if (info.bits == 16) {  // the common case, without the general reader
      for (size_t i = 0; i < samples; ++i, p += 2) {
        int32_t s = int16_t(uint16_t(p[0] | p[1] << 8));
        hi = std::max(hi, s);
        lo = std::min(lo, s);
      }
    } else {
      for (size_t i = 0; i < samples; ++i, p += bytes) {
        int32_t s = ReadSample(p, info.bits);
        hi = std::max(hi, s);
        lo = std::min(lo, s);
      }
    }
    if (info.bits == 8) {
      built[size_t(c)] = OverviewColumnByte8(hi, lo);
    } else {
      const int shift = info.bits - 16;  // 24 and 32 bits to the 16-bit scale
      // The arithmetic shift keeps the sign; the 24-bit peak 8388607 becomes 32767.
      built[size_t(c)] = OverviewColumnByte16(shift > 0 ? hi >> shift : hi, shift > 0 ? lo >> shift : lo);
    }
  }
  std::fclose(f);
  if (!ok) return OverviewResult::Failed;
  columns = built;
  return OverviewResult::Built;
}

std::filesystem::path OverviewFileNextToWave(const std::filesystem::path& base) {
  std::filesystem::path p = base;
  // Appends instead of replacing an extension, so a base named "song.v2" keeps its full name.
  p += ".OVU";
  if (auto found = FindContentFile(p.parent_path().empty() ? "." : p.parent_path(), p.filename().string())) return *found;
  // With no match in the folder, the plain path is returned and serves as the place to write.
  return p;
}

std::filesystem::path OverviewFileInCache(const std::filesystem::path& base, const std::filesystem::path& cacheFolder) {
  // One sub-folder per content folder: its name and a hash of its full path.
  std::error_code ec;
  // Made absolute and normalized before hashing, so different spellings of one folder, such as
  // "a/../b" and "b", share a cache entry.
  std::filesystem::path folder = std::filesystem::absolute(base.parent_path(), ec).lexically_normal();
  uint64_t h = 1469598103934665603ull;
  // The hash keeps folders with the same last name apart. It is part of the path on disk, so a
  // change to it would leave existing cache files unfound.
  for (char ch : folder.string()) h = (h ^ uint8_t(ch)) * 1099511628211ull;
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  std::string name = folder.filename().string();
  // A path such as "/" has no last name to use.
  if (name.empty()) name = "root";
  return cacheFolder / "overview" / (name + "-" + hex) / (base.filename().string() + ".OVU");
}

std::function<bool(const std::filesystem::path&)> OverviewFolderIsWritable = [](const std::filesystem::path& folder) {
  // A bare file name has an empty parent, which means the current folder; access would fail on an
  // empty string.
  return access((folder.empty() ? std::filesystem::path(".") : folder).c_str(), W_OK) == 0;
};

OverviewResult LoadOrBuildOverview(const std::filesystem::path& base, const std::filesystem::path& cacheFolder,
                                   const std::function<bool(int)>& progress) {
  const std::filesystem::path beside = OverviewFileNextToWave(base);
  const std::filesystem::path cached = cacheFolder.empty() ? std::filesystem::path() : OverviewFileInCache(base, cacheFolder);
  if (ReadOverviewFile(beside, OverviewColumns)) return OverviewResult::Loaded;
  if (!cached.empty() && ReadOverviewFile(cached, OverviewColumns)) return OverviewResult::Loaded;

  std::filesystem::path wave = base;
  wave += ".WAV";
  const std::filesystem::path folder = wave.parent_path().empty() ? "." : wave.parent_path();
  if (auto found = FindContentFile(folder, wave.filename().string())) wave = *found;
  std::string error;
  OverviewBytes columns{};
  OverviewResult r = BuildOverviewColumns(wave, columns, progress, &error);
  // Failures after the header was read, such as a short read, add no text and so show no box.
  if (r == OverviewResult::Failed && !error.empty()) WaveErrorBox(error);
  if (r != OverviewResult::Built) return r;
  // Set before saving, so the new columns are in use even when neither place accepts the file and
  // the result is Failed.
  OverviewColumns = columns;
  // An unwritable folder and a failed write both fall through to the cache.
  if (OverviewFolderIsWritable(beside.parent_path()) && WriteFileAtomically(beside.string(), columns.data(), columns.size()))
    return OverviewResult::Built;
  if (cached.empty()) return OverviewResult::Failed;
  std::error_code ec;
  // The error code is not checked because the write below fails if the folder is absent.
  std::filesystem::create_directories(cached.parent_path(), ec);
  return WriteFileAtomically(cached.string(), columns.data(), columns.size()) ? OverviewResult::Built
                                                                             : OverviewResult::Failed;
}
