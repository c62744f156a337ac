/*
 * Adjusts a freshly read song's event lists in place, and computes where its last note ends. The
 * order matters: brushes are looked for while program changes are still in the tracks, since the
 * patch pass deletes them.
 */
#include "mainwindow/MidiFileFixes.h"

#include <algorithm>

#include "platform/engine/Engine.h"
#include "song/SongModel.h"

namespace {
// Calls f(node, prev) for a track's opening events: every event at tick 0
// and at least the first 20. f returns false to stop.
template <class F>
void WalkOpeningEvents(int track, F f) {
  NodeIndex prev = kNilNode;
  int count = 0;
  for (NodeIndex n = TrackFirst[track]; n != kNilNode; ++count) {
    if (count >= 20 && Node(n).Tick() != 0) break;
    // Read before the call, because f may delete the node.
    NodeIndex next = Node(n).next;
    if (!f(n, prev)) return;
    prev = n;
    n = next;
  }
}

bool IsDrumTrack(int track) {
  bool drum = false;
  WalkOpeningEvents(track, [&](NodeIndex n, NodeIndex) {
    uint8_t s = Node(n).status;
    if (s >= 0x80 && s < 0xF0) {
      // The first channel message decides: low nibble 9 is MIDI channel 10, the drum channel.
      drum = (s & 15) == 9;
      return false;
    }
    return true;
  });
  return drum;
}
}  // namespace

bool ApplyPatchAndDrumFixes(bool useFilePatches, bool cardSupportsBrushes) {
  bool brushes = false;
  for (int t = 1; t <= kTrackCount && !brushes; ++t) {
    if (TrackFirst[t] == kNilNode) continue;
    WalkOpeningEvents(t, [&](NodeIndex n, NodeIndex) {
      const TEventNode& e = Node(n);
      // 0xC9 is a program change on the drum channel.
      if (e.status == 0xC9 && e.Data1 == 40) brushes = true;
      return !brushes;
    });
  }
  if (brushes && !cardSupportsBrushes) {
    for (int t = 1; t <= kTrackCount; ++t) {
      if (TrackFirst[t] != kNilNode && IsDrumTrack(t)) {
        FreeTrackEvents(t);
        RecountTracks();
        break;
      }
    }
  }
  for (int t = 1; t <= kTrackCount; ++t) {
    // 255 marks a part without a patch; parts already set keep their events.
    if (TrackFirst[t] == kNilNode || TrackVars->TrackPatch[t] != 255) continue;
    WalkOpeningEvents(t, [&](NodeIndex n, NodeIndex) {
      const TEventNode& e = Node(n);
      if ((e.status & 0xF0) != 0xC0) return true;
      if (useFilePatches) TrackVars->TrackPatch[t] = e.Data1;
      // Deleted even when the file's patch is not taken; the part then stays at 255.
      DeleteEvent(t, n);
      return false;
    });
  }
  return brushes;
}

int32_t LastNoteEndTick() {
  // Starting from SongEnd means the result never falls below it.
  int32_t end = TimeVars->SongEnd;
  for (int t = 1; t <= kTrackCount; ++t)
    for (NodeIndex n = TrackFirst[t]; n != kNilNode; n = Node(n).next) {
      const TEventNode& e = Node(n);
      // Only note-ons carry a duration (0xB0, 0xD0 and 0xF0 share the bits).
      if ((e.status & 0xF0) == 0x90) end = std::max(end, e.Tick() + int32_t(e.word));
    }
  return end;
}
