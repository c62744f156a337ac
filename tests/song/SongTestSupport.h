// Shared pieces of the song model tests: a fixture that owns the engine
// blocks the model uses, a check of the model's invariants, and a small
// builder of Standard MIDI File bytes.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/engine/EngineBlocks.h"
#include "platform/engine/EventNode.h"
#include "shared/BufferedFile.h"
#include "shared/SettingsKeys.h"
#include "shared/StringTable.h"
#include "song/ChordCodes.h"
#include "song/LyricPool.h"
#include "song/MusicalTime.h"
#include "song/SongModel.h"

// Anything that walks or edits the song model works through global pointers, so a test derived
// from this fixture gets new blocks each time and must not keep a pointer into them past TearDown.
class SongModelTest : public ::testing::Test {
protected:
  void SetUp() override {
    TrackVars = AllocGlobalBlock<TTrackVars>();
    TimeVars = AllocGlobalBlock<TTimeVars>();
    TempoVars = AllocGlobalBlock<TTempoVars>();
    MeterVars = AllocGlobalBlock<TMeterVars>();
    SMPTERec = AllocGlobalBlock<TSMPTERec>();
    Switches = AllocGlobalBlock<TSwitches>();
    // Resolution and TicksPerBeat have to agree. The beat of 4/4 is a quarter note, so both are
    // 480 and a bar is 4 * 480 = 1920 ticks.
    TempoVars->Resolution = 480;
    MeterVars->Numerator = 4;
    MeterVars->Denominator = 4;
    MeterVars->TicksPerBeat = 480;
    SMPTERec->FrameRate = 30;
    SMPTERec->SmpteFormat = 3;
    Switches->TempoTracking = 1;
    // Tracks count from 1, so slot 0 stays untouched. A nonzero mode matters to
    // ExpectModelConsistent, which leaves tracks of mode 0 out of the song end.
    for (int t = 1; t <= kTrackCount; ++t) {
      TrackVars->TrackMode[t] = 1;
      TrackVars->TrackPort[t] = 1;
    }
    ResetSongModel();
    ResetBeatChords();
    ResetMusicalTimeState();
    ResetBufferedFileState();
    ResetUserSettings();
  }
  void TearDown() override {
    ResetSongModel();
    FreeGlobalBlock(TrackVars);
    FreeGlobalBlock(TimeVars);
    FreeGlobalBlock(TempoVars);
    FreeGlobalBlock(MeterVars);
    FreeGlobalBlock(SMPTERec);
    FreeGlobalBlock(Switches);
    // SetUp does not allocate this block. The chord spelling test allocates it for itself and
    // leaves the release to this line.
    FreeGlobalBlock(TensionMap);
    LanguageIndex = 0;
    ResetUserSettings();
  }

  // The events of a track as (tick, Data1) pairs, walking the chain.
  static std::vector<std::pair<int32_t, int>> TrackTicks(int t) {
    std::vector<std::pair<int32_t, int>> v;
    // An empty track is told by its count alone, so TrackFirst is not read for it.
    if (TrackVars->TrackEventCount[t] == 0) return v;
    for (NodeIndex n = TrackFirst[t]; n != kNilNode; n = Node(n).next) v.emplace_back(Node(n).Tick(), Node(n).Data1);
    return v;
  }
};

// Every invariant of the model that a reader or an edit must keep.
inline void ExpectModelConsistent() {
  // These totals are rebuilt from the chains and then compared with the stored ones. A failing
  // ASSERT leaves only this function, and the calling test carries on.
  int inUse = 0, highest = 0;
  int32_t end = 0;
  uint32_t nodes = 0;
  for (int t = 1; t <= kTrackCount; ++t) {
    SCOPED_TRACE("track " + std::to_string(t));
    int32_t count = TrackVars->TrackEventCount[t];
    ASSERT_GE(count, 0);
    if (count == 0) continue;
    ++inUse;
    highest = t;
    // Starting at -1 lets the first event sit at tick 0. Events may share a tick but may not go
    // back.
    int32_t n = 0, previous = -1;
    NodeIndex last = kNilNode;
    // The bound lets the walk go one node past the count. A chain that is too long then ends with
    // n = count + 1 and fails below, and a chain that loops still terminates.
    for (NodeIndex i = TrackFirst[t]; i != kNilNode && n <= count; i = Node(i).next) {
      const TEventNode& e = Node(i);
      EXPECT_GE(e.Tick(), previous) << "events out of tick order";
      EXPECT_TRUE((e.status >= 0x80 && e.status <= 0xEF) || e.status == kLyricStatus) << int(e.status);
      previous = e.Tick();
      last = i;
      ++n;
    }
    EXPECT_EQ(n, count);
    EXPECT_EQ(last, TrackLast[t]);
    // SongEnd may lie after the last event but not before it, hence the later check is "at least"
    // and not "equal".
    if (TrackVars->TrackMode[t] != 0) end = std::max(end, previous);
    nodes += uint32_t(n);
  }
  EXPECT_EQ(TrackVars->TracksInUse, inUse);
  EXPECT_EQ(TrackVars->HighestTrack, highest);
  EXPECT_GE(TimeVars->SongEnd, end);
  // More live nodes than the chains hold means some were never freed; fewer means two chains run
  // through the same node.
  EXPECT_EQ(Events().LiveCount(), nodes) << "nodes leaked or shared";
  ASSERT_NE(TempoFirst, nullptr);
  EXPECT_EQ(TempoFirst->tick, 0);
  EXPECT_EQ(TempoFirst->ms, 0.0);
  const TTempoNode* lastTempo = TempoFirst;
  // Each step compares a node with its successor, so the loop ends before the last node. With a
  // single tempo it does not run and lastTempo stays at TempoFirst.
  for (const TTempoNode* n = TempoFirst; n->next; n = n->next) {
    EXPECT_LE(n->tick, n->next->tick);
    EXPECT_LE(n->ms, n->next->ms);
    EXPECT_GT(n->Tempo, 0);
    lastTempo = n->next;
  }
  EXPECT_EQ(lastTempo, TempoLast);
  ASSERT_NE(MeterFirst, nullptr);
  EXPECT_EQ(MeterFirst->tick, 0);
  EXPECT_EQ(MeterFirst->bar, 1);
  const TMeterNode* lastMeter = MeterFirst;
  for (const TMeterNode* m = MeterFirst; m; m = m->next) {
    EXPECT_GT(TicksPerBeatFor(m->denominator, TempoVars->Resolution), 0);
    EXPECT_GT(m->numerator, 0);
    if (m->next) {
      EXPECT_LE(m->tick, m->next->tick);
      EXPECT_LT(m->bar, m->next->bar);
      EXPECT_EQ(m->next->previous, m);
    }
    lastMeter = m;
  }
  EXPECT_EQ(lastMeter, MeterLast);
}

