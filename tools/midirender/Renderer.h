// Plays a loaded song through the engine into the built-in synthesizer on
// the virtual clock, faster than real time, and returns the captured stream.
//
// The engine runs with a manual clock; the virtual audio device opens at
// the same instant the song starts, so song tick 0 is stream frame 0. The
// clock steps one synthesizer block (64 frames) at a time: each step runs
// the engine's tick, then renders that block, so every event is queued
// before its block is rendered.
#pragma once
#include <string>
#include <vector>

struct RenderOptions {
  double ratio = 1.0;           // PlaybackRatio
  double tailSeconds = 1.0;     // rendered after the song end
  double maxSeconds = 3600.0;   // a hard stop for songs that never end
  std::string soundFont;        // empty: the default SoundFont
};

struct RenderResult {
  std::vector<float> samples;   // interleaved stereo, 44.1 kHz
  double songSeconds = 0.0;     // when the engine reported the song end
  uint64_t lateEvents = 0;      // events applied after their block (should be 0)
};

// Renders the MIDI file at `path`. False with `error` set.
bool RenderMidiFile(const std::string& path, const RenderOptions& options, RenderResult& result, std::string& error);
