/*
 * Converts raw sample bytes to signed integers and back, and mixes several mono tracks to stereo.
 * AudioTrackGains gathers mutes, solo state, volumes and pans into one table; MixDownMultiChannel
 * applies that table to a whole buffer and reads no settings itself. Mutes and solo volumes are
 * atomics because one thread writes them while another reads.
 */
#include "audio/MixDown.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/engine/EngineBlocks.h"
#include "shared/SettingsBinary.h"
#include "song/Rounding.h"

std::array<std::atomic<uint8_t>, 5> AudioTrackMutes{};

void SyncAudioTrackMutes() {
  for (size_t t = 1; t < AudioTrackMutes.size(); ++t)
    AudioTrackMutes[t].store(TrackSettings.PartMute[t] ? 1 : 0, std::memory_order_relaxed);
}

namespace {
std::array<std::atomic<uint8_t>, 5> gSoloVolumes{};
std::atomic<bool> gSoloScaled{false};
}  // namespace

void SetSoloAudioLevels(const std::array<uint8_t, 5>& volumes) {
  for (size_t j = 0; j < volumes.size(); ++j) gSoloVolumes[j].store(volumes[j], std::memory_order_relaxed);
  // The flag is stored last, with release order, so a reader whose acquire load sees it set also
  // sees the volumes stored above.
  gSoloScaled.store(true, std::memory_order_release);
}

// Drops only the flag; the stored volumes stay but are not read until the next SetSoloAudioLevels.
void ClearSoloAudioLevels() { gSoloScaled.store(false, std::memory_order_release); }

int32_t ReadSample(const uint8_t* p, int bits) {
  switch (bits) {
    case 8: return int32_t(p[0]) - 128;
    case 16: return int16_t(uint16_t(p[0] | p[1] << 8));
    // The three bytes go to the top of the word so that the shift back down extends the sign: FF
    // FF FF becomes -1, not 16777215.
    case 24: return int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 8;
    default: return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
  }
}

void WriteSample(uint8_t* p, int bits, int32_t v) {
  switch (bits) {
    case 8: p[0] = uint8_t(v + 128); break;
    case 16: p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); break;
    case 24: p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); p[2] = uint8_t(v >> 16); break;
    default: p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); p[2] = uint8_t(v >> 16); p[3] = uint8_t(v >> 24); break;
  }
}

// Volume 127 gives 1.0 and 64 about 0.254. Pan 64 leaves both sides alone, 127 silences the left
// and 1 the right.
TrackGain GainOf(int volume, int pan) {
  double g = double(volume) / 127.0;
  g *= g;
  TrackGain t{g, g};
  if (pan > 64) {
    double s = double(std::min(63, 127 - pan)) / 63.0;
    t.left *= s * s;
  }
  if (pan < 64) {
    double s = double(std::min(63, std::abs(pan - 1))) / 63.0;
    t.right *= s * s;
  }
  return t;
}

TrackGains AudioTrackGains(int channels) {
  TrackGains gains{};
  const bool solo = Switches && Switches->SoloSwitch != 0;
  const int current = TrackVars ? TrackVars->CurrentTrack.load() : 0;
  const bool scaled = gSoloScaled.load(std::memory_order_acquire);
  for (int j = 1; j <= std::min(channels, 4); ++j) {
    // A skipped track keeps its zero gains and so adds nothing to the mix. Mute wins over solo: a
    // muted current track stays silent.
    if (AudioTrackMutes[size_t(j)].load(std::memory_order_relaxed) || (solo && j != current)) continue;
    const int volume = scaled ? gSoloVolumes[size_t(j)].load(std::memory_order_relaxed) : AudioTrackLevels.Volume[size_t(j)];
    gains[size_t(j)] = GainOf(volume, AudioTrackLevels.Pan[size_t(j)]);
  }
  return gains;
}

void MixDownMultiChannel(const uint8_t* src, int frames, int channels, int srcBits, uint8_t* dst, int outBits,
                         const TrackGains& gains) {
  const int inBytes = srcBits / 8, outBytes = outBits / 8;
  const int shift = outBits - srcBits;  // the width change, applied before the gain
  // Computed in 64 bits so that 32-bit output does not overflow; for 16 bits the range is -32768
  // to 32767.
  const int64_t hi = (int64_t(1) << (outBits - 1)) - 1, lo = -hi - 1;
  const int tracks = std::min(channels, 4);
  for (int f = 0; f < frames; ++f) {
    const uint8_t* frame = src + size_t(f) * size_t(channels * inBytes);
    int64_t left = 0, right = 0;
    for (int j = 1; j <= tracks; ++j) {
      long double s = ReadSample(frame + size_t(j - 1) * size_t(inBytes), srcBits);
      // Narrowing divides in floating point, so rounding happens once, after the gain: 300 from 24
      // to 16 bits is 1.17, and at gain 0.5 rounds to 1. Two branches are needed because a
      // negative shift count is undefined.
      s = shift >= 0 ? s * (int64_t(1) << shift) : s / (int64_t(1) << -shift);
      left += RoundEven(s * gains[size_t(j)].left);
      right += RoundEven(s * gains[size_t(j)].right);
    }
    // Clamped only after all tracks are added, so opposite peaks can cancel: 30000 + 10000 - 9000
    // gives 31000, although the partial sum exceeds 16 bits.
    WriteSample(dst + size_t(f) * size_t(2 * outBytes), outBits, int32_t(std::clamp(left, lo, hi)));
    WriteSample(dst + size_t(f) * size_t(2 * outBytes) + size_t(outBytes), outBits, int32_t(std::clamp(right, lo, hi)));
  }
}

void ConvertSampleWidth(const uint8_t* src, int samples, int srcBits, uint8_t* dst, int outBits) {
  if (srcBits == outBits) {
    std::memcpy(dst, src, size_t(samples) * size_t(srcBits / 8));
    return;
  }
  const int inBytes = srcBits / 8, outBytes = outBits / 8;
  for (int i = 0; i < samples; ++i) {
    int32_t v = ReadSample(src + size_t(i) * size_t(inBytes), srcBits);
    // From 16 to 8 bits, 255 becomes 0 and -1 stays -1, stored as bytes 128 and 127.
    v = outBits > srcBits ? int32_t(uint32_t(v) << (outBits - srcBits)) : v >> (srcBits - outBits);
    WriteSample(dst + size_t(i) * size_t(outBytes), outBits, v);
  }
}
