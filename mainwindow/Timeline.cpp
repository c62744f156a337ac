/*
 * Converts between panel x coordinates, timeline columns and milliseconds, and turns a press on
 * the panel into a seek or a moved loop mark. HandleTimelineClick asks the geometry helpers which
 * zone was hit and acts through TimelineHost. A press that comes while the host is busy during
 * playback goes to DeferClick, and ReplayTimelineClick runs a stored press through the same
 * handler.
 */
#include "mainwindow/Timeline.h"

#include <algorithm>

#include "song/Rounding.h"

PageRect TimelineStripRect(int offset, int height) { return {offset, 0, offset + kTimelineStripWidth, height}; }

// For a height under 12 the bottom is held at 6, so the track turns empty instead of inverted.
PageRect TimelineTrackRect(int offset, int height) {
  return {offset, 6, offset + kTimelineStripWidth, std::max(height - 6, 6)};
}

int TimelineLineX(int64_t heardMs, int64_t songLengthMs, int offset) {
  if (songLengthMs <= 0) return -1;
  // At 30000 ms of a 120000 ms song this gives 0.25 * 620 = 155, so x is 160 with offset 5.
  const int64_t column = RoundEven(static_cast<long double>(std::max<int64_t>(heardMs, 0)) / songLengthMs *
                                   kTimelineColumns);
  return static_cast<int>(std::min<int64_t>(column + offset, offset + kTimelineColumns));
}

TimelineZone TimelineZoneAt(int x, int y, int offset, int height) {
  const PageRect track = TimelineTrackRect(offset, height);
  // Above and Below are decided before x is looked at, so they reach across the whole panel.
  if (y < track.top) return TimelineZone::Above;
  if (y >= track.bottom) return TimelineZone::Below;
  if (x >= track.left && x < track.right) return TimelineZone::Track;
  return TimelineZone::None;
}

int64_t TimelineClickMs(int x, int offset, int64_t songLengthMs) {
  // With offset 5, x 315 is column 310, half the song. A click left of the strip gives a negative
  // column, which ends as 0 ms.
  const int column = std::min(kTimelineColumns, x - offset);
  const int64_t ms = RoundEven(static_cast<long double>(column) / kTimelineColumns * songLengthMs);
  return std::max<int64_t>(ms, 0);
}

int TimelineStartColumn(int x, int offset) { return std::min(kTimelineColumns, std::max(1, x - offset + 1)); }

// Kept at column 1 or more like the start mark: a click left of the strip
// would otherwise put the end mark before the track.
int TimelineEndColumn(int x, int offset) { return std::min(kTimelineColumns, std::max(1, x - offset + 1)); }

MarkTriangle StartMarkTriangle(const TimelineState& s) {
  const int x = s.startMark + s.offset;
  return {x, 5, x - 3, 2, x + 3, 2};
}

MarkTriangle EndMarkTriangle(const TimelineState& s, int height) {
  const int x = s.endMark + s.offset;
  return {x, height - 6, x - 3, height - 3, x + 3, height - 3};
}

bool HandleTimelineClick(TimelineState& state, int x, int y, int height, int64_t songLengthMs, TimelineHost& host) {
  if (host.Busy()) {
    if (host.SongPlaying()) host.DeferClick(x, y);
    return false;
  }
  switch (TimelineZoneAt(x, y, state.offset, height)) {
    case TimelineZone::Track:
      host.PlayFromMs(TimelineClickMs(x, state.offset, songLengthMs));
      return false;
    case TimelineZone::Above:
    case TimelineZone::Below: {
      const bool above = y < TimelineTrackRect(state.offset, height).top;
      // Without looping, a playing song runs on while its loop points are recomputed.
      const bool restart = host.SongPlaying() && host.LoopEnabled();
      if (restart) host.StopSong();
      if (above) {
        state.startMark = TimelineStartColumn(x, state.offset);
      } else {
        state.endMark = TimelineEndColumn(x, state.offset);
      }
      host.ComputeLoopPoints(above);
      if (restart) host.StartSong();
      return true;
    }
    case TimelineZone::None:
      return false;
  }
  return false;
}

bool ReplayTimelineClick(DeferredTimelineClick& click, TimelineState& state, int height, int64_t songLengthMs,
                         TimelineHost& host) {
  if (!click.pending) return false;
  // Cleared before the call, so that a click deferred again by a still busy host is not wiped out
  // afterwards.
  click.pending = false;
  return HandleTimelineClick(state, click.x, click.y, height, songLengthMs, host);
}
