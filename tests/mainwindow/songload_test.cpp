// Loading a song while the previous one still has entries in the event ring:
// song A plays past its end with nobody draining the ring, so its song end
// and its note entries wait there when song B is loaded. B must play to its
// own end, and the drain must hand nothing of A to B's views.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/song/TransportTestSupport.h"
#include "mainwindow/ProgramEnvironment.h"

namespace {

class SongLoadTest : public TransportTest {
protected:
  void SetUp() override {
    TransportTest::SetUp();
    OpenRecordingPort();
    FixtureParts();
  }

  // The unread entries of the ring, oldest first (test thread only: the
  // engine runs on the manual clock, so nothing writes meanwhile).
  static std::vector<TCircBufEntry> Unread() {
    std::vector<TCircBufEntry> v;
    for (int32_t i = CircBuf->ReadIndex.load(); i != CircBuf->WriteIndex.load(); i = TCircBuf::NextIndex(i))
      v.push_back(CircBuf->entries[size_t(i - 1)]);
    return v;
  }

  // Plays song A (loop_song.mid, 6,720 ticks, about 7.9 s) a second past its
  // end without draining: its entries stay in the ring.
  void PlaySongAWithoutDraining() {
    LoadFixture("loop_song.mid");
    ASSERT_TRUE(StartPlayback());
    RunUntil(Now() + 9'000'000);
    bool songEnd = false, notes = false;
    for (const TCircBufEntry& e : Unread()) {
      songEnd |= e.kind == kRingSongEnd;
      notes |= e.kind == kRingSongNote;
    }
    ASSERT_TRUE(songEnd && notes) << "the fixture must leave A's song end and notes in the ring";
  }

  struct Seen {
    std::vector<int64_t> songEndsMs;
    std::vector<int> notes;  // Data1 of every note entry, resolved to its node
    int stale = 0;           // note entries naming no live node
  };

  // The event pump as the main window runs it: a song end stops playback.
  void PumpFor(int64_t us, Seen& seen) {
    int64_t until = Now() + us;
    while (Now() < until) {
      Step(1000);
      DrainRing(*CircBuf, Switches->Playing != 0, NowMs(), [&](const TCircBufEntry& e) {
        if (e.kind == kRingSongEnd) {
          seen.songEndsMs.push_back(NowMs());
          StopPlayback();
        } else if (e.kind == kRingSongNote) {
          const TEventNode* n = Events().Resolve(e.Handle());
          if (n) seen.notes.push_back(n->Data1);
          else ++seen.stale;
        }
      });
    }
  }
};

// Both load paths: the MIDI reader alone, and the main window's order
// (ResetSongState, then the reader).
struct LoadPath {
  const char* name;
  bool resetFirst;
};

class SongLoadPathTest : public SongLoadTest, public ::testing::WithParamInterface<LoadPath> {};

TEST_P(SongLoadPathTest, SongBPlaysToItsOwnEndAndSeesNothingOfSongA) {
  PlaySongAWithoutDraining();
  if (GetParam().resetFirst) ResetSongState();
  FixtureParts();
  LoadFixture("a4.mid");  // one A4 (69) of 1,440 ticks at 120 bpm: 1.5 s
  TimeVars->PlayPosition = 0;  // the caller's seek to the start
  EXPECT_FALSE(EnginePlayInForce()) << "loading stops the old song's playback";
  EXPECT_TRUE(Unread().empty()) << "the old song's entries are flushed";

  int64_t startMs = NowMs();
  ASSERT_TRUE(StartPlayback());
  Seen seen;
  PumpFor(3'000'000, seen);

  ASSERT_EQ(seen.songEndsMs.size(), 1u);
  EXPECT_GE(seen.songEndsMs[0] - startMs, 1500) << "B stopped before its own end";
  EXPECT_LE(seen.songEndsMs[0] - startMs, 1600);
  EXPECT_EQ(seen.stale, 0) << "a note entry named a node of the freed song";
  ASSERT_FALSE(seen.notes.empty());
  for (int key : seen.notes) EXPECT_EQ(key, 69) << "a note of song A reached B's display";
  // B's note was sounded and ended by the song itself, 1.5 s after its start.
  bool ended = false;
  for (const Sent& m : Log())
    if (m.bytes == std::vector<uint8_t>{0x80, 69, 0} && m.dueUs >= kStartUs + 9'000'000 + 1'500'000) ended = true;
  EXPECT_TRUE(ended) << ShowSent(Log());
}

INSTANTIATE_TEST_SUITE_P(Paths, SongLoadPathTest,
                         ::testing::Values(LoadPath{"Reader", false}, LoadPath{"ResetThenReader", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
