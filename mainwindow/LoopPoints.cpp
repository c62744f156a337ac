/*
 * Computes the loop range in two passes. The first goes from the timeline marks to milliseconds,
 * ticks and wave bytes; the second lets the loop type, or a temporary loop, replace the range with
 * sample positions, mostly taken from bar starts. The result stays in the LoopState for the next
 * call and is copied to the loop globals. Conversions from ticks or milliseconds come right after
 * a seek to the same place, so keep each pair together; the last seek returns to the heard tick.
 */
#include "mainwindow/LoopPoints.h"

#include <algorithm>

#include "audio/AudioTime.h"
#include "audio/WaveOutput.h"
#include "content/BarArray.h"
#include "platform/engine/EngineBlocks.h"
#include "song/Rounding.h"
#include "song/SongModel.h"
#include "song/Transport.h"

LoopState Loop;

namespace {

int64_t BarSample(int bar) {
  // An out-of-range bar is pulled to the first or last bar, and the size check below covers a
  // BarArray shorter than BarCount.
  bar = std::clamp<int>(bar, 1, std::max<int>(BarCount, 1));
  return bar <= static_cast<int>(BarArray.size()) ? BarArray[size_t(bar - 1)].SamplePosition : 0;
}

int32_t MarkToMs(int mark, int32_t songLengthMs) {
  // 620 columns make 619 steps: mark 1 is 0 ms, mark 620 the full length, and mark 311 of a 61900
  // ms song is 31000 ms.
  return int32_t(RoundEven(static_cast<long double>(mark - 1) / 619 * songLengthMs));
}

int64_t WaveBytesAtTick(int32_t tick) {
  SeekTempoToTick(tick);
  return TickToWaveByteOffset(tick);
}

}  // namespace

int LoopMarkAtMs(int32_t ms, int32_t songLengthMs) {
  if (songLengthMs <= 0) return 1;
  const int64_t mark = RoundEven(static_cast<long double>(ms) / songLengthMs * 619) + 1;
  return int(std::clamp<int64_t>(mark, 1, kTimelineLastColumn));
}

int BarLoopEndBar(int startBar, int bars, int barCount) {
  // With 32 bars, a 4-bar loop from bar 28 ends at bar 32; from bar 29 it would need bar 33, so
  // the result is 0.
  return startBar + bars <= barCount ? startBar + bars : 0;
}

