// Writes 16-bit PCM wave files (RIFF, little-endian, field by field).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Interleaved float samples (full scale 1.0) as 16-bit PCM. False with
// `error` set when the file cannot be written.
bool WriteWave16(const std::string& path, const std::vector<float>& interleaved, int channels, int rate,
                 std::string& error);

// Reads a 16-bit PCM wave file into interleaved float samples (the
// benchmark reads FluidSynth's own renders with it). Skips unknown chunks.
bool ReadWave16(const std::string& path, std::vector<float>& interleaved, int& channels, int& rate,
                std::string& error);
