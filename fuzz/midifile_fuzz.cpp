// The MIDI file reader on arbitrary bytes: whatever it loads keeps the song
// model's invariants (tick order, counts, both maps ordered with rising bars).
#include <algorithm>

#include "fuzz/FuzzReplay.h"
#include "fuzz/FuzzSongSupport.h"
#include "fuzz/FuzzSupport.h"
#include "platform/engine/EngineBlocks.h"
#include "song/MidiFileReader.h"
#include "song/SongModel.h"

namespace {
void Setup() { FuzzSongModelOnce(); }

// Holds after a load of any outcome; the first broken rule aborts the process.
void CheckModel() {
  uint32_t nodes = 0;
  for (int t = 1; t <= kTrackCount; ++t) {
    int32_t count = TrackVars->TrackEventCount[t];
    FUZZ_CHECK(count >= 0);
    if (count == 0) continue;
    // Starting at -1 accepts a first event at tick 0 but no negative tick; equal ticks pass.
    int32_t n = 0, previous = -1;
    NodeIndex last = kNilNode;
    // The bound on n ends a looped or overlong chain: with a count of 3 the walk stops at n = 4
    // and the equality check fails.
    for (NodeIndex i = TrackFirst[t]; i != kNilNode && n <= count; i = Node(i).next) {
      const TEventNode& e = Node(i);
      FUZZ_CHECK(e.Tick() >= previous);
      FUZZ_CHECK((e.status >= 0x80 && e.status <= 0xEF) || e.status == kLyricStatus);
      previous = e.Tick();
      last = i;
      ++n;
    }
    FUZZ_CHECK(n == count);
    FUZZ_CHECK(last == TrackLast[t]);
    nodes += uint32_t(n);
  }
  // An event still live but reachable from no counted track, such as one left by an earlier input,
  // breaks this equality.
  FUZZ_CHECK(Events().LiveCount() == nodes);
  FUZZ_CHECK(TempoFirst && TempoFirst->tick == 0);
  for (const TTempoNode* n = TempoFirst; n->next; n = n->next) {
    FUZZ_CHECK(n->tick <= n->next->tick);
    FUZZ_CHECK(n->ms <= n->next->ms);
    FUZZ_CHECK(n->Tempo > 0);
  }
  FUZZ_CHECK(MeterFirst && MeterFirst->tick == 0 && MeterFirst->bar == 1);
  for (const TMeterNode* m = MeterFirst; m->next; m = m->next) {
    FUZZ_CHECK(m->tick <= m->next->tick);
    // Unlike ticks, bars may not tie.
    FUZZ_CHECK(m->bar < m->next->bar);
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Setup();
  std::string name = FuzzWriteFile("song.mid", data, size);
  // The result is not consulted, so a refused file must also leave a valid model.
  LoadMidiFile(name);
  CheckModel();
  return 0;
}