bool ComputeLoopPoints(LoopInputs& in, LoopState& st) {
  if (BarCount <= 0 || in.songEndTick <= 0) return false;
  const int box = in.loopType;

  // A bar loop stays on the bars it was set on while the position runs through them.
  if (st.rememberedType >= kFirstBarLoop && st.rememberedType == box && in.loopEnabled &&
      in.heardTick >= st.rememberedStartTick && in.heardTick <= st.rememberedEndTick) {
    SeekTempoToTick(st.rememberedStartTick);
    int64_t anchor = TickToSamplePosition(st.rememberedStartTick);
    SeekTempoToTick(in.heardTick);
    int64_t heard = TickToSamplePosition(in.heardTick);
    // Keeps the loop once the listener has left its first bar. Within that bar, or while the type
    // is changing, the range is computed again.
    if (BarAtPosition(anchor) != BarAtPosition(heard) && !in.loopTypeChanging) return false;
  }

  // Must be read before startMs and endMs are overwritten, since keepLength needs the old loop's
  // length.
  const int32_t previousLength = st.endMs - st.startMs;
  const int32_t length = in.songLengthMs;

  // From the marks. A song shorter than a second starts its loop at 0, not before.
  int startMark = box == kLoopSong ? 1 : in.timelineStartMark;
  // In a 60000 ms song the start is held to 59000 at the latest, leaving room for a loop of one
  // second.
  st.startMs = std::max(0, std::min(MarkToMs(startMark, length), length - 1000));
  SeekTempoToMs(st.startMs);
  st.startTick = MsToTick(st.startMs, true);

  int endMark = box == kLoopSong ? kTimelineLastColumn : in.timelineEndMark;
  st.endMs = std::max(MarkToMs(endMark, length), st.startMs + 1000);
  SeekTempoToMs(st.endMs);
  st.endTick = std::min(MsToTick(st.endMs, true), in.songEndTick);

  if (in.keepLength && previousLength != 0) {
    SeekTempoSegment(st.startTick);
    int32_t t = TickToMsInSegment(st.startTick) + previousLength;
    SeekTempoToMs(t);
    st.endTick = std::min(MsToTick(t, true), in.songEndTick);
  }

  st.endTick = std::max(st.endTick, 30);
  SeekTempoSegment(st.endTick);
  // The end tick may have been limited above, so the milliseconds are derived from it again to
  // agree.
  st.endMs = TickToMsInSegment(st.endTick);

  if (box != kLoopSong) {
    in.timelineStartMark = LoopMarkAtMs(st.startMs, length);
    in.timelineEndMark = LoopMarkAtMs(st.endMs, length);
  }

  st.startWaveBytes = WaveBytesAtTick(st.startTick);
  st.endWaveBytes = WaveBytesAtTick(st.endTick);
  st.startSamples = WaveBytesToSamples44k(st.startWaveBytes);

  const int64_t audioEnd = WaveBytesToSamples44k(in.audioDataSize);
  bool chosen = false;
  int64_t S = 0, E = 0;
  auto choose = [&](int64_t s, int64_t e) {
    S = s;
    E = e;
    chosen = true;
  };

  if (box == kLoopPoints || box == kLoopSong) {
    int s = std::min<int>(NearestBar(WaveBytesToSamples44k(st.startWaveBytes)), BarCount);
    int e = NearestBar(WaveBytesToSamples44k(st.endWaveBytes));
    // Gives the loop at least one bar: if both marks are nearest bar 5, it runs from 5 to 6.
    // BarCount + 1 stands for the audio end. Capping s at BarCount keeps the clamp's lower bound
    // from passing its upper one.
    e = std::clamp(e, s + 1, BarCount + 1);
    int64_t end = e <= BarCount ? BarSample(e) : audioEnd;
    if (endMark == kTimelineLastColumn) end = audioEnd;
    choose(BarSample(s), end);
  } else if (box == kLoopSection) {
    if (SectionCount > 0) {
      int s = std::clamp(in.sectionCursor, 1, SectionCount);
      int64_t start = BarSample(std::max(std::min<int>(SectionBars[size_t(s - 1)], BarCount), 1));
      // A section ends where the next one starts; the last runs to the audio end.
      int64_t end = s < SectionCount ? BarSample(std::max(std::min<int>(SectionBars[size_t(s)], BarCount), 1)) : audioEnd;
      choose(start, end);
    } else {
      choose(BarSample(1), audioEnd);
    }
  } else if (box >= kFirstBarLoop && box <= kLastLoopType) {
    SeekTempoToTick(in.playTick);
    int b = std::max(BarAtPosition(TickToSamplePosition(in.playTick)), 1);
    // Type 7 is a loop of 7 - 3 = 4 bars.
    int endBar = BarLoopEndBar(b, box - 3, BarCount);
    choose(BarSample(b), endBar ? BarSample(endBar) : audioEnd);
  } else if (box == kLoopScreen) {
    if (in.useNotationScreen) {
      SeekAllTracks(in.screenFirstTick);
      int64_t s = TickToSamplePosition(in.screenFirstTick);
      // The span's last tick is included: first tick 480 with span 1920 gives 2399. A span of 0
      // counts as 1.
      int32_t lastTick = in.screenFirstTick + std::max(in.screenTickSpan, 1) - 1;
      SeekAllTracks(lastTick);
      int64_t e = TickToSamplePosition(lastTick);
      // Puts the tracks back at the listener's position after the two measuring seeks.
      SeekAllTracks(in.heardTick);
      choose(s, e);
    } else if (in.shownPage != -1) {
      choose(BarSample(FirstBarOfShownPage(in.shownPage, 1)), ShownPageEndPosition(in.shownPage, audioEnd));
    }
  }
  // Comes after the type's own choice so that its bars win.
  if (in.temporaryLoop) {
    int endBar = in.temporaryEndBar;
    choose(BarSample(in.temporaryStartBar), endBar >= 1 && endBar < BarCount ? BarSample(endBar) : audioEnd);
  }

  // When nothing was chosen, as for the screen type with no page shown, the range from the marks
  // stands.
  if (chosen) {
    st.startSamples = S;
    st.startTick = SamplePositionToTick(S, false);
    st.startWaveBytes = Samples44kToWaveBytes(S);
    st.endTick = SamplePositionToTick(E, false);
    st.endWaveBytes = Samples44kToWaveBytes(E);
  }

  if (in.songHasWave) st.endWaveBytes = std::min(st.endWaveBytes, in.audioDataSize);

  SeekTempoToTick(in.heardTick);
  st.rememberedType = box;
  st.rememberedStartTick = st.startTick;
  st.rememberedEndTick = st.endTick;

  LoopStartTick = st.startTick;
  LoopEndTick = st.endTick;
  LoopStartWaveBytes = st.startWaveBytes;
  LoopEndWaveBytes = st.endWaveBytes;
  return true;
}
