// The audio overview: the loudness of the song's audio as 620 columns, one
// byte each (high nibble the positive peak, low nibble the negative peak,
// 0..15), cached in a ".OVU" file of exactly those 620 bytes.
//
// The cache sits next to the wave file; when that folder cannot be written
// (content on a read-only medium) it goes to the cache folder, in one
// sub-folder per content folder.
//
// Columns: F = frames / 620 frames each (the rest of the file is ignored; a
// file under 620 frames gives one frame to each of its first columns and 0
// to the others). 16-bit peaks >> 11, 8-bit (sample - 128) / 8; 24- and
// 32-bit samples are taken to 16 bits first. A column of only negative
// samples has a positive nibble of 0 (and the reverse).
//
// Threads: the window thread.
#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

inline constexpr int kOverviewColumns = 620;
using OverviewBytes = std::array<uint8_t, kOverviewColumns>;

extern OverviewBytes OverviewColumns;
extern bool OverviewBitmapLoaded;  // the song brought its own ".OVB" picture

// The column byte of a peak pair at 16 bits (maximum and minimum of the samples).
uint8_t OverviewColumnByte16(int32_t maximum, int32_t minimum);
uint8_t OverviewColumnByte8(int32_t maximum, int32_t minimum);  // samples - 128

// Reads exactly 620 bytes into `columns`; false when the file is missing,
// unreadable or of another size.
bool ReadOverviewFile(const std::filesystem::path& file, OverviewBytes& columns);
// The same over bytes in memory (the fuzz target).
bool ParseOverviewBytes(const uint8_t* bytes, size_t size, OverviewBytes& columns);

enum class OverviewResult { Loaded, Built, Cancelled, Failed };

// Builds the columns from a wave file. `progress` (may be empty) gets the
// percent before each column and returns false to cancel. `error` gets the
// header reader's message when the file is refused.
OverviewResult BuildOverviewColumns(const std::filesystem::path& wave, OverviewBytes& columns,
                                    const std::function<bool(int percent)>& progress, std::string* error);

// Where the ".OVU" of `base` (the song's file name without extension) is
// read from and written to: next to the wave, or under `cacheFolder`.
std::filesystem::path OverviewFileNextToWave(const std::filesystem::path& base);
std::filesystem::path OverviewFileInCache(const std::filesystem::path& base, const std::filesystem::path& cacheFolder);

// Whether the ".OVU" may be written next to the wave (default: the folder is
// writable for this process). Tests replace it.
extern std::function<bool(const std::filesystem::path& folder)> OverviewFolderIsWritable;

// Loads base + ".OVU" (next to the wave, then from the cache) into
// OverviewColumns, or builds it from base + ".WAV" and writes it. Cancel
// writes nothing; a refused wave shows the header message (through
// WaveErrorBox) and leaves the previous columns.
OverviewResult LoadOrBuildOverview(const std::filesystem::path& base, const std::filesystem::path& cacheFolder,
                                   const std::function<bool(int percent)>& progress);
