// The size of the output device's buffer, chosen from what plays.
//
// The stream is robust by default: four periods of 1024 frames (93 ms), which
// a loaded desktop does not starve, and whose delay Pause and the wave hide
// (the engine sends ahead, the hold keeps what is queued). Only a MIDI input
// played through to the built-in synthesizer is heard one buffer after the
// key is struck: while an input is open with thru on, the buffer is three
// periods of 256 frames (17 ms).
#pragma once

struct OutputBuffer {
  int periodFrames;
  int periods;
  int Frames() const { return periodFrames * periods; }
  bool operator==(const OutputBuffer&) const = default;
};

inline constexpr OutputBuffer kRobustOutputBuffer{1024, 4};
inline constexpr OutputBuffer kLiveOutputBuffer{256, 3};

inline OutputBuffer OutputBufferFor(bool midiInputOpen, bool thru) {
  return midiInputOpen && thru ? kLiveOutputBuffer : kRobustOutputBuffer;
}