// ---- Standard MIDI File bytes ----
using Bytes = std::vector<uint8_t>;

// Seven bits go in each byte, highest group first, with the top bit set on all but the last. For
// 480 the groups come out as 0x60 and then 0x83, and are written reversed as 83 60. Five bytes are
// enough for 32 bits.
inline void PutVarLen(Bytes& b, uint32_t v) {
  uint8_t tmp[5];
  int n = 0;
  tmp[n++] = v & 0x7F;
  while (v >>= 7) tmp[n++] = uint8_t(0x80 | (v & 0x7F));
  while (n) b.push_back(tmp[--n]);
}
inline void PutBig(Bytes& b, uint32_t v, int n) {
  for (int i = n - 1; i >= 0; --i) b.push_back(uint8_t(v >> (8 * i)));
}

// One track chunk's events; End() adds the end-of-track event.
struct TrackBytes {
  Bytes b;
  // The bytes are written as given, so a caller can leave out the status byte to get running
  // status.
  TrackBytes& Ev(uint32_t delta, std::initializer_list<int> bytes) {
    PutVarLen(b, delta);
    for (int x : bytes) b.push_back(uint8_t(x));
    return *this;
  }
  TrackBytes& Meta(uint32_t delta, int type, const Bytes& data) {
    PutVarLen(b, delta);
    b.push_back(0xFF);
    b.push_back(uint8_t(type));
    PutVarLen(b, uint32_t(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    return *this;
  }
  TrackBytes& Text(uint32_t delta, int type, const std::string& s) { return Meta(delta, type, Bytes(s.begin(), s.end())); }
  // The tempo is in microseconds per quarter note, three bytes, high byte first: 500000 (120 beats
  // a minute) becomes 07 A1 20.
  TrackBytes& Tempo(uint32_t delta, uint32_t us) { return Meta(delta, 0x51, {uint8_t(us >> 16), uint8_t(us >> 8), uint8_t(us)}); }
  // The denominator is given as a power of two, so 6/8 is num 6 and exp 3.
  TrackBytes& TimeSig(uint32_t delta, int num, int exp) { return Meta(delta, 0x58, {uint8_t(num), uint8_t(exp), 24, 8}); }
  // Channels here run from 0 to 15, as they are merged into the status byte: channel 10 is ch 9.
  TrackBytes& On(uint32_t delta, int ch, int note, int vel) { return Ev(delta, {0x90 | ch, note, vel}); }
  TrackBytes& Off(uint32_t delta, int ch, int note) { return Ev(delta, {0x80 | ch, note, 64}); }
  // The program's own sequencer-specific event: id 106, subtype, data.
  TrackBytes& Own(uint32_t delta, int subtype, const Bytes& data) {
    Bytes d = {0, 0, 0, 106, uint8_t(subtype >> 8), uint8_t(subtype)};
    d.insert(d.end(), data.begin(), data.end());
    return Meta(delta, 0x7F, d);
  }
  TrackBytes& End() { return Meta(0, 0x2F, {}); }
};

inline Bytes Chunk(const char* id, const Bytes& body) {
  Bytes b(id, id + 4);
  PutBig(b, uint32_t(body.size()), 4);
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

// The track count is written as given and not checked against any chunks. A length above 6 pads
// the header with 0xAA, and a shorter one cuts fields off: 4 drops the division.
inline Bytes Header(int format, int tracks, int division, int length = 6) {
  Bytes body;
  PutBig(body, uint32_t(format), 2);
  PutBig(body, uint32_t(tracks), 2);
  PutBig(body, uint32_t(division), 2);
  body.resize(size_t(length), 0xAA);
  return Chunk("MThd", body);
}

// End() is not added here, so a track without it yields a file that lacks the end-of-track event.
inline Bytes Smf(int format, int division, std::initializer_list<TrackBytes> tracks) {
  Bytes b = Header(format, int(tracks.size()), division);
  for (const TrackBytes& t : tracks) {
    Bytes c = Chunk("MTrk", t.b);
    b.insert(b.end(), c.begin(), c.end());
  }
  return b;
}

// A temporary folder per test, removed afterwards.
class TempFolder {
public:
  // The name comes from the process and the running test, so this must be built inside a test, and
  // only once there: a second one would empty the first one's folder.
  TempFolder() {
    dir_ = std::filesystem::temp_directory_path() /
           ("kf_song_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  ~TempFolder() { std::filesystem::remove_all(dir_); }
  std::string Write(const std::string& name, const Bytes& bytes) const {
    std::string p = (dir_ / name).string();
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the caller opens the path.
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return p;
  }

private:
  std::filesystem::path dir_;
};
