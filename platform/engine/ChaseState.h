// What a track has set before a tick: the state a jump or a loop start
// re-sends (controllers, program, channel pressure, pitch bend), and where
// each track's playback resumes (its first event at or after the tick).
//
// Collected on the window thread (which owns the song lists) and handed to
// the timing thread, which only reads it. Messages keep the events' own
// channels; the track's channel and port settings are applied when sent.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/engine/EngineBlocks.h"
#include "platform/engine/EventNode.h"

// A track's list as handed over by AssignTrackPointer.
struct TrackHead {
  NodeIndex cursor = kNilNode;
  NodeIndex first = kNilNode;
  NodeIndex last = kNilNode;
};
using TrackHeads = std::array<TrackHead, kTrackCount + 1>;  // 1..48

struct ChaseMessage {
  uint8_t status = 0;  // with the event's own channel
  uint8_t data1 = 0;
  uint8_t data2 = 0;
  uint8_t length = 0;
};

struct ChaseSnapshot {
  struct Track {
    NodeIndex resume = kNilNode;       // first event at or after `tick`; nil: none
    std::vector<ChaseMessage> state;   // in the order to send
  };
  int32_t tick = 0;
  std::array<Track, kTrackCount + 1> tracks;

  // Walks each track from its first event. Order per channel: RPN/NRPN
  // selectors, data entry, other controllers (modes 120..127 and
  // increment/decrement are not chased), program, channel pressure, bend.
  // A track whose ticks go backwards (a corrupt list) stops there.
  static std::shared_ptr<ChaseSnapshot> Collect(const TrackHeads& heads, int32_t tick);
};

// The next node of a track, or nil after `last` (or on a corrupt link).
NodeIndex NextInTrack(NodeIndex node, NodeIndex last);
