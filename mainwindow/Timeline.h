// The timeline strip of the tool bar: 620 columns standing for the song's
// length, a loop start mark above the track, a loop end mark below it and a
// position line. Geometry and the click rules as plain code; the widget
// draws from TimelineState.
//
// Strip: x from the offset (5) to offset + 622, the panel's full height; the
// track is the strip less 6 pixels at top and bottom. Columns are 1..620.
#pragma once
#include <cstdint>

#include "mainwindow/PageLayout.h"

inline constexpr int kTimelineColumns = 620;
inline constexpr int kTimelineStripWidth = 622;
inline constexpr int kTimelineOffset = 5;

struct TimelineState {
  int offset = kTimelineOffset;  // TimelineOffset
  int startMark = 1;             // TimelineStartMark, column 1..620
  int endMark = kTimelineColumns;  // TimelineEndMark
  int positionLineX = -1;        // PositionLineX, -1 none
};

PageRect TimelineStripRect(int offset, int height);
PageRect TimelineTrackRect(int offset, int height);

// The x of the position line for the heard position; -1 when the song has no
// length.
int TimelineLineX(int64_t heardMs, int64_t songLengthMs, int offset);

enum class TimelineZone { None, Track, Above, Below };
TimelineZone TimelineZoneAt(int x, int y, int offset, int height);

// The position a click on the track stands for, 0..songLengthMs.
int64_t TimelineClickMs(int x, int offset, int64_t songLengthMs);
// The columns a click above or below the track sets, always 1..620.
int TimelineStartColumn(int x, int offset);
int TimelineEndColumn(int x, int offset);

// The triangle of a mark: apex, base left, base right (panel coordinates).
struct MarkTriangle {
  int apexX, apexY, leftX, leftY, rightX, rightY;
};
MarkTriangle StartMarkTriangle(const TimelineState& state);
MarkTriangle EndMarkTriangle(const TimelineState& state, int height);

// What a click needs from the main window.
class TimelineHost {
public:
  virtual ~TimelineHost() = default;
  // A song loads, a page is drawn or the displays update.
  virtual bool Busy() = 0;
  virtual bool SongPlaying() = 0;
  // Busy while playing: the click waits in the pump and is replayed.
  virtual void DeferClick(int x, int y) = 0;
  // Stop, move every position to the millisecond and play from there.
  virtual void PlayFromMs(int64_t ms) = 0;
  virtual bool LoopEnabled() = 0;
  virtual void StopSong() = 0;
  virtual void StartSong() = 0;
  // The loop points from the marks; fromStart: the start mark moved.
  virtual void ComputeLoopPoints(bool fromStart) = 0;
};

// A left-button press on the panel. True when the marks changed (the panel
// repaints its margins).
bool HandleTimelineClick(TimelineState& state, int x, int y, int height, int64_t songLengthMs, TimelineHost& host);

// A click kept while the window was busy, replayed by the
// pump once it is not: the same press again. Cleared when run.
struct DeferredTimelineClick {
  bool pending = false;
  int x = 0, y = 0;
  void Keep(int atX, int atY) { pending = true, x = atX, y = atY; }
};
bool ReplayTimelineClick(DeferredTimelineClick& click, TimelineState& state, int height, int64_t songLengthMs,
                         TimelineHost& host);
