// Edits made through the event list, checked from outside: the song written
// back to a file and read by tools/songdump, and the edited bar played on
// the recording port. Transmit and its silencing on the recording port too.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>

#include "SongTestSupport.h"
#include "TransportTestSupport.h"
#include "song/EventList.h"

namespace {
using Bytes = std::vector<uint8_t>;

// The model as a format 1 file: a conductor chunk with the maps, then one
// chunk per track 1..HighestTrack with its channel events (a note-on's
// duration becomes its note-off).
Bytes ModelAsSmf() {
  auto varlen = [](Bytes& b, uint32_t v) {
    uint8_t tmp[5];
    int n = 0;
    tmp[n++] = v & 0x7F;
    while (v >>= 7) tmp[n++] = uint8_t(0x80 | (v & 0x7F));
    while (n) b.push_back(tmp[--n]);
  };
  auto chunk = [&](const std::multimap<int32_t, Bytes>& events) {
    Bytes body;
    int32_t now = 0;
    for (const auto& [tick, bytes] : events) {
      varlen(body, uint32_t(tick - now));
      body.insert(body.end(), bytes.begin(), bytes.end());
      now = tick;
    }
    body.insert(body.end(), {0, 0xFF, 0x2F, 0});
    Bytes c = {'M', 'T', 'r', 'k'};
    for (int s = 24; s >= 0; s -= 8) c.push_back(uint8_t(body.size() >> s));
    c.insert(c.end(), body.begin(), body.end());
    return c;
  };
  const int tracks = TrackVars->HighestTrack;
  const int ppq = TempoVars->Resolution;
  Bytes file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, uint8_t(tracks + 1), uint8_t(ppq >> 8), uint8_t(ppq)};
  std::multimap<int32_t, Bytes> conductor;
  for (const TTempoNode* n = TempoFirst; n; n = n->next) {
    uint32_t us = uint32_t(std::lround(60e6 / n->Tempo));
    conductor.emplace(n->tick, Bytes{0xFF, 0x51, 3, uint8_t(us >> 16), uint8_t(us >> 8), uint8_t(us)});
  }
  for (const TMeterNode* m = MeterFirst; m; m = m->next)
    conductor.emplace(m->tick, Bytes{0xFF, 0x58, 4, m->numerator, uint8_t(std::log2(m->denominator)), 24, 8});
  Bytes c = chunk(conductor);
  file.insert(file.end(), c.begin(), c.end());
  for (int t = 1; t <= tracks; ++t) {
    std::multimap<int32_t, Bytes> events;
    std::multimap<int32_t, Bytes> offs;  // at one tick, offs go first
    for (NodeIndex n = TrackVars->TrackEventCount[t] ? TrackFirst[t] : kNilNode; n != kNilNode; n = Node(n).next) {
      const TEventNode& e = Node(n);
      if (e.status < 0x80 || e.status > 0xEF) continue;
      int size = (e.status & 0xF0) == 0xC0 || (e.status & 0xF0) == 0xD0 ? 2 : 3;
      Bytes b = {e.status, e.Data1, e.Data2};
      b.resize(size_t(size));
      events.emplace(e.Tick(), b);
      if ((e.status & 0xF0) == 0x90 && e.Data2) offs.emplace(e.Tick() + e.word, Bytes{uint8_t(0x80 | (e.status & 15)), e.Data1, 0});
    }
    std::multimap<int32_t, Bytes> all = offs;
    all.insert(events.begin(), events.end());
    c = chunk(all);
    file.insert(file.end(), c.begin(), c.end());
  }
  return file;
}

std::string RunSongdump(const std::string& path) {
  std::string out;
  FILE* p = popen((std::string(KF_SONGDUMP) + " " + path).c_str(), "r");
  if (!p) return out;
  char buf[256];
  while (fgets(buf, sizeof buf, p)) out += buf;
  pclose(p);
  return out;
}

class EventListPlayTest : public TransportTest {
protected:
  void SetUp() override {
    TransportTest::SetUp();
    OpenRecordingPort();
    LoadFixture("loop_song.mid");
    FixtureParts();
    for (int t = 1; t <= 3; ++t) TrackVars->TrackPlays[t] = 1;
  }
  EventListModel Model() {
    EventListModel m({nullptr, [this](int ms) { Step(int64_t(ms) * 1000); }});
    m.Open(50);
    return m;
  }
  // The row of a track's event at a tick, on the first page.
  static int RowOf(EventListModel& m, int track, int32_t tick) {
    m.Home();
    for (int i = 0; i < m.RowCount(); ++i)
      if (m.Row(i).track == track && m.Row(i).event && Node(m.Row(i).event).Tick() == tick) return i;
    return -1;
  }
};

