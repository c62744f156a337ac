/*
 * Finds click starts in an interleaved stereo stream as ascending frame numbers, the order the
 * binary search in CompareOnsets needs when it measures their errors.
 */
#include "tools/midirender/Onsets.h"

#include <algorithm>
#include <cmath>

std::vector<int64_t> DetectOnsets(const std::vector<float>& s, const OnsetOptions& o) {
  std::vector<int64_t> out;
  int64_t quietRun = 0;
  bool armed = true;  // the start of the stream counts as quiet
  for (size_t f = 0; 2 * f + 1 < s.size(); ++f) {
    float level = std::max(std::fabs(s[2 * f]), std::fabs(s[2 * f + 1]));
    if (armed && level > o.threshold) {
      out.push_back(int64_t(f));
      armed = false;
      quietRun = 0;
      continue;
    }
    // A frame louder than quiet restarts the count, but once armed the detector stays armed until
    // the next onset.
    quietRun = level <= o.quiet ? quietRun + 1 : 0;
    armed = armed || quietRun >= o.quietFrames;
  }
  return out;
}

OnsetStats CompareOnsets(const std::vector<int64_t>& detected, const std::vector<double>& intended, double windowMs) {
  OnsetStats st;
  double sum = 0;
  for (double want : intended) {
    auto it = std::lower_bound(detected.begin(), detected.end(), int64_t(std::floor(want)));
    // Stays this large when nothing was detected, so the window test below drops the onset.
    double best = 1e18;
    for (auto c : {it, it == detected.begin() ? it : it - 1})
      if (c != detected.end() && std::fabs(double(*c) - want) < std::fabs(best)) best = double(*c) - want;
    // Frames to milliseconds at 44.1 kHz: 441 frames late is +10 ms, and early onsets come out
    // negative.
    double ms = best / 44.1;
    if (std::fabs(ms) > windowMs) continue;
    st.errorsMs.push_back(ms);
    if (st.matched == 0 || ms < st.minMs) st.minMs = ms;
    if (st.matched == 0 || ms > st.maxMs) st.maxMs = ms;
    sum += ms;
    ++st.matched;
  }
  st.spreadMs = st.maxMs - st.minMs;
  st.meanMs = st.matched ? sum / st.matched : 0;
  return st;
}
