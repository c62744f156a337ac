// What the engine writes into the event ring: note handles that go stale
// after a reload, heard times, position reports, recorded input, a full
// ring that never overwrites, and the flush at stop.
#include <gtest/gtest.h>

#include "EngineTestSupport.h"

namespace {
class RingTest : public EngineTest {
protected:
  // Track 1: `notes` quarter notes from tick 0 at 120 bpm (2 per second).
  SongBuilder& Quarters(int notes) {
    for (int i = 0; i < notes; ++i) song_.Note(1, i * 480, 0, uint8_t(60 + i % 12), 100, 240);
    song_.Commit();
    TimeVars->SongEnd = notes * 480;
    return song_;
  }
  // A virtual keyboard on input port 1, recording every channel and kind.
  void OpenRecordingKeyboard(std::shared_ptr<VirtualInputPort>& keys) {
    int dev = -1;
    keys = MidiDevices().AddVirtualInput("Test Keyboard", &dev);
    PortVars->InputDevice[1] = dev;
    ASSERT_TRUE(OpenMidiIn(nullptr, 1, 0));
    Switches->Recording = 1;
    for (auto& c : Switches->RecordChannels) c = 1;
    for (auto& k : Switches->RecordKinds) k = 1;
  }
  SongBuilder song_;
};

TEST_F(RingTest, NoteEntriesCarryAHandleThatIsStaleAfterAReload) {
  Quarters(2);
  ASSERT_TRUE(BeginPlay(0));
  RunFor(1'000'000);
  const uint32_t playGen = CurrentLoadGeneration();
  auto notes = OfKind(Drain(), kRingSongNote);
  ASSERT_EQ(notes.size(), 4u);
  EXPECT_EQ(notes[0].Handle(), Events().HandleOf(song_.NodeOf(1, 0)));
  EXPECT_EQ(notes[2].Handle(), Events().HandleOf(song_.NodeOf(1, 1)));
  for (const auto& e : notes) {
    EXPECT_EQ(e.loadGeneration, playGen);
    ASSERT_NE(Events().Resolve(e.Handle()), nullptr);
  }
  StopClock();
  // A new song in the same pool slots: the old handles resolve to nothing.
  Events().Clear();
  BumpLoadGeneration();
  SongBuilder again;
  again.Note(1, 0, 0, 40, 100, 240);
  again.Commit();
  EXPECT_EQ(again.NodeOf(1, 0), song_.NodeOf(1, 0));  // the slot is reused ...
  EXPECT_EQ(Events().Resolve(notes[0].Handle()), nullptr);  // ... but the handle knows
}

TEST_F(RingTest, NotesAndTheSongEndAreDueWhenHeard) {
  Quarters(1);
  Switches->SynthLatency = 250;
  ASSERT_TRUE(BeginPlay(0));
  RunFor(1'000'000);
  auto ring = Drain();
  auto notes = OfKind(ring, kRingSongNote);
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0].due, (kStartUs + 250'000) / 1000);
  EXPECT_EQ(notes[1].due, (kStartUs + 250'000 + 250'000) / 1000);  // 240 ticks later
  auto ends = OfKind(ring, kRingSongEnd);
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0].due, (kStartUs + 500'000 + 250'000) / 1000);  // the song end tick 480, heard
}

