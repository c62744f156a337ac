// Sample conversions of the stream: the mix-down of a file of 3 or 4
// channels to stereo (each file channel one mono audio track with its own
// volume, pan, mute and solo), and the change of sample width.
//
// Sums saturate at the output width (a loud file does not wrap). Samples:
// 8-bit unsigned, 16/24/32-bit signed little-endian.
//
// Threads: any; pure functions (AudioTrackGains reads the settings).
#pragma once
#include <array>
#include <atomic>
#include <cstdint>

// Mutes of audio tracks 1..4 (index 0 unused): the mute bytes of parts 1..4
// (the mixer's Mute buttons, the main window's Mute, the options' Mute),
// copied by SyncAudioTrackMutes. The window thread writes them, the thread
// that reads the wave reads them.
extern std::array<std::atomic<uint8_t>, 5> AudioTrackMutes;
void SyncAudioTrackMutes();

// The volumes a solo below full strength plays audio tracks 1..4 at, in
// place of AudioTrackLevels' (which stay the user's saved mix). The window
// thread writes them, the audio thread reads them.
void SetSoloAudioLevels(const std::array<uint8_t, 5>& volumes);
void ClearSoloAudioLevels();

struct TrackGain {
  double left = 0;
  double right = 0;
};
using TrackGains = std::array<TrackGain, 5>;  // tracks 1..4

// The gains of tracks 1..channels from AudioTrackLevels (or the solo's
// volumes while they are set), AudioTrackMutes and the solo switch (only the current track plays while it is set):
// gain = (volume / 127)^2; pan above 64 lowers the left side by
// (min(63, 127 - pan) / 63)^2, below 64 the right by (min(63, |pan - 1|) / 63)^2.
TrackGains AudioTrackGains(int channels);
// The same from explicit values (volumes and pans of tracks 1..4).
TrackGain GainOf(int volume, int pan);

// Mixes `frames` frames of `channels` channels (`srcBits` each) into stereo
// of `outBits`, each sample rounded after its gain, sums saturated.
void MixDownMultiChannel(const uint8_t* src, int frames, int channels, int srcBits, uint8_t* dst, int outBits,
                         const TrackGains& gains);

// Copies `samples` samples from one width to another (wider: shifted up;
// narrower: the low bits dropped, rounding toward minus infinity).
void ConvertSampleWidth(const uint8_t* src, int samples, int srcBits, uint8_t* dst, int outBits);

// One sample as a signed integer at `bits` (8-bit read unsigned - 128), and back.
int32_t ReadSample(const uint8_t* p, int bits);
void WriteSample(uint8_t* p, int bits, int32_t value);