TEST_F(EventListPlayTest, EditedBarReadsBackAndSoundsAsEdited) {
  EventListModel m = Model();
  uint32_t count = SongChangeCount;
  // Change in place: velocity 50 for the note at 480.
  int row = RowOf(m, 1, 480);
  ASSERT_GE(row, 0);
  TEventNode e = Node(m.Row(row).event);
  e.Data2 = 50;
  ASSERT_TRUE(m.ChangeRow(row, e, kLookNormal));
  // Change to a new tick: the note at 960 to 1200.
  row = RowOf(m, 1, 960);
  e = Node(m.Row(row).event);
  e.SetTick(1200);
  ASSERT_TRUE(m.ChangeRow(row, e, kLookNormal));
  // Delete the kick at tick 0.
  ASSERT_TRUE(m.DeleteRow(RowOf(m, 3, 0)));
  // Insert F#5 at 1680 on track 1.
  TEventNode add{};
  add.status = 0x90;
  add.Data1 = 66;
  add.Data2 = 80;
  add.word = 120;
  add.SetTick(1680);
  ASSERT_TRUE(m.InsertNew(1, add, kLookNormal));
  // Looks on the note at 0: 2, 3 and back to 1; the note at 1440 keeps look 3.
  row = RowOf(m, 1, 0);
  e = Node(m.Row(row).event);
  for (int look : {kLookGrace, kLookInvisible, kLookNormal}) ASSERT_TRUE(m.ChangeRow(row, e, look));
  row = RowOf(m, 1, 1440);
  ASSERT_TRUE(m.ChangeRow(row, Node(m.Row(row).event), kLookInvisible));
  EXPECT_GT(SongChangeCount, count + 7);
  ExpectModelConsistent();

  TempFolder folder;
  std::string path = folder.Write("edited.mid", ModelAsSmf());
  std::string dump = RunSongdump(path);
  std::string notes;
  for (size_t at = 0; (at = dump.find("note ", at)) != std::string::npos; at = dump.find('\n', at))
    notes += dump.substr(at, dump.find('\n', at) - at + 1);
  EXPECT_EQ(notes.substr(0, notes.find("note 1 1920")),
            "note 1 0 1 60 100 240\n"
            "note 1 480 1 62 50 240\n"
            "note 1 1200 1 64 100 240\n"
            "note 1 1440 1 65 100 240\n"
            "note 1 1680 1 66 80 120\n")
      << dump;
  EXPECT_NE(notes.find("note 2 0 2 36 90 960\n"), std::string::npos);
  EXPECT_EQ(notes.find("note 3 0 "), std::string::npos);
  EXPECT_NE(notes.find("note 3 1920 10 36 110 120\n"), std::string::npos);

  // Bar 1 on the recording port (120 bpm: 960 ticks a second), after the set-up.
  Step(1000);  // the deletion's silencing goes out first
  rec_->Clear();
  SeekAllTracks(0);
  TimeVars->PlayPosition = 0;
  const int64_t start = Now();
  ASSERT_TRUE(StartPlayback());
  RunUntil(start + 2'000'000 - 1000);
  StopPlayback();
  const std::vector<std::pair<int32_t, Bytes>> bar1 = {
      {0, {0x90, 60, 100}},   {0, {0x91, 36, 90}},    {240, {0x80, 60, 0}},  {480, {0x90, 62, 50}},
      {720, {0x80, 62, 0}},   {960, {0x81, 36, 0}},   {1200, {0x90, 64, 100}}, {1440, {0x80, 64, 0}},
      {1440, {0x90, 65, 100}}, {1440, {0xB0, 85, 34}}, {1680, {0x80, 65, 0}},  {1680, {0x90, 66, 80}},
      {1800, {0x80, 66, 0}},
  };
  std::vector<Sent> expected;
  for (const auto& [tick, bytes] : bar1) expected.push_back({start + tick * 1'000'000 / 960, bytes});
  // The song's messages of bar 1: the set-up (controllers and programs at the
  // start) and the silencing at the stop are left out.
  std::vector<Sent> played;
  for (const Sent& s : Log()) {
    bool setUp = s.dueUs == start && ((s.bytes[0] & 0xF0) == 0xB0 || (s.bytes[0] & 0xF0) == 0xC0);
    if (!setUp && s.dueUs < start + 2'000'000 - 1000) played.push_back(s);
  }
  EXPECT_EQ(played, expected) << "got\n" << ShowSent(played) << "expected\n" << ShowSent(expected);
}

TEST_F(EventListPlayTest, TransmitSoundsTheNoteUntilTheNextAction) {
  for (int t = 1; t <= 3; ++t) TrackVars->TrackMode[t] = 2;
  EventListModel m = Model();
  ASSERT_TRUE(m.ClickRow(RowOf(m, 1, 480)));
  rec_->Clear();
  ASSERT_TRUE(m.Transmit());
  Step(1000);
  EXPECT_TRUE(m.Sounding());
  std::vector<Bytes> sent;
  for (const Sent& s : Log()) sent.push_back(s.bytes);
  EXPECT_EQ(sent, (std::vector<Bytes>{{0x90, 62, 100}}));
  EXPECT_EQ(Node(m.Row(m.SelectedRow()).event).Tick(), 480);  // a note keeps the selection
  // The next action silences it with the same note at velocity 0.
  m.Silence();
  Step(1000);
  EXPECT_FALSE(m.Sounding());
  sent.clear();
  for (const Sent& s : Log()) sent.push_back(s.bytes);
  EXPECT_EQ(sent, (std::vector<Bytes>{{0x90, 62, 100}, {0x90, 62, 0}}));

  // Transmit twice: the first note ends, the selection moves on, the next sounds.
  rec_->Clear();
  m.Transmit();
  Step(1000);
  m.Transmit();
  Step(1000);
  sent.clear();
  for (const Sent& s : Log()) sent.push_back(s.bytes);
  EXPECT_EQ(sent, (std::vector<Bytes>{{0x90, 62, 100}, {0x90, 62, 0}, {0x90, 64, 100}}))
      << ShowSent(Log());
}
}  // namespace
