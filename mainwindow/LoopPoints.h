// The loop range of the current song: from the timeline marks, the loop type
// and the bar array, in milliseconds, ticks, 44.1 kHz sample positions and
// bytes of the wave stream.
//
// Loop types (the index of the loop-type box): 0 the shown page or screen,
// 1 the current section, 2 the timeline marks, 3 the whole song, 4..35 a loop
// of (type - 3) bars from the current bar (the bar loops).
//
// Works over the song's tempo map and the bar array globals (content/
// BarArray.h); everything the window knows comes in through LoopInputs.
// Writes LoopStartTick/LoopEndTick (song/Transport.h) and LoopStartWaveBytes/
// LoopEndWaveBytes (audio/WaveOutput.h). Window thread only.
#pragma once
#include <cstdint>

inline constexpr int kLoopScreen = 0;
inline constexpr int kLoopSection = 1;
inline constexpr int kLoopPoints = 2;
inline constexpr int kLoopSong = 3;
inline constexpr int kFirstBarLoop = 4;
inline constexpr int kLastLoopType = 35;
// Timeline mark columns run 1..620.
inline constexpr int kTimelineLastColumn = 620;

struct LoopInputs {
  int loopType = kLoopPoints;
  bool keepLength = false;       // keep the previous loop's length from the new start
  bool loopEnabled = false;
  bool loopTypeChanging = false; // the loop-type box's handler runs
  int timelineStartMark = 1;     // 1..620, written back unless the type is Song
  int timelineEndMark = kTimelineLastColumn;
  int32_t songLengthMs = 0;
  int32_t songEndTick = 0;
  int32_t heardTick = 0;         // where the listener is
  int32_t playTick = 0;          // the engine's play position
  int sectionCursor = 1;         // 1-based current section
  // Screen loop: the notation window's span when the song has no page bitmaps.
  bool useNotationScreen = false;
  int32_t screenFirstTick = 0;
  int32_t screenTickSpan = 0;
  int shownPage = -1;            // 0-based page shown, -1 none
  // A page button's LoopSong command (overrides the type).
  bool temporaryLoop = false;
  int temporaryStartBar = 1;
  int temporaryEndBar = 0;
  bool songHasWave = false;
  int64_t audioDataSize = 0;     // bytes of the song's audio data
};

// What the last computation left; lives from one computation to the next.
struct LoopState {
  int32_t startMs = 0, endMs = 0;
  int32_t startTick = 0, endTick = 0;
  int64_t startSamples = 0;
  int64_t startWaveBytes = 0, endWaveBytes = 0;
  int rememberedType = -1;       // -1: the next bar loop starts afresh at the current bar
  int32_t rememberedStartTick = 0, rememberedEndTick = 0;
};
extern LoopState Loop;

// Recomputes `state` from `in` and publishes the ticks and byte positions.
// `in.timelineStartMark`/`timelineEndMark` are updated to the computed range
// (not for the Song type). Nothing happens without usable bars or a song end.
// A bar loop still running over the bars it was set on is kept (returns
// false); true when the loop was computed.
bool ComputeLoopPoints(LoopInputs& in, LoopState& state = Loop);

// The timeline column (1..620) that shows a loop boundary at `ms`: the
// inverse of the column-to-ms rule the computation reads the marks with, so
// that showing a computed loop puts the marks back where they were.
int LoopMarkAtMs(int32_t ms, int32_t songLengthMs);

// The end bar of an n-bar loop started in bar b: bar b + n when that bar
// exists, else 0 (the loop runs to the audio end).
int BarLoopEndBar(int startBar, int bars, int barCount);