TEST_F(RingTest, PositionReportsComeEveryIntervalAndAtTheNextBar) {
  Quarters(8);
  TimeVars->UpdateInterval = 30;
  ASSERT_TRUE(BeginPlay(0));
  RunFor(301'000);
  auto positions = OfKind(Drain(), kRingPosition);
  EXPECT_EQ(positions.size(), 11u);  // at 0, 30, ... 300 ms
  TimeVars->NextBarTick = 1920;      // the page follower asks for bar 2 (4/4, 480 per beat)
  RunUntil(kStartUs + 1'999'000);
  Drain();
  TimeVars->UpdateInterval = 10'000;  // only the bar report remains
  RunUntil(kStartUs + 2'000'000);
  EXPECT_EQ(TimeVars->NextBarTick.load(), -1);
  EXPECT_EQ(OfKind(Drain(), kRingPosition).size(), 1u);
  EXPECT_EQ(TimeVars->PlayPosition.load(), 1920);
}

TEST_F(RingTest, RecordedInputCarriesTheHeardTickOfItsOwnTimestamp) {
  Quarters(8);
  std::shared_ptr<VirtualInputPort> keys;
  ASSERT_NO_FATAL_FAILURE(OpenRecordingKeyboard(keys));
  Switches->SynthLatency = 100;
  Switches->MidiThru = 1;
  ASSERT_TRUE(BeginPlay(0));
  RunFor(1'500'000);
  // Played at 1.2 s of song time, noticed 5 ms later: heard tick at 1.1 s = 1056.
  keys->Push(0x90, 61, 99, kStartUs + 1'200'000);
  Switches->RecordChannels[3] = 0;
  keys->Push(0x93, 62, 99, kStartUs + 1'200'000);  // a channel not recorded
  RunFor(5'000);
  auto ring = Drain();
  auto rec = OfKind(ring, kRingRecorded);
  ASSERT_EQ(rec.size(), 1u);
  int tick = rec[0].word | ((rec[0].value >> 24) << 16);
  EXPECT_EQ(tick, 1056);
  EXPECT_EQ(rec[0].value & 0xFFFFFF, 0x90u | (61u << 8) | (99u << 16));
  EXPECT_EQ(rec[0].due, 0);
  // Thru: both keys go to port 1 and light the keyboard (kind 9, the current track).
  auto thru = OfKind(ring, kRingThruNote);
  ASSERT_EQ(thru.size(), 2u);
  EXPECT_EQ(thru[0].word & 0xFF, 1);
  int sent = 0;
  for (const auto& m : rec_->Log())
    if (m.bytes.size() == 3 && m.bytes[1] >= 61 && (m.bytes[0] & 0xF0) == 0x90 && m.bytes[2] == 99) ++sent;
  EXPECT_EQ(sent, 2);
}

TEST_F(RingTest, TheIdleClockKeepsMidiThruAliveAndRecordsNothing) {
  int dev = -1;
  auto keys = MidiDevices().AddVirtualInput("Test Keyboard", &dev);
  PortVars->InputDevice[1] = dev;
  ASSERT_TRUE(OpenMidiIn(nullptr, 1, 0));
  Switches->Recording = 1;  // but not playing
  for (auto& c : Switches->RecordChannels) c = 1;
  for (auto& k : Switches->RecordKinds) k = 1;
  ASSERT_TRUE(StartIdleClock());
  keys->Push(0x90, 64, 70, Now());
  RunFor(1'000);
  Switches->MidiThru = 0;
  keys->Push(0x90, 65, 70, Now());
  RunFor(1'000);
  ASSERT_EQ(rec_->Size(), 1u);
  EXPECT_EQ(rec_->Log()[0].bytes, (std::vector<uint8_t>{0x90, 64, 70}));
  auto ring = Drain();
  EXPECT_EQ(OfKind(ring, kRingThruNote).size(), 1u);
  EXPECT_TRUE(OfKind(ring, kRingRecorded).empty());
}

TEST_F(RingTest, StopFlushesTheRingButKeepsRecordedInputForTheTake) {
  Quarters(8);
  std::shared_ptr<VirtualInputPort> keys;
  ASSERT_NO_FATAL_FAILURE(OpenRecordingKeyboard(keys));
  ASSERT_TRUE(BeginPlay(0));
  RunFor(500'000);
  keys->Push(0x90, 70, 80, Now());
  RunFor(1'000);
  keys->Push(0x80, 70, 0, Now());
  RunFor(1'000);
  StopClock();
  auto ring = Drain();
  ASSERT_EQ(ring.size(), 2u);  // tempo, positions, notes of the old playback are gone
  EXPECT_EQ(ring[0].kind, kRingRecorded);
  EXPECT_EQ(ring[1].kind, kRingRecorded);
  EXPECT_EQ(ring[1].value & 0xFF, 0x80u);
}

TEST_F(RingTest, AFullRingIsNeverOverwrittenAndTheSongEndWaitsInTheBacklog) {
  // More note entries than the ring holds, and nobody drains.
  Quarters(600);
  TimeVars->UpdateInterval = 10'000;
  TimeVars->PlaybackRatio = 4.0;
  ASSERT_TRUE(BeginPlay(0));
  RunFor(80'000'000, 20'000);
  EXPECT_EQ(CircBuf->FreePlaces(), 0);
  EXPECT_GT(MidiEngine::Instance().DroppedRingEntries(), 0u);
  EXPECT_EQ(MidiEngine::Instance().RingBacklog(), 1u);  // the song end
  // The first entries are still the first ones written: nothing overwritten.
  std::vector<TCircBufEntry> got;
  DrainRing(*CircBuf, false, 0, [&](const TCircBufEntry& e) { got.push_back(e); });
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got[0].kind, kRingTempo);
  EXPECT_EQ(got[1].kind, kRingSongNote);
  EXPECT_EQ(got[1].Handle(), Events().HandleOf(song_.NodeOf(1, 0)));
  // Room again: the kept song end arrives on the next tick.
  RunFor(20'000);
  EXPECT_EQ(OfKind(Drain(), kRingSongEnd).size(), 1u);
  EXPECT_EQ(MidiEngine::Instance().RingBacklog(), 0u);
}

TEST_F(RingTest, ALoadWhilePlayingStopsReadingTheOldSong) {
  Quarters(8);
  ASSERT_TRUE(BeginPlay(0));
  RunFor(600'000);
  size_t before = rec_->Size();
  // The program frees the song without stopping (it must not, but the
  // engine must not read freed nodes either).
  BumpLoadGeneration();
  Events().Clear();
  RunFor(2'000'000);
  // Only the note-off of the note that was sounding (it needs no node).
  auto log = rec_->Log();
  ASSERT_EQ(log.size(), before + 1);
  EXPECT_EQ(log.back().bytes[0], 0x80);
  EXPECT_EQ(Switches->Playing.load(), 0);
  for (const auto& e : Drain()) EXPECT_NE(e.kind, kRingSongNote);
}
}  // namespace
