// Onset detection for click tracks, and the error of detected onsets against
// the intended ones. Used by the benchmark that compares the built-in
// synthesizer with FluidSynth's own file player.
//
// An onset is the first frame whose level (the larger channel) exceeds
// `threshold` once at least `quietFrames` frames at or below `quiet` have
// passed since the last onset (the stream's start counts as quiet). Click
// tracks rendered dry (no reverb, no chorus) go quiet between clicks.
#pragma once
#include <cstdint>
#include <vector>

struct OnsetOptions {
  float threshold = 0.01f;
  float quiet = 0.003f;
  int quietFrames = 882;  // 20 ms
};

std::vector<int64_t> DetectOnsets(const std::vector<float>& stereo, const OnsetOptions& options = {});

struct OnsetStats {
  int matched = 0;
  double minMs = 0, maxMs = 0, spreadMs = 0, meanMs = 0;
  std::vector<double> errorsMs;  // detected - intended, per intended onset
};

// Pairs every intended onset (in frames, fractional) with the nearest
// detected one within `windowMs`; unpaired intended onsets are not counted.
OnsetStats CompareOnsets(const std::vector<int64_t>& detected, const std::vector<double>& intendedFrames,
                         double windowMs = 20.0);
